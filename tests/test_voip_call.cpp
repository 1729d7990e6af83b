// The voice link between two cores and raw peers on 127.0.0.1: listening, the incoming and outgoing
// questions, automatic acceptance, the voice gate on the stream, hang-ups from either end and on
// errors, the recent hosts of the outgoing dialog, and the local echo tests.
#include "tests/VoipFixture.h"

#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"
#include "tests/Fixture.h"
#include "voip/CallDialogs.h"
#include "voip/VoipCall.h"
#include "voip/VoipWindow.h"
#include "windows/PressAtOnce.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <random>

namespace pelorin::test {
namespace {

using voip::VoipCall;
using Switch = VoipCall::Test;

const QString kApp = QStringLiteral("Vantorel");

// A port free on 127.0.0.1 and 127.0.0.2, with the one above it free on 127.0.0.1 too. It lies below
// the ports the system hands to outgoing connections (32768 and up): one of those found free can be
// taken by a connection made before the call listens on it (a suite beside this one makes hundreds),
// and the call then never hears its peer.
int freePortPair()
{
    static std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<int> ports(20000, 32000);
    for (int tries = 0; tries < 200; ++tries) {
        const quint16 port = quint16(ports(pick));
        QTcpServer a, b, c;
        if (a.listen(QHostAddress::LocalHost, port) && b.listen(QHostAddress("127.0.0.2"), port) &&
            c.listen(QHostAddress::LocalHost, port + 1))
            return port;
    }
    return 0;
}

bool waitFor(const std::function<bool()> &done) { return pumpEventsUntil(done, kEventWaitMs); }

// A call with its questions recorded: the incoming dialog's request and host, the outgoing dialog.
struct Station {
    // `captures` is the fixture's list of captures: the one opened as this call starts recording is its
    // microphone.
    Station(const char *listenOn, const std::vector<std::shared_ptr<FedSoundSource::Record>> *captures = nullptr)
    {
        if (captures)
            QObject::connect(&call.engine(), &voip::clVoice::Volume, [this, captures](int side, int v) {
                if (side == 1 && v >= 0)
                    mic = captures->back();
            });
        call.setListenAddress(QHostAddress(QLatin1String(listenOn)));
        QObject::connect(&call, &VoipCall::incomingAsked, [this](int id, const QString &host) {
            askedId = id;
            askedHost = host;
        });
        QObject::connect(&call, &VoipCall::outgoingAsked, [this] { ++outgoingAsks; });
        QObject::connect(&call.engine(), &voip::clVoice::PlayTime, [this](int ms) { playedMs += ms; });
    }
    const voip::Controls &c() const { return call.controls(); }
    void listen(int port)
    {
        call.load();
        call.setPortText(QString::number(port));
        call.setStart(true);
    }
    VoipCall call;
    int askedId = 0;
    QString askedHost;
    int outgoingAsks = 0;
    int playedMs = 0;
    std::shared_ptr<FedSoundSource::Record> mic;
};

class VoipCallTest : public VoipFixture {
protected:
    void SetUp() override
    {
        VoipFixture::SetUp();
        port = freePortPair();
        ASSERT_NE(port, 0);
    }
    void setVoip(const QString &key, const QString &value)
    {
        SettingsStore::save(kApp, QStringLiteral("VoIP"), key, value);
    }
    QString voip(const QString &key)
    {
        return SettingsStore::get(kApp, QStringLiteral("VoIP"), key, QStringLiteral("-"));
    }

    // B calls A, A says yes: A's call shows on chkTalk, B's on Check5. Returns B's capture.
    std::shared_ptr<FedSoundSource::Record> placeCall(Station &a, Station &b)
    {
        a.listen(port);
        b.listen(port);
        b.call.setTalk(true);
        EXPECT_EQ(b.outgoingAsks, 1);
        b.call.poOut_Connect(QStringLiteral("127.0.0.1"));
        EXPECT_EQ(b.c().lblStatus, QStringLiteral("Connecting to 127.0.0.1"));
        EXPECT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
        a.call.poInc_Accept(a.askedId, a.askedHost);
        EXPECT_TRUE(waitFor([&] { return b.c().Check5 && b.call.engine().recording(); }));
        return b.mic;
    }

    // B's call to A is up; then a second call asks A: B again after B hung up, or C while the first
    // is still up. Returns the second caller once A is asked; A answers.
    Station *askSecondCall(Station &a, Station &b, Station &c, bool firstStillUp)
    {
        if (!placeCall(a, b))
            return nullptr;
        if (!firstStillUp) {
            b.call.Check5_MouseUp();
            if (!waitFor([&] { return !a.call.inCall(); }))
                return nullptr;
        }
        Station &second = firstStillUp ? c : b;
        if (firstStillUp)
            c.listen(port);
        const int asksBefore = a.askedId;
        second.call.setTalk(true);
        second.call.poOut_Connect(QStringLiteral("127.0.0.1"));
        if (!waitFor([&] { return a.call.incomingAsking() && a.askedId != asksBefore; }))
            return nullptr;
        return &second;
    }

