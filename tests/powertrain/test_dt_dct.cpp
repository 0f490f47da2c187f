// Tests of the dual-clutch gearbox "DCT" (gear choice between the two shafts, the clutches' stick
// states, drag, start gear) and of its control unit "DCT", alone and driving the gearbox through a
// hand-over from first to second gear: the slip it holds, the rate it closes at, the handover it
// chooses for up- and down-shifts, and the clutches letting go of a stalling engine.
#include "dt_test_util.h"

#include "TransmCUDCT.h"

#include <cmath>
#include <string>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

const Keys kSixSpeed = {{"PowerTrain.GearBox.Kind", "DCT 1"},
                        {"PowerTrain.GearBox.iForwardGears", "3.6\n2.2\n1.5\n1.1\n0.9\n0.7"},
                        {"PowerTrain.GearBox.iBackwardGears", "-3.4"}};

class DCTGearBox : public DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        addQuants("GearBox-DCT");
        saved = SimCore.State;
        SimCore.State = SCState_Simulate;
    }
    void TearDown() override
    {
        SimCore.State = saved;
        DTTest::TearDown();
    }
    int create(const Keys &more = {})
    {
        return createWith(
            GearBox_New, [] { GearBox_Delete(); }, kSixSpeed, more);
    }
    int preSim(int gear, double rotvOut = 0, double rotvIn = 0)
    {
        tPTGearBox_PreSimIF pre{gear, rotvOut, 1, rotvIn};
        auto f = reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup]);
        return f(powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF);
    }
    const tPTGearBox_IF &step(int gear, int pre, double pos, double posDis, double trq = 0, double rotvOut = 0)
    {
        tPTTransmCU_GBOut &o = PowerTrain.TransmCU_IF.GearBoxOut;
        o.GearNoTrg = gear;
        o.GearNoTrg_dis = pre;
        o.Clutch.Pos = pos;
        o.Clutch_dis.Pos = posDis;
        PowerTrain.Clutch_IF.Trq_out = trq;
        PowerTrain.Clutch_IF.Inert_out = 0.15;
        IF.rotv_out = rotvOut;
        GearBox_Calc(0.001);
        return IF;
    }
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
    unsigned saved = 0;
};

TEST_F(DCTGearBox, GearChoiceBetweenTheShafts)
{
    ASSERT_EQ(create(), 0) << problems();
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.ClKind, PTClKind_DualFriction);
    struct Case {
        const char *what;
        int from, target, preselect, gear, gearDis;
    } cases[] = {
        {"the preselected gear swaps in the same step", 2, 3, 3, 3, 2},
        {"not yet preselected: the gear stays", 2, 3, 4, 2, 4},
        {"neutral at once", 5, 0, 4, 0, 4},
        {"first from neutral at once", 0, 1, 2, 1, 2},
        {"reverse from neutral at once", 0, -1, 2, -1, 2},
        {"requests beyond the gears are limited", 6, 6, 9, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(preSim(c.from), 0);
        step(c.target, c.preselect, 1, 1);
        EXPECT_EQ(IF.GearNo, c.gear);
        EXPECT_EQ(IF.GearNo_dis, c.gearDis);
    }
    preSim(5);
    step(0, 4, 1, 1);
    EXPECT_EQ(IF.i, 0);
    EXPECT_EQ(IF.Inert_out, 0.05);
}

// Park starts in neutral, and start gears beyond the tables are held to the box's gears.
TEST_F(DCTGearBox, StartGearIsLimited)
{
    ASSERT_EQ(create(), 0);
    const struct {
        int start, gear;
    } cases[] = {{-9, 0}, {50, 6}, {-5, -1}, {3, 3}};
    for (const auto &c : cases) {
        ASSERT_EQ(preSim(c.start, 10, 100), 0);
        EXPECT_EQ(IF.GearNo, c.gear) << c.start;
    }
    EXPECT_NEAR(IF.ClutchOut.rotv_out, 15, 1e-12); // third: 1.5 x 10
    EXPECT_EQ(IF.rotv_in, 100);                    // its clutch still open
}

