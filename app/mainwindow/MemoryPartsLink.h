// The main window's side of what the memory parts need of it (memory::MemoryControls), and the
// controls it hands them.
#pragma once

#include "memory/MemoryControls.h"

namespace pelorin {

class Root;

// The main window's handlers and values for its memory parts; lives as long as `root`.
memory::MemoryControls &makeMemoryPartsLink(Root &root);
// The controls of `root` the memory parts draw on, once its design has built them.
memory::MemoryWidgets memoryWidgets(Root &root);

}  // namespace pelorin
