// The release of a program on its way out, against a link that writes its frames one byte a write
// (the "japanese" byte path) and is slow between the bytes: whatever thread or handler releases, and
// whenever, the radio reads whole frames, the release among them, and no byte of the link's after it.
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <thread>
#include <unistd.h>

namespace pelorin::test {
namespace {

const QByteArray kRelease("\x00\x00\x00\x00\x88", 5);
const QByteArray kFarewell("\x00\x00\x00\x00\x80", 5);
const QByteArray kKey("\x00\x00\x00\x00\x08", 5);
const QByteArray kTune("\x14\x52\x00\x00\x01", 5);

// A line whose every write waits a moment before it reaches the wire: the write end of a pipe,
// which the release writes to as well (its descriptor is the line's).
class SlowLine : public CommBackend {
public:
    explicit SlowLine(int wire, unsigned seed, int mostUs = 300) : m_wire(wire), m_mostUs(mostUs), m_random(seed) { }
    bool open(const LineSettings &, QString *) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool applySettings(const LineSettings &) override { return true; }
    qint64 write(const QByteArray &bytes) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(m_random() % unsigned(m_mostUs)));
        return ::write(m_wire, bytes.constData(), size_t(bytes.size()));
    }
    qint64 bytesAvailable() override { return 0; }
    QByteArray readAll() override { return {}; }
    void clearInput() override { }
    bool waitForInput(int) override { return false; }
    void setRts(bool) override { }
    void setDtr(bool) override { }
    bool dsr() override { return false; }
    int nativeHandle() const override { return m_open ? m_wire : -1; }

private:
    int m_wire;
    int m_mostUs;
    bool m_open = false;
    std::minstd_rand m_random;
};

enum class Release {
    Fatal,    // a fatal signal's handler on another thread: the port silent after it
    EndByHandler,  // a terminating signal's handler: the link goes on writing, but never its key
    SignOff,  // the end watch's: the release and CAT OFF, the port silent after them
};

// The handler of this test's own signal: the release of a terminating signal.
void onEndSignal(int) { CommPort::releaseForEnd(); }

TEST(ReleaseInStep, NoReleaseBreaksAFrameWrittenByteByByteAndNoByteOfTheLinkFollowsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    struct sigaction sa {};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(::sigaction(SIGUSR2, &sa, &old), 0);

    std::mt19937 random(20261215);
    int broken = 0;
    for (const Release kind : {Release::Fatal, Release::EndByHandler, Release::SignOff}) {
        SCOPED_TRACE(int(kind));
        for (int run = 0; run < 200; ++run) {
            SCOPED_TRACE(run);
            int wire[2];
            ASSERT_EQ(::pipe2(wire, O_CLOEXEC), 0);
            const unsigned seed = random();
            CommPort::setBackendFactory([&](const QString &) { return std::make_unique<SlowLine>(wire[1], seed); });
            CommPort port;
            port.setFatalRelease({kRelease, false, false, kFarewell, kKey});
            ASSERT_TRUE(port.setPortOpen(true));

            // The link: tuning and keying frames, a byte a write, on a thread that takes no
            // asynchronous signal (as the link's own does), until the port refuses.
            std::atomic<bool> stop{false};
            std::thread link([&] {
                CommPort::keepAsyncSignalsAway();
                for (int i = 0; !stop.load(); ++i)
                    if (!port.outputBytewise(i % 3 == 2 ? kKey : kTune) && kind != Release::EndByHandler)
                        break;
            });
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
            switch (kind) {
            case Release::Fatal:
                std::thread([] { CommPort::releaseOnFatalExit(); }).join();
                break;
            case Release::EndByHandler:
                ::pthread_kill(::pthread_self(), SIGUSR2);  // the handler runs here, beside the link
                break;
            case Release::SignOff:
                std::thread([] { CommPort::signOff(); }).join();
                break;
            }
            // The link goes on a moment after the release.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            stop = true;
            link.join();
            port.setPortOpen(false);
            CommPort::setBackendFactory({});
            CommPort::clearEndForTests();
            ::close(wire[1]);
            QByteArray got;
            char buf[512];
            for (ssize_t n; (n = ::read(wire[0], buf, sizeof buf)) > 0;)
                got.append(buf, n);
            ::close(wire[0]);

            // Whole frames only, each one the link's or the release's.
            QList<QByteArray> frames;
            for (qsizetype at = 0; at + 5 <= got.size(); at += 5)
                frames << got.mid(at, 5);
            const qsizetype released = frames.indexOf(kRelease);
            bool whole = got.size() % 5 == 0 && released >= 0;
            for (const QByteArray &f : frames)
                whole = whole && (f == kTune || f == kKey || f == kRelease || f == kFarewell);
            if (!whole) {
                ++broken;
                ADD_FAILURE() << "broken: " << got.toHex(' ').toStdString();
                continue;
            }
            switch (kind) {
            case Release::Fatal:
                EXPECT_EQ(released, frames.size() - 1) << got.toHex(' ').toStdString();
                break;
            case Release::EndByHandler:
                // The link writes on, but never its key again.
                EXPECT_EQ(frames.indexOf(kKey, released), -1) << got.toHex(' ').toStdString();
                break;
            case Release::SignOff:
                EXPECT_EQ(released, frames.size() - 2) << got.toHex(' ').toStdString();
                EXPECT_EQ(frames.last(), kFarewell);
                break;
            }
        }
    }
    EXPECT_EQ(broken, 0);
    ::sigaction(SIGUSR2, &old, nullptr);
    SettingsStore::setFolder(QString());
}