    int port = 0;
};

TEST_F(VoipCallTest, TwoCoresTalkAndTheGateDecidesWhatIsSent)
{
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
    const auto bMic = placeCall(a, b);
    ASSERT_TRUE(bMic);
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Connected to 127.0.0.1"));
    EXPECT_TRUE(a.c().chkTalk);
    EXPECT_EQ(a.c().chkTalkCaption, QStringLiteral("Disconnect"));
    EXPECT_EQ(a.c().Label4, QStringLiteral(" Connected"));
    EXPECT_EQ(b.c().lblStatus, QStringLiteral("Connection accepted by 127.0.0.1"));
    EXPECT_TRUE(b.c().chkMuteEnabled);

    // Sends one capture buffer of the peak and says whether A heard a unit of it. A unit crosses in
    // milliseconds: one the gate lets through is waited for as long as any event, one it holds back
    // is looked for during 300 ms (one sent all the same and later still is counted by the next).
    auto sendBuffer = [&](int peak, int waitMs) {
        const int before = a.playedMs;
        bMic->feed(bufferWithPeak(peak));
        const bool got = pumpEventsUntil([&] { return a.playedMs > before; }, waitMs);
        EXPECT_EQ(a.playedMs - before, got ? 200 : 0);
        return got;
    };
    auto heard = [&](int peak) { return sendBuffer(peak, kEventWaitMs); };
    auto heldBack = [&](int peak) { return !sendBuffer(peak, 300); };
    b.call.setSilence(5);
    const int level5 = 1638, level6 = 1966;  // 5 % and 6 % of full scale
    // The call opened the gate: quiet buffers go until 1500 ms after the first of them.
    EXPECT_TRUE(heard(level5));
    clock.advance(1400);
    EXPECT_TRUE(heard(level5));
    clock.advance(100);
    EXPECT_FALSE(b.c().lblRecRed);
    EXPECT_TRUE(heldBack(level5));
    // 6 % opens it, and its own chunk goes.
    EXPECT_TRUE(heard(level6));
    EXPECT_TRUE(b.c().lblRecRed);
    clock.advance(200);
    EXPECT_TRUE(heard(level5));  // the hang time starts
    clock.advance(1000);
    EXPECT_TRUE(heard(level6));  // a loud buffer stops it
    clock.advance(1000);
    EXPECT_TRUE(heard(level5));  // and the next quiet one starts it anew
    clock.advance(1400);
    EXPECT_TRUE(heard(level5));
    clock.advance(100);
    EXPECT_TRUE(heldBack(level5));
    // Muted, not one chunk goes, however loud.
    b.call.setMute(true);
    EXPECT_TRUE(heldBack(30000));
    b.call.setMute(false);
    EXPECT_TRUE(heard(30000));
    // Each chunk crossed as one 325-byte unit: nothing is left waiting at A.
    EXPECT_TRUE(a.call.engine().playQueue().isEmpty());
    EXPECT_TRUE(a.c().lblPlayRed);
    clock.advance(500);
    EXPECT_FALSE(a.c().lblPlayRed);
}

TEST_F(VoipCallTest, EitherEndHangsUpTheWholeCall)
{
    for (const bool callerEnds : {true, false}) {
        Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
        ASSERT_TRUE(placeCall(a, b));
        Station &ender = callerEnds ? b : a;
        Station &other = callerEnds ? a : b;
        if (callerEnds)
            b.call.Check5_MouseUp();
        else
            a.call.setTalk(false);
        EXPECT_EQ(ender.c().Label4, QStringLiteral(" Disconnected"));
        ASSERT_TRUE(waitFor([&] { return other.c().Label4 == QLatin1String(" Disconnected"); })) << callerEnds;
        for (Station *s : {&a, &b}) {
            EXPECT_FALSE(s->c().Check5);
            EXPECT_EQ(s->c().lblStatus, QStringLiteral("Ready"));
            EXPECT_FALSE(s->call.engine().recording());
            EXPECT_FALSE(s->call.engine().playing());
            EXPECT_FALSE(s->c().hMicroEnabled);
            EXPECT_FALSE(s->c().hSpeakersEnabled);
            EXPECT_FALSE(s->c().chkMuteEnabled);
            EXPECT_FALSE(s->call.inCall());
        }
        EXPECT_FALSE(a.c().chkTalk);
        EXPECT_EQ(a.c().chkTalkCaption, QStringLiteral("Connect"));
    }
}

// "Disconnect" shows pressed during the call: a screen reader's Toggle, the keyboard or a click that
// releases it hangs up alike.
TEST_F(VoipCallTest, ReleasingDisconnectInAnyWayHangsUp)
{
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "Toggle");
        Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
        ASSERT_TRUE(placeCall(a, b));
        voip::VoipWindow window(b.call);
        ASSERT_TRUE(window.Check5->isChecked());
        if (click) {
            window.Check5->click();
        } else {
            installPressAtOnce();  // the program's accessibility of push buttons
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(window.Check5);
            ASSERT_TRUE(face && face->actionInterface());
            face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            // The Toggle is answered at once; its click follows from the event loop.
            ASSERT_TRUE(waitFor([&] { return !window.Check5->isChecked(); }));
        }
        EXPECT_FALSE(b.c().Check5);
        EXPECT_FALSE(b.call.inCall());
        EXPECT_EQ(b.c().Label4, QStringLiteral(" Disconnected"));
        ASSERT_TRUE(waitFor([&] { return a.c().Label4 == QLatin1String(" Disconnected"); }));
    }
}

