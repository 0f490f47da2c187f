// The built-in car: its body equations through the variant Car, dropping and settling on its
// springs, coasting with and without aerodynamics, virtual forces and standby modes, jacks and
// limits, the failures of creation and a car step after them, the data set (body split, loads,
// flexible joint map, jack and skin defaults, track widths), the default data set, quantities, the
// distance of a reconfigured run and the road under the road sensor on and off its route.
#include "car_test_util.h"

#include "VqTestScratch.h"

#include "Car_Susp.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "GeoConv.h"
#include "LinMap.h"
#include "RoadEval.h"
#include "RoadFile.h"
#include "VhclMV.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

using cartest::CarTest;
using vhcltest::Params;

namespace {

constexpr double g = 9.806;

double qpp(int row)
{
    if (row < 3)
        return car.Fr1.a_0[row];
    if (row < 6)
        return car.Fr1.ra_zyx[row - 3];
    return car.pSuspMod[row - 6]->q0pp;
}

double A(int i, int j)
{
    return i >= j ? car.MatA[26 * i + j] : car.MatA[26 * j + i];
}

class CarBody : public CarTest {};

TEST_F(CarBody, FreeFallOfTheCarAtRest)
{
    ASSERT_EQ(create(), 0);
    for (double &r : car.Fr1.r_zyx)
        r = 0.05;
    Car_Susp_KnC_Calc(0);
    Vhcl_MV_Kin_Calc();
    Vhcl_MV_Dyn_Calc();
    EXPECT_EQ(Vhcl_MV_Kin_Calc, &Vhcl_Car_MV_Kin_Calc);
    EXPECT_NEAR(car.VecB[0], 0, 1e-9);
    EXPECT_NEAR(car.VecB[1], 0, 1e-9);
    // The ten bodies: 1000 kg of body, four carriers with their wheels, 1 g of Dummy tire each.
    EXPECT_NEAR(totalMass(), 1160.004, 1e-9);
    EXPECT_NEAR(car.VecB[2], -g * totalMass(), 1e-8);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(A(i, j), i == j ? totalMass() : 0, 1e-9);
    for (int r = 0; r < 10; r++)
        EXPECT_NEAR(qpp(r), r == 2 ? -g : 0, 1e-9) << "row " << r;
}

TEST_F(CarBody, MovingCarSolvesItsSystemAndPrintsIt)
{
    DrivMan.Init.Velocity = 10;
    ASSERT_EQ(create(), 0);
    start();
    car.Fr1.rv_zyx[2] = 0.3; // turning
    run(0.05);
    for (int i = 0; i < 10; i++) {
        double sum = 0;
        for (int j = 0; j < 10; j++)
            sum += A(i, j) * qpp(j);
        EXPECT_NEAR(sum, car.VecB[i], 1e-8 * (1 + std::fabs(car.VecB[i]))) << "row " << i;
    }
    log.lines().clear();
    Vhcl_Log_AnB("Static");
    const auto &lines = vqtest::LogCapture::lines();
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[0].text, "\t\tcar: A * qpp = B:  Static\n");
    EXPECT_EQ(lines[10].text.substr(0, 5), "\t\t 9:");
    std::istringstream row(lines[10].text.substr(5));
    std::vector<std::string> tokens{std::istream_iterator<std::string>(row), {}};
    ASSERT_EQ(tokens.size(), 13u); // ten columns, the acceleration, "=", B
    EXPECT_EQ(tokens[11], "=");
}

class CarRun : public CarTest {};

TEST_F(CarRun, StartsOnItsSpringsAndStays)
{
    ASSERT_EQ(create(), 0);
    start();
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_Sim);
    EXPECT_EQ(Vehicle.RigMode, 1); // the empty road: flat ground
    const double startZ = Car.Fr1.t[2];
    const double weight = g * totalMass();
    EXPECT_NEAR(sumFz(), weight, 1e-4 * weight); // the start is the equilibrium
    run(5);
    EXPECT_NEAR(sumFz(), weight, 1e-4 * weight);
    EXPECT_NEAR(Car.Fr1.t[2], startZ, 1e-5);
    EXPECT_NEAR(Car.Fr1.v[2], 0, 1e-3);
    // Each spring, 0.1021 m short of its unloaded length at the design position, carries its wheel's
    // 250 kg of body within a few newtons there: the car rests at its design position.
    for (int i = 0; i < 4; i++)
        EXPECT_NEAR(car.pSuspMod[i]->q0, (250 * g - 24000 * 0.1021) / 24000, 5e-6) << i;
}

TEST_F(CarRun, CoastsUnchangedWithoutAeroAndSlowsWithCoeff6x1)
{
    const std::string coeff6x1 = "Aero.Kind = Coeff6x1 1\nAero.pos = 1 0 0.5\nAero.Ax = 2\nAero.lReference = 2.7\n"
                                 "Aero.Coeff:\n\t-180 0.3 0 0.1 0 0.05 0\n\t0 0.3 0 0.1 0 0.05 0\n"
                                 "\t180 0.3 0 0.1 0 0.05 0\n";
    for (const std::string &keys : {std::string(), coeff6x1}) {
        SCOPED_TRACE(keys.empty() ? "no aero" : "Coeff6x1");
        DrivMan.Init.Velocity = 20; // the start conditions take it when the car is created
        ASSERT_EQ(create(keys), 0);
        start();
        run(2);
        if (keys.empty())
            EXPECT_NEAR(Car.Fr1.v[0], 20, 1e-6);
        else
            EXPECT_LT(Car.Fr1.v[0], 20 - 0.1);
        EXPECT_NEAR(Car.Fr1.t[0], keys.empty() ? 40 : Car.Fr1.t[0], 1e-3);
        EXPECT_NEAR(Car.Distance, 40, 1.5);
        SimCore.Time = 0;
    }
}

