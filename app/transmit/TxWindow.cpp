/*
 * Builds and runs a large-button transmit window over a TxOffTimer and the remote panel. Clicks go
 * to the timer or to the panel's own handlers; the timer answers with changed, and draw copies its
 * state back into the widgets, so the lasting transmit state stays in the timer and survives the
 * window. A single instance is made on demand through frmTXwin, filled by Form_Load and taken down
 * by closeEvent, which ends a transmission first. A TxOffTimer must exist before the window is
 * made. The free functions at the end open, refresh and unload it, and hold the local rotor and
 * tone peers.
 */
#include "transmit/TxWindow.h"
#include "windows/Controls.h"

#include "core/Radio.h"
#include "modes/ModePart.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteLink.h"
#include "remote/RemotePanel.h"
#include "remote/ServerWindow.h"
#include "settings/StepDialog.h"
#include "transmit/TransmitPart.h"
#include "transmit/TxOffTimer.h"
#include "transmit/TxWindowPeers.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningPart.h"
#include "windows/MeterTexts.h"
#include "windows/SettingsText.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace pelorin::txwin {

namespace {

// The fixed part of the title; caption() appends the timer state to it.
const QString kBaseCaption = QStringLiteral("FT847-Vantorel  TX on / TX off  magnify window");
const QColor kModeLit(0xFF, 0xC0, 0xC0);
const QColor kBlinkLit(0xFF, 0x80, 0x80);

// Twips of the design to pixels.
constexpr int px(int twips) { return twips / 15; }
// Each value is divided on its own and truncated: tw(1305, 75, 3705, 2040) gives x 87, y 5, width
// 247 and height 136.
QRect tw(int left, int top, int width, int height) { return {px(left), px(top), px(width), px(height)}; }

// One tuning step as it appears in three places: the option button, the menu item and the
// settings. The row index is the key that stepOptions, stepMenu and applyStep share, so the order
// here must suit all of them.
struct StepRow {
    const char *caption;  // option and menu item
    const char *option;   // the option button's name
    const char *menu;     // the menu item's name
    const char *stored;   // KHZ\Step
    void (StepDialog::*apply)();
};
const std::array<StepRow, 14> kSteps{{
    {"0.1", "Option38", "mnu01", "100", &StepDialog::Option38_Click},
    {"0.25", "Option9", "mnu025", "250", &StepDialog::crossbandButton_Click},
    {"0.5", "Option34", "mnu05", "500", &StepDialog::Option34_Click},
    {"1.0", "Option14", "mnu1", "1000", &StepDialog::Option14_Click},
    {"5.0", "Option33", "mnu5", "5000", &StepDialog::Option33_Click},
    {"6.25", "Option29", "mnu625", "6250", &StepDialog::Option29_Click},
    {"10.0", "Option25", "mnu10", "10000", &StepDialog::Option25_Click},
    {"12.5", "Option21", "mnu125", "12500", &StepDialog::Option21_Click},
    {"15.0", "Option42", "mnu15", "15000", &StepDialog::Option42_Click},
    {"20.0", "Option46", "mnu20", "20000", &StepDialog::Option46_Click},
    {"25.0", "Option50", "mnu25", "25000", &StepDialog::Option50_Click},
    {"50.0", "Option12", "mnu50", "50000", &StepDialog::Option2_Click},
    {"100.0", "Option10", "mnu100", "100000", &StepDialog::Option4_Click},
    {"time b.", "Option11", "mnutimeb", "0", &StepDialog::satelliteButton_Click},
}};
// An index into kSteps, not a step value. Form_Load also uses this row's stored text as the
// default when no step has been saved.
constexpr int kDesignStep = 3;  // "1.0"

// The command number does two jobs: it forms the object name and it is what paintModes compares
// with the numbers in the mode table. Changing it breaks the highlight as well as the name.
struct ModeButton {
    int command;  // CommandN
    const char *caption;
    std::uint8_t mode;
};
// The "Change mode" frame, in its grid order, and the compact panel, left to right.
const std::array<ModeButton, 9> kFrameModes{{{4, "LSB", 0x00},
                                             {5, "USB", 0x01},
                                             {6, "CW", 0x02},
                                             {7, "AM", 0x04},
                                             {8, "AMN", 0x84},
                                             {9, "CWR", 0x03},
                                             {10, "FM", 0x08},
                                             {11, "FMN", 0x88},
                                             {12, "CWRN", 0x83}}};
// Holds one mode more than the frame: CWN, 0x82, exists only here, which is why modeButton_Click
// treats that byte separately.
const std::array<ModeButton, 10> kPanelModes{{{23, "USB", 0x01},
                                              {22, "LSB", 0x00},
                                              {25, "AM", 0x04},
                                              {28, "FM", 0x08},
                                              {26, "AMN", 0x84},
                                              {29, "FMN", 0x88},
                                              {24, "CW", 0x02},
                                              {27, "CWR", 0x03},
                                              {30, "CWRN", 0x83},
                                              {31, "CWN", 0x82}}};

struct TuneButton {
    const char *name;
    const char *caption;
};
// The position in this table is cast to Tune when a button is clicked, so the order must match the
// enum's.
const std::array<TuneButton, 6> kTune{{{"MHZvfo1down", "<< MHZ"},
                                       {"MHZvfo1up", "MHZ >>"},
                                       {"KHZvfo1down", "<< KHZ"},
                                       {"KHZvfo1up", "KHZ >>"},
                                       {"HZVFO1down", "<< HZ"},
                                       {"HZVFO1up", "HZ >>"}}};

// The band home buttons Home CH presses, in the order it compares the last band key.
const char *const kBandKeys[] = {"70cm", "2m", "6m", "10m", "12m", "15m", "17m", "20m", "30m", "40m", "80m", "160m"};

// Qt::TabFocus lets the keyboard reach the button, while a mouse click leaves the focus where it
// was.
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, const QRect &r, qreal pt = 7)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(r);
    QFont f = b->font();
    f.setPointSizeF(pt);
    b->setFont(f);
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, const QRect &r)
{
    auto *g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    g->setGeometry(r);
    QFont f = g->font();
    f.setPointSizeF(7);
    g->setFont(f);
    return g;
}

// No colour means the style's standard button colour, which undoes an earlier highlight. The "lit"
// property records the state so that modeButton_Click can later find the highlighted button
// without comparing colours.
void paintButton(QPushButton *b, const std::optional<QColor> &colour)
{
    QPalette pal = b->palette();
    pal.setColor(QPalette::Button, colour ? *colour : b->style()->standardPalette().color(QPalette::Button));
    b->setPalette(pal);
    b->setAutoFillBackground(true);
    b->setProperty("lit", colour.has_value());
    b->update();
}

// May be null; the callers in this window test it before use.
remote::RemotePanel *panel() { return remote::remotePanel(); }

// Dereferences the current timer, so one must exist. showTransmitting and showReceiving check for
// it before they ask for the window.
TxWindow *makeWindow(QWidget *parent)
{
    TxOffTimer *timer = TxOffTimer::current();
    Q_ASSERT(timer);
    return new TxWindow(theStation(), *timer, parent);
}

using Instance = SingleWindow<TxWindow, &hideAndDeleteLater<TxWindow>, &makeWindow>;

}  // namespace

