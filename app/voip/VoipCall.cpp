#include "voip/VoipCall.h"

#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "remote/ClientWindow.h"
#include "remote/RemoteLink.h"
#include "remote/RemotePanel.h"
#include "remote/RemoteServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <cmath>

namespace pelorin::voip {

namespace {

const QString kApp = QStringLiteral("Vantorel");
const QString kSection = QStringLiteral("VoIP");

QString setting(const QString &key, const QString &fallback = QString())
{
    return SettingsStore::get(kApp, kSection, key, fallback);
}
void save(const QString &key, bool on) { SettingsStore::save(kApp, kSection, key, on ? "1" : "0"); }

// The number at the start of a text, rounded; 0 when it starts with none.
int leadingNumber(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const auto m = number.match(text);
    return m.hasMatch() ? int(std::nearbyint(std::min(1e9, m.captured(0).trimmed().toDouble()))) : 0;
}

// Where the remote-control client window sends the voice link: its load runs (when it is not open
// yet) and the window shows; while it is then visible and set to connect the voice link too, its
// server address box names the host. Empty otherwise.
QString clientWindowVoipHost()
{
    remote::RemotePanel *panel = remote::remotePanel();
    if (!panel)
        return {};
    // An open window keeps what it shows; loading it again would fill its address list twice.
    const bool fresh = !remote::clientWindowIfLoaded();
    if (fresh)
        panel->linkState().ClientLoadPending = true;
    remote::ClientWindow &window = remote::frmTCPIPClient();
    if (fresh)
        window.Form_Load();
    remote::ClientWindow *loaded = remote::clientWindowIfLoaded();
    if (!loaded)
        return {};
    loaded->show();
    if (!loaded->isVisible() || !loaded->Check1->isChecked())
        return {};
    return loaded->Combo1->currentText().trimmed();
}

void dropSocket(QTcpSocket *socket)
{
    if (!socket)
        return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    socket->abort();
    socket->deleteLater();
}

constexpr double kMeterFullWidth = 2940 + 240 - 1;  // the frame and the peak lamp, in twips
constexpr double kMeterPeakLimit = 2940 + 2;

}  // namespace

VoipCall::VoipCall(QObject *parent)
    : QObject(parent),
      m_silenceTimer(this, kHangMs, false, [this] { tmSilence_Timer(); }),
      m_playTimer(this, kPlayTickMs, true, [this] { tmPlayTime_Timer(); }),
      m_random(unsigned(std::chrono::steady_clock::now().time_since_epoch().count())),
      m_autoConnectHost(&clientWindowVoipHost),
      m_listenAddress(QHostAddress::Any)
{
    for (int i = 0; i < 2; ++i)
        m_echoTimers[i] = std::make_unique<ClockTimer>(this, kFirstEchoMs, false, [this, i] { tmTest_Timer(i); });
    connect(&m_engine, &clVoice::SoundLevel, this, &VoipCall::onSoundLevel);
    connect(&m_engine, &clVoice::CompressedDataReady, this, &VoipCall::onCompressed);
    connect(&m_engine, &clVoice::PlayTime, this, &VoipCall::onPlayTime);
    connect(&m_engine, &clVoice::Volume, this, &VoipCall::onVolume);
    connect(&m_engine, &clVoice::RecError, this, &VoipCall::onEngineError);
    connect(&m_engine, &clVoice::PlayError, this, &VoipCall::onEngineError);
}

VoipCall::~VoipCall()
{
    const QSignalBlocker quiet(this);
    m_windowClosing = true;
    closeVoice();
    dropSocket(m_pending);
    for (int i = 0; i < 2; ++i)
        closeTest(i);
}

VoipCall &VoipCall::instance()
{
    static VoipCall call;
    return call;
}

QString VoipCall::addressText(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : address.toString();
}

void VoipCall::setListenAddress(const QHostAddress &address) { m_listenAddress = address; }

quint16 VoipCall::listeningPort() const { return m_ctrl && m_ctrl->isListening() ? m_ctrl->serverPort() : 0; }

bool VoipCall::inCall() const { return m_voice && m_voice->state() == QAbstractSocket::ConnectedState; }

void VoipCall::status(const QString &text) { c.lblStatus = text; }

// ---- Opening and closing -------------------------------------------------------------------------

void VoipCall::load()
{
    if (c.initialised)
        return;
    c = Controls{};
    c.initialised = true;
    m_gateOpen = false;
    m_playTimeLeft = 0;
    m_testData.clear();
    c.chkTalk = true;
    setTalk(false);  // the idle state of the call controls, meters, lamps and sliders
    c.chkStart = true;
    setStart(false);  // not listening, "Closed"

    c.Check1 = setting(QStringLiteral("autoaccept")) == QLatin1String("1");
    if (setting(QStringLiteral("autoconnect")) == QLatin1String("1")) {
        c.Check2 = true;
        const QString host = m_autoConnectHost ? m_autoConnectHost() : QString();
        const int port = leadingNumber(c.txtPortNumber);
        if (!host.isEmpty() && port >= 1 && port <= 65535)
            connectVoice(host, port);
    }
    if (setting(QStringLiteral("autostart")) == QLatin1String("1")) {
        c.Check4 = true;
        setStart(true);
    }
    emit changed();
}

void VoipCall::close()
{
    if (!c.initialised)
        return;
    m_windowClosing = true;
    setTalk(false);
    setStart(false);
    closeVoice();
    for (Test t : {Test::PlayRec, Test::Incoming, Test::Outgoing1, Test::Outgoing2})
        setTest(t, false);
    closeTest(0);
    closeTest(1);
    if (m_incomingShown) {
        m_incomingShown = false;
        dropSocket(m_pending);
        emit incomingDone();
    }
    if (m_outgoingShown) {
        m_outgoingShown = false;
        emit outgoingDone();
    }
    stop_VoIP();
    m_windowClosing = false;
    c.initialised = false;
    emit changed();
}

// ---- Listening -----------------------------------------------------------------------------------

void VoipCall::setPortText(const QString &text)
{
    if (c.chkStart)
        return;  // the box is disabled while listening
    c.txtPortNumber = text;
    emit changed();
}

void VoipCall::setStart(bool on)
{
    if (c.chkStart == on)
        return;
    c.chkStart = on;
    chkStart_Click();
}

void VoipCall::chkStart_Click(bool relistening)
{
    if (m_ctrl) {
        m_ctrl->close();
        m_ctrl->deleteLater();
        m_ctrl = nullptr;
    }
    if (c.chkStart) {
        m_voicePort = leadingNumber(c.txtPortNumber);
        QString why;
        if (m_voicePort < 1 || m_voicePort > 65535) {
            why = QStringLiteral("The port number must be 1 to 65535");
        } else {
            m_ctrl = new QTcpServer(this);
            connect(m_ctrl, &QTcpServer::newConnection, this, &VoipCall::wskCtrl_ConnectionRequest);
            connect(m_ctrl, &QTcpServer::acceptError, this, [this] { listenAgain(); });
            if (!m_ctrl->listen(m_listenAddress, quint16(m_voicePort)))
                why = m_ctrl->errorString();
        }
        if (!why.isEmpty()) {
            if (m_ctrl) {
                m_ctrl->deleteLater();
                m_ctrl = nullptr;
            }
            msgBox(why, MsgIcon::Critical, QStringLiteral("Socket Error"));
            setStart(false);
            return;
        }
        // Listening again during a call, or while one is placed: the status line goes on saying it.
        if (!relistening || !m_voice)
            status(QStringLiteral("Ready"));
    } else {
        setTalk(false);
        m_voicePort = 0;
        status(QStringLiteral("Closed"));
    }
    c.fraTest = c.chkStart;
    emit changed();
}

// The listening socket closed or failed: it listens again while Start is down.
void VoipCall::listenAgain() { chkStart_Click(true); }

// ---- Incoming requests ---------------------------------------------------------------------------

bool VoipCall::trusted(const QString &address) const
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    const QStringList allowed = setting(QStringLiteral("allowhosts")).split(separators, Qt::SkipEmptyParts);
    return allowed.contains(address) || remote::RemoteServer::fullRightsAddresses().contains(address);
}

