// The end of the real program, taken from outside as a user takes it. The built program runs as a
// process of its own on an X server of its own, with a session bus, the sound server of the test run,
// the FT-847 simulator program on its CAT port and a pseudo-terminal as the CW keyer's port. The
// program opens its windows and starts its activities by its diagnostic steps; then one way out is
// taken. Every run must show:
//   - the program ends within 5 s of the way out (15 s in the sanitized build, whose program runs
//     several times slower), and its process is gone after the sanitized build's leak check too; on
//     "reset program" it comes back, CAT on again, within 5 s (30 s sanitized);
//   - it ends normally with status 0 (a sanitizer's report ends it with another status);
//   - after any PTT ON frame a PTT OFF frame, and CAT OFF is the last frame the radio got;
//   - no RTS or DTR line raised after that CAT OFF (the lines are logged by tests/e2e/line_log.c,
//     preloaded into the program).
// The runs go side by side, several at a time; at the end a table of the runs and of the slowest end
// per way out is printed. Each cell runs once; PELORIN_PROGRAM_END_RUNS=N runs each N times, for an
// end that fails only now and then.
#include "mainwindow/Menus.h"
#include "tests/ProgramRun.h"
#include "windows/Registrations.h"
#include "windows/WindowOpeners.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <sys/ioctl.h>
#include <thread>

