// Memory scan benchmark: Pelorin scans its 25 memory lists of 1,000 rows each (every seventh marked
// skip, "skip det." ticked, no delay boxes ticked) against the FT-847 simulator on a pseudo-terminal at
// 57600 baud, with CAT ON and the poll running. For a stretch of the scan it prints the rows per
// second, the time per row beyond the scanner's own dwell (its two short waits per tuned row) and the
// wire time of the bytes written, and the CAT wire time itself; then the scan holds on a busy channel
// (the simulator reports an open squelch) and it prints the CPU of this process over that hold, as a
// share of one core. CPU time, not wall time.
//
//   scan_bench [seconds of scanning] [seconds of busy hold] [rows per list]
//
// With SCAN_BENCH_NO_POLL set the poll is stopped while the scan is measured, which shows the
// scanner's own cost apart from the poll's exchanges.
#include "bench/BenchData.h"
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
using bench::cpuSeconds;

void runFor(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double scanSeconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 20.0;
    const double holdSeconds = argc > 2 ? QString::fromLatin1(argv[2]).toDouble() : 30.0;
    const int rows = argc > 3 ? std::max(1, QString::fromLatin1(argv[3]).toInt()) : 1000;

    QTemporaryDir dir;
    setProgramFolder(dir.path() + QStringLiteral("/data"));
    SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    if (!seedProgramFolder().isEmpty() || !bench::fillMemoryLists(memory::specialDatabasePath(), rows) ||
        !bench::fillMemoryLists(memory::mainDatabasePath(), rows)) {
        std::fprintf(stderr, "the databases could not be made\n");
        return 1;
    }
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    sim.start(QStringLiteral(FT847SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("57600"),
               QStringLiteral("--rx-status"), QStringLiteral("0x80")});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    sim.readAll();
    qputenv("PELORIN_DEVICE_COM1", link.toLocal8Bit());
    const QString app_ = QStringLiteral("Vantorel");
    SettingsStore::save(app_, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,2"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    setMessageHandler([](const MessageRecord &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Ok;
    });

    Root root;
    setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    runFor(0.5);

    // Bytes written, the poll's requests apart from the rest.
    quint64 bytesOut = 0, pollBytesOut = 0;
    root.catPort->setTap([&](bool out, const QByteArray &bytes) {
        if (!out)
            return;
        const bool pollRequest =
            bytes.size() == 5 && (quint8(bytes[4]) == 0x03 || quint8(bytes[4]) == 0x13 || quint8(bytes[4]) == 0x23 ||
                                  quint8(bytes[4]) == 0xE7 || quint8(bytes[4]) == 0xF7);
        (pollRequest ? pollBytesOut : bytesOut) += quint64(bytes.size());
    });

    // The poll alone, as a baseline for the hold.
    double cpu0 = cpuSeconds();
    QElapsedTimer idle;
    idle.start();
    runFor(std::min(holdSeconds, 10.0));
    const double idleShare = 100.0 * (cpuSeconds() - cpu0) / (idle.elapsed() / 1000.0);

    scan::MemoryScanner &scanner = scan::MemoryScanner::instance();
    scanner.loadOptions();
    for (int b = 0; b < scan::kListCount; ++b)
        scanner.setBox(scan::Box(b), true, false);
    scanner.setBox(scan::CheckSkip, true, false);

    // Scanning.
    if (qEnvironmentVariableIsSet("SCAN_BENCH_NO_POLL"))
        RadioStateDoor(*root.radio).pollTimer().stop();
    bytesOut = pollBytesOut = 0;
    const quint64 tuned0 = scanner.rowsTuned();
    QElapsedTimer wall;
    wall.start();
    scanner.start();
    runFor(scanSeconds);
    const double elapsed = wall.elapsed() / 1000.0;
    const double tuned = double(scanner.rowsTuned() - tuned0);
    // 8 data bits, a start and two stop bits.
    const double wireMs = double(bytesOut) * 11.0 / 57600.0 * 1000.0;
    const double pollWireMs = double(pollBytesOut) * 11.0 / 57600.0 * 1000.0;
    const double perRowMs = tuned > 0 ? elapsed * 1000.0 / tuned : 0.0;
    const double dwellMs = 2.0 * scan::kShortWaitMs;
    const double wirePerRowMs = tuned > 0 ? wireMs / tuned : 0.0;
    const double pollPerRowMs = tuned > 0 ? pollWireMs / tuned : 0.0;
    std::printf("lists 25 x %d rows, every seventh skipped, no delays ticked\n", rows);
    std::printf("rows tuned per second          %.1f\n", tuned / elapsed);
    std::printf("time per tuned row             %.2f ms\n", perRowMs);
    std::printf("  scanner's dwell              %.2f ms\n", dwellMs);
    std::printf("  CAT wire time of its frames  %.2f ms (recall and scanner)\n", wirePerRowMs);
    std::printf("  beyond dwell and wire time   %.2f ms (target < 5 ms)\n", perRowMs - dwellMs - wirePerRowMs);
    std::printf("  the poll's requests on wire  %.2f ms (the poll shares the line, mostly during the dwell)\n",
                pollPerRowMs);

    // A busy hold.
    sim.write("rx 05\n");
    runFor(1.0);
    if (!scanner.holding())
        std::fprintf(stderr, "the scan does not hold\n");
    cpu0 = cpuSeconds();
    QElapsedTimer hold;
    hold.start();
    runFor(holdSeconds);
    const double holdCpu = cpuSeconds() - cpu0;
    std::printf("busy hold %.0f s: holding %s, CPU %.2f %% of one core (target < 2 %%)\n", hold.elapsed() / 1000.0,
                scanner.holding() ? "yes" : "no", 100.0 * holdCpu / (hold.elapsed() / 1000.0));
    std::printf("  the poll alone, no scan:     %.2f %% of one core\n", idleShare);

    scanner.stop();
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
