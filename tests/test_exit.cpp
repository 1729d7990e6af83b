// Every way out of the program, run from outside: the built program in a child process with its CAT
// port on the FT-847 simulator program over a pseudo-terminal, the transmitter keyed by the program
// itself (its diagnostic step "tx-on"), then a close, a lost X display, or any signal that ends a
// process. The simulator's frame log shows what reached the radio, the line log (tests/e2e/line_log.c)
// what became of the PTT lines.
#include "platform/CommPort.h"
#include "platform/SettingsStore.h"
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace pelorin::test {
namespace {

enum class Way {
    FileExit,  // File > Exit chosen in the keyed program
    CloseBox,  // the close box of the keyed program's main window (X display)
    LostX,     // the X server of the keyed program goes away
};

struct ExitCase {
    const char *name;
    Way way;
};

// From the X server's end to the release reaching the radio. Healthy: tens of milliseconds, under a
// second with the sanitized build beside 8 spinning processes. The fault it guards: a release that
// waits behind what the libraries' teardown on Qt's exit() waits for (a thread joined, a bus call's
// 25 s time-out), or never comes.
constexpr qint64 kLostXReleaseBoundMs = 10000;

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
        text += QStringLiteral("trace:\n  ") +
                trace.mid(std::max<qsizetype>(0, trace.size() - 20)).join(QStringLiteral("\n  "));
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

    const qsizetype keyedAt = startKeyed(*this, c.way == Way::FileExit ? QStringLiteral(",file-exit") : QString());
    if (c.way != Way::FileExit) {
        ASSERT_GE(keyedAt, 0) << "the program never keyed the transmitter";
    }

    const qint64 wayOutAtMs = QDateTime::currentMSecsSinceEpoch();
    switch (c.way) {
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
    }

    ASSERT_TRUE(finished()) << "the program did not end";
    const qsizetype from = c.way == Way::FileExit ? frames().lastIndexOf(kPttOn) : keyedAt;
    ASSERT_GE(from, 0) << "the program never keyed the transmitter";
    if (c.way == Way::LostX) {
        // Released first, at once, and nothing keyed after it. Then the X layer ends the program by
        // exit(1); or a write to the gone server's socket ends it by SIGPIPE, released the same way.
        EXPECT_TRUE(framesFollow(from, {kPttOff})) << whatHappened(wayOutAtMs);
        const QList<TimedFrame> timed = timedFrames();
        qsizetype released = -1;
        for (qsizetype i = from; i < timed.size() && released < 0; ++i)
            if (timed[i].hex == kPttOff)
                released = i;
        ASSERT_GE(released, 0);
        std::printf("released %lld ms after the X server's end\n",
                    static_cast<long long>(timed[released].atMs - wayOutAtMs));
        EXPECT_LE(timed[released].atMs - wayOutAtMs, kLostXReleaseBoundMs) << whatHappened(wayOutAtMs);
        EXPECT_EQ(frames().indexOf(kPttOn, released + 1), -1) << whatHappened(wayOutAtMs);
        const bool byExit = m_app.exitStatus() == QProcess::NormalExit && m_app.exitCode() == 1;
        const bool byPipe = m_app.exitStatus() == QProcess::CrashExit && m_app.exitCode() == SIGPIPE;
        EXPECT_TRUE(byExit || byPipe) << (m_app.exitStatus() == QProcess::CrashExit ? "signal " : "status ")
                                      << m_app.exitCode() << "\n"
                                      << whatHappened(wayOutAtMs);
    } else {
        EXPECT_EQ(m_app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(m_app.exitCode(), 0);
        EXPECT_TRUE(framesFollow(from, {kPttOff, kCatOff})) << whatHappened(wayOutAtMs);
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProgramExit,
                         ::testing::Values(ExitCase{"FileExit", Way::FileExit}, ExitCase{"CloseBox", Way::CloseBox},
                                           ExitCase{"LostX", Way::LostX}),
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

// ---- Every signal that ends a process ------------------------------------------------------------------
// Each signal whose default action ends the process, sent to the program in each state the transmitter
// can be in: keyed by CAT (its frames written whole, or one byte a write, where a release from a
// handler must go in step with the link's bytes), keyed by the RTS line, keyed by the DTR line, and
// released with CAT OFF sent (the port still open). SIGTERM, SIGINT and SIGHUP release at once and
// take the normal way out (status 0, CAT OFF the last frame); every other one releases at once and
// ends the process by itself. SIGKILL cannot be caught: there the kernel drops the lines as it closes
// the port (HUPCL), and no frame can go out.

enum class SignalEnd { Closes, Dies };

struct SignalRow {
    const char *name;
    int signal;
    SignalEnd end;
};

std::vector<SignalRow> endingSignals()
{
    std::vector<SignalRow> rows = {
        {"SIGTERM", SIGTERM, SignalEnd::Closes}, {"SIGINT", SIGINT, SignalEnd::Closes},
        {"SIGHUP", SIGHUP, SignalEnd::Closes},   {"SIGQUIT", SIGQUIT, SignalEnd::Dies},
        {"SIGILL", SIGILL, SignalEnd::Dies},     {"SIGTRAP", SIGTRAP, SignalEnd::Dies},
        {"SIGABRT", SIGABRT, SignalEnd::Dies},   {"SIGBUS", SIGBUS, SignalEnd::Dies},
        {"SIGFPE", SIGFPE, SignalEnd::Dies},     {"SIGSEGV", SIGSEGV, SignalEnd::Dies},
        {"SIGSYS", SIGSYS, SignalEnd::Dies},     {"SIGXCPU", SIGXCPU, SignalEnd::Dies},
        {"SIGXFSZ", SIGXFSZ, SignalEnd::Dies},   {"SIGPIPE", SIGPIPE, SignalEnd::Dies},
        {"SIGALRM", SIGALRM, SignalEnd::Dies},   {"SIGUSR1", SIGUSR1, SignalEnd::Dies},
        {"SIGUSR2", SIGUSR2, SignalEnd::Dies},   {"SIGVTALRM", SIGVTALRM, SignalEnd::Dies},
        {"SIGPROF", SIGPROF, SignalEnd::Dies},   {"SIGIO", SIGIO, SignalEnd::Dies},
        {"SIGPWR", SIGPWR, SignalEnd::Dies},     {"SIGSTKFLT", SIGSTKFLT, SignalEnd::Dies},
    };
    rows.push_back({"SIGRTMIN", SIGRTMIN, SignalEnd::Dies});
    rows.push_back({"SIGRTMAX", SIGRTMAX, SignalEnd::Dies});
    return rows;
}

enum class TxState { KeyedByCat, KeyedByRts, KeyedByDtr, CatOff };

struct TxColumn {
    const char *name;
    TxState state;
    const char *ptt;  // the PTT line setting
    int line;         // the modem line that keys, 0 for CAT
    bool byteByByte = false;  // the link writes its frames one byte a write ("japanese")
};

const TxColumn kTxColumns[] = {
    {"keyed by CAT", TxState::KeyedByCat, "CAT", 0},
    {"CAT, bytes", TxState::KeyedByCat, "CAT", 0, true},
    {"keyed by RTS", TxState::KeyedByRts, "RTS", TIOCM_RTS},
    {"keyed by DTR", TxState::KeyedByDtr, "DTR", TIOCM_DTR},
    {"CAT off", TxState::CatOff, "CAT", 0},
};

struct SignalCellResult {
    QStringList failures;
    QString framesAfter;  // the frames that followed the signal
    QString line = QStringLiteral("-");
    QString end;
    qint64 endMs = -1;
};

// One cell: the program started with its PTT on the column's line and keyed (and, in the CAT OFF
// column, CAT switched off), then the signal.
SignalCellResult runSignalCell(const SignalRow &row, const TxColumn &column)
{
    SignalCellResult r;
    RealProgram run;
    run.m_stderrToFile = true;
    run.setting(QStringLiteral("Serial"), QStringLiteral("ptt"), QLatin1String(column.ptt));
    if (column.byteByByte)
        run.setting(QStringLiteral("Serial"), QStringLiteral("language"), QStringLiteral("japanese"));
    if (const QString error = run.startSimulator(); !error.isEmpty()) {
        r.failures << error;
        return r;
    }
    const QString lineLog = run.m_dir.filePath(QStringLiteral("lines.log"));
    const bool catOff = column.state == TxState::CatOff;
    run.startProgram(catOff ? QStringLiteral("tx-on,cat-off") : QStringLiteral("tx-on"), QString(),
                     lineLogEnvironment(lineLog));
    auto portLine = [&] {
        int lines = 0;
        for (const LineChange &c : lineChanges(lineLog))
            if (c.path == run.m_pty)
                lines = c.after;
        return lines;
    };
    const QString lastStep = catOff ? QStringLiteral("step cat-off done") : QStringLiteral("step tx-on done");
    bool ready = !run.waitForTrace(lastStep, kStartBoundMs).isEmpty();
    if (ready && column.line)
        ready = waitUntil([&] { return (portLine() & column.line) != 0; });
    else if (ready)
        ready = run.framesFollow(0, catOff ? QStringList{kPttOn, kPttOff, kCatOff} : QStringList{kPttOn});
    if (!ready) {
        r.failures
            << QStringLiteral("the program never got keyed%1").arg(catOff ? QStringLiteral(" and CAT off") : QString());
        r.failures << run.report();
        return r;
    }
    QElapsedTimer took;
    took.start();
    const qint64 signalAtMs = QDateTime::currentMSecsSinceEpoch();
    ::kill(pid_t(run.m_app.processId()), row.signal);
    if (!run.finished()) {
        r.failures << QStringLiteral("the program did not end");
        return r;
    }
    r.endMs = took.elapsed();
    const bool closes = row.end == SignalEnd::Closes;
    const QProcess::ExitStatus status = run.m_app.exitStatus();
    const int code = run.m_app.exitCode();
    r.end =
        status == QProcess::CrashExit ? QStringLiteral("signal %1").arg(code) : QStringLiteral("status %1").arg(code);
    if (closes ? (status != QProcess::NormalExit || code != 0) : (status != QProcess::CrashExit || code != row.signal))
        r.failures << QStringLiteral("ended by %1, not %2")
                          .arg(r.end, closes ? QStringLiteral("status 0") : QStringLiteral("the signal"));

    // The frames that must close the log: the release (CAT) and CAT OFF on the normal way, the
    // release alone from a handler (nothing after it), and after CAT OFF nothing more at all.
    QStringList last;
    if (catOff)
        last = {kCatOff};
    else if (column.state == TxState::KeyedByCat)
        last = closes ? QStringList{kPttOff, kCatOff} : QStringList{kPttOff};
    else if (closes)
        last = {kCatOff};
    const auto lastAre = [&](const QStringList &frames) {
        return frames.size() >= last.size() && frames.mid(frames.size() - last.size()) == last;
    };
    // The simulator reads on after the program has gone.
    waitUntil([&] { return lastAre(run.frames()); }, kEventWaitMs);
    const QStringList frames = run.frames();
    QStringList after;  // by their opcodes, the poll's reads left out
    for (const TimedFrame &f : run.timedFrames())
        if (f.atMs >= signalAtMs &&
            !QStringList{QStringLiteral("03"), QStringLiteral("f7"), QStringLiteral("e7")}.contains(f.hex.right(2)))
            after << f.hex.right(2);
    r.framesAfter = after.isEmpty() ? QStringLiteral("-") : after.join(QLatin1Char(' '));
    if (!lastAre(frames))
        r.failures << QStringLiteral("the frames do not end with %1: ...%2")
                          .arg(last.join(QStringLiteral(", ")),
                               frames.mid(std::max<qsizetype>(0, frames.size() - 6)).join(QStringLiteral(" | ")));
    if (catOff && frames.lastIndexOf(kPttOff) > frames.lastIndexOf(kCatOff))
        r.failures << QStringLiteral("PTT OFF after CAT OFF");
    if (column.line) {
        const int lines = portLine();
        r.line = QStringLiteral("%1 %2").arg(QLatin1String(column.ptt),
                                             lines & column.line ? QStringLiteral("up") : QStringLiteral("down"));
        if (lines & column.line)
            r.failures << QStringLiteral("the %1 line is still raised").arg(QLatin1String(column.ptt));
    }
    if (!r.failures.isEmpty())
        r.failures << run.report();
    return r;
}

TEST(ProgramSignals, EverySignalThatEndsTheProgramReleasesTheTransmitter)
{
    const std::vector<SignalRow> rows = endingSignals();
    struct Job {
        const SignalRow *row;
        const TxColumn *column;
        SignalCellResult result;
    };
    std::vector<Job> jobs;
    for (const SignalRow &row : rows)
        for (const TxColumn &column : kTxColumns)
            jobs.push_back({&row, &column, {}});
    // Several runs at a time, each with its own simulator and program.
    constexpr int kRunsAtOnce = 6;
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kRunsAtOnce; ++w)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();)
                jobs[j].result = runSignalCell(*jobs[j].row, *jobs[j].column);
        });
    for (std::thread &t : workers)
        t.join();

    std::printf("\n%-10s %-13s %-14s %-9s %-10s %8s\n", "signal", "state", "frames after", "PTT line", "end", "took");
    for (const Job &j : jobs) {
        std::printf("%-10s %-13s %-14s %-9s %-10s %5lld ms\n", j.row->name, j.column->name,
                    j.result.framesAfter.toUtf8().constData(), j.result.line.toUtf8().constData(),
                    j.result.end.toUtf8().constData(), static_cast<long long>(j.result.endMs));
        if (!j.result.failures.isEmpty())
            ADD_FAILURE() << j.row->name << ", " << j.column->name << ":\n"
                          << j.result.failures.join(QLatin1Char('\n')).toStdString();
    }
    std::fflush(stdout);
}

// The release of a fatal exit: the frame and the lines go to the descriptor of the open port that
// has the duty, once, and never to a port that was closed since; the port is silent after it until it
// opens again.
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
        // Released, the port is silent: the program is on its way out.
        EXPECT_FALSE(port.output(QByteArray("\x00\x00\x00\x00\x08", 5)));
        QThread::msleep(50);
        EXPECT_TRUE(readMaster().isEmpty());

        // Reopened, the duty holds again and the port writes; closed, the descriptor is forgotten.
        port.setPortOpen(false);
        ASSERT_TRUE(port.setPortOpen(true));
        EXPECT_TRUE(port.output(QByteArray(1, 'x')));
        ASSERT_TRUE(waitUntil([&] { return readMaster() == "x"; }));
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
