// The main window as the connected remote panel of another station: its buttons reach the server
// (the server's radio on the simulator link shows the frames), its TX lamp follows the server's
// reports, a silent link greys the displays until status comes again, and a server that closes the
// connection after the login without a report is taken as full. Timed steps run on the virtual
// clock; a socket is waited for by its condition.
#include "mainwindow/Menus.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteClient.h"
#include "remote/RemoteServer.h"
#include "remote/StatusMirror.h"
#include "tests/Fixture.h"
#include "transmit/TransmitPart.h"
#include "tuning/EntryPart.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <memory>

namespace pelorin::test {
namespace {

using remote::RemoteClient;
using remote::ClientWindow;
using remote::RemoteServer;

class RemotePanelTest : public RootFixture {
protected:
    void TearDown() override
    {
        if (ClientWindow *window = remote::clientWindowIfLoaded())
            window->Command1_Click();
        RootFixture::TearDown();
        server.reset();
        serverRadio.reset();
    }

    // The main window made the client of `port` on this host with the password "abc", connected.
    ClientWindow &clientOf(quint16 port) { return connectClient(makeRoot(), port); }

    // The main window `r` made the client of `port` on this host with the password "abc", connected.
    ClientWindow &connectClient(Root &r, quint16 port)
    {
        r.show();
        menus::openWindow(r, QStringLiteral("frmTCPIPClient"));
        ClientWindow *window = remote::clientWindowIfLoaded();
        EXPECT_NE(window, nullptr);
        window->Combo1->setEditText(QStringLiteral("127.0.0.1"));
        window->Text1->setText(QStringLiteral("abc"));
        window->Text2->setText(QString::number(port));
        window->cmdConnect_Click();
        EXPECT_TRUE(pumpEventsUntil([] { return remote::clientConnected(); }, kEventWaitMs));
        return *window;
    }

    // A server whose radio is on the simulator link with CAT on, and the main window its client
    // with full rights.
    Root &connectedPanel()
    {
        store(QStringLiteral("TCP"), QStringLiteral("serpass"), QStringLiteral("abc"));
        serverRadio = radioWithCatOn(link);
        server = std::make_unique<RemoteServer>(serverRadio.get());
        EXPECT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));
        clientOf(server->port());
        Root &r = *root;
        EXPECT_TRUE(report([&] { return !r.remoteLink.GuestAccess; }));
        link.clearRecords();
        return r;
    }

    // Status reports of the server until the client has what it waits for: 50 of them, each waited
    // for a fiftieth of the longest wait for an event.
    bool report(const std::function<bool()> &arrived)
    {
        for (int i = 0; i < 50; ++i) {
            clock.advance(RemoteServer::kStatusMs);
            if (pumpEventsUntil(arrived, kEventWaitMs / 50))
                return true;
        }
        return false;
    }

    std::unique_ptr<Radio> serverRadio;
    std::unique_ptr<RemoteServer> server;
};

