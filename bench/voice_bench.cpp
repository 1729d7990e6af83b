// Voice keyer benchmark, on the real clock. First: a short recording is played keyed, again and
// again, at several delays; the simulator's port records when the PTT frame went out and the in-memory
// sound sink when the first samples were handed over, and the bench prints, per delay, the worst
// difference between (first sample - PTT frame) and the delay (target: within +-10 ms). Second: the
// ID timer runs with its lamps for a while (held by the squelch, so that it only counts) and the bench
// prints the CPU of this process meanwhile as a share of one core (target below 2 %).
//
//   voice_bench [runs per delay] [seconds of ID timer]
#include "bench/BenchData.h"
#include "bench/SimRadio.h"
#include "core/Activity.h"
#include "core/Radio.h"
#include "platform/CommPort.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "platform/WaveFile.h"
#include "tests/sim/SimBackend.h"
#include "voice/VoiceKeyer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    using namespace pelorin;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int idSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 20;

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    setProgramFolder(dir.path() + QStringLiteral("/data"));
    bench::messagesToStderr();
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    auto record = std::make_shared<MemorySoundSink::Record>();
    record->clockUs = [&link] { return link.nowNs() / 1000; };
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));

    Radio radio;
    radio.PacingLimit = QStringLiteral("3");
    if (!bench::catOnSim(radio, link))
        return 1;
    Activity activity;
    voice::VoiceKeyer keyer(radio, &activity);
    keyer.load();
    QDir().mkpath(voice::voiceFolder());
    if (!wave::write(voice::voiceFilePath(voice::VoiceFile::Announcement, 0), QVector<qint16>(kWaveRate / 10, 1000)))
        return 1;
    keyer.setTxOnPlay(true);

    std::printf("First sample after the PTT frame, %d runs per delay (target: the delay +-10 ms):\n", runs);
    bool allMet = true;
    for (int delay : {0, 100, 250, 500, 1000}) {
        keyer.setDelayMs(delay);
        double worst = 0, sum = 0;
        for (int r = 0; r < runs; ++r) {
            link.clearRecords();
            record->take();
            if (!keyer.play(voice::VoiceFile::Announcement, 0))
                return 1;
            pumpEventsUntil([&] { return !keyer.playing(); }, 5000);
            const auto chunks = record->take();
            qint64 keyNs = -1;
            for (const auto &w : link.writes()) {
                if (!w.bytes.isEmpty() && quint8(w.bytes.back()) == 0x08) {
                    keyNs = w.ns;
                    break;
                }
            }
            if (chunks.empty() || keyNs < 0)
                return 1;
            const double offsetMs = double(chunks.front().us - keyNs / 1000) / 1000.0 - delay;
            worst = std::max(worst, std::abs(offsetMs));
            sum += offsetMs;
        }
        allMet = allMet && worst <= 10;
        std::printf("  delay %4d ms: mean offset %+.2f ms, worst |offset| %.2f ms\n", delay, sum / runs, worst);
    }
    std::printf("  %s\n", allMet ? "target met" : "TARGET MISSED");

    // The ID timer, counting with its lamps, held by an open squelch.
    keyer.setBusyHold(true);
    RadioStateDoor(radio).setBusy(true);
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = bench::cpuSeconds();
    keyer.startId();
    pumpEventsUntil([] { return false; }, idSeconds * 1000);
    const double cpu = bench::cpuSeconds() - cpu0;
    const double wallS = double(wall.elapsed()) / 1000.0;
    std::printf("ID timer: %lld ticks in %.1f s, CPU %.3f %% of one core (target < 2 %%)\n",
                static_cast<long long>(keyer.idSeconds() - 1), wallS, 100.0 * cpu / wallS);
    keyer.exit();
    return 0;
}
