#include "platform/CommPort.h"

#include "platform/SerialBackend.h"
#include "platform/SettingsStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace pelorin {

namespace {
CommBackendFactory &factorySlot()
{
    static CommBackendFactory f;
    return f;
}

// The releases on a fatal exit, where a signal handler reads them: lock-free atomics and fixed
// buffers, one slot for each port that has a transmitter to release (the CAT port, a keyer's port),
// written by its port while nothing but the handler reads them.
static_assert(std::atomic<int>::is_always_lock_free);
struct FatalSlot {
    std::atomic<const CommPort *> owner{nullptr};
    std::atomic<int> fd{-1};
    char frame[8];
    std::atomic<int> frameLength{0};
    std::atomic<int> lines{0};
    // The release went out: the program is on its way out, and the port writes nothing more and
    // raises no line until it is opened again.
    std::atomic<bool> released{false};
};
constexpr int kFatalSlots = 4;
FatalSlot g_fatal[kFatalSlots];

FatalSlot *slotOf(const CommPort *port)
{
    for (FatalSlot &slot : g_fatal)
        if (slot.owner.load() == port)
            return &slot;
    return nullptr;
}

// Async-signal-safe: write(2) and ioctl(2) only.
void writeRelease(const FatalSlot &slot, int fd)
{
    const int length = slot.frameLength.load();
    for (int done = 0; done < length;) {
        const ssize_t n = ::write(fd, slot.frame + done, size_t(length - done));
        if (n > 0)
            done += int(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (int lines = slot.lines.load())
        ::ioctl(fd, TIOCMBIC, &lines);  // refused on a pseudo-terminal, which has no lines
}
}  // namespace

CommPort::CommPort(QObject *parent) : QObject(parent) { }

CommPort::~CommPort()
{
    withdrawFatalRelease();
    if (FatalSlot *slot = slotOf(this))
        slot->owner.store(nullptr);
    if (m_backend)
        m_backend->close();
}

void CommPort::setIoThread(QThread *thread, IoRunner run, OwnerDelivery toOwner)
{
    m_ioRun = std::move(run);
    m_toOwner = std::move(toOwner);
    m_ioThread.store(thread);
}

bool CommPort::elsewhere() const
{
    QThread *io = m_ioThread.load();
    return io && QThread::currentThread() != io;
}

template <typename R, typename F> R CommPort::onIoThread(R fallback, F call)
{
    // The answer is read only when the call ended in time; one that ends later writes it unread.
    auto answer = std::make_shared<R>(fallback);
    if (!m_ioRun([answer, call]() mutable { *answer = call(); }))
        return fallback;
    return *answer;
}

void CommPort::setFatalRelease(const FatalRelease &release)
{
    if (elsewhere()) {
        onIoThread(false, [this, release] {
            setFatalRelease(release);
            return true;
        });
        return;
    }
    m_fatalRelease = release;
    if (!slotOf(this))
        for (FatalSlot &slot : g_fatal) {
            const CommPort *free = nullptr;
            if (slot.owner.compare_exchange_strong(free, this)) {
                slot.released.store(false);
                break;
            }
        }
    if (!slotOf(this))
        qWarning("pelorin: no room to release the transmitter on a further port if the program dies");
    publishFatalRelease();
}

void CommPort::publishFatalRelease()
{
    FatalSlot *slot = slotOf(this);
    if (!slot)
        return;
    const int length = int(std::min<qsizetype>(m_fatalRelease.frame.size(), qsizetype(sizeof slot->frame)));
    slot->fd.store(-1);
    slot->frameLength.store(0);
    std::memcpy(slot->frame, m_fatalRelease.frame.constData(), size_t(length));
    slot->frameLength.store(length);
    slot->lines.store((m_fatalRelease.rts ? TIOCM_RTS : 0) | (m_fatalRelease.dtr ? TIOCM_DTR : 0));
    slot->fd.store(portOpen() ? m_backend->nativeHandle() : -1);
}

void CommPort::withdrawFatalRelease()
{
    if (FatalSlot *slot = slotOf(this))
        slot->fd.store(-1);
}

void CommPort::releaseOnFatalExit() noexcept
{
    const int saved = errno;
    for (FatalSlot &slot : g_fatal) {
        const int fd = slot.fd.exchange(-1);
        if (fd < 0)
            continue;
        // Silenced first: a write or a raise that another thread makes from now on is refused, and
        // one already under way is followed by the release again (releaseAgain).
        slot.released.store(true);
        writeRelease(slot, fd);
    }
    errno = saved;
}

bool CommPort::released() const
{
    const FatalSlot *slot = slotOf(this);
    return slot && slot->released.load();
}

void CommPort::releaseAgain()
{
    const FatalSlot *slot = slotOf(this);
    if (slot && slot->released.load() && portOpen())
        if (const int fd = m_backend->nativeHandle(); fd >= 0)
            writeRelease(*slot, fd);
}

void CommPort::setBackendFactory(CommBackendFactory factory) { factorySlot() = std::move(factory); }

bool CommPort::hasBackendFactory() { return bool(factorySlot()); }

QString CommPort::defaultDevicePathFor(int portNumber) { return QStringLiteral("/dev/ttyUSB%1").arg(portNumber - 1); }

QString CommPort::devicePathFor(int portNumber)
{
    // PELORIN_DEVICE_COMn points a port elsewhere for one run (the simulator) without storing it.
    const QString forced = qEnvironmentVariable(qPrintable(QStringLiteral("PELORIN_DEVICE_COM%1").arg(portNumber)));
    if (!forced.isEmpty())
        return forced;
    const QString path = SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("Devices"),
                                            QStringLiteral("COM%1").arg(portNumber), QString())
                             .trimmed();
    return path.isEmpty() ? defaultDevicePathFor(portNumber) : path;
}

void CommPort::setDevicePathFor(int portNumber, const QString &path)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Devices"), QStringLiteral("COM%1").arg(portNumber),
                        path.trimmed());
}

