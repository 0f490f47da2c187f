// RoadPathList.cpp - how paths join: the in- and out-lists of lane, user and connection paths,
// rebuilt for lane paths from the neighbouring lane sections and the links at plain link
// connections, the automatic connection paths across junctions, and the update pass that the
// road builder runs over all paths and driving paths.
#include "RoadPathInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Absolute tolerance shared by the comparisons of s values, lateral positions and arm angles
// below, so that sums such as section start plus length need not match to the last bit.
constexpr double eps = 1e-9;

using roadlib::conPathOf;
using roadlib::lanePathOf;
using roadlib::userPathOf;

// Each entry stores its own index in pos, so this has to run after every insertion or removal that
// leaves entries behind.
void renumber(tRoadPathList *list)
{
    for (int i = 0; i < list->count; ++i)
        list->entries[i].pos = i;
}

// The index must be valid. The entries behind it move down one place: with 4 entries and i = 1,
// two are moved. Removing the last remaining entry releases the array, so an emptied list has null
// entries and count 0.
void removeAt(tRoadPathList *list, int i)
{
    memmove(&list->entries[i], &list->entries[i + 1],
            static_cast<size_t>(list->count - i - 1) * sizeof(tRoadPathListEntry));
    if (--list->count == 0)
        roadlib::freePathList(list);
    else
        renumber(list);
}

// Keeps only the entries that name connection paths.
void keepConPaths(tRoad *road, tRoadPathList *list)
{
    // Running from the back means a removal shifts only entries that were already examined. It
    // also ends properly when removeAt frees the array, since i is then 0.
    for (int i = list->count - 1; i >= 0; --i)
        if (!conPathOf(road, list->entries[i].pathId))
            removeAt(list, i);
}

// At these junction kinds lane paths join each other directly through matchLinkNode, and
// roadAutoAddConPaths2Junc creates nothing. A null junction counts as not plain.
bool plainConnection(const tJunc *junc)
{
    return junc && (junc->kind == ROAD_JUNC_RAMP || junc->kind == ROAD_JUNC_Y);
}

// The lane path of a lane, or -1.
int lanePathIdOf(const tRoad *road, const tLane *lane)
{
    // The id stored in the lane is not enough: it must still resolve to an existing lane path,
    // otherwise the lane is treated as having none.
    return lane && lane->lanePathId >= 0 && lanePathOf(road, lane->lanePathId) ? lane->lanePathId : -1;
}

// One lane path with its place in the network, and the list and position of one of its ends.
struct PathEnd {
    tRoad *road;
    int id;
    tLanePath *path;
    tLane *lane;
    tLaneSection *ls;
    tLink *link;
    // True when the path runs with increasing link s. It decides which of the two lists lies at
    // the low end of the link, so it must be set before lowList or highList is used.
    bool along;

    // The end at the smaller link s is where a path along the link starts (in-list) and where a
    // path against it ends (out-list).
    tRoadPathList *lowList() const { return along ? &path->in : &path->out; }
    tRoadPathList *highList() const { return along ? &path->out : &path->in; }

    // Entry s and link s of the end the list belongs to: the start for the in-list, the end for
    // the out-list.
    double entryS(const tRoadPathList *list) const
    {
        // Entry s is counted from the path's own start, whatever its direction on the link. A path
        // from link s 80 to 20 has its in-list entries at 0 and its out-list entries at 60, while
        // linkS gives 80 and 20.
        return list == &path->in ? 0.0 : std::fabs(path->end - path->start);
    }
    double linkS(const tRoadPathList *list) const { return list == &path->in ? path->start : path->end; }

    bool lateral(const tRoadPathList *list, double *t) const
    {
        // The lane is evaluated relative to its section: a path end at link s 80 in a section
        // starting at 50 is looked up at 30. On false, t must not be used.
        return roadLaneGetWT(road, lane, nullptr, t, linkS(list) - ls->start) == 0;
    }

