// The multibody axles' bushings and plungers: a bushing's frame and keys with every refusal, its
// force and torque against hand values, the secondary-spring projections, the plunger's tire data and
// force, the stored map values and the mass shares of inclined links.
#include "Bushing.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "MapData.h"
#include "common/LogCapture.h"
#include "knc_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

using susptest::infoFromText;

// A bushing of the body Vehicle named 2DampL at the origin with its x axis along the vehicle's y
// and its xy plane the vehicle's xy plane, stiff along all three axes; keys after the prefix are
// replaced by those given (an empty value drops the key, a value beginning with a line end makes a
// table).
std::string bushingText(const std::map<std::string, std::string> &keys = {})
{
    std::map<std::string, std::string> all = {{"pos", "0 0 0"},  {"pntaxis", "0 0.1 0"}, {"pntplane", "-0.1 0 0"},
                                              {"k", "10 20 30"}, {"c_x", "1e6"},         {"c_y", "2e6"},
                                              {"c_z", "3e6"}};
    for (const auto &[k, v] : keys)
        all[k] = v;
    std::string text;
    for (const auto &[k, v] : all)
        if (!v.empty())
            text += "Vehicle.Bush2DampL." + k + (v[0] == '\n' ? ":" + v : " = " + v + "\n");
    return text;
}

struct Made {
    tBushing b{};
    int rc = 0;
    vqtest::LogCapture log;
    explicit Made(const std::string &text)
    {
        tInfos *inf = infoFromText(text);
        rc = Bushing_New(inf, "Vehicle", "2DampL", &b);
        InfoDelete(inf);
    }
    ~Made() { Bushing_Delete(&b); }
};

tBdyPoint point(const double t[3], const double v[3], const double (*R)[3])
{
    tBdyPoint p{};
    memcpy(p.t, t, sizeof p.t);
    memcpy(p.v, v, sizeof p.v);
    p.TrBdy2Vhcl = R;
    return p;
}

