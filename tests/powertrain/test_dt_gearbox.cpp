// Tests of the gearbox kinds through the gearbox slot: the stepped gearbox "Manual" with its gear
// shift (timing, requests, edge cases), efficiencies, outside ratio, start and bounded tables; the
// park lock; the kinds "NoGearBox", "DVA" and "Dummy"; the kinds refused behind a motor; and the
// model-check summaries.
#include "dt_test_util.h"

#include "PTHybrid.h"
#include "ParkLock.h"

#include <string>
#include <utility>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

// Base keys for the stepped gearbox: the table lines are gears 1 to 5 and the backward table is
// gear -1. Tests lay extra keys over these, and the ratios they expect (2.0 for gear 2, 1.4 for
// gear 3) come from here, so changing a value here moves many expected numbers.
const Keys kFiveSpeed = {{"PowerTrain.GearBox.Kind", "Manual 1"},
                         {"PowerTrain.GearBox.iForwardGears", "3.5\n2.0\n1.4\n1.0\n0.8"},
                         {"PowerTrain.GearBox.iBackwardGears", "-3.2"}};

// Builds a table of n lines that fall by 0.01 from first: lines(42, 4.5) runs from 4.5 down to
// 4.09. std::to_string writes six decimals, so the two-decimal steps survive the trip through the
// key.
std::string lines(int n, double first)
{
    std::string t;
    for (int k = 0; k < n; k++)
        t += std::to_string(first - 0.01 * k) + "\n";
    return t;
}

// Fixture that drives the gearbox slot by itself: create() fills the slot, preSim() sets the
// starting state, step() runs one time step. No clutch or driveline calculates here, so step()
// writes their values into the shared records itself.
class GearBox : public DTTest {
protected:
    // Returns what GearBox_New returns, 0 for a created gearbox and -1 for a refused one. Keys in
    // more replace keys of the same name in base.
    int create(const Keys &base, const Keys &more = {})
    {
        return createWith(
            GearBox_New, [] { GearBox_Delete(); }, base, more);
    }
    // Calls the kind's start operation straight from the slot's operation table and lets it write
    // into the shared interface record. A kind without that operation gives -99, which cannot be
    // mistaken for the 0 of a successful start.
    int preSim(int gear, double rotvOut)
    {
        tPTGearBox_PreSimIF pre{gear, rotvOut, 1, 0};
        // The table holds pointers of one general function type, so the pointer has to be cast
        // back to the operation's real signature before the call. A changed signature would not be
        // noticed by the compiler here.
        auto f = reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup]);
        return f != nullptr ? f(powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF) : -99;
    }
    // The clutch delivers trqIn with inertia 0.1; the driveline turns the output at rotvOut.
    const tPTGearBox_IF &step(int target, double trqIn = 0, double rotvOut = 10, double dt = 0.001)
    {
        // The target and the clutch values go into the neighbours' records because GearBox_Calc
        // copies them from there; a target written directly into GearBox_IF would be overwritten.
        // The output speed is set in GearBox_IF itself, in the place where the driveline would put
        // it.
        PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = target;
        PowerTrain.Clutch_IF.Trq_out = trqIn;
        PowerTrain.Clutch_IF.Inert_out = 0.1;
        PowerTrain.GearBox_IF.rotv_out = rotvOut;
        GearBox_Calc(dt);
        return PowerTrain.GearBox_IF;
    }
    // Steps towards target until the gear is engaged (at most 200); the steps taken.
    int shift(int target)
    {
        int n = 0;
        do
            step(target);
        while (++n < 200 && PowerTrain.GearBox_IF.GearNo != target);
        return n;
    }
    // A reference and not a copy: after each step() it shows the new values, so a test that needs
    // an earlier value has to save it first.
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
};

