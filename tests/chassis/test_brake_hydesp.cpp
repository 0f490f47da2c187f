// Tests of the hydraulic system HydESP with the data set of the test data: booster and master
// cylinder, static characteristics, the two circuit layouts, valves and pump worked from outside,
// the version-3 data sets, the fluid temperature, its parameter checks, and the blending control
// unit HydBasic working its valves.
#include "brake_test_util.h"

#include "LinMap.h"
#include "ModelManager.h"

#include <cmath>
#include <string>
#include <vector>

using braketest::BrakeTest;

namespace {

// Fixture for the system HydESP. Most tests call start(), which loads the data set, lays their own
// keys over it and selects HydHIL, so that valve, pump and booster commands written into
// Brake.HydBrakeCU_IF reach the system unchanged. Tests of the blending controller load the data
// set themselves and select HydBasic. The results are then read through sys(), the static maps
// through sysCfg() and the internal quantities by name.
class ESP : public BrakeTest {
protected:
    // The data set under the control unit HydHIL, whose commands come from outside.
    void start(const std::vector<std::pair<const char *, const char *>> &keys = {}, int version = 4)
    {
        // The data set comes first, since the keys set afterwards are meant to replace its values.
        hydESP(version);
        set("Brake.Control.Kind", "HydHIL");
        for (const auto &[k, v] : keys)
            set(k, v);
        // ASSERT_EQ leaves the function with a plain return, which is why start() returns void;
        // the calling test continues after it.
        ASSERT_EQ(Brake_New(inf), 0) << testing::PrintToString(capture->problems());
    }
    const tHydBrakeSystem_IF &sys() const { return Brake.HydBrakeSys_IF; }
    tHydBrake_CfgIF *sysCfg() const { return static_cast<tHydBrake_CfgIF *>(Brake.HydBrakeSys_IF.CfgIF); }
    // Wheel torque of a cylinder pressure with the constant factor 0.8.
    static double torque(double p, double areaCm2, double rBrake)
    {
        // No torque arises below 0.5 bar; 1e-4 turns cm^2 into m^2 and 1e5 turns bar into Pa. At
        // 50 bar a front wheel gives 0.8 x 49.5 x 40e-4 x 0.12 x 1e5 = 1901 Nm.
        return 0.8 * (p - 0.5) * areaCm2 * 1e-4 * rBrake * 1e5;
    }
};

TEST_F(ESP, StaticCharacteristicsFollowBoosterMasterCylinderAndPistons)
{
    start();
    EXPECT_EQ(Vehicle.Cfg.HasESP, 1);
    ASSERT_NE(Brake_HydSys_Ped2pMC, nullptr);
    ASSERT_NE(sysCfg()->Trq_stat[3], nullptr);
    // Two maps are checked against each other: the pressure read from the pedal map must give, by
    // the torque formula, the torque read from the wheel map. The 1 % allows for interpolation
    // between the points of both maps.
    for (double pedal : {0.2, 0.5, 0.9}) {
        SCOPED_TRACE(pedal);
        const double pMC = LMEval(Brake_HydSys_Ped2pMC, pedal);
        EXPECT_NEAR(LMEval(sysCfg()->Trq_stat[0], pedal), torque(pMC, 40, 0.12), 0.01 * torque(pMC, 40, 0.12));
        EXPECT_NEAR(LMEval(sysCfg()->Trq_stat[3], pedal), torque(pMC, 20, 0.1), 0.01 * torque(pMC, 20, 0.1));
    }
    // Held pedal with every command 0: all wheels reach the master-cylinder pressure.
    Brake.Pedal = 0.5;
    // Long enough for the fluid to fill the wheel cylinders; before that the wheel pressures lag
    // behind the master cylinder and the comparison below would fail.
    run(0.4);
    // Booster: 0.5 x 300 N x 4 = 600 N below the run-out, gain 5.
    EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 3000, 1e-9);
    for (int w = 0; w < 4; w++)
        EXPECT_NEAR(sys().pWB[w], sys().pMC, 0.05) << w;
    EXPECT_NEAR(sys().pMC, LMEval(Brake_HydSys_Ped2pMC, 0.5), 0.1);
    EXPECT_NEAR(Brake.Trq_WB[1], torque(sys().pWB[1], 40, 0.12), 1e-3); // the factor is held in single precision
    EXPECT_GT(sys().PistTravel, 0.001);                                 // beyond the compensation bore
    // The pedal ratio of 4 acts both ways: it multiplies the driver's force on the way to the
    // booster and the piston travel on the way back to the pedal.
    EXPECT_DOUBLE_EQ(sys().PedTravel, 4 * sys().PistTravel);

