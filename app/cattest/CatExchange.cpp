/*
 * Turns five box texts into one frame, writes it through the radio and passes the bytes that come
 * back to listeners as signals. send() starts a chain of waitPass() timers that collects the
 * reply, setListening() a slower chain of listenPass() timers, and both read the port through
 * takeInput(). m_generation ties a timer to the chain that started it, so a newer chain leaves the
 * older one without effect. The constructor takes the poll hold and opens a closed port; finish()
 * undoes both.
 */
#include "cattest/CatExchange.h"

#include "core/CatFrame.h"
#include "platform/CommPort.h"
#include "platform/Pump.h"

namespace pelorin::cattest {

std::optional<std::uint8_t> byteOf(const QString &text)
{
    const QString t = text.trimmed();
    bool ok = false;
    int value = -1;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(2);
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        // toInt() alone would also take a sign or a 0x prefix, so "&H+5" has to be stopped here.
        for (QChar c : digits)
            if (!isxdigit(c.toLatin1()))
                return std::nullopt;
        value = digits.toInt(&ok, 16);
    } else {
        // Nine digits stay below the limit of int: 999999999 still converts and then fails the
        // range check.
        if (t.isEmpty() || t.size() > 9)
            return std::nullopt;
        for (QChar c : t)
            if (!c.isDigit() || c.unicode() > '9')
                return std::nullopt;
        value = t.toInt(&ok, 10);
    }
    if (!ok || value < 0 || value > 255)
        return std::nullopt;
    return std::uint8_t(value);
}

QString boxTextOf(int value) { return QStringLiteral("&H") + QString::number(value, 16).toUpper(); }

QString listTextOf(int value) { return QLatin1Char(' ') + QString::number(value); }

CatExchange::CatExchange(Radio &radio, QObject *parent) : QObject(parent), m_radio(&radio), m_hold(radio.holdPoll())
{
    if (!m_radio->port()->portOpen())
        m_openedPort = m_radio->openCatPort();
}

CatExchange::~CatExchange() { finish(); }

void CatExchange::finish()
{
    // The window calls this on closing and the destructor calls it again; the second call must not
    // touch the port or the PTT.
    if (m_finished)
        return;
    m_finished = true;
    // Passes already scheduled carry an older number and return without reading the port.
    ++m_generation;
    m_waiting = false;
    m_listening = false;
    // A transmitter the test keyed by hand is released before anything else, whatever it was keyed
    // with by now.
    if (m_keyedPtt && m_radio && m_radio->pttKeyedBy() == Radio::PttKey::Cat)
        m_radio->releasePtt();
    m_keyedPtt = false;
    // The port and the poll as they were before the test began.
    if (m_openedPort && m_radio && m_radio->port()->portOpen())
        m_radio->port()->setPortOpen(false);
    m_hold.release();
}

CatExchange::Result CatExchange::send(const std::array<QString, 5> &boxes, bool skipReply)
{
    CatFrame f{};
    for (int i = 0; i < 5; ++i) {
        // The boxes are checked before the radio's state, so a bad box is named even while a reply
        // is pending.
        const auto b = byteOf(boxes[size_t(i)]);
        if (!b)
            return {Sent::BadBox, i};
        f[size_t(i)] = *b;
    }
    if (m_finished || !m_radio || m_waiting || m_radio->exchangeActive())
        return {Sent::Busy};
    if (!m_radio->port()->portOpen())
        return {Sent::PortClosed};
    // What is waiting now is no answer to these bytes.
    m_radio->port()->clearInBuffer();
    if (!m_radio->writeFrame(f, Radio::WritePath::Whole))
        return {Sent::WriteFailed};
    // The radio notes a PTT frame as any other keying; the test remembers that it keyed, for its end.
    if (f[4] == cat::PttOnFrame[4])
        m_keyedPtt = true;
    else if (f[4] == cat::PttOffFrame[4])
        m_keyedPtt = false;
    if (!skipReply) {
        m_waiting = true;
        m_received = 0;
        m_sentAt = monotonicMs();
        // The new number also ends a running listen chain; waitPass() starts it again when the
        // wait is over.
        const quint64 generation = ++m_generation;
        runAfter(this, kPassMs, [this, generation] { waitPass(generation); });
    }
    return {Sent::Written};
}

int CatExchange::takeInput()
{
    if (!m_radio)
        return 0;
    CommPort *port = m_radio->port();
    if (!port->portOpen() || m_radio->exchangeActive() || port->inBufferCount() <= 0)
        return 0;
    const QByteArray bytes = port->input();
    // Without the cast a byte such as FF would arrive as -1 where char is signed.
    for (char c : bytes)
        emit byteReceived(std::uint8_t(c));
    return int(bytes.size());
}

void CatExchange::waitPass(quint64 generation)
{
    if (generation != m_generation || !m_waiting)
        return;
    m_received += takeInput();
    emit waitingCount(m_received);
    // Bytes add up over the passes: 2 and then 3 make the 5 that end the wait early, fewer end it
    // after 500 ms.
    if (m_received >= kReplyBytes || monotonicMs() - m_sentAt >= kReplyWaitMs) {
        // Cleared before the signal, so that a slot of replyEnded can send again.
        m_waiting = false;
        emit replyEnded(m_received);
        if (m_listening)
            setListening(true);
        return;
    }
    runAfter(this, kPassMs, [this, generation] { waitPass(generation); });
}

void CatExchange::setListening(bool on)
{
    if (m_finished)
        return;
    m_listening = on;
    if (!on || m_waiting)
        return;
    // Makes a pending chain stale, so switching off and on within 50 ms does not leave two chains
    // running.
    const quint64 generation = ++m_generation;
    runAfter(this, kListenMs, [this, generation] { listenPass(generation); });
}

void CatExchange::listenPass(quint64 generation)
{
    if (generation != m_generation || !m_listening || m_waiting)
        return;
    takeInput();
    runAfter(this, kListenMs, [this, generation] { listenPass(generation); });
}

QString CatExchange::refusalText(const Result &result)
{
    switch (result.sent) {
    case Sent::Written:
        return QString();
    case Sent::BadBox:
        return QStringLiteral("%1: not a number from 0 to 255; nothing was sent")
            .arg(QLatin1String(kBoxNames[size_t(result.box)]));
    case Sent::PortClosed:
        return QStringLiteral("The CAT port is not open; nothing was sent");
    case Sent::Busy:
        return QStringLiteral("Still waiting for the last reply; nothing was sent");
    case Sent::WriteFailed:
        return QStringLiteral("The CAT port refused the bytes");
    }
    return QString();
}

}  // namespace pelorin::cattest
