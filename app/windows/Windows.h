// The program's windows other than the main window are created on first use and live until the main
// window goes. Each registers its unload here when it is first made (see WindowRegistry.h), and
// unloadAllWindows() runs them all: every window goes before the application object.
#pragma once

class QWidget;

namespace pelorin {

// Unloads every window registered so far that is loaded now, in the order the windows were first made.
void unloadAllWindows();

// Unloads every window and deletes it at once, with every other window made under windowParent():
// the end of the program, where no event loop runs again to delete what an unload left for it.
void deleteAllWindows();

// Adds `unload` to what unloadAllWindows() runs; a function already registered is not added again.
void registerWindowUnload(void (*unload)());

// The parent of a window made on first use: the main window, so that the window goes with it (null
// while there is none).
QWidget *windowParent();
// The main window sets itself as that parent when it comes, and null when it goes.
void setWindowParent(QWidget *parent);

}  // namespace pelorin