TEST_F(GearBox, ShiftRunsTheRatioOverItsTimeWhileTheOldGearIsReported)
{
    // With steps of 1 ms, nFit gives the number of steps a shift takes: "20" means 20 steps.
    // Without the key, and with a negative value, the shift takes 50.
    const struct {
        const char *nFit;
        int steps;
    } cases[] = {{nullptr, 50}, {"-5", 50}, {"20", 20}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nFit != nullptr ? c.nFit : "default");
        Keys more;
        if (c.nFit != nullptr)
            more.push_back({"PowerTrain.GearBox.nFit", c.nFit});
        ASSERT_EQ(create(kFiveSpeed, more), 0) << problems();
        ASSERT_EQ(preSim(2, 10), 0);
        // Rate of the ratio per second from gear 2 to gear 3: -0.6 over 50 steps is -12 per
        // second, or -0.012 a step; over 20 steps it is -30 per second. The first step therefore
        // shows 1.988 or 1.97.
        const double didt = (1.4 - 2.0) / c.steps * 1000;
        // Declared outside the loop because the checks after it need the step in which the shift
        // ended. If the shift does not end, k leaves the loop at steps + 2 and fails the upper
        // limit.
        int k = 1;
        for (; k <= c.steps + 1; k++) {
            step(3);
            if (IF.GearNo == 3)
                break;
            // The old gear number stays until the ratio has arrived, although the ratio itself is
            // already moving.
            EXPECT_EQ(IF.GearNo, 2);
            EXPECT_NEAR(IF.i, 2.0 + didt * k * 0.001, 1e-9);
            EXPECT_NEAR(IF.rotv_in, IF.i * 10, 1e-9); // torque and speed pass with the ratio under way
        }
        // Two step counts are allowed because the summed ratio may land a rounding error before
        // 1.4 in the last planned step and then needs one more.
        EXPECT_GE(k, c.steps); // the step in which the ratio first passes 1.4
        EXPECT_LE(k, c.steps + 1);
        EXPECT_EQ(IF.GearNo, 3);
        // Compared exactly: at the end of the shift the ratio is set to the table's value, so no
        // overshoot or rounding from the summing remains.
        EXPECT_EQ(IF.i, 1.4);
        EXPECT_EQ(PowerTrain.PowerTrain_IF.GearNo, 3);
    }

    // A new request in the middle restarts from the ratio in force; the old gear is still shown.
    ASSERT_EQ(create(kFiveSpeed), 0);
    preSim(2, 10);
    for (int k = 0; k < 10; k++)
        step(3);
    // Ten steps of -0.012 bring the ratio from 2.0 to 1.88. The new shift gets its full 50 steps
    // from there: (1.0 - 1.88) / 50 is -0.0176, so the next step shows 1.8624.
    const double now = IF.i; // 1.88
    step(4);
    EXPECT_EQ(IF.GearNo, 2);
    EXPECT_NEAR(IF.i, now + (1.0 - now) / 50, 1e-9);
}

