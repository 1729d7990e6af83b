// The remote-control server: listens while online, keeps one object per connection (its input, its
// rights, the time of its last data, whether it keyed the transmitter, its queue of commands), checks
// logins against the salted hash of the password, drops a connection after 20 silent seconds, and
// sends the radio's state to every logged-in connection ten times a second. Every timed step runs on
// the clock in place (runAfter).
//
// What arrives is read at once, whatever runs: the bytes count as the connection's life, a login is
// answered, and a "TXOFF:" from a connection that may key releases the transmitter then and there.
// Every other command waits in its connection's queue (bounded); the queues are served one command
// per turn of the event loop, connections with full rights before guests and in turn within each,
// so that neither a flood of one connection nor the window's own TX OFF waits behind another's
// commands, and guests, however many, never hold up the operator. A guest's commands are
// limited to a rate a person could press; a connection that does not read its status is closed once
// its unsent bytes pass a bound.
//
// The door: the places of the stations that logged in (setMaxConnections) are counted apart from a
// waiting room of kWaitingPlaces for connections whose login has not been answered yet. A new
// connection is let in while a station may still log in: it waits in the room until its login is
// answered, and is closed when it holds no rights kLoginDeadlineMs after it came (a login that waits
// out its address's failed logins is judged when its wait ends, however late). When the room is
// full, a waiting connection whose grace (kLoginGraceMs) is over gives its place to the new one:
// what has arrived on it is read first (a login that has come is answered, and leaves the room with
// its rights), and the place given is of the address that holds the most waiting connections, then
// of the oldest. Nothing an address did before counts in that choice: a station that comes back with
// one connection keeps its grace whatever its address or others did, and strangers that choose fresh
// addresses gain nothing by it. When every waiting connection is in its grace, the newest of the
// address that holds the most gives its place to a new one whose address holds at least two fewer.
// A new one from an address that holds no place is never refused for room before what came with it
// is read (its login, when it came, is answered at once and needs no place), and one that stays is
// given a place: first by a connection whose login waits out its address's failures, then by one
// told its password is wrong, then as above, then by the newest stranger in its grace. Any other
// new one is refused (told so by kBusyNotice; a client tries again): a connection keeps its chance
// for its whole grace while its address holds no more of the room than others and no newer one
// comes, and a flood from many addresses, however many, never keeps out one that holds nothing. A refused connection
// costs a look at the room and a few system calls: it never becomes a socket object. Nor does a waiting connection
// until its login has come: the door (Door, RemoteDoor.h) holds the listener and the waiting raw descriptors in one
// epoll set, which the thread watches as one descriptor, whatever number wait (a socket object each would be polled on
// every pass of the event loop). A turn reads at most kReadsATurn of the connections that have something, and the one
// whose login has come is handed over and becomes a socket, its login (judged at the door: see RemoteDoor.h) and what
// its scanner kept handed with it. What the door needs of the stations (every place taken, the connections without full
// rights of an address) it reads from a DoorBoard the server publishes; what the door handed and this thread has not
// taken yet counts there too. A waiting socket of the server's own (a station's repeated login that waits after
// failures) takes a place of the room but never gives it.
//
// The door never holds the thread: connections are taken a few at a turn of the event loop
// (kAcceptsATurn, and kRefusalsATurn refused), one turn each time the loop finds the door ready, so
// that the stations' commands, the status ticks and the window run between any two turns however
// fast connections come. One address may hold at most kMaxPerAddress connections without full
// rights (one more waits over the limit for its login, which gets in only with full rights), a
// connection without rights is read no further than a login line may be (LoginLines), and a guest
// never gets the last place, which stays for a login with full rights; when
// every place is taken, the guest that came last gives its place to a login with full rights.
// Failed logins are counted per address (in a LoginBook the door's thread shares): an address that
// failed waits before its next login is checked (longer after each failure, and until its failures
// are old after kMaxFailedLogins), and after a burst of failures over all addresses the addresses
// that failed wait until the burst is over; a login from an address without failures is always
// checked at once, however many strangers fail.
//
// The lines about connections without full rights (refused, closed by the door, guest logins, their
// disconnects) are written kLinesOfAKind of a kind a minute; the rest of that minute is one line that
// counts them and their addresses. The door's thread counts its own lines, so that a flood's
// refusals reach this thread only as the few lines it writes.
#pragma once

#include "remote/RemoteDispatch.h"
#include "remote/RemoteDoor.h"
#include "remote/RemoteProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <optional>
#include <vector>

