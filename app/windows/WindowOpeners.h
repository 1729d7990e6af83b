// The openers of the program's windows, by the name that the menu items and the button bar's launchers
// give them. A window registers its opener here from its own file (its register...Window() function,
// which registerAllWindows() in Registrations.h calls); menus::openWindow() (mainwindow/Menus.h) runs
// it, or says in the status bar that the window is not available yet.
//
//   void registerTunerWindow()
//   {
//       menus::registerWindow(QStringLiteral("frmTUNER"), [] { placeAndShow(frmTUNER(), 3975, 10); });
//   }
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pelorin {

namespace menus {

using Opener = std::function<void()>;

// Makes `open` the way to open `window` (a later registration replaces an earlier one).
void registerWindow(const QString &window, Opener open);
void unregisterWindow(const QString &window);
bool isRegistered(const QString &window);

// The opener of `window`, empty while none is registered. A copy: an opener may register windows itself.
Opener opener(const QString &window);

}  // namespace menus

// Shows a modeless window at an offset in twips from the main window's top-left corner, or brings it
// back there when it is already open.
void placeAndShow(QWidget &window, int topTwips, int leftTwips);

}  // namespace pelorin
