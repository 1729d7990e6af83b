// CW keying benchmark: the keyer keys "PARIS " over and over on its port (the simulator's line
// double, which records every RTS change with its time) with the sidetone going to the in-memory
// sound sink, which records when each tone was handed over. Side by side in the same run, in rounds
// of about 4 s taken in turn (a busy host wakes threads late in spells of seconds; short rounds put
// both in the same spells), a bare loop keys the same line on the same schedule with the timing the
// keyer is built on (on a thread of the same class, asleep on the monotonic clock to 1 ms before
// each edge, then awake to the edge itself) and nothing else. The keyer widens that margin for a
// spell of late wake-ups; the loop keeps it. The window thread is kept busy 30 ms in
// every 100 ms meanwhile, as a window that redraws would (CW_BENCH_IDLE: not).
//
// For each it prints the largest error of an edge against the schedule, placed in each round where
// its edges are (the median of their offsets from it: a late first edge counts once, not for all),
// how many edges are more than 1 ms off, the largest error of a mark or a space (target below 1 ms)
// and the CPU of this process while keying, as a share of one core (target below 5 %); then whether
// the keyer's largest edge error is within 0.3 ms of the loop's and its CPU below the target. For
// the keyer also the largest offset between a key-down and its tone (target below 5 ms).
//
// Both ask for the real-time class the keyer asks for; where that is not allowed (a user without
// rtprio; as root: setpriv --inh-caps=-sys_nice --bounding-set=-sys_nice cw_bench) both key in the
// ordinary class. CW_BENCH_TRACE=1 lists every edge more than 1 ms off. CW_BENCH_LOOP_ONLY=1: the
// loop keys in the keyer's turns too (its figures on the keyer's line), so that the comparison shows
// what the machine alone makes of two runs of the same loop.
//
// CW_BENCH_PTY=1: the line is a pseudo-terminal through the real serial layer instead of the line
// double, and an edge is when RTS is set or cleared there (this program's own ioctl() sees every
// call, also those of the serial layer, and notes the time of each one that sets or clears RTS;
// a pseudo-terminal refuses them, which does not matter here). The bare loop sets RTS with one
// ioctl() on a descriptor of its own.
//
//   cw_bench [seconds of text] [words per minute]     (default 60 s at 40 WPM)
//
// With --sidetone it measures the sidetone's lag on the sound server instead (a private one:
// scripts/sound-server.sh): the keyer loads as the program's does, opening the program's first
// sidetone stream; two seconds later a recording of the sink's monitor starts (as a listener's would,
// after the program), and three seconds after that "PARIS" is sent `sends` times at 20 WPM, 1.5 s
// apart. Each tone's lag is its onset at the monitor (an upper bound: the monitor's pieces of 10 ms
// arrive after the samples in them were played) minus its key-down edge on the line. It prints the
// lag of the first send and of the later ones (target: the first no longer than the later ones,
// and none longer than 315 ms on a quiet machine), beside a number of spinning processes.
//
//   cw_bench --sidetone [sends] [spinning processes]     (default 6 sends, none)
#include "bench/BenchData.h"
#include "core/Radio.h"
#include "cw/CwKeyer.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "tests/SoundServer.h"
#include "tests/Spinners.h"
#include "tests/sim/SimBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

// RTS as set or cleared through ioctl() while noted: set?, us on the steady clock.
std::atomic<bool> g_noting{false};
std::array<std::pair<bool, qint64>, 1 << 16> g_rtsCalls;
std::atomic<size_t> g_rtsCount{0};

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (g_noting.load() && (request == TIOCMBIS || request == TIOCMBIC) && arg &&
        (*static_cast<const int *>(arg) & TIOCM_RTS)) {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const size_t i = g_rtsCount.fetch_add(1);
        if (i < g_rtsCalls.size())
            g_rtsCalls[i] = {request == TIOCMBIS, qint64(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000};
    }
    static const auto real = reinterpret_cast<int (*)(int, unsigned long, ...)>(dlsym(RTLD_NEXT, "ioctl"));
    return real(fd, request, arg);
}

