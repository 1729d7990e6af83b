// The main window's side of what the memory windows need of it (memory::MemoryViews): its memory
// lists and its log and sked grids.
#pragma once

namespace pelorin {

namespace memory {
class MemoryViews;
}

class Root;

// The views of `root` (owned by it): the memory windows' while `root` is the main window
// (setRootInstance puts them in force).
memory::MemoryViews *installMemoryWindowsLink(Root &root);

}  // namespace pelorin
