// The built-in car with grip in the real program: the example car on Magic Formula 6.1 tires with a
// conventional powertrain in neutral, on a wide straight road. Coasting at 20 m/s with a constant
// steering-wheel angle it drives a steady circle; braked with a pedal step it stops within the
// distance its brake torques give; the torque steering kinds steer it, with and without
// assistance, and report the driver's torque. Expected values follow from the data sets by hand.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kG = 9.806;
constexpr double kMass = 1160;      // body 1000 kg, four carriers and four wheels of 20 kg
constexpr double kRack2StWhl = 100; // rad/m, the example car's steering ratio

// 2 km of straight road with lanes of 400 m each side: room for a circle of 200 m.
constexpr const char *kWideRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                  "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
                                  "Link.0.Seg.0.Param = 2000\nLink.0.LaneSection.0.Start = 0\n"
                                  "Link.0.LaneSection.0.LaneL.0 = 0 400 400 0 0 0 0\n"
                                  "Link.0.LaneSection.0.LaneR.0 = 0 400 400 0 0 0 0\n"
                                  "Route.0.Name = Wide\nRoute.0.LinkList:\n\t0 0\n";

// A conventional powertrain; the gearbox stays in neutral, so the wheels roll freely.
constexpr const char *kPowerTrain =
    "PowerTrain.Kind = Generic\nPowerTrain.Engine.Kind = Mapping 1\nPowerTrain.Engine.I = 0.15\n"
    "PowerTrain.Engine.Mapping.Kind = DragFullLoad\nPowerTrain.Engine.Exponent = 1\n"
    "PowerTrain.Engine.DragPower:\n\t500 -15\n\t2000 -20\n\t4000 -30\n\t6000 -40\n\t6500 -45\n"
    "PowerTrain.Engine.FullLoadPower:\n\t500 100\n\t2000 200\n\t4000 230\n\t6000 180\n\t6500 0\n"
    "PowerTrain.MotorISG.Pwr_max = 4\nPowerTrain.Clutch.Kind = Manual 0\nPowerTrain.Clutch.Trq_max = 350\n"
    "PowerTrain.GearBox.Kind = Manual 1\nPowerTrain.GearBox.iForwardGears:\n\t3.5\n\t2.1\n\t1.4\n\t1.0\n\t0.8\n"
    "PowerTrain.GearBox.iBackwardGears:\n\t-3.2\nPowerTrain.DL.Kind = GenFront\nPowerTrain.DL.FDiff.i = 3.9\n"
    "PowerTrain.DL.FDiff.I_in = 0.01\nPowerTrain.DL.FDiff.I_out = 0.01\n";

// The tire data of tests/data/tire/mf61_a: unloaded radius, vertical stiffness, nominal load and the
// friction coefficients with their load dependence.
constexpr double kR0 = 0.3135, kCz = 210000, kFz0 = 4850;
constexpr double kPDX1 = 1.04, kPDX2 = -0.083, kPDY1 = 0.88, kPDY2 = -0.065;

double muX(double fz)
{
    return kPDX1 + kPDX2 * (fz - kFz0) / kFz0;
}
double muY(double fz)
{
    return kPDY1 + kPDY2 * (fz - kFz0) / kFz0;
}

// The tire data, made for the left side and mirrored on the right wheels: as infofile keys, the
// keys with relaxation lengths (use mode 14: transient slip, which keeps the braked wheels steady
// at walking pace, where the steady-state slip's stiffness K r^2 / v outgrows the wheel's inertia
// at 1 ms steps), or the property file.
enum class TireData { Keys, KeysTransient, PropertyFile };

struct Results {
    fs::path erg;
    std::map<std::string, std::vector<double>> cache;
    const std::vector<double> &operator[](const std::string &q)
    {
        auto it = cache.find(q);
        if (it == cache.end())
            it = cache.emplace(q, apptest::ergColumn(erg, q)).first;
        return it->second;
    }
};

// A key's one-line value in a data set's text replaced.
void replaceKey(std::string &text, const std::string &key, const std::string &value)
{
    const size_t at = text.find(key + " =");
    ASSERT_NE(at, std::string::npos) << key;
    text.replace(at, text.find('\n', at) - at, key + " = " + value);
}

