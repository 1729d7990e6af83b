/*
 * Builds the window that runs the remote-control server and ties that server to the main window.
 * connectStation gives the dispatcher hooks that press the main window's buttons for incoming
 * commands, and gives the status source functions that read the state back. The window loads its
 * settings while it is built, starts the server in Command2_Click and stops it in Command3_Click
 * or closeEvent, releasing a keyed transmitter first. Signals of the server feed the list, the
 * event log and the connection count. The free functions at the end reach the single window
 * through Instance, and its deletion waits while a remote command is being read.
 */
#include "remote/ServerWindow.h"
#include "windows/Controls.h"

#include "core/CatFrame.h"
#include "core/Radio.h"
#include "modes/ModePart.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/Accessories.h"
#include "remote/RemotePanel.h"
#include "satellite/ArsRotor.h"
#include "scan/MemoryScanner.h"
#include "settings/Transverter.h"
#include "settings/TransverterWindow.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"
#include "tuning/TuningPart.h"
#include "windows/MeterTexts.h"
#include "windows/Station.h"
#include "windows/VfoDisplays.h"
#include "windows/WindowOpeners.h"
#include "windows/WindowRegistry.h"

#include <QCheckBox>
#include <QFontMetricsF>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkInterface>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QtMath>

namespace pelorin::remote {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kTcp = QStringLiteral("TCP");

QString setting(const QString &key, const QString &fallback) { return SettingsStore::get(kApp, kTcp, key, fallback); }
void store(const QString &key, const QString &value) { SettingsStore::save(kApp, kTcp, key, value); }

// A stored 0 or 1 sets the box; any other value leaves it as it is.
void loadBox(QCheckBox *box, const QString &key)
{
    bool ok = false;
    // The fallback is the box's present state, so a missing key changes nothing. Text that is no
    // number fails toInt, and a value such as 2 fails the range test below.
    const int v = setting(key, box->isChecked() ? QStringLiteral("1") : QStringLiteral("0")).trimmed().toInt(&ok);
    if (ok && (v == 0 || v == 1))
        showChecked(box, v == 1);
}

// Takes the first IPv4 address that is not loopback, in the order Qt lists them, so a computer
// with several adapters shows just one. The result is text for Label20; the server does not listen
// by it.
QString localAddress()
{
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            return a.toString();
    return QStringLiteral("127.0.0.1");
}

QPushButton *button(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QCheckBox *checkBox(const char *name, const QString &caption, QWidget *parent)
{
    auto *b = new QCheckBox(caption, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

QLabel *label(const char *name, const QString &caption, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// Deleted at once when unloaded, while the main window's radio still exists; in the middle of a
// remote command the server stops at once (releasing what it keyed) and the window goes after it.
void unloadNow(ServerWindow &window)
{
    // Deleting the window also deletes its child server, so the direct delete is allowed only
    // while that server is not in the middle of a read.
    if (!window.server().reading()) {
        delete &window;
        return;
    }
    window.server().stop();
    // The window may live on until the read is over, so it is hidden now and looks closed to the
    // user at once.
    window.hide();
    ServerWindow::deleteWhenIdle(window);
}
using Instance = SingleWindow<ServerWindow, &unloadNow>;

}  // namespace

// ---- The main window's side -----------------------------------------------------------------------

namespace {
// Held without ownership and null until setRemotePanel is called, so users of remotePanel() test
// it before use.
RemotePanel *g_panel = nullptr;
}  // namespace

RemotePanel *remotePanel() { return g_panel; }

// Pass null before the panel is destroyed: the transverter accessories and paintBoxes look the
// pointer up at each call.
void setRemotePanel(RemotePanel *panel) { g_panel = panel; }

// Fills the dispatcher's hooks and the status source with functions that hold plain pointers to
// the station, its radio and the panel. All of these must therefore outlive the server's use of
// them. The hooks call the same click methods the main window has, so a remote command takes the
// same path as a press on the screen.
void connectStation(RemoteServer &server, Station &station, RemotePanel &panel)
{
    RemoteDispatch &d = server.dispatch();
    Station *st = &station;
    RemotePanel *r = &panel;
    // Registers a pair of tokens for one switch: the first calls set(true), the second set(false).
    // Each hook keeps its own copy of set, so the local function may go when connectStation
    // returns.
    const auto lamp = [&d](std::string_view on, std::string_view off, std::function<void(bool)> set) {
        d.setHook(on, [set](const QByteArray &) { set(true); });
        d.setHook(off, [set](const QByteArray &) { set(false); });
    };
    // The panel lamps mirror the remote panel; nothing else of the tuning or the views changes.
    lamp("FAST:", "SLOW:", [r](bool on) { r->tuning().setFastTune(on); });
    // "SCANNER", the memory scanner's lamp; the PRIO lamp is the priority watch's own.
    lamp("SCANPICON:", "SCANPICOFF:", [st](bool on) {
        // The label is looked up by name at each command, and a main window without it ignores the
        // command.
        if (auto *lampLabel = st->mainWidget()->findChild<QLabel *>(QStringLiteral("ScanPic")))
            lampLabel->setVisible(on);
    });
    lamp("MEMPICON:", "MEMPICOFF:", [r](bool on) { r->controls().MEMPIC1->setVisible(on); });
    lamp("VFOPICON:", "VFOPICOFF:", [r](bool on) { r->controls().VFOpic->setVisible(on); });
    lamp("STEPPICON:", "STEPPICOFF:", [r](bool on) { r->controls().STEPpic->setVisible(on); });
    d.setHook("A>B:", [r](const QByteArray &) { r->tuning().AB_Click(2); });
    d.setHook("A<B:", [r](const QByteArray &) { r->tuning().BA_Click(3); });
    d.setHook("A<>B:", [r](const QByteArray &) { r->tuning().AoB_Click(0); });
    d.setHook("OFFOFF:", [r](const QByteArray &) { r->transmit().RPToff1_Click(0); });
    d.setHook("OFFON:", [r](const QByteArray &) { r->transmit().RPT1_Click(0); });
    d.setHook("OFFMINUS:", [r](const QByteArray &) { r->transmit().RPTMinusbut1_Click(0); });
    d.setHook("OFFPLUS:", [r](const QByteArray &) { r->transmit().RPTPlusbut1_Click(0); });
    // Modes, tuning steps, tracking and the keypad press the main window's buttons.
    struct Mode {
        const char *token;
        int vfo;
        std::uint8_t mode;
    };
    // The suffix _1 gives vfo 0 and _2 gives vfo 1. A token with N after the mode name carries the
    // byte of its plain form plus 0x80: CW_1 has 0x02 and CWN_1 has 0x82. The tokens must match
    // the command table's spelling, colon included.
    static constexpr Mode kModes[] = {
        {"CW_1:", 0, 0x02},  {"CWN_1:", 0, 0x82}, {"CWR_1:", 0, 0x03}, {"CWRN_1:", 0, 0x83}, {"FM_1:", 0, 0x08},
        {"FMN_1:", 0, 0x88}, {"AMN_1:", 0, 0x84}, {"AM_1:", 0, 0x04},  {"LSB_1:", 0, 0x00},  {"USB_1:", 0, 0x01},
        {"CW_2:", 1, 0x02},  {"CWN_2:", 1, 0x82}, {"CWR_2:", 1, 0x03}, {"CWRN_2:", 1, 0x83}, {"FM_2:", 1, 0x08},
        {"FMN_2:", 1, 0x88}, {"AMN_2:", 1, 0x84}, {"AM_2:", 1, 0x04},  {"USB_2:", 1, 0x01},  {"LSB_2:", 1, 0x00},
    };
    for (const Mode &m : kModes)
        d.setHook(m.token, [r, m](const QByteArray &) { r->modeButton_Click(m.vfo, m.mode); });
    // Plain function pointers: a table of member-function pointers is miscompiled by the sanitizer build.
    using Step = void (*)(TuningPart &, int);
    struct Tune {
        const char *token;
        Step press;
        int index;
    };
    // One row per button: the token, the method to press and the index it gets, 0 for _1 and 1 for
    // _2. MHZplus_2 thus ends as MHZvfo1up_Click(1); the method names say vfo1 for both indexes.
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    static const Tune kTunes[] = {
        {"MHZminus_1:", [](TuningPart &p, int i) { p.MHZvfo1down_Click(i); }, 0},
        {"MHZplus_1:", [](TuningPart &p, int i) { p.MHZvfo1up_Click(i); }, 0},
        {"MHZminus_2:", [](TuningPart &p, int i) { p.MHZvfo1down_Click(i); }, 1},
        {"MHZplus_2:", [](TuningPart &p, int i) { p.MHZvfo1up_Click(i); }, 1},
        {"KHZminus_1:", [](TuningPart &p, int i) { p.KHZvfo1down_Click(i); }, 0},
        {"KHZplus_1:", [](TuningPart &p, int i) { p.KHZvfo1up_Click(i); }, 0},
        {"KHZminus_2:", [](TuningPart &p, int i) { p.KHZvfo1down_Click(i); }, 1},
        {"KHZplus_2:", [](TuningPart &p, int i) { p.KHZvfo1up_Click(i); }, 1},
        {"HZminus_1:", [](TuningPart &p, int i) { p.HZVFO1down_Click(i); }, 0},
        {"HZplus_1:", [](TuningPart &p, int i) { p.HZVFO1up_Click(i); }, 0},
        {"HZminus_2:", [](TuningPart &p, int i) { p.HZVFO1down_Click(i); }, 1},
        {"HZplus_2:", [](TuningPart &p, int i) { p.HZVFO1up_Click(i); }, 1},
    };
    // The row is captured by value, so a hook does not depend on the loop's reference.
    for (const Tune &t : kTunes)
        d.setHook(t.token, [r, t](const QByteArray &) { t.press(r->tuning(), t.index); });
    d.setHook("TCKN:", [r](const QByteArray &) { r->transmit().TCKN_Click(); });
    d.setHook("TCKR:", [r](const QByteArray &) { r->transmit().TCKR_Click(); });
    d.setHook("TCKOFF:", [r](const QByteArray &) { r->transmit().TCKoff_Click(); });
    // Without the CAT link the keypad would answer with a message box here: a remote key does nothing.
    d.setHook("ENTER_1:", [st, r](const QByteArray &) {
        if (st->radio().catOn())
            r->entry()->entervfo1_Click();
    });
    d.setHook("ENTER_2:", [st, r](const QByteArray &) {
        if (st->radio().catOn())
            r->entry()->entervfo2_Click();
    });
    d.setHook("OK:", [st, r](const QByteArray &) {
        if (st->radio().catOn())
            r->entry()->numOK_Click();
    });
    // Registers eleven tokens, NUM0: to NUM10:, and the number in the token is the key index given
    // to num_Click.
    for (int key = 0; key <= 10; ++key)
        d.setHook(QStringLiteral("NUM%1:").arg(key).toStdString(),
                  [r, key](const QByteArray &) { r->entry()->num_Click(key); });
    // The kHz step: the caption of the step lamp and the step the kHz buttons read at each press.
    for (const Token &t : commandTokens()) {
        const QString token = QString::fromLatin1(t.text.data(), qsizetype(t.text.size()));
        // The blank after STEP matters: STEPPICON: and STEPPICOFF: begin with the same letters but
        // are lamp commands with hooks of their own.
        if (!token.startsWith(QLatin1String("STEP ")))
            continue;
        const QString khz = token.mid(5, token.size() - 5 - 5);  // "STEP 0.25 khz:" -> "0.25"
        // The caption and the stored value change together, so the lamp and the next press of a
        // kHz button agree. The setting is in thousandths of a kHz: "STEP 0.25 khz:" shows 0.25
        // and stores "250". qRound guards against a product that lands just under the whole
        // number.
        d.setHook(t.text, [r, khz](const QByteArray &) {
            r->controls().STEPpic->setText(QStringLiteral("KHZ-STEP:  ") + khz + QStringLiteral(" khz"));
            SettingsStore::save(kApp, QStringLiteral("KHZ"), QStringLiteral("Step"),
                                QString::number(qRound(khz.toDouble() * 1000)));
        });
    }
    // The transverter translation is the main window's TRANS button: the command switches it as the
    // button does, and only when its state differs.
    d.setState("TRANSON:", "TRANSOFF:", [] {
        const RemotePanel *p = remotePanel();
        return p && p->transverterOn().value_or(false);
    });
    // Registers one accessory for each direction. They are registered with the program and not
    // with this server, so they look up the panel when called and do not hold the pointer passed
    // to connectStation.
    for (bool on : {true, false})
        registerAccessory(on ? "TRANSON:" : "TRANSOFF:", Accessory{[on](const QByteArray &) {
                                                                       RemotePanel *p = remotePanel();
                                                                       // transverterOn() returns an optional; without a
                                                                       // value there is nothing to switch and the command
                                                                       // is reported as not done.
                                                                       if (!p || !p->transverterOn())
                                                                           return false;
                                                                       p->setTransverterOn(on);
                                                                       // The window the button opened takes
                                                                       // its stored values ("OK (save)"),
                                                                       // or goes ("Cancel").
                                                                       if (transvLoaded() && transv().isVisible())
                                                                           on ? transv().Command1_Click()
                                                                              : transv().Command3_Click();
                                                                       // Reads the state back after the switch, so success
                                                                       // means the button really reached the wanted
                                                                       // position. An optional without a value equals
                                                                       // neither true nor false and gives false.
                                                                       return p->transverterOn() == on;
                                                                   },
                                                                   {}});

    // The ARS rotor turns for a remote station while its window shows.
    for (const bool azimuth : {true, false})
        registerAccessory(azimuth ? "AZROTOR:" : "ELROTOR:", Accessory{[azimuth](const QByteArray &value) {
                                                                           ArsRotor &a = ArsRotor::instance();
                                                                           // With the rotor window closed the command is
                                                                           // refused, and the sliders keep their positions.
                                                                           if (!a.viewShown())
                                                                               return false;
                                                                           azimuth ? a.turnAzimuth(value.toInt())
                                                                                   : a.turnElevation(value.toInt());
                                                                           return true;
                                                                       },
                                                                       {}});

    StatusSource &s = server.status;
    // Both angles are written even when the result is false, so the caller must pass two valid
    // pointers and use the result to decide whether the values count.
    s.rotor = [](int *az, int *el) {
        const ArsRotor &a = ArsRotor::instance();
        *az = a.sliderAzimuth();
        *el = a.sliderElevation();
        return a.viewShown();
    };
    // Where the VFOs are and what the meters read, from the radio's state: an entry being typed on
    // the main window is not the radio's frequency. Before the radio said, the display's caption.
    Radio *radio = &station.radio();
    s.display = [radio, r](int vfo) { return vfoCaption(*radio, r->displays(), vfo); };
    // Makes a reader for one of the meter texts, chosen by a pointer to member. Each call works
    // out the texts anew from the radio and picks its field, so a status report has no stale copy.
    // The FM mark of VFO 0 decides which form of the meters is meant.
    const auto meter = [radio](QString meters::Shown::*which) {
        return [radio, which] { return meters::shownFor(*radio, radio->modeMarks(0) & LampFm).*which; };
    };
    s.smeter = meter(&meters::Shown::smeter);
    s.pometer = meter(&meters::Shown::pometer);
    s.digsmeter = meter(&meters::Shown::digital);
    s.discmeter = meter(&meters::Shown::disc);
    // An empty text stands for a transverter display that is not shown.
    s.transverter = [r](int vfo) {
        return r->transverterDisplays().shown(vfo) ? r->displays().text(VfoDisplays::transverter(vfo)) : QString();
    };
    s.minus = [r](int vfo) { return vfo == 0 ? r->transmit().vfo1Minus() : r->transmit().vfo2Minus(); };
    s.plus = [r](int vfo) { return vfo == 0 ? r->transmit().vfo1Plus() : r->transmit().vfo2Plus(); };
    s.fast = [r] { return r->tuning().fastTune(); };
    // Scanning is reported if either the main window's lamp or the memory scanner's own lamp is
    // on. isVisibleTo asks whether the label would show if the main window did, so hiding the main
    // window does not turn the answer to off.
    s.scan = [st] {
        const auto *lampLabel = st->mainWidget()->findChild<QLabel *>(QStringLiteral("ScanPic"));
        return (lampLabel && lampLabel->isVisibleTo(st->mainWidget())) || scan::MemoryScanner::instance().lampOn();
    };
    s.vfoView = [st, r] { return r->controls().VFOpic->isVisibleTo(st->mainWidget()); };
    s.memoryView = [st, r] { return r->controls().MEMPIC1->isVisibleTo(st->mainWidget()); };
    s.stepShown = [st, r] { return r->controls().STEPpic->isVisibleTo(st->mainWidget()); };
    // The dispatcher uses the same frequency text as the status source. The line has to come after
    // s.display is set above, or it would copy what was there before.
    d.displayText = s.display;
}

// ---- The window -----------------------------------------------------------------------------------

ServerWindow::ServerWindow(QWidget *parent)
    : ServerWindow(station() ? &station()->radio() : nullptr, station(), remotePanel(), parent)
{ }

// The radio may be null, and the panel is taken only if the station is there and its radio is the
// very one passed in. Otherwise m_panel stays null, connectStation is skipped and releasePtt works
// through the dispatcher. A radio without a main window can so be served without touching the
// buttons of another.
ServerWindow::ServerWindow(Radio *radio, Station *station, RemotePanel *mainPanel, QWidget *parent)
    : QWidget(parent, Qt::Window),
      m_radio(radio),
      m_panel(station && mainPanel && &station->radio() == radio ? mainPanel : nullptr),
      m_server(new RemoteServer(m_radio, this))
{
    // The same name under which registerServerWindow registers the window.
    setObjectName(QStringLiteral("frmTCPIP"));
    setWindowTitle(offlineCaption());
    // A flood at the door costs the window's thread nothing but the stations that log in.
    m_server->setDoorThread(true);
    if (m_panel)
        connectStation(*m_server, *station, *m_panel);

    // The server panel
    Frame10 = new QGroupBox(this);
    Frame10->setObjectName(QStringLiteral("Frame10"));
    auto *panel = new QGridLayout(Frame10);
    Text1 = new QLineEdit(Frame10);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setEchoMode(QLineEdit::Password);
    Text1->setMaxLength(kPasswordWidth);
    Text2 = new QLineEdit(Frame10);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->setMaxLength(5);
    bindAddress = new QLineEdit(Frame10);
    bindAddress->setObjectName(QStringLiteral("bindAddress"));
    bindAddress->setPlaceholderText(QStringLiteral("any"));
    maxConnections = new QSpinBox(Frame10);
    maxConnections->setObjectName(QStringLiteral("maxConnections"));
    // loadSettings checks the stored limit against this range, so a change here also changes which
    // stored values are accepted. The 8 below stays in force when the stored one is refused.
    maxConnections->setRange(1, 64);
    maxConnections->setValue(8);
    Command2 = button("Command2", QStringLiteral("start server"), Frame10);
    Command3 = button("Command3", QStringLiteral("stop server"), Frame10);
    Command1 = button("Command1", QStringLiteral("exit"), Frame10);
    Check1 = checkBox("Check1", QStringLiteral("disable GUESTs"), Frame10);
    Check2 = checkBox("Check2", QStringLiteral("disable all CLIENTs"), Frame10);
    Check3 = checkBox("Check3", QStringLiteral(" log file"), Frame10);
    Check4 = checkBox("Check4", QStringLiteral("VoIP AFstream"), Frame10);
    List1 = new QListWidget(Frame10);
    List1->setObjectName(QStringLiteral("List1"));
    Label10 = label("Label10", QStringLiteral("Connected computers: 0"), Frame10);
    Label20 = label("Label20", QStringLiteral("Local hostname:"), Frame10);
    listening = label("listening", QString(), Frame10);
    listening->setWordWrap(true);
    Command5 = button("Command5", QStringLiteral("clear list"), Frame10);
    Command4 = button("Command4", QStringLiteral("open log"), Frame10);

    // The four fields fill rows 0 to 3 in columns 0 and 1, with the buttons in column 2 and the
    // boxes in column 3 spanning those same four rows. The list, its head, its foot and the
    // listening text follow in rows 4 to 7 across all four columns. A new field row needs the
    // spans and the later row numbers moved too.
    panel->addWidget(label("Label30", QStringLiteral("Server password : (max. 10 characters)"), Frame10), 0, 0);
    panel->addWidget(Text1, 0, 1);
    panel->addWidget(label("Label50", QStringLiteral("Port number : (1 to 65535)"), Frame10), 1, 0);
    panel->addWidget(Text2, 1, 1);
    panel->addWidget(label("bindLabel", QStringLiteral("Listen on address : (empty: all)"), Frame10), 2, 0);
    panel->addWidget(bindAddress, 2, 1);
    panel->addWidget(label("maxLabel", QStringLiteral("Connections at most :"), Frame10), 3, 0);
    panel->addWidget(maxConnections, 3, 1);
    auto *buttons = new QVBoxLayout;
    for (QPushButton *b : {Command2, Command3, Command1})
        buttons->addWidget(b);
    buttons->addStretch();
    panel->addLayout(buttons, 0, 2, 4, 1);
    auto *checks = new QVBoxLayout;
    for (QCheckBox *b : {Check1, Check2, Check3, Check4})
        checks->addWidget(b);
    checks->addStretch();
    panel->addLayout(checks, 0, 3, 4, 1);
    auto *listHead = new QHBoxLayout;
    listHead->addWidget(label("Label40", QStringLiteral("Connected computers: "), Frame10));
    listHead->addStretch();
    listHead->addWidget(Label10);
    panel->addLayout(listHead, 4, 0, 1, 4);
    panel->addWidget(List1, 5, 0, 1, 4);
    auto *listFoot = new QHBoxLayout;
    listFoot->addWidget(Label20, 1);
    listFoot->addWidget(Command5);
    listFoot->addWidget(Command4);
    panel->addLayout(listFoot, 6, 0, 1, 4);
    panel->addWidget(listening, 7, 0, 1, 4);
    List1->setMinimumHeight(90);
    List1->setMaximumHeight(150);
    panel->setColumnStretch(1, 1);

    // The log viewer, hidden until a log is opened
    Frame20 = new QGroupBox(QStringLiteral("Event log"), this);
    Frame20->setObjectName(QStringLiteral("Frame20"));
    auto *viewer = new QVBoxLayout(Frame20);
    textbox = new QPlainTextEdit(Frame20);
    textbox->setObjectName(QStringLiteral("textbox"));
    textbox->setLineWrapMode(QPlainTextEdit::NoWrap);
    textbox->setMinimumHeight(220);
    Label60 = label("Label60", QString(), Frame20);
    Command10 = button("Command10", QStringLiteral("load active logfile"), Frame20);
    Command9 = button("Command9", QStringLiteral("load backup log file"), Frame20);
    Command8 = button("Command8", QStringLiteral("delete"), Frame20);
    Command7 = button("Command7", QStringLiteral("save"), Frame20);
    Command6 = button("Command6", QStringLiteral("close"), Frame20);
    viewer->addWidget(textbox);
    viewer->addWidget(Label60);
    auto *viewerButtons = new QHBoxLayout;
    for (QPushButton *b : {Command10, Command9, Command8, Command7, Command6})
        viewerButtons->addWidget(b);
    viewer->addLayout(viewerButtons);
    // Hidden explicitly, because showViewer tests isHidden() to see whether the viewer still has
    // to be opened.
    Frame20->hide();

    auto *top = new QVBoxLayout(this);
    top->addWidget(Frame10);
    top->addWidget(Frame20, 1);
    top->setSizeConstraint(QLayout::SetMinimumSize);

    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, &ServerWindow::Command3_Click);
    connect(Command1, &QPushButton::clicked, this, &ServerWindow::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &ServerWindow::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &ServerWindow::Command5_Click);
    connect(Command6, &QPushButton::clicked, this, &ServerWindow::Command6_Click);
    connect(Command7, &QPushButton::clicked, this, &ServerWindow::Command7_Click);
    connect(Command8, &QPushButton::clicked, this, &ServerWindow::Command8_Click);
    connect(Command9, &QPushButton::clicked, this, &ServerWindow::Command9_Click);
    connect(Command10, &QPushButton::clicked, this, &ServerWindow::Command10_Click);
    connect(Text1, &QLineEdit::editingFinished, this, &ServerWindow::Text1_LostFocus);
    // textEdited fires for typing and not for setText, so filling the fields in loadSettings does
    // not write the settings back. The text is stored at each keystroke, unchecked; Command2_Click
    // checks it before the server starts.
    connect(Text2, &QLineEdit::textEdited, this, [](const QString &t) { store(QStringLiteral("serport"), t); });
    connect(bindAddress, &QLineEdit::textEdited, this,
            [](const QString &t) { store(QStringLiteral("serbind"), t.trimmed()); });
    // Unlike textEdited, valueChanged also fires when loadSettings sets a different value, which
    // then stores that same value again.
    connect(maxConnections, &QSpinBox::valueChanged, this, [this](int n) {
        store(QStringLiteral("sermax"), QString::number(n));
        m_server->setMaxConnections(n);
    });
    // A change of a box stores its new value; the server reads the boxes it needs at once.
    const auto option = [this](QCheckBox *box, const QString &key, std::function<void(bool)> apply) {
        onToggled(box, this, [box, key, apply](bool on) {
            store(key, on ? QStringLiteral("1") : QStringLiteral("0"));
            if (apply)
                apply(box->isChecked());
        });
    };
    option(Check1, QStringLiteral("GUESTLogin"), [this](bool on) {
        m_server->setGuestsDisabled(on);
        showListening();
    });
    option(Check2, QStringLiteral("CLIENTlogin"), [this](bool on) { m_server->setClientsDisabled(on); });
    option(Check3, QStringLiteral("Logfile"), [this](bool on) { m_log.setEnabled(on); });
    // Ticking the box runs the VOIP accessory; clearing it only stores the new value.
    option(Check4, QStringLiteral("VoIPon"), [](bool on) {
        if (on)
            runAccessory("VOIP:", {});
    });

    // List1 is the context object, so Qt drops this connection when the list is destroyed and no
    // line reaches a dead widget.
    connect(m_server, &RemoteServer::listLine, List1, [this](const QString &line) { addToList(line); });
    connect(m_server, &RemoteServer::logLine, this, [this](const QString &line) {
        // A log that is refused (a link in its place that cannot go) says so once in the list.
        const QString before = m_log.error();
        if (!m_log.append(line) && !m_log.error().isEmpty() && m_log.error() != before)
            addToList(m_log.error());
    });
    // The number is kept at each change, but the label is redrawn only outside the hold that
    // showCount sets.
    connect(m_server, &RemoteServer::connectionCountChanged, this, [this](int n) {
        m_count = n;
        if (!m_countHeld)
            showCount();
    });
    // Set before loadSettings, which may run the VOIP accessory, so that a note from it can
    // already reach the list.
    setAccessoryNote([this](const QString &text) { addToList(text); });

    loadSettings();
}

// Adds a line at the end and drops the oldest ones beyond kListLines, so the list stays bounded
// however long the server runs.
void ServerWindow::addToList(const QString &line)
{
    // Created with List1 as its parent, the item is already the last row, which is why the height
    // below can be asked for row count() - 1.
    auto *item = new QListWidgetItem(line, List1);
    // Its height as the list's own delegate gives it, its width that of its text (rounded up, and a
    // pixel more for the layout's rounding) and the delegate's margins.
    const int margin = 2 * (List1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, List1) + 1);
    // With a text 100.2 pixels wide and a focus margin of 2, the margin is 2 * (2 + 1) = 6 and the
    // width 101 + 1 + 6 = 108.
    const int width = qCeil(QFontMetricsF(List1->font()).horizontalAdvance(line)) + 1 + margin;
    item->setSizeHint(QSize(width, List1->sizeHintForRow(List1->count() - 1)));
    // takeItem removes the row and hands its ownership over, so the item has to be deleted here.
    while (List1->count() > kListLines)
        delete List1->takeItem(0);
}

// Shows the count at once and then holds further updates for kCountEveryMs. If the count goes 1,
// 2, 3 within one hold, the label shows 1 at once and 3 when the hold ends, which starts a new
// hold. A count that has returned to the shown value causes no redraw. A burst of connections so
// costs few updates, and the last number is still shown.
void ServerWindow::showCount()
{
    Label10->setText(QStringLiteral("Connected computers: ") + QString::number(m_count));
    m_countHeld = true;
    runAfter(this, kCountEveryMs, [this, shown = m_count] {
        m_countHeld = false;
        if (m_count != shown)
            showCount();
    });
}

// The accessory note captures this window, so it is cleared first. The server is a child object
// and would otherwise be destroyed after members such as m_log, which its log lines use; stopping
// it here lets its last signals meet a whole window.
ServerWindow::~ServerWindow()
{
    setAccessoryNote({});
    m_server->stop();  // releases what a connection keyed while the radio is still there
}

bool ServerWindow::online() const { return m_server->online(); }

// Gives the list, the fields and the log text the background colour of the main window's display.
// It runs again at each server start and log load, so a colour changed meanwhile is picked up.
// Without a panel the boxes keep their own colours.
void ServerWindow::paintBoxes()
{
    QLabel *display = remotePanel() ? remotePanel()->controls().DISPLAY1 : nullptr;
    if (!display)
        return;
    const QColor colour = display->palette().color(display->backgroundRole());
    for (QWidget *w : {static_cast<QWidget *>(List1), static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                       static_cast<QWidget *>(textbox)}) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, colour);
        w->setPalette(p);
    }
}

