// Tests of the powertrain module frame: kind selection with the legacy driveline names and the
// Dummy fallback, the reduced powertrain of a vehicle without one, the per-cycle hand-over, the
// wheel idle controllers and the configuration reader of the FMU adapter.
#include "pt_test_util.h"

#include "Aero.h"
#include "Brake.h"
#include "Car.h"
#include "Env.h"
#include "Susp.h"
#include "Steering.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "Vhcl.h"
#include "VhclModel.h"

#include <cmath>
#include <string>
#include <vector>

using pttest::PTTest;

namespace {

// A kind that records what the frame hands it.
struct Seen {
    int calls = 0;
    int selector = -1, gearTrg = -1;
    int preSimResult = 0;
    double velocityMax = 0;
};
Seen seen;

void *probe_New(tInfos *, tPowerTrain_CfgIF *cfg, const char *)
{
    cfg->Velocity_max = seen.velocityMax;
    cfg->GBKind = PTGBKind_AutoNoManual;
    return &seen;
}
int probe_Calc(void *, tPowerTrain_IF *IF, double)
{
    seen.calls++;
    seen.selector = IF->SelectorCtrl;
    seen.gearTrg = IF->GearNoTrg;
    return 0;
}
void probe_Delete(void *) {}
int probe_PreSim(void *, tPowerTrain_PreSimIF *, tPowerTrain_IF *)
{
    return seen.preSimResult;
}

void registerProbe(const char *name)
{
    tModelDescr d{};
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(probe_New);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(probe_Calc);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(probe_Delete);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(probe_PreSim);
    Model_Register(ModelClass_PowerTrain, name, &d);
}

class Frame : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        seen = Seen{};
        registerProbe("Probe");
    }
};

TEST_F(Frame, UnknownKindFallsBackToDummyAndFailsTheStart)
{
    set("PowerTrain.Kind", "Nope 1");
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain: Unknown kind 'Nope', version 1", LogKind_Err));
    // The records hold the Dummy powertrain: a kind that steps without touching anything.
    EXPECT_NE(powerTrain.PowerTrain.Inst, nullptr);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.CfgIF, &powerTrain.PowerTrain.CfgIF);
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_PowerTrain), nullptr); // the in-memory set is gone
}

// The Dummy kind has nothing to start: it is at once in the state the driver demands, so a car on
// it is not held at its start; "keep" (-1) leaves the state as it is.
TEST_F(Frame, DummyKindIsAtOnceInTheDemandedOperationState)
{
    set("PowerTrain.Kind", "Dummy 1");
    ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
    SimCore.State = SCState_StartSim;
    for (int demanded : {4, 1, 0, 3}) {
        DrivMan.OperationState_trg = (unsigned)demanded;
        EXPECT_EQ(PowerTrain_Calc(0.001), 0);
        EXPECT_EQ(Vehicle.OperationState, demanded);
    }
    DrivMan.OperationState_trg = (unsigned)-1;
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(Vehicle.OperationState, 3);
}

TEST_F(Frame, MissingDummyFallsBackOnceAndClearsTheRecords)
{
    Model_Cleanup();
    Model_Init(); // nothing registered, not even Dummy
    set("PowerTrain.Kind", "Nope 1");
    PowerTrain.OSRate = 7;
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_EQ(capture->count("Unknown kind"), 2); // the named kind, then Dummy; no further level
    EXPECT_EQ(powerTrain.PowerTrain.Inst, nullptr);
    EXPECT_EQ(PowerTrain.PowerTrain_IF.CfgIF, nullptr);
    EXPECT_EQ(PowerTrain.OSRate, 0);
    EXPECT_EQ(PowerTrain.PTControl_IF.StrategyMode, -1);
}