    // Released: no torque at 0.5 bar or less, and the pressure stays at the pump's edge pressure.
    Brake.Pedal = 0;
    run(0.5);
    for (int w = 0; w < 4; w++) {
        EXPECT_EQ(Brake.Trq_WB[w], 0) << w;
        EXPECT_GE(sys().pWB[w], -0.8) << w;
    }
}

// One point of a booster characteristic: the keys laid over the data set, the pedal position, the
// expected output force in N and the expected state of the release switch.
struct BoosterCase {
    const char *label;
    std::vector<std::pair<const char *, const char *>> keys;
    double pedal, force;
    int relSW;
};

TEST_F(ESP, BoosterCharacteristics)
{
    // No compensation bore: the run-out at (80 bar x 4.5 cm^2 + 10 N) / 5 = 722 N in, 3610 N out.
    const BoosterCase cases[] = {
        {"below run-out", {}, 0.5, 3000, 1},
        {"at run-out", {}, 722.0 / 1200, 3610, 1},
        {"beyond run-out adds one to one", {}, 1, 3610 + 1200 - 722, 1},
        // First stage up to 40 bar with gain 10: (40 x 4.5 x 10 + 10) / 10 = 181 N in; the main stage
        // runs out at 181 + 40 x 45 / 5 = 541 N in.
        {"two stages, first", {{"Boo.runOutOpt", "40"}, {"Boo.ampliOpt", "10"}}, 0.1, 1200, 1},
        {"two stages, main", {{"Boo.runOutOpt", "40"}, {"Boo.ampliOpt", "10"}}, 0.3, 1810 + 5 * (360 - 181), 1},
        {"two stages, run-out", {{"Boo.runOutOpt", "40"}, {"Boo.ampliOpt", "10"}}, 0.5, 3610 + 600 - 541, 1},
        {"none passes through", {{"Boo.type", "none"}}, 0.5, 600, 1},
        {"none, pedal off", {{"Boo.type", "none"}}, 0, 0, 0},
    };
    // The input force is 300 N x 4 x pedal. For the main stage at pedal 0.3 that is 360 N: the
    // first stage gives 181 x 10 = 1810 N, the remaining 179 N count five times, in all 2705 N.
    // Past the run-out the output rises by just the additional input, as 600 - 541 = 59 N at pedal
    // 0.5.
    for (const BoosterCase &c : cases) {
        SCOPED_TRACE(c.label);
        InfoDelete(inf);
        inf = InfoNew();
        // Copied because the cases are constant and the key for the compensation bore has to be
        // added to each; the run-out forces in the table hold without the bore.
        std::vector<std::pair<const char *, const char *>> keys = c.keys;
        keys.push_back({"MC.xCompBore", "0"});
        start(keys);
        Brake.Pedal = c.pedal;
        run(0.05);
        EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.Booster.F"), c.force, 1e-6);
        // The switch follows the driver's foot and not the booster type: without a booster it is
        // still 1 with the pedal pressed and 0 with the pedal off.
        EXPECT_EQ(sys().Rel_SW, c.relSW);
        Brake_Delete();
    }
}

