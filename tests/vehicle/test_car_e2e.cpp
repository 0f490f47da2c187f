// The built-in car in the real program: the example's car on the example's road starts on its
// springs and stays, its tires carry its weight, and it coasts at its start speed without
// aerodynamics and slows with them; the car's, the vehicle's and the road sensing's quantities
// reach the result file.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <cmath>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kMass = 1160.004; // body, four carriers with their wheels, 1 g per Dummy tire

using vhcltest::kStraightRoad; // the checks of distance and road sensing free of curvature

struct CarRunResult {
    fs::path project;
    fs::path erg;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

CarRunResult runExample(const std::string &tag, const std::string &testRunKeys, const std::string &vehicleKeys = "",
                        const std::string &latDyn = "Step 0", const std::string &vehicle = "DemoCar")
{
    CarRunResult r;
    r.project = apptest::copyExample(tag);
    apptest::writeFile(r.project / "Data/Road/Straight.rd6", kStraightRoad);
    apptest::writeFile(r.project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* Car.Road.*\n");
    std::string car = apptest::slurpFile(r.project / "Data/Vehicle" / vehicle);
    if (vehicleKeys.find("Aero.Kind") != std::string::npos) // a key once only
        car.erase(car.find("Aero.Kind =\n"), 12);
    apptest::writeFile(r.project / "Data/Vehicle/E2ECar", car + vehicleKeys);
    apptest::addTestRun(r.project, "Run",
                        "Vehicle = E2ECar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n" + testRunKeys +
                            "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = " + latDyn + "\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(r.project, {"-dstore", "Run"});
    EXPECT_EQ(app.wait(60000), 0) << app.output();
    const std::string log = apptest::sessionLog(r.project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const std::vector<fs::path> ergs = apptest::resultFiles(r.project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

TEST(CarE2E, ExampleCarStandsOnTheRoadFromTheStart)
{
    const CarRunResult r = runExample("settle", "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 6\n");
    const std::vector<double> fz[4] = {r.column("Car.FzFL"), r.column("Car.FzFR"), r.column("Car.FzRL"),
                                       r.column("Car.FzRR")};
    const std::vector<double> z = r.column("Car.Fr1.tz"), s = r.column("Car.Road.sRoad"),
                              lane = r.column("Car.Road.Lane.Act.LaneId"), v = r.column("Vhcl.v");
    ASSERT_GT(z.size(), 500u);
    const size_t last = z.size() - 1;
    const double sum = fz[0][last] + fz[1][last] + fz[2][last] + fz[3][last];
    EXPECT_NEAR(sum, 9.806 * kMass, 1e-4 * 9.806 * kMass);
    const double sum0 = fz[0][0] + fz[1][0] + fz[2][0] + fz[3][0];
    EXPECT_NEAR(sum0, 9.806 * kMass, 1e-4 * 9.806 * kMass); // on its springs from the start
    EXPECT_NEAR(z[last], z[0], 1e-4);                       // and it stays there
    EXPECT_NEAR(s[last], 1.9, 1e-3);                        // the road sensing at the front axle on the route
    EXPECT_EQ(lane[last], 0);
    EXPECT_NEAR(v[last], 0, 1e-3);
}

// Turning on the straight road (along x), the road sensing's deviation from the route's heading is
// the car's yaw angle of the same cycle (it was the last cycle's: the yaw rate times the step off).
// The example's Compact, whose tires take side forces.
TEST(CarE2E, RouteDeviationAngleIsTheYawOfTheSameCycle)
{
    const CarRunResult r = runExample("devang", "DrivMan.Init.Velocity = 54\nDrivMan.0.TimeLimit = 2\n", "",
                                      "Step 45 0.5 0.5 abs 1", "Compact");
    const std::vector<double> t = r.column("Time"), yaw = r.column("Car.Yaw"), rate = r.column("Car.YawRate"),
                              dev = r.column("Car.Road.Route.DevAng");
    ASSERT_GT(t.size(), 190u);
    int turning = 0;
    for (size_t k = 0; k < t.size(); k++) {
        if (std::fabs(rate[k]) < 0.1)
            continue;
        turning++;
        EXPECT_NEAR(dev[k], yaw[k], 2e-6 + 0.01 * 0.001 * std::fabs(rate[k])) << "rad at t = " << t[k];
    }
    EXPECT_GT(turning, 50);
}

TEST(CarE2E, CoastsAtItsStartSpeedAndSlowsInTheAir)
{
    const std::string run = "DrivMan.Init.Velocity = 72\nDrivMan.0.TimeLimit = 3\n"; // km/h
    const CarRunResult coasting = runExample("coast", run);
    const std::vector<double> v = coasting.column("Vhcl.v"), d = coasting.column("Vhcl.Distance");
    ASSERT_GT(v.size(), 200u);
    EXPECT_NEAR(v.back(), 20, 0.01);
    EXPECT_NEAR(d.back(), 20 * 3, 0.5);
    const CarRunResult air =
        runExample("air", run,
                   "Aero.Kind = Coeff6x1 1\nAero.pos = 1 0 0.5\nAero.Ax = 2.2\nAero.lReference = 2.7\n"
                   "Aero.Coeff:\n\t-180 0.3 0 0.1 0 0.05 0\n\t0 0.3 0 0.1 0 0.05 0\n"
                   "\t180 0.3 0 0.1 0 0.05 0\n");
    const std::vector<double> va = air.column("Vhcl.v");
    ASSERT_GT(va.size(), 200u);
    // Drag 0.5 rho Ax cx v^2 = 159 N at 20 m/s slows 1160 kg by about 0.14 m/s^2.
    EXPECT_LT(va.back(), 20 - 0.3);
    EXPECT_GT(va.back(), 20 - 0.6);
}

// Keys of a mounted body's force element.
std::string element(const std::string &pre, const char *c, const char *d)
{
    return pre + ".Spring.c = " + c + "\n" + pre + ".Damper.d = " + d + "\n";
}

TEST(CarE2E, MountedBodiesStartAtRestOnTheirElements)
{
    std::string engine = "Eng.Active = 1\nEng.Joint.pos = 1.6 0 0.5\nEng.Bdy.mass = 150\nEng.Bdy.pos = 1.7 0 0.6\n"
                         "Eng.Bdy.I = 8 12 9\nEng.Kind = 4xFrc\n";
    for (int k = 0; k < 4; k++) {
        const std::string m = "Eng.Frc." + std::to_string(k);
        engine += m + ".pos = " + (k < 2 ? "1.9 " : "1.5 ") + (k % 2 ? "-0.3" : "0.3") + " 0.5\n";
        for (const char *a : {".X", ".Y", ".Z"})
            engine += element(m + a, "1e5", "1500");
    }
    std::string cab = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                      "Cab.Bdy.I = 80 60 70\nPlf.Active = 1\nPlf.Joint.pos = 0.3 0 1.0\nPlf.Bdy.mass = 100\n"
                      "Plf.Bdy.pos = 0.3 0 1.1\nPlf.Bdy.I = 20 30 40\n";
    for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z"})
        cab += element(std::string("Cab.") + e, "1e5", "3000") + element(std::string("Plf.") + e, "1e5", "3000");
    for (const char *e : {"Trq_X", "Trq_Y"})
        cab += element(std::string("Cab.") + e, "4e4", "1500") + element(std::string("Plf.") + e, "4e4", "1500");
    const struct {
        const char *tag;
        std::string keys;
        double mass;
        const char *tz;
    } cases[] = {{"engine", engine, 150, "Car.Eng.Frc.0.lz"}, {"cab", cab, 300, "Car.Cab.tz"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const CarRunResult r = runExample(c.tag, "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 5\n", c.keys);
        const std::vector<double> fz[4] = {r.column("Car.FzFL"), r.column("Car.FzFR"), r.column("Car.FzRL"),
                                           r.column("Car.FzRR")};
        const std::vector<double> z = r.column("Car.Fr1.tz"), tz = r.column(c.tz);
        ASSERT_GT(tz.size(), 400u);
        const size_t last = tz.size() - 1;
        const double weight = 9.806 * (kMass + c.mass);
        EXPECT_NEAR(fz[0][last] + fz[1][last] + fz[2][last] + fz[3][last], weight, 0.005 * weight);
        EXPECT_NEAR(fz[0][0] + fz[1][0] + fz[2][0] + fz[3][0], weight, 1e-4 * weight); // from the start
        EXPECT_NEAR(z[last], z[last - 50], 2e-5);
        EXPECT_NEAR(tz[last], tz[last - 50], 2e-5);
        double moved = 0; // against the body: the start is their equilibrium on the elements
        for (double x : tz)
            moved = std::fmax(moved, std::fabs(x - tz[last]));
        EXPECT_LT(moved, 1e-5);
        const std::string info = apptest::slurpFile(r.erg.string() + ".info");
        EXPECT_NE(info.find("Anim.VehicleClass = Car"), std::string::npos);
    }
}

} // namespace
