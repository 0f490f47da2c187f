// The OSI sensor data through the program: an OSMP sensor-model FMU receives one message per cycle,
// kept by the test FMU and decoded with the published OSI 2.2.0 layout apart from the program's
// own messages (osi_reader.h): timestamps, the ego, traffic of three kinds, lanes, signs, lights
// and the environment; without the inertial sensor "OSI" one error and data still.
#include "cosim_test_util.h"
#include "osi_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using cosimtest::installFmu;
using cosimtest::pluginfo;

constexpr int kRunTimeoutMs = 120000;


// A kilometre of straight road, one lane and a roadside strip each way, a zone-30 sign and a
// traffic light switching between its phases ahead of the car.
const std::string kRoad =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
    "Link.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.RoadMarking.0 = 0 0 0 1 0 0 0.15 0 5 0 0 0 0 1 0 0 white\n"
    "Link.0.Mount.0 = 150 0 -5 0 1 1 0 0 0\n"
    "Link.0.Mount.0.0 = 0 2 0 0 0 0 0 -1 1 1 SpeedLimitZone \"\" \"\" 30 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n"
    "Link.0.Mount.0.0.Size = 0.6 0.6\n"
    "Link.0.Mount.1 = 200 0 -5 0 1 5 0 0 0\n"
    "Link.0.Mount.1.0 = 1 4 0 0 0 0 0 TL1 -1 1 0 \"\" 1 0 10 2 10 2 0\n"
    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// A car ahead in the right lane, a pedestrian at the road's edge and a house beside it, standing
// (movable objects without a manoeuvre or off the road are hidden by the traffic).
const std::string kTraffic =
    "Traffic.N = 3\n"
    "Traffic.0.Name = Car\nTraffic.0.ObjectKind = Movable\nTraffic.0.ObjectClass = Car\nTraffic.0.Movie.Geometry = "
    "Cars/car.obj\n"
    "Traffic.0.Basics.Dimension = 4.2 1.8 1.4\nTraffic.0.Init.Road = 130 -1.75\nTraffic.0.Init.v = 0\n"
    "Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 100\nTraffic.0.Man.0.LongDyn = v 0\n"
    "Traffic.1.Name = Walker\nTraffic.1.ObjectKind = Movable\nTraffic.1.ObjectClass = People\nTraffic.1.Movie.Geometry "
    "= People/walker.obj\n"
    "Traffic.1.Motion.Kind = Pedestrian\nTraffic.1.Basics.Dimension = 0.5 0.6 1.8\n"
    "Traffic.1.Init.Road = 120 -3.2\nTraffic.1.Init.v = 0\n"
    "Traffic.1.Man.N = 1\nTraffic.1.Man.0.Limit = t 100\nTraffic.1.Man.0.LongDyn = v 0\n"
    "Traffic.2.Name = House\nTraffic.2.ObjectKind = StatWithName\nTraffic.2.ObjectClass = Unknown\n"
    "Traffic.2.Movie.Geometry = Buildings/house.obj\nTraffic.2.Basics.Dimension = 10 8 6\n"
    "Traffic.2.Init.Road = 160 -20\n";

// The car's outer skin and an inertial sensor "OSI" in the middle of it on the centre line (or
// elsewhere), and keys of the OSI output.
constexpr const char *kSkin = "0 0.9 0 4 -0.9 1.5";
std::string vehicle(const fs::path &project, const std::string &sensorName, const std::string &keys = "",
                    const std::string &skin = kSkin)
{
    return apptest::slurpFile(project / "Data/Vehicle/DemoCar") + "Vehicle.OuterSkin = " + skin + "\n" +
           "Sensor.Inertial.N = 1\nSensor.Inertial.0.name = " + sensorName + "\nSensor.Inertial.0.pos = 2 0 0.75\n" +
           keys;
}

