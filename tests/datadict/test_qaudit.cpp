// test_qaudit.cpp — quantity audits from "qaudit" messages of a connected client to the scratchpad
// notes that reach it: time, distance, maneuver and expression windows, malformed requests,
// requests after the start and from peers that are not allowed.
#include "InfoUtils.h"
#include "QuantAudit.h"
#include "Scratchpad.h"
#include "test_expr_util.h"

#include <cstring>
#include <sstream>

using namespace exprtest;

namespace {

double simTime, distance;
int manNo;
unsigned scState;

void timeAndDist(double *t, double *d)
{
    *t = simTime;
    *d = distance;
}

class QuantAudit : public ClientTest {
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        simTime = distance = 0;
        manNo = 0;
        scState = 2; // Idle
        DDefDouble(nullptr, "Time", "s", &simTime, DVA_None);
        DDefDouble(nullptr, "Vhcl.Distance", "m", &distance, DVA_None);
        DDefInt(nullptr, "DM.ManNo", "", &manNo, DVA_None);
        DDefUInt(nullptr, "SC.State", "", &scState, DVA_None);
        DDefDouble(nullptr, "Q.v", "", &v, DVA_IO_Out);
        DDefInt(nullptr, "Q.i", "", &i, DVA_IO_Out);
        param = InfoNew();
        ASSERT_EQ(SPad_Init(param, 2, timeAndDist), 0);
        ASSERT_EQ(QuantAudit_Init(), 0);
    }
    void TearDown() override
    {
        QuantAudit_Cleanup();
        SPad_Cleanup();
        InfoDelete(param);
        ClientTest::TearDown();
    }
    // The client sends one "qaudit" message of NUL-terminated specifications (and an optional
    // trailing one without NUL); the core hands it on with its sender.
    void request(const std::vector<std::string> &specs, const std::string &unterminated = "")
    {
        std::string msg("qaudit\0\0", 8);
        for (const std::string &spec : specs)
            msg += spec + '\0';
        msg += unterminated;
        ASSERT_TRUE(client->sendAppMsg(2, msg.data(), msg.size()));
        int sender = -1;
        Bytes got = zaftest::nextAtServer(&sender);
        ASSERT_GT(sender, 0);
        EXPECT_EQ(QuantAudit_EvalMsgFrom(got.data(), (int)got.size(), sender), 0);
    }
    // The start and the Simulate cycles: time steps of 0.5 s from 0, the quantities set per cycle.
    void run(int cycles, const std::function<void(int)> &set = {})
    {
        SPad_Clear();
        QuantAudit_Clear();
        QuantAudit_Begin();
        for (int c = 0; c < cycles; c++) {
            simTime = 0.5 * c;
            if (set)
                set(c);
            QuantAudit_Observe();
        }
    }
    // The notes the client received, each as its lines.
    std::vector<std::vector<std::string>> notes()
    {
        std::vector<std::vector<std::string>> all;
        for (Bytes m = nextMessage(150); !m.empty(); m = nextMessage(150)) {
            std::vector<std::string> lines;
            std::istringstream in(std::string(m.begin(), m.end()));
            for (std::string l; std::getline(in, l);)
                lines.push_back(l);
            all.push_back(lines);
        }
        return all;
    }
    tInfos *param = nullptr;
    double v = 0;
    int i = 0;
};

TEST_F(QuantAudit, TimeWindowYieldsItsNote)
{
    request({"t 1 2 Time"});
    run(8, [](int) { distance = simTime * 10; });
    const auto n = notes();
    ASSERT_EQ(n.size(), 1u);
    // name; stamp of the last sample (2 s); mstop, tstart, dstart, mstart, last, min, max, mean
    EXPECT_EQ(n[0], (std::vector<std::string>{"asyndataQuantAudit-Time", "2.000000 20.000000 0", "0", "1", "10", "0",
                                              "2", "1", "2", "1.5"}));
    tSPadType *t = SPad_LookupType("QuantAudit-Time");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(SPadType_GetField(t, 7), "mean");
    EXPECT_EQ(SPadType_GetFlags(t), 0);
}

TEST_F(QuantAudit, OpenEndedWindowReportsAtTheEndOfTheRun)
{
    request({"t 1 -1 Q.i"});
    run(6, [this](int c) { i = c * c; });
    EXPECT_TRUE(notes().empty());
    QuantAudit_Finish();
    const auto n = notes();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0][1], "2.500000 0.000000 0");
    EXPECT_EQ(n[0][6], "25");   // last
    EXPECT_EQ(n[0][7], "4");    // min
    EXPECT_EQ(n[0][9], "13.5"); // mean of 4, 9, 16, 25
}

TEST_F(QuantAudit, SuffixesAuditOneQuantityTwice)
{
    request({"t 0 0.5 Time/a", "t 1 1.5 Time/b"});
    run(5);
    const auto n = notes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0][0], "asyndataQuantAudit-Time/a");
    EXPECT_EQ(n[0][9], "0.25");
    EXPECT_EQ(n[1][0], "asyndataQuantAudit-Time/b");
    EXPECT_EQ(n[1][9], "1.25");
}

TEST_F(QuantAudit, ExpressionWindowReportsEverySpan)
{
    const double values[] = {0, 6, 7, 0, 8, 0, 0};
    request({"e Q.v/span Q.v > 5"});
    run(7, [this, &values](int c) { v = values[c]; });
    const auto n = notes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0][0], "asyndataQuantAudit-Q.v/span");
    EXPECT_EQ(n[0][1], "1.000000 0.000000 0"); // last sample at 1 s
    EXPECT_EQ(n[0][3], "0.5");                 // opened at 0.5 s
    EXPECT_EQ(n[0][9], "6.5");
    EXPECT_EQ(n[1][3], "2");
    EXPECT_EQ(n[1][6], "8");
    EXPECT_EQ(n[1][9], "8");
}

