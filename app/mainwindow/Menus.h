// The main window's menu bar, and the registry that ties its items to the windows they open.
//
// Every item names the window it opens. A window registers its opener under that name; until one has
// registered, the item writes "<window>: not available yet" to the status bar.
#pragma once

#include <QKeySequence>
#include <QString>

#include <functional>
#include <vector>

namespace pelorin {

class Root;

namespace menus {

using Opener = std::function<void()>;

// Makes `open` the way to open `window` (a later registration replaces an earlier one).
void registerWindow(const QString &window, Opener open);
void unregisterWindow(const QString &window);
bool isRegistered(const QString &window);

// Opens `window` through its opener; without one, says so in the status bar of `root`.
void openWindow(Root &root, const QString &window);

// One menu item: its menu's title, caption, shortcut and the window it opens ("-" is a separator).
struct Item {
    const char *menu;
    const char *caption;
    QKeySequence shortcut;
    const char *window;
};
const std::vector<Item> &items();

// Builds the menu bar of `root`, registers the windows that exist and points `root.settings` at the
// menu the window's parts add their dialogs to.
void buildMenus(Root &root);

}  // namespace menus
}  // namespace pelorin
