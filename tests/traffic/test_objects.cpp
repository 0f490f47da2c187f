// Traffic objects of a test run: their keys with defaults and refusals, the start placement, and
// the object cycle with its maneuvers, update rate, start condition, list end, freeze and delete.
#include "GeoConv.h"
#include "LogCapture.h"
#include "RoadBump.h"
#include "RoadEval.h"
#include "TrafficPriv.h"
#include "VqTestScratch.h"
#include "traffic_test_util.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace {

using trftest::DefRoad;

class Objects : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};
    DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    tInfos *inf = nullptr;

    void SetUp() override
    {
        trftest::coreSetUp();
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        ASSERT_EQ(Traffic_Init(), 0);
    }
    void TearDown() override
    {
        Traffic_Cleanup();
        InfoDelete(inf);
        Env.Road = nullptr;
    }
    int start(const std::string &keys)
    {
        InfoDelete(inf);
        inf = trftest::keys(keys);
        return Traffic_New(inf, road.road());
    }
    void run(double seconds)
    {
        const int n = (int)std::lround(seconds / SimCore.DeltaT);
        for (int k = 0; k < n; k++) {
            SimCore.Time += SimCore.DeltaT;
            ASSERT_EQ(Traffic_Calc(SimCore.DeltaT), 0);
        }
    }
    tTrafficObj &obj(int i) { return traffic.Objs[i]; }
    tTrafficMotion &mot(int i) { return *traffic.ObjsPriv[i].Motion; }
};

// Every refusal names the object and what is wrong; the start fails and leaves no object.
TEST_F(Objects, BrokenKeysFailTheStartWithTheirMessage)
{
    const std::string longWord(70, 'x');
    const struct {
        std::string keys, message;
    } cases[] = {
        {"Traffic.0.Basics.Dimension = 4 2\n", "Traffic object 0: Wrong Dimension parameter"},
        {"Traffic.0.Basics.Offset = high\n", "Traffic object 0: Wrong Offsets (z,lOff)"},
        {"Traffic.0.Basics.Dimension = -4 2 1\n", "Traffic object 0: dimensions must not be negative"},
        {"Traffic.0.Route = Nowhere 0\n", "Traffic object 0: Wrong route name 'Nowhere'"},
        {"Traffic.0.Route = -1 0\n", "Traffic object 0: RouteId must be positive"},
        {"Traffic.0.Route = 0\n", "Traffic object 0: Wrong number of route parameter"},
        {"Traffic.0.Init.Road = 2000 0\n", "Traffic object 0: start road position is outside of route"},
        {"Traffic.0.Init.Road = far\n", "Traffic object 0: Wrong initial position"},
        {"Traffic.0.Init.Orientation = 1 2\n", "Traffic object 0: Wrong Orientation parameter"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t\n", "Invalid limitation of manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = time 3\n", "Unsupported limitation of manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = s 100\nTraffic.0.Man.0.LongDyn = s 20\n",
         "manoever 0 combination not supported (distance 's' as function of distance 's')"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = s_abs 100\nTraffic.0.Man.0.LongDyn = s_abs 20\n",
         "(absolute road coordinate 's_abs' as function of absolute road coordinate 's_abs')"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = automatic 50\n",
         "Unknown longitudinal motion in manoever 0 (1)"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = jump\n",
         "Unknown longitudinal motion in manoever 0 (2)"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LatDyn = RouteChange 3 0\n",
         "Unknown route 3 in manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LatDyn = RouteChange " + longWord + " 0\n",
         "word longer than 63 characters in 'Traffic.0.Man.0.LatDyn'"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LatDyn = LaneChange 1 X2\n",
         "Unknown lane in manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongSup = sine 1 2\n",
         "Unknown longitudinal superimposed motion in manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = s_abs 20\n"
         "Traffic.0.Man.0.LongSup = sinus 1 2\n",
         "'s_abs' with longitudinal superimposed motion 'sinus'"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = vIFF 0 0 0\n",
         "no velocity channel specified for manoever 0"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = s 5\nTraffic.0.Man.0.LongDyn = s_abs_PathST 0\n",
         "manoever 0 combination not supported (PathST as function of distance)"},
        {"Traffic.0.Init.v = 1\nTraffic.0.Motion.Kind = 2Wheel\nTraffic.0.Motion.I = 1 2\n",
         "Traffic object 0: inertia parameter invalid"},
        {"Traffic.0.Init.v = 1\nTraffic.0.Motion.Kind = 4Wheel\nTraffic.0.Motion.mass = 0\n",
         "Traffic object 0: mass and inertia must be positive"},
        {"Traffic.0.Init.v = 1\nTraffic.0.Motion.Kind = 4Wheel\nTraffic.0.Motion.Overhang = 1\n",
         "Traffic object 0: overhang parameter invalid"},
        {"Traffic.0.DetectMask = on\n", "Traffic object 0: Wrong parameters for detection mask"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = auto 10\n"
         "Traffic.0.AutoDrv.TauD = 0\n",
         "Traffic object 0: 'Traffic.0.AutoDrv.TauD' must be positive"},
        {"Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\nTraffic.0.Man.0.LongDyn = auto 10\n"
         "Traffic.0.AutoDrv.p = -0.4\n",
         "Traffic object 0: 'Traffic.0.AutoDrv.p' must be positive"},
    };
    for (const auto &c : cases) {
        log.clear();
        EXPECT_EQ(start("Traffic.N = 1\nTraffic.0.Name = T0\nRoad.VhclRoute = Route\n" + c.keys), -1) << c.keys;
        EXPECT_TRUE(log.has(c.message)) << c.keys << "\n" << (log.problems().empty() ? "" : log.problems()[0]);
        EXPECT_TRUE(log.has("Can't get parameters of traffic object 0 (2)")) << c.keys;
        EXPECT_EQ(Traffic.nObjs, 0);
    }
}