void VoipCall::wskCtrl_ConnectionRequest()
{
    while (m_ctrl && m_ctrl->hasPendingConnections()) {
        QTcpSocket *request = m_ctrl->nextPendingConnection();
        const QHostAddress peer = request->peerAddress();
        const QString host = addressText(peer);
        // One question at a time: a request that comes while the dialog asks is closed.
        if (m_incomingShown) {
            dropSocket(request);
            continue;
        }
        if (m_outgoingShown) {
            m_outgoingShown = false;
            emit outgoingDone();
        }
        bool number = false;
        const bool autoAccept = setting(QStringLiteral("autoaccept")).trimmed().toDouble(&number) == 1 && number;
        // This machine's own address is always asked about: the local tests call from there.
        const bool local = host == QLatin1String("127.0.0.1") || peer == QHostAddress(QHostAddress::LocalHostIPv6);
        if (autoAccept && !local && trusted(host)) {
            if (m_voice) {
                dropSocket(request);  // a call is up: it goes on
                continue;
            }
            adoptVoice(request);
            m_engine.PlayStart();
            m_engine.RecordStart();
            c.Check5 = true;
            c.Label4 = QStringLiteral(" Auto-Connected from ") + host;
            c.fraTest = false;
            emit changed();
            continue;
        }
        m_pending = request;
        m_pendingId = ++m_nextRequestId;
        connect(request, &QTcpSocket::disconnected, this, [this, request] {
            if (m_pending == request && m_incomingShown)
                poInc_Reject();  // the caller gave up while the dialog asked
        });
        m_incomingShown = true;
        emit changed();
        emit incomingAsked(m_pendingId, host);
    }
}

