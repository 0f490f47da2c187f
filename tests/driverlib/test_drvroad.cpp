// Road acquisition on real roads through the host's road callbacks: the sampling positions on a
// straight, a circuit with driver pylons and speed limits, the learning straight, too short and
// unknown routes, the restore of the acquired road, and memory failures anywhere.
#include "DrvHost.h"

#include "GetRoad.h"
#include "KVTDriver.h"
#include "KVTDrvPriv.h"
#include "VQMem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

namespace {

using drvtest::Host;
using drvtest::TestRoad;

int64_t inUse()
{
    return std::atomic_ref<int64_t>(DriverMemoryInUse).load();
}

double stepAt(const tKVTDrvRoad &r, int i)
{
    return (double)r.s[i + 1] - r.s[i];
}

// Course coordinates start at the first sample and add up the straight distances between points.
void expectCourseCoordinates(const tKVTDrvRoad &r)
{
    for (int i = 0; i + 1 < r.nCourse; i++) {
        ASSERT_GT(r.s[i + 1], r.s[i]) << i;
        EXPECT_NEAR(stepAt(r, i), std::hypot((double)r.x[i + 1] - r.x[i], (double)r.y[i + 1] - r.y[i]), 2e-3) << i;
    }
}

TEST(DrvRoad, StraightRouteIsSampledFinerAtItsEnds)
{
    TestRoad road("driverlib/Straights.rd6", "Straight");
    Host host(&road);
    host.reader = [](tKVTDrvParam *p) {
        p->LapDriving = 1; // the host's answer (not closed) switches it off
        return 0;
    };
    ASSERT_EQ(host.start(), 0);
    const tKVTDrv *d = host.rec();
    const tKVTDrvRoad &r = d->Road;
    EXPECT_EQ(d->LapDriving, 0);
    ASSERT_GT(r.nCourse, 20);
    const float first[] = {0.1f, 0.97f, 1.94f, 2.91f};
    for (int i = 0; i < 4; i++) {
        EXPECT_FLOAT_EQ(r.s[i], first[i]) << i;
        EXPECT_FLOAT_EQ(r.x[i], first[i]) << i; // on the route's path: its driving lane
        EXPECT_FLOAT_EQ(r.y[i], -1.75f) << i;
        EXPECT_EQ(r.WidthLeft[i], 1.75f);
        EXPECT_EQ(r.WidthRight[i], 1.75f);
    }
    EXPECT_NEAR(stepAt(r, 3), 5.485, 1e-4);
    EXPECT_NEAR(stepAt(r, 4), 7.7425, 1e-4);
    double longest = 0;
    for (int i = 3; i + 1 < r.nCourse; i++)
        longest = std::max(longest, stepAt(r, i));
    EXPECT_GT(longest, 9.9);
    EXPECT_LE(longest, 10.0 + 1e-3);
    for (int i = r.nCourse - 20; i + 1 < r.nCourse; i++)
        EXPECT_LT(stepAt(r, i), 1.0) << i; // the look-ahead has passed the end
    EXPECT_FLOAT_EQ(r.s[r.nCourse - 1], 1000.0f);
    EXPECT_EQ(r.roadlen, r.s[r.nCourse - 1]);
    EXPECT_NEAR(r.sLapEnd, 1000.0, 1e-3);
    EXPECT_LT(r.nCourse, 160); // about a tenth of the length in the middle
    expectCourseCoordinates(r);

    // A level road: three zero elevations and inclinations, nothing else.
    ASSERT_EQ(r.nZPos, 3);
    ASSERT_EQ(r.LatInc.n, 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.sZPos[i], r.s[i]);
        EXPECT_EQ(r.ZPos[i], 0.0f);
        EXPECT_EQ(r.LatInc.v[i], 0.0f);
    }
    for (int i = 0; i < r.nCourse; i++) {
        EXPECT_EQ(r.w[i], 0.01f);
        EXPECT_EQ(r.PointFlags[i], 0);
    }
    EXPECT_EQ(r.SpeedLim.n, 0); // a route without limits
    EXPECT_EQ(r.Valid, 1);
}