// After a hand-over the closed clutch sticks: the common input held twisted by 0.01 rad against
// the standing shaft loads its stick spring (1500 Nm/rad) without any slip.
TEST_F(DCTGearBox, TheClosedClutchSticksAgainAfterAHandOver)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Clutch.c", "1500"}}), 0);
    ASSERT_EQ(preSim(1), 0);
    auto holdTwisted = [&](int gear, int pre, const char *clutchTrq) {
        const double base = IF.ClutchOut.rot_in;
        for (int k = 0; k < 100; k++) {
            IF.ClutchOut.rot_in = base + 0.01;
            IF.ClutchOut.rotv_in = 0;
            step(gear, pre, 0, 1);
        }
        EXPECT_NEAR(quant(clutchTrq), 15, 0.5) << clutchTrq;
        IF.ClutchOut.rot_in = base;
        IF.ClutchOut.rotv_in = 0;
    };
    step(1, 2, 0, 1); // clutch 1 closed alone: it sticks
    holdTwisted(1, 2, "PT.GearBox.DCT.Clutch.1.Trq_out");
    // Hand over: clutch 2 closes, clutch 1 opens, second gear takes over.
    step(1, 2, 0, 0);
    step(1, 2, 1, 0);
    step(2, 2, 1, 0); // the swap: within its step the positions still name first gear's side
    ASSERT_EQ(IF.GearNo, 2);
    holdTwisted(2, 1, "PT.GearBox.DCT.Clutch.2.Trq_out");
}

TEST_F(DCTGearBox, LinearDragIsReportedButNotTakenFromTheOutput)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.TrqLossCoeff", "0.001"}}), 0);
    ASSERT_EQ(preSim(1, 300 / 3.6, 300), 0);
    step(1, 2, 0, 1, 0, 300 / 3.6);
    step(1, 2, 0, 1, 0, 300 / 3.6);
    EXPECT_NEAR(quant("PT.GearBox.DCT.Shaft.1.Eta"), 0.3, 1e-9);
    EXPECT_NEAR(IF.Trq_out, 3.6 * quant("PT.GearBox.DCT.Clutch.1.Trq_out"), 1e-9);
}

TEST_F(DCTGearBox, RefusesWhatItCannotModel)
{
    EXPECT_EQ(create({{"PowerTrain.GearBox.iBackwardGears", "-3.4\n-2.0"}}), -1);
    EXPECT_TRUE(capture->has("PowerTrain.GearBox DCT: Wrong number of backward gears, got 2 but only one possible",
                             LogKind_Err));
    EXPECT_EQ(create({{"PowerTrain.GearBox.TrqLossMode", "Cubic"}}), -1);
    EXPECT_TRUE(capture->has("PowerTrain.GearBox DCT: Unknown value 'Cubic' for 'PowerTrain.GearBox.TrqLossMode'",
                             LogKind_Err));
    // A bad inertia is replaced and reported; the gearbox is still built.
    EXPECT_EQ(create({{"PowerTrain.GearBox.Shaft2.I_in", "0"}}), 0);
    EXPECT_TRUE(capture->has("Gearbox input inertia isn't allowed to be zero or negative, key "
                             "'PowerTrain.GearBox.Shaft2.I_in' = 0",
                             LogKind_Err));
}

// The unit, alone and with the gearbox

constexpr double kRpm = 0.104719755;

