// The multibody axle kinds in the real program at the edges of what their data hold: each kind's
// test car of tests/data with the explicit integrator and its default rate search, in the static
// and the map mode, with bushings ten times softer and thirty times stiffer; the steered kinds on a
// steering ramp far past their rack's range; the example Compact with a DoubleWishbone front axle
// set up as its documentation says, with a spring that cannot carry it, a stiff damper on a
// steering ramp and a launch with the explicit integrator; and rates no start can afford.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

using namespace linkcar;

const fs::path kData = fs::path(VQ_TEST_DATA_DIR);

// A kind's test car: the vehicle of tests/data it drives, where its axle sits, the vehicle's keys
// that put the kind there and the other axle files the vehicle names; the quantities' first word.
struct KindCar {
    const char *kind;
    const char *vehicle;
    const char *module;                   // "SuspF" or "SuspR"
    std::vector<std::string> vehicleKeys; // "key = value" in place of the vehicle's own
    std::vector<const char *> others;
    const char *word;
};

const KindCar kCars[] = {
    {"McPherson", "McPhersonCar", "SuspF", {}, {}, "McPherson"},
    {"McPhersonExtend", "McPhersonCar", "SuspF", {"SuspF.Kin.0.FName = McPhersonExtend"}, {}, "McPherson"},
    {"TwistBeam",
     "FourLinkCar",
     "SuspR",
     {"SuspR.Kin.0.FName = TwistBeam", "SuspR.Spring.l0 = 0.277"},
     {"McPherson"},
     "TwistBeam"},
    {"TwistBeamExtend",
     "FourLinkCar",
     "SuspR",
     {"SuspR.Kin.0.FName = TwistBeamExtend", "SuspR.Spring.l0 = 0.277"},
     {"McPherson"},
     "TwistBeam"},
    {"FourLink", "FourLinkCar", "SuspR", {}, {"McPherson"}, "FourLink"},
    {"FourLinkExtend", "FourLinkCar", "SuspR", {"SuspR.Kin.0.FName = FourLinkExtend"}, {"McPherson"}, "FourLink"},
    {"DoubleWishbone", "DoubleWishboneCar", "SuspF", {}, {"FourLink"}, "DoubleWishbone"},
    {"DoubleWishboneExtend",
     "McPhersonCar",
     "SuspF",
     {"SuspF.Kin.0.FName = DoubleWishboneExtend", "SuspF.Spring.l0 = 0.525"},
     {},
     "DoubleWishbone"},
};

// Every bushing stiffness of an axle file ("...c_x = v") scaled so that the softest becomes soft
// (soft > 0) or the stiffest stiff.
std::string scaledBushings(const std::string &text, double soft, double stiff)
{
    std::vector<std::string> lines;
    double lo = INFINITY, hi = 0;
    std::istringstream in(text);
    auto isStiffness = [](const std::string &key) {
        return key.size() > 4 && key.compare(key.size() - 4, 3, ".c_") == 0;
    };
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos && isStiffness(line.substr(0, eq))) {
            const double c = std::atof(line.c_str() + eq + 3);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        lines.push_back(line);
    }
    const double f = soft > 0 ? soft / lo : stiff / hi;
    std::string out;
    for (std::string &line : lines) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos && isStiffness(line.substr(0, eq))) {
            char v[64];
            snprintf(v, sizeof v, "%g", f * std::atof(line.c_str() + eq + 3));
            line = line.substr(0, eq) + " = " + v;
        }
        out += line + "\n";
    }
    return out;
}

// The project's step, result file and test run "Run" as addRun makes them, driven by hand unless the
// test run's keys give a longitudinal task of their own.
void addTestRun(const fs::path &project, const std::string &vehicle, const std::string &quantities,
                const std::string &testRunKeys)
{
    addRun(project, vehicle, quantities, "");
    const bool ownLongDyn = testRunKeys.find("DrivMan.0.LongDyn") != std::string::npos;
    apptest::addTestRun(project, "Run",
                        "Vehicle = " + vehicle + "\nDrivMan.nDMan = 1\n" +
                            (ownLongDyn ? "" : "DrivMan.0.LongDyn = Manual\n") + testRunKeys);
}

// The kind's car with keys in place of its axle file's own (the file's text made by edit), a
// test run's keys and the program's options; a long drive stores only the quantities given, every
// tenth of a second.
AppRun runKindCar(const KindCar &c, const std::string &tag, const std::vector<std::string> &axleKeys,
                  const std::string &testRunKeys, const std::vector<std::string> &options = {},
                  std::string (*edit)(const std::string &) = nullptr, const std::string &sparseQuantities = "")
{
    const fs::path project = apptest::copyExample(std::string(c.kind) + tag);
    const std::string vehicle = apptest::slurpFile(kData / "vehicle" / c.vehicle);
    apptest::writeFile(project / "Data/Vehicle" / c.vehicle, apptest::withKeys(vehicle, c.vehicleKeys));
    std::string axle = apptest::slurpFile(kData / "chassis/Data/Chassis" / c.kind);
    if (edit != nullptr)
        axle = edit(axle);
    apptest::writeFile(project / "Data/Chassis" / c.kind, apptest::withKeys(axle, axleKeys));
    for (const char *o : c.others)
        apptest::writeFile(project / "Data/Chassis" / o, apptest::slurpFile(kData / "chassis/Data/Chassis" / o));
    addTestRun(project, c.vehicle, std::string(c.word) + ".* Steer.*", testRunKeys);
    if (!sparseQuantities.empty())
        apptest::writeFile(project / "Data/Config/SimParameters",
                           "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                           "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.1\nDStore.OutQuants = Time " +
                               sparseQuantities + "\n");
    return runProject(project, options, false);
}

