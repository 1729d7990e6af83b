/*
 * Holds the scope's fixed tables and its frequency rules. Each table is built on the first call
 * and handed out by const reference, so the returned reference stays valid for the rest of the
 * program's run. Row numbers carry meaning: the window lays out its step and test buttons by them
 * and passes them back to BandScope. dottedText() and tuneChannel() both rely on inRange() to turn
 * away frequencies outside the radio's limits.
 */
#include "scope/ScopePlan.h"

#include "core/Radio.h"

namespace pelorin::scope {

// The span text is 150 steps to either side, half of the 300 channels: 0.25 kHz * 150 = 37.5 kHz.
// A changed step needs its span text changed as well.
const std::array<StepOption, kStepCount> &stepOptions()
{
    static const std::array<StepOption, kStepCount> table{{
        {"Option38", "0.1", "100", "KHZ-STEP: 0.1 khz", "+/- 15.0 khz"},
        {"Option1", "0.25", "250", "KHZ-STEP:  0.25 khz", "+/- 37.5 khz"},
        {"Option34", "0.5", "500", "KHZ-STEP: 0.5 khz", "+/- 75.0 khz"},
        {"Option14", "1.0", "1000", "KHZ-STEP:  1.0 khz", "+/- 150.0 khz"},
        {"Option33", "5.0", "5000", "KHZ-STEP: 5.0 khz", "+/- 750.0 khz"},
        {"Option29", "6.25", "6250", "KHZ-STEP: 6.25 khz", "+/- 937.5 khz"},
        {"Option25", "10.0", "10000", "KHZ-STEP:  10.0 khz", "+/- 1.5 mhz"},
        {"Option21", "12.5", "12500", "KHZ-STEP:  12.5 khz", "+/- 1.875 mhz"},
        {"Option42", "15.0", "15000", "KHZ-STEP: 15.0 khz", "+/- 2.250 mhz"},
        {"Option46", "20.0", "20000", "KHZ-STEP: 20.0 khz", "+/- 3.0 mhz"},
        {"Option50", "25.0", "25000", "KHZ-STEP: 25.0 khz", "+/- 3.750 mhz"},
        {"Option2", "50.0", "50000", "KHZ-STEP:  50.0 khz", "+/- 7.5 mhz"},
        {"Option4", "100.0", "100000", "KHZ-STEP: 100.0 khz", "+/- 15.0 mhz"},
    }};
    return table;
}

// Compares text, not numbers, so the same value written differently is not found. The caller has
// to deal with the empty result.
std::optional<int> stepOptionOf(const QString &stored)
{
    for (int i = 0; i < kStepCount; ++i)
        if (stored == QLatin1String(stepOptions()[size_t(i)].stored))
            return i;
    return std::nullopt;
}

// Heights rise with the reading: 15 for S 0.0, then 50 more a row from 50 up to 1450, and last
// 1480 and 1500. The rule turns to Yellow at S 6.5 and to Red at S 8.5.
const std::array<BarRow, kBarRows> &barRows()
{
    static const std::array<BarRow, kBarRows> table{{
        {"S-METER: S 0.0", 15, BarRule::Normal},    {"S-METER: S 0.25", 50, BarRule::Normal},
        {"S-METER: S 0.5", 100, BarRule::Normal},   {"S-METER: S 1.0", 150, BarRule::Normal},
        {"S-METER: S 1.5", 200, BarRule::Normal},   {"S-METER: S 2.0", 250, BarRule::Normal},
        {"S-METER: S 2.5", 300, BarRule::Normal},   {"S-METER: S 3.0", 350, BarRule::Normal},
        {"S-METER: S 3.5", 400, BarRule::Normal},   {"S-METER: S 4.0", 450, BarRule::Normal},
        {"S-METER: S 4.5", 500, BarRule::Normal},   {"S-METER: S 5.0", 550, BarRule::Normal},
        {"S-METER: S 5.5", 600, BarRule::Normal},   {"S-METER: S 6.0", 650, BarRule::Normal},
        {"S-METER: S 6.5", 700, BarRule::Yellow},   {"S-METER: S 7.0", 750, BarRule::Yellow},
        {"S-METER: S 7.5", 800, BarRule::Yellow},   {"S-METER: S 8.0", 850, BarRule::Yellow},
        {"S-METER: S 8.5", 900, BarRule::Red},      {"S-METER: S 9.0", 950, BarRule::Red},
        {"S-METER: S 9 +5db", 1000, BarRule::Red},  {"S-METER: S 9 +10db", 1050, BarRule::Red},
        {"S-METER: S 9 +15db", 1100, BarRule::Red}, {"S-METER: S 9 +20db", 1150, BarRule::Red},
        {"S-METER: S 9 +25db", 1200, BarRule::Red}, {"S-METER: S 9 +30db", 1250, BarRule::Red},
        {"S-METER: S 9 +35db", 1300, BarRule::Red}, {"S-METER: S 9 +40db", 1350, BarRule::Red},
        {"S-METER: S 9 +45db", 1400, BarRule::Red}, {"S-METER: S 9 +50db", 1450, BarRule::Red},
        {"S-METER: S 9 +55db", 1480, BarRule::Red}, {"S-METER: S 9 +60db", 1500, BarRule::Red},
    }};
    return table;
}

const std::array<TestLevel, kTestLevels> &testLevels()
{
    static const std::array<TestLevel, kTestLevels> table = [] {
        const char *names[kTestLevels] = {"cmd0",  "cmd05", "cmd10", "cmd15", "cmd20", "cmd25", "cmd30",
                                          "cmd35", "cmd40", "cmd45", "cmd50", "cmd55", "cmd60", "cmd65",
                                          "cmd70", "cmd75", "cmd80", "cmd85", "cmd90", "cmd93", "cmd96"};
        const char *captions[kTestLevels] = {"S - 0,0", "S - 0,5",  "S - 1,0", "S - 1,5", "S - 2,0", "S - 2,5",
                                             "S - 3,0", "S - 3,5",  "S - 4,0", "S - 4,5", "S - 5",   "S - 5,5",
                                             "S - 6,0", "S - 6,5",  "S - 7,0", "S - 7,5", "S - 8,0", "S - 8,5",
                                             "S - 9,0", "S - 9,30", "S - 9+60"};
        std::array<TestLevel, kTestLevels> t{};
        for (int k = 0; k < kTestLevels; ++k) {
            // Each level adds 75 twips, and the top moves up by as much so that the bar keeps
            // standing on 1590: k = 1 gives height 75 and top 1515, k = 20 gives 1500 and 90.
            const int h = 75 * k;
            // "S - 0,0" takes the bars away altogether (top 0, not the base line).
            t[size_t(k)] = {names[k], captions[k], h, k == 0 ? 0 : 1590 - h};
        }
        return t;
    }();
    return table;
}

// Both limits count as in range.
bool inRange(qint64 hz) { return hz >= Radio::kLowestHz && hz <= Radio::kHighestHz; }

QString dottedText(qint64 hz)
{
    if (!inRange(hz))
        return {};
    const QString d = QString::number(hz);
    const int n = int(d.size());
    const int mhz = n - 6;  // 0 .. 3 digits before the first dot
    // For 145500000 there are nine digits, so mhz is 3 and the text is 145.500.000; 7200000 gives
    // 7.200.000. Fewer than six digits would make mhz negative, so the split depends on the range
    // check above.
    return d.left(mhz) + QLatin1Char('.') + d.mid(mhz, 3) + QLatin1Char('.') + d.mid(mhz + 3, 3);
}

// An out-of-range frequency returns false before the radio is called, so the caller can't tell it
// from a tune() that returned false.
bool tuneChannel(Radio &radio, qint64 hz) { return inRange(hz) && radio.tune(cat::Vfo::Main, hz); }

}  // namespace pelorin::scope
