// What the special memory recall needs of features that come with later parts of the program: the
// memory scanner's state and the ARS rotor program. Until those exist, these stand in for them.
#pragma once

#include <optional>

namespace pelorin {

namespace scanner {
// A memory scan runs. The scanner keeps this; asking never makes its window.
bool scanRunning();
}  // namespace scanner

namespace rotorprogram {
// The rotor program is connected and takes the directions of special memories.
bool takesSpecialMemories();
// Turns the antenna to a special memory's direction (an absent value leaves that axis alone).
void turnTo(std::optional<int> azimuth, std::optional<int> elevation);
}  // namespace rotorprogram

namespace rotor {
// The position to command for a target, corrected by the direction of the move: a reading below the
// target adds the clockwise offset, a reading above it subtracts the counter-clockwise offset, a
// reading on the target leaves it.
int correctedTarget(int reading, int target, int clockwiseOffset, int counterClockwiseOffset);
}  // namespace rotor

}  // namespace pelorin
