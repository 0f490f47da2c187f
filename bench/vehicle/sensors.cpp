// Speed of the environment sensors per update: the road sensor along the route with its lanes,
// the line sensor on a marked road (updated every cycle), the traffic sign sensor among 10,000
// signs, ten free-space sensors round the car among 100 parked traffic objects, each on a vehicle
// driving at 30 m/s (1 kHz cycle), one fix of the GNSS receiver from seven satellites, and the
// object sensor and the radar among 50 cars ahead.
#include "FSpaceSensor.h"
#include "FSpaceSensorPriv.h"
#include "ObjectSensor.h"
#include "RadarSensor.h"
#include "GNavSensor.h"
#include "LineSensor.h"
#include "RoadSensor.h"
#include "Sensors.h"
#include "TSignSensor.h"

#include "DataDict.h"
#include "Env.h"
#include "EnvRecord.h"
#include "Envelope.h"
#include "GeoConv.h"
#include "InfoUtils.h"
#include "Road.h"
#include "RoadFile.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

constexpr const char *kRoad =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 11000\n"
    "Link.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneL.1 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneR.1 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.RoadMarking.0 = 0 0 0 1 0 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
    "Link.0.RoadMarking.1 = 0 0 0 1 3.5 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
    "Link.0.RoadMarking.2 = 0 0 0 1 7 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
    "Link.0.RoadMarking.3 = 0 0 0 1 -3.5 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
    "Link.0.RoadMarking.4 = 0 0 0 1 -7 100 0.12 0 1 0 0 0 0 1 0 0 white\n"
    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// The road, 10,000 stop and speed signs on posts beside it when asked, the body frame and one
// sensor of a kind from its keys.
struct World {
    tBdyFrame frame{};
    tInfos *vehicle = InfoNew();

    explicit World(bool signs)
    {
        DDictInit();
        DDictDisableSending(); // no Zaf server to publish to
        BdyFrame_Init();
        BdyFrame_Register("Vehicle_Fr1A", &frame);
        for (int i = 0; i < 3; i++)
            frame.Tr2Fr0[i][i] = 1;
        frame.t_0[1] = -1.75;
        std::string text = kRoad;
        for (int k = 0; signs && k < 10000; k++) {
            const std::string m = "Link.0.Mount." + std::to_string(k);
            text += m + " = " + std::to_string(5 + k) + " 0 " + (k % 2 ? "5" : "-5") + " 0 1 1 0 0 0\n";
            text += m + ".0 = 0 2 0 0 0 0 0 -1 1 1 " + (k % 2 ? "Speed" : "Stop") +
                    " \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n" + m + ".0.Size = 0.6 0.6\n";
        }
        char path[] = "/tmp/bench_sensors_XXXXXX";
        const int fd = mkstemp(path);
        FILE *f = fdopen(fd, "w");
        fputs(text.c_str(), f);
        fclose(f);
        Env.Road = RoadNew();
        RoadReadInfoFile(Env.Road, path);
        unlink(path);
        Env.RouteId = RoadRouteGetIdByName(Env.Road, "Straight");
        Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
        SimCore.VhclLoad = 1;
        SimCore.CycleNo = 1;
        RoadSensor_Init();
        LineSensor_Init();
        TSignSensor_Init();
    }
    ~World()
    {
        RoadSensor_Cleanup();
        LineSensor_Cleanup();
        TSignSensor_Cleanup();
        BdyFrame_CleanUp();
        RoadDelete(Env.Road);
        Env.Road = nullptr;
        InfoDelete(vehicle);
        DDictUninit();
    }
    void keys(const char *text) { InfoReadMem(nullptr, vehicle, text, strlen(text)); }
    // Where the vehicle starts again at 100 m: a bench whose objects lie on the first kilometre
    // keeps it among them however long it runs.
    double wrapAt = 10000;
    // The vehicle 30 mm further, one cycle on.
    void step()
    {
        Vehicle.sRoad += 0.03;
        if (Vehicle.sRoad > wrapAt)
            Vehicle.sRoad = 100;
        Vehicle.Fr1.t_0[0] = frame.t_0[0] = Vehicle.sRoad;
        Vehicle.Fr1.t_0[1] = -1.75;
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        SimCore.Time += 0.001;
        frame.CycleNo = -1;
    }
};

