// Window lateness benchmark: how late the window thread answers while CAT is on, for radios that
// answer at once, 10 ms late, 0.3 s late, 1.0 s late and not at all. Side by side:
//
//   (a) Pelorin's main window, CAT ON by its button, its poll running on its own at the default
//       intervals;
//   (b) a minimal Qt program written here: a QSerialPort driven by signals. A repeating timer asks
//       what the poll asks (the main VFO's frequency and mode, the transmit status, the receive
//       status), one request at a time, and echoes the mode back as the poll does; each reply is read
//       on readyRead, with a bound and without ever blocking. Like the poll it waits for an answer that came late
//       rather than ask again, and slows down to one tick a second while answers come late.
//
// Each side polls its own simulator (ft847sim on a pseudo-terminal, 57600 baud) in a process of its
// own, one process per case; the bench runs itself for each. After a two-second warm-up, over the
// measured seconds: a repeating 10 ms timer on the window thread notes how late it fires past each of
// its due times (p50, p99, max, in ms), and the poll's ticks per second are counted. The probe then
// stops, and the CPU is taken without it: its hundred wake-ups a second cost some 6 ms/s that vary by
// several ms/s between stretches, where a poll at a late radio costs a few tenths. The process runs as
// long again polling, then with the poll stopped (CAT OFF): the poll's CPU is the difference between
// the two stretches' CPU time per second (getrusage, every thread) in the one process. Then "TX OFF":
// CAT on, the radio answering 1 s late, PTT keyed by CAT and released at a random moment 1-3 s later
// by a timer on the window thread (as a click would be); the time from that moment until the
// simulator logged the PTT OFF frame (its --log file), median and max over the releases. Then the
// "accessibility walk": a thread of its own walks the main window's accessibility tree as a screen
// reader's bridge does, each small call (a node's name; its role and state; its children) answered
// by the window thread in turn, 21 times with CAT off and 21 times with CAT on and the radio 10 ms
// late; the median walk with CAT on should stay within 1.5 times that with CAT off. One table prints the
// figures with the limits beside them, each marked within or OVER; the bench ends with 0 whatever
// the figures.
//
//   window_lateness [seconds per case (5)] [TX OFF releases (8)]     (from the build directory)
#include "bench/BenchData.h"
#include "mainwindow/Root.h"

#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace pelorin;
using bench::runFor;

constexpr double kWarmUpSeconds = 2.0;

// Lateness limits (ms), the TX OFF limit (s) and the poll CPU limit (times the minimal program's).
constexpr double kP99Limit = 20, kMaxLimit = 50, kTxOffLimit = 0.5, kCpuRatioLimit = 1.2;
// The accessibility walk with CAT on, at most this many times the walk with CAT off.
constexpr double kWalkRatioLimit = 1.5;
// Poll CPU below this (ms per s) is within the noise of a loaded machine: with a radio that answers
// late or not at all both sides ask about once a second. The ratio is judged against it at least.
constexpr double kCpuNoiseMsPerS = 1.0;

// The radio of a case: "off" (CAT off, the CPU baseline), "0" at once, a delay in ms, "silent".
struct Case {
    const char *name, *arg;
};
constexpr Case kCases[] = {{"CAT off", "off"},    {"at once", "0"},       {"10 ms late", "10"},
                           {"0.3 s late", "300"}, {"1.0 s late", "1000"}, {"silent", "silent"}};

void setRadio(QProcess &sim, const QString &arg)
{
    if (arg == QLatin1String("silent"))
        sim.write("silent 1\n");
    else if (arg != QLatin1String("off") && arg != QLatin1String("0"))
        sim.write(QStringLiteral("late %1\n").arg(arg).toLatin1());
}

bool startSim(QProcess &sim, const QTemporaryDir &dir, const QStringList &more = {})
{
    return bench::startSimulator(sim, dir.path() + QStringLiteral("/ft847"),
                                 QStringList{QStringLiteral("--baud"), QStringLiteral("57600"),
                                             QStringLiteral("--rx-status"), QStringLiteral("0x0F")} +
                                     more);
}

