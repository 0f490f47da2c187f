// The built-in car with a flexible body: it stands on its wheels with the bending its joint must
// carry by hand, a stiff joint moves as the rigid car, a soft one twists under a one-sided push on
// the rear part and returns to rest, and an engine, a cab and a platform on the flexible body settle.
#include "car_test_util.h"

#include "VhclMV.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using cartest::CarTest;

constexpr double g = 9.806;
constexpr double degPerRad = 180 / M_PI;

std::string flexKeys(double kNmPerDeg, double dNmsPerDeg, const std::string &body = "")
{
    const std::string k = std::to_string(kNmPerDeg), d = std::to_string(dNmsPerDeg);
    return "VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 1.0 0 0.5\nFlex.JointFr1Fr1B.Kind = Coeff\n"
           "Flex.JointFr1Fr1B.k.x = " +
           k + "\nFlex.JointFr1Fr1B.k.y = " + k + "\nFlex.JointFr1Fr1B.d.x = " + d + "\nFlex.JointFr1Fr1B.d.y = " + d +
           "\n" + body;
}

std::string element(const std::string &pre, double c, double d)
{
    return pre + ".Spring.c = " + std::to_string(c) + "\n" + pre + ".Damper.d = " + std::to_string(d) + "\n";
}

std::string genFrc(const std::string &name, double c, double d, double cr, double dr)
{
    std::string s = name + ".Kind = GenFrc\n";
    for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z"})
        s += element(name + "." + e, c, d);
    for (const char *e : {"Trq_X", "Trq_Y"})
        s += element(name + "." + e, cr, dr);
    return s;
}

// n mounts around x at height z, the rear ones on part B when onB.
std::string mounts(const std::string &name, int n, double x, double z, double c, double d, bool onB = false)
{
    std::string s = name + ".Kind = " + std::to_string(n) + "xFrc\n";
    const double px[5] = {x + 0.2, x + 0.2, x - 0.2, x - 0.2, x}, py[5] = {0.3, -0.3, 0.3, -0.3, 0};
    for (int k = 0; k < n; k++) {
        const std::string pre = name + ".Frc." + std::to_string(k);
        s += pre + ".pos = " + std::to_string(px[k]) + " " + std::to_string(py[k]) + " " + std::to_string(z) + "\n";
        if (onB && px[k] < x)
            s += pre + ".Mounting = Fr1B\n";
        for (const char *a : {"X", "Y", "Z"})
            s += element(pre + "." + a, c, d);
    }
    return s;
}

class CarFlex : public CarTest {
protected:
    // Fr1's height, roll and pitch every step of a run, with a push of part A or B in between.
    struct Track {
        std::vector<double> z, roll, pitch, twist;
    };
    Track runWithPush(double seconds, bool onB, const double force[3], double from, double to)
    {
        Track t;
        const int n = (int)std::lround(seconds / 0.001);
        for (int i = 0; i < n; i++) {
            const double time = i * 0.001;
            double *f = onB ? Car.VirtualB.Frc_0 : Car.Virtual.Frc_0;
            for (int k = 0; k < 3; k++)
                f[k] = time >= from && time < to ? force[k] : 0.0;
            run(0.001);
            t.z.push_back(car.Fr1.t_0[2]);
            t.roll.push_back(car.Fr1.r_zyx[0]);
            t.pitch.push_back(car.Fr1.r_zyx[1]);
            t.twist.push_back(car.Flex.rx);
        }
        return t;
    }
};

TEST_F(CarFlex, StandsOnItsWheelsWithTheBendingItsJointCarries)
{
    ASSERT_EQ(create(flexKeys(2000, 100)), 0) << testing::PrintToString(log.problems());
    EXPECT_EQ(Vhcl_MV_Kin_Calc, Vhcl_CarFlex_MV_Kin_Calc);
    start();
    run(4);
    const double weight = g * totalMass();
    EXPECT_NEAR(sumFz(), weight, 0.002 * weight);
    EXPECT_NEAR(car.Fr1.v_0[2], 0, 1e-4);
    EXPECT_NEAR(car.Flex.rvy, 0, 1e-4);
    EXPECT_NEAR(car.Flex.rx, 0, 1e-6); // a symmetric car does not twist
    // Part B with its carriers and wheels: the joint's elastic torque balances the moment of the
    // rear tires' loads and of the weights on that side about the joint's y axis.
    const double xJ = car.Flex.JointFr1Fr1B[0];
    double moment = 0;
    for (int i = 2; i < 4; i++) {
        const tSuspMod *m = car.pSuspMod[i];
        const double x = m->DesignPos[0] + m->Jnt.t[0];
        moment -= (x - xJ) * (Car.Whl[i].Fz + m->WCBdy.weight);
    }
    moment -= (car.B.Bdy1_pos[0] - xJ) * car.B.Bdy1.weight;
    const double k = car.Flex.k[1];
    ASSERT_GT(std::fabs(moment), 100.0);
    EXPECT_NEAR(k * car.Flex.ry, moment, 0.02 * std::fabs(moment)) << "ry " << car.Flex.ry * degPerRad << " deg";
}

