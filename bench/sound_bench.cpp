// Sound output on a real sound server: how far the sidetone lags its key line, and how long after a
// play() its first sample reaches the sink, measured at the null sink's monitor of the private
// PulseAudio server (scripts/sound-server.sh; run as
//   eval "$(scripts/sound-server.sh start)"; build/sound_bench; scripts/sound-server.sh stop "$PELORIN_SOUND_DIR").
// The keyer's worker keys marks on the system keying clock with the sidetone going to the shared
// 44.1 kHz output; a recording of the monitor tells when each tone was heard (an upper bound: the
// monitor's pieces of about 10 ms arrive after the samples in them were played). It prints, over
// the marks and the plays, the least, median and largest of:
//   - the sidetone-to-key-line offset: tone onset at the monitor minus the key-down edge
//     (target < 400 ms: the output's queue of 300 ms on the sound server, the keyer's 20 ms lead,
//     plus the monitor's);
//   - play-to-first-sample: tone onset at the monitor minus the play() call, on a running output and
//     for the first play after open (target < 400 ms and < 600 ms);
//   - how long open() takes on a closed output with nothing else on the sink: the caller's (the
//     window thread's) wait, while the server may take a second or two to ask a new stream for its
//     first data (target < 50 ms);
//   - the key-up to tone-end offset (the tone keeps its length: close to the onset offset);
//   - how far the spacing of the tones' onsets differs from that of their key-down edges (target
//     < 2 ms: the sidetone is one stream, each mark placed at its key edge's distance).
//
//   sound_bench [marks]
// With PELORIN_SOUND_QT set, the output is Qt Multimedia's rather than the sound server's own client:
// the figures of the output as it was.
#include "bench/BenchData.h"
#include "cw/KeyingWorker.h"
#include "cw/MorseCode.h"
#include "platform/SoundOut.h"
#include "tests/SoundServer.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

using namespace pelorin;
using bench::loadAverage;
using pelorin::test::MonitorRecording;
using pelorin::test::steadyUs;
using pelorin::test::Stretch;
using pelorin::test::stretchesOf;

struct Spread {
    double least = 0, median = 0, largest = 0;
};
Spread spreadOf(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}
void print(const char *what, const std::vector<double> &ms, double target)
{
    const Spread s = spreadOf(ms);
    std::printf("%s: least %.1f ms, median %.1f ms, largest %.1f ms over %zu (target < %.0f ms)\n", what, s.least,
                s.median, s.largest, ms.size(), target);
}

