#include "remote/RemoteServer.h"

#include "core/Radio.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTime>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <algorithm>
#include <tuple>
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

// Set once the process ends by exit(): a door's thread (which the end does not wait for) turns no
// more and hands nothing over, so that nothing reaches an event loop being torn down.
std::atomic<bool> g_processEnding{false};

// The waiting places the descriptors this process may open leave room for. The soft limit is
// raised to the hard one first, once (the event loop polls; no part of the program uses select()).
int placesForDescriptors()
{
    static const int places = [] {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
            return RemoteServer::kWaitingPlaces;
        if (limit.rlim_cur < limit.rlim_max) {
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 1 << 16);
            ::setrlimit(RLIMIT_NOFILE, &limit);
            ::getrlimit(RLIMIT_NOFILE, &limit);
        }
        // Beside the room: the stations, the sound, the ports, the files, and the connections the
        // door takes in a turn before it looks at the room again.
        constexpr rlim_t kOther = 512;
        if (limit.rlim_cur == RLIM_INFINITY)
            return RemoteServer::kWaitingPlaces;
        return int(std::clamp<rlim_t>(limit.rlim_cur > kOther ? limit.rlim_cur - kOther : 0, 64,
                                      rlim_t(RemoteServer::kWaitingPlaces)));
    }();
    return places;
}

}  // namespace

RemoteServer::RemoteServer(Radio *radio, QObject *parent) : QObject(parent), m_radio(radio), m_dispatch(radio)
{
    m_book.setPasswordHash(ServerPassword::load());
    liveServers().push_back(this);
    // A release from anywhere (the local TX OFF included) leaves no connection owning the key.
    connect(radio, &Radio::txActiveChanged, this, [this](bool on) {
        if (!on)
            for (auto &c : m_connections)
                c->keyedPtt = false;
    });
}

RemoteServer::~RemoteServer()
{
    stop();
    std::erase(liveServers(), this);
}

std::vector<RemoteServer *> &RemoteServer::liveServers()
{
    static std::vector<RemoteServer *> servers;
    return servers;
}

