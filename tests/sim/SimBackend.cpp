/*
 * Stands in for a serial port: bytes written to a backend go to a simulated radio in the same
 * process, and its replies come back at computed times. The link and its backends share one state
 * block under one mutex, so a test can script faults and read records while a port is in use. A
 * write feeds the simulator and queues each reply with a due time; the reading calls first move
 * what has fallen due into the arrival buffer. A port takes writes only while open, and closing it
 * drops input both arrived and in flight.
 */
#include "tests/sim/SimBackend.h"

#include "platform/Pump.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace ft847 {

namespace detail {

// Held by shared pointer from the link and from each backend, so it lives until the last of them
// is gone. Its methods take no lock themselves: the mutex is not recursive, and callers such as
// open() already hold it when they record an event.
struct LinkState {
    using Clock = std::chrono::steady_clock;

    mutable std::mutex mutex;
    const Clock::time_point start = Clock::now();
    Simulator sim;

    QList<WriteRecord> writes;
    QList<LineChange> lineChanges;
    QList<PortEvent> events;
    int rejectedWrites = 0;

    QHash<QString, QString> openErrors;
    bool dsr = true;
    bool rts = false;
    bool dtr = false;
    std::optional<pelorin::LineSettings> radioLine;
    bool realTiming = false;
    // Writes left until the planned failure, the failing one included; 0 means none is planned.
    int failCountdown = 0;
    QString failReason;
    bool flowHeld = false;
    bool heldWritesWait = false;
    int heldTries = 0;
    // While this is 0 or more the hold has not started yet; the write that uses up the room sets
    // it back to -1 and raises flowHeld.
    int takeThenHold = -1;  // holdFlowAfter(): bytes the next write still takes; -1: none
    bool takeThenHoldWaits = false;

    // Not owned. A backend adds itself in its constructor and removes itself in its destructor,
    // both under the mutex, so a walk over the list under the lock meets live objects.
    QList<SimBackend *> backends;

    // On virtual time the records and the reply times follow the test's virtual clock.
    bool virtualTime = false;
    qint64 virtualStartMs = 0;

    qint64 nowNs() const
    {
        // Virtual milliseconds count from the call that switched them on: with a start of 5000, a
        // clock at 5020 gives 20 ms, that is 20'000'000 ns. If no virtual clock is current, the
        // steady clock is used instead.
        if (virtualTime)
            if (const pelorin::VirtualClock *clock = pelorin::VirtualClock::current())
                return (clock->now() - virtualStartMs) * 1'000'000;
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
    }
    void event(PortEvent::Kind kind, const QString &path, const pelorin::LineSettings &s, const QString &error = {})
    {
        events.append(PortEvent{kind, path, s, error, nowNs()});
    }
};

}  // namespace detail

