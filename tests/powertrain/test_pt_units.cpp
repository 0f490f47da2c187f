// Tests of the engine control unit (kind Basic) and the transmission control unit slot: demand
// limits, the load limiter, the idle speed controller, fuel cut-off, the model-check switch, and
// the "null" unit that only copies.
#include "pt_test_util.h"

#include <algorithm>
#include <string>

using pttest::PTTest;

namespace {

class ECU : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        full = pttest::constantMap(300);
        drag = pttest::constantMap(-30);
        tPTEngine_CfgIF &e = powerTrain.PTEngine.CfgIF;
        e.rotv_off = 50;
        e.rotv_idle = 80;
        e.rotv_max = 600;
        e.TrqFull = full;
        e.TrqDrag = drag;
        ASSERT_EQ(EngineCU_New(inf), 0) << testing::PrintToString(capture->problems());
        unit = static_cast<tEngineCU_Basic *>(powerTrain.PTEngineCU.Inst);
    }
    void TearDown() override
    {
        EngineCU_Delete();
        LMDelete(full);
        LMDelete(drag);
        AppStartInfo.ModelCheckMode = 0;
        Vehicle.PTCheckActive = 0;
        PTTest::TearDown();
    }
    // One step with the engine at rotv, the given demands and idle control off unless asked.
    const tPTEngineCU_IF &step(double rotv, double rotvTrg, double trqTrg, double load, int isc = 0, double trq = 0,
                               int fuelCutOff = 0)
    {
        tPTControl_IF &c = PowerTrain.PTControl_IF;
        c.Ignition = 1;
        c.EngineOut.set_ISC = isc;
        c.EngineOut.rotv_trg = rotvTrg;
        c.EngineOut.Trq_trg = trqTrg;
        c.EngineOut.Load = load;
        c.EngineOut.FuelCutOff = fuelCutOff;
        PowerTrain.Engine_IF.rotv = rotv;
        PowerTrain.Engine_IF.Trq = trq;
        EngineCU_Calc(0.0002);
        return PowerTrain.EngineCU_IF;
    }
    tLinMap *full = nullptr, *drag = nullptr;
    tEngineCU_Basic *unit = nullptr;
    const double N = PT_NOTSET;
};

TEST_F(ECU, EngineMustHaveTurnedAboveIdleOnce)
{
    const tPTEngineCU_IF &IF = step(80, N, N, 0.5);
    EXPECT_EQ(IF.Engine_on, 0);
    EXPECT_EQ(IF.Load, 0);
    EXPECT_EQ(IF.TrqFull, 0);
    PowerTrain.Trq_Ext2E = 5; // the outside torque is added to the limits in any case
    step(80, N, N, 0.5);
    EXPECT_EQ(IF.TrqDrag, 5);
    PowerTrain.Trq_Ext2E = 0;
    step(81, N, N, 0.5);
    EXPECT_EQ(IF.Engine_on, 1);
    EXPECT_DOUBLE_EQ(IF.Load, 0.5);
    EXPECT_EQ(IF.TrqFull, 300);
    EXPECT_EQ(IF.TrqDrag, -30);
    step(70, N, N, 0.5); // still runs above the off speed
    EXPECT_EQ(IF.Engine_on, 1);
    step(40, N, N, 0.5);
    EXPECT_EQ(IF.Engine_on, 0);
}

// An outside torque on the engine shaft shifts the limits once, however many sub-steps run: also the
// optimal torque of an engine without an optimal-torque curve (it grew by the torque every step).
TEST_F(ECU, OutsideTorqueShiftsTheLimitsOnce)
{
    ASSERT_EQ(unit->TrqOpt, nullptr);
    step(81, N, N, 0.5);
    PowerTrain.Trq_Ext2E = 7;
    for (int k = 0; k < 10; k++)
        step(100, N, N, 0.5);
    const tPTEngineCU_IF &IF = PowerTrain.EngineCU_IF;
    EXPECT_EQ(IF.TrqOpt, 7);
    EXPECT_EQ(IF.TrqFull, 307);
    EXPECT_EQ(IF.TrqDrag, -23);
    PowerTrain.Trq_Ext2E = 0;
    step(100, N, N, 0.5);
    EXPECT_EQ(IF.TrqOpt, 0);
    EXPECT_EQ(IF.TrqFull, 300);
}

