// Tests of error classes defined from a test run's "ErrorClass.<n>.*" keys and written back by the
// configuration export.
#include "InfoUtils.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> errors;
int collect(int, const char *text, int kind)
{
    if (kind == LogKind_Err)
        errors.emplace_back(text);
    return 0; // still counted and classified
}

class ErrClassKeys : public testing::Test {
protected:
    tInfos *inf = nullptr;
    void SetUp() override
    {
        LogInitSingleThread(logPath().c_str());
        errors.clear();
        inf = InfoNew();
        std::string path = std::string(VQ_TEST_DATA_DIR) + "/foundation/errclasses.info";
        ASSERT_EQ(InfoRead(nullptr, inf, path.c_str()), 0);
    }
    void TearDown() override
    {
        InfoDelete(inf);
        LogCleanup();
        unlink(logPath().c_str());
    }
    static std::string logPath()
    {
        return std::string(VQ_TEST_BINARY_DIR) + "/errclasses_" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }
    // Test-run start as the core does it: reset, classes from the keys, first poll.
    void startRun(tInfos *keys)
    {
        LogReset();
        LogDefineErrClasses_info(keys);
        LogPoll(0.0);
    }
};

double endTime(int ec)
{
    for (int i = 1; i <= 400; i++) {
        double t = i * 0.125;
        if (LogPoll(t) == 0)
            return t;
        if (t == 3.0)
            LogErrF(ec, "failure at %g", t);
    }
    return -1;
}

TEST_F(ErrClassKeys, TestRunKeysSetActionsSaveModesAndLimits)
{
    LogOutputHook = collect;
    startRun(inf);
    // Class 0 may only abort, class 2 abort or warn: other actions are refused with a message.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Action for ErrorClass 'EC_General' (0) must be 'abort'. ");
    EXPECT_EQ(errors[1], "Action for ErrorClass 'EC_Sim' (2) should be 'abort'. ");
    LogPoll(0.0); // those errors are taken note of

    EXPECT_EQ(endTime(EC_Sim), 3.125);
    EXPECT_EQ(Log_TriggerSave, 3);
    struct Case {
        int ec;
        double end;
    } own[] = {{20, 4.0}, {22, 13.0}}; // abort1, abort10
    for (const Case &c : own) {
        startRun(inf);
        LogPoll(0.0);
        EXPECT_EQ(endTime(c.ec), c.end) << c.ec;
    }

    // Class 3 warns up to 100 times per 5 s, class 21 (older key name) twice per second.
    startRun(inf);
    LogPoll(0.0);
    int nError = Log_nError;
    for (int i = 0; i < 100; i++)
        LogErrF(EC_CycleTime, "cycle %d too long", i);
    EXPECT_EQ(Log_nError, nError);
    LogWarnF(21, "one");
    LogWarnF(21, "two");
    EXPECT_EQ(Log_nError, nError);
    LogWarnF(21, "three");
    EXPECT_EQ(Log_nError, nError + 1);
}

TEST_F(ErrClassKeys, RestrictedClassesKeepAbort)
{
    LogOutputHook = collect;
    tInfos *keys = InfoNew();
    const char *text = "ErrorClass.2.Save = 1\nErrorClass.3.Action = abort30\nErrorClass.1.Action = abort\n"
                       "ErrorClass.x.Action = warn\n";
    ASSERT_EQ(InfoReadMem(nullptr, keys, text, strlen(text)), 0);
    startRun(keys);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Action for ErrorClass 'EC_Sim' (2) should be 'abort'. ");
    EXPECT_EQ(errors[1], "Action for ErrorClass 'EC_CycleTime' (3) should be 'warn' or 'abort'. ");
    InfoDelete(keys);
}

std::vector<std::string> warnings;
int collectWarnings(int, const char *text, int kind)
{
    if (kind == LogKind_Warn)
        warnings.emplace_back(text);
    return 0;
}

TEST_F(ErrClassKeys, HostileKeysAreNamedAndIgnored)
{
    warnings.clear();
    LogOutputHook = collectWarnings;
    tInfos *keys = InfoNew();
    std::string path = std::string(VQ_TEST_BINARY_DIR) + "/hostile_errclasses.info";
    FILE *fp = fopen(path.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fputs("ErrorClass.99999999999.Action = abort\nErrorClass.-3.Action = warn\n"
          "ErrorClass.x1.Action = warn\nErrorClass.7.WarningLimit = 1e308 -1\n"
          "ErrorClass.30.Action = stop\nErrorClass.31.Text = ",
          fp);
    fputs(std::string(300, 'T').c_str(), fp);
    fputs("\n", fp);
    fclose(fp);
    ASSERT_EQ(InfoRead(nullptr, keys, path.c_str()), 0);
    startRun(keys);
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "Invalid error class 'ErrorClass.-3', file '" + path + "'");
    EXPECT_EQ(warnings[1], "Invalid error class 'ErrorClass.99999999999', file '" + path + "'");
    EXPECT_EQ(warnings[2], "Invalid error class 'ErrorClass.x1', file '" + path + "'");
    // "stop" cannot be chosen by a key, and class 7 keeps its limit of 3.
    tInfos *exported = InfoNew();
    LogExportErrClasses_info(exported);
    EXPECT_EQ(InfoKeyKind(exported, "ErrorClass.30.Action"), 0);
    const char *v = nullptr;
    ASSERT_EQ(InfoGetStr(&v, exported, "ErrorClass.7.WarningLimit"), -1); // class 7 undefined
    InfoDelete(exported);
    InfoDelete(keys);
    unlink(path.c_str());
}

TEST_F(ErrClassKeys, ExportedLimitsAreReadBack)
{
    startRun(inf);
    tInfos *exported = InfoNew();
    LogExportErrClasses_info(exported);
    const char *v = nullptr;
    ASSERT_EQ(InfoGetStr(&v, exported, "ErrorClass.21.WarningLimit"), 0);
    EXPECT_STREQ(v, "2 1");
    ASSERT_EQ(InfoGetStr(&v, exported, "ErrorClass.20.Text"), 0);
    EXPECT_STREQ(v, "Radar sensor");
    ASSERT_EQ(InfoGetStr(&v, exported, "ErrorClass.22.Action"), 0);
    EXPECT_STREQ(v, "abort10");
    int save = -1;
    ASSERT_EQ(InfoGetInt(&save, exported, "ErrorClass.2.Save"), 0);
    EXPECT_EQ(save, 1); // the default save mode of "Simulation"
    ASSERT_EQ(InfoGetStr(&v, exported, "ErrorClass.6.Action"), 0);
    EXPECT_STREQ(v, "warn");

    // A new session reads the exported keys: class 21 keeps its limit of 2 per second.
    LogCleanup();
    LogInitSingleThread(logPath().c_str());
    startRun(exported);
    LogPoll(0.0);
    int nError = Log_nError;
    LogWarnF(21, "one");
    LogWarnF(21, "two");
    LogWarnF(21, "three");
    EXPECT_EQ(Log_nError, nError + 1);
    InfoDelete(exported);
}

} // namespace
