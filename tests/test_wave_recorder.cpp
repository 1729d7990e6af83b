// The wave recorder's file names.
#include "voice/RecordingName.h"

#include <gtest/gtest.h>

namespace pelorin::test {
namespace {

// Expects the three texts joined by underscores behind Manual_, with separators, spaces and
// non-ASCII letters each replaced by one dot.
TEST(WaveRecorderName, FrequencyDateAndTimeMadeSafe)
{
    struct Case {
        const char *vfo1, *date, *time, *file;
    };
    // In the last row both backslashes become dots, leaving no path to climb, and the two UTF-8
    // bytes of é decode to one character, hence one dot before .wav.
    for (const Case &c : {
             Case{"145.500.000", "11.12.2026", "14:05:33", "Manual_145.500.000_11.12.2026_14.05.33.wav"},
             Case{"145.500.000", "12/11/2026", "2:05:33 PM", "Manual_145.500.000_12.11.2026_2.05.33.PM.wav"},
             Case{"..\\..\\x", "1/1/26", "a\xc3\xa9", "Manual_......x_1.1.26_a..wav"},
         })
        EXPECT_EQ(
            voice::recordingFileName(QString::fromUtf8(c.vfo1), QString::fromUtf8(c.date), QString::fromUtf8(c.time)),
            QString::fromUtf8(c.file));
}

}  // namespace
}  // namespace pelorin::test
