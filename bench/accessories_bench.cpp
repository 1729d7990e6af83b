// Accessories benchmark: the CPU that the No Touch Tune watch (two ticks a second), the clocks (a tick
// a second) and the audio level display (a 5000-sample block every 0.625 s: the level and the
// waveform drawn in the shown window) add to a running station. The main window runs with CAT ON
// against the FT-847 simulator on a pseudo-terminal; the sound input is fed 8000 bytes a second.
// Only their own work is counted: the window thread's CPU time while it delivers an event to one of
// them (their timers, the level display, the labels and boxes they redraw), so the poll running
// beside them adds nothing. Printed as a share of one core, beside the poll's own share measured
// the same way.
//
//   accessories_bench [seconds]
#include "accessories/Clocks.h"
#include "accessories/LevelDisplay.h"
#include "bench/BenchData.h"
#include "mainwindow/Root.h"
#include "platform/DataFolder.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "platform/SoundIn.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace pelorin;

enum Group { Accessories, Poll, kGroups };
using CountingApp = bench::CountingApp<kGroups>;

// Runs the event loop for `seconds`; returns the wall seconds.
double run(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    QElapsedTimer wall;
    wall.start();
    loop.exec();
    return wall.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    CountingApp app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, QString::fromLatin1(argv[1]).toDouble()) : 10.0;

    QTemporaryDir dir;
    if (!bench::seedFolders(dir.path()))
        return 1;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    if (!bench::startSimulator(sim, link, {QStringLiteral("--baud"), QStringLiteral("57600")}))
        return 1;
    const QString app_ = QStringLiteral("Vantorel");
    SettingsStore::save(app_, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("57600,n,8,2"));
    SettingsStore::save(app_, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    SettingsStore::save(app_, QStringLiteral("Tuner"), QStringLiteral("ZTT"), QStringLiteral("1"));
    SettingsStore::save(app_, QStringLiteral("Tuner"), QStringLiteral("ZTTTime"), QStringLiteral("0"));
    bench::messagesToStderr();

    // The sound input: a tone that moves, 1000 bytes every 125 ms.
    auto record = std::make_shared<FedSoundSource::Record>();
    SoundIn::setSourceFactory(FedSoundSource::factory(record));
    QTimer feeder;
    int phase = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        QByteArray bytes(1000, char(128));
        for (char &b : bytes)
            b = char(128 + int(100 * std::sin(0.3 * phase++)));
        record->feed(bytes);
    });
    feeder.start(125);

    Root root;
    setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    auto *clocks = root.findChild<accessories::Clocks *>();
    auto *display = root.findChild<accessories::LevelDisplay *>();
    app.watch(root.tunerWatchTimer, Accessories);
    for (QTimer *t : clocks->findChildren<QTimer *>())
        app.watch(t, Accessories);
    app.watch(clocks, Accessories);
    app.watch(display, Accessories);
    for (QObject *w : std::initializer_list<QObject *>{root.levelMeter, root.Picture2, root.localClock, root.utcClock})
        app.watch(w, Accessories);
    app.watch(const_cast<PollTimer *>(root.pollTimer), Poll);
    app.watchTree(root.radio, Poll);
    app.watchTree(root.radio->port(), Poll);

    root.voice[1]->click();
    if (!display->isOn()) {
        std::fprintf(stderr, "the level display did not start\n");
        return 1;
    }
    run(0.5);
    app.reset();
    const quint64 blocks0 = display->blocksShown();
    const double wall = run(seconds);
    const quint64 blocks = display->blocksShown() - blocks0;
    const double own = app.seconds(Accessories) / wall;
    const double poll = app.seconds(Poll) / wall;

    std::printf("%.0f s with the poll, the tuner watch, the clocks and the level display running\n", seconds);
    std::printf("blocks shown                   %llu (%.2f a second)\n", (unsigned long long)blocks,
                double(blocks) / wall);
    std::printf("CPU of the poll (beside them)  %.3f %% of one core\n", 100.0 * poll);
    std::printf("CPU of watch, clocks and level %.3f %% of one core (target < 2 %%)\n", 100.0 * own);

    root.voice[1]->click();
    root.CloseSer_Click();
    SoundIn::setSourceFactory({});
    sim.write("quit\n");
    sim.waitForFinished(2000);
    return 0;
}
