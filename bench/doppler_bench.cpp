// Doppler tracking benchmark: Pelorin's main window with CAT on, the FT-847 simulator on a
// pseudo-terminal at 4800 baud, satellite mode on. First the idle poll alone, then the tracker linked to
// a tracking program (this program run again as a child on a private D-Bus) that changes the range rate
// ten times a second, correcting and retuning both VFOs. Prints the retune frames per second, the most
// frames that ever waited for the line at once (one per VFO is the goal), and this process's CPU as a
// share of one core in both phases. The simulator and the tracking program are other processes and
// not counted.
//
//   doppler_bench [seconds per phase]
#include "bench/BenchData.h"
#include "core/Radio.h"
#include "mainwindow/Root.h"
#include "platform/CommPort.h"
#include "platform/DdeClient.h"
#include "platform/MessageBox.h"
#include "platform/SettingsStore.h"
#include "satellite/DopplerTracker.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

using pelorin::bench::cpuSeconds;
using pelorin::bench::runFor;

// The tracking program: Nova's service, advising a new range rate every 100 ms.
class Tracker : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pelorin.Dde")
public:
    // The timer starts at construction and advises whether or not anyone has subscribed, so the
    // rate is already moving when the window connects.
    explicit Tracker(QObject *parent = nullptr) : QObject(parent)
    {
        auto *t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this] {
            // The rate falls by 0.01 per tick from -1.0 and jumps back to -1.0 once it is below
            // -2.5, a sweep of about 150 ticks or 15 s. Each advice therefore differs from the one
            // before, so the tracker has a new rate to work on ten times a second.
            m_rr = m_rr < -2.5 ? -1.0 : m_rr - 0.01;
            emit Advise(QStringLiteral("NFW_SERVER"),
                        QStringLiteral("AO-07 AZ:123.4 EL:45.6 RR:%1").arg(m_rr, 0, 'f', 5));
        });
        t->start(100);
    }
public slots:
    // These slots exist so that calls over D-Bus find a method and get a reply; what they are
    // asked is ignored. ExportAllContents puts them and the signal on the bus.
    bool Poke(const QString &, const QString &) { return true; }
    void StartAdvise(const QString &) { }
    QString Request(const QString &) { return {}; }
    bool Execute(const QString &) { return true; }
signals:
    void Advise(const QString &item, const QString &text);

private:
    double m_rr = -1.0;
};

// Runs in the child process until the parent kills it. The name and the object are registered
// before "ready" is printed, so a parent that has read that line can connect at once.
int runTracker(int argc, char **argv, const QString &address)
{
    QCoreApplication app(argc, argv);
    QDBusConnection c = QDBusConnection::connectToBus(address, QStringLiteral("tracker"));
    const pelorin::dde::Address a = pelorin::dde::ddeAddress(QStringLiteral("NFW32"), QStringLiteral("NFW_DATA"));
    Tracker tracker;
    if (!c.registerService(a.busName) || !c.registerObject(a.path, &tracker, QDBusConnection::ExportAllContents))
        return 1;
    std::printf("ready\n");
    // Standard output is a pipe here and fully buffered; without the flush the parent would wait
    // its 5 s in vain.
    std::fflush(stdout);
    return app.exec();
}

}  // namespace

