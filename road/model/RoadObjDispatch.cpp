// RoadObjDispatch.cpp - the generic object operations that dispatch on the object type (add,
// get, set, delete, add a 1D node), a point and the pose of any element, and the conversion of
// lateral positions between the reference lines of a link.
#include "RoadInternal.h"

#include <cmath>
#include <cstring>

namespace {

// Tolerance for deciding that a fraction means the very start or end of a line.
constexpr double eps = 1e-9;
// Pi divided by 180, since arm angles are stored in degrees and cos and sin take radians.
constexpr double degToRad = 0.017453292519943295;

bool isProfileType(int type)
{
    return type >= ROAD_OBJ_ZP_ELEV && type <= ROAD_OBJ_ZP_CAMBER;
}

// Climbs through the parents until it reaches a line. A segment needs one step to its line; a
// profile goes to its link, which knows the line. A missing parent or element anywhere on the way
// gives null.
const tRefLine *lineOfObject(const tRoadObj *obj)
{
    if (!obj || !obj->data)
        return nullptr;
    switch (obj->type) {
    case ROAD_OBJ_LINK: return static_cast<const tLink *>(obj->data)->refLine;
    case ROAD_OBJ_REFLINE: return static_cast<const tRefLine *>(obj->data);
    case ROAD_OBJ_SEGMENT:
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: return lineOfObject(obj->parent);
    default: return nullptr;
    }
}

const tLink *linkOfSection(const tRoad *road, const tLaneSection *ls)
{
    return ls ? roadlib::linkAt(road, ls->linkIdx) : nullptr;
}

// Takes s along the line and t sideways from it. A null line gives -1, so callers can pass the
// result of lineOfObject or a link's line without testing it first. The direction is optional.
int pointOnLine(const tRefLine *line, double s, double t, double xy[2], double dir[2] = nullptr)
{
    if (!line)
        return -1;
    const double st[2] = {s, t};
    return roadRefLineST2XY(nullptr, line, st, xy, dir, 0);
}

} // namespace

