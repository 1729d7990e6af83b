#include "platform/CommPort.h"

#include "platform/SerialBackend.h"
#include "platform/SettingsStore.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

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
//
// The wire's turn: every write and line change of a port with a slot, and every release, takes the
// slot's `wire` (the taker's thread id) for its one write. A release that comes from a handler or
// another thread waits for a write under way to end, completes a frame that goes out byte by byte
// (`inflight`, `inflightSent`), and only then writes its own frame: the radio reads whole frames,
// and a release written between the bytes of another would be read as neither. The threads that
// write such a port take no asynchronous signal (keepAsyncSignalsAway), so a handler never waits for
// a write of its own thread; a fault on such a thread is released without the wait.
//
// A release that comes while another is under way (the exit-time release behind the display watch's,
// a fatal handler behind the end watch's, a second signal) takes the wire as any release does, and
// the one under way holds it until its frames are written: it finds them written (`released`,
// `signedOff`, set only once they are) and writes nothing twice, or it writes them itself, the one
// under way not yet at the wire or not back within the wire's bound. No release returns, and so no
// way of ending the process goes on, before the release is on the wire.
static_assert(std::atomic<int>::is_always_lock_free);
struct FatalSlot {
    std::atomic<const CommPort *> owner{nullptr};
    std::atomic<int> fd{-1};
    char frame[8];
    std::atomic<int> frameLength{0};
    char farewell[8];
    std::atomic<int> farewellLength{0};
    std::atomic<int> lines{0};
    // A release that leaves the port silent has come (a fatal one, the sign-off): the program is on
    // its way out, and the port writes nothing more and raises no line until it is opened again.
    std::atomic<bool> silent{false};
    // Since the port went silent: its release is on the wire; the farewell after it.
    std::atomic<bool> released{false};
    std::atomic<bool> signedOff{false};
    // The farewell went out as the port's own frame (the way out's CAT OFF): nothing follows it,
    // until a farewell is published again (CAT ON).
    std::atomic<bool> farewellOut{false};
    // A sign-off has silenced the port: the farewell is owed after the release.
    std::atomic<bool> farewellOwed{false};
    std::atomic<int> wire{0};    // the thread that has the wire's turn, 0: nobody
    std::atomic<int> wanted{0};  // releases waiting for the wire: the port's own writes let them go first
    char inflight[8];            // a frame going out byte by byte, or a release owed
    std::atomic<int> inflightLength{0};
    std::atomic<int> inflightSent{0};
    // Counts the frames put in flight: a writer going a byte a write finds out by it that a
    // release from elsewhere set its frame aside or completed it and put one of its own there.
    std::atomic<unsigned> inflightSerial{0};
    // The frame in flight is a release the port owes (payRelease): the line has not taken it
    // whole yet, and nothing of the port's goes before its rest.
    std::atomic<bool> debt{false};
    // The port's key frame went out (in part or whole) and no release frame whole after it: the
    // transmitter may be keyed by this port.
    std::atomic<bool> keyed{false};
    // The turn on the descriptor for a line change that goes at once, outside the wire's turn (a
    // line change needs no room in the output): taken only for one ioctl, and by whoever takes
    // the descriptor away, so that the drop never reaches a number given to another file.
    std::atomic<int> lineTurn{0};
};
constexpr int kFatalSlots = 4;
FatalSlot g_fatal[kFatalSlots];
// The program's end has begun (releaseForEnd): no port opens, raises a line or writes its key.
std::atomic<bool> g_ending{false};
// How long a release waits for a write under way: a write of a few bytes to a serial line takes
// microseconds, and a writer that a loaded machine put aside while it held the wire comes back
// within a scheduler's turn or two. A line that holds its flow keeps a write waiting for its room up
// to CommBackend::kRoomBoundMs: the release waits that out, so that it never goes out beside a
// frame still waiting; a write that the device does not take is not waited for longer.
constexpr long kWireWaitNs = (long(CommBackend::kRoomBoundMs) + 2000) * 1'000'000L;

FatalSlot *slotOf(const CommPort *port)
{
    for (FatalSlot &slot : g_fatal)
        if (slot.owner.load() == port)
            return &slot;
    return nullptr;
}

int threadId() { return int(::syscall(SYS_gettid)); }

// Async-signal-safe.
long monotonicNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return long(t.tv_sec) * 1'000'000'000L + t.tv_nsec;
}

