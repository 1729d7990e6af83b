/*
 * The constructor tabulates each index's bit-reversed slot; run() scatters the weighted samples
 * into those slots, then merges neighbouring transforms pairwise over ten stages, leaving the bins
 * in natural order.
 */
#include "voice/AudioFft.h"

#include <cmath>

namespace pelorin::voice {

AudioFft::AudioFft()
{
    for (int i = 0; i < kSize; ++i) {
        m_reverse[i] = reverseBits(i, kBits);
        m_window[i] = 1;
    }
}

qint32 AudioFft::reverseBits(qint32 value, int count)
{
    qint32 result = 0;
    for (int i = 0; i < count; ++i) {
        // The lowest bit taken first ends up highest: with 10 bits, 1 becomes 512 and 6 becomes
        // 384.
        result = result * 2 + (value & 1);
        value /= 2;
    }
    return result;
}

void AudioFft::run(const std::array<qint16, kSize> &samples, std::array<float, kSize> &re)
{
    for (int i = 0; i < kSize; ++i) {
        const int j = m_reverse[i];
        re[j] = float(qint32(samples[i]) * m_window[i]);
        m_imag[j] = 0;
    }
    for (int half = 1, size = 2; size <= kSize; half = size, size *= 2) {
        const float delta = float(6.283185 / size);
        float alpha = std::sin(0.5f * delta);
        // 2·sin²(delta/2) equals 1 − cos(delta), without the precision lost by subtracting a
        // cosine near 1.
        alpha = 2 * alpha * alpha;
        const float beta = std::sin(delta);
        for (int g = 0; g < kSize; g += size) {
            // Restarting at 1 + 0i in each group keeps the recurrence's rounding error from
            // carrying over.
            float ar = 1, ai = 0;
            for (int n = 0; n < half; ++n) {
                const int j = g + n, k = j + half;
                const float tr = ar * re[k] - ai * m_imag[k];
                const float ti = ai * re[k] + ar * m_imag[k];
                // Slot k goes first, as it needs the old slot j.
                re[k] = re[j] - tr;
                m_imag[k] = m_imag[j] - ti;
                re[j] = re[j] + tr;
                m_imag[j] = m_imag[j] + ti;
                // Held in d because the ai update still needs the old ar.
                const float d = alpha * ar + beta * ai;
                ai = ai - (alpha * ai - beta * ar);
                ar = ar - d;
            }
        }
    }
}

}  // namespace pelorin::voice
