// RoadLane.cpp - lanes of lane sections with their width nodes, the roadside-lane rules, lane
// positions and the conversions between link s and lane s, and the lateral offsets of links and
// lane sections.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Builds, changes and removes the lanes of a section and the lateral offsets of links and
// sections, and answers position queries on them. A section holds its lanes in two pointer arrays,
// side 0 on the left and side 1 on the right, ordered from the inside outwards. Adding a lane goes
// from the id checks through roadlib::updateBeforeAdd to roadlib::buildLane, which registers the
// object, fills its width nodes and inserts it in the array. Lane widths and lateral offsets share
// one node format, so both go through roadlib::addNode and roadlib::replaceNodes. Pointers found
// by id before an update are looked up again after it, and changes end by marking the objects
// concerned with roadObjIdSetUpdate.
tRoadLane LaneDefaultWidthL = {3.5, 3.5, 0, 0, 0, 0, 0, 0, nullptr};
tRoadLane LaneDefaultWidthR = {3.5, 3.5, 0, 0, 0, 0, 0, 0, nullptr};

namespace {

// One tolerance serves for positions along s, for zero widths and for the comparison with
// ROAD_NOVALUE.
constexpr double eps = 1e-9;

// The cast is not checked, because the object type is not asked for. Callers must know the type of
// the id, mostly from a preceding roadCheckObjId.
template <class T> T *objectOf(tRoad *road, int id)
{
    return static_cast<T *>(roadGetObject(road, id, nullptr));
}

// Returns a reference, so that buildLane, unlinkLane and RoadDeleteAllLSLanes change the count in
// the section itself. Any side other than 0 counts as right, so a side from outside has to be
// checked first.
int &countOf(tLaneSection *ls, int side)
{
    return side == 0 ? ls->nLeft : ls->nRight;
}

tLane **&lanesOf(tLaneSection *ls, int side)
{
    return side == 0 ? ls->left : ls->right;
}

// Lanes are stored from the inside outwards, so the last entry is the outer border. An empty side
// gives null, which callers have to test.
tLane *outermost(tLaneSection *ls, int side)
{
    int n = countOf(ls, side);
    return n > 0 ? lanesOf(ls, side)[n - 1] : nullptr;
}

// Accepts a null section, so the result of sectionOfLane can be passed on without a test in
// between.
tLink *linkOfSection(const tRoad *road, const tLaneSection *ls)
{
    return ls ? roadlib::linkAt(road, ls->linkIdx) : nullptr;
}

tLaneSection *sectionOfLane(tRoad *road, const tLane *lane)
{
    return objectOf<tLaneSection>(road, lane->lsId);
}

// Length against which nodes of a lane (its section) or of an offset (its parent) count from the end.
double parentLength(tRoad *road, const tRoadObj *parent)
{
    if (!parent)
        return 0.0;
    if (parent->type == ROAD_OBJ_LINK) {
        const auto *link = static_cast<const tLink *>(parent->data);
        return link->refLine ? link->refLine->length : 0.0;
    }
    if (parent->type == ROAD_OBJ_LANESECTION)
        return static_cast<const tLaneSection *>(parent->data)->length;
    (void)road;
    return 0.0;
}

// The public form of the given (not automatic) nodes of a list; null without such nodes.
tRoadNode1D *nodesOut(const tRoadList &list, int *count)
{
    *count = 0;
    // Counts first, so that the array gets its exact size; the second pass must skip by the same
    // test or it would write past the end.
    int n = 0;
    for (int i = 0; i < list.count; ++i)
        if (std::fabs(reinterpret_cast<const tNode1D *>(list.elems[i])->sIn - ROAD_NOVALUE) >= eps)
            ++n;
    if (n == 0)
        return nullptr;
    // Nothing here keeps this array, so it belongs to the caller. If the allocation fails, the
    // count is still 0 and matches the null result.
    auto *out = static_cast<tRoadNode1D *>(roadMemCalloc(n, sizeof(tRoadNode1D)));
    if (!out)
        return nullptr;
    for (int i = 0; i < list.count; ++i) {
        const auto *node = reinterpret_cast<const tNode1D *>(list.elems[i]);
        if (std::fabs(node->sIn - ROAD_NOVALUE) < eps)
            continue;
        tRoadNode1D &o = out[(*count)++];
        o.s = node->sIn;
        o.sRef = node->h.sRef;
        o.kind = node->kind;
        // Only given nodes carry four coefficients in a[]. For other kinds just value and slope
        // have a meaning, and c2 and c3 are reported as ROAD_NOVALUE.
        if (node->kind == ROAD_NODE1D_GIVEN) {
            o.value = node->a[0];
            o.slope = node->a[1];
            o.c2 = node->a[2];
            o.c3 = node->a[3];
        } else {
            o.value = node->value;
            o.slope = node->slope;
            o.c2 = o.c3 = ROAD_NOVALUE;
        }
    }
    return out;
}

// False (the lane unchanged) when the width nodes could not be made.
bool setLaneParams(tRoad *road, tLane *lane, const tRoadLane *p, double length)
{
    // The nodes go first because this is the only step that can fail; the plain fields are copied
    // once nothing can go wrong any more.
    if (!roadlib::replaceNodes(road, &lane->widths, p->nodes, p->nNodes, length))
        return false;
    lane->widthStart = p->widthStart;
    lane->widthEnd = p->widthEnd;
    lane->kind = p->kind;
    lane->type = p->type;
    lane->attr1 = p->attr1;
    lane->attr2 = p->attr2;
    lane->attr3 = p->attr3;
    return true;
}

// Restores the rule that a lane's index equals its place in the array. RoadLaneGetSibling and the
// insert position in roadAddLane rely on it, so it has to run after each insertion or removal.
void renumber(tLaneSection *ls, int side)
{
    tLane **lanes = lanesOf(ls, side);
    for (int i = 0; i < countOf(ls, side); ++i)
        lanes[i]->index = i;
}

// Unlinks a lane from its side; the outer lanes move one index inwards.
void unlinkLane(tLaneSection *ls, tLane *lane)
{
    int &n = countOf(ls, lane->side);
    tLane **lanes = lanesOf(ls, lane->side);
    for (int i = 0; i < n; ++i) {
        if (lanes[i] != lane)
            continue;
        // With 4 lanes and i = 1, the 2 outer pointers move down by one. The array keeps its size
        // and the lane itself is not freed here.
        memmove(&lanes[i], &lanes[i + 1], (n - i - 1) * sizeof(tLane *));
        --n;
        break;
    }
    renumber(ls, lane->side);
}

// On success both pointers are set. On failure the negative code of the failing check is returned,
// and the section pointer has not been written.
int checkLaneAndSection(tRoad *road, const char *context, int laneId, tLane **lane, tLaneSection **ls)
{
    int rv = roadCheckObjId(road, context, laneId, ROAD_OBJ_LANE);
    if (rv < 0)
        return rv;
    *lane = objectOf<tLane>(road, laneId);
    rv = roadCheckObjId(road, context, (*lane)->lsId, ROAD_OBJ_LANESECTION);
    if (rv < 0)
        return rv;
    *ls = sectionOfLane(road, *lane);
    return 0;
}

// Lane s of a lane within its section from the conversion reference and the value.
bool laneSOfRef(const tLaneSection *ls, int ref, double s, double *out)
{
    if (ref == 0) {
        *out = s;
        return true;
    }
    // Reference 1 counts from the section end: with a length of 50, s = 10 becomes 40. The range
    // is left to the caller to check.
    if (ref == 1) {
        *out = ls->length - s;
        return true;
    }
    return false;
}

// Lets the s conversions take the id of either a section or one of its lanes; other object types
// give null.
const tLaneSection *sectionOfObject(tRoad *road, int id)
{
    int type = -1;
    void *data = roadGetObject(road, id, &type);
    if (type == ROAD_OBJ_LANESECTION)
        return static_cast<const tLaneSection *>(data);
    if (type == ROAD_OBJ_LANE)
        return sectionOfLane(road, static_cast<const tLane *>(data));
    return nullptr;
}

// Returns the address of the parent's pointer rather than the offset, so callers can set, replace
// or clear it. A null result also serves as the test that the parent is neither a link nor a lane
// section.
tLatOffset **offsetSlotOf(tRoadObj *parent)
{
    if (!parent || !parent->data)
        return nullptr;
    if (parent->type == ROAD_OBJ_LINK)
        return &static_cast<tLink *>(parent->data)->latOffset;
    if (parent->type == ROAD_OBJ_LANESECTION)
        return &static_cast<tLaneSection *>(parent->data)->latOffset;
    return nullptr;
}

tLink *linkOfOffsetParent(tRoad *road, const tRoadObj *parent)
{
    if (!parent)
        return nullptr;
    if (parent->type == ROAD_OBJ_LINK)
        return static_cast<tLink *>(parent->data);
    if (parent->type == ROAD_OBJ_LANESECTION)
        return linkOfSection(road, static_cast<const tLaneSection *>(parent->data));
    return nullptr;
}

} // namespace