TEST_F(CarRun, VirtualForceThroughDirectAccessPushesAndStandbyHolds)
{
    ASSERT_EQ(create(), 0);
    start();
    run(3); // settled
    ASSERT_EQ(DVA_WriteRequest("Car.Virtual.Frc_0.x", 0, -1, 0, 0, totalMass()), 0);
    for (int i = 0; i < 1000; i++) {
        SimCore.Time += 0.001;
        SimCore.CycleNo++;
        DVA_HandleWriteAccess(DVA_VC);
        Car_Calc(0.001);
    }
    EXPECT_NEAR(Car.Fr1.v[0], 1.0, 0.01); // 1160 N on 1160 kg for a second
    ASSERT_EQ(DVA_WriteRequest("Car.StandbyMode", 0, -1, 0, 0, 1), 0);
    DVA_HandleWriteAccess(DVA_VC);
    ASSERT_EQ(Car.StandbyMode, 1);
    const double x = Car.Fr1.t[0], v = Car.Fr1.v[0], roll = Car.Roll;
    const double q0 = car.pSuspMod[0]->q0;
    car.Fr1.rv_zyx[0] = 0.1;
    run(0.5);
    EXPECT_EQ(Car.Fr1.t[0], x);
    EXPECT_EQ(Car.Fr1.v[0], v);
    EXPECT_EQ(Car.RollVel, 0);
    EXPECT_EQ(Car.Roll, roll);
    EXPECT_NE(car.pSuspMod[0]->q0, q0); // the wheels keep moving
}

TEST_F(CarRun, StandbyAlongOneDirectionOnly)
{
    ASSERT_EQ(create(), 0);
    start();
    run(2);
    Car.StandbyMode = 2;
    Car.Virtual.Frc_0[0] = totalMass();
    Car.Virtual.Frc_0[1] = 2000;
    const double x = Car.Fr1.t[0], y = Car.Fr1.t[1];
    run(1);
    // The whole car's 1 m/s^2 at the body's centre of mass, less what the body's pitch takes at the
    // frame's origin 0.7 m below it: its pitch rate is held, not its pitch acceleration, and
    // carrying the wheels' 160 kg 0.4 m below its centre of mass it pitches at some
    // 160 * 0.4 / 2000 rad/s^2.
    EXPECT_NEAR(Car.Fr1.v[0], 1.0 - 0.7 * 160 * (0.7 - 0.298) / 2000, 0.005);
    EXPECT_NEAR(Car.Fr1.v[1], 0, 1e-3);
    EXPECT_EQ(Car.Fr1.t[0], x);
    EXPECT_EQ(Car.Fr1.t[1], y);
}

TEST_F(CarRun, EndOfRunSlowsBringsToRestAndIdles)
{
    DrivMan.Init.Velocity = 10;
    ASSERT_EQ(create(), 0);
    start();
    run(0.5);
    const double v = Car.Fr1.v[0];
    SimCore.State = SCState_EndIdleGet;
    run(0.5);
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_EndIdleGet);
    EXPECT_LT(Car.Fr1.v[0], v - 0.1); // the idle ramp
    SimCore.State = SCState_EndIdleSet;
    run(0.01);
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_EndIdleSet);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(car.Fr1.v_0[k], 0);
    EXPECT_EQ(car.pSuspMod[0]->q0p, 0);
    EXPECT_EQ(car.pTire[0]->IF.Rim_rotv, 0);
    SimCore.State = SCState_Idle;
    const double x = car.Fr1.t_0[0];
    run(0.01);
    EXPECT_EQ(Car.SimPhase, (unsigned)SP_Idle);
    EXPECT_EQ(car.Fr1.t_0[0], x);
}

TEST_F(CarRun, JackLiftsAtItsRateAndComesDown)
{
    ASSERT_EQ(create(), 0);
    start();
    run(2);
    Car.Jack.tz[0] = 0.3;
    run(1.5);
    EXPECT_NEAR(car.Jack[0].tz, 0.15, 1e-9);
    run(1.6);
    EXPECT_NEAR(car.Jack[0].tz, 0.3, 1e-9);
    EXPECT_GT(car.Jack[0].Frc[2], 0);
    Car.Jack.tz[0] = 0;
    run(3.1);
    EXPECT_NEAR(car.Jack[0].tz, 0, 1e-12);
    run(0.01);
    EXPECT_EQ(car.Jack[0].OnRoad, 0);
}

