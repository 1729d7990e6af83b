/*
 * Builds the LDG tuner form and keeps its controls, the "Tuner" settings and the main window,
 * reached through SettingsLink, in step. Form_Load carries the stored values into the controls,
 * and the handlers carry the user's changes the other way. Switching on either tune function first
 * asks whether the PTT uses a handshake line, and a refusal undoes the tick. The getters read the
 * controls and not the settings, so they give the stored choices only after Form_Load has run.
 */
#include "settings/TunerDialog.h"
#include "windows/Controls.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "settings/SettingsLink.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <optional>

namespace pelorin {

namespace {

// The application and section names under which this dialog reads and stores all its values; with
// either one changed, choices saved earlier are no longer found.
const QString kApp = QStringLiteral("Vantorel");
const QString kTuner = QStringLiteral("Tuner");

// The single instance, made for the running station.
TunerDialog *makeDialog(QWidget *parent) { return new TunerDialog(theSettingsLink(), parent); }

using Instance = SingleWindow<TunerDialog, &hideAndDeleteLater<TunerDialog>, &makeDialog>;

// The stored text as a whole number; nothing for a text that is not one.
std::optional<int> readNumber(const QString &key, int defaultValue)
{
    // `ok` tells a stored "0" from a text that is no number, since toInt returns 0 for both. " 15
    // " reads as 15 after trimming, while "15ms" and an empty text give nothing. The default goes
    // through the same conversion.
    bool ok = false;
    const int value = SettingsStore::get(kApp, kTuner, key, QString::number(defaultValue)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A box is ticked by a stored 1; any other number, or a text that is none, clears it.
void loadBox(QCheckBox *box, const QString &key)
{
    // The box's present state serves as the default, so a key that was never stored leaves the box
    // as it is.
    showChecked(box, readNumber(key, box->isChecked() ? 1 : 0).value_or(0) == 1);
}

// Each change is written as it happens, which is why "exit" has nothing left to save.
void store(const QString &key, const QString &value) { SettingsStore::save(kApp, kTuner, key, value); }

// Shared by Check1_MouseUp and Check2_MouseUp, which refuse on the same condition.
const QString kRefused =
    QStringLiteral("The tuner control interface uses the handshake lines of the CAT port, and the transmitter is keyed "
                   "by one of them now (PTT line RTS or DTR).\nPlease switch the PTT line to CAT first "
                   "(Serial port / Country).");

}  // namespace

// Reads no settings: until Form_Load runs, the controls hold only the starting values set by
// buildDesign.
TunerDialog::TunerDialog(SettingsLink &mainWindow, QWidget *parent) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmTUNER"));
    setWindowTitle(QStringLiteral("FT847-Vantorel LDG tuner settings"));
    buildDesign();
}

TunerDialog::~TunerDialog() = default;

// The handlers that apply and store are connected near the end, after the starting values are set,
// so building the form changes neither the settings nor the main window.
void TunerDialog::buildDesign()
{
    Frame2_0 = new QGroupBox(QStringLiteral("Turn on NTT (No Touch Tune)"), this);
    Frame2_0->setObjectName(QStringLiteral("Frame2_0"));
    auto *ntt = new QVBoxLayout(Frame2_0);
    Check1 = new QCheckBox(QStringLiteral("Automatic tune function      (No Touch Tune)"), Frame2_0);
    Check1->setObjectName(QStringLiteral("Check1"));
    ntt->addWidget(Check1);
    const std::array<const char *, 4> steps = {"Tune every 10 KHZ step", "Tune every 25 KHZ step",
                                               "Tune every 50 KHZ step", "Tune every 100 KHZ step"};
    // No step option is selected before the load.
    auto *stepGroup = new QButtonGroup(this);
    stepGroup->setExclusive(false);
    for (int i = 0; i < 4; ++i) {
        Option1[i] = new QRadioButton(QString::fromLatin1(steps[i]), Frame2_0);
        Option1[i]->setObjectName(QStringLiteral("Option1_%1").arg(i));
        stepGroup->addButton(Option1[i]);
        ntt->addWidget(Option1[i]);
    }
    // From here on, choosing one step clears the others. Turning this on checks nothing by itself,
    // so stepIndex gives -1 until a step is chosen or loaded.
    stepGroup->setExclusive(true);

    Frame2_1 = new QGroupBox(QStringLiteral("Turn on OTT (One Touch Tune)"), this);
    Frame2_1->setObjectName(QStringLiteral("Frame2_1"));
    auto *ott = new QVBoxLayout(Frame2_1);
    Check2 = new QCheckBox(QStringLiteral("Manual tune function      (One Touch Tune)"), Frame2_1);
    Check2->setObjectName(QStringLiteral("Check2"));
    ott->addWidget(Check2);

    Frame3 = new QGroupBox(QStringLiteral("Tuning carrier - mode selection"), this);
    Frame3->setObjectName(QStringLiteral("Frame3"));
    auto *modes = new QVBoxLayout(Frame3);
    const std::array<const char *, 3> modeCaptions = {"FM", "AM", "semi CW"};
    auto *modeGroup = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        TuneMode[i] = new QRadioButton(QString::fromLatin1(modeCaptions[i]), Frame3);
        TuneMode[i]->setObjectName(QStringLiteral("TuneMode_%1").arg(i));
        modeGroup->addButton(TuneMode[i]);
        modes->addWidget(TuneMode[i]);
    }
    // FM stays selected when the stored mode matches none of the three, and carrierMode falls back
    // to the same mode.
    TuneMode[0]->setChecked(true);