std::string q(const KindCar &c, const char *rest)
{
    return std::string(c.word) + "." + c.module + "." + rest;
}

double peakOf(const std::vector<double> &v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::isfinite(x) ? std::fabs(x) : INFINITY);
    return m;
}

const char *const kStand = "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 3\nDrivMan.0.LatDyn = Step 0\n";

// Standing, the car stays where its start put it.
void expectStands(const AppRun &r, double seconds)
{
    expectClean(r);
    const std::vector<double> t = r.column("Time"), z = r.column("Car.Fr1.tz");
    ASSERT_FALSE(t.empty());
    EXPECT_GT(t.back(), seconds - 0.02);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 2e-3) << "m";
}

class KindCars : public ::testing::TestWithParam<KindCar> {};

// With the explicit integrator and the default rate search: ten seconds standing, and the drive
// straight ahead into a steering step.
TEST_P(KindCars, ExplicitWithTheDefaultSearchStandsAndTakesTheStep)
{
    const KindCar &c = GetParam();
    const AppRun rest = runKindCar(c, "mvRest", {"Integrator = Explicit"},
                                   "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Step 0\n");
    expectStands(rest, 10);
    const AppRun step = runKindCar(c, "mvStep", {"Integrator = Explicit"},
                                   "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                                   "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n");
    expectClean(step);
    const std::vector<double> yaw = step.column("Car.YawRate");
    ASSERT_GT(yaw.size(), 390u);
    EXPECT_GT(yaw.back(), 0.3) << "rad/s: it turns";
    EXPECT_LT(peakOf(step.column("Car.ay")), 12) << "m/s^2";
}

// The static and the map mode start and stand.
TEST_P(KindCars, StaticAndMapModesStartAndStand)
{
    const KindCar &c = GetParam();
    for (const char *mode : {"Stat", "Map"}) {
        SCOPED_TRACE(mode);
        expectStands(runKindCar(c, mode, {std::string("CalcMode = ") + mode}, kStand), 3);
    }
}

// The maps build with bushings from 1e5 N/m (the softest of the file's made so, the others in
// proportion) to 1e8 N/m (the stiffest so), and the car stands on them.
TEST_P(KindCars, MapsBuildWithSoftAndStiffBushings)
{
    const KindCar &c = GetParam();
    const AppRun soft = runKindCar(c, "soft", {},
                                   "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.5\n"
                                   "DrivMan.0.LatDyn = Step 0\n",
                                   {}, [](const std::string &t) { return scaledBushings(t, 1e5, 0); });
    expectStands(soft, 0.5);
    const AppRun stiff = runKindCar(c, "stiff", {},
                                    "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.5\n"
                                    "DrivMan.0.LatDyn = Step 0\n",
                                    {}, [](const std::string &t) { return scaledBushings(t, 0, 1e8); });
    expectStands(stiff, 0.5);
}

// A substep rate of a thousand million would hold the start in its search for good: the key is
// refused at once, naming the key and the file.
TEST_P(KindCars, UnaffordableRatesAreRefusedNamingKeyAndFile)
{
    const KindCar &c = GetParam();
    for (const std::vector<std::string> &keys :
         {std::vector<std::string>{"OSRate = 1000000000"},
          std::vector<std::string>{"Integrator = Explicit", "DynOSRate.OSRateMax = 1000000000"}}) {
        SCOPED_TRACE(keys.back());
        const AppRun r = runKindCar(c, "rate", keys, kStand);
        EXPECT_NE(r.exitCode, 0);
        const std::string key = keys.back().substr(0, keys.back().find(" = "));
        EXPECT_NE(r.log.find("'" + key + "' = 1000000000 must be"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find(std::string("Data/Chassis/") + c.kind + "'"), std::string::npos) << r.log;
    }
}

// The value of a key in an infofile's text ("key = value"); empty when it is not there.
std::string valueOf(const std::string &text, const std::string &key)
{
    const std::string k = "\n" + key + " = ";
    const size_t at = text.find(k);
    return at == std::string::npos ? "" : text.substr(at + k.size(), text.find('\n', at + k.size()) - at - k.size());
}

// The prefix of the first key of the text that ends in the suffix, its dot kept ("WishLowL.BushF2Vhcl." for
// ".k").
std::string firstPrefix(const std::string &text, const std::string &suffix)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        if (eq != std::string::npos && eq >= suffix.size() &&
            line.compare(eq - suffix.size(), suffix.size(), suffix) == 0)
            return line.substr(0, eq - suffix.size() + 1);
    }
    ADD_FAILURE() << "no key ending in " << suffix;
    return "";
}

// The first key of the text that starts and ends so.
std::string firstKey(const std::string &text, const std::string &start, const std::string &end)
{
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find(" = "));
        if (key.size() < line.size() && key.rfind(start, 0) == 0 && key.size() >= end.size() &&
            key.compare(key.size() - end.size(), end.size(), end) == 0)
            return key;
    }
    ADD_FAILURE() << "no key " << start << "..." << end;
    return "";
}

// A point "x y z" moved by dx along x.
std::string shifted(const std::string &point, double dx)
{
    std::istringstream in(point);
    double x = 0, y = 0, z = 0;
    in >> x >> y >> z;
    std::ostringstream out;
    out << x + dx << " " << y << " " << z;
    return out.str();
}

