// simcore_test_util.h — shared helpers of the core tests: the core records set up and torn down per
// test, a capture of what the log receives, and scratch directories.
#pragma once

#include "App.h"
#include "Log.h"
#include "SimCorePriv.h"
#include "../foundation/test_info_util.h"
#include "VqTestScratch.h"
#include "ZafTestEnv.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

using vqtest::LogCapture;
using vqtest::LoggedLine;

// The core records with their start-up defaults for the duration of one test.
class CoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        App_SetCoreHooks(); // the core with this program's models, as the program runs it
        char prog[] = "velmotra-app";
        char *argv[] = {prog, nullptr};
        simCore_Records_Init(1, argv);
        capture = std::make_unique<LogCapture>();
    }
    void TearDown() override
    {
        capture.reset();
        simCore_Records_Cleanup();
        LogCleanup();
    }
    std::unique_ptr<LogCapture> capture;
};

// The core records and a running Zaf server (with its broker) for the duration of one test.
class CoreTestWithZaf : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        server = std::make_unique<zaftest::ServerFixture>();
        ASSERT_EQ(server->initResult, 0);
    }
    void TearDown() override
    {
        server.reset();
        CoreTest::TearDown();
    }
    std::unique_ptr<zaftest::ServerFixture> server;
};

using infotest::slurp;
using infotest::spit;

// A fresh, empty directory below the test binary directory for the current test.
inline std::string scratchDir()
{
    return vqtest::ScratchDir().string();
}

} // namespace coretest
