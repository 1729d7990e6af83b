// The end that a terminating signal asks for, watched from a thread of its own.
//
// The signal's handler releases the transmitter at once (CommPort::releaseForEnd) and asks the
// window's thread for the normal way out, which that thread takes from its event loop. A window
// thread that does not come to it (it waits in its connection to a display that does not answer, a
// frozen or dropped remote display among them) would leave the program running, and its CAT link
// open, for as long as the display keeps it. The watch then ends the program itself: the release
// once more and CAT OFF last on every port with the duty (CommPort::signOff), and the process ends
// by the signal, as its default would have ended it.
#pragma once

#include <thread>

namespace pelorin {

// Ends the process by the signal, as its default action would (a core-dumping one still dumps core,
// the exit status names it). Async-signal-safe.
[[noreturn]] void endProcessBy(int sig) noexcept;

class EndWatch {
public:
    // The bounds sit between a healthy window's thread on a loaded machine and one that the display
    // holds for good. A build with AddressSanitizer runs the program several times slower (its way
    // out up to 6 s beside 8 spinning processes) and has wider ones: cut short there, a healthy
    // way out would end by the signal before its own end was over.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr int kTakeBoundMs = 10000;
    static constexpr int kWayOutBoundMs = 20000;
#else
    // The window's thread takes the request within this, or the program ends without it. Healthy,
    // it takes it within milliseconds from its event loop.
    static constexpr int kTakeBoundMs = 4000;
    // Once taken, the way out ends within this, or the program ends without the rest of it (the
    // display stopped answering during it). Healthy, a way out takes a second or two on a loaded
    // machine.
    static constexpr int kWayOutBoundMs = 8000;
#endif

    // Starts the watch's thread; one at a time.
    EndWatch();
    // Ends the watch (the program's own end is over): nothing more is cut short.
    ~EndWatch();
    EndWatch(const EndWatch &) = delete;
    EndWatch &operator=(const EndWatch &) = delete;

    // Async-signal-safe: a terminating signal asked for the end.
    static void requested(int sig) noexcept;
    // The window's thread has taken the request: its way out runs.
    static void taken() noexcept;
    // A way out has begun on the window's thread by itself (the menu, a key, the close box): a
    // signal that comes during it finds it taken, and the watch gives it kWayOutBoundMs instead
    // of waiting for a take that the busy window thread cannot give.
    static void wayOutBegun() noexcept;
    // The program's own end is over (its link down with CAT OFF sent, its ports closed, its windows
    // gone) and it is to end with `status`. From then on a process that something still holds (the
    // toolkit's teardown waiting on a display that does not answer) is ended with that status, not
    // by the signal: its way out was taken.
    static void ownEndOver(int status) noexcept;
    // Ends the program without the rest of its way out, as the watch does when its bound passes:
    // the release and CAT OFF last on every port with the duty (in step with a frame on its way),
    // `why` to the standard error with what of that was done, and the process ended by `sig`; once
    // the program's own end is over, with its status instead and nothing said. Async-signal-safe (a
    // second terminating signal calls it from its handler).
    [[noreturn]] static void endWithoutWayOut(int sig, const char *why) noexcept;
    // The CAT link's thread did not end within its bounds at the program's end: it still reads the
    // radio, so the rest of the end cannot free it. Signs off as above, says what was done, and
    // ends the process: with status 0 when the line took them (the way out did its job), else by the
    // signal that asked for the end, else with status 1.
    [[noreturn]] static void endWithLinkStuck() noexcept;

private:
    std::thread m_thread;
};

}  // namespace pelorin