// Fills the controls from the settings and then hands the values to the server and the log
// explicitly, without relying on change signals. The constructor calls it last, when the controls
// and connections exist.
void ServerWindow::loadSettings()
{
    paintBoxes();
    const QString hash = ServerPassword::load();
    m_server->setPasswordHash(hash);
    Text1->clear();
    // The field stays empty and only the placeholder tells whether a password is stored; the hash
    // is not shown.
    Text1->setPlaceholderText(hash.isEmpty() ? QStringLiteral("no password") : QStringLiteral("(stored)"));
    Text2->setText(setting(QStringLiteral("serport"), QStringLiteral("1001")));
    bindAddress->setText(setting(QStringLiteral("serbind"), QString()));
    bool ok = false;
    const int max = setting(QStringLiteral("sermax"), QStringLiteral("8")).toInt(&ok);
    // A stored "100" lies outside 1 to 64 and is ignored, as is text that is no number; the box
    // then keeps its value.
    if (ok && max >= maxConnections->minimum() && max <= maxConnections->maximum())
        maxConnections->setValue(max);
    // Needed even after setValue: a stored 8 equals the value already in the box, so valueChanged
    // does not fire and the server would not be told.
    m_server->setMaxConnections(maxConnections->value());
    loadBox(Check1, QStringLiteral("GUESTlogin"));
    loadBox(Check2, QStringLiteral("CLIENTlogin"));
    loadBox(Check3, QStringLiteral("Logfile"));
    loadBox(Check4, QStringLiteral("VoIPon"));
    if (Check4->isChecked())
        runAccessory("VOIP:", {});
    m_server->setGuestsDisabled(Check1->isChecked());
    m_server->setClientsDisabled(Check2->isChecked());
    m_log.setEnabled(Check3->isChecked());
    showListening();
    Label20->setText(QStringLiteral("Local hostname = ") + QHostInfo::localHostName() +
                     QStringLiteral(" / ip-adress = ") + localAddress());
}