// ---- Two releases that meet --------------------------------------------------------------------------
// Whoever comes to a release while another is under way returns only once that release is on the
// wire: the process may end the moment it returns (the exit-time release ends in the process's exit,
// a fatal handler's in the signal's end, the second signal's and the watch's too). The first
// release is under way on one thread or handler, the second comes a moment later on another, and
// what is on the wire when the second returns is all the radio would get.

// Where a release runs: on a thread of its own (the display watch, the end watch, the window's
// thread in its exit) or in a signal's handler on a thread that takes it.
enum class On { Thread, Handler };

struct Releaser {
    Release kind;
    On on;
};

struct Meeting {
    const char *name;
    Releaser first, second;
};

void PrintTo(const Meeting &m, std::ostream *os) { *os << m.name; }

void release(Release kind) noexcept
{
    switch (kind) {
    case Release::Fatal:
        CommPort::releaseOnFatalExit();
        break;
    case Release::EndByHandler:
        CommPort::releaseForEnd();
        break;
    case Release::SignOff:
        CommPort::signOff();
        break;
    }
}

// What the handlers run, and the wire as the second release found it when it returned (read there,
// with read(2) only).
std::atomic<Release> g_firstKind{Release::Fatal}, g_secondKind{Release::Fatal};
int g_wireOut = -1;
char g_atReturn[4096];
std::atomic<int> g_atReturnLength{0};

void readWireAtReturn() noexcept
{
    int length = 0;
    for (ssize_t n; length < int(sizeof g_atReturn) &&
                    (n = ::read(g_wireOut, g_atReturn + length, sizeof g_atReturn - size_t(length))) > 0;)
        length += int(n);
    g_atReturnLength.store(length);
}

void onFirstSignal(int) { release(g_firstKind.load()); }
void onSecondSignal(int)
{
    release(g_secondKind.load());
    readWireAtReturn();
}

QList<QByteArray> framesOf(const QByteArray &bytes)
{
    QList<QByteArray> frames;
    for (qsizetype at = 0; at + 5 <= bytes.size(); at += 5)
        frames << bytes.mid(at, 5);
    return frames;
}

class ReleasesMeet : public ::testing::TestWithParam<Meeting> { };

