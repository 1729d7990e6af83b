// The voice link between two stations: listens for calls on a TCP port, asks the user about an
// incoming request (or accepts it by itself for a trusted address), places calls, runs the audio
// engine for the call, sends the captured chunks while the voice gate is open and plays what
// arrives; the level meters, lamps, volumes and the local echo tests. One object lives for the run;
// the window "frmMain" is its view and the two call dialogs answer its questions.
//
// The state of the window's controls is kept here (controls()), and changed() says when it moved.
// The methods named after a control's event are what the user's action on it runs.
#pragma once

#include "core/ActivityStops.h"
#include "voip/ClockTimer.h"
#include "voip/VoiceEngine.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <functional>
#include <random>

class QTcpServer;
class QTcpSocket;

namespace pelorin::voip {

// What the window shows, one member per control.
struct Controls {
    bool initialised = false;
    // Connection parameter.
    QString txtPortNumber = QStringLiteral("11500");
    bool chkStart = false;
    bool chkTalk = false;
    QString chkTalkCaption = QStringLiteral("Connect");
    bool Check5 = false;  // "Disconnect", shown and down over chkTalk
    QString Label4 = QStringLiteral(" Disconnected");
    QString lblStatus = QStringLiteral("Ready");
    // The automatic options.
    bool Check1 = false, Check2 = false, Check4 = false;  // autoaccept, autoconnect, autostart
    // Microphone.
    bool chkMute = false, chkMuteEnabled = false;
    int hMicro = 0;
    bool hMicroEnabled = false;
    int scrSilence = 5;
    bool lblRecRed = false;
    // Speakers.
    bool Check3 = false;
    int hSpeakers = 0;
    bool hSpeakersEnabled = false;
    bool lblPlayRed = false;
    // Level meters, index 0 playback, 1 capture: percent and the peak lamp.
    std::array<int, 2> level{0, 0};
    std::array<bool, 2> peakRed{false, false};
    // Local tests.
    bool fraTest = false;
    bool chkTestIncoming = false, chkTestOutgoing1 = false, chkTestOutgoing2 = false, chkTestPlayRec = false;
    QString lblLat, lblPckt;
};

class VoipCall : public QObject {
    Q_OBJECT
public:
    static constexpr int kHangMs = 1500;      // the voice gate's hang time
    static constexpr int kPlayTickMs = 500;   // the play lamp's step
    static constexpr int kFirstEchoMs = 300;  // an echo peer's first answer

    enum class Test { Incoming, Outgoing1, Outgoing2, PlayRec };

    explicit VoipCall(QObject *parent = nullptr);
    ~VoipCall() override;

    // The one of the run.
    static VoipCall &instance();

    const Controls &controls() const { return c; }
    clVoice &engine() { return m_engine; }
    int voicePort() const { return m_voicePort; }
    // The listening socket's port while listening (0 otherwise).
    quint16 listeningPort() const;
    // A call's connection is up.
    bool inCall() const;
    const QByteArray &testData() const { return m_testData; }
    // The interval the echo timer of a test socket runs at, and whether it runs.
    int echoInterval(int index) const { return m_echoTimers[index]->interval(); }
    bool echoRunning(int index) const { return m_echoTimers[index]->enabled(); }

    // The address the call listens on (every address by default); taken when listening starts.
    void setListenAddress(const QHostAddress &address);

    // Where the automatic connection at start goes: the remote-control server's host when its client
    // is set to connect to the voice link too, else empty. By default the remote-control client window
    // is loaded and shown and its boxes say; its load may open this window again, which finds the
    // call already started.
    void setAutoConnectHost(std::function<QString()> host) { m_autoConnectHost = std::move(host); }

    // The window opens: the call starts from its idle state and takes its stored options (once;
    // again only after close()).
    void load();
    // The window closes: the call is hung up, listening stops, the tests end, the dialogs go.
    void close();
    // Hangs up; harmless when nothing is up.
    void stop_VoIP();

