// Poll-cycle benchmark: Pelorin's main window polls the FT-847 simulator over a pseudo-terminal at
// 57600 baud with CAT ON, at the default intervals, and this prints polls per second and the CPU time
// of this process per poll and per second of idling.
//
//   poll_bench [seconds] [poll-ms]
#include "core/Module.h"
#include "core/Root.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 10.0;
    const QString pollMs = argc > 2 ? QString::fromLatin1(argv[2]) : QString();

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    sim.start(QStringLiteral(FT847SIM_PATH), {QStringLiteral("--link"), link, QStringLiteral("--baud"),
                                              QStringLiteral("57600"), QStringLiteral("--rx-status"),
                                              QStringLiteral("0x0F")});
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
    pelorin::setMessageHandler([](const pelorin::MessageRecord &m) {
        std::fprintf(stderr, "message: %s\n", qPrintable(m.text));
        return QMessageBox::Ok;
    });

    pelorin::Root root;
    pelorin::setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    // Let the link settle, then measure.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    const quint64 ticks0 = root.pollTickCount();
    const double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    app.exec();
    const double elapsed = wall.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpu0;
    const quint64 polls = root.pollTickCount() - ticks0;

    std::printf("poll interval      %d ms\n", root.Timer2->interval());
    std::printf("display            %s\n", qPrintable(root.DISPLAY1->text()));
    std::printf("polls per second   %.1f\n", polls / elapsed);
    std::printf("CPU per poll       %.1f us\n", polls ? cpu * 1e6 / double(polls) : 0.0);
    std::printf("CPU of one core    %.2f %%\n", 100.0 * cpu / elapsed);
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
