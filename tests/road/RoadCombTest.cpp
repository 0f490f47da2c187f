// Item combs over placed objects, x/y-sorted item lists, the (s, t) extent of placed objects and
// the placement of markers with the marker comb of a link.
#include "RoadTestNet.h"

#include <cmath>

namespace {

// Starts from a zeroed head, so fields not set here are 0, and uses -1 for both ids, leaving the
// item tied to no object.
tRoadItemHead item(double s0, double s1, int active = 1)
{
    tRoadItemHead h{};
    h.sMin = s0;
    h.sMax = s1;
    h.active = active;
    h.objId = -1;
    h.refId = -1;
    return h;
}

struct CellWant {
    double s0, s1;
    // Expected entries in comb order. Across the cases below, flag 1 marks the cell where an item
    // starts and 2 the cell where it ends, so an item filling exactly one cell has 3.
    std::vector<std::pair<int, unsigned>> entries; // item index, flags
};

// Entries are matched by address, so items must hold the very heads that were added to the list. A
// failed ASSERT leaves only this helper; the calling test carries on and still deletes the comb.
void expectComb(const tRoadCombTooth *comb, int count, const std::vector<tRoadItemHead *> &items,
                const std::vector<CellWant> &want)
{
    ASSERT_EQ(count, static_cast<int>(want.size()));
    for (int c = 0; c < count; ++c) {
        EXPECT_NEAR(comb[c].s0, want[c].s0, 1e-12) << c;
        EXPECT_NEAR(comb[c].s1, want[c].s1, 1e-12) << c;
        // Stops before the inner loop could read entries the cell does not have.
        ASSERT_EQ(comb[c].count, static_cast<int>(want[c].entries.size())) << c;
        for (size_t e = 0; e < want[c].entries.size(); ++e) {
            EXPECT_EQ(comb[c].entries[e].object, items[want[c].entries[e].first]) << c << " " << e;
            EXPECT_EQ(comb[c].entries[e].flags, want[c].entries[e].second) << c << " " << e;
        }
    }
}

// The range is passed through unchecked, so a reversed one can be built on purpose.
tRoadMarkerDrvSpeed speedMarker(double s0, double s1, int direction)
{
    tRoadMarkerDrvSpeed m{};
    m.s0 = s0;
    m.s1 = s1;
    m.tRef = 100;
    m.direction = direction;
    m.speed = 20.0;
    return m;
}

} // namespace

TEST(RoadItemComb, CellsCutAtEveryStartAndEnd)
{
    tRoadItemHead a = item(2, 5);
    tRoadItemList list{};
    roadItemListAddItem(&list, &a);
    int n = 0;
    tRoadCombTooth *comb = roadCreateItemComb(&list, &n, 10.0);
    // The cells cover 0 to 10 without gaps: one item from 2 to 5 gives an empty cell, a full one
    // and another empty one.
    expectComb(comb, n, {&a}, {{0, 2, {}}, {2, 5, {{0, 3u}}}, {5, 10, {}}});
    roadDeleteItemComb(comb, n);

    tRoadItemHead b = item(1, 4), c = item(3, 6);
    tRoadItemList two{};
    roadItemListAddItem(&two, &b);
    roadItemListAddItem(&two, &c);
    comb = roadCreateItemComb(&two, &n, 10.0);
    // Cuts at 1, 3, 4 and 6 give five cells. In the cell from 3 to 4 both items are present: b
    // ends there (2) and c starts there (1).
    expectComb(comb, n, {&b, &c},
               {{0, 1, {}}, {1, 3, {{0, 1u}}}, {3, 4, {{0, 2u}, {1, 1u}}}, {4, 6, {{1, 2u}}}, {6, 10, {}}});
    roadDeleteItemComb(comb, n);

    // An inactive item is passed over; an item starting at or beyond the length is not listed;
    // after a gap the next item's end is clipped to the length.
    tRoadItemHead off = item(0, 3, 0), first = item(5, 7), late = item(8, 14), beyond = item(12, 13);
    tRoadItemList mixed{};
    for (tRoadItemHead *it : {&off, &first, &late, &beyond})
        roadItemListAddItem(&mixed, it);
    comb = roadCreateItemComb(&mixed, &n, 10.0);
    // Index 1 is late, which gets flag 1 but not 2 because its real end lies past the length. The
    // inactive item makes no cut at 3.
    expectComb(comb, n, {&first, &late}, {{0, 5, {}}, {5, 7, {{0, 3u}}}, {7, 8, {}}, {8, 10, {{1, 1u}}}});
    // The clipping is written back into the caller's item, not just into the comb.
    EXPECT_EQ(late.sMax, 10.0);
    roadDeleteItemComb(comb, n);

    tRoadItemList none{};
    tRoadItemHead idle = item(1, 2, 0);
    roadItemListAddItem(&none, &idle);
    // With no active item there is no comb at all, rather than one empty cell from 0 to 10. The
    // count is reset too, as n still held 4 from the comb before.
    EXPECT_EQ(roadCreateItemComb(&none, &n, 10.0), nullptr);
    EXPECT_EQ(n, 0);
    // Only the pointer arrays are on the heap; the items themselves are locals of the test.
    for (tRoadItemList *l : {&list, &two, &mixed, &none})
        free(l->items);
}