// A second call of the session is taken as the first was, whether the first ended before it or is
// still up when the user says yes; the status line says the call that is up.
TEST_F(VoipCallTest, ASecondIncomingCallIsTakenAndHeard)
{
    for (const bool firstStillUp : {false, true}) {
        SCOPED_TRACE(firstStillUp ? "while the first is up" : "after the first");
        Station a("127.0.0.1", &captures), b("127.0.0.2", &captures), c("127.0.0.3", &captures);
        Station *asking = askSecondCall(a, b, c, firstStillUp);
        ASSERT_TRUE(asking);
        Station &second = *asking;
        if (firstStillUp) {
            EXPECT_TRUE(a.call.inCall()) << "the first call goes on while the user is asked";
            EXPECT_EQ(a.c().lblStatus, QStringLiteral("Connected to 127.0.0.1"));
        }
        a.call.poInc_Accept(a.askedId, a.askedHost);
        ASSERT_TRUE(waitFor([&] { return second.c().Check5 && second.call.engine().recording(); }));
        EXPECT_TRUE(a.call.inCall());
        EXPECT_TRUE(a.call.engine().playing());
        EXPECT_EQ(a.c().lblStatus, QStringLiteral("Connected to ") + a.askedHost);
        EXPECT_EQ(a.c().Label4, QStringLiteral(" Connected"));
        ASSERT_TRUE(second.mic);
        const int before = a.playedMs;
        second.mic->feed(bufferWithPeak(20000));
        EXPECT_TRUE(pumpEventsUntil([&] { return a.playedMs > before; }, kEventWaitMs)) << "the second call is heard";
        // It stays up.
        pumpEventsUntil([] { return false; }, 300);
        EXPECT_TRUE(a.call.inCall());
        EXPECT_TRUE(second.call.inCall());
        if (firstStillUp) {
            ASSERT_TRUE(waitFor([&] { return !b.call.inCall(); })) << "the first call made way";
        }
    }
}

// Taking a second call never passes through the idle state: while the first is up, the status line
// and the connection label go from it straight to the second. While the first is up its sound devices run
// on into the second (stopping and opening them again holds the window thread, on a sound server for
// up to seconds, while the window says "Ready" and nothing plays); after it ended they are opened.
TEST_F(VoipCallTest, TakingASecondCallShowsNoIdleStateAndKeepsTheSoundRunning)
{
    for (const bool firstStillUp : {true, false}) {
        SCOPED_TRACE(firstStillUp ? "while the first is up" : "after the first");
        Station a("127.0.0.1", &captures), b("127.0.0.2", &captures), c("127.0.0.3", &captures);
        Station *asking = askSecondCall(a, b, c, firstStillUp);
        ASSERT_TRUE(asking);
        Station &second = *asking;

        // What A's window is told, and what A's engine does, while the user's "Yes" is handled.
        QStringList shown, engine;
        const QMetaObject::Connection drawn = QObject::connect(&a.call, &VoipCall::changed, [&] {
            shown << a.c().lblStatus + QLatin1Char('|') + a.c().Label4;
        });
        const QMetaObject::Connection stops =
            QObject::connect(&a.call.engine(), &voip::clVoice::Volume, [&](int side, int v) {
                engine << QStringLiteral("Volume(%1,%2)").arg(side).arg(v);
            });
        const qsizetype capturesBefore = captures.size();
        a.call.poInc_Accept(a.askedId, a.askedHost);
        QObject::disconnect(drawn);
        QObject::disconnect(stops);

        const QString connected = QStringLiteral("Connected to ") + a.askedHost + QStringLiteral("| Connected");
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown.back(), connected);
        // From the first call straight to the second (after the first, the idle state was true).
        if (firstStillUp)
            for (const QString &s : shown) {
                EXPECT_FALSE(s.contains(QLatin1String("Ready"))) << s.toStdString();
                EXPECT_FALSE(s.contains(QLatin1String("Disconnected"))) << s.toStdString();
            }
        EXPECT_FALSE(engine.contains(QStringLiteral("Volume(0,-1)"))) << "the output was not stopped";
        EXPECT_FALSE(engine.contains(QStringLiteral("Volume(1,-1)"))) << "the microphone was not stopped";
        EXPECT_EQ(captures.size(), capturesBefore + (firstStillUp ? 0 : 1)) << "the microphone opens only when closed";
        EXPECT_TRUE(a.call.engine().playing());
        EXPECT_TRUE(a.call.engine().recording());
        EXPECT_TRUE(a.c().chkTalk);
        EXPECT_FALSE(a.c().Check5);
        EXPECT_EQ(a.c().chkTalkCaption, QStringLiteral("Disconnect"));

        // Heard, and the first caller was let go.
        ASSERT_TRUE(waitFor([&] { return second.c().Check5 && second.call.engine().recording(); }));
        ASSERT_TRUE(second.mic);
        const int before = a.playedMs;
        second.mic->feed(bufferWithPeak(20000));
        EXPECT_TRUE(pumpEventsUntil([&] { return a.playedMs > before; }, kEventWaitMs)) << "the second call is heard";
        if (firstStillUp) {
            EXPECT_TRUE(waitFor([&] { return !b.call.inCall(); }));
        }
        EXPECT_TRUE(a.call.inCall());
    }
}