// A repeating 10 ms timer that notes how late it fires past each due time. A blocked thread lets
// several due times pass and the timer then fires once: each of them counts, so a freeze of 270 ms
// counts as 27 moments, from 270 ms late down to a few, as clicks at random moments would find it.
// Behind, the timer (as Qt's does) is next due one interval after it fired.
class LatenessProbe : public QObject {
public:
    static constexpr qint64 kIntervalNs = 10'000'000;
    LatenessProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_lateMs.push_back(double(std::max<qint64>(0, now - m_due)) / 1e6);
            for (qint64 due = m_due + kIntervalNs; due <= now; due += kIntervalNs)
                m_lateMs.push_back(double(now - due) / 1e6);
            m_due += kIntervalNs;
            if (m_due < now)
                m_due = now + kIntervalNs;
        });
        m_clock.start();
        m_due = kIntervalNs;
        m_timer.start();
    }
    void clear() { m_lateMs.clear(); }
    std::vector<double> lateMs() const { return m_lateMs; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_due = 0;
    std::vector<double> m_lateMs;
};

// The process's CPU milliseconds per second over `seconds` of the event loop.
double cpuMsPerSecond(double seconds)
{
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    return (bench::cpuSeconds() - cpu0) * 1000.0 / (double(wall.elapsed()) / 1000.0);
}

// After the warm-up, runs the event loop for `seconds` with the probe and the poll, as long again
// with the poll alone, then (with `stopPoll`) as long again with neither, and prints the line the
// parent reads: the lateness, the process's CPU per second while polling, the poll's (the
// difference), the poll's ticks per second.
void measure(double seconds, const std::function<quint64()> &ticks, const std::function<void()> &stopPoll)
{
    auto probe = std::make_unique<LatenessProbe>();
    runFor(kWarmUpSeconds);
    probe->clear();
    const quint64 ticks0 = ticks();
    runFor(seconds);
    const double ticksPerS = double(ticks() - ticks0) / seconds;
    std::vector<double> v = probe->lateMs();
    probe.reset();
    const double polling = cpuMsPerSecond(seconds);
    double idle = polling;
    if (stopPoll) {
        stopPoll();
        runFor(0.5);
        idle = cpuMsPerSecond(seconds);
    }
    std::sort(v.begin(), v.end());
    if (v.empty())
        v.push_back(0);
    const auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(std::ceil(q * double(v.size()))) - 1)]; };
    std::printf("RESULT %.3f %.3f %.3f %.3f %.3f %.2f\n", at(0.5), at(0.99), v.back(), polling, polling - idle,
                ticksPerS);
    std::fflush(stdout);
}

// ---- (b) the minimal program -------------------------------------------------------------------

class MinimalPoll : public QObject {
public:
    // The program's defaults: its poll timer's shortest interval, a reply's bound (the pacing and
    // the short pause after a give-up), how long a late answer is waited for, the slowest poll.
    static constexpr int kIntervalMs = 16, kBoundMs = 250 + 1000 / 44, kOwedMs = 1000, kSlowestMs = 1000;

    bool open(const QString &path)
    {
        m_port.setPortName(path);
        m_port.setBaudRate(57600);
        m_port.setDataBits(QSerialPort::Data8);
        m_port.setParity(QSerialPort::NoParity);
        m_port.setStopBits(QSerialPort::TwoStop);
        m_port.setFlowControl(QSerialPort::NoFlowControl);
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        connect(&m_port, &QSerialPort::readyRead, this, &MinimalPoll::read);
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, &MinimalPoll::boundPassed);
        connect(&m_tick, &QTimer::timeout, this, &MinimalPoll::tick);
        m_port.write(QByteArray(5, '\0'));  // CAT ON: the radio answers nothing before it
        m_tick.start(kIntervalMs);
        return true;
    }
    void close()
    {
        m_tick.stop();
        m_bound.stop();
        m_port.close();
    }
    quint64 ticks() const { return m_ticks; }

