// RoadBumpPlace.cpp - placement of the bumps of a reference line (anchor point, placed s and t,
// the (s, t) rectangle each can touch and its valid flag) and the bump comb through which the
// evaluation finds the bumps at a position.
#include "RoadInternal.h"

#include <cmath>

namespace {

// Tolerance shared by three checks: extents no wider than this count as empty, direction
// components below it count as no direction, and the s range of a file mesh is widened by it.
constexpr double eps = 1e-9;
constexpr double pi = 3.14159265358979323846;

// Used only in the messages; a type without a case of its own is reported as a wave.
const char *kindName(int type)
{
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: return "beam";
    case ROAD_OBJ_BUMP_CONE: return "cone";
    case ROAD_OBJ_BUMP_FRICTION: return "friction stripe";
    case ROAD_OBJ_BUMP_MESH: return "mesh";
    case ROAD_OBJ_BUMP_LATPROFILE: return "lateral profile";
    default: return "wave";
    }
}

// These kinds hang on one anchor position, so placeBump asks for no end position and skips the
// length test for them. A friction stripe is laid out as a rectangle too, but it takes its length
// from an s range and is therefore not a point bump.
bool isPointBump(int type)
{
    return type == ROAD_OBJ_BUMP_BEAM || type == ROAD_OBJ_BUMP_CONE || type == ROAD_OBJ_BUMP_MESH;
}

// The heading and the xy mode of the kinds that are laid out as a rectangle.
struct Layout {
    // These point into the bump's own kind record, so writing the sine and cosine through them in
    // placeRectangle updates the stored bump.
    double *angle, *sinA, *cosA;
    int xyMode;
};

// Returns false for lateral profiles and waves and leaves the output untouched; their extents come
// straight from the s range.
bool layoutOf(tRoadBump *b, Layout *out)
{
    switch (b->objType) {
    case ROAD_OBJ_BUMP_BEAM: *out = {&b->k.beam.angle, &b->k.beam.sinA, &b->k.beam.cosA, b->k.beam.xyMode}; return true;
    case ROAD_OBJ_BUMP_CONE: *out = {&b->k.cone.angle, &b->k.cone.sinA, &b->k.cone.cosA, b->k.cone.xyMode}; return true;
    case ROAD_OBJ_BUMP_FRICTION:
        *out = {&b->k.friction.angle, &b->k.friction.sinA, &b->k.friction.cosA, b->k.friction.xyMode};
        return true;
    case ROAD_OBJ_BUMP_MESH: *out = {&b->k.mesh.angle, &b->k.mesh.sinA, &b->k.mesh.cosA, b->k.mesh.xyMode}; return true;
    default: return false;
    }
}

// Along and across spans (a0, a1, b0, b1) of a rectangle bump around its anchor.
void spans(const tRoadBump *b, double span[4])
{
    // The anchor's place in the rectangle differs by kind: middle of the starting edge for a beam,
    // centre for a cone, right-hand starting corner for a friction stripe or mesh. A beam 4 long
    // with half width 1 gives 0, 4, -1, 1.
    switch (b->objType) {
    case ROAD_OBJ_BUMP_BEAM:
        span[0] = 0.0;
        span[1] = b->k.beam.length;
        span[2] = -b->k.beam.halfWidth;
        span[3] = b->k.beam.halfWidth;
        break;
    case ROAD_OBJ_BUMP_CONE:
        span[0] = -b->k.cone.R1;
        span[1] = b->k.cone.R1;
        span[2] = -b->k.cone.R2;
        span[3] = b->k.cone.R2;
        break;
    case ROAD_OBJ_BUMP_FRICTION:
        span[0] = 0.0;
        span[1] = b->k.friction.length;
        span[2] = 0.0;
        span[3] = b->k.friction.width;
        break;
    default: {
        double L, W;
        roadlib::meshSize(b->k.mesh, &L, &W);
        span[0] = 0.0;
        span[1] = L;
        span[2] = 0.0;
        span[3] = W;
        break;
    }
    }
}