// Describes the server's actual state, read from the server and not from the input fields. It has
// to run after a change of the online state or of guest admission, or the text would be out of
// date.
void ServerWindow::showListening()
{
    if (!online()) {
        listening->setText(QStringLiteral("Not listening."));
        return;
    }
    const QHostAddress a = m_server->listenAddress();
    // QHostAddress::Any is Qt's address for listening on IPv4 and IPv6 together; a particular
    // address is shown as it is.
    const QString where =
        a == QHostAddress::Any ? QStringLiteral("every IPv4 and IPv6 address of this computer") : a.toString();
    listening->setText(QStringLiteral("Listening on %1, port %2. %3 The link is not encrypted: reach it "
                                      "through an SSH tunnel or a VPN.")
                           .arg(where)
                           .arg(m_server->port())
                           .arg(m_server->guestsDisabled()
                                    ? QStringLiteral("Guests are not admitted.")
                                    : QStringLiteral("Guests (any other password) are admitted.")));
}

// Only adjusts the window; the server must have been started or stopped before, because
// showListening asks it. The fields read at the start are locked while online. The check boxes
// stay usable, since their changes are applied to a running server.
void ServerWindow::setOnline(bool on)
{
    setWindowTitle(on ? onlineCaption() : offlineCaption());
    for (QWidget *w : {static_cast<QWidget *>(Text1), static_cast<QWidget *>(Text2),
                       static_cast<QWidget *>(bindAddress), static_cast<QWidget *>(maxConnections)})
        w->setEnabled(!on);
    Command2->setEnabled(!on);
    Command3->setEnabled(on);
    showListening();
}

