// The single-shot steps of a sequence on the clock in place.
#include "platform/Pump.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pelorin::test {
namespace {

TEST(RunAfter, StepsRunInTheOrderOfTheirTimeOnTheVirtualClockAndNeverAfterTheirContextHasGone)
{
    VirtualClock clock;
    std::vector<int> ran;
    QObject keeper;
    auto gone = std::make_unique<QObject>();
    runAfter(&keeper, 200, [&] { ran.push_back(200); });
    runAfter(&keeper, 50, [&] {
        ran.push_back(50);
        // A step that schedules the next one, as a sequence does.
        runAfter(&keeper, 100, [&] { ran.push_back(150); });
    });
    runAfter(gone.get(), 10, [&] { ran.push_back(10); });
    gone.reset();

    clock.advance(49);
    EXPECT_TRUE(ran.empty());
    clock.advance(1);
    EXPECT_EQ(ran, (std::vector<int>{50}));
    clock.advance(150);
    EXPECT_EQ(ran, (std::vector<int>{50, 150, 200}));
}

}  // namespace
}  // namespace pelorin::test