// Returns the index of the node in the list, or a negative code. The id has to be read from the
// stored element, as the callers do, since the local node is only a template.
int roadlib::addNode(tRoad *road, tRoadList *list, const tRoadNode1D &in, double length)
{
    tNode1D node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    node.h.sRef = in.sRef;
    node.sIn = in.s;
    node.value = in.value;
    node.slope = in.slope;
    node.kind = in.kind;
    // For other kinds a[] stays zero from the memset.
    if (in.kind == ROAD_NODE1D_GIVEN) {
        node.a[0] = in.value;
        node.a[1] = in.slope;
        node.a[2] = in.c2;
        node.a[3] = in.c3;
    }
    // The key orders the nodes by position. It needs the parent length because a node may be given
    // from the end.
    return roadListAddElement(road, list, &node, -1, nodeKey(in.s, in.sRef, length));
}

// Builds the complete new list beside the old one and swaps only when every node is in, so a
// failure leaves the old nodes untouched. Null nodes or n = 0 succeed and leave the list empty.
bool roadlib::replaceNodes(tRoad *road, tRoadList *list, const tRoadNode1D *nodes, int n, double length)
{
    tRoadList fresh;
    // The new list takes over the parent id, so its nodes belong to the same lane or offset as
    // before.
    roadListInit(&fresh, ROAD_LIST_NODE1D, list->parentId, 0);
    for (int i = 0; i < n && nodes; ++i) {
        int rv = addNode(road, &fresh, nodes[i], length);
        if (rv < 0 && rv != -999) { // -999: an automatic node where one is already
            roadListDeleteElementList(road, &fresh);
            return false;
        }
    }
    // The struct copy hands the elements over to *list, so fresh must not be deleted afterwards.
    roadListDeleteElementList(road, list);
    *list = fresh;
    return true;
}