// Turning a request down during a call listens again; the status line goes on saying the call.
TEST_F(VoipCallTest, TurningARequestDownDuringACallKeepsTheCallOnTheStatusLine)
{
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures), c("127.0.0.3", &captures);
    ASSERT_TRUE(placeCall(a, b));
    const QString status = a.c().lblStatus;
    ASSERT_TRUE(status.startsWith(QLatin1String("Connected to ")));
    c.listen(port);
    c.call.setTalk(true);
    c.call.poOut_Connect(QStringLiteral("127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    a.call.poInc_Reject();
    EXPECT_EQ(a.c().lblStatus, status);
    EXPECT_EQ(a.c().Label4, QStringLiteral(" Connected"));
    EXPECT_TRUE(a.call.inCall());
    EXPECT_EQ(a.call.listeningPort(), quint16(port)) << "listening again";
    // Once the call is over, "Ready" again.
    b.call.Check5_MouseUp();
    ASSERT_TRUE(waitFor([&] { return !a.call.inCall(); }));
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Ready"));
}

// The same through the windows, as the user does it: "Connect" and the host in the outgoing
// dialog at the caller, "Yes" in the incoming dialog at the called end.
TEST_F(VoipCallTest, ASecondCallAnsweredThroughTheWindowIsTakenAndHeard)
{
    for (const bool firstStillUp : {false, true}) {
        SCOPED_TRACE(firstStillUp ? "while the first is up" : "after the first");
        Station a("127.0.0.1", &captures), b("127.0.0.2", &captures), c("127.0.0.3", &captures);
        voip::VoipWindow wa(a.call), wb(b.call), wc(c.call);
        for (voip::VoipWindow *w : {&wa, &wb, &wc})
            w->show();
        a.listen(port);
        b.listen(port);
        c.listen(port);
        const auto callFrom = [&](voip::VoipWindow &w) {
            // "Connect" may stand pressed from the call before: released first, then pressed.
            if (w.chkTalk->isChecked())
                w.chkTalk->click();
            w.chkTalk->click();
            ASSERT_TRUE(w.poOut->isVisible());
            w.poOut->txtRemoteHost->setEditText(QStringLiteral("127.0.0.1"));
            w.poOut->cmdConnect->click();
        };
        const auto answer = [&] {
            ASSERT_TRUE(waitFor([&] { return wa.poInc->isVisible(); })) << "the question is shown";
            wa.poInc->cmdYes->click();
            EXPECT_FALSE(wa.poInc->isVisible());
        };
        const auto heard = [&](Station &from) {
            if (!from.mic)
                return false;
            const int before = a.playedMs;
            from.mic->feed(bufferWithPeak(20000));
            return pumpEventsUntil([&] { return a.playedMs > before; }, kEventWaitMs);
        };
        callFrom(wb);
        answer();
        ASSERT_TRUE(waitFor([&] { return b.c().Check5 && b.call.engine().recording(); }));
        EXPECT_TRUE(heard(b)) << "the first call is heard";
        EXPECT_EQ(wa.lblStatus->text(), QStringLiteral("Connected to ") + a.askedHost);
        if (!firstStillUp) {
            wb.Check5->click();
            ASSERT_TRUE(waitFor([&] { return !a.call.inCall(); }));
        }
        Station &second = firstStillUp ? c : b;
        callFrom(firstStillUp ? wc : wb);
        answer();
        ASSERT_TRUE(waitFor([&] { return second.c().Check5 && second.call.engine().recording(); }));
        pumpEventsUntil([] { return false; }, 300);
        EXPECT_TRUE(a.call.inCall()) << "the second call stays up";
        EXPECT_TRUE(second.call.inCall());
        EXPECT_TRUE(heard(second)) << "the second call is heard";
        EXPECT_EQ(wa.lblStatus->text(), QStringLiteral("Connected to ") + a.askedHost);
        EXPECT_EQ(wa.Label4->text(), QStringLiteral(" Connected"));
        for (voip::VoipWindow *w : {&wa, &wb, &wc})
            w->call().close();
    }
}

TEST_F(VoipCallTest, AFailedCallSaysWhyAndHangsUp)
{
    Station b("127.0.0.2");
    b.listen(port);
    b.call.setTalk(true);
    b.call.poOut_Connect(QStringLiteral("127.0.0.1"));  // nobody listens there
    ASSERT_TRUE(waitFor([&] { return b.c().lblStatus.startsWith(QLatin1String("Error: ")); }));
    EXPECT_FALSE(b.c().chkTalk);
    EXPECT_EQ(b.c().chkTalkCaption, QStringLiteral("Connect"));
    EXPECT_FALSE(b.call.engine().recording());
}

TEST_F(VoipCallTest, AutomaticAcceptanceOnlyForATrustedAddress)
{
    setVoip(QStringLiteral("autoaccept"), QStringLiteral("1"));
    setVoip(QStringLiteral("allowhosts"), QStringLiteral("10.0.0.9, 127.0.0.3"));
    Station a("0.0.0.0");
    a.listen(port);
    ASSERT_TRUE(a.c().Check1);

    QTcpSocket trusted;
    ASSERT_TRUE(trusted.bind(QHostAddress("127.0.0.3"), 0));
    trusted.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(waitFor([&] { return a.c().Check5; }));
    EXPECT_EQ(a.c().Label4, QStringLiteral(" Auto-Connected from 127.0.0.3"));
    EXPECT_FALSE(a.c().chkMuteEnabled);
    EXPECT_FALSE(a.c().fraTest);
    EXPECT_FALSE(a.call.incomingAsking());
    EXPECT_TRUE(a.call.engine().recording());

    // Nothing is sent until a capture buffer is louder than the threshold.
    captures.back()->feed(bufferWithPeak(0));
    pumpEventsUntil([] { return false; }, 100);
    EXPECT_EQ(trusted.bytesAvailable(), 0);
    captures.back()->feed(bufferWithPeak(20000));
    ASSERT_TRUE(waitFor([&] { return trusted.bytesAvailable() >= 325; }));

    // A second trusted caller meets the call: it is closed, the call goes on.
    QTcpSocket second;
    ASSERT_TRUE(second.bind(QHostAddress("127.0.0.3"), 0));
    second.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(waitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(a.call.inCall());

    // An untrusted address is asked about, and so is this machine's own.
    for (const char *from : {"127.0.0.2", "127.0.0.1"}) {
        a.call.Check5_MouseUp();
        QTcpSocket other;
        ASSERT_TRUE(other.bind(QHostAddress(QLatin1String(from)), 0));
        other.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); })) << from;
        EXPECT_EQ(a.askedHost, QLatin1String(from));
        EXPECT_FALSE(a.c().Check5);
        a.call.poInc_Reject();
        EXPECT_EQ(a.c().lblStatus, QStringLiteral("Ready"));
        ASSERT_TRUE(waitFor([&] { return other.state() == QAbstractSocket::UnconnectedState; }));
    }
}

