// Tests of the hydraulic brake "Hyd" with the system PresDistrib and the control units HydBasic,
// HydHIL and AirBasic: sub-model selection, the hand-over between the three interfaces, the
// pressure build-up after a pedal step, the static characteristics and the regenerative blending.
#include "brake_test_util.h"

#include "LinMap.h"
#include "ModelManager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using braketest::BrakeTest;

namespace {

// Fixture for the tests that build the brake with Brake_New from the keys in inf, then step it
// with cycle() or run() and read the globals Brake and Vehicle or the quantities by name. Keys
// have to be set before Brake_New, since they are evaluated there; Pedal, Park and the torque
// limits of the wheels are inputs that the tests change between cycles.
class Hyd : public BrakeTest {};

TEST_F(Hyd, PedalStepWaitsForTheResponseTimeThenFollowsTheLagToEveryWheel)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0) << testing::PrintToString(capture->problems());
    EXPECT_NE(brake.Inst, nullptr);
    run(0.1);
    ASSERT_NEAR(Brake.Trq_WB[0], 0, 1e-9);

    // Every cycle's pressure is kept, because the delay, the rise and the final value are judged
    // afterwards from the same curve. The torques are compared in the loop, so the gains of 10 in
    // front and 5 at the rear have to hold during the rise as well as at its end.
    std::vector<double> pw;
    for (int j = 0; j < 600; j++) {
        Brake.Pedal = 1;
        cycle();
        pw.push_back(quantity("Brake.Hyd.Sys.pWB_FL"));
        EXPECT_DOUBLE_EQ(Brake.Trq_WB[0], 10 * Brake.HydBrakeSys_IF.pWB[0]);
        EXPECT_DOUBLE_EQ(Brake.Trq_WB[3], 5 * Brake.HydBrakeSys_IF.pWB[3]);
        EXPECT_DOUBLE_EQ(Vehicle.RL.Trq_Brake, Brake.Trq_WB[2]);
    }
    EXPECT_EQ(quantity("Brake.Hyd.Sys.pMC"), 100);
    // 5 ms response time: nothing in the first five steps, then the lag.
    int first = 0;
    // Finds the first sample that is not exactly 0. This relies on the pressure being a true 0
    // during the wait and not merely small; the later checks count their time from this index, so
    // the delay does not shift them.
    while (first < (int)pw.size() && pw[(size_t)first] == 0)
        first++;
    EXPECT_GE(first, 5);
    EXPECT_LE(first, 7);
    // The 80 ms build-up: a lag of T1 + T2 = 0.0578 s that rises without a noticeable overshoot.
    const double atLag = pw[(size_t)first + 58];
    // A single first-order lag would stand at 100 x (1 - 1/e) = 63 bar after one lag time, and two
    // equal lags with the same sum at 59 bar. The band from 55 to 72 covers both and still catches
    // a wrong time scale.
    EXPECT_GT(atLag, 55);
    EXPECT_LT(atLag, 72);
    // The strict rise is checked only up to 99.9 bar, because close to the final value the steps
    // become too small to demand an increase from each one.
    for (size_t j = (size_t)first + 1; j < pw.size() && pw[j] < 99.9; j++)
        EXPECT_GT(pw[j], pw[j - 1]) << j;
    EXPECT_LT(*std::max_element(pw.begin(), pw.end()), 100.5);
    EXPECT_NEAR(pw[(size_t)first + 300], 100, 0.5);
    EXPECT_DOUBLE_EQ(quantity("Brake.Trq_WB_FL"), 10 * pw.back());

    // A second step while the master cylinder holds pressure does not wait again; one from a
    // released pedal does.
    Brake.Pedal = 0.3;
    // Brings the wheels to about 30 bar, so that the next step starts from a master cylinder under
    // pressure. If the wait began again there, the wheel pressure would read 0 instead of more
    // than 29.
    run(0.3);
    Brake.Pedal = 1;
    cycle();
    EXPECT_GT(Brake.HydBrakeSys_IF.pWB[0], 29);
    // One single cycle with the pedal at 0 is enough to arm the wait again. The next step then
    // reads exactly 0, although the wheels held about 30 bar shortly before.
    Brake.Pedal = 0;
    cycle();
    Brake.Pedal = 1;
    cycle();
    EXPECT_EQ(Brake.HydBrakeSys_IF.pWB[0], 0);
}

