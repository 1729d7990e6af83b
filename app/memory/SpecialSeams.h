// What the special memory recall needs of features that come with later parts of the program: the
// memory scanner's state and the ARS rotor program (ArsRotor); the rotor correction is
// rotor::correctedTarget (satellite/DirectionCorrection.h).
#pragma once

#include "satellite/DirectionCorrection.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>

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
// Reads where the rotor stands ("read  AZ", "read  EL") while it is connected and shown: `done`
// gets characters 4 to 8 of both replies, or nothing, once.
void readPosition(std::function<void(std::optional<std::pair<QString, QString>>)> done);
}  // namespace rotorprogram

}  // namespace pelorin
