// RoadBump.cpp - road bumps on reference lines: the six kinds converted from their parameter
// records into stored kind records and back, add, get, set, delete and the mirroring of a link
// reversal. Sizes of meshes and profiles come from road files, so they are bounded.
#include "RoadInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using roadlib::textOut;

// Lengths and scales smaller than this count as zero, and a profile width may fall below zero by
// no more than this.
constexpr double eps = 1e-9;
constexpr double pi = 3.14159265358979323846;
constexpr double degToRad = pi / 180.0;
constexpr int maxGridLines = 1 << 16;   // grid lines along or across an inline mesh
constexpr long maxGridNodes = 1L << 22; // nodes of an inline mesh (16 MiB of heights)
constexpr int maxProfileSegments = 1 << 16;

// Null stands for an unknown id, an object that is not a bump and an entry without data alike, so
// callers need a single test. The record stays owned by the road.
tRoadBump *bumpOf(const tRoad *road, int id)
{
    tRoadObj *obj = roadGetObjEntry(road, id);
    if (!obj || !roadIsBumpType(obj->type) || !obj->data)
        return nullptr;
    return static_cast<tRoadBump *>(obj->data);
}

// A length near zero gives scale 0 instead of a division by zero, and texLength turns that 0 back
// into length 0. A length of 4 is stored as 0.25 and read back as 4.
float texScale(double length)
{
    return std::fabs(length) < eps ? 0.0f : static_cast<float>(1.0 / length);
}

double texLength(float scale)
{
    return std::fabs(scale) < eps ? 0.0 : 1.0 / scale;
}

// The two scales are written first because roadSetMaterial gets them by value from the same
// fields.
void setMaterial(tRoadMaterial *mat, float *su, float *sv, const char *text, double texU, double texV)
{
    *su = texScale(texU);
    *sv = texScale(texV);
    roadSetMaterial(mat, text, *su, *sv);
}

// Angle of a link reversal: a + 180 below 180 degrees, else a - 180.
double turnedAngle(double rad)
{
    // Angles from 0 to below 360 stay in that range, and two reversals restore them: 30 becomes
    // 210, and 210 becomes 30. A negative angle comes back a full turn higher: -30 becomes 150,
    // then 330.
    double deg = rad / degToRad;
    return (deg < 180.0 ? deg + 180.0 : deg - 180.0) * degToRad;
}

// Lateral codes mirror with the reference line; the reference line itself (100) stays.
int mirroredTRef(int tRef)
{
    // The code changes sign, so 1 becomes -1 and back, while 0 is its own mirror.
    return tRef == 100 ? tRef : -tRef;
}

int reversedLonRef(int ref)
{
    // A negative result means there is no reversed code, and the given one is kept.
    int r = roadReverseLonRef(ref);
    return r >= 0 ? r : ref;
}

/* --- owned parts of the kind records -------------------------------------------------------- */

void freeGrid(tRoadBumpMeshData &m)
{
    // A grid taken from an external file is only borrowed from that file's entry, so just a grid
    // made by buildGrid is deleted here. Clearing both fields makes a second call harmless.
    if (m.ownGrid)
        roadDeleteMData(&m.grid);
    m.grid = nullptr;
    m.ownGrid = 0;
}

// Also used on a half-built profile: lists that were never allocated are still null from the
// zeroed record, and free accepts null.
void freeLatLists(tRoadBumpLatProfileData &p)
{
    free(p.Z);
    free(p.T);
    free(p.coef);
    p.Z = p.T = nullptr;
    p.coef = nullptr;
    p.nPoints = 0;
}

// Releases what the kind record owns but not the bump itself or its options, which releaseBump
// handles. The type must match the kind stored in b->k, since it decides which member is read.
// Waves own nothing and end in the default case.
void freeKind(int type, tRoadBump *b)
{
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: roadFreeMaterial(&b->k.beam.material); break;
    case ROAD_OBJ_BUMP_CONE: roadFreeMaterial(&b->k.cone.material); break;
    case ROAD_OBJ_BUMP_FRICTION: roadFreeMaterial(&b->k.friction.material); break;
    case ROAD_OBJ_BUMP_MESH:
        roadFreeMaterial(&b->k.mesh.material);
        freeGrid(b->k.mesh);
        free(b->k.mesh.fileName);
        b->k.mesh.fileName = nullptr;
        break;
    case ROAD_OBJ_BUMP_LATPROFILE:
        roadFreeMaterial(&b->k.latProfile.material);
        freeLatLists(b->k.latProfile);
        break;
    default: break;
    }
}

/* --- conversions into a fresh kind record ---------------------------------------------------- */

void setPoint(tRoadBump *b, double s, double t, int sRef, int tRef)
{
    // A point bump has one station, so both ends get the same value and the same reference code.
    b->s0 = b->s1 = s;
    b->s0Ref = b->s1Ref = sRef;
    b->tDef = t;
    b->tRef = tRef;
}

void setRange(tRoadBump *b, double s0, double s1, double t, int s0Ref, int s1Ref, int tRef)
{
    b->s0 = s0;
    b->s1 = s1;
    b->tDef = t;
    b->s0Ref = s0Ref;
    b->s1Ref = s1Ref;
    b->tRef = tRef;
}

void convertBeam(tRoadBump *b, const tRoadBumpBeam &p)
{
    setPoint(b, p.s, p.t, p.sRef, p.tRef);
    tRoadBumpBeamData &k = b->k.beam;
    k.angle = p.angle * degToRad;
    k.height = p.height;
    k.halfWidth = std::fabs(p.width) / 2.0;
    // The ramp lengths are stored as running distances along the beam. With rampUp 0.5, plateau 2
    // and rampDown 0.5, l1 is 0.5, l2 is 2.5 and length is 3; getParams subtracts them again to
    // recover the three parts.
    k.l1 = p.rampUp;
    k.l2 = p.rampUp + p.plateau;
    k.length = k.l2 + p.rampDown;
    // A ramp of no length is never evaluated; its slope stays finite.
    k.k1 = std::fabs(p.rampUp) < eps ? 0.0 : p.height / p.rampUp;
    // Both slopes are stored as height over ramp length, so k2 has the sign of the height over a
    // positive ramp length, although this ramp leads down.
    k.k2 = std::fabs(p.rampDown) < eps ? 0.0 : p.height / p.rampDown;
    k.friction = p.friction;
    setMaterial(&k.material, &k.texScaleU, &k.texScaleV, p.material, p.texU, p.texV);
    k.xyMode = p.xyMode;
}

