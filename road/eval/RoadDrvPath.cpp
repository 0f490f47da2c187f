// RoadDrvPath.cpp - driving paths, the chain of lane, user and connection paths a route follows
// with the stretch driven on each and the running s along the chain, and the path nodes through
// which user paths run.
#include "RoadPathInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using roadlib::conPathOf;
using roadlib::lanePathOf;
using roadlib::userPathOf;

tDrvPath *drvPathOf(const tRoad *road, int id)
{
    return roadlib::pathOf<tDrvPath>(road, id, ROAD_OBJ_DRVPATH);
}

tPathNode *pathNodeOf(const tRoad *road, int id)
{
    return roadlib::pathOf<tPathNode>(road, id, ROAD_OBJ_PATHNODE);
}

// Copies the position as the user gave it. The resolved values h.s and t are not touched here;
// they come from roadPathNodeGetST, since s may be relative to something else depending on sMode
// and refId.
void fromDef(tPathNode *node, const tRoadPathNode *def)
{
    node->h.sRef = def->sMode;
    node->sIn = def->s;
    node->tIn = def->t;
    node->slope = def->slope;
    node->refId = def->refId;
}

// Where a connection path that comes after (or before) an element meets it, measured from the
// element's start: its from s (its to s) or, counted from the element's end, the length minus it.
double fromOf(const tConPath *c, double length)
{
    return c->fromMode == 1 ? length - c->fromS : c->fromS;
}

double toOf(const tConPath *c, double length)
{
    return c->toMode == 1 ? length - c->toS : c->toS;
}

// Position of a user path's node on a lane path that runs on the same link, or fallback.
double laneSOfNode(tRoad *road, int lanePathId, const tPathNode *node, double fallback)
{
    double s = 0.0;
    // Lane path and node each have their own s, so the node's s is converted. A missing node or a
    // failed conversion gives the fallback, which callers set to the end of the lane path
    // concerned.
    return node && roadLinkS2LanePathS(road, lanePathId, 0, &s, node->h.s) == 0 ? s : fallback;
}

} // namespace