// Brings a pending reference line or first section up to date before something is added to the
// link. False means that the link did not survive the update and the add has to be given up. While
// a road is being read, no update is run.
bool roadlib::updateBeforeAdd(tRoad *road, tLink *link)
{
    if (road->state & ROAD_STATE_READING)
        return true;
    // Saved before the update, because link may not be dereferenced afterwards; below, only its
    // address is compared.
    int idx = link->idx;
    tRoadObj *lineObj = link->refLine ? roadGetObjEntry(road, link->refLine->id) : nullptr;
    tRoadObj *lsObj = link->firstLS ? roadGetObjEntry(road, link->firstLS->id) : nullptr;
    if (roadObjectNeedsUpdate(lineObj) || roadObjectNeedsUpdate(lsObj)) {
        RoadBuilderUpdate(road);
        if (roadlib::linkAt(road, idx) != link)
            return false;
    }
    return true;
}

// Makes a lane and inserts it at index on the given side; an index outside 0..n appends it at the
// outer end. Errors are reported here and give null. It checks neither the lane limit nor the
// roadside rules, which is the job of roadAddLane.
tLane *roadlib::buildLane(tRoad *road, tLaneSection *ls, int side, const tRoadLane *p, int index, int requestedId)
{
    int &n = countOf(ls, side);
    tLane **&lanes = lanesOf(ls, side);
    if (index < 0 || index > n)
        index = n;
    auto *grown = static_cast<tLane **>(roadMemRealloc(lanes, n + 1, sizeof(tLane *)));
    if (!grown)
        return roadErrMsg(road, -4, "adding lane: memory allocation failed"), nullptr;
    // Stored at once because the block may have moved. The count rises only after the insertion,
    // so a failure in between leaves the old lanes valid with one unused slot behind them.
    lanes = grown;
    auto *lane = static_cast<tLane *>(roadMemCalloc(1, sizeof(tLane)));
    if (!lane)
        return roadErrMsg(road, -4, "adding lane: memory allocation failed"), nullptr;
    int id = roadAddObject(road, ls->id, ROAD_OBJ_LANE, lane, requestedId);
    if (id < 0) {
        free(lane);
        return roadErrMsg(road, -7, "adding lane: creating object failed"), nullptr;
    }
    lane->id = id;
    lane->side = side;
    lane->lsId = ls->id;
    lane->lanePathId = -1;
    roadListInit(&lane->widths, ROAD_LIST_NODE1D, id, 0);
    // After a failure the width list is still empty, so removing the object and freeing the lane
    // undoes everything.
    if (!setLaneParams(road, lane, p, ls->length)) {
        roadDeleteObject(road, id);
        free(lane);
        return roadErrMsg(road, -4, "adding lane: memory allocation failed"), nullptr;
    }
    // Opens a gap for the new lane: with n = 3 and index = 1, the lanes at 1 and 2 move to 2 and
    // 3.
    memmove(&lanes[index + 1], &lanes[index], (n - index) * sizeof(tLane *));
    lanes[index] = lane;
    ++n;
    renumber(ls, side);
    // During reading no default path is made, and lanePathId stays at -1.
    if (!(road->state & ROAD_STATE_READING))
        roadAddDefaultLanePath(road, id);
    return lane;
}

