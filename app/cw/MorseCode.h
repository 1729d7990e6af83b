// The keying tables and the sidetone: key names to dot-dash strings (international Morse with the
// German umlauts and prosigns, and the Japanese Wabun code), and the tone of one element.
#pragma once

#include <QString>
#include <QVector>

#include <optional>
#include <span>

namespace pelorin::cw {

// One entry of a keying table: its key name and its elements, '.' a dot and '-' a dash.
struct CodeEntry {
    const char *name;  // UTF-8
    const char *elements;
};

enum class Table { International, Wabun };

std::span<const CodeEntry> morseTable();
std::span<const CodeEntry> wabunTable();
// The elements of a key name, matched whole and exactly (case and blanks count); nullopt for a name
// that the table does not hold.
std::optional<QString> elementsOf(Table table, const QString &name);

// The sidetone of one element: a sine of `frequency` Hz lasting `duration` s at `sampleRate`
// samples/s, at 70 % of full scale, with a linear fade over its last 40 samples. The sample count is
// duration x rate rounded to even; below 1 the buffer is empty. Frequency 0 gives silence.
QVector<qint16> makeTone(float frequency, float duration, int sampleRate);

// The samples of a dot of `dot` 1/300 s, and of a dash of `dash` 1/100 s, at 44100 samples/s.
constexpr int kSampleRate = 44100;
inline qint64 dotSamples(int dot) { return qint64(dot) * 147; }
inline qint64 dashSamples(int dash) { return qint64(dash) * 441; }

}  // namespace pelorin::cw
