// The remote-control server's door on its own: the listener's descriptor, the waiting room of the
// connections whose login has not come (raw descriptors in one epoll set), and the rules of who
// gets a place: a connection keeps its place for its grace (kLoginGraceMs); when the room is full,
// one past its grace gives its place to the newcomer (what arrived on it is read first; then the
// address that holds the most waiting connections, then the oldest); when every waiting connection
// is in its grace, the newest of the address that holds the most gives its place to a newcomer
// whose address holds at least two fewer (so that a flood from many addresses never keeps out one
// that holds nothing). A newcomer from an address that holds no place is never refused for room
// before it is read: what came with it is read first (a login that has come leaves the room at
// once, and needs no place), and one that stays is given a place: a connection whose login waits
// out its address's failures gives its own first (the one whose wait ends last), then one told its
// login is wrong (the newest), then one past its grace, then the newest of an address that holds far more, then the
// newest stranger in its grace (each told kBusyNotice before it is closed). Any other newcomer is refused (kBusyNotice)
// on its raw descriptor. A connection without a login kLoginDeadlineMs after it came is closed, unless its login waits
// out its address's failures: that one is judged when its wait ends. A connection whose login line has come leaves the
// room: its descriptor, the commands from the login on and what its scanner keeps of a cut command go to `arrived`,
// which makes it a station.
//
// The door owns no socket object and runs no timer: turn(nowMs) does one bounded turn on the clock
// it is given, so that the same rules run on a thread of their own in the program and step by step
// on the virtual clock in the tests. Everything it needs of the stations (every place taken, the
// connections without full rights an address holds among them) it reads from a DoorBoard that the
// stations' thread publishes.
//
// A login is judged at the door: the password, the failures of its address, the places left. A
// right one is handed over with full rights, a wrong one as a guest while a guest has a place (and
// guests are let in); a wrong one while guests are not let in is told so and stays in the room, and
// a login of an address that must wait after failures waits in the room, told how long, until it
// may be judged. What the door has handed and the stations' thread has not taken yet counts toward
// every bound (the room, an address's connections, the stations' places) until it is taken.
//
// A stranger is read no further than a login needs: a waiting connection that sends more than a
// login line may be (LoginLines) without a whole one is closed in the turn that reads the byte past
// the bound, told LOGINWRONG:, and what it sent beyond is never read. An address that holds every
// connection it may without full rights (kMaxPerAddress) is no refusal before its login: one newcomer
// of it waits over the limit for its login (a newer one takes its place), a right login is handed
// over with full rights, and anything else is refused in words.
//
// The door's work for a newcomer does not grow with the room: an address's connections are counted
// as they come and go, and the place that goes when the room is full is found in an index of the
// addresses by what they hold (see placeToFree()).
#pragma once

#include "remote/RemoteProtocol.h"

#include <QHashFunctions>
#include <QSet>
#include <QString>

#include <sys/epoll.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace pelorin::remote {

// What the per-address limits count by: the address itself, or for IPv6 its /64, the part a
// single site is given. The door and the stations' thread count by the same key.
QString addressKey(const QString &address);
// The kind of an event line, as the count of the lines not written names it: its text without the
// blanks and the "### " around it.
QString eventKind(const QString &event);

// The password logins are checked against and the failed logins of each address (by addressKey),
// shared by the door's thread (a connection's first login) and the stations' thread (the logins a
// station repeats): both judge by one count. Every member may be called on any thread.
class LoginBook {
public:
    void setPasswordHash(const QString &hash);
    // True when the field received after "PW:" is the password (never without one).
    bool matches(const QByteArray &field) const;
    // How long from `now` a login of `address` waits before it is judged (0: at once): longer after
    // each failure of the address, until its failures are old after the most of a window, and,
    // after a burst of failures over all addresses, until the burst is over for an address that
    // failed. An address without failures never waits.
    qint64 waitMs(const QString &address, qint64 now);
    void noteFailure(const QString &address, qint64 now);
    // A burst of failures over all addresses holds now.
    bool burst(qint64 now);
    // Failures out of their window are forgotten.
    void forgetOld(qint64 now);
    qint64 failed() const { return m_failed.load(); }

private:
    int burstLocked(qint64 now);