    // The user's actions.
    void setPortText(const QString &text);
    void setStart(bool on);  // chkStart
    void setTalk(bool on);   // chkTalk
    void Check5_MouseUp();
    void setAutoAccept(bool on);   // Check1
    void setAutoConnect(bool on);  // Check2
    void setAutoStart(bool on);    // Check4
    void setMute(bool on);         // chkMute
    void setSilence(int percent);  // scrSilence
    void setMicVolume(int percent);
    void setSpeakerVolume(int percent);
    void setSpeakerMute(bool on);  // Check3
    void setTest(Test test, bool on);

    // The dialogs' answers.
    void poInc_Accept(int requestId, const QString &host);
    void poInc_Reject();
    void poOut_Connect(const QString &host);
    void poOut_Cancelled();
    bool incomingAsking() const { return m_incomingShown; }
    bool outgoingAsking() const { return m_outgoingShown; }

    // The address a peer is known by: an IPv4 address mapped into IPv6 written as IPv4.
    static QString addressText(const QHostAddress &address);

signals:
    void changed();
    // The incoming dialog is to ask about request `requestId` from `host` (SetInfo, then shown).
    void incomingAsked(int requestId, const QString &host);
    void incomingDone();
    // The outgoing dialog is to ask for a host.
    void outgoingAsked();
    void outgoingDone();

private:
    // `relistening`: the listening socket closed or a request was turned down, and listens again.
    void chkStart_Click(bool relistening = false);
    void chkTalk_Click();
    void talking();
    void listenAgain();
    void wskCtrl_ConnectionRequest();
    bool trusted(const QString &address) const;
    // `accepted`: a request taken from the listener (which may have gone already), not a call of ours.
    void adoptVoice(QTcpSocket *socket, bool accepted = true);
    void connectVoice(const QString &host, int port);
    void closeVoice();
    void wskVoice_Connect();
    void wskVoice_Close();
    void wskVoice_Error(const QString &description);
    void hangUp();
    void onSoundLevel(int mFor, int percent);
    void onCompressed(const QByteArray &chunk);
    void onPlayTime(int ms);
    void onVolume(int state, int percent);
    void onEngineError(const QString &description);
    void tmSilence_Timer();
    void tmPlayTime_Timer();
    void status(const QString &text);

    // Local tests.
    void testNetHandler(Test test);
    void testPlayRecHandler();
    void closeTest(int index);
    void adoptTest(int index, QTcpSocket *socket);
    void wskTest_ConnectionRequest();
    void tmTest_Timer(int index);
    void wskTest_Close(int index);
    void wskTest_Error(int index);
    double draw();

    Controls c;
    clVoice m_engine;
    int m_voicePort = 0;
    int m_playTimeLeft = 0;
    bool m_gateOpen = false;
    bool m_windowClosing = false;
    QString m_savedSpeakerVolume;
    QByteArray m_testData;

    QTcpServer *m_ctrl = nullptr;
    QPointer<QTcpSocket> m_voice;
    QPointer<QTcpSocket> m_pending;  // the request the incoming dialog asks about
    int m_pendingId = 0;
    int m_nextRequestId = 0;
    bool m_incomingShown = false;
    bool m_outgoingShown = false;

    ClockTimer m_silenceTimer;
    ClockTimer m_playTimer;

    QTcpServer *m_testListener = nullptr;
    std::array<QPointer<QTcpSocket>, 2> m_testSockets;
    std::array<std::unique_ptr<ClockTimer>, 2> m_echoTimers;
    std::mt19937 m_random;

    std::function<QString()> m_autoConnectHost;
    QHostAddress m_listenAddress;
    // Every way out of the program ends the call as the window's close does.
    ActivityStop m_activityStop{ActivityStop::Stage::VoipCall, [this] { close(); }};
};

}  // namespace pelorin::voip