// The example car with MF 6.1 tires, the powertrain above and the keys given, on the wide road at
// 72 km/h, one maneuver with these keys; the steering kind replaced when one is given, and the car's
// keys and the project edited by the caller.
Results runCar(const std::string &tag, const std::string &maneuver, const std::string &vehicleKeys,
               TireData tires = TireData::Keys, const std::string &steeringKind = "",
               const std::function<void(const fs::path &, std::string &)> &edit = {})
{
    Results r;
    const fs::path project = apptest::copyExample(tag);
    const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "tire";
    if (tires != TireData::PropertyFile) {
        std::string keys = apptest::slurpFile(data / "mf61_a.keys");
        if (tires == TireData::KeysTransient)
            keys.replace(keys.find("Model.USE_MODE = 4\n"), 19, "Model.USE_MODE = 14\n");
        apptest::writeFile(project / "Data/Tire/MF61", keys + "Side = left\n");
    } else {
        fs::copy_file(data / "mf61_a.tir", project / "Data/Tire/mf61_a.tir");
        apptest::writeFile(project / "Data/Tire/MF61", "#INFOFILE1.1 - Do not remove this line!\n"
                                                       "FileIdent = Velmotra-Tire-MF61 1\n"
                                                       "AdamsPropertyFile = mf61_a.tir\nSide = left\n");
    }
    apptest::writeFile(project / "Data/Road/Wide.rd6", kWideRoad);
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* Steer.* Brake.*\n");
    std::string car = apptest::exampleCarKeys(false);
    for (const char *tire : {"Tire.0", "Tire.1", "Tire.2", "Tire.3"})
        replaceKey(car, tire, "MF61");
    if (!steeringKind.empty())
        replaceKey(car, "Steering.Kind", steeringKind);
    if (edit)
        edit(project, car);
    apptest::writeFile(project / "Data/Vehicle/GripCar", "#INFOFILE1.1 - Do not remove this line!\n"
                                                         "FileIdent = Velmotra-Car 6\n" +
                                                             car + kPowerTrain + vehicleKeys);
    apptest::addTestRun(project, "Run",
                        "Vehicle = GripCar\nRoad.FName = Wide.rd6\nRoad.VhclRoute = Wide\n"
                        "Road.VhclStartPos = 100 0 0\nDrivMan.Init.Velocity = 72\nDrivMan.nDMan = 1\n" +
                            maneuver + "DrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"-dstore", "Run"});
    EXPECT_EQ(app.wait(120000), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

size_t sampleAt(Results &r, double t)
{
    const std::vector<double> &time = r["Time"];
    return std::lower_bound(time.begin(), time.end(), t - 1e-6) - time.begin();
}

// The radius of the circle through three points of the plane.
double circleRadius(const double x[3], const double y[3])
{
    const double a = std::hypot(x[1] - x[0], y[1] - y[0]), b = std::hypot(x[2] - x[1], y[2] - y[1]),
                 c = std::hypot(x[2] - x[0], y[2] - y[0]);
    const double twiceArea = std::fabs((x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]));
    return a * b * c / (2 * twiceArea);
}

const char *const kWheels[4] = {"FL", "FR", "RL", "RR"};

// 20 degrees at the steering wheel, reached in one second, then held.
constexpr const char *kSteer20 = "DrivMan.0.TimeLimit = 7\nDrivMan.0.LatDyn = Step 20 0 1\n";

class CarCircle : public testing::TestWithParam<TireData> {};

TEST_P(CarCircle, CoastingWithAConstantSteeringAngleDrivesASteadyCircle)
{
    Results r = runCar(GetParam() == TireData::Keys ? "circle_keys" : "circle_tir", kSteer20, "", GetParam());
    ASSERT_GT(r["Time"].size(), 600u);
    const size_t k[3] = {sampleAt(r, 4), sampleAt(r, 5), sampleAt(r, 6)};
    double x[3], y[3];
    for (int i = 0; i < 3; i++) {
        x[i] = r["Car.Fr1.tx"][k[i]];
        y[i] = r["Car.Fr1.ty"][k[i]];
    }
    const double radius = circleRadius(x, y);
    const double v = r["Car.v"][k[1]], yawRate = r["Car.YawRate"][k[1]], ay = r["Car.ay"][k[1]];
    // A positive steering-wheel angle turns left.
    EXPECT_GT(yawRate, 0.1);
    EXPECT_GT(ay, 2);
    EXPECT_NEAR(v / yawRate, radius, 0.01 * radius);
    EXPECT_NEAR(v * v / ay, radius, 0.01 * radius);
    EXPECT_NEAR(v * yawRate, ay, 0.01 * ay);
    for (int w = 0; w < 4; w++) {
        const double fz = r[std::string("Car.Fz") + kWheels[w]][k[1]];
        const double fy = r[std::string("Car.Fy") + kWheels[w]][k[1]];
        EXPECT_LT(std::fabs(fy), 0.8 * muY(fz) * fz) << kWheels[w];
        // Rolling freely: no slip and a wheel speed of v over a radius between loaded and free.
        EXPECT_LT(std::fabs(r[std::string("Car.LongSlip") + kWheels[w]][k[1]]), 0.005) << kWheels[w];
        const double spin = r[std::string("Car.WheelSpd_") + kWheels[w]][k[1]];
        EXPECT_GT(spin, 0.97 * v / kR0) << kWheels[w];
        EXPECT_LT(spin, 1.03 * v / (kR0 - fz / kCz)) << kWheels[w];
    }
    EXPECT_LT(ay, muY(kMass * kG / 4) * kG);

    // The outer wheels compress more; the force elements follow the example's lengths 0.15 - q0:
    // spring 24,000 (q0 + 0.2521 - 0.15), the buffers 24,000 N/m beyond +-0.02 m of travel (push
    // positive, pull negative), and the stabilizer of 10,000 N/m pairs the wheels of an axle,
    // k (lR - lL) = k (q0L - q0R) on the left, the opposite on the right.
    auto buffer = [](double q0) { return 24000 * (std::max(0.0, q0 - 0.02) + std::min(0.0, q0 + 0.02)); };
    for (const char *axle : {"F", "R"}) {
        const std::string L = std::string(axle) + "L", R = std::string(axle) + "R";
        const double q0L = r["Car.C" + L + ".q0"][k[1]], q0R = r["Car.C" + R + ".q0"][k[1]];
        EXPECT_GT(q0R - q0L, 0.01) << axle;
        EXPECT_NEAR(r["Car.Stabi" + L + ".Frc"][k[1]], 10000 * (q0L - q0R), 0.05) << axle;
        EXPECT_NEAR(r["Car.Stabi" + R + ".Frc"][k[1]], 10000 * (q0R - q0L), 0.05) << axle;
        for (const std::string &w : {L, R}) {
            const double q0 = r["Car.C" + w + ".q0"][k[1]];
            EXPECT_NEAR(r["Car.Spring" + w + ".Frc"][k[1]], 24000 * (q0 + 0.2521 - 0.15), 0.05) << w;
            EXPECT_NEAR(r["Car.Buffer" + w + ".Frc"][k[1]], buffer(q0), 0.05) << w;
        }
    }

    // The steering's rack travel reaches the front steer coordinates in every sample, and the
    // front kinematics turns the carriers by it: rz = 0.003 + 0.035 q0 + 5 q2 on the left, the
    // mirrored map on the right.
    const std::vector<double> &qL = r["Steer.L.q"], &qR = r["Steer.R.q"], &q2L = r["Car.CFL.q2"],
                              &q2R = r["Car.CFR.q2"];
    ASSERT_EQ(q2L.size(), qL.size());
    for (size_t i = 0; i < qL.size(); i++) {
        ASSERT_EQ(q2L[i], qL[i]) << i;
        ASSERT_EQ(q2R[i], qR[i]) << i;
    }
    const double rack = 20 * M_PI / 180 / kRack2StWhl;
    EXPECT_NEAR(qL[k[1]], rack, 1e-6);
    EXPECT_NEAR(qR[k[1]], rack, 1e-6);
    const double q0L = r["Car.CFL.q0"][k[1]], q0R = r["Car.CFR.q0"][k[1]];
    EXPECT_NEAR(r["Car.CFL.rz_kin"][k[1]], 0.003 + 0.035 * q0L + 5 * rack, 1e-6);
    EXPECT_NEAR(r["Car.CFR.rz_kin"][k[1]], -0.003 - 0.035 * q0R + 5 * rack, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(TireData, CarCircle, testing::Values(TireData::Keys, TireData::PropertyFile),
                         [](const testing::TestParamInfo<TireData> &i) {
                             return i.param == TireData::Keys ? "InfofileKeys" : "PropertyFile";
                         });

// The car is symmetric: a turn to the right mirrors the turn to the left, and with the wheel
// straight it runs straight.
TEST(CarCircleMirrored, RightTurnMirrorsTheLeftTurn)
{
    Results left = runCar("turn_left", kSteer20, "");
    Results right = runCar("turn_right", "DrivMan.0.TimeLimit = 7\nDrivMan.0.LatDyn = Step -20 0 1\n", "");
    Results straight = runCar("straight", "DrivMan.0.TimeLimit = 7\nDrivMan.0.LatDyn = Step 0\n", "");
    ASSERT_GT(left["Time"].size(), 600u);
    ASSERT_EQ(right["Time"].size(), left["Time"].size());
    const size_t k = sampleAt(left, 5);
    const auto same = [&](const char *q, double sign, const char *mirrored) {
        const double l = left[q][k], r = right[mirrored][k];
        EXPECT_NEAR(r, sign * l, 1e-5 * std::fabs(l) + 1e-9) << q;
    };
    EXPECT_GT(left["Car.YawRate"][k], 0.1);
    same("Car.YawRate", -1, "Car.YawRate");
    same("Car.ay", -1, "Car.ay");
    same("Car.Fr1.ty", -1, "Car.Fr1.ty");
    same("Car.Roll", -1, "Car.Roll");
    same("Car.FyFL", -1, "Car.FyFR");
    same("Car.FyRR", -1, "Car.FyRL");
    same("Car.FzFL", 1, "Car.FzFR");
    same("Car.TrqAlignFL", -1, "Car.TrqAlignFR");
    same("Car.CFL.rz", -1, "Car.CFR.rz");
    EXPECT_NEAR(straight["Car.YawRate"][k], 0, 1e-9);
    EXPECT_NEAR(straight["Car.Fr1.ty"][k], 0, 1e-6);
    EXPECT_GT(straight["Car.FyFL"][k], 100); // the toe-out of 0.006 rad at this compression
    EXPECT_NEAR(straight["Car.FyFR"][k], -straight["Car.FyFL"][k], 1e-3);
}

// 60 bar from the pedal at 0.6 give 600 Nm at each front wheel and 300 Nm at each rear wheel; on
// the loaded radius r = R0 - Fz/cz at the static load this brakes the car and its four wheels
// (Iyy 1 kg m^2 each) by a = (1800 Nm / r) / (m + 4 Iyy / r^2).
TEST(CarBrake, PedalStepStopsTheCoastingCarWithinTheDistanceOfItsBrakeTorques)
{
    Results r = runCar("brake",
                       "DrivMan.0.TimeLimit = 7\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.Cmds:\n"
                       "\tTime=0.5 DVAwr DM.Brake Abs 10000 0.6\n",
                       "Brake.Kind = Hyd 1\nBrake.System.Kind = PresDistrib 1\nBrake.System.PedalAct2pMC = 100\n"
                       "Brake.System.pWB2Trq = 10 10 5 5\nBrake.System.Park.Torque_max = 0 0 0 0\n",
                       TireData::KeysTransient);
    const std::vector<double> &time = r["Time"], &v = r["Car.v"], &dist = r["Vhcl.Distance"],
                              &trqFL = r["Brake.Trq_WB_FL"], &trqRR = r["Brake.Trq_WB_RR"];
    ASSERT_GT(time.size(), 600u);
    ASSERT_EQ(trqFL.size(), time.size());
    const size_t full =
        std::find_if(trqFL.begin(), trqFL.end(), [](double t) { return t >= 0.999 * 600; }) - trqFL.begin();
    ASSERT_LT(full, time.size());
    EXPECT_LT(time[full], 0.8); // the pressure's response time and lag
    EXPECT_NEAR(trqRR[full], 300, 1);

    const double fzStatic = kMass * kG / 4, radius = kR0 - fzStatic / kCz;
    const double decel = (1800 / radius) / (kMass + 4 * 1.0 / (radius * radius));
    const double v0 = v[full], expected = v0 * v0 / (2 * decel);
    EXPECT_GT(v0, 19);
    EXPECT_NEAR(dist.back() - dist[full], expected, 0.03 * expected);
    EXPECT_LT(std::fabs(v.back()), 0.01); // stopped

    // On the way: below the friction limit at every wheel, the wheels turning, not locked.
    for (size_t i = full; i < time.size() && v[i] > 2; i += 10)
        for (const char *w : kWheels) {
            const double fx = r[std::string("Car.Fx") + w][i], fz = r[std::string("Car.Fz") + w][i];
            EXPECT_LT(std::fabs(fx), 0.8 * muX(fz) * fz) << w << " at " << time[i];
            EXPECT_LT(std::fabs(r[std::string("Car.LongSlip") + w][i]), 0.1) << w << " at " << time[i];
        }
    EXPECT_LT(decel, muX(fzStatic) * kG);
}

// The torque steering kinds in angle mode: without friction their rack is balanced by the wheels'
// rack loads, so the driver's torque T on a pinion of 1/100 m with an assistance g per Nm gives
// (100 + g) T = -(rack loads). The one-mass rack amplifies the driver 3 times: g = 200 N/Nm. The
// detailed steering's hydraulic boost of 20 bar at 5 Nm on the default cylinder (outer 50 mm, rod
// 30 mm) gives g = 4e5 Pa/Nm * pi/4 (0.05^2 - 0.03^2) m^2; its electric column boost of 8 A at 1 Nm
// through 0.3 Nm/A and the belt 2.5 gives 6 Nm per Nm, g = 600 N/Nm.
struct AssistCase {
    const char *label;
    const char *kind;
    const char *keys;
    double gain; // N of rack force per Nm of driver torque from the assistance
};

class CarSteeringTorque : public testing::TestWithParam<AssistCase> {};

TEST_P(CarSteeringTorque, SteersTheCarAndReportsTheDriverTorque)
{
    const std::string keys = std::string("Steering.Mech.TorsBar.k = 2\n"
                                         "Steering.Mech.Rack.Fric.F_max = 0\nSteering.Mech.TorsBar.Fric.M_max = 0\n"
                                         "Steering.Mech.Column.Fric.M_max = 0\n"
                                         "Steering.Hyd.BoostCurve:\n\t-5 20\n\t0 0\n\t5 20\n") +
                             GetParam().keys;
    Results r = runCar(std::string("steer_") + GetParam().label,
                       std::string(kSteer20) + "DrivMan.0.SteerMode = Angle\n", keys, TireData::Keys, GetParam().kind);
    ASSERT_GT(r["Time"].size(), 600u);
    const size_t k = sampleAt(r, 5);
    EXPECT_NEAR(r["Steer.WhlAng"][k], 20 * M_PI / 180, 1e-6);
    EXPECT_GT(r["Car.YawRate"][k], 0.15); // turning left as the ratio 100 lets it
    const double trq = r["Steer.WhlTrq"][k];
    const double load = -(r["Car.CFL.GenFrc2"][k] + r["Car.CFR.GenFrc2"][k]);
    EXPECT_GT(load, 50);
    EXPECT_NEAR((kRack2StWhl + GetParam().gain) * trq, load, 0.02 * load);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CarSteeringTorque,
    testing::Values(AssistCase{"OneMassRack", "GenTorque", "", 200},
                    AssistCase{"PfefferUnassisted", "Pfeffer", "Steering.PAM.Kind = DVA\n", 0},
                    AssistCase{"PfefferHPS", "Pfeffer", "Steering.PAM.Kind = HPS\n",
                               4e5 * M_PI / 4 * (0.05 * 0.05 - 0.03 * 0.03)},
                    AssistCase{"PfefferEPS", "Pfeffer",
                               "Steering.PAM.Kind = EPSc_s\nSteering.Elec.BoostCurve:\n\t0 0\n\t5 40\n", 600}),
    [](const testing::TestParamInfo<AssistCase> &i) { return std::string(i.param.label); });

// The front axle from a separate KnC file: a map over compression q0 and rack travel q2 with
// rz = 0.003 + 0.035 q0 + 5 q2 + 200 q2^2 (the left wheel; the right one mirrored, so its rz is
// -0.003 - 0.035 q0 + 5 q2 - 200 q2^2), the element lengths of the example's kinematics and a
// stabilizer deflection that grows with the compression, as the map must have it. The file also
// holds the axle's compliance list: 2e-6 rad per N of lateral force in the carrier's frame, which
// the mirroring keeps on the right wheel.
double mapRz(double q0, double q2)
{
    return 0.003 + 0.035 * q0 + 5 * q2 + 200 * q2 * q2;
}
constexpr double kRzPerFy = 2e-6;

std::string frontKnCFile()
{
    std::string t = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SuspKnC-MapNL 2\n"
                    "Susp.Kin.L.Arg = compsteer\nSusp.Kin.L.Arg0:\n";
    std::vector<double> comp, rack;
    for (int i = 0; i <= 10; i++)
        comp.push_back(-0.05 + 0.025 * i);
    for (int i = 0; i <= 8; i++)
        rack.push_back(-0.01 + 0.0025 * i);
    for (double c : comp)
        t += "\t" + std::to_string(c) + "\n";
    t += "Susp.Kin.L.Arg1:\n";
    for (double r : rack)
        t += "\t" + std::to_string(r) + "\n";
    t += "Susp.Com.N = 1\nSusp.Com.0.Kind = CoeffConstFr2\nSusp.Com.0.L.Data.Name = rz\nSusp.Com.0.L.Frc.y = " +
         std::to_string(kRzPerFy) + "\n";
    t += "Susp.Kin.L.Data.Name = q0 q2 tz rz lSpring lDamp lBuf lStabi\nSusp.Kin.L.Data:\n";
    char row[256];
    for (double c : comp)
        for (double r : rack) {
            const double l = 0.15 - c;
            snprintf(row, sizeof row, "\t%.6f %.6f %.9f %.9f %.9f %.9f %.9f %.9f\n", c, r, c, mapRz(c, r), l, l, l, c);
            t += row;
        }
    return t;
}

TEST(CarKnC, RackRampTurnsTheFrontCarriersByTheMapAndTheTireForceDeflectsThem)
{
    // 30 degrees at the steering wheel in 4 s: the rack ramps to 5.2 mm.
    Results r =
        runCar("knc", "DrivMan.0.TimeLimit = 6\nDrivMan.0.LatDyn = Step 30 0 4\n", "SuspF.Kin.0.FName = KnC_FrontMap\n",
               TireData::Keys, "", [](const fs::path &project, std::string &) {
                   apptest::writeFile(project / "Data/Chassis/KnC_FrontMap", frontKnCFile());
               });
    ASSERT_GT(r["Time"].size(), 500u);
    for (double t : {1.0, 2.0, 3.0, 4.0, 5.5}) {
        SCOPED_TRACE(t);
        const size_t k = sampleAt(r, t);
        const double q2 = r["Car.CFL.q2"][k];
        EXPECT_NEAR(q2, std::min(t, 4.0) / 4 * 30 * M_PI / 180 / kRack2StWhl, 1e-6);
        EXPECT_EQ(r["Car.CFR.q2"][k], q2);
        const double q0L = r["Car.CFL.q0"][k], q0R = r["Car.CFR.q0"][k];
        EXPECT_NEAR(r["Car.CFL.rz_kin"][k], mapRz(q0L, q2), 2e-5);
        EXPECT_NEAR(r["Car.CFR.rz_kin"][k], -mapRz(q0R, -q2), 2e-5);
        EXPECT_NEAR(r["Car.CFL.rz"][k], r["Car.CFL.rz_kin"][k] + r["Car.CFL.rz_com"][k], 1e-6);
        // The tires' lateral forces turn both carriers by the compliance; from 2 s on they grow
        // slowly enough for its lag of 0.01 s.
        const double fyL = r["Car.CFL.Frc2C_2.y"][k], fyR = r["Car.CFR.Frc2C_2.y"][k];
        if (t < 2)
            continue;
        EXPECT_GT(fyL, 300);
        EXPECT_GT(fyR, 300);
        EXPECT_NEAR(r["Car.CFL.rz_com"][k], kRzPerFy * fyL, 0.02 * kRzPerFy * std::fabs(fyL) + 1e-6);
        EXPECT_NEAR(r["Car.CFR.rz_com"][k], kRzPerFy * fyR, 0.02 * kRzPerFy * std::fabs(fyR) + 1e-6);
    }
}

} // namespace