TEST(DrvRoad, CircuitWithPylonsAndSpeedLimits)
{
    TestRoad road("driverlib/CircuitPylons.rd6", "Circuit");
    Host host(&road);
    host.reader = [](tKVTDrvParam *p) {
        p->LapDriving = 1;
        return 0;
    };
    ASSERT_EQ(host.start(), 0);
    const tKVTDrv *d = host.rec();
    const tKVTDrvRoad &r = d->Road;
    double lapStart = -1, lapLength = -1;
    ASSERT_EQ(RoadRouteClosed(road.road(), road.route(), &lapStart, &lapLength), 1);
    EXPECT_EQ(d->LapDriving, 1);
    EXPECT_EQ(r.sLapStart, lapStart);
    EXPECT_EQ(r.sLapEnd, lapStart + lapLength);

    // The limits of the route's signs (50 and 30 km/h), between those of its road type (100 km/h).
    const float sLimit[] = {0, 12, 82, 292, 392};
    const float vLimit[] = {100 / 3.6f, 50 / 3.6f, 100 / 3.6f, 30 / 3.6f, 100 / 3.6f};
    ASSERT_EQ(r.SpeedLim.n, 5);
    for (int i = 0; i < 5; i++) {
        EXPECT_NEAR(r.SpeedLim.s[i], sLimit[i], 1e-3) << i;
        EXPECT_NEAR(r.SpeedLim.v[i], vLimit[i], 1e-4) << i;
    }

    // The usable gate is a point of its own with the corridor narrowed to it; the other, which
    // leaves the lane no room, is noted and skipped.
    int gates = 0;
    for (int i = 0; i < r.nCourse; i++) {
        if (std::fabs(r.x[i] + 4.336) < 0.01 && std::fabs(r.y[i] - 78.5) < 0.01) {
            gates++;
            EXPECT_EQ(r.WidthLeft[i], 1.5f);
            EXPECT_EQ(r.WidthRight[i], 1.5f);
        }
        EXPECT_LT(r.WidthLeft[i], 2.0f);
    }
    EXPECT_EQ(gates, 1);
    EXPECT_EQ(host.count("Generating SDC -> Pylon at 592.0 out of lane, not used.", 100), 1);
    expectCourseCoordinates(r);

    // Around the curves (40 m radius) samples lie about a metre apart (0.97 m of the centre line,
    // a little more on the outer lane).
    for (int i = 1; i + 1 < r.nCourse; i++) {
        const double turn =
            std::fabs(std::remainder(std::atan2((double)r.y[i + 1] - r.y[i], (double)r.x[i + 1] - r.x[i]) -
                                         std::atan2((double)r.y[i] - r.y[i - 1], (double)r.x[i] - r.x[i - 1]),
                                     2 * M_PI));
        const bool nearGate = r.s[i] > 300 && r.s[i] < 350;
        if (turn > 0.01 && !nearGate) {
            EXPECT_LE(stepAt(r, i), 0.97 * 41.75 / 40 + 1e-3) << "s=" << r.s[i];
        }
    }
    EXPECT_NEAR(r.s[r.nCourse - 1], 662.9, 1.0); // the lane path is longer than the centre line
}

TEST(DrvRoad, LearningRunsDriveTheTestStraight)
{
    TestRoad road("driverlib/CircuitPylons.rd6", "Circuit");
    for (int learn : {1, 2}) {
        Host host(&road);
        host.reader = [learn](tKVTDrvParam *p) {
            p->LapDriving = 1;
            (learn == 1 ? p->Learn.VehicleLimits : p->Learn.ControllerDyn) = 1;
            return 0;
        };
        ASSERT_EQ(host.start(), 0);
        const tKVTDrv *d = host.rec();
        const tKVTDrvRoad &r = d->Road;
        ASSERT_EQ(r.nCourse, 10);
        for (int i = 0; i < 10; i++) {
            EXPECT_EQ(r.s[i], 100.0f * i);
            EXPECT_EQ(r.x[i], 100.0f * i);
            EXPECT_EQ(r.y[i], 0.0f);
            EXPECT_EQ(r.WidthLeft[i], 0.0f);
            EXPECT_EQ(r.w[i], 0.01f);
        }
        EXPECT_EQ(r.roadlen, 900.0);
        EXPECT_EQ(d->LapDriving, 0);
        EXPECT_EQ(r.nZPos, 0);
        EXPECT_EQ(r.LatInc.n, 0);
        EXPECT_EQ(host.evalCalls, 0); // the host's route is not asked
        EXPECT_EQ(r.Valid, 1);
        // No copy of it is kept.
        EXPECT_EQ(KVTDrv_ResetRoad(host.rec()), -1);
        EXPECT_EQ(host.count("Can't copy saved road data: no data available.", 489), 1);
    }
}

