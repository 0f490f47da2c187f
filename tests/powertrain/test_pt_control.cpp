// Tests of the powertrain control with kind Generic, driven through a powertrain kind with the
// engine control unit Basic, no transmission control unit and an engine that follows its load:
// key sequence to Drive at the state machine's times, pedal and torque demands, outside writes at
// "PTC", an engine that stalls in Drive, and the maximum velocity.
#include "pt_test_util.h"

#include <cmath>
#include <string>

using pttest::PTTest;

namespace {

class Control : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        set("PowerTrain.Kind", "TestPT");
    }
    int state() const { return PowerTrain.PowerTrain_IF.OperationState; }
    // Steps until the operation state is reached; the time it took, or -1 after the limit.
    double until(int target, double limit = 3)
    {
        for (int k = 0; k < (int)(limit * 1000); k++) {
            if (state() == target)
                return k * 0.001;
            PowerTrain_Calc(0.001);
        }
        return -1;
    }
    // Key 1, 3, 4 with the brake pressed: off, accessory, on, engine start, driving.
    void startEngine()
    {
        ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
        VehicleControl.Brake = 1;
        VehicleControl.Key = 1;
        ASSERT_GE(until(OperState_PowerOff), 0);
        VehicleControl.Key = 3;
        ASSERT_GE(until(OperState_PowerOn), 0);
        VehicleControl.Key = 4;
        ASSERT_GE(until(OperState_Drive), 0);
        VehicleControl.Key = 3;
        VehicleControl.Brake = 0;
    }
};

TEST_F(Control, KeySequenceRunsTheStatesAtTheTableTimes)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
    EXPECT_EQ(state(), OperState_Absent);
    VehicleControl.Brake = 1;
    VehicleControl.Key = 1;
    double tOff = until(OperState_PowerOff);
    EXPECT_GE(tOff, 0);
    EXPECT_LT(tOff, 0.01); // a few calls of one step each
    EXPECT_EQ(PowerTrain.PowerTrain_IF.Ignition, 0);

    VehicleControl.Key = 3;
    double tAcc = until(OperState_PowerAcc);
    EXPECT_NEAR(tAcc, 0.3, 0.01); // "Key.tOff2Acc"
    double tOn = until(OperState_PowerOn);
    EXPECT_NEAR(tOn, 0.3, 0.01); // "Key.tAcc2On"
    EXPECT_EQ(PowerTrain.PowerTrain_IF.Ignition, 1);
    EXPECT_EQ(PowerTrain.EngineCU_IF.Engine_on, 0);

    VehicleControl.Key = 4;
    double tDrive = until(OperState_Drive);
    EXPECT_GT(tDrive, 0);
    EXPECT_LT(tDrive, 1);
    EXPECT_EQ(PowerTrain.EngineCU_IF.Engine_on, 1); // the starter took the engine above idle
    EXPECT_EQ(Vehicle.OperationState, OperState_Drive);
    EXPECT_EQ(PowerTrain.PTControl_IF.StrategyMode, SMode_EngDrive);
}

TEST_F(Control, DriveHandsThePedalToTheEngineLoad)
{
    startEngine();
    VehicleControl.Gas = 0.4;
    run(0.5);
    EXPECT_DOUBLE_EQ(PowerTrain.PTControl_IF.EngineOut.Load, 0.4);
    EXPECT_EQ(PowerTrain.PTControl_IF.EngineOut.Trq_trg, PT_NOTSET);
    EXPECT_GE(pttest::engine().seenLoad, 0.4); // plus what the idle controller adds
    EXPECT_GT(PowerTrain.Engine_IF.rotv, 80);
}

TEST_F(Control, DriveSourceTorqueAboveFullLoadIsCutToFullLoad)
{
    startEngine();
    Vehicle.Trq_DriveSrc_trg[0] = 500;
    run(0.01);
    EXPECT_DOUBLE_EQ(PowerTrain.PTControl_IF.EngineOut.Trq_trg, 300);
    EXPECT_EQ(PowerTrain.PTControl_IF.EngineOut.Load, PT_NOTSET);
    Vehicle.Trq_DriveSrc_trg[0] = -80;
    run(0.001);
    EXPECT_DOUBLE_EQ(PowerTrain.PTControl_IF.EngineOut.Trq_trg, -30); // not below the drag torque
}

