// A wide reconnect flood at the remote-control server's door, in real time: N loopback addresses
// (127.100.0.1 ...), one connection each, that connect, send a byte and connect again as soon as the
// server closes them, as fast as they can. They run in a child process of their own (this program
// started with "--hammer"), so that neither their work nor their memory counts as the server's. The
// server runs in this process on 127.0.0.1, its radio on the in-process FT-847 simulator, on the
// main thread's event loop as in the program. Beside it, on threads of their own:
//
// - a station logged in with full rights before the flood (127.0.0.5, a raw connection): it counts
//   the status ticks it gets in each second and the longest gap between two, keeps its login alive
//   every 5 s, and every 2 s keys ("TXON:") and 0.5 s later releases ("TXOFF:"); the bench measures
//   each release's delay from its send to the PTT-off frame at the simulator (goals: at least 8 ticks
//   every second, each release within 300 ms);
// - the program's own client, started again every 15 s from 127.0.0.1: the time from its connect to
//   full rights, and how many connects that took (a refused one tries again by itself as in the
//   program, and when it ran out of tries it is started again; goal: within 10 s every time);
// - after the flood's end, a fresh raw login from 127.0.0.6: the time to full rights (goal 1 s).
//
// On the main thread a 10 ms timer stands for the window and the poll: its lateness is printed
// (idle before the flood, and during it). The server's memory (resident) before, at most during and
// after the flood (goal below 150 MB).
//
//   remote_door_flood [seconds of each flood (default 300)] [addresses ... (default 200 1000)]
//
// With PELORIN_BENCH_WRONG=1 each connection of the flood sends a wrong login at once (guests are let
// in, so the first of an address may become a guest while a guest has a place; the others wait or
// are refused at the door), and with PELORIN_BENCH_EACH=n every address holds n connections. With
// PELORIN_BENCH_LONG=n each connection sends "PW:" and n more characters without a line end in place
// of its byte (as much of it as the system takes at once), and waits.
//
// With PELORIN_BENCH_CHURN=1 in the environment the flood's connections end their sending after
// their byte: the server closes each at once and its address comes back at once, thousands of
// connects a second whatever the number of addresses (the door's accept, read and close per
// connection, not the room, is then what the flood costs).
#include "bench/BenchData.h"
#include "bench/SimRadio.h"
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "tests/DoorStorm.h"
#include "tests/sim/SimBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pelorin;
using Clock = std::chrono::steady_clock;

const QString kPassword = QStringLiteral("bench");

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

sockaddr_in loopback(const char *address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// ---- The hammer (child process) --------------------------------------------------------------------

volatile std::sig_atomic_t g_stop = 0;

int hammer(quint16 port, int addresses)
{
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    // PELORIN_BENCH_CHURN=1: each connection half-closes after its byte and comes back at once.
    const bool churn = qEnvironmentVariableIntValue("PELORIN_BENCH_CHURN") != 0;
    // PELORIN_BENCH_WRONG=1: each connection sends a wrong login (a new one each time) in place of
    // its byte. PELORIN_BENCH_EACH=n: n connections from each address.
    const bool wrong = qEnvironmentVariableIntValue("PELORIN_BENCH_WRONG") != 0;
    const int each = std::max(1, qEnvironmentVariableIntValue("PELORIN_BENCH_EACH"));
    const int longLine = qEnvironmentVariableIntValue("PELORIN_BENCH_LONG");
    const std::string first = longLine > 0 ? "PW:" + std::string(size_t(longLine), 'A')
                              : wrong      ? remote::loginText(QStringLiteral("wrong")).toStdString()
                                           : std::string("x");
    const long long connects = test::hammerDoor(port, addresses, [] { return g_stop != 0; },
                                                std::numeric_limits<long long>::max(), nullptr, churn, first, each);
    std::printf("%lld\n", connects);
    return 0;
}

// ---- Raw connections of the station and the late login ---------------------------------------------

int connectFrom(const char *address, quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in local = loopback(address, 0), server = loopback("127.0.0.1", port);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0 ||
        connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const QByteArray &text) { (void)!write(fd, text.constData(), size_t(text.size())); }

// Reads what comes within `ms`; false when the connection closed.
bool readFor(int fd, int ms, QByteArray &into)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return true;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    into.append(buffer, got);
    return true;
}

