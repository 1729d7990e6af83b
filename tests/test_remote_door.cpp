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
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelorin::test {
namespace {

using remote::Door;
using remote::DoorArrival;
using remote::DoorBoard;
using remote::DoorEvent;
using remote::LoginLines;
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
        // What it sends goes at once, whatever the door has acknowledged: no turn waits for it.
        const int on = 1;
        EXPECT_EQ(::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on), 0);
        peers.push_back(fd);
        return fd;
    }

    // Sends and waits until the door's side of the connection has it (its system acknowledged it):
    // a loaded machine may deliver loopback traffic after send() returns.
    static void send(int fd, const QByteArray &bytes)
    {
        ASSERT_EQ(::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL), bytes.size());
        for (int waited = 0; waited < 10'000; ++waited) {
            tcp_info info{};
            socklen_t size = sizeof info;
            ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size), 0);
            if (info.tcpi_unacked == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FAIL() << "never acknowledged";
    }

    // What the peer was told before the door closed its connection (empty with `open` when it is
    // still open and was told nothing). A close with what the peer sent unread is a reset.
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
                *open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
            return got;
        }
    }

    void closeArrivals()
    {
        for (DoorArrival &a : arrivals)
            if (a.fd >= 0)
                ::close(a.fd);
        arrivals.clear();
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

TEST_F(RemoteDoorTurnTest, ANewcomerOfAnAddressThatHoldsAPlaceIsRefusedWhileEveryPlaceIsInItsGraceAndTakesOneOnceOneIsOver)
{
    std::vector<int> waiting;
    for (int i = 0; i < kPlaces; ++i) {
        waiting.push_back(connectFrom("127.0.3." + std::to_string(i + 1)));
        door->turn(now += 10);
    }
    ASSERT_EQ(door->waiting(), kPlaces);
    now += RemoteServer::kLoginGraceMs / 2;
    // Its address holds a place already (one that holds none is read first, see below).
    const int refused = connectFrom("127.0.3.2");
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

// While every place is in its grace, an address that holds at least two more than a newcomer's
// gives its newest place to it: a flood from many addresses keeps out nobody whose address holds
// nothing, and the door evens the room out rather than taking turns.
TEST_F(RemoteDoorTurnTest, WhileEveryPlaceIsInItsGraceAnAddressHoldingFarMoreSharesItsNewest)
{
    std::vector<int> many;
    for (int i = 0; i < kPlaces - 1; ++i) {
        many.push_back(connectFrom("127.0.3.1"));
        door->turn(now += 10);
    }
    const int single = connectFrom("127.0.3.2");
    door->turn(now += 10);
    ASSERT_EQ(door->waiting(), kPlaces);

    struct Step {
        const char *from;
        bool in;
        int closed;  // which of `many` gave its place (-1: none)
    };
    const Step steps[] = {
        {"127.0.4.1", true, kPlaces - 2},  // holds none, 127.0.3.1 three: its newest goes
        {"127.0.3.2", false, -1},          // holds one, the most two
        {"127.0.4.1", false, -1},          // holds one now
        {"127.0.4.2", true, kPlaces - 3},  // holds none, 127.0.3.1 two
        {"127.0.4.3", true, -1},           // holds none, every address one: the newest goes
    };
    bool open = true;
    std::vector<int> came;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.from);
        const qint64 refusedBefore = door->refused();
        const int newcomer = connectFrom(step.from);
        came.push_back(newcomer);
        door->turn(now += 10);
        const QByteArray newcomerTold = told(newcomer, &open);
        EXPECT_EQ(open, step.in);
        EXPECT_EQ(newcomerTold, step.in ? QByteArray() : QByteArray(RemoteServer::kBusyNotice));
        EXPECT_EQ(door->refused(), refusedBefore + (step.in ? 0 : 1));
        if (step.closed >= 0) {
            EXPECT_EQ(told(many[size_t(step.closed)], &open), QByteArray(RemoteServer::kBusyNotice));
            EXPECT_FALSE(open);
        }
        EXPECT_EQ(door->waiting(), kPlaces);
    }
    EXPECT_EQ(eventsWith(QStringLiteral("ITS ADDRESS HOLDS THE MOST WAITING PLACES")), 2);
    // The last gave way to a newcomer whose address held nothing while every address held one: the
    // newest, the one of 127.0.4.2.
    EXPECT_EQ(told(came[3], &open), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_FALSE(open);
    EXPECT_EQ(eventsWith(QStringLiteral("ITS PLACE WENT TO A NEWER CONNECTION")), 1);
    // The oldest of the address and the other one kept theirs, told nothing.
    for (int fd : {many[0], single}) {
        EXPECT_TRUE(told(fd, &open).isEmpty());
        EXPECT_TRUE(open);
    }
    EXPECT_LT(now - 1'000'000, RemoteServer::kLoginGraceMs);
}

// A newcomer from an address that holds no place is never refused for room before it is read:
// with every place in its grace, what came with it is read first (a login leaves the room at once),
// and one that stays gets the place of a login that waits out its address's failures, else of one
// told its password is wrong, else of the newest stranger; the one that gives way is told so. Only
// a newcomer whose own login waits (or was refused) takes no place of a stranger in its grace.
TEST_F(RemoteDoorTurnTest, ANewcomerOfAnAddressThatHoldsNoPlaceIsReadAndGivenAPlaceInAFullRoom)
{
    enum class Held { Silent, LoginWaits, ToldWrong };
    enum class Sends { Nothing, Password, WaitedLogin };
    struct Case {
        const char *name;
        Held held;     // what the room's second connection is
        Sends sends;   // what the newcomer sent before the door took it
        int gaveWay;   // which of the room was closed for it (-1: none)
        bool in;       // the newcomer was handed over or holds a place
        const char *line;
    };
    const Case cases[] = {
        {"silent strangers: the newest gives way", Held::Silent, Sends::Nothing, kPlaces - 1, true,
         "NOT LOGGED IN, ITS PLACE WENT TO A NEWER CONNECTION"},
        {"a login that waits gives way first", Held::LoginWaits, Sends::Nothing, 1, true,
         "ITS LOGIN WAITED, ITS PLACE WENT TO A NEW CONNECTION"},
        {"one told its password is wrong gives way", Held::ToldWrong, Sends::Nothing, 1, true,
         "LOGIN REFUSED, ITS PLACE WENT TO A NEW CONNECTION"},
        {"a password with the connect needs no place", Held::Silent, Sends::Password, -1, true, nullptr},
        {"a waiting login of the newcomer takes no stranger's place", Held::Silent, Sends::WaitedLogin, -1, false,
         "CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE"},
        {"a waiting login of the newcomer takes a waiting one's place", Held::LoginWaits, Sends::WaitedLogin, 1, true,
         "ITS LOGIN WAITED, ITS PLACE WENT TO A NEW CONNECTION"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        makeDoor(kPlaces);
        events.clear();
        closeArrivals();
        board.clearHanded();  // what the case before handed over was taken
        board.setGuestsDisabled(c.held == Held::ToldWrong);
        const auto address = [n](int i) { return "127.0." + std::to_string(20 + n) + "." + std::to_string(i + 1); };
        std::vector<int> room;
        for (int i = 0; i < kPlaces; ++i) {
            room.push_back(connectFrom(address(i)));
            door->turn(now += 10);
        }
        if (c.held == Held::LoginWaits)
            book.noteFailure(QString::fromStdString(address(1)), now);
        if (c.held != Held::Silent) {
            send(room[1], remote::loginText(QStringLiteral("nop")));
            door->turn(now += 10);
            const QByteArray first = told(room[1]);
            EXPECT_TRUE(first.startsWith(c.held == Held::LoginWaits ? RemoteServer::kPausedNotice
                                                                    : RemoteServer::kWrongNotice))
                << first.toStdString();
        }
        ASSERT_EQ(door->waiting(), kPlaces);
        events.clear();
        const std::string from = address(kPlaces + 10);
        if (c.sends == Sends::WaitedLogin)
            book.noteFailure(QString::fromStdString(from), now);
        const int newcomer = connectFrom(from);
        if (c.sends != Sends::Nothing)
            send(newcomer, remote::loginText(QStringLiteral("abc")));
        const qint64 refusedBefore = door->refused();
        door->turn(now += 10);
        bool open = true;
        const QByteArray newcomerTold = told(newcomer, &open);
        EXPECT_EQ(door->refused(), refusedBefore + (c.in ? 0 : 1));
        if (c.sends == Sends::Password) {
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(arrivals[0].rights, DoorArrival::Rights::Full);
            EXPECT_TRUE(newcomerTold.isEmpty());
        } else if (c.in) {
            EXPECT_TRUE(open);
            EXPECT_TRUE(arrivals.empty());
        } else {
            EXPECT_FALSE(open);
            EXPECT_TRUE(newcomerTold.endsWith(RemoteServer::kBusyNotice)) << newcomerTold.toStdString();
        }
        EXPECT_EQ(door->waiting(), kPlaces);
        for (int i = 0; i < kPlaces; ++i) {
            const QByteArray got = told(room[size_t(i)], &open);
            if (i == c.gaveWay) {
                EXPECT_TRUE(got.endsWith(RemoteServer::kBusyNotice)) << i;
                EXPECT_FALSE(open) << i;
            } else {
                EXPECT_TRUE(got.isEmpty()) << i;
                EXPECT_TRUE(open) << i;
            }
        }
        if (c.line) {
            EXPECT_EQ(eventsWith(QLatin1String(c.line)), 1);
        } else {
            EXPECT_TRUE(events.empty());
        }
        // A newcomer that kept its place logs in when its login comes (or its wait is over).
        if (c.in && c.sends == Sends::Nothing) {
            send(newcomer, remote::loginText(QStringLiteral("abc")));
            door->turn(now += 10);
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(arrivals[0].rights, DoorArrival::Rights::Full);
        }
        if (c.in && c.sends == Sends::WaitedLogin) {
            ASSERT_GT(door->nextWake(), now);
            door->turn(now = door->nextWake());
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(arrivals[0].address, QString::fromStdString(from));
        }
        closeArrivals();
    }
}

// A login that waits out its address's failures has no login deadline: however long its wait (a
// burst of failures over all addresses makes it a minute), it is judged when the wait ends, a right
// one let in, a wrong one told so; nothing closes it at the deadline in silence.
TEST_F(RemoteDoorTurnTest, ALoginThatWaitsPastTheLoginDeadlineIsJudgedWhenItsWaitEnds)
{
    struct Case {
        const char *password;
        bool guestsDisabled;
        bool handed;
        QByteArray toldAtTheEnd;
    };
    const Case cases[] = {
        {"abc", true, true, {}},
        {"nop", false, true, {}},
        {"nop", true, false, RemoteServer::kWrongNotice},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.password) + (c.guestsDisabled ? ", guests not let in" : ", guests let in"));
        ++n;
        makeDoor(kPlaces);
        events.clear();
        closeArrivals();
        board.clearHanded();
        board.setGuestsDisabled(c.guestsDisabled);
        // A burst over other addresses, and one failure of this one.
        for (int i = 0; i < RemoteServer::kMaxFailedLoginsAll; ++i)
            book.noteFailure(QStringLiteral("127.0.9.%1").arg(i + 1), now);
        const std::string address = "127.0.30." + std::to_string(n);
        book.noteFailure(QString::fromStdString(address), now);
        const int peer = connectFrom(address);
        send(peer, remote::loginText(QString::fromLatin1(c.password)));
        door->turn(now += 10);
        const qint64 came = now;
        bool open = true;
        const QByteArray first = told(peer, &open);
        ASSERT_TRUE(first.startsWith(RemoteServer::kPausedNotice)) << first.toStdString();
        const qint64 end = door->nextWake();
        ASSERT_GT(end - came, RemoteServer::kLoginDeadlineMs);
        // No deadline for it; the turns of the door go on, a second apart, past the deadline.
        EXPECT_EQ(door->nextDeadline(), -1);
        for (now += 1000; now < end; now += 1000) {
            door->turn(now);
            ASSERT_TRUE(told(peer, &open).isEmpty());
            ASSERT_TRUE(open) << now - came;
        }
        EXPECT_EQ(eventsWith(QStringLiteral("NO LOGIN WITHIN")), 0);
        EXPECT_TRUE(arrivals.empty());
        // The burst went on meanwhile: at the end of its wait it waits on, told how long again.
        for (int i = 0; i < RemoteServer::kMaxFailedLoginsAll; ++i)
            book.noteFailure(QStringLiteral("127.0.10.%1").arg(i + 1), now);
        door->turn(now = end);
        EXPECT_TRUE(arrivals.empty());
        const QByteArray again = told(peer, &open);
        ASSERT_TRUE(again.startsWith(RemoteServer::kPausedNotice)) << again.toStdString();
        EXPECT_TRUE(open);
        const qint64 later = door->nextWake();
        ASSERT_GT(later, end);
        EXPECT_EQ(again, QByteArray(RemoteServer::kPausedNotice) + QByteArray::number((later - end + 999) / 1000) +
                             "\r\n");
        const qint64 firstEnd = end;
        for (now += 1000; now < later; now += 1000) {
            door->turn(now);
            ASSERT_TRUE(told(peer, &open).isEmpty());
            ASSERT_TRUE(open) << now - firstEnd;
        }
        const qint64 final = later;
        door->turn(now = final);
        EXPECT_EQ(arrivals.size(), c.handed ? 1u : 0u);
        if (c.handed) {
            EXPECT_EQ(arrivals[0].rights,
                      QByteArray(c.password) == "abc" ? DoorArrival::Rights::Full : DoorArrival::Rights::Guest);
            // It waited as told: as a station its silence counts from its judgement.
            EXPECT_EQ(arrivals[0].lastData, final);
            EXPECT_EQ(door->waiting(), 0);
        } else {
            EXPECT_EQ(told(peer, &open), c.toldAtTheEnd);
            // Its deadline long over, it goes at the next turn, told why already.
            door->turn(now += 10);
            EXPECT_EQ(door->waiting(), 0);
            EXPECT_EQ(told(peer, &open), QByteArray());
            EXPECT_FALSE(open);
        }
        closeArrivals();
    }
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
        // (its newcomer's login is read before it may be refused for its address)
        {"the address holds the most beside the door's", RemoteServer::kMaxPerAddress - 1, 0, false, {}, nullptr},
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

// A stranger is read no further than a login line may be: more without a whole login line closes it
// in the turn that reads it, told its login is wrong, whatever came after; a waiting client's
// keep-alives, each a whole login line, are no such thing however many come.
TEST_F(RemoteDoorTurnTest, AConnectionThatSendsMoreThanALoginLineWithoutOneIsClosedAtOnce)
{
    const QByteArray right = remote::loginText(QStringLiteral("abc"));
    const QByteArray keepAlive = "station.example.org/40000" + right + "ONLINE:";
    const QByteArray longLine = "PW:" + QByteArray(64 * 1024, 'A');
    struct Case {
        const char *name;
        QByteArray sent;
        bool mustWait;  // its address failed a moment ago: its login waits in the room
        bool closed;
        bool handed;
    };
    const Case cases[] = {
        {"a 64 kB line after the login token", longLine, false, true, false},
        {"a 64 kB line after the login token, its login waits", longLine, true, true, false},
        {"the password after junk, past the bound", QByteArray(LoginLines::kMost - 2, 'x') + right, false, true, false},
        {"the password after junk, within the bound", QByteArray(LoginLines::kMost - right.size(), 'x') + right, false,
         false, true},
        {"a waiting login's keep-alives", keepAlive.repeated(2 * LoginLines::kMost / keepAlive.size()), true, false,
         false},
    };
    makeDoor(16);
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.6." + std::to_string(++n);
        events.clear();
        closeArrivals();
        if (c.mustWait)
            book.noteFailure(QString::fromStdString(address), now);
        const int peer = connectFrom(address);
        send(peer, c.sent);
        door->turn(now += 10);
        bool open = true;
        const QByteArray peerTold = told(peer, &open);
        EXPECT_EQ(open, !c.closed);
        EXPECT_EQ(arrivals.size(), c.handed ? 1u : 0u);
        if (c.closed) {
            EXPECT_EQ(peerTold, QByteArray(RemoteServer::kWrongNotice));
            ASSERT_EQ(events.size(), 1u);
            EXPECT_TRUE(events[0].closed);
            EXPECT_EQ(events[0].event,
                      QStringLiteral(" ### CLIENT CLOSED: MORE THAN %1 BYTES WITHOUT A LOGIN ").arg(LoginLines::kMost));
        } else {
            EXPECT_FALSE(peerTold.contains(RemoteServer::kWrongNotice));
        }
    }
    EXPECT_EQ(door->waiting(), 1);
}

