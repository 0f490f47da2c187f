// The object and radar sensors in the real program on the marked straight road among moving
// traffic: the object sensor's target and its distance to the car ahead, the detection level and its
// drop when the driver interface switches the sensor off, the driver model following what its
// sensor reports; the radar's stable slots and a seed that reproduces a run, the car behind it,
// the limit of 40 objects among 45 cars, and the map files a start needs.
#include "app_process.h"
#include "sensors_e2e_roads.h"
#include "sensors_e2e_run.h"
#include "sensor_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <set>
#include <string>

using sensortest::run;
using sensortest::SensorRunResult;
namespace fs = std::filesystem;

namespace {

const std::string kRoad = sensortest::kMarkedRoad;

// Moving cars of 4 x 2 x 1.5 m: name, s and t on the route, speed in km/h.
struct Car {
    const char *name;
    double s, t, v;
};

std::string traffic(const std::vector<Car> &cars)
{
    std::string k = "Traffic.N = " + std::to_string(cars.size()) + "\nTraffic.SpeedUnit = kmh\n";
    for (size_t i = 0; i < cars.size(); i++) {
        const std::string p = "Traffic." + std::to_string(i) + ".";
        char road[64];
        snprintf(road, sizeof road, "%g %g", cars[i].s, cars[i].t);
        k += p + "Name = " + cars[i].name + "\n" + p + "Init.Road = " + road + "\n" + p +
             "Init.v = " + std::to_string(cars[i].v) + "\n" + p + "Basics.Dimension = 4 2 1.5\n" + p +
             "RCSClass = RCS_Car\n";
    }
    return k;
}

std::string manual(double kmh, double seconds)
{
    return "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 30 -1.75 0\n"
           "DrivMan.Init.Velocity = " +
           std::to_string(kmh) + "\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " + std::to_string(seconds) +
           "\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
}

std::string objectSensor(const char *name, const std::string &more = "")
{
    const std::string p = std::string("Sensor.Object.0.");
    return "Sensor.Object.N = 1\n" + p + "name = " + name + "\n" + p + "pos = 3.5 0 0.5\n" + p + "rot = 0 0 0\n" + p +
           "range = 150\n" + p + "alpha = 40\n" + p + "theta = 20\n" + p + "tracking = LaneTracking\n" + more;
}

const char *kSkin = "Vehicle.OuterSkin = -0.6 0.9 0.1 3.5 -0.9 1.4\n";

// A car 40 m ahead in the lane at the same speed: the sensor on the front bumper reports it with
// the gap to its rear face, at its 60 Hz, and marks it the relevant target; a second sensor
// looking back with an aperture of 200 degrees is taken at 180 with a warning.
TEST(ObjectSensorE2E, CarAheadInLane)
{
    const SensorRunResult r =
        run("objahead",
            kSkin + sensortest::merge(objectSensor("OS00", "Sensor.Object.0.UpdRate = 60\n"),
                                      "Sensor.Object.N = 2\nSensor.Object.1.name = OS01\nSensor.Object.1.pos = 0 0 1\n"
                                      "Sensor.Object.1.rot = 0 0 180\nSensor.Object.1.range = 30\n"
                                      "Sensor.Object.1.alpha = 200\nSensor.Object.1.theta = 10\n"
                                      "Sensor.Object.1.tracking = None\n"),
            manual(72, 3) + traffic({{"Lead", 70, -1.75, 72}, {"Left", 90, 1.75, 72}}), kRoad,
            "DStore.OutQuants = Time Vhcl.Fr1.x Traffic.* Sensor.Object.*\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Vehicle ObjectSensor 1: max. horizontal aperture is 180deg. Value is limited to 180deg"),
              std::string::npos)
        << r.log;
    const auto time = r.col("Time"), stamp = r.col("Sensor.Object.OS00.TimeStamp");
    const auto id = r.col("Sensor.Object.OS00.relvTgt.ObjId"), dtct = r.col("Sensor.Object.OS00.relvTgt.dtct");
    const auto ds = r.col("Sensor.Object.OS00.relvTgt.NearPnt.ds");
    const auto fr1x = r.col("Vhcl.Fr1.x"), leadX = r.col("Traffic.Lead.tx");
    const auto level = r.col("Traffic.Lead.DetectLevel"), levelLeft = r.col("Traffic.Left.DetectLevel");
    ASSERT_GT(time.size(), 2500u);
    ASSERT_EQ(ds.size(), time.size());
    ASSERT_EQ(leadX.size(), time.size());
    int checked = 0;
    std::set<long> stamps;
    for (size_t i = 100; i < time.size(); i++) {
        stamps.insert(std::lround(stamp[i] * 1000));
        if (std::fabs(stamp[i] - time[i]) > 1e-4)
            continue; // between updates the values are those of the last one (stored as floats)
        SCOPED_TRACE(time[i]);
        EXPECT_EQ(dtct[i], 1);
        EXPECT_EQ(id[i], id[100]);
        EXPECT_GE(id[i], 10); // a traffic id, above the road's objects and the vehicle's
        EXPECT_NEAR(ds[i], leadX[i] - (fr1x[i] + 3.5), 0.01);
        EXPECT_EQ(level[i], 2);
        EXPECT_EQ(levelLeft[i], 1); // seen beside the lane
        checked++;
    }
    EXPECT_GT(checked, 100);
    EXPECT_GE(id[100], 0);
    // An update every 16 cycles.
    long previous = -1;
    for (long s : stamps) {
        if (previous >= 0) {
            EXPECT_EQ(s - previous, 16) << s;
        }
        previous = s;
    }
}

