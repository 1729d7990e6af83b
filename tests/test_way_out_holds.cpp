// The ways out hold whatever else goes on, seen from outside: the built program on the FT-847
// simulator over a pseudo-terminal. A terminating signal while the X server does not answer releases
// the transmitter at once and ends the program with CAT OFF last, also when the link writes its
// frames one byte a write; a screen reader's press queued behind one that begins a way out does not
// act (no box, no file dialog, no link opened again).
#include "platform/CommBackend.h"
#include "platform/EndWatch.h"
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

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

// The program keyed by TX ON on an X server of the run's own, which a test may stop (SIGSTOP):
// whatever the test did to it, the server goes on again before the run ends.
class KeyedOnADisplay : public ProgramRun {
protected:
    void TearDown() override
    {
        if (m_xvfb.state() != QProcess::NotRunning)
            ::kill(pid_t(m_xvfb.processId()), SIGCONT);
        ProgramRun::TearDown();
    }
    // Starts the X server (unless the test has) and the program with `env`, waits until the key has
    // reached the radio, and gives where in the frames that happened.
    void startKeyed(qsizetype *keyedAt, const QMap<QString, QString> &env = {})
    {
        if (m_display.isEmpty()) {
            const QString error = startXvfb();
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        }
        startProgram(QStringLiteral("tx-on"), QString(), env);
        ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty());
        ASSERT_TRUE(framesFollow(0, {kPttOn}));
        *keyedAt = frames().lastIndexOf(kPttOn);
    }
};

class DisplayHangs : public KeyedOnADisplay, public ::testing::WithParamInterface<HangCase> { };

TEST_P(DisplayHangs, ATerminatingSignalReleasesAtOnceAndEndsWithCatOffLast)
{
    const HangCase &c = GetParam();
    if (c.byteByByte)
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    qsizetype keyedAt = -1;
    ASSERT_NO_FATAL_FAILURE(startKeyed(&keyedAt));
    if (c.lateMs > 0) {
        m_sim.write(QStringLiteral("late %1\n").arg(c.lateMs).toLatin1());
        ASSERT_TRUE(waitUntil([&] { return m_sim.canReadLine() || m_sim.waitForReadyRead(10); }));
        ASSERT_EQ(QString::fromLatin1(m_sim.readLine()).trimmed(), QStringLiteral("OK"));
        const qsizetype before = frames().size();
        ASSERT_TRUE(waitUntil([&] { return frames().size() > before + 2; })) << "the poll goes on";
    }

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

// ---- A lost display on a slow byte-by-byte link ----------------------------------------------------
// Frames written one byte a write, each byte's write slowed 20 ms (a writer put aside by a loaded
// machine, a slow adapter: tests/e2e/line_log.c), the transmitter keyed, and then the X server gone
// or this program's connection to it closed, at a random moment. The display watch's release and
// the toolkit's exit(1) on the window's thread meet at the release: the process does not end before
// the release is on the wire, whole, and nothing keys after it.

enum class Loss { ServerKilled, ServerTerminated, ClientKilled };

struct LossCase {
    const char *name;
    Loss loss;
};

void PrintTo(const LossCase &c, std::ostream *os) { *os << c.name; }

class LostDisplayOnASlowLine : public KeyedOnADisplay, public ::testing::WithParamInterface<LossCase> { };

TEST_P(LostDisplayOnASlowLine, TheReleaseIsOnTheWireWholeBeforeTheProcessEnds)
{
    const LossCase &c = GetParam();
    setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    QMap<QString, QString> env = lineLogEnvironment(m_dir.filePath(QStringLiteral("lines.log")));
    env.insert(QStringLiteral("SLOW_BYTE_WRITES_MS"), QStringLiteral("20"));
    qsizetype keyedAt = -1;
    ASSERT_NO_FATAL_FAILURE(startKeyed(&keyedAt, env));
    const QString shown = waitForTrace(QStringLiteral("shown pelorin::Root ROOT "));
    bool ok = false;
    const unsigned long window = shown.section(QLatin1Char(' '), -1).toULong(&ok, 16);
    ASSERT_TRUE(ok) << shown.toStdString();

    // The moment falls anywhere in the link's frames and bytes (a frame takes 100 ms).
    const int momentMs = QRandomGenerator::global()->bounded(1000);
    QThread::msleep(static_cast<unsigned long>(momentMs));
    switch (c.loss) {
    case Loss::ServerKilled:
        m_xvfb.kill();
        break;
    case Loss::ServerTerminated:
        m_xvfb.terminate();
        break;
    case Loss::ClientKilled:
        ASSERT_TRUE(killClientOf(m_display, window));
        break;
    }
    ASSERT_TRUE(finished()) << "the program did not end";
    // The simulator reads on after the program has gone.
    const bool releasedOnce = framesFollow(keyedAt, {kPttOff});
    const QStringList all = frames();
    std::printf("%s at %d ms: ended by %s %d; frames after the key: %s\n", c.name, momentMs,
                m_app.exitStatus() == QProcess::CrashExit ? "signal" : "status", m_app.exitCode(),
                all.mid(keyedAt).join(QStringLiteral(" | ")).toUtf8().constData());
    // Framed from its first byte as the radio frames it: a frame left half written would shift the
    // release out of its place.
    const qsizetype released = all.indexOf(kPttOff, keyedAt);
    ASSERT_TRUE(releasedOnce && released >= 0)
        << "no release: " << all.mid(keyedAt).join(QStringLiteral(" | ")).toStdString() << "\n"
        << stderrTail().toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, released), -1) << "keyed again after the release";
    const bool byExit = m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 1;
    const bool byPipe = m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == SIGPIPE;
    EXPECT_TRUE(byExit || byPipe) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Losses, LostDisplayOnASlowLine,
                         ::testing::Values(LossCase{"ServerKilled", Loss::ServerKilled},
                                           LossCase{"ServerTerminated", Loss::ServerTerminated},
                                           LossCase{"ClientKilled", Loss::ClientKilled}),
                         [](const ::testing::TestParamInfo<LossCase> &info) { return std::string(info.param.name); });

