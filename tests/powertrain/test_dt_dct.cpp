// Tests of the dual-clutch gearbox "DCT" (gear choice between the two shafts, the clutches' stick
// states, drag, start gear) and of its control unit "DCT", alone and driving the gearbox through a
// hand-over from first to second gear.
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
    int create(const Keys &more = {}) { return createWith(GearBox_New, [] { GearBox_Delete(); }, kSixSpeed, more); }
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
    EXPECT_NEAR(IF.ClutchOut.rotv_out, 15, 1e-12);   // third: 1.5 x 10
    EXPECT_EQ(IF.rotv_in, 100);                      // its clutch still open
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
    step(1, 2, 0, 1);   // clutch 1 closed alone: it sticks
    holdTwisted(1, 2, "PT.GearBox.DCT.Clutch.1.Trq_out");
    // Hand over: clutch 2 closes, clutch 1 opens, second gear takes over.
    step(1, 2, 0, 0);
    step(1, 2, 1, 0);
    step(2, 2, 1, 0);   // the swap: within its step the positions still name first gear's side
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
    EXPECT_TRUE(capture->has("Gearbox input inertia isn't allowed to be zero or negative", LogKind_Err));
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
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg_dis, 5);   // top gear preselects below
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

// The unit drives the gearbox from first into second: engine torque on the common input, a heavy
// vehicle on the output. The hand-over is torque first ("Basic"), and afterwards clutch 2 carries
// second gear closed and sticking.
TEST_F(DCTUnit, HandsFirstOverToSecondAndStaysClosed)
{
    saved = SimCore.State;
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(createWith(GearBox_New, [] { GearBox_Delete(); }, kSixSpeed, {}), 0) << problems();
    ASSERT_EQ(create({{"PowerTrain.TCU.ShiftCtrl.ShiftDelay", "0.2"}}), 0) << problems();
    tPTControl_IF &c = PowerTrain.PTControl_IF;
    c.Ignition = 1;
    c.SelectorCtrl = 1;
    c.Gas = 0.5;
    c.ClutchOut.Pos = PT_NOTSET;
    c.GearBoxOut.GearNoTrg = c.GearNoTrg = (int)PT_NOTSET;
    c.GearBoxOut.GearNoTrg_dis = (int)PT_NOTSET;
    c.GearBoxOut.Clutch.Pos = c.GearBoxOut.Clutch_dis.Pos = PT_NOTSET;
    c.GearBoxOut.i_trg = PT_NOTSET;
    tPTGearBox_PreSimIF pre{1, 2000 * kRpm / 3.6, 0, 2000 * kRpm};
    reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup])(
        powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF);
    tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    const double dt = 0.001, Jveh = 40;   // kgm^2 at the gearbox output
    std::vector<int> types;
    int secondSince = -1;
    for (int k = 0; k < 6000; k++) {
        PowerTrain.Clutch_IF.Trq_out = 120;   // engine
        PowerTrain.Clutch_IF.Inert_out = 0.15;
        PowerTrain.Engine_IF.Trq = 120;
        ASSERT_EQ(TransmCU_Calc(dt), 0);
        GearBox_Calc(dt);
        gb.rotv_out += (gb.Trq_out - 20) / Jveh * dt;
        gb.rot_out += gb.rotv_out * dt;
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

} // namespace
