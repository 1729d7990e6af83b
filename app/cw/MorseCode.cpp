/*
 * Looks up the dots and dashes of a named character in one of two fixed tables, and computes the
 * sidetone samples of a mark. The two halves share no state: elementsOf() searches constant data,
 * and makeTone() works from its arguments alone. Element lengths are left to the caller, which
 * gets a string of '.' and '-' and asks for a tone by its duration.
 */
#include "cw/MorseCode.h"

#include <cmath>

namespace pelorin::cw {

namespace {

// Names are unique here, elements are not: "+" and "AR" are both ".-.-.", so a search by elements
// would depend on the order of the entries.
constexpr CodeEntry kMorse[] = {
    {"A", ".-"},        {"B", "-..."},      {"C", "-.-."},      {"D", "-.."},    {"E", "."},        {"F", "..-."},
    {"G", "--."},       {"H", "...."},      {"I", ".."},        {"J", ".---"},   {"K", "-.-"},      {"L", ".-.."},
    {"M", "--"},        {"N", "-."},        {"O", "---"},       {"P", ".--."},   {"Q", "--.-"},     {"R", ".-."},
    {"S", "..."},       {"T", "-"},         {"U", "..-"},       {"V", "...-"},   {"W", ".--"},      {"X", "-..-"},
    {"Y", "-.--"},      {"Z", "--.."},      {"0", "-----"},     {"1", ".----"},  {"2", "..---"},    {"3", "...--"},
    {"4", "....-"},     {"5", "....."},     {"6", "-...."},     {"7", "--..."},  {"8", "---.."},    {"9", "----."},
    {"?", "..--.."},    {",", "--..--"},    {".", ".-.-.-"},    {":", "---..."}, {";", "-.-.-"},    {"/", "-..-."},
    {"-", "-....-"},    {"'", ".----."},    {"+", ".-.-."},     {"_", "..--.-"}, {"=", "-...-"},    {"#", "........"},
    {"\u00DC", "..--"}, {"\u00C4", ".-.-"}, {"\u00D6", "---."}, {"EB", ".-..."}, {"BK", "-...-.-"}, {"BT", "-...-"},
    {"SK", "...-.-"},   {"KN", "-.--."},    {"VE", "...-."},    {"KA", "-.-.-"}, {"AR", ".-.-."},   {"AS", ".-..."},
};

// Digits and a few signs stand here under plain names, the rest under "JAP_" ones. A plain "?" or
// "A" is not found, as elementsOf() does not turn to the other table.
constexpr CodeEntry kWabun[] = {
    {"JAP_A", "--.--"},  {"JAP_I", ".-"},      {"JAP_U", "..-"},    {"JAP_E", "-.---"},    {"JAP_O", ".-..."},
    {"JAP_KA", ".-.."},  {"JAP_KI", "-.-.."},  {"JAP_KU", "...-"},  {"JAP_KE", "-.--"},    {"JAP_KO", "----"},
    {"JAP_SA", "-.-.-"}, {"JAP_SHI", "--.-."}, {"JAP_SU", "---.-"}, {"JAP_SE", ".---."},   {"JAP_SO", "---."},
    {"JAP_TA", "-."},    {"JAP_CHI", "..-."},  {"JAP_TU", ".--."},  {"JAP_TE", ".-.--"},   {"JAP_TO", "..-.."},
    {"JAP_NA", ".-."},   {"JAP_NI", "-.-."},   {"JAP_NU", "...."},  {"JAP_NE", "--.-"},    {"JAP_NO", "..--"},
    {"JAP_HA", "-..."},  {"JAP_HI", "--..-"},  {"JAP_FU", "--.."},  {"JAP_HE", "."},       {"JAP_HO", "-.."},
    {"JAP_MA", "-..-"},  {"JAP_MI", "..-.-"},  {"JAP_MU", "-"},     {"JAP_ME", "-...-"},   {"JAP_MO", "-..-."},
    {"JAP_YA", ".--"},   {"JAP_YU", "-..--"},  {"JAP_YO", "--"},    {"JAP_RA", "..."},     {"JAP_RI", "--."},
    {"JAP_RU", "-.--."}, {"JAP_RE", "---"},    {"JAP_RO", ".-.-"},  {"JAP_WA", "-.-"},     {"JAP_WO", ".---"},
    {"JAP_NN", ".-.-."}, {"JAP_N", ".-.-."},   {"JAP_,", ".."},     {"JAP_.", "..--."},    {"JAP_?", "..--.."},
    {"JAP_:", "---..."}, {"JAP_;", "-.-.-"},   {"JAP_/", "-..-."},  {"JAP_-", "-....-"},   {"JAP_'", ".----."},
    {"JAP_+", ".-.-."},  {"JAP__", "..--.-"},  {"JAP_=", "-...-"},  {"JAP_#", "........"}, {"+", ".-.-."},
    {"=", "-...-"},      {"/", "-..-."},       {"<", "-..---"},     {">", "...-."},        {"0", "-----"},
    {"1", ".----"},      {"2", "..---"},       {"3", "...--"},      {"4", "....-"},        {"5", "....."},
    {"6", "-...."},      {"7", "--..."},       {"8", "---.."},      {"9", "----."},
};

}  // namespace

std::span<const CodeEntry> morseTable() { return kMorse; }
std::span<const CodeEntry> wabunTable() { return kWabun; }

std::optional<QString> elementsOf(Table table, const QString &name)
{
    // The match is exact, case included: "a" finds nothing. Names are read as UTF-8 because of the
    // umlauts.
    for (const CodeEntry &e : table == Table::International ? morseTable() : wabunTable())
        if (name == QString::fromUtf8(e.name))
            return QString::fromLatin1(e.elements);
    return std::nullopt;
}

QVector<qint16> makeTone(float frequency, float duration, int sampleRate)
{
    // Every step in double precision; "rounded" is to nearest, halves to even.
    const double product = double(duration) * double(sampleRate);
    // Negating the comparison refuses NaN as well; the upper bound keeps the count within qint32.
    if (!(product >= 0.5) || product > 2147483647.0)
        return {};
    const qint32 n = qint32(std::nearbyint(product));
    // A product of exactly 0.5 passes the check above but rounds to the even 0.
    if (n < 1)
        return {};
    QVector<qint16> samples(n);
    const double amplitude = 70.0 / 100.0 * 32767.0;
    float fade = 1.0f;
    for (qint32 i = 1; i <= n; ++i) {
        qint16 s = 0;
        if (frequency != 0.0f) {
            // q is the number of samples per radian: 800 Hz at 8000 samples a second has 10
            // samples a period, so q is about 1.59. A frequency of 0 skips this and gives silence
            // of the same length.
            const double q = double(sampleRate) / double(frequency) / 6.2831853;
            s = qint16(std::nearbyint(std::sin(double(i) / q) * amplitude));
        }
        // The last 40 samples fade, so that the tone does not break off with a click: of 480,
        // samples 441 to 480 are scaled from 1 down to 0.025. A tone under 40 samples fades from
        // its first one and ends at a higher factor. toneOfMark() in the keying worker fades a cut
        // tone in the same steps; change both together.
        if (i > n - 40) {
            s = qint16(std::nearbyint(double(float(s)) * double(fade)));
            fade = float(double(fade) - 1.0 / 40.0);
        }
        samples[i - 1] = s;
    }
    return samples;
}

}  // namespace pelorin::cw