// The lag decays towards zero forever: its state is flushed to 0 before it sinks into denormal
// numbers, so a released brake reads 0, not 1e-320, and never costs denormal arithmetic.
TEST_F(Hyd, ReleasedBrakeSettlesToExactlyZero)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0) << testing::PrintToString(capture->problems());
    Brake.Pedal = 1;
    run(0.5);
    // Guards the test against passing trivially: 900 of the possible 10 x 100 = 1000 Nm shows that
    // the lag state is well charged before the release.
    ASSERT_GT(Brake.Trq_WB[0], 900);
    Brake.Pedal = 0;
    // 5000 cycles of 1 ms are about 86 lag times of 0.0578 s. An exponential decay alone would
    // still leave a tiny number other than 0 by then, so the exact zeros demanded after the loop
    // can only come from the flush. Inside the loop each sample is checked, so that a subnormal
    // value on the way down is found as well.
    for (int j = 0; j < 5000; j++) {
        cycle();
        for (int w = 0; w < 4; w++)
            ASSERT_NE(std::fpclassify(Brake.HydBrakeSys_IF.pWB[w]), FP_SUBNORMAL) << j;
    }
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(Brake.HydBrakeSys_IF.pWB[w], 0) << w;
        EXPECT_EQ(Brake.Trq_WB[w], 0) << w;
    }
}

TEST_F(Hyd, ZeroBuildUpTimeFollowsTheMasterCylinderAtOnce)
{
    presDistrib();
    set("Brake.System.tBuildUp", "0");
    set("Brake.System.tResp", "0.05");
    ASSERT_EQ(Brake_New(inf), 0);
    Brake.Pedal = 0.3;
    // With a build-up time of 0 the response time of 50 ms has no effect either: the very first
    // cycle gives 0.3 x 100 = 30 bar and 10 x 30 = 300 Nm.
    cycle();
    EXPECT_DOUBLE_EQ(Brake.HydBrakeSys_IF.pWB[1], 30);
    EXPECT_DOUBLE_EQ(Brake.Trq_WB[1], 300);
}

TEST_F(Hyd, ShortBuildUpTimeIsCorrectedWithAWarning)
{
    presDistrib();
    set("Brake.System.tBuildUp", "-0.03");
    // The negative time is not an error. Brake_New still succeeds and only the warning tells the
    // user that the value was replaced.
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_TRUE(capture->has("HydBrakeSystem 'PresDistrib': build-up time can only be zero or greater than 80ms",
                             LogKind_Warn));
}

TEST_F(Hyd, ParkBrakeActsOnTheRearWheelsUnlessGivenPerWheel)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_TRUE(capture->has("missing key 'Brake.System.Park.Torque_max'", LogKind_Warn));
    Brake.Park = 1;
    cycle();
    // Without the key the default is 1000 Nm for a rear wheel and 0 for a front wheel. The torque
    // of the park brake also has to appear in the wheel's total, which is what the vehicle reads.
    EXPECT_EQ(Brake.Trq_PB[0], 0);
    EXPECT_EQ(Brake.Trq_PB[2], 1000);
    EXPECT_EQ(Vehicle.RR.Trq_Brake, 1000);
    // The old instance has to go before the table is set, because the park torques are taken over
    // when the brake is created.
    Brake_Delete();

    set("Brake.System.Park.Torque_max", "10\n20\n30\n40");
    ASSERT_EQ(Brake_New(inf), 0);
    Brake.Park = 0.5;
    cycle();
    // Each wheel scales its own entry by the lever position: 0.5 x 20 = 10 Nm for wheel 1 and 0.5
    // x 40 = 20 Nm for wheel 3.
    EXPECT_EQ(Brake.Trq_PB[1], 10);
    EXPECT_EQ(Brake.Trq_PB[3], 20);
}

