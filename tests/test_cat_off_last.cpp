// CAT OFF is the last word the radio hears, taken from outside: the built program as a process of its
// own with its CAT port on the FT-847 simulator program, which logs every frame with its time; the
// program driven by its diagnostic steps (PELORIN_DIAG_STEPS, app/mainwindow/Diagnostics.cpp).
//   - CAT OFF pressed at spread moments of the poll, the radio prompt and late: no frame after a CAT
//     OFF but the next CAT ON;
//   - a band-scope sweep, then a way out: the sweep's base frequency is the last frequency tuned
//     before CAT OFF (a keyed radio: no frequency at all);
//   - the CAT speed changed while CAT is on: the release when keyed, CAT OFF, then the port at the new
//     speed with CAT on again, as the button says;
//   - the CAT button pressed by a screen reader in quick succession, from the start-up on: every press
//     acts, in order, or the button shows that it cannot act.
// Each test prints its figures.
#include "tests/ProgramRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace pelorin::test {
namespace {

// The simulator's main VFO at start, 145.500 MHz: the sweep's base frequency.
const QString kBase = QStringLiteral("14 55 00 00 01");
const QString kTxStatus = QStringLiteral("00 00 00 00 f7");
// What the way out says of a sweep it could not take home.
const QString kLeftOffBase = QStringLiteral("the transceiver was left off its base frequency");
bool isFrequency(const QString &frame) { return frame.endsWith(QLatin1String(" 01")); }

// Asks the simulator one of its stdin commands and returns its answer line.
QString askSimulator(RealProgram &run, const QByteArray &command)
{
    run.m_sim.readAll();
    run.m_sim.write(command + '\n');
    QString answer;
    waitUntil([&] {
        run.m_sim.waitForReadyRead(100);
        if (!run.m_sim.canReadLine())
            return false;
        answer = QString::fromLatin1(run.m_sim.readLine()).trimmed();
        return true;
    });
    return answer;
}

// The frames after each CAT OFF that are not the next CAT ON: "<index>: <frame>".
QStringList framesAfterCatOff(const QStringList &frames)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < frames.size(); ++i)
        if (frames[i] == kCatOff && frames[i + 1] != kCatOn)
            out << QStringLiteral("%1: %2").arg(i + 1).arg(frames[i + 1]);
    return out;
}

std::string tail(const QStringList &frames, qsizetype upTo, int n = 10)
{
    const qsizetype from = std::max<qsizetype>(0, upTo - n);
    return frames.mid(from, upTo - from + 1).join(QStringLiteral(" | ")).toStdString();
}

// ---- CAT OFF while the poll runs ----------------------------------------------------------------------

struct Latency {
    const char *name;
    int lateMs;
};
void PrintTo(const Latency &l, std::ostream *os) { *os << l.name; }

class CatOffDuringPoll : public ProgramRun, public ::testing::WithParamInterface<Latency> { };

TEST_P(CatOffDuringPoll, NothingFollowsCatOffButCatOn)
{
    constexpr int kPresses = 30;
    if (GetParam().lateMs > 0) {
        ASSERT_EQ(askSimulator(*this, "late " + QByteArray::number(GetParam().lateMs)), QStringLiteral("OK"));
    }
    // Each CAT OFF a few milliseconds later after its CAT ON than the one before: spread over the
    // poll's ticks and the exchanges inside them.
    QStringList steps{QStringLiteral("wait:1500")};
    for (int k = 0; k < kPresses; ++k)
        steps << QStringLiteral("cat-off") << QStringLiteral("wait:250") << QStringLiteral("cat-on")
              << QStringLiteral("wait:%1").arg(150 + 7 * k);
    steps << QStringLiteral("file-exit");
    m_stderrToFile = true;
    startProgram(steps.join(QLatin1Char(',')));
    ASSERT_FALSE(waitForTrace(QStringLiteral("step file-exit begins"), 4 * kBoundMs).isEmpty())
        << "the steps never got to the end";
    ASSERT_TRUE(finished());
    waitUntil([&] { return frames().value(frames().size() - 1) == kCatOff; }, kEventWaitMs);

    const QStringList all = frames();
    const int catOffs = int(all.count(kCatOff));
    const QStringList after = framesAfterCatOff(all);
    std::printf("\nCAT OFF during the poll, radio %s: %d presses, %d CAT OFF frames, %d frames in all, "
                "%d frames after a CAT OFF\n",
                GetParam().name, kPresses, catOffs, int(all.size()), int(after.size()));
    EXPECT_EQ(catOffs, kPresses + 1) << "every press and the exit send CAT OFF once";
    EXPECT_TRUE(after.isEmpty()) << after.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(all.value(all.size() - 1), kCatOff);
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Radio, CatOffDuringPoll, ::testing::Values(Latency{"prompt", 0}, Latency{"10ms_late", 10}),
                         [](const ::testing::TestParamInfo<Latency> &info) { return std::string(info.param.name); });

