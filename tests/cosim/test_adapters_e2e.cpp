// FMU adapters through the program: an engine FMU drives the Compact away with its torque and
// shows the wiring file's configuration; an FMU as the open multi-axle powertrain's whole model
// drives it in the model's sub-steps; linear tire FMUs carry the example's first car; a
// component FMU with a fixed step under a flexible drive shaft and a tire file of another version
// fail the start with their messages.
#include "cosim_test_util.h"

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cosimtest::installFmu;

constexpr double kRpm = 3.14159265358979323846 / 30;

std::string plugInfo(const std::string &cls, const std::string &name, const std::string &keys)
{
    return cosimtest::kInfoHead + "FileIdent = Velmotra-PlugInfo 1\nModelclass = " + cls + "\nFMU.Name = " + name +
           "\n" + keys;
}

// Its own directory per process (the suites set up once run as processes of their own).
fs::path project(const std::string &simKeys)
{
    fs::path p = apptest::copyExample(std::to_string(getpid()));
    apptest::writeFile(p / "Data/Config/SimParameters",
                       cosimtest::kInfoHead +
                           "FileIdent = Velmotra-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                           "DStore.dtFile = 0.01\n" +
                           simKeys);
    return p;
}

// The gain FMU as the Compact's engine: torque k times the load, with full-load and drag curves
// for the control unit; the quantities UserOut_00 and UserOut_01 show the configuration
// parameter "CfgIF.rotv_idle" and the load.
std::string engineWiring(const std::string &extra)
{
    return plugInfo("PTEngine", "EngineFMU",
                    "PowerTrain.Engine.rotv_idle = 800\nPowerTrain.Engine.TrqFull:\n\t0 200\n\t8000 200\n"
                    "PowerTrain.Engine.TrqDrag:\n\t0 0\n\t8000 0\n"
                    "FMUIn.u.Link = IFVar\nFMUIn.u.Rel = Load\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n"
                    "IFOut.Trq.Link = FMUVar\nIFOut.Trq.Rel = y\nIFOut.Inert.Link = Value\nIFOut.Inert.Rel = 0.15\n"
                    "IFOut.FuelFlow.Link = Value\nIFOut.FuelFlow.Rel = 0\n"
                    "DDict.Links:\n\tUserOut_00\n\tUserOut_01\n"
                    "DDict.UserOut_00.Link = IFVar\nDDict.UserOut_00.Rel = CfgIF.rotv_idle\n"
                    "DDict.UserOut_01.Link = IFVar\nDDict.UserOut_01.Rel = Load\n" +
                        extra);
}

// The Compact with the engine FMU; pulling away in first gear at 60 % gas for `seconds`.
void engineCar(const fs::path &p, double seconds)
{
    std::string car = apptest::slurpFile(p / "Data/Vehicle/Compact");
    const std::string mapping = "PowerTrain.Engine.Kind = Mapping 1\n";
    car.replace(car.find(mapping), mapping.size(), "PowerTrain.Engine.Kind = EngineFMU\nPowerTrain.Engine.k = 100\n");
    apptest::writeFile(p / "Data/Vehicle/FMUCar", car);
    apptest::addTestRun(p, "PullAway",
                        "Vehicle = FMUCar\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "Road.VhclStartPos = 560 -1.75 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = " +
                            std::to_string(seconds) +
                            "\nDrivMan.0.LatDyn = Step 0\n"
                            "DrivMan.0.LongDyn = Manual\nDrivMan.0.Gear = 1 0 0\nDrivMan.0.Clutch = 0 0 1\n"
                            "DrivMan.0.Gas = 0.6 0 0\n");
}

class EngineFmuRun : public testing::Test {
protected:
    static apptest::ProgramRun run;
    static constexpr const char *kQuants[] = {"Time",       "Vhcl.v",     "PT.Engine.Trq",    "PT.Engine.rotv",
                                              "UserOut_00", "UserOut_01", "PT.GearBox.GearNo"};
    static void SetUpTestSuite()
    {
        fs::path p = project("DStore.OutQuants = Time Vhcl.v PT.Engine.* UserOut_* PT.GearBox.GearNo\n");
        installFmu(p, "EngineFMU", "gain2", engineWiring(""));
        engineCar(p, 3);
        run.run(p, "PullAway", 60000, kQuants);
    }
    const std::vector<double> &col(const char *q) { return run.columns[q]; }
};
apptest::ProgramRun EngineFmuRun::run;

