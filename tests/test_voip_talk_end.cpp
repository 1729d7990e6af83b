// The end of a talk heard through a real sound server (a server of the suite's own, see
// scripts/sound-server.sh): tones go into station A's input with silence between, and station B's
// output, recorded from its sink's monitor, comes to rest after each one as the tone does: no
// offset held after the last of the tone, which a listener hears as a click at either end of it.
//
// The test waits on real devices in real time. Without a sound server it says so and skips; where the
// test run started one (PELORIN_SOUND_DIR), not reaching it fails.
#include "tests/OwnServerSuite.h"
#include "tests/VoipHeard.h"

#include <gtest/gtest.h>

namespace pelorin::test {
namespace {

// B's output after a tone, from kRestFromMs after its last loud sample until kRestForMs after it:
// every sample within kRestLimit of zero. Healthy: a few thousandths of full scale at most (the
// coder's rendering of the tone's end lies before kRestFromMs); the fault: an offset of 0.03-0.07
// of full scale from 25-40 ms after the tone for 120-170 ms.
constexpr int kRestFromMs = 40, kRestForMs = 600;
constexpr int kRestLimit = 328;  // 1 % of full scale
// A sample of the tone (12000 of 32768 into A) as B plays it, above any offset after it.
constexpr int kLoud = 4900;

class VoipTalkEnd : public OwnServerSuite {
protected:
    void SetUp() override
    {
        OwnServerSuite::SetUp();
        if (ready() && !pulse::api())
            GTEST_SKIP() << "the sound server's client library is not there";
    }
};

// Four tones of a second, a second apart.
TEST_F(VoipTalkEnd, BsOutputComesToRestAfterEachTone)
{
    constexpr int kRate = 8000;
    const HeardCall r = heardCall(4, 1000, 0);
    ASSERT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    const std::vector<Stretch> tones = stretchesOf(r.heardB, kLoud, kRate / 2);
    ASSERT_EQ(tones.size(), 4u) << summary(r).toStdString();
    int most = 0;
    double mostMean = 0;
    for (std::size_t t = 0; t < tones.size(); ++t) {
        SCOPED_TRACE(t);
        const qint64 from = tones[t].last + kRestFromMs * kRate / 1000;
        const qint64 to = std::min<qint64>(r.heardB.size(), tones[t].last + kRestForMs * kRate / 1000);
        ASSERT_LT(from, to) << "B's output recorded after the tone";
        int toneMost = 0;
        qint64 mostAt = from;
        for (qint64 i = from; i < to; ++i)
            if (std::abs(int(r.heardB[i])) > toneMost) {
                toneMost = std::abs(int(r.heardB[i]));
                mostAt = i;
            }
        // The offset, as the mean of each 20 ms.
        for (qint64 i = from; i + kRate / 50 <= to; i += kRate / 200) {
            double sum = 0;
            for (qint64 k = i; k < i + kRate / 50; ++k)
                sum += r.heardB[k];
            mostMean = std::max(mostMean, std::abs(sum) / (kRate / 50));
        }
        most = std::max(most, toneMost);
        EXPECT_LE(toneMost, kRestLimit) << "B's output " << toneMost << " of 32768 at "
                                        << (mostAt - tones[t].last) * 1000 / kRate << " ms after the tone";
    }
    std::printf("[ talk end ] B's output from %d to %d ms after each tone: at most %d of 32768, the mean of 20 ms at "
                "most %.1f; %s\n",
                kRestFromMs, kRestForMs, most, mostMean, qPrintable(summary(r)));
}

}  // namespace
}  // namespace pelorin::test