std::string testRun(double seconds, const std::string &plugin = "Osi")
{
    return "Vehicle = OsiCar\nRoad.FName = osi.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 100 -1.75 0\n"
           "Env.StartTime.Hour = 23\nEnv.StartTime.Min = 59\nEnv.StartTime.Sec = 50\n"
           "Env.RainRate = 0.1\nEnv.VisRangeInFog = 50\n"
           "DrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " +
           std::to_string(seconds) + "\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n" + kTraffic +
           "GenericPlugin." + plugin + ".AbsPlace = IO_Out\nGenericPlugin." + plugin + ".LocalPos = 1\n";
}

// The decoded messages: every value by its path, read with the published layout (osi_reader.h).
// The dump holds records of the step's time (double), the buffer's size (int) and its bytes.
std::map<std::string, std::string> decode(const fs::path &dump)
{
    std::map<std::string, std::string> values;
    const std::string data = apptest::slurpFile(dump);
    size_t pos = 0;
    int record = 0;
    while (pos + 12 <= data.size()) {
        double t;
        int size;
        memcpy(&t, data.data() + pos, sizeof t);
        memcpy(&size, data.data() + pos + 8, sizeof size);
        pos += 12;
        const std::string R = "r" + std::to_string(record);
        char text[40];
        snprintf(text, sizeof text, "%.17g", t);
        values[R + ".t"] = text;
        if (size < 0 || pos + (size_t)size > data.size() ||
            !osireader::decodeSensorData(data.data() + pos, size, R, values))
            values["BROKEN " + R] = "";
        pos += size > 0 ? (size_t)size : 0;
        record++;
    }
    values["records"] = std::to_string(record);
    return values;
}

// The program started as a front end finds it, idle, with a client connected to it. The broker
// is the test's own, unless one that an earlier command-line run of this process started still
// serves the port.
struct FrontEnd {
    explicit FrontEnd(const fs::path &project, const std::function<void()> &env = {})
        : port(zaftest::brokerPort()), app(project, {}, env)
    {
        zaftest::ServerEntry server;
        ready = apptest::findServer(app.pid(), &server, 30000) &&
                apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; },
                                    30000) &&
                client.connect(zaftest::loopback(), server.port);
    }
    // Starts the test run and waits for its end.
    bool runTest(const std::string &name)
    {
        const std::vector<uint8_t> start = apptest::simstartMsg(name);
        return client.sendAppMsg(2, start.data(), start.size()) &&
               apptest::waitCoreMsg(client, "stop", nullptr, kRunTimeoutMs);
    }
    uint16_t port;
    zaftest::ThreadBroker broker;
    apptest::AppProcess app;
    zaftest::Client client;
    bool ready = false;
};

struct OsiRun {
    fs::path project, dump;
    int exitCode = -1;
    std::string output, log;
    std::map<std::string, std::string> v;

    // Started by a front end, as users do, or from the command line.
    void run(const std::string &sensorName, const std::string &tag, bool frontEnd = true,
             const std::string &vehicleKeys = "", const std::string &skin = kSkin)
    {
        project = apptest::copyExample(tag + std::to_string(getpid()));
        apptest::writeFile(project / "Data/Road/osi.rd6", kRoad);
        apptest::writeFile(project / "Data/Vehicle/OsiCar", vehicle(project, sensorName, vehicleKeys, skin));
        installFmu(project, "Osi", "osidump2",
                   pluginfo("Osi", "OSMP.Inputs:\n\tVQ_SensorData\nVQ_SensorData.Index = 1\n"));
        apptest::addTestRun(project, "Osi", testRun(1.0));
        dump = project / "osi.dump";
        auto env = [this] {
            setenv("VQ_OSIDUMP", dump.c_str(), 1);
            setenv("VQ_OSIDUMP_EVERY", "250", 1);
        };
        if (!frontEnd) {
            // A command-line run starts inline, in the state Start: no sensor is looked up.
            apptest::AppProcess app(project, {"Osi"}, env);
            exitCode = app.wait(kRunTimeoutMs);
            output = app.output();
            log = apptest::sessionLog(project);
            v = decode(dump);
            return;
        }
        // A front end's start runs beside the loop, past the state Start: the ego's sensor is looked up.
        FrontEnd fe(project, env);
        ASSERT_TRUE(fe.ready) << fe.app.output();
        const bool stopped = fe.runTest("Osi");
        fe.app.signal(SIGTERM);
        exitCode = stopped ? fe.app.wait(kRunTimeoutMs) : -1;
        output = fe.app.output();
        log = apptest::sessionLog(project);
        v = decode(dump);
    }
    std::string at(const std::string &path) const
    {
        auto it = v.find(path);
        return it != v.end() ? it->second : "(none)";
    }
    double num(const std::string &path) const { return std::atof(at(path).c_str()); }
};

