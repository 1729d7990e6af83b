// Keyed sound on a running sound server: how long a healthy server keeps a keyed sound waiting, the
// figures that the bounds on a hung one must stay well above. Run on the server of choice (the
// private one of scripts/sound-server.sh, in the real-time class or not, the program and it on one
// CPU beside busy loops, under /work/shared/tools/under-load.sh):
//   sound_bounds [tones]
// Tones of 100 ms on the shared output, keyed as the DTMF sender keys them: whenTaking() first, then
// the tone, then whenHeard() once its length has passed. It prints, over the tones, the median and
// the largest of:
//   - the take wait: whenTaking() asked to its answer (bounded by SoundOut::kTakeWaitMs);
//   - the longest stand-still of the take count, as the window thread sees it, while a tone is keyed
//     (bounded by SoundOut::kStallMs);
//   - the heard wait: whenHeard() asked, the tone's length past, to its answer: the output's queue
//     and the server's lateness (bounded by SoundOut::kHeardWaitCapMs);
// and how many were refused or given up (none, on a server that runs).
#include "bench/BenchData.h"
#include "platform/Pump.h"
#include "platform/SoundOut.h"

#include <QCoreApplication>
#include <QFile>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

using namespace pelorin;
using bench::loadAverage;

void print(const char *what, std::vector<double> ms, int bound)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %.0f ms, largest %.0f ms over %zu (bound %d ms)\n", what, ms[ms.size() / 2], ms.back(),
                ms.size(), bound);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int tones = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    SoundOut &out = SoundOut::shared({22050, 1});
    if (!out.open()) {
        std::fprintf(stderr, "sound_bounds: %s\n", qPrintable(out.lastError()));
        return 1;
    }
    QObject context;
    QVector<qint16> tone(22050 / 10);
    for (qsizetype i = 0; i < tone.size(); ++i)
        tone[i] = qint16(8000 * std::sin(2 * M_PI * 1750 * double(i) / 22050));
    // Runs events until `done`, noting the longest stand-still of the take count meanwhile.
    double stillMs = 0;
    qint64 lastTakes = -3, movedMs = 0;
    const auto runUntil = [&](const std::function<bool()> &done, bool watch) {
        while (!done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(500);
            const qint64 t = out.takes(), now = monotonicMs();
            if (t != lastTakes) {
                lastTakes = t;
                movedMs = now;
            } else if (watch) {
                stillMs = std::max(stillMs, double(now - movedMs));
            }
        }
    };
    std::vector<double> takeWait, still, heardWait;
    int refused = 0, givenUp = 0;
    std::printf("load before: %s\n", qPrintable(loadAverage()));
    for (int i = 0; i < tones; ++i) {
        const qint64 asked = monotonicMs();
        int taking = -1;
        out.whenTaking(&context, [&](bool t, bool) { taking = t; });
        runUntil([&] { return taking >= 0; }, false);
        takeWait.push_back(double(monotonicMs() - asked));
        if (!taking) {
            ++refused;
            continue;
        }
        stillMs = 0;
        lastTakes = out.takes();
        movedMs = monotonicMs();
        qint64 mark = 0;
        out.play(tone, &mark);
        const qint64 played = monotonicMs();
        runUntil([&] { return monotonicMs() - played >= 100; }, true);
        const qint64 heardAsked = monotonicMs();
        int heard = -1;
        out.whenHeard(&context, mark, 0, [&](bool h, bool) { heard = h; });
        runUntil([&] { return heard >= 0; }, true);
        heardWait.push_back(double(monotonicMs() - heardAsked));
        still.push_back(stillMs);
        if (!heard)
            ++givenUp;
        const qint64 idle = monotonicMs();
        runUntil([&] { return monotonicMs() - idle >= 300; }, false);
    }
    print("take wait", takeWait, SoundOut::kTakeWaitMs);
    print("longest stand-still while keyed", still, SoundOut::kStallMs);
    print("heard wait past the length", heardWait, SoundOut::kHeardWaitCapMs);
    std::printf("refused %d, given up %d of %d; load after: %s\n", refused, givenUp, tones, qPrintable(loadAverage()));
    out.close();
    return refused + givenUp > 0 ? 2 : 0;
}
