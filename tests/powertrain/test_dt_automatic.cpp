// Tests of the torque converter (the clutch kind "Converter" and the converter inside "Auto_Conv")
// against hand values of its characteristics, and of the stepped automatic gearboxes "Automatic"
// and "Auto_Conv".
#include "dt_test_util.h"

#include <cmath>
#include <string>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

// k_E 8e-5 at stall falling to 5e-5 at half speed and 0 at the coupling point; torque ratio 2 at
// stall, 1.8 at half speed, 1 from the coupling point 0.85 on.
const Keys kConverter = {{"PowerTrain.Clutch.Kind", "Converter 0"},
                         {"PowerTrain.Clutch.Adjust", "1"},
                         {"PowerTrain.Clutch.k_E", "0 8e-5\n0.5 5e-5\n1 0"},
                         {"PowerTrain.Clutch.mue", "0 2\n0.5 1.8\n0.85 1\n1 1"}};

// Fixture that calls the kind's calc operation on an interface struct filled by hand instead of
// going through Clutch_Calc, so a test chooses speeds, angles and lock-up position itself. Results
// are read from that struct and from the PT.C.Conv quantities.
class Converter : public DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        // The diagnostic quantities have to be requested before the clutch is created, because it
        // is creation that declares them.
        addQuants("Clutch-Converter");
    }
    // Keys in more come after the valid set and take precedence over it, so a test can add a key
    // or replace a single one, such as k_E.
    int create(const Keys &more = {})
    {
        return createWith(
            Clutch_New, [] { Clutch_Delete(); }, kConverter, more);
    }
    // One step of the kind with pump speed wp, turbine speed wt and the lock-up position pos.
    tPTClutch_IF step(double wp, double wt, double pos = 1, double trqIn = 0, double dt = 0.001)
    {
        // Value initialisation zeroes the angles and outputs, so nothing in the interface carries
        // over from an earlier step; only the instance behind it persists.
        tPTClutch_IF c{};
        c.Pos = pos;
        c.Inert_in = 0.1;
        c.rotv_in = wp;
        c.rotv_out = wt;
        c.Trq_in = trqIn;
        // The operation table stores untyped function pointers; the cast must name exactly the
        // signature the kind registered for PTOp_Calc.
        auto calc = reinterpret_cast<tPTClutch_CalcFunc>(powerTrain.PTClutch.Kind.Op[PTOp_Calc]);
        calc(powerTrain.PTClutch.Inst, &c, dt);
        return c;
    }
};

TEST_F(Converter, PumpAndTurbineTorquesFollowTheCharacteristics)
{
    ASSERT_EQ(create(), 0) << problems();
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Converter);
    struct Case {
        const char *what;
        double wp, wt, nu, pump, turbine;
    } cases[] = {
        {"stall: ratio 0, torque ratio 2", 200, 0, 0, 8e-5 * 40000, 2 * 8e-5 * 40000},
        {"half speed", 200, 100, 0.5, 2, 3.6},
        {"turbine overruns: it drives the pump", 100, 150, 2.0 / 3,
         (1.8 - 0.8 * (2.0 / 3 - 0.5) / 0.35) * -(5e-5 * 2 / 3) * 22500, -(5e-5 * 2 / 3) * 22500},
        {"opposite signs count as stall", 200, -50, 0, 8e-5 * 40000, 2 * 8e-5 * 40000},
        {"at rest", 0, 0, 0, 0, 0},
        // The signed speeds decide which side drives: turning backwards, the turbine at -100 is
        // ahead of the pump at -200 and drives it.
        {"both backwards, the turbine ahead: it drives the pump", -200, -100, 0.5, 1.8 * -5e-5 * 10000, -5e-5 * 10000},
        {"rolling back faster than the pump turns: the pump still drives", 50, -100, 0, 8e-5 * 2500, 2 * 8e-5 * 2500},
        {"pump at rest, turbine turned backwards: no torque", 0, -50, 0, 0, 0},
        {"beyond the coupling point the torque passes unchanged", 200, 190, 0.95, 5e-6 * 40000, 5e-6 * 40000},
    };
    // The ratio is the slower speed over the faster one, and the capacity is multiplied by the
    // square of the driving side's speed. At 200 and 100 rad/s that is 0.5, so the pump takes 5e-5
    // * 200^2 = 2 Nm and the turbine gives 1.8 * 2 = 3.6 Nm. When the turbine overruns at 150
    // against 100, the ratio is 2/3, k_E interpolates to 3.33e-5 and the turbine carries -0.75 Nm;
    // the torque ratio of about 1.42 then applies to the pump, giving about -1.06 Nm.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const tPTClutch_IF out = step(c.wp, c.wt);
        EXPECT_NEAR(quant("PT.C.Conv.w_ratio"), c.nu, 1e-6);
        // The tolerance is relative, since the torques run up to 6.4 Nm; the 1e-9 keeps it above
        // zero for the cases that expect no torque.
        EXPECT_NEAR(quant("PT.C.Conv.Trq_in"), c.pump, 1e-5 * std::fabs(c.pump) + 1e-9);
        EXPECT_NEAR(quant("PT.C.Conv.Trq_out"), c.turbine, 1e-5 * std::fabs(c.turbine) + 1e-9);
        EXPECT_NEAR(out.Trq_out, c.turbine, 1e-5 * std::fabs(c.turbine) + 1e-9); // lock-up open
        EXPECT_NEAR(out.i_TrqIn2Out, quant("PT.C.Conv.mue"), 1e-12);
    }
}

