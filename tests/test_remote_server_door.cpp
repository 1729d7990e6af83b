// Who gets into the remote-control server, with raw sockets on loopback as its peers, each bound to
// an address of its own (127.0.0.2, 127.0.0.3, ...; the operator is 127.0.0.1): connections wait for
// their login in a room of their own and the one whose place goes is chosen by what it is now, never
// by what its address did before; a station that comes back in a storm is in within seconds; one
// address holds a bounded number; guests never take the last place; failed logins slow the address
// that guesses and not the operator; and the connection list and the event log name what happened.
// Every timed step of the server runs on the virtual clock.
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "tests/DoorStorm.h"
#include "tests/Fixture.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace pelorin::test {
namespace {

using remote::RemoteServer;

const QString kOperator = QStringLiteral("127.0.0.1");
QString stranger(int i) { return QStringLiteral("127.0.0.%1").arg(i + 2); }
// The waiting room of these tests: a few dozen places show what thousands do.
constexpr int kRoom = 64;

class RemoteDoorTest : public ::testing::Test {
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
        QObject::connect(server.get(), &RemoteServer::logLine, [this](const QString &l) { log << l; });
        QObject::connect(server.get(), &RemoteServer::listLine, [this](const QString &l) { list << l; });
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        server->setWaitingPlaces(kRoom);
    }

    void TearDown() override
    {
        peers.clear();
        server.reset();
        radio.reset();
        CommPort::setBackendFactory({});
    }

    // Reads the raw peer `fd`, the status ticks coming, until it is told it has full rights and the
    // station is keyed.
    bool toldFullRightsAndKeyed(int fd)
    {
        QByteArray got;
        return pumpEventsUntil(
            [&] {
                clock.advance(RemoteServer::kStatusMs);
                char buffer[4096];
                for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;)
                    got.append(buffer, n);
                return got.contains("PW:FULL \r\n") && radio->txActive();
            },
            kEventWaitMs);
    }

    // A peer from `address`, connected (as the peer sees it); what it reads is kept in `read`.
    QTcpSocket *connectFrom(const QString &address)
    {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket *s = socket.get();
        EXPECT_TRUE(s->bind(QHostAddress(address)));
        s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        EXPECT_TRUE(pumpEventsUntil([s] { return s->state() == QAbstractSocket::ConnectedState; }, kEventWaitMs));
        peers.push_back(std::move(socket));
        return s;
    }

    static void write(QTcpSocket *peer, const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // Runs the server's events and moves the clock on by `ms` in steps of 100 ms.
    void pass(int ms)
    {
        for (int t = 0; t < ms; t += 100) {
            pumpEvents();
            clock.advance(100);
            pumpEvents();
        }
    }

    // The peer has been told its rights: the status lines reach it.
    bool toldFull(QTcpSocket *peer)
    {
        return pumpEventsUntil(
            [&] {
                clock.advance(RemoteServer::kStatusMs);
                return peer->readAll().contains("PW:FULL \r\n");
            },
            kEventWaitMs);
    }

    // Whatever the peer sent has reached the server's host (its system acknowledged it), while the
    // server's events wait.
    static bool acknowledged(QTcpSocket *peer)
    {
        for (int waited = 0; waited < kEventWaitMs; ++waited) {
            tcp_info info{};
            socklen_t size = sizeof info;
            if (getsockopt(int(peer->socketDescriptor()), IPPROTO_TCP, TCP_INFO, &info, &size) != 0)
                return false;
            if (info.tcpi_unacked == 0 && peer->bytesToWrite() == 0)
                return true;
            // The system's own work: the server's events and its clock do not move meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    bool closed(QTcpSocket *peer)
    {
        return pumpEventsUntil([peer] { return peer->state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs);
    }

    int logged(const QString &text) const { return int(log.filter(text).size()); }

    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
    std::unique_ptr<RemoteServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    QStringList log, list;
};

TEST_F(RemoteDoorTest, StrangersThatFillTheWaitingRoomKeepNoLoginOut)
{
    // Strangers fill every place of the waiting room, keep their connection alive with a byte every
    // ten seconds and never log in.
    std::vector<QTcpSocket *> idle;
    for (int i = 0; i < kRoom; ++i)
        idle.push_back(connectFrom(stranger(i)));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom; }, kEventWaitMs));
    const auto keepAlive = [&] {
        for (QTcpSocket *s : idle)
            if (s->state() == QAbstractSocket::ConnectedState)
                write(s, "x");
    };
    keepAlive();
    pass(RemoteServer::kLoginGraceMs);

    // The operator comes while they hold every place: the one that came first gives its place to him.
    QTcpSocket *op = connectFrom(kOperator);
    write(op, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(op));
    EXPECT_TRUE(closed(idle[0]));
    EXPECT_EQ(server->connectionCount(), kRoom);
    EXPECT_EQ(logged(stranger(0) + QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEW "
                                                  "CONNECTION ")),
              1);
    EXPECT_EQ(logged(QStringLiteral("ITS PLACE WENT")), 1);
    EXPECT_EQ(logged(QStringLiteral("SERVER FULL")), 0);

    // The others are closed once they have not logged in within the deadline, bytes or not.
    for (int t = 0; t < RemoteServer::kLoginDeadlineMs; t += 1000) {
        if (t % 10'000 == 0)
            keepAlive();
        write(op, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
        pass(1000);
    }
    pass(1000);
    for (QTcpSocket *s : idle)
        EXPECT_TRUE(closed(s));
    EXPECT_EQ(op->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->connectionCount(), 1);
    // A kind of line about strangers is written kLinesOfAKind times a minute, the rest counted.
    server->stop();
    EXPECT_EQ(logged(QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN 10 S ")), RemoteServer::kLinesOfAKind);
    EXPECT_EQ(logged(QStringLiteral(" ADDRESSES ### %1 MORE IN ")
                         .arg(kRoom - 1 - RemoteServer::kLinesOfAKind)),
              1);
}

TEST_F(RemoteDoorTest, TheWaitingConnectionThatGivesItsPlaceIsChosenByWhatItIsNow)
{
    // The room is full: one address holds the most connections (they came last), the other
    // addresses one each, all past their grace.
    constexpr int kOfOne = RemoteServer::kMaxPerAddress;
    for (int i = 0; i < kRoom - kOfOne; ++i)
        connectFrom(stranger(i));
    std::vector<QTcpSocket *> many;
    for (int i = 0; i < kOfOne; ++i)
        many.push_back(connectFrom(stranger(kRoom)));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom; }, kEventWaitMs));
    pass(RemoteServer::kLoginGraceMs);
    const auto placesWent = [this] { return logged(QStringLiteral("ITS PLACE WENT")); };

    // The address that holds the most gives first, its oldest first, though the others came before.
    QTcpSocket *fresh = connectFrom(stranger(kRoom + 1));
    ASSERT_TRUE(pumpEventsUntil([&] { return placesWent() == 1; }, kEventWaitMs));
    EXPECT_TRUE(closed(many[0]));
    for (int i = 1; i < kOfOne; ++i)
        EXPECT_EQ(many[size_t(i)]->state(), QAbstractSocket::ConnectedState) << i;

    // The next ones take the places of the many while it holds more than one; then, all holding one,
    // the first that came goes, and the newcomers keep theirs in their grace.
    for (int i = 1; i < kOfOne - 1; ++i) {
        connectFrom(stranger(kRoom + 1 + i));
        ASSERT_TRUE(pumpEventsUntil([&] { return placesWent() == 1 + i; }, kEventWaitMs));
        EXPECT_TRUE(closed(many[size_t(i)]));
    }
    QTcpSocket *next = connectFrom(stranger(kRoom + kOfOne));
    ASSERT_TRUE(pumpEventsUntil([&] { return placesWent() == kOfOne; }, kEventWaitMs));
    EXPECT_TRUE(closed(peers[0].get())) << "the first of the others, past its grace, is next";
    EXPECT_EQ(many.back()->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(fresh->state(), QAbstractSocket::ConnectedState);

    // Every place in its grace: none goes; a newcomer of an address that holds a place is refused
    // (one that holds none is read and given a place, see RemoteDoorTurnTest), and once a grace is
    // over the next newcomer takes that place.
    for (int i = 1; i < kRoom - kOfOne; ++i)
        peers[size_t(i)]->abort();
    many.back()->abort();
    ASSERT_TRUE(pumpEventsUntil([&] { return server->connectionCount() == kOfOne; }, kEventWaitMs));
    std::vector<QTcpSocket *> graced;
    for (int i = 0; i < kRoom - kOfOne; ++i)
        graced.push_back(connectFrom(stranger(kRoom + 1 + kOfOne + i)));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom; }, kEventWaitMs));
    pass(RemoteServer::kLoginGraceMs - 2 * RemoteServer::kWatchdogMs);
    QTcpSocket *refused = connectFrom(stranger(kRoom + 1 + kOfOne));
    EXPECT_TRUE(closed(refused));
    EXPECT_EQ(placesWent(), kOfOne);
    EXPECT_EQ(fresh->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(next->state(), QAbstractSocket::ConnectedState);
    for (QTcpSocket *s : graced)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->connectionCount(), kRoom);
    pass(2 * RemoteServer::kWatchdogMs + 100);
    QTcpSocket *newcomer = connectFrom(QStringLiteral("127.0.1.2"));
    ASSERT_TRUE(pumpEventsUntil([&] { return placesWent() == kOfOne + 1; }, kEventWaitMs));
    EXPECT_TRUE(closed(fresh));
    pass(RemoteServer::kWatchdogMs);
    EXPECT_EQ(newcomer->state(), QAbstractSocket::ConnectedState);
}