class DCTUnit : public DTTest {
protected:
    int create(const Keys &more = {}, int startGear = 1)
    {
        capture->clear();
        TransmCU_Delete();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.TCU.Kind", "DCT 1");
        key("PowerTrain.TCU.ShiftCtrl.nShift", "1 0 2500\n2 1200 2500\n3 1200 2500");
        for (const auto &[k, v] : more)
            key(k, v);
        tPTGearBox_CfgIF &gb = powerTrain.PTGearBox.CfgIF;
        gb = tPTGearBox_CfgIF{};
        gb.GBKind = PTGBKind_AutoWithManual;
        gb.ClKind = PTClKind_DualFriction;
        gb.nFGears = 6;
        const double r[] = {0, 3.6, 2.2, 1.5, 1.1, 0.9, 0.7};
        for (int g = 0; g <= 6; g++)
            gb.iFGear[g] = r[g];
        gb.nBGears = 1;
        gb.iBGear[1] = -3.4;
        const int rv = TransmCU_New(inf);
        if (rv == 0) {
            const int gears[9] = {startGear};
            TransmCU_DCT_PreSimSetup(powerTrain.PTTransmCU.Inst, gears, &PowerTrain.TransmCU_IF);
        }
        return rv;
    }
    tTransmCU_DCT &unit() { return *static_cast<tTransmCU_DCT *>(powerTrain.PTTransmCU.Inst); }
    void TearDown() override
    {
        TransmCU_Delete();
        GearBox_Delete();
        SimCore.State = saved;
        DTTest::TearDown();
    }
    unsigned saved = SimCore.State;
};

TEST_F(DCTUnit, StartsOnTheClutchOfItsGear)
{
    ASSERT_EQ(create({}, 2), 0) << problems();
    const tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
    EXPECT_EQ(unit().Clutch2.Pos, 0);
    EXPECT_EQ(unit().Clutch1.Pos, 1);
    EXPECT_EQ(t.GearBoxOut.Clutch.Pos, 0);
    EXPECT_EQ(t.GearBoxOut.Clutch_dis.Pos, 1);
    EXPECT_EQ(t.GearBoxOut.GearNoTrg, 2);
    EXPECT_EQ(t.GearBoxOut.GearNoTrg_dis, 3);
    ASSERT_EQ(create({}, 6), 0);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg_dis, 5); // top gear preselects below
}

TEST_F(DCTUnit, RefusesShiftSpeedsOutsideTheManualRangeAndWrongGearboxes)
{
    EXPECT_EQ(create({{"PowerTrain.TCU.ShiftCtrl.nShift", "1 0 2500\n2 1200 7500\n3 1200 2500"}}), -1);
    EXPECT_TRUE(capture->has("Shifting Limit (Gear 2) above engine max speed", LogKind_Err)) << problems();
    EXPECT_EQ(create({{"PowerTrain.TCU.ShiftCtrl.nShift", "1 0 2500\n2 500 2500"}}), -1);
    EXPECT_TRUE(capture->has("Shifting Limit (Gear 2) below engine idle speed", LogKind_Err));
    powerTrain.PTGearBox.CfgIF.ClKind = PTClKind_Friction;
    tPTTransmCU_CfgIF cfg{};
    cfg.GearBox.ClKind = PTClKind_Friction;
    cfg.GearBox.nBGears = 1;
    key("PowerTrain.TCU.Kind", "DCT 1");
    EXPECT_EQ(TransmCU_DCT_New(inf, &cfg, "PowerTrain.TCU.Kind"), nullptr);
    EXPECT_TRUE(capture->has("Please select a gearbox model with a dual clutch transmission.", LogKind_Err));
}

// The unit driving the gearbox in Simulate: the engine's torque on the common input, a vehicle of
// 40 kgm^2 at the output against 20 Nm, from the gear given at the engine speed given.
class DCTRig : public DCTUnit {
protected:
    static constexpr double dt = 0.001, Jveh = 40;
    tPTGearBox_IF &gb = PowerTrain.GearBox_IF;

