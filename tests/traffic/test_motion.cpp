// Route information, balls, placement on the road, steering and body motion of hand-built objects.
#include "LinMap.h"
#include "EnvRecord.h"
#include "LogCapture.h"
#include "RoadEval.h"
#include "TrafficPriv.h"
#include "traffic_test_util.h"

#include <cmath>
#include <cstdlib>

namespace {

using trftest::DefRoad;

const std::string kCircuit = std::string(VQ_SOURCE_DIR) + "/examples/QuickStart/Data/Road/Circuit.rd6";

class RouteInfo : public testing::Test {
protected:
    vqtest::LogCapture log{"", true};
    void SetUp() override { InfoParam_Init(); }
    void TearDown() override { Traffic_DeleteRouteInfo(); }
};

// The example's circuit: a closed loop with turns of 40 m radius; its curvature map knows them.
TEST_F(RouteInfo, CircuitWithItsCurvature)
{
    tRoad *road = RoadNew();
    ASSERT_EQ(RoadReadInfoFile(road, kCircuit.c_str()), 0);
    ASSERT_EQ(Traffic_GetRouteInfo(road), 0);
    EXPECT_EQ(traffic.Country, 0); // DEU
    ASSERT_EQ(traffic.nRoutes, 1);
    const tTrafficRouteInfo &ri = traffic.Routes[0];
    EXPECT_EQ(ri.Closed, 1);
    EXPECT_EQ(ri.TwiceOnLink, 0);
    EXPECT_GT(ri.Length, 600);
    ASSERT_GE(ri.nLinks, 1);
    EXPECT_EQ(ri.Links[0].LinkId, 0);
    EXPECT_EQ(CheckIfRouteOnLink(0, 0), 1);
    EXPECT_EQ(CheckIfRouteOnLink(0, 1), 0);
    EXPECT_EQ(CheckIfRouteOnLink(3, 0), -1);
    EXPECT_EQ(GetRouteLinkInfo(0, 1), nullptr);
    EXPECT_EQ(CheckIfRoutesOnLinkInSameDir(0, 0, 0), 1);
    EXPECT_EQ(CheckIfRoutesOnLinkInSameDir(0, 1, 0), -1);
    EXPECT_EQ(CheckIfRouteOnJunc(0, ri.nJuncs > 0 ? ri.JuncIds[0] : -5), ri.nJuncs > 0 ? 1 : 0);
    EXPECT_EQ(CheckIfRouteOnJunc(-1, 0), -1);
    ASSERT_NE(ri.CurvMap_Route, nullptr);
    ASSERT_NE(ri.CurvMap_Path, nullptr);
    // Along the first straight nothing, in the middle of the first turn 1/40.
    const double sTurn = ri.Links[0].sStart + 100 + M_PI * 20;
    EXPECT_NEAR(LMEval(ri.CurvMap_Route, ri.Links[0].sStart + 50), 0, 1e-3);
    EXPECT_NEAR(LMEval(ri.CurvMap_Route, sTurn), 1.0 / 40, 2e-3);
    EXPECT_EQ(ri.nPathOL, 0); // one route: nothing merges
    Traffic_DeleteRouteInfo();
    RoadDelete(road);
}

// A straight road: no curvature map; its two routes pass the link in opposite directions, so no
// merge point. A constant-radius arc keeps only its two ends.
TEST_F(RouteInfo, StraightAndArc)
{
    DefRoad straight({"FileIdent KVTRoad 4.5", "Straight 200"});
    ASSERT_TRUE(straight.ok());
    ASSERT_EQ(Traffic_GetRouteInfo(straight.road()), 0);
    ASSERT_EQ(traffic.nRoutes, 2);
    EXPECT_EQ(traffic.Routes[0].CurvMap_Route, nullptr);
    EXPECT_EQ(traffic.Routes[1].CurvMap_Path, nullptr);
    EXPECT_EQ(traffic.Routes[0].nPathOL + traffic.Routes[1].nPathOL, 0);
    RoadSetCountry(straight.road(), "ITA");
    ASSERT_EQ(Traffic_GetRouteInfo(straight.road()), 0);
    EXPECT_EQ(traffic.Country, -1);
    DefRoad arc({"FileIdent KVTRoad 4.5", "TurnLeft 50 90"});
    ASSERT_TRUE(arc.ok());
    ASSERT_EQ(Traffic_GetRouteInfo(arc.road()), 0);
    ASSERT_NE(traffic.Routes[0].CurvMap_Route, nullptr);
    EXPECT_EQ(traffic.Routes[0].CurvMap_Route->nRows, 2);
    EXPECT_NEAR(LMEval(traffic.Routes[0].CurvMap_Route, 30), 1.0 / 50, 1e-4);
}

// Two routes on one link in one direction whose paths run together from the first sample on: the
// link is searched, and nothing merges there.
TEST_F(RouteInfo, RoutesTogetherOnALinkDoNotMerge)
{
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoRead(nullptr, inf, kCircuit.c_str()), 0);
    InfoSetStr(inf, "Route.1.Name", "Again");
    const char *links[] = {"0 0", nullptr};
    InfoSetTxt(inf, "Route.1.LinkList", links);
    tRoad *road = RoadNew();
    ASSERT_EQ(RoadReadInf(road, inf), 0);
    ASSERT_EQ(Traffic_GetRouteInfo(road), 0);
    ASSERT_EQ(traffic.nRoutes, 2);
    EXPECT_EQ(CheckIfRoutesOnLinkInSameDir(0, 1, 0), 1);
    EXPECT_EQ(traffic.Routes[0].nPathOL, 0);
    EXPECT_EQ(traffic.Routes[1].nPathOL, 0);
    Traffic_DeleteRouteInfo();
    RoadDelete(road);
    InfoDelete(inf);
}

