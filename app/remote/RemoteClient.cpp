#include "remote/RemoteClient.h"

#include "platform/Pump.h"
#include "remote/RemoteProtocol.h"
#include "remote/RemoteServer.h"

#include <QHostInfo>
#include <QRandomGenerator>
#include <QTcpSocket>

#include <algorithm>
#include <optional>
#include <string_view>

namespace pelorin::remote {

namespace {

// The pause before "ONLINE:": two short waits of about 1/44 s.
constexpr int kOnlinePauseMs = 2 * 23;
// How soon a release the socket would not take is tried again.
constexpr int kTxOffRetryMs = 100;

QByteArray latin1(std::string_view text) { return QByteArray(text.data(), qsizetype(text.size())); }

}  // namespace

static_assert(RemoteClient::kStatusTickMs == RemoteServer::kStatusMs, "the client waits for the server's reports");

RemoteClient::RemoteClient(Radio *radio, QObject *parent)
    : QObject(parent), m_socket(new QTcpSocket(this)), m_mirror(radio, this)
{
    connect(m_socket, &QTcpSocket::connected, this, &RemoteClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &RemoteClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &RemoteClient::onDisconnected);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &RemoteClient::onError);
}

RemoteClient::~RemoteClient()
{
    // Whatever closes the program, a transmission this client keyed is released first: the socket
    // goes with this object, so the release is given a moment to leave before it does.
    const bool releasing = isConnected() && (m_keyed || m_txOffPending);
    closeLink(true);
    if (releasing && m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->waitForDisconnected(300);
}

bool RemoteClient::connectTo(const QString &host, int port)
{
    closeLink(true);
    if (port < 1 || port > 65535)
        return false;
    m_host = host;
    m_port = quint16(port);
    m_retries = 0;
    open();
    return true;
}

void RemoteClient::open()
{
    m_closing = false;
    m_retryPending = false;
    m_mirror.clear();
    m_socket->connectToHost(m_host, m_port);
}

void RemoteClient::disconnectFromServer() { closeLink(true); }

void RemoteClient::abort() { closeLink(false); }

void RemoteClient::closeLink(bool release)
{
    ++m_generation;
    m_retryPending = false;
    if (m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_closing = true;
    if (release && isConnected() && (m_keyed || m_txOffPending)) {
        write("TXOFF:\r\n");
        m_socket->flush();  // on its way now, before anything can tear the socket down
    }
    m_keyed = false;
    m_txOffPending = false;
    // Waits for what is still to be written (the release above) before the connection closes.
    if (release)
        m_socket->disconnectFromHost();
    else
        m_socket->abort();
}

int RemoteClient::loginPausedLeftSeconds() const
{
    if (m_pausedUntilMs < 0)
        return -1;
    return int(std::max<qint64>(0, (m_pausedUntilMs - monotonicMs() + 999) / 1000));
}

bool RemoteClient::isConnected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

QAbstractSocket::SocketState RemoteClient::state() const { return m_socket->state(); }

QString RemoteClient::localHostName() const { return QHostInfo::localHostName(); }

quint16 RemoteClient::localPort() const { return m_socket->localPort(); }

bool RemoteClient::write(const QByteArray &bytes) { return isConnected() && m_socket->write(bytes) == bytes.size(); }

bool RemoteClient::send(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    const bool sent = write(bytes);
    // "TXOFF:" after "TXON:" in one text releases; one alone keys.
    const qsizetype on = bytes.lastIndexOf("TXON:"), off = bytes.lastIndexOf("TXOFF:");
    if (on >= 0 && on > off && sent)
        m_keyed = true;
    if (off >= 0 && off > on) {
        m_keyed = false;
        if (!sent && isConnected() && !m_txOffPending) {
            m_txOffPending = true;
            retryTxOff(m_generation);
        }
    }
    return sent;
}

void RemoteClient::retryTxOff(int generation)
{
    runAfter(this, kTxOffRetryMs, [this, generation] {
        if (generation != m_generation || !m_txOffPending)
            return;
        if (write("TXOFF:\r\n"))
            m_txOffPending = false;
        else
            retryTxOff(generation);
    });
}

bool RemoteClient::sendFrequency(int vfo, const QString &text)
{
    const QByteArray bytes = text.trimmed().toLatin1();
    if ((vfo != 0 && vfo != 1) || frequencyHz(bytes) < 0)
        return false;
    return send(QLatin1String(vfo == 0 ? "VFO1:" : "VFO2:") + QString::fromLatin1(bytes) + QStringLiteral("\r\n"));
}

void RemoteClient::onConnected()
{
    const int generation = ++m_generation;
    // A command is a few bytes: out at once, not held back until the last one is acknowledged.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_heard = false;
    m_pausedSeconds = -1;
    m_pausedUntilMs = -1;
    m_refusedBusy = false;
    m_refusedFull = false;
    m_passwordRefused = false;
    m_lastHeardMs = monotonicMs();
    m_answering = true;
    emit connected();
    write(loginText(m_password));
    emit loggedIn();
    runAfter(this, kKeepAliveMs, [this, generation] { keepAliveTick(generation); });
}

void RemoteClient::keepAliveTick(int generation)
{
    if (generation != m_generation)
        return;
    if (m_txOffPending && write("TXOFF:\r\n"))
        m_txOffPending = false;
    const qint64 sentMs = monotonicMs();
    const bool silent = sentMs - m_lastHeardMs >= kMissedTicks * kStatusTickMs;
    const bool sent = write(keepAliveText(localHostName(), localPort())) && write(loginText(m_password));
    // On a silent link the keep-alive is the test: the server that does not take it, or sends
    // nothing after it, does not answer.
    if (silent && m_answering) {
        if (!sent)
            setAnswering(false);
        else
            runAfter(this, kMissedTicks * kStatusTickMs, [this, generation, sentMs] {
                if (generation == m_generation && m_lastHeardMs < sentMs)
                    setAnswering(false);
            });
    }
    runAfter(this, kOnlinePauseMs, [this, generation] {
        if (generation == m_generation)
            write(latin1(kOnlineText));
    });
    runAfter(this, kKeepAliveMs, [this, generation] { keepAliveTick(generation); });
}

void RemoteClient::setAnswering(bool answering)
{
    if (m_answering == answering)
        return;
    m_answering = answering;
    emit answeringChanged(answering);
}

void RemoteClient::onReadyRead()
{
    QByteArray bytes = m_socket->readAll();
    if (bytes.isEmpty())
        return;
    m_lastHeardMs = monotonicMs();
    setAnswering(true);
    // The server's word on a login it does not answer yet is no status: taken out of the bytes.
    const auto takeLine = [&bytes](QByteArrayView key) -> std::optional<QByteArray> {
        const qsizetype at = bytes.indexOf(key);
        if (at < 0)
            return std::nullopt;
        qsizetype end = bytes.indexOf("\r\n", at);
        end = end < 0 ? bytes.size() : end + 2;
        QByteArray value = bytes.mid(at + key.size(), end - at - key.size()).trimmed();
        bytes.remove(at, end - at);
        return value;
    };
    const std::string_view paused = RemoteServer::kPausedNotice;
    if (const auto value = takeLine(QByteArrayView(paused.data(), qsizetype(paused.size())))) {
        bool ok = false;
        const int seconds = value->toInt(&ok);
        m_pausedSeconds = ok && seconds >= 0 ? seconds : 0;
        m_pausedUntilMs = monotonicMs() + qint64(m_pausedSeconds) * 1000;
        emit loginPaused(m_pausedSeconds);
    }
    if (takeLine(QByteArrayView(RemoteServer::kBusyNotice).chopped(2))) {
        m_refusedBusy = true;
        emit refusedBusy();
    }
    if (takeLine(QByteArrayView(RemoteServer::kFullNotice).chopped(2)))
        m_refusedFull = true;
    if (takeLine(QByteArrayView(RemoteServer::kWrongNotice).chopped(2))) {
        m_passwordRefused = true;
        emit loginRefused();
    }
    if (bytes.isEmpty())
        return;
    m_heard = true;
    m_mirror.feed(bytes);
}

void RemoteClient::onDisconnected()
{
    ++m_generation;
    m_keyed = false;
    m_txOffPending = false;
    if (m_closing) {
        m_closing = false;
        return;
    }
    if (m_heard) {
        emit closedByServer();
        return;
    }
    // Refused as busy, or closed without a word before the login was answered: a flood at the
    // door, most likely, that a moment later lets this one in. A refusal with its reason stands.
    const bool reason = m_pausedSeconds >= 0 || m_refusedFull || m_passwordRefused;
    if (!reason && m_retries < kRetries && m_port != 0) {
        ++m_retries;
        m_retryPending = true;
        const int waitMs = kRetryLeastMs + int(QRandomGenerator::global()->bounded(kRetryMostMs - kRetryLeastMs));
        const int generation = m_generation;
        emit retrying(m_retries, waitMs);
        runAfter(this, waitMs, [this, generation] {
            if (generation == m_generation && m_retryPending)
                open();
        });
        return;
    }
    emit closedBeforeLogin();
}

void RemoteClient::onError(QAbstractSocket::SocketError error)
{
    // The server closing the link is no error: closedByServer() tells it.
    if (error == QAbstractSocket::RemoteHostClosedError || m_closing)
        return;
    emit socketError(m_socket->errorString());
}

}  // namespace pelorin::remote