// Stores a newly typed password, empties the field and gives the server the stored hash. An empty
// field means no change, so leaving it blank does not remove a stored password. Command2_Click and
// closeEvent call it too, for a password typed while the field still has the focus.
void ServerWindow::Text1_LostFocus()
{
    const QString plain = Text1->text();
    if (plain.isEmpty())
        return;
    ServerPassword::save(plain);
    Text1->clear();
    Text1->setPlaceholderText(QStringLiteral("(stored)"));
    m_server->setPasswordHash(ServerPassword::load());
}

// Starts the server and returns true if it is online afterwards, including when it already was.
// The link, the port and the address are checked in that order, and the first failure shows a
// message and returns false before the server is touched.
bool ServerWindow::Command2_Click()
{
    if (online())
        return true;
    // Either the radio's CAT link is on or the main window is itself working as a client of
    // another station.
    const bool linked = (m_radio && m_radio->catOn()) || (remotePanel() && remotePanel()->linkState().ClientMode);
    if (!linked) {
        msgBox(QStringLiteral("Please connect to the FT847 first by pushing the CAT ON button!"), MsgIcon::Information);
        return false;
    }
    paintBoxes();
    Text1_LostFocus();  // a password typed and not yet stored counts
    bool ok = false;
    const int port = Text2->text().trimmed().toInt(&ok);
    // "abc" and an empty field fail toInt, while 0 and 70000 are numbers but fall outside the
    // range.
    if (!ok || port < 1 || port > 65535) {
        msgBox(QStringLiteral("Please enter a valid port number (numeric only)..."), MsgIcon::Information);
        return false;
    }
    const QString address = bindAddress->text().trimmed();
    // An empty address is allowed and passed on as it is. Host names are refused, because
    // QHostAddress parses only numeric addresses and is null for anything else.
    if (!address.isEmpty() && QHostAddress(address).isNull()) {
        msgBox(QStringLiteral("Please enter a valid address to listen on (or leave it empty)..."),
               MsgIcon::Information);
        return false;
    }
    // Hands over the password, the limit and the two restrictions before start(), so they are in
    // force for the first station that connects.
    m_server->setPasswordHash(ServerPassword::load());
    m_server->setMaxConnections(maxConnections->value());
    m_server->setGuestsDisabled(Check1->isChecked());
    m_server->setClientsDisabled(Check2->isChecked());
    if (!m_server->start(port, address)) {
        msgBox(QStringLiteral("The server cannot listen on port %1: %2. It stays offline.")
                   .arg(port)
                   .arg(m_server->lastError()),
               MsgIcon::Exclamation);
        // Puts the title, the fields and the buttons back to offline, so the user can correct the
        // port or address and try again.
        setOnline(false);
        return false;
    }
    // Read again at each start, as the computer's address may have changed since the window was
    // opened.
    Label20->setText(QStringLiteral("Local hostname = ") + QHostInfo::localHostName() +
                     QStringLiteral(" / ip-adress = ") + localAddress());
    setOnline(true);
    m_log.append(EventLog::startedLine());
    return true;
}

