// Helpers of the tests that run the CAT link on its own thread (no virtual clock: the link thread
// waits in real time), and the frame bytes every test writes.
#pragma once

#include "platform/Pump.h"
#include "tests/EventWait.h"
#include "tests/sim/SimBackend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QThread>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace pelorin::test {

inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// Handles the window's events until `done` holds (what the link thread does wakes no event loop),
// at most kEventWaitMs.
inline bool waitForLink(const std::function<bool()> &done) { return pollUntil(done); }

// The frames the radio got that set frequencies and modes (the crossband repeater's work), in order.
inline QList<QByteArray> tuningFramesOf(ft847::SimLink &link)
{
    QList<QByteArray> out;
    for (const QByteArray &f : link.sim().frames()) {
        const int op = std::uint8_t(f.at(4));
        if (op == 0x01 || op == 0x11 || op == 0x21 || op == 0x07 || op == 0x17 || op == 0x27)
            out << f;
    }
    return out;
}

}  // namespace pelorin::test
