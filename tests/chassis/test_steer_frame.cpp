// The steering module frame: kind selection, the ratio the sign probe uses, the configured sign,
// the driver's input modes, the phases before and after the simulation, the angle-to-torque
// controller, the configuration of an FMU steering and the quantities.
#include "steer_test_util.h"

#include <cmath>

namespace {

using namespace steertest;

using SteerFrame = SteerTest;

// Shared set-up for most tests below. It selects GenAngle, which accepts angle input and refuses
// torque, and its ratio makes the rack travel the steering wheel angle divided by 100: 0.5 gives
// 0.005.
const char *const kClassic = "Steering.Kind = GenAngle\nSteering.Rack2StWhl = 100\n";

// One start of the frame: the input keys, what create must return and the message that must appear
// in the log.
struct KindCase {
    const char *label;
    const char *keys;
    int result;
    const char *message; // null: nothing logged
};

class SteerFrameNew : public SteerTest, public testing::WithParamInterface<KindCase> {};

TEST_P(SteerFrameNew, SelectsTheKind)
{
    const KindCase &c = GetParam();
    EXPECT_EQ(create(c.keys), c.result);
    if (c.message != nullptr) {
        EXPECT_TRUE(logged(c.message)) << testing::PrintToString(capture->problems());
    } else {
        // A case without a message demands an empty problem log, so a stray warning fails it even
        // when the start itself succeeds.
        EXPECT_TRUE(capture->problems().empty()) << testing::PrintToString(capture->problems());
    }
    // The global record points at the frame's configuration after a successful start and holds
    // null after a failed one, so a non-null CfgIF tells other code that a steering is there.
    EXPECT_EQ(Steering.CfgIF, c.result == 0 ? &steering.CfgIF : nullptr);
}

// A kind given without a number counts as version 0. The ratio is judged at steer angle zero: a
// table with 80 at both ends still fails when its zero row holds 0, while a table lacking that row
// starts with a logged message. A value of the wrong shape passes the frame and is refused by the
// kind, as the prefix of its message shows.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SteerFrameNew,
    testing::Values(KindCase{"Classic", "Steering.Kind = Classic\nSteering.Rack2StWhl = 100\n", 0, nullptr},
                    KindCase{"GenAngle", "Steering.Kind = GenAngle 0\nSteering.Rack2StWhl = 100\n", 0, nullptr},
                    KindCase{"GenTorque1", "Steering.Kind = GenTorque 1\nSteering.Rack2StWhl = 100\n", 0, nullptr},
                    KindCase{"GenTorque2", "Steering.Kind = GenTorque 2\nSteering.Rack2StWhl = 100\n", -1,
                             "Steering: Unknown kind 'GenTorque', version 2"},
                    KindCase{"Unknown", "Steering.Kind = Wheely\n", -1, "Steering: Unknown kind 'Wheely', version 0"},
                    KindCase{"ZeroRatio", "Steering.Kind = Dummy\nSteering.Rack2StWhl = 0\n", -1,
                             "Steering rack/wheel ratio is zero."},
                    KindCase{"ZeroRatioAtZeroRow",
                             "Steering.Kind = Dummy\nSteering.Rack2StWhl:\n\t-90 80\n\t0 0\n\t90 80\n", -1,
                             "Steering rack/wheel ratio is zero."},
                    KindCase{"NoZeroRow", "Steering.Kind = Dummy\nSteering.Rack2StWhl:\n\t-90 80\n\t90 80\n", 0,
                             "Missing steering rack/wheel ratio for steer angle = 0.0"},
                    KindCase{"ThreeValuesLeftToTheKind", "Steering.Kind = GenAngle\nSteering.Rack2StWhl = 1 2 3\n", -1,
                             "Steering GenAngle: Missing steering ratio, key 'Steering.Rack2StWhl'"}),
    [](const testing::TestParamInfo<KindCase> &i) { return std::string(i.param.label); });

// A key the frame reads that is no number is logged and its default taken; the start still fails.
TEST_F(SteerFrame, AnErrorLoggedDuringNewFailsIt)
{
    EXPECT_EQ(create(std::string(kClassic) + "Steering.Ctrl.p = strong\n"), -1);
    EXPECT_TRUE(logged("Value of 'Steering.Ctrl.p' is not a number"));
    // The failure is reported after the kind was made, so its instance is still held although
    // create returned -1.
    EXPECT_NE(steering.MP, nullptr);
}