// ---- A lost display over a line held for good -------------------------------------------------------
// Keyed by TX ON, the line holds its output for good, and the X server goes: the last words name
// every debt the wire did not take. Keyed by CAT: the release and CAT OFF (the radio may still be
// transmitting); keyed by RTS (dropped at once, needing no room in the output): CAT OFF only.

struct HeldLossCase {
    const char *name;
    bool byRts;
};

void PrintTo(const HeldLossCase &c, std::ostream *os) { *os << c.name; }

class LostDisplayOnAHeldLine : public KeyedOnADisplay, public ::testing::WithParamInterface<HeldLossCase> { };

TEST_P(LostDisplayOnAHeldLine, TheLastWordsNameTheReleaseAndCatOffTheLineDidNotTake)
{
    const HeldLossCase &c = GetParam();
    if (c.byRts)
        setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    const QString error = startXvfb();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    startProgram(QStringLiteral("tx-on"));
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << report().toStdString();
    if (!c.byRts) {
        ASSERT_TRUE(framesFollow(0, {kPttOn}));
    }
    const qsizetype before = frames().size();
    const int line = ::open(m_pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    ASSERT_EQ(::tcflow(line, TCOOFF), 0);
    m_xvfb.kill();
    ASSERT_TRUE(finished()) << "the program did not end\n" << report().toStdString();
    ::close(line);
    EXPECT_EQ(frames().indexOf(kPttOff, before), -1) << "the release reached the radio: the hold was no hold";
    const QString words = stderrTail();
    EXPECT_TRUE(words.contains(QLatin1String("the display was lost"))) << words.toStdString();
    const QString named = c.byRts ? QStringLiteral("but CAT OFF did not reach the line")
                                  : QStringLiteral("but the PTT release and CAT OFF did not reach the line");
    EXPECT_TRUE(words.contains(named)) << words.toStdString();
    EXPECT_EQ(words.contains(QLatin1String("may still be transmitting")), !c.byRts) << words.toStdString();
    const bool byExit = m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 1;
    const bool byPipe = m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == SIGPIPE;
    EXPECT_TRUE(byExit || byPipe) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keys, LostDisplayOnAHeldLine,
                         ::testing::Values(HeldLossCase{"CAT", false}, HeldLossCase{"RTS", true}),
                         [](const ::testing::TestParamInfo<HeldLossCase> &info) {
                             return std::string(info.param.name);
                         });

// ---- A line that holds its flow -----------------------------------------------------------------------
// Keyed by CAT, the line holds its output (as a device or a network serial bridge that is not ready:
// every write refused with EAGAIN), and the way out is taken while it does; the line takes bytes
// again a moment later. The refusal is not a lost port: the release goes out whole once the line
// takes it, CAT OFF last, the program ends with status 0 and no box says the connection was lost.

struct HeldCase {
    const char *name;
    bool exitByMenu;  // else SIGTERM
    bool byteByByte;
};

void PrintTo(const HeldCase &c, std::ostream *os) { *os << c.name; }

class HeldFlow : public KeyedOnADisplay, public ::testing::WithParamInterface<HeldCase> { };

TEST_P(HeldFlow, TheWayOutReleasesWholeOnceTheLineTakesBytesAgainWithCatOffLast)
{
    const HeldCase &c = GetParam();
    if (c.byteByByte)
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    const QString error = startXvfb();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The exit comes a second after the key: by then the line holds its flow.
    startProgram(c.exitByMenu ? QStringLiteral("tx-on,wait:1000,file-exit") : QStringLiteral("tx-on"));
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << report().toStdString();
    ASSERT_TRUE(framesFollow(0, {kPttOn}));
    const qsizetype keyedAt = frames().lastIndexOf(kPttOn);

    // The line's flow is the line's, whichever descriptor holds it.
    const int line = ::open(m_pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    ASSERT_EQ(::tcflow(line, TCOOFF), 0);
    if (c.exitByMenu)
        ASSERT_FALSE(waitForTrace(QStringLiteral("step file-exit begins")).isEmpty()) << report().toStdString();
    else
        ::kill(pid_t(m_app.processId()), SIGTERM);
    // Held a moment longer: the poll's and the way out's writes are refused meanwhile (a moment
    // too short only makes the case weaker).
    QThread::msleep(300 + static_cast<unsigned long>(QRandomGenerator::global()->bounded(700)));
    ASSERT_EQ(::tcflow(line, TCOON), 0);
    ::close(line);

    ASSERT_TRUE(finished()) << "the program did not end\n" << report().toStdString();
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << stderrTail().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
    const QStringList all = frames();
    EXPECT_EQ(all.last(), kCatOff) << all.mid(keyedAt).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, keyedAt + 1), -1) << "keyed again after the release";
    const QString trace = fileLines(m_trace).join(QLatin1Char('\n'));
    EXPECT_FALSE(trace.contains(QLatin1String("was lost"))) << report().toStdString();
}

