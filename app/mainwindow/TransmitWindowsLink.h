// The main window's side of what the transmit windows need of it (Vfo1ShiftLamps): VFO1's repeater
// shift as its transmit part keeps it.
#pragma once

namespace pelorin {

class Vfo1ShiftLamps;

class Root;

// VFO1's shift lamps of `root` (owned by it): the repeater dialog's while `root` is the main window
// (setRootInstance puts them in force).
Vfo1ShiftLamps *installTransmitWindowsLink(Root &root);

}  // namespace pelorin
