// RoadPath.cpp - lane, user and connection paths: their records and registries, definitions in
// and out, deletion, the conversions between path s, link s and plane points, and the geometry
// update of each kind (lane width toggles, user path node curves, connection curves).
// Their in- and out-lists and the update pass are in RoadPathList.cpp.
#include "RoadPathInternal.h"
#include "RoadRouteInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr double eps = 1e-9;

using roadlib::conPathOf;
using roadlib::lanePathOf;
using roadlib::userPathOf;

// A slot for rec in a path table: the table starts with 8 slots and doubles when count + 1
// reaches its capacity; the first empty slot is taken. -1 without memory.
int takeSlot(void ***table, int *count, int *capacity, void *rec)
{
    // Growing one slot early keeps an empty slot for the search below: with a capacity of 8 and 7
    // paths held, the next one doubles the table to 16. When memory fails, the table and its
    // capacity stay as they were.
    if (!*table || *count + 1 >= *capacity) {
        int cap = *table ? *capacity * 2 : (*capacity > 8 ? *capacity : 8);
        auto *grown = static_cast<void **>(roadMemRecalloc(*table, *table ? *capacity : 0, cap, sizeof(void *)));
        if (!grown)
            return -1;
        *table = grown;
        *capacity = cap;
    }
    for (int i = 0; i < *capacity; ++i)
        if (!(*table)[i]) {
            (*table)[i] = rec;
            ++*count;
            return i;
        }
    return -1;
}

// Clears the slot only while it still holds this record, so a stale slot number neither removes
// another path nor lowers the count twice. The table does not shrink or move, which lets callers
// delete paths while looping over it.
void releaseSlot(void **table, int *count, int capacity, int slot, const void *rec)
{
    if (table && slot >= 0 && slot < capacity && table[slot] == rec) {
        table[slot] = nullptr;
        --*count;
    }
}

// A new zeroed path record registered under its parent and put into a table, with its id and
// slot set; null (reported with the operation's words) when memory or the registry fail.
template <class T>
T *newPath(tRoad *road, const char *what, int parentId, int type, int requestedId, void ***table, int *count,
           int *capacity)
{
    auto *path = static_cast<T *>(roadMemCalloc(1, sizeof(T)));
    if (!path) {
        roadErrMsg(road, -4, "%s: memory allocation failed", what);
        return nullptr;
    }
    // The registry comes before the table because the id is needed to undo the step: if no slot
    // can be had, the object is deleted again and the record freed, so a failure leaves nothing
    // behind.
    int id = roadAddObject(road, parentId, type, path, requestedId);
    if (id < 0) {
        roadErrMsg(road, -1, "%s: creating object failed", what);
        free(path);
        return nullptr;
    }
    int slot = takeSlot(table, count, capacity, path);
    if (slot < 0) {
        roadDeleteObject(road, id);
        free(path);
        roadErrMsg(road, -4, "%s: memory allocation failed", what);
        return nullptr;
    }
    // Beyond these two fields the record is still zero. The caller fills in the definition and
    // asks for the update that computes the geometry.
    path->id = id;
    path->slot = slot;
    return path;
}

// Copies the definition alone. The id, slot, lists, length and curve keep their values, so the
// geometry is out of date until roadUpdateConPathGeo has run.
void conFromDef(tConPath *c, const tRoadConPath *def)
{
    c->fromS = def->fromS;
    c->toS = def->toS;
    c->fac0 = def->fac0;
    c->fac1 = def->fac1;
    c->valueA = def->valueA;
    c->valueB = def->valueB;
    c->fromMode = def->fromMode;
    c->toMode = def->toMode;
    c->fromId = def->fromId;
    c->toId = def->toId;
    c->flags = def->flags;
}

// Default minimum widths of automatic lane paths by lane type.
double defaultMinWidth(int type)
{
    switch (type) {
    case 0:
    case 10:
    case 11:
    case 13:
    case 14:
    case 15:
    case 16: return 2.0;
    case 4:
    case 12: return 0.25;
    // For a lane tested for at least this width, -1 is met by a width of 0 or more, so such a path
    // holds along its whole length.
    default: return -1.0;
    }
}

// Lane types whose paths only exist to be drivable at a minimum width from the other side.
bool narrowType(int type)
{
    return type == ROAD_LANE_BORDER || type == ROAD_LANE_ROADSIDE || type == ROAD_LANE_TAPER;
}