// The torque is the FMU's, the configuration parameter the wiring file's idle speed in rad/s, and
// the car gains speed as the torque through first gear and the final drive accelerates its mass
// and inertias.
TEST_F(EngineFmuRun, TheCarAcceleratesWithTheFmusTorque)
{
    ASSERT_TRUE(run.ok(kQuants, 250));
    const auto &t = col("Time"), &v = col("Vhcl.v"), &trq = col("PT.Engine.Trq"), &load = col("UserOut_01");
    for (size_t i = 0; i < t.size(); i++) {
        ASSERT_NEAR(col("UserOut_00")[i], 800 * kRpm, 1e-5) << i;
        ASSERT_NEAR(trq[i], 100 * load[i], 1e-4) << "t=" << t[i]; // stored as float
    }
    EXPECT_GT(v.back(), 3.0);
    // From 2 to 3 s the clutch is closed and the tires grip (the engine turns at the wheels' speed
    // through the gears): m_eff a = T i / r with i = 3.5 * 3.9, r about 0.3 m and m_eff = 1160 kg
    // + (4 wheels of 1 kgm2 + 0.15 kgm2 engine * i^2) / r^2.
    size_t a = 0, b = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] <= 2.0)
            a = i;
        b = i;
    }
    double meanTrq = 0;
    for (size_t i = a; i <= b; i++)
        meanTrq += trq[i] / (double)(b - a + 1);
    const double i1 = 3.5 * 3.9, r = 0.3;
    const double mEff = 1160 + (4 * 1.0 + 0.15 * i1 * i1) / (r * r);
    const double accel = (v[b] - v[a]) / (t[b] - t[a]);
    EXPECT_NEAR(meanTrq, 60, 1e-3); // 100 Nm times the load of 60 % gas
    EXPECT_NEAR(col("PT.Engine.rotv")[b], v[b] / r * i1, 0.05 * v[b] / r * i1);
    EXPECT_NEAR(accel, meanTrq * i1 / r / mEff, 0.15 * meanTrq * i1 / r / mEff);
    EXPECT_EQ(col("PT.GearBox.GearNo").back(), 1);
}

// An empty link for each output of the class (from the adapters' tables) that the keys leave alone.
std::string emptyLinks(const std::string &cls, const std::string &keys)
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "cosim/adapter_decls.txt"));
    std::string links, line;
    bool inClass = false;
    while (std::getline(in, line)) {
        if (line.rfind("class ", 0) == 0)
            inClass = line == "class " + cls;
        else if (inClass && line.rfind("out ", 0) == 0) {
            const std::string name = line.substr(4, line.find(' ', 4) - 4);
            if (keys.find("IFOut." + name + ".Link") == std::string::npos)
                links += "IFOut." + name + ".Link =\n";
        }
    }
    return keys + links;
}

// The gain FMU as the whole model of the open multi-axle powertrain (two sub-steps a cycle): its
// wiring file holds the model's configuration, it reports its engine on at idle speed (so the
// control reaches drive), and its torque k times the maneuver's number drives both front wheels;
// the quantities UserOut_00 to UserOut_02 show the parameter "CfgIF.Engine.rotv_idle", the FMU's
// step count and its step size.
class OpenXWDFmuRun : public testing::Test {
protected:
    static apptest::ProgramRun run;
    static constexpr const char *kQuants[] = {
        "Time",       "DM.ManNo",   "Vhcl.v",    "PT.WFL.Trq_Drive", "PT.WFR.Trq_Drive", "PT.WRL.Trq_Drive",
        "UserOut_00", "UserOut_01", "UserOut_02"};
    static void SetUpTestSuite()
    {
        fs::path p = project("DStore.OutQuants = Time DM.ManNo Vhcl.v PT.W*.Trq_Drive UserOut_*\n");
        std::string wiring =
            apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "xwd/DVAKeys") + "PowerTrain.Engine.rotv_idle = 900\n";
        wiring += "FMUIn.u.Link = DDict\nFMUIn.u.Rel = DM.ManNo\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 0\n"
                  "IFOut.EngineOut.EngineOn.Link = Value\nIFOut.EngineOut.EngineOn.Rel = 1\n"
                  "IFOut.EngineOut.rotv.Link = IFVar\nIFOut.EngineOut.rotv.Rel = CfgIF.Engine.rotv_idle\n";
        for (const char *w : {"FL", "FR"})
            wiring += std::string("IFOut.WheelOut.") + w + ".Trq_Drive.Link = FMUVar\nIFOut.WheelOut." + w +
                      ".Trq_Drive.Rel = y\n";
        wiring += "DDict.Links:\n\tUserOut_00\n\tUserOut_01\n\tUserOut_02\n"
                  "DDict.UserOut_00.Link = IFVar\nDDict.UserOut_00.Rel = CfgIF.Engine.rotv_idle\n"
                  "DDict.UserOut_01.Link = FMUVar\nDDict.UserOut_01.Rel = steps\n"
                  "DDict.UserOut_02.Link = FMUVar\nDDict.UserOut_02.Rel = h\n";
        installFmu(p, "PTXFMU", "gain2", plugInfo("PowerTrainXWD", "PTXFMU", emptyLinks("PowerTrainXWD", wiring)));
        std::istringstream in(apptest::slurpFile(p / "Data/Vehicle/Compact"));
        std::string car, line;
        bool skip = false;
        while (std::getline(in, line)) {
            if (line.empty() || line[0] != '\t')
                skip = line.rfind("PowerTrain.", 0) == 0;
            if (!skip)
                car += line + "\n";
        }
        apptest::writeFile(p / "Data/Vehicle/XWDCar",
                           car + "PowerTrain.Kind = OpenXWD\nPowerTrain.OSRate = 2\n"
                                 "PowerTrain.PTXWD.Kind = PTXFMU 1\nPowerTrain.PTXWD.k = 150\n");
        apptest::addTestRun(p, "Push",
                            "Vehicle = XWDCar\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 2\n"
                            "DrivMan.0.TimeLimit = 0.5\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                            "DrivMan.1.TimeLimit = 1.5\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n");
        run.run(p, "Push", 60000, kQuants);
    }
    const std::vector<double> &col(const char *q) { return run.columns[q]; }
};
apptest::ProgramRun OpenXWDFmuRun::run;