TEST_F(GearBox, RequestsStayWithinTheGearsTheBoxHas)
{
    // Each case starts in one gear, requests another and names the gear and ratio that must
    // result. Requests beyond either end stop at the last gear on that side. Without backward
    // gears a negative request counts by its size, so -2 gives gear 2. The lowest int has no
    // positive counterpart in int, and still has to end in the top gear.
    const struct {
        const char *label, *forward, *backward;
        int start, request, gear;
        double ratio;
    } cases[] = {
        {"above the top gear", "3.5\n2.0\n1.4\n1.0", "-3.2", 1, 7, 4, 1.0},
        {"below the reverse gears", "3.5\n2.0\n1.4\n1.0", "-3.2", 1, -3, -1, -3.2},
        {"forward only, backward request", "3.5\n2.0\n1.4\n1.0", nullptr, 1, -2, 2, 2.0},
        {"forward only, above the top", "3.5\n2.0\n1.4\n1.0", nullptr, 1, 7, 4, 1.0},
        {"forward only, the lowest int", "3.5\n2.0\n1.4\n1.0", nullptr, 1, -2147483647 - 1, 4, 1.0},
        {"single gear", "4.1", nullptr, -5, -3, 1, 4.1},
        {"single gear into neutral", "4.1", nullptr, 1, 0, 1, 4.1},
        {"park is a gear number for Manual", "3.5\n2.0", "-3.2", -9, -9, -1, -3.2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The keys are built from scratch and not from kFiveSpeed, since that set would bring a
        // backward table into the forward-only cases.
        Keys keys = {{"PowerTrain.GearBox.Kind", "Manual"}, {"PowerTrain.GearBox.iForwardGears", c.forward}};
        if (c.backward != nullptr)
            keys.push_back({"PowerTrain.GearBox.iBackwardGears", c.backward});
        ASSERT_EQ(create(keys), 0) << problems();
        preSim(c.start, 10);
        // The start request of -5 names no gear of this box, yet the single gear is in before the
        // first step.
        if (c.start == -5) { // a single gear is engaged from the start
            EXPECT_EQ(IF.GearNo, 1);
        }
        // 200 steps are four times the default shift time, so the shift has ended and the ratio
        // can be compared exactly.
        for (int k = 0; k < 200; k++)
            step(c.request);
        EXPECT_EQ(IF.GearNo, c.gear);
        EXPECT_EQ(IF.i, c.ratio);
    }
}

TEST_F(GearBox, SomeShiftsEndAtOnce)
{
    // Into neutral: the input turns freely under its own torque.
    ASSERT_EQ(create(kFiveSpeed), 0);
    preSim(2, 10);
    // Ratio 0 takes effect in this one step instead of being approached over 50.
    step(0, 50);
    EXPECT_EQ(IF.GearNo, 0);
    EXPECT_EQ(IF.i, 0);
    EXPECT_EQ(IF.Trq_out, 0);
    EXPECT_DOUBLE_EQ(IF.Trq_SuppInert, 50);
    // The input starts at 2.0 * 10 = 20 and is accelerated by 50 over the clutch's inertia 0.1
    // plus the gearbox's own 1e-4. In 1 ms that adds about 0.4995.
    EXPECT_DOUBLE_EQ(IF.rotv_in, 20 + 50 / (0.1 + 1e-4) * 0.001);
    // In neutral the output carries just the gearbox's own output inertia; the clutch side is not
    // coupled through a ratio of 0.
    EXPECT_DOUBLE_EQ(IF.Inert_out, 0.05);

    // From a forward gear into the backward gear the ratio moves against the shift's direction.
    preSim(1, 10);
    // Spread over the shift time, the way from 3.5 to -3.2 would take 50 steps of -0.134. The gear
    // is in after one step instead.
    step(-1);
    EXPECT_EQ(IF.GearNo, -1);
    EXPECT_EQ(IF.i, -3.2);

    // Two gears of the same ratio: nothing to run, the shift completes in the same step.
    ASSERT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.iForwardGears", "3.5\n1.5\n1.5"}}), 0);
    preSim(2, 10);
    step(3);
    EXPECT_EQ(IF.GearNo, 3);
    // The same pair in the other direction, so that both upshift and downshift are covered with a
    // ratio difference of 0.
    step(2);
    EXPECT_EQ(IF.GearNo, 2);
}

TEST_F(GearBox, TorqueCrossesTheRatioWithTheGearsEfficiency)
{
    // The forward efficiency table has two lines for five gears. Gears beyond its end use the last
    // line, which is why gear 5, and gear 3 further down, work with 0.95.
    ASSERT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.EtaForwardGears", "0.97\n0.95"},
                                  {"PowerTrain.GearBox.EtaBackwardGears", "0.9"},
                                  {"PowerTrain.GearBox.I_out", "0.02"}}),
              0)
        << problems();
    // Losses always reduce the power that arrives. Driving torque is multiplied by the efficiency:
    // 100 * 3.5 * 0.97 = 339.5 in gear 1. Torque of -100 at forward speed is divided by it: -100 *
    // 2.0 / 0.95 is about -210.5 in gear 2.
    const struct {
        int gear;
        double trqIn, i, eta;
    } cases[] = {{1, 100, 3.5, 0.97}, {2, -100, 2.0, 1 / 0.95}, {5, 100, 0.8, 0.95}, {-1, 100, -3.2, 0.9}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gear);
        preSim(c.gear, 10);
        // Saved between start and step, because the step moves the angle on by the new input speed
        // times 1 ms.
        double rot = IF.rot_in;
        step(c.gear, c.trqIn, 10);
        EXPECT_NEAR(IF.Trq_out, c.trqIn * c.i * c.eta, 1e-9);
        EXPECT_NEAR(IF.i_TrqIn2Out, c.i * c.eta, 1e-12);
        EXPECT_NEAR(IF.rotv_in, 10 * c.i, 1e-12);
        EXPECT_NEAR(IF.rot_in, rot + 10 * c.i * 0.001, 1e-12);
        // Inertia crosses with the square of the ratio and without the efficiency, so the backward
        // gear's negative sign drops out. In gear 1 this is 0.1001 * 12.25 + 0.02 = 1.246225.
        EXPECT_NEAR(IF.Inert_out, (0.1 + 1e-4) * c.i * c.i + 0.02, 1e-12);
        EXPECT_EQ(IF.Trq_SuppInert, 0);
    }
    // An outside ratio is added to the gear's: gear 3 (1.4) reports 1.9 and transmits with it.
    PowerTrain.i_Ext = 0.5;
    preSim(3, 10);
    step(3, 100, 10);
    EXPECT_DOUBLE_EQ(IF.i, 1.9);
    EXPECT_NEAR(IF.Trq_out, 100 * 1.9 * 0.95, 1e-9);

    // One bad line refuses the whole gearbox even if the lines before it are good. An efficiency
    // of exactly 0 is refused too, which matters because torque in the other direction is divided
    // by it.
    for (const char *bad : {"0.97\n0", "1.01"}) {
        EXPECT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.EtaForwardGears", bad}}), -1);
        EXPECT_TRUE(
            capture->has("PowerTrain.GearBox Manual: Forward gear efficiency has to be between 0...1", LogKind_Err))
            << problems();
    }
    EXPECT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.EtaBackwardGears", "0"}}), -1);
    EXPECT_TRUE(capture->has("PowerTrain.GearBox Manual: Backward gear efficiency has to be between 0...1"));
}

