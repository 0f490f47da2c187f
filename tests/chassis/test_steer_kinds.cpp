// The steering kinds Dummy, GenAngle ("Classic") and GenTorque through the steering frame: rack
// travel from constant and variable ratios, the one-mass rack with end stops, amplification,
// outside assist, rack lock and held steering, and their refused parameters.
#include "steer_test_util.h"

#include <cmath>

namespace {

using namespace steertest;

using SteerKinds = SteerTest;

// q = 0.0003 * deg + 2e-10 * deg^3: a ratio that rises away from the centre.
std::string mappingTable()
{
    // The rows reach two turns to each side in steps of 45 degrees, angle in degrees and travel in
    // metres. std::to_string keeps six decimals, so each travel is rounded by up to half a
    // micrometre.
    std::string rows;
    for (int deg = -720; deg <= 720; deg += 45)
        rows += "\t" + std::to_string(deg) + " " + std::to_string(0.0003 * deg + 2e-10 * deg * deg * deg) + "\n";
    return "Steering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n" + rows;
}

// Takes the wheel angle in radians, while the table is written in degrees. The polynomial is the
// one in mappingTable and must change together with it, or the mapping tests compare two different
// curves.
double mappingQ(double rad)
{
    const double deg = rad / kDeg;
    return 0.0003 * deg + 2e-10 * deg * deg * deg;
}

TEST_F(SteerKinds, DummyLeavesTheRackAlone)
{
    ASSERT_EQ(create("Steering.Kind = Dummy\n"), 0);
    // The position is written after create and must survive two cycles with a wheel angle of 0.7
    // rad. A kind that computed a rack travel would overwrite it.
    Steering.L.q = 0.01;
    angleInput(0.7);
    EXPECT_EQ(run(0.002), 0);
    EXPECT_EQ(Steering.WhlAng, 0.7);
    EXPECT_EQ(Steering.L.q, 0.01);
    EXPECT_EQ(steering.CfgIF.SInputKind, SteerInput_Angle);
}

TEST_F(SteerKinds, GenAngleMovesTheRackWithTheConstantRatio)
{
    ASSERT_EQ(create("Steering.Kind = GenAngle\nSteering.Rack2StWhl = 16\n"), 0);
    // Angle, speed and acceleration each pass through the ratio of 16 rad/m: 0.8 / 16 = 0.05 m,
    // 0.4 / 16 = 0.025 m/s and 0.2 / 16 = 0.0125 m/s^2.
    angleInput(0.8, 0.4, 0.2);
    Steering.L.Frc = 300;
    Steering.R.Frc = 200;
    ASSERT_EQ(Steering_Calc(0.001), 0);
    EXPECT_DOUBLE_EQ(Steering.L.q, 0.05);
    EXPECT_DOUBLE_EQ(Steering.R.q, 0.05);
    EXPECT_DOUBLE_EQ(Steering.L.qp, 0.025);
    EXPECT_DOUBLE_EQ(Steering.R.qpp, 0.0125);
    EXPECT_DOUBLE_EQ(Steering.L.iSteer2q, 1.0 / 16);
    // Both rack forces act on one rack, so 300 + 200 = 500 N become 31.25 Nm at the wheel. The
    // driver's torque has the same size and the opposite sign, as it has to balance that load.
    EXPECT_DOUBLE_EQ(Steering.WhlTrqStatic, 500.0 / 16);
    EXPECT_DOUBLE_EQ(Steering.WhlTrq, -500.0 / 16);
}

TEST_F(SteerKinds, GenAngleMappingStartsWithTheCentreRatioThenFollowsTheMap)
{
    // The start angle has to be set before create, because the rack position checked first is the
    // one left by creation, before any step has run.
    DrivMan.Init.SteerAng = 6.0;
    ASSERT_EQ(create("Steering.Kind = Classic\n" + mappingTable()), 0);
    // The cubic term has no slope at zero, which leaves 0.0003 m/deg, or about 0.0172 m/rad. At 6
    // rad this gives 0.1031 m, whereas the map gives 0.1113 m. The gap of 0.008 m is what the
    // 0.005 bound further down relies on to tell the two apart.
    const double centre = 0.0003 / kDeg;
    EXPECT_NEAR(Steering.L.q, 6.0 * centre, 3e-4);
    angleInput(6.0, 1.0);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.q, mappingQ(6.0), 5e-4);
    EXPECT_GT(Steering.L.q - 6.0 * centre, 0.005);
    // Derivative of the cubic, 0.0003 + 3 * 2e-10 * deg^2, converted from degrees to radians. The
    // wheel turns at 1 rad/s, so the rack speed has the same number as the slope.
    const double slope = (0.0003 + 6e-10 * std::pow(6.0 / kDeg, 2)) / kDeg;
    EXPECT_NEAR(Steering.L.iSteer2q, slope, 1e-2 * slope);
    EXPECT_NEAR(Steering.L.qp, slope, 1e-2 * slope);
}

