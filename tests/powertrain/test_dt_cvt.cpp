// Tests of the continuously variable gearbox "CVT" (ratio range and rate, direction, efficiency,
// start) and of its control unit "CVT" (the main clutch and the speed envelope).
#include "dt_test_util.h"

#include "LinMap.h"
#include "Vehicle.h"

#include <cmath>
#include <string>

using dttest::DTTest;

namespace {

using dttest::Keys;

const Keys kCVT = {{"PowerTrain.GearBox.Kind", "CVT 1"},
                   {"PowerTrain.GearBox.EtaMap_rotv", "0 0.9\n1 0.9"},
                   {"PowerTrain.GearBox.EtaMap_TrqRatio", "# torque ratio efficiency\n0 0 1\n0 3 1\n1 0 1\n1 3 1"}};

class CVTGearBox : public DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        saved = Vehicle.Cfg.Engine_rotv_max;
        Vehicle.Cfg.Engine_rotv_max = 600;
    }
    void TearDown() override
    {
        Vehicle.Cfg.Engine_rotv_max = saved;
        DTTest::TearDown();
    }
    int create(const Keys &more = {})
    {
        return createWith(
            GearBox_New, [] { GearBox_Delete(); }, kCVT, more);
    }
    const tPTGearBox_IF &step(double target, double trqIn = 0, double rotvOut = 10)
    {
        PowerTrain.TransmCU_IF.GearBoxOut.i_trg = target;
        PowerTrain.Clutch_IF.Trq_out = trqIn;
        IF.rotv_out = rotvOut;
        GearBox_Calc(0.001);
        return IF;
    }
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
    double saved = 0;
};

TEST_F(CVTGearBox, RatioFollowsTheTargetWithinRangeAndRate)
{
    ASSERT_EQ(create(), 0) << problems();
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.GBKind, PTGBKind_AutoNoManual);
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.iFGear[0], 2.5);
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.iFGear[1], 0.5);
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.iBGear[1], -2.5);
    // From neutral: the first forward step takes the largest ratio, the next follow a smaller
    // target at once.
    step(0);
    EXPECT_EQ(IF.GearNo, 0);
    step(1.2);
    EXPECT_EQ(IF.i, 2.5);
    EXPECT_EQ(IF.GearNo, 0);
    step(1.2);
    EXPECT_EQ(IF.i, 1.2);
    EXPECT_EQ(IF.GearNo, 1);
    step(0.3);
    EXPECT_EQ(IF.i_trg, 0.5);
    // Rising from 0.5 to 2.5 takes the build-up time of 1 s: 2 per second.
    int n = 0;
    while (IF.i < 2.5 - 1e-9 && n < 2000) {
        step(3);
        n++;
    }
    EXPECT_EQ(IF.i_trg, 2.5);
    EXPECT_NEAR(n, 1000, 1);
    EXPECT_NEAR(quant("PT.GearBox.CVT.didt"), 2, 1e-6);
    step(-1);
    EXPECT_EQ(IF.i_trg, -1);
    EXPECT_EQ(IF.i, -2.5);
    EXPECT_EQ(IF.GearNo, -1);
}

TEST_F(CVTGearBox, EfficiencyBothWaysAndItsFloor)
{
    ASSERT_EQ(create(), 0);
    step(0);
    step(2); // 2.5 from neutral, then 2 at once
    step(2, -50);
    EXPECT_NEAR(IF.Trq_out, -50 * 2 / 0.9, 1e-5); // the maps hold floats
    EXPECT_NEAR(IF.i_TrqIn2Out, 1.8, 1e-6);
    step(2, 50);
    EXPECT_NEAR(IF.Trq_out, 50 * 2 * 0.9, 1e-5);
    // An efficiency of 0 would divide the backward torque: it is held at 0.001, with one warning.
    ASSERT_EQ(create({{"PowerTrain.GearBox.EtaMap_rotv", "0 0\n1 0"}}), 0);
    step(0);
    step(2);
    for (int k = 0; k < 3; k++)
        step(2, -1);
    EXPECT_NEAR(IF.Trq_out, -1 * 2 / 1e-3, 1e-6);
    EXPECT_EQ(capture->count("efficiency 0 below 0.001"), 1) << problems();
}

