// A serial line that holds its flow for a moment (a device or a network serial bridge that is not
// ready: every write refused with EAGAIN) is waited for, and the port stays open; only a line that
// is gone fails it. Each case runs the real serial layer on a pseudo-terminal whose output the test
// stops and starts (tcflow), as such a line does.
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pelorin::test {
namespace {

constexpr int kBoundMs = 30'000;

const QByteArray kTune = QByteArray::fromHex("1420000001");
const QByteArray kPttOff = QByteArray::fromHex("0000000088");
const QByteArray kCatOff = QByteArray::fromHex("0000000080");

bool waitUntil(const std::function<bool()> &done)
{
    for (int waited = 0; !done(); ++waited) {
        if (waited > kBoundMs)
            return false;
        QThread::msleep(1);
    }
    return true;
}

// A thread's current wait in the kernel, as /proc shows it.
QByteArray kernelWaitOf(int tid)
{
    QFile f(QStringLiteral("/proc/self/task/%1/wchan").arg(tid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A call on a thread of its own, whose wait in the kernel the test can see.
class Writer {
public:
    explicit Writer(std::function<bool()> call)
        : m_thread([this, call = std::move(call)] {
              m_tid = int(::syscall(SYS_gettid));
              m_result = call();
              m_done = true;
          })
    { }
    ~Writer()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The call sleeps in poll(2): the line refused it and it waits for room.
    bool waitingForRoom() const
    {
        return waitUntil(
                   [this] { return m_done.load() || (m_tid.load() > 0 && kernelWaitOf(m_tid).contains("poll")); }) &&
               !m_done.load();
    }
    bool result()
    {
        m_thread.join();
        return m_result;
    }
    bool done() const { return m_done.load(); }

private:
    std::atomic<int> m_tid{0};
    std::atomic<bool> m_done{false};
    bool m_result = false;
    std::thread m_thread;
};

class HeldFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path());
        CommPort::setBackendFactory({});  // the real serial layer
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_master, 0);
        ASSERT_EQ(::grantpt(m_master), 0);
        ASSERT_EQ(::unlockpt(m_master), 0);
        const QString slave = QString::fromLocal8Bit(::ptsname(m_master));
        CommPort::setDevicePathFor(1, slave);
        // A descriptor of the test's own on the line: its flow is the line's.
        m_line = ::open(slave.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(m_line, 0);
        port.setCommPort(1);
        QObject::connect(
            &port, &CommPort::portFailed, &port, [this](const QString &why) { failure = why; }, Qt::DirectConnection);
        port.setFatalRelease({kPttOff, false, false, kCatOff, {}});
        ASSERT_TRUE(port.setPortOpen(true)) << port.lastError().toStdString();
    }
    void TearDown() override
    {
        port.setPortOpen(false);
        if (m_line >= 0)
            ::close(m_line);
        if (m_master >= 0)
            ::close(m_master);
        CommPort::clearEndForTests();
        SettingsStore::setFolder(QString());
    }

    void holdFlow() { ASSERT_EQ(::tcflow(m_line, TCOOFF), 0); }
    void resumeFlow() { ASSERT_EQ(::tcflow(m_line, TCOON), 0); }
    void hangUp()
    {
        ::close(m_master);
        m_master = -1;
    }
    // What reached the other end so far.
    QByteArray received()
    {
        QByteArray out;
        char buffer[256];
        for (ssize_t n; m_master >= 0 && (n = ::read(m_master, buffer, sizeof buffer)) > 0;)
            out.append(buffer, n);
        return out;
    }
    // Reads until `count` bytes have come.
    QByteArray receive(int count)
    {
        QByteArray out;
        waitUntil([&] {
            out += received();
            return out.size() >= count;
        });
        return out;
    }

    QTemporaryDir m_dir;
    int m_master = -1;
    int m_line = -1;
    CommPort port;
    std::optional<QString> failure;
};

TEST_F(HeldFlow, AWriteTheLineRefusesForNowGoesOutWhenItTakesBytesAgainAndThePortStaysOpen)
{
    // One frame whole, and one a byte a write (each byte its own refused write).
    const std::function<bool(CommPort &)> writes[] = {[](CommPort &p) { return p.output(kTune); },
                                                      [](CommPort &p) { return p.outputBytewise(kTune); }};
    for (const auto &write : writes) {
        holdFlow();
        Writer writer([&] { return write(port); });
        ASSERT_TRUE(writer.waitingForRoom());
        EXPECT_TRUE(received().isEmpty());
        resumeFlow();
        EXPECT_TRUE(writer.result());
        EXPECT_EQ(receive(5), kTune);
        EXPECT_TRUE(port.portOpen());
        EXPECT_FALSE(failure.has_value()) << failure->toStdString();
    }
}

TEST_F(HeldFlow, AReleaseFromAnotherThreadWaitsForTheLineAndGoesOutWholeWithCatOffLast)
{
    // The end that the program's window thread did not come to (the end watch, a second signal):
    // the line holds its flow just then.
    holdFlow();
    std::atomic<bool> whole{false};
    Writer signOff([&] {
        whole = CommPort::signOff();
        return true;
    });
    ASSERT_TRUE(signOff.waitingForRoom());
    resumeFlow();
    signOff.result();
    EXPECT_TRUE(whole.load());
    EXPECT_EQ(receive(10), kPttOff + kCatOff);
}

TEST_F(HeldFlow, APttLineDropsAtOnceWhileAWriteWaitsForRoom)
{
    // Keyed by RTS: the drop needs no room in the output, so neither the window thread's release nor
    // the one at the end's beginning waits for the write the line holds.
    port.setFatalRelease({QByteArray(), true, false, kCatOff, {}});
    const std::function<void()> drops[] = {[this] { port.dropLinesNow(true, false); },
                                           [] { CommPort::releaseForEnd(); }};
    for (const auto &drop : drops) {
        port.setRTSEnable(true);
        holdFlow();
        Writer writer([&] { return port.output(kTune); });
        ASSERT_TRUE(writer.waitingForRoom());
        drop();
        EXPECT_FALSE(writer.done());
        resumeFlow();
        EXPECT_TRUE(writer.result());
        EXPECT_EQ(receive(5), kTune);
    }
}

TEST_F(HeldFlow, AWriteTheLineHoldsGivesWayToAReleaseAskedButCatOffNever)
{
    // The link waits in a write the line holds when a release is asked: an ordinary frame, whole or
    // a byte a write, gives way at once with nothing of it on the wire, and goes behind the release;
    // CAT OFF waits on for room as ever.
    struct Case {
        const char *name;
        QByteArray frame;
        bool bytewise;
        bool givesWay;
    };
    const Case cases[] = {
        {"a tune", kTune, false, true},
        {"a tune byte by byte", kTune, true, true},
        {"CAT OFF", kCatOff, false, false},
    };
    // Well below the write's own bound for room, which is what the fault waits out.
    constexpr int kGiveWayBoundMs = CommBackend::kRoomBoundMs * 2 / 3;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        holdFlow();
        Writer writer([&] { return c.bytewise ? port.outputBytewise(c.frame) : port.output(c.frame); });
        ASSERT_TRUE(writer.waitingForRoom());
        port.askRelease();
        if (c.givesWay) {
            QElapsedTimer took;
            took.start();
            while (!writer.done() && took.elapsed() < kGiveWayBoundMs)
                QThread::msleep(1);
            EXPECT_TRUE(writer.done()) << "the write waited on for room";
            EXPECT_FALSE(writer.result());
            EXPECT_TRUE(port.gaveWay());
            resumeFlow();
            EXPECT_EQ(port.payRelease(kPttOff, false), CommPort::Debt::Paid);
            EXPECT_TRUE(c.bytewise ? port.outputBytewise(c.frame) : port.output(c.frame));
            EXPECT_EQ(receive(10), kPttOff + c.frame);
        } else {
            EXPECT_TRUE(writer.waitingForRoom());
            resumeFlow();
            EXPECT_TRUE(writer.result());
            EXPECT_EQ(receive(5), c.frame);
            port.answerReleases();
        }
        EXPECT_TRUE(received().isEmpty());
    }
}

TEST_F(HeldFlow, AReleaseOwedIsCompletedByTheSignOffBeforeCatOff)
{
    // The link's release waited out a write's bound without the line taking it; the program's end
    // then signs off: the release owed goes first, CAT OFF last, and the link finds it paid.
    holdFlow();
    Writer link([&] { return port.payRelease(kPttOff, false) == CommPort::Debt::Owed; });
    EXPECT_TRUE(link.result());
    std::atomic<bool> whole{false};
    Writer signOff([&] {
        whole = CommPort::signOff();
        return true;
    });
    ASSERT_TRUE(signOff.waitingForRoom());
    resumeFlow();
    signOff.result();
    EXPECT_TRUE(whole.load());
    EXPECT_EQ(receive(15), kPttOff + kPttOff + kCatOff);
    EXPECT_EQ(port.payRelease(kPttOff, false), CommPort::Debt::Paid);
    EXPECT_TRUE(received().isEmpty());
}

TEST_F(HeldFlow, AFrameTheLineTookPartOfIsCompletedBeforeAnyOtherByteWhoeverWritesNext)
{
    // A frame going out a byte a write: the line takes `took` bytes of it and then holds (the test
    // stops the flow as the next byte is about to go). Whatever comes next (the link's release,
    // the end's release or sign-off from another thread, an ordinary frame), the rest of the cut
    // frame is the first thing on the wire once the line takes bytes again, the release right
    // behind it: the radio frames what the program meant.
    const QByteArray tuneB = QByteArray::fromHex("0704500001");
    struct Case {
        const char *name;
        std::function<bool(CommPort &)> next;  // run while the rest is held; true when it did its job
        bool fromElsewhere;                    // a release from a handler or another thread
        QByteArray after;                      // what follows the rest of the cut frame
    };
    const Case cases[] = {
        {"the link's release", [](CommPort &p) {
             CommPort::Debt debt;
             while ((debt = p.payRelease(kPttOff, true)) == CommPort::Debt::Owed) { }
             return debt == CommPort::Debt::Paid;
         }, false, kPttOff},
        {"the end's release", [](CommPort &) {
             CommPort::releaseForEnd();
             return true;
         }, true, kPttOff},
        {"the sign-off", [](CommPort &) { return CommPort::signOff(); }, true, kPttOff + kCatOff},
        {"a frame", [&tuneB](CommPort &p) {
             while (!p.output(tuneB)) { }
             return true;
         }, false, tuneB},
    };
    for (const int took : {1, 4})
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", the line took " + std::to_string(took));
            CommPort::clearEndForTests();
            ASSERT_TRUE(port.portOpen() || port.setPortOpen(true));
            int byte = 0;
            port.setTap([&](bool out, const QByteArray &) {
                if (out && byte++ == took)
                    holdFlow();
            });
            Writer cut([&] { return port.outputBytewise(kTune); });
            ASSERT_TRUE(cut.waitingForRoom());
            EXPECT_TRUE(CommPort::frameLeftUnfinished());
            // The link's own writes come after the cut frame's writer gave up (its bound, or a
            // release asked); one from elsewhere comes while it waits, and it gives way.
            if (!c.fromElsewhere && c.after == kPttOff)
                port.askRelease();
            if (!c.fromElsewhere) {
                EXPECT_FALSE(cut.result());
            }
            Writer next([&] { return c.next(port); });
            ASSERT_TRUE(next.waitingForRoom());
            resumeFlow();
            EXPECT_TRUE(next.result());
            if (c.fromElsewhere)
                cut.result();
            port.setTap({});
            EXPECT_EQ(receive(5 + int(c.after.size())).toHex(' '), (kTune + c.after).toHex(' '));
            EXPECT_TRUE(received().isEmpty());
            EXPECT_FALSE(CommPort::frameLeftUnfinished());
            EXPECT_FALSE(failure.has_value());
            port.setPortOpen(false);
        }
}