void convertCone(tRoadBump *b, const tRoadBumpCone &p)
{
    setPoint(b, p.s, p.t, p.sRef, p.tRef);
    tRoadBumpConeData &k = b->k.cone;
    k.angle = p.angle * degToRad;
    k.height = p.height;
    // The larger magnitude becomes the base and the smaller the top, whatever order they were
    // given in, so a later get may return the two exchanged.
    auto axes = [](double a, double c, double *base, double *top) {
        *base = std::max(std::fabs(a), std::fabs(c));
        *top = std::max(std::min(std::fabs(a), std::fabs(c)), 0.001);
        // Base and top must differ, or the flank between them would have no width. Equal lengths
        // of 0.5 give base 0.5 and top 0.495.
        if (!(*base - *top > 0.005))
            *top = *base - 0.005;
    };
    axes(p.lenBase, p.lenTop, &k.R1, &k.r1);
    axes(p.widBase, p.widTop, &k.R2, &k.r2);
    k.friction = p.friction;
    setMaterial(&k.material, &k.texScaleU, &k.texScaleV, p.material, p.texU, p.texV);
    k.xyMode = p.xyMode;
}

void convertFriction(tRoadBump *b, const tRoadBumpFriction &p)
{
    setRange(b, p.s0, p.s1, p.t, p.s0Ref, p.s1Ref, p.tRef);
    tRoadBumpFrictionData &k = b->k.friction;
    k.angle = p.angle * degToRad;
    k.friction = p.friction;
    // The magnitude is kept, so stations 50 and 30 give 20, just as 30 and 50 do. The mirroring
    // works from this stored length.
    k.length = std::fabs(p.s1 - p.s0);
    k.width = std::fabs(p.width);
    setMaterial(&k.material, &k.texScaleU, &k.texScaleV, p.material, p.texU, p.texV);
    k.xyMode = p.xyMode;
}

// Grid line positions from a spacing list; a spacing not above 0.002 marks a jump in height that
// lies on a pair of lines 0.002 apart. False for two jumps in a row.
bool gridPositions(const double *d, int N, double *p)
{
    // The list d holds N + 1 spacings and p receives N + 1 positions. The negated test below makes
    // a negative or NaN spacing a jump as well.
    bool prevJump = false;
    for (int j = 0; j <= N; ++j) {
        bool jump = !(d[j] > 0.002);
        if (!jump) {
            // After a jump the previous line sits 0.001 beyond its nominal place, so that much is
            // taken off again and the offset does not travel on. Spacings 1, 0, 1 give positions
            // 0.999, 1.001 and 2.
            p[j] = j == 0 ? d[0] : p[j - 1] + d[j] - (prevJump ? 0.001 : 0.0);
        } else if (prevJump) {
            return false;
        } else if (j == 0) {
            // No line precedes the first one, so the pair is formed with the start of the grid at
            // 0 and the line lies at 0.002.
            p[0] = 0.002;
        } else if (j == N) {
            // The line before moves back by 0.001 and the end of the grid lies 0.002 after it, so
            // a nominal position of 1 becomes the pair 0.999 and 1.001.
            p[j - 1] -= 0.001;
            p[j] = p[j - 1] + 0.002;
        } else {
            // The new position is taken from the previous line before that line is moved. In the
            // other order the pair would be only 0.001 apart.
            p[j] = p[j - 1] + 0.001;
            p[j - 1] -= 0.001;
        }
        prevJump = jump;
    }
    return true;
}

// An own grid from the inline lists; null (with the error entered) when they do not fit.
tRoadMeshGrid *buildGrid(tRoad *road, const tRoadBumpMesh &p)
{
    // Releases the grid built so far and enters the error. It works on a copy of the caller's
    // pointer, so the caller has to return at once. Running out of memory does not go through here
    // and enters no message in this function.
    auto fail = [road](tRoadMeshGrid *g) -> tRoadMeshGrid * {
        roadDeleteMData(&g);
        roadErrMsg(road, -17, "mesh bump error: invalid parameters");
        return nullptr;
    };
    // The counts are checked before any row pointer is read and before they size an allocation.
    if (p.nU < 1 || p.nV < 1 || p.nU > maxGridLines || p.nV > maxGridLines ||
        static_cast<long>(p.nU) * p.nV > maxGridNodes)
        return fail(nullptr);
    for (int i = 0; i < p.nU; ++i)
        if (!p.z[i])
            return fail(nullptr);
    // The zeroed grid keeps its unset pointers null, so one that is only partly built can be
    // handed to roadDeleteMData.
    auto *g = static_cast<tRoadMeshGrid *>(roadMemCalloc(1, sizeof(tRoadMeshGrid)));
    if (!g)
        return nullptr;
    g->nu = p.nU;
    g->nv = p.nV;
    // There is one entry more than there are grid lines, because the spacings include the stretch
    // before the first line and the one after the last.
    g->uPos = static_cast<double *>(roadMemAlloc(p.nU + 1, sizeof(double)));
    g->vPos = static_cast<double *>(roadMemAlloc(p.nV + 1, sizeof(double)));
    g->uStep = static_cast<double *>(roadMemAlloc(p.nU + 1, sizeof(double)));
    g->vStep = static_cast<double *>(roadMemAlloc(p.nV + 1, sizeof(double)));
    // The row table is zeroed so that, if a later row cannot be allocated, the cleanup finds null
    // for the rows not reached yet.
    g->heights = static_cast<float **>(roadMemCalloc(p.nU, sizeof(float *)));
    if (!g->uPos || !g->vPos || !g->uStep || !g->vStep || !g->heights) {
        roadDeleteMData(&g);
        return nullptr;
    }
    // The spacings are kept as given next to the positions, because gridPositions shifts lines at
    // jumps. getMesh returns these copies, so jumps read back unchanged.
    memcpy(g->uStep, p.dU, sizeof(double) * (p.nU + 1));
    memcpy(g->vStep, p.dV, sizeof(double) * (p.nV + 1));
    if (!gridPositions(g->uStep, p.nU, g->uPos) || !gridPositions(g->vStep, p.nV, g->vPos))
        return fail(g);
    for (int i = 0; i < p.nU; ++i) {
        g->heights[i] = static_cast<float *>(roadMemAlloc(p.nV, sizeof(float)));
        if (!g->heights[i]) {
            roadDeleteMData(&g);
            return nullptr;
        }
        for (int j = 0; j < p.nV; ++j)
            g->heights[i][j] = static_cast<float>(p.z[i][j]);
    }
    // The last position lies after the closing spacing, so the extent includes the stretches
    // before the first and after the last height line.
    g->uExtent = g->uPos[p.nU];
    g->vExtent = g->vPos[p.nV];
    return g;
}

