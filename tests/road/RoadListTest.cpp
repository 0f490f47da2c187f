// Element lists: position search with and without a hint, insertion and replacement at equal s
// with the registry following the records, deletion and re-sorting.
#include "RoadTestNet.h"

#include <cstring>

namespace {

// Exercises the sorted lists that hold nodes and lane-section pieces along s. The node helper
// builds a zeroed record, and List wraps a tRoadList, feeds it through roadListAddElement and
// frees its elements through the road. RoadHolder is therefore declared before List, so that the
// road still exists when the list goes. With a parent id of -1 the elements stay out of the object
// registry; with a real owner they are objects whose entries must follow the records when these
// move or are replaced.
tNode1D node(double value, int kind = ROAD_NODE1D_LINEAR, double sIn = 0.0)
{
    tNode1D n;
    memset(&n, 0, sizeof(n));
    n.h.id = -1;
    n.sIn = sIn;
    n.value = value;
    n.slope = ROAD_NOVALUE;
    n.kind = kind;
    return n;
}

struct List {
    tRoad *road;
    tRoadList list;
    List(tRoad *r, int type, int parentId = -1) : road(r) { roadListInit(&list, type, parentId, 0); }
    ~List() { roadListDeleteElementList(road, &list); }
    int add(double s, double value = 0.0, int requested = -1)
    {
        // The node's sIn gets the same s as the position, which marks it as given by the caller;
        // an automatic node carries ROAD_NOVALUE there.
        tNode1D n = node(value, ROAD_NODE1D_LINEAR, s);
        return roadListAddElement(road, &list, &n, requested, s);
    }
    tNode1D *at(int i) { return static_cast<tNode1D *>(roadListGetElement(&list, i)); }
};

TEST(RoadList, SearchFindsThePieceContainingS)
{
    RoadHolder h;
    List l(h.get(), ROAD_LIST_NODE1D);
    ASSERT_EQ(l.add(5.0), 0);
    EXPECT_EQ(roadGetListId(&l.list, -1, nullptr, 5.0), 0);
    EXPECT_EQ(roadGetListId(&l.list, -1, nullptr, 5.5), -1);
    EXPECT_EQ(roadGetListId(&l.list, -1, nullptr, 4.0), -1);

    for (double s : {0.0, 10.0, 20.0, 30.0})
        l.add(s);
    // 0, 5, 10, 20, 30: the last s closes the last piece.
    struct Case {
        double s;
        int idx;
    } cases[] = {{0.0, 0},  {-5e-10, 0}, {2.0, 0},          {5.0, 1},   {9.999, 1}, {10.0, 2},
                 {25.0, 3}, {30.0, 3},   {30.0 + 5e-10, 3}, {30.1, -1}, {-1.0, -1}};
    // A point 5e-10 outside either end still counts as inside, while 0.1 beyond gives -1. An inner
    // boundary belongs to the piece that starts there, so 10 gives index 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.s);
        EXPECT_EQ(roadGetListId(&l.list, -1, nullptr, c.s), c.idx);
        // A hint is a starting point for the search and must not change its result, however far
        // off it is.
        for (int hint = 0; hint < 5; ++hint)
            EXPECT_EQ(roadGetListId(&l.list, hint, nullptr, c.s), c.idx);
    }
    // On a step to a neighbouring piece dir reports the way taken, 1 forwards and 0 backwards.
    // Going from 0 to 3 is no such step, and dir keeps its preset -1.
    int dir = -1;
    EXPECT_EQ(roadGetListId(&l.list, 1, &dir, 12.0), 2);
    EXPECT_EQ(dir, 1);
    dir = -1;
    EXPECT_EQ(roadGetListId(&l.list, 2, &dir, 7.0), 1);
    EXPECT_EQ(dir, 0);
    dir = -1;
    EXPECT_EQ(roadGetListId(&l.list, 0, &dir, 25.0), 3);
    EXPECT_EQ(dir, -1);
    EXPECT_EQ(roadGetListId(nullptr, -1, nullptr, 0.0), -1);
}