void VoipCall::poInc_Accept(int requestId, const QString &host)
{
    if (!m_incomingShown || requestId != m_pendingId || !m_pending) {
        poInc_Reject();
        return;
    }
    QTcpSocket *request = m_pending;
    m_pending = nullptr;
    disconnect(request, nullptr, this, nullptr);
    // The call that is up, whichever control shows it, makes way for the one the user accepted: only
    // its connection goes. The sound devices run on for the new call (closing and opening them again
    // holds the window thread for up to seconds on a sound server, with nothing played meanwhile),
    // and the window goes from the one call to the other without showing the idle state between.
    closeVoice();
    c.chkTalk = false;  // ticked again below; a side that cannot start meanwhile hangs nothing up
    c.Check5 = false;
    m_engine.PlayStart();
    adoptVoice(request);
    if (c.chkTestOutgoing1 || c.chkTestOutgoing2)
        m_testData.clear();
    m_engine.RecordStart();
    if (m_voice != request) {
        // Gone while a message about the sound devices was shown.
        m_incomingShown = false;
        emit incomingDone();
        hangUp();
        return;
    }
    status(QStringLiteral("Connected to ") + host);
    c.fraTest = c.chkStart;
    setTalk(true);
    m_incomingShown = false;
    emit changed();
    emit incomingDone();
}

void VoipCall::poInc_Reject()
{
    const bool asked = m_incomingShown;
    m_incomingShown = false;
    dropSocket(m_pending);
    m_pending = nullptr;
    if (asked)
        emit incomingDone();
    listenAgain();
}

// ---- The call's connection -----------------------------------------------------------------------

void VoipCall::adoptVoice(QTcpSocket *socket, bool accepted)
{
    closeVoice();
    m_voice = socket;
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket, &QTcpSocket::connected, this, &VoipCall::wskVoice_Connect);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (m_voice == socket)
            m_engine.PlayData(socket->readAll());
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (m_voice == socket)
            wskVoice_Close();
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (m_voice != socket || error == QAbstractSocket::RemoteHostClosedError)
            return;  // a close comes as disconnected
        wskVoice_Error(socket->errorString());
    });
    if (socket->state() == QAbstractSocket::UnconnectedState && accepted) {
        // Gone before it was taken: the hang-up runs as for any close, from the event loop.
        runAfter(this, 0, [this, socket] {
            if (m_voice == socket)
                wskVoice_Close();
        });
    } else if (socket->bytesAvailable() > 0) {
        runAfter(this, 0, [this, socket] {
            if (m_voice == socket)
                m_engine.PlayData(socket->readAll());
        });
    }
}

void VoipCall::connectVoice(const QString &host, int port)
{
    auto *socket = new QTcpSocket(this);
    adoptVoice(socket, false);
    socket->connectToHost(host, quint16(std::clamp(port, 0, 65535)));
}

void VoipCall::closeVoice()
{
    QTcpSocket *socket = m_voice;
    m_voice = nullptr;
    dropSocket(socket);
}

void VoipCall::wskVoice_Connect()
{
    if (c.chkTestIncoming)
        status(QStringLiteral("Loopback Test (127.0.0.1)"));
    else if (c.chkTalk)
        status(QStringLiteral("Connection accepted by ") + addressText(m_voice->peerAddress()));
    else
        status(QStringLiteral("Conference server: ") + addressText(m_voice->peerAddress()));
    c.Check5 = true;
    c.Label4 = QStringLiteral(" Connected");
    emit changed();
    m_engine.PlayStart();
    m_engine.RecordStart();
}