TEST_F(RouteInfo, RoadWithoutRoutesFails)
{
    tRoad *road = RoadNew();
    EXPECT_EQ(Traffic_GetRouteInfo(road), -1);
    EXPECT_TRUE(log.has("Traffic: failed to initialize route information (rv=-1)", LogKind_Err));
    RoadDelete(road);
}

// Merge points closer than 1 m apart still sort in their order (no truncating comparison).
TEST_F(RouteInfo, MergePointsSortByTheirExactPosition)
{
    tPathOLElm e[5] = {};
    const double s[5] = {10.7, 10.2, 3.0, 10.5, -0.4};
    for (int i = 0; i < 5; i++)
        e[i].sRef = s[i];
    qsort(e, 5, sizeof e[0], compare_PathOL_sRef_ASC);
    for (int i = 1; i < 5; i++)
        EXPECT_LT(e[i - 1].sRef, e[i].sRef);
    EXPECT_EQ(compare_PathOL_sRef_ASC(&e[2], &e[2]), 0);
}

// ---- hand-built objects on a road --------------------------------------------------------------

class Moving : public testing::Test {
protected:
    DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 400 - - - - 0 5"}};
    tTrafficObj *obj = nullptr;
    tTrafficObjPriv *priv = nullptr;
    tTrafficMotion *m = nullptr;
    int routeId = -1;