TEST_F(VoipCallTest, AFullLoginOnTheRemoteServerIsTrusted)
{
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    SettingsStore::save(kApp, QStringLiteral("TCP"), QStringLiteral("serpass"), QStringLiteral("abc"));
    {
        auto radio = radioWithCatOn(link);
        remote::RemoteServer server(radio.get());
        ASSERT_TRUE(server.startOnFreePort(QStringLiteral("127.0.0.1")));
        QTcpSocket operatorLink;
        ASSERT_TRUE(operatorLink.bind(QHostAddress("127.0.0.3"), 0));
        operatorLink.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(waitFor([&] { return operatorLink.state() == QAbstractSocket::ConnectedState; }));
        operatorLink.write(remote::loginText(QStringLiteral("abc")));
        ASSERT_TRUE(waitFor([&] { return remote::RemoteServer::fullRightsAddresses().contains("127.0.0.3"); }));

        setVoip(QStringLiteral("autoaccept"), QStringLiteral("1"));
        Station a("0.0.0.0");
        a.listen(port);
        QTcpSocket caller;
        ASSERT_TRUE(caller.bind(QHostAddress("127.0.0.3"), 0));
        caller.connectToHost(QHostAddress::LocalHost, quint16(port));
        ASSERT_TRUE(waitFor([&] { return a.c().Check5; }));
        EXPECT_FALSE(a.call.incomingAsking());
        a.call.close();
        server.stop();
    }
    CommPort::setBackendFactory({});
}

