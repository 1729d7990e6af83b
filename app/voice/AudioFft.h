// A 1024-point transform of one block of 16-bit samples, for the DTMF decoder: in place, radix 2,
// the twiddle factors of each stage advanced by a recurrence. The output is the sum of
// x(n) e^(+2πikn/1024), unscaled; the real parts go to the caller, the imaginary parts stay here.
#pragma once

#include <QtGlobal>

#include <array>

namespace pelorin::voice {

class AudioFft {
public:
    static constexpr int kSize = 1024;
    static constexpr int kBits = 10;

    AudioFft();  // builds the bit-reversal table and the window (all ones)

    // The lowest `count` bits of `value` in reverse order (count >= 1).
    static qint32 reverseBits(qint32 value, int count);

    // Transforms `samples` and writes the real parts into `re`.
    void run(const std::array<qint16, kSize> &samples, std::array<float, kSize> &re);
    // The imaginary parts of the last transform.
    const std::array<float, kSize> &imag() const { return m_imag; }
    const std::array<qint32, kSize> &reverseTable() const { return m_reverse; }

private:
    std::array<qint32, kSize> m_reverse{};
    std::array<qint32, kSize> m_window{};
    std::array<float, kSize> m_imag{};
};

}  // namespace pelorin::voice