TEST_F(CarFlex, AStiffJointMovesAsTheRigidCar)
{
    const double push[3] = {500, 1500, 4000};
    ASSERT_EQ(create("Virtual.PoA = 1.9 0.8 0.5\n"), 0);
    start();
    const Track rigid = runWithPush(10, false, push, 0.5, 0.6);
    ASSERT_EQ(create(flexKeys(1e5, 1000, "Virtual.PoA = 1.9 0.8 0.5\n")), 0) << testing::PrintToString(log.problems());
    SimCore.Time = 0;
    start();
    const Track flex = runWithPush(10, false, push, 0.5, 0.6);
    double dz = 0, dAngle = 0, excursion = 0;
    for (size_t i = 0; i < rigid.z.size(); i++) {
        dz = std::max(dz, std::fabs(flex.z[i] - rigid.z[i]));
        dAngle = std::max({dAngle, std::fabs(flex.roll[i] - rigid.roll[i]), std::fabs(flex.pitch[i] - rigid.pitch[i])});
        excursion = std::max(excursion, std::fabs(rigid.roll[i] - rigid.roll[0]));
    }
    EXPECT_GT(excursion, 0.002); // the push rolls the car
    // The stiffest joint a 1 ms step carries still bends by a milliradian under the push.
    EXPECT_LT(dz, 0.003);
    EXPECT_LT(dAngle, 0.003);
}

TEST_F(CarFlex, ASoftJointTwistsUnderAOneSidedPushOnTheRearAndReturns)
{
    ASSERT_EQ(create(flexKeys(100, 5, "VirtualB.PoA = 0.1 1.0 0.3\n")), 0) << testing::PrintToString(log.problems());
    start();
    const double push[3] = {0, 0, 6000};
    const Track t = runWithPush(6, true, push, 0.2, 0.3);
    double twist = 0;
    for (double rx : t.twist)
        twist = std::max(twist, std::fabs(rx));
    EXPECT_GT(twist, 0.005) << "rad";
    EXPECT_LT(std::fabs(t.twist.back()), 1e-4);
    EXPECT_NEAR(car.Flex.rvx, 0, 1e-3);
}

struct MountedCase {
    const char *name;
    std::string keys;
    void (*kin)(void);
};

std::vector<MountedCase> mountedCases()
{
    const std::string engine = "Eng.Active = 1\nEng.Joint.pos = 1.6 0 0.5\nEng.Bdy.mass = 150\n"
                               "Eng.Bdy.pos = 1.7 0.05 0.6\nEng.Bdy.I = 8 12 9\n";
    const std::string cab = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                            "Cab.Bdy.I = 80 60 70\n" +
                            genFrc("Cab", 1e5, 3000, 4e4, 1500);
    const std::string plf = "Plf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\nPlf.Bdy.pos = 0.3 0 1.1\n"
                            "Plf.Bdy.I = 20 30 40\n" +
                            mounts("Plf", 4, 0.3, 1.0, 1e5, 1500, true);
    return {
        {"EngineOnJointElements", engine + genFrc("Eng", 2e5, 3000, 5e4, 600), Vhcl_CarFlexEng_MV_Kin_Calc},
        // The fifth mount and those on part B carry their share with its reaction.
        {"EngineOnFiveMountsPartlyOnB", engine + mounts("Eng", 5, 1.1, 0.5, 1e5, 1500, true),
         Vhcl_CarFlexEng_MV_Kin_Calc},
        {"CabAndPlatform",
         cab +
             "Plf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\n"
             "Plf.Bdy.pos = 0.3 0 1.1\nPlf.Bdy.I = 20 30 40\n" +
             genFrc("Plf", 1e5, 3000, 4e4, 1500),
         Vhcl_CarFlexCab_MV_Kin_Calc},
        {"PlatformAlone", plf, Vhcl_CarFlexCab_MV_Kin_Calc},
        // The mounts' preload must not bend the car while the start first solves it without them.
        {"CabAndPlatformOnMounts",
         cab +
             "Plf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\n"
             "Plf.Bdy.pos = 0.3 0 1.1\nPlf.Bdy.I = 20 30 40\n" +
             mounts("Plf", 4, 0.3, 1.0, 1e5, 1500),
         Vhcl_CarFlexCab_MV_Kin_Calc},
    };
}

class CarFlexMounted : public CarFlex, public ::testing::WithParamInterface<int> {};

TEST_P(CarFlexMounted, StartsInEquilibriumAndStaysThere)
{
    const MountedCase c = mountedCases()[GetParam()];
    ASSERT_EQ(create(flexKeys(2000, 100, c.keys)), 0) << testing::PrintToString(log.problems());
    EXPECT_EQ(Vhcl_MV_Kin_Calc, c.kin);
    double mounted = 0;
    for (const tEMB *e : {&car.Cab, &car.Plf, &car.Eng})
        if (e->InUse)
            mounted += e->Bdy.mass;
    EXPECT_NEAR(totalMass(), 1160.004 + mounted, 1e-6);
    const double weight = g * totalMass();
    const auto supported = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_NEAR(sumFz(), weight, 0.002 * weight);
        for (const tEMB *e : {&car.Cab, &car.Plf, &car.Eng}) {
            if (!e->InUse)
                continue;
            double fz = 0;
            if (e->Kind == 2) {
                fz = e->GenEl[2].F;
            } else {
                for (int k = 0; k < e->Kind; k++)
                    fz += e->MountFrc[k][0].Frc[2];
            }
            EXPECT_NEAR(fz, g * e->Bdy.mass, 0.005 * g * e->Bdy.mass);
        }
    };
    start();
    supported("at the start");
    run(4);
    supported("after 4 s");
    EXPECT_NEAR(car.Fr1.v_0[2], 0, 1e-3);
    for (const tEMB *e : {&car.Cab, &car.Plf, &car.Eng}) {
        if (e->InUse) {
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(e->v[k], 0, 1e-3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, CarFlexMounted, ::testing::Range(0, 5), [](const ::testing::TestParamInfo<int> &p) {
    return std::string(mountedCases()[p.param].name);
});

} // namespace
