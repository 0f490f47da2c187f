// The segmented field of view and the free-space sensors through their public functions: the grid
// and its corrections, the rejection of faces that cannot be seen, the nearest face point per
// segment against values worked out by hand, and the free-space sensor among traffic objects
// placed by the test (nearest points, approach rates, hiding, detect masks, timing, limits).
#include "FSpaceSensor.h"
#include "FSpaceSensorPriv.h"
#include "SegmSensor.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "Traffic.h"
#include "TrafficPriv.h"
#include "SimCorePriv.h"
#include "ZafTestEnv.h"
#include "common/LogCapture.h"
#include "traffic_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292;

// A rectangle facing the origin: the plane x = xFace from y0 to y1 and z0 to z1, normal -x.
tEnvelopeFace wall(double xFace, double y0, double y1, double z0, double z1)
{
    tEnvelopeFace f{};
    const double H = (z1 - z0) / 2, zm = (z0 + z1) / 2;
    const double P[3] = {xFace, y0, zm}, E1[3] = {0, 1, 0}, E2[3] = {0, 0, -1}, N[3] = {-1, 0, 0};
    for (int k = 0; k < 3; k++)
        f.P[k] = P[k], f.E1[k] = E1[k], f.E2[k] = E2[k], f.N[k] = N[k];
    f.Len = y1 - y0;
    f.HalfExt = H;
    const double corners[4][3] = {{xFace, y1, z0}, {xFace, y0, z0}, {xFace, y0, z1}, {xFace, y1, z1}};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 3; k++)
            f.Corner[i][k] = corners[i][k];
    return f;
}

// A grid at the origin with sensor axes = Fr0, ready for a search within range.
struct Grid {
    tSegmSens g{};
    double range;
    Grid(int nHor, int nVer, double halfHorDeg, double halfVerDeg, double rangeIn = 100) : range(rangeIn)
    {
        const double rot[3] = {0, 0, 0};
        EXPECT_EQ(
            FSpaceSensor_AllocAndPrepSegmSens(&g, rot, &nHor, nVer, 0, "G", halfHorDeg * kDeg, 1.0, halfVerDeg * kDeg),
            0);
        FSpaceSensor_CalcSegmInFr0(&g);
        clear();
    }
    ~Grid() { FSpaceSensor_DeleteSegmSens(&g); }
    // Every segment empty up to the range.
    void clear()
    {
        for (int j = 0; j < g.nSegm; j++) {
            g.Segm[j].ObjId = -1;
            g.Segm[j].Dist2 = range * range;
        }
    }
    // Prepares the face as the free-space sensor does; the rejection's result.
    int search(const tEnvelopeFace &f, int objId, tObsArea &a)
    {
        a = tObsArea{};
        a.ObjId = objId;
        a.Area = &f;
        a.nDist = f.N[0] * (f.P[0] - g.t_0[0]) + f.N[1] * (f.P[1] - g.t_0[1]) + f.N[2] * (f.P[2] - g.t_0[2]);
        const int out = FSpaceSensor_CheckIfEdgesOutsideSensor(&g, &a, range);
        if (out == 0)
            FSpaceSensor_FindNearestPoint(&g, &a);
        return out;
    }
    double ds(int j) const { return g.Segm[j].ObjId >= 0 ? std::sqrt(g.Segm[j].Dist2) : 0; }
};

TEST(SegmSens, GridCountsAndCorrections)
{
    vqtest::LogCapture log{"", true};
    tSegmSens g{};
    const double rot[3] = {0, 0, 90 * kDeg};
    int nHor = 20;
    // 90 degrees in 20 segments are 4.5 degrees each, wider than 3: 30 segments.
    ASSERT_EQ(FSpaceSensor_AllocAndPrepSegmSens(&g, rot, &nHor, 2, 1, "FS", 45 * kDeg, 3 * kDeg, 10 * kDeg), 0);
    EXPECT_EQ(nHor, 30);
    EXPECT_EQ(g.nSegm, 60);
    EXPECT_EQ(g.nCorner, 31 * 3);
    EXPECT_EQ(g.nPlaneH, 30 * 3);
    EXPECT_TRUE(log.has("FS: maxumim horizontal segment angle is set to 3, number of horizontal segments corrected "
                        "to 30",
                        LogKind_Warn));
    EXPECT_NEAR(g.MountMat[1][0], 1, 1e-9); // sensor x along the mount's y
    // Segment (1, 0): the lower row's left column, its rays in the cycle bottom-left first.
    const tSegmSensSegm &s = g.Segm[30];
    EXPECT_EQ(s.CornerRef[0], &g.Corner[2 * 31 + 0]);
    EXPECT_EQ(s.CornerRef[2], &g.Corner[1 * 31 + 1]);
    FSpaceSensor_DeleteSegmSens(&g);
    EXPECT_EQ(g.Corner, nullptr);

    // One row at +-10 degrees in 10 degree columns: the corner rays sit a little lower than 10.
    nHor = 1;
    ASSERT_EQ(FSpaceSensor_AllocAndPrepSegmSens(&g, rot, &nHor, 1, 0, "FS", 5 * kDeg, 1, 10 * kDeg), 0);
    const double beta = std::atan(std::tan(10 * kDeg) / std::cos(5 * kDeg));
    EXPECT_NEAR(std::asin(g.Corner[0].dir[2]), 10 * kDeg - (beta - 10 * kDeg), 1e-12);
    EXPECT_LT(std::asin(g.Corner[0].dir[2]), 10 * kDeg);
    FSpaceSensor_DeleteSegmSens(&g);

    // No segments, or more than a sensor may have: refused, the grid empty.
    nHor = 0;
    EXPECT_EQ(FSpaceSensor_AllocAndPrepSegmSens(&g, rot, &nHor, 1, 0, "FS", 5 * kDeg, 1, 10 * kDeg), -1);
    nHor = 10;
    EXPECT_EQ(FSpaceSensor_AllocAndPrepSegmSens(&g, rot, &nHor, 1, 0, "FS", 45 * kDeg, 1e-6, 10 * kDeg), -1);
    EXPECT_EQ(g.nSegm, 0);
}

