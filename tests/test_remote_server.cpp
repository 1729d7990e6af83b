// The remote-control server on 127.0.0.1 with raw sockets as its peers, in this process: logins and
// rights, the frames the commands put on the CAT port (read from the simulator), the release of a
// transmitter a dropped connection keyed, the status lines, and a fuzz run. Every timed step of the
// server runs on the virtual clock.
#include "core/CatFrame.h"
#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "remote/ServerWindow.h"
#include "tests/Fixture.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace pelorin::test {
namespace {

using remote::RemoteServer;

// The bytes come in as int because a value such as 0x88 does not fit a signed char and would be
// refused in a braced list of char. The cast keeps the low eight bits of each.
QByteArray frameBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A CAT frame here is five bytes with the operation in the last one. Keying and releasing differ
// only in the top bit of that byte, 0x08 against 0x88, and the four bytes before it are zero.
const QByteArray kPttOn = frameBytes({0, 0, 0, 0, 0x08});
const QByteArray kPttOff = frameBytes({0, 0, 0, 0, 0x88});

// ---- The protocol alone ---------------------------------------------------------------------------

TEST(RemoteProtocol, LoginPadsThePasswordWithZToTenCharacters)
{
    // The password is filled up to ten characters: "abc" gets seven Z, an empty one ten, and one
    // that already has ten gets none. The line is therefore 15 bytes in each of these cases, "PW:"
    // and the line end included.
    EXPECT_EQ(remote::loginText(QStringLiteral("abc")), QByteArray("PW:abcZZZZZZZ\r\n"));
    EXPECT_EQ(remote::loginText(QString()), QByteArray("PW:ZZZZZZZZZZ\r\n"));
    EXPECT_EQ(remote::loginText(QStringLiteral("0123456789")), QByteArray("PW:0123456789\r\n"));
}

// Feeds one read and joins each command's token and value again, so that the tests can compare
// plain strings. The token text is copied by its length, which does not rely on a terminating
// zero.
QStringList scan(remote::CommandScanner &s, const QByteArray &bytes)
{
    QStringList out;
    for (const remote::Command &c : s.feed(bytes))
        out << QString::fromLatin1(QByteArray(c.token->text.data(), qsizetype(c.token->text.size())) + c.value);
    return out;
}

TEST(RemoteProtocol, ScannerFindsEveryCommandInOrderAndNeverLooksInsideAValue)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> reads;
        QStringList found;
    };
    // Each row gives the reads as they arrive and the commands expected from them. In the row with
    // stray bytes "ONLINE:host/1234" is passed over without being reported, and the TXOFF: right
    // behind it is still found although no line end parts them.
    const Case cases[] = {
        {"two commands in one read", {"TXON:\r\nTXOFF:\r\n"}, {"TXON:", "TXOFF:"}},
        {"order as sent", {"USB_1:\r\nLSB_1:\r\n"}, {"USB_1:", "LSB_1:"}},
        {"the longer token wins", {"KHZplus_1:\r\nMHZminus_2:\r\n"}, {"KHZplus_1:", "MHZminus_2:"}},
        {"token split across reads", {"TX", "OFF:\r\n"}, {"TXOFF:"}},
        {"value split across reads", {"VFO1:145.5", "00.000\r\n"}, {"VFO1:145.500.000"}},
        {"a command inside the password is not run", {"PW:TXON:ZZZZZ\r\n"}, {"PW:TXON:ZZZZZ"}},
        {"the value ends at the line end", {"VFO1:7.050.000\r\nTXOFF:\r\n"}, {"VFO1:7.050.000", "TXOFF:"}},
        {"a frequency ends at its last digit", {"VFO1:7.050.000TXOFF:"}, {"VFO1:7.050.000", "TXOFF:"}},
        {"stray bytes are skipped", {QByteArray("\x01\x02zzONLINE:host/1234TXOFF:", 26)}, {"TXOFF:"}},
        {"rotor values without fill", {"AZROTOR:45ELROTOR:10OFFOFF:\r\n"}, {"AZROTOR:45", "ELROTOR:10", "OFFOFF:"}},
    };
    for (const Case &c : cases) {
        // A new scanner for each case, as it keeps the unfinished end of a read. Within a case the
        // reads share one, which is how "TX" and then "OFF:" become a single TXOFF:.
        remote::CommandScanner s;
        QStringList found;
        for (const QByteArray &r : c.reads)
            found += scan(s, r);
        EXPECT_EQ(found, c.found) << c.name;
    }
}

