// The three- and four-axle body variants against the tables and hand values of their equations:
// the cells of A that are zero by structure (which wheels, cab and platform ride on which body
// part; the flexible two-axle bodies' too), small bodies alone whose rows of A and B are worked
// out by hand, the placeholder rows of a cab and a platform the vehicle does not have, and the
// singular pitch.
#include "car_tree_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace vq::mbt;
using namespace cartree;

// The lower-triangle cells that are zero by structure, from the variants' row tables: the body's
// translations do not couple, yaw does not lift, no two wheels couple, the parts on Fr1 do not move
// with part B's joint angles, and neither wheels, cab nor platform couple with one another.
struct ZeroTable {
    const char *name;
    int zeros;
    std::function<bool(int, int)> zero;
};

bool bodyZero(int i, int j)
{
    return (i < 3 && j < i) || (i == 5 && j == 2);
}

const ZeroTable zeroTables[] = {
    {"Car3Axle", 104,
     [](int i, int j) {
         return bodyZero(i, j) || (i >= 6 && i < 12 && j >= 6 && j < i) || (i >= 12 && j >= 6 && j < 12) ||
                (i >= 17 && j >= 12 && j < 17);
     }},
    {"Car3AxleFlex", 118,
     [](int i, int j) {
         return bodyZero(i, j) || ((i == 8 || i == 9) && (j == 6 || j == 7)) || (i >= 8 && i < 14 && j >= 8 && j < i) ||
                (i >= 14 && i < 19 && j >= 6 && j < 14) || (i >= 19 && j >= 8 && j < 19);
     }},
    {"Car4Axle", 137,
     [](int i, int j) {
         return bodyZero(i, j) || (i >= 6 && i < 14 && j >= 6 && j < i) || (i >= 14 && j >= 6 && j < 14) ||
                (i >= 19 && j >= 14 && j < 19);
     }},
    {"Car4AxleFlex", 155,
     [](int i, int j) {
         const bool frontWheel = i == 8 || i == 9 || i == 14 || i == 15, rearWheel = i >= 10 && i < 14;
         return bodyZero(i, j) || (frontWheel && j >= 6 && j < i) || (rearWheel && j >= 8 && j < i) ||
                (i >= 16 && i < 21 && j >= 6 && j < 16) || (i >= 21 && j >= 8 && j < 21);
     }},
};

// The flexible two-axle bodies' pattern: the front wheels and a cab or engine on part A do not
// move with part B's joint angles, the platform on part B does.
const ZeroTable twoAxleFlexZeroTables[] = {
    {"CarFlex", 14,
     [](int i, int j) {
         return bodyZero(i, j) || ((i == 8 || i == 9) && (j == 6 || j == 7)) || (i >= 8 && j >= 8 && j < i);
     }},
    {"CarFlexEng", 44,
     [](int i, int j) {
         return bodyZero(i, j) || ((i == 8 || i == 9) && (j == 6 || j == 7)) || (i >= 8 && i < 12 && j >= 8 && j < i) ||
                (i >= 12 && j >= 6 && j < 12);
     }},
    {"CarFlexCab", 89,
     [](int i, int j) {
         return bodyZero(i, j) || ((i == 8 || i == 9) && (j == 6 || j == 7)) || (i >= 8 && i < 12 && j >= 8 && j < i) ||
                (i >= 12 && i < 17 && j >= 6 && j < 12) || (i >= 17 && j >= 8 && j < 17);
     }},
};

class MultiAxleZeros : public ::testing::TestWithParam<ZeroTable> {};

