// RoadSensorObjAccess.cpp - sensor objects by object id: reading and changing their parameter
// records, deleting them, the ids of the mounts of a line and of the signs and lights of a
// mount, the evaluated placement of signs, lights and mounts, and the equal-mount test.
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace roadlib;

// Gives the caller its own copy of a point list, so the stored object's list is never handed out.
// An empty list, a null source and a failed allocation all come back as null, so test the pointer
// before using the points.
double (*pointsOut(int n, const double (*src)[2]))[2]
{
    if (n <= 0 || !src)
        return nullptr;
    auto *out = static_cast<double(*)[2]>(roadMemAlloc(n, sizeof(double[2])));
    if (out)
        memcpy(out, src, sizeof(double[2]) * static_cast<size_t>(n));
    return out;
}

// Starts from a zeroed record, so an absent supplementary sign reads as null texts and zero values
// instead of leftovers in the caller's buffer. For a present one the whole struct is copied first
// and the three text pointers are replaced afterwards; a text field added to the struct needs its
// own line here, or the reader would receive the stored object's pointer.
void supplOut(const tRoadTrfSignSuppl &in, tRoadTrfSignSuppl &out, bool present, bool shared)
{
    out = tRoadTrfSignSuppl{};
    if (!present)
        return;
    out = in;
    out.type = textOut(in.type, shared);
    out.Attr = textOut(in.Attr, shared);
    out.variant = textOut(in.variant, shared);
}

// Finds the mount entry of a sign or light through the back reference kept in its evaluated state.
// Whatever is not a sign is read as a light from the union, so call it with these two kinds only.
// Null means no mount or an index outside the part list. The result points into the mount's parts
// array and must not be kept across a change of that array.
const tRoadMountPart *partOf(const tRoadSensorObj *obj)
{
    const tRoadSensorObj *mount = obj->type == ROAD_OBJ_TRFSIGN ? obj->e.sign.mount : obj->e.light.mount;
    int idx = obj->type == ROAD_OBJ_TRFSIGN ? obj->e.sign.partIdx : obj->e.light.partIdx;
    if (!mount || idx < 0 || idx >= mount->e.mount.nParts)
        return nullptr;
    return &mount->e.mount.parts[idx];
}

// Ids of one kind of part of a mount, in the mount's part order.
int partIds(tRoad *road, int mountId, int kind, int **ids)
{
    // A failed check leaves *ids untouched; past it, *ids is null unless a list is really
    // returned. A mount without parts of this kind therefore gives 0 and null, which differs from
    // the -1 of an error.
    if (roadCheckObjId(road, "getting mount object", mountId, ROAD_OBJ_MOUNT) < 0 || !ids)
        return -1;
    *ids = nullptr;
    const tRoadMountState &ms = sensorOf(road, mountId)->e.mount;
    int n = 0;
    for (int i = 0; i < ms.nParts; ++i)
        n += ms.parts[i].kind == kind ? 1 : 0;
    if (n == 0)
        return 0;
    *ids = static_cast<int *>(roadMemAlloc(n, sizeof(int)));
    if (!*ids)
        return -1;
    // The filter matches the one of the counting loop, so k ends exactly at n. With parts sign 11,
    // light 12, sign 13 and kind 0, n is 2 and the list becomes 11, 13.
    int k = 0;
    for (int i = 0; i < ms.nParts; ++i)
        if (ms.parts[i].kind == kind)
            (*ids)[k++] = ms.parts[i].obj->h.objId;
    return n;
}