extern "C" {

/* ---------------------------------------------------------------------------------------------
 * Path nodes
 * ------------------------------------------------------------------------------------------- */
int roadAddPathNode(tRoad *road, int userPathId, const tRoadPathNode *def, int requestedId)
{
    if (roadCheckObjId(road, "adding path node", userPathId, ROAD_OBJ_USERPATH) < 0 || !def)
        return -1;
    tUserPath *path = userPathOf(road, userPathId);
    tPathNode node;
    memset(&node, 0, sizeof(node));
    node.h.id = -1;
    fromDef(&node, def);
    double st[2];
    // The position is resolved before the node enters the list, because its s is passed on as the
    // sort position. If it cannot be resolved, the user path stays as it was.
    if (roadPathNodeGetST(road, &node, st) < 0)
        return -1;
    node.h.s = st[0];
    node.t = st[1];
    int idx = roadListAddElement(road, &path->nodes, &node, requestedId, st[0]);
    if (idx < 0)
        return -1;
    return path->nodes.elems[idx]->id;
}

int RoadAddPathNode(tRoad *road, int userPathId, const tRoadPathNode *def)
{
    // Passes -1 as the requested id, that is, no particular id is asked for.
    return roadAddPathNode(road, userPathId, def, -1);
}

int RoadGetPathNode(tRoad *road, int id, tRoadPathNode *def)
{
    if (roadCheckObjId(road, "getting path node", id, ROAD_OBJ_PATHNODE) < 0)
        return -7;
    const tPathNode *node = pathNodeOf(road, id);
    // Returns the values as entered, not the resolved s and t, so they can be given to
    // RoadSetPathNode again unchanged. A null def just tests whether the node exists.
    if (def)
        *def = {node->sIn, node->tIn, node->slope, node->h.sRef, node->refId};
    return 0;
}

int RoadSetPathNode(tRoad *road, int id, const tRoadPathNode *def)
{
    if (roadCheckObjId(road, "setting path node", id, ROAD_OBJ_PATHNODE) < 0)
        return -7;
    // Only the definition changes here; h.s and t keep their old values until the update requested
    // below. That update is requested even if def is null.
    if (def)
        fromDef(pathNodeOf(road, id), def);
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadDeletePathNode(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "deleting path node", id, ROAD_OBJ_PATHNODE);
    if (rv < 0)
        return rv;
    // The node leaves its user path, which is brought up to date at the next update.
    int parentType = -1;
    auto *path = static_cast<tUserPath *>(roadGetParentObject(road, id, &parentType));
    if (!path || parentType != ROAD_OBJ_USERPATH)
        return 0;
    // The node is looked up before it is removed, and afterwards only the path's id is used, as
    // the node's id no longer stands for anything.
    roadListDeleteElementByPtr(road, &path->nodes, pathNodeOf(road, id));
    roadObjIdSetUpdate(road, path->id, 0);
    return 0;
}

/* ---------------------------------------------------------------------------------------------
 * Driving paths
 * ------------------------------------------------------------------------------------------- */
int RoadAddPath2DrvPath(tRoad *road, int drvPathId, int pathId)
{
    if (roadCheckObjId(road, "adding path to driving path", drvPathId, ROAD_OBJ_DRVPATH) < 0 ||
        roadCheckObjId(road, "adding path to driving path", pathId, -1) < 0)
        return -7;
    int type = RoadGetObjectType(road, pathId);
    // The first check accepts any existing object, so the kind is tested here. A driving path is
    // not among the three kinds, hence chains cannot be nested.
    if (type != ROAD_OBJ_LANEPATH && type != ROAD_OBJ_USERPATH && type != ROAD_OBJ_CONPATH) {
        roadErrMsg(road, -7, "adding path to driving path: invalid path object type (%d)", type);
        return -7;
    }
    tDrvPath *drv = drvPathOf(road, drvPathId);
    if (drv->count >= drv->capacity) {
        // Capacity starts at 4 and doubles, so adding many paths one by one causes few
        // reallocations.
        int cap = drv->capacity > 0 ? drv->capacity * 2 : 4;
        auto *grown =
            static_cast<tDrvPathElem *>(roadMemRecalloc(drv->elems, drv->capacity, cap, sizeof(tDrvPathElem)));
        if (!grown) {
            drv->count = 0;
            return -4;
        }
        drv->elems = grown;
        drv->capacity = cap;
    }
    // The position and the driven stretch start at 0 and are worked out by roadUpdateDrvPath,
    // because they depend on the neighbours and change when another path is appended. Hence the
    // marks for update below.
    drv->elems[drv->count] = {0.0, 0.0, 0.0, pathId, drv->count};
    ++drv->count;
    roadObjIdSetUpdate(road, RoadGetParentObjectId(road, drvPathId, nullptr), 0);
    roadObjIdSetUpdate(road, drvPathId, 0);
    return 0;
}

// Works out for each element where the drive enters and leaves it, and adds up the stretches. Take
// a lane path of 100 left 10 before its end, a connection of 15 and a lane path of 80 entered at
// 5: the stretches are 0 to 90, 0 to 15 and 5 to 80, they start at s = 0, 90 and 105, and the
// length is 180.
int roadUpdateDrvPath(tRoad *road, int drvPathId)
{
    tDrvPath *drv = drvPathOf(road, drvPathId);
    if (!drv)
        return -1;
    drv->length = 0.0;
    for (int i = 0; i < drv->count; ++i) {
        tDrvPathElem &e = drv->elems[i];
        e.s = drv->length;
        int type = RoadGetObjectType(road, e.pathId);
        double len = roadlib::pathLength(road, e.pathId);
        // An unknown length ends the update at once. drv->length then holds the sum so far, and
        // the path is not reported as updated.
        if (len < 0.0)
            return -1;
        int prevId = i > 0 ? drv->elems[i - 1].pathId : -1;
        int nextId = i + 1 < drv->count ? drv->elems[i + 1].pathId : -1;
        const tConPath *prevCon = conPathOf(road, prevId), *nextCon = conPathOf(road, nextId);
        const tUserPath *prevUser = userPathOf(road, prevId), *nextUser = userPathOf(road, nextId);
        // Without a connection next to it an element is driven from 0 to its full length. A
        // connection's to side fixes where the following element starts, its from side where the
        // preceding one ends.
        double from = prevCon ? toOf(prevCon, len) : 0.0;
        double to = nextCon ? fromOf(nextCon, len) : len;
        if (type == ROAD_OBJ_LANEPATH) {
            // A lane path gives way to a user path where that one begins, and takes over from one
            // where it ends.
            if (prevUser)
                from = laneSOfNode(road, e.pathId, roadlib::lastPathNode(prevUser), 0.0);
            if (nextUser)
                to = laneSOfNode(road, e.pathId, roadlib::firstPathNode(nextUser), len);
        } else if (type == ROAD_OBJ_USERPATH && nextUser) {
            const tPathNode *a = roadlib::firstPathNode(nextUser),
                            *b = roadlib::firstPathNode(userPathOf(road, e.pathId));
            // Of two user paths in a row the first is driven up to the place where the second
            // begins, measured from its own first node: first nodes at s = 20 and s = 75 give to =
            // 55. Both s values must therefore refer to the same line.
            if (a && b)
                to = a->h.s - b->h.s;
        }
        e.from = from;
        e.to = to;
        drv->length += to - from;
    }
    roadObjectUpdated(road, roadGetObjEntry(road, drvPathId));
    return 0;
}

int RoadDrvPathGetPossibleOutPaths(tRoad *road, int drvPathId, int **ids)
{
    if (roadCheckObjId(road, "getting possible out paths", drvPathId, ROAD_OBJ_DRVPATH) < 0 || !ids)
        return -7;
    const tDrvPath *drv = drvPathOf(road, drvPathId);
    *ids = nullptr;
    // An empty chain is no error: the caller gets 0 and a null list.
    if (drv->count == 0)
        return 0;
    // Only the last path of the chain decides where the drive can go on.
    return RoadPathGetPossibleOutPaths(road, drv->elems[drv->count - 1].pathId, ids);
}

int RoadDrvPathGetPossibleInPaths(tRoad *road, int drvPathId, int **ids)
{
    if (roadCheckObjId(road, "getting possible in paths", drvPathId, ROAD_OBJ_DRVPATH) < 0 || !ids)
        return -7;
    const tDrvPath *drv = drvPathOf(road, drvPathId);
    *ids = nullptr;
    if (drv->count == 0)
        return 0;
    int n = roadPathGetInPaths(road, drv->elems[drv->count - 1].pathId, ids, 1e9);
    // A failure is reported here and the negative value is still returned, so callers must test
    // the sign before using it as a count.
    if (n < 0)
        roadErrMsg(road, -4, "getting possible in paths: failed");
    return n;
}

} // extern "C"