// The tree gives exactly the tables' pattern, and the stored matrix holds an exact zero in every
// zero cell, whatever stood there before.
TEST_P(MultiAxleZeros, TheTreesPatternIsTheTables)
{
    const ZeroTable &t = GetParam();
    Fixture f(variant(t.name));
    const Model &m = *f.m;
    for (double &a : car.MatA)
        a = 777;
    f.randomState(3);
    f.step();
    int zeros = 0;
    for (int i = 0; i < m.n; i++)
        for (int j = 0; j <= i; j++) {
            bool forced = false;
            for (int z = 0; z < m.nZeros; z++)
                forced = forced || (m.zero[z][0] == i && m.zero[z][1] == j);
            const bool computed = m.pattern[i][j] && !forced;
            EXPECT_EQ(computed, !t.zero(i, j)) << t.name << " (" << i << ", " << j << ")";
            if (t.zero(i, j)) {
                zeros++;
                EXPECT_EQ(car.MatA[26 * i + j], 0.0) << t.name << " (" << i << ", " << j << ")";
            }
        }
    EXPECT_EQ(zeros, t.zeros);
}

INSTANTIATE_TEST_SUITE_P(Variants, MultiAxleZeros, ::testing::ValuesIn(zeroTables),
                         [](const ::testing::TestParamInfo<ZeroTable> &p) { return std::string(p.param.name); });
INSTANTIATE_TEST_SUITE_P(TwoAxleFlex, MultiAxleZeros, ::testing::ValuesIn(twoAxleFlexZeroTables),
                         [](const ::testing::TestParamInfo<ZeroTable> &p) { return std::string(p.param.name); });

// Part B of a rigid body has Fr1's axes, angular velocity and angular acceleration after each step.
TEST(MultiAxleRigid, PartBMovesWithFr1)
{
    for (const char *name : {"Car3Axle", "Car4Axle"}) {
        Fixture f(variant(name));
        f.randomState(8);
        memset(&car.Fr1B, 0, sizeof car.Fr1B);
        f.step();
        EXPECT_EQ(memcmp(car.Fr1B.Tr2Fr0, car.Fr1.Tr2Fr0, sizeof car.Fr1.Tr2Fr0), 0) << name;
        EXPECT_EQ(memcmp(car.Fr1B.omega_0, car.Fr1.omega_0, sizeof car.Fr1.omega_0), 0) << name;
        EXPECT_EQ(memcmp(car.Fr1B.alpha_0, car.Fr1.alpha_0, sizeof car.Fr1.alpha_0), 0) << name;
        EXPECT_NE(car.Fr1.omega_0[2], 0.0) << name;
    }
}

// A rigid body has no joint of its own: neither the joint point nor the joint torque, which the
// car model forms for flexible bodies alone, changes anything of a step.
TEST(MultiAxleRigid, TheFlexibleJointTakesNoPart)
{
    for (const char *name : {"Car3Axle", "Car4Axle"}) {
        SCOPED_TRACE(name);
        Fixture f(variant(name));
        const int n = f.m->n;
        f.randomState(9);
        f.step();
        const std::vector<double> A(car.MatA, car.MatA + 26 * 26), B(car.VecB, car.VecB + n);
        const std::vector<double> qpp = f.get(&Coord::qpp);
        const std::vector<double> kin(car.Plf.Fr.t_0, car.Plf.Fr.t_0 + 3);
        set3(car.Flex.JointFr1Fr1B, -2.5, 0.1, 0.7);
        set3(car.Flex.Trq_B2A, 900, -400, 100);
        f.randomState(9);
        f.step();
        EXPECT_EQ(memcmp(car.MatA, A.data(), A.size() * sizeof(double)), 0);
        EXPECT_EQ(memcmp(car.VecB, B.data(), B.size() * sizeof(double)), 0);
        const std::vector<double> again = f.get(&Coord::qpp);
        EXPECT_EQ(memcmp(again.data(), qpp.data(), qpp.size() * sizeof(double)), 0);
        EXPECT_EQ(memcmp(car.Plf.Fr.t_0, kin.data(), 3 * sizeof(double)), 0);
    }
}

// A car record with every body and input empty, all coordinates and rates zero and each carrier
// joint the identity: the hand cases then put one body in (and solve nothing: A is singular).
void emptyCar()
{
    memset(&car, 0, sizeof car);
    for (int i = 0; i < 8; i++) {
        tSuspMod &m = wheel(i);
        for (int k = 0; k < 3; k++)
            m.Jnt.R[k][k] = 1;
    }
}