TEST_F(CVTGearBox, Refusals)
{
    struct Case {
        const char *what;
        Keys keys;
        const char *message;
    } cases[] = {
        {"a ratio of 0", {{"PowerTrain.GearBox.Ratio_min", "0"}}, "Check your CVT parameters to be greater than zero!"},
        {"no torque-ratio map",
         {{"PowerTrain.GearBox.EtaMap_TrqRatio", ""}},
         "Error, txt==NULL or txt[0]==NULL, 2D (efficiency) look-up table not initialized"},
        {"no speed map", {{"PowerTrain.GearBox.EtaMap_rotv", ""}}, "PowerTrain.GearBox.EtaMap_rotv"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(create(c.keys), -1) << c.what;
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << c.what << problems();
    }
    Vehicle.Cfg.Engine_rotv_max = 0; // the speed efficiency would divide by it
    EXPECT_EQ(create(), -1);
    EXPECT_TRUE(capture->has("the engine's maximum speed is unknown", LogKind_Err));
}

TEST_F(CVTGearBox, FastStartTakesASmallerRatio)
{
    ASSERT_EQ(create(), 0);
    IF.i_trg = 2.5;
    tPTGearBox_PreSimIF pre{1, 310, 1, 0};
    auto f = reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup]);
    ASSERT_EQ(f(powerTrain.PTGearBox.Inst, &pre, &IF), 0);
    EXPECT_LT(IF.rotv_in, 0.9 * 600); // 2.5 would put the input at 775 rad/s
    EXPECT_NEAR(IF.i, 1.7, 1e-9);
    pre.rotv_out = 2000; // even the smallest ratio is too much
    IF.i_trg = 2.5;
    f(powerTrain.PTGearBox.Inst, &pre, &IF);
    EXPECT_EQ(IF.i, 0.5);
    EXPECT_TRUE(capture->has("Error, starting velocity too high!", LogKind_Err));
}

// The unit

class CVTUnit : public DTTest {
protected:
    int create(const Keys &more = {}, int gbKind = PTGBKind_AutoNoManual, int clutchKind = PTClKind_Friction)
    {
        capture->clear();
        TransmCU_Delete();
        InfoDelete(inf);
        inf = InfoNew();
        key("PowerTrain.TCU.Kind", "CVT 1");
        key("PowerTrain.TCU.SpeedEnvelope", "0 0 1500\n0 200 1500\n1 0 3000\n1 200 3000");
        for (const auto &[k, v] : more)
            key(k, v);
        powerTrain.PTClutch.CfgIF.ClKind = clutchKind;
        tPTGearBox_CfgIF &gb = powerTrain.PTGearBox.CfgIF;
        gb = tPTGearBox_CfgIF{};
        gb.GBKind = gbKind;
        gb.nFGears = 1;
        gb.iFGear[0] = 2.5;
        gb.iFGear[1] = 0.5;
        gb.nBGears = 1;
        gb.iBGear[1] = -2.5;
        powerTrain.PTEngine.CfgIF.rotv_idle = 80;
        powerTrain.PTEngine.CfgIF.rotv_max = 600;
        return TransmCU_New(inf);
    }
    tPTTransmCU_IF &step(double engine, double clutchOut, double iNow, double rotvOut, int sel = 1)
    {
        tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
        t.Ignition = 1;
        t.SelectorCtrl = sel;
        t.Load = 1;
        t.ClutchIn.rotv_in = engine;
        t.ClutchIn.rotv_out = clutchOut;
        t.ClutchOut.Pos = PT_NOTSET;
        t.GearBoxOut.i_trg = PT_NOTSET;
        t.GearBoxIn.i = iNow;
        t.GearBoxIn.rotv_out = rotvOut;
        auto calc =
            reinterpret_cast<int (*)(void *, tPTTransmCU_IF *, double)>(powerTrain.PTTransmCU.Kind.Op[PTOp_Calc]);
        EXPECT_EQ(calc(powerTrain.PTTransmCU.Inst, &t, 0.001), 0);
        return t;
    }
    // The unit's start, asked for at speed (its engine speed unset) or not.
    tPTTransmCU_IF &preSim(int startGear, double v, double rotvOut, bool asked = true)
    {
        tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
        Vehicle.v = v;
        t.Load = 1;
        t.SelectorCtrl = startGear > 0 ? 1 : 0;
        t.GearBoxIn.rotv_out = rotvOut;
        t.ClutchIn.rotv_in = asked ? PT_NOTSET : 100;
        t.GearBoxOut.i_trg = PT_NOTSET;
        const int gears[9] = {startGear};
        auto f = reinterpret_cast<tPTTransmCU_PreSimSetupFunc>(powerTrain.PTTransmCU.Kind.Op[PTOp_PreSimSetup]);
        EXPECT_EQ(f(powerTrain.PTTransmCU.Inst, gears, &t), 0);
        return t;
    }
    void TearDown() override
    {
        TransmCU_Delete();
        Vehicle.v = 0;
        PowerTrain.TransmCU_IF.ClutchIn.Trq_in = 0;
        DTTest::TearDown();
    }
};