class OsiE2E : public testing::Test {
protected:
    static OsiRun run;
    static void SetUpTestSuite() { run.run("OSI", "Osi"); }
    static std::string gt(int r) { return "r" + std::to_string(r) + ".ground_truth.global_ground_truth"; }
};
OsiRun OsiE2E::run;

// One message a cycle, stamped with its time, all of them read to their end by the other reader.
TEST_F(OsiE2E, OneMessagePerCycleWithItsTime)
{
    ASSERT_EQ(run.exitCode, 0) << run.output << run.log;
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.log;
    const int records = std::atoi(run.at("records").c_str());
    ASSERT_GE(records, 3) << run.output;
    for (const auto &[path, value] : run.v) {
        EXPECT_NE(path.rfind("UNKNOWN", 0), 0u) << path;
        EXPECT_NE(path.rfind("BROKEN", 0), 0u) << path;
    }
    for (int r = 0; r < records; r++) {
        SCOPED_TRACE(r);
        const std::string R = "r" + std::to_string(r);
        // Every 250th buffer was kept: one per cycle makes them a quarter of a second apart.
        if (r > 0) {
            EXPECT_NEAR(run.num(R + ".t") - run.num("r" + std::to_string(r - 1) + ".t"), 0.25, 1e-9);
        }
        const double t = run.num(gt(r) + ".timestamp.seconds") + run.num(gt(r) + ".timestamp.nanos") * 1e-9;
        EXPECT_NEAR(t, run.num(R + ".t"), 0.0015);
        EXPECT_EQ(run.at(R + ".timestamp.nanos"), run.at(gt(r) + ".timestamp.nanos"));
        EXPECT_EQ(run.at(gt(r) + ".environmental_conditions.time_of_day.seconds_from_midnight"),
                  std::to_string(86390 + (int)std::floor(t)));
    }
}

