// The desired course through a lane of pylon gates: an obstacle-avoidance double lane change
// (ISO 3888-2, laid out for a car 2.24 m wide) on a straight track. The acquisition marks the
// gates and leaves the road's room between them; the course keeps the car's outline (its width
// and length along the course's heading) inside every gate with room to spare, and bends little
// more than the least the gates allow, with and without corner cutting.
#include "DrvHost.h"

#include "KVTDrvPriv.h"
#include "SDC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using drvtest::Host;
using drvtest::TestRoad;

constexpr double kHalfWidth = 1.12, kFront = 2.1, kRear = 1.9;

struct Gate {
    double x, y, half;
};
// The cone pairs of the road file: entry lane, offset lane, exit lane.
const Gate kGates[] = {{300, -1.75, 1.357}, {303, -1.75, 1.357},  {306, -1.75, 1.357}, {309, -1.75, 1.357},
                       {312, -1.75, 1.357}, {325.5, 2.227, 1.62}, {331, 2.227, 1.62},  {336.5, 2.227, 1.62},
                       {349, -1.75, 1.5},   {352, -1.75, 1.5},    {355, -1.75, 1.5},   {358, -1.75, 1.5},
                       {361, -1.75, 1.5}};

class PylonLane : public testing::Test {
protected:
    void start(double cornerCut, double halfWidth = kHalfWidth)
    {
        host_.reader = [cornerCut, halfWidth](tKVTDrvParam *p) {
            p->LapDriving = 0;
            p->CornerCutCoef = cornerCut;
            p->Vehicle.Drv2CarEndLeft = p->Vehicle.Drv2CarEndRight = halfWidth;
            p->Vehicle.Drv2CarEndFront = kFront;
            p->Vehicle.Drv2CarEndRear = kRear;
            return 0;
        };
        ASSERT_EQ(host_.start(), 0);
    }
    const tKVTDrvRoad &road() const { return host_.rec()->Road; }

    // The course (road splines) where it crosses x: its offset y, heading and curvature.
    struct At {
        double y, heading, curvature;
    };
    At course(double x)
    {
        tKVTDrv *d = host_.rec();
        int hint = 0;
        double lo = 0.0, hi = road().roadlen;
        for (int k = 0; k < 60; k++) {
            const double s = 0.5 * (lo + hi);
            double px, py, nx, ny;
            KVTDrv_SDCGetPos(d, &hint, &px, &py, &nx, &ny, s, 2);
            (px < x ? lo : hi) = s;
        }
        double px, py, nx, ny;
        KVTDrv_SDCGetPos(d, &hint, &px, &py, &nx, &ny, lo, 2);
        return {py, KVTDrv_SDCGetAng(d, hint, 2, lo), KVTDrv_SDCGetCurv(d, &hint, 2, lo)};
    }

    TestRoad road_{"driverlib/LaneChangePylons.rd6", "Straight"};
    Host host_{&road_};
};

TEST_F(PylonLane, GatesAreMarkedAndTheRoomBetweenThemIsLeftOpen)
{
    start(0.0);
    const tKVTDrvRoad &r = road();
    int gates = 0, between = 0;
    for (int i = 0; i < r.nCourse; i++) {
        const int f = r.PointFlags[i];
        if (f & KVTDRV_PT_GATE) {
            gates++;
            EXPECT_NEAR(KVTDrv_GateDir(f), 0.0, 1e-4) << r.x[i]; // the track runs east
            EXPECT_EQ(r.WidthLeft[i], r.WidthRight[i]);
            EXPECT_LT(r.WidthLeft[i], 1.7f);
        } else if ((f & KVTDRV_PT_FREE) && r.x[i] > 312.5 && r.x[i] < 348.5 && (r.x[i] < 325 || r.x[i] > 337)) {
            between++;
            EXPECT_GT(r.WidthLeft[i], 10.0f) << r.x[i]; // the gap and the wider gate around it
            EXPECT_GT(r.WidthRight[i], 10.0f) << r.x[i];
        }
    }
    EXPECT_EQ(gates, 13);
    EXPECT_GE(between, 10);
}