// Table (array, count, capacity) of the connection paths of a junction or of the road.
struct ConTable {
    // Holds pointers to the owner's own fields, not copies, so that growth in takeSlot reaches the
    // junction or the road directly.
    void ***table;
    int *count;
    int *capacity;
};

// A negative parent id selects the road's own table. An id that names something other than a
// junction is refused and *out is left alone.
bool conTableOf(tRoad *road, int parentId, ConTable *out)
{
    if (parentId < 0) {
        *out = {&road->conPaths, &road->nConPaths, &road->conPathCapacity};
        return true;
    }
    int type = -1;
    auto *junc = static_cast<tJunc *>(roadGetObject(road, parentId, &type));
    if (!junc || type != ROAD_OBJ_JUNC)
        return false;
    *out = {&junc->conPaths, &junc->nConPaths, &junc->conPathCapacity};
    return true;
}

// Point and unit direction of travel on a lane or user path at path s.
int pathS2XY(tRoad *road, int id, int mode, double xy[2], double dir[2], double s)
{
    // Tries the id as a lane path, then as a user path. A connection path gives -1, so one
    // connection cannot start or end on another.
    if (lanePathOf(road, id))
        return roadLanePathS2XY(road, id, mode, xy, dir, s);
    if (userPathOf(road, id))
        return roadUserPathS2XY(road, id, mode, xy, dir, s);
    return -1;
}

// Frees the memory the record owns and nothing more. The registry entry, the table slot and the
// lane's reference to the path must be gone before, as roadDeleteLanePath arranges.
void freeLanePath(tLanePath *path)
{
    roadlib::freePathList(&path->in);
    roadlib::freePathList(&path->out);
    free(path->toggles);
    free(path);
}

void markUpdated(tRoad *road, int id)
{
    roadObjectUpdated(road, roadGetObjEntry(road, id));
    roadlib::markDrvPathsOf(road, id);
}

// Removes a connection path from the lists of the paths it joins.
void unlinkConPath(tRoad *road, const tConPath *con)
{
    // Finds the lists through the ids stored in con, so it has to run before fromId and toId are
    // overwritten and before con is freed. The path it leaves has con in its out-list, the path it
    // enters in its in-list.
    if (tRoadPathList *out = roadPathGetPathList(road, con->fromId, 0))
        roadRemovePathFromPathList(road, con->id, out);
    if (tRoadPathList *in = roadPathGetPathList(road, con->toId, 1))
        roadRemovePathFromPathList(road, con->id, in);
}

} // namespace

namespace roadlib {

// Climbs from the path to its lane, lane section and link, checking the type at the first two
// steps because the stored ids may name something else by now. The outputs are written only when
// the whole chain holds, including the link's reference line.
bool lanePathPlace(const tRoad *road, const tLanePath *path, tLane **lane, tLaneSection **ls, tLink **link)
{
    int type = -1;
    auto *l = static_cast<tLane *>(roadGetObject(road, path->laneId, &type));
    if (!l || type != ROAD_OBJ_LANE)
        return false;
    auto *sec = static_cast<tLaneSection *>(roadGetObject(road, l->lsId, &type));
    if (!sec || type != ROAD_OBJ_LANESECTION)
        return false;
    tLink *k = linkAt(road, sec->linkIdx);
    if (!k || !k->refLine)
        return false;
    *lane = l;
    *ls = sec;
    *link = k;
    return true;
}

// Length by kind of path: the s range for a lane path, the span from first to last node for a user
// path (0 without nodes) and the stored length for a connection path. An id of no path gives -1.
double pathLength(const tRoad *road, int id)
{
    if (const tLanePath *p = lanePathOf(road, id))
        return std::fabs(p->end - p->start);
    if (const tUserPath *u = userPathOf(road, id)) {
        const tPathNode *first = firstPathNode(u), *last = lastPathNode(u);
        return first ? last->h.s - first->h.s : 0.0;
    }
    if (const tConPath *c = conPathOf(road, id))
        return c->length;
    return -1.0;
}

} // namespace roadlib