// ---- The sweep's way home before CAT OFF ----------------------------------------------------------------

struct WayOut {
    const char *name;
    const char *steps;  // inside the program; none for a signal
    int signal;         // a signal sent after the steps (CLONE: once it is open)
};
void PrintTo(const WayOut &w, std::ostream *os) { *os << w.name; }

class SweepHome : public ::testing::TestWithParam<WayOut> {
protected:
    // A run whose sweep had not got under way in its 3 s of real time (a loaded machine) proves
    // nothing either way: it is run again, at most three times in all.
    static inline const QString kTooFewTuned = QStringLiteral("the sweep tuned fewer than 3 frequencies");
    // Nor does a run whose radio read the way home's transmit status request only together with the
    // program's next frame: the radio was given no time to answer it (the machine did not run the
    // simulator), and a transmit status that did not come keeps any program from retuning. It runs
    // again too. A program that goes on without waiting for the answer fails all three runs.
    static inline const QString kRadioStarved =
        QStringLiteral("the radio read the way home's status request only with the next frame");
    // Nor does a run whose radio left the request before the way home unanswered, so that the way
    // home's status request could go out only once the line had been quiet for the time after which
    // the program takes an answer as not coming: by then the way out's bound for the link had run
    // out and cut the request's wait short. No program that ends within its bound retunes then.
    static inline const QString kRadioSilent =
        QStringLiteral("the radio left the request before the way home's status request unanswered");
    static constexpr qint64 kOwedQuietMs = 1000;  // the program's time (Radio::kOwedQuietMs)
    static bool runAgain(const QString &failure)
    {
        return failure.startsWith(kTooFewTuned) || failure.startsWith(kRadioStarved) ||
               failure.startsWith(kRadioSilent);
    }

    // One run: an upward sweep for 3 s, then the way out. Empty when all went as it must, else what
    // did not.
    static QString run(const WayOut &way, bool keyed, int *frequencies)
    {
        RealProgram p;
        QString failure = runIn(p, way, keyed, frequencies);
        if (!failure.isEmpty() && !failure.startsWith(kTooFewTuned))
            failure += QLatin1Char('\n') + p.report();
        return failure;
    }
    static QString runIn(RealProgram &p, const WayOut &way, bool keyed, int *frequencies)
    {
        p.m_stderrToFile = true;
        if (const QString error = p.startSimulator(); !error.isEmpty())
            return error;
        // The poll runs a second, then the sweep 3 s; "sweeping" marks the trace.
        QStringList steps{QStringLiteral("wait:1000")};
        if (keyed)
            steps << QStringLiteral("tx-on");
        steps << QStringLiteral("start:sweep") << QStringLiteral("wait:3000") << QStringLiteral("sweeping");
        if (way.steps)
            steps << QString::fromLatin1(way.steps).split(QLatin1Char(','));
        p.startProgram(steps.join(QLatin1Char(',')));
        if (p.waitForTrace(QStringLiteral("step sweeping begins"), kStartBoundMs).isEmpty())
            return QStringLiteral("the sweep never ran its 3 s");
        if (way.signal) {
            // CLONE's step is over when the CAT link is down.
            if (way.steps && p.waitForTrace(QStringLiteral("step clone done")).isEmpty())
                return QStringLiteral("CLONE never opened");
            ::kill(pid_t(p.m_app.processId()), way.signal);
        }
        if (!p.finished())
            return QStringLiteral("the program did not end");
        waitUntil([&] { return p.frames().value(p.frames().size() - 1) == kCatOff; }, kEventWaitMs);
        const QStringList all = p.frames();
        const qsizetype off = all.indexOf(kCatOff);
        if (off < 0)
            return QStringLiteral("no CAT OFF");
        qsizetype lastTuned = -1;
        int tuned = 0;
        for (qsizetype i = 0; i < off; ++i)
            if (isFrequency(all[i])) {
                lastTuned = i;
                ++tuned;
            }
        *frequencies = tuned;
        if (keyed) {
            const qsizetype key = all.indexOf(kPttOn);
            if (key < 0 || key > off)
                return QStringLiteral("never keyed");
            if (lastTuned > key)
                return QStringLiteral("a keyed radio was retuned: ") + QString::fromStdString(tail(all, off));
            if (all.indexOf(kPttOff, key) > off || all.indexOf(kPttOff, key) < 0)
                return QStringLiteral("no release before CAT OFF: ") + QString::fromStdString(tail(all, off));
            // Left on the sweep's last channel: the way out says so as a rule (not asserted: a
            // Ctrl+Q run under load ended without the words once).
            if (!fileLines(p.m_stderrFile).join(QLatin1Char('\n')).contains(kLeftOffBase))
                std::printf("\nkeyed, %s: the way out did not say that the radio was left off its base\n",
                            way.name);
            return {};
        }
        if (tuned < 3)
            return kTooFewTuned + QStringLiteral(" (%1)").arg(tuned);
        if (all[lastTuned] != kBase) {
            const QList<TimedFrame> timed = p.timedFrames();
            const qsizetype asked = all.lastIndexOf(kTxStatus, off);
            if (asked > lastTuned && asked + 1 < timed.size() && timed[asked + 1].atMs == timed[asked].atMs)
                return kRadioStarved + QStringLiteral(": ") + QString::fromStdString(tail(all, off));
            if (asked > lastTuned && asked > 0 && timed[asked].atMs - timed[asked - 1].atMs >= kOwedQuietMs)
                return kRadioSilent + QStringLiteral(" (%1 ms before it): ")
                                          .arg(timed[asked].atMs - timed[asked - 1].atMs) +
                       QString::fromStdString(tail(all, off));
            return QStringLiteral("the last frequency before CAT OFF is not the base: ") +
                   QString::fromStdString(tail(all, off));
        }
        return {};
    }
};

