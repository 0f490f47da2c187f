// Inputs the models give a meaning, in the real program: each case changes keys of the example
// project's files (or of the link-axle car's of tests/data) and the run starts, ends with exit 0
// and no error, with the warning the model gives where it gives one, and does what the model
// says of the input: a model check's sweep of one number, links free about their own axis, an
// axle file of another version, carrier rates that act on nothing, axles without dampers, trailer
// hitches that lock early or have a fixed point, a trailer brake without an axle to brake.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(VQ_TEST_DATA_DIR);

// An ASCII result file of a model check: its columns by name.
std::map<std::string, std::vector<double>> readDat(const fs::path &p)
{
    std::map<std::string, std::vector<double>> col;
    std::ifstream in(p);
    EXPECT_TRUE(in.good()) << p;
    std::vector<std::string> names;
    for (std::string line; std::getline(in, line);) {
        std::istringstream s(line.rfind("#Name", 0) == 0 ? line.substr(5) : line);
        if (line.rfind("#Name", 0) == 0) {
            for (std::string n; s >> n;)
                names.push_back(n);
        } else if (!line.empty() && line[0] != '#') {
            double v;
            for (size_t i = 0; i < names.size() && s >> v; i++)
                col[names[i]].push_back(v);
        }
    }
    return col;
}

fs::path modelCheckFile(const fs::path &project, const char *name)
{
    return project / "SimOutput" / apptest::hostDir() / "ModelCheck" / (std::string(name) + ".dat");
}

struct Edit {
    const char *file; // below Data
    std::vector<std::string> keys;
};

struct Taken {
    const char *name;
    bool linkCar; // the example's test run Lap driven by the link-axle car of tests/data
    std::vector<Edit> edits;
    std::vector<std::string> args;
    const char *warning = nullptr; // the model's warning of the input
    std::function<void(const fs::path &)> check = nullptr;
};

const std::vector<std::string> kFreeLinks = {"WishUppL.Bush2Vhcl.cT = 0 0 0",  "WishUppL.Bush2Vhcl.kT = 0 0 0",
                                             "WishUppR.Bush2Vhcl.cT = 0 0 0",  "WishUppR.Bush2Vhcl.kT = 0 0 0",
                                             "SteerRodL.Bush2Vhcl.cT = 0 0 0", "SteerRodL.Bush2Vhcl.kT = 0 0 0",
                                             "SteerRodR.Bush2Vhcl.cT = 0 0 0", "SteerRodR.Bush2Vhcl.kT = 0 0 0"};

const std::vector<std::string> kTwistBeamRear = {"SuspR.Kin.0.FName = TwistBeam", "SuspR.Spring.l0 = 0.277"};

// An axle without dampers: its wheels rock on their tires as a car of maps does, their travel's
// rate staying small on the rear TwistBeam or FourLink and on the front McPherson alike.
std::vector<std::string> withoutDampers(const char *pre, std::vector<std::string> keys = {})
{
    for (const char *d : {".Damp_Push.Amplify = 0", ".Damp_Pull.Amplify = 0"})
        keys.push_back(pre + std::string(d));
    return keys;
}

void wheelRocks(const fs::path &project, const char *quantity)
{
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::vector<double> q0p = apptest::ergColumn(ergs[0], quantity);
    ASSERT_GT(q0p.size(), 500u);
    double most = 0;
    for (double v : q0p)
        most = std::max(most, std::isfinite(v) ? std::fabs(v) : INFINITY);
    EXPECT_LT(most, 0.5) << quantity << ", m/s";
}

const std::vector<std::string> kRockQuantities = {"DStore.OutQuants = Time Car.CFL.q0p Car.CRL.q0p"};