TEST_F(Hyd, TwoWheelVehicleStillSetsTheRearPressures)
{
    // The wheel count has to be set before Brake_New, which demands one torque gain per wheel;
    // hence the table below has two entries.
    Vehicle.Cfg.nWheels = 2;
    presDistrib();
    set("Brake.System.pWB2Trq", "10\n10");
    ASSERT_EQ(Brake_New(inf), 0);
    Brake.Pedal = 1;
    run(0.5);
    // The pressures are filled for four wheels whatever the wheel count, while the torques stop at
    // the last existing wheel. Wheel 2 therefore shows 100 bar but no torque, both in the brake
    // and in the interface of the system.
    EXPECT_NEAR(Brake.HydBrakeSys_IF.pWB[2], 100, 0.5);
    EXPECT_NEAR(Brake.Trq_WB[1], 1000, 5);
    EXPECT_EQ(Brake.Trq_WB[2], 0);
    EXPECT_EQ(Brake.HydBrakeSys_IF.Trq_WB[2], 0);
}

// One way to derive the master cylinder pressure: the keys laid over the data set, the expected
// return value of Brake_New, and either the pressure at half pedal or the error text. The pressure
// counts only if result is 0, and a null message means that none is looked for.
struct PressureModeCase {
    const char *label;
    std::vector<std::pair<const char *, const char *>> keys;
    int result;
    double pMCAtHalfPedal;
    const char *message;
};

TEST_F(Hyd, MasterCylinderPressureFromPedalPositionOrForce)
{
    // In the case "force" half a pedal stroke gives 0.5 x 200 = 100 N and then 100 x 0.5 = 50 bar,
    // the same pressure as by position, so PedFrc is needed to tell the two paths apart.
    const PressureModeCase cases[] = {
        {"position by default", {}, 0, 50, nullptr},
        {"force",
         {{"Brake.System.pMC_based_on", "PedalForce"},
          {"Brake.System.PedalForce2pMC", "0.5"},
          {"Brake.System.Pedal2PedalFrc", "200"}},
         0,
         50,
         nullptr},
        {"force without its gain",
         {{"Brake.System.pMC_based_on", "PedalForce"}},
         -1,
         0,
         "No entry 'Brake.System.PedalForce2pMC'"},
        {"position without its gain",
         {{"Brake.System.PedalAct2pMC", ""}},
         -1,
         0,
         "No value 'Brake.System.PedalAct2pMC'"},
        {"unknown",
         {{"Brake.System.pMC_based_on", "Pressure"}},
         -1,
         0,
         "Unsupported argument for 'Brake.System.pMC_based_on'"},
        {"too many torque gains", {{"Brake.System.pWB2Trq", "1\n1\n1\n1\n1"}}, -1, 0, "Brake.System.pWB2Trq"},
        {"a torque gain for one wheel of four",
         {{"Brake.System.pWB2Trq", "10"}},
         -1,
         0,
         "HydBrakeSystem 'PresDistrib': 'Brake.System.pWB2Trq' holds 1 values, one per wheel (4) expected, file"},
        {"a torque gain that is no number",
         {{"Brake.System.pWB2Trq", "10 nan 10 10"}},
         -1,
         0,
         "Value in table 'Brake.System.pWB2Trq' is not a finite number"},
        {"a response time that is no number",
         {{"Brake.System.tResp", "soon"}},
         -1,
         0,
         "Value of 'Brake.System.tResp' is not a number"},
    };
    for (const PressureModeCase &c : cases) {
        SCOPED_TRACE(c.label);
        // Every case starts from a new parameter set, because keys laid over the data set by the
        // case before would otherwise still be there.
        InfoDelete(inf);
        inf = InfoNew();
        presDistrib();
        for (const auto &[k, v] : c.keys)
            set(k, v);
        // Dropped after the set-up and before Brake_New, so that a message found below belongs to
        // this case.
        capture->clear();
        ASSERT_EQ(Brake_New(inf), c.result) << testing::PrintToString(capture->problems());
        EXPECT_EQ(brake.Inst == nullptr, c.result != 0); // a refused system refuses the brake kind
        if (c.message != nullptr) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        }
        if (c.result == 0) {
            Brake.Pedal = 0.5;
            cycle();
            EXPECT_DOUBLE_EQ(Brake.HydBrakeSys_IF.pMC, c.pMCAtHalfPedal);
            // The expected force depends on the first letter of the label: "force" stands for 0.5
            // x 200 = 100 N, "position by default" for the 150 N of the data set. Renaming a
            // successful case can change what is expected here.
            EXPECT_DOUBLE_EQ(Brake.HydBrakeSys_IF.PedFrc, c.label[0] == 'f' ? 100 : 150);
        }
        Brake_Delete();
    }
}

