// Tests of the clutch kinds through the clutch slot: "Open", "Closed", "DVA" and the friction
// clutch "Manual" with its pseudo-tanh friction, its stick spring and its capacity. Expected values
// are worked out from the kinds' formulas.
#include "dt_test_util.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using dttest::DTTest;

namespace {

using dttest::Keys;

class Clutch : public DTTest {
protected:
    int create(const Keys &keys)
    {
        return createWith(Clutch_New, [] { Clutch_Delete(); }, keys, {});
    }
    // Engine torque and inertia in, gearbox side at (rotOut, rotvOut); one step.
    const tPTClutch_IF &step(double pos, double trqIn, double rotvOut, double rotOut = 0, double dt = 0.001)
    {
        PowerTrain.TransmCU_IF.ClutchOut.Pos = pos;
        PowerTrain.Engine_IF.Trq = trqIn;
        PowerTrain.Engine_IF.Inert = 0.1;
        PowerTrain.GearBox_IF.rotv_in = rotvOut;
        PowerTrain.GearBox_IF.rot_in = rotOut;
        Clutch_Calc(dt);
        return PowerTrain.Clutch_IF;
    }
    int preSim(double rotvEngine)
    {
        tPTClutch_PreSimIF pre{1, rotvEngine};
        auto f = reinterpret_cast<tPTClutch_PreSimSetupFunc>(powerTrain.PTClutch.Kind.Op[PTOp_PreSimSetup]);
        return f != nullptr ? f(powerTrain.PTClutch.Inst, &pre, &PowerTrain.Clutch_IF) : -99;
    }
    tPTClutch_IF &IF = PowerTrain.Clutch_IF;
};

TEST_F(Clutch, OpenLetsTheEngineRunFreeAndClosedIsRigid)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Open"}, {"PowerTrain.Clutch.I_out", "0.02"}}), 0);
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Open);
    step(0, 10, 50); // a = 10 / 0.1
    EXPECT_DOUBLE_EQ(IF.rotv_in, 0.1);
    EXPECT_DOUBLE_EQ(IF.rot_in, 0.0001);
    EXPECT_DOUBLE_EQ(IF.Trq_SuppInert, 10);
    EXPECT_EQ(IF.Trq_out, 0);
    EXPECT_EQ(IF.i_TrqIn2Out, 0);
    EXPECT_EQ(IF.Inert_out, 0.02);

    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Closed 1"},
                      {"PowerTrain.Clutch.I_in", "0.01"},
                      {"PowerTrain.Clutch.I_out", "0.02"}}),
              0);
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Closed);
    step(0.5, 250, 80, 7);
    EXPECT_EQ(IF.rotv_in, 80);
    EXPECT_EQ(IF.rot_in, 7);
    EXPECT_EQ(IF.Trq_out, 250);
    EXPECT_EQ(IF.i_TrqIn2Out, 1);
    EXPECT_DOUBLE_EQ(IF.Inert_out, 0.1 + 0.01 + 0.02);
}

TEST_F(Clutch, DvaTransmitsTheTorqueWrittenFromOutside)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "DVA"}, {"PowerTrain.Clutch.ClKind", "Converter"}}), 0) << problems();
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Converter);
    setQuant("PT.Clutch.DVA.Trq_A2B", 50);
    step(0, 100, 0);
    EXPECT_EQ(IF.Trq_out, 50);
    EXPECT_DOUBLE_EQ(IF.i_TrqIn2Out, 0.5);
    EXPECT_DOUBLE_EQ(IF.rotv_in, 50 / (0.1 + 1e-4) * 0.001);
    EXPECT_DOUBLE_EQ(IF.Trq_SuppInert, 50);
    step(0, 0.005, 0); // too little input torque for a ratio: it keeps the last one
    EXPECT_DOUBLE_EQ(IF.i_TrqIn2Out, 0.5);
    Clutch_Delete();
    setQuant("PT.Clutch.DVA.Trq_A2B", 1); // the name outlives the instance

    EXPECT_EQ(create({{"PowerTrain.Clutch.Kind", "DVA"}, {"PowerTrain.Clutch.ClKind", "Open"}}), -1);
    EXPECT_TRUE(capture->has("Open as clutch kind is not supported by the DVA clutch model", LogKind_Err));
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "DVA"}, {"PowerTrain.Clutch.I_in", "0"}}), 0);
    EXPECT_TRUE(capture->has("Clutch input inertia isn't allowed to be zero or negative", LogKind_Err));
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Friction);
}