TEST(SegmSens, PointsAndFacesOutsideTheView)
{
    Grid grid(4, 1, 20, 10, 50);
    const struct {
        const char *what;
        double d[3], margin;
        int outside;
    } points[] = {
        {"ahead", {10, 0, 0}, 0, 0},
        {"left of the view", {10, 5, 0}, 0, 1}, // 26.6 degrees left
        {"left, within the margin", {10, 5, 0}, 2, 0},
        {"right of the view", {10, -5, 0}, 0, 1},
        {"above", {10, 0, 3}, 0, 1},
        {"below, within the margin", {10, 0, -3}, 2, 0},
    };
    for (const auto &p : points)
        EXPECT_EQ(FSpaceSensor_CheckIfOutsideSensor(&grid.g, p.d, p.margin), p.outside) << p.what;

    const struct {
        const char *what;
        tEnvelopeFace face;
        int rejected;
    } faces[] = {
        {"ahead", wall(20, -1, 1, -1, 1), 0},
        {"behind the sensor", wall(-20, -1, 1, -1, 1), 1},
        {"beyond the range", wall(60, -1, 1, -1, 1), 1},
        {"all of it left", wall(20, 9, 12, -1, 1), 1},
        {"all of it above", wall(20, -1, 1, 5, 6), 1},
        {"reaching into the view from the right", wall(20, -12, -5, -1, 1), 0},
    };
    for (const auto &f : faces) {
        tObsArea a;
        EXPECT_EQ(grid.search(f.face, 7, a), f.rejected) << f.what;
    }
}

// A wall 10 m ahead across the whole view of five 10 degree columns: the middle column holds the
// perpendicular foot, each other column the wall's point at its inner boundary, 10 / cos(angle).
TEST(SegmSens, NearestPointPerSegmentOfAWall)
{
    Grid grid(5, 1, 25, 10);
    tEnvelopeFace f = wall(10, -20, 20, -5, 5);
    tObsArea a;
    ASSERT_EQ(grid.search(f, 3, a), 0);
    EXPECT_EQ(a.Clamped, 0);
    const double want[5] = {10 / std::cos(15 * kDeg), 10 / std::cos(5 * kDeg), 10, 10 / std::cos(5 * kDeg),
                            10 / std::cos(15 * kDeg)};
    for (int c = 0; c < 5; c++) {
        EXPECT_EQ(grid.g.Segm[c].ObjId, 3) << c;
        EXPECT_NEAR(grid.ds(c), want[c], 1e-9) << c;
    }
    EXPECT_NEAR(grid.g.Segm[0].P_0[1], 10 * std::tan(15 * kDeg), 1e-9); // at the left column's right edge
    EXPECT_NEAR(grid.g.Segm[0].P_0[2], 0, 1e-9);

    // A later, farther face never replaces a nearer point.
    tEnvelopeFace back = wall(30, -20, 20, -5, 5);
    grid.search(back, 4, a);
    for (int c = 0; c < 5; c++)
        EXPECT_EQ(grid.g.Segm[c].ObjId, 3) << c;
}

