// Keys the simulated transceiver at its microphone at a chosen moment of a run: right after the n-th
// frame with a chosen opcode has gone out, before whatever the program writes next reaches the radio.
// Nothing of the program keys it (no CAT frame, no handshake line): the radio only answers its
// transmit-status read with "transmitting". The test then looks at the frames the radio took
// between the key and the unkey.
#pragma once

#include "core/CatTrace.h"
#include "core/Radio.h"
#include "tests/sim/SimBackend.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <optional>

namespace pelorin::test {

class MicKey {
public:
    MicKey(Radio &radio, ft847::SimLink &link) : m_port(radio.port()), m_link(link)
    {
        m_port->setTap([this](bool out, const QByteArray &bytes) {
            out ? cat::traceOut(bytes) : cat::traceIn(bytes);
            if (!out || m_keyedAt >= 0 || m_seen < 0)
                return;
            // The frame before this write was the n-th of its opcode: the key comes now, before
            // these bytes reach the radio.
            if (m_seen >= m_nth) {
                m_keyedAt = m_link.sim().frames().size();
                m_link.sim().setPtt(true);
                if (m_faultAtKey)
                    m_link.sim().setFault(*m_faultAtKey, m_faultParam);
                return;
            }
            if (bytes.size() == 5 && quint8(bytes[4]) == m_opcode)
                ++m_seen;
        });
    }
    ~MicKey()
    {
        if (m_port)
            m_port->setTap([](bool out, const QByteArray &bytes) {
            out ? cat::traceOut(bytes) : cat::traceIn(bytes);
        });
    }
    MicKey(const MicKey &) = delete;
    MicKey &operator=(const MicKey &) = delete;

    // Keys the radio once the n-th frame (counted from now) with `opcode` has gone out, at the next
    // write after it.
    void arm(quint8 opcode, int nth)
    {
        m_opcode = opcode;
        m_nth = nth;
        m_seen = 0;
        m_keyedAt = -1;
    }
    // With the key the radio stops answering as `fault` says (silent, late), from that very write on.
    void setFaultAtKey(ft847::Simulator::Fault fault, int param = 0)
    {
        m_faultAtKey = fault;
        m_faultParam = param;
    }
    bool keyed() const { return m_keyedAt >= 0; }
    // Lets go of the microphone's PTT; the frames the radio took while it was keyed stay counted.
    void unkey()
    {
        if (keyed() && m_unkeyedAt < 0)
            m_unkeyedAt = m_link.sim().frames().size();
        m_link.sim().setPtt(false);
    }
    // The frames the radio took between the key and the unkey (or now) that change it: every frame
    // but the frequency and status reads.
    QList<QByteArray> framesWhileKeyed() const
    {
        QList<QByteArray> out;
        if (!keyed())
            return out;
        const QList<QByteArray> &all = m_link.sim().frames();
        const qsizetype end = m_unkeyedAt >= 0 ? m_unkeyedAt : all.size();
        for (qsizetype i = m_keyedAt; i < end; ++i)
            if (!isRead(all[i]))
                out << all[i];
        return out;
    }
    static bool isRead(const QByteArray &f)
    {
        if (f.size() != 5)
            return false;
        const quint8 op = quint8(f[4]);
        return op == 0x03 || op == 0x13 || op == 0x23 || op == 0xE7 || op == 0xF7;
    }

private:
    QPointer<CommPort> m_port;  // the radio may go first
    ft847::SimLink &m_link;
    quint8 m_opcode = 0;
    int m_nth = 0;
    int m_seen = -1;  // frames of the opcode seen since arm(); -1: not armed
    qsizetype m_keyedAt = -1;
    qsizetype m_unkeyedAt = -1;
    std::optional<ft847::Simulator::Fault> m_faultAtKey;
    int m_faultParam = 0;
};

}  // namespace pelorin::test
