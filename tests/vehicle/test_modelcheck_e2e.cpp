// The car's model checks in the real program: a model-check run of the example (its default car
// and its shipped model-check file) writes the suspension sweeps whose geometry and steering
// figures match the car's linear axles worked out by hand; a run of the Compact with Magic Formula
// tires and coefficient aerodynamics writes the aerodynamics, engine-torque and tire files, whose
// values match the data set's tables and the Magic Formula reference values; on the multibody axles
// of tests/data the roll centres follow the contact points' motion, and sweeps past the axles'
// maps say so; the design file is written anew whatever stands in its place.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

// An ASCII result file of a model check: its columns by name.
struct Table {
    std::map<std::string, std::vector<double>> col;
    size_t rows = 0;
    const std::vector<double> &operator[](const std::string &q) const
    {
        static const std::vector<double> none;
        auto it = col.find(q);
        EXPECT_NE(it, col.end()) << q;
        return it != col.end() ? it->second : none;
    }
};

Table readDat(const fs::path &p)
{
    Table t;
    std::ifstream in(p);
    EXPECT_TRUE(in.good()) << p;
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        if (line.rfind("#Name", 0) == 0) {
            std::istringstream s(line.substr(5));
            for (std::string n; s >> n;)
                names.push_back(n);
        } else if (!line.empty() && line[0] != '#') {
            std::istringstream s(line);
            double v;
            for (size_t i = 0; i < names.size() && s >> v; i++)
                t.col[names[i]].push_back(v);
            t.rows++;
        }
    }
    return t;
}

fs::path mcDir(const fs::path &p)
{
    return p / "SimOutput" / apptest::hostDir() / "ModelCheck";
}

constexpr double kRadToDeg = 57.29577951;

// The files hold six significant digits.
::testing::AssertionResult near6(double got, double want, double abs = 1e-9)
{
    if (std::fabs(got - want) <= 1e-5 * std::fabs(want) + abs)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << got << " is not " << want;
}

