#include "memory/SpecialSeams.h"

#include "satellite/ArsRotor.h"
#include "scan/MemoryScanner.h"

namespace pelorin {

namespace scanner {
bool scanRunning() { return scan::MemoryScanner::instance().running(); }
}  // namespace scanner

namespace rotorprogram {
bool takesSpecialMemories() { return ArsRotor::instance().takesSpecialMemories(); }
void turnTo(std::optional<int> azimuth, std::optional<int> elevation)
{
    ArsRotor::instance().turnTo(azimuth, elevation);
}
}  // namespace rotorprogram

}  // namespace pelorin