TEST_F(GearBox, TablesAreBoundedAndEveryErrorRefusesTheGearBox)
{
    // 42 gears a side is the most a table may have; the cases below show that 43 is refused.
    ASSERT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.iForwardGears", lines(42, 4.5)},
                                  {"PowerTrain.GearBox.iBackwardGears", lines(42, -3)}}),
              0)
        << problems();
    const tPTGearBox_CfgIF &cfg = powerTrain.PTGearBox.CfgIF;
    EXPECT_EQ(cfg.GBKind, PTGBKind_Manual);
    EXPECT_EQ(cfg.nFGears, 42);
    EXPECT_EQ(cfg.nBGears, 42);
    // Index 0 stands for neutral with ratio 0 and gears count from index 1, so the last of 42
    // gears sits at index 42 and the array needs one place more than there are gears.
    EXPECT_EQ(cfg.iFGear[0], 0);
    EXPECT_NEAR(cfg.iFGear[42], 4.5 - 0.41, 1e-9);
    EXPECT_NEAR(cfg.iBGear[1], -3, 1e-9);

    // Each case lays one bad key over the good base set. Some messages are given only in part.
    const struct {
        const char *label;
        Keys more;
        const char *message;
    } cases[] = {
        {"43 forward",
         {{"PowerTrain.GearBox.iForwardGears", lines(43, 4.5)}},
         "PowerTrain.GearBox Manual: Too many gears in table 'PowerTrain.GearBox.iForwardGears' (43, at most 42)"},
        {"43 backward",
         {{"PowerTrain.GearBox.iBackwardGears", lines(43, -3)}},
         "PowerTrain.GearBox Manual: Too many gears in table 'PowerTrain.GearBox.iBackwardGears' (43, at most 42)"},
        {"43 efficiencies",
         {{"PowerTrain.GearBox.EtaForwardGears", lines(43, 0.99)}},
         "PowerTrain.GearBox Manual: Too many gears in table 'PowerTrain.GearBox.EtaForwardGears' (43, at most 42)"},
        {"no forward gears", {{"PowerTrain.GearBox.iForwardGears", ""}}, "'PowerTrain.GearBox.iForwardGears'"},
        {"malformed backward",
         {{"PowerTrain.GearBox.iBackwardGears", "-3.2 abc"}},
         "Wrong number of elements or syntax error in 'PowerTrain.GearBox.iBackwardGears'"},
        {"input inertia",
         {{"PowerTrain.GearBox.I_in", "0"}},
         "Gearbox input inertia isn't allowed to be zero or negative"},
        {"version",
         {{"PowerTrain.GearBox.Kind", "Manual 4"}},
         "PowerTrain.GearBox: Unsupported version (got 4, expected 0..1)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(create(kFiveSpeed, c.more), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << c.message << problems();
        // A refused gearbox must leave no instance in the slot.
        EXPECT_EQ(powerTrain.PTGearBox.Inst, nullptr);
    }
}