void giveWire(FatalSlot &slot) { slot.wire.store(0); }

// The port's own write takes the wire; false when the port went silent meanwhile.
bool takeWire(FatalSlot &slot)
{
    const int me = threadId();
    for (;;) {
        int free = 0;
        // A release that waits goes first: the link writes back to back and would keep it waiting.
        if (slot.wanted.load() == 0 && slot.wire.compare_exchange_weak(free, me)) {
            // A release may have had the wire just before: what silenced the port before this
            // write came to the wire is seen here, and nothing of the port follows its release.
            if (!slot.silent.load())
                return true;
            giveWire(slot);
            return false;
        }
        if (slot.silent.load())
            return false;
        ::sched_yield();
    }
}

// A release takes the wire from whatever else writes: it waits for a write under way to end. True
// when it holds the wire (and gives it back); false when the write it would wait for is its own
// thread's (a fault there) or did not end in time: it goes on without.
bool seizeWire(FatalSlot &slot)
{
    const int me = threadId();
    const long deadline = monotonicNs() + kWireWaitNs;
    slot.wanted.fetch_add(1);
    for (;;) {
        int free = 0;
        if (slot.wire.compare_exchange_strong(free, me))
            break;
        if (free == me || monotonicNs() > deadline) {
            slot.wanted.fetch_sub(1);
            return false;
        }
        ::sched_yield();
    }
    slot.wanted.fetch_sub(1);
    return true;
}

// What a release writes with: write(2), or a test's line that takes a part of a frame and holds.
std::atomic<CommPort::LineWrite> g_lineWrite{::write};

// Async-signal-safe: write(2) and poll(2) only. A line that holds its flow (EAGAIN) is waited for,
// within the bound of a port's own writes. The number of bytes the line took.
int writeSome(int fd, const char *bytes, int length)
{
    const long deadline = monotonicNs() + long(CommBackend::kRoomBoundMs) * 1'000'000L;
    int done = 0;
    while (done < length) {
        const ssize_t n = g_lineWrite.load()(fd, bytes + done, size_t(length - done));
        if (n > 0) {
            done += int(n);
            continue;
        }
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        const long left = deadline - monotonicNs();
        if ((err != EAGAIN && err != EWOULDBLOCK) || left <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, int(left / 1'000'000L) + 1) > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;
    }
    return done;
}

// Async-signal-safe. Takes the turn on the descriptor for a line change: false when its holder does
// not give it back within a moment (an ioctl takes microseconds); a holder that is the caller's own
// thread (a handler that interrupted it) is gone on without, its descriptor still open under it.
bool takeLineTurn(FatalSlot &slot)
{
    const int me = threadId();
    const long deadline = monotonicNs() + 100'000'000L;
    for (;;) {
        int free = 0;
        if (slot.lineTurn.compare_exchange_strong(free, me))
            return true;
        if (free == me || monotonicNs() > deadline)
            return false;
        ::sched_yield();
    }
}

// Async-signal-safe: drops the given lines (TIOCM_RTS, TIOCM_DTR) at once, whatever a write is
// waiting for; refused on a pseudo-terminal, which has no lines.
void dropLinesAtOnce(FatalSlot &slot, int lines)
{
    if (lines == 0)
        return;
    const bool held = takeLineTurn(slot);
    if (const int fd = slot.fd.load(); fd >= 0) {
        const int saved = errno;
        ::ioctl(fd, TIOCMBIC, &lines);
        errno = saved;
    }
    if (held)
        slot.lineTurn.store(0);
}

// The descriptor is taken away: no line change at once reaches it from now on.
void withdrawFd(FatalSlot &slot)
{
    const bool held = takeLineTurn(slot);
    slot.fd.store(-1);
    if (held)
        slot.lineTurn.store(0);
}

// Async-signal-safe: write(2) and poll(2) only. Writes the rest of the frame in flight: what the
// line took counts, no more, and a rest it did not take stays owed, for whoever writes next to
// complete before anything else. True when the frame is whole on the wire.
bool writeInflightRest(FatalSlot &slot, int fd)
{
    const int length = slot.inflightLength.load();
    const int sent = slot.inflightSent.load();
    if (length <= 0 || sent >= length)
        return true;
    const int took = writeSome(fd, slot.inflight + sent, length - sent);
    slot.inflightSent.store(sent + took);
    const bool whole = sent + took == length;
    if (whole && slot.debt.exchange(false))
        slot.keyed.store(false);
    return whole;
}