    void SetUp() override
    {
        InfoParam_Init();
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        Env.AirDensity = 1.205;
        ASSERT_EQ(Traffic_Init(), 0);
        ASSERT_EQ(Traffic_GetRouteInfo(road.road()), 0);
        routeId = RoadRouteGetIdByName(road.road(), "Route");
        Traffic.nObjs = 1;
        obj = &traffic.Objs[0];
        priv = &traffic.ObjsPriv[0];
        m = priv->Motion = static_cast<tTrafficMotion *>(calloc(1, sizeof(tTrafficMotion)));
        obj->RouteId = routeId;
        priv->RoadEval = RoadNewRoadEval(
            road.road(), 0,
            ROAD_EVAL_NORMAL | ROAD_EVAL_TANGENT | ROAD_EVAL_LATERAL | ROAD_EVAL_FRICTION | ROAD_EVAL_LANES, nullptr);
        ASSERT_EQ(RoadEvalSetRoute(priv->RoadEval, routeId, 0), 0);
        priv->dtUpd = 0.01;
        priv->InvDtUpd = 100;
    }
    void TearDown() override
    {
        Traffic_Cleanup();
        Env.Road = nullptr;
    }
    // The object's centre of mass at (s, t) of the route, zCoM above it, with the road frame there.
    void placeAt(double s, double t, double zCoM)
    {
        priv->zCoM = zCoM;
        tRoadRouteEvalIn in{s, t, 0, 0, 0};
        tRoadRouteEvalExtResult re{};
        ASSERT_EQ(RoadRouteEvalExt(priv->RoadEval, nullptr, 0, &in, &re), 0);
        obj->sRoad = s;
        ASSERT_EQ(trafficObj_GetInfFromRE(obj, priv, &re), 0);
        for (int i = 0; i < 3; i++)
            m->CoM_t_0[i] = m->CoM_t_prev[i] = re.xyz[i] + zCoM * re.normal[i];
        obj->tRoad = t;
    }
};

// A ball dropped onto a flat road settles where the contact spring carries its weight (on the
// fixture's cambered road it would roll away).
TEST_F(Moving, DroppedBallSettles)
{
    DefRoad flat({"FileIdent KVTRoad 4.5", "Straight 400"});
    RoadDeleteRoadEval(priv->RoadEval);
    priv->RoadEval = RoadNewRoadEval(flat.road(), 0, ROAD_EVAL_NORMAL, nullptr);
    obj->Length = 0.3;
    m->Mass = 0.43;
    m->Ball = static_cast<tTrafficBall *>(calloc(1, sizeof(tTrafficBall)));
    tInfos *inf = trftest::keys("");
    ASSERT_EQ(Traffic_Ball_New(inf, 0, m->Ball), 0);
    InfoDelete(inf);
    EXPECT_EQ(priv->zCoM, 0.15);
    tTrafficBall &b = *m->Ball;
    b.Pos[0] = 100;
    b.Pos[2] = 0.5;
    int rv = 0;
    for (int i = 0; i < 10000 && rv == 0; i++)
        rv = Traffic_Ball_Calc(obj, priv, 0.001);
    ASSERT_EQ(rv, 0);
    const double p = std::pow(0.43 * 9.806 / 70000, 1 / 1.5);
    EXPECT_NEAR(b.Pos[2], 0.15 - p, 2e-4);
    EXPECT_NEAR(b.Vel[2], 0, 1e-3);
    EXPECT_NEAR(obj->t[2], b.Pos[2], 1e-9); // frame origin at the rear, level with the centre
    EXPECT_NEAR(obj->t[0], 100 - 0.15, 1e-6);
    EXPECT_NEAR(b.Pos[1], 0, 1e-9);
    RoadDeleteRoadEval(priv->RoadEval);
    priv->RoadEval = nullptr;
}

// Off the road nothing carries the ball: it falls until it is 10 m below the road and is lost.
TEST_F(Moving, BallOffTheRoadIsLost)
{
    obj->Length = 0.3;
    m->Ball = static_cast<tTrafficBall *>(calloc(1, sizeof(tTrafficBall)));
    tInfos *inf = trftest::keys("");
    ASSERT_EQ(Traffic_Ball_New(inf, 0, m->Ball), 0);
    InfoDelete(inf);
    m->Ball->Pos[0] = 100;
    m->Ball->Pos[1] = 500;
    int rv = 0, steps = 0;
    for (; steps < 5000 && rv == 0; steps++)
        rv = Traffic_Ball_Calc(obj, priv, 0.001);
    EXPECT_EQ(rv, -1);
    EXPECT_LT(m->Ball->Pos[2], -10);
    EXPECT_GT(steps * 0.001, std::sqrt(2 * 10.0 / 9.806)); // the air holds it back
    EXPECT_LT(steps * 0.001, 2.5);
}

