#include "remote/RemoteServer.h"

#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"

#include <QCryptographicHash>
#include <QDate>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>

#include <algorithm>
#include <utility>

namespace pelorin::remote {

// ---- The password ---------------------------------------------------------------------------------

namespace ServerPassword {

namespace {

const QString kScheme = QStringLiteral("sha256");

QByteArray digest(const QByteArray &salt, const QByteArray &padded)
{
    return QCryptographicHash::hash(salt + padded, QCryptographicHash::Sha256);
}

}  // namespace

QString hash(const QString &plain)
{
    if (plain.isEmpty())
        return {};
    QByteArray salt(16, '\0');
    for (char &b : salt)
        b = char(QRandomGenerator::system()->bounded(256));
    return kScheme + QLatin1Char('$') + QString::fromLatin1(salt.toHex()) + QLatin1Char('$') +
           QString::fromLatin1(digest(salt, paddedPassword(plain)).toHex());
}

bool isHash(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    return parts.size() == 3 && parts[0] == kScheme && parts[1].size() == 32 && parts[2].size() == 64;
}

bool matches(const QString &stored, const QByteArray &field)
{
    if (!isHash(stored))
        return false;
    const QStringList parts = stored.split(QLatin1Char('$'));
    const QByteArray want = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray got = digest(QByteArray::fromHex(parts[1].toLatin1()), field);
    if (want.size() != got.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < want.size(); ++i)
        diff |= static_cast<unsigned char>(want[i] ^ got[i]);
    return diff == 0;
}

QString load()
{
    const QString app = QStringLiteral("Vantorel"), section = QStringLiteral("TCP"), key = QStringLiteral("serpass");
    const QString stored = SettingsStore::get(app, section, key, QString());
    if (stored.isEmpty() || isHash(stored))
        return stored;
    const QString h = hash(stored);
    SettingsStore::save(app, section, key, h);
    return h;
}

void save(const QString &plain)
{
    SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("TCP"), QStringLiteral("serpass"), hash(plain));
}

}  // namespace ServerPassword

// ---- The server -----------------------------------------------------------------------------------

namespace {

QString timeText() { return QTime::currentTime().toString(QStringLiteral("HH:mm:ss")); }
QString dateText() { return QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat); }

}  // namespace

RemoteServer::RemoteServer(Radio *radio, QObject *parent)
    : QObject(parent), m_radio(radio), m_dispatch(radio), m_passwordHash(ServerPassword::load())
{
    // A release from anywhere (the local TX OFF included) leaves no connection owning the key.
    connect(radio, &Radio::txActiveChanged, this, [this](bool on) {
        if (!on)
            for (auto &c : m_connections)
                c->keyedPtt = false;
    });
}

RemoteServer::~RemoteServer() { stop(); }

bool RemoteServer::online() const { return m_server && m_server->isListening(); }
quint16 RemoteServer::port() const { return online() ? m_server->serverPort() : 0; }

QString RemoteServer::stamp() const { return timeText() + QLatin1Char(' ') + dateText(); }

bool RemoteServer::start(int port, const QString &bindAddress)
{
    stop();
    if (port < 1 || port > 65535)
        return false;
    return listenOn(quint16(port), bindAddress);
}

bool RemoteServer::startOnFreePort(const QString &bindAddress)
{
    stop();
    return listenOn(0, bindAddress);
}

bool RemoteServer::listenOn(quint16 port, const QString &bindAddress)
{
    QHostAddress address = QHostAddress::Any;
    if (!bindAddress.isEmpty() && !address.setAddress(bindAddress))
        return false;
    m_server = new QTcpServer(this);
    m_server->setMaxPendingConnections(m_maxConnections);
    connect(m_server, &QTcpServer::newConnection, this, &RemoteServer::accept);
    if (!m_server->listen(address, port)) {
        delete m_server;
        m_server = nullptr;
        return false;
    }
    const int generation = ++m_generation;
    runAfter(this, kWatchdogMs, [this, generation] { watchdogTick(generation); });
    runAfter(this, kStatusMs, [this, generation] { broadcastTick(generation); });
    return true;
}

void RemoteServer::stop()
{
    ++m_generation;
    while (!m_connections.empty())
        drop(m_connections.front().get(), true);
    if (m_server) {
        m_server->close();
        // The accepted sockets are its children: inside a read it goes after the read.
        if (m_reading)
            m_doomedListener = m_server;
        else
            delete m_server;
        m_server = nullptr;
    }
}