class QSocketNotifier;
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
    // A connection that holds no rights this long after it came is closed.
    static constexpr int kLoginDeadlineMs = 10'000;
    // Connections whose login has not been answered, beside the places of the stations logged in:
    // more than a flood of a few thousand addresses, one connection each, holds, so that a station's
    // connection finds a place (the room is no larger than the descriptors the process may open
    // leave room for, see waitingPlaces()).
    static constexpr int kWaitingPlaces = 4096;
    // How long a new connection is sure of its place in the waiting room (while others have had
    // theirs longer) for its login to come.
    static constexpr int kLoginGraceMs = 3000;
    // Connections taken from the system in one turn of the event loop (see Door::turn()): the most the
    // door does between two looks at the other events.
    static constexpr int kAcceptsATurn = 16;
    // Connections refused in one turn while every waiting place is in its grace (each a few system
    // calls), so that the system's queue of connections empties at thousands a second.
    static constexpr int kRefusalsATurn = 128;
    // Waiting connections read in one turn of the event loop (what arrived on each: a little).
    static constexpr int kReadsATurn = 64;
    // Connections the system may hold for the server before it takes them.
    static constexpr int kListenBacklog = 4096;
    // Lines the server sends a connection whose login it does not answer: refused at the door (a
    // client may try again), a login that waits (with the seconds it waits), every place of a
    // station taken, and a wrong password while guests are not let in. No status line holds any of
    // these texts.
    static constexpr char kBusyNotice[] = "SERVERBUSY:\r\n";
    static constexpr char kPausedNotice[] = "LOGINPAUSED:";
    static constexpr char kFullNotice[] = "SERVERFULL:\r\n";
    static constexpr char kWrongNotice[] = "LOGINWRONG:\r\n";
    // Connections without full rights from one address (an IPv6 address counts by its /64).
    static constexpr int kMaxPerAddress = 4;
    // Failed logins of one address within the failure window after which its logins wait until the
    // oldest of them is out of the window; before that, the n-th failure makes its next login wait
    // kFirstRetryMs x 2^(n-1).
    static constexpr int kMaxFailedLogins = 5;
    static constexpr int kFailureWindowMs = 10 * 60 * 1000;
    static constexpr int kFirstRetryMs = 1000;
    // Failed logins over all addresses within the burst window after which the logins of addresses
    // that failed wait until the oldest of them is out of the window. An address without failures
    // never waits.
    static constexpr int kMaxFailedLoginsAll = 20;
    static constexpr int kLoginBurstMs = 60 * 1000;
    // Lines of one kind about connections without full rights written in a minute; the rest are
    // counted in one line at its end.
    static constexpr int kLinesOfAKind = 20;
    static constexpr int kRepeatsMs = 60 * 1000;
    // Commands a connection may have waiting; beyond it its oldest go.
    static constexpr int kQueueLimit = 32;
    // Commands a guest may have run per second; the rest are dropped.
    static constexpr int kGuestCommandsPerSecond = 4;
    // Status bytes a connection may leave unsent; over it the connection is closed.
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;

    explicit RemoteServer(Radio *radio, QObject *parent = nullptr);
    ~RemoteServer() override;

    // Listens on the port (1..65535) and the address (any when empty) and goes online. False, and
    // offline, when the port is out of range or the listen fails (lastError() says why).
    bool start(int port, const QString &bindAddress = QString());
    // Why the last start failed, as the system said it.
    QString lastError() const { return m_lastError; }
    // The same on a free port the system chooses (port() tells which): for tests.
    bool startOnFreePort(const QString &bindAddress);
    // Closes every connection (releasing PTT one of them keyed) and goes offline.
    void stop();
    bool online() const;
    // A command is running (it may wait with events running): neither this server nor its sockets
    // may be deleted until readFinished().
    bool reading() const { return m_reading; }
    quint16 port() const;
    // The address it listens on (QHostAddress::Any for every IPv4 and IPv6 interface).
    QHostAddress listenAddress() const;
    bool guestsDisabled() const { return m_guestsDisabled; }
    // The logins of addresses that failed wait after a burst of failed logins over all addresses.
    bool loginsPaused();
    // Connections accepted so far, and those refused at the door while every waiting place was in
    // its grace.
    qint64 acceptedCount() const;
    qint64 refusedCount() const;
    // The waiting room's places: kWaitingPlaces, fewer when the process may not open as many
    // descriptors. Tests make it small.
    int waitingPlaces() const { return m_waitingPlaces; }
    void setWaitingPlaces(int n);
    // Logins checked and found wrong so far (a measure of the guesses a flood got answered).
    qint64 failedLogins() const { return m_book.failed(); }
    // Commands waiting in the queues of all connections.
    int queuedCount() const;
    // The most status bytes one connection has waiting to be sent.
    qint64 unsentBytes() const;

    // The password hash logins are checked against (ServerPassword::load() at construction).
    void setPasswordHash(const QString &hash) { m_book.setPasswordHash(hash); }
    void setGuestsDisabled(bool on)
    {
        m_guestsDisabled = on;
        m_board.setGuestsDisabled(on);
    }
    void setClientsDisabled(bool on) { m_clientsDisabled = on; }
    // The places of the stations that logged in (guests and full rights).
    void setMaxConnections(int n);
    // The door (accepting, the waiting room, reading logins, refusing and closing) on a thread of
    // its own, which hands each connection whose login came to this one: from the next start on.
    // Off, the door turns on this thread's event loop (the tests step it on the virtual clock).
    void setDoorThread(bool on) { m_doorThreadWanted = on; }
    bool doorThread() const { return m_doorThread.joinable(); }
    // Wakes the door's thread for a turn now (a test that moved the virtual clock).
    void wakeDoor();
    // Every connection: those logged in and those waiting for their login.
    int connectionCount() const;
    // Logged-in connections.
    int loggedInCount() const;
    // The addresses logged in with full rights on any server of this program (read only; the voice
    // link accepts their calls by itself).
    static QStringList fullRightsAddresses();
    // Sends a text to every logged-in connection; false when there is none.
    bool sendToAll(const QByteArray &text);

    RemoteDispatch &dispatch() { return m_dispatch; }
    StatusSource status;
    // The address a new connection is known by; by default its peer's, an IPv4 address mapped into
    // IPv6 written as IPv4. Tests give addresses of their own.
    // (The connection's descriptor is given: it is no socket object yet.)
    std::function<QString(int descriptor)> peerAddress;

    // The status lines of one tick for a connection of the given rights.
    QByteArray statusTick(Rights rights) const;