extern "C" {

// Passes the request to the function for the type and returns its result. The caller must hand
// over the structure that belongs to the type, since the cast from void cannot detect a wrong one.
// side matters only for lanes, and position only for segments and lanes.
int RoadAddObject(tRoad *road, int parentId, int side, int type, void *params, int position)
{
    if (!road)
        return -1;
    switch (type) {
    case ROAD_OBJ_LINK: return roadAddLink(road, static_cast<const tRoadLink *>(params), -1, -1);
    case ROAD_OBJ_REFLINE: return roadAddRefLine(road, parentId, static_cast<const tRoadRefLine *>(params), -1);
    case ROAD_OBJ_SEGMENT: return roadAddSegment(road, parentId, static_cast<tRoadSegment *>(params), position, -1);
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER:
        return roadAddZProfile(road, parentId, type, static_cast<const tRoadZProfile *>(params), -1);
    case ROAD_OBJ_JUNC: return roadAddJunction(road, static_cast<const tRoadJunc *>(params), -1);
    case ROAD_OBJ_LANESECTION:
        return roadAddLaneSection(road, parentId, static_cast<const tRoadLaneSection *>(params), -1);
    case ROAD_OBJ_LANE: return roadAddLane(road, parentId, side, static_cast<const tRoadLane *>(params), position, -1);
    case ROAD_OBJ_PATHNODE: return roadAddPathNode(road, parentId, static_cast<const tRoadPathNode *>(params), -1);
    // A driving path is created from its route alone, so params is ignored and may be null.
    case ROAD_OBJ_DRVPATH: return roadRouteAddDrvPath(road, parentId, -1);
    case ROAD_OBJ_LANEPATH: return roadAddLanePath(road, parentId, static_cast<const tRoadLanePath *>(params), -1);
    case ROAD_OBJ_USERPATH: return roadAddUserPath(road, parentId, static_cast<const tRoadUserPath *>(params), -1);
    case ROAD_OBJ_CONPATH: return roadAddConPath(road, parentId, static_cast<const tRoadConPath *>(params), -1);
    default:
        // The three groups cover many types each, so the type is passed along with the untyped
        // params for the called function to interpret. Guide posts are excluded from adding,
        // although reading and changing accept them.
        if (roadIsBumpType(type))
            return roadAddBump(road, parentId, type, params, -1);
        if (roadIsMarkerType(type))
            return roadAddMarker(road, parentId, type, params, -1);
        if (roadIsSensorObjType(type) && type != ROAD_OBJ_GUIDEPOST)
            return roadAddSensorObject(road, parentId, type, params, -1);
        return -1;
    }
}

// The type comes from the caller and is not compared with the object here, unlike in
// RoadSetObject. It selects the getter and thereby the structure written to params, so it must
// agree with the memory params points to.
int RoadGetObject(tRoad *road, int id, int type, void *params)
{
    switch (type) {
    case ROAD_OBJ_LINK: return RoadGetLink(road, id, static_cast<tRoadLink *>(params));
    case ROAD_OBJ_REFLINE: return RoadGetRefLine(road, id, static_cast<tRoadRefLine *>(params));
    case ROAD_OBJ_SEGMENT: return RoadGetSegment(road, id, static_cast<tRoadSegment *>(params));
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: return RoadGetZProfile(road, id, static_cast<tRoadZProfile *>(params));
    case ROAD_OBJ_JUNC: return RoadGetJunction(road, id, static_cast<tRoadJunc *>(params));
    case ROAD_OBJ_JARM: return RoadGetJunctionArm(road, id, static_cast<tRoadJArm *>(params));
    case ROAD_OBJ_LANESECTION: return RoadGetLaneSection(road, id, static_cast<tRoadLaneSection *>(params));
    // The getter's last argument is not offered through this generic call, so code that needs it
    // has to call RoadGetLane directly.
    case ROAD_OBJ_LANE: return RoadGetLane(road, id, static_cast<tRoadLane *>(params), nullptr);
    case ROAD_OBJ_PATHNODE: return RoadGetPathNode(road, id, static_cast<tRoadPathNode *>(params));
    case ROAD_OBJ_LANEPATH: return RoadGetLanePath(road, id, static_cast<tRoadLanePath *>(params));
    case ROAD_OBJ_USERPATH: return RoadGetUserPath(road, id, static_cast<tRoadUserPath *>(params));
    case ROAD_OBJ_CONPATH: return RoadGetConPath(road, id, static_cast<tRoadConPath *>(params));
    case ROAD_OBJ_AREA: return roadGetArea(road, id, static_cast<tRoadArea *>(params));
    // Bumps, markers and sensor objects are tested as groups after the single types. Any type
    // outside them gives -1 and params is not written.
    default:
        if (roadIsBumpType(type))
            return RoadGetBump(road, id, params);
        if (roadIsMarkerType(type))
            return RoadGetMarker(road, id, params);
        if (roadIsSensorObjType(type))
            return RoadGetSensorObject(road, id, params);
        return -1;
    }
}

int RoadSetObject(tRoad *road, int id, int type, void *params)
{
    // A null road also ends here with -7, because the lookup returns null for it. The error
    // message below can therefore rely on a road being there.
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!obj)
        return -7;
    // Comparing the types first keeps params from being read as the wrong structure: a caller that
    // passes lane data with the id of a link gets -7 and the link stays as it is.
    if (obj->type != type)
        return roadErrMsg(road, -7, "setting object: type missmatch object has type '%d' but got '%d'", obj->type,
                          type);
    switch (type) {
    case ROAD_OBJ_LINK: return RoadSetLink(road, id, static_cast<const tRoadLink *>(params));
    case ROAD_OBJ_REFLINE: return RoadSetRefLine(road, id, static_cast<const tRoadRefLine *>(params));
    case ROAD_OBJ_SEGMENT: return RoadSetSegment(road, id, static_cast<tRoadSegment *>(params));
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: return RoadSetZProfile(road, id, static_cast<const tRoadZProfile *>(params));
    case ROAD_OBJ_JUNC: return RoadSetJunction(road, id, static_cast<const tRoadJunc *>(params));
    case ROAD_OBJ_JARM: return RoadSetJunctionArm(road, id, static_cast<const tRoadJArm *>(params));
    case ROAD_OBJ_LANESECTION:
        // Only the start of a section can be changed this way; other fields in params are ignored.
        // The null test is needed because the address of a member must not be formed from a null
        // pointer, so the null is passed on as it is.
        return RoadSetLaneSection(road, id, params ? &static_cast<const tRoadLaneSection *>(params)->start : nullptr);
    case ROAD_OBJ_LANE: return RoadSetLane(road, id, static_cast<const tRoadLane *>(params));
    case ROAD_OBJ_PATHNODE: return RoadSetPathNode(road, id, static_cast<const tRoadPathNode *>(params));
    case ROAD_OBJ_LANEPATH: return RoadSetLanePath(road, id, static_cast<const tRoadLanePath *>(params));
    case ROAD_OBJ_USERPATH: return RoadSetUserPath(road, id, static_cast<const tRoadUserPath *>(params));
    case ROAD_OBJ_CONPATH: return RoadSetConPath(road, id, static_cast<const tRoadConPath *>(params));
    case ROAD_OBJ_AREA: return roadSetArea(road, id, static_cast<tRoadArea *>(params));
    default:
        if (roadIsBumpType(type))
            return RoadSetBump(road, id, params);
        if (roadIsMarkerType(type))
            return RoadSetMarker(road, id, params);
        if (roadIsSensorObjType(type))
            return RoadSetSensorObject(road, id, params);
        return -1;
    }
}

