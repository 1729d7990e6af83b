// The main window's side of what the transmit windows need of it (Vfo1ShiftLamps): VFO1's repeater
// shift as its transmit part keeps it.
#pragma once

namespace pelorin {

class Root;

// Makes the VFO1 shift of `root` the repeater dialog's while `root` lives, unless another main
// window's is installed.
void installTransmitWindowsLink(Root &root);

}  // namespace pelorin
