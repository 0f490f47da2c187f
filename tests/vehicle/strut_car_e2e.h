// strut_car_e2e.h — the strut-axle cars in the real program: the Compact of tests/data (vehicle
// McPhersonCar) with a multibody strut axle file of the chassis test data on its front (and, when
// named, on its rear), on flat ground with a test run's keys; and the checks their runs share: the
// wheels' static shares and the toe following the rack.
#pragma once

#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace strutcar {

namespace fs = std::filesystem;

constexpr double kG = 9.806;
constexpr double kMass = 1160; // body, carriers and wheels of the Compact

struct AppRun {
    fs::path erg;
    std::string log;
    int exitCode = -1;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

inline std::string axleFile(const std::string &name)
{
    return apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "chassis/Data/Chassis" / name);
}

// The vehicle with the front axle file named; with a rear file, its rear suspension the front's.
inline std::string vehicleWith(const std::string &front, const std::string &rear = "")
{
    std::string v = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle/McPhersonCar");
    const std::string key = "SuspF.Kin.0.FName = McPherson\n";
    v.replace(v.find(key), key.size(), "SuspF.Kin.0.FName = " + front + "\n");
    if (rear.empty())
        return v;
    const size_t f0 = v.find("# --- Front suspension"), r0 = v.find("# --- Rear suspension"),
                 r1 = v.find("# --- Powertrain");
    std::string block = v.substr(f0, r0 - f0);
    for (size_t at; (at = block.find("SuspF.")) != std::string::npos;)
        block.replace(at, 6, "SuspR.");
    const std::string fk = "SuspR.Kin.0.FName = " + front + "\n";
    block.replace(block.find(fk), fk.size(), "SuspR.Kin.0.FName = " + rear + "\n");
    return v.substr(0, r0) + block + v.substr(r1);
}

// The project's step and result file (Time, Car.*, Vhcl.* and the quantities given) and its test
// run "Run" of the vehicle named, driven by hand, with a test run's keys.
inline void addRun(const fs::path &project, const std::string &vehicle, const std::string &quantities,
                   const std::string &testRunKeys)
{
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* " +
                           quantities + "\n");
    apptest::addTestRun(project, "Run",
                        "Vehicle = " + vehicle + "\nDrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n" + testRunKeys);
}

// The car with the axle files given (name, contents) and a test run's keys.
inline AppRun runCar(const std::string &tag, const std::string &vehicle,
                     const std::map<std::string, std::string> &axles, const std::string &testRunKeys,
                     std::vector<std::string> options = {})
{
    AppRun r;
    const fs::path project = apptest::copyExample(tag);
    apptest::writeFile(project / "Data/Vehicle/StrutCar", vehicle);
    fs::create_directories(project / "Data/Chassis");
    for (const auto &[name, text] : axles)
        apptest::writeFile(project / "Data/Chassis" / name, text);
    addRun(project, "StrutCar", "McPherson.* TwistBeam.*", testRunKeys);
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(project, options);
    r.exitCode = app.wait(180000);
    r.log = apptest::sessionLog(project) + app.output();
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    return r;
}

inline const char *const kWheel[4] = {"FL", "FR", "RL", "RR"};

// The static share of each wheel at a row: the weight split by where the centre of mass lies
// between the axles' contact points, half to each side.
inline void expectStaticShares(const AppRun &r, size_t row)
{
    SCOPED_TRACE(row);
    const double gx = r.column("Car.Gen.tx")[row];
    const double xF = r.column("Car.CFL.P.t_0.x")[row], xR = r.column("Car.CRL.P.t_0.x")[row];
    const double front = 0.5 * kMass * kG * (gx - xR) / (xF - xR), rear = 0.5 * kMass * kG - front;
    for (int w = 0; w < 4; w++) {
        const double share = w < 2 ? front : rear;
        EXPECT_NEAR(r.column(std::string("Car.Fz") + kWheel[w])[row], share, 0.01 * share) << kWheel[w];
    }
}

// The front wheels turn with the rack as the axle's kinematics says: at the row the toe's change is
// the rack travel times its derivative, and the bushings' compliance under the turn's side forces
// takes back a little of it (the share kept at least keep).
inline void expectToeFollowsRack(const AppRun &r, size_t row, double keep)
{
    for (const char *w : {"FL", "FR"}) {
        SCOPED_TRACE(w);
        const std::string c = std::string("Car.C") + w;
        const std::vector<double> rz = r.column(c + ".rz"), q2 = r.column(c + ".q2"), d = r.column(c + ".rz_dq2"),
                                  rzKin = r.column(c + ".rz_kin");
        ASSERT_GT(rz.size(), row);
        EXPECT_GT(q2[row], 0.005) << "m of rack travel";
        EXPECT_GT(d[row], 5) << "rad per m of rack";
        EXPECT_NEAR(rzKin[row] - rzKin[0], d[row] * q2[row], 0.1 * d[row] * q2[row]);
        EXPECT_LT(rz[row] - rz[0], rzKin[row] - rzKin[0]);
        EXPECT_GT(rz[row] - rz[0], keep * (rzKin[row] - rzKin[0]));
    }
}

// A bushing's axes in the axes of the body that names it, from its three points in the axle file.
using Mat = std::array<std::array<double, 3>, 3>;

