// The remote server's door on its own, turned on a clock the test holds (no thread, no timer): raw
// peers on loopback, each bound to an address of its own, connect to a listener the door takes
// from. What the door hands over when a login has come (the descriptor, the login whole and what
// came after it), what it closes and refuses, and that it leaves no descriptor behind.
#include "remote/RemoteDoor.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "tests/DoorStorm.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace pelorin::test {
namespace {

using remote::Door;
using remote::DoorArrival;
using remote::DoorBoard;
using remote::DoorEvent;
using remote::RemoteServer;

sockaddr_in loopback(const std::string &address, quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

class RemoteDoorTurnTest : public ::testing::Test {
protected:
    static constexpr int kPlaces = 4;

    void SetUp() override
    {
        m_descriptorsBefore = openDescriptors();
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(listener, 0);
        sockaddr_in at = loopback("127.0.0.1", 0);
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        ASSERT_EQ(::listen(listener, 256), 0);
        socklen_t size = sizeof at;
        ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size), 0);
        port = ntohs(at.sin_port);
        book.setPasswordHash(remote::ServerPassword::hash(QStringLiteral("abc")));
        board.setFull(false, 8);
        makeDoor(kPlaces);
    }

    void TearDown() override
    {
        door.reset();
        for (DoorArrival &a : arrivals)
            if (a.fd >= 0)
                ::close(a.fd);
        for (int fd : peers)
            ::close(fd);
        ::close(listener);
        // Every descriptor the door took is closed or was handed over (and closed above).
        EXPECT_EQ(openDescriptors(), m_descriptorsBefore);
    }

    void makeDoor(int places)
    {
        Door::Hooks hooks;
        hooks.event = [this](DoorEvent e) { events.push_back(std::move(e)); };
        hooks.arrived = [this](DoorArrival a) { arrivals.push_back(std::move(a)); };
        door = std::make_unique<Door>(listener, &board, &book, std::move(hooks), places);
        ASSERT_TRUE(door->valid());
    }

    // A peer from `address`, connected (loopback completes the handshake in connect()).
    int connectFrom(const std::string &address)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_GE(fd, 0);
        const sockaddr_in from = loopback(address, 0), to = loopback("127.0.0.1", port);
        EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&from), sizeof from), 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to), 0);
        peers.push_back(fd);
        return fd;
    }

    static void send(int fd, const QByteArray &bytes)
    {
        ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
    }

    // What the peer was told before the door closed its connection (empty with `open` when it is
    // still open and was told nothing).
    static QByteArray told(int fd, bool *open = nullptr)
    {
        QByteArray got;
        char buffer[256];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            if (open)
                *open = n < 0;
            return got;
        }
    }

    int eventsWith(const QString &text) const
    {
        int n = 0;
        for (const DoorEvent &e : events)
            n += e.event.contains(text) ? 1 : 0;
        return n;
    }

    int listener = -1;
    quint16 port = 0;
    qint64 now = 1'000'000;
    DoorBoard board;
    remote::LoginBook book;
    std::unique_ptr<Door> door;
    std::vector<DoorEvent> events;
    std::vector<DoorArrival> arrivals;
    std::vector<int> peers;

private:
    int m_descriptorsBefore = 0;
};