TEST_F(OsiE2E, EgoTrafficAndEnvironment)
{
    ASSERT_GE(std::atoi(run.at("records").c_str()), 1);
    const std::string G = gt(1);
    EXPECT_EQ(run.at(G + ".vehicle[0].ego_vehicle"), "1");
    EXPECT_EQ(run.at(G + ".vehicle[0].type"), "2");
    EXPECT_EQ(run.at(G + ".vehicle[0].id.value"), run.at("r1.id.value"));
    EXPECT_EQ(run.at(G + ".version.major") + run.at(G + ".version.minor") + run.at(G + ".version.patch"), "220");
    EXPECT_NEAR(run.num(G + ".vehicle[0].base.dimension.length"), 4, 1e-12);
    EXPECT_NEAR(run.num(G + ".vehicle[0].base.dimension.height"), 1.5, 1e-12);
    EXPECT_EQ(run.at(G + ".vehicle[0].base.base_polygon[3].x"), "2");
    EXPECT_EQ(run.at(G + ".vehicle[0].driver.value"), "1");
    EXPECT_EQ(run.at(G + ".vehicle[0].has_trailer"), "0");
    EXPECT_EQ(run.at(G + ".vehicle[0].light_state.indicator_state"), "2");
    EXPECT_NE(run.at(G + ".vehicle[0].assigned_lane[0].value"), "(none)");
    // The car a vehicle, the pedestrian a moving object, the house a building.
    EXPECT_EQ(run.at(G + ".vehicle[1].type"), "2");
    EXPECT_EQ(run.at(G + ".vehicle[1].ego_vehicle"), "0");
    EXPECT_EQ(run.at(G + ".vehicle[1].light_state.head_light"), "1");
    // Its dimensions as given, its height from the road: the body's 1.4 m above its underside at
    // 0.2 m (the default offset).
    EXPECT_EQ(run.at(G + ".vehicle[1].base.dimension.length"), "4.2000000000000002");
    EXPECT_EQ(run.at(G + ".vehicle[1].base.dimension.width"), "1.8");
    EXPECT_NEAR(run.num(G + ".vehicle[1].base.dimension.height"), 1.6, 1e-12);
    EXPECT_GT(run.num(G + ".vehicle[1].base.position.x"), 129);
    EXPECT_LT(run.num(G + ".vehicle[1].base.position.x"), 135);
    EXPECT_EQ(run.at(G + ".vehicle[2].type"), "(none)");
    EXPECT_EQ(run.at(G + ".moving_object[0].type"), "2");
    EXPECT_EQ(run.at(G + ".stationary_object[0].type"), "3");
    // The traffic objects' ids follow the road's objects and the vehicle's in the scene's one id
    // space, in the order of the objects: none is another object's id.
    const long car = std::stol(run.at(G + ".vehicle[1].id.value"));
    EXPECT_GE(car, 10);
    EXPECT_NE(car, std::stol(run.at(G + ".vehicle[0].id.value")));
    EXPECT_EQ(std::stol(run.at(G + ".moving_object[0].id.value")), car + 1);
    for (int k = 0; k < 4; k++)
        EXPECT_LT(std::stol(run.at(G + ".lane[" + std::to_string(k) + "].id.value")), car) << k;
    EXPECT_EQ(run.at(G + ".environmental_conditions.precipitation"), "3");
    EXPECT_EQ(run.at(G + ".environmental_conditions.fog"), "8");
}

TEST_F(OsiE2E, LanesSignsAndLights)
{
    const std::string G = gt(1);
    ASSERT_NE(run.at(G + ".lane[0].id.value"), "(none)");
    EXPECT_EQ(run.at(G + ".lane[4].id.value"), "(none)"); // two lanes a side, one section
    // The window [0, 400] around the car at 100: sampled every 7.5 m and at its end.
    EXPECT_NE(run.at(G + ".lane[0].center_line[54].x"), "(none)");
    EXPECT_EQ(run.at(G + ".lane[0].center_line[55].x"), "(none)");
    // The broken double centre line: broken seen from both lanes.
    const int left = 0, right = 2;
    int dashed = 0;
    for (int lane : {left, right})
        for (int b : {0, 1})
            dashed +=
                run.at(G + ".lane[" + std::to_string(lane) + "].lane_boundary[" + std::to_string(b) + "].type") == "4";
    EXPECT_EQ(dashed, 2);
    EXPECT_EQ(run.at(G + ".traffic_sign[0].type"), "6");
    EXPECT_EQ(run.at(G + ".traffic_sign[0].value"), "30");
    EXPECT_EQ(run.at(G + ".traffic_light[0].type"), "2");
    // The light's phase: its controller starts it in state 1, green (6) and constant (3).
    EXPECT_EQ(run.at(G + ".traffic_light[0].light_state.color"), "6");
    EXPECT_EQ(run.at(G + ".traffic_light[0].light_state.mode"), "3");
}