// Data every kind's file can hold and no start can use: refused, naming the key and the file.
TEST_P(KindCars, RefusesBadDataNamingKeyAndFile)
{
    const KindCar &c = GetParam();
    const std::string kind = c.kind, text = apptest::slurpFile(kData / "chassis/Data/Chassis" / c.kind);
    const std::string bushing = firstPrefix(text, ".k"), stiffness = firstPrefix(text, ".c_x") + "c_x";
    const std::string joint = firstKey(text, "CarrierL.Joint2", ".pos");
    struct Case {
        std::vector<std::string> keys;
        std::string named;          // the key the message names
        bool mayStart = false;      // legal data some kinds can use: refused or not, never unnamed
        const char *says = nullptr; // and what the message says of it
    };
    std::vector<Case> cases = {
        {{"CarrierL.mass = 0"}, "CarrierL.mass"},
        {{"CarrierL.I = 0.1 -0.5 0.1"}, "CarrierL.I"},
        {{"DamperFrcL_Low.pos = " + valueOf(text, "DamperFrcL_Upp.pos")}, "DamperFrcL_Upp.pos"},
        {{"DamperFrcL_Low.pos = 0.1 inf 0.2"}, "DamperFrcL_Low.pos", false, "not a finite number"},
        {{bushing + "k = 100 -100 100"}, bushing + "k"},
        {{bushing + "cT = -1 0 0"}, bushing + "cT"},
        {{stiffness + ":\n\t0.001 1000"}, stiffness},
        {{"Cfg.nSteps_qComp = 16"}, "Cfg.nSteps_qComp"},
        {{"Cfg.nSteps_Frc = 100001"}, "Cfg.nSteps_Frc"},
        {{"Cfg.qComp_max = 1e300"}, "Cfg.qComp_max"},
        {{"Cfg.Frc_max = 0"}, "Cfg.Frc_max"},
        // A stiffness far past any bushing's, a characteristic that holds nothing, a mass or an
        // inertia no link has, a point a world away, a wheel on its side: refused by their key
        // before any map is made. A carrier joint 50 m ahead leaves some kinds an axle (their
        // maps clipped where it folds), others none.
        {{stiffness + " = 1e15"}, stiffness, false, "stiffer than any bushing"},
        {{stiffness + ":\n\t-0.01 100\n\t0.01 100"}, stiffness, false, "it is flat"},
        {{bushing + "k = 1e15 1e15 1e15"}, bushing + "k", false, "more than any bushing's"},
        {{"CarrierL.mass = 1e12"}, "CarrierL.mass", false, "at most 10000 kg"},
        {{"CarrierL.I = 0.1"}, "CarrierL.I", false, "must be 3 or 6 finite numbers"},
        {{"CarrierR.I = inf inf inf"}, "CarrierR.I", false, "must be 3 or 6 finite numbers"},
        {{joint + " = 1e15 1e15 1e15"}, joint, false, "lies farther than 1000 m"},
        {{"CarrierL.StaticCamber = 90"}, "CarrierL.StaticCamber", false, "must be from -60 to 60 deg"},
        {{"FileIdent = Velmotra-SuspKnC-Bogus 1"}, "FileIdent"},
        {{joint + " = " + shifted(valueOf(text, joint), 50)}, "*.pos", true},
    };
    if (kind.rfind("TwistBeam", 0) == 0) {
        cases.push_back(
            {{"TrailArmL.Bush2Vhcl.pos = " + valueOf(text, "CarrierL.Joint2TrailArm.pos")}, "TrailArmL.Bush2Vhcl.pos"});
        cases.push_back({{"TrailArmR.mass = -3"}, "TrailArmR.mass"});
    }
    // A link of no length carries no force along it: the tie rod and the stabilizer link.
    if (!valueOf(text, "SteerRodL.Bush2StrRack.pos").empty()) {
        cases.push_back({{"CarrierL.Joint2StrRod.pos = " + valueOf(text, "SteerRodL.Bush2StrRack.pos")},
                         "CarrierL.Joint2StrRod.pos",
                         false,
                         "a tie rod of no length"});
        cases.push_back({{"StabiLinkR.Bush2WC.pos = " + valueOf(text, "StabiBarR.Joint2StLink.pos")},
                         "StabiBarR.Joint2StLink.pos",
                         false,
                         "a stabilizer link of no length"});
    }
    // A link whose bushing sits on its carrier joint, a wishbone bushing on the ball joint: no direction,
    // a locked corner.
    if (kind.rfind("FourLink", 0) == 0)
        cases.push_back({{"WishUppL.Bush2Vhcl.pos = " + valueOf(text, "CarrierL.Joint2WishUpp.pos")},
                         "CarrierL.Joint2WishUpp.pos",
                         false,
                         "an upper link of no length"});
    if (kind.rfind("McPherson", 0) == 0)
        cases.push_back({{"WishLowL.BushF2Sub.pos = " + valueOf(text, "CarrierL.Joint2Wish.pos")},
                         "CarrierL.Joint2Wish.pos",
                         false,
                         "a wishbone arm of no length"});
    if (kind.rfind("DoubleWishbone", 0) == 0) {
        const std::string lowF = kind == "DoubleWishbone" ? "WishLowL.BushF2Vhcl.pos" : "WishLowL.BushF2Sub.pos";
        cases.push_back({{lowF + " = " + valueOf(text, "CarrierL.Joint2WishLow.pos")},
                         "CarrierL.Joint2WishLow.pos",
                         false,
                         "a lower wishbone arm of no length"});
        cases.push_back({{"WishUppR.BushR2Vhcl.pos = " + valueOf(text, "CarrierR.Joint2WishUpp.pos")},
                         "CarrierR.Joint2WishUpp.pos",
                         false,
                         "an upper wishbone arm of no length"});
    }
    // A spring's upper point mirrored through the vehicle's origin: the car finds no equilibrium on it,
    // and says what shapes one and where.
    if (kind.rfind("DoubleWishbone", 0) == 0) {
        std::istringstream in(valueOf(text, "SpringFrcL_Upp.pos"));
        double x = 0, y = 0, z = 0;
        in >> x >> y >> z;
        std::ostringstream out;
        out << -x << " " << -y << " " << -z;
        cases.push_back({{"SpringFrcL_Upp.pos = " + out.str()}, "Susp*.Spring", false, "vehicle data set '"});
    }
    if (kind == "McPhersonExtend" || kind == "FourLinkExtend") {
        cases.push_back({{"Subframe.mass = 0"}, "Subframe.mass"});
        cases.push_back({{"Subframe.I = 1 1 -0.5"}, "Subframe.I"});
    }
    if (kind == "DoubleWishboneExtend")
        cases.push_back({{"SteerBox.mass = -3"}, "SteerBox.mass"});
    for (const Case &k : cases) {
        SCOPED_TRACE(k.keys[0]);
        const AppRun r = runKindCar(c, "bad", k.keys,
                                    "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.1\n"
                                    "DrivMan.0.LatDyn = Step 0\n");
        if (k.mayStart && r.exitCode == 0)
            continue;
        EXPECT_NE(r.exitCode, 0);
        const size_t at = r.log.find("'" + k.named + "'");
        ASSERT_NE(at, std::string::npos) << r.log;
        const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
        EXPECT_NE(line.find("Data/Chassis/" + kind + "'"), std::string::npos) << line;
        if (k.says != nullptr) {
            EXPECT_NE(line.find(k.says), std::string::npos) << line;
        }
    }
}