// Turns the spans by the heading and moves them to the origin, going round the rectangle from the
// start of its right side. With c = 0 and s = 1, origin (10, 0) and spans 0, 4, -1, 1, the corners
// are (11, 0), (11, 4), (9, 4) and (9, 0).
void corners(const double origin[2], double c, double s, const double span[4], double out[4][2])
{
    const double a[4] = {span[0], span[1], span[1], span[0]};
    const double w[4] = {span[2], span[2], span[3], span[3]};
    for (int k = 0; k < 4; ++k) {
        out[k][0] = origin[0] + a[k] * c - w[k] * s;
        out[k][1] = origin[1] + a[k] * s + w[k] * c;
    }
}

// Origin shift of a file mesh: the anchor names the first core grid point, the grid starts the
// lead-in lengths (and the grid's lateral origin offset) before it in the turned frame.
void meshShift(tRoadBumpMeshData &m, double *ds, double *dt)
{
    // vFac is the inverse of the metres per grid unit, so dividing by it turns the grid's offset
    // into metres.
    double offV = m.grid ? m.grid->vOffset / m.vFac : 0.0;
    double across = roadlib::fileMeshLeadV(m, false) - offV;
    *ds = m.leadInU * m.cosA - across * m.sinA;
    *dt = m.leadInU * m.sinA + across * m.cosA;
    // The shift is kept with the bump because the placed anchor b->s, b->t stays at the first core
    // grid point and does not include it.
    m.shiftS = *ds;
    m.shiftT = *dt;
    m.shifted = 1;
}

// Placement of a rectangle bump from its anchor; false when its extent is empty.
bool placeRectangle(tRoad *road, const tRoadObj *lineObj, tRoadBump *b, const double roadDir[2])
{
    Layout lay;
    if (!layoutOf(b, &lay))
        return false; // not a kind laid out as a rectangle
    double theta = *lay.angle;
    // In xy mode the stored angle is relative to the road, so the road's own direction is added:
    // angle 0 on a road running along (0, 1) gives a quarter turn. Without a usable direction the
    // angle is taken as it is. The stored angle never changes, so placing a bump again does not
    // add the direction twice.
    if (lay.xyMode) {
        bool none = std::fabs(roadDir[0]) < eps && std::fabs(roadDir[1]) < eps;
        theta += none ? 0.0 : std::atan2(roadDir[1], roadDir[0]);
    }
    *lay.sinA = std::sin(theta);
    *lay.cosA = std::cos(theta);
    double span[4];
    spans(b, span);
    // Must follow the sine and cosine above, since meshShift reads them from the mesh record.
    double ds = 0.0, dt = 0.0;
    if (b->objType == ROAD_OBJ_BUMP_MESH && b->k.mesh.fileName)
        meshShift(b->k.mesh, &ds, &dt);
    double c[4][2];
    // Without xy mode the rectangle is laid out directly in (s, t), so the smallest and largest
    // corner coordinates are already the extent.
    if (!lay.xyMode) {
        const double origin[2] = {b->s - ds, b->t - dt};
        corners(origin, *lay.cosA, *lay.sinA, span, c);
        b->h.sMin = b->h.sMax = c[0][0];
        b->tMin = b->tMax = c[0][1];
        for (int k = 1; k < 4; ++k) {
            b->h.sMin = std::fmin(b->h.sMin, c[k][0]);
            b->h.sMax = std::fmax(b->h.sMax, c[k][0]);
            b->tMin = std::fmin(b->tMin, c[k][1]);
            b->tMax = std::fmax(b->tMax, c[k][1]);
        }
        // Widening a grid that starts at s = 0 would give -1e-9 and fail the sMin >= 0 test in
        // placeBump, hence the stop at 0. A start that is already negative stays negative and is
        // still rejected there.
        if (b->objType == ROAD_OBJ_BUMP_MESH && b->k.mesh.fileName) {
            // A file grid's outer lines lie where its line ends, which the sum of its steps may
            // miss by a rounding error.
            b->h.sMin = b->h.sMin >= 0.0 ? std::fmax(b->h.sMin - eps, 0.0) : b->h.sMin - eps;
            b->h.sMax += eps;
        }
        return true;
    }
    // In xy mode the corners are plane coordinates and have to be projected back onto the line;
    // the anchor's s serves as the starting guess.
    const double origin[2] = {b->h.pos[0] - ds, b->h.pos[1] - dt};
    corners(origin, *lay.cosA, *lay.sinA, span, c);
    return calcBumpSTRange(road, static_cast<const tRefLine *>(lineObj->data), c, b, b->s) == 0;
}

