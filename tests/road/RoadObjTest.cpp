// Object-id registry: requested and automatic ids, id reuse, the id check with its messages,
// update marks walking to dependants, change marks, and the id queries.
#include "RoadTestNet.h"

#include <cstdlib>
#include <vector>

namespace {

// Supplies distinct record addresses for tests that need only a registered pointer and not a real
// record.
int dummy[64];

// Runs an id-list call and takes over the array it hands out.
template <typename Call> std::vector<int> idsOf(Call call)
{
    int *ids = nullptr;
    int n = call(&ids);
    std::vector<int> out;
    // An error and an empty list both end up as an empty vector; tests that must tell them apart
    // call the function directly.
    if (n > 0 && ids)
        out.assign(ids, ids + n);
    // The array belongs to the caller. Freeing null does nothing, so no case has to be excluded.
    free(ids);
    return out;
}

TEST(RoadObjRegistry, TreeGetsRequestedAndAutomaticIds)
{
    RoadHolder h;
    tRoad *road = h.get();
    EXPECT_EQ(RoadGetObjectType(road, 0), -1);
    ASSERT_EQ(roadAddObject(road, -1, ROAD_OBJ_JUNC, &dummy[0], 100), 100);
    // The table grows in powers of two: id 100 needs 128 slots.
    EXPECT_EQ(road->objCapacity, 128);
    EXPECT_EQ(RoadGetMaxUsedObjectId(road), 100);
    int arm = roadAddObject(road, 100, ROAD_OBJ_JARM, &dummy[1], -1);
    // Automatic ids take the first free slot and do not continue after the highest id, so 0
    // follows 100 here.
    EXPECT_EQ(arm, 0);
    int arm2 = roadAddObject(road, 100, ROAD_OBJ_JARM, &dummy[2], -1);
    int arm3 = roadAddObject(road, 100, ROAD_OBJ_JARM, &dummy[3], -1);
    EXPECT_EQ(arm2, 1);
    EXPECT_EQ(arm3, 2);
    EXPECT_EQ(RoadGetObjectCount(road), 4);

    int parentType = 0;
    EXPECT_EQ(RoadGetParentObjectId(road, arm3, &parentType), 100);
    EXPECT_EQ(parentType, ROAD_OBJ_JUNC);
    EXPECT_EQ(RoadGetParentObjectType(road, arm), ROAD_OBJ_JUNC);
    // An object at the top has no parent, which is reported as -1.
    EXPECT_EQ(RoadGetParentObjectId(road, 100, nullptr), -1);
    tRoadObj *junc = roadGetObjEntry(road, 100);
    EXPECT_EQ(junc->nChildren, 3);
    // Child slots are allocated ahead of need, so the capacity may exceed the number of children.
    EXPECT_EQ(junc->childCapacity, 4);

    // Taken id, unknown type: refused without change.
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_LINK, &dummy[4], 100), -1);
    // 77 is not a known object type. Neither refusal may leave a half-made entry, hence the counts
    // below.
    EXPECT_EQ(roadAddObject(road, -1, 77, &dummy[4], -1), -1);
    EXPECT_EQ(RoadGetObjectCount(road), 4);
    EXPECT_EQ(RoadGetMaxUsedObjectId(road), 100);

    // A removed child leaves a slot that the next child takes.
    roadDeleteObject(road, arm2);
    // nChildren counts children, not slots. The array is not closed up after a removal, so a loop
    // over it has to cover the capacity and skip null.
    EXPECT_EQ(junc->nChildren, 2);
    EXPECT_EQ(junc->children[1], nullptr);
    int arm4 = roadAddObject(road, 100, ROAD_OBJ_JARM, &dummy[5], -1);
    EXPECT_EQ(arm4, 1);
    EXPECT_EQ(junc->children[1], roadGetObjEntry(road, arm4));
    // Id 101 lies inside the table but is unused, and -3 lies outside; both answer -1.
    EXPECT_EQ(RoadGetObjectType(road, 101), -1);
    EXPECT_EQ(RoadGetObjectType(road, -3), -1);
}