// A weight of 0 for the implicit steps makes the axle's accelerations no numbers at once: the message
// names 'dano' first. The McPherson kinds weigh their steps by 1 and read no 'dano'.
TEST_P(KindCars, ImplicitStepsWeightedBelowWhereTheyHoldNameTheWeight)
{
    const KindCar &c = GetParam();
    const AppRun r = runKindCar(c, "dano", {"dano = 0"},
                                "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.1\nDrivMan.0.LatDyn = Step 0\n");
    if (std::string(c.word) == "McPherson") {
        expectClean(r);
        return;
    }
    EXPECT_NE(r.exitCode, 0);
    // Where the car's body equations see the numbers first (as in an unoptimised build), they end the
    // run before the axle's watch does.
    const size_t at = r.log.find("Model instability detected at T=0: the " + std::string(c.kind) + " axle");
    if (at == std::string::npos) {
        EXPECT_NE(r.log.find("cannot be integrated at t = 0.000 s"), std::string::npos) << r.log;
        return;
    }
    const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
    EXPECT_NE(line.find("'dano' = 0 weights its implicit steps outside 0.5 to 1"), std::string::npos) << line;
    EXPECT_NE(line.find("Data/Chassis/" + std::string(c.kind) + "'"), std::string::npos) << line;
}

// A body of no inertia turns with its joints as the equations give it: standing, the car does as
// with the file's own inertias. One of an inertia past any link's is taken with a warning naming key
// and file.
TEST_P(KindCars, InertiasOfNoneAndPastAnyLinksAreTaken)
{
    const KindCar &c = GetParam();
    const AppRun base = runKindCar(c, "ownInertia", {}, kStand);
    const AppRun none = runKindCar(c, "noInertia", {"CarrierR.I = 0 0 0"}, kStand);
    const AppRun big = runKindCar(c, "bigInertia", {"CarrierL.I = 1e5 1e5 1e5"}, kStand);
    for (const AppRun *r : {&base, &none, &big})
        expectClean(*r);
    const std::vector<double> z = base.column("Car.Fr1.tz");
    ASSERT_GT(z.size(), 100u);
    const std::vector<double> zNone = none.column("Car.Fr1.tz");
    ASSERT_EQ(zNone.size(), z.size());
    double most = 0;
    for (size_t i = 0; i < z.size(); i++)
        most = std::max(most, std::fabs(zNone[i] - z[i]));
    EXPECT_LT(most, 1e-4) << "m";
    const std::string said = "'CarrierL.I' = 100000 100000 100000: a moment of inertia past 10000 kg m^2";
    const size_t at = big.log.find(said);
    ASSERT_NE(at, std::string::npos) << big.log;
    EXPECT_EQ(big.log.compare(big.log.rfind('\n', at) + 1, 7, "WARNING"), 0) << big.log;
    EXPECT_NE(big.log.find(std::string("Data/Chassis/") + c.kind + "'", at), std::string::npos) << big.log;
}

