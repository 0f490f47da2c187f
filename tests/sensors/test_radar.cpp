// The radar sensors among traffic objects placed by the test: the RCS and antenna gain map files and
// their refusals, the start's checks of the maps the objects need, the parameter rules and the
// animation message, the detection of cars ahead in stable slots reproduced by a seed, the limit on
// output slots, the noise filters, and no NaN from a standing sensor, an edge-on object or the
// first cycle at 0 s.
#include "RadarSensor.h"
#include "RadarSensorPriv.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "SimCore.h"
#include "Traffic.h"
#include "TrafficPriv.h"
#include "Vehicle.h"
#include "VqTestScratch.h"
#include "common/LogCapture.h"
#include "sensor_keys.h"
#include "traffic_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr double kDeg = 0.017453292;

tInfos *mapFile(const std::string &text)
{
    return trftest::keys(text);
}

const char *kCarMap = "FileIdent = Velmotra-RCS Map\nAzim.type = deg\nAzim.data:\n\t-180\n\t-90\n\t0\n\t90\n\t180\n"
                      "AzimRCS.type = 10log10\nAzimRCS.data:\n\t10\n\t20\n\t10\n\t20\n\t10\n";
const char *kGainMap = "FileIdent = Velmotra-AntennaGainMap\nType = deg\nAzimuth:\n\t-30\n\t0\n\t30\n"
                       "Elevation:\n\t-10\n\t10\nGain:\n\t0 0\n\t20 10\n\t0 0\n";

TEST(RadarMaps, FilesAndTheirRefusals)
{
    vqtest::LogCapture log{"", true};
    tRCSMap m{};
    tInfos *inf = mapFile(kCarMap);
    ASSERT_EQ(radar::loadRCSMap(inf, "Car", &m), 0);
    EXPECT_EQ(m.type, 1);
    EXPECT_NEAR(LMEval(m.map, 90 * kDeg), 20, 1e-4);
    EXPECT_NEAR(LMEval(m.map, 45 * kDeg), 15, 1e-4);
    LMDelete(m.map);
    InfoDelete(inf);

    const struct {
        const char *what, *text, *message;
        int type;
    } rcs[] = {
        {"20log10 over radians",
         "FileIdent = Velmotra-RCS Map\nAzim.data:\n\t0\n\t1\nAzimRCS.type = 20log10\n"
         "AzimRCS.data:\n\t4\n\t6\n",
         nullptr, 2},
        {"linear", "FileIdent = Velmotra-RCS Map\nAzim.data:\n\t0\n\t1\nAzimRCS.data:\n\t4\n\t6\n", nullptr, 0},
        {"ident with a blank", "FileIdent = Velmotra-RCS  Map\nAzim.data:\n\t0\n\t1\nAzimRCS.data:\n\t4\n\t6\n",
         "is no \"Velmotra-RCS Map\" file", -1},
        {"no azimuth", "FileIdent = Velmotra-RCS Map\nAzimRCS.data:\n\t4\n\t6\n", "couldn't read Azim.data", -1},
        {"no values", "FileIdent = Velmotra-RCS Map\nAzim.data:\n\t0\n\t1\n", "couldn't read AzimRCS.data", -1},
        {"values short of the axis",
         "FileIdent = Velmotra-RCS Map\nAzim.data:\n\t0\n\t1\n\t2\nAzimRCS.data:\n\t4\n\t6\n",
         "has 2 values in AzimRCS.data for 3 azimuth values", -1},
        {"falling axis", "FileIdent = Velmotra-RCS Map\nAzim.data:\n\t1\n\t0\nAzimRCS.data:\n\t4\n\t6\n",
         "couldn't create lin. RCS-map (azimuth)", -1},
    };
    for (const auto &c : rcs) {
        SCOPED_TRACE(c.what);
        log.lines().clear();
        inf = mapFile(c.text);
        const int rc = radar::loadRCSMap(inf, "Car", &m);
        EXPECT_EQ(rc == 0, c.type >= 0);
        if (c.type >= 0) {
            EXPECT_EQ(m.type, c.type);
        } else {
            EXPECT_TRUE(log.has(c.message, LogKind_Err)) << testing::PrintToString(log.problems());
            EXPECT_EQ(m.map, nullptr);
        }
        LMDelete(m.map);
        InfoDelete(inf);
    }

    tRadarSensor s{};
    inf = mapFile(kGainMap);
    ASSERT_EQ(radar::loadGainMap(inf, &s), 0);
    EXPECT_NEAR(LM2DEval(s.GainMap, 0, 10 * kDeg), 10, 1e-4);
    EXPECT_NEAR(LM2DEval(s.GainMap, 15 * kDeg, -10 * kDeg), 10, 1e-4);
    EXPECT_NEAR(s.AzimuthFoV, 20 * kDeg, 1e-12);
    LM2DDelete(s.GainMap);
    InfoDelete(inf);
    const struct {
        const char *what, *text, *message;
    } gain[] = {
        {"rows short of the azimuths",
         "FileIdent = Velmotra-AntennaGainMap\nAzimuth:\n\t0\n\t1\n\t2\n"
         "Elevation:\n\t0\n\t1\nGain:\n\t0 0\n\t1 1\n",
         "AntennaGainMap: 2 rows in key 'Gain' for 3 azimuth values"},
        {"wrong ident", "FileIdent = Velmotra-GainMap\n", "Wrong file type for antenna gain map"},
        {"no elevation", "FileIdent = Velmotra-AntennaGainMap\nAzimuth:\n\t0\n\t1\n", "couldn't read Elevation"},
        {"columns short of the elevations",
         "FileIdent = Velmotra-AntennaGainMap\nAzimuth:\n\t0\n\t1\n"
         "Elevation:\n\t0\n\t1\n\t2\nGain:\n\t0 0\n\t1 1\n",
         "AntennaGainMap: Can't get mapping data, 3 columns, key 'Gain'"},
        {"azimuths falling",
         "FileIdent = Velmotra-AntennaGainMap\nAzimuth:\n\t1\n\t0\n"
         "Elevation:\n\t0\n\t1\nGain:\n\t0 0\n\t1 1\n",
         "AntennaGainMap: LM2DInit failed: 'Azimuth' must increase from its first value to its last, file '"},
    };
    for (const auto &c : gain) {
        SCOPED_TRACE(c.what);
        log.lines().clear();
        s = tRadarSensor{};
        inf = mapFile(c.text);
        EXPECT_EQ(radar::loadGainMap(inf, &s), -1);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << testing::PrintToString(log.problems());
        EXPECT_EQ(s.GainMap, nullptr);
        InfoDelete(inf);
    }
}