TEST_F(CVTUnit, MainClutchOpensBelowIdleAndClosesWithLittleSlip)
{
    ASSERT_EQ(create(), 0) << problems();
    const tPTTransmCU_IF &t = step(80, 0, 2.5, 0); // below 1.01 x idle: opens (already open)
    EXPECT_EQ(t.ClutchOut.Pos, 1);
    step(100, 95, 2.5, 0); // slip within 100 rpm: closes at 15 per second
    EXPECT_NEAR(t.ClutchOut.Pos, 1 - 0.015, 1e-12);
    step(80, 80, 2.5, 0);
    EXPECT_NEAR(t.ClutchOut.Pos, 1 - 0.015 + 0.01, 1e-12);
    EXPECT_EQ(t.GearBoxOut.i_trg, 2.5); // standing: the largest ratio
}

// Above 9 m/s the ratio puts the engine on the envelope: full load asks 3000 rpm, so at an output
// speed of 200 rad/s the ratio settles at 314.16 / 200.
TEST_F(CVTUnit, FollowsTheSpeedEnvelopeAbove9MetresPerSecond)
{
    ASSERT_EQ(create(), 0);
    for (int k = 0; k < 200; k++)
        step(300, 300, 2.5, 200); // the clutch closes
    ASSERT_EQ(PowerTrain.TransmCU_IF.ClutchOut.Pos, 0);
    Vehicle.v = 8;
    EXPECT_EQ(step(300, 300, 2.5, 200).GearBoxOut.i_trg, 2.5);
    Vehicle.v = 20;
    double i = 2.5;
    for (int k = 0; k < 3000; k++)
        i = step(300, 300, i, 200).GearBoxOut.i_trg;
    EXPECT_NEAR(i, 3000 * 0.104719755 / 200, 1e-3);
    // On the envelope the ratio stays there when the car slows below 9 m/s, down to 7 m/s: a drive
    // wavering about 9 m/s keeps its ratio (it jumped to the launch ratio and back).
    Vehicle.v = 8.5;
    EXPECT_NEAR(step(300, 300, i, 200).GearBoxOut.i_trg, i, 1e-3);
    Vehicle.v = 9.5;
    EXPECT_NEAR(step(300, 300, i, 200).GearBoxOut.i_trg, i, 1e-3);
    Vehicle.v = 6.9;
    EXPECT_EQ(step(300, 300, i, 200).GearBoxOut.i_trg, 2.5);
    Vehicle.v = 8.5;
    EXPECT_EQ(step(300, 300, i, 200).GearBoxOut.i_trg, 2.5) << "back up from the launch ratio: 9 m/s again";
    Vehicle.v = 20;
    EXPECT_EQ(step(300, 300, i, 200, -1).GearBoxOut.i_trg, -2.5);
    EXPECT_EQ(step(300, 300, i, 200, 0).GearBoxOut.i_trg, 0);
}

// Asked for its start at speed, the unit takes the ratio its envelope sets there (full load: 3000 rpm
// at an output of 200 rad/s) with the clutch closed, and answers with that engine speed; in neutral
// the engine turns the same with the clutch open. Below the envelope's speed it takes the launch
// ratio; too slow for the idling engine, the clutch starts open for the launch to close. It started
// at the launch ratio with the clutch open, and closing it braked the car at 6 m/s^2.
TEST_F(CVTUnit, AStartAtSpeedTakesTheEnvelopesRatioWithTheClutchClosed)
{
    ASSERT_EQ(create(), 0) << problems();
    const double envelope = 3000 * 0.104719755; // rad/s, from a map of floats
    struct Case {
        const char *what;
        int startGear;
        double v, out, ratio, clutch, engine;
    } cases[] = {
        {"drive at 20 m/s", 1, 20, 200, envelope / 200, 0, envelope},
        {"neutral at 20 m/s", 0, 20, 200, 0, 1, envelope},
        {"drive at 5 m/s: the launch ratio", 1, 5, 60, 2.5, 0, 150},
        {"drive at 1 m/s: below idle", 1, 1, 10, 2.5, 1, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tPTTransmCU_IF &t = preSim(c.startGear, c.v, c.out);
        EXPECT_NEAR(t.GearBoxOut.i_trg, c.ratio, 1e-6);
        EXPECT_EQ(t.ClutchOut.Pos, c.clutch);
        EXPECT_NEAR(t.ClutchIn.rotv_in, c.engine, 1e-4);
    }
    EXPECT_EQ(preSim(1, 20, 200, false).ClutchIn.rotv_in, 100); // not asked: no answer
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.i_trg, PT_NOTSET);
    // Started in drive at 20 m/s, the first step keeps ratio and clutch.
    preSim(1, 20, 200);
    const tPTTransmCU_IF &t = step(envelope, envelope, envelope / 200, 200);
    EXPECT_NEAR(t.GearBoxOut.i_trg, envelope / 200, 1e-6);
    EXPECT_EQ(t.ClutchOut.Pos, 0);
}

