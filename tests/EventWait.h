// How long a test waits in real time for something that takes milliseconds: a socket's bytes,
// another thread's answer, a child process's line, a sound server's stream. A loaded machine (the
// sanitized build at full parallelism, spinning processes beside it) can hold such an event up for
// seconds; every wait ends as soon as its condition holds, so only a fault pays for the length.
#pragma once

#include "platform/Pump.h"

#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace pelorin::test {

constexpr int kEventWaitMs = 30'000;

// Handles the window's events until `done` holds, looking again every millisecond, at most `ms`:
// for a condition that another thread makes true without posting an event (a sound stream that
// began to play, a link thread's write), which pumpEventsUntil would see only at its next event.
inline bool pollUntil(const std::function<bool()> &done, int ms = kEventWaitMs)
{
    QElapsedTimer real;
    real.start();
    while (!done()) {
        if (real.elapsed() > ms)
            return false;
        pumpEvents();
        QThread::msleep(1);
    }
    return true;
}

}  // namespace pelorin::test