double A(int i, int j)
{
    return i >= j ? car.MatA[26 * i + j] : car.MatA[26 * j + i];
}

struct Cell {
    int i, j;
    double value;
};

void expectCells(const char *what, const std::vector<Cell> &cells, double tol = 1e-12)
{
    for (const Cell &c : cells)
        EXPECT_NEAR(A(c.i, c.j), c.value, tol * (1 + std::fabs(c.value))) << what << " (" << c.i << ", " << c.j << ")";
}

// A main-body element of 2 kg at (0.5, 0.25, 1.0) without inertia on the rigid three-axle body.
TEST(MultiAxleHand, Car3AxleBodyElement)
{
    Fixture f(variant("Car3Axle"));
    emptyCar();
    car.A.Bdy1 = body(2, 0, 0, 0);
    set3(car.A.Bdy1_pos, 0.5, 0.25, 1.0);
    f.step();
    expectCells("body", {{0, 0, 2},
                         {1, 1, 2},
                         {2, 2, 2},
                         {1, 0, 0},
                         {3, 0, 0},
                         {3, 1, -2},
                         {3, 2, 0.5},
                         {4, 0, 2},
                         {4, 1, 0},
                         {4, 2, -1},
                         {5, 0, -0.5},
                         {5, 1, 1},
                         {5, 2, 0},
                         {3, 3, 2.125},
                         {4, 4, 2.5},
                         {5, 5, 0.625},
                         {4, 3, -0.25},
                         {5, 3, -1},
                         {5, 4, -0.5}});
    // Its weight, -19.612 N, lifts only the vertical row and tips rows 3 and 4.
    const double B[6] = {0, 0, -19.612, -4.903, 9.806, 0};
    for (int i = 0; i < 22; i++)
        EXPECT_NEAR(car.VecB[i], i < 6 ? B[i] : 0.0, 1e-12) << "row " << i;
    // Without its weight and turning at 2 rad/s: the centrifugal force and its moment.
    car.A.Bdy1.weight = 0;
    car.Fr1.rv_zyx[2] = 2;
    f.step();
    const double Bturn[6] = {4, 2, 0, -2, 4, 0};
    for (int i = 0; i < 22; i++)
        EXPECT_NEAR(car.VecB[i], i < 6 ? Bturn[i] : 0.0, 1e-12) << "row " << i;
}

// A cab element of 100 kg, inertia 10, 20, 30, its centre of mass 0.5 m above the cab's joint point
// (1, 0, 1); and, apart, a carrier of 40 kg at FL.
TEST(MultiAxleHand, Car3AxleCabAndCarrier)
{
    Fixture f(variant("Car3Axle"));
    emptyCar();
    car.Cab.Bdy = body(100, 10, 20, 30);
    set3(car.Cab.Bdy.pos, 0, 0, 0.5);
    set3(car.Cab.Joint, 1, 0, 1);
    f.step();
    expectCells("cab", {{12, 12, 100},
                        {13, 13, 100},
                        {14, 14, 100},
                        {15, 15, 35},
                        {16, 16, 45},
                        {16, 15, 0},
                        {15, 13, -50},
                        {16, 12, 50},
                        {15, 3, 85},
                        {15, 5, -50},
                        {16, 4, 95},
                        {3, 3, 235},
                        {4, 4, 345},
                        {5, 5, 130},
                        {5, 3, -150}});
    // A generalised cab torque about Fr1's y axis reaches the turned cab axis by cos rx.
    car.Cab.rx = 0.5;
    car.Cab.GenEl[4].F = 50;
    car.Cab.GenEl[4].Reaction = -50;
    car.Cab.Bdy.weight = 0;
    f.step();
    for (int i = 0; i < 22; i++)
        EXPECT_NEAR(car.VecB[i], i == 16 ? 50 * std::cos(0.5) : 0.0, 1e-9) << "row " << i;

    emptyCar();
    tSuspMod &fl = wheel(0);
    fl.WCBdy = body(40, 1, 2, 1);
    set3(fl.DesignPos, 1.5, 0.8, 0.3);
    set3(fl.Jnt.TrnDir, 0, 0.1, 1);
    set3(fl.Jnt.RotDir, 0.5, 0, 0);
    f.step();
    expectCells("carrier", {{6, 6, 40.65}, {6, 0, 0}, {6, 1, 4}, {6, 2, 40}, {6, 3, 31.3}, {6, 4, -60}, {6, 5, 6}});
}

