// Tests of the engine kinds through the engine slot: the characteristic-map engine "Mapping" (both
// table kinds, its checks, load build-up, empty tank, fuel, turbo lag, power correction, intake
// manifold) and the simple kinds "Linear", "Dummy", "DVA" and "Tolvane". Expected values are
// worked out from the kinds' formulas.
#include "dt_test_util.h"

#include "Env.h"
#include "LinMap.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using dttest::DTTest;

namespace {

// Radians per second in one rpm, 2π/60 cut to nine decimals; 2000 rpm becomes 209.43951 rad/s. The
// tables and keys are in rpm, while the engine interface and `cfg()` work in rad/s.
constexpr double kRpm = 0.104719755;

using dttest::Keys;

// Drag and full-load curves, both linear in speed from 500 to 6000 rpm.
double fullLoad(double w)
{
    // Gives 150 Nm at 500 rpm and 0 at 6000 rpm, the two points of the FullLoadPower table in
    // `kDragFullLoad`. Change both together, or the expected torques no longer match the map.
    return 150 * (6000 - w / kRpm) / 5500;
}
double drag(double w)
{
    // Gives -20 Nm at 500 rpm and -60 Nm at 6000 rpm, the same two points as the DragPower table.
    return -20 - 40 * (w / kRpm - 500) / 5500;
}

// There is no stall speed, inertia or Kl15 torque here on purpose of the checks below: 0.1 for the
// inertia and -80 Nm for ignition off are the defaults that then apply.
const Keys kDragFullLoad = {{"PowerTrain.Engine.Kind", "Mapping 1"},
                            {"PowerTrain.Engine.Mapping.Kind", "DragFullLoad"},
                            {"PowerTrain.Engine.Exponent", "2"},
                            {"PowerTrain.Engine.DragPower", "500 -20\n6000 -60"},
                            {"PowerTrain.Engine.FullLoadPower", "500 150\n6000 0"}};

// Measured table: at 1000 rpm -20 .. 100 Nm, at 3000 rpm -40 .. 200 Nm, linear in the gas; the
// second line lies 0.0042 rad/s off the first and belongs to its speed line. Idle 800 rpm lies
// below the table, so the stall speed is given.
const Keys kLinear2D = {{"PowerTrain.Engine.Kind", "Mapping 1"},
                        {"PowerTrain.Engine.rotvOff", "600"},
                        {"PowerTrain.Engine.Mapping.Kind", "Linear2D"},
                        {"PowerTrain.Engine.Mapping.Data",
                         "# rpm gas Nm\n1000 0 -20\n1000.04 50 40\n\n1000 100 100\n3000 0 -40\n3000 100 200"}};

// Fixture that builds an engine from key lists, drives it one cycle at a time through the global
// PowerTrain interface and reads back what it published. Since that state is global, a test can
// create several engines in turn.
class Engine : public DTTest {
protected:
    // Builds an engine from `base`, with entries in `more` taking the place of those with the same
    // key, so a test states just what differs. Returns 0 on success; the failing configurations in
    // these tests give -1.
    int create(const Keys &base, const Keys &more = {})
    {
        // Removes the engine of an earlier create and restores the slot's defaults, so that
        // repeated creates in one test start from the same state.
        auto reset = [] {
            Engine_Delete();
            Engine_InitDefault();
        };
        int rv = createWith(Engine_New, reset, base, more);
        // The quantities are declared after a successful creation, because a failed one leaves no
        // instance behind. Tests that read engine values with `quant` depend on this call.
        if (rv == 0)
            Engine_DeclQuants();
        return rv;
    }
    // One engine step with these control-unit outputs at this crankshaft speed; the torque.
    double step(int ignition, double load, double rotv, int cutOff = 0, double dt = 0.001)
    {
        // The inputs must be in place before Engine_Calc reads them, and the tick comes first so
        // that the engine computes in the new cycle. The turbo test counts on these ticks to know
        // which cycles are sampling ones.
        PowerTrain.EngineCU_IF.Ignition = ignition;
        PowerTrain.EngineCU_IF.Load = load;
        PowerTrain.EngineCU_IF.FuelCutOff = cutOff;
        PowerTrain.Clutch_IF.rotv_in = rotv;
        tick(dt);
        Engine_Calc(dt);
        return PowerTrain.Engine_IF.Trq;
    }
    // Refers to the live configuration in the global slot, so after another create the same call
    // shows the new engine's values.
    const tPTEngine_CfgIF &cfg() const { return powerTrain.PTEngine.CfgIF; }
};

TEST_F(Engine, DragFullLoadPairBlendsWithTheLoadExponent)
{
    ASSERT_EQ(create(kDragFullLoad), 0) << problems();
    EXPECT_TRUE(capture->problems().empty()) << problems();
    // 200 rad/s, load 0.5: between the load points 14/29 and 15/29 the map interpolates L^2.
    const double w = 200, l2 = (14.0 * 14 + 15.0 * 15) / (2 * 29 * 29);
    // Using the interpolated square matters: l2 is 421/1682 = 0.2503, which gives about 5.24 Nm,
    // while a plain 0.5² would give about 5.20 Nm and miss the tolerance of 0.002.
    EXPECT_NEAR(step(1, 0.5, w), l2 * fullLoad(w) + (1 - l2) * drag(w), 2e-3);
    EXPECT_NEAR(step(1, 1, w), fullLoad(w), 2e-3);
    EXPECT_NEAR(step(1, 0, w), drag(w), 2e-3);
    EXPECT_NEAR(PowerTrain.Engine_IF.Inert, 0.1, 1e-12);

    // Published: the curves, stall speed = lowest map speed, maximum = second-highest map speed.
    const double lo = 500 * kRpm, hi = 6000 * kRpm;
    EXPECT_NEAR(cfg().rotv_off, lo, 1e-4);
    // The map has 60 speeds and therefore 59 intervals, so the second-highest one is 500 + 58 *
    // 5500 / 59, about 5906.8 rpm.
    EXPECT_NEAR(cfg().rotv_max, lo + 58 * (hi - lo) / 59, 1e-4);
    EXPECT_NEAR(cfg().rotv_idle, 800 * kRpm, 1e-9);
    EXPECT_EQ(cfg().rotv_opt, 0); // no fuel map
    EXPECT_NEAR(LMEval(cfg().TrqFull, w), fullLoad(w), 2e-3);
    EXPECT_NEAR(LMEval(cfg().TrqDrag, w), drag(w), 2e-3);
    EXPECT_EQ(cfg().TrqOpt, nullptr);

    // Ignition off: the Kl15-off torque, signed with the speed and faded out at standstill.
    EXPECT_DOUBLE_EQ(step(0, 1, 1), -80);
    // The torque opposes the rotation, so its sign flips with the speed. At 1 rad/s it already has
    // its full size of 80 Nm; the fade acts closer to zero than that.
    EXPECT_DOUBLE_EQ(step(0, 1, -1), 80);
    EXPECT_DOUBLE_EQ(step(0, 1, 0), 0);
    // C++ leaves the order of the two step calls open. That does no harm here, because without a
    // build-up time the torque follows the inputs of the same step.
    EXPECT_NEAR(step(1, 0.5, -100), -step(1, 0.5, lo), 1e-9); // below the map: its lowest speed
}

TEST_F(Engine, MeasuredTableIsResampledOntoARegularGrid)
{
    // The map kind is accepted with a small first letter as well, whereas the all-capitals
    // spelling is refused in the next test.
    ASSERT_EQ(
        create(kLinear2D, {{"PowerTrain.Engine.Mapping.Kind", "linear2D"}, {"PowerTrain.Engine.Mapping.Amplify", "2"}}),
        0)
        << problems();
    // 2000 rpm halfway between the speed lines, gas 0.5: (40 + 80) / 2, amplified.
    EXPECT_NEAR(step(1, 0.5, 2000 * kRpm), 120, 1e-3);
    // Gas 0.25 lies halfway between the table points 0 and 50 percent, so the torque is midway
    // between -20 and 40, that is 10 Nm before the amplification by 2.
    EXPECT_NEAR(step(1, 0.25, 1000 * kRpm), 2 * 10, 1e-3);
    // Two speed lines give 6 resampled speeds; the maximum speed is the fifth.
    EXPECT_NEAR(cfg().rotv_max, (1000 + 0.8 * 2000) * kRpm, 1e-3);
}

TEST_F(Engine, BadMapsAndValuesFailTheCreation)
{
    // Builds a table of n lines by calling `line` with 0 to n - 1; the callback has to return a
    // std::string for the newline to be appended.
    auto lines = [](int n, auto line) {
        std::string t;
        for (int k = 0; k < n; k++)
            t += line(k) + "\n";
        return t;
    };
    const std::string gasPoints =
        lines(101, [](int k) { return "1000 " + std::to_string(k) + " " + std::to_string(k - 20); }) +
        "3000 0 -40\n3000 100 200";
    // 101 speed lines with two rows each, so the first line too many starts at row 200 counted
    // from zero. They lie 10 rpm apart, about 1.05 rad/s, far enough not to be joined into one
    // speed line.
    const std::string speedLines = lines(101, [](int k) {
        std::string rpm = std::to_string(1000 + 10 * k);
        return rpm + " 0 -10\n" + rpm + " 100 100";
    });
    // 101 rows with a valid negative drag torque and rising speeds, so it is the length of the
    // table that makes it unusable.
    const std::string longTable = lines(101, [](int k) { return std::to_string(500 + 50 * k) + " -20"; });
    // Maps that begin at the idle speed, without a stall speed of their own: the default, the
    // lowest map speed, is the idle speed (800 rpm lands 1.4e-6 rad/s below it as a float).
    Keys linearFromIdle = kLinear2D;
    // Erases by position: rotvOff has to stay the second entry of `kLinear2D`, otherwise a
    // different key is dropped and the case tests something else.
    linearFromIdle.erase(linearFromIdle.begin() + 1); // its "rotvOff"
    // Moves the lowest speed of both curves from 500 to 800 rpm, the idle speed in force when
    // nIdle is not given.
    const Keys dragFromIdle = {{"PowerTrain.Engine.DragPower", "800 -20\n6000 -60"},
                               {"PowerTrain.Engine.FullLoadPower", "800 150\n6000 0"}};
    // One faulty configuration: `base` builds an engine by itself or nearly so, `more` brings in
    // the fault, and `message` is the error to be logged. The stall speed must be strictly below
    // idle, so 800 rpm against 800 rpm fails just as 900 does.
    struct Case {
        const char *label;
        Keys base, more;
        const char *message;
    } cases[] = {
        {"all capitals",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Kind", "LINEAR2D"}},
         "PowerTrain.Engine Mapping: Unknown value 'LINEAR2D' for 'PowerTrain.Engine.Mapping.Kind'"},
        {"no map kind",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Kind", ""}},
         "PowerTrain.Engine Mapping: Missing engine torque mapping kind (key 'PowerTrain.Engine.Mapping.Kind')"},
        {"no table",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", ""}},
         "PowerTrain.Engine Mapping: No entry for key 'PowerTrain.Engine.Mapping.Data'"},
        {"falling speed",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", "2000 0 -20\n2000 100 100\n1000 0 -30"}},
         "PowerTrain.Engine Mapping: Engine rotation speed don't increase (1000rmp < 2000rpm, trq mapping line 2)"},
        {"two numbers",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", "1000 0 -20\n3000 100"}},
         "PowerTrain.Engine Mapping: Engine torque mapping: speed, gas and torque expected (line 1 of "
         "'PowerTrain.Engine.Mapping.Data')"},
        {"101 gas points",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", gasPoints}},
         "PowerTrain.Engine Mapping: Engine Torque mapping with too many gas points (101, line 100)"},
        {"101 speed lines",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", speedLines}},
         "PowerTrain.Engine Mapping: Engine torque mapping with too many speed lines (more than 100, line 200)"},
        {"one speed line",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", "1000 0 -20\n1000 100 100"}},
         "PowerTrain.Engine Mapping: Problem in engine torque mapping (rotation speeds for gas 0)"},
        {"pushing at low speed",
         kLinear2D,
         {{"PowerTrain.Engine.Mapping.Data", "1000 0 10\n1000 100 100\n3000 0 -40\n3000 100 200"}},
         "PowerTrain.Engine Mapping: Engine torque must be negative for low rot. speeds ( 1000.00rpm, gas=0: T= "
         "10.00)"},
        {"pushing at high speed",
         kDragFullLoad,
         {{"PowerTrain.Engine.DragPower", "500 -20\n6000 5"}},
         "PowerTrain.Engine Mapping: Engine torque must be negative for high rot. speeds ( 6000.00rpm gas=0: T=  "
         "5.00)"},
        {"stall above idle",
         kLinear2D,
         {{"PowerTrain.Engine.rotvOff", "900"}},
         "Engine stalling velocity must be smaller than the idle velocity ('PowerTrain.Engine.rotvOff' = 900 rpm, "
         "'PowerTrain.Engine.nIdle' = 800 rpm)"},
        {"stall at idle",
         kLinear2D,
         {{"PowerTrain.Engine.rotvOff", "800"}},
         "Engine stalling velocity must be smaller than the idle velocity ('PowerTrain.Engine.rotvOff' = 800 rpm, "
         "'PowerTrain.Engine.nIdle' = 800 rpm)"},
        {"measured map from idle",
         linearFromIdle,
         {{"PowerTrain.Engine.nIdle", "1000"}},
         "Engine stalling velocity must be smaller than the idle velocity ('PowerTrain.Engine.rotvOff' not given: the "
         "lowest speed of 'PowerTrain.Engine.Mapping.Data', 1000 rpm; 'PowerTrain.Engine.nIdle' = 1000 rpm)"},
        {"power curves from idle", kDragFullLoad, dragFromIdle,
         "Engine stalling velocity must be smaller than the idle velocity ('PowerTrain.Engine.rotvOff' not given: the "
         "lowest speed of 'PowerTrain.Engine.DragPower', 800 rpm; 'PowerTrain.Engine.nIdle' = 800 rpm)"},
        {"stall speed zero",
         kLinear2D,
         {{"PowerTrain.Engine.rotvOff", "0"}},
         "No positive engine stalling velocity (   0.000rpm)"},
        {"Kl15 torque positive",
         kLinear2D,
         {{"PowerTrain.Engine.TrqKl15Off", "5"}},
         "PowerTrain.Engine Mapping: Engine torque for Kl15 off must be negative ('PowerTrain.Engine.TrqKl15Off')"},
        {"inertia zero",
         kLinear2D,
         {{"PowerTrain.Engine.I", "0"}},
         "Engine inertia isn't allowed to be zero or negative"},
        {"drag table too long",
         kDragFullLoad,
         {{"PowerTrain.Engine.DragPower", longTable}},
         "PowerTrain.Engine Mapping: No DragPower characteristic PowerTrain.Engine.DragPower"},
        {"no exponent", kDragFullLoad, {{"PowerTrain.Engine.Exponent", ""}}, "No value 'PowerTrain.Engine.Exponent'"},
        {"version 2",
         kLinear2D,
         {{"PowerTrain.Engine.Kind", "Mapping 2"}},
         "PowerTrain.Engine: Unsupported version (got 2, expected 0..1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // EXPECT is used instead of ASSERT so that one failing case does not hide the ones after
        // it; the trace label tells which case it was.
        EXPECT_EQ(create(c.base, c.more), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << c.message << problems();
        // A failed creation must not leave a half-built engine in the slot.
        EXPECT_EQ(powerTrain.PTEngine.Inst, nullptr);
    }
}

TEST_F(Engine, LoadBuildsUpAndAnEmptyTankLeavesTheDragTorque)
{
    // At 2000 rpm the map gives -30 + 180 L.
    const double w = 2000 * kRpm;
    // The lines of `kLinear2D` average to -30 Nm at gas 0 and 150 Nm at gas 1 here, hence the span
    // of 180 Nm.
    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.tBuildUp", "0.1"}}), 0) << problems();
    // First-order lag from load 0: every step closes dt / (tBuildUp + dt) of the remaining gap.
    // This gives loads of 0.0099 and 0.0197, and torques of about -28.22 and -26.45 Nm.
    const double f1 = 0.001 / 0.101, f2 = f1 + (1 - f1) * 0.001 / 0.101;
    EXPECT_NEAR(step(1, 1, w), -30 + 180 * f1, 1e-3);
    // Continues from the load reached by the previous call, so the two steps cannot be swapped or
    // run singly.
    EXPECT_NEAR(step(1, 1, w), -30 + 180 * f2, 1e-3);

    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.FuelLevel", "0"}}), 0) << problems();
    // Full load is requested, yet the engine acts as at load 0, and the next step shows that it
    // stays so.
    EXPECT_NEAR(step(1, 1, w), -30, 1e-3);
    EXPECT_NEAR(step(1, 1, w), -30, 1e-3);
}

TEST_F(Engine, FuelFlowFromASpecificOrAnAbsoluteMap)
{
    // Rows are speed, torque and consumption. With 250 everywhere the interpolation cannot affect
    // the result, and torques from -100 to 200 Nm cover the drag as well as the full-load range.
    const std::string constant = "1000 -100 250\n1000 0 250\n1000 100 250\n1000 200 250\n"
                                 "3000 -100 250\n3000 0 250\n3000 100 250\n3000 200 250";
    const Keys fuel = {{"PowerTrain.Engine.FuelConsume", "1"}, {"PowerTrain.Engine.FuelMap.Data", constant}};
    ASSERT_EQ(create(kLinear2D, fuel), 0) << problems();
    const double w = 2000 * kRpm;
    // A reference to the global interface, so it shows the result of the latest step, also after a
    // new engine has been created.
    const tPTEngine_IF &IF = PowerTrain.Engine_IF;
    step(1, 1, w);
    // 250 g/kWh times the power in watts times 1e-6 is kg/h; 3600 turns that into kg/s, and 0.75
    // kg/l into litres. At 150 Nm the power is about 31416 W.
    EXPECT_NEAR(IF.FuelFlow, 250 * 150 * w * 1e-6 / (3600 * 0.75), 1e-9); // 2.909e-3 l/s
    EXPECT_NEAR(quant("PT.Engine.be"), 250, 1e-3);
    step(1, 0, w); // at the drag torque the consumption falls to zero
    EXPECT_EQ(IF.FuelFlow, 0);
    EXPECT_EQ(quant("PT.Engine.be"), 0);
    step(1, 1, w, 1); // fuel cut off
    EXPECT_EQ(IF.FuelFlow, 0);
    // The configured stall speed of 600 rpm is about 62.8 rad/s, so 50 rad/s gives no consumption
    // even at full load.
    step(1, 1, 50); // below the stall speed
    EXPECT_EQ(IF.FuelFlow, 0);
    // With the same consumption everywhere the optimal torque is 0 and the optimal speed the mean
    // of the scanned speeds from idle to the maximum speed.
    EXPECT_NEAR(cfg().rotv_opt, (800 * kRpm + cfg().rotv_max) / 2, 1e-6);
    EXPECT_NEAR(LMEval(cfg().TrqOpt, w), 0, 1e-9);

    addQuants("");
    // This switch goes into simParam and not into the keys handed to create. It has to be set
    // before the engine is created again.
    InfoSetStr(simParam, "PowerTrain.Engine.TrqDrag_be2Zero", "0");
    ASSERT_EQ(create(kLinear2D, fuel), 0) << problems();
    step(1, 0, w);
    // With the switch at 0 the consumption no longer fades out at the drag torque; the size of the
    // -30 Nm counts, giving about 5.82e-4 l/s, a fifth of the flow at 150 Nm.
    EXPECT_NEAR(IF.FuelFlow, 250 * 30 * w * 1e-6 / (3600 * 0.75), 1e-9);

    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.FuelConsume", "1"},
                                 {"PowerTrain.Engine.FuelMap.Kind", "Absolute"},
                                 {"PowerTrain.Engine.FuelMap.Data", "1000 0 2\n1000 100 2\n3000 0 2\n3000 100 2"}}),
              0);
    step(1, 1, w);
    // An absolute map holds the mass flow itself: 2 g/s is 0.002 kg/s, or about 2.67e-3 l/s,
    // whatever the torque and speed. No specific consumption is published then.
    EXPECT_NEAR(IF.FuelFlow, 2 * 0.001 / 0.75, 1e-9);
    EXPECT_EQ(quant("PT.Engine.be"), 0);