// The problems met at the start and during the run carry the error class a user sets their
// handling by: a moving object placed off the road is warned of as a start problem (a parked one
// is not), a path motion whose ramp cannot reach the path is a simulation error and the object
// goes on without the ramp.
TEST_F(Objects, ProblemsOfTheStartAndTheRunCarryTheirClasses)
{
    const std::string offRoad = "W1 Moveable traffic object 0 is deactivated since placed outside of the road";
    const std::string ramp = "E2 Traffic object 0: failed to initialize the rampup polynom for the free path motion "
                             "maneuver";
    const struct {
        std::string keys, problem;
        bool seen;
    } cases[] = {
        {"Traffic.0.Init.Road = 100 30\nTraffic.0.Init.v = 5\n", offRoad, true},
        {"Traffic.0.Init.Road = 100 30\n", offRoad, false},
        {"Traffic.0.Init.Road = 100 0\nTraffic.0.Init.v = 10\nTraffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 3\n"
         "Traffic.0.Man.0.LongDyn = s_abs_PathST 1 1\nTraffic.0.Man.0.PathST:\n\t20 0 0 0 0 36\n\t40 0 0 0 2 36\n",
         ramp, true},
    };
    for (const auto &c : cases) {
        log.clear();
        ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = T0\n" + c.keys), 0) << c.keys;
        run(0.05);
        const std::vector<std::string> all = log.problems();
        EXPECT_EQ(std::count(all.begin(), all.end(), c.problem), c.seen ? 1 : 0)
            << c.keys << testing::PrintToString(all);
    }
    EXPECT_EQ(traffic.ObjsPriv[0].Motion->Man[0].PathST.RampTime, 0);
}

// A moving object follows its route and turns to the route's direction at once: a start angle
// pointing against the route gets one warning naming the object and the key; an angle it can
// keep, a parked object and one whose path sets its start yaw get none.
TEST_F(Objects, AStartAngleAgainstTheRouteIsWarnedOnce)
{
    const std::string moving = "Traffic.0.Init.Road = 100 0\nTraffic.0.Init.v = 20\n";
    const struct {
        std::string keys;
        bool warned;
    } cases[] = {
        {moving + "Traffic.0.Init.Orientation = 0 0 180\n", true},
        {moving + "Traffic.0.Init.Orientation = 0 0 -135\nTraffic.0.Motion.Kind = 4Wheel\n", true},
        {moving + "Traffic.0.Init.Orientation = 0 0 540\nTraffic.0.Motion.Kind = Pedestrian\n", true},
        {moving + "Traffic.0.Init.Orientation = 0 0 90\n", false},
        {moving + "Traffic.0.Init.Orientation = 0 0 -270\n", false},
        {moving + "Traffic.0.Init.Orientation = 0 0 0\n", false},
        {"Traffic.0.Init.Road = 100 0\nTraffic.0.Init.Orientation = 0 0 180\n", false}, // parked
        {moving + "Traffic.0.Init.Orientation = 0 0 180\nTraffic.0.Motion.Kind = Ball\n", false},
        {"Traffic.0.Init.Orientation = 0 0 180\nTraffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 5\n"
         "Traffic.0.Man.0.LongDyn = s_abs_PathST 1\nTraffic.0.Man.0.PathST:\n\t100 0 0 0 0 36\n\t200 0 0 0 -1 36\n",
         false},
    };
    const std::string warning = "Traffic object 0: 'Traffic.0.Init.Orientation' turns it";
    for (const auto &c : cases) {
        log.clear();
        ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = T0\nRoad.VhclRoute = Route\n" + c.keys), 0)
            << c.keys << (log.problems().empty() ? "" : log.problems()[0]);
        EXPECT_EQ(log.count(warning), c.warned ? 1 : 0) << c.keys << testing::PrintToString(log.problems());
        if (c.warned && c.keys.find("Kind") == std::string::npos) {
            EXPECT_TRUE(log.has(warning + " 180 deg against its route")) << testing::PrintToString(log.problems());
        }
    }
}

// An object's name makes its quantities ("Traffic.<name>.sRoad"): an object with one another object
// has (also once cut to its length, or none as another's) is refused naming the key.
TEST_F(Objects, ObjectsNeedANameOfTheirOwn)
{
    const struct {
        const char *keys, *message;
    } cases[] = {
        {"Traffic.0.Name = Lead\nTraffic.1.Name = Lead\n",
         "Traffic 1: name 'Lead' of 'Traffic.1.Name' is traffic object 0's already"},
        {"Traffic.0.Name = LongName1\nTraffic.1.Name = LongName12\n",
         "Traffic 1: name 'LongName1' of 'Traffic.1.Name' is traffic object 0's already"},
        {"", "Traffic 1: name '' of 'Traffic.1.Name' is traffic object 0's already"},
    };
    for (const auto &c : cases) {
        log.clear();
        EXPECT_EQ(start(std::string("Traffic.N = 2\nRoad.VhclRoute = Route\n") + c.keys), -1) << c.keys;
        EXPECT_TRUE(log.has(c.message)) << c.keys << "\n" << testing::PrintToString(log.problems());
        EXPECT_EQ(Traffic.nObjs, 0);
    }
}

