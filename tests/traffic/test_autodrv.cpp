// The autonomous driver of traffic objects against hand values: following a slower object at the
// desired gap, stopping at a red light and going on at green, the speed of a curve, stopping behind
// the ego vehicle, yielding at a merge point, and its quantities.
#include "LogCapture.h"
#include "RoadEval.h"
#include "TrafficPriv.h"
#include "Vehicle.h"
#include "traffic_test_util.h"

#include <cmath>
#include <cstdlib>

namespace {

using trftest::DefRoad;

const std::string kCircuit = std::string(VQ_SOURCE_DIR) + "/examples/QuickStart/Data/Road/Circuit.rd6";

class AutoDrv : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};
    DefRoad road{
        {"FileIdent KVTRoad 4.5", "Straight 1000", "Marker TrfLight 300 0 1 3 r p Red 3 0 0 1 3 5 0 0 0 0 \"\""}};
    tRoad *current = nullptr;
    tInfos *inf = nullptr;

    void SetUp() override
    {
        trftest::coreSetUp();
        ASSERT_TRUE(road.ok());
        ASSERT_EQ(TrfLight_Init(), 0);
        use(road.road());
        ASSERT_EQ(TrfLight.nLights, 1);
        TrfLight.Objs[0].State = 1; // green (and manual) unless a test turns it red
        Env.RouteId = -1;           // no ego vehicle on the objects' routes unless a test puts it there
        ASSERT_EQ(Traffic_Init(), 0);
    }
    void TearDown() override
    {
        Traffic_Cleanup();
        TrfLight_Cleanup();
        InfoDelete(inf);
        Env.Road = nullptr;
        Env.RouteId = -1;
        Vehicle.sRoad = Vehicle.tRoad = Vehicle.v = 0;
        Vehicle.Cfg = tVhclCfg{};
        Vehicle.Fr1 = tBdyFrame{};
        Vehicle.CarOut = tVhclCarOut{};
    }
    void use(tRoad *r)
    {
        current = r;
        Env.Road = r;
        ASSERT_EQ(TrfLight_New(), 0);
    }
    int start(const std::string &keys)
    {
        InfoDelete(inf);
        inf = trftest::keys(keys);
        return Traffic_New(inf, current);
    }
    // Steps the traffic for the given time; f runs after every cycle.
    template <typename F> void run(double seconds, F f)
    {
        const int n = (int)std::lround(seconds / SimCore.DeltaT);
        for (int k = 0; k < n; k++) {
            SimCore.Time += SimCore.DeltaT;
            ASSERT_EQ(Traffic_Calc(SimCore.DeltaT), 0);
            f();
        }
    }
    void run(double seconds)
    {
        run(seconds, [] {});
    }
    tTrafficObj &obj(int i) { return traffic.Objs[i]; }
    tAutoDrv &drv(int i) { return *traffic.ObjsPriv[i].AutoDrv; }
    double front(int i) { return obj(i).sRoad + traffic.ObjsPriv[i].CoM2Front; }
    double rear(int i) { return obj(i).sRoad - traffic.ObjsPriv[i].CoM2Rear; }
};