inline Mat axesOf(const std::string &file, const std::string &pre)
{
    auto vec = [&](const std::string &key, double v[3]) {
        const std::string k = "\n" + pre + key + " = ";
        const size_t at = file.find(k);
        EXPECT_NE(at, std::string::npos) << pre << key;
        if (at != std::string::npos)
            sscanf(file.c_str() + at + k.size(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
    };
    double p[3] = {}, a[3] = {}, b[3] = {}, x[3], d[3], z[3], y[3];
    vec("pos", p);
    vec("pntaxis", a);
    vec("pntplane", b);
    for (int k = 0; k < 3; k++) {
        x[k] = a[k] - p[k];
        d[k] = b[k] - p[k];
    }
    auto cross = [](const double u[3], const double v[3], double o[3]) {
        o[0] = u[1] * v[2] - u[2] * v[1];
        o[1] = u[2] * v[0] - u[0] * v[2];
        o[2] = u[0] * v[1] - u[1] * v[0];
    };
    auto unit = [](double v[3]) {
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int k = 0; k < 3; k++)
            v[k] /= l;
    };
    unit(x);
    cross(x, d, z);
    unit(z);
    cross(z, x, y);
    Mat t{};
    for (int i = 0; i < 3; i++) {
        t[i][0] = x[i];
        t[i][1] = y[i];
        t[i][2] = z[i];
    }
    return t;
}

// The turn by angle a about axis 0, 1 or 2.
inline Mat elementary(int axis, double a)
{
    const double c = std::cos(a), s = std::sin(a);
    Mat R{};
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    R[axis][axis] = 1;
    R[i][i] = c;
    R[j][j] = c;
    R[i][j] = -s;
    R[j][i] = s;
    return R;
}

inline Mat mul(const Mat &A, const Mat &B)
{
    Mat C{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                C[i][j] += A[i][k] * B[k][j];
    return C;
}

// How an Extend kind with a subframe publishes the bushings its subframe carries: the lower
// wishbone's group (a side's letter after it), its two bushings to the subframe as the axle file's
// keys name them with the quantities' names for them, and the stabilizer link's bushing quantity.
struct SubframeNames {
    std::string wishbone;                                          // "WishLow", "Wshb"
    std::array<std::pair<std::string, std::string>, 2> wishBushes; // file key, quantity name
    std::string linkBush;                                          // after "StbLink<side>."
};

// The subframe's balance in the row of a run, every force in the vehicle's axes: each bushing's
// force in its axes turned by its first body's orientation acts on its second body, the first
// takes the opposite. Its four vehicle mounts hold the wishbone, steering-box and stabilizer-link
// bushings' loads and the weight of the subframe, the bar and both links.
inline void expectSubframeInBalance(const AppRun &r, size_t row, const std::string &file, const std::string &Q,
                                    const SubframeNames &n)
{
    auto at = [&](const std::string &q) { return r.column(Q + q)[row]; };
    auto angles = [&](const std::string &q) { return std::array<double, 3>{at(q + ".x"), at(q + ".y"), at(q + ".z")}; };
    const auto sub = angles("Subfrm.r_zyx");
    const Mat Rsub = mul(mul(elementary(2, sub[2]), elementary(1, sub[1])), elementary(0, sub[0]));
    auto force = [&](const Mat &R, const std::string &body, const std::string &quant, const std::string &key) {
        const Mat T = axesOf(file, body + ".Bush" + key + ".");
        const double f[3] = {at(quant + ".Frc.x"), at(quant + ".Frc.y"), at(quant + ".Frc.z")};
        std::array<double, 3> out{};
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                for (int j = 0; j < 3; j++)
                    out[i] += R[i][k] * T[k][j] * f[j];
        return out;
    };
    std::array<double, 3> mounts{}, carried{};
    for (const char *mnt : {"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl"}) {
        const auto f = force(Rsub, "Subframe", std::string("Subfrm.Bush") + mnt, mnt);
        for (int k = 0; k < 3; k++)
            mounts[k] -= f[k];
    }
    for (const char *box : {"L2StrBox", "R2StrBox"}) {
        const auto f = force(Rsub, "Subframe", std::string("Subfrm.Bush") + box, box);
        for (int k = 0; k < 3; k++)
            carried[k] -= f[k];
    }
    for (const std::string s : {"L", "R"}) {
        const auto c = angles("WC" + s + ".r_zxy"), w = angles(n.wishbone + s + ".r_zyx");
        const Mat Rc = mul(mul(elementary(2, c[2]), elementary(0, c[0])), elementary(1, c[1]));
        const Mat Rw = mul(Rc, mul(mul(elementary(2, w[2]), elementary(1, w[1])), elementary(0, w[0])));
        for (const auto &[key, quant] : n.wishBushes) {
            const auto f = force(Rw, "WishLow" + s, n.wishbone + s + ".Bush" + quant, key);
            for (int k = 0; k < 3; k++)
                carried[k] += f[k];
        }
        const Mat Rl =
            mul(mul(Rsub, elementary(1, at("StbBar" + s + ".r_y"))),
                mul(elementary(1, at("StbLink" + s + ".r_yx.y")), elementary(0, at("StbLink" + s + ".r_yx.x"))));
        const auto f = force(Rl, "StabiLink" + s, "StbLink" + s + "." + n.linkBush, "2WC");
        for (int k = 0; k < 3; k++)
            carried[k] -= f[k];
    }
    carried[2] -= (20 + 6 + 2 * 0.4) * kG; // the subframe, the bar and both links
    double size = 0;
    for (int k = 0; k < 3; k++)
        size = std::max(size, std::fabs(mounts[k]));
    EXPECT_GT(size, 300) << "N";
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(mounts[k], -carried[k], 0.02 * size) << "axis " << k;
}

} // namespace strutcar
