// The trailer axle kinematics kinds on both wheels of an axle, their parameters written for the left
// side: the sleeve's and the crank's closed forms (toe and camber mirrored to the right wheel, the
// values a kind leaves alone untouched), and the semi-trailing arm against the carrier turned about
// its axis by hand, with the axis' direction from the points' order, its mirroring and its refusals.
#include "knc_test_util.h"

#include <array>

using namespace susptest;

namespace {

const char *const kPre = "SuspF.Kin.0.";

class TrailerKinTest : public SuspTest {
protected:
    bool make(KindPair &k, const char *kind, const std::string &data)
    {
        const std::string kindKey = std::string(kPre) + "Kind";
        tInfos *inf = infoFromText(kindKey + " = " + kind + "\n" + data);
        owned.push_back(inf);
        return k.make(inf, ModelClass_SuspKnC_Kin, kind, kindKey.c_str(), kPre);
    }
    // One cycle at the compressions, the outputs filled with a sentinel first: what a kind does not
    // write keeps it.
    static void at(KindPair &k, double q0Left, double q0Right)
    {
        for (tSuspKnCIF &f : k.IF)
            for (int i = 0; i < 10; i++)
                f.Kin[i] = f.dqComp[i] = kSentinel;
        k.IF[0].qComp = q0Left;
        k.IF[1].qComp = q0Right;
        k.calc(0.001, false);
    }
    static constexpr double kSentinel = 77.0;
};

// The force elements' lengths of a kind with travel tz: spring, damper and buffer shorten, the
// stabilizer follows.
void expectElements(const tSuspKnCIF &f, double tz, double dtz)
{
    for (int i : {SuspKin_lSpring, SuspKin_lDamp, SuspKin_lBuf}) {
        EXPECT_NEAR(f.Kin[i], -tz, 1e-12) << i;
        EXPECT_NEAR(f.dqComp[i], -dtz, 1e-12) << i;
    }
    EXPECT_NEAR(f.Kin[SuspKin_lStabi], tz, 1e-12);
    EXPECT_NEAR(f.dqComp[SuspKin_lStabi], dtz, 1e-12);
}

TEST_F(TrailerKinTest, SleeveTravelsStraightWithItsToeAndCamberMirroredToTheRight)
{
    KindPair k;
    ASSERT_TRUE(make(k, "Sleeve", std::string(kPre) + "L.Toe = 0.01\n" + kPre + "L.Camber = 0.02\n"))
        << testing::PrintToString(problems());
    at(k, 0.03, -0.02);
    const double q[2] = {0.03, -0.02}, side[2] = {1, -1};
    for (int s = 0; s < 2; s++) {
        const tSuspKnCIF &f = k.IF[s];
        EXPECT_EQ(f.Kin[SuspKin_tz], q[s]);
        EXPECT_EQ(f.dqComp[SuspKin_tz], 1.0);
        EXPECT_NEAR(f.Kin[SuspKin_rz], -0.01 * side[s], 1e-15) << s; // the right wheel: +0.01
        EXPECT_NEAR(f.Kin[SuspKin_rx], -0.02 * side[s], 1e-15) << s;
        expectElements(f, q[s], 1);
        for (int i : {SuspKin_tx, SuspKin_ty, SuspKin_ry})
            EXPECT_EQ(f.Kin[i], kSentinel) << i;
        for (int i : {SuspKin_tx, SuspKin_ty, SuspKin_rx, SuspKin_ry, SuspKin_rz})
            EXPECT_EQ(f.dqComp[i], kSentinel) << i;
    }
    EXPECT_EQ(k.cfg[0].JointType, 0);
}

TEST_F(TrailerKinTest, CrankTurnsAboutTheLateralAxisAndComposesItsAnglesYFirst)
{
    KindPair k;
    const double l = 0.35;
    ASSERT_TRUE(make(k, "Crank", std::string(kPre) + "L.lCrank = 0.35\n" + kPre + "L.Toe = 0.004\n"))
        << testing::PrintToString(problems());
    EXPECT_EQ(k.cfg[0].JointType, 1);
    EXPECT_EQ(k.cfg[1].JointType, 1);
    at(k, 0.0, 0.3);
    const tSuspKnCIF &rest = k.IF[0];
    EXPECT_EQ(rest.Kin[SuspKin_tx], 0.0);
    EXPECT_EQ(rest.Kin[SuspKin_tz], 0.0);
    EXPECT_EQ(rest.dqComp[SuspKin_tx], 0.0);
    EXPECT_EQ(rest.dqComp[SuspKin_tz], l);
    const tSuspKnCIF &f = k.IF[1];
    const double s = std::sin(0.3), c = std::cos(0.3);
    EXPECT_NEAR(f.Kin[SuspKin_tx], l * (1 - c), 1e-15);
    EXPECT_NEAR(f.Kin[SuspKin_tz], l * s, 1e-15);
    EXPECT_EQ(f.Kin[SuspKin_ry], 0.3);
    EXPECT_NEAR(f.Kin[SuspKin_rz], 0.004, 1e-15);
    EXPECT_NEAR(f.dqComp[SuspKin_tx], l * s, 1e-15);
    EXPECT_NEAR(f.dqComp[SuspKin_tz], l * c, 1e-15);
    EXPECT_EQ(f.dqComp[SuspKin_ry], 1.0);
    expectElements(f, l * s, l * c);
    EXPECT_EQ(f.Kin[SuspKin_ty], kSentinel);
}

// The carrier centre c turned by phi about the axis n through p1: its displacement and its z-x-y
// angles.
std::array<double, 6> turned(const double p1[3], const double n[3], const double c[3], double phi)
{
    const double cs = std::cos(phi), sn = std::sin(phi), t = 1 - cs;
    const double R[3][3] = {{cs + t * n[0] * n[0], t * n[0] * n[1] - sn * n[2], t * n[0] * n[2] + sn * n[1]},
                            {t * n[1] * n[0] + sn * n[2], cs + t * n[1] * n[1], t * n[1] * n[2] - sn * n[0]},
                            {t * n[2] * n[0] - sn * n[1], t * n[2] * n[1] + sn * n[0], cs + t * n[2] * n[2]}};
    std::array<double, 6> v{};
    const double r[3] = {c[0] - p1[0], c[1] - p1[1], c[2] - p1[2]};
    for (int k = 0; k < 3; k++)
        v[k] = p1[k] + R[k][0] * r[0] + R[k][1] * r[1] + R[k][2] * r[2] - c[k];
    // Rz Rx Ry: R21 = sx, R20 = -cx sy, R01 = -cx sz.
    v[3] = std::asin(R[2][1]);
    v[4] = std::atan2(-R[2][0], R[2][2]);
    v[5] = std::atan2(-R[0][1], R[1][1]);
    return v;
}

std::string armData(const std::string &p1, const std::string &p2, const std::string &extra = "")
{
    return std::string(kPre) + "L.AxlePos1 = " + p1 + "\n" + kPre + "L.AxlePos2 = " + p2 +
           "\nWheelCarrier.fl.mass = 30\nWheelCarrier.fl.pos = -4.6 0.9 0.35\nWheelCarrier.fr.mass = 30\n"
           "WheelCarrier.fr.pos = -4.6 -0.9 0.35\n" +
           extra;
}

// An axis parallel to y is a pure trailing arm: no lateral travel, no turn about x or z beyond
// camber and toe, the arm angle as the turn about y.
TEST_F(TrailerKinTest, SemiTrailingArmWithItsAxisAlongYIsATrailingArm)
{
    KindPair k;
    ASSERT_TRUE(make(
        k, "SemiTrailingArm",
        armData("-4.2 0.4 0.4", "-4.2 0.1 0.4", std::string(kPre) + "L.Toe = 0.003\n" + kPre + "L.Camber = -0.01\n")))
        << testing::PrintToString(problems());
    for (double q : {-0.9, -0.3, 0.0, 0.25, 0.8}) {
        SCOPED_TRACE(q);
        at(k, q, q);
        for (int s = 0; s < 2; s++) {
            const double side = s == 0 ? 1 : -1;
            const tSuspKnCIF &f = k.IF[s];
            EXPECT_NEAR(f.Kin[SuspKin_ty], 0, 1e-12);
            EXPECT_NEAR(f.Kin[SuspKin_rx], 0.01 * side, 1e-12);
            EXPECT_NEAR(f.Kin[SuspKin_rz], -0.003 * side, 1e-12);
            EXPECT_NEAR(f.Kin[SuspKin_ry], q, 1e-5);
            // The centre 0.4 m behind and 0.05 m below the axis rises as the arm turns about +y.
            EXPECT_NEAR(f.Kin[SuspKin_tz], 0.4 * std::sin(q) - 0.05 * (std::cos(q) - 1), 1e-5);
        }
    }
}

struct ArmCase {
    const char *name;
    const char *p1, *p2; // as written for the left side
    double n[2][3];      // the axis they give, on the left and on the right side
    const char *extra;   // further keys
};

// An inclined axis against the carrier turned by hand, between and on the samples, with the
// derivatives: the axis runs towards larger y (from AxlePos2 to AxlePos1 when both have the same y),
// and the right wheel turns about the mirrored axis.
TEST_F(TrailerKinTest, SemiTrailingArmFollowsTheCarrierTurnedAboutItsAxis)
{
    const ArmCase cases[] = {
        {"inclined", "-4.0 0.6 0.45", "-4.3 0.1 0.40", {{0.3, 0.5, 0.05}, {-0.3, 0.5, -0.05}}, ""},
        {"reversed order", "-4.3 0.1 0.40", "-4.0 0.6 0.45", {{0.3, 0.5, 0.05}, {-0.3, 0.5, -0.05}}, ""},
        {"same y", "-4.0 0.5 0.4", "-4.4 0.5 0.0", {{1, 0, 1}, {1, 0, 1}}, ""},
        // Points and carriers shift alike: the motion about the axis stays, on both sides.
        {"input system shifted",
         "-4.0 0.6 0.45",
         "-4.3 0.1 0.40",
         {{0.3, 0.5, 0.05}, {-0.3, 0.5, -0.05}},
         "RefPointInputSystem = 0.5 0.2 -0.1\n"},
    };
    for (const ArmCase &c : cases) {
        SCOPED_TRACE(c.name);
        KindPair k;
        ASSERT_TRUE(make(k, "SemiTrailingArm", armData(c.p1, c.p2, c.extra))) << testing::PrintToString(problems());
        double n[2][3], p1[2][3], wc[2][3] = {{-4.6, 0.9, 0.35}, {-4.6, -0.9, 0.35}};
        ASSERT_EQ(sscanf(c.p1, "%lf %lf %lf", &p1[0][0], &p1[0][1], &p1[0][2]), 3);
        p1[1][0] = p1[0][0], p1[1][1] = -p1[0][1], p1[1][2] = p1[0][2];
        for (int s = 0; s < 2; s++) {
            const double *d = c.n[s], len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            for (int a = 0; a < 3; a++)
                n[s][a] = d[a] / len;
        }
        for (double q : {-0.7, -0.31, 0.0, 0.123, 0.5, 0.85}) {
            SCOPED_TRACE(q);
            at(k, q, q);
            for (int s = 0; s < 2; s++) {
                const std::array<double, 6> v = turned(p1[s], n[s], wc[s], q);
                const std::array<double, 6> vp = turned(p1[s], n[s], wc[s], q + 1e-6);
                const std::array<double, 6> vm = turned(p1[s], n[s], wc[s], q - 1e-6);
                for (int i = 0; i < 6; i++) {
                    EXPECT_NEAR(k.IF[s].Kin[i], v[i], 2e-5) << "side " << s << ", value " << i;
                    EXPECT_NEAR(k.IF[s].dqComp[i], (vp[i] - vm[i]) / 2e-6, 2e-3) << "side " << s << ", value " << i;
                }
                expectElements(k.IF[s], k.IF[s].Kin[SuspKin_tz], k.IF[s].dqComp[SuspKin_tz]);
            }
        }
    }
}

TEST_F(TrailerKinTest, SemiTrailingArmRefusesAnAxisWithoutLengthAndMissingKeys)
{
    KindPair k;
    EXPECT_FALSE(make(k, "SemiTrailingArm", armData("-4.0 0.5 0.4", "-4.0 0.5 0.4")));
    EXPECT_TRUE(logged("SemiTrailingArm: No distance between points of trailer chassis"));
    capture->clear();
    EXPECT_FALSE(make(k, "SemiTrailingArm", std::string(kPre) + "L.AxlePos1 = -4.0 0.5 0.4\n"));
    EXPECT_TRUE(logged("AxlePos2")) << testing::PrintToString(problems());
    EXPECT_TRUE(logged("WheelCarrier.fl")) << testing::PrintToString(problems());
}

} // namespace
