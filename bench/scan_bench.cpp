// Memory scan benchmark: Pelorin scans its 25 memory lists of 1,000 rows each (every seventh marked
// skip, "skip det." ticked, no delay boxes ticked) against the FT-847 simulator on a pseudo-terminal at
// 57600 baud, with CAT ON and the poll running. For a stretch of the scan it prints the rows per
// second against the limit that the scanner's own dwell (its two short waits per tuned row) and the
// wire time of the scan's own bytes (both ways; a poll tick's bytes are not the scan's) allow; then
// the scan holds on a busy channel (the simulator reports an open squelch; in a hold the poll runs
// and the scanner waits for its signals) and it prints the hold's own CPU: the window thread's CPU
// over the hold less its time in the poll's events (its timer, the radio, the port), both counted
// over the same stretch (the clocks and the tuner watch are stopped), beside the poll's, as shares of
// one core. CPU time, not wall time. The CAT trace stays on: the bench's count sits beside it on the
// port.
//
//   scan_bench [seconds of scanning] [seconds of busy hold] [rows per list]
//
// With SCAN_BENCH_NO_POLL set the poll is stopped while the scan is measured, which shows the
// scanner's own cost apart from the poll's exchanges.
#include "accessories/Clocks.h"
#include "bench/BenchData.h"
#include "core/CatTrace.h"
#include "mainwindow/Root.h"
#include "memory/MemoryLists.h"
#include "platform/DataFolder.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "scan/MemoryScanner.h"
#include "scan/ScanFrames.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

using namespace pelorin;

enum Group { Line, kGroups };
using bench::runFor;

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::CountingApp<kGroups> app(argc, argv);
    const double scanSeconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 20.0;
    const double holdSeconds = argc > 2 ? QString::fromLatin1(argv[2]).toDouble() : 30.0;
    const int rows = argc > 3 ? std::max(1, QString::fromLatin1(argv[3]).toInt()) : 1000;

    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    if (!bench::fillMemoryLists(memory::specialDatabasePath(), rows) ||
        !bench::fillMemoryLists(memory::mainDatabasePath(), rows)) {
        std::fprintf(stderr, "the databases could not be made\n");
        return 1;
    }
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

    // Bytes on the line both ways: those of a poll tick apart from the scan's own. The trace goes on
    // as the radio set it.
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

    // The poll alone, as a baseline for the hold.
    app.watchTree(root.radio, Line);
    app.watchTree(root.radio->port(), Line);
    app.watch(const_cast<PollTimer *>(root.pollTimer), Line);
    app.reset();
    QElapsedTimer idle;
    idle.start();
    runFor(std::min(holdSeconds, 10.0));
    const double idleShare = 100.0 * app.seconds(Line) / (idle.elapsed() / 1000.0);

    scan::MemoryScanner &scanner = scan::MemoryScanner::instance();
    scanner.loadOptions();
    for (int b = 0; b < scan::kListCount; ++b)
        scanner.setBox(scan::Box(b), true, false);
    scanner.setBox(scan::CheckSkip, true, false);

    // Scanning.
    if (qEnvironmentVariableIsSet("SCAN_BENCH_NO_POLL"))
        RadioStateDoor(*root.radio).pollByHand();
    scanBytes = pollBytes = 0;
    const quint64 tuned0 = scanner.rowsTuned();
    QElapsedTimer wall;
    wall.start();
    scanner.start();
    runFor(scanSeconds);
    const double elapsed = wall.elapsed() / 1000.0;
    const double tuned = double(scanner.rowsTuned() - tuned0);
    // 8 data bits, a start and two stop bits.
    const auto wireMs = [](quint64 bytes) { return double(bytes) * 11.0 / 57600.0 * 1000.0; };
    const double perRowMs = tuned > 0 ? elapsed * 1000.0 / tuned : 0.0;
    const double dwellMs = 2.0 * scan::kShortWaitMs;
    const double wirePerRowMs = tuned > 0 ? wireMs(scanBytes) / tuned : 0.0;
    const double pollPerRowMs = tuned > 0 ? wireMs(pollBytes) / tuned : 0.0;
    // A row takes at least its dwell and the wire time of its own bytes.
    const double limit = 1000.0 / (dwellMs + wirePerRowMs);
    const double rate = tuned / elapsed;
    std::printf("lists 25 x %d rows, every seventh skipped, no delays ticked\n", rows);
    std::printf("rows tuned per second          %.1f of %.1f the dwell and wire allow: %.0f %% (target >= 90 %%)\n",
                rate, limit, 100.0 * rate / limit);
    std::printf("time per tuned row             %.2f ms\n", perRowMs);
    std::printf("  scanner's dwell              %.2f ms\n", dwellMs);
    std::printf("  wire time of the scan's bytes %.2f ms (recall, scanner and its status reads, both ways)\n",
                wirePerRowMs);
    std::printf("  the rest                     %.2f ms\n", perRowMs - dwellMs - wirePerRowMs);
    std::printf("  poll ticks' bytes on wire    %.2f ms (not the scan's)\n", pollPerRowMs);

    // A busy hold.
    sim.write("rx 05\n");
    runFor(1.0);
    if (!scanner.holding())
        std::fprintf(stderr, "the scan does not hold\n");
    app.reset();
    const double cpu0 = bench::threadCpuSeconds();
    QElapsedTimer hold;
    hold.start();
    runFor(holdSeconds);
    const double seconds = hold.elapsed() / 1000.0;
    const double all = bench::threadCpuSeconds() - cpu0;
    std::printf("busy hold %.0f s: holding %s, CPU of the hold %.3f %% of one core (target < 2 %%)\n", seconds,
                scanner.holding() ? "yes" : "no", 100.0 * (all - app.seconds(Line)) / seconds);
    std::printf("  the poll meanwhile:          %.3f %% of one core\n", 100.0 * app.seconds(Line) / seconds);
    std::printf("  the poll alone, no scan:     %.3f %% of one core\n", idleShare);

    scanner.stop();
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