TEST_F(ESP, TargetPressureBoostFollowsTheSignalAsALag)
{
    start({{"Boo.type", "TargetPressure"},
           {"Boo.delay", "0.05"},
           {"Boo.sign2press", "30"},
           {"Boo.relF", "50"},
           {"Boo.63Prcnt", "0.02"}});
    auto &cu = Brake.HydBrakeCU_IF;
    run(1); // the boost of the static run (signal 1) dies away, but not to exactly 0
    ASSERT_LT(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 1);
    cu.BooSignal = 1;
    // One bar on one cm^2 is 10 N, so the target is 30 x 4.5 x 10 + 10 = 1360 N.
    const double target = 30 * 4.5 * 10 + 10; // signal x gain x area + spring preload, N
    // 30 ms are shorter than the delay of 50 ms, so a force can show here only if the delay is
    // skipped. The lag of 20 ms has by then covered 1 - exp(-1.5) = 78 % of the way, well above
    // the half demanded.
    run(0.03);
    EXPECT_GT(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 0.5 * target); // no delay for a boost still there
    run(0.2);
    EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.Booster.F"), target, 1);
    EXPECT_GT(sys().pMC, 25);
    EXPECT_EQ(sys().Rel_SW, 0); // the driver's foot is off
    cu.BooSignal = 0;
    // One time constant after the signal is gone 1360 / e = 500 N are left, so the boost falls
    // with the same lag with which it rises.
    run(0.02);
    EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.Booster.F"), target * std::exp(-1), 0.04 * target);
    // Boost alone left the switch at 0 above; pressing the pedal is what sets it.
    Brake.Pedal = 0.2;
    run(0.01);
    EXPECT_EQ(sys().Rel_SW, 1);
}

TEST_F(ESP, TargetPressureBoostWaitsItsDelayOnceItHasDiedAway)
{
    // A time constant of one step lets the boost vanish exactly.
    start({{"Boo.type", "TargetPressure"},
           {"Boo.delay", "0.05"},
           {"Boo.sign2press", "30"},
           {"Boo.relF", "50"},
           {"Boo.63Prcnt", "0.001"}});
    auto &cu = Brake.HydBrakeCU_IF;
    // With lag and step both 1 ms the boost reaches its target in one step, here 0. That exact 0
    // is the condition for the delay, unlike in the test before, where a tiny rest remained.
    run(0.01);
    ASSERT_EQ(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 0);
    cu.BooSignal = 1;
    // 45 ms lie just inside the delay of 50 ms. The 10 ms that follow end just after it, and as
    // the lag takes a single step the full force of 1360 N is there at once.
    run(0.045);
    EXPECT_EQ(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 0);
    run(0.01);
    EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.Booster.F"), 30 * 4.5 * 10 + 10, 1e-6);
}

TEST_F(ESP, ActiveBoostBelongsToItsInstance)
{
    hydESP();
    set("Boo.type", "TargetPressure");
    set("Boo.delay", "0.01");
    set("Boo.sign2press", "30");
    set("Boo.relF", "50");
    set("Boo.63Prcnt", "0.02");
    // The functions are taken from the registered model, since Brake_New drives a single system
    // and two are needed side by side.
    const tModelDescr *d = Model_Lookup(ModelClass_HydBrakeSystem, "HydESP");
    ASSERT_NE(d, nullptr);
    auto espNew = reinterpret_cast<tHydBrake_NewFunc>(d->Std.New);
    auto espCalc = reinterpret_cast<tHydBrakeSys_CalcFunc>(d->Std.Calc);
    auto espDelete = reinterpret_cast<tHydBrake_DeleteFunc>(d->Std.Delete);
    tHydBrake_CfgIF cfgA{}, cfgB{};
    // Kind and wheel count are what the brake would fill in before it creates the system, so the
    // test has to provide them.
    cfgA.BrakeKind = cfgB.BrakeKind = BrakeKind_Hyd;
    cfgA.nWheels = cfgB.nWheels = 4;
    void *a = espNew(inf, &cfgA, "Brake.System.Kind");
    void *b = espNew(inf, &cfgB, "Brake.System.Kind");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    tHydBrakeSystem_IF ifA{}, ifB{};
    for (int k = 0; k < 1000; k++) { // both let their start-up boost die away
        espCalc(a, &ifA, 0.001);
        espCalc(b, &ifB, 0.001);
    }
    ifA.BooSignal = 1;
    // Both instances step alternately and only the first has a signal. If the state of the boost
    // were shared, pressure would also appear in the second one.
    for (int k = 0; k < 200; k++) {
        espCalc(a, &ifA, 0.001);
        espCalc(b, &ifB, 0.001);
    }
    EXPECT_GT(ifA.pMC, 25);
    EXPECT_LT(ifB.pMC, 0.5);
    espDelete(a);
    espDelete(b);
}