template <class Calc> void run(benchmark::State &state, World &w, Calc calc)
{
    Vehicle.sRoad = 100;
    for (int k = 0; k < 100; k++) {
        w.step();
        calc();
    }
    const long before = benchAllocations.load();
    for (auto _ : state) {
        w.step();
        calc();
    }
    state.counters["allocs_per_update"] = double(benchAllocations.load() - before) / double(state.iterations());
}

void BM_RoadSensorAlongRoute(benchmark::State &state)
{
    World w(false);
    w.keys("Sensor.Road.N = 1\nSensor.Road.0.name = RP00\nSensor.Road.0.PreviewDist = 20\n");
    RoadSensor_New(w.vehicle);
    run(state, w, [] { RoadSensor_Calc(0.001); });
    state.counters["lanes_right"] = RoadSensor[0].Lanes.nRight;
}
BENCHMARK(BM_RoadSensorAlongRoute);

void BM_LineSensorUpdate(benchmark::State &state)
{
    World w(false);
    w.keys("Sensor.Line.N = 1\nSensor.Line.0.name = LN00\nSensor.Line.0.pos = 2 0 1\nSensor.Line.0.rot = 0 0 0\n"
           "Sensor.Line.0.range = 40\nSensor.Line.0.alpha = 60\nSensor.Line.0.theta = 40\n"
           "Sensor.Line.0.UpdRate = 1000\n");
    LineSensor_New(w.vehicle);
    run(state, w, [] { LineSensor_Calc(0.001); });
    state.counters["lines"] = LineSensor[0].nLine_Left + LineSensor[0].nLine_Right;
}
BENCHMARK(BM_LineSensorUpdate);

void BM_TSignSensorAmong10000(benchmark::State &state)
{
    World w(true);
    w.keys("Sensor.TSign.N = 1\nSensor.TSign.0.name = TS00\nSensor.TSign.0.pos = 2 0 1\n"
           "Sensor.TSign.0.rot = 0 0 0\nSensor.TSign.0.range = 60\nSensor.TSign.0.alpha = 40\n"
           "Sensor.TSign.0.theta = 20\nSensor.TSign.0.UpdRate = 1000\nSensor.TSign.0.SignSelection = All\n");
    TSignSensor_New(w.vehicle);
    run(state, w, [] { TSignSensor_Calc(0.001); });
    state.counters["signs_seen"] = TSignSensor[0].nSign;
}
BENCHMARK(BM_TSignSensorAmong10000);

// The traffic of a test run's text on the world's road; null (the bench skipped) where it is not read.
tInfos *newTraffic(benchmark::State &state, const std::string &text)
{
    tInfos *testRun = InfoNew();
    InfoReadMem(nullptr, testRun, text.c_str(), text.size());
    Traffic_Init();
    if (Traffic_New(testRun, Env.Road) != 0) {
        state.SkipWithError("traffic not read");
        InfoDelete(testRun);
        return nullptr;
    }
    return testRun;
}

