// test_maneuvers_e2e.cpp — maneuvers in the real program, on the project tests/data/maneuvers/Lap
// with the conventional test car (mapped engine, manual gearbox, Magic Formula tires): two laps of
// the example's circuit under the course and speed controllers, the lateral open-loop kinds against
// their closed forms in the result file, and road markers with the trigger-point message a front
// end receives.
#include "conv_car.h"

#include "ZafTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <map>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846, kDeg = 0.017453292;
constexpr int kRunTimeoutMs = 300000;

// The project copied into the test's scratch directory, with the conventional car.
fs::path lapProject(const std::string &tag)
{
    fs::path dir = vqtest::ScratchDir(tag) / "Lap";
    fs::create_directories(dir / "SimOutput");
    fs::create_directories(dir / "SimInput");
    fs::copy(fs::path(VQ_TEST_DATA_DIR) / "maneuvers/Lap/Data", dir / "Data", fs::copy_options::recursive);
    convcar::addToProject(dir);
    return dir;
}

struct ProgramRun {
    int exitCode = -1;
    std::string output;
    fs::path erg;
    std::map<std::string, std::vector<double>> columns;
    const std::vector<double> &col(const std::string &q) const { return columns.at(q); }
};

// A command-line run of the test run with its results.
ProgramRun runProgram(const fs::path &project, const std::string &testRun)
{
    ProgramRun r;
    AppProcess app(project, {"-dstore", testRun});
    r.exitCode = app.wait(kRunTimeoutMs);
    r.output = app.output() + apptest::sessionLog(project);
    std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1) {
        r.erg = ergs[0];
        for (const apptest::ErgQuantity &q : apptest::ergLayout(r.erg))
            r.columns[q.name] = apptest::ergColumn(r.erg, q.name);
    }
    return r;
}

// ---- two laps ----------------------------------------------------------------------------------

// Once per test process (CTest runs each case as a process of its own, so the project is named
// after the first case).
class LapRun : public testing::Test {
protected:
    void SetUp() override
    {
        if (run_.exitCode == -1)
            run_ = runProgram(lapProject("lap"), "Lap");
        ASSERT_EQ(run_.exitCode, 0) << run_.output;
        ASSERT_EQ(run_.output.find("ERROR"), std::string::npos) << run_.output;
        ASSERT_GT(run_.col("Time").size(), 7000u) << run_.output;
    }
    static inline ProgramRun run_;
};

// The circuit: 100 m straight, a half circle of 40 m radius to the left, 200 m straight, another
// half circle, 100 m straight back to the start.
bool onStraight(double s)
{
    const double arc = kPi * 40;
    return s < 100 || (s >= 100 + arc && s < 300 + arc) || s >= 300 + 2 * arc;
}

TEST_F(LapRun, StaysOnItsCourseWithinHalfAMetreOnStraightsAndOneAndAHalfInArcs)
{
    const std::vector<double> &s = run_.col("Car.Road.sRoad"), &dev = run_.col("Car.Road.Route.DevDist");
    double straight = 0, arc = 0;
    for (size_t k = 0; k < s.size(); k++)
        (onStraight(s[k]) ? straight : arc) = std::max(onStraight(s[k]) ? straight : arc, std::fabs(dev[k]));
    EXPECT_LT(straight, 0.5);
    EXPECT_LT(arc, 1.5);
    EXPECT_GT(arc, 0.05); // the arcs were driven at all
}

TEST_F(LapRun, CountsAndTimesTwoLapsAtSixtyKilometresAnHour)
{
    const std::vector<double> &t = run_.col("Time"), &no = run_.col("DM.Lap.No"), &lapTime = run_.col("DM.Lap.Time"),
                              &v = run_.col("Vhcl.v");
    std::vector<double> laps, ends;
    for (size_t k = 1; k < no.size(); k++)
        if (no[k] != no[k - 1]) {
            EXPECT_EQ(no[k], no[k - 1] + 1);
            laps.push_back(lapTime[k]);
            ends.push_back(t[k]);
        }
    ASSERT_EQ(laps.size(), 2u);
    EXPECT_NEAR(laps[0], ends[0], 0.02); // the first lap from the start at the line
    EXPECT_NEAR(laps[1], ends[1] - ends[0], 0.02);
    for (double lap : laps)
        EXPECT_NEAR(lap, 651.33 / (60 / 3.6), 1.5); // the circuit at about 60 km/h
    for (size_t k = 500; k < v.size(); k++)
        ASSERT_NEAR(v[k] * 3.6, 60, 3) << t[k];
}