// Removes an element through the function for its type. The type is read from the object, so the
// caller needs only the id.
int RoadDeleteObject(tRoad *road, int id)
{
    int type = RoadGetObjectType(road, id);
    // Runs before the dispatch so that an unusable id, an entry without an element or an element
    // no longer in the network is reported with its own negative code and nothing is deleted.
    int rv = roadCheckObjId(road, "delete object", id, type);
    if (rv < 0)
        return rv;
    switch (type) {
    // Some of the delete functions are called for their effect only, and success is then reported
    // as 0. The others return a code of their own, which is passed on.
    case ROAD_OBJ_LINK: RoadDeleteLink(road, id); return 0;
    case ROAD_OBJ_REFLINE: return RoadDeleteRefLine(road, id);
    case ROAD_OBJ_SEGMENT: RoadDeleteSegment(road, id); return 0;
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: return RoadDeleteZProfile(road, id);
    case ROAD_OBJ_JUNC: return RoadDeleteJunction(road, id);
    case ROAD_OBJ_JARM: RoadDeleteJunctionArm(road, id); return 0;
    case ROAD_OBJ_LANESECTION: return RoadDeleteLaneSection(road, id);
    case ROAD_OBJ_LANE: return RoadDeleteLane(road, id);
    case ROAD_OBJ_LATOFFSET: return RoadDeleteLateralOffset(road, id);
    case ROAD_OBJ_ROUTE: RoadDeleteRoute(road, id); return 0;
    default:
        if (roadIsMarkerType(type)) {
            RoadDeleteMarker(road, id);
            return 0;
        }
        if (roadIsBumpType(type))
            return RoadDeleteBump(road, id);
        if (roadIsSensorObjType(type))
            return RoadDeleteSensorObject(road, id);
        return 0;
    }
}

// The parent's type decides what the node means: a point of a height or slope profile, a width of
// a lane, or a point of a lateral offset.
int RoadAddNode1D(tRoad *road, int parentId, const tRoadNode1D *node)
{
    if (!road)
        return -1;
    // The comma runs the message first and then returns -1, whatever roadErrMsg itself returns.
    if (!node)
        return roadErrMsg(road, -15, "adding node: invalid node pointer"), -1;
    tRoadObj *parent = roadGetObjEntry(road, parentId);
    if (!parent)
        return -1;
    if (isProfileType(parent->type))
        return roadAddZPNode(road, parentId, node);
    if (parent->type == ROAD_OBJ_LANE)
        return roadAddLaneWidth(road, parentId, node);
    if (parent->type == ROAD_OBJ_LATOFFSET)
        return roadAddLatOffNode(road, parentId, node);
    // Reached when the parent exists but cannot hold such nodes, for example a link. The message
    // names its type, while an unknown parent id above returns -1 without one.
    roadMsg(road, 0, "adding node: invalid parent object type '%d'", parent->type);
    return -1;
}

