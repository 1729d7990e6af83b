/*
 * Cuts memory list rows into fields and lets a row through only when its frequencies can be packed
 * for a CAT frame. Modes, offset codes and descriptions pass unchecked.
 */
#include "memory/RowParse.h"

#include "core/CatFrame.h"

namespace pelorin::memory {

std::optional<qint64> rowFrequencyHz(const QString &frequency)
{
    // Packing is itself the validity test, so the readers refuse what the packer refuses.
    const auto packed = cat::packFrequency(frequency, cat::Vfo::Main, cat::FreqTextKind::Display);
    if (!packed)
        return std::nullopt;
    return packed->hz;
}

QStringList splitRow(const QString &row, int count)
{
    QStringList out;
    qsizetype from = 0;
    for (int i = 0; i + 1 < count; ++i) {
        // A missing blank leaves `from` at size + 1: "145.500.000" split into 3 gives that text
        // and two empty pieces.
        if (from > row.size()) {
            out.push_back(QString());
            continue;
        }
        qsizetype blank = row.indexOf(QLatin1Char(' '), from);
        if (blank < 0)
            blank = row.size();
        out.push_back(row.mid(from, blank - from));
        from = blank + 1;
    }
    out.push_back(from < row.size() ? row.mid(from) : QString());
    return out;
}

QString channelText(const QString &frequency, const QString &mode)
{
    // Padding, then cutting, fixes the width: "FM" gains one blank, a four-letter mode loses its
    // last letter.
    return (frequency + QLatin1Char(' ') + mode + QStringLiteral("   ")).left(frequency.size() + 4);
}

std::optional<SingleRow> readSingleRow(const QString &row)
{
    const QStringList p = splitRow(row, 3);
    if (!rowFrequencyHz(p[0]))
        return std::nullopt;
    return SingleRow{p[0], p[1], p[2]};
}

std::optional<RepeaterRow> readRepeaterRow(const QString &row)
{
    const QStringList p = splitRow(row, 4);
    if (!rowFrequencyHz(p[0]))
        return std::nullopt;
    return RepeaterRow{p[0], p[1], p[2], p[3]};
}

std::optional<TwoFrequencyRow> readTwoFrequencyRow(const QString &row)
{
    const QStringList p = splitRow(row, 5);
    // Indexing needs no size check, since splitRow returns five pieces even for a short row.
    if (!rowFrequencyHz(p[0]) || !rowFrequencyHz(p[2]))
        return std::nullopt;
    return TwoFrequencyRow{p[0], p[1], p[2], p[3], p[4]};
}

}  // namespace pelorin::memory