int convertMesh(tRoad *road, tRoadBump *b, const tRoadBumpMesh &p)
{
    setPoint(b, p.s, p.t, p.sRef, p.tRef);
    tRoadBumpMeshData &k = b->k.mesh;
    k.angle = p.angle * degToRad;
    // A height scale near zero is replaced by 1, while a negative one is kept. The u and v scales
    // must be positive, or their factor becomes 1: a uScale of 2 is stored as 0.5, and -2 as 1.
    k.zScale = std::fabs(p.zScale) < eps ? 1.0 : p.zScale;
    k.uFac = p.uScale > eps ? 1.0 / p.uScale : 1.0;
    k.vFac = p.vScale > eps ? 1.0 / p.vScale : 1.0;
    // A file name takes precedence over inline lists. With neither a name nor complete lists both
    // branches are passed over, the grid stays null and the conversion still succeeds, which is
    // why getMesh tests the pointer.
    if (p.fileName && p.fileName[0]) {
        // At least one use flag must be set. Without one the file is not even added, and the
        // conversion fails like one whose file has no mesh.
        bool used = p.fileUse[0] || p.fileUse[1] || p.fileUse[2] || p.fileUse[3];
        int idx = used ? roadAddExtFile(road, p.fileName, 0) : -1;
        tRoadExtFile *ext = idx >= 0 && idx < road->nExtFiles ? road->extFiles[idx] : nullptr;
        if (!ext || !ext->mesh)
            return roadErrMsg(road, -17, "mesh bump error: invalid parameters");
        k.fileName = roadStrDup(p.fileName);
        if (!k.fileName)
            return -1;
        k.ext = ext;
        // The grid is borrowed from the external file entry. ownGrid stays 0 from the zeroed
        // record, so freeing the bump leaves the file's mesh in place.
        k.grid = ext->mesh;
        memcpy(k.fileUse, p.fileUse, sizeof(k.fileUse));
        // Negative and near-zero leads are stored as exactly 0.
        auto lead = [](double v) { return v > eps ? v : 0.0; };
        k.leadInU = lead(p.leadInU);
        k.leadOutU = lead(p.leadOutU);
        k.leadInV = lead(p.leadInV);
        k.leadOutV = lead(p.leadOutV);
    } else if (p.dU && p.dV && p.z && p.nU != 0 && p.nV != 0) {
        k.grid = buildGrid(road, p);
        if (!k.grid)
            return -17;
        // Marks the grid as the bump's own, so that freeGrid deletes it.
        k.ownGrid = 1;
        // An inline mesh takes its leads from the outer spacings, and the lead fields of the
        // parameters are not read. A dU[0] of 0.5 with uScale 2 gives a leadInU of 1.
        k.leadInU = p.dU[0] * p.uScale;
        k.leadOutU = p.dU[p.nU] * p.uScale;
        k.leadInV = p.dV[0] * p.vScale;
        k.leadOutV = p.dV[p.nV] * p.vScale;
        k.fileUse[0] = 1;
    }
    k.friction = p.friction;
    k.interpolation = p.interpolation;
    k.xyMode = p.xyMode;
    setMaterial(&k.material, &k.texScaleU, &k.texScaleV, p.material, p.texU, p.texV);
    return 0;
}

// Fade polynomial over x from 0 to len: rising 0 to 1 (fade-in) or falling 1 to 0 (fade-out);
// type 0 cubic with flat ends, 1 linear, 2 and short fades none.
void buildFade(double len, int type, bool rising, double c[4])
{
    // All four coefficients are cleared first, so no fade is the zero polynomial and the linear
    // case only has to set the first two.
    c[0] = c[1] = c[2] = c[3] = 0.0;
    if (len < eps || type == 2)
        return;
    if (type == 1) {
        // Over a length of 4 the rising line is 0.25 x and the falling one is 1 - 0.25 x.
        c[0] = rising ? 0.0 : 1.0;
        c[1] = (rising ? 1.0 : -1.0) / len;
        return;
    }
    double unit[4];
    // The cubic is set up over 0 to 1 from its end values with zero slope at both ends, and the
    // next call stretches it to len. Both directions pass 0.5 in the middle.
    roadGet1DCPCoeff(unit, rising ? 0.0 : 1.0, rising ? 1.0 : 0.0, 0.0, 0.0);
    RoadScalePolynom(3, unit, c, len, 1.0);
}

