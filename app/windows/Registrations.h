// Registers the opener of every window that has one (see WindowOpeners.h); the main window's menus call
// it when they are built. Each window's own file registers it: a new window adds its call here.
#pragma once

namespace pelorin {

void registerAllWindows();

}  // namespace pelorin