// Kinds and numbers the keys give, with their defaults.
TEST_F(Objects, KeysGiveKindsSpeedsAndRates)
{
    ASSERT_EQ(start("Traffic.N = 7\nTraffic.SpeedUnit = kmh\n"
                    "Traffic.0.Name = Parked\n"
                    "Traffic.1.Name = TooLongAName\nTraffic.1.Init.v = 36\nTraffic.1.UpdRate = 10\n"
                    "Traffic.2.Man.N = 2\nTraffic.2.Man.0.Limit = t 0\nTraffic.2.Man.1.Limit = t 0\n"
                    "Traffic.3.Man.N = 2\nTraffic.3.Man.0.Limit = t 0\nTraffic.3.Man.1.Limit = t 5\n"
                    "Traffic.3.Man.1.LongDyn = v 36\nTraffic.3.UpdRate = 5000\n"
                    "Traffic.4.Init.v = 1\nTraffic.4.Man.N = 1\nTraffic.4.Man.0.Limit = t 3\n"
                    "Traffic.4.Man.0.LongDyn = vUser\nTraffic.4.Init.Orientation = 30 0 0\n"
                    "Traffic.5.Init.v = 1\nTraffic.5.Motion.Kind = Ball\nTraffic.5.Init.Orientation = 30 0 0\n"
                    "Traffic.5.Man.N = 1\nTraffic.5.Man.0.Limit = t 3\n"
                    "Traffic.6.ObjectKind = Other\nTraffic.6.Basics.Dimension = 6 2 1.5\n" +
                    trftest::names(7, 2)),
              0)
        << (log.problems().empty() ? "" : log.problems()[0]);
    EXPECT_EQ(obj(0).Kind, 1);
    EXPECT_EQ(obj(0).State, 2);
    EXPECT_EQ(traffic.ObjsPriv[0].Motion, nullptr);
    EXPECT_STREQ(obj(1).Name, "TooLongAN");
    EXPECT_TRUE(log.has("Traffic 1: name 'TooLongAName' too long; was renamed to 'TooLongAN'"));
    EXPECT_DOUBLE_EQ(obj(1).InitV, 10);
    EXPECT_EQ(traffic.ObjsPriv[1].nCycUpd, 20);
    EXPECT_EQ(obj(2).Kind, 1); // all limits 0 and no start speed: parked
    EXPECT_EQ(obj(3).Kind, 0);
    EXPECT_DOUBLE_EQ(mot(3).Man[1].v, 10);
    EXPECT_EQ(traffic.ObjsPriv[3].nCycUpd, 1);
    EXPECT_EQ(traffic.ObjsPriv[4].nCycUpd, 1); // a user kind runs every cycle
    EXPECT_NEAR(obj(4).InitRx, 20 * 0.017453292, 1e-12);
    EXPECT_TRUE(log.has("Traffic object 4: rx angle too high. Value is limited to 20 deg"));
    EXPECT_EQ(obj(5).InitRx, 0);
    EXPECT_EQ(mot(5).nMan, 0); // a ball keeps no maneuvers
    EXPECT_EQ(obj(6).Kind, 2);
    EXPECT_EQ(obj(6).DetectMask, 3);
    // The sphere that holds the body round its frame origin (rear end, mid-width): its far corners.
    EXPECT_NEAR(obj(6).Envelope.Radius, std::sqrt(0.25 * 1.5 * 1.5 + 6 * 6 + 0.25 * 2 * 2), 1e-12);
    EXPECT_EQ(traffic.ObjsPriv[0].nCycleOffset, 0);
    EXPECT_EQ(traffic.ObjsPriv[3].nCycleOffset, 3);
    // The quantities of the movable and the named static objects; none for an unnamed static one.
    EXPECT_NE(DDictGetEntry("Traffic.TooLongAN.LongVel"), nullptr);
    EXPECT_NE(DDictGetEntry("Traffic.Parked.sRoad"), nullptr);
    EXPECT_EQ(DDictGetEntry("Traffic.Parked.LongVel"), nullptr);
    // Outlines: four points below 6 m, six from 6 m on.
    tTrafficBound b{};
    const double p[3] = {0, 0, 0}, M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Traffic_CalcBound(&b, 0, 5.99, 2, p, M);
    EXPECT_EQ(b.nPnt, 4);
    Traffic_CalcBound(&b, 0, 6, 2, p, M);
    EXPECT_EQ(b.nPnt, 6);
    EXPECT_DOUBLE_EQ(b.Pnt[4][0], 3); // halfway along the left side
    EXPECT_DOUBLE_EQ(b.Pnt[4][1], 1);
}

// "Traffic.Print" lists the objects with their maneuvers in columns: limit, longitudinal and
// lateral motion, the two superpositions (amplitude and 2 pi / period).
TEST_F(Objects, PrintListsTheObjectsAndTheirManeuvers)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.Print = 1\nTraffic.0.Name = A\nTraffic.0.Init.v = 5\n"
                    "Traffic.0.Man.N = 2\nTraffic.0.Man.0.Limit = t 3\nTraffic.0.Man.0.LongDyn = v 20\n"
                    "Traffic.0.Man.0.LatDyn = y 0.5\nTraffic.0.Man.1.Limit = s_abs 400\n"
                    "Traffic.0.Man.1.LongDyn = a 1\nTraffic.0.Man.1.LatSup = sinus 0.2 4\n"),
              0);
    EXPECT_TRUE(log.has("Object No. 0: A"));
    EXPECT_TRUE(log.has("  Manoevers: n=2"));
    // The log shows the tabs of a message as "\t".
    EXPECT_TRUE(log.has(R"(t=3\tv=20\ty=0.5\t\t\t)"));
    EXPECT_TRUE(log.has(R"(s_abs=400\ta=1\t\t\tsin=0.2 1.5708\t)"));
}

// No objects: nothing to do, and the start reports it. A negative count is no traffic as well; a
// count that is no whole number is refused.
TEST_F(Objects, NoObjectsIsNoFailure)
{
    EXPECT_EQ(start("Traffic.N = 0\n"), 1);
    EXPECT_EQ(Traffic.nObjs, 0);
    EXPECT_EQ(start("Traffic.N = -1\n"), 1);
    EXPECT_EQ(Traffic.nObjs, 0);
    EXPECT_FALSE(log.has("Traffic.N"));
    EXPECT_EQ(start("Traffic.N = 1.5\n"), -1);
    EXPECT_TRUE(log.has("Traffic.N"));
}

// The centre of mass starts zCoM above the road at the start coordinates; a car moving at a
// constant speed is where its speed puts it. Its first update comes in the first cycle, the next
// ones every 5 ms; the published pose lags one update behind and is interpolated in between.
TEST_F(Objects, ConstantSpeedAndUnderSampling)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = A\nTraffic.0.Init.v = 10\nTraffic.0.Init.Road = 100 1.5\n"
                    "Traffic.0.Basics.Dimension = 4 2 1.4\nTraffic.0.nCycleOffset = 0\n"),
              0);
    tTrafficObj &o = obj(0);
    EXPECT_NEAR(o.sRoad, 102, 1e-9);
    EXPECT_NEAR(o.t[0], 100, 1e-9);
    EXPECT_NEAR(o.t[1], 1.5, 1e-9);
    EXPECT_NEAR(o.t[2], 0.9, 1e-9); // zCoM = 0.7 + 0.2
    run(0.001);
    EXPECT_NEAR(o.sRoad, 102.01, 1e-6);
    EXPECT_NEAR(o.t[0], 100.0, 1e-9); // the state of the update before
    run(0.002);
    EXPECT_NEAR(o.sRoad, 102.01, 1e-6); // no update in between
    EXPECT_NEAR(o.t[0], 100.004, 1e-9); // two fifths of the way to the last update
    run(1.008);                         // cycle 1011, an update
    EXPECT_NEAR(o.sRoad, 112.11, 1e-6);
    EXPECT_NEAR(o.t[0], 110.06, 1e-6); // the update of cycle 1006
    EXPECT_NEAR(o.v_0[0], 10, 1e-6);
    EXPECT_NEAR(o.v_1[0], 10, 1e-6);
    EXPECT_NEAR(o.Distance, 10.11, 1e-6);
    EXPECT_EQ(o.LongVel, 10);
}

