// The DX-cluster terminal: a line-mode TCP client to a cluster server, its terminal text, the line
// being typed and the small set of local commands that run while no connection is up. It lives for
// the run; the telnet window is a view of it.
#pragma once

#include <QAbstractSocket>
#include <QObject>
#include <QString>

class QTcpSocket;
class QUdpSocket;

namespace pelorin::cluster {

class ClusterLink : public QObject {
    Q_OBJECT
public:
    explicit ClusterLink(QObject *parent = nullptr);
    ~ClusterLink() override;

    static ClusterLink &instance();

    // The terminal never holds more than this; an append that would pass it drops the oldest lines.
    static constexpr int kTerminalLimit = 47574;
    // What a chunk copied to the main window's header shows at most (its newest characters).
    static constexpr int kHeaderLimit = 256;
    static constexpr quint16 kDefaultPort = 23;

    // A fresh terminal: the banner, CR LF line ends, host and port from the boxes' texts.
    void load(const QString &host, const QString &portText);

    const QString &terminal() const { return m_terminal; }
    const QString &telnetHost() const { return m_host; }
    const QString &telnetPort() const { return m_port; }
    const QString &lineEnd() const { return m_lineEnd; }
    const QString &typedLine() const { return m_typed; }
    bool udp() const { return m_udp; }

    enum class State { Closed, Connecting, Connected, Closing };
    State state() const { return m_state; }
    QString remoteHost() const { return m_remoteHost; }
    quint16 remotePort() const { return m_remotePort; }

    // Copies every received chunk, in upper case, to the main window's header box.
    void setCopyToHeader(bool on) { m_copyToHeader = on; }
    bool copyToHeader() const { return m_copyToHeader; }

    // The window's buttons.
    void connectTo(const QString &host, const QString &portText);
    void disconnectTelnet();  // header box restored, then closeTelnet()
    void exitTelnet();        // header box back to its design text, then closeTelnet()
    void status();
    void closeTelnet();

    // A character typed into the terminal: echo, Backspace, and Enter sends or runs a local command.
    void typeChar(QChar c);
    void localCommand(const QString &line);

    // The entries of the preset list, and what choosing one puts into the host and port boxes.
    static const QStringList &presets();
    static std::pair<QString, QString> presetBoxes(const QString &entry);

    // The header box's texts.
    static QString headerOnDisconnect();
    static QString headerDesign();

signals:
    void terminalChanged();
    // The main window's header box is to show `text`.
    void headerText(const QString &text);

private:
    void append(const QString &text);
    void closeSocket();
    void startConnection();
    void onConnected();
    void onPeerClosed();
    void onReadyRead();
    void onError(QAbstractSocket::SocketError error);

    QString m_terminal;
    QString m_host, m_port = QStringLiteral("23");
    QString m_lineEnd = QStringLiteral("\r\n");
    QString m_typed;
    bool m_copyToHeader = false;
    bool m_udp = false;

    QAbstractSocket *m_socket = nullptr;
    State m_state = State::Closed;
    QString m_remoteHost;
    quint16 m_remotePort = kDefaultPort;
};

}  // namespace pelorin::cluster
