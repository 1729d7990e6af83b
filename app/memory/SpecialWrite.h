// The special memory write buttons ("S1-write" .. "S4-write"): the radio's current VFO1 state stored as
// a new row of special memory bank 1 to 4.
#pragma once

namespace pelorin {
class Root;
namespace memory {

// Stores the current state into special memory bank `bank` (1 to 4) through the two-press write arm.
// Does nothing while the crossband repeater runs.
void WriteSpecialBank(Root &root, int bank);

}  // namespace memory
}  // namespace pelorin