// Position, heading and road direction of a placed sign or light (degrees).
void partPlacement(const tRoadSensorObj *obj, const double normal[3], double xyz[3], double *heading, double *roadDir)
{
    // The mount is read from the union member of the object's own kind, as the sign and light
    // states are laid out differently.
    const tRoadSensorObj *mount = obj->type == ROAD_OBJ_TRFSIGN ? obj->e.sign.mount : obj->e.light.mount;
    memcpy(xyz, obj->h.pos, 3 * sizeof(double));
    *heading = heading360(normal[0], normal[1]);
    *roadDir = *heading;
    // Height becomes relative to the mount: a sign at z 105.2 on a mount at 100.0 gives 5.2. The
    // mount's heading is road direction plus yaw, in radians, so converting it and taking off the
    // yaw in degrees leaves the road direction: 120 with a yaw of 30 gives 90. That value is not
    // wrapped to [0, 360). Without a mount, z stays the stored one and the road direction equals
    // the heading.
    if (mount) {
        xyz[2] -= mount->h.pos[2];
        *roadDir = mount->e.mount.heading / kDeg2Rad - mount->p.mount.yaw;
    }
}

} // namespace

namespace roadlib {

// Copies the definition into the caller's record, which must be of the struct belonging to
// obj->type, since params carries no type of its own. Each case assigns the whole struct and then
// replaces every pointer in it; a pointer left out would let the caller reach the object's own
// memory. Returns 0, or -1 for an unknown kind or a marking that cannot be read.
int readSensorRecord(tRoad *, const tRoadSensorObj *obj, void *params, bool shared)
{
    const auto &p = obj->p;
    switch (obj->type) {
    case ROAD_OBJ_MOUNT: {
        auto *out = static_cast<tRoadMount *>(params);
        *out = p.mount;
        out->reserved0 = 0.0;
        out->reserved1 = 5.0;
        out->reserved2 = -99;
        return 0;
    }
    case ROAD_OBJ_TRFSIGN: {
        auto *out = static_cast<tRoadTrafficSign *>(params);
        *out = p.sign;
        out->type = textOut(p.sign.type, shared);
        out->Attr = textOut(p.sign.Attr, shared);
        out->variant = textOut(p.sign.variant, shared);
        out->options = textOut(p.sign.options, shared);
        // Presence comes from the bit mask, not from the texts: with nSuppl 2, Suppl0 is returned
        // cleared and Suppl1 is filled.
        supplOut(p.sign.Suppl0, out->Suppl0, obj->e.sign.nSuppl & 1, shared);
        supplOut(p.sign.Suppl1, out->Suppl1, obj->e.sign.nSuppl & 2, shared);
        // Placement and board size come from the mount's part entry and overwrite what the
        // definition holds. The part keeps its angles in radians, hence the division; without a
        // part all eight values read as 0.
        const tRoadMountPart *part = partOf(obj);
        out->mountZ = part ? part->z : 0.0;
        out->mountY = part ? part->y : 0.0;
        out->mountX = part ? part->x : 0.0;
        out->yaw = part ? part->yaw / kDeg2Rad : 0.0;
        out->tilt1 = part ? part->tilt1 / kDeg2Rad : 0.0;
        out->tilt2 = part ? part->tilt2 / kDeg2Rad : 0.0;
        out->width = part ? part->width : 0.0;
        out->height = part ? part->height : 0.0;
        return 0;
    }
    case ROAD_OBJ_TRFLIGHT: {
        auto *out = static_cast<tRoadTrafficLight *>(params);
        // Saved before the struct assignment overwrites it, because the branch without a part puts
        // the caller's placement back. That copy moves six doubles in one go and so relies on
        // mountZ, mountY, mountX, yaw, tilt1 and tilt2 standing next to each other in this order
        // in tRoadTrafficLight.
        tRoadTrafficLight keep = *out;
        *out = p.light;
        out->name = textOut(p.light.name, shared);
        out->startCond = textOut(p.light.startCond, shared);
        if (const tRoadMountPart *part = partOf(obj)) {
            out->mountZ = part->z;
            out->mountY = part->y;
            out->mountX = part->x;
            out->yaw = part->yaw / kDeg2Rad;
            out->tilt1 = part->tilt1 / kDeg2Rad;
            out->tilt2 = part->tilt2 / kDeg2Rad;
        } else {
            // Without a mount the placement stays as the caller had it.
            memcpy(&out->mountZ, &keep.mountZ, 6 * sizeof(double));
        }
        return 0;
    }
    case ROAD_OBJ_TRFBARRIER: {
        auto *out = static_cast<tRoadTrafficBarrier *>(params);
        *out = p.barrier;
        out->GMaterial = textOut(p.barrier.GMaterial, shared);
        out->PMaterial = textOut(p.barrier.PMaterial, shared);
        out->points = pointsOut(p.barrier.nPoints, p.barrier.points);
        return 0;
    }
    case ROAD_OBJ_ROADMARKING: {
        // A spline marking with two points or fewer is refused before the caller's record is
        // touched.
        if (p.marking.interpolation == 2 && p.marking.nPoints <= 2)
            return -1;
        auto *out = static_cast<tRoadRoadMarking *>(params);
        *out = p.marking;
        out->material = textOut(p.marking.material, shared);
        out->points = pointsOut(p.marking.nPoints, p.marking.points);
        return 0;
    }
    case ROAD_OBJ_ROADPAINTING: {
        auto *out = static_cast<tRoadRoadPainting *>(params);
        *out = p.painting;
        out->material = textOut(p.painting.material, shared);
        out->options = textOut(p.painting.options, shared);
        return 0;
    }
    case ROAD_OBJ_SIGNPLATE: {
        auto *out = static_cast<tRoadSignPlate *>(params);
        *out = p.signPlate;
        out->material = textOut(p.signPlate.material, shared);
        out->options = textOut(p.signPlate.options, shared);
        return 0;
    }
    case ROAD_OBJ_GUIDEPOST: {
        auto *out = static_cast<tRoadGuidePost *>(params);
        *out = p.guidePost;
        out->options = textOut(p.guidePost.options, shared);
        return 0;
    }
    case ROAD_OBJ_BRIDGE: {
        auto *out = static_cast<tRoadBridge *>(params);
        *out = p.bridge;
        // The caller's shared setting is not applied to the material of bridges and tunnels; false
        // is passed whatever was asked for.
        out->material = textOut(p.bridge.material, false);
        return 0;
    }
    case ROAD_OBJ_TUNNEL: {
        auto *out = static_cast<tRoadTunnel *>(params);
        *out = p.tunnel;
        out->material = textOut(p.tunnel.material, false);
        return 0;
    }
    case ROAD_OBJ_TREESTRIP: {
        auto *out = static_cast<tRoadTreeStrip *>(params);
        *out = p.treeStrip;
        // A negative step reads back as 0, so -2 gives 0, while the stored definition keeps its
        // value.
        out->step = std::fmax(p.treeStrip.step, 0.0);
        out->options = textOut(p.treeStrip.options, shared);
        return 0;
    }
    case ROAD_OBJ_GEOMETRY: {
        auto *out = static_cast<tRoadGeometry *>(params);
        // The struct assignment would overwrite the caller's reserved values, so they are set
        // aside and put back after it.
        double reserved[7];
        memcpy(reserved, out->reserved, sizeof(reserved));
        *out = p.geometry;
        memcpy(out->reserved, reserved, sizeof(reserved));
        out->fileName = textOut(p.geometry.fileName, shared);
        out->options = textOut(p.geometry.options, shared);
        return 0;
    }
    default: return -1;
    }
}

} // namespace roadlib