    // Adds the lane paths of the lanes of one side of a neighbouring section whose lateral
    // position at ds equals t (mirrored: equals -t).
    void addMatching(tRoadPathList *list, const tLaneSection *other, int side, double ds, double t, bool mirrored) const
    {
        // Side 0 selects the left lanes, any other value the right ones.
        int n = side == 0 ? other->nLeft : other->nRight;
        tLane *const *lanes = side == 0 ? other->left : other->right;
        for (int i = 0; i < n; ++i) {
            int pid = lanePathIdOf(road, lanes[i]);
            double tOther = 0.0;
            if (pid < 0 || roadLaneGetWT(road, lanes[i], nullptr, &tOther, ds) < 0)
                continue;
            double want = mirrored ? -t : t;
            // The entry records where on this path the join lies, not where on the other one. Only
            // this path's list is written; the neighbour gets its counterpart when its own lists
            // are updated.
            if (std::fabs(tOther - want) <= eps)
                roadAddPathToPathList(road, pid, list, entryS(list));
        }
    }

    // The section rule: the lanes of the same side of a neighbouring section of the link, at its
    // start (next section) or its end (previous section).
    void matchSection(tRoadPathList *list, const tLaneSection *other, bool atOtherStart) const
    {
        // Old lane path entries go first, even when there is no neighbouring section, so joins to
        // a section that has disappeared do not linger. Connection path entries stay.
        roadRemovePathTypeFromPathList(road, ROAD_OBJ_LANEPATH, list);
        double t = 0.0;
        if (!other || !lateral(list, &t))
            return;
        // The next section is met at its beginning, ds 0, and the previous one at its end, ds
        // equal to its length.
        addMatching(list, other, lane->side, atOtherStart ? 0.0 : other->length, t, false);
    }

    // The link-node rule: the lanes of the links on the other arms of a plain link connection.
    void matchLinkNode(tRoadPathList *list, int juncIdx, bool atLinkStart) const
    {
        const tJunc *junc = roadlib::juncAt(road, juncIdx);
        // At other junctions the list is left as it is; updateLanePathIO has by then already
        // reduced it to connection paths.
        if (!plainConnection(junc))
            return;
        roadRemovePathTypeFromPathList(road, ROAD_OBJ_LANEPATH, list);
        double t = 0.0;
        if (!lateral(list, &t))
            return;
        // The slot is range-checked before use, and without an own arm the loop below does not
        // run, leaving the list without lane paths.
        int slot = atLinkStart ? link->node0.armSlot : link->node1.armSlot;
        const tJArm *self = slot >= 0 && slot < junc->armCapacity ? junc->arms[slot] : nullptr;
        for (int k = 0; self && k < junc->armCapacity; ++k) {
            const tJArm *arm = junc->arms[k];
            // Arms with the same angle as the own one are not joined. With arms at angles 0, 2 and
            // 2, a path on one of the latter joins only lanes of the arm at 0.
            if (!arm || arm == self || std::fabs(arm->angle - self->angle) <= eps)
                continue;
            const tLink *other = roadlib::linkAt(road, arm->linkIdx);
            if (!other || !other->firstLS)
                continue;
            // The slot is compared as well as the junction because a link may have both ends at
            // the same junction; the junction index alone could not tell which end this arm holds.
            bool otherStarts = other->node0.juncIdx == juncIdx && other->node0.armSlot == arm->slot;
            const tLaneSection *ols = otherStarts ? other->firstLS : other->lastLS;
            // Two starts or two ends face each other: the lanes of the other side, t mirrored.
            bool facing = otherStarts == atLinkStart;
            // If both links start here, a left lane (side 0) at t = 3.5 looks for a right lane
            // (side 1) at t = -3.5. If one starts and the other ends here, side and t carry over
            // unchanged.
            int side = facing ? 1 - lane->side : lane->side;
            addMatching(list, ols, side, otherStarts ? 0.0 : ols->length, t, facing);
        }
    }
};