int RemoteServer::loggedInCount() const
{
    int n = 0;
    for (const auto &c : m_connections)
        if (c->rights != Rights::None && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
}

bool RemoteServer::sendToAll(const QByteArray &text)
{
    bool sent = false;
    for (auto &c : m_connections) {
        if (c->rights != Rights::None && c->socket && c->socket->state() == QAbstractSocket::ConnectedState) {
            c->socket->write(text);
            sent = true;
        }
    }
    return sent;
}

RemoteServer::Connection *RemoteServer::find(QTcpSocket *socket)
{
    for (auto &c : m_connections)
        if (c->socket == socket)
            return c.get();
    return nullptr;
}

void RemoteServer::accept()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (int(m_connections.size()) >= m_maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(64 * 1024);
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->address = escapeControls(socket->peerAddress().toString());
        c->lastData = monotonicMs();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            if (Connection *c = find(socket))
                readFrom(c);
        });
        // Queued: a socket never goes away in the middle of a read or a status tick.
        connect(
            socket, &QTcpSocket::disconnected, this,
            [this, socket] {
                if (Connection *c = find(socket))
                    drop(c, false);
            },
            Qt::QueuedConnection);
        connect(
            socket, &QTcpSocket::errorOccurred, this,
            [this, socket] {
                if (Connection *c = find(socket))
                    drop(c, false);
            },
            Qt::QueuedConnection);
        m_connections.push_back(std::move(c));
        emit connectionCountChanged(connectionCount());
    }
}

void RemoteServer::readFrom(Connection *c)
{
    // One command at a time: data that arrives while a command waits with events running stays in
    // its socket until that command is done, and is read then, in order.
    if (m_reading)
        return;
    m_reading = true;
    const QPointer<RemoteServer> self(this);  // a command may delete this server (see readChunk)
    readChunk(c);
    if (!self)
        return;
    for (bool more = true; more && online();) {
        more = false;
        for (std::size_t i = 0; i < m_connections.size(); ++i) {
            Connection *other = m_connections[i].get();
            if (other->socket && other->socket->bytesAvailable() > 0) {
                readChunk(other);
                if (!self)
                    return;
                more = true;
                break;  // the list may have changed
            }
        }
    }
    m_reading = false;
    for (const QPointer<QTcpSocket> &socket : std::exchange(m_doomed, {})) {
        if (socket) {
            socket->abort();
            socket->deleteLater();
        }
    }
    if (QTcpServer *listener = std::exchange(m_doomedListener, nullptr))
        listener->deleteLater();
    emit readFinished();
}

void RemoteServer::readChunk(Connection *c)
{
    if (!online() || !c->socket)
        return;
    const QByteArray bytes = c->socket->readAll();
    if (bytes.isEmpty())
        return;
    c->lastData = monotonicMs();
    QTcpSocket *const socket = c->socket;
    for (const Command &command : c->scanner.feed(bytes)) {
        // A command may wait with events running, and the connection may end meanwhile.
        c = find(socket);
        if (!c || !online())
            return;
        if (command.token->text == kLoginToken) {
            login(c, command.value);
            continue;
        }
        // The station that keyed the transmitter may always release it, whatever its rights are now.
        const bool releasesOwnKey = c->keyedPtt && command.token->text == std::string_view("TXOFF:");
        if (!releasesOwnKey) {
            if (c->rights == Rights::None || m_clientsDisabled)
                continue;
            if (c->rights == Rights::Guest && (m_guestsDisabled || command.token->right == Right::Key))
                continue;
        }
        const QString address = c->address;
        // A command may wait with events running, and this server may be deleted meanwhile (its
        // window closed): nothing of it is touched after that.
        const QPointer<RemoteServer> self(this);
        const RemoteDispatch::Outcome outcome = m_dispatch.run(command);
        if (!self)
            return;
        c = find(socket);
        if (outcome.keyed) {
            if (c)
                c->keyedPtt = true;
            else if (m_radio->txActive() || m_radio->pttKeyed())
                m_dispatch.run({findToken("TXOFF:"), {}});  // keyed by a connection that has gone meanwhile
        }
        if (outcome.released)
            for (auto &other : m_connections)
                other->keyedPtt = false;
        if (!outcome.event.isEmpty()) {
            QString line = address + outcome.event + escapeControls(outcome.head);
            if (outcome.stamped)
                line += (outcome.head.isEmpty() ? QString() : QStringLiteral(" ")) + stamp();
            emit logLine(line + escapeControls(outcome.tail));
        }
    }
}

bool RemoteServer::lockedOut(const QString &address)
{
    auto it = m_failures.find(address);
    if (it == m_failures.end())
        return false;
    const qint64 now = monotonicMs();
    while (!it->second.empty() && now - it->second.front() > kFailureWindowMs)
        it->second.pop_front();
    return int(it->second.size()) >= kMaxFailedLogins;
}