// Whichever control shows the call, its end hangs the whole call up.
void VoipCall::wskVoice_Close()
{
    if (c.chkTalk)
        setTalk(false);
    else
        stop_VoIP();
}

void VoipCall::wskVoice_Error(const QString &description)
{
    wskVoice_Close();
    status(QStringLiteral("Error: ") + description);
    emit changed();
}

// ---- Placing and ending calls --------------------------------------------------------------------

void VoipCall::setTalk(bool on)
{
    if (c.chkTalk == on)
        return;
    c.chkTalk = on;
    chkTalk_Click();
}

void VoipCall::chkTalk_Click()
{
    if (!c.chkTalk) {
        hangUp();
        return;
    }
    talking();
    if (m_incomingShown) {
        c.Label4 = QStringLiteral(" Connected");
        emit changed();
        return;
    }
    closeVoice();
    if (c.chkTestIncoming) {
        connectVoice(QStringLiteral("127.0.0.1"), m_voicePort + 1);
        c.Label4 = QStringLiteral(" Connected");
        emit changed();
        return;
    }
    m_outgoingShown = true;
    emit changed();
    emit outgoingAsked();
}

// A call placed or accepted through chkTalk: the button hangs it up, the gate is open, the
// outgoing mute can be used.
void VoipCall::talking()
{
    c.chkTalkCaption = QStringLiteral("Disconnect");
    m_gateOpen = true;
    c.chkMuteEnabled = true;
    c.chkMute = false;
}

void VoipCall::poOut_Connect(const QString &host)
{
    m_outgoingShown = false;
    emit outgoingDone();
    if (host.isEmpty())
        return;
    closeVoice();
    status(QStringLiteral("Connecting to ") + host);
    emit changed();
    connectVoice(host, m_voicePort);
}

void VoipCall::poOut_Cancelled()
{
    const bool asked = m_outgoingShown;
    m_outgoingShown = false;
    if (asked)
        emit outgoingDone();
    setTalk(false);
}

void VoipCall::Check5_MouseUp() { hangUp(); }

void VoipCall::stop_VoIP() { hangUp(); }

void VoipCall::hangUp()
{
    m_engine.RecordStop();
    closeVoice();
    m_engine.PlayStop();
    m_playTimeLeft = 0;
    tmPlayTime_Timer();
    tmSilence_Timer();
    if (!m_windowClosing) {
        c.chkMuteEnabled = false;
        c.chkMute = false;
        c.chkTalkCaption = QStringLiteral("Connect");
        status(QStringLiteral("Ready"));
    }
    c.Label4 = QStringLiteral(" Disconnected");
    c.Check5 = false;
    c.fraTest = c.chkStart;
    emit changed();
}

// ---- Audio, gate, meters and lamps ---------------------------------------------------------------

void VoipCall::onSoundLevel(int mFor, int percent)
{
    const int side = mFor == 0 ? 0 : 1;
    const double w = kMeterFullWidth * percent / 100.0;
    c.level[side] = percent;
    c.peakRed[side] = w > kMeterPeakLimit;
    if (side == 1) {
        if (c.chkMute) {
            m_gateOpen = false;
        } else if (percent > c.scrSilence) {
            m_silenceTimer.disable();
            m_gateOpen = true;
            c.lblRecRed = true;
        } else if (m_gateOpen) {
            m_silenceTimer.enable();
        }
    }
    emit changed();
}

void VoipCall::onCompressed(const QByteArray &chunk)
{
    if (!m_gateOpen)
        return;
    if (c.chkTestPlayRec)
        m_engine.PlayData(chunk);
    else if (inCall())
        m_voice->write(chunk);
}

void VoipCall::tmSilence_Timer()
{
    m_gateOpen = false;
    m_silenceTimer.disable();
    c.lblRecRed = false;
    emit changed();
}

void VoipCall::onPlayTime(int ms)
{
    if (m_playTimeLeft < 1) {
        m_playTimer.enable();
        c.lblPlayRed = true;
        m_playTimeLeft = 0;
    }
    m_playTimeLeft += ms;
    emit changed();
}

