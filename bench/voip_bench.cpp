// The voice link's cost: 200 ms chunks of a captured tone through the engine's coder, across a TCP
// connection on 127.0.0.1 and through the far engine's decoder into its (recording) sound output,
// each timed from the capture to the decoded write. Prints the median and the 99th percentile of a
// chunk (goal: below 5 ms) and the CPU time a call takes per second of speech on both ends
// (goal: below 3 % of a core). Wall time on one thread.
//
// With --heard it runs a call in real time instead (tests/VoipHeard.h): tones of 3 s of 800 Hz
// played into the sound server and captured by A, across the connection, played by B on the server
// and recorded from its sink's monitor, beside a number of spinning processes. It prints the holes
// of 10 ms or more in what B played (goal: none over 60 ms) and in what A sent, and the machine's
// load. Needs a sound server of a test run's own (scripts/sound-server.sh): its default output is
// changed while the call runs.
//
//   voip_bench [chunks]
//   voip_bench --heard [tones] [spinning processes]
#include "platform/Pump.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "voip/VoiceEngine.h"

#include "BenchData.h"
#include "tests/VoipHeard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace pelorin;

// A call in real time on the sound server (tests/VoipHeard.h): `tones` tones of 3 s into A's input,
// `spinners` spinning processes beside it; the holes heard in B's output.
int heard(int tones, int spinners)
{
    QString why;
    bool required = false;
    if (!test::soundServerUp(&why, &required)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    const test::HeardCall r = test::heardCall(tones, 3000, spinners);
    if (!r.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.failure));
        return 1;
    }
    std::printf("VoIP heard in real time beside %d spinning processes: %s; longest hole in B %.0f ms (goal: none "
                "over 60 ms)\n",
                spinners, qPrintable(test::summary(r)), test::longestMs(r.holesB));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--heard")
        return heard(argc > 2 ? std::max(1, QString::fromLatin1(argv[2]).toInt()) : 3,
                     argc > 3 ? std::max(0, QString::fromLatin1(argv[3]).toInt()) : 0);
    // The playback buffers' time: one chunk's worth passes between chunks, however fast they go.
    VirtualClock audioClock;
    const int chunks = argc > 1 ? std::max(10, QString::fromLatin1(argv[1]).toInt()) : 1000;

    auto capture = std::make_shared<FedSoundSource::Record>();
    SoundIn::setSourceFactory(FedSoundSource::factory(capture));
    auto played = std::make_shared<MemorySoundSink::Record>();
    SoundOut::setSinkFactory(MemorySoundSink::factory(played));

    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QTcpSocket near;
    near.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!pumpEventsUntil([&] { return server.hasPendingConnections(); }, 3000))
        return 1;
    QTcpSocket *far = server.nextPendingConnection();
    near.setSocketOption(QAbstractSocket::LowDelayOption, 1);

    voip::clVoice sender, receiver;
    QObject::connect(&sender, &voip::clVoice::CompressedDataReady, [&](const QByteArray &c) { near.write(c); });
    QObject::connect(far, &QTcpSocket::readyRead, [&] { receiver.PlayData(far->readAll()); });
    int playedUnits = 0;
    QObject::connect(&receiver, &voip::clVoice::PlayTime, [&](int ms) { playedUnits += ms / 200; });
    sender.RecordStart();
    receiver.PlayStart();

    // 200 ms of a 440 Hz tone per chunk, the phase carried on.
    std::vector<QByteArray> buffers(10);
    for (int b = 0; b < 10; ++b) {
        QByteArray pcm(3200, '\0');
        for (int i = 0; i < 1600; ++i)
            qToLittleEndian<qint16>(qint16(std::lround(12000 * std::sin(2 * M_PI * 440 * (b * 1600 + i) / 8000.0))),
                                    pcm.data() + 2 * i);
        buffers[b] = pcm;
    }

    std::vector<double> ms;
    ms.reserve(size_t(chunks));
    QElapsedTimer clock;
    const double cpuBefore = bench::cpuSeconds();
    for (int i = 0; i < chunks; ++i) {
        const int want = playedUnits + 1;
        clock.start();
        capture->feed(buffers[size_t(i % 10)]);
        if (!pumpEventsUntil([&] { return playedUnits >= want; }, 2000)) {
            std::fprintf(stderr, "chunk %d did not arrive\n", i);
            return 1;
        }
        ms.push_back(clock.nsecsElapsed() / 1e6);
        played->take();
        audioClock.advance(200);  // the far end has played the chunk before the next comes
    }
    const double cpu = bench::cpuSeconds() - cpuBefore;
    std::sort(ms.begin(), ms.end());
    const double speech = chunks * 0.2;
    std::printf("VoIP chunk capture -> encode -> TCP -> decode -> play, %d chunks: p50 %.3f ms, p99 %.3f ms "
                "(goal < 5 ms)\n",
                chunks, ms[ms.size() / 2], ms[ms.size() * 99 / 100]);
    std::printf("CPU of both ends: %.3f s for %.0f s of speech = %.2f %% of a core (goal < 3 %%)\n", cpu, speech,
                100.0 * cpu / speech);
    return 0;
}
