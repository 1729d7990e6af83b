/*
 * Converts between frequency texts, hertz and five-byte CAT frames. packFrequency() spreads a
 * text's digits over four parameter bytes by the place of its first dot, reads them back as hertz
 * with frameHz(), and lets frequencyFrame() build the final frame. In the other direction
 * decodeFreqModeReply() turns bytes into digits and displayFromDigits() sets the dots;
 * displayOfFrame() and displayOfHz() end there too, so their captions share one form.
 */
#include "core/CatFrame.h"

#include <QRegularExpression>

namespace pelorin::cat {

QByteArray toBytes(const CatFrame &f) { return QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size())); }

namespace {
int digitValue(QChar c) { return c.isDigit() ? c.digitValue() : 0; }
}  // namespace

double leadingNumber(const QString &text)
{
    static const QRegularExpression re(QStringLiteral(R"(^\s*([+-]?(\d+\.?\d*|\.\d+)))"));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

std::uint8_t packText(const QString &t)
{
    if (t.size() == 1)
        return std::uint8_t(digitValue(t.at(0)));
    // Reading the second character is in range here: one-character texts have returned above, and
    // an empty text has the leading number 0.
    if (leadingNumber(t) != 0.0)
        return std::uint8_t(16 * digitValue(t.at(0)) + digitValue(t.at(1)));
    return 0;
}

bool isFrequencyText(const QString &text)
{
    // Accepts ".500" and "145.500.000"; refuses "145.", "145..5" and an empty text.
    static const QRegularExpression re(QStringLiteral(R"(^\.?\d+(\.\d+)*$)"));
    return re.match(text).hasMatch();
}

std::optional<PackedFrequency> packFrequency(const QString &input, Vfo vfo, FreqTextKind kind)
{
    if (!isFrequencyText(input))
        return std::nullopt;
    QString text = input;
    // A display writes frequencies below 1 MHz as "kkk.hhh"; that is kilohertz, the packer's
    // ".kkk.hhh". A typed "144.300" is 144.3 MHz.
    static const QRegularExpression khz(QStringLiteral(R"(^\d{3}\.\d{3}$)"));
    // A displayed "500.000" becomes ".500.000", 500 kHz; the same text typed stays 500 MHz.
    if (kind == FreqTextKind::Display && khz.match(text).hasMatch())
        text.prepend(QLatin1Char('.'));

    const int n = int(text.indexOf(QLatin1Char('.'))) + 1;  // 1-based, 0 when none
    if (n > 4)
        return std::nullopt;  // more than three digits of MHz: no layout holds it
    QString digits = text;
    digits.remove(QLatin1Char('.'));
    // The digits each layout packs: 100 MHz down to 10 Hz, 10 MHz down, 1 MHz down, 100 kHz down.
    const int packed = (n == 4 || n == 0) ? 8 : (n == 3 ? 7 : (n == 2 ? 6 : 5));
    if (digits.size() > packed + 1)
        return std::nullopt;  // would be cut: the frame would name another frequency
    // "145.500.005" has nine digits where eight are packed, so the last 5 is kept apart and added
    // to the hertz below.
    const int hzDigit = digits.size() > packed ? digits.at(packed).digitValue() : 0;
    // Missing digits are trailing zeros: "145.5" gives "1455", then "14550000", which is 145.5
    // MHz.
    if (digits.size() <= 8)
        digits = digits.leftJustified(8, QLatin1Char('0'));
    auto cut = [&digits](int start, int len) { return digits.mid(start - 1, len); };

    QString p1, p2, p3, p4;
    if (n == 4 || n == 0) {
        p1 = cut(1, 2), p2 = cut(3, 2), p3 = cut(5, 2), p4 = cut(7, 2);
    } else if (n == 3) {
        // "14.2" is padded to "14200000" and cut into 1, 42, 00, 00. The lone first digit packs as
        // 01, which keeps the MHz in their place.
        p1 = cut(1, 1), p2 = cut(2, 2), p3 = cut(4, 2), p4 = cut(6, 2);
    } else if (n == 2) {
        p1 = QStringLiteral("00"), p2 = cut(1, 2), p3 = cut(3, 2), p4 = cut(5, 2);
    } else {
        p1 = QStringLiteral("00"), p2 = cut(1, 1), p3 = cut(2, 2), p4 = cut(4, 2);
    }
    PackedFrequency out;
    out.digits = input;
    out.digits.remove(QLatin1Char('.'));
    // The layout gives the frequency; the frame is packed from it in Hz.
    out.hz = frameHz(frame(packText(p1), packText(p2), packText(p3), packText(p4), 0)) + hzDigit;
    out.frame = frequencyFrame(vfo, out.hz);
    // The 1 Hz digit counts here: a typed "512.000.001" is refused, though its frame would equal
    // that of 512 MHz.
    if (kind == FreqTextKind::Typed && (out.hz < kLowestTypedHz || out.hz > kHighestTypedHz))
        return std::nullopt;
    return out;
}

CatFrame frequencyFrame(Vfo vfo, qint64 hz)
{
    // Takes only the lowest two decimal digits, so the quotients below need no trimming. For
    // 145500000 Hz, tens is 14550000 and the bytes are 14, 55, 00, 00 hex.
    const auto bcd = [](qint64 v) { return std::uint8_t((v / 10 % 10) * 16 + v % 10); };
    const qint64 tens = hz < 0 ? 0 : hz / 10;
    return frame(bcd(tens / 1'000'000), bcd(tens / 10'000), bcd(tens / 100), bcd(tens), *opcode(Op::SetFrequency, vfo));
}

qint64 frameHz(const CatFrame &f)
{
    qint64 tens = 0;
    for (int i = 0; i < 4; ++i)
        tens = tens * 100 + (f[size_t(i)] >> 4) * 10 + (f[size_t(i)] & 0x0F);
    return tens * 10;
}

QString displayOfFrame(const CatFrame &f)
{
    // A set-frequency frame has the layout of a reply; its opcode lands in the mode field, which
    // is not used here.
    const auto reply = decodeFreqModeReply(toBytes(f));
    return reply ? displayFromDigits(reply->digits) : QString();
}

std::optional<FreqModeReply> decodeFreqModeReply(const QByteArray &reply)
{
    if (reply.size() != 5)
        return std::nullopt;
    FreqModeReply r;
    char digits[8];
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        const auto b = std::uint8_t(reply.at(i));
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return std::nullopt;
        // A zero at the very front is dropped, and displayFromDigits() tells the ranges apart by
        // it: 14 55 00 00 hex gives eight digits, 01 42 00 00 gives the seven of "1420000".
        if (i > 0 || b >= 0x10)
            digits[n++] = char('0' + (b >> 4));
        digits[n++] = char('0' + (b & 0x0F));
    }
    r.digits = QString::fromLatin1(digits, n);
    r.mode = std::uint8_t(reply.at(4));
    return r;
}

QString displayFromDigits(const QString &d)
{
    // Positions count from 1; one past the end yields a null character, which counts as neither
    // zero nor a digit.
    auto at = [&d](int i) { return i <= d.size() ? d.at(i - 1) : QChar(); };
    auto range = [&d](int from, int to) { return d.mid(from - 1, to - from + 1); };
    const QChar dot = QLatin1Char('.');
    if (d.isEmpty())
        return {};
    // "0705000" becomes "7.050.000". The digits end at 10 Hz, so each form appends a 0 for the 1
    // Hz place.
    if (at(1) == QLatin1Char('0') && at(2) != QLatin1Char('0'))
        return QString(at(2)) + dot + range(3, 5) + dot + range(6, 7) + QLatin1Char('0');
    if (at(1) == QLatin1Char('0') && at(2) == QLatin1Char('0'))
        return range(3, 5) + dot + range(6, 7) + QLatin1Char('0');
    if (d.size() == 8)
        return range(1, 3) + dot + range(4, 6) + dot + range(7, 8) + QLatin1Char('0');
    if (d.size() == 7)
        return range(1, 2) + dot + range(3, 5) + dot + range(6, 7) + QLatin1Char('0');
    return {};
}

QString displayOfHz(qint64 hz)
{
    if (hz < 0)
        return {};
    QString digits = QString::number(hz / 10).rightJustified(8, QLatin1Char('0'));
    if (digits.size() > 8)
        return {};
    // Gives the digits the shape the reply decoder produces: 7050000 Hz is "00705000" and then
    // "0705000".
    if (digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    return displayFromDigits(digits);
}

}  // namespace pelorin::cat