// An address that holds every connection it may without full rights (its guests at the stations, or
// a shared address's idle connections in the room) may still log in with full rights: its
// newcomer's login is read before it is refused, and a refusal is told in words. One waits over the
// limit at a time.
TEST_F(RemoteDoorTurnTest, AnAddressAtItsLimitIsReadBeforeItIsRefused)
{
    const int full = int(DoorArrival::Rights::Full);
    struct Case {
        const char *name;
        bool guestsAtStations;  // else idle in the room
        bool guestsDisabled;
        const char *password;  // nullptr: none yet
        int handed;            // -1: nothing; else the rights
        QByteArray told;
        bool open;  // still open: waiting, or handed over
    };
    const Case cases[] = {
        {"the password, its guests at the stations", true, false, "abc", full, {}, true},
        {"the password, its idle ones in the room", false, false, "abc", full, {}, true},
        {"a wrong one", true, false, "nope", -1, RemoteServer::kBusyNotice, false},
        {"a wrong one while guests are not let in", true, true, "nope", -1, RemoteServer::kWrongNotice, false},
        {"no login yet", true, false, nullptr, -1, {}, true},
    };
    makeDoor(16);
    int n = 0, newcomer = -1;
    std::string address;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        address = "127.0.9." + std::to_string(++n);
        const QString key = QString::fromStdString(address);
        events.clear();
        closeArrivals();
        board.setGuestsDisabled(c.guestsDisabled);
        if (c.guestsAtStations) {
            board.setHeld(key, RemoteServer::kMaxPerAddress);
        } else {
            for (int i = 0; i < RemoteServer::kMaxPerAddress; ++i)
                connectFrom(address);
            door->turn(now += 10);
        }
        const int waitingBefore = door->waiting();
        newcomer = connectFrom(address);
        door->turn(now += 10);
        EXPECT_EQ(door->waiting(), waitingBefore + 1);
        if (c.password) {
            send(newcomer, remote::loginText(QString::fromLatin1(c.password)));
            door->turn(now += 10);
        }
        bool open = true;
        EXPECT_EQ(told(newcomer, &open), c.told);
        EXPECT_EQ(open, c.open);
        ASSERT_EQ(arrivals.size(), c.handed >= 0 ? 1u : 0u);
        if (c.handed >= 0) {
            EXPECT_EQ(int(arrivals[0].rights), c.handed);
            EXPECT_TRUE(events.empty());
        } else if (!c.open) {
            EXPECT_EQ(door->waiting(), waitingBefore);
            EXPECT_EQ(eventsWith(QStringLiteral("CONNECTION REFUSED: 4 CONNECTIONS WITHOUT FULL ACCESS FROM THIS "
                                                "ADDRESS")),
                      1);
        }
        board.setGuestsDisabled(false);
    }
    // A newer one of the address takes the place of the one that waits over the limit, which is
    // told to try again.
    const int newer = connectFrom(address);
    door->turn(now += 10);
    bool open = true;
    EXPECT_EQ(told(newcomer, &open), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_FALSE(open);
    EXPECT_TRUE(told(newer, &open).isEmpty());
    EXPECT_TRUE(open);
    send(newer, remote::loginText(QStringLiteral("abc")));
    closeArrivals();
    door->turn(now += 10);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].rights, DoorArrival::Rights::Full);
    for (int i = 1; i <= n; ++i)
        board.setHeld(QStringLiteral("127.0.9.%1").arg(i), 0);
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