// A running engine of 100 Nm against a held turbine settles where the pump absorbs its torque,
// k_E(0) wp^2 = 100, and the turbine passes the stall torque ratio times that.
TEST_F(Converter, StallSpeedAndStallTorqueRatio)
{
    ASSERT_EQ(create(), 0) << problems();
    // One struct is kept over all steps, because calc writes the new pump speed back into it. The
    // turbine counts as held because rotv_out is left at zero.
    tPTClutch_IF c{};
    c.Pos = 1;
    c.Inert_in = 0.15;
    c.Trq_in = 100;
    auto calc = reinterpret_cast<tPTClutch_CalcFunc>(powerTrain.PTClutch.Kind.Op[PTOp_Calc]);
    // 20 s of simulated time. With 0.15 kgm^2 alone the speed rises from rest with a time constant
    // of about 0.15 / sqrt(8e-5 * 100) = 1.7 s, so it has settled long before the end.
    for (int k = 0; k < 20000; k++)
        calc(powerTrain.PTClutch.Inst, &c, 0.001);
    // sqrt(100 / 8e-5) is about 1118 rad/s.
    EXPECT_NEAR(c.rotv_in, std::sqrt(100 / 8e-5), 0.5);
    EXPECT_NEAR(c.Trq_out, 200, 0.1);
    // At equilibrium the pump absorbs the whole engine torque, so none is left to accelerate the
    // inertia.
    EXPECT_NEAR(c.Trq_SuppInert, 0, 0.1);
}

TEST_F(Converter, LockUpSpringStartsWithoutPreloadAndBlendsTheRatio)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.LockUp.c", "1000"}, {"PowerTrain.Clutch.LockUp.d", "50"}}), 0);
    tPTClutch_IF c{};
    c.Inert_in = 0.1;
    // The angles start 2 rad apart on purpose: a spring measuring the absolute difference would
    // show 1000 * 2 = 2000 Nm as soon as the lock-up begins to close.
    c.rot_in = 3;
    c.rot_out = 1;
    c.rotv_in = c.rotv_out = 100;
    auto calc = reinterpret_cast<tPTClutch_CalcFunc>(powerTrain.PTClutch.Kind.Op[PTOp_Calc]);
    c.Pos = 1;
    calc(powerTrain.PTClutch.Inst, &c, 0.001); // open: the anchors follow the angles
    EXPECT_EQ(quant("PT.C.Conv.Trq_Spring"), 0);
    // Half-way to the disconnect position: half the spring-damper, half the hydraulic ratio.
    c.Pos = 0.45;
    c.rotv_out = 100;
    // Taken before the call, because calc overwrites the pump speed with the one at the end of the
    // step, while the spring-damper torque belongs to the state at its start.
    const double rotIn = c.rot_in, rotOut = c.rot_out, wp = c.rotv_in;
    calc(powerTrain.PTClutch.Inst, &c, 0.001);
    const double twist = (rotIn - 3) - (rotOut - 1); // from the angles of the last open step
    EXPECT_NEAR(quant("PT.C.Conv.Trq_Spring"), 0.5 * (1000 * twist + 50 * (wp - 100)), 1e-3);
    EXPECT_NEAR(c.i_TrqIn2Out, 0.5 * quant("PT.C.Conv.mue") + 0.5, 1e-12);
    // With the lock-up fully closed the hydraulic ratio has no weight left, so the result is
    // exactly 1.
    c.Pos = 0;
    calc(powerTrain.PTClutch.Inst, &c, 0.001);
    EXPECT_EQ(c.i_TrqIn2Out, 1);
}