void VoipCall::tmPlayTime_Timer()
{
    m_playTimeLeft -= m_playTimer.interval();
    if (m_playTimeLeft < 0) {
        c.lblPlayRed = false;
        onSoundLevel(0, 0);
        m_playTimer.disable();
    }
    emit changed();
}

void VoipCall::setMute(bool on)
{
    if (!c.chkMuteEnabled || c.chkMute == on)
        return;
    c.chkMute = on;
    c.lblRecRed = false;
    emit changed();
}

void VoipCall::setSilence(int percent)
{
    c.scrSilence = std::clamp(percent, 0, 100);
    emit changed();
}

void VoipCall::setMicVolume(int percent)
{
    c.hMicro = std::clamp(percent, 0, 100);
    m_engine.RecordVolume(1, c.hMicro);
}

void VoipCall::setSpeakerVolume(int percent)
{
    c.hSpeakers = std::clamp(percent, 0, 100);
    m_engine.PlayVolume(1, c.hSpeakers);
}

void VoipCall::onVolume(int state, int percent)
{
    int &value = state != 0 ? c.hMicro : c.hSpeakers;
    bool &enabled = state != 0 ? c.hMicroEnabled : c.hSpeakersEnabled;
    enabled = percent >= 0;
    if (percent >= 0)
        value = percent;  // shown only: a reported value is never written back
    emit changed();
}

void VoipCall::setSpeakerMute(bool on)
{
    c.Check3 = on;
    if (c.hSpeakers != 0)
        m_savedSpeakerVolume = QString::number(c.hSpeakers);
    c.lblPlayRed = !on;
    m_engine.PlayVolume(1, on ? 0 : m_savedSpeakerVolume.toInt());
    emit changed();
}

void VoipCall::onEngineError(const QString &description)
{
    setTalk(false);
    msgBox(description, MsgIcon::Critical);
}

// ---- The automatic options -----------------------------------------------------------------------

void VoipCall::setAutoAccept(bool on)
{
    c.Check1 = on;
    save(QStringLiteral("autoaccept"), on);
    if (on) {
        c.Check2 = false;
        save(QStringLiteral("autoconnect"), false);
        c.Check4 = true;
        save(QStringLiteral("autostart"), true);
    }
    emit changed();
}

void VoipCall::setAutoConnect(bool on)
{
    c.Check2 = on;
    save(QStringLiteral("autoconnect"), on);
    if (on) {
        c.Check1 = false;
        save(QStringLiteral("autoaccept"), false);
        c.Check4 = true;
        save(QStringLiteral("autostart"), true);
    }
    emit changed();
}

void VoipCall::setAutoStart(bool on)
{
    c.Check4 = on;
    save(QStringLiteral("autostart"), on);
    if (!on) {
        c.Check1 = false;
        save(QStringLiteral("autoaccept"), false);
        c.Check2 = false;
        save(QStringLiteral("autoconnect"), false);
    }
    emit changed();
}

// ---- Local tests ---------------------------------------------------------------------------------

void VoipCall::setTest(Test test, bool on)
{
    bool &box = test == Test::Incoming    ? c.chkTestIncoming
                : test == Test::Outgoing1 ? c.chkTestOutgoing1
                : test == Test::Outgoing2 ? c.chkTestOutgoing2
                                          : c.chkTestPlayRec;
    if (box == on)
        return;
    box = on;
    if (test == Test::PlayRec)
        testPlayRecHandler();
    else
        testNetHandler(test);
    emit changed();
}

void VoipCall::closeTest(int index)
{
    if (index == 0 && m_testListener) {
        m_testListener->close();
        m_testListener->deleteLater();
        m_testListener = nullptr;
    }
    QTcpSocket *socket = m_testSockets[index];
    m_testSockets[index] = nullptr;
    dropSocket(socket);
}

