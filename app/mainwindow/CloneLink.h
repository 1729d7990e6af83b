// The main window's side of the clone editor (clone::MainWindowHooks): its memory lists, its restart
// and its display colour.
#pragma once

namespace pelorin {

class Root;

// Gives the clone editor the lists, the restart and the display colour of `root` until another main
// window is made or `root` goes.
void installCloneLink(Root &root);

}  // namespace pelorin