QStringList RemoteServer::fullRightsAddresses()
{
    QStringList out;
    for (const RemoteServer *server : liveServers())
        for (const auto &c : server->m_connections)
            if (c->rights == Rights::Full && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
                out << c->address;
    return out;
}

bool RemoteServer::online() const { return m_server && m_server->isListening(); }
quint16 RemoteServer::port() const { return online() ? m_server->serverPort() : 0; }
QHostAddress RemoteServer::listenAddress() const { return online() ? m_server->serverAddress() : QHostAddress(); }

QString RemoteServer::stamp() const { return timeText() + QLatin1Char(' ') + dateText(); }

bool RemoteServer::start(int port, const QString &bindAddress)
{
    stop();
    if (port < 1 || port > 65535) {
        m_lastError = QStringLiteral("the port is not 1 to 65535");
        return false;
    }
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
    m_lastError.clear();
    if (!bindAddress.isEmpty() && !address.setAddress(bindAddress)) {
        m_lastError = QStringLiteral("%1 is no address").arg(bindAddress);
        return false;
    }
    m_server = new QTcpServer(this);
    // The system's queue of connections not taken yet holds a connection from each of a few
    // thousand addresses (as far as the system lets it): an attempt it drops is tried again only a
    // second later, and a station's among a flood would be dropped as often as a stranger's. The
    // door empties it at thousands a second.
    m_server->setListenBacklogSize(kListenBacklog);
    if (!m_server->listen(address, port)) {
        m_lastError = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    // The door takes the connections itself: a connection it refuses never becomes a socket
    // object, nor does one that waits for its login. The listener only listens.
    m_server->pauseAccepting();
    m_waitingPlaces = std::min(m_waitingPlaces, placesForDescriptors());
    Door::Hooks hooks;
    hooks.peerAddress = [this](int fd) { return peerAddress ? peerAddress(fd) : Door::peerOf(fd); };
    // On the door's thread when it has one: what it hands over waits for this thread.
    // Of a flood's refusals only a minute's first lines of a kind reach this thread: the door's
    // thread counts the rest itself.
    hooks.event = [this](DoorEvent event) {
        const qint64 now = monotonicMs();
        const QString &a = event.address;
        event.writeListed = !event.listed.isEmpty() && m_tally.admit(true, event.listed, a, now);
        if (event.closed) {
            event.writeEvent = m_tally.admit(
                false, event.event.isEmpty() ? QStringLiteral("CLIENT DISCONNECTED") : event.kind, a, now);
            event.writeDisconnected = m_tally.admit(true, QStringLiteral("DISCONNECTED"), a, now);
        } else {
            event.writeEvent = m_tally.admit(false, eventKind(event.event), a, now);
            event.writeDisconnected = false;
        }
        if (!event.writeListed && !event.writeEvent && !event.writeDisconnected)
            return;
        const std::lock_guard lock(m_handed);
        m_doorEvents.push_back(std::move(event));
    };
    hooks.arrived = [this](DoorArrival arrival) {
        const std::lock_guard lock(m_handed);
        m_arrivals.push_back(std::move(arrival));
    };
    m_board.clearHanded();
    m_board.setGuestsDisabled(m_guestsDisabled);
    m_door =
        std::make_unique<Door>(int(m_server->socketDescriptor()), &m_board, &m_book, std::move(hooks), m_waitingPlaces);
    if (!m_door->valid()) {
        m_lastError = QString::fromLocal8Bit(std::strerror(errno));
        m_door.reset();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    publish();
    if (m_doorThreadWanted) {
        static const bool watched = std::atexit([] { g_processEnding = true; }) == 0;
        (void)watched;
        m_doorWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_handedWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_doorWake >= 0 && m_handedWake >= 0) {
            // What the door's thread hands over is taken on this one when its descriptor is
            // written: nothing crosses the threads but the two lists under their lock.
            m_handedNotifier = new QSocketNotifier(m_handedWake, QSocketNotifier::Read, m_server);
            connect(m_handedNotifier, &QSocketNotifier::activated, this, [this] {
                quint64 count = 0;
                (void)!::read(m_handedWake, &count, sizeof count);
                m_takePosted = false;
                takeFromDoor();
            });
            m_doorEnd = false;
            m_doorThread = std::thread([this] { doorLoop(); });
        } else {
            endDoorThread();
        }
    }
    if (!m_doorThread.joinable()) {
        // The door's set: one descriptor for this thread to watch, whatever number wait.
        m_doorNotifier = new QSocketNotifier(m_door->descriptor(), QSocketNotifier::Read, m_server);
        connect(m_doorNotifier, &QSocketNotifier::activated, this, &RemoteServer::doorReady);
    }
    const int generation = ++m_generation;
    runAfter(this, kWatchdogMs, [this, generation] { watchdogTick(generation); });
    runAfter(this, kStatusMs, [this, generation] { broadcastTick(generation); });
    return true;
}

void RemoteServer::stop()
{
    ++m_generation;
    m_doorWakeAt = -1;
    while (!m_connections.empty())
        drop(m_connections.front().get(), true);
    std::vector<DoorEvent> events;
    if (m_server) {
        delete std::exchange(m_doorNotifier, nullptr);
        endDoorThread();
        if (m_door) {
            m_accepted += m_door->accepted();
            m_refused += m_door->refused();
            m_door.reset();
        }
        {
            const std::lock_guard lock(m_handed);
            events.swap(m_doorEvents);
            for (const DoorArrival &arrival : std::exchange(m_arrivals, {}))
                ::close(arrival.fd);
        }
        m_server->close();
        // The accepted sockets are its children: inside a read it goes after the read.
        if (m_reading)
            m_doomedListener = m_server;
        else
            delete m_server;
        m_server = nullptr;
    }
    // The lines the door had handed and this thread had not written yet, then every count: the
    // door's thread has ended, and nothing more is counted for this start.
    for (const DoorEvent &event : events)
        writeDoorLines(event);
    summariseRepeats(true);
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
    std::vector<Connection *> over;
    for (auto &c : m_connections) {
        if (c->rights != Rights::None && c->socket && c->socket->state() == QAbstractSocket::ConnectedState) {
            send(c.get(), text, &over);
            sent = true;
        }
    }
    closeOverBound(over);
    return sent;
}

void RemoteServer::send(Connection *c, const QByteArray &bytes, std::vector<Connection *> *over)
{
    // A station that does not read has its bytes wait here: they never pass the bound.
    if (c->socket->bytesToWrite() + bytes.size() > kMaxUnsentBytes) {
        over->push_back(c);
        return;
    }
    c->socket->write(bytes);
}

void RemoteServer::closeOverBound(const std::vector<Connection *> &over)
{
    for (Connection *c : over)
        drop(c, false,
             QStringLiteral(" ### CLIENT CLOSED: IT DOES NOT READ, %1 BYTES UNSENT ").arg(c->socket->bytesToWrite()),
             QStringLiteral("CLIENT CLOSED: IT DOES NOT READ"));
}

RemoteServer::Connection *RemoteServer::find(QTcpSocket *socket)
{
    if (!socket)
        return nullptr;
    for (auto &c : m_connections)
        if (c->socket == socket)
            return c.get();
    return nullptr;
}

RemoteServer::Connection *RemoteServer::bySerial(quint64 serial)
{
    // The list is in the order the connections came, which is that of their serials.
    const auto it = std::lower_bound(m_connections.begin(), m_connections.end(), serial,
                                     [](const auto &c, quint64 s) { return c->serial < s; });
    return it != m_connections.end() && (*it)->serial == serial ? it->get() : nullptr;
}

qint64 RemoteServer::acceptedCount() const { return m_accepted + (m_door ? m_door->accepted() : 0); }
qint64 RemoteServer::refusedCount() const { return m_refused + (m_door ? m_door->refused() : 0); }
int RemoteServer::connectionCount() const { return int(m_connections.size()) + (m_door ? m_door->waiting() : 0); }

void RemoteServer::setWaitingPlaces(int n)
{
    m_waitingPlaces = std::max(1, n);
    if (m_door)
        m_door->setPlaces(m_waitingPlaces);
}

void RemoteServer::doorReady()
{
    // One bounded turn each time the event loop finds the door ready, and the door is not looked at
    // again (a login answered may wait with events running) until it is over; what is left wakes
    // the thread again after the events that wait. However fast connections come, the door's work
    // between two looks at the other events (a station's release, the status ticks, the window)
    // stays that of a few connections.
    if (m_doorNotifier)
        m_doorNotifier->setEnabled(false);
    if (doorTurn() && m_doorNotifier)
        m_doorNotifier->setEnabled(true);
}

void RemoteServer::publish()
{
    std::map<QString, int> held;
    int waiting = 0, logged = 0, guests = 0;
    for (const auto &c : m_connections) {
        if (c->rights != Rights::Full)
            ++held[c->key];
        if (c->rights == Rights::None)
            ++waiting;
        else
            ++logged;
        if (c->rights == Rights::Guest)
            ++guests;
    }
    // Those taken from the door since count among the connections now, no longer as handed.
    m_board.publish(logged, m_maxConnections, std::move(held), waiting, std::exchange(m_taken, {}), guests);
}

bool RemoteServer::doorTurn()
{
    if (!online() || !m_door || m_doorThread.joinable())
        return false;
    publish();
    m_door->turn(monotonicMs());
    if (!takeFromDoor())
        return false;
    scheduleDoorWake();
    return true;
}

void RemoteServer::scheduleDoorWake()
{
    const qint64 at = m_door ? m_door->nextWake() : -1;
    if (at < 0 || (m_doorWakeAt >= 0 && m_doorWakeAt <= at))
        return;
    m_doorWakeAt = at;
    const int generation = m_generation;
    runAfter(this, int(std::clamp<qint64>(at - monotonicMs(), 0, kWatchdogMs)), [this, generation, at] {
        if (generation != m_generation || m_doorWakeAt != at)
            return;
        m_doorWakeAt = -1;
        doorTurn();
    });
}

bool RemoteServer::takeFromDoor()
{
    if (!online() || !m_door)
        return false;
    std::vector<DoorEvent> events;
    std::vector<DoorArrival> arrivals;
    {
        const std::lock_guard lock(m_handed);
        events.swap(m_doorEvents);
        arrivals.swap(m_arrivals);
    }
    const QPointer<RemoteServer> self(this);
    const int generation = m_generation;
    const auto gone = [&] { return !self || generation != m_generation; };
    const auto closeRest = [&](auto from) {
        for (auto rest = from; rest != arrivals.end(); ++rest)
            ::close(rest->fd);
    };
    // The counts of the minutes the door's thread ended come before the lines it handed after them.
    summariseRepeats(false);
    if (gone()) {
        closeRest(arrivals.begin());
        return false;
    }
    for (const DoorEvent &event : events) {
        writeDoorLines(event);
        if (gone()) {
            closeRest(arrivals.begin());
            return false;
        }
    }
    for (auto it = arrivals.begin(); it != arrivals.end(); ++it) {
        // Taken: from the next publish on it counts as a connection of this thread.
        m_taken.emplace_back(it->key, it->rights == DoorArrival::Rights::Full);
        if (!arrived(std::move(*it)) || gone()) {
            closeRest(std::next(it));
            return false;
        }
    }
    publish();
    if (const int count = connectionCount(); count != m_countShown) {
        m_countShown = count;
        emit connectionCountChanged(count);
    }
    return bool(self) && generation == m_generation;
}

void RemoteServer::doorLoop()
{
    // The door's thread: a turn whenever the door has something or the wake is written, and at the
    // first waiting connection's deadline at the latest (a second at most between turns).
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    if (ep < 0)
        return;
    for (const int fd : {m_door->descriptor(), m_doorWake}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &event);
    }
    // A login handed over goes to the window's thread at once; the lines and the count of a flood's
    // strangers wait a little, so that thousands of connections a second wake that thread a few
    // dozen times (a matter of the processor's time, so the real clock's, whatever clock runs).
    constexpr auto kGatherLines = std::chrono::milliseconds(20);
    using Steady = std::chrono::steady_clock;
    Steady::time_point lastPost{};
    bool pending = false;
    int shown = -1;
    while (!m_doorEnd.load() && !g_processEnding.load()) {
        qint64 wait = kWatchdogMs;
        for (const qint64 due : {m_door->nextDeadline(), m_door->nextWake()})
            if (due >= 0)
                wait = std::clamp<qint64>(due - monotonicMs(), 0, wait);
        if (pending) {
            // While a hand-over waits for the window's thread, the next comes no sooner than the
            // gathering's time: the thread does not spin on it.
            qint64 left =
                std::chrono::duration_cast<std::chrono::milliseconds>(lastPost + kGatherLines - Steady::now()).count();
            if (m_takePosted.load())
                left = std::max<qint64>(left, kGatherLines.count());
            wait = std::clamp<qint64>(left, 0, wait);
        }
        epoll_event events[2];
        ::epoll_wait(ep, events, 2, int(wait));
        quint64 woken = 0;
        (void)!::read(m_doorWake, &woken, sizeof woken);
        if (m_doorEnd.load() || g_processEnding.load())
            break;
        m_door->turn(monotonicMs());
        bool arrivals = false, lines = false;
        {
            const std::lock_guard lock(m_handed);
            arrivals = !m_arrivals.empty();
            lines = !m_doorEvents.empty();
        }
        const int count = m_door->waiting();
        pending = pending || lines || count != shown;
        const Steady::time_point now = Steady::now();
        if ((arrivals || (pending && now - lastPost >= kGatherLines)) && !g_processEnding.load() &&
            !m_takePosted.exchange(true)) {
            shown = count;
            pending = false;
            lastPost = now;
            const quint64 one = 1;
            (void)!::write(m_handedWake, &one, sizeof one);
        }
    }
    ::close(ep);
}

void RemoteServer::endDoorThread()
{
    if (m_doorThread.joinable()) {
        // The thread ends within one turn of the door (a few connections' system calls).
        m_doorEnd = true;
        const quint64 one = 1;
        (void)!::write(m_doorWake, &one, sizeof one);
        m_doorThread.join();
    }
    if (m_doorWake >= 0)
        ::close(std::exchange(m_doorWake, -1));
    delete std::exchange(m_handedNotifier, nullptr);
    if (m_handedWake >= 0)
        ::close(std::exchange(m_handedWake, -1));
    m_takePosted = false;
}

void RemoteServer::wakeDoor()
{
    if (m_doorWake >= 0) {
        const quint64 one = 1;
        (void)!::write(m_doorWake, &one, sizeof one);
    }
}

void RemoteServer::setMaxConnections(int n)
{
    m_maxConnections = n;
    publish();
}

bool RemoteServer::arrived(DoorArrival arrival)
{
    auto owned = std::make_unique<Connection>();
    Connection *const c = owned.get();
    c->address = arrival.address;
    c->key = arrival.key;
    c->acceptedAt = arrival.acceptedAt;
    c->lastData = arrival.lastData;
    c->scanner = std::move(arrival.scanner);
    c->serial = ++m_nextSerial;
    m_connections.push_back(std::move(owned));
    const QPointer<RemoteServer> self(this);
    if (!becomeSocket(c, arrival.fd))
        return bool(self);
    // The door judged the login (its first command): the rights are given as judged, and what came
    // after it runs as any connection's.
    std::vector<Command> commands = std::move(arrival.commands);
    if (!commands.empty()) {
        const bool full = arrival.rights == DoorArrival::Rights::Full;
        if (!full)
            c->lastFailedField = commands.front().value;  // counted at the door
        commands.erase(commands.begin());
        const QPointer<QTcpSocket> socket = c->socket;
        grant(c, full ? Rights::Full : Rights::Guest);
        if (!self || !socket || !find(socket))
            return bool(self);
    }
    // A connection dropped meanwhile is found no more: handle() runs nothing for it.
    handle(c, std::move(commands));
    return bool(self);
}

bool RemoteServer::becomeSocket(Connection *c, int fd)
{
    auto *socket = new QTcpSocket(m_server);
    if (!socket->setSocketDescriptor(fd)) {
        delete socket;
        ::close(fd);
        drop(c, false);
        return false;
    }
    c->socket = socket;
    socket->setReadBufferSize(64 * 1024);
    // What the system holds of unsent status stays small: the bound counts the rest.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        if (Connection *c = find(socket))
            receive(c);
    });
    // Queued: a socket never goes away in the middle of a command or a status tick.
    connect(
        socket, &QTcpSocket::disconnected, this,
        [this, socket] {
            if (Connection *c = find(socket))
                drop(c, false);
        },
        Qt::QueuedConnection);
    connect(
        socket, &QTcpSocket::errorOccurred, this,
        [this, socket](QAbstractSocket::SocketError) {
            if (Connection *c = find(socket))
                drop(c, false);
        },
        Qt::QueuedConnection);
    return true;
}