TEST_F(RemoteDoorTurnTest, ALoginSplitAcrossReadsArrivesWholeWithWhatCameAfterIt)
{
    const int peer = connectFrom("127.0.3.1");
    door->turn(now);
    ASSERT_EQ(door->waiting(), 1);
    // Bytes that are no login, then the login cut in its value.
    const QByteArray login = remote::loginText(QStringLiteral("abc"));
    send(peer, "ONLINE:\r\n" + login.left(5));
    door->turn(now += 50);
    EXPECT_TRUE(arrivals.empty());
    EXPECT_EQ(door->waiting(), 1);
    send(peer, login.mid(5) + "TXON:\r\nTXOF");
    door->turn(now += 50);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(door->waiting(), 0);
    const DoorArrival &a = arrivals[0];
    // The login whole, as the scanner finds it in one read, and what came after it; nothing before.
    remote::CommandScanner whole;
    const std::vector<remote::Command> expected = whole.feed(login);
    ASSERT_EQ(a.commands.size(), 2u);
    EXPECT_EQ(a.commands[0].token->text, remote::kLoginToken);
    EXPECT_EQ(a.commands[0].value, expected.at(0).value);
    EXPECT_EQ(a.commands[1].token->text, std::string_view("TXON:"));
    // The cut command waits in the scanner handed over: the next read completes it.
    EXPECT_EQ(a.scanner.pending(), QByteArray("TXOF"));
    EXPECT_EQ(a.address, QStringLiteral("127.0.3.1"));
    EXPECT_EQ(a.acceptedAt, 1'000'000);
    EXPECT_EQ(a.lastData, now);
    // The descriptor is the peer's connection, out of the door's hands: what is sent on it arrives,
    // and the door reads nothing more of it.
    ASSERT_EQ(::send(a.fd, "PW:FULL \r\n", 10, MSG_NOSIGNAL), 10);
    EXPECT_EQ(told(peer), QByteArray("PW:FULL \r\n"));
    send(peer, "F:\r\n");
    door->turn(now += 50);
    char buffer[16];
    EXPECT_EQ(::recv(a.fd, buffer, sizeof buffer, MSG_DONTWAIT), 4);
    EXPECT_TRUE(events.empty());
}

TEST_F(RemoteDoorTurnTest, AConnectionThatClosesAfterItsLoginIsHandedOverAndOneThatClosesBeforeIsClosed)
{
    const int early = connectFrom("127.0.3.1"), late = connectFrom("127.0.3.2");
    door->turn(now);
    ASSERT_EQ(door->waiting(), 2);
    // The first goes without a login: closed, with its line, its place free.
    ::shutdown(early, SHUT_WR);
    // The second's login comes and it goes before the door has read it: the login is handed over,
    // and its end is read by whoever has the descriptor then.
    send(late, remote::loginText(QStringLiteral("abc")));
    ::shutdown(late, SHUT_WR);
    door->turn(now += 10);
    EXPECT_EQ(door->waiting(), 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].closed);
    EXPECT_EQ(events[0].address, QStringLiteral("127.0.3.1"));
    EXPECT_TRUE(events[0].event.isEmpty());
    bool open = true;
    EXPECT_TRUE(told(early, &open).isEmpty());
    EXPECT_FALSE(open);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].commands.size(), 1u);
    char buffer[16];
    EXPECT_EQ(::recv(arrivals[0].fd, buffer, sizeof buffer, MSG_DONTWAIT), 0);
}

TEST_F(RemoteDoorTurnTest, ADoorThatGoesClosesEveryConnectionWaiting)
{
    for (int i = 0; i < kPlaces; ++i)
        send(connectFrom("127.0.3." + std::to_string(i + 1)), "x");
    door->turn(now);
    ASSERT_EQ(door->waiting(), kPlaces);
    // One more in the system's queue, not taken yet: the listener's, not the door's.
    connectFrom("127.0.4.1");
    door.reset();
    for (int i = 0; i < kPlaces; ++i) {
        bool open = true;
        EXPECT_TRUE(told(peers[size_t(i)], &open).isEmpty()) << i;
        EXPECT_FALSE(open) << i;
    }
    EXPECT_TRUE(events.empty());
}