// Maneuvers in order: a speed ramp ending at its target, limits already reached passed in one
// cycle, an invisible stretch 1000 m down, and the end of the list by its treatment.
TEST_F(Objects, ManeuverListRampsSkipsHidesAndEnds)
{
    ASSERT_EQ(start("Traffic.N = 3\nTraffic.0.Name = A\nTraffic.0.Init.v = 5\nTraffic.0.UpdRate = 1000\n"
                    "Traffic.0.Man.N = 4\n"
                    "Traffic.0.Man.0.Limit = t 2\nTraffic.0.Man.0.LongDyn = v 15\n"
                    "Traffic.0.Man.1.Limit = t 0\nTraffic.0.Man.2.Limit = t 0\n"
                    "Traffic.0.Man.3.Limit = t 1\nTraffic.0.Man.3.LongDyn = v 15\nTraffic.0.Man.3.Visib = 0\n"
                    "Traffic.1.Name = B\nTraffic.1.Init.v = 5\nTraffic.1.UpdRate = 1000\nTraffic.1.Man.N = 1\n"
                    "Traffic.1.Man.0.Limit = t 1\nTraffic.1.Man.0.LongDyn = v 5\n"
                    "Traffic.1.Man.TreatAtEnd = FreezeVel\n"
                    "Traffic.2.Name = C\nTraffic.2.Init.v = 5\nTraffic.2.UpdRate = 1000\nTraffic.2.Man.N = 1\n"
                    "Traffic.2.Man.0.Limit = s 5\nTraffic.2.Man.0.LongDyn = v 0\n"
                    "Traffic.2.Man.TreatAtEnd = FreezePos\n"),
              0);
    tTrafficObj &a = obj(0);
    run(1);
    EXPECT_NEAR(a.LongVel, 10, 1e-9);
    EXPECT_NEAR(a.LongAcc, 5, 1e-6);
    run(1);
    EXPECT_EQ(mot(0).ManNo, 3); // 1 and 2 passed at once
    EXPECT_NEAR(a.LongVel, 15, 1e-9);
    EXPECT_NEAR(a.sRoad, 2.05 + 20, 0.01); // 5 mm more from the steps of the ramp
    EXPECT_GT(a.t[2], 0);                  // visible in the cycle that switched
    run(0.5);
    EXPECT_LT(a.t[2], -999); // invisible, still moving
    EXPECT_NEAR(a.sRoad, 2.05 + 27.5, 0.01);
    run(0.6);
    EXPECT_EQ(a.State, 0); // hidden at the end of its list
    EXPECT_EQ(a.LongVel, 0);
    EXPECT_LT(a.t[2], -999);
    const double s = a.sRoad;
    run(0.1);
    EXPECT_EQ(a.sRoad, s);
    EXPECT_EQ(a.v_0[0], 0);
    // FreezeVel goes on at the last speed; FreezePos stops where the distance is reached.
    EXPECT_EQ(obj(1).State, 1);
    EXPECT_NEAR(obj(1).LongVel, 5, 1e-9);
    EXPECT_NEAR(obj(1).sRoad, 2.05 + 5 * 3.2, 1e-6);
    EXPECT_EQ(obj(2).LongVel, 0);
    EXPECT_NEAR(obj(2).Distance, 5, 0.01); // a ramp from 5 to 0 m/s over 5 m
}

// A start condition holds the object until it is true; a maneuver number written from outside
// jumps there, one below zero is not taken; one past the list of an object without maneuvers ends
// its drive at the start speed as its list's end says: hidden, stopped or going on.
TEST_F(Objects, StartConditionAndWrittenManeuverNumber)
{
    double go = 0;
    DDefDouble(nullptr, "Test.Go", "", &go, DVA_None);
    ASSERT_EQ(start("Traffic.N = 4\nTraffic.0.Name = A\nTraffic.0.Init.v = 4\nTraffic.0.UpdRate = 1000\n"
                    "Traffic.0.Man.StartCondition = Test.Go > 0\nTraffic.0.Man.N = 3\n"
                    "Traffic.0.Man.0.Limit = t 100\nTraffic.0.Man.0.LongDyn = v 4\n"
                    "Traffic.0.Man.1.Limit = t 100\nTraffic.0.Man.1.LongDyn = a 1\n"
                    "Traffic.0.Man.2.Limit = t 100\nTraffic.0.Man.2.LongDyn = v 4\n"
                    "Traffic.1.Name = B\nTraffic.1.Init.v = 10\nTraffic.1.UpdRate = 1000\n"
                    "Traffic.2.Name = C\nTraffic.2.Init.v = 10\nTraffic.2.UpdRate = 1000\n"
                    "Traffic.2.Man.TreatAtEnd = FreezePos\n"
                    "Traffic.3.Name = D\nTraffic.3.Init.v = 10\nTraffic.3.UpdRate = 1000\n"
                    "Traffic.3.Man.TreatAtEnd = FreezeVel\n"),
              0);
    tTrafficObj &a = obj(0);
    EXPECT_EQ(a.LongVel, 0);
    run(0.5);
    EXPECT_NEAR(a.sRoad, 2.05, 1e-9);
    go = 1;
    run(0.5);
    EXPECT_EQ(mot(0).ManIdx, 0);
    EXPECT_NEAR(a.LongVel, 4, 1e-9);
    EXPECT_NEAR(a.sRoad, 2.05 + 2, 1e-6);
    mot(0).ManNo = -3;
    run(0.1);
    EXPECT_EQ(mot(0).ManIdx, 0);
    EXPECT_EQ(mot(0).ManNo, 0);
    mot(0).ManNo = 1;
    run(1);
    EXPECT_EQ(mot(0).ManIdx, 1);
    EXPECT_NEAR(a.LongVel, 5, 1e-6);

    // B hides (by default), C stops where it is, D goes on at its start speed.
    const struct {
        int idx, state;
        double v, ds;
    } ends[] = {{1, 0, 0, 0}, {2, 1, 0, 0}, {3, 1, 10, 5}};
    double s[4];
    for (const auto &e : ends) {
        EXPECT_EQ(obj(e.idx).State, 1) << e.idx;
        EXPECT_NEAR(obj(e.idx).LongVel, 10, 1e-9) << e.idx;
        s[e.idx] = obj(e.idx).sRoad;
        mot(e.idx).ManNo = 1;
    }
    run(0.5);
    for (const auto &e : ends) {
        const tTrafficObj &o = obj(e.idx);
        EXPECT_EQ(o.State, e.state) << e.idx;
        EXPECT_EQ(o.LongVel, e.v) << e.idx;
        EXPECT_NEAR(o.sRoad, s[e.idx] + e.ds, 1e-6) << e.idx; // the cycle that ended it moved it no more
    }
    EXPECT_LT(obj(1).t[2], -999);
    EXPECT_GT(obj(2).t[2], 0);
}

