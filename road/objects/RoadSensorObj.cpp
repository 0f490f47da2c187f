// RoadSensorObj.cpp - sensor objects on reference lines as far as the network needs them: road
// markings and bridges are stored, placed along their line, reversed with it and deleted with it
// or with the lane they follow.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr double eps = 1e-9;

int listKindOf(int type)
{
    switch (type) {
    case ROAD_OBJ_MOUNT: return ROAD_ITEMS_MOUNT;
    case ROAD_OBJ_TRFSIGN: return ROAD_ITEMS_TRFSIGN;
    case ROAD_OBJ_TRFLIGHT: return ROAD_ITEMS_TRFLIGHT;
    case ROAD_OBJ_TRFBARRIER: return ROAD_ITEMS_TRFBARRIER;
    case ROAD_OBJ_ROADMARKING: return ROAD_ITEMS_ROADMARKING;
    case ROAD_OBJ_ROADPAINTING: return ROAD_ITEMS_ROADPAINTING;
    case ROAD_OBJ_GUIDEPOST: return ROAD_ITEMS_GUIDEPOST;
    case ROAD_OBJ_BRIDGE: return ROAD_ITEMS_BRIDGE;
    case ROAD_OBJ_TUNNEL: return ROAD_ITEMS_TUNNEL;
    case ROAD_OBJ_TREESTRIP: return ROAD_ITEMS_TREESTRIP;
    case ROAD_OBJ_SIGNPLATE: return ROAD_ITEMS_SIGNPLATE;
    case ROAD_OBJ_GEOMETRY: return ROAD_ITEMS_GEOMETRY;
    default: return -1;
    }
}

tRoadSensorObj *sensorOf(const tRoad *road, int id, int *type)
{
    int t = -1;
    void *data = roadGetObject(road, id, &t);
    if (!data || !roadIsSensorObjType(t))
        return nullptr;
    if (type)
        *type = t;
    return static_cast<tRoadSensorObj *>(data);
}

// An own copy of a point list, or null for none; false without memory.
bool dupPoints(int n, const double (*src)[2], double (**out)[2])
{
    *out = nullptr;
    if (n <= 0 || !src)
        return true;
    *out = static_cast<double(*)[2]>(roadMemAlloc(n, sizeof(double[2])));
    if (!*out)
        return false;
    memcpy(*out, src, sizeof(double[2]) * n);
    return true;
}

// Own copies of the texts and the point list of a parameter record.
bool copyParams(tRoadSensorObj *obj, int type, const void *params)
{
    if (type == ROAD_OBJ_ROADMARKING) {
        tRoadRoadMarking &m = obj->p.marking;
        m = *static_cast<const tRoadRoadMarking *>(params);
        m.material = m.material ? roadStrDup(m.material) : nullptr;
        const auto *src = static_cast<const tRoadRoadMarking *>(params);
        if (!dupPoints(src->nPoints, src->points, &m.points))
            return false;
        if (!m.points)
            m.nPoints = 0;
        return !src->material || m.material;
    }
    tRoadBridge &b = obj->p.bridge;
    b = *static_cast<const tRoadBridge *>(params);
    b.texture = b.texture ? roadStrDup(b.texture) : nullptr;
    return !static_cast<const tRoadBridge *>(params)->texture || b.texture;
}

void freeParams(tRoadSensorObj *obj)
{
    if (obj->type == ROAD_OBJ_ROADMARKING) {
        free(obj->p.marking.material);
        free(obj->p.marking.points);
        obj->p.marking.material = nullptr;
        obj->p.marking.points = nullptr;
    } else if (obj->type == ROAD_OBJ_BRIDGE) {
        free(obj->p.bridge.texture);
        obj->p.bridge.texture = nullptr;
    }
}

tRoadItemList *listOf(tRoad *road, const tRoadSensorObj *obj)
{
    tRoadObj *lineObj = roadGetObjEntry(road, obj->h.parentId);
    int kind = listKindOf(obj->type);
    return lineObj && kind >= 0 ? roadObjectGetItemList(lineObj, kind) : nullptr;
}