TxWindow::TxWindow(Station &station, TxOffTimer &timer, QWidget *parent)
    : QWidget(parent, Qt::Window), m_station(station), m_timer(timer)
{
    setObjectName(QStringLiteral("frmTXwin"));
    setWindowTitle(kBaseCaption);
    buildDesign();

    // The timer's changed signal is the main way back to the widgets: setters called from the
    // click handlers emit it, and draw then shows the result.
    connect(&m_timer, &TxOffTimer::changed, this, &TxWindow::draw);
    // The timer emits changed before expired, so the first redraw does not know of the expiry yet.
    // The flag is set here and a second draw puts "/Timer: 0" in the title.
    connect(&m_timer, &TxOffTimer::expired, this, [this] {
        m_expiredShown = true;
        draw();
    });
    Radio &radio = m_timer.radio();
    // Only side 0 is shown in this window; marks of another side are ignored.
    connect(&radio, &Radio::modeMarksChanged, this, [this](int side, unsigned marks) {
        if (side == 0)
            paintFromMarks(marks);
    });
    draw();
}

TxWindow::~TxWindow() = default;

void TxWindow::buildDesign()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    menuBar = new QMenuBar(this);
    outer->setMenuBar(menuBar);
    auto *canvas = new QWidget(this);
    // 685 by 255 pixels. The size is fixed because the frames below are placed by absolute
    // coordinates and do not follow a resize.
    canvas->setFixedSize(px(10275), px(3825));
    outer->addWidget(canvas);

    // Menus. An item acts only where a click on it could (onTriggered).
    const auto item = [this](QMenu *menu, const QString &caption, const QKeySequence &keys, void (TxWindow::*click)()) {
        QAction *a = menu->addAction(caption);
        a->setShortcut(keys);
        onTriggered(a, this, [this, click] { (this->*click)(); });
        return a;
    };
    QMenu *files = menuBar->addMenu(QStringLiteral("Files"));
    mnuExit = item(files, QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_Q), &TxWindow::mnuExit_Click);
    QMenu *home = menuBar->addMenu(QStringLiteral("Home button"));
    mnuOneButton =
        item(home, QStringLiteral("One Button"), QKeySequence(Qt::CTRL | Qt::Key_A), &TxWindow::mnuOneButton_Click);
    mnuTwoButtons =
        item(home, QStringLiteral("More Buttons"), QKeySequence(Qt::CTRL | Qt::Key_B), &TxWindow::mnuTwoButtons_Click);
    QMenu *config = menuBar->addMenu(QStringLiteral("Configuration"));
    mnuTXblinking =
        item(config, QStringLiteral("TX blinking"), QKeySequence(Qt::CTRL | Qt::Key_C), &TxWindow::mnuTXblinking_Click);
    mnuHideDisplay = item(config, QStringLiteral("Hide Display"), QKeySequence(Qt::CTRL | Qt::Key_D),
                          &TxWindow::mnuHideDisplay_Click);
    QMenu *server = menuBar->addMenu(QStringLiteral("Server TXOFF Timer"));
    mnuLocalOFF = item(server, QStringLiteral("Server TX / TX-OFF Timer OFF"), QKeySequence(Qt::CTRL | Qt::Key_E),
                       &TxWindow::mnuLocalOFF_Click);
    mnuLocalON = item(server, QStringLiteral("Server TX / TX-OFF Timer ON"), QKeySequence(Qt::CTRL | Qt::Key_F),
                      &TxWindow::mnuLocalON_Click);
    QMenu *steps = menuBar->addMenu(QStringLiteral("Step size khz-button"));
    // Qt flips a checkable item's mark on each click. The handlers therefore lead to code that
    // sets the mark again from the real state.
    for (QAction *a : {mnuOneButton, mnuTwoButtons, mnuTXblinking, mnuHideDisplay, mnuLocalOFF, mnuLocalON})
        a->setCheckable(true);
    for (int i = 0; i < 14; ++i) {
        stepMenu[size_t(i)] = steps->addAction(QLatin1String(kSteps[size_t(i)].caption));
        onTriggered(stepMenu[size_t(i)], this, [this, i] { stepMenu_Click(i); });
        stepMenu[size_t(i)]->setObjectName(QLatin1String(kSteps[size_t(i)].menu));
        stepMenu[size_t(i)]->setCheckable(true);
    }

    // The display strip of hide-display mode.
    Frame12 = new QWidget(canvas);
    Frame12->setObjectName(QStringLiteral("Frame12"));
    Frame12->setGeometry(tw(1305, 0, 7455, 705));
    Frame12->setStyleSheet(QStringLiteral("#Frame12 { background: black; }"));
    Frame12->setAttribute(Qt::WA_StyledBackground);
    Frame11 = new QWidget(Frame12);
    Frame11->setObjectName(QStringLiteral("Frame11"));
    Frame11->setGeometry(tw(45, 45, 7350, 600));
    Frame11->setAutoFillBackground(true);
    auto compactLabel = [this](const char *name, const QString &text, const QRect &r, const QString &family, qreal pt,
                               bool bold) {
        auto *l = new QLabel(text, Frame11);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(r);
        QFont f(family);
        f.setPointSizeF(pt);
        f.setBold(bold);
        l->setFont(f);
        return l;
    };
    Label5 = compactLabel("Label5", QString(), QRect(4, 2, 160, 18), QStringLiteral("Arial"), 11, true);
    Label6 = compactLabel("Label6", QString(), QRect(168, 2, 160, 18), QStringLiteral("Arial"), 11, true);
    Label4 = compactLabel("Label4", QString(), QRect(332, 2, 156, 18), QStringLiteral("Arial"), 11, true);
    Uhr1 = compactLabel("Uhr1", QStringLiteral("LOCAL: 00.00.00     DATE: 00:00:00"), QRect(4, 22, 240, 14),
                        QStringLiteral("Verdana"), 6.75, false);
    Uhr2 = compactLabel("Uhr2", QStringLiteral("UTC: 00.00.00     DATE: 00:00:00"), QRect(248, 22, 240, 14),
                        QStringLiteral("Verdana"), 6.75, false);
    Frame12->hide();

    // TX ON and TX OFF.
    Command1 = button(canvas, QStringLiteral("Command1"), QStringLiteral("TX ON"), tw(1305, 75, 3705, 2040), 30);
    Command2 = button(canvas, QStringLiteral("Command2"), QStringLiteral("TX OFF"), tw(5055, 75, 3705, 2040), 30);
    // Replaces the font that button() set: both captions use bold Arial at 30 points.
    for (QPushButton *b : {Command1, Command2}) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(30);
        f.setBold(true);
        b->setFont(f);
    }
    connect(Command1, &QPushButton::clicked, this, &TxWindow::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &TxWindow::Command2_Click);

    // Home buttons: two frames for More Buttons, one tall button for One Button.
    Frame8 = frame(canvas, QStringLiteral("Frame8"), QStringLiteral("Home CH"), tw(60, 0, 1185, 1020));
    Command13 = button(Frame8, QStringLiteral("Command13"), QStringLiteral("HOME"), QRect(6, 18, 66, 46));
    Frame10 = frame(canvas, QStringLiteral("Frame10"), QStringLiteral("Home VFO"), tw(60, 1020, 1185, 1095));
    Command14 = button(Frame10, QStringLiteral("Command14"), QStringLiteral("HOME"), QRect(6, 16, 66, 26));
    Command16 = button(Frame10, QStringLiteral("Command16"), QStringLiteral("SET"), QRect(6, 44, 66, 24));
    // Covers the area of Frame8 and Frame10 together, so only one of the two layouts may be
    // visible; setHomeLayout switches between them.
    Frame1 = frame(canvas, QStringLiteral("Frame1"), QStringLiteral("Home CH"), tw(45, 0, 1200, 2115));
    Command20 = button(Frame1, QStringLiteral("Command20"), QStringLiteral("HOME"), QRect(6, 18, 68, 116));
    connect(Command13, &QPushButton::clicked, this, &TxWindow::Command13_Click);
    connect(Command14, &QPushButton::clicked, this, &TxWindow::Command14_Click);
    connect(Command16, &QPushButton::clicked, this, &TxWindow::Command16_Click);
    connect(Command20, &QPushButton::clicked, this, &TxWindow::Command20_Click);
    Frame1->hide();

    // TX-off options.
    Frame3 = frame(canvas, QStringLiteral("Frame3"), QStringLiteral("TX-OFF timer"), tw(8835, 0, 1395, 2145));
    // The group makes the options exclusive, and its ids run from 1 to 8 like the timer's option
    // numbers.
    auto *txOffGroup = new QButtonGroup(this);
    for (int i = 0; i < kTxOffOptions; ++i) {
        auto *o = new QRadioButton(QLatin1String(txwin::txOffOptions()[size_t(i)].caption), Frame3);
        o->setObjectName(QStringLiteral("Option%1").arg(i + 1));
        // Rows are 15 pixels apart: the first option is at y 15, the eighth at y 120.
        o->setGeometry(5, 15 + i * 15, 86, 15);
        txOffGroup->addButton(o, i + 1);
        txOffOptions[size_t(i)] = o;
        // The user's choice (the mouse, the keyboard, an accessibility Toggle) is stored; an
        // option the timer selects is drawn by draw() and stores nothing.
        onChosen(o, this, [this, i] { txOffOption_MouseUp(i + 1); });
    }

    // Tone encoder and rotor, in the place of the TX-off options on a remote panel.
    Frame13 = frame(canvas, QStringLiteral("Frame13"), QStringLiteral("Tone encoder"), tw(8805, 0, 1455, 2145));
    auto *toneGroup = new QButtonGroup(this);
    for (int i = 0; i < 2; ++i) {
        Option13[size_t(i)] = new QRadioButton(i == 0 ? QStringLiteral("server") : QStringLiteral("client"), Frame13);
        // Index 0 is "server" and index 1 "client", the same values that Option13_MouseUp and draw
        // translate to and from tonesHere.
        Option13[size_t(i)]->setObjectName(QStringLiteral("Option13_%1").arg(i));
        Option13[size_t(i)]->setGeometry(4 + i * 46, 14, 46, 14);
        toneGroup->addButton(Option13[size_t(i)], i);
        onChosen(Option13[size_t(i)], this, [this, i] { Option13_MouseUp(i); });
    }
    Command17 = button(Frame13, QStringLiteral("Command17"), QStringLiteral("1750Hz TONE"), QRect(4, 29, 89, 18), 6.5);
    Command19 = button(Frame13, QStringLiteral("Command19"), QStringLiteral("DUAL TONE"), QRect(4, 48, 89, 18), 6.5);
    connect(Command17, &QPushButton::clicked, this, &TxWindow::Command17_Click);
    connect(Command19, &QPushButton::clicked, this, &TxWindow::Command19_Click);
    Frame2 = frame(Frame13, QStringLiteral("Frame2"), QStringLiteral("ARS rotator"), QRect(2, 68, 93, 73));
    Label3 = new QLabel(QStringLiteral("AZIMUTH: 0"), Frame2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(4, 13, 86, 12);
    HScroll1 = new QScrollBar(Qt::Horizontal, Frame2);
    HScroll1->setObjectName(QStringLiteral("HScroll1"));
    HScroll1->setGeometry(4, 26, 86, 14);
    // The ranges of both bars equal the limits in TxOffTimer::setRotor, so a position picked here
    // is not clamped there.
    HScroll1->setRange(0, 450);
    Label7 = new QLabel(QStringLiteral("ELEVATION: 0"), Frame2);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->setGeometry(4, 42, 86, 12);
    HScroll2 = new QScrollBar(Qt::Horizontal, Frame2);
    HScroll2->setObjectName(QStringLiteral("HScroll2"));
    HScroll2->setGeometry(4, 55, 86, 14);
    HScroll2->setRange(0, 180);
    for (QScrollBar *bar : {HScroll1, HScroll2}) {
        const bool az = bar == HScroll1;
        bar->setSingleStep(1);
        bar->setPageStep(1);
        // The filter reports key release and loss of focus, which end the user's hold on the bars.
        bar->installEventFilter(this);
        // valueChanged is the user's alone: the window sets the bars with their signals blocked.
        connect(bar, &QScrollBar::valueChanged, this,
                [this, bar, az](int v) { rotorMoved(az, v, !bar->isSliderDown()); });
        // While the slider is held down, value changes only update the label. The release then
        // supplies the final position as the end of the move, so a drag sends one command instead
        // of one for each value.
        connect(bar, &QScrollBar::sliderReleased, this, [this, bar, az] { rotorMoved(az, bar->value(), true); });
    }
    for (QLabel *l : {Label3, Label7}) {
        QFont f = l->font();
        f.setPointSizeF(6.5);
        l->setFont(f);
    }
    Frame13->hide();

    // VFO copy.
    Frame6 = frame(canvas, QStringLiteral("Frame6"), QStringLiteral("VFO copy"), tw(60, 2145, 1185, 1665));
    Command21 = button(Frame6, QStringLiteral("Command21"), QStringLiteral("A > B"), QRect(6, 16, 66, 26));
    Command18 = button(Frame6, QStringLiteral("Command18"), QStringLiteral("A < B"), QRect(6, 44, 66, 26));
    Command15 = button(Frame6, QStringLiteral("Command15"), QStringLiteral("A < > B"), QRect(6, 72, 66, 26));
    connect(Command21, &QPushButton::clicked, this, [this] { copy_Click(Copy::AtoB); });
    connect(Command18, &QPushButton::clicked, this, [this] { copy_Click(Copy::BtoA); });
    connect(Command15, &QPushButton::clicked, this, [this] { copy_Click(Copy::Exchange); });

    // Step options, two columns of seven.
    Frame7 =
        frame(canvas, QStringLiteral("Frame7"), QStringLiteral("Step size khz-button"), tw(1305, 2145, 1875, 1665));
    auto *stepGroup = new QButtonGroup(this);
    for (int i = 0; i < 14; ++i) {
        auto *o = new QRadioButton(QLatin1String(kSteps[size_t(i)].caption), Frame7);
        o->setObjectName(QLatin1String(kSteps[size_t(i)].option));
        // Integer division gives the column and the remainder the row: i = 9 ("20.0") lands in
        // column 1, row 2, at x 64, y 40.
        o->setGeometry(4 + (i / 7) * 60, 14 + (i % 7) * 13, 60, 13);
        QFont f = o->font();
        f.setPointSizeF(6.5);
        o->setFont(f);
        stepGroup->addButton(o, i);
        stepOptions[size_t(i)] = o;
        onChosen(o, this, [this, i] { stepOption_Click(i); });
    }
    // Gives the group a selection before Form_Load reads the stored step; a stored text that
    // matches no row leaves this one in place.
    showChecked(stepOptions[kDesignStep], true);

    // Tuning buttons: element 0 in "Change frequency", element 1 in the compact panel.
    Frame9 = frame(canvas, QStringLiteral("Frame9"), QStringLiteral("Change frequency"), tw(3225, 2145, 2235, 1665));
    Frame14 = new QWidget(canvas);
    Frame14->setObjectName(QStringLiteral("Frame14"));
    Frame14->setGeometry(tw(1305, 2700, 7455, 1110));
    // Each step gets a button in both sets, and the two share one handler. For i = 3 they sit at
    // (75, 44) in Frame9 and at (248, 2) in Frame14.
    for (int i = 0; i < 6; ++i) {
        tuneButtons[0][size_t(i)] =
            button(Frame9, QLatin1String(kTune[size_t(i)].name) + QStringLiteral("_0"),
                   QLatin1String(kTune[size_t(i)].caption), QRect(5 + (i % 2) * 70, 16 + (i / 2) * 28, 68, 26));
        tuneButtons[1][size_t(i)] = button(Frame14, QLatin1String(kTune[size_t(i)].name) + QStringLiteral("_1"),
                                           QLatin1String(kTune[size_t(i)].caption), QRect(2 + i * 82, 2, 80, 34));
        for (int e = 0; e < 2; ++e)
            connect(tuneButtons[size_t(e)][size_t(i)], &QPushButton::clicked, this, [this, i] { tune_Click(Tune(i)); });
    }

    // Mode buttons.
    Frame4 = frame(canvas, QStringLiteral("Frame4"), QStringLiteral("Change mode"), tw(5490, 2145, 3270, 1665));
    // The lambda copies the table row and passes false, which tells modeButton_Click that the
    // click came from the frame and not from the compact panel.
    for (int i = 0; i < 9; ++i) {
        const ModeButton &m = kFrameModes[size_t(i)];
        auto *b = button(Frame4, QStringLiteral("Command%1").arg(m.command), QLatin1String(m.caption),
                         QRect(5 + (i % 3) * 70, 16 + (i / 3) * 28, 68, 26));
        modeFrame[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, m] { modeButton_Click(m.mode, false); });
    }
    for (int i = 0; i < 10; ++i) {
        const ModeButton &m = kPanelModes[size_t(i)];
        auto *b = button(Frame14, QStringLiteral("Command%1").arg(m.command), QLatin1String(m.caption),
                         QRect(2 + i * 49, 38, 47, 34));
        modePanel[size_t(i)] = b;
        connect(b, &QPushButton::clicked, this, [this, m] { modeButton_Click(m.mode, true); });
    }
    // The compact panel overlaps the step, frequency and mode frames, so it stays hidden until
    // setHideDisplay swaps them.
    Frame14->hide();

    // Exit, the two boxes and the lamps.
    Frame5 = frame(canvas, QStringLiteral("Frame5"), QString(), tw(8805, 2160, 1440, 1650));
    Command3 = button(Frame5, QStringLiteral("Command3"), QStringLiteral("exit"), QRect(4, 4, 88, 22));
    connect(Command3, &QPushButton::clicked, this, &TxWindow::Command3_Click);
    Check1 = new QCheckBox(QStringLiteral("TX blinking"), Frame5);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(4, 28, 90, 16);
    Check2 = new QCheckBox(QStringLiteral("hide display"), Frame5);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setGeometry(4, 45, 90, 16);
    // The boxes act on their state, however it changed; draw() shows the timer's state in them
    // and acts on nothing.
    onToggled(Check1, this, [this](bool) { Check1_MouseUp(); });
    onToggled(Check2, this, [this](bool on) { setHideDisplay(on); });
    // Makes a round lamp and the text beside it, and returns only the lamp, the part that draw
    // switches. A radius of 7 on a 14 pixel square gives the circle.
    auto lamp = [&](const char *name, const char *labelName, const QString &text, const QColor &colour, int y) {
        auto *shape = new QLabel(Frame5);
        shape->setObjectName(QLatin1String(name));
        shape->setGeometry(6, y, 14, 14);
        shape->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 7px; border: 1px solid black;").arg(colour.name()));
        auto *label = new QLabel(text, Frame5);
        label->setObjectName(QLatin1String(labelName));
        label->setGeometry(24, y, 60, 14);
        return shape;
    };
    Shape1 = lamp("Shape1", "Label1", QStringLiteral("TX on"), QColor(0xFF, 0, 0), 64);
    Shape2 = lamp("Shape2", "Label2", QStringLiteral("RX on"), QColor(0, 0xC0, 0), 82);

    // Four refreshes a second keep the seconds of the two clocks close to real time. The timer is
    // started by setHideDisplay and does not run in the normal layout.
    compactTimer = new QTimer(this);
    compactTimer->setObjectName(QStringLiteral("Timer2"));
    compactTimer->setInterval(250);
    connect(compactTimer, &QTimer::timeout, this, &TxWindow::refreshCompact);

    adjustSize();
}