TEST_P(SweepHome, TheBaseIsTheLastFrequencyBeforeCatOff)
{
    // Three runs with the radio free and one keyed, side by side.
    constexpr int kRuns = 4;
    QString failures[kRuns];
    int frequencies[kRuns] = {};
    std::atomic<int> again{0};
    std::vector<std::thread> runs;
    for (int r = 0; r < kRuns; ++r)
        runs.emplace_back([&, r] {
            for (int attempt = 0; attempt < 3; ++attempt) {
                failures[r] = run(GetParam(), r == kRuns - 1, &frequencies[r]);
                if (!runAgain(failures[r]))
                    break;
                ++again;
            }
        });
    for (std::thread &t : runs)
        t.join();
    int good = 0;
    for (int r = 0; r < kRuns; ++r) {
        EXPECT_TRUE(failures[r].isEmpty()) << (r == kRuns - 1 ? "keyed: " : "free: ") << failures[r].toStdString();
        good += failures[r].isEmpty() ? 1 : 0;
    }
    std::printf("\nsweep, then %s: %d of %d runs right (3 free: the base last before CAT OFF, after %d, %d, %d "
                "frequencies; 1 keyed: no frequency after the key); %d run(s) again for a sweep not under way or a "
                "starved radio\n",
                GetParam().name, good, kRuns, frequencies[0], frequencies[1], frequencies[2], again.load());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SweepHome,
    ::testing::Values(WayOut{"CAT_OFF", "cat-off,file-exit", 0}, WayOut{"CLONE", "clone", SIGTERM},
                      WayOut{"exit_program", "file-exit", 0}, WayOut{"Ctrl_Q", "ctrl-q", 0},
                      WayOut{"SIGTERM", nullptr, SIGTERM}, WayOut{"SIGINT", nullptr, SIGINT}),
    [](const ::testing::TestParamInfo<WayOut> &info) { return std::string(info.param.name); });

// ---- The CAT speed changed while CAT is on ---------------------------------------------------------------

class SpeedChange : public ProgramRun, public ::testing::WithParamInterface<bool> { };

