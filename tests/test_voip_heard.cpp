// The voice link heard through a real sound server (a server of the suite's own, see
// scripts/sound-server.sh): a steady tone goes into station A's input while processes of the test's
// own keep every core busy, and station B's output, recorded from its sink's monitor, carries it with
// no hole a listener would notice.
//
// The test waits on real devices in real time. Without a sound server it says so and skips; where the
// test run started one (PELORIN_SOUND_DIR), not reaching it fails.
#include "tests/OwnServerSuite.h"
#include "tests/VoipHeard.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>
#include <cstdio>

namespace pelorin::test {
namespace {

// The longest quiet run allowed inside B's tone.
constexpr double kHoleLimitMs = 60;
constexpr int kToneMs = 3000;

class VoipHeard : public OwnServerSuite {
protected:
    void SetUp() override
    {
        OwnServerSuite::SetUp();
        if (ready() && !pulse::api())
            GTEST_SKIP() << "the sound server's client library is not there";
    }
};

// Three tones of 3 s, a second apart, beside two spinning processes per core. A run in which A's own
// input has a hole proves nothing of B: the machine held up the sound server or A's capture for longer
// than any cushion (a hole of 120 ms in A's input and A's sending 600 ms behind, at load 36 with 66
// runnable), and B could only play what came. It is run again, three runs at most in all.
TEST_F(VoipHeard, ASteadyToneIntoAIsHeardFromBWithoutHolesOnABusyMachine)
{
    const auto inputWhole = [](const HeardCall &r) {
        return r.tonesA == 3 && std::all_of(r.holesA.begin(), r.holesA.end(),
                                            [](const Hole &h) { return h.atMs >= kToneMs - 20; });
    };
    HeardCall r;
    for (int run = 0; run < 3; ++run) {
        r = heardCall(3, kToneMs, 2 * QThread::idealThreadCount());
        ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
        if (inputWhole(r))
            break;
        std::printf("A's input itself has a hole, run again: %s\n", qPrintable(summary(r)));
    }
    const std::string figures = summary(r).toStdString();
    RecordProperty("figures", figures);
    std::printf("%s\n", figures.c_str());
    ASSERT_EQ(r.tonesA, 3) << "A's input: " << figures;
    // The coder leaves a short quiet run where a tone ends; inside the tones A's input is whole.
    for (const Hole &h : r.holesA)
        ASSERT_GE(h.atMs, kToneMs - 20) << "A's input itself has a hole: " << figures;
    EXPECT_GE(r.tonesB, 3) << figures;
    EXPECT_LE(longestMs(r.holesB), kHoleLimitMs) << figures;
}

}  // namespace
}  // namespace pelorin::test