qint64 RemoteServer::unsentBytes() const
{
    qint64 most = 0;
    for (const auto &c : m_connections)
        if (c->socket)
            most = std::max(most, c->socket->bytesToWrite());
    return most;
}

int RemoteServer::queuedCount() const
{
    int n = 0;
    for (const auto &c : m_connections)
        n += int(c->queue.size());
    return n;
}

void RemoteServer::receive(Connection *c)
{
    // Read whenever bytes come, also while a command waits with events running: they are the
    // connection's life for the watchdog now, and a release among them must not wait.
    if (!online() || !c->socket)
        return;
    // A connection without rights is read no further than a login line may be: one more byte closes
    // it, told its login is wrong.
    QByteArray bytes;
    if (c->rights == Rights::None) {
        while (c->socket->bytesAvailable() > 0) {
            const QByteArray part = c->socket->read(std::min<qint64>(c->socket->bytesAvailable(), c->lines.room() + 1));
            if (!c->lines.feed(part)) {
                c->socket->write(kWrongNotice);
                c->socket->flush();
                drop(c, false,
                     QStringLiteral(" ### CLIENT CLOSED: MORE THAN %1 BYTES WITHOUT A LOGIN ").arg(LoginLines::kMost));
                return;
            }
            bytes += part;
        }
    } else {
        bytes = c->socket->readAll();
    }
    if (bytes.isEmpty())
        return;
    c->lastData = monotonicMs();
    handle(c, c->scanner.feed(bytes));
}