TEST_F(Hyd, StaticCharacteristicsAndThePedalMapComeFromTheSteadyState)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    ASSERT_NE(Brake_HydSys_Ped2pMC, nullptr);
    EXPECT_NEAR(LMEval(Brake_HydSys_Ped2pMC, 0.5), 50, 0.01);
    EXPECT_NEAR(LMEval(Brake_HydSys_Ped2pMC, 1), 100, 0.01);
    auto *sys = static_cast<tHydBrake_CfgIF *>(Brake.HydBrakeSys_IF.CfgIF);
    ASSERT_NE(sys->Trq_stat[0], nullptr);
    // Expected torque is pedal x 100 bar x gain: 0.7 x 100 x 10 = 700 Nm in front and 0.7 x 100 x
    // 5 = 350 Nm at the rear.
    EXPECT_NEAR(LMEval(sys->Trq_stat[0], 0.7), 700, 0.1);
    EXPECT_NEAR(LMEval(sys->Trq_stat[3], 0.7), 350, 0.1);
    // The control unit got the same characteristics, and the run starts at rest.
    auto *ctrl = static_cast<tHydBrake_CfgIF *>(Brake.HydBrakeCU_IF.CfgIF);
    // Compares the pointers, not the curves: system and control unit share one map, so it must be
    // released only once.
    EXPECT_EQ(ctrl->Trq_stat[2], sys->Trq_stat[2]);
    EXPECT_EQ(ctrl->BrakeKind, BrakeKind_Hyd);
    // The characteristics are found by running the model under pressure. The first real cycle with
    // a released pedal must not show anything left from that run.
    cycle();
    EXPECT_LT(Brake.Trq_WB[0], 1e-3);
    Brake_Delete();
    // The pedal map is a global pointer to data of the brake instance, so it has to be null again
    // once that instance is deleted.
    EXPECT_EQ(Brake_HydSys_Ped2pMC, nullptr);
}

TEST_F(Hyd, PrescribedMasterCylinderPressureByWriteOrByReplay)
{
    presDistrib();
    set("Brake.System.tBuildUp", "0");
    ASSERT_EQ(Brake_New(inf), 0);
    ASSERT_EQ(DVA_WriteRequest("Brake.Hyd.Sys.Use_pMCInput", 0, 2, 0, 0, 1), 0);
    ASSERT_EQ(DVA_WriteRequest("Brake.Hyd.Sys.pMC_in", 0, 2, 0, 0, 42), 0);
    // The pedal alone would give 0.1 x 100 = 10 bar, so a pressure of 42 can only come from the
    // written input.
    Brake.Pedal = 0.1;
    cycle();
    EXPECT_EQ(Brake.HydBrakeSys_IF.pMC, 42);
    EXPECT_EQ(Brake.HydBrakeSys_IF.Use_pMCInput, 1);
    // Ends the write accesses, so that the pressures checked next come from the replay and not
    // from a value written again.
    DVA_QuantDelete("*");

    // Two replayed signals at once: the master cylinder value reaches wheel 0 directly, as the
    // build-up time is 0, while wheel 1 takes its own value and turns it into 10 x 3 = 30 Nm.
    ExtInp_IF.pMC.Active = 1;
    ExtInp_IF.pMC.Value = 17;
    ExtInp_IF.pBrake[1].Active = 1;
    ExtInp_IF.pBrake[1].Value = 3;
    cycle();
    EXPECT_EQ(Brake.HydBrakeSys_IF.pMC, 17);
    EXPECT_EQ(Brake.HydBrakeSys_IF.pWB[0], 17);
    EXPECT_EQ(Brake.HydBrakeSys_IF.pWB[1], 3); // a replayed wheel pressure wins
    EXPECT_EQ(Brake.Trq_WB[1], 30);
}