signals:
    // A line of the connection list ("IP-Adress:... CONNECT - FULL").
    void listLine(const QString &line);
    // A line for the event log, already laid out (address, event text, time, date, tail).
    void logLine(const QString &line);
    void connectionCountChanged(int count);
    // The command that ran has finished (see reading()).
    void readFinished();

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QString address;
        QString key;  // addressKey of the address: what the per-address limits count by
        CommandScanner scanner;
        Rights rights = Rights::None;
        qint64 lastData = 0;
        qint64 acceptedAt = 0;
        bool keyedPtt = false;
        bool listed = false;                  // the line of its login with rights was written
        bool refusalNoted = false;            // the line of its refused login was written
        QByteArray lastFailedField;
        quint64 serial = 0;                   // order of acceptance: the turn between connections
        std::deque<Command> queue;            // commands waiting to run
        bool overflowNoted = false;           // the line of a full queue was written; again once it empties
        qint64 rateStart = 0;                 // a guest's second of commands began
        int rateCount = 0;                    // commands admitted in that second
        qint64 lastRateDrop = -1'000'000;     // a burst of dropped commands goes on while they follow each other
        std::optional<QByteArray> heldLogin;  // a login that waits while logins are paused
        bool heldNoted = false;               // the line of the waiting login was written
        LoginLines lines;                     // while it holds no rights: what it sent since its last login line
    };

    static std::vector<RemoteServer *> &liveServers();
    bool listenOn(quint16 port, const QString &bindAddress);
    // The door has something (a connection to take, a waiting one to read): a turn.
    void doorReady();
    // One turn of the door at the clock's time, then what it handed over: its lines written, the
    // connections whose login came made stations. False when this server went or went offline.
    bool doorTurn();
    // What the door reads of the stations, from the connections now.
    void publish();
    // What the door handed over: its lines written, the connections whose login came made stations.
    // False when this server went or went offline.
    bool takeFromDoor();
    void doorLoop();
    void endDoorThread();
    // A connection whose login came at the door becomes a station; false when this server went.
    bool arrived(DoorArrival arrival);
    // The connection becomes a socket object on the descriptor; false (and it is dropped) when it
    // cannot.
    bool becomeSocket(Connection *c, int fd);
    // Runs what a connection sent (a login is answered, a release runs at once, the rest waits).
    void handle(Connection *c, std::vector<Command> commands);
    void receive(Connection *c);
    // The lines of a connection that ended (nullptr: one the door closed) from `address`: `why`, or
    // " client disconnected at " when empty, and the connection list's "DISCONNECTED".
    void writeEndLines(const Connection *c, const QString &address, const QString &why, const QString &kind);
    bool admit(Connection *c, const Command &command);
    bool mayRun(const Connection *c, const Command &command) const;
    void scheduleServe();
    void serveOne();
    // Runs one command for a connection and writes its event line; false when this server went.
    bool runCommand(QTcpSocket *socket, const Command &command);
    void afterCommand();
    // Takes the field by value: a caller may hand over the connection's own waiting login, which
    // this clears.
    void login(Connection *c, QByteArray field);
    // Gives a connection the rights its login was judged to have (with its lines), or closes it
    // when there is no place for them.
    void grant(Connection *c, Rights rights);
    void answerHeldLogins();
    // How long the logins of an address wait from now (0: checked at once).
    qint64 loginWaitMs(const QString &address);
    // A turn of the door (on this thread) when its next timed work is due.
    void scheduleDoorWake();
    void send(Connection *c, const QByteArray &bytes, std::vector<Connection *> *over);
    void closeOverBound(const std::vector<Connection *> &over);
    // Ends a connection. `why` (an event text starting with a blank) is the line written for it in
    // place of " client disconnected at", under the kind `kind` (the text itself when empty).
    void drop(Connection *c, bool closeAll, const QString &why = QString(), const QString &kind = QString());
    // A log line (`list`: a line of the connection list) about a connection (nullptr: one that was
    // not taken) from `address`: at once for a connection with full rights, else kLinesOfAKind of its
    // kind a minute and the rest counted. `line()` makes the line: only when it is written (a
    // stranger's line that is only counted costs no time stamp).
    template <typename MakeLine>
    void writeLine(bool list, const Connection *c, const QString &kind, const QString &address, MakeLine &&line);
    // Whether a line of this kind about a connection is written now; else it is counted.
    bool lineWritten(bool list, const Connection *c, const QString &kind, const QString &address);
    // The event line "address + event + time date" through writeLine, the event's kind being its text.
    void logEvent(const Connection *c, const QString &address, const QString &event);
    // Writes the counts of the kinds whose minute is over (all of them when `all`), and of those
    // whose minute the door's thread ended.
    void summariseRepeats(bool all);
    // The lines of a door's event that are to be written (the door's thread counted the others).
    void writeDoorLines(const DoorEvent &event);
    void watchdogTick(int generation);
    void broadcastTick(int generation);
    // Whether a connection may have a place with these rights; closes it with a line when not.
    bool placeFor(Connection *c, Rights rights);
    // Connections with rights (`logged`) or waiting for their login (not `logged`).
    int countOf(bool logged) const;
    Connection *find(QTcpSocket *socket);
    Connection *bySerial(quint64 serial);
    QString stamp() const;  // current time + " " + date

    Radio *m_radio;
    RemoteDispatch m_dispatch;
    QTcpServer *m_server = nullptr;
    std::vector<std::unique_ptr<Connection>> m_connections;
    LoginBook m_book;  // the password and the failed logins, shared with the door's thread
    bool m_guestsDisabled = false, m_clientsDisabled = false;
    int m_maxConnections = 8;
    bool m_reading = false;      // a command is running
    bool m_servePosted = false;  // a turn of serving is posted
    DoorBoard m_board;
    std::vector<std::pair<QString, bool>> m_taken;  // handed over by the door, taken since the last publish
    qint64 m_doorWakeAt = -1;                       // a turn of the door on this thread is timed for then
    std::unique_ptr<Door> m_door;                // while online
    QSocketNotifier *m_doorNotifier = nullptr;   // the door has something to do
    std::mutex m_handed;                         // guards the two below (the door's thread fills them)
    std::vector<DoorEvent> m_doorEvents;         // handed over in the door's turn, handled after it
    std::vector<DoorArrival> m_arrivals;
    bool m_doorThreadWanted = false;
    std::thread m_doorThread;
    int m_doorWake = -1;                         // eventfd: the door's thread turns (or ends)
    int m_handedWake = -1;                       // eventfd: the door's thread handed something over
    QSocketNotifier *m_handedNotifier = nullptr; // ... which this thread then takes
    std::atomic<bool> m_doorEnd{false};
    std::atomic<bool> m_takePosted{false};       // m_handedWake is written and not taken yet
    int m_countShown = 0;                        // the count connectionCountChanged told last
    int m_waitingPlaces = kWaitingPlaces;
    qint64 m_refused = 0;                        // by the doors of earlier starts
    quint64 m_lastServed[2] = {0, 0};  // serial of the connection served last: guests [0], full rights [1]
    quint64 m_nextSerial = 0;
    QString m_lastError;
    std::vector<QPointer<QTcpSocket>> m_doomed;  // dropped while reading: deleted after it
    QPointer<QTcpServer> m_doomedListener;       // stopped while reading: deleted after it
    int m_generation = 0;                        // timed steps of an earlier start see a newer value and stop
    qint64 m_accepted = 0;                       // by the doors of earlier starts
    LineTally m_tally{kLinesOfAKind, kRepeatsMs};  // the lines about strangers, shared with the door's thread
};

}  // namespace pelorin::remote
