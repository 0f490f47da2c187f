// Tests of the automated manual gearbox "Auto_AMT" (its own friction clutch in front of the gears)
// and of its control unit "Auto_AMT" (the clutch opened around each shift with the drive torque
// cut, and closed for a launch).
#include "dt_test_util.h"

#include "TransmCUAuto.h"

#include <string>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

constexpr double kRpm = 0.104719755;

class AMTGearBox : public DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        addQuants("GearBox-Auto_AMT");
        saved = SimCore.State;
        SimCore.State = SCState_Simulate;
    }
    void TearDown() override
    {
        SimCore.State = saved;
        DTTest::TearDown();
    }
    int create(const Keys &more, const char *gears = "3.5\n2.1\n1.4")
    {
        return createWith(
            GearBox_New, [] { GearBox_Delete(); },
            {{"PowerTrain.GearBox.Kind", "Auto_AMT 1"}, {"PowerTrain.GearBox.iForwardGears", gears}}, more);
    }
    // One step in gear `gear` with clutch position pos, engine torque trq into the clutch.
    const tPTGearBox_IF &step(int gear, double pos, double trq, double rotvOut = 10)
    {
        PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = gear;
        PowerTrain.TransmCU_IF.GearBoxOut.Clutch.Pos = pos;
        PowerTrain.Clutch_IF.Trq_out = trq;
        PowerTrain.Clutch_IF.Inert_out = 0.1;
        IF.rotv_out = rotvOut;
        GearBox_Calc(0.001);
        return IF;
    }
    int preSim(int gear, double rotvOut, double clutchPos, double rotvIn)
    {
        tPTGearBox_PreSimIF pre{gear, rotvOut, clutchPos, rotvIn};
        auto f = reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup]);
        return f(powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF);
    }
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
    unsigned saved = 0;
};

TEST_F(AMTGearBox, SingleGearHasNoClutch)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Clutch.I_in", "-1"}}, "2.0"), 0) << problems(); // not even read
    ASSERT_EQ(preSim(1, 10, 0, 0), 0);
    step(1, 1, 50);
    EXPECT_EQ(IF.ClutchOut.Trq_out, 50);
    EXPECT_EQ(IF.ClutchOut.i_TrqIn2Out, 1);
    EXPECT_NEAR(IF.Trq_out, 100, 1e-9);
}

TEST_F(AMTGearBox, ClutchLimitsAndStickState)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Clutch.Trq_max", "0.5"}}), 0);
    EXPECT_EQ(quant("PT.C.Man.Trq_max_fric"), 1);
    ASSERT_EQ(create({{"PowerTrain.GearBox.Clutch.Trq_max", "2e6"}}), 0);
    EXPECT_EQ(quant("PT.C.Man.Trq_max_fric"), 1e6);
    EXPECT_EQ(create({{"PowerTrain.GearBox.Clutch.I_out", "0"}}), -1);
    EXPECT_TRUE(capture->has("Clutch output inertia isn't allowed to be zero or negative", LogKind_Err));

    ASSERT_EQ(create({{"PowerTrain.GearBox.Clutch.c", "1500"}, {"PowerTrain.GearBox.Clutch.Trq_max", "300"}}), 0);
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.ClKind, PTClKind_Friction);
    ASSERT_EQ(preSim(1, 10, 0, 35), 0);
    // Below 0 counts as 0: the clutch sticks; a twist of 0.5 rad is held at 300 / 1500 = 0.2 rad.
    step(1, -0.2, 0);
    EXPECT_EQ(quant("PT.C.Man.Pos"), 0);
    IF.ClutchOut.rot_in += 0.5;
    step(1, 0.01, 0); // still sticking
    EXPECT_NEAR(quant("PT.C.Man.drot_Stick"), 0.1 * 0.2, 1e-3);
    const double twist = quant("PT.C.Man.drot_Stick");
    step(1, 0.0101, 0); // slipping: the stored twist decays
    EXPECT_NEAR(quant("PT.C.Man.drot_Stick"), 0.95 * twist, 1e-12);
    // Open: nothing passes, the engine side speeds up under its own torque.
    const double before = IF.rotv_in;
    step(1, 1, 20);
    EXPECT_EQ(IF.ClutchOut.Trq_out, 0);
    EXPECT_NEAR(IF.rotv_in - before, 20 / (0.1 + 1e-4) * 0.001, 1e-9);
}

TEST_F(AMTGearBox, NeutralLetsTheClutchOutputTurnFreely)
{
    ASSERT_EQ(create({}), 0);
    ASSERT_EQ(preSim(0, 10, 1, 100), 0);
    IF.ClutchOut.rotv_out = 50;
    step(0, 0, 30);
    EXPECT_EQ(IF.i, 0);
    EXPECT_EQ(IF.Inert_out, 0.05);
    EXPECT_GT(IF.ClutchOut.rotv_out, 50); // driven by the slipping clutch's friction
}

// The unit