// The rear part's rows of the flexible four-axle body: a body of 2 kg on part B about the joint
// point (0.2, 0.1, 0.4); a carrier at RL with the joint at (-3, 0, 0.5); a cab of 1000 kg on part A;
// a trim load on the platform.
TEST(MultiAxleHand, Car4AxleFlexPartBWheelCabAndPlatform)
{
    Fixture f(variant("Car4AxleFlex"));
    emptyCar();
    car.B.Bdy1 = body(2, 0, 0, 0);
    set3(car.B.Bdy1_pos, 1, 0.5, 0.3);
    set3(car.Flex.JointFr1Fr1B, 0.2, 0.1, 0.4);
    f.step();
    expectCells("part B", {{3, 0, 0},    {3, 1, -0.6}, {3, 2, 1.0},  {3, 3, 0.68},  {4, 0, 0.6}, {4, 1, 0},
                           {4, 2, -2.0}, {4, 3, -1.0}, {4, 4, 2.18}, {5, 0, -1.0},  {5, 1, 2.0}, {5, 3, -0.6},
                           {5, 4, -0.3}, {5, 5, 2.5},  {6, 0, 0},    {6, 1, 0.2},   {6, 2, 0.8}, {6, 3, 0.34},
                           {6, 4, -0.8}, {6, 5, 0.2},  {6, 6, 0.34}, {7, 0, -0.2},  {7, 1, 0},   {7, 2, -1.6},
                           {7, 3, -0.8}, {7, 4, 1.54}, {7, 5, 0.1},  {7, 6, -0.64}, {7, 7, 1.3}});

    emptyCar();
    set3(car.Flex.JointFr1Fr1B, -3, 0, 0.5);
    tSuspMod &rl = wheel(2);
    rl.WCBdy = body(50, 0, 0, 0);
    set3(rl.DesignPos, -4, 0.8, 0);
    set3(rl.Jnt.TrnDir, 0, 0, 1);
    f.step();
    const double row10[11] = {0, 0, 50, 40, 200, 0, 40, 50, 0, 0, 50};
    for (int j = 0; j < 11; j++)
        EXPECT_NEAR(A(10, j), row10[j], 1e-12) << "RL (10, " << j << ")";
    rl.WCBdy = body(50, 1.0, 2.0, 1.5);
    set3(rl.Jnt.RotDir, 0.2, 0, 0);
    f.step();
    expectCells("RL turning", {{10, 3, 40.2}, {10, 6, 40.2}, {10, 10, 50.04}});

    emptyCar();
    car.Cab.Bdy = body(1000, 500, 800, 600);
    set3(car.Cab.Bdy.pos, 0.5, 0, 1.0);
    set3(car.Cab.Joint, 2.0, 0, 1.5);
    f.step();
    const double cab[5][11] = {{1000, 0, 0, 0, 2500, 0, 1000},
                               {0, 1000, 0, -2500, 0, 2500, 0, 1000},
                               {0, 0, 1000, 0, -2500, 0, 0, 0, 1000},
                               {0, -1000, 0, 3000, 0, -2500, 0, -1000, 0, 1500},
                               {1000, 0, -500, 0, 4550, 0, 1000, 0, -500, 0, 2050}};
    for (int r = 0; r < 5; r++) {
        for (int j = 0; j < 6; j++)
            EXPECT_NEAR(A(16 + r, j), cab[r][j], 1e-9) << "cab (" << 16 + r << ", " << j << ")";
        for (int j = 0; j <= r; j++)
            EXPECT_NEAR(A(16 + r, 16 + j), cab[r][6 + j], 1e-9) << "cab (" << 16 + r << ", " << 16 + j << ")";
    }

    emptyCar();
    car.Plf.TrimLoad_Fr = body(200, 0, 0, 0);
    set3(car.Plf.TrimLoad_Fr.pos, 0, 0, 0.5);
    set3(car.Plf.Joint, -5, 0, 1.0);
    set3(car.Flex.JointFr1Fr1B, -3, 0, 0.5);
    f.step();
    expectCells("platform", {{21, 4, 300}, {21, 7, 200}, {24, 24, 50}});
}

