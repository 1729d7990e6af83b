#include "platform/GsmCodec.h"

#include <QtEndian>

#include <gsm.h>

#include <cstring>

namespace pelorin {

namespace {

gsm makeCoder()
{
    gsm g = gsm_create();
    if (!g)
        return nullptr;
    int one = 1;
    gsm_option(g, GSM_OPT_WAV49, &one);
    return g;
}

// The frames of a 65-byte block lie one after the other, bits taken from the lowest of each byte
// up: the second from bit 260 on. A frame: eight reflection codes (36 bits), then for each of its
// four sub-frames the long-term lag (7 bits), the long-term gain code (2), the grid (2), the block
// maximum code (6) and thirteen pulses (3 each).
constexpr int kFrameBits = 260, kReflectionBits = 36, kSubFrameBits = 56;

unsigned bitsAt(const gsm_byte *block, int at, int count)
{
    unsigned v = 0;
    for (int i = 0; i < count; ++i, ++at)
        v |= unsigned((block[at >> 3] >> (at & 7)) & 1) << i;
    return v;
}

// Whether frame `frame` (0 or 1) of a block carries no sound: in each sub-frame the least
// long-term gain and the least block maximum (an excitation below 32 of 32768).
bool carriesNothing(const gsm_byte *block, int frame)
{
    for (int sub = 0; sub < 4; ++sub) {
        const int at = frame * kFrameBits + kReflectionBits + sub * kSubFrameBits;
        if (bitsAt(block, at + 7, 2) != 0 || bitsAt(block, at + 11, 6) != 0)
            return false;
    }
    return true;
}

// 5 ms at 8000 Hz.
constexpr int kFadeSamples = 40;

}  // namespace

GsmCodec::GsmCodec() : m_handle(makeCoder()) { }

GsmCodec::~GsmCodec()
{
    if (m_handle)
        gsm_destroy(static_cast<gsm>(m_handle));
}

void GsmCodec::reset()
{
    if (m_handle)
        gsm_destroy(static_cast<gsm>(m_handle));
    m_handle = makeCoder();
    m_last = 0;
    m_lastSilent = false;
}

QByteArray GsmCodec::encode(const QByteArray &pcm)
{
    if (!m_handle)
        return {};
    const int blocks = int(pcm.size() / kPcmBlockBytes);
    QByteArray out(blocks * kBlockBytes, '\0');
    gsm_signal samples[kBlockSamples];
    for (int b = 0; b < blocks; ++b) {
        const char *in = pcm.constData() + b * kPcmBlockBytes;
        for (int i = 0; i < kBlockSamples; ++i)
            samples[i] = qFromLittleEndian<qint16>(in + 2 * i);
        auto *block = reinterpret_cast<gsm_byte *>(out.data() + b * kBlockBytes);
        // The first frame fills 32 bytes and half of the 33rd, which the second frame completes.
        gsm_encode(static_cast<gsm>(m_handle), samples, block);
        gsm_encode(static_cast<gsm>(m_handle), samples + 160, block + 32);
    }
    return out;
}

QByteArray GsmCodec::decode(const QByteArray &gsmBytes)
{
    if (!m_handle)
        return {};
    const int blocks = int(gsmBytes.size() / kBlockBytes);
    QByteArray out(blocks * kPcmBlockBytes, '\0');
    gsm_signal samples[kBlockSamples];
    gsm_byte block[kBlockBytes];
    for (int b = 0; b < blocks; ++b) {
        std::memcpy(block, gsmBytes.constData() + b * kBlockBytes, kBlockBytes);
        if (gsm_decode(static_cast<gsm>(m_handle), block, samples) != 0 ||
            gsm_decode(static_cast<gsm>(m_handle), block + 33, samples + 160) != 0) {
            // A refused block: its place stays silent, and the coder starts afresh for the next.
            reset();
            continue;
        }
        for (int frame = 0; frame < 2; ++frame) {
            gsm_signal *s = samples + frame * 160;
            const bool silent = carriesNothing(block, frame);
            if (silent) {
                // Faded from the sound before to silence.
                for (int i = 0; i < 160; ++i)
                    s[i] = i < kFadeSamples ? gsm_signal(m_last * (kFadeSamples - 1 - i) / kFadeSamples) : 0;
            } else if (m_lastSilent) {
                for (int i = 0; i < kFadeSamples; ++i)
                    s[i] = gsm_signal(s[i] * (i + 1) / kFadeSamples);
            }
            m_lastSilent = silent;
            m_last = s[159];
        }
        char *to = out.data() + b * kPcmBlockBytes;
        for (int i = 0; i < kBlockSamples; ++i)
            qToLittleEndian<qint16>(samples[i], to + 2 * i);
    }
    return out;
}

}  // namespace pelorin
