// The remote-control client in this process: its login and keep-alive as a plain listening socket
// receives them, the status mirror fed line by line into a radio of its own, and the client against
// the real server on 127.0.0.1 (status into the client's radio, a frequency command into the server's
// CAT frames). Timed steps run on the virtual clock; a socket is waited for by its condition.
#include "core/Radio.h"
#include "mainwindow/Menus.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "remote/ServerWindow.h"
#include "remote/StatusMirror.h"
#include "tests/Fixture.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QHostInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace pelorin::test {
namespace {

using remote::RemoteClient;
using remote::StatusMirror;

// Builds a frame from ints rather than from a string literal, because frames contain zero bytes at
// which a C string would end. The cast keeps the low eight bits of each value, so 0x55 gives one
// byte and 0x00 is appended like every other.
QByteArray frameBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// ---- Login and keep-alive, as a listening socket receives them ------------------------------------

class ClientWireTest : public ::testing::Test {
protected:
    // No port is given, so the system picks a free one, which the tests read with serverPort().
    // `peer` stays null until the event loop has delivered newConnection, so a test must wait for
    // some received bytes before it uses it. What arrives is appended, because TCP may deliver one
    // line in several reads.
    void SetUp() override
    {
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            peer = listener.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }

    // Looks at the end of everything received so far, and the buffer is not emptied in between. A
    // wait for bytes that already stand at the end returns at once, so each wait has to name
    // something new, such as "TXON:" after the login's line end.
    bool waitFor(const QByteArray &bytes)
    {
        return pumpEventsUntil([&] { return received.endsWith(bytes); }, kEventWaitMs);
    }

    // Declared ahead of the client so that it exists before the client is constructed and is still
    // there when the client is destroyed.
    VirtualClock clock;
    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    QByteArray received;
    Radio radio;
    // Holds a pointer to `radio` and therefore stands after it: members are destroyed in reverse
    // order, so the client goes first.
    RemoteClient client{&radio};
};

// The password goes out filled up with Z to ten characters: "abc" becomes "abc" and seven Z. The
// keep-alive is checked from both sides of its limit, one millisecond short of it and exactly on
// it.
TEST_F(ClientWireTest, LogsInWithThePaddedPasswordAndKeepsAliveEveryFiveSeconds)
{
    client.setPassword(QStringLiteral("abc"));
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), listener.serverPort()));
    ASSERT_TRUE(waitFor("PW:abcZZZZZZZ\r\n"));
    EXPECT_EQ(received, QByteArray("PW:abcZZZZZZZ\r\n"));

    clock.advance(remote::kKeepAliveMs - 1);
    // Gives a keep-alive sent too early the chance to arrive; without this the unchanged buffer
    // below would prove nothing.
    pumpEvents();
    EXPECT_EQ(received, QByteArray("PW:abcZZZZZZZ\r\n"));  // nothing before five seconds

    clock.advance(1);
    clock.advance(100);  // the pause before "ONLINE:"
    // The keep-alive puts the host name, a slash and the client's own port directly in front of
    // the login line, with no line end between them. A host "pc" on port 40000 would send
    // "pc/40000PW:abcZZZZZZZ\r\n" and, after the pause, "ONLINE:" without a line end.
    const QByteArray keepAlive = QHostInfo::localHostName().toLatin1() + '/' + QByteArray::number(client.localPort()) +
                                 "PW:abcZZZZZZZ\r\nONLINE:";
    ASSERT_TRUE(waitFor("ONLINE:"));
    EXPECT_EQ(received, "PW:abcZZZZZZZ\r\n" + keepAlive);
}

TEST_F(ClientWireTest, AnEmptyPasswordLogsInAsTenZ)
{
    // No password has been set, so the padding alone fills all ten places.
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), listener.serverPort()));
    ASSERT_TRUE(waitFor("PW:ZZZZZZZZZZ\r\n"));
}

TEST_F(ClientWireTest, AClientDeletedWhileKeyedStillReleasesTheTransmitter)
{
    // Hides the fixture's client, which stays unconnected here. It is held by pointer so that it
    // can be destroyed in the middle of the test while the listener goes on reading.
    auto client = std::make_unique<RemoteClient>(&radio);
    ASSERT_TRUE(client->connectTo(QStringLiteral("127.0.0.1"), listener.serverPort()));
    ASSERT_TRUE(waitFor("\r\n"));
    ASSERT_TRUE(client->send(QStringLiteral("TXON:\r\n")));
    ASSERT_TRUE(waitFor("TXON:\r\n"));
    // The destructor itself has to get the release onto the wire before its socket goes; nobody
    // calls disconnectFromServer() here.
    client.reset();  // the program ends, or its window is deleted
    EXPECT_TRUE(waitFor("TXOFF:\r\n")) << received.toStdString();
}

