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
    explicit SlowLine(int wire, unsigned seed) : m_wire(wire), m_random(seed) { }
    bool open(const LineSettings &, QString *) override { return m_open = true; }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    bool applySettings(const LineSettings &) override { return true; }
    qint64 write(const QByteArray &bytes) override
    {
        std::this_thread::sleep_for(std::chrono::microseconds(m_random() % 300));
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