INSTANTIATE_TEST_SUITE_P(WaysOut, HeldFlow,
                         ::testing::Values(HeldCase{"SIGTERM", false, false}, HeldCase{"Exit", true, false},
                                           HeldCase{"SIGTERM_byte_by_byte", false, true},
                                           HeldCase{"Exit_byte_by_byte", true, true}),
                         [](const ::testing::TestParamInfo<HeldCase> &info) { return std::string(info.param.name); });

// ---- A hold inside a frame -----------------------------------------------------------------------------
// Keyed by CAT, frames going out a byte a write (slowed): the line holds its output in the middle of a
// frame, beyond a write's bound for room, and takes bytes again later. The rest of that frame is the
// first thing on the wire then: every frame the radio frames is one the program meant, the release
// reaches it whole, and CAT OFF is last.

struct InsideCase {
    const char *name;
    bool exitWhileHeld;  // else nothing is pressed, and the program is ended once it polls again
};

void PrintTo(const InsideCase &c, std::ostream *os) { *os << c.name; }

class HeldInsideAFrame : public KeyedOnADisplay, public ::testing::WithParamInterface<InsideCase> { };

TEST_P(HeldInsideAFrame, EveryFrameTheRadioFramesIsOneTheProgramMeant)
{
    const InsideCase &c = GetParam();
    setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    QMap<QString, QString> env = lineLogEnvironment(m_dir.filePath(QStringLiteral("lines.log")));
    env.insert(QStringLiteral("SLOW_BYTE_WRITES_MS"), QStringLiteral("10-40"));
    const QString error = startXvfb();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    const QString go = m_dir.filePath(QStringLiteral("go"));
    startProgram(QStringLiteral("tx-on,until-file:%1,file-exit").arg(go), QString(), env);
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << report().toStdString();
    ASSERT_TRUE(framesFollow(0, {kPttOn}));
    const qsizetype keyedAt = frames().lastIndexOf(kPttOn);
    // The frames a poll sends, as the radio framed them before the hold.
    const qsizetype polled = frames().size();
    ASSERT_TRUE(waitUntil([&] { return frames().size() >= polled + 8; })) << report().toStdString();
    const QStringList before = frames();
    QSet<QString> meant(before.begin(), before.end());
    // The poll of a radio let go of reads its receive status too, and the main window echoes the mode
    // it shows (the simulator's FM) when a poll's results reach it.
    meant << kPttOff << kCatOff << QStringLiteral("00 00 00 00 e7") << QStringLiteral("08 00 00 00 07");

    const int line = ::open(m_pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    // The moment falls anywhere in the frames (a byte takes 10-40 ms): mostly inside one.
    QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(200)));
    ASSERT_EQ(::tcflow(line, TCOOFF), 0);
    if (c.exitWhileHeld)
        QFile(go).open(QIODevice::WriteOnly);
    // Beyond a write's bound for room, and beyond the way out's own bounds.
    QThread::msleep(CommBackend::kRoomBoundMs + 1000 +
                    static_cast<unsigned long>(QRandomGenerator::global()->bounded(2000)));
    const qsizetype heldAt = frames().size();
    ASSERT_EQ(::tcflow(line, TCOON), 0);
    ::close(line);
    if (!c.exitWhileHeld) {
        // The poll goes on; then the way out.
        ASSERT_TRUE(waitUntil([&] { return frames().size() >= heldAt + 8; })) << report().toStdString();
        QFile(go).open(QIODevice::WriteOnly);
    }
    ASSERT_TRUE(finished()) << "the program did not end\n" << report().toStdString();
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
    const QStringList all = frames();
    std::printf("%s: ended by %s %d; %lld frames after the key, %lld after the hold\n", c.name,
                m_app.exitStatus() == QProcess::CrashExit ? "signal" : "status", m_app.exitCode(),
                static_cast<long long>(all.size() - keyedAt), static_cast<long long>(all.size() - heldAt));
    for (qsizetype i = keyedAt; i < all.size(); ++i)
        EXPECT_TRUE(meant.contains(all[i])) << "a frame the program never meant: " << all[i].toStdString() << "\n"
                                            << report(60).toStdString();
    EXPECT_EQ(all.last(), kCatOff) << report().toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, keyedAt + 1), -1) << "keyed again";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << stderrTail().toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
    EXPECT_FALSE(stderrTail().contains(QLatin1String("broken frame"))) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Holds, HeldInsideAFrame,
                         ::testing::Values(InsideCase{"Nothing", false}, InsideCase{"Exit", true}),
                         [](const ::testing::TestParamInfo<InsideCase> &info) { return std::string(info.param.name); });