TEST_F(RemoteDoorTurnTest, ANewcomerIsRefusedWhileEveryPlaceIsInItsGraceAndTakesAPlaceOnceOneIsOver)
{
    std::vector<int> waiting;
    for (int i = 0; i < kPlaces; ++i) {
        waiting.push_back(connectFrom("127.0.3." + std::to_string(i + 1)));
        door->turn(now += 10);
    }
    ASSERT_EQ(door->waiting(), kPlaces);
    now += RemoteServer::kLoginGraceMs / 2;
    const int refused = connectFrom("127.0.4.1");
    door->turn(now);
    bool open = true;
    EXPECT_EQ(told(refused, &open), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_FALSE(open);
    EXPECT_EQ(door->refused(), 1);
    EXPECT_EQ(eventsWith(QStringLiteral("CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE")), 1);
    for (int fd : waiting) {
        EXPECT_TRUE(told(fd, &open).isEmpty());
        EXPECT_TRUE(open);
    }
    // The first one's grace is over: its place goes to the next newcomer, and it is told to try
    // again; the others keep theirs.
    now += RemoteServer::kLoginGraceMs / 2 - 5;
    const int newcomer = connectFrom("127.0.4.2");
    door->turn(now);
    EXPECT_EQ(told(waiting[0], &open), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_FALSE(open);
    EXPECT_EQ(eventsWith(QStringLiteral("ITS PLACE WENT TO A NEW CONNECTION")), 1);
    for (size_t i = 1; i < waiting.size(); ++i) {
        EXPECT_TRUE(told(waiting[i], &open).isEmpty());
        EXPECT_TRUE(open) << i;
    }
    EXPECT_TRUE(told(newcomer, &open).isEmpty());
    EXPECT_TRUE(open);
    EXPECT_EQ(door->waiting(), kPlaces);
}

TEST_F(RemoteDoorTurnTest, WhatTheStationsHoldCountsAtTheDoor)
{
    struct Case {
        const char *name;
        int heldFromAddress;  // connections without full rights the stations hold from 127.0.3.1
        int heldWaiting;      // connections without rights yet the stations hold (places of the room)
        bool full;
        QByteArray told;
        const char *line;
    };
    const Case cases[] = {
        {"room for it", 0, 0, false, {}, nullptr},
        {"the address holds the most beside the door's", RemoteServer::kMaxPerAddress - 1, 0, false, {},
         "CONNECTION REFUSED: 4 CONNECTIONS WITHOUT FULL ACCESS FROM THIS ADDRESS"},
        {"the stations' waiting ones and the door's in its grace fill the room", 0, 15, false,
         RemoteServer::kBusyNotice, "CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE"},
        {"every station place taken", 0, 0, true, RemoteServer::kFullNotice,
         "CONNECTION REFUSED: SERVER FULL (8 STATIONS LOGGED IN)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        board.setHeld(QStringLiteral("127.0.3.1"), c.heldFromAddress);
        board.setWaiting(c.heldWaiting);
        board.setFull(c.full, 8);
        makeDoor(16);
        const int first = connectFrom("127.0.3.1");
        door->turn(now);
        const int second = connectFrom("127.0.3.1");
        door->turn(now += 10);
        bool open = true;
        EXPECT_TRUE(told(first, &open).isEmpty() || c.full);
        const QByteArray secondTold = told(second, &open);
        if (!c.line) {
            EXPECT_EQ(door->waiting(), 2);
            EXPECT_TRUE(events.empty());
            continue;
        }
        EXPECT_EQ(secondTold, c.told);
        EXPECT_FALSE(open);
        EXPECT_EQ(eventsWith(QString::fromLatin1(c.line)), c.full ? 2 : 1);
    }
    board.setHeld(QStringLiteral("127.0.3.1"), 0);
    board.setWaiting(0);
    board.setFull(false, 8);
}

TEST_F(RemoteDoorTurnTest, AConnectionWithoutALoginIsClosedAtItsDeadlineAndATurnTakesABoundedNumber)
{
    makeDoor(RemoteServer::kAcceptsATurn * 4);
    for (int i = 0; i < RemoteServer::kAcceptsATurn + 5; ++i)
        connectFrom("127.0.5." + std::to_string(i + 1));
    door->turn(now);
    EXPECT_EQ(door->waiting(), RemoteServer::kAcceptsATurn);
    door->turn(now += 100);
    EXPECT_EQ(door->waiting(), RemoteServer::kAcceptsATurn + 5);
    EXPECT_EQ(door->nextDeadline(), 1'000'000 + RemoteServer::kLoginDeadlineMs);
    door->turn(now = 1'000'000 + RemoteServer::kLoginDeadlineMs - 1);
    EXPECT_EQ(door->waiting(), RemoteServer::kAcceptsATurn + 5);
    door->turn(now += 1);
    EXPECT_EQ(door->waiting(), 5);
    EXPECT_EQ(eventsWith(QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN 10 S ")), RemoteServer::kAcceptsATurn);
    for (const DoorEvent &e : events)
        EXPECT_TRUE(e.closed);
}

}  // namespace
}  // namespace pelorin::test