TEST_F(QuantAudit, WindowOfConsecutiveCyclesHasOneSample)
{
    request({"t 1 1 Q.v"});
    run(5, [this](int c) { v = 3 + c; });
    const auto n = notes();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(std::vector<std::string>(n[0].begin() + 6, n[0].end()), (std::vector<std::string>{"5", "5", "5", "5"}));
}

TEST_F(QuantAudit, DistanceAndManeuverWindows)
{
    request({"d 10 20 Q.v", "m 1 2 Q.i"});
    run(10, [this](int c) {
        distance = 4.0 * c;
        manNo = c / 3;
        v = c;
        i = 10 * c;
    });
    const auto n = notes();
    ASSERT_EQ(n.size(), 2u);
    EXPECT_EQ(n[0][0], "asyndataQuantAudit-Q.v");
    EXPECT_EQ(n[0][4], "12"); // dstart: the first distance of at least 10
    EXPECT_EQ(n[0][8], "5");  // max: the last sample at 20 m
    EXPECT_EQ(n[1][0], "asyndataQuantAudit-Q.i");
    EXPECT_EQ(n[1][5], "1");  // mstart
    EXPECT_EQ(n[1][2], "2");  // mstop
    EXPECT_EQ(n[1][7], "30"); // min
    EXPECT_EQ(n[1][8], "80"); // max
}

TEST_F(QuantAudit, MalformedRequestsAreLoggedAndSkipped)
{
    request({"x 1 2 Time", "t 1 Time", "", "e", "t 0 1 Nope", "e Q.v/x signal(\"a\")", "e Q.v/y Q.i = 1", "t 0 1 Time"},
            "t 0 1 Q.v");
    run(4);
    EXPECT_TRUE(log->has("QuantAudit: Incorrect audit mode ('x 1 2 Time')"));
    EXPECT_TRUE(log->has("QuantAudit: Incorrect audit specification ('t 1 Time')"));
    EXPECT_TRUE(log->has("QuantAudit: Incorrect audit mode ('')"));
    EXPECT_TRUE(log->has("QuantAudit: Incorrect audit specification ('e')"));
    EXPECT_TRUE(log->has("QuantAudit: Unknown quantity 'Nope'", LogKind_Warn));
    EXPECT_TRUE(log->has("QuantAudit: not allowed here: signal"));
    EXPECT_TRUE(log->has("QuantAudit: not allowed here: assignment to \"Q.i\""));
    QuantAudit_Finish();
    const auto n = notes();
    ASSERT_EQ(n.size(), 1u); // the trailing string without its NUL is dropped
    EXPECT_EQ(n[0][0], "asyndataQuantAudit-Time");
    EXPECT_EQ(i, 0);
}

TEST_F(QuantAudit, RequestsAfterTheStartChangeNothing)
{
    scState = 8; // Simulate
    request({"t 0 1 Time"});
    scState = 3; // Start
    request({"t 0 1 Q.v"});
    run(4);
    const auto n = notes();
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0][0], "asyndataQuantAudit-Q.v");
    run(4); // the requests were used up by the previous start
    EXPECT_TRUE(notes().empty());
}

TEST_F(QuantAudit, RequestsOnlyFromAllowedPeers)
{
    const std::string msg("qaudit\0\0t 0 1 Time\0", 19);
    EXPECT_EQ(QuantAudit_EvalMsgFrom(msg.data(), (int)msg.size(), 4711), -1);
    EXPECT_TRUE(log->has("'qaudit' from client 4711 refused", LogKind_Err));
    EXPECT_EQ(QuantAudit_EvalMsgFrom(msg.data(), 5, 0), -1); // shorter than the name field
    run(3);
    EXPECT_TRUE(notes().empty());
    EXPECT_EQ(QuantAudit_EvalMsg(msg.data(), (int)msg.size()), 0); // the program itself
    run(4);
    EXPECT_EQ(notes().size(), 1u);
}

TEST_F(QuantAudit, NoteSettingsFromTheSimulationParameters)
{
    InfoSetInt(param, "QuantAudit.MaxCount", 1);
    InfoSetInt(param, "QuantAudit.DontStore", 1);
    QuantAudit_Init();
    const double values[] = {1, 0, 1, 0};
    request({"e Q.v/on Q.v"});
    run(4, [this, &values](int c) { v = values[c]; });
    EXPECT_EQ(notes().size(), 1u); // the second span finds no note left
    EXPECT_TRUE(log->has("SPad_StartNote(QuantAudit-Q.v/on): Max. number of notes exceeded!"));
    EXPECT_EQ(SPadType_GetFlags(SPad_LookupType("QuantAudit-Q.v/on")), SPadType_DontStore);
}

TEST_F(QuantAudit, AddDirectly)
{
    EXPECT_EQ(QuantAudit_Add("Q.v", QuantAudit_Time, nullptr, 0, 1), 0);
    EXPECT_EQ(QuantAudit_Add("Q.v", 7, nullptr, 0, 1), -1);
    EXPECT_EQ(QuantAudit_Add("Q.v/e", QuantAudit_Expr, "(1 +", 0, 0), -1);
    EXPECT_EQ(QuantAudit_Add("Q.v/e", QuantAudit_Expr, "", 0, 0), -1);
    EXPECT_EQ(QuantAudit_Add("Missing/x", QuantAudit_Time, nullptr, 0, 1), -1);
    EXPECT_EQ(QuantAudit_Add("Q.v/with/slashes", QuantAudit_Time, nullptr, 0, 1), -1);
    QuantAudit_Clear();
}

} // namespace