TEST(RemoteProtocol, ScannerKeepsNoMoreThanOneTokenOfAnEndlessLine)
{
    remote::CommandScanner s;
    // One MiB of a letter that can begin a token, with no line end. The scanner may drop what can
    // no longer become a command but has to keep the tail that still could, and that tail has to
    // stay within kMaxPending.
    QByteArray line(1 << 20, 'A');
    EXPECT_TRUE(scan(s, line).isEmpty());
    EXPECT_LE(s.pending().size(), remote::CommandScanner::kMaxPending);
    EXPECT_EQ(scan(s, "M_1:\r\n"), QStringList{"AM_1:"});  // the kept "A" starts a token
}

// Whole login lines, however many and however cut, keep a connection within the bound; anything
// else passes it at its bound's next byte, and stays past it.
TEST(RemoteProtocol, LoginLinesBoundWhatComesWithoutAWholeLoginLine)
{
    using remote::LoginLines;
    const QByteArray login = remote::loginText(QStringLiteral("abc"));
    const QByteArray keepAlive = "station.example.org/40000" + login + "ONLINE:";
    struct Case {
        const char *name;
        std::vector<QByteArray> reads;
        bool within;
    };
    // "ONLINE:" with its line end is nine bytes, so kMost / 8 of them come to about nine eighths
    // of the bound. In the row with the cut token, kMost - 20 + 1 + 7 bytes are still within it.
    // The 500 that follow would pass it if the login line put together from both reads did not
    // start the count again.
    const Case cases[] = {
        {"keep-alives, a byte at a time",
         [&] {
             std::vector<QByteArray> bytes;
             for (char c : keepAlive.repeated(40))
                 bytes.emplace_back(1, c);
             return bytes;
         }(),
         true},
        {"the bound exactly", {QByteArray(LoginLines::kMost, 'x')}, true},
        {"one more", {QByteArray(LoginLines::kMost, 'x'), "x"}, false},
        {"lines without a login", {QByteArray("ONLINE:\r\n").repeated(LoginLines::kMost / 8)}, false},
        {"the token cut between reads",
         {QByteArray(LoginLines::kMost - 20, 'x') + "P", "W:abc\r\n", QByteArray(500, 'x')},
         true},
        {"a login line after the bound was passed", {QByteArray(LoginLines::kMost + 1, 'x'), login}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LoginLines lines;
        bool within = true;
        // feed() stands on the left of the && so that it runs for each read, also after one has
        // failed. The other way round, the reads after the first failure would be skipped, and the
        // row with a login line after the bound would not test anything.
        for (const QByteArray &r : c.reads)
            within = lines.feed(r) && within;
        EXPECT_EQ(within, c.within);
        EXPECT_EQ(lines.over(), !c.within);
    }
}

TEST(RemoteProtocol, LogTextShowsControlCharacters)
{
    // Each control character becomes its code as two upper-case hex digits in angle brackets, so
    // that text from a peer cannot break a log line in two: carriage return is <0D>, line feed
    // <0A>, escape <1B>.
    EXPECT_EQ(remote::escapeControls(QStringLiteral("a\r\nb\x1b")), QStringLiteral("a<0D><0A>b<1B>"));
}

// ---- The server with raw peers --------------------------------------------------------------------

class RemoteServerTest : public ::testing::Test {
protected:
    // The order matters. The settings folder is moved to the temporary directory before anything
    // is saved, the plain password is stored before the server exists, and the simulator's factory
    // is set before the radio opens its port. Otherwise the test would touch the user's settings
    // or a real port.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                            QStringLiteral("abc"));
        CommPort::setBackendFactory(link.factory());
        radio = radioWithCatOn(link);
        ASSERT_TRUE(radio->port()->portOpen());
        server = std::make_unique<RemoteServer>(radio.get());
        QObject::connect(server.get(), &RemoteServer::logLine, [this](const QString &l) { log << l; });
        QObject::connect(server.get(), &RemoteServer::listLine, [this](const QString &l) { list << l; });
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
    }

    // Taken down in the reverse order of use: the server holds a plain pointer to the radio and
    // its signals write to the fixture's lists, so it goes before both. The factory belongs to
    // this fixture's link and is cleared so that the next test does not inherit it.
    void TearDown() override
    {
        peers.clear();
        server.reset();
        radio.reset();
        CommPort::setBackendFactory({});
    }

    QList<QByteArray> writes() const { return writesOf(link); }

    // A peer from 127.0.0.1 or the loopback address `from`.
    QTcpSocket *connectPeer(const QString &from = QString())
    {
        auto socket = std::make_unique<QTcpSocket>();
        if (!from.isEmpty()) {
            EXPECT_TRUE(socket->bind(QHostAddress(from)));
        }
        // The count is taken before connecting and compared afterwards, because connectionCount()
        // can also fall while other peers leave. The peer may send as soon as this returns, but it
        // has not logged in.
        const qint64 before = server->acceptedCount();
        socket->connectToHost(QStringLiteral("127.0.0.1"), server->port());
        EXPECT_TRUE(pumpEventsUntil([&] { return server->acceptedCount() > before; }, kEventWaitMs));
        // The vector owns the sockets. The pointer handed out stays good when the vector grows,
        // since only the unique_ptr is moved, and it ends with the clear() in TearDown.
        peers.push_back(std::move(socket));
        return peers.back().get();
    }

    // Returns when the socket's own buffer is empty, which means that the system has the bytes,
    // not that the server has handled them. A test that needs the effect waits with sync(),
    // waitFrames() or a condition of its own.
    void send(QTcpSocket *peer, const QByteArray &bytes)
    {
        peer->write(bytes);
        pumpEventsUntil([&] { return peer->bytesToWrite() == 0; }, kEventWaitMs);
    }

    // Sends a frequency after everything else on the connection and waits for its frame: everything
    // sent before has been handled then (commands still on their way may write frames first).
    void sync(QTcpSocket *peer)
    {
        // 430.000.000 Hz in units of 10 Hz is 43000000, two decimal digits to a byte: 43 00 00 00.
        // The last byte, 0x21, sets VFO2. The peer needs at least guest rights, or this frame
        // never comes.
        const QByteArray marker = frameBytes({0x43, 0x00, 0x00, 0x00, 0x21});
        const int before = int(link.writes().size());
        send(peer, "VFO2:430.000.000\r\n");
        // The size is compared first, so that last() is not called on an empty list and a marker
        // left by an earlier sync() is not taken for this one. The records are cleared afterwards,
        // so frames a test wants to see must be read before it syncs.
        ASSERT_TRUE(pumpEventsUntil([&] { return int(link.writes().size()) > before && writes().last() == marker; },
                                    kEventWaitMs));
        link.clearRecords();
    }

    // Counts the frames since the records were last cleared and is content with more than n. Tests
    // that allow no extra frame compare the whole list afterwards.
    bool waitFrames(int n)
    {
        return pumpEventsUntil([&] { return int(link.writes().size()) >= n; }, kEventWaitMs);
    }

    // Declared first, so that the clock is there before the radio and the server are made and
    // outlives them.
    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> radio;
    std::unique_ptr<RemoteServer> server;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    QStringList log, list;
};