// The stretches of tone recorded after frame `from`.
std::vector<Stretch> tonesAfter(const MonitorRecording &monitor, qint64 from)
{
    std::vector<Stretch> tones = stretchesOf(monitor.samples(), 3000, 441);
    std::erase_if(tones, [from](const Stretch &s) { return s.first < from; });
    return tones;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int marks = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    QString why;
    bool required = false;
    if (!test::soundServerUp(&why, &required)) {
        std::printf("no measurement: %s\n", qPrintable(why));
        return 1;
    }
    SoundOut &out = SoundOut::shared(cw::sidetoneFormat());
    const QVector<qint16> tone = cw::makeTone(700, 0.06f, cw::kSampleRate);  // a dot at 20 WPM

    // The first play after open, a few times over.
    std::vector<double> coldMs, warmMs, onsetMs, endMs, openMs;
    for (int i = 0; i < 5; ++i) {
        MonitorRecording monitor;
        if (!monitor.start(&why)) {
            std::printf("no measurement: %s\n", qPrintable(why));
            return 1;
        }
        const qint64 from = monitor.frames();
        const qint64 t0 = steadyUs();
        if (!out.open() || !out.play(tone)) {
            std::printf("the sound output failed: %s\n", qPrintable(out.lastError()));
            return 1;
        }
        monitor.waitFrames(cw::kSampleRate / 2);
        monitor.stop();
        out.close();
        const auto tones = tonesAfter(monitor, from);
        if (!tones.empty())
            coldMs.push_back((monitor.heardByUs(tones.front().first) - t0) / 1000.0);
    }

    // open() with no other stream on the sink, whose server then wakes only at the end of its idle
    // sleep; the output is closed for 3 s between.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const qint64 t0 = steadyUs();
        if (!out.open()) {
            std::printf("the sound output failed: %s\n", qPrintable(out.lastError()));
            return 1;
        }
        openMs.push_back((steadyUs() - t0) / 1000.0);
        out.play(tone);
        out.close();
    }

    if (!out.open()) {
        std::printf("the sound output failed: %s\n", qPrintable(out.lastError()));
        return 1;
    }
    MonitorRecording monitor;
    if (!monitor.start(&why)) {
        std::printf("no measurement: %s\n", qPrintable(why));
        return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the output running

    // Plays on the running output, 200 ms apart.
    qint64 from = monitor.frames();
    std::vector<qint64> playedUs;
    for (int i = 0; i < 10; ++i) {
        playedUs.push_back(steadyUs());
        out.play(tone);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    monitor.waitFrames(cw::kSampleRate / 2);
    auto tones = tonesAfter(monitor, from);
    for (std::size_t i = 0; i < tones.size() && i < playedUs.size(); ++i)
        warmMs.push_back((monitor.heardByUs(tones[i].first) - playedUs[i]) / 1000.0);
    const bool playsHeard = tones.size() == playedUs.size();

    // The keyer's marks.
    from = monitor.frames();
    std::vector<std::pair<bool, qint64>> edges;
    cw::KeyingWorker worker(cw::systemKeyingClock(), [&](bool down) {
        edges.emplace_back(down, steadyUs());
        return true;
    }, &out);
    cw::KeyPlan plan{1, {}};
    for (int i = 0; i < marks; ++i) {
        plan.steps.push_back({true, 60'000, tone});
        plan.steps.push_back({false, 60'000, {}});
    }
    std::thread keying([&] { worker.key(plan); });
    keying.join();
    monitor.waitFrames(cw::kSampleRate / 2);
    monitor.stop();
    tones = tonesAfter(monitor, from);
    std::vector<qint64> downUs, upUs;
    for (const auto &[down, us] : edges)
        (down ? downUs : upUs).push_back(us);
    std::vector<double> spacingMs;
    for (std::size_t i = 0; i < tones.size() && i < downUs.size() && i < upUs.size(); ++i) {
        onsetMs.push_back((monitor.heardByUs(tones[i].first) - downUs[i]) / 1000.0);
        endMs.push_back((monitor.heardByUs(tones[i].last) - upUs[i]) / 1000.0);
        if (i > 0)
            spacingMs.push_back(std::abs(double(tones[i].first - tones[i - 1].first) * 1000.0 / cw::kSampleRate -
                                         double(downUs[i] - downUs[i - 1]) / 1000.0));
    }
    const bool marksHeard = int(tones.size()) == marks;
    out.close();

    std::printf("server %s; load average %s\n", qPrintable(qEnvironmentVariable("PULSE_SERVER")),
                qPrintable(loadAverage()));
    std::printf("marks keyed %d, heard %zu; plays %zu, heard %zu\n", marks, onsetMs.size(), playedUs.size(),
                warmMs.size());
    print("sidetone-to-key-line offset (key down to tone onset)", onsetMs, 400);
    print("key up to tone end", endMs, 400);
    print("tone onset spacing against key-down spacing, difference", spacingMs, 2);
    print("play to first sample at the monitor, running output", warmMs, 400);
    print("play to first sample at the monitor, first play after open", coldMs, 600);
    print("open() of a closed output, nothing else on the sink, returns after", openMs, 50);
    if (out.silent())
        std::printf("the output was reported silent\n");
    const Spread onset = spreadOf(onsetMs), warm = spreadOf(warmMs), cold = spreadOf(coldMs);
    const bool met = marksHeard && playsHeard && coldMs.size() == 5 && onset.largest < 400 && warm.largest < 400 &&
                     cold.largest < 600 && spreadOf(openMs).largest < 50;
    return met ? 0 : 2;
}