// The jacks' points are found on the body before its dynamics: the body's points still report the
// accelerations of the step, in the body's axes as in Fr0 (the Con point, Car.ax, and the PoI).
TEST_F(CarRun, WhileAJackLiftsThePointsShowTheStepsAcceleration)
{
    ASSERT_EQ(create(), 0);
    start();
    run(1);
    Car.Jack.tz[0] = Car.Jack.tz[2] = 0.5;
    for (int step = 0; step < 4000; step++) {
        run(0.001);
        const double(*R)[3] = Car.Fr1.Tr2Fr0;
        for (int k = 0; k < 3; k++) {
            const double con = R[0][k] * Car.Con.a_0[0] + R[1][k] * Car.Con.a_0[1] + R[2][k] * Car.Con.a_0[2];
            const double poi = R[0][k] * Vehicle.PoI_a[0] + R[1][k] * Vehicle.PoI_a[1] + R[2][k] * Vehicle.PoI_a[2];
            ASSERT_NEAR(Car.Con.a_1[k], con, 1e-9) << "step " << step << ", axis " << k;
            ASSERT_NEAR(Vehicle.PoI_a_1[k], poi, 1e-9) << "step " << step << ", axis " << k;
        }
    }
    EXPECT_GT(car.Jack[0].Frc[2], 0); // the jacks lift the car by now
}

TEST_F(CarRun, LimitsOnlyInTheSimulationPhase)
{
    ASSERT_EQ(create(), 0);
    start();
    car.Fr1.r_zyx[0] = 81 * 0.017453292519943295;
    Car.StandbyMode = 1; // the angles stay
    run(0.002);
    EXPECT_EQ(log.count("Roll angle too high (81.00 deg)"), 2);
    car_SimPhase_Set(SP_End);
    SimCore.State = SCState_End;
    log.lines().clear();
    run(0.002);
    EXPECT_EQ(log.count("Roll angle too high"), 0);
}