// The polynomials are derived from the ramp lengths and types, so this must run again whenever one
// of those changes, as mirror does after swapping them.
void buildFades(tRoadBumpLatProfileData &k)
{
    buildFade(k.rampIn, k.rampInType, true, k.fadeIn);
    buildFade(k.rampOut, k.rampOutType, false, k.fadeOut);
}

int convertLatProfile(tRoad *road, tRoadBump *b, const tRoadBumpLatProfile &p)
{
    // The parameters are checked before anything is allocated. At least one segment is required,
    // so the lists below hold two points or more.
    if (p.n <= 0 || p.n > maxProfileSegments || !p.z || !p.dt)
        return -17;
    for (int i = 0; i < p.n; ++i) {
        // A width of zero is accepted and makes a vertical step in the profile; the tolerance lets
        // rounding noise pass.
        if (p.dt[i] < -eps) {
            roadMsg(road, 0, "add/set lateral profile ignored: all 'dt' values must be positve (dt[%d]=%g)", i,
                    p.dt[i]);
            return -17;
        }
    }
    if (p.mode < 0 || p.mode > 2 || p.rampInType < 0 || p.rampInType > 2 || p.rampOutType < 0 || p.rampOutType > 2)
        return -17;
    setRange(b, p.s0, p.s1, p.t, p.s0Ref, p.s1Ref, p.tRef);
    tRoadBumpLatProfileData &k = b->k.latProfile;
    // The codes 1 and -1 make the bump exclusive and fix both shape and side, so the given side
    // counts only for the other codes. This replaces the defaults that convert has set.
    b->exclusive = p.tRef == 1 || p.tRef == -1;
    if (p.tRef == 1) {
        b->shape = ROAD_BUMP_SHAPE_LATPROFILE_RSL;
        k.side = 0;
    } else if (p.tRef == -1) {
        b->shape = ROAD_BUMP_SHAPE_LATPROFILE_RSR;
        k.side = 1;
    } else {
        // A mirrored profile inside the road extends the other way; reversal flips its side.
        b->shape = ROAD_BUMP_SHAPE_LATPROFILE;
        k.side = p.side == 1 ? 1 : 0;
    }
    // n segments need n + 1 points, and the first stays at T 0 and Z 0 from the zeroed lists.
    // Widths 1, 2 with heights 0.1, 0.3 give T 0, 1, 3 and Z 0, 0.1, 0.3.
    int n = p.n + 1;
    k.nPoints = n;
    k.mode = p.mode;
    k.Z = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    k.T = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    k.coef = static_cast<double(*)[4]>(roadMemCalloc(n - 1, sizeof(double[4])));
    // Lists that were already allocated are not lost here, because convert calls freeKind for any
    // negative result.
    if (!k.Z || !k.T || !k.coef)
        return -1;
    for (int i = 0; i < p.n; ++i) {
        k.T[i + 1] = k.T[i] + p.dt[i];
        k.Z[i + 1] = p.z[i];
    }
    if (p.mode == 0 && n >= 3) {
        if (tRoadSpline *sp = SplineNew(n, k.T, k.Z, 0, nullptr, 0.0, 0.0)) {
            for (int i = 0; i < n - 1; ++i)
                SplineGetCoeffByIdx(sp, i, k.coef[i]);
            SplineDelete(&sp);
        }
    } else {
        // Through two points the interpolating spline is the line (the spline builder needs three).
        const bool linear = p.mode != 2;
        // Each segment is a polynomial in the distance from its own start, with the two higher
        // terms left at zero. From point (1, 0.1) to (3, 0.3) it is 0.1 + 0.1 x. Mode 2 sets no
        // slope, so the height of the start point holds through the segment. A segment of no width
        // gets slope 0 instead of a division by zero.
        for (int i = 0; i < n - 1; ++i) {
            double w = k.T[i + 1] - k.T[i];
            k.coef[i][0] = k.Z[i];
            if (linear)
                k.coef[i][1] = std::fabs(w) < eps ? 0.0 : (k.Z[i + 1] - k.Z[i]) / w;
        }
    }
    k.rampIn = p.rampIn;
    k.rampOut = p.rampOut;
    k.rampInType = p.rampInType;
    k.rampOutType = p.rampOutType;
    // Needs the four ramp fields just stored.
    buildFades(k);
    k.extra = p.extra;
    // The kind record has no field for a V scale, but setMaterial needs somewhere to write it.
    float unusedV = 0.0f;
    setMaterial(&k.material, &k.texScaleU, &unusedV, p.material, p.texU, 0.0);
    return 0;
}

void convertWave(tRoadBump *b, const tRoadBumpWave &p)
{
    setRange(b, p.s0, p.s1, p.t, p.s0Ref, p.s1Ref, p.tRef);
    tRoadBumpWaveData &k = b->k.wave;
    k.angle = p.angle * degToRad;
    k.length = std::fabs(p.s1 - p.s0);
    k.halfWidth = std::fabs(p.width) / 2.0;
    k.amplitude = p.amplitude;
    k.waveLength = p.waveLength;
    k.friction = p.friction;
    k.rampIn = std::fabs(p.rampIn);
    k.rampOut = std::fabs(p.rampOut);
    k.rampRight = std::fabs(p.rampRight);
    k.rampLeft = std::fabs(p.rampLeft);
    // Ramps that would overlap are both cut to half the length, whatever their ratio: 8 and 4 on a
    // length of 10 become 5 and 5.
    if (k.length < k.rampIn + k.rampOut)
        k.rampIn = k.rampOut = k.length / 2.0;
    // The same rule across the wave, where the full width is twice halfWidth.
    if (k.rampRight + k.rampLeft > 2.0 * k.halfWidth)
        k.rampRight = k.rampLeft = k.halfWidth;
}

