// The main window's side of what the memory windows need of it (memory::MemoryViews): its memory
// lists and its log and sked grids.
#pragma once

namespace pelorin {

class Root;

// Makes the views of `root` the memory windows' while `root` lives, unless another main window's
// are installed.
void installMemoryWindowsLink(Root &root);

}  // namespace pelorin