// ---- A release the line takes part of ------------------------------------------------------------------
// Keyed by CAT, a terminating signal: the line takes the first 1 to 4 bytes of the release that the
// signal's handler writes (or of CAT OFF that the way out writes) and then holds its flow
// (tests/e2e/line_log.c), past a write's bound for room; it takes bytes again a moment later, or
// never. Every frame the radio frames is one the program meant: the rest of the cut frame goes
// first, a whole release reaches the radio and CAT OFF is last, and the words say only what the
// line took. A line that never comes back leaves words that name the frame cut short.

struct CutCase {
    const char *name;
    int signal;
    int takes;           // of the cut frame
    const char *opcode;  // the cut frame's last byte: 88 the handler's release, 80 the way out's CAT OFF
    bool byteByByte;
    bool neverBack;  // the line never takes bytes again
};

void PrintTo(const CutCase &c, std::ostream *os) { *os << c.name; }

class CutFrame : public ProgramRun, public ::testing::WithParamInterface<CutCase> { };

TEST_P(CutFrame, EveryFrameTheRadioFramesIsOneTheProgramMeantAndTheWordsAreTrue)
{
    const CutCase &c = GetParam();
    if (c.byteByByte)
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    const QString trigger = m_dir.filePath(QStringLiteral("cut"));
    QMap<QString, QString> env = lineLogEnvironment(m_dir.filePath(QStringLiteral("lines.log")));
    env.insert(QStringLiteral("CUT_FRAME"),
               QStringLiteral("%1:%2:%3").arg(c.takes).arg(QLatin1String(c.opcode), trigger));
    startProgram(QStringLiteral("tx-on"), QString(), env);
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << report().toStdString();
    ASSERT_TRUE(framesFollow(0, {kPttOn}));
    const qsizetype keyedAt = frames().lastIndexOf(kPttOn);
    const QStringList before = frames();
    QSet<QString> meant(before.begin(), before.end());
    // The poll of a radio let go of reads its receive status too, and the main window echoes the mode
    // it shows (the simulator's FM) when a poll's results reach it.
    meant << kPttOff << kCatOff << QStringLiteral("00 00 00 00 e7") << QStringLiteral("08 00 00 00 07");

    {
        QFile(trigger).open(QIODevice::WriteOnly);
    }
    ::kill(pid_t(m_app.processId()), c.signal);
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(trigger + QStringLiteral(".cut")) || finished(1); }))
        << report().toStdString();
    ASSERT_TRUE(QFile::exists(trigger + QStringLiteral(".cut"))) << "nothing was cut\n" << report().toStdString();
    const int line = ::open(m_pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    if (!c.neverBack) {
        // Past the writer's bound for room (it gives up on the rest), then back.
        QThread::msleep(CommBackend::kRoomBoundMs + 500 +
                        static_cast<unsigned long>(QRandomGenerator::global()->bounded(1500)));
        ASSERT_EQ(::tcflow(line, TCOON), 0);
    }
    ASSERT_TRUE(finished()) << "the program did not end\n" << report().toStdString();
    ::close(line);
    const QStringList all = frames();
    for (qsizetype i = keyedAt; i < all.size(); ++i)
        EXPECT_TRUE(meant.contains(all[i])) << "a frame the program never meant: " << all[i].toStdString() << "\n"
                                            << report(60).toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, keyedAt + 1), -1) << "keyed again";
    const QString words = fileLines(m_stderrFile).join(QLatin1Char('\n'));
    const bool statusZero = m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 0;
    if (c.neverBack) {
        EXPECT_FALSE(statusZero) << words.toStdString();
        EXPECT_TRUE(words.contains(QLatin1String("cut short"))) << words.toStdString();
        EXPECT_TRUE(words.contains(QLatin1String("may still be transmitting"))) << words.toStdString();
        return;
    }
    EXPECT_NE(all.indexOf(kPttOff, keyedAt), -1) << report(60).toStdString();
    // The way out's release waits for the line as long as the program lives: CAT OFF goes behind
    // it. CAT OFF cut short itself is written within a write's bound only: a line back after that
    // finds the port closed, and the words then say that CAT OFF did not reach the radio whole.
    const bool catOffLast = all.last() == kCatOff;
    if (QLatin1String(c.opcode) == QLatin1String("88")) {
        EXPECT_TRUE(catOffLast) << report(60).toStdString();
    }
    if (catOffLast) {
        EXPECT_TRUE(statusZero) << "ended by " << (m_app.exitStatus() == QProcess::CrashExit ? "signal " : "status ")
                                << m_app.exitCode() << "\n"
                                << words.toStdString();
        EXPECT_FALSE(words.contains(QLatin1String("did not"))) << words.toStdString();
        EXPECT_FALSE(words.contains(QLatin1String("cut short"))) << words.toStdString();
    } else {
        EXPECT_FALSE(statusZero) << words.toStdString();
        EXPECT_TRUE(words.contains(QLatin1String("CAT OFF did not reach the line"))) << words.toStdString();
        EXPECT_TRUE(words.contains(QLatin1String("cut short"))) << words.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cuts, CutFrame,
                         ::testing::Values(CutCase{"SIGTERM_release_1", SIGTERM, 1, "88", false, false},
                                           CutCase{"SIGTERM_release_2", SIGTERM, 2, "88", false, false},
                                           CutCase{"SIGINT_release_3", SIGINT, 3, "88", false, false},
                                           CutCase{"SIGHUP_release_4", SIGHUP, 4, "88", false, false},
                                           CutCase{"SIGTERM_release_2_byte_by_byte", SIGTERM, 2, "88", true, false},
                                           CutCase{"SIGTERM_catoff_3", SIGTERM, 3, "80", false, false},
                                           CutCase{"SIGTERM_release_2_for_ever", SIGTERM, 2, "88", false, true}),
                         [](const ::testing::TestParamInfo<CutCase> &info) { return std::string(info.param.name); });