TEST_F(Clutch, StartSetsTheEngineSpeed)
{
    for (const char *kind : {"Open", "Closed", "DVA", "Manual"}) {
        SCOPED_TRACE(kind);
        ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", kind}}), 0);
        EXPECT_EQ(preSim(83.775804), 0);
        EXPECT_EQ(IF.rotv_in, 83.775804);
    }
}

// Friction alone (half disengaged, so it never sticks): slope 30 Nm per rad/s up to 300 Nm.
TEST_F(Clutch, FrictionTorqueIsAPseudoTanhOfTheSlip)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"}, {"PowerTrain.Clutch.slope", "30"}}), 0) << problems();
    EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Friction);
    // k = 30^2 / (4 * 300) = 0.75, saturation at 2 * 300 / 30 = 20 rad/s; position 0.5 is lambda 0.5.
    const struct {
        double slip, trq;
    } cases[] = {
        {0, 0}, {20, 300}, {30, 300}, {10, 300 - 0.75 * 100}, {-10, -(300 - 0.75 * 100)}, {2, 300 - 0.75 * 18 * 18}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slip);
        IF.rotv_in = 100 + c.slip;
        step(0.5, 0, 100);
        EXPECT_NEAR(IF.Trq_out, 0.5 * c.trq, 1e-9);
        EXPECT_EQ(IF.i_TrqIn2Out, 0.5);
    }
    struct {
        double pos, lambda;
    } positions[] = {{0, 0}, {0.3, 0}, {0.4, 0.25}, {0.7, 1}, {0.9, 1}};
    for (const auto &p : positions) {
        IF.rotv_in = 120;
        step(p.pos, 0, 100);
        EXPECT_NEAR(IF.i_TrqIn2Out, 1 - p.lambda, 1e-12) << p.pos;
    }
    EXPECT_EQ(IF.Trq_out, 0); // fully disengaged
}

TEST_F(Clutch, StuckClutchIsASpringUpToItsCapacity)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"}}), 0) << problems();
    // Engaging anchors the spring at the present angles; no twist, no slip: nothing passes.
    IF.rot_in = 0;
    IF.rotv_in = 10;
    step(0, 0, 10);
    EXPECT_NEAR(IF.Trq_out, 0, 1e-9);
    // 0.1 rad of twist at 1500 Nm/rad: 150 Nm, plus the friction of a 2 rad/s slip (slope 30).
    IF.rot_in = 0.1;
    IF.rotv_in = 12;
    step(0, 0, 10);
    EXPECT_NEAR(IF.Trq_out, 150 + (300 - 0.75 * 18 * 18), 1e-9);
    // 0.3 rad would be 450 Nm: the capacity limits it and the anchor slips to a 0.2 rad twist...
    IF.rot_in = 0.3;
    IF.rotv_in = 10;
    step(0, 0, 10);
    EXPECT_NEAR(IF.Trq_out, 300, 1e-9);
    // ...so 0.25 rad now is a twist of 0.15 rad.
    IF.rot_in = 0.25;
    IF.rotv_in = 10;
    step(0, 0, 10);
    EXPECT_NEAR(IF.Trq_out, 225, 1e-9);
    // The engine side follows the torque balance: a = (Trq_in - T) / (I_in + Inert_in).
    EXPECT_NEAR(IF.rotv_in, 10 - 225 / (1e-4 + 0.1) * 0.001, 1e-9);
    EXPECT_NEAR(IF.rot_in, 0.25 + IF.rotv_in * 0.001, 1e-12);
}