TEST_F(SteerKinds, GenAngleVariableTable)
{
    ASSERT_EQ(create("Steering.Kind = GenAngle\nSteering.Rack2StWhl:\n\t-500 50\n\t0 100\n\t500 50\n"), 0);
    angleInput(500 * kDeg);
    Steering_Calc(0.001);
    // The ratio falls from 100 to 50 rad/m, so its inverse grows from 0.01 to 0.02 m/rad. The mean
    // of 0.015 holds only if the inverse is interpolated linearly; interpolating the ratio itself
    // would give about 0.0139, far outside the tolerance.
    EXPECT_NEAR(Steering.L.q, 0.015 * 500 * kDeg, 2e-4);
    EXPECT_NEAR(Steering.L.iSteer2q, 0.02, 1e-4);
}

// One refused data set: the label becomes the test name, so it must be unique and may hold only
// letters, digits and underscores. The message is the text the log has to contain.
struct NewCase {
    const char *label;
    const char *keys;
    const char *message;
};

class SteerKindsRefused : public SteerTest, public testing::WithParamInterface<NewCase> {};

TEST_P(SteerKindsRefused, NewFails)
{
    // A refusal has three visible effects: the return value, the logged reason and an instance
    // pointer that stays null. On a mismatch the captured problems are printed to show what was
    // logged instead.
    EXPECT_EQ(create(GetParam().keys), -1);
    EXPECT_TRUE(logged(GetParam().message)) << testing::PrintToString(capture->problems());
    EXPECT_EQ(steering.MP, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Parameters, SteerKindsRefused,
    testing::Values(
        NewCase{"GenAngleMissingRatio", "Steering.Kind = GenAngle\n",
                "Steering GenAngle: Missing steering ratio, key 'Steering.Rack2StWhl'"},
        NewCase{
            "GenAngleFlatMapping",
            "Steering.Kind = GenAngle\nSteering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-180 -0.04\n\t-90 -0.02\n"
            "\t0 0\n\t90 0\n\t180 0.02\n\t270 0.04\n",
            "Steering GenAngle: Can't create steer ratio characteristic, key 'Steering.Rack2StWhl'"},
        NewCase{"GenAngleFallingAngles", "Steering.Kind = GenAngle\nSteering.Rack2StWhl:\n\t0 100\n\t90 90\n\t45 80\n",
                "Steering GenAngle: Steering angle not increasing"},
        NewCase{"GenTorqueMassNoNumber",
                "Steering.Kind = GenTorque\nSteering.Rack2StWhl = 20\nSteering.Rack.mass = heavy\n",
                "Value of 'Steering.Rack.mass' is not a number"},
        NewCase{"GenTorqueMissingRatio", "Steering.Kind = GenTorque\n",
                "Steering GenTorque: Missing steering ratio, key 'Steering.Rack2StWhl'"},
        NewCase{"GenTorqueFlatMapping",
                "Steering.Kind = GenTorque\nSteering.Ratio.Kind = Mapping\nSteering.Rack2StWhl:\n\t-180 -0.04\n"
                "\t-90 -0.02\n\t0 0\n\t90 0\n\t180 0.02\n\t270 0.04\n",
                "Zero steering ratio (flat or turning rack travel)"}),
    [](const testing::TestParamInfo<NewCase> &i) { return std::string(i.param.label); });

// The frame refuses a zero ratio first; a kind created on its own refuses it too.
TEST_F(SteerKinds, KindsRefuseAZeroRatioOfTheirOwn)
{
    // Calls the New function of each kind through the model registry, which bypasses the check in
    // the frame. The torsion bar and boost curve are there for Pfeffer, so that the zero ratio is
    // the only reason left to refuse.
    const struct {
        const char *kind, *message;
    } cases[] = {{"GenAngle", "Steering GenAngle: Steering rack/wheel ratio 'Steering.Rack2StWhl' not defined or zero. "
                              "No steering possible!"},
                 {"GenTorque", "Steering ratio rack/wheel 'Steering.Rack2StWhl' not defined or zero."},
                 {"Pfeffer", "Steering ratio rack/wheel 'Steering.Rack2StWhl' not defined or zero."}};
    for (const auto &c : cases) {
        Params p(std::string("Steering.Kind = ") + c.kind +
                 "\nSteering.Rack2StWhl = 0\nSteering.Mech.TorsBar.k = 2\n"
                 "Steering.Hyd.BoostCurve:\n\t0 0\n\t5 20\n");
        const tModelDescr *d = Model_Lookup(ModelClass_Steering, c.kind);
        ASSERT_NE(d, nullptr);
        tSteering_CfgIF cfg{0, 1, 0, 0};
        // GenTorque and Pfeffer log the same text. Without clearing, the message of the earlier
        // case would satisfy the check for the later one.
        capture->clear();
        EXPECT_EQ(reinterpret_cast<tSteering_NewFunc>(d->Std.New)(p, &cfg, "Steering.Kind"), nullptr) << c.kind;
        EXPECT_TRUE(logged(c.message)) << c.kind;
    }
}

// GenTorque with ratio 20 rad/m, amplification 3, wheel inertia 0.001 and rack mass 10: the mass
// on the rack is 20^2 * 0.001 + 10 = 10.4 kg.
const char *const kGenTorque = "Steering.Kind = GenTorque\nSteering.Rack2StWhl = 20\n";
constexpr double kMass = 10.4;

TEST_F(SteerKinds, GenTorqueEndStopPushesBack)
{
    ASSERT_EQ(create(kGenTorque), 0);
    // Angle mode puts the rack 1 mm beyond the stop at 0.08 m. The next step in torque mode starts
    // from there with no driver torque, so the stop alone acts on the mass, with 1000 N towards
    // the centre.
    angleInput((0.08 + 0.001) * 20);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.q, 0.081, 1e-12);
    torqueInput(0);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.qpp * kMass, -1000, 1e-6);
}

