/*
 * Builds the tracking window and ties it to the DopplerTracker by two one-way paths: a user's
 * action calls the tracker, and the tracker's changed signal makes refresh() copy the tracker's
 * state back into the widgets. The window keeps no tracking state of its own, so the widgets are
 * as current as the last refresh. The show and hide events tell the tracker whether it is being
 * viewed, and a close also ends the tracking. Opening goes through showDopplerWindow(), which
 * reads the stored settings only when the window was not loaded yet.
 */
#include "satellite/DopplerWindow.h"
#include "windows/Controls.h"

#include "satellite/EasyCommRotor.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace pelorin {

namespace {

using Instance = SingleWindow<DopplerWindow>;

DopplerTracker &tracker() { return DopplerTracker::instance(); }

}  // namespace

// Builds both panels first and connects refresh() last, because refresh() uses the check boxes,
// slider and radio buttons without a null check. Each widget ends up under the window or one of
// its panels, so Qt deletes it with the window and the member pointers own nothing. Qt::Window
// makes this a top-level window even when it is given a parent.
DopplerWindow::DopplerWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frm_nova"));
    auto *outer = new QVBoxLayout(this);
    frmData = new QWidget(this);
    frmSettings = new QWidget(this);
    outer->addWidget(frmData);
    outer->addWidget(frmSettings);
    // Both panels sit in the same layout and one is hidden at a time; a hidden widget takes no
    // room there, so the visible panel fills the window.
    frmSettings->hide();

    // ---- Data panel ----
    auto *grid = new QGridLayout(frmData);
    grid->setSpacing(3);
    // row and col give the caption's cell, and the edit goes into the next column: Downlink at 1,
    // 2 has its caption in column 2 and its edit in column 3. Columns 6 and 7 stay free for the
    // base and target labels.
    struct BoxRow {
        DopplerTracker::Box box;
        const char *name;
        const char *caption;  // empty: the caption is a label the tracker keeps
        int row, col;
    };
    const BoxRow rows[] = {
        {DopplerTracker::SatName, "txtSatName", "Satellite name", 0, 0},
        {DopplerTracker::Azimuth, "txtAZ", "AZ = azimuth", 1, 0},
        {DopplerTracker::Elevation, "txtEL", "EL = elevation", 2, 0},
        {DopplerTracker::RangeRate, "txtRR", "Rangerate", 3, 0},
        {DopplerTracker::Uplink, "txtUMhz", "Uplink Mhz", 0, 2},
        {DopplerTracker::Downlink, "txtDMhz", nullptr, 1, 2},
        {DopplerTracker::Beacon, "txtBMhz", nullptr, 2, 2},
        {DopplerTracker::Operating, "txtOMhz", nullptr, 3, 2},
        {DopplerTracker::ModeInfo, "txtMinf", nullptr, 0, 4},
        {DopplerTracker::Doppler1, "txtDopplerMhz1", "DopplerHz VFO1", 1, 4},
        {DopplerTracker::Doppler2, "txtDopplerMhz2", "DopplerHz VFO2", 2, 4},
        {DopplerTracker::Inverting, "txtTinv", "Transp. inverting", 3, 4},
    };
    // Reached only for rows without a fixed caption. ModeInfo is the one such row that falls to
    // the default; a further row with a null caption needs its own case, or it would take over the
    // CaptionModeInfo entry and leave the earlier label without updates.
    auto captionLabelOf = [](DopplerTracker::Box b) {
        switch (b) {
        case DopplerTracker::Downlink:
            return DopplerTracker::CaptionDownlink;
        case DopplerTracker::Beacon:
            return DopplerTracker::CaptionBeacon;
        case DopplerTracker::Operating:
            return DopplerTracker::CaptionOperating;
        default:
            return DopplerTracker::CaptionModeInfo;
        }
    };
    for (const BoxRow &r : rows) {
        auto *edit = new QLineEdit(frmData);
        edit->setObjectName(QLatin1String(r.name));
        edit->setMinimumWidth(120);
        boxes[r.box] = edit;
        QLabel *caption = new QLabel(frmData);
        if (r.caption)
            caption->setText(QLatin1String(r.caption));
        else
            labels[captionLabelOf(r.box)] = caption;
        grid->addWidget(caption, r.row, r.col);
        grid->addWidget(edit, r.row, r.col + 1);
        // Copied because the lambda outlives both the loop and the local table, so a reference to
        // the row would dangle.
        const DopplerTracker::Box b = r.box;
        // textEdited fires for the user's typing but not for setText(), so what refresh() writes
        // into a box is not sent back to the tracker as if it were typed.
        connect(edit, &QLineEdit::textEdited, this, [b](const QString &t) { tracker().setBox(b, t); });
    }
    // Text1 is built apart from the table because its edit spans five columns. With it, each entry
    // of the boxes array has a widget.
    auto *text1 = new QLineEdit(frmData);
    text1->setObjectName(QStringLiteral("Text1"));
    boxes[DopplerTracker::Text1] = text1;
    grid->addWidget(new QLabel(QStringLiteral("Tracking satellite: "), frmData), 4, 0);
    grid->addWidget(text1, 4, 1, 1, 5);
    connect(text1, &QLineEdit::textEdited, this, [](const QString &t) { tracker().setBox(DopplerTracker::Text1, t); });

    auto addLabel = [&](DopplerTracker::Label l, const char *name, int row, int col, int span = 1) {
        auto *lbl = new QLabel(frmData);
        lbl->setObjectName(QLatin1String(name));
        lbl->setMinimumWidth(140);
        labels[l] = lbl;
        grid->addWidget(lbl, row, col, 1, span);
    };
    grid->addWidget(new QLabel(QStringLiteral("base1"), frmData), 0, 6);
    addLabel(DopplerTracker::BaseVfo1, "lblVFO1", 0, 7);
    grid->addWidget(new QLabel(QStringLiteral("base2"), frmData), 1, 6);
    addLabel(DopplerTracker::BaseVfo2, "lblVFO2", 1, 7);
    grid->addWidget(new QLabel(QStringLiteral("target1"), frmData), 2, 6);
    addLabel(DopplerTracker::TargetVfo1, "lbldopplervfo1", 2, 7);
    grid->addWidget(new QLabel(QStringLiteral("target2"), frmData), 3, 6);
    addLabel(DopplerTracker::TargetVfo2, "lbldopplervfo2", 3, 7);
    addLabel(DopplerTracker::DopplerVfo1, "lblDopplerHZ", 5, 0, 3);
    addLabel(DopplerTracker::DopplerVfo2, "lblDopplerHZ2", 5, 3, 3);

    auto *controls = new QHBoxLayout;
    grid->addLayout(controls, 6, 0, 1, 8);
    Check1 = new QCheckBox(QStringLiteral("doppler corr"), frmData);
    Check2 = new QCheckBox(QStringLiteral("affect trcvr "), frmData);
    chkROTOR = new QCheckBox(QStringLiteral("rotor az/el"), frmData);
    chkSetAffect = new QCheckBox(QStringLiteral("Check4"), frmData);
    chkSetAffect->setToolTip(QStringLiteral("SET hands tracking over to its start frequencies"));
    controls->addWidget(Check1);
    controls->addWidget(Check2);
    controls->addWidget(chkROTOR);
    controls->addWidget(new QLabel(QStringLiteral("alter speed: "), frmData));
    Slider1 = new QSlider(Qt::Horizontal, frmData);
    // The range is that of the tracker's speed trim in hundredths of a km/s: position -9 takes
    // 0.09 km/s off the range rate.
    Slider1->setRange(-9, 9);
    Slider1->setFixedWidth(120);
    controls->addWidget(Slider1);
    controls->addStretch();
    cmdOpenDDE = new QPushButton(QStringLiteral("CONNECT"), frmData);
    Command5 = new QPushButton(QStringLiteral("S E T"), frmData);
    Command1 = new QPushButton(QStringLiteral("SETTINGS"), frmData);
    Command3 = new QPushButton(QStringLiteral("EXIT"), frmData);
    controls->addWidget(chkSetAffect);
    for (QPushButton *b : {cmdOpenDDE, Command5, Command1, Command3})
        controls->addWidget(b);

    onToggled(Check1, this, [](bool on) { tracker().setCorrection(on); });
    onToggled(Check2, this, [](bool on) { tracker().setRetuning(on); });
    onToggled(chkROTOR, this, [this](bool on) {
        tracker().setRotorFollowing(on);
        refresh();  // a refusal unticks the box again
    });
    onToggled(chkSetAffect, this, [](bool on) { tracker().setHandOver(on); });
    connect(Slider1, &QSlider::valueChanged, this, [](int v) { tracker().setSpeedTrim(v); });
    connect(cmdOpenDDE, &QPushButton::clicked, this, [] { tracker().connectTracker(); });
    connect(Command5, &QPushButton::clicked, this, [] { tracker().set(); });
    // Only the panels are swapped. The window itself stays visible, so no hide event comes, the
    // tracker still counts the view as shown and tracking goes on behind the settings.
    connect(Command1, &QPushButton::clicked, this, [this] {
        frmData->hide();
        frmSettings->show();
    });
    // Goes through close() rather than calling the tracker, so that the button and the title bar
    // share closeEvent().
    connect(Command3, &QPushButton::clicked, this, [this] { close(); });

    // ---- Settings panel ----
    auto *settings = new QGridLayout(frmSettings);
    int groups = 0;
    // Fills the settings grid two groups to a row in the order of the calls: the third group has
    // index 2 and lands in row 2 / 2 = 1, column 2 % 2 = 0. The returned column is used again
    // below to collect its radio buttons.
    auto group = [&](const QString &title) {
        auto *box = new QGroupBox(title, frmSettings);
        auto *col = new QVBoxLayout(box);
        col->setSpacing(1);
        settings->addWidget(box, groups / 2, groups % 2);
        ++groups;
        return col;
    };
    auto *programCol = group(QStringLiteral("Choose your tracking program "));
    using P = DopplerTracker::Program;
    // Each Program value needs a row here, since refresh() looks up the button of the current
    // program.
    const std::pair<P, const char *> programRows[] = {
        {P::WiSP, "WiSP (az/el only)"},
        {P::Station, "Station (az/el only)"},
        {P::Ars, "ARS (az/el only)"},
        {P::WinOrbit, "WinOrbit (az/el only)"},
        {P::Satscape, "Satscape (doppler/az/el)"},
        {P::Nova, "NOVA (doppler/az/el)"},
    };
    for (const auto &[p, caption] : programRows) {
        auto *b = new QRadioButton(QLatin1String(caption), frmSettings);
        programs[p] = b;
        programCol->addWidget(b);
        const P program = p;
        onChosen(b, this, [program] { tracker().setProgram(program); });
    }
    auto *vfoCol = group(QStringLiteral("Choose vfo to calculate "));
    using V = doppler::Vfos;
    // The ampersand makes the letter after it the button's keyboard shortcut: B, T or R.
    for (const auto &[v, caption] :
         {std::pair{V::Both, "&Both  RX and TX"}, std::pair{V::TxOnly, "&TX only"}, std::pair{V::RxOnly, "&RX only"}}) {
        auto *b = new QRadioButton(QLatin1String(caption), frmSettings);
        vfoOptions[v] = b;
        vfoCol->addWidget(b);
        const V vfos = v;
        // Takes effect on the click: setVfos() stores the choice and marks the tick's inputs as
        // changed, so the next computation uses it. The sign and number-format choices work the
        // same way.
        onChosen(b, this, [vfos] { tracker().setVfos(vfos); });
    }
    auto *signCol = group(QStringLiteral("Choose the way to calculate"));
    using S = doppler::Sign;
    const std::pair<S, const char *> signRows[] = {
        {S::Auto, "' ? - ? ' auto-detect from DDE (Dynamic Data Exchange)   -> recommended !"},
        {S::Rev, "' ? - ? ' auto-detect (reversal) from DDE (Dynamic Data Exchange)"},
        {S::LR, "' < - > ' RX-vfo minus / TX-vfo plus"},
        {S::RL, "' > - < ' RX-vfo plus / TX-vfo minus"},
        {S::LL, "' < - < ' RX-vfo minus / TX-vfo minus"},
        {S::RR, "' > - >'  RX-vfo plus / TX-vfo plus"},
    };
    for (const auto &[s, caption] : signRows) {
        auto *b = new QRadioButton(QLatin1String(caption), frmSettings);
        signs[s] = b;
        signCol->addWidget(b);
        const S sign = s;
        onChosen(b, this, [sign] { tracker().setSign(sign); });
    }
    auto *formatCol = group(QStringLiteral("Language support / number format"));
    optKomma = new QRadioButton(QStringLiteral("123.456,00"), frmSettings);
    optPunkt = new QRadioButton(QStringLiteral("123,456.00"), frmSettings);
    formatCol->addWidget(optKomma);
    formatCol->addWidget(optPunkt);
    onChosen(optKomma, this, [] { tracker().setNumberFormat(DopplerTracker::NumberFormat::Comma); });
    onChosen(optPunkt, this, [] { tracker().setNumberFormat(DopplerTracker::NumberFormat::Point); });
    Command4 = new QPushButton(QStringLiteral("save settings"), frmSettings);
    Command2 = new QPushButton(QStringLiteral("ok"), frmSettings);
    formatCol->addStretch();
    formatCol->addWidget(Command4);
    formatCol->addWidget(Command2);
    // Each group is exclusive on its own.
    for (auto *col : {programCol, vfoCol, signCol, formatCol}) {
        // A button group is exclusive by default. The number-format column also holds a stretch,
        // which has no widget, and two push buttons; the cast gives null for all three, so only
        // radio buttons join the group.
        auto *g = new QButtonGroup(this);
        for (int i = 0; i < col->count(); ++i)
            if (auto *b = qobject_cast<QRadioButton *>(col->itemAt(i)->widget()))
                g->addButton(b);
    }
    // Writes the settings before going back to the data panel. Nothing else in this window saves
    // them.
    connect(Command4, &QPushButton::clicked, this, [this] {
        tracker().saveSettings();
        frmData->show();
        frmSettings->hide();
    });
    // Neither saves nor reverts: the choices already apply in the tracker, so leaving this way
    // keeps them in use without storing them.
    connect(Command2, &QPushButton::clicked, this, [this] {
        frmData->show();
        frmSettings->hide();
    });

    // The tracker outlives the window. With this window as the receiver, Qt drops the connection
    // when the window is destroyed, and a later signal finds no dead pointer.
    connect(&tracker(), &DopplerTracker::changed, this, &DopplerWindow::refresh);
    refresh();
}