TEST_F(Converter, RefusesBrokenCharacteristics)
{
    struct Case {
        const char *what;
        Keys keys;
        const char *message;
    } cases[] = {
        {"too few rows",
         {{"PowerTrain.Clutch.k_E", "0 1e-4\n1 0"}},
         "No or too few values for 'PowerTrain.Clutch.k_E'"},
        {"ratio above 1",
         {{"PowerTrain.Clutch.k_E", "0 1e-4\n0.5 5e-5\n1.2 0"}},
         "x values outside [0 .. 1] for 'PowerTrain.Clutch.k_E'"},
        {"no stall value",
         {{"PowerTrain.Clutch.k_E", "0.1 1e-4\n0.5 5e-5\n1 0"}},
         "Found no values for x=0 for 'PowerTrain.Clutch.k_E'"},
        {"ends before the coupling",
         {{"PowerTrain.Clutch.k_E", "0 1e-4\n0.5 5e-5\n0.95 0"}},
         "Found no values for x=1 for 'PowerTrain.Clutch.k_E'"},
        {"capacity left at ratio 1",
         {{"PowerTrain.Clutch.k_E", "0 1e-4\n0.5 5e-5\n1 1e-6"}},
         "y(1)=1e-06 must be zero for 'PowerTrain.Clutch.k_E'"},
        {"flat last segment",
         {{"PowerTrain.Clutch.k_E", "0 1e-4\n0.9 0\n1 0"}},
         "Negative derivation expected for 'PowerTrain.Clutch.k_E', got dy/dx(1.0000)=0"},
        {"rising last segment, by Adjust",
         {{"PowerTrain.Clutch.Adjust", "-1"}},
         "Negative derivation expected for 'PowerTrain.Clutch.k_E', got dy/dx(1.0000)=0.0001"},
        {"torque ratio of two rows",
         {{"PowerTrain.Clutch.mue", "0 2\n1 1"}},
         "No or too few values for 'PowerTrain.Clutch.mue'"},
        {"no Adjust", {{"PowerTrain.Clutch.Adjust", ""}}, "PowerTrain.Clutch.Adjust"},
    };
    // Each case changes one key of a valid set, so the message can be traced to that key. With
    // Adjust -1 the curve is negated and its last segment climbs from -5e-5 at 0.5 to 0 at 1,
    // which is the slope 0.0001 in the message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(create(c.keys), -1);
        EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
        // A refused creation must leave no instance behind.
        EXPECT_EQ(powerTrain.PTClutch.Inst, nullptr);
    }
}

// Automatic gearboxes

const Keys kAutoGears = {{"PowerTrain.GearBox.iForwardGears", "3.5\n2.1\n1.4\n1.0\n0.8"},
                         {"PowerTrain.GearBox.iBackwardGears", "-3.2"}};

// Fixture for gearboxes with five forward gears and one reverse gear. The start set-up writes into
// PowerTrain.GearBox_IF, the same interface GearBox_Calc steps, so a test can set a state with
// preSim and continue from it.
class AutoGearBox : public DTTest {
protected:
    int create(const Keys &more)
    {
        return createWith(
            GearBox_New, [] { GearBox_Delete(); }, kAutoGears, more);
    }
    int preSim(int gear, double rotvOut, double clutchPos, double rotvIn)
    {
        // Positional initialisation: the order has to match the members of tPTGearBox_PreSimIF.
        tPTGearBox_PreSimIF pre{gear, rotvOut, clutchPos, rotvIn};
        auto f = reinterpret_cast<tPTGearBox_PreSimSetupFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_PreSimSetup]);
        return f(powerTrain.PTGearBox.Inst, &pre, &PowerTrain.GearBox_IF);
    }
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
};

