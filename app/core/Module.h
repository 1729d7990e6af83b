// Module variables shared by the windows. Each is written by the subsystem that owns it and read
// directly by the others.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelorin::mod {

// Defaults of the interval dialog, used when nothing usable is stored.
inline constexpr int kDefaultWaitMs = 10;
inline constexpr int kDefaultPollMs = 1;
inline constexpr int kDefaultPacing = 250;

// Puts every variable back to its start value (a fresh program run; tests).
void resetAll();

}  // namespace pelorin::mod
