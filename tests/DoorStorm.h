// A storm at the remote-control server's door, for the tests and the bench: peers on loopback, each
// from an address of its own, that connect and come back as soon as they are closed; and the operator
// who comes back through it. The caller runs the events between turns and says what time it is (the
// virtual clock's or the wall's).
#pragma once

#include "remote/RemoteClient.h"
#include "remote/RemoteProtocol.h"

#include <QHostAddress>
#include <QObject>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::test {

// The peers of a storm: each holds `each` connections from an address the server has not seen
// before, sends a byte on each (or `first`: a wrong login, say), and connects again as soon as the
// server closes one. With `fresh` a peer comes from a new address every time it connects; with
// `moveEveryMs` it closes its connections that often and comes back from a new address. There are
// 253 peers at most.
class Storm {
public:
    struct Shape {
        int peers = 24;
        int each = 1;
        bool fresh = false;
        qint64 moveEveryMs = 0;
        QByteArray first = "x";
    };

    Storm(Shape shape, quint16 port, qint64 startMs) : m_shape(shape), m_port(port), m_start(startMs)
    {
        m_connections.resize(size_t(shape.peers * shape.each));
        m_next.resize(size_t(shape.peers), 0);
        m_moves.resize(size_t(shape.peers), 0);
    }

    // One turn at `nowMs` of the clock: a peer whose time has come moves, a connection that was
    // closed comes back (kConnectsATurn at most, fewer than the server's backlog holds, so that the
    // system drops no attempt to try it again only a second later), one newly connected sends its
    // byte.
    void turn(qint64 nowMs)
    {
        constexpr int kConnectsATurn = 32;
        int connects = 0;
        const qint64 move = m_shape.moveEveryMs > 0 ? (nowMs - m_start) / m_shape.moveEveryMs : 0;
        for (size_t p = 0; p < size_t(m_shape.peers); ++p) {
            const size_t first = p * size_t(m_shape.each), end = first + size_t(m_shape.each);
            if (move != m_moves[p]) {
                m_moves[p] = m_next[p] = move;
                for (size_t k = first; k < end; ++k)
                    if (m_connections[k].socket)
                        m_connections[k].socket->abort();
            }
            for (size_t k = first; k < end; ++k) {
                Connection &c = m_connections[k];
                if (!c.socket || c.socket->state() == QAbstractSocket::UnconnectedState) {
                    if (++connects > kConnectsATurn)
                        continue;
                    c.socket = std::make_unique<QTcpSocket>();
                    c.socket->bind(QHostAddress(address(p, m_next[p])));
                    if (m_shape.fresh)
                        ++m_next[p];
                    c.socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
                    c.wrote = false;
                    ++m_connects;
                } else if (!c.wrote && c.socket->state() == QAbstractSocket::ConnectedState) {
                    c.socket->write(m_shape.first);
                    c.wrote = true;
                }
            }
        }
    }

    qint64 connects() const { return m_connects; }

private:
    struct Connection {
        std::unique_ptr<QTcpSocket> socket;
        bool wrote = false;
    };

    // The n-th address of a peer: 127.a.b.c, none of them 127.0.x.y.
    static QString address(size_t peer, qint64 n)
    {
        return QStringLiteral("127.%1.%2.%3").arg(1 + n / 250).arg(n % 250).arg(2 + peer);
    }

    Shape m_shape;
    quint16 m_port;
    qint64 m_start;
    std::vector<Connection> m_connections;
    std::vector<qint64> m_next;   // the address each peer connects from next
    std::vector<qint64> m_moves;  // the moves each peer has made
    qint64 m_connects = 0;
};

// The operator coming back to the server from 127.0.0.1: the program's own client (it sends its login
// as soon as it is connected) or, given no radio for one, a raw connection (from `from`, when given)
// that sends the login kLoginAfterMs after its connect, as the client does on a busy machine.
class ReturningOperator {
public:
    static constexpr qint64 kLoginAfterMs = 25;

    ReturningOperator(Radio *clientRadio, QString password, quint16 port)
        : m_clientRadio(clientRadio), m_password(std::move(password)), m_port(port)
    {
    }

    // Leaves the connection he has, if any, and connects anew at `nowMs`.
    void comeBack(qint64 nowMs, const QString &from = QStringLiteral("127.0.0.1"))
    {
        leave();
        m_cameAt = nowMs;
        m_closedOnHim = false;
        if (m_clientRadio) {
            m_client = std::make_unique<remote::RemoteClient>(m_clientRadio);
            m_client->setPassword(m_password);
            QObject::connect(m_client.get(), &remote::RemoteClient::closedByServer, [this] { m_closedOnHim = true; });
            QObject::connect(m_client.get(), &remote::RemoteClient::closedBeforeLogin,
                             [this] { m_closedOnHim = true; });
            m_client->connectTo(QStringLiteral("127.0.0.1"), m_port);
        } else {
            m_raw = std::make_unique<QTcpSocket>();
            m_raw->bind(QHostAddress(from));
            m_raw->connectToHost(QStringLiteral("127.0.0.1"), m_port);
            m_sent = false;
            m_got.clear();
        }
    }