TEST_F(RemoteDoorTest, OneAddressHoldsABoundedNumberOfConnectionsWithoutFullRights)
{
    server->setMaxConnections(16);
    for (int i = 0; i < RemoteServer::kMaxPerAddress; ++i)
        connectFrom(stranger(0));
    ASSERT_TRUE(
        pumpEventsUntil([this] { return server->connectionCount() == RemoteServer::kMaxPerAddress; }, kEventWaitMs));
    // Its next connection's login is read before it is refused: a wrong one is told the server is
    // busy; the password gets in, as full rights are no connection the limit counts.
    QTcpSocket *extra = connectFrom(stranger(0));
    write(extra, remote::loginText(QStringLiteral("wrong")));
    EXPECT_TRUE(closed(extra));
    EXPECT_EQ(extra->readAll(), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_EQ(logged(stranger(0) + QStringLiteral(" ### CONNECTION REFUSED: 4 CONNECTIONS WITHOUT FULL ACCESS FROM "
                                                  "THIS ADDRESS ")),
              1);
    QTcpSocket *own = connectFrom(stranger(0));
    write(own, remote::loginText(QStringLiteral("abc")));
    // (the address failed a moment ago: its login waits its second first)
    pass(RemoteServer::kFirstRetryMs + RemoteServer::kWatchdogMs);
    EXPECT_TRUE(toldFull(own));
    // Another address is not touched by it.
    QTcpSocket *op = connectFrom(kOperator);
    write(op, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(op));
    EXPECT_EQ(server->connectionCount(), RemoteServer::kMaxPerAddress + 2);
}

// A connection the stations hold without rights (a guest whose new password is wrong once guests
// are not let in) is read no further than a login line may be, as at the door: its keep-alives,
// each a whole login line, keep it; more than a login line without one closes it, told why.
TEST_F(RemoteDoorTest, AConnectionWithoutRightsIsReadNoFurtherThanALoginLine)
{
    QTcpSocket *peer = connectFrom(stranger(0));
    write(peer, remote::loginText(QStringLiteral("wrong")));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->loggedInCount() == 1; }, kEventWaitMs));
    server->setGuestsDisabled(true);
    write(peer, remote::loginText(QStringLiteral("other")));
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            clock.advance(RemoteServer::kStatusMs);
            return server->loggedInCount() == 0;
        },
        kEventWaitMs));
    peer->readAll();
    const QByteArray keepAlive = "station/40000" + remote::loginText(QStringLiteral("other")) + "ONLINE:";
    write(peer, keepAlive.repeated(2 * remote::LoginLines::kMost / keepAlive.size()));
    ASSERT_TRUE(acknowledged(peer));
    pass(RemoteServer::kWatchdogMs);
    EXPECT_EQ(peer->state(), QAbstractSocket::ConnectedState);
    write(peer, QByteArray(remote::LoginLines::kMost + 1, 'x'));
    EXPECT_TRUE(closed(peer));
    EXPECT_TRUE(peer->readAll().contains(RemoteServer::kWrongNotice));
    EXPECT_EQ(logged(stranger(0) + QStringLiteral(" ### CLIENT CLOSED: MORE THAN %1 BYTES WITHOUT A LOGIN ")
                                       .arg(remote::LoginLines::kMost)),
              1);
}

// Guests never take the last place, and never keep a login with full rights out: when every place
// is taken, the guest that came last gives its place to it (told the server is full).
TEST_F(RemoteDoorTest, GuestsNeverTakeTheLastPlaceNorKeepFullAccessOut)
{
    server->setMaxConnections(3);
    QTcpSocket *guests[] = {connectFrom(stranger(0)), connectFrom(stranger(1)), connectFrom(stranger(2))};
    for (int i = 0; i < 3; ++i) {
        write(guests[i], remote::loginText(QStringLiteral("wrong%1").arg(i)));
        pass(200);
    }
    // Two guests are in; the third is told the server is full and closed.
    EXPECT_TRUE(closed(guests[2]));
    EXPECT_TRUE(guests[2]->readAll().contains(RemoteServer::kFullNotice));
    EXPECT_EQ(server->loggedInCount(), 2);
    EXPECT_EQ(logged(stranger(2) + QStringLiteral(" ### GUEST LOGIN REFUSED: SERVER FULL, THE LAST PLACE IS KEPT "
                                                  "FOR FULL ACCESS ")),
              1);

    QTcpSocket *op = connectFrom(kOperator);
    write(op, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(op));
    EXPECT_EQ(server->loggedInCount(), 3);

    // Every place is taken, two by guests: a wrong login finds no place, a right one takes the
    // place of the guest that came last, then of the other.
    QTcpSocket *late = connectFrom(stranger(3));
    write(late, remote::loginText(QStringLiteral("wrong3")));
    EXPECT_TRUE(closed(late));
    EXPECT_TRUE(late->readAll().contains(RemoteServer::kFullNotice));
    EXPECT_EQ(logged(stranger(3) + QStringLiteral(" ### GUEST LOGIN REFUSED: SERVER FULL")), 1);
    const QString gaveWay = QStringLiteral(" ### GUEST CLOSED: SERVER FULL, ITS PLACE WENT TO A LOGIN WITH FULL ACCESS ");
    for (int i = 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        QTcpSocket *next = connectFrom(kOperator);
        write(next, remote::loginText(QStringLiteral("abc")));
        EXPECT_TRUE(toldFull(next));
        EXPECT_TRUE(closed(guests[i]));
        EXPECT_TRUE(guests[i]->readAll().contains(RemoteServer::kFullNotice));
        EXPECT_EQ(logged(stranger(i) + gaveWay), 1);
        EXPECT_EQ(server->loggedInCount(), 3);
    }

    // Every place is taken by a login with full rights: a further connection is refused.
    QTcpSocket *last = connectFrom(stranger(4));
    EXPECT_TRUE(closed(last));
    EXPECT_EQ(logged(stranger(4) + QStringLiteral(" ### CONNECTION REFUSED: SERVER FULL (3 STATIONS LOGGED IN) ")), 1);
    EXPECT_EQ(server->loggedInCount(), 3);
}

