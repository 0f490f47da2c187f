// The lights and objects of a test run through the real program: the lights switch in the core,
// their quantities reach the result file, writes from the maneuvers switch them or are refused, the
// maneuvers' stop ahead follows the red light, and a test run with traffic objects reads their
// motion file and fails its start on a road without routes.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

namespace {

using apptest::AppProcess;
using std::filesystem::path;

constexpr int kRunTimeoutMs = 60000;

const char *kLightsRun = R"(Vehicle = DefaultCar
Tire.0 = Dummy
Tire.1 = Dummy
Tire.2 = Dummy
Tire.3 = Dummy
Road.Definition:
	FileIdent KVTRoad 4.5
	Straight 300
	Marker TrfLight 100 0 1 3 r p A 3 0 0 1 1 3 1 2 1 0 ""
	Marker TrfLight 200 0 1 3 r p B 3 0 0 1 3 5 0 0 0 0 ""
Road.VhclRoute = Route
Road.VhclStartPos = 20 0 0
Traffic.N = 2
Traffic.0.Name = Lead
Traffic.1.Name = Follow
Traffic.IFF.FName = motion.txt ascii
Traffic.IFF.Time.Name = t
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 12
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
DrivMan.0.Cmds:
	Time=2.5 DVAwr TrfLight.A.State Abs 1 9
	Time=8.5 DVAwr TrfLight.A.Mode Abs 1 1
	Time=8.6 DVAwr TrfLight.A.State Abs 1 0
DStore.OutQuants = Time TrfLight.A.State TrfLight.A.Mode TrfLight.A.tRemain TrfLight.B.State TrfLight.B.Mode DM.StopDist
DStore.dtFile = 0.1
)";

class TrafficE2E : public testing::Test {
protected:
    path project;
    std::unique_ptr<zaftest::ThreadBroker> broker;

    void SetUp() override
    {
        zaftest::brokerPort();
        broker = std::make_unique<zaftest::ThreadBroker>();
        ASSERT_TRUE(broker->running());
        project = apptest::copyProject(path(VQ_TEST_DATA_DIR) / "faults" / "Data", "Traffic");
        apptest::writeFile(project / "SimInput" / "motion.txt", "#Name t v\n0 1\n10 2\n");
    }
};

