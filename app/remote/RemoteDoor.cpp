#include "remote/RemoteDoor.h"

#include "remote/RemoteServer.h"

#include <QHash>
#include <QHostAddress>

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <tuple>
#include <utility>

namespace pelorin::remote {

// ---- The board ------------------------------------------------------------------------------------

void DoorBoard::setFull(bool full, int places)
{
    const std::lock_guard lock(m_mutex);
    m_full = full;
    m_places = places;
}

bool DoorBoard::full(int *places) const
{
    const std::lock_guard lock(m_mutex);
    if (places)
        *places = m_places;
    return m_full;
}

void DoorBoard::publish(bool full, int places, std::map<QString, int> held, int waiting)
{
    const std::lock_guard lock(m_mutex);
    m_full = full;
    m_places = places;
    m_held = std::move(held);
    m_waiting = waiting;
}

void DoorBoard::setHeld(const QString &key, int n)
{
    const std::lock_guard lock(m_mutex);
    if (n > 0)
        m_held[key] = n;
    else
        m_held.erase(key);
}

int DoorBoard::held(const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    const auto it = m_held.find(key);
    return it == m_held.end() ? 0 : it->second;
}

void DoorBoard::setWaiting(int n)
{
    const std::lock_guard lock(m_mutex);
    m_waiting = n;
}

int DoorBoard::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting;
}

// ---- The door -------------------------------------------------------------------------------------

namespace {

using Server = RemoteServer;

// The listener's key in the room's set; a waiting connection's is its serial (from 1).
constexpr quint64 kListenerKey = 0;
// How soon a listener that could not take a connection (no descriptor or memory free) tries again.
constexpr qint64 kRetryAcceptMs = 100;

}  // namespace

QString Door::peerOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) != 0)
        return {};
    const QHostAddress a(reinterpret_cast<const sockaddr *>(&peer));
    bool v4 = false;
    const quint32 ip = a.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : a.toString();
}

