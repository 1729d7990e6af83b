// Poll-cycle benchmark: Pelorin's main window polls the FT-847 simulator over a pseudo-terminal at
// 57600 baud with CAT ON, at the default intervals, while the user does nothing. Five runs; each prints
// the frames written and the valid replies read per second (as they crossed the CAT port), the poll
// cycles per second, the CPU time of this process per poll cycle, and the whole process's CPU as a
// share of one core, with the part of it spent in user mode (the rest is the kernel's: system calls,
// sleeping and waking). The simulator is another process and not counted. The last lines give the
// median of each figure over the runs. CPU time, not wall time: it means something on a loaded machine.
//
// "sat" runs in satellite mode (both VFOs polled), "trans" in satellite mode with both transverter
// displays on, for comparing the two.
//
// PELORIN_LINK=inline runs the CAT link inline on the window thread instead of on its own thread,
// for comparing the two.
//
//   poll_bench [seconds per run] [poll-ms] [sat|trans]
#include "bench/BenchData.h"
#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "settings/Transverter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

// CPU time of this process (its own code and the kernel's work for it) in seconds.
struct Cpu {
    double user = 0, system = 0;
    double total() const { return user + system; }
    Cpu operator-(const Cpu &o) const { return {user - o.user, system - o.system}; }
};

Cpu cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return {double(u.ru_utime.tv_sec) + double(u.ru_utime.tv_usec) / 1e6,
            double(u.ru_stime.tv_sec) + double(u.ru_stime.tv_usec) / 1e6};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// What crossed the CAT port: bytes written, and the replies read. Whether a reply answers a request
// (a five-byte frequency reply that decodes, a lone status byte) is judged after the run, so that
// the count costs the measured process next to nothing.
struct LineCount {
    quint64 bytesOut = 0;
    std::vector<QByteArray> replies;
    quint64 validReplies() const
    {
        return quint64(std::count_if(replies.begin(), replies.end(), [](const QByteArray &r) {
            return r.size() == 1 || pelorin::cat::decodeFreqModeReply(r);
        }));
    }
};

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 3.0;
    constexpr int kRuns = 5;
    const QString pollMs = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const QString mode = argc > 3 ? QString::fromLatin1(argv[3]) : QString();

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    sim.start(QStringLiteral(FT847SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("57600"),
               QStringLiteral("--rx-status"), QStringLiteral("0x0F")});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    qputenv("PELORIN_DEVICE_COM1", link.toLocal8Bit());
    pelorin::SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about"),
                                 QStringLiteral("off"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("speed1"),
                                 QStringLiteral("57600,n,8,2"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("Port"),
                                 QStringLiteral("COM1"));
    if (!pollMs.isEmpty())
        pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Intervals"), QStringLiteral("Poll"),
                                     pollMs);
    if (mode == QLatin1String("trans"))
        for (const char *key : {"transverter440", "transverter144", "transverter50", "transverterHF"})
            pelorin::SettingsStore::save(pelorin::transverter::kApp, QStringLiteral("operation"), QLatin1String(key),
                                         QStringLiteral("1"));
    pelorin::bench::messagesToStderr();

    pelorin::Root root;
    pelorin::setRootInstance(&root);
    if (qEnvironmentVariable("PELORIN_LINK") == QLatin1String("inline"))
        root.radio->setLinkMode(pelorin::CatLink::Mode::Inline);
    root.Form_Load();
    std::printf("CAT link           %s\n", root.radio->linkThreaded() ? "on its own thread" : "inline");
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    if (!mode.isEmpty())
        root.satelliteButton_Click();
    if (mode == QLatin1String("trans")) {
        pelorin::transverter::Transverter::instance().translateNow();
        if (!root.transverterDisplays->shown(0) || !root.transverterDisplays->shown(1)) {
            std::fprintf(stderr, "the transverter displays are not both on\n");
            return 1;
        }
    }
    // Let the link settle, then measure.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    LineCount line;
    root.catPort->setTap([&line](bool out, const QByteArray &bytes) {
        if (out)
            line.bytesOut += quint64(bytes.size());
        else
            line.replies.push_back(bytes);
    });

    std::printf("poll interval      %d ms (asked %d ms)\n", root.pollTimer->interval(),
                root.pollTimer->requestedInterval());
    std::vector<double> framesPerSecond, repliesPerSecond, cyclesPerSecond, cpuPerCycle, cpuShare, userShare;
    for (int run = 1; run <= kRuns; ++run) {
        const quint64 bytesOut0 = line.bytesOut;
        line.replies.clear();
        line.replies.reserve(size_t(seconds * 2000));
        const quint64 ticks0 = root.pollTickCount();
        const Cpu cpu0 = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // A loop of its own: quitting the application's would close its windows after the first run.
        QEventLoop loop;
        QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
        loop.exec();
        const double elapsed = wall.elapsed() / 1000.0;
        const Cpu used = cpuSeconds() - cpu0;
        const double cpu = used.total();
        const double cycles = double(root.pollTickCount() - ticks0);
        framesPerSecond.push_back(double(line.bytesOut - bytesOut0) / 5.0 / elapsed);
        repliesPerSecond.push_back(double(line.validReplies()) / elapsed);
        cyclesPerSecond.push_back(cycles / elapsed);
        cpuPerCycle.push_back(cycles > 0 ? cpu * 1e3 / cycles : 0.0);
        cpuShare.push_back(100.0 * cpu / elapsed);
        userShare.push_back(cpu > 0 ? 100.0 * used.user / cpu : 0.0);
        std::printf("run %d: frames/s %.1f  valid replies/s %.1f  poll cycles/s %.1f  CPU/cycle %.3f ms  "
                    "CPU %.2f %% of one core (%.0f %% in user mode)\n",
                    run, framesPerSecond.back(), repliesPerSecond.back(), cyclesPerSecond.back(), cpuPerCycle.back(),
                    cpuShare.back(), userShare.back());
    }
    std::printf("display            %s\n", qPrintable(root.displays->text(pelorin::VfoDisplays::Vfo1)));
    if (mode == QLatin1String("trans"))
        std::printf("transverter        %s  %s\n", qPrintable(root.displays->text(pelorin::VfoDisplays::Transverter1)),
                    qPrintable(root.displays->text(pelorin::VfoDisplays::Transverter2)));
    std::printf("median of %d runs of %.1f s:\n", kRuns, seconds);
    std::printf("frames per second         %.1f\n", median(framesPerSecond));
    std::printf("valid replies per second  %.1f\n", median(repliesPerSecond));
    std::printf("poll cycles per second    %.1f\n", median(cyclesPerSecond));
    std::printf("CPU per poll cycle        %.3f ms\n", median(cpuPerCycle));
    std::printf("CPU while idle, CAT on    %.2f %% of one core\n", median(cpuShare));
    std::printf("of it in user mode        %.0f %%\n", median(userShare));
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
