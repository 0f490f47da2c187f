// The car bodies with joints of their own against values worked out by hand: one small body or one
// load at a time on an otherwise empty car, all angles zero unless a case turns one, and the rows
// of A and B that must change (every other row of B must stay zero); the velocity products in the
// accelerations the step writes for part B, a cab and a carrier; and the poses and velocities the
// kinematics give part B, carriers, cab and platform.
#include "car_tree_test.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vq::mbt;
using namespace cartree;

// Nothing but identity carrier rotations: every body, load, rate and angle zero.
void emptyCar()
{
    memset(&car, 0, sizeof car);
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 3; k++)
            wheel(i).Jnt.R[k][k] = 1;
}

struct Row {
    int row;
    double value;
};

struct BCase {
    const char *name;
    const char *variant;
    std::function<void()> setup;
    std::vector<Row> B; // every row not listed must be zero
};

const BCase bCases[] = {
    {"WeightOfPartA",
     "CarFlexCab",
     [] {
         car.A.Bdy1 = body(1000, 0, 0, 0);
         set3(car.A.Bdy1_pos, 1, 0.5, 0.3);
     },
     {{2, -9806}, {3, -4903}, {4, 9806}}},
    {"CentrifugalForceOfPartA",
     "CarFlexCab",
     [] {
         car.A.Bdy1 = body(1000, 0, 0, 0, 0, 0);
         set3(car.A.Bdy1_pos, 1, 0.5, 0);
         car.Fr1.rv_zyx[2] = 2;
     },
     {{0, 4000}, {1, 2000}}},
    // Keeping the gyroscopic term but dropping the angle rates' own turning would give +130.
    {"GyroscopicTermOnTheAngleRates",
     "CarFlexCab",
     [] {
         car.A.Bdy1 = body(10, 400, 1500, 1700, 0, 0);
         car.Fr1.rv_zyx[0] = 0.5;
         car.Fr1.rv_zyx[2] = 0.2;
     },
     {{4, -20}}},
    {"AerodynamicForce",
     "CarFlexCab",
     [] {
         set3(car.Aero.IF.Frc_1, 0, 0, -500);
         set3(car.Aero.IF.PoA_1, 2, 0, 0.5);
     },
     {{2, -500}, {4, 1000}}},
    // The pair acts on the cab at its displaced origin and on part A at the joint point: only the
    // displacement makes a moment.
    {"CabJointForceWithDisplacement",
     "CarFlexCab",
     [] {
         set3(car.Cab.Joint, 1.5, 0, 1.2);
         car.Cab.t[2] = 0.2;
         car.Cab.GenEl[0].F = 300;
         car.Cab.GenEl[0].Reaction = -300;
     },
     {{12, 300}, {4, 60}}},
    {"CabJointForceWithoutDisplacement",
     "CarFlexCab",
     [] {
         set3(car.Cab.Joint, 1.5, 0, 1.2);
         car.Cab.GenEl[0].F = 300;
         car.Cab.GenEl[0].Reaction = -300;
     },
     {{12, 300}}},
    {"CabJointTorqueAboutTheTurnedAxis",
     "CarFlexCab",
     [] {
         car.Cab.rx = 0.3;
         car.Cab.GenEl[4].F = 50;
         car.Cab.GenEl[4].Reaction = -50;
     },
     {{16, 50 * std::cos(0.3)}}},
    // On part B the moment of the platform's pair also reaches the joint's turned y axis.
    {"PlatformJointForceReachesTheJointRows",
     "CarFlexCab",
     [] {
         set3(car.Plf.Joint, -1.5, 0, 1.2);
         car.Plf.t[2] = 0.2;
         car.Plf.GenEl[0].F = 300;
         car.Plf.GenEl[0].Reaction = -300;
     },
     {{17, 300}, {4, 60}, {7, 60}}},
    {"WheelForceAndSuspensionForce",
     "CarFlexCab",
     [] {
         tSuspMod &fl = wheel(0);
         set3(fl.DesignPos, 1.4, 0.8, 0.3);
         set3(fl.Jnt.TrnDir, 0, 0, 1);
         set3(fl.Frc2C_2, 0, 0, 1000);
         fl.GenFrc[0] = -250;
     },
     {{2, 1000}, {3, 800}, {4, -1400}, {8, 750}}},
    // The suspension's velocity-product terms act even when nothing moves.
    {"SuspensionSecondOrderTermsAtRest",
     "CarFlexCab",
     [] {
         tSuspMod &fl = wheel(0);
         fl.WCBdy = body(50, 1.5, 2, 1.5, 0, 0);
         fl.Jnt.TrnAcc[2] = 1;
         fl.Jnt.RotAcc[0] = 1;
     },
     {{2, -50}, {3, -1.5}}},
    {"RearJackOnPartB",
     "CarFlexCab",
     [] {
         set3(car.Flex.JointFr1Fr1B, -1.5, 0, 0.5);
         set3(car.Jack[2].Sensor.pos, -3, 0.8, 0);
         set3(car.Jack[2].Frc, 0, 0, 1000);
     },
     // About the joint point (-1.5, 0, 0.5): the lever (-1.5, 0.8, -0.5) gives (800, 1500, 0).
     {{2, 1000}, {3, 800}, {4, 3000}, {6, 800}, {7, 1500}}},
    // On three axles the hitch hangs on part B: with the joint at the Fr1 origin its moment reaches
    // the joint's turned y axis as well as the body's pitch.
    {"HitchOnPartBOfThreeAxles",
     "Car3AxleFlex",
     [] {
         set3(car.Hitch.pos, -3, 0, 0.5);
         set3(car.Hitch_Frc2Car, 0, 0, 1000);
     },
     {{2, 1000}, {4, 3000}, {7, 3000}}},
    // The reactions a cab on part A and a platform on part B leave on part B's slot turn part B.
    {"MountReactionsOnPartBOfThreeAxles",
     "Car3AxleFlex",
     [] {
         set3(car.Cab.MountFrc[0][2].Frc, 0, 0, 100);
         set3(car.Cab.MountFrc[0][2].pos, -1, 0, 0);
         set3(car.Plf.MountFrc[1][2].Frc, 0, 0, 100);
         set3(car.Plf.MountFrc[1][2].pos, -2, 0, 0);
     },
     {{2, 200}, {4, 300}, {7, 300}}},
    // A cab mount based on part B of the four-axle body: its reaction turns part B about the joint
    // point (-3, 0.2, 0.5) through the lever (-1, 0.3, 0.5) and never reaches the cab's rows.
    {"CabMountReactionOnPartB",
     "Car4AxleFlex",
     [] {
         set3(car.Flex.JointFr1Fr1B, -3, 0.2, 0.5);
         set3(car.Cab.MountFrc[0][2].pos, -4, 0.5, 1);
         set3(car.Cab.MountFrc[0][2].Frc, 10, 20, 30);
     },
     {{0, 10}, {1, 20}, {2, 30}, {3, -5}, {4, 130}, {5, -85}, {6, -1}, {7, 35}}},
    // The mount's force on the cab, at (0.5, 0.5, -0.5) from the cab's joint point (2, 0, 1.5):
    // the cab's rows and the body's, never part B's.
    {"CabMountForceOnTheCab",
     "Car4AxleFlex",
     [] {
         set3(car.Flex.JointFr1Fr1B, -3, 0.2, 0.5);
         set3(car.Cab.Joint, 2, 0, 1.5);
         set3(car.Cab.MountFrc[0][0].pos, 0.5, 0.5, -0.5);
         set3(car.Cab.MountFrc[0][0].Frc, 10, 20, 30);
     },
     {{0, 10}, {1, 20}, {2, 30}, {3, -5}, {4, -65}, {5, 45}, {16, 10}, {17, 20}, {18, 30}, {19, 25}, {20, -20}}},
    {"NothingAtRestWithoutWeightsOrLoads", "CarFlexCab", [] { car.A.Bdy1 = body(1000, 400, 1500, 1700, 0, 0); }, {}},
    // The engine's joint force pair: its moment arm is the engine's own translation.
    {"EngineJointForce",
     "CarFlexEng",
     [] {
         set3(car.Eng.Joint, 2, 0, 0.5);
         car.Eng.t[2] = 0.2;
         car.Eng.GenEl[0].F = 300;
         car.Eng.GenEl[0].Reaction = -300;
     },
     {{12, 300}, {4, 60}}},
    // A joint torque about Fr1's y axis, not the engine's turned one.
    {"EngineJointTorqueY",
     "CarFlexEng",
     [] {
         car.Eng.rx = 0.2;
         car.Eng.GenEl[4].F = 80;
         car.Eng.GenEl[4].Reaction = -80;
     },
     {{16, 80 * std::cos(0.2)}}},
    // The support torque acts about the engine's own axes, on the engine alone.
    {"EngineSupportTorqueX",
     "CarFlexEng",
     [] {
         car.Eng.ry = 0.3;
         car.SuppTrq[6] = 100;
     },
     {{3, 100 * std::cos(0.3)}, {5, -100 * std::sin(0.3)}, {15, 100 * std::cos(0.3)}}},
    {"EngineSupportTorqueY",
     "CarFlexEng",
     [] {
         car.Eng.rx = 0.2;
         car.SuppTrq[7] = 50;
     },
     {{4, 50 * std::cos(0.2)}, {5, 50 * std::sin(0.2)}, {16, 50}}},
};

