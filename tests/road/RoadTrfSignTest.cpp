// Traffic sign and light queries: signs inside a clockwise field of view nearest first, type
// filters, the list records, and all signs and lights of the network or along a route.
#include "RoadRouteNet.h"
#include "RoadSensorTestNet.h"

#include <cmath>
#include <string>

namespace {

// Signs on posts beside a straight link (type 3: the signs sit on the post's axis).
struct SignNet : SensorNet {
    // The link is 200 m long, enough for the stations used below.
    SignNet() : SensorNet(200.0) {}

    // Adds a post at s and t and hangs the sign on it as its child, 2 m up. The result is the
    // sign's object id, not the post's, since that is what the queries report.
    int sign(double s, const char *type = "Speed", double t = -5.0)
    {
        tRoadMount post = postRecord(s, t, 100, 3);
        int mountId = add(ROAD_OBJ_MOUNT, &post);
        tRoadTrafficSign rec = signRecord(type, 2.0);
        return add(ROAD_OBJ_TRFSIGN, &rec, mountId);
    }
};

// The corner table runs clockwise from the lower left; reading it from the back turns the
// direction without changing the shape. Pos stays zero, so distances count from the origin unless
// a test sets it.
tRoadTrfSignArea square(double x0, double y0, double x1, double y1, bool clockwise)
{
    tRoadTrfSignArea a{};
    const double cw[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    for (int k = 0; k < 4; ++k) {
        const double *p = cw[clockwise ? k : 3 - k];
        a.Pnt[k][0] = p[0];
        a.Pnt[k][1] = p[1];
    }
    a.nPnt = 4;
    return a;
}

// Declared after the network in the tests, so the handle is deleted before the road it was made
// from.
struct EvalHolder {
    tRoadTrfSignEval *eval;
    explicit EvalHolder(tRoadTrfSignEval *e) : eval(e) {}
    ~EvalHolder() { RoadDeleteTrfSignEval(eval); }
};

} // namespace

TEST(RoadTrfSign, FieldOfViewIsClockwiseAndForgivesAFewCentimetres)
{
    SignNet net;
    for (double s : {10.0, 20.0, 30.0, 40.0})
        net.sign(s);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    // Route -1 takes the whole network, and no types means no filter. The handle collects the sign
    // positions when it is made, hence after RoadBuilderFinish.
    EvalHolder h(RoadGetTrfSignEval(net.road, -1, 0, nullptr));
    ASSERT_NE(h.eval, nullptr);
    EXPECT_EQ(h.eval->XYList.count, 4);
    tRoadTrfSignList list;
    // The signs at x 10, 20 and 30 lie inside, the one at 40 beyond the edge at 35.
    tRoadTrfSignArea cw = square(0.0, -10.0, 35.0, 0.0, true);
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &cw, &list), 3);
    // The same corners in the opposite order enclose nothing, so a caller with a wrong order gets
    // an empty answer and no error.
    tRoadTrfSignArea ccw = square(0.0, -10.0, 35.0, 0.0, false);
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &ccw, &list), 0);
    // 0.01 m outside a 10 m edge: 0.1 truncates to 0, inside; 0.11 m: -1.1, outside.
    tRoadTrfSignArea close = square(10.01, -10.0, 35.0, 0.0, true);
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &close, &list), 3);
    tRoadTrfSignArea far = square(10.11, -10.0, 35.0, 0.0, true);
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &far, &list), 2);
    tRoadTrfSignArea none{};
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &none, &list), 0);
    tRoadTrfSignArea tooMany = cw;
    // Too many corners are answered like none at all: 0 signs, not a negative code.
    tooMany.nPnt = 11;
    EXPECT_EQ(RoadGetTrfSigns(h.eval, &tooMany, &list), 0);
}

