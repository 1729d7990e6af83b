// The simulator's clone mode: the image it takes (and whether its checksum holds) and the image it
// sends at the line speed over the in-process line.
#include "platform/Pump.h"
#include "tests/EventWait.h"
#include "tests/sim/Ft847Sim.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using ft847::Simulator;
using pelorin::test::kEventWaitMs;

namespace {

TEST(SimClone, TakesAnImageAndTellsWhetherItsChecksumHolds)
{
    Simulator sim;
    const QByteArray good = Simulator::sampleCloneImage();
    ASSERT_EQ(good.size(), Simulator::kCloneImageSize);
    EXPECT_TRUE(Simulator::cloneImageHolds(good));

    QByteArray other = good;
    other[600] = char(other[600] + 1);
    other[2880] = char(Simulator::cloneChecksum(other));
    sim.startCloneReceive();
    EXPECT_TRUE(sim.feed(other.left(1000)).isEmpty());
    EXPECT_FALSE(sim.cloneChecksumHeld());
    // Bytes past the image are frames again: a CAT ON and a read are answered.
    const QByteArray tail = other.mid(1000) + QByteArray::fromHex("0000000000 0000000003");
    EXPECT_EQ(sim.feed(tail).size(), 5);
    EXPECT_EQ(sim.cloneChecksumHeld(), std::optional<bool>(true));
    EXPECT_EQ(sim.cloneImage(), other);
    EXPECT_EQ(sim.frames().size(), 2);

    QByteArray bad = good;
    bad[4] = char(bad[4] + 1);  // position 5 does not count
    bad[100] = char(bad[100] + 1);
    sim.startCloneReceive();
    sim.feed(bad);
    EXPECT_EQ(sim.cloneChecksumHeld(), std::optional<bool>(false));
    EXPECT_EQ(sim.cloneImage(), other);  // a bad image is not taken
}

TEST(SimClone, SendsItsImageAtTheLineSpeed)
{
    pelorin::VirtualClock clock;
    ft847::SimLink link;
    link.setVirtualTime(true);
    auto backend = link.factory()(QStringLiteral("/dev/ttyS0"));
    ASSERT_TRUE(backend->open(*pelorin::LineSettings::parse(QStringLiteral("57600,n,8,1")), nullptr));
    link.startCloneSend();
    // 2881 bytes of 10 bits at 57600 baud: 500 ms on the wire.
    clock.advance(250);
    const qint64 half = backend->bytesAvailable();
    EXPECT_GT(half, 1300);
    EXPECT_LT(half, 1580);
    clock.advance(240);
    EXPECT_LT(backend->bytesAvailable(), Simulator::kCloneImageSize);
    clock.advance(20);
    EXPECT_EQ(backend->readAll(), link.sim().cloneImage());
}

// The pseudo-terminal program: "clonesend" sends the image at the line speed; "clonerecv" takes the
// next 2881 bytes and "clone" tells how many came and whether their checksum held.
TEST(SimClone, PseudoTerminalSendsAndTakesAnImage)
{
    static int argc = 1;
    static char name[] = "sim_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);

    QProcess proc;
    proc.start(QStringLiteral(FT847SIM_PATH), {});
    ASSERT_TRUE(proc.waitForStarted(kEventWaitMs));
    while (!proc.canReadLine() && proc.waitForReadyRead(kEventWaitMs)) { }
    const QByteArray line = proc.readLine().trimmed();
    ASSERT_TRUE(line.startsWith("PTY /")) << line.toStdString();
    const int fd = ::open(line.mid(4).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios t{};
    ::tcgetattr(fd, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B57600);
    ::tcsetattr(fd, TCSANOW, &t);
    auto command = [&](const char *text) {
        proc.write(QByteArray(text) + '\n');
        proc.waitForBytesWritten(kEventWaitMs);
        while (!proc.canReadLine() && proc.waitForReadyRead(kEventWaitMs)) { }
        return proc.readLine().trimmed();
    };

    // The state once the count reads `prefix` (the bytes cross the terminal in their own time).
    auto cloneState = [&](const QByteArray &prefix) {
        QByteArray reply;
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEventWaitMs);
        while (!(reply = command("clone")).startsWith(prefix) && std::chrono::steady_clock::now() < until) { }
        return reply;
    };

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(command("clonesend"), "OK");
    QByteArray got;
    while (got.size() < Simulator::kCloneImageSize &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kEventWaitMs)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[512];
            const ssize_t r = ::read(fd, buf, sizeof buf);
            if (r > 0)
                got.append(buf, r);
        }
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));  // 500 ms on the wire
    EXPECT_EQ(got, Simulator::sampleCloneImage());

    EXPECT_EQ(command("clonerecv"), "OK");
    QByteArray image = Simulator::sampleCloneImage();
    image[50] = char(image[50] + 1);
    ASSERT_EQ(::write(fd, image.constData(), 1000), 1000);
    EXPECT_EQ(cloneState("CLONE 1000"), "CLONE 1000 WAIT");
    ASSERT_EQ(::write(fd, image.constData() + 1000, image.size() - 1000), image.size() - 1000);
    EXPECT_EQ(cloneState("CLONE 2881"), "CLONE 2881 BAD");

    ::close(fd);
    proc.write("quit\n");
    EXPECT_TRUE(proc.waitForFinished(kEventWaitMs));
}

}  // namespace