void placeWave(tRoadBump *b, double s0, double s1)
{
    tRoadBumpWaveData &k = b->k.wave;
    k.sinA = std::sin(k.angle);
    k.cosA = std::cos(k.angle);
    k.length = s1 - s0;
    k.halfAmplitude = k.amplitude / 2.0;
    // A wave length of 0 gives wave numbers of 0 instead of a division by zero. With length 10 and
    // angle 0, ks is about 0.628 and kt is 0.
    bool waves = std::fabs(k.waveLength) > 0.0;
    k.ks = waves ? 2.0 * pi * k.cosA / k.waveLength : 0.0;
    k.kt = waves ? 2.0 * pi * k.sinA / k.waveLength : 0.0;
    // Scales a distance so that the phase runs from 0 to pi over the fade; a fade of 2 gives pi /
    // 2 per metre.
    auto factor = [](double fade) { return fade > 0.0 ? pi / fade : 0.0; };
    k.kIn = factor(k.rampIn);
    k.kOut = factor(k.rampOut);
    k.kRight = factor(k.rampRight);
    k.kLeft = factor(k.rampLeft);
    // The angle turns only the wave numbers; the touched area stays aligned with the line.
    b->h.sMin = s0;
    b->h.sMax = s1;
    b->tMin = b->t - k.halfWidth;
    b->tMax = b->t + k.halfWidth;
}

void placeLatProfile(tRoadBump *b, double s0, double s1)
{
    const tRoadBumpLatProfileData &k = b->k.latProfile;
    // T is cumulative, so its last entry is the full width. With t = 2 and width 3, side 1 covers
    // -1 to 2 and the other side 2 to 5.
    double width = k.nPoints > 0 ? k.T[k.nPoints - 1] : 0.0;
    b->h.sMin = s0;
    b->h.sMax = s1;
    b->tMin = k.side == 1 ? b->t - width : b->t;
    b->tMax = k.side == 1 ? b->t : b->t + width;
}

// A valid file mesh hands its profiles to the link when the file supplies them.
void markMeshProfiles(tRoad *road, const tRefLine *line, const tRoadBumpMeshData &m)
{
    if (!line->link || !m.ext)
        return;
    // The order has to match fileUse shifted by one, because fileUse[0] is the bump itself, and
    // the order of the link's zp entries.
    const tRoadExtFData *series[3] = {m.ext->elev, m.ext->slope, m.ext->camber};
    for (int k = 0; k < 3; ++k)
        if (m.fileUse[k + 1] && series[k] && line->link->zp[k].id >= 0)
            roadObjIdSetUpdate(road, line->link->zp[k].id, 0);
}

