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

// ---- The book of logins ---------------------------------------------------------------------------

void LoginBook::setPasswordHash(const QString &hash)
{
    const std::lock_guard lock(m_mutex);
    m_hash = hash;
}

bool LoginBook::matches(const QByteArray &field) const
{
    QString hash;
    {
        const std::lock_guard lock(m_mutex);
        hash = m_hash;
    }
    return !hash.isEmpty() && ServerPassword::matches(hash, field);
}

int LoginBook::burstLocked(qint64 now)
{
    while (!m_all.empty() && now - m_all.front() > RemoteServer::kLoginBurstMs)
        m_all.pop_front();
    return int(m_all.size());
}

qint64 LoginBook::waitMs(const QString &address, qint64 now)
{
    using Server = RemoteServer;
    const std::lock_guard lock(m_mutex);
    const auto it = m_failures.find(addressKey(address));
    if (it == m_failures.end())
        return 0;
    std::deque<qint64> &failures = it->second;
    while (!failures.empty() && now - failures.front() > Server::kFailureWindowMs)
        failures.pop_front();
    if (failures.empty()) {
        m_failures.erase(it);
        return 0;
    }
    const int n = int(failures.size());
    qint64 wait = failures.back() + (qint64(Server::kFirstRetryMs) << std::min(n - 1, 30)) - now;
    // Failures that are out of their window no longer count: the oldest of those that count is out
    // of it a moment after its window.
    if (n >= Server::kMaxFailedLogins)
        wait = std::max(wait, failures.front() + Server::kFailureWindowMs - now + 1);
    if (burstLocked(now) >= Server::kMaxFailedLoginsAll)
        wait = std::max(wait, m_all.front() + Server::kLoginBurstMs - now + 1);
    return std::max<qint64>(wait, 0);
}

void LoginBook::noteFailure(const QString &address, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    m_failures[addressKey(address)].push_back(now);
    m_all.push_back(now);
    ++m_failed;
}

bool LoginBook::burst(qint64 now)
{
    const std::lock_guard lock(m_mutex);
    return burstLocked(now) >= RemoteServer::kMaxFailedLoginsAll;
}

void LoginBook::forgetOld(qint64 now)
{
    const std::lock_guard lock(m_mutex);
    for (auto it = m_failures.begin(); it != m_failures.end();) {
        while (!it->second.empty() && now - it->second.front() > RemoteServer::kFailureWindowMs)
            it->second.pop_front();
        it = it->second.empty() ? m_failures.erase(it) : std::next(it);
    }
    burstLocked(now);
}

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
    // A guest gives its place to a login with full rights.
    if (m_guests + m_handedGuests > 0)
        return m_places > 0 && (m_logged - m_guests) + (m_handed - m_handedGuests) >= m_places;
    return m_full || (m_places > 0 && m_logged + m_handed >= m_places);
}

bool DoorBoard::guestPlace() const
{
    const std::lock_guard lock(m_mutex);
    return !m_full && m_logged + m_handed < m_places - 1;
}

void DoorBoard::publish(int logged, int places, std::map<QString, int> held, int waiting,
                        const std::vector<std::pair<QString, bool>> &taken, int guests)
{
    const std::lock_guard lock(m_mutex);
    m_logged = logged;
    m_guests = guests;
    m_full = logged >= places;
    m_places = places;
    m_held = std::move(held);
    m_waiting = waiting;
    for (const auto &[key, full] : taken) {
        m_handed = std::max(0, m_handed - 1);
        if (full)
            continue;
        m_handedGuests = std::max(0, m_handedGuests - 1);
        const auto it = m_handedHeld.find(key);
        if (it != m_handedHeld.end() && --it->second <= 0)
            m_handedHeld.erase(it);
    }
}

void DoorBoard::handed(const QString &key, bool full)
{
    const std::lock_guard lock(m_mutex);
    ++m_handed;
    if (full)
        return;
    ++m_handedGuests;
    ++m_handedHeld[key];
}