// Distance profile, lateral offset and a sinus of whole periods back at zero at the limit.
TEST_F(Objects, DistanceLateralAndSinusProfiles)
{
    ASSERT_EQ(start("Traffic.N = 2\nTraffic.0.Name = A\nTraffic.0.Init.v = 10\nTraffic.0.UpdRate = 1000\n"
                    "Traffic.0.Init.Road = 0 -1.5\nTraffic.0.Man.N = 2\n"
                    "Traffic.0.Man.0.Limit = t 4\nTraffic.0.Man.0.LongDyn = s 30 5\n"
                    "Traffic.0.Man.0.LatDyn = y 3\n"
                    "Traffic.0.Man.1.Limit = t 10\nTraffic.0.Man.1.LongDyn = v 5\n"
                    "Traffic.1.Name = B\nTraffic.1.Init.v = 10\nTraffic.1.UpdRate = 1000\nTraffic.1.Man.N = 2\n"
                    "Traffic.1.Man.0.Limit = t 2\nTraffic.1.Man.0.LongDyn = v 10\n"
                    "Traffic.1.Man.0.LongSup = sinus 1 1\nTraffic.1.Man.0.LatSup = sinus 0.5 1\n"
                    "Traffic.1.Man.1.Limit = t 10\n"),
              0);
    run(2);
    // The superpositions start and end at zero: 20 m along and no lateral offset after 2 s.
    EXPECT_NEAR(obj(1).Distance, 20, 0.05);
    EXPECT_NEAR(obj(1).tRoad, 0, 0.01);
    run(2);
    EXPECT_NEAR(obj(0).Distance, 30, 0.05);
    EXPECT_NEAR(obj(0).LongVel, 5, 0.01);
    EXPECT_NEAR(obj(0).tRoad, 1.5, 0.01);
    EXPECT_NEAR(obj(0).LatVel, 0, 0.01);
}

// The freeze stops every object; deleting keeps the last poses readable, cleaning up counts 0.
TEST_F(Objects, FreezeDeleteAndCleanup)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = A\nTraffic.0.Init.v = 10\n"), 0);
    run(1);
    const double s = obj(0).sRoad, x = obj(0).t[0];
    Traffic.Freeze = 1;
    run(1);
    EXPECT_EQ(obj(0).sRoad, s);
    Traffic.Freeze = 0;
    Traffic_Delete();
    EXPECT_EQ(Traffic.nObjs, 1);
    EXPECT_EQ(obj(0).t[0], x);
    EXPECT_STREQ(obj(0).Name, "A");
    EXPECT_EQ(traffic.ObjsPriv[0].Motion, nullptr);
    Traffic_Cleanup();
    EXPECT_EQ(Traffic.nObjs, 0);
    ASSERT_EQ(Traffic_Init(), 0);
}

// The quantities of the selectable groups move onto the dummies with the others when the objects
// go: read after the run, they read no freed record.
TEST_F(Objects, SelectedQuantitiesReadDummiesAfterTheRun)
{
    tInfos *sim = trftest::keys("DataDict.AddQuants = Traffic-Motion Traffic-Lane Traffic-AutoDrv\n");
    tInfos *simBefore = SimCore.SimParam;
    SimCore.SimParam = sim;
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = A\nTraffic.0.Init.v = 10\nTraffic.0.Man.N = 1\n"
                    "Traffic.0.Man.0.Limit = t 10\nTraffic.0.Man.0.LongDyn = auto 12\n"),
              0);
    run(0.5);
    const char *names[] = {"Traffic.A.CoM.v",         "Traffic.A.Marker.sRoad", "Traffic.A.Lane.OnLeft.Width",
                           "Traffic.A.AutoDrv.dDist", "Traffic.A.LVD.AxMax",    "Traffic.A.AutoDrv.AxTgt"};
    std::vector<tDDictEntry *> entries;
    for (const char *n : names) {
        entries.push_back(DDictGetEntry(n));
        ASSERT_NE(entries.back(), nullptr) << n;
    }
    EXPECT_NEAR(entries[0]->GetFunc(entries[0]->Var), 10, 0.5);
    Traffic_Delete();
    SimCore.SimParam = simBefore;
    InfoDelete(sim);
    for (tDDictEntry *e : entries)
        EXPECT_EQ(e->GetFunc(e->Var), 0) << e->Name;
}

// A ball rolling off the road falls until it is lost 10 m below the road: it is hidden and the
// traffic step goes on without failing (it used to fail, which ended the test run).
TEST_F(Objects, ABallLostBelowTheRoadIsHiddenAndTheRunGoesOn)
{
    ASSERT_EQ(start("Traffic.N = 2\nTraffic.0.Name = B\nTraffic.0.Motion.Kind = Ball\n"
                    "Traffic.0.Basics.Dimension = 0.3 0.3 0.3\nTraffic.0.Init.Road = 100 0\n"
                    "Traffic.0.Init.Orientation = 0 0 90\nTraffic.0.Init.v = 8\n"
                    "Traffic.1.Name = C\nTraffic.1.Init.v = 10\n"),
              0);
    run(4); // the ASSERT in run() holds every cycle's result to 0
    EXPECT_EQ(obj(0).State, 0);
    EXPECT_EQ(obj(0).LongVel, 0);
    EXPECT_LT(obj(0).t[2], -1000);
    EXPECT_EQ(obj(1).State, 1); // the others move on
    EXPECT_NEAR(obj(1).LongVel, 10, 1e-9);
}

// A parked car on a cambered road rests tilted on its four wheels; a moving one starts level with
// the road frame.
TEST_F(Objects, ParkedCarRestsOnItsWheels)
{
    DefRoad camber({"FileIdent KVTRoad 4.5", "Straight 400 - - - - 0 5"});
    ASSERT_TRUE(camber.ok());
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 1\nTraffic.0.Name = P\nTraffic.0.ObjectClass = Car\n"
                        "Traffic.0.Init.Road = 100 -2\n");
    ASSERT_EQ(Traffic_New(inf, camber.road()), 0);
    tTrafficObj &o = obj(0);
    tRoadRouteEvalIn in{102.05, -2, 0, 0, 0};
    tRoadRouteEvalExtResult re{};
    ASSERT_EQ(RoadRouteEvalExt(traffic.ObjsPriv[0].RoadEval, nullptr, 0, &in, &re), 0);
    EXPECT_GT(std::fabs(o.r[0]), 0.01); // tilted with the road
    EXPECT_NEAR(o.Mat[8], re.normal[2], 1e-3);
    EXPECT_NEAR(o.Mat[5], re.normal[1], 1e-3);
}