namespace pelorin::test {
namespace {

// The bound of every way out and of the restart: from the way out to the program's end (its trace's
// last line, "end", written before the sanitized build's leak check). Healthy, the slowest end is
// under a second; in the sanitized build beside 8 spinning processes up to 6 s. The fault it guards
// is a program that does not end, or waits on something that times out (a bus call's 25 s).
constexpr qint64 kEndBoundMs = kSanitized ? 15000 : 5000;
// The restart's, from the press to CAT on again with the poll running: a start-up of the main window.
// Healthy, 1.6 s beside 16 spinning processes; in the sanitized build beside 8, up to 10 s. The
// fault is a restart that does not come back.
constexpr qint64 kRestartBoundMs = kSanitized ? 30000 : 5000;
// How long a program that overran the bound is waited for before it is killed, so that the table
// says how late it was.
constexpr int kOverrunMs = kBoundMs;
// Runs at a time; each has its X server, bus, simulator and program.
constexpr int kRunsAtOnce = 8;

enum class Way { Inside, CloseBox, Signal, Reset, Clone };

struct WayOut {
    const char *name;
    Way way;
    // Inside the program: the steps that take it. A signal: the signal.
    const char *steps = nullptr;
    int signal = 0;
};

const WayOut kExitProgram{"exit program", Way::Inside, "file-exit"};
const WayOut kSigterm{"SIGTERM", Way::Signal, nullptr, SIGTERM};
const std::vector<WayOut> kWays = {
    kExitProgram,
    {"Ctrl+Q", Way::Inside, "ctrl-q"},
    {"close box", Way::CloseBox},
    kSigterm,
    {"SIGINT", Way::Signal, nullptr, SIGINT},
    {"SIGHUP", Way::Signal, nullptr, SIGHUP},
    // The program comes back; then it is ended by "exit program".
    {"reset program", Way::Reset, "reset,file-exit"},
    // CAT goes off and the program runs on; then it is ended by SIGTERM.
    {"CLONE", Way::Clone, "clone"},
};

// Every activity a window starts, started while all windows are open. The scans run a while before
// the activities that key the transmitter (a scan holds while the radio transmits).
const QStringList kAllWindowsAndActivities = {
    QStringLiteral("open-all"),      QStringLiteral("start:cw"),      QStringLiteral("start:sweep"),
    QStringLiteral("start:memscan"), QStringLiteral("start:vfoscan"), QStringLiteral("start:priority"),
    QStringLiteral("start:doppler"), QStringLiteral("wait:1500"),     QStringLiteral("start:voice"),
    QStringLiteral("start:tones"),   QStringLiteral("start:wave"),    QStringLiteral("start:voip"),
    QStringLiteral("start:tuner"),
};

struct Cell {
    QString name;
    QStringList steps;  // before the way out
    WayOut way;
    bool activities = false;  // the CW keyer keys its port and the scans tune the radio
};

// Every window the menus and the button bar open, by its registered name.
QStringList windowsToOpen()
{
    registerAllWindows();
    QStringList names;
    for (const menus::WindowEntry &e : menus::entries())
        if (e.open)
            names << e.name;
    // The main window registers its own items; of them only the remote-control client is a window.
    names << QStringLiteral("frmTCPIPClient");
    return names;
}

// The table: each window alone, keyed, with "exit program" and with SIGTERM; then all of them with
// their activities, with each way out.
std::vector<Cell> cells()
{
    std::vector<Cell> out;
    for (const QString &w : windowsToOpen())
        for (const WayOut &way : {kExitProgram, kSigterm})
            out.push_back({w + QStringLiteral(" alone"), {QStringLiteral("tx-on"), QStringLiteral("open:") + w}, way});
    for (const WayOut &way : kWays)
        out.push_back({QStringLiteral("all windows, activities running"), kAllWindowsAndActivities, way, true});
    return out;
}

struct Result {
    QStringList failures;
    qint64 endMs = -1;      // from the way out to the program's end (or its return)
    qint64 goneMs = -1;     // from the way out to the end of its process
    qint64 restartMs = -1;  // "reset program": from the press to the program back
};

// When the way out was taken, by the wall clock: the program's trace tells the times of its steps,
// and its last line's write is the program's end.
struct WayOutClock {
    qint64 atMs = 0;
    void start() { atMs = QDateTime::currentMSecsSinceEpoch(); }
    // From a step's trace line ("step <name> begins at <ms>").
    void start(const QString &stepLine) { atMs = tracedAtMs(stepLine); }
    static qint64 tracedAtMs(const QString &stepLine) { return stepLine.section(QLatin1Char(' '), -1).toLongLong(); }
};

qint64 sinceMs(const WayOutClock &t) { return QDateTime::currentMSecsSinceEpoch() - t.atMs; }

// The sound server the programs play to: one of this test's own, stopped when the test ends. Never
// the test run's: the tests that record what is heard there would hear these programs too.
class SoundServer {
public:
    SoundServer()
    {
        QProcess script;
        script.start(QStringLiteral(SOUND_SERVER_SCRIPT), {QStringLiteral("start")});
        script.waitForFinished(kBoundMs);
        // export PULSE_SERVER='unix:DIR/native' PELORIN_SOUND_DIR='DIR'
        const QStringList quoted = QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\''));
        if (quoted.size() >= 4) {
            m_address = quoted[1];
            m_ownDir = quoted[3];
        }
    }
    ~SoundServer()
    {
        if (!m_ownDir.isEmpty())
            QProcess::execute(QStringLiteral(SOUND_SERVER_SCRIPT), {QStringLiteral("stop"), m_ownDir});
    }
    QString address() const { return m_address; }

private:
    QString m_address, m_ownDir;
};

class CellRun {
public:
    CellRun(const Cell &cell, const QString &soundServer) : m_cell(cell), m_soundServer(soundServer)
    {
        m_run.m_stderrToFile = true;
    }