TEST_F(TrafficE2E, LightsSwitchAndTheirQuantitiesReachTheResults)
{
    apptest::addTestRun(project, "Lights", kLightsRun);
    AppProcess app(project, {"-dstore", "Lights"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("Traffic Light 'B' works only in manual mode."), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    auto col = [&](const char *name) { return apptest::ergColumn(ergs[0], name); };
    const std::vector<double> time = col("Time"), state = col("TrfLight.A.State"), mode = col("TrfLight.A.Mode"),
                              remain = col("TrfLight.A.tRemain"), stateB = col("TrfLight.B.State"),
                              modeB = col("TrfLight.B.Mode"), stop = col("DM.StopDist");
    ASSERT_GT(time.size(), 110u);
    ASSERT_EQ(state.size(), time.size());
    auto at = [&](const std::vector<double> &v, double t) {
        size_t i = 0;
        while (i + 1 < time.size() && time[i] < t - 1e-6)
            i++;
        return v[i];
    };
    // Green 2 s, yellow 1 s, red 3 s, red-yellow 1 s; the write of state 9 at 2.5 s is not taken.
    const struct {
        double t, state, tRemain;
    } want[] = {{0.5, 1, 1.5}, {2.5, 2, 0.5}, {2.7, 2, 0.3}, {4.0, 3, 2.0}, {6.5, 4, 0.5}, {7.5, 1, 1.5}};
    for (const auto &w : want) {
        EXPECT_EQ(at(state, w.t), w.state) << w.t;
        EXPECT_NEAR(at(remain, w.t), w.tRemain, 0.01) << w.t;
    }
    for (double s : state)
        EXPECT_LE(s, 4);
    // Manual from 8.5 s on, put to state 0 and held there.
    EXPECT_EQ(at(mode, 8.0), 0);
    EXPECT_EQ(at(mode, 9.0), 1);
    EXPECT_EQ(at(state, 11.0), 0);
    EXPECT_EQ(at(modeB, 1.0), 1);
    EXPECT_EQ(at(stateB, 1.0), 3);
    // Red ahead: the maneuvers stop before A; with A green they look on to B (manual, red), 100 m on.
    const double stopA = at(stop, 4.0), stopB = at(stop, 1.0);
    EXPECT_GT(stopA, 50);
    EXPECT_LT(stopA, 80);
    EXPECT_NEAR(stopB - stopA, 100, 0.01);
}

TEST_F(TrafficE2E, ObjectsOnARoadWithoutRoutesFailTheStart)
{
    apptest::addTestRun(project, "NoRoute",
                        "Vehicle = DefaultCar\nTire.0 = Dummy\nTire.1 = Dummy\nTire.2 = Dummy\n"
                        "Tire.3 = Dummy\nTraffic.N = 1\nTraffic.0.Name = T00\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 1\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {"NoRoute"});
    EXPECT_EQ(app.wait(kRunTimeoutMs), 1) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("Traffic: failed to initialize route information (rv=-1)"), std::string::npos) << log;
}

// A lane change's reference name longer than its field is cut, and one that names no object of the
// run is said by key and word: the example's run with traffic starts and drives either way.
TEST(UserTrafficE2E, LaneChangeReferencesAreCutAndUnknownOnesSaid)
{
    const path project = apptest::copyExample("usertraffic");
    const path run = project / "Data/TestRun/LapTraffic";
    const std::string longName(40, 'S');
    apptest::writeFile(run, apptest::withKeys(apptest::slurpFile(run),
                                              {"Traffic.0.Man.N = 3", "Traffic.0.Man.0.Limit = t 100",
                                               "Traffic.0.Man.1.Limit = t 100", "Traffic.0.Man.2.Limit = t 100",
                                               "UserTraf.0.Man.1.LatDyn = laneChange 0 3 2 50 1 0 " + longName,
                                               "UserTraf.0.Man.2.LatDyn = laneChange 0 3 2 50 1 0 Fast"}));
    AppProcess app(project, {"-tstop", "1", "LapTraffic"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    for (const std::string &said :
         {std::string("word 'SSSSSSSSSSSSSSSSSSSS...' of key 'UserTraf.0.Man.1.LatDyn' longer than 31 characters, cut"),
          "key 'UserTraf.0.Man.1.LatDyn': reference '" + longName.substr(0, 31) + "' names no traffic object",
          std::string("key 'UserTraf.0.Man.2.LatDyn': reference 'Fast' names no traffic object")}) {
        const size_t at = log.find(said);
        ASSERT_NE(at, std::string::npos) << said << "\n" << log;
        EXPECT_EQ(log.compare(log.rfind('\n', at) + 1, 7, "WARNING"), 0) << log;
    }
}

TEST_F(TrafficE2E, BrokenMotionFileFailsTheStartNamingIt)
{
    apptest::writeFile(project / "SimInput" / "motion.txt", "#Name t v\n0 1\n");
    apptest::addTestRun(project, "Lights", kLightsRun);
    AppProcess app(project, {"Lights"});
    EXPECT_EQ(app.wait(kRunTimeoutMs), 1) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_NE(log.find("Traffic IFF: to few values: file '"), std::string::npos) << log;
    EXPECT_NE(log.find("motion.txt' has 1 data rows"), std::string::npos) << log;
    EXPECT_NE(log.find("Traffic: failed to initialize input from file"), std::string::npos) << log;
}

// The default car on dummy tires at 5 m of a straight road of 600 m: the head of the runs below.
const std::string kStraight600 = R"(Vehicle = DefaultCar
Tire.0 = Dummy
Tire.1 = Dummy
Tire.2 = Dummy
Tire.3 = Dummy
Road.Definition:
	FileIdent KVTRoad 4.5
	Straight 600
Road.VhclRoute = Route
Road.VhclStartPos = 5 0 0
)";

const std::string kMovingRun = kStraight600 + R"(Traffic.N = 3
Traffic.SpeedUnit = kmh
Traffic.0.Name = Lead
Traffic.0.Init.Road = 50 0
Traffic.0.Init.v = 36
Traffic.1.Name = Ramp
Traffic.1.Init.Road = 20 -3
Traffic.1.Init.v = 18
Traffic.1.Man.N = 2
Traffic.1.Man.0.Limit = t 2
Traffic.1.Man.0.LongDyn = v 54
Traffic.1.Man.1.Limit = t 100
Traffic.1.Man.1.LongDyn = v 54
Traffic.2.Name = File
Traffic.2.Init.Road = 100 3
Traffic.2.Man.N = 1
Traffic.2.Man.0.Limit = t 100
Traffic.2.Man.0.LongDyn = vIFF 0 0 0
Traffic.2.IFF.Vel.Name = v
Traffic.IFF.FName = ramp.txt
Traffic.IFF.Time.Name = t
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 4
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
DStore.OutQuants = Time Traffic.Lead.sRoad Traffic.Lead.LongVel Traffic.Lead.tx Traffic.Lead.ty Traffic.Ramp.sRoad Traffic.Ramp.LongVel Traffic.Ramp.tRoad Traffic.File.sRoad Traffic.File.LongVel Traffic.File.ManNo
DStore.dtFile = 0.1
)";

// Three objects move through a run and their motion reaches the result file: one at a constant
// speed, one ramping up its speed in a maneuver, one following the speed of the motion file.
TEST_F(TrafficE2E, ObjectsMoveAndTheirMotionReachesTheResults)
{
    apptest::writeFile(project / "SimInput" / "ramp.txt", "#Name t v\n0 0\n10 20\n");
    apptest::addTestRun(project, "Moving", kMovingRun);
    AppProcess app(project, {"-dstore", "Moving"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    auto col = [&](const char *name) { return apptest::ergColumn(ergs[0], name); };
    const std::vector<double> time = col("Time");
    ASSERT_GT(time.size(), 30u);
    auto at = [&](const char *name, double t) {
        const std::vector<double> v = col(name);
        size_t i = 0;
        while (i + 1 < time.size() && time[i] < t - 1e-6)
            i++;
        EXPECT_EQ(v.size(), time.size()) << name;
        return i < v.size() ? v[i] : NAN;
    };
    // The centre of mass starts half a length (2.05 m) ahead of the given rear position.
    const struct {
        const char *quant;
        double t, want, tol;
    } cases[] = {
        {"Traffic.Lead.LongVel", 1.0, 10, 1e-9},
        {"Traffic.Lead.sRoad", 0.0, 52.05, 0.02}, // after the first cycle
        {"Traffic.Lead.sRoad", 3.0, 82.05, 0.1},
        {"Traffic.Lead.tx", 3.0, 80.0, 0.1},
        {"Traffic.Lead.ty", 3.0, 0.0, 1e-6},
        {"Traffic.Ramp.LongVel", 1.0, 10, 0.05}, // 5 m/s plus 5 m/s^2 for 1 s
        {"Traffic.Ramp.LongVel", 3.0, 15, 0.02}, // the ramp ends at its time limit
        {"Traffic.Ramp.sRoad", 2.0, 22.05 + 20, 0.1},
        {"Traffic.Ramp.sRoad", 3.5, 22.05 + 20 + 22.5, 0.15},
        {"Traffic.Ramp.tRoad", 3.5, -3, 1e-6},
        {"Traffic.File.LongVel", 2.0, 4, 0.01}, // v = 2 t from the file
        {"Traffic.File.sRoad", 3.0, 102.05 + 9, 0.1},
        {"Traffic.File.ManNo", 3.0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_NEAR(at(c.quant, c.t), c.want, c.tol) << c.quant << " at " << c.t;
}

// Logged motion repeats a time stamp where its speed steps: the run starts and the object takes the
// later row's speed from that time on (v = 2 t, then 2 t + 4 from 1 s).
TEST_F(TrafficE2E, AMotionFileThatRepeatsATimeStepsThere)
{
    apptest::writeFile(project / "SimInput" / "ramp.txt", "#Name t v\n0 0\n1 2\n1 6\n10 24\n");
    apptest::addTestRun(project, "Moving", kMovingRun);
    AppProcess app(project, {"-dstore", "Moving"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    EXPECT_EQ(apptest::sessionLog(project).find("ERROR"), std::string::npos) << apptest::sessionLog(project);
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::vector<double> time = apptest::ergColumn(ergs[0], "Time"),
                              v = apptest::ergColumn(ergs[0], "Traffic.File.LongVel"),
                              s = apptest::ergColumn(ergs[0], "Traffic.File.sRoad");
    ASSERT_EQ(v.size(), time.size());
    ASSERT_EQ(s.size(), time.size());
    auto at = [&](const std::vector<double> &col, double t) {
        size_t i = 0;
        while (i + 1 < time.size() && time[i] < t - 1e-6)
            i++;
        return col[i];
    };
    EXPECT_NEAR(at(v, 0.5), 1, 0.01);
    EXPECT_NEAR(at(v, 2.0), 8, 0.01);
    EXPECT_NEAR(at(s, 3.0), 102.05 + 1 + 16, 0.1);
}

const std::string kEndRun = kStraight600 + R"(Traffic.N = 3
Traffic.0.Name = Hide
Traffic.0.Init.Road = 50 -3
Traffic.0.Init.v = 10
Traffic.1.Name = Stop
Traffic.1.Init.Road = 50 0
Traffic.1.Init.v = 10
Traffic.1.Man.TreatAtEnd = FreezePos
Traffic.2.Name = Go
Traffic.2.Init.Road = 50 3
Traffic.2.Init.v = 10
Traffic.2.Man.TreatAtEnd = FreezeVel
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 3
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
DrivMan.0.Cmds:
	Time=1 DVAwr Traffic.Hide.ManNo Abs 1 1
	Time=1 DVAwr Traffic.Stop.ManNo Abs 1 1
	Time=1 DVAwr Traffic.Go.ManNo Abs 1 1
DStore.OutQuants = Time Traffic.*.sRoad Traffic.*.LongVel Traffic.*.tz
DStore.dtFile = 0.1
)";

// Objects without maneuvers driving at their start speed, their lists ended by a maneuver number
// written at 1 s: each does what its list's end says from then on (hidden, stopped where it is, or
// going on at its speed).
TEST_F(TrafficE2E, AWrittenManeuverNumberEndsADriveWithoutManeuversAsItsEndSays)
{
    apptest::addTestRun(project, "End", kEndRun);
    AppProcess app(project, {"-dstore", "End"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::vector<double> time = apptest::ergColumn(ergs[0], "Time");
    auto at = [&](const std::string &q, double t) {
        const std::vector<double> v = apptest::ergColumn(ergs[0], q);
        size_t i = 0;
        while (i + 1 < time.size() && time[i] < t - 1e-6)
            i++;
        EXPECT_EQ(v.size(), time.size()) << q;
        return i < v.size() ? v[i] : NAN;
    };
    const struct {
        const char *name;
        double v, ds, z; // speed, distance from 1.5 to 2.5 s, reference point height after the end
    } cases[] = {{"Hide", 0, 0, -1000}, {"Stop", 0, 0, 0}, {"Go", 10, 10, 0}};
    for (const auto &c : cases) {
        const std::string q = std::string("Traffic.") + c.name + ".";
        EXPECT_NEAR(at(q + "LongVel", 0.5), 10, 1e-9) << c.name;
        EXPECT_NEAR(at(q + "LongVel", 2.5), c.v, 1e-9) << c.name;
        EXPECT_NEAR(at(q + "sRoad", 2.5) - at(q + "sRoad", 1.5), c.ds, 1e-6) << c.name;
        EXPECT_NEAR(at(q + "tz", 2.5), c.z, 1) << c.name;
    }
}

// The columns of a result file sampled at given times.
class Results {
public:
    explicit Results(const path &erg) : erg_(erg), time_(apptest::ergColumn(erg, "Time")) {}
    size_t rows() const { return time_.size(); }
    const std::vector<double> &time() const { return time_; }
    const std::vector<double> &col(const std::string &name)
    {
        auto it = cols_.find(name);
        if (it == cols_.end())
            it = cols_.emplace(name, apptest::ergColumn(erg_, name)).first;
        EXPECT_EQ(it->second.size(), time_.size()) << name;
        return it->second;
    }
    size_t index(double t) const
    {
        size_t i = 0;
        while (i + 1 < time_.size() && time_[i] < t - 1e-6)
            i++;
        return i;
    }
    double at(const std::string &name, double t)
    {
        const std::vector<double> &v = col(name);
        const size_t i = index(t);
        return i < v.size() ? v[i] : NAN;
    }

private:
    path erg_;
    std::vector<double> time_;
    std::map<std::string, std::vector<double>> cols_;
};

const char *kAutoRun = R"(Vehicle = DefaultCar
Tire.0 = Dummy
Tire.1 = Dummy
Tire.2 = Dummy
Tire.3 = Dummy
Road.Definition:
	FileIdent KVTRoad 4.5
	Straight 600
	Marker TrfLight 150 0 1 3 r p B 3 0 0 1 3 5 0 0 0 0 ""
Road.VhclRoute = Route
Road.VhclStartPos = 5 0 0
Traffic.N = 3
Traffic.0.Name = Lead
Traffic.0.Init.Road = 60 0
Traffic.0.Init.v = 10
Traffic.1.Name = Follow
Traffic.1.Init.Road = 30 0
Traffic.1.Init.v = 10
Traffic.1.Man.N = 1
Traffic.1.Man.0.Limit = t 100
Traffic.1.Man.0.LongDyn = auto 14
Traffic.2.Name = Ball
Traffic.2.Motion.Kind = Ball
Traffic.2.Basics.Dimension = 0.3 0.3 0.3
Traffic.2.Init.Road = 100 3
Traffic.2.Init.v = 5
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 17
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
DrivMan.0.Cmds:
	Time=14 DVAwr TrfLight.B.State Abs 1 1
	Time=16 DVAwr Traffic.Freeze Abs 1 1
DStore.OutQuants = Time Traffic.Lead.sRoad Traffic.Follow.sRoad Traffic.Follow.LongVel Traffic.Follow.AutoDrv.* Traffic.Ball.LongVel Traffic.Ball.ryv Traffic.Ball.CoM.t_0.*
DStore.dtFile = 0.02
)";

// The ball of the run on a flat road as a hand model: a thin spherical shell launched sliding,
// held back by Coulomb friction until it rolls, then slowed by air drag and rolling damping.
double handBallSpeed(double tEnd)
{
    const double m = 0.43, R = 0.15, I = 2.0 / 3 * m * R * R, g = 9.806, mu = 1, dRoll = 0.005;
    const double c = 0.5 * M_PI * R * R * 1.205;
    double v = 5, w = 0;
    const double h = 1e-5;
    for (double t = 0; t < tEnd; t += h) {
        if (v - w * R > 1e-9) {
            v += (-mu * m * g - c * v * v) / m * h;
            w += (mu * m * g * R - dRoll * w) / I * h;
        } else {
            v += (-c * v * v - dRoll * v / (R * R)) / (m + I / (R * R)) * h;
            w = v / R;
        }
    }
    return v;
}

// An autonomous object follows a slower one at the gap of its follow model, stops at the red light
// the other passes and goes on at green; a ball launched sliding rolls on; "Traffic.Freeze" stops
// every object.
TEST_F(TrafficE2E, AutonomousObjectFollowsStopsAtRedAndABallRolls)
{
    apptest::writeFile(project / "Data/Config/SimParameters",
                       apptest::slurpFile(project / "Data/Config/SimParameters") +
                           "DataDict.AddQuants = Traffic-AutoDrv Traffic-Motion\n");
    apptest::addTestRun(project, "Auto", kAutoRun);
    AppProcess app(project, {"-dstore", "Auto"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    Results r(ergs[0]);
    ASSERT_GT(r.rows(), 800u);

    // Following: the gap from its front to the other's rear tends to 3 m + 1.5 s * 10 m/s.
    const double gap0 = (60 - 30) - 4.1;
    double closest = 1e9;
    for (size_t i = r.index(0.5); i <= r.index(8); i++)
        closest = std::fmin(closest, r.col("Traffic.Follow.AutoDrv.dDist")[i]);
    EXPECT_GT(closest, 17.5);
    EXPECT_LT(r.at("Traffic.Follow.AutoDrv.dDist", 8), gap0 - 3);
    EXPECT_EQ(r.at("Traffic.Follow.AutoDrv.TrgId", 8), 0);
    EXPECT_GT(r.at("Traffic.Follow.LongVel", 8), 10); // still closing up, a little faster
    EXPECT_LT(r.at("Traffic.Follow.LongVel", 8), 11.5);
    // Red: it stands with its front a metre before the stop point (what is left of the distance
    // it planned to stop in is small), the light ahead.
    EXPECT_NEAR(r.at("Traffic.Follow.LongVel", 13.9), 0, 0.02);
    const double front = r.at("Traffic.Follow.sRoad", 13.9) + 2.05;
    EXPECT_GT(front, 145);
    EXPECT_LT(front, 149.5);
    EXPECT_GT(r.at("Traffic.Follow.AutoDrv.dDist2TL", 13.9), 0);
    EXPECT_LT(r.at("Traffic.Follow.AutoDrv.dDist2TL", 13.9), 0.5);
    EXPECT_GT(r.at("Traffic.Lead.sRoad", 13.9), 190); // the other object passed the light
    // Green at 14 s: it pulls away.
    EXPECT_EQ(r.at("Traffic.Follow.AutoDrv.dDist2TL", 15.9), -1);
    EXPECT_GT(r.at("Traffic.Follow.LongVel", 15.9), 2.5);
    // Frozen from 16 s on: nothing moves any more.
    EXPECT_EQ(r.at("Traffic.Lead.sRoad", 16.2), r.at("Traffic.Lead.sRoad", 16.9));
    EXPECT_EQ(r.at("Traffic.Follow.sRoad", 16.2), r.at("Traffic.Follow.sRoad", 16.9));

    // The ball: speeds of the hand model, the spin of rolling without slip, on the road.
    for (double t : {0.5, 2.0, 5.0, 10.0}) {
        const double v = r.at("Traffic.Ball.LongVel", t);
        EXPECT_NEAR(v, handBallSpeed(t), 0.03 * handBallSpeed(t) + 0.01) << t;
        EXPECT_NEAR(r.at("Traffic.Ball.ryv", t) * 0.15, v, 0.03 * v + 0.015) << t;
        EXPECT_NEAR(r.at("Traffic.Ball.CoM.t_0.z", t), 0.15, 0.003) << t;
        EXPECT_NEAR(r.at("Traffic.Ball.CoM.t_0.y", t), 3, 1e-3) << t;
    }
}

const char *kLanesRun = R"(Vehicle = DefaultCar
Tire.0 = Dummy
Tire.1 = Dummy
Tire.2 = Dummy
Tire.3 = Dummy
Road.FName = Merge.rd6
Road.VhclRoute = Main
Road.VhclStartPos = 5 0 0
Traffic.N = 4
Traffic.0.Name = Lane
Traffic.0.Init.Road = 20 R0
Traffic.0.Init.v = 8
Traffic.0.Man.N = 2
Traffic.0.Man.0.Limit = t 4
Traffic.0.Man.0.LatDyn = LaneChange 0 1 0
Traffic.0.Man.1.Limit = t 4
Traffic.0.Man.1.LatDyn = LaneChange 1 R1
Traffic.0.Man.TreatAtEnd = FreezeVel
Traffic.1.Name = Path
Traffic.1.Man.N = 1
Traffic.1.Man.0.Limit = t 10
Traffic.1.Man.0.LongDyn = s_abs_PathST 1 0
Traffic.1.Man.0.PathST:
	40 -1.75 0 0 0 36
	90 -5.25 0 0 5 36
	140 -5.25 0 0 5 36
Traffic.1.Man.TreatAtEnd = FreezePos
Traffic.2.Name = Merging
Traffic.2.Route = Ramp 1
Traffic.2.Init.Road = 140 0
Traffic.2.Init.v = 10
Traffic.2.Man.N = 1
Traffic.2.Man.0.Limit = t 100
Traffic.2.Man.0.LongDyn = auto 10
Traffic.3.Name = Through
Traffic.3.Route = Main 1
Traffic.3.Init.Road = 136 0
Traffic.3.Init.v = 10
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.TimeLimit = 11
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
DStore.OutQuants = Time Traffic.Lane.tRoad Traffic.Lane.sRoad Traffic.Path.sRoad Traffic.Path.tRoad Traffic.Merging.sRoad Traffic.Merging.LongVel Traffic.Merging.AutoDrv.* Traffic.Through.sRoad
DStore.dtFile = 0.02
)";

// On a road with lanes and two routes whose paths merge: a lane change by one lane to the left and
// one to a lane by its name reach the lanes' centres at their time limits; a path in road
// coordinates passes its points (half way through a bend between two points of equal heading it is
// half way across); an autonomous object on the path whose lane ends yields to an object of the
// other route that reaches the merge point with it.
TEST_F(TrafficE2E, LaneChangesPathMotionAndMerging)
{
    std::filesystem::create_directories(project / "Data/Road");
    std::filesystem::copy_file(path(VQ_TEST_DATA_DIR) / "traffic" / "Merge.rd6", project / "Data/Road/Merge.rd6");
    apptest::writeFile(project / "Data/Config/SimParameters",
                       apptest::slurpFile(project / "Data/Config/SimParameters") +
                           "DataDict.AddQuants = Traffic-AutoDrv\n");
    apptest::addTestRun(project, "Lanes", kLanesRun);
    AppProcess app(project, {"-dstore", "Lanes"});
    ASSERT_EQ(app.wait(kRunTimeoutMs), 0) << app.output() << apptest::sessionLog(project);
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    std::vector<path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    Results r(ergs[0]);
    ASSERT_GT(r.rows(), 500u);

    // Lanes of 3.5 m: from the right lane to the left one, then to the second right lane.
    EXPECT_NEAR(r.at("Traffic.Lane.tRoad", 0.1), -1.75, 0.01);
    EXPECT_NEAR(r.at("Traffic.Lane.tRoad", 4.0), 1.75, 0.02);
    EXPECT_NEAR(r.at("Traffic.Lane.tRoad", 8.0), -5.25, 0.02);
    // Moving sideways at the speed of 8 m/s leaves less for the way along the road.
    double along = 0;
    for (const double D : {3.5, 7.0})
        for (double t = 0.0005; t < 4; t += 0.001) {
            const double tau = t / 4, vLat = D / 4 * 30 * tau * tau * (1 - tau) * (1 - tau);
            along += std::sqrt(64 - vLat * vLat) * 0.001;
        }
    EXPECT_NEAR(r.at("Traffic.Lane.sRoad", 8.0), 22.05 + along, 0.1);

    const struct {
        double t, s, tRoad;
    } path[] = {{0.02, 40.2, -1.75}, {2.5, 65, -3.5}, {5, 90, -5.25}, {10.5, 140, -5.25}};
    for (const auto &p : path) {
        EXPECT_NEAR(r.at("Traffic.Path.sRoad", p.t), p.s, 0.05) << p.t;
        EXPECT_NEAR(r.at("Traffic.Path.tRoad", p.t), p.tRoad, 0.02) << p.t;
    }

    // Merging: it approaches yielding to the other, slows down, and is behind it at the merge point
    // (226 m on both routes).
    bool yielded = false;
    double vMin = 10, behind = NAN;
    for (size_t i = 0; i < r.rows(); i++) {
        yielded = yielded || (r.col("Traffic.Merging.AutoDrv.PathOL.State")[i] == 1 &&
                              r.col("Traffic.Merging.AutoDrv.PathOL.TrgId")[i] == 3);
        vMin = std::fmin(vMin, r.col("Traffic.Merging.LongVel")[i]);
        if (std::isnan(behind) && r.col("Traffic.Merging.sRoad")[i] + 2.05 >= 226)
            behind = (r.col("Traffic.Through.sRoad")[i] - 2.05) - (r.col("Traffic.Merging.sRoad")[i] + 2.05);
    }
    EXPECT_TRUE(yielded);
    EXPECT_LT(vMin, 9.5);
    ASSERT_FALSE(std::isnan(behind));
    EXPECT_GT(behind, 3);
}

const std::string kAnimRun = kStraight600 + R"(Traffic.N = 2
Traffic.0.Name = Lead
Traffic.0.Init.Road = 50 0
Traffic.0.Init.v = 10
Traffic.1.Name = Box
Traffic.1.Init.Road = 80 3
Traffic.1.Basics.Contour:
	0 0
	0 0.9
	4 0.9
	4 0
DrivMan.Init.Velocity = 0
DrivMan.nDMan = 1
DrivMan.0.LatDyn = Step 0
DrivMan.0.LongDyn = Manual
)";

float bigEndianFloat(const uint8_t *p)
{
    const uint32_t u = zaftest::get32(p);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// A front end starts a run with traffic; an animation client that connects while it runs asks for
// the animation messages and gets the object list and the contour; after the run its objects' last
// poses stay readable while the quantities of their motion read the dummies.
TEST_F(TrafficE2E, AnimationClientGetsTheObjectsAndTheLastPosesStayAfterTheRun)
{
    apptest::addTestRun(project, "Anim", kAnimRun);
    AppProcess app(project, {});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; }, 20000))
        << app.output();
    zaftest::Client control;
    ASSERT_TRUE(control.connect(zaftest::loopback(), server.port)) << app.output();
    const std::vector<uint8_t> start = apptest::simstartMsg("Anim");
    ASSERT_TRUE(control.sendAppMsg(2, start.data(), start.size()));
    ASSERT_TRUE(apptest::waitCoreMsg(control, "ss3", nullptr, 30000, nullptr, [](const zaftest::AppMsg &m) {
        return zaftest::get32(m.data.data() + 20) == 3; // state class Simulate
    })) << app.output();

    zaftest::Client anim;
    ASSERT_TRUE(anim.connect(zaftest::loopback(), server.port)) << app.output();
    const uint8_t request[2] = {0x03, 0xE8}; // 1000: the animation messages, please
    ASSERT_TRUE(anim.sendAppMsg(1, request, sizeof request));
    std::vector<std::vector<uint8_t>> list, contour;
    for (;;) {
        zaftest::AppMsg m;
        ASSERT_TRUE(anim.receiveAppMsg(&m, 20000)) << app.output();
        if (m.channel != 1 || m.data.size() < 3 || m.data[0] != 0)
            continue;
        if (m.data[1] == 24)
            list.push_back(m.data);
        if (m.data[1] == 26)
            contour.push_back(m.data);
        if (m.data[1] == 10 && m.data[2] == 2) // geometry complete
            break;
    }
    ASSERT_EQ(list.size(), 1u);
    const std::vector<uint8_t> &l = list[0];
    ASSERT_EQ(l[2], 2);
    ASSERT_EQ(l[3], 36);
    ASSERT_EQ(l.size(), 4u + 2 * 36);
    EXPECT_STREQ(reinterpret_cast<const char *>(l.data() + 4), "Lead");
    EXPECT_STREQ(reinterpret_cast<const char *>(l.data() + 40), "Box");
    EXPECT_EQ(l[4 + 10], 0);                                  // movable
    EXPECT_EQ(l[40 + 10], 1);                                 // static with a name
    EXPECT_NEAR(bigEndianFloat(l.data() + 4 + 12), 50, 1e-4); // the start pose: rear at 50 m
    EXPECT_NEAR(bigEndianFloat(l.data() + 40 + 16), 3, 1e-4);
    ASSERT_EQ(contour.size(), 1u);
    const std::vector<uint8_t> &c = contour[0];
    const int n = c[2] << 8 | c[3];
    EXPECT_GE(n, 4);
    ASSERT_EQ(c.size(), 16u + 8 * (size_t)n);
    EXPECT_STREQ(reinterpret_cast<const char *>(c.data() + 4), "Box");

    ASSERT_TRUE(anim.subscribe({"Traffic.Lead.sRoad", "Traffic.Lead.LongVel", "Traffic.Box.sRoad"}, 20));
    ASSERT_TRUE(anim.receiveData(10000));
    EXPECT_EQ(anim.value("Traffic.Lead.LongVel"), 10);
    const std::vector<uint8_t> stop = apptest::coreMsg("Stop", 8);
    ASSERT_TRUE(control.sendAppMsg(2, stop.data(), stop.size()));
    ASSERT_TRUE(apptest::waitCoreMsg(control, "ss2", nullptr, 30000, nullptr, [](const zaftest::AppMsg &m) {
        return (int32_t)zaftest::get32(m.data.data() + 16) == -2; // Idle again
    })) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return anim.receiveData(1000) && anim.value("Traffic.Lead.LongVel") == 0; }, 20000));
    const double s = anim.value("Traffic.Lead.sRoad");
    EXPECT_GT(s, 52.05);
    ASSERT_TRUE(anim.receiveData(10000));
    EXPECT_EQ(anim.value("Traffic.Lead.sRoad"), s);
    EXPECT_NEAR(anim.value("Traffic.Box.sRoad"), 82, 1e-4); // its centre, half its contour on
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(kRunTimeoutMs), 0) << app.output();
}

} // namespace