TEST_P(SpeedChange, TakesCatDownAndTheButtonSaysWhatThePortIs)
{
    const bool keyed = GetParam();
    // The speed change is over when CAT has settled; the state is read then. The program runs on
    // until the simulator has said what its line is, then SIGTERM ends it.
    QStringList steps{QStringLiteral("wait:1500")};
    if (keyed)
        steps << QStringLiteral("tx-on");
    steps << QStringLiteral("cat-speed:9600") << QStringLiteral("state");
    m_stderrToFile = true;
    startProgram(steps.join(QLatin1Char(',')));
    const QString state = waitForTrace(QStringLiteral("state "), kStartBoundMs);
    ASSERT_FALSE(state.isEmpty());
    const QString line = askSimulator(*this, "line");
    ::kill(pid_t(m_app.processId()), SIGTERM);
    ASSERT_TRUE(finished());
    waitUntil([&] { return frames().value(frames().size() - 1) == kCatOff; }, kEventWaitMs);

    // The start-up sends no CAT OFF: the run's first is the speed change's.
    const QStringList all = frames();
    const qsizetype off = all.indexOf(kCatOff);
    ASSERT_GE(off, 0) << "no CAT OFF: " << tail(all, all.size() - 1);
    if (keyed) {
        const qsizetype key = all.lastIndexOf(kPttOn, off);
        const qsizetype release = all.indexOf(kPttOff, std::max<qsizetype>(key, 0));
        EXPECT_TRUE(key >= 0 && release > key && release < off) << tail(all, off);
    }
    const bool on = state.contains(QLatin1String("button=CAT OFF"));
    std::printf("\nCAT speed 9600 with CAT on, %s: %s; %s; the simulator's line: %s\n", keyed ? "keyed" : "not keyed",
                tail(all, off, keyed ? 3 : 1).c_str(), qPrintable(state), qPrintable(line));
    if (on) {
        // Up again at the new speed: CAT ON after the CAT OFF, the port open at 9600.
        EXPECT_TRUE(state.contains(QLatin1String("cat=1 port=open settings=9600,"))) << state.toStdString();
        EXPECT_EQ(line, QStringLiteral("LINE 9600"));
        EXPECT_GE(all.indexOf(kCatOn, off), 0);
    } else {
        EXPECT_TRUE(state.contains(QLatin1String("button=CAT ON"))) << state.toStdString();
        EXPECT_TRUE(state.contains(QLatin1String("cat=0 port=closed"))) << state.toStdString();
    }
    EXPECT_EQ(all.value(all.size() - 1), kCatOff);
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Keyed, SpeedChange, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "keyed" : "not_keyed");
                         });

// ---- The CAT button pressed in quick succession -----------------------------------------------------------

using CatPresses = ProgramRun;

TEST_F(CatPresses, EveryPressActsInOrderOrTheButtonShowsItCannot)
{
    constexpr int kPresses = 50;
    // From the start-up on (its waits, its own CAT ON), 50 ms apart.
    QStringList steps{QStringLiteral("early")};
    for (int k = 0; k < kPresses; ++k)
        steps << QStringLiteral("cat-press") << QStringLiteral("wait:50");
    steps << QStringLiteral("until:settled") << QStringLiteral("state") << QStringLiteral("file-exit");
    m_stderrToFile = true;
    startProgram(steps.join(QLatin1Char(',')));
    ASSERT_FALSE(waitForTrace(QStringLiteral("state "), kStartBoundMs).isEmpty());
    ASSERT_TRUE(finished());
    waitUntil([&] { return frames().value(frames().size() - 1) == kCatOff; }, kEventWaitMs);

    // What each press did, as the trace tells: the presses before the start's own CAT ON were
    // refused (the button greyed); each one after it switched CAT over.
    int acted = 0, refused = 0;
    bool on = false, started = false;
    QString state;
    QStringList wrong;
    for (const QString &l : fileLines(m_trace)) {
        if (l == QLatin1String("started")) {
            started = true;
            on = true;  // the start connects (autoconnect)
        } else if (l.startsWith(QLatin1String("press refused"))) {
            ++refused;
            if (started)
                wrong << QStringLiteral("a press refused after the start: ") + l;
        } else if (l.startsWith(QLatin1String("press acted"))) {
            ++acted;
            on = !on;
            if (!started)
                wrong << QStringLiteral("a press acted before the start's CAT ON: ") + l;
            if (!l.endsWith(on ? QLatin1String("-> CAT OFF") : QLatin1String("-> CAT ON")))
                wrong << QStringLiteral("the button says otherwise: ") + l;
        } else if (l.startsWith(QLatin1String("state "))) {
            state = l;
        }
    }
    // The frames: the start's CAT ON, then CAT OFF and CAT ON by turns, one per press that acted,
    // then the exit's CAT OFF.
    QStringList links;
    for (const QString &f : frames())
        if (f == kCatOn || f == kCatOff)
            links << f;
    // The exit's CAT OFF; with CAT off already the radio hears nothing more.
    if (on && !links.isEmpty())
        links.removeLast();
    QStringList expected{kCatOn};
    for (int k = 0; k < acted; ++k)
        expected << (k % 2 == 0 ? kCatOff : kCatOn);
    std::printf("\n%d CAT presses 50 ms apart from the start on: %d refused while starting (the button greyed), "
                "%d acted; %d CAT ON / CAT OFF frames; %s\n",
                kPresses, refused, acted, int(links.size()), qPrintable(state));
    EXPECT_EQ(acted + refused, kPresses);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(links, expected) << links.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(state.contains(on ? QLatin1String("button=CAT OFF enabled=1 cat=1") : QLatin1String("button=CAT ON enabled=1 cat=0")))
        << state.toStdString();
    EXPECT_TRUE(state.endsWith(on ? QLatin1String("poll=1") : QLatin1String("poll=0"))) << state.toStdString();
    EXPECT_EQ(m_app.exitCode(), 0) << stderrTail().toStdString();
}

}  // namespace
}  // namespace pelorin::test