// For a car wider than the pylons' widths the pylons are points to steer through, no gates.
TEST_F(PylonLane, PylonsNarrowerThanTheCarAreNoGates)
{
    start(0.0, 1.7);
    const tKVTDrvRoad &r = road();
    for (int i = 0; i < r.nCourse; i++)
        EXPECT_EQ(r.PointFlags[i] & (KVTDRV_PT_GATE | KVTDRV_PT_FREE), 0) << r.s[i];
}

// The car's outline against the cones: wherever the car covers a gate (its reference point from
// kFront before the gate to kRear beyond it), its sides along the course's heading there meet the
// gate's line inside the cones, with the room kept for the steering; the course bends little more
// than the least a path through these gates must, and its curvature turns over metres, not at a
// point. Before and after the lanes it runs straight on the lane's centre.
TEST_F(PylonLane, TheCourseKeepsTheOutlineInsideEveryGate)
{
    for (const double cornerCut : {0.0, 1.0}) {
        SCOPED_TRACE(cornerCut);
        if (host_.drv != nullptr)
            host_.finish();
        start(cornerCut);
        KVTDrv_SDCInit(host_.rec());
        ASSERT_NE(road().SpRoadX, nullptr);
        double leastRoom = 1e9;
        for (const Gate &g : kGates) {
            for (double x = g.x - kFront; x <= g.x + kRear + 1e-9; x += 0.1) {
                const At a = course(x);
                const double side = a.y + (g.x - x) * std::tan(a.heading), h = kHalfWidth / std::cos(a.heading);
                leastRoom = std::min({leastRoom, g.y + g.half - (side + h), side - h - (g.y - g.half)});
            }
        }
        EXPECT_GT(leastRoom, 0.05) << leastRoom; // of the 6 cm kept, what the course's fit leaves
        // The car coasts through, its speed squared falling by e over some 160 m from where its front
        // reaches the first gate: the course holds the peak of its curvature weighed so, the
        // lateral acceleration, low. The least such peak that keeps this 4.0 m outline inside with
        // 6 cm to spare, turning over 8 m, is 0.0253 1/m (a linear programme of its own over
        // stations 0.25 m apart, its ends on the lane's centre 280 and 380 m, solved apart from the
        // driver with GLPK; unweighed, the least peak curvature is 0.0300, and that line asks 0.0286
        // weighed so after the course's spline fit). A course pulled to the gate centres by a
        // smoothing fit bends by some 0.04.
        double peak = 0, weighed = 0, steepest = 0, last = course(290).curvature;
        for (double x = 290.25; x < 372; x += 0.25) {
            const double k = course(x).curvature;
            peak = std::max(peak, std::fabs(k));
            weighed = std::max(weighed, std::fabs(k) * std::exp(-std::max(0.0, x - (300.0 - kFront)) / 160.0));
            steepest = std::max(steepest, std::fabs(k - last) / 0.25);
            last = k;
        }
        EXPECT_LT(weighed, 0.0253 * 1.1) << weighed;  // the spline fit adds some 9 %
        EXPECT_GT(weighed, 0.0253 * 0.98) << weighed; // much less would cut into a gate's room
        EXPECT_LT(peak, 0.04) << peak;                // the exit lane's bend, where the car is slowest
        EXPECT_LT(steepest, 0.012) << steepest;       // 2 x 0.036 over 8 m is 0.009 per metre
        for (const double x : {280.0, 380.0}) {
            EXPECT_NEAR(course(x).y, -1.75, cornerCut > 0 ? 0.3 : 0.02) << x;
            EXPECT_LT(std::fabs(course(x).curvature), 0.003) << x;
        }
    }
}

} // namespace