// Gives a point on an element, with fraction running from 0 at its start to 1 at its end. Values
// outside are clamped, so 1.2 means the end. Objects with a single position ignore it. Returns 0,
// or -1 if no point can be given.
int RoadGetObjectXY(tRoad *road, int id, double xy[2], double fraction)
{
    tRoadObj *obj = roadIsValidObjId(road, id) ? roadGetObjEntry(road, id) : nullptr;
    if (!obj || !obj->data || !xy)
        return -1;
    double f = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
    bool atStart = std::fabs(f) < eps, atEnd = std::fabs(f - 1.0) < eps;
    switch (obj->type) {
    case ROAD_OBJ_JUNC:
    case ROAD_OBJ_JARM: {
        // An arm has no point of its own here: it answers with the knot of the junction it belongs
        // to, so all arms of a junction give the same point.
        const tRoadObj *jObj = obj->type == ROAD_OBJ_JUNC ? obj : obj->parent;
        if (!jObj || !jObj->data)
            return -1;
        const auto *junc = static_cast<const tJunc *>(jObj->data);
        xy[0] = junc->knot[0];
        xy[1] = junc->knot[1];
        return 0;
    }
    case ROAD_OBJ_LINK:
    case ROAD_OBJ_REFLINE:
    case ROAD_OBJ_ZP_ELEV:
    case ROAD_OBJ_ZP_SLOPE:
    case ROAD_OBJ_ZP_CAMBER: {
        const tRefLine *line = lineOfObject(obj);
        if (!line)
            return -1;
        // At the ends the stored coordinates are copied instead of evaluating the line, which
        // gives exactly the line's own end points without rounding from the calculation.
        if (atStart || atEnd) {
            xy[0] = atStart ? line->start[0] : line->end[0];
            xy[1] = atStart ? line->start[1] : line->end[1];
            return 0;
        }
        // The profiles share this case, so a point on a profile is the point on its link's line.
        // On a line of length 200, a fraction of 0.25 gives s = 50 with no sideways offset.
        return pointOnLine(line, f * line->length, 0.0, xy);
    }
    case ROAD_OBJ_SEGMENT: {
        const auto *seg = static_cast<const tRefLineSeg *>(obj->data);
        // The fraction applies to the segment, while the line expects s from its own start. A
        // segment that starts at 50 and is 40 long gives 70 for a fraction of 0.5.
        return pointOnLine(lineOfObject(obj), seg->start + f * seg->len, 0.0, xy);
    }
    case ROAD_OBJ_LANESECTION: {
        const auto *ls = static_cast<const tLaneSection *>(obj->data);
        const tLink *link = linkOfSection(road, ls);
        // Computed like a segment: the section's start is added because the line counts s from its
        // own beginning.
        return link ? pointOnLine(link->refLine, ls->start + f * ls->length, 0.0, xy) : -1;
    }
    case ROAD_OBJ_LANE: {
        const auto *lane = static_cast<const tLane *>(obj->data);
        const auto *ls = obj->parent ? static_cast<const tLaneSection *>(obj->parent->data) : nullptr;
        const tLink *link = linkOfSection(road, ls);
        double w = 0.0, t = 0.0;
        // The order matters. linkOfSection returns null for a null section, so testing link first
        // guarantees that ls can be read in the rest of the condition. The lane is asked with the
        // distance from the section's start, whereas the line below needs that start added.
        if (!link || roadLaneGetWT(road, lane, &w, &t, f * ls->length) < 0)
            return -1;
        // Moves from the lane's t by half its width, upwards on side 0 and downwards on the other.
        // With a t of 3.5 and a width of 3.5 the point lies at 5.25 on side 0; with a t of -3.5 it
        // lies at -5.25 on the other side.
        t += lane->side == 0 ? 0.5 * w : -0.5 * w;
        return pointOnLine(link->refLine, ls->start + f * ls->length, t, xy);
    }
    default:
        if (roadIsBumpType(obj->type) || roadIsMarkerType(obj->type) || roadIsSensorObjType(obj->type)) {
            // Reading any of these objects through the common head works only while the head is
            // the first member of their structures.
            const auto *item = static_cast<const tRoadItemHead *>(obj->data);
            xy[0] = item->pos[0];
            xy[1] = item->pos[1];
            return 0;
        }
        return -1;
    }
}

