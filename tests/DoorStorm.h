// A storm at the remote-control server's door, for the tests and the bench: peers on loopback, each
// from an address of its own, that connect and come back as soon as they are closed. The caller runs
// the events between turns and says what time it is (the virtual clock's or the wall's).
#pragma once

#include <QHostAddress>
#include <QTcpSocket>

#include <memory>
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

}  // namespace pelorin::test