void RemoteServer::handle(Connection *c, std::vector<Command> commands)
{
    QTcpSocket *const socket = c->socket;
    const QPointer<RemoteServer> self(this);
    for (const Command &command : commands) {
        c = find(socket);
        if (!c || !online())
            return;
        if (command.token->text == kLoginToken) {
            login(c, command.value);
            continue;
        }
        // A connection that may key releases at once, ahead of every command waiting; what it sent
        // before to key again is over with its release.
        if (command.token->text == std::string_view("TXOFF:") && (c->keyedPtt || c->rights == Rights::Full)) {
            std::erase_if(c->queue, [](const Command &q) { return q.token->right == Right::Key; });
            if (!runCommand(socket, command) || !self)
                return;
            continue;
        }
        if (!admit(c, command))
            continue;
        c->queue.push_back(command);
        if (int(c->queue.size()) > kQueueLimit) {
            c->queue.pop_front();
            if (!c->overflowNoted) {
                c->overflowNoted = true;
                logEvent(c, c->address, QStringLiteral(" ### COMMANDS DROPPED: MORE THAN %1 WAITING ").arg(kQueueLimit));
            }
        }
    }
    scheduleServe();
}

bool RemoteServer::mayRun(const Connection *c, const Command &command) const
{
    // The station that keyed the transmitter may always release it, whatever its rights are now.
    if (c->keyedPtt && command.token->text == std::string_view("TXOFF:"))
        return true;
    if (c->rights == Rights::None || m_clientsDisabled)
        return false;
    return !(c->rights == Rights::Guest && (m_guestsDisabled || command.token->right == Right::Key));
}