// 150 Nm on each front wheel accelerate the car as 300 Nm / r over its mass and the wheels'
// inertias (less the rolling resistance); the rear wheels get nothing, and the FMU steps twice a
// cycle with half the cycle.
TEST_F(OpenXWDFmuRun, TheFmuDrivesTheFrontWheelsInSubSteps)
{
    ASSERT_TRUE(run.ok(kQuants, 150));
    const auto &t = col("Time"), &v = col("Vhcl.v"), &man = col("DM.ManNo"), &fl = col("PT.WFL.Trq_Drive");
    size_t push = 0;
    while (push < t.size() && man[push] < 1)
        push++;
    ASSERT_LT(push + 110, t.size());
    for (size_t i = 1; i < t.size(); i++) {
        SCOPED_TRACE(t[i]);
        ASSERT_NEAR(col("UserOut_00")[i], 900 * kRpm, 1e-4);
        ASSERT_NEAR(col("UserOut_02")[i], 0.0005, 1e-9);
        const double cycles = (t[i] - t[i - 1]) / 0.001;
        ASSERT_NEAR(col("UserOut_01")[i] - col("UserOut_01")[i - 1], 2 * cycles, 0.5);
        ASSERT_EQ(col("PT.WFR.Trq_Drive")[i], fl[i]);
        ASSERT_EQ(col("PT.WRL.Trq_Drive")[i], 0);
    }
    EXPECT_LT(std::fabs(v[push - 1]), 0.01);
    EXPECT_EQ(fl[push - 1], 0);
    EXPECT_NEAR(fl[push + 20], 150, 1e-3);
    const double r = 0.3, m = 1160, I = 1;
    const size_t a = push + 20, b = t.size() - 1;
    const double accel = (v[b] - v[a]) / (t[b] - t[a]);
    EXPECT_NEAR(accel, 2 * 150 / r / (m + 4 * I / (r * r)), 0.15);
}