TEST(RadarNoise, FiltersAndDraws)
{
    tRadFilter block[RadFilter_PerObj];
    for (tRadFilter &f : block)
        f = tRadFilter{}, f.Length = RadFilter_Len, f.ObjId = -1;
    // The moving average over what came so far, then over the last ten.
    double means[12];
    for (int k = 0; k < 12; k++)
        means[k] = radar::filterMovAverage(block, 0, 7, k + 1);
    EXPECT_DOUBLE_EQ(means[0], 1);
    EXPECT_DOUBLE_EQ(means[1], 1.5);
    EXPECT_DOUBLE_EQ(means[2], 2);
    EXPECT_DOUBLE_EQ(means[11], 7.5);                                 // 3 .. 12
    EXPECT_DOUBLE_EQ(radar::filterMovAverage(block, 0, 8, 100), 100); // another object starts anew

    // The wandering offset moves in ten steps from one draw to the next.
    Radar_seed = 5;
    const double first = radar::filterGradient(block, 1, 7, 0, 3);
    EXPECT_EQ(first, 0); // the first offset of a fresh filter is its initial 0
    const double target = block[1].Next;
    for (int k = 1; k < 10; k++)
        EXPECT_NEAR(radar::filterGradient(block, 1, 7, 0, 3), target * k / 10, 1e-12) << k;
    EXPECT_DOUBLE_EQ(radar::filterGradient(block, 1, 7, 0, 3), target);
    EXPECT_LE(std::fabs(target), 3);

    // The Rayleigh draw against the formula, on a copy of the generator.
    Radar_seed = 11;
    unsigned copy = Radar_seed;
    const double u = rand_r(&copy) / 2147483647.0;
    EXPECT_NEAR(radar::reducePrecisionRayleigh(3), 3 + 10 * std::log10(-std::log(1 - u)), 1e-12);
    for (int k = 0; k < 1000; k++) {
        const double e = radar::reducePrecisionNormal(1, 0.3) - 1;
        ASSERT_LE(std::fabs(e), 0.3);
        ASSERT_TRUE(std::isfinite(radar::reducePrecisionRayleigh(0)));
    }
    EXPECT_EQ(radar::reducePrecisionNormal(2, 0), 2);
}

