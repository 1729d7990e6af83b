// The remote-control server: listens while online, keeps one object per connection (its input, its
// rights, the time of its last data, whether it keyed the transmitter), checks logins against the
// salted hash of the password, runs each connection's commands through the dispatch, drops a
// connection after 20 silent seconds, and sends the radio's state to every logged-in connection ten
// times a second. Every timed step runs on the clock in place (runAfter).
#pragma once

#include "remote/RemoteDispatch.h"
#include "remote/RemoteProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace pelorin {
class Radio;
}

namespace pelorin::remote {

// The server's password as it is stored ("serpass"): "sha256$" + salt + "$" + hash of the salt and
// the padded password, both hex. An empty text is no password.
namespace ServerPassword {
QString hash(const QString &plain);
bool isHash(const QString &stored);
// True when the field received after "PW:" is the password `stored` is the hash of.
bool matches(const QString &stored, const QByteArray &field);
// The stored hash; a plain password found there is replaced by its hash first.
QString load();
void save(const QString &plain);
}  // namespace ServerPassword

// What the status lines carry that the radio does not hold: the window's captions and lamps. An
// empty member leaves the default (from the radio, or empty / off).
struct StatusSource {
    std::function<QString(int vfo)> display;
    std::function<QString()> smeter, pometer, digsmeter, discmeter;
    std::function<QString(int vfo)> transverter;  // empty text: the transverter display is hidden
    std::function<bool(int vfo)> minus, plus;     // repeater shift lamps (VFO1 by default from the radio)
    std::function<bool()> fast, scan, vfoView, memoryView, stepShown;
    std::function<bool(int *az, int *el)> rotor;  // false while the rotor window is hidden
};

class RemoteServer : public QObject {
    Q_OBJECT
public:
    enum class Rights { None, Guest, Full };

    static constexpr int kSilenceMs = 20'000;
    static constexpr int kWatchdogMs = 1000;
    static constexpr int kStatusMs = 100;
    static constexpr int kMaxFailedLogins = 5;
    static constexpr int kFailureWindowMs = 10 * 60 * 1000;

    explicit RemoteServer(Radio *radio, QObject *parent = nullptr);
    ~RemoteServer() override;

    // Listens on the port (1..65535) and the address (any when empty) and goes online. False, and
    // offline, when the port is out of range or the listen fails.
    bool start(int port, const QString &bindAddress = QString());
    // The same on a free port the system chooses (port() tells which): for tests.
    bool startOnFreePort(const QString &bindAddress);
    // Closes every connection (releasing PTT one of them keyed) and goes offline.
    void stop();
    bool online() const;
    // Commands of a read are running (one may wait with events running): neither this server nor
    // its sockets may be deleted until readFinished().
    bool reading() const { return m_reading; }
    quint16 port() const;

    // The password hash logins are checked against (ServerPassword::load() at construction).
    void setPasswordHash(const QString &hash) { m_passwordHash = hash; }
    void setGuestsDisabled(bool on) { m_guestsDisabled = on; }
    void setClientsDisabled(bool on) { m_clientsDisabled = on; }
    void setMaxConnections(int n) { m_maxConnections = n; }
    int connectionCount() const { return int(m_connections.size()); }
    // Logged-in connections.
    int loggedInCount() const;
    // Sends a text to every logged-in connection; false when there is none.
    bool sendToAll(const QByteArray &text);

    RemoteDispatch &dispatch() { return m_dispatch; }
    StatusSource status;

    // The status lines of one tick for a connection of the given rights.
    QByteArray statusTick(Rights rights) const;

signals:
    // A line of the connection list ("IP-Adress:... CONNECT - FULL").
    void listLine(const QString &line);
    // A line for the event log, already laid out (address, event text, time, date, tail).
    void logLine(const QString &line);
    void connectionCountChanged(int count);
    // The commands of the data that came in have run (see reading()).
    void readFinished();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QString address;
        CommandScanner scanner;
        Rights rights = Rights::None;
        qint64 lastData = 0;
        bool keyedPtt = false;
        bool listed = false;
        QByteArray lastFailedField;
    };

    bool listenOn(quint16 port, const QString &bindAddress);
    void accept();
    void readFrom(Connection *c);
    void readChunk(Connection *c);
    void login(Connection *c, const QByteArray &field);
    void drop(Connection *c, bool closeAll);
    void watchdogTick(int generation);
    void broadcastTick(int generation);
    bool lockedOut(const QString &address);
    void noteFailure(const QString &address);
    Connection *find(QTcpSocket *socket);
    QString stamp() const;  // current time + " " + date

    Radio *m_radio;
    RemoteDispatch m_dispatch;
    QTcpServer *m_server = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    QString m_passwordHash;
    bool m_guestsDisabled = false, m_clientsDisabled = false;
    int m_maxConnections = 8;
    bool m_reading = false;                      // a chunk's commands are running
    std::vector<QPointer<QTcpSocket>> m_doomed;  // dropped while reading: deleted after it
    QPointer<QTcpServer> m_doomedListener;       // stopped while reading: deleted after it
    int m_generation = 0;                        // timed steps of an earlier start see a newer value and stop
    std::map<QString, std::deque<qint64>> m_failures;
};

}  // namespace pelorin::remote