TEST_P(ReleasesMeet, TheLaterReturnsOnlyOnceTheReleaseIsOnTheWire)
{
    const Meeting &m = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    struct sigaction old1 {}, old2 {};
    sa.sa_handler = onFirstSignal;
    ASSERT_EQ(::sigaction(SIGUSR1, &sa, &old1), 0);
    sa.sa_handler = onSecondSignal;
    ASSERT_EQ(::sigaction(SIGUSR2, &sa, &old2), 0);
    g_firstKind = m.first.kind;
    g_secondKind = m.second.kind;
    // The farewell goes last when either release is the sign-off; else the release.
    const bool signsOff = m.first.kind == Release::SignOff || m.second.kind == Release::SignOff;

    std::mt19937 random(20261216);
    int lost = 0;
    for (int run = 0; run < 200; ++run) {
        SCOPED_TRACE(run);
        int wire[2];
        ASSERT_EQ(::pipe2(wire, O_CLOEXEC), 0);
        ::fcntl(wire[0], F_SETFL, ::fcntl(wire[0], F_GETFL) | O_NONBLOCK);
        g_wireOut = wire[0];
        g_atReturnLength = -1;
        const unsigned seed = random();
        // Each one-byte write slowed up to 2 ms: the link holds the wire that long, and a release
        // that waits for it waits that long between its mark and its write.
        CommPort::setBackendFactory([&](const QString &) { return std::make_unique<SlowLine>(wire[1], seed, 2000); });
        CommPort port;
        port.setFatalRelease({kRelease, false, false, kFarewell, kKey});
        ASSERT_TRUE(port.setPortOpen(true));
        std::atomic<bool> stop{false};
        std::thread link([&] {
            CommPort::keepAsyncSignalsAway();
            // On until the end, refused or not: a link that writes whatever comes.
            for (int i = 0; !stop.load(); ++i)
                if (!port.outputBytewise(i % 3 == 2 ? kKey : kTune))
                    std::this_thread::yield();
        });
        // A thread for each releaser: it releases itself, or takes the signal whose handler does.
        const auto start = [](const Releaser &r, int sig, bool second) {
            return std::thread([r, sig, second] {
                if (r.on == On::Handler) {
                    ::pthread_kill(::pthread_self(), sig);
                    return;
                }
                release(r.kind);
                if (second)
                    readWireAtReturn();
            });
        };
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        std::thread first = start(m.first, SIGUSR1, false);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        std::thread second = start(m.second, SIGUSR2, true);
        second.join();
        first.join();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        stop = true;
        link.join();
        port.setPortOpen(false);
        CommPort::setBackendFactory({});
        CommPort::clearEndForTests();
        ::close(wire[1]);
        ASSERT_GE(g_atReturnLength.load(), 0);
        const QByteArray atReturn(g_atReturn, g_atReturnLength.load());
        QByteArray after;
        char buf[512];
        for (ssize_t n; (n = ::read(wire[0], buf, sizeof buf)) > 0;)
            after.append(buf, n);
        ::close(wire[0]);

        // When the second returned: whole frames, the release after the link's last (the farewell
        // the last frame when the second signs off). After it nothing but a first's farewell.
        const QList<QByteArray> then = framesOf(atReturn);
        qsizetype lastOfLink = -1;
        for (qsizetype i = 0; i < then.size(); ++i)
            if (then[i] == kTune || then[i] == kKey)
                lastOfLink = i;
        const bool onTheWire = atReturn.size() % 5 == 0 && then.indexOf(kRelease, lastOfLink + 1) >= 0 &&
                               (m.second.kind != Release::SignOff || then.last() == kFarewell);
        if (!onTheWire) {
            ++lost;
            ADD_FAILURE() << "when the second returned: " << atReturn.toHex(' ').toStdString();
            continue;
        }
        const QByteArray written = atReturn + after;
        const QList<QByteArray> all = framesOf(written);
        EXPECT_EQ(written.size() % 5, 0) << written.toHex(' ').toStdString();
        EXPECT_EQ(all.last(), signsOff ? kFarewell : kRelease) << written.toHex(' ').toStdString();
        if (signsOff) {
            EXPECT_EQ(all.lastIndexOf(kRelease), all.size() - 2) << written.toHex(' ').toStdString();
        }
    }
    EXPECT_EQ(lost, 0);
    ::sigaction(SIGUSR1, &old1, nullptr);
    ::sigaction(SIGUSR2, &old2, nullptr);
    SettingsStore::setFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(
    Meetings, ReleasesMeet,
    ::testing::Values(
        // The display watch's release, then the toolkit's exit() and its exit-time release.
        Meeting{"DisplayWatchThenExitTime", {Release::Fatal, On::Thread}, {Release::Fatal, On::Thread}},
        // A fatal signal's handler, then the exit-time release (or the other way round).
        Meeting{"FatalHandlerThenExitTime", {Release::Fatal, On::Handler}, {Release::Fatal, On::Thread}},
        Meeting{"ExitTimeThenFatalHandler", {Release::Fatal, On::Thread}, {Release::Fatal, On::Handler}},
        // The end watch's sign-off, then a fatal signal's handler.
        Meeting{"EndWatchThenFatalHandler", {Release::SignOff, On::Thread}, {Release::Fatal, On::Handler}},
        // A fatal release, then the end watch's sign-off: CAT OFF still last.
        Meeting{"FatalThenEndWatch", {Release::Fatal, On::Thread}, {Release::SignOff, On::Thread}},
        // A terminating signal's release, then a second signal's sign-off.
        Meeting{"EndThenSecondSignal", {Release::EndByHandler, On::Handler}, {Release::SignOff, On::Handler}}),
    [](const ::testing::TestParamInfo<Meeting> &info) { return std::string(info.param.name); });

// Once the end has begun no port opens again and no line is raised; a release and a write that is
// not the key still go.
TEST(ReleaseInStep, OnceTheEndHasBegunNoPortOpensAndNothingKeys)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    int wire[2];
    ASSERT_EQ(::pipe2(wire, O_CLOEXEC | O_NONBLOCK), 0);
    CommPort::setBackendFactory([&](const QString &) { return std::make_unique<SlowLine>(wire[1], 1); });
    CommPort port, other;
    port.setFatalRelease({kRelease, false, false, kFarewell, kKey});
    ASSERT_TRUE(port.setPortOpen(true));
    CommPort::releaseForEnd();
    EXPECT_TRUE(CommPort::endBegun());
    EXPECT_FALSE(port.output(kKey));
    EXPECT_FALSE(port.outputBytewise(kKey));
    EXPECT_TRUE(port.output(kRelease));
    EXPECT_TRUE(port.outputBytewise(kFarewell));
    EXPECT_FALSE(other.setPortOpen(true));
    EXPECT_EQ(other.lastError(), QStringLiteral("the program is ending"));
    QByteArray got;
    char buf[64];
    for (ssize_t n; (n = ::read(wire[0], buf, sizeof buf)) > 0;)
        got.append(buf, n);
    EXPECT_EQ(got, kRelease + kRelease + kFarewell);
    port.setPortOpen(false);
    CommPort::clearEndForTests();
    CommPort::setBackendFactory({});
    ::close(wire[0]);
    ::close(wire[1]);
    SettingsStore::setFolder(QString());
}

}  // namespace
}  // namespace pelorin::test