TEST(RoadObjRegistry, DeletedIdsAreReusedFromTheFirstFreeId)
{
    RoadHolder h;
    tRoad *road = h.get();
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[i], -1), i);
    // Set by hand so that the reset by the deletion is visible.
    road->valid = 1;
    roadDeleteObject(road, 3);
    EXPECT_EQ(road->valid, 0);
    EXPECT_EQ(RoadIsDirty(road), 1);
    // The hole at 3 is filled before any id after 5 is used.
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[6], -1), 3);
    EXPECT_EQ(RoadGetMaxUsedObjectId(road), 5);

    // A reader moves the first free id behind the restored ids: earlier holes stay empty.
    roadDeleteObject(road, 1);
    roadSetFirstFreeObjectId(road, 6);
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[7], -1), 6);
    // Moving the first free id affects automatic ids only; a direct request can still take the
    // hole at 1.
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[8], 1), 1);
    // The highest used id never goes down.
    roadDeleteObject(road, 6);
    EXPECT_EQ(RoadGetMaxUsedObjectId(road), 6);
    // Deleting an id twice, or one beyond the table, must have no effect.
    roadDeleteObject(road, 6);
    roadDeleteObject(road, 999);
}

TEST(RoadObjRegistry, FirstFreeIdBeyondTheTableGrowsIt)
{
    RoadHolder h;
    tRoad *road = h.get();
    // The table is still empty here, so the position is kept without a slot behind it, and the
    // next add has to make room for 40.
    roadSetFirstFreeObjectId(road, 40);
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[0], -1), 40);
    EXPECT_EQ(road->objCapacity, 64);
    for (int i = 41; i < 64; ++i)
        ASSERT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[1], -1), i);
    // Every slot at and after the first free id is used: the table grows for the next one.
    EXPECT_EQ(roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[1], -1), 64);
    EXPECT_EQ(road->objCapacity, 128);
}

TEST(RoadObjCheck, FailuresRecordTheirMessagesWithTheContext)
{
    RoadHolder h;
    tRoad *road = h.get();
    // An expected type of -1 accepts any type, so this fails only because id 0 is not registered.
    EXPECT_EQ(roadCheckObjId(road, "getting link length", 0, -1), -7);
    EXPECT_EQ(lastError(road), "getting link length: invalid object id '0'");
    EXPECT_EQ(roadCheckObjId(nullptr, "x", 0, -1), -5);

    TestLink net;
    net.attach(road);
    // Errors left by building the network would otherwise mix with those checked here.
    RoadClearErrorList(road);
    EXPECT_EQ(roadCheckObjId(road, "getting link length", net.link.id, ROAD_OBJ_LINK), 0);
    // The message gives both type numbers, the registered one first.
    EXPECT_EQ(roadCheckObjId(road, "adding lane", net.link.id, ROAD_OBJ_JUNC), -1);
    EXPECT_EQ(lastError(road), "adding lane: invalid object type (got '40' expected '20')");

    int area = roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[0], -1);
    // An area can be registered, but the check does not know its type and rejects it even when any
    // type is allowed.
    EXPECT_EQ(roadCheckObjId(road, "area", area, -1), -1);
    EXPECT_EQ(lastError(road), "area: unknown type '1100' for object '" + std::to_string(area) + "'");
    // A null record is accepted when the object is added and is noticed only by the check.
    int empty = roadAddObject(road, -1, ROAD_OBJ_AREA, nullptr, -1);
    EXPECT_EQ(roadCheckObjId(road, "empty", empty, -1), -1);
    EXPECT_EQ(lastError(road), "empty: empty object");

    // A link record that left its table slot no longer passes.
    road->links[0] = nullptr;
    EXPECT_EQ(roadCheckObjId(road, "getting link", net.link.id, -1), -12);
    EXPECT_EQ(lastError(road), "getting link: link '0' seems not to exist");
    // Restored so that the link is whole again for the rest of the test and for the teardown.
    road->links[0] = &net.link;

    // Without a context nothing is recorded.
    RoadClearErrorList(road);
    // The return code is the same as with a context; only the message is left out.
    EXPECT_EQ(roadCheckObjId(road, nullptr, 500, -1), -7);
    EXPECT_EQ(RoadGetErrorList(road, nullptr), 0);

    for (int i = 0; i < 25; ++i)
        ASSERT_EQ(roadCheckObjId(road, "check", 500, -1), -7);
    // The list holds 25 messages. Once it is full, the same failure returns -8 in place of -7, so
    // callers should test for a negative result and not for one code.
    EXPECT_EQ(roadCheckObjId(road, "check", 500, -1), -8);
    EXPECT_EQ(RoadGetErrorList(road, nullptr), 25);
}