// A system kind that fails its step or makes no static characteristics.
struct SysProbe {
    // Return value of the next probe step; a test sets it to -1 to make the system fail in the
    // middle of a run.
    int result = 0;
};
// The one instance that the probe's New functions hand out. It has static storage, which is why
// sysProbeDelete frees nothing, and a changed result stays until a test sets it back.
SysProbe sysProbe;
void *sysProbeNew(tInfos *, tHydBrake_CfgIF *, const char *)
{
    return &sysProbe;
}
// Writes its torque before it returns the result, also when that is a failure. The caller's
// handling becomes visible this way: 999 must not reach Brake.Trq_WB when the step returns -1.
int sysProbeCalc(void *, tHydBrakeSystem_IF *IF, double)
{
    IF->Trq_WB[0] = 999;
    return sysProbe.result;
}
void sysProbeDelete(void *) {}
// Registers the probe as a system kind. The casts are needed because the descriptor holds its
// functions under one common pointer type; the caller converts them back before calling.
void registerSysProbe()
{
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(sysProbeNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(sysProbeCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(sysProbeDelete);
    Model_Register(ModelClass_HydBrakeSystem, "Probe", &d);
}
// A control unit that declares itself as made for air brakes by changing the shared configuration.
// It is created successfully, so the refusal has to come from the brake's check of BrakeKind
// afterwards.
void *ctrlAirNew(tInfos *, tHydBrake_CfgIF *cfg, const char *)
{
    cfg->BrakeKind = BrakeKind_Air;
    return &sysProbe;
}

TEST_F(Hyd, SubModelSelectionAndItsFailures)
{
    registerSysProbe();
    tModelDescr d{};
    d.Std.New = reinterpret_cast<tModelOp>(ctrlAirNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(sysProbeCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(sysProbeDelete);
    Model_Register(ModelClass_HydBrakeControl, "Air", &d);
    // The descriptor is used once more with its Delete removed, to show that an incomplete system
    // kind is refused at Brake_New.
    d.Std.Delete = nullptr;
    Model_Register(ModelClass_HydBrakeSystem, "NoDelete", &d);

    // A null system leaves the kind out, a null control keeps the choice of the data set, and a
    // null message checks only that creation fails. A kind is written as a name and a version, so
    // "Nope 3" is reported as version 3 and a missing number as version 0.
    struct Case {
        const char *label, *system, *control;
        int vehicleClass;
        const char *message;
    } cases[] = {
        {"no system", nullptr, nullptr, VhclClass_Car, "Brake.System: Missing parameter 'Brake.System.Kind'"},
        {"unknown system", "Nope 3", nullptr, VhclClass_Car, "Brake.System: Unknown kind 'Nope', version 3"},
        {"system without Delete", "NoDelete", nullptr, VhclClass_Car, nullptr},
        {"unknown control", "PresDistrib", "Nope", VhclClass_Car, "Brake.Control: Unknown kind 'Nope', version 0"},
        {"control of air brakes", "Probe", "Air", VhclClass_Car, "Brake Hyd: Controlmodel must be of type 'HydBrake'"},
        {"trailer data set", "PresDistrib", nullptr, VhclClass_Trailer,
         "Brake.System: Unknown kind 'TrPresDistrib', version 0"},
        {"HydESP of version 5", "HydESP 5", nullptr, VhclClass_Car, "Brake.System: Unknown kind 'HydESP', version 5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        InfoDelete(inf);
        inf = InfoNew();
        presDistrib();
        // Removed first, because the case "no system" needs the key to be absent, not empty.
        unset("Brake.System.Kind");
        if (c.system != nullptr)
            set("Brake.System.Kind", c.system);
        if (c.control != nullptr)
            set("Brake.Control.Kind", c.control);
        SimCore.VhclClass = c.vehicleClass;
        capture->clear();
        EXPECT_EQ(Brake_New(inf), -1);
        if (c.message != nullptr) {
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << testing::PrintToString(capture->problems());
        }
        // Both configuration pointers have to be null after a failure, also where the system was
        // fine and the control unit was the one refused.
        EXPECT_EQ(Brake.HydBrakeSys_IF.CfgIF, nullptr);
        EXPECT_EQ(Brake.HydBrakeCU_IF.CfgIF, nullptr);
        Brake_Delete();
    }
    // The vehicle class is global; without this the trailer prefix "Tr" could be put before the
    // system kind in the part below.
    SimCore.VhclClass = VhclClass_Car;

    // A failing system step fails the brake step and hands nothing back.
    InfoDelete(inf);
    inf = InfoNew();
    presDistrib("HydHIL");
    set("Brake.System.Kind", "Probe");
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_EQ(std::string(iGetStrOpt(inf, "Brake.Control.Kind", "")), "HydHIL");
    sysProbe.result = -1;
    EXPECT_EQ(Brake_Calc(0.001), -1);
    // The probe has written 999 into its interface, yet the brake torque keeps its old 0. The next
    // step without a failure hands it over, so one failed step does not block the brake.
    EXPECT_EQ(Brake.Trq_WB[0], 0);
    sysProbe.result = 0;
    EXPECT_EQ(Brake_Calc(0.001), 0);
    EXPECT_EQ(Brake.Trq_WB[0], 999);
}

TEST_F(Hyd, AirBrakeControlUnitRefusesAHydraulicBrake)
{
    BrakeAirCU_Register_AirBasic();
    const tModelDescr *d = Model_Lookup(ModelClass_AirBrakeControl, "AirBasic");
    ASSERT_NE(d, nullptr);
    // Calls the control unit's New directly, with a configuration made by hand, because the
    // hydraulic brake would not offer it one of the kind "air".
    auto airNew = reinterpret_cast<tHydBrake_NewFunc>(d->Std.New);
    set("Brake.Control.Kind", "AirBasic 1");
    tHydBrake_CfgIF cfg{};
    cfg.BrakeKind = BrakeKind_Hyd;
    EXPECT_EQ(airNew(inf, &cfg, "Brake.Control.Kind"), nullptr);
    EXPECT_TRUE(capture->has("Brake.Control: Wrong Brake kind '1', 'AirBasic' can only be used with 'AirBrake'"));
    cfg.BrakeKind = BrakeKind_Air;
    cfg.nWheels = 6;
    void *inst = airNew(inf, &cfg, "Brake.Control.Kind");
    ASSERT_NE(inst, nullptr);
    // Reads the wheel count as the first int of the instance, so this line depends on that member
    // staying first.
    EXPECT_EQ(*static_cast<int *>(inst), 6);
    reinterpret_cast<tHydBrake_DeleteFunc>(d->Std.Delete)(inst);
}

TEST_F(Hyd, StaticCharacteristicsOfAnOutsideSystemFromItsTables)
{
    set("Brake.System.Wheel.0.Trq_stat", "0 0\n1 1500");
    set("Brake.System.Wheel.3.Trq_stat", "0 0\n0.5 200\n1 700");
    tHydBrake_CfgIF cfg{};
    ASSERT_EQ(HydBrakeSystem_GetCfgOutIF(inf, &cfg, "MyFMU"), 0);
    ASSERT_NE(cfg.Trq_stat[0], nullptr);
    // Linear between the points: 0.4 x 1500 = 600 Nm for wheel 0, and halfway from 200 to 700, 450
    // Nm, for wheel 3. Wheel 1 has no table, which is no error and leaves its map null.
    EXPECT_NEAR(LMEval(cfg.Trq_stat[0], 0.4), 600, 1e-3);
    EXPECT_NEAR(LMEval(cfg.Trq_stat[3], 0.75), 450, 1e-3);
    EXPECT_EQ(cfg.Trq_stat[1], nullptr);
    // The maps belong to the caller. Setting the pointers to null after deletion lets the same
    // configuration be filled and released again, as happens with the faulty tables below.
    auto release = [](tHydBrake_CfgIF &c) {
        for (tLinMap *&m : c.Trq_stat) {
            LMDelete(m);
            m = nullptr;
        }
    };
    release(cfg);

    tHydBrake_CfgIF bad{};
    set("Brake.System.Wheel.2.Trq_stat", "0 0\n1 10\n0.5 20"); // falling pedal positions
    EXPECT_EQ(HydBrakeSystem_GetCfgOutIF(inf, &bad, "MyFMU"), -1);
    EXPECT_TRUE(capture->has("Brake.System MyFMU: Can't initalize static brake torque map for Tire 2 "
                             "'Brake.System.Wheel.2.Trq_stat'",
                             LogKind_Err));
    // Also needed after the failure, since the valid table of wheel 0 is still set and maps may
    // have been made before wheel 2 was refused.
    release(bad);
    set("Brake.System.Wheel.2.Trq_stat", "0 0\n1"); // not whole rows
    EXPECT_EQ(HydBrakeSystem_GetCfgOutIF(inf, &bad, "MyFMU"), -1);
    release(bad);
}

// ---- HydBasic with PresDistrib ------------------------------------------------------------------

TEST_F(Hyd, NoControllerByDefaultLeavesPedalAndCommandsAlone)
{
    presDistrib();
    ASSERT_EQ(Brake_New(inf), 0);
    // Without a control mode the controller's quantities are not even defined, so the dictionary
    // lookup finds nothing.
    EXPECT_EQ(DDictGetEntry("Brake.Hyd.CU.Basic.regCover_FL"), nullptr);
    Brake.Pedal = 0.4;
    run(0.05);
    EXPECT_EQ(Brake.HydBrakeSys_IF.Pedal, 0.4);
    for (int k = 0; k < BrakeValve_Count; k++)
        EXPECT_EQ(Brake.HydBrakeSys_IF.Valve[k], 0) << k;
    EXPECT_EQ(Brake.Trq_Reg_trg[0], 0);
}

TEST_F(Hyd, ReleasedPedalLeavesNothingToControl)
{
    presDistrib("HydBasic 1");
    set("Brake.Control.Mode", "Parallel");
    ASSERT_EQ(Brake_New(inf), 0);
    run(0.05);
    // Inlet command 1 closes the valve and outlet command 0 keeps it shut, so the wheels are cut
    // off while nothing is to be controlled. The four inlets, and likewise the outlets, follow
    // each other in wheel order, which the index relies on.
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet + i], 1) << i;
        EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Outlet + i], 0) << i;
    }
    EXPECT_EQ(Brake.HydBrakeCU_IF.PumpCtrl, 0);
    EXPECT_EQ(quantity("Brake.Hyd.CU.Basic.dTrq_FL"), 0);
    // With no torque at all the share of regeneration would be 0 / 0; it has to read 0.
    EXPECT_EQ(quantity("Brake.Hyd.CU.Basic.regCover_FL"), 0);
}