TEST_F(ESP, PrescribedPressureWithoutBoostClosesTheReleaseSwitch)
{
    start();
    // The pressure is given directly and the pedal stays untouched, so the switch has to be set by
    // the prescribed pressure itself, and the wheels have to fill up to 50 bar from it.
    ASSERT_EQ(DVA_WriteRequest("Brake.Hyd.Sys.Use_pMCInput", 0, -1, 0, 0, 1), 0);
    ASSERT_EQ(DVA_WriteRequest("Brake.Hyd.Sys.pMC_in", 0, -1, 0, 0, 50), 0);
    run(0.3);
    EXPECT_EQ(sys().pMC, 50);
    EXPECT_EQ(sys().Rel_SW, 1);
    EXPECT_NEAR(sys().pWB[2], 50, 0.1);
}

// Wheels that keep their pressure when valve PV_1 is closed, and wheels that follow the master
// cylinder. The layout decides: X ties wheels 1 and 2 together across the car, II the two front
// wheels.
struct CircuitCase {
    const char *config;
    int held[2], released[2];
};

TEST_F(ESP, ClosedPV1HoldsItsCircuitUpToTheLimiterPressure)
{
    const CircuitCase cases[] = {{"X", {1, 2}, {0, 3}}, {"II", {0, 1}, {2, 3}}};
    for (const CircuitCase &c : cases) {
        SCOPED_TRACE(c.config);
        InfoDelete(inf);
        inf = InfoNew();
        start({{"CircuitConfig", c.config}});
        Brake.Pedal = 0.5;
        run(0.3);
        ASSERT_GT(sys().pWB[0], 60);
        // Closed while the pedal is still pressed, so that the pressure is trapped in the circuit;
        // after the release there would be nothing left to hold.
        Brake.HydBrakeCU_IF.Valve[BrakeValve_PV_1] = 1;
        Brake.Pedal = 0;
        // The held wheels do not keep their full 60 bar or more. They drain through the limiter
        // until the difference to the released master cylinder is down to 20 bar, which takes part
        // of this half second.
        run(0.5);
        // The limiter opens 20 bar above the master cylinder.
        for (int w : c.held)
            EXPECT_NEAR(sys().pWB[w], 20 + sys().pMC, 1) << w;
        for (int w : c.released)
            EXPECT_LT(sys().pWB[w], 0.5) << w;
        // Pressing again raises the closed circuit through its check valve.
        Brake.Pedal = 0.5;
        run(0.3);
        for (int w : c.held)
            EXPECT_GT(sys().pWB[w], 60) << w;
        Brake_Delete();
    }
}

TEST_F(ESP, OutletValveAndPumpEmptyOneWheelWithCommandsFromOutside)
{
    start();
    Brake.Pedal = 0.5;
    run(0.3);
    // Reference for the three wheels that are not controlled. Taken before the commands are given,
    // it shows at the end that working one wheel did not drain the others.
    const double held = sys().pWB[1];
    // Command 1 closes the inlet but opens the outlet, so the wheel is cut off from the master
    // cylinder and connected to the accumulator and the pump.
    for (const char *name : {"Brake.Hyd.CU.Valve_In_FL", "Brake.Hyd.CU.Valve_Out_FL", "Brake.Hyd.CU.PumpCtrl"})
        ASSERT_EQ(DVA_WriteRequest(name, 0, -1, 0, 0, 1), 0) << name;
    double pumped = 0;
    for (int k = 0; k < 1500; k++) {
        // Applied before each cycle, so that the written commands are in place when the brake is
        // calculated.
        DVA_HandleWriteAccess(DVA_VC);
        cycle();
        // The largest flow is kept, because the pump has nothing left to deliver once wheel and
        // accumulator are empty; its flow at the end would not show that it ever worked.
        pumped = std::max(pumped, quantity("Brake.Hyd.Sys.ESP.Pu_1.q")); // FL is on circuit 1 in X
        if (k == 100) {
            // The wheel emptied into the accumulator first.
            EXPECT_LT(sys().pWB[0], 10);
            EXPECT_GT(quantity("Brake.Hyd.Sys.ESP.LPA_1.v"), 1e-6);
        }
    }
    // alpha is the opening of a valve and not its command: the outlet is fully open with command
    // 1, the inlet fully shut with the same command.
    EXPECT_EQ(quantity("Brake.Hyd.Sys.ESP.Out_FL.alpha"), 1);
    EXPECT_EQ(quantity("Brake.Hyd.Sys.ESP.In_FL.alpha"), 0);
    EXPECT_NEAR(sys().pWB[0], -0.8, 0.05); // down to the pump's edge pressure
    EXPECT_EQ(Brake.Trq_WB[0], 0);
    // Wheel and accumulator both have to be empty in the end, otherwise the fluid would merely
    // have moved from one to the other.
    EXPECT_LT(quantity("Brake.Hyd.Sys.ESP.LPA_1.v"), 1e-8);
    EXPECT_GT(pumped, 1e-6);
    EXPECT_GT(sys().PuRetVolt, 5); // 8 V at full delivery
    for (int w = 1; w < 4; w++)
        EXPECT_NEAR(sys().pWB[w], held, 1.5) << w;
}