// Copies the whole state each time instead of tracking what changed. It can run while the user is
// typing or dragging, so it has to leave a widget alone when that already shows the right value.
void DopplerWindow::refresh()
{
    DopplerTracker &t = tracker();
    setWindowTitle(t.caption());
    // setText() moves the cursor to the end and drops the selection. After a keystroke the tracker
    // normally holds the same text, so the comparison keeps the cursor where the user is editing.
    for (int b = 0; b < DopplerTracker::kBoxCount; ++b)
        if (boxes[size_t(b)] && boxes[size_t(b)]->text() != t.box(DopplerTracker::Box(b)))
            boxes[size_t(b)]->setText(t.box(DopplerTracker::Box(b)));
    for (int l = 0; l < DopplerTracker::kLabelCount; ++l)
        if (labels[size_t(l)])
            labels[size_t(l)]->setText(t.label(DopplerTracker::Label(l)));
    showChecked(Check1, t.correctionOn());
    Check1->setEnabled(t.correctionEnabled());
    showChecked(Check2, t.retuning());
    Check2->setEnabled(t.retuneEnabled());
    // Read from the rotor itself, which owns the following flag; the tracker only passes the
    // request on.
    showChecked(chkROTOR, EasyCommRotor::instance().following());
    showChecked(chkSetAffect, t.handOver());
    // Unlike textEdited, valueChanged also fires for a value set by code, so a trim taken from the
    // tracker is handed to setSpeedTrim() again. Once both values agree this branch is skipped and
    // the exchange ends.
    if (Slider1->value() != t.speedTrim())
        Slider1->setValue(t.speedTrim());
    // operator[] on these maps inserts a null pointer for a missing key, so a value without a
    // radio button would pass null to showChecked().
    showChecked(programs[t.program()], true);
    showChecked(vfoOptions[t.vfos()], true);
    showChecked(signs[t.sign()], true);
    showChecked(t.numberFormat() == DopplerTracker::NumberFormat::Comma ? optKomma : optPunkt, true);
}

