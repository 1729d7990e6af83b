#include "memory/SpecialSeams.h"

#include "scan/MemoryScanner.h"

namespace pelorin {

namespace scanner {
bool scanRunning() { return scan::MemoryScanner::instance().running(); }
}  // namespace scanner

namespace rotorprogram {
bool takesSpecialMemories() { return false; }
void turnTo(std::optional<int>, std::optional<int>) { }
}  // namespace rotorprogram

namespace rotor {
int correctedTarget(int reading, int target, int clockwiseOffset, int counterClockwiseOffset)
{
    if (reading < target)
        return target + clockwiseOffset;
    if (reading > target)
        return target - counterClockwiseOffset;
    return target;
}
}  // namespace rotor

}  // namespace pelorin