TEST_F(Clutch, StickCurveAndParameterLimits)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"},
                      {"PowerTrain.Clutch.c.Kind", "Curve"},
                      {"PowerTrain.Clutch.c.Amplify", "0.1"},
                      {"PowerTrain.Clutch.c.Data", "-10 -1000\n0 0\n10 1000"}}),
              0)
        << problems();
    IF.rot_in = 0;
    IF.rotv_in = 10;
    step(0, 0, 10);
    IF.rot_in = 0.1;
    step(0, 0, 10); // 0.1 rad is 5.7296 degrees: 57.296 Nm with the amplification
    EXPECT_NEAR(IF.Trq_out, 0.1 / 0.017453292 * 100 * 0.1, 1e-3);

    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"}, {"PowerTrain.Clutch.Trq_max", "5e6"}}), 0);
    IF.rotv_in = 1e5;
    step(0.5, 0, 0); // capacity 1e6, slope limited to 1000: saturated far below this slip
    EXPECT_NEAR(IF.Trq_out, 0.5e6, 1e-3);

    struct {
        Keys keys;
        const char *message;
    } bad[] = {
        {{{"PowerTrain.Clutch.ConnectPos", "0.8"}, {"PowerTrain.Clutch.DisconnectPos", "0.7"}},
         "Clutch.Connect (0.800) must be smaller than Disconnect (0.700)"},
        {{{"PowerTrain.Clutch.c.Kind", "Curve"}}, "Failed to read the parameter 'PowerTrain.Clutch.c.Data'"},
        {{{"PowerTrain.Clutch.c.Kind", "Curve"}, {"PowerTrain.Clutch.c.Data", "10 1\n0 0"}},
         "Can't initialize curve 'PowerTrain.Clutch.c.Data'"},
        {{{"PowerTrain.Clutch.I_out", "-1"}}, "Clutch output inertia isn't allowed to be zero or negative"},
        {{{"PowerTrain.Clutch.Kind", "Manual 3"}}, "PowerTrain.Clutch: Unsupported version (got 3, expected 0..1)"},
    };
    for (const auto &b : bad) {
        SCOPED_TRACE(b.message);
        Keys keys = {{"PowerTrain.Clutch.Kind", "Manual"}};
        keys.insert(keys.end(), b.keys.begin(), b.keys.end());
        EXPECT_EQ(create(keys), -1);
        EXPECT_TRUE(capture->has(b.message, LogKind_Err)) << problems();
    }
}

TEST_F(Clutch, DiagnosticQuantitiesOnRequest)
{
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"}}), 0);
    EXPECT_FALSE(declared("PT.C.Man.Trq_fric"));
    addQuants("Clutch-Manual");
    ASSERT_EQ(create({{"PowerTrain.Clutch.Kind", "Manual"}}), 0);
    IF.rotv_in = 110;
    step(0.5, 0, 100);
    EXPECT_NEAR(quant("PT.C.Man.Trq_fric"), 300 - 0.75 * 100, 1e-3);
    EXPECT_NEAR(quant("PT.C.Man.Trq_max_fric"), 300, 1e-3);
    EXPECT_NEAR(quant("PT.C.Man.lambda"), 0.5, 1e-6);
    EXPECT_NEAR(quant("PT.C.Man.drotv_In2Out"), 10, 1e-3);
    Clutch_Delete();
    EXPECT_EQ(quant("PT.C.Man.Trq_fric"), 0); // moved to a placeholder, never freed memory
}

// Dual-mass flywheel