    void start(const Keys &tcuKeys, int gear, double rpm)
    {
        saved = SimCore.State;
        SimCore.State = SCState_Simulate;
        ASSERT_EQ(createWith(GearBox_New, [] { GearBox_Delete(); }, kSixSpeed, {}), 0) << problems();
        ASSERT_EQ(create(tcuKeys, gear), 0) << problems();
        tPTControl_IF &c = PowerTrain.PTControl_IF;
        c.Ignition = 1;
        c.SelectorCtrl = 1;
        c.Gas = 0.5;
        c.ClutchOut.Pos = PT_NOTSET;
        c.GearBoxOut.GearNoTrg = c.GearNoTrg = (int)PT_NOTSET;
        c.GearBoxOut.GearNoTrg_dis = (int)PT_NOTSET;
        c.GearBoxOut.Clutch.Pos = c.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
        c.GearBoxOut.i_trg = PT_NOTSET;
        const double ratio = kSixSpeedRatios[gear];
        tPTGearBox_PreSimIF pre{gear, rpm * kRpm / ratio, 0, rpm * kRpm};
        reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup])(
            powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF);
    }
    // One step with the engine's torque; 0, or the unit's failure.
    int step(double engineTrq)
    {
        PowerTrain.Clutch_IF.Trq_out = engineTrq;
        PowerTrain.Clutch_IF.Inert_out = 0.15;
        PowerTrain.Engine_IF.Trq = engineTrq;
        const int rc = TransmCU_Calc(dt);
        GearBox_Calc(dt);
        gb.rotv_out += (gb.Trq_out - 20) / Jveh * dt;
        gb.rot_out += gb.rotv_out * dt;
        return rc;
    }
    static constexpr double kSixSpeedRatios[] = {0, 3.6, 2.2, 1.5, 1.1, 0.9, 0.7};
};

// The unit drives the gearbox from first into second: engine torque on the common input, a heavy
// vehicle on the output. The hand-over is torque first ("Basic"), and afterwards clutch 2 carries
// second gear closed and sticking.
TEST_F(DCTRig, HandsFirstOverToSecondAndStaysClosed)
{
    start({{"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.2"}}, 1, 2000);
    std::vector<int> types;
    int secondSince = -1;
    for (int k = 0; k < 6000; k++) {
        ASSERT_EQ(step(120), 0);
        if (unit().ShiftingType != 0 && (types.empty() || types.back() != unit().ShiftingType))
            types.push_back(unit().ShiftingType);
        if (gb.GearNo == 2 && secondSince < 0)
            secondSince = k;
        if (secondSince >= 0 && k > secondSince + 500)
            break;
    }
    ASSERT_GE(secondSince, 0) << "no hand-over";
    EXPECT_EQ(types, (std::vector<int>{1}));
    // In second, clutch 2 is the closed one and carries the engine's torque by sticking.
    EXPECT_EQ(gb.ClutchIn.Pos, 0);
    EXPECT_EQ(gb.Clutch_dis_In.Pos, 1);
    EXPECT_NEAR(gb.ClutchOut.rotv_in, gb.ClutchOut.rotv_out, 0.5);
    EXPECT_NEAR(gb.ClutchOut.Trq_out, 120, 15);
}

// The same up-shift step by step: while the off-going clutch 1 still holds, it slips the engine
// at most SpeedTol above its shaft and the on-coming clutch 2 closes at Grad_close_Basic
// (2.25/s); once clutch 1 is open, clutch 2 pulls the engine down to within SpeedTol of its shaft
// before the change-over ends. Handing the gear number on late (ShiftDelay) after a change-over
// out of first never takes second off its shaft: the engine keeps running on clutch 2 into second.
TEST_F(DCTRig, AnUpShiftHoldsTheSlipClosesAtItsRateAndKeepsTheEngineRunning)
{
    start({{"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.2"}}, 1, 2000);
    const tTransmCU_DCT &t = unit();
    const tPTTransmCU_GBIn &in = PowerTrain.TransmCU_IF.GearBoxIn;
    int holding = 0, pulledIn = 0, secondSince = -1;
    double prevPos2 = t.Pos2;
    for (int k = 0; k < 6000 && (secondSince < 0 || k < secondSince + 300); k++) {
        const bool changing = t.DClPhase == 3;
        const double e = in.rotv_in, n1 = t.Clutch1.rotv_out, n2 = t.Clutch2.rotv_out;
        const double pos1 = t.Pos1, pos2 = t.Pos2;
        ASSERT_EQ(step(120), 0);
        if (changing && t.ShiftingType == 1 && pos1 > 0 && pos1 < 1 && pos2 > 0.6) {
            EXPECT_NEAR(prevPos2 - t.Pos2, 2.25 * dt, 1e-12) << k;
            EXPECT_GE(e - n1, -0.05) << k;
            EXPECT_LE(e - n1, t.SpeedTol) << k;
            holding++;
        }
        if (changing && pos1 == 1 && t.ShiftFlag == 0)
            pulledIn += std::fabs(e - n2) <= t.SpeedTol;
        prevPos2 = t.Pos2;
        ASSERT_GT(gb.ClutchOut.rotv_in, t.rotv_min) << "the engine stalls at step " << k;
        ASSERT_NE(gb.GearNo_dis, gb.GearNo) << k;
        if (gb.GearNo == 2 && secondSince < 0)
            secondSince = k;
    }
    EXPECT_GT(holding, 100);
    EXPECT_GT(pulledIn, 0);
    ASSERT_GE(secondSince, 0) << "no hand-over";
    EXPECT_EQ(gb.Clutch_dis_In.Pos, 1);
    EXPECT_NEAR(gb.ClutchOut.rotv_in, gb.ClutchOut.rotv_out, 0.5);
}