bool RemoteServer::admit(Connection *c, const Command &command)
{
    if (!mayRun(c, command))
        return false;
    if (c->rights != Rights::Guest)
        return true;
    // A guest: a few commands a second, as fast as a person presses; one line for each burst of
    // dropped commands.
    const qint64 now = monotonicMs();
    if (now - c->rateStart >= 1000) {
        c->rateStart = now;
        c->rateCount = 0;
    }
    if (c->rateCount < kGuestCommandsPerSecond) {
        ++c->rateCount;
        return true;
    }
    if (now - c->lastRateDrop >= 1000)
        logEvent(c, c->address,
                 QStringLiteral(" ### GUEST COMMANDS DROPPED: MORE THAN %1 A SECOND ").arg(kGuestCommandsPerSecond));
    c->lastRateDrop = now;
    return false;
}

void RemoteServer::scheduleServe()
{
    if (m_servePosted || m_reading)
        return;
    m_servePosted = true;
    // Posted, not run: the events already waiting (the window's TX OFF, other sockets) come first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_servePosted = false;
            serveOne();
        },
        Qt::QueuedConnection);
}

void RemoteServer::serveOne()
{
    if (m_reading || !online())
        return;
    // Connections with full rights come before guests: the operator's commands never wait behind
    // more than the one guest command that may be running. Within each class, in turn: the next
    // connection after the one of that class served last that has a command waiting.
    const auto nextOf = [this](bool full) -> Connection * {
        const quint64 last = m_lastServed[full ? 1 : 0];
        Connection *after = nullptr, *first = nullptr;
        for (auto &c : m_connections) {
            if (c->queue.empty() || (c->rights == Rights::Full) != full)
                continue;
            if (c->serial > last && (!after || c->serial < after->serial))
                after = c.get();
            if (!first || c->serial < first->serial)
                first = c.get();
        }
        return after ? after : first;
    };
    Connection *next = nextOf(true);
    if (!next)
        next = nextOf(false);
    if (!next)
        return;
    m_lastServed[next->rights == Rights::Full ? 1 : 0] = next->serial;
    const Command command = next->queue.front();
    next->queue.pop_front();
    if (next->queue.empty())
        next->overflowNoted = false;
    m_reading = true;
    if (!mayRun(next, command) || runCommand(next->socket, command))
        afterCommand();
}