// ---- A line that never takes CAT OFF ------------------------------------------------------------------
// Keyed by RTS (the line drop needs no room in the output), the line holds its output for good, and
// CAT OFF is pressed or the program exited: the words say only what the line took. The status bar
// says that CAT OFF was not sent, and the end says it on standard error with status 1, where it said
// nothing and ended with status 0.

struct NeverCase {
    const char *name;
    const char *step;  // the way the link is ended
    bool thenSignal;   // the program runs on after it and is ended by SIGTERM
};

void PrintTo(const NeverCase &c, std::ostream *os) { *os << c.name; }

class LineNeverTakesCatOff : public ProgramRun, public ::testing::WithParamInterface<NeverCase> { };

TEST_P(LineNeverTakesCatOff, TheWordsSayCatOffWasNotSentAndTheStatusIsOne)
{
    const NeverCase &c = GetParam();
    setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QStringLiteral("RTS"));
    const QString go = m_dir.filePath(QStringLiteral("go"));
    startProgram(QStringLiteral("tx-on,until-file:%1,%2").arg(go, QLatin1String(c.step)));
    ASSERT_FALSE(waitForTrace(QStringLiteral("step tx-on done"), kStartBoundMs).isEmpty()) << report().toStdString();
    const qsizetype before = frames().size();
    const int line = ::open(m_pty.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(line, 0);
    ASSERT_EQ(::tcflow(line, TCOOFF), 0);
    {
        QFile(go).open(QIODevice::WriteOnly);
    }
    if (c.thenSignal) {
        ASSERT_FALSE(waitForTrace(QStringLiteral("cat-off not sent")).isEmpty()) << report().toStdString();
        ::kill(pid_t(m_app.processId()), SIGTERM);
    }
    ASSERT_TRUE(finished()) << "the program did not end\n" << report().toStdString();
    ::close(line);
    EXPECT_EQ(frames().indexOf(kCatOff, before), -1) << "CAT OFF reached the radio: the hold was no hold";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << stderrTail().toStdString();
    EXPECT_EQ(m_app.exitCode(), 1) << stderrTail().toStdString();
    // Said by the way out, or by the watch when the link's last write outlasted the end's bound.
    const QString words = stderrTail();
    EXPECT_TRUE(
        (words.contains(QLatin1String("did not reach the line")) || words.contains(QLatin1String("did not take"))) &&
        words.contains(QLatin1String("CAT OFF")))
        << words.toStdString();
    EXPECT_FALSE(words.contains(QLatin1String("CAT OFF sent"))) << words.toStdString();
}