bool CommPort::setCommPort(int portNumber)
{
    if (portOpen() || portNumber < 1 || portNumber > 99)
        return false;
    m_portNumber = portNumber;
    return true;
}

QString CommPort::devicePath() const { return devicePathFor(m_portNumber); }

bool CommPort::setSettings(const QString &text)
{
    const auto parsed = LineSettings::parse(text);
    if (!parsed)
        return false;
    if (elsewhere())
        return onIoThread(false, [this, text] { return setSettings(text); });
    if (portOpen() && !m_backend->applySettings(*parsed))
        return false;
    m_settings = *parsed;
    return true;
}

bool CommPort::portOpen() const
{
    if (elsewhere())
        return m_open.load();
    return m_backend && m_backend->isOpen();
}

bool CommPort::setPortOpen(bool open)
{
    if (elsewhere())
        return onIoThread(false, [this, open] { return setPortOpen(open); });
    if (open == portOpen())
        return true;
    if (!open) {
        withdrawFatalRelease();
        m_backend->close();
        m_backend.reset();
        noteOpen();
        return true;
    }
    const QString path = devicePath();
    std::unique_ptr<CommBackend> backend = factorySlot() ? factorySlot()(path) : std::make_unique<SerialBackend>(path);
    QString error;
    if (!backend || !backend->open(m_settings, &error)) {
        m_lastError = error.isEmpty() ? QStringLiteral("cannot open %1").arg(path) : error;
        return false;
    }
    m_lastError.clear();
    m_backend = std::move(backend);
    if (FatalSlot *slot = slotOf(this))
        slot->released.store(false);
    // Opening raises both lines on Linux; put them where the program wants them at once.
    m_backend->setRts(m_rts);
    m_backend->setDtr(m_dtr);
    if (m_inputDiscarded)
        m_backend->setInputDiscarded(true);
    // On the thread that does the I/O, wherever this object lives.
    connect(m_backend.get(), &CommBackend::failed, this, &CommPort::onBackendFailed, Qt::DirectConnection);
    publishFatalRelease();
    noteOpen();
    return true;
}

void CommPort::onBackendFailed(const QString &reason)
{
    withdrawFatalRelease();
    m_lastError = reason;
    // The backend is closed already; drop it later, not from inside its own signal.
    if (m_backend) {
        m_backend.release()->deleteLater();
    }
    noteOpen();
    if (m_ioThread.load() && m_toOwner) {
        m_toOwner([this, reason] { emit portFailed(reason); });
        return;
    }
    emit portFailed(reason);
}

