// Lane, user and connection paths and driving paths: a lane path's range, direction and width
// toggles, connection paths across a junction (made once), the in- and out-lists kept right when
// a lane section is split, user paths through their nodes, and the stretches of a driving path.
#include "RoadRouteNet.h"

#include <algorithm>

namespace {

constexpr double tol = 1e-9;

tLanePath *lanePathRec(tRoad *road, int id)
{
    return static_cast<tLanePath *>(roadGetObject(road, id, nullptr));
}

tConPath *conPathRec(tRoad *road, int id)
{
    return static_cast<tConPath *>(roadGetObject(road, id, nullptr));
}

std::vector<int> idsOf(const tRoadPathList &list)
{
    std::vector<int> ids;
    for (int i = 0; i < list.count; ++i)
        ids.push_back(list.entries[i].pathId);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A road whose lanes get their lane paths and whose junctions get connection paths.
struct PathRoad {
    RoadHolder h;
    tRoad *road = h.get();
    PathRoad() { roadUseNewFeat(road); }
};

TEST(RoadLanePath, FollowsItsLaneAndTogglesWhereTheLaneIsTooNarrow)
{
    PathRoad p;
    tRoad *road = p.road;
    int link = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100.0);
    RoadAddSegment(road, link, &seg, -1);
    tLaneSection *ls = linkRec(road, link)->firstLS;
    // A second right lane narrowing linearly from 3.5 m to 1 m at s = 50 and back: 2 m wide
    // exactly at s = 30 and s = 70.
    tRoadNode1D mid{50.0, 1.0, ROAD_NOVALUE, ROAD_NOVALUE, ROAD_NOVALUE, 0, ROAD_NODE1D_LINEAR};
    tRoadLane narrowing{3.5, 3.5, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 1, &mid};
    int narrowLane = RoadAddLane(road, ls->id, 1, &narrowing, -1);
    // A border strip 2 m wide, tested the other way round against 2 m.
    tRoadLane strip{2.0, 2.0, 0, ROAD_LANE_BORDER, 0, 0, 0, 0, nullptr};
    int stripLane = RoadAddLane(road, ls->id, 0, &strip, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tRoadLanePath def{};
    ASSERT_EQ(RoadGetLanePath(road, ls->left[0]->lanePathId, &def), 0);
    EXPECT_EQ(def.param[0], 10.0);
    EXPECT_EQ(def.wMin, 2.0);

    // Keeping right: right lanes run along s, left lanes against it.
    const tLanePath *right = lanePathRec(road, ls->right[0]->lanePathId);
    const tLanePath *left = lanePathRec(road, ls->left[0]->lanePathId);
    EXPECT_EQ(right->start, 0.0);
    EXPECT_EQ(right->end, 100.0);
    EXPECT_EQ(right->flags, ROAD_LANEPATH_ALONG | ROAD_LANEPATH_ATLEAST | ROAD_LANEPATH_STARTHOLDS);
    EXPECT_EQ(right->nToggles, 0);
    EXPECT_EQ(left->start, 100.0);
    EXPECT_EQ(left->end, 0.0);
    double xy[2], dir[2];
    ASSERT_EQ(roadLanePathS2XY(road, left->id, 0, xy, dir, 10.0), 0);
    EXPECT_NEAR(xy[0], 90.0, tol);
    EXPECT_NEAR(xy[1], 1.75, tol);
    EXPECT_NEAR(dir[0], -1.0, tol);
    // Keeping to the centre the left lanes run against s too, and so does their direction.
    RoadSetPathMode(road, 0);
    ASSERT_EQ(roadUpdateLanePathGeo(road, left->id), 0);
    ASSERT_EQ(roadLanePathS2XY(road, left->id, 0, xy, dir, 10.0), 0);
    EXPECT_NEAR(dir[0], -1.0, tol);
    RoadSetPathMode(road, -1);
    double linkS = 0.0, pathS = 0.0;
    ASSERT_EQ(roadLanePathS2LinkS(road, left->id, 1, &linkS, 10.0), 0);
    EXPECT_EQ(linkS, 10.0);
    ASSERT_EQ(roadLinkS2LanePathS(road, left->id, 1, &pathS, linkS), 0);
    EXPECT_EQ(pathS, 10.0);
    EXPECT_EQ(roadLanePathS2LinkS(road, left->id, 0, &linkS, 100.1), -1);

    // Too narrow from just after 30 m; exactly 2 m wide at 70 m passes again.
    const tLanePath *narrow = lanePathRec(road, linkRec(road, link)->firstLS->right[1]->lanePathId);
    ASSERT_EQ(narrow->nToggles, 2);
    EXPECT_NEAR(narrow->toggles[0], 30.2, 1e-6);
    EXPECT_NEAR(narrow->toggles[1], 70.0, 1e-6);
    EXPECT_TRUE(narrow->flags & ROAD_LANEPATH_STARTHOLDS);
    const tLanePath *border =
        lanePathRec(road, static_cast<tLane *>(roadGetObject(road, stripLane, nullptr))->lanePathId);
    EXPECT_EQ(border->wMin, 0.25);
    EXPECT_EQ(border->flags & (ROAD_LANEPATH_ATLEAST | ROAD_LANEPATH_STARTHOLDS), 0u);
    (void)narrowLane;

    // A new minimum width is taken at the next update.
    tRoadLanePath tight{{10.0, 0.1, 0.1}, 0.5};
    ASSERT_EQ(RoadSetLanePath(road, narrow->id, &tight), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(narrow->nToggles, 0);
    // A lane has one lane path: adding another overwrites it.
    EXPECT_EQ(roadAddLanePath(road, ls->right[1]->id, &def, -1), narrow->id);
    EXPECT_EQ(narrow->wMin, 2.0);
    EXPECT_EQ(roadAddLanePath(road, ls->right[1]->id, &def, narrow->id + 1000), -1);
    EXPECT_EQ(RoadGetLanePath(road, link, &def), -7);
}

TEST(RoadLanePath, SectionOutsideItsLinkIsFlagged)
{
    PathRoad p;
    StarNet t = buildStar(p.road, {180.0, 0.0});
    // The link proper begins 10 m from the knot: a section over the first 5 m lies outside it.
    tRoadLaneSection second{5.0};
    ASSERT_GE(RoadAddLaneSection(p.road, t.links[1], &second), 0);
    ASSERT_EQ(RoadBuilderFinish(p.road), 0) << lastError(p.road);
    const tLaneSection *ls = linkRec(p.road, t.links[1])->firstLS;
    double start, end;
    for (const tLane *lane : {ls->left[0], ls->right[0], ls->next->right[0]}) {
        const tLanePath *path = lanePathRec(p.road, lane->lanePathId);
        bool outside = lane != ls->next->right[0];
        EXPECT_EQ((path->flags & ROAD_LANEPATH_OUTSIDE) != 0, outside);
        EXPECT_EQ(roadLanePathGetLinkSRange(p.road, path->id, &start, &end), outside ? -1 : 0);
    }
    EXPECT_EQ(start, 10.0); // clamped to the link proper
    EXPECT_EQ(end, 50.0);
}

// A T junction whose west link ends at it (reversed after building), with connection paths.
struct TPaths : PathRoad {
    StarNet t = buildStar(road, {180.0, 0.0, 90.0});
    TPaths()
    {
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        EXPECT_EQ(RoadLinkReverse(road, t.links[0]), 0);
        RoadBuilderFinish(road);
    }
    tLaneSection *ls(int slot) const { return linkRec(road, t.links[slot])->firstLS; }
    int rightPath(int slot) const { return ls(slot)->right[0]->lanePathId; }
    int leftPath(int slot) const { return ls(slot)->left[0]->lanePathId; }
    tJunc *junc() const { return juncRec(road, t.junc); }
};

TEST(RoadConPath, JunctionsGetOneConnectionPathPerLanePair)
{
    TPaths p;
    tJunc *junc = p.junc();
    // Every arm to every other: one incoming and one outgoing driving lane each.
    ASSERT_EQ(junc->nConPaths, 6);
    EXPECT_EQ(RoadJunctionAutoConPath(p.road, p.t.junc), 0);
    EXPECT_EQ(junc->nConPaths, 6);
    EXPECT_EQ(RoadJunctionAutoConPath(p.road, p.t.links[0]), -7);
    // West (right lane, arriving) to north (right lane, leaving).
    int westIn = p.rightPath(0), northOut = p.rightPath(2);
    tRoadConPath def{0.0, 0.0, 1.0, 1.0, 1.0, 2.0, 1, 0, westIn, northOut, 31};
    int id = roadAddConPath(p.road, p.t.junc, &def, -1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(junc->nConPaths, 6); // the same connection is not made twice
    const tConPath *con = conPathRec(p.road, id);
    EXPECT_NEAR(con->x[0], -10.0, tol);
    EXPECT_NEAR(con->y[0], -1.75, tol);
    EXPECT_NEAR(con->length, std::hypot(11.75, 11.75), tol);
    EXPECT_NEAR(horner3(con->x, con->length), 1.75, tol);
    EXPECT_NEAR(horner3(con->y, con->length), 10.0, tol);
    EXPECT_EQ(idsOf(lanePathRec(p.road, westIn)->out).size(), 2u);
    EXPECT_EQ(idsOf(con->in), std::vector<int>{westIn});
    EXPECT_EQ(idsOf(con->out), std::vector<int>{northOut});
    tRoadConPath back{};
    ASSERT_EQ(RoadGetConPath(p.road, id, &back), 0);
    EXPECT_EQ(back.fromId, westIn);
    EXPECT_EQ(back.flags, 31);
    // Other tangent factors make another path; its from-path going takes it along.
    def.fac0 = 2.0;
    int other = roadAddConPath(p.road, p.t.junc, &def, -1);
    EXPECT_NE(other, id);
    EXPECT_EQ(junc->nConPaths, 7);
    EXPECT_EQ(roadAddConPath(p.road, p.t.links[0], &def, -1), -1); // parent not a junction
    // Deleting a lane path deletes the connection paths listed at its ends; one not listed
    // yet goes with the next update.
    roadDeleteLanePath(p.road, westIn);
    EXPECT_EQ(p.ls(0)->right[0]->lanePathId, -1);
    EXPECT_EQ(RoadGetObjectType(p.road, id), -1);
    EXPECT_EQ(RoadGetObjectType(p.road, other), ROAD_OBJ_CONPATH);
    ASSERT_EQ(RoadBuilderFinish(p.road), 0);
    EXPECT_EQ(RoadGetObjectType(p.road, other), -1);
    EXPECT_EQ(junc->nConPaths, 4);
}

TEST(RoadConPath, SplittingALaneSectionKeepsTheListsRight)
{
    TPaths p;
    int rightOld = p.rightPath(0), leftOld = p.leftPath(0);
    std::vector<int> leaving = idsOf(lanePathRec(p.road, rightOld)->out);
    std::vector<int> arriving = idsOf(lanePathRec(p.road, leftOld)->in);
    ASSERT_EQ(leaving.size(), 2u);
    ASSERT_EQ(arriving.size(), 2u);
    // Lanes of a new section copy the lanes before it in mode 1; the junction end moves to it.
    RoadSetMode(p.road, 1);
    tRoadLaneSection split{20.0};
    ASSERT_GE(RoadAddLaneSection(p.road, p.t.links[0], &split), 0);
    ASSERT_EQ(RoadBuilderFinish(p.road), 0) << lastError(p.road);
    const tLaneSection *second = p.ls(0)->next;
    int rightNew = second->right[0]->lanePathId, leftNew = second->left[0]->lanePathId;
    const tLanePath *ro = lanePathRec(p.road, rightOld), *rn = lanePathRec(p.road, rightNew);
    const tLanePath *lo = lanePathRec(p.road, leftOld), *ln = lanePathRec(p.road, leftNew);
    // Along s: old -> new -> the connection paths that leave the junction.
    EXPECT_EQ(idsOf(ro->out), std::vector<int>{rightNew});
    EXPECT_EQ(idsOf(rn->in), std::vector<int>{rightOld});
    EXPECT_EQ(idsOf(rn->out), leaving);
    for (int con : leaving)
        EXPECT_EQ(conPathRec(p.road, con)->fromId, rightNew);
    // Against s: the connection paths that arrive -> new -> old.
    EXPECT_EQ(idsOf(ln->in), arriving);
    EXPECT_EQ(idsOf(ln->out), std::vector<int>{leftOld});
    EXPECT_EQ(idsOf(lo->in), std::vector<int>{leftNew});
    for (int con : arriving)
        EXPECT_EQ(conPathRec(p.road, con)->toId, leftNew);
    EXPECT_EQ(ro->end, 20.0);
    EXPECT_EQ(rn->start, 20.0);
    EXPECT_EQ(rn->end, 40.0);
}

TEST(RoadUserPath, RunsThroughItsNodes)
{
    RoadHolder h;
    tRoad *road = h.get();
    int link = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100.0);
    RoadAddSegment(road, link, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tRoadUserPath def{{1.0, 2.0}};
    int path = RoadAddUserPath(road, link, &def);
    ASSERT_GE(path, 0);
    EXPECT_EQ(RoadAddUserPath(road, path, &def), -1); // not on a link
    int rightLane = linkRec(road, link)->firstLS->right[0]->id;
    struct Case {
        tRoadPathNode def;
        double linkS, t;
    } cases[] = {
        {{10.0, 1.0, 0.0, 2, link}, 10.0, 1.0},                 // from the link's start
        {{5.0, 1.0, 0.0, 3, link}, 95.0, 1.0},                  // 5 m before the link's end
        {{50.0, 0.5, ROAD_NOVALUE, 0, rightLane}, 50.0, -1.25}, // on the right lane, 0.5 m left
    };
    std::vector<int> nodes;
    for (const Case &c : cases) {
        int id = RoadAddPathNode(road, path, &c.def);
        ASSERT_GE(id, 0);
        nodes.push_back(id);
        const auto *node = static_cast<const tPathNode *>(roadGetObject(road, id, nullptr));
        EXPECT_NEAR(node->h.s, c.linkS, tol);
        EXPECT_NEAR(node->t, c.t, tol);
        tRoadPathNode back{};
        ASSERT_EQ(RoadGetPathNode(road, id, &back), 0);
        EXPECT_EQ(back.s, c.def.s);
        EXPECT_EQ(back.sMode, c.def.sMode);
    }
    tRoadPathNode bad{0.0, 0.0, ROAD_NOVALUE, 2, rightLane}; // lanes know s modes 0 and 1
    EXPECT_EQ(RoadAddPathNode(road, path, &bad), -1);
    ASSERT_EQ(roadUpdateUserPathGeo(road, path), 0);
    double xy[2], dir[2];
    ASSERT_EQ(roadUserPathS2XY(road, path, 0, xy, dir, 0.0), 0);
    EXPECT_NEAR(xy[0], 10.0, tol);
    EXPECT_NEAR(xy[1], 1.0, tol);
    ASSERT_EQ(roadUserPathS2XY(road, path, 1, xy, dir, 0.0), 0);
    EXPECT_NEAR(xy[0], 95.0, tol);
    ASSERT_EQ(roadUserPathS2XY(road, path, 0, xy, dir, 40.0), 0);
    EXPECT_NEAR(xy[1], -1.25, tol);
    EXPECT_NEAR(std::hypot(dir[0], dir[1]), 1.0, tol);
    EXPECT_EQ(roadUserPathS2XY(road, path, 0, xy, dir, 86.0), -1);
    // A node moved by its definition takes its place at the next update; a deleted one goes.
    tRoadPathNode moved{20.0, 1.0, 0.0, 2, link};
    ASSERT_EQ(RoadSetPathNode(road, nodes[0], &moved), 0);
    EXPECT_EQ(RoadDeletePathNode(road, nodes[1]), 0);
    ASSERT_EQ(roadUpdateUserPathGeo(road, path), 0);
    ASSERT_EQ(roadUserPathS2XY(road, path, 0, xy, dir, 0.0), 0);
    EXPECT_NEAR(xy[0], 20.0, tol);
    ASSERT_EQ(roadUserPathS2XY(road, path, 1, xy, dir, 0.0), 0);
    EXPECT_NEAR(xy[0], 50.0, tol);
    EXPECT_EQ(RoadGetPathNode(road, nodes[1], &moved), -7);
}

TEST(RoadDrvPath, StretchesChainThePaths)
{
    TPaths p;
    int westIn = p.rightPath(0), northOut = p.rightPath(2);
    tRoadConPath def{0.0, 0.0, 1.0, 1.0, 1.0, 2.0, 1, 0, westIn, northOut, 31};
    int con = roadAddConPath(p.road, p.t.junc, &def, -1);
    // A user path on the north link and a connection path leaving it 2 m before its last node.
    tRoadUserPath udef{{0.0, 0.0}};
    int user = roadAddUserPath(p.road, p.t.links[2], &udef, -1);
    tRoadPathNode n0{12.0, -1.0, ROAD_NOVALUE, 0, p.t.links[2]}, n1{42.0, -1.0, ROAD_NOVALUE, 0, p.t.links[2]};
    RoadAddPathNode(p.road, user, &n0);
    RoadAddPathNode(p.road, user, &n1);
    tRoadConPath fromUser{2.0, 0.0, 1.0, 1.0, 1.0, 2.0, 1, 0, user, p.leftPath(0), 31};
    int con2 = roadAddConPath(p.road, p.t.junc, &fromUser, -1);
    ASSERT_GE(con2, 0);

    // A user path on the west link from 15 m to 30 m: a lane path gives way to it where it
    // begins and takes over where it ends.
    int side = roadAddUserPath(p.road, p.t.links[0], &udef, -1);
    tRoadPathNode s0{15.0, -2.0, ROAD_NOVALUE, 0, p.t.links[0]}, s1{30.0, -2.0, ROAD_NOVALUE, 0, p.t.links[0]};
    RoadAddPathNode(p.road, side, &s0);
    RoadAddPathNode(p.road, side, &s1);

    struct Case {
        std::vector<int> paths;
        std::vector<std::pair<double, double>> stretches;
    } cases[] = {
        {{northOut}, {{0.0, 40.0}}},
        {{westIn, con, northOut}, {{0.0, 40.0}, {0.0, std::hypot(11.75, 11.75)}, {0.0, 40.0}}},
        {{user, con2}, {{0.0, 28.0}, {0.0, -1.0}}},
        {{westIn, side, westIn}, {{0.0, 15.0}, {0.0, 15.0}, {30.0, 40.0}}},
    };
    for (const Case &c : cases) {
        int route = roadAddRoute(p.road, -1);
        int drv = roadRouteAddDrvPath(p.road, route, -1);
        for (int path : c.paths)
            ASSERT_EQ(RoadAddPath2DrvPath(p.road, drv, path), 0);
        ASSERT_EQ(RoadBuilderFinish(p.road), 0) << lastError(p.road);
        const tDrvPath *chain = routeRec(p.road, route)->drvPath;
        ASSERT_EQ(chain->count, static_cast<int>(c.paths.size()));
        double total = 0.0;
        for (size_t i = 0; i < c.paths.size(); ++i) {
            const tDrvPathElem &e = chain->elems[i];
            double to = c.stretches[i].second < 0.0 ? conPathRec(p.road, con2)->length : c.stretches[i].second;
            EXPECT_NEAR(e.s, total, tol) << i;
            EXPECT_NEAR(e.from, c.stretches[i].first, tol) << i;
            EXPECT_NEAR(e.to, to, 1e-9) << i;
            total += e.to - e.from;
        }
        EXPECT_NEAR(chain->length, total, tol);
        EXPECT_NEAR(routeRec(p.road, route)->length, total, tol);
    }
    int route = roadAddRoute(p.road, -1);
    int drv = roadRouteAddDrvPath(p.road, route, -1);
    EXPECT_EQ(RoadAddPath2DrvPath(p.road, drv, p.t.links[0]), -7);
    EXPECT_EQ(lastError(p.road), "adding path to driving path: invalid path object type (40)");
    EXPECT_EQ(RoadAddPath2DrvPath(p.road, route, westIn), -7);
    ASSERT_EQ(RoadAddPath2DrvPath(p.road, drv, westIn), 0);
    int *ids = nullptr;
    EXPECT_EQ(RoadDrvPathGetPossibleOutPaths(p.road, drv, &ids), 2);
    free(ids);
    EXPECT_EQ(RoadDrvPathGetPossibleInPaths(p.road, drv, &ids), 0);
    EXPECT_EQ(ids, nullptr);
}

} // namespace
