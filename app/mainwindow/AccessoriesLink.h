// The main window's side of the accessories: the clock lines and the UTC dialog's time boxes, and the
// VOICE button.
#pragma once

namespace pelorin {

class Root;

// Makes the clocks and the VOICE switch of `root` (children of it) and binds them to its controls.
void installAccessoriesLink(Root &root);

}  // namespace pelorin