TEST_F(ClientWireTest, ADisconnectReleasesATransmissionTheClientKeyed)
{
    ASSERT_TRUE(client.connectTo(QStringLiteral("127.0.0.1"), listener.serverPort()));
    ASSERT_TRUE(waitFor("\r\n"));
    // The server's report still says "receive": the status never ends what the client started.
    ASSERT_TRUE(client.send(QStringLiteral("TXON:\r\n")));
    // Fed straight into the mirror, not through the socket, so the report is handled before the
    // next line runs. keyedRemote() must stay true, or the disconnect below would have nothing to
    // release.
    client.mirror().feed("TXOFF:\r\n");
    EXPECT_TRUE(client.keyedRemote());
    client.disconnectFromServer();
    // The release must go out before the close. The listener therefore sees "TXOFF:" as the last
    // bytes, and after that its end of the connection leaves the connected state.
    ASSERT_TRUE(waitFor("TXOFF:\r\n"));
    EXPECT_TRUE(pumpEventsUntil([&] { return peer->state() != QAbstractSocket::ConnectedState; }, kEventWaitMs));
}

// ---- The status mirror ------------------------------------------------------------------------------

TEST(StatusMirror, EachKeyReachesTheRadioState)
{
    struct Case {
        const char *line;
        // Gets both objects because a line may show in the radio, in the mirror, or in both.
        std::function<bool(const Radio &, const StatusMirror &)> holds;
    };
    // Some keys stop at the mirror on purpose. "CROSSON:" sets the switch and the lamp but not
    // crossOn(), and "TXON:" marks the remote station as transmitting while the local radio's
    // txActive() stays false. Mode marks are bits that add up: "VFO1CWNR:" gives 4 | 1 | 32 = 37.
    // Frequencies lose their dots, so "7.050.000" is 7050000 and the two groups of "500.000" are
    // 500000.
    const Case cases[] = {
        {"VFO1:145.500.000",
         [](auto &r, auto &m) {
             return r.frequency(cat::Vfo::Main) == 145'500'000 && m.display(0) == QLatin1String("145.500.000");
         }},
        {"VFO2:7.050.000",
         [](auto &r, auto &m) {
             return r.frequency(cat::Vfo::SatTx) == 7'050'000 && m.display(1) == QLatin1String("7.050.000");
         }},
        {"VFO1:500.000",
         [](auto &r, auto &m) {
             return r.frequency(cat::Vfo::Main) == 500'000 && m.display(0) == QLatin1String("500.000");
         }},
        {"BUSYON:", [](auto &r, auto &) { return r.busy(); }},
        {"DMETER:P 50W",
         [](auto &r, auto &m) {
             return r.transmitting() && m.meter(StatusMirror::Meter::Digital) == QLatin1String("P 50W");
         }},
        {"SMETER:|||||", [](auto &, auto &m) { return m.meter(StatusMirror::Meter::S) == QLatin1String("|||||"); }},
        {"VFO1USB:", [](auto &r, auto &) { return r.modeMarks(0) == 2u && r.mode(cat::Vfo::Main) == 0x01; }},
        {"VFO1CWNR:", [](auto &r, auto &) { return r.modeMarks(0) == (4u | 1u | 32u); }},
        {"VFO2AM:", [](auto &r, auto &) { return r.modeMarks(1) == 8u; }},
        {"SATON:", [](auto &r, auto &) { return r.satOn() && r.satSwitchOn(); }},
        {"CROSSON:",
         [](auto &r, auto &m) { return r.crossSwitchOn() && !r.crossOn() && m.lamp(StatusMirror::Lamp::Cross); }},
        {"VFO1MINUS:", [](auto &, auto &m) { return m.lamp(StatusMirror::Lamp::Vfo1Minus); }},
        {"DCS2ON:", [](auto &, auto &m) { return m.lamp(StatusMirror::Lamp::Dcs2); }},
        {"FAST:", [](auto &, auto &m) { return m.lamp(StatusMirror::Lamp::Fast); }},
        {"TVFO1:1296.500.000", [](auto &, auto &m) { return m.transverter(0) == QLatin1String("1296.500.000"); }},
        {"TXON:", [](auto &r, auto &m) { return m.remoteTransmitting() && !r.txActive(); }},
        {"AZ:045", [](auto &, auto &m) { return m.azimuth() == 45; }},
    };
    for (const Case &c : cases) {
        // A new pair for each line, so that what an earlier line set cannot make a later case
        // hold.
        Radio radio;
        StatusMirror mirror(&radio);
        mirror.feed(QByteArray(c.line) + "\r\n");
        EXPECT_TRUE(c.holds(radio, mirror)) << c.line;
    }
}