// A faster object closes up on a slower one and settles at the gap of the follow model: the safety
// distance plus the time gap at the common speed, 3 + 1.5 * 10 = 18 m from its front to the other's
// rear, without coming closer on the way.
TEST_F(AutoDrv, FollowsASlowerObjectAtTheDesiredGap)
{
    ASSERT_EQ(start("Traffic.N = 2\nTraffic.0.Name = Lead\nTraffic.0.Init.Road = 100 0\nTraffic.0.Init.v = 10\n"
                    "Traffic.1.Name = Auto\nTraffic.1.Init.Road = 40 0\nTraffic.1.Init.v = 20\n"
                    "Traffic.1.Man.N = 1\nTraffic.1.Man.0.Limit = t 1000\nTraffic.1.Man.0.LongDyn = auto 20\n"),
              0);
    ASSERT_EQ(AutoDrvActive, 1);
    ASSERT_NE(traffic.ObjsPriv[1].AutoDrv, nullptr);
    EXPECT_EQ(traffic.ObjsPriv[0].AutoDrv, nullptr);
    double closest = 1e9;
    run(60, [&] { closest = std::fmin(closest, rear(0) - front(1)); });
    EXPECT_EQ(drv(1).DesrSpd, 20);
    EXPECT_EQ(drv(1).TrgId, 0);
    EXPECT_NEAR(obj(1).LongVel, 10, 0.05);
    EXPECT_NEAR(rear(0) - front(1), 18, 0.3);
    EXPECT_NEAR(drv(1).dDist, rear(0) - front(1), 0.2); // as of its last update
    EXPECT_GT(closest, 17);
    EXPECT_EQ(drv(1).CollisionWithId, -1);
}

// A red light stops the object with its front about a metre before the stop point; at green it
// pulls away towards its desired speed.
TEST_F(AutoDrv, StopsAtARedLightAndGoesOnAtGreen)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = Auto\nTraffic.0.Init.Road = 150 0\nTraffic.0.Init.v = 15\n"
                    "Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\nTraffic.0.Man.0.LongDyn = auto 15\n"),
              0);
    double stop = -1;
    ASSERT_EQ(TrfLight_GetDist2NextTL(obj(0).RouteId, &stop, 0), 0);
    TrfLight.Objs[0].State = 3;
    run(30);
    EXPECT_NEAR(obj(0).LongVel, 0, 1e-3);
    EXPECT_NEAR(stop - front(0), 1, 0.3);
    EXPECT_GT(drv(0).dDist2TL, 0);
    TrfLight.Objs[0].State = 1;
    run(10);
    EXPECT_EQ(drv(0).dDist2TL, -1);
    EXPECT_GT(obj(0).LongVel, 12);
    EXPECT_LE(obj(0).LongVel, 15 + 1e-6);
    EXPECT_GT(front(0), stop);
}

// Yellow lets an object pass that would reach the stop point within 2 s, or that stands; red and
// red-yellow always stop it; green never does.
TEST_F(AutoDrv, WhichLightStatesStopTheObject)
{
    const struct {
        unsigned state;
        double v, gap; // m/s, m from the front to the stop point
        bool stops;
    } cases[] = {
        {2, 10, 15, false}, {2, 10, 40, true}, {2, 0, 40, false},  {3, 10, 40, true},
        {3, 0, 0.5, true},  {4, 5, 60, true},  {1, 10, 15, false},
    };
    for (const auto &c : cases) {
        double stop = -1;
        TrfLight_GetDist2NextTL(0, &stop, 0);
        const double s = stop - c.gap - 4.1; // rear position that leaves the gap in front
        ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = Auto\nTraffic.0.Init.Road = " + std::to_string(s) +
                        " 0\nTraffic.0.Init.v = " + std::to_string(c.v) +
                        "\nTraffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\nTraffic.0.Man.0.LongDyn = auto 15\n"),
                  0);
        TrfLight.Objs[0].State = c.state;
        traffic.ObjsPriv[0].dtUpd = 0.005;
        AutoDrv_CalcAx(&obj(0), &traffic.ObjsPriv[0]);
        EXPECT_EQ(drv(0).dDist2TL > 0, c.stops) << c.state << " " << c.v << " " << c.gap;
        if (c.stops) {
            EXPECT_NEAR(drv(0).dDist2TL, std::fmax(0.01, c.gap - 1), 1e-6);
        }
        if (c.v == 0 && c.stops) {
            // Standing 0.5 m before red: the light asks for nothing more than standing.
            run(1);
            EXPECT_EQ(obj(0).LongVel, 0);
            EXPECT_GE(drv(0).AxTgt, -1e-9);
        }
    }
}

