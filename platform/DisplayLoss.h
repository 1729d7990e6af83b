// The program's connection to the X server, watched from a thread of its own.
#pragma once

#include <functional>
#include <thread>

namespace pelorin {

// When the X server goes away (it ended, or it closed this program's connection), `lost` runs at once
// on the watch's own thread. Qt ends the process with exit() only once its event loop gets round to
// the broken connection, and the libraries' teardown on that way out can wait (a thread joined) or
// crash: what must come first cannot wait for either. Nothing is watched off-screen or on another
// window system. Made after the application object and gone before it.
class DisplayLossWatch {
public:
    explicit DisplayLossWatch(std::function<void()> lost);
    ~DisplayLossWatch();
    DisplayLossWatch(const DisplayLossWatch &) = delete;
    DisplayLossWatch &operator=(const DisplayLossWatch &) = delete;

    bool watching() const { return m_thread.joinable(); }
    // The connection a watch looks at has been ended by the server (async-signal-safe: one poll(2)
    // that does not wait). For an exit() that Qt calls for it before the watch's thread came to it.
    static bool connectionLost() noexcept;

private:
    std::thread m_thread;
    int m_stop[2] = {-1, -1};
};

}  // namespace pelorin