// The car's equations move the wheel's unsprung body with its compression whatever the axle's
// kind: a wheel whose mass and carrier's mass are both 0 is refused by the vehicle's keys, though
// the axle's own bodies have their masses.
TEST_P(KindCars, AWheelWithoutUnsprungMassIsRefusedByTheVehiclesKeys)
{
    KindCar c = GetParam();
    const std::string pos = std::string(c.module) == "SuspF" ? "fl" : "rl";
    c.vehicleKeys.push_back("Wheel." + pos + ".mass = 0");
    c.vehicleKeys.push_back("WheelCarrier." + pos + ".mass = 0");
    const AppRun r = runKindCar(c, "unsprung", {},
                                "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.1\nDrivMan.0.LatDyn = Step 0\n");
    EXPECT_NE(r.exitCode, 0);
    const std::string named = "'Wheel." + pos + ".mass' = 0, 'WheelCarrier." + pos + ".mass' = 0, file '";
    const size_t at = r.log.find(named);
    ASSERT_NE(at, std::string::npos) << r.log;
    const std::string line = r.log.substr(at, r.log.find('\n', at) - at);
    EXPECT_NE(line.find(std::string("Data/Vehicle/") + c.vehicle + "'"), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(Kinds, KindCars, ::testing::ValuesIn(kCars),
                         [](const ::testing::TestParamInfo<KindCar> &p) { return std::string(p.param.kind); });

// The steered kinds on a ramp of the steering wheel to four turns at walking pace: the rack stops
// at the maps' limit (the axle file's "Cfg.qSteer_max") and says so once, naming the axle, its
// file and the key; no road wheel turns past 90 degrees. At the start the axle says that the
// steering can ask for more rack than its maps span.
class SteeredKindCars : public ::testing::TestWithParam<KindCar> {};

TEST_P(SteeredKindCars, RackStopsAtTheMapsLimit)
{
    const KindCar &c = GetParam();
    const double limit = 0.04;
    const AppRun r = runKindCar(c, "ramp", {"Cfg.qSteer_max = 0.04"},
                                "DrivMan.Init.Velocity = 5\nDrivMan.0.TimeLimit = 7\n"
                                "DrivMan.0.LongDyn = VelControl 5\nDrivMan.0.LatDyn = Step 1440 0.5 6 abs 0\n");
    expectClean(r);
    const std::string warning = std::string(c.kind) + " axle of " + c.module;
    size_t at = r.log.find("rack held at");
    ASSERT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("rack held at", at + 1), std::string::npos) << "once";
    const std::string line = r.log.substr(r.log.rfind('\n', at) + 1, r.log.find('\n', at) - r.log.rfind('\n', at));
    EXPECT_NE(line.find("WARNING"), std::string::npos) << line;
    EXPECT_NE(line.find(warning), std::string::npos) << line;
    EXPECT_NE(line.find("'Cfg.qSteer_max'"), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("Data/Chassis/") + c.kind), std::string::npos) << line;
    EXPECT_NE(r.log.find("more rack than"), std::string::npos) << r.log;
    const std::vector<double> rack = r.column(q(c, "StrRack.t_y")), steer = r.column("Steer.L.q");
    ASSERT_GT(rack.size(), 690u);
    ASSERT_EQ(steer.size(), rack.size());
    EXPECT_GT(steer.back(), 0.2) << "m: the steering asked for five times the range";
    EXPECT_NEAR(peakOf(rack), limit, 1e-9);
    for (const char *w : {"FL", "FR"})
        EXPECT_LT(peakOf(r.column(std::string("Car.C") + w + ".rz")), 0.5 * M_PI) << w;
}

// The steered kinds on their own files' maps, the steering wheel turned at 10 deg/s to four turns
// at 5 km/h for 150 s: the rack is held at the maps' end and the car drives on (the
// DoubleWishboneExtend rolled over at 0.07 m of rack, the road wheels at 30 deg, where the design
// position's Jacobian of its implicit integrator no longer held its tie rods and wishbones).
TEST_P(SteeredKindCars, HoldsTheRackAtItsEndAndDrivesOnOnARampToFourTurns)
{
    const KindCar &c = GetParam();
    const std::string own = valueOf(apptest::slurpFile(kData / "chassis/Data/Chassis" / c.kind), "Cfg.qSteer_max");
    const double limit = own.empty() ? 0.08 : std::atof(own.c_str());
    const AppRun r = runKindCar(c, "turns", {},
                                "DrivMan.Init.Velocity = 5\nDrivMan.0.TimeLimit = 150\n"
                                "DrivMan.0.LongDyn = VelControl 5\nDrivMan.0.LatDyn = Step 1440 1 144\n",
                                {}, nullptr, "Car.Roll Car.v Steer.L.q " + q(c, "StrRack.t_y"));
    expectClean(r);
    EXPECT_NE(r.log.find("rack held at"), std::string::npos) << r.log;
    const std::vector<double> t = r.column("Time"), rack = r.column(q(c, "StrRack.t_y"));
    ASSERT_FALSE(t.empty());
    ASSERT_EQ(rack.size(), t.size());
    EXPECT_GT(t.back(), 149.9) << "s";
    EXPECT_NEAR(peakOf(rack), limit, 1e-6) << "m, stored in single precision";
    EXPECT_NEAR(std::fabs(rack.back()), limit, 1e-6) << "held to the end";
    EXPECT_GT(r.column("Steer.L.q").back(), 0.2) << "m: the steering asks for far more";
    EXPECT_LT(peakOf(r.column("Car.Roll")), 0.1) << "rad";
    EXPECT_GT(r.column("Car.v").back(), 1) << "m/s: it drives on";
}

INSTANTIATE_TEST_SUITE_P(Kinds, SteeredKindCars, ::testing::Values(kCars[0], kCars[1], kCars[6], kCars[7]),
                         [](const ::testing::TestParamInfo<KindCar> &p) { return std::string(p.param.kind); });

