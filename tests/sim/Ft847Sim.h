// The FT-847 as seen from its CAT port: a state machine that takes the bytes a program writes,
// cuts them into 5-byte frames, applies each one and answers the read frames. No I/O here: the
// in-process double (SimBackend.h) and the pseudo-terminal program (main_pty.cpp) move the bytes.
#pragma once

#include "platform/CommBackend.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <chrono>
#include <optional>

namespace ft847 {

// Opcodes (the fifth byte of a frame).
namespace op {
constexpr quint8 CatOn = 0x00, CatOff = 0x80;
constexpr quint8 SetFreq = 0x01, SetFreqSatRx = 0x11, SetFreqSatTx = 0x21;
constexpr quint8 ReadFreq = 0x03, ReadFreqSatRx = 0x13, ReadFreqSatTx = 0x23;
constexpr quint8 SetMode = 0x07, SetModeSatRx = 0x17, SetModeSatTx = 0x27;
constexpr quint8 PttOn = 0x08, PttOff = 0x88;
constexpr quint8 SatOn = 0x4E, SatOff = 0x8E;
constexpr quint8 Repeater = 0x09;  // shift (P1 09/49/89) or offset (P1 00)
constexpr quint8 ToneMode = 0x0A, ToneModeSatRx = 0x1A, ToneModeSatTx = 0x2A;
constexpr quint8 Ctcss = 0x0B, CtcssSatRx = 0x1B, CtcssSatTx = 0x2B;
constexpr quint8 Dcs = 0x0C, DcsSatRx = 0x1C, DcsSatTx = 0x2C;
constexpr quint8 ReadRxStatus = 0xE7, ReadTxStatus = 0xF7;
}  // namespace op

// Mode bytes.
namespace mode {
constexpr quint8 Lsb = 0x00, Usb = 0x01, Cw = 0x02, CwR = 0x03, Am = 0x04, Fm = 0x08;
constexpr quint8 CwN = 0x82, CwRN = 0x83, AmN = 0x84, FmN = 0x88;
}  // namespace mode

// Repeater shift (P1 of a shift frame) and tone modes (P1 of a tone-mode frame).
namespace shift {
constexpr quint8 Minus = 0x09, Plus = 0x49, Simplex = 0x89;
}
namespace tone {
constexpr quint8 Dcs = 0x0A, CtcssEncDec = 0x2A, CtcssEnc = 0x4A, Off = 0x8A;
}

enum class Vfo { Main = 0, SatRx = 1, SatTx = 2 };

bool isValidMode(quint8 m);
// "LSB", "USB", "CW", "CWR", "AM", "FM", with an "N" suffix for the narrow ones ("CWN", "FMN").
QString modeName(quint8 m);
// Accepts a name as above (any case) or a hex byte ("08", "0x88").
std::optional<quint8> parseMode(const QString &text);

// 4 packed-BCD bytes in units of 10 Hz, most significant first; below 10 Hz is dropped.
// Frequencies of 1 GHz and above do not fit and give an empty array.
QByteArray encodeFrequency(qint64 hz);
// nullopt unless `bcd` is 4 bytes of valid BCD.
std::optional<qint64> decodeFrequency(const QByteArray &bcd);
// A 5-byte frame.
QByteArray frame(quint8 opcode, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0, quint8 p4 = 0);
// The frame that sets a VFO to `hz` (opcode 01, 11 or 21).
QByteArray setFrequencyFrame(Vfo vfo, qint64 hz);
// "14 55 00 00 01"
QString toHex(const QByteArray &bytes);

// The CTCSS tone that a set-tone code (P1 of a 0B/1B/2B frame) selects on the transceiver, in
// tenths of a hertz (885 for 88.5 Hz); nullopt for a code that selects no tone. The radio's own
// code table, so that tests can speak of tones in hertz rather than in codes.
std::optional<int> ctcssDeciHz(quint8 code);

// Time on the wire for `bytes` characters at the given line settings.
std::chrono::nanoseconds wireTime(qint64 bytes, const pelorin::LineSettings &settings);

struct VfoState {
    qint64 hz = 145'500'000;
    quint8 mode = mode::Fm;
    quint8 toneMode = tone::Off;
    quint8 ctcssCode = 0;  // P1 of the last CTCSS frame, as sent
    // The tone of ctcssCode in tenths of a hertz; nullopt when it selects none.
    std::optional<int> ctcssTone() const { return ctcssDeciHz(ctcssCode); }
    int dcsCode = 23;  // three octal digits read as a decimal number: 023 -> 23, 754 -> 754
};

class Simulator {
public:
    // How the radio answers read frames. Kept until changed.
    enum class Fault {
        Normal,
        Silent,   // no replies at all
        Short,    // only the first `faultParam()` bytes of each reply
        Garbage,  // frequency replies of the right length whose BCD bytes are 0xAB
        Late,     // replies are due `faultParam()` ms late; whoever moves the bytes applies it
    };