// A step whose body equations cannot be integrated (the pitch at 90 degrees, where roll and yaw
// turn about one axis; a load that is not a number) keeps the car's coordinates and rates, drops
// the step's accelerations, fails the step and is reported once a run, a kept car's next run again.
TEST_F(CarRun, AFailingBodyStepKeepsTheStateAndIsReportedOnceARun)
{
    const char *const flex = "VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 1.0 0 0.5\n"
                             "Flex.JointFr1Fr1B.Kind = Coeff\nFlex.JointFr1Fr1B.k.x = 2000\n"
                             "Flex.JointFr1Fr1B.k.y = 2000\nFlex.JointFr1Fr1B.d.x = 100\nFlex.JointFr1Fr1B.d.y = 100\n";
    const struct {
        const char *keys;
        bool pitch;
        const char *why;
    } cases[] = {{"", true, "the pitch angle is 90 deg"},
                 {"", false, "car.Fr1.a_0.x is not finite"},
                 {flex, false, "car.Fr1.a_0.x is not finite"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(create(c.keys), 0);
        start();
        run(0.01);
        for (int pass = 0; pass < 2; pass++) {
            if (c.pitch)
                car.Fr1.r_zyx[1] = M_PI / 2;
            else
                Car.Virtual.Frc_0[0] = std::nan("");
            std::vector<double> state(car.Fr1.t_0, car.Fr1.t_0 + 3);
            for (const double *v : {car.Fr1.v_0, car.Fr1.r_zyx, car.Fr1.rv_zyx})
                state.insert(state.end(), v, v + 3);
            for (int i = 0; i < 4; i++) {
                state.push_back(car.pSuspMod[i]->q0);
                state.push_back(car.pSuspMod[i]->q0p);
            }
            log.lines().clear();
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(Car_Calc(0.001), -1);
            EXPECT_EQ(log.count("cannot be integrated"), 1);
            EXPECT_TRUE(log.has(c.why, LogKind_Err)) << c.why;
            std::vector<double> now(car.Fr1.t_0, car.Fr1.t_0 + 3);
            for (const double *v : {car.Fr1.v_0, car.Fr1.r_zyx, car.Fr1.rv_zyx})
                now.insert(now.end(), v, v + 3);
            for (int i = 0; i < 4; i++) {
                now.push_back(car.pSuspMod[i]->q0);
                now.push_back(car.pSuspMod[i]->q0p);
                EXPECT_EQ(car.pSuspMod[i]->q0pp, 0.0);
                EXPECT_TRUE(std::isfinite(car.pSuspMod[i]->C.a_0[2]));
            }
            EXPECT_EQ(now, state);
            for (int k = 0; k < 3; k++)
                EXPECT_EQ(car.Fr1.ra_zyx[k], 0.0);
            // The same car in its next run: the start brings its state back, the failure is told again.
            Car.Virtual.Frc_0[0] = 0;
            car.Fr1.r_zyx[1] = 0;
            ASSERT_EQ(Car_SoftNew(vhcl), 0);
            start();
            run(0.01);
        }
    }
}

// A failed creation leaves a car that neither steps nor deletes anything missing.
TEST_F(CarTest, CreationFailuresAreReportedAndLeaveASafeCar)
{
    struct Case {
        const char *keys;
        int rc;
        const char *message;
    } cases[] = {
        // Without an axle count the car has no wheels: its data set fails too.
        {"VehicleModel.Kind = car\n", -3, "Vehicle: Unknown vehicle model kind 'car', key 'VehicleModel.Kind'"},
        {"VehicleModel = Vhcl_5Axle\n", -3, "Vehicle: Unknown vehicle axle number 'Vhcl_5Axle'"},
        {"Body.mass = 0\n", -3, "'Body.mass' = 0 must be greater than 0, file '"},
        {"Body.mass = -5\n", -3, "'Body.mass' = -5 must not be negative, file '"},
        // A mounted body without mass or inertia would give a zero pivot in its equations.
        {"Cab.Active = 1\nCab.Joint.pos = 2 0 1\nCab.Bdy.mass = 300\nCab.Bdy.pos = 2 0 1.5\nCab.Bdy.I = 100 0 100\n",
         -3, "Elastically mounted body 'Cab': mass and inertia must be greater than 0 (300 kg, 100 0 100 kgm^2)"},
        {"Eng.Active = 1\nEng.Joint.pos = 2 0 0.5\nEng.Bdy.mass = 0\nEng.Bdy.pos = 2 0 0.5\nEng.Bdy.I = 5 5 5\n", -3,
         "Elastically mounted body 'Eng': mass and inertia must be greater than 0 (0 kg, 5 5 5 kgm^2)"},
        {"Plf.Active = 1\nPlf.Joint.pos = 2 0\n", -3, "Plf: three values expected, key 'Plf.Joint.pos'"},
        {"VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 2 0 0.7\n", -3,
         "Vehicle: Missing or unknown entry '', key 'Flex.JointFr1Fr1B.Kind'"},
        {"WheelCarrier.fr.pos = 1.9 1.0 0.298\nWheel.fr.pos = 1.9 1.0 0.298\n", -3,
         "Track width must be non-zero (front 0, rear 2)"},
        {"FileIdent = Velmotra-TestRun 6\n", -3, "Unsupported file format"},
        // The rear suspension is never created: the front one and the tires exist.
        {"SuspR.Kin.0.Kind = Bogus\n", -3, "Suspension KnC SuspR: Unknown kinematics kind 'Bogus'"},
        // A value that is no number is not taken as its default: the car's own keys, the data set's.
        {"AxleR.TwinTiresOn = yes\n", -1, "Value of 'AxleR.TwinTiresOn' is not a number: 'yes'"},
        {"VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 2 0 0.7\nFlex.JointFr1Fr1B.Kind = Coeff\n"
         "Flex.JointFr1Fr1B.k.x = 1\nFlex.JointFr1Fr1B.k.y = 1\nFlex.JointFr1Fr1B.d.x = 1\n"
         "Flex.JointFr1Fr1B.d.y = 1\nFlex.JointFr1Fr1B.k.x.Amplify = twice\n",
         -3, "Value of 'Flex.JointFr1Fr1B.k.x.Amplify' is not a number: 'twice'"},
        // Each torque map of the joint is read and its fault said; a missing one is a missing key.
        {"VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 2 0 0.7\nFlex.JointFr1Fr1B.Kind = TrqLin\n"
         "Flex.JointFr1Fr1B.k.x:\n\t0 0\nFlex.JointFr1Fr1B.d.x = 1\nFlex.JointFr1Fr1B.d.y = 1\n",
         -3, "Vehicle: Too few mapping point, key 'Flex.JointFr1Fr1B.k.x'"},
        {"VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 2 0 0.7\nFlex.JointFr1Fr1B.Kind = TrqLin\n"
         "Flex.JointFr1Fr1B.k.x:\n\t0 0\nFlex.JointFr1Fr1B.d.x = 1\nFlex.JointFr1Fr1B.d.y = 1\n",
         -3, "No entry 'Flex.JointFr1Fr1B.k.y'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        log.lines().clear();
        EXPECT_EQ(create(c.keys), c.rc);
        EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
        SimCore.State = SCState_Simulate;
        car_SimPhase_Set(SP_Sim);
        EXPECT_GE(Car_Calc(0.001), -1);
        Car_Delete();
        Car_Delete();
    }
}

TEST_F(CarTest, MissingTireNamesTheKeyTried)
{
    InfoDelKey(testRun, "~SimCore.DummyTestRun");
    EXPECT_EQ(create(), -2);
    EXPECT_TRUE(log.has("No key 'Tire.0' or empty entry"));
    SimCore.State = SCState_Simulate;
    car_SimPhase_Set(SP_Sim);
    Car_Calc(0.001);
}

TEST_F(CarTest, UnknownModelIdTakesTheRigidCar)
{
    ASSERT_EQ(create(), 0);
    VehicleModelId = 7;
    VhclModel_SetFcns();
    EXPECT_TRUE(log.has("Unknown VehicleModelId 7"));
    EXPECT_EQ(Vhcl_MV_Dyn_Calc, &Vhcl_Car_MV_Dyn_Calc);
    VehicleModelId = 0;
}

class CarData : public CarTest {
protected:
    static tBdy sum(const tBdy &a, const tBdy &b)
    {
        tBdy s = a;
        Bdy_Add(&s, &b);
        return s;
    }
};

TEST_F(CarData, BodySplitKeepsTheBodyAndNonNegativeHalves)
{
    struct Case {
        const char *keys;
        double mass, x, Iyy, shift;
    } cases[] = {
        {"", 1000, 1.0, 2000, 0.45},                                              // half the distance to either axle
        {"Body.pos = 1.9 0 0.7\nBody.I = 300 2000 2000\n", 1000, 1.9, 2000, 1.0}, // over the front axle
        {"Body.pos = 1.9 0 0.7\nBody.I = 300 40 2000\n", 1000, 1.9, 40, std::sqrt(0.04)}, // small inertia
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(create(c.keys), 0);
        const tBdy &a = car.A.Bdy1, &b = car.B.Bdy1;
        EXPECT_NEAR(a.pos[0] - c.x, c.shift, 1e-9);
        EXPECT_NEAR(c.x - b.pos[0], c.shift, 1e-9);
        for (const tBdy *h : {&a, &b})
            for (int k = 0; k < 3; k++)
                EXPECT_GE(h->I[k][k], -1e-9);
        const tBdy whole = sum(a, b);
        EXPECT_NEAR(whole.mass, c.mass, 1e-9);
        EXPECT_NEAR(whole.pos[0], c.x, 1e-9);
        EXPECT_NEAR(whole.I[1][1], c.Iyy, 1e-6);
    }
}

TEST_F(CarData, RigidEngineBodyLeftOutWithAWarning)
{
    ASSERT_EQ(create("Engine.mass = 150\nEngine.pos = 2.5 0 0.5\n"), 0);
    EXPECT_TRUE(log.has("Rigid mounted Engine body not supported. Please convert with the GUI first", LogKind_Warn));
    EXPECT_NEAR(car.GenBody1.mass, 1160.004, 1e-9); // the engine is not part of the car
}

TEST_F(CarData, TwoBodiesReplaceTheOne)
{
    ASSERT_EQ(create("BodyA.mass = 600\nBodyA.pos = 1.5 0 0.7\nBodyA.I = 100 500 500\n"), 0);
    EXPECT_EQ(car.A.Bdy1.mass, 600);
    EXPECT_EQ(car.B.Bdy1.mass, 0);
    EXPECT_NEAR(car.GenBody1.mass, 760.004, 1e-9);
}

TEST_F(CarData, LoadsOnTheirMountFrames)
{
    const char *frames[] = {"FrCab", "FrPlf", "Fr1", "Fr1B", "Nowhere"};
    const int expected[] = {0, 1, 0, 1, -1};
    for (int k = 0; k < 5; k++) {
        SCOPED_TRACE(frames[k]);
        InfoSetStr(testRun, "VehicleLoad.0.mass", "100");
        InfoSetStr(testRun, "VehicleLoad.0.pos", "1 0 1");
        InfoSetStr(testRun, "VehicleLoad.0.mounted", frames[k]);
        log.lines().clear();
        create();
        if (expected[k] < 0) {
            EXPECT_TRUE(log.has("VehicleLoad: Unknown mount frame 'Nowhere', key 'VehicleLoad.0'"));
            EXPECT_EQ(Car.Load[0].mass, 0);
            continue;
        }
        EXPECT_EQ(Car.Load[0].BodyIdx, expected[k]);
        EXPECT_EQ((expected[k] == 0 ? car.A.Load : car.B.Load).mass, 100);
        EXPECT_NEAR(car.GenBody1.mass, 1260.004, 1e-9);
    }
}

TEST_F(CarData, LoadsChangedDuringTheRun)
{
    ASSERT_EQ(create(), 0);
    start();
    Car.Load[1] = {0, 200, {1, 0, 1}};
    run(0.001);
    EXPECT_NEAR(car.A.Load.mass, 200, 1e-12);
    EXPECT_NEAR(car.A.Load.weight, -g * 200, 1e-9);
    Car.Load[1].mass = 0.005; // too small to count
    run(0.001);
    EXPECT_EQ(car.A.Load.mass, 0);
    EXPECT_EQ(car.A.Load.weight, 0);
}

TEST_F(CarData, JointMapGivenForPositiveAnglesIsMirrored)
{
    Params p("K:\n\t0 0\n\t1 100\n\t2 150\n\t4 200\n");
    tLinMap *map = nullptr;
    ASSERT_EQ(car_CarFlex_iGetSpringMap(p, "K", &map), 0);
    EXPECT_EQ(map->nRows, 7);
    const double a = 2 * 0.017453292;
    EXPECT_NEAR(LMEval(map, a), 150, 1e-3);
    EXPECT_NEAR(LMEval(map, -a), -150, 1e-3);
    LMDelete(map);
    Params few("K:\n\t0 0\n");
    EXPECT_EQ(car_CarFlex_iGetSpringMap(few, "K", &map), -2);
    EXPECT_TRUE(log.has("Vehicle: Too few mapping point, key 'K'"));
    EXPECT_EQ(car_CarFlex_iGetSpringMap(few, "Missing", &map), -1);
}

TEST_F(CarData, PartialKeysKeepTheirDefaults)
{
    InfoSetStr(sim, "Vehicle.Jack.c", "5 5");
    ASSERT_EQ(create("Vehicle.OuterSkin = 0 0 0\n"), 0);
    EXPECT_EQ(car.Jack_c[0], 1000);
    EXPECT_EQ(car.Jack_c[2], 1000000);
    EXPECT_EQ(car.Aero.lReference, 2.5);
    ASSERT_EQ(create("Vehicle.OuterSkin = -0.5 0 0 4 0 1.5\n"), 0);
    EXPECT_NEAR(car.Aero.lReference, 1.0 + 0.5, 1e-12); // marker at the body's centre of mass
}

TEST_F(CarData, DefaultDataSet)
{
    Params p;
    Vehicle.Source = VhclSource_VQ4SL;
    Car_Param_SetDummy(p);
    char **keys = InfoListKeys(p, "", 3);
    ASSERT_NE(keys, nullptr);
    EXPECT_STREQ(keys[0], "FileIdent");
    EXPECT_EQ(keys[1], nullptr);
    InfoFreeTxt(keys);
    Vehicle.Source = VhclSource_Car;
    Params q;
    Car_Param_SetDummy(q);
    EXPECT_STREQ(iGetStrOpt(q, "Wheel.fl.I", ""), "  0.4  1.0  0.4");
    const std::string path = (vqtest::ScratchDir() / "Default").string();
    ASSERT_EQ(InfoWrite(q, path.c_str()), 0);
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_EQ(line, "FileIdent = Velmotra-Car 6");
    std::getline(in, line);
    EXPECT_EQ(line, "Wheel.fl.I = \"  0.4  1.0  0.4\""); // where it was first written
    EXPECT_STREQ(iGetStrOpt(q, "SuspF.Kin.0.L.rz", ""), "0.003 0.035 5");
    EXPECT_STREQ(iGetStrOpt(q, "SuspR.Kin.0.L.rz", ""), "0.003 0.035 0");
    ASSERT_EQ(create(), 0);
    EXPECT_NEAR(car.pSuspMod[0]->DesignPos[0] - car.pSuspMod[2]->DesignPos[0], 1.8, 1e-12);
    EXPECT_NEAR(car.pSuspMod[0]->DesignPos[1] - car.pSuspMod[1]->DesignPos[1], 2.0, 1e-12);
    EXPECT_EQ(VehicleModelId, 0u);
}

// A test run without a vehicle drives the same car after a two-part car as at program start: the
// body's inertia (what a held body's pitch and its standby acceleration hang on) is the same.
TEST_F(CarData, DefaultDataSetAfterATwoPartCarIsTheSame)
{
    ASSERT_EQ(create(), 0);
    const tBdy first = car.ConBody1;
    ASSERT_EQ(create("VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 1.0 0 0.5\n"
                     "Flex.JointFr1Fr1B.Kind = Coeff\nFlex.JointFr1Fr1B.k.x = 2000\n"
                     "Flex.JointFr1Fr1B.k.y = 2000\nFlex.JointFr1Fr1B.d.x = 100\nFlex.JointFr1Fr1B.d.y = 100\n"),
              0);
    ASSERT_EQ(VehicleModelId, 1u);
    Params p;
    Car_Param_SetDummy(p);
    EXPECT_EQ(iGetDblOpt(p, "Body.mass", 0), 1000);
    EXPECT_EQ(InfoKeyKind(p, "BodyA.mass"), 0);
    ASSERT_EQ(create(), 0);
    EXPECT_EQ(VehicleModelId, 0u);
    EXPECT_EQ(car.ConBody1.mass, first.mass);
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(car.ConBody1.pos[i], first.pos[i], 1e-12);
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(car.ConBody1.I[i][j], first.I[i][j], 1e-9) << i << j;
    }
}

TEST_F(CarTest, QuantitiesFollowTheVehicle)
{
    InfoSetStr(sim, "DataDict.AddQuants", "*");
    ASSERT_EQ(create("AxleR.TwinTiresOn = 1\n"), 0);
    EXPECT_NE(DDictGetEntry("Car.FzTwinRL"), nullptr);
    EXPECT_NE(DDictGetEntry("Car.FzTwinRR"), nullptr);
    EXPECT_EQ(DDictGetEntry("Car.FzTwinFL"), nullptr);
    EXPECT_NE(DDictGetEntry("car.Fr1.t_0.x"), nullptr);
    EXPECT_NE(DDictGetEntry("car.CFL.CP_0.x"), nullptr);
    EXPECT_NE(DDictGetEntry("Car.Road.tx"), nullptr);
    EXPECT_NE(DDictGetEntry("PwrD.Grvt"), nullptr);
    EXPECT_EQ(DDictGetEntry("Car.YawRate")->Var, DDictGetEntry("Car.YawVel")->Var);
    EXPECT_EQ(DDictGetEntry("Car.Road.Path.CurveXY"), nullptr);
    // The road point's geographic position in full precision, its elevation as a float.
    EXPECT_EQ(DDictGetEntry("Car.Road.GCS.Long")->Flags & DDICT_FLAG_DOUBLE4, 0u);
    EXPECT_EQ(DDictGetEntry("Car.Road.GCS.Lat")->Flags & DDICT_FLAG_DOUBLE4, 0u);
    EXPECT_NE(DDictGetEntry("Car.Road.GCS.Elev")->Flags & DDICT_FLAG_DOUBLE4, 0u);
}

TEST_F(CarRun, FrictionWrittenFromOutsideReachesThatWheelOnly)
{
    ASSERT_EQ(create(), 0);
    start();
    ASSERT_EQ(DVA_WriteRequest("Car.muRoadFL", 0, -1, 0, 0, 0.4), 0);
    run(0.01);
    EXPECT_NEAR(car.pTire[0]->IF.muRoad, 0.4, 1e-12);
    EXPECT_EQ(car.pTire[1]->IF.muRoad, 1);
}

TEST_F(CarTest, ReconfiguredRunKeepsItsDistance)
{
    ASSERT_EQ(create(), 0);
    Car.Distance = 77;
    SimCore.Reconfig = 1;
    Vehicle.Cfg.StartDistance = 123;
    Car_Delete();
    EXPECT_EQ(Car.Distance, 123);
    EXPECT_EQ(Car_SoftNew(vhcl), 0);
    EXPECT_EQ(Car.Distance, 123);
    SimCore.Reconfig = 0;
    EXPECT_EQ(Car_SoftNew(vhcl), 0);
    EXPECT_EQ(Car.Distance, 0);
    Car_SoftDelete();
}

} // namespace