// The axle file's text with every point (".pos", ".pntaxis", ".pntplane") moved by dx, and dy
// towards the car's middle: the same axle for wheels that stand elsewhere.
std::string movedAxle(const std::string &text, double dx, double dy)
{
    std::string out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const size_t eq = line.find(" = ");
        const std::string key = eq != std::string::npos ? line.substr(0, eq) : "";
        double x, y, z;
        if (key.find('.') != std::string::npos &&
            (key.rfind(".pos") == key.size() - 4 || key.rfind(".pntaxis") == key.size() - 8 ||
             key.rfind(".pntplane") == key.size() - 9) &&
            sscanf(line.c_str() + eq + 3, "%lf %lf %lf", &x, &y, &z) == 3) {
            char moved[96];
            snprintf(moved, sizeof moved, " = %.6g %.6g %.6g", x + dx, y > 0 ? y - dy : y + dy, z);
            line = key + moved;
        }
        out += line + "\n";
    }
    return out;
}

// The example Compact with the DoubleWishbone front axle of tests/data, its vehicle changed as the
// documentation says: the axle file named, the map kinematics dropped; the spring's unloaded
// length given (none when empty). The axle, drawn for front wheels at x = 1.9, y = +-1.0, moves
// to the Compact's at x = 2.7, y = +-0.75.
fs::path compactProject(const std::string &tag, const std::string &springL0, const std::vector<std::string> &axleKeys,
                        const std::vector<std::string> &vehicleKeys)
{
    const fs::path project = apptest::copyExample("Compact" + tag);
    std::string out;
    std::istringstream in(apptest::slurpFile(project / "Data/Vehicle/Compact"));
    for (std::string line; std::getline(in, line);)
        if (line.rfind("SuspF.Kin.0.", 0) != 0 && line.rfind("SuspF.Spring.l0 ", 0) != 0)
            out += line + "\n";
    std::vector<std::string> keys = {"SuspF.Kin.0.FName = DoubleWishbone"};
    if (!springL0.empty())
        keys.push_back("SuspF.Spring.l0 = " + springL0);
    keys.insert(keys.end(), vehicleKeys.begin(), vehicleKeys.end());
    apptest::writeFile(project / "Data/Vehicle/Compact", apptest::withKeys(out, keys));
    apptest::writeFile(
        project / "Data/Chassis/DoubleWishbone",
        apptest::withKeys(movedAxle(apptest::slurpFile(kData / "chassis/Data/Chassis/DoubleWishbone"), 0.8, 0.25),
                          axleKeys));
    return project;
}

AppRun runCompact(const std::string &tag, const std::string &springL0, const std::vector<std::string> &axleKeys,
                  const std::string &testRunKeys, const std::vector<std::string> &vehicleKeys = {})
{
    const fs::path project = compactProject(tag, springL0, axleKeys, vehicleKeys);
    addTestRun(project, "Compact", "DoubleWishbone.*", testRunKeys);
    return runProject(project, {}, false);
}

// The example's spring, 0.1 m long unloaded, pulls at the design position: the start is refused,
// naming the spring's keys and the length that holds the car; with that length the car stands at
// the design position.
TEST(CompactWithDoubleWishbone, StartWithASpringThatCannotCarryIsRefusedNamingTheLengthThatWould)
{
    const AppRun r = runCompact("short", "0.1", {}, kStand);
    EXPECT_NE(r.exitCode, 0);
    const size_t at = r.log.find("'SuspF.Spring.l0' = 0.1 m");
    ASSERT_NE(at, std::string::npos) << r.log;
    const size_t from = r.log.rfind('\n', at) + 1;
    const std::string line = r.log.substr(from, r.log.find('\n', at) - from);
    EXPECT_NE(line.find("'SuspF.Spring'"), std::string::npos) << line;
    const size_t hold = line.rfind("'SuspF.Spring.l0' = ");
    ASSERT_NE(hold, line.find("'SuspF.Spring.l0' = ")) << line;
    const double l0 = std::atof(line.c_str() + hold + strlen("'SuspF.Spring.l0' = "));
    EXPECT_NE(line.find("(vehicle data set '"), std::string::npos) << line;
    EXPECT_NE(line.find("Data/Vehicle/Compact')"), std::string::npos) << line;
    // By hand: 21 kN/m on a lever of 0.66, the front wheel's 3.35 kN of the car's weight and the
    // spring 0.377 m long at the design position.
    EXPECT_NEAR(l0, 0.578, 0.01) << line;
    EXPECT_EQ(r.log.find("Roll angle too high"), std::string::npos) << r.log;

    char fit[32];
    snprintf(fit, sizeof fit, "%.4f", l0);
    const AppRun held = runCompact("fit", fit, {}, kStand);
    expectStands(held, 3);
    for (const char *w : {"FL", "FR"})
        EXPECT_LT(std::fabs(held.column(std::string("Car.C") + w + ".q0").back()), 0.01) << w;
    EXPECT_EQ(held.log.find("stop ("), std::string::npos) << "no stop carries the car at rest: " << held.log;
}