// Places one bump; false leaves it invalid (with the message written where the Part wants one).
bool placeBump(tRoad *road, tRoadObj *lineObj, tRoadBump *b)
{
    auto *line = static_cast<const tRefLine *>(lineObj->data);
    tRoadObj *entry = roadGetObjEntry(road, b->h.objId);
    tRoadPlacement def{b->s0, b->s1, b->tDef, b->s0Ref, b->s1Ref, b->tRef};
    bool point = isPointBump(b->objType);
    double st0[2], st1[2], dir[3] = {0.0, 0.0, 0.0};
    bool ok = roadObjectGetST(road, entry, b->h.refId, &def, point ? -1 : 0, point ? -1 : 1, st0, st1) == 0;
    if (ok && b->objType == ROAD_OBJ_BUMP_MESH) {
        double normal[3];
        ok = roadRefLineObjectCalc3D(road, lineObj, st0, b->h.pos, dir, nullptr, normal) == 0;
    } else if (ok) {
        ok = roadRefLineObjectCalcXY(road, lineObj, b->h.pos, dir, st0[0], st0[1]) == 0;
    }
    bool rangeOk = point || st1[0] - st0[0] > eps;
    bool needsRange = b->objType == ROAD_OBJ_BUMP_LATPROFILE || b->objType == ROAD_OBJ_BUMP_WAVE;
    if (!ok || (needsRange && !rangeOk)) {
        roadMsg(road, 0, "%s %d ignored: invalid definition", kindName(b->objType), b->h.objId);
        return false;
    }
    // The placers below read the anchor from the bump, so it has to be stored before any of them
    // runs.
    b->s = st0[0];
    b->t = st0[1];
    switch (b->objType) {
    case ROAD_OBJ_BUMP_WAVE: placeWave(b, st0[0], st1[0]); return true;
    case ROAD_OBJ_BUMP_LATPROFILE: placeLatProfile(b, st0[0], st1[0]); return true;
    // Set before placeRectangle, whose spans read it. A range from 50 to 30 gives a length of 20.
    case ROAD_OBJ_BUMP_FRICTION: b->k.friction.length = std::fabs(st1[0] - st0[0]); break;
    default: break;
    }
    if (!placeRectangle(road, lineObj, b, dir))
        return false;
    if (b->objType != ROAD_OBJ_BUMP_MESH)
        return true;
    // Only meshes get this further test. The start must lie on the line, but the end may run past
    // it.
    bool valid =
        b->h.sMax - b->h.sMin > eps && b->tMax - b->tMin > eps && b->h.sMin >= 0.0 && b->h.sMin <= line->length;
    if (valid && b->k.mesh.fileName)
        markMeshProfiles(road, line, b->k.mesh);
    return valid;
}

} // namespace

// An inline mesh spans its whole grid. For a file mesh the first and last spacing are replaced by
// the lead lengths: with uExtent 6, outer spacings of 1, scale 1 and leads of 3 and 4, L is 6 - 1
// - 1 + 3 + 4 = 11. A missing grid gives 0 by 0.
void roadlib::meshSize(const tRoadBumpMeshData &m, double *L, double *W)
{
    *L = *W = 0.0;
    const tRoadMeshGrid *g = m.grid;
    if (!g || !g->uStep || !g->vStep)
        return;
    double uScale = 1.0 / m.uFac, vScale = 1.0 / m.vFac;
    if (!m.fileName) {
        *L = g->uExtent * uScale;
        *W = g->vExtent * vScale;
        return;
    }
    *L = (g->uExtent - g->uStep[0] - g->uStep[g->nu]) * uScale + m.leadInU + m.leadOutU;
    *W = (g->vExtent - g->vStep[0] - g->vStep[g->nv]) * vScale + roadlib::fileMeshLeadV(m, false) +
         roadlib::fileMeshLeadV(m, true);
}