class RadarRun : public testing::Test {
protected:
    void SetUp() override
    {
        trftest::coreSetUp();
        DDictDisableSending();
        BdyFrame_Init();
        BdyFrame_Register("Vehicle_Fr1A", &frame);
        for (int i = 0; i < 3; i++)
            frame.Tr2Fr0[i][i] = 1;
        SimCore.CycleNo = 1;
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        Env.Temperature = 293.15;
        Env.VisRangeInFog = 1000;
        useData(fs::path(VQ_TEST_DATA_DIR) / "sensors");
        const double skin[6] = {-1, 0.9, 0.1, 3, -0.9, 1.5}; // rear x, left y, low z, front x, right y, top z
        memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
        ASSERT_EQ(Traffic_Init(), 0);
        ASSERT_EQ(RadarSensor_Init(), 0);
    }
    void TearDown() override
    {
        RadarSensor_CleanUp();
        Traffic_Cleanup();
        BdyFrame_CleanUp();
        InfoDelete(vehicle);
        InfoDelete(testRun);
        Env = tEnvironment{};
        SimCore = tSimCore{};
        Vehicle = tVehicle{};
        DDictUninit();
    }
    void useData(const fs::path &dir)
    {
        snprintf(dataDir, sizeof dataDir, "%s", dir.c_str());
        SimCore.DataDir = dataDir;
    }
    // Cars (or the given classes) of 4 x 2 x 1.5 m.
    void objects(int n, const char *rcsClass = "RCS_Car")
    {
        std::string keys = "Traffic.N = " + std::to_string(n) + "\n";
        for (int i = 0; i < n; i++)
            keys += "Traffic." + std::to_string(i) + ".Name = T" + std::to_string(i) + "\nTraffic." +
                    std::to_string(i) + ".Basics.Dimension = 4 2 1.5\nTraffic." + std::to_string(i) +
                    ".RCSClass = " + rcsClass + "\n";
        InfoDelete(testRun);
        testRun = trftest::keys(keys);
        ASSERT_EQ(Traffic_New(testRun, road.road()), 0);
    }
    tTrafficObj &place(int k, double x, double y, double z = 0.75)
    {
        tTrafficObj &o = traffic.Objs[k];
        const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(o.Mat, M, sizeof M);
        o.t[0] = x, o.t[1] = y, o.t[2] = z;
        o.State = 1;
        memset(o.v_0, 0, sizeof o.v_0);
        Envelope_Calc(&o.Envelope, o.EnvelopeGlobal, o.Mat, o.t);
        return o;
    }
    static std::string radarKeys(const std::string &more = "")
    {
        return sensortest::merge("Sensor.Radar.N = 1\nSensor.Radar.Seed = 7\nSensor.Radar.0.name = RD00\n"
                                 "Sensor.Radar.0.pos = 0 0 0.5\nSensor.Radar.0.rot = 0 0 0\n"
                                 "Sensor.Radar.0.GainFName = RadarGain\n",
                                 more);
    }
    int start(const std::string &keys)
    {
        InfoDelete(vehicle);
        vehicle = trftest::keys(keys);
        SimCore.VehicleInf = vehicle;
        return RadarSensor_New();
    }
    void cycle(bool advance = true)
    {
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        if (advance)
            SimCore.Time += SimCore.DeltaT;
        frame.CycleNo = -1;
        ASSERT_EQ(RadarSensor_Calc(SimCore.DeltaT), 0);
    }

    trftest::DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    tBdyFrame frame{};
    tInfos *vehicle = nullptr, *testRun = nullptr;
    char dataDir[1024] = "";
    vqtest::LogCapture log{"ZafsDef", true};
};

