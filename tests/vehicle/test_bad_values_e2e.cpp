// Values that no body or part can have, in the example project: each case changes a key of one of
// its files, and the program refuses the start with one line naming the key, the value and the
// file, as the first error, before the car moves. Values at the edge of real parts still start.
#include "app_process.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct BadValue {
    const char *name;
    const char *file;              // below Data
    std::vector<std::string> keys; // in place of the file's own
    const char *message;           // "'<key>' = <value> <what it must be>", followed by the file
    std::vector<std::string> options = {};
};

// The example's Lap runs the Compact on Magic Formula tires with a friction clutch; its model
// check file runs every sweep.
const BadValue kBadValues[] = {
    {"NegativeVehicleLoad",
     "TestRun/Lap",
     {"VehicleLoad.0.mass = -200", "VehicleLoad.0.pos = 1.2 0 0.5"},
     "'VehicleLoad.0.mass' = -200 must not be negative"},
    {"NegativeLoadInertia",
     "TestRun/Lap",
     {"VehicleLoad.1.mass = 80", "VehicleLoad.1.pos = 1.2 0 0.5", "VehicleLoad.1.I = 5 -5 5"},
     "'VehicleLoad.1.I' = 5 -5 5 must have no negative moment of inertia Ixx, Iyy or Izz"},
    {"NegativeTrimLoad",
     "Vehicle/Compact",
     {"TrimLoad.0.mass = -50", "TrimLoad.0.pos = 1.2 0 0.5"},
     "'TrimLoad.0.mass' = -50 must not be negative"},
    {"NegativeWheelMass", "Vehicle/Compact", {"Wheel.fl.mass = -20"}, "'Wheel.fl.mass' = -20 must not be negative"},
    {"NegativeCarrierMass",
     "Vehicle/Compact",
     {"WheelCarrier.rr.mass = -20"},
     "'WheelCarrier.rr.mass' = -20 must not be negative"},
    {"NegativeWheelSpinInertia",
     "Vehicle/Compact",
     {"Wheel.fl.I = 0.4 -1 0.4"},
     "'Wheel.fl.I' = 0.4 -1 0.4 must have no negative moment of inertia Ixx, Iyy or Izz"},
    {"WheelWithoutSpinInertia",
     "Vehicle/Compact",
     {"Wheel.fl.I = 0.4 0 0.4"},
     "'Wheel.fl.I' = 0.4 0 0.4 must have a moment of inertia Iyy greater than 0 (the wheel's spin)"},
    {"NegativeCarrierInertia",
     "Vehicle/Compact",
     {"WheelCarrier.rl.I = 0.3 -0.3 0.3"},
     "'WheelCarrier.rl.I' = 0.3 -0.3 0.3 must have no negative moment of inertia Ixx, Iyy or Izz"},
    {"WheelWithoutUnsprungMass",
     "Vehicle/Compact",
     {"Wheel.fl.mass = 0", "WheelCarrier.fl.mass = 0"},
     "Suspension KnC front left: the wheel has no unsprung mass, which the car's equations need for the wheel's "
     "compression: 'Wheel.fl.mass' = 0, 'WheelCarrier.fl.mass' = 0"},
    {"NegativeBodyMass", "Vehicle/Compact", {"Body.mass = -200"}, "'Body.mass' = -200 must not be negative"},
    {"BodyWithoutMass", "Vehicle/Compact", {"Body.mass = 0"}, "'Body.mass' = 0 must be greater than 0"},
    // Lighter, the dampers turn the body's motion over every cycle: 3 kg rattles at 0.3 m/s, 1e-6 kg
    // leaves the road within 8 ms.
    {"BodyTooLightForItsDampers",
     "Vehicle/Compact",
     {"Body.mass = 1e-6"},
     "'Body.mass' = 1e-6 must be more than 3.42 kg: on the dampers' 6830 N s/m on the wheels' travel"},
    {"BodyInertiaNoNumber",
     "Vehicle/Compact",
     {"Body.I = 300 nan 2000"},
     "'Body.I' = 300 nan 2000 must be 3 or 6 finite numbers"},
    {"NegativeTireWheelMass", "Tire/Compact_MF61", {"Wheel.mass = -5"}, "'Wheel.mass' = -5 must not be negative"},
    {"EngineWithoutInertia",
     "Vehicle/Compact",
     {"PowerTrain.Engine.I = 0"},
     "Engine inertia isn't allowed to be zero or negative, key 'PowerTrain.Engine.I' = 0"},
    {"EngineInertiaNegative",
     "Vehicle/Compact",
     {"PowerTrain.Engine.I = -1"},
     "Engine inertia isn't allowed to be zero or negative, key 'PowerTrain.Engine.I' = -1"},
    {"GearBoxWithoutInputInertia",
     "Vehicle/Compact",
     {"PowerTrain.GearBox.I_in = 0"},
     "Gearbox input inertia isn't allowed to be zero or negative, key 'PowerTrain.GearBox.I_in' = 0"},
    {"SpringNegative", "Vehicle/Compact", {"SuspF.Spring = -24000"}, "Negative stiffness is set for 'SuspF.Spring'"},
    {"DamperForcePastAnyDamper",
     "Vehicle/Compact",
     {"SuspF.Damp_Push:\n\t0.0\t0.0\n\t1.0\t1e308"},
     "'SuspF.Damp_Push' = 1 1e+308 (row 2) must have no value past 1e+08 in magnitude"},
    {"KinematicsPastAnyAxle",
     "Vehicle/Compact",
     {"SuspF.Kin.0.L.ty = 1e308 0 0"},
     "'SuspF.Kin.0.L.ty' = 1e308 0 0 must have no value past 1000 in magnitude"},
    // The line keeps key and file however long the name: the log cuts its lines.
    {"KinematicsFileNamePastAnyPath",
     "Vehicle/Compact",
     {"SuspF.Kin.0.FName = " + std::string(5000, 'A')},
     "Suspension KnC SuspF: File name too long (key 'SuspF.Kin.0.FName', file '"},
    {"ProjectFormatVersion0",
     "Config/Project",
     {"FileIdent = Velmotra-Project 0"},
     "'FileIdent' = Velmotra-Project 0 must be 'Velmotra-Project 1'"},
    {"SweepRatePastAnyDamperRig",
     "Misc/ModelCheck",
     {"SuspForceEl.VelForce.SuspRL.q0p = 1e308 1"},
     "'SuspForceEl.VelForce.SuspRL.q0p' = 1e308 1 must be two numbers, start and end, within -100 and 100 m/s",
     {"-mc"}},
    {"SweepRangeOfThreeNumbers",
     "Misc/ModelCheck",
     {"SuspKnC.Parallel.SuspFL.q0 = -0.05 0 0.05"},
     "'SuspKnC.Parallel.SuspFL.q0' = -0.05 0 0.05 must be two numbers, start and end, within -1 and 1 m",
     {"-mc"}},
};