void DoorBoard::clearHanded()
{
    const std::lock_guard lock(m_mutex);
    m_handed = 0;
    m_handedGuests = 0;
    m_handedHeld.clear();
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
    const auto handed = m_handedHeld.find(key);
    return (it == m_held.end() ? 0 : it->second) + (handed == m_handedHeld.end() ? 0 : handed->second);
}

void DoorBoard::setWaiting(int n)
{
    const std::lock_guard lock(m_mutex);
    m_waiting = n;
}

int DoorBoard::waiting() const
{
    const std::lock_guard lock(m_mutex);
    return m_waiting + m_handed;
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

bool LineTally::admit(bool list, const QString &kind, const QString &address, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    auto &minutes = m_minutes[list ? 1 : 0];
    auto it = minutes.find(kind);
    if (it != minutes.end() && now - it->second.since >= m_minuteMs) {
        end(list, kind, it->second, now);
        minutes.erase(it);
        it = minutes.end();
    }
    if (it == minutes.end())
        it = minutes.emplace(kind, Minute{now, 0, 0, {}}).first;
    Minute &m = it->second;
    if (m.written < m_perMinute) {
        ++m.written;
        return true;
    }
    ++m.more;
    if (m.addresses.size() < kCountedAddresses)
        m.addresses.insert(address);
    return false;
}

std::vector<LineTally::Summary> LineTally::take(bool all, qint64 now)
{
    const std::lock_guard lock(m_mutex);
    for (const bool list : {false, true}) {
        auto &minutes = m_minutes[list ? 1 : 0];
        for (auto it = minutes.begin(); it != minutes.end();) {
            if (!all && now - it->second.since < m_minuteMs) {
                ++it;
                continue;
            }
            end(list, it->first, it->second, now);
            it = minutes.erase(it);
        }
    }
    return std::exchange(m_ended, {});
}

void LineTally::end(bool list, const QString &kind, const Minute &m, qint64 now)
{
    if (m.more > 0)
        m_ended.push_back(
            Summary{list, kind, m.more, m.addresses.size(), std::max<qint64>(1, (now - m.since + 999) / 1000)});
}

namespace {

// Sends a notice (if any) and closes. With `drain` what the peer sent is read first, as much as a
// login line may be, so that the close of a connection that sent no more is orderly and the notice
// is not lost to a reset; a stranger is never read further than that.
void closeWithNotice(int fd, std::string_view notice, bool drain = true)
{
    char scrap[LoginLines::kMost];
    if (drain)
        (void)!::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT);
    if (!notice.empty())
        (void)!::send(fd, notice.data(), notice.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::close(fd);
}

void tell(int fd, const QByteArray &text)
{
    (void)!::send(fd, text.constData(), size_t(text.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// A line about a connection that is not closed by it (a refusal, a login that waits), with the line
// of the connection list `listed` before it when not empty.
DoorEvent lineAbout(const QString &address, const QString &event, const QString &listed = {})
{
    DoorEvent line;
    line.address = address;
    line.event = event;
    line.listed = listed;
    return line;
}

}  // namespace

Door::Door(int listener, DoorBoard *board, LoginBook *book, Hooks hooks, int places)
    : m_listener(listener), m_board(board), m_book(book), m_hooks(std::move(hooks)), m_places(std::max(1, places))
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
    for (const auto &[serial, w] : m_waiting)
        ::close(w->fd);
    if (m_room >= 0)
        ::close(m_room);
}

Door::Waiting *Door::bySerial(quint64 serial)
{
    const auto it = m_waiting.find(serial);
    return it == m_waiting.end() ? nullptr : it->second.get();
}

int Door::from(const QString &key) const
{
    const auto it = m_addresses.find(key);
    return (m_board ? m_board->held(key) : 0) + (it == m_addresses.end() ? 0 : int(it->second.serials.size()));
}

int Door::roomHeld() const { return int(m_waiting.size()) + (m_board ? m_board->waiting() : 0); }

qint64 Door::nextDeadline() const { return m_due.empty() ? -1 : m_due.begin()->first; }

qint64 Door::nextWake() const
{
    qint64 at = m_held.empty() ? -1 : m_held.begin()->first;
    if (m_pausedUntil >= 0)
        at = at < 0 ? m_pausedUntil : std::min(at, m_pausedUntil);
    return at;
}

void Door::turn(qint64 now)
{
    if (m_room < 0)
        return;
    // The deadline first: a place that is over frees the room for a newcomer of this turn. A login
    // that waits out its address's failures has no deadline: it is judged when its wait ends.
    while (!m_due.empty() && m_due.begin()->first <= now) {
        Waiting *w = bySerial(m_due.begin()->second);
        if (!w) {
            m_due.erase(m_due.begin());
            continue;
        }
        close(w, QStringLiteral(" ### CLIENT CLOSED: NO LOGIN WITHIN %1 S ").arg(Server::kLoginDeadlineMs / 1000), {},
              {});
    }
    answerHeld(now);
    // Waiting connections before newcomers: a login that has come leaves the room before a place
    // may go.
    const bool listener = look(Server::kReadsATurn, now);
    bool take = listener;
    if (m_pausedUntil >= 0 && now >= m_pausedUntil) {
        m_pausedUntil = -1;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerKey;
        ::epoll_ctl(m_room, EPOLL_CTL_ADD, m_listener, &event);
        take = true;
    }
    if (take && m_pausedUntil < 0)
        accept(now);
}

bool Door::look(int most, qint64 now)
{
    m_events.resize(size_t(most) + 1);
    const int n = ::epoll_wait(m_room, m_events.data(), most + 1, 0);
    bool listener = false;
    for (int i = 0; i < n; ++i) {
        if (m_events[size_t(i)].data.u64 == kListenerKey) {
            listener = true;
            continue;
        }
        if (Waiting *w = bySerial(m_events[size_t(i)].data.u64))
            read(w, now);
    }
    return listener;
}

void Door::answerHeld(qint64 now)
{
    // A few a turn, as many as are read: each is a check of the password.
    for (int n = 0; n < Server::kReadsATurn && !m_held.empty() && m_held.begin()->first <= now; ++n) {
        Waiting *w = bySerial(m_held.begin()->second);
        if (!w || !w->heldLogin) {
            m_held.erase(m_held.begin());
            continue;
        }
        // Failures meanwhile may make it wait longer: it is told how much longer, as when it came.
        if (const qint64 wait = m_book ? m_book->waitMs(w->address, now) : 0; wait > 0) {
            tell(w->fd, QByteArray(Server::kPausedNotice) + QByteArray::number((wait + 999) / 1000) + "\r\n");
            hold(w, *w->heldLogin, now + wait);
            continue;
        }
        QByteArray field = *w->heldLogin;
        unhold(w, now);
        // It waited as it was told, however long: as a station, its silence counts from now.
        w->lastData = now;
        // Handed over with the login it was judged by, as one that came with its read.
        std::vector<Command> login{Command{findToken(kLoginToken), field}};
        judge(w, std::move(field), std::move(login), now);
    }
}

bool Door::fullInGrace(qint64 now)
{
    if (roomHeld() < m_places || m_waiting.empty())
        return false;
    ripen(now);
    return m_ripe.empty();
}

void Door::accept(qint64 now)
{
    // When the room is full it is looked at once a turn, wider than a turn's reads: a place held by
    // a connection its peer has closed or reset is free before a newcomer is refused.
    constexpr int kLookWhenFull = 1024;
    int taken = 0, refused = 0;
    bool full = false, looked = false, swept = false;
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
            if (!swept && roomHeld() >= m_places) {
                swept = true;
                look(kLookWhenFull, now);
            }
            full = fullInGrace(now);
            looked = true;
        }
        const QString address = escapeControls(m_hooks.peerAddress ? m_hooks.peerAddress(fd) : peerOf(fd));
        if (address.isEmpty()) {
            // Reset by its peer before it was taken: nobody to serve, and no address to name.
            closeWithNotice(fd, {});
            ++refused;
            continue;
        }
        // A newcomer of an address that holds no place is read before the room may refuse it.
        if (full && !placeToShare(addressKey(address)) && from(addressKey(address)) > 0) {
            closeWithNotice(fd, Server::kBusyNotice);
            ++m_refused;
            ++refused;
            if (m_hooks.event)
                m_hooks.event(
                    lineAbout(address, QStringLiteral(" ### CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE ")));
            continue;
        }
        ++taken;
        looked = false;
        take(fd, address, now);
    }
}

void Door::take(int fd, const QString &address, qint64 now)
{
    const auto refuse = [&](const QString &why, std::string_view notice = {}) {
        if (!why.isEmpty() && m_hooks.event)
            m_hooks.event(lineAbout(address, why));
        closeWithNotice(fd, notice);
    };
    const QString key = addressKey(address);
    // An address that holds every connection it may without full rights (a shared address, or the
    // operator's own second program) may still log in with full rights: the newcomer's login is
    // read before it is refused. One waits over the limit at a time: a newer one takes its place.
    bool over = false;
    if (from(key) >= Server::kMaxPerAddress) {
        const auto it = m_addresses.find(key);
        Waiting *before = it == m_addresses.end() ? nullptr : bySerial(it->second.over);
        if (before && read(before, now))
            close(before,
                  QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, A NEWER ONE OF ITS ADDRESS TOOK ITS PLACE "), {},
                  Server::kBusyNotice);
        over = from(key) >= Server::kMaxPerAddress;
    }
    if (int places = 0; m_board && m_board->full(&places)) {
        refuse(QStringLiteral(" ### CONNECTION REFUSED: SERVER FULL (%1 STATIONS LOGGED IN) ").arg(places),
               Server::kFullNotice);
        return;
    }
    // A newcomer of an address that holds no place is taken over the room's places and read first:
    // a login that came with it leaves the room at once; one that stays is given a place then.
    const bool crowded = roomHeld() >= m_places, fresh = from(key) == 0;
    if (crowded && !fresh && !freePlace(key, now)) {
        ++m_refused;
        refuse(QStringLiteral(" ### CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE "), Server::kBusyNotice);
        return;
    }
    auto owned = std::make_unique<Waiting>();
    Waiting *const w = owned.get();
    w->fd = fd;
    w->address = address;
    w->key = key;
    w->acceptedAt = w->lastData = now;
    w->serial = ++m_nextSerial;
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = w->serial;
    if (::epoll_ctl(m_room, EPOLL_CTL_ADD, fd, &event) != 0) {
        refuse(QString(), Server::kBusyNotice);
        return;
    }
    m_waiting.emplace(w->serial, std::move(owned));
    m_count = int(m_waiting.size());
    setDue(w, now + Server::kLoginDeadlineMs);
    const auto it = m_addresses.try_emplace(key).first;
    const quint64 oldest = unlist(it);
    it->second.serials.insert(w->serial);
    list(it, oldest);
    if (over) {
        w->over = true;
        it->second.over = w->serial;
    }
    // A login often comes with the connect: it leaves the room at once.
    if (read(w, now) && crowded && fresh && !giveWay(w, now)) {
        refuseForRoom(w);
        return;
    }
    ++m_accepted;
}

void Door::refuseForRoom(Waiting *w)
{
    ++m_refused;
    ::epoll_ctl(m_room, EPOLL_CTL_DEL, w->fd, nullptr);
    closeWithNotice(std::exchange(w->fd, -1), Server::kBusyNotice);
    if (m_hooks.event)
        m_hooks.event(
            lineAbout(w->address, QStringLiteral(" ### CONNECTION REFUSED: EVERY WAITING PLACE IN ITS GRACE ")));
    forget(w);
}

bool Door::read(Waiting *w, qint64 now)
{
    // A little at a time: what the scanner keeps between reads is bounded.
    constexpr int kReads = 4;
    const auto isLogin = [](const Command &c) { return c.token->text == kLoginToken; };
    for (int n = 0; n < kReads; ++n) {
        // Never more than what passes the bound of a login line: one more byte is a refusal.
        char buffer[LoginLines::kMost + 1];
        const size_t most = std::min<size_t>(sizeof buffer, size_t(std::max(0, w->lines.room())) + 1);
        const ssize_t got = ::recv(w->fd, buffer, most, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (got <= 0) {
            close(w, {}, {}, {});
            return false;
        }
        w->lastData = now;
        if (!w->lines.feed(QByteArrayView(buffer, qsizetype(got)))) {
            close(w, QStringLiteral(" ### CLIENT CLOSED: MORE THAN %1 BYTES WITHOUT A LOGIN ").arg(LoginLines::kMost),
                  {}, Server::kWrongNotice, false);
            return false;
        }
        const std::vector<Command> commands = w->scanner.feed(QByteArray(buffer, qsizetype(got)));
        // Before its login is let in nothing a connection sends may run: it is read only for its
        // logins, each judged in turn.
        for (auto at = std::find_if(commands.begin(), commands.end(), isLogin); at != commands.end();
             at = std::find_if(std::next(at), commands.end(), isLogin)) {
            if (judge(w, at->value, std::vector<Command>(at, commands.end()), now) != Judged::Stays)
                return false;
        }
    }
    return true;
}

Door::Judged Door::judge(Waiting *w, QByteArray field, std::vector<Command> commands, qint64 now)
{
    // A connection repeats its login every few seconds (the keep-alive): the wrong one it sent last
    // is no new guess. Any other login waits while its address must wait, answered only with how
    // long, and is judged once it may be.
    const bool repeated = !w->lastFailedField.isNull() && field == w->lastFailedField;
    if (const qint64 wait = repeated || !m_book ? 0 : m_book->waitMs(w->address, now); wait > 0) {
        tell(w->fd, QByteArray(Server::kPausedNotice) + QByteArray::number((wait + 999) / 1000) + "\r\n");
        hold(w, std::move(field), now + wait);
        if (!w->heldNoted) {
            w->heldNoted = true;
            if (m_hooks.event)
                m_hooks.event(lineAbout(w->address, QStringLiteral(" ### LOGIN WAITS: FAILED LOGINS BEFORE ")));
        }
        return Judged::Stays;
    }
    unhold(w, now);
    w->heldNoted = false;
    const bool right = m_book && m_book->matches(field);
    if (!right && !repeated && m_book) {
        m_book->noteFailure(w->address, now);
        w->lastFailedField = field;
    }
    if (right) {
        if (int places = 0; m_board && m_board->full(&places)) {
            close(w, QStringLiteral(" ### LOGIN REFUSED: SERVER FULL (%1 STATIONS LOGGED IN) ").arg(places), {},
                  Server::kFullNotice);
            return Judged::Closed;
        }
        hand(w, DoorArrival::Rights::Full, std::move(commands));
        return Judged::Handed;
    }
    if (w->over && from(w->key) - 1 >= Server::kMaxPerAddress) {
        // Taken over its address's limit for a login with full rights, and this is none.
        const bool wrong = m_board && m_board->guestsDisabled();
        close(w,
              QStringLiteral(" ### CONNECTION REFUSED: %1 CONNECTIONS WITHOUT FULL ACCESS FROM THIS ADDRESS ")
                  .arg(Server::kMaxPerAddress),
              {}, wrong ? Server::kWrongNotice : Server::kBusyNotice);
        return Judged::Closed;
    }
    if (m_board && m_board->guestsDisabled()) {
        // A wrong password is no login at all: told once, so that a client says why and does not
        // try again by itself; the connection may still log in with the password.
        if (!w->refusalNoted) {
            w->refusalNoted = true;
            m_toldWrong.insert(w->serial);
            tell(w->fd, Server::kWrongNotice);
            if (m_hooks.event)
                m_hooks.event(lineAbout(w->address,
                                        QStringLiteral(" ### LOGIN REFUSED: WRONG PASSWORD, GUESTS DISABLED "),
                                        QStringLiteral("LOGIN REFUSED - GUESTS DISABLED")));
        }
        return Judged::Stays;
    }
    if (m_board && !m_board->guestPlace()) {
        close(w, QStringLiteral(" ### GUEST LOGIN REFUSED: SERVER FULL, THE LAST PLACE IS KEPT FOR FULL ACCESS "), {},
              Server::kFullNotice);
        return Judged::Closed;
    }
    hand(w, DoorArrival::Rights::Guest, std::move(commands));
    return Judged::Handed;
}

void Door::hold(Waiting *w, QByteArray field, qint64 until)
{
    if (w->heldUntil >= 0)
        m_held.erase({w->heldUntil, w->serial});
    w->heldLogin = std::move(field);
    w->heldUntil = until;
    m_held.insert({until, w->serial});
    setDue(w, -1);
}

void Door::unhold(Waiting *w, qint64 now)
{
    if (w->heldUntil < 0)
        return;
    m_held.erase({w->heldUntil, w->serial});
    w->heldUntil = -1;
    w->heldLogin.reset();
    setDue(w, std::max(w->acceptedAt + Server::kLoginDeadlineMs, now));
}

void Door::setDue(Waiting *w, qint64 due)
{
    if (w->due >= 0)
        m_due.erase({w->due, w->serial});
    w->due = due;
    if (due >= 0)
        m_due.insert({due, w->serial});
}

void Door::hand(Waiting *w, DoorArrival::Rights rights, std::vector<Command> commands)
{
    ::epoll_ctl(m_room, EPOLL_CTL_DEL, w->fd, nullptr);
    DoorArrival arrival{
        std::exchange(w->fd, -1), rights, w->address, w->key, w->acceptedAt, w->lastData, std::move(w->scanner),
        std::move(commands)};
    forget(w);
    if (!m_hooks.arrived) {
        ::close(arrival.fd);
        return;
    }
    // Counted until the stations' thread has taken it.
    if (m_board)
        m_board->handed(arrival.key, rights == DoorArrival::Rights::Full);
    m_hooks.arrived(std::move(arrival));
}

// ---- The index of the addresses ---------------------------------------------------------------------

quint64 Door::unlist(Addresses::iterator it)
{
    Address &a = it->second;
    if (a.serials.empty())
        return 0;
    const quint64 oldest = *a.serials.begin();
    m_byCount.erase({-int(a.serials.size()), &it->first});
    if (a.ripe)
        m_ripe.erase({-int(a.serials.size()), oldest, &it->first});
    else
        m_young.erase({oldest, &it->first});
    return oldest;
}

void Door::list(Addresses::iterator it, quint64 oldestBefore)
{
    Address &a = it->second;
    if (a.serials.empty()) {
        m_addresses.erase(it);
        return;
    }
    const quint64 oldest = *a.serials.begin();
    m_byCount.insert({-int(a.serials.size()), &it->first});
    // An address stays ripe while its oldest stays; one whose oldest changed ripens again in turn.
    if (a.ripe && oldest == oldestBefore) {
        m_ripe.insert({-int(a.serials.size()), oldest, &it->first});
        return;
    }
    a.ripe = false;
    m_young.insert({oldest, &it->first});
}

void Door::ripen(qint64 now)
{
    // The young are in the order their oldest came, which is that of the ends of their graces.
    while (!m_young.empty()) {
        const auto [oldest, key] = *m_young.begin();
        const Waiting *w = bySerial(oldest);
        if (w && now - w->acceptedAt < Server::kLoginGraceMs)
            break;
        m_young.erase(m_young.begin());
        Address &a = m_addresses.find(*key)->second;
        a.ripe = true;
        m_ripe.insert({-int(a.serials.size()), oldest, key});
    }
}

Door::Waiting *Door::placeToFree(qint64 now)
{
    // One that has had its grace before one that has not, then one of the address that holds the
    // most, then the one that came first: the first of the ripe addresses' oldest. While none has
    // had its grace, the first that came (it is read, and keeps its place).
    ripen(now);
    if (!m_ripe.empty())
        return bySerial(std::get<1>(*m_ripe.begin()));
    return m_waiting.empty() ? nullptr : m_waiting.begin()->second.get();
}

Door::Waiting *Door::placeToShare(const QString &key, int holds)
{
    if (m_byCount.empty())
        return nullptr;
    const auto [most, mostKey] = *m_byCount.begin();
    if (holds < 0) {
        const auto it = m_addresses.find(key);
        holds = it == m_addresses.end() ? 0 : int(it->second.serials.size());
    }
    if (-most < holds + 2)
        return nullptr;
    return bySerial(*m_addresses.find(*mostKey)->second.serials.rbegin());
}

bool Door::freePlace(const QString &key, qint64 now)
{
    while (roomHeld() >= m_places) {
        Waiting *w = placeToFree(now);
        if (!w)
            return false;  // the room is held by the stations' thread's connections alone
        // A login that has arrived leaves the room before the connection can lose its place.
        if (!read(w, now))
            continue;
        QString why = QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEW CONNECTION ");
        if (now - w->acceptedAt < Server::kLoginGraceMs) {
            // Every place is in its grace: an address that holds far more than the newcomer's
            // shares one.
            w = placeToShare(key);
            if (!w)
                return false;
            if (!read(w, now))
                continue;
            why = QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS ADDRESS HOLDS THE MOST WAITING PLACES ");
        }
        close(w, why, {}, Server::kBusyNotice);
    }
    return true;
}

bool Door::giveWay(Waiting *newcomer, qint64 now)
{
    while (roomHeld() > m_places) {
        QString why;
        Waiting *w = nullptr;
        // A login that waits out its address's failures first, the one whose wait ends last.
        for (auto it = m_held.rbegin(); it != m_held.rend() && !w; ++it)
            if (it->second != newcomer->serial)
                w = bySerial(it->second);
        // Then one told its login is wrong, the newest.
        for (auto it = m_toldWrong.rbegin(); it != m_toldWrong.rend() && !w; ++it)
            if (*it != newcomer->serial)
                w = bySerial(*it);
        if (w) {
            why = w->heldLogin
                      ? QStringLiteral(" ### CLIENT CLOSED: ITS LOGIN WAITED, ITS PLACE WENT TO A NEW CONNECTION ")
                      : QStringLiteral(" ### CLIENT CLOSED: LOGIN REFUSED, ITS PLACE WENT TO A NEW CONNECTION ");
        } else if (ripen(now); !m_ripe.empty()) {
            w = bySerial(std::get<1>(*m_ripe.begin()));
            why = QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEW CONNECTION ");
        } else if (newcomer->heldLogin || newcomer->refusalNoted) {
            // A newcomer whose own login waits, or was refused, takes no place of one in its grace.
            return false;
        } else if ((w = placeToShare(newcomer->key, 0))) {
            why = QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS ADDRESS HOLDS THE MOST WAITING PLACES ");
        } else {
            // The newest stranger in its grace: the older ones keep the chance they had.
            for (auto it = m_waiting.rbegin(); it != m_waiting.rend() && !w; ++it)
                if (it->first != newcomer->serial)
                    w = it->second.get();
            why = QStringLiteral(" ### CLIENT CLOSED: NOT LOGGED IN, ITS PLACE WENT TO A NEWER CONNECTION ");
        }
        if (!w)
            return false;  // the room is held by the stations' thread's connections alone
        // A login that has arrived leaves the room before the connection can lose its place.
        if (!read(w, now))
            continue;
        close(w, why, {}, Server::kBusyNotice);
    }
    return true;
}

void Door::close(Waiting *w, const QString &event, const QString &kind, std::string_view notice, bool drain)
{
    ::epoll_ctl(m_room, EPOLL_CTL_DEL, w->fd, nullptr);
    closeWithNotice(std::exchange(w->fd, -1), notice, drain);
    if (m_hooks.event) {
        DoorEvent line = lineAbout(w->address, event);
        line.closed = true;
        line.kind = kind.isEmpty() && !event.isEmpty() ? eventKind(event) : kind;
        m_hooks.event(std::move(line));
    }
    forget(w);
}

void Door::forget(Waiting *w)
{
    if (w->heldUntil >= 0)
        m_held.erase({w->heldUntil, w->serial});
    w->heldUntil = -1;
    setDue(w, -1);
    m_toldWrong.erase(w->serial);
    if (const auto it = m_addresses.find(w->key); it != m_addresses.end()) {
        if (it->second.over == w->serial)
            it->second.over = 0;
        const quint64 oldest = unlist(it);
        it->second.serials.erase(w->serial);
        list(it, oldest);
    }
    m_waiting.erase(w->serial);
    m_count = int(m_waiting.size());
}

}  // namespace pelorin::remote
