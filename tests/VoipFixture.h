// What the voice-link tests share: a virtual clock, captures fed by the test (a fresh record per
// capture opened, in the order they open), a recording sound output, answered message boxes, a
// settings folder of its own, and 16-bit sample helpers.
#pragma once

#include "platform/GsmCodec.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace pelorin::test {

// `count` samples of a sine of `hz` at 8000 Hz with the peak `amplitude`, from sample `start` on.
inline QByteArray tonePcm(int count, double hz = 440, int amplitude = 8000, int start = 0)
{
    QByteArray pcm(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(amplitude * std::sin(2 * M_PI * hz * (start + i) / 8000.0))),
                                pcm.data() + 2 * i);
    return pcm;
}

// One 200 ms capture buffer of silence with a single sample of `peak` in it.
inline QByteArray bufferWithPeak(int peak)
{
    QByteArray pcm(3200, '\0');
    qToLittleEndian<qint16>(qint16(peak), pcm.data() + 1000);
    return pcm;
}

// Frequency of a 16-bit PCM tone by its rising zero crossings.
inline double toneHz(const QByteArray &pcm, int skipSamples = 400)
{
    const int n = int(pcm.size() / 2);
    int crossings = 0, first = -1, last = -1;
    for (int i = skipSamples + 1; i < n; ++i) {
        const int a = qFromLittleEndian<qint16>(pcm.constData() + 2 * (i - 1));
        const int b = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
        if (a < 0 && b >= 0) {
            if (first < 0)
                first = i;
            else
                ++crossings;
            last = i;
        }
    }
    return crossings > 0 ? crossings * 8000.0 / (last - first) : 0;
}

class VoipFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        SettingsStore::setFolder(m_dir.path() + QStringLiteral("/config"));
        SoundIn::setSourceFactory([this] {
            captures.push_back(std::make_shared<FedSoundSource::Record>());
            captures.back()->failOpen = captureFails;
            return std::make_unique<FedSoundSource>(captures.back());
        });
        SoundOut::setSinkFactory(MemorySoundSink::factory(played));
        setMessageHandler([this](const MessageRecord &m) {
            messages.push_back(m);
            return QMessageBox::Ok;
        });
    }
    void TearDown() override
    {
        SoundIn::setSourceFactory({});
        SoundOut::setSinkFactory({});
        setMessageHandler({});
    }

    // The samples of each write to the sound output since the last call.
    std::vector<int> writtenSampleCounts()
    {
        std::vector<int> out;
        for (const auto &chunk : played->take())
            out.push_back(int(chunk.samples.size()));
        return out;
    }

    VirtualClock clock;
    QTemporaryDir m_dir;
    bool captureFails = false;
    std::vector<std::shared_ptr<FedSoundSource::Record>> captures;
    std::shared_ptr<MemorySoundSink::Record> played = std::make_shared<MemorySoundSink::Record>();
    QList<MessageRecord> messages;
};

}  // namespace pelorin::test