extern "C" {

// Projects the four plane corners onto the line and stores their (s, t) bounds. The bump is
// written only on success, so on -1 it keeps its earlier extent.
int calcBumpSTRange(tRoad *road, const tRefLine *line, const double corner[4][2], tRoadBump *bump, double sGuess)
{
    if (!line || !corner || !bump)
        return -1;
    double sMin = 1e9, sMax = -1e9, tMin = 1e9, tMax = -1e9;
    for (int k = 0; k < 4; ++k) {
        double st[2];
        if (roadRefLineXY2ST(line, corner[k], st, &sGuess, 10.0) == 0) {
            sMin = std::fmin(sMin, st[0]);
            sMax = std::fmax(sMax, st[0]);
            tMin = std::fmin(tMin, st[1]);
            tMax = std::fmax(tMax, st[1]);
            continue;
        }
        // A corner that cannot be projected is assigned to the nearer end of the line, the start
        // on a tie, and the lateral limits there stand in for its t. On a line of length 100, a
        // corner beyond the far end counts as s = 100.
        double d0 = std::hypot(corner[k][0] - line->start[0], corner[k][1] - line->start[1]);
        double d1 = std::hypot(corner[k][0] - line->end[0], corner[k][1] - line->end[1]);
        double s = d0 <= d1 ? 0.0 : line->length;
        sMin = std::fmin(sMin, s);
        sMax = std::fmax(sMax, s);
        double left = 0.0, right = 0.0;
        if (roadRefLineGetLatLimits(road, line, &left, &right, s) == 0) {
            tMin = std::fmin(tMin, std::fmin(left, right));
            tMax = std::fmax(tMax, std::fmax(left, right));
        }
    }
    // Reached for instance when all corners fall to the same end, which leaves no length along s.
    if (!(std::fabs(sMax - sMin) > eps))
        return -1;
    bump->h.sMin = sMin;
    bump->h.sMax = sMax;
    bump->tMin = tMin;
    bump->tMax = tMax;
    return 0;
}

// Places again each bump of the line whose entry asks for an update, then re-sorts the list,
// because placement can change the s extents. Combs use the active flag set here, so this has to
// run before roadCreateBumpComb.
int roadUpdateBump(tRoad *road, tRoadObj *lineObj)
{
    if (!road || !lineObj || lineObj->type != ROAD_OBJ_REFLINE || !lineObj->data)
        return 0;
    auto *line = static_cast<tRefLine *>(lineObj->data);
    if (!line->items)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_BUMP];
    for (int i = 0; i < list.count; ++i) {
        auto *b = reinterpret_cast<tRoadBump *>(list.items[i]);
        tRoadObj *entry = roadGetObjEntry(road, b->h.objId);
        if (!roadObjectNeedsUpdate(entry))
            continue;
        b->h.active = placeBump(road, lineObj, b) ? 1 : 0;
        // Values that are no numbers make no extent: such a bump stays out of the combs.
        if (!std::isfinite(b->h.sMin + b->h.sMax + b->tMin + b->tMax)) {
            // A bump placeBump has already rejected gets no message from here, which avoids
            // reporting it twice.
            if (b->h.active)
                roadMsg(road, 0, "%s %d ignored: invalid definition", kindName(b->objType), b->h.objId);
            b->h.active = 0;
            b->h.sMin = b->h.sMax = b->tMin = b->tMax = 0.0;
        }
        // Done for rejected bumps as well.
        roadObjectUpdated(road, entry);
    }
    roadItemListResortItems(&list);
    return 0;
}

tRoadCombTooth *roadCreateBumpComb(tRoad *road, int lineId, int shapeMask, int *count)
{
    int dummy = 0;
    // Lets the count be optional, and zeroing it first means the early returns report no teeth.
    int &n = count ? *count : dummy;
    n = 0;
    if (roadCheckObjId(road, nullptr, lineId, ROAD_OBJ_REFLINE) < 0)
        return nullptr;
    auto *line = static_cast<tRefLine *>(roadGetObject(road, lineId, nullptr));
    if (!line || !line->items)
        return nullptr;
    tRoadItemList &list = line->items[ROAD_ITEMS_BUMP];
    std::vector<tRoadItemHead *> selected;
    for (int i = 0; i < list.count; ++i) {
        auto *b = reinterpret_cast<tRoadBump *>(list.items[i]);
        // The mask has one bit per shape code: 129 selects beams (bit 0) and waves (bit 7).
        if (b->h.active && (shapeMask & (1 << b->shape)))
            selected.push_back(&b->h);
    }
    // The cast relies on the item head being the first member of tRoadBump.
    auto bumpOf = [](const tRoadItemHead *item) { return reinterpret_cast<const tRoadBump *>(item); };
    auto bitOf = [&](const tRoadItemHead *item) { return 1 << bumpOf(item)->shape; };
    // True only for two exclusive bumps of the same shape. Left and right road-side profiles have
    // different shape codes, so they do not exclude each other.
    auto sameExclusive = [&](const tRoadItemHead *held, const tRoadItemHead *newcomer) {
        return bumpOf(held)->exclusive && bumpOf(newcomer)->exclusive && bumpOf(held)->shape == bumpOf(newcomer)->shape;
    };
    return roadlib::buildComb(selected, line->length, &n, bitOf, sameExclusive, sameExclusive);
}

} // extern "C"