namespace {

class CarOutputs : public CarTest {
protected:
    void SetUp() override
    {
        CarTest::SetUp();
        ASSERT_EQ(create(), 0); // phase "SP Init": outputs only, the frames stay as they are
    }
    void con(double vx, double vy, double ax, double ay)
    {
        const double v[3] = {vx, vy, 0}, a[3] = {ax, ay, 0};
        memcpy(car.ConSensor.Vel_0, v, sizeof v);
        memcpy(car.ConSensor.Acc_0, a, sizeof a);
        Car_UpdateOutputs();
    }
};

TEST_F(CarOutputs, TrackRadiusAndCurvature)
{
    struct Case {
        double vx, ax, ay, radius, curv;
    } cases[] = {
        {0, 0, 0, 0, 0},         // standstill
        {10, 0, 0, 1000, 0.001}, // straight: the largest radius
        {10, 0, 5, 20, 0.05},
        {10, 0, -5, -20, -0.05},
    };
    for (const Case &c : cases) {
        con(c.vx, 0, c.ax, c.ay);
        EXPECT_NEAR(Car.Con.TrackRadius, c.radius, 1e-9) << c.vx << " " << c.ay;
        EXPECT_NEAR(Car.Con.TrackCurv, c.curv, 1e-12) << c.vx << " " << c.ay;
    }
}

TEST_F(CarOutputs, SideSlipFromThePreviousSpeedOn)
{
    car.FrH_v[0] = 1;
    car.FrH_v[1] = -0.5;
    con(1.0, 0, 0, 0); // 1.0 m/s: not above the threshold in the next call
    car.dt = 0.001;
    con(1.0, 0, 0, 0);
    EXPECT_EQ(Car.Con.SideSlipAngle, 0);
    con(2.0, 0, 0, 0);
    con(2.0, 0, 0, 0);
    EXPECT_NEAR(Car.Con.SideSlipAngle, std::atan2(-0.5, 1), 1e-12);
    EXPECT_NEAR(Car.Con.SideSlipAngle2, std::atan2(-0.5, 1) + 2 * M_PI, 1e-12);
}

TEST_F(CarOutputs, WheelAnglesBySideAndRotationFrozenWhenSlow)
{
    for (int i = 0; i < 2; i++) {
        car.pSuspMod[i]->Tot[SuspKin_rx] = 0.02;
        car.pSuspMod[i]->Tot[SuspKin_rz] = 0.01;
    }
    car.pTire[0]->IF.Rim_rot = 5;
    con(0.05, 0, 0, 0);
    EXPECT_NEAR(Car.Whl[0].Camber, -0.02, 1e-15);
    EXPECT_NEAR(Car.Whl[1].Camber, 0.02, 1e-15);
    EXPECT_NEAR(Car.Carrier[0].Toe, -0.01, 1e-15);
    EXPECT_NEAR(Car.Carrier[1].Toe, 0.01, 1e-15);
    EXPECT_EQ(Car.Whl[0].rot, 0); // below 0.1 m/s
    con(1, 0, 0, 0);
    EXPECT_EQ(Car.Whl[0].rot, 5);
}

TEST_F(CarOutputs, FrameOnTheContactPointsAndTheBodyAgainstIt)
{
    for (int i = 0; i < 4; i++)
        memset(car.pSuspMod[i]->TireCP.P.t_0, 0, 3 * sizeof(double));
    Vhcl_Frames_FrX_Calc();
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(car.FrX.ex[k], k == 0 ? 1 : 0);
        EXPECT_EQ(car.FrX.ey[k], k == 1 ? 1 : 0);
        EXPECT_EQ(car.FrX.ez[k], k == 2 ? 1 : 0);
    }
    const double P[4][3] = {{2, 1, 0}, {2, -1, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int i = 0; i < 4; i++)
        memcpy(car.pSuspMod[i]->TireCP.P.t_0, P[i], sizeof P[i]);
    car.Fr1.r_zyx[0] = 0.05; // rolled: the y axis above the contact plane
    car.Fr1.r_zyx[1] = 0.1;  // pitched nose down
    car.Fr1.r_zyx[2] = 0;
    Vhcl_MV_Fr1_Tr2Fr0_Calc();
    Vhcl_Frames_FrX_Calc();
    EXPECT_NEAR(car.A.Pitch_X, 0.1, 1e-9);
    EXPECT_GT(car.A.Roll_X, 0.04);
}

} // namespace