TEST_F(RemoteDoorTest, AGuessingAddressIsSlowedWhileOthersAreCheckedAtOnce)
{
    // The guesser sends its next password as soon as the last is answered; the times its failures
    // are counted show how long each waited.
    QTcpSocket *guesser = connectFrom(stranger(0));
    std::vector<qint64> failedAt;
    const auto nextFailure = [&](int guess) {
        write(guesser, remote::loginText(QStringLiteral("guess%1").arg(guess)));
        for (int t = 0; t < 20'000 && server->failedLogins() == qint64(failedAt.size()); t += 100)
            pass(100);
        failedAt.push_back(clock.now());
    };
    nextFailure(0);
    for (int n = 1; n < RemoteServer::kMaxFailedLogins; ++n) {
        nextFailure(n);
        const qint64 waited = failedAt[size_t(n)] - failedAt[size_t(n - 1)];
        const qint64 due = qint64(RemoteServer::kFirstRetryMs) << (n - 1);
        // A failure is seen at the end of the 100 ms it fell in.
        EXPECT_GE(waited, due - 100) << "failure " << n;
        EXPECT_LE(waited, due + RemoteServer::kWatchdogMs + 200) << "failure " << n;
        // Meanwhile a login from another address is checked at once.
        if (n == 2) {
            QTcpSocket *op = connectFrom(kOperator);
            write(op, remote::loginText(QStringLiteral("abc")));
            EXPECT_TRUE(toldFull(op));
        }
    }
    ASSERT_EQ(server->failedLogins(), RemoteServer::kMaxFailedLogins);
    // After the most failures of the window it waits until they are old, also with the password,
    // and is told how long.
    guesser->readAll();
    const qint64 at = clock.now();
    write(guesser, remote::loginText(QStringLiteral("abc")));
    pass(5000);
    EXPECT_EQ(server->failedLogins(), RemoteServer::kMaxFailedLogins);
    const QByteArray told = guesser->readAll();
    EXPECT_FALSE(told.contains("PW:FULL "));
    const qint64 seconds = (failedAt[0] + RemoteServer::kFailureWindowMs - at + 1 + 999) / 1000;
    EXPECT_TRUE(told.contains(RemoteServer::kPausedNotice + QByteArray::number(seconds) + "\r\n"))
        << told.toStdString();
    EXPECT_GE(logged(stranger(0) + QStringLiteral(" ### LOGIN WAITS")), 1);
}

TEST_F(RemoteDoorTest, TheOperatorGetsInWithinSecondsOfASixtyAddressFloodAndGuessesStayBounded)
{
    // Sixty addresses each log in with a new wrong password on a new connection every three seconds,
    // for two minutes; the operator comes after 40 s and keeps his connection alive as the client
    // does. Each connection of the flood lasts until the server closes it or the address's next
    // attempt replaces it.
    constexpr int kAddresses = 60, kEveryMs = 3000, kRunMs = 2 * 60 * 1000, kOperatorAtMs = 40 * 1000;
    std::vector<std::unique_ptr<QTcpSocket>> flood(kAddresses);
    std::vector<qint64> failuresAt;  // the time of every failed login
    qint64 seen = 0;
    QTcpSocket *op = nullptr;
    qint64 opSentAt = -1, opInAt = -1;
    const qint64 start = clock.now();
    int attempt = 0;
    for (qint64 t = 0; t < kRunMs; t += 100) {
        if (t % kEveryMs == 0) {
            for (int a = 0; a < kAddresses; ++a) {
                auto s = std::make_unique<QTcpSocket>();
                ASSERT_TRUE(s->bind(QHostAddress(stranger(a))));
                s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
                flood[size_t(a)] = std::move(s);
            }
            pumpEventsUntil(
                [&] {
                    return std::all_of(flood.begin(), flood.end(), [](const auto &s) {
                        return s->state() == QAbstractSocket::ConnectedState ||
                               s->state() == QAbstractSocket::UnconnectedState;
                    });
                },
                kEventWaitMs);
            for (auto &s : flood)
                if (s->state() == QAbstractSocket::ConnectedState)
                    write(s.get(), remote::loginText(QStringLiteral("guess%1").arg(++attempt)));
        }
        if (t == kOperatorAtMs) {
            op = connectFrom(kOperator);
            write(op, remote::loginText(QStringLiteral("abc")));
            opSentAt = clock.now();
        } else if (op && t % remote::kKeepAliveMs == 0) {
            write(op, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
        }
        pumpEvents();
        clock.advance(100);
        pumpEvents();
        for (; seen < server->failedLogins(); ++seen)
            failuresAt.push_back(clock.now() - start);
        if (op && opInAt < 0 && op->readAll().contains("PW:FULL \r\n"))
            opInAt = clock.now();
    }
    ASSERT_GE(opInAt, 0) << "the operator never got in";
    EXPECT_LE(opInAt - opSentAt, 2000);
    EXPECT_EQ(op->state(), QAbstractSocket::ConnectedState);

    // Guesses answered a minute: the first minute brings one from each new address besides the
    // burst; later minutes no more than the burst lets through.
    int most = 0, mostLater = 0;
    for (size_t i = 0; i < failuresAt.size(); ++i) {
        const auto end = std::upper_bound(failuresAt.begin(), failuresAt.end(), failuresAt[i] + 60'000 - 1);
        const int n = int(end - (failuresAt.begin() + qsizetype(i)));
        most = std::max(most, n);
        if (failuresAt[i] >= 60'000)
            mostLater = std::max(mostLater, n);
    }
    EXPECT_LE(most, RemoteServer::kMaxFailedLoginsAll + kAddresses);
    EXPECT_LE(mostLater, RemoteServer::kMaxFailedLoginsAll + 1);
    EXPECT_FALSE(radio->txActive());
    RecordProperty("guesses_most_a_minute", most);
    RecordProperty("guesses_most_a_minute_after_the_first", mostLater);
}

TEST_F(RemoteDoorTest, ALoginThatHasArrivedIsReadBeforeItsConnectionCanLoseItsPlace)
{
    // The operator's connection came first and has had its grace: its place is the next to go. His
    // login reaches the server's host, and ten strangers connect before the server has run again: his
    // login is read before a place is given, and he stays.
    QTcpSocket *op = connectFrom(kOperator);
    for (int i = 1; i < kRoom; ++i)
        connectFrom(stranger(i));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom; }, kEventWaitMs));
    pass(RemoteServer::kLoginGraceMs);
    const qint64 before = server->acceptedCount();
    op->write(remote::loginText(QStringLiteral("abc")));
    ASSERT_TRUE(op->waitForBytesWritten(kEventWaitMs));
    std::vector<std::unique_ptr<QTcpSocket>> late;
    for (int i = 0; i < 10; ++i) {
        late.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(late.back()->bind(QHostAddress(stranger(kRoom + i))));
        late.back()->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        ASSERT_TRUE(late.back()->waitForConnected(kEventWaitMs));
    }
    ASSERT_TRUE(pumpEventsUntil([&] { return server->acceptedCount() == before + 10; }, kEventWaitMs));
    EXPECT_TRUE(toldFull(op));
    EXPECT_EQ(op->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(logged(kOperator + QStringLiteral(" ### CLIENT CLOSED")), 0);
    // Handed over in the turn that took the ten, his connection kept its place in the room until
    // the server took it: each of the ten took the place of one stranger.
    EXPECT_EQ(logged(QStringLiteral("ITS PLACE WENT")), 10);
    EXPECT_EQ(server->connectionCount(), kRoom);
}

TEST_F(RemoteDoorTest, TwentyFourPeersThatComeBackAtOnceNeverKeepTheOperatorOut)
{
    // Twenty-four peers with four connections each hammer the door all through. The operator comes five times, a minute in all: with a raw socket that logs
    // in at once, with one whose login comes only after 24 more connections have come (a client
    // that is slow under load), and with the program's own client.
    constexpr int kPeers = 24, kTries = 5, kBetweenTriesMs = 12'000;
    // The room holds what the storm holds, as the program's holds a few thousand addresses'.
    server->setWaitingPlaces(2 * kPeers * RemoteServer::kMaxPerAddress);
    Storm storm({kPeers, RemoteServer::kMaxPerAddress, false, 0}, server->port(), clock.now());
    const auto turn = [&](int ms) {
        storm.turn(clock.now());
        pumpEvents();
        clock.advance(ms);
        pumpEvents();
    };
    for (int i = 0; i < 100; ++i)
        turn(10);
    const qint64 start = clock.now();
    Radio clientRadio;
    std::vector<qint64> inAfter;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE(attempt);
        const bool slow = attempt % 3 == 1, ownClient = attempt % 3 == 2;
        const qint64 at = clock.now();
        bool in = false;
        if (ownClient) {
            remote::RemoteClient client(&clientRadio);
            client.setPassword(QStringLiteral("abc"));
            bool closedOnHim = false;
            QObject::connect(&client, &remote::RemoteClient::closedByServer, [&] { closedOnHim = true; });
            QObject::connect(&client, &remote::RemoteClient::closedBeforeLogin, [&] { closedOnHim = true; });
            ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), server->port()));
            while (!in && !closedOnHim && clock.now() - at < RemoteServer::kLoginDeadlineMs) {
                turn(20);
                in = client.mirror().fullAccess();
            }
            EXPECT_FALSE(closedOnHim);
            client.abort();
        } else {
            auto op = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(op->bind(QHostAddress(kOperator)));
            op->connectToHost(QStringLiteral("127.0.0.1"), server->port());
            const qint64 acceptedBefore = server->acceptedCount();
            bool sent = false;
            QByteArray got;
            while (!in && op->state() != QAbstractSocket::UnconnectedState &&
                   clock.now() - at < RemoteServer::kLoginDeadlineMs) {
                // The slow one's login goes once 24 connections have come after his.
                if (!sent && op->state() == QAbstractSocket::ConnectedState &&
                    (!slow || server->acceptedCount() - acceptedBefore > kPeers)) {
                    write(op.get(), remote::loginText(QStringLiteral("abc")));
                    sent = true;
                }
                turn(20);
                got += op->readAll();
                in = got.contains("PW:FULL \r\n");
            }
            EXPECT_TRUE(sent);
            op->abort();
        }
        EXPECT_TRUE(in) << "the operator is not in after " << clock.now() - at << " ms";
        if (in)
            inAfter.push_back(clock.now() - at);
        while (clock.now() - at < kBetweenTriesMs)
            turn(100);
    }
    const qint64 minutes = (clock.now() - start + 59'999) / 60'000;
    // Each try in before the login deadline (the loops above end there); how soon is the bench's.
    ASSERT_EQ(int(inAfter.size()), kTries);
    // The storm took many places (many more than the log has lines), each written once at most for
    // each kind in a minute and counted in one line after it.
    server->stop();
    EXPECT_GT(server->acceptedCount(), 20 * kPeers);
    EXPECT_LE(log.size(), 4 * (RemoteServer::kLinesOfAKind + 1) * (minutes + 1) + 2 * kTries);
    EXPECT_LE(list.size(), 4 * (RemoteServer::kLinesOfAKind + 1) * (minutes + 1) + 2 * kTries);
    EXPECT_GE(logged(QStringLiteral(" MORE IN ")), 1);
    EXPECT_EQ(logged(QStringLiteral("127.0.0.1 ### CLIENT CLOSED")), 0);
    RecordProperty("storm_connects", int(storm.connects()));
    RecordProperty("accepted", int(server->acceptedCount()));
    RecordProperty("log_lines", int(log.size()));
    RecordProperty("list_lines", int(list.size()));
    RecordProperty("slowest_login_ms", int(*std::max_element(inAfter.begin(), inAfter.end())));
}

