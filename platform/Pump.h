// Waiting on the one user-interface thread: pump pending window events, sleep without pumping, and a
// monotonic clock for the waits.
//
// The clock is replaceable. By default it is the system's monotonic clock and a sleep blocks the
// thread. While a VirtualClock exists (tests), monotonicMs() reads its time and a sleep moves that
// time on at once instead of blocking, so that waits, repeats and countdowns run in no real time.
#pragma once

#include <QtGlobal>

class QObject;

#include <atomic>
#include <functional>
#include <map>

namespace pelorin {

// Processes every pending window event once, then returns (nothing inside a NoEventsScope).
void pumpEvents();
// Processes window events as they come until `done()` holds or `ms` milliseconds of real time have
// passed, sleeping while nothing is due: the thread wakes for an event, a timer or a watched
// device (a serial port's arriving bytes), never to look. `done()` is asked first and after each
// wake. Real time also under a virtual clock: what this waits for (a device) runs on it. Returns
// done().
bool pumpEventsUntil(const std::function<bool()> &done, int ms);
// Blocks the thread; no window events are processed meanwhile. 0 or less only yields. On a
// virtual clock it moves the time on by `ms` (at least 1 ms, so that a wait of passes with no sleep
// still comes to its end after a bounded number of passes) without blocking.
void sleepMs(int ms);
// Milliseconds of a monotonic clock (never jumps at midnight).
qint64 monotonicMs();

// While one lives, the thread runs no handler: it blocks on a device or sleeps, and the events that
// come meanwhile (a click, a network read, a timer) wait for it to end. pumpEvents() and
// pumpEventsUntil() process nothing, and a sleep on a virtual clock moves the time on without
// running what falls due: that runs at the clock's next move outside, as a timer fires once the
// thread is back in its event loop. Scopes nest. The wait of an exchange with a device is one: no
// handler can start in the middle of it.
class NoEventsScope {
public:
    NoEventsScope();
    ~NoEventsScope();
    NoEventsScope(const NoEventsScope &) = delete;
    NoEventsScope &operator=(const NoEventsScope &) = delete;
};

// Runs `action` once, `ms` milliseconds from now, from the event loop: a single-shot timer on the
// clock in place. On the system clock it is a QTimer; on a virtual clock it runs when a sleep or
// the test moves the time past it. Nothing runs once `context` is gone. The way for a sequence of
// steps to wait between them without pumping events or sleeping.
void runAfter(QObject *context, int ms, std::function<void()> action);

// A clock that moves only when a sleep or the test moves it. Making one puts it in the place of
// the system clock until it is destroyed; one at a time. Its time starts at a large value, so that
// nothing mistakes it for "no time yet". It is moved on one thread; its time can be read on any
// (a port's reader stamps arriving bytes with it).
class VirtualClock {
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    // The clock in place, or nullptr while the system clock is.
    static VirtualClock *current();

    qint64 now() const { return m_now.load(); }
    // Moves the time on by `ms`, running each callback at its due time, in order of that time
    // (inside a NoEventsScope only the time moves; the callbacks due run at the next move outside).
    void advance(qint64 ms);
    // Runs `action` once the time has moved on by `ms` from now (inside the sleep or advance that
    // passes it, as a timer would fire inside a wait).
    void after(qint64 ms, std::function<void()> action);
    // Milliseconds slept on this clock so far (a measure of how long the waits took).
    qint64 slept() const { return m_slept; }
    // Number of sleeps so far (a measure of how many passes the waits made).
    qint64 sleeps() const { return m_sleeps; }

private:
    friend void sleepMs(int ms);
    std::atomic<qint64> m_now{1'000'000'000};
    qint64 m_slept = 0;
    qint64 m_sleeps = 0;
    std::multimap<qint64, std::function<void()>> m_due;
};

}  // namespace pelorin
