// DDE request round trip: the logging programs' server on a private dbus-daemon and a client on a
// connection of its own (so that every call crosses the daemon), one "VantorelRequest" after another,
// each timed from the call to its answer on the event loop. Prints
// the median and the 99th percentile (goal: p99 below 5 ms). Wall time on one thread.
//
//   dde_bench [requests]
#include "cluster/DdeLink.h"
#include "platform/DdeClient.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    const int requests = argc > 1 ? std::max(10, QString::fromLatin1(argv[1]).toInt()) : 2000;

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    QProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    if (!dde::useBus(address)) {
        std::fprintf(stderr, "the bus does not answer\n");
        return 1;
    }

    cluster::DdeLink server;
    cluster::DdeLink::Values values;
    values[cluster::DdeLink::Vfo1] = QStringLiteral("145.500.000");
    values[cluster::DdeLink::Mode1] = QStringLiteral("FM");
    server.setSource([&values](const cluster::DdeLink::Values &) { return values; });
    for (int f = 0; f < cluster::DdeLink::kFields; ++f)
        server.setTick(f, true, false);
    if (!server.start())
        return 1;

    QDBusConnection client = QDBusConnection::connectToBus(address, QStringLiteral("dde-bench-client"));
    const dde::Address to = dde::ddeAddress(QStringLiteral("VANTOREL"), QStringLiteral("VantorelDDE"));
    std::vector<double> ms;
    ms.reserve(size_t(requests));
    QElapsedTimer clock;
    for (int i = 0; i < requests; ++i) {
        bool done = false;
        clock.start();
        QDBusMessage call = QDBusMessage::createMethodCall(to.busName, to.path, QLatin1String(dde::kInterface),
                                                           QStringLiteral("Request"));
        call.setArguments({QStringLiteral("VantorelRequest")});
        auto *watcher = new QDBusPendingCallWatcher(client.asyncCall(call), &app);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&done](QDBusPendingCallWatcher *w) {
            done = !w->isError();
            w->deleteLater();
        });
        if (!pumpEventsUntil([&] { return done; }, 2000)) {
            std::fprintf(stderr, "request %d got no answer\n", i);
            return 1;
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("DDE request round trip, %d requests: p50 %.3f ms, p99 %.3f ms (goal p99 < 5 ms)\n", requests,
                ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
    server.stop();
    QDBusConnection::disconnectFromBus(QStringLiteral("dde-bench-client"));
    dde::useBus(QString());
    daemon.kill();
    daemon.waitForFinished(2000);
    return 0;
}
