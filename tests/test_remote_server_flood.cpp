// The remote-control server under floods, slow readers and password guessing, with raw sockets on
// 127.0.0.1 as its peers: a release never waits behind queued commands, connections are served in
// turn, a peer that does not read is closed before its unsent status grows past the bound, and a
// burst of failed logins from many addresses makes the later logins of those addresses wait. A command's time is spent on
// the virtual clock.
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "tests/Fixture.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <vector>

namespace pelorin::test {
namespace {

using remote::RemoteServer;

// A VFO copy as the main window runs it: a quarter of a second waiting for the radio, with events
// running meanwhile.
constexpr int kCommandMs = 250;

class RemoteFloodTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                            QStringLiteral("abc"));
        CommPort::setBackendFactory(link.factory());
        radio = radioWithCatOn(link);
        server = std::make_unique<RemoteServer>(radio.get());
        server->setMaxConnections(64);
        QObject::connect(server.get(), &RemoteServer::logLine, [this](const QString &l) { log << l; });
        server->dispatch().setHook("A>B:", [this](const QByteArray &) {
            ++copies;
            if (duringCommand)
                std::exchange(duringCommand, {})();
            for (int ms = 0; ms < kCommandMs; ms += 10) {
                sleepMs(10);
                if (feeder)
                    feeder();
                pumpEvents();
            }
        });
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
    }

    void TearDown() override
    {
        peers.clear();
        server.reset();
        radio.reset();
        CommPort::setBackendFactory({});
    }

    QTcpSocket *connectPeer()
    {
        auto socket = std::make_unique<QTcpSocket>();
        const qint64 before = server->acceptedCount();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        EXPECT_TRUE(pumpEventsUntil([&] { return server->acceptedCount() > before; }, kEventWaitMs));
        peers.push_back(std::move(socket));
        return peers.back().get();
    }

    static void write(QTcpSocket *peer, const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    QTcpSocket *keyedOperator()
    {
        QTcpSocket *op = connectPeer();
        write(op, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
        EXPECT_TRUE(pumpEventsUntil([this] { return radio->txActive(); }, kEventWaitMs));
        return op;
    }

    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
    std::unique_ptr<RemoteServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    QStringList log;
    int copies = 0;
    std::function<void()> duringCommand;
    std::function<void()> feeder;  // sends what is due, also while a command runs
};

TEST_F(RemoteFloodTest, ReleasesComeWithinOneCommandOfAGuestsFlood)
{
    struct Case {
        const char *name;
        std::function<void(QTcpSocket *op)> release;
    };
    const Case cases[] = {
        {"the operator's TXOFF", [](QTcpSocket *op) { write(op, "TXOFF:\r\n"); }},
        {"the window's TX OFF (a click comes as an event)",
         [this](QTcpSocket *) {
             QMetaObject::invokeMethod(
                 server.get(),
                 [this] {
                     radio->setTxActive(false);
                     radio->releasePtt();
                 },
                 Qt::QueuedConnection);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket *op = keyedOperator();
        QTcpSocket *guest = connectPeer();
        qint64 sentAt = 0, releasedAt = 0;
        const auto watch = QObject::connect(radio.get(), &Radio::txActiveChanged, [&](bool on) {
            if (!on && releasedAt == 0)
                releasedAt = clock.now();
        });
        duringCommand = [&, op] {
            sentAt = clock.now();
            c.release(op);
        };
        copies = 0;
        write(guest, remote::loginText(QStringLiteral("wrong")) + QByteArray("A>B:\r\n").repeated(200));
        ASSERT_TRUE(pumpEventsUntil([&] { return releasedAt != 0; }, kEventWaitMs));
        QObject::disconnect(watch);
        EXPECT_LE(releasedAt - sentAt, kCommandMs);
        EXPECT_FALSE(radio->pttKeyed());
        // The guest's flood: a few copies a second, the rest dropped with one line.
        pumpEventsUntil([this] { return server->queuedCount() == 0; }, kEventWaitMs);
        EXPECT_LE(copies, RemoteServer::kGuestCommandsPerSecond);
        EXPECT_EQ(log.filter(QStringLiteral("GUEST COMMANDS DROPPED")).size(), 1);
        log.clear();
        op->abort();
        guest->abort();
        pumpEventsUntil([this] { return server->connectionCount() == 0; }, kEventWaitMs);
    }
}

TEST_F(RemoteFloodTest, AnOperatorAmongTwoFloodingPeersRunsEveryCommandAndStays)
{
    int operatorCommands = 0;
    qint64 sentAt = 0, slowest = 0;
    server->dispatch().setHook("USB_1:", [&](const QByteArray &) {
        ++operatorCommands;
        slowest = std::max(slowest, clock.now() - sentAt);
    });
    QTcpSocket *flooders[] = {connectPeer(), connectPeer()};
    for (QTcpSocket *f : flooders)
        write(f, remote::loginText(QStringLiteral("abc")));
    QTcpSocket *op = connectPeer();
    write(op, remote::loginText(QStringLiteral("abc")));
    constexpr int kCommands = 40;  // ten seconds
    for (int i = 0; i < kCommands; ++i) {
        const qint64 next = clock.now() + 250;
        for (QTcpSocket *f : flooders)
            write(f, QByteArray("A>B:\r\n").repeated(100));
        sentAt = clock.now();
        write(op, "USB_1:\r\n");
        ASSERT_TRUE(pumpEventsUntil([&] { return operatorCommands == i + 1; }, kEventWaitMs)) << "command " << i;
        if (clock.now() < next)
            clock.advance(next - clock.now());
    }
    // In turn with the two flooders: at most one command of each before his.
    EXPECT_LE(slowest, 2 * kCommandMs + 20);
    EXPECT_EQ(server->connectionCount(), 3);
    EXPECT_TRUE(log.filter(QStringLiteral("disconnected")).isEmpty());
    EXPECT_FALSE(log.filter(QStringLiteral("COMMANDS DROPPED: MORE THAN")).isEmpty());
}

TEST_F(RemoteFloodTest, APeerThatDoesNotReadIsClosedBeforeItsUnsentStatusPassesTheBound)
{
    // Long meter texts: a few seconds of status fill what the system holds for the connection.
    server->status.smeter = [] { return QString(8000, QLatin1Char('I')); };
    QTcpSocket *peer = connectPeer();
    peer->setReadBufferSize(1);  // what the system holds for it stays there: it reads nothing
    write(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    ASSERT_TRUE(pumpEventsUntil([this] { return radio->txActive(); }, kEventWaitMs));
    qint64 most = 0;
    for (int tick = 0; tick < 2000 && server->connectionCount() > 0; ++tick) {
        if (tick % 50 == 0)
            write(peer, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
        clock.advance(RemoteServer::kStatusMs);
        pumpEvents();
        most = std::max(most, server->unsentBytes());
    }
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_LE(most, RemoteServer::kMaxUnsentBytes);
    EXPECT_FALSE(log.filter(QStringLiteral("IT DOES NOT READ")).isEmpty());
    EXPECT_FALSE(radio->pttKeyed());
    EXPECT_FALSE(radio->txActive());
}

TEST_F(RemoteFloodTest, ABurstOfFailedLoginsMakesTheAddressesThatFailedWaitAndNoOther)
{
    int next = 0;
    server->peerAddress = [&next](int) { return QStringLiteral("10.0.%1.1").arg(++next); };
    std::vector<QTcpSocket *> guessers;
    for (int i = 0; i < RemoteServer::kMaxFailedLoginsAll; ++i) {
        guessers.push_back(connectPeer());
        write(guessers.back(), remote::loginText(QStringLiteral("guess%1").arg(i)));
    }
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return log.filter(QStringLiteral("(GUEST LOGIN)")).size() == RemoteServer::kMaxFailedLoginsAll; },
        kEventWaitMs));
    ASSERT_TRUE(server->loginsPaused());

    // A login from an address that never failed is checked at once: the operator keys.
    QTcpSocket *op = connectPeer();
    write(op, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    ASSERT_TRUE(pumpEventsUntil([this] { return radio->txActive(); }, kEventWaitMs));
    write(op, "TXOFF:\r\n");
    ASSERT_TRUE(pumpEventsUntil([this] { return !radio->txActive(); }, kEventWaitMs));

    // A new login from an address that failed waits while the burst lasts, even with the password:
    // no rights, no answer, no keying.
    QTcpSocket *late = guessers.front();
    const auto keepAlive = [&] {
        write(late, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:TXON:\r\n");
        write(op, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
        clock.advance(remote::kKeepAliveMs);
        pumpEvents();
    };
    keepAlive();
    ASSERT_TRUE(pumpEventsUntil([&] { return !log.filter(QStringLiteral("LOGIN WAITS")).isEmpty(); }, kEventWaitMs));
    EXPECT_TRUE(log.filter(QStringLiteral("LOGIN WAITS")).first().startsWith(QStringLiteral("10.0.1.1 ")));
    for (int ms = remote::kKeepAliveMs; ms < RemoteServer::kLoginBurstMs - remote::kKeepAliveMs;
         ms += remote::kKeepAliveMs)
        keepAlive();
    EXPECT_FALSE(late->readAll().contains("PW:FULL"));
    EXPECT_FALSE(radio->txActive());

    // The burst over, the login waiting is answered, and the command sent with it runs.
    keepAlive();
    keepAlive();
    QByteArray got;
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            clock.advance(RemoteServer::kStatusMs);
            got += late->readAll();
            return got.contains("PW:FULL \r\n");
        },
        kEventWaitMs));
    EXPECT_TRUE(radio->txActive());
}

TEST_F(RemoteFloodTest, AWaitingLoginIsAnsweredWhenLoginsGoOnWhateverItsPassword)
{
    // A login that waits holds the connection's only copy of its password field: answering it must
    // not read the field after the wait is cleared (it crashed the server for a wrong one). The
    // connection waiting holds guest rights from a wrong login before, as a client whose password
    // was mistyped.
    enum class Pause { BurstOfManyAddresses, ItsOwnRetry, LockOfItsAddress };
    struct Case {
        const char *name;
        Pause pause;
        const char *password;
        const char *answer;
    };
    const Case cases[] = {
        {"burst, right password", Pause::BurstOfManyAddresses, "abc", "PW:FULL \r\n"},
        {"burst, wrong password", Pause::BurstOfManyAddresses, "wrong", "PW:GUEST\r\n"},
        {"its retry, right password", Pause::ItsOwnRetry, "abc", "PW:FULL \r\n"},
        {"its retry, wrong password", Pause::ItsOwnRetry, "wrong", "PW:GUEST\r\n"},
        {"own lock, right password", Pause::LockOfItsAddress, "abc", "PW:FULL \r\n"},
        {"own lock, wrong password", Pause::LockOfItsAddress, "wrong", "PW:GUEST\r\n"},
    };
    int next = 0;
    server->peerAddress = [&next](int) { return QStringLiteral("10.1.%1.1").arg(++next); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTcpSocket *late = connectPeer();
        // Fails once (more for the lock), each guess answered before the next goes.
        const auto fail = [&](int times) {
            for (int i = 0; i < times; ++i) {
                const qint64 before = server->failedLogins();
                write(late, remote::loginText(QStringLiteral("mistyped%1").arg(i)));
                for (int t = 0; t < 60'000 && server->failedLogins() == before; t += 100) {
                    clock.advance(100);
                    pumpEvents();
                }
            }
        };
        qint64 pauseMs = 0;
        if (c.pause == Pause::BurstOfManyAddresses) {
            fail(1);
            for (int i = 0; i < RemoteServer::kMaxFailedLoginsAll; ++i)
                write(connectPeer(), remote::loginText(QStringLiteral("guess%1").arg(i)));
            pumpEventsUntil([&] { return server->loginsPaused(); }, kEventWaitMs);
            pauseMs = RemoteServer::kLoginBurstMs;
        } else if (c.pause == Pause::ItsOwnRetry) {
            fail(1);
            pauseMs = RemoteServer::kFirstRetryMs;
        } else {
            fail(RemoteServer::kMaxFailedLogins);
            pauseMs = RemoteServer::kFailureWindowMs;
        }
        log.clear();
        write(late, remote::loginText(QString::fromLatin1(c.password)));
        ASSERT_TRUE(
            pumpEventsUntil([&] { return !log.filter(QStringLiteral("LOGIN WAITS")).isEmpty(); }, kEventWaitMs));
        // The client repeats its login with each keep-alive while it waits, until it is answered.
        for (qint64 ms = 0; ms <= pauseMs + 2 * remote::kKeepAliveMs; ms += remote::kKeepAliveMs) {
            write(late, "host/1234" + remote::loginText(QString::fromLatin1(c.password)) + "ONLINE:");
            clock.advance(remote::kKeepAliveMs);
            pumpEvents();
        }
        late->readAll();
        clock.advance(RemoteServer::kStatusMs);
        ASSERT_TRUE(pumpEventsUntil([&] { return late->bytesAvailable() > 0; }, kEventWaitMs));
        EXPECT_TRUE(late->readAll().startsWith(c.answer));
        EXPECT_EQ(late->state(), QAbstractSocket::ConnectedState);
        for (auto &peer : peers)
            peer->abort();
        pumpEventsUntil([this] { return server->connectionCount() == 0; }, kEventWaitMs);
        peers.clear();
        // The next case starts with every failure out of its window.
        clock.advance(RemoteServer::kFailureWindowMs + 1000);
        pumpEvents();
    }
}

TEST_F(RemoteFloodTest, SevenGuestFloodersNeverHoldUpTheOperator)
{
    // Seven guests from seven addresses send VFO copies within their rate, a copy taking a quarter of
    // a second each; the operator sends a frequency every 400 ms. Each of his arrives, in order,
    // behind at most the one command that runs when it comes.
    constexpr int kGuests = 7, kCommands = 40, kOperatorEveryMs = 400;
    constexpr int kGuestEveryMs = 1000 / RemoteServer::kGuestCommandsPerSecond;
    int next = 0;
    server->peerAddress = [&next](int) { return QStringLiteral("10.2.%1.1").arg(++next); };
    std::vector<QTcpSocket *> guests;
    for (int i = 0; i < kGuests; ++i) {
        guests.push_back(connectPeer());
        write(guests.back(), remote::loginText(QStringLiteral("wrong%1").arg(i)));
    }
    QTcpSocket *op = connectPeer();
    write(op, remote::loginText(QStringLiteral("abc")));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->loggedInCount() == kGuests + 1; }, kEventWaitMs));

    std::vector<qint64> sentAt;
    std::vector<int> arrived;
    qint64 slowest = 0;
    server->dispatch().setHook("VFO1:", [&](const QByteArray &value) {
        const int i = value.toInt();
        arrived.push_back(i);
        if (i >= 0 && i < int(sentAt.size()))
            slowest = std::max(slowest, clock.now() - sentAt[size_t(i)]);
    });
    const qint64 start = clock.now();
    qint64 nextGuest = start, nextOperator = start;
    // Whatever is due goes out, also while a copy runs (its wait runs events).
    duringCommand = {};
    const auto feed = [&] {
        for (; nextGuest <= clock.now(); nextGuest += kGuestEveryMs)
            for (QTcpSocket *g : guests)
                write(g, "A>B:\r\n");
        for (; nextOperator <= clock.now() && int(sentAt.size()) < kCommands; nextOperator += kOperatorEveryMs) {
            sentAt.push_back(clock.now());
            write(op, "VFO1:" + QByteArray::number(qsizetype(sentAt.size() - 1)) + "\r\n");
        }
    };
    feeder = feed;
    while (int(arrived.size()) < kCommands && clock.now() - start < 120'000) {
        feed();
        pumpEvents();
        clock.advance(10);
    }
    feeder = {};
    ASSERT_EQ(int(arrived.size()), kCommands);
    for (int i = 0; i < kCommands; ++i)
        EXPECT_EQ(arrived[size_t(i)], i);
    EXPECT_LE(slowest, kCommandMs + 50);
    EXPECT_GT(copies, 0) << "the guests are served between his commands";
    EXPECT_EQ(server->connectionCount(), kGuests + 1);
}

}  // namespace
}  // namespace pelorin::test
