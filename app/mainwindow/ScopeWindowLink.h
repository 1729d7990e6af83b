// The main window's side of the band scope (scope::ScopeLink): VFO1, the display colour, the kHz step
// caption, the VFO1 tuning buttons, the memory views and the window's height.
#pragma once

namespace pelorin {

class Root;

// Attaches the radio and the main window `root` to the program's band scope until `root` goes.
void installScopeLink(Root &root);

}  // namespace pelorin
