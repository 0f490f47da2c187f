// Roads defined inside a test run ("Road.Definition"): the digitised-road settings, movie strips,
// the closing junction of a loop with its routes, and refused definitions.
#include "InfoUtils.h"
#include "RoadTestFiles.h"
#include "RoadTestNet.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

struct TestRun {
    tInfos *inf = InfoNew();
    RoadHolder h;
    tRoad *road = h.get();
    ~TestRun() { InfoDelete(inf); }

    void definition(const std::vector<std::string> &lines)
    {
        std::vector<const char *> p;
        for (const std::string &l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetTxt(inf, "Road.Definition", p.data());
    }
    int read() { return RoadReadDefIs45Inf(road, inf); }
    tRoadRoute *route(int idx) { return road->routes[idx]; }
};

// Four left turns of 90 degrees: the road ends where it started, with the start heading. The
// first straight rises by 1 %, the last falls again; the cross slope is 3 % at the start and
// 3.5 % at the end.
const std::vector<std::string> loop = {
    "FileIdent KVTRoad 4.5",      "Straight 50 - - - - 1 3",    "TurnLeft 20 90 - - - - 0 3",
    "Straight 50 - - - - 0 3",    "TurnLeft 20 90 - - - - 0 3", "Straight 50 - - - - 0 3",
    "TurnLeft 20 90 - - - - 0 3", "Straight 50 - - - - -1 3",   "TurnLeft 20 90 - - - - 0 3.5"};

} // namespace

TEST(RoadReadDef, LoopGetsItsClosingJunctionAndRoutes)
{
    TestRun tr;
    tr.definition(loop);
    ASSERT_GE(tr.read(), 0) << lastError(tr.road);
    tRoad *road = tr.road;
    EXPECT_EQ(RoadIsDirty(road), 2); // no unsaved change, but a network of an old format
    ASSERT_EQ(RoadGetJunctionCount(road), 1);
    EXPECT_TRUE(anyMessage(road, 0, "Added Junction to link (Start 0.00 0.00 0.00 (0.00) End "));
    tJunc *junc = road->juncs[0];
    EXPECT_EQ(junc->friction, 1.0); // the default friction, not none
    ASSERT_EQ(junc->nArms, 2);
    EXPECT_NEAR(junc->arms[0]->angle, 0.0, 1e-6);
    EXPECT_NEAR(junc->arms[1]->angle, 180.0, 1e-6);
    EXPECT_EQ(junc->arms[0]->dist, 0.0);
    // The slope at both ends: the mean of 3 % and 3.5 %.
    tRoadZProfile zp{};
    int link = RoadLinkIdGetLinkObjId(road, 0);
    ASSERT_GE(RoadGetZProfile(road, RoadGetZProfileObjId(road, link, ROAD_OBJ_ZP_SLOPE), &zp), 2);
    EXPECT_NEAR(zp.nodes[0].value, 0.0325, 1e-12);
    EXPECT_NEAR(zp.nodes[zp.nNodes - 1].value, 0.0325, 1e-12);
    free(zp.nodes);
    ASSERT_EQ(RoadGetNumOfRoutes(road), 2);
    EXPECT_STREQ(tr.route(0)->name, "Route");
    EXPECT_STREQ(tr.route(1)->name, "ReverseRoute");
    double start = -1.0, length = -1.0;
    EXPECT_TRUE(RoadRouteClosed(road, tr.route(0)->routeId, &start, &length));
    EXPECT_EQ(start, 0.0);
    EXPECT_NEAR(length, 200.0 + 4 * M_PI * 10.0, 1e-6);
    EXPECT_NEAR(length, tr.route(0)->length, 1e-9);
}