INSTANTIATE_TEST_SUITE_P(WaysOut, LineNeverTakesCatOff,
                         ::testing::Values(NeverCase{"Exit", "file-exit", false},
                                           NeverCase{"CatOffButtonThenSigterm", "cat-off", true}),
                         [](const ::testing::TestParamInfo<NeverCase> &info) { return std::string(info.param.name); });

// ---- A second signal while the first's way out waits ------------------------------------------------
// An operator whose program does not quit (its display hangs) presses Ctrl+C again or runs kill
// again: the program ends at once, the release and CAT OFF the last frames, by the second signal.

struct SecondCase {
    const char *name;
    int first, second;
    bool byteByByte;
};

void PrintTo(const SecondCase &c, std::ostream *os) { *os << c.name; }

class SecondSignal : public KeyedOnADisplay, public ::testing::WithParamInterface<SecondCase> { };

TEST_P(SecondSignal, EndsAtOnceWithTheReleaseAndCatOffLast)
{
    const SecondCase &c = GetParam();
    if (c.byteByByte)
        setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    qsizetype keyedAt = -1;
    ASSERT_NO_FATAL_FAILURE(startKeyed(&keyedAt));

    ASSERT_EQ(::kill(pid_t(m_xvfb.processId()), SIGSTOP), 0);
    ::kill(pid_t(m_app.processId()), c.first);
    // The first signal's release is out; the program waits on its display.
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff}));
    ASSERT_EQ(m_app.state(), QProcess::Running) << "ended before the second signal";
    QElapsedTimer took;
    took.start();
    ::kill(pid_t(m_app.processId()), c.second);

    ASSERT_TRUE(finished(kEndBoundMs)) << "the program did not end";
    std::printf("%s: ended %lld ms after the second signal by %s %d\n", c.name, static_cast<long long>(took.elapsed()),
                m_app.exitStatus() == QProcess::CrashExit ? "signal" : "status", m_app.exitCode());
    // Ended by the second signal's handler, not by the watch's bound.
    EXPECT_EQ(m_app.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(m_app.exitCode(), c.second);
    const QString said = fileLines(m_stderrFile).join(QLatin1Char('\n'));
    EXPECT_TRUE(said.contains(QLatin1String("a second signal"))) << stderrTail().toStdString();
    EXPECT_FALSE(said.contains(QLatin1String("did not come to its way out"))) << stderrTail().toStdString();
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
    const QStringList all = frames();
    EXPECT_EQ(all.last(), kCatOff) << all.mid(keyedAt).join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(all.indexOf(kPttOn, keyedAt + 1), -1) << "keyed again after the release";
}