TEST_F(Frame, MissingKindKeyFallsBackToo)
{
    EXPECT_EQ(PowerTrain_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain: Missing parameter 'PowerTrain.Kind'", LogKind_Err));
    EXPECT_NE(powerTrain.PowerTrain.Inst, nullptr);
}

TEST_F(Frame, LegacyDriveLineKindsBecomeTheGenericPowertrain)
{
    registerProbe("Generic");
    for (const char *legacy : {"GenFront", "GenRear", "Gen2p2Front", "Gen2p2Rear", "Gen4WD"}) {
        SCOPED_TRACE(legacy);
        set("PowerTrain.Kind", std::string(legacy) + " 2");
        ASSERT_EQ(PowerTrain_New(inf), 0);
        EXPECT_EQ(std::string(iGetStrOpt(inf, "PowerTrain.Kind", "")), "Generic 2");
        EXPECT_EQ(std::string(iGetStrOpt(inf, "PowerTrain.DL.Kind", "")), std::string(legacy) + " 2");
        PowerTrain_Delete();
    }
    set("PowerTrain.Kind", "Gen4x4 1"); // registered only as a driveline name
    EXPECT_EQ(PowerTrain_New(inf), -1);
}

struct CreationCase {
    const char *label;
    std::vector<std::pair<const char *, const char *>> keys;
    int osRate;
    double vxMinFL, vxMinFR;
    const char *warning = nullptr;
};

TEST_F(Frame, CreationReadsOversamplingAndMinimumWheelSpeeds)
{
    const CreationCase cases[] = {
        {"defaults", {}, 5, 1.0, 1.0},
        {"zero rate", {{"PowerTrain.OSRate", "0"}}, 5, 1.0, 1.0},
        {"driveline rate", {{"PowerTrain.DL.OSRate", "3"}}, 3, 1.0, 1.0},
        {"own rate first", {{"PowerTrain.OSRate", "2"}, {"PowerTrain.DL.OSRate", "3"}}, 2, 1.0, 1.0},
        {"rate bounded",
         {{"PowerTrain.OSRate", "2000000000"}},
         1000,
         1.0,
         1.0,
         "PowerTrain: PowerTrain.OSRate = 2000000000 is above the largest oversampling rate, 1000 is used"},
        {"driveline rate bounded",
         {{"PowerTrain.DL.OSRate", "1001"}},
         1000,
         1.0,
         1.0,
         "PowerTrain: PowerTrain.DL.OSRate = 1001 is above the largest oversampling rate, 1000 is used"},
        {"largest rate", {{"PowerTrain.OSRate", "1000"}}, 1000, 1.0, 1.0},
        {"wheel and common minimum",
         {{"PowerTrain.DL.WFL.vxMin", "0"}, {"PowerTrain.DL.Whl.vxMin", "2.5"}},
         5,
         0.01,
         2.5},
    };
    for (const CreationCase &c : cases) {
        SCOPED_TRACE(c.label);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        set("PowerTrain.Kind", "Probe");
        for (const auto &[k, v] : c.keys)
            set(k, v);
        ASSERT_EQ(PowerTrain_New(inf), 0);
        EXPECT_EQ(PowerTrain.OSRate, c.osRate);
        EXPECT_DOUBLE_EQ(powerTrain.dtPT, 0.001 / c.osRate);
        EXPECT_DOUBLE_EQ(powerTrain.WheelVxMin[0], c.vxMinFL);
        EXPECT_DOUBLE_EQ(powerTrain.WheelVxMin[1], c.vxMinFR);
        if (c.warning != nullptr)
            EXPECT_TRUE(capture->has(c.warning, LogKind_Warn)) << testing::PrintToString(capture->problems());
        else
            EXPECT_FALSE(capture->has("oversampling rate")) << testing::PrintToString(capture->problems());
        PowerTrain_Delete();
    }
}

TEST_F(Frame, CreationPublishesTheDriveDataAndDefaultsTheTopSpeed)
{
    set("PowerTrain.Kind", "Probe");
    Vehicle.Cfg.Wheel_Iyy[2] = 0;
    Vehicle.Cfg.BodyMass = 4000;
    ASSERT_EQ(PowerTrain_New(inf), 0);
    EXPECT_TRUE(capture->has("Wheel 2 inertia Iyy isn't allowed to be zero or negative", LogKind_Err));
    EXPECT_DOUBLE_EQ(powerTrain.PowerTrain.CfgIF.Iyy[2], 0.7);
    EXPECT_EQ(Vehicle.Cfg.GBKind, PTGBKind_AutoNoManual);
    EXPECT_EQ(Vehicle.Cfg.Valid, 1);
    EXPECT_NEAR(Vehicle.Cfg.Velocity_max, 41.6667, 1e-4); // a heavy vehicle whose kind left 0
    PowerTrain_Delete();
    EXPECT_EQ(Vehicle.Cfg.Valid, 0);

    Vehicle.Cfg.BodyMass = 1200;
    ASSERT_EQ(PowerTrain_New(inf), 0);
    EXPECT_NEAR(Vehicle.Cfg.Velocity_max, 72.2222, 1e-4);
}

TEST_F(Frame, StepHandsTheDriverCommandsOverAndMapsTheManualSelector)
{
    set("PowerTrain.Kind", "Probe");
    ASSERT_EQ(PowerTrain_New(inf), 0);
    VehicleControl.SelectorCtrl = 2;
    VehicleControl.GearNo = 3;
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(seen.selector, 1); // an automatic without manual mode
    EXPECT_EQ(seen.gearTrg, 0);

    PowerTrain.PowerTrain_IF.WheelOut[1].Trq_B2W = 40;
    PowerTrain.PowerTrain_IF.WheelOut[1].Trq_Supp2WC = 7;
    PowerTrain.PowerTrain_IF.OperationState = 3;
    PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng.ry = 11;
    PowerTrain_CalcPost(0.001);
    EXPECT_EQ(Vehicle.FR.Trq_B2WC, -40);
    EXPECT_EQ(Vehicle.FR.Trq_DL2WC, 7);
    EXPECT_EQ(Vehicle.OperationState, 3);
    EXPECT_EQ(Vehicle.SuppTrq[7], 11);
}

TEST_F(Frame, FailingPreSimulationSetUpFailsThatCycle)
{
    set("PowerTrain.Kind", "Probe");
    ASSERT_EQ(PowerTrain_New(inf), 0);
    seen.preSimResult = -3;
    SimCore.State = SCState_StartLastCycle;
    EXPECT_EQ(PowerTrain_Calc(0.001), -1);
    EXPECT_EQ(seen.calls, 0);
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
}

// A wheel that the idle controller drives: its belt speed follows the tire torque.
void stepWheel(tVhclWheel &w, double dt)
{
    w.vBelt += dt * w.Trq_T2W * 0.3 * 0.3 / 1.0;
}

TEST_F(Frame, IdleControllersHoldTheWheelsAtVehicleSpeedOutsideTheRun)
{
    set("PowerTrain.Kind", "Probe");
    ASSERT_EQ(PowerTrain_New(inf), 0);
    EXPECT_DOUBLE_EQ(powerTrain.IdleCtrl[0].p, 50); // 50 times the largest inertia, at least 1
    SimCore.State = SCState_Idle;
    Vehicle.v = 10;
    for (int k = 0; k < 3000; k++) {
        PowerTrain_Calc(0.001);
        for (int i = 0; i < 4; i++)
            stepWheel(*Vehicle.Wheel[i], 0.001);
    }
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(Vehicle.Wheel[i]->vBelt, 10, 0.01) << i;

    SimCore.State = SCState_Simulate; // the powertrain drives the wheels itself
    Vehicle.FL.Trq_T2W = 123;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(Vehicle.FL.Trq_T2W, 123);

    SimCore.State = SCState_EndIdleSet;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(Vehicle.FL.Trq_T2W, 0);
}

TEST_F(Frame, IdleControllerLeavesOutTheInertiaOfAWheelWithoutRadius)
{
    set("PowerTrain.Kind", "Probe");
    ASSERT_EQ(PowerTrain_New(inf), 0);
    SimCore.State = SCState_Idle;
    Vehicle.v = 0;
    Vehicle.PoI_a_1[0] = 2;
    Vehicle.Cfg.Wheel[0].NomRadius = 0;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(Vehicle.FL.Trq_T2W, 0);
    EXPECT_NEAR(Vehicle.FR.Trq_T2W, 2 * 1.0 / 0.3, 1e-9);
}

TEST_F(Frame, IdleGainFollowsTheLargestWheelAndNoWheelsInitialiseNothing)
{
    Vehicle.Cfg.Wheel_Iyy[3] = 2.5;
    PowerTrain_New_IdleCtrl(inf);
    EXPECT_DOUBLE_EQ(powerTrain.IdleCtrl[3].p, 125);
    powerTrain = tPowerTrain_Priv{};
    Vehicle.Cfg.nWheels = 0;
    PowerTrain_New_IdleCtrl(inf);
    EXPECT_EQ(powerTrain.IdleCtrl[0].Kind, 0);
}

TEST_F(Frame, VehicleWithoutPowertrainKeysRunsTheReducedPowertrain)
{
    SimCore.VehicleInf = inf;
    SimCore.VhclLoad = 1;
    // The car model's default car, without its powertrain choices, on tires of the start-up run.
    SimCore.VhclClass = VhclClass_Car;
    Car_Param_SetDummy(inf);
    for (const char *k :
         {"PowerTrain.Kind", "PowerTrain.Engine.Kind", "PowerTrain.Clutch.Kind", "PowerTrain.GearBox.Kind"})
        InfoDelKey(inf, k);
    tInfos *testRun = InfoNew();
    InfoSetStr(testRun, "~SimCore.DummyTestRun", "1");
    SimCore.TestRun = testRun;
    set("PowerTrain.Engine.rotv", "1500");
    Vehicle.SourceCfg = VhclSource_Car;
    Vhcl_Init();
    Vehicle.Cfg.nWheels = 4;
    VehicleStruct_DeclQuants();
    // The suspension, tire, brake, aerodynamics and steering kinds of the default car; no route.
    Susp_KnC_Register();
    SuspExtFrcs_Register_Dummy();
    Tire_Register_Dummy();
    Brake_Register_Dummy();
    Aero_Register_Dummy();
    Steering_Register_GenAngle();
    Env.RouteId = -1;
    ASSERT_EQ(Vhcl_New(), 0) << testing::PrintToString(capture->problems());
    EXPECT_EQ(PowerTrainDisabled, 1);
    PowerTrain.PowerTrain_IF.GearNo = 2; // what outside code writes stays
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    const tDDictEntry *rotv = DDictGetEntry("Vhcl.Engine.rotv");
    ASSERT_NE(rotv, nullptr);
    EXPECT_NEAR(rotv->GetFunc(rotv->Var), 1500 * 0.104719755, 1e-3);
    EXPECT_EQ(Vehicle.OperationState, 4);
    EXPECT_EQ(Vehicle.GearNo, 2);
    // The vehicle kept for the next run: it starts from its start values, whatever outside code left.
    PowerTrain.PowerTrain_IF.Engine_rotv = 0;
    PowerTrain.PowerTrain_IF.OperationState = 1;
    EXPECT_EQ(Vhcl_Calc(0.001), 0);
    SimCore.VhclLoad = 0;
    ASSERT_EQ(Vhcl_New(), 0) << testing::PrintToString(capture->problems());
    EXPECT_EQ(Vehicle.OperationState, 4);
    EXPECT_NEAR(Vehicle.Engine_rotv, 1500 * 0.104719755, 1e-3);
    Vhcl_Delete(0);
    SimCore.VehicleInf = nullptr;
    SimCore.TestRun = nullptr;
    InfoDelete(testRun);
}

// The reduced powertrain's wheels roll free from their start speeds on tires that are stiff at
// low speed (at 1 m/s a slip stiffness of 80 kN makes the torque change 7200 Nm per rad/s, which
// an explicit step of 1 ms on 1 kgm^2 flips): each settles at the speed where its tire carries its
// brake torque without overshooting it, a brake stops its wheel without turning it backwards, and
// a wheel whose speed outside code writes keeps that speed.
TEST_F(Frame, ReducedPowertrainRollsItsWheelsFreeUnlessOutsideCodeWritesThem)
{
    for (int i = 0; i < 4; i++)
        Vehicle.Cfg.Wheel_rotv0[i] = 30;
    ASSERT_EQ(PowerTrain_Reduced_New(inf), 0);
    SimCore.State = SCState_StartLastCycle;
    PowerTrain_Reduced_Calc(0.001);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Vehicle.Wheel[i]->rotv, 30) << i;

    SimCore.State = SCState_Simulate;
    const double rolling = 1 / 0.3, k = 0.3 * 80000 * 0.3 / 1;
    Vehicle.FR.Trq_Brake = 100;
    Vehicle.RL.Trq_Brake = 1e6;
    double last[4] = {30, 30, 30, 30};
    for (int n = 0; n < 2000; n++) {
        for (int i : {0, 1}) { // tires at 1 m/s
            tVhclWheel &w = *Vehicle.Wheel[i];
            w.Trq_T2W = -k * (w.rotv - rolling);
            w.Trq_T2W_drotv = -k;
        }
        Vehicle.RL.Trq_T2W = 5; // a tire that does not tell its slope
        ASSERT_EQ(PowerTrain_Reduced_Calc(0.001), 0);
        EXPECT_LE(Vehicle.FL.rotv, last[0]);
        EXPECT_GE(Vehicle.FL.rotv, rolling - 1e-9);
        EXPECT_LE(Vehicle.FR.rotv, last[1]);
        EXPECT_GE(Vehicle.FR.rotv, rolling - 100 / k - 1e-9);
        EXPECT_GE(Vehicle.RL.rotv, 0);
        for (int i = 0; i < 3; i++)
            last[i] = Vehicle.Wheel[i]->rotv;
        PowerTrain.PowerTrain_IF.WheelOut[3].rotv = 12; // outside code after the step
    }
    EXPECT_NEAR(Vehicle.FL.rotv, rolling, 1e-6);
    EXPECT_NEAR(Vehicle.FR.rotv, rolling - 100 / k, 1e-6);
    EXPECT_NEAR(Vehicle.FR.Trq_B2WC, 100, 1e-6);
    EXPECT_NEAR(Vehicle.RL.rotv, 0, 1e-12);
    EXPECT_EQ(Vehicle.RR.rotv, 12);
}