namespace {

// A junction at x = 100 with its route coming from the west and going on east; its north arm, a
// climbing link, is no part of the route.
constexpr const char *kJunctionRoad =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Junction.0.Knot = 100 0 0\nJunction.0.Arm.0 = 0 0 8\nJunction.0.Arm.1 = 90 0 8\n"
    "Junction.0.Arm.2 = 180 0 8\nJunction.0.MainArms = 0 2\n"
    "Link.0.Junctions = -1 -1 0 2\nLink.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
    "Link.0.Seg.0.Param = 100\nLink.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.1.Junctions = 0 0 -2 -1\nLink.1.Seg.0.Type = Straight\nLink.1.Seg.0.Param = 100\n"
    "Link.1.LaneSection.0.Start = 0\nLink.1.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.1.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.2.Junctions = 0 1 -2 -1\nLink.2.Seg.0.Type = Straight\nLink.2.Seg.0.Param = 60\n"
    "Link.2.LaneSection.0.Start = 0\nLink.2.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.2.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.2.ElevationProfile.Params = 1 0\nLink.2.ElevationProfile:\n\t0 0 0.1\n\t60 6 0.1\n"
    "Route.0.Name = Main\nRoute.0.LinkList:\n\t0 0\n\t1 0\n";

class CarRoadSensor : public CarTest {
protected:
    void SetUp() override
    {
        CarTest::SetUp();
        const auto path = vqtest::ScratchDir() / "junction.rd6";
        std::ofstream(path) << kJunctionRoad;
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfoFile(Env.Road, path.string().c_str()), 0);
        Env.RouteId = RoadRouteGetIdByName(Env.Road, "Main");
        ASSERT_GE(Env.RouteId, 0);
        Env.StartS = 10;
        const double ref0[3] = {0, 0, 0}, refGCS[3] = {8.4, 49, 110};
        GCS_Init(ref0, refGCS, GCS_FlatEarth);
        GCSOn = 1;
        ASSERT_EQ(create(), 0);
        geo = RoadNewRoadEval(Env.Road, 0, 1, "test geo");
    }
    void TearDown() override
    {
        RoadDeleteRoadEval(geo);
        CarTest::TearDown();
        RoadDelete(Env.Road);
        Env.Road = nullptr;
        Env.RouteId = -1;
        GCSOn = 0;
    }
    // The road sensing with its point at (x, y) above the road.
    int senseAt(double x, double y)
    {
        for (int k = 0; k < 3; k++)
            for (int j = 0; j < 3; j++)
                car.Fr1.Tr2Fr0[k][j] = k == j ? 1 : 0;
        car.Fr1.t_0[0] = x - car.RoadSensor.Offset;
        car.Fr1.t_0[1] = y;
        car.Fr1.t_0[2] = 1.5;
        return Vhcl_Frames_FrR_Calc();
    }
    // What the road's geometry alone finds under the sensor point.
    void expectGeometricRoadPoint()
    {
        tRoadGeoEvalResult g;
        ASSERT_EQ(RoadGeoEval(geo, nullptr, Car.Road.Q, &g), 0);
        double gcs[3];
        GCS_ConvFr0toGCS(g.xyz, gcs);
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(Car.Road.t[k], g.xyz[k], 1e-9) << k;
            EXPECT_NEAR(Car.Road.Normal[k], g.normal[k], 1e-9) << k;
            EXPECT_NEAR(Car.Road.GCS[k], gcs[k], 1e-12) << k;
        }
    }
    tRoadEval *geo = nullptr;
};

