// RoadMount.cpp - mounts and the signs and lights they carry: the parts array ordered by height,
// the placement of a post, lone sign, gantry or cantilever and of its parts in the world, the
// overlap corrections of roads read from older files, and the test for an equal standing mount.
#include "RoadSensorObjInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace roadlib;

// Adding a part keeps the array sorted from highest to lowest and, for old file versions, flags
// overlap corrections that the next mountUpdate works off. That call finds the mount's station,
// picks a placement by mount type, writes positions and normals into the part objects and marks
// them valid. Parts carry two sets of offsets: corrections shift zWork and yWork, placement reads
// z and y, and takeWorkingValues copies the first to the second. roadMountExists sends a scratch
// mount through the same update to learn its station before it compares.
constexpr double eps = 1e-9;

bool isPost(int type)
{
    return type == 1 || type == 2 || type == 3 || type == 5;
}

// Sides other than -1, 0 and 1 refer to lanes; on a gantry, parts at -1 and 1 sit on the uprights
// and the rest on the beam.
bool laneSide(int side)
{
    return side != -1 && side != 0 && side != 1;
}

int partSide(const tRoadMountPart &p)
{
    return p.kind == 0 ? p.obj->p.sign.side : p.obj->p.light.side;
}

int partOrient(const tRoadMountPart &p)
{
    return p.kind == 0 ? p.obj->p.sign.orientation : p.obj->p.light.orientation;
}

// Objects point back to their mount and slot, so this has to run again for every part whose array
// position changes.
void setPartIndex(tRoadMountPart &p, tRoadSensorObj *mount, int idx)
{
    if (!p.obj)
        return;
    if (p.kind == 0) {
        p.obj->e.sign.mount = mount;
        p.obj->e.sign.partIdx = idx;
    } else {
        p.obj->e.light.mount = mount;
        p.obj->e.light.partIdx = idx;
    }
}

double *partNormal(tRoadMountPart &p)
{
    return p.kind == 0 ? p.obj->e.sign.normal : p.obj->e.light.normal;
}

// zWork is the centre of a part. Touching counts as overlap: centre 3.0 with height 1.0 ends at
// 2.5, where centre 2.25 with height 0.5 begins, and the result is true.
bool extentsOverlap(const tRoadMountPart &a, const tRoadMountPart &b)
{
    return a.zWork - a.height / 2 <= b.zWork + b.height / 2 && b.zWork - b.height / 2 <= a.zWork + a.height / 2;
}

// Raises parts from index i towards the top of the array while they overlap the part above;
// gap is the (negative) overlap of part i. Lateral: the same with the lateral offsets.
template <typename Filter> void pushUp(tRoadMountPart *parts, int i, double gap, bool lateral, Filter take)
{
    // Lower indices are higher parts, so counting down climbs the post. If the filter rejects part
    // i itself, the first accepted part above it receives the shift instead.
    int k = i;
    while (k >= 0) {
        if (!take(k)) {
            --k;
            continue;
        }
        if (gap >= 0.0)
            break;
        // Subtracting the negative gap raises the part. With gap -0.1 a part at 2.0, height 0.6,
        // goes to 2.1 and its top to 2.4; a part above at 2.6, height 0.6, then has gap 2.3 - 0.05
        // - 2.4 = -0.15 and moves to 2.75, which leaves 0.05 between them.
        tRoadMountPart &pk = parts[k];
        if (lateral)
            pk.yWork -= gap;
        else
            pk.zWork -= gap;
        int p = k - 1;
        while (p >= 0 && !take(p))
            --p;
        if (p < 0)
            break;
        const tRoadMountPart &pp = parts[p];
        gap = lateral ? (pp.yWork - pp.width / 2 - 0.05) - (pk.width / 2 + pk.yWork)
                      : (pp.zWork - pp.height / 2 - 0.05) - (pk.height / 2 + pk.zWork);
        k = p;
    }
}

// Without this copy a correction would have no effect on the placement, which reads only z and y.
void takeWorkingValues(tRoadMountState &ms)
{
    for (int i = 0; i < ms.nParts; ++i) {
        ms.parts[i].z = ms.parts[i].zWork;
        ms.parts[i].y = ms.parts[i].yWork;
    }
}

