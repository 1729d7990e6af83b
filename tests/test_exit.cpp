// Every way out of the program, run from outside: the built program in a child process with its CAT
// port on the FT-847 simulator program over a pseudo-terminal, the transmitter keyed by the program
// itself (its diagnostic step "tx-on"), then a signal, a close, a lost X display. The simulator's
// frame log shows what reached the radio.
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace pelorin::test {
namespace {

enum class Way {
    Signal,    // a signal sent to the keyed program
    FileExit,  // File > Exit chosen in the keyed program
    CloseBox,  // the close box of the keyed program's main window (X display)
    LostX,     // the X server of the keyed program goes away
    CatOff,    // CAT OFF pressed in the keyed program, then a signal
};

struct ExitCase {
    const char *name;
    Way way;
    int signal = 0;
    bool crashes = false;  // the program ends by the signal itself
};

void PrintTo(const ExitCase &c, std::ostream *os) { *os << c.name; }

// Starts the program, waits until it has keyed the transmitter (the PTT ON frame reached the radio),
// and returns where in the frame log that happened.
qsizetype startKeyed(RealProgram &run, const QString &moreSteps = QString())
{
    run.startProgram(QStringLiteral("tx-on") + moreSteps);
    if (run.waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty())
        return -1;
    qsizetype at = -1;
    waitUntil([&] {
        at = run.frames().lastIndexOf(kPttOn);
        return at >= 0;
    });
    return at;
}

class ProgramExit : public ProgramRun, public ::testing::WithParamInterface<ExitCase> {
protected:
    // For a failure: the frames with their times against the way out's, the program's trace and its
    // standard error, each to its end.
    std::string whatHappened(qint64 wayOutAtMs) const
    {
        QString text = QStringLiteral("frames (ms after the way out):\n");
        for (const TimedFrame &f : timedFrames())
            text += QStringLiteral("  %1 %2\n").arg(f.atMs - wayOutAtMs).arg(f.hex);
        const QStringList trace = fileLines(m_trace);
        text += QStringLiteral("trace:\n  ") + trace.mid(std::max<qsizetype>(0, trace.size() - 20)).join(QStringLiteral("\n  "));
        text += QStringLiteral("\nstandard error:\n") + stderrTail(20);
        return text.toStdString();
    }
};

// The transmitter keyed, then the way out: PTT released (after the key), and on an orderly way
// CAT OFF after that and a normal end.
TEST_P(ProgramExit, ReleasesTheTransmitter)
{
    const ExitCase &c = GetParam();
    m_stderrToFile = true;
    if (c.way == Way::CloseBox || c.way == Way::LostX) {
        const QString error = startXvfb();
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    const qsizetype keyedAt = startKeyed(*this, c.way == Way::FileExit ? QStringLiteral(",file-exit")
                                                : c.way == Way::CatOff ? QStringLiteral(",cat-off")
                                                                       : QString());
    if (c.way != Way::FileExit) {
        ASSERT_GE(keyedAt, 0) << "the program never keyed the transmitter";
    }

    const qint64 wayOutAtMs = QDateTime::currentMSecsSinceEpoch();
    switch (c.way) {
    case Way::Signal:
        ::kill(pid_t(m_app.processId()), c.signal);
        break;
    case Way::FileExit:
        break;
    case Way::CloseBox: {
        const QString shown = waitForTrace(QStringLiteral("shown pelorin::Root ROOT "));
        ASSERT_FALSE(shown.isEmpty());
        bool ok = false;
        const unsigned long window = shown.section(QLatin1Char(' '), -1).toULong(&ok, 16);
        ASSERT_TRUE(ok) << shown.toStdString();
        ASSERT_TRUE(sendCloseBox(m_display, window));
        break;
    }
    case Way::LostX:
        m_xvfb.kill();
        break;
    case Way::CatOff:
        // CAT OFF itself releases the transmitter before its own frame, long before the signal.
        ASSERT_FALSE(waitForTrace(QStringLiteral("step cat-off done")).isEmpty());
        ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
        ::kill(pid_t(m_app.processId()), c.signal);
        break;
    }

    ASSERT_TRUE(finished()) << "the program did not end";
    const qsizetype from = c.way == Way::FileExit ? frames().lastIndexOf(kPttOn) : keyedAt;
    ASSERT_GE(from, 0) << "the program never keyed the transmitter";
    if (c.crashes) {
        EXPECT_EQ(m_app.exitStatus(), QProcess::CrashExit);
        EXPECT_TRUE(framesFollow(from, {kPttOff})) << whatHappened(wayOutAtMs);
    } else if (c.way == Way::LostX) {
        // The X layer ends the program by exit(): released on the way, and no window is left to
        // crash in its destructor after the application object.
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(framesFollow(from, {kPttOff})) << whatHappened(wayOutAtMs);
    } else {
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        EXPECT_TRUE(framesFollow(from, {kPttOff, kCatOff})) << whatHappened(wayOutAtMs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ProgramExit,
    ::testing::Values(ExitCase{"SIGTERM", Way::Signal, SIGTERM}, ExitCase{"SIGINT", Way::Signal, SIGINT},
                      ExitCase{"SIGHUP", Way::Signal, SIGHUP}, ExitCase{"SIGSEGV", Way::Signal, SIGSEGV, true},
                      ExitCase{"SIGABRT", Way::Signal, SIGABRT, true}, ExitCase{"FileExit", Way::FileExit},
                      ExitCase{"CloseBox", Way::CloseBox}, ExitCase{"LostX", Way::LostX},
                      ExitCase{"CatOffThenSIGTERM", Way::CatOff, SIGTERM}),
    [](const ::testing::TestParamInfo<ExitCase> &info) { return std::string(info.param.name); });

struct StartupCase {
    const char *name;
    const char *waitFor;  // the trace line that shows where start-up stands
    int signal;
    bool aboutBox;
    bool missingDevice;
};

void PrintTo(const StartupCase &c, std::ostream *os) { *os << c.name; }

class ProgramExitAtStartup : public ProgramRun, public ::testing::WithParamInterface<StartupCase> { };

// A terminating signal while start-up runs (its waits, the about box, the box of a port that
// cannot be opened) ends the program: it never goes on into its event loop.
TEST_P(ProgramExitAtStartup, EndsTheProgram)
{
    const StartupCase &c = GetParam();
    if (c.aboutBox)
        setting(QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("on"));
    startProgram(QString(), c.missingDevice ? m_dir.filePath(QStringLiteral("no-such-device")) : QString());
    ASSERT_FALSE(waitForTrace(QLatin1String(c.waitFor), kStartBoundMs).isEmpty()) << "start-up never got there";

    ::kill(pid_t(m_app.processId()), c.signal);

    ASSERT_TRUE(finished()) << "the program did not end";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    EXPECT_FALSE(frames().contains(kPttOn));
    if (!c.missingDevice && !c.aboutBox) {
        EXPECT_TRUE(framesFollow(0, {kCatOff}));
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExitAtStartup,
                         ::testing::Values(StartupCase{"AboutBox", "shown pelorin::AboutBox ", SIGTERM, true, false},
                                           StartupCase{"PortCannotOpen", "shown QMessageBox ", SIGINT, false, true},
                                           StartupCase{"StartUpWaits", "shown pelorin::Root ", SIGHUP, false, false}),
                         [](const ::testing::TestParamInfo<StartupCase> &info) {
                             return std::string(info.param.name);
                         });

// The release of a fatal exit: the frame and the lines go to the descriptor of the open port that
// has the duty, once, and never to a port that was closed since.
TEST(FatalRelease, WritesToTheOpenPortOnceAndNeverAfterItClosed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SettingsStore::setFolder(dir.path());
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    const QByteArray slave = ::ptsname(master);
    CommPort::setDevicePathFor(1, QString::fromLocal8Bit(slave));
    auto readMaster = [master] {
        QByteArray got;
        char buf[64];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;)
            got.append(buf, n);
        return got;
    };
    const QByteArray frame("\x00\x00\x00\x00\x88", 5);

    {
        CommPort port;
        port.setFatalRelease({frame, true, false});
        CommPort::releaseOnFatalExit();  // closed: nothing to write to
        ASSERT_TRUE(port.setPortOpen(true));
        CommPort::releaseOnFatalExit();
        QByteArray got;
        ASSERT_TRUE(waitUntil([&] {
            got += readMaster();
            return got.size() >= 5;
        }));
        EXPECT_EQ(got, frame);

        CommPort::releaseOnFatalExit();  // once only
        QThread::msleep(50);
        EXPECT_TRUE(readMaster().isEmpty());

        // Reopened, the duty holds again; closed, the descriptor is forgotten.
        port.setPortOpen(false);
        ASSERT_TRUE(port.setPortOpen(true));
        port.setPortOpen(false);
        // The descriptor number comes back for another opening of the same line.
        const int reused = ::open(slave.constData(), O_RDWR | O_NOCTTY);
        CommPort::releaseOnFatalExit();
        ::close(reused);
    }
    QThread::msleep(50);
    EXPECT_TRUE(readMaster().isEmpty());

    {
        // Two ports that key a transmitter each (the CAT port and a keyer's): both are released.
        const int master2 = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master2, 0);
        ASSERT_EQ(::grantpt(master2), 0);
        ASSERT_EQ(::unlockpt(master2), 0);
        ::fcntl(master2, F_SETFL, ::fcntl(master2, F_GETFL) | O_NONBLOCK);
        CommPort::setDevicePathFor(2, QString::fromLocal8Bit(::ptsname(master2)));
        const QByteArray second("\x00\x00\x00\x00\x80", 5);
        CommPort cat, keyer;
        cat.setFatalRelease({frame, false, false});
        ASSERT_TRUE(keyer.setCommPort(2));
        keyer.setFatalRelease({second, true, false});
        ASSERT_TRUE(cat.setPortOpen(true));
        ASSERT_TRUE(keyer.setPortOpen(true));
        CommPort::releaseOnFatalExit();
        QByteArray got, got2;
        char buf[64];
        ASSERT_TRUE(waitUntil([&] {
            got += readMaster();
            for (ssize_t n; (n = ::read(master2, buf, sizeof buf)) > 0;)
                got2.append(buf, n);
            return got.size() >= 5 && got2.size() >= 5;
        }));
        EXPECT_EQ(got, frame);
        EXPECT_EQ(got2, second);
        cat.setPortOpen(false);
        keyer.setPortOpen(false);
        ::close(master2);
    }
    ::close(master);
    SettingsStore::setFolder(QString());
}

}  // namespace
}  // namespace pelorin::test
