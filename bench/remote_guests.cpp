// The operator among seven guest flooders: the remote-control server on 127.0.0.1 with its radio on
// the in-process FT-847 simulator, seven guests (a wrong password each, each from an address of its
// own, 127.0.0.2 .. 127.0.0.8) that send VFO copies within their rate (four a second each), a copy
// taking a quarter of a second as the main window's does (it waits for the radio with events
// running), and the operator (full rights, 127.0.0.1) sending a frequency every 250 ms. For each of
// his commands it measures the time from his write to its set-frequency frame leaving the server's
// CAT port, and prints the median, the 95th percentile (goal below 1 s), the slowest, the commands
// without a frame (goal 0) and those out of order (goal 0). Wall time on one thread, as the program
// runs.
//
//   remote_guests [operator commands (default 120)]
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "bench/SimRadio.h"
#include "tests/sim/SimBackend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <vector>

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    const int commands = argc > 1 ? std::max(10, QString::fromLatin1(argv[1]).toInt()) : 120;
    constexpr int kGuests = 7;
    constexpr int kCopyMs = 250;
    constexpr int kOperatorEveryMs = 250;
    constexpr int kGuestEveryMs = 1000 / remote::RemoteServer::kGuestCommandsPerSecond;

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
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    std::function<void()> tick;  // sends what is due and notes the frames that came
    int copies = 0;
    server.dispatch().setHook("A>B:", [&](const QByteArray &) {
        ++copies;
        const qint64 end = wall.elapsed() + kCopyMs;
        while (wall.elapsed() < end) {
            sleepMs(2);
            if (tick)
                tick();
            pumpEvents();
        }
    });

    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    const auto connectFrom = [&](const QString &address, const QString &password) -> QTcpSocket * {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        if (!s->bind(QHostAddress(address))) {
            std::fprintf(stderr, "%s: no bind\n", qPrintable(address));
            return nullptr;
        }
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        if (!pumpEventsUntil([s] { return s->state() == QAbstractSocket::ConnectedState; }, 5000))
            return nullptr;
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        s->write(remote::loginText(password));
        sockets.push_back(std::move(socket));
        return s;
    };
    std::vector<QTcpSocket *> guests;
    for (int i = 0; i < kGuests; ++i) {
        QTcpSocket *g = connectFrom(QStringLiteral("127.0.0.%1").arg(i + 2), QStringLiteral("guess%1").arg(i));
        if (!g)
            return 1;
        guests.push_back(g);
    }
    QTcpSocket *op = connectFrom(QStringLiteral("127.0.0.1"), QStringLiteral("bench"));
    if (!op || !pumpEventsUntil([&] { return server.loggedInCount() == kGuests + 1; }, 5000)) {
        std::fprintf(stderr, "not everyone is logged in\n");
        return 1;
    }

    // The operator's frequencies: 144.000 .. 147.990 MHz in 10 kHz steps, each frame told apart.
    std::map<qint64, int> byHz;
    std::vector<qint64> sentMs, frameMs;
    std::vector<int> frameOrder;
    qsizetype framesSeen = link.writes().size();
    qint64 nextGuest = wall.elapsed(), nextOperator = wall.elapsed();
    tick = [&] {
        const qint64 now = wall.elapsed();
        for (; nextGuest <= now; nextGuest += kGuestEveryMs)
            for (QTcpSocket *g : guests) {
                g->write("A>B:\r\n");
                g->flush();
            }
        for (; nextOperator <= now && int(sentMs.size()) < commands; nextOperator += kOperatorEveryMs) {
            const int i = int(sentMs.size());
            const qint64 hz = 144'000'000 + qint64(i % 400) * 10'000;
            byHz[hz] = i;
            sentMs.push_back(wall.elapsed());
            frameMs.push_back(-1);
            op->write("VFO1:" + cat::displayOfHz(hz).toLatin1() + "\r\n");
            op->flush();
        }
        const auto writes = link.writes();
        for (; framesSeen < writes.size(); ++framesSeen) {
            const QByteArray &b = writes[framesSeen].bytes;
            if (b.size() != 5 || std::uint8_t(b[4]) != 0x01)
                continue;
            CatFrame f{};
            for (int k = 0; k < 5; ++k)
                f[size_t(k)] = std::uint8_t(b[k]);
            const auto it = byHz.find(cat::frameHz(f));
            if (it != byHz.end() && frameMs[size_t(it->second)] < 0) {
                frameMs[size_t(it->second)] = wall.elapsed();
                frameOrder.push_back(it->second);
            }
        }
    };
    const auto allIn = [&] {
        return int(sentMs.size()) == commands &&
               std::none_of(frameMs.begin(), frameMs.end(), [](qint64 t) { return t < 0; });
    };
    while (!allIn() && (int(sentMs.size()) < commands || wall.elapsed() - sentMs.back() < 5000)) {
        tick();
        pumpEvents();
        sleepMs(1);
    }
    tick = {};

    std::vector<double> latency;
    int lost = 0;
    for (size_t i = 0; i < sentMs.size(); ++i) {
        if (frameMs[i] < 0)
            ++lost;
        else
            latency.push_back(double(frameMs[i] - sentMs[i]));
    }
    int outOfOrder = 0;
    for (size_t i = 1; i < frameOrder.size(); ++i)
        if (frameOrder[i] < frameOrder[i - 1])
            ++outOfOrder;
    std::sort(latency.begin(), latency.end());
    const auto at = [&](double q) {
        return latency.empty() ? 0.0 : latency[std::min(latency.size() - 1, size_t(q * double(latency.size())))];
    };
    std::printf("operator among %d guest flooders (VFO copies of %d ms, %d a second each): %d commands, every %d ms\n",
                kGuests, kCopyMs, remote::RemoteServer::kGuestCommandsPerSecond, commands, kOperatorEveryMs);
    std::printf("p50 %.0f ms\np95 %.0f ms (goal < 1000)\nmax %.0f ms\nlost %d (goal 0)\nout of order %d (goal 0)\n",
                at(0.50), at(0.95), latency.empty() ? 0.0 : latency.back(), lost, outOfOrder);
    std::printf("guest copies run %d\n", copies);
    server.stop();
    CommPort::setBackendFactory({});
    return at(0.95) < 1000 && lost == 0 && outOfOrder == 0 ? 0 : 1;
}