    Frame5 = new QGroupBox(QStringLiteral("Pacing selection"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *pacing = new QHBoxLayout(Frame5);
    slider1 = new QSlider(Qt::Horizontal, Frame5);
    slider1->setObjectName(QStringLiteral("slider1"));
    // A new QSlider runs from 0 to 99, so this range has to be in place before any pacing is set;
    // a value of 600 would otherwise be cut to 99.
    slider1->setRange(kPacingMin, kPacingMax);
    slider1->setSingleStep(1);
    slider1->setPageStep(5);
    slider1->setValue(kPacingMin);
    // The text has to agree with kPacingMin, because slider1_Change is not connected yet and does
    // not write it.
    Label7 = new QLabel(QStringLiteral("600ms"), Frame5);
    Label7->setObjectName(QStringLiteral("Label7"));
    pacing->addWidget(slider1, 1);
    pacing->addWidget(Label7);

    // The interface information and its panel, hidden until asked for.
    auto *info = new QGroupBox(this);
    info->setObjectName(QStringLiteral("Frame2_2"));
    auto *infoLayout = new QVBoxLayout(info);
    Command2 = new QPushButton(QStringLiteral("Tuner control interface info"), info);
    Command2->setObjectName(QStringLiteral("Command2"));
    infoLayout->addWidget(Command2);
    for (const char *text :
         {"The tuner control interface must be connected between the serial port of the computer and the serial "
          "port of the transceiver.",
          "It drives LDG automatic tuners only; it cannot drive the transceiver's own automatic tuner.",
          "Supported LDG tuners:", "AT-11MP, RT-11, and AT-1000 (as will be future models...)"}) {
        auto *l = new QLabel(QLatin1String(text), info);
        l->setObjectName(QStringLiteral("Label2"));
        l->setWordWrap(true);
        infoLayout->addWidget(l);
    }
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });

    Command1 = new QPushButton(QStringLiteral("exit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    // The panel is a child of the dialog but is put in no layout, so it takes no room in the form
    // and can lie over the other controls.
    Frame4 = new QGroupBox(this);
    Frame4->setObjectName(QStringLiteral("Frame4"));
    auto *panel = new QVBoxLayout(Frame4);
    auto *title = new QLabel(QStringLiteral("<b>The tuner control interface</b>"), Frame4);
    title->setObjectName(QStringLiteral("Label4"));
    auto *wiring = new QLabel(
        QStringLiteral("The interface sits in the serial line between the computer's serial port and the "
                       "transceiver (it contains a null-modem adapter). Its 3.5 mm phone plug goes to the tuner's "
                       "remote jack, its PS/2-type plug to the transceiver's PKT jack. The computer still needs a "
                       "standard straight serial cable to the transceiver."),
        Frame4);
    wiring->setObjectName(QStringLiteral("Label5"));
    wiring->setWordWrap(true);
    Command3 = new QPushButton(QStringLiteral("close"), Frame4);
    Command3->setObjectName(QStringLiteral("Command3"));
    panel->addWidget(title);
    panel->addWidget(wiring, 1);
    panel->addWidget(Command3, 0, Qt::AlignRight);
    // A child widget normally lets its parent show through; without a filled background the
    // controls beneath would be seen behind the panel's text.
    Frame4->setAutoFillBackground(true);
    Frame4->hide();
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });

    // The user's changes, by mouse release or keyboard; the load's settings run none of these.
    onToggled(Check1, this, [this](bool) { Check1_MouseUp(); });
    onToggled(Check2, this, [this](bool) { Check2_MouseUp(); });
    for (int i = 0; i < 4; ++i)
        onChosen(Option1[size_t(i)], this, [this, i] { Option1_MouseUp(i); });
    for (int i = 0; i < 3; ++i)
        onChosen(TuneMode[size_t(i)], this, [this, i] { TuneMode_MouseUp(i); });
    // valueChanged is also emitted when code sets the slider, which is why Form_Load has to block
    // it.
    connect(slider1, &QSlider::valueChanged, this, [this] { slider1_Change(); });

    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame2_0);
    top->addWidget(Frame2_1);
    top->addWidget(Frame3);
    top->addWidget(Frame5);
    top->addWidget(info);
    setMinimumWidth(440);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    top->addLayout(buttons);
}

void TunerDialog::Form_Load()
{
    // The main window's present mode is the default, so with nothing stored it is simply handed
    // its own value back.
    const QString mode =
        SettingsStore::get(kApp, kTuner, QStringLiteral("LDGTuneMode"), m_mainWindow.tuneCarrierMode());
    m_mainWindow.setTuneCarrierMode(mode);
    // The names stand in the order of the TuneMode buttons; the button captioned "semi CW" is
    // stored as "SCW". TuneMode_MouseUp and carrierMode hold the same list, and the three have to
    // stay alike.
    const std::array<QString, 3> modes = {QStringLiteral("FM"), QStringLiteral("AM"), QStringLiteral("SCW")};
    for (int i = 0; i < 3; ++i)
        if (mode == modes[i])
            showChecked(TuneMode[i], true);

    // The keys run across the numbering of the boxes: "OTT" belongs to Check2 and "ZTT" to Check1.
    loadBox(Check2, QStringLiteral("OTT"));
    loadBox(Check1, QStringLiteral("ZTT"));

    // A text that is no number becomes 0 and selects the 10 kHz step. A number outside 0..3, such
    // as 7, selects none, and the test below also keeps it from indexing past Option1.
    const auto step = readNumber(QStringLiteral("ZTTTime"), 0).value_or(0);
    if (step >= 0 && step <= 3)
        showChecked(Option1[size_t(step)], true);

    // A pacing is held within the slider's range; one that is no number leaves the slider.
    const auto pacing = readNumber(QStringLiteral("LDGTunePacing"), slider1->value());
    {
        // Without the blocker, setting the slider would run slider1_Change and write the limited
        // value back to the settings during the load.
        const QSignalBlocker quiet(slider1);
        // A stored 2500 becomes 2000 and a stored 100 becomes 600.
        if (pacing)
            slider1->setValue(qBound(kPacingMin, *pacing, kPacingMax));
    }
    // With the slider's signals blocked, the label and the main window have to be brought up to
    // date by hand. Both take the slider's value and not the stored one, so they get the limited
    // pacing.
    Label7->setText(QString::number(slider1->value()) + QStringLiteral("ms"));
    m_mainWindow.setTunePacingMs(slider1->value());
    Frame4->hide();
}