void destroy(tRoad *road, tRoadSensorObj *obj)
{
    if (tRoadItemList *list = listOf(road, obj))
        roadItemListRemoveItemByPtr(list, &obj->h);
    if (obj->h.objId >= 0)
        roadDeleteObject(road, obj->h.objId);
    freeParams(obj);
    free(obj);
}

// Placement definition of a stored object: markings follow their lateral reference, bridges the
// reference line.
tRoadPlacement placementOf(const tRoadSensorObj *obj)
{
    if (obj->type == ROAD_OBJ_ROADMARKING) {
        const tRoadRoadMarking &m = obj->p.marking;
        return tRoadPlacement{m.s0, m.s1, m.tOffset, m.s0Ref, m.s1Ref, m.tRef};
    }
    const tRoadBridge &b = obj->p.bridge;
    return tRoadPlacement{b.s0, b.s1, 0.0, b.s0Ref, b.s1Ref, 100};
}

// The stored object behind an id for a getter or setter: 0, -1 for a bad id or record, -6 while
// the network is not finished.
int sensorForAccess(tRoad *road, const char *context, int id, const void *params, tRoadSensorObj **obj,
                    int *type)
{
    if (roadCheckObjId(road, context, id, -1) < 0 || !params)
        return -1;
    *obj = sensorOf(road, id, type);
    if (!*obj)
        return -1;
    return road->valid ? 0 : -6;
}

bool followsLaneOrSection(const tRoadSensorObj *obj, int refId)
{
    return obj->h.refId == refId && obj->h.objId >= 0;
}

} // namespace