TEST(RoadObjCheck, SegmentNeedsAReferenceLineThatHoldsIt)
{
    RoadHolder h;
    tRoad *road = h.get();
    tRefLine line{};
    tRefLineSeg seg{};
    tRefLineSeg *table[4] = {&seg, nullptr, nullptr, nullptr};
    int lineId = roadAddObject(road, -1, ROAD_OBJ_REFLINE, &line, -1);
    int segId = roadAddObject(road, lineId, ROAD_OBJ_SEGMENT, &seg, -1);
    // The parent is registered but its segment table is empty, so the segment cannot be found in
    // it.
    EXPECT_EQ(roadCheckObjId(road, "getting segment", segId, ROAD_OBJ_SEGMENT), -14);
    EXPECT_EQ(lastError(road), "getting segment: parent object error");
    // The table is larger than the count, as in a grown list; the segment sits in the first slot.
    line.segs = table;
    line.nSegs = 1;
    line.segCapacity = 4;
    EXPECT_EQ(roadCheckObjId(road, "getting segment", segId, ROAD_OBJ_SEGMENT), 0);
    // The segment stays registered after its line is gone. The code is again -14, so only the
    // message tells a missing parent from one that does not hold the segment.
    roadDeleteObject(road, lineId);
    EXPECT_EQ(roadCheckObjId(road, "getting segment", segId, ROAD_OBJ_SEGMENT), -14);
    EXPECT_EQ(lastError(road), "getting segment: invalid parent object");
}

TEST(RoadObjUpdate, LaneChangeMarksItsSectionLanesAndLink)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road);
    // Attaching sets marks of its own, so all of them are cleared. The loop relies on ids without
    // gaps, since each entry is used without a null test.
    for (int id = 0; id <= RoadGetMaxUsedObjectId(road); ++id)
        roadGetObjEntry(road, id)->flags = 0;
    road->valid = 1;
    road->state = 0;

    // The mark climbs from the lane to its section, goes down to all lanes of that section, and
    // climbs on to the link.
    ASSERT_EQ(roadObjIdSetUpdate(road, net.laneL.id, 0), 0);
    auto flags = [&](int id) { return roadGetObjEntry(road, id)->flags; };
    EXPECT_EQ(flags(net.ls.id), static_cast<unsigned>(ROAD_OBJF_UPDATE));
    EXPECT_EQ(flags(net.laneL.id), static_cast<unsigned>(ROAD_OBJF_UPDATE));
    EXPECT_EQ(flags(net.laneR.id), static_cast<unsigned>(ROAD_OBJF_UPDATE));
    // The link also gets the box mark, while the reference line stays unmarked because a lane does
    // not change its course.
    EXPECT_EQ(flags(net.link.id), static_cast<unsigned>(ROAD_OBJF_UPDATE | ROAD_OBJF_BOXES));
    EXPECT_EQ(flags(net.line.id), 0u);
    EXPECT_EQ(road->valid, 0);
    EXPECT_EQ(RoadIsDirty(road), 1);
}