// Sign k stands at x k and has ids[k - 1]. Seen from x 23 the list takes the sign at distance 0
// and the pairs at 1 to 19, which makes 39; the fortieth place goes to one of the two at distance
// 20.
TEST(RoadTrfSign, TheFortyNearestComeSortedAndEqualDistancesKeepTheirOrder)
{
    SignNet net;
    std::vector<int> ids;
    for (int k = 1; k <= 45; ++k)
        ids.push_back(net.sign(static_cast<double>(k)));
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    EvalHolder h(RoadGetTrfSignEval(net.road, -1, 0, nullptr));
    tRoadTrfSignArea area = square(0.0, -10.0, 50.0, 0.0, true);
    // The position has the signs' own y and height, so the distance is the difference in x alone:
    // 3 - 23 = -20, squared 400.
    area.Pos[0] = 23.0;
    area.Pos[1] = -5.0;
    area.Pos[2] = 2.0;
    tRoadTrfSignList list;
    ASSERT_EQ(RoadGetTrfSigns(h.eval, &area, &list), 40);
    EXPECT_EQ(list.Sign[0].ObjId, ids[22]);
    EXPECT_EQ(list.Sign[1].ObjId, ids[21]); // x 22 before x 24: found first
    EXPECT_EQ(list.Sign[2].ObjId, ids[23]);
    EXPECT_EQ(list.Sign[39].ObjId, ids[2]); // distance 20: x 3 in, x 43 out
    for (int i = 1; i < 40; ++i)
        EXPECT_LE(list.Sign[i - 1].Dist2, list.Sign[i].Dist2);
    EXPECT_NEAR(list.Sign[39].Dist2, 400.0, 1e-9);
    EXPECT_NEAR(list.Sign[39].DistVec[0], -20.0, 1e-9);
    EXPECT_NEAR(list.Sign[0].zMount, 2.0, 1e-9);
    // The sign faces against increasing s, towards a driver who moves along +x.
    EXPECT_NEAR(list.Sign[0].Normal[0], -1.0, 1e-9);
    EXPECT_STREQ(list.Sign[0].Main.Type, "Speed");
}

TEST(RoadTrfSign, TypeFiltersAndTheBlocksOfAListRecord)
{
    SignNet net;
    const std::string longType(40, 'T');
    net.sign(10.0, "Speed");
    net.sign(20.0, "Yield");
    int longId = net.sign(30.0, longType.c_str());
    net.sign(40.0, "Stop");
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    // Filters take the road's numeric ids for the type names, not the names themselves.
    int types[2] = {RoadGetTrfSignTypeId(net.road, "Yield"), RoadGetTrfSignTypeId(net.road, "Stop")};
    EvalHolder h(RoadGetTrfSignEval(net.road, -1, 2, types));
    tRoadTrfSignArea area = square(0.0, -10.0, 50.0, 0.0, true);
    tRoadTrfSignList list;
    // Pos is still zero, so the order is by distance from the origin: Yield at 20 before Stop at
    // 40.
    ASSERT_EQ(RoadGetTrfSigns(h.eval, &area, &list), 2);
    EXPECT_STREQ(list.Sign[0].Main.Type, "Yield");
    EXPECT_STREQ(list.Sign[1].Main.Type, "Stop");
    EXPECT_EQ(list.Sign[1].Main.TypeId, types[1]);

    tRoadTrfSignInfo *all = nullptr;
    // This query needs no handle and no area. It returns the signs of the whole network in an
    // allocated array, and with no position to measure from Dist2 stays 0.
    ASSERT_EQ(RoadGetAllTrfSigns(net.road, -1, &all), 4);
    EXPECT_EQ(all[2].ObjId, longId);
    EXPECT_EQ(strlen(all[2].Main.Type), 31u); // cut to its room
    EXPECT_EQ(all[2].Suppl0.Type[0], '\0');
    EXPECT_EQ(all[2].Dist2, 0.0);
    // The type texts lie inside the records, so one free is enough here, unlike for the lights
    // below.
    free(all);
    EXPECT_EQ(RoadGetTrfSignEval(net.road, 0, 0, nullptr), nullptr); // no route 0
    EXPECT_EQ(RoadGetTrfSignEval(nullptr, -1, 0, nullptr), nullptr);
}