namespace {

using namespace pelorin;
using bench::loadAverage;

qint64 steadyUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// One mark or space of the schedule, in microseconds, as the keyer plans it.
struct Step {
    bool mark;
    qint64 us;
};

// The text of a round and its schedule: every character ends with its character gap and the
// sender's gap, a blank adds two more; spaces that follow each other are one.
void buildRound(const cw::CwKeyer &keyer, qint64 roundMs, QString &text, std::vector<Step> &steps)
{
    const qint64 dot = cw::dotSamples(keyer.value(cw::Timing::Dot)) * 1000000 / cw::kSampleRate;
    const qint64 dash = cw::dashSamples(keyer.value(cw::Timing::Dash)) * 1000000 / cw::kSampleRate;
    const qint64 element = keyer.value(cw::Timing::ElementGap) * 1000LL;
    const qint64 gap = keyer.value(cw::Timing::CharGap) * 1000LL;
    qint64 total = 0;
    const auto add = [&](bool mark, qint64 us) {
        total += us;
        if (!mark && !steps.empty() && !steps.back().mark)
            steps.back().us += us;
        else
            steps.push_back({mark, us});
    };
    while (total < roundMs * 1000)
        for (QChar c : QStringLiteral("PARIS ")) {
            text += c;
            if (c == QLatin1Char(' ')) {
                add(false, 2 * gap);
                continue;
            }
            const QString code = *cw::elementsOf(cw::Table::International, QString(c));
            for (int i = 0; i < code.size(); ++i) {
                add(true, code[i] == QLatin1Char('.') ? dot : dash);
                add(false, i + 1 < code.size() ? element : 2 * gap);
            }
        }
}

// The edges of RTS recorded on the link or noted by ioctl() (the line up when the records start):
// down?, us on the steady clock.
std::vector<std::pair<bool, qint64>> recordedEdges(const ft847::SimLink &link, qint64 alignUs, bool pty)
{
    std::vector<std::pair<bool, qint64>> edges;
    bool down = false;
    const auto add = [&](bool on, qint64 us) {
        if (on != down) {
            down = on;
            edges.push_back({on, us});
        }
    };
    if (pty) {
        const size_t n = std::min(g_rtsCount.load(), g_rtsCalls.size());
        for (size_t i = 0; i < n; ++i)
            add(g_rtsCalls[i].first, g_rtsCalls[i].second);
        return edges;
    }
    for (const auto &c : link.lineChanges())
        if (c.line == 'R')
            add(c.on, c.ns / 1000 + alignUs);
    return edges;
}

// What one contender keyed, over all its rounds.
struct Result {
    explicit Result(const char *n) : name(n) { }
    const char *name;
    std::vector<double> edgeErrors;  // ms, each edge against the schedule where the round's edges are
    std::vector<double> stepErrors;  // ms, each mark and space against its length
    double cpuS = 0, wallS = 0;
    bool complete = true;  // every edge of every round was keyed