// Lane-referenced parts of a gantry that overlap side by side are moved apart.
void correctLateralParts(tRoadSensorObj *mount)
{
    tRoadMountState &ms = mount->e.mount;
    tRoadMountPart *parts = ms.parts;
    int n = ms.nParts;
    for (int i = 0; i + 1 < n; ++i) {
        if (!laneSide(partSide(parts[i])))
            continue;
        // The partner is the next lane-referenced part facing the same way. If that one refers to
        // another side, part i is left alone; the search does not go on past it.
        int j = -1;
        for (int q = i + 1; q < n && j < 0; ++q)
            if (partOrient(parts[q]) == partOrient(parts[i]) && laneSide(partSide(parts[q])))
                j = q;
        if (j < 0 || partSide(parts[j]) != partSide(parts[i]))
            continue;
        double gap = (parts[i].yWork - parts[i].width / 2 - 0.05) - (parts[j].width / 2 + parts[j].yWork);
        if (gap > 0.0)
            continue;
        // The overlap is shared. For y 1.0 and 0.5, both 1.0 wide, the gap is 0.5 - 0.05 - 1.0 =
        // -0.55: part j goes to 0.225, part i to 1.275, and 0.05 stays free between their edges.
        parts[j].yWork += gap / 2;
        int orient = partOrient(parts[i]);
        pushUp(parts, i, gap / 2, true,
               [&](int k) { return partOrient(parts[k]) == orient && laneSide(partSide(parts[k])); });
    }
    takeWorkingValues(ms);
}

// World position and facing of a part from its position relative to the mount point.
void placePart(tRoadMountPart &p, const double pos[3], const double normal[3])
{
    memcpy(p.obj->h.pos, pos, 3 * sizeof(double));
    memcpy(partNormal(p), normal, 3 * sizeof(double));
}

// Every placed part learns its station on the mount's reference line and becomes valid.
void settleParts(tRoad *road, tRoadSensorObj *mount, const tRefLine *line)
{
    tRoadMountState &ms = mount->e.mount;
    for (int i = 0; i < ms.nParts; ++i) {
        tRoadSensorObj *obj = ms.parts[i].obj;
        double st[2] = {ms.s, 0.0};
        double hint = ms.s;
        // The part's own station can differ from the mount's, since it may stand off to the side
        // or be turned; if the projection fails, the mount's station is used.
        if (roadRefLineXY2ST(line, obj->h.pos, st, &hint, -1.0) < 0)
            st[0] = ms.s;
        obj->h.sMin = obj->h.sMax = st[0];
        obj->h.active = 1;
        roadObjectUpdated(road, roadGetObjEntry(road, obj->h.objId));
    }
}

void placePosts(tRoadSensorObj *mount, double roadHeading)
{
    tRoadMountState &ms = mount->e.mount;
    const tRoadMount &m = mount->p.mount;
    // Runs before the height is taken, because it can move the top part. It clears its flag, so
    // later updates do not shift the parts again.
    if (ms.corrFlags & ROAD_MOUNT_CORR_VERT)
        correctVParts(mount, m.tRef);
    ms.radius = m.type == 5 ? 0.08 : 0.04;
    ms.span = 0.0;
    if (ms.nParts == 0)
        ms.height = 2.5;
    else
        ms.height = ms.parts[0].z + ms.parts[0].height / 2 + (m.type == 5 ? 0.1 : -0.1);
    // The mount's angles are in degrees, while a part's yaw is already in radians and is added as
    // it stands.
    double psi = roadHeading + m.yaw * kDeg2Rad;
    double roll = m.roll * kDeg2Rad, pitch = m.pitch * kDeg2Rad;
    ms.heading = psi;
    double cr = std::cos(roll), sr = std::sin(roll), cp = std::cos(pitch), sp = std::sin(pitch);
    double cs = std::cos(psi), ss = std::sin(psi);
    for (int i = 0; i < ms.nParts; ++i) {
        tRoadMountPart &p = ms.parts[i];
        // Rotates the part's offset by roll, then pitch, then heading. With roll and pitch zero
        // this leaves p.z straight up and p.y to the left of the heading.
        double pos[3] = {mount->h.pos[0] + p.z * (cr * sp * cs + sr * ss) + p.y * (sr * sp * cs - cr * ss),
                         mount->h.pos[1] + p.z * (cr * sp * ss - sr * cs) + p.y * (sr * sp * ss + cr * cs),
                         mount->h.pos[2] + p.z * cr * cp + p.y * sr * cp};
        p.facing = p.yaw;
        double alpha = p.yaw + psi, d = partOrient(p);
        // With orientation 1 and no yaw of its own the part faces against the mount's heading; -1
        // turns it round.
        double normal[3] = {-d * std::cos(alpha) * cp, -d * std::sin(alpha) * cp, d * sp};
        // Parts are moved from the post's axis to its surface along their normal, except signs on
        // a type 3 mount, which stay on the axis.
        if (!(p.kind == 0 && m.type == 3))
            for (int k = 0; k < 3; ++k)
                pos[k] += ms.radius * normal[k];
        placePart(p, pos, normal);
    }
}