void RemoteServer::noteFailure(const QString &address) { m_failures[address].push_back(monotonicMs()); }

void RemoteServer::login(Connection *c, const QByteArray &field)
{
    // Other stations' failures at the same address never lock out a connection that already holds
    // full rights and repeats its login (the keep-alive).
    const bool full = !m_passwordHash.isEmpty() && (c->rights == Rights::Full || !lockedOut(c->address)) &&
                      ServerPassword::matches(m_passwordHash, field);
    // A keep-alive repeats the same login every few seconds: only a new wrong field counts.
    if (!full && field != c->lastFailedField) {
        noteFailure(c->address);
        c->lastFailedField = field;
    }
    c->rights = full ? Rights::Full : (m_guestsDisabled ? Rights::None : Rights::Guest);
    if (c->listed)
        return;
    c->listed = true;
    emit listLine(QStringLiteral("IP-Adress:") + c->address + QStringLiteral(" TIME:") + timeText() +
                  QStringLiteral(" DATE:") + dateText() +
                  (full ? QStringLiteral(" CONNECT - FULL") : QStringLiteral(" CONNECT - GUEST")));
    emit logLine(full ? c->address + QStringLiteral(" ### CLIENT CONNECTED AT ") + stamp() +
                            QStringLiteral(" (FULL ACCESS LOGIN)")
                      : c->address + QStringLiteral(" CLIENT CONNECTED AT ") + stamp() +
                            QStringLiteral(" (GUEST LOGIN)"));
}

void RemoteServer::drop(Connection *c, bool closeAll)
{
    // The transmitter a connection keyed is released whichever way the connection ends.
    if (c->keyedPtt && (m_radio->txActive() || m_radio->pttKeyed()))
        m_dispatch.run({findToken("TXOFF:"), {}});
    c->keyedPtt = false;
    if (!closeAll)
        emit logLine(c->address + QStringLiteral(" client disconnected at ") + stamp());
    emit listLine(QStringLiteral("IP-Adress:") + c->address + QStringLiteral(" TIME:") + timeText() +
                  QStringLiteral(" DATE:") + dateText() + QStringLiteral(" DISCONNECTED"));
    if (QTcpSocket *socket = c->socket) {
        socket->disconnect(this);
        // A socket may be in the middle of announcing its data (a command waits with events
        // running): it is closed and goes once the read is over, never inside it.
        if (m_reading) {
            m_doomed.push_back(socket);
        } else {
            socket->abort();
            socket->deleteLater();
        }
    }
    const auto it =
        std::find_if(m_connections.begin(), m_connections.end(), [c](const auto &owned) { return owned.get() == c; });
    if (it != m_connections.end())
        m_connections.erase(it);
    emit connectionCountChanged(connectionCount());
}

void RemoteServer::watchdogTick(int generation)
{
    if (generation != m_generation)
        return;
    const qint64 now = monotonicMs();
    std::vector<Connection *> silent;
    for (auto &c : m_connections)
        if (now - c->lastData >= kSilenceMs)
            silent.push_back(c.get());
    for (Connection *c : silent)
        drop(c, false);
    runAfter(this, kWatchdogMs, [this, generation] { watchdogTick(generation); });
}