// Handles the low and high ends of the section separately: an end inside the link proper joins the
// neighbouring section, while a section covering the link's start or end s uses the link-node rule
// there. Returns -1 if the path or its place is gone.
int updateLanePathIO(tRoad *road, int id)
{
    PathEnd p{road, id, lanePathOf(road, id), nullptr, nullptr, nullptr, false};
    if (!p.path || !roadlib::lanePathPlace(road, p.path, &p.lane, &p.ls, &p.link))
        return -1;
    // Lanes of these types take part in no joins. Both lists are emptied entirely, connection path
    // entries included, and this counts as success.
    if (p.lane->type == ROAD_LANE_BORDER || p.lane->type == ROAD_LANE_ROADSIDE || p.lane->type == ROAD_LANE_TAPER) {
        roadlib::freePathList(&p.path->in);
        roadlib::freePathList(&p.path->out);
        return 0;
    }
    p.along = p.path->flags & ROAD_LANEPATH_ALONG;
    const tLaneSection *S = p.ls;
    const tLink *K = p.link;
    double a = roadlib::linkStartS(K), b = roadlib::linkEndS(K);
    double sEnd = S->start + S->length;
    // Example with a = 10, b = 90 and sections 0 to 50 and 50 to 100: the first covers a, so its
    // low end uses the link node and its high end the next section. The second covers b, so it
    // passes the early return below and gets the link node at its high end and the previous
    // section at its low end.
    if (S->start <= a + eps && sEnd > a + eps) {
        tRoadPathList *low = p.lowList();
        // Needed before matchLinkNode, which returns early at a junction that is not plain and
        // would otherwise leave earlier lane path entries in the list.
        keepConPaths(road, low);
        p.matchLinkNode(low, K->node0.juncIdx, true);
        if (S->next)
            p.matchSection(p.highList(), S->next, true);
    } else if (S != K->lastLS && sEnd < b - eps && S->next) {
        p.matchSection(p.highList(), S->next, true);
    }
    if (S->start > b || sEnd <= b + eps) {
        if (S->prev)
            p.matchSection(p.lowList(), S->prev, false);
        return 0;
    }
    tRoadPathList *high = p.highList();
    keepConPaths(road, high);
    p.matchLinkNode(high, K->node1.juncIdx, false);
    if (S->prev)
        p.matchSection(p.lowList(), S->prev, false);
    return 0;
}

// Ids of the entries of a list with the given s condition, handed out in a new array.
int handOut(tRoad *road, const tRoadPathList *list, int **ids, bool (*keep)(double entry, double s), double s,
            const char *failure)
{
    // A null list, as for an id that is no path, yields 0 just like a path without matching
    // entries.
    std::vector<int> out;
    for (int i = 0; list && i < list->count; ++i)
        if (keep(list->entries[i].s, s))
            out.push_back(list->entries[i].pathId);
    *ids = nullptr;
    // With no match the caller gets 0 and a null array; nothing is allocated.
    if (out.empty())
        return 0;
    *ids = static_cast<int *>(roadMemAlloc(static_cast<int>(out.size()), sizeof(int)));
    if (!*ids) {
        if (failure)
            roadErrMsg(road, -4, "%s", failure);
        return -4;
    }
    // The array comes from roadMemAlloc and passes to the caller together with its element count;
    // the list itself keeps no reference to it.
    memcpy(*ids, out.data(), out.size() * sizeof(int));
    return static_cast<int>(out.size());
}

// Filter for out-paths: from position s = 40, joins at 40 or later can still be reached, while one
// at 30 is dropped.
bool atOrBeyond(double entry, double s)
{
    return entry >= s - eps;
}

// Filter for in-paths: at position s = 40, joins at 40 or earlier count, while one at 50 is
// dropped.
bool atOrBefore(double entry, double s)
{
    return entry <= s + eps;
}

bool any(double, double)
{
    return true;
}

// The lanes of one end of a junction arm's link that lead into (incoming) or out of the junction.
struct ArmLanes {
    // Stays null when the arm's link cannot be found; callers test it before reading the side or
    // the lanes.
    const tLaneSection *ls = nullptr;
    int side = 0;
};

