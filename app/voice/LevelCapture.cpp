/*
 * Keeps the latest block of 8-bit sound input and gives a polling reader its peak, at most once
 * per block. A new block replaces the one before, read or not. Readings need start() first and end
 * with stop().
 */
#include "voice/LevelCapture.h"

#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdlib>

namespace pelorin::voice {

LevelCapture &LevelCapture::instance()
{
    static LevelCapture *capture = new LevelCapture;  // lives for the run, past the window
    return *capture;
}

LevelCapture::LevelCapture(QObject *parent) : QObject(parent)
{
    connect(&m_in, &SoundIn::block, this, [this](const QByteArray &bytes) {
        m_block = bytes;
        m_fresh = true;
        emit blockCaptured();
    });
}

bool LevelCapture::start(int captureSamples)
{
    const int samples = std::clamp(captureSamples, 1, kMaxCaptureSamples);
    // An open input keeps its block size: another captureSamples takes effect only after stop().
    if (m_in.isOpen())
        return true;
    if (!m_in.open(SoundInFormat{kSampleRate, 8}, samples)) {
        msgBox(m_in.lastError());
        return false;
    }
    m_fresh = false;
    return true;
}

void LevelCapture::stop()
{
    m_in.close();
    m_fresh = false;
}

std::optional<int> LevelCapture::readLevelPeak(QByteArray *block)
{
    if (!m_in.isOpen() || !m_fresh)
        return std::nullopt;
    m_fresh = false;
    if (block)
        *block = m_block;
    return peakOf(m_block);
}

int LevelCapture::peakOf(const QByteArray &block)
{
    int peak = 0;
    // Silence is 128 in unsigned samples: byte 0 gives 128, byte 255 gives 127, an empty block 0.
    for (qsizetype k = 0; k < block.size(); k += kPeakStride)
        peak = std::max(peak, std::abs(int(quint8(block[k])) - 128));
    return peak;
}

}  // namespace pelorin::voice
