// RoadObjQuery.cpp - public queries on object ids: types, parents, user types and tags, the
// index of an element in its owner, conversions of longitudinal references, and id lists.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct TypeName {
    int type;
    const char *name;
};

const TypeName typeNames[] = {
    {ROAD_OBJ_JUNC, "Junction"},
    {ROAD_OBJ_JARM, "Junction Arm"},
    {ROAD_OBJ_LINK, "Link"},
    {ROAD_OBJ_REFLINE, "Reference Line"},
    {ROAD_OBJ_SEGMENT, "Segment"},
    {ROAD_OBJ_ZP_ELEV, "Elevation Profile"},
    {ROAD_OBJ_ZP_SLOPE, "Slope Profile"},
    {ROAD_OBJ_ZP_CAMBER, "Camber Profile"},
    {ROAD_OBJ_NODE1D, "Node 1D"},
    {ROAD_OBJ_NODE2D, "Node 2D"},
    {ROAD_OBJ_ARP, "Aligned Reference Point"},
    {ROAD_OBJ_LANESECTION, "Lanesection"},
    {ROAD_OBJ_LANE, "Lane"},
    {ROAD_OBJ_LATOFFSET, "Lateral Offset"},
    {ROAD_OBJ_BUMP_BEAM, "Bump Beam"},
    {ROAD_OBJ_BUMP_CONE, "Bump Cone"},
    {ROAD_OBJ_BUMP_FRICTION, "Bump Friction"},
    {ROAD_OBJ_BUMP_MESH, "Bump Mesh"},
    {ROAD_OBJ_BUMP_LATPROFILE, "Bump Lateral Profile"},
    {ROAD_OBJ_BUMP_WAVE, "Bump Wave"},
    {ROAD_OBJ_MARKER_DRVSPEED, "Marker Driver Speed"},
    {ROAD_OBJ_MARKER_DRVSTOP, "Marker Driver Stop"},
    {ROAD_OBJ_MARKER_DRVPYLON, "Marker Driver Pylon"},
    {ROAD_OBJ_MARKER_DMCMD, "Marker Drivman Command"},
    {ROAD_OBJ_MARKER_DMJUMP, "Marker Drivman Jump"},
    {ROAD_OBJ_MARKER_DMTRIGGER, "Marker Drivman Trigger"},
    {ROAD_OBJ_MARKER_ENVWIND, "Marker Env Wind"},
    {ROAD_OBJ_MARKER_USER, "Marker User Defined"},
    {ROAD_OBJ_MOUNT, "Mount"},
    {ROAD_OBJ_TRFSIGN, "Traffic Sign"},
    {ROAD_OBJ_TRFLIGHT, "Traffic Light"},
    {ROAD_OBJ_TRFBARRIER, "Traffic Barrier"},
    {ROAD_OBJ_ROADMARKING, "Roadmarking"},
    {ROAD_OBJ_ROADPAINTING, "Roadpainting"},
    {ROAD_OBJ_GUIDEPOST, "Guidepost"},
    {ROAD_OBJ_BRIDGE, "Bridge"},
    {ROAD_OBJ_TUNNEL, "Tunnel"},
    {ROAD_OBJ_TREESTRIP, "Treestrip"},
    {ROAD_OBJ_SIGNPLATE, "Signplate"},
    {ROAD_OBJ_GEOMETRY, "Geometry"},
    {ROAD_OBJ_ROUTE, "Route"},
    {ROAD_OBJ_DRVPATH, "DrvPath"},
    {ROAD_OBJ_LANEPATH, "LanePath"},
    {ROAD_OBJ_USERPATH, "UserPath"},
    {ROAD_OBJ_CONPATH, "ConPath"},
    {ROAD_OBJ_AREA, "Area"},
    {ROAD_OBJ_POLYGON, "Polygon"},
};

tRoadObj *entryOf(const tRoad *road, int id)
{
    return roadGetObjEntry(road, id);
}