// The unit alone in a change-over out of third (clutch 1 carrying third, clutch 2 to take the
// preselected gear), one step of it: the handover it chooses, and the clutches when the engine
// runs at or below its least speed.
class DCTChangeOver : public DCTUnit {
protected:
    tPTTransmCU_IF tcu{};
    void SetUp() override
    {
        DCTUnit::SetUp();
        saved = SimCore.State;
        SimCore.State = SCState_Simulate;
        ASSERT_EQ(create({}, 3), 0) << problems();
    }
    // In third with gear `to` preselected, the engine at e with the torque Tin on the input.
    void changingTo(int to, double e, double Tin, double brake)
    {
        tTransmCU_DCT &t = unit();
        t.ShiftFlag = 1;
        t.DClPhase = 3;
        t.PredetGear = to;
        t.X1 = 0; // driving on clutch 1
        t.X2 = 1;
        tcu.Ignition = 1;
        tcu.SelectorCtrl = 1;
        tcu.GearBoxIn.GearNo = 3;
        tcu.GearBoxIn.GearNo_dis = to;
        tcu.GearBoxIn.rotv_in = e;
        tcu.GearBoxIn.Trq_in = Tin;
        tcu.GearBoxIn.Clutch.rotv_out = 1.5 * 100; // third's shaft at an output speed of 100 rad/s
        tcu.GearBoxIn.Clutch_dis.rotv_out = (to == 4 ? 1.1 : 2.2) * 100;
        tcu.GearBoxIn.Clutch.Trq_out = Tin;
        tcu.GearBoxOut.Clutch.Pos = tcu.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
        tcu.GearBoxOut.GearNoTrg = (int)PT_NOTSET;
        PowerTrain.PowerTrain_IF.Brake = brake;
        PowerTrain.PowerTrain_IF.Gas = Tin > 0 ? 0.4 : 0;
        PowerTrain.Engine_IF.Trq = Tin;
    }
};

TEST_F(DCTChangeOver, ChoosesSpeedFirstOnlyForADownShiftUnderDriveWithoutBrakeOrAnUpShiftWithout)
{
    struct Case {
        int to;
        double Tin, brake;
        int type; // 1 torque first, 2 speed first
    };
    for (const Case c : {Case{2, 60, 0, 2}, Case{2, 60, 0.05, 1}, Case{2, -30, 0, 1}, Case{4, -30, 0, 2},
                         Case{4, 60, 0, 1}, Case{4, -30, 0.3, 2}}) {
        SCOPED_TRACE(testing::Message() << "to " << c.to << ", Tin " << c.Tin << ", brake " << c.brake);
        ASSERT_EQ(create({}, 3), 0);
        changingTo(c.to, 160, c.Tin, c.brake);
        ASSERT_EQ(TransmCU_DCT_Calc(powerTrain.PTTransmCU.Inst, &tcu, 0.001), 0);
        EXPECT_EQ(unit().ShiftingType, c.type);
        EXPECT_EQ(unit().Trq_ShiftStart, c.type == 1 ? c.Tin : tcu.GearBoxIn.Clutch.Trq_out);
    }
    // A preselection the gearbox has not made yet moves nothing.
    ASSERT_EQ(create({}, 3), 0);
    changingTo(4, 160, 60, 0);
    tcu.GearBoxIn.GearNo_dis = 2;
    ASSERT_EQ(TransmCU_DCT_Calc(powerTrain.PTTransmCU.Inst, &tcu, 0.001), 0);
    EXPECT_EQ(unit().ShiftingType, 0);
    EXPECT_EQ(unit().Pos1, 0);
    EXPECT_EQ(unit().Pos2, 1);
}