extern "C" {

// The id check is given -1 in place of a kind; it is sensorOf returning null that turns away
// objects that are not sensor objects. The caller has to know the kind beforehand to supply a
// record of the right struct.
int RoadGetSensorObject(tRoad *road, int id, void *params)
{
    if (roadCheckObjId(road, "get sensor object", id, -1) < 0 || !params)
        return -1;
    int type = -1;
    tRoadSensorObj *obj = sensorOf(road, id, &type);
    if (!obj)
        return roadErrMsg(road, -1, "get sensor object: object %d has invalid object type %d", id,
                          RoadGetObjectType(road, id));
    return readSensorRecord(road, obj, params, roadSharedText(road) != 0);
}

int RoadSetSensorObject(tRoad *road, int id, const void *params)
{
    if (roadCheckObjId(road, "set sensor object", id, -1) < 0 || !params)
        return -1;
    tRoadSensorObj *obj = sensorOf(road, id);
    if (!obj)
        return roadErrMsg(road, -1, "set sensor object - invalid object type %d", RoadGetObjectType(road, id));
    // The object is marked for update before the conversion, so the mark stands whatever the
    // conversion returns.
    roadObjIdSetUpdate(road, id, 0);
    int rv = convertSensorRecord(road, obj, params, false);
    // A changed sign or light is put in the world by the next placement of its mount.
    tRoadSensorObj *mount = obj->type == ROAD_OBJ_TRFSIGN    ? obj->e.sign.mount
                            : obj->type == ROAD_OBJ_TRFLIGHT ? obj->e.light.mount
                                                             : nullptr;
    if (mount)
        roadObjIdSetUpdate(road, mount->h.objId, 0);
    return rv;
}

int RoadDeleteSensorObject(tRoad *road, int id)
{
    int rv = roadCheckObjId(road, "delete sensor object", id, -1);
    if (rv < 0)
        return rv;
    tRoadSensorObj *obj = sensorOf(road, id);
    if (!obj)
        return -1;
    // Signs and lights hold a pointer to their mount, so a mount that still carries parts is not
    // deleted; the parts have to go first.
    if (obj->type == ROAD_OBJ_MOUNT && obj->e.mount.nParts > 0)
        return roadMsg(road, 0, "delete mount failed: please delete traffic signs and traffic lights first");
    // The line's id is taken before the deletion, since obj must not be read after it.
    tRoadObj *lineObj = carrierLine(road, obj);
    int lineId = lineObj ? lineObj->id : -1;
    rv = deleteSensorObj(road, obj, true);
    // Only a result of 0 marks the line for update; other results are passed on as they are.
    if (rv == 0 && lineId >= 0)
        roadObjIdSetUpdate(road, lineId, 0);
    return rv;
}

int RoadGetMountObjIds(tRoad *road, int id, int **ids)
{
    if (roadCheckObjId(road, "getting mount objIds", id, -1) < 0 || !ids)
        return -1;
    *ids = nullptr;
    tRoadObj *obj = roadGetObjEntry(road, id);
    // For a link, the list that is read is the one of its reference line, so the link's id and the
    // line's id give the same mounts.
    if (obj->type == ROAD_OBJ_LINK) {
        auto *link = static_cast<tLink *>(obj->data);
        obj = link->refLine ? roadGetObjEntry(road, link->refLine->id) : nullptr;
    } else if (obj->type != ROAD_OBJ_REFLINE) {
        return roadErrMsg(road, -1, "getting mount objIds - invalid parent type '%d'", obj->type);
    }
    tRoadItemList *list = roadObjectGetItemList(obj, ROAD_ITEMS_MOUNT);
    if (!list || list->count <= 0)
        return 0;
    *ids = static_cast<int *>(roadMemAlloc(list->count, sizeof(int)));
    if (!*ids)
        return -1;
    // The ids keep the order of the line's item list.
    for (int i = 0; i < list->count; ++i)
        (*ids)[i] = list->items[i]->objId;
    return list->count;
}

int RoadGetTrfSignObjIds(tRoad *road, int mountId, int **ids)
{
    return partIds(road, mountId, 0, ids);
}

int RoadGetTrfLightObjIds(tRoad *road, int mountId, int **ids)
{
    return partIds(road, mountId, 1, ids);
}

// Reports the placement the last update stored and computes nothing anew, so a change made by
// RoadSetSensorObject shows here only after the mount has been placed again. The record is cleared
// once the checks have passed; on -1 it keeps its old content.
int RoadGetTrfSignObj(tRoad *road, int id, tRoadTrfSignObj *out)
{
    if (roadCheckObjId(road, "getting traffic sign object", id, ROAD_OBJ_TRFSIGN) < 0 || !out)
        return -1;
    const tRoadSensorObj *obj = sensorOf(road, id);
    const tRoadTrafficSign &s = obj->p.sign;
    *out = tRoadTrfSignObj{};
    double xyz[3];
    partPlacement(obj, obj->e.sign.normal, xyz, &out->heading, &out->roadDir);
    out->x = xyz[0];
    out->y = xyz[1];
    out->z = xyz[2];
    out->type = textOut(s.type, false);
    out->variant = textOut(s.variant, false);
    out->val0 = static_cast<float>(s.val0);
    out->val1 = static_cast<float>(s.val1);
    const tRoadTrfSignSuppl *suppl[2] = {&s.Suppl0, &s.Suppl1};
    // Bit k of nSuppl belongs to entry k. An absent supplementary sign is skipped and keeps the
    // null texts and zeros from the clearing above.
    for (int k = 0; k < 2; ++k) {
        if (!(obj->e.sign.nSuppl & (1 << k)))
            continue;
        out->Suppl[k].type = textOut(suppl[k]->type, false);
        out->Suppl[k].variant = textOut(suppl[k]->variant, false);
        out->Suppl[k].val0 = static_cast<float>(suppl[k]->val0);
        out->Suppl[k].val1 = static_cast<float>(suppl[k]->val1);
    }
    // The call returns 0 for an inactive object too; this flag is what tells the two apart.
    out->valid = obj->h.active;
    return 0;
}

int RoadGetTrfLightObj(tRoad *road, int id, tRoadTrfLightObj *out)
{
    if (roadCheckObjId(road, "getting traffic light object", id, ROAD_OBJ_TRFLIGHT) < 0 || !out)
        return -1;
    const tRoadSensorObj *obj = sensorOf(road, id);
    *out = tRoadTrfLightObj{};
    double xyz[3];
    // Same derivation as for signs: z is relative to the mount, and the heading follows the stored
    // normal.
    partPlacement(obj, obj->e.light.normal, xyz, &out->heading, &out->roadDir);
    out->x = xyz[0];
    out->y = xyz[1];
    out->z = xyz[2];
    out->type = obj->p.light.type;
    out->valid = obj->h.active;
    return 0;
}

int RoadGetMountObj(tRoad *road, int id, tRoadMountObj *out)
{
    if (roadCheckObjId(road, "getting mount object", id, ROAD_OBJ_MOUNT) < 0 || !out)
        return -1;
    const tRoadSensorObj *obj = sensorOf(road, id);
    const tRoadMountState &ms = obj->e.mount;
    *out = tRoadMountObj{};
    out->x = obj->h.pos[0];
    out->y = obj->h.pos[1];
    out->z = obj->h.pos[2];
    out->radius = ms.radius;
    out->span = ms.span;
    out->height = ms.height;
    // Going through cosine and sine brings any angle into one turn: a stored heading of -90
    // degrees gives (0, -1) and so 270. The road direction below is a plain difference and is not
    // wrapped.
    out->heading = heading360(std::cos(ms.heading), std::sin(ms.heading));
    out->roadDir = ms.heading / kDeg2Rad - obj->p.mount.yaw;
    out->type = obj->p.mount.type;
    out->valid = obj->h.active;
    return 0;
}

int RoadMountExists(tRoad *road, int lineId, const tRoadMount *p)
{
    if (roadCheckObjId(road, "mount exists", lineId, ROAD_OBJ_REFLINE) < 0 || !p)
        return -1;
    // The test works on a zeroed temporary object that never enters the road, so asking leaves no
    // new mount behind.
    auto *scratch = static_cast<tRoadSensorObj *>(roadMemCalloc(1, sizeof(tRoadSensorObj)));
    if (!scratch)
        return -1;
    scratch->h.refId = -1;
    int id = roadMountExists(road, roadGetObjEntry(road, lineId), scratch, p);
    // The part list hangs on the temporary object and has to be freed before it. If none was
    // allocated the pointer is still null from the zeroed allocation, and free accepts that.
    free(scratch->e.mount.parts);
    free(scratch);
    return id;
}

} // extern "C"