TEST_F(GearBox, StartSetsGearAndSpeeds)
{
    ASSERT_EQ(create(kFiveSpeed), 0);
    PowerTrain.i_Ext = 0.3; // not applied at the start
    // The input speed is 2.0 * 10 = 20. With the outside ratio counted in, it would be 23.
    EXPECT_EQ(preSim(2, 10), 0);
    EXPECT_EQ(IF.GearNo, 2);
    EXPECT_EQ(IF.i, 2.0);
    EXPECT_EQ(IF.rotv_out, 10);
    EXPECT_EQ(IF.rotv_in, 20);
}

TEST_F(GearBox, ParkLockHoldsTheOutputShaftFromWhereItEngaged)
{
    // No park lock keys are set yet, so this instance works with its default stiffness and
    // damping.
    tParkLock *pl = ParkLock_New(inf, "PowerTrain.GearBox.", "PowerTrain.GearBox Auto");
    ASSERT_NE(pl, nullptr);
    tPTGearBox_IF g{};
    // Captures pl by reference, so after pl is assigned again below, the same lambda works on the
    // new lock. The interface record is a local one; the gearbox slot takes no part.
    auto at = [&](int request, double rot, double rotv) {
        g.set_parkBrake = request;
        g.rot_out = rot;
        g.rotv_out = rotv;
        return ParkLock_Calc(pl, &g);
    };
    // The first call with a request stores the present angle 10 as the anchor, hence no torque
    // yet.
    EXPECT_EQ(at(1, 10, 0), 0);
    // The lock acts as a spring with a damper against the motion: 0.01 away from the anchor gives
    // -30, a stiffness of 3000, and a speed of 1 adds another -100.
    EXPECT_NEAR(at(1, 10.01, 0), -30, 1e-9);
    EXPECT_NEAR(at(1, 10.01, 1), -30 - 100, 1e-9);
    EXPECT_EQ(at(0, 10.01, 1), 0);
    EXPECT_EQ(at(1, 20, 0), 0); // anchored anew
    EXPECT_NEAR(at(1, 19.99, 0), 30, 1e-9);
    // Measured from the old anchor at 20, this angle would give -3000; 0 shows that the anchor has
    // moved to 21.
    EXPECT_EQ(at(2, 21, 0), 0); // a changed request anchors anew too
    ParkLock_Delete(pl);

    key("PowerTrain.GearBox.ParkLock.c", "1000");
    key("PowerTrain.GearBox.ParkLock.d", "0");
    pl = ParkLock_New(inf, "PowerTrain.GearBox.", "PowerTrain.GearBox Auto");
    // This call sets the anchor at 0. The next one gives -1000 * 0.01 = -10, and its speed of 5
    // adds nothing because the damping key is 0.
    at(1, 0, 0);
    EXPECT_NEAR(at(1, 0.01, 5), -10, 1e-9);
    ParkLock_Delete(pl);
}

// The dual-clutch and the continuously variable gearbox sit behind an engine only: as the gearbox
// of an electric motor (key suffix "M", "M1", ...) they are refused before reading a key.
TEST_F(GearBox, EngineOnlyKindsAreRefusedAsAMotorsGearBox)
{
    for (const char *kind : {"DCT", "CVT"}) {
        SCOPED_TRACE(kind);
        const std::string value = std::string(kind) + " 1";
        // GearBoxM_New and GearBoxM_Delete take the motor's number, so small lambdas fix it to 1.
        // It has to match the "M1" in the key and the index into PTGearBoxM below.
        EXPECT_EQ(createWith([](tInfos *i) { return GearBoxM_New(i, 1); }, [] { GearBoxM_Delete(1); },
                             {{"PowerTrain.GearBoxM1.Kind", value}}, {}),
                  -1);
        // The message names the component without the motor suffix, although the kind was read
        // from PowerTrain.GearBoxM1.
        EXPECT_TRUE(capture->has(("PowerTrain.GearBox " + std::string(kind) + ": " + kind +
                                  " model can only be used together with an engine")
                                     .c_str(),
                                 LogKind_Err))
            << problems();
        EXPECT_EQ(powerTrain.PTGearBoxM[1].Inst, nullptr);
    }
}