TEST_F(RemoteServerTest, StoredPlainPasswordBecomesASaltedHash)
{
    const QString stored =
        SettingsStore::get(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"), QString());
    EXPECT_TRUE(remote::ServerPassword::isHash(stored));
    // Not the password in any form (a hex hash may well contain "abc" by chance).
    EXPECT_NE(stored, QStringLiteral("abc"));
    // A Z is no hex digit, so "abcZ" cannot turn up in hex text by chance. Finding it would mean
    // that the padded password was stored as it is.
    EXPECT_FALSE(stored.contains(QStringLiteral("abcZ"), Qt::CaseInsensitive));
    EXPECT_TRUE(remote::ServerPassword::matches(stored, "abcZZZZZZZ"));
    EXPECT_FALSE(remote::ServerPassword::matches(stored, "ABCZZZZZZZ"));
    // With no stored password nothing matches, not even the ten Z that loginText() makes of an
    // empty one. Otherwise a server without a password would give full rights to a blank login.
    EXPECT_FALSE(remote::ServerPassword::matches(QString(), "ZZZZZZZZZZ"));
}

TEST_F(RemoteServerTest, FrequenciesReachTheRadioAsFrames)
{
    struct Case {
        const char *command;
        bool sat;
        QByteArray frame;
    };
    // The frequency goes out in units of 10 Hz as eight decimal digits, two to a byte: 145.500.000
    // Hz is 14550000, so 14 55 00 00. The last byte names the VFO, and for VFO1 it changes from
    // 0x01 to 0x11 while SAT is on. A comma before the last group is read like a point.
    const Case cases[] = {
        {"VFO1:145.500.000\r\n", false, frameBytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"VFO1:145.500,000\r\n", false, frameBytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"VFO2:50.100.000\r\n", false, frameBytes({0x05, 0x01, 0x00, 0x00, 0x21})},
        {"VFO1:14.200.000\r\n", true, frameBytes({0x01, 0x42, 0x00, 0x00, 0x11})},
        {"VFO1:500.000\r\n", false, frameBytes({0x00, 0x05, 0x00, 0x00, 0x01})},
    };
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")));
    for (const Case &c : cases) {
        // The SAT state is set directly and the records are cleared after it, so that the one
        // frame compared below can only come from the command.
        RadioStateDoor(*radio).setSatOn(c.sat);
        link.clearRecords();
        send(peer, c.command);
        ASSERT_TRUE(waitFrames(1)) << c.command;
        EXPECT_EQ(writes(), QList<QByteArray>{c.frame}) << c.command;
    }
    EXPECT_TRUE(log.last().contains(QStringLiteral(" ### VFO1 FREQUENCY CHANGE "))) << log.last().toStdString();
    // The line names where the VFO goes, not where it was.
    EXPECT_TRUE(log.last().endsWith(QStringLiteral(" VFO1: ") + cat::displayOfHz(500'000))) << log.last().toStdString();
}

TEST_F(RemoteServerTest, NoFrameForAFrequencyOutOfRangeOrMalformed)
{
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")));
    send(peer, "VFO1:999.999.999\r\nVFO1:\r\nVFO1:1..2\r\nVFO1:0.050.000\r\n");
    // Not the protocol's form (groups of three after the first), though a packer could read them.
    sync(peer);
    // Each refusal is a line naming what was refused.
    for (const char *refused : {"999.999.999", "1..2", "0.050.000"})
        EXPECT_EQ(log.filter(QStringLiteral(" ### VFO1 FREQUENCY REFUSED: ") + QLatin1String(refused)).size(), 1)
            << refused;
    // Not the protocol's form (groups of three after the first), though a packer could read them:
    // the first frame to go out is the one sent after them.
    send(peer, "VFO1:14\r\nVFO2:2\r\nVFO1:0366\r\nVFO1:145.5\r\nVFO2:14.2000\r\nVFO2:430.000.000\r\n");
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(writes().first(), frameBytes({0x43, 0x00, 0x00, 0x00, 0x21}));
}

TEST_F(RemoteServerTest, TheStationThatKeyedCanAlwaysReleaseIt)
{
    struct Case {
        const char *name;
        std::function<void(QTcpSocket *keyed)> cutRights;
    };
    const Case cases[] = {
        {"all clients disabled meanwhile", [this](QTcpSocket *) { server->setClientsDisabled(true); }},
        {"its keep-alive login after others failed at its address",
         [this](QTcpSocket *keyed) {
             QTcpSocket *other = connectPeer();
             for (int i = 0; i < RemoteServer::kMaxFailedLogins; ++i)
                 send(other, remote::loginText(QStringLiteral("guess%1").arg(i)));
             send(keyed, QByteArray("host/1234") + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the key frame of the case before would satisfy waitFrames(1) before this
        // case's TXON: has been handled. The next line gives back the rights the first case took
        // away.
        link.clearRecords();
        server->setClientsDisabled(false);
        // With guests off, a login that fails or has to wait leaves no lesser rights to fall back
        // on, so the release further down cannot pass as something any guest may do.
        server->setGuestsDisabled(true);
        QTcpSocket *peer = connectPeer();
        send(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
        ASSERT_TRUE(waitFrames(1));
        ASSERT_TRUE(radio->txActive());
        c.cutRights(peer);
        send(peer, "TXOFF:\r\n");
        EXPECT_TRUE(pumpEventsUntil([this] { return !radio->txActive(); }, kEventWaitMs));
        EXPECT_FALSE(radio->pttKeyed());
        peer->abort();
    }
}

TEST_F(RemoteServerTest, ClosingTheServerWindowWhileACommandWaitsDeletesNothingInUse)
{
    // The window brings a server of its own for the same radio, so the fixture's goes first.
    server.reset();
    QPointer<remote::ServerWindow> window = new remote::ServerWindow(radio.get(), nullptr, nullptr);
    window->show();
    ASSERT_TRUE(window->server().startOnFreePort(QStringLiteral("127.0.0.1")));
    // Stands in for a main-window handler that waits with events running: the window is closed by
    // its title bar meanwhile.
    window->server().dispatch().setHook("USB_1:", [&](const QByteArray &) {
        // The close is queued with the window as its context and runs inside the nested event loop
        // below, while the hook is still on the stack. That is the situation under test: the
        // window, its server and the dispatcher go while one of their calls has yet to return.
        QTimer::singleShot(0, window.data(), [&] { window->close(); });
        pumpEventsUntil([&] { return window.isNull(); }, 1000);
    });
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), window->server().port());
    ASSERT_TRUE(pumpEventsUntil([&] { return window->server().connectionCount() == 1; }, kEventWaitMs));
    // All in one write, so that LSB_1: is waiting behind USB_1: when the window goes. A server
    // that went on with its queue after the hook returned would reach into freed memory.
    peer.write(remote::loginText(QStringLiteral("abc")) + "USB_1:\r\nLSB_1:\r\n");
    EXPECT_TRUE(pumpEventsUntil([&] { return window.isNull(); }, kEventWaitMs));
    pumpEventsUntil([] { return false; }, 100);  // what was still to come finds nothing deleted
    // The QPointer is null once the window has deleted itself, and deleting null does nothing.
    // Only when the wait above failed does this free a window that is left.
    delete window.data();
}

TEST_F(RemoteServerTest, NothingRunsBeforeALoginAndGuestsCannotKey)
{
    QTcpSocket *peer = connectPeer();
    // Three commands without a login, then a wrong password, which makes the peer a guest. The
    // transmitter has to stay off through both parts, so the checks at the end cover the TXON:
    // before the login and the one after it.
    send(peer, "VFO1:145.500.000\r\nTXON:\r\nSATON:\r\n");
    send(peer, remote::loginText(QStringLiteral("wrong")));
    send(peer, "TXON:\r\nTONE1750:\r\nTUNERON:\r\nRCW_ON:\r\n");
    sync(peer);  // a guest may tune
    EXPECT_FALSE(radio->txActive());
    EXPECT_TRUE(list.last().endsWith(QStringLiteral(" CONNECT - GUEST")));
    EXPECT_TRUE(log.first().contains(QStringLiteral(" CLIENT CONNECTED AT ")));
    EXPECT_TRUE(log.first().endsWith(QStringLiteral(" (GUEST LOGIN)")));
}

TEST_F(RemoteServerTest, DisabledGuestsAreRefusedAndAnEmptyPasswordNeverGivesFullRights)
{
    server->setGuestsDisabled(true);
    QTcpSocket *guest = connectPeer(QStringLiteral("127.0.0.2"));
    send(guest, remote::loginText(QStringLiteral("wrong")));
    send(guest, "VFO1:145.500.000\r\n");
    QTcpSocket *full = connectPeer();
    send(full, remote::loginText(QStringLiteral("abc")));
    sync(full);
    // The rights line is ten bytes, FULL being followed by a space, and a tick begins with it
    // twice: ten bytes and the first six of the second make the 16 compared.
    EXPECT_EQ(server->statusTick(RemoteServer::Rights::Full).left(16), QByteArray("PW:FULL \r\nPW:FUL"));

    server->setGuestsDisabled(false);
    // With the password removed, a blank login has the form the padding gives it, ten Z. It may
    // tune, as sync() needs, but the TXON: sent with it must not key.
    server->setPasswordHash(QString());
    QTcpSocket *empty = connectPeer();
    send(empty, remote::loginText(QString()) + "TXON:\r\n");
    sync(empty);
    EXPECT_FALSE(radio->txActive());
}

TEST_F(RemoteServerTest, FailedLoginsAreLimitedPerAddress)
{
    QTcpSocket *peer = connectPeer();
    // Each guess goes once the one before has been answered.
    for (int i = 0; i < RemoteServer::kMaxFailedLogins; ++i) {
        send(peer, remote::loginText(QStringLiteral("guess%1").arg(i)));
        // Each failure makes the next login from the address wait longer, so the clock is moved on
        // in steps of 100 ms until the count passes i. After 20 s of virtual time the loop gives
        // up, and the assertion below reports it.
        for (int t = 0; t < 20'000 && server->failedLogins() == i; t += 100) {
            pumpEvents();
            clock.advance(100);
        }
    }
    ASSERT_EQ(server->failedLogins(), RemoteServer::kMaxFailedLogins);
    // The right password during the pause: the login is not accepted, but the connection keeps the
    // guest rights its first guess gave it. That is why sync() still gets its frame through while
    // TXON: does nothing.
    send(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    sync(peer);
    EXPECT_FALSE(radio->txActive());
    // Once the failures are old enough, the right password gives full rights again.
    clock.advance(RemoteServer::kFailureWindowMs + 1000);
    QTcpSocket *later = connectPeer();
    send(later, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    ASSERT_TRUE(waitFrames(1));
    EXPECT_EQ(writes(), QList<QByteArray>{kPttOn});
}

TEST_F(RemoteServerTest, ATxOffReleasesAtOnceAndCancelsTheKeyingSentBeforeIt)
{
    QTcpSocket *peer = connectPeer();
    // Both commands go in one write, so that the release has arrived while the keying still waits
    // in the queue. The wait for an empty queue then gives a TXON: that was not cancelled time to
    // show up as a frame.
    send(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\nTXOFF:\r\n");
    ASSERT_TRUE(waitFrames(1));
    pumpEventsUntil([this] { return server->queuedCount() == 0; }, kEventWaitMs);
    EXPECT_EQ(writes(), QList<QByteArray>{kPttOff});
    EXPECT_FALSE(radio->txActive());
    EXPECT_FALSE(radio->pttKeyed());
}

TEST_F(RemoteServerTest, AClosedConnectionReleasesThePttItKeyed)
{
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    ASSERT_TRUE(waitFrames(1));
    peer->close();
    // The records were not cleared after the key frame, so the second frame is the release. The
    // peer sent no TXOFF:, so it can only come from the server noticing the closed connection.
    ASSERT_TRUE(waitFrames(2));
    EXPECT_EQ(writes(), (QList<QByteArray>{kPttOn, kPttOff}));
    EXPECT_FALSE(radio->pttKeyed());
    EXPECT_TRUE(pumpEventsUntil([&] { return server->connectionCount() == 0; }, kEventWaitMs));
    EXPECT_FALSE(radio->catOn() == false);  // a disconnect changes nothing of the CAT state
}

TEST_F(RemoteServerTest, ASilentConnectionIsDroppedAfterTwentySecondsAndReleasesThePtt)
{
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")) + "TXON:\r\n");
    ASSERT_TRUE(waitFrames(1));
    // The limit is approached in two steps, to a second before it and then onto it, which shows
    // that the connection is dropped neither early nor late. No events are pumped in between:
    // moving the clock runs the timers that are due.
    clock.advance(RemoteServer::kSilenceMs - 1000);
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_EQ(writes(), QList<QByteArray>{kPttOn});
    clock.advance(1000);
    EXPECT_EQ(server->connectionCount(), 0);
    EXPECT_EQ(writes(), (QList<QByteArray>{kPttOn, kPttOff}));
    EXPECT_TRUE(log.last().contains(QStringLiteral(" client disconnected at ")));
    EXPECT_TRUE(list.last().endsWith(QStringLiteral(" DISCONNECTED")));
}

TEST_F(RemoteServerTest, AKeepAliveKeepsTheConnection)
{
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")));
    // Ten gaps of 5 s make 50 s in all. The connection stays because the silence is counted from
    // the last bytes received and not from the login.
    for (int i = 0; i < 10; ++i) {
        clock.advance(5000);
        send(peer, "host/1234" + remote::loginText(QStringLiteral("abc")) + "ONLINE:");
    }
    sync(peer);
    EXPECT_EQ(server->connectionCount(), 1);
}

TEST_F(RemoteServerTest, OneStatusTickSendsTheLinesInOrder)
{
    radio->setModeMarks(0, 16);
    radio->setModeMarks(1, 2);
    RadioStateDoor(*radio).setBusy(true);
    server->status.smeter = [] { return QStringLiteral("IIII"); };
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("wrong")));
    sync(peer);
    // Set only after sync(), whose own command tunes VFO2 to 430 MHz and would overwrite the
    // value. What was sent up to here is then read away, so that the count starts with a fresh
    // tick.
    RadioStateDoor(*radio).setFrequency(cat::Vfo::Main, 145'500'000);
    RadioStateDoor(*radio).setFrequency(cat::Vfo::SatTx, 435'000'000);
    peer->readAll();
    clock.advance(RemoteServer::kStatusMs);
    QByteArray got;
    ASSERT_TRUE(pumpEventsUntil(
        [&] {
            got += peer->readAll();
            return got.count("\r\n") >= 35;
        },
        kEventWaitMs));
    // Splitting at the line feed leaves the carriage return at the end of each piece, and
    // chopped(1) takes it off. The piece after the last line feed is empty and is not looked at.
    const QList<QByteArray> lines = got.split('\n');
    QStringList keys;
    for (int i = 0; i < 35; ++i)
        keys << QString::fromLatin1(lines[i].chopped(1));
    // The two frequencies and the four meters come twice in a tick, near its start and again at
    // its end. Only the S meter has a source in this test, so the other three go out with an empty
    // value.
    const QStringList expected{
        "PW:GUEST",         "PW:GUEST",     "VFO1:145.500.000", "VFO2:435.000.000", "SMETER:IIII", "PMETER:",
        "DMETER:",          "KMETER:",      "BUSYON:",          "VFO1FM:",          "VFO2USB:",    "VFO1MINUSOFF:",
        "VFO2MINUSOFF:",    "VFO1PLUSOFF:", "VFO2PLUSOFF:",     "DCS1OFF:",         "DCS2OFF:",    "DEC1OFF:",
        "DEC2OFF:",         "ENC1OFF:",     "ENC2OFF:",         "SATOFF:",          "CROSSOFF:",   "SLOW:",
        "SCANPICOFF:",      "VFOPICOFF:",   "MEMPICOFF:",       "STEPPICOFF:",      "TXOFF:",      "VFO1:145.500.000",
        "VFO2:435.000.000", "SMETER:IIII",  "PMETER:",          "DMETER:",          "KMETER:"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(got.count("\r\n"), 35);  // one tick, nothing more
}

TEST_F(RemoteServerTest, StatusGoesOnlyToLoggedInConnections)
{
    QTcpSocket *silent = connectPeer();
    QTcpSocket *full = connectPeer();
    send(full, remote::loginText(QStringLiteral("abc")));
    // The login must have been handled before the clock moves, or the tick would find no
    // connection to write to and the silent peer's empty buffer would prove nothing.
    sync(full);
    clock.advance(RemoteServer::kStatusMs);
    ASSERT_TRUE(pumpEventsUntil([&] { return full->bytesAvailable() > 0; }, kEventWaitMs));
    EXPECT_TRUE(full->readAll().startsWith("PW:FULL \r\nPW:FULL \r\n"));
    EXPECT_EQ(silent->bytesAvailable(), 0);
}

TEST_F(RemoteServerTest, TheServerListensOnlyWhileOnline)
{
    // A port has to lie in 1 to 65535. Since start() refuses 0, which the system would take as
    // "any free port", the tests ask for one through startOnFreePort(). After a refused start the
    // server is offline.
    EXPECT_FALSE(server->start(70000));
    EXPECT_FALSE(server->online());
    EXPECT_FALSE(server->start(-1));
    EXPECT_FALSE(server->start(0)) << "a stored port of 0 is no port";
    ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
    RemoteServer second(radio.get());
    EXPECT_FALSE(second.start(server->port(), QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(second.online());
    EXPECT_FALSE(second.lastError().isEmpty());
    server->setMaxConnections(1);
    // The place is taken by a login (one that has not logged in would give it up to a new one).
    send(connectPeer(), remote::loginText(QStringLiteral("abc")));
    ASSERT_TRUE(pumpEventsUntil([this] { return server->loggedInCount() == 1; }, kEventWaitMs));
    QTcpSocket extra;
    extra.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    EXPECT_TRUE(pumpEventsUntil([&] { return extra.state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
    EXPECT_EQ(server->connectionCount(), 1);
    EXPECT_TRUE(pumpEventsUntil([&] { return !log.filter(QStringLiteral("SERVER FULL")).isEmpty(); }, kEventWaitMs));
    EXPECT_TRUE(log.filter(QStringLiteral("SERVER FULL"))
                    .first()
                    .startsWith(QStringLiteral("127.0.0.1 ### CONNECTION "
                                               "REFUSED: SERVER FULL")));
    server->stop();
    EXPECT_FALSE(server->online());
    EXPECT_EQ(server->connectionCount(), 0);
}

TEST_F(RemoteServerTest, AnIpv4PeerOfAnIpv6ListenerIsShownAsIpv4)
{
    // Every address: IPv6 and IPv4 on one socket.
    ASSERT_TRUE(server->startOnFreePort(QString()));
    // The peer connects over IPv4 to a socket that serves both families, where the system reports
    // it as ::ffff:127.0.0.1. The list has to show the plain IPv4 form.
    QTcpSocket *peer = connectPeer();
    send(peer, remote::loginText(QStringLiteral("abc")));
    ASSERT_TRUE(pumpEventsUntil([&] { return !list.isEmpty(); }, kEventWaitMs));
    EXPECT_TRUE(list.last().startsWith(QStringLiteral("IP-Adress:127.0.0.1 TIME:"))) << list.last().toStdString();
}

// ---- Fuzz -----------------------------------------------------------------------------------------

QByteArray fuzzLine(QRandomGenerator &rng)
{
    // Built once, from the server's own token table, so that a token added there is fuzzed without
    // a change here.
    static const QList<QByteArray> seeds = [] {
        QList<QByteArray> out;
        for (const remote::Token &t : remote::commandTokens())
            out << QByteArray(t.text.data(), qsizetype(t.text.size()));
        out << "VFO1:145.500.000"
            << "VFO2:435.000.000"
            << "VFO1:500.000"
            << "ONLINE:"
            << "host/1234";
        return out;
    }();
    QByteArray line;
    // One line in four is random bytes. The other three start from a seed and get up to two
    // changes: a byte replaced, removed or inserted, or the end cut off. With no change the line
    // stays valid, so real commands are run as well.
    switch (rng.bounded(4)) {
    case 0:  // random bytes
        for (int i = 0, n = int(rng.bounded(40)); i < n; ++i)
            line.append(char(rng.bounded(256)));
        break;
    default: {  // a known line, mutated
        line = seeds[int(rng.bounded(seeds.size()))];
        // Stops as soon as the line is empty, since removing or cutting can leave nothing and
        // there would be no position to pick from.
        for (int i = 0, n = int(rng.bounded(3)); i < n && !line.isEmpty(); ++i) {
            const int at = int(rng.bounded(line.size()));
            switch (rng.bounded(4)) {
            case 0:
                line[at] = char(rng.bounded(256));
                break;
            case 1:
                line.remove(at, 1);
                break;
            case 2:
                line.insert(at, char(rng.bounded(256)));
                break;
            default:
                line = line.left(at);
                break;
            }
        }
        break;
    }
    }
    // One line in four goes without its end and runs into the next, which tests where the scanner
    // ends a token or a value.
    if (rng.bounded(4) != 0)
        line += "\r\n";
    return line;
}

TEST_F(RemoteServerTest, FuzzedLinesNeverCrashKeyFromNowhereOrLeaveThePttKeyed)
{
    // The seed is fixed, so each run sends the same lines and a failure can be repeated.
    QRandomGenerator rng(847);
    constexpr int kLines = 100'000;

    // Connections that never log in: not one frame. Each sends as much as a login line may be and
    // goes; one that sends more is closed, told its login is wrong.
    QByteArray batch;
    const auto strangerSends = [&](const QByteArray &bytes) {
        QTcpSocket *stranger = connectPeer();
        send(stranger, bytes);
        stranger->abort();
        ASSERT_TRUE(pumpEventsUntil([&] { return server->connectionCount() == 0; }, kEventWaitMs));
        clock.advance(10);
    };
    for (int i = 0; i < kLines / 2; ++i) {
        // Spoils the login token without changing the length, so that a seed line with PW: does
        // not log the stranger in.
        QByteArray line = fuzzLine(rng).replace("PW:", "P-:");
        // Checked before the line is added, so that a batch never grows past what a connection may
        // send without a login and is not closed for its length.
        if (batch.size() + line.size() > remote::LoginLines::kMost) {
            strangerSends(batch);
            batch.clear();
        }
        batch += line;
    }
    strangerSends(batch);
    QTcpSocket *tooLong = connectPeer();
    // Repeats the last batch until it is more than twice the bound: if kMost were 1000 and the
    // batch 300 bytes, 2000 / 300 + 1 gives 7 copies, 2100 bytes. The max() keeps an empty batch
    // from dividing by zero.
    send(tooLong, batch.repeated(2 * remote::LoginLines::kMost / std::max<qsizetype>(1, batch.size()) + 1));
    ASSERT_TRUE(pumpEventsUntil([&] { return tooLong->state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
    EXPECT_EQ(tooLong->readAll(), QByteArray(RemoteServer::kWrongNotice));
    QTcpSocket *stranger = connectPeer();
    send(stranger, remote::loginText(QStringLiteral("abc")));
    send(stranger, "VFO2:430.000.000\r\n");
    ASSERT_TRUE(pumpEventsUntil([&] { return !link.writes().empty(); }, kEventWaitMs));
    // Everything before the login was handled first: the only frame is the logged-in one.
    EXPECT_EQ(writes(), (QList<QByteArray>{frameBytes({0x43, 0x00, 0x00, 0x00, 0x21})}));
    link.clearRecords();

    // A logged-in connection: whatever it keyed is released when it goes.
    QTcpSocket *full = connectPeer();
    send(full, remote::loginText(QStringLiteral("abc")));
    for (int i = 0; i < kLines / 2; ++i) {
        batch += fuzzLine(rng);
        // Sent in blocks of about 32 KiB, with the last line forcing out what is left. The first
        // block still begins with the strangers' last batch, which was not cleared.
        if (batch.size() > 32 * 1024 || i == kLines / 2 - 1) {
            send(full, batch);
            batch.clear();
            clock.advance(10);
        }
    }
    // Its fuzzed logins failed often enough to pause the logins: everything it sent is handled
    // once its queue is empty.
    ASSERT_TRUE(pumpEventsUntil([&] { return server->queuedCount() == 0; }, kEventWaitMs));
    full->close();
    // One connection remains: the stranger that logged in above was never closed. Only the fuzzed
    // one goes, and with it anything it may have keyed.
    EXPECT_TRUE(pumpEventsUntil([&] { return server->connectionCount() == 1; }, kEventWaitMs));
    EXPECT_FALSE(radio->pttKeyed());
    EXPECT_FALSE(radio->txActive());
}

}  // namespace
}  // namespace pelorin::test
