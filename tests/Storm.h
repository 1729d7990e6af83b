// The peers of a storm on a remote-control server: each from an address of its own, connects, sends
// a byte and connects again as soon as the server closes it.
#pragma once

#include <QHostAddress>
#include <QString>
#include <QTcpSocket>

#include <memory>
#include <vector>

namespace pelorin::test {

class Storm {
public:
    Storm(std::vector<QString> addresses, quint16 port) : m_addresses(std::move(addresses)), m_port(port)
    {
        m_peers.resize(m_addresses.size());
        m_wrote.resize(m_addresses.size());
    }

    // One turn: a peer that was closed comes back, a peer newly connected sends its byte.
    void turn()
    {
        for (size_t i = 0; i < m_peers.size(); ++i) {
            auto &peer = m_peers[i];
            if (!peer || peer->state() == QAbstractSocket::UnconnectedState) {
                peer = std::make_unique<QTcpSocket>();
                peer->bind(QHostAddress(m_addresses[i]));
                peer->connectToHost(QStringLiteral("127.0.0.1"), m_port);
                m_wrote[i] = false;
                ++m_connects;
            } else if (!m_wrote[i] && peer->state() == QAbstractSocket::ConnectedState) {
                peer->write("x");
                m_wrote[i] = true;
            }
        }
    }

    qint64 connects() const { return m_connects; }

private:
    std::vector<QString> m_addresses;
    quint16 m_port;
    std::vector<std::unique_ptr<QTcpSocket>> m_peers;
    std::vector<bool> m_wrote;
    qint64 m_connects = 0;
};

}  // namespace pelorin::test