TEST(RoadObjUpdate, NewLinkWalksThroughItsLineToSectionsAndProfiles)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road);
    tRoadZP profile{};
    profile.id = roadAddObject(road, net.link.id, ROAD_OBJ_ZP_SLOPE, &profile, -1);
    // The profile must be entered in the link record too, beside its entry in the registry.
    net.link.zp[1].id = profile.id;
    for (int id = 0; id <= RoadGetMaxUsedObjectId(road); ++id)
        roadGetObjEntry(road, id)->flags = 0;

    // With 1 as the last argument the walk also goes downwards, from the link to its line and on
    // to what depends on the line.
    roadObjIdSetUpdate(road, net.link.id, 1);
    // The link itself gets 0xb, which is two bits more than the update bit that the dependants
    // receive.
    EXPECT_EQ(roadGetObjEntry(road, net.link.id)->flags, 0xbu);
    EXPECT_EQ(roadGetObjEntry(road, net.line.id)->flags, 0x1u);
    EXPECT_EQ(roadGetObjEntry(road, net.ls.id)->flags, 0x1u);
    EXPECT_EQ(roadGetObjEntry(road, profile.id)->flags, 0x1u);
    // The profile is a local that is destroyed before the network and the road, so its entry must
    // go first or the registry would keep a dangling pointer.
    roadDeleteObject(road, profile.id);
}

TEST(RoadObjUpdate, RouteKeepsTheNetworkValidItsDrivingPathDoesNot)
{
    RoadHolder h;
    tRoad *road = h.get();
    int route = roadAddObject(road, -1, ROAD_OBJ_ROUTE, &dummy[0], -1);
    int drvPath = roadAddObject(road, route, ROAD_OBJ_DRVPATH, &dummy[1], -1);
    int area = roadAddObject(road, -1, ROAD_OBJ_AREA, &dummy[2], -1);
    road->valid = 1;
    // A route lies on top of the network: changing it makes the road dirty but does not invalidate
    // it. The same holds for the area below.
    roadObjIdSetUpdate(road, route, 0);
    EXPECT_EQ(road->valid, 1);
    EXPECT_EQ(RoadIsDirty(road), 1);
    roadObjIdSetUpdate(road, area, 0);
    EXPECT_EQ(road->valid, 1);
    // The driving path is a child of the route and still clears the valid flag, so the effect
    // depends on the object's own type and not on its parent.
    roadObjIdSetUpdate(road, drvPath, 0);
    EXPECT_EQ(road->valid, 0);
    // Id -1 is accepted without an error, so a caller can pass on the parent id of a top object
    // unchecked.
    EXPECT_EQ(roadObjIdSetUpdate(road, -1, 1), 0);
}

TEST(RoadObjUpdate, CompletionClearsTheUpdateBitAndSetsChangeMarks)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road);
    for (int id = 0; id <= RoadGetMaxUsedObjectId(road); ++id)
        roadGetObjEntry(road, id)->flags = ROAD_OBJF_UPDATE;
    tRoadObj *ls = roadGetObjEntry(road, net.ls.id);
    ASSERT_EQ(roadObjectUpdated(road, ls), 0);
    // The update bit is gone and a change mark has taken its place.
    EXPECT_EQ(ls->flags, 0x2000u);
    // Completing the section adds 0x10 to the line, which keeps its own update bit because it has
    // not been processed yet.
    EXPECT_EQ(roadGetObjEntry(road, net.line.id)->flags, 0x11u);
    tRoadObj *line = roadGetObjEntry(road, net.line.id);
    ASSERT_EQ(roadObjectUpdated(road, line), 0);
    // The line loses only the lowest bit, keeps 0x10 and gains 0x1c000.
    EXPECT_EQ(line->flags, 0x1c010u);
    // The link gathers change marks from both completions and still waits for its own update.
    EXPECT_EQ(roadGetObjEntry(road, net.link.id)->flags, 0x5f801u);
    EXPECT_EQ(roadObjectNeedsDraw(line, 0x10000u), 0x10000u);
    // Only the bits passed in are cleared: 0x1c010 without 0x1c000 leaves 0x10.
    EXPECT_EQ(roadObjectDrawn(line, 0x1c000u), 0);
    EXPECT_EQ(line->flags, 0x10u);

    int pathNode = roadAddObject(road, -1, ROAD_OBJ_PATHNODE, &dummy[0], -1);
    tRoadObj *pn = roadGetObjEntry(road, pathNode);
    pn->flags = 1;
    // A path node is not handled and gives -1, but its update bit is cleared all the same, so it
    // does not stay marked.
    EXPECT_EQ(roadObjectUpdated(road, pn), -1);
    EXPECT_EQ(pn->flags, 0u);
    EXPECT_EQ(roadObjectUpdated(road, nullptr), -1);
}