// Lookup as the public type queries see it: ids above the highest used one do not exist.
tRoadObj *publicEntry(const tRoad *road, int id)
{
    if (!road || road->nObjs <= 0 || id < 0 || id > road->maxUsedObjId)
        return nullptr;
    return entryOf(road, id);
}

// Hands out an id array allocated for the caller (null when empty); returns the count.
int handOut(const std::vector<int> &ids, int **out)
{
    *out = nullptr;
    if (ids.empty())
        return 0;
    auto *arr = static_cast<int *>(roadMemCalloc(static_cast<int>(ids.size()), sizeof(int)));
    if (!arr)
        return -4;
    memcpy(arr, ids.data(), ids.size() * sizeof(int));
    *out = arr;
    return static_cast<int>(ids.size());
}

// Items on a line whose attachment is the given object, by list kind and in list order.
int collectAttached(const tRefLine *line, int attachId, std::vector<int> &ids)
{
    int n = 0;
    if (!line || !line->items)
        return 0;
    for (int kind = 0; kind < ROAD_N_ITEMLISTS; ++kind) {
        const tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i) {
            const tRoadItemHead *item = list.items[i];
            if (item && item->refId == attachId && item->objId != -1) {
                ids.push_back(item->objId);
                ++n;
            }
        }
    }
    return n;
}

int collectRegistered(const tRoadList &list, std::vector<int> &ids)
{
    int n = 0;
    for (int i = 0; i < list.count; ++i) {
        if (list.elems[i] && list.elems[i]->id != -1) {
            ids.push_back(list.elems[i]->id);
            ++n;
        }
    }
    return n;
}

void collectLanes(const tLaneSection *ls, int side, std::vector<int> &ids)
{
    int n = side == 0 ? ls->nLeft : ls->nRight;
    tLane **lanes = side == 0 ? ls->left : ls->right;
    for (int i = 0; i < n && lanes; ++i)
        if (lanes[i])
            ids.push_back(lanes[i]->id);
}

tRefLine *lineOfLink(const tRoad *road, const tLaneSection *ls)
{
    tLink *link = roadlib::linkAt(road, ls->linkIdx);
    return link ? link->refLine : nullptr;
}