const double kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(Bushing, FrameFromItsThreePointsAndTheKeys)
{
    Made m(bushingText({{"cT", "0 5 0"}, {"Trq_KO", "1 2 3"}}));
    ASSERT_EQ(m.rc, 0) << testing::PrintToString(m.log.problems());
    // Columns are the axes x (vehicle y), y (minus vehicle x) and z in the first body's axes.
    const double expect[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_NEAR(m.b.TrFrBush2Bdy[i][j], expect[i][j], 1e-15) << i << j;
    EXPECT_EQ(m.b.Spring[1].c, 2e6);
    EXPECT_EQ(m.b.k[2], 30);
    EXPECT_EQ(m.b.RotOn, 1);
    EXPECT_EQ(m.b.Trq_KO[2], 3);
    // The rest offset given in the body's axes, turned into the bushing's.
    m.b.Length0[0] = 0.01;
    m.b.Length0[1] = 0.02;
    Bushing_Trl02FrBush(&m.b);
    EXPECT_NEAR(m.b.Length0[0], 0.02, 1e-15);
    EXPECT_NEAR(m.b.Length0[1], -0.01, 1e-15);
}

TEST(Bushing, RefusesWhatItCannotBuild)
{
    const struct {
        const char *what;
        std::string text;
        const char *message;
    } cases[] = {
        {"negative stiffness", bushingText({{"c_x", "-5"}}),
         "Negative stiffness is set for 'Vehicle.Bush2DampL.c_x', file"},
        {"characteristic missing", bushingText({{"c_x", ""}}), "Vehicle.Bush2DampL.c_x"},
        {"axis point on the position", bushingText({{"pntaxis", "0 0 0"}}),
         "Bushing position and point for x-axle are in the same point"},
        {"plane point on the axis", bushingText({{"pntplane", "0 0.5 0"}}),
         "Bushing point for xy-plane is on the x-axle"},
        {"no damping", bushingText({{"k", ""}}), "Vehicle.Bush2DampL.k"},
        {"no position", bushingText({{"pos", ""}}), "Vehicle.Bush2DampL.pos"},
        {"broken characteristic", bushingText({{"c_x", "\n\t0 0\n\t0.1\n"}}), "Vehicle.Bush2DampL.c_x"},
        {"characteristic of one row", bushingText({{"c_x", "\n\t0.001 1000\n"}}),
         "Characteristic 'Vehicle.Bush2DampL.c_x' needs two rows or more"},
        {"negative damping", bushingText({{"k", "10 -20 30"}}),
         "'Vehicle.Bush2DampL.k' = 10 -20 30 must not be negative"},
        {"negative rotational stiffness", bushingText({{"cT", "-1 0 0"}}), "'Vehicle.Bush2DampL.cT' = -1 0 0 must not"},
        {"negative rotational damping", bushingText({{"cT", "1 1 1"}, {"kT", "0 0 -2"}}), "'Vehicle.Bush2DampL.kT'"},
        // Characteristics that hold nothing, or push the bodies apart, and values no bushing has:
        // refused by their key, before any axle's closure fails on them.
        {"flat characteristic", bushingText({{"c_y", "\n\t-0.01 100\n\t0.01 100\n"}}),
         "Characteristic 'Vehicle.Bush2DampL.c_y' must rise with the deflection (force over deflection): it is flat"},
        {"characteristic falling somewhere", bushingText({{"c_z", "\n\t-0.01 -100\n\t0 0\n\t0.01 100\n\t0.02 50\n"}}),
         "Characteristic 'Vehicle.Bush2DampL.c_z' must rise with the deflection (force over deflection): it falls "
         "somewhere"},
        {"stiffer than any bushing", bushingText({{"c_x", "1e15"}}),
         "'Vehicle.Bush2DampL.c_x' = 1e+15 is stiffer than any bushing (at most 1e+11), file"},
        {"characteristic stiffer than any", bushingText({{"c_x", "\n\t-0.01 -1e13\n\t0.01 1e13\n"}}),
         "'Vehicle.Bush2DampL.c_x' = 1e+15 is stiffer than any bushing"},
        {"damping beyond any bushing's", bushingText({{"k", "10 1e15 30"}}),
         "'Vehicle.Bush2DampL.k' = 10 1e+15 30 is more than any bushing's (at most 1e+09), file"},
        {"a point far off the car", bushingText({{"pntplane", "-0.1 5000 0"}}),
         "'Vehicle.Bush2DampL.pntplane' = -0.1 5000 0 lies farther than 1000 m from the vehicle's origin: no point of "
         "an axle, file"},
    };
    for (const auto &c : cases) {
        Made m(c.text);
        EXPECT_EQ(m.rc, -1) << c.what;
        EXPECT_TRUE(m.log.has(c.message, LogKind_Err)) << c.what << ": " << testing::PrintToString(m.log.problems());
    }
}

TEST(Bushing, ForceAndTorqueOfTheRelativeMotion)
{
    Made m(bushingText());
    ASSERT_EQ(m.rc, 0);
    // Body 2's point 1 mm further along the bushing's x axis (the vehicle's y) than body 1's.
    const double zero[3] = {0, 0, 0}, p2[3] = {0, 0.001, 0}, v2[3] = {0.5, 0, 0};
    tBdyPoint a = point(zero, zero, kIdentity), b = point(p2, v2, kIdentity);
    Bushing_Calc(&m.b, &a, &b, 0.001);
    EXPECT_NEAR(m.b.Frc[0], -1000, 1e-9);
    // The velocity along the vehicle's x is along minus the bushing's y: damping 20 N s/m.
    EXPECT_NEAR(m.b.Frc[1], 0.5 * 20, 1e-12);
    EXPECT_NEAR(m.b.FrcVhcl[1], -1000, 1e-9); // the force on body 2, in the axle's frame
    EXPECT_NEAR(m.b.FrcVhcl[0], -10, 1e-12);
    for (double t : m.b.Trq)
        EXPECT_EQ(t, 0); // no rotational stiffness: no torque part at all
    // With a rest offset of the same millimetre the spring is relaxed.
    m.b.Length0[0] = 0.001;
    Bushing_Calc(&m.b, &a, &b, 0.001);
    EXPECT_NEAR(m.b.Frc[0], 0, 1e-9);
}

TEST(Bushing, RotationalPartOnlyWithARotationalStiffness)
{
    // kT without cT gives nothing; with cT the torque opposes the angle, its damping only with dt.
    const double a = 0.02, c = std::cos(a), s = std::sin(a);
    const double Rz[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
    const double zero[3] = {0, 0, 0};
    tBdyPoint p1 = point(zero, zero, kIdentity), p2 = point(zero, zero, Rz);
    {
        Made m(bushingText({{"kT", "7 7 7"}}));
        Bushing_Calc(&m.b, &p1, &p2, 0.001);
        for (double t : m.b.Trq)
            EXPECT_EQ(t, 0);
    }
    Made m(bushingText({{"cT", "100 100 100"}, {"kT", "2 2 2"}}));
    Bushing_Calc(&m.b, &p1, &p2, 0);
    // The turn about the vehicle's z is about the bushing's z.
    EXPECT_NEAR(m.b.r[2], a, 1e-12);
    EXPECT_NEAR(m.b.Trq[2], -100 * a, 1e-10);
    EXPECT_NEAR(m.b.TrqVhcl[2], -100 * a, 1e-10);
    Bushing_Calc(&m.b, &p1, &p2, 0.001); // no change of angle: no damping
    EXPECT_NEAR(m.b.Trq[2], -100 * a, 1e-10);
    const double Rz2[3][3] = {{std::cos(2 * a), -std::sin(2 * a), 0}, {std::sin(2 * a), std::cos(2 * a), 0}, {0, 0, 1}};
    p2.TrBdy2Vhcl = Rz2;
    Bushing_Calc(&m.b, &p1, &p2, 0.001);
    EXPECT_NEAR(m.b.Trq[2], -100 * 2 * a - a / 0.001 * 2, 1e-9);
}

TEST(Bushing, CharacteristicWithItsSlopeKept)
{
    Made m(bushingText({{"c_x", "\n\t-0.01 -1000\n\t0 0\n\t0.01 3000\n"}, {"c_x.Amplify", "2"}}));
    ASSERT_EQ(m.rc, 0) << testing::PrintToString(m.log.problems());
    EXPECT_EQ(m.b.Spring[0].IsMap, 1);
    const double zero[3] = {0, 0, 0}, p2[3] = {0, -0.005, 0}; // deflection +5 mm
    tBdyPoint a = point(zero, zero, kIdentity), b = point(p2, zero, kIdentity);
    Bushing_Calc(&m.b, &a, &b, 0.001);
    EXPECT_NEAR(m.b.Frc[0], 2 * 1500, 1e-6);
    EXPECT_NEAR(m.b.Spring[0].c, 2 * 3000 / 0.01, 1e-3);
}

TEST(Bushing, SecondarySpringProjections)
{
    Made m(bushingText({{"cT", "10 20 30"}, {"Trq_KO", "1 0 0"}}));
    const double angles[3] = {0.1, 0.2, 0.3}, dAngles[3] = {1, 2, 3};
    const double f = Bushing_Calc_TrqSecSpring(&m.b, 1, angles, dAngles);
    const double trq[3] = {1 - 10 * 0.1, -20 * 0.2, -30 * 0.3};
    const double dir[3] = {1 * std::cos(0.3) - 2 * std::cos(0.1) * std::sin(0.3),
                           2 * std::cos(0.3) * std::cos(0.1) + 1 * std::sin(0.3), 2 * std::sin(0.1) + 3};
    EXPECT_NEAR(f, dir[0] * trq[0] + dir[1] * trq[1] + dir[2] * trq[2], 1e-12);
    m.b.Length0[2] = 0.002;
    const double t[3] = {0.001, 0, 0}, dt[3] = {0.5, 0, 2};
    EXPECT_NEAR(Bushing_Calc_FrcSecSpring(&m.b, 1, t, dt), 0.5 * (-1e6 * 0.001) + 2 * 3e6 * 0.002, 1e-6);
    Made flat(bushingText());
    EXPECT_EQ(Bushing_Calc_TrqSecSpring(&flat.b, 1, angles, dAngles), 0);
}

TEST(Bushing, QuantitiesAndLog)
{
    DDictInit();
    Made m(bushingText());
    tDDefPrefix *p = DDefaultCreate("McPherson.SuspF.Vhcl.");
    Bushing_DeclQuants(p, "2DampL", &m.b);
    DDefaultDelete(p);
    EXPECT_NE(DDictGetEntry("McPherson.SuspF.Vhcl.Bush2DampL.Frc.z"), nullptr);
    EXPECT_NE(DDictGetEntry("McPherson.SuspF.Vhcl.Bush2DampL.tx"), nullptr);
    EXPECT_NE(DDictGetEntry("McPherson.SuspF.Vhcl.Bush2DampL.rz"), nullptr);
    DDictUninit();
    m.b.Length0[1] = 0.0025;
    Bushing_Log("Vhcl2DampL", &m.b);
    EXPECT_TRUE(m.log.has("Bushing Vhcl2DampL:"));
    EXPECT_TRUE(m.log.has("        Length0:           0.0000   2.5000   0.0000 [mm]"));
    EXPECT_TRUE(m.log.has("        TrFrBush2Bdy:      0.0000  -1.0000   0.0000"));
    EXPECT_TRUE(m.log.has("                           1.0000   0.0000"));
}

TEST(Plunger, TireDataAndForce)
{
    tInfos *inf = infoFromText("NomRadius = 0.3\nNomWidth = 0.2\nAspectRatio = 0.55\nRadial.Stiffness = 2e5\n");
    tPlunger p{};
    ASSERT_EQ(Plunger_GetTireParam(&p, inf), 0);
    EXPECT_NEAR(p.RimRadius, 0.3 - 0.55 * 0.2, 1e-15);
    EXPECT_NEAR(p.l0, 0.11, 1e-15);
    EXPECT_EQ(p.Damping, 20000);
    InfoSetStr(inf, "RimRadius", "0.2");
    ASSERT_EQ(Plunger_GetTireParam(&p, inf), 0);
    EXPECT_NEAR(p.l0, 0.1, 1e-15);
    const double t[3] = {0, 0, 0.05}, v[3] = {0, 0, 0.1};
    tBdyPoint at = point(t, v, kIdentity);
    p.zRef = -0.04;
    p.vRef = 0.3;
    // Deflection 0.1 - 0.09, and the pull of a tire that lifts off is kept.
    EXPECT_NEAR(Plunger_Calc(&p, &at), 0.01 * 2e5 + 0.2 * 20000, 1e-9);
    p.zRef = -0.2;
    EXPECT_LT(Plunger_Calc(&p, &at), 0);
    {
        vqtest::LogCapture log;
        InfoDelKey(inf, "Radial.Stiffness");
        EXPECT_EQ(Plunger_GetTireParam(&p, inf), -1);
        EXPECT_TRUE(log.has("Radial.Stiffness", LogKind_Err));
    }
    InfoDelete(inf);
}

TEST(MassShare, OfInclinedLinks)
{
    EXPECT_EQ(Calc_MassDistribFacForAngle(0), 0.5);
    EXPECT_GT(Calc_MassDistribFacForAngle(1e-3), 0.5);
    EXPECT_NEAR(Calc_MassDistribFacForAngle(1e-3), 0.5, 1e-6);
    EXPECT_NEAR(Calc_MassDistribFacForAngle(M_PI / 2), 1, 1e-15);
    EXPECT_NEAR(Calc_MassDistribFacForAngle(-0.3), 0.5 * std::cos(0.3) * std::cos(0.3), 1e-15);
    tBdy target{}, link{};
    link.mass = 4;
    link.I[0][0] = 2;
    link.I[0][1] = link.I[1][0] = 0.5;
    link.pos[0] = 1;
    Bdy_AddRed(&target, &link, 0.25);
    EXPECT_EQ(target.mass, 1);
    EXPECT_NEAR(target.weight, -9.806, 1e-12);
    EXPECT_EQ(target.pos[0], 1);
    EXPECT_NEAR(target.I[0][0], 0.5, 1e-15);
    EXPECT_NEAR(target.I[0][1], 0.125, 1e-15);
}

TEST(MapValues, KinematicsAndComplianceStored)
{
    tMData *md = MDataNew_f(2, 2, 10);
    tSuspKnCIF knc{}, ref{};
    for (int k = 0; k < 10; k++) {
        knc.Kin[k] = 0.5 + k;
        ref.Kin[k] = 0.25 * k;
    }
    Save_KinVec2MData(md, 1, 0, &knc);
    EXPECT_EQ(MDataGetVal_f(md, 1, 0, 9), 9.5f);
    Save_ComVec2MData(md, 0, 1, &knc, &ref);
    EXPECT_EQ(MDataGetVal_f(md, 0, 1, 5), 5.5f - 1.25f);
    EXPECT_EQ(MDataGetVal_f(md, 0, 1, 6), 0.0f); // the lengths are not compliance
    MDataDelete_f(md);
}

} // namespace