TEST_F(AutoGearBox, AutomaticTakesOnlyAConverterInFront)
{
    struct Case {
        const char *clutch;
        int result;
    } cases[] = {{"Converter 1", 0}, {"Converter", 0}, {"Closed", -1}, {"Converter2", -1}};
    // The version number after the kind is optional, but the name must match as a whole:
    // "Converter2" is refused although it begins with "Converter".
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clutch);
        EXPECT_EQ(create({{"PowerTrain.GearBox.Kind", "Automatic 1"}, {"PowerTrain.Clutch.Kind", c.clutch}}), c.result);
        if (c.result == 0) {
            EXPECT_EQ(powerTrain.PTGearBox.CfgIF.GBKind, PTGBKind_AutoWithManual);
        }
        // Checked in both directions: the message must appear on refusal and must be absent when
        // the clutch is accepted.
        EXPECT_EQ(
            capture->has("PowerTrain.GearBox Automatic: With Automatic-GearBox, the Clutch 'Converter' must be taken",
                         LogKind_Err),
            c.result != 0)
            << problems();
    }
    EXPECT_EQ(create({{"PowerTrain.GearBox.Kind", "Automatic 1"}}), -1); // no clutch kind at all
}

// The clutch's own file names its kind; the gearbox's handle holds no clutch kind then.
TEST_F(AutoGearBox, AutomaticFindsTheConverterInTheClutchFile)
{
    miscFile("Conv", "FileIdent = Velmotra-PTClutch-Converter 0\n");
    miscFile("Dry", "FileIdent = Velmotra-PTClutch-Manual 0\n");
    // No Clutch.Kind key is given here, so the kind can only come from the FileIdent of the named
    // file.
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "Automatic 1"}, {"PowerTrain.Clutch.FName", "Conv"}}), 0)
        << problems();
    EXPECT_EQ(create({{"PowerTrain.GearBox.Kind", "Automatic 1"}, {"PowerTrain.Clutch.FName", "Dry"}}), -1);
    EXPECT_TRUE(capture->has("the Clutch 'Converter' must be taken", LogKind_Err)) << problems();
}

TEST_F(AutoGearBox, AutomaticStartsParkedInNeutralAndHoldsWithTheParkLock)
{
    ASSERT_EQ(create({{"PowerTrain.GearBox.Kind", "Automatic 1"},
                      {"PowerTrain.Clutch.Kind", "Converter"},
                      {"PowerTrain.GearBox.ParkLock.c", "3000"},
                      {"PowerTrain.GearBox.ParkLock.d", "0"}}),
              0)
        << problems();
    // Gear -9 requests the parked start; it is reported as gear 0 with ratio 0, even though an
    // output speed of 5 rad/s is passed in.
    ASSERT_EQ(preSim(-9, 5, 1, 80), 0);
    EXPECT_EQ(IF.GearNo, 0);
    EXPECT_EQ(IF.i, 0);
    // In gear 1 with the park request set while rolling, the lock adds its torque.
    PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = 1;
    PowerTrain.TransmCU_IF.GearBoxOut.set_ParkBrake = 1;
    PowerTrain.Clutch_IF.Trq_out = 10;
    // The lock engages at this output angle, which becomes the zero point of its spring; as long
    // as the angle stays at 1 the lock adds no torque.
    IF.rot_out = 1;
    IF.rotv_out = 0;
    // The gear is reported only once the shift has finished, so the loop waits for it, with a
    // limit of 200 ms in case it never arrives.
    for (int k = 0; k < 200 && IF.GearNo != 1; k++)
        GearBox_Calc(0.001);
    ASSERT_EQ(IF.GearNo, 1);
    IF.rot_out = 1.01;
    GearBox_Calc(0.001);
    // The clutch torque gives 10 * 3.5 = 35 Nm and the lock, twisted by 0.01 rad, takes 30 Nm of
    // it, leaving 5 Nm. Damping is set to 0 so that only the spring counts.
    EXPECT_NEAR(IF.Trq_out, 10 * 3.5 - 3000 * 0.01, 1e-9);
}

const Keys kAutoConv = {{"PowerTrain.GearBox.Kind", "Auto_Conv 1"},
                        {"PowerTrain.GearBox.Conv.Adjust", "1"},
                        {"PowerTrain.GearBox.Conv.k_E", "0 8e-5\n0.5 5e-5\n1 0"},
                        {"PowerTrain.GearBox.Conv.mue", "0 2\n0.5 1.8\n0.85 1\n1 1"}};