TEST_F(SteerFrame, ConfiguredSignOverridesTheProbe)
{
    // The ratio alone would give 0.5 / 100 = +0.005; the configured sign turns both racks to
    // -0.005.
    ASSERT_EQ(create(std::string(kClassic) + "Steering.Cfg.PosSign = -1\n"), 0);
    EXPECT_EQ(steering.CfgIF.PosSign, -1);
    angleInput(0.5);
    run(0.001);
    EXPECT_NEAR(Steering.L.q, -0.005, 1e-12);
    EXPECT_NEAR(Steering.R.q, -0.005, 1e-12);
}

TEST_F(SteerFrame, StartAngleComesFromTheManeuvers)
{
    // The start angle has to be set before create, which takes it over: the test runs no step, yet
    // the left rack already stands at 0.3 / 100 = 0.003.
    DrivMan.Init.SteerAng = 0.3;
    ASSERT_EQ(create(kClassic), 0);
    EXPECT_EQ(steering.CfgIF.Ang, 0.3);
    EXPECT_EQ(Steering.WhlAng, 0.3);
    EXPECT_NEAR(Steering.L.q, 0.003, 1e-12);
}

TEST_F(SteerFrame, InputModesSetTheSteeringWheel)
{
    ASSERT_EQ(create("Steering.Kind = Dummy\n"), 0);
    angleInput(0.4, 0.1, 0.2);
    // This torque must be ignored while the driver steers by angle; WhlTrq is expected to be 0
    // below, not 3.
    VehicleControl.Steering.Trq = 3;
    EXPECT_EQ(Steering_Calc(0.001), 0);
    EXPECT_EQ(Steering.SteerBy, (unsigned)SteerBy_Angle);
    EXPECT_EQ(Steering.WhlAng, 0.4);
    EXPECT_EQ(Steering.WhlAngVel, 0.1);
    EXPECT_EQ(Steering.WhlAngAcc, 0.2);
    EXPECT_EQ(Steering.WhlTrq, 0);
    EXPECT_EQ(Vehicle.Steer.Ang, 0.4);

    // Switching to torque leaves the steering wheel where the last angle input put it, so WhlAng
    // stays at 0.4.
    torqueInput(2.5);
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.SteerBy, (unsigned)SteerBy_Torque);
    EXPECT_EQ(Steering.WhlTrq, 2.5);
    EXPECT_EQ(Steering.WhlAng, 0.4);
    EXPECT_EQ(Vehicle.Steer.Trq, 2.5);

    // With no input mode both the angle and the torque go back to zero instead of holding their
    // last values.
    DrivMan.SteerBy = 0;
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.SteerBy, (unsigned)SteerBy_None);
    EXPECT_EQ(Steering.WhlAng, 0);
    EXPECT_EQ(Steering.WhlTrq, 0);
}

TEST_F(SteerFrame, BeforeTheSimulationNothingRunsOutsideModelChecks)
{
    ASSERT_EQ(create(kClassic), 0);
    angleInput(0.5);
    // The 9 is a marker: it must survive the skipped call, which proves that the frame did not
    // publish to the vehicle either.
    Vehicle.Steer.Ang = 9;
    Car.SimPhase = 6;
    EXPECT_EQ(Steering_Calc(0.001), 1);
    EXPECT_EQ(Steering.L.q, 0);
    EXPECT_EQ(Vehicle.Steer.Ang, 9);

    // The same phase now computes because of the model check mode. A step of length 0 is enough,
    // since the angle maps straight to the rack: 0.5 / 100 = 0.005.
    AppStartInfo.ModelCheckMode = 1;
    EXPECT_EQ(Steering_Calc(0), 0);
    EXPECT_NEAR(Steering.L.q, 0.005, 1e-12);
    EXPECT_EQ(Vehicle.Steer.Ang, 0.5);
}

