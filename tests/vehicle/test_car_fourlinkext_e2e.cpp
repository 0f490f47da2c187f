// The FourLinkExtend axle in the real program: the Compact of tests/data (vehicle FourLinkCar) with
// its rear axle the FourLinkExtend axle of chassis/Data/Chassis/FourLinkExtend (FourLink's links on
// a subframe), with either integrator. It is made at the start, stands on its wheels with the loads
// a hand model of its weight gives while its subframe's mounts carry what the subframe bears, and
// with stiff mounts drives straight and takes a steady turn as the FourLink car of the same links
// does, alike with both integrators.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using namespace linkcar;

// A rotation matrix: the elementary ones, products, applied to a vector.
struct Rot {
    double m[3][3];
    static Rot identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    static Rot about(char axis, double a)
    {
        const double c = std::cos(a), s = std::sin(a);
        switch (axis) {
        case 'x': return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
        case 'y': return {{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
        default: return {{{c, -s, 0}, {s, c, 0}, {0, 0, 1}}};
        }
    }
    Rot operator*(const Rot &o) const
    {
        Rot p{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++)
                    p.m[i][j] += m[i][k] * o.m[k][j];
        return p;
    }
    void apply(const double v[3], double out[3]) const
    {
        for (int i = 0; i < 3; i++)
            out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    }
};

// The axle file with the keys given set anew (each line "key = value" in place of the key's own).
std::string setKeys(std::string text, const std::vector<std::pair<std::string, std::string>> &keys)
{
    for (const auto &[key, value] : keys) {
        const size_t at = text.find("\n" + key + " = ");
        EXPECT_NE(at, std::string::npos) << key;
        if (at != std::string::npos)
            text.replace(at + 1, text.find('\n', at + 1) - at - 1, key + " = " + value);
    }
    return text;
}

// The car with its rear axle of the given kind ("FourLink" or "FourLinkExtend"), keys added to the
// axle's file, on flat ground, with a test run's keys.
AppRun runCar(const std::string &tag, const std::string &kind, const std::string &axleKeys,
              const std::string &testRunKeys, std::vector<std::string> options = {},
              const std::vector<std::pair<std::string, std::string>> &setAnew = {})
{
    const fs::path project = apptest::copyExample(tag);
    const fs::path data = fs::path(VQ_TEST_DATA_DIR);
    std::string car = apptest::slurpFile(data / "vehicle/FourLinkCar");
    const std::string fname = "SuspR.Kin.0.FName = FourLink\n";
    const size_t at = car.find(fname);
    EXPECT_NE(at, std::string::npos);
    if (at != std::string::npos)
        car.replace(at, fname.size(), "SuspR.Kin.0.FName = " + kind + "\n");
    apptest::writeFile(project / "Data/Vehicle/FourLinkCar", car);
    fs::create_directories(project / "Data/Chassis");
    apptest::writeFile(project / "Data/Chassis/McPherson", apptest::slurpFile(data / "chassis/Data/Chassis/McPherson"));
    apptest::writeFile(project / "Data/Chassis" / kind,
                       setKeys(apptest::slurpFile(data / "chassis/Data/Chassis" / kind), setAnew) + axleKeys);
    addRun(project, "FourLinkCar", "FourLink.*", testRunKeys);
    return runProject(project, options);
}

// Stiff mounts: the subframe then moves as little as the links' bushings let the carriers.
std::vector<std::pair<std::string, std::string>> stiffMounts()
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char *m : {"FL", "RL", "FR", "RR"})
        for (const char *c : {"c_x", "c_y", "c_z"})
            keys.emplace_back(std::string("Subframe.Bush") + m + "2Vhcl." + c, "3e7");
    return keys;
}

class FourLinkExtendCar : public ::testing::TestWithParam<const char *> {};