TEST_F(SteerKinds, GenTorqueAmplifiesTheDriverAndHonoursTheRackLock)
{
    ASSERT_EQ(create(kGenTorque), 0);
    AppStartInfo.ModelCheckMode = 1;
    Vehicle.SPMMPASMode = 2;
    Vehicle.SPMMRackLocked = 1;
    torqueInput(5);
    Steering_Calc(0.001);
    // 5 Nm times 3 at 20 rad/m are 300 N, which give 28.8 m/s^2 on 10.4 kg. The lock holds
    // position and speed at zero, yet the acceleration is still reported. Of the 15 Nm the driver
    // supplies 5, so the assist is 10.
    EXPECT_NEAR(Steering.L.qpp, 20 * 3 * 5 / kMass, 1e-9);
    EXPECT_EQ(Steering.AssistTrqCol, 10);
    EXPECT_EQ(Steering.L.q, 0);
    EXPECT_EQ(Steering.L.qp, 0);

    Vehicle.SPMMRackLocked = 0;
    Steering_Calc(0.001);
    const double a = 20 * 3 * 5 / kMass;
    // The speed is integrated first and the position then uses the new speed, hence a * dt^2 after
    // one step from rest. Using the old speed would leave the rack at zero.
    EXPECT_NEAR(Steering.L.qp, a * 0.001, 1e-12);
    EXPECT_NEAR(Steering.L.q, a * 1e-6, 1e-15);
    EXPECT_NEAR(Steering.WhlAng, 20 * Steering.L.q, 1e-15);
    EXPECT_NEAR(Steering.WhlAngVel, 20 * Steering.L.qp, 1e-12);
}