// ---- Load and unload ---------------------------------------------------------------------------------------

void TxWindow::Form_Load()
{
    // This also runs on a window that already exists, when showReceiving or showTransmitting
    // brings it up again, so the steps below have to cope with a transmission in progress.
    m_serverHidden = false;
    m_clientHidden = false;
    remote::RemotePanel *p = panel();
    // Home VFO returns to the frequency shown at this moment until SET or Home CH records another
    // one.
    if (p)
        m_timer.SavedDisplay1 = p->displays().text(VfoDisplays::Vfo1);
    // The next TX ON with the server timer off records the option afresh, even if an earlier
    // transmission left the saving disarmed.
    m_timer.TxOffSaveArmed = true;
    paintFromMarks(m_timer.radio().modeMarks(0));

    // Each key with its own design default.
    setHomeLayout(vantorelSetting(QStringLiteral("HomeButton"), QStringLiteral("one"), QStringLiteral("off")) ==
                      QLatin1String("on"),
                  false);
    const QString server =
        vantorelSetting(QStringLiteral("TXWindow"), QStringLiteral("ServerTimer"), QStringLiteral("on"));
    // Any other text leaves the timer's switch as it is. Unlike the setters called with false
    // here, setServerTimerOff writes the value back to the settings.
    if (server == QLatin1String("on") || server == QLatin1String("off"))
        m_timer.setServerTimerOff(server == QLatin1String("off"));
    m_timer.setTonesHere(vantorelSetting(QStringLiteral("TX"), QStringLiteral("ToneENC"), QStringLiteral("0")) !=
                             QLatin1String("0"),
                         false);
    m_timer.selectStoredOption(vantorelSetting(QStringLiteral("TX"), QStringLiteral("TXoffTimer"), QString()));

    // Nothing stored: the steps go by 1 kHz (the tuning buttons' step of a fresh install).
    selectStoredStep(vantorelSetting(QStringLiteral("KHZ"), QStringLiteral("Step"),
                                     QLatin1String(kSteps[kDesignStep].stored)));

    const QString flash = vantorelSetting(QStringLiteral("TXButton"), QStringLiteral("flash"), QString());
    if (flash.isEmpty() || flash == QLatin1String("on"))
        m_timer.setBlinking(true, false);
    else if (flash == QLatin1String("off"))
        m_timer.setBlinking(false, false);

    // Selecting an option changes only its number, so the limit is derived afterwards. With "3"
    // stored the option is 4 and limit and countdown both become 180. While a transmission is held
    // the countdown is left alone, because resetting it would lengthen the time on the air.
    m_timer.deriveLimit();
    if (!m_timer.holding())
        m_timer.TxOffCountdown = m_timer.TxOffLimit;
    m_expiredShown = false;
    draw();
}