    mutable std::mutex m_mutex;
    QString m_hash;
    std::map<QString, std::deque<qint64>> m_failures;  // by addressKey
    std::deque<qint64> m_all;                          // over all addresses, within the burst window
    std::atomic<qint64> m_failed{0};
};

// The lines about strangers (connections without full rights), counted by kind: of each kind (a
// log line's or a connection list line's) the first `perMinute` of a minute are written and the rest
// counted, with the addresses they came from. The door's thread asks for its own lines before it
// hands them over, so that the stations' thread gets only the lines to write; the stations' thread
// asks for its own and writes what the minutes that ended counted. Every member may be called on
// any thread.
class LineTally {
public:
    struct Summary {
        bool list = false;
        QString kind;
        qint64 more = 0;          // lines not written
        qsizetype addresses = 0;  // they came from (at most kCountedAddresses)
        qint64 seconds = 0;       // the minute's length, when it ended
    };
    static constexpr qsizetype kCountedAddresses = 4096;

    explicit LineTally(int perMinute, qint64 minuteMs) : m_perMinute(perMinute), m_minuteMs(minuteMs) { }
    // Whether a line of this kind about `address` is written at `now`; else it is counted.
    bool admit(bool list, const QString &kind, const QString &address, qint64 now);
    // Ends the minutes that are over at `now` (every one when `all`), and gives the counts of
    // those that ended since the last call and counted a line not written.
    std::vector<Summary> take(bool all, qint64 now);

private:
    struct Minute {
        qint64 since = 0;
        int written = 0;
        qint64 more = 0;
        QSet<QString> addresses;
    };
    void end(bool list, const QString &kind, const Minute &m, qint64 now);

    const int m_perMinute;
    const qint64 m_minuteMs;
    std::mutex m_mutex;
    std::map<QString, Minute> m_minutes[2];  // by kind: log lines [0], list lines [1]
    std::vector<Summary> m_ended;
};

// What the stations' thread tells the door, read by the door at each connection it takes, and what
// the door has handed over that the stations' thread has not taken yet.
class DoorBoard {
public:
    // Every place of a station is taken by a login (`places` of them).
    void setFull(bool full, int places);
    // No place for a login with full rights: every place taken by a login or a connection handed
    // over with rights, and no guest among them to give way (`places`: the places).
    bool full(int *places = nullptr) const;
    // A guest may have a place: one stays free for full rights, the handed ones counted.
    bool guestPlace() const;
    // All of it at once, from the stations' connections now (`logged` of them with rights, `guests`
    // of those as guests), the connections handed over that the stations' thread has taken since
    // its last publish (their keys and whether with full rights) counted among them from now on.
    void publish(int logged, int places, std::map<QString, int> held, int waiting,
                 const std::vector<std::pair<QString, bool>> &taken = {}, int guests = 0);
    // The door hands over a connection of `key` (with full rights or not): it counts until taken.
    void handed(const QString &key, bool full);
    // Forgets what was handed (a new start).
    void clearHanded();
    // Connections without full rights (guests, logins that wait) the stations' thread holds from an
    // address (by addressKey), and those handed over without full rights: they count toward the
    // per-address limit beside the door's own.
    void setHeld(const QString &key, int n);
    int held(const QString &key) const;
    // Connections the stations' thread holds without any rights yet, and every connection handed
    // over and not taken: they take places of the waiting room.
    void setWaiting(int n);
    int waiting() const;
    // Wrong logins are no guests.
    void setGuestsDisabled(bool on) { m_guestsDisabled = on; }
    bool guestsDisabled() const { return m_guestsDisabled.load(); }

private:
    mutable std::mutex m_mutex;
    bool m_full = false;
    int m_logged = 0;
    int m_places = 0;
    std::map<QString, int> m_held;
    int m_waiting = 0;
    int m_handed = 0;                     // handed over and not taken yet
    int m_guests = 0;                     // of the logged, those with guest rights
    int m_handedGuests = 0;               // of the handed, those without full rights
    std::map<QString, int> m_handedHeld;  // handed without full rights, by key
    std::atomic<bool> m_guestsDisabled{false};
};