class BadValues : public testing::TestWithParam<BadValue> {};

TEST_P(BadValues, AreRefusedByKeyValueAndFileBeforeTheRun)
{
    const BadValue &c = GetParam();
    const fs::path project = apptest::copyExample(std::string("bad-") + c.name);
    const fs::path file = project / "Data" / c.file;
    apptest::writeFile(file, apptest::withKeys(apptest::slurpFile(file), c.keys));
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-tstop", "2", "Lap"});
    apptest::AppProcess app(project, args);
    EXPECT_EQ(app.wait(120000), 1) << app.output();
    const std::string log = apptest::sessionLog(project) + app.output();
    const size_t at = log.find(c.message);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find(std::string("Data/") + c.file + "'"), std::string::npos) << line;
    EXPECT_NE(line.find(", file '"), std::string::npos) << line;
    EXPECT_NE(log.find(std::string("first error: ") + c.message), std::string::npos) << log; // the cause
    EXPECT_EQ(log.find("RoadSensor"), std::string::npos) << log;                             // the car never moved
}

INSTANTIATE_TEST_SUITE_P(Cases, BadValues, testing::ValuesIn(kBadValues),
                         [](const testing::TestParamInfo<BadValue> &i) { return std::string(i.param.name); });

// Values at the edge of real parts are kept: a load of 300 kg, a heavy truck's engine inertia, a
// clutch below 1 Nm (taken as 1 Nm), data for right tires, a stiff damper, the model check's
// widest sweeps.
TEST(BadValuesKept, RealPartsAtTheirEdgeStillStart)
{
    const fs::path project = apptest::copyExample("kept");
    const struct {
        const char *file;
        std::vector<std::string> keys;
    } edits[] = {
        {"TestRun/Lap", {"VehicleLoad.0.mass = 300", "VehicleLoad.0.pos = 1.2 0 0.5", "VehicleLoad.0.I = 20 30 20"}},
        {"Vehicle/Compact",
         {"PowerTrain.Engine.I = 5", "PowerTrain.Clutch.Trq_max = 0.5", "SuspF.Damp_Push:\n\t0.0\t0.0\n\t5.0\t90000",
          "WheelCarrier.fl.I = 0.3 0.3 0.3 0.01 -0.02 0.01"}},
        {"Tire/Compact_MF61", {"Side = right"}},
        {"Misc/ModelCheck", {"SuspForceEl.VelForce.SuspRL.q0p = -100 100", "SuspKnC.Steering.qSteer = -0.06 0.06"}},
    };
    for (const auto &e : edits) {
        const fs::path file = project / "Data" / e.file;
        apptest::writeFile(file, apptest::withKeys(apptest::slurpFile(file), e.keys));
    }
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"-tstop", "1", "Lap"}, std::vector<std::string>{"-mc", "Lap"}}) {
        SCOPED_TRACE(args[0]);
        fs::remove_all(project / "SimOutput");
        apptest::AppProcess app(project, args);
        EXPECT_EQ(app.wait(300000), 0) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    }
    EXPECT_TRUE(
        fs::is_regular_file(project / "SimOutput" / apptest::hostDir() / "ModelCheck/SuspForceEl_VelForce.dat"));
}

} // namespace