void RemoteServer::broadcastTick(int generation)
{
    if (generation != m_generation)
        return;
    for (auto &c : m_connections)
        if (c->rights != Rights::None && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
            c->socket->write(statusTick(c->rights));
    runAfter(this, kStatusMs, [this, generation] { broadcastTick(generation); });
}

QByteArray RemoteServer::statusTick(Rights rights) const
{
    const Radio &r = *m_radio;
    QByteArray out;
    const auto line = [&out](std::string_view key, const QString &value = QString()) { out += statusLine(key, value); };
    const auto text = [](const std::function<QString()> &f) { return f ? f() : QString(); };
    const auto flag = [](const std::function<bool()> &f) { return f && f(); };
    const auto display = [&](int vfo) {
        return status.display ? status.display(vfo) : cat::displayOfHz(r.frequency(cat::windowVfo(vfo, r.satOn())));
    };
    const auto displaysAndMeters = [&] {
        line("VFO1:", display(0));
        line("VFO2:", display(1));
        line("SMETER:", text(status.smeter));
        line("PMETER:", text(status.pometer));
        line("DMETER:", text(status.digsmeter));
        line("KMETER:", text(status.discmeter));
    };

    const std::string_view notice = rights == Rights::Full ? "PW:FULL " : "PW:GUEST";
    line(notice);
    line(notice);
    displaysAndMeters();
    for (int vfo = 0; vfo < 2; ++vfo) {
        const QString t = status.transverter ? status.transverter(vfo) : QString();
        if (!t.isEmpty())
            line(vfo == 0 ? "TVFO1:" : "TVFO2:", t);
    }
    line(r.busy() ? "BUSYON:" : "BUSYOFF:");

    // Mode marks: 1 LSB, 2 USB, 4 CW, 8 AM, 16 FM, 32 narrow.
    const unsigned m1 = r.modeMarks(0), m2 = r.modeMarks(1);
    const bool nar = m1 & 32, lsb = m1 & 1;
    if (m1 & 8) {
        line("VFO1AM:");
        if (nar)
            line("VFO1AMN:");
    }
    if ((m1 & 16) && nar)
        line("VFO1FMN:");
    else if (m1 & 16)
        line("VFO1FM:");
    else if ((m1 & 4) && nar && lsb)
        line("VFO1CWNR:");
    else if ((m1 & 4) && lsb)
        line("VFO1CWR:");
    else if ((m1 & 4) && nar)
        line("VFO1CWN:");
    else if (m1 & 4)
        line("VFO1CW:");
    else if (m1 & 2)
        line("VFO1USB:");
    else if (lsb)
        line("VFO1LSB:");
    if (m2 & 8)
        line("VFO2AM:");
    else if (m2 & 16)
        line("VFO2FM:");
    else if (m2 & 4)
        line("VFO2CW:");
    else if (m2 & 2)
        line("VFO2USB:");
    else if (m2 & 1)
        line("VFO2LSB:");

    const auto minus = [&](int vfo) {
        return status.minus ? status.minus(vfo) : vfo == 0 && r.repeaterShift() == int(cat::Shift::Minus);
    };
    const auto plus = [&](int vfo) {
        return status.plus ? status.plus(vfo) : vfo == 0 && r.repeaterShift() == int(cat::Shift::Plus);
    };
    line(minus(0) ? "VFO1MINUS:" : "VFO1MINUSOFF:");
    line(minus(1) ? "VFO2MINUS:" : "VFO2MINUSOFF:");
    line(plus(0) ? "VFO1PLUS:" : "VFO1PLUSOFF:");
    line(plus(1) ? "VFO2PLUS:" : "VFO2PLUSOFF:");

    // Tone modes: 0A DCS, 2A encoder and decoder, 4A encoder.
    const int t1 = r.toneMode(cat::windowVfo(0, r.satOn())), t2 = r.toneMode(cat::Vfo::SatTx);
    struct Kind {
        std::string_view on1, on2, off1, off2;
        bool (*lit)(int);
    };
    const Kind kinds[] = {
        {"DCS1ON:", "DCS2ON:", "DCS1OFF:", "DCS2OFF:", [](int m) { return m == int(cat::ToneMode::Dcs); }},
        {"DEC1ON:", "DEC2ON:", "DEC1OFF:", "DEC2OFF:", [](int m) { return m == int(cat::ToneMode::EncDec); }},
        {"ENC1ON:", "ENC2ON:", "ENC1OFF:", "ENC2OFF:",
         [](int m) { return m == int(cat::ToneMode::EncDec) || m == int(cat::ToneMode::Enc); }},
    };
    for (const Kind &k : kinds) {
        if (k.lit(t1))
            line(k.on1);
        if (k.lit(t2))
            line(k.on2);
        if (!k.lit(t1))
            line(k.off1);
        if (!k.lit(t2))
            line(k.off2);
    }

    line(r.satSwitchOn() ? "SATON:" : "SATOFF:");
    line(r.crossOn() ? "CROSSON:" : "CROSSOFF:");
    line(flag(status.fast) ? "FAST:" : "SLOW:");
    line(flag(status.scan) ? "SCANPICON:" : "SCANPICOFF:");
    line(flag(status.vfoView) ? "VFOPICON:" : "VFOPICOFF:");
    line(flag(status.memoryView) ? "MEMPICON:" : "MEMPICOFF:");
    line(flag(status.stepShown) ? "STEPPICON:" : "STEPPICOFF:");
    line(r.txActive() ? "TXON:" : "TXOFF:");
    int az = 0, el = 0;
    if (status.rotor && status.rotor(&az, &el)) {
        line("AZ:", QString::number(az).rightJustified(3, QLatin1Char('0')));
        line("EL:", QString::number(el).rightJustified(3, QLatin1Char('0')));
    }
    displaysAndMeters();
    return out;
}

}  // namespace pelorin::remote