TEST_F(VoipCallTest, ARequestWhileTheDialogAsksIsClosed)
{
    Station a("127.0.0.1");
    a.listen(port);
    QTcpSocket first, second;
    first.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    const int asked = a.askedId;
    second.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(waitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(a.askedId, asked);
    a.call.poInc_Accept(asked, a.askedHost);
    EXPECT_TRUE(a.call.inCall());
    EXPECT_EQ(first.state(), QAbstractSocket::ConnectedState);
}

TEST_F(VoipCallTest, ARequestHidesTheOutgoingQuestion)
{
    Station a("127.0.0.1");
    a.listen(port);
    bool hidden = false;
    QObject::connect(&a.call, &VoipCall::outgoingDone, [&] { hidden = true; });
    a.call.setTalk(true);
    ASSERT_TRUE(a.call.outgoingAsking());
    QTcpSocket caller;
    caller.connectToHost(QHostAddress::LocalHost, quint16(port));
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(a.c().chkTalk);
    EXPECT_EQ(a.c().chkTalkCaption, QStringLiteral("Disconnect"));
}

TEST_F(VoipCallTest, PortsOutsideTheRangeAreASocketError)
{
    Station a("127.0.0.1");
    a.call.load();
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Closed"));
    for (const char *text : {"0", "", "abc", "70000", "-5"}) {
        messages.clear();
        a.call.setPortText(QLatin1String(text));
        a.call.setStart(true);
        ASSERT_EQ(messages.size(), 1) << text;
        EXPECT_EQ(messages[0].title, QStringLiteral("Socket Error"));
        EXPECT_EQ(messages[0].icon, MsgIcon::Critical);
        EXPECT_FALSE(a.c().chkStart);
        EXPECT_EQ(a.c().lblStatus, QStringLiteral("Closed"));
        EXPECT_EQ(a.call.listeningPort(), 0);
    }
    // A port in use.
    QTcpServer busy;
    ASSERT_TRUE(busy.listen(QHostAddress::LocalHost, quint16(port)));
    messages.clear();
    a.call.setPortText(QString::number(port) + QStringLiteral("xyz"));  // the number at its start
    a.call.setStart(true);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_FALSE(a.c().chkStart);
}

TEST_F(VoipCallTest, TheAutomaticOptionsExcludeAndImplyEachOther)
{
    Station a("127.0.0.1");
    a.call.load();
    a.call.setAutoAccept(true);
    EXPECT_EQ(voip("autoaccept") + voip("autoconnect") + voip("autostart"), QStringLiteral("101"));
    a.call.setAutoConnect(true);
    EXPECT_EQ(voip("autoaccept") + voip("autoconnect") + voip("autostart"), QStringLiteral("011"));
    a.call.setAutoStart(false);
    EXPECT_EQ(voip("autoaccept") + voip("autoconnect") + voip("autostart"), QStringLiteral("000"));
    EXPECT_FALSE(a.c().Check1 || a.c().Check2 || a.c().Check4);
}

TEST_F(VoipCallTest, AutomaticStartListensAndAutomaticConnectionCallsTheServer)
{
    // A listens by itself on the port box's default; B, set to follow its remote-control client,
    // calls the client's server there at load.
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
    setVoip(QStringLiteral("autostart"), QStringLiteral("1"));
    a.call.load();
    EXPECT_TRUE(a.c().chkStart);
    ASSERT_EQ(a.call.listeningPort(), 11500);
    setVoip(QStringLiteral("autostart"), QStringLiteral("0"));
    setVoip(QStringLiteral("autoconnect"), QStringLiteral("1"));
    b.call.setAutoConnectHost([] { return QStringLiteral("127.0.0.1"); });
    b.call.load();
    EXPECT_TRUE(b.c().Check2);
    EXPECT_FALSE(b.c().chkStart);
    ASSERT_TRUE(waitFor([&] { return b.c().Check5; }));
    EXPECT_EQ(b.c().lblStatus, QStringLiteral("Conference server: 127.0.0.1"));
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    a.call.poInc_Reject();
    ASSERT_TRUE(waitFor([&] { return !b.c().Check5; }));
    EXPECT_FALSE(b.call.engine().recording());
}

TEST_F(VoipCallTest, AnOpeningDuringTheAutomaticConnectionDoesNotStartTheCallTwice)
{
    // The client window's load, run from B's start, opens the VoIP window again: B keeps the one
    // call it places and the options it took.
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
    setVoip(QStringLiteral("autostart"), QStringLiteral("1"));
    a.call.load();
    ASSERT_EQ(a.call.listeningPort(), 11500);
    setVoip(QStringLiteral("autostart"), QStringLiteral("0"));
    setVoip(QStringLiteral("autoconnect"), QStringLiteral("1"));
    int asked = 0;
    b.call.setAutoConnectHost([&] {
        ++asked;
        b.call.load();
        return QStringLiteral("127.0.0.1");
    });
    b.call.load();
    b.call.load();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(b.c().Check2);
    ASSERT_TRUE(waitFor([&] { return b.c().Check5; }));
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    a.call.poInc_Accept(a.askedId, a.askedHost);
    ASSERT_TRUE(waitFor([&] { return a.call.inCall(); }));
    EXPECT_TRUE(b.call.inCall());
}

TEST_F(VoipCallTest, NoHostFromTheClientWindowPlacesNoCall)
{
    setVoip(QStringLiteral("autoconnect"), QStringLiteral("1"));
    Station b("127.0.0.2", &captures);
    b.call.setAutoConnectHost([] { return QString(); });
    b.call.load();
    EXPECT_TRUE(b.c().Check2);
    EXPECT_FALSE(b.c().Check5);
    EXPECT_FALSE(b.call.inCall());
}

TEST_F(VoipCallTest, ClosingTheWindowEndsTheCallWithoutTheIdleResets)
{
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
    ASSERT_TRUE(placeCall(a, b));
    a.call.close();
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Closed"));
    EXPECT_FALSE(a.call.inCall());
    EXPECT_FALSE(a.call.engine().recording());
    EXPECT_EQ(a.call.listeningPort(), 0);
    ASSERT_TRUE(waitFor([&] { return !b.c().Check5; }));
    EXPECT_FALSE(b.call.engine().playing());
}

TEST_F(VoipCallTest, RecentHostsRotateWhenANewHostIsLeft)
{
    voip::RecentHosts::Shown first = voip::RecentHosts::load();
    EXPECT_EQ(first.text, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first.items, QStringList(4, QStringLiteral("127.0.0.1")));
    voip::RecentHosts::leaveBox(QStringLiteral("127.0.0.1"));
    EXPECT_EQ(voip("CAdress1"), QStringLiteral("127.0.0.1"));
    for (const char *k : {"CAdress2", "CAdress3", "CAdress4", "CAdress5"})
        EXPECT_EQ(voip(QLatin1String(k)), QString()) << k;
    EXPECT_EQ(voip::RecentHosts::load().items, QStringList(4, QString()));

    const QStringList hosts{"A", "B", "C", "D", "E"};
    for (int i = 0; i < 5; ++i)
        setVoip(QStringLiteral("CAdress%1").arg(i + 1), hosts[i]);
    voip::RecentHosts::leaveBox(QStringLiteral("C"));
    QStringList now;
    for (int i = 1; i <= 5; ++i)
        now << voip(QStringLiteral("CAdress%1").arg(i));
    EXPECT_EQ(now, (QStringList{"C", "A", "B", "C", "D"}));
    voip::RecentHosts::leaveBox(QStringLiteral("c"));  // letter case counts
    EXPECT_EQ(voip(QStringLiteral("CAdress2")), QStringLiteral("C"));
}

TEST_F(VoipCallTest, TheDialogsAnswerBySignals)
{
    voip::frmIncoming inc;
    inc.SetInfo(7, QStringLiteral("h"));
    EXPECT_EQ(inc.Label1->text(), QStringLiteral("h ?"));
    EXPECT_EQ(inc.lblInfo->text(), QStringLiteral(" Accept incoming connection request from "));
    std::pair<int, QString> accepted;
    int rejects = 0;
    QObject::connect(&inc, &voip::frmIncoming::Accept, [&](int id, const QString &h) { accepted = {id, h}; });
    QObject::connect(&inc, &voip::frmIncoming::Reject, [&] { ++rejects; });
    inc.cmdYes->click();
    EXPECT_EQ(accepted, std::make_pair(7, QStringLiteral("h")));
    inc.show();
    inc.close();
    EXPECT_EQ(rejects, 1);

    voip::frmOutgoing out;
    out.loadHosts();
    int connects = 0, cancels = 0;
    QObject::connect(&out, &voip::frmOutgoing::Connect, [&](const QString &) { ++connects; });
    QObject::connect(&out, &voip::frmOutgoing::Cancelled, [&] { ++cancels; });
    out.show();
    out.txtRemoteHost->setEditText(QString());
    out.cmdConnect_Click();
    EXPECT_FALSE(out.isVisible());
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(cancels, 0);
}

// ---- The local echo tests ----

TEST_F(VoipCallTest, TestOutgoing1EchoesTheCallBackAfterItsDelay)
{
    Station a("0.0.0.0");
    a.listen(port);
    a.call.setTest(Switch::Outgoing1, true);
    ASSERT_TRUE(waitFor([&] { return a.call.incomingAsking(); }));
    EXPECT_EQ(a.askedHost, QStringLiteral("127.0.0.1"));  // never accepted by itself
    a.call.poInc_Accept(a.askedId, a.askedHost);
    ASSERT_TRUE(a.call.inCall());
    const auto mic = captures.back();
    mic->feed(bufferWithPeak(20000));
    ASSERT_TRUE(waitFor([&] { return a.call.testData().size() == 325; }));
    clock.advance(299);
    pumpEventsUntil([] { return false; }, 50);
    EXPECT_EQ(a.playedMs, 0);
    EXPECT_TRUE(a.c().lblPckt.isEmpty());
    clock.advance(1);
    const int k = a.c().lblPckt.toInt();
    EXPECT_GE(k, 1);
    EXPECT_LE(k, 325);
    EXPECT_EQ(a.call.testData().size(), 325 - k);
    const int next = a.c().lblLat.toInt();
    EXPECT_GE(next, 40);
    EXPECT_LE(next, 540);
    EXPECT_EQ(a.call.echoInterval(0), next);
    // The rest follows at later ticks, and the whole unit comes back and plays.
    for (int i = 0; i < 40 && a.call.testData().size() > 0; ++i)
        clock.advance(540);
    ASSERT_TRUE(waitFor([&] { return a.playedMs == 200; }));
}

TEST_F(VoipCallTest, TestIncomingAnswersTheWindowsOwnCallAndListensAgain)
{
    Station a("0.0.0.0");
    a.listen(port);
    a.call.setTest(Switch::Incoming, true);
    a.call.setTalk(true);
    EXPECT_EQ(a.c().Label4, QStringLiteral(" Connected"));
    ASSERT_TRUE(waitFor([&] { return a.c().lblStatus == QLatin1String("Loopback Test (127.0.0.1)"); }));
    EXPECT_TRUE(a.c().Check5);
    a.call.Check5_MouseUp();
    pumpEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(a.c().chkTestIncoming);
    // Listening again at the port above: a raw peer's byte comes back, no earlier than 300 ms.
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, quint16(port + 1));
    ASSERT_TRUE(peer.waitForConnected(kEventWaitMs));
    peer.write("x");
    ASSERT_TRUE(waitFor([&] { return a.call.testData().size() == 1; }));
    clock.advance(300);
    ASSERT_TRUE(waitFor([&] { return peer.bytesAvailable() == 1; }));
    EXPECT_EQ(a.c().lblPckt, QStringLiteral("1"));

    // Test Outgoing 1 takes its place.
    a.call.setTest(Switch::Outgoing1, true);
    EXPECT_FALSE(a.c().chkTestIncoming);
    ASSERT_TRUE(waitFor([&] { return peer.state() == QAbstractSocket::UnconnectedState; }));
}

