// The sensors in the real program: a car with inertial, slip-angle, road, line and traffic sign
// sensors and pylon detection drives the example's circuit and a marked straight road; their
// quantities reach the result file and match values worked out by hand; sensor definitions the
// program cannot take fail the start with their message.
#include "app_process.h"
#include "sensors_e2e_roads.h"
#include "sensors_e2e_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using apptest::AppProcess;
using sensortest::run;
using sensortest::SensorRunResult;
namespace fs = std::filesystem;

namespace {

const double kSlip = std::atan2(1.0, 20.0); // 1 m/s across at 20 m/s

// On the circuit's first left turn (radius 40 m on the reference line) at 10 m/s: two inertial
// points 3 m apart along the body, a road sensor 10 m ahead; read once the course controller holds
// the car on the line, 6.5 s into the run.
TEST(SensorsE2E, SteadyCircle)
{
    const SensorRunResult r =
        run("circle",
            "Sensor.Inertial.N = 2\nSensor.Inertial.0.name = IN00\nSensor.Inertial.0.pos = 0 0 0.5\n"
            "Sensor.Inertial.0.CalcClass = Global+LocalNoG\nSensor.Inertial.1.name = IN01\n"
            "Sensor.Inertial.1.pos = 3 0 0.5\nSensor.Inertial.1.CalcClass = Global+LocalNoG\n"
            "Sensor.Road.N = 1\nSensor.Road.0.name = RP00\nSensor.Road.0.PreviewDist = 10\n"
            "Sensor.TSign.N = 1\nSensor.TSign.0.name = TS00\nSensor.TSign.0.pos = 2 0 1\n"
            "Sensor.TSign.0.rot = 0 0 0\nSensor.TSign.0.range = 50\nSensor.TSign.0.alpha = 40\n"
            "Sensor.TSign.0.theta = 20\nSensor.TSign.0.SignSelection = All\n",
            "Road.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\nRoad.VhclStartPos = 95 0 0\n"
            "DrivMan.Init.Velocity = 36\nDrivMan.Init.GearNo = 2\nDrivMan.nDMan = 1\n"
            "DrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = SteerControl 0 1.5\n"
            "DrivMan.0.LongDyn = VelControl 36\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> time = r.col("Time");
    const auto ax0 = r.col("Sensor.Inertial.IN00.Acc_0.x"), ay0 = r.col("Sensor.Inertial.IN00.Acc_0.y");
    const auto vx0 = r.col("Sensor.Inertial.IN00.Vel_0.x"), vy0 = r.col("Sensor.Inertial.IN00.Vel_0.y");
    const auto wz = r.col("Sensor.Inertial.IN00.Omega_0.z");
    const auto bx0 = r.col("Sensor.Inertial.IN00.Acc_B.x"), bx1 = r.col("Sensor.Inertial.IN01.Acc_B.x");
    const auto by0 = r.col("Sensor.Inertial.IN00.Acc_B.y"), by1 = r.col("Sensor.Inertial.IN01.Acc_B.y");
    const auto curve = r.col("Sensor.Road.RP00.Route.CurveXY");
    const auto nLeft = r.col("Sensor.Road.RP00.Lane.nLeft"), nRight = r.col("Sensor.Road.RP00.Lane.nRight");
    const auto onRoad = r.col("Sensor.Road.RP00.onRoad");
    const auto alpha = r.col("Sensor.Inertial.IN00.Alpha_B.z");
    auto lane = [&](const char *q) { return r.col(std::string("Sensor.Road.RP00.Lane.") + q); };
    const auto actId = lane("Act.LaneId"), actRight = lane("Act.isRight"), actWidth = lane("Act.Width");
    const auto actMid = lane("Act.tMidLane"), leftId = lane("OnLeft.LaneId"), leftRight = lane("OnLeft.isRight");
    const auto rightId = lane("OnRight.LaneId"), rightRight = lane("OnRight.isRight");
    ASSERT_GT(time.size(), 9000u);
    ASSERT_EQ(bx1.size(), time.size());
    ASSERT_EQ(curve.size(), time.size());
    int checked = 0;
    for (size_t i = 0; i < time.size(); i += 500) {
        if (time[i] < 6.5 || time[i] > 9.5)
            continue;
        SCOPED_TRACE(time[i]);
        checked++;
        const double v = std::hypot(vx0[i], vy0[i]), w = wz[i], a = std::hypot(ax0[i], ay0[i]);
        EXPECT_NEAR(v, 10, 0.2);
        EXPECT_NEAR(a, v * w, 0.02 * a);                            // a = v^2 / R with R = v / w
        EXPECT_NEAR(a, v * v / 40, 0.05 * a);                       // and R the turn's radius
        EXPECT_NEAR(bx1[i] - bx0[i], -w * w * 3, 0.03 * w * w * 3); // the w^2 r term, 3 m ahead
        EXPECT_NEAR(by1[i] - by0[i], alpha[i] * 3, 0.01);           // and the alpha r term
        EXPECT_NEAR(curve[i], 1.0 / 40, 1e-4);
        // The route point lies on the line between the lanes; the road adds a border lane outside
        // each: on 2 + 2 lanes it is the innermost right lane, the left lane on its left.
        EXPECT_EQ(nLeft[i], 2);
        EXPECT_EQ(nRight[i], 2);
        EXPECT_EQ(actId[i], 0);
        EXPECT_EQ(actRight[i], 1);
        EXPECT_EQ(actWidth[i], 3.5);
        EXPECT_EQ(actMid[i], -1.75);
        EXPECT_EQ(leftId[i], 0);
        EXPECT_EQ(leftRight[i], 0);
        EXPECT_EQ(rightId[i], 1);
        EXPECT_EQ(rightRight[i], 1);
        EXPECT_EQ(onRoad[i], 1);
    }
    EXPECT_GE(checked, 6);
    // A road without signs: the sign sensor is not made and declares nothing.
    EXPECT_FALSE(r.has("Sensor.TSign.TS00.nSign"));
    EXPECT_FALSE(r.has("PylonDetect.MaxJutOut"));
}

// The marked straight road at 72 km/h in its right lane (1.75 m right of the reference line).
TEST(SensorsE2E, MarkedStraightRoad)
{
    const SensorRunResult r =
        run("straight",
            "Vehicle.OuterSkin = -0.6 -0.9 0.1 2.6 0.9 1.4\n"
            "Sensor.SAngle.N = 1\nSensor.SAngle.0.name = SA00\nSensor.SAngle.0.pos = 0 0 0.5\n"
            "Sensor.SAngle.0.rot = 0 0 -2.862405226\n"
            "Sensor.Inertial.N = 1\nSensor.Inertial.0.name = IG00\nSensor.Inertial.0.pos = 1 0 0.5\n"
            "Sensor.Inertial.0.CalcClass = Global\n"
            "Sensor.Road.N = 2\nSensor.Road.0.name = RP00\nSensor.Road.0.PreviewDist = -20\n"
            "Sensor.Road.1.name = RV00\nSensor.Road.1.PreviewMode = AlongVhcl\n"
            "Sensor.Road.1.PreviewDist = 5\nSensor.Road.1.pos = 2 0 0.5\n"
            "Sensor.Line.N = 1\nSensor.Line.0.name = LN00\nSensor.Line.0.pos = 2 0 1\n"
            "Sensor.Line.0.rot = 0 0 0\nSensor.Line.0.range = 40\nSensor.Line.0.alpha = 60\n"
            "Sensor.Line.0.theta = 40\n"
            "Sensor.TSign.N = 1\nSensor.TSign.0.name = TS00\nSensor.TSign.0.pos = 2 0 1\n"
            "Sensor.TSign.0.rot = 0 0 0\nSensor.TSign.0.range = 100\nSensor.TSign.0.alpha = 40\n"
            "Sensor.TSign.0.theta = 20\nSensor.TSign.0.SignSelection:\n\tStop\n",
            "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 0 -1.75 0\n"
            "DrivMan.Init.Velocity = 72\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 4\n"
            "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n",
            std::string(sensortest::kMarkedRoad) + sensortest::signs(), "PylonDetect.Log = Sim\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<double> time = r.col("Time");
    ASSERT_GT(time.size(), 3000u);
    const size_t mid = time.size() / 2;

    // Slip angle: the sensor turned 2.86 deg to the right sees 1 m/s to its left at 20 m/s.
    EXPECT_NEAR(r.col("Sensor.SAngle.SA00.Ang")[mid], kSlip, 2e-3);
    EXPECT_NEAR(kSlip, 0.0500, 5e-5);
    // "Global": no body-frame signals.
    EXPECT_TRUE(r.has("Sensor.Inertial.IG00.Vel_0.x"));
    EXPECT_FALSE(r.has("Sensor.Inertial.IG00.Vel_B.x"));

    // Road sensor with a negative preview: warned, taken as 20 m ahead on the straight route.
    EXPECT_NE(r.log.find("RoadSensor 0: preview distance must be positive"), std::string::npos) << r.log;
    EXPECT_NEAR(r.col("Sensor.Road.RP00.Route.tx")[mid], r.col("Car.Road.sRoad")[mid] + 20, 0.01);
    EXPECT_NEAR(r.col("Sensor.Road.RP00.Route.CurveXY")[mid], 0, 1e-9);
    // Along the vehicle: the road below a point 7 m ahead of the body origin.
    EXPECT_NEAR(r.col("Sensor.Road.RV00.ty")[mid], -1.75, 0.05);
    EXPECT_NEAR(r.col("Sensor.Road.RV00.tz")[mid], 0, 1e-9);
    EXPECT_NEAR(r.col("Sensor.Road.RV00.Z_0.z")[mid], 1, 1e-9);

    // Lines: the centre line and the left border to the left, the right border to the right.
    EXPECT_EQ(r.col("Sensor.Line.LN00.nLine_Left")[mid], 2);
    EXPECT_EQ(r.col("Sensor.Line.LN00.nLine_Right")[mid], 1);
    EXPECT_NEAR(r.col("Sensor.Line.LN00.LLines.1.Width")[mid], 0.12, 1e-6);
    EXPECT_NEAR(r.col("Sensor.Line.LN00.LLines.2.Width")[mid], 0.15, 1e-6);
    EXPECT_NEAR(r.col("Sensor.Line.LN00.RLines.1.Width")[mid], 0.2, 1e-6);
    const double idCentre = r.col("Sensor.Line.LN00.LLines.1.Id")[mid];
    const double idBorder = r.col("Sensor.Line.LN00.LLines.2.Id")[mid];
    EXPECT_GE(idCentre, 0);
    EXPECT_NE(idCentre, idBorder);
    // Updated at 30 Hz: every 33 cycles.
    std::set<double> stamps;
    for (double t : r.col("Sensor.Line.LN00.TimeStamp"))
        stamps.insert(std::round(t * 1000));
    ASSERT_GT(stamps.size(), 50u);
    double previous = -1;
    for (double s : stamps) {
        if (previous >= 0) {
            EXPECT_EQ(s - previous, 33) << s;
        }
        previous = s;
    }

    // Signs: five stop signs ahead at the start; the block of the selected type keeps four.
    const auto nSign = r.col("Sensor.TSign.TS00.nSign"), nStop = r.col("Sensor.TSign.TS00.Stop.nSign");
    EXPECT_EQ(*std::max_element(nSign.begin(), nSign.end()), 5);
    EXPECT_EQ(*std::max_element(nStop.begin(), nStop.end()), 4);

    // One pylon whose right point the car's left side runs over: one hit, one note.
    size_t hits = 0;
    for (size_t at = r.log.find(" hit, t="); at != std::string::npos; at = r.log.find(" hit, t=", at + 1))
        hits++;
    EXPECT_EQ(hits, 1u) << r.log;
    EXPECT_NE(r.log.find("Pylon 0 R hit, t="), std::string::npos) << r.log;
    const std::string info = apptest::slurpFile(r.erg.string() + ".info");
    EXPECT_NE(info.find("PylonHit"), std::string::npos);
    const auto jut = r.col("PylonDetect.MaxJutOut");
    EXPECT_GT(jut.back(), 0);
}

// The traffic objects of the run crossing the view: a car overtaking in the left lane and a truck
// parked half a lane to the right of the car's lane, which it scrapes along; the satellites of the
// fixture file over the road's geographic reference.
constexpr const char *kTrafficRun =
    "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 30 -1.75 0\n"
    "DrivMan.Init.Velocity = 72\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 7\n"
    "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
    "Env.GNav.Active = 1\nEnv.StartTime.Year = 2014\nEnv.StartTime.Month = 1\nEnv.StartTime.Day = 1\n"
    "Env.StartTime.Hour = 12\n"
    "Traffic.N = 2\nTraffic.SpeedUnit = kmh\n"
    "Traffic.0.Name = Pass\nTraffic.0.Init.Road = 10 1.75\nTraffic.0.Init.v = 108\n"
    "Traffic.0.Basics.Dimension = 4 2 1.5\n"
    "Traffic.1.Name = Truck\nTraffic.1.Init.Road = 130 -2.75\nTraffic.1.Basics.Dimension = 10 2.5 3\n"
    "Traffic.1.Man.N = 1\nTraffic.1.Man.0.Limit = t 100\nTraffic.1.Man.0.LongDyn = v 0\n";

constexpr const char *kTrafficSensors =
    "Vehicle.OuterSkin = -0.6 -0.9 0.1 2.6 0.9 1.4\n"
    "Sensor.FSpace.N = 2\n"
    "Sensor.FSpace.0.name = FS00\nSensor.FSpace.0.pos = 3.5 0 0.5\nSensor.FSpace.0.rot = 0 0 0\n"
    "Sensor.FSpace.0.range = 50\nSensor.FSpace.0.alpha = 60\nSensor.FSpace.0.theta = 20\n"
    "Sensor.FSpace.0.nHorSegm = 6\n"
    "Sensor.FSpace.1.name = FS01\nSensor.FSpace.1.pos = -0.6 0 0.5\nSensor.FSpace.1.rot = 0 0 180\n"
    "Sensor.FSpace.1.range = 30\nSensor.FSpace.1.alpha = 40\nSensor.FSpace.1.theta = 10\n"
    "Sensor.FSpace.1.nHorSegm = 2\nSensor.FSpace.1.UpdRate = 100\n"
    "Sensor.Collision.Active = 1\n"
    "Sensor.GNav.pos = 1 0 1.5\n";

TEST(SensorsE2E, FreeSpaceCollisionAndGnssAmongTraffic)
{
    const std::string road = std::string(sensortest::kMarkedRoad) + "GCS = FlatEarth 0 0 0 48 11 500\n";
    SensorRunResult r;
    {
        // The navigation file of the start day in the project copy the run makes.
        const fs::path rinex = fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor/EphemRinex/rinex_2014/brdc0010.14n";
        r = run("traffic", kTrafficSensors, kTrafficRun, road,
                "DStore.dtFile = 0.01\nDStore.OutQuants = Time Vhcl.Fr1.* Traffic.* Sensor.FSpace.* "
                "Sensor.Collision.* Sensor.GNav.Receiver.Position.* Sensor.GNav.Receiver.*DOP "
                "Sensor.GNav.Receiver.SatNo*\n",
                [&](const fs::path &project) {
                    const fs::path dir = project / "Data/Sensor/EphemRinex/rinex_2014";
                    fs::create_directories(dir);
                    fs::copy_file(rinex, dir / "brdc0010.14n");
                });
    }
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> time = r.col("Time");
    ASSERT_GT(time.size(), 600u);
    const auto fr1x = r.col("Vhcl.Fr1.x"), fr1y = r.col("Vhcl.Fr1.y");
    const auto passX = r.col("Traffic.Pass.tx"), passY = r.col("Traffic.Pass.ty"), truckX = r.col("Traffic.Truck.tx");
    ASSERT_EQ(passX.size(), time.size());
    auto seg = [&](int j, const char *q) { return r.col("Sensor.FSpace.FS00.Segm." + std::to_string(j) + "." + q); };
    std::vector<std::vector<double>> ids, ds;
    for (int j = 0; j < 6; j++) {
        ids.push_back(seg(j, "ObjId"));
        ds.push_back(seg(j, "ds"));
        ASSERT_EQ(ids[j].size(), time.size()) << j;
    }
    // The objects' ids: what the segments report of each while it is in view alone.
    double passId = -1, truckId = -1;
    int truckRows = 0, passRows = 0;
    for (size_t i = 0; i < time.size(); i++) {
        const double sensorX = fr1x[i] + 3.5;
        const double toTruck = truckX[i] - sensorX;
        // The overtaking car's right side is in the segment left of the middle once its front is
        // less than 10 degrees to the left.
        const double passFront = passX[i] + 4 - sensorX, passSide = passY[i] - 1 - fr1y[i];
        const bool passInMiddle = passFront > 0 && passSide < passFront * std::tan(10 * M_PI / 180);
        if (time[i] > 0.5 && toTruck < 45 && toTruck > 5) {
            // Ahead, the truck's rear face reaching from 2.25 m right of the sensor to 0.25 m
            // left of it: the two middle segments meet at it.
            SCOPED_TRACE(time[i]);
            truckId = truckId < 0 ? ids[3][i] : truckId;
            EXPECT_EQ(ids[3][i], truckId);
            EXPECT_NEAR(ds[3][i], toTruck, 0.05);
            if (!passInMiddle) {
                EXPECT_EQ(ids[2][i], truckId);
                EXPECT_NEAR(ds[2][i], toTruck, 0.05);
            }
            truckRows++;
        }
        const double dx = passX[i] - sensorX, dy = passY[i] - 1 - fr1y[i]; // to its rear right corner
        if (dx > 8 && dx < 12) {
            // Overtaking on the left: its rear right corner is in the second segment from the
            // left (10..20 degrees), its rear face reaches into the first (20..30).
            SCOPED_TRACE(time[i]);
            passId = passId < 0 ? ids[1][i] : passId;
            EXPECT_EQ(ids[1][i], passId);
            EXPECT_NEAR(ds[1][i], std::hypot(dx, dy), 0.05);
            EXPECT_EQ(ids[0][i], passId);
            EXPECT_NEAR(ds[0][i], dx / std::cos(20 * M_PI / 180), 0.05);
            for (int j = 4; j < 6; j++)
                EXPECT_NE(ids[j][i], passId);
            passRows++;
        }
        for (int j = 0; j < 6; j++)
            if (ids[j][i] < 0) {
                EXPECT_EQ(ds[j][i], 0) << time[i];
            }
    }
    EXPECT_GT(truckRows, 100);
    EXPECT_GT(passRows, 5);
    // The ids of the scene's one id space: traffic ids follow the road's objects and the vehicle's.
    EXPECT_GE(truckId, 10);
    EXPECT_GE(passId, 10);
    EXPECT_NE(truckId, passId);
    // Looking back, updated every 10 ms, the overtaking car is seen while behind.
    const auto backIds = r.col("Sensor.FSpace.FS01.Segm.0.ObjId"), backIds1 = r.col("Sensor.FSpace.FS01.Segm.1.ObjId");
    EXPECT_TRUE(std::find(backIds.begin(), backIds.end(), passId) != backIds.end() ||
                std::find(backIds1.begin(), backIds1.end(), passId) != backIds1.end());

    // One contact event: the truck, from the car's front reaching it until its rear leaves it (the
    // car 1.8 m wide in its lane's middle, the truck's left side 0.25 m inside that lane); the rear
    // is the Compact's hitch, 0.63 m behind the origin, behind the given skin's -0.6 m.
    const auto count = r.col("Sensor.Collision.Vhcl.Fr1.Count"), touched = r.col("Sensor.Collision.Vhcl.Fr1.ObjId");
    ASSERT_EQ(count.size(), time.size());
    EXPECT_EQ(count.back(), 1);
    int contactRows = 0;
    for (size_t i = 0; i < time.size(); i++) {
        const double front = fr1x[i] + 2.6, rear = fr1x[i] - 0.63;
        const bool overlap = front > truckX[i] + 0.02 && rear < truckX[i] + 10 - 0.02;
        const bool apart = front < truckX[i] - 0.02 || rear > truckX[i] + 10 + 0.02;
        if (overlap) {
            EXPECT_EQ(touched[i], truckId) << time[i];
        }
        if (apart) {
            EXPECT_EQ(touched[i], -1) << time[i];
        }
        contactRows += overlap;
    }
    EXPECT_GT(contactRows, 30);

    // The fix from the pseudoranges where the receiver is, with the dilutions of the fixture's sky.
    auto gnav = [&](const std::string &q) { return r.col("Sensor.GNav.Receiver." + q); };
    const auto nSat = gnav("SatNoOverElevMask"), gdop = gnav("GDOP"), pdop = gnav("PDOP");
    const auto lon = gnav("Position.LLH.Long"), lonFix = gnav("Position.LLH_fromPsr.Long");
    std::vector<std::vector<double>> truth, fix;
    for (const char *axis : {"x", "y", "z"}) {
        truth.push_back(gnav(std::string("Position.ECEF.") + axis));
        fix.push_back(gnav(std::string("Position.ECEF_fromPsr.") + axis));
    }
    for (const std::vector<double> *c :
         std::initializer_list<const std::vector<double> *>{&nSat, &gdop, &pdop, &lon, &lonFix, &truth[0], &fix[0]})
        ASSERT_EQ(c->size(), time.size());
    int fixes = 0;
    for (size_t i = 0; i < time.size(); i += 50) {
        if (time[i] < 0.2)
            continue;
        SCOPED_TRACE(time[i]);
        fixes++;
        EXPECT_EQ(nSat[i], 7);
        EXPECT_NEAR(gdop[i], 3.548, 0.05);
        EXPECT_NEAR(pdop[i], 2.948, 0.05);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(fix[k][i], truth[k][i], 0.05) << k;
        EXPECT_NEAR(lonFix[i], lon[i], 1e-8);
        // East of the reference by the car's way along x (a few metres: the reference's own
        // flat-earth radii are not worked out here).
        EXPECT_NEAR(lon[i], 11 * 0.017453292 + (fr1x[i] + 1) / (6390460.0 * std::cos(48 * 0.017453292)), 1e-6);
    }
    EXPECT_GE(fixes, 12);
    EXPECT_GT(lon.back(), lon[100]);

    // The set-up of the free-space and collision sensors went to the animation clients.
    const std::string info = apptest::slurpFile(r.erg.string() + ".info");
    for (const char *kind : {"27", "30"})
        EXPECT_NE(info.find(std::string(".Id = ") + kind + "\n"), std::string::npos) << kind;
}

// The outside GPU program played by a Zaf client of the running program: it registers, is
// assigned to the Plus sensor and told its set-up, reports ready, and answers every data vector
// pushed to it with a result message, which the next data vector shows taken.
TEST(SensorsE2E, GpuProgramServesAPlusSensor)
{
    // A broker on the test's port: ours, or the daemon an earlier run of this process started there.
    zaftest::brokerPort();
    zaftest::ThreadBroker broker;
    const fs::path project = apptest::copyExample("plus");
    const std::string car = apptest::slurpFile(project / "Data/Vehicle/Compact");
    apptest::writeFile(project / "Data/Vehicle/PlusCar",
                       car + "Sensor.FSpace.N = 1\nSensor.FSpace.0.name = FP00\nSensor.FSpace.0.pos = 3.5 0 0.5\n"
                             "Sensor.FSpace.0.rot = 0 0 0\nSensor.FSpace.0.range = 80\nSensor.FSpace.0.alpha = 60\n"
                             "Sensor.FSpace.0.theta = 20\nSensor.FSpace.0.nHorSegm = 4\n"
                             "Sensor.FSpace.0.Plus.Active = 1\nSensor.FSpace.0.Plus.AddQuants = ObjectId\n"
                             "Sensor.FSpace.0.UpdRate = 100\n");
    apptest::addTestRun(project, "PlusRun",
                        "Vehicle = PlusCar\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "DrivMan.Init.Velocity = 36\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 2\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    AppProcess app(project, {});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; }, 30000));
    zaftest::Client gpu;
    ASSERT_TRUE(gpu.connect(zaftest::loopback(), server.port)) << app.output();

    std::vector<uint8_t> reg = {0x03, 0xEB, 1}; // registration: instance number, name, tags
    for (const char *text : {"Raystel", "FSpace"})
        reg.insert(reg.end(), text, text + strlen(text) + 1);
    ASSERT_TRUE(gpu.sendAppMsg(1, reg.data(), reg.size()));
    const int changes = gpu.dictChanges();
    const std::vector<uint8_t> start = apptest::simstartMsg("PlusRun");
    ASSERT_TRUE(gpu.sendAppMsg(2, start.data(), start.size()));

    // The set-up: the Plus sensors' message with this instance's number, then ready.
    zaftest::AppMsg m;
    do
        ASSERT_TRUE(gpu.receiveAppMsg(&m, 60000)) << apptest::sessionLog(project);
    while (m.channel != 1 || m.data.size() < 2 || m.data[1] != 44);
    ASSERT_GE(m.data.size(), 8u + 16 + 5);
    EXPECT_EQ(m.data[3], 1);                              // one Plus sensor
    EXPECT_EQ(zaftest::get16(m.data.data() + 8 + 4), 1u); // served by instance 1
    EXPECT_EQ(std::string((const char *)m.data.data() + 24), "FP00");
    const uint8_t ready[6] = {0x03, 0xE9, 0, 0, 0, 0};
    ASSERT_TRUE(gpu.sendAppMsg(1, ready, sizeof ready));
    ASSERT_TRUE(gpu.dictChanges() > changes ? gpu.acceptDictChange() : gpu.waitDictChange(60000));
    ASSERT_TRUE(
        gpu.subscribe({"Time", "Sensor.FSpace.FP00.Segm.1.ds", "Sensor.FSpace.FP00.TimeStamp"}, 0, {"FREQUENCY=-1"}))
        << apptest::sessionLog(project);
    ASSERT_TRUE(gpu.bigLimit() > 0 || gpu.waitBigConfig());
    EXPECT_EQ(gpu.bigLimit(), 18u + 4 + 4 * 4 * 3);

    // Every pushed data vector is a job, until the run ends: the answer carries distances that
    // grow with the jobs, and the time stamp of the data.
    int jobs = 0, taken = 0;
    float lastSent = -1;
    double lastStamp = -1;
    while (gpu.receiveData(jobs == 0 ? 30000 : 3000)) {
        const double t = gpu.value("Time");
        if (lastSent >= 0 && (float)gpu.value("Sensor.FSpace.FP00.TimeStamp") == (float)lastStamp) {
            EXPECT_FLOAT_EQ((float)gpu.value("Sensor.FSpace.FP00.Segm.1.ds"), lastSent) << t;
            taken++;
        }
        lastSent = 5.0f + 0.01f * jobs;
        lastStamp = t;
        std::vector<uint8_t> res = {0x03, 0xEC};
        auto raw = [&](const void *p, size_t n) { res.insert(res.end(), (const uint8_t *)p, (const uint8_t *)p + n); };
        const int32_t n = 4, noObject = -1;
        const float calc = 0.002f;
        raw(&t, 8);
        raw(&n, 4);
        raw("FP00", 4);
        raw(&calc, 4);
        for (int j = 0; j < 4; j++) {
            const float d = lastSent + (j == 1 ? 0 : 10);
            raw(&d, 4);
            raw(&noObject, 4);
        }
        ASSERT_TRUE(gpu.sendBig(1, res, gpu.bigId()));
        jobs++;
    }
    // 2 s at 100 Hz, the first update at time 0 starting none; an update that finds the last
    // job still running (or the program not yet subscribed) starts none either, so fewer on a
    // slow machine.
    EXPECT_GE(jobs, 60) << apptest::sessionLog(project);
    EXPECT_LE(jobs, 199);
    EXPECT_GE(taken, jobs - 2);
    ASSERT_TRUE(apptest::waitCoreMsg(gpu, "stop", &m, 60000)) << apptest::sessionLog(project);
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(30000), 0) << app.output();
    const std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("Timeout"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

// Sensor definitions that start. Mounting angles given as fewer than three numbers: the ones not
// given are 0; pitched down by 90 degrees, a sensor of the car at rest reads gravity along its x
// axis, and the object sensor with two angles starts. A free-space sensor of range 0 starts blind,
// with a warning.
TEST(SensorsE2E, DefinitionsThatStart)
{
    const SensorRunResult r =
        run("starts",
            "Sensor.Inertial.N = 1\nSensor.Inertial.0.name = IN00\nSensor.Inertial.0.pos = 1 0 0.5\n"
            "Sensor.Inertial.0.rot = 0 90\nSensor.Inertial.0.CalcClass = Global+Local\n"
            "Sensor.Object.N = 1\nSensor.Object.0.name = OS00\nSensor.Object.0.pos = 3.5 0 0.5\n"
            "Sensor.Object.0.rot = 0 0\nSensor.Object.0.range = 100\nSensor.Object.0.alpha = 40\n"
            "Sensor.Object.0.theta = 10\nSensor.Object.0.tracking = None\n"
            "Sensor.FSpace.N = 1\nSensor.FSpace.0.name = FS00\nSensor.FSpace.0.pos = 3.5 0 0.5\n"
            "Sensor.FSpace.0.rot = 0 0 0\nSensor.FSpace.0.range = 0\nSensor.FSpace.0.alpha = 40\n"
            "Sensor.FSpace.0.theta = 10\n",
            "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nDrivMan.Init.Velocity = 0\n"
            "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n",
            sensortest::kMarkedRoad);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const auto x = r.col("Sensor.Inertial.IN00.Acc_B.x"), z = r.col("Sensor.Inertial.IN00.Acc_B.z");
    ASSERT_FALSE(x.empty());
    EXPECT_NEAR(x.back(), -9.806, 0.05);
    EXPECT_NEAR(z.back(), 0, 0.1);
    EXPECT_TRUE(r.has("Sensor.Object.OS00.TimeStamp"));
    EXPECT_NE(r.log.find("Vehicle FSpaceSensor 0: sensor range is 0: the sensor sees nothing"), std::string::npos)
        << r.log;
    EXPECT_TRUE(r.has("Sensor.FSpace.FS00.Segm.0.ObjId"));
}

// Sensor definitions that fail the start, each with its message.
TEST(SensorsE2E, DefinitionsThatFailTheStart)
{
    std::string cab = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                      "Cab.Bdy.I = 80 60 70\n";
    for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z"})
        cab += std::string("Cab.") + e + ".Spring.c = 1e5\nCab." + e + ".Damper.d = 3000\n";
    for (const char *e : {"Trq_X", "Trq_Y"})
        cab += std::string("Cab.") + e + ".Spring.c = 4e4\nCab." + e + ".Damper.d = 1500\n";
    const std::string line = "Sensor.Line.0.name = LN00\nSensor.Line.0.pos = 2 0 1\nSensor.Line.0.rot = 0 0 0\n"
                             "Sensor.Line.0.range = 40\nSensor.Line.0.alpha = 60\n";
    const struct {
        const char *tag;
        std::string keys;
        const char *message;
    } cases[] = {
        {"theta0", "Sensor.Line.N = 1\n" + line + "Sensor.Line.0.theta = 0\n",
         "LineSensor 0: vertical aperture must have a positive non-zero value"},
        {"many", "Sensor.Line.N = 256\n" + line + "Sensor.Line.0.theta = 30\n",
         "LineSensor: 256 sensors given, at most 255 are supported"},
        {"objalpha0",
         "Sensor.Object.N = 1\nSensor.Object.0.name = OS00\nSensor.Object.0.pos = 3.5 0 0.5\n"
         "Sensor.Object.0.rot = 0 0 0\nSensor.Object.0.range = 100\nSensor.Object.0.alpha = 0\n"
         "Sensor.Object.0.theta = 10\nSensor.Object.0.tracking = None\n",
         "Vehicle ObjectSensor 0: horizontal aperture must have a positive non-zero value"},
        {"cab",
         cab + "Sensor.TSign.N = 1\nSensor.TSign.0.name = TS00\nSensor.TSign.0.pos = 2 0 1\n"
               "Sensor.TSign.0.rot = 0 0 0\nSensor.TSign.0.range = 50\nSensor.TSign.0.alpha = 40\n"
               "Sensor.TSign.0.theta = 20\nSensor.TSign.0.Mounting = FrCab\n",
         "TSignSensor 0: supports actually only the vehicle frames Fr1A and Fr1B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const SensorRunResult r =
            run(c.tag, c.keys,
                "Road.FName = Sensors.rd6\nRoad.VhclRoute = Straight\nDrivMan.nDMan = 1\n"
                "DrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n",
                std::string(sensortest::kMarkedRoad) + sensortest::signs());
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
    }
}

} // namespace