// A parked car rests on its four wheels where the road twists under it: its rear contact points
// lie on the road and its body line runs through the middle of the front ones; a moving car starts
// with the road frame at its centre of mass instead.
TEST_F(Objects, ParkedCarRestsOnItsFourContactPointsOnATwistedRoad)
{
    // The cross slope rises from 0 to 8 % over the car's length.
    DefRoad twist({"FileIdent KVTRoad 4.5", "Straight 100", "Straight 3 - - - - 0 8", "Straight 100 - - - - 0 8"});
    ASSERT_TRUE(twist.ok());
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 2\nTraffic.0.Name = P\nTraffic.0.ObjectClass = Car\n"
                        "Traffic.0.Init.Road = 98 0\nTraffic.0.Motion.Overhang = 0.9 1\n"
                        "Traffic.1.Name = M\nTraffic.1.ObjectClass = Car\nTraffic.1.Init.Road = 98 0\n"
                        "Traffic.1.Init.v = 5\n");
    ASSERT_EQ(Traffic_New(inf, twist.road()), 0);
    tTrafficObjPriv &p = traffic.ObjsPriv[0];
    const tTrafficObj &o = obj(0);
    auto roadZ = [&](const double P[3]) {
        tRoadRouteEvalIn in{o.InitS, 0, P[0], P[1], P[2]};
        tRoadRouteEvalExtResult re{};
        EXPECT_EQ(RoadRouteEvalExt(p.RoadEval, nullptr, 1, &in, &re), 0);
        return re.xyz[2];
    };
    // The contact points in the body frame: 0.9 m and 1 m in from the ends, at half the width.
    const double xs[2] = {o.Length - 0.9, 1.0};
    double pts[2][2][3];
    for (int a = 0; a < 2; a++)
        for (int side = 0; side < 2; side++)
            for (int i = 0; i < 3; i++)
                pts[a][side][i] = o.t[i] + xs[a] * o.Mat[3 * i] + (side == 0 ? 0.85 : -0.85) * o.Mat[3 * i + 1] -
                                  p.zCoM * o.Mat[3 * i + 2];
    for (int side = 0; side < 2; side++)
        EXPECT_NEAR(pts[1][side][2], roadZ(pts[1][side]), 1e-3) << "rear " << side;
    double mid[3];
    for (int i = 0; i < 3; i++)
        mid[i] = (pts[0][0][i] + pts[0][1][i]) / 2;
    const double midRoad = (roadZ(pts[0][0]) + roadZ(pts[0][1])) / 2;
    EXPECT_NEAR(mid[2], midRoad, 1e-3);
    // The front wheels stand on a steeper cross slope than the rear ones: the road twists.
    EXPECT_GT(std::fabs((roadZ(pts[0][0]) - roadZ(pts[0][1])) - (roadZ(pts[1][0]) - roadZ(pts[1][1]))), 0.02);
    // The moving car is rolled as the road at its centre, the parked one as the road at its rear axle.
    EXPECT_GT(std::fabs(obj(1).r[0] - o.r[0]), 0.005);
}

// Each object stands on the bumps of its kind: a parked car, a pedestrian and a ball on a beam
// across the road, a moving car and a parked object of a small class on the road below it.
TEST_F(Objects, ObjectsStandOnTheBumpsOfTheirKind)
{
    DefRoad beamed({"FileIdent KVTRoad 4.5", "Straight 1000"});
    ASSERT_TRUE(beamed.ok());
    tRoad *rd = beamed.road();
    tRoadBumpBeam b{};
    b.s = 90, b.tRef = 100, b.height = 0.1, b.width = 30, b.rampUp = 1, b.plateau = 30, b.rampDown = 1;
    ASSERT_GE(RoadAddBump(rd, RoadLinkIdGetLinkObjId(rd, 0), ROAD_OBJ_BUMP_BEAM, &b), 0);
    ASSERT_EQ(RoadBuilderFinish(rd), 0);
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 5\n"
                        "Traffic.0.Name = Parked\nTraffic.0.ObjectClass = Car\nTraffic.0.Init.Road = 100 0\n"
                        "Traffic.1.Name = Walker\nTraffic.1.Motion.Kind = Pedestrian\nTraffic.1.Init.Road = 100 2\n"
                        "Traffic.1.Init.v = 1\n"
                        "Traffic.2.Name = Ball\nTraffic.2.Motion.Kind = Ball\nTraffic.2.Init.Road = 100 -2\n"
                        "Traffic.2.ObjectKind = Movable\n"
                        "Traffic.3.Name = Moving\nTraffic.3.ObjectClass = Car\nTraffic.3.Init.Road = 100 4\n"
                        "Traffic.3.Init.v = 5\n"
                        "Traffic.4.Name = Toy\nTraffic.4.ObjectClass = Toy\nTraffic.4.Init.Road = 100 -4\n");
    ASSERT_EQ(Traffic_New(inf, rd), 0) << testing::PrintToString(log.problems());
    // The frame origin starts at the height of the centre of mass above the road under it.
    struct Case {
        int i;
        double road; // height of the road it stands on
    };
    for (const Case &c : {Case{0, 0.1}, Case{1, 0.1}, Case{2, 0.1}, Case{3, 0}, Case{4, 0}})
        EXPECT_NEAR(obj(c.i).t[2], c.road + traffic.ObjsPriv[c.i].zCoM, 1e-6) << obj(c.i).Name;
    run(0.1);
    for (const Case &c : {Case{1, 0.1}, Case{3, 0}})
        EXPECT_NEAR(obj(c.i).t[2], c.road + traffic.ObjsPriv[c.i].zCoM, 1e-3) << obj(c.i).Name << " moving";
}

