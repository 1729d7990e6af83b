/*
 * Runs a telnet-style cluster session over one socket, keeping the terminal text that listeners
 * learn of through terminalChanged(). Typed characters collect in m_typed; on carriage return the
 * line goes to the peer while connected, otherwise to localCommand(), which sets the host, port,
 * line end and protocol or starts a connection. Both that route and connectTo() copy the checked
 * target to m_remoteHost and m_remotePort before startConnection() builds a fresh socket. The
 * socket's signals then drive m_state, which decides where the next typed line goes.
 */
#include "cluster/ClusterLink.h"

#include "platform/MessageBox.h"

#include <QStringList>
#include <QTcpSocket>
#include <QUdpSocket>

namespace pelorin::cluster {

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kAttention = QStringLiteral("Attention");

QString rule(int n) { return QString(n, u'='); }

// A port as typed, when it is one: 1..65535.
std::optional<quint16> portOf(const QString &text)
{
    // Surrounding blanks are accepted. The range is tested on the wide value before narrowing:
    // 70000 parses as a uint but would become 4464 as a quint16.
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

// The text from the n-th character (1-based) on; empty when the line is shorter.
QString from(const QString &line, int n) { return line.size() >= n ? line.mid(n - 1) : QString(); }

}  // namespace

ClusterLink::ClusterLink(QObject *parent) : QObject(parent) { }

// The socket is created without a parent, so it is owned here; before the first connection the
// pointer is null and the delete does nothing.
ClusterLink::~ClusterLink() { delete m_socket; }

ClusterLink &ClusterLink::instance()
{
    static ClusterLink link;
    return link;
}

QString ClusterLink::headerOnDisconnect()
{
    return QStringLiteral("VFO1 commands") + QString(48, u' ') + QStringLiteral("General FT847-Vantorel commands") +
           QString(47, u' ') + QStringLiteral("VFO2 commands");
}

QString ClusterLink::headerDesign()
{
    return QStringLiteral("VFO1 commands") + QString(58, u' ') + QStringLiteral("General FT847-Vantorel commands") +
           QString(59, u' ') + QStringLiteral("VFO2 commands");
}

// Ends a running connection and starts with an empty terminal, an empty input line and CR+LF as
// line end. The protocol set by the "Protocol" command is not reset here.
void ClusterLink::load(const QString &host, const QString &portText)
{
    closeSocket();
    m_terminal.clear();
    m_typed.clear();
    m_lineEnd = kCrLf;
    const QStringList banner = {
        QStringLiteral("FT847-Vantorel winsock based telnet client dx-cluster logger v.1.0"),
        rule(66),
        QStringLiteral("You need a valid IP-Adress and Port for a telnet-server which provides the cluster data !"),
        QStringLiteral("This server could be in the internet, or in your local tcp/ip-network. Normally you must"),
        QStringLiteral("log on with your CS and put in some additional data. The behavior is like PR on air !!!"),
        QStringLiteral("Look for telnet-servers in the preset list below the port box !!! Make sure"),
        QStringLiteral("TCP/IP-network is installed on your computer, otherwise this feature doesn't work !!!"),
        QStringLiteral("Please enter the IP-address and PORT-address to the textboxes on the right side, then"),
        QStringLiteral("MAKE SURE, YOUR INTERNET CONNECTION IS ESTABLISHED, THEN press the connect"),
        QStringLiteral("button to begin a telnet session ... !!!"),
        rule(66),
    };
    QString text;
    for (const QString &line : banner)
        text += line + kCrLf;
    append(text);
    m_host = host;
    m_port = portText;
}

void ClusterLink::append(const QString &text)
{
    m_terminal += text;
    if (m_terminal.size() > kTerminalLimit) {
        // The oldest lines go, whole, until the text fits; a single text longer than the terminal keeps
        // its newest part.
        const qsizetype excess = m_terminal.size() - kTerminalLimit;
        // The search starts at the last character that must go, so removing through the line end
        // found always frees enough. With a limit of 10, "abc\ndef\n" plus "ghi\n" makes 12, an
        // excess of 2; the search from index 1 finds the line end at 3, and 4 characters go.
        const qsizetype lineEnd = m_terminal.indexOf(u'\n', excess - 1);
        // Whole lines are cut only while the cut stays within the older text. If the line end lies
        // inside the text just added, exactly the excess is removed instead, so no more of the new
        // text is lost than the limit demands.
        if (lineEnd >= 0 && lineEnd + 1 <= m_terminal.size() - text.size())
            m_terminal.remove(0, lineEnd + 1);
        else
            m_terminal.remove(0, excess);
    }
    emit terminalChanged();
}

void ClusterLink::closeSocket()
{
    if (m_socket) {
        // The signals must be cut before abort(), which can emit disconnected(); otherwise
        // onPeerClosed() would report a peer's close and set the state to Closing.
        m_socket->disconnect(this);
        m_socket->abort();
        // Deletion is deferred because onError() gets here from within a signal of this very
        // socket.
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_state = State::Closed;
}

// Any earlier socket is dropped first, so at most one is in use. Callers must have set
// m_remoteHost and m_remotePort.
void ClusterLink::startConnection()
{
    closeSocket();
    // The protocol is read only here, so a change by "Protocol" takes effect with the next
    // connection. The cast gives both branches of the conditional a common type.
    m_socket = m_udp ? static_cast<QAbstractSocket *>(new QUdpSocket) : new QTcpSocket;
    connect(m_socket, &QAbstractSocket::connected, this, &ClusterLink::onConnected);
    connect(m_socket, &QAbstractSocket::disconnected, this, &ClusterLink::onPeerClosed);
    connect(m_socket, &QIODevice::readyRead, this, &ClusterLink::onReadyRead);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &ClusterLink::onError);
    // Set before connectToHost(), so that a signal raised during that call finds the state already
    // at Connecting and its own change is not overwritten.
    m_state = State::Connecting;
    m_socket->connectToHost(m_remoteHost, m_remotePort);
}

void ClusterLink::connectTo(const QString &host, const QString &portText)
{
    // The boxes' texts are kept even when the check below refuses them; a refused attempt leaves
    // the current socket untouched.
    m_host = host;
    m_port = portText;
    const std::optional<quint16> port = portOf(portText);
    if (host.isEmpty() || !port) {
        msgBox(QStringLiteral("Please enter a valid IP and port number first! ") + kCrLf +
                   QStringLiteral("Please also make sure, that you are connected to the internet !"),
               MsgIcon::None, kAttention);
        return;
    }
    append(QStringLiteral("Connecting to ") + m_host + QStringLiteral(" on port ") + m_port + kCrLf);
    // The target is held apart from m_host and m_port, which "Address" and "Port" can still change
    // while the connection is being set up; the status texts then name the peer really dialled.
    m_remoteHost = m_host;
    m_remotePort = *port;
    startConnection();
}

void ClusterLink::closeTelnet()
{
    // The socket is closed in every case; the line in the terminal appears only when both a host
    // and a port have been entered.
    closeSocket();
    if (m_host.isEmpty() || m_port.isEmpty())
        return;
    append(QStringLiteral("Disconnected from ") + m_host + QStringLiteral(" on port ") + m_port + kCrLf);
}

void ClusterLink::disconnectTelnet()
{
    emit headerText(headerOnDisconnect());
    closeTelnet();
}

void ClusterLink::exitTelnet()
{
    emit headerText(headerDesign());
    closeTelnet();
}

// While connecting, or after the peer has closed, neither branch applies and only the two rules
// are printed.
void ClusterLink::status()
{
    QString text = rule(39) + kCrLf;
    if (m_state == State::Connected)
        text += QStringLiteral("Status: Connected to ") + m_remoteHost + QStringLiteral(" on port ") +
                QString::number(m_remotePort) + kCrLf;
    else if (m_state == State::Closed)
        text += QStringLiteral("Status: Disconnected...") + kCrLf;
    append(text + rule(39) + kCrLf);
}

void ClusterLink::typeChar(QChar c)
{
    // Input is echoed here, not by the peer. The line is taken out of m_typed before it is handed
    // on, so the next one starts empty.
    if (c == u'\r') {
        append(kCrLf);
        const QString line = m_typed;
        m_typed.clear();
        if (m_state == State::Connected)
            m_socket->write((line + m_lineEnd).toLatin1());
        else
            localCommand(line);
    } else if (c == u'\b') {
        // With nothing typed there is nothing to take back, so backspace leaves the terminal as it
        // is.
        if (m_terminal.isEmpty() || m_typed.isEmpty())
            return;
        m_typed.chop(1);
        m_terminal.chop(1);
        emit terminalChanged();
    } else {
        m_typed += c;
        append(QString(c));
    }
}

// Handles a line typed while not connected. Commands are matched by their first letters,
// case-sensitively, and the argument is cut at a fixed column after one blank: "Port 7300" read
// from character 6 gives "7300". An unknown line prints nothing.
void ClusterLink::localCommand(const QString &line)
{
    auto write = [this](const QString &text) { append(text); };
    if (line == QLatin1String("Help")) {
        const QStringList help = {
            QStringLiteral("Commands are case sensitive!"),
            QStringLiteral("Once you connect, you cannot use this set of commands anymore until you disconnect."),
            QStringLiteral("You are in full duplex communication with the remote machine when you're connected."),
            rule(17),
            QStringLiteral("List of Commands: "),
            QStringLiteral("Help     Port     Address     Open"),
            QStringLiteral("EOL     Protocol"),
            rule(17),
        };
        write(help.join(kCrLf) + kCrLf);
    }
    if (line.startsWith(QLatin1String("Port"))) {
        // Stored unchecked, since the number is tested only by "Open"; "Port" alone clears it.
        m_port = from(line, 6);
        write(QStringLiteral("Port: ") + m_port + kCrLf);
    }
    if (line.startsWith(QLatin1String("Address"))) {
        m_host = from(line, 9);
        write(QStringLiteral("Address: ") + m_host + kCrLf);
    }
    if (line.startsWith(QLatin1String("Open"))) {
        const std::optional<quint16> port = portOf(m_port);
        if (m_host.isEmpty()) {
            write(QStringLiteral("Please enter a host address...") + kCrLf);
            return;
        }
        if (!port) {
            write(QStringLiteral("Please enter a port number...") + kCrLf);
            return;
        }
        write(QStringLiteral("Connecting to ") + m_host + QStringLiteral(" on port ") + m_port + kCrLf);
        m_remoteHost = m_host;
        m_remotePort = *port;
        startConnection();
    }
    if (line.startsWith(QLatin1String("EOL"))) {
        const QString arg = from(line, 5);
        QString said = QStringLiteral("Invalid Choice.");
        if (arg == QLatin1String("1")) {
            // Applies to lines sent to the peer from now on; load() goes back to CR+LF.
            m_lineEnd = QStringLiteral("\r");
            said = QStringLiteral("EOL = Cr ONLY");
        } else if (arg == QLatin1String("2")) {
            m_lineEnd = kCrLf;
            said = QStringLiteral("EOL = Cr + Lf");
        }
        write(kCrLf + said + kCrLf);
    }
    // The bare word also passes the prefix test above, so this hint follows that block's answer.
    if (line == QLatin1String("EOL"))
        write(kCrLf + QStringLiteral("1 for Cr, 2 for Cr + Lf") + kCrLf);
    if (line.startsWith(QLatin1String("Protocol"))) {
        const QString arg = from(line, 10);
        QString said = QStringLiteral("Invalid Choice.");
        if (arg == QLatin1String("UDP")) {
            m_udp = true;
            said = QStringLiteral("Protocol set to UDP.");
        } else if (arg == QLatin1String("TCP")) {
            m_udp = false;
            said = QStringLiteral("Protocol set to TCP.");
        }
        write(kCrLf + said + kCrLf);
    }
    if (line == QLatin1String("Protocol"))
        write(kCrLf + QStringLiteral("UDP or TCP") + kCrLf);
}

void ClusterLink::onConnected()
{
    m_state = State::Connected;
    append(kCrLf + QStringLiteral("Connected...") + kCrLf + QStringLiteral("Status: Connected to ") + m_remoteHost +
           QStringLiteral(" on port ") + QString::number(m_remotePort) + kCrLf);
}

void ClusterLink::onPeerClosed()
{
    // The socket stays as it is until the next connect or close; typed lines go to the local commands.
    m_state = State::Closing;
    // The state is Closing rather than Closed, so status() does not print its "Disconnected..."
    // line after a peer's close.
    append(kCrLf + QStringLiteral("Disconnected...") + kCrLf);
}

void ClusterLink::onReadyRead()
{
    // Latin-1 turns each byte into one character, so a chunk may end anywhere without spoiling the
    // decoding.
    QString chunk = QString::fromLatin1(m_socket->readAll());
    if (chunk.isEmpty())
        return;
    if (m_copyToHeader) {
        chunk = chunk.toUpper();
        // The header is one line of the main window: the newest part of a long chunk.
        emit headerText(chunk.size() > kHeaderLimit ? chunk.right(kHeaderLimit) : chunk);
    }
    // The line feed is added per chunk read, not per line received. With copying to the header on,
    // the terminal shows the upper-case text too.
    append(chunk + u'\n');
}

void ClusterLink::onError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;  // the peer's close, reported as such
    // These two errors keep the socket object and show a message box; a failed attempt leaves
    // Connecting, so status() no longer treats it as under way. Other errors, such as a refused
    // connection, close the socket and are written to the terminal.
    if (error == QAbstractSocket::HostNotFoundError || error == QAbstractSocket::NetworkError) {
        if (m_state == State::Connecting)
            m_state = State::Closing;
        msgBox(QStringLiteral("FEHLER AUFGETRETEN"), MsgIcon::Critical);
        return;
    }
    // Must be read before closeSocket(), which sets m_socket to null.
    const QString description = m_socket->errorString();
    closeSocket();
    append(kCrLf + QStringLiteral("Winsock ERROR: ") + description + kCrLf);
}

