// Tests of the session log: start-up buffering, warning limits per class, the poll that ends a
// running test run, size limits, the output hook and logging from several threads.
#include "Log.h"
#include "VQThread.h"
#include "common/Fifo.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string slurp(const std::string &path, long from = 0)
{
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int countOf(const std::string &s, const std::string &what)
{
    int n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + what.size()))
        n++;
    return n;
}

class LogTest : public testing::Test {
protected:
    std::string path;

    void SetUp() override
    {
        VQTh_Init();
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char &c : name)
            c = c == '/' ? '_' : c;
        path = std::string(VQ_TEST_BINARY_DIR) + "/log_" + name + ".log";
        unlink(path.c_str());
    }
    void TearDown() override
    {
        LogCleanup();
        VQTh_Cleanup();
        unlink(path.c_str());
    }
    // A test run begins: per-run state cleared, first poll at time 0.
    void startRun()
    {
        LogReset();
        LogPoll(0.0);
    }
    std::string closeAndRead()
    {
        LogCleanup();
        return slurp(path);
    }
};

// The program starts with the log in memory; the session log file is opened later.
class LogStartup : public LogTest, public testing::WithParamInterface<bool> {};

TEST_P(LogStartup, LinesBeforeTheSessionLogAppearInItOnce)
{
    if (GetParam())
        VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 1); // "-logmt"
    ASSERT_EQ(LogInitSingleThread("@LogBuffer@"), 0);
    testing::internal::CaptureStdout();
    Log("early line\n");
    Log("piece ");
    Log("%s\n", "rest");
    Log("\tTabbed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // kept, not shown

    ASSERT_EQ(LogInit(path.c_str()), 0);
    EXPECT_EQ(VQTh_isActive(VQThKind_Logging), GetParam() ? 1 : 0);
    Log("after open\n");
    LogWarnF(EC_General, "a warning %d", 7);
    EXPECT_EQ(closeAndRead(), "\t\tearly line\n\t\tpiece rest\n\tTabbed\n\t\tafter open\n"
                              "WARNING\t\ta warning 7\n");
    EXPECT_EQ(VQTh_isActive(VQThKind_Logging), 0);

    // Opening an existing non-empty file appends and says so.
    ASSERT_EQ(LogInitSingleThread(path.c_str()), 1);
    Log("second session\n");
    EXPECT_EQ(countOf(closeAndRead(), "early line"), 1);
}
INSTANTIATE_TEST_SUITE_P(Log, LogStartup, testing::Bool(), [](const testing::TestParamInfo<bool> &p) {
    return p.param ? "WriterThread" : "SingleThread";
});