TEST(RoadObjQuery, UserTypeTagRootAndInternalIndex)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road);
    EXPECT_EQ(RoadSetObjectUserType(road, net.laneL.id, 0), -1);
    EXPECT_EQ(lastError(road), "setting object user type: invalid value for user type '0'");
    // -2000 means that the object exists without a user type, while -1 below means that there is
    // no such object.
    EXPECT_EQ(RoadGetObjectUserType(road, net.laneL.id), -2000);
    ASSERT_EQ(RoadSetObjectUserType(road, net.laneL.id, 5), 0);
    EXPECT_EQ(RoadGetObjectUserType(road, net.laneL.id), 5);
    EXPECT_EQ(RoadGetObjectUserType(road, 900), -1);

    ASSERT_EQ(RoadSetObjectTag(road, net.link.id, "main road"), 0);
    // A second tag replaces the first.
    ASSERT_EQ(RoadSetObjectTag(road, net.link.id, "B 27"), 0);
    EXPECT_STREQ(RoadGetObjectTag(road, net.link.id), "B 27");
    EXPECT_EQ(RoadSetObjectTag(road, 900, "x"), -7);

    // The walk goes from lane to section to link. An object without a parent gives -1 and not its
    // own id.
    EXPECT_EQ(RoadObjIdGetRootObjId(road, net.laneL.id), net.link.id);
    EXPECT_EQ(RoadObjIdGetRootObjId(road, net.link.id), -1);
    // Set by hand to show that the lane's internal id is read from its record.
    net.laneR.index = 1;
    EXPECT_EQ(RoadObjIdGetInternalId(road, net.laneR.id), 1);
    EXPECT_EQ(RoadObjIdGetInternalId(road, net.link.id), 0);
    // A link has two numbers: its object id in the registry and its index in the link table. These
    // calls convert between them and answer -1 for an empty table slot.
    EXPECT_EQ(RoadLinkObjIdGetLinkId(road, net.link.id), 0);
    EXPECT_EQ(RoadLinkIdGetLinkObjId(road, 0), net.link.id);
    EXPECT_EQ(RoadLinkIdGetRefLineObjId(road, 0), net.line.id);
    EXPECT_EQ(RoadLinkIdGetLinkObjId(road, 1), -1);
    EXPECT_EQ(RoadGetLinkRefLineObjId(road, net.link.id), net.line.id);
    EXPECT_EQ(RoadJuncObjIdGetJuncId(road, net.link.id), -1);
    // The network has one section, so nothing follows it.
    EXPECT_EQ(RoadObjIdGetNextObjId(road, ROAD_OBJ_LANESECTION, 1, net.ls.id), -1);
    EXPECT_STREQ(RoadObjectType2Str(ROAD_OBJ_LANESECTION), "Lanesection");
    EXPECT_STREQ(RoadObjectType2Str(ROAD_OBJ_PATHNODE), "Invalid");
    EXPECT_STREQ(RoadObjectType2Str(1200), "Polygon");
}