void TxWindow::unloadStep()
{
    // Closing the window ends a transmission, as TX OFF does.
    m_timer.txOff();
    // In hide-display mode the main window is hidden; closing this window without showing it again
    // would leave the user without it.
    if (QWidget *main = m_station.mainWidget(); main && !main->isVisible())
        main->show();
    if (m_serverHidden)
        remote::showServerWindow();
    // The client window may have been unloaded since it was hidden, so it is looked up again
    // rather than remembered by pointer.
    if (m_clientHidden)
        if (remote::ClientWindow *client = remote::clientWindowIfLoaded())
            client->show();
    m_timer.setHidesDisplay(false);
    // Nothing is left to refresh, and the compact display should not be updated while the window
    // waits for deletion.
    compactTimer->stop();
}

void TxWindow::closeEvent(QCloseEvent *event)
{
    // The unload work may lead to another close of the same window. The flag is set before that
    // work starts, so a nested close event is merely accepted and the window is released and
    // deleted once.
    if (!m_unloading) {
        m_unloading = true;
        unloadStep();
        Instance::release(this);
        // Deletion waits for the event loop because this code is still running inside the window's
        // own event handler.
        deleteLater();
    }
    event->accept();
}

// close() leads to closeEvent, which does the unloading.
void TxWindow::Command3_Click() { close(); }