    Simulator();

    // Takes bytes from the line. Complete frames are logged and applied in order; a partial frame
    // waits for the next call. Returns the reply bytes for the read frames among them.
    QByteArray feed(const QByteArray &bytes);
    // Bytes of a partial frame waiting for the rest.
    int pendingBytes() const { return int(m_partial.size()); }
    // Forgets a partial frame (as a radio does after a pause on the line).
    void resetFraming() { m_partial.clear(); }

    // --- Frame log: every complete frame received, including ignored and unknown ones.
    const QList<QByteArray> &frames() const { return m_frames; }
    QList<QByteArray> framesWithOpcode(quint8 opcode) const;
    int countOpcode(quint8 opcode) const;
    QByteArray lastFrame() const { return m_frames.isEmpty() ? QByteArray() : m_frames.last(); }
    // Frames that changed nothing and got no reply: unknown opcode, bad parameters (invalid BCD,
    // unknown mode byte) or anything but CAT ON while CAT is off.
    const QList<QByteArray> &ignoredFrames() const { return m_ignored; }
    void clearLog();
    static bool isKnownOpcode(quint8 opcode);

    // --- State. The setters act as the front panel would; they are not logged as frames.
    VfoState &vfo(Vfo v) { return m_vfo[size_t(v)]; }
    const VfoState &vfo(Vfo v) const { return m_vfo[size_t(v)]; }
    qint64 frequency(Vfo v = Vfo::Main) const { return vfo(v).hz; }
    void setFrequency(qint64 hz, Vfo v = Vfo::Main) { vfo(v).hz = hz; }
    quint8 mode(Vfo v = Vfo::Main) const { return vfo(v).mode; }
    void setMode(quint8 m, Vfo v = Vfo::Main) { vfo(v).mode = m; }

    bool satMode() const { return m_sat; }
    void setSatMode(bool on) { m_sat = on; }
    bool ptt() const { return m_ptt; }
    void setPtt(bool on) { m_ptt = on; }

    // CAT starts off, as on a radio just switched on; only CAT ON is obeyed until then.
    bool catOn() const { return m_catOn; }
    void setCatOn(bool on) { m_catOn = on; }
    // When false, every frame is obeyed whatever the CAT state (CAT ON/OFF still change catOn()).
    bool obeysCatOnOff() const { return m_obeyCat; }
    void setObeysCatOnOff(bool obey) { m_obeyCat = obey; }

    // shift::Minus, shift::Plus or shift::Simplex.
    quint8 repeaterShift() const { return m_shift; }
    // From an offset frame 00 0M 0k 00 09: M whole MHz, k hundreds of kHz (one digit each).
    qint64 repeaterOffsetHz() const { return m_offsetHz; }
    // P1..P4 of the last offset frame as sent.
    QByteArray repeaterOffsetRaw() const { return m_offsetRaw; }