// Which maps a start needs: a class of the traffic without its map, a broken map that stops the
// loading of the classes after it, and a missing gain map fail it with their messages.
TEST_F(RadarRun, MapsTheStartNeeds)
{
    const fs::path dir = vqtest::ScratchDir();
    fs::create_directories(dir / "Sensor");
    fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor/RadarGain", dir / "Sensor/RadarGain");
    useData(dir);
    objects(1);
    EXPECT_EQ(start(radarKeys()), -1);
    EXPECT_TRUE(log.has("RCS-Map \"Car\" missing!", LogKind_Err)) << testing::PrintToString(log.problems());
    EXPECT_EQ(RadarCount, 0);

    fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor/RCS_Car", dir / "Sensor/RCS_Car");
    EXPECT_EQ(start(radarKeys()), 0) << testing::PrintToString(log.problems());
    EXPECT_NE(RCSMaps[3].map, nullptr);

    std::ofstream(dir / "Sensor/RCS_Bicycle") << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-RCS\n";
    log.lines().clear();
    EXPECT_EQ(start(radarKeys()), -1);
    EXPECT_TRUE(log.has("is no \"Velmotra-RCS Map\" file", LogKind_Err));
    EXPECT_TRUE(log.has("RCS-Map \"Car\" missing!", LogKind_Err));
    fs::remove(dir / "Sensor/RCS_Bicycle");

    const struct {
        const char *gain, *message;
        const char *error; // naming the key and the file
    } gains[] = {{"NoSuchMap", nullptr,
                  "Radarsensor: antenna gain map 'NoSuchMap' of 'Sensor.Radar.0.GainFName' is neither in Data/Sensor"},
                 {"", "Radarsensor: missing file - antenna gain map!",
                  "Radarsensor: 'Sensor.Radar.0.GainFName' names no antenna gain map"}};
    for (const auto &g : gains) {
        SCOPED_TRACE(g.gain);
        log.lines().clear();
        EXPECT_EQ(start(radarKeys(std::string("Sensor.Radar.0.GainFName = ") + g.gain + "\n")), -1);
        EXPECT_TRUE(log.has("Radarsensor: couldn't read antenna gain map file!", LogKind_Err));
        EXPECT_TRUE(log.has(g.error, LogKind_Err)) << testing::PrintToString(log.problems());
        if (g.message != nullptr) {
            EXPECT_TRUE(log.has(g.message, LogKind_Warn));
        }
    }
    // Objects invisible to radars need no map.
    fs::remove(dir / "Sensor/RCS_Car");
    objects(1, "RCS_Unknown");
    EXPECT_EQ(start(radarKeys()), 0) << testing::PrintToString(log.problems());
}

TEST_F(RadarRun, ParameterRules)
{
    objects(3);
    const struct {
        const char *keys;
        int maxNumObj, nCycle, latency;
        double threshold;
    } cases[] = {
        {"", 3, 20, 0, 3.361177921295166},
        {"Sensor.Radar.0.MaxNumObj = 2\nSensor.Radar.0.ProbFalseAlarmIdx = 1\n", 2, 20, 0, 0.906194f},
        {"Sensor.Radar.0.ProbFalseAlarmIdx = 0\nSensor.Radar.0.CycleTime = 0\n", 3, 1, 0, 3.361177921295166},
        {"Sensor.Radar.0.ProbFalseAlarmIdx = 43\nSensor.Radar.0.CycleTime = 5000\n", 3, 1000, 0, 3.361177921295166},
        {"Sensor.Radar.0.ProbFalseAlarmIdx = 11\nSensor.Radar.0.Latency = 1\n", 3, 20, 19, 3.361177921295166},
        {"Sensor.Radar.0.Latency = 0.5\n", 3, 20, 10, 3.361177921295166},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(start(radarKeys(c.keys)), 0) << testing::PrintToString(log.problems());
        EXPECT_EQ(RadarSensor[0].MaxNumObj, c.maxNumObj);
        EXPECT_EQ(radarSensor[0].nCycle, c.nCycle);
        EXPECT_EQ(radarSensor[0].CycleCounter, c.nCycle - 1);
        EXPECT_EQ(radarSensor[0].LatencyCycles, c.latency);
        EXPECT_DOUBLE_EQ(RadarSensor[0].DetectThreshold, c.threshold);
    }
    log.lines().clear();
    EXPECT_EQ(start(radarKeys("Sensor.Radar.0.Latency = 1.5\n")), -1);
    EXPECT_TRUE(log.has("Radarsensor: Latency factor has to be in the Intervall [0,1]!", LogKind_Err));
    EXPECT_EQ(start(radarKeys("Sensor.Radar.N = 256\n")), -1);

    // A cycle time below the step: the radar still computes, every cycle, and says so.
    SimCore.DeltaT = 0.01;
    log.lines().clear();
    ASSERT_EQ(start(radarKeys("Sensor.Radar.0.CycleTime = 5\n")), 0);
    EXPECT_TRUE(log.has("cycle time 5 ms is shorter than the simulation step", LogKind_Warn));
    EXPECT_EQ(radarSensor[0].nCycle, 1);
    for (int k = 0; k < 6; k++)
        cycle();
    EXPECT_EQ(RadarSensor[0].OLGlob->RolCount, 6u);
    SimCore.DeltaT = 0.001;

    // The animation message names only sensors with a colour: "red" is none.
    ASSERT_EQ(start(radarKeys("Sensor.Radar.0.movietheme = red\n")), 0);
    EXPECT_EQ(radar::configMsg(), (std::vector<uint8_t>{0, 31, 0, 0}));
    ASSERT_EQ(start(radarKeys("Sensor.Radar.0.movietheme = Red\nSensor.Radar.0.pos = 3.5 0 0.5\n")), 0);
    const std::vector<uint8_t> msg = radar::configMsg();
    ASSERT_EQ(msg.size(), 4u + 36 + 5);
    EXPECT_EQ(msg[3], 1);
    EXPECT_EQ(msg[4], 0x40); // 3.5f = 0x40600000
    EXPECT_EQ(msg[5], 0x60);
    EXPECT_EQ(msg[4 + 32], 4); // the colour
    EXPECT_EQ(msg[4 + 34], 0); // MaxNumObj, 16 bits
    EXPECT_EQ(msg[4 + 35], 3);
    EXPECT_EQ(std::string(msg.begin() + 40, msg.end() - 1), "RD00");
}