TEST_F(SteerFrame, IdleZeroesTheRackButKeepsTheRatio)
{
    ASSERT_EQ(create(kClassic), 0);
    angleInput(0.5, 1, 2);
    // Force and external assist are inputs written from outside the steering; they are set here to
    // show that idling clears them along with the steering's own results.
    Steering.L.Frc = 100;
    Steering.AssistFrc_Ext = 7;
    run(0.002);
    Car.SimPhase = 11;
    EXPECT_EQ(Steering_Calc(0.001), 0);
    for (double v : {Steering.WhlAng, Steering.WhlAngVel, Steering.WhlTrq, Steering.WhlTrqStatic, Steering.L.q,
                     Steering.L.qp, Steering.R.qpp, Steering.L.Frc, Steering.AssistFrc_Ext})
        EXPECT_EQ(v, 0);
    // The ratio 1 / 100 outlives the idle phase, unlike in Steering_ClearOutputs, which zeroes it
    // too.
    EXPECT_EQ(Steering.L.iSteer2q, 0.01);
    EXPECT_EQ(Vehicle.Steer.Ang, 0);
}

// The model checks clear the outputs around their probes: the front racks always, the rear steer
// coordinates only when asked; the configuration, the steering mode and the kind stay.
TEST_F(SteerFrame, ClearOutputsLeavesConfigurationAndMode)
{
    ASSERT_EQ(create(kClassic), 0);
    angleInput(0.5, 1, 2);
    run(0.002);
    const unsigned steerBy = Steering.SteerBy;
    tSteering_CfgIF *cfg = Steering.CfgIF;
    for (int withRear : {0, 1}) {
        SCOPED_TRACE(withRear);
        // Set again in each pass, because the previous pass has cleared the values. The rear
        // coordinates get a nonzero value so that a pass without the rear can show them untouched.
        Steering.AssistTrqPin_Ext = 3;
        Steering.RL.q = Steering.RR.qp = 0.01;
        Steering.R.iSteer2q = 0.02;
        Steering_ClearOutputs(withRear);
        for (double v : {Steering.WhlAng, Steering.WhlAngVel, Steering.WhlTrq, Steering.AssistTrqPin_Ext, Steering.L.q,
                         Steering.R.q, Steering.R.iSteer2q})
            EXPECT_EQ(v, 0);
        EXPECT_EQ(Steering.RL.q, withRear ? 0 : 0.01);
        EXPECT_EQ(Steering.RR.qp, withRear ? 0 : 0.01);
        EXPECT_EQ(Steering.SteerBy, steerBy);
        EXPECT_EQ(Steering.CfgIF, cfg);
        EXPECT_NE(steering.Calc, nullptr);
    }
}

TEST_F(SteerFrame, FailingKindStillPublishesTheCycle)
{
    ASSERT_EQ(create(kClassic), 0);
    torqueInput(4);
    // GenAngle refuses torque input, so every call fails, but the driver's torque still reaches
    // Vehicle.Steer and the message is logged once for the two failures.
    EXPECT_EQ(Steering_Calc(0.001), -1);
    EXPECT_EQ(Steering_Calc(0.001), -1);
    EXPECT_EQ(Vehicle.Steer.Trq, 4);
    EXPECT_EQ(capture->count("Steering System only support SteerBy_Angle maneuver"), 1);
}

// A kind that takes torque only: a steering wheel turning at 0.1 rad/s per Nm, so that an angle
// input goes through the frame's controller.
double byTorqueWheel = 0;
// The instance is the static variable itself, so nothing is allocated, and it is reset here so
// that one test's wheel angle does not leak into the next. Declaring torque as the input kind is
// what makes the frame convert an angle input.
void *byTorque_New(tInfos *, tSteering_CfgIF *cfg, const char *)
{
    cfg->SInputKind = SteerInput_Torque;
    cfg->PrefByDriver = 1;
    byTorqueWheel = 0;
    return &byTorqueWheel;
}
// Integrates the wheel speed over the step: 7 Nm for 0.001 s turns the wheel by 0.1 * 7 * 0.001 =
// 0.0007 rad. Rack coordinates and ratio are left alone, so a test that needs them must set the
// ratio itself.
int byTorque_Calc(void *, tSteering_IF *IF, double dt)
{
    byTorqueWheel += 0.1 * IF->WhlTrq * dt;
    IF->WhlAng = byTorqueWheel;
    return 0;
}