// The rays and planes in Fr0 follow the sensor's axes: turned away, the grid no longer sees a wall
// ahead but one at its side; turned back, it sees the first again. A grid set up anew with the
// same mounting is turned anew, though its axes did not change.
TEST(SegmSens, RaysAndPlanesFollowTheAxes)
{
    Grid grid(5, 1, 25, 10);
    auto turnAndClear = [&](double yawDeg) {
        const double c = std::cos(yawDeg * kDeg), s = std::sin(yawDeg * kDeg);
        const double R[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
        memcpy(grid.g.Tr2Fr0, R, sizeof R);
        FSpaceSensor_CalcSegmInFr0(&grid.g);
        grid.clear();
    };
    const tEnvelopeFace ahead = wall(10, -1, 1, -1, 1);
    tEnvelopeFace side = ahead; // the same wall at y = 10, facing -y
    for (int k = 0; k < 3; k++) {
        const double P[3] = {-ahead.P[1], ahead.P[0], ahead.P[2]}, E1[3] = {-ahead.E1[1], ahead.E1[0], 0},
                     N[3] = {-ahead.N[1], ahead.N[0], 0};
        side.P[k] = P[k], side.E1[k] = E1[k], side.N[k] = N[k];
        for (int i = 0; i < 4; i++)
            side.Corner[i][k] = k == 0 ? -ahead.Corner[i][1] : k == 1 ? ahead.Corner[i][0] : ahead.Corner[i][2];
    }
    tObsArea a;
    ASSERT_EQ(grid.search(ahead, 1, a), 0);
    EXPECT_NEAR(grid.ds(2), 10, 1e-9);
    turnAndClear(90);
    EXPECT_EQ(grid.search(ahead, 1, a), 1);
    ASSERT_EQ(grid.search(side, 2, a), 0);
    EXPECT_EQ(grid.g.Segm[2].ObjId, 2);
    EXPECT_NEAR(grid.ds(2), 10, 1e-9);
    turnAndClear(0);
    EXPECT_EQ(grid.search(side, 2, a), 1);
    ASSERT_EQ(grid.search(ahead, 1, a), 0);
    EXPECT_NEAR(grid.ds(2), 10, 1e-9);

    memcpy(grid.g.Tr2Fr0, grid.g.MountMat, sizeof grid.g.MountMat);
    FSpaceSensor_CalcSegmInFr0(&grid.g);
    int nHor = 3;
    const double rot[3] = {0, 0, 0};
    ASSERT_EQ(FSpaceSensor_AllocAndPrepSegmSens(&grid.g, rot, &nHor, 1, 0, "G", 15 * kDeg, 1.0, 10 * kDeg), 0);
    grid.clear();
    ASSERT_EQ(grid.search(ahead, 1, a), 0);
    EXPECT_EQ(grid.g.Segm[1].ObjId, 1);
    EXPECT_NEAR(grid.ds(1), 10, 1e-9);
}

// A wall close ahead, its top edge just below the view straight ahead: running to the sides the
// edge rises into the outer columns, so each of them sees the wall first where that edge crosses
// its bottom boundary, not where the edge leaves the view at the side; the middle sees nothing.
TEST(SegmSens, NearestPointWhereAnEdgeRisesIntoTheView)
{
    Grid grid(3, 1, 25, 10);
    const double x = 0.85, zTop = -0.15;
    tEnvelopeFace f = wall(x, -2, 2, -1.15, zTop);
    tObsArea a;
    ASSERT_EQ(grid.search(f, 6, a), 0);
    EXPECT_EQ(grid.g.Segm[1].ObjId, -1);
    for (int c : {0, 2}) {
        const double *n = grid.g.PlaneH[grid.g.nHor + c].n; // the column's bottom boundary
        const double y = -(n[0] * x + n[2] * zTop) / n[1];
        EXPECT_EQ(grid.g.Segm[c].ObjId, 6) << c;
        EXPECT_NEAR(grid.ds(c), std::sqrt(x * x + y * y + zTop * zTop), 1e-9) << c;
        EXPECT_NEAR(grid.g.Segm[c].P_0[1], y, 1e-9) << c;
        EXPECT_NEAR(grid.g.Segm[c].P_0[2], zTop, 1e-9) << c;
    }
}

// A small face off the axis, inside one segment: its nearest edge, its corners the candidates.
TEST(SegmSens, NearestPointOfASmallFaceInOneSegment)
{
    Grid grid(5, 1, 25, 10);
    const double y0 = 30 * std::tan(20 * kDeg) - 1;
    tEnvelopeFace f = wall(30, y0, y0 + 2, -0.75, 0.75);
    tObsArea a;
    ASSERT_EQ(grid.search(f, 5, a), 0);
    EXPECT_EQ(a.Clamped, 1);
    EXPECT_EQ(grid.g.Segm[0].ObjId, 5);
    EXPECT_NEAR(grid.ds(0), std::hypot(30, y0), 1e-9);
    for (int c = 1; c < 5; c++)
        EXPECT_EQ(grid.g.Segm[c].ObjId, -1) << c;

    // The same face beyond the range records nothing.
    Grid near(5, 1, 25, 10, 31);
    near.search(f, 5, a);
    EXPECT_EQ(near.g.Segm[0].ObjId, -1);
}

// ---- free-space sensors among traffic objects ---------------------------------------------------

class FSpaceRun : public testing::Test {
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
        SimCore.VhclLoad = 1;
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        ObjId_Offset.Traffic = 30; // the objects' ids are not their indices
        ASSERT_EQ(Traffic_Init(), 0);
        ASSERT_EQ(FSpaceSensor_Init(), 0);
        vehicle = InfoNew();
        SimCore.VehicleInf = vehicle;
    }
    void TearDown() override
    {
        FSpaceSensor_Cleanup();
        Traffic_Cleanup();
        ObjId_Offset = tObjIdOffset{};
        BdyFrame_CleanUp();
        InfoDelete(vehicle);
        InfoDelete(testRun);
        Env = tEnvironment{};
        SimCore = tSimCore{};
        DDictUninit();
    }
    // Parked objects of these dimensions (length, width, height), one each.
    void objects(const std::vector<std::string> &dims)
    {
        std::string keys = "Traffic.N = " + std::to_string(dims.size()) + "\n";
        for (size_t i = 0; i < dims.size(); i++)
            keys += "Traffic." + std::to_string(i) + ".Name = T" + std::to_string(i) + "\nTraffic." +
                    std::to_string(i) + ".Basics.Dimension = " + dims[i] + "\n";
        testRun = trftest::keys(keys);
        ASSERT_EQ(Traffic_New(testRun, road.road()), 0);
    }
    // Object k with its rear end's middle at (x, y, z), turned by yaw, moving at v in Fr0.
    tTrafficObj &place(int k, double x, double y, double z, double yaw = 0, const double v[3] = nullptr)
    {
        tTrafficObj &o = traffic.Objs[k];
        const double c = std::cos(yaw), s = std::sin(yaw);
        const double M[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        for (int i = 0; i < 9; i++)
            o.Mat[i] = M[i];
        o.t[0] = x, o.t[1] = y, o.t[2] = z;
        for (int i = 0; i < 3; i++)
            o.v_0[i] = v != nullptr ? v[i] : 0;
        Envelope_Calc(&o.Envelope, o.EnvelopeGlobal, o.Mat, o.t);
        return o;
    }
    void sensor(const std::string &more, const std::string &geometry = "Sensor.FSpace.0.alpha = 50\n"
                                                                       "Sensor.FSpace.0.nHorSegm = 5\n")
    {
        const std::string text = "Sensor.FSpace.N = 1\nSensor.FSpace.0.name = FS00\nSensor.FSpace.0.pos = 0 0 0.5\n"
                                 "Sensor.FSpace.0.rot = 0 0 0\nSensor.FSpace.0.range = 50\n"
                                 "Sensor.FSpace.0.theta = 20\n" +
                                 geometry + more;
        InfoDelete(vehicle);
        vehicle = InfoNew();
        SimCore.VehicleInf = vehicle;
        ASSERT_EQ(InfoReadMem(nullptr, vehicle, text.c_str(), text.size()), 0);
    }
    void cycle()
    {
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        SimCore.Time += 0.001;
        frame.CycleNo = -1;
        ASSERT_EQ(FSpaceSensor_Calc(0.001), 0);
    }
    const tFSpaceSegm &segm(int j) const { return FSpaceSensor[0].Segm[j]; }

    trftest::DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    tBdyFrame frame{};
    tInfos *vehicle = nullptr, *testRun = nullptr;
    vqtest::LogCapture log{"ZafsDef", true};
};

// A car 20 m ahead coming closer at 5 m/s, another in the leftmost column behind its left edge;
// the columns between see nothing.
TEST_F(FSpaceRun, NearestObjectsAndTheirApproach)
{
    objects({"4 2 1.5", "4 2 1.5"});
    sensor("");
    ASSERT_EQ(FSpaceSensor_New(), 0) << ::testing::PrintToString(log.problems());
    const double approach[3] = {-5, 0, 0};
    const int ahead = place(0, 20, 0, 0.5, 0, approach).ObjId;
    const double y0 = 30 * std::tan(20 * kDeg) - 1;
    const int left = place(1, 30, y0 + 1, 0.5).ObjId;
    cycle();
    const tFSpaceSegm &mid = segm(2);
    EXPECT_EQ(mid.ObjId, ahead);
    EXPECT_NEAR(mid.ds, 20, 1e-9); // the perpendicular foot on its rear face
    EXPECT_NEAR(mid.dsVec[0], 20, 1e-9);
    EXPECT_NEAR(mid.dsVec[1], 0, 1e-9);
    EXPECT_NEAR(mid.dv, -5, 1e-9);
    EXPECT_NEAR(mid.dvVec[0], -5, 1e-9);
    EXPECT_NEAR(mid.alpha, 0, 1e-9);
    EXPECT_EQ(segm(0).ObjId, left);
    EXPECT_NEAR(segm(0).ds, std::hypot(30, y0), 1e-9);
    EXPECT_NEAR(segm(0).alpha, std::atan2(y0, 30), 1e-9);
    EXPECT_EQ(segm(0).dv, 0);
    for (int j : {1, 3, 4}) {
        EXPECT_EQ(segm(j).ObjId, -1) << j;
        EXPECT_EQ(segm(j).ds, 0) << j;
    }
    EXPECT_EQ(FSpaceSensor[0].TimeStamp, SimCore.Time);
}

// A small car wholly behind a truck is not reported; objects the sensors may not see are not seen.
TEST_F(FSpaceRun, HiddenHiddenAndUndetectableObjects)
{
    objects({"10 2.5 3", "4 2 1.5"});
    sensor("");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    const int truck = place(0, 15, 0, 0.5).ObjId;
    const tTrafficObj &car = place(1, 26, 0, 0.5);
    cycle();
    for (int j = 0; j < 5; j++)
        EXPECT_NE(segm(j).ObjId, car.ObjId) << j;
    EXPECT_EQ(segm(2).ObjId, truck);

    const struct {
        const char *what;
        int state;
        unsigned char mask;
    } unseen[] = {{"hidden object", 0, 1}, {"not for sensors", 2, 2}};
    for (const auto &u : unseen) {
        traffic.Objs[0].State = u.state;
        traffic.Objs[0].DetectMask = u.mask;
        traffic.Objs[1].State = 0;
        cycle();
        for (int j = 0; j < 5; j++)
            EXPECT_EQ(segm(j).ObjId, -1) << u.what << " " << j;
    }
}

TEST_F(FSpaceRun, UpdateRateAndOffset)
{
    const struct {
        const char *keys;
        int firstCycle, period;
    } cases[] = {
        {"Sensor.FSpace.0.UpdRate = 100\n", 1, 10},
        {"Sensor.FSpace.0.UpdRate = 0.5\n", 1, 1000},
        {"Sensor.FSpace.0.UpdRate = 2000\n", 1, 1},
        {"Sensor.FSpace.0.nCycleOffset = 3\n", 4, 1},
    };
    objects({"4 2 1.5"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        SimCore.Time = 0;
        sensor(c.keys);
        ASSERT_EQ(FSpaceSensor_New(), 0);
        place(0, 20, 0, 0.5);
        std::vector<int> updates;
        for (int k = 1; k <= 2100; k++) {
            const double before = FSpaceSensor[0].TimeStamp;
            cycle();
            if (FSpaceSensor[0].TimeStamp != before)
                updates.push_back(k);
        }
        ASSERT_GE(updates.size(), 2u);
        EXPECT_EQ(updates[0], c.firstCycle);
        EXPECT_EQ(updates[1] - updates[0], c.period);
    }
}

// The sensors of a cycle share the gathered objects and the list of faces: each, two of them at
// one origin, sees what it sees alone, when the one with the shorter range must drop a face the
// other keeps, beside a sensor elsewhere, and as the objects move from cycle to cycle.
TEST_F(FSpaceRun, SensorsAtOneOriginSeeWhatEachSeesAlone)
{
    objects({"4 2 1.5", "10 2.5 3"});
    const char *const kSensors[3] = {"pos = 0 0 0.5\n{}rot = 0 0 0\n{}range = 50\n",
                                     "pos = 0 0 0.5\n{}rot = 0 0 20\n{}range = 22\n",
                                     "pos = 0.5 -0.3 0.5\n{}rot = 0 0 -10\n{}range = 50\n"};
    // The outputs of each chosen sensor over five cycles, in the order chosen.
    auto run = [&](const std::vector<int> &which) {
        std::string text = "Sensor.FSpace.N = " + std::to_string(which.size()) + "\n";
        for (size_t i = 0; i < which.size(); i++) {
            const std::string p = "Sensor.FSpace." + std::to_string(i) + ".";
            std::string keys = p + kSensors[which[i]];
            for (size_t at; (at = keys.find("{}")) != std::string::npos;)
                keys.replace(at, 2, p);
            text += p + "name = FS0" + std::to_string(i) + "\n" + keys + p + "alpha = 60\n" + p + "nHorSegm = 6\n" + p +
                    "theta = 20\n";
        }
        InfoDelete(vehicle);
        vehicle = InfoNew();
        SimCore.VehicleInf = vehicle;
        EXPECT_EQ(InfoReadMem(nullptr, vehicle, text.c_str(), text.size()), 0);
        EXPECT_EQ(FSpaceSensor_New(), 0);
        std::vector<std::vector<double>> out(which.size());
        for (int k = 0; k < 5; k++) {
            place(0, 20 - 1.5 * k, 1 + 0.5 * k, 0.5, 0.1 * k);
            place(1, 26 + k, 5 - k, 0.5, -0.2);
            cycle();
            for (size_t i = 0; i < which.size(); i++)
                for (int j = 0; j < FSpaceSensor[i].nSegm; j++) {
                    const tFSpaceSegm &g = FSpaceSensor[i].Segm[j];
                    out[i].insert(out[i].end(), {(double)g.ObjId, g.ds, g.alpha, g.theta, g.dv, g.P_0[0], g.P_0[1]});
                }
        }
        return out;
    };
    const auto together = run({0, 1, 2});
    ASSERT_EQ(together.size(), 3u);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(together[i], run({i})[0]) << "sensor " << i;
    // The test means something: the short sensor drops the truck the long one at its origin sees.
    int truckLong = 0, truckShort = 0;
    for (size_t k = 0; k < together[0].size(); k += 7) {
        truckLong += together[0][k] == traffic.Objs[1].ObjId;
        truckShort += together[1][k] == traffic.Objs[1].ObjId;
    }
    EXPECT_GT(truckLong, 0);
    EXPECT_EQ(truckShort, 0);
}

// Moved from outside: the translation in the mount frame's axes, the rotation after the mounting
// angles, on a frame turned by 90 degrees; a car straight ahead of the moved sensor fills its
// middle segment.
TEST_F(FSpaceRun, ExternalMotionInTheMountFramesAxes)
{
    objects({"4 2 1.5"});
    sensor("Sensor.FSpace.0.ExtMotion = 1\n");
    InfoSetStr(vehicle, "Sensor.FSpace.0.rot", "0 0 30");
    ASSERT_EQ(FSpaceSensor_New(), 0) << ::testing::PrintToString(log.problems());
    const double turned[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    memcpy(frame.Tr2Fr0, turned, sizeof turned);
    FSpaceSensor[0].tx_ext = 1;
    FSpaceSensor[0].rz_ext = 0.2;
    const double yaw = M_PI / 2 + 30 * kDeg + 0.2;
    const double o[3] = {0, 1, 0.5}; // the mount point, moved 1 m along the frame's x (Fr0's y)
    const int ahead = place(0, o[0] + 20 * std::cos(yaw), o[1] + 20 * std::sin(yaw), 0.5, yaw).ObjId;
    cycle();
    const tFSpaceSensor &s = FSpaceSensor[0];
    for (int k = 0; k < 3; k++)
        EXPECT_NEAR(s.t_0[k], o[k], 1e-12) << k;
    EXPECT_NEAR(s.Tr2Fr0[0][0], std::cos(yaw), 1e-9);
    EXPECT_NEAR(s.Tr2Fr0[1][0], std::sin(yaw), 1e-9);
    EXPECT_EQ(segm(2).ObjId, ahead);
    EXPECT_NEAR(segm(2).ds, 20, 1e-9);
    EXPECT_NEAR(segm(2).alpha, 0, 1e-9);
    int type = 0;
    tDDictGetFunc get = nullptr;
    tDDictSetFunc set = nullptr;
    EXPECT_NE(DDictGetVar("Sensor.FSpace.FS00.rz_ext", &type, &get, &set), nullptr);
}

// Without traffic objects the sensor is never updated: its segments stay zero (object id 0 names
// no traffic object: theirs lie above the road's and the vehicle's).
TEST_F(FSpaceRun, WithoutTrafficNoObject)
{
    sensor("");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    for (int k = 0; k < 5; k++)
        cycle();
    for (int j = 0; j < 5; j++) {
        EXPECT_EQ(segm(j).ObjId, 0) << j;
        EXPECT_EQ(segm(j).ds, 0) << j;
    }
    EXPECT_EQ(FSpaceSensor[0].TimeStamp, 0);
    int type = 0;
    tDDictGetFunc get = nullptr;
    tDDictSetFunc set = nullptr;
    void *id = DDictGetVar("Sensor.FSpace.FS00.Segm.2.ObjId", &type, &get, &set);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(get(id), 0);
    // Deleted, the quantities move to a record that stays.
    FSpaceSensor_Delete();
    id = DDictGetVar("Sensor.FSpace.FS00.Segm.2.ObjId", &type, &get, &set);
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(get(id), -1);
}

// A range of 0 is a blind sensor, with a warning: a car 1 m ahead and a truck beside it are not seen.
TEST_F(FSpaceRun, ARangeOfZeroSeesNothing)
{
    objects({"4 2 1.5", "30 2.5 3"});
    sensor("", "Sensor.FSpace.0.alpha = 60\nSensor.FSpace.0.nHorSegm = 5\n");
    InfoSetStr(vehicle, "Sensor.FSpace.0.range", "0");
    ASSERT_EQ(FSpaceSensor_New(), 0) << ::testing::PrintToString(log.problems());
    EXPECT_TRUE(log.has("Vehicle FSpaceSensor 0: sensor range is 0: the sensor sees nothing", LogKind_Warn));
    place(0, 1, 0, 0.5);
    place(1, -20, 3, 0.5);
    cycle();
    EXPECT_EQ(FSpaceSensor[0].TimeStamp, SimCore.Time);
    for (int j = 0; j < 5; j++) {
        EXPECT_EQ(segm(j).ObjId, -1) << j;
        EXPECT_EQ(segm(j).ds, 0) << j;
    }
}

TEST_F(FSpaceRun, FieldOfViewLimitsAndRefusals)
{
    sensor("", "Sensor.FSpace.0.alpha = 200\n");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    EXPECT_TRUE(log.has("Vehicle FSpaceSensor 0: max. horizontal field of view is 180deg. Value is limited to 180deg",
                        LogKind_Warn));
    EXPECT_NEAR(FSpaceSensor[0].alpha, 1.57079628, 1e-12);
    EXPECT_EQ(FSpaceSensor[0].nHorSegm, 20); // 9 degrees each, below 30
    const struct {
        const char *key, *value, *message;
    } refused[] = {
        {"alpha", "0", "Vehicle FSpaceSensor 0: horizontal field of view must have a positive non-zero value"},
        {"theta", "0", "Vehicle FSpaceSensor 0: vertical aperture must have a positive non-zero value"},
        {"nVerSegm", "0", "Vehicle FSpaceSensor 0: the segment angle and the numbers of segments must be positive"},
        {"range", "-1", "Vehicle FSpaceSensor 0: sensor range must not be negative"},
    };
    for (const auto &r : refused) {
        sensor("", "Sensor.FSpace.0.alpha = 60\n");
        InfoSetStr(vehicle, (std::string("Sensor.FSpace.0.") + r.key).c_str(), r.value);
        EXPECT_EQ(FSpaceSensor_New(), -1) << r.key;
        EXPECT_TRUE(log.has(r.message, LogKind_Err)) << r.message;
        EXPECT_EQ(FSpaceSensorCount, 0);
    }
    InfoSetStr(vehicle, "Sensor.FSpace.N", "256");
    EXPECT_EQ(FSpaceSensor_New(), -1);
    EXPECT_TRUE(log.has("FSpaceSensor: 256 sensors given, at most 255 are supported", LogKind_Err));
}

// ---- the outside GPU program ---------------------------------------------------------------------

using zaftest::Client;

// A result message as the GPU program sends it: the host's byte order but for the number.
std::vector<uint8_t> result(const std::string &name, double stamp, float calcTime,
                            const std::vector<std::vector<uint32_t>> &records)
{
    std::vector<uint8_t> m = {0x03, 0xEC};
    auto raw = [&](const void *p, size_t n) { m.insert(m.end(), (const uint8_t *)p, (const uint8_t *)p + n); };
    const int32_t n = (int32_t)name.size();
    raw(&stamp, 8);
    raw(&n, 4);
    raw(name.data(), name.size());
    raw(&calcTime, 4);
    for (const auto &r : records)
        raw(r.data(), 4 * r.size());
    return m;
}

uint32_t bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// A program instance played by a test client of an in-process Zaf server.
class PlusRun : public FSpaceRun {
protected:
    void SetUp() override
    {
        FSpaceRun::SetUp();
        server = std::make_unique<zaftest::ServerFixture>();
        ASSERT_EQ(server->initResult, 0);
        ASSERT_EQ(ZafsDefDouble("Raystel.Pose", "m", 0, &pose), 0);
        ASSERT_EQ(ZafsReady(), 0);
        raystel = connect(raystelId);
        SimCore.NotFirstInit = 1;
        SimCore.SensorInst = table;
    }
    void TearDown() override
    {
        simCore_Sensors_Cleanup();
        FSpaceSensor_Cleanup();
        raystel.reset();
        other.reset();
        server.reset();
        FSpaceRun::TearDown();
    }
    // Lets the server take what the clients sent (their ready message after a subscription).
    static void pollFor(int ms)
    {
        const double end = ZafGetTime_ms() + ms;
        while (ZafGetTime_ms() < end) {
            zaftest::ServerFixture::poll();
            ZafsWaitIO(1);
        }
    }
    std::unique_ptr<Client> connect(int &id)
    {
        auto c = std::make_unique<Client>(server->idle());
        EXPECT_TRUE(c->connect(zaftest::loopback(), server->port()));
        const char hello[2] = {'h', 'i'};
        EXPECT_TRUE(c->sendAppMsg(3, hello, 2));
        zaftest::nextAtServer(&id);
        return c;
    }
    // The next animation message (channel 1) the client receives.
    static bool nextAnimation(Client &c, zaftest::AppMsg &m)
    {
        while (c.receiveAppMsg(&m))
            if (m.channel == 1)
                return true;
        return false;
    }
    tSimCoreSensorInst *instance(int number, int client)
    {
        return SimCore_Sensors_Register("Raystel", number, "", client);
    }
    // The sensor's keys: a Plus sensor FP00 of five segments and its extra keys.
    void plusSensor(const std::string &more)
    {
        sensor("Sensor.FSpace.0.Plus.Active = 1\n" + more);
        InfoSetStr(vehicle, "Sensor.FSpace.0.name", "FP00");
    }
    // A result sent by the client, received and evaluated as the core does.
    void deliver(Client &from, const std::vector<uint8_t> &msg)
    {
        ASSERT_TRUE(from.bigLimit() > 0 || from.waitBigConfig());
        ASSERT_TRUE(from.sendBig(1, msg, from.bigId()));
        std::vector<uint8_t> head;
        int channel = 0, sender = 0;
        ASSERT_NE(zaftest::receiveAtServer(&head, &channel, &sender), 0);
        ASSERT_EQ(channel, 1);
        FSpaceSensor_Plus_ZafMsg_Eval((const char *)head.data(), (int)head.size(), sender);
    }
    std::unique_ptr<zaftest::ServerFixture> server;
    std::unique_ptr<Client> raystel, other;
    int raystelId = 0, otherId = 0;
    double pose = 1.25;
    tSimCoreSensorInst table[8] = {};
};

// Sensors of one timing share an instance; every further timing needs one of its own.
TEST_F(PlusRun, InstancesByTiming)
{
    const struct {
        const char *what;
        int nInstances;
        const char *offsets[3];
        int result, assigned;
    } cases[] = {
        {"same timing", 1, {"0", "0", nullptr}, 0, 1},
        {"two offsets", 2, {"0", "5", nullptr}, 0, 2},
        {"three offsets, two instances", 2, {"0", "5", "7"}, -1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        simCore_Sensors_Cleanup();
        for (int k = 1; k <= c.nInstances; k++)
            instance(k, raystelId);
        std::string keys;
        int n = 0;
        for (; n < 3 && c.offsets[n] != nullptr; n++) {
            const std::string p = "Sensor.FSpace." + std::to_string(n);
            keys += p + ".name = FP0" + std::to_string(n) + "\n" + p + ".pos = 0 0 0.5\n" + p + ".rot = 0 0 0\n" + p +
                    ".range = 50\n" + p + ".alpha = 50\n" + p + ".theta = 20\n" + p + ".Plus.Active = 1\n" + p +
                    ".nCycleOffset = " + c.offsets[n] + "\n";
        }
        InfoDelete(vehicle);
        vehicle = InfoNew();
        SimCore.VehicleInf = vehicle;
        keys = "Sensor.FSpace.N = " + std::to_string(n) + "\n" + keys;
        ASSERT_EQ(InfoReadMem(nullptr, vehicle, keys.c_str(), keys.size()), 0);
        EXPECT_EQ(FSpaceSensor_New(), c.result);
        const tSimCoreSensorInst *table = static_cast<tSimCoreSensorInst *>(SimCore.SensorInst);
        int assigned = 0;
        for (int k = 0; k < SimCore.nSensorInst; k++)
            assigned += table[k].State == SCSensor_Assigned;
        EXPECT_EQ(assigned, c.assigned);
        if (c.result < 0) {
            EXPECT_TRUE(log.has("Vehicle FSpaceSensor 2 Plus: Not enough free Raystels available", LogKind_Err));
        }
    }
}

// The set-up goes out as the Plus sensors' message before the one of all sensors; the program
// is granted results of the sensor's size.
TEST_F(PlusRun, SetUpMessagesAndResultBound)
{
    tSimCoreSensorInst *inst = instance(3, raystelId);
    plusSensor(
        "Sensor.FSpace.0.Plus.AddQuants = ObjectId Bogus NormalVec\nSensor.FSpace.0.Plus.Filter = strongest\n"
        "Sensor.FSpace.0.Plus.nSegmResHor = 4\nSensor.FSpace.0.UpdRate = 100\nSensor.FSpace.0.movietheme = Red\n");
    ASSERT_EQ(FSpaceSensor_New(), 0) << ::testing::PrintToString(log.problems());
    EXPECT_EQ(inst->State, SCSensor_Assigned);
    EXPECT_EQ(FSpaceSensor[0].Plus_Filter, 0);
    ASSERT_TRUE(raystel->waitBigConfig());
    EXPECT_EQ(raystel->bigLimit(), 18u + 4 + 4 * 5 * (2 + 1 + 6));
    zaftest::AppMsg m44, m27;
    ASSERT_TRUE(nextAnimation(*raystel, m44));
    ASSERT_TRUE(nextAnimation(*raystel, m27));
    // A field a line, as the message lays them out.
    // clang-format off
    const std::vector<uint8_t> want44 = {0, 44, 0, 1, 1, 0, 0, 0,
                                         0x3D, 0xCC, 0xCC, 0xCD,   // range_min 0.1
                                         0, 3, 0, 4, 0, 6,          // instance, resolution
                                         0, 1, 0, 1,                // filter, normal, material, object id
                                         0, 100,                    // update rate
                                         'F', 'P', '0', '0', 0};
    // clang-format on
    EXPECT_EQ(m44.data, want44);
    ASSERT_EQ(m27.data.size(), 4u + 44 + 5);
    const std::vector<uint8_t> head27 = {0, 27, 0, 1, 0, 5, 0, 1, 0x42, 0x48, 0, 0}; // 5 x 1 segments, 50 m
    EXPECT_EQ(std::vector<uint8_t>(m27.data.begin(), m27.data.begin() + 12), head27);
    EXPECT_EQ(m27.data[4 + 40], 4); // red
    EXPECT_EQ(m27.data[4 + 41], 0); // Fr1A
    EXPECT_NE(DDictGetEntry("Sensor.FSpace.FP00.Segm.4.ObjId"), nullptr);
    EXPECT_NE(DDictGetEntry("Sensor.FSpace.FP00.Segm.4.nuv.z"), nullptr);
    EXPECT_EQ(DDictGetEntry("Sensor.FSpace.FP00.Segm.4.dv"), nullptr);
    EXPECT_EQ(DDictGetEntry("Sensor.FSpace.FP00.Segm.4.MatId"), nullptr);
    EXPECT_NE(DDictGetEntry("TGPU.Sensor.FP00.Total"), nullptr);
}

// A job per update once the instance is ready; its result fills the segments along their centre
// directions, taken only from the instance's own program and only whole.
TEST_F(PlusRun, JobsAndTheirResults)
{
    objects({"4 2 1.5"});
    tSimCoreSensorInst *inst = instance(1, raystelId);
    plusSensor("Sensor.FSpace.0.Plus.AddQuants = ObjectId\n");
    ASSERT_EQ(FSpaceSensor_New(), 0) << ::testing::PrintToString(log.problems());
    const double approach[3] = {-5, 0, 0};
    const int car = place(0, 20, 0, 0.5, 0, approach).ObjId;
    ASSERT_TRUE(raystel->subscribe({"Raystel.Pose"}, 0, {"FREQUENCY=-1"}));
    pollFor(20);
    SimCore_Sensors_SetState(inst, SCSensor_Ready);

    SimCore.Time = -0.001; // the first update at time 0 starts no job
    cycle();
    EXPECT_EQ(inst->State, SCSensor_Ready);
    cycle();
    EXPECT_EQ(inst->State, SCSensor_Processing);
    ASSERT_TRUE(raystel->receiveData());
    EXPECT_EQ(raystel->value("Raystel.Pose"), 1.25);

    std::vector<std::vector<uint32_t>> recs;
    for (int j = 0; j < 5; j++)
        recs.push_back({bits(10.0f + j), (uint32_t)(j == 2 ? car : 4242)});
    const std::vector<uint8_t> good = result("FP00", 0.75, 0.004f, recs);

    // Not whole, not its own program's, not of a sensor: nothing changes.
    other = connect(otherId);
    ZafsSetBigAppMsgSize(otherId, 4096);
    deliver(*other, good);
    std::vector<uint8_t> cut(good.begin(), good.end() - 4), longName = good;
    const int32_t tooLong = 4000;
    memcpy(longName.data() + 10, &tooLong, 4);
    deliver(*raystel, cut);
    deliver(*raystel, longName);
    deliver(*raystel, result("FP01", 0.75, 0.004f, recs));
    EXPECT_EQ(inst->State, SCSensor_Processing);
    EXPECT_EQ(segm(2).ObjId, 0); // zero until the first result
    EXPECT_EQ(segm(2).ds, 0);

    deliver(*raystel, good);
    EXPECT_EQ(inst->State, SCSensor_Ready);
    EXPECT_EQ(FSpaceSensor[0].TimeStamp, 0.75);
    for (int j = 0; j < 5; j++) {
        EXPECT_NEAR(segm(j).ds, 10 + j, 1e-6) << j;
        EXPECT_NEAR(segm(j).alpha, (20 - 10 * j) * kDeg, 1e-6) << j;
    }
    EXPECT_EQ(segm(2).ObjId, car);
    EXPECT_NEAR(segm(2).P_0[0], 12, 1e-6);
    EXPECT_NEAR(segm(2).dv, -5, 1e-9);
    EXPECT_EQ(segm(0).ObjId, 4242);
    EXPECT_EQ(segm(0).dv, 0); // no traffic object of that id

    // A late result of an instance given up is taken, but does not bring the instance back.
    inst->State = SCSensor_Disabled;
    deliver(*raystel, good);
    EXPECT_EQ(inst->State, SCSensor_Disabled);
    inst->State = SCSensor_Ready;

    // The vehicle turned left by 90 degrees: the segment ahead points along y.
    const double R[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    memcpy(frame.Tr2Fr0, R, sizeof R);
    cycle();
    ASSERT_EQ(inst->State, SCSensor_Processing);
    deliver(*raystel, good);
    EXPECT_NEAR(segm(2).P_0[0], 0, 1e-6);
    EXPECT_NEAR(segm(2).P_0[1], 12, 1e-6);
    EXPECT_NEAR(segm(2).P_0[2], 0.5, 1e-6);
}

// A program that takes its data on its own gets no data vector on request (told), yet it renders:
// the job starts all the same and its result ends it. A connection problem disables the instance.
TEST_F(PlusRun, AJobForAProgramUpdatedOnItsOwnAndNoneOnAFailedConnection)
{
    tSimCoreSensorInst *inst = instance(1, raystelId);
    plusSensor("");
    ASSERT_EQ(FSpaceSensor_New(), 0);
    ASSERT_TRUE(raystel->subscribe({"Raystel.Pose"}, 100)); // sent on its own, not on request
    pollFor(20);
    SimCore_Sensors_SetState(inst, SCSensor_Ready);
    cycle();
    EXPECT_TRUE(log.has("Unable to send data vector to Raystel Raystel.1"));
    EXPECT_EQ(inst->State, SCSensor_Processing);
    EXPECT_EQ(fspaceSensor[0].DataReceived, 0);
    ASSERT_TRUE(raystel->receiveData()); // its data came all the same

    cycle(); // while the job runs, no other starts
    EXPECT_EQ(log.count("Unable to send data vector to Raystel Raystel.1"), 1);

    const std::vector<std::vector<uint32_t>> recs(5, {bits(7.0f)});
    deliver(*raystel, result("FP00", 0.002, 0.004f, recs));
    EXPECT_EQ(inst->State, SCSensor_Ready);
    EXPECT_EQ(fspaceSensor[0].DataReceived, 1);
    EXPECT_NEAR(segm(2).ds, 7, 1e-6);
    cycle();
    EXPECT_EQ(inst->State, SCSensor_Processing);
    EXPECT_EQ(log.count("Unable to send data vector to Raystel Raystel.1"), 2);

    // An update that finds the last result missing is skipped and told.
    inst->State = SCSensor_Ready;
    cycle();
    EXPECT_TRUE(log.has("Vehicle FSpaceSensor 0: 1 Cycles with too old freespace-sensor plus data", LogKind_Warn));

    fspaceSensor[0].DataReceived = 1;
    inst->Client = 9999;
    cycle();
    EXPECT_EQ(inst->State, SCSensor_Disabled);
    EXPECT_TRUE(log.has(": Connection problem: ", LogKind_Err));
}

} // namespace
