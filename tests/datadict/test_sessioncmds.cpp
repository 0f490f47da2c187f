// test_sessioncmds.cpp — session commands through simulated test-run starts: compiled at the
// start, linked to quantities declared later in the start, evaluated every cycle, dropped after a
// failing evaluation, and exchanged while the main thread keeps evaluating.
#include "SessionCmds.h"
#include "test_expr_util.h"

#include <atomic>
#include <thread>

using namespace exprtest;

namespace {

std::vector<char *> lineList(std::vector<std::string> &lines)
{
    std::vector<char *> v;
    for (std::string &l : lines)
        v.push_back(l.data());
    v.push_back(nullptr);
    return v;
}

class SessionCmds : public ddtest::DictTest {
protected:
    void SetUp() override
    {
        ddtest::DictTest::SetUp();
        ASSERT_EQ(SessionCmds_Init(), 0);
        UDF_ResetSimInfo();
    }
    void TearDown() override
    {
        SessionCmds_Cleanup();
        ddtest::DictTest::TearDown();
    }
    // One test-run start: the text is compiled, the run's quantities are declared, the waiting
    // expression is activated.
    int start(std::vector<std::string> *text, const std::function<void()> &declare = {})
    {
        int rc = 0;
        if (text != nullptr) {
            std::vector<char *> lines = lineList(*text);
            rc = SessionCmds_SetNext(lines.data());
        }
        if (declare)
            declare();
        return rc * 10 + SessionCmds_Activate();
    }
    void cycle(int n)
    {
        for (int i = 0; i < n; i++) {
            UDF_SetSimInfo(0, UDF_SimInfo.Time + 0.001, 0);
            SessionCmds_Eval();
        }
    }
};

TEST_F(SessionCmds, LinkAQuantityDeclaredDuringTheStartAndLogEachCycle)
{
    double speed = 12.5;
    std::vector<std::string> text = {"# session commands", "Log(\"t=%g v=%g\", t, Run.v)"};
    EXPECT_EQ(start(&text, [&] { DDefDouble(nullptr, "Run.v", "m/s", &speed, DVA_IO_Out); }), 0);
    ASSERT_NE(SessionUDF, nullptr);
    EXPECT_EQ(NextSessionUDF, SessionUDF);
    log->clear();
    cycle(3);
    EXPECT_TRUE(log->has("t=0.001 v=12.5"));
    EXPECT_TRUE(log->has("t=0.002 v=12.5"));
    EXPECT_TRUE(log->has("t=0.003 v=12.5"));
    EXPECT_EQ(log->count("t=0.00"), 3);
}

TEST_F(SessionCmds, WriteAQuantityEachCycleAndKeepStateWhileTheTextIsUnchanged)
{
    int counter = 0;
    DDefInt(nullptr, "Run.count", "", &counter, DVA_IO_Out);
    std::vector<std::string> text = {"n = Counter()", "Run.count = n + 1"};
    EXPECT_EQ(start(&text), 0);
    cycle(5);
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(start(nullptr), 0); // parameters unchanged: same expression, same state
    cycle(2);
    EXPECT_EQ(counter, 7);
    std::vector<std::string> other = {"Run.count = 100"};
    EXPECT_EQ(start(&other), 0); // a new text replaces it
    cycle(1);
    EXPECT_EQ(counter, 100);
}

TEST_F(SessionCmds, NoTextOrOnlyCommentsGiveNoExpression)
{
    std::vector<std::string> comments = {"# nothing", "   "};
    EXPECT_EQ(start(&comments), 10); // SetNext 1: the caller asks again at the next start
    EXPECT_EQ(SessionUDF, nullptr);
    cycle(2);
    std::vector<std::string> empty;
    EXPECT_EQ(start(&empty), 0);
    std::vector<char *> none = {nullptr};
    EXPECT_EQ(SessionCmds_SetNext(none.data()), 0);
    EXPECT_EQ(SessionCmds_SetNext(nullptr), 0);
    EXPECT_EQ(SessionCmds_Activate(), 0);
    EXPECT_EQ(SessionUDF, nullptr);
}

TEST_F(SessionCmds, CompileErrorsKeepTheActiveExpressionUntilTheNextActivation)
{
    int counter = 0;
    DDefInt(nullptr, "Run.count", "", &counter, DVA_IO_Out);
    std::vector<std::string> good = {"Run.count = Run.count + 1"};
    start(&good);
    std::vector<std::string> broken = {"Run.count = (1 +"};
    std::vector<char *> lines = lineList(broken);
    EXPECT_EQ(SessionCmds_SetNext(lines.data()), 1);
    EXPECT_TRUE(log->has("SessionCmds: syntax error"));
    cycle(2);
    EXPECT_EQ(counter, 2);                // still the old one while the start runs
    EXPECT_EQ(SessionCmds_Activate(), 0); // activation of none ends the session commands
    cycle(2);
    EXPECT_EQ(counter, 2);
}

TEST_F(SessionCmds, NameStillUnknownAtActivationDropsTheText)
{
    std::vector<std::string> text = {"Log(\"%g\", Never.declared)"};
    EXPECT_EQ(start(&text), -1);
    EXPECT_EQ(SessionUDF, nullptr);
    EXPECT_EQ(NextSessionUDF, nullptr);
    EXPECT_TRUE(log->has("SessionCmds: unknown var \"Never.declared\""));
}

TEST_F(SessionCmds, FailingEvaluationStopsUntilAStartBringsAText)
{
    int counter = 0;
    DDefInt(nullptr, "Run.count", "", &counter, DVA_IO_Out);
    std::string args;
    for (int i = 1; i <= 62; i++)
        args += (i > 1 ? "," : "") + std::to_string(i);
    // The third evaluation overflows the value stack.
    std::vector<std::string> text = {"Run.count = Run.count + 1", "Run.count > 2 ? 1 + (2 + Log(" + args + "))"};
    EXPECT_EQ(start(&text), 0);
    testing::internal::CaptureStdout();
    cycle(5);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(SessionUDF, nullptr);
    EXPECT_EQ(NextSessionUDF, nullptr); // the dropped expression is not waiting either
    EXPECT_EQ(start(nullptr), 0);       // an unchanged start does not bring it back
    cycle(2);
    EXPECT_EQ(counter, 3);
    std::vector<std::string> again = {"Run.count = 50"};
    EXPECT_EQ(start(&again), 0);
    cycle(1);
    EXPECT_EQ(counter, 50);
}

TEST_F(SessionCmds, ExchangeWhileTheMainThreadEvaluates)
{
    int counter = 0;
    DDefInt(nullptr, "Run.count", "", &counter, DVA_IO_Out);
    std::atomic<bool> stop{false};
    std::thread mainLoop([&] {
        while (!stop)
            SessionCmds_Eval();
    });
    for (int i = 0; i < 200; i++) {
        std::vector<std::string> text = {"Run.count = " + std::to_string(i)};
        if (i % 3 == 0)
            start(nullptr);
        else
            start(&text);
    }
    stop = true;
    mainLoop.join();
    SessionCmds_Eval();
    EXPECT_EQ(counter, 199);
}

} // namespace
