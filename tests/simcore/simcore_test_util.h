// simcore_test_util.h — shared helpers of the core tests: the core records set up and torn down per
// test, a capture of what the log receives, and scratch directories.
#pragma once

#include "Log.h"
#include "SimCorePriv.h"
#include "../foundation/test_info_util.h"
#include "VqTestScratch.h"
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace coretest {

struct LoggedLine {
    int kind;        // LogKind_Info, LogKind_Warn, LogKind_Err
    int errClass;    // -1 for informational lines
    std::string text;
};

// Collects everything the log is handed while it lives; the lines are still counted and kept.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        LogOutputHook = hook;
    }
    ~LogCapture() { LogOutputHook = nullptr; }

    static std::vector<LoggedLine> &lines()
    {
        static std::vector<LoggedLine> all;
        return all;
    }
    // Errors and warnings only, as "<E|W><class> <text>".
    std::vector<std::string> problems() const
    {
        std::vector<std::string> out;
        for (const LoggedLine &l : lines())
            if (l.kind != LogKind_Info)
                out.push_back((l.kind == LogKind_Err ? "E" : "W") + std::to_string(l.errClass) + " " + l.text);
        return out;
    }
    std::string infoText() const
    {
        std::string all;
        for (const LoggedLine &l : lines())
            if (l.kind == LogKind_Info)
                all += l.text;
        return all;
    }
    void clear() { lines().clear(); }

private:
    static int hook(int ec, const char *text, int kind)
    {
        lines().push_back(LoggedLine{kind, ec, text != nullptr ? text : ""});
        return 0;
    }
};

// The core records with their start-up defaults for the duration of one test.
class CoreTest : public testing::Test {
protected:
    void SetUp() override
    {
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
