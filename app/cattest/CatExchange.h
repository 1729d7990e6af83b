// The CAT command test: five hand-chosen bytes (four parameter bytes and an opcode) written to the
// transceiver through the radio's frame writer, and every byte that comes back. It lives while the
// test window is open and holds the radio's poll all that time, so that no poll request shares the
// line with the test; it opens the CAT port when it finds it closed and closes it again when it
// ends. It never touches RTS or DTR (the tuner and PTT lines). A PTT frame written here keys the
// radio as far as the program knows (lamp, TX-off timer), and the end releases it.
//
// A send writes all five bytes or none: a box that is empty, not a number or outside 0..255 is named
// and nothing goes out. The reply is waited for without blocking, at most kReplyWaitMs, on
// single-shot timers of the clock in place.
#pragma once

#include "core/Radio.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>
#include <optional>

namespace pelorin::cattest {

// A byte box's text as a byte: "&H" and hexadecimal digits, or a plain decimal number (blanks
// around it are ignored); nothing for any other text or a number outside 0..255.
std::optional<std::uint8_t> byteOf(const QString &text);
// A slider's value as a box text: "&H" and upper-case hexadecimal digits without leading zeros.
QString boxTextOf(int value);
// A byte or a count as the list shows it: a blank in the place of a sign, then the decimal value.
QString listTextOf(int value);

// The names of the five boxes, in frame order.
inline constexpr std::array<const char *, 5> kBoxNames{"data1", "data2", "data3", "data4", "opcode"};

class CatExchange : public QObject {
    Q_OBJECT
public:
    static constexpr int kReplyWaitMs = 500;
    static constexpr int kReplyBytes = 5;  // the longest reply: the wait ends once it is in
    static constexpr int kPassMs = 10;     // how often the wait and the receive timer look
    static constexpr int kListenMs = 50;

    // Holds the poll and opens the CAT port if it is closed.
    explicit CatExchange(Radio &radio, QObject *parent = nullptr);
    // finish().
    ~CatExchange() override;
    // The end: a transmitter keyed by a PTT frame of the test is released, a port this opened is
    // closed and the poll hold ends. Nothing more is written or read.
    void finish();

    enum class Sent { Written, BadBox, PortClosed, Busy, WriteFailed };
    struct Result {
        Sent sent;
        int box = -1;  // BadBox: the first box refused (0 .. 4)
    };
    // Writes the five boxes as one frame and waits for the reply; `skipReply` (the receive timer is
    // on) leaves the reply to it.
    Result send(const std::array<QString, 5> &boxes, bool skipReply);
    // A send waits for its reply.
    bool waiting() const { return m_waiting; }
    // The receive timer: while on (and no send waits), every byte that arrives is listed.
    void setListening(bool on);
    bool listening() const { return m_listening; }
    bool finished() const { return m_finished; }

    // What the refusal says, for a result that is not Written.
    static QString refusalText(const Result &result);

signals:
    // Each byte received, in order.
    void byteReceived(int value);
    // The bytes waiting in the input, as a send's wait sees them.
    void waitingCount(int count);
    // A send's wait ended; `count` bytes came.
    void replyEnded(int count);

private:
    void waitPass(quint64 generation);
    void listenPass(quint64 generation);
    int takeInput();

    QPointer<Radio> m_radio;  // the window may outlive the radio by a moment as the main window goes
    PollHold m_hold;
    bool m_openedPort = false;
    bool m_keyedPtt = false;  // a PTT frame went out and no release after it
    bool m_finished = false;
    bool m_waiting = false;
    bool m_listening = false;
    qint64 m_sentAt = 0;
    int m_received = 0;
    quint64 m_generation = 0;
};

}  // namespace pelorin::cattest