// Indexed by the distance of the type from ROAD_OBJ_BUMP_BEAM, so the entries must follow the
// order of the type codes, and these must be consecutive.
const int shapeOfType[] = {ROAD_BUMP_SHAPE_BEAM, ROAD_BUMP_SHAPE_CONE,       ROAD_BUMP_SHAPE_FRICTION,
                           ROAD_BUMP_SHAPE_MESH, ROAD_BUMP_SHAPE_LATPROFILE, ROAD_BUMP_SHAPE_WAVE};

// Converts a parameter record into the kind record of out (zeroed by the caller); on failure
// everything the conversion made is released again. 0 or a negative code.
int convert(tRoad *road, int type, const void *params, tRoadBump *out)
{
    // The type must already be known to be a bump type: it indexes the table, and the default case
    // below treats whatever is left as a wave. Shape and exclusive are set before the switch
    // because a lateral profile may override them.
    out->shape = shapeOfType[type - ROAD_OBJ_BUMP_BEAM];
    out->exclusive = 0;
    int rv = 0;
    switch (type) {
    case ROAD_OBJ_BUMP_BEAM: convertBeam(out, *static_cast<const tRoadBumpBeam *>(params)); break;
    case ROAD_OBJ_BUMP_CONE: convertCone(out, *static_cast<const tRoadBumpCone *>(params)); break;
    case ROAD_OBJ_BUMP_FRICTION: convertFriction(out, *static_cast<const tRoadBumpFriction *>(params)); break;
    case ROAD_OBJ_BUMP_MESH: rv = convertMesh(road, out, *static_cast<const tRoadBumpMesh *>(params)); break;
    case ROAD_OBJ_BUMP_LATPROFILE:
        rv = convertLatProfile(road, out, *static_cast<const tRoadBumpLatProfile *>(params));
        break;
    default: convertWave(out, *static_cast<const tRoadBumpWave *>(params)); break;
    }
    // The record may be only partly filled here. This works because the caller zeroed it, so parts
    // not reached are null.
    if (rv < 0)
        freeKind(type, out);
    return rv;
}

/* --- get ------------------------------------------------------------------------------------- */

int getMesh(tRoad *road, const tRoadBump *b, tRoadBumpMesh *p, bool shared)
{
    const tRoadBumpMeshData &k = b->k.mesh;
    bool fileMesh = k.fileName != nullptr;
    // Bit 2 of the first use flag blocks reading the mesh back. The test comes before the memset,
    // so a refused call leaves the caller's record untouched.
    if (fileMesh && (k.fileUse[0] & 2)) {
        roadMsg(road, 0, "retrieving mesh data is not allowed\n");
        return -1;
    }
    memset(p, 0, sizeof(*p));
    p->s = b->s0;
    p->t = b->tDef;
    p->sRef = b->s0Ref;
    p->tRef = b->tRef;
    p->angle = k.angle / degToRad;
    p->leadInU = k.leadInU;
    p->leadOutU = k.leadOutU;
    p->leadInV = k.leadInV;
    p->leadOutV = k.leadOutV;
    if (fileMesh) {
        // The name is a fresh copy even when texts are shared, and so are the inline lists below.
        p->fileName = roadStrDup(k.fileName);
        p->fileUse[0] = k.fileUse[0] & 1;
        for (int i = 1; i < 4; ++i)
            p->fileUse[i] = k.fileUse[i];
    } else if (k.grid) {
        const tRoadMeshGrid &g = *k.grid;
        p->nU = g.nu;
        p->nV = g.nv;
        p->dU = static_cast<double *>(roadMemAlloc(g.nu + 1, sizeof(double)));
        p->dV = static_cast<double *>(roadMemAlloc(g.nv + 1, sizeof(double)));
        p->z = static_cast<double **>(roadMemCalloc(g.nu, sizeof(double *)));
        bool ok = p->dU && p->dV && p->z;
        // The flag ends both loops at the first failed allocation. The row table is zeroed, so
        // rows not reached stay null for the cleanup.
        for (int i = 0; ok && i < g.nu; ++i) {
            p->z[i] = static_cast<double *>(roadMemAlloc(g.nv, sizeof(double)));
            ok = p->z[i] != nullptr;
            for (int j = 0; ok && j < g.nv; ++j)
                p->z[i][j] = g.heights[i][j];
        }
        if (!ok) {
            for (int i = 0; p->z && i < g.nu; ++i)
                free(p->z[i]);
            free(p->z);
            free(p->dU);
            free(p->dV);
            // Clears the pointers just freed, so the caller cannot use or free them again.
            memset(p, 0, sizeof(*p));
            return -1;
        }
        memcpy(p->dU, g.uStep, sizeof(double) * (g.nu + 1));
        memcpy(p->dV, g.vStep, sizeof(double) * (g.nv + 1));
    }
    p->zScale = k.zScale;
    // The stored factor is the inverse of the scale, so 0.5 reads back as 2. A scale that
    // convertMesh rejected reads back as 1.
    p->uScale = 1.0 / k.uFac;
    p->vScale = 1.0 / k.vFac;
    p->interpolation = k.interpolation;
    p->friction = k.friction;
    p->texU = texLength(k.texScaleU);
    p->texV = texLength(k.texScaleV);
    p->material = textOut(k.material.material, shared);
    p->options = textOut(b->options, shared);
    p->xyMode = k.xyMode;
    return 0;
}