// A key of the reduced powertrain that cannot be read fails the start, as a broken key of any
// powertrain does; a wheel inertia that is not positive is only warned of.
TEST_F(Frame, ReducedPowertrainFailsOnAnEngineSpeedItCannotRead)
{
    Vehicle.Cfg.Engine_rotv_idle = 80;
    Vehicle.Cfg.Wheel_Iyy[2] = 0;
    EXPECT_EQ(PowerTrain_Reduced_New(inf), 0);
    EXPECT_NEAR(PowerTrain.PowerTrain_IF.Engine_rotv, 80, 1e-6);
    EXPECT_TRUE(capture->has("Wheel 2 inertia Iyy isn't allowed to be zero or negative", LogKind_Warn));
    set("PowerTrain.Engine.rotv", "idle");
    EXPECT_EQ(PowerTrain_Reduced_New(inf), -1);
    EXPECT_TRUE(capture->has("Value of 'PowerTrain.Engine.rotv' is not a number: 'idle'", LogKind_Err));
}

TEST_F(Frame, SubsystemCountsAsDisabledWithoutAUsableKind)
{
    struct {
        const char *kind, *fname;
        int disabled;
    } cases[] = {{nullptr, nullptr, 1},     {"", nullptr, 1},        {"none", nullptr, 1}, {"VQ4SL 1", nullptr, 1},
                 {"Generic 1", nullptr, 0}, {nullptr, "PT_File", 0}, {nullptr, "", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.kind ? c.kind : "-") + "/" + (c.fname ? c.fname : "-"));
        InfoDelKey(inf, "PowerTrain.Kind");
        InfoDelKey(inf, "PowerTrain.FName");
        if (c.kind)
            set("PowerTrain.Kind", c.kind);
        if (c.fname)
            set("PowerTrain.FName", c.fname);
        EXPECT_EQ(Vehicle_SubsystemDisabled(inf, "PowerTrain"), c.disabled);
    }
}