// "Course" objects move along the road and take their lateral target; one asked to move sideways
// faster than it drives is raised to the lateral speed.
TEST_F(Moving, CourseObjectFollowsTheRoadAndItsLateralTarget)
{
    obj->MotionKind = TrfMotion_Course;
    placeAt(10, 0, 0.8);
    obj->LongVel = 10;
    for (int i = 0; i < 100; i++)
        ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0);
    EXPECT_NEAR(obj->sRoad, 20, 1e-3);
    EXPECT_NEAR(obj->Distance, 10, 1e-3);
    EXPECT_NEAR(m->CoM_v, 10, 1e-6);
    obj->tRoad = 1; // one metre in one step of 10 ms: 100 m/s sideways
    ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0);
    EXPECT_NEAR(m->CoM_tRoad, 1, 1e-6);
    EXPECT_EQ(m->Course_vLong, 0);
    EXPECT_GT(m->Course_vLat, 100); // a little more on the cambered road
    EXPECT_NEAR(obj->LongVel, m->Course_vLat, 1e-9);
    // Backwards: the path frame keeps pointing forward.
    obj->LongVel = -5;
    for (int i = 0; i < 10; i++)
        ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0);
    EXPECT_LT(obj->sRoad, 20);
    EXPECT_GT(m->Path_ex[0], 0.99);
}

TEST_F(Moving, PedestrianStaysUprightOnACamberedRoad)
{
    obj->MotionKind = TrfMotion_Pedestrian;
    placeAt(50, -2, 0.9);
    EXPECT_EQ(priv->RoadFrame[8], 1); // the frame's third axis vertical
    obj->LongVel = 1.5;
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0);
    trafficObj_Calc_BodyMotion(obj, priv);
    EXPECT_EQ(m->Path_ez[2], 1);
    EXPECT_EQ(m->Body_ez[2], 1);
    EXPECT_NEAR(m->Body_ex[0], 1, 1e-9);
}

// Up a 20 % grade both keep their speed along the road: the pedestrian, upright, steps along the
// road's direction projected (shortened by the slope) and then follows the road's height.
TEST_F(Moving, CourseObjectAndPedestrianKeepTheirSpeedUpAGrade)
{
    DefRoad hill({"FileIdent KVTRoad 4.5", "Straight 50", "Straight 400 - - - - 20"});
    ASSERT_TRUE(hill.ok());
    RoadDeleteRoadEval(priv->RoadEval);
    priv->RoadEval = RoadNewRoadEval(hill.road(), 0, ROAD_EVAL_NORMAL | ROAD_EVAL_TANGENT | ROAD_EVAL_LATERAL, nullptr);
    ASSERT_EQ(RoadEvalSetRoute(priv->RoadEval, RoadRouteGetIdByName(hill.road(), "Route"), 0), 0);
    for (int kind : {(int)TrfMotion_Course, (int)TrfMotion_Pedestrian}) {
        SCOPED_TRACE(kind);
        obj->MotionKind = kind;
        obj->Distance = 0;
        m->CoM_ds = 0;
        placeAt(150, -1, 0.9);
        const double start[3] = {m->CoM_t_0[0], m->CoM_t_0[1], m->CoM_t_0[2]};
        obj->LongVel = 1.5;
        for (int i = 0; i < 1000; i++)
            ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0);
        EXPECT_NEAR(obj->Distance, 15, 0.01);
        EXPECT_NEAR(m->CoM_t_0[0] - start[0], 15 / std::hypot(1, 0.2), 0.01); // along x, level
        EXPECT_NEAR(m->CoM_tRoad, -1, 1e-3);
    }
    RoadDeleteRoadEval(priv->RoadEval);
    priv->RoadEval = nullptr;
}