struct Sample {
    int slot, objId;
    double dist, rcs;
    bool operator==(const Sample &o) const
    {
        return slot == o.slot && objId == o.objId && dist == o.dist && rcs == o.rcs;
    }
};

// Driving at 20 m/s past three parked cars ahead and one behind for 100 sensor cycles: each car
// ahead keeps its slot, the nearest in the path is the target, the one behind never appears, and
// the seed gives the same sequences again.
TEST_F(RadarRun, CarsAheadInStableSlotsReproducedByTheSeed)
{
    objects(4);
    frame.v_0[0] = 20;
    auto run = [&]() {
        SimCore.Time = 0;
        EXPECT_EQ(start(radarKeys()), 0) << testing::PrintToString(log.problems());
        place(0, 30, 0);
        place(1, 50, 3.5);
        place(2, 80, -1);
        place(3, -20, 0);
        std::vector<Sample> out;
        unsigned lastRol = 0;
        for (int k = 0; k < 2000; k++) {
            cycle();
            const tRadarSensor &s = RadarSensor[0];
            if (s.OLGlob->RolCount == lastRol)
                continue;
            lastRol = s.OLGlob->RolCount;
            for (int j = 0; j < s.MaxNumObj; j++)
                out.push_back({j, s.OL[j].ObjId, s.OL[j].Dist, s.OL[j].RCS});
        }
        return out;
    };
    const std::vector<Sample> a = run();
    ASSERT_FALSE(a.empty());
    const tRadarSensor &s = RadarSensor[0];
    EXPECT_EQ(s.OLGlob->RolCount, 100u);
    EXPECT_EQ(s.OLGlob->nObj, 3);
    EXPECT_EQ(s.OLGlob->RelvTgt, traffic.Objs[0].ObjId);
    int slotOf[4] = {-1, -1, -1, -1};
    for (const Sample &x : a) {
        if (x.objId < 0)
            continue;
        const int k = Traffic_ObjId2TrfId(x.objId);
        ASSERT_GE(k, 0);
        ASSERT_NE(k, 3) << "the car behind appeared";
        if (slotOf[k] < 0)
            slotOf[k] = x.slot;
        EXPECT_EQ(x.slot, slotOf[k]) << k;
        // The box's centre, 0.25 m above the sensor.
        const double truth =
            std::sqrt(std::pow(traffic.Objs[k].t[0] + 2, 2) + std::pow(traffic.Objs[k].t[1], 2) + 0.0625);
        EXPECT_NEAR(x.dist, truth, 0.4 + 1e-9);
        EXPECT_TRUE(std::isfinite(x.rcs));
    }
    for (int k = 0; k < 3; k++)
        EXPECT_GE(slotOf[k], 0) << k;
    EXPECT_NE(slotOf[0], slotOf[1]);
    EXPECT_NE(slotOf[1], slotOf[2]);
    EXPECT_NE(slotOf[0], slotOf[2]);
    // The same seed, the same sequences.
    EXPECT_TRUE(run() == a);
}