// Ends the transmission through the main window's own method when the panel belongs to this radio,
// so that window follows. Without a panel the dispatcher runs TXOFF: as if a station had sent it.
// The callers test for a radio that transmits or is keyed before they come here.
void ServerWindow::releasePtt()
{
    if (m_panel) {
        m_panel->TXoff_Click(1);
        return;
    }
    m_server->dispatch().run({findToken("TXOFF:"), {}});
}

void ServerWindow::Command3_Click()
{
    // Read before stop(), which changes the answer. The stop line is then logged only for a server
    // that was running, and pressing the button twice adds no second line.
    const bool wasOnline = online();
    // The transmitter is released before the server stops, so it does not stay keyed once the
    // stations that could release it are gone.
    if (m_radio && (m_radio->txActive() || m_radio->pttKeyed()))
        releasePtt();
    m_server->stop();
    m_count = 0;
    Label10->setText(QStringLiteral("Connected computers: 0"));
    setOnline(false);
    if (wasOnline)
        m_log.append(EventLog::stoppedLine());
}

// Stops first, which writes the stop line to the log, and then closes. closeEvent repeats the stop
// on a server that is already offline.
void ServerWindow::Command1_Click()
{
    Command3_Click();
    close();
}

void ServerWindow::closeEvent(QCloseEvent *event)
{
    // Closed by its title bar: the connections go without a line, a transmitter stays not keyed.
    Text1_LostFocus();
    if (m_radio && (m_radio->txActive() || m_radio->pttKeyed()))
        releasePtt();
    m_server->stop();
    setOnline(false);
    event->accept();
    // Not deleted inside its own event: forgotten now, deleted once control is back in the loop.
    Instance::release(this);
    deleteWhenIdle(*this);
}

