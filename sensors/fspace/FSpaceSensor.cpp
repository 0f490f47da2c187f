// FSpaceSensor.cpp — free-space sensors: reading them from the vehicle and trailer files, their
// quantities and set-up message, their pose every update, and for the standard sensor the search
// of the traffic objects' faces turned towards it: faces out of range or view and faces hidden
// behind others are dropped before the per-segment nearest-point search.
#include "FSpaceSensorPriv.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

tFSpaceSensor *FSpaceSensor = nullptr;
int FSpaceSensorCount = 0;
tFSpaceSensorPriv *fspaceSensor = nullptr;
int FSpaceSensorCountMax = 0;

namespace {

constexpr const char *kWho = "FSpaceSensor";
constexpr int kMaxAreas = 3000;

tFSpaceSensor FSpaceSensorDummy;
tFSpaceSensorPriv fspaceSensorDummy;
tFSpaceSegm SegmDummy;

tObsArea *OAList = nullptr;
int OAListSize = 0;
struct Cone;
Cone *Cones = nullptr; // parallel to OAList
// The traffic objects the sensors may see, gathered once a cycle for all of them.
const tTrafficObj **Visible = nullptr;
int nVisible = 0, VisibleCap = 0;
bool declared = false;
bool nObsAreasDeclared = false;
// Where each sensor was read from: the file's kind (0 vehicle, 1 trailer, 2 second trailer) and
// its number there, for its messages.
struct Origin {
    int file, index;
};
Origin *origins = nullptr;

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// out = R^T v
inline void toAxes(const double R[3][3], const double v[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = R[0][k] * v[0] + R[1][k] * v[1] + R[2][k] * v[2];
}

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void clearDummies()
{
    memset(static_cast<void *>(&FSpaceSensorDummy), 0, sizeof FSpaceSensorDummy);
    memset(static_cast<void *>(&fspaceSensorDummy), 0, sizeof fspaceSensorDummy);
    memset(static_cast<void *>(&SegmDummy), 0, sizeof SegmDummy);
    SegmDummy.ObjId = -1;
}

// Both arrays with room for n zeroed sensors; false when memory runs out.
bool allocate(int n)
{
    free(FSpaceSensor);
    free(fspaceSensor);
    free(origins);
    FSpaceSensor = static_cast<tFSpaceSensor *>(calloc((size_t)n, sizeof(tFSpaceSensor)));
    fspaceSensor = static_cast<tFSpaceSensorPriv *>(calloc((size_t)n, sizeof(tFSpaceSensorPriv)));
    origins = static_cast<Origin *>(calloc((size_t)n, sizeof(Origin)));
    const bool ok = FSpaceSensor != nullptr && fspaceSensor != nullptr && origins != nullptr;
    FSpaceSensorCountMax = ok ? n : 0;
    return ok;
}

void declQuants(int i, bool dummy)
{
    tFSpaceSensor &live = FSpaceSensor[i];
    tFSpaceSensorPriv &lp = fspaceSensor[i];
    tFSpaceSensor &s = dummy ? FSpaceSensorDummy : live;
    tFSpaceSensorPriv &p = dummy ? fspaceSensorDummy : lp;
    const char *name = live.bs.Name;
    tDDefPrefix *d = DDefaultCreate("Sensor.FSpace.%s.", name);
    DDefMeaning("simulation time of the sensor's last measurement");
    DDefDouble4(d, "TimeStamp", "s", &s.TimeStamp, DVA_None);
    if (live.PlusActive) {
        char q[64];
        snprintf(q, sizeof q, "TGPU.Sensor.%s.Calc", name);
        DDefMeaning("time the outside sensor program took to compute the last result");
        DDefDouble4(nullptr, q, "s", &p.TGPU_Calc, DVA_None);
        snprintf(q, sizeof q, "TGPU.Sensor.%s.Total", name);
        DDefMeaning("time from the job to the outside sensor program's last result");
        DDefDouble4(nullptr, q, "s", &p.TGPU_Total, DVA_None);
    }
    if (lp.ExtMotion) {
        DDefMeaning("x of the sensor's position given from outside");
        DDefDouble4(d, "tx_ext", "m", &s.tx_ext, DVA_IO_Out);
        DDefMeaning("y of the sensor's position given from outside");
        DDefDouble4(d, "ty_ext", "m", &s.ty_ext, DVA_IO_Out);
        DDefMeaning("z of the sensor's position given from outside");
        DDefDouble4(d, "tz_ext", "m", &s.tz_ext, DVA_IO_Out);
        DDefMeaning("roll of the sensor given from outside");
        DDefDouble4(d, "rx_ext", "rad", &s.rx_ext, DVA_IO_Out);
        DDefMeaning("pitch of the sensor given from outside");
        DDefDouble4(d, "ry_ext", "rad", &s.ry_ext, DVA_IO_Out);
        DDefMeaning("yaw of the sensor given from outside");
        DDefDouble4(d, "rz_ext", "rad", &s.rz_ext, DVA_IO_Out);
    }
    if (nObsAreasDeclared) {
        DDefMeaning("number of observation areas of the free-space sensor");
        DDefInt(d, "nObsAreas", "", &p.nObsAreas, DVA_None);
    }
    for (int j = 0; j < live.nSegm; j++) {
        tFSpaceSegm &g = dummy ? SegmDummy : live.Segm[j];
        DDefPrefix(d, "Sensor.FSpace.%s.Segm.%d.", name, j);
        DDefMeaning("free distance in the segment's direction");
        DDefAttrib(DDefDouble4(d, "ds", "m", &g.ds, DVA_None), 2);
        DDefMeaning("horizontal angle of the segment's direction in the sensor's frame");
        DDefDouble4(d, "alpha", "rad", &g.alpha, DVA_None);
        DDefMeaning("vertical angle of the segment's direction in the sensor's frame");
        DDefDouble4(d, "theta", "rad", &g.theta, DVA_None);
        if (!live.PlusActive) {
            DDefMeaning("object id of what ends the free space in the segment, -1 nothing");
            DDefInt(d, "ObjId", "", &g.ObjId, DVA_None);
            DDefMeaning("radial speed of what ends the free space in the segment");
            DDefDouble4(d, "dv", "m/s", &g.dv, DVA_None);
            DDefMeaning("point where the free space in the segment ends, relative to the sensor");
            DDefDouble4_3x1(d, "ds", "m", g.dsVec, DVA_None);
            DDefMeaning("velocity of that point relative to the sensor");
            DDefDouble4_3x1(d, "dv", "m/s", g.dvVec, DVA_None);
            continue;
        }
        if (lp.AddRadialVel) {
            DDefMeaning("radial speed of what ends the free space in the segment");
            DDefDouble4(d, "dv", "m/s", &g.dv, DVA_None);
        }
        if (lp.AddMaterialId) {
            DDefMeaning("material id of what ends the free space in the segment");
            DDefInt(d, "MatId", "", &g.MatId, DVA_None);
        }
        if (lp.AddObjectId) {
            DDefMeaning("object id of what ends the free space in the segment, -1 nothing");
            DDefInt(d, "ObjId", "", &g.ObjId, DVA_None);
        }
        if (lp.AddNormalVec) {
            DDefMeaning("normal of the surface that ends the free space in the segment");
            DDefDouble4_3x1(d, "nuv", "", g.nuv, DVA_None);
        }
    }
    DDefaultDelete(d);
}

int movieTheme(const char *text)
{
    static const char *const names[] = {"Cyan", "Blue", "Pink", "Red", "Yellow", "Orange", "Green", "Magenta"};
    for (int k = 0; text != nullptr && k < 8; k++)
        if (strcmp(text, names[k]) == 0)
            return k + 1;
    return 0;
}

// The key of sensor i of a file: "Sensor.FSpace.<i>" and the suffix.
std::string key(const std::string &prefix, const char *suffix)
{
    return prefix + suffix;
}

// Full field of view in degrees to the half angle, limited as the variant allows; false after the
// error for a value that is not positive.
bool fieldOfView(tFSpaceSensor &s, double alphaDeg, int slot)
{
    const char *who = fspace::msgName(slot);
    if (!(alphaDeg > 0)) {
        LogErrF(EC_Init, "%s: horizontal field of view must have a positive non-zero value", who);
        return false;
    }
    if (s.PlusActive && alphaDeg > 270) {
        LogWarnF(EC_Init, "%s: max. horizontal field of view for FSpace Sensor+ is 270deg. Value is limited to 270deg",
                 who);
        s.alpha = 2.35619442;
    } else if (!s.PlusActive && alphaDeg > 180) {
        LogWarnF(EC_Init, "%s: max. horizontal field of view is 180deg. Value is limited to 180deg", who);
        s.alpha = 1.57079628;
    } else {
        s.alpha = alphaDeg * 0.008726646;
    }
    return true;
}

bool aperture(tFSpaceSensor &s, double thetaDeg, int slot)
{
    const char *who = fspace::msgName(slot);
    if (!(thetaDeg > 0)) {
        LogErrF(EC_Init, "%s: vertical aperture must have a positive non-zero value", who);
        return false;
    }
    if (s.PlusActive && thetaDeg > 90) {
        LogWarnF(EC_Init, "%s: max. vertical aperture forfreespace sensor plus is 90deg. Value is limited to 90deg",
                 who);
        s.theta = 0.78539814;
    } else if (!s.PlusActive && thetaDeg > 180) {
        LogWarnF(EC_Init, "%s: max. vertical aperture is 180deg. Value is limited to 180deg", who);
        s.theta = 1.57079628;
    } else {
        s.theta = thetaDeg * 0.008726646;
    }
    return true;
}

void setRate(tFSpaceSensor &s, tFSpaceSensorPriv &p, double rate)
{
    sensors::UpdateClock clock;
    clock.setRate(rate);
    s.UpdRate = clock.UpdRate;
    p.nCycUpd = clock.nCycle;
    p.CycleCount = p.nCycUpd - 1;
    p.OffsetCount = 0;
}

// Sensor `slot`, number i of its file; 0 or -1 after the messages.
int readSensor(tInfos *inf, int slot, int i)
{
    tFSpaceSensor &s = FSpaceSensor[slot];
    tFSpaceSensorPriv &p = fspaceSensor[slot];
    const std::string prefix = "Sensor.FSpace." + std::to_string(i);
    const char *who = fspace::msgName(slot);
    if (iGetNamedBdySensor(inf, prefix.c_str(), &s.bs) != 0)
        return -1;
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    // The GPU program serves real runs only, not the first initialisation.
    s.PlusActive = iGetBoolOpt(inf, key(prefix, ".Plus.Active").c_str(), 0) != 0 && SimCore.NotFirstInit ? 1 : 0;
    s.range = iGetDbl(inf, key(prefix, ".range").c_str());
    // A range of 0 makes a blind sensor; a negative one would still let a face that reaches far
    // enough behind the sensor through its range tests, at some distance in some segment.
    if (!(s.range >= 0) || !std::isfinite(s.range)) {
        LogErrF(EC_Init, "%s: sensor range must not be negative", who);
        return -1;
    }
    if (s.range == 0)
        LogWarnF(EC_Init, "%s: sensor range is 0: the sensor sees nothing", who);
    if (!fieldOfView(s, iGetDbl(inf, key(prefix, ".alpha").c_str()), slot))
        return -1;
    if (!aperture(s, iGetDbl(inf, key(prefix, ".theta").c_str()), slot))
        return -1;
    double rot[3] = {0, 0, 0};
    if (sensors::readNumbers(inf, key(prefix, ".rot").c_str(), rot, 3) != 3) {
        if (!iEntryExists(inf, key(prefix, ".rot").c_str()))
            iGetDbl(inf, key(prefix, ".rot").c_str()); // the getter's message for the missing key
        else
            LogErrF(EC_Init, "%s: '%s.rot' needs three angles", who, prefix.c_str());
        return -1;
    }
    for (int k = 0; k < 3; k++)
        s.GridRot[k] = rot[k] * sensors::kDeg2Rad;
    const double maxSegAngle = iGetDblOpt(inf, key(prefix, ".alpha_sgm").c_str(), 30);
    s.nHorSegm = iGetIntOpt(inf, key(prefix, ".nHorSegm").c_str(), 20);
    s.nVerSegm = iGetIntOpt(inf, key(prefix, ".nVerSegm").c_str(), 1);
    if (!(maxSegAngle > 0) || s.nHorSegm < 1 || s.nVerSegm < 1) {
        LogErrF(EC_Init, "%s: the segment angle and the numbers of segments must be positive", who);
        return -1;
    }
    p.MovieTheme = movieTheme(iGetStrOpt(inf, key(prefix, ".movietheme").c_str(), ""));
    setRate(s, p, iGetDblOpt(inf, key(prefix, ".UpdRate").c_str(), 1000));
    p.nCycleOffset = std::max(iGetIntOpt(inf, key(prefix, ".nCycleOffset").c_str(), 0), 0);
    p.ExtMotion = iGetIntOpt(inf, key(prefix, ".ExtMotion").c_str(), 0) != 0 ? 1 : 0;

    if (FSpaceSensor_AllocAndPrepSegmSens(&p.SegmSens, s.GridRot, &s.nHorSegm, s.nVerSegm, 1, who, s.alpha,
                                          maxSegAngle * sensors::kDeg2Rad, s.theta) != 0) {
        LogErrF(EC_Init, "%s: %d x %d segments are more than the %d a sensor can have", who, s.nHorSegm, s.nVerSegm,
                (int)SegmSens_MaxSegm);
        return -1;
    }
    s.nSegm = s.nHorSegm * s.nVerSegm;
    s.Segm = static_cast<tFSpaceSegm *>(calloc((size_t)s.nSegm, sizeof(tFSpaceSegm)));
    if (s.Segm == nullptr) {
        LogErrF(EC_Init, "%s: failed to allocate memory", kWho);
        return -1;
    }
    // Zero until the first update: 0 names no traffic object (their ids lie above the road's).
    return s.PlusActive ? fspace::plusRead(inf, prefix.c_str(), slot) : 0;
}

void publishConfig()
{
    const int n = FSpaceSensorCount;
    sensors::ConfigMsg msg(27, n);
    for (int i = 0; i < n; i++) {
        const tFSpaceSensor &s = FSpaceSensor[i];
        msg.u16((unsigned)s.nHorSegm);
        msg.u16((unsigned)s.nVerSegm);
        for (double v : {s.range, 2 * s.alpha, 2 * s.theta, s.bs.pos[0], s.bs.pos[1], s.bs.pos[2], s.GridRot[0],
                         s.GridRot[1], s.GridRot[2]})
            msg.f32(v);
        msg.u8((unsigned)fspaceSensor[i].MovieTheme);
        msg.u8(sensors::mountByte(s.bs.Frame != nullptr ? s.bs.Frame->MountIdx : 0));
        msg.u8((unsigned)fspaceSensor[i].ExtMotion);
        msg.u8(0);
    }
    for (int i = 0; i < n; i++)
        msg.name(FSpaceSensor[i].bs.Name);
    msg.publish(kWho, (int)msg.bytes().size());
}

// The pose of the sensor now: origin and axes in Fr0, into the grid and the public record.
void pose(tFSpaceSensor &s, tSegmSens &g, const tFSpaceSensorPriv &p)
{
    BdySensor_Calc(&s.bs);
    memcpy(g.FrameMat, s.bs.Frame->Tr2Fr0, sizeof g.FrameMat);
    memcpy(g.t_0, s.bs.Pos_0, sizeof g.t_0);
    if (p.ExtMotion) {
        const double r[3] = {s.rx_ext, s.ry_ext, s.rz_ext}, t[3] = {s.tx_ext, s.ty_ext, s.tz_ext};
        sensors::rotZYX(r, g.ExtMat);
        for (int k = 0; k < 3; k++)
            g.t_0[k] += g.FrameMat[k][0] * t[0] + g.FrameMat[k][1] * t[1] + g.FrameMat[k][2] * t[2];
    }
    sensors::matMul(g.MountMat, g.ExtMat, g.MountExtMat);
    sensors::matMul(g.FrameMat, g.MountExtMat, g.Tr2Fr0);
    memcpy(s.t_0, g.t_0, sizeof s.t_0);
    memcpy(s.Tr2Fr0, g.Tr2Fr0, sizeof s.Tr2Fr0);
}

// Corner K lies behind area A: the line from the origin to it passes through A first.
bool behind(const tObsArea &A, const double o[3], const double K[3])
{
    const double d[3] = {K[0] - o[0], K[1] - o[1], K[2] - o[2]};
    const tEnvelopeFace &f = *A.Area;
    const double den = dot(f.N, d);
    if (den == 0)
        return false;
    const double l = A.nDist / den;
    if (l < 0 || l > 1)
        return false;
    const double X[3] = {o[0] + l * d[0] - f.P[0], o[1] + l * d[1] - f.P[1], o[2] + l * d[2] - f.P[2]};
    const double u = dot(f.E1, X), v = dot(f.E2, X);
    return std::fabs(v) <= f.HalfExt + 1e-10 && u >= -1e-10 && u <= f.Len + 1e-10;
}

bool allBehind(const tObsArea &front, const tObsArea &back, const double o[3])
{
    for (const tObsAreaCorner &k : back.CornerBlk)
        if (!behind(front, o, k.K_0))
            return false;
    return true;
}

// Widened slope bounds of a kept area, for it in front of another.
struct Cone {
    bool bounded;              // the area's slopes bound it
    double yLo, yHi, zLo, zHi; // its slopes widened by the tolerance
};

// false when allBehind(front, back) certainly fails: a corner of back lies outside front's widened
// slopes, and no point behind front can have them.
inline bool mayLieBehind(const Cone &front, const tObsArea &back)
{
    return !front.bounded || !back.Ahead ||
           (back.SlopeY[0] >= front.yLo && back.SlopeY[1] <= front.yHi && back.SlopeZ[0] >= front.zLo &&
            back.SlopeZ[1] <= front.zHi);
}

// The traffic objects the sensors updated in this cycle may see: those within reach of at least
// one of them. Reach is judged once for all against a sphere round the sensors' origins (centre c,
// the farthest origin plus the longest range from it) with a generous margin, so that no object
// any sensor's own range test would keep is left out; the list keeps the traffic's order.
void gatherVisible(const double c[3], double reach)
{
    nVisible = 0;
    for (int k = 0; k < Traffic.nObjs && nVisible < VisibleCap; k++) {
        const tTrafficObj *obj = Traffic_GetByTrfId(k);
        if (obj == nullptr || obj->State == 0 || !(obj->DetectMask & 1) || obj->EnvelopeGlobal == nullptr)
            continue;
        const double d[3] = {obj->t[0] - c[0], obj->t[1] - c[1], obj->t[2] - c[2]};
        const double r = reach + obj->Envelope.Radius;
        // Not a number (a sensor or an object nowhere) keeps the object: its own test decides.
        if (!(dot(d, d) > r * r * (1 + 1e-6) + 1e-6))
            Visible[nVisible++] = obj;
    }
}

// The faces of the traffic objects turned towards the sensor that it may see; their count.
int collectAreas(int slot, const tFSpaceSensor &s, tSegmSens &g)
{
    const double *o = g.t_0;
    int n = 0;
    for (int k = 0; k < nVisible; k++) {
        const tTrafficObj *obj = Visible[k];
        const double R = obj->Envelope.Radius;
        const double d[3] = {obj->t[0] - o[0], obj->t[1] - o[1], obj->t[2] - o[2]};
        if (dot(d, d) > (s.range + R) * (s.range + R) || FSpaceSensor_CheckIfOutsideSensor(&g, d, R) != 0)
            continue;
        for (int f = 0; f < obj->Envelope.nFaces; f++) {
            const tEnvelopeFace &face = obj->EnvelopeGlobal[f];
            const double P[3] = {face.P[0] - o[0], face.P[1] - o[1], face.P[2] - o[2]};
            const double nDist = dot(face.N, P);
            if (nDist > -0.001)
                continue;
            if (n == OAListSize) {
                if (OAListSize == kMaxAreas)
                    Log("%s %d: memory limit for traffic areas reached. Some areas could be ignored.\n", kWho, slot);
                return n;
            }
            tObsArea &a = OAList[n];
            a.ObjId = obj->ObjId;
            a.Area = &face;
            a.Hidden = a.Clamped = 0;
            a.nDist = nDist;
            if (FSpaceSensor_CheckIfEdgesOutsideSensor(&g, &a, s.range) == 0)
                n++;
        }
    }
    return n;
}

void update(int slot)
{
    tFSpaceSensor &s = FSpaceSensor[slot];
    tFSpaceSensorPriv &p = fspaceSensor[slot];
    tSegmSens &g = p.SegmSens;
    const double range2 = s.range * s.range;
    for (int j = 0; j < g.nSegm; j++) {
        g.Segm[j].ObjId = -1;
        g.Segm[j].Dist2 = range2;
    }
    s.TimeStamp = SimCore.Time;
    p.nObsAreas = 0;
    FSpaceSensor_CalcSegmInFr0(&g);

    const int n = collectAreas(slot, s, g);
    p.nObsAreas = n;
    const double *o = g.t_0;
    double coordMax = 0;
    for (int i = 0; i < n; i++)
        if (OAList[i].Ahead)
            coordMax = std::max(coordMax, OAList[i].AheadMost * (1 + FSpaceSensor_GreatestSlope(&OAList[i])));
    const double oMax = std::max({std::fabs(o[0]), std::fabs(o[1]), std::fabs(o[2])});
    for (int i = 0; i < n; i++) {
        const tObsArea &a = OAList[i];
        Cone &c = Cones[i];
        c.bounded = a.Ahead != 0;
        if (!c.bounded)
            continue;
        const double tol = FSpaceSensor_SlopeTol(&a, oMax, coordMax);
        c.yLo = a.SlopeY[0] - tol, c.yHi = a.SlopeY[1] + tol, c.zLo = a.SlopeZ[0] - tol, c.zHi = a.SlopeZ[1] + tol;
    }
    for (int i = 0; i < n; i++) {
        if (OAList[i].Hidden)
            continue;
        for (int j = i + 1; j < n; j++) {
            if (OAList[j].Hidden)
                continue;
            if (mayLieBehind(Cones[i], OAList[j]) && allBehind(OAList[i], OAList[j], o))
                OAList[j].Hidden = 1;
            else if (mayLieBehind(Cones[j], OAList[i]) && allBehind(OAList[j], OAList[i], o))
                OAList[i].Hidden = 1;
        }
    }
    for (int i = 0; i < n; i++)
        if (!OAList[i].Hidden)
            FSpaceSensor_FindNearestPoint(&g, &OAList[i]);

    // Neighbouring segments mostly name the same object: it is looked up once for them. A segment
    // that sees nothing is cleared, unless it is clear already.
    int lastId = -1;
    const tTrafficObj *lastObj = nullptr;
    for (int j = 0; j < s.nSegm; j++) {
        const tSegmSensSegm *gs = j < g.nSegm ? &g.Segm[j] : nullptr;
        if (gs != nullptr && gs->ObjId >= 0 && gs->ObjId != lastId)
            lastId = gs->ObjId, lastObj = Traffic_GetByObjId(gs->ObjId);
        const tTrafficObj *obj = gs != nullptr && gs->ObjId >= 0 ? lastObj : nullptr;
        tFSpaceSegm &r = s.Segm[j];
        if (obj == nullptr) {
            if (r.ObjId != -1) {
                r = tFSpaceSegm{};
                r.ObjId = -1;
            }
            continue;
        }
        r.ObjId = gs->ObjId;
        r.MatId = 0;
        r.nuv[0] = r.nuv[1] = r.nuv[2] = 0;
        r.ds = std::sqrt(gs->Dist2);
        memcpy(r.P_0, gs->P_0, sizeof r.P_0);
        const double d[3] = {r.P_0[0] - o[0], r.P_0[1] - o[1], r.P_0[2] - o[2]};
        toAxes(g.Tr2Fr0, d, r.dsVec);
        r.alpha = std::atan2(r.dsVec[1], r.dsVec[0]);
        // No overflow or underflow to guard against at a sensor's range: a plain root serves.
        r.theta = std::atan2(r.dsVec[2], std::sqrt(r.dsVec[0] * r.dsVec[0] + r.dsVec[1] * r.dsVec[1]));
        const double arm[3] = {r.P_0[0] - obj->t[0], r.P_0[1] - obj->t[1], r.P_0[2] - obj->t[2]};
        double wObj[3], wSens[3];
        cross(obj->omega_0, arm, wObj);
        cross(s.bs.Omega_0, d, wSens);
        double w[3];
        for (int k = 0; k < 3; k++)
            w[k] = obj->v_0[k] + wObj[k] - s.bs.Vel_0[k] - wSens[k];
        toAxes(g.Tr2Fr0, w, r.dvVec);
        r.dv = r.ds > 0 ? dot(w, d) / r.ds : 0;
    }
}

bool tick(tFSpaceSensorPriv &p)
{
    if (p.OffsetCount < p.nCycleOffset) {
        p.OffsetCount++;
        return false;
    }
    if (++p.CycleCount < p.nCycUpd)
        return false;
    p.CycleCount = 0;
    return true;
}

int fail()
{
    FSpaceSensor_Delete();
    return -1;
}

} // namespace

const char *fspace::msgName(int i)
{
    static char buf[64];
    static const char *const files[] = {"Vehicle", "Trailer", "Trailer2"};
    const Origin o = origins != nullptr && i >= 0 && i < FSpaceSensorCountMax ? origins[i] : Origin{0, i};
    snprintf(buf, sizeof buf, "%s %s %d", files[o.file], kWho, o.index);
    return buf;
}

extern "C" {

int FSpaceSensor_Init(void)
{
    FSpaceSensorCount = 0;
    if (!allocate(5))
        return -1;
    fspace::plusReset();
    clearDummies();
    return 0;
}

int FSpaceSensor_New(void)
{
    FSpaceSensor_Delete();
    fspace::plusReset();
    tInfos *files[3] = {SimCore.VehicleInf, SimCore.nTrailer > 0 ? SimCore.TrailerInf : nullptr,
                        SimCore.nTrailer > 1 ? SimCore.Trailer2Inf : nullptr};
    int counts[3] = {0, 0, 0}, total = 0;
    for (int f = 0; f < 3; f++) {
        if (files[f] == nullptr)
            continue;
        counts[f] = iGetCountOpt(files[f], "Sensor.FSpace.N", 0, 1 << 20);
        if (counts[f] < 0)
            return -1;
        total += counts[f];
    }
    if (total == 0)
        return 0;
    // The set-up message counts the sensors in one byte.
    if (sensors::checkSensorCount(kWho, total) != 0)
        return -1;
    int cap = FSpaceSensorCountMax > 0 ? FSpaceSensorCountMax : 5;
    while (cap < total)
        cap *= 2;
    if (cap != FSpaceSensorCountMax && !allocate(cap)) {
        LogErrF(EC_Init, "%s: failed to allocate memory", kWho);
        return -1;
    }
    int slot = 0;
    for (int f = 0; f < 3; f++) {
        for (int i = 0; i < counts[f]; i++, slot++) {
            origins[slot] = Origin{f, i};
            FSpaceSensorCount = slot + 1;
            if (readSensor(files[f], slot, i) != 0)
                return fail();
        }
    }
    int faces = 0;
    for (int k = 0; k < Traffic.nObjs && faces < kMaxAreas; k++) {
        const tTrafficObj *obj = Traffic_GetByTrfId(k);
        faces += obj != nullptr ? obj->Envelope.nFaces : 0;
    }
    OAListSize = std::min(faces, kMaxAreas);
    if (OAListSize > 0) {
        OAList = static_cast<tObsArea *>(calloc((size_t)OAListSize, sizeof(tObsArea)));
        Cones = static_cast<Cone *>(calloc((size_t)OAListSize, sizeof(Cone)));
        if (OAList == nullptr || Cones == nullptr) {
            OAListSize = 0;
            LogErrF(EC_Init, "%s: Failed to allocate memory for traffic object areas", fspace::msgName(slot - 1));
            return fail();
        }
    }
    Visible = static_cast<const tTrafficObj **>(calloc((size_t)std::max(Traffic.nObjs, 1), sizeof *Visible));
    if (Visible == nullptr) {
        LogErrF(EC_Init, "%s: Failed to allocate memory for traffic object areas", fspace::msgName(slot - 1));
        return fail();
    }
    VisibleCap = Traffic.nObjs;
    nVisible = -1; // not gathered in this run yet
    nObsAreasDeclared = SimCore_AddQuantsSelected(kWho) != 0;
    for (int i = 0; i < FSpaceSensorCount; i++)
        declQuants(i, false);
    declared = true;
    fspace::plusSetUp();
    publishConfig();
    return 0;
}

int FSpaceSensor_Calc(double)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    // First every due sensor's pose, then the objects within reach of the standard ones, then
    // their updates.
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double range = 0;
    bool any = false, finite = true;
    for (int i = 0; i < FSpaceSensorCount; i++) {
        tFSpaceSensor &s = FSpaceSensor[i];
        tFSpaceSensorPriv &p = fspaceSensor[i];
        p.Due = 0;
        if (!s.PlusActive && Traffic.nObjs == 0)
            continue;
        if (!tick(p))
            continue;
        p.Due = 1;
        pose(s, p.SegmSens, p);
        if (s.PlusActive && p.GpuInst != nullptr)
            continue;
        any = true;
        range = std::max(range, s.range);
        for (int k = 0; k < 3; k++) {
            const double x = p.SegmSens.t_0[k];
            finite = finite && std::isfinite(x);
            lo[k] = std::min(lo[k], x);
            hi[k] = std::max(hi[k], x);
        }
    }
    if (any) {
        // A sensor nowhere keeps every object, as its own test would.
        const double c[3] = {0.5 * (lo[0] + hi[0]), 0.5 * (lo[1] + hi[1]), 0.5 * (lo[2] + hi[2])};
        const double half[3] = {0.5 * (hi[0] - lo[0]), 0.5 * (hi[1] - lo[1]), 0.5 * (hi[2] - lo[2])};
        gatherVisible(c, finite ? std::sqrt(dot(half, half)) + range : INFINITY);
    }
    for (int i = 0; i < FSpaceSensorCount; i++) {
        tFSpaceSensor &s = FSpaceSensor[i];
        tFSpaceSensorPriv &p = fspaceSensor[i];
        if (!p.Due)
            continue;
        if (s.PlusActive && p.GpuInst != nullptr)
            fspace::plusUpdate(i);
        else
            update(i);
    }
    return 0;
}

void FSpaceSensor_Delete(void)
{
    if (declared)
        for (int i = 0; i < FSpaceSensorCount; i++)
            declQuants(i, true);
    declared = false;
    for (int i = 0; i < FSpaceSensorCountMax; i++) {
        FSpaceSensor_DeleteSegmSens(&fspaceSensor[i].SegmSens);
        free(FSpaceSensor[i].Segm);
        memset(static_cast<void *>(&FSpaceSensor[i]), 0, sizeof FSpaceSensor[i]);
        memset(static_cast<void *>(&fspaceSensor[i]), 0, sizeof fspaceSensor[i]);
        origins[i] = Origin{};
    }
    FSpaceSensorCount = 0;
    free(OAList);
    OAList = nullptr;
    free(Cones);
    Cones = nullptr;
    OAListSize = 0;
    free(Visible);
    Visible = nullptr;
    nVisible = -1;
    VisibleCap = 0;
}

int FSpaceSensor_Cleanup(void)
{
    FSpaceSensor_Delete();
    free(FSpaceSensor);
    free(fspaceSensor);
    free(origins);
    FSpaceSensor = nullptr;
    fspaceSensor = nullptr;
    origins = nullptr;
    FSpaceSensorCountMax = 0;
    fspace::plusReset();
    return 0;
}

int FSpaceSensor_FindIndexForName(const char *name)
{
    for (int i = 0; name != nullptr && i < FSpaceSensorCount; i++)
        if (strcmp(FSpaceSensor[i].bs.Name, name) == 0)
            return i;
    return -1;
}

} // extern "C"