// ---- lateral kinds -----------------------------------------------------------------------------

// One maneuver after another on the straight road, standing: a step, a smooth sine of 1.5 periods
// and a sine sweep; the steering-wheel angle demand of the result file against their closed forms.
TEST(LateralKindsRun, StepSinusAndSweepFollowTheirClosedForms)
{
    fs::path project = lapProject("lateral");
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.001\nDStore.OutQuants = Time DM.ManNo DM.ManTime "
                       "DM.Steer.Ang\n");
    apptest::addTestRun(project, "Lateral",
                        "Vehicle = ConvCar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 3\n"
                        "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 10 0.5 1 abs 1\nDrivMan.0.LongDyn = Manual\n"
                        "DrivMan.1.TimeLimit = 4\nDrivMan.1.LatDyn = Sinus 20 time 2 0.5 1.5 abs 1\n"
                        "DrivMan.1.LongDyn = Manual\n"
                        "DrivMan.2.LatDyn = SinusSweep 5 15 freq 0.5 1.5 0.2 2 offset lin 1\n"
                        "DrivMan.2.LongDyn = Manual\n");
    ProgramRun r = runProgram(project, "Lateral");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::vector<double> &man = r.col("DM.ManNo"), &tm = r.col("DM.ManTime"), &ang = r.col("DM.Steer.Ang");
    ASSERT_GT(man.size(), 6000u);
    auto step = [](double t) { // 10 deg over 1 s from 0.5 s along a half cosine
        return t < 0.5 ? 0 : t >= 1.5 ? 10 * kDeg : 10 * kDeg * (1 - std::cos(kPi * (t - 0.5))) / 2;
    };
    auto sinus = [](double t) { // A sin(2 pi t / 2) from a quarter build-up to a quarter fade
        const double A = 20 * kDeg, T = 2;
        double x = t - 0.5;
        if (x < 0)
            return 10 * kDeg; // where the step left it
        if (x < T / 4)
            return A / 2 * (1 - std::cos(2 * kPi * (2 / T) * x));
        if (x < 5 * T / 4)
            return A * std::sin(2 * kPi * x / T);
        if (x < 1.5 * T)
            return A - A / 2 * (1 - std::cos(2 * kPi * (2 / T) * (x - 5 * T / 4)));
        return 0.0;
    };
    const double base = sinus(4), P = 2 * 2 / (0.5 + 1.5);
    auto sweep = [&](double t) {
        double tau = t - 0.2;
        if (tau < 0 || tau >= P)
            return base;
        double w0 = 2 * kPi * 0.5, h = 2 * kPi * (1.5 - 0.5) / P;
        return base + (5 + 10 * tau / P) * kDeg * std::sin(w0 * tau + h * tau * tau / 2);
    };
    double err[3] = {0, 0, 0};
    int seen[3] = {0, 0, 0};
    for (size_t k = 0; k < man.size(); k++) {
        int m = (int)man[k];
        if (m < 0 || m > 2 || tm[k] < 0.003)
            continue;
        double want = m == 0 ? step(tm[k]) : m == 1 ? sinus(tm[k]) : sweep(tm[k]);
        err[m] = std::max(err[m], std::fabs(ang[k] - want));
        seen[m]++;
    }
    for (int m = 0; m < 3; m++) {
        SCOPED_TRACE(m);
        EXPECT_GT(seen[m], 1500);
        EXPECT_LT(err[m], 2e-6); // the result file holds single precision
    }
}

// ---- road markers ------------------------------------------------------------------------------

// A straight road with a stop of 3 s at 10 m, where the car stands at the start; a log command at
// 60 m, trigger points at 80 m (reset, id 7) and 120 m (take, id 8), a jump to the last maneuver at
// 160 m and a stop of 1 s at 200 m that the car passes.
const char *const kMarkerRoad =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
    "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.Marker.0.Type = DrvStop\nLink.0.Marker.0.Param = 10 0 0 0 0 1 3\n"
    "Link.0.Marker.1.Type = DrivManCmd\nLink.0.Marker.1.Param = 60 0 1 \"Log \\\\\"gate passed\\\\\"\"\n"
    "Link.0.Marker.2.Type = DrivManTrigger\nLink.0.Marker.2.Param = 80 0 1 1 7\n"
    "Link.0.Marker.3.Type = DrivManTrigger\nLink.0.Marker.3.Param = 120 0 1 2 8\n"
    "Link.0.Marker.4.Type = DrivManJump\nLink.0.Marker.4.Param = 160 0 1 Finish\n"
    "Link.0.Marker.5.Type = DrvStop\nLink.0.Marker.5.Param = 200 0 0 0 0 1 1\n"
    "Route.0.Name = Markers\nRoute.0.LinkList:\n\t0 0\n";

