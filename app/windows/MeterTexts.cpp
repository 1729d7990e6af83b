/*
 * Turns the radio's raw receive and transmit status numbers into meter captions and bars of 'I'
 * marks. Two 32-row tables are indexed by status, and bar() lends out strings built once, so the
 * S-meter functions return references and views without building text. shownFor() joins the
 * pieces: it tests the transmit reading first and comes to the receive reading only when that one
 * is outside 1..127.
 */
#include "windows/MeterTexts.h"

#include "core/Radio.h"

#include <array>

namespace pelorin::meters {

namespace {

struct MeterRow {
    const char *text;
    int bar;
};

// The row is the status modulo 32. Each bar length has to stay below 64, the number of strings
// bar() holds; the longest here is 61.
const MeterRow kSMeter[32] = {
    {"S-METER: S 0.0", 0},      {"S-METER: S 0.25", 1},     {"S-METER: S 0.5", 2},      {"S-METER: S 1.0", 4},
    {"S-METER: S 1.5", 6},      {"S-METER: S 2.0", 8},      {"S-METER: S 2.5", 10},     {"S-METER: S 3.0", 12},
    {"S-METER: S 3.5", 14},     {"S-METER: S 4.0", 16},     {"S-METER: S 4.5", 18},     {"S-METER: S 5.0", 20},
    {"S-METER: S 5.5", 22},     {"S-METER: S 6.0", 24},     {"S-METER: S 6.5", 26},     {"S-METER: S 7.0", 29},
    {"S-METER: S 7.5", 31},     {"S-METER: S 8.0", 34},     {"S-METER: S 8.5", 36},     {"S-METER: S 9.0", 38},
    {"S-METER: S 9 +5db", 39},  {"S-METER: S 9 +10db", 40}, {"S-METER: S 9 +15db", 41}, {"S-METER: S 9 +20db", 42},
    {"S-METER: S 9 +25db", 44}, {"S-METER: S 9 +30db", 47}, {"S-METER: S 9 +35db", 49}, {"S-METER: S 9 +40db", 52},
    {"S-METER: S 9 +45db", 54}, {"S-METER: S 9 +50db", 56}, {"S-METER: S 9 +55db", 59}, {"S-METER: S 9 +60db", 61},
};

// Row 0 has no text because isPower() lets only 1..31 reach the table.
const char *const kPowerText[32] = {
    nullptr,
    "P-METER: 0.5 WATT",
    "P-METER: 1 WATT",
    "P-METER: 2.5 WATT",
    "P-METER: 3.75 WATT",
    "P-METER: 5 WATT",
    "P-METER: 6 WATT",
    "P-METER: 7.5 WATT",
    "P-METER: 8.75 WATT",
    "P-METER: 10 WATT",
    "P-METER: 12 WATT",
    "P-METER: 13.5 WATT",
    "P-METER: 15 WATT",
    "P-METER: 16 WATT",
    "P-METER: 18 WATT",
    "P-METER: 20 WATT",
    "P-METER: 25 WATT",
    "P-METER: 30 WATT",
    "P-METER: 35 WATT",
    "P-METER: 40 WATT",
    "P-METER: 45 WATT",
    "P-METER: 50 WATT",
    "P-METER: 55 WATT",
    "P-METER: 60 WATT",
    "P-METER: 65 WATT",
    "P-METER: 70 WATT",
    "P-METER: 75 WATT",
    "P-METER: 80 WATT",
    "P-METER: 85 WATT",
    "P-METER: 90 WATT",
    "P-METER: 95 WATT",
    "P-METER: 100 WATT",
};

// A meter bar of n marks; the bars are made once.
const QString &bar(int n)
{
    static const std::array<QString, 64> bars = [] {
        std::array<QString, 64> b;
        for (int i = 0; i < int(b.size()); ++i)
            b[size_t(i)] = QString(i, QLatin1Char('I'));
        return b;
    }();
    // n is not checked and must be 0..63. The array is static, so the reference stays good after
    // the call.
    return bars[size_t(n)];
}

bool isPower(int txStatus) { return txStatus >= 1 && txStatus <= 31; }

}  // namespace

// The second modulo keeps the row in 0..31 for a negative status too: -1 gives -1 + 32 = 31, while
// 42 gives row 10, a bar of 18 marks.
const QString &sBar(int rxStatus) { return bar(kSMeter[(rxStatus % 32 + 32) % 32].bar); }

QLatin1StringView sText(int rxStatus) { return QLatin1StringView(kSMeter[(rxStatus % 32 + 32) % 32].text); }

QString powerBar(int txStatus)
{
    if (!isPower(txStatus))
        return {};
    // Two marks a step up to 28, then one: 28 gives 56, 29 gives 57, 31 gives 59.
    return bar(txStatus <= 28 ? 2 * txStatus : 56 + (txStatus - 28));
}

QLatin1StringView powerText(int txStatus)
{
    return isPower(txStatus) ? QLatin1StringView(kPowerText[txStatus]) : QLatin1StringView();
}

const QString &discCentre()
{
    static const QString centre = QString(41, QLatin1Char(' ')) + QString(8, QLatin1Char('I'));
    return centre;
}

bool squelchOpen(int rxStatus) { return rxStatus >= 32 && (rxStatus <= 63 || rxStatus >= 96); }

Shown shownFor(const Radio &radio, bool fmShown)
{
    Shown s;
    const int tx = radio.lastTxStatus();
    // A reading of 32..127 also ends here, with all four texts empty, because isPower() refuses
    // it.
    if (tx > 0 && tx < 128) {
        s.pometer = powerBar(tx);
        s.digital = powerText(tx);
        return s;
    }
    const int rx = radio.lastRxStatus();
    if (rx < 0)
        return s;
    s.smeter = sBar(rx);
    s.digital = sText(rx);
    if (!squelchOpen(rx) && fmShown && !radio.satOn())
        s.disc = discCentre();
    return s;
}

}  // namespace pelorin::meters
