// The main window's menu bar, and how its items and the button bar's launchers open their windows.
//
// The items are the windows' own: each window registers its item (which menu, caption, shortcut, its
// place) with its opener from its own file (windows/WindowOpeners.h). An item whose window has no
// opener yet writes "<caption>: not available yet" to the status bar, with the item's own caption.
#pragma once

#include "windows/WindowOpeners.h"

#include <QKeySequence>
#include <QString>

#include <vector>

namespace pelorin {

class Root;

namespace menus {

// Opens `window` through its opener (speaking its hint first); without one, says so in the status bar
// of `root`, naming the window by its item's or launcher's caption, else by `caption` (the button that
// opens it), else by its name.
void openWindow(Root &root, const QString &window, const QString &caption = {});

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

// Registers every window (registerAllWindows()) and the main window's own items, and builds the menu
// bar of `root` from them.
void buildMenus(Root &root);

}  // namespace menus
}  // namespace pelorin