TEST(StatusMirror, KeysMatchWholeAndValuesAreCheckedFirst)
{
    Radio radio;
    StatusMirror mirror(&radio);
    // Puts a known frequency into the radio without passing through the mirror. A rejected line
    // then shows as 14200000 left in place, and the mirror's own display text is still empty.
    RadioStateDoor(radio).setFrequency(cat::Vfo::Main, 14'200'000);
    // Not a "VFO1:" line, not a frequency, out of range: the display stays.
    mirror.feed("TVFO1:145.500.000\r\nXVFO1:145.500.000\r\nVFO1:14x.500.000\r\nVFO1:999.999.999\r\n"
                "VFO1:145.500.000PW:FULL \r\n");
    EXPECT_EQ(radio.frequency(cat::Vfo::Main), 14'200'000);
    EXPECT_TRUE(mirror.display(0).isEmpty());
    // A line split across reads counts once it is whole; a comma groups like a dot.
    mirror.feed("VFO1:14");
    EXPECT_EQ(radio.frequency(cat::Vfo::Main), 14'200'000);
    mirror.feed("5.500,000\r\n");
    EXPECT_EQ(radio.frequency(cat::Vfo::Main), 145'500'000);
    // A line too long to be a status line is dropped to its end, and the next one counts.
    mirror.feed(QByteArray(4000, 'A') + "VFO1:7.050.000\r\nVFO1:50.100.000\r\n");
    EXPECT_EQ(radio.frequency(cat::Vfo::Main), 50'100'000);
}

TEST(StatusMirror, ATransverterDisplayGoesWhenAReportComesWithoutIt)
{
    Radio radio;
    StatusMirror mirror(&radio);
    mirror.feed("KMETER:\r\nTVFO1:1296.500.000\r\nBUSYOFF:\r\n");
    EXPECT_EQ(mirror.transverter(0), QStringLiteral("1296.500.000"));
    // The second report repeats KMETER and BUSYOFF but has no TVFO1 line. The stored text goes
    // because of that absence, not because a line told the mirror to clear it.
    mirror.feed("VFO1:145.500.000\r\nKMETER:\r\nBUSYOFF:\r\n");
    EXPECT_TRUE(mirror.transverter(0).isEmpty());
}

TEST(StatusMirror, FullRightsOnlyOnAWholeFullLine)
{
    struct Case {
        QByteArray line;
        bool full;
    };
    // Full rights need exactly one space after FULL: none, two, or a further character all count
    // as no full rights.
    const Case cases[] = {
        {"PW:FULL ", true},   {"PW:GUEST", false}, {"PW:FULL", false},
        {"PW:FULL X", false}, {"PW:", false},      {"PW:FULL  ", false},
    };
    for (const Case &c : cases) {
        Radio radio;
        StatusMirror mirror(&radio);
        // Full rights are granted first in every case, so a false result shows that the second
        // line took them away and not merely that they were never given.
        mirror.feed("PW:FULL \r\n" + c.line + "\r\n");
        EXPECT_EQ(mirror.fullAccess(), c.full) << c.line.constData();
    }
    // Inside another line it is no answer at all.
    Radio radio;
    StatusMirror mirror(&radio);
    mirror.feed("SMETER:PW:FULL \r\n");
    EXPECT_FALSE(mirror.fullAccess());
}

