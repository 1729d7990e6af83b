// The ways out hold whatever else goes on, seen from outside: the built program on the FT-847
// simulator over a pseudo-terminal. A terminating signal while the X server does not answer releases
// the transmitter at once and ends the program with CAT OFF last, also when the link writes its
// frames one byte a write; a screen reader's press queued behind one that begins a way out does not
// act (no box, no file dialog, no link opened again).
#include "platform/EndWatch.h"
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <csignal>
#include <cstdio>

namespace pelorin::test {
namespace {

// From the signal to the release on the wire. Healthy: a few milliseconds (the handler writes it);
// the fault: the release waits for the display, seconds or for ever.
constexpr qint64 kReleaseBoundMs = 500;
// From the signal to the program's end. Healthy: the end watch's bound on taking the request when
// the window's thread is held by the display before it takes it, the bound on the way out when the
// display holds it there, a second or two when the display lets it; the fault: an end that waits for
// the display.
constexpr int kEndBoundMs = EndWatch::kTakeBoundMs + EndWatch::kWayOutBoundMs + 8000;

struct HangCase {
    const char *name;
    int signal;
    bool byteByByte;
    int lateMs = 0;  // the radio answers this late: the link waits on its replies when the signal comes
};

void PrintTo(const HangCase &c, std::ostream *os) { *os << c.name; }

class DisplayHangs : public ProgramRun, public ::testing::WithParamInterface<HangCase> {
protected:
    void TearDown() override
    {
        if (m_xvfb.state() != QProcess::NotRunning)
            ::kill(pid_t(m_xvfb.processId()), SIGCONT);
        ProgramRun::TearDown();
    }
};

TEST_P(DisplayHangs, ATerminatingSignalReleasesAtOnceAndEndsWithCatOffLast)
{
    const HangCase &c = GetParam();
    m_stderrToFile = true;
    if (c.byteByByte)
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    const QString error = startXvfb();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    startProgram(QStringLiteral("tx-on"));
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << stderrTail().toStdString();
    ASSERT_TRUE(framesFollow(0, {kPttOn}));
    if (c.lateMs > 0) {
        m_sim.write(QStringLiteral("late %1\n").arg(c.lateMs).toLatin1());
        ASSERT_TRUE(waitUntil([&] { return m_sim.canReadLine() || m_sim.waitForReadyRead(10); }));
        ASSERT_EQ(QString::fromLatin1(m_sim.readLine()).trimmed(), QStringLiteral("OK"));
        const qsizetype before = frames().size();
        ASSERT_TRUE(waitUntil([&] { return frames().size() > before + 2; })) << "the poll goes on";
    }
    const qsizetype keyedAt = frames().lastIndexOf(kPttOn);

    // The display stops answering; the window's thread waits in it at its next repaint.
    ASSERT_EQ(::kill(pid_t(m_xvfb.processId()), SIGSTOP), 0);
    const qint64 signalAtMs = QDateTime::currentMSecsSinceEpoch();
    ::kill(pid_t(m_app.processId()), c.signal);

    ASSERT_TRUE(finished(kEndBoundMs)) << "the program did not end while the display did not answer";
    const qint64 endMs = QDateTime::currentMSecsSinceEpoch() - signalAtMs;
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
    const QList<TimedFrame> timed = timedFrames();
    qsizetype released = -1;
    for (qsizetype i = keyedAt; i < timed.size() && released < 0; ++i)
        if (timed[i].hex == kPttOff)
            released = i;
    ASSERT_GE(released, 0);
    const qint64 releaseMs = timed[released].atMs - signalAtMs;
    std::printf("%s: released %lld ms after the signal, ended after %lld ms by %s %d\n", c.name,
                static_cast<long long>(releaseMs), static_cast<long long>(endMs),
                m_app.exitStatus() == QProcess::CrashExit ? "signal" : "status", m_app.exitCode());
    EXPECT_LE(releaseMs, kReleaseBoundMs);
    const QStringList all = frames();
    EXPECT_EQ(all.last(), kCatOff) << all.mid(keyedAt).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, released), -1) << "keyed again after the release";
    // The normal way out (status 0), or the watch's end by the signal when the display held it.
    const bool normal = m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0;
    const bool byWatch = m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == c.signal;
    EXPECT_TRUE(normal || byWatch) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, DisplayHangs,
                         ::testing::Values(HangCase{"SIGTERM", SIGTERM, false},
                                           HangCase{"SIGINT_byte_by_byte", SIGINT, true},
                                           HangCase{"SIGHUP", SIGHUP, false},
                                           HangCase{"SIGTERM_byte_by_byte_late_radio", SIGTERM, true, 60}),
                         [](const ::testing::TestParamInfo<HangCase> &info) { return std::string(info.param.name); });