int registerByTorque()
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    // The casts hide the signatures from the compiler, so both functions must keep the parameter
    // lists with which the frame calls them. Operations not set here stay null through the value
    // initialisation above.
    d.Std.New = reinterpret_cast<tModelOp>(byTorque_New);
    d.Std.Calc = reinterpret_cast<tModelOp>(byTorque_Calc);
    return Model_Register(ModelClass_Steering, "ByTorque", &d);
}

TEST_F(SteerFrame, AngleInputToATorqueKindGoesThroughTheController)
{
    ASSERT_EQ(registerByTorque(), 0);
    ASSERT_EQ(create("Steering.Kind = ByTorque\nSteering.Ctrl.LimitHigh = 7\n"), 0);
    EXPECT_EQ(steering.Ang2TrqWithCtrl, 1);
    EXPECT_EQ(steering.GetIdleCtrlOn, 1);
    EXPECT_EQ(Vehicle.Cfg.SteerBy, SteerBy_Torque);

    angleInput(0.2);
    // The controller needs time to turn the wheel through the torque; after 4 s the angle must be
    // within one percent of 0.2.
    run(4);
    EXPECT_NEAR(Steering.WhlAng, 0.2, 0.002);
    EXPECT_NEAR(Vehicle.Steer.Ang, 0.2, 0.002);
    // A target far from the present 0.2 drives the controller into its upper limit, so the torque
    // equals the configured 7 exactly.
    angleInput(5);
    run(0.01);
    EXPECT_EQ(Steering.WhlTrq, 7); // at the limit

    // Torque input bypasses the controller and arrives unchanged within one step.
    torqueInput(-1);
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.WhlTrq, -1);
}

TEST_F(SteerFrame, EndPhaseFollowsTheVehicleControlWithoutController)
{
    ASSERT_EQ(registerByTorque(), 0);
    ASSERT_EQ(create("Steering.Kind = ByTorque\nSteering.GetIdle.CtrlOn = 0\n"), 0);
    // ByTorque sets no ratio, so the test supplies it. With the controller off the frame scales
    // the driver's input by 0.02: angle 0.5 to 0.01, velocity 0.1 to 0.002, acceleration 0.2 to
    // 0.004.
    Steering.L.iSteer2q = Steering.R.iSteer2q = 0.02;
    Car.SimPhase = 8;
    angleInput(0.5, 0.1, 0.2);
    Steering_Calc(0.001);
    EXPECT_EQ(Steering.WhlAng, 0.5);
    EXPECT_NEAR(Steering.L.q, 0.01, 1e-12);
    EXPECT_NEAR(Steering.R.qp, 0.002, 1e-12);
    EXPECT_NEAR(Steering.L.qpp, 0.004, 1e-12);
}

TEST_F(SteerFrame, SeparateFileNamesTheKindInItsFileIdent)
{
    // The casts are needed because the fields are plain char pointers. The checks below do not
    // abort the test, so the reset at its end is reached even when one fails.
    SimCore.AppDir = (char *)VQ_TEST_DATA_DIR;
    SimCore.DataDir = (char *)"chassis/Data";
    EXPECT_EQ(create("Steering.FName = Steer_GenTorque\n"), 0);
    EXPECT_EQ(steering.CfgIF.SInputKind, SteerInput_AngleAndTorque);
    EXPECT_EQ(Steering.L.iSteer2q, 0); // the kind sets it in its first step
    angleInput(0.3);
    run(0.001);
    EXPECT_NEAR(Steering.L.q, 0.3 / 60, 1e-12);
    Steering_Delete();
    // Naming a separate file and a kind together is refused, even though both name GenTorque.
    EXPECT_EQ(create("Steering.FName = Steer_GenTorque\nSteering.Kind = GenTorque\n"), -1);
    EXPECT_TRUE(logged("It's not allowed to use keys 'Steering.Kind' and 'Steering.FName' together"));
    SimCore.AppDir = SimCore.DataDir = nullptr;
}