TEST(StatusMirror, WhileTheUserTypesAFrequencyItsDisplayIsLeftAlone)
{
    Radio radio;
    StatusMirror mirror(&radio);
    // The mirror asks this with the index of the VFO, 0 for VFO1 and 1 for VFO2. Answering true
    // for 0 alone shows that the other display goes on following the reports.
    mirror.entryActive = [](int vfo) { return vfo == 0; };
    mirror.feed("VFO1:145.500.000\r\nVFO2:433.500.000\r\n");
    // A new radio reports -1 until a frequency is set, so this shows that the VFO1 line was not
    // applied at all.
    EXPECT_EQ(radio.frequency(cat::Vfo::Main), -1);
    EXPECT_EQ(radio.frequency(cat::Vfo::SatTx), 433'500'000);
}

// ---- Against the server ---------------------------------------------------------------------------

class ClientServerTest : public ::testing::Test {
protected:
    // The order matters: the folder is set before anything is saved, so the settings land in the
    // temporary directory; the backend factory is set before the radio opens its port, so the port
    // is the simulated link; and the server comes last because it is given a pointer to that
    // radio.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                            QStringLiteral("abc"));
        CommPort::setBackendFactory(link.factory());
        serverRadio = radioWithCatOn(link);
        ASSERT_TRUE(serverRadio->port()->portOpen());
        server = std::make_unique<remote::RemoteServer>(serverRadio.get());
        ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        client = std::make_unique<RemoteClient>(&clientRadio);
    }

    // Takes things down in reverse order, as the server points to serverRadio. The factory is
    // shared by every CommPort, so it is reset to keep later tests off this fixture's link. This
    // also runs after a SetUp that failed halfway, when resetting an empty pointer does nothing.
    void TearDown() override
    {
        client.reset();
        server.reset();
        serverRadio.reset();
        CommPort::setBackendFactory({});
    }

    // The password is set before connecting, because the login is sent as soon as the connection
    // stands. Both ends are waited for, since they learn of the connection at different moments. A
    // failed ASSERT in here leaves this helper only, not the test that called it.
    void connectClient(const QString &password)
    {
        client->setPassword(password);
        ASSERT_TRUE(client->connectTo(QStringLiteral("127.0.0.1"), server->port()));
        ASSERT_TRUE(
            pumpEventsUntil([&] { return server->connectionCount() == 1 && client->isConnected(); }, kEventWaitMs));
    }

    // Status reports of the server until the client has read what it waits for (the first ones may
    // go out before the server has read the login): 50 of them, each waited for a fiftieth of the
    // longest wait for an event.
    bool report(const std::function<bool()> &arrived)
    {
        for (int i = 0; i < 50; ++i) {
            // Virtual time makes the next report due, but its bytes still cross a real socket,
            // which is why events are pumped after each step.
            clock.advance(remote::RemoteServer::kStatusMs);
            if (pumpEventsUntil(arrived, kEventWaitMs / 50))
                return true;
        }
        return false;
    }

    VirtualClock clock;
    QTemporaryDir m_dir;
    ft847::SimLink link;
    std::unique_ptr<Radio> serverRadio;
    std::unique_ptr<remote::RemoteServer> server;
    // Separate from serverRadio, so a value found here can only have come over the connection.
    Radio clientRadio;
    std::unique_ptr<RemoteClient> client;
};

TEST_F(ClientServerTest, TheClientMirrorsTheServersStatus)
{
    RadioStateDoor(*serverRadio).setFrequency(cat::Vfo::Main, 145'500'000);
    serverRadio->setModeMarks(0, 2);
    RadioStateDoor(*serverRadio).setBusy(true);
    connectClient(QStringLiteral("abc"));
    ASSERT_TRUE(report([&] { return clientRadio.frequency(cat::Vfo::Main) == 145'500'000; }));
    EXPECT_TRUE(client->mirror().fullAccess());
    EXPECT_EQ(clientRadio.modeMarks(0), 2u);
    EXPECT_TRUE(clientRadio.busy());
}

TEST_F(ClientServerTest, AWrongPasswordGivesGuestRights)
{
    connectClient(QStringLiteral("wrong"));
    // fullAccess() is false before any answer too, so checking it alone would pass without the
    // server having said anything. The signal shows that an answer was read.
    bool answered = false;
    QObject::connect(&client->mirror(), &StatusMirror::accessChanged, [&] { answered = true; });
    ASSERT_TRUE(report([&] { return answered; }));
    EXPECT_FALSE(client->mirror().fullAccess());
}