// On the route the route's evaluation gives the road point; on the junction's arm that the route
// does not take the route's evaluation fails, yet the road point, its geographic position and the
// normal follow the car up the arm, while the route's outputs keep their last values.
TEST_F(CarRoadSensor, RoadUnderTheCarOnAnArmTheRouteDoesNotTake)
{
    ASSERT_EQ(senseAt(50, 0.5), 0);
    EXPECT_NEAR(Car.Road.sRoad, 50, 1e-6);
    EXPECT_NEAR(Car.Road.t[0], 50, 1e-9);
    expectGeometricRoadPoint();
    const double sRoad = Car.Road.sRoad, devDist = Car.Road.Route.DevDist;
    const int linkId = Car.Road.LinkId;
    double lastZ = 0;
    for (double y : {20.0, 35.0, 50.0}) {
        SCOPED_TRACE(y);
        EXPECT_LT(senseAt(100.5, y), 0); // the route's evaluation finds no place there
        EXPECT_NEAR(Car.Road.t[0], 100.5, 1e-6);
        EXPECT_NEAR(Car.Road.t[1], y, 1e-6);
        EXPECT_GT(Car.Road.t[2], lastZ + 1); // up the arm's 10 % slope
        EXPECT_LT(Car.Road.Normal[1], -0.09);
        expectGeometricRoadPoint();
        lastZ = Car.Road.t[2];
        EXPECT_EQ(Car.Road.sRoad, sRoad);
        EXPECT_EQ(Car.Road.Route.DevDist, devDist);
        EXPECT_EQ(Car.Road.LinkId, linkId);
    }
    ASSERT_EQ(senseAt(150, -0.5), 0); // back on the route, east of the junction
    EXPECT_GT(Car.Road.sRoad, 140);
    EXPECT_NEAR(Car.Road.t[2], 0, 1e-9);
    expectGeometricRoadPoint();
}

} // namespace