TEST_F(ESP, Version3TransfersLoseTheirPressureDependenceAndTheirSecondStage)
{
    // The keys are in the form of version 3: the transfer has two columns, command and opening,
    // without a pressure column. Creating the brake rewrites them in inf, where the test reads the
    // result.
    hydESP(3);
    set("Brake.Control.Kind", "HydHIL");
    set("Inlet_f.transfer.mapping", "0 1\n0.5 0.8\n1 0");
    set("Inlet_f.qOriGr", "12");
    set("PV.pSm2Gr", "3");
    ASSERT_EQ(Brake_New(inf), 0) << testing::PrintToString(capture->problems());
    EXPECT_TRUE(capture->has("Brake: Unsupported in model 'HydESP' version 3, key 'Inlet_f.qOriGr'", LogKind_Warn));
    EXPECT_TRUE(capture->has("key 'PV.pSm2Gr'", LogKind_Warn));
    // A key that version 3 does not know is removed as well as reported, so the model cannot pick
    // up its value later.
    EXPECT_FALSE(iEntryExists(inf, "Inlet_f.qOriGr"));
    int rows = 0;
    double *t = iGetTableOpt2(inf, "Inlet_f.transfer.mapping", nullptr, 3, &rows);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(rows, 6);
    // The three rows are written twice, for a pressure difference of 0 and of 1000. Since both
    // blocks hold the same openings, interpolating between them gives the same result at any
    // pressure in that range.
    const double expected[3][6] = {{0, 0, 0, 1000, 1000, 1000}, {0, 0.5, 1, 0, 0.5, 1}, {1, 0.8, 0, 1, 0.8, 0}};
    // The table is stored column by column, so row r of column col lies at col x rows + r. The
    // caller owns the memory and frees it after the comparison.
    for (int col = 0; col < 3; col++)
        for (int r = 0; r < 6; r++)
            EXPECT_DOUBLE_EQ(t[col * rows + r], expected[col][r]) << col << " " << r;
    free(t);
    EXPECT_EQ(quantity("Brake.Hyd.Sys.ESP.In_FL.state"), 0);

    // Half command: the inlet opens to 0.8 whatever the pressure difference.
    Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet] = 0.5;
    Brake.Pedal = 0.5;
    run(0.01);
    EXPECT_NEAR(quantity("Brake.Hyd.Sys.ESP.In_FL.alpha"), 0.8, 1e-6);
    Brake_Delete();

    unset("Inlet_f.transfer.mapping");
    set("Outlet_r.transfer.mapping.Kind", "Standard");
    // Setting a kind for the transfer instead of giving a table is refused for version 3, with an
    // error that names the valve.
    EXPECT_EQ(Brake_New(inf), -1);
    EXPECT_TRUE(capture->has("Brake: Missing key 'Outlet_r'", LogKind_Err));
}