TEST_F(ClientServerTest, AFrequencyCommandReachesTheServersRadioAsAFrame)
{
    connectClient(QStringLiteral("abc"));
    ASSERT_TRUE(report([&] { return client->mirror().fullAccess(); }));
    // Drops the frames recorded up to now, so that the count of one below covers the frequency
    // command alone.
    link.clearRecords();
    // Out of range, so it is refused at the client. The single frame counted below confirms that
    // nothing went out for it.
    EXPECT_FALSE(client->sendFrequency(0, QStringLiteral("999.999.999")));
    ASSERT_TRUE(client->sendFrequency(0, QStringLiteral("145.500.000")));
    ASSERT_TRUE(pumpEventsUntil([&] { return !link.writes().empty(); }, kEventWaitMs));
    ASSERT_EQ(link.writes().size(), 1u);
    // The frequency travels as eight decimal digits in steps of 10 Hz, two to a byte: 145500000 /
    // 10 = 14550000, hence 14 55 00 00, followed by the opcode 0x01.
    EXPECT_EQ(link.writes().front().bytes, frameBytes({0x14, 0x55, 0x00, 0x00, 0x01}));
}

// ---- The window beside the main window ----------------------------------------------------------------

TEST_F(RootFixture, TheClientWindowMakesTheMainWindowARemotePanelUntilItCloses)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("CAdress1"),
                        QStringLiteral("station.example"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cport"),
                        QStringLiteral("1001"));
    // Stored in the plain settings on purpose: opening the window has to show this password and
    // remove it from there, as checked below.
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cpass"),
                        QStringLiteral("abc"));
    // The local CAT link must be on, since that is what brings up the warning and gives the window
    // something to switch off.
    Root &r = rootWithCatOn();
    r.show();
    r.activity->setOn(Activity::Voice, true);
    menus::openWindow(r, QStringLiteral("frmTCPIPClient"));
    remote::ClientWindow *window = remote::clientWindowIfLoaded();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(messages.size(), 1u) << "the warning before the local link goes";
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Attention: \r\nYou are still locally connected")));
    EXPECT_EQ(spoken.value(spoken.size() - 1), QStringLiteral("starting T C P I P client"));
    EXPECT_TRUE(remote::clientWindowShown());
    EXPECT_FALSE(remote::clientConnected());
    EXPECT_FALSE(r.radio->catOn());
    EXPECT_FALSE(r.OpenSer->isEnabled());
    EXPECT_TRUE(r.catpic1->isVisible());
    EXPECT_EQ(r.catpic1->text(), QStringLiteral("TCP"));
    EXPECT_EQ(window->Combo1->currentText(), QStringLiteral("station.example"));
    EXPECT_EQ(window->Text2->text(), QStringLiteral("1001"));
    EXPECT_EQ(window->Text1->text(), QStringLiteral("abc"));
    EXPECT_EQ(window->Text1->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(SettingsStore::contains(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cpass")));

    // A disconnect leaves the panel as it is; the exit gives the CAT button back and never shows a
    // "CAT" lamp for a link that is not there.
    window->cmdDisconnect_Click();
    EXPECT_EQ(r.catpic1->text(), QStringLiteral("TCP"));
    // The window is no longer loaded after this click, so `window` is not used again and the check
    // asks clientWindowIfLoaded() instead.
    window->Command1_Click();
    EXPECT_EQ(remote::clientWindowIfLoaded(), nullptr);
    EXPECT_TRUE(r.OpenSer->isEnabled());
    EXPECT_FALSE(r.catpic1->isVisible());
    EXPECT_EQ(r.catpic1->text(), QStringLiteral("CAT"));
}

TEST_F(RootFixture, TheClientItemIsRefusedWhileTheServerWindowIsShown)
{
    Root &r = rootWithCatOn();
    r.show();
    remote::showServerWindow();
    // Clears what opening the local link wrote, so that the empty list at the end shows that the
    // refusal sent nothing to the radio.
    link.clearRecords();
    menus::openWindow(r, QStringLiteral("frmTCPIPClient"));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral(" Please close the TCP-IP server window first. ")));
    EXPECT_EQ(remote::clientWindowIfLoaded(), nullptr);
    EXPECT_TRUE(r.radio->catOn()) << "nothing else changed";
    EXPECT_TRUE(r.OpenSer->isEnabled());
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(RootFixture, TheMainWindowOfAConnectedClientShowsTheRemoteStation)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"),
                        QStringLiteral("abc"));
    // A radio without a CAT link is enough here: its state is set directly and the server reports
    // it. Mark 16 is what lights FM1pic in the main window further down.
    Radio station;  // the server's radio; its state is what the reports carry
    RadioStateDoor(station).setFrequency(cat::Vfo::Main, 145'650'000);
    station.setModeMarks(0, 16);
    remote::RemoteServer server(&station);
    server.status.scan = [] { return true; };  // its memory scanner runs
    ASSERT_TRUE(server.startOnFreePort(QStringLiteral("127.0.0.1")));

    Root &r = makeRoot();
    r.show();
    menus::openWindow(r, QStringLiteral("frmTCPIPClient"));
    remote::ClientWindow *window = remote::clientWindowIfLoaded();
    ASSERT_NE(window, nullptr);
    window->Combo1->setEditText(QStringLiteral("127.0.0.1"));
    window->Text1->setText(QStringLiteral("abc"));
    window->Text2->setText(QString::number(server.port()));
    window->cmdConnect_Click();
    ASSERT_TRUE(
        pumpEventsUntil([&] { return remote::clientConnected() && server.connectionCount() == 1; }, kEventWaitMs));
    bool shown = false;
    // Each round makes one more report due and stops as soon as the display shows the station's
    // frequency; early reports may go out before the login has been read.
    for (int i = 0; i < 50 && !shown; ++i) {
        clock.advance(remote::RemoteServer::kStatusMs);
        shown = pumpEventsUntil([&] { return r.DISPLAY1->text() == QLatin1String("145.650.000"); }, kEventWaitMs / 50);
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(r.remoteLink.GuestAccess);
    EXPECT_EQ(window->Label2->text(), remote::ClientWindow::kFullAccess);
    EXPECT_TRUE(r.FM1pic->isVisible());
    EXPECT_TRUE(r.ScanPic->isVisible());
    // A scanner running at the station lights ScanPic, but must not count as a scan activity of
    // this program.
    EXPECT_FALSE(r.activity->isOn(Activity::Scan)) << "the PRIO lamp is the priority watch's";
    EXPECT_TRUE(remote::SendRemoteCommand());

    window->cmdDisconnect_Click();
    // Guest is also the state without a connection, so the full rights just received do not
    // outlast the disconnect.
    EXPECT_TRUE(r.remoteLink.GuestAccess);
    EXPECT_FALSE(remote::clientConnected());
    EXPECT_EQ(window->Label2->text(), remote::ClientWindow::kNotConnected);
    EXPECT_TRUE(window->cmdConnect->isEnabled());
}

