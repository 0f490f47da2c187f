// test_drivman.cpp — the maneuver jumps that run-time expressions ask for: registered at
// initialisation, taken only while simulating, clamped to the maneuver list, relative and label
// forms.
#include "DataDict.h"
#include "DrivMan.h"
#include "Log.h"
#include "UDF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> errors;

class DrivManJumps : public testing::Test {
protected:
    void SetUp() override
    {
        errors.clear();
        // No Zaf server here: the dictionary keeps what it cannot publish; keep only our errors.
        LogOutputHook = [](int ec, const char *text, int kind) {
            if (kind == LogKind_Err && ec == EC_Sim)
                errors.push_back(text);
            return 1;
        };
        DDictInit();
        DDefUInt(nullptr, "SC.State", "", &state, DVA_None);
        DrivMan_DeclQuants();
        DrivMan_Init();
        DrivMan = tDrivMan{};
        DrivMan.ManNo = 1;
        DrivMan.nMan = 3;
        DrivMan.ManNoNext = -1;
    }
    void TearDown() override
    {
        UDF_ManJumpFunc = nullptr;
        UDF_ManJumpStrFunc = nullptr;
        DDictUninit();
        LogOutputHook = nullptr;
    }
    int jumpBy(const char *text)
    {
        tUDF *u = nullptr;
        EXPECT_EQ(UDF_Compile(&u, text, "Test"), 0);
        UDF_Eval(u, nullptr);
        UDF_Free(u);
        return DrivMan.ManNoNext;
    }
    unsigned state = 8;   // Simulate
};

TEST_F(DrivManJumps, ExpressionsJumpThroughTheManeuverModule)
{
    EXPECT_EQ(jumpBy("ManJump 2"), 2);
    EXPECT_EQ(jumpBy("ManJump 7"), 2);       // clamped to the last maneuver
    EXPECT_EQ(jumpBy("ManJump(-3)"), 0);     // and to the first
    EXPECT_EQ(jumpBy("ManJump \"+1\""), 2);  // relative to the current maneuver 1
    EXPECT_EQ(jumpBy("ManJump \"-5\""), 0);
    EXPECT_EQ(jumpBy("ManJump \"1\""), 1);
    EXPECT_EQ(jumpBy("ManJump"), 1);
    DrivMan.ManNoNext = -1;
    EXPECT_EQ(jumpBy("ManJump Brake"), -1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Jump to undefined label 'Brake'");
    EXPECT_EQ(DrivMan_JumpStr(nullptr), -1);
    tDDictEntry *manNo = DDictGetEntry("DM.ManNo");
    ASSERT_NE(manNo, nullptr);
    EXPECT_EQ(manNo->Var, &DrivMan.ManNo);
}

TEST_F(DrivManJumps, OnlyWhileSimulatingWithAManeuverList)
{
    state = 2;   // Idle
    EXPECT_EQ(DrivMan_Jump(1), -2);
    EXPECT_EQ(DrivMan_JumpStr("+1"), -2);
    state = 8;
    DrivMan.nMan = 0;
    EXPECT_EQ(DrivMan_Jump(1), -2);
    EXPECT_EQ(DrivMan.ManNoNext, -1);
}

} // namespace