fs::path markerProject(const std::string &tag)
{
    fs::path project = lapProject(tag);
    apptest::writeFile(project / "Data/Road/Markers.rd6", kMarkerRoad);
    apptest::addTestRun(project, "Markers",
                        "Vehicle = ConvCar\nRoad.FName = Markers.rd6\nRoad.VhclRoute = Markers\n"
                        "Road.VhclStartPos = 5 0 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 3\n"
                        "DrivMan.0.TimeLimit = 4\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DrivMan.0.Gear = 1\nDrivMan.0.Clutch = 1\nDrivMan.0.Brake = 0.5\n"
                        "DrivMan.1.TimeLimit = 60\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = VelControl 36\n"
                        "DrivMan.2.Label = Finish\nDrivMan.2.TimeLimit = 1\nDrivMan.2.LatDyn = Step 0\n"
                        "DrivMan.2.LongDyn = Manual\nDrivMan.2.Brake = 0.5\n");
    return project;
}

TEST(MarkersRun, CommandJumpTriggerPointsAndAStopWithItsStandingTime)
{
    ProgramRun r = runProgram(markerProject("run"), "Markers");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("gate passed"), std::string::npos) << r.output;
    const std::vector<double> &t = r.col("Time"), &man = r.col("DM.ManNo"), &stopTime = r.col("DM.StopTime"),
                              &stopDist = r.col("DM.StopDist"), &s = r.col("Car.Road.sRoad");
    // Standing within 2 m of the first stop from the start: its 3 s run down while the car waits.
    for (size_t k = 0; k < t.size(); k++)
        if (std::fabs(t[k] - 2) < 1e-6) {
            EXPECT_NEAR(stopTime[k], 1, 0.05);
            EXPECT_LT(std::fabs(stopDist[k]), 2);
        }
    // The jump at 160 m leads to the last maneuver well before the maneuver's own time runs out.
    size_t jump = std::find(man.begin(), man.end(), 2) - man.begin();
    ASSERT_LT(jump, man.size());
    EXPECT_LT(t[jump], 40);
    EXPECT_GT(s[jump], 150); // the route position lies behind the front
    EXPECT_EQ(r.col("DM.TriggerPoint.Id").back(), 8);
    EXPECT_NEAR(r.col("DM.TriggerPoint.Dist").back(), 40, 0.5);
    EXPECT_GT(r.col("DM.TriggerPoint.Time").back(), 3);
    EXPECT_LT(r.col("DM.TriggerPoint.Time").back(), 8);
}

// A front end that started the run receives the taken trigger point: its id text, the vehicle
// front where it was taken, and the time and distance since the resetting point.
TEST(MarkersRun, FrontEndReceivesTheTriggerPoint)
{
    zaftest::brokerPort(); // private broker port, inherited by the program
    zaftest::ThreadBroker broker;
    ASSERT_TRUE(broker.running());
    fs::path project = markerProject("zaf");
    AppProcess app(project, {"-taccel", "1000"});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; }, 10000))
        << app.output();
    zaftest::Client client;
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port)) << app.output();
    std::vector<uint8_t> start = apptest::coreMsg("simstart", 16);
    for (const std::string &text : {std::string("E2E"), std::string("tester"), std::string("Markers"),
                                    std::string("Markers"), std::string(), std::string()}) {
        start.insert(start.end(), text.begin(), text.end());
        start.push_back(0);
    }
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    zaftest::AppMsg msg;
    ASSERT_TRUE(apptest::waitCoreMsg(client, "dst", &msg, 120000)) << app.output();
    ASSERT_GE(msg.data.size(), 26u);
    EXPECT_STREQ(reinterpret_cast<const char *>(msg.data.data() + 24), "8");
    auto f32 = [&](size_t at) {
        uint32_t bits = zaftest::get32(msg.data.data() + at);
        float f;
        memcpy(&f, &bits, sizeof f);
        return f;
    };
    EXPECT_NEAR(f32(8), 120, 1);   // the front at the marker
    EXPECT_NEAR(f32(20), 40, 0.5); // metres since the resetting point
    EXPECT_GT(f32(16), 3);         // seconds since it
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(30000), 0) << app.output();
}

} // namespace