int getLatProfile(const tRoadBump *b, tRoadBumpLatProfile *p, bool shared)
{
    const tRoadBumpLatProfileData &k = b->k.latProfile;
    // A profile without at least one segment has nothing to return.
    if (k.nPoints < 2)
        return -17;
    memset(p, 0, sizeof(*p));
    p->s0 = b->s0;
    p->s1 = b->s1;
    p->t = b->tDef;
    p->s0Ref = b->s0Ref;
    p->s1Ref = b->s1Ref;
    p->tRef = b->tRef;
    p->side = k.side;
    p->mode = k.mode;
    p->n = k.nPoints - 1;
    p->z = static_cast<double *>(roadMemAlloc(p->n, sizeof(double)));
    p->dt = static_cast<double *>(roadMemAlloc(p->n, sizeof(double)));
    if (!p->z || !p->dt) {
        free(p->z);
        free(p->dt);
        p->z = p->dt = nullptr;
        return -1;
    }
    // Undoes the running sum of the conversion. The fixed first point is left out, and points at T
    // 0, 1, 3 give widths 1 and 2.
    for (int i = 0; i < p->n; ++i) {
        p->z[i] = k.Z[i + 1];
        p->dt[i] = k.T[i + 1] - k.T[i];
    }
    p->rampIn = k.rampIn;
    p->rampOut = k.rampOut;
    p->rampInType = k.rampInType;
    p->rampOutType = k.rampOutType;
    p->extra = k.extra;
    p->texU = texLength(k.texScaleU);
    p->material = textOut(k.material.material, shared);
    p->options = textOut(b->options, shared);
    return 0;
}

// Fills the parameter record of the bump's kind; texts are the bump's own when shared.
int getParams(tRoad *road, const tRoadBump *b, void *params, bool shared)
{
    // The records below are filled by position, so the order of the values must follow the order
    // of the fields in each parameter struct. Values the conversion normalised come back in that
    // form: a beam width of -3 reads back as 3, and shortened wave ramps stay short.
    switch (b->objType) {
    case ROAD_OBJ_BUMP_BEAM: {
        const tRoadBumpBeamData &k = b->k.beam;
        auto *p = static_cast<tRoadBumpBeam *>(params);
        *p = tRoadBumpBeam{b->s0,
                           b->tDef,
                           b->s0Ref,
                           b->tRef,
                           k.angle / degToRad,
                           k.height,
                           2.0 * k.halfWidth,
                           k.l1,
                           k.l2 - k.l1,
                           k.length - k.l2,
                           k.friction,
                           texLength(k.texScaleU),
                           texLength(k.texScaleV),
                           textOut(k.material.material, shared),
                           textOut(b->options, shared),
                           k.xyMode};
        return 0;
    }
    case ROAD_OBJ_BUMP_CONE: {
        const tRoadBumpConeData &k = b->k.cone;
        auto *p = static_cast<tRoadBumpCone *>(params);
        *p = tRoadBumpCone{b->s0,
                           b->tDef,
                           b->s0Ref,
                           b->tRef,
                           k.angle / degToRad,
                           k.height,
                           k.R1,
                           k.r1,
                           k.R2,
                           k.r2,
                           k.friction,
                           texLength(k.texScaleU),
                           texLength(k.texScaleV),
                           textOut(k.material.material, shared),
                           textOut(b->options, shared),
                           k.xyMode};
        return 0;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        const tRoadBumpFrictionData &k = b->k.friction;
        auto *p = static_cast<tRoadBumpFriction *>(params);
        *p = tRoadBumpFriction{b->s0,
                               b->s1,
                               b->tDef,
                               b->s0Ref,
                               b->s1Ref,
                               b->tRef,
                               k.angle / degToRad,
                               k.friction,
                               k.width,
                               texLength(k.texScaleU),
                               texLength(k.texScaleV),
                               textOut(k.material.material, shared),
                               textOut(b->options, shared),
                               k.xyMode};
        return 0;
    }
    case ROAD_OBJ_BUMP_MESH: return getMesh(road, b, static_cast<tRoadBumpMesh *>(params), shared);
    case ROAD_OBJ_BUMP_LATPROFILE: return getLatProfile(b, static_cast<tRoadBumpLatProfile *>(params), shared);
    case ROAD_OBJ_BUMP_WAVE: {
        const tRoadBumpWaveData &k = b->k.wave;
        auto *p = static_cast<tRoadBumpWave *>(params);
        *p = tRoadBumpWave{b->s0,
                           b->s1,
                           b->tDef,
                           b->s0Ref,
                           b->s1Ref,
                           b->tRef,
                           k.angle / degToRad,
                           k.amplitude,
                           2.0 * k.halfWidth,
                           k.waveLength,
                           k.friction,
                           k.rampIn,
                           k.rampOut,
                           k.rampRight,
                           k.rampLeft,
                           textOut(b->options, shared)};
        return 0;
    }
    default: return -1;
    }
}

/* --- link reversal --------------------------------------------------------------------------- */

// The lateral placement of a bump seen from the other end of its line.
void mirrorLateral(tRoadBump *b)
{
    b->tDef = -b->tDef;
    b->tRef = mirroredTRef(b->tRef);
}

// A range seen from the other end: its ends swap, each keeping its own reference code, reversed.
void mirrorRange(tRoadBump *b)
{
    // The station values are not recomputed; each moves to the other end together with its code,
    // and only then is the code reversed. A range from 10 to 30 becomes 30 to 10.
    std::swap(b->s0, b->s1);
    std::swap(b->s0Ref, b->s1Ref);
    b->s0Ref = reversedLonRef(b->s0Ref);
    b->s1Ref = reversedLonRef(b->s1Ref);
    mirrorLateral(b);
}

