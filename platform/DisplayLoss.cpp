#include "platform/DisplayLoss.h"

#include <QGuiApplication>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// After Qt's headers: Xlib's macros (Bool, Status, None ...) would clash with them.
#include <X11/Xlib.h>

namespace pelorin {

namespace {
// The watched connection's socket, -1 while none is watched.
std::atomic<int> g_watchedFd{-1};
}  // namespace

bool DisplayLossWatch::connectionLost() noexcept
{
    const int fd = g_watchedFd.load();
    if (fd < 0)
        return false;
    const int saved = errno;
    pollfd p{fd, POLLRDHUP, 0};
    const bool lost = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    errno = saved;
    return lost;
}

DisplayLossWatch::DisplayLossWatch(std::function<void()> lost)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    // The connection's socket: Qt's own reader thread takes what arrives on it, and this one looks
    // only for the server's end of it (POLLRDHUP, with POLLHUP and POLLERR that come anyway).
    const int fd = ConnectionNumber(display);
    g_watchedFd.store(fd);
    m_thread = std::thread([fd, stop = m_stop[0], lost = std::move(lost)] {
        pollfd fds[2] = {{fd, POLLRDHUP, 0}, {stop, POLLIN, 0}};
        for (;;) {
            const int n = ::poll(fds, 2, -1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 || fds[1].revents || (fds[0].revents & POLLNVAL))
                return;
            if (fds[0].revents & (POLLRDHUP | POLLHUP | POLLERR)) {
                lost();
                return;
            }
        }
    });
}

DisplayLossWatch::~DisplayLossWatch()
{
    g_watchedFd.store(-1);
    if (m_thread.joinable()) {
        [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
        m_thread.join();
    }
    for (int fd : m_stop)
        if (fd >= 0)
            ::close(fd);
}

}  // namespace pelorin