TEST_F(LogTest, FirstProblemShowsTheKeptLogOnScreen)
{
    LogInitSingleThread("@LogBuffer@");
    Log("kept\n");
    testing::internal::CaptureStdout();
    LogErrF(EC_Init, "bad %s", "thing");
    Log("later\n");
    std::string screen = testing::internal::GetCapturedStdout();
    EXPECT_EQ(screen, "\t\tkept\nERROR\t\tbad thing\n\t\tlater\n");
    testing::internal::CaptureStdout();
    LogInitSingleThread(path.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(closeAndRead(), "\t\tkept\nERROR\t\tbad thing\n\t\tlater\n");
}

// A log that cannot be opened at its place (a missing directory, a link or a FIFO there) is named
// with the reason, at once, and the messages go to the screen; a link's target stays as it was.
TEST_F(LogTest, UnopenableFileFallsBackToStandardOutput)
{
    const std::string outside = path + ".outside", link = path + ".link", fifo = path + ".fifo";
    unlink(link.c_str());
    {
        std::ofstream(outside) << "outside\n";
    }
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(vqtest::MakeFifo(fifo));
    const struct {
        std::string path;
        const char *why;
    } cases[] = {
        {"/nonexistent-dir/x/session.log", "No such file or directory"},
        {link, "is a symbolic link"},
        {fifo, "is no regular file"},
    };
    for (const auto &c : cases) {
        testing::internal::CaptureStdout();
        int rc = 0;
        EXPECT_TRUE(vqtest::WriterFinishesWithin(fifo, [&] { rc = LogInitSingleThread(c.path.c_str()); })) << c.path;
        EXPECT_EQ(rc, -1) << c.path;
        Log("to screen\n");
        const std::string screen = testing::internal::GetCapturedStdout();
        EXPECT_NE(screen.find("can't open the log file '" + c.path + "': " + c.why), std::string::npos) << screen;
        EXPECT_NE(screen.find("\t\tto screen\n"), std::string::npos) << screen;
    }
    EXPECT_EQ(slurp(outside), "outside\n");
    unlink(link.c_str());
    unlink(fifo.c_str());
    unlink(outside.c_str());
}

TEST_F(LogTest, WarningStormIsLimitedPerClass)
{
    LogInitSingleThread(path.c_str());
    startRun();
    LogDefineWarnLimit(EC_CycleTime, 100, 5.0); // as the core does at start-up
    for (int i = 0; i < 5; i++)
        LogWarnF(EC_General, "storm %d", i);
    for (int i = 0; i < 100; i++)
        LogWarnF(EC_CycleTime, "slow cycle %d", i);
    EXPECT_EQ(Log_nWarn, 3 + 100);
    EXPECT_EQ(Log_nError, 2);
    LogPoll(6.0); // the window has passed
    LogWarnF(EC_General, "calm again");
    LogWarnF(EC_CycleTime, "slow cycle again");
    EXPECT_EQ(Log_nWarn, 105);

    std::string log = closeAndRead();
    EXPECT_NE(log.find("WARNING\t\tstorm 0\nWARNING\t\tstorm 1\nWARNING\t\tstorm 2\n"
                       "ERROR\t\tstorm 3\nERROR\t\tToo many warnings\nERROR\t\tstorm 4\n"
                       "WARNING\t\tslow cycle 0\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(countOf(log, "Too many warnings"), 1);
    EXPECT_EQ(countOf(log, "WARNING\t\tslow cycle"), 101);
    EXPECT_NE(log.find("TIME\t6.000\nWARNING\t\tcalm again\n"), std::string::npos) << log;
}

TEST_F(LogTest, ClassActionsDecideWarningOrError)
{
    LogInitSingleThread(path.c_str());
    startRun();
    LogErrF(EC_DataStorage, "disk slow"); // "warn": a warning within the limit
    LogErrF(99, "no such class");         // mapped to class 0
    LogDefineErrClass(40, ErrAction_Ignore, "Quiet", 0);
    LogErrF(40, "never seen");
    LogErr(EC_Sim);
    EXPECT_EQ(Log_nWarn, 1);
    EXPECT_EQ(Log_nError, 2);
    EXPECT_EQ(Log_TriggerSave, 1); // class "Simulation" saves
    std::string log = closeAndRead();
    EXPECT_NE(log.find("WARNING\t\tdisk slow\n"
                       "WARNING\tUndefined error class 99 mapped to EC_General\n"
                       "ERROR\t\tno such class\nERROR\t\tSimulation\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("never seen"), std::string::npos);
}

TEST_F(LogTest, ClassTableGrowsAndRefusesBadNumbers)
{
    LogInitErrClasses();
    EXPECT_EQ(LogDefineErrClass(200, ErrAction_Abort10, "Far", 2), 0);
    EXPECT_EQ(LogDefineErrClass(-1, ErrAction_Abort, "Neg", 0), -1);
    EXPECT_EQ(LogDefineErrClass(1 << 30, ErrAction_Abort, "Huge", 0), -1);
    // A later definition changes the action in force; LogReset restores the first one.
    LogDefineErrClass(200, ErrAction_Warn, nullptr, -1);
    LogReset();
    LogPoll(0.0);
    LogErrF(200, "far error");
    EXPECT_EQ(Log_nError, 1);
    EXPECT_EQ(Log_TriggerSave, 2);
    EXPECT_EQ(LogPoll(9.0), 1); // abort10 again after the reset
    EXPECT_EQ(LogPoll(10.0), 0);
}

// A simulated main loop: poll each cycle, the models log an error at t = 3 s.
double runUntilEnd(int ec, int action)
{
    LogReset();
    if (action != 0)
        LogDefineErrClass(ec, action, nullptr, -1);
    LogPoll(0.0);
    for (int i = 1; i <= 400; i++) {
        double t = i * 0.125;
        if (LogPoll(t) == 0)
            return t;
        if (t == 3.0)
            LogErrF(ec, "model failed at %.3f", t);
    }
    return -1;
}

TEST_F(LogTest, ErrorEndsTheRunningTestRunAtTheRightTime)
{
    LogInitSingleThread(path.c_str());
    struct Case {
        int ec, action;
        double end;
    } cases[] = {
        {EC_Sim, ErrAction_Abort, 3.125},
        {EC_Sim, ErrAction_Abort1, 4.0},
        {EC_Sim, ErrAction_Abort10, 13.0},
        {EC_Sim, ErrAction_Abort30, 33.0},
        {EC_Sim, 0, 3.125},      // the built-in action is "abort"
        {EC_DataStorage, 0, -1}, // "warn" within its limit ends nothing
        {EC_Sim, ErrAction_Warn, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runUntilEnd(c.ec, c.action), c.end) << "class " << c.ec << " action " << c.action;
}

TEST_F(LogTest, ErrorsOfTheStartWorkAreSeenByTheFirstPoll)
{
    LogInitSingleThread(path.c_str());
    LogPoll(20.0); // end of an earlier run
    LogReset();
    LogErrF(EC_Init, "start failed");
    EXPECT_EQ(LogPoll(0.0), 0);
    EXPECT_EQ(LogPoll(0.1), 1); // taken note of once

    // A delayed abort from the start work keeps its delay when the time starts again at 0.
    LogPoll(20.0);
    LogReset();
    LogDefineErrClass(EC_Sim, ErrAction_Abort10, nullptr, -1);
    LogErrF(EC_Sim, "drifting");
    EXPECT_EQ(LogPoll(0.0), 1);
    EXPECT_EQ(LogPoll(9.9), 1);
    EXPECT_EQ(LogPoll(10.0), 0);
}

TEST_F(LogTest, PollBackInTimeAndResetWriteATimeLine)
{
    LogInitSingleThread(path.c_str());
    LogPoll(7.25);
    Log("one\n");
    LogPoll(8.0);
    Log("two\n"); // within 2 s of the last stamp: no TIME line
    LogPoll(1.5); // earlier than the last stamp
    Log("three\n");
    EXPECT_EQ(closeAndRead(), "TIME\t7.250\n\t\tone\n\t\ttwo\nTIME\t1.500\n\t\tthree\n");
}

// Sparse files stand for a log that has already reached its size limits.
void makeFileOfSize(const std::string &path, long size)
{
    FILE *fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(ftruncate(fileno(fp), size), 0);
    fclose(fp);
}

TEST_F(LogTest, BeyondTheSizeLimitProblemsAreStillCountedAndEndTheRun)
{
    const long all = 2 * 10485760L;
    makeFileOfSize(path, all);
    ASSERT_EQ(LogInitSingleThread(path.c_str()), 1);
    startRun();
    Log("dropped info\n");
    LogErrF(EC_Sim, "dropped error");
    LogWarnF(EC_General, "dropped warning");
    EXPECT_EQ(Log_nError, 1);
    EXPECT_EQ(Log_nWarn, 1);
    EXPECT_EQ(LogPoll(0.5), 0);
    EXPECT_EQ(closeAndRead().substr((size_t)all),
              "TIME\t0.000\n(All log messages suppressed, log size limit exceeded)\n");
}

TEST_F(LogTest, InformationStopsAtTheLimitProblemsGoOn)
{
    const long limit = 10485760L;
    makeFileOfSize(path, limit - 8);
    ASSERT_EQ(LogInitSingleThread(path.c_str()), 1);
    startRun();
    Log("one more line\n");
    Log("another\n");
    LogWarnF(EC_General, "still written");
    EXPECT_EQ(closeAndRead().substr((size_t)(limit - 8)),
              "TIME\t0.000\n(Informational log messages suppressed, log size limit exceeded)\n"
              "WARNING\t\tstill written\n");
}

std::vector<std::string> hooked;
int consumeWarnings(int ec, const char *text, int kind)
{
    hooked.push_back(std::to_string(ec) + ":" + std::to_string(kind) + ":" + (text ? text : "(none)"));
    return kind == LogKind_Warn ? 5 : 0;
}

// The first error since the log opened or the test run began: what a failed command-line run
// names as its cause when it ends.
TEST_F(LogTest, FirstErrorIsKeptUntilTheNextRun)
{
    ASSERT_EQ(LogInitSingleThread(path.c_str()), 0);
    EXPECT_STREQ(LogFirstError(), "");
    LogWarnF(EC_General, "only a warning");
    EXPECT_STREQ(LogFirstError(), "");
    LogErrF(EC_Init, "Vehicle: Can't read file 'x'\n");
    LogErrF(EC_General, "Start of data storing failed");
    EXPECT_STREQ(LogFirstError(), "Vehicle: Can't read file 'x'");
    startRun();
    EXPECT_STREQ(LogFirstError(), "");
    LogErrF(EC_Sim, "second run");
    EXPECT_STREQ(LogFirstError(), "second run");
}

TEST_F(LogTest, OutputHookSeesAndMayConsumeLines)
{
    hooked.clear();
    LogInitSingleThread(path.c_str());
    LogOutputHook = consumeWarnings;
    EXPECT_EQ(LogWarnF(EC_Sim, "hidden %d", 1), 5);
    LogErrF(EC_Sim, "shown");
    Log("info\n");
    LogSpecialH(9, 0, "SIM_START", "%s", "run");
    // A class's own text is offered as none; the log writes the text where the hook leaves it.
    LogWarn(EC_Init);
    LogErr(EC_Sim);
    EXPECT_EQ(Log_nWarn, 0); // a consumed warning is not counted
    ASSERT_EQ(hooked.size(), 6u);
    EXPECT_EQ(hooked[0], "2:1:hidden 1");
    EXPECT_EQ(hooked[1], "2:2:shown");
    EXPECT_EQ(hooked[2], "-1:0:\t\tinfo\n");
    EXPECT_EQ(hooked[3], "-1:9:SIM_START\trun\n");
    EXPECT_EQ(hooked[4], "1:1:(none)");
    EXPECT_EQ(hooked[5], "2:2:(none)");
    EXPECT_EQ(closeAndRead(), "ERROR\t\tshown\n\t\tinfo\nSIM_START\trun\nERROR\t\tSimulation\n");
    EXPECT_EQ(LogOutputHook, nullptr); // closing clears the hook
}

TEST_F(LogTest, OutsideTextIsNeverTakenAsFormat)
{
    LogInitSingleThread(path.c_str());
    LogWarnStr(EC_General, "100%s %n done");
    LogErrStr(EC_General, "%d%%");
    LogSpecial(0, "", "%s", "no tag");
    LogUsage("usage %d\n", 3);
    std::string long_(3000, 'x');
    Log("%s\n", long_.c_str());
    Log("tail\n");
    std::string log = closeAndRead();
    EXPECT_NE(log.find("WARNING\t\t100%s %n done\nERROR\t\t%d%%\nno tag\nusage 3\n"), std::string::npos) << log;
    // A message is cut at 2047 characters; the pending line is handed on unfinished.
    EXPECT_NE(log.find("\t\t" + std::string(2047, 'x') + "\t\ttail\n"), std::string::npos);
    EXPECT_EQ(log.find(std::string(2048, 'x')), std::string::npos);
}

std::string formatted(int size, const char *format, ...)
{
    std::vector<char> buf((size_t)size);
    va_list ap;
    va_start(ap, format);
    int n = LogFormatV(buf.data(), size, format, ap);
    va_end(ap);
    return std::to_string(n) + ":" + buf.data();
}

// A name holding a line break and a tab (from a file, a client, the command line) cannot start a
// log line of its own: control characters in texts are escaped, conversions otherwise unchanged.
TEST_F(LogTest, ControlCharactersInTextsCannotStartALine)
{
    EXPECT_EQ(formatted(64, "%s", "a\nSIM_END\tx"), "13:a\\nSIM_END\\tx");
    EXPECT_EQ(formatted(64, "%s", "Title:\n"), "7:Title:\n"); // the message's own line end
    EXPECT_EQ(formatted(64, "%s|", "x\n"), "4:x\\n|");
    EXPECT_EQ(formatted(64, "[%-8s]", "a\tb"), "10:[a\\tb    ]");
    EXPECT_EQ(formatted(64, "%c%c%s", '\n', 'x', "\x1b[2J\x7f"), "14:\\nx\\x1b[2J\\x7f");
    EXPECT_EQ(formatted(64, "%d %5.2f %lld %zu %x %-3c| %*d %.*s %%", -4, 2.345, 1LL << 40, (size_t)7, 255, 'q', 4, 9,
                        2, "abc"),
              "42:-4  2.35 1099511627776 7 ff q  |    9 ab %");
    EXPECT_EQ(formatted(8, "%s", "abcdefghij"), "10:abcdefg"); // cut like vsnprintf

    LogInitSingleThread(path.c_str());
    LogSpecial(0, "SIM_END", "%s\t%gs", "Run\nSIM_END\tForged", 1.0);
    std::string log = closeAndRead();
    EXPECT_NE(log.find("SIM_END\tRun\\nSIM_END\\tForged\t1s\n"), std::string::npos) << log;
    EXPECT_EQ(countOf(log, "SIM_END"), 2) << log;
    EXPECT_EQ(log.find("\nSIM_END"), std::string::npos) << log;
}

// An operation fails for the errors it logged itself: another thread's errors meanwhile count in
// the process's total, not in the operation's scope. An error noted without a counted line (a
// parameter read whose line a hook took away) fails the scope too.
TEST_F(LogTest, ErrorScopeCountsOnlyTheCallingThreadsErrors)
{
    LogInitSingleThread(path.c_str());
    LogErrorScope outer;
    int total = LogGetErrorCount();
    std::thread([] { LogErrF(EC_General, "error of another thread"); }).join();
    EXPECT_EQ(LogGetErrorCount(), total + 1);
    EXPECT_FALSE(outer.failed());

    LogErrorScope inner;
    LogErrF(EC_Init, "error of this operation");
    EXPECT_EQ(inner.logged(), 1);
    EXPECT_EQ(outer.logged(), 1);

    LogErrorScope quiet;
    LogOutputHook = [](int, const char *, int kind) { return kind == LogKind_Err ? 1 : 0; };
    LogErrF(EC_Init, "taken by the hook");
    EXPECT_FALSE(quiet.failed());
    LogNoteError();
    LogOutputHook = nullptr;
    EXPECT_EQ(quiet.logged(), 0);
    EXPECT_EQ(quiet.noted(), 1);
    EXPECT_TRUE(quiet.failed());
}

TEST_F(LogTest, ManyThreadsLogWholeLines)
{
    VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 1);
    setenv("LOG_BUF_SIZE", "1048576", 1); // the burst must fit between two write-outs
    LogInit(path.c_str());
    unsetenv("LOG_BUF_SIZE");
    constexpr int nThreads = 4, nLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; t++)
        threads.emplace_back([t] {
            for (int i = 0; i < nLines; i++) {
                Log("thread %d ", t);
                Log("line %d\n", i);
                if (i % 50 == 0)
                    LogWarnF(EC_DataStorage, "warning from %d", t);
            }
        });
    for (std::thread &th : threads)
        th.join();
    EXPECT_EQ(Log_nLog, nThreads * nLines * 3);
    std::string log = closeAndRead();
    for (int t = 0; t < nThreads; t++)
        for (int i = 0; i < nLines; i += 97)
            EXPECT_EQ(countOf(log, "\t\tthread " + std::to_string(t) + " line " + std::to_string(i) + "\n"), 1);
    EXPECT_EQ(countOf(log, "\t\tthread "), nThreads * nLines);
}

} // namespace
