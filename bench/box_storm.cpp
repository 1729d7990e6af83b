// The program's memory under a storm of connections to its remote-control server, with no box open and
// then with a modal message box left open. The real `pelorin` runs as a process of its own (offscreen),
// its CAT on the FT-847 simulator over a pseudo-terminal and its server started at start-up on a port
// of loopback; 24 peers from addresses of their own (127.0.1.2 ..) connect, send a byte and connect
// again as soon as the server closes them. After the first phase the simulator is ended: the program
// says that the connection to the transceiver was lost, in a message box that nobody answers, and the
// storm goes on under it. The bench prints the program's resident memory every interval and the
// connections made (goal: memory flat with the box open as without it).
//
//   box_storm [seconds with the box open (default 600)] [seconds without (default 60)]
#include "platform/Pump.h"
#include "tests/DoorStorm.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>

#include <cstdio>

// Last: it brings in Xlib, whose macros the Qt headers must not meet.
#include "tests/ProgramRun.h"

namespace {

using namespace pelorin;

// The resident memory of process `pid` in MB (0 once it is gone).
long residentMb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong() / 1024;
    return 0;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int boxSeconds = argc > 1 ? std::max(10, QString::fromLatin1(argv[1]).toInt()) : 600;
    const int plainSeconds = argc > 2 ? std::max(10, QString::fromLatin1(argv[2]).toInt()) : 60;

    test::RealProgram run;
    const quint16 port = freePort();
    run.setting(QStringLiteral("Serial"), QStringLiteral("VantorelStart"), QStringLiteral("server"));
    run.setting(QStringLiteral("TCP"), QStringLiteral("serport"), QString::number(port));
    run.setting(QStringLiteral("TCP"), QStringLiteral("sermax"), QStringLiteral("8"));
    if (const QString error = run.startSimulator(); !error.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    run.m_stderrToFile = true;
    run.startProgram(QStringLiteral("early"));
    const qint64 pid = run.m_app.processId();
    // Listening once a connection is taken.
    const bool listening = test::waitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), port);
        return probe.waitForConnected(200);
    });
    if (!listening) {
        std::fprintf(stderr, "the program's server does not listen on port %u\n%s\n", port,
                     qPrintable(run.stderrTail()));
        return 1;
    }

    QElapsedTimer wall;
    wall.start();
    test::Storm storm({24, 4, false, 0}, port, wall.elapsed());
    const int every = 10;
    const auto phase = [&](const char *name, int seconds) {
        std::printf("%s, %d s: time (s), resident memory (MB), connections made\n", name, seconds);
        const qint64 start = wall.elapsed();
        const qint64 connectsBefore = storm.connects();
        long first = residentMb(pid), most = first, last = first;
        for (int t = 0; t <= seconds; t += every) {
            while (wall.elapsed() - start < qint64(t) * 1000) {
                storm.turn(wall.elapsed());
                pumpEvents();
            }
            last = residentMb(pid);
            most = std::max(most, last);
            std::printf("  %4d %5ld %9lld\n", t, last, storm.connects() - connectsBefore);
            std::fflush(stdout);
        }
        std::printf("  %s: %ld -> %ld MB (most %ld) for %lld connections\n", name, first, last, most,
                    storm.connects() - connectsBefore);
        return last - first;
    };
    phase("no box open", plainSeconds);

    // The radio goes: the program's box says so and stays open.
    run.m_sim.kill();
    if (run.waitForTrace(QStringLiteral("box The connection to the transceiver was lost")).isEmpty()) {
        std::fprintf(stderr, "no box came\n%s\n", qPrintable(run.stderrTail()));
        return 1;
    }
    const long grew = phase("the box open", boxSeconds);
    const bool alive = run.m_app.state() == QProcess::Running;
    run.stopAll();
    std::printf("memory grew %ld MB with the box open; the program %s\n", grew, alive ? "still ran" : "had ended");
    return alive ? 0 : 1;
}