// An open route: a projection that jumps by more than half its length is refused.
TEST_F(Moving, JumpOnAnOpenRouteIsRefused)
{
    obj->MotionKind = TrfMotion_Course;
    placeAt(10, 0, 0.5);
    tRoadRouteEvalIn in{350, 0, 0, 0, 0};
    tRoadRouteEvalExtResult re{};
    ASSERT_EQ(RoadRouteEvalExt(priv->RoadEval, nullptr, 0, &in, &re), 0);
    EXPECT_EQ(trafficObj_GetInfFromRE(obj, priv, &re), -1);
    EXPECT_EQ(obj->sRoad, 10);
}

// A car 1 m beside its target steers back onto it with the single-track model, never beyond its
// steering limits; at standstill it holds no steering at all.
TEST_F(Moving, CarSteersBackOntoItsLane)
{
    obj->MotionKind = TrfMotion_4Wheel;
    m->Mass = 1500;
    m->Izz = 2500;
    m->InvIzz = 1 / m->Izz;
    m->lf = 1.2;
    m->lr = 1.5;
    m->Wheelbase = 2.7;
    m->Cf = m->Cr = 80000;
    m->STCoef1 = m->Wheelbase * m->Cf * m->Cr;
    m->STCoef2 = m->Cr * m->lr - m->Cf * m->lf;
    m->STCoef3 = m->Wheelbase * m->Wheelbase * m->Cf * m->Cr;
    m->SteerAngMax = 0.6;
    m->SteerVelMax = 1.0;
    m->VelLimStr2ST = 1;
    m->SteerCtrl_p = 0.05;
    m->SteerCtrl_d = 0.01;
    m->lenFr12Mar_forw = 8;
    m->MarkerEval = RoadNewRoadEval(road.road(), 0, ROAD_EVAL_LATERAL, nullptr);
    ASSERT_EQ(RoadEvalSetRoute(m->MarkerEval, routeId, 0), 0);
    placeAt(20, 1, 0.6);
    obj->tRoad = 0;
    m->Body_ex[0] = 1;
    m->Marker_sRoad = 28;
    obj->LongVel = 10;
    double maxSteer = 0, maxRate = 0;
    for (int i = 0; i < 800; i++) {
        const double before = m->SteerAng;
        ASSERT_EQ(trafficObj_GetPosOnRoad_CoM_XYZ(obj, priv), 0) << i;
        trafficObj_Calc_BodyMotion(obj, priv);
        maxSteer = std::fmax(maxSteer, std::fabs(m->SteerAng));
        maxRate = std::fmax(maxRate, std::fabs(m->SteerAng - before));
    }
    EXPECT_NEAR(m->CoM_tRoad, 0, 0.05);
    EXPECT_NEAR(m->CourseAng, 0, 0.01);
    EXPECT_LE(maxSteer, 0.6);
    EXPECT_LE(maxRate, 1.0 * 0.01 + 1e-12);
    EXPECT_GT(maxSteer, 0.001);
    m->SteerAng_I = 0.1;
    tTrafficMarker mk{};
    trafficObj_Calc_DSTSteerAng(0.0005, priv, &mk);
    EXPECT_EQ(m->SteerAng, 0);
    EXPECT_EQ(m->SteerAng_I, 0);
}

