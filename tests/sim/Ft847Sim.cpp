/*
 * Plays the radio's end of the CAT line in memory: bytes go into feed(), and the reply bytes come
 * back from the same call. feed() first gives a running clone receive what it still lacks, then
 * cuts the rest into 5-byte frames, logs each and hands it to apply(). apply() changes the VFO and
 * radio state or builds an answer, which reply() bends to the fault that is set. The free
 * functions convert modes, frequencies, tones and line times. Nothing here locks or waits, so
 * timing is left to the caller.
 */
#include "tests/sim/Ft847Sim.h"

#include <QLoggingCategory>

#include <algorithm>

namespace ft847 {

// The threshold is warning, so the debug lines about ignored frames stay hidden until a logging
// rule enables this category.
Q_LOGGING_CATEGORY(lcSim, "pelorin.ft847sim", QtWarningMsg)

namespace {

struct ModeName {
    quint8 byte;
    const char *name;
};
constexpr ModeName kModes[] = {
    {mode::Lsb, "LSB"}, {mode::Usb, "USB"}, {mode::Cw, "CW"},     {mode::CwR, "CWR"}, {mode::Am, "AM"},
    {mode::Fm, "FM"},   {mode::CwN, "CWN"}, {mode::CwRN, "CWRN"}, {mode::AmN, "AMN"}, {mode::FmN, "FMN"},
};

// Test a byte with this before bcdValue(): 0x1A would give 1 * 10 + 10 = 20, the same as the
// proper 0x20.
bool isBcd(quint8 b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }
int bcdValue(quint8 b) { return (b >> 4) * 10 + (b & 0x0F); }

}  // namespace

bool isValidMode(quint8 m)
{
    for (const auto &e : kModes)
        if (e.byte == m)
            return true;
    return false;
}

QString modeName(quint8 m)
{
    for (const auto &e : kModes)
        if (e.byte == m)
            return QString::fromLatin1(e.name);
    // parseMode() reads this form back, so an unknown byte survives the trip through text.
    return QStringLiteral("0x%1").arg(m, 2, 16, QLatin1Char('0'));
}

std::optional<quint8> parseMode(const QString &text)
{
    const QString t = text.trimmed().toUpper();
    for (const auto &e : kModes)
        if (t == QLatin1String(e.name))
            return e.byte;
    bool ok = false;
    // The text is upper case by now, so the prefix to strip is 0X even when the caller typed 0x.
    // Empty text fails the conversion and gives nullopt.
    const uint v = (t.startsWith(QLatin1String("0X")) ? t.mid(2) : t).toUInt(&ok, 16);
    // The range is checked before narrowing: "188" would otherwise lose its top digit and pass as
    // 0x88, FMN. The byte need not be a known mode; isValidMode() tells.
    if (!ok || v > 0xFF)
        return std::nullopt;
    return quint8(v);
}

QByteArray encodeFrequency(qint64 hz)
{
    if (hz < 0 || hz >= 1'000'000'000)
        return {};
    qint64 v = hz / 10;
    QByteArray out(4, '\0');
    // Fills from the last byte backwards, two decimal digits a byte. 435'812'345 Hz becomes
    // 43581234, then 34, 12, 58 and 43, stored as 43 58 12 34.
    for (int i = 3; i >= 0; --i) {
        const int lo = int(v % 10);
        v /= 10;
        const int hi = int(v % 10);
        v /= 10;
        out[i] = char((hi << 4) | lo);
    }
    return out;
}

std::optional<qint64> decodeFrequency(const QByteArray &bcd)
{
    if (bcd.size() != 4)
        return std::nullopt;
    qint64 v = 0;
    for (char c : bcd) {
        const quint8 b = quint8(c);
        if (!isBcd(b))
            return std::nullopt;
        v = v * 100 + bcdValue(b);
    }
    return v * 10;
}

QByteArray frame(quint8 opcode, quint8 p1, quint8 p2, quint8 p3, quint8 p4)
{
    const char bytes[5] = {char(p1), char(p2), char(p3), char(p4), char(opcode)};
    return QByteArray(bytes, 5);
}

// Keep hz within 0 to 999'999'999, as only then do four bytes stand before the opcode. The VFO
// number goes into the high nibble, so SatRx gives 0x01 | 0x10 = 0x11, which vfoOf() undoes.
QByteArray setFrequencyFrame(Vfo vfo, qint64 hz)
{
    return encodeFrequency(hz) + char(quint8(op::SetFreq | (int(vfo) << 4)));
}

QString toHex(const QByteArray &bytes) { return QString::fromLatin1(bytes.toHex(' ')); }

std::chrono::nanoseconds wireTime(qint64 bytes, const pelorin::LineSettings &settings)
{
    if (bytes <= 0 || settings.baud <= 0)
        return std::chrono::nanoseconds(0);
    // Multiplying before dividing keeps the precision: 5 characters of 11 bits at 4800 baud give
    // 55'000'000'000 / 4800 = 11'458'333 ns.
    return std::chrono::nanoseconds(bytes * settings.bitsPerChar() * 1'000'000'000LL / settings.baud);
}

// Code 0x00 is a tone too, 250.3 Hz, so a VfoState that never got a CTCSS frame reports 2503.
// Codes 0x20 to 0x38 and those above 0x3F give nullopt.
std::optional<int> ctcssDeciHz(quint8 code)
{
    // code -> tone in 0.1 Hz, as the transceiver numbers its 39 tones.
    static constexpr struct {
        quint8 code;
        int deciHz;
    } kTones[] = {
        {0x3F, 670},  {0x39, 693},  {0x1F, 719},  {0x3E, 744},  {0x0F, 770},  {0x3D, 797},  {0x1E, 825},  {0x3C, 854},
        {0x0E, 885},  {0x3B, 915},  {0x1D, 948},  {0x3A, 974},  {0x0D, 1000}, {0x1C, 1035}, {0x0C, 1072}, {0x1B, 1109},
        {0x0B, 1148}, {0x1A, 1188}, {0x0A, 1230}, {0x19, 1273}, {0x09, 1318}, {0x18, 1365}, {0x08, 1413}, {0x17, 1462},
        {0x07, 1514}, {0x16, 1567}, {0x06, 1622}, {0x15, 1679}, {0x05, 1738}, {0x14, 1799}, {0x04, 1862}, {0x13, 1928},
        {0x03, 2035}, {0x12, 2107}, {0x02, 2181}, {0x11, 2257}, {0x01, 2336}, {0x10, 2418}, {0x00, 2503},
    };
    for (const auto &t : kTones)
        if (t.code == code)
            return t.deciHz;
    return std::nullopt;
}

Simulator::Simulator()
{
    vfo(Vfo::SatRx).hz = 435'000'000;
    vfo(Vfo::SatTx).hz = 145'900'000;
    // Must agree with the starting m_offsetHz: P2 = 0 and P3 = 6 mean 600 kHz.
    m_offsetRaw = QByteArray::fromHex("00000600");
}

QByteArray Simulator::feed(const QByteArray &bytes)
{
    QByteArray replies;
    qsizetype taken = 0;
    if (m_cloneReceiving) {
        // Takes no more than the image still needs. With 2880 bytes held and 6 arriving, one
        // completes the image and the other five are parsed below as a frame.
        taken = std::min<qsizetype>(bytes.size(), kCloneImageSize - m_cloneIn.size());
        m_cloneIn += bytes.left(taken);
        if (m_cloneIn.size() == kCloneImageSize) {
            m_cloneReceiving = false;
            m_cloneHeld = cloneImageHolds(m_cloneIn);
            // An image whose checksum fails stays readable in m_cloneIn, but the radio keeps its
            // old memory.
            if (*m_cloneHeld)
                m_cloneImage = m_cloneIn;
        }
    }
    m_partial += bytes.mid(taken);
    qsizetype pos = 0;
    for (; pos + 5 <= m_partial.size(); pos += 5) {
        const QByteArray f = m_partial.mid(pos, 5);
        m_frames.append(f);
        apply(f, replies);
    }
    // Zero to four bytes remain, the start of a frame that the next call may finish.
    m_partial.remove(0, pos);
    return replies;
}

quint8 Simulator::cloneChecksum(const QByteArray &image)
{
    int sum = 0;
    for (qsizetype i = 0; i < std::min<qsizetype>(image.size(), kCloneImageSize - 1); ++i)
        if (i != 4)  // position 5
            sum += quint8(image.at(i));
    // The mask also wraps a negative result: a sum of 0 gives -72, stored as 0xB8.
    return quint8((sum - 72) & 0xFF);
}

bool Simulator::cloneImageHolds(const QByteArray &image)
{
    // The size is tested first because back() must not be called on an empty array.
    return image.size() == kCloneImageSize && quint8(image.back()) == cloneChecksum(image);
}

QByteArray Simulator::sampleCloneImage()
{
    QByteArray image(kCloneImageSize, '\0');
    for (int i = 0; i < kCloneImageSize - 1; ++i)
        image[i] = char((i * 7 + 3) & 0xFF);
    const QByteArray channel1 = QByteArray::fromHex("03145500 00BB0800 00000014 550000");
    image.replace(529, channel1.size(), channel1);
    const QByteArray sat1 = QByteArray::fromHex("03435800 001B0800 00000014 5900001A 0800");
    image.replace(1729, sat1.size(), sat1);
    // Comes last, since the sum covers the two channel records written above.
    image[kCloneImageSize - 1] = char(cloneChecksum(image));
    return image;
}

void Simulator::startCloneReceive()
{
    m_cloneReceiving = true;
    m_cloneIn.clear();
    m_cloneHeld.reset();
    // A half-received frame is dropped, or its bytes would join the first ones after the image and
    // shift every later frame.
    m_partial.clear();
}

QList<QByteArray> Simulator::framesWithOpcode(quint8 opcode) const
{
    QList<QByteArray> out;
    for (const QByteArray &f : m_frames)
        if (quint8(f.at(4)) == opcode)
            out.append(f);
    return out;
}

int Simulator::countOpcode(quint8 opcode) const
{
    int n = 0;
    for (const QByteArray &f : m_frames)
        n += quint8(f.at(4)) == opcode;
    return n;
}

void Simulator::clearLog()
{
    m_frames.clear();
    m_ignored.clear();
}

// Lists the same opcodes that apply() handles; one added there needs a case here too.
bool Simulator::isKnownOpcode(quint8 o)
{
    switch (o) {
    case op::CatOn:
    case op::CatOff:
    case op::SetFreq:
    case op::SetFreqSatRx:
    case op::SetFreqSatTx:
    case op::ReadFreq:
    case op::ReadFreqSatRx:
    case op::ReadFreqSatTx:
    case op::SetMode:
    case op::SetModeSatRx:
    case op::SetModeSatTx:
    case op::PttOn:
    case op::PttOff:
    case op::SatOn:
    case op::SatOff:
    case op::Repeater:
    case op::ToneMode:
    case op::ToneModeSatRx:
    case op::ToneModeSatTx:
    case op::Ctcss:
    case op::CtcssSatRx:
    case op::CtcssSatTx:
    case op::Dcs:
    case op::DcsSatRx:
    case op::DcsSatTx:
    case op::ReadRxStatus:
    case op::ReadTxStatus:
        return true;
    default:
        return false;
    }
}

void Simulator::setFault(Fault fault, int param)
{
    m_fault = fault;
    m_faultParam = param;
}

QByteArray Simulator::reply(QByteArray normal, bool frequencyReply)
{
    // Comes before the one-shot reply, which therefore stays stored until the radio answers again.
    if (m_fault == Fault::Silent)
        return {};
    // These bytes go out as they are, untouched by Garbage or Short.
    if (m_nextReply) {
        QByteArray raw = *m_nextReply;
        m_nextReply.reset();
        return raw;
    }
    if (m_fault == Fault::Garbage && frequencyReply)
        normal.replace(0, 4, QByteArray(4, char(0xAB)));
    if (m_fault == Fault::Short && m_faultParam >= 0)
        normal.truncate(m_faultParam);
    return normal;
}

void Simulator::apply(const QByteArray &f, QByteArray &replies)
{
    const quint8 p1 = quint8(f[0]), p2 = quint8(f[1]), p3 = quint8(f[2]), o = quint8(f[4]);
    auto ignore = [&](const char *why) {
        m_ignored.append(f);
        qCDebug(lcSim) << "ignored frame" << toHex(f) << why;
    };

    // CAT ON and OFF are handled ahead of the m_obeyCat test; behind it, a radio with CAT off
    // could never be switched on.
    if (o == op::CatOn) {
        m_catOn = true;
        return;
    }
    if (o == op::CatOff) {
        m_catOn = false;
        return;
    }
    if (m_obeyCat && !m_catOn)
        return ignore("(CAT off)");

    switch (o) {
    case op::SetFreq:
    case op::SetFreqSatRx:
    case op::SetFreqSatTx: {
        const auto hz = decodeFrequency(f.left(4));
        if (!hz)
            return ignore("(bad BCD)");
        // vfoOf() reads bits 4 and 5, which the cases above limit to 0, 1 or 2, the valid indexes
        // of m_vfo.
        vfo(vfoOf(o)).hz = *hz;
        return;
    }
    case op::ReadFreq:
    case op::ReadFreqSatRx:
    case op::ReadFreqSatTx: {
        const VfoState &v = vfo(vfoOf(o));
        // A frequency that cannot be shown in 8 digits reads back as zeros.
        QByteArray bcd = encodeFrequency(v.hz);
        if (bcd.isEmpty())
            bcd = QByteArray(4, '\0');
        replies += reply(bcd + char(v.mode), true);
        return;
    }
    case op::SetMode:
    case op::SetModeSatRx:
    case op::SetModeSatTx:
        if (!isValidMode(p1))
            return ignore("(unknown mode)");
        vfo(vfoOf(o)).mode = p1;
        return;
    case op::PttOn:
        m_ptt = true;
        return;
    case op::PttOff:
        m_ptt = false;
        return;
    case op::SatOn:
        m_sat = true;
        return;
    case op::SatOff:
        m_sat = false;
        return;
    case op::Repeater:
        if (p1 == shift::Minus || p1 == shift::Plus || p1 == shift::Simplex) {
            m_shift = p1;
            return;
        }
        // P2 and P3 are single digits: 00 01 06 gives 1'600'000 Hz. The shift stays as it was.
        if (p1 == 0x00 && p2 <= 9 && p3 <= 9) {
            m_offsetHz = qint64(p2) * 1'000'000 + qint64(p3) * 100'000;
            m_offsetRaw = f.left(4);
            return;
        }
        return ignore("(bad repeater frame)");
    case op::ToneMode:
    case op::ToneModeSatRx:
    case op::ToneModeSatTx:
        if (p1 != tone::Dcs && p1 != tone::CtcssEncDec && p1 != tone::CtcssEnc && p1 != tone::Off)
            return ignore("(unknown tone mode)");
        vfo(vfoOf(o)).toneMode = p1;
        return;
    case op::Ctcss:
    case op::CtcssSatRx:
    case op::CtcssSatTx:
        // Any code is stored, even one without a tone; ctcssTone() then gives nullopt.
        vfo(vfoOf(o)).ctcssCode = p1;
        return;
    case op::Dcs:
    case op::DcsSatRx:
    case op::DcsSatTx:
        if (p1 > 7 || !isBcd(p2) || (p2 >> 4) > 7 || (p2 & 0x0F) > 7)
            return ignore("(bad DCS code)");
        // P1 = 7 and P2 = 0x54 give 7 * 100 + 54 = 754. A digit of 8 or 9 was refused above.
        vfo(vfoOf(o)).dcsCode = p1 * 100 + bcdValue(p2);
        return;
    case op::ReadRxStatus:
        replies += reply(QByteArray(1, char(rxStatusHere())), false);
        return;
    case op::ReadTxStatus:
        replies += reply(QByteArray(1, char(txStatus())), false);
        return;
    default:
        return ignore("(unknown opcode)");
    }
}

quint8 Simulator::rxStatusHere() const
{
    // Looked up at each read, so a tuning frame earlier in the same feed() already counts.
    const qint64 hz = frequency(m_sat ? Vfo::SatRx : Vfo::Main);
    for (const Signal &s : m_signals)
        if (hz >= s.lowHz && hz <= s.highHz)
            return s.status;
    return m_rxStatus;
}

}  // namespace ft847