// A command-line run, started inline in the state Start, looks the sensor up as a front end's run
// does: the ego at the sensor in the middle of its outer skin, with its base polygon, in every
// buffer where the front end's run has it.
TEST_F(OsiE2E, ACommandLineRunHasTheEgoWhereAFrontEndRunHasIt)
{
    OsiRun c;
    c.run("OSI", "OsiCmd", false);
    ASSERT_EQ(c.exitCode, 0) << c.output << c.log;
    EXPECT_EQ(c.log.find("ERROR"), std::string::npos) << c.log;
    const int records = std::atoi(c.at("records").c_str());
    ASSERT_GE(records, 3) << c.output << c.log;
    ASSERT_EQ(records, std::atoi(run.at("records").c_str()));
    for (int r = 0; r < records; r++) {
        SCOPED_TRACE(r);
        const std::string V = gt(r) + ".vehicle[0]";
        EXPECT_NEAR(c.num(V + ".base.position.x"), 102, 0.1);
        for (const char *q : {".base.position.x", ".base.position.y", ".base.position.z", ".bbcenter_to_front.x",
                              ".bbcenter_to_rear.x"})
            EXPECT_NEAR(c.num(V + q), run.num(V + q), 1e-4) << q;
        for (int k = 0; k < 4; k++)
            EXPECT_EQ(c.at(V + ".base.base_polygon[" + std::to_string(k) + "].x"),
                      run.at(V + ".base.base_polygon[" + std::to_string(k) + "].x"));
        EXPECT_EQ(c.at(V + ".base.base_polygon[4].x"), "(none)");
    }
}

// Without the sensor the start logs the one error, which ends the run by the rules of the log,
// without a crash: started by a front end and from the command line alike.
TEST(OsiE2ENoSensor, OneErrorEndsTheRun)
{
    const std::string msg = "ERROR\t\tInertial Sensor for OSI not found";
    auto count = [&](const std::string &log) {
        size_t n = 0;
        for (size_t p = log.find(msg); p != std::string::npos; p = log.find(msg, p + 1))
            n++;
        return n;
    };
    OsiRun r;
    r.run("IMU", "OsiNoSensor");
    EXPECT_EQ(r.exitCode, 0) << r.output << r.log;
    EXPECT_EQ(count(r.log), 1u) << r.log;
    EXPECT_NE(r.log.find("SIM_ABORT\tOsi"), std::string::npos) << r.log;

    OsiRun c;
    c.run("IMU", "OsiNoSensorCmd", false);
    EXPECT_NE(c.exitCode, 0) << c.output << c.log;
    EXPECT_EQ(count(c.log), 1u) << c.log;
}

// A range below zero holds nothing, as its warning says: the ego alone, without the car, the walker
// and the house around it, the sign and the light ahead.
TEST(OsiE2ESetUp, ANegativeRadiusLeavesTheEgoAlone)
{
    OsiRun c;
    c.run("OSI", "OsiNoRange", false, "OSI_Param.Radius = -100\n");
    ASSERT_EQ(c.exitCode, 0) << c.output << c.log;
    EXPECT_NE(c.log.find("OSI_Param.Radius = -100 in file"), std::string::npos) << c.log;
    const int records = std::atoi(c.at("records").c_str());
    ASSERT_GE(records, 3) << c.output << c.log;
    for (int r = 0; r < records; r++) {
        SCOPED_TRACE(r);
        const std::string G = "r" + std::to_string(r) + ".ground_truth.global_ground_truth";
        EXPECT_EQ(c.at(G + ".vehicle[0].ego_vehicle"), "1");
        for (const char *list :
             {".vehicle[1]", ".moving_object[0]", ".stationary_object[0]", ".traffic_sign[0]", ".traffic_light[0]"})
            EXPECT_EQ(c.at(G + list + ".id.value"), "(none)") << list;
    }
}

