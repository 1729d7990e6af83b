#include "mainwindow/Menus.h"

#include "mainwindow/Restart.h"
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "remote/ClientWindow.h"
#include "remote/ServerWindow.h"
#include "windows/Controls.h"
#include "windows/Registrations.h"

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

namespace pelorin::menus {

namespace {

// The menu bar's own rows, which open no window: the separators and the exit.
struct OwnRow {
    Menu menu;
    int place;
    const char *caption;  // "-" for a separator
    QKeySequence shortcut;
};
const OwnRow kOwnRows[] = {
    {Menu::Files, 20, "-", {}},
    {Menu::Files, 40, "-", {}},
    {Menu::Files, 50, "&Exit program", QKeySequence(Qt::CTRL | Qt::Key_Q)},
};

constexpr Menu kMenus[] = {Menu::Files, Menu::Edit, Menu::Configuration, Menu::NetworkMisc, Menu::Help};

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
    remote::openClientWindow();
}

// The main window's own items: the ones that work on the main window itself.
void registerMainWindowItems(Root &root)
{
    Root *r = &root;
    registerWindow({
        .name = QStringLiteral("Pelxfer"),
        .open = [r] { restart::mnuMEMExport_Click(*r, 0); },
        .menuItem = MenuItem{Menu::Files, 10, QStringLiteral("Export / Import MEM-Database"), {}},
    });
    registerWindow({
        .name = QStringLiteral("full screen layout"),
        .open = [r] { restart::fullScreenLayout(*r); },
        .menuItem = MenuItem{Menu::Configuration, 40, QStringLiteral("Resolution &full screen"),
                             QKeySequence(Qt::CTRL | Qt::Key_J)},
        .hint = QStringLiteral("loading maximized display"),
    });
    registerWindow({
        .name = QStringLiteral("normal screen layout"),
        .open = [r] { restart::normalScreenLayout(*r); },
        .menuItem = MenuItem{Menu::Configuration, 50, QStringLiteral("Resolution &normal screen"),
                             QKeySequence(Qt::CTRL | Qt::Key_K)},
        .hint = QStringLiteral("loading normal windowed display"),
    });
    registerWindow({
        .name = QStringLiteral("Pelreset"),
        .open = [r] { restart::mnuMEMExport_Click(*r, 2); },
        .menuItem = MenuItem{Menu::Files, 30, QStringLiteral("Reset MEM-Database"), {}},
    });
    // Its hint is spoken by the item itself, after its checks.
    registerWindow({
        .name = QStringLiteral("frmTCPIPClient"),
        .open = [r] { openTcpClient(*r); },
        .menuItem =
            MenuItem{Menu::NetworkMisc, 40, QStringLiteral("TCP / IP c&lient"), QKeySequence(Qt::CTRL | Qt::Key_T)},
    });
    registerWindow({
        .name = QStringLiteral("help file"),
        .open = [] { restart::openHelp(); },
        .menuItem = MenuItem{Menu::Help, 10, QStringLiteral("&Help"), QKeySequence(Qt::Key_F1)},
    });
}

// What the user knows a window by: the caption of its menu item or launcher, or else of the button
// that opens it, without the access key's mark; the window's name when it has none.
QString shownName(const std::optional<WindowEntry> &entry, const QString &window, QString caption)
{
    if (entry && entry->menuItem)
        caption = entry->menuItem->caption;
    else if (entry && entry->launcher)
        caption = entry->launcher->caption;
    caption = caption.remove(QLatin1Char('&')).simplified();
    return caption.isEmpty() ? window : caption;
}

}  // namespace

void openWindow(Root &root, const QString &window, const QString &caption)
{
    // Once the program's end has begun, and while a restart runs, no window opens, from wherever asked:
    // a dialog opened inside the restart's waits would hold the restart in its loop.
    if (root.endBegun() || root.wayOutUnderWay())
        return;
    const std::optional<WindowEntry> entry = menus::entry(window);
    if (!entry || !entry->open) {
        root.statusBar()->showMessage(QStringLiteral("%1: not available yet").arg(shownName(entry, window, caption)));
        return;
    }
    if (entry->refusedInCrossband && root.CrossOn == 1)
        return;
    if (!entry->hint.isEmpty())
        root.SpeakHint(entry->hint);
    entry->open();
}

QString title(Menu menu)
{
    switch (menu) {
    case Menu::Files:
        return QStringLiteral("&Files");
    case Menu::Edit:
        return QStringLiteral("&Edit");
    case Menu::Configuration:
        return QStringLiteral("&Configuration");
    case Menu::NetworkMisc:
        return QStringLiteral("&Network / Misc.");
    case Menu::Help:
        return QStringLiteral("&Help");
    }
    return {};
}

std::vector<Item> items()
{
    struct Placed {
        Menu menu;
        int place;
        Item item;
    };
    std::vector<Placed> rows;
    for (const OwnRow &row : kOwnRows)
        rows.push_back({row.menu, row.place, {title(row.menu), QLatin1String(row.caption), row.shortcut, {}}});
    for (const WindowEntry &window : entries())
        if (const std::optional<MenuItem> &item = window.menuItem)
            rows.push_back({item->menu, item->place, {title(item->menu), item->caption, item->shortcut, window.name}});
    // Menu by menu in the bar's order, by place within a menu; ties stay in the order they came.
    std::stable_sort(rows.begin(), rows.end(), [](const Placed &a, const Placed &b) {
        return std::pair(int(a.menu), a.place) < std::pair(int(b.menu), b.place);
    });
    std::vector<Item> out;
    for (Placed &row : rows)
        out.push_back(std::move(row.item));
    return out;
}

void buildMenus(Root &root)
{
    registerAllWindows();
    registerMainWindowItems(root);
    std::map<QString, QMenu *> menus;
    for (const Menu menu : kMenus)
        menus[title(menu)] = root.menuBar()->addMenu(title(menu));
    for (const Item &item : items()) {
        QMenu *menu = menus[item.menu];
        if (item.caption == QLatin1String("-")) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(item.caption);
        action->setShortcut(item.shortcut);
        const QString window = item.window;
        Root *r = &root;
        // An item acts only where a click on it could: not behind a modal window, not while a way out
        // closes the main window, whether clicked, typed as its shortcut or pressed by a screen reader.
        if (window.isEmpty())
            onTriggered(action, r, [r] { restart::mnuMEMExport_Click(*r, 4); });
        else
            onTriggered(action, r, [r, window] { openWindow(*r, window); });
    }
}

}  // namespace pelorin::menus