TEST(RoadList, InsertionKeepsOrderEndsAndLengths)
{
    RoadHolder h;
    List l(h.get(), ROAD_LIST_NODE1D);
    EXPECT_EQ(l.add(10.0), 0);
    EXPECT_EQ(l.add(30.0), 1);
    EXPECT_EQ(l.add(0.0), 0);
    EXPECT_EQ(l.add(20.0), 2);
    ASSERT_EQ(l.list.count, 4);
    EXPECT_EQ(l.list.capacity, 4);
    // A piece ends where the next one begins and the last ends at its own s, so the lengths are
    // 10, 10, 10 and 0.
    const double ends[] = {10, 20, 30, 30};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(l.at(i)->h.sEnd, ends[i]);
        EXPECT_EQ(l.at(i)->h.len, ends[i] - l.at(i)->h.s);
        EXPECT_EQ(l.at(i)->h.id, -1); // the list has no owner: nothing registered
    }
    EXPECT_EQ(l.add(30.0 + 1e-10, 7.0), 3); // replaces the last element
    EXPECT_EQ(l.list.count, 4);
    EXPECT_EQ(l.at(3)->value, 7.0);
    EXPECT_EQ(l.add(20.0, 9.0), 2);
    EXPECT_EQ(l.at(2)->value, 9.0);
    EXPECT_EQ(l.at(1)->h.sEnd, 20.0);

    roadListDeleteElement(h.get(), &l.list, 3);
    EXPECT_EQ(l.list.count, 3);
    EXPECT_EQ(l.at(2)->h.len, 0.0);
    EXPECT_EQ(l.at(2)->h.sEnd, 20.0);
    roadListDeleteElement(h.get(), &l.list, 0);
    EXPECT_EQ(l.at(0)->h.s, 10.0);
    EXPECT_EQ(l.at(0)->h.sEnd, 20.0);
    int capacity = l.list.capacity;
    // Both indices are inclusive. Emptying the list drops the array but keeps the capacity number,
    // so the next add must allocate although capacity suggests there is room.
    roadListDeleteElements(h.get(), &l.list, 0, 1);
    EXPECT_EQ(l.list.count, 0);
    EXPECT_EQ(l.list.elems, nullptr);
    EXPECT_EQ(l.list.capacity, capacity);
    EXPECT_EQ(l.add(1.0), 0);
}

// An automatic node gives way to an element already at its s. The code -999 reports this, distinct
// from the -1 for a null list.
TEST(RoadList, AutomaticNodeNeverReplacesAnElement)
{
    RoadHolder h;
    List l(h.get(), ROAD_LIST_NODE1D);
    l.add(0.0, 1.0);
    l.add(10.0, 2.0);
    tNode1D autoNode = node(5.0, ROAD_NODE1D_LINEAR, ROAD_NOVALUE);
    EXPECT_EQ(roadListAddElement(h.get(), &l.list, &autoNode, -1, 10.0), -999);
    EXPECT_EQ(roadListAddElement(h.get(), &l.list, &autoNode, -1, 0.0), -999);
    EXPECT_EQ(l.list.count, 2);
    EXPECT_EQ(l.at(1)->value, 2.0);
    EXPECT_EQ(roadListAddElement(h.get(), &l.list, &autoNode, -1, 20.0), 2);
    EXPECT_EQ(roadListAddElement(h.get(), &l.list, nullptr, -1, 30.0), 3);
    EXPECT_EQ(l.at(3)->h.id, -1);
    EXPECT_EQ(roadListAddElement(h.get(), nullptr, &autoNode, -1, 1.0), -1);
}