// A skin wider on the left than on the right: the sensor on the centre line, between the wheels,
// is where it belongs, and the base polygon's sides lie 0.9 m left and 0.7 m right of it.
TEST(OsiE2ESetUp, AnUnevenSkinHasTheSensorOnTheCentreLine)
{
    OsiRun c;
    c.run("OSI", "OsiUneven", false, "", "0 0.9 0 4 -0.7 1.5");
    ASSERT_EQ(c.exitCode, 0) << c.output << c.log;
    EXPECT_EQ(c.log.find("ERROR"), std::string::npos) << c.log;
    ASSERT_GE(std::atoi(c.at("records").c_str()), 1) << c.output << c.log;
    const std::string V = "r0.ground_truth.global_ground_truth.vehicle[0]";
    EXPECT_EQ(c.at(V + ".base.dimension.width"), "1.6000000000000001");
    EXPECT_EQ(c.at(V + ".base.base_polygon[0].y"), "0.90000000000000002");
    EXPECT_EQ(c.at(V + ".base.base_polygon[1].y"), "-0.69999999999999996");
    EXPECT_NEAR(c.num(V + ".base.position.y"), -1.75, 0.05);
}

// A skin whose underside lies above the road: the box reaches down to the road, where the wheels
// stand, 1.5 m high with its middle 0.75 m up, where the sensor stands without an error.
TEST(OsiE2ESetUp, TheBoxOfARaisedSkinReachesDownToTheRoad)
{
    OsiRun c;
    c.run("OSI", "OsiRaised", false, "", "0 0.9 0.2 4 -0.9 1.5");
    ASSERT_EQ(c.exitCode, 0) << c.output << c.log;
    EXPECT_EQ(c.log.find("ERROR"), std::string::npos) << c.log;
    ASSERT_GE(std::atoi(c.at("records").c_str()), 1) << c.output << c.log;
    const std::string V = "r0.ground_truth.global_ground_truth.vehicle[0]";
    EXPECT_EQ(c.at(V + ".base.dimension.height"), "1.5");
    EXPECT_NEAR(c.num(V + ".base.position.z"), 0.75, 0.05);
}

// A sensor model built as real ones are, with OSI messages of its own (package "osi", from the
// published table) registered in the protobuf library the program uses too: it loads beside the
// program's messages, reads the sensor data of every cycle in the published layout and finds the
// car ahead with its position and dimensions.
TEST(OsiSensorModel, ReadsEveryCycleAndFindsTheCarAhead)
{
    static constexpr const char *kQuants[] = {"Time",
                                              "FMU.Sensor.Out.received",
                                              "FMU.Sensor.Out.broken",
                                              "FMU.Sensor.Out.version",
                                              "FMU.Sensor.Out.ahead",
                                              "FMU.Sensor.Out.lanes",
                                              "FMU.Sensor.Out.lights",
                                              "FMU.Sensor.Out.aheadX",
                                              "FMU.Sensor.Out.aheadY",
                                              "FMU.Sensor.Out.aheadLength",
                                              "FMU.Sensor.Out.aheadWidth",
                                              "FMU.Sensor.Out.aheadHeight",
                                              "FMU.Sensor.Out.egoX"};
    const fs::path project = apptest::copyExample("OsiSensor" + std::to_string(getpid()));
    apptest::writeFile(project / "Data/Config/SimParameters",
                       cosimtest::kInfoHead + "FileIdent = Velmotra-SimParameters 3\nSimParam.DeltaT = 0.001\n"
                                              "DStore.dtFile = 0.001\nDStore.OutQuants = Time FMU.Sensor.Out.*\n");
    apptest::writeFile(project / "Data/Road/osi.rd6", kRoad);
    apptest::writeFile(project / "Data/Vehicle/OsiCar", vehicle(project, "OSI"));
    installFmu(
        project, "Sensor", "osisensor2",
        pluginfo("Sensor", "FMU.Outputs.ShowInDDict = yes\nOSMP.Inputs:\n\tVQ_SensorData\nVQ_SensorData.Index = 1\n"));
    apptest::addTestRun(project, "Sensor", testRun(0.5, "Sensor"));
    apptest::ProgramRun run;
    run.run(project, "Sensor", kRunTimeoutMs, kQuants);
    ASSERT_TRUE(run.ok(kQuants, 400));
    auto col = [&](const char *q) -> const std::vector<double> & { return run.columns[q]; };
    const size_t n = col("Time").size();
    for (size_t k = 0; k < n; k++) {
        SCOPED_TRACE(k);
        // One message a cycle, every one of them read.
        EXPECT_EQ(col("FMU.Sensor.Out.received")[k], (double)(k + 1));
        EXPECT_EQ(col("FMU.Sensor.Out.broken")[k], 0);
        EXPECT_EQ(col("FMU.Sensor.Out.version")[k], 20200);
        // The car 30 m ahead in the ego's lane; the pedestrian at the edge is no vehicle.
        EXPECT_EQ(col("FMU.Sensor.Out.ahead")[k], 1);
        EXPECT_NEAR(col("FMU.Sensor.Out.aheadX")[k] - col("FMU.Sensor.Out.egoX")[k], 30.1, 0.5);
        EXPECT_NEAR(col("FMU.Sensor.Out.aheadY")[k], -1.75, 0.1);
        EXPECT_DOUBLE_EQ(col("FMU.Sensor.Out.aheadLength")[k], 4.2);
        EXPECT_DOUBLE_EQ(col("FMU.Sensor.Out.aheadWidth")[k], 1.8);
        EXPECT_NEAR(col("FMU.Sensor.Out.aheadHeight")[k], 1.6, 1e-12);
        EXPECT_EQ(col("FMU.Sensor.Out.lanes")[k], 4);
        EXPECT_EQ(col("FMU.Sensor.Out.lights")[k], 1);
    }
}