// Ten free-space sensors of 20 segments each looking all round, updated every cycle, among 100
// parked cars in three lanes over the first kilometre.
void BM_FSpaceTenSensors100Objects(benchmark::State &state)
{
    World w(false);
    std::string traffic = "#INFOFILE1.1 - Do not remove this line!\nTraffic.N = 100\n";
    for (int k = 0; k < 100; k++) {
        const std::string p = "Traffic." + std::to_string(k) + ".";
        traffic += p + "Name = T" + std::to_string(k) + "\n" + p + "Init.Road = " + std::to_string(60 + 10 * k) + " " +
                   std::to_string(-3.5 * (k % 3 - 1) - 1.75) + "\n" + p + "Route = Straight 0\n" + p +
                   "Basics.Dimension = 4.5 1.8 1.5\n";
    }
    tInfos *testRun = newTraffic(state, traffic);
    if (testRun == nullptr)
        return;
    std::string keys = "Sensor.FSpace.N = 10\n";
    const int yaw[10] = {0, 15, -15, 45, -45, 90, -90, 135, -135, 180};
    for (int k = 0; k < 10; k++) {
        const std::string p = "Sensor.FSpace." + std::to_string(k) + ".";
        keys += p + "name = FS0" + std::to_string(k) + "\n" + p + "pos = 1 0 0.5\n" + p + "rot = 0 0 " +
                std::to_string(yaw[k]) + "\n" + p + "range = 50\n" + p + "alpha = 60\n" + p + "theta = 20\n";
    }
    w.keys(keys.c_str());
    w.wrapAt = 1000; // the parked cars end at 1050 m
    SimCore.VehicleInf = w.vehicle;
    FSpaceSensor_Init();
    FSpaceSensor_New();
    run(state, w, [] { FSpaceSensor_Calc(0.001); });
    int seen = 0;
    for (int i = 0; i < FSpaceSensorCount; i++)
        for (int j = 0; j < FSpaceSensor[i].nSegm; j++)
            seen += FSpaceSensor[i].Segm[j].ObjId >= 0;
    state.counters["segments_seeing"] = seen;
    FSpaceSensor_Cleanup();
    Traffic_Cleanup();
    InfoDelete(testRun);
    SimCore.VehicleInf = nullptr;
}
BENCHMARK(BM_FSpaceTenSensors100Objects);

// FNV-1a over the bytes of a value.
template <class T> void hashIn(unsigned long long &h, const T &v)
{
    unsigned char b[sizeof v];
    memcpy(b, &v, sizeof v);
    for (unsigned char c : b)
        h = (h ^ c) * 1099511628211ull;
}