// Besides addresses the list holds headings beginning with "#" and empty spacer rows;
// presetBoxes() answers both with two empty texts.
const QStringList &ClusterLink::presets()
{
    static const QStringList list = {
        QStringLiteral("Select..."),
        QStringLiteral("###Local network"),
        QStringLiteral("localhost:7300"),
        QStringLiteral("localhost:8000"),
        QStringLiteral("localhost"),
        QString(),
        QStringLiteral("###Common cluster ports"),
        QStringLiteral("dxc.example.net:7300"),
        QStringLiteral("dxc.example.net:8000"),
        QStringLiteral("dxc.example.net:7373"),
        QString(),
        QStringLiteral("###Telnet default port"),
        QStringLiteral("dxc.example.net"),
    };
    return list;
}

std::pair<QString, QString> ClusterLink::presetBoxes(const QString &entry)
{
    if (entry.isEmpty() || entry.startsWith(u'#'))
        return {QString(), QString()};
    // Splits at the first colon: "localhost:7300" gives "localhost" and "7300". Without a colon
    // the port is 23, the standard telnet port.
    const qsizetype colon = entry.indexOf(u':');
    if (colon >= 0)
        return {entry.left(colon), entry.mid(colon + 1)};
    return {entry, QStringLiteral("23")};
}

}  // namespace pelorin::cluster