// The messages and the code that uses them stay out of the program's dynamic symbol table, where
// a sensor model's own would meet them; the OSI output's C interface stays in it.
TEST(OsiSensorModel, TheProgramExportsNoOsiMessages)
{
    FILE *p = popen("nm -D --defined-only " VELMOTRA_APP, "r");
    ASSERT_NE(p, nullptr);
    std::string symbols;
    char line[4096];
    while (fgets(line, sizeof line, p) != nullptr)
        symbols += line;
    ASSERT_EQ(pclose(p), 0);
    EXPECT_NE(symbols.find(" CreateSensorData\n"), std::string::npos);
    EXPECT_NE(symbols.find(" Init_OSI\n"), std::string::npos);
    EXPECT_EQ(symbols.find("vqosi"), std::string::npos);
    EXPECT_EQ(symbols.find("N3osi"), std::string::npos); // a namespace "osi" in a mangled name
}

// A session of two test runs, started by a front end: the sensor model's OSI messages, registered
// when its library was first loaded, do not abort the second run.
TEST(OsiSensorModel, TwoRunsOfOneSession)
{
    const fs::path project = apptest::copyExample("OsiSensorTwice" + std::to_string(getpid()));
    apptest::writeFile(project / "Data/Road/osi.rd6", kRoad);
    apptest::writeFile(project / "Data/Vehicle/OsiCar", vehicle(project, "OSI"));
    installFmu(project, "Sensor", "osisensor2",
               pluginfo("Sensor", "OSMP.Inputs:\n\tVQ_SensorData\nVQ_SensorData.Index = 1\n"));
    apptest::addTestRun(project, "Sensor", testRun(0.3, "Sensor"));
    FrontEnd fe(project);
    ASSERT_TRUE(fe.ready) << fe.app.output();
    for (int run = 0; run < 2; run++) {
        ASSERT_TRUE(fe.runTest("Sensor")) << run << fe.app.output();
        // Idle again before the next start.
        ASSERT_TRUE(
            apptest::waitCoreMsg(fe.client, "ss2", nullptr, kRunTimeoutMs, nullptr, [](const zaftest::AppMsg &m) {
                return (int32_t)zaftest::get32(m.data.data() + 16) == -2;
            }));
    }
    fe.app.signal(SIGTERM);
    EXPECT_EQ(fe.app.wait(kRunTimeoutMs), 0) << fe.app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    size_t ends = 0;
    for (size_t at = log.find("SIM_END\tSensor"); at != std::string::npos; at = log.find("SIM_END\tSensor", at + 1))
        ends++;
    EXPECT_EQ(ends, 2u) << log;
}

} // namespace