TEST_F(VoipCallTest, TestOutgoing2CallsTheConfiguredHostOnly)
{
    Station a("127.0.0.1");
    a.listen(port);
    a.call.setTest(Switch::Outgoing2, true);
    clock.advance(1);
    EXPECT_FALSE(a.c().chkTestOutgoing2);  // no "testhost": disabled

    QTcpServer remote;
    ASSERT_TRUE(remote.listen(QHostAddress("127.0.0.2"), quint16(port)));
    setVoip(QStringLiteral("testhost"), QStringLiteral("127.0.0.2"));
    a.call.setTest(Switch::Outgoing2, true);
    ASSERT_TRUE(waitFor([&] { return remote.hasPendingConnections(); }));
    QTcpSocket *far = remote.nextPendingConnection();
    far->write(QByteArray(10, 'z'));
    ASSERT_TRUE(waitFor([&] { return a.call.testData().size() == 10; }));
    EXPECT_TRUE(a.call.echoRunning(1));
    far->close();
    ASSERT_TRUE(waitFor([&] { return !a.c().chkTestOutgoing2; }));
    EXPECT_FALSE(a.call.echoRunning(1));
}

TEST_F(VoipCallTest, TestPlayRecPlaysTheCaptureLocallyAndEndsACallFirst)
{
    Station a("127.0.0.1", &captures), b("127.0.0.2", &captures);
    ASSERT_TRUE(placeCall(a, b));
    a.call.setTest(Switch::PlayRec, true);
    EXPECT_FALSE(a.c().chkTalk);
    EXPECT_FALSE(a.call.inCall());
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Test Play/Rec"));
    EXPECT_TRUE(a.c().chkMuteEnabled);
    a.mic->feed(bufferWithPeak(20000));
    EXPECT_EQ(a.playedMs, 200);
    a.call.setTest(Switch::PlayRec, false);
    EXPECT_EQ(a.c().lblStatus, QStringLiteral("Ready"));
    EXPECT_FALSE(a.c().chkMuteEnabled);
    EXPECT_FALSE(a.call.engine().recording());
}

