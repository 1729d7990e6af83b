// DTMF decoder benchmark: a minute (or the given seconds) of sound at 11 025 samples per second,
// digits of 60 ms with 60 ms of noise between them, is fed to the decoder through the sound input's
// test double block by block, as the device would hand it over. It prints the CPU time the decoder
// took per block and that time as a share of one core while blocks come at the device's pace
// (target below 2 %), and checks that every digit was decoded once.
//
//   dtmf_bench [seconds of sound]
#include "bench/BenchData.h"
#include "platform/SoundIn.h"
#include "voice/DtmfDecoder.h"
#include "voice/DtmfSender.h"

#include <QCoreApplication>

#include <cstdio>
#include <random>

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    constexpr int rate = voice::DtmfDecoder::kSampleRate;

    // The sound: digit, noise, digit, ...
    const QString keys = QStringLiteral("0123456789*#ABCD");
    std::mt19937 gen(5);
    std::normal_distribution<double> noise(0, 800);
    QVector<qint16> sound;
    QString sent;
    sound.reserve(qsizetype(seconds) * rate);
    for (int k = 0; sound.size() < qsizetype(seconds) * rate; ++k) {
        int row = 0, column = 0;
        const QChar key = keys[k % keys.size()];
        voice::dtmfKey(key, &row, &column);
        const QVector<qint16> tone =
            voice::mixTones(voice::makeDtmfTone(float(voice::kDtmfRowHz[row]), 0.06f, rate),
                            voice::makeDtmfTone(float(voice::kDtmfColHz[column]), 0.06f, rate));
        for (qint16 s : tone)
            sound << qint16(std::clamp(s + noise(gen), -32768.0, 32767.0));
        for (int i = 0; i < rate * 60 / 1000; ++i)
            sound << qint16(noise(gen));
        sent += key;
    }

    auto record = std::make_shared<FedSoundSource::Record>();
    SoundIn::setSourceFactory(FedSoundSource::factory(record));
    voice::DtmfDecoder decoder;
    if (!decoder.start()) {
        std::fprintf(stderr, "the decoder did not start\n");
        return 1;
    }
    const qsizetype block = voice::DtmfDecoder::kBlockSamples;
    const double cpu0 = bench::cpuSeconds();
    qsizetype blocks = 0;
    for (qsizetype at = 0; at + block <= sound.size(); at += block, ++blocks)
        record->feedSamples(sound.mid(at, block));
    const double cpu = bench::cpuSeconds() - cpu0;
    decoder.stop();
    SoundIn::setSourceFactory({});

    const double blockSeconds = double(block) / rate;
    const double perBlockUs = cpu / double(blocks) * 1e6;
    const double share = cpu / (double(blocks) * blockSeconds) * 100;
    const bool allHeard = sent.startsWith(decoder.text()) && decoder.text().size() >= sent.size() - 1;
    std::printf("blocks: %lld of %.1f ms (%d s of sound)\n", (long long)blocks, blockSeconds * 1000, seconds);
    std::printf("decoder CPU per block: %.1f us\n", perBlockUs);
    std::printf("decoder CPU at the device's pace: %.3f %% of a core (target < 2 %%) %s\n", share,
                share < 2 ? "ok" : "OVER");
    std::printf("digits decoded: %lld of %lld %s\n", (long long)decoder.text().size(), (long long)sent.size(),
                allHeard ? "ok" : "MISSED");
    return share < 2 && allHeard ? 0 : 1;
}