// A login is judged at the door: what is handed over comes with the rights it was judged to have,
// and a wrong one that can be no guest never leaves the door.
TEST_F(RemoteDoorTurnTest, ALoginIsJudgedAtTheDoorAndOnlyWhatHasAPlaceIsHandedOver)
{
    struct Case {
        const char *name;
        bool guestsDisabled;
        int logged;         // stations logged in, of 8
        bool failedBefore;  // the address failed a moment ago
        const char *password;
        int handed;  // -1: nothing; else the rights
        QByteArray told;
        bool open;  // still waiting at the door
        const char *line;
        int guests = 0;  // of the stations logged in, guests
    };
    const int full = int(DoorArrival::Rights::Full), guest = int(DoorArrival::Rights::Guest);
    const Case cases[] = {
        {"the password", false, 0, false, "abc", full, {}, false, nullptr},
        {"a wrong one while a guest has a place", false, 6, false, "nope", guest, {}, false, nullptr},
        {"a wrong one when only the last place is left", false, 7, false, "nope", -1, RemoteServer::kFullNotice, false,
         "GUEST LOGIN REFUSED: SERVER FULL, THE LAST PLACE IS KEPT FOR FULL ACCESS"},
        {"the password when every place is taken", false, 8, false, "abc", -1, RemoteServer::kFullNotice, false,
         "LOGIN REFUSED: SERVER FULL (8 STATIONS LOGGED IN)"},
        {"the password when every place is taken, one by a guest", false, 8, false, "abc", full, {}, false, nullptr, 1},
        {"a wrong one when every place is taken, one by a guest", false, 8, false, "nope", -1,
         RemoteServer::kFullNotice, false, "GUEST LOGIN REFUSED: SERVER FULL, THE LAST PLACE IS KEPT FOR FULL ACCESS",
         1},
        {"a wrong one while guests are not let in", true, 0, false, "nope", -1, RemoteServer::kWrongNotice, true,
         "LOGIN REFUSED: WRONG PASSWORD, GUESTS DISABLED"},
        {"the password of an address that failed a moment ago", false, 0, true, "abc", -1,
         QByteArray(RemoteServer::kPausedNotice) + "1\r\n", true, "LOGIN WAITS: FAILED LOGINS BEFORE"},
    };
    int n = 0, staying = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string address = "127.0.7." + std::to_string(++n);
        events.clear();
        arrivals.clear();
        // Taken in while the stations had room; then they fill as the case says.
        board.publish(0, 8, {}, 0);
        const int peer = connectFrom(address);
        door->turn(now += 10);
        board.publish(c.logged, 8, {}, 0, {}, c.guests);
        board.setGuestsDisabled(c.guestsDisabled);
        if (c.failedBefore)
            book.noteFailure(QString::fromStdString(address), now);
        const qint64 failed = book.failed();
        send(peer, remote::loginText(QString::fromLatin1(c.password)));
        door->turn(now += 10);
        bool open = true;
        EXPECT_EQ(told(peer, &open), c.told);
        staying += c.open ? 1 : 0;
        EXPECT_EQ(door->waiting(), staying);
        EXPECT_EQ(book.failed(), failed + (QByteArray(c.password) == "abc" ? 0 : 1));
        if (c.handed >= 0) {
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(int(arrivals[0].rights), c.handed);
            EXPECT_EQ(arrivals[0].commands.at(0).token->text, remote::kLoginToken);
            EXPECT_TRUE(events.empty());
            ::close(std::exchange(arrivals[0].fd, -1));
            // The server has taken it.
            board.publish(0, 8, {}, 0, {{arrivals[0].key, c.handed == full}});
            continue;
        }
        EXPECT_TRUE(arrivals.empty());
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].closed, !c.open);
        EXPECT_TRUE(events[0].event.contains(QLatin1String(c.line))) << events[0].event.toStdString();
        if (!c.open) {
            EXPECT_FALSE(open);
        }
    }
    // The login that waits is judged when its wait is over, and let in.
    ASSERT_EQ(door->waiting(), 2);
    const qint64 due = door->nextWake();
    ASSERT_GT(due, now);
    EXPECT_LE(due, now + RemoteServer::kFirstRetryMs);
    door->turn(due - 1);
    EXPECT_TRUE(arrivals.empty());
    door->turn(due);
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].rights, DoorArrival::Rights::Full);
    // Handed with its login, which the stations grant the rights by.
    ASSERT_EQ(arrivals[0].commands.size(), 1u);
    EXPECT_EQ(arrivals[0].commands[0].token->text, remote::kLoginToken);
    EXPECT_EQ(arrivals[0].address, QStringLiteral("127.0.7.%1").arg(n));
    EXPECT_EQ(door->nextWake(), -1);
}