// A cab and a platform the vehicle does not have keep their placeholder body (1e-9 kg and kg m^2 at
// the Fr1 origin): at rest and unturned their rows hold 1e-9 exactly where a unit axis of theirs
// meets the same axis of the body (or of part B) and nothing else, and every acceleration of a
// step in any pose is finite.
class MultiAxlePlaceholders : public ::testing::TestWithParam<ZeroTable> {};

TEST_P(MultiAxlePlaceholders, RowsOfAbsentCabAndPlatformStayExactAndFinite)
{
    const VariantCase &vc = variant(GetParam().name);
    Fixture f(vc);
    const int n = f.m->n, cab = n - 10, plf = n - 5;
    const bool flex = std::string(vc.name).find("Flex") != std::string::npos;
    for (tEMB *e : {&car.Cab, &car.Plf}) {
        memset(e->Joint, 0, sizeof e->Joint);
        e->Bdy = body(1e-9, 1e-9, 1e-9, 1e-9);
        e->TrimLoad_Fr = e->Load_Fr = body(0, 0, 0, 0);
    }
    memset(car.Flex.JointFr1Fr1B, 0, sizeof car.Flex.JointFr1Fr1B);
    f.setState(std::vector<double>(n, 0.0), std::vector<double>(n, 0.0));
    f.step();
    for (int r0 : {cab, plf})
        for (int k = 0; k < 5; k++) {
            const int i = r0 + k;
            for (int j = 0; j <= i; j++) {
                // Translations meet the body's translations, roll and pitch of the mounted body
                // the body's (and on part B the joint's) rotations about x and y.
                const bool meets = j == i || j == k || (flex && r0 == plf && k >= 3 && j == 3 + k);
                EXPECT_NEAR(A(i, j), meets ? 1e-9 : 0.0, 1e-24) << vc.name << " (" << i << ", " << j << ")";
            }
        }
    for (unsigned seed : {1u, 2u}) {
        f.randomState(seed);
        for (tEMB *e : {&car.Cab, &car.Plf}) { // not in use: its coordinates stay zero
            memset(e->t, 0, sizeof e->t);
            memset(e->v, 0, sizeof e->v);
            e->rx = e->ry = e->rvx = e->rvy = 0;
        }
        f.step();
        for (int i = 0; i < n; i++)
            EXPECT_TRUE(std::isfinite(*f.m->coord[i].qpp)) << vc.name << " row " << i;
        for (int k = cab; k < n; k++)
            EXPECT_NEAR(f.w->d[k], 1e-9, 1e-11) << vc.name << " pivot " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, MultiAxlePlaceholders, ::testing::ValuesIn(zeroTables),
                         [](const ::testing::TestParamInfo<ZeroTable> &p) { return std::string(p.param.name); });
// The flexible two-axle body with cab and platform rows, neither of them in use.
INSTANTIATE_TEST_SUITE_P(TwoAxleFlex, MultiAxlePlaceholders, ::testing::Values(twoAxleFlexZeroTables[2]),
                         [](const ::testing::TestParamInfo<ZeroTable> &p) { return std::string(p.param.name); });

} // namespace