void placeGantry(tRoadSensorObj *mount, const tLink *link, double s, double roadHeading)
{
    tRoadMountState &ms = mount->e.mount;
    const tRoadMount &m = mount->p.mount;
    double left = 0.0, right = 0.0;
    if (link && roadLinkGetLRBorderT(link, &left, nullptr, &right, nullptr, s) < 0)
        left = right = 0.0;
    double w = left - right;
    // The flag is read once for both uprights, because the first call already clears it.
    if (ms.corrFlags & ROAD_MOUNT_CORR_VERT) {
        correctVParts(mount, -1);
        correctVParts(mount, 1);
    }
    if (ms.corrFlags & ROAD_MOUNT_CORR_LAT) {
        correctLateralParts(mount);
        ms.corrFlags &= ~ROAD_MOUNT_CORR_LAT;
    }
    double yaw = m.yaw * kDeg2Rad;
    double psi = roadHeading + yaw;
    // Stretches distances across the road to distances along the skewed beam: at a yaw of 30
    // degrees, 10 across becomes about 11.55 along it.
    double k = 1.0 / std::cos(yaw);
    ms.heading = psi;
    bool lightMount = m.type == 8 || m.type == 9;
    bool cantilever = m.type == 7 || m.type == 9;
    ms.radius = lightMount ? 0.08 : 0.3;
    ms.height = 5.0;
    // The uprights stand 1.5 outside each border, hence the 3.0: borders at 7.5 and -3.5 give a
    // span of 14 at zero yaw.
    ms.span = (w + 3.0) * k;
    double cs = std::cos(psi), ss = std::sin(psi);
    double reach = 0.0;
    for (int i = 0; i < ms.nParts; ++i) {
        tRoadMountPart &p = ms.parts[i];
        int side = partSide(p);
        double r = 0.0;
        // Side 0 measures from the reference line itself and needs no lookup; a failed lookup
        // falls back to the same origin.
        if (link && side != 0 && !latRefT(link, side, s, &r))
            r = 0.0;
        double u, z;
        // Parts on an upright keep their own height. The others hang at 5.0, the height of the
        // beam, whatever their z, and face straight along the mount.
        if (side == 1 || side == -1) {
            u = (r + side * 1.5 + p.y) * k;
            z = mount->h.pos[2] + p.z;
            if (lightMount || (p.kind == 1 && side == 1))
                p.facing = p.yaw;
        } else {
            u = side == 0 ? p.y * k : (p.y + r) * k;
            z = mount->h.pos[2] + 5.0;
            p.facing = 0.0;
        }
        double alpha = p.facing + psi, d = partOrient(p);
        double normal[3] = {-d * std::cos(alpha), -d * std::sin(alpha), 0.0};
        // Here the mount's position is still the point on the reference line from which u is
        // measured; it moves to the upright only after the loop.
        double pos[3] = {mount->h.pos[0] - ss * u + ms.radius * normal[0],
                         mount->h.pos[1] + cs * u + ms.radius * normal[1], z};
        placePart(p, pos, normal);
        // Tracks the part farthest from the supporting side, starting at the reference line, so a
        // cantilever's arm at least gets that far. The arm then extends 1.0 beyond it.
        if (m.tRef > 0)
            reach = std::fmin(reach, u);
        else if (m.tRef < 0)
            reach = std::fmax(reach, u);
    }
    if (reach < 0.0)
        reach -= 1.0;
    else if (reach > 0.0)
        reach += 1.0;
    double rightEnd = (right - 1.5) * k, leftEnd = (left + 1.5) * k;
    // A full gantry, or a cantilever with negative tRef, has its origin at the right upright. With
    // right border -5, zero yaw and farthest part at 2, the upright is at -6.5 and the arm is 6.5
    // + 3 = 9.5 long.
    if (!cantilever || m.tRef < 0) {
        mount->h.pos[0] -= ss * rightEnd;
        mount->h.pos[1] += cs * rightEnd;
        if (cantilever)
            ms.span = std::fabs(rightEnd) + reach;
    } else {
        mount->h.pos[0] -= ss * leftEnd;
        mount->h.pos[1] += cs * leftEnd;
        // The span comes out negative here, as the arm runs towards falling t: left border 5 and
        // reach -3 give -3 - 6.5 = -9.5.
        ms.span = reach - std::fabs(leftEnd);
    }
}

} // namespace