// A route change takes the object onto another route over its link, with no sideways motion for a
// time limit of 0 s, and starts its driver afresh on the new route; a route that does not pass the
// object's link is refused and the object keeps its own.
TEST_F(Objects, RouteChangeOntoARouteOverTheLinkOrNot)
{
    tInfos *roadInf = InfoNew();
    ASSERT_EQ(
        InfoRead(nullptr, roadInf, (std::string(VQ_SOURCE_DIR) + "/examples/QuickStart/Data/Road/Circuit.rd6").c_str()),
        0);
    InfoSetStr(roadInf, "Route.1.Name", "Again");
    const char *again[] = {"0 0", nullptr};
    InfoSetTxt(roadInf, "Route.1.LinkList", again);
    InfoSetStr(roadInf, "Route.2.Name", "Stub");
    const char *stub[] = {"1 0", nullptr};
    InfoSetTxt(roadInf, "Route.2.LinkList", stub);
    tRoad *loop = RoadNew();
    ASSERT_EQ(RoadReadInf(loop, roadInf), 0);
    Env.Road = loop;
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 2\nTraffic.0.Name = A\nTraffic.0.Init.Road = 20 -1.75\nTraffic.0.Init.v = 5\n"
                        "Traffic.0.UpdRate = 1000\nTraffic.0.Man.N = 3\nTraffic.0.Man.0.Limit = t 0.5\n"
                        "Traffic.0.Man.0.LongDyn = auto 5\n"
                        "Traffic.0.Man.1.Limit = t 0\nTraffic.0.Man.1.LongDyn = auto 5\n"
                        "Traffic.0.Man.1.LatDyn = RouteChange Again 0\n"
                        "Traffic.0.Man.2.Limit = t 10\nTraffic.0.Man.2.LongDyn = auto 5\n"
                        "Traffic.1.Name = B\nTraffic.1.Init.Road = 60 -1.75\nTraffic.1.Init.v = 5\n"
                        "Traffic.1.UpdRate = 1000\nTraffic.1.Man.N = 2\nTraffic.1.Man.0.Limit = t 0.5\n"
                        "Traffic.1.Man.1.Limit = t 5\nTraffic.1.Man.1.LatDyn = RouteChange Stub 0\n");
    ASSERT_EQ(Traffic_New(inf, loop), 0);
    tAutoDrv &d = *traffic.ObjsPriv[0].AutoDrv;
    run(0.4);
    EXPECT_EQ(d.CurvCache_Valid, 1);
    d.PathOL_State = 2; // a merge under way on the old route; nothing here merges to change it
    run(0.2);
    EXPECT_EQ(d.PathOL_State, 0); // the driver was started afresh
    EXPECT_EQ(obj(0).RouteId, 1);
    EXPECT_EQ(traffic.ObjsPriv[0].RouteId, 1);
    EXPECT_EQ(traffic.ObjsPriv[0].Motion->ManIdx, 2);
    EXPECT_EQ(d.CurvCache_Valid, 1); // refilled on the new route after the reset
    EXPECT_NEAR(obj(0).tRoad, -1.75, 1e-3);
    EXPECT_EQ(obj(1).RouteId, 0);
    EXPECT_NEAR(obj(1).tRoad, -1.75, 1e-3);
    EXPECT_EQ(obj(1).State, 1);
    run(0.5);
    EXPECT_NEAR(obj(0).LongVel, 5, 0.05); // it drives on along the new route
    Traffic_Cleanup();
    ASSERT_EQ(Traffic_Init(), 0);
    Env.Road = road.road();
    RoadDelete(loop);
    InfoDelete(roadInf);
}

// On a road with a geographic reference the objects' positions are given as longitude, latitude
// and elevation when the simulation parameters ask for it: 100 m east is 100 m / (N cos(lat)) of
// longitude.
TEST_F(Objects, GeographicPositionOnARoadWithAReference)
{
    tRoad *circuit = RoadNew();
    ASSERT_EQ(
        RoadReadInfoFile(circuit, (std::string(VQ_SOURCE_DIR) + "/examples/QuickStart/Data/Road/Circuit.rd6").c_str()),
        0);
    int kind = 0;
    double xyz[3], lle[3];
    ASSERT_EQ(RoadGetGCS(circuit, &kind, xyz, lle), 0);
    const double ref[3] = {lle[1], lle[0], lle[2]}; // longitude, latitude, elevation as the environment gives them
    GCS_Init(xyz, ref, kind);
    tInfos *sim = trftest::keys("GCS.Traffic.Active = 1\n");
    tInfos *simBefore = SimCore.SimParam;
    SimCore.SimParam = sim;
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 1\nTraffic.0.Name = G\nTraffic.0.Init.Road = 0 0\nTraffic.0.Init.v = 10\n"
                        "Traffic.0.UpdRate = 1000\n");
    ASSERT_EQ(Traffic_New(inf, circuit), 0);
    SimCore.SimParam = simBefore;
    InfoDelete(sim);
    EXPECT_NE(DDictGetEntry("Traffic.G.GCS.Lat"), nullptr);
    const double lon0 = obj(0).GCS_Long, lat0 = obj(0).GCS_Lat, x0 = obj(0).t[0];
    EXPECT_NEAR(lat0, 49.0 * M_PI / 180, 1e-5);
    run(5);
    const double east = obj(0).t[0] - x0;
    EXPECT_GT(east, 40);
    const double a = 6378137.0, e2 = 0.00669437999014, s = std::sin(lat0);
    const double N = a / std::sqrt(1 - e2 * s * s);
    EXPECT_NEAR(obj(0).GCS_Long - lon0, east / (N * std::cos(lat0)), 1e-7);
    EXPECT_NEAR(obj(0).GCS_Lat, lat0, 1e-6);
    Traffic_Cleanup();
    ASSERT_EQ(Traffic_Init(), 0);
    RoadDelete(circuit);
}

// A reconfiguration of the running test run keeps the objects where they are.
TEST_F(Objects, ReconfigurationKeepsTheRunningObjects)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = A\nTraffic.0.Init.v = 10\n"), 0);
    run(1);
    const double s = obj(0).sRoad;
    SimCore.Reconfig = 1;
    tInfos *other = trftest::keys("Traffic.N = 3\n");
    EXPECT_EQ(Traffic_New(other, road.road()), 0);
    SimCore.Reconfig = 0;
    InfoDelete(other);
    EXPECT_EQ(Traffic.nObjs, 1);
    EXPECT_EQ(obj(0).sRoad, s);
    run(0.1);
    EXPECT_NEAR(obj(0).sRoad, s + 1, 0.011);
}

