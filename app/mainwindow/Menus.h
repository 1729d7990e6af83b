// The main window's menu bar, and how its items and the button bar's launchers open their windows.
//
// The items are the windows' own: each window registers its item (which menu, caption, shortcut, its
// place) with its opener from its own file (windows/WindowOpeners.h). An item whose window has no
// opener yet writes "<window>: not available yet" to the status bar.
#pragma once

#include "windows/WindowOpeners.h"

#include <QKeySequence>
#include <QString>

#include <vector>

namespace pelorin {

class Root;

namespace menus {

// Opens `window` through its opener (speaking its hint first); without one, says so in the status bar
// of `root`.
void openWindow(Root &root, const QString &window);

// One menu item: its menu's title, caption, shortcut and the window it opens ("-" is a separator, and
// the item without a window ends the program).
struct Item {
    QString menu;
    QString caption;
    QKeySequence shortcut;
    QString window;
};
// The items of the menu bar as they stand, menu by menu: the windows' registered items and the menu
// bar's own separators and exit.
std::vector<Item> items();

// The title of `menu` on the menu bar.
QString title(Menu menu);

// Registers every window (registerAllWindows()) and the main window's own items, builds the menu bar
// of `root` from them, and points `root.settings` at the menu the window's parts add their dialogs to.
void buildMenus(Root &root);

}  // namespace menus
}  // namespace pelorin