// A connection whose login has come, handed to the stations' thread.
struct DoorArrival {
    enum class Rights { Full, Guest };
    int fd = -1;
    Rights rights = Rights::Full;  // as the door judged the login
    QString address, key;
    qint64 acceptedAt = 0, lastData = 0;
    CommandScanner scanner;         // what it keeps of a command cut by the end of the last read
    std::vector<Command> commands;  // the login (judged) and what came after it in the same read
};

// A line for the stations' thread's log: a connection refused at the door (`closed` false) or one
// that waited and was closed (`closed`: also its "DISCONNECTED" line in the connection list). An
// empty `event` of a closed one is " client disconnected at ". A `listed` text is a line of the
// connection list written before the event ("IP-Adress:... " + the text).
struct DoorEvent {
    bool closed = false;
    QString address, event, kind;
    QString listed;
    // Which of its lines are written (the others are only counted): the listed line, the event's
    // line and a closed one's "DISCONNECTED" line.
    bool writeListed = true, writeEvent = true, writeDisconnected = true;
};

class Door {
public:
    struct Hooks {
        // The address a new connection is known by (by default its peer's).
        std::function<QString(int descriptor)> peerAddress;
        std::function<void(DoorEvent)> event;
        std::function<void(DoorArrival)> arrived;
    };

    // Takes the listening descriptor (not owned) and makes the waiting room; logins are judged by
    // `book`.
    Door(int listener, DoorBoard *board, LoginBook *book, Hooks hooks, int places);
    // Closes every waiting connection (told nothing, no line) and the room.
    ~Door();
    Door(const Door &) = delete;
    Door &operator=(const Door &) = delete;

    // The address of a connection's peer, an IPv4 address mapped into IPv6 written as IPv4; empty
    // when the connection is gone.
    static QString peerOf(int descriptor);

    bool valid() const { return m_room >= 0; }
    // Readable while the listener has connections to take or a waiting one has something to read.
    int descriptor() const { return m_room; }
    // One turn at `nowMs`: takes at most kAcceptsATurn connections (and refuses at most
    // kRefusalsATurn), reads at most kReadsATurn waiting ones, and closes those past their deadline.
    void turn(qint64 nowMs);
    // When the next waiting connection's deadline falls (-1: none waits).
    qint64 nextDeadline() const;
    // When the door next has timed work besides the deadlines (a waiting login may be judged, the
    // listener takes connections again after running out of descriptors); -1: none.
    qint64 nextWake() const;

    // These may be read and set on any thread while another turns the door.
    int waiting() const { return m_count.load(); }
    qint64 accepted() const { return m_accepted.load(); }
    qint64 refused() const { return m_refused.load(); }
    int places() const { return m_places.load(); }
    void setPlaces(int n) { m_places = n < 1 ? 1 : n; }

private:
    struct Waiting {
        int fd = -1;
        quint64 serial = 0;
        QString address, key;
        qint64 acceptedAt = 0, lastData = 0;
        CommandScanner scanner;
        QByteArray lastFailedField;           // the wrong login it sent last (its keep-alive repeats it)
        bool refusalNoted = false;            // told its wrong login is refused (guests not let in)
        std::optional<QByteArray> heldLogin;  // a login that waits after failures of its address
        qint64 heldUntil = -1;
        qint64 due = -1;  // when it is closed without a login (-1: while its login waits)
        bool heldNoted = false;
        LoginLines lines;   // what it sent since its last whole login line
        bool over = false;  // taken while its address held every connection it may without full rights
    };
    // The connections of one address (by key) in the room, oldest first.
    struct Address {
        std::set<quint64> serials;
        bool ripe = false;  // listed among those whose oldest has had its grace
        quint64 over = 0;   // the one taken over the address's limit, waiting for its login to be read
    };
    enum class Judged { Stays, Handed, Closed };