// In a turn of 40 m radius the object keeps to the speed its lateral limit allows there,
// sqrt(4 m/s^2 * 40 m) = 12.6 m/s; on the straight before it goes faster.
TEST_F(AutoDrv, SlowsDownForACurve)
{
    tRoad *circuit = RoadNew();
    ASSERT_EQ(RoadReadInfoFile(circuit, kCircuit.c_str()), 0);
    use(circuit);
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = Auto\nTraffic.0.Init.Road = 0 0\nTraffic.0.Init.v = 12\n"
                    "Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\nTraffic.0.Man.0.LongDyn = auto 25\n"),
              0);
    const tTrafficRouteInfo &ri = traffic.Routes[obj(0).RouteId];
    ASSERT_NE(ri.CurvMap_Route, nullptr);
    const double sTurn = ri.Links[0].sStart + 100 + M_PI * 20; // the middle of the first turn
    double vStraight = 0;
    run(60, [&] {
        const double s = obj(0).sRoad;
        if (s > ri.Links[0].sStart + 60 && s < ri.Links[0].sStart + 70)
            vStraight = std::fmax(vStraight, obj(0).LongVel);
        if (std::fabs(s - sTurn) < 0.05 && vStraight > 0) {
            EXPECT_NEAR(obj(0).LongVel, std::sqrt(4.0 * 40), 0.4);
            EXPECT_NEAR(drv(0).CPV_vTrg, std::sqrt(4.0 * 40), 0.4);
            vStraight = -1;
        }
    });
    EXPECT_EQ(vStraight, -1); // it passed the turn's middle after a straight
    Traffic_Cleanup();
    ASSERT_EQ(Traffic_Init(), 0);
    RoadDelete(circuit);
}

// The ego vehicle standing on the object's route is its target: the object stops the safety
// distance behind the ego's rear (its front axle 3.5 m ahead of the rear end); a parked ego that
// overlaps the object makes it brake; an object standing too close never backs up.
TEST_F(AutoDrv, StopsBehindTheEgoVehicle)
{
    Env.RouteId = 0;
    const double skin[6] = {-3.5, 0.9, 0, 1, -0.9, 1.4}; // in the frame of its front axle
    memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
    Vehicle.Cfg.Wheelbase = 2.5;
    Vehicle.Cfg.OverhangRear = 1;
    Vehicle.sRoad = 200; // its front axle
    for (int i = 0; i < 3; i++)
        Vehicle.Fr1.Tr2Fr0[i][i] = 1;
    Vehicle.Fr1.t_0[0] = 200;
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = Auto\nTraffic.0.Init.Road = 100 0\nTraffic.0.Init.v = 15\n"
                    "Traffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\nTraffic.0.Man.0.LongDyn = auto 15\n"),
              0);
    EXPECT_DOUBLE_EQ(traffic.Unit[0].LenRef, 3.5);
    EXPECT_DOUBLE_EQ(traffic.Unit[0].Length, 4.5);
    run(30);
    EXPECT_EQ(drv(0).TrgId, Traffic.nObjs);
    EXPECT_NEAR(obj(0).LongVel, 0, 1e-3);
    EXPECT_NEAR(200 - 3.5 - front(0), 3, 0.2);
    EXPECT_EQ(drv(0).AxTgt, 0); // the step that would have reversed it cleared the demand
    // Moved so that the ego's outline overlaps the object's: a collision with the ego.
    Vehicle.sRoad = front(0) + 3;
    Vehicle.Fr1.t_0[0] = Vehicle.sRoad;
    int hits = 0;
    run(0.01, [&] { hits += drv(0).CollisionWithId == Traffic.nObjs; });
    EXPECT_GT(hits, 0); // found in the updates, cleared at every cycle's start
    EXPECT_EQ(obj(0).LongVel, 0);
}