int childIdsOfObject(tRoad *road, tRoadObj *obj, std::vector<int> &ids, const char **word, long long *expected)
{
    switch (obj->type) {
    case ROAD_OBJ_JUNC: {
        auto *junc = static_cast<tJunc *>(obj->data);
        *word = "junc";
        for (int i = 0; i < junc->armCapacity && junc->arms; ++i)
            if (junc->arms[i])
                ids.push_back(junc->arms[i]->id);
        for (int i = 0; i < junc->refLineCapacity && junc->refLines; ++i)
            if (junc->refLines[i])
                ids.push_back(junc->refLines[i]->id);
        *expected = static_cast<long long>(junc->nArms) + junc->nRefLines;
        return 1;
    }
    case ROAD_OBJ_LINK: {
        auto *link = static_cast<tLink *>(obj->data);
        if (!link->refLine)
            return 0;
        *word = "link";
        ids.push_back(link->refLine->id);
        long long exp = 1 + link->nLS;
        for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
            ids.push_back(ls->id);
        for (const tRoadZP &zp : link->zp) {
            if (zp.id != -1 && zp.input.count > 0) {
                ids.push_back(zp.id);
                ++exp;
            }
        }
        exp += collectAttached(link->refLine, link->id, ids);
        if (link->latOffset) {
            ids.push_back(link->latOffset->id);
            ++exp;
        }
        *expected = exp;
        return 1;
    }
    case ROAD_OBJ_REFLINE: {
        auto *line = static_cast<tRefLine *>(obj->data);
        *word = "refline";
        for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
            ids.push_back(seg->id);
        *expected = line->nSegs + collectAttached(line, line->id, ids);
        return 1;
    }
    case ROAD_OBJ_SEGMENT: {
        auto *seg = static_cast<tRefLineSeg *>(obj->data);
        if (seg->kind != ROAD_SEG_POINTLIST)
            return 0;
        if (seg->points.count < 0) {
            roadMsg(road, 0, "seg objId list missmatch %d != %d", 0, seg->points.count);
            return -1;
        }
        *word = "seg";
        for (int i = 0; i < seg->points.count; ++i)
            ids.push_back(seg->points.elems[i]->id);
        *expected = seg->points.count;
        return 1;
    }
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: {
        auto *zp = static_cast<tRoadZP *>(obj->data);
        *word = "z profile";
        collectRegistered(zp->input, ids);
        *expected = zp->input.count;
        return 1;
    }
    case ROAD_OBJ_LANESECTION: {
        auto *ls = static_cast<tLaneSection *>(obj->data);
        *word = "ls";
        collectLanes(ls, 0, ids);
        collectLanes(ls, 1, ids);
        long long exp = static_cast<long long>(ls->nLeft) + ls->nRight;
        exp += collectAttached(lineOfLink(road, ls), ls->id, ids);
        if (ls->latOffset) {
            ids.push_back(ls->latOffset->id);
            ++exp;
        }
        *expected = exp;
        return 1;
    }
    case ROAD_OBJ_LANE: {
        auto *lane = static_cast<tLane *>(obj->data);
        *word = "lane";
        collectRegistered(lane->widths, ids);
        long long exp = lane->widths.count;
        tRoadObj *lsObj = obj->parent;
        if (lsObj && lsObj->type == ROAD_OBJ_LANESECTION)
            exp += collectAttached(lineOfLink(road, static_cast<tLaneSection *>(lsObj->data)), lane->id, ids);
        *expected = exp;
        return 1;
    }
    case ROAD_OBJ_LATOFFSET: {
        auto *off = static_cast<tLatOffset *>(obj->data);
        *word = "lateral offset";
        collectRegistered(off->nodes, ids);
        *expected = off->nodes.count;
        return 1;
    }
    case ROAD_OBJ_MOUNT: {
        *word = "mount";
        tRoadObj *lineObj = obj->parent;
        const tRefLine *line =
            lineObj && lineObj->type == ROAD_OBJ_REFLINE ? static_cast<tRefLine *>(lineObj->data) : nullptr;
        *expected = collectAttached(line, obj->id, ids);
        return 1;
    }
    default: return 0;
    }
}

double convertLinkS(int from, int to, double v, double L, double a, double b)
{
    switch (from * 4 + to) {
    case 0: return v;
    case 1: return L - v;
    case 2: return v - a;
    case 3: return b - v;
    case 4: return L - v;
    case 5: return v;
    case 6: return (L - v) - a;
    case 7: return v - (L - b);
    case 8: return v + a;
    case 9: return L - a - v;
    case 10: return v;
    case 11: return b - a - v;
    case 12: return b - v;
    case 13: return L - b + v;
    case 14: return b - a - v;
    default: return v;
    }
}

} // namespace