// Async-signal-safe. Makes `frame` the frame in flight, `sent` bytes of it on the wire already; `owed`:
// a release (the transmitter counts as keyed until it is whole). The serial it is put in flight under.
unsigned putInFlight(FatalSlot &slot, const char *frame, int length, int sent, bool owed)
{
    for (int i = 0; i < length; ++i)
        slot.inflight[i] = frame[i];
    const unsigned serial = slot.inflightSerial.fetch_add(1) + 1;
    slot.inflightSent.store(sent);
    slot.inflightLength.store(length);
    slot.debt.store(owed);
    return serial;
}

// Async-signal-safe. A frame of the release's own (the release, the farewell) is the frame in flight
// from its first byte on, as every other writer's is: a line that takes a part of it and holds the
// rest leaves that rest owed, and no writer after it writes the frame again from its first byte
// into the radio's framing. `owed`: the release (the transmitter counts as keyed until it is whole).
bool writeAsInflight(FatalSlot &slot, int fd, const char *frame, int length, bool owed)
{
    if (length <= 0)
        return true;
    putInFlight(slot, frame, length, 0, owed);
    return writeInflightRest(slot, fd);
}

// The frame in flight is the farewell, with nothing of it owed.
bool farewellWhole(const FatalSlot &slot)
{
    const int length = slot.inflightLength.load();
    if (length <= 0 || slot.debt.load() || slot.inflightSent.load() < length || length != slot.farewellLength.load())
        return false;
    for (int i = 0; i < length; ++i)
        if (slot.inflight[i] != slot.farewell[i])
            return false;
    return true;
}

// Async-signal-safe: write(2), poll(2) and ioctl(2) only. The rest of a frame going out byte by byte
// first, then the release and the farewell as asked, then the lines dropped. True when every frame
// asked for went out whole; `releaseWent` (when given) tells whether the release did.
bool writeRelease(FatalSlot &slot, int fd, bool release, bool farewell, bool *releaseWent = nullptr)
{
    bool whole = true;
    const int inflight = slot.inflightLength.load();
    const int sent = slot.inflightSent.load();
    if (inflight > 0 && sent == 0 && !slot.debt.load()) {
        // A frame not begun (its first byte still waits for the wire): it is set aside, and its
        // writer writes it after the release, if at all.
        slot.inflightLength.store(0);
    } else if (inflight > 0 && sent < inflight) {
        // The rest of a frame begun goes first (a release's own that a line held among them).
        whole = writeInflightRest(slot, fd);
        // The farewell's rest completed (CAT OFF cut short by a hold): it is the last frame.
        if (whole && farewellWhole(slot))
            slot.farewellOut.store(true);
    }
    if (slot.farewellOut.load()) {
        // CAT OFF is on the wire already: no frame after it, only the lines dropped.
        release = farewell = false;
    }
    if (release && whole)
        whole = writeAsInflight(slot, fd, slot.frame, slot.frameLength.load(), true);
    if (releaseWent)
        *releaseWent = release && whole;
    if (farewell && whole)
        whole = writeAsInflight(slot, fd, slot.farewell, slot.farewellLength.load(), false);
    if (int lines = slot.lines.load())
        ::ioctl(fd, TIOCMBIC, &lines);  // refused on a pseudo-terminal, which has no lines
    return whole;
}

enum class ReleaseKind { Fatal, End, SignOff };

