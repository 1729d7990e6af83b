#include "platform/PortReader.h"

#include "platform/CommPort.h"
#include "platform/Pump.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace pelorin {

class PortReader::Thread final : public QThread {
public:
    explicit Thread(PortReader *reader) : m_reader(reader) { setObjectName(QStringLiteral("PortReader")); }

protected:
    void run() override { m_reader->loop(); }

private:
    PortReader *m_reader;
};

PortReader::PortReader(CommPort &port) : m_port(port)
{
    m_lookMs = m_seenMs = monotonicMs();
    // A test's device double is an in-process simulation whose bytes come when it is looked at: it is
    // read inline, on the owning thread.
    if (CommPort::hasBackendFactory())
        return;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_thread = new Thread(this);
    QPointer<CommPort> owner(&port);
    m_port.setIoThread(
        m_thread, [this](std::function<void()> run) { return call(std::move(run)); },
        [owner](std::function<void()> signal) {
            if (owner)
                QMetaObject::invokeMethod(owner.data(), std::move(signal), Qt::QueuedConnection);
        });
    m_thread->start();
}

PortReader::~PortReader()
{
    // The device is closed on the thread that opened it.
    call([this] { m_port.setPortOpen(false); });
    if (!m_thread)
        return;
    bool ended = false;
    {
        std::unique_lock lock(m_mutex);
        m_stop = true;
        wakeReader();
        ended = waitForReader(lock, [this] { return m_loopEnded; });
    }
    ended = ended && m_thread->wait(kCallBoundMs);
    m_port.setIoThread(nullptr, {}, {});
    if (!ended) {
        // A device call that never returns: the thread is left to the end of the process.
        qWarning("pelorin: a port reader did not end in time");
        return;
    }
    delete m_thread;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PortReader::wakeReader()
{
    const std::uint64_t one = 1;
    while (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) { }
}

bool PortReader::call(std::function<void()> run)
{
    if (!m_thread || QThread::currentThread() == m_thread) {
        run();
        return true;
    }
    auto done = std::make_shared<bool>(false);
    std::unique_lock lock(m_mutex);
    m_calls.push_back({std::move(run), done});
    wakeReader();
    return waitForReader(lock, [&done] { return *done; });
}

namespace {
qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Marks the reader's device call under way for the owning thread's waits.
class DeviceCall {
public:
    explicit DeviceCall(std::atomic<qint64> &since) : m_since(since) { m_since.store(steadyMs()); }
    ~DeviceCall() { m_since.store(0); }
    DeviceCall(const DeviceCall &) = delete;
    DeviceCall &operator=(const DeviceCall &) = delete;

private:
    std::atomic<qint64> &m_since;
};
}  // namespace

bool PortReader::waitForReader(std::unique_lock<std::mutex> &lock, const std::function<bool()> &done)
{
    // Real time, whatever clock the program runs on: this bounds a device and a scheduler.
    const qint64 start = steadyMs();
    for (;;) {
        if (m_ended.wait_for(lock, std::chrono::milliseconds(50), done))
            return true;
        const qint64 now = steadyMs();
        const qint64 since = m_deviceCallSince.load();
        if ((since > 0 && now - since > kCallBoundMs) || now - start > kTurnBoundMs)
            return false;
    }
}

std::vector<Arrival> PortReader::take(qint64 *seenMs)
{
    call([this] { collect(); });
    std::lock_guard lock(m_mutex);
    if (seenMs)
        *seenMs = m_seenMs;
    return std::exchange(m_arrivals, {});
}

void PortReader::collect()
{
    // The time is read before the device: a byte that comes after it is left for the next look.
    const qint64 now = monotonicMs();
    QByteArray bytes = m_port.portOpen() ? m_port.input() : QByteArray();
    std::lock_guard lock(m_mutex);
    if (!bytes.isEmpty()) {
        const LineSettings line = m_port.lineSettings();
        const qint64 charUs = std::max<qint64>(1, qint64(line.bitsPerChar()) * 1'000'000 / std::max(1, line.baud));
        // The bytes came after the last look that left the line empty, and no faster than the line
        // carries them: a chunk the reader was late for (the whole program held up) is not taken for
        // a gap.
        const qint64 first = std::max(m_lookMs, now - qint64(bytes.size()) * charUs / 1000);
        m_taken += bytes.size();
        m_arrivals.push_back({std::min(first, now), now, std::move(bytes)});
    }
    m_lookMs = now;
    m_seenMs = now;
}

void PortReader::loop()
{
    for (;;) {
        std::deque<Call> calls;
        {
            std::lock_guard lock(m_mutex);
            if (m_stop && m_calls.empty()) {
                m_loopEnded = true;
                m_ended.notify_all();
                break;
            }
            calls.swap(m_calls);
        }
        for (Call &c : calls) {
            {
                const DeviceCall busy(m_deviceCallSince);
                c.run();
            }
            std::lock_guard lock(m_mutex);
            *c.done = true;
        }
        if (!calls.empty())
            m_ended.notify_all();
        if (m_port.portOpen()) {
            {
                const DeviceCall busy(m_deviceCallSince);
                collect();
            }
            // Until a byte comes or a call is posted.
            m_port.waitForBytes(1, kSliceMs, m_wakeFd);
        } else {
            pollfd wake{m_wakeFd, POLLIN, 0};
            if (::poll(&wake, 1, kSliceMs) > 0)
                CommBackend::takeWake(m_wakeFd);
        }
    }
}

}  // namespace pelorin