TEST(RoadReadDef, SettingsAndStrips)
{
    TestRun tr;
    tr.definition({"FileIdent KVTRoad 4.5", "Straight 100"});
    InfoSetStr(tr.inf, "Road.DigOptions", "MinDist=0.5 DigIsAbsolute useSlope 0 Other 7");
    InfoSetStr(tr.inf, "Road.DigSmooth", "1 2 3");
    InfoSetStr(tr.inf, "Road.2Movie.MStrip", "0.15 0 0");
    InfoSetStr(tr.inf, "Road.2Movie.SStrip", "0.12 3 6 3.25");
    ASSERT_GE(tr.read(), 0) << lastError(tr.road);
    tRoad *road = tr.road;
    EXPECT_EQ(road->digPtsMinDist, 0.5);
    EXPECT_EQ(road->digOptions & 1, 1);
    EXPECT_EQ(road->useSlope, 0);
    EXPECT_EQ(road->useElev, 1);
    EXPECT_EQ(road->digSmooth[2], 3.0);
    EXPECT_EQ(RoadGetJunctionCount(road), 0);
    tRefLine *line = lineOf(road, RoadLinkIdGetLinkObjId(road, 0));
    tRoadItemList &marks = line->items[ROAD_ITEMS_ROADMARKING];
    ASSERT_EQ(marks.count, 3);
    int solid = 0, broken = 0;
    for (int i = 0; i < marks.count; ++i) {
        const tRoadRoadMarking &m = reinterpret_cast<tRoadSensorObj *>(marks.items[i])->p.marking;
        EXPECT_EQ(m.s1Ref, 1);
        if (m.lineType == 1) {
            ++solid;
            EXPECT_EQ(m.width, 0.15);
        } else {
            ++broken;
            EXPECT_EQ(m.t, m.tRef == 1 ? -3.25 : 3.25);
        }
    }
    EXPECT_EQ(solid, 1);
    EXPECT_EQ(broken, 2);
    // An open road: "Route" stays open, "ReverseRoute" runs the other way.
    EXPECT_FALSE(RoadRouteClosed(road, tr.route(0)->routeId, nullptr, nullptr));
    auto *sec = reinterpret_cast<tRoadRouteSection *>(tr.route(1)->sections.elems[0]);
    EXPECT_EQ(sec->forward, 0);

    TestRun none;
    none.definition({"FileIdent KVTRoad 4.5", "Straight 100"});
    InfoSetStr(none.inf, "Road.2Movie.MStrip", "0 3 6");
    ASSERT_GE(none.read(), 0);
    tRefLine *l2 = lineOf(none.road, RoadLinkIdGetLinkObjId(none.road, 0));
    EXPECT_TRUE(!l2->items || l2->items[ROAD_ITEMS_ROADMARKING].count == 0);
}

TEST(RoadReadDef, RefusedDefinitions)
{
    TestRun missing;
    EXPECT_EQ(missing.read(), -1);
    EXPECT_TRUE(anyError(missing.road, "test run holds no road"));
    TestRun empty;
    empty.definition({});
    EXPECT_EQ(empty.read(), -1);
    EXPECT_TRUE(anyError(empty.road, "'Road.Definition' of the test run holds no road: a text block"));
    TestRun noLink;
    noLink.definition({"FileIdent KVTRoad 4.5", "Cylinder 1 2 3"});
    EXPECT_EQ(noLink.read(), -9);
    EXPECT_TRUE(anyError(noLink.road, "'Road.Definition' of the test run holds no road segment"));
    TestRun badVersion;
    badVersion.definition({"FileIdent KVTRoad 4.4", "Straight"});
    EXPECT_EQ(badVersion.read(), -35);
    EXPECT_TRUE(anyError(badVersion.road, "'Road.Definition' of the test run: no line 'FileIdent KVTRoad 4.5'"));
    // A value that is no finite number was taken as missing, the segment then the default 100 m long.
    for (const char *line : {"Straight nan", "TurnLeft 50 inf", "Straight 10 nan"}) {
        TestRun notFinite;
        notFinite.definition({"FileIdent KVTRoad 4.5", "Straight 20", line});
        EXPECT_LT(notFinite.read(), 0) << line;
        EXPECT_TRUE(anyError(notFinite.road, "line 3: '")) << line << ": " << lastError(notFinite.road);
        EXPECT_TRUE(anyError(notFinite.road, "' of the '" + std::string(line).substr(0, std::string(line).find(' ')) +
                                                 "' line is no finite number"))
            << lastError(notFinite.road);
    }
}

TEST(RoadReadDef, LoopWithoutJunctionIsFoundClosedAlongTheRoute)
{
    // Without an elevation profile the road gets no junction; the route still runs into its own
    // start, found by searching just behind its end.
    TestRun tr;
    tr.definition({"FileIdent KVTRoad 4.5", "Straight 50", "TurnLeft 20 90", "Straight 50", "TurnLeft 20 90",
                   "Straight 50", "TurnLeft 20 90", "Straight 50", "TurnLeft 20 90"});
    ASSERT_GE(tr.read(), 0) << lastError(tr.road);
    EXPECT_EQ(RoadGetJunctionCount(tr.road), 0);
    double start = -1.0, length = -1.0;
    ASSERT_EQ(RoadRouteClosed(tr.road, tr.route(0)->routeId, &start, &length), 1);
    EXPECT_NEAR(start, 0.01, 1e-3);
    EXPECT_NEAR(start + length, tr.route(0)->length, 1e-9);
}

TEST(RoadReadDef, DefinitionNamingARoadFile)
{
    std::string file = scratchFile("road.rd6", "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                                               "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 70\n");
    TestRun tr;
    tr.definition({"FileIdent KVTRoad 4.5", "DigRoad " + file, "Straight 10"});
    EXPECT_EQ(tr.read(), 0) << lastError(tr.road);
    EXPECT_EQ(RoadDefIs45(tr.road), 0);
    EXPECT_EQ(RoadGetNumOfRoutes(tr.road), 0);
    EXPECT_NEAR(RoadGetLinkLength(tr.road, RoadLinkIdGetLinkObjId(tr.road, 0)), 70.0, 1e-9);
}
