// The sound server's capture on a running server: how long a healthy server leaves the input
// without a block, the figure that the input's bound on a hung server (kStallMs) must stay well
// above. Run on the server of choice (the private one of scripts/sound-server.sh), under
// /work/shared/tools/under-load.sh or beside busy loops:
//   sound_in_gaps [seconds]
// It captures the default input in blocks of 20 ms for that long (30 s unless told) and prints the
// median and the largest gap between two blocks, as the capture's thread read them (the gap the
// input's watch judges) and as the window thread received them, and how often the input was given
// up as lost (never, on a server that runs).
#include "bench/BenchData.h"
#include "platform/SoundIn.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace pelorin;
using bench::loadAverage;

void print(const char *what, std::vector<qint64> ms)
{
    if (ms.empty())
        return;
    std::sort(ms.begin(), ms.end());
    std::printf("%s: median %lld ms, 99.9%% %lld ms, largest %lld ms over %zu (bound %d ms)\n", what,
                (long long)ms[ms.size() / 2], (long long)ms[ms.size() * 999 / 1000], (long long)ms.back(), ms.size(),
                kStallMs);
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    SoundIn in;
    const SoundInFormat format{22050, 16};
    if (!in.open(format, 22050 / 50 * 2)) {
        std::fprintf(stderr, "sound_in_gaps: %s\n", qPrintable(in.lastError()));
        return 1;
    }
    std::vector<qint64> readGaps, receivedGaps;
    qint64 lastRead = -1, lastReceived = -1;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&in, &SoundIn::block, &in, [&](const QByteArray &) {
        const qint64 read = in.deliveredAtMs(), received = clock.elapsed();
        if (lastRead >= 0 && read > lastRead)
            readGaps.push_back(read - lastRead);
        if (lastReceived >= 0)
            receivedGaps.push_back(received - lastReceived);
        if (read > lastRead)
            lastRead = read;
        lastReceived = received;
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("load %s\n", qPrintable(loadAverage()));
    print("read gap (capture thread)", readGaps);
    print("received gap (window thread)", receivedGaps);
    std::printf("given up as lost: %d\n", in.reopens());
    in.close();
    return 0;
}