class DMFClutch : public Clutch {
protected:
    void SetUp() override
    {
        Clutch::SetUp();
        addQuants("Clutch-DMF");
        saved = SimCore.State;
        SimCore.State = SCState_Simulate; // the stick spring acts only while simulating
    }
    void TearDown() override
    {
        SimCore.State = saved;
        Clutch::TearDown();
    }
    int createDMF(const Keys &more = {})
    {
        Keys keys = {{"PowerTrain.Clutch.Kind", "DMF"}};
        keys.insert(keys.end(), more.begin(), more.end());
        return create(keys);
    }
    unsigned saved = 0;
};

TEST_F(DMFClutch, ElementCountIsLimited)
{
    const struct {
        const char *n;
        int elements;
    } cases[] = {{"0", 1}, {"3", 3}, {"3.7", 3}, {"7", 5}};
    for (const auto &c : cases) {
        ASSERT_EQ(createDMF({{"PowerTrain.Clutch.DMF.n_mass", c.n}}), 0) << problems();
        EXPECT_EQ(powerTrain.PTClutch.CfgIF.ClKind, PTClKind_Friction);
        EXPECT_TRUE(declared(("PT.C.DMF.m" + std::to_string(c.elements - 1) + ".rotv").c_str())) << c.n;
        EXPECT_TRUE(declared(("PT.C.DMF.Trq_Spring_" + std::to_string(c.elements)).c_str())) << c.n;
        EXPECT_FALSE(declared(("PT.C.DMF.Trq_Spring_" + std::to_string(c.elements + 1)).c_str())) << c.n;
        Clutch_Delete();
    }
    EXPECT_EQ(createDMF({{"PowerTrain.Clutch.DMF.rm", "0.2"}}), -1);
    EXPECT_TRUE(capture->has("DMF middle line Radius (0.200) must be smaller than outer radius (0.125)", LogKind_Err));
}

// Primary and secondary at one speed without twist: no spring torque, and elements at rest
// relative to the primary feel no friction, even with a zero speed scale (which would divide 0 by 0).
TEST_F(DMFClutch, NoTwistNoSpringTorque)
{
    for (const char *lim : {"0.005", "0"}) {
        SCOPED_TRACE(lim);
        ASSERT_EQ(createDMF({{"PowerTrain.Clutch.DMF.drotv_lim", lim}}), 0) << problems();
        ASSERT_EQ(preSim(150), 0);
        step(0, 0, 150);
        for (int i = 0; i <= 3; i++)
            EXPECT_EQ(quant(("PT.C.DMF.Trq_Spring_" + std::to_string(i)).c_str()), 0);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(quant(("PT.C.DMF.m" + std::to_string(j) + ".Trq_Fric").c_str()), 0);
        EXPECT_TRUE(std::isfinite(IF.rotv_in));
    }
}

// The primary faster than the secondary: the base friction of 10 Nm brakes the primary; with the
// pedal pressed nothing reaches the gearbox, but the secondary follows through the springs.
TEST_F(DMFClutch, BaseFrictionAndTheSecondaryFollowingThePrimary)
{
    ASSERT_EQ(createDMF({{"PowerTrain.Clutch.DMF.Trq_fric", "10"}, {"PowerTrain.Clutch.DMF.I_prim", "0.1"}}), 0);
    ASSERT_EQ(preSim(100), 0);
    IF.rotv_in = 101;
    PowerTrain.Engine_IF.Trq = 0;
    const tPTClutch_IF &out = step(1, 0, 0);
    EXPECT_EQ(out.Trq_out, 0);
    // J a = 0 - 2 U0 - 10 + 2 sum(sign * element friction), U0 = C k (101 - 100) with C = cos(pi / 7);
    // every element, 1 rad/s slower than the primary, rubs against it.
    const double U0 = std::cos(M_PI / 7) * 5 * 1;
    double rub = 0;
    for (int j = 0; j < 3; j++)
        rub += quant(("PT.C.DMF.m" + std::to_string(j) + ".Trq_Fric").c_str());
    EXPECT_GT(rub, 0);
    EXPECT_NEAR(out.Trq_SuppInert, -2 * U0 - 10 - 2 * rub, 1e-4);
    // The light spring elements need the powertrain's oversampling (here 5 sub-steps of 1 ms).
    for (int k = 0; k < 15000; k++)
        step(1, 0, 0, 0, 0.0002);
    EXPECT_NEAR(quant("PT.C.DMF.rotv_A2"), IF.rotv_in, 0.5);
    EXPECT_EQ(IF.Trq_out, 0);
}