// Fills one description for any type of element. Which fields are set depends on the type; those
// that do not apply stay zero. A negative result from the id check is returned before info is
// touched.
int RoadObjectGetInfo(tRoad *road, int id, tRoadObjInfo *info)
{
    int rv = roadCheckObjId(road, "getting object info", id, -1);
    if (rv < 0)
        return rv;
    if (!info)
        return roadErrMsg(road, -1, "getting object info: received NULL pointer for output handle");
    // Needed because the cases below set only some of the fields, and a caller would otherwise
    // read leftovers from an earlier call as results.
    memset(info, 0, sizeof(*info));
    tRoadObj *obj = roadGetObjEntry(road, id);
    info->type = obj->type;
    info->parentId = obj->parent ? obj->parent->id : -1;
    // Sets position and direction from a place on a line. The local arrays keep a failed
    // evaluation from leaving half a result in info. The height is added only if the line belongs
    // to a link, since it is calculated from the link.
    auto fromLine = [&](const tRefLine *line, double s, double t) {
        double xy[2], dir[2];
        if (!line || pointOnLine(line, s, t, xy, dir) < 0)
            return;
        info->pos[0] = xy[0];
        info->pos[1] = xy[1];
        info->dir[0] = dir[0];
        info->dir[1] = dir[1];
        if (line->link)
            roadLinkCalcZ(line->link, &info->pos[2], nullptr, nullptr, s, t);
    };
    switch (obj->type) {
    case ROAD_OBJ_JUNC: {
        const auto *junc = static_cast<const tJunc *>(obj->data);
        memcpy(info->pos, junc->knot, sizeof(info->pos));
        // A junction has no direction of its own, so the x axis is reported rather than a zero
        // vector.
        info->dir[0] = 1.0;
        memcpy(info->extent, junc->bbox, sizeof(info->extent));
        break;
    }
    case ROAD_OBJ_JARM: {
        const auto *arm = static_cast<const tJArm *>(obj->data);
        if (obj->parent && obj->parent->data)
            memcpy(info->pos, static_cast<const tJunc *>(obj->parent->data)->knot, sizeof(info->pos));
        // The position is the junction's knot and the direction comes from the arm's angle. An
        // angle of 0 gives (1, 0), and 90 gives (0, 1) apart from rounding.
        info->dir[0] = std::cos(arm->angle * degToRad);
        info->dir[1] = std::sin(arm->angle * degToRad);
        // The extension type selects the source of the length: 0 uses the stored distance, 2 uses
        // the line segment at the link's end on this arm. Any other value leaves the length at
        // zero.
        if (arm->extType == 0) {
            info->length = arm->dist;
        } else if (arm->extType == 2) {
            if (const tLink *link = roadlib::linkAt(road, arm->linkIdx)) {
                const tRefLine *line = link->refLine;
                const tRefLineSeg *seg = nullptr;
                // The start node corresponds to the first segment of the line and the end node to
                // the last one, so the slot tells which of the two lies at this arm.
                if (line && link->node0.armSlot == arm->slot)
                    seg = line->firstSeg;
                else if (line && link->node1.armSlot == arm->slot)
                    seg = line->lastSeg;
                info->length = seg ? seg->len : 0.0;
            }
        }
        break;
    }
    case ROAD_OBJ_LINK: {
        const auto *link = static_cast<const tLink *>(obj->data);
        // A link without a reference line still reports its extent; position, direction and length
        // then stay zero.
        if (const tRefLine *line = link->refLine) {
            memcpy(info->pos, line->start, sizeof(info->pos));
            info->dir[0] = line->startDir[0];
            info->dir[1] = line->startDir[1];
            info->length = line->length;
        }
        memcpy(info->extent, link->bbox, sizeof(info->extent));
        break;
    }
    case ROAD_OBJ_REFLINE: {
        const auto *line = static_cast<const tRefLine *>(obj->data);
        memcpy(info->pos, line->start, sizeof(info->pos));
        info->length = line->length;
        break;
    }
    case ROAD_OBJ_SEGMENT: {
        const auto *seg = static_cast<const tRefLineSeg *>(obj->data);
        // s is where the segment begins on its line, and the pose is taken at that same place, not
        // in the middle.
        info->s = seg->start;
        info->length = seg->len;
        fromLine(lineOfObject(obj), seg->start, 0.0);
        break;
    }
    case ROAD_OBJ_LANESECTION: {
        const auto *ls = static_cast<const tLaneSection *>(obj->data);
        info->s = ls->start;
        info->length = ls->length;
        if (const tLink *link = linkOfSection(road, ls))
            fromLine(link->refLine, ls->start, 0.0);
        break;
    }
    case ROAD_OBJ_LANE: {
        const auto *lane = static_cast<const tLane *>(obj->data);
        const auto *ls = obj->parent ? static_cast<const tLaneSection *>(obj->parent->data) : nullptr;
        if (const tLink *link = linkOfSection(road, ls)) {
            double t = 0.0;
            // Asks for t at distance 0, the start of the section, so the reported t and pose
            // belong to the lane's beginning. The width is not needed, hence the null.
            roadLaneGetWT(road, lane, nullptr, &t, 0.0);
            info->s = ls->start;
            info->t = t;
            info->length = ls->length;
            fromLine(link->refLine, ls->start, t);
        }
        break;
    }
    default:
        if (roadIsBumpType(obj->type)) {
            const auto *b = static_cast<const tRoadBump *>(obj->data);
            memcpy(info->pos, b->h.pos, sizeof(info->pos));
            info->s = b->s;
            info->t = b->t;
            // The line is found through the parent id kept in the bump, and its type is checked
            // before the cast. If there is no such line, the direction stays zero while the stored
            // position is still reported.
            tRoadObj *lineObj = roadGetObjEntry(road, b->h.parentId);
            if (lineObj && lineObj->type == ROAD_OBJ_REFLINE) {
                double xy[2];
                // Only the direction is wanted from this call. The position was already copied
                // from the bump, so xy is dropped.
                pointOnLine(static_cast<const tRefLine *>(lineObj->data), b->s, b->t, xy, info->dir);
                // Rectangle bumps point along their own heading.
                double angle = 0.0;
                // Each kind keeps its angle in its own member of k, so only the member matching
                // the type may be read. Kinds without a case keep 0 and point along the line.
                switch (obj->type) {
                case ROAD_OBJ_BUMP_BEAM: angle = b->k.beam.angle; break;
                case ROAD_OBJ_BUMP_CONE: angle = b->k.cone.angle; break;
                case ROAD_OBJ_BUMP_FRICTION: angle = b->k.friction.angle; break;
                case ROAD_OBJ_BUMP_MESH: angle = b->k.mesh.angle; break;
                default: break;
                }
                roadlib::rotate2(info->dir, angle);
            }
        } else if (roadIsMarkerType(obj->type)) {
            const auto *m = static_cast<const tRoadMarker *>(obj->data);
            memcpy(info->pos, m->h.pos, sizeof(info->pos));
            info->s = m->s;
            // The placed t is used for the reported value and for the direction below, so that
            // both describe the same spot.
            info->t = m->tPlaced;
            tRoadObj *lineObj = roadGetObjEntry(road, m->h.parentId);
            if (lineObj && lineObj->type == ROAD_OBJ_REFLINE) {
                double xy[2];
                // A marker takes the line's direction at its place unchanged; there is no rotation
                // as there is for bumps.
                pointOnLine(static_cast<const tRefLine *>(lineObj->data), m->s, m->tPlaced, xy, info->dir);
            }
        } else if (roadIsSensorObjType(obj->type)) {
            // Sensor objects are left entirely to this function, which receives info with the type
            // and parent id already filled in.
            roadSensorObjGetInfo(road, static_cast<const tRoadSensorObj *>(obj->data), info);
        }
        break;
    }
    return 0;
}

// Rewrites a lateral position in place so that it is measured from another reference of the same
// link at position s. On any failure t keeps its old value.
int RoadObjectConvertT(tRoad *road, int linkId, int fromRef, int toRef, double *t, double s)
{
    if (roadCheckObjId(road, "converting t", linkId, ROAD_OBJ_LINK) < 0 || !t)
        return -1;
    const auto *link = static_cast<const tLink *>(roadGetObject(road, linkId, nullptr));
    double from = 0.0, to = 0.0;
    // Both offsets are fetched before t is changed. The place itself stays fixed, so the old
    // reference is added and the new one subtracted. With references at 1.5 and -2.0, a t of 0.5
    // lies at 2.0 and becomes 4.0, which measured from -2.0 is 2.0 again.
    if (roadLinkGetLatRefWT(link, fromRef, nullptr, &from, nullptr, s) < 0 ||
        roadLinkGetLatRefWT(link, toRef, nullptr, &to, nullptr, s) < 0)
        return -1;
    *t += from - to;
    return 0;
}

} // extern "C"
