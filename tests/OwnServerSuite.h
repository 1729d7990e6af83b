// A test suite that plays to a sound server of its own, started once for the suite: its monitor hears
// only what the suite plays, never a sound of another suite running beside it on the test run's
// server. A test skips where there is no sound server, and fails where the test run started one that
// cannot be reached or the suite's own did not start.
#pragma once

#include "tests/SoundServer.h"

#include <gtest/gtest.h>

namespace pelorin::test {

class OwnServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QString why;
        bool required = false;
        if (soundServerUp(&why, &required))
            s_ownServer = new OwnSoundServer;
    }
    static void TearDownTestSuite()
    {
        delete s_ownServer;
        s_ownServer = nullptr;
    }
    static inline OwnSoundServer *s_ownServer = nullptr;

    void SetUp() override
    {
        QString why;
        bool required = false;
        if (!soundServerUp(&why, &required)) {
            if (required)
                FAIL() << why.toStdString();
            GTEST_SKIP() << why.toStdString();
        }
        ASSERT_TRUE(s_ownServer && s_ownServer->up()) << "no sound server of the suite's own could be started";
    }
    // Whether SetUp let the test go on.
    bool ready() const { return !IsSkipped() && !HasFailure(); }
};

}  // namespace pelorin::test