    Result run()
    {
        for (auto start : {&RealProgram::startSimulator, &RealProgram::startXvfb, &RealProgram::startSessionBus,
                           &RealProgram::openKeyerPort})
            if (const QString error = (m_run.*start)(); !error.isEmpty())
                return fail(QStringLiteral("the run could not be set up: ") + error);

        // A way out that the program's own steps take waits for a file that the test makes once it
        // has seen the activities running, as a way out from outside waits for them itself.
        const QString go = m_run.m_dir.filePath(QStringLiteral("go"));
        QStringList steps = m_cell.steps;
        if (m_cell.way.steps)
            steps << QStringLiteral("until-file:") + go
                  << QString::fromLatin1(m_cell.way.steps).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QString lineLog = m_run.m_dir.filePath(QStringLiteral("lines.log"));
        QMap<QString, QString> env = lineLogEnvironment(lineLog);
        env.insert(QStringLiteral("PULSE_SERVER"), m_soundServer);
        // A runtime folder of the run's own, as a desktop session gives each user.
        const QString runtime = m_run.m_dir.filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_lineLog = lineLog;
        m_run.startProgram(steps.join(QLatin1Char(',')), QString(), env);

        if (m_run.waitForTrace(QStringLiteral("started"), kStartBoundMs).isEmpty())
            return fail(QStringLiteral("the program did not start"));
        QString lastStep;
        for (const QString &s : m_cell.steps)
            if (!s.startsWith(QLatin1String("wait:")))
                lastStep = s;
        // A step that opens a modal box is over once the box is up; the steps after it run in its loop.
        if (m_run.waitForTrace(QStringLiteral("step %1 done").arg(lastStep), kStartBoundMs).isEmpty())
            return fail(QStringLiteral("the steps before the way out never got over \"%1\"").arg(lastStep));

        WayOutClock took;
        unsigned long window = 0;  // the main window's, for its close box
        switch (m_cell.way.way) {
        case Way::Inside:
        case Way::Reset:
        case Way::Clone: {
            awaitActivities();
            if (QFile goFile(go); !goFile.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("the way out's file could not be made"));
            const QString first = QString::fromLatin1(m_cell.way.steps).section(QLatin1Char(','), 0, 0);
            const QString begins = m_run.waitForTrace(QStringLiteral("step %1 begins").arg(first), kStartBoundMs);
            if (begins.isEmpty())
                return fail(QStringLiteral("the way out was never taken"));
            took.start(begins);
            break;
        }
        case Way::Signal:
            awaitActivities();
            took.start();
            ::kill(pid_t(m_run.m_app.processId()), m_cell.way.signal);
            break;
        case Way::CloseBox: {
            awaitActivities();
            const QString shown = m_run.waitForTrace(QStringLiteral("shown pelorin::Root ROOT "));
            bool ok = false;
            window = shown.section(QLatin1Char(' '), -1).toULong(&ok, 16);
            m_boxesBefore = int(m_run.boxesShown().size());
            took.start();
            if (!ok || !sendCloseBox(m_run.m_display, window))
                return fail(QStringLiteral("no close box message could be sent"));
            break;
        }
        }

        if (m_cell.way.way == Way::Reset) {
            // The step is over when the restart is, with CAT on again and the poll running; "exit
            // program" follows only then.
            const QString back = m_run.waitForTrace(QStringLiteral("step reset done"), kOverrunMs);
            if (back.isEmpty())
                return fail(QStringLiteral("\"reset program\" never came back"));
            m_result.restartMs = WayOutClock::tracedAtMs(back) - took.atMs;
            if (m_result.restartMs > kRestartBoundMs)
                m_result.failures << QStringLiteral("the restart took %1 ms").arg(m_result.restartMs);
            // The restart switched CAT off (the run's first CAT OFF) and on again: the simulator
            // reads its CAT ON a moment later, before the exit's CAT OFF.
            const auto catBack = [this] {
                const QStringList frames = m_run.frames();
                const qsizetype off = frames.indexOf(kCatOff);
                return off >= 0 && frames.indexOf(kCatOn, off + 1) > off;
            };
            if (!waitUntil(catBack, kEventWaitMs))
                m_result.failures << QStringLiteral("CAT did not come back on after the restart");
            const QString exit = m_run.waitForTrace(QStringLiteral("step file-exit begins"), kStartBoundMs);
            if (exit.isEmpty())
                return fail(QStringLiteral("\"exit program\" after the restart was never taken"));
            took.start(exit);
        }
        if (m_cell.way.way == Way::Clone) {
            // Over when the CAT link is down; the simulator reads its CAT OFF a moment later. Then
            // the program runs on for a while with the window open.
            if (m_run.waitForTrace(QStringLiteral("step clone done"), kOverrunMs).isEmpty())
                return fail(QStringLiteral("the CLONE window never opened"));
            waitUntil([&] { return m_run.frames().value(m_run.frames().size() - 1) == kCatOff; }, kEventWaitMs);
            QThread::msleep(2000);
            if (!running())
                return fail(QStringLiteral("the program ended on CLONE"));
            checkRelease(QStringLiteral("after CLONE: "));
            took.start();
            ::kill(pid_t(m_run.m_app.processId()), SIGTERM);
        }

        if (!awaitEnd(window)) {
            m_run.m_app.kill();
            m_run.finished();
            if (!m_stuck.isEmpty())
                return fail(QStringLiteral("the way out's step gave up: ") + m_stuck);
            return fail(QStringLiteral("the program did not end within %1 ms").arg(kOverrunMs));
        }
        m_result.goneMs = sinceMs(took);
        checkBoxes();
        // The program's end: its trace's last line, "end", is its last write.
        const QStringList trace = fileLines(m_run.m_trace);
        m_result.endMs = trace.value(trace.size() - 1) == QLatin1String("end")
                             ? QFileInfo(m_run.m_trace).lastModified().toMSecsSinceEpoch() - took.atMs
                             : m_result.goneMs;
        if (m_result.endMs > kEndBoundMs)
            m_result.failures << QStringLiteral("the program ended %1 ms after the way out").arg(m_result.endMs);
        if (m_run.m_app.exitStatus() != QProcess::NormalExit || m_run.m_app.exitCode() != 0) {
            m_result.failures << (m_run.m_app.exitStatus() == QProcess::CrashExit
                                      ? QStringLiteral("the program was ended by signal %1").arg(m_run.m_app.exitCode())
                                      : QStringLiteral("the program ended with status %1").arg(m_run.m_app.exitCode()));
        }
        // The simulator reads on after the program has gone.
        waitUntil([&] { return m_run.frames().value(m_run.frames().size() - 1) == kCatOff; }, kEventWaitMs);
        checkRelease(QString());
        if (m_cell.activities)
            checkActivitiesRan();
        return finish();
    }

private:
    bool running() { return m_run.m_app.state() != QProcess::NotRunning && !m_run.m_app.waitForFinished(1); }