TEST_F(ESP, ColdFluidSlowsTheBuildUpAndNoAmbientTemperatureKeepsTheReference)
{
    // Builds the brake anew, presses the pedal halfway and returns the number of cycles until
    // wheel 0 has 50 bar, or 3000 if it does not get there.
    auto timeTo50bar = [this](double ambient) {
        InfoDelete(inf);
        inf = InfoNew();
        start({{"Fluid.Ref.Temp", "293"},
               {"Fluid.P1.nue", "1800"},
               {"Fluid.P1.Temp", "233"},
               {"Fluid.P2.nue", "1.5"},
               {"Fluid.P2.Temp", "373"}});
        // The maps come from a run inside Brake_New, before the ambient temperature of this case
        // is set. They have to be finite numbers whatever temperature was left from the call
        // before.
        for (int w = 0; w < 4; w++)
            EXPECT_TRUE(std::isfinite(LMEval(sysCfg()->Trq_stat[w], 0.5))) << w;
        Env.Temperature = ambient;
        Brake.Pedal = 0.5;
        int k = 0;
        // Written as a negation on purpose of the comparison with NaN: that is false, so a broken
        // pressure runs on to 3000 cycles instead of ending the loop early and passing as a fast
        // build-up.
        for (; k < 3000 && !(sys().pWB[0] >= 50); k++)
            cycle();
        EXPECT_TRUE(std::isfinite(Brake.Trq_WB[0]));
        Brake_Delete();
        return k;
    };
    const int atRef = timeTo50bar(293), cold = timeTo50bar(240), warm = timeTo50bar(340), none = timeTo50bar(0);
    EXPECT_GT(cold, 3 * atRef);
    EXPECT_LT(warm, atRef);
    // An ambient temperature of 0 counts as not given, so the fluid keeps its reference
    // temperature of 293 K and the count is the same.
    EXPECT_EQ(none, atRef);
    EXPECT_LT(atRef, 100);

    // Without fluid data the ambient temperature changes nothing.
    InfoDelete(inf);
    inf = InfoNew();
    start();
    Env.Temperature = 240;
    Brake.Pedal = 0.5;
    int k = 0;
    for (; k < 3000 && !(sys().pWB[0] >= 50); k++)
        cycle();
    // 240 K made the build-up more than three times slower with fluid data; without them the count
    // equals the one at the reference.
    EXPECT_EQ(k, atRef);
}

// A change to the data set and the message it must cause. An empty value in keys stands for
// removing the key. With warningOnly the brake is still created, otherwise Brake_New has to fail.
struct FaultCase {
    const char *label;
    std::vector<std::pair<const char *, const char *>> keys;
    const char *message; // an error unless marked as warning
    bool warningOnly;
};