// Roll and pitch settle at 0.6 and 0.2 degrees per m/s^2 with the default stiffnesses; a
// two-wheeler leans into the curve.
TEST_F(Moving, BodyRollPitchAndLean)
{
    obj->MotionKind = TrfMotion_4Wheel;
    const double deg = 0.017453292, h = 0.6, M = 1500;
    priv->zCoM = h;
    m->Mass = M;
    m->Ixx = 500;
    m->Iyy = 2000;
    m->InvIxx = 1 / m->Ixx;
    m->InvIyy = 1 / m->Iyy;
    m->C_roll = M * h / (0.6 * deg);
    m->D_roll = m->C_roll / 10;
    m->C_pitch = M * h / (0.2 * deg);
    m->D_pitch = m->C_pitch / 10;
    m->Path_ez[2] = 1;
    obj->LongVel = 10;
    obj->rzv = 0.2; // 2 m/s^2 sideways
    obj->LongAcc = 1;
    for (int i = 0; i < 3000; i++)
        trafficObj_Calc_BodyMotion(obj, priv);
    EXPECT_NEAR(m->ay, 2, 1e-6);
    EXPECT_NEAR(m->Roll_X, 1.2 * deg, 1e-5);
    EXPECT_NEAR(m->Pitch_X, -0.2 * deg, 1e-5);
    EXPECT_NEAR(m->Radius, 50, 1e-9);
    obj->MotionKind = TrfMotion_2Wheel;
    m->ay = 9.806;
    obj->rzv = 0.9806;
    trafficObj_Calc_BodyMotion(obj, priv);
    EXPECT_NEAR(m->Roll_X, -M_PI / 4, 1e-9);
}

// The objects of a test run by their names; a name longer than the record holds is cut with a warning.
TEST_F(RouteInfo, ObjectsOfATestRunAndTheirNames)
{
    DefRoad straight({"FileIdent KVTRoad 4.5", "Straight 200"});
    ASSERT_EQ(Traffic_Init(), 0);
    tInfos *inf =
        trftest::keys("Traffic.N = 12\nTraffic.0.Name = Lead\nTraffic.11.Name = Last\n" + trftest::names(11, 1));
    ASSERT_EQ(Traffic_New(inf, straight.road()), 0);
    EXPECT_EQ(Traffic.nObjs, 12);
    EXPECT_GE(traffic.Capacity, 12);
    EXPECT_EQ(Traffic_GetByName("Last"), &traffic.Objs[11]);
    EXPECT_EQ(Traffic_Object_Lookup("Last"), 11);
    EXPECT_EQ(Traffic_Object_Lookup("T3"), 3);
    EXPECT_EQ(Traffic_Object_Lookup("None"), -1);
    EXPECT_EQ(Traffic_GetByObjId(11), &traffic.Objs[11]);
    EXPECT_EQ(Traffic_GetByTrfId(12), nullptr);
    // The objects' ids are their indices from the environment's traffic offset on, and a look-up by
    // id counts from there.
    Traffic_Delete();
    ObjId_Offset.Traffic = 57;
    ASSERT_EQ(Traffic_New(inf, straight.road()), 0);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(traffic.Objs[i].ObjId, 57 + i) << i;
    EXPECT_EQ(Traffic_ObjId2TrfId(57), 0);
    EXPECT_EQ(Traffic_ObjId2TrfId(57 + 11), 11);
    EXPECT_EQ(Traffic_ObjId2TrfId(57 + 12), -1);
    EXPECT_EQ(Traffic_ObjId2TrfId(56), -1);
    EXPECT_EQ(Traffic_GetByObjId(0), nullptr); // a road object's id
    ObjId_Offset = tObjIdOffset{};
    EXPECT_EQ(traffic.Objs[3].LaneAct.LaneId, -1);
    EXPECT_EQ(traffic.nRoutes, 2);
    InfoDelete(inf);
    inf = trftest::keys("Traffic.N = 1\nTraffic.0.Name = MuchTooLong\n");
    ASSERT_EQ(Traffic_New(inf, straight.road()), 0);
    EXPECT_TRUE(log.has("Traffic 0: name 'MuchTooLong' too long; was renamed to 'MuchTooLo'", LogKind_Warn));
    EXPECT_STREQ(traffic.Objs[0].Name, "MuchTooLo");
    InfoDelete(inf);
    Traffic_Cleanup();
}

} // namespace