TEST_F(SteerKinds, GenTorqueAngleModeGivesTheDriverTorque)
{
    ASSERT_EQ(create(kGenTorque), 0);
    Steering.L.Frc = -300;
    Steering.R.Frc = -200;
    angleInput(0.2);
    Steering_Calc(0.001);
    // The rack load of 500 N needs 25 Nm at the wheel without assistance; the amplification 3 leaves
    // a third of it to the driver, as in torque mode.
    const double staticTrq = 500.0 / 20;
    EXPECT_NEAR(Steering.WhlTrq, staticTrq / 3, 1e-9);
    EXPECT_NEAR(Steering.AssistTrqCol, 2 * staticTrq / 3, 1e-9);
    EXPECT_NEAR(Steering.WhlTrqStatic, -staticTrq, 1e-9);
    // Accelerating the steering wheel adds the rack and wheel inertia reduced to the wheel.
    angleInput(0.2, 0, 4);
    Steering_Calc(0.001);
    // 10.4 kg are 10.4 / 400 = 0.026 kg m^2 at the wheel. At 4 rad/s^2 that takes 0.104 Nm, of
    // which the driver again carries a third.
    EXPECT_NEAR(Steering.WhlTrq - staticTrq / 3, kMass * 4 / 400 / 3, 1e-9);
    // That torque given in torque mode holds the rack.
    torqueInput(staticTrq / 3);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.qpp, 0, 1e-9);
}

TEST_F(SteerKinds, GenTorqueOutsideAssistActsWithTheSign)
{
    ASSERT_EQ(create(std::string(kGenTorque) + "Steering.Cfg.PosSign = -1\n"), 0);
    torqueInput(0);
    // 104 N on 10.4 kg make 10 m/s^2, and the sign of -1 turns the direction. Driver torque and
    // rack forces are left out so that nothing else moves the rack.
    Steering.AssistFrc_Ext = 104;
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.qpp, -10, 1e-9);
}

TEST_F(SteerKinds, GenTorqueByTorqueStartsAtRackZero)
{
    DrivMan.Init.SteerAng = 0.5;
    ASSERT_EQ(create(kGenTorque), 0);
    // Creation still places the rack at the start angle, 0.5 / 20 = 0.025 m. The first step by
    // torque then begins from zero, for the rack and for the wheel angle.
    EXPECT_NEAR(Steering.L.q, 0.025, 1e-12);
    EXPECT_EQ(steering.CfgIF.PrefByDriver, 1);
    EXPECT_EQ(Vehicle.Cfg.SteerBy, SteerBy_Torque);
    torqueInput(0);
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.L.q, 0);
    EXPECT_EQ(Steering.WhlAng, 0);
}

TEST_F(SteerKinds, GenTorqueHeldInAModelCheck)
{
    ASSERT_EQ(create(kGenTorque), 0);
    AppStartInfo.ModelCheckMode = 1;
    Vehicle.SPMMPASMode = 0;
    // The speed of 3 and the acceleration of 5 must not reach the rack: a held rack takes only its
    // position from the wheel, 0.4 / 20 = 0.02 m. The step of zero length shows that no
    // integration is involved.
    angleInput(0.4, 3, 5);
    Steering_Calc(0);
    EXPECT_NEAR(Steering.L.q, 0.02, 1e-12);
    EXPECT_EQ(Steering.L.qp, 0);
    EXPECT_EQ(Steering.R.qpp, 0);
    // Released with the assist on and no load, the rack starts where it was held, at rest.
    angleInput(0.4);
    Steering_Calc(0);
    Vehicle.SPMMPASMode = 2;
    torqueInput(0);
    Steering_Calc(0.001);
    EXPECT_NEAR(Steering.L.q, 0.02, 1e-12);
    EXPECT_EQ(Steering.L.qp, 0);
    EXPECT_NEAR(Steering.WhlAng, 0.4, 1e-12);
}

TEST_F(SteerKinds, GenTorqueMappingTurnsTheRackBackIntoAnAngle)
{
    ASSERT_EQ(create("Steering.Kind = GenTorque\n" + mappingTable()), 0);
    torqueInput(2);
    run(0.2);
    const double q = Steering.L.q;
    EXPECT_GT(q, 0.01);
    // In torque mode the rack position is the state and the wheel angle is looked up from it.
    // Feeding that angle through the forward curve must therefore return the same travel, and the
    // reported slope must belong to the same point.
    EXPECT_NEAR(mappingQ(Steering.WhlAng), q, 5e-4);
    const double deg = Steering.WhlAng / kDeg;
    EXPECT_NEAR(Steering.L.iSteer2q, (0.0003 + 6e-10 * deg * deg) / kDeg, 0.01 * Steering.L.iSteer2q);
}

} // namespace
