// The door of the remote-control server: how soon the operator's right login gets in while strangers
// hold the connections, flood the server with wrong logins or hammer the door, and how soon a station
// that comes back in a storm has full rights again. The server runs on 127.0.0.1 with its radio on
// the in-process FT-847 simulator; every peer is a socket bound to an address of its own (the
// operator 127.0.0.1, strangers 127.0.0.2 ... and 127.1.0.2 ...).
//
// 1. Idle holders (wall time): strangers fill the waiting room (64 addresses, one connection each),
//    never log in, send one byte every 10 s, and connect again at once whenever they are closed. The
//    operator logs in at 1 s, 12 s and 25 s; each time the bench measures from his connect to the
//    first status line that tells him full rights (goal below 1 s), and counts his logins refused
//    (goal 0).
// 2. Wrong-login flood (on a virtual clock, 10 minutes): 60 strangers (127.0.0.2 .. 127.0.0.61) each
//    log in with a new wrong password on a new connection every 2 s. The operator logs in at minutes
//    1, 3, 5, 7 and 9; the bench prints his login times in server time (goal below 2 s) and the
//    guesses the server answered (wrong logins it checked) in each minute.
// 3. Reconnect storm (wall time, 8 places of stations): 24 strangers with four connections each
//    (more than the waiting room holds) connect, send a byte and connect again as soon as they are
//    closed, as fast as they can. The operator logs in 5 times, 5 s apart; the bench prints the time
//    from his connect to full rights (goal below 1 s, every try), the connections the storm made and
//    the server took, the lines of the event log and the connection list (bounded: a kind of line
//    about strangers is written 20 times a minute and then counted), and the memory.
// 4. Coming back in a storm (wall time): 24 strangers from addresses the server has not seen, one
//    connection each, back at once when closed, while the operator, logged in from 127.0.0.1 before
//    the storm, comes back:
//    a. the program's own client started again at storm age 3 s, the strangers taking a fresh
//       address each time they connect (5 storms);
//    b. a raw login sent 25 ms after the connect, at storm age 3 s, the same strangers (5 storms);
//    c. the own client started again every 15 s for the given minutes, the strangers moving to fresh
//       addresses every 6 s.
//    Each try: the time to full rights (goal below 10 s, every try), whether the door closed his
//    connection (goal never); for c also the connections taken, the log lines a minute and the
//    memory at the start, its most and at the end.
//
//   remote_door [flood minutes (default 10)] [coming-back minutes (default 10)]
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
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace {

using namespace pelorin;

const QString kPassword = QStringLiteral("bench");
QString stranger(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }

std::unique_ptr<QTcpSocket> socketFrom(const QString &address, quint16 port)
{
    auto s = std::make_unique<QTcpSocket>();
    if (!s->bind(QHostAddress(address)))
        return nullptr;
    s->connectToHost(QStringLiteral("127.0.0.1"), port);
    return s;
}

bool settled(const QTcpSocket &s)
{
    return s.state() == QAbstractSocket::ConnectedState || s.state() == QAbstractSocket::UnconnectedState;
}

int idleHolders()
{
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return 1;
    remote::RemoteServer server(&radio);
    int refused = 0, closedForNoLogin = 0;
    QObject::connect(&server, &remote::RemoteServer::logLine, [&](const QString &line) {
        if (line.startsWith(QLatin1String("127.0.0.1 ")) && line.contains(QLatin1String("REFUSED")))
            ++refused;
        if (line.contains(QLatin1String("NO LOGIN WITHIN")) || line.contains(QLatin1String("ITS PLACE WENT")))
            ++closedForNoLogin;
    });
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    // Holders that fill a waiting room of their number (the program's room holds thousands).
    constexpr int kHolders = 64;
    server.setWaitingPlaces(kHolders);
    std::vector<std::unique_ptr<QTcpSocket>> idle(kHolders);
    std::vector<qint64> lastByte(kHolders, -1);
    int reconnects = -kHolders;
    const auto holdOn = [&] {
        for (size_t i = 0; i < idle.size(); ++i) {
            if (!idle[i] || idle[i]->state() == QAbstractSocket::UnconnectedState) {
                idle[i] = socketFrom(stranger(int(i)), server.port());
                lastByte[i] = -1;
                ++reconnects;
            } else if (idle[i]->state() == QAbstractSocket::ConnectedState &&
                       (lastByte[i] < 0 || wall.elapsed() - lastByte[i] >= 10'000)) {
                idle[i]->write("x");
                lastByte[i] = wall.elapsed();
            }
        }
    };
    const auto run = [&](qint64 untilMs) {
        while (wall.elapsed() < untilMs) {
            holdOn();
            pumpEvents();
            sleepMs(2);
        }
    };
    std::vector<double> times;
    int failed = 0;
    for (const qint64 at : {1000, 12'000, 25'000}) {
        run(at);
        const qint64 start = wall.elapsed();
        auto op = socketFrom(QStringLiteral("127.0.0.1"), server.port());
        bool in = false;
        bool sent = false;
        while (!in && wall.elapsed() - start < 10'000 && op->state() != QAbstractSocket::UnconnectedState) {
            if (!sent && op->state() == QAbstractSocket::ConnectedState) {
                op->write(remote::loginText(kPassword));
                sent = true;
            }
            in = op->readAll().contains("PW:FULL ");
            holdOn();
            pumpEvents();
            sleepMs(1);
        }
        if (in)
            times.push_back(double(wall.elapsed() - start));
        else
            ++failed;
        op->abort();
        pumpEvents();
    }
    std::printf("1. %d idle holders filling the waiting room (a byte every 10 s, back at once when closed):\n",
                kHolders);
    for (size_t i = 0; i < times.size(); ++i)
        std::printf("   operator's login %zu: %.0f ms (goal < 1000)\n", i + 1, times[i]);
    std::printf("   operator's logins not in %d (goal 0), refused %d (goal 0)\n", failed, refused);
    std::printf("   holders closed for not logging in %d, their connects again %d\n", closedForNoLogin, reconnects);
    server.stop();
    CommPort::setBackendFactory({});
    const bool ok = failed == 0 && refused == 0 && std::all_of(times.begin(), times.end(), [](double t) {
        return t < 1000;
    });
    return ok ? 0 : 1;
}

int flood(int minutes)
{
    constexpr int kAddresses = 60, kEveryMs = 2000, kStepMs = 100;
    VirtualClock clock;
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return 1;
    remote::RemoteServer server(&radio);
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    std::vector<std::unique_ptr<QTcpSocket>> peers(kAddresses);
    std::vector<qint64> perMinute(size_t(minutes), 0);
    qint64 attempts = 0, lastFailed = 0;
    std::unique_ptr<QTcpSocket> op;
    qint64 opStart = -1;
    double opWallStart = 0;
    std::vector<std::pair<double, double>> opTimes;  // server ms, wall ms
    int opFailed = 0;
    const qint64 start = clock.now();
    for (qint64 t = 0; t < qint64(minutes) * 60'000; t += kStepMs) {
        if (t % kEveryMs == 0) {
            for (int a = 0; a < kAddresses; ++a)
                peers[size_t(a)] = socketFrom(stranger(a), server.port());
            pumpEventsUntil(
                [&] { return std::all_of(peers.begin(), peers.end(), [](const auto &s) { return !s || settled(*s); }); },
                5000);
            for (int a = 0; a < kAddresses; ++a) {
                QTcpSocket *s = peers[size_t(a)].get();
                if (s && s->state() == QAbstractSocket::ConnectedState) {
                    s->write(remote::loginText(QStringLiteral("g%1").arg(++attempts)));
                    s->flush();
                }
            }
        }
        if (!op && t % 120'000 == 60'000) {
            op = socketFrom(QStringLiteral("127.0.0.1"), server.port());
            opStart = clock.now();
            opWallStart = double(wall.elapsed());
            pumpEventsUntil([&] { return settled(*op); }, 5000);
            op->write(remote::loginText(kPassword));
            op->flush();
        }
        pumpEvents();
        clock.advance(kStepMs);
        pumpEvents();
        if (op) {
            if (op->readAll().contains("PW:FULL ")) {
                opTimes.push_back({double(clock.now() - opStart), double(wall.elapsed()) - opWallStart});
                op->abort();
                op.reset();
            } else if (clock.now() - opStart > 60'000 || op->state() == QAbstractSocket::UnconnectedState) {
                ++opFailed;
                op.reset();
            }
        }
        const qint64 failed = server.failedLogins();
        perMinute[size_t((clock.now() - start - 1) / 60'000)] += failed - lastFailed;
        lastFailed = failed;
    }
    std::printf("2. wrong-login flood: %d addresses, a new connection with a new wrong password from each every "
                "%d ms, %d minutes (server time), %lld logins sent:\n",
                kAddresses, kEveryMs, minutes, attempts);
    for (size_t i = 0; i < opTimes.size(); ++i)
        std::printf("   operator's login at minute %zu: %.0f ms server time (goal < 2000), %.0f ms wall\n", 2 * i + 1,
                    opTimes[i].first, opTimes[i].second);
    std::printf("   operator's logins not in within a minute %d (goal 0)\n", opFailed);
    std::printf("   guesses answered a minute:");
    qint64 most = 0;
    for (qint64 n : perMinute) {
        std::printf(" %lld", n);
        most = std::max(most, n);
    }
    // Each address gets its first guess answered at once (an address that never failed is never
    // held back), and after that the burst bound holds.
    const int bound = kAddresses + remote::RemoteServer::kMaxFailedLoginsAll;
    std::printf("\n   most in a minute %lld (bound %d: one from each address and the burst)\n", most, bound);
    std::printf("   wall time %.1f s\n", double(wall.elapsed()) / 1000.0);
    for (auto &p : peers)
        if (p)
            p->abort();
    server.stop();
    CommPort::setBackendFactory({});
    const bool ok = opFailed == 0 && std::all_of(opTimes.begin(), opTimes.end(), [](const auto &t) {
        return t.first < 2000;
    }) && most <= bound;
    return ok ? 0 : 1;
}

// Memory figures of this process while a storm runs: at its start, the most seen, at the end.
struct Memory {
    double startMb = bench::residentMb(), mostMb = startMb, endMb = startMb;
    void look()
    {
        endMb = bench::residentMb();
        mostMb = std::max(mostMb, endMb);
    }
    void print() const
    {
        std::printf("   memory (resident) %.1f MB at the start, %.1f MB at most, %.1f MB at the end\n", startMb, mostMb,
                    endMb);
    }
};

int storm()
{
    constexpr int kPeers = 24, kTries = 5;
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return 1;
    remote::RemoteServer server(&radio);
    qint64 logLines = 0, listLines = 0, operatorClosed = 0;
    QObject::connect(&server, &remote::RemoteServer::logLine, [&](const QString &line) {
        ++logLines;
        if (line.startsWith(QLatin1String("127.0.0.1 ### CLIENT CLOSED")))
            ++operatorClosed;
    });
    QObject::connect(&server, &remote::RemoteServer::listLine, [&](const QString &) { ++listLines; });
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }
    QElapsedTimer wall;
    wall.start();
    Memory memory;
    test::Storm hammer({kPeers, remote::RemoteServer::kMaxPerAddress, false, 0}, server.port(), 0);
    int most = 0;
    const auto turn = [&] {
        hammer.turn(wall.elapsed());
        pumpEvents();
        most = std::max(most, server.connectionCount());
    };
    const auto run = [&](qint64 untilMs) {
        while (wall.elapsed() < untilMs) {
            turn();
            if (wall.elapsed() % 1000 < 5)
                memory.look();
        }
    };
    std::vector<double> times;
    int failed = 0;
    for (int i = 0; i < kTries; ++i) {
        run(1000 + qint64(i) * 5000);
        const qint64 start = wall.elapsed();
        auto op = socketFrom(QStringLiteral("127.0.0.1"), server.port());
        bool in = false, sent = false;
        QByteArray got;
        while (!in && wall.elapsed() - start < 10'000 && op->state() != QAbstractSocket::UnconnectedState) {
            if (!sent && op->state() == QAbstractSocket::ConnectedState) {
                op->write(remote::loginText(kPassword));
                sent = true;
            }
            got += op->readAll();
            in = got.contains("PW:FULL ");
            turn();
        }
        if (in)
            times.push_back(double(wall.elapsed() - start));
        else
            ++failed;
        op->abort();
    }
    memory.look();
    const double seconds = double(wall.elapsed()) / 1000.0;
    server.stop();
    CommPort::setBackendFactory({});
    std::printf("3. reconnect storm: %d strangers with %d connections each, back at once when closed, %.1f s:\n",
                kPeers, remote::RemoteServer::kMaxPerAddress, seconds);
    for (size_t i = 0; i < times.size(); ++i)
        std::printf("   operator's login %zu: %.0f ms (goal < 1000)\n", i + 1, times[i]);
    std::printf("   operator's logins not in within 10 s %d (goal 0), his connection closed by the door %lld (goal 0)\n",
                failed, operatorClosed);
    std::printf("   storm connects %lld, taken by the server %lld (%.0f a second), most connections held %d\n",
                hammer.connects(), server.acceptedCount(), double(server.acceptedCount()) / seconds, most);
    std::printf("   event log lines %lld, connection list lines %lld\n", logLines, listLines);
    memory.print();
    const bool ok = failed == 0 && operatorClosed == 0 && std::all_of(times.begin(), times.end(), [](double t) {
        return t < 1000;
    });
    return ok ? 0 : 1;
}

// One storm of section 4: the operator logs in before it, then comes back at `firstAtMs` of the
// storm and every `everyMs` after (0: once), until `stormMs`. Prints its figures under `title`.
struct ComingBack {
    const char *title;
    bool ownClient;
    test::Storm::Shape shape;
    qint64 stormMs, firstAtMs, everyMs;
};

struct ComingBackFigures {
    std::vector<double> inMs;
    int tries = 0, closed = 0;
    qint64 connects = 0, accepted = 0, logLines = 0;
    double minutes = 0;
    Memory memory;
};

bool comeBackInAStorm(const ComingBack &c, ComingBackFigures &f)
{
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio, clientRadio;
    if (!bench::catOnSim(radio, link))
        return false;
    remote::RemoteServer server(&radio);
    qint64 logLines = 0;
    QObject::connect(&server, &remote::RemoteServer::logLine, [&](const QString &line) {
        ++logLines;
        if (line.startsWith(QLatin1String("127.0.0.1 ### CLIENT CLOSED")))
            ++f.closed;
    });
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return false;
    }
    QElapsedTimer wall;
    wall.start();
    test::ReturningOperator op(c.ownClient ? &clientRadio : nullptr, kPassword, server.port());
    const auto step = [&](test::Storm *storm) {
        op.turn(wall.elapsed());
        if (storm)
            storm->turn(wall.elapsed());
        pumpEvents();
        op.look();
    };

    op.comeBack(wall.elapsed());
    while (!op.in() && !op.closedOnHim() && wall.elapsed() - op.cameAt() < 10'000)
        step(nullptr);
    if (!op.in()) {
        std::fprintf(stderr, "the operator is not in before the storm\n");
        return false;
    }
    // The storm and the tries begin at any moment of the server's 100 ms status period, as a
    // station's would.
    const qint64 phase = wall.elapsed() + QRandomGenerator::global()->bounded(remote::RemoteServer::kStatusMs);
    while (wall.elapsed() < phase)
        step(nullptr);
    const qint64 start = wall.elapsed(), linesBefore = logLines, acceptedBefore = server.acceptedCount();
    f.memory = Memory();
    test::Storm storm(c.shape, server.port(), start);
    qint64 nextAt = start + c.firstAtMs, lastLook = start;
    bool waiting = false;
    while (wall.elapsed() - start < c.stormMs) {
        if (!waiting && wall.elapsed() >= nextAt) {
            op.comeBack(wall.elapsed());
            ++f.tries;
            waiting = true;
            nextAt = c.everyMs > 0
                         ? nextAt + c.everyMs + QRandomGenerator::global()->bounded(remote::RemoteServer::kStatusMs)
                         : std::numeric_limits<qint64>::max();
        }
        if (waiting && op.in()) {
            f.inMs.push_back(double(wall.elapsed() - op.cameAt()));
            waiting = false;
        }
        if (waiting && (op.closedOnHim() || wall.elapsed() - op.cameAt() > 10'000)) {
            // Not in: he comes back at the next try (or the storm ends).
            waiting = false;
            if (c.everyMs == 0)
                break;
        }
        step(&storm);
        if (wall.elapsed() - lastLook >= 1000) {
            lastLook = wall.elapsed();
            f.memory.look();
        }
    }
    f.memory.look();
    f.minutes = double(wall.elapsed() - start) / 60'000.0;
    f.connects += storm.connects();
    f.accepted += server.acceptedCount() - acceptedBefore;
    f.logLines += logLines - linesBefore;
    op.leave();
    server.stop();
    CommPort::setBackendFactory({});
    return true;
}

int comingBack(int minutes)
{
    const ComingBack cases[] = {
        {"a. own client started again at storm age 3 s, strangers from a fresh address each connect",
         true,
         {24, 1, true, 0},
         6000,
         3000,
         0},
        {"b. login 25 ms after the connect at storm age 3 s, strangers from a fresh address each connect",
         false,
         {24, 1, true, 0},
         6000,
         3000,
         0},
        {"c. own client started again every 15 s, strangers moving to fresh addresses every 6 s",
         true,
         {24, 1, false, 6000},
         qint64(minutes) * 60'000,
         3000,
         15'000},
    };
    std::printf("4. coming back in a storm of 24 strangers from addresses the server has not seen:\n");
    bool ok = true;
    for (const ComingBack &c : cases) {
        ComingBackFigures f;
        const int storms = c.everyMs > 0 ? 1 : 5;
        for (int i = 0; i < storms; ++i)
            if (!comeBackInAStorm(c, f))
                return 1;
        std::sort(f.inMs.begin(), f.inMs.end());
        std::printf("   %s (%d storm%s, %.1f min):\n", c.title, storms, storms == 1 ? "" : "s", f.minutes * storms);
        if (!f.inMs.empty())
            std::printf("     full rights after %.0f / %.0f / %.0f ms (least / median / most; goal < 10000)\n",
                        f.inMs.front(), f.inMs[f.inMs.size() / 2], f.inMs.back());
        std::printf("     tries %d, in %zu (goal all), his connection closed by the door %d (goal 0)\n", f.tries,
                    f.inMs.size(), f.closed);
        if (c.everyMs > 0) {
            std::printf("     storm connects %lld, taken by the server %lld, event log lines %.0f a minute\n",
                        f.connects, f.accepted, double(f.logLines) / std::max(f.minutes, 1.0 / 60));
            f.memory.print();
        }
        ok = ok && f.closed == 0 && int(f.inMs.size()) == f.tries && (f.inMs.empty() || f.inMs.back() < 10'000);
    }
    return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int minutes = argc > 1 ? std::max(2, QString::fromLatin1(argv[1]).toInt()) : 10;
    const int backMinutes = argc > 2 ? std::max(1, QString::fromLatin1(argv[2]).toInt()) : 10;
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"), kPassword);
    const int idle = idleHolders();
    const int flooded = flood(minutes);
    const int stormed = storm();
    const int back = comingBack(backMinutes);
    return idle == 0 && flooded == 0 && stormed == 0 && back == 0 ? 0 : 1;
}