TEST_F(AutoGearBox, AutoConvDrivesTheGearsThroughItsConverter)
{
    addQuants("GearBox-Auto_Conv");
    Keys keys = kAutoConv;
    // Together with the 0.05 of Clutch_IF.Inert_out set below, this makes the 0.1 kgm^2 that the
    // pump torque accelerates.
    keys.push_back({"PowerTrain.GearBox.Conv.I_in", "0.05"});
    ASSERT_EQ(create(keys), 0) << problems();
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.ClKind, PTClKind_Converter);
    EXPECT_EQ(powerTrain.PTGearBox.CfgIF.GBKind, PTGBKind_AutoWithManual);
    // Parked start in neutral with the converter open: the pump runs at the start's input speed.
    ASSERT_EQ(preSim(-9, 0, 1, 200), 0);
    EXPECT_EQ(IF.GearNo, 0);
    EXPECT_EQ(IF.ClutchOut.rotv_in, 200);
    EXPECT_EQ(IF.rotv_in, 200);

    // In gear 2 at turbine 100 rad/s (output 100 / 2.1), pump 200 rad/s, lock-up open: pump torque
    // 2 Nm, turbine 3.6 Nm, and 3.6 * 2.1 at the output.
    ASSERT_EQ(preSim(2, 100 / 2.1, 1, 200), 0);
    EXPECT_NEAR(IF.ClutchOut.rotv_out, 100, 1e-9);
    // The target equals the gear set by preSim, so no shift starts and the ratio stays at 2.1
    // during the step.
    PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = 2;
    PowerTrain.TransmCU_IF.GearBoxOut.Clutch.Pos = 1;
    PowerTrain.TransmCU_IF.GearBoxOut.set_ParkBrake = 0;
    // Clutch_IF is the clutch in front of the gearbox, which feeds the pump; the converter inside
    // reports through IF.ClutchOut.
    PowerTrain.Clutch_IF.Trq_out = 12;
    PowerTrain.Clutch_IF.Inert_out = 0.05;
    GearBox_Calc(0.001);
    EXPECT_NEAR(quant("PT.GearBox.Auto_Conv.Conv.Trq_in"), 2, 1e-5);
    EXPECT_NEAR(quant("PT.GearBox.Auto_Conv.Conv.Trq_out"), 3.6, 1e-5);
    EXPECT_NEAR(IF.ClutchOut.Trq_out, 3.6, 1e-5);
    EXPECT_NEAR(IF.Trq_out, 3.6 * 2.1, 1e-4);
    // Of the 12 Nm coming in, the pump absorbs 2, so 10 Nm on 0.1 kgm^2 raise the speed by 0.1
    // rad/s within 1 ms.
    EXPECT_NEAR(IF.rotv_in, 200 + (12 - 2) / 0.1 * 0.001, 1e-5); // pump: engine side + converter inertia
    EXPECT_NEAR(IF.ClutchOut.i_TrqIn2Out, 1.8, 1e-6);
    // Inertia on the turbine side counts at the output with the ratio squared: 2e-4 * 4.41 =
    // 8.82e-4, plus 0.05 that is not scaled.
    EXPECT_NEAR(IF.Inert_out, (1e-4 + 1e-4) * 2.1 * 2.1 + 0.05, 1e-12);
}

TEST_F(AutoGearBox, AutoConvRefusesBrokenConverterKeys)
{
    Keys keys = kAutoConv;
    // The list now holds k_E twice, and the later entry wins.
    keys.push_back({"PowerTrain.GearBox.Conv.k_E", "0 8e-5\n0.5 5e-5\n0.95 0"});
    EXPECT_EQ(create(keys), -1);
    EXPECT_TRUE(capture->has("PowerTrain.GearBox Auto_Conv: Found no values for x=1 for 'PowerTrain.GearBox.Conv.k_E'",
                             LogKind_Err))
        << problems();
    // Start again from the valid set, so that the output inertia is the only broken key.
    keys = kAutoConv;
    keys.push_back({"PowerTrain.GearBox.Conv.I_out", "0"});
    EXPECT_EQ(create(keys), -1);
    EXPECT_TRUE(capture->has("GearBox converter output inertia isn't allowed to be zero or negative, key "
                             "'PowerTrain.GearBox.Conv.I_out' = 0",
                             LogKind_Err));
}

} // namespace