private:
    // The tick's requests in turn: frequency and mode of the main VFO (five bytes back), transmit
    // status, receive status (one byte each).
    static QByteArray request(int step)
    {
        static const char kOpcodes[] = {'\x03', '\xF7', '\xE7'};
        return QByteArray(4, '\0') + kOpcodes[step];
    }
    static int replyLength(int step) { return step == 0 ? 5 : 1; }

    void tick()
    {
        if (m_waiting)
            return;
        ++m_ticks;
        send();
    }
    void send()
    {
        m_got.clear();
        m_waiting = true;
        m_gaveUp = false;
        m_port.write(request(m_step));
        m_bound.start(kBoundMs);
    }
    void read()
    {
        const QByteArray bytes = m_port.readAll();
        if (!m_waiting)
            return;
        m_got += bytes;
        if (m_got.size() < replyLength(m_step))
            return;
        // The poll's mode echo: the mode the radio told goes back to it as a set-mode frame, so that
        // both sides put the same frames on the line.
        if (m_step == 0)
            m_port.write(QByteArray(1, m_got.at(4)) + QByteArray(3, '\0') + '\x07');
        answered();
    }
    // Past the bound the tick is late; its answer is still waited for a while, and the tick goes on
    // no further.
    void boundPassed()
    {
        if (m_gaveUp)
            return answered();
        m_gaveUp = m_lateThisTick = true;
        m_bound.start(kOwedMs);
    }
    void answered()
    {
        m_bound.stop();
        m_waiting = false;
        m_step = (m_step + 1) % 3;
        if (!m_gaveUp && m_step != 0)
            return send();
        // The tick is over: late answers slow the poll down, answers in time end that.
        m_backoff = m_lateThisTick ? std::min(kSlowestMs, std::max(2 * m_backoff, 250)) : 0;
        m_lateThisTick = false;
        if (m_tick.interval() != std::max(kIntervalMs, m_backoff))
            m_tick.start(std::max(kIntervalMs, m_backoff));
    }

    QSerialPort m_port;
    QTimer m_tick, m_bound;
    QByteArray m_got;
    quint64 m_ticks = 0;
    int m_step = 0, m_backoff = 0;
    bool m_waiting = false, m_gaveUp = false, m_lateThisTick = false;
};

int runMinimal(int argc, char **argv, const QString &radio, double seconds)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QProcess sim;
    if (!startSim(sim, dir))
        return 1;
    MinimalPoll poll;
    if (radio != QLatin1String("off") && !poll.open(dir.path() + QStringLiteral("/ft847"))) {
        std::fprintf(stderr, "the minimal program's port does not open\n");
        return 1;
    }
    runFor(0.5);
    setRadio(sim, radio);
    std::function<void()> stop;
    if (radio != QLatin1String("off"))
        stop = [&poll] { poll.close(); };
    measure(
        seconds, [&poll] { return poll.ticks(); }, stop);
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}

// ---- (a) Pelorin ---------------------------------------------------------------------------------

// Pelorin's main window on its own simulator, CAT ON by its button unless `catOn` is false.
struct Pelorin {
    QTemporaryDir dir;
    QProcess sim;
    std::unique_ptr<Root> root;