// The object list goes out in messages of at most 250 objects, with one more message per contour;
// the arrays grow past their start room of 10.
TEST_F(Objects, AnimationMessagesAndGrowth)
{
    std::string keys = "Traffic.N = 300\n" + trftest::names(300);
    SimCore_Anim_InvalidateMsgs();
    ASSERT_EQ(start(keys), 0);
    EXPECT_EQ(traffic.Capacity, 320);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 2);
    SimCore_Anim_InvalidateMsgs();
    ASSERT_EQ(start("Traffic.N = 12\nTraffic.3.Basics.Contour:\n\t0 0\n\t0 0.9\n\t4 0.9\n\t4 0\n" + trftest::names(12)),
              0);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 2);
    SimCore_Anim_InvalidateMsgs();
    EXPECT_EQ(start("Traffic.N = 0\n"), 1);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 0);
    SimCore_Anim_Cleanup();
}

// Between updates the published orientation is the rotation of the interpolated angles, through
// a turn where the yaw moves every cycle and on a cambered road where the roll is not zero.
TEST_F(Objects, PublishedOrientationIsThatOfTheInterpolatedAngles)
{
    DefRoad bend({"FileIdent KVTRoad 4.5", "Straight 20 - - - - 0 4", "TurnLeft 30 270 - - - - 0 4"});
    ASSERT_TRUE(bend.ok());
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 2\nTraffic.0.Name = C\nTraffic.0.Init.v = 8\nTraffic.0.UpdRate = 100\n"
                        "Traffic.1.Name = W\nTraffic.1.Init.v = 8\nTraffic.1.Motion.Kind = 4Wheel\n");
    ASSERT_EQ(Traffic_New(inf, bend.road()), 0);
    double worst = 0, yaw0 = obj(0).r[2];
    for (int k = 0; k < 8000; k++) {
        SimCore.Time += SimCore.DeltaT;
        ASSERT_EQ(Traffic_Calc(SimCore.DeltaT), 0);
        for (int i = 0; i < 2; i++) {
            double M[9];
            Traffic_RotMat(M, obj(i).r[0], obj(i).r[1], obj(i).r[2]);
            for (int e = 0; e < 9; e++)
                worst = std::fmax(worst, std::fabs(M[e] - obj(i).Mat[e]));
        }
    }
    EXPECT_LT(worst, 1e-12);
    EXPECT_GT(obj(0).r[2] - yaw0, 1.4);      // 44 m into the bend of 30 m radius
    EXPECT_GT(std::fabs(obj(1).r[0]), 1e-3); // and rolled on the cambered road
}

// A free-motion object takes its position and angles from the file's channels while they last and
// then from outside writes; its route position, speed, distance and junction distances follow as
// for a moving object at its place.
TEST_F(Objects, FreeMotionFollowsTheFileThenOutsideWrites)
{
    const auto file = vqtest::ScratchDir("trffree") / "motion.txt";
    std::ofstream(file) << "#Name t x y z yaw\n0 100 -1 0.8 0\n2 120 -1 0.8 0.2\n";
    ASSERT_EQ(start("Traffic.N = 2\nTraffic.0.Name = F\nTraffic.0.FreeMotion = 1\nTraffic.0.Init.Road = 100 -1\n"
                    "Traffic.0.IFF.FM_tx.Name = x\nTraffic.0.IFF.FM_ty.Name = y\nTraffic.0.IFF.FM_tz.Name = z\n"
                    "Traffic.0.IFF.FM_rz.Name = yaw\nTraffic.IFF.Time.Name = t\nTraffic.IFF.FName = " +
                    file.string() + "\nTraffic.1.Name = M\nTraffic.1.Init.Road = 150 -1\nTraffic.1.Init.v = 10\n"),
              0)
        << testing::PrintToString(log.problems());
    const tTrafficObj &f = obj(0), &mv = obj(1);
    run(1);
    EXPECT_EQ(f.State, 3);
    EXPECT_NEAR(f.t[0], 110, 1e-6);
    EXPECT_NEAR(f.r[2], 0.1, 1e-6);
    EXPECT_NEAR(f.sRoad, 110 + std::cos(0.1) * 2.05, 1e-3);
    EXPECT_NEAR(f.tRoad, -1 + std::sin(0.1) * 2.05, 1e-3);
    EXPECT_NEAR(f.LongVel, 10, 0.1);
    EXPECT_NEAR(f.Distance, 10, 0.2);
    // Along one link the junction distances run with the route position, as the moving car's do.
    EXPECT_NEAR(f.s2lastJunc - f.sRoad, mv.s2lastJunc - mv.sRoad, 1e-3);
    EXPECT_NEAR(f.s2nextJunc + f.sRoad, mv.s2nextJunc + mv.sRoad, 1e-3);
    run(1.5); // past the channels' end the object holds where they left it
    EXPECT_NEAR(f.t[0], 120, 0.02);
    traffic.Objs[0].t[0] = 130;
    run(0.01);
    EXPECT_NEAR(f.sRoad, 130 + std::cos(0.2) * 2.05, 0.02);
}

// A car driven by the file's route coordinates from the rear axle takes its start heading from
// the first motion of the channels; channels that never move end the search at their last time
// (the start used to hang) and leave the car along the route.
TEST_F(Objects, StartHeadingFromTheFileChannels)
{
    const auto dir = vqtest::ScratchDir("trfstart");
    const struct {
        const char *file;
        double rz;
    } cases[] = {
        {"#Name t s y\n0 50 0\n1 50 0\n2 51 1\n", std::atan2(1, 1)}, // moves diagonally after 1 s
        {"#Name t s y\n0 50 0\n5 50 0\n", 0},                        // never moves
    };
    for (const auto &c : cases) {
        const auto file = dir / "motion.txt";
        std::ofstream(file) << c.file;
        ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = F\nTraffic.0.Motion.Kind = 4Wheel\n"
                        "Traffic.0.IFF.InputPntST = RearAxle\nTraffic.0.Man.N = 1\n"
                        "Traffic.0.Man.0.Limit = t 100\nTraffic.0.Man.0.LongDyn = s_abs_IFF 0 0 0\n"
                        "Traffic.0.Man.0.LatDyn = y_abs_IFF 0 0 0\n"
                        "Traffic.0.IFF.sRoad.Name = s\nTraffic.0.IFF.tRoad.Name = y\n"
                        "Traffic.IFF.Time.Name = t\nTraffic.IFF.FName = " +
                        file.string() + "\n"),
                  0)
            << (log.problems().empty() ? "" : log.problems()[0]);
        EXPECT_EQ(mot(0).Man[0].RoadEvalST, 2);
        EXPECT_NEAR(obj(0).InitRz, c.rz, 1e-6) << c.file;
        EXPECT_NEAR(obj(0).r[2], c.rz, 1e-6) << c.file;
    }
}

} // namespace