TEST_F(Hyd, SerialModeControlsOnceRegenerationFallsShortOfTheMargin)
{
    presDistrib("HydBasic");
    set("Brake.Control.Mode", "Serial");
    set("Brake.Control.Margin", "20");
    ASSERT_EQ(Brake_New(inf), 0);
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 50;
    Brake.Pedal = 0.5;
    // Half a pedal asks for 500 Nm in front, of which regeneration can give 50. The gap of 450 Nm
    // is far above the margin of 20, so the hydraulic brake has to join in.
    run(0.3);
    // PresDistrib does not listen to the valves, so the total exceeds the desired torque and the
    // controller opens the outlets and runs the pump.
    EXPECT_NEAR(Brake.Trq_Reg_trg[0], 50, 1e-9);
    EXPECT_GT(Brake.Trq_WB[0], 1e-6);
    EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet], 1);
    EXPECT_GT(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Outlet], 0);
    EXPECT_EQ(Brake.HydBrakeCU_IF.PumpCtrl, 1);
    const tHydBrakeControl_IF &cu = Brake.HydBrakeCU_IF; // what the control unit saw
    EXPECT_NEAR(quantity("Brake.Hyd.CU.Basic.regCover_FL"), cu.Trq_Reg[0] / (cu.Trq_Reg[0] + cu.Trq_WB[0]), 1e-12);
}