ArmLanes armLanes(const tRoad *road, const tJunc *junc, const tJArm *arm, bool incoming)
{
    ArmLanes out;
    const tLink *link = roadlib::linkAt(road, arm->linkIdx);
    if (!link)
        return out;
    bool starts = link->node0.juncIdx == junc->idx && link->node0.armSlot == arm->slot;
    out.ls = starts ? link->firstLS : link->lastLS;
    bool keepRight = road->pathMode <= 0;
    // With keepRight, the lanes leading into the junction are the left ones (0) if the link starts
    // here and the right ones (1) if it ends here; the outgoing lanes are the opposite side.
    // Without keepRight all four cases swap.
    out.side = incoming ? ((starts != keepRight) ? 1 : 0) : ((starts == keepRight) ? 1 : 0);
    return out;
}

} // namespace

extern "C" {

// Inserts by ascending s and keeps one entry per path id, so repeated update passes do not pile up
// duplicates. Returns 0 on success, -1 without a list and -4 when the array cannot grow.
int roadAddPathToPathList(tRoad *, int pathId, tRoadPathList *list, double s)
{
    if (!list)
        return -1;
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].pathId == pathId) {
            list->entries[i].s = s;
            return 0;
        }
    auto *grown =
        static_cast<tRoadPathListEntry *>(roadMemRealloc(list->entries, list->count + 1, sizeof(tRoadPathListEntry)));
    if (!grown)
        return -4;
    // Pointer and count are changed only after the growth has succeeded.
    list->entries = grown;
    int pos = 0;
    // The strict comparison puts a new entry in front of those with equal s. Adding s = 20 to
    // entries at 0, 20 and 50 gives position 1 and moves two entries up.
    while (pos < list->count && list->entries[pos].s < s)
        ++pos;
    memmove(&list->entries[pos + 1], &list->entries[pos],
            static_cast<size_t>(list->count - pos) * sizeof(tRoadPathListEntry));
    list->entries[pos] = {s, pathId, pos};
    ++list->count;
    renumber(list);
    return 0;
}

// Stops at the first hit, since the add function keeps ids unique. Returns -1 when the id is not
// listed or the list is null.
int roadRemovePathFromPathList(tRoad *, int pathId, tRoadPathList *list)
{
    for (int i = 0; list && i < list->count; ++i)
        if (list->entries[i].pathId == pathId) {
            removeAt(list, i);
            return 0;
        }
    return -1;
}

int roadRemovePathTypeFromPathList(tRoad *road, int type, tRoadPathList *list)
{
    for (int i = list ? list->count - 1 : -1; i >= 0; --i) {
        int t = -1;
        // Entries whose object no longer exists are dropped too, whatever type was asked for, so
        // this also clears dangling ids.
        if (!roadGetObject(road, list->entries[i].pathId, &t) || t == type)
            removeAt(list, i);
    }
    return 0;
}

// which is 0 for the out-list and 1 for the in-list. The result points into the path's own record,
// so it must not be freed or kept beyond the life of the path.
tRoadPathList *roadPathGetPathList(tRoad *road, int pathId, int which)
{
    if (which != 0 && which != 1)
        return nullptr;
    if (tLanePath *p = lanePathOf(road, pathId))
        return which == 0 ? &p->out : &p->in;
    if (tUserPath *p = userPathOf(road, pathId))
        return which == 0 ? &p->out : &p->in;
    if (tConPath *p = conPathOf(road, pathId))
        return which == 0 ? &p->out : &p->in;
    return nullptr;
}

int roadPathGetOutPaths(tRoad *road, int pathId, int **ids, double s)
{
    if (!ids)
        return -1;
    return handOut(road, roadPathGetPathList(road, pathId, 0), ids, atOrBeyond, s, nullptr);
}

