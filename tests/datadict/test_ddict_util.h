// test_ddict_util.h — shared set-up of the dictionary, direct-access and storage tests: a Zaf
// server with an in-process broker (the dictionary publishes every entry there), a fresh
// dictionary per test, a capture of the log, and scratch paths.
#pragma once

#include "DataDict.h"
#include "Log.h"
#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ddtest {

struct LoggedLine {
    int kind;        // LogKind_Info, LogKind_Warn, LogKind_Err
    int errClass;
    std::string text;
};

// Collects everything the log is handed while it lives.
class LogCapture {
public:
    LogCapture()
    {
        lines().clear();
        LogOutputHook = hook;
    }
    ~LogCapture() { LogOutputHook = nullptr; }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    static std::vector<LoggedLine> &lines()
    {
        static std::vector<LoggedLine> all;
        return all;
    }
    // True when a line of that kind (or any kind for -1) contains the text.
    bool has(const std::string &text, int kind = -1) const
    {
        for (const LoggedLine &l : lines())
            if ((kind < 0 || l.kind == kind) && l.text.find(text) != std::string::npos)
                return true;
        return false;
    }
    int count(const std::string &text) const
    {
        int n = 0;
        for (const LoggedLine &l : lines())
            n += l.text.find(text) != std::string::npos;
        return n;
    }
    void clear() { lines().clear(); }

private:
    static int hook(int ec, const char *text, int kind)
    {
        lines().push_back(LoggedLine{kind, ec, text != nullptr ? text : ""});
        return 0;
    }
};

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