TEST_F(RemoteDoorTurnTest, AWrongLoginWithGuestsDisabledIsRefusedOnceAndItsConnectionMayStillLogIn)
{
    board.setGuestsDisabled(true);
    const int peer = connectFrom("127.0.7.1");
    send(peer, remote::loginText(QStringLiteral("nope")));
    door->turn(now += 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].listed, QStringLiteral("LOGIN REFUSED - GUESTS DISABLED"));
    EXPECT_EQ(told(peer), QByteArray(RemoteServer::kWrongNotice));
    // Its keep-alive repeats the same login: no new guess, no new line, no wait.
    send(peer, "host/1234" + remote::loginText(QStringLiteral("nope")) + "ONLINE:");
    door->turn(now += 10);
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(book.failed(), 1);
    EXPECT_TRUE(told(peer).isEmpty());
    // Another password a moment later waits, told how long; then it is judged.
    send(peer, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
    door->turn(now += 10);
    EXPECT_EQ(told(peer), QByteArray(RemoteServer::kPausedNotice) + "1\r\n");
    EXPECT_TRUE(arrivals.empty());
    door->turn(now = door->nextWake());
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].rights, DoorArrival::Rights::Full);
    EXPECT_EQ(door->waiting(), 0);
}

// What the door has handed over and the server has not taken yet holds its places: in the room, of
// its address and of the stations.
TEST_F(RemoteDoorTurnTest, WhatIsHandedCountsTowardEveryBoundUntilItIsTaken)
{
    makeDoor(RemoteServer::kMaxPerAddress + 1);
    board.publish(0, RemoteServer::kMaxPerAddress + 1, {}, 0);
    // Guests from one address, handed and not taken: its limit is reached.
    for (int i = 0; i < RemoteServer::kMaxPerAddress; ++i) {
        send(connectFrom("127.0.8.1"), remote::loginText(QStringLiteral("guest%1").arg(i)));
        door->turn(now += 10);
    }
    // (each after the first waits for its address's failure; they are let in as they are judged)
    for (int i = 0; i < 8 && int(arrivals.size()) < RemoteServer::kMaxPerAddress; ++i)
        door->turn(now = std::max(now + 10, door->nextWake()));
    ASSERT_EQ(int(arrivals.size()), RemoteServer::kMaxPerAddress);
    EXPECT_EQ(board.held(QStringLiteral("127.0.8.1")), RemoteServer::kMaxPerAddress);
    EXPECT_EQ(board.waiting(), RemoteServer::kMaxPerAddress);
    // One more of the address waits over its limit for its login (which may have full rights), in
    // the last place of the room; then it goes.
    const int more = connectFrom("127.0.8.1");
    door->turn(now += 10);
    bool open = true;
    EXPECT_TRUE(told(more, &open).isEmpty());
    EXPECT_TRUE(open);
    EXPECT_EQ(door->waiting(), 1);
    ::shutdown(more, SHUT_WR);
    door->turn(now += 10);
    EXPECT_EQ(door->waiting(), 0);
    // The room: the handed ones and one waiting fill it, all in their grace; a newcomer of an
    // address that holds a place is refused.
    const int waiting = connectFrom("127.0.8.2");
    door->turn(now += 10);
    const int refused = connectFrom("127.0.8.2");
    door->turn(now += 10);
    EXPECT_EQ(told(refused, &open), QByteArray(RemoteServer::kBusyNotice));
    EXPECT_FALSE(open);
    // The stations: with the handed ones, one place is left, for full rights only; once it is
    // taken, each handed guest still gives its place to full rights, and then none is left.
    EXPECT_FALSE(board.guestPlace());
    EXPECT_FALSE(board.full());
    std::vector<std::pair<QString, bool>> taken;
    for (int i = 0; i <= RemoteServer::kMaxPerAddress; ++i) {
        EXPECT_FALSE(board.full()) << i;
        board.handed(QStringLiteral("127.0.8.9"), true);
        taken.emplace_back(QStringLiteral("127.0.8.9"), true);
    }
    EXPECT_TRUE(board.full());
    EXPECT_FALSE(board.guestPlace());
    // Taken by the server (and counted among its connections by what it publishes): they hold no
    // places of the room any more.
    for (const DoorArrival &a : arrivals)
        taken.emplace_back(a.key, false);
    board.publish(0, RemoteServer::kMaxPerAddress + 1, {}, 0, taken);
    EXPECT_EQ(board.held(QStringLiteral("127.0.8.1")), 0);
    EXPECT_EQ(board.waiting(), 0);
    const int later = connectFrom("127.0.8.4");
    door->turn(now += 10);
    EXPECT_TRUE(told(later, &open).isEmpty());
    EXPECT_TRUE(open);
    EXPECT_TRUE(told(waiting, &open).isEmpty());
    EXPECT_TRUE(open);
}

