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
// Between the two, the quick memory bank: the VFO scanner's window open and a busy channel, so that
// every step adds a row to the bank. With 10, 1,000 and 10,000 rows in the bank beforehand, a run of
// steps of the scan is set against a bare loop that sends the same frames over the same link (the
// transmit status read and the tune as one guarded step, the short wait, the receive status read)
// and does nothing else: steps per second, and the window thread's CPU per step (the process's in
// brackets, the link thread's included). Adding a row costs the same whatever the bank holds: the
// scan's figures stay where they are from 10 to 10,000 rows.
//
//   vfo_scan_bench [steps] [seconds of busy hold] [steps per bank size]
#include "accessories/Clocks.h"
#include "bench/BenchData.h"
#include "core/CatFrame.h"
#include "core/CatTrace.h"
#include "mainwindow/Root.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/Pump.h"
#include "platform/SettingsStore.h"
#include "scan/PriorityWatch.h"
#include "scan/ScanFrames.h"
#include "scan/VfoScanWindow.h"
#include "scan/VfoScanner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTableView>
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

// Steps with nothing but a scan step's frames: the transmit status read and the tune to 1 kHz lower
// as one guarded step, the short wait, the receive status read, the next step.
class BareLoop : public QObject {
public:
    explicit BareLoop(Radio &radio) : m_radio(radio) {}
    void start()
    {
        m_hz = m_radio.frequency(cat::Vfo::Main);
        m_running = true;
        step();
    }
    void stop() { m_running = false; }
    quint64 made() const { return m_made; }

private:
    void step()
    {
        if (!m_running)
            return;
        const auto frame = Radio::tuneFrame(cat::Vfo::Main, m_hz - 1000);
        if (!frame)
            return;
        m_radio.guardedStep(this, std::vector<CatFrame>{*frame}, [this](bool sent) {
            if (sent)
                m_hz -= 1000;
            runAfter(this, scan::kShortWaitMs, [this] {
                m_radio.readRxStatusThen(this, [this](int) {
                    ++m_made;
                    runAfter(this, 0, [this] { step(); });
                });
            });
        });
    }

    Radio &m_radio;
    qint64 m_hz = 0;
    bool m_running = false;
    quint64 m_made = 0;
};

struct StepCost {
    double rate = 0;      // steps per second
    double cpuMs = 0;     // window thread, per step
    double procMs = 0;    // the process, per step
};

// Runs the event loop until `made()` has grown by `steps` after `begin()`, then `end()`.
StepCost measureSteps(const std::function<void()> &begin, const std::function<void()> &end,
                      const std::function<quint64()> &made, int steps)
{
    const quint64 made0 = made();
    const double cpu0 = bench::threadCpuSeconds();
    const double proc0 = bench::cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    begin();
    runUntil([&] { return made() - made0 >= quint64(steps); }, 600.0);
    end();
    const double seconds = wall.elapsed() / 1000.0;
    const double n = double(made() - made0);
    StepCost c;
    if (n > 0) {
        c.rate = n / seconds;
        c.cpuMs = (bench::threadCpuSeconds() - cpu0) * 1000.0 / n;
        c.procMs = (bench::cpuSeconds() - proc0) * 1000.0 / n;
    }
    return c;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::CountingApp<kGroups> app(argc, argv);
    const int steps = argc > 1 ? std::max(1, QString::fromLatin1(argv[1]).toInt()) : 1000;
    const double holdSeconds = argc > 2 ? QString::fromLatin1(argv[2]).toDouble() : 30.0;
    const int bankSteps = argc > 3 ? std::max(1, QString::fromLatin1(argv[3]).toInt()) : 200;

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

    // The quick memory bank on a busy channel, the window showing it.
    {
        scan::showVfoScanner();
        const QAbstractItemModel *shown = scan::vfoScanWindow()->QMB1->model();
        scanner.setOption(scan::VfoScanner::SaveToQmb, true);
        sim.write("rx 05\n");
        root.radio->tune(cat::Vfo::Main, 145'500'000);
        runFor(0.5);
        BareLoop bare(*root.radio);
        std::printf("quick memory bank, busy channel, every step adds a row (%d steps per size)\n", bankSteps);
        std::printf("  rows before   scan: steps/s  CPU/step      bare loop: steps/s  CPU/step       scan/bare\n");
        for (const int rows : {10, 1000, 10000}) {
            scanner.clearQmb();
            for (int i = 0; i < rows; ++i)
                scanner.addToQmb(cat::displayOfHz(145'000'000 - 1000 * qint64(i)));
            runFor(0.5);
            root.radio->tune(cat::Vfo::Main, 145'500'000);
            runFor(0.2);
            const qsizetype before = scanner.qmb().size();
            const StepCost scanCost = measureSteps([&] { scanner.startDown(); }, [&] { scanner.stop(); },
                                                   [&] { return scanner.stepsMade(); }, bankSteps);
            runFor(0.2);
            const qsizetype added = scanner.qmb().size() - before;
            root.radio->tune(cat::Vfo::Main, 145'500'000);
            runFor(0.2);
            PollHold hold = root.radio->holdPoll();
            const StepCost bareCost = measureSteps([&] { bare.start(); }, [&] { bare.stop(); },
                                                   [&] { return bare.made(); }, bankSteps);
            hold.release();
            runFor(0.2);
            std::printf("  %6d       %5.1f  %6.2f ms (%5.2f)     %5.1f  %6.2f ms (%5.2f)     %.2f of the rate, %+.2f ms CPU"
                        "  (%lld rows added, %d shown)\n",
                        rows, scanCost.rate, scanCost.cpuMs, scanCost.procMs, bareCost.rate, bareCost.cpuMs,
                        bareCost.procMs, bareCost.rate > 0 ? scanCost.rate / bareCost.rate : 0.0,
                        scanCost.cpuMs - bareCost.cpuMs, static_cast<long long>(added), shown->rowCount());
        }
        scanner.clearQmb();
        scan::unloadVfoScanner();
        runFor(0.2);
    }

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
