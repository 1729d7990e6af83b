// The remote-control server's door on its own: the listener's descriptor, the waiting room of the
// connections whose login has not come (raw descriptors in one epoll set), and the rules of who gets
// a place: a connection keeps its place for its grace (kLoginGraceMs); when the room is full, one
// past its grace gives its place to the newcomer (what arrived on it is read first; then the
// address that holds the most waiting connections, then the oldest); when every waiting connection
// is in its grace, the newcomer is refused (kBusyNotice) on its raw descriptor; a connection without
// a login kLoginDeadlineMs after it came is closed. A connection whose login line has come leaves
// the room: its descriptor, the commands from the login on and what its scanner keeps of a cut
// command go to `arrived`, which makes it a station.
//
// The door owns no socket object and runs no timer: turn(nowMs) does one bounded turn on the clock
// it is given, so that the same rules run on a thread of their own in the program and step by step
// on the virtual clock in the tests. Everything it needs of the stations (every place taken, the
// connections without full rights an address holds among them) it reads from a DoorBoard that the
// stations' thread publishes.
#pragma once

#include "remote/RemoteProtocol.h"

#include <QString>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace pelorin::remote {

// What the per-address limits count by: the address itself, or for IPv6 its /64, the part a
// single site is given. The door and the stations' thread count by the same key.
QString addressKey(const QString &address);
// The kind of an event line, as the count of the lines not written names it: its text without the
// blanks and the "### " around it.
QString eventKind(const QString &event);

// What the stations' thread tells the door, read by the door at each connection it takes.
class DoorBoard {
public:
    // Every place of a station is taken by a login (`places` of them).
    void setFull(bool full, int places);
    bool full(int *places = nullptr) const;
    // All of it at once, from the stations' connections now.
    void publish(bool full, int places, std::map<QString, int> held, int waiting);
    // Connections without full rights (guests, logins that wait) the stations' thread holds from an
    // address (by addressKey): they count toward the per-address limit beside the door's own.
    void setHeld(const QString &key, int n);
    int held(const QString &key) const;
    // Connections the stations' thread holds without any rights yet (a login that waits after
    // failures, a wrong one while guests are not let in): they take places of the waiting room.
    void setWaiting(int n);
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    bool m_full = false;
    int m_places = 0;
    std::map<QString, int> m_held;
    int m_waiting = 0;
};

// A connection whose login has come, handed to the stations' thread.
struct DoorArrival {
    int fd = -1;
    QString address, key;
    qint64 acceptedAt = 0, lastData = 0;
    CommandScanner scanner;         // what it keeps of a command cut by the end of the last read
    std::vector<Command> commands;  // the login and what came after it in the same read
};

// A line for the stations' thread's log: a connection refused at the door (`closed` false) or one
// that waited and was closed (`closed`: also its "DISCONNECTED" line in the connection list). An
// empty `event` of a closed one is " client disconnected at ".
struct DoorEvent {
    bool closed = false;
    QString address, event, kind;
};

class Door {
public:
    struct Hooks {
        // The address a new connection is known by (by default its peer's).
        std::function<QString(int descriptor)> peerAddress;
        std::function<void(DoorEvent)> event;
        std::function<void(DoorArrival)> arrived;
    };

    // Takes the listening descriptor (not owned) and makes the waiting room.
    Door(int listener, const DoorBoard *board, Hooks hooks, int places);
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
    };

    void accept(qint64 now);
    // Takes one accepted descriptor into the room (or refuses it).
    void take(int fd, qint64 now);
    bool fullInGrace(qint64 now) const;
    // Reads a waiting connection; false when it left the room (its login came, or it closed).
    bool read(Waiting *w, qint64 now);
    // Frees a place (a waiting one past its grace gives it, read first); false when every one is in
    // its grace.
    bool freePlace(qint64 now);
    Waiting *placeToFree(qint64 now);
    void close(Waiting *w, const QString &event, const QString &kind, std::string_view notice);
    void forget(Waiting *w);
    Waiting *bySerial(quint64 serial);
    int from(const QString &key) const;

    int m_listener;
    const DoorBoard *m_board;
    Hooks m_hooks;
    std::atomic<int> m_places;
    int m_room = -1;
    std::vector<std::unique_ptr<Waiting>> m_waiting;  // in the order they came (their serials)
    quint64 m_nextSerial = 0;
    std::atomic<qint64> m_accepted{0}, m_refused{0};
    std::atomic<int> m_count{0};  // m_waiting's size
    qint64 m_pausedUntil = -1;  // the listener waits after running out of descriptors
};

}  // namespace pelorin::remote