namespace {
qint64 wireNs(qint64 bytes, const pelorin::LineSettings &s) { return wireTime(bytes, s).count(); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// SimLink

SimLink::SimLink() : d(std::make_shared<detail::LinkState>()) { }
SimLink::~SimLink() = default;

Simulator &SimLink::sim() { return d->sim; }

pelorin::CommBackendFactory SimLink::factory()
{
    // The lambda keeps its own shared pointer rather than the link's address, so the factory still
    // works after the link is destroyed.
    std::shared_ptr<detail::LinkState> state = d;
    return [state](const QString &path) -> std::unique_ptr<pelorin::CommBackend> {
        return std::make_unique<SimBackend>(state, path);
    };
}

namespace {
// A list handed to another thread is built afresh, never shared with the one the link goes on
// growing: Qt decides whether to copy or move a shared block on a relaxed count, so a copy the
// test detaches while the link thread appends would read elements the link thread is moving.
template <typename T>
QList<T> unshared(const QList<T> &list)
{
    QList<T> out;
    out.reserve(list.size());
    for (const T &item : list)
        out.append(item);
    return out;
}
}  // namespace

QList<WriteRecord> SimLink::writes() const
{
    std::lock_guard lock(d->mutex);
    return unshared(d->writes);
}

QByteArray SimLink::writtenBytes() const
{
    std::lock_guard lock(d->mutex);
    QByteArray all;
    for (const WriteRecord &w : d->writes)
        all += w.bytes;
    return all;
}

QList<LineChange> SimLink::lineChanges() const
{
    std::lock_guard lock(d->mutex);
    return unshared(d->lineChanges);
}

QList<PortEvent> SimLink::events() const
{
    std::lock_guard lock(d->mutex);
    return unshared(d->events);
}

QList<PortEvent> SimLink::events(PortEvent::Kind kind) const
{
    std::lock_guard lock(d->mutex);
    // Built item by item under the lock, so it shares no block with the live list and needs no
    // unshared().
    QList<PortEvent> out;
    for (const PortEvent &e : d->events)
        if (e.kind == kind)
            out.append(e);
    return out;
}

int SimLink::rejectedWrites() const
{
    std::lock_guard lock(d->mutex);
    return d->rejectedWrites;
}

// The handshake levels, planned failures and the count of held tries stay as they are.
void SimLink::clearRecords()
{
    std::lock_guard lock(d->mutex);
    d->writes.clear();
    d->lineChanges.clear();
    d->events.clear();
    d->rejectedWrites = 0;
}

qint64 SimLink::nowNs() const { return d->nowNs(); }

void SimLink::addMissingDevice(const QString &path) { setOpenError(path, QStringLiteral("No such file or directory")); }

// Looked at by open() alone, so a port that is already open is not disturbed. A second call for
// the same path replaces the reason.
void SimLink::setOpenError(const QString &path, const QString &reason)
{
    std::lock_guard lock(d->mutex);
    d->openErrors.insert(path, reason);
}

void SimLink::restoreDevice(const QString &path)
{
    std::lock_guard lock(d->mutex);
    d->openErrors.remove(path);
}

void SimLink::setDsr(bool on)
{
    std::lock_guard lock(d->mutex);
    d->dsr = on;
}

bool SimLink::rts() const
{
    std::lock_guard lock(d->mutex);
    return d->rts;
}

bool SimLink::dtr() const
{
    std::lock_guard lock(d->mutex);
    return d->dtr;
}

void SimLink::setRadioLine(std::optional<pelorin::LineSettings> settings)
{
    std::lock_guard lock(d->mutex);
    d->radioLine = settings;
}

void SimLink::setVirtualTime(bool on)
{
    std::lock_guard lock(d->mutex);
    const pelorin::VirtualClock *clock = pelorin::VirtualClock::current();
    // Without a current virtual clock the switch stays off even when asked on.
    d->virtualTime = on && clock;
    d->virtualStartMs = clock ? clock->now() : 0;
}

void SimLink::setRealTiming(bool on)
{
    std::lock_guard lock(d->mutex);
    d->realTiming = on;
}

bool SimLink::realTiming() const
{
    std::lock_guard lock(d->mutex);
    return d->realTiming;
}

// Closes the ports under the lock but emits after releasing it, because a slot that calls back
// into a backend would otherwise deadlock on the mutex. The guarded pointers skip a backend that
// an earlier slot deleted.
void SimLink::failOpenDevices(const QString &reason)
{
    QList<QPointer<SimBackend>> failed;
    {
        std::lock_guard lock(d->mutex);
        for (SimBackend *b : d->backends) {
            if (!b->m_open)
                continue;
            b->closeLocked(PortEvent::Failed, reason);
            failed.append(b);
        }
    }
    for (const QPointer<SimBackend> &b : failed)
        if (b)
            emit b->failed(reason);
}

void SimLink::unplug(const QString &reason)
{
    {
        // The paths are marked missing before the ports fail, so a slot that answers failed() by
        // reopening at once is refused.
        std::lock_guard lock(d->mutex);
        for (SimBackend *b : d->backends)
            if (b->m_open)
                d->openErrors.insert(b->m_path, QStringLiteral("No such file or directory"));
    }
    failOpenDevices(reason);
}

void SimLink::holdFlow(bool held, bool writesWait)
{
    std::lock_guard lock(d->mutex);
    d->flowHeld = held;
    d->heldWritesWait = held && writesWait;
    d->heldTries = 0;
}

void SimLink::holdFlowAfter(int bytes, bool writesWait)
{
    std::lock_guard lock(d->mutex);
    // A room of 0 is valid: the next non-empty write then gets nothing through and starts the
    // hold. Negative input is raised to 0, since -1 stands for no limit.
    d->takeThenHold = std::max(bytes, 0);
    d->takeThenHoldWaits = writesWait;
}

int SimLink::heldTries() const
{
    std::lock_guard lock(d->mutex);
    return d->heldTries;
}

void SimLink::failOnWrite(int n, const QString &reason)
{
    std::lock_guard lock(d->mutex);
    d->failCountdown = std::max(n, 0);
    d->failReason = reason;
}

int SimLink::openBackends() const
{
    std::lock_guard lock(d->mutex);
    return int(std::count_if(d->backends.begin(), d->backends.end(), [](const SimBackend *b) { return b->m_open; }));
}

void SimLink::radioSends(const QByteArray &bytes)
{
    // Small pieces, so that a reader sees the bytes come in as they would over the wire.
    constexpr qsizetype kPiece = 16;
    std::lock_guard lock(d->mutex);
    const qint64 now = d->nowNs();
    for (SimBackend *b : d->backends) {
        if (!b->m_open)
            continue;
        // Starts behind both the radio's side of the line and the last queued reply, which keeps
        // the queue sorted by due time as collectDueLocked() needs.
        qint64 due = std::max(now, b->m_radioLineFreeNs);
        if (!b->m_inFlight.isEmpty())
            due = std::max(due, b->m_inFlight.last().dueNs);
        // 40 bytes become pieces of 16, 16 and 8, each due one piece's wire time after the one
        // before.
        for (qsizetype i = 0; i < bytes.size(); i += kPiece) {
            const QByteArray piece = bytes.mid(i, kPiece);
            due += wireNs(piece.size(), b->m_settings);
            b->m_inFlight.append(SimBackend::Chunk{piece, due});
        }
        b->m_radioLineFreeNs = due;
    }
}

// ---------------------------------------------------------------------------------------------
// SimBackend

SimBackend::SimBackend(std::shared_ptr<detail::LinkState> link, QString devicePath)
    : m_link(std::move(link)), m_path(std::move(devicePath))
{
    std::lock_guard lock(m_link->mutex);
    m_link->backends.append(this);
}

SimBackend::~SimBackend()
{
    std::lock_guard lock(m_link->mutex);
    if (m_open)
        closeLocked(PortEvent::Closed, {});
    m_link->backends.removeAll(this);
}

bool SimBackend::open(const pelorin::LineSettings &settings, QString *error)
{
    std::lock_guard lock(m_link->mutex);
    auto fail = [&](const QString &reason) {
        m_link->event(PortEvent::OpenFailed, m_path, settings, reason);
        if (error)
            *error = reason;
        return false;
    };
    // A refused open leaves the port's state alone and records an OpenFailed event with the same
    // reason the caller gets.
    if (m_open)
        return fail(QStringLiteral("Device is already open"));
    if (const auto it = m_link->openErrors.constFind(m_path); it != m_link->openErrors.constEnd())
        return fail(*it);
    if (settings.baud <= 0)
        return fail(QStringLiteral("Invalid argument"));
    // Several backends on one link may be open together as long as their paths differ.
    for (const SimBackend *b : m_link->backends)
        if (b != this && b->m_open && b->m_path == m_path)
            return fail(QStringLiteral("Device or resource busy"));

    m_open = true;
    m_settings = settings;
    // Input and line times from an earlier session are wiped; an old busy time would hold back the
    // first replies of this one.
    m_arrived.clear();
    m_inFlight.clear();
    m_hostLineFreeNs = m_radioLineFreeNs = 0;
    // Neither change is recorded as a LineChange, which is kept for setRts() and setDtr() calls.
    m_link->rts = m_link->dtr = true;
    // Whatever half frame the radio held from an earlier session is long stale.
    m_link->sim.resetFraming();
    m_link->event(PortEvent::Opened, m_path, settings);
    return true;
}

void SimBackend::close()
{
    std::lock_guard lock(m_link->mutex);
    if (m_open)
        closeLocked(PortEvent::Closed, {});
}

// The caller holds the mutex and has checked that the port is open. Nothing is emitted here: the
// failure paths do that once the lock is free.
void SimBackend::closeLocked(int kind, const QString &reason)
{
    m_open = false;
    m_arrived.clear();
    m_inFlight.clear();
    m_link->event(PortEvent::Kind(kind), m_path, m_settings, reason);
}

bool SimBackend::isOpen() const
{
    std::lock_guard lock(m_link->mutex);
    return m_open;
}

pelorin::LineSettings SimBackend::settings() const
{
    std::lock_guard lock(m_link->mutex);
    return m_settings;
}

// Replies already in flight keep the due times worked out at the old settings; the new ones count
// from the next write() or radioSends().
bool SimBackend::applySettings(const pelorin::LineSettings &settings)
{
    std::lock_guard lock(m_link->mutex);
    if (!m_open || settings.baud <= 0)
        return false;
    m_settings = settings;
    m_link->event(PortEvent::SettingsApplied, m_path, settings);
    return true;
}

// Passes through the gates in order: closed port, planned failure, held flow, limited room. What
// gets past them is recorded and fed to the radio, and the result is the number of bytes taken,
// which may be fewer than asked.
qint64 SimBackend::write(const QByteArray &asked)
{
    std::unique_lock lock(m_link->mutex);
    detail::LinkState &L = *m_link;
    if (!m_open) {
        ++L.rejectedWrites;
        return -1;
    }
    // With a countdown of 2 the first write lowers it to 1 and goes on, the second reaches 0 and
    // fails. Writes on a closed port do not count, but writes that meet a held flow do.
    if (L.failCountdown > 0 && --L.failCountdown == 0) {
        const QString reason = L.failReason;
        closeLocked(PortEvent::Failed, reason);
        lock.unlock();
        // Queued, so the caller sees -1 before the signal arrives. With this object as context, Qt
        // drops the call if the backend is destroyed first.
        QMetaObject::invokeMethod(
            this, [this, reason] { emit failed(reason); }, Qt::QueuedConnection);
        return -1;
    }

    if (L.flowHeld && L.heldWritesWait) {
        // Waits for room as within its bound: until the flow is let go or the write gives way.
        ++L.heldTries;
        lock.unlock();
        noteRoomWait();
        lock.lock();
        // The lock is let go during each sleep; otherwise holdFlow() or close() on another thread
        // could not get in to end the wait.
        while (L.flowHeld && !giveWayWanted() && m_open) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            lock.lock();
        }
        if (!m_open)
            return -1;
        if (L.flowHeld)
            return 0;  // gave way
    }
    if (L.flowHeld) {
        // Nothing taken: as a write that waited out its bound for room.
        ++L.heldTries;
        lock.unlock();
        noteRoomWait();
        lock.lock();
        return 0;
    }
    // holdFlowAfter(): the line takes what is left of its room and holds from then on.
    QByteArray bytes = asked;
    // With room for 3, a write of 2 bytes passes whole and leaves 1. A following write of 5 then
    // gets 1 byte through, returns 1 and starts the hold.
    if (L.takeThenHold >= 0) {
        if (asked.size() >= L.takeThenHold) {
            bytes = asked.left(std::exchange(L.takeThenHold, -1));
            L.flowHeld = true;
            L.heldWritesWait = L.takeThenHoldWaits;
            L.heldTries = 0;
        } else {
            L.takeThenHold -= int(asked.size());
        }
    }
    const qint64 now = L.nowNs();
    // A write cut down to nothing is not recorded, while one that was empty to begin with is.
    if (bytes.isEmpty() && !asked.isEmpty())
        return 0;
    L.writes.append(WriteRecord{bytes, now});
    if (bytes.isEmpty())
        return 0;

    const bool reachesRadio = !L.radioLine || *L.radioLine == m_settings;
    const qint64 sendStart = L.realTiming ? std::max(now, m_hostLineFreeNs) : now;
    qint64 lastDue = m_inFlight.isEmpty() ? 0 : m_inFlight.last().dueNs;
    // Fed one byte at a time to learn which byte completed a request, since each reply is timed
    // from that byte and not from the end of the write.
    for (qsizetype i = 0; reachesRadio && i < bytes.size(); ++i) {
        const QByteArray reply = L.sim.feed(bytes.mid(i, 1));
        if (reply.isEmpty())
            continue;
        const qint64 delay = qint64(L.sim.replyDelayMs()) * 1'000'000;
        qint64 due;
        if (L.realTiming) {
            // Suppose a byte takes 1 ms and there is no delay: a request completed by the fifth
            // byte is in at 5 ms, and its 5-byte reply is due at 10 ms. A second request completed
            // by the tenth byte is answered at 15 ms.
            const qint64 requestIn = sendStart + wireNs(i + 1, m_settings);
            const qint64 replyStart = std::max(requestIn + delay, m_radioLineFreeNs);
            due = replyStart + wireNs(reply.size(), m_settings);
            m_radioLineFreeNs = due;
        } else {
            due = now + delay;
        }
        // Matters when the delay shrinks between writes: a reply queued at 50 ms of delay still
        // comes before a later one with none.
        due = std::max(due, lastDue);  // bytes never overtake one another
        lastDue = due;
        m_inFlight.append(Chunk{reply, due});
    }
    m_hostLineFreeNs = sendStart + wireNs(bytes.size(), m_settings);
    return bytes.size();
}

// The queue is sorted by due time, so the scan stops at the first chunk still to come. Chunks that
// fall due while input is discarded leave the queue without reaching the buffer.
void SimBackend::collectDueLocked()
{
    const qint64 now = m_link->nowNs();
    qsizetype n = 0;
    while (n < m_inFlight.size() && m_inFlight[n].dueNs <= now) {
        if (!inputDiscarded())
            m_arrived += m_inFlight[n].bytes;
        ++n;
    }
    m_inFlight.remove(0, n);
}

void SimBackend::setInputDiscarded(bool on)
{
    std::lock_guard lock(m_link->mutex);
    CommBackend::setInputDiscarded(on);
    // The base class flag is set first, so collecting here throws away what is due; the clear then
    // drops what had arrived earlier. Chunks not yet due stay queued.
    if (on) {
        collectDueLocked();
        m_arrived.clear();
    }
}

qint64 SimBackend::bytesAvailable()
{
    std::lock_guard lock(m_link->mutex);
    collectDueLocked();
    return m_arrived.size();
}

qint64 SimBackend::bytesInFlight() const
{
    std::lock_guard lock(m_link->mutex);
    qint64 n = 0;
    for (const Chunk &c : m_inFlight)
        n += c.bytes.size();
    return n;
}

QByteArray SimBackend::readAll()
{
    std::lock_guard lock(m_link->mutex);
    collectDueLocked();
    QByteArray out;
    out.swap(m_arrived);
    return out;
}

void SimBackend::clearInput()
{
    std::lock_guard lock(m_link->mutex);
    m_arrived.clear();
    m_inFlight.clear();
}

// Sleeps until the first queued reply or the deadline, whichever is sooner, with the lock free
// meanwhile. The wake time is fixed beforehand, so bytes queued during the sleep do not shorten
// it.
bool SimBackend::waitForInput(int ms)
{
    using namespace std::chrono;
    qint64 wakeNs;
    {
        std::lock_guard lock(m_link->mutex);
        if (!m_open)
            return false;
        collectDueLocked();
        if (!m_arrived.isEmpty())
            return true;
        const qint64 now = m_link->nowNs();
        const qint64 deadline = now + qint64(std::max(ms, 0)) * 1'000'000;
        wakeNs = m_inFlight.isEmpty() ? deadline : std::min(deadline, m_inFlight.first().dueNs);
        if (ms < 0 && !m_inFlight.isEmpty())
            wakeNs = m_inFlight.first().dueNs;  // no limit: until the next reply
    }
    if (m_link->virtualTime) {
        // The wait is a sleep on the virtual clock (which runs what falls due meanwhile).
        const qint64 leftNs = wakeNs - m_link->nowNs();
        // Rounded up to whole milliseconds: 1'500'000 ns becomes 2 ms. Rounding down would wake
        // before the reply is due and report no input.
        if (leftNs > 0)
            pelorin::sleepMs(int((leftNs + 999'999) / 1'000'000));
    } else {
        std::this_thread::sleep_until(m_link->start + nanoseconds(wakeNs));
    }
    std::lock_guard lock(m_link->mutex);
    // The port may have been closed during the sleep, so its state is looked at again.
    if (!m_open)
        return false;
    collectDueLocked();
    return !m_arrived.isEmpty();
}

// Ignored on a closed port. The level belongs to the link, not to this backend, so backends on one
// link share it.
void SimBackend::setRts(bool on)
{
    std::lock_guard lock(m_link->mutex);
    if (!m_open)
        return;
    m_link->rts = on;
    m_link->lineChanges.append(LineChange{'R', on, m_link->nowNs()});
}

void SimBackend::setDtr(bool on)
{
    std::lock_guard lock(m_link->mutex);
    if (!m_open)
        return;
    m_link->dtr = on;
    m_link->lineChanges.append(LineChange{'D', on, m_link->nowNs()});
}

bool SimBackend::dsr()
{
    std::lock_guard lock(m_link->mutex);
    return m_open && m_link->dsr;
}

}  // namespace ft847