    // A fuel map that cannot be built leaves the engine without consumption; the error stays.
    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.FuelConsume", "1"},
                                 {"PowerTrain.Engine.FuelMap.Data", "3000 0 2\n1000 0 2"}}),
              0);
    // The speeds fall from 3000 to 1000 rpm. Unlike a faulty torque map, which makes create return
    // -1, this one is logged and creation still succeeds.
    EXPECT_TRUE(capture->has("PowerTrain.Engine Mapping: Can't generate PowerTrain.Engine.FuelMap.Data", LogKind_Err))
        << problems();
    step(1, 1, w);
    EXPECT_EQ(IF.FuelFlow, 0);
}

TEST_F(Engine, TurboLagsBehindAFastPedalAboveIdle)
{
    addQuants("Engine-Mapping");
    // All curves are constant over the speed, so the result depends on time alone. The 19.5 ms lie
    // between two samples, 2 ms apart, so phase 0 ends at 20 ms, and the 50 ms of phase 1 are
    // still running at 40 ms.
    const Keys turbo = {{"PowerTrain.Engine.Turbo.Active", "1"},
                        {"PowerTrain.Engine.Turbo.tPhase_0", "0 0.0195\n6000 0.0195"},
                        {"PowerTrain.Engine.Turbo.TrqGrad_1", "0 1000\n6000 1000"},
                        {"PowerTrain.Engine.Turbo.tPhase_1", "0 0.05\n6000 0.05"},
                        {"PowerTrain.Engine.Turbo.TrqGrad_2", "0 500\n6000 500"},
                        {"PowerTrain.Engine.Turbo.Curvature_2", "0 0\n6000 0"}};
    // Below 1000 rpm the map holds its lowest speed: -20 Nm at load 0, 100 Nm at load 1.
    const double idle = 800 * kRpm;
    // The runs differ in whether the lag applies. At 1.2 times idle it does; at 1.05 times idle,
    // or after an interrupted torque target, the torque jumps straight to the 100 Nm of the map
    // and the phase reads 3.
    struct Run {
        double rotv;
        bool interrupted;  // the drive-source torque target fell below 10 Nm just before
        double at10, at40; // torque 10 and 40 ms after the pedal
        int phaseAt40;
    } runs[] = {{1.2 * idle, false, -20, 0, 1}, {1.05 * idle, false, 100, 100, 3}, {1.2 * idle, true, 100, 100, 3}};
    for (const Run &r : runs) {
        SCOPED_TRACE(std::to_string(r.rotv) + (r.interrupted ? " interrupted" : ""));
        ASSERT_EQ(create(kLinear2D, turbo), 0) << problems();
        SimCore.CycleNo = 0;
        SimCore.StartCycleNo = 0; // the turbo samples every second cycle of the run: from here
        // Clears the torque target left by the previous run, which would otherwise count as an
        // interruption.
        PowerTrain.PTControl_IF.GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;
        // Eleven steps at load 0 settle the torque at -20 Nm and leave the cycle number odd. In
        // the interrupted run the target is 0 from cycle 9 to 11, so the sample in cycle 10 sees
        // it.
        for (int k = 0; k < 11; k++) {
            if (r.interrupted && k == 8)
                PowerTrain.PTControl_IF.GearBoxIn.Trq_DriveSrc_trg = 0;
            step(1, 0, r.rotv);
        }
        // The target is released before the pedal moves, which shows that a recent interruption is
        // enough to skip the lag.
        PowerTrain.PTControl_IF.GearBoxIn.Trq_DriveSrc_trg = PT_NOTSET;
        ASSERT_EQ(SimCore.CycleNo % 2, 1u); // the pedal moves in the next cycle, a sampling one
        std::vector<double> trq;
        // Runs 41 steps, so that trq[k] is the torque k milliseconds after the first step with the
        // pedal down and trq[40] exists.
        for (int k = 0; k <= 40; k++)
            trq.push_back(step(1, 1, r.rotv));
        EXPECT_NEAR(trq[10], r.at10, 1e-3);
        // Phase 0 ends at the first sample after 19.5 ms; phase 1 then rises at 1000 Nm/s from -20.
        EXPECT_NEAR(trq[40], r.at40, 1e-6);
        EXPECT_EQ(quant("PT.Engine.Mapping.Turbo.Phase"), r.phaseAt40);
    }
}