    bool start(bool catOn, const QStringList &simArgs = {})
    {
        if (!startSim(sim, dir, simArgs))
            return false;
        const QString app = QStringLiteral("Vantorel");
        SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
        SettingsStore::save(app, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
        SettingsStore::save(app, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,2"));
        SettingsStore::save(app, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
        bench::messagesToStderr();
        root = std::make_unique<Root>();
        setRootInstance(root.get());
        root->Form_Load();
        if (catOn) {
            root->OpenSer_Click();
            if (!root->CatLinkUp) {
                std::fprintf(stderr, "CAT ON failed\n");
                return false;
            }
        }
        runFor(0.5);
        return true;
    }
    void stop()
    {
        if (root->CatLinkUp)
            root->CloseSer_Click();
        sim.write("quit\n");
        sim.waitForFinished(2000);
    }
};

int runPelorin(int argc, char **argv, const QString &radio, double seconds)
{
    QApplication app(argc, argv);
    Pelorin p;
    if (!p.start(radio != QLatin1String("off")))
        return 1;
    setRadio(p.sim, radio);
    std::function<void()> stop;
    if (radio != QLatin1String("off"))
        stop = [&p] { p.root->CloseSer_Click(); };
    measure(
        seconds, [&p] { return p.root->pollTickCount(); }, stop);
    p.stop();
    return 0;
}

// The time (ms since the epoch) of the first PTT OFF frame in the simulator's log from byte `from`
// on, or -1.
qint64 pttOffLogged(const QString &path, qint64 from)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return -1;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        if (line.endsWith("00 00 00 00 88"))
            return QDateTime::fromString(QString::fromLatin1(line.left(line.indexOf(' '))), Qt::ISODateWithMs)
                .toMSecsSinceEpoch();
    }
    return -1;
}

int runTxOff(int argc, char **argv, int releases)
{
    QApplication app(argc, argv);
    Pelorin p;
    const QString logPath = p.dir.path() + QStringLiteral("/frames.log");
    if (!p.start(true, {QStringLiteral("--log"), logPath}))
        return 1;
    p.sim.write("late 1000\n");
    runFor(kWarmUpSeconds);
    std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> holdMs(1000, 3000);
    std::printf("TXOFF");
    for (int i = 0; i < releases; ++i) {
        if (!p.root->radio->keyPtt()) {
            std::fprintf(stderr, "PTT does not key\n");
            return 1;
        }
        const int ms = holdMs(random);
        const qint64 from = QFile(logPath).size();
        const qint64 due = QDateTime::currentMSecsSinceEpoch() + ms;
        QTimer::singleShot(ms, Qt::PreciseTimer, p.root.get(), [&p] { p.root->radio->releasePtt(); });
        qint64 logged = -1;
        while (logged < 0 && QDateTime::currentMSecsSinceEpoch() < due + 5000) {
            runFor(0.02);
            logged = pttOffLogged(logPath, from);
        }
        std::printf(" %.3f", logged < 0 ? -1.0 : double(logged - due) / 1000.0);
        runFor(0.5);
    }
    std::printf("\n");
    std::fflush(stdout);
    p.stop();
    return 0;
}

// The accessibility walk: a thread of its own walks the main window's tree `walks` times, each node
// by three calls that the window thread answers one at a time (as a screen reader's bridge asks over
// its bus). Prints "WALK <ms of the median walk> <calls per walk>".
int runWalk(int argc, char **argv, const QString &radio, int walks)
{
    QApplication app(argc, argv);
    Pelorin p;
    if (!p.start(radio != QLatin1String("off")))
        return 1;
    setRadio(p.sim, radio);
    runFor(kWarmUpSeconds);

    QObject *window = p.root.get();
    // One call, run on the window thread while the walker waits for it.
    auto ask = [window](const std::function<void()> &call) {
        QMetaObject::invokeMethod(window, call, Qt::BlockingQueuedConnection);
    };
    std::vector<double> walkMs;
    int calls = 0;
    QThread *walker = QThread::create([&] {
        QElapsedTimer clock;
        for (int w = 0; w < walks; ++w) {
            clock.start();
            std::vector<QAccessibleInterface *> todo;
            ask([&] { todo.push_back(QAccessible::queryAccessibleInterface(p.root.get())); });
            ++calls;
            while (!todo.empty()) {
                QAccessibleInterface *node = todo.back();
                todo.pop_back();
                if (!node)
                    continue;
                QString name;
                ask([&] { name = node->text(QAccessible::Name); });
                QAccessible::Role role{};
                bool shown = false;
                ask([&] {
                    role = node->role();
                    shown = !node->state().invisible;
                });
                ask([&] {
                    for (int i = 0; i < node->childCount(); ++i)
                        todo.push_back(node->child(i));
                });
                calls += 3;
            }
            walkMs.push_back(clock.nsecsElapsed() / 1e6);
        }
    });
    QEventLoop loop;
    QObject::connect(walker, &QThread::finished, &loop, &QEventLoop::quit);
    walker->start();
    loop.exec();
    walker->wait();
    delete walker;
    // The median walk: one walk is a few tens of milliseconds, and a single stall of this shared
    // machine's scheduler would make it twice as long.
    std::sort(walkMs.begin(), walkMs.end());
    std::printf("WALK %.1f %d\n", walkMs.empty() ? -1.0 : walkMs[walkMs.size() / 2], calls / std::max(1, walks));
    std::fflush(stdout);
    p.stop();
    return 0;
}

// ---- The parent: one child process per case and side, then the table -----------------------------

struct Figures {
    bool ok = false;
    double p50 = 0, p99 = 0, max = 0, cpu = 0, pollCpu = 0, ticks = 0;
};

QString runChild(const QStringList &args, double seconds)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), args);
    if (!child.waitForFinished(int((3 * seconds + 60) * 1000)) || child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        std::fprintf(stderr, "%s failed:\n%s\n", qPrintable(args.join(QLatin1Char(' '))),
                     child.readAllStandardError().right(2000).constData());
        return {};
    }
    for (const QByteArray &line : child.readAllStandardOutput().split('\n'))
        if (line.startsWith("RESULT") || line.startsWith("TXOFF") || line.startsWith("WALK"))
            return QString::fromLatin1(line);
    return {};
}