TEST_F(RemotePanelTest, ButtonsOfAConnectedClientReachTheServersRadioWithoutAMessage)
{
    Root &r = connectedPanel();
    struct Case {
        const char *button;
        std::function<void()> press;
        QByteArray frame;
    };
    const Case cases[] = {
        {"TX ON", [&] { r.transmit->TXon_Click(0); }, bytes({0x00, 0x00, 0x00, 0x00, 0x08})},
        {"TX OFF", [&] { r.TXoff_Click(0); }, bytes({0x00, 0x00, 0x00, 0x00, 0x88})},
        {"keypad OK",
         [&] {
             r.entry->entervfo1_Click();
             ASSERT_TRUE(r.entry->EntryArmed);
             for (char k : QByteArray("14.074.500"))
                 r.entry->num_Click(k == '.' ? 10 : k - '0');
             r.entry->numOK_Click();
         },
         bytes({0x01, 0x40, 0x74, 0x50, 0x01})},
        {"SAT ON", [&] { r.satelliteButton_Click(); }, bytes({0x00, 0x00, 0x00, 0x00, 0x4E})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        link.clearRecords();
        messages.clear();
        c.press();
        EXPECT_TRUE(messages.empty());
        ASSERT_TRUE(pumpEventsUntil([&] { return !writes().isEmpty(); }, kEventWaitMs));
        pumpEvents();
        EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
    }
    EXPECT_TRUE(serverRadio->satOn());
    EXPECT_FALSE(serverRadio->txActive());
}

TEST_F(RemotePanelTest, TheTxLampFollowsTheServersTransmitState)
{
    Root &r = connectedPanel();
    int notices = 0;  // two access lines a report
    QObject::connect(&remote::clientWindowIfLoaded()->client().mirror(), &remote::StatusMirror::accessChanged,
                     [&notices] { ++notices; });

    // Keyed at the station: its reports say so, and their meter line without power does not put
    // the lamp out again.
    serverRadio->setTxActive(true);
    ASSERT_TRUE(report([&] { return r.TXPIC1->isVisible(); }));
    const int seen = notices;
    ASSERT_TRUE(report([&] { return notices >= seen + 4; }));
    EXPECT_TRUE(r.TXPIC1->isVisible());

    serverRadio->setTxActive(false);
    EXPECT_TRUE(report([&] { return !r.TXPIC1->isVisible(); }));

    // Keyed from here: lit at once and kept lit by the reports, out with the release.
    r.transmit->TXon_Click(0);
    EXPECT_TRUE(r.TXPIC1->isVisible());
    ASSERT_TRUE(report([&] { return serverRadio->txActive(); }));
    const int keyed = notices;
    ASSERT_TRUE(report([&] { return notices >= keyed + 4; }));
    EXPECT_TRUE(r.TXPIC1->isVisible());
    r.TXoff_Click(0);
    EXPECT_TRUE(report([&] { return !serverRadio->txActive() && !r.TXPIC1->isVisible(); }));
}

TEST_F(RemotePanelTest, KeystrokesTuneTheSameFrequencyOnALocalPanelAndOnAConnectedClient)
{
    struct Case {
        const char *typed;
        bool keypad;  // the keypad and OK, or the entry box and Enter
        QByteArray frame;
    };
    const Case cases[] = {
        {"145.500", true, bytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"145.500.000", true, bytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"7.05", true, bytes({0x00, 0x70, 0x50, 0x00, 0x01})},
        {".5", true, bytes({0x00, 0x05, 0x00, 0x00, 0x01})},
        {"145.500", false, bytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"145.500.000", false, bytes({0x14, 0x55, 0x00, 0x00, 0x01})},
        {"7,05", false, bytes({0x00, 0x70, 0x50, 0x00, 0x01})},
        {"14.074.5", false, bytes({0x01, 0x40, 0x74, 0x50, 0x01})},
        {"50.1", false, bytes({0x05, 0x01, 0x00, 0x00, 0x01})},
        {"0.5", false, bytes({0x00, 0x05, 0x00, 0x00, 0x01})},
    };
    const auto type = [](Root &r, const Case &c) {
        r.entry->entervfo1_Click();
        ASSERT_TRUE(r.entry->EntryArmed);
        if (c.keypad) {
            for (char k : QByteArray(c.typed))
                r.entry->num_Click(k == '.' ? 10 : k - '0');
            r.entry->numOK_Click();
        } else {
            r.entry->txtdisplay1->setText(QString::fromLatin1(c.typed));
            r.entry->txtdisplay1_KeyUp(Qt::Key_Return);
        }
        EXPECT_FALSE(r.entry->EntryArmed);
    };
    for (const bool client : {false, true}) {
        SCOPED_TRACE(client ? "a connected client" : "a local panel");
        Root &r = client ? connectedPanel() : rootWithCatOn();
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.typed << (c.keypad ? " keypad" : " keyboard"));
            link.clearRecords();
            type(r, c);
            // At the radio: the local panel's own, or the station's the client operates.
            ASSERT_TRUE(pumpEventsUntil([&] { return !writes().isEmpty(); }, kEventWaitMs));
            pumpEvents();
            EXPECT_EQ(writes(), QList<QByteArray>{c.frame});
        }
        root.reset();
        unloadAllWindows();
    }
}

