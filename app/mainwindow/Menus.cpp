#include "mainwindow/Menus.h"

#include "mainwindow/Restart.h"
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "remote/ClientWindow.h"
#include "remote/ServerWindow.h"
#include "settings/AboutBox.h"
#include "settings/IntervalDialog.h"
#include "settings/SerialPortDialog.h"
#include "windows/Registrations.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include <map>

namespace pelorin::menus {

namespace {

// What an item does besides opening its window: the spoken hint, and whether it is refused while
// the crossband repeater runs.
struct Extra {
    const char *hint;
    bool refusedInCrossband;
};

const std::map<QString, Extra> &extras()
{
    static const std::map<QString, Extra> table = {
        {QStringLiteral("frmMEM"), {"edit normal memory banks", false}},
        {QStringLiteral("frmSPEC"), {"edit satellite and crossband memory banks", false}},
        {QStringLiteral("frmREP"), {"edit repeater memory banks", false}},
        {QStringLiteral("frmLOG"), {"edit logbook memories", false}},
        {QStringLiteral("frmSKED"), {"edit skedbook memories", false}},
        {QStringLiteral("frmQRGSpec"), {"edit special memory banks", false}},
        {QStringLiteral("Repeater"), {"", true}},
        {QStringLiteral("frmDDEServer"), {"starting D D E server", false}},
        {QStringLiteral("full screen layout"), {"loading maximized display", false}},
        {QStringLiteral("normal screen layout"), {"loading normal windowed display", false}},
        {QStringLiteral("SerialPort"), {"loading serial port configuration window", false}},
        {QStringLiteral("UTC"), {"", true}},
        {QStringLiteral("frmInterval"), {"loading update interval settings", false}},
        {QStringLiteral("ARSROTOR"), {"rotator interface", false}},
        {QStringLiteral("frmCode"), {"opening C A T command testing environment ", false}},
        {QStringLiteral("frmCWKeyer"), {"turning on software C W keyer", false}},
        {QStringLiteral("frmTCPIPClient"), {"", false}},  // spoken by the item itself, after its checks
        {QStringLiteral("frmTCPIP"), {"starting T C P I P server", false}},
        {QStringLiteral("frmDTMF"), {"starting D T M F encoder", false}},
        {QStringLiteral("frmDTMFDEC"), {"starting D T M F decoder", false}},
        {QStringLiteral("frmTUNER"), {"loading tuner configuration", false}},
        {QStringLiteral("frmMain"), {"starting voice over I P", false}},
        {QStringLiteral("frmAbout"), {"", true}},
    };
    return table;
}

// The TCP/IP client item: refused while this copy's server window is shown; a local CAT link is
// switched off after a warning, then the client window opens.
void openTcpClient(Root &root)
{
    const remote::ServerWindow *server = remote::serverWindow();
    if (server && server->isVisible()) {
        msgBox(QStringLiteral(" Please close the TCP-IP server window first. \r\n"
                              " TCP-IP communication is not possible, if the \r\n"
                              " server and the client function have been started \r\n"
                              " on the same computer! "),
               MsgIcon::Information);
        return;
    }
    root.OpenSer->setEnabled(false);
    if (root.radio->catOn() && !root.radio->remoteClientLink()) {
        msgBox(QStringLiteral("Attention: \r\n"
                              "You are still locally connected to your FT-847 transceiver! \r\n"
                              "To be able to use the TCP-IP remote control function, the local \r\n"
                              "communication to the transceiver will be automatically turned off now!  "),
               MsgIcon::Information, QStringLiteral("FT847-Vantorel remote control client ..."));
    }
    root.SpeakHint(QStringLiteral("starting T C P I P client"));
    remote::openClientWindow(root);
}

// The main window's own items: the ones that work on the main window itself.
void registerMainWindowItems(Root &root)
{
    Root *r = &root;
    registerWindow(QStringLiteral("frmTCPIPClient"), [r] { openTcpClient(*r); });
    registerWindow(QStringLiteral("frmAbout"), [r] {
        if (!showAboutBox(r))
            restart::exitByMenu(*r);
    });
    // The Files items and the help page.
    registerWindow(QStringLiteral("Pelxfer"), [r] { restart::mnuMEMExport_Click(*r, 0); });
    registerWindow(QStringLiteral("Pelreset"), [r] { restart::mnuMEMExport_Click(*r, 2); });
    registerWindow(QStringLiteral("help file"), [] { restart::openHelp(); });
}

}  // namespace

void openWindow(Root &root, const QString &window)
{
    const Opener open = opener(window);
    if (!open) {
        root.statusBar()->showMessage(QStringLiteral("%1: not available yet").arg(window));
        return;
    }
    const auto extra = extras().find(window);
    if (extra != extras().end()) {
        if (extra->second.refusedInCrossband && root.CrossOn == 1)
            return;
        if (*extra->second.hint)
            root.SpeakHint(QLatin1String(extra->second.hint));
    }
    open();
}

const std::vector<Item> &items()
{
    static const std::vector<Item> table = {
        {"&Files", "Export / Import MEM-Database", {}, "Pelxfer"},
        {"&Files", "-", {}, ""},
        {"&Files", "Reset MEM-Database", {}, "Pelreset"},
        {"&Files", "-", {}, ""},
        {"&Files", "&Exit program", QKeySequence(Qt::CTRL | Qt::Key_Q), ""},
        {"&Edit", "&Hf,Uhf,Vhf,Bc,Priv,Beacon", QKeySequence(Qt::CTRL | Qt::Key_A), "frmMEM"},
        {"&Edit", "&Satellite,Crossband", QKeySequence(Qt::CTRL | Qt::Key_B), "frmSPEC"},
        {"&Edit", "&Repeater", QKeySequence(Qt::CTRL | Qt::Key_C), "frmREP"},
        {"&Edit", "&Logbook", QKeySequence(Qt::CTRL | Qt::Key_D), "frmLOG"},
        {"&Edit", "S&kedbook", QKeySequence(Qt::CTRL | Qt::Key_E), "frmSKED"},
        {"&Edit", "Special &memories", QKeySequence(Qt::CTRL | Qt::Key_F), "frmQRGSpec"},
        {"&Configuration", "&ARS / Repeater offset", QKeySequence(Qt::CTRL | Qt::Key_G), "Repeater"},
        {"&Configuration", "&Colors", QKeySequence(Qt::CTRL | Qt::Key_H), "frmColor"},
        {"&Configuration", "DDE-server", QKeySequence(Qt::CTRL | Qt::Key_I), "frmDDEServer"},
        {"&Configuration", "Resolution &full screen", QKeySequence(Qt::CTRL | Qt::Key_J), "full screen layout"},
        {"&Configuration", "Resolution &normal screen", QKeySequence(Qt::CTRL | Qt::Key_K), "normal screen layout"},
        {"&Configuration", "&Serial port / Country", QKeySequence(Qt::CTRL | Qt::Key_L), "SerialPort"},
        {"&Configuration", "&ToolTips", QKeySequence(Qt::CTRL | Qt::Key_M), "frmTipsConfig"},
        {"&Configuration", "&UTC offset", QKeySequence(Qt::CTRL | Qt::Key_N), "UTC"},
        {"&Configuration", "U&pdate intervals", QKeySequence(Qt::CTRL | Qt::Key_O), "frmInterval"},
        {"&Network / Misc.", "&ARS rotor", QKeySequence(Qt::CTRL | Qt::Key_P), "ARSROTOR"},
        {"&Network / Misc.", "&CAT command test", QKeySequence(Qt::CTRL | Qt::Key_R), "frmCode"},
        {"&Network / Misc.", "CW Keyer", QKeySequence(Qt::CTRL | Qt::Key_S), "frmCWKeyer"},
        {"&Network / Misc.", "TCP / IP c&lient", QKeySequence(Qt::CTRL | Qt::Key_T), "frmTCPIPClient"},
        {"&Network / Misc.", "TCP / IP &server", QKeySequence(Qt::CTRL | Qt::Key_U), "frmTCPIP"},
        {"&Network / Misc.", "TONE DTMF encoder", QKeySequence(Qt::CTRL | Qt::Key_V), "frmDTMF"},
        {"&Network / Misc.", "TONE DTMF decoder", QKeySequence(Qt::CTRL | Qt::Key_W), "frmDTMFDEC"},
        {"&Network / Misc.", "TUNER (LDG) settings", QKeySequence(Qt::CTRL | Qt::Key_X), "frmTUNER"},
        {"&Network / Misc.", "VoiP (Voice over IP)", QKeySequence(Qt::CTRL | Qt::Key_Y), "frmMain"},
        {"&Help", "&Help", QKeySequence(Qt::Key_F1), "help file"},
        {"&Help", "&About", QKeySequence(Qt::Key_F3), "frmAbout"},
    };
    return table;
}

void buildMenus(Root &root)
{
    registerAllWindows();
    registerMainWindowItems(root);
    std::map<QString, QMenu *> menus;
    for (const Item &item : items()) {
        const QString title = QLatin1String(item.menu);
        QMenu *&menu = menus[title];
        if (!menu)
            menu = root.menuBar()->addMenu(title);
        if (QLatin1String(item.caption) == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(QLatin1String(item.caption));
        action->setShortcut(item.shortcut);
        const QString window = QLatin1String(item.window);
        Root *r = &root;
        if (window.isEmpty())
            QObject::connect(action, &QAction::triggered, r, [r] { restart::mnuMEMExport_Click(*r, 4); });
        else
            QObject::connect(action, &QAction::triggered, r, [r, window] { openWindow(*r, window); });
    }
    // The window's parts add their own dialogs here.
    QMenu *configuration = menus[QStringLiteral("&Configuration")];
    configuration->addSeparator();
    root.settings = configuration->addMenu(QStringLiteral("&Window settings"));
    QObject::connect(root.settings->addAction(QStringLiteral("&Serial port / Country")), &QAction::triggered, &root,
                     [r = &root] { showSerialPortDialog(r); });
    QObject::connect(root.settings->addAction(QStringLiteral("U&pdate intervals")), &QAction::triggered, &root,
                     [r = &root] { showIntervalDialog(r); });
}

}  // namespace pelorin::menus
