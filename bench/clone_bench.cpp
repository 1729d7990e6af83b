// Clone transfer benchmark: a download and an upload of the 2881-byte memory image between the
// program's CloneTransfer and the FT-847 simulator in clone mode over a pseudo-terminal at 57600 baud.
// Each run prints the download's and the upload's time from the radio's first byte (the go) to the
// transfer's end, against the wire time of 2881 bytes, and the CPU of this process as a share of one
// core while a download waits for its image and while the bytes move. The last lines give the median
// of each figure over the runs; the goal is within 10% of the wire time and below 10% of a core while
// waiting. A download is judged only once the line has been quiet for CloneTransfer::kQuietMs (no
// gap between a serial adapter's packets is that long): the download's figure against the wire time
// is its time less that quiet, which is printed beside it.
//
//   clone_bench [runs]
#include "bench/BenchData.h"
#include "clone/CloneTransfer.h"
#include "core/Radio.h"
#include "tests/sim/Ft847Sim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using pelorin::bench::cpuSeconds;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Runs the event loop until the transfer ends or `ms` pass; true when it ended.
bool waitForEnd(pelorin::clone::CloneTransfer &t, int ms)
{
    QEventLoop loop;
    bool ended = false;
    const auto c = QObject::connect(&t, &pelorin::clone::CloneTransfer::finished, &loop, [&](bool) {
        ended = true;
        loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(c);
    return ended;
}

void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QByteArray command(QProcess &sim, const char *text)
{
    sim.write(text);
    sim.write("\n");
    while (!sim.canReadLine() && sim.waitForReadyRead(5000)) { }
    return sim.readLine().trimmed();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 5;

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--link"), link});
    while (!sim.canReadLine() && sim.waitForReadyRead(5000)) { }
    if (!sim.readLine().startsWith("PTY ")) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    qputenv("PELORIN_DEVICE_COM1", link.toLocal8Bit());

    pelorin::Radio radio;
    radio.port()->setCommPort(1);
    pelorin::clone::CloneTransfer transfer;
    QObject::connect(&transfer, &pelorin::clone::CloneTransfer::notice, [](const QString &text, bool fault) {
        if (fault)
            std::fprintf(stderr, "notice: %s\n", qPrintable(text));
    });
    const QByteArray image = ft847::Simulator::sampleCloneImage();
    const double wireMs = 2881.0 * 10 * 1000 / 57600;
    const QString file = dir.path() + QStringLiteral("/bench.hex");

    std::vector<double> down, up, waitCpu, moveCpu;
    for (int run = 1; run <= runs; ++run) {
        QString message;
        if (!transfer.beginDownload(radio, file, &message)) {
            std::fprintf(stderr, "download refused: %s\n", qPrintable(message));
            return 1;
        }
        // Waiting for the image.
        double cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        idle(1000);
        waitCpu.push_back(100.0 * (cpuSeconds() - cpu0) / (double(wall.elapsed()) / 1000.0));

        cpu0 = cpuSeconds();
        wall.start();
        command(sim, "clonesend");
        if (!waitForEnd(transfer, 5000)) {
            std::fprintf(stderr, "the download did not end\n");
            return 1;
        }
        down.push_back(double(wall.nsecsElapsed()) / 1e6);
        double moved = cpuSeconds() - cpu0;
        double movedMs = double(wall.elapsed());
        QFile saved(file);
        if (!saved.open(QIODevice::ReadOnly) || saved.readAll() != image + "\r\n") {
            std::fprintf(stderr, "the saved file is not the image\n");
            return 1;
        }

        if (command(sim, "clonerecv") != "OK" || !transfer.beginUpload(radio, file, &message)) {
            std::fprintf(stderr, "upload refused: %s\n", qPrintable(message));
            return 1;
        }
        cpu0 = cpuSeconds();
        wall.start();
        transfer.sendUpload();
        if (!waitForEnd(transfer, 5000)) {
            std::fprintf(stderr, "the upload did not end\n");
            return 1;
        }
        up.push_back(double(wall.nsecsElapsed()) / 1e6);
        moved += cpuSeconds() - cpu0;
        movedMs += double(wall.elapsed());
        moveCpu.push_back(100.0 * moved / (movedMs / 1000.0));
        idle(50);  // the simulator takes the last bytes off the line
        const QByteArray taken = command(sim, "clone");
        if (taken != "CLONE 2881 OK") {
            std::fprintf(stderr, "the simulator took: %s\n", taken.constData());
            return 1;
        }
        std::printf("run %d: download %.1f ms, upload %.1f ms (wire %.1f ms); CPU waiting %.2f%%, moving %.2f%%\n", run,
                    down.back(), up.back(), wireMs, waitCpu.back(), moveCpu.back());
    }
    const double quiet = pelorin::clone::CloneTransfer::kQuietMs;
    std::printf("median: download %.1f ms, less the %.0f ms of quiet that judges it %.1f ms (%+.1f%% of the wire "
                "time), upload %.1f ms (%+.1f%%)\n",
                median(down), quiet, median(down) - quiet, 100.0 * (median(down) - quiet - wireMs) / wireMs, median(up),
                100.0 * (median(up) - wireMs) / wireMs);
    std::printf("median CPU of one core: waiting %.2f%%, moving %.2f%%\n", median(waitCpu), median(moveCpu));
    sim.write("quit\n");
    sim.waitForFinished(3000);
    return 0;
}
