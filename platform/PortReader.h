// A serial port read on a thread of its own, as its bytes arrive. Each chunk taken off the device
// carries the time it was taken, on the clock in place, so that whoever reads the port from the window
// thread, which may be held up (a message box, a busy or swapping machine), judges the line's gaps by
// when the bytes came and not by when it looked.
#pragma once

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QThread;

namespace pelorin {

class CommPort;

// Bytes as they came off the line.
struct Arrival {
    // The earliest the first byte can have come: not before the look that found the line empty, nor
    // earlier than the wire time of the chunk before it was taken.
    qint64 firstMs = 0;
    qint64 lastMs = 0;  // when it was taken off the device
    QByteArray bytes;
};

class PortReader {
public:
    // Becomes the I/O thread of `port` (closed now, and owned by the calling thread): from now on the
    // port is opened, read and closed there, and the port's other calls run there too
    // (CommPort::setIoThread). The port stays this reader's until it goes. With a test's device double
    // in place (CommPort::setBackendFactory) the port is read inline instead, on each take().
    explicit PortReader(CommPort &port);
    // Closes the port on the reader's thread, ends the thread and gives the port back.
    ~PortReader();
    PortReader(const PortReader &) = delete;
    PortReader &operator=(const PortReader &) = delete;

    // Looks at the line once more and hands over every chunk taken since the last take, in order.
    // *seenMs is the time of that look: every byte that came before it is in the chunks handed over
    // so far. When the reader does not answer in time (a device call that hangs) it hands over what it
    // has, and *seenMs is the time of its last look.
    std::vector<Arrival> take(qint64 *seenMs = nullptr);
    // Bytes taken off the device so far (tests: a packet has arrived and been stamped).
    qint64 bytesTaken() const { return m_taken.load(); }

    // How long the reader sleeps on the line at a time when nothing comes. A call from the owning
    // thread waits for the reader as long as it is not held in a device call: a device call that has
    // not returned after kCallBoundMs (an adapter that hangs) is given up, while a reader that has not
    // yet come to the call (a loaded machine that has not given its thread a turn) is waited for, up
    // to kTurnBoundMs.
    static constexpr int kSliceMs = 20;
    static constexpr int kCallBoundMs = 2000;
    static constexpr int kTurnBoundMs = 30000;

private:
    class Thread;
    struct Call {
        std::function<void()> run;
        std::shared_ptr<bool> done;
    };
    bool call(std::function<void()> run);
    // Waits on m_ended (locked by `lock`) until `done` holds, as call() waits for its call.
    bool waitForReader(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done);
    void loop();
    void collect();
    void wakeReader();

    CommPort &m_port;
    QThread *m_thread = nullptr;
    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::deque<Call> m_calls;
    bool m_stop = false;
    std::vector<Arrival> m_arrivals;
    qint64 m_lookMs = 0;       // the reader's thread only: its last look at the line
    qint64 m_seenMs = 0;       // under m_mutex: the last look, for take()
    std::atomic<qint64> m_taken{0};
    // When the reader's device call under way began (steady clock, ms), 0 when none is.
    std::atomic<qint64> m_deviceCallSince{0};
    bool m_loopEnded = false;  // under m_mutex
};

}  // namespace pelorin