void CommPort::setRTSEnable(bool on)
{
    if (elsewhere()) {
        onIoThread(false, [this, on] {
            setRTSEnable(on);
            return true;
        });
        return;
    }
    m_rts = on;
    if (portOpen() && !(on && released())) {
        m_backend->setRts(on);
        if (on)
            releaseAgain();
    }
}

void CommPort::setDTREnable(bool on)
{
    if (elsewhere()) {
        onIoThread(false, [this, on] {
            setDTREnable(on);
            return true;
        });
        return;
    }
    m_dtr = on;
    if (portOpen() && !(on && released())) {
        m_backend->setDtr(on);
        if (on)
            releaseAgain();
    }
}

bool CommPort::dsrHolding()
{
    if (elsewhere())
        return onIoThread(false, [this] { return dsrHolding(); });
    return portOpen() && m_backend->dsr();
}

bool CommPort::output(const QByteArray &bytes)
{
    if (elsewhere())
        return onIoThread(false, [this, bytes] { return output(bytes); });
    if (!portOpen() || released())
        return false;
    if (m_tap)
        m_tap(true, bytes);
    const bool written = m_backend->write(bytes) == bytes.size();
    if (!written)
        noteOpen();
    releaseAgain();
    return written;
}

int CommPort::inBufferCount()
{
    if (elsewhere())
        return onIoThread(0, [this] { return inBufferCount(); });
    return portOpen() ? int(m_backend->bytesAvailable()) : 0;
}

void CommPort::clearInBuffer()
{
    if (elsewhere()) {
        onIoThread(false, [this] {
            clearInBuffer();
            return true;
        });
        return;
    }
    if (portOpen())
        m_backend->clearInput();
}

void CommPort::setInputDiscarded(bool on)
{
    if (elsewhere()) {
        onIoThread(false, [this, on] {
            setInputDiscarded(on);
            return true;
        });
        return;
    }
    m_inputDiscarded = on;
    if (portOpen())
        m_backend->setInputDiscarded(on);
}

QByteArray CommPort::input()
{
    if (elsewhere())
        return onIoThread(QByteArray(), [this] { return input(); });
    if (!portOpen())
        return QByteArray();
    QByteArray bytes = m_backend->readAll();
    if (m_tap && !bytes.isEmpty())
        m_tap(false, bytes);
    return bytes;
}

bool CommPort::waitForInput(int ms)
{
    if (elsewhere())
        return onIoThread(false, [this, ms] { return waitForInput(ms); });
    return portOpen() && m_backend->waitForInput(ms);
}

namespace {
// Microseconds a character takes on the line.
qint64 charMicroseconds(const LineSettings &s)
{
    return std::max<qint64>(1, qint64(s.bitsPerChar()) * 1'000'000 / std::max(1, s.baud));
}
}  // namespace

bool CommPort::waitForBytes(int count, int ms, int wakeFd)
{
    if (elsewhere())
        return onIoThread(false, [this, count, ms, wakeFd] { return waitForBytes(count, ms, wakeFd); });
    if (!portOpen())
        return false;
    QElapsedTimer clock;
    clock.start();
    const qint64 budgetUs = qint64(ms) * 1000;
    const qint64 charUs = charMicroseconds(m_settings);
    int have = inBufferCount();
    while (have < count && portOpen()) {
        const qint64 leftUs = budgetUs - clock.nsecsElapsed() / 1000;
        if (leftUs <= 0)
            break;
        if (have == 0) {
            const int waitMs = int((leftUs + 999) / 1000);
            if (!(wakeFd >= 0 ? m_backend->waitForInputOrWake(waitMs, wakeFd) : m_backend->waitForInput(waitMs)))
                break;  // nothing came in time, or the caller was woken
        } else {
            // The rest of the reply is on its way: one sleep for its wire time.
            QThread::usleep(static_cast<unsigned long>(std::min(leftUs, charUs * (count - have))));
        }
        have = inBufferCount();
    }
    return have >= count;
}

}  // namespace pelorin