TEST_F(HeldFlow, AWriteTheLineHoldsWithNothingOfItOnTheWireGivesWayToAReleaseFromElsewhere)
{
    // A signal's release (or the end's sign-off) while the link waits for room for a frame none of
    // whose bytes went: the held frame does not go before the release. After the end's release it
    // goes behind it (the way out goes on); after the sign-off, never.
    struct Case {
        const char *name;
        bool bytewise;
        bool signOff;
        QByteArray stream;
        bool written;
    };
    const Case cases[] = {
        {"whole, the end's release", false, false, kPttOff + kTune, true},
        {"byte by byte, the end's release", true, false, kPttOff + kTune, true},
        {"whole, the sign-off", false, true, kPttOff + kCatOff, false},
        {"byte by byte, the sign-off", true, true, kPttOff + kCatOff, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommPort::clearEndForTests();
        ASSERT_TRUE(port.portOpen() || port.setPortOpen(true));
        holdFlow();
        Writer writer([&] { return c.bytewise ? port.outputBytewise(kTune) : port.output(kTune); });
        ASSERT_TRUE(writer.waitingForRoom());
        Writer release([&] {
            if (c.signOff)
                return CommPort::signOff();
            CommPort::releaseForEnd();
            return true;
        });
        ASSERT_TRUE(release.waitingForRoom());
        resumeFlow();
        EXPECT_TRUE(release.result());
        EXPECT_EQ(writer.result(), c.written);
        EXPECT_EQ(receive(int(c.stream.size())).toHex(' '), c.stream.toHex(' '));
        EXPECT_TRUE(received().isEmpty());
        port.setPortOpen(false);
    }
}

TEST_F(HeldFlow, CatOffWrittenByTheLinkIsTheLastFrameWhateverReleasesAfterIt)
{
    ASSERT_TRUE(port.output(kCatOff));
    EXPECT_TRUE(CommPort::signOff());
    CommPort::releaseOnFatalExit();
    EXPECT_EQ(receive(5), kCatOff);
    EXPECT_TRUE(received().isEmpty());
}

// ---- A release the line takes part of ------------------------------------------------------------------
// The line as a release from a handler or another thread finds it: it takes the first bytes of one
// frame and then holds its flow (the test's own descriptor stops it), as a line whose device is not
// ready does in the middle of a write.
std::atomic<int> g_cutAt{-1};        // the bytes of the frame the line takes before it holds; -1: no cut
std::atomic<int> g_cutOpcode{0};     // the frame cut: the one with this last byte
std::atomic<int> g_holdingLine{-1};  // the descriptor that stops the line's flow

ssize_t cuttingWrite(int fd, const void *bytes, size_t count)
{
    const auto *b = static_cast<const unsigned char *>(bytes);
    if (count != 5 || b[4] != g_cutOpcode.load() || g_cutAt.load() < 0)
        return ::write(fd, bytes, count);
    const ssize_t took = ::write(fd, bytes, size_t(g_cutAt.exchange(-1)));
    ::tcflow(g_holdingLine.load(), TCOOFF);
    return took;
}

class ReleaseCut : public HeldFlow {
protected:
    void SetUp() override
    {
        HeldFlow::SetUp();
        g_holdingLine = m_line;
        CommPort::setReleaseWriteForTests(cuttingWrite);
    }
    void TearDown() override
    {
        CommPort::setReleaseWriteForTests(nullptr);
        g_cutAt = -1;
        HeldFlow::TearDown();
    }
    // The next `opcode` frame a release writes: the line takes `took` bytes of it and holds.
    static void cutNext(quint8 opcode, int took)
    {
        g_cutOpcode = opcode;
        g_cutAt = took;
    }
};

TEST_F(ReleaseCut, AReleaseCutShortAndHeldPastTheBoundIsCompletedFirstByWhoeverWritesNext)
{
    // The end's release from a signal's handler, or the sign-off of the end watch, writes the release
    // or CAT OFF; the line takes 1 to 4 of its bytes and holds past a write's bound, then takes
    // bytes again. What the line took is kept: whoever writes next (the way out's own release and
    // CAT OFF, the port's close) completes that frame first. The radio frames whole releases and CAT
    // OFF last, never a release begun again from its first byte inside the cut one.
    struct Case {
        const char *name;
        quint8 cutOpcode;
        std::function<void()> release;  // from another thread: the cut write
        std::function<void(CommPort &)> next;
        QByteArray stream;
        std::vector<int> takes;  // the bytes of the cut frame the line takes (a hold waits out a bound each)
    };
    const Case cases[] = {
        {"the end's release, then the way out's release and CAT OFF",
         0x88,
         [] { CommPort::releaseForEnd(); },
         [](CommPort &p) {
             EXPECT_EQ(p.payRelease(kPttOff, false), CommPort::Debt::Paid);
             EXPECT_TRUE(p.output(kCatOff));
         },
         kPttOff + kPttOff + kCatOff,
         {1, 2, 3, 4}},
        {"the sign-off cut in its release, then the port's close",
         0x88,
         [] { EXPECT_FALSE(CommPort::signOff()); },
         [](CommPort &p) { p.setPortOpen(false); },
         kPttOff + kPttOff + kCatOff,
         {1, 4}},
        {"the sign-off cut in CAT OFF, then the port's close",
         0x80,
         [] { EXPECT_FALSE(CommPort::signOff()); },
         [](CommPort &p) { p.setPortOpen(false); },
         kPttOff + kCatOff,
         {1, 4}},
        {"the sign-off cut in CAT OFF, then a second sign-off",
         0x80,
         [] { EXPECT_FALSE(CommPort::signOff()); },
         [](CommPort &) { EXPECT_TRUE(CommPort::signOff()); },
         kPttOff + kCatOff,
         {2, 3}},
    };
    for (const Case &c : cases)
        for (const int took : c.takes) {
            SCOPED_TRACE(std::string(c.name) + ", the line took " + std::to_string(took));
            CommPort::clearEndForTests();
            ASSERT_TRUE(port.portOpen() || port.setPortOpen(true));
            cutNext(c.cutOpcode, took);
            Writer release([&] {
                c.release();
                return true;
            });
            release.result();  // held past the bound: the release gave up on the rest
            EXPECT_TRUE(CommPort::frameLeftUnfinished()) << "the radio has a part of a frame";
            resumeFlow();
            c.next(port);
            EXPECT_EQ(receive(int(c.stream.size())).toHex(' '), c.stream.toHex(' '));
            EXPECT_TRUE(received().isEmpty());
            EXPECT_FALSE(CommPort::frameLeftUnfinished());
            port.setPortOpen(false);
            EXPECT_TRUE(received().isEmpty()) << "nothing after CAT OFF";
        }
}

TEST_F(ReleaseCut, AReleaseCutShortOnALineThatNeverComesBackIsToldAsAFrameCutShort)
{
    // Keyed by the CAT frame; the end's release is cut after two bytes and the line never takes
    // bytes again: the port has a frame cut short and its transmitter may be keyed, which the last
    // words say; the way out's own release finds it owed and writes nothing from its first byte.
    const QByteArray pttOn = QByteArray::fromHex("0000000008");
    port.setFatalRelease({kPttOff, false, false, kCatOff, pttOn});
    ASSERT_TRUE(port.output(pttOn));
    EXPECT_TRUE(CommPort::keyLeftUnreleased());
    cutNext(0x88, 2);
    Writer release([] {
        CommPort::releaseForEnd();
        return true;
    });
    release.result();
    EXPECT_TRUE(CommPort::frameLeftUnfinished());
    EXPECT_TRUE(CommPort::keyLeftUnreleased());
    EXPECT_EQ(port.payRelease(kPttOff, false), CommPort::Debt::Owed);
    EXPECT_FALSE(CommPort::signOff());
    EXPECT_TRUE(CommPort::frameLeftUnfinished());
    EXPECT_TRUE(CommPort::keyLeftUnreleased());
    EXPECT_EQ(received().toHex(' '), (pttOn + kPttOff.left(2)).toHex(' '));
    // Back at last: the rest comes first, CAT OFF last.
    resumeFlow();
    port.setPortOpen(false);
    EXPECT_EQ(receive(15).toHex(' '), (kPttOff.mid(2) + kPttOff + kCatOff).toHex(' '));
}

TEST_F(HeldFlow, ALineThatHangsUpFailsThePortAtOnceAlsoWhileAWriteWaitsForIt)
{
    holdFlow();
    Writer writer([&] { return port.output(kTune); });
    ASSERT_TRUE(writer.waitingForRoom());
    hangUp();
    EXPECT_FALSE(writer.result());
    EXPECT_FALSE(port.portOpen());
    ASSERT_TRUE(failure.has_value());
    // A release after the loss writes nothing to a descriptor the port no longer has.
    EXPECT_TRUE(CommPort::signOff());
    EXPECT_FALSE(CommPort::releaseDutyOpen());
}

}  // namespace
}  // namespace pelorin::test