// Works for a visible window and for one already forgotten by Instance. While a read is under way,
// deletion is tied to readFinished; the queued connection makes deleteLater run from the event
// loop and not inside the server's own signal. Otherwise deleteLater can be called at once.
void ServerWindow::deleteWhenIdle(ServerWindow &window)
{
    // A remote command may be waiting with events running, inside its socket's announcement: the
    // server and its sockets stay until that read is over.
    if (window.m_server->reading())
        connect(window.m_server, &RemoteServer::readFinished, &window, &QObject::deleteLater, Qt::QueuedConnection);
    else
        window.deleteLater();
}

void ServerWindow::showViewer()
{
    // A viewer that is already open is left alone, so the window is not resized or moved under the
    // user's hands.
    if (!Frame20->isHidden())
        return;
    Frame20->show();
    adjustSize();
    // The grown window stays on its screen.
    if (const QScreen *screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        // frameGeometry() includes the title bar and borders, and move() places a window by that
        // same outer corner, so the two fit together.
        QRect frame = frameGeometry();
        if (frame.bottom() > room.bottom())
            frame.moveBottom(room.bottom());
        // The top is corrected last and so wins when the window is taller than the screen. With
        // 1040 rows from 0 and a frame of 1200, the bottom step gives a top of -160 and this step
        // brings it back to 0, keeping the title bar in reach.
        if (frame.top() < room.top())
            frame.moveTop(room.top());
        move(frame.topLeft());
    }
}