TEST_F(RootFixture, TheClientStartUpConnectsWithWhatIsStoredAndTriesAgainWhenRefusedAsBusy)
{
    Root &r = makeRoot();
    r.show();
    remote::openClientWindow();
    remote::connectClientAtStartup(&r);
    ASSERT_NE(remote::clientWindowIfLoaded(), nullptr);
    // The start-up connection is not made at once; a second of virtual time lets it run. Nothing
    // is stored at this point, so it ends in the message about the address.
    clock.advance(1000);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages.front().text.contains(QStringLiteral("valid TCP/IP address")));
    // Closes the window so that the next opening reads the address and port stored below.
    remote::clientWindowIfLoaded()->Command1_Click();

    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("CAdress1"),
                        QStringLiteral("127.0.0.1"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cport"),
                        QString::number(listener.serverPort()));
    messages.clear();
    remote::openClientWindow();
    remote::connectClientAtStartup(&r);
    clock.advance(1000);
    EXPECT_TRUE(messages.empty());
    // The client counts as connected before the listener has taken the connection, because the
    // system completes the handshake and leaves it pending.
    EXPECT_TRUE(pumpEventsUntil([] { return remote::clientConnected(); }, kEventWaitMs));

    // Unattended, refused at a busy door: it tries again by itself, and is in once let in.
    ASSERT_TRUE(pumpEventsUntil([&] { return listener.hasPendingConnections(); }, kEventWaitMs));
    QTcpSocket *first = listener.nextPendingConnection();
    first->write(remote::RemoteServer::kBusyNotice);
    // abort() discards unsent data, so the notice has to be flushed first; otherwise the client
    // would see a close without a reason.
    first->flush();
    first->abort();
    ASSERT_TRUE(pumpEventsUntil([] { return !remote::clientConnected(); }, kEventWaitMs));
    // The longest wait before a retry, so whatever delay the client chose has run out.
    clock.advance(remote::RemoteClient::kRetryMostMs);
    ASSERT_TRUE(pumpEventsUntil([&] { return listener.hasPendingConnections(); }, kEventWaitMs));
    QTcpSocket *second = listener.nextPendingConnection();
    ASSERT_TRUE(pumpEventsUntil([&] { return remote::clientConnected(); }, kEventWaitMs));
    second->write("PW:FULL \r\nPW:FULL \r\n");
    second->flush();
    EXPECT_TRUE(pumpEventsUntil([] { return remote::clientWindowIfLoaded()->client().mirror().fullAccess(); },
                                kEventWaitMs));
    EXPECT_TRUE(messages.empty());
    remote::clientWindowIfLoaded()->Command1_Click();
}