TEST(RoadObjQuery, LongitudinalReferencesConvertOnALink)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road, 0, 100.0);
    // The entries lie at s 10 and s 90 of the 100 m link, so that the four references give
    // different numbers.
    net.link.node0.jEntryDist = 10.0;
    net.link.node1.jEntryDist = 90.0;
    // Reference 0 counts from the start and 1 back from the end; 2 counts forward from the entry
    // at 10 and 3 back from the entry at 90. Each case passes through s: for 3 to 1, 5 is s 90 - 5
    // = 85, which is 15 from the end.
    struct Case {
        int from, to;
        double v, expected;
    } cases[] = {
        {2, 0, 5, 15}, {3, 1, 5, 15}, {0, 3, 50, 40}, {0, 1, 30, 70}, {1, 2, 30, 60}, {1, 3, 30, 20},
        {2, 1, 5, 85}, {2, 3, 5, 75}, {3, 0, 5, 85},  {3, 2, 5, 75},  {0, 2, 50, 40},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_DOUBLE_EQ(RoadObjectConvertS(road, net.link.id, c.from, c.to, c.v), c.expected);
    }
    EXPECT_EQ(RoadObjectConvertS(road, net.link.id, 4, 0, 5), -1.0);
    EXPECT_DOUBLE_EQ(RoadObjectConvertS(road, net.ls.id, 0, 1, 30), 70.0);
    // A section knows only references 0 and 1, since the junction entries belong to the link.
    EXPECT_EQ(RoadObjectConvertS(road, net.ls.id, 2, 0, 30), -1.0);
    EXPECT_EQ(lastError(road), "converting s: invalid lateral reference for object of type LaneSection: '2' 0'");
}

TEST(RoadObjQuery, IdListsOfLinksSectionsLanesAndChildren)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink a, b;
    a.attach(road, 0);
    b.attach(road, 1);
    int *ids = nullptr;
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetLinkObjIds(road, p); }), (std::vector<int>{a.link.id, b.link.id}));
    // An empty result is 0 with a null array, unlike the -1 for a wrong argument further down.
    EXPECT_EQ(RoadGetJunctionObjIds(road, &ids), 0);
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetLaneSectionObjIds(road, a.link.id, p); }),
              (std::vector<int>{a.ls.id}));
    // Side 1 selects the right lane; 2 is refused as invalid.
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetLaneObjIds(road, b.ls.id, 1, p); }), (std::vector<int>{b.laneR.id}));
    EXPECT_EQ(RoadGetLaneObjIds(road, b.ls.id, 2, &ids), -1);
    EXPECT_EQ(lastError(road), "getting lane objIds - invalid value for side '2'");
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetRefLineObjIds(road, a.link.id, p); }), (std::vector<int>{a.line.id}));
    EXPECT_EQ(RoadGetZProfileObjId(road, a.link.id, ROAD_OBJ_ZP_ELEV), -1);
    // Segments belong to a reference line, so a lane is not accepted as their parent.
    EXPECT_EQ(RoadGetSegmentObjIds(road, a.laneL.id, &ids), -1);
    EXPECT_EQ(lastError(road), "getting segment objIds - invalid parent type '101'");

    // Parent -1 asks for the objects at the top of the tree.
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetAllChildObjIds(road, -1, p); }),
              (std::vector<int>{a.link.id, b.link.id}));
    EXPECT_EQ(RoadGetRouteObjIds(road, b.link.id, &ids), -1); // no routes yet

    // A route over link b: found from b, not from a, and listed after the links.
    tRoadRoute route{};
    tRoadRouteSection section{};
    tRoadListElem *sections[1] = {&section.h};
    // The first slot is left empty on purpose: nRoutes counts routes and not slots, so the search
    // has to pass over null and go by the capacity.
    tRoadRoute *routes[2] = {nullptr, &route};
    route.sections.count = 1;
    route.sections.elems = sections;
    section.link = &b.link;
    route.id = roadAddObject(road, -1, ROAD_OBJ_ROUTE, &route, -1);
    road->routes = routes;
    road->routeCapacity = 2;
    road->nRoutes = 1;
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetRouteObjIds(road, b.link.id, p); }), (std::vector<int>{route.id}));
    EXPECT_EQ(RoadGetRouteObjIds(road, a.link.id, &ids), 0);
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetAllChildObjIds(road, -1, p); }),
              (std::vector<int>{a.link.id, b.link.id, route.id}));
    // The table and the route are locals of this test, so the road must let go of them before it
    // is torn down.
    road->routes = nullptr;
    road->routeCapacity = road->nRoutes = 0;
    roadDeleteObject(road, route.id);
    // Children come in a fixed order, the reference line before the sections, and do not include
    // deeper levels such as lanes.
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetAllChildObjIds(road, a.link.id, p); }),
              (std::vector<int>{a.line.id, a.ls.id}));
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetAllChildObjIds(road, a.ls.id, p); }),
              (std::vector<int>{a.laneL.id, a.laneR.id}));

    // A lane-section count that disagrees with the chain is reported, the ids found returned.
    a.link.nLS = 2;
    EXPECT_EQ(idsOf([&](int **p) { return RoadGetAllChildObjIds(road, a.link.id, p); }).size(), 2u);
    char **msgs = nullptr;
    ASSERT_EQ(RoadGetMsgList(road, 0, &msgs), 1);
    EXPECT_STREQ(msgs[0], "link objId list missmatch 2 != 3");
    a.link.nLS = 1;

    tRoadObjIdInfo info;
    ASSERT_EQ(RoadObjIdGetInfo(road, b.link.id, ROAD_OBJ_LINK, &info), 0);
    EXPECT_EQ(info.u.link.linkIdx, 1);
    // No junction at the start of the link is reported as -1.
    EXPECT_EQ(info.u.link.junction0, -1);
    EXPECT_EQ(info.u.link.length, 100.0);
    // Asking with the wrong type fails either way, but the code differs: -13 for a junction and -1
    // for a lane.
    EXPECT_EQ(RoadObjIdGetInfo(road, b.link.id, ROAD_OBJ_JUNC, &info), -13);
    EXPECT_EQ(RoadObjIdGetInfo(road, b.link.id, ROAD_OBJ_LANE, &info), -1);
}

