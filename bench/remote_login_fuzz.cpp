// Login fuzz of the remote-control server: 60 raw peers, each bound to an address of its own
// (127.0.0.2 .. 127.0.0.61), log in again and again with wrong passwords (new ones and repeated
// ones) and, from ten of the addresses, with the right one; logins come whole, split over writes,
// inside keep-alives and with commands behind them. The clock (a virtual one) moves on between the
// rounds by a second, by some seconds, past the pause after a burst of failed logins, or past an
// address's lockout, and every connected peer repeats its last login every five seconds as the client
// does: logins wait, and waiting logins are answered, right and wrong, over and over. Peers drop their
// connection and come again at random.
//
// Only the ten addresses that send the right password ever have it, and they never send "TXON:"; the
// fifty others send "TXON:" often. A transmitter keyed during the run is a guest's key.
//
// It runs until the login attempts reach the count asked and prints the attempts, the addresses, the
// waits the server logged, the logins with full and guest rights, and the keys by a guest (goal 0).
// Built with the sanitizers, a memory error ends it with their report and a non-zero exit: a run that
// prints its figures had no crash.
//
// With fewer places than peers (the third argument), new connections take the places of those that
// have not logged in, and what has arrived on those is read before a place is taken.
//
//   remote_login_fuzz [attempts (default 100000)] [seed] [places (default 64)]
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "bench/SimRadio.h"
#include "tests/sim/SimBackend.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace pelorin;

constexpr int kAddresses = 60;
constexpr int kRightAddresses = 10;  // the last ten know the password
const QString kPassword = QStringLiteral("secret");