// Linear tire FMUs on the example's first car, which has no powertrain: it rolls on at its start
// speed, its wheels at the speed that gives no slip at the FMU's radius, and the FMUs step once a
// cycle of the simulation.
class TireFmuRun : public testing::Test {
protected:
    static apptest::ProgramRun run;
    static constexpr const char *kQuants[] = {"Time",     "Vhcl.v",    "Car.WheelSpd_FL", "Car.WheelSpd_RR",
                                              "Car.FzFL", "UserOut_00"};
    static void SetUpTestSuite()
    {
        fs::path p = project("DStore.OutQuants = Time Vhcl.v Car.WheelSpd_* Car.FzFL UserOut_00\n");
        installFmu(p, "TireLin", "tire2", plugInfo("Tire", "TireLin", tireLinks()));
        apptest::writeFile(p / "Data/Tire/TireLin", cosimtest::kInfoHead + "FileIdent = Velmotra-Tire-TireLin 1\n");
        std::string car = apptest::slurpFile(p / "Data/Vehicle/DemoCar");
        for (int i = 0; i < 4; i++) {
            const std::string dummy = "Tire." + std::to_string(i) + " = Dummy";
            car.replace(car.find(dummy), dummy.size(), "Tire." + std::to_string(i) + " = TireLin");
        }
        apptest::writeFile(p / "Data/Vehicle/FMUTires", car);
        apptest::addTestRun(p, "Roll",
                            "Vehicle = FMUTires\nDrivMan.Init.Velocity = 36\nDrivMan.nDMan = 1\n"
                            "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
        run.run(p, "Roll", 60000, kQuants);
    }
    const std::vector<double> &col(const char *q) { return run.columns[q]; }

public:
    static std::string tireLinks()
    {
        std::string k;
        const char *in[][2] = {{"vx", "P_v0_W.x"}, {"vy", "P_v0_W.y"}, {"rotv", "Rim_rotv"},
                               {"fz", "Frc_W.z"},  {"mu", "muRoad"},   {"mode", "TireCalcMode"}};
        for (auto &l : in)
            k += std::string("FMUIn.") + l[0] + ".Link = IFVar\nFMUIn." + l[0] + ".Rel = " + l[1] + "\n";
        const char *out[][2] = {{"Slp", "slip"},    {"Alpha", "alpha"}, {"rBelt_eff", "rbelt"},
                                {"vBelt", "vbelt"}, {"Frc_W.x", "fx"},  {"Frc_W.y", "fy"}};
        for (auto &l : out)
            k += std::string("IFOut.") + l[0] + ".Link = FMUVar\nIFOut." + l[0] + ".Rel = " + l[1] + "\n";
        for (const char *n : {"TurnSlp", "Frc_W.z", "Trq_W.rx", "Trq_W.ry", "Trq_W.rz"})
            k += std::string("IFOut.") + n + ".Link =\n";
        return k + "DDict.Links:\n\tUserOut_00\nDDict.UserOut_00.Link = FMUVar\nDDict.UserOut_00.Rel = steps\n";
    }
};
apptest::ProgramRun TireFmuRun::run;

TEST_F(TireFmuRun, TheCarRollsOnTheFmuTires)
{
    ASSERT_TRUE(run.ok(kQuants, 150));
    const auto &t = col("Time"), &v = col("Vhcl.v"), &steps = col("UserOut_00");
    for (size_t i = 0; i < t.size(); i++) {
        SCOPED_TRACE(t[i]);
        ASSERT_NEAR(v[i], 10, 0.05);
        ASSERT_NEAR(col("Car.WheelSpd_FL")[i] * 0.3, v[i], 0.01);
        ASSERT_NEAR(col("Car.WheelSpd_RR")[i] * 0.3, v[i], 0.01);
        ASSERT_GT(col("Car.FzFL")[i], 1000); // the load the shell computes, carried
        ASSERT_NEAR(steps[i] - steps[0], std::round((t[i] - t[0]) / 0.001), 0.5);
    }
}

struct StartRefusal {
    const char *name;
    const char *message;
};

// A component FMU with a fixed sample time cannot follow the variable step of a flexible drive
// shaft; a tire file of version 2 names no tire the FMU adapter takes.
TEST(AdapterStart, RefusedStartsEndWithTheirMessage)
{
    const StartRefusal cases[] = {
        {"FlexShaft", "FMU 'EngineFMU': Fixed FMU sample time specified, but variable sample time required"},
        {"TireVersion", "Tire: Unsupported version (got 2, expected 0..1)"},
    };
    for (const StartRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        std::string testRun;
        fs::path p;
        if (std::string(c.name) == "FlexShaft") {
            p = project("PowerTrain.DL.FlexShaft = 1\n");
            installFmu(p, "EngineFMU", "gain2", engineWiring("FMU.DeltaT = 0.001\n"));
            engineCar(p, 0.2);
            testRun = "PullAway";
        } else {
            p = project("");
            installFmu(p, "TireLin", "tire2", plugInfo("Tire", "TireLin", TireFmuRun::tireLinks()));
            apptest::writeFile(p / "Data/Tire/TireLin", cosimtest::kInfoHead + "FileIdent = Velmotra-Tire-TireLin 2\n");
            apptest::addTestRun(p, "Version",
                                "Vehicle = DemoCar\nDrivMan.nDMan = 1\n"
                                "DrivMan.0.TimeLimit = 0.2\nDrivMan.0.LatDyn = Step 0\n");
            std::string car = apptest::slurpFile(p / "Data/Vehicle/DemoCar");
            car.replace(car.find("Tire.0 = Dummy"), 14, "Tire.0 = TireLin");
            apptest::writeFile(p / "Data/Vehicle/DemoCar", car);
            testRun = "Version";
        }
        apptest::AppProcess app(p, {testRun});
        EXPECT_EQ(app.wait(60000), 1);
        const std::string log = apptest::sessionLog(p);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        fs::remove_all(p);
    }
}

} // namespace