int roadPathGetInPaths(tRoad *road, int pathId, int **ids, double s)
{
    if (!ids)
        return -1;
    // Paths that join this one are recorded in its in-list.
    return handOut(road, roadPathGetPathList(road, pathId, 1), ids, atOrBefore, s, nullptr);
}

// Unlike roadPathGetOutPaths this ignores the position on the path, reports an invalid id as -7
// and writes an error message if the array cannot be allocated.
int RoadPathGetPossibleOutPaths(tRoad *road, int pathId, int **ids)
{
    if (!ids || !roadIsValidObjId(road, pathId))
        return -7;
    return handOut(road, roadPathGetPathList(road, pathId, 0), ids, any, 0.0, "getting possible out paths: failed");
}

int roadUpdateLanePathIO(tRoad *road, int id)
{
    return updateLanePathIO(road, id);
}

// User paths have no neighbour rule to rebuild joins from. A connection path that starts or ends
// on one enters itself into its lists through roadUpdateConPathIO.
int roadUpdateUserPathIO(tRoad *, int)
{
    return 0;
}

int roadUpdateConPathIO(tRoad *road, int id)
{
    tConPath *con = conPathOf(road, id);
    if (!con)
        return -1;
    tRoadPathList *fromOut = roadPathGetPathList(road, con->fromId, 0);
    tRoadPathList *toIn = roadPathGetPathList(road, con->toId, 1);
    // Both lists are fetched before anything is written, so a missing partner does not leave the
    // connection entered at one end only.
    if (!fromOut || !toIn)
        return -1;
    // Each join is recorded from both sides, at the s of the path that owns the list. A connection
    // of length 12 leaving its from path at s = 40 is listed there at 40, lists that path at 0 and
    // its to path at 12.
    roadAddPathToPathList(road, id, fromOut, con->fromS);
    roadAddPathToPathList(road, id, toIn, con->toS);
    roadAddPathToPathList(road, con->fromId, &con->in, 0.0);
    roadAddPathToPathList(road, con->toId, &con->out, con->length);
    return 0;
}

int roadAutoAddConPaths2Junc(tRoad *road, int juncId)
{
    int type = -1;
    auto *junc = static_cast<tJunc *>(roadGetObject(road, juncId, &type));
    // The type is tested before plainConnection reads the record, because the cast above is
    // meaningful only for a junction. All these cases return 0, the same as a completed run.
    if (!roadRelease(road, 7, 2) || !junc || type != ROAD_OBJ_JUNC || plainConnection(junc))
        return 0;
    // Goes through ordered pairs of different arms, so each direction is handled on its own and no
    // path leads back into its own arm.
    for (int i = 0; i < junc->armCapacity; ++i) {
        const tJArm *from = junc->arms[i];
        if (!from || from->linkIdx < 0)
            continue;
        ArmLanes in = armLanes(road, junc, from, true);
        for (int k = 0; in.ls && k < junc->armCapacity; ++k) {
            const tJArm *to = junc->arms[k];
            if (!to || to == from || to->linkIdx < 0)
                continue;
            ArmLanes out = armLanes(road, junc, to, false);
            if (!out.ls)
                continue;
            int nIn = in.side == 0 ? in.ls->nLeft : in.ls->nRight;
            int nOut = out.side == 0 ? out.ls->nLeft : out.ls->nRight;
            tLane *const *lanesIn = in.side == 0 ? in.ls->left : in.ls->right;
            tLane *const *lanesOut = out.side == 0 ? out.ls->left : out.ls->right;
            // Each incoming driving lane is paired with each outgoing one: two lanes in and two
            // out give four connection paths for this pair of arms.
            for (int a = 0; a < nIn; ++a) {
                int fromPath = lanePathIdOf(road, lanesIn[a]);
                if (fromPath < 0 || lanesIn[a]->type != ROAD_LANE_DRIVING)
                    continue;
                for (int b = 0; b < nOut; ++b) {
                    int toPath = lanePathIdOf(road, lanesOut[b]);
                    if (toPath < 0 || lanesOut[b]->type != ROAD_LANE_DRIVING)
                        continue;
                    tRoadConPath def = {0.0, 0.0, 1.0, 1.0, 1.0, 2.0, 1, 0, fromPath, toPath, 31};
                    roadAddConPath(road, juncId, &def, -1);
                }
            }
        }
    }
    return 0;
}