TEST_F(ESP, ParameterFaultsAreNamedAndRefused)
{
    const FaultCase cases[] = {
        {"pressure-gradient booster without its map",
         {{"Boo.type", "PressureGradient"}, {"Boo.pMax", "50"}},
         "Brake: Missing key 'Boo.pGrad.mapping'",
         false},
        {"outside booster not installed",
         {{"Boo.type", "external"}},
         "Brake: No external booster model available",
         false},
        {"unknown booster", {{"Boo.type", "Turbo"}}, "Brake: Bad booster model selected", false},
        {"circuit layout", {{"CircuitConfig", "H"}}, "Brake.System: Bad kind of brake circuit configuration", false},
        {"master cylinder area", {{"MC.area", "0"}}, "Brake.System: Master cylinder piston area <= 0", false},
        {"missing required key", {{"Pedal.ratio", ""}}, "No value 'Pedal.ratio'", false},
        {"piston per wheel", {{"Pist_r.area", ""}, {"Pist_rl.area", "20"}}, "Brake: No 'Pist_rr.area' found", false},
        {"cylinder first row",
         {{"Cyl_r.pv.mapping", "1 0\n10 1"}},
         "Brake: First row has to be all zero, key 'Cyl_r.pv.mapping'",
         false},
        {"cylinder one row", {{"Cyl_f.pv.mapping", "0 0"}}, "Brake: Too few points, key 'Cyl_f.pv.mapping'", false},
        {"cylinder pressures",
         {{"Cyl_f.pv.mapping", "0 0\n10 1\n10 2"}},
         "Brake: Pressure values must increase strictly monotonic",
         false},
        {"cylinder volumes falling",
         {{"Cyl_f.pv.mapping", "0 0\n10 2\n20 1"}},
         "Brake: Bad characteristic (check values)",
         false},
        {"cylinder table broken",
         {{"Cyl_fl.pv.mapping", "0 0\n1"}, {"Cyl_f.pv.mapping", ""}},
         "Brake: Reading parameters, key 'Cyl_fl.pv.mapping'",
         false},
        {"pump edge", {{"Pump.pEdge", "1"}}, "Brake: Pump.p63Prcnt must be superior to Pump.pEdge", false},
        {"pump spin-up", {{"Pump.Full", "0"}}, "Brake: Pump.Full must be greater than zero", false},
        {"accumulator", {{"LPA.pMin", "6"}}, "Brake: LPA.pMin must be lower than LPA.pMax", false},
        {"transfer not rising",
         {{"PV.transfer.mapping", "0 0 1\n0 1 0\n200 1 1\n200 0 0"}},
         "2nd column values are not in a rising order, key PV.transfer.mapping, line 4",
         false},
        {"transfer not rectangular",
         {{"PV.transfer.mapping", "0 0 1\n0 1 0\n200 0 1\n200 0.5 0"}},
         "Points (x y) not rectangular, key PV.transfer.mapping, line 4",
         false},
        {"transfer too small",
         {{"PV.transfer.mapping", "0 0 1\n0 1 0"}},
         "incomplete mapping (min 2x2), key PV.transfer.mapping",
         false},
        {"valve times",
         {{"SV.deltaT.mapping", "0 0.001 0\n100 0.001 0.001"}},
         "Brake: Valve dynamics deltaT close <= 0",
         false},
        {"fluid points",
         {{"Fluid.Ref.Temp", "293"},
          {"Fluid.P1.nue", "10"},
          {"Fluid.P1.Temp", "300"},
          {"Fluid.P2.nue", "2"},
          {"Fluid.P2.Temp", "300"}},
         "Brake: Fluid.P1.Temp must be != Fluid.P2.Temp",
         false},
        {"fluid viscosity",
         {{"Fluid.Ref.Temp", "293"},
          {"Fluid.P1.nue", "1"},
          {"Fluid.P1.Temp", "233"},
          {"Fluid.P2.nue", "2"},
          {"Fluid.P2.Temp", "300"}},
         "Brake: Fluid.Px.nue must be > 1",
         false},
        {"value no number", {{"Pump.genVmax", "high"}}, "Value of 'Pump.genVmax' is not a number", false},
        {"pipe coefficient", {{"SV.qPi", "0"}}, "Brake: Invalid Value for SV.qPi (0.000000)", true},
        {"park brake values",
         {{"Park.Torque_max", "0 0"}},
         "missing key 'Park.Torque_max', using default values",
         true},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.label);
        InfoDelete(inf);
        inf = InfoNew();
        hydESP();
        set("Brake.Control.Kind", "HydHIL");
        for (const auto &[k, v] : c.keys) {
            // Removing the key lets the case reach what the model looks for next: without
            // Pist_r.area it takes the areas wheel by wheel and finds Pist_rr.area missing.
            if (*v == '\0')
                unset(k);
            // One case, known by its label, puts the key back without a value, because its message
            // is about an empty entry and not about a missing one. Renaming that label changes the
            // test.
            if (*v != '\0' || std::string(c.label) == "missing required key")
                set(k, v);
        }
        capture->clear();
        EXPECT_EQ(Brake_New(inf), c.warningOnly ? 0 : -1);
        EXPECT_TRUE(capture->has(c.message, c.warningOnly ? LogKind_Warn : LogKind_Err))
            << testing::PrintToString(capture->problems());
        EXPECT_EQ(brake.Inst == nullptr, !c.warningOnly); // the system, and with it the brake kind, refused
        Brake_Delete();
    }
}

TEST_F(ESP, RefusedForMoreThanFourWheels)
{
    // The same data set is accepted with four wheels, so the count alone causes the refusal.
    Vehicle.Cfg.nWheels = 6;
    hydESP();
    set("Brake.Control.Kind", "HydHIL");
    EXPECT_EQ(Brake_New(inf), -1);
    EXPECT_TRUE(capture->has("Brake.System 'HydESP' supports only 2-Axle-Vehicle", LogKind_Err));
}