void TxWindow::mnuExit_Click()
{
    unloadStep();
    close();
}

// ---- Transmit ---------------------------------------------------------------------------------------------

bool TxWindow::showsTransmit() const { return m_timer.holding() || m_timer.radio().transmitting(); }

// Decides whether the title says SERVER and whether the TX-off options are locked; either a shown
// client window or a hidden display is enough.
bool TxWindow::remoteTest() const { return remote::clientWindowShown() || m_timer.hidesDisplay(); }

// The order of the tests matters. A running count wins, with 95 seconds left giving " /Timer: 95";
// then an expiry that has not been acknowledged shows 0; otherwise the title says SERVER or OFF.
// The expiry text stays until TX ON or Form_Load clears the flag.
QString TxWindow::caption() const
{
    if (m_timer.counting() && !remote::clientWindowShown() && !m_timer.hidesDisplay())
        return kBaseCaption + QStringLiteral(" /Timer: ") + QString::number(m_timer.TxOffCountdown);
    if (m_expiredShown && !m_timer.holding())
        return kBaseCaption + QStringLiteral(" /Timer: 0");
    return kBaseCaption + (remoteTest() ? QStringLiteral(" /timer: SERVER") : QStringLiteral(" /timer: OFF"));
}

// TX ON works as a toggle: it starts a transmission when none is shown and ends the one that is.
void TxWindow::Command1_Click()
{
    if (showsTransmit()) {
        // TX ON while transmitting ends the transmission and brings back the option the forced
        // "INACTIVE" replaced.
        m_timer.txOff();
        // Zero means that nothing was recorded, so the range check keeps the current option in
        // that case.
        if (m_timer.SavedTxOffOption >= 1 && m_timer.SavedTxOffOption <= kTxOffOptions)
            m_timer.selectOption(m_timer.SavedTxOffOption);
        m_timer.TxOffSaveArmed = true;
        draw();
        return;
    }
    m_expiredShown = false;
    if (remote::RemotePanel *p = panel())
        p->transmit().TXon_Click(0);
    if (m_timer.serverTimerOff()) {
        // Records the option only once per cycle. With option 6 selected, 6 is saved and option 1
        // forced. If TX OFF then ends the transmission, option 1 remains and saving stays
        // disarmed, so the next TX ON does not overwrite 6 with 1; ending that one with TX ON
        // brings 6 back.
        if (m_timer.TxOffSaveArmed) {
            m_timer.SavedTxOffOption = m_timer.option();
            m_timer.TxOffSaveArmed = false;
        }
        // Forced after the transmission has been started, which is early enough: each tick asks
        // counting() again, and that is false for option 1 even when a countdown was already
        // loaded.
        m_timer.selectOption(1);
    }
    // Takes the limit from the option as it stands now, which is 0 when "INACTIVE" was forced.
    m_timer.deriveLimit();
    draw();
}

void TxWindow::Command2_Click()
{
    // With nothing on the air TX OFF has nothing to end, so the same button closes the window.
    if (!showsTransmit()) {
        close();
        return;
    }
    m_timer.txOff();
    draw();
}

// ---- Drawing ------------------------------------------------------------------------------------------------

void TxWindow::draw()
{
    // The lamps, the title and the blink share this one value, so they agree within a redraw. It
    // also covers a transmission that the radio reports without this program holding it.
    const bool tx = showsTransmit();
    Shape1->setVisible(tx);
    Shape2->setVisible(!tx);
    setWindowTitle(caption());
    // The lit colour needs an active transmission too, so a leftover blink phase cannot colour the
    // button during reception.
    paintButton(Command1, tx && m_timer.blinkLit() ? std::optional<QColor>(kBlinkLit) : std::nullopt);

    remote::RemotePanel *p = panel();
    const bool clientMode = p && p->linkState().ClientMode;
    // The tone and rotor frame replaces the TX-off options in client mode, or when a remote client
    // link exists while remoteTest() holds. Without such a link, a hidden display leaves the
    // options visible but disabled.
    const bool remoteView = clientMode || (m_timer.radio().remoteClientLink() && remoteTest());
    Frame3->setVisible(!remoteView);
    Frame13->setVisible(remoteView);
    for (QRadioButton *o : txOffOptions)
        o->setEnabled(!clientMode && !remoteTest());
    // Option numbers start at 1, hence the subtraction; selectOption keeps them within 1 to 8, so
    // the index is valid. Blocking the signals stops a redraw from counting as the user's choice.
    if (!txOffOptions[size_t(m_timer.option() - 1)]->isChecked()) {
        const QSignalBlocker block(txOffOptions[size_t(m_timer.option() - 1)]);
        txOffOptions[size_t(m_timer.option() - 1)]->setChecked(true);
    }
    showChecked(Option13[m_timer.tonesHere() ? 1 : 0], true);
    // Both items are set each time, so they form a pair although no action group links them.
    mnuLocalOFF->setChecked(m_timer.serverTimerOff());
    mnuLocalON->setChecked(!m_timer.serverTimerOff());
    showChecked(Check1, m_timer.blinking());
    mnuTXblinking->setChecked(m_timer.blinking());

    // The bars follow the rotor unless the user is moving one; set by the window, they send nothing.
    if (!m_timer.RotorScrollLocal) {
        const QSignalBlocker b1(HScroll1), b2(HScroll2);
        HScroll1->setValue(m_timer.azimuth());
        HScroll2->setValue(m_timer.elevation());
        Label3->setText(QStringLiteral("AZIMUTH: ") + QString::number(m_timer.azimuth()));
        Label7->setText(QStringLiteral("ELEVATION: ") + QString::number(m_timer.elevation()));
    }
}