TEST(RoadItemComb, ItemListsSortStartsBeforeTheLine)
{
    // Objects reaching beyond the start of their line begin below 0; they are sorted like any.
    tRoadItemHead a = item(2, 5), b = item(-1, 1), c = item(-3, 0), d = item(-1, 2), e = item(-2, 1);
    tRoadItemList list{};
    for (tRoadItemHead *it : {&a, &b, &c, &d, &e})
        ASSERT_EQ(roadItemListAddItem(&list, it), 0);
    roadItemListResortItems(&list);
    std::vector<tRoadItemHead *> got(list.items, list.items + list.count);
    // Starts run -3, -2, -1, -1, 2. For the two at -1, b precedes d both by its smaller end and by
    // insertion, so this case does not tell which rule decides.
    EXPECT_EQ(got, (std::vector<tRoadItemHead *>{&c, &e, &b, &d, &a}));
    free(list.items);
}

TEST(RoadItemComb, XYListsSortByBothAxes)
{
    double pts[][2] = {{5, 1}, {1, 9}, {3, 3}, {3, 4}};
    tRoadXYItemList list{};
    for (auto &p : pts)
        ASSERT_EQ(roadXYItemListAddItem(&list, p, p), 0);
    ASSERT_EQ(list.count, 4);
    EXPECT_EQ(list.capacity, 10);
    // The list stores pointers to the rows of pts, so positions are checked by address.
    EXPECT_EQ(list.byX[0], pts[1]);
    EXPECT_EQ(list.byX[3], pts[0]);
    // Equal keys keep their insertion order.
    EXPECT_EQ(list.byX[1], pts[2]);
    EXPECT_EQ(list.byX[2], pts[3]);
    EXPECT_EQ(list.byY[0], pts[0]);
    EXPECT_EQ(list.byY[3], pts[1]);
    const double key[2] = {4.0, 5.0};
    // The result is the last index whose key is not above the searched one: x values 1, 3, 3, 5
    // searched for 4 give 2, and y values 1, 3, 4, 9 searched for 5 also give 2. An axis other
    // than 0 or 1 gives -1.
    EXPECT_EQ(roadGetXYItemListId(&list, key, 0), 2);
    EXPECT_EQ(roadGetXYItemListId(&list, key, 1), 2);
    EXPECT_EQ(roadGetXYItemListId(&list, key, 2), -1);
    roadXYItemListFree(&list);
}

TEST(RoadObjectExtent, ReferenceKindsAndModes)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    tLink *link = linkRec(road, linkId);
    // The second case measures from these distances: 10 + 5 = 15 for its start and 90 - 5 = 85 for
    // its end.
    link->node0.jEntryDist = 10.0;
    link->node1.jEntryDist = 90.0;
    tRoadItemHead placed = item(0, 0);
    int objId = roadAddObject(road, link->refLine->id, ROAD_OBJ_ROADMARKING, &placed, -1);
    const tRoadObj *obj = roadGetObjEntry(road, objId);
    struct Case {
        tRoadPlacement def;
        int refId;
        int startMode, endMode;
        int rv;
        double s0, t0, s1, t1;
    };
    int lsId = link->firstLS->id;
    int laneId = link->firstLS->left[0]->id;
    // In the first row the end offset counts back from the link end, 100 - 5 = 95, and t is 3.5 +
    // 0.5. A start of -5 is clamped to 0 in start mode 0 but refused in mode 1. Lane section and
    // lane references keep 1e-7 away from the ends and measure t from the lane middle at 1.75. The
    // lane row also shows that an end before the start is returned as it is, not swapped.
    const Case cases[] = {
        {{5, 5, 0.5, 0, 1, 1}, -1, 0, 1, 0, 5, 4.0, 95, 4.0},
        {{5, 5, 0, 2, 3, -1}, -1, 0, 1, 0, 15, -3.5, 85, -3.5},
        {{-5, 0, 0, 0, 1, 100}, -1, 0, 1, 0, 0, 0, 100, 0},
        {{-5, 0, 0, 0, 1, 100}, -1, 1, 1, -1, 0, 0, 0, 0},
        {{0, 0, 0, 0, 1, 2}, lsId, 0, 1, 0, 1e-7, 1.75, 100 - 1e-7, 1.75},
        {{2, 0, 0.25, 0, 0, 0}, laneId, 0, 1, 0, 2, 2.0, 1e-7, 2.0},
        {{0, 0, 0, 7, 1, 100}, -1, 3, 1, -1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        double st0[2] = {-1, -1}, st1[2] = {-1, -1};
        EXPECT_EQ(roadObjectGetST(road, obj, c.refId, &c.def, c.startMode, c.endMode, st0, st1), c.rv)
            << c.def.start << " " << c.def.startRef;
        // Rows expecting failure carry zeros only as filler, so the outputs are not compared.
        if (c.rv != 0)
            continue;
        EXPECT_NEAR(st0[0], c.s0, 1e-9);
        EXPECT_NEAR(st0[1], c.t0, 1e-9);
        EXPECT_NEAR(st1[0], c.s1, 1e-9);
        EXPECT_NEAR(st1[1], c.t1, 1e-9);
    }
    // placed goes out of scope before the road holder does, so the object is taken out while its
    // head still exists.
    roadDeleteObject(road, objId);
}

