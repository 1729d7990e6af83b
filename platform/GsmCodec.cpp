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
        char *to = out.data() + b * kPcmBlockBytes;
        for (int i = 0; i < kBlockSamples; ++i)
            qToLittleEndian<qint16>(samples[i], to + 2 * i);
    }
    return out;
}

}  // namespace pelorin