TEST_F(GearBox, NoGearBoxIsARigidConnection)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "NoGearBox 1"}}), 0);
    const tPTGearBox_CfgIF &cfg = powerTrain.PTGearBox.CfgIF;
    EXPECT_EQ(cfg.GBKind, PTGBKind_NoGearBox);
    EXPECT_EQ(cfg.nFGears, 1);
    EXPECT_EQ(cfg.iFGear[1], 1);
    EXPECT_EQ(cfg.nBGears, 0);
    // The requested gear 3 does not exist here: the start reports gear 1 and passes the speed on
    // unchanged.
    EXPECT_EQ(preSim(3, 12), 0);
    EXPECT_EQ(IF.GearNo, 1);
    EXPECT_EQ(IF.rotv_in, 12);
    // Even a request for neutral leaves the connection closed, and torque, speed and inertia pass
    // with ratio 1. The inertia stays at exactly 0.1, so this kind adds none of its own.
    for (int target : {0, 3, -1}) {
        double rot = IF.rot_in;
        step(target, 80, 15);
        EXPECT_EQ(IF.GearNo, 1);
        EXPECT_EQ(IF.Trq_out, 80);
        EXPECT_EQ(IF.rotv_in, 15);
        EXPECT_EQ(IF.Inert_out, 0.1);
        EXPECT_DOUBLE_EQ(IF.rot_in, rot + 0.015);
    }
}

TEST_F(GearBox, DvaRatioIsWrittenFromOutside)
{
    // Unlike "Manual", this kind is still created with a bad input inertia. The error is logged
    // and 1e-4 is used in its place, as the free-running speed below shows.
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "DVA"}, {"PowerTrain.GearBox.I_in", "0"}}), 0);
    EXPECT_TRUE(capture->has("Gearbox input inertia isn't allowed to be zero or negative", LogKind_Err));
    const tPTGearBox_CfgIF &cfg = powerTrain.PTGearBox.CfgIF;
    EXPECT_EQ(cfg.nFGears, 5);
    EXPECT_EQ(cfg.iFGear[1], 3.4);
    EXPECT_EQ(cfg.nBGears, 1);
    EXPECT_EQ(cfg.iBGear[1], -4);
    EXPECT_EQ(cfg.GBKind, PTGBKind_Manual);

    // Cleared so that the speed after the step comes from this step's torque alone: 50 / 0.1001 *
    // 0.001, about 0.4995.
    IF.rotv_in = 0;
    step(3, 50, 10); // ratio 0 until written: the input turns freely
    EXPECT_EQ(IF.i, 0);
    EXPECT_EQ(IF.Trq_out, 0);
    EXPECT_DOUBLE_EQ(IF.rotv_in, 50 / (0.1 + 1e-4) * 0.001);
    setQuant("PT.GearBox.DVA.i", 2.5);
    step(3, 50, 10);
    EXPECT_EQ(IF.i, 2.5);
    // The written ratio counts at once and without loss: 50 * 2.5 = 125, while the requested gear
    // 3 has no influence on it.
    EXPECT_EQ(IF.Trq_out, 125);
    EXPECT_EQ(IF.rotv_in, 25);
    EXPECT_DOUBLE_EQ(IF.Inert_out, 2.5 * 2.5 * (0.1 + 1e-4) + 0.05);
    // The start keeps the ratio written earlier, 2.5 * 4 = 10, and reports gear 1 although neutral
    // was asked for.
    EXPECT_EQ(preSim(0, 4), 0);
    EXPECT_EQ(IF.GearNo, 1);
    EXPECT_EQ(IF.rotv_in, 10);
    GearBox_Delete();
    setQuant("PT.GearBox.DVA.i", 1); // the name outlives the instance

    // A gear count beyond the table is cut to 42 with a warning; the gearbox is still created.
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "DVA"}, {"PowerTrain.GearBox.nForwardGears", "50"}}), 0);
    EXPECT_TRUE(capture->has("PowerTrain.GearBox DVA: Wrong number of gears (50 forward, 1 backward; 0 .. 42 each), "
                             "42 and 1 are used",
                             LogKind_Warn))
        << problems();
    EXPECT_EQ(cfg.nFGears, 42);
}