// Returns false and leaves the shown text as it was if the file cannot be read; each caller
// decides what to do then. On success the cursor goes to the end, so the view opens at the newest
// lines.
bool ServerWindow::loadViewer(const QString &path)
{
    paintBoxes();
    QStringList lines;
    if (!EventLog::readLines(path, &lines))
        return false;
    textbox->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor end = textbox->textCursor();
    end.movePosition(QTextCursor::End);
    textbox->setTextCursor(end);
    return true;
}

void ServerWindow::Command4_Click()
{
    // The log once, however often the button is pressed.
    showViewer();
    // If there is no log to read, the viewer still opens with its former text and label, unlike
    // Command10_Click, which clears it and says so.
    if (loadViewer(m_log.logPath()))
        Label60->setText(QStringLiteral("Log file path: ") + m_log.logPath());
}

// Reads the active log again, so lines written since the last load appear. On failure the text is
// cleared, so old content does not stand under the message.
void ServerWindow::Command10_Click()
{
    showViewer();
    if (loadViewer(m_log.logPath())) {
        Label60->setText(QStringLiteral("Log file path: ") + m_log.logPath());
    } else {
        textbox->clear();
        Label60->setText(QStringLiteral("No active log file available... sorry!"));
    }
}

// Works as Command10_Click does, with the backup's path in place of the active log's.
void ServerWindow::Command9_Click()
{
    showViewer();
    if (loadViewer(m_log.backupPath())) {
        Label60->setText(QStringLiteral("Backup file path: ") + m_log.backupPath());
    } else {
        textbox->clear();
        Label60->setText(QStringLiteral("No backup available... sorry!"));
    }
}

