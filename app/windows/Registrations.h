// Registers every window of the program (see WindowOpeners.h); the main window's menus call it when
// they are built, before the menus and the button bar read the registry. Each window's own file
// registers it: a new window adds its call here.
#pragma once

namespace pelorin {

void registerAllWindows();

}  // namespace pelorin