// Fourteen free-space sensors (the ten above, a wide one of three rows pitched down, a rolled one
// looking back, one at half the rate starting a cycle late, a high one of fine columns) on a car
// that weaves, bobs, rolls and turns once round over 20,000 cycles among 100 objects of several
// sizes, a third of them turning and sliding on the spot. Prints a hash of every segment's outputs
// and of the areas each sensor kept, over all cycles: a change meant to keep results must keep it.
// Its time is that of the 20,000 cycles.
void BM_FSpaceOutputsHash20000Cycles(benchmark::State &state)
{
    World w(false);
    std::string traffic = "#INFOFILE1.1 - Do not remove this line!\nTraffic.N = 100\n";
    const char *dims[4] = {"4.5 1.8 1.5", "12 2.5 3.6", "0.6 0.6 1.8", "2 1.2 0.8"};
    for (int k = 0; k < 100; k++) {
        const std::string p = "Traffic." + std::to_string(k) + ".";
        traffic += p + "Name = T" + std::to_string(k) + "\n" + p + "Init.Road = " + std::to_string(60 + 9.5 * k) + " " +
                   std::to_string(-3.5 * (k % 3 - 1) - 1.75 + 0.4 * (k % 5 - 2)) + "\n" + p + "Route = Straight 0\n" +
                   p + "Basics.Dimension = " + dims[k % 4] + "\n";
    }
    tInfos *testRun = newTraffic(state, traffic);
    if (testRun == nullptr)
        return;
    std::string keys = "Sensor.FSpace.N = 14\n";
    const int yaw[10] = {0, 15, -15, 45, -45, 90, -90, 135, -135, 180};
    const std::string p = "Sensor.FSpace.";
    for (int k = 0; k < 10; k++) {
        const std::string q = p + std::to_string(k) + ".";
        keys += q + "name = FS0" + std::to_string(k) + "\n" + q + "pos = 1 0 0.5\n" + q + "rot = 0 0 " +
                std::to_string(yaw[k]) + "\n" + q + "range = 50\n" + q + "alpha = 60\n" + q + "theta = 20\n";
    }
    keys += p + "10.name = FS10\n" + p + "10.pos = 3.5 0 0.6\n" + p + "10.rot = 0 8 0\n" + p + "10.range = 80\n" + p +
            "10.alpha = 180\n" + p + "10.theta = 40\n" + p + "10.nHorSegm = 24\n" + p + "10.nVerSegm = 3\n";
    keys += p + "11.name = FS11\n" + p + "11.pos = -1 0.3 0.8\n" + p + "11.rot = 6 -3 170\n" + p + "11.range = 40\n" +
            p + "11.alpha = 120\n" + p + "11.theta = 30\n" + p + "11.nVerSegm = 2\n";
    keys += p + "12.name = FS12\n" + p + "12.pos = 2 -0.9 1\n" + p + "12.rot = 0 0 -100\n" + p + "12.range = 30\n" + p +
            "12.alpha = 90\n" + p + "12.theta = 60\n" + p + "12.nVerSegm = 4\n" + p + "12.UpdRate = 500\n" + p +
            "12.nCycleOffset = 1\n";
    keys += p + "13.name = FS13\n" + p + "13.pos = 1.5 0 2.5\n" + p + "13.rot = 0 15 30\n" + p + "13.range = 60\n" + p +
            "13.alpha = 100\n" + p + "13.theta = 50\n" + p + "13.alpha_sgm = 2\n" + p + "13.nVerSegm = 2\n";
    w.keys(keys.c_str());
    SimCore.VehicleInf = w.vehicle;
    FSpaceSensor_Init();
    FSpaceSensor_New();
    unsigned long long h = 1469598103934665603ull;
    constexpr int kCycles = 20000;
    long hits = 0;
    for (auto _ : state) {
        h = 1469598103934665603ull;
        hits = 0;
        Vehicle.sRoad = 100;
        for (int n = 0; n < kCycles; n++) {
            w.step();
            const double t = n * 0.001;
            const double psi = 2 * M_PI * n / kCycles + 0.3 * std::sin(2.1 * t);
            const double phi = 0.05 * std::sin(3.3 * t), theta = 0.04 * std::sin(1.7 * t);
            const double cz = std::cos(psi), sz = std::sin(psi), cy = std::cos(theta), sy = std::sin(theta);
            const double cx = std::cos(phi), sx = std::sin(phi);
            const double R[3][3] = {{cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx},
                                    {sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx},
                                    {-sy, cy * sx, cy * cx}};
            memcpy(w.frame.Tr2Fr0, R, sizeof R);
            w.frame.t_0[1] = -1.75 + 3 * std::sin(0.9 * t);
            w.frame.t_0[2] = 0.3 * std::sin(5.1 * t);
            w.frame.v_0[0] = 30, w.frame.v_0[1] = 2.7 * std::cos(0.9 * t), w.frame.v_0[2] = 1.53 * std::cos(5.1 * t);
            w.frame.omega_0[0] = 0.165 * std::cos(3.3 * t), w.frame.omega_0[1] = 0.068 * std::cos(1.7 * t);
            w.frame.omega_0[2] = 2 * M_PI / (kCycles * 0.001) + 0.63 * std::cos(2.1 * t);
            for (int k = 0; k < Traffic.nObjs; k += 3) {
                tTrafficObj *o = Traffic_GetByTrfId(k);
                const double a = 0.5 * k + (0.2 + 0.01 * k) * t, c = std::cos(a), s = std::sin(a);
                const double M[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
                memcpy(o->Mat, M, sizeof M);
                o->t[0] = 60 + 9.5 * k + 0.5 * std::sin(t + k);
                o->v_0[0] = 0.5 * std::cos(t + k), o->omega_0[2] = 0.2 + 0.01 * k;
                Envelope_Calc(&o->Envelope, o->EnvelopeGlobal, o->Mat, o->t);
            }
            FSpaceSensor_Calc(0.001);
            for (int i = 0; i < FSpaceSensorCount; i++) {
                hashIn(h, fspaceSensor[i].nObsAreas);
                for (int j = 0; j < FSpaceSensor[i].nSegm; j++) {
                    const tFSpaceSegm &g = FSpaceSensor[i].Segm[j];
                    hits += g.ObjId >= 0;
                    hashIn(h, g.ObjId);
                    for (const double *v : {g.P_0, g.dsVec, g.dvVec})
                        for (int k = 0; k < 3; k++)
                            hashIn(h, v[k]);
                    for (double v : {g.ds, g.dv, g.alpha, g.theta})
                        hashIn(h, v);
                }
            }
        }
    }
    int seen = 0;
    for (int i = 0; i < FSpaceSensorCount; i++)
        for (int j = 0; j < FSpaceSensor[i].nSegm; j++)
            seen += FSpaceSensor[i].Segm[j].ObjId >= 0;
    state.counters["segments_seeing_at_end"] = seen;
    state.counters["segment_hits"] = double(hits);
    printf("free-space outputs over %d cycles: hash %016llx\n", kCycles, h);
    FSpaceSensor_Cleanup();
    Traffic_Cleanup();
    InfoDelete(testRun);
    SimCore.VehicleInf = nullptr;
}
BENCHMARK(BM_FSpaceOutputsHash20000Cycles)->Iterations(1);

// One update of the GNSS receiver (every cycle at 1 kHz): seven satellites in view of the
// fixture's sky, their signal travel iterated, the fix and its dilutions.
void BM_GNavFix(benchmark::State &state)
{
    World w(false);
    std::string appDir = VQ_TEST_DATA_DIR, dataDir = "sensors";
    SimCore.AppDir = appDir.data();
    SimCore.DataDir = dataDir.data();
    const double ref0[3] = {0, 0, 0}, refGCS[3] = {11, 48, 500};
    GCS_Init(ref0, refGCS, GCS_FlatEarth);
    GCSOn = 1;
    Env.GNavActive = 1;
    Env.StartYear = 2014, Env.StartMonth = 1, Env.StartDay = 1, Env.StartTimeOfDay = 12 * 3600;
    w.keys("Sensor.GNav.pos = 1 0 1.5\nSensor.GNav.UpdRate = 1000\n");
    GNavSensor_Init();
    if (GNavSensor_New(w.vehicle) != 0) {
        state.SkipWithError("no navigation file");
        return;
    }
    run(state, w, [] { GNavSensor_Calc(0.001); });
    state.counters["satellites"] = GNavSensor.SatNoOverElevMask;
    state.counters["GDOP"] = GNavSensor.GDOP;
    GNavSensor_Cleanup();
    Env.GNavActive = 0;
    GCSOn = 0;
    SimCore.AppDir = SimCore.DataDir = nullptr;
}
BENCHMARK(BM_GNavFix);


// 50 cars in three lanes ahead of the sensors within 150 m, 8.4 m apart in each lane, as RCS cars.
tInfos *fiftyCars(World &w)
{
    std::string traffic = "#INFOFILE1.1 - Do not remove this line!\nTraffic.N = 50\n";
    for (int k = 0; k < 50; k++) {
        const std::string p = "Traffic." + std::to_string(k) + ".";
        traffic += p + "Name = T" + std::to_string(k) + "\n" + p + "Init.Road = " + std::to_string(110 + 2.8 * k) +
                   " " + std::to_string(-3.5 * (k % 3 - 1) - 1.75) + "\n" + p + "Route = Straight 0\n" + p +
                   "Basics.Dimension = 4.5 1.8 1.5\n" + p + "RCSClass = RCS_Car\n";
    }
    tInfos *testRun = InfoNew();
    InfoReadMem(nullptr, testRun, traffic.c_str(), traffic.size());
    Traffic_Init();
    if (Traffic_New(testRun, Env.Road) != 0) {
        InfoDelete(testRun);
        return nullptr;
    }
    SimCore.VehicleInf = w.vehicle;
    w.frame.v_0[0] = 30;
    return testRun;
}

// Standing at s = 100 (driving at 30 m/s by its frame's speed), so that every update sees the cars.
template <class Calc> void runInPlace(benchmark::State &state, World &w, Calc calc)
{
    run(state, w, [&] {
        Vehicle.sRoad = 100;
        Vehicle.Fr1.t_0[0] = w.frame.t_0[0] = 100;
        calc();
    });
}

// One object sensor with lane tracking and nearest points, updated every cycle (the driver's own
// two are switched off).
void BM_ObjectSensor50Objects(benchmark::State &state)
{
    World w(false);
    tInfos *testRun = fiftyCars(w);
    if (testRun == nullptr) {
        state.SkipWithError("traffic not read");
        return;
    }
    w.keys("Sensor.Object.N = 1\nSensor.Object.0.name = OS00\nSensor.Object.0.pos = 3.5 0 0.5\n"
           "Sensor.Object.0.rot = 0 0 0\nSensor.Object.0.range = 200\nSensor.Object.0.alpha = 60\n"
           "Sensor.Object.0.theta = 20\nSensor.Object.0.tracking = LaneTracking\nSensor.Object.0.UpdRate = 1000\n");
    ObjectSensor_Init();
    ObjectSensor_New();
    ObjectSensor_Disable(ObjectSensor_FindIndexForName("Driver_FRWD"));
    ObjectSensor_Disable(ObjectSensor_FindIndexForName("Driver_OTR"));
    runInPlace(state, w, [] { ObjectSensor_Calc(0.001); });
    int detected = 0;
    for (int k = 0; k < Traffic.nObjs; k++)
        detected += ObjectSensor_GetObject(0, k)->dtct;
    state.counters["detected"] = detected;
    state.counters["target"] = ObjectSensor[0].relvTgtObjId;
    ObjectSensor_Cleanup();
    Traffic_Cleanup();
    InfoDelete(testRun);
    SimCore.VehicleInf = nullptr;
}
BENCHMARK(BM_ObjectSensor50Objects);

// One radar computing and publishing its list every cycle (cycle time 1 ms) with the fixture's
// RCS and gain maps.
void BM_Radar50Objects(benchmark::State &state)
{
    World w(false);
    std::string dataDir = std::string(VQ_TEST_DATA_DIR) + "/sensors";
    SimCore.DataDir = dataDir.data();
    Env.Temperature = 293.15;
    Env.VisRangeInFog = 1000;
    tInfos *testRun = fiftyCars(w);
    if (testRun == nullptr) {
        state.SkipWithError("traffic not read");
        SimCore.DataDir = nullptr;
        return;
    }
    w.keys("Sensor.Radar.N = 1\nSensor.Radar.Seed = 1\nSensor.Radar.0.name = RD00\nSensor.Radar.0.pos = 3.5 0 0.5\n"
           "Sensor.Radar.0.rot = 0 0 0\nSensor.Radar.0.GainFName = RadarGain\nSensor.Radar.0.CycleTime = 1\n"
           "Sensor.Radar.0.TransmitPower = 60\n");
    RadarSensor_Init();
    if (RadarSensor_New() != 0) {
        state.SkipWithError("radar start failed");
        return;
    }
    runInPlace(state, w, [] { RadarSensor_Calc(0.001); });
    state.counters["objects"] = RadarSensor[0].OLGlob->nObj;
    RadarSensor_CleanUp();
    Traffic_Cleanup();
    InfoDelete(testRun);
    SimCore.VehicleInf = nullptr;
    SimCore.DataDir = nullptr;
}
BENCHMARK(BM_Radar50Objects);

} // namespace