void RemoteServer::afterCommand()
{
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
    if (queuedCount() > 0)
        scheduleServe();
}

bool RemoteServer::runCommand(QTcpSocket *socket, const Command &command)
{
    const Connection *c = find(socket);
    if (!c)
        return true;
    const QString address = c->address;
    // A command may wait with events running, and this server may be deleted meanwhile (its window
    // closed): nothing of it is touched after that.
    const QPointer<RemoteServer> self(this);
    const RemoteDispatch::Outcome outcome = m_dispatch.run(command);
    if (!self)
        return false;
    Connection *after = find(socket);
    if (outcome.keyed) {
        if (after)
            after->keyedPtt = true;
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
    return true;
}

bool RemoteServer::loginsPaused() { return m_book.burst(monotonicMs()); }

qint64 RemoteServer::loginWaitMs(const QString &address) { return m_book.waitMs(address, monotonicMs()); }

int RemoteServer::countOf(bool logged) const
{
    int n = 0;
    for (const auto &c : m_connections)
        if ((c->rights != Rights::None) == logged)
            ++n;
    return n;
}

bool RemoteServer::lineWritten(bool list, const Connection *c, const QString &kind, const QString &address)
{
    if (c && c->rights == Rights::Full)
        return true;
    // Strangers may come by the hundred a second: of each kind a minute's first lines are written
    // and the rest counted. A minute that ended here is summed up before the line that follows it.
    const bool written = m_tally.admit(list, kind, address, monotonicMs());
    summariseRepeats(false);
    return written;
}

template <typename MakeLine>
void RemoteServer::writeLine(bool list, const Connection *c, const QString &kind, const QString &address,
                             MakeLine &&line)
{
    if (!lineWritten(list, c, kind, address))
        return;
    if (list)
        emit listLine(line());
    else
        emit logLine(line());
}

void RemoteServer::logEvent(const Connection *c, const QString &address, const QString &event)
{
    writeLine(false, c, eventKind(event), address, [&] { return address + event + stamp(); });
}

void RemoteServer::summariseRepeats(bool all)
{
    for (const LineTally::Summary &r : m_tally.take(all, monotonicMs())) {
        const QString who = QString::number(r.addresses) +
                            (r.addresses == 1 ? QStringLiteral(" ADDRESS") : QStringLiteral(" ADDRESSES"));
        if (r.list)
            emit listLine(QStringLiteral("IP-Adress:") + who + QStringLiteral(" TIME:") + timeText() +
                          QStringLiteral(" DATE:") + dateText() +
                          QStringLiteral(" %1 MORE IN %2 S: %3").arg(r.more).arg(r.seconds).arg(r.kind));
        else
            emit logLine(who + QStringLiteral(" ### %1 MORE IN %2 S: %3 ").arg(r.more).arg(r.seconds).arg(r.kind) +
                         stamp());
    }
}

void RemoteServer::writeDoorLines(const DoorEvent &event)
{
    const QString &address = event.address;
    if (event.writeListed)
        emit listLine(QStringLiteral("IP-Adress:") + address + QStringLiteral(" TIME:") + timeText() +
                      QStringLiteral(" DATE:") + dateText() + QLatin1Char(' ') + event.listed);
    if (event.writeEvent) {
        if (event.closed && event.event.isEmpty())
            emit logLine(address + QStringLiteral(" client disconnected at ") + stamp());
        else
            emit logLine(address + event.event + stamp());
    }
    if (event.writeDisconnected)
        emit listLine(QStringLiteral("IP-Adress:") + address + QStringLiteral(" TIME:") + timeText() +
                      QStringLiteral(" DATE:") + dateText() + QStringLiteral(" DISCONNECTED"));
}

bool RemoteServer::placeFor(Connection *c, Rights rights)
{
    if (rights == Rights::None || c->rights != Rights::None)
        return true;
    // The last place stays for a login with full rights.
    const int others = countOf(true);
    if (rights == Rights::Guest && others >= m_maxConnections - 1) {
        if (c->socket) {
            c->socket->write(kFullNotice);
            c->socket->flush();
        }
        drop(c, false,
             QStringLiteral(" ### GUEST LOGIN REFUSED: SERVER FULL, THE LAST PLACE IS KEPT FOR FULL ACCESS "));
        return false;
    }
    // A login with full rights takes the place of the guest that came last when every place is
    // taken, of its own address first: guests, however many, never keep the operator out.
    if (rights == Rights::Full && others >= m_maxConnections) {
        Connection *guest = nullptr;
        const auto before = [c](const Connection *a, const Connection *b) {
            return std::pair(a->key == c->key, a->serial) > std::pair(b->key == c->key, b->serial);
        };
        for (const auto &other : m_connections)
            if (other.get() != c && other->rights == Rights::Guest && (!guest || before(other.get(), guest)))
                guest = other.get();
        if (guest) {
            if (guest->socket) {
                guest->socket->write(kFullNotice);
                guest->socket->flush();
            }
            // The guest's release (if it keyed) may run events: this one may go meanwhile.
            const QPointer<RemoteServer> self(this);
            const QPointer<QTcpSocket> socket = c->socket;
            drop(guest, false,
                 QStringLiteral(" ### GUEST CLOSED: SERVER FULL, ITS PLACE WENT TO A LOGIN WITH FULL ACCESS "));
            if (!self || !socket || find(socket) != c)
                return false;
            return placeFor(c, rights);
        }
    }
    // Stations logged in while this one waited may have taken every place.
    if (others >= m_maxConnections) {
        if (c->socket) {
            c->socket->write(kFullNotice);
            c->socket->flush();
        }
        drop(c, false,
             QStringLiteral(" ### LOGIN REFUSED: SERVER FULL (%1 STATIONS LOGGED IN) ").arg(m_maxConnections));
        return false;
    }
    return true;
}

void RemoteServer::login(Connection *c, QByteArray field)
{
    // `field` is this call's own copy: the connection's waiting login is cleared below, and the
    // text must outlive it.
    const bool matches = m_book.matches(field);
    // A connection repeats its login every few seconds (the keep-alive): the right one keeps its
    // rights and the one that failed on it before stays as it was (it is no new guess), whatever
    // failed meanwhile. Any other login waits while its address must wait (loginWaitMs), unanswered
    // (neither rights nor "password wrong"), and is answered once it may go on.
    const bool repeated =
        (c->rights == Rights::Full && matches) || (!c->lastFailedField.isNull() && field == c->lastFailedField);
    if (const qint64 waitMs = repeated ? 0 : loginWaitMs(c->address); waitMs > 0) {
        c->heldLogin = field;
        // Told how long, so that a client can say why its login is not answered.
        if (c->socket)
            c->socket->write(QByteArray(kPausedNotice) + QByteArray::number((waitMs + 999) / 1000) + "\r\n");
        if (!c->heldNoted) {
            c->heldNoted = true;
            logEvent(c, c->address, QStringLiteral(" ### LOGIN WAITS: FAILED LOGINS BEFORE "));
        }
        return;
    }
    c->heldLogin.reset();
    c->heldNoted = false;
    const bool full = matches;
    // Only a new wrong field counts: the keep-alive repeats the same one.
    if (!full && field != c->lastFailedField) {
        m_book.noteFailure(c->address, monotonicMs());
        c->lastFailedField = field;
    }
    grant(c, full ? Rights::Full : (m_guestsDisabled ? Rights::None : Rights::Guest));
}

void RemoteServer::grant(Connection *c, Rights rights)
{
    const bool full = rights == Rights::Full;
    if (!placeFor(c, rights))
        return;
    c->rights = rights;
    publish();
    if (rights == Rights::None) {
        // Guests are not let in: a wrong password is no login at all.
        if (c->refusalNoted || c->listed)
            return;
        c->refusalNoted = true;
        // Told, so that a client says why and does not try again by itself.
        if (c->socket)
            c->socket->write(kWrongNotice);
        writeLine(true, c, QStringLiteral("LOGIN REFUSED - GUESTS DISABLED"), c->address, [c] {
            return QStringLiteral("IP-Adress:") + c->address + QStringLiteral(" TIME:") + timeText() +
                   QStringLiteral(" DATE:") + dateText() + QStringLiteral(" LOGIN REFUSED - GUESTS DISABLED");
        });
        logEvent(c, c->address, QStringLiteral(" ### LOGIN REFUSED: WRONG PASSWORD, GUESTS DISABLED "));
        return;
    }
    if (c->listed)
        return;
    c->listed = true;
    const QString connectLine = full ? QStringLiteral("CONNECT - FULL") : QStringLiteral("CONNECT - GUEST");
    writeLine(true, c, connectLine, c->address, [&] {
        return QStringLiteral("IP-Adress:") + c->address + QStringLiteral(" TIME:") + timeText() +
               QStringLiteral(" DATE:") + dateText() + QLatin1Char(' ') + connectLine;
    });
    writeLine(false, c, full ? QStringLiteral("FULL ACCESS LOGIN") : QStringLiteral("GUEST LOGIN"), c->address, [&] {
        return full ? c->address + QStringLiteral(" ### CLIENT CONNECTED AT ") + stamp() +
                          QStringLiteral(" (FULL ACCESS LOGIN)")
                    : c->address + QStringLiteral(" CLIENT CONNECTED AT ") + stamp() + QStringLiteral(" (GUEST LOGIN)");
    });
}

void RemoteServer::answerHeldLogins()
{
    // In the order the connections came; each failure may pause the logins again.
    std::vector<QPointer<QTcpSocket>> held;
    for (auto &c : m_connections)
        if (c->heldLogin)
            held.push_back(c->socket);
    for (const QPointer<QTcpSocket> &socket : held) {
        Connection *c = socket ? find(socket) : nullptr;
        if (c && c->heldLogin && loginWaitMs(c->address) <= 0)
            login(c, *std::exchange(c->heldLogin, std::nullopt));
    }
}

void RemoteServer::writeEndLines(const Connection *c, const QString &address, const QString &why,
                                 const QString &kind)
{
    if (why.isEmpty())
        writeLine(false, c, QStringLiteral("CLIENT DISCONNECTED"), address,
                  [&] { return address + QStringLiteral(" client disconnected at ") + stamp(); });
    else
        writeLine(false, c, kind.isEmpty() ? eventKind(why) : kind, address, [&] { return address + why + stamp(); });
    writeLine(true, c, QStringLiteral("DISCONNECTED"), address, [&] {
        return QStringLiteral("IP-Adress:") + address + QStringLiteral(" TIME:") + timeText() +
               QStringLiteral(" DATE:") + dateText() + QStringLiteral(" DISCONNECTED");
    });
}

void RemoteServer::drop(Connection *c, bool closeAll, const QString &why, const QString &kind)
{
    // The transmitter a connection keyed is released whichever way the connection ends.
    if (c->keyedPtt && (m_radio->txActive() || m_radio->pttKeyed()))
        m_dispatch.run({findToken("TXOFF:"), {}});
    c->keyedPtt = false;
    if (closeAll)
        writeLine(true, c, QStringLiteral("DISCONNECTED"), c->address, [c] {
            return QStringLiteral("IP-Adress:") + c->address + QStringLiteral(" TIME:") + timeText() +
                   QStringLiteral(" DATE:") + dateText() + QStringLiteral(" DISCONNECTED");
        });
    else
        writeEndLines(c, c->address, why, kind);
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
    publish();
    m_countShown = connectionCount();
    emit connectionCountChanged(m_countShown);
}

void RemoteServer::watchdogTick(int generation)
{
    if (generation != m_generation)
        return;
    const qint64 now = monotonicMs();
    std::vector<quint64> silent, strangers;
    for (auto &c : m_connections) {
        if (now - c->lastData >= kSilenceMs)
            silent.push_back(c->serial);
        else if (c->rights == Rights::None && now - c->acceptedAt >= kLoginDeadlineMs)
            strangers.push_back(c->serial);
    }
    for (const quint64 serial : silent)
        if (Connection *c = bySerial(serial))
            drop(c, false);
    for (const quint64 serial : strangers)
        if (Connection *c = bySerial(serial))
            drop(c, false,  QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN %1 S ").arg(kLoginDeadlineMs / 1000));
    // The door closes its own connections past their deadline (its thread does so by itself).
    if (!m_doorThread.joinable()) {
        const QPointer<RemoteServer> self(this);
        doorTurn();
        if (!self || generation != m_generation)
            return;
    }
    // Failures out of their window are forgotten.
    m_book.forgetOld(now);
    summariseRepeats(false);
    const QPointer<RemoteServer> self(this);
    answerHeldLogins();
    if (!self || generation != m_generation)
        return;
    runAfter(this, kWatchdogMs, [this, generation] { watchdogTick(generation); });
}

void RemoteServer::broadcastTick(int generation)
{
    if (generation != m_generation)
        return;
    std::vector<Connection *> over;
    for (auto &c : m_connections)
        if (c->rights != Rights::None && c->socket && c->socket->state() == QAbstractSocket::ConnectedState)
            send(c.get(), statusTick(c->rights), &over);
    closeOverBound(over);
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