    // Waits for the program's end, at most kOverrunMs. A message box that comes up after the close
    // box was pressed refuses it, as it refuses a user's: the box is closed as a user closes it, and
    // the close box pressed again. (Ctrl+Q's step does the same inside the program.)
    bool awaitEnd(unsigned long mainWindow)
    {
        QElapsedTimer waited;
        waited.start();
        int handled = m_boxesBefore;
        while (!m_run.finished(50)) {
            if (waited.elapsed() > kOverrunMs)
                return false;
            // A way out by the program's own steps that gave up (a key that began no end, a window
            // that never became active) is not waited out.
            if (m_cell.way.steps) {
                m_stuck = m_run.stuckStep();
                if (!m_stuck.isEmpty())
                    return false;
            }
            if (m_cell.way.way != Way::CloseBox)
                continue;
            const QList<RealProgram::ShownBox> boxes = m_run.boxesShown();
            for (; handled < boxes.size(); ++handled) {
                m_boxesMet << boxes[handled].text;
                if (boxes[handled].window)
                    sendCloseBox(m_run.m_display, boxes[handled].window);
                sendCloseBox(m_run.m_display, mainWindow);
            }
        }
        return true;
    }

    // The boxes met on the way out: one that a loaded machine may open is answered and the way
    // out taken again; any other is a fault.
    void checkBoxes()
    {
        const QStringList met = m_boxesMet + m_run.boxesAnswered();
        for (const QString &text : met) {
            if (RealProgram::loadsBox(text))
                std::printf("\n%s, %s: a box of the loaded machine was answered on the way out: %s\n",
                            m_cell.name.toUtf8().constData(), m_cell.way.name, text.toUtf8().constData());
            else
                m_result.failures << QStringLiteral("a box refused the way out: ") + text;
        }
    }