void ServerWindow::Command8_Click()
{
    if (msgBox(QStringLiteral(" Are you sure that you want to delete all entries in the actual LOG file? "),
               MsgIcon::Question, kAppTitle, QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    // The log keeps its lines when the backup fails, and each failure has its own message because
    // the files left on disk differ. With no log there is nothing to report. The text in the
    // viewer is not changed by any of these results.
    switch (m_log.deleteWithBackup()) {
    case EventLog::DeleteResult::NoLog:
        break;
    case EventLog::DeleteResult::Deleted:
        msgBox(QStringLiteral("Ok... file deleted! (backup made: tcpserver.bak) "));
        break;
    case EventLog::DeleteResult::BackupFailed:
        msgBox(QStringLiteral("The log file was not deleted: its backup tcpserver.bak could not be made."),
               MsgIcon::Exclamation);
        break;
    case EventLog::DeleteResult::DeleteFailed:
        msgBox(QStringLiteral("The backup tcpserver.bak was made, but the log file could not be deleted."),
               MsgIcon::Exclamation);
        break;
    }
}

void ServerWindow::Command7_Click()
{
    // Only a failure is reported, in the label under the text; after a successful save the label
    // stays as it is.
    if (!m_log.saveViewer(textbox->toPlainText()))
        Label60->setText(QStringLiteral("The log file could not be written."));
}

// Hiding the frame keeps its text, and adjustSize() shrinks the window back to the server panel.
void ServerWindow::Command6_Click()
{
    Frame20->hide();
    adjustSize();
}

void ServerWindow::Command5_Click() { List1->clear(); }

// ---- The single window ----------------------------------------------------------------------------

ServerWindow *serverWindow() { return Instance::current(); }

// Loads the window if there is none yet, so use it only where creating one is wanted.
ServerWindow &frmTCPIP() { return Instance::get(); }

void showServerWindow()
{
    // Has to be asked before frmTCPIP(), which loads the window and would make the answer true in
    // every case.
    const bool loading = !Instance::loaded();
    ServerWindow &w = frmTCPIP();
    // Size and place are set only on the first opening; later calls leave the window where the
    // user moved it. With the main window at (100, 50) it opens at (100, 315).
    if (loading) {
        w.adjustSize();
        // Below the main window's displays, as the program's other windows open.
        if (Station *s = station())
            w.move(s->mainWidget()->geometry().topLeft() + QPoint(0, 265));
    }
    w.show();
    w.raise();
    w.activateWindow();
}

void unloadServerWindow() { Instance::unload(); }

void registerServerWindow()
{
    menus::registerWindow({
        .name = QStringLiteral("frmTCPIP"),
        .open = [] { showServerWindow(); },
        .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 50, QStringLiteral("TCP / IP &server"),
                                    QKeySequence(Qt::CTRL | Qt::Key_U)},
        .hint = QStringLiteral("starting T C P I P server"),
    });
}

// Opens the window and presses its start button. The checks of Command2_Click apply, so without a
// link or with a bad port a message appears and the server stays offline.
void startServerWindow()
{
    showServerWindow();
    frmTCPIP().Command2_Click();
}

// True only if the window is visible, the server is listening and at least one station has logged
// in; an open connection without a login does not count.
bool serverWindowConnected()
{
    ServerWindow *w = serverWindow();
    return w && w->isVisible() && w->online() && w->server().loggedInCount() > 0;
}

// Sends to the stations whether or not the window is visible, and returns false if there is no
// window or it is offline. The text goes out as Latin-1, so characters outside that set are lost.
bool serverWindowSend(const QString &text)
{
    ServerWindow *w = serverWindow();
    return w && w->online() && w->server().sendToAll(text.toLatin1());
}

}  // namespace pelorin::remote