// A newcomer is refused only while every place is held by a connection in its grace: one whose peer
// has reset it holds none, also when the room has more to read than a turn reads.
TEST_F(RemoteDoorTurnTest, APlaceHeldByAResetConnectionIsFreeBeforeANewcomerIsRefused)
{
    constexpr int kRoom = RemoteServer::kReadsATurn * 2;
    makeDoor(kRoom);
    std::vector<int> waiting;
    for (int i = 0; i < kRoom; ++i)
        waiting.push_back(connectFrom("127.0.9." + std::to_string(i + 1)));
    while (door->waiting() < kRoom)
        door->turn(now += 1);
    // The newcomer comes first, then more of the room has something to say than a turn reads, and
    // last one of them is reset by its peer.
    const int newcomer = connectFrom("127.0.10.1");
    for (int i = 0; i + 1 < kRoom; ++i)
        send(waiting[size_t(i)], "ONLINE:\r\n");
    const linger reset{1, 0};
    ASSERT_EQ(setsockopt(waiting.back(), SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
    ::close(waiting.back());
    peers.erase(std::find(peers.begin(), peers.end(), waiting.back()));
    door->turn(now += 1);
    bool open = true;
    EXPECT_TRUE(told(newcomer, &open).isEmpty());
    EXPECT_TRUE(open);
    EXPECT_EQ(door->refused(), 0);
    EXPECT_EQ(door->waiting(), kRoom);
}

// Out of descriptors, the listener takes connections again after its pause, not a second later.
TEST_F(RemoteDoorTurnTest, AfterRunningOutOfDescriptorsTheDoorTakesConnectionsAgainAfterItsPause)
{
    const int peer = connectFrom("127.0.11.1");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Every descriptor the process may open is taken.
    std::vector<int> taken;
    rlimit low = before;
    low.rlim_cur = std::min<rlim_t>(before.rlim_cur, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    for (int fd; (fd = ::dup(listener)) >= 0;)
        taken.push_back(fd);
    door->turn(now);
    for (int fd : taken)
        ::close(fd);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &before), 0);
    EXPECT_EQ(door->waiting(), 0);
    EXPECT_EQ(door->nextWake(), now + 100);
    door->turn(now + 99);
    EXPECT_EQ(door->waiting(), 0);
    door->turn(now + 100);
    EXPECT_EQ(door->waiting(), 1);
    EXPECT_EQ(door->nextWake(), -1);
    bool open = true;
    EXPECT_TRUE(told(peer, &open).isEmpty());
    EXPECT_TRUE(open);
}

TEST(LineTally, OfEachKindAMinutesFirstLinesAreWrittenAndTheRestCountedWhicheverThreadAsks)
{
    using remote::LineTally;
    constexpr int kPerMinute = 3;
    constexpr qint64 kMinute = 60'000;
    LineTally tally(kPerMinute, kMinute);
    // Two threads at once, as the door's thread and the stations' thread: 2 x 1,000 lines of one
    // kind from 300 addresses, and a list line of the same kind, which is a kind of its own.
    std::atomic<int> written{0};
    const auto flood = [&](int first) {
        for (int i = 0; i < 1000; ++i)
            written += tally.admit(false, QStringLiteral("REFUSED"),
                                   QStringLiteral("127.9.0.%1").arg((first + i) % 300), 1000) ? 1 : 0;
    };
    std::thread other(flood, 0);
    flood(500);
    other.join();
    EXPECT_EQ(written.load(), kPerMinute);
    EXPECT_TRUE(tally.admit(true, QStringLiteral("REFUSED"), QStringLiteral("127.9.0.1"), 1000));
    EXPECT_TRUE(tally.take(false, 1000 + kMinute - 1).empty());

    // The minute ends when a line of its kind comes after it, and its count waits to be taken.
    EXPECT_TRUE(tally.admit(false, QStringLiteral("REFUSED"), QStringLiteral("127.9.0.1"), 1000 + kMinute + 500));
    std::vector<LineTally::Summary> ended = tally.take(false, 1000 + kMinute + 500);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_FALSE(ended[0].list);
    EXPECT_EQ(ended[0].kind, QStringLiteral("REFUSED"));
    EXPECT_EQ(ended[0].more, 2000 - kPerMinute);
    EXPECT_EQ(ended[0].addresses, 300);
    EXPECT_EQ(ended[0].seconds, 61);

    // The addresses counted are bounded; the lines are all counted. Every minute ends at a stop.
    for (int i = 0; i < 5000; ++i)
        tally.admit(false, QStringLiteral("WAITS"), QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250), 2000);
    ended = tally.take(true, 2000);
    ASSERT_EQ(ended.size(), 1u);  // of the three kinds, WAITS alone counted lines it did not write
    EXPECT_EQ(ended[0].kind, QStringLiteral("WAITS"));
    EXPECT_EQ(ended[0].more, 5000 - kPerMinute);
    EXPECT_EQ(ended[0].addresses, LineTally::kCountedAddresses);
    EXPECT_TRUE(tally.take(true, 3000).empty());
    EXPECT_TRUE(tally.admit(false, QStringLiteral("WAITS"), QStringLiteral("10.0.0.1"), 3000));
}

}  // namespace
}  // namespace pelorin::test