// Driving straight at 20 m/s with a skin from y -0.9 to 0.9, the path's corridor reaches 1.2 m to
// either side: an object in it or reaching into it is an obstacle, one beside it fades with its
// gap to the corridor's edge.
TEST_F(RadarRun, ObstacleProbabilityInThePathCorridor)
{
    const struct {
        double y, width, probObst;
    } cases[] = {
        {0, 2, 1},      // dead ahead
        {0, 0.5, 1},    // narrower than the vehicle, dead ahead
        {2, 2, 1},      // its right edge 0.2 m inside the corridor's left edge
        {2.5, 2, 0.7},  // 0.3 m left of the corridor
        {-2.9, 2, 0.3}, // 0.7 m right of it
        {5, 2, 0},      // far beside it
    };
    const int n = (int)(sizeof cases / sizeof cases[0]);
    objects(n);
    frame.v_0[0] = 20;
    ASSERT_EQ(start(radarKeys()), 0) << testing::PrintToString(log.problems());
    for (int k = 0; k < n; k++)
        place(k, 20 + 10 * k, cases[k].y).Width = cases[k].width;
    for (int k = 0; k < 30; k++)
        cycle();
    ASSERT_GE(RadarSensor[0].OLGlob->RolCount, 1u);
    for (int k = 0; k < n; k++)
        EXPECT_NEAR(RadarSensor[0].Objs[k].ProbObst, cases[k].probObst, 1e-5) << "y " << cases[k].y;
}

// With 45 cars in view and 40 output slots the 5 farthest are left out.
TEST_F(RadarRun, AtMostMaxNumObjInTheOutput)
{
    objects(45);
    ASSERT_EQ(start(radarKeys("Sensor.Radar.0.Range_max = 300\nSensor.Radar.0.TransmitPower = 80\n")), 0);
    EXPECT_EQ(RadarSensor[0].MaxNumObj, 40);
    for (int k = 0; k < 45; k++)
        place(k, 20 + 5 * k, (k % 3 - 1) * 3.5);
    for (int k = 0; k < 200; k++)
        cycle();
    const tRadarSensor &s = RadarSensor[0];
    EXPECT_EQ(s.OLGlob->nObj, 40);
    std::vector<int> seen;
    for (int j = 0; j < s.MaxNumObj; j++) {
        ASSERT_GE(s.OL[j].ObjId, 0) << j;
        seen.push_back(Traffic_ObjId2TrfId(s.OL[j].ObjId));
    }
    std::sort(seen.begin(), seen.end());
    ASSERT_EQ(seen.size(), 40u);
    for (int k = 0; k < 40; k++)
        EXPECT_EQ(seen[(size_t)k], k);
}

// A standing sensor, an object edge-on behind another, and the first sensor cycle at 0 s: all
// outputs stay finite.
TEST_F(RadarRun, NoNaNFromDegenerateCases)
{
    objects(2);
    ASSERT_EQ(start(radarKeys("Sensor.Radar.0.StartOffset = -1\n")), 0);
    EXPECT_EQ(radarSensor[0].CycleCounter, radarSensor[0].nCycle);
    place(0, 20, 0);
    tTrafficObj &thin = place(1, 40, 0);
    thin.Width = 0;
    thin.Length = 1e-9;
    for (int k = 0; k < 60; k++)
        cycle(k > 0);
    const tRadarSensor &s = RadarSensor[0];
    for (int k = 0; k < 2; k++) {
        const tRadObj &o = s.Objs[k];
        for (double v : {o.ArelX, o.HiddenAz, o.HiddenEl, o.ProbObst, o.RCS, o.SignalStrength, o.ProbDetect, o.Dist,
                         o.Vrel, o.RelCourseAngle})
            EXPECT_TRUE(std::isfinite(v)) << k;
    }
    for (int j = 0; j < s.MaxNumObj; j++)
        for (double v : {s.OL[j].ArelX, s.OL[j].ProbObst, s.OL[j].RCS, s.OL[j].Length})
            EXPECT_TRUE(std::isfinite(v)) << j;
}

} // namespace
