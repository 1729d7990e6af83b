// Window lateness with CAT on: how late a 10 ms timer of the window thread fires while the program
// polls the FT-847 simulator over a pseudo-terminal at 57600 baud, with the radio answering at once,
// 10 ms, 0.3 s and 1.0 s late, and not at all. Three pollers side by side against the same simulator:
//
//   link thread   Pelorin's main window, its CAT link on a thread of its own (as the program runs)
//   inline        the same window with the link inline: every exchange waits on the window thread
//   minimal Qt    a minimal Qt program: a QSerialPort on the window thread, each request and its
//                 reply driven by signals (readyRead, a timeout timer), the same three requests a tick
//
// Each case prints the timer's lateness (how much later than 10 ms after the last firing it fired)
// as p50, p99 and max in ms, and the poll ticks per second. Then TX OFF: the transmitter keyed
// against a radio answering 1 s late, the time from the release to the PTT OFF frame written to the
// port, for the link thread and inline, twelve releases each, each asked from another thread (as a
// click comes) at a moment of its own.
//
//   link_bench [seconds per case]
#include "bench/BenchData.h"
#include "core/CatFrame.h"
#include "mainwindow/Root.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct Lateness {
    double p50 = 0, p99 = 0, max = 0;
};

Lateness summary(std::vector<double> ms)
{
    Lateness l;
    if (ms.empty())
        return l;
    std::sort(ms.begin(), ms.end());
    l.p50 = ms[ms.size() / 2];
    l.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    l.max = ms.back();
    return l;
}

// Runs the window thread's event loop for `seconds` with a 10 ms timer, and returns its lateness.
Lateness windowLateness(double seconds)
{
    std::vector<double> late;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0)
            late.push_back(std::max(0.0, double(now - last) / 1e6 - 10.0));
        last = now;
    });
    timer.start();
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    return summary(late);
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The simulator program on a pseudo-terminal, told what to do on its standard input.
class Sim {
public:
    bool start(const QString &link)
    {
        m_proc.start(QStringLiteral(FT847SIM_PATH),
                     {QStringLiteral("--link"), link, QStringLiteral("--baud"), QStringLiteral("57600"),
                      QStringLiteral("--rx-status"), QStringLiteral("0x0F")});
        if (!m_proc.waitForReadyRead(5000))
            return false;
        m_proc.readAll();
        return true;
    }
    void command(const QByteArray &line)
    {
        m_proc.write(line + '\n');
        m_proc.waitForReadyRead(2000);
        m_proc.readAll();
    }
    void late(int ms)
    {
        command("silent 0");
        command("late " + QByteArray::number(ms));
    }
    void silent() { command("silent 1"); }
    void quit()
    {
        m_proc.write("quit\n");
        m_proc.waitForFinished(2000);
    }

private:
    QProcess m_proc;
};

// A minimal Qt poller: one request at a time, its reply taken by readyRead, a timer as its bound;
// the read of the main VFO, the transmit status and the receive status, then the next tick.
class MinimalPoller : public QObject {
public:
    explicit MinimalPoller(const QString &device)
    {
        m_port.setPortName(device);
        m_timeout.setSingleShot(true);
        m_next.setSingleShot(true);
        connect(&m_port, &QSerialPort::readyRead, this, [this] {
            m_got += m_port.readAll();
            if (m_got.size() >= m_want)
                answered();
        });
        connect(&m_timeout, &QTimer::timeout, this, [this] { answered(); });
        connect(&m_next, &QTimer::timeout, this, [this] { request(0); });
    }
    bool open()
    {
        if (!m_port.open(QIODevice::ReadWrite))
            return false;
        m_port.setBaudRate(57600);
        m_port.write(QByteArray(4, '\0') + char(0x00));  // CAT ON
        return true;
    }
    void start() { request(0); }
    void stop()
    {
        m_stopped = true;
        m_timeout.stop();
        m_next.stop();
        m_port.close();
    }
    quint64 ticks() const { return m_ticks; }

private:
    void request(int step)
    {
        if (m_stopped)
            return;
        static const char opcodes[3] = {0x03, char(0xF7), char(0xE7)};
        m_step = step;
        m_want = step == 0 ? 5 : 1;
        m_got.clear();
        m_port.clear(QSerialPort::Input);
        m_port.write(QByteArray(4, '\0') + opcodes[step]);
        m_timeout.start(250);  // the program's pacing bound
    }
    void answered()
    {
        m_timeout.stop();
        if (m_step < 2) {
            request(m_step + 1);
            return;
        }
        ++m_ticks;
        m_next.start(16);  // the program's shortest poll interval
    }

    QSerialPort m_port;
    QTimer m_timeout, m_next;
    QByteArray m_got;
    int m_want = 0, m_step = 0;
    quint64 m_ticks = 0;
    bool m_stopped = false;
};

