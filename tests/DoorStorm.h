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

#include <memory>
#include <utility>
#include <vector>

namespace pelorin::test {

// The peers of a storm: each holds `each` connections from an address the server has not seen
// before, sends a byte on each, and connects again as soon as the server closes one. With `fresh` a
// peer comes from a new address every time it connects; with `moveEveryMs` it closes its
// connections that often and comes back from a new address.
class Storm {
public:
    struct Shape {
        int peers = 24;
        int each = 1;
        bool fresh = false;
        qint64 moveEveryMs = 0;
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
                    c.socket->write("x");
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
// as soon as it is connected) or, given no radio for one, a raw connection that sends the login
// kLoginAfterMs after its connect, as the client does on a busy machine.
class ReturningOperator {
public:
    static constexpr qint64 kLoginAfterMs = 25;

    ReturningOperator(Radio *clientRadio, QString password, quint16 port)
        : m_clientRadio(clientRadio), m_password(std::move(password)), m_port(port)
    {
    }

    // Leaves the connection he has, if any, and connects anew at `nowMs`.
    void comeBack(qint64 nowMs)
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
            m_raw->bind(QHostAddress(QStringLiteral("127.0.0.1")));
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

}  // namespace pelorin::test
