/*
 * Forwards the recall's scanner and rotor questions to the single MemoryScanner and ArsRotor
 * objects, so that callers need neither class's header.
 */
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
void readPosition(std::function<void(std::optional<std::pair<QString, QString>>)> done)
{
    ArsRotor::instance().readPosition([done = std::move(done)](std::optional<ArsRotor::Position> p) {
        // Rewraps the rotor's own position type as a plain pair, azimuth first; an absent reading
        // stays absent.
        done(p ? std::optional<std::pair<QString, QString>>({p->azimuth, p->elevation}) : std::nullopt);
    });
}
}  // namespace rotorprogram

}  // namespace pelorin