class AMTUnit : public DTTest {
protected:
    int create(int startGear = 1)
    {
        capture->clear();
        TransmCU_Delete();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.TCU.Kind", "Auto_AMT 1");
        key("PowerTrain.TCU.ShiftCtrl.nShift", "1 0 3000\n2 1000 3000\n3 1000 3000");
        powerTrain.PTClutch.CfgIF.ClKind = PTClKind_Closed;
        tPTGearBox_CfgIF &gb = powerTrain.PTGearBox.CfgIF;
        gb = tPTGearBox_CfgIF{};
        gb.GBKind = PTGBKind_AutoWithManual;
        gb.ClKind = PTClKind_Friction;
        gb.nFGears = 5;
        gb.nBGears = 1;
        const int rv = TransmCU_New(inf);
        if (rv == 0) {
            const int gears[9] = {startGear};
            TransmCU_Auto_AMT_PreSimSetup(powerTrain.PTTransmCU.Inst, gears, &PowerTrain.TransmCU_IF);
        }
        return rv;
    }
    // One step in gear cur, engine side at rpm, clutch output at outRpm, torque difference dTrq.
    tPTTransmCU_IF &step(int cur, double rpm, double outRpm, double dTrq = 0)
    {
        tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
        t.Ignition = 1;
        t.SelectorCtrl = 1;
        t.GearBoxIn.GearNo = cur;
        t.GearBoxIn.Clutch.rotv_in = rpm * kRpm;
        t.GearBoxIn.Clutch.rotv_out = outRpm * kRpm;
        t.GearBoxIn.Clutch.Trq_in = dTrq;
        t.GearBoxIn.Clutch.Trq_out = 0;
        t.GearBoxOut.Clutch.Pos = PT_NOTSET;
        t.GearBoxOut.GearNoTrg = (int)PT_NOTSET;
        auto calc =
            reinterpret_cast<int (*)(void *, tPTTransmCU_IF *, double)>(powerTrain.PTTransmCU.Kind.Op[PTOp_Calc]);
        EXPECT_EQ(calc(powerTrain.PTTransmCU.Inst, &t, 0.001), 0);
        return t;
    }
    tClCtrl &cc() { return static_cast<tTransmCU_Automatic *>(powerTrain.PTTransmCU.Inst)->ClCtrl; }
    void TearDown() override
    {
        TransmCU_Delete();
        DTTest::TearDown();
    }
};

// An up-shift from third: open (torque cut), change the gear (cut), close under slip control (cut).
TEST_F(AMTUnit, UpShiftRunsThreePhasesWithTheTorqueCut)
{
    ASSERT_EQ(create(3), 0) << problems();
    for (int k = 0; k < 600; k++)
        step(3, 2000, 2000);
    EXPECT_EQ(cc().Phase, 0);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.Clutch.Pos, 0);
    std::vector<int> phases;
    int cur = 3, steps = 0;
    while (steps++ < 2000) {
        // Third turns at the up-shift speed; in fourth the clutch closes with little slip.
        const int phase = cc().Phase;
        const tPTTransmCU_IF &t = cur == 3 ? step(3, 3100, 3100) : step(4, 2250, 2200);
        if (phases.empty() || phases.back() != cc().Phase)
            phases.push_back(cc().Phase);
        if (phase != 0) { // a step of an opening, a gear change or a closing
            EXPECT_EQ(t.GearBoxOut.Trq_DriveSrc_trg, 0) << steps;
        }
        if (cc().Phase == 2 && t.GearBoxOut.GearNoTrg == 4)
            cur = 4; // the gearbox engages the gear
        if (cur == 4 && cc().Phase == 0)
            break;
    }
    EXPECT_EQ(phases, (std::vector<int>{1, 2, 3, 0}));
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.Clutch.Pos, 0);
}

TEST_F(AMTUnit, LaunchClosesOnTheTorqueDifferenceWithoutCut)
{
    ASSERT_EQ(create(), 0);
    // Engine below the manual minimum (800 rpm): the clutch stands open.
    const tPTTransmCU_IF &t = step(1, 700, 0);
    EXPECT_EQ(t.GearBoxOut.Clutch.Pos, 1);
    EXPECT_EQ(cc().Phase, 0);
    step(1, 700, 0, 10); // more than 5 Nm across the open clutch: launch
    EXPECT_EQ(cc().Phase, 3);
    int n = 0;
    while (cc().Phase == 3 && n++ < 20000) {
        step(1, 1500, std::min(1500.0, n * 0.5), 10);
        EXPECT_EQ(t.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET);
    }
    EXPECT_EQ(cc().Phase, 0);
    EXPECT_EQ(t.GearBoxOut.Clutch.Pos, 0);
    // Neutral is selected at once, without opening.
    PowerTrain.TransmCU_IF.SelectorCtrl = 0;
    tPTTransmCU_IF &u = PowerTrain.TransmCU_IF;
    u.GearBoxOut.Clutch.Pos = PT_NOTSET;
    u.GearBoxOut.GearNoTrg = (int)PT_NOTSET;
    auto calc = reinterpret_cast<int (*)(void *, tPTTransmCU_IF *, double)>(powerTrain.PTTransmCU.Kind.Op[PTOp_Calc]);
    calc(powerTrain.PTTransmCU.Inst, &u, 0.001);
    EXPECT_EQ(u.GearBoxOut.GearNoTrg, 0);
    EXPECT_EQ(cc().Phase, 0);
}

} // namespace