std::string driverRun(int considerTraffic)
{
    return "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 30 -1.75 0\n"
           "DrivMan.Init.Velocity = 54\nDrivMan.Init.GearNo = 3\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 20\n"
           "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\nDriver.ParamIdent = KVTDriver 5\n"
           "Driver.Long.CruisingSpeed = 54\nDriver.Traffic.Overtake = 0\nDriver.ConsiderTraffic = " +
           std::to_string(considerTraffic) + "\n" + traffic({{"Slow", 80, -1.75, 36}});
}

// The driver model at 54 km/h behind a car at 36 km/h: once the driver's weaving start has settled
// (6 s: the car on its springs sways until 5.4 s), its own forward sensor reports the car, which the
// user's sensor marks its target too, and the driver follows it at its speed, keeping its distance: no less than its least time gap (1.8 s) at
// that speed.
TEST(ObjectSensorE2E, DriverFollowsTheCarItsSensorReports)
{
    const SensorRunResult r = run("objfollow", kSkin + objectSensor("OS00"), driverRun(1), kRoad,
                                  "DStore.dtFile = 0.01\nDStore.OutQuants = Time Vhcl.v Vhcl.Fr1.x Traffic.Slow.tx "
                                  "Traffic.Slow.DetectLevel Driver.ReCon.Trf_FOL.* Sensor.Object.OS00.relvTgt.*\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("considering traffic not possible"), std::string::npos) << r.log;
    const auto time = r.col("Time"), v = r.col("Vhcl.v"), x = r.col("Vhcl.Fr1.x"), slowX = r.col("Traffic.Slow.tx");
    const auto fol = r.col("Driver.ReCon.Trf_FOL.ObjId"), dtct = r.col("Driver.ReCon.Trf_FOL.Targ_Dtct");
    const auto dist = r.col("Driver.ReCon.Trf_FOL.dDist"), level = r.col("Traffic.Slow.DetectLevel");
    const auto userId = r.col("Sensor.Object.OS00.relvTgt.ObjId");
    ASSERT_GT(time.size(), 1900u);
    ASSERT_EQ(fol.size(), time.size());
    double minDist = 1e9;
    for (size_t i = 600; i < time.size(); i++) {
        SCOPED_TRACE(time[i]);
        EXPECT_EQ(dtct[i], 1);
        EXPECT_EQ(fol[i], userId[i]);
        EXPECT_GE(fol[i], 0);
        EXPECT_EQ(level[i], 2);
        // The driver's sensor sits at the body's position: the gap it reports is longer than the
        // bumper's by no more than the car's length.
        const double gap = slowX[i] - (x[i] + 3.5);
        EXPECT_GT(dist[i], gap);
        EXPECT_LT(dist[i], gap + 5);
        minDist = std::min(minDist, dist[i]);
        if (time[i] > 12) {
            EXPECT_NEAR(v[i], 10, 1); // the car ahead's 36 km/h
        }
    }
    EXPECT_GT(minDist, 1.8 * 10);
}

// Told not to consider traffic, the driver interface switches its forward sensor off: a user sensor
// of that name reports nothing and the car's detection level stays 0.
TEST(ObjectSensorE2E, SensorSwitchedOffByTheDriverInterface)
{
    const SensorRunResult r = run("objoff", kSkin + objectSensor("Driver_FRWD"), driverRun(0), kRoad,
                                  "DStore.dtFile = 0.01\nDStore.OutQuants = Time Traffic.Slow.DetectLevel "
                                  "Sensor.Object.Driver_FRWD.relvTgt.dtct Driver.ReCon.Trf_FOL.Targ_Dtct\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const auto time = r.col("Time"), level = r.col("Traffic.Slow.DetectLevel");
    const auto dtct = r.col("Sensor.Object.Driver_FRWD.relvTgt.dtct"), fol = r.col("Driver.ReCon.Trf_FOL.Targ_Dtct");
    ASSERT_GT(time.size(), 1000u);
    for (size_t i = 0; i < time.size(); i++) {
        EXPECT_EQ(level[i], 0) << time[i];
        EXPECT_EQ(dtct[i], 0) << time[i];
        EXPECT_EQ(fol[i], 0) << time[i];
    }
}

// The project's map files: the fixture's car RCS map and gain map in the project's sensor data.
void copyMaps(const fs::path &project)
{
    fs::create_directories(project / "Data/Sensor");
    for (const char *f : {"RCS_Car", "RadarGain"})
        fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor" / f, project / "Data/Sensor" / f);
}

std::string radar(const std::string &more = "")
{
    return sensortest::merge("Sensor.Radar.N = 1\nSensor.Radar.Seed = 7\nSensor.Radar.0.name = RD00\n"
                             "Sensor.Radar.0.pos = 3.5 0 0.5\nSensor.Radar.0.rot = 0 0 0\n"
                             "Sensor.Radar.0.GainFName = RadarGain\nSensor.Radar.0.movietheme = Blue\n",
                             more);
}

std::vector<double> columnsOf(const SensorRunResult &r, int slots, const char *q)
{
    std::vector<double> all;
    for (int j = 0; j < slots; j++) {
        const std::vector<double> c = r.col("Sensor.Radar.RD00.Obj" + std::to_string(j) + "." + q);
        all.insert(all.end(), c.begin(), c.end());
    }
    return all;
}

// Three cars ahead and one behind, all at the car's speed: each car ahead keeps its slot, the one
// behind never appears, and a second run with the seed gives the same distances and RCS values.
// (The far car is hidden behind the first: the radar is given the power to see it all the same.)
TEST(RadarE2E, StableSlotsAndARunReproducedByTheSeed)
{
    const std::string cars =
        traffic({{"Lead", 70, -1.75, 72}, {"Left", 90, 1.75, 72}, {"Far", 120, -1.75, 72}, {"Behind", 5, -1.75, 72}});
    const char *store = "DStore.dtFile = 0.02\nDStore.OutQuants = Time Sensor.Radar.*\n";
    const std::string keys = kSkin + radar("Sensor.Radar.0.TransmitPower = 60\n");
    const SensorRunResult a = run("radar1", keys, manual(72, 4) + cars, kRoad, store, copyMaps);
    ASSERT_EQ(a.exitCode, 0) << a.log;
    EXPECT_EQ(a.log.find("ERROR"), std::string::npos) << a.log;
    EXPECT_NE(a.log.find("RadarSensor: Current seed value = 7"), std::string::npos);
    const SensorRunResult b = run("radar2", keys, manual(72, 4) + cars, kRoad, store, copyMaps);
    ASSERT_EQ(b.exitCode, 0) << b.log;
    EXPECT_EQ(a.col("Sensor.Radar.RD00.nObj").back(), 3);
    std::set<double> ids;
    for (int j = 0; j < 4; j++) {
        const auto id = a.col("Sensor.Radar.RD00.Obj" + std::to_string(j) + ".ObjId");
        ASSERT_GT(id.size(), 150u);
        double held = -1;
        for (size_t i = 0; i < id.size(); i++) {
            if (id[i] < 0)
                continue;
            if (held < 0)
                held = id[i];
            EXPECT_EQ(id[i], held) << "slot " << j << " row " << i;
            ids.insert(id[i]);
        }
    }
    EXPECT_EQ(ids.size(), 3u); // the car behind is never output
    for (const char *q : {"Dist", "RCS", "ObjId"}) {
        const std::vector<double> da = columnsOf(a, 3, q), db = columnsOf(b, 3, q);
        ASSERT_EQ(da.size(), db.size()) << q;
        EXPECT_TRUE(da == db) << q;
    }
    const auto dist = columnsOf(a, 3, "Dist");
    for (double d : dist)
        EXPECT_LT(d, 100);
}

// 45 parked cars ahead and the default 40 output slots: 40 objects, the 5 farthest left out.
TEST(RadarE2E, FortyOfFortyFiveCars)
{
    std::vector<Car> cars;
    static std::vector<std::string> names;
    names.clear();
    for (int k = 0; k < 45; k++)
        names.push_back("P" + std::to_string(k));
    for (int k = 0; k < 45; k++)
        cars.push_back({names[(size_t)k].c_str(), 60.0 + 5 * k, (k % 3 - 1) * 3.5, 0});
    const SensorRunResult r = run(
        "radar45", kSkin + radar("Sensor.Radar.0.Range_max = 300\nSensor.Radar.0.TransmitPower = 80\n"),
        manual(0, 2) + traffic(cars), kRoad, "DStore.dtFile = 0.1\nDStore.OutQuants = Time Sensor.Radar.*\n", copyMaps);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.col("Sensor.Radar.RD00.nObj").back(), 40);
    EXPECT_FALSE(r.has("Sensor.Radar.RD00.Obj40.ObjId"));
    std::set<double> ids;
    double farthest = 0;
    for (int j = 0; j < 40; j++) {
        const std::string p = "Sensor.Radar.RD00.Obj" + std::to_string(j) + ".";
        ids.insert(r.col(p + "ObjId").back());
        farthest = std::max(farthest, r.col(p + "Dist").back());
    }
    EXPECT_EQ(ids.size(), 40u);
    EXPECT_EQ(ids.count(-1), 0u);
    EXPECT_LT(farthest, 60 + 5 * 40 - 3.5 + 2); // no car beyond the 40th
}

// A car without its RCS map, a broken map before the car's, and a missing gain map fail the start.
TEST(RadarE2E, MapFilesTheStartNeeds)
{
    const struct {
        const char *tag;
        std::string keys;
        std::function<void(const fs::path &)> prepare;
        std::vector<std::string> messages;
    } cases[] = {
        {"nomap",
         radar(),
         [](const fs::path &p) {
             copyMaps(p);
             fs::remove(p / "Data/Sensor/RCS_Car");
         },
         {"RCS-Map \"Car\" missing!"}},
        {"broken",
         radar(),
         [](const fs::path &p) {
             copyMaps(p);
             std::ofstream(p / "Data/Sensor/RCS_Motorcycle")
                 << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-RCS Map\nAzim.data:\n\t0\n";
         },
         {"Radarsensor: couldn't read AzimRCS.data of RCS map 'Motorcycle'", "RCS-Map \"Car\" missing!"}},
        {"nogain",
         radar("Sensor.Radar.0.GainFName = Missing\n"),
         copyMaps,
         {"Radarsensor: antenna gain map 'Missing' of 'Sensor.Radar.0.GainFName' is neither in Data/Sensor",
          "Radarsensor: couldn't read antenna gain map file!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const SensorRunResult r =
            run(c.tag, kSkin + c.keys, manual(72, 1) + traffic({{"Lead", 70, -1.75, 72}}), kRoad, "", c.prepare);
        EXPECT_NE(r.exitCode, 0);
        for (const std::string &m : c.messages)
            EXPECT_NE(r.log.find(m), std::string::npos) << m << "\n" << r.log;
    }
}

} // namespace