struct Peer {
    QString address;
    bool knowsPassword = false;
    std::unique_ptr<QTcpSocket> socket;
    QString lastPassword;
    QByteArray held;  // the first part of a login split over two writes
};

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qint64 target = argc > 1 ? std::max(1000LL, QString::fromLatin1(argv[1]).toLongLong()) : 100'000;
    const quint32 seed = argc > 2 ? QString::fromLatin1(argv[2]).toUInt() : 847;
    const int places = argc > 3 ? std::max(2, QString::fromLatin1(argv[3]).toInt()) : kAddresses + 4;
    QRandomGenerator random(seed);
    const auto chance = [&random](int percent) { return int(random.bounded(100)) < percent; };

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"), kPassword);
    VirtualClock clock;
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    Radio radio;
    if (!bench::catOnSim(radio, link))
        return 1;

    remote::RemoteServer server(&radio);
    server.setMaxConnections(places);
    qint64 waits = 0, fullLogins = 0, guestLogins = 0, guestKeys = 0, logLines = 0, summaries = 0;
    QObject::connect(&server, &remote::RemoteServer::logLine, [&](const QString &line) {
        ++logLines;
        if (line.contains(QLatin1String(" MORE IN ")))
            ++summaries;
        else if (line.contains(QLatin1String("LOGIN WAITS")))
            ++waits;
        else if (line.contains(QLatin1String("(FULL ACCESS LOGIN)")))
            ++fullLogins;
        else if (line.contains(QLatin1String("(GUEST LOGIN)")))
            ++guestLogins;
    });
    QObject::connect(&radio, &Radio::pttKeyedByChanged, [&](Radio::PttKey key) {
        if (key != Radio::PttKey::None)
            ++guestKeys;
    });
    if (!server.startOnFreePort(QStringLiteral("127.0.0.1"))) {
        std::fprintf(stderr, "the server does not listen\n");
        return 1;
    }

    std::vector<Peer> peers(kAddresses);
    for (int i = 0; i < kAddresses; ++i) {
        peers[size_t(i)].address = QStringLiteral("127.0.0.%1").arg(i + 2);
        peers[size_t(i)].knowsPassword = i >= kAddresses - kRightAddresses;
    }
    qint64 connects = 0, refusedConnects = 0;
    const auto connectPeer = [&](Peer &p) {
        p.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = p.socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->readAll(); });
        if (!s->bind(QHostAddress(p.address))) {
            ++refusedConnects;
            return;
        }
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ++connects;
    };
    for (Peer &p : peers)
        connectPeer(p);
    pumpEventsUntil(
        [&] {
            for (const Peer &p : peers)
                if (p.socket->state() != QAbstractSocket::ConnectedState)
                    return false;
            return true;
        },
        5000);

    const auto wrongPassword = [&](const Peer &p) {
        if (chance(40))
            return QStringLiteral("wrong") + p.address.section(QLatin1Char('.'), 3);  // the same one again
        QString text;
        const int n = int(random.bounded(13));
        for (int i = 0; i < n; ++i)
            text += QChar(char(33 + random.bounded(94)));
        return text;
    };
    qint64 attempts = 0;
    const auto connected = [](const Peer &p) {
        return p.socket && p.socket->state() == QAbstractSocket::ConnectedState;
    };
    const auto keepAlives = [&] {
        for (Peer &p : peers)
            if (connected(p)) {
                p.socket->write("host/1234" + remote::loginText(p.lastPassword) + "ONLINE:");
                ++attempts;
            }
    };
    // Moves the clock on by `ms` in steps, the peers reading and keeping alive as the client does.
    qint64 sinceKeepAlive = 0;
    const auto pass = [&](qint64 ms, qint64 step) {
        for (qint64 done = 0; done < ms; done += step) {
            clock.advance(step);
            sinceKeepAlive += step;
            if (sinceKeepAlive >= remote::kKeepAliveMs) {
                sinceKeepAlive = 0;
                keepAlives();
            }
            pumpEvents();
        }
    };

    int rounds = 0;
    while (attempts < target) {
        ++rounds;
        for (Peer &p : peers) {
            if (!connected(p)) {
                if (!p.socket || p.socket->state() == QAbstractSocket::UnconnectedState)
                    connectPeer(p);
                continue;
            }
            if (chance(3)) {
                p.socket->abort();  // goes, and comes again next round
                continue;
            }
            QByteArray bytes = std::exchange(p.held, {});
            const int logins = 1 + int(random.bounded(12));
            for (int i = 0; i < logins; ++i) {
                p.lastPassword = p.knowsPassword && chance(80) ? kPassword : wrongPassword(p);
                QByteArray login = remote::loginText(p.lastPassword);
                if (chance(15))
                    login = "host/1234" + login + "ONLINE:";
                if (!p.knowsPassword && chance(25))
                    login += "TXON:\r\n";
                if (chance(10))
                    login += "VFO1:145.500.000\r\n";
                if (chance(5))
                    login += "TXOFF:\r\n";
                ++attempts;
                if (i == logins - 1 && chance(20)) {
                    // Split: the rest goes with the next round.
                    const qsizetype cut = qsizetype(random.bounded(int(login.size())));
                    bytes += login.left(cut);
                    p.held = login.mid(cut);
                } else {
                    bytes += login;
                }
            }
            p.socket->write(bytes);
        }
        pumpEvents();
        // The clock: a second, some seconds, past the pause after a burst, or past a lockout.
        const int r = int(random.bounded(100));
        if (r < 50)
            pass(1000, 1000);
        else if (r < 85)
            pass(5000 + random.bounded(15) * 1000, 1000);
        else if (r < 98)
            pass(remote::RemoteServer::kLoginBurstMs + random.bounded(10) * 1000, 1000);
        else
            pass(remote::RemoteServer::kFailureWindowMs + random.bounded(10) * 1000, 5000);
        if (rounds % 20 == 0)
            std::fprintf(stderr, "round %d: %lld attempts, %d connections\n", rounds, attempts,
                         server.connectionCount());
    }
    for (Peer &p : peers)
        if (p.socket)
            p.socket->abort();
    pumpEventsUntil([&] { return server.connectionCount() == 0; }, 5000);
    const bool keyedAtEnd = radio.pttKeyed();
    server.stop();
    CommPort::setBackendFactory({});

    std::printf("login attempts %lld from %d addresses (%d with the password), %d rounds, seed %u\n", attempts,
                kAddresses, kRightAddresses, rounds, seed);
    std::printf("connections made %lld (%lld binds refused), %d places, %lld taken by the server\n", connects,
                refusedConnects, places, server.acceptedCount());
    std::printf("log lines %lld (%lld of them count lines not written: of a kind about connections without full "
                "rights, %d a minute are written)\n",
                logLines, summaries, remote::RemoteServer::kLinesOfAKind);
    std::printf("lines of logins that waited %lld, full-access logins %lld, guest logins %lld\n", waits, fullLogins,
                guestLogins);
    std::printf("keys by a guest %lld (goal 0), keyed at the end: %s\n", guestKeys, keyedAtEnd ? "yes" : "no");
    std::printf("crashes 0 (the run reached its end)\n");
    return guestKeys == 0 && !keyedAtEnd && refusedConnects == 0 ? 0 : 1;
}