const Taken kTaken[] = {
    {"RackSweepOfOneNumberEndsAtZero",
     false,
     {{"Misc/ModelCheck", {"SuspKnC.Steering.qSteer = -0.05"}}},
     {"-mc", "Lap"},
     nullptr,
     [](const fs::path &p) {
         const auto t = readDat(modelCheckFile(p, "SuspKnC_Steering"));
         const std::vector<double> &rack = t.at("Steer.txRack"); // mm
         ASSERT_EQ(rack.size(), 101u);
         EXPECT_NEAR(rack.front(), -50, 1.5) << "in whole steering-wheel degrees";
         EXPECT_NEAR(rack.back(), 0, 1e-3);
     }},
    {"WheelSweepOfOneNumberIsIgnored",
     false,
     {{"Misc/ModelCheck", {"SuspKnC.Parallel.SuspFL.q0 = 0.05"}}},
     {"-mc", "Lap"},
     "'SuspKnC.Parallel.SuspFL.q0' = 0.05: a sweep takes two numbers, start and end; the key is ignored",
     [](const fs::path &p) {
         const auto t = readDat(modelCheckFile(p, "SuspKnC_Parallel"));
         for (double q : t.at("SuspFL.q0"))
             EXPECT_EQ(q, 0);
         EXPECT_NEAR(t.at("SuspFR.q0").front(), -80, 1e-3); // mm: the file's own sweep
     }},
    {"FourLinkLinksFreeAboutTheirOwnAxis", true, {{"Chassis/FourLink", kFreeLinks}}, {"-tstop", "5", "Lap"}},
    {"MultibodyAxleFileOfAnotherVersion",
     true,
     {{"Chassis/FourLink", {"FileIdent = Velmotra-SuspKnC-FourLink 7"}}},
     {"-tstop", "2", "Lap"}},
    {"TwistBeamCarrierRatesThatActOnNothing",
     true,
     {{"Vehicle/FourLinkCar", kTwistBeamRear},
      {"Chassis/TwistBeam", {"CarrierL.cT = -7 -3 50000", "CarrierR.kT = -1 -1 50"}}},
     {"-tstop", "2", "Lap"}},
    {"TwistBeamRearWithoutDampers",
     true,
     {{"Vehicle/FourLinkCar", withoutDampers("SuspR", kTwistBeamRear)}, {"TestRun/Lap", kRockQuantities}},
     {"-dstore", "-tstop", "6", "Lap"},
     nullptr,
     [](const fs::path &p) { wheelRocks(p, "Car.CRL.q0p"); }},
    {"FourLinkRearWithoutDampers",
     true,
     {{"Vehicle/FourLinkCar", withoutDampers("SuspR")}, {"TestRun/Lap", kRockQuantities}},
     {"-dstore", "-tstop", "6", "Lap"},
     nullptr,
     [](const fs::path &p) { wheelRocks(p, "Car.CRL.q0p"); }},
    {"McPhersonFrontWithoutDampers",
     true,
     {{"Vehicle/FourLinkCar", withoutDampers("SuspF")}, {"TestRun/Lap", kRockQuantities}},
     {"-dstore", "-tstop", "6", "Lap"},
     nullptr,
     [](const fs::path &p) { wheelRocks(p, "Car.CFL.q0p"); }},
    {"HitchStiffnessTimeOfEitherSign",
     false,
     {{"Trailer/LightTrailer", {"Hitch.nTPoints = -60"}}},
     {"-tstop", "3", "LapTrailer"}},
    {"TrapezoidHitchLockingAt63Deg",
     false,
     {{"Trailer/LightTrailer",
       {"Hitch.Kind = Trapez", "Hitch.Trapez.b1 = 0.4", "Hitch.Trapez.b2 = 0.8", "Hitch.Trapez.ab = 0.3"}}},
     {"-tstop", "3", "LapTrailer"},
     "reaches 63 deg of articulation; beyond, its hitch point stays where it is at 63 deg"},
    {"TrapezoidHitchWithoutCouplerWidth",
     false,
     {{"Trailer/LightTrailer",
       {"Hitch.Kind = Trapez", "Hitch.Trapez.b1 = 0", "Hitch.Trapez.b2 = 1", "Hitch.Trapez.ab = 0.6"}}},
     {"-tstop", "3", "LapTrailer"}},
    {"TrailerBrakeWithoutAxle", false, {{"Trailer/LightTrailer", {"nAxle = 0"}}}, {"-tstop", "3", "LapTrailer"}},
};