    // PTT OFF after the last PTT ON, CAT OFF the last frame, and no line raised after it.
    void checkRelease(const QString &when)
    {
        const QList<TimedFrame> frames = m_run.timedFrames();
        qsizetype lastOn = -1, lastOff = -1;
        for (qsizetype i = 0; i < frames.size(); ++i) {
            if (frames[i].hex == kPttOn)
                lastOn = i;
            if (frames[i].hex == kPttOff)
                lastOff = i;
        }
        if (lastOn >= 0 && lastOff < lastOn)
            failRelease(when, QStringLiteral("no PTT OFF (88) after the last PTT ON (08)"));
        if (frames.isEmpty() || frames.last().hex != kCatOff)
            failRelease(when, QStringLiteral("CAT OFF (80) is not the last frame"));
        qint64 catOffAt = -1;
        for (const TimedFrame &f : frames)
            if (f.hex == kCatOff)
                catOffAt = f.atMs;
        if (catOffAt < 0)
            return;
        std::map<QString, int> lines;
        for (const LineChange &c : lineChanges(m_lineLog)) {
            const int before = lines[c.path];
            lines[c.path] = c.after;
            const int raised = c.request == QLatin1String("TIOCMBIS") ? c.bits : c.after & ~before;
            if (c.atMs > catOffAt && (raised & (TIOCM_RTS | TIOCM_DTR))) {
                failRelease(
                    when, QStringLiteral("%1 raised on %2 %3 ms after CAT OFF")
                              .arg(raised & TIOCM_RTS ? QStringLiteral("RTS") : QStringLiteral("DTR"), portName(c.path))
                              .arg(c.atMs - catOffAt));
                return;
            }
        }
    }

    // The keyer keyed its port.
    bool keyerKeyed() const
    {
        const QList<LineChange> lines = lineChanges(m_lineLog);
        return std::any_of(lines.begin(), lines.end(), [&](const LineChange &c) {
            return c.path == m_run.m_keyerPty && c.request == QLatin1String("TIOCMBIS") && (c.bits & TIOCM_RTS);
        });
    }
    // A frequency was tuned (the scans run).
    bool tuned() const
    {
        const QStringList frames = m_run.frames();
        return std::any_of(frames.begin(), frames.end(),
                           [](const QString &f) { return f.endsWith(QLatin1String(" 01")); });
    }

    // The run shows what it is meant to: the keyer keyed its port, the scans tuned the radio.
    void checkActivitiesRan()
    {
        if (!keyerKeyed())
            m_result.failures << QStringLiteral("the run is wrong: the CW keyer never keyed COM2");
        if (!tuned())
            m_result.failures << QStringLiteral("the run is wrong: no frequency was tuned, no scan ran");
    }

    // A way out from outside is taken once the activities are seen running (a tuned frame, the
    // keyer's line), however slow the start under load.
    void awaitActivities()
    {
        if (m_cell.activities)
            waitUntil([this] { return tuned() && keyerKeyed(); }, kStartBoundMs);
    }

    // A fault of the release, once: CLONE's is found again when the program has ended.
    void failRelease(const QString &when, const QString &what)
    {
        for (const QString &f : std::as_const(m_result.failures))
            if (f.endsWith(what))
                return;
        m_result.failures << when + what;
    }