// ---- Presses queued behind a way out -----------------------------------------------------------------

struct PressCase {
    const char *name;
    const char *steps;
    bool restarts;  // the first press restarts the main window (else it ends the program)
};

void PrintTo(const PressCase &c, std::ostream *os) { *os << c.name; }

class PressBehindAWayOut : public ProgramRun, public ::testing::WithParamInterface<PressCase> { };

TEST_P(PressBehindAWayOut, DoesNotAct)
{
    const PressCase &c = GetParam();
    m_stderrToFile = true;
    startProgram(QLatin1String(c.steps));
    const QString pressed = waitForTrace(QStringLiteral("step press:"), kStartBoundMs);
    ASSERT_FALSE(pressed.isEmpty());
    for (const QString &line : fileLines(m_trace))
        EXPECT_FALSE(line.startsWith(QStringLiteral("press ")) && line.endsWith(QStringLiteral("no button")))
            << line.toStdString();
    // The frames before the presses, by the time the program gave its step (the way out may be over
    // before this test has read the trace).
    const qint64 pressedAtMs = pressed.section(QLatin1Char(' '), -1).toLongLong();
    qsizetype pressAt = 0;
    for (const TimedFrame &f : timedFrames())
        pressAt += f.atMs < pressedAtMs ? 1 : 0;
    if (c.restarts) {
        // The restart comes to its end: the window shown again and CAT back on (the program starts
        // with it), then the program is ended from outside.
        ASSERT_TRUE(waitUntil([&] { return frames().mid(pressAt).contains(kCatOn); }, kStartBoundMs))
            << "the restart did not come back with CAT on: " << frames().mid(pressAt).join(QLatin1Char('|')).toStdString();
        ::kill(pid_t(m_app.processId()), SIGTERM);
    }
    ASSERT_TRUE(finished(kStartBoundMs)) << "the program did not end";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app.exitCode(), 0);
    for (const QString &line : fileLines(m_trace)) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("box "))) << line.toStdString();
        EXPECT_FALSE(line.startsWith(QStringLiteral("shown QFileDialog"))) << line.toStdString();
    }
    ASSERT_TRUE(framesFollow(0, {kCatOff}));
    const QStringList all = frames();
    EXPECT_EQ(all.last(), kCatOff) << all.mid(pressAt).join(QStringLiteral(" | ")).toStdString();
    if (!c.restarts) {
        EXPECT_FALSE(all.mid(pressAt).contains(kPttOn));
        EXPECT_FALSE(all.mid(all.indexOf(kCatOff, pressAt)).contains(kCatOn));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Presses, PressBehindAWayOut,
    ::testing::Values(PressCase{"ExitProgramThenTxOn", "press:ROOT.ProgExit_1+ROOT.TXon", false},
                      PressCase{"ExitProgramThenCat", "press:ROOT.ProgExit_1+ROOT.OpenSer", false},
                      PressCase{"CloneExitThenReadFile", "clone,press:CloneData.Exit+CloneData.Command1", true},
                      PressCase{"CloneExitThenReceive", "clone,press:CloneData.Exit+CloneData.ReceiveClone", true}),
    [](const ::testing::TestParamInfo<PressCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelorin::test