QString addressKey(const QString &address)
{
    const QHostAddress a(address);
    if (a.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR bytes = a.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

QString eventKind(const QString &event)
{
    QString kind = event.trimmed();
    if (kind.startsWith(QLatin1String("### ")))
        kind.remove(0, 4);
    return kind;
}

namespace {

// Sends a notice (if any) and closes; what the peer sent is read first, so that the close is
// orderly and the notice is not lost to a reset.
void closeWithNotice(int fd, std::string_view notice)
{
    char scrap[4096];
    for (int n = 0; n < 4 && ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0; ++n) {
    }
    if (!notice.empty())
        (void)!::send(fd, notice.data(), notice.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

}  // namespace

Door::Door(int listener, const DoorBoard *board, Hooks hooks, int places)
    : m_listener(listener), m_board(board), m_hooks(std::move(hooks)), m_places(std::max(1, places))
{
    m_room = ::epoll_create1(EPOLL_CLOEXEC);
    if (m_room < 0)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerKey;
    if (::epoll_ctl(m_room, EPOLL_CTL_ADD, m_listener, &event) != 0)
        ::close(std::exchange(m_room, -1));
}

Door::~Door()
{
    for (const auto &w : m_waiting)
        ::close(w->fd);
    if (m_room >= 0)
        ::close(m_room);
}

Door::Waiting *Door::bySerial(quint64 serial)
{
    const auto it = std::lower_bound(m_waiting.begin(), m_waiting.end(), serial,
                                     [](const auto &w, quint64 s) { return w->serial < s; });
    return it != m_waiting.end() && (*it)->serial == serial ? it->get() : nullptr;
}

int Door::from(const QString &key) const
{
    int n = m_board ? m_board->held(key) : 0;
    for (const auto &w : m_waiting)
        n += w->key == key ? 1 : 0;
    return n;
}

qint64 Door::nextDeadline() const
{
    // The list is in arrival order: the first is the first due.
    return m_waiting.empty() ? -1 : m_waiting.front()->acceptedAt + Server::kLoginDeadlineMs;
}

void Door::turn(qint64 now)
{
    if (m_room < 0)
        return;
    // The deadline first: a place that is over frees the room for a newcomer of this turn.
    std::vector<quint64> over;
    for (const auto &w : m_waiting) {
        if (now - w->acceptedAt < Server::kLoginDeadlineMs)
            break;
        over.push_back(w->serial);
    }
    for (const quint64 serial : over)
        if (Waiting *w = bySerial(serial))
            close(w, QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN %1 S ").arg(Server::kLoginDeadlineMs / 1000),
                  {}, {});
    // Waiting connections before newcomers: a login that has come leaves the room before a place
    // may go.
    epoll_event events[Server::kReadsATurn + 1];
    const int n = ::epoll_wait(m_room, events, Server::kReadsATurn + 1, 0);
    bool listener = false;
    for (int i = 0; i < n; ++i) {
        if (events[i].data.u64 == kListenerKey) {
            listener = true;
            continue;
        }
        if (Waiting *w = bySerial(events[i].data.u64))
            read(w, now);
    }
    if (m_pausedUntil >= 0 && now >= m_pausedUntil) {
        m_pausedUntil = -1;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerKey;
        ::epoll_ctl(m_room, EPOLL_CTL_ADD, m_listener, &event);
        listener = true;
    }
    if (listener && m_pausedUntil < 0)
        accept(now);
}

bool Door::fullInGrace(qint64 now) const
{
    const int held = m_board ? m_board->waiting() : 0;
    return int(m_waiting.size()) + held >= m_places && !m_waiting.empty() &&
           now - m_waiting.front()->acceptedAt < Server::kLoginGraceMs;
}

void Door::accept(qint64 now)
{
    int taken = 0, refused = 0;
    bool full = false, looked = false;
    while (taken < Server::kAcceptsATurn && refused < Server::kRefusalsATurn) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                // Out of descriptors or memory: the connections wait in the system's queue a
                // moment; the listener leaves the set until then.
                ::epoll_ctl(m_room, EPOLL_CTL_DEL, m_listener, nullptr);
                m_pausedUntil = now + kRetryAcceptMs;
            }
            return;
        }
        if (!looked) {
            full = fullInGrace(now);
            looked = true;
        }
        if (full) {
            const QString address = peerOf(fd);
            closeWithNotice(fd, Server::kBusyNotice);
            ++m_refused;
            ++refused;
            if (!address.isEmpty() && m_hooks.event)
                m_hooks.event({false, address,
                               QStringLiteral(" ### CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE "), {}});
            continue;
        }
        ++taken;
        looked = false;
        take(fd, now);
    }
}

void Door::take(int fd, qint64 now)
{
    const QString address = escapeControls(m_hooks.peerAddress ? m_hooks.peerAddress(fd) : peerOf(fd));
    const auto refuse = [&](const QString &why, std::string_view notice = {}) {
        if (!why.isEmpty() && m_hooks.event)
            m_hooks.event({false, address, why, {}});
        closeWithNotice(fd, notice);
    };
    // Reset by its peer before it was taken: nobody to serve, and no address to name.
    if (address.isEmpty()) {
        refuse(QString());
        return;
    }
    const QString key = addressKey(address);
    if (from(key) >= Server::kMaxPerAddress) {
        refuse(QStringLiteral(" ### CONNECTION REFUSED: %1 CONNECTIONS WITHOUT FULL ACCESS FROM THIS ADDRESS ")
                   .arg(Server::kMaxPerAddress));
        return;
    }
    const auto full = [&] {
        int places = 0;
        if (!m_board || !m_board->full(&places))
            return false;
        refuse(QStringLiteral(" ### CONNECTION REFUSED: SERVER FULL (%1 STATIONS LOGGED IN) ").arg(places),
               Server::kFullNotice);
        return true;
    };
    if (full())
        return;
    if (int(m_waiting.size()) + (m_board ? m_board->waiting() : 0) >= m_places && !freePlace(now)) {
        ++m_refused;
        refuse(QStringLiteral(" ### CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE "), Server::kBusyNotice);
        return;
    }
    auto w = std::make_unique<Waiting>();
    w->fd = fd;
    w->address = address;
    w->key = key;
    w->acceptedAt = w->lastData = now;
    w->serial = ++m_nextSerial;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = w->serial;
    if (::epoll_ctl(m_room, EPOLL_CTL_ADD, fd, &event) != 0) {
        refuse(QString());
        return;
    }
    ++m_accepted;
    Waiting *const taken = w.get();
    m_waiting.push_back(std::move(w));
    m_count = int(m_waiting.size());
    // A login often comes with the connect: it leaves the room at once.
    read(taken, now);
}

bool Door::read(Waiting *w, qint64 now)
{
    // A little at a time: what the scanner keeps between reads is bounded.
    constexpr int kReads = 4;
    for (int n = 0; n < kReads; ++n) {
        char buffer[1024];
        const ssize_t got = ::recv(w->fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got <= 0) {
            close(w, {}, {}, {});
            return false;
        }
        w->lastData = now;
        std::vector<Command> commands = w->scanner.feed(QByteArray(buffer, qsizetype(got)));
        // Before its login nothing a connection sends may run: it is read only for the login.
        const auto loginAt = std::find_if(commands.begin(), commands.end(),
                                          [](const Command &c) { return c.token->text == kLoginToken; });
        if (loginAt == commands.end())
            continue;
        commands.erase(commands.begin(), loginAt);
        ::epoll_ctl(m_room, EPOLL_CTL_DEL, w->fd, nullptr);
        DoorArrival arrival{std::exchange(w->fd, -1), w->address, w->key, w->acceptedAt, w->lastData,
                            std::move(w->scanner), std::move(commands)};
        forget(w);
        if (m_hooks.arrived)
            m_hooks.arrived(std::move(arrival));
        else
            ::close(arrival.fd);
        return false;
    }
    return true;
}

Door::Waiting *Door::placeToFree(qint64 now)
{
    // One that has had its grace before one that has not, then one of the address that holds the
    // most, then the one that came first.
    QHash<QString, int> held;
    held.reserve(qsizetype(m_waiting.size()));
    for (const auto &w : m_waiting)
        ++held[w->key];
    Waiting *best = nullptr;
    std::tuple<bool, int, quint64> bestRank;
    for (const auto &w : m_waiting) {
        const std::tuple<bool, int, quint64> rank{now - w->acceptedAt >= Server::kLoginGraceMs, held.value(w->key),
                                                  ~w->serial};
        if (!best || rank > bestRank) {
            best = w.get();
            bestRank = rank;
        }
    }
    return best;
}

bool Door::freePlace(qint64 now)
{
    const auto heldElsewhere = [this] { return m_board ? m_board->waiting() : 0; };
    while (int(m_waiting.size()) + heldElsewhere() >= m_places) {
        Waiting *w = placeToFree(now);
        if (!w)
            return false;  // the room is held by the stations' thread's connections alone
        // A login that has arrived leaves the room before the connection can lose its place.
        if (!read(w, now))
            continue;
        if (now - w->acceptedAt < Server::kLoginGraceMs)
            return false;
        close(w, QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEW CONNECTION "), {},
              Server::kBusyNotice);
    }
    return true;
}

void Door::close(Waiting *w, const QString &event, const QString &kind, std::string_view notice)
{
    ::epoll_ctl(m_room, EPOLL_CTL_DEL, w->fd, nullptr);
    closeWithNotice(std::exchange(w->fd, -1), notice);
    if (m_hooks.event)
        m_hooks.event({true, w->address, event, kind.isEmpty() && !event.isEmpty() ? eventKind(event) : kind});
    forget(w);
}

void Door::forget(Waiting *w)
{
    const auto it = std::find_if(m_waiting.begin(), m_waiting.end(), [w](const auto &o) { return o.get() == w; });
    if (it != m_waiting.end())
        m_waiting.erase(it);
    m_count = int(m_waiting.size());
}

}  // namespace pelorin::remote
