// The detailed steering kind "Pfeffer": parameters and refused data sets, the exponential friction,
// the sub-stepped step with its spring chain in equilibrium, the hydraulic and electric assistance,
// held and locked steering in model checks, the instability check and the non-uniform column joint.
#include "SteerPfefferPriv.h"
#include "steer_test_util.h"

#include <cmath>

namespace {

using namespace steertest;
using steer::pf::ESF;
using steer::pf::NonUniform;
using steer::pf::Pfeffer;

constexpr double kPi = 3.14159265358979323846;

// Ratio 60 rad/m, torsion bar 2 Nm/deg, hydraulic boost 20 bar at 5 Nm.
const std::string kBase = "Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\nSteering.Mech.TorsBar.k = 2\n"
                          "Steering.Hyd.BoostCurve:\n\t-5 20\n\t0 0\n\t5 20\n";
// Zero limits switch off the friction of rack, torsion bar and column. Tests that compare with a
// closed formula add these keys, since friction would hold the chain somewhere beside its
// equilibrium.
const std::string kNoFriction = "Steering.Mech.Rack.Fric.F_max = 0\nSteering.Mech.TorsBar.Fric.M_max = 0\n"
                                "Steering.Mech.Column.Fric.M_max = 0\n";

// The wheels' inertias on the rack as a car hands them in; the stiff nut of the extensive electric
// assistance needs them.
class PfefferTest : public SteerTest {
protected:
    void SetUp() override
    {
        SteerTest::SetUp();
        // Set before a test calls create, so the values are in place for creation as well as for
        // the first step.
        Steering.L.Inert = Steering.R.Inert = 40;
    }
    // Valid only between a successful create of this kind and Steering_Delete. The cast is
    // unchecked, so another kind or a null pointer would not be noticed here.
    Pfeffer &inst() { return *static_cast<Pfeffer *>(steering.MP); }
    // Model check with the assist on and the rack locked in place.
    void lockRack()
    {
        AppStartInfo.ModelCheckMode = 1;
        Vehicle.SPMMPASMode = 2;
        Vehicle.SPMMRackLocked = 1;
    }
};

// The keys are held as a string because the cases are built by adding to kBase. A character
// pointer into such a sum would dangle once the temporary is gone.
struct NewCase {
    const char *label;
    std::string keys;
    const char *message;
};

class PfefferRefused : public PfefferTest, public testing::WithParamInterface<NewCase> {};

TEST_P(PfefferRefused, NewFails)
{
    // New has to fail as a whole, whether the fault lies in the mechanics, the assistance or the
    // ratio. The null pointer shows that no half-built instance is handed to the frame.
    EXPECT_EQ(create(GetParam().keys), -1);
    EXPECT_TRUE(logged(GetParam().message)) << testing::PrintToString(capture->problems());
    EXPECT_EQ(steering.MP, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, PfefferRefused,
    testing::Values(
        NewCase{"RackMassZero", kBase + "Steering.Mech.Rack.mass = 0\n",
                "Steer Pfeffer: parameter 'Steering.Mech.Rack.mass' must be positive and non zero"},
        NewCase{"NegativeDamping", kBase + "Steering.Mech.TorsBar.d = -1\n",
                "Steer Pfeffer: parameter 'Steering.Mech.TorsBar.d' must be positive"},
        // The getter goes on with the default; the error it logged still fails New.
        NewCase{"SensorGainNoNumber", kBase + "Steering.Mech.TorqSens.Gain = high\n",
                "Value of 'Steering.Mech.TorqSens.Gain' is not a number"},
        NewCase{"NoTorsionBar", "Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\n",
                "Steer Pfeffer: can't initialize torsion bar map 'Steering.Mech.TorsBar.k'"},
        NewCase{"TorsionBarMapNotFromZero",
                "Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\nSteering.Mech.TorsBar.k:\n\t0 1 2\n\t0 10 20\n"
                "\t100 1 2\n\t100 10 20\n",
                "Steer Pfeffer: torsion bar angle of torsion bar map must begin with zero"},
        NewCase{"ThreeFrictionLimits", kBase + "Steering.Mech.Rack.Fric.F_max = 1 2 3\n",
                "Steer Pfeffer: parameter 'Steering.Mech.Rack.Fric.F_max' takes one or two numbers"},
        NewCase{"UnknownAssist", kBase + "Steering.PAM.Kind = Magic\n",
                "Steering Pfeffer: no supported kind 'Magic' for power assistance module"},
        NewCase{"ShortCylinder", kBase + "Steering.Hyd.Cylinder.L = 0.15\n",
                "Steering Pfeffer: Hydraulic cylinder length must be greater than two times maximum rack travel"},
        NewCase{"UnknownHydBoost", kBase + "Steering.Hyd.BoostKind = Table\n",
                "Steering Pfeffer: no supported kind 'Table' for hydraulic boost kind"},
        NewCase{"UnknownElecBoost", kBase + "Steering.PAM.Kind = EPSc_s\nSteering.Elec.BoostKind = Table\n",
                "Steering Pfeffer: no supported kind 'Table' for electrical boost kind"},
        NewCase{"NoBoostCurve", "Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\nSteering.Mech.TorsBar.k = 2\n",
                "Steer Pfeffer: no boost curve 'Steering.Hyd.BoostCurve' available"},
        NewCase{"NoBoostMap", kBase + "Steering.Hyd.BoostKind = Map\n",
                "Steer Pfeffer: no boost map 'Steering.Hyd.BoostMap' available"},
        NewCase{
            "ColumnCurveShort",
            kBase +
                "Steering.Mech.Column.NonUform.Kind = Curve\nSteering.Mech.Column.NonUform.Curve:\n\t0 0\n\t179 179\n",
            "must have a range from 0...pi"},
        NewCase{"RatioTableFlat",
                "Steering.Kind = Pfeffer\nSteering.Mech.TorsBar.k = 2\nSteering.Hyd.BoostCurve:\n\t0 0\n\t5 20\n"
                "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-180 -0.04\n\t-90 -0.02\n\t0 0\n\t90 0\n"
                "\t180 0.02\n\t270 0.04\n",
                "Steering Pfeffer: Can't create steer ratio characteristic, key 'Steering.Rack2StWhl'"}),
    [](const testing::TestParamInfo<NewCase> &i) { return std::string(i.param.label); });

TEST_F(PfefferTest, FrictionLimitsTakeTheirSidesAndTheAmplification)
{
    ASSERT_EQ(create(kBase + "Steering.Mech.Rack.Fric.F_max = 60 80\nSteering.Mech.Fric.Amplify = 2\n"
                             "Steering.Mech.Column.Fric.M_max = 0.3\n"),
              0);
    const Pfeffer &m = inst();
    // Of two numbers the first is the limit of the negative side and the second that of the
    // positive one, each times the amplification: 60 * 2 = 120 and 80 * 2 = 160. The single column
    // value of 0.3 serves both sides as 0.6.
    EXPECT_EQ(m.RackFric.Fneg, 120);
    EXPECT_EQ(m.RackFric.Fpos, 160);
    EXPECT_EQ(m.RackFric.k, 16000000);
    EXPECT_EQ(m.ColFric.Fneg, 0.6);
    EXPECT_EQ(m.ColFric.Fpos, 0.6);
    EXPECT_EQ(m.ColFric.k, 14000);
    EXPECT_EQ(m.TBFric.k, 14000);
    EXPECT_EQ(m.TBFric.Fpos, 0.02);
    EXPECT_NEAR(m.RackFric.cP, 0.00013, 1e-15);
}

TEST_F(PfefferTest, FrictionSaturatesPerSideAndTurnsWithoutJump)
{
    ESF f{};
    // Stiffness 20000 N/m, limits of 60 N on the negative and 80 N on the positive side, and no
    // share of the pressure.
    f.init(20000, 60, 80, 0);
    double prev = 0;
    // 80 N over 20000 N/m is 4 mm, and the 100 mm travelled here are 25 times that, so the
    // exponential approach has faded far below the tolerance.
    for (int i = 1; i <= 100; i++)
        prev = f.step(1, i * 0.001, 0);
    EXPECT_NEAR(prev, 80, 1e-6);
    // Turning back: the friction goes on from 99 % of its limit towards the other limit, in steps
    // no larger than twice the stiffness allows.
    prev = f.step(-1, 0.1, 0);
    EXPECT_NEAR(prev, 0.99 * 80, 1e-9);
    // 2000 steps of 0.01 mm. Each may lower the friction by at most 2 * 20000 * 0.00001 = 0.4 N
    // and may never raise it, which would reveal a jump at the turning point or at the change of
    // sign.
    double x = 0.1;
    for (int i = 1; i <= 2000; i++) {
        x -= 0.00001;
        const double F = f.step(-1, x, 0);
        EXPECT_LE(F, prev);
        EXPECT_LT(prev - F, 2 * 20000 * 0.00001 + 1e-9);
        prev = F;
    }
    // Another 200 mm in the same direction end at the limit of the negative side, 60 N and not 80
    // N.
    for (int i = 1; i <= 200; i++)
        prev = f.step(-1, x - i * 0.001, 0);
    EXPECT_NEAR(prev, -60, 1e-6);

    // With both limits at zero the output has to be exactly zero for either direction, even though
    // the pressure factor is set and the pressure is high. The data sets without friction depend
    // on this.
    ESF none{};
    none.init(20000, 0, 0, 0.001);
    for (int i = 1; i <= 10; i++)
        EXPECT_EQ(none.step(i % 2 ? 1 : -1, i * 0.01, 1e6), 0);
}

TEST_F(PfefferTest, FrictionRisesWithThePressure)
{
    ESF f{};
    f.init(20000, 80, 80, 0.0001);
    for (int i = 1; i <= 100; i++)
        f.step(1, i * 0.001, 100000);
    // The pressure adds 100000 * 0.0001 * 0.5 = 5 N, so the output is 85 N. The inner state F
    // stays at 80 N, which keeps the pressure out of the friction's own history.
    EXPECT_NEAR(f.Fout, 80 * (1 + 100000 * 0.0001 * 0.5 / 80), 1e-6);
    EXPECT_NEAR(f.F, 80, 1e-6);
}

TEST_F(PfefferTest, NewAsksTheDriverForMultipleStepsAndPrefersTorque)
{
    Params testRun("Driver.MultiStep = 0\n");
    // New writes into the test run that SimCore points to, so it has to be attached before create.
    // The 0 given above must come back as 1.
    SimCore.TestRun = testRun;
    ASSERT_EQ(create(kBase), 0);
    EXPECT_STREQ(iGetStrOpt(testRun, "Driver.MultiStep", ""), "1");
    EXPECT_EQ(steering.CfgIF.SInputKind, SteerInput_AngleAndTorque);
    EXPECT_EQ(steering.CfgIF.PrefByDriver, 1);
    EXPECT_EQ(inst().OSRate, 5);
    EXPECT_NE(DDictGetEntry("Steer.Pfeffer.HPS.pDelta"), nullptr);
    // The measured torque gets its entry only when the sensor is active, and this data set does
    // not activate it.
    EXPECT_EQ(DDictGetEntry("Steer.Pfeffer.Mech.TorqSens.Trq_Meas"), nullptr);
    // The parameters are local to this test, so the global pointer is reset before they are
    // destroyed.
    SimCore.TestRun = nullptr;
}

TEST_F(PfefferTest, QuantitiesOutliveTheInstance)
{
    ASSERT_EQ(create(kBase + "Steering.Mech.TorqSens.Active = 1\n"), 0);
    tDDictEntry *e = DDictGetEntry("Steer.Pfeffer.Mech.TorqSens.Trq_Meas");
    ASSERT_NE(e, nullptr);
    // While the instance lives, the entry points straight at its member. Deletion must redirect
    // it, or a reader of the quantity would touch freed memory; the entry is therefore looked up
    // again and read through its pointer afterwards.
    EXPECT_EQ(e->Var, &inst().Trq_Meas);
    Steering_Delete();
    e = DDictGetEntry("Steer.Pfeffer.Mech.TorqSens.Trq_Meas");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(*static_cast<double *>(e->Var), 0);
}

// The kind's operations on records of the test's own, so that two instances run side by side.
struct Direct {
    const tModelDescr *d = Model_Lookup(ModelClass_Steering, "Pfeffer");
    tSteering_CfgIF cfg{0, 1, 0, 0};
    tSteering_IF IF{};
    void *mp = nullptr;
    // A refused data set leaves mp null, which the tests check and the destructor respects. IF
    // points at the cfg of the same object and mp is deleted with it, so an object of this type
    // must not be copied.
    explicit Direct(tInfos *inf)
    {
        mp = reinterpret_cast<tSteering_NewFunc>(d->Std.New)(inf, &cfg, "Steering.Kind");
        IF.CfgIF = &cfg;
        IF.L.Inert = IF.R.Inert = 40;
    }
    ~Direct()
    {
        if (mp != nullptr)
            reinterpret_cast<tSteering_DeleteFunc>(d->Std.Delete)(mp);
    }
    // Inputs and results share the one IF record, which carries over from call to call.
    int calc(double dt) { return reinterpret_cast<tSteering_CalcFunc>(d->Std.Calc)(mp, &IF, dt); }
};

TEST_F(PfefferTest, OneCycleIsItsSubSteps)
{
    Params five(kBase);
    // With one sub-step per cycle, five calls of 0.2 ms cover the same sub-steps as one call of 1
    // ms at the default rate of five. Inputs are constant, so only rounding may separate the two
    // instances.
    Params one(kBase + "Steering.OSRate = 1\n");
    Direct a(five), b(one);
    ASSERT_NE(a.mp, nullptr);
    ASSERT_NE(b.mp, nullptr);
    for (Direct *s : {&a, &b}) {
        s->IF.SteerBy = SteerBy_Torque;
        s->IF.WhlTrq = 3;
        s->IF.L.Frc = s->IF.R.Frc = -200;
    }
    for (int c = 0; c < 20; c++) {
        a.calc(0.001);
        for (int k = 0; k < 5; k++)
            b.calc(0.0002);
    }
    // The tolerances below are relative. If both racks stood still they would pass at zero, so
    // movement is required first.
    EXPECT_NE(a.IF.L.q, 0);
    EXPECT_NEAR(a.IF.L.q, b.IF.L.q, 1e-12 * std::fabs(a.IF.L.q));
    EXPECT_NEAR(a.IF.WhlAng, b.IF.WhlAng, 1e-12 * std::fabs(a.IF.WhlAng));
}

// Without friction and assistance the driver holds the rack force through the spring chain: the
// steering-wheel torque balances the rack force, and the rack stands short of the wheel angle by the
// twist of column and lower chain.
TEST_F(PfefferTest, AngleModeSettlesIntoTheSpringChainEquilibrium)
{
    ASSERT_EQ(create(kBase + kNoFriction + "Steering.PAM.Kind = DVA\n"), 0);
    // A negative force on both sides makes the driver's torque positive.
    Steering.L.Frc = Steering.R.Frc = -100;
    for (int c = 1; c <= 2000; c++) {
        const double t = c * 0.001;
        // The wheel turns at 1 rad/s up to 0.5 rad and then rests for 1.5 s, long enough for the
        // oscillation of the chain to die out before the equilibrium is read.
        angleInput(t < 0.5 ? t : 0.5, t < 0.5 ? 1 : 0);
        ASSERT_EQ(Steering_Calc(0.001), 0);
    }
    const double trq = 200.0 / 60;
    EXPECT_NEAR(Steering.WhlTrq, trq, 1e-3);
    EXPECT_NEAR(Steering.WhlTrqStatic, -trq, 1e-9);
    // Compliances of the chain in rad/Nm, in series: column, torsion bar, lower joint and gear
    // mesh. The mesh stiffness acts on the rack, so it is brought to the wheel with the ratio
    // squared, 60^2 = 3600. They sum to 0.0169, so 3.33 Nm twist the chain by 0.0563 rad and the
    // rack stands at 7.39 mm instead of 8.33 mm.
    const double cCol = kDeg / 12, cTB = kDeg / 2, cHardy = kDeg / 3, cMesh = 3600 / 4000000.0;
    EXPECT_NEAR(Steering.L.q, (0.5 - trq * (cCol + cTB + cHardy + cMesh)) / 60, 1e-6);
    EXPECT_NEAR(inst().TwistAng, trq * cTB, 1e-5);

    // The inertia of the steering wheel is part of the torque the driver applies.
    const double before = Steering.WhlTrq;
    angleInput(0.5, 0, 10);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.WhlTrq - before, 0.026 * 10, 1e-3);
}

TEST_F(PfefferTest, RackMapFollowsTheWheelWithoutLoad)
{
    std::string rows;
    for (int deg = -720; deg <= 720; deg += 90)
        rows += "\t" + std::to_string(deg) + " " + std::to_string(0.0003 * deg + 2e-10 * deg * deg * deg) + "\n";
    ASSERT_EQ(create("Steering.Kind = Pfeffer\nSteering.Mech.TorsBar.k = 2\nSteering.PAM.Kind = DVA\n" + kNoFriction +
                     "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n" + rows),
              0);
    // The wheel is set to 3 rad at once and the chain gets one second to settle. With no load,
    // friction or assistance it ends untwisted, so the rack reaches the travel of the map at about
    // 172 degrees, 0.0526 m.
    angleInput(3);
    run(1);
    const double deg = 3 / kDeg;
    EXPECT_NEAR(Steering.L.q, 0.0003 * deg + 2e-10 * deg * deg * deg, 5e-4);
    EXPECT_NEAR(Steering.L.iSteer2q, (0.0003 + 6e-10 * deg * deg) / kDeg, 0.01 * Steering.L.iSteer2q);
}

// With the rack held, the driver's torque twists the column until the torsion bar carries it; the
// boost characteristic then asks for its pressure in the chamber of that side: 20 bar at 5 Nm from
// the curve, and from the map at the absolute vehicle speed of 36 km/h, halfway between 20 bar at
// standstill and 10 bar at 72 km/h; both give magnitudes that negative torques turn.
struct BoostCase {
    // The keys are appended to a data set that already holds the boost curve, so the curve case
    // adds none. The expected pressure is a magnitude in bar.
    const char *label;
    std::string keys;
    double bar;
};

class PfefferBoost : public PfefferTest, public testing::WithParamInterface<BoostCase> {};

TEST_P(PfefferBoost, FromTheMeasuredTorque)
{
    // Without the pressure lag the chambers take the demanded pressure directly, so the check
    // needs no flow through the orifices. The column still needs time to wind up, hence the run of
    // two seconds.
    ASSERT_EQ(create(kBase + kNoFriction + "Steering.Hyd.WithPresLag = 0\n" + GetParam().keys), 0);
    // Driving backwards at 10 m/s checks that the map is read with the absolute speed. The curve
    // case does not depend on it.
    Vehicle.v = -10;
    lockRack();
    torqueInput(-5);
    run(2);
    const Pfeffer &m = inst();
    const double p = GetParam().bar * 100000;
    EXPECT_NEAR(m.Trq_Meas, -5, 1e-3);
    EXPECT_NEAR(m.Hyd.pDelta_stat, -p, 1000);
    // Chamber pressures are absolute and rest at 1 bar. A negative torque raises the left chamber
    // to 1 + 20 = 21 bar for the curve, while the right one stays at exactly 1 bar.
    EXPECT_NEAR(m.Hyd.pL, 100000 + p, 1000);
    EXPECT_EQ(m.Hyd.pR, 100000);
    // Ring area of the piston, pi / 4 * (0.05^2 - 0.03^2) = 0.001257 m^2. 20 bar on it give 2513 N
    // and 15 bar 1885 N, with the sign of the torque.
    const double area = 0.7853981633974483 * (0.05 * 0.05 - 0.03 * 0.03);
    EXPECT_NEAR(Steering.AssistFrc, -p * area, 2);
    EXPECT_EQ(Steering.L.q, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, PfefferBoost,
    testing::Values(BoostCase{"Curve", "", 20},
                    BoostCase{"Map",
                              "Steering.Hyd.BoostKind = Map\nSteering.Hyd.BoostMap:\n\t0 -5 20\n\t0 0 0\n\t0 5 20\n"
                              "\t72 -5 10\n\t72 0 0\n\t72 5 10\n",
                              15}),
    [](const testing::TestParamInfo<BoostCase> &i) { return std::string(i.param.label); });

TEST_F(PfefferTest, ChamberPressuresBuildUpThroughTheOrifices)
{
    ASSERT_EQ(create(kBase + kNoFriction), 0);
    lockRack();
    torqueInput(5);
    // Read twice on purpose: after 20 ms the right chamber is above its resting 1 bar but clearly
    // short of its static value, and after two more seconds it has arrived there. A positive
    // torque fills the right chamber, so the left one returns to 1 bar.
    run(0.02);
    const Pfeffer &m = inst();
    EXPECT_GT(m.Hyd.pR, 100000);
    EXPECT_LT(m.Hyd.pR, m.Hyd.pR_stat - 1000);
    run(2);
    EXPECT_NEAR(m.Hyd.pR, m.Hyd.pR_stat, 1e-3 * m.Hyd.pR_stat);
    EXPECT_NEAR(m.Hyd.pL, 100000, 100);
    EXPECT_GT(Steering.AssistFrc, 0);
}

TEST_F(PfefferTest, AssistOffInAModelCheckKeepsTheMotorRunning)
{
    ASSERT_EQ(create(kBase + "Steering.PAM.Kind = EPSc_e\nSteering.Elec.BoostCurve:\n\t0 0\n\t5 40\n"), 0);
    // The data set gives no rate, so the default of five sub-steps is raised to 25 for this kind,
    // with a message.
    EXPECT_TRUE(logged("Steering 'Pfeffer': for extensive model OSRate=25 is minimum"));
    EXPECT_EQ(inst().OSRate, 25);
    AppStartInfo.ModelCheckMode = 1;
    Vehicle.SPMMPASMode = 1;
    torqueInput(4);
    run(0.05);
    // Switching the assist off cuts only the torques passed to column and pinion. The current and
    // the rotor angle go on being computed, so both must have left zero.
    EXPECT_EQ(Steering.AssistTrqCol, 0);
    EXPECT_EQ(Steering.AssistTrqPin, 0);
    EXPECT_NE(inst().Elec.iA, 0);
    EXPECT_NE(inst().Elec.Motor_q, 0);
}

// Despite its name, tol is the lower bound that the assist has to exceed after one cycle. It
// counts in N for the rack kinds and in Nm for the column kinds; the extensive ones only have to
// respond at all.
struct MotorCase {
    const char *label;
    const char *kind;
    double tol;
};

class PfefferMotor : public PfefferTest, public testing::WithParamInterface<MotorCase> {
protected:
    // The assist after one cycle with an outside motor torque and no demand of the kind's own.
    double assistWith(double outside)
    {
        // EXPECT is used because ASSERT returns without a value and does not compile in a function
        // that returns a double.
        EXPECT_EQ(create(kBase + kNoFriction + "Steering.PAM.Kind = " + GetParam().kind +
                         "\nSteering.Elec.BoostKind = DVA\n"),
                  0);
        SteerPfeffer = outside;
        angleInput(0);
        run(0.001);
        // Adds force and torques regardless of unit, so that one check serves each kind whichever
        // of the outputs it uses. The sum is good only for comparing with zero or with the bound
        // of the same kind.
        const double a = Steering.AssistFrc + Steering.AssistTrqCol + Steering.AssistTrqPin;
        // Lets a test call this twice, each time with a fresh instance.
        Steering_Delete();
        return a;
    }
};

TEST_P(PfefferMotor, OutsideTorqueAddsToTheMotor)
{
    // The run without outside torque has to be exactly zero. This shows that the second value
    // comes from the outside torque alone.
    EXPECT_EQ(assistWith(0), 0);
    EXPECT_GT(assistWith(1), GetParam().tol);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PfefferMotor,
                         testing::Values(MotorCase{"RackSimple", "EPSapa_s", 1562},
                                         MotorCase{"RackExtensive", "EPSapa_e", 0},
                                         MotorCase{"ColumnSimple", "EPSc_s", 2.49},
                                         MotorCase{"ColumnExtensive", "EPSc_e", 0}),
                         [](const testing::TestParamInfo<MotorCase> &i) { return std::string(i.param.label); });

TEST_F(PfefferTest, OutsideAssistIsLeftToOutsideWriters)
{
    ASSERT_EQ(create(kBase + kNoFriction + "Steering.PAM.Kind = DVA\n"), 0);
    // Written after create and before the step, as an outside writer would do it. The kind must
    // use the 300 N in this very step, so the rack moves, and must leave the value as it found it.
    Steering.AssistFrc = 300;
    torqueInput(0);
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.AssistFrc, 300);
    EXPECT_GT(Steering.L.q, 0);
}

TEST_F(PfefferTest, HeldInAModelCheck)
{
    ASSERT_EQ(create(kBase), 0);
    AppStartInfo.ModelCheckMode = 1;
    Vehicle.SPMMPASMode = 0;
    angleInput(0.6);
    // A step of zero length is enough: the reported rack position comes straight from the wheel
    // angle, 0.6 / 60 = 0.01 m. The position state of the instance is not touched and stays at
    // zero.
    EXPECT_EQ(Steering_Calc(0), 0);
    EXPECT_NEAR(Steering.L.q, 0.01, 1e-12);
    EXPECT_EQ(inst().q, 0);
}

TEST_F(PfefferTest, RunawayRackEndsTheRunOnlyWhileSimulating)
{
    ASSERT_EQ(create(kBase), 0);
    // A force large enough to throw the rack beyond 10 m in a single step.
    Steering.L.Frc = 1e12;
    torqueInput(0);
    // The order matters: the first step runs away in a phase where this is tolerated and returns
    // 0. The second continues from that same state in phase 7, and there the run ends with -1 and
    // an error.
    Car.SimPhase = 8;
    EXPECT_EQ(Steering_Calc(0.001), 0);
    EXPECT_GT(std::fabs(Steering.L.q), 10);
    EXPECT_FALSE(logged("numerial instability"));
    Car.SimPhase = 7;
    EXPECT_EQ(Steering_Calc(0.001), -1);
    EXPECT_TRUE(capture->has("Steering Pfeffer: rack position too high due to numerial instability", LogKind_Err));
}

TEST_F(PfefferTest, TorsionBarMapAsStiffAsTheNumber)
{
    Params number(kBase + kNoFriction);
    // The columns end in twist in degrees and torque in Nm: 5 degrees give 10 Nm, the same 2
    // Nm/deg as the single number. The rows for 0 and 200 are equal, so the first column has no
    // influence.
    Params map("Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\nSteering.Hyd.BoostCurve:\n\t-5 20\n\t0 0\n\t5 20\n" +
               kNoFriction + "Steering.Mech.TorsBar.k:\n\t0 0 0\n\t0 5 10\n\t200 0 0\n\t200 5 10\n");
    Direct a(number), b(map);
    ASSERT_NE(b.mp, nullptr);
    for (Direct *s : {&a, &b}) {
        s->IF.SteerBy = SteerBy_Torque;
        s->IF.WhlTrq = 2;
        s->IF.L.Frc = -300;
    }
    // Both start at rest with the same torque and a load on the left side only. Comparing after
    // 300 ms covers the motion as well as the final stiffness.
    for (int c = 0; c < 300; c++) {
        a.calc(0.001);
        b.calc(0.001);
    }
    EXPECT_NEAR(b.IF.L.q, a.IF.L.q, 1e-4 * std::fabs(a.IF.L.q));
    // The instance keeps the stiffness per radian, 2 / kDeg = 114.6 Nm/rad.
    EXPECT_NEAR(static_cast<Pfeffer *>(b.mp)->kTB, 2 / kDeg, 1e-3);
}

// ---- non-uniform column joint ----------------------------------------------------------------------

TEST_F(PfefferTest, CurveOfIdentityIsUniformAndRepeatsEveryHalfTurn)
{
    tLinMap *c = steer::pf::New_NonUniformAngCurve(Params("C:\n\t0 0\n\t180 180\n"), "C");
    ASSERT_NE(c, nullptr);
    NonUniform j{};
    j.Kind = 1;
    j.Curve = c;
    // The table covers only 0 to 180 degrees, so these angles exercise the continuation: more than
    // one turn backwards, both sides of the seam at -pi, and beyond pi. The lower angle must
    // follow without losing or gaining half turns.
    for (double a : {-7.0, -kPi, -kPi + 1e-6, -kPi - 1e-6, 0.0, 1.0, 4.0}) {
        j.calc(a, 2, 0.001);
        EXPECT_NEAR(j.LowAng, a, 1e-4) << a;
        EXPECT_NEAR(j.iUpp2Low, 1, 1e-4) << a;
        // The lower speed is the upper speed of 2 rad/s times the ratio just computed, checked
        // against that ratio and not against 1.
        EXPECT_NEAR(j.LowAngVel, 2 * j.iUpp2Low, 1e-12) << a;
    }
    // The joint only borrows the curve here, so the test deletes it, and only after the last calc.
    LMDelete(c);
}

TEST_F(PfefferTest, CurveKeepsItsEndsAndSmoothsTheSlope)
{
    Params p("C:\n\t0 0\n\t60 50\n\t120 130\n\t180 180\n");
    tLinMap *c = steer::pf::New_NonUniformAngCurve(p, "C");
    ASSERT_NE(c, nullptr);
    // Smoothing may bend the curve between its points but not move its ends. The curve repeats
    // every half turn, so an end away from pi would add a jump at each seam, and unequal end
    // slopes would add a kink.
    EXPECT_NEAR(LMEval(c, 0), 0, 1e-6);
    EXPECT_NEAR(LMEval(c, kPi), kPi, 1e-5);
    // Equal slopes at both ends, the mean of the first and last segment: 50/60 and 50/60.
    EXPECT_NEAR(LMEvalDerive(c, 0.0001), 50.0 / 60, 0.01);
    EXPECT_NEAR(LMEvalDerive(c, kPi - 0.0001), 50.0 / 60, 0.01);
    LMDelete(c);
}

// A double cardan joint from its points, against the cardan relation tan(low) = tan(upp) / cos(b)
// of a single deflection b.
TEST_F(PfefferTest, DoubleCardanFromItsPoints)
{
    // Each shaft has length 1. The second is tilted by 30 degrees against the first, and the third
    // runs on in the direction of the second, so only the first joint deflects and the single
    // cardan relation applies.
    const double b = 30 * kDeg, sb = std::sin(b), cb = std::cos(b);
    char keys[512];
    std::snprintf(keys, sizeof keys,
                  "Steering.Mech.Column.NonUform.Kind = DblCardan\n"
                  "Steering.Mech.Column.NonUform.DblCardan.PntA = 0 0 0\n"
                  "Steering.Mech.Column.NonUform.DblCardan.PntB = 0 0 1\n"
                  "Steering.Mech.Column.NonUform.DblCardan.PntC = 0 %.17g %.17g\n"
                  "Steering.Mech.Column.NonUform.DblCardan.PntD = 0 %.17g %.17g\n",
                  sb, 1 + cb, 2 * sb, 1 + 2 * cb);
    ASSERT_EQ(create(kBase + keys), 0);
    NonUniform &j = inst().Col;
    for (double a : {0.0, 0.4, 1.5, 2.0, -1.0}) {
        j.calc(a, 0, 0);
        // The ratio swings between 1 / cos(b) = 1.155 at angle 0 and cos(b) = 0.866 a quarter turn
        // later.
        EXPECT_NEAR(j.iUpp2Low, cb / (1 - sb * sb * std::cos(a) * std::cos(a)), 1e-5) << a;
        // The tolerance grows with the tangent, which is already about 16 for the lower shaft at
        // 1.5 rad.
        EXPECT_NEAR(std::tan(j.LowAng), std::tan(a) / cb, 1e-5 * (1 + std::fabs(std::tan(a) / cb))) << a;
        // The tangent repeats every half turn and would not notice a lower angle that is off by
        // pi. At 30 degrees the two shafts differ by at most about 0.07 rad, so 0.2 is enough to
        // settle the right branch.
        EXPECT_LT(std::fabs(j.LowAng - a), 0.2) << a;
    }
}

// Points on one line leave the plane of deflection undefined: the column is straight.
TEST_F(PfefferTest, DoubleCardanOnAStraightColumnIsUniform)
{
    // The second line runs along the space diagonal with unequal distances, so the result rests
    // neither on a coordinate axis nor on shafts of equal length.
    for (const char *pts : {"0 0 0|0 0 1|0 0 2|0 0 3", "0 0 0|0.1 0.1 0.1|0.3 0.3 0.3|0.7 0.7 0.7"}) {
        std::string p = pts;
        for (char &ch : p)
            if (ch == '|')
                ch = '\n';
        std::string keys = "Steering.Mech.Column.NonUform.Kind = DblCardan\n";
        const char *names[] = {"PntA", "PntB", "PntC", "PntD"};
        size_t pos = 0;
        for (const char *n : names) {
            // Cuts one line per point. For the last one find returns npos, and substr then takes
            // the rest of the text. Each entry needs four points, because a further substr from
            // npos would throw.
            const size_t end = p.find('\n', pos);
            keys +=
                std::string("Steering.Mech.Column.NonUform.DblCardan.") + n + " = " + p.substr(pos, end - pos) + "\n";
            pos = end == std::string::npos ? end : end + 1;
        }
        ASSERT_EQ(create(kBase + keys), 0) << pts;
        NonUniform &j = inst().Col;
        for (double a : {0.0, 0.7, 2.5}) {
            j.calc(a, 1, 0);
            EXPECT_NEAR(j.iUpp2Low, 1, 1e-12) << pts;
            EXPECT_NEAR(j.LowAng, a, 1e-12) << pts;
        }
        // The loop creates an instance for each set of points, so the previous one is removed
        // first.
        Steering_Delete();
    }
}

int userJointCalls = 0;
// A joint that halves the angle. It leaves the lower speed alone, so a correct speed in the test
// shows that calc forms it from the ratio.
int userJoint(tSteerPfeffer_NonUniform *jt, double)
{
    userJointCalls++;
    jt->Ratio = 0.5;
    jt->LowAng = jt->UppAng / 2;
    return 0;
}

TEST_F(PfefferTest, UserJointWithAndWithoutItsFunction)
{
    // Has to run before the function is set: a null pointer does not clear a stored function, so
    // this state cannot be reached again afterwards. Without a function the lower angle and the
    // ratio stay at zero.
    NonUniform j{};
    j.Kind = 3;
    j.calc(1, 1, 0.001);
    EXPECT_EQ(j.LowAng, 0);
    EXPECT_EQ(j.iUpp2Low, 0);

    Set_UserNonUniformAngFunc(userJoint);
    Set_UserNonUniformAngFunc(nullptr); // keeps the stored function
    ASSERT_EQ(create(kBase + "Steering.Mech.Column.NonUform.Kind = User\n"), 0);
    // An upper angle of 1 rad gives 0.5, and the speed of 2 rad/s times the ratio of 0.5 gives 1.
    // The counter confirms that the stored function was called even after the null pointer was
    // passed.
    inst().Col.calc(1, 2, 0.001);
    EXPECT_EQ(inst().Col.LowAng, 0.5);
    EXPECT_EQ(inst().Col.LowAngVel, 1);
    EXPECT_GT(userJointCalls, 0);
}

} // namespace