Figures runCase(const char *side, const char *radio, double seconds)
{
    std::fprintf(stderr, "%s, radio %s ...\n", side, radio);
    const QStringList w =
        runChild({QStringLiteral("--run"), QLatin1String(side), QLatin1String(radio), QString::number(seconds)},
                 seconds)
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (w.size() < 7)
        return {};
    return {true, w[1].toDouble(), w[2].toDouble(), w[3].toDouble(), w[4].toDouble(), w[5].toDouble(), w[6].toDouble()};
}

const char *mark(bool within) { return within ? "within" : "OVER"; }

int orchestrate(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLatin1(argv[1]).toDouble()) : 5.0;
    const int releases = argc > 2 ? std::max(1, QString::fromLatin1(argv[2]).toInt()) : 8;

    std::vector<Figures> pel, min;
    for (const Case &c : kCases) {
        pel.push_back(runCase("pelorin", c.arg, seconds));
        min.push_back(runCase("minimal", c.arg, seconds));
    }
    std::fprintf(stderr, "TX OFF, %d releases ...\n", releases);
    std::vector<double> txOff;
    bool txOffAll = true;
    for (const QString &w : runChild({QStringLiteral("--txoff"), QString::number(releases)}, 6.0 * releases)
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                .mid(1)) {
        txOffAll = txOffAll && w.toDouble() >= 0;
        if (w.toDouble() >= 0)
            txOff.push_back(w.toDouble());
    }

    std::fprintf(stderr, "accessibility walk, CAT off and CAT on ...\n");
    constexpr int kWalks = 21;
    double walkMs[2] = {-1, -1};
    int walkCalls = 0;
    for (int on = 0; on < 2; ++on) {
        const QStringList w = runChild({QStringLiteral("--walk"), on ? QStringLiteral("10") : QStringLiteral("off"),
                                        QString::number(kWalks)},
                                       180.0)
                                  .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.size() >= 3) {
            walkMs[on] = w[1].toDouble();
            walkCalls = w[2].toInt();
        }
    }

    std::printf(
        "\nLateness: a 10 ms timer's delay past each of its due times on the window thread, ms. Ticks: poll ticks\n"
        "per s. Poll CPU: the process's CPU ms per s while polling less the same with the poll stopped.\n"
        "%.0f s per case after %.0f s of warm-up.\n\n",
        seconds, kWarmUpSeconds);
    std::printf("%-10s | %-44s | %-44s | %s\n", "", "Pelorin's window thread", "minimal Qt program", "poll CPU ms/s");
    std::printf("%-10s", "radio");
    for (int side = 0; side < 2; ++side)
        std::printf(" | %6s %7s %-6s %7s %-6s %5s ", "p50", "p99", "", "max", "", "ticks");
    std::printf(" | %7s %7s %6s\n", "Pelorin", "minimal", "ratio");
    std::printf("%s\n", QByteArray(140, '-').constData());
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const Figures &a = pel[i], &b = min[i];
        if (!a.ok || !b.ok) {
            std::printf("%-10s | no figures (see above)\n", kCases[i].name);
            continue;
        }
        std::printf("%-10s", kCases[i].name);
        for (const Figures *f : {&a, &b})
            std::printf(" | %6.1f %7.1f %-6s %7.1f %-6s %5.1f ", f->p50, f->p99, mark(f->p99 <= kP99Limit), f->max,
                        mark(f->max <= kMaxLimit), f->ticks);
        if (i == 0) {
            std::printf(" | (whole process %.1f, %.1f)\n", a.cpu, b.cpu);
        } else {
            const double pa = a.pollCpu, pb = b.pollCpu;
            const bool noise = pb < kCpuNoiseMsPerS;
            std::printf(" | %7.1f %7.1f %6.2f%s %s\n", pa, pb, std::max(0.0, pa) / std::max(pb, kCpuNoiseMsPerS),
                        noise ? "*" : " ", mark(pa <= kCpuRatioLimit * std::max(pb, kCpuNoiseMsPerS)));
        }
    }
    std::sort(txOff.begin(), txOff.end());
    if (txOff.empty()) {
        std::printf("\nTX OFF at a radio answering 1 s late: no release reached the radio           OVER\n");
    } else {
        std::printf(
            "\nTX OFF at a radio answering 1 s late, %zu of %d releases seen: median %.3f s %s, max %.3f s %s\n",
            txOff.size(), releases, txOff[txOff.size() / 2], mark(txOff[txOff.size() / 2] <= kTxOffLimit), txOff.back(),
            mark(txOffAll && txOff.back() <= kTxOffLimit));
    }
    if (walkMs[0] < 0 || walkMs[1] < 0) {
        std::printf("\nAccessibility walk: no figures (see above)\n");
    } else {
        const double ratio = walkMs[1] / std::max(walkMs[0], 0.1);
        std::printf("\nAccessibility walk of the main window (%d calls, the median of %d walks): CAT off %.1f ms, CAT on "
                    "with the radio 10 ms late %.1f ms, %.2fx %s\n",
                    walkCalls, kWalks, walkMs[0], walkMs[1], ratio, mark(ratio <= kWalkRatioLimit));
    }
    std::printf("\nLimits: lateness p99 <= %.0f ms and max <= %.0f ms in every case; TX OFF <= %.1f s; "
                "poll CPU <= %.1fx the minimal program's; the walk with CAT on <= %.1fx the walk with CAT off\n"
                "(* the minimal program's poll CPU is below the noise, %.0f ms/s: the ratio is to that).\n",
                kP99Limit, kMaxLimit, kTxOffLimit, kCpuRatioLimit, kWalkRatioLimit, kCpuNoiseMsPerS);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString mode = argc > 1 ? QString::fromLatin1(argv[1]) : QString();
    if (mode == QLatin1String("--run") && argc > 4) {
        const QString side = QString::fromLatin1(argv[2]), radio = QString::fromLatin1(argv[3]);
        const double seconds = QString::fromLatin1(argv[4]).toDouble();
        return side == QLatin1String("pelorin") ? runPelorin(argc, argv, radio, seconds)
                                                : runMinimal(argc, argv, radio, seconds);
    }
    if (mode == QLatin1String("--walk") && argc > 3)
        return runWalk(argc, argv, QString::fromLatin1(argv[2]), QString::fromLatin1(argv[3]).toInt());
    if (mode == QLatin1String("--txoff") && argc > 2)
        return runTxOff(argc, argv, QString::fromLatin1(argv[2]).toInt());
    return orchestrate(argc, argv);
}