TEST_P(FourLinkExtendCar, StartsInEquilibriumWithItsSubframeInBalance)
{
    const std::string integ = GetParam();
    const AppRun r = runCar("rest" + integ, "FourLinkExtend", "Integrator = " + integ + "\n",
                            "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    expectClean(r);
    EXPECT_NE(r.log.find("FourLinkExtend Axle Model Parameters"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Bushing SubRR2Vhcl:"), std::string::npos);
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    for (size_t row : {(size_t)0, gx.size() - 1}) {
        SCOPED_TRACE(row);
        const double xF = r.column("Car.CFL.P.t_0.x")[row], xR = r.column("Car.CRL.P.t_0.x")[row];
        const double front = 0.5 * kMass * kG * (gx[row] - xR) / (xF - xR);
        const double rear = 0.5 * kMass * kG - front;
        for (int w = 2; w < 4; w++)
            EXPECT_NEAR(r.column(std::string("Car.Fz") + kWheel[w])[row], rear, 0.01 * rear) << kWheel[w];
    }
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
    // The subframe's balance at the end: the mounts hold the loads of the lower and upper links' and
    // the steering rods' bushings, the stabilizer links' (through the bar bearings) and the weight of
    // the subframe, the bar and the links. A bushing's force acts on its second body (the subframe
    // for the links, the vehicle for the mounts, the lower link for the stabilizer links), in its
    // axes, which turn with its first body; those of the right side's bushings have y and z the
    // other way.
    const std::string pre = "FourLink.SuspR.";
    auto last = [&](const std::string &q) { return r.column(pre + q).back(); };
    auto angles = [&](const std::string &body, const char *order) {
        Rot R = Rot::identity();
        for (const char *a = order; *a != 0; a++)
            R = R * Rot::about(*a, last(body + "_" + order + "." + *a));
        return R;
    };
    auto force = [&](const std::string &bushing, const Rot &axes, bool right, double f[3]) {
        double local[3];
        for (int k = 0; k < 3; k++)
            local[k] = (right && k > 0 ? -1 : 1) * last(bushing + ".Frc." + "xyz"[k]);
        axes.apply(local, f);
    };
    const Rot sub = angles("Subfrm.r", "zyx");
    double mounts[3] = {0, 0, 0}, carried[3] = {0, 0, -kG * (20 + 5 + 0.6)}, f[3];
    for (const char *m : {"FL", "RL", "FR", "RR"}) {
        force(std::string("Subfrm.Bush") + m + "2Vhcl", sub, m[1] == 'R', f);
        for (int k = 0; k < 3; k++)
            mounts[k] -= f[k];
    }
    for (const std::string x : {"L", "R"}) {
        const Rot carrier = angles("WC" + x + ".r", "zxy");
        for (const char *link : {"WishLow", "WishUpp", "StrRod"}) {
            force(link + x + ".Bush2Vhcl", carrier * angles(link + x + ".r", "zxy"), x == "R", f);
            for (int k = 0; k < 3; k++)
                carried[k] += f[k];
        }
        const Rot stb = sub * Rot::about('y', last("StbBar" + x + ".r_y")) * angles("StbLink" + x + ".r", "yx");
        force("StbLink" + x + ".Bush", stb, x == "R", f);
        for (int k = 0; k < 3; k++)
            carried[k] -= f[k];
    }
    EXPECT_GT(std::fabs(mounts[2]), 500) << "N: the links load the subframe";
    // Each axis within 2 % of what the mounts hold along it (a newton at least: along y the sides cancel).
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(mounts[k], -carried[k], 0.02 * std::max(std::fabs(mounts[k]), 1.0)) << "xyz"[k];
}

INSTANTIATE_TEST_SUITE_P(Integrators, FourLinkExtendCar, ::testing::Values("LEIF", "Explicit"),
                         [](const ::testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// Straight at 60 km/h, then a steering step to 45 degrees: with stiff mounts the same drive and
// steady turn as the FourLink car, and alike with both integrators.
TEST(FourLinkExtendCarDrive, DrivesAndTurnsAsTheFourLinkCarOnStiffMounts)
{
    const std::string drive = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n";
    const AppRun leif = runCar("driveLEIF", "FourLinkExtend", "Integrator = LEIF\n", drive, {}, stiffMounts());
    const AppRun mv = runCar("driveMV", "FourLinkExtend", "Integrator = Explicit\n", drive, {}, stiffMounts());
    const AppRun base = runCar("driveFourLink", "FourLink", "", drive);
    for (const AppRun *r : {&leif, &mv, &base})
        expectClean(*r);
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawBase = base.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    ASSERT_EQ(yawBase.size(), time.size());
    expectStraightAlike(leif, mv, base, {"RL", "RR"});
    expectSteadyTurnAlike(leif, mv, base, "the FourLink car");
    const size_t steady = 350;
    // The subframe takes the turn's side load: it moves sideways, a little.
    const std::vector<double> ty = leif.column("FourLink.SuspR.Subfrm.ty");
    ASSERT_EQ(ty.size(), time.size());
    EXPECT_GT(std::fabs(ty[steady]), 1e-6) << "m";
    EXPECT_LT(std::fabs(ty[steady]), 1e-3) << "m";
}

} // namespace