// Repaints both button sets in full. A number that matches no row leaves its set without a
// highlight; callers pass -1 for that, or the number already lit to keep it.
void TxWindow::paintModes(int frameButton, int panelButton)
{
    for (size_t i = 0; i < modeFrame.size(); ++i)
        paintButton(modeFrame[i],
                    kFrameModes[i].command == frameButton ? std::optional<QColor>(kModeLit) : std::nullopt);
    for (size_t i = 0; i < modePanel.size(); ++i)
        paintButton(modePanel[i],
                    kPanelModes[i].command == panelButton ? std::optional<QColor>(kModeLit) : std::nullopt);
}

void TxWindow::paintFromMarks(unsigned marks)
{
    for (const ModeRow &row : ModeTable::rows())
        if (row.lamps == marks) {
            // The marks must equal a row's lamps exactly. A combination without a row keeps the
            // highlight that was there before.
            paintModes(row.txFrameButton, row.txPanelButton);
            return;
        }
}

void TxWindow::refreshCompact()
{
    remote::RemotePanel *p = panel();
    // Without a panel the two frequency texts stay as they are, while the meter and the clocks
    // still update.
    if (p) {
        Label5->setText(QStringLiteral("VFO1: ") + p->displays().text(VfoDisplays::Vfo1));
        Label6->setText(QStringLiteral("VFO2: ") + p->displays().text(VfoDisplays::Vfo2));
    }
    const Radio &radio = m_timer.radio();
    const bool fm = (radio.modeMarks(0) & 16) != 0;
    Label4->setText(meters::shownFor(radio, fm).digital);
    const QDateTime now = QDateTime::currentDateTime();
    // Derived from the same reading as the local time, so the two lines cannot show different
    // seconds.
    const QDateTime utc = now.toUTC();
    Uhr1->setText(QStringLiteral("LOCAL: %1     DATE: %2")
                      .arg(now.toString(QStringLiteral("HH.mm.ss")), now.toString(QStringLiteral("dd:MM:yy"))));
    Uhr2->setText(QStringLiteral("UTC: %1     DATE: %2")
                      .arg(utc.toString(QStringLiteral("HH.mm.ss")), utc.toString(QStringLiteral("dd:MM:yy"))));
}

// ---- Layout and options -----------------------------------------------------------------------------------

bool TxWindow::hideDisplay() const { return m_timer.hidesDisplay(); }

// The check box, the menu item and other callers all come through here, so both controls are
// brought into line at the end whichever one was used.
void TxWindow::setHideDisplay(bool on)
{
    QWidget *main = m_station.mainWidget();
    if (on) {
        QColor colour = Qt::black;
        // The strip takes the background of the main window's clock, and black when there is no
        // main window or no such widget.
        if (QWidget *clock = main ? main->findChild<QWidget *>(QStringLiteral("Uhr1")) : nullptr)
            colour = clock->palette().color(QPalette::Window);
        // Set before the widgets change, since remoteTest() and thereby the title and the option
        // lock depend on it. The timer's changed signal redraws at once.
        m_timer.setHidesDisplay(true);
        if (main)
            main->hide();
        Frame14->show();
        for (QWidget *w : {(QWidget *)Frame4, (QWidget *)Frame9, (QWidget *)Frame7})
            w->hide();
        // Makes room for both strips: the buttons start at pixel 46, near the lower edge of
        // Frame12, and end at 179, just above Frame14 at 180.
        Command1->setGeometry(tw(1305, 700, 3705, 2000));
        Command2->setGeometry(tw(5055, 700, 3705, 2000));
        QPalette pal = Frame11->palette();
        pal.setColor(QPalette::Window, colour);
        Frame11->setPalette(pal);
        Frame12->show();
        // Fills the texts immediately; the timer's first timeout comes only after its interval.
        refreshCompact();
        compactTimer->start();
        // Only a window that is visible now is hidden and remembered, so leaving this mode does
        // not open one that the user had closed beforehand. A repeated call finds it hidden and
        // keeps the note from the first.
        if (remote::ServerWindow *server = remote::serverWindow(); server && server->isVisible()) {
            server->hide();
            m_serverHidden = true;
        }
        if (remote::ClientWindow *client = remote::clientWindowIfLoaded(); client && client->isVisible()) {
            client->hide();
            m_clientHidden = true;
        }
    } else {
        Frame14->hide();
        for (QWidget *w : {(QWidget *)Frame4, (QWidget *)Frame9, (QWidget *)Frame7})
            w->show();
        Command1->setGeometry(tw(1305, 55, 3705, 2050));
        Command2->setGeometry(tw(5055, 55, 3705, 2050));
        Frame12->hide();
        compactTimer->stop();
        // Cleared before the main window returns, so the timer no longer reports a hidden display
        // when that window is shown.
        m_timer.setHidesDisplay(false);
        if (main)
            main->show();
        if (m_serverHidden)
            remote::showServerWindow();
        if (m_clientHidden)
            if (remote::ClientWindow *client = remote::clientWindowIfLoaded())
                client->show();
        show();
    }
    showChecked(Check2, on);
    mnuHideDisplay->setChecked(on);
    draw();
}

// Toggles the timer's state rather than the item's own mark, which Qt has already flipped by the
// time the handler runs.
void TxWindow::mnuHideDisplay_Click() { setHideDisplay(!m_timer.hidesDisplay()); }

// The box has its new state by now, so it is read and not inverted. The menu handler below inverts
// the timer's state instead.
void TxWindow::Check1_MouseUp() { m_timer.setBlinking(Check1->isChecked(), true); }

void TxWindow::mnuTXblinking_Click() { m_timer.setBlinking(!m_timer.blinking(), true); }

// Form_Load passes store as false because it is applying the value it has just read; the menu
// items pass true.
void TxWindow::setHomeLayout(bool oneButton, bool store)
{
    mnuOneButton->setChecked(oneButton);
    mnuTwoButtons->setChecked(!oneButton);
    Frame1->setVisible(oneButton);
    Frame8->setVisible(!oneButton);
    Frame10->setVisible(!oneButton);
    if (store)
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("HomeButton"), QStringLiteral("one"),
                            oneButton ? QStringLiteral("on") : QStringLiteral("off"));
}

