#include "settings/TunerDialog.h"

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
#include <QSlider>
#include <QVBoxLayout>

#include <optional>

namespace pelorin {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kTuner = QStringLiteral("Tuner");

// The single instance, made for the running station.
TunerDialog *makeDialog(QWidget *parent) { return new TunerDialog(theSettingsLink(), parent); }

using Instance = SingleWindow<TunerDialog, &hideAndDeleteLater<TunerDialog>, &makeDialog>;

// The stored text as a whole number; nothing for a text that is not one.
std::optional<int> readNumber(const QString &key, int defaultValue)
{
    bool ok = false;
    const int value = SettingsStore::get(kApp, kTuner, key, QString::number(defaultValue)).trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A box takes 0 and 1; any other stored value leaves it as it is.
void loadBox(QCheckBox *box, const QString &key)
{
    const auto value = readNumber(key, box->isChecked() ? 1 : 0);
    if (value == 0 || value == 1)
        box->setChecked(*value == 1);
}

}  // namespace

TunerDialog::TunerDialog(SettingsLink &mainWindow, QWidget *parent) : QDialog(parent), m_mainWindow(mainWindow)
{
    setObjectName(QStringLiteral("frmTUNER"));
    setWindowTitle(QStringLiteral("FT847-Vantorel LDG tuner settings"));
    buildDesign();
}

TunerDialog::~TunerDialog() = default;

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
    TuneMode[0]->setChecked(true);

    Frame5 = new QGroupBox(QStringLiteral("Pacing selection"), this);
    Frame5->setObjectName(QStringLiteral("Frame5"));
    auto *pacing = new QHBoxLayout(Frame5);
    slider1 = new QSlider(Qt::Horizontal, Frame5);
    slider1->setObjectName(QStringLiteral("slider1"));
    slider1->setRange(kPacingMin, kPacingMax);
    slider1->setSingleStep(1);
    slider1->setPageStep(5);
    slider1->setValue(kPacingMin);
    Label7 = new QLabel(QStringLiteral("600ms"), Frame5);
    Label7->setObjectName(QStringLiteral("Label7"));
    pacing->addWidget(slider1, 1);
    pacing->addWidget(Label7);

    Command1 = new QPushButton(QStringLiteral("exit"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });

    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame2_0);
    top->addWidget(Frame2_1);
    top->addWidget(Frame3);
    top->addWidget(Frame5);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Command1);
    top->addLayout(buttons);
}

void TunerDialog::Form_Load()
{
    const QString mode =
        SettingsStore::get(kApp, kTuner, QStringLiteral("LDGTuneMode"), m_mainWindow.tuneCarrierMode());
    m_mainWindow.setTuneCarrierMode(mode);
    const std::array<QString, 3> modes = {QStringLiteral("FM"), QStringLiteral("AM"), QStringLiteral("SCW")};
    for (int i = 0; i < 3; ++i)
        if (mode == modes[i])
            TuneMode[i]->setChecked(true);

    loadBox(Check2, QStringLiteral("OTT"));
    loadBox(Check1, QStringLiteral("ZTT"));

    const auto step = readNumber(QStringLiteral("ZTTTime"), 0);
    if (step && *step >= 0 && *step <= 3)
        Option1[*step]->setChecked(true);

    // A pacing that is no number or lies outside the slider's range leaves the slider where it is.
    const auto pacing = readNumber(QStringLiteral("LDGTunePacing"), slider1->value());
    if (pacing && *pacing >= slider1->minimum() && *pacing <= slider1->maximum())
        slider1->setValue(*pacing);
    Label7->setText(QString::number(slider1->value()) + QStringLiteral("ms"));
    m_mainWindow.setTunePacingMs(slider1->value());
}

void TunerDialog::Command1_Click() { unloadFrmTUNER(); }

void TunerDialog::reject() { Command1_Click(); }

TunerDialog &frmTUNER()
{
    return Instance::get([](TunerDialog &dialog) { dialog.Form_Load(); });
}

bool frmTUNERLoaded() { return Instance::loaded(); }

void unloadFrmTUNER() { Instance::unload(); }

void registerTunerWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmTUNER"),
        .open = [] { placeAndShow(frmTUNER(), 3975, 10); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 80, QStringLiteral("TUNER (LDG) settings"),
                                    QKeySequence(Qt::CTRL | Qt::Key_X)},
        .hint = QStringLiteral("loading tuner configuration"),
    });
}

}  // namespace pelorin