void VoipCall::testNetHandler(Test test)
{
    const int index = test == Test::Outgoing2 ? 1 : 0;
    const bool on = test == Test::Incoming    ? c.chkTestIncoming
                    : test == Test::Outgoing1 ? c.chkTestOutgoing1
                                              : c.chkTestOutgoing2;
    closeTest(index);
    m_echoTimers[index]->disable();
    if (!on)
        return;
    const std::array<Test, 3> others =
        test == Test::Incoming    ? std::array{Test::Outgoing1, Test::Outgoing2, Test::PlayRec}
        : test == Test::Outgoing1 ? std::array{Test::PlayRec, Test::Incoming, Test::Outgoing2}
                                  : std::array{Test::PlayRec, Test::Incoming, Test::Outgoing1};
    for (Test other : others)
        setTest(other, false);
    if (test == Test::Incoming) {
        // The echo peer answers this machine only.
        m_testListener = new QTcpServer(this);
        connect(m_testListener, &QTcpServer::newConnection, this, &VoipCall::wskTest_ConnectionRequest);
        if (m_voicePort < 1 || m_voicePort >= 65535 ||
            !m_testListener->listen(QHostAddress::LocalHost, quint16(m_voicePort + 1)))
            runAfter(this, 0, [this] { wskTest_Error(0); });
        return;
    }
    const QString host =
        test == Test::Outgoing1 ? QStringLiteral("127.0.0.1") : setting(QStringLiteral("testhost")).trimmed();
    if (!m_ctrl || !m_ctrl->isListening())
        m_testData.clear();
    if (host.isEmpty() || m_voicePort < 1) {
        runAfter(this, 0, [this, index] { wskTest_Error(index); });
        return;
    }
    auto *socket = new QTcpSocket(this);
    adoptTest(index, socket);
    socket->connectToHost(host, quint16(m_voicePort));
}

void VoipCall::adoptTest(int index, QTcpSocket *socket)
{
    m_testSockets[index] = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::readyRead, this, [this, index, socket] {
        if (m_testSockets[index] != socket)
            return;
        m_testData.append(socket->readAll());
        if (!m_echoTimers[index]->enabled()) {
            m_echoTimers[index]->setInterval(kFirstEchoMs);
            m_echoTimers[index]->enable();
        }
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, index, socket] {
        if (m_testSockets[index] == socket)
            wskTest_Close(index);
    });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, index, socket](QAbstractSocket::SocketError error) {
        if (m_testSockets[index] == socket && error != QAbstractSocket::RemoteHostClosedError)
            wskTest_Error(index);
    });
}

void VoipCall::wskTest_ConnectionRequest()
{
    if (!m_testListener)
        return;
    QTcpSocket *request = m_testListener->nextPendingConnection();
    if (!request)
        return;
    m_testData.clear();
    closeTest(0);  // the listener makes way for the connection it took
    adoptTest(0, request);
    m_echoTimers[0]->setInterval(kFirstEchoMs);
    m_echoTimers[0]->enable();
    emit changed();
}

double VoipCall::draw()
{
    m_random.seed(unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_random);
}

void VoipCall::tmTest_Timer(int index)
{
    m_echoTimers[index]->disable();
    const qsizetype n = m_testData.size();
    if (n > 0) {
        const qsizetype k = std::min<qsizetype>(n, qsizetype(std::nearbyint(draw() * double(n) + 1)));
        if (QTcpSocket *socket = m_testSockets[index])
            socket->write(m_testData.left(k));
        m_testData.remove(0, k);
        c.lblPckt = QString::number(k);
    }
    const int next = int(std::nearbyint(draw() * 500 + 40));
    m_echoTimers[index]->setInterval(next);
    c.lblLat = QString::number(next);
    m_echoTimers[index]->enable();
    emit changed();
}

void VoipCall::wskTest_Close(int index)
{
    m_echoTimers[index]->disable();
    if (index == 1) {
        setTest(Test::Outgoing2, false);
        return;
    }
    if (c.chkTestIncoming) {
        testNetHandler(Test::Incoming);  // listens again
        emit changed();
    }
    setTest(Test::Outgoing1, false);
}

void VoipCall::wskTest_Error(int index)
{
    if (index == 1) {
        setTest(Test::Outgoing2, false);
    } else {
        setTest(Test::Incoming, false);
        setTest(Test::Outgoing1, false);
    }
}

void VoipCall::testPlayRecHandler()
{
    if (c.chkTestPlayRec) {
        setTalk(false);
        setTest(Test::Incoming, false);
        setTest(Test::Outgoing1, false);
        setTest(Test::Outgoing2, false);
        status(QStringLiteral("Test Play/Rec"));
        c.chkMute = false;
        c.chkMuteEnabled = true;
        m_engine.PlayStart();
        m_engine.RecordStart();
    } else {
        c.chkMuteEnabled = false;
        c.chkMute = false;
        m_engine.RecordStop();
        m_engine.PlayStop();
        status(QStringLiteral("Ready"));
    }
}

}  // namespace pelorin::voip