// A pulsing engine torque well above the flywheel's resonance reaches the gearbox much smoother.
TEST_F(DMFClutch, DampsAPulsingEngineTorque)
{
    ASSERT_EQ(createDMF(), 0) << problems();
    ASSERT_EQ(preSim(150), 0);
    const double dt = 0.0002, w = 2 * M_PI * 100, mean = 100, amp = 80;
    double rot = 0, lo = 1e9, hi = -1e9, sum = 0;
    int n = 0;
    for (int k = 0; k < 15000; k++) {
        rot += 150 * dt;
        PowerTrain.Engine_IF.Inert = 0.15;
        PowerTrain.Engine_IF.Trq = mean + amp * std::sin(w * k * dt);
        PowerTrain.TransmCU_IF.ClutchOut.Pos = 0;
        PowerTrain.GearBox_IF.rotv_in = 150;
        PowerTrain.GearBox_IF.rot_in = rot;
        Clutch_Calc(dt);
        if (k >= 14000) {
            lo = std::min(lo, IF.Trq_out);
            hi = std::max(hi, IF.Trq_out);
            sum += IF.Trq_out;
            n++;
        }
    }
    EXPECT_NEAR(sum / n, mean, 5);
    EXPECT_LT(hi - lo, 0.3 * 2 * amp);
}

// The arc spring's light elements need short sub-steps: with the default data a cycle of 1 ms
// cut into fewer than four runs away (the values turn non-finite within a second), so such a
// rate is refused naming its key; at four the flywheel carries a pulsing engine torque.
TEST_F(DMFClutch, SubStepTooLongForTheSpringElementsIsRefused)
{
    const double cycle = SimCore.DeltaT;
    const int rateBefore = PowerTrain.OSRate;
    SimCore.DeltaT = 0.001;
    const struct {
        int rate;
        const char *message;
    } cases[] = {{1, "DMF: a sub-step of 1 ms is too long for the arc spring's elements: 'PowerTrain.OSRate' = 1 "
                     "must be at least 4"},
                 {3, "'PowerTrain.OSRate' = 3 must be at least 4"},
                 {4, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        PowerTrain.OSRate = c.rate;
        if (c.message != nullptr) {
            EXPECT_EQ(createDMF(), -1);
            EXPECT_TRUE(capture->has(c.message, LogKind_Err)) << problems();
            continue;
        }
        ASSERT_EQ(createDMF(), 0) << problems();
        ASSERT_EQ(preSim(150), 0);
        const double dt = 0.00025;
        double rot = 0, hi = 0;
        for (int k = 0; k < 12000; k++) {
            rot += 150 * dt;
            PowerTrain.Engine_IF.Inert = 0.15;
            PowerTrain.Engine_IF.Trq = 100 + 80 * std::sin(2 * M_PI * 30 * k * dt);
            PowerTrain.TransmCU_IF.ClutchOut.Pos = 0;
            PowerTrain.GearBox_IF.rotv_in = 150;
            PowerTrain.GearBox_IF.rot_in = rot;
            Clutch_Calc(dt);
            hi = std::max(hi, std::fabs(IF.Trq_out));
        }
        EXPECT_LT(hi, 300) << "Nm, the clutch's capacity";
        EXPECT_NEAR(IF.rotv_in, 150, 5);
    }
    SimCore.DeltaT = cycle;
    PowerTrain.OSRate = rateBefore;
}

} // namespace
