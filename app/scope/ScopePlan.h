// The band scope's channel plan and its tables: the thirteen step sizes (shared with the main window's
// kHz step), the 32 rows of the S-meter bar, the test panel's levels, the dotted frequency text of the
// scale and the one way a channel reaches the transceiver.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace pelorin {

class Radio;

namespace scope {

inline constexpr int kChannels = 300;
inline constexpr int kCentreChannel = 150;
// Twips per pixel of the scope's drawing.
inline constexpr int kTwipsPerPixel = 15;
// One wait of a sweep or a click: a little over 1/44 s.
inline constexpr int kWaitMs = 23;

// Colours as the window keeps them: &H800000nn is the system colour nn, any other value &H00BBGGRR.
using Colour = std::uint32_t;
inline constexpr Colour kMarkerIdle = 0x80000012;  // button text: an ordinary position mark
inline constexpr Colour kHighlight = 0x80000005;   // window background: the marker, the pointed column
inline constexpr Colour kFixedMark = 0x80000000;   // scroll bars: the marks under the scale labels
inline constexpr Colour kWorkspace = 0x8000000C;   // application workspace: a previous bar restored
inline constexpr Colour kBlack = 0x00000000;
inline constexpr Colour kYellow = 0x0000FFFF;
inline constexpr Colour kRed = 0x000000FF;
inline constexpr Colour kLevelColour = 0x00FFC0C0;  // the two level labels as laid out
inline constexpr Colour kGrey = 0x00808080;         // CHB and CHC as laid out

// One step option: its caption, the step stored under "KHZ" "Step" (also the scope's step), the
// main window's step caption and the span the scope then covers.
struct StepOption {
    const char *name;     // Option38 ...
    const char *caption;  // "0.1"
    const char *stored;   // "100"
    const char *stepPic;  // "KHZ-STEP: 0.1 khz"
    const char *span;     // "+/- 15.0 khz"
};
inline constexpr int kStepCount = 13;
// In the order of the step sizes, 0.1 kHz first.
const std::array<StepOption, kStepCount> &stepOptions();
// The option whose stored step is exactly `stored`.
std::optional<int> stepOptionOf(const QString &stored);
// The option the scope takes when the stored step is missing or not one of the table's: "1.0".
inline constexpr int kFallbackStep = 3;

// One row of the bar table: the height of the bar for an S reading and its colour rule.
enum class BarRule { Normal, Yellow, Red };
struct BarRow {
    const char *meterText;  // the main window's meter text of the reading
    int height;             // twips
    BarRule rule;
};
inline constexpr int kBarRows = 32;
const std::array<BarRow, kBarRows> &barRows();

// The test panel's 21 levels: caption, and the height and top they give every bar of one array.
struct TestLevel {
    const char *name;     // cmd0 ... cmd96
    const char *caption;  // "S - 0,0" ...
    int height, top;
};
inline constexpr int kTestLevels = 21;
const std::array<TestLevel, kTestLevels> &testLevels();

// The transceiver tunes this frequency: 100 kHz .. 512 MHz.
bool inRange(qint64 hz);
// The scale's dotted text of a frequency in Hz: ddd.ddd.ddd, dd.ddd.ddd, d.ddd.ddd or .ddd.ddd below
// 1 MHz. Empty for a frequency the transceiver cannot tune (below 100 kHz, negative, too many digits):
// no channel or label shows a frequency that does not exist.
QString dottedText(qint64 hz);

// Tunes the main VFO to a channel's frequency through the radio's one set-frequency command; nothing
// (false) outside the transceiver's range.
bool tuneChannel(Radio &radio, qint64 hz);

}  // namespace scope
}  // namespace pelorin
