// VFO scan and priority watch benchmark, against the FT-847 simulator on a pseudo-terminal at 57600
// baud with CAT ON and the poll running. First the VFO scanner steps VFO1 down 1,000 times (1 kHz
// steps, no range, no stop rule, a quiet channel): it prints the steps per second against the limit
// that the step's own short wait and the wire time of the step's own bytes (its tuning frame and its
// status reads, transmit and receive, both ways; a poll tick's bytes are not the scan's) allow. Then the priority watch
// holds on a busy channel (the simulator reports an open squelch). The watch holds the poll and reads
// the status itself, so the window thread's CPU over the hold is the hold's own work (the clocks and
// the tuner watch are stopped); it is printed beside the poll's own CPU, the window thread's time in
// the poll's events while the poll runs alone, as shares of one core. CPU time, not wall time.
//
//   vfo_scan_bench [steps] [seconds of busy hold]
#include "accessories/Clocks.h"
#include "bench/BenchData.h"
#include "core/CatTrace.h"
#include "mainwindow/Root.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "scan/PriorityWatch.h"
#include "scan/ScanFrames.h"
#include "scan/VfoScanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace pelorin;
using bench::runFor;

enum Group { Line, kGroups };

// Runs the event loop until `done` holds, looking every 10 ms, or `seconds` have passed.
bool runUntil(const std::function<bool()> &done, double seconds)
{
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(10);
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::CountingApp<kGroups> app(argc, argv);
    const int steps = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 1000;
    const double holdSeconds = argc > 2 ? QString::fromLatin1(argv[2]).toDouble() : 30.0;

    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    if (!bench::startSimulator(
            sim, link,
            {QStringLiteral("--baud"), QStringLiteral("57600"), QStringLiteral("--rx-status"), QStringLiteral("0x80")}))
        return 1;
    const QString app_ = QStringLiteral("Vantorel");
    SettingsStore::save(app_, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,2"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    SettingsStore::save(app_, QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("1000"));
    bench::messagesToStderr();

    Root root;
    setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    runFor(0.5);

    quint64 scanBytes = 0, pollBytes = 0;
    const Radio &radio = *root.radio;
    root.catPort->setTap([&](bool out, const QByteArray &bytes) {
        out ? cat::traceOut(bytes) : cat::traceIn(bytes);
        (radio.pollTickActive() ? pollBytes : scanBytes) += quint64(bytes.size());
    });

    // Nothing else of the main window ticks.
    for (QTimer *t : root.findChild<accessories::Clocks *>()->findChildren<QTimer *>())
        t->stop();
    root.tunerWatchTimer->stop();

    // The poll alone, as a baseline for the hold: the line's events (the poll timer, the radio, the
    // port) while nothing else uses it.
    app.watchTree(root.radio, Line);
    app.watchTree(root.radio->port(), Line);
    app.watch(const_cast<PollTimer *>(root.pollTimer), Line);
    app.reset();
    QElapsedTimer idle;
    idle.start();
    runFor(std::min(holdSeconds, 10.0));
    const double idleShare = 100.0 * app.seconds(Line) / (idle.elapsed() / 1000.0);

    // The VFO scan.
    scan::VfoScanner &scanner = scan::VfoScanner::instance();
    scanner.load();
    scanBytes = pollBytes = 0;
    const quint64 steps0 = scanner.stepsMade();
    QElapsedTimer wall;
    wall.start();
    scanner.startDown();
    runUntil([&] { return scanner.stepsMade() - steps0 >= quint64(steps); }, 600.0);
    scanner.stop();
    const double elapsed = wall.elapsed() / 1000.0;
    const double made = double(scanner.stepsMade() - steps0);
    // 8 data bits, a start and two stop bits.
    const auto wireMs = [](quint64 bytes) { return double(bytes) * 11.0 / 57600.0 * 1000.0; };
    const double perStepMs = made > 0 ? elapsed * 1000.0 / made : 0.0;
    const double waitMs = scan::kShortWaitMs;
    const double wirePerStepMs = made > 0 ? wireMs(scanBytes) / made : 0.0;
    // The tuning frame goes out as the wait starts and crosses the wire during it; the status
    // reads' bytes come after the wait and add to the step.
    const double tuneWireMs = wireMs(5);
    const double afterWaitWireMs = std::max(0.0, wirePerStepMs - tuneWireMs);
    const double limit = 1000.0 / (waitMs + afterWaitWireMs);
    const double rate = made / elapsed;
    std::printf("VFO scan of %.0f steps, 1 kHz, quiet channel\n", made);
    std::printf("steps per second               %.1f of %.1f the wait and wire allow: %.0f %% (target >= 90 %%)\n",
                rate, limit, 100.0 * rate / limit);
    std::printf("  counting all the step's bytes: %.0f %% of %.1f\n", 100.0 * rate * (waitMs + wirePerStepMs) / 1000.0,
                1000.0 / (waitMs + wirePerStepMs));
    std::printf("time per step                  %.2f ms\n", perStepMs);
    std::printf("  short wait                   %.2f ms\n", waitMs);
    std::printf("  wire time of the step's bytes %.2f ms (tuning frame and status reads, both ways)\n", wirePerStepMs);
    std::printf("  the rest                     %.2f ms\n", perStepMs - waitMs - wirePerStepMs);
    std::printf("  poll ticks' bytes on wire    %.2f ms per step (not the scan's)\n",
                made > 0 ? wireMs(pollBytes) / made : 0.0);

    // The priority watch on a busy channel.
    scan::PriorityWatch &watch = scan::PriorityWatch::instance();
    watch.resetView();
    watch.setText(0, scan::PriorityWatch::Field::Qrg, QStringLiteral("145.600.000"));
    watch.setText(0, scan::PriorityWatch::Field::Mode, QStringLiteral("FM"));
    watch.setActive(0, true);
    sim.write("rx 05\n");
    watch.startScan();
    runFor(1.0);
    const bool pollHeld = !root.pollTimer->isActive();
    const double cpu0 = bench::threadCpuSeconds();
    QElapsedTimer hold;
    hold.start();
    runFor(holdSeconds);
    const double seconds = hold.elapsed() / 1000.0;
    const double holdShare = 100.0 * (bench::threadCpuSeconds() - cpu0) / seconds;
    std::printf("priority busy hold %.0f s: running %s, poll held %s\n", seconds, watch.running() ? "yes" : "no",
                pollHeld ? "yes" : "no");
    std::printf("  CPU of the hold (its reads)  %.3f %% of one core\n", holdShare);
    std::printf("  CPU of the poll running alone %.3f %% of one core\n", idleShare);
    std::printf("  the hold above the poll it replaces: %.3f %% (target <= 0.5 %%)\n", holdShare - idleShare);

    watch.setRunFlag(QStringLiteral("ende"));
    runFor(0.5);
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