TEST_F(Hyd, HydBasicStaysOutsideTheStateSimulate)
{
    presDistrib("HydBasic");
    set("Brake.Control.Mode", "Parallel");
    ASSERT_EQ(Brake_New(inf), 0);
    // Set after Brake_New, so the controller exists and merely rests: the inlet stays at 0, where
    // an active controller would command 1, and the regenerative target stays 0.
    SimCore.State = SCState_StartLastCycle;
    Brake.Pedal = 0.5;
    run(0.05);
    EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet], 0);
    EXPECT_EQ(Brake.Trq_Reg_trg[1], 0);
}

TEST_F(Hyd, EightWheelsGetRegenerativeTargetsButOnlyFourCommandValves)
{
    Vehicle.Cfg.nWheels = 8;
    presDistrib("HydBasic");
    set("Brake.System.pWB2Trq", "10\n10\n5\n5\n5\n5\n10\n10");
    set("Brake.Control.Mode", "Parallel");
    set("Brake.Control.Ratio", "0.25");
    ASSERT_EQ(Brake_New(inf), 0);
    for (int i = 0; i < 8; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 1000;
    Brake.Pedal = 0.8;
    run(0.5);
    // At 80 bar wheel 7 wants 10 x 80 = 800 Nm and wheel 5 wants 5 x 80 = 400 Nm; a quarter of
    // each, 200 and 100 Nm, goes to regeneration and stays below the limit of 1000.
    EXPECT_NEAR(Brake.Trq_Reg_trg[7], 0.25 * 800, 0.5);
    EXPECT_NEAR(Brake.Trq_Reg_trg[5], 0.25 * 400, 0.5);
    EXPECT_NEAR(quantity("Brake.Hyd.CU.Basic.desiredTrq_FR2"), 800, 0.5);
    // The outlets of wheels 0 to 3 open (too much torque); PV and SV keep their commands.
    EXPECT_GT(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Outlet], 0);
    for (int k = BrakeValve_PV_1; k < BrakeValve_Count; k++)
        EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[k], 0) << k;
}

TEST_F(Hyd, HydBasicWithoutStaticCharacteristicsIsDisabledWithAWarning)
{
    registerSysProbe();
    presDistrib("HydBasic");
    set("Brake.System.Kind", "Probe");
    set("Brake.Control.Mode", "Parallel");
    // The probe delivers no torque maps, from which the controller takes its desired torque.
    // Creation still succeeds, and the run goes on with the valve commands at 0 and without the
    // controller's quantities.
    ASSERT_EQ(Brake_New(inf), 0);
    EXPECT_TRUE(capture->has("Brake.Control HydBasic: Brake static torque map of wheel 0 is not defined; "
                             "controller is disabled",
                             LogKind_Warn));
    Brake.Pedal = 1;
    run(0.02);
    EXPECT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet], 0);
    EXPECT_EQ(DDictGetEntry("Brake.Hyd.CU.Basic.dTrq_FL"), nullptr);
}

} // namespace