    // Before the events run at `nowMs`: the raw connection's login once it is due.
    void turn(qint64 nowMs)
    {
        if (m_raw && !m_sent && m_raw->state() == QAbstractSocket::ConnectedState && nowMs - m_cameAt >= kLoginAfterMs) {
            m_raw->write(remote::loginText(m_password));
            m_raw->flush();
            m_sent = true;
        }
    }

    // After the events ran: whether the server closed the raw connection on him (the client says so
    // by its signals).
    void look()
    {
        if (m_raw && m_raw->state() == QAbstractSocket::UnconnectedState)
            m_closedOnHim = true;
    }

    // Whether he has full rights.
    bool in()
    {
        if (m_client)
            return m_client->mirror().fullAccess();
        if (!m_raw)
            return false;
        m_got += m_raw->readAll();
        return m_got.contains("PW:FULL \r\n");
    }

    bool closedOnHim() const { return m_closedOnHim; }
    qint64 cameAt() const { return m_cameAt; }
    void leave()
    {
        m_client.reset();
        m_raw.reset();
    }

private:
    Radio *m_clientRadio;
    QString m_password;
    quint16 m_port;
    std::unique_ptr<remote::RemoteClient> m_client;
    std::unique_ptr<QTcpSocket> m_raw;
    qint64 m_cameAt = 0;
    bool m_sent = false, m_closedOnHim = false;
    QByteArray m_got;
};

// A wide flood with no event loop of its own, for a thread or a process beside the server: raw
// sockets from `addresses` loopback addresses (127.100.0.9, 127.100.1.9, ...), one connection each,
// that send a byte once connected and connect again as soon as the server closes them, as fast as
// the system lets them, until `stop()` holds or they have connected `most` times. Returns the
// connects made; `made`, when given, follows them as they go. With `halfClose` each connection also
// ends its sending after the byte: the server sees the end at once and closes it, and the address
// comes back at once (a flood that churns, thousands of connects a second). `first` is what a
// connection sends in place of the byte (a wrong login, say), and `each` connections come from
// every address.
inline long long hammerDoor(quint16 port, int addresses, const std::function<bool()> &stop,
                            long long most = std::numeric_limits<long long>::max(),
                            std::atomic<long long> *made = nullptr, bool halfClose = false,
                            const std::string &first = "x", int each = 1)
{
    each = std::max(1, each);
    const int connections = addresses * each;
    const auto loopback = [](const std::string &address, quint16 p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        return a;
    };
    const int ep = epoll_create1(0);
    std::vector<int> fds(size_t(connections), -1);
    std::vector<char> wrote(size_t(connections), 0);
    long long connects = 0;
    const sockaddr_in server = loopback("127.0.0.1", port);
    const auto open = [&](int i) {
        if (connects >= most)
            return;
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return;
        const int a = i / each;
        const sockaddr_in local =
            loopback("127." + std::to_string(100 + a / 250) + "." + std::to_string(1 + a % 250) + ".9", 0);
        if (bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) < 0 ||
            (connect(fd, reinterpret_cast<const sockaddr *>(&server), sizeof server) < 0 && errno != EINPROGRESS)) {
            close(fd);
            return;
        }
        epoll_event e{};
        e.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
        e.data.u32 = quint32(i);
        epoll_ctl(ep, EPOLL_CTL_ADD, fd, &e);
        fds[size_t(i)] = fd;
        wrote[size_t(i)] = 0;
        ++connects;
        if (made)
            *made = connects;
    };
    for (int i = 0; i < connections; ++i)
        open(i);
    std::vector<epoll_event> events(1024);
    char buffer[4096];
    while (!stop() && connects < most) {
        const int n = epoll_wait(ep, events.data(), int(events.size()), 10);
        for (int k = 0; k < n; ++k) {
            const quint32 flags = events[size_t(k)].events;
            const int i = int(events[size_t(k)].data.u32);
            const int fd = fds[size_t(i)];
            if (fd < 0)
                continue;
            bool closed = (flags & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) != 0;
            if (!closed && (flags & EPOLLOUT) && !wrote[size_t(i)]) {
                wrote[size_t(i)] = 1;
                closed = write(fd, first.data(), first.size()) < 0 && errno != EAGAIN;
                if (!closed && halfClose)
                    shutdown(fd, SHUT_WR);
                epoll_event e{};
                e.events = EPOLLIN | EPOLLRDHUP;
                e.data.u32 = quint32(i);
                epoll_ctl(ep, EPOLL_CTL_MOD, fd, &e);
            }
            if (!closed && (flags & EPOLLIN)) {
                const ssize_t got = read(fd, buffer, sizeof buffer);
                closed = got == 0 || (got < 0 && errno != EAGAIN);
            }
            if (closed) {
                close(fd);
                fds[size_t(i)] = -1;
                open(i);
            }
        }
        // Connects the system refused (no port free, say) are tried again.
        for (int i = 0; i < connections; ++i)
            if (fds[size_t(i)] < 0)
                open(i);
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
    close(ep);
    return connects;
}

// The descriptors this process has open now: what a door that leaves nothing behind returns to.
inline int openDescriptors()
{
    int n = 0;
    if (DIR *d = ::opendir("/proc/self/fd")) {
        while (::readdir(d))
            ++n;
        ::closedir(d);
    }
    return n;
}

}  // namespace pelorin::test