// Two autonomous objects whose outlines overlap: the car brakes for a truck beside it, the truck,
// longer than 6 m, ignores the car and drives on.
TEST_F(AutoDrv, ACollisionPartnerBrakesOnlyTheShorterOne)
{
    ASSERT_EQ(start("Traffic.N = 2\nTraffic.SpeedUnit = kmh\n"
                    "Traffic.0.Name = Truck\nTraffic.0.Basics.Dimension = 12 2.5 3.5\nTraffic.0.Init.Road = 100 0\n"
                    "Traffic.0.Init.v = 36\nTraffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\n"
                    "Traffic.0.Man.0.LongDyn = auto 36\n"
                    "Traffic.1.Name = Car\nTraffic.1.Init.Road = 104 0.5\nTraffic.1.Init.v = 36\n"
                    "Traffic.1.Man.N = 1\nTraffic.1.Man.0.Limit = t 1000\nTraffic.1.Man.0.LongDyn = auto 36\n"),
              0);
    int hits = 0;
    run(1, [&] { hits += drv(0).CollisionWithId == 1 && drv(1).CollisionWithId == 0; });
    EXPECT_GT(hits, 0);
    EXPECT_NEAR(obj(0).LongVel, 10, 0.05);
    EXPECT_LT(obj(1).LongVel, 9.5);
}

// The merge point of two routes on one link: the object whose lane ends yields to an object of the
// other route that reaches the zone with it and follows it through; with nobody near it goes
// first; with merging switched off the merge state stays as it was made.
class Merge : public AutoDrv {
protected:
    tRoad *loop = nullptr;
    tInfos *roadInf = InfoNew();

    void SetUp() override
    {
        AutoDrv::SetUp();
        ASSERT_EQ(InfoRead(nullptr, roadInf, kCircuit.c_str()), 0);
        InfoSetStr(roadInf, "Route.1.Name", "Other");
        const char *links[] = {"0 0", nullptr};
        InfoSetTxt(roadInf, "Route.1.LinkList", links);
        loop = RoadNew();
        ASSERT_EQ(RoadReadInf(loop, roadInf), 0);
        use(loop);
    }
    void TearDown() override
    {
        AutoDrv::TearDown();
        RoadDelete(loop);
        InfoDelete(roadInf);
    }
    // The element on both routes: it ends route 0's lane, route 1 goes on.
    void addMergePoint(double sBegin, double sRef)
    {
        for (int r = 0; r < 2; r++) {
            tTrafficRouteInfo &ri = traffic.Routes[r];
            free(ri.PathOL);
            ri.PathOL = static_cast<tPathOLElm *>(calloc(1, sizeof(tPathOLElm)));
            ri.nPathOL = ri.PathOLCap = 1;
            tPathOLElm &e = ri.PathOL[0];
            e.sBegin = sBegin, e.sRef = sRef, e.Friction = 1, e.vLimit = -1;
            e.Priority = r == 0 ? 0 : 1;
            e.nOther = 1;
            e.Other[0] = {1 - r, sRef};
        }
    }
    std::string keys(double sOther, const std::string &extra = "")
    {
        return "Traffic.N = 2\nTraffic.0.Name = Merging\nTraffic.0.Route = 0 1\nTraffic.0.Init.Road = 100 0\n"
               "Traffic.0.Init.v = 10\nTraffic.0.Man.N = 1\nTraffic.0.Man.0.Limit = t 1000\n"
               "Traffic.0.Man.0.LongDyn = auto 10\n" +
               extra +
               "Traffic.1.Name = Through\nTraffic.1.Route = Other 1\nTraffic.1.Init.Road = " + std::to_string(sOther) +
               " 0\nTraffic.1.Init.v = 10\n";
    }
};