TEST(ModelCheckE2E, DefaultCarSweepsMatchItsLinearAxles)
{
    const fs::path p = apptest::copyExample("mc-default");
    AppProcess app(p, {"-mc", "Straight"});
    ASSERT_EQ(app.wait(120000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const fs::path dir = mcDir(p);
    for (const char *f : {"SuspKnC_Parallel", "SuspKnC_AntiParallel", "SuspKnC_Steering", "SuspKnC_Brake",
                          "SuspKnC_Accel", "SuspKnC_Side", "SuspForceEl_LengthForce_Parallel",
                          "SuspForceEl_LengthForce_AntiParallel", "SuspForceEl_VelForce"}) {
        SCOPED_TRACE(f);
        const Table t = readDat(dir / (std::string(f) + ".dat"));
        EXPECT_EQ(t.rows, 101u);
        // Contact points 0.31 m (the Dummy tire) below the wheel centres, the wheels cambered by
        // 0.01 rad: the track is 2 m plus both contact points' lateral shift. No compliance, so
        // travel and the carrier loads leave track and wheelbase alone; steering turns the
        // front contact points' lateral shift with the wheels.
        const bool steering = std::string(f) == "SuspKnC_Steering";
        for (size_t k = 0; k < t.rows; k++) {
            const double turn =
                steering ? 0.5 * (std::cos(t["SuspFL.rz"][k] / kRadToDeg) + std::cos(t["SuspFR.rz"][k] / kRadToDeg))
                         : 1;
            EXPECT_TRUE(near6(t["SuspF.TrackWidth"][k], 2 + 2 * 0.31 * std::sin(0.01) * turn)) << k;
            EXPECT_TRUE(near6(t["SuspR.TrackWidth"][k], 2 + 2 * 0.31 * std::sin(0.01))) << k;
        }
        // The wheelbases against the contact points before the sweep, in the force-element sweeps
        // as in the kinematics ones (they took no reference there and came out 2e-5 m off).
        for (const char *q : {"SuspF.WheelBase", "SuspR.WheelBase"})
            for (double v : t[q])
                EXPECT_TRUE(near6(v, 1.8)) << q;
    }
    // Parallel travel of -80 to 80 mm: tz follows q0 one to one, the spring 24 kN/m (unloaded
    // 0.2521 m) shortens.
    const Table par = readDat(dir / "SuspForceEl_LengthForce_Parallel.dat");
    for (size_t k = 0; k < par.rows; k += 25) {
        const double q0 = par["SuspFL.q0"][k] / 1000;
        EXPECT_TRUE(near6(q0, -0.08 + 0.0016 * k));
        EXPECT_TRUE(near6(par["SuspFL.tz"][k] / 1000, q0));
        EXPECT_TRUE(near6(par["SpringFL.l"][k] / 1000, 0.15 - q0));
        EXPECT_TRUE(near6(par["SpringFL.Frc"][k], 24000 * (0.2521 - (0.15 - q0))));
    }
    // Travel rate -1 to 1 m/s through a damper of 24 kN s/m either way.
    const Table vel = readDat(dir / "SuspForceEl_VelForce.dat");
    for (size_t k = 0; k < vel.rows; k += 25)
        EXPECT_TRUE(near6(std::fabs(vel["DampFL.Frc"][k]), 24000 * std::fabs(vel["DampFL.v"][k])));
    // The damper shortens as the wheel compresses: its rate runs against the travel rate.
    EXPECT_TRUE(near6(vel["SuspFL.q0p"].front(), -1));
    EXPECT_TRUE(near6(vel["DampFL.v"].front(), 1));

    // Steering: rack travel -50 to 50 mm reached in whole steering-wheel degrees (100 rad of
    // steering wheel per m of rack), the front wheels steering 5 rad per m of rack about their
    // static toe of 0.003 rad.
    const Table st = readDat(dir / "SuspKnC_Steering.dat");
    ASSERT_EQ(st.rows, 101u);
    const double angEnd = 287 * M_PI / 180, qEnd = angEnd / 100;
    EXPECT_TRUE(near6(st["Steer.SteerAng"].back(), 287));
    EXPECT_TRUE(near6(st["Steer.q"].back(), 1000 * qEnd));
    EXPECT_TRUE(near6(st["Steer.q"].front(), -1000 * qEnd));
    for (size_t k = 1; k < st.rows; k++) {
        EXPECT_TRUE(near6(st["Steer.i_StAng2rz"][k], 20)) << k;
        EXPECT_TRUE(near6(st["Steer.i_qSteer2rz"][k], 0.2 * 0.05729577951)) << k;
    }
    // Turning circle about the outer front wheel (FR steering right of its toe), base 1.8 m.
    const double aOuter = 5 * qEnd - 0.003;
    EXPECT_TRUE(near6(st["TrackCircleDiam"].back(), 2 * 1.8 / std::sin(aOuter)));
    EXPECT_TRUE(near6(st["SuspFR.rz"].back() / kRadToDeg, aOuter));
    // The parameters beside the results, the design file with both sections; the wheels' travel
    // in m (the car rests on its springs at its design position: 1.1 N of a wheel's 2451.5 N of
    // body left to 24 kN/m, 0.046 mm; the steered front wheels have no q1).
    EXPECT_TRUE(fs::exists(dir / "ModelCheck"));
    const std::string design = apptest::slurpFile(dir / "ModelCheck.txt");
    EXPECT_NE(design.find("Equilibrium Configuration"), std::string::npos);
    const struct {
        const char *row, *front;
    } rows[] = {{"compression q0", "   0.00004"}, {"coordinate q1", "   0.0000000 m"}};
    for (const auto &r : rows) {
        const size_t at = design.find(r.row);
        ASSERT_NE(at, std::string::npos) << r.row;
        const std::string line = design.substr(at, design.find('\n', at) - at);
        EXPECT_NE(line.find(r.front), std::string::npos) << line;
        EXPECT_NE(line.find(" m "), std::string::npos) << line;
        EXPECT_EQ(line.find(" - "), std::string::npos) << line;
    }
}

// The Compact with coefficient aerodynamics over the whole circle of wind angles in place of its
// own and the reference tire set of the Magic Formula 6.1 kind, with the tire check's ranges set so
// that rows land on reference states.
fs::path mfProject()
{
    const fs::path p = apptest::copyExample("mc-mf");
    const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "tire";
    std::string tire = apptest::slurpFile(data / "mf61_a.keys");
    // Steady state without turn slip, as the reference states are worked out.
    tire.replace(tire.find("Model.USE_MODE = 4"), 18, "Model.USE_MODE = 3");
    apptest::writeFile(p / "Data/Tire/Ref_MF61", tire);
    std::string vehicle = apptest::slurpFile(p / "Data/Vehicle/Compact");
    for (int i = 0; i < 4; i++) {
        const std::string key = "Tire." + std::to_string(i) + " = Compact_MF61";
        vehicle.replace(vehicle.find(key), key.size(), "Tire." + std::to_string(i) + " = Ref_MF61");
    }
    apptest::writeFile(
        p / "Data/Vehicle/Compact",
        apptest::withKeys(vehicle, {"Aero.Kind = Coeff6x1 1", "Aero.Ax = 2.2", "Aero.lReference = 2.6",
                                    "Aero.pos = 1.3 0 0.4", "Aero.Marker.pos = 1.3 0 0.4",
                                    "Aero.Coeff:\n\t-180 -0.3 0 0.1 0 -0.05 0\n\t-90 0 -1.2 0.2 0.1 0 0.3\n"
                                    "\t0 0.3 0 0.1 0 0.05 0\n\t90 0 1.2 0.2 -0.1 0 -0.3\n"
                                    "\t180 -0.3 0 0.1 0 -0.05 0"}));
    // Along x, so that the wind angles of the sweep are those against the car.
    apptest::writeFile(p / "Data/Road/Straight.rd6", vhcltest::kStraightRoad);
    apptest::addTestRun(p, "MC",
                        "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    // Slip angle -0.02, 0, 0.02 rad; the belt speed 2 % above the travel speed of 20 m/s, three
    // rows of it: each row's wheel speed comes from the radius of the row before.
    apptest::writeFile(p / "Data/Misc/ModelCheck",
                       "#INFOFILE1.1 - Do not remove this line!\nVehicleChar_BeforePre.DoIt = 0\n"
                       "VehicleChar_AfterPre.DoIt = 0\nBrake.DoIt = 0\nPowerTrain.DoIt = 0\n"
                       "Aero.DoIt = 1\nAero.tau.Steps = 9\nAero.tau = -90 90\nEngineTrq.DoIt = 1\n"
                       "Tire.DoIt = 1\nTire.No = 9\nTire.vVehicle = 20\nTire.Frc_z = 4850 4850\n"
                       "Tire.Frc_z.Steps = 1\nTire.muRoad = 1 1\nTire.vWheel = 20.4 20.4\nTire.vWheel.Steps = 3\n"
                       "Tire.SlipAngle = -1.1459155902616465 1.1459155902616465\nTire.SlipAngle.Steps = 3\n");
    return p;
}

TEST(ModelCheckE2E, MFTiredCarComponentChecksMatchTheirReferences)
{
    const fs::path p = mfProject();
    AppProcess app(p, {"-mc", "MC"});
    ASSERT_EQ(app.wait(120000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const fs::path dir = mcDir(p);

    // Aerodynamics: the table rows within -90..90 degrees as given, the sweep through the kind
    // (linear between the rows) with the drag area, and the lift split over the axles.
    const Table in = readDat(dir / "Aero_in.dat");
    ASSERT_EQ(in.rows, 3u);
    EXPECT_EQ(in["tau"], (std::vector<double>{-90, 0, 90}));
    EXPECT_EQ(in["cSideF"], (std::vector<double>{-1.2, 0, 1.2}));
    const Table aero = readDat(dir / "Aero.dat");
    ASSERT_EQ(aero.rows, 9u);
    for (size_t k = 0; k < aero.rows; k++) {
        const double tau = -90 + 22.5 * k, f = std::fabs(tau) / 90;
        SCOPED_TRACE(tau);
        EXPECT_TRUE(near6(aero["tau"][k], tau, 1e-6));
        EXPECT_TRUE(near6(aero["cDragF"][k], 0.3 * (1 - f), 1e-6));
        EXPECT_TRUE(near6(aero["cSideF"][k], 1.2 * f * (tau < 0 ? -1 : 1), 1e-6));
        EXPECT_TRUE(near6(aero["cDragA"][k], 2.2 * 0.3 * (1 - f), 1e-6));
        // Axles 1.4 m before and 1.2 m behind the aero marker (wheels at x 2.7 and 0.1, marker
        // 1.3); the car's aerodynamic reference length runs from the marker to the outer skin's
        // rear end at x = -0.68: 1.98 m.
        const double lift = 0.1 + 0.1 * f, pitch = 0.05 * (1 - f);
        EXPECT_TRUE(near6(aero["cLiftF_front"][k], lift * 1.2 / 2.6 + pitch * 1.98 / 2.6));
        EXPECT_TRUE(near6(aero["cLiftF_rear"][k], lift * 1.4 / 2.6 - pitch * 1.98 / 2.6));
    }

    // Engine torque: full map 11 pedals x 101 speeds, the pedal and speed files, torque between
    // the drag and full-load curves, the gear table from the final drive and the gear ratios.
    const Table map = readDat(dir / "EngineTrq.dat");
    EXPECT_EQ(map.rows, 11u * 101u);
    for (int i = 0; i <= 10; i++)
        EXPECT_EQ(readDat(dir / ("EngineTrq_Gas" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".dat")).rows,
                  101u);
    const Table n2 = readDat(dir / "EngineTrq_n02.dat"); // 4000 rpm
    ASSERT_EQ(n2.rows, 101u);
    // The map between the drag (-30 Nm) and the full-load torque (230 Nm), linear in the pedal.
    const double drag = n2["Torque"].front(), full = n2["Torque"].back();
    EXPECT_NEAR(drag, -30, 0.3);
    EXPECT_NEAR(full, 230, 2.3);
    for (size_t k = 0; k < n2.rows; k += 10) {
        const double g = k / 100.0;
        EXPECT_TRUE(near6(n2["nRot"][k], 4000));
        EXPECT_TRUE(near6(n2["Torque"][k], g * full + (1 - g) * drag, 1e-4)) << g;
        EXPECT_TRUE(near6(n2["Power"][k], n2["Torque"][k] * 4000 / 9.549296586 / 1000));
        EXPECT_TRUE(near6(n2["FGear.1.iDriveLine"][k], 3.9 * 3.5));
        // The first gear's speed at 4000 rpm, its drive force from the torque over the radius.
        EXPECT_TRUE(near6(n2["FGear.1.vVehicle"][k] / 3.6 * n2["FGear.1.kappa"][k], 4000 / 9.549296586));
        EXPECT_TRUE(near6(n2["FGear.1.Frc_drive"][k], n2["FGear.1.kappa"][k] * n2["Torque"][k]));
        EXPECT_TRUE(near6(n2["BGear.1.iDriveLine"][k], -3.9 * -3.2));
    }
    EXPECT_EQ(readDat(dir / "EngineTrq_n04.dat").rows, 101u);

    // Tires: with the tire number out of range the front-left tire; every family written.
    const Table lat = readDat(dir / "Tire_Fz000_Alpha_m000.dat");
    ASSERT_EQ(lat.rows, 3u);
    // Free rolling at 20 m/s, 4850 N, slip angle 0.02 rad (reference mf61_a_lat_4850_0.02).
    EXPECT_TRUE(near6(lat["Alpha"][2], 0.02 * kRadToDeg));
    EXPECT_TRUE(near6(lat["Frc_W.y"][2], -1186.4593286441072));
    EXPECT_TRUE(near6(lat["Frc_W.x"][2], 23.250746318531345));
    EXPECT_TRUE(near6(lat["Frc_W2Frc_z"][2], std::hypot(lat["Frc_W.x"][2], lat["Frc_W.y"][2]) / 4850));
    // Belt speed 2 % above travel at no slip angle (reference mf61_a_long_4850_0.02).
    const Table lon = readDat(dir / "Tire_Fz000_Slp_m000.dat");
    ASSERT_EQ(lon.rows, 3u);
    EXPECT_TRUE(near6(lon["Slp"][2], 2));
    EXPECT_TRUE(near6(lon["Frc_W.x"][2], 2016.6198422738012));
    // The first file's time: five calculations of 1000 s a row, the pre-run before them not counted.
    for (size_t k = 0; k < lon.rows; k++)
        EXPECT_TRUE(near6(lon["Time"][k], 5000.0 * (k + 1))) << k;
    const std::string info = apptest::slurpFile(dir / "Tire_Fz000_Slp_m000.dat.info");
    EXPECT_NE(info.find("Tire.No =          0"), std::string::npos) << info;
    EXPECT_NE(info.find("Tire.PosStr =      front left"), std::string::npos);
    EXPECT_NE(info.find("Var.Alpha =        +0.0 deg"), std::string::npos);
    size_t families = 0;
    for (const char *prefix : {"Tire_Fz000_Slp_m", "Tire_Fz000_Alpha_m", "Tire_Fz000_Slp_a", "Tire_Fz000_Alpha_s",
                               "Tire_Fz000_Alpha_g", "Tire_Fz000_Alpha_ts", "Tire_Slp000_Fz", "Tire_Alpha000_Fz"})
        for (const auto &e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind(prefix, 0) == 0) {
                families++;
                break;
            }
    EXPECT_EQ(families, 8u);
}

// The Compact on the multibody axles of tests/data (vehicle DoubleWishboneCar: the DoubleWishbone
// front with its rack, the FourLink rear), with the model-check keys given.
fs::path linkAxleProject(const std::string &tag, const std::string &checks)
{
    const fs::path p = apptest::copyExample(tag), data = fs::path(VQ_TEST_DATA_DIR);
    apptest::writeFile(p / "Data/Vehicle/DoubleWishboneCar", apptest::slurpFile(data / "vehicle/DoubleWishboneCar"));
    fs::create_directories(p / "Data/Chassis");
    for (const char *axle : {"DoubleWishbone", "FourLink"})
        apptest::writeFile(p / "Data/Chassis" / axle, apptest::slurpFile(data / "chassis/Data/Chassis" / axle));
    apptest::addTestRun(p, "MC",
                        "Vehicle = DoubleWishboneCar\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n"
                        "DrivMan.0.LongDyn = Manual\n");
    apptest::writeFile(p / "Data/Misc/ModelCheck",
                       "#INFOFILE1.1 - Do not remove this line!\nVehicleChar_BeforePre.DoIt = 0\n"
                       "VehicleChar_AfterPre.DoIt = 0\nBrake.DoIt = 0\nPowerTrain.DoIt = 0\nEngineTrq.DoIt = 0\n"
                       "SuspKnC.DoIt = 1\n" +
                           checks);
    return p;
}

// The kinematic roll centres of both axles at the design position against the front-view
// construction from the contact points' motion itself: each contact point's line runs normal to
// its motion per metre of its own wheel's travel, the other wheel held: the mean of the parallel
// and the opposite sweep's motions (the FourLink couples the wheels, the two differ by 4 %). The
// construction from where the compression axes cross the front view put the rear one 134 mm lower
// and the front one 6 mm higher: their carriers slide along those axes (the FourLink's winds up).
TEST(ModelCheckE2E, LinkAxlesRollCentresFollowTheContactPointsMotion)
{
    std::string travel;
    for (const char *w : {"FL", "RL"})
        travel += std::string("SuspKnC.Parallel.Susp") + w + ".q0 = -0.08 0.08\nSuspKnC.AntiParallel.Susp" + w +
                  ".q0 = -0.08 0.08\n";
    for (const char *w : {"FR", "RR"})
        travel += std::string("SuspKnC.Parallel.Susp") + w + ".q0 = -0.08 0.08\nSuspKnC.AntiParallel.Susp" + w +
                  ".q0 = 0.08 -0.08\n";
    const fs::path p = linkAxleProject("mc-rollcentre", travel);
    AppProcess app(p, {"-mc", "MC"});
    ASSERT_EQ(app.wait(120000), 0) << app.output();
    const Table par = readDat(mcDir(p) / "SuspKnC_Parallel.dat"), anti = readDat(mcDir(p) / "SuspKnC_AntiParallel.dat");
    ASSERT_EQ(par.rows, 101u);
    ASSERT_EQ(anti.rows, 101u);
    const size_t k = 50; // the design position
    const struct {
        const char *axle, *left, *right;
    } axles[] = {{"F", "FL", "FR"}, {"R", "RL", "RR"}};
    for (const auto &a : axles) {
        SCOPED_TRACE(a.axle);
        // Point (y, z) and motion (dy, dz) of a contact point in the car's frame, in mm and mm per
        // mm of its wheel's travel (the vector from the carrier's mount moves as the point does).
        struct Line {
            double y, z, dy, dz;
        };
        auto lineOf = [&](const char *w) {
            const std::string pre = std::string("Susp") + w + ".";
            auto slope = [&](const Table &t, const char *c) {
                const std::vector<double> &v = t[pre + "Mount2P_1." + c], &q = t[pre + "q0"];
                return (v[k + 1] - v[k - 1]) / (q[k + 1] - q[k - 1]);
            };
            EXPECT_NEAR(par[pre + "q0"][k], 0, 1e-9);
            return Line{1000 * par[pre + "P_1.y"][k], 1000 * par[pre + "P_1.z"][k],
                        0.5 * (slope(par, "y") + slope(anti, "y")), 0.5 * (slope(par, "z") + slope(anti, "z"))};
        };
        const Line l = lineOf(a.left), r = lineOf(a.right);
        // Where (Y - y) dy + (Z - z) dz = 0 holds for both.
        const double det = l.dy * r.dz - l.dz * r.dy, cl = l.y * l.dy + l.z * l.dz, cr = r.y * r.dy + r.z * r.dz;
        const double Y = (cl * r.dz - l.dz * cr) / det, Z = (l.dy * cr - r.dy * cl) / det;
        const std::string rc = std::string("KinRollCenter_") + a.axle + ".";
        EXPECT_NEAR(par[rc + "z"][k], Z - 0.5 * (l.z + r.z), 0.3) << "mm above the contact points";
        EXPECT_NEAR(par[rc + "y"][k], Y - 0.5 * (l.y + r.y), 0.3) << "mm from their middle";
        EXPECT_GT(std::fabs(par[rc + "z"][k]), 50) << "mm: no fallback to the ground";
    }
}

// Sweeps past the axles' maps say so, once per sweep and axle, naming the axle, its file, the
// key of the range and how far the sweep went: the model check's rack sweep to 0.05 m (in whole
// steering-wheel degrees) against the DoubleWishbone's 0.04 m, the rig's vertical test beyond
// both axles' wheel travel and its steering test to 300 degrees of the steering wheel; the
// parallel sweep to the maps' end and the model check's other sweeps say nothing.
TEST(ModelCheckE2E, SweepsPastTheLinkAxlesMapsSaySo)
{
    const fs::path p = linkAxleProject(
        "mc-maprange",
        "SuspKnC.Steering.qSteer = -0.05 0.05\nSuspKnC.Parallel.SuspFL.q0 = -0.08 0.08\n"
        "SuspKnC.Parallel.SuspFR.q0 = -0.08 0.08\nSPMM.DoIt = 1\nSPMM.nCycWait = 500\nSPMM.UpdateRate = 100\n"
        "SPMM.Vertical.Std.vel = 60\nSPMM.Vertical.Fric.vel = 10\nSPMM.Roll.Active = 0\nSPMM.Steer.range = -300 300\n"
        "SPMM.Steer.rotv = 3.1416\nSPMM.LatComp.Active = 0\nSPMM.AlignComp.Active = 0\nSPMM.LongComp.Active = 0\n");
    AppProcess app(p, {"-mc", "MC"});
    ASSERT_EQ(app.wait(120000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.find("its maps span") != std::string::npos)
            lines.push_back(line);
    const std::string front = "the DoubleWishbone axle of SuspF (file './Data/Chassis/DoubleWishbone')",
                      rear = "the FourLink axle of SuspR (file './Data/Chassis/FourLink')";
    // The rig runs before the sweeps.
    const struct {
        const char *sweep;
        std::string axle;
        const char *key;
        double span, far; // m; a far of 0: beyond the span
    } said[] = {
        {"SPMM test 'SPMM_Vertical_Std'", front, "'Cfg.qComp_max'", 0.08, 0},
        {"SPMM test 'SPMM_Vertical_Std'", rear, "'Cfg.qComp_max'", 0.1, 0},
        {"SPMM test 'SPMM_Steer_PASon'", front, "'Cfg.qSteer_max'", 0.04, 300 * M_PI / 180 / 100},
        {"ModelCheck 'SuspKnC.Steering'", front, "'Cfg.qSteer_max'", 0.04, 287 * M_PI / 180 / 100},
    };
    ASSERT_EQ(lines.size(), std::size(said)) << log;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string &line = lines[i];
        SCOPED_TRACE(line);
        EXPECT_NE(line.find(std::string(said[i].sweep) + ": the sweep drove " + said[i].axle + " to "),
                  std::string::npos);
        EXPECT_NE(line.find(said[i].key), std::string::npos);
        const double far = std::fabs(std::atof(line.c_str() + line.find(" to ") + 4));
        EXPECT_EQ(std::atof(line.c_str() + line.find("past the ") + 9), said[i].span);
        if (said[i].far > 0) {
            EXPECT_NEAR(far, said[i].far, 1e-4) << "m";
        } else {
            EXPECT_GT(far, said[i].span) << "m";
        }
    }
}

} // namespace

// A model check needs no road: on a test run that names none, the car stands on flat ground and
// the checks write the files they write on the example's circuit, without an error.
TEST(ModelCheckE2E, ATestRunWithoutARoadIsChecked)
{
    const fs::path p = apptest::copyExample("mc-noroad");
    std::istringstream in(apptest::slurpFile(p / "Data/TestRun/Straight"));
    std::string run;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Road.", 0) != 0)
            run += line + "\n";
    apptest::writeFile(p / "Data/TestRun/NoRoad", run);
    std::map<std::string, std::set<std::string>> files;
    for (const char *testRun : {"Straight", "NoRoad"}) {
        SCOPED_TRACE(testRun);
        fs::remove_all(p / "SimOutput");
        AppProcess app(p, {"-mc", testRun});
        ASSERT_EQ(app.wait(120000), 0) << app.output();
        const std::string log = apptest::sessionLog(p);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        for (const auto &e : fs::directory_iterator(mcDir(p)))
            files[testRun].insert(e.path().filename().string());
    }
    EXPECT_GT(files["NoRoad"].size(), 20u);
    EXPECT_EQ(files["NoRoad"], files["Straight"]);
}

// The check before the static conditions writes the design file anew, whatever stands in its place:
// a FIFO, an empty directory or a link (to a directory, which stays as it was) is removed first; a
// directory that holds files is kept, and the start fails naming it.
TEST(ModelCheckE2E, TheDesignFileIsWrittenAnewWhateverStandsInItsPlace)
{
    const fs::path p = apptest::copyExample("mc-design");
    apptest::writeFile(p / "Data/Misc/ModelCheck",
                       "#INFOFILE1.1 - Do not remove this line!\n"
                       "FileIdent = Velmotra-ModelCheck 1\n"
                       "VehicleChar_BeforePre.DoIt = 1\nEngineTrq.DoIt = 0\nBrake.DoIt = 0\n");
    const fs::path design = mcDir(p) / "ModelCheck.txt", elsewhere = p / "Elsewhere";
    const struct {
        const char *name;
        std::function<void()> place;
        int rc;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(design.c_str(), 0666), 0); }, 0},
        {"an empty directory", [&] { fs::create_directory(design); }, 0},
        {"a link to a directory", [&] { fs::create_directory_symlink(elsewhere, design); }, 0},
        {"a directory with a file",
         [&] {
             fs::create_directory(design);
             apptest::writeFile(design / "kept", "kept\n");
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(p / "SimOutput");
        fs::remove_all(elsewhere);
        fs::create_directories(mcDir(p));
        apptest::writeFile(elsewhere / "kept", "kept\n");
        c.place();
        AppProcess app(p, {"-mcbefore", "-tstop", "0.2", "Straight"});
        ASSERT_EQ(app.wait(120000), c.rc) << app.output();
        if (c.rc == 0) {
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(design))); // a FIFO left would block the read
            EXPECT_NE(apptest::slurpFile(design).find("Red.Masses"), std::string::npos);
        } else {
            const std::string message = "Can't open file 'SimOutput/" + apptest::hostDir() +
                                        "/ModelCheck/ModelCheck.txt' for writing: is a directory";
            EXPECT_NE(app.output().find(message), std::string::npos) << app.output();
            EXPECT_EQ(apptest::slurpFile(design / "kept"), "kept\n");
        }
        EXPECT_EQ(apptest::slurpFile(elsewhere / "kept"), "kept\n");
    }
}