void DopplerWindow::showEvent(QShowEvent *event)
{
    tracker().setViewShown(true);
    QWidget::showEvent(event);
}

// Hiding alone clears the flag and leaves the tracking running; only a close ends it.
void DopplerWindow::hideEvent(QHideEvent *event)
{
    tracker().setViewShown(false);
    QWidget::hideEvent(event);
}

// exit() runs while the view still counts as shown and the widgets still exist, so a changed
// signal it sends can be drawn. The unload comes last, and no member is used after it.
void DopplerWindow::closeEvent(QCloseEvent *event)
{
    // EXIT and the title bar's close alike: tracking stops and the lamps go out.
    tracker().exit();
    tracker().setViewShown(false);
    event->accept();
    Instance::unload();
}

DopplerWindow *dopplerWindow() { return Instance::current(); }

void showDopplerWindow()
{
    // Has to be asked before get(), which loads the window and would make the answer true.
    const bool loading = !Instance::loaded();
    DopplerWindow &w = Instance::get();
    // A window that is already loaded skips this, so showing it again does not overwrite choices
    // that were not saved. The constructor's refresh() has run by now, so loaded values reach the
    // widgets with a later refresh.
    if (loading)
        tracker().loadSettings();
    placeAndShow(w, 0, 10);
}

void registerDopplerWindow()
{
    // Registers an opener and creates no window yet. The opener calls showDopplerWindow(), so a
    // start from the launcher also reads the settings.
    menus::registerWindow({
        .name = QStringLiteral("frm_nova"),
        .open = [] { showDopplerWindow(); },
        .launcher = menus::Launcher{6, QStringLiteral("DOPPLER")},
        .hint = QStringLiteral("starting automatic doppler correction"),
    });
}

}  // namespace pelorin