TEST(RoadObjQuery, ItemsHangOnTheLineOfTheirParent)
{
    RoadHolder h;
    tRoad *road = h.get();
    TestLink net;
    net.attach(road);
    tRoadObj *link = roadGetObjEntry(road, net.link.id);
    tRoadObj *ls = roadGetObjEntry(road, net.ls.id);
    tRoadObj *lane = roadGetObjEntry(road, net.laneL.id);
    tRoadObj *line = roadGetObjEntry(road, net.line.id);
    // Preset to 0 so that the -1 written for a link can be recognised.
    int attach = 0;
    // An item placed on a link goes to the link's reference line and is attached to nothing
    // narrower.
    EXPECT_EQ(roadSOMBGetParentObject(road, ROAD_OBJ_BUMP_BEAM, link, &attach), line);
    EXPECT_EQ(attach, -1);
    EXPECT_EQ(roadSOMBGetParentObject(road, ROAD_OBJ_ROADMARKING, ls, &attach), line);
    // The item still hangs on the line, while the attach id remembers the section it was placed
    // on. A beam is refused for a section but accepted for a lane.
    EXPECT_EQ(attach, net.ls.id);
    EXPECT_EQ(roadSOMBGetParentObject(road, ROAD_OBJ_BUMP_BEAM, ls, &attach), nullptr);
    EXPECT_EQ(roadSOMBGetParentObject(road, ROAD_OBJ_BUMP_BEAM, lane, &attach), line);
    EXPECT_EQ(attach, net.laneL.id);
    EXPECT_EQ(roadSOMBGetParentObject(road, ROAD_OBJ_TRFSIGN, line, &attach), nullptr);

    // Item lists are made on demand. The plain query returns null until the second call has
    // created the list, and from then on both return the same one.
    EXPECT_EQ(roadObjectGetItemList(line, ROAD_ITEMS_MARKER), nullptr);
    tRoadItemList *markers = roadGetRefLineItemList(road, line, ROAD_ITEMS_MARKER);
    ASSERT_NE(markers, nullptr);
    EXPECT_EQ(roadObjectGetItemList(line, ROAD_ITEMS_MARKER), markers);
    // A kind without a list and an object that is not a reference line both give null, so the
    // result has to be tested before use.
    EXPECT_EQ(roadGetRefLineItemList(road, line, 14), nullptr);
    EXPECT_EQ(roadGetRefLineItemList(road, link, 0), nullptr);
}

} // namespace