TEST_F(RemotePanelTest, AConnectedClientKeysAndTunesTheRemoteStationOnlyAndReleasesWhatItKeyedBefore)
{
    // The client's own CAT port is COM2, a line of its own, with PTT by RTS; the server's radio is on
    // COM1.
    ft847::SimLink own;
    const CommBackendFactory serverSide = link.factory(), clientSide = own.factory();
    const QString ownPath = CommPort::devicePathFor(2);
    CommPort::setBackendFactory(
        [=](const QString &path) { return path == ownPath ? clientSide(path) : serverSide(path); });
    store(QStringLiteral("TCP"), QStringLiteral("serpass"), QStringLiteral("abc"));
    serverRadio = radioWithCatOn(link);
    server = std::make_unique<RemoteServer>(serverRadio.get());
    ASSERT_TRUE(server->startOnFreePort(QStringLiteral("127.0.0.1")));

    radioSettings = [](Radio &radio) { radio.setPttLine(Radio::PttLine::Rts); };
    Root &r = makeRoot();
    r.catPort->setCommPort(2);
    r.catPort->setSettings(QStringLiteral("57600,n,8,1"));
    ASSERT_TRUE(r.openCatPort());  // as the start-up opens it
    ASSERT_TRUE(r.radio->keyPtt());
    ASSERT_TRUE(own.rts());

    // Connecting releases what it keyed itself, and its own port goes quiet.
    connectClient(r, server->port());
    ASSERT_TRUE(report([&] { return !r.remoteLink.GuestAccess; }));
    EXPECT_FALSE(own.rts());
    EXPECT_FALSE(r.radio->pttKeyed());
    own.clearRecords();
    link.clearRecords();

    struct Step {
        const char *name;
        std::function<void()> act;
        std::function<bool()> atTheStation;
    };
    const Step steps[] = {
        {"TX ON", [&] { r.transmit->TXon_Click(0); }, [&] { return serverRadio->pttKeyed(); }},
        {"keypad entry",
         [&] {
             r.entry->entervfo1_Click();
             for (char k : QByteArray("432.1"))
                 r.entry->num_Click(k == '.' ? 10 : k - '0');
             r.entry->numOK_Click();
         },
         [&] { return serverRadio->frequency(cat::Vfo::Main) == 432'100'000; }},
        {"TX OFF", [&] { r.TXoff_Click(0); }, [&] { return !serverRadio->pttKeyed(); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(pumpEventsUntil(step.atTheStation, kEventWaitMs));
        pumpEvents();
        EXPECT_TRUE(own.writes().isEmpty());
        EXPECT_TRUE(own.lineChanges().isEmpty());
        EXPECT_FALSE(own.rts());
        EXPECT_FALSE(r.radio->pttKeyed());
    }
    EXPECT_EQ(writes().count(bytes({0x00, 0x00, 0x00, 0x00, 0x08})), 1) << "one TX ON at the station";
}

// ---- A listening socket in the server's place --------------------------------------------------------

class RemotePanelLinkTest : public RemotePanelTest {
protected:
    void SetUp() override
    {
        RemotePanelTest::SetUp();
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        QObject::connect(&listener, &QTcpServer::newConnection, [this] {
            peer = listener.nextPendingConnection();
            QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
        });
    }

    // One status report as the server sends it, and the client has read it (its access line writes
    // the window's state label).
    bool sendReport(ClientWindow &window)
    {
        window.Label2->clear();
        peer->write("PW:FULL \r\nVFO1:145.500.000\r\nSMETER:||||\r\n");
        return pumpEventsUntil([&] { return !window.Label2->text().isEmpty(); }, kEventWaitMs);
    }

    QTcpServer listener;
    QTcpSocket *peer = nullptr;
    QByteArray received;
};

TEST_F(RemotePanelLinkTest, ASilentLinkGreysTheDisplaysUntilStatusComesAgain)
{
    ClientWindow &window = clientOf(listener.serverPort());
    Root &r = *root;
    ASSERT_TRUE(pumpEventsUntil([&] { return received.endsWith("PW:abcZZZZZZZ\r\n"); }, kEventWaitMs));
    ASSERT_TRUE(sendReport(window));
    const QLabel *display2 = r.findChild<QLabel *>(QStringLiteral("DISPLAY2"));
    ASSERT_NE(display2, nullptr);
    const auto greyed = [&] { return !r.DISPLAY1->isEnabled() && !display2->isEnabled() && !r.smeter->isEnabled(); };

    // Silent since the report when the keep-alive goes out, but the keep-alive is answered.
    clock.advance(remote::kKeepAliveMs);
    ASSERT_TRUE(pumpEventsUntil([&] { return received.count("PW:abcZZZZZZZ\r\n") == 2; }, kEventWaitMs));
    clock.advance(RemoteServer::kStatusMs);
    ASSERT_TRUE(sendReport(window));
    clock.advance(RemoteServer::kStatusMs * 4);
    pumpEvents();
    EXPECT_FALSE(greyed());
    EXPECT_EQ(window.Label2->text(), ClientWindow::kFullAccess);

    // Two reports missed, then the next keep-alive brings nothing for two more.
    clock.advance(remote::kKeepAliveMs - RemoteServer::kStatusMs * 5);
    clock.advance(RemoteServer::kStatusMs * 2 - 1);
    pumpEvents();
    EXPECT_FALSE(greyed());
    clock.advance(1);
    pumpEvents();
    EXPECT_TRUE(greyed());
    EXPECT_EQ(window.Label2->text(), ClientWindow::kNoAnswer);
    EXPECT_TRUE(remote::clientConnected());

    ASSERT_TRUE(sendReport(window));
    EXPECT_FALSE(greyed());
    EXPECT_EQ(window.Label2->text(), ClientWindow::kFullAccess);
}

// A login the server has not answered yet gives no rights: the window says it waits for the answer,
// through the keep-alive that finds the link silent, and shows the rights the first status brings.
TEST_F(RemotePanelLinkTest, UntilTheServerAnswersTheLoginTheWindowSaysItWaitsAndNeverGuest)
{
    ClientWindow &window = clientOf(listener.serverPort());
    ASSERT_TRUE(pumpEventsUntil([&] { return received.endsWith("PW:abcZZZZZZZ\r\n"); }, kEventWaitMs));
    for (int t = 0; t < remote::kKeepAliveMs * 2; t += RemoteServer::kStatusMs) {
        clock.advance(RemoteServer::kStatusMs);
        pumpEvents();
        ASSERT_FALSE(window.Label2->text().contains(QStringLiteral("GUEST"))) << t;
        ASSERT_NE(window.Label2->text(), ClientWindow::kNoAnswer) << t;
    }
    EXPECT_EQ(window.Label2->text(), ClientWindow::kWaitingForAnswer);
    peer->write("PW:GUEST\r\nVFO1:145.500.000\r\n");
    ASSERT_TRUE(pumpEventsUntil([&] { return window.Label2->text() == ClientWindow::kGuestAccess; }, kEventWaitMs));
}

TEST_F(RemotePanelLinkTest, AServerThatClosesAfterTheLoginWithoutAReportClosedBeforeTheLogin)
{
    // The server answers a login with status only: a close before any status is a close before the
    // login was answered. Closed without a word, or refused at a busy door, the client tries again
    // by itself a few times after a short wait, and the window says so; then it says why it is out.
    // A refusal that names its reason (the logins of this address wait after failed logins, every
    // place is taken, a wrong password where guests are not let in) stands at once.
    struct Case {
        const char *name;
        QByteArray told;  // before the close
        bool reportFirst, triedAgain;
        QString label, message;
    };
    const Case cases[] = {
        {"closed after the login", {}, false, true, ClientWindow::kClosedBeforeLogin,
         QStringLiteral(" The server closed the connection before it answered the login. \r\n Please connect again... ")},
        {"closed after a report", {}, true, false, ClientWindow::kNotConnected + QLatin1Char(' '), {}},
        {"closed while logins from its address wait", QByteArray(RemoteServer::kPausedNotice) + "37\r\n", false, false,
         ClientWindow::kLoginPaused.arg(37),
         QStringLiteral(" The server closed the connection before it answered the login: \r\n logins from this "
                        "address are paused for 37 s after failed logins from it. \r\n Please connect again in 37 s... ")},
        {"refused at a busy door", RemoteServer::kBusyNotice, false, true, ClientWindow::kRefusedBusy,
         QStringLiteral(" The server is busy with many connections and refused this one, also when tried again. "
                        "\r\n Please connect again... ")},
        {"every place taken", RemoteServer::kFullNotice, false, false, ClientWindow::kServerFull,
         QStringLiteral(" Every place of the server is taken by logged-in stations. \r\n Please connect again... ")},
        {"a wrong password, no guests", RemoteServer::kWrongNotice, false, false, ClientWindow::kPasswordRefused,
         QStringLiteral(" The password is wrong and the server lets no guests in. \r\n Please connect again... ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        received.clear();
        ClientWindow &window = clientOf(listener.serverPort());
        RemoteClient &client = window.client();
        for (int round = 0;; ++round) {
            ASSERT_TRUE(pumpEventsUntil([&] { return received.count("PW:abcZZZZZZZ\r\n") == round + 1; }, kEventWaitMs));
            if (c.reportFirst) {
                ASSERT_TRUE(sendReport(window));
            }
            if (!c.told.isEmpty()) {
                peer->write(c.told);
                peer->flush();
                ASSERT_TRUE(pumpEventsUntil(
                    [&] {
                        return client.loginPausedSeconds() >= 0 || client.refusedAsBusy() || client.refusedFull() ||
                               client.passwordRefused();
                    },
                    kEventWaitMs));
                // The notice is no status: no access shown.
                EXPECT_FALSE(client.statusHeard());
                if (client.loginPausedSeconds() >= 0) {
                    // Connected, it says the login is answered when the wait is over.
                    EXPECT_EQ(window.Label2->text(), ClientWindow::kLoginPausedWaiting.arg(37));
                }
                if (client.passwordRefused()) {
                    EXPECT_EQ(window.Label2->text(), ClientWindow::kPasswordRefused);
                }
            }
            peer->abort();
            if (!c.triedAgain || round == RemoteClient::kRetries)
                break;
            ASSERT_TRUE(pumpEventsUntil([&] { return client.retryPending(); }, kEventWaitMs));
            EXPECT_EQ(window.Label2->text(), ClientWindow::kTryingAgain.arg(round + 1).arg(RemoteClient::kRetries));
            EXPECT_TRUE(messages.empty());
            EXPECT_FALSE(window.cmdConnect->isEnabled());
            clock.advance(RemoteClient::kRetryMostMs);
        }
        ASSERT_TRUE(pumpEventsUntil([] { return !remote::clientConnected(); }, kEventWaitMs));
        pumpEvents();
        EXPECT_FALSE(client.retryPending());
        clock.advance(3000);  // past the caption the login sets
        EXPECT_EQ(window.Label2->text(), c.label) << window.Label2->text().toStdString();
        EXPECT_FALSE(window.Label2->text().contains(QStringLiteral("full"), Qt::CaseInsensitive));
        ASSERT_EQ(messages.size(), c.message.isEmpty() ? 0u : 1u);
        if (!c.message.isEmpty()) {
            EXPECT_EQ(messages[0].text, c.message);
            EXPECT_EQ(messages[0].title, QStringLiteral("Vantorel TCP/IP Client request:"));
        }
        EXPECT_EQ(received.count("PW:abcZZZZZZZ\r\n"), c.triedAgain ? RemoteClient::kRetries + 1 : 1);
        EXPECT_TRUE(window.cmdConnect->isEnabled());
        window.Command1_Click();
        root.reset();
        setRootInstance(nullptr);
    }
}

TEST_F(RemotePanelLinkTest, ADisconnectWhileTheClientWaitsToTryAgainEndsTheTries)
{
    ClientWindow &window = clientOf(listener.serverPort());
    ASSERT_TRUE(pumpEventsUntil([&] { return received.endsWith("PW:abcZZZZZZZ\r\n"); }, kEventWaitMs));
    peer->write(RemoteServer::kBusyNotice);
    peer->flush();
    peer->abort();
    ASSERT_TRUE(pumpEventsUntil([&] { return window.client().retryPending(); }, kEventWaitMs));
    window.cmdDisconnect_Click();
    clock.advance(RemoteClient::kRetryMostMs * 2);
    pumpEvents();
    EXPECT_EQ(received.count("PW:abcZZZZZZZ\r\n"), 1);
    EXPECT_EQ(window.Label2->text().trimmed(), ClientWindow::kNotConnected);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace pelorin::test