extern "C" {

int roadAddSensorObject(tRoad *road, int parentId, int type, const void *params, int wantedId)
{
    if (roadCheckObjId(road, "Adding sensor object", parentId, -1) < 0)
        return -1;
    if (!roadIsSensorObjType(type)) {
        roadErrMsg(road, -19, "Adding sensor object: invalid object type (%d)", type);
        return -1;
    }
    if (type != ROAD_OBJ_ROADMARKING && type != ROAD_OBJ_BRIDGE) {
        roadErrMsg(road, -19, "Adding sensor object: object type %d is not supported yet", type);
        return -1;
    }
    if (!params)
        return -1;
    if (type == ROAD_OBJ_ROADMARKING) {
        int lineType = static_cast<const tRoadRoadMarking *>(params)->lineType;
        if (lineType < 1 || lineType > 12) {
            roadErrMsg(road, -19, "Adding sensor object: invalid line type (%d)", lineType);
            return -1;
        }
    }
    tRoadObj *parent = roadGetObjEntry(road, parentId);
    int attach = -1;
    tRoadObj *lineObj = roadSOMBGetParentObject(road, type, parent, &attach);
    bool bridgeOk = type != ROAD_OBJ_BRIDGE
                 || (lineObj && attach < 0 && static_cast<tRefLine *>(lineObj->data)->link);
    if (!lineObj || !bridgeOk) {
        roadErrMsg(road, -19, "Adding sensor object: invalid parent type %d", parent->type);
        return -1;
    }
    tRoadItemList *list = roadGetRefLineItemList(road, lineObj, listKindOf(type));
    auto *obj = static_cast<tRoadSensorObj *>(roadMemCalloc(1, sizeof(tRoadSensorObj)));
    if (!list || !obj) {
        free(obj);
        return -1;
    }
    obj->type = type;
    obj->h.objId = -1;
    obj->h.refId = attach;
    obj->h.parentId = lineObj->id;
    if (!copyParams(obj, type, params) || roadItemListAddItem(list, &obj->h) < 0) {
        freeParams(obj);
        free(obj);
        return -1;
    }
    int id = roadAddObject(road, lineObj->id, type, obj, wantedId);
    if (id < 0) {
        roadItemListRemoveItemByPtr(list, &obj->h);
        freeParams(obj);
        free(obj);
        return -1;
    }
    obj->h.objId = id;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddSensorObject(tRoad *road, int parentId, int type, const void *params)
{
    return roadAddSensorObject(road, parentId, type, params, -1);
}

int RoadGetSensorObject(tRoad *road, int id, void *params)
{
    int type = 0;
    tRoadSensorObj *obj = nullptr;
    if (int rv = sensorForAccess(road, "getting sensor object", id, params, &obj, &type))
        return rv;
    bool shared = roadSharedText(road) != 0;
    if (type == ROAD_OBJ_ROADMARKING) {
        auto *out = static_cast<tRoadRoadMarking *>(params);
        *out = obj->p.marking;
        const tRoadRoadMarking &m = obj->p.marking;
        out->material = shared || !m.material ? m.material : roadStrDup(m.material);
        return dupPoints(m.nPoints, m.points, &out->points) ? 0 : -4;
    }
    auto *out = static_cast<tRoadBridge *>(params);
    *out = obj->p.bridge;
    const char *tex = obj->p.bridge.texture;
    out->texture = shared || !tex ? obj->p.bridge.texture : roadStrDup(tex);
    return 0;
}

int RoadSetSensorObject(tRoad *road, int id, const void *params)
{
    int type = 0;
    tRoadSensorObj *obj = nullptr;
    if (int rv = sensorForAccess(road, "setting sensor object", id, params, &obj, &type))
        return rv;
    if (type == ROAD_OBJ_ROADMARKING) {
        int lineType = static_cast<const tRoadRoadMarking *>(params)->lineType;
        if (lineType < 1 || lineType > 12)
            return roadErrMsg(road, -19, "setting sensor object: invalid line type (%d)", lineType);
    }
    tRoadSensorObj copy = *obj;
    if (!copyParams(&copy, type, params)) {
        freeParams(&copy);
        return -4;
    }
    freeParams(obj);
    obj->p = copy.p;
    roadObjIdSetUpdate(road, id, 0);
    return 0;
}

int RoadDeleteSensorObject(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "delete sensor object", id, -1);
    if (rv < 0)
        return rv;
    tRoadSensorObj *obj = sensorOf(road, id, nullptr);
    if (!obj)
        return -1;
    tRoadObj *lineObj = roadGetObjEntry(road, obj->h.parentId);
    destroy(road, obj);
    if (lineObj)
        roadObjIdSetUpdate(road, lineObj->id, 0);
    return 0;
}

int roadUpdateSensorObj(tRoad *road, tRoadObj *lineObj)
{
    if (!road || !lineObj || lineObj->type != ROAD_OBJ_REFLINE || !lineObj->data)
        return -1;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items)
        return 0;
    for (int kind = ROAD_ITEMS_MOUNT; kind < ROAD_N_ITEMLISTS; ++kind) {
        tRoadItemList &list = line->items[kind];
        bool moved = false;
        for (int i = 0; i < list.count; ++i) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
            tRoadObj *entry = roadGetObjEntry(road, obj->h.objId);
            if (!roadObjectNeedsUpdate(entry))
                continue;
            tRoadPlacement def = placementOf(obj);
            double st0[2], st1[2], tangent[3], normal[3];
            obj->h.active = roadObjectGetST(road, entry, obj->h.refId, &def, 0, 1, st0, st1) == 0
                         && roadRefLineObjectCalc3D(road, lineObj, st0, obj->h.pos, tangent, nullptr,
                                                    normal) == 0;
            if (obj->h.active) {
                obj->h.sMin = std::fmin(st0[0], st1[0]);
                obj->h.sMax = std::fmax(st0[0], st1[0]);
                moved = true;
            } else {
                roadMsg(road, 0, "sensor object %d ignored: invalid definition", obj->h.objId);
            }
            roadObjectUpdated(road, entry);
        }
        if (moved && list.count > 1)
            roadItemListResortItems(&list);
    }
    return 0;
}

