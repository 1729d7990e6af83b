// Remote-control latency benchmark: the server on 127.0.0.1 with its radio on the in-process FT-847
// simulator, eight logged-in clients that receive the status report every 100 ms, and one of them
// sending frequency commands. For each command it measures the time from the client's write to
// the set-frequency frame leaving the server's CAT port, and prints the median and the 99th
// percentile (goals: p50 below 5 ms, p99 below 20 ms). Commands are spaced a few milliseconds
// apart so that they meet the status broadcasts at every phase. Wall time on one thread, as the
// program runs. A second run adds a guest that floods the server with commands (a packet of 200 VFO
// copies before each of the operator's commands) and prints the operator's p99 under it (goal below
// 20 ms).
//
//   remote_latency [commands]
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "bench/SimRadio.h"
#include "tests/sim/SimBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    const int commands = argc > 1 ? std::max(10, QString::fromLatin1(argv[1]).toInt()) : 1000;
    constexpr int kClients = 8;

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                        QStringLiteral("bench"));
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return 1;

    remote::RemoteServer server(&radio);
    server.setMaxConnections(kClients + 1);  // the flooding guest comes in addition
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }

    std::vector<std::unique_ptr<QTcpSocket>> clients;
    quint64 statusBytes = 0;
    for (int i = 0; i < kClients; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, [s, &statusBytes] { statusBytes += quint64(s->readAll().size()); });
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        if (!pumpEventsUntil([s] { return s->state() == QAbstractSocket::ConnectedState; }, 5000)) {
            std::fprintf(stderr, "client %d does not connect\n", i);
            return 1;
        }
        // As the client does: a command goes out at once, not held back for the last one's ACK.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->write(remote::loginText(QStringLiteral("bench")));
        clients.push_back(std::move(socket));
    }
    // Every client is logged in once each receives status.
    const quint64 before = statusBytes;
    pumpEventsUntil([&] { return statusBytes > before + quint64(kClients) * 500; }, 5000);

    QTcpSocket *sender = clients.front().get();
    QElapsedTimer clock;
    clock.start();
    // Commands from the operator; with a flooder, its packet goes out before each of them.
    const auto measure = [&](QTcpSocket *flooder, std::vector<double> *latencyMs) {
        int lost = 0;
        latencyMs->reserve(size_t(commands));
        const QByteArray flood = QByteArray("A>B:\r\n").repeated(200);
        for (int i = 0; i < commands; ++i) {
            // 144.000.000 .. 147.990.000 in 10 kHz steps: a frame each, never the same twice in a row.
            const int khz = 144'000 + (i % 400) * 10;
            const QByteArray command = QStringLiteral("VFO1:%1.%2.000\r\n")
                                           .arg(khz / 1000)
                                           .arg(khz % 1000, 3, 10, QLatin1Char('0'))
                                           .toLatin1();
            if (flooder) {
                flooder->write(flood);
                flooder->flush();
            }
            const auto frames = link.writes().size();
            const qint64 t0 = clock.nsecsElapsed();
            sender->write(command);
            sender->flush();
            if (!pumpEventsUntil([&] { return link.writes().size() > frames; }, 1000)) {
                ++lost;
                continue;
            }
            latencyMs->push_back(double(clock.nsecsElapsed() - t0) / 1e6);
            if (link.writes().size() > 4096)
                link.clearRecords();
            // A pause of 0..7 ms: the next command meets the status broadcast at another phase.
            const int pause = int(QRandomGenerator::global()->bounded(8));
            pumpEventsUntil([] { return false; }, pause);
        }
        std::sort(latencyMs->begin(), latencyMs->end());
        return lost;
    };
    const auto at = [](const std::vector<double> &ms, double q) {
        return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))];
    };

    std::vector<double> latencyMs;
    int lost = measure(nullptr, &latencyMs);
    std::printf("remote command to CAT frame, %d clients receiving status, %zu commands (%d without a frame)\n",
                kClients, latencyMs.size(), lost);
    std::printf("p50 %.3f ms (goal < 5)\np99 %.3f ms (goal < 20)\nmax %.3f ms\nstatus received %.1f kB\n",
                at(latencyMs, 0.50), at(latencyMs, 0.99), latencyMs.empty() ? 0.0 : latencyMs.back(),
                double(statusBytes) / 1024.0);

    // One more connection, a guest (any other password) that floods.
    QTcpSocket guest;
    guest.connectToHost(QStringLiteral("127.0.0.1"), server.port());
    if (!pumpEventsUntil([&] { return guest.state() == QAbstractSocket::ConnectedState; }, 5000)) {
        std::fprintf(stderr, "the flooding guest does not connect\n");
        return 1;
    }
    QObject::connect(&guest, &QTcpSocket::readyRead, [&guest] { guest.readAll(); });
    guest.write(remote::loginText(QStringLiteral("guess")));
    guest.flush();
    if (!pumpEventsUntil([&] { return server.loggedInCount() == kClients + 1; }, 5000)) {
        std::fprintf(stderr, "the flooding guest is not let in\n");
        return 1;
    }
    std::vector<double> flooded;
    lost += measure(&guest, &flooded);
    std::printf("with one guest flooding (200 commands before each): p99 %.3f ms (goal < 20), max %.3f ms\n",
                at(flooded, 0.99), flooded.empty() ? 0.0 : flooded.back());
    server.stop();
    CommPort::setBackendFactory({});
    return lost == 0 ? 0 : 1;
}