TEST(RoadList, ElementsOfAnOwnedListAreRegisteredObjects)
{
    RoadHolder h;
    tRoad *road = h.get();
    tLatOffset offset{};
    offset.id = roadAddObject(road, -1, ROAD_OBJ_LATOFFSET, &offset, -1);
    List l(road, ROAD_LIST_NODE1D, offset.id);
    l.add(0.0, 1.0);
    l.add(10.0, 2.0);
    int id0 = l.at(0)->h.id, id1 = l.at(1)->h.id;
    ASSERT_GE(id0, 0);
    EXPECT_EQ(RoadGetObjectType(road, id1), ROAD_OBJ_NODE1D);
    EXPECT_EQ(RoadGetParentObjectId(road, id1, nullptr), offset.id);
    EXPECT_EQ(roadGetObject(road, id1, nullptr), l.at(1));

    // Replacing at an equal s hands the old element's id back when it is requested.
    EXPECT_EQ(l.add(10.0, 5.0, id1), 1);
    EXPECT_EQ(l.at(1)->h.id, id1);
    EXPECT_EQ(roadGetObject(road, id1, nullptr), l.at(1));
    EXPECT_EQ(RoadGetObjectCount(road), 3);
    // Without the request the old object goes and the record is registered anew.
    EXPECT_EQ(l.add(10.0, 6.0), 1);
    EXPECT_EQ(RoadGetObjectCount(road), 3);
    EXPECT_EQ(roadGetObject(road, l.at(1)->h.id, nullptr), l.at(1));

    // Re-sorting after the keys changed keeps ids and moves the registry along.
    l.at(0)->h.s = 20.0;
    int moved = l.at(0)->h.id;
    roadListResortElements(road, &l.list);
    ASSERT_EQ(l.list.count, 2);
    EXPECT_EQ(l.at(1)->h.s, 20.0);
    EXPECT_EQ(l.at(1)->h.id, moved);
    EXPECT_EQ(roadGetObject(road, moved, nullptr), l.at(1));

    roadListDeleteElementByPtr(road, &l.list, l.at(0));
    EXPECT_EQ(RoadGetObjectCount(road), 2);
    roadListDeleteElementList(road, &l.list);
    EXPECT_EQ(RoadGetObjectCount(road), 1);
    // The owner is a local record that goes out of scope before the RoadHolder does, so it is
    // taken out of the registry here.
    roadDeleteObject(road, offset.id);
}

TEST(RoadList, ListsOfEqualTypeAreMergedAndPiecesCopiedDeep)
{
    RoadHolder h;
    tRoad *road = h.get();
    tRoadList a, b;
    roadListInit(&a, ROAD_LIST_LSPIECE, -1, 0);
    roadListInit(&b, ROAD_LIST_LSPIECE, -1, 0);
    tLSPiece piece;
    memset(&piece, 0, sizeof(piece));
    piece.h.id = -1;
    piece.nLeft = 2;
    // The number of entries allocated must match nLeft. The width goes into the second entry, so
    // the check on the copy covers more than the first lane.
    piece.left = static_cast<tLSPieceLane *>(roadMemCalloc(2, sizeof(tLSPieceLane)));
    piece.left[1].w[0] = 3.5;
    ASSERT_EQ(roadListAddElement(road, &a, &piece, -1, 0.0), 0);
    ASSERT_EQ(roadListAddLists(road, &b, &a), 0);
    auto *copy = static_cast<tLSPiece *>(roadListGetElement(&b, 0));
    ASSERT_NE(copy, nullptr);
    // The second list needs a lane array of its own, because the two lists are deleted separately
    // below.
    EXPECT_NE(copy->left, piece.left);
    EXPECT_EQ(copy->left[1].w[0], 3.5);
    tRoadList other;
    roadListInit(&other, ROAD_LIST_NODE1D, -1, 0);
    EXPECT_EQ(roadListAddLists(road, &other, &a), -1);
    EXPECT_EQ(roadListGetTypeSize(ROAD_LIST_LSPIECE), static_cast<int>(sizeof(tLSPiece)));
    EXPECT_EQ(roadListGetTypeSize(10), -1);
    roadListDeleteElementList(road, &a);
    roadListDeleteElementList(road, &b);
}

} // namespace