TEST_F(ESP, OwnFileOfTheSystem)
{
    // A named, changeable string, because AppDir takes a plain char pointer into it; it has to
    // live as long as the path is used.
    std::string dir = std::string(VQ_TEST_DATA_DIR) + "/chassis";
    SimCore.AppDir = dir.data();
    SimCore.DataDir = const_cast<char *>("Data");
    set("Brake.Kind", "Hyd");
    set("Brake.System.FName", "HydESP_Demo");
    ASSERT_EQ(Brake_New(inf), 0) << testing::PrintToString(capture->problems());
    // The system's parameters are held apart from those of the vehicle, so both pointers must
    // exist and differ. The choice of the control unit is still made in inf, where its default is
    // written back.
    tInfos *file = InfoParam_GetInf(InfoParam_BrakeSystem);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(file, inf);
    EXPECT_EQ(std::string(iGetStrOpt(inf, "Brake.Control.Kind", "")), "HydBasic 1"); // the default
    Brake.Pedal = 0.3;
    run(0.3);
    EXPECT_GT(Brake.Trq_WB[0], 1000);
}

// ---- HydBasic working the valves ----------------------------------------------------------------

TEST_F(ESP, ParallelBlendingBringsTheTotalToTheDesiredTorque)
{
    // A wheel's regenerative target is 0.3 of the desired torque, but at most 400 Nm. What the
    // motor gives has to be taken off the hydraulic brake, by closing inlets, opening outlets and
    // pumping fluid back.
    hydESP();
    set("Brake.Control.Kind", "HydBasic");
    set("Brake.Control.Mode", "Parallel");
    set("Brake.Control.Ratio", "0.3");
    ASSERT_EQ(Brake_New(inf), 0);
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 400;
    Brake.Pedal = 0.4;
    // The pump may be off again when the torque is settled, so any cycle with the pump running is
    // remembered.
    bool pumped = false;
    for (int k = 0; k < 3000; k++) {
        cycle();
        pumped = pumped || Brake.HydBrakeCU_IF.PumpCtrl == 1;
    }
    EXPECT_TRUE(pumped);
    for (int w = 0; w < 4; w++) {
        // The desired torque is what the brake would give at this pedal without blending, read
        // from the static map of the system.
        const double desired = LMEval(sysCfg()->Trq_stat[w], 0.4);
        EXPECT_DOUBLE_EQ(Brake.Trq_Reg_trg[w], std::min(0.3 * desired, 400.0)) << w;
        // The sum is judged after 3 s, when the control has settled; the 1 % allows for the
        // remaining control error.
        EXPECT_NEAR(Brake.Trq_Reg[w] + Brake.Trq_WB[w], desired, 0.01 * desired) << w;
    }
    EXPECT_NEAR(quantity("Brake.Hyd.CU.Basic.regCover_RL"), Brake.Trq_Reg[2] / (Brake.Trq_Reg[2] + Brake.Trq_WB[2]),
                0.01);
}

TEST_F(ESP, SerialModeHoldsTheHydraulicBrakeOffWhileRegenerationCovers)
{
    hydESP();
    set("Brake.Control.Kind", "HydBasic");
    set("Brake.Control.Mode", "Serial");
    ASSERT_EQ(Brake_New(inf), 0);
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 5000;
    Brake.Pedal = 0.3;
    // One cycle passes unchecked, so that the control unit has seen the pedal before its commands
    // are tested.
    cycle();
    // With a limit of 5000 Nm regeneration covers the whole demand, so the inlets must stay shut
    // in every cycle; a single open one would let pressure into the wheel.
    for (int k = 0; k < 300; k++) {
        cycle();
        for (int w = 0; w < 4; w++)
            ASSERT_EQ(Brake.HydBrakeCU_IF.Valve[BrakeValve_FL_Inlet + w], 1) << k << " " << w;
    }
    for (int w = 0; w < 4; w++) {
        // In serial mode the target is the full desired torque and not a share of it. Less than 5
        // % of that may come from the hydraulic brake, from the little fluid that got in before
        // the inlets closed.
        EXPECT_NEAR(Brake.Trq_Reg[w], LMEval(sysCfg()->Trq_stat[w], 0.3), 1e-9);
        EXPECT_LT(Brake.Trq_WB[w], 0.05 * Brake.Trq_Reg[w]) << w; // hardly any hydraulic torque
    }
}

} // namespace