TEST_F(Engine, AmbientCorrectionAndIntakeManifold)
{
    Env.AirPressure = 0.9;
    Env.Temperature = 303.15;
    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.PwrCorr.Active", "1"}}), 0) << problems();
    // The reference state is 101325 Pa and 293.15 K; 0.9 bar and 303.15 K give a factor of about
    // 0.8735, which lowers the 60 Nm of the map to about 52.4 Nm.
    const double fac = 1 / ((101325 / 90000.0) * std::sqrt(303.15 / 293.15));
    EXPECT_NEAR(step(1, 0.5, 2000 * kRpm), 60 * fac, 1e-3);
    EXPECT_NEAR(quant("PT.Engine.Mapping.PwrCorr.Fac"), fac, 1e-6);

    // Back to round ambient values, since the manifold pressures expected below are worked out
    // from 1e5 Pa and 300 K.
    Env.AirPressure = 1;
    Env.Temperature = 300;
    ASSERT_EQ(create(kLinear2D, {{"PowerTrain.Engine.IMP.Active", "1"},
                                 {"PowerTrain.Engine.IMP.RelRho_im.Data", "0 0 0.8\n0 1 0.8\n6000 0 0.8\n6000 1 0.8"}}),
              0)
        << problems();
    step(1, 0.5, 200);
    // Ideal gas: the pressure ratio is the density ratio times the temperature ratio. With the
    // manifold at 305 K this is about 81333 Pa.
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.pres_im"), 0.8 * 1e5 * 305 / 300, 0.1);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.relrho_im"), 0.8, 1e-6);

    ASSERT_EQ(create(kLinear2D,
                     {{"PowerTrain.Engine.IMP.Active", "1"},
                      {"PowerTrain.Engine.IMP.Kind", "Dynamic"},
                      {"PowerTrain.Engine.IMP.Alpha", "0 0\n1 1"},
                      {"PowerTrain.Engine.IMP.Lambda.Data", "0 500 0.9\n0 1500 0.9\n6000 500 0.9\n6000 1500 0.9"}}),
              0)
        << problems();
    step(1, 0.5, 200);
    // At ambient pressure no air flows through the throttle; the cylinders draw the manifold down.
    const double dmCyl = 0.9 * 0.001 * 1.8 * 0.5 * 200 / (2 * M_PI) * 1.2922476553778017;
    // Pressure change of an ideal gas in a volume of 0.0029 m³ at 305 K, negative because air
    // leaves: about -1.006e6 Pa/s.
    const double dp = -dmCyl * 287.058 * 305 / 0.0029;
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.psi"), 0, 1e-9);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.alpha"), 0.5, 1e-6);
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.dm_cyl"), dmCyl, 1e-6);
    // The tolerance is relative, as a fixed small one would be too tight for a value of about a
    // million.
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.dpres_im"), dp, std::fabs(dp) * 1e-5);
    // One step of 1 ms from ambient pressure lowers the manifold by about 1006 Pa, to roughly
    // 98994 Pa.
    EXPECT_NEAR(quant("PT.Engine.Mapping.IMP.pres_im"), 1e5 + dp * 0.001, 0.1);

    // A faulty manifold table fails the whole creation, in contrast to a faulty fuel map.
    EXPECT_EQ(create(kLinear2D, {{"PowerTrain.Engine.IMP.Active", "1"},
                                 {"PowerTrain.Engine.IMP.Kind", "Dynamic"},
                                 {"PowerTrain.Engine.IMP.Alpha", "0.1 0\n1 1"}}),
              -1);
    EXPECT_TRUE(capture->has("PowerTrain.Engine Mapping IMP: First throttle value in look-up table "
                             "'PowerTrain.Engine.IMP.Alpha' must be 0",
                             LogKind_Err))
        << problems();
    // Without a Kind the manifold model works from the relative-density table, so leaving that
    // table out is an error.
    EXPECT_EQ(create(kLinear2D, {{"PowerTrain.Engine.IMP.Active", "1"}}), -1);
    EXPECT_TRUE(capture->has("PowerTrain.Engine Mapping IMP: Can't read look-up table "
                             "'PowerTrain.Engine.IMP.RelRho_im.Data' for relative density",
                             LogKind_Err))
        << problems();
}