class FlexHandB : public ::testing::TestWithParam<BCase> {};

TEST_P(FlexHandB, RowsOfTheRightHandSide)
{
    const BCase &c = GetParam();
    const VariantCase &vc = variant(c.variant);
    Fixture f(vc);
    emptyCar();
    c.setup();
    f.step();
    std::vector<double> expect(vc.n, 0.0);
    for (const Row &r : c.B)
        expect[r.row] = r.value;
    for (int i = 0; i < vc.n; i++)
        EXPECT_NEAR(car.VecB[i], expect[i], 1e-9 * (1 + std::fabs(expect[i]))) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexHandB, ::testing::ValuesIn(bCases),
                         [](const ::testing::TestParamInfo<BCase> &p) { return std::string(p.param.name); });

double A(int i, int j)
{
    return i >= j ? car.MatA[26 * i + j] : car.MatA[26 * j + i];
}

// A body of 100 kg at (1, 2, 3) with inertia (10, 20, 30) on part A: the whole lower triangle.
TEST(FlexHandA, BodyOnPartA)
{
    Fixture f(variant("CarFlexCab"));
    emptyCar();
    car.A.Bdy1 = body(100, 10, 20, 30);
    set3(car.A.Bdy1_pos, 1, 2, 3);
    f.step();
    double expect[6][6] = {{100},
                           {0, 100},
                           {0, 0, 100},
                           {0, -300, 200, 1310},
                           {300, 0, -100, -200, 1020},
                           {-200, 100, 0, -300, -600, 530}};
    for (int i = 0; i < 22; i++)
        for (int j = 0; j <= i; j++)
            EXPECT_NEAR(A(i, j), i < 6 ? expect[i][j] : 0.0, 1e-9) << "(" << i << ", " << j << ")";
}