// A fresh login from `address`: the milliseconds to full rights, or -1 when none came within `limitMs`.
double loginTime(const char *address, quint16 port, int limitMs)
{
    const Clock::time_point start = Clock::now();
    const int fd = connectFrom(address, port);
    if (fd < 0)
        return -1;
    sendText(fd, remote::loginText(kPassword));
    QByteArray got;
    double in = -1;
    while (msSince(start) < limitMs) {
        if (!readFor(fd, 20, got))
            break;
        if (got.contains("PW:FULL ")) {
            in = msSince(start);
            break;
        }
    }
    close(fd);
    return in;
}

struct StationFigures {
    std::vector<int> ticksPerSecond;
    double longestGapMs = 0;
    std::vector<qint64> releasesSentNs;  // on the simulator's clock
    bool closed = false;
};

class Station {
public:
    Station(quint16 port, ft847::SimLink &link) : m_port(port), m_link(link) { }

    bool logIn()
    {
        m_fd = connectFrom("127.0.0.5", m_port);
        if (m_fd < 0)
            return false;
        sendText(m_fd, remote::loginText(kPassword));
        QByteArray got;
        const Clock::time_point start = Clock::now();
        while (!got.contains("PW:FULL ") && msSince(start) < 5000)
            if (!readFor(m_fd, 20, got))
                return false;
        return got.contains("PW:FULL ");
    }

    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    StationFigures stop()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
        std::lock_guard lock(m_mutex);
        return m_figures;
    }
    // Figures from now on.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_figures = {};
        m_cleared = true;
    }

private:
    void run()
    {
        const QByteArray tick = "PW:FULL \r\nPW:FULL \r\n";
        QByteArray tail;
        Clock::time_point second = Clock::now(), lastTick = Clock::now(), keepAlive = Clock::now(),
                          keyed = Clock::now();
        bool key = true;
        int inSecond = 0;
        while (!m_stop) {
            QByteArray got;
            if (!readFor(m_fd, 5, got)) {
                std::lock_guard lock(m_mutex);
                m_figures.closed = true;
                return;
            }
            tail += got;
            for (qsizetype at = tail.indexOf(tick); at >= 0; at = tail.indexOf(tick, at + tick.size())) {
                ++inSecond;
                std::lock_guard lock(m_mutex);
                if (!m_cleared)
                    m_figures.longestGapMs = std::max(m_figures.longestGapMs, msSince(lastTick));
                m_cleared = false;
                lastTick = Clock::now();
            }
            if (tail.size() > tick.size())
                tail = tail.right(tick.size() - 1);
            if (msSince(second) >= 1000) {
                second += std::chrono::seconds(1);
                std::lock_guard lock(m_mutex);
                m_figures.ticksPerSecond.push_back(inSecond);
                inSecond = 0;
            }
            if (msSince(keepAlive) >= 5000) {
                keepAlive = Clock::now();
                sendText(m_fd, remote::loginText(kPassword));
            }
            if (msSince(keyed) >= (key ? 1500 : 500)) {
                keyed = Clock::now();
                if (key) {
                    sendText(m_fd, "TXON:\r\n");
                } else {
                    std::lock_guard lock(m_mutex);
                    m_figures.releasesSentNs.push_back(m_link.nowNs());
                    sendText(m_fd, "TXOFF:\r\n");
                }
                key = !key;
            }
        }
        if (!key)
            sendText(m_fd, "TXOFF:\r\n");
    }

    quint16 m_port;
    ft847::SimLink &m_link;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    StationFigures m_figures;
    bool m_cleared = false;
};

