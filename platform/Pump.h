// Waiting on the one user-interface thread: pump pending window events, sleep without pumping, and a
// monotonic clock for the waits.
#pragma once

#include <QtGlobal>

namespace pelorin {

// Processes every pending window event once, then returns.
void pumpEvents();
// Blocks the thread; no window events are processed meanwhile. 0 or less only yields.
void sleepMs(int ms);
// Milliseconds of a monotonic clock (never jumps at midnight).
qint64 monotonicMs();

}  // namespace pelorin