TEST_F(Merge, YieldsToAnObjectReachingTheZoneWithIt)
{
    ASSERT_EQ(start(keys(96)), 0);
    const double s0 = traffic.Routes[0].Links[0].sStart;
    ASSERT_EQ(s0, traffic.Routes[1].Links[0].sStart);
    addMergePoint(s0 + 150, s0 + 180);
    int yielded = 0;
    double vMin = 10, behindAtRef = 1e9;
    run(15, [&] {
        yielded += drv(0).PathOL_State == 1 && drv(0).PathOL_TrgId == 1;
        vMin = std::fmin(vMin, obj(0).LongVel);
        if (std::fabs(front(0) - (s0 + 180)) < 0.05)
            behindAtRef = rear(1) - front(0);
    });
    EXPECT_GT(yielded, 0);
    EXPECT_LT(vMin, 9);
    EXPECT_GT(behindAtRef, 3); // at the merge point the other's rear is ahead of its front
    EXPECT_LT(behindAtRef, 100);
}

TEST_F(Merge, GoesFirstWhenNobodyIsNearAndNotAtAllWhenSwitchedOff)
{
    ASSERT_EQ(start(keys(300)), 0);
    const double s0 = traffic.Routes[0].Links[0].sStart;
    addMergePoint(s0 + 150, s0 + 180);
    double vMin = 10;
    int approached = 0;
    run(8, [&] {
        vMin = std::fmin(vMin, obj(0).LongVel);
        approached += drv(0).PathOL_State == 1;
    });
    EXPECT_GT(approached, 0);
    EXPECT_EQ(drv(0).PathOL_TrgId, -1);
    EXPECT_GT(vMin, 9.9);

    ASSERT_EQ(start(keys(96, "Traffic.0.AutoDrv.ModeMask = 0\n")), 0);
    addMergePoint(s0 + 150, s0 + 180);
    run(15);
    EXPECT_EQ(drv(0).PathOL_State, 0);
    EXPECT_EQ(drv(0).PathOL_TrgId, -1);
    EXPECT_EQ(drv(0).PathOL_s2Ref, 0);
    EXPECT_EQ(drv(0).PathOL_vTrgRef, 0);
}

// Candidates at a merge point less than a metre apart still sort by their exact distances (no
// truncating comparison), farthest first.
TEST(MergeCandidates, SortByTheirExactDistanceFarthestFirst)
{
    tPathOLCand c[5] = {};
    const double dO[5] = {10.2, 10.7, -3.0, 10.5, 40.4};
    for (int i = 0; i < 5; i++)
        c[i].dO = dO[i];
    qsort(c, 5, sizeof c[0], compare_PathOL_TrgObj_DES);
    for (int i = 1; i < 5; i++)
        EXPECT_GT(c[i - 1].dO, c[i].dO);
    EXPECT_EQ(compare_PathOL_TrgObj_DES(&c[1], &c[1]), 0);
}

// The driver's quantities follow it while it runs and keep an address after the run.
TEST_F(AutoDrv, QuantitiesPointAtTheDriverAndAtADummyAfterTheRun)
{
    ASSERT_EQ(start("Traffic.N = 1\nTraffic.0.Name = Auto\nTraffic.0.Init.v = 5\nTraffic.0.Man.N = 1\n"
                    "Traffic.0.Man.0.Limit = t 1000\nTraffic.0.Man.0.LongDyn = auto 30\n"),
              0);
    tDDictEntry *axTgt = DDictGetEntry("Traffic.Auto.AutoDrv.AxTgt");
    tDDictEntry *desr = DDictGetEntry("Traffic.Auto.AutoDrv.DesrSpd");
    ASSERT_NE(axTgt, nullptr);
    ASSERT_NE(desr, nullptr);
    EXPECT_EQ(desr->Var, &drv(0).DesrSpd);
    EXPECT_EQ(desr->DVAPlace, DVA_IO_In);
    run(1);
    EXPECT_EQ(drv(0).DesrSpd, 30);
    EXPECT_GT(drv(0).AxTgt, 1);
    Traffic_Delete();
    EXPECT_NE(axTgt->Var, nullptr);
    EXPECT_NE(desr->Var, nullptr);
}

} // namespace