extern "C" {

int RoadGetObjectType(const tRoad *road, int id)
{
    tRoadObj *obj = publicEntry(road, id);
    return obj ? obj->type : -1;
}

const char *RoadObjectType2Str(int type)
{
    for (const TypeName &entry : typeNames)
        if (entry.type == type)
            return entry.name;
    return "Invalid";
}

int RoadGetObjectCount(const tRoad *road)
{
    return road ? road->nObjs : 0;
}

int RoadGetMaxUsedObjectId(const tRoad *road)
{
    return road ? road->maxUsedObjId : 0;
}

int RoadGetParentObjectId(const tRoad *road, int id, int *parentType)
{
    tRoadObj *obj = publicEntry(road, id);
    if (!obj || !obj->parent)
        return -1;
    if (parentType)
        *parentType = obj->parent->type;
    return obj->parent->id;
}

int RoadGetParentObjectType(const tRoad *road, int id)
{
    tRoadObj *obj = publicEntry(road, id);
    return obj && obj->parent ? obj->parent->type : -1;
}

int RoadObjIdGetRootObjId(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting root objId", id, -1) < 0)
        return -1;
    tRoadObj *obj = entryOf(road, id);
    if (!obj->parent)
        return -1;
    while (obj->parent)
        obj = obj->parent;
    return obj->id;
}

int RoadObjIdGetNextObjId(tRoad *road, int expectedType, int dir, int id)
{
    if (dir == 0 || roadCheckObjId(road, nullptr, id, expectedType) < 0)
        return -1;
    tRoadObj *obj = entryOf(road, id);
    if (obj->type == ROAD_OBJ_SEGMENT) {
        auto *seg = static_cast<tRefLineSeg *>(obj->data);
        tRefLineSeg *next = dir > 0 ? seg->next : seg->prev;
        return next ? next->id : -1;
    }
    if (obj->type == ROAD_OBJ_LANESECTION) {
        auto *ls = static_cast<tLaneSection *>(obj->data);
        tLaneSection *next = dir > 0 ? ls->next : ls->prev;
        return next ? next->id : -1;
    }
    return -1;
}

int RoadObjIdGetInternalId(const tRoad *road, int id)
{
    tRoadObj *obj = roadIsValidObjId(road, id) ? entryOf(road, id) : nullptr;
    if (!obj || !obj->data)
        return -1;
    switch (obj->type) {
    case ROAD_OBJ_JUNC: return static_cast<tJunc *>(obj->data)->idx;
    case ROAD_OBJ_JARM: return static_cast<tJArm *>(obj->data)->slot;
    case ROAD_OBJ_LINK: return static_cast<tLink *>(obj->data)->idx;
    case ROAD_OBJ_LANESECTION: return static_cast<tLaneSection *>(obj->data)->slot;
    case ROAD_OBJ_REFLINE: return static_cast<tRefLine *>(obj->data)->slot;
    case ROAD_OBJ_SEGMENT: return static_cast<tRefLineSeg *>(obj->data)->slot;
    case ROAD_OBJ_LANE: return static_cast<tLane *>(obj->data)->index;
    case ROAD_OBJ_ARP: return static_cast<tARP *>(obj->data)->row;
    case ROAD_OBJ_ROUTE: return static_cast<tRoadRoute *>(obj->data)->routeId;
    case ROAD_OBJ_NODE1D: {
        const tRoadList *list = roadlib::nodeListOfParent(obj->parent);
        int pos = list ? roadListGetElementIdByPtr(road, list, obj->data) : -1;
        if (pos < 0)
            return -1;
        // A first element without a given s stands in for the implied start node.
        auto *first = reinterpret_cast<tNode1D *>(list->elems[0]);
        return std::fabs(first->sIn - ROAD_NOVALUE) < 1e-9 ? pos - 1 : pos;
    }
    case ROAD_OBJ_NODE2D: {
        tRoadObj *parent = obj->parent;
        if (!parent || parent->type != ROAD_OBJ_SEGMENT)
            return -1;
        return roadListGetElementIdByPtr(road, &static_cast<tRefLineSeg *>(parent->data)->points, obj->data);
    }
    default: return -1;
    }
}

int RoadSetObjectUserType(tRoad *road, int id, int userType)
{
    int rv = roadCheckObjId(road, "setting object user type", id, -1);
    if (rv < 0)
        return rv;
    if (userType <= 0)
        return roadErrMsg(road, -1, "setting object user type: invalid value for user type '%d'", userType);
    entryOf(road, id)->userType = userType + 2000;
    return 0;
}

int RoadGetObjectUserType(tRoad *road, int id)
{
    tRoadObj *obj = roadIsValidObjId(road, id) ? entryOf(road, id) : nullptr;
    return obj ? obj->userType - 2000 : -1;
}

int RoadSetObjectTag(tRoad *road, int id, const char *tag)
{
    int rv = roadCheckObjId(road, "setting object tag", id, -1);
    if (rv < 0)
        return rv;
    if (!tag)
        return -1;
    tRoadObj *obj = entryOf(road, id);
    char *copy = roadStrDup(tag);
    if (!copy)
        return -4;
    free(obj->tag);
    obj->tag = copy;
    return 0;
}

const char *RoadGetObjectTag(tRoad *road, int id)
{
    tRoadObj *obj = roadIsValidObjId(road, id) ? entryOf(road, id) : nullptr;
    return obj ? obj->tag : nullptr;
}

int RoadSetObjectNamedValues(tRoad *, int, void *)
{
    return 0;
}

int RoadGetObjectNamedValues(tRoad *, int, void *)
{
    return 0;
}

int RoadLinkIdGetLinkObjId(const tRoad *road, int linkIdx)
{
    tLink *link = roadlib::linkAt(road, linkIdx);
    return link ? link->id : -1;
}

int RoadLinkIdGetRefLineObjId(const tRoad *road, int linkIdx)
{
    tLink *link = roadlib::linkAt(road, linkIdx);
    return link && link->refLine ? link->refLine->id : -1;
}

int RoadJuncIdGetJuncObjId(const tRoad *road, int juncIdx)
{
    tJunc *junc = roadlib::juncAt(road, juncIdx);
    return junc ? junc->id : -1;
}

int RoadLinkObjIdGetLinkId(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting link id", id, ROAD_OBJ_LINK) < 0)
        return -1;
    return static_cast<tLink *>(entryOf(road, id)->data)->idx;
}

int RoadJuncObjIdGetJuncId(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting junction id", id, ROAD_OBJ_JUNC) < 0)
        return -1;
    return static_cast<tJunc *>(entryOf(road, id)->data)->idx;
}

int RoadGetLinkRefLineObjId(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting link node", id, ROAD_OBJ_LINK) < 0)
        return -1;
    auto *link = static_cast<tLink *>(entryOf(road, id)->data);
    return link->refLine ? link->refLine->id : -1;
}

int RoadObjectDependsOn(tRoad *road, int id)
{
    if (roadCheckObjId(road, "getting depending on", id, -1) < 0)
        return -1;
    tRoadObj *obj = entryOf(road, id);
    switch (obj->type) {
    case ROAD_OBJ_MOUNT:
    case ROAD_OBJ_TRFBARRIER:
    case ROAD_OBJ_ROADMARKING:
    case ROAD_OBJ_ROADPAINTING:
    case ROAD_OBJ_SIGNPLATE:
    case ROAD_OBJ_GEOMETRY: return static_cast<tRoadItemHead *>(obj->data)->refId;
    default:
        if (roadIsBumpType(obj->type))
            return static_cast<tRoadItemHead *>(obj->data)->refId;
        return -1;
    }
}

int RoadObjIdGetInfo(tRoad *road, int id, int type, tRoadObjIdInfo *info)
{
    if (!info || (type != ROAD_OBJ_JUNC && type != ROAD_OBJ_LINK))
        return -1;
    const char *context = type == ROAD_OBJ_JUNC ? "getting junction info" : "getting link info";
    if (roadCheckObjId(road, context, id, type) < 0)
        return -13;
    memset(info, 0, sizeof(*info));
    tRoadObj *obj = entryOf(road, id);
    if (type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        auto &out = info->u.link;
        out.linkIdx = link->idx;
        out.id = link->id;
        out.junction0 = link->node0.juncIdx >= 0 ? link->node0.juncIdx : -1;
        out.junction1 = link->node1.juncIdx >= 0 ? link->node1.juncIdx : -1;
        out.arm0 = link->node0.juncIdx >= 0 ? link->node0.armSlot : -1;
        out.arm1 = link->node1.juncIdx >= 0 ? link->node1.armSlot : -1;
        out.speedType = link->speedType;
        out.length = link->refLine ? link->refLine->length : 0.0;
        return 0;
    }
    auto *junc = static_cast<tJunc *>(obj->data);
    auto &out = info->u.junc;
    out.juncIdx = junc->idx;
    out.id = junc->id;
    out.nArms = junc->nArms;
    out.mainArm1 = junc->mainArm1 ? junc->mainArm1->id : -1;
    out.mainArm2 = junc->mainArm2 ? junc->mainArm2->id : -1;
    for (int i = 0; i < 3; ++i)
        out.knot[i] = junc->knot[i];
    const tJArm *arm = junc->firstArm;
    for (int i = 0; arm && i < junc->nArms && i < ROAD_MAX_JARMS; ++i, arm = arm->next) {
        out.arms[i].armId = arm->id;
        out.arms[i].linkIdx = arm->linkIdx;
        out.arms[i].extType = arm->extType;
        out.arms[i].angle = arm->angle;
        out.arms[i].dist = arm->dist;
    }
    return 0;
}

double RoadObjectConvertS(tRoad *road, int id, int fromRef, int toRef, double value)
{
    if (roadCheckObjId(road, "converting s", id, -1) < 0)
        return -1.0;
    tRoadObj *obj = entryOf(road, id);
    auto inRange = [](int ref, int hi) { return ref >= 0 && ref <= hi; };
    if (obj->type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        if (!link->refLine || !inRange(fromRef, 3) || !inRange(toRef, 3))
            return -1.0;
        return convertLinkS(fromRef, toRef, value, link->refLine->length, link->node0.jEntryDist,
                            link->node1.jEntryDist);
    }
    double length;
    if (obj->type == ROAD_OBJ_REFLINE) {
        length = static_cast<tRefLine *>(obj->data)->length;
    } else if (obj->type == ROAD_OBJ_LANESECTION) {
        length = static_cast<tLaneSection *>(obj->data)->length;
        if (inRange(fromRef, 3) && inRange(toRef, 3) && (fromRef > 1 || toRef > 1)) {
            roadErrMsg(road, -1,
                       "converting s: invalid lateral reference for object of type LaneSection: "
                       "'%d' %d'",
                       fromRef, toRef);
            return -1.0;
        }
    } else {
        return -1.0;
    }
    if (!inRange(fromRef, 1) || !inRange(toRef, 1))
        return -1.0;
    return fromRef == toRef ? value : length - value;
}

int RoadGetLinkObjIds(const tRoad *road, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (!road || road->nLinks <= 0)
        return 0;
    std::vector<int> list;
    for (int i = 0; i < road->linkCapacity; ++i)
        if (road->links[i])
            list.push_back(road->links[i]->id);
    return handOut(list, ids);
}

int RoadGetJunctionObjIds(const tRoad *road, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (!road || road->nJuncs <= 0)
        return 0;
    std::vector<int> list;
    for (int i = 0; i < road->juncCapacity; ++i)
        if (road->juncs[i])
            list.push_back(road->juncs[i]->id);
    return handOut(list, ids);
}

int RoadGetJunctionArmObjIds(tRoad *road, int juncId, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (!road || road->nJuncs <= 0)
        return 0;
    if (roadCheckObjId(road, "getting junction objIds", juncId, ROAD_OBJ_JUNC) < 0)
        return -1;
    auto *junc = static_cast<tJunc *>(entryOf(road, juncId)->data);
    std::vector<int> list;
    for (int i = 0; i < junc->armCapacity && junc->arms; ++i)
        if (junc->arms[i])
            list.push_back(junc->arms[i]->id);
    return handOut(list, ids);
}

int RoadGetRefLineObjIds(tRoad *road, int id, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (roadCheckObjId(road, "getting refline objIds", id, -1) < 0)
        return -1;
    tRoadObj *obj = entryOf(road, id);
    std::vector<int> list;
    if (obj->type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        if (link->refLine)
            list.push_back(link->refLine->id);
    } else if (obj->type == ROAD_OBJ_JUNC) {
        auto *junc = static_cast<tJunc *>(obj->data);
        for (int i = 0; i < junc->refLineCapacity && junc->refLines; ++i)
            if (junc->refLines[i])
                list.push_back(junc->refLines[i]->id);
    } else {
        return -1;
    }
    return handOut(list, ids);
}

int RoadGetLaneSectionObjIds(tRoad *road, int linkId, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (roadCheckObjId(road, "getting lanesection objIds", linkId, ROAD_OBJ_LINK) < 0)
        return -1;
    auto *link = static_cast<tLink *>(entryOf(road, linkId)->data);
    if (!link->firstLS)
        return roadErrMsg(road, -1, "getting lanesection objIds - no lanesection defined on link '%d'", linkId);
    std::vector<int> list;
    for (tLaneSection *ls = link->firstLS; ls; ls = ls->next)
        list.push_back(ls->id);
    return handOut(list, ids);
}

int RoadGetSegmentObjIds(tRoad *road, int id, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    int rv = roadCheckObjId(road, "getting segment objIds", id, -1);
    if (rv < 0)
        return rv;
    tRoadObj *obj = entryOf(road, id);
    tRefLine *line = nullptr;
    if (obj->type == ROAD_OBJ_LINK)
        line = static_cast<tLink *>(obj->data)->refLine;
    else if (obj->type == ROAD_OBJ_REFLINE)
        line = static_cast<tRefLine *>(obj->data);
    else
        return roadErrMsg(road, -1, "getting segment objIds - invalid parent type '%d'", obj->type);
    if (!line || !line->segs)
        return roadErrMsg(road, -1, "getting segment objIds - no segments defined on link '%d'", id);
    std::vector<int> list;
    for (tRefLineSeg *seg = line->firstSeg; seg; seg = seg->next)
        list.push_back(seg->id);
    return handOut(list, ids);
}

int RoadGetZProfileObjId(tRoad *road, int linkId, int profileType)
{
    if (roadCheckObjId(road, "getting segment objIds", linkId, ROAD_OBJ_LINK) < 0)
        return -1;
    if (profileType < ROAD_OBJ_ZP_ELEV || profileType > ROAD_OBJ_ZP_CAMBER)
        return -1;
    auto *link = static_cast<tLink *>(entryOf(road, linkId)->data);
    return link->zp[profileType - ROAD_OBJ_ZP_ELEV].id;
}

int RoadGetLaneObjIds(tRoad *road, int lsId, int side, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (roadCheckObjId(road, "getting lane objIds", lsId, ROAD_OBJ_LANESECTION) < 0)
        return -1;
    if (side < 0 || side > 1)
        return roadErrMsg(road, -1, "getting lane objIds - invalid value for side '%d'", side);
    std::vector<int> list;
    collectLanes(static_cast<tLaneSection *>(entryOf(road, lsId)->data), side, list);
    return handOut(list, ids);
}

int RoadGetRouteObjIds(tRoad *road, int linkId, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    if (roadCheckObjId(road, "getting link object", linkId, ROAD_OBJ_LINK) < 0 || road->nRoutes <= 0)
        return -1;
    const auto *link = static_cast<const tLink *>(entryOf(road, linkId)->data);
    std::vector<int> list;
    for (int i = 0; i < road->routeCapacity && road->routes; ++i) {
        const tRoadRoute *route = road->routes[i];
        if (!route)
            continue;
        for (int k = 0; k < route->sections.count; ++k) {
            auto *section = reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[k]);
            if (section->link == link) {
                list.push_back(route->id);
                break;
            }
        }
    }
    return handOut(list, ids);
}

int RoadGetAllChildObjIds(tRoad *road, int id, int **ids)
{
    if (!ids)
        return -1;
    *ids = nullptr;
    std::vector<int> list;
    if (id == -1) {
        if (!road)
            return -1;
        for (int i = 0; i < road->juncCapacity && road->juncs; ++i)
            if (road->juncs[i])
                list.push_back(road->juncs[i]->id);
        for (int i = 0; i < road->linkCapacity && road->links; ++i)
            if (road->links[i])
                list.push_back(road->links[i]->id);
        for (int i = 0; i < road->routeCapacity && road->routes; ++i)
            if (road->routes[i])
                list.push_back(road->routes[i]->id);
        return handOut(list, ids);
    }
    if (roadCheckObjId(road, "getting all child object ids", id, -1) < 0)
        return -1;
    const char *word = "";
    long long expected = 0;
    int rv = childIdsOfObject(road, entryOf(road, id), list, &word, &expected);
    if (rv <= 0)
        return 0;
    if (static_cast<long long>(list.size()) != expected)
        roadMsg(road, 0, "%s objId list missmatch %d != %d", word, static_cast<int>(list.size()),
                static_cast<int>(expected));
    return handOut(list, ids);
}

} // extern "C"