// Mirrors a bump's definition after its line was reversed, so that it keeps its ground position.
void mirror(tRoadBump *b)
{
    switch (b->objType) {
    case ROAD_OBJ_BUMP_BEAM:
    case ROAD_OBJ_BUMP_CONE:
    case ROAD_OBJ_BUMP_MESH: {
        // A point bump keeps its station value and changes only the code it is measured by, on
        // both ends alike.
        b->s0Ref = b->s1Ref = reversedLonRef(b->s0Ref);
        mirrorLateral(b);
        // The three kinds keep the angle in different members, so a reference picks the right one
        // and the turn is written once.
        double &angle = b->objType == ROAD_OBJ_BUMP_BEAM
                            ? b->k.beam.angle
                            : (b->objType == ROAD_OBJ_BUMP_CONE ? b->k.cone.angle : b->k.mesh.angle);
        angle = turnedAngle(angle);
        break;
    }
    case ROAD_OBJ_BUMP_FRICTION: {
        // The stripe keeps its anchor end and its placed length along the turned heading.
        tRoadBumpFrictionData &k = b->k.friction;
        b->s1 = b->s0 - k.length;
        b->s0Ref = reversedLonRef(b->s0Ref);
        b->s1Ref = reversedLonRef(b->s1Ref);
        mirrorLateral(b);
        k.angle = turnedAngle(k.angle);
        break;
    }
    case ROAD_OBJ_BUMP_LATPROFILE: {
        tRoadBumpLatProfileData &k = b->k.latProfile;
        mirrorRange(b);
        // Exchanges sides 0 and 1.
        k.side = 1 - k.side;
        // mirrorRange has already changed the sign of tRef, so the shape is chosen from the new
        // code. A profile with the plain shape keeps it.
        if (b->shape != ROAD_BUMP_SHAPE_LATPROFILE)
            b->shape = b->tRef == 1 ? ROAD_BUMP_SHAPE_LATPROFILE_RSL : ROAD_BUMP_SHAPE_LATPROFILE_RSR;
        // The ends have changed places, so the ramp lengths and types do too. The polynomials
        // cannot simply be swapped, because one rises and the other falls, so they are rebuilt
        // after the swaps.
        std::swap(k.rampIn, k.rampOut);
        std::swap(k.rampInType, k.rampOutType);
        buildFades(k);
        break;
    }
    default: {
        tRoadBumpWaveData &k = b->k.wave;
        mirrorRange(b);
        k.angle = turnedAngle(k.angle);
        // Seen from the other end, start and end ramps change places, and so do right and left.
        std::swap(k.rampIn, k.rampOut);
        std::swap(k.rampRight, k.rampLeft);
        break;
    }
    }
}

/* --- the record ------------------------------------------------------------------------------ */

tRoadItemList *bumpListOf(tRoad *road, const tRoadBump *b)
{
    // parentId holds the id of the reference line, even when the bump was added through a link or
    // a lane.
    tRoadObj *lineObj = roadGetObjEntry(road, b->h.parentId);
    return lineObj ? roadObjectGetItemList(lineObj, ROAD_ITEMS_BUMP) : nullptr;
}

// Frees memory only. The bump must already be out of the item list and the object table, or both
// would keep a dangling pointer.
void releaseBump(tRoadBump *b)
{
    freeKind(b->objType, b);
    free(b->options);
    free(b);
}

} // namespace

// The parameters go through the same conversion as a stored bump, so defaults and rounding agree
// and the fields can be compared exactly. The conversion may add the named external file to the
// road. Options are not compared.
bool roadlib::sameMeshBump(tRoad *road, const tRoadBump *bump, const tRoadBumpMesh &params)
{
    if (!bump || bump->objType != ROAD_OBJ_BUMP_MESH)
        return false;
    tRoadBump fresh{};
    fresh.objType = ROAD_OBJ_BUMP_MESH;
    if (convert(road, ROAD_OBJ_BUMP_MESH, &params, &fresh) < 0)
        return false;
    const tRoadBumpMeshData &a = bump->k.mesh, &b = fresh.k.mesh;
    auto sameText = [](const char *x, const char *y) { return (!x && !y) || (x && y && strcmp(x, y) == 0); };
    // Grids are compared by address, which only makes sense when both come from an external file;
    // a bump with its own grid is therefore never the same.
    bool same =
        bump->s0 == fresh.s0 && bump->s0Ref == fresh.s0Ref && bump->tDef == fresh.tDef && bump->tRef == fresh.tRef &&
        a.angle == b.angle && a.friction == b.friction && a.zScale == b.zScale && a.uFac == b.uFac &&
        a.vFac == b.vFac && a.grid == b.grid && !a.ownGrid && !b.ownGrid && a.ext == b.ext &&
        sameText(a.fileName, b.fileName) && memcmp(a.fileUse, b.fileUse, sizeof(a.fileUse)) == 0 &&
        a.leadInU == b.leadInU && a.leadOutU == b.leadOutU && a.leadInV == b.leadInV && a.leadOutV == b.leadOutV &&
        a.interpolation == b.interpolation && a.xyMode == b.xyMode &&
        sameText(a.material.material, b.material.material) && a.texScaleU == b.texScaleU && a.texScaleV == b.texScaleV;
    // The temporary record owns copies of its texts, and these are released whether it matched or
    // not.
    freeKind(ROAD_OBJ_BUMP_MESH, &fresh);
    return same;
}