// The release of every open port with the duty, in step with its writes; it returns once the
// release (and the farewell when asked) is on the wire, whoever wrote it. False when a port did not
// take one of them (a device gone, a flow held beyond the bound).
bool releaseAll(ReleaseKind kind) noexcept
{
    const int saved = errno;
    bool whole = true;
    for (FatalSlot &slot : g_fatal) {
        if (slot.fd.load() < 0)
            continue;
        // A fatal release and the sign-off leave the port silent: a write that another thread
        // tries from now on is refused. The release at the end's beginning leaves it writing (the
        // way out's own frames follow), and goes out each time it is asked.
        if (kind == ReleaseKind::SignOff)
            slot.farewellOwed.store(true);
        if (kind != ReleaseKind::End)
            slot.silent.store(true);
        // The PTT lines need no room in the output: they drop now, never behind a write that the
        // line holds.
        dropLinesAtOnce(slot, slot.lines.load());
        // At the end's beginning a port that keys by a line only has nothing more to write: the
        // way out's own frames follow.
        if (kind == ReleaseKind::End && slot.frameLength.load() == 0 && !slot.debt.load())
            continue;
        const bool held = seizeWire(slot);
        // Under the wire's turn a port that closes meanwhile has withdrawn its descriptor first.
        if (const int fd = slot.fd.load(); fd >= 0) {
            // What a release before this one wrote is not written again: the port has been silent
            // since, and the farewell stays the last frame.
            const bool release = !slot.released.load();
            const bool farewell = kind == ReleaseKind::SignOff && !slot.signedOff.load();
            // Marked only once written: a later caller that finds it unwritten tries again.
            bool releaseWent = false;
            const bool written = writeRelease(slot, fd, release, farewell, &releaseWent);
            if ((written || releaseWent) && kind != ReleaseKind::End)
                slot.released.store(true);
            if (written && farewell)
                slot.signedOff.store(true);
            whole = whole && written;
        } else if (kind == ReleaseKind::SignOff) {
            // Closed meanwhile: what it owed went out only if its close wrote it, or CAT OFF (which
            // goes only after a release the port owed) was on the wire before.
            whole = whole && (slot.farewellOut.load() || (slot.released.load() && slot.signedOff.load()));
        }
        if (held)
            giveWire(slot);
    }
    errno = saved;
    return whole;
}

// The port's slot is taken or opened anew: nothing released, nothing in flight.
void freshSlot(FatalSlot &slot)
{
    slot.silent.store(false);
    slot.released.store(false);
    slot.signedOff.store(false);
    slot.farewellOut.store(false);
    slot.farewellOwed.store(false);
    slot.inflightLength.store(0);
    slot.inflightSent.store(0);
    slot.debt.store(false);
    slot.keyed.store(false);
}

// A frame of the port's is on the wire in part: the radio reads the bytes after it as its rest.
bool frameBroken(const FatalSlot &slot)
{
    const int sent = slot.inflightSent.load();
    return sent > 0 && sent < slot.inflightLength.load();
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
                freshSlot(slot);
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
    const auto copy = [](char *to, const QByteArray &from) {
        const int length = int(std::min<qsizetype>(from.size(), qsizetype(sizeof slot->frame)));
        std::memcpy(to, from.constData(), size_t(length));
        return length;
    };
    withdrawFd(*slot);
    slot->frameLength.store(0);
    slot->farewellLength.store(0);
    slot->frameLength.store(copy(slot->frame, m_fatalRelease.frame));
    slot->farewellLength.store(copy(slot->farewell, m_fatalRelease.farewell));
    slot->lines.store((m_fatalRelease.rts ? TIOCM_RTS : 0) | (m_fatalRelease.dtr ? TIOCM_DTR : 0));
    if (!m_fatalRelease.farewell.isEmpty())
        slot->farewellOut.store(false);
    slot->fd.store(portOpen() ? m_backend->nativeHandle() : -1);
}

void CommPort::withdrawFatalRelease()
{
    FatalSlot *slot = slotOf(this);
    if (!slot)
        return;
    // Under the wire's turn: a release under way on another thread is over before the descriptor
    // goes (and its number can be given to another file), also on a port it has made silent.
    const bool held = seizeWire(*slot);
    // A release that silenced the port may not have come to the wire yet (the port's own thread
    // took the turn first, on its way to closing): what it owes goes out now, before the
    // descriptor it would have written to is gone.
    if (const int fd = slot->fd.load(); fd >= 0 && slot->silent.load()) {
        const bool release = !slot->released.load();
        const bool farewell = slot->farewellOwed.load() && !slot->signedOff.load();
        bool releaseWent = false;
        const bool written = writeRelease(*slot, fd, release, farewell, &releaseWent);
        if (written || releaseWent)
            slot->released.store(true);
        if (written && farewell)
            slot->signedOff.store(true);
    }
    withdrawFd(*slot);
    if (held)
        giveWire(*slot);
}

bool CommPort::releaseOnFatalExit() noexcept { return releaseAll(ReleaseKind::Fatal); }