extern "C" {

/* ---------------------------------------------------------------------------------------------
 * Lane paths
 * ------------------------------------------------------------------------------------------- */
int roadAddLanePath(tRoad *road, int laneId, const tRoadLanePath *def, int requestedId)
{
    if (roadCheckObjId(road, "adding lane path", laneId, ROAD_OBJ_LANE) < 0 || !def)
        return -1;
    auto *lane = static_cast<tLane *>(roadGetObject(road, laneId, nullptr));
    if (lane->type == ROAD_LANE_ROADSIDE)
        return -1;
    // A lane carries one path at most. Adding again updates the existing path and returns its id,
    // but a requested id that differs is refused: with path 12 on the lane, asking for 15 gives -1
    // and asking for -1 or 12 gives 12.
    if (lane->lanePathId >= 0) {
        tLanePath *path = lanePathOf(road, lane->lanePathId);
        if (!path || (requestedId != -1 && requestedId != lane->lanePathId))
            return -1;
        memcpy(path->param, def->param, sizeof(path->param));
        path->wMin = def->wMin;
        roadLanePathSetUpdate(road, path->id);
        return path->id;
    }
    auto *path = newPath<tLanePath>(road, "adding lane path", laneId, ROAD_OBJ_LANEPATH, requestedId, &road->lanePaths,
                                    &road->nLanePaths, &road->lanePathCapacity);
    if (!path)
        return -1;
    memcpy(path->param, def->param, sizeof(path->param));
    path->wMin = def->wMin;
    path->laneId = laneId;
    lane->lanePathId = path->id;
    roadObjIdSetUpdate(road, path->id, 1);
    return path->id;
}

// Returns 0 whether or not a path was added, so the result does not tell the caller anything; the
// lane's lanePathId does.
int roadAddDefaultLanePath(tRoad *road, int laneId)
{
    if (!roadRelease(road, 7, 2))
        return 0;
    int type = -1;
    auto *lane = static_cast<tLane *>(roadGetObject(road, laneId, &type));
    if (!lane || type != ROAD_OBJ_LANE || lane->lanePathId >= 0)
        return 0;
    tRoadLanePath def = {{10.0, 0.1, 0.1}, defaultMinWidth(lane->type)};
    roadAddLanePath(road, laneId, &def, -1);
    return 0;
}

int roadAutoAddLanePath(tRoad *road)
{
    if (!roadRelease(road, 7, 2))
        return 0;
    // Runs over the capacity, not a count, because the link table may have gaps; for an empty slot
    // the section loop does not start.
    for (int i = 0; i < road->linkCapacity; ++i) {
        const tLink *link = roadlib::linkAt(road, i);
        for (const tLaneSection *ls = link ? link->firstLS : nullptr; ls; ls = ls->next) {
            for (int k = 0; k < ls->nLeft; ++k)
                roadAddDefaultLanePath(road, ls->left[k]->id);
            for (int k = 0; k < ls->nRight; ++k)
                roadAddDefaultLanePath(road, ls->right[k]->id);
        }
    }
    return 0;
}

int RoadGetLanePath(tRoad *road, int id, tRoadLanePath *def)
{
    if (roadCheckObjId(road, "getting implicit path", id, ROAD_OBJ_LANEPATH) < 0)
        return -7;
    const tLanePath *path = lanePathOf(road, id);
    if (def) {
        memcpy(def->param, path->param, sizeof(def->param));
        def->wMin = path->wMin;
    }
    return 0;
}

// A null definition changes no value but still asks for an update of the path.
int RoadSetLanePath(tRoad *road, int id, const tRoadLanePath *def)
{
    if (roadCheckObjId(road, "setting implicit path", id, ROAD_OBJ_LANEPATH) < 0)
        return -7;
    tLanePath *path = lanePathOf(road, id);
    if (def) {
        memcpy(path->param, def->param, sizeof(path->param));
        path->wMin = def->wMin;
    }
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int roadDeleteLanePath(tRoad *road, int id)
{
    tLanePath *path = lanePathOf(road, id);
    if (!path)
        return 0;
    // Connection paths at either end go with it.
    std::vector<int> cons;
    // The ids are collected first because RoadDeleteConPath takes entries out of these same lists,
    // which would upset a loop running over them.
    for (const tRoadPathList *list : {&path->in, &path->out})
        for (int i = 0; i < list->count; ++i)
            if (conPathOf(road, list->entries[i].pathId))
                cons.push_back(list->entries[i].pathId);
    for (int con : cons)
        RoadDeleteConPath(road, con);
    // Looked up again after the deletions, so that the code below does not rely on a pointer
    // obtained before them.
    path = lanePathOf(road, id);
    if (!path)
        return 0;
    int type = -1;
    // The lane may be gone already or carry another path, so its reference is reset only if it
    // still names this one.
    if (auto *lane = static_cast<tLane *>(roadGetObject(road, path->laneId, &type)))
        if (type == ROAD_OBJ_LANE && lane->lanePathId == id)
            lane->lanePathId = -1;
    roadDeleteObject(road, id);
    // The record is freed last, since its slot number is still needed here.
    releaseSlot(road->lanePaths, &road->nLanePaths, road->lanePathCapacity, path->slot, path);
    freeLanePath(path);
    return 0;
}

// Hands the connections at the high-s end of one lane path over to another, for example when a
// lane is continued by a new path. Both ids must name lane paths, otherwise nothing changes and -1
// is returned.
int roadLanePathMvConPath2LanePath(tRoad *road, int oldId, int newId)
{
    if (oldId == -1 || newId == -1)
        return -1;
    tLanePath *old = lanePathOf(road, oldId);
    if (!old || !lanePathOf(road, newId))
        return -1;
    // The high-s end: the out-list of a path along s, the in-list of one against it.
    bool along = old->flags & ROAD_LANEPATH_ALONG;
    tRoadPathList *list = along ? &old->out : &old->in;
    std::vector<int> moved;
    for (int i = 0; i < list->count; ++i)
        if (tConPath *con = conPathOf(road, list->entries[i].pathId)) {
            if (along)
                con->fromId = newId;
            else
                con->toId = newId;
            moved.push_back(con->id);
        }
    for (int id : moved) {
        // Removal waits until the loop over the list has finished, because it changes that list.
        // The connection already names newId here; the new path's own list is not touched, and the
        // connection is marked for update.
        roadRemovePathFromPathList(road, id, list);
        roadObjIdSetUpdate(road, id, 0);
    }
    return 0;
}

// Marks the path together with the connections in both its lists, because their end points are
// computed from this path and move with it.
int roadLanePathSetUpdate(tRoad *road, int id)
{
    const tLanePath *path = lanePathOf(road, id);
    if (!path)
        return 0;
    auto mark = [road](int pid) {
        if (tRoadObj *obj = roadGetObjEntry(road, pid))
            obj->flags |= ROAD_OBJF_UPDATE;
    };
    mark(id);
    for (const tRoadPathList *list : {&path->in, &path->out})
        for (int i = 0; i < list->count; ++i)
            mark(list->entries[i].pathId);
    return 0;
}

// Mode 0 measures s from the start of the path, mode 1 back from its end. For a path along the
// link from 100 to 150, s = 10 gives 110 and 140; for one running from 150 to 100 it gives 140 and
// 110.
int roadLanePathS2LinkS(tRoad *road, int id, int mode, double *linkS, double s)
{
    const tLanePath *path = lanePathOf(road, id);
    double length = path ? std::fabs(path->end - path->start) : 0.0;
    // The range test is negated so that a NaN position is refused as well. Overshoot up to eps
    // passes and is not clamped.
    if (!path || !linkS || (mode != 0 && mode != 1) || !(s > -eps && s <= length + eps))
        return -1;
    bool along = path->flags & ROAD_LANEPATH_ALONG;
    if (along)
        *linkS = mode == 0 ? path->start + s : path->end - s;
    else
        *linkS = mode == 0 ? path->start - s : path->end + s;
    return 0;
}

int roadLinkS2LanePathS(tRoad *road, int id, int mode, double *pathS, double linkS)
{
    const tLanePath *path = lanePathOf(road, id);
    if (!path || !pathS || (mode != 0 && mode != 1))
        return -1;
    double lo = std::fmin(path->start, path->end), hi = std::fmax(path->start, path->end);
    if (linkS < lo - eps || linkS > hi + eps)
        return -1;
    bool along = path->flags & ROAD_LANEPATH_ALONG;
    // Inverse of roadLanePathS2LinkS. On a path from 150 down to 100, link s 140 lies 10 from the
    // start, so mode 0 gives 10 and mode 1 gives 40.
    double fromStart = along ? linkS - path->start : path->start - linkS;
    *pathS = mode == 0 ? fromStart : hi - lo - fromStart;
    return 0;
}

int roadLanePathS2XY(tRoad *road, int id, int mode, double xy[2], double dir[2], double s)
{
    const tLanePath *path = lanePathOf(road, id);
    tLane *lane = nullptr;
    tLaneSection *ls = nullptr;
    tLink *link = nullptr;
    double linkS = 0.0, t = 0.0;
    // The order of these tests matters: lanePathPlace fills lane, ls and link, then the conversion
    // fills linkS, and roadLaneGetWT needs them. It takes s relative to the lane section, hence
    // the subtraction of ls->start.
    if (!path || !xy || !roadlib::lanePathPlace(road, path, &lane, &ls, &link) ||
        roadLanePathS2LinkS(road, id, mode, &linkS, s) < 0 ||
        roadLaneGetWT(road, lane, nullptr, &t, linkS - ls->start) < 0)
        return -1;
    double d[2];
    const double st[2] = {linkS, t};
    if (roadRefLineST2XY(road, link->refLine, st, xy, d, 0) < 0)
        return -1;
    // The direction of travel: against s for a path that runs against it.
    if (!(path->flags & ROAD_LANEPATH_ALONG)) {
        d[0] = -d[0];
        d[1] = -d[1];
    }
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

// The range is delivered whenever the path exists, even with a result of -1, which then means that
// the lane section lies outside the used part of the link.
int roadLanePathGetLinkSRange(tRoad *road, int id, double *start, double *end)
{
    const tLanePath *path = lanePathOf(road, id);
    if (!path)
        return -1;
    if (start)
        *start = path->start;
    if (end)
        *end = path->end;
    return path->flags & ROAD_LANEPATH_OUTSIDE ? -1 : 0;
}

int roadUpdateLanePathGeo(tRoad *road, int id)
{
    tLanePath *path = lanePathOf(road, id);
    tLane *lane = nullptr;
    tLaneSection *ls = nullptr;
    tLink *link = nullptr;
    if (!path || !roadlib::lanePathPlace(road, path, &lane, &ls, &link))
        return -1;
    int pm = road->pathMode;
    // The direction depends on the road's path mode and the side of the lane: mode 1 sends side 0
    // along s, modes 0 and -1 send side 1 along s. The remaining combinations run against s, with
    // start above end.
    bool along = (pm == 1 && lane->side == 0) || ((pm == -1 || pm == 0) && lane->side == 1);
    double a = roadlib::linkStartS(link), b = roadlib::linkEndS(link);
    double s0 = ls->start, s1 = ls->start + ls->length;
    unsigned flags = 0;
    if (along) {
        flags |= ROAD_LANEPATH_ALONG;
        path->start = s0;
        path->end = s1;
        // A section that overlaps the link's range is clipped to it: section 0 to 50 on a range of
        // 10 to 40 gives a path from 10 to 40, or 40 to 10 against s. Without an overlap the full
        // section stays and the path is flagged as outside.
        if (s0 > b || s1 < a) {
            flags |= ROAD_LANEPATH_OUTSIDE;
        } else {
            path->start = std::fmax(path->start, a);
            path->end = std::fmin(path->end, b);
        }
    } else {
        path->start = s1;
        path->end = s0;
        if (s0 > b || s1 < a) {
            flags |= ROAD_LANEPATH_OUTSIDE;
        } else {
            path->start = std::fmin(path->start, b);
            path->end = std::fmax(path->end, a);
        }
    }
    if (!narrowType(lane->type))
        flags |= ROAD_LANEPATH_ATLEAST;
    // Replaces the flags as a whole, which also drops ROAD_LANEPATH_STARTHOLDS of an earlier
    // update. This must come before the walk below, because that sets the flag anew and the
    // conversion to link s reads the direction flag.
    path->flags = flags;
    path->lsStart = ls->start;
    path->lsLength = ls->length;

    // Width test along the path: the positions where its result changes.
    std::vector<double> toggles;
    double length = std::fabs(path->end - path->start);
    bool prev = false;
    // Samples the width at every 0.2 and at the exact end: a length of 0.5 is tested at 0, 0.2,
    // 0.4 and 0.5. A change is therefore recorded at the first sample after it, and one that
    // reverts between two samples goes unnoticed.
    for (double s = 0.0;;) {
        double linkS = 0.0, w = 0.0;
        if (roadLanePathS2LinkS(road, id, 0, &linkS, s) < 0 ||
            roadLaneGetWT(road, lane, &w, nullptr, linkS - ls->start) < 0)
            break;
        // A width equal to wMin within eps holds under both kinds of test. Otherwise the lane must
        // be wider with ROAD_LANEPATH_ATLEAST and narrower without it.
        bool holds = std::fabs(w - path->wMin) <= eps ||
                     ((flags & ROAD_LANEPATH_ATLEAST) ? w > path->wMin + eps : w < path->wMin - eps);
        // The flag keeps the result at the start and the toggles keep the later changes. With wMin
        // = 2 and a lane widening from 1.5 to 3 there is no start flag and one toggle; after each
        // toggle the result is the opposite.
        if (s == 0.0) {
            if (holds)
                path->flags |= ROAD_LANEPATH_STARTHOLDS;
        } else if (holds != prev) {
            toggles.push_back(s);
        }
        prev = holds;
        if (s >= length)
            break;
        s = s + 0.2 > length + eps ? length : s + 0.2;
    }
    free(path->toggles);
    path->toggles = nullptr;
    path->nToggles = 0;
    if (!toggles.empty()) {
        // The count is set only after the copy, so if memory fails the path has no toggles rather
        // than a count without an array.
        path->toggles = static_cast<double *>(roadMemAlloc(static_cast<int>(toggles.size()), sizeof(double)));
        if (path->toggles) {
            memcpy(path->toggles, toggles.data(), toggles.size() * sizeof(double));
            path->nToggles = static_cast<int>(toggles.size());
        }
    }
    markUpdated(road, id);
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * User paths
 * ------------------------------------------------------------------------------------------- */
int roadAddUserPath(tRoad *road, int linkId, const tRoadUserPath *def, int requestedId)
{
    if (roadCheckObjId(road, "adding explicit path", linkId, ROAD_OBJ_LINK) < 0 || !def)
        return -1;
    auto *link = static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
    auto *path = newPath<tUserPath>(road, "adding explicit path", linkId, ROAD_OBJ_USERPATH, requestedId,
                                    &road->userPaths, &road->nUserPaths, &road->userPathCapacity);
    if (!path)
        return -1;
    memcpy(path->param, def->param, sizeof(path->param));
    // The path borrows the link's reference line and does not own it. roadDeleteLinkUserPaths
    // recognizes the paths of a link by this very pointer.
    path->refLine = link->refLine;
    roadListInit(&path->nodes, ROAD_LIST_PATHNODE, path->id, 0);
    roadObjIdSetUpdate(road, path->id, 1);
    return path->id;
}

int RoadAddUserPath(tRoad *road, int linkId, const tRoadUserPath *def)
{
    return roadAddUserPath(road, linkId, def, -1);
}

int RoadGetUserPath(tRoad *road, int id, tRoadUserPath *def)
{
    if (roadCheckObjId(road, "getting explicit path", id, ROAD_OBJ_USERPATH) < 0)
        return -7;
    if (def)
        memcpy(def->param, userPathOf(road, id)->param, sizeof(def->param));
    return 0;
}

int RoadSetUserPath(tRoad *road, int id, const tRoadUserPath *def)
{
    if (roadCheckObjId(road, "setting explicit path", id, ROAD_OBJ_USERPATH) < 0)
        return -7;
    if (def)
        memcpy(userPathOf(road, id)->param, def->param, sizeof(def->param));
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

// Connections that join this path are not deleted with it. roadUpdateConPathGeo removes such a
// connection once it finds that an end id is no longer valid.
int RoadDeleteUserPath(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting explicit path", id, ROAD_OBJ_USERPATH);
    if (rv < 0)
        return rv;
    tUserPath *path = userPathOf(road, id);
    roadListDeleteElementList(road, &path->nodes);
    roadDeleteObject(road, id);
    releaseSlot(road->userPaths, &road->nUserPaths, road->userPathCapacity, path->slot, path);
    roadlib::freePathList(&path->in);
    roadlib::freePathList(&path->out);
    free(path);
    return 0;
}

int roadUserPathS2XY(tRoad *road, int id, int mode, double xy[2], double dir[2], double s)
{
    const tUserPath *path = userPathOf(road, id);
    if (!path || !xy || path->nodes.count == 0 || (mode != 0 && mode != 1) || !path->refLine)
        return -1;
    const tPathNode *first = roadlib::firstPathNode(path), *last = roadlib::lastPathNode(path);
    // Nodes carry link s, so path s is an offset from the first node, or back from the last one in
    // mode 1. With nodes from 20 to 60, s = 5 gives 25 or 55.
    double linkS = mode == 0 ? first->h.s + s : last->h.s - s;
    if (linkS < first->h.s - eps || linkS > last->h.s + eps)
        return -1;
    // The tolerance lets linkS lie up to eps before the first node, where no piece may be found;
    // the first piece is used then.
    int idx = roadGetListId(&path->nodes, -1, nullptr, linkS);
    if (idx < 0)
        idx = 0;
    const auto *node = reinterpret_cast<const tPathNode *>(path->nodes.elems[idx]);
    double x = linkS - node->h.s;
    double t = roadlib::horner(node->a, x);
    double dtds = (3.0 * node->a[3] * x + 2.0 * node->a[2]) * x + node->a[1];
    double d[2];
    const double st[2] = {linkS, t};
    if (roadRefLineST2XY(road, path->refLine, st, xy, d, 0) < 0)
        return -1;
    // The line's direction is turned by the angle of the lateral slope: dt/ds = 1 turns it by 45
    // degrees. User paths run towards rising s, and mode 1 changes the measuring end but not the
    // direction.
    roadlib::rotate2(d, std::atan(dtds));
    if (dir) {
        dir[0] = d[0];
        dir[1] = d[1];
    }
    return 0;
}

int roadUpdateUserPathGeo(tRoad *road, int id)
{
    tUserPath *path = userPathOf(road, id);
    // Nodes are sorted before the curves are computed, and the count is tested a second time
    // because sorting may leave the list empty.
    if (!path || path->nodes.count == 0 || roadResortPathNodeList(road, &path->nodes) < 0 || path->nodes.count == 0)
        return -1;
    roadUpdatePathNodeList(road, &path->nodes, 0.0);
    markUpdated(road, id);
    return 0;
}

// Must run while link->refLine still has the value the paths took over from it, because the match
// is made on that pointer.
void roadDeleteLinkUserPaths(tRoad *road, const tLink *link)
{
    if (!road || !link || !road->userPaths)
        return;
    for (int i = 0; i < road->userPathCapacity; ++i) {
        auto *path = static_cast<tUserPath *>(road->userPaths[i]);
        if (path && path->refLine == link->refLine)
            RoadDeleteUserPath(road, path->id);
    }
}

/* ---------------------------------------------------------------------------------------------
 * Connection paths
 * ------------------------------------------------------------------------------------------- */
int roadAddConPath(tRoad *road, int juncId, const tRoadConPath *def, int requestedId)
{
    if (!road || !def)
        return -1;
    // An id that names no object puts the path into the road's own table.
    int parentId = roadIsValidObjId(road, juncId) ? juncId : -1;
    ConTable table{};
    if (!conTableOf(road, parentId, &table))
        return -1;
    // A connection with the same ends, modes, positions and factors is not added twice: the id of
    // the existing one is returned. valueA, valueB and flags take no part in the comparison, and
    // neither they nor the requested id are applied to the path found.
    for (int i = 0; *table.table && i < *table.capacity; ++i) {
        const auto *c = static_cast<const tConPath *>((*table.table)[i]);
        if (c && c->fromId == def->fromId && c->toId == def->toId && c->fromMode == def->fromMode &&
            c->toMode == def->toMode && std::fabs(c->fromS - def->fromS) <= eps &&
            std::fabs(c->toS - def->toS) <= eps && std::fabs(c->fac0 - def->fac0) <= eps &&
            std::fabs(c->fac1 - def->fac1) <= eps)
            return c->id;
    }
    auto *con = newPath<tConPath>(road, "adding connection path", parentId, ROAD_OBJ_CONPATH, requestedId, table.table,
                                  table.count, table.capacity);
    if (!con)
        return -1;
    conFromDef(con, def);
    roadObjIdSetUpdate(road, con->id, 1);
    return con->id;
}

int RoadAddConPath(tRoad *road, int juncId, const tRoadConPath *def)
{
    return roadAddConPath(road, juncId, def, -1);
}

int RoadGetConPath(tRoad *road, int id, tRoadConPath *def)
{
    if (roadCheckObjId(road, "getting connection path", id, ROAD_OBJ_CONPATH) < 0)
        return -7;
    const tConPath *c = conPathOf(road, id);
    // The values are assigned by position, so this list has to keep the field order of
    // tRoadConPath.
    if (def)
        *def = {c->fromS,    c->toS,    c->fac0,   c->fac1, c->valueA, c->valueB,
                c->fromMode, c->toMode, c->fromId, c->toId, c->flags};
    return 0;
}

int RoadSetConPath(tRoad *road, int id, const tRoadConPath *def)
{
    if (roadCheckObjId(road, "setting connection path", id, ROAD_OBJ_CONPATH) < 0)
        return -7;
    tConPath *c = conPathOf(road, id);
    if (def) {
        // Unlinking comes first because it needs the old end ids, which the new definition
        // overwrites; otherwise the former paths would keep entries for this connection.
        unlinkConPath(road, c);
        conFromDef(c, def);
    }
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadDeleteConPath(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting connection path", id, ROAD_OBJ_CONPATH);
    if (rv < 0)
        return rv;
    tConPath *con = conPathOf(road, id);
    const tRoadObj *parent = roadGetObjEntry(road, id)->parent;
    if (parent && parent->type != ROAD_OBJ_JUNC)
        return 0;
    int parentId = parent ? parent->id : -1;
    ConTable table{};
    if (!conTableOf(road, parentId, &table))
        return 0;
    // Unlinking uses the end ids in the record and releasing uses its slot, so both come before
    // the free.
    unlinkConPath(road, con);
    roadDeleteObject(road, id);
    releaseSlot(*table.table, table.count, *table.capacity, con->slot, con);
    roadlib::freePathList(&con->in);
    roadlib::freePathList(&con->out);
    free(con);
    return 0;
}

int roadUpdateConPathGeo(tRoad *road, int id)
{
    tConPath *con = conPathOf(road, id);
    if (!con)
        return -1;
    int fromType = RoadGetObjectType(road, con->fromId), toType = RoadGetObjectType(road, con->toId);
    // A connection whose end no longer exists deletes itself here, so after a result of -1 the id
    // may be gone. Ends that exist but are neither lane nor user paths also give -1, yet the
    // connection is kept.
    if (!roadIsValidObjId(road, con->fromId) || !roadIsValidObjId(road, con->toId)) {
        RoadDeleteConPath(road, id);
        return -1;
    }
    auto joinable = [](int type) { return type == ROAD_OBJ_LANEPATH || type == ROAD_OBJ_USERPATH; };
    if (!joinable(fromType) || !joinable(toType))
        return -1;
    double p0[2], d0[2], p1[2], d1[2];
    if (pathS2XY(road, con->fromId, con->fromMode, p0, d0, con->fromS) < 0 ||
        pathS2XY(road, con->toId, con->toMode, p1, d1, con->toS) < 0)
        return -1;
    // The stored length is the straight distance between the end points, not the arc length of the
    // curve.
    double L = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
    con->length = L;
    memset(con->x, 0, sizeof(con->x));
    memset(con->y, 0, sizeof(con->y));
    con->x[0] = p0[0];
    con->y[0] = p0[1];
    // For coinciding ends the curve stays the constant point p0, since there is no length to scale
    // the polynomials with.
    if (L >= eps) {
        // The end tangents grow with the distance: fac0 = 0.5 over a distance of 20 gives a
        // tangent of length 10. Larger factors hold the curve to the end directions for longer.
        double t0[2] = {d0[0] * con->fac0 * L, d0[1] * con->fac0 * L};
        double t1[2] = {d1[0] * con->fac1 * L, d1[1] * con->fac1 * L};
        tRoadCubicCoeff c[2];
        roadGet2DCPCoeff(p0, p1, t0, t1, c);
        RoadScalePolynom(3, c[0], con->x, L, 1.0);
        RoadScalePolynom(3, c[1], con->y, L, 1.0);
    }
    markUpdated(road, id);
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Road deletion
 * ------------------------------------------------------------------------------------------- */
void roadDeleteAllPaths(tRoad *road)
{
    if (!road)
        return;
    // Connections go first because each has entries in the lists of the paths it joins. Deleting a
    // path merely empties its slot, so the three tables stay in place during the loops and are
    // freed afterwards.
    for (int i = 0; road->conPaths && i < road->conPathCapacity; ++i)
        if (auto *con = static_cast<tConPath *>(road->conPaths[i]))
            RoadDeleteConPath(road, con->id);
    for (int i = 0; road->userPaths && i < road->userPathCapacity; ++i)
        if (auto *path = static_cast<tUserPath *>(road->userPaths[i]))
            RoadDeleteUserPath(road, path->id);
    for (int i = 0; road->lanePaths && i < road->lanePathCapacity; ++i)
        if (auto *path = static_cast<tLanePath *>(road->lanePaths[i]))
            roadDeleteLanePath(road, path->id);
    free(road->lanePaths);
    free(road->userPaths);
    free(road->conPaths);
    // Null tables with zero counts and capacities are the state takeSlot starts from, so paths can
    // be added to the road again.
    road->lanePaths = road->userPaths = road->conPaths = nullptr;
    road->nLanePaths = road->nUserPaths = road->nConPaths = 0;
    road->lanePathCapacity = road->userPathCapacity = road->conPathCapacity = 0;
}

} // extern "C"