TEST_F(Frame, TargetOperationStateKeepsTheStateWhileSteeringInEndIdleGet)
{
    DrivMan.OperationState_trg = 1;
    PowerTrain.PowerTrain_IF.OperationState = 4;
    SimCore.State = SCState_EndIdleGet;
    VehicleControl.Steering.Ang = 0.02;
    EXPECT_EQ(PowerTrain_TargetOperationState(), 4);
    VehicleControl.Steering.Ang = 0.01;
    EXPECT_EQ(PowerTrain_TargetOperationState(), 1);
    SimCore.State = SCState_Simulate;
    VehicleControl.Steering.Ang = 0.02;
    EXPECT_EQ(PowerTrain_TargetOperationState(), 1);
}

// ---- configuration reader of the FMU adapter --------------------------------------------------

struct CfgCase {
    const char *label;
    const char *ptKind, *gbKind;
    int forwardRows, backwardRows; // -1: no such table
    int result;
    int ptKindOut, gbKindOut, nF, nB;
    const char *message;
    const char *badKey = nullptr, *badValue = nullptr; // a key the getters refuse
};

TEST_F(Frame, ConfigurationReaderChecksKindsAndBoundsTheGearTables)
{
    const CfgCase cases[] = {
        {"BEV", "BEV", "Manual", 5, -1, 0, 6, 1, 5, 99, ""},
        {"any hybrid", "HEV_Any", "AutoWithManual", 3, 1, 0, 7, 2, 3, 1, ""},
        {"no tables for AutoNoManual", "Generic", "AutoNoManual", 5, 2, 0, 0, 3, 99, 99, ""},
        {"unknown powertrain kind", "Hybrid", "Manual", 1, -1, -1, 99, 1, 1, 99,
         "PowerTrain X: PowerTrain.PTKind = Hybrid is not a valid Powertrain kind. Following kinds are supported"},
        {"unknown gearbox kind", "Generic", "CVT", 1, -1, -1, 0, 99, 1, 99,
         "PowerTrain X:  PowerTrain.GearBox.GBKind = CVT is not a valid Gearbox kind."},
        {"42 forward gears", "Generic", "Manual", 42, -1, 0, 0, 1, 42, 99, ""},
        {"43 forward gears", "Generic", "Manual", 43, -1, -1, 0, 1, 99, 99,
         "PowerTrain X: Wrong number of forward gears, got 43 (1 .. 42)"},
        {"43 backward gears", "Generic", "Manual", 2, 43, -1, 0, 1, 2, 99,
         "PowerTrain X: Wrong number of backward gears, got 43 (0 .. 42)"},
        {"an optional value that is no number", "Generic", "Manual", 1, -1, -1, 0, 1, 1, 99,
         "Value of 'PowerTrain.DL.iDiff_mean' is not a number: 'three'", "PowerTrain.DL.iDiff_mean", "three"},
    };
    for (const CfgCase &c : cases) {
        SCOPED_TRACE(c.label);
        capture->clear();
        InfoDelete(inf);
        inf = InfoNew();
        set("PowerTrain.PTKind", c.ptKind);
        set("PowerTrain.GearBox.GBKind", c.gbKind);
        auto table = [&](const char *key, int n) {
            std::vector<std::string> lines;
            for (int k = 0; k < n; k++)
                lines.push_back(std::to_string(4.0 - 0.05 * k));
            std::vector<const char *> ptrs;
            for (auto &l : lines)
                ptrs.push_back(l.c_str());
            ptrs.push_back(nullptr);
            InfoSetTxt(inf, key, ptrs.data());
        };
        if (c.forwardRows >= 0)
            table("PowerTrain.GearBox.iForwardGears", c.forwardRows);
        if (c.backwardRows >= 0)
            table("PowerTrain.GearBox.iBackwardGears", c.backwardRows);
        if (c.badKey != nullptr)
            set(c.badKey, c.badValue);
        tPowerTrain_CfgIF cfg{};
        cfg.PTKind = cfg.GBKind = cfg.nFGears = cfg.nBGears = 99;
        EXPECT_EQ(PowerTrain_GetCfgOutIF(inf, &cfg, "X"), c.result);
        EXPECT_EQ(cfg.PTKind, c.ptKindOut);
        EXPECT_EQ(cfg.GBKind, c.gbKindOut);
        EXPECT_EQ(cfg.nFGears, c.nF);
        EXPECT_EQ(cfg.nBGears, c.nB);
        if (c.nF > 0 && c.nF <= 42) {
            EXPECT_DOUBLE_EQ(cfg.iFGear[1], 4.0);
        }
        if (*c.message)
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        else
            EXPECT_TRUE(capture->problems().empty()) << testing::PrintToString(capture->problems());
        EXPECT_EQ(cfg.StartEngineWithSST, 1);
        EXPECT_NEAR(cfg.Engine_rotv_idle, 800 * 0.104719755, 1e-9);
    }
}

// The control's reader for an FMU reads two integers; one it cannot read fails the call.
TEST_F(Frame, ControlConfigurationReaderFailsOnAValueItCannotRead)
{
    tPTControl_CfgIF cfg{};
    EXPECT_EQ(PTControl_GetCfgOutIF(inf, &cfg, "X"), 0);
    EXPECT_EQ(cfg.StartEngineWithSST, 0);
    EXPECT_DOUBLE_EQ(cfg.Velocity_max, 260 / 3.6);
    set("PowerTrain.Control.Velocity_max", "fast");
    EXPECT_EQ(PTControl_GetCfgOutIF(inf, &cfg, "X"), -1);
    EXPECT_TRUE(capture->has("Value of 'PowerTrain.Control.Velocity_max' is not a number", LogKind_Err));
}

} // namespace