extern "C" {

// Signs and lights face along their normal and hang at their height on the mount; mounts point
// along their heading; single objects along the line turned by their own angle (degrees).
void roadSensorObjGetInfo(tRoad *road, const tRoadSensorObj *obj, tRoadObjInfo *info)
{
    memcpy(info->pos, obj->h.pos, sizeof(info->pos));
    info->s = obj->h.sMin;
    const int type = obj->type;
    // Barriers and markings have a lateral range instead of one offset, so info->t keeps the
    // caller's value for them.
    if (type != ROAD_OBJ_TRFBARRIER && type != ROAD_OBJ_ROADMARKING)
        info->t = obj->t;
    const tRoadObj *lineObj = roadGetObjEntry(road, obj->lineId);
    const tRefLine *line =
        lineObj && lineObj->type == ROAD_OBJ_REFLINE ? static_cast<const tRefLine *>(lineObj->data) : nullptr;
    // Reads info->s and info->t at the time of the call, so both must be final before it. The
    // direction is turned by the angle only when the line exists and the conversion succeeds.
    auto lineDir = [&](double angleDeg) {
        const double st[2] = {info->s, info->t};
        double xy[2];
        if (line && roadRefLineST2XY(road, line, st, xy, info->dir, 0) == 0)
            rotate2(info->dir, angleDeg * kDeg2Rad);
    };
    switch (type) {
    case ROAD_OBJ_MOUNT:
        info->dir[0] = std::cos(obj->e.mount.heading);
        info->dir[1] = std::sin(obj->e.mount.heading);
        break;
    case ROAD_OBJ_TRFSIGN:
    case ROAD_OBJ_TRFLIGHT: {
        const double *normal = type == ROAD_OBJ_TRFSIGN ? obj->e.sign.normal : obj->e.light.normal;
        info->dir[0] = normal[0];
        info->dir[1] = normal[1];
        // The normal is three-dimensional, so its horizontal part can be shorter than 1; (0.6, 0,
        // 0.8) becomes the direction (1, 0).
        normalise2(info->dir);
        if (const tRoadMountPart *part = partOf(obj))
            info->height = part->z;
        break;
    }
    case ROAD_OBJ_TRFBARRIER:
    // Only the length is added here, for example 30 for a range from 120 to 150; the direction is
    // not set.
    case ROAD_OBJ_ROADMARKING: info->length = obj->h.sMax - obj->h.sMin; break;
    case ROAD_OBJ_GUIDEPOST:
    case ROAD_OBJ_BRIDGE:
    case ROAD_OBJ_TUNNEL:
    case ROAD_OBJ_TREESTRIP:
        lineDir(0.0);
        info->length = obj->h.sMax - obj->h.sMin;
        break;
    case ROAD_OBJ_ROADPAINTING: {
        // Its extent is centred on it; the station is the definition's.
        double st0[2], st1[2];
        // A painting 4 long at station 50 begins at 48, and the start of its extent was put into
        // info->s above. This replaces it with 50, and it has to happen before lineDir uses the
        // station. If the evaluation fails, the start of the extent stays.
        if (objectST(road, obj, 0, 1, st0, st1))
            info->s = st0[0];
        lineDir(obj->p.painting.yaw);
        break;
    }
    case ROAD_OBJ_SIGNPLATE: lineDir(obj->p.signPlate.yaw); break;
    // Of the three rotation angles only the yaw turns the direction in the plane.
    case ROAD_OBJ_GEOMETRY: lineDir(obj->p.geometry.rot[2]); break;
    default: break;
    }
}

} // extern "C"