// With the spring that holds it, the Compact on the DoubleWishbone front drives the example's
// laps and stops at the station.
TEST(CompactWithDoubleWishbone, FittingSpringDrivesTheLaps)
{
    const fs::path project = compactProject("lap", "0.5775", {}, {});
    apptest::writeFile(project / "Data/TestRun/Run", apptest::slurpFile(project / "Data/TestRun/Lap"));
    const AppRun r = runProject(project, {}, false);
    expectClean(r);
    EXPECT_NE(r.log.find("Lap 2: "), std::string::npos) << r.log;
    const size_t end = r.log.find("SIM_END\tRun\t");
    ASSERT_NE(end, std::string::npos) << r.log;
    const size_t m = r.log.find('\t', r.log.find('\t', end + 8) + 1);
    EXPECT_NEAR(std::atof(r.log.c_str() + m + 1), 1600, 5) << "m: at the station";
}

// Without the spring's unloaded length the start names the key and the vehicle's file; with a
// spring 3 cm short of the one that holds the car, the wheels sink onto their bump stops (touching
// here 2 cm above the design position) and the start warns of both, naming the stop's keys.
TEST(CompactWithDoubleWishbone, MissingOrShortSpringLengthIsNamed)
{
    const AppRun none = runCompact("nol0", "", {}, kStand);
    EXPECT_NE(none.exitCode, 0);
    const size_t at = none.log.find("'SuspF.Spring.l0'");
    ASSERT_NE(at, std::string::npos) << none.log;
    const std::string line = none.log.substr(at, none.log.find('\n', at) - at);
    EXPECT_NE(line.find("Data/Vehicle/Compact'"), std::string::npos) << line;

    const AppRun shortSpring = runCompact("short3cm", "0.5475", {}, kStand, {"SuspF.Buf_Push.tz0 = 0.02"});
    expectClean(shortSpring);
    const size_t warn =
        shortSpring.log.find("the front left and front right wheels on their bump stops ('SuspF.Buf_Push', touching at "
                             "'SuspF.Buf_Push.tz0')");
    ASSERT_NE(warn, std::string::npos) << shortSpring.log;
    EXPECT_EQ(shortSpring.log.compare(shortSpring.log.rfind('\n', warn) + 1, 7, "WARNING"), 0);
    EXPECT_NE(shortSpring.log.find("(vehicle data set './Data/Vehicle/Compact')", warn), std::string::npos);
    EXPECT_EQ(shortSpring.log.find("SuspR.Buf_"), std::string::npos) << "the rear rests on its springs";
    EXPECT_GT(shortSpring.column("Car.CFL.q0").back(), 0.02) << "m: beyond the stop's touching point";
}

// A stiff damper, 24 kN s/m, on the Compact's DoubleWishbone front at 56 km/h while the steering
// wheel turns to 360 degrees: the car stays physical (or the run ends naming the axle and the
// damper's key), never an exit 0 with lateral accelerations no tire gives.
TEST(CompactWithDoubleWishbone, StiffDamperOnASteeringRampStaysPhysical)
{
    const AppRun r =
        runCompact("damper", "0.5775", {},
                   "DrivMan.Init.Velocity = 56\nDrivMan.0.TimeLimit = 10\n"
                   "DrivMan.0.LongDyn = VelControl 56\nDrivMan.0.LatDyn = Step 360 0.5 9 abs 0\n",
                   {"SuspF.Damp_Push:\n\t0.0\t0.0\n\t1.0\t24000.0", "SuspF.Damp_Pull:\n\t0.0\t0.0\n\t1.0\t24000.0"});
    if (r.exitCode == 0) {
        EXPECT_LT(peakOf(r.column("Car.ay")), 12) << "m/s^2";
        EXPECT_LT(peakOf(r.column("Car.DampFL.Frc")), 2e4) << "N";
    } else {
        EXPECT_NE(r.log.find("DoubleWishbone axle of SuspF"), std::string::npos) << r.log;
        EXPECT_NE(r.log.find("SuspF.Damp_"), std::string::npos) << r.log;
    }
}

// The DoubleWishbone car with one axle's damper far too stiff for the car's cycle, at 56 km/h while
// the steering wheel turns at 10 deg/s to 360 deg: the car takes the damper's force at the rate of
// the cycle before, and the damper drives its wheel from cycle to cycle (at 100 kN s/m the front one
// went to 160 kN while the rear axle's watch ended the run, naming the rear damper; from 1 MN s/m
// the body pitched over at once, naming none). The run ends naming the stiff damper's axle and keys,
// never the other axle's (or, where the car carries it, stays physical).
TEST(DoubleWishboneCar, DamperTooStiffForTheCycleIsNamedOnItsOwnAxle)
{
    struct Case {
        const char *module, *rate, *axle, *other;
    } cases[] = {
        {"SuspF", "100000", "DoubleWishbone axle of SuspF", "SuspR"},
        {"SuspF", "500000", "DoubleWishbone axle of SuspF", "SuspR"},
        {"SuspF", "100000000", "DoubleWishbone axle of SuspF", "SuspR"},
        {"SuspR", "1000000", "FourLink axle of SuspR", "SuspF"},
        {"SuspR", "100000000", "FourLink axle of SuspR", "SuspF"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.module) + " " + k.rate);
        KindCar c = kCars[6];
        const std::string table = std::string("\t0.0\t0.0\n\t1.0\t") + k.rate;
        c.vehicleKeys = {std::string(k.module) + ".Damp_Pull:\n" + table,
                         std::string(k.module) + ".Damp_Push:\n" + table};
        const AppRun r = runKindCar(c, std::string("damp") + k.module + k.rate, {},
                                    "DrivMan.Init.Velocity = 56\nDrivMan.0.TimeLimit = 36\n"
                                    "DrivMan.0.LongDyn = VelControl 56\nDrivMan.0.LatDyn = Step 360 0.5 36 abs 0\n");
        if (r.exitCode == 0) { // the car carried it
            EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
            EXPECT_LT(peakOf(r.column("Car.ay")), 12) << "m/s^2";
            continue;
        }
        const size_t at = r.log.find("ERROR");
        ASSERT_NE(at, std::string::npos) << r.log;
        const std::string first = r.log.substr(at, r.log.find('\n', at) - at);
        EXPECT_NE(first.find(k.axle), std::string::npos) << first;
        EXPECT_NE(first.find("'" + std::string(k.module) + ".Damp_Push'"), std::string::npos) << first;
        std::istringstream in(r.log);
        for (std::string line; std::getline(in, line);)
            if (line.find("ERROR") != std::string::npos) {
                EXPECT_EQ(line.find(std::string(k.other) + ".Damp_"), std::string::npos) << line;
                EXPECT_EQ(line.find(std::string(k.other) + " (file"), std::string::npos) << line;
            }
    }
}

