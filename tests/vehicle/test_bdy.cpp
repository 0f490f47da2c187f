// Rigid bodies: reading mass, position and inertia under a key prefix, sums with the parallel-axis
// terms, shifting the centre of mass, and z-y-x angles from a frame's axes.
#include "vhcl_test_util.h"

#include "Bdy.h"
#include "ParamGet.h"

#include <cmath>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

class Bodies : public VhclTest {};

TEST_F(Bodies, ReadersByKeys)
{
    struct Case {
        const char *keys;
        int wop, full, opt; // results of iGetBdyWoP, iGetBdy, iGetBdyOpt
        double mass;        // as iGetBdy leaves it
    } cases[] = {
        {"B.mass = 50\nB.pos = 1 2 3\nB.I = 10 20 30 1 2 3\n", 0, 0, 0, 50},
        {"B.mass = 50\nB.I = 10 20 30\n", 0, 0, 2, 50},
        {"B.mass = 50 0\nB.pos = 1 2 3\n", 0, 1, 0, 0}, // a second value 0 switches the mass off
        {"B.mass = 50 1\n", 0, 0, 2, 50},
        {"B.mass = 0\nB.I = 1 2\n", 0, -1, 1, 0}, // no inertia read for a zero mass
        {"B.mass = 5\nB.I = 1 2\n", -1, -1, -1, 0},
        {"B.pos = 1 2 3\n", -1, -1, 1, 0},
        // No body has a negative mass or moment of inertia; the products may have either sign.
        {"B.mass = -5\nB.pos = 1 2 3\n", -1, -1, -1, 0},
        {"B.mass = 50\nB.I = 10 -20 30\n", -1, -1, -1, 0},
        {"B.mass = 50\nB.I = 10 20 30 -1 -2 -3\n", 0, 0, 2, 50},
        {"B.mass = 50\nB.I = 10 nan 30\n", -1, -1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        Params p(c.keys);
        tBdy b;
        EXPECT_EQ(iGetBdyWoP(p, "B", &b), c.wop);
        EXPECT_EQ(iGetBdyOpt(p, "B", &b), c.opt);
        EXPECT_EQ(iGetBdy(p, "B", &b), c.full);
        EXPECT_EQ(b.mass, c.mass);
        EXPECT_DOUBLE_EQ(b.weight, -9.806 * c.mass);
    }
    EXPECT_TRUE(log.has("Inertia with 2 values, expected 3 or 6 values, key 'B.I', file '", LogKind_Err));
    EXPECT_TRUE(log.has("No entry 'B.mass'", LogKind_Err));
    EXPECT_TRUE(log.has("'B.mass' = -5 must not be negative, file '", LogKind_Err));
    EXPECT_TRUE(log.has("'B.I' = 10 -20 30 must have no negative moment of inertia Ixx, Iyy or Izz", LogKind_Err));
    EXPECT_TRUE(log.has("'B.I' = 10 nan 30 must be 3 or 6 finite numbers", LogKind_Err));
}

TEST_F(Bodies, SixInertiaValuesFillBothSymmetricPlaces)
{
    Params p("B.mass = 50\nB.pos = 1 2 3\nB.I = 10 20 30 1 2 3\n");
    tBdy b;
    ASSERT_EQ(iGetBdy(p, "B", &b), 0);
    const double I[3][3] = {{10, 3, 2}, {3, 20, 1}, {2, 1, 30}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(b.I[i][j], I[i][j]) << i << j;
    EXPECT_EQ(b.pos[2], 3);
}

tBdy body(double m, double x, double y, double z, double Ixx = 0, double Iyy = 0, double Izz = 0)
{
    tBdy b{};
    b.mass = m;
    b.weight = -9.806 * m;
    b.pos[0] = x;
    b.pos[1] = y;
    b.pos[2] = z;
    b.I[0][0] = Ixx;
    b.I[1][1] = Iyy;
    b.I[2][2] = Izz;
    return b;
}

TEST_F(Bodies, AddingMovesTheCentreAndAddsParallelAxisTerms)
{
    tBdy a = body(2, 0, 0, 0, 1, 1, 1), b = body(2, 2, 2, 0, 1, 1, 1);
    Bdy_Add(&a, &b);
    EXPECT_EQ(a.mass, 4);
    EXPECT_DOUBLE_EQ(a.weight, -9.806 * 4);
    EXPECT_EQ(a.pos[0], 1);
    EXPECT_EQ(a.pos[1], 1);
    // each body 1 m from the common centre in x and y: m (ry^2 + rz^2) = 2 per body and axis
    EXPECT_DOUBLE_EQ(a.I[0][0], 1 + 2 + 1 + 2);
    EXPECT_DOUBLE_EQ(a.I[2][2], 1 + 4 + 1 + 4);
    EXPECT_DOUBLE_EQ(a.I[0][1], -2 - 2); // -m rx ry with rx ry = 1 for both
    EXPECT_EQ(a.I[1][0], a.I[0][1]);

    tBdy empty = body(0, 5, 5, 5), load = body(3, 1, 2, 3);
    Bdy_AddWoI(&empty, &load);
    EXPECT_EQ(empty.pos[0], 1); // the added body's position
    EXPECT_EQ(empty.I[0][0], 0);
    tBdy plus = body(2, 1, 1, 1), minus = body(-2, 7, 7, 7);
    Bdy_Add(&plus, &minus);
    EXPECT_EQ(plus.mass, 0);
    EXPECT_EQ(plus.pos[0], 1); // masses summing to 0 keep the first position
}

TEST_F(Bodies, ShiftExaminLogAndClear)
{
    tBdy b = body(2, 0, 0, 0, 10, 10, 10);
    const double d[3] = {1, 2, 0};
    Bdy_CoMShift(&b, d);
    EXPECT_EQ(b.pos[1], 2);
    EXPECT_DOUBLE_EQ(b.I[0][0], 10 - 2 * 4);
    EXPECT_DOUBLE_EQ(b.I[1][1], 10 - 2 * 1);
    EXPECT_DOUBLE_EQ(b.I[2][2], 10 - 2 * 5);
    EXPECT_DOUBLE_EQ(b.I[0][1], 4);
    EXPECT_EQ(b.weight, -9.806 * 2);
    b.I[1][2] = b.I[2][1] = 1e-9;
    Bdy_ExaminInert(&b, -1e-6);
    EXPECT_EQ(b.I[1][2], 0);
    EXPECT_EQ(b.I[0][1], 4);
    Bdy_Log(&b, "Body");
    Bdy_Log(nullptr, "none");
    EXPECT_TRUE(log.has("Body                :         2 kg           1 m             2 m             0 m\n"))
        << log.infoText();
    EXPECT_EQ(log.count("none"), 0);
    Bdy_Clear(&b);
    EXPECT_EQ(b.mass, 0);
}

TEST(BodyAngles, ZYXFromFrameAxes)
{
    const double roll = 0.3, pitch = -0.2, yaw = 2.5;
    const double cx = std::cos(roll), sx = std::sin(roll), cy = std::cos(pitch), sy = std::sin(pitch);
    const double cz = std::cos(yaw), sz = std::sin(yaw);
    // columns of Rz Ry Rx
    const double ex[3] = {cy * cz, cy * sz, -sy};
    const double ey[3] = {sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy};
    double rx, ry, rz;
    Frame2FreiZYX(ex, ey, &rx, &ry, &rz);
    EXPECT_NEAR(rx, roll, 1e-12);
    EXPECT_NEAR(ry, pitch, 1e-12);
    EXPECT_NEAR(rz, yaw, 1e-12);
}

TEST_F(Bodies, TireFileMassesJoinTheBodyAtItsCentre)
{
    Params p("Wheel.mass = 20\nWheel.pos = 9 9 9\nWheel.I = 1 2 1\n");
    tBdy carrier = body(30, 1, 0, 0.3, 1, 1, 1);
    EXPECT_EQ(Vhcl_Bdy_AddFromTirePrm(p, "Wheel", &carrier), 0);
    EXPECT_EQ(carrier.mass, 50);
    EXPECT_EQ(carrier.pos[0], 1);
    EXPECT_EQ(carrier.I[1][1], 3);
    EXPECT_EQ(Vhcl_Bdy_AddFromTirePrm(p, "Carrier", &carrier), 0); // none: unchanged
    EXPECT_EQ(carrier.mass, 50);
}

} // namespace
