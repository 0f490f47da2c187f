// strut_car_e2e.h — the strut-axle cars in the real program: the Compact of tests/data (vehicle
// McPhersonCar) with a multibody strut axle file of the chassis test data on its front (and, when
// named, on its rear), on flat ground with a test run's keys; and the checks their runs share: the
// wheels' static shares and the toe following the rack.
#pragma once

#include "app_process.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace strutcar {

namespace fs = std::filesystem;

constexpr double kG = 9.806;
constexpr double kMass = 1160;   // body, carriers and wheels of the Compact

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
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* McPherson.* TwistBeam.*\n");
    apptest::addTestRun(project, "Run",
                        "Vehicle = StrutCar\nDrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n" + testRunKeys);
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

} // namespace strutcar