void TxWindow::mnuOneButton_Click() { setHomeLayout(true, true); }
void TxWindow::mnuTwoButtons_Click() { setHomeLayout(false, true); }
// Choosing the item that is already checked makes Qt remove its mark. setServerTimerOff emits
// changed even for an unchanged value, and draw then puts the mark back.
void TxWindow::mnuLocalOFF_Click() { m_timer.setServerTimerOff(true); }
void TxWindow::mnuLocalON_Click() { m_timer.setServerTimerOff(false); }

void TxWindow::txOffOption_MouseUp(int option) { m_timer.chooseOption(option); }

// Stores the choice as well as applying it; Form_Load reads it back at the next opening.
void TxWindow::Option13_MouseUp(int index) { m_timer.setTonesHere(index == 1, true); }

// ---- Steps ------------------------------------------------------------------------------------------------

void TxWindow::applyStep(int row) { (frmStep().*kSteps[size_t(row)].apply)(); }

void TxWindow::stepOption_Click(int row)
{
    applyStep(row);
    // Marks exactly one item, because the menu has no exclusive group of its own.
    for (int k = 0; k < 14; ++k)
        stepMenu[size_t(k)]->setChecked(k == row);
}

void TxWindow::stepMenu_Click(int row)
{
    applyStep(row);
    if (!stepOptions[size_t(row)]->isChecked())
        stepOptions[size_t(row)]->setChecked(true);  // applies it again, as a click on it does
    // Runs after the option button has been handled and restores the mark that a click on the
    // already checked item took away.
    for (int k = 0; k < 14; ++k)
        stepMenu[size_t(k)]->setChecked(k == row);
}

// Finds the row by its stored text, so "12500" selects row 7, "12.5". Text that matches no row
// changes neither the options nor the menu.
void TxWindow::selectStoredStep(const QString &stored)
{
    for (int i = 0; i < 14; ++i) {
        if (stored != QLatin1String(kSteps[size_t(i)].stored))
            continue;
        // The stored step is the one in force: selecting it applies nothing again (no store, no
        // remote command from opening the window).
        showChecked(stepOptions[size_t(i)], true);
        for (int k = 0; k < 14; ++k)
            stepMenu[size_t(k)]->setChecked(k == i);
        return;
    }
}

// Returns the row in kSteps, or -1 when no option is checked.
int TxWindow::selectedStep() const
{
    for (int i = 0; i < 14; ++i)
        if (stepOptions[size_t(i)]->isChecked())
            return i;
    return -1;
}

// ---- Radio controls ---------------------------------------------------------------------------------------

void TxWindow::modeButton_Click(std::uint8_t mode, bool compact)
{
    // Presses the panel's own mode button for side 0. The highlight below is applied even without
    // a panel.
    if (remote::RemotePanel *p = panel())
        p->modeButton_Click(0, mode);
    // The window's own set shows the mode clicked, also when the handler changed nothing (the
    // crossband repeater runs). CW narrow has no button in the "Change mode" frame.
    const ModeRow *row = ModeTable::forByte(mode);
    // A byte that the mode table does not know leaves both highlights alone.
    if (!row)
        return;
    // A click in the frame changes only the frame's highlight. paintModes repaints both sets, so
    // the panel's lit button is looked up first and handed back to it.
    if (!compact) {
        int panelLit = -1;
        for (size_t i = 0; i < modePanel.size(); ++i)
            if (modePanel[i]->property("lit").toBool())
                panelLit = kPanelModes[i].command;
        paintModes(row->txFrameButton, panelLit);
    } else if (mode == 0x82) {
        // The mirror case: the panel moves to CWN and the frame, which has no such button, keeps
        // what it showed.
        int frameLit = -1;
        for (size_t i = 0; i < modeFrame.size(); ++i)
            if (modeFrame[i]->property("lit").toBool())
                frameLit = kFrameModes[i].command;
        paintModes(frameLit, row->txPanelButton);
    } else {
        paintModes(row->txFrameButton, row->txPanelButton);
    }
}

// Both button sets arrive here. The step is carried out by the tuning part's own handlers for side
// 0, so these buttons behave like the panel's; without a panel they do nothing.
void TxWindow::tune_Click(Tune step)
{
    remote::RemotePanel *p = panel();
    if (!p)
        return;
    TuningPart &t = p->tuning();
    switch (step) {
    case Tune::MhzDown:
        t.MHZvfo1down_Click(0);
        break;
    case Tune::MhzUp:
        t.MHZvfo1up_Click(0);
        break;
    case Tune::KhzDown:
        t.KHZvfo1down_Click(0);
        break;
    case Tune::KhzUp:
        t.KHZvfo1up_Click(0);
        break;
    case Tune::HzDown:
        t.HZVFO1down_Click(0);
        break;
    case Tune::HzUp:
        t.HZVFO1up_Click(0);
        break;
    }
}

// Passes the three copy buttons on to the tuning part in the same way, again for side 0.
void TxWindow::copy_Click(Copy copy)
{
    remote::RemotePanel *p = panel();
    if (!p)
        return;
    TuningPart &t = p->tuning();
    switch (copy) {
    case Copy::AtoB:
        t.AB_Click(0);
        break;
    case Copy::BtoA:
        t.BA_Click(0);
        break;
    case Copy::Exchange:
        t.AoB_Click(0);
        break;
    }
}

// SET records the text as displayed, not a number; Command14_Click parses it when it is used.
void TxWindow::Command16_Click()
{
    if (remote::RemotePanel *p = panel())
        m_timer.SavedDisplay1 = p->displays().text(VfoDisplays::Vfo1);
}

void TxWindow::Command13_Click()
{
    remote::RemotePanel *p = panel();
    if (!p)
        return;
    // Saved before the band button changes the frequency, since this is the value Home VFO goes
    // back to. It is recorded even when no band key matches below.
    m_timer.SavedDisplay1 = p->displays().text(VfoDisplays::Vfo1);
    EntryPart *entry = p->entry();
    if (!entry)
        return;
    using Band = void (EntryPart::*)(int);
    // Runs parallel to kBandKeys: "10m" is at index 3 in both, so it presses qrg10_Click. The loop
    // takes its length from the other array, so a band must be added to both at the same position.
    static const Band kBands[] = {&EntryPart::qrg70_Click, &EntryPart::qrg2_Click,  &EntryPart::qrg6_Click,
                                  &EntryPart::qrg10_Click, &EntryPart::qrg12_Click, &EntryPart::qrg15_Click,
                                  &EntryPart::qrg17_Click, &EntryPart::qrg20_Click, &EntryPart::qrg30_Click,
                                  &EntryPart::qrg40_Click, &EntryPart::qrg80_Click, &EntryPart::qrg160_Click};
    for (size_t i = 0; i < std::size(kBandKeys); ++i)
        if (entry->LastBandKey == QLatin1String(kBandKeys[i])) {
            (entry->*kBands[i])(0);
            return;
        }
}

void TxWindow::Command14_Click()
{
    const QString text = m_timer.SavedDisplay1;
    // The one packer: the text is refused whole when it is no frequency.
    Radio &radio = m_timer.radio();
    // The local port and the remote link are tested separately, so the frequency can go to either
    // one or to both.
    if (radio.port()->portOpen())
        radio.writeFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Display);
    // The packing serves only as a check here: text that cannot be packed is not sent. A valid one
    // travels as "VFO1:" followed by the display text and a line end.
    if (remote::SendRemoteCommand() && cat::packFrequency(text, cat::Vfo::Main, cat::FreqTextKind::Display))
        sendRemote(QStringLiteral("VFO1:") + text + QStringLiteral("\r\n"));
}