// The expected angle is in whole degrees. In the kinds, 1 stands for torque and 2 for angle and
// torque together.
struct CfgCase {
    const char *label;
    const char *keys;
    int result;
    double angDeg;
    int inputKind, pref;
    const char *message;
};

class SteerFrameCfgOut : public SteerTest, public testing::WithParamInterface<CfgCase> {};

TEST_P(SteerFrameCfgOut, ReadsThePlugInParameters)
{
    const CfgCase &c = GetParam();
    Params p(c.keys);
    // The angle already in the record serves as the default: 0.2 rad is 11.46 degrees, which is
    // cut to 11. A key overrides it and is cut likewise, 12.7 to 12.
    tSteering_CfgIF cfg{0.2, 1, 0, 0};
    EXPECT_EQ(Steering_GetCfgOutIF(p, &cfg, "Fmu"), c.result);
    EXPECT_NEAR(cfg.Ang, c.angDeg * kDeg, 1e-12);
    EXPECT_EQ(cfg.SInputKind, c.inputKind);
    EXPECT_EQ(cfg.PrefByDriver, c.pref);
    if (c.message != nullptr) {
        EXPECT_TRUE(logged(c.message));
    }
}

// SteerByTorque sets both the input kind and the driver's preference. Reading stops at a bad input
// kind: the valid preference for torque after it is not taken and stays 0, while the angle has
// already been converted.
INSTANTIATE_TEST_SUITE_P(
    Plugin, SteerFrameCfgOut,
    testing::Values(CfgCase{"Defaults", "X = 1\n", 0, 11, 0, 0, nullptr},
                    CfgCase{"AngleCutToDegrees", "Steering.Angle = 12.7\n", 0, 12, 0, 0, nullptr},
                    CfgCase{"ByTorque", "Steering.SteerByTorque = 1\n", 0, 11, 1, 1, nullptr},
                    CfgCase{"Kinds", "Steering.SInputKind = AngleAndTorque\nSteering.PrefByDriver = Torque\n", 0, 11, 2,
                            1, nullptr},
                    CfgCase{"BadInputKind", "Steering.SInputKind = Both\nSteering.PrefByDriver = Torque\n", -1, 11, 0,
                            0, "Steering: 'Both' is not a valid steering input kind"},
                    CfgCase{"BadDriverKind", "Steering.PrefByDriver = Both\n", -1, 11, 0, 0,
                            "Steering: 'Both' is not a valid steering input kind for the driver"}),
    [](const testing::TestParamInfo<CfgCase> &i) { return std::string(i.param.label); });

TEST_F(SteerFrame, QuantitiesAndNames)
{
    ASSERT_EQ(create(kClassic), 0);
    angleInput(0.25);
    run(0.001);
    tDDictEntry *e = DDictGetEntry("Steer.L.q");
    ASSERT_NE(e, nullptr);
    // The quantity refers to the global variable itself, so it follows each step without copying.
    EXPECT_EQ(e->Var, &Steering.L.q);
    EXPECT_NE(DDictGetEntry("Steer.Cfg.PosSign"), nullptr);
    EXPECT_EQ(DDictGetEntry("Steer.L.Frc"), nullptr); // only when asked for
    EXPECT_STREQ(Steering_SteerBy_Str(0), "SB unknown");
    EXPECT_STREQ(Steering_SteerBy_Str(1), "SB Angle");
    EXPECT_STREQ(Steering_SteerBy_Str(2), "SB Torque");
    // A value beyond the known modes yields an empty string, whereas 0 has a text of its own.
    EXPECT_STREQ(Steering_SteerBy_Str(3), "");
}

TEST_F(SteerFrame, DeleteClearsTheKindAndKeepsTheRecord)
{
    ASSERT_EQ(create(kClassic), 0);
    angleInput(0.5);
    run(0.001);
    Steering_Delete();
    EXPECT_EQ(steering.Calc, nullptr);
    EXPECT_EQ(steering.MP, nullptr);
    // Deleting drops the kind and its instance but leaves the last rack position in the global
    // record.
    EXPECT_NEAR(Steering.L.q, 0.005, 1e-12);
    EXPECT_EQ(Steering_Calc(0.001), 0); // no kind: the frame alone
}

} // namespace