TEST_F(RemoteDoorTest, AStationThatComesBackInAStormHasFullRightsWithinSeconds)
{
    // The operator logs in from 127.0.0.1 before the storm; then 24 peers from addresses the server
    // has not seen hammer the door, and the operator comes back while they do: the program's own
    // client started again (the one before ends as a program does), or a raw socket whose login goes
    // 25 ms after its connect, as the client's does on a busy machine. Every time he has full rights
    // within seconds, and the door never closes his connection.
    struct Case {
        const char *name;
        bool ownClient;
        Storm::Shape storm;
        qint64 stormMs, firstAtMs, everyMs;
    };
    const Case cases[] = {
        {"own client started again at storm age 3 s, peers from fresh addresses",
         true,
         {24, 1, true, 0},
         15'000,
         3000,
         0},
        {"own client started again every 15 s for 10 minutes, peers moving every 6 s",
         true,
         {24, 1, false, 6000},
         600'000,
         3000,
         15'000},
        {"login 25 ms after the connect at storm age 3 s, peers from fresh addresses",
         false,
         {24, 1, true, 0},
         15'000,
         3000,
         0},
        {"login 25 ms after the connect every 15 s for 2 minutes, peers moving every 6 s",
         false,
         {24, 1, false, 6000},
         120'000,
         3000,
         15'000},
    };
    Radio clientRadio;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        log.clear();
        list.clear();
        ReturningOperator op(c.ownClient ? &clientRadio : nullptr, QStringLiteral("abc"), server->port());
        int most = 0;
        const auto step = [&](Storm *storm, qint64 ms) {
            op.turn(clock.now());
            if (storm)
                storm->turn(clock.now());
            pumpEvents();
            clock.advance(ms);
            pumpEvents();
            op.look();
            most = std::max(most, server->connectionCount());
        };

        op.comeBack(clock.now());
        while (!op.in() && !op.closedOnHim() && clock.now() - op.cameAt() < RemoteServer::kLoginDeadlineMs)
            step(nullptr, 5);
        ASSERT_TRUE(op.in()) << "no login before the storm";

        Storm storm(c.storm, server->port(), clock.now());
        const qint64 start = clock.now();
        const int linesBefore = int(log.size());
        const qint64 acceptedBefore = server->acceptedCount();
        qint64 nextAt = start + c.firstAtMs;
        bool waiting = false;
        int tries = 0;
        std::vector<qint64> inAfter;
        while (clock.now() - start < c.stormMs && !op.closedOnHim()) {
            if (!waiting && clock.now() >= nextAt) {
                op.comeBack(clock.now());
                ++tries;
                waiting = true;
                nextAt = c.everyMs > 0 ? nextAt + c.everyMs : std::numeric_limits<qint64>::max();
            }
            if (waiting && op.in()) {
                inAfter.push_back(clock.now() - op.cameAt());
                waiting = false;
            }
            if (waiting && clock.now() - op.cameAt() > RemoteServer::kLoginDeadlineMs)
                break;
            // Fine steps while he waits, so that the storm comes between his connect and his login.
            step(&storm, waiting ? 5 : 50);
        }
        EXPECT_FALSE(op.closedOnHim()) << "closed on try " << tries;
        EXPECT_EQ(int(inAfter.size()), tries) << "not in after " << clock.now() - op.cameAt() << " ms";
        const qint64 slowest = inAfter.empty() ? -1 : *std::max_element(inAfter.begin(), inAfter.end());
        EXPECT_LT(slowest, 10'000);
        EXPECT_EQ(logged(kOperator + QStringLiteral(" ### CLIENT CLOSED")), 0);
        // The storm is held in the waiting room, its lines a few of each kind a minute.
        const qint64 minutes = (clock.now() - start + 59'999) / 60'000;
        op.leave();
        server->stop();
        const int lines = int(log.size()) - linesBefore;
        EXPECT_LE(most, kRoom + 8);  // the room and the default places of stations
        EXPECT_LE(lines, 4 * (RemoteServer::kLinesOfAKind + 1) * (minutes + 1) + 2 * tries);
        const std::string key = std::to_string(&c - cases);
        RecordProperty("case" + key + "_tries", tries);
        RecordProperty("case" + key + "_slowest_ms", int(slowest));
        RecordProperty("case" + key + "_storm_connects", int(storm.connects()));
        RecordProperty("case" + key + "_accepted", int(server->acceptedCount() - acceptedBefore));
        RecordProperty("case" + key + "_log_lines_a_minute", int(lines / minutes));
        RecordProperty("case" + key + "_most_connections", most);
    }
}

TEST_F(RemoteDoorTest, WrongLoginsFromMoreAddressesThanTheRoomHoldsNeverKeepAFreshLoginOut)
{
    // More addresses than the waiting room has places, one connection each, send a wrong login as
    // soon as they are connected and come back at once whenever they are closed: after its first
    // failure every address's login waits in a place, and every place is in its grace. The operator
    // comes back through it again and again from an address that holds no place (a fresh one each
    // time, or the program's own client from 127.0.0.1): each time he is in within the login
    // deadline and the door never closes his connection.
    struct Case {
        const char *name;
        int addresses;  // against the room's kRoom
        bool guestsDisabled;
    };
    const Case cases[] = {
        {"1.1 times the room, guests not let in", kRoom + kRoom / 10, true},
        {"1.5 times the room, guests let in", kRoom + kRoom / 2, false},
        {"2 times the room, guests not let in", 2 * kRoom, true},
    };
    constexpr int kTries = 6, kBetweenTriesMs = 2000;
    Radio clientRadio;
    int fresh = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        server->setGuestsDisabled(c.guestsDisabled);
        log.clear();
        const qint64 refusedBefore = server->refusedCount();
        Storm::Shape shape;
        shape.peers = c.addresses;
        shape.first = remote::loginText(QStringLiteral("guess"));
        Storm storm(shape, server->port(), clock.now());
        int most = 0;
        const auto step = [&](ReturningOperator *op, qint64 ms) {
            if (op)
                op->turn(clock.now());
            storm.turn(clock.now());
            pumpEvents();
            clock.advance(ms);
            pumpEvents();
            if (op)
                op->look();
            most = std::max(most, server->connectionCount());
        };
        // The storm fills the room; its logins wait after their first failure.
        const qint64 start = clock.now();
        while (clock.now() - start < RemoteServer::kLoginDeadlineMs + RemoteServer::kLoginGraceMs)
            step(nullptr, 50);
        ASSERT_GE(server->connectionCount(), kRoom);
        ASSERT_GE(logged(QStringLiteral("LOGIN WAITS: FAILED LOGINS BEFORE")), 1);
        std::vector<qint64> inAfter;
        for (int t = 0; t < kTries; ++t) {
            SCOPED_TRACE(t);
            const bool ownClient = t % 3 == 2;
            ReturningOperator op(ownClient ? &clientRadio : nullptr, QStringLiteral("abc"), server->port());
            // The room is full when he comes.
            EXPECT_GE(server->connectionCount(), kRoom);
            op.comeBack(clock.now(), QStringLiteral("127.0.250.%1").arg(1 + fresh++ % 250));
            while (!op.in() && !op.closedOnHim() && clock.now() - op.cameAt() < RemoteServer::kLoginDeadlineMs)
                step(&op, 5);
            EXPECT_FALSE(op.closedOnHim());
            EXPECT_TRUE(op.in()) << "not in after " << clock.now() - op.cameAt() << " ms";
            if (op.in())
                inAfter.push_back(clock.now() - op.cameAt());
            op.leave();
            for (const qint64 at = clock.now(); clock.now() - at < kBetweenTriesMs;)
                step(nullptr, 50);
        }
        ASSERT_EQ(int(inAfter.size()), kTries);
        // The storm was kept in the room: its waiting logins gave their places, it never held more
        // than the room and the stations' places.
        EXPECT_GT(storm.connects(), 4 * c.addresses);
        EXPECT_LE(most, kRoom + 8);
        EXPECT_GE(logged(QStringLiteral("ITS LOGIN WAITED, ITS PLACE WENT TO A NEW CONNECTION")), 1);
        const std::string key = std::to_string(&c - cases);
        RecordProperty("case" + key + "_slowest_ms", int(*std::max_element(inAfter.begin(), inAfter.end())));
        RecordProperty("case" + key + "_storm_connects", int(storm.connects()));
        RecordProperty("case" + key + "_refused", int(server->refusedCount() - refusedBefore));
        server->stop();
    }
}

TEST_F(RemoteDoorTest, ARightLoginThatWaitsLongerThanTheDeadlineIsLetInWhenItsWaitEndsAndStays)
{
    // During a burst of wrong logins from 24 other addresses, an address that failed once sends the
    // password: told to wait (the burst's minute), it sends nothing more. It is not closed at the
    // login deadline, nor for its silence while it waited: when its wait ends it has full rights,
    // and it stays a station as any that just logged in.
    for (int i = 0; i < 24; ++i) {
        QTcpSocket *guess = connectFrom(QStringLiteral("127.0.5.%1").arg(i + 1));
        write(guess, remote::loginText(QStringLiteral("guess%1").arg(i)));
    }
    QTcpSocket *once = connectFrom(QStringLiteral("127.0.6.1"));
    write(once, remote::loginText(QStringLiteral("nope")));
    pass(200);
    ASSERT_GE(server->failedLogins(), 21);
    once->abort();
    QTcpSocket *op = connectFrom(QStringLiteral("127.0.6.1"));
    write(op, remote::loginText(QStringLiteral("abc")));
    QByteArray got;
    ASSERT_TRUE(pumpEventsUntil([&] { return (got += op->readAll()).contains(RemoteServer::kPausedNotice); },
                                kEventWaitMs));
    const int seconds = got.mid(got.indexOf(RemoteServer::kPausedNotice) + 12).trimmed().toInt();
    ASSERT_GT(seconds * 1000, RemoteServer::kSilenceMs + RemoteServer::kLoginDeadlineMs);
    const qint64 at = clock.now();
    while (!got.contains("PW:FULL \r\n") && op->state() == QAbstractSocket::ConnectedState &&
           clock.now() - at < (seconds + 2) * 1000) {
        pass(100);
        got += op->readAll();
    }
    EXPECT_TRUE(got.contains("PW:FULL \r\n")) << "after " << clock.now() - at << " ms";
    EXPECT_GE(clock.now() - at, (seconds - 1) * 1000);
    // A station now: its silence is counted from its login (it keeps alive as any does).
    pass(2 * RemoteServer::kWatchdogMs);
    EXPECT_EQ(op->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(logged(QStringLiteral("127.0.6.1 ### CLIENT CLOSED")), 0);
    EXPECT_EQ(logged(QStringLiteral("NO LOGIN WITHIN")), 0);
}

TEST_F(RemoteDoorTest, AFloodOfSingleFailuresFromThreeHundredAddressesNeverMakesTheOperatorWait)
{
    // 300 addresses fail once each, a little faster than 120 a minute; the operator logs in every
    // 20 s from an address that never failed and is answered at once every time.
    constexpr int kAddresses = 300, kEveryMs = 450, kTryEveryMs = 20'000;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    std::vector<qint64> inAfter;
    int tries = 0;
    const qint64 start = clock.now();
    qint64 nextTry = start + 30'000;
    for (int a = 0; a < kAddresses || clock.now() < nextTry; ) {
        if (a < kAddresses && clock.now() - start >= qint64(a) * kEveryMs) {
            auto s = std::make_unique<QTcpSocket>();
            ASSERT_TRUE(s->bind(QHostAddress(QStringLiteral("127.0.%1.%2").arg(1 + a / 200).arg(2 + a % 200))));
            s->connectToHost(QStringLiteral("127.0.0.1"), server->port());
            ASSERT_TRUE(pumpEventsUntil([&] { return s->state() != QAbstractSocket::ConnectingState; }, kEventWaitMs));
            if (s->state() == QAbstractSocket::ConnectedState)
                write(s.get(), remote::loginText(QStringLiteral("guess%1").arg(a)));
            flood.push_back(std::move(s));
            ++a;
        }
        if (clock.now() >= nextTry) {
            ++tries;
            const qint64 at = clock.now();
            QTcpSocket *op = connectFrom(kOperator);
            write(op, remote::loginText(QStringLiteral("abc")));
            QByteArray got;
            while (!got.contains("PW:FULL \r\n") && op->state() == QAbstractSocket::ConnectedState &&
                   clock.now() - at < RemoteServer::kLoginDeadlineMs) {
                pumpEvents();
                clock.advance(RemoteServer::kStatusMs);
                pumpEvents();
                got += op->readAll();
            }
            EXPECT_TRUE(got.contains("PW:FULL \r\n")) << "try " << tries;
            if (got.contains("PW:FULL \r\n"))
                inAfter.push_back(clock.now() - at);
            op->abort();
            nextTry += kTryEveryMs;
        }
        pumpEvents();
        clock.advance(50);
        pumpEvents();
    }
    const qint64 minutes = (clock.now() - start + 59'999) / 60'000;
    EXPECT_GE(server->failedLogins(), kAddresses - 10);
    EXPECT_EQ(int(inAfter.size()), tries);
    for (const qint64 ms : inAfter)
        EXPECT_LE(ms, 2 * RemoteServer::kStatusMs);
    server->stop();
    EXPECT_LE(log.size(), 6 * (RemoteServer::kLinesOfAKind + 1) * (minutes + 1) + 2 * tries);
    RecordProperty("tries", tries);
    RecordProperty("failed_logins", int(server->failedLogins()));
    RecordProperty("log_lines", int(log.size()));
    RecordProperty("slowest_login_ms", int(*std::max_element(inAfter.begin(), inAfter.end())));
}

TEST_F(RemoteDoorTest, AWideReconnectFloodNeverHoldsUpALoggedInStationsReleaseOrItsTicks)
{
    // A station logged in with full rights keys the transmitter; then 300 addresses on a thread of
    // their own connect and come back as soon as they are closed, as fast as they can. In every
    // turn of the event loop the door takes a few of them at most, and the station's release and
    // its status tick of that turn come in it, each time, for as long as the flood goes on.
    QTcpSocket *station = connectFrom(kOperator);
    write(station, remote::loginText(QStringLiteral("abc")));
    ASSERT_TRUE(toldFull(station));
    std::atomic<bool> stop{false};
    std::atomic<long long> connects{0};
    // The most it connects: an endless flood would hold a thread that never leaves its accepting
    // for good; this one holds it a few seconds.
    constexpr int kAddresses = 300;
    std::thread flood([&] { hammerDoor(server->port(), kAddresses, [&] { return stop.load(); }, 30'000, &connects); });
    // Every address has come before the server runs again: the system's queue of connections not
    // taken yet is full.
    for (int waited = 0; connects < kAddresses && waited < kEventWaitMs; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const qint64 before = server->acceptedCount(), refusedBefore = server->refusedCount();

    constexpr int kReleases = 10, kTurns = 5;
    QByteArray got;
    int releasedAfterTurns = 0, turns = 0, most = 0, mostRefused = 0;
    const auto turn = [&] {
        const qint64 at = server->acceptedCount(), refusedAt = server->refusedCount();
        pumpEvents();
        most = std::max(most, int(server->acceptedCount() - at));
        mostRefused = std::max(mostRefused, int(server->refusedCount() - refusedAt));
        got += station->readAll();
    };
    for (int i = 0; i < kReleases; ++i) {
        write(station, "TXON:\r\n");
        for (int n = 0; !radio->txActive() && n < 1000; ++n)
            turn();
        ASSERT_TRUE(radio->txActive());
        write(station, "TXOFF:\r\n");
        // Whatever waits at the door, the release runs in the turn after its bytes have reached the
        // server's host (the flood's packets may hold them up in the system before that).
        ASSERT_TRUE(acknowledged(station));
        const int released = logged(kOperator + QStringLiteral(" ### PTT (TX) DE-ACTIVATED"));
        int n = 0;
        while (logged(kOperator + QStringLiteral(" ### PTT (TX) DE-ACTIVATED")) == released && n < 100) {
            turn();
            ++n;
        }
        ASSERT_TRUE(pumpEventsUntil([&] { return !radio->txActive(); }, kEventWaitMs));
        releasedAfterTurns = std::max(releasedAfterTurns, n);


        // The status ticks: one each time the clock moves on by a status period.
        for (int t = 0; t < kTurns; ++t) {
            clock.advance(RemoteServer::kStatusMs);
            turn();
            ++turns;
        }
    }
    const qint64 taken = server->acceptedCount() - before + server->refusedCount() - refusedBefore;
    stop = true;
    flood.join();
    EXPECT_LE(releasedAfterTurns, 1);
    pumpEventsUntil([&] { return (got += station->readAll()).count("PW:FULL \r\nPW:FULL \r\n") >= turns; }, kEventWaitMs);
    EXPECT_GE(got.count("PW:FULL \r\nPW:FULL \r\n"), turns);
    // A turn takes kAcceptsATurn at most (a pump may run two), and refuses kRefusalsATurn at most.
    EXPECT_LE(most, 2 * RemoteServer::kAcceptsATurn);
    EXPECT_LE(mostRefused, 2 * RemoteServer::kRefusalsATurn);
    EXPECT_GT(taken, 10 * RemoteServer::kAcceptsATurn);
    EXPECT_EQ(station->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(logged(kOperator + QStringLiteral(" ### CLIENT CLOSED")), 0);
    // The link has the releases, each after its key.
    const auto releasesSent = [&] {
        int n = 0;
        for (const ft847::WriteRecord &w : link.writes())
            for (qsizetype at = 4; at < w.bytes.size(); at += 5)
                n += quint8(w.bytes[at]) == ft847::op::PttOff ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(pumpEventsUntil([&] { return releasesSent() >= kReleases; }, kEventWaitMs));
    RecordProperty("flood_connects", int(connects.load()));
    RecordProperty("taken", int(taken));
    RecordProperty("most_taken_in_a_turn", most);
    RecordProperty("most_refused_in_a_turn", mostRefused);
    RecordProperty("turns_to_a_release", releasedAfterTurns);
}

TEST_F(RemoteDoorTest, AConnectionInItsGraceKeepsItsChanceHoweverManyComeAfterIt)
{
    // The operator's connection comes first, then strangers fill the rest of the waiting room; his
    // login is slow. Before any grace is over, many times the room's strangers come, each from an
    // address that holds no place: each is read and given the place of the newest, which is told
    // so; the operator and the strangers older than the newest keep theirs, and his login, when it
    // comes late in his grace, lets him in. A login that comes with its connect needs no place.
    // Once the strangers' grace is over, a newcomer has the place of one past it.
    QTcpSocket *op = connectFrom(kOperator);
    std::vector<QTcpSocket *> waiting;
    for (int i = 1; i < kRoom; ++i)
        waiting.push_back(connectFrom(stranger(i)));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom; }, kEventWaitMs));
    const qint64 accepted = server->acceptedCount();
    pass(RemoteServer::kLoginGraceMs / 3);
    constexpr int kLate = 3 * kRoom;
    std::vector<QTcpSocket *> late;
    for (int i = 0; i < kLate; ++i)
        late.push_back(connectFrom(QStringLiteral("127.0.%1.%2").arg(1 + i / 200).arg(1 + i % 200)));
    // Each gave way to the next; the last holds the place of the newest stranger, who was told too.
    std::vector<QTcpSocket *> gaveWay(late.begin(), std::prev(late.end()));
    gaveWay.push_back(waiting.back());
    for (QTcpSocket *s : gaveWay) {
        QByteArray told;
        EXPECT_TRUE(pumpEventsUntil(
            [&] {
                told += s->readAll();
                return s->state() == QAbstractSocket::UnconnectedState;
            },
            kEventWaitMs));
        EXPECT_EQ(told, RemoteServer::kBusyNotice);
    }
    EXPECT_EQ(server->refusedCount(), 0);
    EXPECT_EQ(server->acceptedCount(), accepted + kLate);
    // Late in his grace (the clock moved on by a third of it twice and a bit), his login.
    pass(RemoteServer::kLoginGraceMs / 3 + 500);
    EXPECT_EQ(logged(QStringLiteral("ITS PLACE WENT TO A NEW CONNECTION")), 0);
    EXPECT_EQ(server->connectionCount(), kRoom);
    waiting.pop_back();
    for (QTcpSocket *s : waiting)
        EXPECT_EQ(s->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(late.back()->state(), QAbstractSocket::ConnectedState);
    write(op, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(op));
    // The places given are written as any stranger's lines: a minute's first ones, the rest counted.
    EXPECT_EQ(logged(QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEWER CONNECTION ")),
              RemoteServer::kLinesOfAKind);

    // His place goes to one more stranger. Every waiting one in its grace: a newcomer whose login
    // comes with it is in. The strangers' grace over, the next newcomer takes the place of one.
    waiting.push_back(connectFrom(stranger(kRoom)));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kRoom + 1; }, kEventWaitMs));
    QTcpSocket *quick = connectFrom(QStringLiteral("127.0.2.100"));
    write(quick, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(quick));
    pass(RemoteServer::kLoginGraceMs);
    QTcpSocket *after = connectFrom(QStringLiteral("127.0.2.101"));
    write(after, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(after));
    EXPECT_EQ(server->refusedCount(), 0);
}

TEST_F(RemoteDoorTest, AWrongLoginWithGuestsDisabledIsNoGuestLogin)
{
    server->setGuestsDisabled(true);
    QTcpSocket *wrong = connectFrom(stranger(0));
    write(wrong, remote::loginText(QStringLiteral("wrong")));
    ASSERT_TRUE(pumpEventsUntil([this] { return !list.isEmpty(); }, kEventWaitMs));
    EXPECT_TRUE(list.last().startsWith(QStringLiteral("IP-Adress:") + stranger(0) + QStringLiteral(" TIME:")));
    EXPECT_TRUE(list.last().endsWith(QStringLiteral(" LOGIN REFUSED - GUESTS DISABLED"))) << list.last().toStdString();
    EXPECT_EQ(logged(stranger(0) + QStringLiteral(" ### LOGIN REFUSED: WRONG PASSWORD, GUESTS DISABLED ")), 1);
    EXPECT_TRUE(log.filter(QStringLiteral("GUEST LOGIN)")).isEmpty());
    EXPECT_TRUE(list.filter(QStringLiteral("CONNECT - GUEST")).isEmpty());
    // Its keep-alive repeats the login: no further lines; the right password still lets it in.
    write(wrong, "host/1234" + remote::loginText(QStringLiteral("wrong")) + "ONLINE:");
    pass(200);
    EXPECT_EQ(logged(QStringLiteral("LOGIN REFUSED")), 1);
    pass(RemoteServer::kFirstRetryMs);
    write(wrong, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
    pass(RemoteServer::kFirstRetryMs + 200);
    EXPECT_TRUE(toldFull(wrong));
    EXPECT_TRUE(list.last().endsWith(QStringLiteral(" CONNECT - FULL")));
}

TEST_F(RemoteDoorTest, AConnectionResetBeforeItWasServedLeavesNoLineWithoutAnAddress)
{
    for (int i = 0; i < 5; ++i) {
        QTcpSocket peer;
        ASSERT_TRUE(peer.bind(QHostAddress(stranger(i))));
        peer.connectToHost(QStringLiteral("127.0.0.1"), server->port());
        // Connected as the system sees it, before the server has run: then reset (no linger).
        ASSERT_TRUE(peer.waitForConnected(kEventWaitMs));
        const linger reset{1, 0};
        ASSERT_EQ(setsockopt(int(peer.socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
        peer.abort();
    }
    pass(500);
    QTcpSocket *op = connectFrom(kOperator);
    write(op, remote::loginText(QStringLiteral("abc")));
    EXPECT_TRUE(toldFull(op));
    for (const QString &l : list)
        EXPECT_FALSE(l.startsWith(QStringLiteral("IP-Adress: "))) << l.toStdString();
    for (const QString &l : log)
        EXPECT_FALSE(l.startsWith(QLatin1Char(' '))) << l.toStdString();
    EXPECT_EQ(server->connectionCount(), 1);
}

// Wrong logins are answered at the door: a flood of them from many addresses, each connection
// coming back with a new guess when it is closed, never makes more socket objects on this thread
// than there are places for stations (guests among them while they are let in), and the operator
// is let in at once.
TEST_F(RemoteDoorTest, AFloodOfWrongLoginsIsAnsweredAtTheDoorAndNeverBecomesMoreSocketsThanThePlaces)
{
    constexpr int kAddresses = 100, kEach = 2, kRounds = 4, kPlaces = 8;
    server->setMaxConnections(kPlaces);
    // A room for the whole flood: a newcomer is never refused as busy here.
    server->setWaitingPlaces(2 * kAddresses * kEach);
    for (const bool guestsDisabled : {false, true}) {
        SCOPED_TRACE(guestsDisabled ? "guests not let in" : "guests let in");
        server->setGuestsDisabled(guestsDisabled);
        std::vector<int> fds(kAddresses * kEach, -1);
        int guess = 0;
        qsizetype most = 0;
        QByteArray told;
        for (int round = 0; round < kRounds; ++round) {
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] >= 0) {
                    char buffer[4096];
                    ssize_t n;
                    while ((n = ::recv(fds[i], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
                        told.append(buffer, n);
                    if (n != 0)
                        continue;  // still open
                    ::close(std::exchange(fds[i], -1));
                }
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                ASSERT_GE(fd, 0);
                const unsigned a = unsigned(i) / kEach;
                sockaddr_in from{};
                from.sin_family = AF_INET;
                from.sin_addr.s_addr = htonl((127u << 24) | (4u << 16) | ((guestsDisabled ? 1u : 0u) << 8) | (a + 1));
                ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                to.sin_port = htons(server->port());
                ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << i;
                const QByteArray login = remote::loginText(QStringLiteral("g%1").arg(++guess));
                ASSERT_EQ(::send(fd, login.constData(), size_t(login.size()), MSG_NOSIGNAL), login.size());
                fds[i] = fd;
            }
            for (int t = 0; t < 10; ++t) {
                pass(100);
                most = std::max(most, server->findChildren<QTcpSocket *>().size());
            }
        }
        EXPECT_LE(most, guestsDisabled ? 0 : kPlaces - 1);
        EXPECT_LE(server->loggedInCount(), guestsDisabled ? 0 : kPlaces - 1);
        // Addresses that guessed before were told to wait; with guests not let in, a guess is told
        // it is wrong.
        EXPECT_TRUE(told.contains(RemoteServer::kPausedNotice));
        EXPECT_EQ(told.contains(RemoteServer::kWrongNotice), guestsDisabled);
        QTcpSocket *op = connectFrom(kOperator);
        write(op, remote::loginText(QStringLiteral("abc")));
        EXPECT_TRUE(toldFull(op));
        op->abort();
        for (int fd : fds)
            if (fd >= 0)
                ::close(fd);
        ASSERT_TRUE(pumpEventsUntil(
            [&] {
                pass(100);
                return server->connectionCount() == 0;
            },
            kEventWaitMs));
    }
}

// A waiting connection costs the thread nothing while it waits: the room holds it as a descriptor
// in a set the thread watches as one, and only a connection whose login has come becomes a socket
// object (each of which the event loop would look at on every pass).
TEST_F(RemoteDoorTest, AThousandWaitingConnectionsAreNoSocketObjectsUntilTheirLoginComes)
{
    constexpr int kWaiting = 1000;
    server->setWaitingPlaces(2 * kWaiting);
    struct Peer {
        int fd = -1;
        ~Peer()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    std::vector<Peer> waiting(kWaiting);
    for (int i = 0; i < kWaiting; ++i) {
        Peer &p = waiting[size_t(i)];
        p.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(p.fd, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl((127u << 24) | (1u << 16) | (unsigned(i / 250) << 8) | unsigned(i % 250 + 1));
        ASSERT_EQ(::bind(p.fd, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(server->port());
        ASSERT_EQ(::connect(p.fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << i;
    }
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kWaiting; }, 10 * kEventWaitMs));
    // Some send bytes that are no login: they stay descriptors.
    for (int i = 0; i < kWaiting; i += 10)
        ASSERT_EQ(::send(waiting[size_t(i)].fd, "ONLINE:\r\nVFO", 12, MSG_NOSIGNAL), 12);
    pass(500);
    EXPECT_EQ(server->connectionCount(), kWaiting);
    EXPECT_TRUE(server->findChildren<QTcpSocket *>().isEmpty());
    const qsizetype notifiers = server->findChildren<QSocketNotifier *>().size();
    EXPECT_LE(notifiers, 4);

    // The login comes in two pieces, after bytes that are no login: the connection becomes one
    // socket, the bytes read before it kept, and it is told its rights.
    const int op = waiting[500].fd;
    const QByteArray login = remote::loginText(QStringLiteral("abc")) + "TXON:\r\n";
    ASSERT_EQ(::send(op, login.constData(), 2, MSG_NOSIGNAL), 2);
    pass(200);
    EXPECT_TRUE(server->findChildren<QTcpSocket *>().isEmpty());
    ASSERT_EQ(::send(op, login.constData() + 2, size_t(login.size() - 2), MSG_NOSIGNAL), login.size() - 2);
    ASSERT_TRUE(toldFullRightsAndKeyed(op));
    EXPECT_EQ(server->loggedInCount(), 1);
    EXPECT_EQ(server->findChildren<QTcpSocket *>().size(), 1);
    EXPECT_LE(server->findChildren<QSocketNotifier *>().size(), notifiers + 2);
    ASSERT_EQ(::send(op, "TXOFF:\r\n", 8, MSG_NOSIGNAL), 8);
    ASSERT_TRUE(pumpEventsUntil([this] { return !radio->txActive(); }, kEventWaitMs));

    // A peer that closes while it waits is noticed and its place freed.
    ::close(std::exchange(waiting[7].fd, -1));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->connectionCount() == kWaiting - 1; }, kEventWaitMs));

    // The deadline closes the rest, told nothing.
    pass(RemoteServer::kLoginDeadlineMs + 1000);
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(server->loggedInCount(), 1);
}

// The door on a thread of its own, as the program runs it: the window's thread makes a socket only
// of a connection whose login came, with the login whole and nothing lost; a connection that goes
// after its login was read is dropped as any station's; the deadline still closes those that never
// log in; and a server that stops closes every connection still waiting and leaves no descriptor.
TEST_F(RemoteDoorTest, TheDoorOnAThreadOfItsOwnHandsOverEachLoginWholeAndLeavesNothingBehind)
{
    server->stop();
    const int before = openDescriptors();
    RemoteServer threaded(radio.get());
    QStringList lines;
    QObject::connect(&threaded, &RemoteServer::logLine, [&lines](const QString &l) { lines << l; });
    threaded.setDoorThread(true);
    ASSERT_TRUE(threaded.startOnFreePort(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(threaded.doorThread());

    constexpr int kWaiting = 200;
    std::vector<int> peerFds;
    const auto connectPeers = [&](int first, int n) {
        for (int i = first; i < first + n; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_GE(fd, 0);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr =
                htonl((127u << 24) | (3u << 16) | (unsigned(i / 250) << 8) | unsigned(i % 250 + 1));
            ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(threaded.port());
            ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to), 0) << i;
            peerFds.push_back(fd);
        }
    };
    connectPeers(0, kWaiting);
    ASSERT_TRUE(pumpEventsUntil([&] { return threaded.connectionCount() == kWaiting; }, kEventWaitMs));
    EXPECT_TRUE(threaded.findChildren<QTcpSocket *>().isEmpty());

    // A login in two pieces, the first cut in the password: it arrives whole, with the release
    // that came after it, and the station is keyed and released.
    const int op = peerFds[10];
    const QByteArray login = remote::loginText(QStringLiteral("abc")) + "TXON:\r\n";
    ASSERT_EQ(::send(op, login.constData(), 6, MSG_NOSIGNAL), 6);
    ASSERT_EQ(::send(op, login.constData() + 6, size_t(login.size() - 6), MSG_NOSIGNAL), login.size() - 6);
    ASSERT_TRUE(toldFullRightsAndKeyed(op));
    EXPECT_EQ(threaded.loggedInCount(), 1);
    EXPECT_EQ(threaded.findChildren<QTcpSocket *>().size(), 1);
    ASSERT_EQ(::send(op, "TXOFF:\r\n", 8, MSG_NOSIGNAL), 8);
    ASSERT_TRUE(pumpEventsUntil([this] { return !radio->txActive(); }, kEventWaitMs));

    // One sends its login and goes at once: it is taken, and dropped as a station that went.
    const int gone = peerFds[20];
    const QByteArray wrong = remote::loginText(QStringLiteral("wrong"));
    ASSERT_EQ(::send(gone, wrong.constData(), size_t(wrong.size()), MSG_NOSIGNAL), wrong.size());
    ::close(std::exchange(peerFds[20], -1));
    ASSERT_TRUE(pumpEventsUntil(
        [&] { return threaded.connectionCount() == kWaiting - 1 && !lines.filter(QStringLiteral("127.3.0.21 client disconnected at")).isEmpty(); },
        kEventWaitMs));
    EXPECT_EQ(threaded.failedLogins(), 1);

    // The deadline: the thread is woken after the clock moved past it.
    clock.advance(RemoteServer::kLoginDeadlineMs);
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            threaded.wakeDoor();
            // The lines come to this thread after the door closed the connections.
            return threaded.connectionCount() == 1 &&
                   lines.filter(QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN 10 S ")).size() ==
                       RemoteServer::kLinesOfAKind;
        },
        kEventWaitMs))
        << threaded.connectionCount();
    EXPECT_EQ(threaded.loggedInCount(), 1);

    // Stopped with the station in and connections waiting: every peer sees its end.
    connectPeers(kWaiting, 10);
    ASSERT_TRUE(pumpEventsUntil([&] { return threaded.connectionCount() == 11; }, kEventWaitMs));
    threaded.stop();
    EXPECT_FALSE(threaded.doorThread());
    // The door's thread counted the lines it did not hand over: the stop writes their count.
    EXPECT_EQ(lines.filter(QStringLiteral(" ADDRESSES ### %1 MORE IN ")
                               .arg(kWaiting - 2 - RemoteServer::kLinesOfAKind))
                  .filter(QStringLiteral("NO LOGIN WITHIN 10 S"))
                  .size(),
              1)
        << lines.filter(QStringLiteral(" MORE IN ")).join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < peerFds.size(); ++i) {
        if (peerFds[i] < 0)
            continue;
        char buffer[4096];
        ssize_t n;
        while ((n = ::recv(peerFds[i], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        }
        EXPECT_EQ(n, 0) << i;
        ::close(peerFds[i]);
    }
    pumpEvents();
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace pelorin::test