class TakenValues : public testing::TestWithParam<Taken> {};

TEST_P(TakenValues, StartAndRunAsTheModelsSay)
{
    const Taken &c = GetParam();
    const fs::path project = apptest::copyExample(std::string("taken-") + c.name);
    if (c.linkCar) {
        apptest::writeFile(project / "Data/Vehicle/FourLinkCar", apptest::slurpFile(kData / "vehicle/FourLinkCar"));
        fs::create_directories(project / "Data/Chassis");
        for (const char *axle : {"McPherson", "FourLink", "TwistBeam"})
            apptest::writeFile(project / "Data/Chassis" / axle,
                               apptest::slurpFile(kData / "chassis/Data/Chassis" / axle));
        const fs::path lap = project / "Data/TestRun/Lap";
        apptest::writeFile(lap, apptest::withKeys(apptest::slurpFile(lap), {"Vehicle = FourLinkCar"}));
    }
    for (const Edit &e : c.edits) {
        const fs::path file = project / "Data" / e.file;
        apptest::writeFile(file, apptest::withKeys(apptest::slurpFile(file), e.keys));
    }
    apptest::AppProcess app(project, c.args);
    EXPECT_EQ(app.wait(300000), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    if (c.warning != nullptr) {
        const size_t at = log.find(c.warning);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.compare(log.rfind('\n', at) + 1, 7, "WARNING"), 0) << log;
    }
    if (c.check)
        c.check(project);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenValues, testing::ValuesIn(kTaken),
                         [](const testing::TestParamInfo<Taken> &i) { return std::string(i.param.name); });

} // namespace

namespace {

// A separate KnC file may name a legacy mapping file: the rear axle drives as with the legacy file
// named by the vehicle itself.
TEST(TakenValuesKnC, SeparateKnCFileNamingALegacyMappingFile)
{
    std::map<std::string, std::vector<double>> results[2];
    const char *named[2] = {"KnC_LegacyRear", "KnC_NamesLegacyRear"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(named[i]);
        const fs::path project = apptest::copyExample(std::string("knclegacy-") + named[i]);
        fs::create_directories(project / "Data/Chassis");
        for (const char *f : {"KnC_LegacyRear", "KnC_NamesLegacyRear"})
            fs::copy_file(kData / "chassis/Data/Chassis" / f, project / "Data/Chassis" / f);
        const fs::path car = project / "Data/Vehicle/Compact", lap = project / "Data/TestRun/Lap";
        apptest::writeFile(
            car, apptest::withKeys(apptest::slurpFile(car),
                                   {std::string("SuspR.Kin.0.FName = ") + named[i], "SuspR.Spring.l0 = 0.45"}));
        apptest::writeFile(lap, apptest::withKeys(apptest::slurpFile(lap),
                                                  {"DStore.OutQuants = Time Car.CRL.tz Car.CRR.ry Car.FzRL Vhcl.v"}));
        apptest::AppProcess app(project, {"-dstore", "-tstop", "3", "Lap"});
        ASSERT_EQ(app.wait(300000), 0) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
        ASSERT_EQ(ergs.size(), 1u);
        for (const char *q : {"Time", "Car.CRL.tz", "Car.CRR.ry", "Car.FzRL", "Vhcl.v"})
            results[i][q] = apptest::ergColumn(ergs[0], q);
    }
    for (const auto &[name, values] : results[0]) {
        ASSERT_GT(values.size(), 100u) << name;
        EXPECT_EQ(results[1][name], values) << name;
    }
}

} // namespace
