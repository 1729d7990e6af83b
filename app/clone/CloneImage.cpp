/*
 * Translates between the bytes of a clone image and the texts the editor works with. On the way
 * in, entryFromFields() makes a channel entry from a memory row, targetOf() finds the place and
 * encodeRecord() builds the bytes with packFrequency(), modeCode() and shiftCode(). On the way
 * out, listRows() prints areas of the file as hexadecimal rows. Positions count from 1, so the
 * index into a QByteArray is one less. encodeRecord() does not touch the image: whoever puts a
 * record into it has to call renewChecksum() afterwards.
 */
#include "clone/CloneImage.h"

#include <QRegularExpression>

#include <algorithm>

namespace pelorin::clone {

// Stops before the checksum's own byte, so the result is the same whether that byte is already
// right or not. The sum of at most 2879 bytes fits easily in an int. An empty image gives (0 - 72)
// & FF = B8.
quint8 checksum(const QByteArray &image)
{
    int sum = 0;
    const qsizetype end = std::min<qsizetype>(image.size(), kImageSize - 1);
    for (qsizetype i = 0; i < end; ++i)
        if (i != 4)  // position 5 is not counted
            sum += quint8(image.at(i));
    return quint8((sum - 72) & 0xFF);
}

bool isConsistent(const QByteArray &image)
{
    // The size test comes first and guards the access to the last byte. A longer file can pass
    // too; what follows byte 2881 is not looked at.
    return image.size() >= kImageSize && quint8(image.at(kImageSize - 1)) == checksum(image);
}

void renewChecksum(QByteArray &image)
{
    // A shorter image is left as it is, without a message; isConsistent() still answers false for
    // it.
    if (image.size() >= kImageSize)
        image[kImageSize - 1] = char(checksum(image));
}

bool isCloneFileName(const QString &path)
{
    // No dot is asked for: "myhex" passes, "a.Hex" does not.
    const QString last = path.right(3);
    return path.size() >= 3 && (last == QLatin1String("hex") || last == QLatin1String("HEX"));
}

std::optional<QByteArray> packFrequency(const QString &text)
{
    // The pattern leaves only digits in the groups, which the digitValue() calls below rely on.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,3})\\.(\\d{3})\\.(\\d{3})$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Nine digits of Hz; the first eight are the 10 Hz units.
    const QString digits = m.captured(1).rightJustified(3, QLatin1Char('0')) + m.captured(2) + m.captured(3);
    QByteArray out(4, '\0');
    // Two digits go into each byte, the first in the high half. "7.050.000" becomes 007050000 and
    // gives 00 70 50 00; "145.123.456" gives 14 51 23 45, its last digit being left over.
    for (int i = 0; i < 4; ++i)
        out[i] = char((digits.at(2 * i).digitValue() << 4) | digits.at(2 * i + 1).digitValue());
    return out;
}

std::optional<QByteArray> modeCode(const QString &text)
{
    struct Row {
        const char *names[3];
        const char *code;
    };
    // Names in one row share a code, so "FM" and "PAC" can't be told apart once written. Unused
    // name places are null and skipped.
    static const Row table[] = {
        {{"FM", "PAC", "PR"}, "BB08"},       {{"FMN", nullptr, nullptr}, "B208"}, {{"AM", nullptr, nullptr}, "9B08"},
        {{"AMN", nullptr, nullptr}, "8208"}, {{"LSB", nullptr, nullptr}, "1A08"}, {{"USB", "RTT", nullptr}, "1B08"},
        {{"CW", nullptr, nullptr}, "5B08"},  {{"CWR", nullptr, nullptr}, "5E48"}, {{"CWN", nullptr, nullptr}, "5208"},
    };
    const QString t = text.trimmed();
    for (const Row &row : table)
        for (const char *name : row.names) {
            if (!name)
                continue;
            const QString upper = QLatin1String(name);
            // Each mode in upper or in lower case, never mixed.
            if (t == upper || t == upper.toLower())
                return QByteArray::fromHex(row.code);
        }
    return std::nullopt;
}

std::optional<quint8> shiftCode(const QString &text)
{
    const QString t = text.trimmed();
    // Blank is a valid offset with a code of its own, not an error. Memory rows of the kinds
    // without an offset field end up here.
    if (t.isEmpty())
        return quint8(0x03);
    static const QStringList sizes = {QStringLiteral("0.1"), QStringLiteral("0.6"), QStringLiteral("1.0"),
                                      QStringLiteral("1.6"), QStringLiteral("5.0"), QStringLiteral("7.6")};
    // A sign and a listed size are both required, so "0.6" is refused. The code keeps only the
    // sign: "-0.6" and "-7.6" both give 43.
    if (t.size() == 4 && sizes.contains(t.mid(1))) {
        if (t.at(0) == QLatin1Char('-'))
            return quint8(0x43);
        if (t.at(0) == QLatin1Char('+'))
            return quint8(0x83);
    }
    return std::nullopt;
}

std::optional<Target> targetOf(const QString &name)
{
    using Kind = Target::Kind;
    if (name == QLatin1String("VFO-L"))
        return Target{Kind::VfoRange, kVfoLowStart, 0};
    if (name == QLatin1String("VFO-U"))
        return Target{Kind::VfoRange, kVfoHighStart, 1};
    // Rules out 0, leading zeros and numbers of three digits; the upper limits are checked below
    // because they differ for the two kinds.
    static const QRegularExpression channel(QStringLiteral("^(SAT-)?([1-9]\\d?)$"));
    const QRegularExpressionMatch m = channel.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    const int n = m.captured(2).toInt();
    if (m.capturedLength(1) > 0) {
        if (n > kSatCount)
            return std::nullopt;
        // SAT-12 starts at 1730 + 18 * 11 = 1928.
        return Target{Kind::Satellite, kSatStart + kSatBytes * (n - 1), n - 1};
    }
    if (n > kChannelCount)
        return std::nullopt;
    // Channel 78 starts at 530 + 15 * 77 = 1685 and ends right before VFO-L at 1700. A change to a
    // count or a record size would make the areas overlap or leave a gap.
    return Target{Kind::Standard, kChannelStart + kChannelBytes * (n - 1), n - 1};
}

QStringList targetNames()
{
    // Has to stay in step with targetOf(), which must accept each name listed here.
    QStringList out;
    for (int n = 1; n <= kChannelCount; ++n)
        out << QString::number(n);
    out << QStringLiteral("VFO-L") << QStringLiteral("VFO-U");
    for (int n = 1; n <= kSatCount; ++n)
        out << QStringLiteral("SAT-%1").arg(n);
    return out;
}

// Checks first that the entry suits the target, then its texts, and returns at the first refusal
// with an empty record. A caller has to look at the refusal before using the bytes.
Encoded encodeRecord(const Target &target, const ChannelEntry &entry)
{
    auto refused = [](const QString &why) { return Encoded{{}, why}; };
    const bool sat = target.kind == Target::Kind::Satellite;
    if (entry.vfo1.trimmed().isEmpty())
        return refused(QStringLiteral("Channel entry is empty ! Cannot save !"));
    if (sat && entry.vfo2.trimmed().isEmpty())
        return refused(QStringLiteral("Channel entry is not a satellite memory ! Cannot save !"));
    // Unlike vfo1, the second frequency is not trimmed for this test, so blanks alone count as one
    // and the entry is refused.
    if (target.kind == Target::Kind::VfoRange && !entry.vfo2.isEmpty())
        return refused(QStringLiteral("Channel entry is not a single memory ! Cannot save !"));
    if (target.kind == Target::Kind::Standard && !entry.vfo2.isEmpty())
        return refused(QStringLiteral("Channel entry is not a single memory ! Cannot save to standard channel !"));

    const std::optional<QByteArray> freq1 = packFrequency(entry.vfo1);
    if (!freq1)
        return refused(QStringLiteral("Frequency %1 is not a valid frequency ! Cannot save !").arg(entry.vfo1));
    const std::optional<QByteArray> mode1 = modeCode(entry.mode1);
    if (!mode1)
        return refused(QStringLiteral("Mode \"%1\" is not a known mode ! Cannot save !").arg(entry.mode1));
    const std::optional<quint8> shift = shiftCode(entry.offset);
    if (!shift)
        return refused(QStringLiteral("Offset \"%1\" is not a known offset ! Cannot save !").arg(entry.offset));

    // Shift, frequency, mode and four zero bytes make the 11 bytes common to both layouts.
    // "145.500.000", "FM" and "-0.6" give 43 14 55 00 00 BB 08 00 00 00 00.
    QByteArray record;
    record += char(*shift);
    record += *freq1;
    record += *mode1;
    record += QByteArray(4, '\0');
    if (!sat) {
        // A single record repeats its frequency in the last four bytes, which brings it to the 15
        // of kChannelBytes.
        record += *freq1;
        return Encoded{record, {}};
    }
    const std::optional<QByteArray> freq2 = packFrequency(entry.vfo2);
    if (!freq2)
        return refused(QStringLiteral("Frequency %1 is not a valid frequency ! Cannot save !").arg(entry.vfo2));
    const std::optional<QByteArray> mode2 = modeCode(entry.mode2);
    if (!mode2)
        return refused(QStringLiteral("Mode \"%1\" is not a known mode ! Cannot save !").arg(entry.mode2));
    record += *freq2;
    record += *mode2;
    // Second frequency, second mode and this zero byte bring the record to the 18 of kSatBytes.
    record += '\0';
    return Encoded{record, {}};
}

// ---- The lists --------------------------------------------------------------------------------------------

namespace {

// The cast keeps bytes from 80 up from being taken as negative numbers where char is signed.
QString hexByte(char b) { return QStringLiteral("%1").arg(quint8(b), 2, 16, QLatin1Char('0')).toUpper(); }

// One row: the bytes from `start` (0-based), `count` of them or as many as the file has, each
// followed by a blank where `blankAfter` says so (places counted from 1).
QString rowText(const QByteArray &file, qsizetype start, int count, bool (*blankAfter)(int))
{
    QString out;
    // The second condition ends a row at the end of the file, so a cut-off file shows a shorter
    // last row.
    for (int k = 1; k <= count && start + k - 1 < file.size(); ++k) {
        out += hexByte(file.at(start + k - 1));
        if (blankAfter(k))
            out += QLatin1Char(' ');
    }
    return out;
}

// Keeps the four bytes of a frequency together: 43 14550000 BB 08 00 00 00 00 14550000.
bool channelBlank(int k) { return k == 1 || (k >= 5 && k <= 11); }
// As above for the first 15 bytes, then the second mode and the closing byte stand apart. The row
// ends in a blank, which a raw row does not.
bool satBlank(int k) { return k == 1 || (k >= 5 && k <= 11) || k >= 15; }
bool rawBlank(int k) { return k < 18; }

QString label(int n) { return QStringLiteral("Channel %1:    ").arg(n, 3, 10, QLatin1Char('0')); }

}  // namespace

QStringList listRows(const QByteArray &file, Area area)
{
    QStringList rows;
    auto add = [&](int first, int count, int bytes, bool (*blank)(int)) {
        for (int n = 1; n <= count; ++n) {
            // Turns the position into an index: standard channel 2 starts at 530 - 1 + 15 = 544.
            const qsizetype start = first - 1 + qsizetype(bytes) * (n - 1);
            if (start >= file.size())
                break;
            rows << label(n) + rowText(file, start, bytes, blank);
        }
    };
    switch (area) {
    case Area::Standard:
        add(kChannelStart, kChannelCount, kChannelBytes, channelBlank);
        break;
    case Area::Satellite:
        add(kSatStart, kSatCount, kSatBytes, satBlank);
        break;
    case Area::VfoRange:
        // The two VFO records lie next to each other, 1700 + 15 = 1715, so one run of two rows
        // covers both. They are labelled as channels 001 and 002.
        add(kVfoLowStart, 2, kChannelBytes, channelBlank);
        break;
    case Area::Raw:
        // 160 full rows cover 2880 bytes, so for a file of 2881 bytes row 161 holds the checksum
        // alone.
        for (int n = 1; n <= kRawRows; ++n) {
            const qsizetype start = qsizetype(kSatBytes) * (n - 1);
            if (start >= file.size())
                break;
            rows << QStringLiteral("%1 ").arg(n, 3, 10, QLatin1Char('0')) + rowText(file, start, kSatBytes, rawBlank);
        }
        break;
    }
    return rows;
}

// ---- Memory sources --------------------------------------------------------------------------------------

const QList<Bank> &banks()
{
    static const QList<Bank> table = {
        {"70cm", "List070m", RowKind::Single},
        {"2m", "List2m", RowKind::Single},
        {"6m", "List6m", RowKind::Single},
        {"10m", "List10m", RowKind::Single},
        {"12m", "List12m", RowKind::Single},
        {"15m", "List15m", RowKind::Single},
        {"17m", "List17m", RowKind::Single},
        {"20m", "List20m", RowKind::Single},
        {"30m", "List30m", RowKind::Single},
        {"40m", "List40m", RowKind::Single},
        {"80m", "List80m", RowKind::Single},
        {"160m", "List160m", RowKind::Single},
        {"priv", "ListPRIV", RowKind::Single},
        {"priv2", "ListPRIV2", RowKind::Single},
        {"broadcast", "ListBC", RowKind::Single},
        {"beacon", "ListBEACON", RowKind::Single},
        {"sat", "ListSAT", RowKind::TwoFrequency},
        {"cross", "ListCROSS", RowKind::TwoFrequency},
        {"hf-repeater", "ListREPhf", RowKind::Repeater},
        {"vhf-repeater", "ListREPvhf", RowKind::Repeater},
        {"uhf-repeater", "ListREPuhf", RowKind::Repeater},
    };
    return table;
}

std::optional<Bank> bankOf(const QString &item)
{
    // The item has to match exactly, capitals included. The copy returned stays usable because its
    // texts are string literals.
    for (const Bank &b : banks())
        if (item == QLatin1String(b.item))
            return b;
    return std::nullopt;
}

ChannelEntry entryFromFields(RowKind kind, const QStringList &fields)
{
    // Values in select order; "nr" first, "skip" last.
    const int needed = kind == RowKind::Single ? 4 : kind == RowKind::Repeater ? 5 : 6;
    // The number needed is one more than the last index read below. "skip" is not read, so a row
    // without it is still accepted.
    if (fields.size() < needed)
        return {};
    ChannelEntry e;
    e.vfo1 = fields.at(1).left(kFreqChars);
    e.mode1 = fields.at(2).left(kModeChars);
    switch (kind) {
    case RowKind::Single:
        e.descript = fields.at(3).left(kDescriptChars);
        break;
    case RowKind::Repeater:
        e.offset = fields.at(3).left(kOffsetChars);
        e.descript = fields.at(4).left(kDescriptChars);
        break;
    case RowKind::TwoFrequency:
        e.vfo2 = fields.at(3).left(kFreqChars);
        e.mode2 = fields.at(4).left(kModeChars);
        e.descript = fields.at(5).left(kDescriptChars);
        break;
    }
    // The fields are cut before this test, so a frequency that starts after 11 blanks counts as
    // missing. encodeRecord() refuses the empty entry returned here.
    if (e.vfo1.trimmed().isEmpty() || (kind == RowKind::TwoFrequency && e.vfo2.trimmed().isEmpty()))
        return {};
    return e;
}

}  // namespace pelorin::clone
