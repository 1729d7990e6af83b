// The transceiver's memory image as its clone function sends and takes it, and the clone files that
// hold it: the layout (positions counted from 1, as the lists and records name them), the checksum,
// the channel records the editor writes, the rows the editor lists and the channel entry it fills.
// Of the image only the channel records and the checksum byte are read or written; every other byte
// goes from the transceiver to the file and back unchanged.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace pelorin::clone {

inline constexpr int kImageSize = 2881;  // the last byte is the checksum
inline constexpr int kChannelCount = 78;
inline constexpr int kSatCount = 12;
inline constexpr int kChannelBytes = 15;
inline constexpr int kSatBytes = 18;
inline constexpr int kChannelStart = 530;  // standard channel n at 530 + 15 (n - 1)
inline constexpr int kVfoLowStart = 1700;
inline constexpr int kVfoHighStart = 1715;
inline constexpr int kSatStart = 1730;  // SAT-n at 1730 + 18 (n - 1)
inline constexpr int kRawRows = 161;    // the raw list: 161 rows of 18 bytes

// The checksum of positions 1..2880 of `image`: the low 8 bits of their sum without position 5,
// less 72. Positions the image lacks count as 0.
quint8 checksum(const QByteArray &image);
// The image is at least 2881 bytes and byte 2881 is the checksum of the ones before it.
bool isConsistent(const QByteArray &image);
// Byte 2881 made the checksum of the bytes before it (the image is at least 2881 bytes).
void renewChecksum(QByteArray &image);

// The clone file name test: the name's last three characters are exactly "hex" or exactly "HEX".
bool isCloneFileName(const QString &path);

// A frequency text as the records take it: one to three digits, a dot and two groups of three
// digits ("7.050.000", "145.500.000"). Four packed-BCD bytes of 10 Hz, most significant first (the
// 1 Hz digit is dropped); nothing for any other text.
std::optional<QByteArray> packFrequency(const QString &text);
// The two mode code bytes for a mode text, trimmed ("FM" or "fm", "PAC", "RTT", ...); nothing for a
// text the table does not list.
std::optional<QByteArray> modeCode(const QString &text);
// The shift code for an offset text, trimmed ("" 03, "-0.6" 43, "+0.6" 83, ...); nothing for a text
// the table does not list.
std::optional<quint8> shiftCode(const QString &text);

// The channels a record can be written to, by the names the target box lists.
struct Target {
    enum class Kind { Standard, VfoRange, Satellite };
    Kind kind = Kind::Standard;
    int position = 0;  // of the record's first byte
    int row = 0;       // 0-based row of the target's list
};
// "1" to "78", "VFO-L", "VFO-U", "SAT-1" to "SAT-12"; nothing for any other text.
std::optional<Target> targetOf(const QString &name);
// The 92 target names in the target box's order.
QStringList targetNames();

// The six fields of the editor's channel entry.
struct ChannelEntry {
    QString vfo1, mode1, vfo2, mode2, offset, descript;
    bool operator==(const ChannelEntry &) const = default;
};

// A channel entry turned into a record for `target`: the bytes, or why the entry is refused (the
// message shown). The entry's texts are taken as they stand (the editor trims them first).
struct Encoded {
    QByteArray record;
    QString refusal;
};
Encoded encodeRecord(const Target &target, const ChannelEntry &entry);

// ---- The lists --------------------------------------------------------------------------------------------

enum class Area { Standard, Satellite, VfoRange, Raw };
// The rows of one list for the bytes of a clone file (the file from its first byte on). A row whose
// bytes lie past the end of the file shows the bytes there are; rows wholly past it are left out.
QStringList listRows(const QByteArray &file, Area area);

// ---- Memory sources --------------------------------------------------------------------------------------

// The memory banks the entry takes rows from, as the bank box lists them, with the main window's
// list each names and the kind of row it holds.
enum class RowKind { Single, TwoFrequency, Repeater };
struct Bank {
    const char *item;
    const char *list;
    RowKind kind;
};
const QList<Bank> &banks();
std::optional<Bank> bankOf(const QString &item);
// The channel entry for a memory row, from the record's values in select order (single: nr,
// frequenzy, mode, text, skip; two-frequency: nr, frequenzy, mode, frequenzy2, mode2, text, skip;
// repeater: nr, frequenzy, mode, offset, text, skip). A row with fewer values than its kind has, or
// without its frequencies, gives an empty entry. Each field is cut to the length the entry takes.
ChannelEntry entryFromFields(RowKind kind, const QStringList &fields);

// The longest text each field of the entry takes.
inline constexpr int kFreqChars = 11, kModeChars = 3, kOffsetChars = 4, kDescriptChars = 15;

}  // namespace pelorin::clone
