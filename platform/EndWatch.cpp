#include "platform/EndWatch.h"

#include "platform/CommPort.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pelorin {

namespace {

// The handler's way to the watch: a byte for the signal (0 ends the watch).
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_taken{false};
// The status of a program whose own end is over; -1 while it is not.
std::atomic<int> g_ownEndStatus{-1};
static_assert(std::atomic<int>::is_always_lock_free);

long nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

// Waits for a byte at most `ms` (-1: for ever); the byte, or -1 when none came.
int readByte(int fd, int ms)
{
    const long deadline = ms < 0 ? 0 : nowMs() + ms;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int left = ms < 0 ? -1 : int(std::max(0L, deadline - nowMs()));
        const int n = ::poll(&p, 1, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        unsigned char c = 0;
        if (::read(fd, &c, 1) == 1)
            return c;
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

void say(const char *text)
{
    size_t length = 0;
    while (text[length])
        ++length;
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, text, length);
}

// The signal that asked for the end; 0 while none has.
std::atomic<int> g_signal{0};
// A way out the window's thread began by itself (the menu, a key, the close box) is under way.
std::atomic<bool> g_ownWayOut{false};

// Names the way out that the watch cuts short: the one the window's thread began by itself, the
// signal's that it took, or none (it never came to it).
[[noreturn]] void endBy(int sig)
{
    EndWatch::endWithoutWayOut(sig, g_ownWayOut.load() ? "pelorin: the way out begun in the window did not end in time"
                                    : g_taken.load()   ? "pelorin: the way out the signal asked for did not end in time"
                                                       : "pelorin: the window did not come to its way out");
}

// Signs off on every port with the duty and says `why`, then what the line took: only what was
// written. True when nothing the ports owed was left unwritten. Async-signal-safe.
bool signOffSaying(const char *why)
{
    const bool open = CommPort::releaseDutyOpen();
    const bool whole = CommPort::signOff();
    const bool broken = CommPort::frameLeftUnfinished();
    // What the line did not take: the release (a frame that needs room in the output), or only CAT
    // OFF behind a release that went (a PTT line, dropped at once, needs none).
    const bool releaseHeld = !whole && CommPort::releaseLeftUnwritten();
    say(why);
    say(releaseHeld ? "; ended, but the line did not take the release and CAT OFF: the transceiver may still be "
                      "transmitting\n"
        : !whole    ? "; ended with the transmitter released, but the line did not take CAT OFF: the transceiver "
                      "may still be under CAT control\n"
        : broken    ? "; ended with a frame cut short on the line: the transceiver may have read a broken frame "
                      "and may still be transmitting\n"
        : !open     ? "; ended with the CAT port closed\n"
                    : "; ended with the transmitter released and CAT OFF sent\n");
    if (broken && !whole) {
        say(why);
        say("; ended with a frame cut short on the line: the transceiver may have read a broken frame\n");
    }
    return whole && !broken;
}

// Waits up to `ms` for the way out to be taken (`untilTaken`) or for the watch's end; true when the
// watch is to end.
bool ended(int ms, bool untilTaken)
{
    const long deadline = nowMs() + ms;
    for (long left; (left = deadline - nowMs()) > 0;) {
        if (untilTaken && g_taken.load())
            return false;
        if (readByte(g_pipe[0], int(std::min(left, 20L))) == 0)
            return true;
    }
    return false;
}

}  // namespace

void endProcessBy(int sig) noexcept
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(sig);
    ::_exit(128 + sig);
}

EndWatch::EndWatch()
{
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // What an earlier watch left unread is not this one's.
    while (readByte(g_pipe[0], 0) >= 0) { }
    g_taken.store(false);
    g_ownWayOut.store(false);
    m_thread = std::thread([] {
        // Only the handler's byte wakes this thread; a signal of its own it leaves to the others.
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
        const int sig = readByte(g_pipe[0], -1);
        if (sig <= 0)
            return;
        if (ended(EndWatch::kTakeBoundMs, true))
            return;
        if (!g_taken.load())
            endBy(sig);
        if (ended(EndWatch::kWayOutBoundMs, false))
            return;
        endBy(sig);
    });
}

EndWatch::~EndWatch()
{
    if (!m_thread.joinable())
        return;
    const char stop = 0;
    // More bytes than the pipe holds never wait here: a signal's byte and this one.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &stop, 1);
    m_thread.join();
    // The pipe stays open: a handler that runs from now on still writes to it, never to a file
    // that took its number.
}

void EndWatch::requested(int sig) noexcept
{
    if (g_pipe[1] < 0 || sig <= 0 || sig > 255)
        return;
    const int saved = errno;
    int none = 0;
    g_signal.compare_exchange_strong(none, sig);
    const unsigned char c = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

void EndWatch::taken() noexcept { g_taken.store(true); }

void EndWatch::wayOutBegun() noexcept
{
    g_ownWayOut.store(true);
    g_taken.store(true);
}

void EndWatch::ownEndOver(int status) noexcept { g_ownEndStatus.store(status & 0xff); }

void EndWatch::endWithoutWayOut(int sig, const char *why) noexcept
{
    if (const int status = g_ownEndStatus.load(); status >= 0)
        ::_exit(status);
    signOffSaying(why);
    // The own end came to its close meanwhile: CAT OFF is the last frame either way (the ports
    // closed after the way out's, or silent after the sign-off's).
    if (const int status = g_ownEndStatus.load(); status >= 0)
        ::_exit(status);
    endProcessBy(sig);
}

void EndWatch::endWithLinkStuck() noexcept
{
    // The way out did its job when the line took the release and CAT OFF: status 0, as its own
    // end would have ended it.
    if (signOffSaying("pelorin: the CAT link did not end in time"))
        ::_exit(0);
    // Asked for by a signal: ended by it, as the rest of that way out would have been.
    if (const int sig = g_signal.load(); sig > 0)
        endProcessBy(sig);
    ::_exit(1);
}

}  // namespace pelorin