TEST_F(VoipCallTest, SpeakerMuteKeepsTheVolumeAndThePeakLampTurnsRedAt93)
{
    Station a("127.0.0.1", &captures);
    a.listen(port);
    a.call.setTest(Switch::PlayRec, true);
    ASSERT_TRUE(a.c().hSpeakersEnabled);
    a.call.setSpeakerVolume(57);
    a.call.setSpeakerMute(true);
    EXPECT_EQ(a.c().hSpeakers, 0);
    EXPECT_FALSE(a.c().lblPlayRed);
    a.call.setSpeakerMute(false);
    EXPECT_EQ(a.c().hSpeakers, 57);
    a.call.setSpeakerVolume(0);
    a.call.setSpeakerMute(true);
    a.call.setSpeakerMute(false);
    EXPECT_EQ(a.c().hSpeakers, 57);  // the value saved at the earlier mute

    a.mic->feed(bufferWithPeak(30147));  // 92 %
    EXPECT_EQ(a.c().level[1], 92);
    EXPECT_FALSE(a.c().peakRed[1]);
    a.mic->feed(bufferWithPeak(30474));  // 93 %
    EXPECT_EQ(a.c().level[1], 93);
    EXPECT_TRUE(a.c().peakRed[1]);
}

}  // namespace
}  // namespace pelorin::test