extern "C" {

// Frees the lane with its path, its dependent objects and its width nodes, but leaves the
// section's array alone. The caller must take the pointer out of the array or lower the count, as
// RoadDeleteLane and RoadDeleteAllLSLanes do.
void roadDeleteLane(tRoad *road, tLane *lane)
{
    if (!lane)
        return;
    if (lane->lanePathId >= 0)
        roadDeleteLanePath(road, lane->lanePathId);
    // Has to run before the object is removed, since the dependent objects are found through the
    // lane's id and its section's link.
    if (tLaneSection *ls = sectionOfLane(road, lane))
        if (tLink *link = linkOfSection(road, ls))
            roadRefLineDeleteDependingObj(road, link->refLine, lane->id);
    roadListDeleteElementList(road, &lane->widths);
    roadDeleteObject(road, lane->id);
    free(lane);
}

// Returns the id of the new lane, or -1. Arguments are checked before buildLane, so a refused call
// adds nothing.
int roadAddLane(tRoad *road, int lsId, int side, const tRoadLane *p, int posLaneId, int requestedId)
{
    if (roadCheckObjId(road, "adding lane", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -1;
    auto *ls = objectOf<tLaneSection>(road, lsId);
    if (side != 0 && side != 1)
        return roadErrMsg(road, -25, "adding lane failed (%d): invalid side '%d'", lsId, side), -1;
    if (countOf(ls, side) >= ROAD_MAX_LANES)
        return roadErrMsg(road, -25, "adding lane failed (%d): max number of %d lanes reached", lsId, ROAD_MAX_LANES),
               -1;
    tLink *link = linkOfSection(road, ls);
    if (!link || !roadlib::updateBeforeAdd(road, link))
        return -1;
    // The update may have rebuilt the sections, so the pointer from before is not used again.
    ls = objectOf<tLaneSection>(road, lsId);
    if (!ls || !p)
        return -1;
    for (int i = 0; i < p->nNodes && p->nodes; ++i) {
        if (p->nodes[i].value < 0.0)
            return roadErrMsg(road, -10, "adding lane - negativ width definition is not allowed"), -1;
        if (p->nodes[i].s < 0.0)
            return roadErrMsg(road, -10, "adding lane - negativ s definition is not allowed"), -1;
    }
    tLane *outer = outermost(ls, side);
    // A side has at most one roadside lane at its border; asking for a second one is no error and
    // returns the id of the existing lane.
    if (outer && outer->type == ROAD_LANE_ROADSIDE && p->type == ROAD_LANE_ROADSIDE) {
        roadMsg(road, 0, "adding lane: lane with type 'roadside' already exists");
        return outer->id;
    }
    int index = countOf(ls, side);
    if (posLaneId != -1) {
        if (roadCheckObjId(road, "adding lane", posLaneId, ROAD_OBJ_LANE) < 0)
            return -1;
        auto *pos = objectOf<tLane>(road, posLaneId);
        if (pos->lsId != lsId || pos->side != side)
            return roadErrMsg(road, -25, "adding lane failed (%d)", lsId), -1;
        if (p->type == ROAD_LANE_ROADSIDE && pos != outer) {
            roadMsg(road, 0,
                    "adding lane - lane of type 'roadside' can only be added at the outer border of "
                    "the lanesection");
            return -1;
        }
        // The new lane takes the place of the given one, which moves outwards with all lanes
        // beyond it. Given the lane at index 1 of 3, the new lane gets index 1 and the others
        // become 2 and 3.
        index = pos->index;
    }
    tLane *lane = roadlib::buildLane(road, ls, side, p, index, requestedId);
    if (!lane)
        return roadErrMsg(road, -25, "adding lane failed (%d)", lsId), -1;
    // New lanes and offsets are marked with 1 as the last argument, while changes and deletions
    // pass 0.
    roadObjIdSetUpdate(road, lane->id, 1);
    return lane->id;
}

int RoadAddLane(tRoad *road, int lsId, int side, const tRoadLane *p, int posLaneId)
{
    return roadAddLane(road, lsId, side, p, posLaneId, -1);
}

// Can be called repeatedly: an existing roadside lane is returned, otherwise one of width 1.0 is
// added. An invalid section or side falls through to roadAddLane, which reports it.
int roadEnsureOuterLaneIsRoadSide(tRoad *road, int lsId, int side)
{
    auto *ls = objectOf<tLaneSection>(road, lsId);
    if (ls && (side == 0 || side == 1))
        if (tLane *outer = outermost(ls, side))
            if (outer->type == ROAD_LANE_ROADSIDE)
                return outer->id;
    tRoadLane p{1.0, 1.0, 0, ROAD_LANE_ROADSIDE, 0, 0, 0, 0, nullptr};
    return roadAddLane(road, lsId, side, &p, -1, -1);
}

// The node array in out is newly allocated and belongs to the caller; it is null with a count of 0
// when the lane has no given nodes.
int RoadGetLane(tRoad *road, int laneId, tRoadLane *out, int *side)
{
    if (roadCheckObjId(road, "getting lane", laneId, ROAD_OBJ_LANE) < 0 || !out)
        return -1;
    const auto *lane = objectOf<tLane>(road, laneId);
    out->widthStart = lane->widthStart;
    out->widthEnd = lane->widthEnd;
    out->kind = lane->kind;
    out->type = lane->type;
    out->attr1 = lane->attr1;
    out->attr2 = lane->attr2;
    out->attr3 = lane->attr3;
    out->nodes = nodesOut(lane->widths, &out->nNodes);
    if (side)
        *side = lane->side;
    return 0;
}

int RoadSetLane(tRoad *road, int laneId, const tRoadLane *p)
{
    tLane *lane = nullptr;
    tLaneSection *ls = nullptr;
    if (checkLaneAndSection(road, "setting lane", laneId, &lane, &ls) < 0 || !p)
        return -1;
    // The outermost lane takes only type 'roadside' and the inner lanes take anything else, so the
    // roadside lane stays at the border.
    if (lane == outermost(ls, lane->side)) {
        if (p->type != ROAD_LANE_ROADSIDE)
            return roadMsg(road, 0, "setting lane - type of outer lane can not be changed"), -1;
    } else if (p->type == ROAD_LANE_ROADSIDE) {
        return roadMsg(road, 0, "setting lane - type change to 'roadside' not allow for this lane"), -1;
    }
    if (!setLaneParams(road, lane, p, ls->length))
        return roadErrMsg(road, -4, "setting lane: memory allocation failed"), -4;
    if (lane->lanePathId >= 0)
        roadObjIdSetUpdate(road, lane->lanePathId, 0);
    roadObjIdSetUpdate(road, laneId, 0);
    return 0;
}

// Returns the id of the new width node, or -1.
int roadAddLaneWidth(tRoad *road, int laneId, const tRoadNode1D *n)
{
    if (roadCheckObjId(road, "adding width to lane", laneId, ROAD_OBJ_LANE) < 0 || !n)
        return -1;
    auto *lane = objectOf<tLane>(road, laneId);
    if (roadCheckObjId(road, "adding lane width", lane->lsId, ROAD_OBJ_LANESECTION) < 0)
        return -1;
    auto *ls = sectionOfLane(road, lane);
    // The range check and the node key below depend on the section length, so a pending update is
    // dealt with first.
    if (roadObjectNeedsUpdate(roadGetObjEntry(road, ls->id)))
        if (tLink *link = linkOfSection(road, ls))
            roadlib::reArrangeLinkLS(road, link);
    // The converted s serves only for the range check; the node is stored with its own s and
    // reference. With a length of 50, reference 1 and s = 60 give -10, which is refused.
    double s = 0.0;
    if (!laneSOfRef(ls, n->sRef, n->s, &s))
        return roadMsg(road, 0, "adding lane width (%d): invalid longitudinal reference '%d'", laneId, n->sRef), -1;
    if (s < -eps || s > ls->length + eps)
        return roadMsg(road, 0, "adding lane width (%d):  s=%.6f not in lanesection range [%.15g %.15g]", laneId, s,
                       0.0, ls->length),
               -1;
    // -1e-8 - width >= 1e-9, without the rounding of the subtraction.
    if (n->value <= -1.1e-8) {
        if (n->kind == ROAD_NODE1D_GIVEN)
            roadErrMsg(road, -10, "adding lane width (%d): negativ width (%.*f %.*f %.*f %.*f) is not allowed", laneId,
                       15, n->value, 15, n->slope, 15, n->c2, 15, n->c3);
        else
            roadErrMsg(road, -10, "adding lane width (%d): negativ width (%.15g %.15g) is not allowed", laneId,
                       n->value, n->slope == ROAD_NOVALUE ? 0.0 : n->slope);
        return -1;
    }
    // Besides real failures, this also ends the call when an automatic node meets one already
    // there.
    int idx = roadlib::addNode(road, &lane->widths, *n, ls->length);
    if (idx < 0)
        return -1;
    int id = reinterpret_cast<tNode1D *>(lane->widths.elems[idx])->h.id;
    roadObjIdSetUpdate(road, laneId, 0);
    return id;
}

int RoadDeleteLane(tRoad *road, int laneId)
{
    tLane *lane = nullptr;
    tLaneSection *ls = nullptr;
    int rv = checkLaneAndSection(road, nullptr, laneId, &lane, &ls);
    if (rv < 0)
        return rv;
    if (lane->type == ROAD_LANE_ROADSIDE)
        return roadMsg(road, 0, "deleting lane - roadside lane can not be deleted");
    // The lane leaves the array before it is freed, because unlinkLane still reads its side and
    // the array must not keep a dangling pointer.
    unlinkLane(ls, lane);
    roadDeleteLane(road, lane);
    roadObjIdSetUpdate(road, ls->id, 0);
    return 0;
}

// A positive dir goes outwards, a negative one inwards. The search stays on the lane's own side,
// so going inwards from index 0 gives -1, as does going beyond the outermost lane.
int RoadLaneGetSibling(tRoad *road, int laneId, int dir)
{
    if (roadCheckObjId(road, "getting lane sibling", laneId, ROAD_OBJ_LANE) < 0 || dir == 0)
        return -1;
    auto *lane = objectOf<tLane>(road, laneId);
    tLaneSection *ls = sectionOfLane(road, lane);
    int idx = lane->index + (dir > 0 ? 1 : -1);
    if (!ls || idx < 0 || idx >= countOf(ls, lane->side))
        return -1;
    return lanesOf(ls, lane->side)[idx]->id;
}

int RoadGetLaneTW(tRoad *road, int laneId, double *t, double *w, double s)
{
    if (roadCheckObjId(road, "get lane tw", laneId, ROAD_OBJ_LANE) < 0)
        return -1;
    auto *lane = objectOf<tLane>(road, laneId);
    const tLaneSection *ls = sectionOfLane(road, lane);
    if (!ls || s < 0.0 || s > ls->length)
        return -1;
    // Mind the order: roadLaneGetWT takes w before t, the opposite of this function.
    return roadLaneGetWT(road, lane, w, t, s);
}

// Scales the distance of the point from the lane's t by half the lane width; -999.0 reports
// failure. With w = 3.5, a left lane at t = 1.75 and a point at t = 3.5 give 2 * 1.75 / 3.5 = 1.
// The sign is turned on the right, so t = -1.75 and a point at -3.5 give 1 as well.
double RoadLaneGetRelLatPosOfXY(tRoad *road, int laneId, const double xy[2])
{
    if (roadCheckObjId(road, "getting lane", laneId, ROAD_OBJ_LANE) < 0 || !xy)
        return -999.0;
    auto *lane = objectOf<tLane>(road, laneId);
    const tLaneSection *ls = sectionOfLane(road, lane);
    const tLink *link = linkOfSection(road, ls);
    if (!link || !link->refLine)
        return -999.0;
    // The middle of the section is the starting guess, so the projection begins near this lane and
    // not elsewhere on the line.
    double hint = ls->start + 0.5 * ls->length;
    double st[2] = {hint, 0.0};
    if (roadRefLineXY2ST(link->refLine, xy, st, &hint, 0.0) < 0)
        return -999.0;
    double laneS = st[0] - ls->start;
    double w = 0.0, tc = 0.0;
    // The width is only asked for when the point falls within the section, with a small tolerance
    // at both ends.
    if (laneS < -eps || laneS > ls->length + eps || roadLaneGetWT(road, lane, &w, &tc, laneS) < 0)
        return -999.0;
    // A lane without width has no relative position; 0.0 avoids the division by zero.
    if (std::fabs(w) < eps)
        return 0.0;
    return lane->side == 0 ? 2.0 * (st[1] - tc) / w : 2.0 * (tc - st[1]) / w;
}

// For a section starting at 100 with a length of 50, link s = 130 gives 30 with reference 0 and 20
// with reference 1. An unknown reference or an unsuitable object gives -1.0.
double RoadLinkS2LaneS(tRoad *road, int id, int ref, double s)
{
    if (roadCheckObjId(road, "converting link s", id, -1) < 0)
        return -1.0;
    const tLaneSection *ls = sectionOfObject(road, id);
    if (!ls)
        return -1.0;
    if (ref == 0) {
        double v = s - ls->start;
        return v <= ls->length ? v : -1.0;
    }
    if (ref == 1) {
        double v = ls->start + ls->length - s;
        return v > 0.0 ? v : -1.0;
    }
    return -1.0;
}

// The way back from RoadLinkS2LaneS: with start 100 and length 50, lane s = 20 gives 120 for
// reference 0 and 130 for reference 1. Values outside 0..length give -1.0.
double RoadLaneS2LinkS(tRoad *road, int id, int ref, double s)
{
    if (roadCheckObjId(road, "converting lane s", id, -1) < 0)
        return -1.0;
    const tLaneSection *ls = sectionOfObject(road, id);
    if (!ls || s < 0.0 || s > ls->length)
        return -1.0;
    if (ref == 0)
        return ls->start + s;
    if (ref == 1)
        return ls->start + ls->length - s;
    return -1.0;
}

// Empties a section but keeps the section object. Unlike RoadDeleteLane it also removes roadside
// lanes.
int RoadDeleteAllLSLanes(tRoad *road, int lsId)
{
    if (roadCheckObjId(road, "deleting all lanesection lanes", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -15;
    auto *ls = objectOf<tLaneSection>(road, lsId);
    roadDeleteARPList(road, ls->arpStart);
    roadDeleteARPList(road, ls->arpEnd);
    for (int side = 0; side < 2; ++side) {
        int &n = countOf(ls, side);
        tLane **&lanes = lanesOf(ls, side);
        // The count drops before each deletion, outermost lane first, so the section never counts
        // a lane that is already freed.
        while (n > 0)
            roadDeleteLane(road, lanes[--n]);
        // The pointer is cleared so that a later buildLane starts with a fresh array instead of
        // the freed one.
        free(lanes);
        lanes = nullptr;
    }
    roadListDeleteElementList(road, &ls->pieces);
    roadObjIdSetUpdate(road, lsId, 0);
    return 0;
}

// s is the lane s from the section start. st is an output too and receives the link s and the
// lane's t, which are then converted to xy on the reference line.
int roadLaneGetXY(tRoad *road, const tLane *lane, double st[2], double xy[2], double dir[2], double s)
{
    if (!lane)
        return -1;
    const tLaneSection *ls = sectionOfLane(road, lane);
    const tLink *link = linkOfSection(road, ls);
    double t = 0.0;
    if (!link || roadLaneGetWT(road, lane, nullptr, &t, s) < 0)
        return -1;
    // ls cannot be null here, since a missing section gives no link and has already returned
    // above.
    st[0] = ls->start + s;
    st[1] = t;
    return roadRefLineST2XY(road, link->refLine, st, xy, dir, 0);
}

// Gives a link or lane section its one lateral offset and returns the id, or -1. Without nodes an
// empty offset is created, to be filled later by roadAddLatOffNode.
int roadAddLateralOffset(tRoad *road, int parentId, const tRoadLatOffset *p, int requestedId)
{
    if (roadCheckObjId(road, "adding lateral offset", parentId, -1) < 0)
        return -1;
    tRoadObj *parent = roadGetObjEntry(road, parentId);
    tLatOffset **slot = offsetSlotOf(parent);
    if (!slot)
        return roadErrMsg(road, -1, "adding lateral offset: invalid parent object type"), -1;
    // An existing offset is removed first, so a failure further down leaves the parent without
    // one.
    if (*slot)
        RoadDeleteLateralOffset(road, (*slot)->id);
    auto *off = static_cast<tLatOffset *>(roadMemCalloc(1, sizeof(tLatOffset)));
    if (!off) {
        roadErrMsg(road, -4, "adding lateral offset: memory allocation failed");
        return -1;
    }
    int id = roadAddObject(road, parentId, ROAD_OBJ_LATOFFSET, off, requestedId);
    if (id < 0) {
        free(off);
        roadErrMsg(road, -4, "adding lateral offset: failed to add object");
        return -1;
    }
    off->id = id;
    roadListInit(&off->nodes, ROAD_LIST_NODE1D, id, 0);
    *slot = off;
    if (p && p->nodes) {
        for (int i = 0; i < p->nNodes; ++i) {
            // A reference into the caller's array: a changed value, 2 to 0 or 3 to 1, is visible
            // to the caller afterwards.
            int &ref = p->nodes[i].sRef;
            if (ref == 2 || ref == 3) {
                int changed = ref == 2 ? 0 : 1;
                roadMsg(road, 0,
                        "adding lateral offset: invalid longitudinal reference for node[%d] '%d' changed to '%d'", i,
                        ref, changed);
                ref = changed;
            }
        }
        if (!roadlib::replaceNodes(road, &off->nodes, p->nodes, p->nNodes, parentLength(road, parent))) {
            *slot = nullptr;
            roadDeleteObject(road, id);
            free(off);
            roadErrMsg(road, -4, "adding lateral offset: memory allocation failed");
            return -1;
        }
    }
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddLateralOffset(tRoad *road, int parentId, const tRoadLatOffset *p)
{
    return roadAddLateralOffset(road, parentId, p, -1);
}

int roadAddLatOffNode(tRoad *road, int offsetId, const tRoadNode1D *in)
{
    if (roadCheckObjId(road, "adding lateral offset node", offsetId, ROAD_OBJ_LATOFFSET) < 0 || !in)
        return -1;
    // Works on a copy, so the corrected reference does not reach the caller's node.
    tRoadNode1D node = *in;
    if (node.sRef == 2 || node.sRef == 3) {
        int changed = node.sRef == 2 ? 0 : 1;
        roadMsg(road, 0, "adding lateral offset node: invalid longitudinal reference '%d' changed to '%d'", node.sRef,
                changed);
        node.sRef = changed;
    }
    tRoadObj *obj = roadGetObjEntry(road, offsetId);
    tLink *link = linkOfOffsetParent(road, obj->parent);
    if (!link || !roadlib::updateBeforeAdd(road, link))
        return -1;
    // The update may have replaced or removed objects, so the entry and its parent are looked up
    // and tested again.
    obj = roadGetObjEntry(road, offsetId);
    if (!obj || !offsetSlotOf(obj->parent))
        return -1;
    auto *off = static_cast<tLatOffset *>(obj->data);
    int idx = roadlib::addNode(road, &off->nodes, node, parentLength(road, obj->parent));
    if (idx < 0)
        return -1;
    int id = reinterpret_cast<tNode1D *>(off->nodes.elems[idx])->h.id;
    roadObjIdSetUpdate(road, offsetId, 0);
    return id;
}

int RoadGetLateralOffset(tRoad *road, int offsetId, tRoadLatOffset *out)
{
    if (roadCheckObjId(road, "getting lateral offset", offsetId, ROAD_OBJ_LATOFFSET) < 0)
        return -1;
    if (!out)
        return roadMsg(road, 0, "getting lateral offset: invalid parameters"), -1;
    const auto *off = objectOf<tLatOffset>(road, offsetId);
    out->nodes = nodesOut(off->nodes, &out->nNodes);
    return 0;
}

// Replaces all nodes and needs at least one. If the new ones cannot be made, the old ones stay and
// -4 is returned.
int RoadSetLateralOffset(tRoad *road, int offsetId, const tRoadLatOffset *p)
{
    if (roadCheckObjId(road, "setting lateral offset", offsetId, ROAD_OBJ_LATOFFSET) < 0)
        return -1;
    if (!p || p->nNodes == 0 || !p->nodes)
        return roadMsg(road, 0, "setting lateral offset: invalid parameters"), -1;
    tRoadObj *obj = roadGetObjEntry(road, offsetId);
    if (!offsetSlotOf(obj->parent))
        return -1;
    auto *off = static_cast<tLatOffset *>(obj->data);
    if (!roadlib::replaceNodes(road, &off->nodes, p->nodes, p->nNodes, parentLength(road, obj->parent)))
        return roadErrMsg(road, -4, "setting lateral offset: memory allocation failed"), -4;
    roadObjIdSetUpdate(road, offsetId, 0);
    return 0;
}

int RoadDeleteLateralOffset(tRoad *road, int offsetId)
{
    int rv = roadCheckObjId(road, "deleting lateral offset", offsetId, ROAD_OBJ_LATOFFSET);
    if (rv < 0)
        return rv;
    tRoadObj *obj = roadGetObjEntry(road, offsetId);
    tRoadObj *parent = obj->parent;
    tLatOffset **slot = offsetSlotOf(parent);
    auto *off = static_cast<tLatOffset *>(obj->data);
    // The parent is marked while the entry is still there, since the offset's own object goes away
    // below.
    if (parent)
        roadObjIdSetUpdate(road, parent->id, 0);
    // Passing the parent's own slot lets freeLatOffset work on the pointer the parent holds; an
    // offset that is not in the slot is freed through the local pointer, and the parent's current
    // one stays.
    if (slot && *slot == off)
        roadlib::freeLatOffset(road, slot);
    else
        roadlib::freeLatOffset(road, &off);
    return 0;
}

// Gives -1 both when the parent has no offset and when its type cannot have one.
int RoadGetLateralOffsetObjId(tRoad *road, int parentId)
{
    if (roadCheckObjId(road, "getting lateral offset object id", parentId, -1) < 0)
        return -1;
    tLatOffset **slot = offsetSlotOf(roadGetObjEntry(road, parentId));
    return slot && *slot ? (*slot)->id : -1;
}

} // extern "C"
