// The program's protocol tables against literal values written from the transceiver's frame table,
// never against themselves: a swapped or mistyped entry fails here even where every other test reads
// its expected bytes from the same table.
#include "core/Radio.h"
#include "modes/ModePart.h"
#include "tests/sim/Ft847Sim.h"
#include "tones/CtcssTones.h"
#include "transmit/ShiftVocabulary.h"

#include <gtest/gtest.h>

#include <QString>

namespace pelorin::test {
namespace {

struct ToneCode {
    const char *tone;
    int code;
};

// The transceiver's 39 CTCSS tones and their set-tone codes, in ascending order of the tone.
const ToneCode kToneCodes[39] = {
    {"67.0", 0x3F},  {"69.3", 0x39},  {"71.9", 0x1F},  {"74.4", 0x3E},  {"77.0", 0x0F},  {"79.7", 0x3D},
    {"82.5", 0x1E},  {"85.4", 0x3C},  {"88.5", 0x0E},  {"91.5", 0x3B},  {"94.8", 0x1D},  {"97.4", 0x3A},
    {"100.0", 0x0D}, {"103.5", 0x1C}, {"107.2", 0x0C}, {"110.9", 0x1B}, {"114.8", 0x0B}, {"118.8", 0x1A},
    {"123.0", 0x0A}, {"127.3", 0x19}, {"131.8", 0x09}, {"136.5", 0x18}, {"141.3", 0x08}, {"146.2", 0x17},
    {"151.4", 0x07}, {"156.7", 0x16}, {"162.2", 0x06}, {"167.9", 0x15}, {"173.8", 0x05}, {"179.9", 0x14},
    {"186.2", 0x04}, {"192.8", 0x13}, {"203.5", 0x03}, {"210.7", 0x12}, {"218.1", 0x02}, {"225.7", 0x11},
    {"233.6", 0x01}, {"241.8", 0x10}, {"250.3", 0x00},
};

TEST(Tables, CtcssTonesAndTheirCodes)
{
    const auto &rows = tones::CtcssToneTable::rows();
    ASSERT_EQ(rows.size(), std::size(kToneCodes));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(kToneCodes[i].tone);
        EXPECT_STREQ(rows[i].text, kToneCodes[i].tone);
        EXPECT_EQ(rows[i].code, kToneCodes[i].code);
        // The frame that sets it, for each VFO.
        const auto main = Radio::ctcssFrame(cat::Vfo::Main, rows[i].code);
        EXPECT_EQ(main, cat::frame(std::uint8_t(kToneCodes[i].code), 0, 0, 0, 0x0B));
        EXPECT_EQ(Radio::ctcssFrame(cat::Vfo::SatRx, rows[i].code)[4], 0x1B);
        EXPECT_EQ(Radio::ctcssFrame(cat::Vfo::SatTx, rows[i].code)[4], 0x2B);
    }
}

TEST(Tables, TheSimulatorHearsEachCodeAsItsTone)
{
    // The simulator's decoding, which lets frame tests speak of hertz, is pinned by the same list.
    for (const ToneCode &t : kToneCodes) {
        SCOPED_TRACE(t.tone);
        EXPECT_EQ(ft847::ctcssDeciHz(quint8(t.code)), qRound(QString::fromLatin1(t.tone).toDouble() * 10));
    }
    for (int code : {0x20, 0x30, 0x38, 0x40, 0xFF})
        EXPECT_EQ(ft847::ctcssDeciHz(quint8(code)), std::nullopt) << code;
}

TEST(Tables, ModeBytes)
{
    struct Mode {
        const char *caption;
        int byte;
    };
    // Button order: LSB, USB, CW, CW r, AM, FM, CW n, CWr n, AM n, FM n.
    const Mode want[] = {{"LSB", 0x00}, {"USB", 0x01},  {"CW", 0x02},    {"CW r", 0x03}, {"AM", 0x04},
                         {"FM", 0x08},  {"CW n", 0x82}, {"CWr n", 0x83}, {"AM n", 0x84}, {"FM n", 0x88}};
    const auto &rows = ModeTable::rows();
    ASSERT_EQ(rows.size(), std::size(want));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].caption);
        EXPECT_STREQ(rows[i].caption, want[i].caption);
        EXPECT_EQ(rows[i].byte, want[i].byte);
        EXPECT_EQ(ModeTable::forByte(want[i].byte), &rows[i]);
    }
    for (int outside : {0x05, 0x06, 0x07, 0x0A, 0x80, 0x81, 0x85, 0x89, 0xFF, -1})
        EXPECT_EQ(ModeTable::forByte(outside), nullptr) << outside;
}

TEST(Tables, RepeaterOffsetsAndShifts)
{
    struct Offset {
        const char *caption;
        qint64 hz;
        std::uint8_t p2, p3;  // whole megahertz, hundreds of kilohertz
    };
    const Offset want[] = {{"0.1mhz", 100'000, 0x00, 0x01},   {"0.6mhz", 600'000, 0x00, 0x06},
                           {"1.0mhz", 1'000'000, 0x01, 0x00}, {"1.6mhz", 1'600'000, 0x01, 0x06},
                           {"5.0mhz", 5'000'000, 0x05, 0x00}, {"7.6mhz", 7'600'000, 0x07, 0x06}};
    const auto &steps = rpt::offsetSteps();
    ASSERT_EQ(steps.size(), std::size(want));
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(want[i].caption);
        EXPECT_STREQ(steps[i].caption, want[i].caption);
        EXPECT_EQ(steps[i].hz, want[i].hz);
        const auto f = *Radio::offsetFrame(steps[i].hz);
        EXPECT_EQ(f, cat::frame(0x00, want[i].p2, want[i].p3, 0x00, 0x09));
        // The radio reads the frame as the offset the caption names.
        ft847::Simulator sim;
        sim.setCatOn(true);
        sim.feed(QByteArray(reinterpret_cast<const char *>(f.data()), int(f.size())));
        EXPECT_EQ(sim.repeaterOffsetHz(), want[i].hz);
    }
    EXPECT_EQ(Radio::shiftFrame(cat::Shift::Minus), cat::frame(0x09, 0, 0, 0, 0x09));
    EXPECT_EQ(Radio::shiftFrame(cat::Shift::Plus), cat::frame(0x49, 0, 0, 0, 0x09));
    EXPECT_EQ(Radio::shiftFrame(cat::Shift::Simplex), cat::frame(0x89, 0, 0, 0, 0x09));
}

}  // namespace
}  // namespace pelorin::test
