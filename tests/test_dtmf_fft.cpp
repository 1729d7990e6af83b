// The decoder's 1024-point transform: its bit reversal and the cases whose results are known.
#include "voice/AudioFft.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pelorin::test {
namespace {

using voice::AudioFft;
using Block = std::array<qint16, AudioFft::kSize>;
using Spectrum = std::array<float, AudioFft::kSize>;

TEST(DtmfFft, ReverseBits)
{
    // With ten bits, 1 is 0000000001 and turns into 1000000000, which is 512; ten set bits read
    // the same both ways.
    EXPECT_EQ(AudioFft::reverseBits(1, 10), 512);
    EXPECT_EQ(AudioFft::reverseBits(512, 10), 1);
    EXPECT_EQ(AudioFft::reverseBits(1023, 10), 1023);
    AudioFft fft;
    EXPECT_EQ(fft.reverseTable()[0], 0);
    // 3 is 0000000011, so its mirror is 1100000000, 512 + 256 = 768.
    EXPECT_EQ(fft.reverseTable()[3], 768);
}

TEST(DtmfFft, ZerosConstantAndImpulse)
{
    AudioFft fft;
    Spectrum re;
    Block zeros{};
    fft.run(zeros, re);
    for (float v : re)
        ASSERT_EQ(v, 0);

    Block constant;
    // The most negative sample gives the largest sum a block can reach, 1024 * -32768 = -2^25,
    // which a float holds exactly.
    constant.fill(-32768);
    fft.run(constant, re);
    EXPECT_FLOAT_EQ(re[0], 1024.0f * -32768);
    for (int k = 1; k < AudioFft::kSize; ++k)
        ASSERT_NEAR(re[k], 0, 2) << k;

    Block impulse{};
    impulse[0] = 1;
    fft.run(impulse, re);
    for (int k = 0; k < AudioFft::kSize; ++k) {
        ASSERT_FLOAT_EQ(re[k], 1) << k;
        ASSERT_FLOAT_EQ(fft.imag()[k], 0) << k;
    }
}

TEST(DtmfFft, CosineLandsInItsBinAndItsMirror)
{
    AudioFft fft;
    // A cosine of amplitude 10000 splits evenly between bins m and 1024 - m, 512 * 10000 = 5120000
    // in each. Rounding moves a sample by at most 0.5, so a bin by at most 512, which is the
    // tolerance used.
    for (int m : {1, 37, 100, 511}) {
        Block block;
        for (int n = 0; n < AudioFft::kSize; ++n)
            block[n] = qint16(std::lround(10000 * std::cos(2 * M_PI * m * n / AudioFft::kSize)));
        Spectrum re;
        fft.run(block, re);
        EXPECT_NEAR(re[m], 512 * 10000, 512 * 10000 * 1e-4) << m;
        EXPECT_NEAR(re[AudioFft::kSize - m], 512 * 10000, 512 * 10000 * 1e-4) << m;
        EXPECT_NEAR(re[(m + 50) % 1024], 0, 512 * 10000 * 1e-4) << m;
    }
}

}  // namespace
}  // namespace pelorin::test