TEST_F(Engine, LinearTorqueOverItsSpeedRange)
{
    const Keys linear = {{"PowerTrain.Engine.Kind", "Linear"}, {"PowerTrain.Engine.PowerRatio", "200"}};
    ASSERT_EQ(create(linear), 0) << problems();
    // `linear` gives no SpeedRange, so these are the default limits of 500 and 7000 rpm.
    const double w1 = 500 * kRpm, w2 = 7000 * kRpm;
    // Below the lower speed w1 both load lines run towards -90 Nm at standstill: at half of w1,
    // full load gives 200 - 290 / 2 = 55 Nm, and at 1 rad/s no load gives about -88.1 Nm. Exactly
    // at standstill the torque is faded to 0.
    struct Case {
        const char *label;
        int ignition;
        double load, rotv, trq;
    } cases[] = {
        {"no load at the lower speed", 1, 0, w1, 10},
        {"no load near standstill", 1, 0, 1, 10 - 100 * (w1 - 1) / w1},
        {"no load at standstill, faded", 1, 0, 0, 0},
        {"no load at the upper speed", 1, 0, w2, -90},
        {"full load in range", 1, 1, 300, 200},
        {"full load at half the lower speed", 1, 1, w1 / 2, 200 - 290.0 / 2},
        {"full load 100 rpm above the range", 1, 1, w2 + 10.4719755, 0},
        {"ignition off", 0, 1, 300, -80},
        {"ignition off, turning backwards", 0, 1, -300, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(step(c.ignition, c.load, c.rotv), c.trq, 1e-9);
    }
    EXPECT_NEAR(cfg().rotv_max, w2, 1e-9);
    EXPECT_NEAR(cfg().rotv_off, w1, 1e-9); // the lower range speed

    ASSERT_EQ(create(linear, {{"PowerTrain.Engine.FuelLevel", "0"}}), 0);
    EXPECT_NEAR(step(1, 1, w1), 10, 1e-9); // an empty tank runs on the no-load line

    EXPECT_EQ(create(linear, {{"PowerTrain.Engine.SpeedRange", "7000 500"}}), -1);
    EXPECT_TRUE(capture->has("Wrong SpeedRange boundary (rotv_Min=7000.0rpm, rotv_Max=500.0rpm)", LogKind_Err));
    // A Kl15 torque of 0 is refused too, and here it stops the creation; the DVA kind below logs
    // the error and carries on.
    EXPECT_EQ(create(linear, {{"PowerTrain.Engine.TrqKl15Off", "0"}}), -1);
    EXPECT_TRUE(capture->has("Engine torque for Kl15 off has to be negative ('PowerTrain.Engine.TrqKl15Off')"));
    EXPECT_EQ(create({{"PowerTrain.Engine.Kind", "Linear"}}), -1);
    EXPECT_TRUE(capture->has("No entry 'PowerTrain.Engine.PowerRatio'", LogKind_Err)) << problems();
}

TEST_F(Engine, DummyPublishesItsSpeedsOnly)
{
    ASSERT_EQ(create({{"PowerTrain.Engine.Kind", "Dummy"},
                      {"PowerTrain.Engine.nIdle", "900"},
                      {"PowerTrain.Engine.rotvOff", "400"}}),
              0);
    EXPECT_NEAR(cfg().rotv_idle, 94.2477795, 1e-7);
    EXPECT_NEAR(cfg().rotv_off, 41.887902, 1e-7);
    EXPECT_EQ(MyEngine.rotv_idle, cfg().rotv_idle);
    // The step returns whatever the interface holds, so it is cleared first to keep a torque from
    // an earlier engine out of the check.
    PowerTrain.Engine_IF.Trq = 0;
    EXPECT_EQ(step(1, 1, 300), 0);
}

TEST_F(Engine, TorqueWrittenFromOutside)
{
    const Keys dva = {{"PowerTrain.Engine.Kind", "DVA 1"},
                      {"PowerTrain.Engine.I", "0.3"},
                      {"PowerTrain.Engine.rotv_idle", "700"},
                      {"PowerTrain.Engine.TrqFull", "0 100\n6000 300"}};
    ASSERT_EQ(create(dva), 0) << problems();
    EXPECT_NEAR(cfg().rotv_idle, 700 * kRpm, 1e-9);
    // 3000 rpm is the middle of the table, hence the mean of 100 and 300 Nm.
    EXPECT_NEAR(LMEval(cfg().TrqFull, 3000 * kRpm), 200, 1e-3);
    EXPECT_EQ(quant("PT.Engine.DVA.Trq"), 0);
    setQuant("PT.Engine.DVA.Trq", 120);
    EXPECT_DOUBLE_EQ(step(1, 0, 300), 120);
    // The written torque is taken as positive in the direction of rotation, so it changes sign
    // when the shaft turns backwards.
    EXPECT_DOUBLE_EQ(step(1, 0, -300), -120);
    EXPECT_DOUBLE_EQ(step(0, 0, 300), -80); // ignition off ignores the written torque
    EXPECT_DOUBLE_EQ(PowerTrain.Engine_IF.Inert, 0.3);
    EXPECT_EQ(PowerTrain.Engine_IF.FuelFlow, 0);
    Engine_Delete();
    // The quantity must point to storage that is not freed with the engine, otherwise this write
    // would hit released memory.
    setQuant("PT.Engine.DVA.Trq", 1); // the name outlives the instance

    ASSERT_EQ(create({{"PowerTrain.Engine.Kind", "Tolvane"}}), 0) << problems();
    EXPECT_EQ(DDictGetEntry("PT.Engine.Tolvane.Trq")->DVAPlace, DVA_None);
    EXPECT_EQ(create({{"PowerTrain.Engine.Kind", "Tolvane"}, {"PowerTrain.Engine.rotv_idle", "0"}}), -1);
    EXPECT_TRUE(capture->has("Engine idle speed isn't allowed to be zero or negative", LogKind_Err));
    // Inertia and Kl15 torque are replaced by their defaults; the error is logged, the kind made.
    ASSERT_EQ(create({{"PowerTrain.Engine.Kind", "DVA"}, {"PowerTrain.Engine.TrqKl15Off", "10"}}), 0);
    EXPECT_TRUE(capture->has("Engine torque for Kl15 off has to be negative", LogKind_Err));
    // -80 Nm is the default that replaced the refused value of 10.
    EXPECT_DOUBLE_EQ(step(0, 0, 300), -80);
}

} // namespace