struct Case {
    const char *name;
    int lateMs;  // -1: silent
};

}  // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const double seconds = argc > 1 ? QString::fromLatin1(argv[1]).toDouble() : 4.0;

    QTemporaryDir dir;
    const QString device = dir.path() + QStringLiteral("/ft847");
    Sim sim;
    if (!sim.start(device)) {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    qputenv("PELORIN_DEVICE_COM1", device.toLocal8Bit());
    pelorin::SettingsStore::setFolder(dir.path() + QStringLiteral("/config"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("try"), QStringLiteral("about"),
                                 QStringLiteral("off"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("speed1"),
                                 QStringLiteral("57600,n,8,2"));
    pelorin::SettingsStore::save(QStringLiteral("Vantorel"), QStringLiteral("Serial"), QStringLiteral("Port"),
                                 QStringLiteral("COM1"));
    pelorin::bench::messagesToStderr();

    pelorin::Root root;
    pelorin::setRootInstance(&root);
    root.Form_Load();

    const Case cases[] = {
        {"at once", 0}, {"10 ms late", 10}, {"0.3 s late", 300}, {"1.0 s late", 1000}, {"silent", -1}};
    std::printf("window thread lateness of a 10 ms timer, ms (p50 / p99 / max), and poll ticks per second;\n"
                "%.1f s per case, radio on a pseudo-terminal at 57600 baud\n\n",
                seconds);
    std::printf("%-12s | %-32s | %-32s | %-32s\n", "radio", "link thread", "inline", "minimal Qt");
    for (const Case &c : cases) {
        std::printf("%-12s", c.name);
        for (int poller = 0; poller < 3; ++poller) {
            sim.late(0);
            Lateness l;
            double tps = 0;
            if (poller < 2) {
                root.radio->setLinkMode(poller == 0 ? pelorin::CatLink::Mode::Threaded
                                                    : pelorin::CatLink::Mode::Inline);
                root.OpenSer_Click();
                if (!root.CatLinkUp) {
                    std::fprintf(stderr, "CAT ON failed\n");
                    return 1;
                }
                pump(300);
                c.lateMs < 0 ? sim.silent() : sim.late(c.lateMs);
                pump(300);
                const quint64 ticks0 = root.pollTickCount();
                l = windowLateness(seconds);
                tps = double(root.pollTickCount() - ticks0) / seconds;
                root.CloseSer_Click();
            } else {
                MinimalPoller mini(device);
                if (!mini.open()) {
                    std::fprintf(stderr, "the minimal poller cannot open the device\n");
                    return 1;
                }
                c.lateMs < 0 ? sim.silent() : sim.late(c.lateMs);
                mini.start();
                pump(300);
                const quint64 ticks0 = mini.ticks();
                l = windowLateness(seconds);
                tps = double(mini.ticks() - ticks0) / seconds;
                mini.stop();
            }
            char cell[64];
            std::snprintf(cell, sizeof cell, "%6.1f / %6.1f / %6.1f  %5.1f/s", l.p50, l.p99, l.max, tps);
            std::printf(" | %-32s", cell);
            std::fflush(stdout);
        }
        std::printf("\n");
    }

    // TX OFF at a radio answering 1 s late: from releasePtt() to the PTT OFF frame on the port.
    constexpr int kReleases = 12;
    std::printf("\nTX OFF, radio answering 1.0 s late: release to PTT OFF written, ms (median / max of %d)\n",
                kReleases);
    for (int poller = 0; poller < 2; ++poller) {
        sim.late(0);
        root.radio->setLinkMode(poller == 0 ? pelorin::CatLink::Mode::Threaded : pelorin::CatLink::Mode::Inline);
        root.OpenSer_Click();
        if (!root.CatLinkUp) {
            std::fprintf(stderr, "CAT ON failed\n");
            return 1;
        }
        // The first PTT OFF written after the click asked for it.
        std::atomic<qint64> askedAtNs{0}, releasedAtNs{0};
        QElapsedTimer clock;
        clock.start();
        const QByteArray pttOff = QByteArray(4, '\0') + char(0x88);
        root.catPort->setTap([&](bool out, const QByteArray &bytes) {
            if (out && bytes == pttOff && askedAtNs.load() != 0 && releasedAtNs.load() == 0)
                releasedAtNs = clock.nsecsElapsed();
        });
        sim.late(1000);
        std::vector<double> latency;
        for (int i = 0; i < kReleases; ++i) {
            root.radio->keyPtt();
            askedAtNs = 0;
            releasedAtNs = 0;
            // The release is asked from outside, as a click comes, while the poll runs: posted to
            // the window thread at a moment of its own (each in another phase of the poll).
            std::thread click([&, i] {
                std::this_thread::sleep_for(std::chrono::milliseconds(1500 + 97 * i));
                askedAtNs = clock.nsecsElapsed();
                QMetaObject::invokeMethod(
                    root.radio, [&root] { root.radio->releasePtt(); }, Qt::QueuedConnection);
            });
            QElapsedTimer bound;
            bound.start();
            while (releasedAtNs.load() == 0 && bound.elapsed() < 8000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            click.join();
            latency.push_back(double(releasedAtNs.load() - askedAtNs.load()) / 1e6);
        }
        root.catPort->setTap({});
        root.CloseSer_Click();
        const Lateness l = summary(latency);
        std::printf("%-12s %7.1f / %7.1f\n", poller == 0 ? "link thread" : "inline", l.p50, l.max);
    }
    sim.quit();
    return 0;
}
