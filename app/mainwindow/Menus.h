// The main window's menu bar, and how its items and the button bar's launchers open their windows.
//
// Every item names the window it opens. A window registers its opener under that name from its own file
// (windows/WindowOpeners.h); until one has registered, the item writes "<window>: not available yet" to
// the status bar.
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

// One menu item: its menu's title, caption, shortcut and the window it opens ("-" is a separator).
struct Item {
    const char *menu;
    const char *caption;
    QKeySequence shortcut;
    const char *window;
};
const std::vector<Item> &items();

// Builds the menu bar of `root`, registers every window's opener (registerAllWindows()) and the main
// window's own items, and points `root.settings` at the menu the window's parts add their dialogs to.
void buildMenus(Root &root);

}  // namespace menus
}  // namespace pelorin