extern "C" {

// Returns the part's index, or -1 on failure. The index holds only until the next add or remove
// shifts the array; the object's partIdx follows such shifts.
int mountAddPart(tRoad *road, tRoadSensorObj *mount, int kind, tRoadSensorObj *obj, double z, double y, double x,
                 double yaw, double tilt1, double tilt2, double width, double height)
{
    if (!mount || mount->type != ROAD_OBJ_MOUNT || !obj)
        return -1;
    tRoadMountState &ms = mount->e.mount;
    if (!ms.parts) {
        ms.parts = static_cast<tRoadMountPart *>(roadMemCalloc(1, sizeof(tRoadMountPart)));
        if (!ms.parts)
            return -1;
        ms.partCapacity = 1;
    }
    // Grows while one slot is still spare, so the capacity runs 1, 3, 5 and the shift below always
    // has room for one more element.
    if (ms.nParts + 1 >= ms.partCapacity) {
        if (ms.partCapacity > 1 << 20)
            return -1;
        auto *grown = static_cast<tRoadMountPart *>(
            roadMemRecalloc(ms.parts, ms.partCapacity, ms.partCapacity + 2, sizeof(tRoadMountPart)));
        if (!grown)
            return -1;
        ms.parts = grown;
        ms.partCapacity += 2;
    }
    int idx = 0;
    // Equal heights go behind the existing ones: adding 2.5 to 3.0, 2.5, 2.0 gives index 2.
    while (idx < ms.nParts && ms.parts[idx].zWork >= z)
        ++idx;
    memmove(&ms.parts[idx + 1], &ms.parts[idx], static_cast<size_t>(ms.nParts - idx) * sizeof(tRoadMountPart));
    ++ms.nParts;
    tRoadMountPart &p = ms.parts[idx];
    p = tRoadMountPart{kind, z, y, x, yaw, tilt1, tilt2, width, height, yaw, y, z, obj};
    for (int i = idx; i < ms.nParts; ++i)
        setPartIndex(ms.parts[i], mount, i);
    if (road && road->fileVersion[0] <= 5)
        ms.corrFlags |= ROAD_MOUNT_CORR_VERT | ROAD_MOUNT_CORR_LAT;
    return idx;
}

void mountRemovePart(tRoadSensorObj *mount, int index)
{
    if (!mount || mount->type != ROAD_OBJ_MOUNT)
        return;
    tRoadMountState &ms = mount->e.mount;
    if (index < 0 || index >= ms.nParts)
        return;
    // Detached before the shift overwrites the slot. The object itself is not freed, and the array
    // keeps its capacity.
    setPartIndex(ms.parts[index], nullptr, -1);
    memmove(&ms.parts[index], &ms.parts[index + 1],
            static_cast<size_t>(ms.nParts - index - 1) * sizeof(tRoadMountPart));
    --ms.nParts;
    for (int i = index; i < ms.nParts; ++i)
        setPartIndex(ms.parts[i], mount, i);
}

// Returns -1 for unusable arguments or no station, and 0 otherwise, even when placement was
// abandoned; h.active tells whether the mount really stands.
int mountUpdate(tRoad *road, tRoadSensorObj *mount)
{
    if (!road || !mount || mount->type != ROAD_OBJ_MOUNT)
        return -1;
    // Cleared first, so that each early return leaves the mount invalid.
    mount->h.active = 0;
    double st0[2], st1[2];
    if (!objectST(road, mount, -1, -1, st0, st1))
        return -1;
    tRoadObj *lineObj = carrierLine(road, mount);
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    tRoadMountState &ms = mount->e.mount;
    tRoadMount &m = mount->p.mount;
    double s = st0[0];
    ms.s = s;
    mount->h.sMin = mount->h.sMax = s;
    // Gantries and cantilevers stand on the reference line.
    double st[2] = {s, m.type >= 6 && m.type <= 9 ? 0.0 : st0[1]};
    mount->t = st[1];
    double dir[2], normal[3];
    if (m.type == 4) {
        // A lone sign has no post: it takes at most one part, which must not be a light, and
        // radius and span hold that sign's height and width.
        if (ms.nParts > 1 || (ms.nParts == 1 && ms.parts[0].kind == 1))
            return 0;
        if (roadRefLineObjectEvalST(road, lineObj, st, mount->h.pos, dir, normal) < 0)
            return 0;
        if (ms.nParts == 1) {
            tRoadMountPart &p = ms.parts[0];
            placePart(p, mount->h.pos, normal);
            ms.radius = p.height;
            ms.span = p.width;
            ms.height = 0.0;
            settleParts(road, mount, line);
        }
        mount->h.active = 1;
        roadObjectUpdated(road, roadGetObjEntry(road, mount->h.objId));
        return 0;
    }
    if (roadRefLineObjectEvalST(road, lineObj, st, mount->h.pos, dir, nullptr) < 0)
        return 0;
    double roadHeading = std::fabs(dir[0]) < eps && std::fabs(dir[1]) < eps ? 0.0 : std::atan2(dir[1], dir[0]);
    bool hasLight = false;
    for (int i = 0; i < ms.nParts; ++i)
        hasLight = hasLight || ms.parts[i].kind == 1;
    // A light changes the stored mount type to its light-carrying counterpart before the placement
    // is chosen. Removing the light later does not change it back here.
    if (hasLight) {
        if (m.type == 1 || m.type == 2)
            m.type = 5;
        else if (m.type == 6)
            m.type = 8;
        else if (m.type == 7)
            m.type = 9;
    }
    ms.heading = roadHeading + m.yaw * kDeg2Rad;
    if (isPost(m.type))
        placePosts(mount, roadHeading);
    else if (m.type >= 6 && m.type <= 9)
        placeGantry(mount, line->link, s, roadHeading);
    if (isPost(m.type) || (m.type >= 6 && m.type <= 9))
        settleParts(road, mount, line);
    mount->h.active = 1;
    roadObjectUpdated(road, roadGetObjEntry(road, mount->h.objId));
    return 0;
}

// Treats parts of one side, comparing each with the next lower one that has the same side and
// orientation. On gantries only the uprights, sides -1 and 1, are handled.
void correctVParts(tRoadSensorObj *mount, int side)
{
    if (!mount || mount->type != ROAD_OBJ_MOUNT)
        return;
    tRoadMountState &ms = mount->e.mount;
    tRoadMountPart *parts = ms.parts;
    int n = ms.nParts;
    bool post = isPost(mount->p.mount.type);
    auto atSide = [&](int k) { return post || partSide(parts[k]) == 1 || partSide(parts[k]) == -1; };
    // Stays set for the remaining pairs: once a part has been shifted, lower signs only give way
    // downwards and nothing is pushed up any more.
    bool moved = false;
    for (int i = 0; i + 1 < n; ++i) {
        if (partSide(parts[i]) != side || !(post || side == 1 || side == -1))
            continue;
        int orient = partOrient(parts[i]);
        int j = -1;
        for (int q = i + 1; q < n && j < 0; ++q)
            if (partOrient(parts[q]) == orient && partSide(parts[q]) == side && atSide(q))
                j = q;
        if (j < 0)
            continue;
        tRoadMountPart &pi = parts[i], &pj = parts[j];
        double gap = (pi.zWork - pi.height / 2 - 0.05) - (pj.zWork + pj.height / 2);
        if (gap > 0.0)
            continue;
        double di = partOrient(pi), dj = partOrient(pj);
        bool lightI = pi.kind == 1, lightJ = pj.kind == 1;
        if (lightI && !lightJ) {
            // A sign centred outside the light's extent is lowered; otherwise it goes beside the
            // light. With orientation 1, light width 0.2 at y 0 and sign width 0.6, y becomes
            // -(0.1 + 0.3 + 0.025) = -0.425.
            if (pj.zWork < pi.zWork - pi.height / 2 || pj.zWork > pi.zWork + pi.height / 2)
                pj.zWork += gap;
            else
                pj.yWork = pi.yWork - (di * pi.width / 2 + dj * pj.width / 2 + 0.025);
            moved = true;
        } else if (lightI && lightJ) {
            if (!extentsOverlap(pi, pj) || std::fabs(pj.facing - pi.facing) >= kPi / 4)
                continue;
            if (std::fabs(pi.yWork - pj.yWork) > eps) {
                pj.yWork = pi.yWork - dj * (pj.width + 0.05);
                continue;
            }
            // Lights at the same y are set either side of the centre. Equal facings give g = 0.05,
            // so two lights 0.3 wide go to 0.175 and -0.175; at a difference of pi/16, g is 0.
            double g = (1.0 - (pj.facing - pi.facing) * 16.0 / kPi) * 0.05;
            pi.yWork = di * (pi.width + g) / 2;
            pj.yWork = -dj * (g + pj.width) / 2;
            for (int k = 0; k < i; ++k)
                if (extentsOverlap(parts[k], pi) && pi.facing - parts[k].facing < kPi / 4 && atSide(k))
                    parts[k].yWork += pi.yWork;
        } else if (!lightI && lightJ) {
            if (pi.zWork >= pj.zWork - pj.height / 2 && pi.zWork <= pj.zWork + pj.height / 2) {
                pi.yWork = di * pi.width / 2 + dj * pj.width / 2 + 0.025 + pj.yWork;
                moved = true;
            } else if (!moved) {
                pushUp(parts, i, gap, false, [&](int k) { return partOrient(parts[k]) == orient && atSide(k); });
                moved = true;
            }
        } else if (moved) {
            pj.zWork += gap;
        } else if (std::fabs(pj.yWork) < eps) {
            // Two centred signs share the overlap: a gap of -0.2 lowers the lower one by 0.1 and
            // raises the upper by 0.1, along with any above it that are then too close.
            pj.zWork += gap / 2;
            pushUp(parts, i, gap / 2, false, [&](int k) {
                const tRoadMountPart &pk = parts[k];
                return (pk.kind == 1 || std::fabs(pk.yWork) < eps) && partOrient(pk) == orient && atSide(k);
            });
        }
    }
    takeWorkingValues(ms);
    ms.corrFlags &= ~ROAD_MOUNT_CORR_VERT;
}

// Returns the object id of the standing mount, or -1 both when there is none and when the
// arguments cannot be used.
int roadMountExists(tRoad *road, tRoadObj *lineObj, tRoadSensorObj *scratch, const tRoadMount *p)
{
    if (!road || !lineObj || lineObj->type != ROAD_OBJ_REFLINE || !lineObj->data || !scratch || !p)
        return -1;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items)
        return -1;
    // The scratch mount is placed once to learn where it would stand, then forgotten.
    scratch->type = ROAD_OBJ_MOUNT;
    scratch->h.parentId = scratch->lineId = lineObj->id;
    if (convertSensorRecord(road, scratch, p, true) < 0)
        return -1;
    int tmpId = roadAddObject(road, lineObj->id, ROAD_OBJ_MOUNT, scratch, -1);
    if (tmpId < 0)
        return -1;
    scratch->h.objId = tmpId;
    mountUpdate(road, scratch);
    roadDeleteObject(road, tmpId);
    scratch->h.objId = -1;
    const tRoadItemList &list = line->items[ROAD_ITEMS_MOUNT];
    if (list.count <= 0)
        return -1;
    const tRoadMount &nm = scratch->p.mount;
    double s = scratch->e.mount.s;
    bool valid = scratch->h.active != 0;
    auto matches = [&](const tRoadSensorObj *m) {
        // Only the standing mount's type counts. Any full gantry matches, a cantilever matches on
        // the same side of the road, and everything else needs equal tRef, t and s.
        int type = m->p.mount.type;
        if (type == 6 || type == 8)
            return true;
        if ((type == 7 || type == 9) && nm.tRef != 0)
            return (nm.tRef > 0 && m->p.mount.tRef > 0) || (nm.tRef < 0 && m->p.mount.tRef < 0);
        return m->p.mount.tRef == nm.tRef && std::fabs(m->p.mount.t - nm.t) <= eps &&
               std::fabs(m->p.mount.s - nm.s) <= eps;
    };
    auto mountAt = [&](int i) { return reinterpret_cast<const tRoadSensorObj *>(list.items[i]); };
    // Walks back over the mounts sharing the evaluated station and stops at the first that
    // differs.
    for (int i = roadGetItemListId(&list, s); i >= 0; --i) {
        const tRoadSensorObj *m = mountAt(i);
        if (m->p.mount.sRef != nm.sRef || std::fabs(m->e.mount.s - s) > eps || !m->h.active || !valid)
            break;
        if (matches(m))
            return m->h.objId;
    }
    // Compares the s given in the records instead of the evaluated station, and does not ask
    // whether either mount is active. It covers only the leading entries that agree in sRef and s.
    for (int i = 0; i < list.count; ++i) {
        const tRoadSensorObj *m = mountAt(i);
        if (m->p.mount.sRef != nm.sRef || std::fabs(m->p.mount.s - nm.s) > eps)
            break;
        if (matches(m))
            return m->h.objId;
    }
    return -1;
}

} // extern "C"