TEST(RoadMarkerPlacement, MarkersArePlacedAndCombed)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    tRoadMarkerDrvSpeed a = speedMarker(0, 10, 1), b = speedMarker(5, 20, 1);
    int aId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSPEED, &a);
    int bId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSPEED, &b);
    tRoadMarkerDrvPoint stop{};
    stop.s = 50.0;
    stop.tRef = 100;
    stop.direction = 0;
    int stopId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSTOP, &stop);
    tRoadMarkerEnvWind wind{};
    wind.s0 = 30;
    wind.s1 = 60;
    wind.direction = 1;
    int windId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_ENVWIND, &wind);
    tRoadMarkerDrvSpeed backwards = speedMarker(70, 60, 1);
    int badId = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSPEED, &backwards);
    // Adding accepts the reversed range from 70 to 60; it is RoadBuilderFinish that deactivates
    // the marker, with a message and still returning 0.
    ASSERT_GE(badId, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    auto marker = [&](int id) { return static_cast<tRoadMarker *>(roadGetObject(road, id, nullptr)); };
    EXPECT_EQ(marker(aId)->h.active, 1);
    EXPECT_EQ(marker(stopId)->h.active, 0);
    EXPECT_TRUE(
        anyMessage(road, 0, "marker " + std::to_string(stopId) + " ignored: invalid direction validity (0) defined"));
    EXPECT_EQ(marker(badId)->h.active, 0);
    EXPECT_TRUE(anyMessage(road, 0, "marker " + std::to_string(badId) + " ('DrvSpeed') ignored: invalid definition"));
    // A wind marker on the right side stands half a metre outside the right border.
    tRoadMarker *w = marker(windId);
    EXPECT_EQ(w->h.active, 1);
    EXPECT_NEAR(w->tPlaced, -4.0, 1e-12);
    EXPECT_NEAR(w->h.pos[0], 30.0, 1e-12);
    EXPECT_NEAR(w->h.pos[1], -4.0, 1e-12);
    EXPECT_NEAR(w->normal[2], 1.0, 1e-12);

    // Forward-valid speed ranges of one type do not overlap in the comb.
    const tLink *link = linkRec(road, linkId);
    ASSERT_NE(link->markerComb, nullptr);
    // a ran from 0 to 10 and b starts at 5, so the earlier marker's own end is cut back to 5.
    EXPECT_EQ(marker(aId)->h.sMax, 5.0);
    const tRoadCombTooth *comb = link->markerComb;
    // Guards the fixed cell indices used below.
    ASSERT_GE(link->nMarkerComb, 4);
    EXPECT_EQ(comb[0].s0, 0.0);
    EXPECT_EQ(comb[0].s1, 5.0);
    EXPECT_EQ(comb[0].count, 1);
    // The mask has one bit per marker type, shifted by the type's own index and not by the object
    // kind passed to RoadAddMarker.
    EXPECT_EQ(comb[0].mask, 1 << ROAD_MARKER_DRVSPEED);
    EXPECT_EQ(comb[1].s0, 5.0);
    EXPECT_EQ(comb[1].entries[0].object, &marker(bId)->h);
    EXPECT_NEAR(comb[link->nMarkerComb - 1].s1, 100.0, 1e-12);

    tRoadObjInfo info{};
    ASSERT_EQ(RoadObjectGetInfo(road, windId, &info), 0);
    EXPECT_NEAR(info.s, 30.0, 1e-12);
    EXPECT_NEAR(info.dir[0], 1.0, 1e-12);
    double xy[2];
    ASSERT_EQ(RoadGetObjectXY(road, windId, xy, 0.0), 0);
    EXPECT_NEAR(xy[1], -4.0, 1e-12);

    // The same ranges starting together: the first, listed first, gives way completely.
    RoadHolder h2;
    int second = addLanedLink(h2.get(), 100.0);
    tRoadMarkerDrvSpeed c = speedMarker(0, 10, 1), d = speedMarker(0, 20, 1);
    // Cutting c back to the start of d leaves it the empty range from 0 to 0, so it ends up
    // inactive.
    int cId = RoadAddMarker(h2.get(), second, ROAD_OBJ_MARKER_DRVSPEED, &c);
    RoadAddMarker(h2.get(), second, ROAD_OBJ_MARKER_DRVSPEED, &d);
    ASSERT_EQ(RoadBuilderFinish(h2.get()), 0);
    EXPECT_EQ(static_cast<tRoadMarker *>(roadGetObject(h2.get(), cId, nullptr))->h.active, 0);
    // Starting from -1 proves that the call itself writes the 0 when it returns no comb.
    int n = -1;
    EXPECT_EQ(roadCreateMarkerComb(h2.get(), second, 0, &n), nullptr);
    EXPECT_EQ(n, 0);
}
