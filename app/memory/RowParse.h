// Reading the rows of the single-frequency, repeater and two-frequency memory lists. A row is its
// fields joined by single blanks; it is split at those blanks, so a mode of two or three letters never
// moves the fields after it. The frequency is the row's dotted text up to its first blank.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pelorin::memory {

// The frequency in Hz of a frequency text as the memory tables store it ("145.500.000", "14.200.000",
// "1.600.000", and "153.000" in kilohertz below 1 MHz); nothing for a text no frame can carry.
std::optional<qint64> rowFrequencyHz(const QString &frequency);

// Splits a row at its blanks into `count` pieces, the last holding the rest of the row as it stands
// (empty pieces where the row ends early or two blanks meet).
QStringList splitRow(const QString &row, int count);

// The frequency and the mode as the first channel line shows them: the frequency, a blank and the
// mode in three columns ("145.500.000 FM ", "14.200.000 USB").
QString channelText(const QString &frequency, const QString &mode);

// A broadcast, beacon or private row: frequency, mode and description.
struct SingleRow {
    QString frequency, mode, text;
};
// A repeater row: frequency, mode, offset code and description.
struct RepeaterRow {
    QString frequency, mode, offset, text;
};
// A satellite or crossband row: the receive (VFO1) and transmit (VFO2) frequencies and modes and the
// description.
struct TwoFrequencyRow {
    QString rxFrequency, rxMode, txFrequency, txMode, text;
};

// Each reader gives nothing for a row whose frequencies are not all frequencies.
std::optional<SingleRow> readSingleRow(const QString &row);
std::optional<RepeaterRow> readRepeaterRow(const QString &row);
std::optional<TwoFrequencyRow> readTwoFrequencyRow(const QString &row);

}  // namespace pelorin::memory