// The box has already changed when this runs. A refused tick is taken back before the message
// opens, and the early return keeps it from both the main window and the settings. Clearing the
// box is not subject to the check.
void TunerDialog::Check2_MouseUp()
{
    const bool on = Check2->isChecked();
    if (on && m_mainWindow.pttOnHandshakeLine()) {
        showChecked(Check2, false);
        msgBox(kRefused, MsgIcon::Exclamation);
        return;
    }
    m_mainWindow.setOneTouchTune(on);
    store(QStringLiteral("OTT"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Takes the same steps as Check2_MouseUp, but switches the main window's tuner watch and stores
// under "ZTT".
void TunerDialog::Check1_MouseUp()
{
    const bool on = Check1->isChecked();
    if (on && m_mainWindow.pttOnHandshakeLine()) {
        showChecked(Check1, false);
        msgBox(kRefused, MsgIcon::Exclamation);
        return;
    }
    m_mainWindow.setTunerWatch(on);
    store(QStringLiteral("ZTT"), on ? QStringLiteral("1") : QStringLiteral("0"));
}

// Only stores the index; the main window is not told, and the step is read back through stepIndex
// or retuneAfterHz.
void TunerDialog::Option1_MouseUp(int index) { store(QStringLiteral("ZTTTime"), QString::number(index)); }

// `index` has to be 0..2, as the connections in buildDesign pass it; it is used on the list
// without a check.
void TunerDialog::TuneMode_MouseUp(int index)
{
    const std::array<QString, 3> modes = {QStringLiteral("FM"), QStringLiteral("AM"), QStringLiteral("SCW")};
    m_mainWindow.setTuneCarrierMode(modes[size_t(index)]);
    store(QStringLiteral("LDGTuneMode"), modes[size_t(index)]);
}

// A QSlider reports each new value while it is being dragged, so one drag can store and pass on
// many pacings, not just the last.
void TunerDialog::slider1_Change()
{
    Label7->setText(QString::number(slider1->value()) + QStringLiteral("ms"));
    store(QStringLiteral("LDGTunePacing"), QString::number(slider1->value()));
    m_mainWindow.setTunePacingMs(slider1->value());
}

// The panel is in no layout, so it is fitted to the dialog's present size at each opening. raise()
// puts it above the controls it has to cover.
void TunerDialog::Command2_Click()
{
    Frame4->setGeometry(rect());
    Frame4->raise();
    Frame4->show();
}

void TunerDialog::Command3_Click() { Frame4->hide(); }

bool TunerDialog::noTouchTune() const { return Check1->isChecked(); }

bool TunerDialog::oneTouchTune() const { return Check2->isChecked(); }

// Besides a dialog not yet loaded, -1 also comes from a stored step outside 0..3, until the user
// chooses one.
int TunerDialog::stepIndex() const
{
    for (int i = 0; i < 4; ++i)
        if (Option1[size_t(i)]->isChecked())
            return i;
    return -1;
}

std::optional<qint64> TunerDialog::retuneAfterHz() const
{
    // Each limit lies 1 kHz below the step in its caption: index 1, "every 25 KHZ", gives 24 000
    // Hz. The order has to follow Option1.
    constexpr std::array<qint64, 4> hz = {9'000, 24'000, 49'000, 99'000};
    const int i = stepIndex();
    // The test for -1 has to come before the cast, since size_t(-1) would be far outside the
    // array.
    return i < 0 ? std::nullopt : std::optional<qint64>(hz[size_t(i)]);
}

QString TunerDialog::carrierMode() const
{
    const std::array<QString, 3> modes = {QStringLiteral("FM"), QStringLiteral("AM"), QStringLiteral("SCW")};
    for (int i = 0; i < 3; ++i)
        if (TuneMode[size_t(i)]->isChecked())
            return modes[size_t(i)];
    // The group is exclusive and starts with FM checked, so this is only a fallback.
    return modes[0];
}

int TunerDialog::pacingMs() const { return slider1->value(); }

void TunerDialog::Command1_Click() { unloadFrmTUNER(); }

// QDialog calls reject() for Esc and for the window's close button. Sent through "exit", both
// unload the dialog, where the base class would only hide it.
void TunerDialog::reject() { Command1_Click(); }

// Code that only wants a getter can call this too: the dialog is created and loaded if need be,
// without being shown.
TunerDialog &frmTUNER()
{
    return Instance::get([](TunerDialog &dialog) { dialog.Form_Load(); });
}

bool frmTUNERLoaded() { return Instance::loaded(); }

void unloadFrmTUNER() { Instance::unload(); }

void registerTunerWindow()
{
    // The dialog is created when the opener runs and not at registration.
    menus::registerWindow({
        .name = QStringLiteral("frmTUNER"),
        .open = [] { placeAndShow(frmTUNER(), 3975, 10); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 80, QStringLiteral("TUNER (LDG) settings"),
                                    QKeySequence(Qt::CTRL | Qt::Key_X)},
        .hint = QStringLiteral("loading tuner configuration"),
    });
}

}  // namespace pelorin