    QString portName(const QString &path) const
    {
        if (path == m_run.m_pty)
            return QStringLiteral("COM1 (CAT)");
        if (path == m_run.m_keyerPty)
            return QStringLiteral("COM2 (CW keyer)");
        return path;
    }

    Result fail(const QString &why)
    {
        m_result.failures << why;
        if (running()) {
            m_run.m_app.kill();
            m_run.finished();
        }
        return finish();
    }

    Result finish()
    {
        if (m_result.failures.isEmpty())
            return m_result;
        m_result.failures << m_run.report();
        return m_result;
    }

    const Cell &m_cell;
    const QString m_soundServer;
    RealProgram m_run;
    QString m_lineLog;
    Result m_result;
    int m_boxesBefore = 0;   // boxes shown before the close box was pressed
    QStringList m_boxesMet;  // boxes closed on the way out
    QString m_stuck;         // the trace's line of a step that gave up on the way out
};

int runsPerCell()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("PELORIN_PROGRAM_END_RUNS", &ok);
    return ok && n > 0 ? n : 1;
}

TEST(ProgramEnd, EveryWayOutEndsTheProgramWithTheTransmitterReleasedAndCatOff)
{
    const SoundServer sound;
    ASSERT_FALSE(sound.address().isEmpty()) << "no sound server could be started (scripts/sound-server.sh)";
    const std::vector<Cell> table = cells();
    const int runs = runsPerCell();
    struct Job {
        size_t cell;
        Result result;
    };
    std::vector<Job> jobs;
    for (int r = 0; r < runs; ++r)
        for (size_t c = 0; c < table.size(); ++c)
            jobs.push_back({c, {}});

    QElapsedTimer whole;
    whole.start();
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kRunsAtOnce; ++w)
        workers.emplace_back([&] {
            for (size_t j; (j = next++) < jobs.size();)
                jobs[j].result = CellRun(table[jobs[j].cell], sound.address()).run();
        });
    for (std::thread &t : workers)
        t.join();

    // The table: each cell with its runs failed and its slowest end; the slowest end per way out.
    std::map<std::string, std::pair<qint64, qint64>> slowestPerWay;  // the program's end, its process's
    auto ms = [](qint64 v) { return v < 0 ? std::string("-") : std::to_string(v) + " ms"; };
    std::printf("\n%-44s %-14s %6s %12s %12s\n", "cell", "way out", "failed", "slowest end", "restart");
    for (size_t c = 0; c < table.size(); ++c) {
        const Cell &cell = table[c];
        int failed = 0;
        qint64 slowest = -1, gone = -1, restart = -1;
        for (const Job &j : jobs) {
            if (j.cell != c)
                continue;
            slowest = std::max(slowest, j.result.endMs);
            gone = std::max(gone, j.result.goneMs);
            restart = std::max(restart, j.result.restartMs);
            if (!j.result.failures.isEmpty()) {
                ++failed;
                ADD_FAILURE() << cell.name.toStdString() << ", " << cell.way.name << ":\n"
                              << j.result.failures.join(QLatin1Char('\n')).toStdString();
            }
        }
        auto way = slowestPerWay.try_emplace(cell.way.name, -1, -1).first;
        way->second.first = std::max(way->second.first, slowest);
        way->second.second = std::max(way->second.second, gone);
        std::printf("%-44s %-14s %3d/%-2d %12s %12s\n", cell.name.toUtf8().constData(), cell.way.name, failed, runs,
                    ms(slowest).c_str(), ms(restart).c_str());
    }
    std::printf("\nslowest end per way out (%d run(s) per cell, %zu cells, %lld s in all):\n", runs, table.size(),
                static_cast<long long>(whole.elapsed() / 1000));
    for (const auto &[way, slowest] : slowestPerWay)
        std::printf("  %-14s %s (its process gone after %s)\n", way.c_str(), ms(slowest.first).c_str(),
                    ms(slowest.second).c_str());
    std::fflush(stdout);
}

}  // namespace
}  // namespace pelorin::test