    void accept(qint64 now);
    // Takes one accepted descriptor of `address` into the room (or refuses it).
    void take(int fd, const QString &address, qint64 now);
    // Reads up to `most` waiting connections that have something (closed, a login, bytes).
    // True when the listener has connections to take.
    bool look(int most, qint64 now);
    bool fullInGrace(qint64 now);
    int roomHeld() const;
    // Reads a waiting connection; false when it left the room (its login came, or it closed).
    bool read(Waiting *w, qint64 now);
    // Judges a login (or one that waited); `after`: what came after it in the same read.
    Judged judge(Waiting *w, QByteArray field, std::vector<Command> after, qint64 now);
    void hold(Waiting *w, QByteArray field, qint64 until);
    // Its login no longer waits: it is due again at its deadline, or at `now` when that is past.
    void unhold(Waiting *w, qint64 now);
    void setDue(Waiting *w, qint64 due);
    void hand(Waiting *w, DoorArrival::Rights rights, std::vector<Command> commands);
    // Judges the logins whose wait is over (a few a turn).
    void answerHeld(qint64 now);
    // Frees a place for a newcomer of `key` (a waiting one past its grace gives it, read first, or
    // one in its grace of an address that holds far more than `key`); false when none may.
    bool freePlace(const QString &key, qint64 now);
    // Frees a place for `newcomer`, in the room over its places already, of an address that held
    // no place before it (see above); false when none may.
    bool giveWay(Waiting *newcomer, qint64 now);
    Waiting *placeToFree(qint64 now);
    // The newest of the address holding the most, when that holds at least two more than `holds`
    // (by default what `key` holds).
    Waiting *placeToShare(const QString &key, int holds = -1);
    // A refusal for room of a connection the room had taken to read it first.
    void refuseForRoom(Waiting *w);
    // `drain`: what the peer sent is read first (a login's worth), so that the notice is not lost to
    // a reset; a connection that sent more than that is not read further.
    void close(Waiting *w, const QString &event, const QString &kind, std::string_view notice, bool drain = true);
    void forget(Waiting *w);
    Waiting *bySerial(quint64 serial);
    int from(const QString &key) const;
    struct KeyHash {
        size_t operator()(const QString &key) const { return qHash(key); }
    };
    using Addresses = std::unordered_map<QString, Address, KeyHash>;
    // The index of the addresses: `unlist` before a change of an address's connections (it gives
    // its oldest then), `list` after it.
    quint64 unlist(Addresses::iterator it);
    void list(Addresses::iterator it, quint64 oldestBefore);
    // Addresses whose oldest has had its grace by `now` move to the ripe.
    void ripen(qint64 now);

    int m_listener;
    DoorBoard *m_board;
    LoginBook *m_book;
    Hooks m_hooks;
    std::atomic<int> m_places;
    int m_room = -1;
    std::map<quint64, std::unique_ptr<Waiting>> m_waiting;  // by serial: in the order they came
    Addresses m_addresses;                                  // by key
    // Addresses whose oldest connection has had its grace, the one whose place goes first first:
    // the most connections, then the oldest. The others by their oldest, the first to ripen first.
    std::set<std::tuple<int, quint64, const QString *>> m_ripe;
    std::set<std::pair<quint64, const QString *>> m_young;
    // Every address by what it holds, the most first.
    std::set<std::pair<int, const QString *>> m_byCount;
    std::set<std::pair<qint64, quint64>> m_held;  // waiting logins: when their wait ends, serial
    std::set<std::pair<qint64, quint64>> m_due;   // the others: their deadline, serial
    std::set<quint64> m_toldWrong;                // told their login is wrong (guests not let in)
    quint64 m_nextSerial = 0;
    std::atomic<qint64> m_accepted{0}, m_refused{0};
    std::atomic<int> m_count{0};        // m_waiting's size
    qint64 m_pausedUntil = -1;          // the listener waits after running out of descriptors
    std::vector<epoll_event> m_events;  // what a look at the room found
};

}  // namespace pelorin::remote