// A front carrier of 50 kg with inertia (1, 2, 3), moving straight up and turning about x.
TEST(FlexHandA, FrontCarrierRow)
{
    Fixture f(variant("CarFlexCab"));
    emptyCar();
    tSuspMod &fl = wheel(0);
    fl.WCBdy = body(50, 1, 2, 3);
    set3(fl.DesignPos, 1.5, 0.8, 0.3);
    set3(fl.Jnt.TrnDir, 0, 0, 1);
    set3(fl.Jnt.RotDir, 0.1, 0, 0);
    f.step();
    const double row8[9] = {0, 0, 50, 40.1, -75, 0, 0, 0, 50.01};
    for (int j = 0; j < 9; j++)
        EXPECT_NEAR(A(8, j), row8[j], 1e-12) << "(8, " << j << ")";
}

} // namespace

namespace {

using V3 = std::array<double, 3>;

V3 crossOf(const double *a, const double *b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The velocity-product part of a frame's written acceleration, by hand: a car with every body at
// rest and unturned except for the rates a case sets. The residual takes off the parts that the
// accelerations of the same step make, so only the velocity products remain.
struct AccCase {
    const char *name;
    const char *variant;
    std::function<void()> setup;
    std::function<V3()> residual;
    V3 expect;
};

const double J[3] = {-1.5, 0, 0.5};

const AccCase accCases[] = {
    // Part B's origin swings about the joint axis.
    {"PartBOriginAboutTheJoint",
     "CarFlexCab",
     [] {
         memcpy(car.Flex.JointFr1Fr1B, J, sizeof J);
         car.Flex.rvx = 1;
     },
     [] {
         const V3 a1 = crossOf(car.Fr1.alpha_0, J), aB = crossOf(car.Fr1B.alpha_0, J);
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = car.Fr1B.a_0[k] - (car.Fr1.a_0[k] + a1[k] - aB[k]);
         return r;
     },
     {0, 0, 0.5}},
    {"RearCarrierOnTheTwistingPartB",
     "CarFlexCab",
     [] {
         memcpy(car.Flex.JointFr1Fr1B, J, sizeof J);
         car.Flex.rvx = 1;
         set3(wheel(2).DesignPos, -3, 0.8, 0.3);
     },
     [] {
         const tSuspMod &rl = wheel(2);
         const double pJ[3] = {rl.DesignPos[0] - J[0], rl.DesignPos[1] - J[1], rl.DesignPos[2] - J[2]};
         const V3 a1 = crossOf(car.Fr1.alpha_0, J), aB = crossOf(car.Fr1B.alpha_0, pJ);
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = rl.C.a_0[k] - (car.Fr1.a_0[k] + a1[k] + aB[k] + rl.Jnt.TrnDir[k] * rl.q0pp);
         return r;
     },
     {0, -0.8, 0.2}},
    // The second joint rate turns about the axis the first has turned: their product about z.
    {"PartBTurnsAboutTheTurnedAxis",
     "CarFlexCab",
     [] {
         car.Flex.rvx = 2;
         car.Flex.rvy = 1;
     },
     [] {
         const double own[3] = {car.Flex.rax, car.Flex.ray, 0};
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = car.Fr1B.alpha_0[k] - car.Fr1.alpha_0[k] - own[k];
         return r;
     },
     {0, 0, 2}},
    {"CabTurnsAboutTheTurnedAxis",
     "Car3Axle",
     [] {
         car.Cab.rvx = 2;
         car.Cab.rvy = 1;
     },
     [] {
         const double own[3] = {car.Cab.rax, car.Cab.ray, 0};
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = car.Cab.Fr.alpha_0[k] - car.Fr1.alpha_0[k] - own[k];
         return r;
     },
     {0, 0, 2}},
    // A carrier on the yawing body: centripetal only, its travel being parallel to the turn.
    {"CarrierOnTheYawingBody",
     "Car3Axle",
     [] {
         car.Fr1.rv_zyx[2] = 0.5;
         tSuspMod &fl = wheel(0);
         set3(fl.DesignPos, 1.2, 0.8, 0.3);
         set3(fl.Jnt.t, 0, 0, 0.05);
         set3(fl.Jnt.TrnDir, 0, 0, 1);
         set3(fl.Jnt.RotDir, 0.2, 0, 0);
         fl.q0p = 0.1;
     },
     [] {
         const tSuspMod &fl = wheel(0);
         const double p[3] = {1.2, 0.8, 0.35};
         const V3 a1 = crossOf(car.Fr1.alpha_0, p);
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = fl.C.a_0[k] - car.Fr1.a_0[k] - a1[k] - fl.Jnt.TrnDir[k] * fl.q0pp;
         return r;
     },
     {-0.3, -0.2, 0}},
    {"CarrierTurningOnTheYawingBody",
     "Car3Axle",
     [] {
         car.Fr1.rv_zyx[2] = 0.5;
         tSuspMod &fl = wheel(0);
         set3(fl.Jnt.TrnDir, 0, 0, 1);
         set3(fl.Jnt.RotDir, 0.2, 0, 0);
         fl.q0p = 0.1;
     },
     [] {
         const tSuspMod &fl = wheel(0);
         V3 r;
         for (int k = 0; k < 3; k++)
             r[k] = fl.C.alpha_0[k] - car.Fr1.alpha_0[k] - fl.Jnt.RotDir[k] * fl.q0pp;
         return r;
     },
     {0, 0.01, 0}},
};

class FlexHandAcc : public ::testing::TestWithParam<AccCase> {};

TEST_P(FlexHandAcc, VelocityProductsOfTheWrittenAccelerations)
{
    const AccCase &c = GetParam();
    const VariantCase &vc = variant(c.variant);
    Fixture f(vc);
    f.setState(std::vector<double>(vc.n, 0.0), std::vector<double>(vc.n, 0.0));
    c.setup();
    f.step();
    const V3 r = c.residual();
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(r[k], c.expect[k], 1e-9) << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexHandAcc, ::testing::ValuesIn(accCases),
                         [](const ::testing::TestParamInfo<AccCase> &p) { return std::string(p.param.name); });

} // namespace

namespace {

// Frames' poses and velocities by hand, on an empty car with identity carrier rotations.
struct KinCase {
    const char *name;
    const char *variant;
    std::function<void()> setup;
    struct Out {
        const double *v;
        V3 expect;
    };
    std::vector<Out> outs;
};

const KinCase kinCases[] = {
    {"CabOnTheYawingBody",
     "CarFlexCab",
     [] {
         set3(car.Cab.Joint, 1, 0, 1);
         car.Cab.t[2] = 0.01;
         car.Cab.rx = 0.05;
         car.Cab.rvx = 0.2;
         car.Fr1.rv_zyx[2] = 0.5;
     },
     {{car.Cab.Fr.t_0, {1, 0, 1.01}}, {car.Cab.Fr.v_0, {0, 0.5, 0}}, {car.Cab.Fr.omega_0, {0.2, 0, 0.5}}}},
    // Part B turns about the joint point, so its origin moves although it lies on Fr1's.
    {"PartBOriginMovesAboutTheJoint",
     "Car3AxleFlex",
     [] {
         set3(car.Flex.JointFr1Fr1B, 2, 0, 1);
         car.Flex.rvx = 1;
     },
     {{car.Fr1B.t_0, {0, 0, 0}}, {car.Fr1B.v_0, {0, 1, 0}}, {car.Fr1B.omega_0, {1, 0, 0}}}},
    {"CarrierOnTheQuarterTurnedBody",
     "Car3Axle",
     [] {
         set3(car.Fr1.t_0, 10, 5, 0.4);
         car.Fr1.r_zyx[2] = M_PI / 2;
         set3(wheel(0).DesignPos, 1.2, 0.8, 0.3);
         set3(wheel(0).Jnt.t, 0, 0, 0.05);
     },
     {{wheel(0).C.t_0, {9.2, 6.2, 0.75}}}},
    {"CarrierTravellingOnTheYawingBody",
     "Car3Axle",
     [] {
         set3(car.Fr1.v_0, 20, 0, 0);
         car.Fr1.rv_zyx[2] = 0.5;
         tSuspMod &fl = wheel(0);
         set3(fl.DesignPos, 1.2, 0.8, 0.3);
         set3(fl.Jnt.t, 0, 0, 0.05);
         set3(fl.Jnt.TrnDir, 0, 0, 1);
         set3(fl.Jnt.RotDir, 0.2, 0, 0);
         fl.q0p = 0.1;
     },
     {{wheel(0).C.v_0, {19.6, 0.6, 0.1}}, {wheel(0).C.omega_0, {0.02, 0, 0.5}}}},
    // The rates are the angles' rates: roll turns about the pitched x axis.
    {"RollRateOnThePitchedBody",
     "Car4Axle",
     [] {
         car.Fr1.r_zyx[1] = 0.3;
         car.Fr1.rv_zyx[0] = 1;
     },
     {{car.Fr1.omega_0, {std::cos(0.3), 0, -std::sin(0.3)}}, {car.Fr1B.omega_0, {std::cos(0.3), 0, -std::sin(0.3)}}}},
    {"CabSecondAngleAboutTheTurnedAxis",
     "Car4AxleFlex",
     [] {
         car.Cab.rx = M_PI / 2;
         car.Cab.rvy = 1;
     },
     {{car.Cab.Fr.omega_0, {0, 0, 1}}}},
    // At rest against part A the engine's frame is the joint point's, with Fr1's axes.
    {"EngineAtItsJointOnTheYawingBody",
     "CarFlexEng",
     [] {
         set3(car.Eng.Joint, 2, 0, 0.5);
         car.Eng.v[0] = 0.1;
         car.Fr1.rv_zyx[2] = 0.5;
     },
     {{car.Eng.Fr.t_0, {2, 0, 0.5}}, {car.Eng.Fr.v_0, {0.1, 1, 0}}, {car.Eng.Fr.omega_0, {0, 0, 0.5}}}},
    {"PlatformRidesOnPartB",
     "Car4AxleFlex",
     [] {
         set3(car.Flex.JointFr1Fr1B, -1.5, 0, 0.5);
         car.Flex.rx = 0.1;
         set3(car.Plf.Joint, -1.5, 0, 0.5);
         car.Plf.t[2] = 0.2;
     },
     {{car.Plf.Fr.t_0, {-1.5, -0.2 * std::sin(0.1), 0.5 + 0.2 * std::cos(0.1)}}}},
};

class FlexHandKin : public ::testing::TestWithParam<KinCase> {};

TEST_P(FlexHandKin, FramesOfTheKinematics)
{
    const KinCase &c = GetParam();
    Fixture f(variant(c.variant));
    emptyCar();
    c.setup();
    f.vc.kin();
    for (size_t i = 0; i < c.outs.size(); i++)
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(c.outs[i].v[k], c.outs[i].expect[k], 1e-12) << "output " << i << ", component " << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, FlexHandKin, ::testing::ValuesIn(kinCases),
                         [](const ::testing::TestParamInfo<KinCase> &p) { return std::string(p.param.name); });

} // namespace