// The delay of each release from its send to the first PTT-off frame the simulator got after it.
std::vector<double> releaseDelaysMs(const std::vector<qint64> &sentNs, const QList<ft847::WriteRecord> &writes)
{
    std::vector<double> out;
    for (const qint64 sent : sentNs) {
        double delay = -1;
        for (const ft847::WriteRecord &w : writes) {
            if (w.ns < sent)
                continue;
            for (qsizetype at = 4; at < w.bytes.size() && delay < 0; at += 5)
                if (quint8(w.bytes[at]) == ft847::op::PttOff)
                    delay = double(w.ns - sent) / 1e6;
            if (delay >= 0)
                break;
        }
        out.push_back(delay);
    }
    return out;
}

// ---- The program's own client, on a thread of its own ------------------------------------------------

class OwnClient : public QThread {
public:
    OwnClient(quint16 port, int everyMs) : m_port(port), m_everyMs(everyMs) { }
    struct Try {
        double inMs = -1;  // from the first connect; -1: not in within 10 s
        int connects = 0;
    };
    std::vector<Try> tries()
    {
        std::lock_guard lock(m_mutex);
        return m_tries;
    }

protected:
    void run() override
    {
        Radio radio;
        std::unique_ptr<remote::RemoteClient> client;
        Clock::time_point first;
        Try current;
        bool waiting = false;
        // A connection refused before its login is tried again by the client itself, after its
        // short random wait, as in the program; a start that ran out of tries starts again.
        const auto startAgain = [&] {
            if (waiting) {
                std::lock_guard lock(m_mutex);
                m_tries.push_back(current);
            }
            // The program ends and starts again: a new client, from its first connect.
            if (client)
                client->abort();
            client = std::make_unique<remote::RemoteClient>(&radio);
            client->setPassword(kPassword);
            QObject::connect(client.get(), &remote::RemoteClient::connected, [&] { ++current.connects; });
            QObject::connect(client.get(), &remote::RemoteClient::closedBeforeLogin, [&] {
                if (waiting)
                    QTimer::singleShot(0, [&] { client->connectTo(QStringLiteral("127.0.0.1"), m_port); });
            });
            current = {};
            first = Clock::now();
            waiting = true;
            client->connectTo(QStringLiteral("127.0.0.1"), m_port);
        };
        QTimer restart;
        QObject::connect(&restart, &QTimer::timeout, startAgain);
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (!waiting)
                return;
            if (client->mirror().fullAccess()) {
                current.inMs = msSince(first);
                waiting = false;
                std::lock_guard lock(m_mutex);
                m_tries.push_back(current);
            } else if (msSince(first) > 10'000) {
                waiting = false;
                std::lock_guard lock(m_mutex);
                m_tries.push_back(current);
            }
        });
        restart.start(m_everyMs);
        look.start(2);
        QTimer::singleShot(0, startAgain);
        exec();
        client->abort();
    }

private:
    quint16 m_port;
    int m_everyMs;
    std::mutex m_mutex;
    std::vector<Try> m_tries;
};

// ---- The run ----------------------------------------------------------------------------------------