void CommPort::releaseForEnd() noexcept
{
    g_ending.store(true);
    releaseAll(ReleaseKind::End);
}

bool CommPort::signOff() noexcept
{
    g_ending.store(true);
    return releaseAll(ReleaseKind::SignOff);
}

bool CommPort::endBegun() noexcept { return g_ending.load(); }

bool CommPort::frameLeftUnfinished() noexcept
{
    for (const FatalSlot &slot : g_fatal)
        if (frameBroken(slot))
            return true;
    return false;
}

bool CommPort::keyLeftUnreleased() noexcept
{
    for (const FatalSlot &slot : g_fatal)
        if (slot.keyed.load())
            return true;
    return false;
}

bool CommPort::givingWay() const
{
    if (!m_writeGivesWay)
        return false;
    if (releaseAsked())
        return true;
    const FatalSlot *slot = slotOf(this);
    return slot && slot->wanted.load() > 0;
}

bool CommPort::releaseLeftUnwritten() noexcept
{
    for (const FatalSlot &slot : g_fatal) {
        // A key that went out with no whole release behind it, whether or not the port is still
        // open (a close under way withdraws the descriptor, not the key).
        if (slot.keyed.load())
            return true;
        if (slot.fd.load() < 0)
            continue;
        if (slot.debt.load() || (slot.silent.load() && !slot.released.load() && slot.frameLength.load() > 0))
            return true;
    }
    return false;
}

bool CommPort::releaseDutyOpen() noexcept
{
    for (const FatalSlot &slot : g_fatal)
        if (slot.fd.load() >= 0)
            return true;
    return false;
}

void CommPort::clearEndForTests() { g_ending.store(false); }

void CommPort::setReleaseWriteForTests(LineWrite write) { g_lineWrite.store(write ? write : ::write); }