// Checked entry point: an id that is not a junction gives -7 here, whereas
// roadAutoAddConPaths2Junc itself would quietly return 0.
int RoadJunctionAutoConPath(tRoad *road, int juncId)
{
    if (roadCheckObjId(road, "auto creating connection path on junction", juncId, ROAD_OBJ_JUNC) < 0)
        return -7;
    return roadAutoAddConPaths2Junc(road, juncId);
}

// The order matters: geometry first, because the join rules read the paths' start, end and length;
// then the joins, with connection paths after lane paths, whose update may empty or filter the
// lists; driving paths last.
int roadUpdatePaths(tRoad *road)
{
    if (!road)
        return 0;
    auto marked = [road](int id) { return roadObjectNeedsUpdate(roadGetObjEntry(road, id)) != 0; };
    // Ids first: a geometry update may delete a connection path and empty its slot.
    auto idsOf = [](void **table, int capacity, auto idOf) {
        std::vector<int> ids;
        for (int i = 0; table && i < capacity; ++i)
            if (table[i])
                ids.push_back(idOf(table[i]));
        return ids;
    };
    auto laneId = [](void *p) { return static_cast<tLanePath *>(p)->id; };
    auto userId = [](void *p) { return static_cast<tUserPath *>(p)->id; };
    auto conId = [](void *p) { return static_cast<tConPath *>(p)->id; };
    std::vector<int> lanes = idsOf(road->lanePaths, road->lanePathCapacity, laneId);
    std::vector<int> users = idsOf(road->userPaths, road->userPathCapacity, userId);
    std::vector<int> cons = idsOf(road->conPaths, road->conPathCapacity, conId);
    // Connection paths are also held by the junctions, in tables separate from the road's own, so
    // both are collected.
    for (int j = 0; road->juncs && j < road->juncCapacity; ++j)
        if (const tJunc *junc = road->juncs[j])
            for (int id : idsOf(junc->conPaths, junc->conPathCapacity, conId))
                cons.push_back(id);

    // A new lane section shortens the one before it without marking that one's lanes.
    auto moved = [road](int id) {
        const tLanePath *path = lanePathOf(road, id);
        tLane *lane = nullptr;
        tLaneSection *ls = nullptr;
        tLink *link = nullptr;
        // The path remembers the section start and length it was built with, compared here
        // exactly. If a section of length 100 is split at 60, its length becomes 60 while the path
        // still holds 100, so its geometry is redone.
        return roadlib::lanePathPlace(road, path, &lane, &ls, &link) &&
               (ls->start != path->lsStart || ls->length != path->lsLength);
    };
    for (int id : lanes)
        if (marked(id) || moved(id))
            roadUpdateLanePathGeo(road, id);
    for (int id : users)
        if (marked(id))
            roadUpdateUserPathGeo(road, id);
    for (int id : cons)
        if (conPathOf(road, id) && marked(id))
            roadUpdateConPathGeo(road, id);
    // Joins are redone for all lane paths, marked or not, because a change in one section or link
    // also alters the lists of its unmarked neighbours.
    for (int id : lanes)
        roadUpdateLanePathIO(road, id);
    for (int id : users)
        roadUpdateUserPathIO(road, id);
    // The lookup is repeated because the geometry pass may have deleted some of the collected ids.
    for (int id : cons)
        if (conPathOf(road, id))
            roadUpdateConPathIO(road, id);
    for (int i = 0; road->routes && i < road->routeCapacity; ++i)
        if (const tRoadRoute *route = road->routes[i])
            if (route->drvPath)
                roadUpdateDrvPath(road, route->drvPath->id);
    return 0;
}

} // extern "C"