    // Adds a round's edges against its schedule.
    void add(const std::vector<std::pair<bool, qint64>> &edges, const std::vector<Step> &steps)
    {
        // Every step but the last space ends in an edge.
        complete = complete && edges.size() == steps.size();
        const bool trace = qEnvironmentVariableIsSet("CW_BENCH_TRACE");
        // Each edge's offset from the schedule started at the first edge; the schedule then goes
        // where the median of them puts it.
        std::vector<qint64> offsets;
        qint64 planned = 0;
        for (size_t i = 0; i < edges.size() && i < steps.size(); ++i) {
            offsets.push_back(edges[i].second - edges[0].second - planned);
            planned += steps[i].us;
        }
        std::vector<qint64> sorted = offsets;
        std::sort(sorted.begin(), sorted.end());
        const qint64 zero = sorted.empty() ? 0 : sorted[sorted.size() / 2];
        for (size_t i = 0; i < offsets.size(); ++i) {
            const double off = double(offsets[i] - zero) / 1000.0;
            edgeErrors.push_back(std::abs(off));
            double step = 0;
            if (i > 0) {
                step = double(edges[i].second - edges[i - 1].second - steps[i - 1].us) / 1000.0;
                stepErrors.push_back(std::abs(step));
            }
            if (trace && (std::abs(off) > 1 || std::abs(step) > 1))
                std::printf("%s edge %zu (%s after a %s of %lld us): %+.3f ms from the schedule, %+.3f ms on the "
                            "length before it\n",
                            name, i, edges[i].first ? "down" : "up", i > 0 && steps[i - 1].mark ? "mark" : "space",
                            i > 0 ? qlonglong(steps[i - 1].us) : 0LL, off, step);
        }
    }
    static double worst(const std::vector<double> &v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }
    static long over1(const std::vector<double> &v)
    {
        return long(std::count_if(v.begin(), v.end(), [](double e) { return e > 1.0; }));
    }
    static double quantile(std::vector<double> v, double q)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[size_t(q * double(v.size() - 1))];
    }
    double cpuPercent() const { return wallS > 0 ? 100.0 * cpuS / wallS : 0.0; }
    void print() const
    {
        std::printf("%-5s  %5zu edges: largest edge error %.3f ms (99th percentile %.3f), %ld over 1 ms; "
                    "largest mark/space error %.3f ms (median %.3f), %ld over 1 ms; CPU %.2f %% of one core\n",
                    name, edgeErrors.size(), worst(edgeErrors), quantile(edgeErrors, 0.99), over1(edgeErrors),
                    worst(stepErrors), quantile(stepErrors, 0.5), over1(stepErrors), cpuPercent());
    }
};

// The thread class the keyer's worker asks for.
void keyingPriority()
{
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
}

// The bare loop: asleep on the monotonic clock to 1 ms before each edge, awake to the edge, then
// the line. The keyer's margin where threads are woken in time.
void bareLoop(CommPort &port, int fd, const std::vector<Step> &steps, std::atomic<bool> &done)
{
    const auto setRts = [&](bool on) {
        if (fd < 0) {
            port.setRTSEnable(on);
            return;
        }
        int bits = TIOCM_RTS;
        ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
    };
    constexpr qint64 kSpinNs = cw::SpinMargin::kSpinUs * 1000;
    keyingPriority();
    const auto nowNs = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    };
    qint64 edge = nowNs() + 5'000'000;
    for (const Step &s : steps) {
        const qint64 wake = edge - kSpinNs;
        const timespec at{time_t(wake / 1'000'000'000), long(wake % 1'000'000'000)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) { }
        while (nowNs() < edge) { }
        setRts(s.mark);
        edge += s.us * 1000;
    }
    setRts(false);
    done.store(true);
}