TEST(RoadTrfSign, LightsAlongARouteWithTheirStopPoints)
{
    RoadHolder holder;
    tRoad *road = holder.get();
    // P leaves the junction along +x, Q along -x; the route drives Q towards the junction, then P.
    StarNet star = buildStar(road, {0.0, 180.0}, 10.0, 100.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int P = star.links[0], Q = star.links[1];
    // Builds a post with a light on it and returns the light's id. The orientation is given
    // relative to the link's own s direction, which the route query may turn.
    auto light = [&](int linkId, double s, int orientation, const char *name) {
        tRoadMount post = postRecord(s, -5.0, 100, 2);
        int mountId = RoadAddSensorObject(road, lineIdOf(road, linkId), ROAD_OBJ_MOUNT, &post);
        tRoadTrafficLight l = lightRecord(name);
        l.orientation = orientation;
        l.yaw = 90.0; // facing across the road: the housing's offset keeps its station
        l.startCond = const_cast<char *>("Time > 3");
        return RoadAddSensorObject(road, mountId, ROAD_OBJ_TRFLIGHT, &l);
    };
    int qNear = light(Q, 20.0, -1, "Q20");
    int qFar = light(Q, 70.0, 1, "Q70");
    int p = light(P, 50.0, 1, "P50");
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    // The second value of each pair is 1 where the link is driven against its s, as Q is, and 0
    // where it is driven along it.
    int routeId = buildRoute(road, {{Q, 1}, {P, 0}});
    const tRoadRoute *route = routeRec(road, routeId);

    tRoadTrfLightInfo *list = nullptr;
    // The query takes the routeId from the route's record, not the id that routeRec uses to find
    // the record.
    ASSERT_EQ(RoadGetAllTrfLights(road, route->routeId, &list), 3);
    // Against Q: its lights in reverse order with their orientation turned; each stop point 2 m
    // before a light facing the route's way and 2 m behind one facing against it.
    double qEnd = linkRec(road, Q)->node1.jEntryDist, pStart = linkRec(road, P)->node0.jEntryDist;
    // The route enters Q at its far end, so a light at s lies at qEnd - s on the route. On P the
    // distance counts from where the link leaves the junction, added to the start of its section.
    double pSection = sectionRec(route, 1)->h.s;
    struct Want {
        int id;
        int orient;
        double sRoute;
    };
    // With qEnd 100, Q70 lies at 30 and faces against the route, so its stop point is 32; Q20 lies
    // at 80 and faces the route's way, so its stop point is 78.
    const Want want[] = {
        {qFar, -1, qEnd - 70.0 + 2.0}, {qNear, 1, qEnd - 20.0 - 2.0}, {p, 1, pSection + 50.0 - pStart - 2.0}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(list[k].ObjId, want[k].id);
        EXPECT_EQ(list[k].Orient, want[k].orient);
        EXPECT_NEAR(list[k].sRoute, want[k].sRoute, 1e-9);
        EXPECT_STREQ(list[k].StartCond, "Time > 3");
        EXPECT_DOUBLE_EQ(list[k].PhaseTime[0], 10.0);
    }
    EXPECT_NEAR(qEnd, 100.0, 1e-6);
    EXPECT_STREQ(list[0].Name, "Q70");
    // Name and StartCond are separate allocations owned by the caller and must be freed before the
    // array that holds their pointers.
    for (int k = 0; k < 3; ++k) {
        free(list[k].Name);
        free(list[k].StartCond);
    }
    free(list);
    // Without a route the lights come link by link in order of s, with the orientation as it was
    // entered and sRoute 0.
    ASSERT_EQ(RoadGetAllTrfLights(road, -1, &list), 3);
    EXPECT_EQ(list[0].ObjId, p);
    EXPECT_EQ(list[1].ObjId, qNear);
    EXPECT_EQ(list[1].Orient, -1);
    EXPECT_EQ(list[1].sRoute, 0.0);
    for (int k = 0; k < 3; ++k) {
        free(list[k].Name);
        free(list[k].StartCond);
    }
    free(list);
    // An unknown route and a missing road have different codes.
    EXPECT_EQ(RoadGetAllTrfLights(road, 7, &list), -21);
    EXPECT_EQ(RoadGetAllTrfLights(nullptr, -1, &list), -5);
    tRoadTrfLightPos *pos = nullptr;
    // This query takes the link's index in the road, not its object id.
    ASSERT_EQ(RoadGetAllLinkTrfLights(road, linkRec(road, Q)->idx, &pos), 2);
    // Q runs along -x, so s 20 is x -20, and t -5, to the right of Q, is on the side of positive
    // y.
    EXPECT_NEAR(pos[0].Pos[0], -20.0, 1e-6);
    EXPECT_NEAR(pos[0].Pos[1], 5.0 - 0.08, 1e-6); // the light post's radius towards its face
    free(pos);
    EXPECT_EQ(RoadGetAllLinkTrfLights(road, 99, &pos), -1);
}
