// The voice link's cost: 200 ms chunks of a captured tone through the engine's coder, across a TCP
// connection on 127.0.0.1 and through the far engine's decoder into its (recording) sound output,
// each timed from the capture to the decoded write. Prints the median and the 99th percentile of a
// chunk (goal: below 5 ms) and the CPU time a call takes per second of speech on both ends
// (goal: below 3 % of a core). Wall time on one thread.
//
// With --heard it runs a call in real time instead: a tone captured at the sound card's pace (40 ms
// pieces, each delivered when its time has come, late when the thread is), across the connection,
// played on the machine's real sound output, and the default sink's monitor recorded. It counts the
// silent gaps of 10 ms or more inside the heard tone, per 3 s (goal: none). Needs the sound server of
// a test run (scripts/sound-server.sh); run it quiet and under load.
//
//   voip_bench [chunks]
//   voip_bench --heard [seconds]
#include "platform/Pump.h"
#include "platform/SoundIn.h"
#include "platform/SoundOut.h"
#include "voip/VoiceEngine.h"

#include "BenchData.h"
#include "tests/SoundServer.h"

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

// `count` samples of a 440 Hz tone from sample `start` on.
QByteArray tone(int count, qint64 start)
{
    QByteArray pcm(count * 2, '\0');
    for (int i = 0; i < count; ++i)
        qToLittleEndian<qint16>(qint16(std::lround(12000 * std::sin(2 * M_PI * 440 * double(start + i) / 8000.0))),
                                pcm.data() + 2 * i);
    return pcm;
}

// A call of `seconds` in real time on the sound server; the gaps heard inside the tone.
int heard(double seconds)
{
    QString why;
    bool required = false;
    if (!test::soundServerUp(&why, &required)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    constexpr int kRate = 8000;
    test::MonitorRecording monitor(kRate);
    if (!monitor.start(&why)) {
        std::fprintf(stderr, "the monitor cannot be recorded: %s\n", qPrintable(why));
        return 1;
    }
    auto capture = std::make_shared<FedSoundSource::Record>();
    SoundIn::setSourceFactory(FedSoundSource::factory(capture));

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
    QString failed;
    QObject::connect(&receiver, &voip::clVoice::PlayError, [&](const QString &t) { failed = t; });
    // The units that came after what was written before them had played out (the engine's own
    // count of a dry output): each starts behind a new cushion, a hole the receiver made. Holes
    // beyond these come from the output's side (its feed starved).
    int units = 0, dry = 0;
    qint64 until = 0;
    QElapsedTimer arrivals;
    arrivals.start();
    QObject::connect(&receiver, &voip::clVoice::PlayTime, [&](int ms) {
        const qint64 now = arrivals.elapsed();
        if (units++ > 0 && until <= now)
            ++dry;
        until = (until <= now ? now + voip::clVoice::kCushionMs : until) + ms;
    });
    receiver.PlayStart();
    sender.RecordStart();
    if (!failed.isEmpty() || !receiver.playing()) {
        std::fprintf(stderr, "no sound output: %s\n", qPrintable(failed));
        return 1;
    }

    // The capture: a 40 ms piece each time one is due by the clock, however late the turn.
    constexpr int kPiece = kRate * 40 / 1000;
    const qint64 total = qint64(seconds * kRate) / kPiece * kPiece;
    qint64 fed = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 due = std::min(total, clock.nsecsElapsed() * kRate / 1000000000 / kPiece * kPiece);
        for (; fed < due; fed += kPiece)
            capture->feed(tone(kPiece, fed));
    });
    tick.start(5);
    pumpEventsUntil([&] { return fed >= total; }, int(seconds * 1000) + 60000);
    tick.stop();
    pumpEventsUntil([] { return false; }, 1500);  // the last units are heard
    sender.RecordStop();
    receiver.PlayStop();
    monitor.stop();

    // Inside the heard tone: runs of 10 ms or more below 3 % of its level.
    const QVector<qint16> s = monitor.samples();
    const auto loud = [&](qint64 i) { return std::abs(int(s[i])) >= 400; };
    qint64 first = 0, last = s.size() - 1;
    while (first < s.size() && !loud(first))
        ++first;
    while (last > first && !loud(last))
        --last;
    std::vector<double> gaps;
    qint64 quiet = 0;
    for (qint64 i = first; i <= last; ++i) {
        if (!loud(i)) {
            ++quiet;
            continue;
        }
        // A 440 Hz tone crosses zero every 9 samples: a quiet run longer than 10 ms is a hole.
        if (quiet >= kRate / 100)
            gaps.push_back(quiet * 1000.0 / kRate);
        quiet = 0;
    }
    const double heardSeconds = first <= last ? double(last - first + 1) / kRate : 0;
    double gapMs = 0, longest = 0;
    for (double g : gaps) {
        gapMs += g;
        longest = std::max(longest, g);
    }
    std::printf("VoIP heard in real time: %.1f s of tone sent, %.2f s from first to last sound heard, "
                "%zu gaps of 10 ms or more (%.2f per 3 s, longest %.0f ms, %.0f ms in all; goal: none); "
                "%llu units dropped; %d of %d units came to a dry output\n",
                double(total) / kRate, heardSeconds, gaps.size(), heardSeconds > 0 ? gaps.size() * 3.0 / heardSeconds : 0,
                longest, gapMs, static_cast<unsigned long long>(receiver.droppedUnits()), dry, units);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    using namespace pelorin;
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--heard")
        return heard(argc > 2 ? std::max(3.0, QString::fromLatin1(argv[2]).toDouble()) : 30.0);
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