// The limits are the engine's curves at its speed, whether the curves share their speeds (then one
// look-up serves both) or not, on explicit and evenly spaced grids, between, at and beyond points.
TEST_F(ECU, LimitsFollowTheCurvesOnSharedAndSeparateGrids)
{
    const float grid[] = {50, 120, 260, 400, 650}, other[] = {50, 150, 260, 420, 650},
                even[] = {50, 200, 350, 500, 650};
    const float fullTrq[] = {100, 280, 310, 250, -5}, dragTrq[] = {-10, -20, -35, -50, 4};
    const struct {
        const char *what;
        const float *fullX, *dragX;
        int fullEven, dragEven;
        int shared;
    } cases[] = {{"explicit, shared", grid, grid, 0, 0, 1},
                 {"explicit, separate", grid, other, 0, 0, 0},
                 {"evenly spaced, shared", even, even, 1, 1, 1},
                 {"evenly and explicitly spaced", even, even, 1, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EngineCU_Delete();
        tLinMap *f = LMInit(c.fullX, fullTrq, 5, c.fullEven), *d = LMInit(c.dragX, dragTrq, 5, c.dragEven);
        powerTrain.PTEngine.CfgIF.TrqFull = f;
        powerTrain.PTEngine.CfgIF.TrqDrag = d;
        ASSERT_EQ(EngineCU_New(inf), 0);
        unit = static_cast<tEngineCU_Basic *>(powerTrain.PTEngineCU.Inst);
        EXPECT_EQ(unit->CurvesShareAxis, c.shared);
        step(100, N, N, 0);
        for (double rotv : {60.0, 119.0, 120.0, 121.5, 200.0, 333.3, 400.0, 649.0, 650.0, 700.0, 55.0}) {
            const tPTEngineCU_IF &IF = step(rotv, N, N, 0.3);
            EXPECT_EQ(IF.TrqFull, std::max(0.0, LMEval(f, rotv))) << rotv;
            EXPECT_EQ(IF.TrqDrag, std::min(0.0, LMEval(d, rotv))) << rotv;
        }
        EngineCU_Delete();
        LMDelete(f);
        LMDelete(d);
    }
    powerTrain.PTEngine.CfgIF.TrqFull = full;
    powerTrain.PTEngine.CfgIF.TrqDrag = drag;
    ASSERT_EQ(EngineCU_New(inf), 0);
}

TEST_F(ECU, SpeedAndTorqueDemandsAreLimited)
{
    step(100, N, N, 0);
    // Speed demand below idle is raised to idle: the error is 80 - 100, the integral stays at 0.
    const tPTEngineCU_IF &IF = step(100, 20, N, N);
    EXPECT_DOUBLE_EQ(unit->RotvCtrl.Load_P, 0.1 * (80 - 100));
    EXPECT_EQ(IF.Load, 0);
    step(100, 5000, N, N); // above the maximum: limited to 600 rad/s
    EXPECT_DOUBLE_EQ(unit->RotvCtrl.Load_P, 0.1 * (600 - 100));
    EXPECT_EQ(IF.Load, 1);

    // Torque demand above full load: 300 Nm, feed-forward (300 + 30) / 330 = 1 plus the controller.
    step(100, N, 500, N, 0, 300);
    EXPECT_DOUBLE_EQ(unit->TrqCtrl.Load_P, 0);
    EXPECT_DOUBLE_EQ(IF.Load, 1);
    unit->Trq_lim = 135; // the outside limit takes over: (135 + 30) / 330 = 0.5
    unit->TrqCtrl.Load_I = 0;
    step(100, N, 500, N, 0, 135);
    EXPECT_DOUBLE_EQ(IF.Load, 0.5);
}

TEST_F(ECU, LoadDemandPassesOrIsCappedByTheLimiter)
{
    step(100, N, N, 0);
    EXPECT_DOUBLE_EQ(step(100, N, N, 0.7).Load, 0.7);
    unit->Load_lim = 0.6;
    EXPECT_DOUBLE_EQ(step(100, N, N, 0.7).Load, 0.6);
    unit->Load_lim = 1;
    unit->Trq_lim = 135;
    step(100, N, N, 0.9, 0, 135);
    EXPECT_DOUBLE_EQ(step(100, N, N, 0.9, 0, 135).Load, 0.5); // cap (135 + 30) / 330, limiter at 0
}

TEST_F(ECU, WithoutAnyDemandTheUnitWarnsAndResets)
{
    step(100, N, N, 0);
    const tPTEngineCU_IF &IF = step(100, N, N, N);
    EXPECT_EQ(IF.Engine_on, 0);
    EXPECT_TRUE(
        capture->has("ECU Basic: target speed, torque and load are simultaneously set to NOTSET", LogKind_Warn));
}

TEST_F(ECU, IdleControllerIntegratesOnlyWithoutLoadAndFadesTowardsItsOffSpeed)
{
    step(100, N, N, 0);
    ASSERT_NEAR(unit->ISCtrl.rotvOff, (int)(80 * 9.549296586 + 200) * 0.104719755, 1e-9);
    const tPTEngineCU_IF &IF = step(70, N, N, 0, 1);
    EXPECT_DOUBLE_EQ(unit->ISCtrl.Load_I, 0.01 * 10);
    EXPECT_DOUBLE_EQ(unit->ISCtrl.Load_P, 0.1 * 10);
    EXPECT_DOUBLE_EQ(IF.Load, 1.0); // 1.0 + 0.1, limited to LoadMax
    double integral = unit->ISCtrl.Load_I;
    step(90, N, N, 0.2, 1); // a load above 0.001: the integral part fades, unchanged
    EXPECT_DOUBLE_EQ(unit->ISCtrl.Load_I, integral);
    double fade = 1 - (90 - 80) / (unit->ISCtrl.rotvOff - 80);
    EXPECT_NEAR(unit->ISCtrl.Load, integral * fade, 1e-12);
    step(200, N, N, 0.2, 1); // above the off speed it lets go
    EXPECT_EQ(unit->ISCtrl.Load_I, 0);

    AppStartInfo.ModelCheckMode = 1; // a model-check run: off, except in the powertrain check
    EXPECT_DOUBLE_EQ(step(70, N, N, 0, 1).Load, 0);
    Vehicle.PTCheckActive = 1;
    EXPECT_GT(step(70, N, N, 0, 1).Load, 0);
}

TEST_F(ECU, FuelIsCutWhenDraggedWithoutLoad)
{
    step(100, N, N, 0);
    const tPTEngineCU_IF &IF = step(2.5 * 80, N, N, 0, 0, 0, N);
    EXPECT_EQ(IF.FuelCutOff, 1);
    EXPECT_EQ(IF.Load, 0);
    EXPECT_EQ(step(2.5 * 80, N, N, 0.3, 0, 0, N).FuelCutOff, 0);
    unit->TrqCtrl.Load_I = 0.4;
    EXPECT_EQ(step(100, N, N, 0.3, 0, 0, 1).Load, 0); // asked for: load and integrators cleared
    EXPECT_EQ(unit->TrqCtrl.Load_I, 0);
}

TEST_F(ECU, UnknownKindFailsTheSlot)
{
    EngineCU_Delete();
    set("PowerTrain.ECU.Kind", "Turbo 3");
    EXPECT_EQ(EngineCU_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.ECU: Unknown kind 'Turbo', version 3", LogKind_Err));
    EXPECT_EQ(powerTrain.PTEngineCU.Kind.Op[PTOp_Calc], nullptr);
    EXPECT_EQ(EngineCU_Calc(0.001), 0);
}

TEST_F(PTTest, NullTransmissionUnitOnlyCopiesAndRequestsStartUnset)
{
    tPTControl_IF &c = PowerTrain.PTControl_IF;
    c.GearBoxOut.GearNoTrg = 3;
    c.ClutchOut.Pos = 0.25;
    PowerTrain.TransmCU_IF.Status = 9;
    ASSERT_EQ(TransmCU_New(inf), 0); // no key: "null 1"
    const tPTTransmCU_IF &IF = PowerTrain.TransmCU_IF;
    EXPECT_EQ(IF.Status, 0);
    EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET);
    EXPECT_EQ(IF.GearBoxM_Out[7].Trq_DriveSrc_trg, PT_NOTSET);
    EXPECT_EQ(IF.CfgIF, nullptr);
    EXPECT_EQ(DDictGetEntry("PT.TCU.Status"), nullptr);
    PowerTrain.GearBox_IF.GearNo = 2;
    PowerTrain.GearBox_IF.ClutchOut.rotv_in = 55;
    EXPECT_EQ(TransmCU_Calc(0.001), 0);
    EXPECT_EQ(IF.GearBoxOut.GearNoTrg, 3);
    EXPECT_EQ(IF.ClutchOut.Pos, 0.25);
    EXPECT_EQ(IF.GearBoxIn.GearNo, 2);
    EXPECT_EQ(IF.GearBoxIn.Clutch.rotv_in, 55);
    EXPECT_EQ(IF.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET); // the unit's own request is not refreshed

    set("PowerTrain.TCU.Kind", "Planetary 1"); // no such kind
    EXPECT_EQ(TransmCU_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.TCU: Unknown kind 'Planetary', version 1", LogKind_Err));

    tPTTransmCU_CfgIF cfg{};
    EXPECT_EQ(TransmCU_GetCfgOutIF(inf, &cfg, "Fmu"), 0);
    EXPECT_EQ(cfg.AutoWithMan, 1);
}

} // namespace