void CommPort::keepAsyncSignalsAway()
{
    sigset_t set;
    sigfillset(&set);
    // A fault's signal comes to the thread that made it, whatever the mask says.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
        sigdelset(&set, sig);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

bool CommPort::silenced() const
{
    const FatalSlot *slot = slotOf(this);
    return slot && slot->silent.load();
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
    if (open && g_ending.load()) {
        m_lastError = QStringLiteral("the program is ending");
        return false;
    }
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
    m_backend->setGiveWayCheck([this] { return givingWay(); });
    if (FatalSlot *slot = slotOf(this))
        freshSlot(*slot);
    // Opening raises both lines on Linux; put them where the program wants them at once.
    m_backend->setRts(m_rts);
    m_backend->setDtr(m_dtr);
    if (m_inputDiscarded)
        m_backend->setInputDiscarded(true);
    // On the thread that does the I/O, wherever this object lives.
    connect(m_backend.get(), &CommBackend::aboutToFail, this, &CommPort::releaseBeforeLoss, Qt::DirectConnection);
    connect(m_backend.get(), &CommBackend::failed, this, &CommPort::onBackendFailed, Qt::DirectConnection);
    publishFatalRelease();
    noteOpen();
    return true;
}

void CommPort::releaseBeforeLoss()
{
    // A port with a transmitter to release is given up only after its release was tried: whatever
    // keyed it (a frame, a raised line), the device may still take the release as it goes.
    FatalSlot *slot = slotOf(this);
    if (!slot)
        return;
    // The failing write may be this thread's own, under the wire's turn: then it goes on without.
    const bool held = seizeWire(*slot);
    if (const int fd = slot->fd.load(); fd >= 0)
        writeRelease(*slot, fd, !slot->released.load(), false);
    // The descriptor closes next: no release writes to its number from now on.
    withdrawFd(*slot);
    if (held)
        giveWire(*slot);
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
    setLine(true, on);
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
    setLine(false, on);
}

void CommPort::setLine(bool rts, bool on)
{
    if (!portOpen())
        return;
    FatalSlot *slot = slotOf(this);
    // Raised, a line may key the transmitter: not once the port is released or the end has begun.
    // Nor once a drop at once (dropLinesNow) has come since it was asked.
    const auto refused = [&] { return on && (silenced() || g_ending.load() || !(rts ? m_rts : m_dtr).load()); };
    if (refused() || (slot && !takeWire(*slot)))
        return;
    if (!refused()) {
        if (rts)
            m_backend->setRts(on);
        else
            m_backend->setDtr(on);
    }
    if (slot)
        giveWire(*slot);
}

bool CommPort::dsrHolding()
{
    if (elsewhere())
        return onIoThread(false, [this] { return dsrHolding(); });
    return portOpen() && m_backend->dsr();
}

bool CommPort::completeRest(void *slotPointer, bool bytewise, bool mayGiveWay)
{
    // Under the wire's turn. The rest of a frame begun (an ordinary one cut short, or the release
    // owed) goes before any other byte of the port's, whoever asks what: the radio reads the bytes
    // after a part of a frame as its rest. A bound ends this try only; the rest stays owed.
    auto *slot = static_cast<FatalSlot *>(slotPointer);
    for (;;) {
        const int length = slot->inflightLength.load();
        const int sent = slot->inflightSent.load();
        if (length <= 0 || sent >= length)
            return true;
        if (sent == 0 && !slot->debt.load()) {
            // Not begun: nothing of it reached the radio, and nothing is owed.
            slot->inflightLength.store(0);
            return true;
        }
        const int chunk = bytewise ? 1 : length - sent;
        const QByteArray bytes(slot->inflight + sent, chunk);
        if (m_tap)
            m_tap(true, bytes);
        m_writeGivesWay = mayGiveWay;
        const qint64 took = m_backend->write(bytes);
        m_writeGivesWay = false;
        if (took > 0)
            slot->inflightSent.store(sent + int(took));
        if (took > 0 && sent + int(took) >= length && slot->debt.exchange(false))
            slot->keyed.store(false);
        if (took < chunk) {
            if (took < 0)
                noteOpen();
            return false;
        }
    }
}

bool CommPort::restWaitsElsewhere(void *slotPointer, bool mayGiveWay)
{
    // Not under the wire's turn: the write gave way to a release from a handler or another thread,
    // which completes the rest before its own; the writer tries again after it (unless it left
    // the port silent).
    auto *slot = static_cast<FatalSlot *>(slotPointer);
    return mayGiveWay && !releaseAsked() && slot->wanted.load() > 0 && portOpen() && !slot->silent.load();
}

void CommPort::noteKey(void *slotPointer, const QByteArray &frame, qint64 took)
{
    auto *slot = static_cast<FatalSlot *>(slotPointer);
    if (took > 0 && !m_fatalRelease.key.isEmpty() && frame == m_fatalRelease.key)
        slot->keyed.store(true);
    else if (took == frame.size() && !m_fatalRelease.frame.isEmpty() && frame == m_fatalRelease.frame)
        slot->keyed.store(false);
}

bool CommPort::output(const QByteArray &bytes)
{
    if (elsewhere())
        return onIoThread(false, [this, bytes] { return output(bytes); });
    m_gaveWay = false;
    if (!portOpen() || silenced())
        return false;
    FatalSlot *slot = slotOf(this);
    if (!slot) {
        if (m_tap)
            m_tap(true, bytes);
        const bool written = m_backend->write(bytes) == bytes.size();
        if (!written)
            noteOpen();
        return written;
    }
    // A release asked goes first: a write gives way to it, before it begins or while the line holds
    // it, but never CAT OFF.
    const bool mayGiveWay = bytes != m_fatalRelease.farewell;
    const bool fits = bytes.size() <= qsizetype(sizeof slot->inflight);
    bool begun = false;  // this frame is the frame in flight: a part of it is on the wire
    for (;;) {
        if (!takeWire(*slot))
            return false;
        // Once the end has begun the key never goes out (the rest of one begun does); the release
        // and CAT OFF do.
        if (!begun && g_ending.load() && !m_fatalRelease.key.isEmpty() && bytes == m_fatalRelease.key) {
            giveWire(*slot);
            return false;
        }
        if (!completeRest(slot, false, mayGiveWay)) {
            // The line holds the rest of a frame begun (this one or an earlier one): nothing else goes
            // now, and the rest stays owed.
            const bool retry = restWaitsElsewhere(slot, mayGiveWay);
            giveWire(*slot);
            noteOpen();
            if (retry)
                continue;  // a release from elsewhere completes it first; then this frame
            m_gaveWay = !begun && mayGiveWay && releaseAsked() && portOpen();
            return false;
        }
        if (begun) {
            // Its rest went (by this writer or by a release from elsewhere): whole on the wire.
            noteFarewell(slot, bytes, true);
            giveWire(*slot);
            return true;
        }
        if (mayGiveWay && releaseAsked()) {
            giveWire(*slot);
            m_gaveWay = true;
            return false;
        }
        if (m_tap)
            m_tap(true, bytes);
        m_writeGivesWay = mayGiveWay;
        const qint64 took = m_backend->write(bytes);
        m_writeGivesWay = false;
        const bool written = took == bytes.size();
        noteKey(slot, bytes, took);
        noteFarewell(slot, bytes, written);
        if (written || took < 0) {
            giveWire(*slot);
            if (!written)
                noteOpen();
            return written;
        }
        if (took > 0 && fits) {
            // Cut short: its rest is the frame in flight, owed before any other byte.
            putInFlight(*slot, bytes.constData(), int(bytes.size()), int(took), false);
            begun = true;
        }
        const bool elsewhereWaits = mayGiveWay && slot->wanted.load() > 0 && (begun || took == 0);
        if (mayGiveWay && releaseAsked() && !elsewhereWaits) {
            // The link's release goes first (after the rest, which it completes).
            m_gaveWay = took == 0;
            giveWire(*slot);
            noteOpen();
            return false;
        }
        giveWire(*slot);
        if (!elsewhereWaits) {
            // The room bound passed: what is begun stays owed, and goes first next time.
            noteOpen();
            return false;
        }
        // A release from a handler or another thread goes first (completing the rest of this
        // frame); this frame goes after it, if still wanted.
        if (slot->silent.load())
            return false;
    }
}

bool CommPort::outputBytewise(const QByteArray &frame)
{
    if (elsewhere())
        return onIoThread(false, [this, frame] { return outputBytewise(frame); });
    FatalSlot *slot = slotOf(this);
    const int length = int(frame.size());
    if (!slot || length > int(sizeof slot->inflight)) {
        for (char b : frame)
            if (!output(QByteArray(1, b)))
                return false;
        return true;
    }
    m_gaveWay = false;
    const bool isKey = !m_fatalRelease.key.isEmpty() && frame == m_fatalRelease.key;
    if (!portOpen() || silenced() || (g_ending.load() && isKey))
        return false;
    const bool mayGiveWay = frame != m_fatalRelease.farewell;
    for (;;) {
        if (!takeWire(*slot))
            return false;
        if (g_ending.load() && isKey) {
            giveWire(*slot);
            return false;
        }
        if (!completeRest(slot, true, mayGiveWay)) {
            // The rest of an earlier frame is held: this one does not begin.
            const bool retry = restWaitsElsewhere(slot, mayGiveWay);
            giveWire(*slot);
            noteOpen();
            if (retry)
                continue;
            m_gaveWay = mayGiveWay && releaseAsked() && portOpen();
            return false;
        }
        if (mayGiveWay && releaseAsked()) {
            // A release asked goes first.
            giveWire(*slot);
            m_gaveWay = true;
            return false;
        }
        // Published before its first byte: a release from now on sets it aside while none of it
        // is on the wire, and completes it first once a byte is.
        const unsigned serial = putInFlight(*slot, frame.constData(), length, 0, false);
        giveWire(*slot);
        bool again = false;
        for (int i = 0; i < length;) {
            if (!portOpen() || !takeWire(*slot))
                return false;
            if (slot->inflightSerial.load() != serial) {
                // A release from elsewhere put a frame of its own in flight: it set this one aside
                // before its first byte (it goes after), or completed its rest first.
                giveWire(*slot);
                if (i == 0) {
                    again = true;
                    break;
                }
                return true;
            }
            if (slot->inflightLength.load() != length || slot->inflightSent.load() != i) {
                giveWire(*slot);
                if (i == 0 && slot->inflightLength.load() == 0) {
                    // Set aside by a release from elsewhere before its first byte: it goes after.
                    again = true;
                    break;
                }
                // A release came between two bytes: it sent the rest of the frame before its own.
                return slot->inflightSent.load() >= length;
            }
            if (i == 0 && g_ending.load() && isKey) {
                slot->inflightLength.store(0);
                giveWire(*slot);
                return false;
            }
            const QByteArray one(1, frame[i]);
            if (m_tap)
                m_tap(true, one);
            m_writeGivesWay = mayGiveWay;
            const qint64 took = m_backend->write(one);
            m_writeGivesWay = false;
            const bool written = took == 1;
            noteKey(slot, frame, written ? (i + 1 == length ? length : 1) : 0);
            if (written)
                slot->inflightSent.store(++i);
            if (i == length)
                noteFarewell(slot, frame, written);
            if (written) {
                giveWire(*slot);
                continue;
            }
            if (i == 0)
                slot->inflightLength.store(0);  // nothing of it on the wire: no frame in flight
            if (took < 0 || !portOpen()) {
                giveWire(*slot);
                noteOpen();
                return false;
            }
            const bool elsewhereWaits = mayGiveWay && slot->wanted.load() > 0;
            if (mayGiveWay && releaseAsked() && !elsewhereWaits) {
                // The link's release goes first, completing what is begun of this frame.
                m_gaveWay = i == 0;
                giveWire(*slot);
                return false;
            }
            giveWire(*slot);
            if (!elsewhereWaits) {
                // The room bound passed: what is begun stays owed, and goes first next time.
                noteOpen();
                return false;
            }
            // A release from elsewhere goes first: it completes what is begun, or this frame
            // begins again after it.
            if (slot->silent.load())
                return false;
            if (i == 0) {
                again = true;
                break;
            }
        }
        if (!again)
            return true;
    }
}

CommPort::Debt CommPort::payRelease(const QByteArray &frame, bool bytewise)
{
    if (elsewhere())
        return onIoThread(Debt::Void, [this, frame, bytewise] { return payRelease(frame, bytewise); });
    Debt debt = tryRelease(frame, bytewise);
    // Paid or void, it answers every ask so far: the link wrote nothing else since the first try.
    if (debt != Debt::Owed)
        answerReleases();
    return debt;
}

CommPort::Debt CommPort::tryRelease(const QByteArray &frame, bool bytewise)
{
    const bool owedBefore = std::exchange(m_releaseOwed, false);
    if (!portOpen())
        return Debt::Void;
    FatalSlot *slot = slotOf(this);
    if (!slot || frame.isEmpty() || frame.size() > qsizetype(sizeof slot->inflight)) {
        answerReleases();  // written as an ordinary frame, which gives way to no earlier ask
        return (bytewise ? outputBytewise(frame) : output(frame)) ? Debt::Paid : Debt::Void;
    }
    if (!takeWire(*slot)) {
        // Silenced: the release that did it wrote what this port owed, unless the line refused it.
        return !slot->debt.load() && slot->released.load() ? Debt::Paid : Debt::Void;
    }
    // A release from elsewhere completed the rest of an earlier try: paid.
    if (owedBefore && !slot->debt.load()) {
        giveWire(*slot);
        return Debt::Paid;
    }
    // A frame begun before it (an ordinary one the line took part of, or the rest of this release
    // from an earlier try) is completed first: the radio reads whole frames.
    const bool releaseBegun = owedBefore && slot->debt.load();
    m_backend->setRoomWaitNotice(m_releaseWaitNotice);
    bool whole = completeRest(slot, bytewise, false);
    if (whole && !releaseBegun) {
        // Published before its first byte: from now on a release from elsewhere completes it first.
        putInFlight(*slot, frame.constData(), int(frame.size()), 0, true);
        whole = completeRest(slot, bytewise, false);
    }
    if (m_backend)
        m_backend->setRoomWaitNotice({});
    giveWire(*slot);
    if (whole)
        return Debt::Paid;
    if (!portOpen())
        return Debt::Void;
    // Owed: the release itself is in flight, or the rest of a frame before it is.
    m_releaseOwed = slot->debt.load();
    return Debt::Owed;
}

void CommPort::dropLinesNow(bool rts, bool dtr)
{
    if (rts)
        m_rts = false;
    if (dtr)
        m_dtr = false;
    if (FatalSlot *slot = slotOf(this))
        dropLinesAtOnce(*slot, (rts ? TIOCM_RTS : 0) | (dtr ? TIOCM_DTR : 0));
}

void CommPort::noteFarewell(void *slotPointer, const QByteArray &frame, bool written)
{
    // Under the wire's turn, as the write ends: a release that comes next finds it out.
    auto *slot = static_cast<FatalSlot *>(slotPointer);
    if (slot && written && !m_fatalRelease.farewell.isEmpty() && frame == m_fatalRelease.farewell)
        slot->farewellOut.store(true);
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