// Drive engaged at speed from neutral, clutch open: the ratio is the envelope's at once (not the
// launch ratio, nor one lagging down from the largest the gearbox enters with), and where the
// gearbox turns faster than the dragging engine the clutch closes at its fixed rate: the drag held
// it open until the accelerator came, and it closed then onto a gearbox input racing the engine.
TEST_F(CVTUnit, DriveEngagedAtSpeedClosesTheClutchOntoTheEnvelopesRatio)
{
    ASSERT_EQ(create(), 0) << problems();
    const double envelope = 3000 * 0.104719755; // rad/s, from a map of floats
    preSim(0, 20, 200);
    PowerTrain.TransmCU_IF.ClutchIn.Trq_in = -20;
    const tPTTransmCU_IF &t = step(envelope - 30, 2.5 * 200, 2.5, 200);
    EXPECT_NEAR(t.GearBoxOut.i_trg, envelope / 200, 1e-6);
    EXPECT_NEAR(t.ClutchOut.Pos, 1 - 0.015, 1e-12);
    // Faster than the gearbox with a dragging engine, the clutch still follows the torque across it.
    step(envelope + 30, envelope, envelope / 200, 200);
    EXPECT_NEAR(t.ClutchOut.Pos, 1 - 0.015 + 20 * 2e-5, 1e-12);
}

TEST_F(CVTUnit, NeedsACVTBehindAFrictionClutch)
{
    const char *gearBox = "PowerTrain.TCU CVT: Please select a gearbox model with CVT.",
               *clutch = "PowerTrain.TCU CVT: Please select the clutch model 'Friction'";
    EXPECT_EQ(create({}, PTGBKind_AutoWithManual), -1);
    EXPECT_TRUE(capture->has(gearBox, LogKind_Err));
    EXPECT_FALSE(capture->has(clutch, LogKind_Err));
    EXPECT_EQ(create({}, PTGBKind_AutoNoManual, PTClKind_Converter), -1);
    EXPECT_TRUE(capture->has(clutch, LogKind_Err));
    EXPECT_FALSE(capture->has(gearBox, LogKind_Err));
    EXPECT_EQ(create({}, PTGBKind_Manual, PTClKind_Converter), -1); // both said at once
    EXPECT_TRUE(capture->has(gearBox, LogKind_Err));
    EXPECT_TRUE(capture->has(clutch, LogKind_Err));
    EXPECT_EQ(create({{"PowerTrain.TCU.SpeedEnvelope", ""}}), -1);
    EXPECT_TRUE(capture->has("can't initialize 2D speed envelope map 'PowerTrain.TCU.SpeedEnvelope'", LogKind_Err));
}

// "SingleTrack": the engine's optimal torque (here 150 Nm throughout) makes the operation line;
// full load asks the line's largest power, and the unit requests that power at the target speed.
TEST_F(CVTUnit, SingleTrackRequestsThePowerOfTheOptimalLine)
{
    EXPECT_EQ(create({{"PowerTrain.TCU.ControlMode", "SingleTrack"}}), -1);
    EXPECT_TRUE(capture->has("Optimal torque look-up table missing in engine.", LogKind_Err));
    const float w[] = {0, 1000}, trq[] = {150, 150};
    tLinMap *opt = LMInit(w, trq, 2, 0);
    powerTrain.PTEngine.CfgIF.TrqOpt = opt;
    ASSERT_EQ(create({{"PowerTrain.TCU.ControlMode", "SingleTrack"}, {"PowerTrain.TCU.rotv_min", "1200"}}), 0)
        << problems();
    PowerTrain.Engine_IF.Trq = 100;
    Vehicle.v = 20;
    for (int k = 0; k < 2000; k++)
        step(300, 300, 1.5, 200);
    const tPTTransmCU_IF &t = PowerTrain.TransmCU_IF;
    // Power demand 150 Nm x (nearly) 680 rad/s, requested at the line's speed for it.
    EXPECT_NEAR(t.GearBoxOut.Trq_DriveSrc_trg, 150, 1);
    EXPECT_GT(t.GearBoxOut.i_trg, 0.5);
    TransmCU_Delete();
    powerTrain.PTEngine.CfgIF.TrqOpt = nullptr;
    LMDelete(opt);
    PowerTrain.Engine_IF.Trq = 0;
}

} // namespace
