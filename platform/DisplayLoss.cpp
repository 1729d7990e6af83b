#include "platform/DisplayLoss.h"

#include <QGuiApplication>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// After Qt's headers: Xlib's macros (Bool, Status, None ...) would clash with them.
#include <X11/Xlib.h>

namespace pelorin {

DisplayLossWatch::DisplayLossWatch(std::function<void()> lost)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *display = x11 ? x11->display() : nullptr;
    if (!display || ::pipe2(m_stop, O_CLOEXEC) != 0)
        return;
    // The connection's socket: Qt's own reader thread takes what arrives on it, and this one looks
    // only for the server's end of it (POLLRDHUP, with POLLHUP and POLLERR that come anyway).
    const int fd = ConnectionNumber(display);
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
    if (m_thread.joinable()) {
        [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
        m_thread.join();
    }
    for (int fd : m_stop)
        if (fd >= 0)
            ::close(fd);
}

}  // namespace pelorin