int main(int argc, char **argv)
{
    // The child must branch off before anything below runs, or it would start a bus, a simulator
    // and a child of its own.
    if (argc > 2 && QByteArray(argv[1]) == "--tracker")
        return runTracker(argc, argv, QString::fromLocal8Bit(argv[2]));

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 60.0;

    // Destroying a QProcess kills its process, so the early returns below leave no children
    // running.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!bus.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no dbus-daemon\n");
        return 1;
    }
    const QString address = QString::fromUtf8(bus.readLine()).trimmed();
    pelorin::dde::useBus(address);
    QProcess program;
    program.start(QString::fromLocal8Bit(argv[0]), {QStringLiteral("--tracker"), address});
    if (!program.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the tracking program did not start\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString link = dir.path() + QStringLiteral("/ft847");
    QProcess sim;
    sim.start(QStringLiteral(FT847SIM_PATH),
              {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("4800"),
               QStringLiteral("--rx-status"), QStringLiteral("0x0F")});
    if (!sim.waitForReadyRead(5000)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    // The settings below name COM1 as the port, and this leads it to the simulator's link, so it
    // has to be set before the port is opened.
    qputenv("PELORIN_DEVICE_COM1", link.toLocal8Bit());
    const QString v = QStringLiteral("Vantorel");
    pelorin::SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    pelorin::SettingsStore::save(v, QStringLiteral("try"), QStringLiteral("about"), QStringLiteral("off"));
    // The speed has to match the --baud given to the simulator.
    pelorin::SettingsStore::save(v, QStringLiteral("Serial"), QStringLiteral("speed1"), QStringLiteral("4800,n,8,2"));
    pelorin::SettingsStore::save(v, QStringLiteral("Serial"), QStringLiteral("Port"), QStringLiteral("COM1"));
    pelorin::SettingsStore::save(v, QStringLiteral("DDE"), QStringLiteral("point"), QStringLiteral("1"));
    pelorin::bench::messagesToStderr();

    pelorin::Root root;
    pelorin::setRootInstance(&root);
    root.Form_Load();
    root.OpenSer_Click();
    if (!root.CatLinkUp) {
        std::fprintf(stderr, "CAT ON failed\n");
        return 1;
    }
    pelorin::Radio &radio = *root.radio;
    radio.setSatellite(true);
    radio.tune(pelorin::cat::Vfo::SatRx, 145'900'000);
    radio.tune(pelorin::cat::Vfo::SatTx, 435'800'000);
    // Lets the two tunings above go out before the tap counts anything.
    runFor(1.0);

    quint64 tuneFrames = 0;
    // Counts only outgoing frames of five bytes that end in 0x01 or 0x21; the other traffic on the
    // line, such as the poll, is left out.
    root.catPort->setTap([&tuneFrames](bool out, const QByteArray &bytes) {
        if (out && bytes.size() == 5 && (quint8(bytes[4]) == 0x01 || quint8(bytes[4]) == 0x21))
            ++tuneFrames;
    });

    // The idle poll.
    double cpu0 = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds);
    // CPU seconds over wall seconds: 0.6 s of CPU in a phase of 60 s gives 1.00 %.
    const double idleShare = 100.0 * (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
    const quint64 idleTicks = radio.pollTicks();

    // Tracking.
    pelorin::DopplerTracker &tracker = pelorin::DopplerTracker::instance();
    tracker.loadSettings();
    tracker.connectTracker();
    QElapsedTimer wait;
    wait.start();
    // The link is completed by events, so they have to be processed while waiting; a plain sleep
    // would never see it come up.
    while (!tracker.connected() && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!tracker.connected()) {
        std::fprintf(stderr, "CONNECT failed\n");
        return 1;
    }
    tracker.setCorrection(true);
    tracker.setRetuning(true);
    // The first corrections after switching on are kept out of the figures: the frame count, poll
    // ticks, CPU and clock all start afresh after this half second.
    runFor(0.5);
    tuneFrames = 0;
    const quint64 ticks0 = radio.pollTicks();
    cpu0 = cpuSeconds();
    wall.restart();
    runFor(seconds);
    // Read once, so that the rates and the CPU share use the same length. With both VFOs retuned
    // at each of ten changes a second, 1200 frames in 60 s would print 20.0.
    const double elapsed = wall.elapsed() / 1000.0;
    const double trackShare = 100.0 * (cpuSeconds() - cpu0) / elapsed;

    std::printf("phase length                 %.0f s, CAT line 4800 baud, satellite mode on\n", seconds);
    std::printf("retune frames per second     %.1f\n", double(tuneFrames) / elapsed);
    std::printf("largest backlog              %d frame(s) (goal: one per VFO, 2)\n", tracker.largestBacklog());
    std::printf("range rate                   %.5f km/s, VFO1 target %s\n", tracker.rangeRate(),
                qPrintable(tracker.label(pelorin::DopplerTracker::TargetVfo1)));
    std::printf("poll cycles/s idle, tracking %.1f, %.1f\n", double(idleTicks) / seconds,
                double(radio.pollTicks() - ticks0) / elapsed);
    std::printf("CPU idle poll                %.2f %% of one core\n", idleShare);
    // The idle share is taken off because polling goes on while tracking: 1.80 % against 1.10 %
    // idle prints 0.70 above.
    std::printf("CPU tracking                 %.2f %% of one core (%.2f above idle; goal at most 1)\n", trackShare,
                trackShare - idleShare);

    // Users go before what they use: the tracker leaves while its program and the bus still run,
    // the port closes while the simulator still holds the other end, and the bus goes last.
    tracker.exit();
    root.CloseSer_Click();
    sim.write("quit\n");
    sim.waitForFinished(2000);
    program.kill();
    program.waitForFinished(2000);
    bus.kill();
    bus.waitForFinished(2000);
    return 0;
}

#include "doppler_bench.moc"