// Manual shifting in third, deciding (no launch or change-over running), the output turning so that
// second and fourth both keep the engine in its range: the gear preselected on the idle shaft
// follows the driver's request, the brake, and without a request lies below.
TEST_F(DCTChangeOver, ManualShiftingPreselectsByTheRequestAndTheBrake)
{
    struct Case {
        int request;
        double brake;
        int predet;
    };
    for (const Case c : {Case{4, 0, 4}, Case{2, 0, 2}, Case{3, 0, 4}, Case{(int)PT_NOTSET, 0, 2}, Case{4, 0.5, 2}}) {
        SCOPED_TRACE(testing::Message() << "request " << c.request << ", brake " << c.brake);
        ASSERT_EQ(create({}, 3), 0);
        changingTo(2, 160, 40, c.brake);
        tTransmCU_DCT &t = unit();
        t.ShiftFlag = 0;
        t.DClPhase = 1;
        tcu.SelectorCtrl = 2;
        tcu.GearBoxIn.rotv_out = 100;
        tcu.GearBoxOut.GearNoTrg = c.request;
        ASSERT_EQ(TransmCU_DCT_Calc(powerTrain.PTTransmCU.Inst, &tcu, 0.001), 0);
        EXPECT_EQ(t.PredetGear, c.predet);
    }
}

// Half way through a change-over the engine falls to half its least speed: both clutches open at
// Grad_open_minrotv (10/s) or faster, the on-coming one too (the up-shift's handover would close
// it at 15/s), and once both are open the change-over is booked as done (the old gear
// preselected, the new one requested).
TEST_F(DCTChangeOver, AStallingEngineOpensBothClutchesAndEndsTheChangeOver)
{
    for (const int to : {4, 2}) {
        SCOPED_TRACE(to);
        ASSERT_EQ(create({}, 3), 0);
        tTransmCU_DCT &t = unit();
        changingTo(to, 0, 40, 0);
        tcu.GearBoxIn.rotv_in = 0.5 * t.rotv_min;
        t.X1 = t.Pos1 = t.Clutch1.Pos = 0.4;
        t.X2 = t.Pos2 = t.Clutch2.Pos = 0.5;
        int steps = 0;
        while (t.ShiftFlag == 1 && steps < 1000) {
            const double p1 = t.Pos1, p2 = t.Pos2;
            ASSERT_EQ(TransmCU_DCT_Calc(powerTrain.PTTransmCU.Inst, &tcu, 0.001), 0);
            ASSERT_GE(t.Pos1, std::min(1.0, p1 + 0.01 - 1e-12)) << steps;
            ASSERT_GE(t.Pos2, std::min(1.0, p2 + 0.01 - 1e-12)) << steps;
            steps++;
        }
        EXPECT_LE(steps, 62); // clutch 1 from 0.4 at 10/s, and the step that books it
        EXPECT_EQ(t.Pos1, 1);
        EXPECT_EQ(t.Pos2, 1);
        EXPECT_EQ(t.GearNoTrg, to);
        EXPECT_EQ(t.PredetGear, 3);
        EXPECT_EQ(t.ShiftingType, 0);
    }
}

} // namespace