int roadReverseSensorObjectDef(tRoad *road, tRefLine *line)
{
    if (!line || !line->items)
        return 0;
    for (int kind = ROAD_ITEMS_MOUNT; kind < ROAD_N_ITEMLISTS; ++kind) {
        tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count; ++i) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
            auto turn = [](double &s0, double &s1, int &r0, int &r1) {
                int a = roadReverseLonRef(r0), b = roadReverseLonRef(r1);
                int old0 = r0, old1 = r1;
                std::swap(s0, s1);
                r0 = b >= 0 ? b : old1;
                r1 = a >= 0 ? a : old0;
            };
            if (obj->type == ROAD_OBJ_ROADMARKING) {
                tRoadRoadMarking &m = obj->p.marking;
                turn(m.s0, m.s1, m.s0Ref, m.s1Ref);
                m.tOffset = -m.tOffset;
                if (m.tRef != 100)
                    m.tRef = -m.tRef;
            } else if (obj->type == ROAD_OBJ_BRIDGE) {
                tRoadBridge &b = obj->p.bridge;
                turn(b.s0, b.s1, b.s0Ref, b.s1Ref);
                std::swap(b.widthL, b.widthR);
                std::swap(b.angle0, b.angle1);
            }
            roadObjIdSetUpdate(road, obj->h.objId, 0);
        }
    }
    return 0;
}

void roadDeleteSensorObjectList(tRoad *road, tRoadItemList *lists)
{
    if (!lists)
        return;
    for (int kind = ROAD_ITEMS_MOUNT; kind < ROAD_N_ITEMLISTS; ++kind) {
        tRoadItemList &list = lists[kind];
        while (list.count > 0)
            destroy(road, reinterpret_cast<tRoadSensorObj *>(list.items[list.count - 1]));
        free(list.items);
        list.items = nullptr;
        list.capacity = 0;
    }
}

int roadRefLineDeleteDependingObj(tRoad *road, tRefLine *line, int refId)
{
    if (!line || !line->items || refId < 0)
        return 0;
    for (int kind : {ROAD_ITEMS_ROADMARKING, ROAD_ITEMS_TRFBARRIER}) {
        tRoadItemList &list = line->items[kind];
        for (int i = 0; i < list.count;) {
            auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
            if (followsLaneOrSection(obj, refId))
                RoadDeleteSensorObject(road, obj->h.objId);
            else
                ++i;
        }
    }
    tRoadItemList &bumps = line->items[ROAD_ITEMS_BUMP];
    for (int i = 0; i < bumps.count;) {
        int before = bumps.count;
        if (bumps.items[i]->refId == refId)
            RoadDeleteBump(road, bumps.items[i]->objId);
        if (bumps.count == before)
            ++i;
    }
    return 0;
}

int roadRefLineCpyDependingObj(tRoad *road, tRefLine *line, int oldRefId, int newRefId)
{
    if (!line || !line->items || oldRefId == -1 || newRefId == -1)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_ROADMARKING];
    int lastId = -1;
    // Adding a copy grows the list: only the entries present at the start are looked at.
    int n = list.count;
    std::vector<int> ids;
    for (int i = 0; i < n; ++i) {
        auto *obj = reinterpret_cast<tRoadSensorObj *>(list.items[i]);
        if (obj->h.refId != oldRefId || obj->h.objId == lastId)
            continue;
        lastId = obj->h.objId;
        ids.push_back(obj->h.objId);
    }
    for (int id : ids) {
        tRoadSensorObj *obj = sensorOf(road, id, nullptr);
        if (!obj)
            continue;
        const tRoadRoadMarking &m = obj->p.marking;
        if (m.nPoints > 0)
            continue;
        bool plain = std::fabs(m.s0) < eps && std::fabs(m.s1) < eps && std::fabs(m.tOffset) < eps
                  && m.s0Ref == 0 && m.s1Ref == 1;
        if (plain)
            roadAddSensorObject(road, newRefId, ROAD_OBJ_ROADMARKING, &m, -1);
    }
    return 0;
}

} // extern "C"
