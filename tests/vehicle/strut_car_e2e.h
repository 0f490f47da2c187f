// strut_car_e2e.h — the strut-axle cars in the real program: the Compact of tests/data (vehicle
// McPhersonCar) with a multibody strut axle file of the chassis test data on its front (and, when
// named, on its rear), on flat ground with a test run's keys; and the checks their runs share: the
// wheels' static shares and the toe following the rack.
#pragma once

#include "app_process.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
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

} // namespace strutcar