// --sidetone: the sidetone's lag on the sound server, of the first send and of the later ones.
int sidetoneLag(int sends, int spinners)
{
    QString why;
    bool required = false;
    if (!test::soundServerUp(&why, &required)) {
        std::fprintf(stderr, "no measurement: %s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path());
    bench::messagesToStderr();
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    test::Spinners spin(spinners);
    const QString loadBefore = loadAverage();
    Radio radio;
    cw::CwKeyer keyer(&radio, cw::CwKeyer::Options{});
    keyer.load();
    if (!keyer.soundOpen() || !keyer.setValue(cw::Timing::Wpm, 20))
        return 1;
    keyer.setValue(cw::Timing::Tone, 700);
    keyer.choosePort(2);
    if (!keyer.setSerialOn(true))
        return 1;
    pumpEventsUntil([] { return false; }, 2000);
    test::MonitorRecording monitor(44100, 10);
    if (!monitor.start(&why)) {
        std::fprintf(stderr, "no measurement: %s\n", qPrintable(why));
        return 1;
    }
    pumpEventsUntil([] { return false; }, 3000);
    const qint64 alignUs = steadyUs() - link.nowNs() / 1000;
    // Each send's lags, in ms: its first tone's, and every tone's.
    std::vector<double> firstLagMs;
    std::vector<std::vector<double>> lagsMs;
    bool whole = true;
    for (int i = 0; i < sends; ++i) {
        link.clearRecords();
        const qint64 from = monitor.frames();
        keyer.queueText(QStringLiteral("PARIS"));
        pumpEventsUntil([&] { return !keyer.busy(); }, 30000);
        monitor.waitFrames(44100);
        std::vector<qint64> downUs;
        for (const auto &[down, us] : recordedEdges(link, alignUs, false))
            if (down)
                downUs.push_back(us);
        std::vector<test::Stretch> tones = test::stretchesOf(monitor.samples(), 3000, 441);
        std::erase_if(tones, [from](const test::Stretch &t) { return t.first < from; });
        whole = whole && tones.size() == downUs.size() && !downUs.empty();
        lagsMs.emplace_back();
        for (std::size_t k = 0; k < tones.size() && k < downUs.size(); ++k)
            lagsMs.back().push_back((monitor.heardByUs(tones[k].first) - downUs[k]) / 1000.0);
        firstLagMs.push_back(lagsMs.back().empty() ? -1 : lagsMs.back().front());
        pumpEventsUntil([] { return false; }, 1500);
    }
    monitor.stop();
    keyer.setSerialOn(false);
    CommPort::setBackendFactory({});
    const auto range = [](const std::vector<double> &v) {
        if (v.empty())
            return QStringLiteral("none");
        const auto [least, most] = std::minmax_element(v.begin(), v.end());
        return QStringLiteral("%1..%2 ms").arg(*least, 0, 'f', 0).arg(*most, 0, 'f', 0);
    };
    std::vector<double> later, laterFirst;
    for (std::size_t i = 1; i < lagsMs.size(); ++i) {
        later.insert(later.end(), lagsMs[i].begin(), lagsMs[i].end());
        laterFirst.push_back(firstLagMs[i]);
    }
    std::printf("sidetone on %s beside %d spinning processes; load average before: %s; after: %s\n",
                qPrintable(qEnvironmentVariable("PULSE_SERVER")), spinners, qPrintable(loadBefore),
                qPrintable(loadAverage()));
    std::printf("first send: first tone %.0f ms after its key edge, its tones %s\n", firstLagMs.front(),
                qPrintable(range(lagsMs.front())));
    std::printf("later sends (%zu): first tones %s, their tones %s\n", laterFirst.size(), qPrintable(range(laterFirst)),
                qPrintable(range(later)));
    std::printf("every mark heard: %s\n", whole ? "yes" : "NO");
    return whole ? 0 : 2;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--sidetone")
        return sidetoneLag(argc > 2 ? std::max(2, atoi(argv[2])) : 6, argc > 3 ? std::max(0, atoi(argv[3])) : 0);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int wpm = argc > 2 ? atoi(argv[2]) : 40;

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path());
    bench::messagesToStderr();
    ft847::SimLink link;
    const bool pty = qEnvironmentVariableIsSet("CW_BENCH_PTY");
    int master = -1, loopFd = -1;
    if (pty) {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            std::fprintf(stderr, "no pseudo-terminal\n");
            return 1;
        }
        const QString path = QString::fromLocal8Bit(ptsname(master));
        CommPort::setDevicePathFor(2, path);
        loopFd = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    } else {
        CommPort::setBackendFactory(link.factory());
    }
    auto record = std::make_shared<MemorySoundSink::Record>();
    record->clockUs = steadyUs;
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));

    Radio radio;
    cw::CwKeyer keyer(&radio, cw::CwKeyer::Options{});
    keyer.load();
    keyer.setValue(cw::Timing::Tone, 700);
    if (!keyer.setValue(cw::Timing::Wpm, wpm)) {
        std::fprintf(stderr, "no such speed: %d WPM\n", wpm);
        return 1;
    }
    keyer.choosePort(2);
    if (!keyer.setSerialOn(true))
        return 1;

    const int rounds = std::max(1, (seconds + 2) / 4);
    QString text;
    std::vector<Step> steps;
    buildRound(keyer, seconds * 1000LL / rounds, text, steps);

    // The busy window thread.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    if (!qEnvironmentVariableIsSet("CW_BENCH_IDLE"))
        busy.start(100);

    // CW_BENCH_LOOP_ONLY: the loop keys in the keyer's turns too, and what the comparison finds is
    // the machine's alone.
    const bool loopOnly = qEnvironmentVariableIsSet("CW_BENCH_LOOP_ONLY");
    Result keyed(loopOnly ? "loop'" : "keyer"), loop("loop");
    double worstOffset = 0;
    int marks = 0, tones = 0;
    const qint64 alignUs = steadyUs() - link.nowNs() / 1000;
    const QString loadBefore = loadAverage();
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool keyerTurn = (round + turn) % 2 == 0;
            pumpEventsUntil([] { return false; }, 50);
            link.clearRecords();
            g_noting.store(false);
            g_rtsCount.store(0);
            g_noting.store(pty);
            record->take();
            const double cpu0 = bench::cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            if (keyerTurn && !loopOnly) {
                keyer.queueText(text);
                pumpEventsUntil([&] { return !keyer.busy(); }, int(seconds * 1000LL / rounds) + 30000);
            } else {
                std::atomic<bool> done{false};
                std::thread thread(bareLoop, std::ref(keyer.port()), loopFd, std::cref(steps), std::ref(done));
                pumpEventsUntil([&] { return done.load(); }, int(seconds * 1000LL / rounds) + 30000);
                thread.join();
            }
            Result &r = keyerTurn ? keyed : loop;
            r.cpuS += bench::cpuSeconds() - cpu0;
            r.wallS += wall.elapsed() / 1000.0;
            g_noting.store(false);
            const auto edges = recordedEdges(link, alignUs, pty);
            if (qEnvironmentVariableIsSet("CW_BENCH_TRACE"))
                std::printf("round %d, turn %d: %s\n", round, turn, r.name);
            r.add(edges, steps);
            if (!keyerTurn || loopOnly)
                continue;
            const auto played = record->take();
            int mark = 0;
            for (const auto &e : edges) {
                if (!e.first)
                    continue;
                if (mark < int(played.size()))
                    worstOffset = std::max(worstOffset, std::abs(double(played[size_t(mark)].us - e.second)) / 1000.0);
                ++mark;
            }
            marks += mark;
            tones += int(played.size());
        }
    }
    busy.stop();

    std::printf("%d rounds of %lld characters (%zu edges) at %d WPM, keyer and loop in turn; dot %lld us, "
                "dash %lld us; window thread %s\n",
                rounds, qlonglong(text.size()), steps.size(), wpm,
                qlonglong(cw::dotSamples(keyer.value(cw::Timing::Dot)) * 1000000 / cw::kSampleRate),
                qlonglong(cw::dashSamples(keyer.value(cw::Timing::Dash)) * 1000000 / cw::kSampleRate),
                qEnvironmentVariableIsSet("CW_BENCH_IDLE") ? "idle" : "busy 30 ms in 100 ms");
    std::printf("line: %s\n", pty ? "a pseudo-terminal through the serial layer, RTS calls noted by ioctl()"
                                   : "the line double");
    std::printf("load average before: %s; after: %s\n", qPrintable(loadBefore), qPrintable(loadAverage()));
    keyed.print();
    loop.print();
    const double margin = Result::worst(keyed.edgeErrors) - Result::worst(loop.edgeErrors);
    std::printf("keyer's largest edge error within 0.3 ms of the loop's: %s (%+.3f ms)\n",
                margin <= 0.3 ? "yes" : "NO", margin);
    std::printf("keyer's CPU below 5 %% of one core: %s (%.2f %%)\n", keyed.cpuPercent() < 5 ? "yes" : "NO",
                keyed.cpuPercent());
    std::printf("largest sidetone-to-RTS offset: %.3f ms (target < 5 ms); tones: %d for %d marks\n", worstOffset,
                tones, marks);
    keyer.setSerialOn(false);
    if (loopFd >= 0)
        ::close(loopFd);
    if (master >= 0)
        ::close(master);
    CommPort::setBackendFactory({});
    SoundOut::setSinkFactory({});
    return keyed.complete && loop.complete && (loopOnly || tones == marks) ? 0 : 2;
}