// One button alternates between the two home actions, and the frame's title is the only record of
// which comes next. The first press goes to the home channel and saves the frequency, the second
// returns to it. A new window starts with "Home CH".
void TxWindow::Command20_Click()
{
    if (Frame1->title() == QLatin1String("Home CH")) {
        Frame1->setTitle(QStringLiteral("Home VFO"));
        Command13_Click();
    } else {
        Frame1->setTitle(QStringLiteral("Home CH"));
        Command14_Click();
    }
}

void TxWindow::sendRemote(const QString &text)
{
    // A send that fails (the connection dropped after the rule was asked) changes nothing here.
    try {
        // The catch-all keeps an exception from leaving a click handler and reaching Qt's event
        // loop.
        remote::clientSend(text);
    } catch (...) { }
}

void TxWindow::Command17_Click()
{
    // With the tones set to "server" the click asks the remote station for the tone, and plays
    // nothing here even if no command may be sent.
    if (!m_timer.tonesHere()) {
        if (remote::SendRemoteCommand())
            sendRemote(QStringLiteral("TONE1750:\r\n"));
        return;
    }
    localTones().play1750();
}

// Follows the same rule as the 1750 Hz button, with the dual tone.
void TxWindow::Command19_Click()
{
    if (!m_timer.tonesHere()) {
        if (remote::SendRemoteCommand())
            sendRemote(QStringLiteral("TONEDUAL:\r\n"));
        return;
    }
    localTones().playDualTone();
}

// Handles one movement of a rotor bar. Until the move has ended only the label follows; the end
// stores the position and sends it to the remote station or, failing that, to the local rotor.
void TxWindow::rotorMoved(bool azimuth, int value, bool end)
{
    // Set first, because setRotor emits changed and the resulting draw would otherwise write to
    // the bars while the user is still working on them.
    m_timer.RotorScrollLocal = true;
    // The remote command carries three digits, so 45 is sent as "AZROTOR:045", while the label
    // shows plain 45.
    const QString digits = QString::number(value).rightJustified(3, QLatin1Char('0'));
    (azimuth ? Label3 : Label7)
        ->setText((azimuth ? QStringLiteral("AZIMUTH: ") : QStringLiteral("ELEVATION: ")) + QString::number(value));
    if (!end)
        return;
    // setRotor takes both axes, so the one that did not move is passed back unchanged.
    m_timer.setRotor(azimuth ? value : m_timer.azimuth(), azimuth ? m_timer.elevation() : value);
    if (remote::SendRemoteCommand())
        sendRemote((azimuth ? QStringLiteral("AZROTOR:") : QStringLiteral("ELROTOR:")) + digits);
    else if (azimuth)
        localRotor().turnAzimuth(value);
    else
        localRotor().turnElevation(value);
}

void TxWindow::rotorLetGo()
{
    // The flag must fall before the redraw, or draw would skip the bars. They then take the
    // timer's current position.
    m_timer.RotorScrollLocal = false;
    draw();
}

// Only observes the bars: the event still goes to the base class, so scrolling and focus work as
// usual.
bool TxWindow::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == HScroll1 || watched == HScroll2) &&
        (event->type() == QEvent::KeyRelease || event->type() == QEvent::FocusOut))
        rotorLetGo();
    return QWidget::eventFilter(watched, event);
}

// ---- The instance -------------------------------------------------------------------------------------------

TxWindow *txWindow() { return Instance::current(); }

// Makes the window if there is none, so merely asking for it has an effect. Use txWindow() to find
// out whether it exists.
TxWindow &frmTXwin()
{
    return Instance::get([](TxWindow &w) { w.Form_Load(); });
}

void unloadTxWindow()
{
    // Closing first sends the window through closeEvent, which ends a transmission and brings
    // hidden windows back, before the instance is unloaded.
    if (TxWindow *w = txWindow())
        w->close();
    Instance::unload();
}

namespace {

// Under the main window at `topTwips` below its top, at its left edge.
void place(TxWindow &w, int topTwips)
{
    // Without a main window the position is left to the system. The offset is in twips: 4000 gives
    // 266 pixels.
    if (const QWidget *main = windowParent())
        w.move(main->geometry().left(), main->geometry().top() + px(topTwips));
}

}  // namespace

// Applies settings that were read elsewhere, so nothing is stored again. Flash text other than the
// recognised values leaves the blinking as it is, and the step is shown only if the window exists.
void applyStoredOptions(const QString &step, const QString &flash)
{
    if (TxOffTimer *timer = TxOffTimer::current()) {
        if (flash.isEmpty() || flash == QLatin1String("on"))
            timer->setBlinking(true, false);
        else if (flash == QLatin1String("off"))
            timer->setBlinking(false, false);
    }
    if (TxWindow *w = txWindow())
        w->selectStoredStep(step);
}

void showTransmitting(bool)
{
    if (!TxOffTimer::current())
        return;
    // Must be asked before frmTXwin(), which makes the window and would turn the answer into true.
    const bool loaded = txWindow() != nullptr;
    TxWindow &w = frmTXwin();
    // A window that is already visible keeps its place and state. A hidden one is loaded again,
    // and a new one has had its Form_Load through frmTXwin().
    if (!w.isVisible()) {
        if (loaded)
            w.Form_Load();
        place(w, 4000);
    }
    TxWinByTxOff = false;
    w.show();
    w.raise();
}

void showReceiving()
{
    if (!TxOffTimer::current())
        return;
    const bool loaded = txWindow() != nullptr;
    TxWindow &w = frmTXwin();
    // Unlike showTransmitting, this reloads an existing window even while it is visible, so the
    // stored options are applied again. It moves the window only when it was hidden.
    if (loaded)
        w.Form_Load();
    TxWinByTxOff = true;
    if (!w.isVisible())
        place(w, 3975);
    w.show();
    w.raise();
}

void registerTxWindow()
{
    // Opened by the main window's TX buttons, without a menu item or a launcher.
    menus::registerWindow({.name = QStringLiteral("frmTXwin"), .open = [] { showReceiving(); }});
}

// ---- Peers --------------------------------------------------------------------------------------------------

namespace {
// Returns a reference to the pointer itself, so the setter can assign through it; the static is
// created on first use.
LocalRotor *&installedRotor()
{
    static LocalRotor *rotor = nullptr;
    return rotor;
}
LocalTones *&installedTones()
{
    static LocalTones *tones = nullptr;
    return tones;
}
}  // namespace

LocalRotor &localRotor()
{
    // A plain LocalRotor stands in while none is installed, so callers get a usable reference and
    // need no null test.
    static LocalRotor none;
    return installedRotor() ? *installedRotor() : none;
}
void setLocalRotor(LocalRotor *rotor) { installedRotor() = rotor; }
LocalTones &localTones()
{
    static LocalTones none;
    return installedTones() ? *installedTones() : none;
}
// The same ownership rule holds for the tones.
void setLocalTones(LocalTones *tones) { installedTones() = tones; }

}  // namespace pelorin::txwin
