// Band scope benchmark: a centre-out pass of 301 channels (the centre and 150 steps each way) against
// the FT-847 simulator on a pseudo-terminal at 57600 baud, with CAT ON. It prints the pass time against
// the limit the sweep's two waits per channel and the wire time of each channel's own CAT bytes set
// (the status request and its reply; the set frame crosses the line during the waits), and the CPU of
// this process over the pass, as a share of one core. CPU time, not wall time.
//
//   scope_bench [passes]
#include "bench/BenchData.h"
#include "mainwindow/Root.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "scope/BandScope.h"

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
using bench::cpuSeconds;
using bench::runFor;

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 1;

    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    if (!bench::startSimulator(
            sim, link,
            {QStringLiteral("--baud"), QStringLiteral("57600"), QStringLiteral("--rx-status"), QStringLiteral("0x05")}))
        return 1;
    const QString app_ = QStringLiteral("Vantorel");
    SettingsStore::save(app_, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,2"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    SettingsStore::save(app_, QStringLiteral("KHZ"), QStringLiteral("Step"), QStringLiteral("12500"));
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

    scope::BandScope &scope = scope::BandScope::instance();
    scope.load();
    // A pass runs from the count of one pass to the count of the next: 300 channels of the pass and
    // the centre of the next, 301 tunings in all.
    QElapsedTimer wall;
    double cpu0 = 0;
    int counted = 0;
    double seconds = 0, cpu = 0;
    QEventLoop done;
    QObject::connect(&scope, &scope::BandScope::textsChanged, &done, [&] {
        const int pass = scope.passText().toInt();
        if (pass <= counted)
            return;
        if (counted == 0) {
            wall.start();
            cpu0 = cpuSeconds();
        }
        counted = pass;
        if (pass == passes + 1) {
            seconds = wall.elapsed() / 1000.0;
            cpu = cpuSeconds() - cpu0;
            done.quit();
        }
    });
    const quint64 readings0 = scope.readings();
    scope.Command1_Click();
    QTimer::singleShot(passes * 60000, &done, &QEventLoop::quit);
    done.exec();
    scope.Command4_Click();
    if (seconds <= 0) {
        std::fprintf(stderr, "the pass did not end in time\n");
        return 1;
    }

    // 8 data bits, a start and two stop bits; the status request (5 bytes) and its reply (1).
    const double wireMs = 6.0 * 11.0 / 57600.0 * 1000.0;
    const double waitsMs = 2.0 * 1000.0 / 44.0;
    const double channels = 301.0 * passes;
    const double limitS = channels * (waitsMs + wireMs) / 1000.0;
    std::printf("centre-out passes %d, 301 channels each, step 12.5 kHz, 57600 baud 8N2\n", passes);
    std::printf("pass time                      %.2f s, limit %.2f s (two waits %.2f ms + wire %.2f ms a channel): "
                "%.0f %% of the limit's speed (target >= 90 %%)\n",
                seconds / passes, limitS / passes, waitsMs, wireMs, 100.0 * limitS / seconds);
    std::printf("time per channel               %.2f ms\n", seconds * 1000.0 / channels);
    std::printf("readings drawn                 %llu\n", (unsigned long long)(scope.readings() - readings0));
    std::printf("CPU while sweeping             %.2f %% of one core (target < 25 %%)\n", 100.0 * cpu / seconds);

    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