INSTANTIATE_TEST_SUITE_P(Signals, SecondSignal,
                         ::testing::Values(SecondCase{"SIGTERM_twice", SIGTERM, SIGTERM, false},
                                           SecondCase{"SIGINT_twice_byte_by_byte", SIGINT, SIGINT, true},
                                           SecondCase{"SIGHUP_then_SIGTERM", SIGHUP, SIGTERM, false}),
                         [](const ::testing::TestParamInfo<SecondCase> &info) { return std::string(info.param.name); });

// ---- The way out over, then the display stops -------------------------------------------------------
// A terminating signal's way out that is over (CAT OFF sent, the port closed, the trace's "end") but
// whose toolkit teardown then waits on a display that stopped answering: the process ends with the
// way out's status, by the end watch when its bound passes or at once by a second signal, and
// nothing says that the way out was not taken.

struct OverCase {
    const char *name;
    bool secondSignal;
};

void PrintTo(const OverCase &c, std::ostream *os) { *os << c.name; }

class WayOutOver : public KeyedOnADisplay, public ::testing::WithParamInterface<OverCase> { };

TEST_P(WayOutOver, ThenTheDisplayStopsAndTheProcessEndsWithItsStatus)
{
    const OverCase &c = GetParam();
    const QString error = startXvfb();
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The display stops as the program writes its trace's "end" (tests/e2e/line_log.c).
    QMap<QString, QString> env = lineLogEnvironment(m_dir.filePath(QStringLiteral("lines.log")));
    env.insert(QStringLiteral("STOP_AT_WRITE"), QStringLiteral("%1:end").arg(m_xvfb.processId()));
    qsizetype keyedAt = -1;
    ASSERT_NO_FATAL_FAILURE(startKeyed(&keyedAt, env));

    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_FALSE(waitForTrace(QStringLiteral("end"), kEndBoundMs).isEmpty()) << stderrTail().toStdString();
    if (c.secondSignal)
        ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(finished(kEndBoundMs)) << "the program did not end";
    EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit) << "ended by signal " << m_app.exitCode();
    EXPECT_EQ(m_app.exitCode(), 0);
    const QString said = fileLines(m_stderrFile).join(QLatin1Char('\n'));
    EXPECT_FALSE(said.contains(QLatin1String("way out"))) << stderrTail().toStdString();
    ASSERT_TRUE(framesFollow(keyedAt, {kPttOff, kCatOff}));
    EXPECT_EQ(frames().last(), kCatOff);
}

INSTANTIATE_TEST_SUITE_P(Ends, WayOutOver,
                         ::testing::Values(OverCase{"ByTheWatch", false}, OverCase{"ByASecondSignal", true}),
                         [](const ::testing::TestParamInfo<OverCase> &info) { return std::string(info.param.name); });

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
            << "the restart did not come back with CAT on: "
            << frames().mid(pressAt).join(QLatin1Char('|')).toStdString();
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
