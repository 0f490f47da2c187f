// test_ddict_util.h — shared set-up of the dictionary, direct-access and storage tests: a Zaf
// server with an in-process broker (the dictionary publishes every entry there), a fresh
// dictionary per test, a capture of the log, and scratch paths.
#pragma once

#include "DataDict.h"
#include "ZafTestEnv.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ddtest {

using vqtest::LogCapture;
using vqtest::LoggedLine;

// A running Zaf server and an initialised dictionary for the duration of one test.
class DictTest : public testing::Test {
protected:
    void SetUp() override
    {
        server = std::make_unique<zaftest::ServerFixture>();
        ASSERT_EQ(server->initResult, 0);
        log = std::make_unique<LogCapture>();
        DDictInit();
    }
    void TearDown() override
    {
        DDictUninit();
        log.reset();
        server.reset();
    }
    std::unique_ptr<zaftest::ServerFixture> server;
    std::unique_ptr<LogCapture> log;
};

// A scratch path of the running test under the test binary directory; the directory is created.
std::string scratchPath(const std::string &name);
std::string readFile(const std::string &path);

} // namespace ddtest