TEST_F(GearBox, DummyReportsAFixedGearAndRatioOnly)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "Dummy"}}), 0);
    const tPTGearBox_CfgIF &cfg = powerTrain.PTGearBox.CfgIF;
    EXPECT_EQ(cfg.nFGears, 1);
    EXPECT_EQ(cfg.iFGear[1], 3);
    EXPECT_EQ(cfg.nBGears, 1);
    EXPECT_EQ(cfg.iBGear[1], -4);
    EXPECT_EQ(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup], nullptr);
    // Marker values: they must still be there after the step, which shows that this kind leaves
    // torque, speed and inertia to whoever else writes them.
    IF.Trq_out = 7;
    IF.rotv_in = 8;
    IF.Inert_out = 9;
    step(2, 100, 50);
    EXPECT_EQ(IF.GearNo, 0);
    EXPECT_EQ(IF.i, 3);
    EXPECT_EQ(IF.Trq_out, 7);
    EXPECT_EQ(IF.rotv_in, 8);
    EXPECT_EQ(IF.Inert_out, 9);
}

TEST_F(GearBox, ShiftQuantitiesOnRequest)
{
    ASSERT_EQ(create(kFiveSpeed), 0);
    // The shift's inner quantities are declared on request only. The request therefore comes
    // first, then the gearbox is created again and declares them.
    EXPECT_FALSE(declared("PT.GearBox.Man.didt"));
    addQuants("GearBox-Manual");
    ASSERT_EQ(create(kFiveSpeed), 0);
    GearBox_DeclQuants();
    preSim(2, 10);
    step(3);
    // From gear 2 to gear 3 this is (1.4 - 2.0) / 0.05 s = -12 per second. SwitchNGears is 1 for
    // one gear up, and iGear is the ratio the shift is heading for, not the present 1.988.
    EXPECT_NEAR(quant("PT.GearBox.Man.didt"), -12, 1e-5);
    EXPECT_EQ(quant("PT.GearBox.Man.SwitchNGears"), 1);
    EXPECT_NEAR(quant("PT.GearBox.Man.iGear"), 1.4, 1e-6);
    EXPECT_NEAR(quant("PT.GearBox.i"), 2.0 - 0.012, 1e-6);
    GearBox_Delete();
    EXPECT_EQ(quant("PT.GearBox.Man.SwitchNGears"), 0); // on a placeholder now
}

// The model-check summaries of the kinds, as the design file receives them.
TEST_F(GearBox, ModelCheckSummaries)
{
    ASSERT_EQ(create(kFiveSpeed, {{"PowerTrain.GearBox.I_out", "0.04"}}), 0);
    // Calls a kind's model check directly from its operation table, so each component writes its
    // own block and the test decides the order of the blocks.
    auto check = [](const tPTKindOps9 &k, void *inst) {
        return reinterpret_cast<tPTGearBox_ModelCheckFunc>(k.Op[PTOp_ModelCheck])(inst, nullptr);
    };
    EXPECT_EQ(check(powerTrain.PTGearBox.Kind, powerTrain.PTGearBox.Inst), -1); // no design file
    key("PowerTrain.Clutch.Kind", "Manual");
    key("PowerTrain.Engine.Kind", "Linear");
    key("PowerTrain.Engine.PowerRatio", "150");
    key("PowerTrain.Engine.I", "0.15");
    ASSERT_EQ(Clutch_New(inf), 0);
    ASSERT_EQ(Engine_New(inf), 0);
    // Opened once the components exist and before their checks, since a check without an open file
    // returns -1. The blocks then follow the order of the three calls below.
    openDesignFile();
    EXPECT_EQ(check(powerTrain.PTEngine.Kind, powerTrain.PTEngine.Inst), 0);
    EXPECT_EQ(check(powerTrain.PTClutch.Kind, powerTrain.PTClutch.Inst), 0);
    EXPECT_EQ(check(powerTrain.PTGearBox.Kind, powerTrain.PTGearBox.Inst), 0);
    // The text is compared as a whole, so column widths, the seven decimals and the gear counts in
    // brackets are all fixed by it. Values without a key, such as the clutch inertias, appear with
    // their defaults.
    EXPECT_EQ(designText(), "### Engine.Kind = Linear\n"
                            "Engine.I =                 0.1500000\n"
                            "\n"
                            "### Clutch.Kind = Manual\n"
                            "Clutch.I_in =              0.0001000\n"
                            "Clutch.I_out =             0.0001000\n"
                            "\n"
                            "### GearBox.Kind = Manual\n"
                            "GearBox.I_in =             0.0001000\n"
                            "GearBox.I_out =            0.0400000\n"
                            "Ratio forward  gears [5]:    3.5000000   2.0000000   1.4000000   1.0000000   0.8000000\n"
                            "Ratio backward gears [1]:   -3.2000000\n"
                            "\n");
}

} // namespace