// The main thread's lateness: a 10 ms timer, how late each of its ticks came.
class Lateness : public QObject {
public:
    Lateness()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            const double late = msSince(m_last) - 10.0;
            m_last = Clock::now();
            m_late.push_back(std::max(0.0, late));
        });
    }
    void start()
    {
        m_late.clear();
        m_last = Clock::now();
        m_timer.start(10);
    }
    std::vector<double> stop()
    {
        m_timer.stop();
        std::vector<double> out = std::move(m_late);
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    QTimer m_timer;
    Clock::time_point m_last;
    std::vector<double> m_late;
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double quantile(const std::vector<double> &sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
}

bool flood(const QString &self, int addresses, int seconds)
{
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return false;
    remote::RemoteServer server(&radio);
    // As in the program, the door on a thread of its own; PELORIN_BENCH_DOOR_INLINE=1 turns it on
    // the main thread's event loop instead (as the tests do).
    server.setDoorThread(qEnvironmentVariableIntValue("PELORIN_BENCH_DOOR_INLINE") == 0);
    qint64 stationClosedLines = 0;
    QObject::connect(&server, &remote::RemoteServer::logLine, [&](const QString &line) {
        if (line.startsWith(QLatin1String("127.0.0.5 ")) && line.contains(QLatin1String("CLOSED")))
            ++stationClosedLines;
    });
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return false;
    }
    const quint16 port = server.port();
    // Logs in on its thread while the server answers on this one.
    Station station(port, link);
    std::atomic<bool> stationIn{false}, tried{false};
    std::thread login([&] {
        stationIn = station.logIn();
        tried = true;
    });
    while (!tried)
        runFor(10);
    login.join();
    if (!stationIn) {
        std::fprintf(stderr, "the station is not in before the flood\n");
        return false;
    }
    station.start();
    Lateness lateness;
    lateness.start();
    runFor(3000);
    const std::vector<double> idleLate = lateness.stop();
    const double memoryBefore = bench::residentMb();
    link.clearRecords();
    station.clear();

    QProcess hammerProcess;
    hammerProcess.start(self, {QStringLiteral("--hammer"), QString::number(port), QString::number(addresses)});
    if (!hammerProcess.waitForStarted()) {
        std::fprintf(stderr, "the hammer does not start\n");
        return false;
    }
    OwnClient own(port, 15'000);
    own.start();
    lateness.start();
    const qint64 acceptedBefore = server.acceptedCount(), refusedBefore = server.refusedCount();
    double memoryMost = memoryBefore;
    QElapsedTimer wall;
    wall.start();
    const double mainCpuBefore = bench::threadCpuSeconds();
    QTimer memoryLook;
    QObject::connect(&memoryLook, &QTimer::timeout, [&] { memoryMost = std::max(memoryMost, bench::residentMb()); });
    memoryLook.start(500);
    runFor(seconds * 1000);
    memoryLook.stop();
    const std::vector<double> floodLate = lateness.stop();
    const double floodSeconds = double(wall.elapsed()) / 1000.0;
    const double mainCpu = bench::threadCpuSeconds() - mainCpuBefore;
    const qint64 accepted = server.acceptedCount() - acceptedBefore;
    own.quit();
    own.wait();
    const StationFigures during = station.stop();

    // The flood ends: a fresh login, answered while the server's events run.
    hammerProcess.terminate();
    hammerProcess.waitForFinished(10'000);
    const long long connects = QString::fromLatin1(hammerProcess.readAllStandardOutput()).trimmed().toLongLong();
    double afterMs = -1;
    std::atomic<bool> done{false};
    std::thread late([&] {
        afterMs = loginTime("127.0.0.6", port, 10'000);
        done = true;
    });
    while (!done)
        runFor(10);
    late.join();
    runFor(5000);
    const double memoryAfter = bench::residentMb();
    const int leftConnections = server.connectionCount();

    const std::vector<double> releases = releaseDelaysMs(during.releasesSentNs, link.writes());
    std::vector<double> sortedReleases = releases;
    std::sort(sortedReleases.begin(), sortedReleases.end());
    const int missing = int(std::count(releases.begin(), releases.end(), -1.0));
    std::vector<int> ticks = during.ticksPerSecond;
    std::sort(ticks.begin(), ticks.end());
    double tickSum = 0;
    for (int t : ticks)
        tickSum += t;
    const std::vector<OwnClient::Try> tries = own.tries();
    std::vector<double> inMs;
    int notIn = 0, mostConnects = 0;
    for (const OwnClient::Try &t : tries) {
        if (t.inMs < 0)
            ++notIn;
        else
            inMs.push_back(t.inMs);
        mostConnects = std::max(mostConnects, t.connects);
    }
    std::sort(inMs.begin(), inMs.end());

    std::printf("%d addresses x %d reconnecting as fast as they can%s, %.0f s:\n", addresses,
                std::max(1, qEnvironmentVariableIntValue("PELORIN_BENCH_EACH")),
                qEnvironmentVariableIntValue("PELORIN_BENCH_LONG") > 0     ? ", each with a long line after \"PW:\""
                : qEnvironmentVariableIntValue("PELORIN_BENCH_WRONG") != 0 ? ", each with a wrong login"
                                                                           : "",
                floodSeconds);
    std::printf("  failed logins counted %lld\n", server.failedLogins());
    const qint64 refused = server.refusedCount() - refusedBefore;
    std::printf("  flood connects %lld (%.0f a second), taken by the server %lld (%.0f a second), refused at the "
                "door %lld\n",
                connects, double(connects) / floodSeconds, accepted, double(accepted) / floodSeconds, refused);
    std::printf("  the main thread (server, window, radio) busy %.0f %% of the flood's time\n",
                100.0 * mainCpu / floodSeconds);
    std::printf("  logged-in station: status ticks a second least %d, median %d, mean %.1f (goal >= 8); longest gap "
                "%.0f ms; closed %s\n",
                ticks.empty() ? 0 : ticks.front(), ticks.empty() ? 0 : ticks[ticks.size() / 2],
                ticks.empty() ? 0.0 : tickSum / double(ticks.size()), during.longestGapMs,
                during.closed || stationClosedLines > 0 ? "YES" : "no");
    std::printf("  TXOFF: to the radio: %zu releases, median %.1f ms, 99th %.1f ms, most %.1f ms (goal < 300), "
                "never arrived %d\n",
                releases.size(), quantile(sortedReleases, 0.5), quantile(sortedReleases, 0.99),
                sortedReleases.empty() ? 0.0 : sortedReleases.back(), missing);
    std::printf("  event loop (10 ms timer) late: idle median %.2f / most %.1f ms; flood median %.2f, 99th %.1f, "
                "99.9th %.1f, most %.1f ms\n",
                quantile(idleLate, 0.5), idleLate.empty() ? 0.0 : idleLate.back(), quantile(floodLate, 0.5),
                quantile(floodLate, 0.99), quantile(floodLate, 0.999), floodLate.empty() ? 0.0 : floodLate.back());
    std::printf("  own client started every 15 s: %zu starts, in %zu, full rights after %.0f / %.0f / %.0f ms "
                "(least / median / most; goal < 10000), not in %d, most connects for one start %d\n",
                tries.size(), inMs.size(), inMs.empty() ? -1.0 : inMs.front(),
                inMs.empty() ? -1.0 : inMs[inMs.size() / 2], inMs.empty() ? -1.0 : inMs.back(), notIn, mostConnects);
    std::printf("  memory (resident): %.1f MB before, %.1f MB at most during, %.1f MB 5 s after (goal < 150)\n",
                memoryBefore, memoryMost, memoryAfter);
    std::printf("  login after the flood's end: %.0f ms (goal < 1000); connections left 5 s after: %d\n", afterMs,
                leftConnections);
    server.stop();
    CommPort::setBackendFactory({});
    const bool ok = !ticks.empty() && ticks.front() >= 8 && missing == 0 &&
                    (sortedReleases.empty() || sortedReleases.back() < 300) && notIn == 0 && memoryMost < 150 &&
                    memoryAfter < 150 && afterMs >= 0 && afterMs < 1000 && !during.closed;
    return ok;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && std::strcmp(argv[1], "--hammer") == 0)
        return hammer(quint16(std::atoi(argv[2])), std::atoi(argv[3]));
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 300;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {200, 1000};
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"), kPassword);
    bool ok = true;
    for (const int n : counts)
        ok = flood(QCoreApplication::applicationFilePath(), n, seconds) && ok;
    return ok ? 0 : 1;
}