// ---- The password store -----------------------------------------------------------------------------

TEST(ClientPassword, KeptInAUserOnlyFileAndMovedOutOfTheSettings)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cpass"),
                        QStringLiteral("secret"));
    // The first load finds the password in the settings, moves it to its own file and still
    // returns it.
    EXPECT_EQ(remote::ClientPassword::load(), QStringLiteral("secret"));
    EXPECT_FALSE(SettingsStore::contains(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("Cpass")));
    // Reads the raw file as well, because contains() asks for one key and would not notice the
    // text left somewhere else.
    QFile settings(SettingsStore::filePath(QStringLiteral("Vantorel")));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("secret"));
    const QFileDevice::Permissions p = QFile::permissions(remote::ClientPassword::filePath());
    // Asks for the two owner bits instead of comparing the whole value, because Qt may also report
    // the separate bits for the current user.
    EXPECT_TRUE(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(p &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // The settings copy is gone by now, so this load has to come from the password's own file.
    EXPECT_EQ(remote::ClientPassword::load(), QStringLiteral("secret"));
}

// A keyring that takes the password, or one that cannot be reached.
struct KeyringStandIn {
    bool accepts = true;
    // Empty means that no password was ever taken, which differs from a kept password that is an
    // empty string.
    std::optional<QString> kept;
    KeyringStandIn()
    {
        // The first function loads, the second saves and tells whether it was taken. While
        // `accepts` is false, a load gives nothing even if something is kept. Both capture `this`,
        // so the object must stay where it is until its destructor takes them out again.
        remote::ClientPassword::setStore({[this] { return accepts ? kept : std::nullopt; },
                                          [this](const QString &password) {
                                              if (accepts)
                                                  kept = password;
                                              return accepts;
                                          }});
    }
    ~KeyringStandIn() { remote::ClientPassword::setStore({}); }  // the file only, as in every test
};

TEST(ClientPassword, AKeyringThatTakesItHoldsItInsteadOfTheFile)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    KeyringStandIn keyring;
    // The refusing keyring sends "old" to the file first, so there is a file for the next save to
    // remove. If it stayed, an outdated password would lie beside the one in the keyring.
    keyring.accepts = false;
    ASSERT_TRUE(remote::ClientPassword::save(QStringLiteral("old")));
    ASSERT_TRUE(QFile::exists(remote::ClientPassword::filePath()));

    keyring.accepts = true;
    ASSERT_TRUE(remote::ClientPassword::save(QStringLiteral("secret")));
    EXPECT_EQ(keyring.kept, QStringLiteral("secret"));
    EXPECT_FALSE(QFile::exists(remote::ClientPassword::filePath()));
    EXPECT_EQ(remote::ClientPassword::load(), QStringLiteral("secret"));
}

TEST(ClientPassword, AKeyringThatFailsLeavesItInTheUserOnlyFile)
{
    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    KeyringStandIn keyring;
    keyring.accepts = false;
    // Succeeds although the keyring refused, because the file takes the password instead. The load
    // at the end takes the same way: the keyring gives nothing, so the file is read.
    ASSERT_TRUE(remote::ClientPassword::save(QStringLiteral("secret")));
    const QFileDevice::Permissions p = QFile::permissions(remote::ClientPassword::filePath());
    EXPECT_TRUE(p.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(p &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    EXPECT_EQ(remote::ClientPassword::load(), QStringLiteral("secret"));
}

}  // namespace
}  // namespace pelorin::test