TEST(DrvRoad, TooShortAndUnknownRoutesFailWithTheirCodes)
{
    KVTDrv_InitMemoryInUse();
    const struct {
        const char *route;
        int lapDriving;
        int result;
        const char *message;
    } cases[] = {
        {"Short05", 1, 316, "Course too short (length 0.500m, 1 road points)."},
        {"Nowhere", 1, 400, "Problem with road interface: function ClosedCourse sent -21."},
        {"Nowhere", 0, 316, "Course too short (length -21.010m)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.route) + " lap driving " + std::to_string(c.lapDriving));
        TestRoad road("driverlib/Straights.rd6", c.route);
        Host host(&road);
        host.reader = [&c](tKVTDrvParam *p) {
            p->LapDriving = c.lapDriving;
            return 0;
        };
        EXPECT_EQ(host.start(), c.result);
        EXPECT_EQ(host.count(c.message, c.result), 1);
        EXPECT_EQ(host.count("Function: KVTDrv_RoadGetFromKVTROAD", 10), 1);
        EXPECT_EQ(host.rec()->Road.nCourse, 0);
        EXPECT_EQ(host.rec()->Road.Valid, 0);
        host.finish();
        EXPECT_EQ(inUse(), 0);
    }

    // Just long enough for two points: the first samples need their own room.
    TestRoad road("driverlib/Straights.rd6", "Short08");
    Host host(&road);
    ASSERT_EQ(host.start(), 0);
    const tKVTDrvRoad &r = host.rec()->Road;
    ASSERT_EQ(r.nCourse, 2);
    EXPECT_FLOAT_EQ(r.s[1], 0.8f);
    EXPECT_EQ(r.nZPos, 2);
}

// The host's closed-course answer: 1 a lap, 0 no lap, any negative answer a failure of the road
// interface (an unknown road or route among them), never a lap mode.
TEST(DrvRoad, ClosedCourseAnswers)
{
    TestRoad road("driverlib/Straights.rd6", "Straight");
    const struct {
        int answer;
        int result, lapDriving;
        double lapEnd;
    } cases[] = {{1, 0, 1, 700.0}, {0, 0, 0, 1000.0}, {-1, 400, 1, 0.0}, {-21, 400, 1, 0.0}, {-3, 400, 1, 0.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        Host host(&road);
        host.reader = [](tKVTDrvParam *p) {
            p->LapDriving = 1;
            return 0;
        };
        host.closedAnswer = [&c](double *start, double *length) {
            *start = 100.0;
            *length = 600.0;
            return c.answer;
        };
        EXPECT_EQ(host.start(), c.result);
        EXPECT_EQ(host.rec()->LapDriving, c.lapDriving);
        if (c.result == 0) {
            EXPECT_NEAR(host.rec()->Road.sLapEnd, c.lapEnd, 1e-3);
            EXPECT_NEAR(host.rec()->Road.roadlen, c.lapEnd, 1e-3);
        } else {
            EXPECT_EQ(
                host.count("Problem with road interface: function ClosedCourse sent " + std::to_string(c.answer) + ".",
                           400),
                1);
        }
    }
}

TEST(DrvRoad, FailingEnvironmentQueryEndsTheAcquisition)
{
    TestRoad road("driverlib/Straights.rd6", "Straight");
    Host host(&road);
    host.envResult = -1;
    EXPECT_EQ(host.start(), 400);
    EXPECT_EQ(host.count("Problem with road interface: function RoadEnv sent -1.", 400), 1);
    EXPECT_EQ(host.rec()->Road.nCourse, 0);
}

TEST(DrvRoad, ResetBringsBackTheAcquiredRoad)
{
    TestRoad road("driverlib/CircuitPylons.rd6", "Circuit");
    Host host(&road);
    host.listen();
    host.drv = KVTDrv_New();
    EXPECT_EQ(KVTDrv_ResetRoad(host.rec()), -1); // nothing acquired yet
    EXPECT_EQ(host.rec()->ErrInd, 489);
    host.finish();

    ASSERT_EQ(host.start(), 0);
    tKVTDrvRoad &r = host.rec()->Road;
    const int n = r.nCourse;
    const float x5 = r.x[5], sLast = r.s[n - 1];
    r.x[5] += 3.0f;
    r.PointFlags[7] = 4;
    r.w[2] = 0.5f;
    r.SpeedLim.v[1] = 1.0f;
    ASSERT_EQ(KVTDrv_ResetRoad(host.rec()), 0);
    EXPECT_EQ(r.nCourse, n);
    EXPECT_EQ(r.x[5], x5);
    EXPECT_EQ(r.PointFlags[7], 0);
    EXPECT_EQ(r.w[2], 0.5f); // the weights are the course construction's
    EXPECT_NEAR(r.SpeedLim.v[1], 50 / 3.6, 1e-4);
    EXPECT_EQ(r.s[n - 1], sLast);
}

// Memory running out at any allocation of an acquisition ends it with 401 and its message; nothing
// is left behind when the driver is finished.
TEST(DrvRoad, MemoryFailuresAnywhereLeaveNothingBehind)
{
    TestRoad road("driverlib/CircuitPylons.rd6", "Circuit");
    KVTDrv_InitMemoryInUse();
    int failures = 0;
    for (long nth = 1; nth <= 40; nth++) {
        SCOPED_TRACE(nth);
        Host host(&road);
        ASSERT_EQ(host.create(), 0);
        ASSERT_EQ(KVTDrv_ParamRead(host.drv, "TestRun"), 0);
        VQ_FaultSimSet(nth);
        const int rc = KVTDrv_RoadGet(host.drv, 0);
        VQ_FaultSimSet(0);
        if (rc != 0) {
            failures++;
            EXPECT_EQ(rc, 401);
            EXPECT_GE(host.count("Not enough memory", 401), 1);
        }
        host.finish();
        EXPECT_EQ(inUse(), 0);
    }
    EXPECT_GT(failures, 10);
}

// A route heading west meets the +-180 degree seam of the heading: the gap before and after a pylon
// is shaped as on the same route heading east.
namespace west {

double heading = 0.0;
constexpr double kBend = 1e-4; // the route bends by this at the pylon, to the right

void at(double s, double t, double &x, double &y)
{
    const double a1 = heading + kBend, a2 = heading - kBend;
    const double s1 = std::min(s, 100.0), s2 = std::max(s - 100.0, 0.0);
    const double a = s <= 100.0 ? a1 : a2;
    x = s1 * std::cos(a1) + s2 * std::cos(a2) - t * std::sin(a);
    y = s1 * std::sin(a1) + s2 * std::sin(a2) + t * std::cos(a);
}
int evalST(double out[9], double s, double t)
{
    std::fill(out, out + 9, 0.0);
    at(s, t, out[0], out[1]);
    out[7] = out[8] = 3.5;
    return 0;
}
int width(double out[2], double)
{
    out[0] = out[1] = 3.5;
    return 0;
}
float length()
{
    return 300.0f;
}
int closed(double *, double *)
{
    return 0;
}
int env(tKVTDrvRoadEnv *e, double)
{
    e->nPylon = 1;
    e->Pylon = static_cast<tKVTDrvPylon *>(std::malloc(sizeof(tKVTDrvPylon)));
    e->Pylon[0] = {0, 0, 0, 100.0, 3.0};
    at(100.0, 0.0, e->Pylon[0].x, e->Pylon[0].y);
    return 0;
}
int reader(tKVTDrvParam *p)
{
    p->PylonShiftFdCoef = p->PylonShiftBkCoef = 0.3;
    return 0;
}

} // namespace west

TEST(DrvRoad, GapShapingDoesNotDependOnTheHeading)
{
    std::vector<std::vector<float>> s(2), x(2);
    for (int k = 0; k < 2; k++) {
        west::heading = k == 0 ? 0.0 : M_PI;
        Host host;
        host.listen();
        host.drv = KVTDrv_New();
        tKVTDrvConfig cfg{};
        cfg.ParamRead = west::reader;
        cfg.RoadRouteEvalST = west::evalST;
        cfg.RoadEnv = west::env;
        cfg.RoadRouteLength = west::length;
        cfg.RoadRouteClosed = west::closed;
        cfg.RoadRouteGetWidth = west::width;
        ASSERT_EQ(KVTDrv_Config(host.drv, &cfg), 0);
        ASSERT_EQ(KVTDrv_ParamRead(host.drv, "TestRun"), 0);
        ASSERT_EQ(KVTDrv_RoadGet(host.drv, 0), 0);
        const tKVTDrvRoad &r = host.rec()->Road;
        s[k].assign(r.s, r.s + r.nCourse);
        x[k].assign(r.x, r.x + r.nCourse);
    }
    ASSERT_EQ(s[0].size(), s[1].size());
    for (size_t i = 0; i < s[0].size(); i++) {
        EXPECT_NEAR(s[0][i], s[1][i], 1e-3) << i;
        EXPECT_NEAR(x[0][i], -x[1][i], 1e-3) << i;
    }
}

} // namespace
