// CW keying benchmark: the keyer keys a minute of text ("PARIS " over and over) at 40 WPM on its
// port (the simulator's line double, which records every RTS change with its time) with the sidetone
// going to the in-memory sound sink, which records when each tone was handed over. The window thread
// is kept busy 30 ms in every 100 ms meanwhile, as a window that redraws would. From the recorded
// edges and tones it prints the largest error of a mark or a space against the timing (target below
// 1 ms), the largest offset between a key-down and its tone (target below 5 ms) and the CPU of this
// process while keying, as a share of one core (target below 5 %).
//
//   cw_bench [seconds of text]
#include "bench/BenchData.h"
#include "core/Radio.h"
#include "cw/CwKeyer.h"
#include "platform/CommPort.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "platform/SoundOut.h"
#include "tests/sim/SimBackend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using namespace pelorin;

qint64 steadyUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QStringLiteral("?\n");
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

    QTemporaryDir dir;
    SettingsStore::setFolder(dir.path());
    bench::messagesToStderr();
    ft847::SimLink link;
    CommPort::setBackendFactory(link.factory());
    auto record = std::make_shared<MemorySoundSink::Record>();
    record->clockUs = steadyUs;
    SoundOut::setSinkFactory(MemorySoundSink::factory(record));

    Radio radio;
    cw::CwKeyer keyer(&radio, cw::CwKeyer::Options{});
    keyer.load();
    keyer.setValue(cw::Timing::Tone, 700);
    keyer.setValue(cw::Timing::Wpm, 40);
    keyer.choosePort(2);
    if (!keyer.setSerialOn(true))
        return 1;

    const int dot = keyer.value(cw::Timing::Dot) * 1000 / 300, dash = keyer.value(cw::Timing::Dash) * 10;
    const int element = keyer.value(cw::Timing::ElementGap), gap = keyer.value(cw::Timing::CharGap);
    // The expected line, mark and space lengths in ms, from the keying table: every character ends
    // with its character gap and the sender's gap, a blank adds two more.
    QList<std::pair<bool, int>> expected;
    QString text;
    qint64 totalMs = 0;
    while (totalMs < seconds * 1000LL) {
        for (QChar c : QStringLiteral("PARIS ")) {
            text += c;
            const auto addSpace = [&](int ms) {
                if (!expected.isEmpty() && !expected.last().first)
                    expected.last().second += ms;
                else
                    expected.append({false, ms});
                totalMs += ms;
            };
            if (c == QLatin1Char(' ')) {
                addSpace(2 * gap);
                continue;
            }
            const QString code = *cw::elementsOf(cw::Table::International, QString(c));
            for (int i = 0; i < code.size(); ++i) {
                const int mark = code[i] == QLatin1Char('.') ? dot : dash;
                expected.append({true, mark});
                totalMs += mark;
                addSpace(i + 1 < code.size() ? element : 2 * gap);
            }
        }
    }

    // The busy window thread.
    QTimer busy;
    QObject::connect(&busy, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(30)); });
    if (!qEnvironmentVariableIsSet("CW_BENCH_IDLE"))
        busy.start(100);

    link.clearRecords();
    record->take();
    const qint64 alignUs = steadyUs() - link.nowNs() / 1000;
    const double cpu0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    keyer.queueText(text);
    pumpEventsUntil([&] { return !keyer.busy(); }, int(totalMs) + 30000);
    const double cpu = bench::cpuSeconds() - cpu0;
    const double wallS = wall.elapsed() / 1000.0;
    busy.stop();

    QList<std::pair<bool, qint64>> edges;  // down?, us on the steady clock
    bool down = false;
    for (const auto &c : link.lineChanges())
        if (c.line == 'R' && c.on != down) {
            down = c.on;
            edges.append({c.on, c.ns / 1000 + alignUs});
        }
    const auto tones = record->take();

    double worst = 0, worstOffset = 0;
    int compared = 0;
    std::vector<double> errors;
    for (int i = 1; i < edges.size() && i - 1 < expected.size(); ++i) {
        const double ms = (edges[i].second - edges[i - 1].second) / 1000.0;
        worst = std::max(worst, std::abs(ms - expected[i - 1].second));
        errors.push_back(std::abs(ms - expected[i - 1].second));
        if (qEnvironmentVariableIsSet("CW_BENCH_TRACE") && std::abs(ms - expected[i - 1].second) > 1)
            std::printf("%d: %s %.3f ms, expected %d\n", i, edges[i - 1].first ? "mark" : "space", ms,
                        expected[i - 1].second);
        ++compared;
    }
    int mark = 0;
    for (const auto &e : edges) {
        if (!e.first)
            continue;
        if (mark < int(tones.size()))
            worstOffset = std::max(worstOffset, std::abs(double(tones[size_t(mark)].us - e.second)) / 1000.0);
        ++mark;
    }
    std::printf("keyed %lld characters in %.1f s at 40 WPM (dot %d ms, dash %d ms, gaps %d/%d ms)\n",
                qlonglong(text.size()), wallS, dot, dash, element, gap);
    std::printf("marks and spaces compared: %d of %lld expected; tones: %zu for %d marks\n", compared,
                qlonglong(expected.size()), tones.size(), mark);
    std::sort(errors.begin(), errors.end());
    const auto at = [&errors](double q) {
        return errors.empty() ? 0.0 : errors[size_t(q * double(errors.size() - 1))];
    };
    std::printf("largest element/gap error: %.3f ms (target < 1 ms); median %.3f ms, 99th percentile %.3f ms, "
                "%lld of %zu above 1 ms\n",
                worst, at(0.5), at(0.99),
                qlonglong(std::count_if(errors.begin(), errors.end(), [](double e) { return e > 1; })), errors.size());
    std::printf("load average while measured: %s", qPrintable(loadAverage()));
    std::printf("largest sidetone-to-RTS offset: %.3f ms (target < 5 ms)\n", worstOffset);
    std::printf("CPU while keying: %.2f %% of one core (target < 5 %%; the window thread's own 30 ms in 100 ms "
                "is sleep, not CPU)\n",
                100.0 * cpu / wallS);
    keyer.setSerialOn(false);
    CommPort::setBackendFactory({});
    SoundOut::setSinkFactory({});
    // The last space has no edge after it.
    return compared == expected.size() - 1 && int(tones.size()) == mark ? 0 : 2;
}
