// The main window's side of the memory scanner (scan::ScannedLists): its memory lists with their
// frames, its VFO1 mode and shift parts and its mode lamps.
#pragma once

namespace pelorin {

class Root;

// Attaches the radio, the state and the lists of `root` to the program's memory scanner, for the runs
// started until another main window is made or `root` goes; a run on them ends when `root` goes.
void installScanLink(Root &root);

}  // namespace pelorin