    // Receive status byte (E7): low 5 bits the S-meter row, 0x20 discriminator off-centre,
    // 0x80 and up squelch closed. Default 0x80.
    quint8 rxStatus() const { return m_rxStatus; }
    void setRxStatus(quint8 status) { m_rxStatus = status; }
    // A signal map: the receive status answered while the receiving VFO (the main VFO, the satellite
    // receive VFO in SAT) is tuned within [lowHz, highHz]; the first range that holds it counts, and
    // outside every range rxStatus() is answered. So a sweep draws a known spectrum.
    void addSignal(qint64 lowHz, qint64 highHz, quint8 status) { m_signals.append({lowHz, highHz, status}); }
    void clearSignals() { m_signals.clear(); }
    // The receive status the radio answers now.
    quint8 rxStatusHere() const;
    // Transmit status byte (F7): `txIdleStatus` while PTT is off (default 0xFF), `txPowerRow` while
    // it is on (default 20).
    quint8 txStatus() const { return m_ptt ? m_txPowerRow : m_txIdle; }
    quint8 txPowerRow() const { return m_txPowerRow; }
    void setTxPowerRow(quint8 row) { m_txPowerRow = row; }
    quint8 txIdleStatus() const { return m_txIdle; }
    void setTxIdleStatus(quint8 status) { m_txIdle = status; }

    // --- Reply faults.
    void setFault(Fault fault, int param = 0);
    Fault fault() const { return m_fault; }
    int faultParam() const { return m_faultParam; }
    // How long a reply is held back beyond its normal time: faultParam() in Late mode, else 0.
    int replyDelayMs() const { return m_fault == Fault::Late ? m_faultParam : 0; }
    // The next read frame that would be answered gets exactly these bytes instead (any length,
    // empty for none). Used once. Silent mode still wins.
    void setNextReply(const QByteArray &raw) { m_nextReply = raw; }

    // --- Clone mode: the radio's memory image as its clone menus send and take it (2881 bytes,
    // the last one the checksum). Sending is the transport's part (SimLink::startCloneSend, the
    // pseudo-terminal's "clonesend"): it paces the image at the line speed.
    static constexpr int kCloneImageSize = 2881;
    // The checksum an image's last byte must hold: the low 8 bits of the sum of positions 1..2880
    // (counted from 1) without position 5, less 72.
    static quint8 cloneChecksum(const QByteArray &image);
    // Whether the image is 2881 bytes whose last one is its checksum.
    static bool cloneImageHolds(const QByteArray &image);
    // An image with a right checksum: channel 1 at 145.500.000 FM, SAT-1 435.800.000 USB /
    // 145.900.000 LSB, the rest a fixed pattern.
    static QByteArray sampleCloneImage();
    // The memory image the radio sends (sampleCloneImage() at first) and the last one it took.
    QByteArray cloneImage() const { return m_cloneImage; }
    void setCloneImage(const QByteArray &image) { m_cloneImage = image; }
    // From now on the next 2881 bytes from the line are an image, not frames. The radio then takes
    // it as its memory when its checksum holds.
    void startCloneReceive();
    bool cloneReceiving() const { return m_cloneReceiving; }
    // The bytes taken in the current or last receive.
    QByteArray cloneReceived() const { return m_cloneIn; }
    // Nothing until a receive has taken 2881 bytes; then whether their checksum held.
    std::optional<bool> cloneChecksumHeld() const { return m_cloneHeld; }

private:
    void apply(const QByteArray &f, QByteArray &replies);
    QByteArray reply(QByteArray normal, bool frequencyReply);
    static Vfo vfoOf(quint8 opcode) { return Vfo((opcode >> 4) & 0x3); }

    std::array<VfoState, 3> m_vfo;
    bool m_sat = false;
    bool m_ptt = false;
    bool m_catOn = false;
    bool m_obeyCat = true;
    quint8 m_shift = shift::Simplex;
    qint64 m_offsetHz = 600'000;
    QByteArray m_offsetRaw;
    quint8 m_rxStatus = 0x80;
    struct Signal {
        qint64 lowHz, highHz;
        quint8 status;
    };
    QList<Signal> m_signals;
    quint8 m_txPowerRow = 20;
    quint8 m_txIdle = 0xFF;
    Fault m_fault = Fault::Normal;
    int m_faultParam = 0;
    std::optional<QByteArray> m_nextReply;

    QByteArray m_cloneImage = sampleCloneImage();
    bool m_cloneReceiving = false;
    QByteArray m_cloneIn;
    std::optional<bool> m_cloneHeld;

    QByteArray m_partial;
    QList<QByteArray> m_frames;
    QList<QByteArray> m_ignored;
};

}  // namespace ft847