// A bushing of the McPherson front damped far past what the implicit integrator's step carries: the
// body is thrown over within the first cycles. The message names the axle whose accelerations ran
// away with the keys that shape it, not its damper, soft for the car's cycle.
TEST(McPhersonCar, AxleThatRunsAwayIsNamedNotItsSoftDamper)
{
    const AppRun r = runKindCar(kCars[0], "runaway", {"WishLowL.BushF2Sub.k = 1e8 1e8 1e8"}, kStand);
    EXPECT_NE(r.exitCode, 0);
    const size_t at = r.log.find("ERROR");
    ASSERT_NE(at, std::string::npos) << r.log;
    const std::string first = r.log.substr(at, r.log.find('\n', at) - at);
    EXPECT_NE(first.find("the McPherson axle of SuspF (file '"), std::string::npos) << first;
    EXPECT_NE(first.find("Data/Chassis/McPherson'"), std::string::npos) << first;
    EXPECT_NE(first.find("its accelerations ran away"), std::string::npos) << first;
    EXPECT_NE(first.find("'k'"), std::string::npos) << first;
    EXPECT_EQ(first.find("Damp_"), std::string::npos) << first;
}

// With the explicit integrator and bushings four times stiffer, pulling away at full throttle and
// shifting up to 60 km/h: the rate rises as the axle needs it and comes back down; the run goes on.
TEST(DoubleWishboneCarExplicit, LaunchRaisesTheRateAndBringsItBack)
{
    const AppRun r = runKindCar(kCars[6], "launch", {"Integrator = Explicit"},
                                "DrivMan.Init.Velocity = 0\nDrivMan.Init.GearNo = 1\nDrivMan.0.TimeLimit = 10\n"
                                "DrivMan.0.LongDyn = VelControl 60\nDrivMan.0.LatDyn = Step 0\n",
                                {}, [](const std::string &t) { return scaledBushings(t, 0, 2e7); });
    expectClean(r);
    const std::vector<double> rate = r.column("DoubleWishbone.SuspF.OSRate"), v = r.column("Car.v");
    ASSERT_GT(rate.size(), 990u);
    EXPECT_GT(v.back(), 15) << "m/s: it pulled away";
    EXPECT_GT(*std::max_element(rate.begin(), rate.end()), rate.front()) << "the launch took a higher rate";
    EXPECT_EQ(rate.back(), rate.front()) << "back at the start's rate";
}

// The McPherson front with bushings ten times stiffer, the explicit integrator and the default
// search: the start's rate holds the car under load, and the step takes more while it needs them
// (it ended at 0.22 s at the ninth substep where it needed 13 to 20).
TEST(McPhersonCarExplicit, StiffBushingsTakeTheStepAtTheRateTheyNeed)
{
    const AppRun r = runKindCar(kCars[0], "stiffStep", {"Integrator = Explicit"},
                                "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                                "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n",
                                {}, [](const std::string &t) { return scaledBushings(t, 0, 5e7); });
    expectClean(r);
    const std::vector<double> yaw = r.column("Car.YawRate"), rate = r.column("McPherson.SuspF.OSRate");
    ASSERT_GT(yaw.size(), 390u);
    EXPECT_GT(yaw.back(), 0.3) << "rad/s: it turns";
    EXPECT_LT(peakOf(r.column("Car.ay")), 12) << "m/s^2";
    EXPECT_GT(*std::max_element(rate.begin(), rate.end()), rate.front()) << "the step took a higher rate";
}

// DoubleWishboneExtend's lower wishbones join the subframe ("F2Sub", "R2Sub" in its file), but their
// bushings' quantities keep the names of the DoubleWishbone kind's.
TEST(DoubleWishboneExtendCar, LowerWishboneBushingsKeepTheirQuantityNames)
{
    const AppRun r = runKindCar(kCars[7], "names", {},
                                "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.2\n"
                                "DrivMan.0.LatDyn = Step 0\n");
    expectClean(r);
    for (const char *b : {"WishLowL.BushF2Vhcl.Frc.z", "WishLowL.BushR2Vhcl.Frc.z", "WishLowR.BushF2Vhcl.Frc.z"})
        EXPECT_FALSE(r.column(std::string("DoubleWishbone.SuspF.") + b).empty()) << b;
    const std::vector<apptest::ErgQuantity> layout = apptest::ergLayout(r.erg);
    for (const apptest::ErgQuantity &e : layout)
        EXPECT_EQ(e.name.find("F2Sub"), std::string::npos) << e.name;
}

} // namespace