TEST_F(Control, OutsideWriteAtPTCReplacesTheLoadInTheSameCycle)
{
    startEngine();
    VehicleControl.Gas = 0.2;
    run(0.01);
    ASSERT_EQ(DVA_WriteRequest("PT.Control.Engine.Load", 0, 1, 0, 0, 0.9), 0);
    PowerTrain_Calc(0.001);
    EXPECT_DOUBLE_EQ(PowerTrain.PTControl_IF.EngineOut.Load, 0.9);
    EXPECT_GE(pttest::engine().seenLoad, 0.9); // the engine control unit read it in that cycle
    PowerTrain_Calc(0.001);
    EXPECT_DOUBLE_EQ(PowerTrain.PTControl_IF.EngineOut.Load, 0.2); // one cycle asked for
}

TEST_F(Control, StalledEngineLeavesDriveForPowerOn)
{
    startEngine();
    PowerTrain.Engine_IF.rotv = 10; // below the off speed: the engine control unit resets
    pttest::engine().starterTrq = 0;
    run(0.02);
    EXPECT_EQ(state(), OperState_PowerOn);
    EXPECT_EQ(PowerTrain.PTControl_IF.EngineOut.Load, 0);
}

TEST_F(Control, GenericRefusesAHybridPowertrainAndUnknownKindsFail)
{
    tPTControl_CfgIF &cfg = powerTrain.PTControl.CfgIF;
    powerTrain.PowerTrain.CfgIF.PTKind = PTKind_HEV_Parallel_P2;
    EXPECT_EQ(PTControl_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Control Generic: supports only Generic powertrain", LogKind_Err));
    EXPECT_EQ(powerTrain.PTControl.Inst, nullptr);
    EXPECT_EQ(powerTrain.PTControl.Kind.Op[PTOp_Calc], nullptr);
    (void)cfg;

    set("PowerTrain.Control.Kind", "Smart 1");
    EXPECT_EQ(PTControl_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Control: Unknown kind 'Smart', version 1", LogKind_Err));
}

TEST_F(Control, CreationSetsEveryTargetToNotSetButLoadsAndStrategy)
{
    ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
    const tPTControl_IF &IF = PowerTrain.PTControl_IF;
    EXPECT_EQ(IF.EngineOut.Load, 0);
    EXPECT_EQ(IF.EngineOut.FuelCutOff, PT_NOTSET);
    EXPECT_EQ(IF.EngineOut.rotv_trg, PT_NOTSET);
    EXPECT_EQ(IF.ISGOut.Load, 0);
    EXPECT_EQ(IF.MotorOut[7].Trq_trg, PT_NOTSET);
    EXPECT_EQ(IF.ClutchOut.Pos, PT_NOTSET);
    EXPECT_EQ(IF.GearBoxOut.GearNoTrg, PT_NOTSET);
    EXPECT_EQ(IF.GearBoxM_Out[3].Clutch_dis.Trq_out_trg, PT_NOTSET);
    EXPECT_EQ(IF.PwrSupplyOut.Pwr_HV1toLV_trg, PT_NOTSET);
    EXPECT_EQ(IF.GearBoxOut.set_ParkBrake, 0);
    EXPECT_EQ(IF.StrategyMode, -1);
    EXPECT_EQ(PowerTrain.TransmCU_IF.GearBoxOut.Trq_DriveSrc_trg, PT_NOTSET); // TCU "null"
    EXPECT_EQ(DDictGetEntry("PT.Control.Motor.Load"), nullptr);               // no motors
    EXPECT_NE(DDictGetEntry("PT.Control.GB.Clutch_dis.rotv_out_trg"), nullptr);
}

TEST_F(Control, MaximumVelocityFromFullLoadPowerAndDrag)
{
    tLinMap *full = pttest::constantMap(200);
    tPTControl_CfgIF cfg{};
    cfg.Engine.TrqFull = full;
    cfg.Engine.rotv_idle = 100;
    cfg.Engine.rotv_max = 600;
    cfg.WheelRadius = 0.3;
    cfg.DL_iDiff_mean = 3;
    cfg.Aero_Frcx = 4;
    // No top gear ratio: ratio 1, v = 0.1 w. Power 200 w meets 4 v^3 at w^2 = 5e4.
    EXPECT_NEAR(Calc_Velocity_max(&cfg), 0.1 * std::sqrt(5e4), 0.11);
    cfg.GearBox.nFGears = 1;
    cfg.GearBox.iFGear[1] = 20; // drag never catches up: the engine limit decides
    EXPECT_NEAR(Calc_Velocity_max(&cfg), 600 * 0.3 / 20 / 3, 1e-9);
    cfg.Aero_Frcx = 0;
    EXPECT_EQ(Calc_Velocity_max(&cfg), -1);
    LMDelete(full);
}

} // namespace