extern "C" {

int roadAddBump(tRoad *road, int objId, int type, const void *params, int wantedId)
{
    if (roadCheckObjId(road, "Adding bump", objId, -1) < 0)
        return -1;
    if (!roadIsBumpType(type)) {
        roadErrMsg(road, -17, "Adding bump: unknown bump type %d", type);
        return -1;
    }
    tRoadObj *parent = roadGetObjEntry(road, objId);
    int laneId = -1;
    tRoadObj *lineObj = nullptr;
    // Whatever the parent, the bump is stored on a reference line: the given one, that of the
    // link, or the one found for the lane. Only a lane leaves its id in the bump's refId, which is
    // -1 otherwise.
    if (parent->type == ROAD_OBJ_REFLINE) {
        lineObj = parent;
    } else if (parent->type == ROAD_OBJ_LINK) {
        tRefLine *line = static_cast<tLink *>(parent->data)->refLine;
        lineObj = line ? roadGetObjEntry(road, line->id) : nullptr;
    } else if (parent->type == ROAD_OBJ_LANE) {
        lineObj = roadSOMBGetParentObject(road, type, parent, &laneId);
        laneId = parent->id;
    } else {
        roadErrMsg(road, -17, "Adding bump: invalid parent type %d", parent->type);
        return -1;
    }
    if (!lineObj) {
        roadErrMsg(road, -19, "Adding bump: failed to get parent");
        return -1;
    }
    if (!params)
        return -1;
    tRoadItemList *list = roadGetRefLineItemList(road, lineObj, ROAD_ITEMS_BUMP);
    auto *b = static_cast<tRoadBump *>(roadMemCalloc(1, sizeof(tRoadBump)));
    // Either of the two may have failed, and free accepts a null record.
    if (!list || !b) {
        free(b);
        return -1;
    }
    b->objType = type;
    // Stays -1 until the object is registered, which tells roadDeleteBump that there is no table
    // entry to remove.
    b->h.objId = -1;
    b->h.refId = laneId;
    b->h.parentId = lineObj->id;
    // convert has already released the parts it made, so only the record itself is left to free.
    // The later failures need releaseBump.
    if (convert(road, type, params, b) < 0) {
        free(b);
        return -1;
    }
    if (roadItemListAddItem(list, &b->h) < 0) {
        releaseBump(b);
        return -1;
    }
    int id = roadAddObject(road, lineObj->id, type, b, wantedId);
    if (id < 0) {
        // Undoes the list entry before the record is freed, so that the list does not keep a
        // pointer to it.
        roadItemListRemoveItemByPtr(list, &b->h);
        releaseBump(b);
        return -1;
    }
    b->h.objId = id;
    roadObjIdSetUpdate(road, id, 1);
    return id;
}

int RoadAddBump(tRoad *road, int objId, int type, const void *params)
{
    return roadAddBump(road, objId, type, params, -1);
}

int RoadGetBump(tRoad *road, int objId, void *params)
{
    if (roadCheckObjId(road, "Getting bump", objId, -1) < 0 || !params)
        return -1;
    tRoadBump *b = bumpOf(road, objId);
    if (!b)
        return -1;
    // The params must point to the record type of this bump's kind, because nothing here can check
    // it.
    return getParams(road, b, params, roadSharedText(road) != 0);
}

int RoadSetBump(tRoad *road, int objId, const void *params)
{
    if (roadCheckObjId(road, "Setting bump", objId, -1) < 0 || !params)
        return -1;
    tRoadBump *b = bumpOf(road, objId);
    if (!b)
        return -1;
    roadObjIdSetUpdate(road, objId, 0);
    // The new kind record is made apart and taken only when the whole conversion succeeded.
    tRoadBump fresh = *b;
    // The copied pointers still belong to the live bump. Without clearing them, a failed
    // conversion would free parts that are in use.
    memset(&fresh.k, 0, sizeof(fresh.k));
    int rv = convert(road, b->objType, params, &fresh);
    if (rv < 0)
        return rv;
    // The old parts are released only now, so a rejected record leaves the bump's definition as it
    // was. The kind cannot change here, and the options text passes to the new record.
    freeKind(b->objType, b);
    fresh.h = b->h;
    fresh.options = b->options;
    *b = fresh;
    return 0;
}

int roadDeleteBump(tRoad *road, tRoadBump **bump)
{
    if (!bump || !*bump)
        return -1;
    tRoadBump *b = *bump;
    *bump = nullptr;
    tRoadItemList *list = road ? bumpListOf(road, b) : nullptr;
    bool parentFound = list != nullptr;
    if (list) {
        // The list and the object table both refer to the bump, so it leaves both before its
        // memory is released.
        roadItemListRemoveItemByPtr(list, &b->h);
        tRoadObj *lineObj = roadGetObjEntry(road, b->h.parentId);
        roadlib::dropCombs(road, static_cast<tRefLine *>(lineObj->data), ROAD_ITEMS_BUMP);
    }
    if (road && b->h.objId >= 0)
        roadDeleteObject(road, b->h.objId);
    releaseBump(b);
    // The bump is gone in either case; -1 only says that no road or no parent list was found.
    return parentFound ? 0 : -1;
}

int RoadDeleteBump(tRoad *road, int objId)
{
    int rv = roadCheckObjId(road, "Deleting bump", objId, -1);
    if (rv < 0)
        return rv;
    tRoadBump *b = bumpOf(road, objId);
    // An id that exists but is not a bump is left alone and reported as success.
    if (!b)
        return 0;
    // The line is looked up first, because the bump that names it no longer exists after the
    // deletion.
    tRoadObj *lineObj = roadGetObjEntry(road, b->h.parentId);
    rv = roadDeleteBump(road, &b);
    if (lineObj)
        roadObjIdSetUpdate(road, lineObj->id, 0);
    return rv;
}

void roadDeleteBumpList(tRoad *road, tRoadItemList *list)
{
    if (!list)
        return;
    while (list->count > 0) {
        // Taking the last entry avoids shifting the rest. The cast relies on the header h being
        // the first member of the bump, since the list stores pointers to that header.
        auto *b = reinterpret_cast<tRoadBump *>(list->items[list->count - 1]);
        // If the parent cannot be found, the bump is freed but its entry stays in the list.
        // Comparing the count ends the loop then, instead of visiting the freed bump again.
        int before = list->count;
        if (roadDeleteBump(road, &b) < 0 && list->count == before)
            break;
    }
    // The array goes but the list header stays, reset to empty.
    free(list->items);
    list->items = nullptr;
    list->count = list->capacity = 0;
}

int roadReverseBumpDef(tRoad *road, tRefLine *line)
{
    if (!line || !line->items)
        return 0;
    tRoadItemList &list = line->items[ROAD_ITEMS_BUMP];
    for (int i = 0; i < list.count; ++i) {
        auto *b = reinterpret_cast<tRoadBump *>(list.items[i]);
        // A file mesh whose data may not be read back, by the same flag as in getMesh, is not
        // mirrored, but it is still marked as updated like the others.
        bool hidden = b->objType == ROAD_OBJ_BUMP_MESH && b->k.mesh.fileName && (b->k.mesh.fileUse[0] & 2);
        if (!hidden)
            mirror(b);
        roadObjIdSetUpdate(road, b->h.objId, 0);
    }
    return 0;
}

} // extern "C"
