// The program's windows as the main window's menus and button bar see them, by the name that the menu
// items and the launchers give them. A window registers itself here from its own file (its
// register...Window() function, which registerAllWindows() in Registrations.h calls), with one call:
// its opener, its menu item and its launcher on the button bar (either, both or none), and the hint
// spoken as it opens. The menu builder and the button bar build their items and launchers from here;
// menus::openWindow() (mainwindow/Menus.h) runs the opener, or says in the status bar that the window
// is not available yet.
//
//   void registerTunerWindow()
//   {
//       menus::registerWindow({
//           .name = QStringLiteral("frmTUNER"),
//           .open = [] { placeAndShow(frmTUNER(), 3975, 10); },
//           .menuItem = menus::MenuItem{menus::Menu::NetworkMisc, 80, QStringLiteral("TUNER (LDG) settings"),
//                                       QKeySequence(Qt::CTRL | Qt::Key_X)},
//           .hint = QStringLiteral("loading tuner configuration"),
//       });
//   }
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace pelorin {

namespace menus {

using Opener = std::function<void()>;

// The menus of the main window's menu bar, in the order they stand there.
enum class Menu { Files, Edit, Configuration, NetworkMisc, Help };

// A window's item in one of the menus. The items of a menu stand by their place, lowest first, and
// items of the same place in the order they were registered. The program's items are ten apart, so
// that a new one finds a place between two.
struct MenuItem {
    Menu menu;
    int place;
    QString caption;
    QKeySequence shortcut;
};

// A window's launcher on the button bar: the bar button cmd1(index), one of the bar's launcher
// buttons (2 .. 6 and 8), with its caption. Of two windows that register a launcher at the same index,
// the one registered later has the button.
struct Launcher {
    int index;
    QString caption;
    // The window opens the transceiver's port itself: the CAT link goes down before it opens.
    bool catLinkDownFirst = false;
};

// Everything a window registers under its name.
struct WindowEntry {
    QString name{};
    // Empty for a window that is not built yet: its item and launcher say so.
    Opener open{};
    std::optional<MenuItem> menuItem{};
    std::optional<Launcher> launcher{};
    // Spoken (while VOICE is on) as the window opens from its item, its launcher or by its name.
    QString hint{};
    // The window does not open while the crossband repeater runs.
    bool refusedInCrossband = false;
};

// Registers `window`, replacing all an earlier registration under its name had; it keeps that one's
// place in the order of registration.
void registerWindow(WindowEntry window);
// Makes `open` the way to open `window`, leaving its item, launcher and hint as they are.
void registerWindow(const QString &window, Opener open);
// Takes the opener of `window` away: its item and launcher say again that it is not available yet.
void unregisterWindow(const QString &window);
// Forgets all that `window` registered.
void forgetWindow(const QString &window);

// Whether `window` has an opener.
bool isRegistered(const QString &window);
// The opener of `window`, empty while none is registered. A copy: an opener may register windows itself.
Opener opener(const QString &window);

// What `window` registered, if anything.
std::optional<WindowEntry> entry(const QString &window);
// Every window registered, in the order of registration.
std::vector<WindowEntry> entries();
// The window whose launcher is the bar button cmd1(index), if any.
std::optional<WindowEntry> launcherAt(int index);

}  // namespace menus

// Shows a modeless window at an offset in twips from the main window's top-left corner, or brings it
// back there when it is already open. It becomes the active window, unless `activate` is false: then
// it is brought up over the others and the keyboard stays where it is.
void placeAndShow(QWidget &window, int topTwips, int leftTwips, bool activate = true);

}  // namespace pelorin
