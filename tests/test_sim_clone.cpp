// The simulator's clone mode: the image it takes (and whether its checksum holds) and the image it
// sends at the line speed over the in-process line.
#include "platform/Pump.h"
#include "tests/sim/Ft847Sim.h"
#include "tests/sim/SimBackend.h"

#include <gtest/gtest.h>

using ft847::Simulator;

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

}  // namespace
