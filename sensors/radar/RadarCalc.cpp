// RadarCalc.cpp — the radars' detection: on each sensor's cycle the traffic objects in range as
// boxes, their motion with measurement noise, groups the radar cannot separate, the fractions of
// each hidden by others, RCS, signal, SNR and detection probability, existence and obstacle
// probabilities, sizes and the lanes beside the sensor; then the output list in stable slots after
// the latency. One random generator serves every radar, so that a seed reproduces a run.
#include "RadarSensorPriv.h"

#include "Sensors.h"

#include "LinMap.h"
#include "LinMap2D.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// An output slot takes the tail of an object record from ObjId on as it stands.
static_assert(offsetof(tRadObj, RelCourseAngle) - offsetof(tRadObj, ObjId) == offsetof(tRadOL, RelCourseAngle));
static_assert(offsetof(tRadObj, MeasStat) - offsetof(tRadObj, ObjId) == offsetof(tRadOL, MeasStat));
static_assert(offsetof(tRadObj, Elevation_OL) - offsetof(tRadObj, ObjId) == offsetof(tRadOL, Elevation));
static_assert(offsetof(tRadObj, ObjId) % alignof(tRadOL) == 0);

namespace {

// Starting value for the searches for a smallest or largest number, where the first real value
// replaces it.
constexpr double kFar = 1e99;
// Linear RCS values at or below 0 m^2 (an extrapolated table) and distances at the sensor have no
// logarithm: they are taken at these floors.
constexpr double kMinRcsM2 = 1e-20;
// Keeps the logarithm of the distance finite in the signal equation.
constexpr double kMinDist = 1e-3;

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Multiplies by the transpose of R, whose columns are the axes' directions in Fr0. This turns a
// vector given in Fr0 into components along those axes without inverting a matrix.
inline void toAxes(const double R[3][3], const double v[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = R[0][k] * v[0] + R[1][k] * v[1] + R[2][k] * v[2];
}

// Object axes to Fr0 (row-major rotation), plus the object's position.
inline void objToFr0(const tTrafficObj &T, const double c[3], double out[3])
{
    for (int r = 0; r < 3; r++)
        out[r] = T.t[r] + T.Mat[3 * r] * c[0] + T.Mat[3 * r + 1] * c[1] + T.Mat[3 * r + 2] * c[2];
}

// below: a point straight below or above this one, whose azimuth it takes when its x and y are
// the same (an upright box seen by a level sensor): the same arguments give the same atan2.
void setPoint(tRadPnt &p, const double X[3], const tRadarSensor &s, const tRadPnt *below = nullptr)
{
    // A point is kept twice: X, Y, Z in Fr0 and x, y, z in the sensor's axes. The angles come from
    // the second set.
    p.X = X[0], p.Y = X[1], p.Z = X[2];
    const double d[3] = {X[0] - s.bs.Pos_0[0], X[1] - s.bs.Pos_0[1], X[2] - s.bs.Pos_0[2]};
    double v[3];
    toAxes(s.Tr2Fr0, d, v);
    p.x = v[0], p.y = v[1], p.z = v[2];
    p.azimuth = below != nullptr && below->x == v[0] && below->y == v[1] ? below->azimuth : std::atan2(v[1], v[0]);
    double len = std::sqrt(dot(v, v));
    // A point exactly at the sensor would give 0 / 0; with length 1 its elevation becomes 0.
    if (len == 0)
        len = 1;
    p.elevation = std::asin(std::clamp(v[2] / len, -1.0, 1.0));
}

// What the steps of one cycle share. An object's index in Objs is also its traffic id and selects
// its filter block, so filters() and traffic() need a pointer into Objs itself and not one to a
// copy: Objs + 3 gives traffic object 3 and the block from Filters + 3 * RadFilter_PerObj.
struct Ctx {
    tRadarSensor &s;
    tRadarSensorPriv &p;
    tRadObj *list(int k) const { return p.ObjList[k]; }
    tRadFilter *filters(const tRadObj *o) const { return p.Filters + (o - s.Objs) * RadFilter_PerObj; }
    const tTrafficObj *traffic(const tRadObj *o) const { return Traffic_GetByTrfId((int)(o - s.Objs)); }
};

// Frees the object's place in the output list; -1 marks a free table entry as well as an object
// without a slot. Calling it again for the same object does nothing more.
void releaseSlot(Ctx &c, tRadObj &o)
{
    if (o.Slot >= 0 && o.Slot < c.s.MaxNumObj)
        c.p.SlotTable[o.Slot] = -1;
    o.Slot = -1;
}

void deactivate(Ctx &c, tRadObj &o)
{
    o.Active = 0;
    o.DynProp = 0;
    releaseSlot(c, o);
}

// Runs for an object in view that is not active, so also again in the next cycle for one dropped
// as a group member. The four extremes point into the object's own corners and must be set before
// extremes() reads through them.
void initNewObject(tRadObj &o)
{
    o.MaxAz = o.MinAz = o.MinEl = o.MaxEl = &o.Corner[0];
    switch (o.RCSClass) {
    case 0:
    case 1:
    case 6:
    case 7:
    case 8: o.ProbExist = 3; break;
    case 2:
    case 3:
    case 4: o.ProbExist = 4; break;
    default: break;
    }
    // sensorCycle() turns this 0 into 1 in the same cycle, which marks the first measurement.
    o.MeasStat = 0;
}

// The objects this cycle looks at: those in view and the active ones that left it.
void prepareList(Ctx &c)
{
    tRadarSensor &s = c.s;
    tRadarSensorPriv &p = c.p;
    p.ListLen = 0;
    const int n = std::min(p.ListCap, Traffic.nObjs);
    const double *pos = s.bs.Pos_0;
    for (int t = 0; t < n; t++) {
        tRadObj &o = s.Objs[t];
        const tTrafficObj *T = Traffic_GetByTrfId(t);
        if (T == nullptr || o.RCSClass == -1 || (T->DetectMask & 1) == 0)
            continue;
        // The range is tested at the object's origin, the azimuth further down at the centre half
        // a length ahead of it.
        const double d[3] = {T->t[0] - pos[0], T->t[1] - pos[1], T->t[2] - pos[2]};
        const double len = std::sqrt(dot(d, d));
        bool inView = false;
        if (std::fabs(d[0]) <= s.Range_max && std::fabs(d[1]) <= s.Range_max && std::fabs(d[2]) <= s.Range_max &&
            len <= s.Range_max && len >= s.Range_min) {
            const double centre[3] = {T->Length / 2, 0, 0};
            double X[3];
            objToFr0(*T, centre, X);
            setPoint(o.Ref, X, s);
            // The half plane in front of the sensor, 90 degrees to either side.
            inView = std::fabs(o.Ref.azimuth) <= M_PI / 2;
        }
        o.InView = inView;
        tRadFilter *block = p.Filters + t * RadFilter_PerObj;
        if (!inView && o.Active) {
            // Out of range but still listed: its centre for the motion all the same.
            const double centre[3] = {T->Length / 2, 0, 0};
            double X[3];
            objToFr0(*T, centre, X);
            setPoint(o.Ref, X, s);
        }
        if (inView && !o.Active)
            initNewObject(o);
        if (!inView && !o.Active) {
            // Clears the filters while the object is away, so that its old RCS samples do not
            // enter the average when it comes back.
            radar::restartFilters(block);
            deactivate(c, o);
            continue;
        }
        // FilterList runs parallel to ObjList: entry k of both belongs to the same object.
        // finish() restores this after sorting.
        p.FilterList[p.ListLen] = block;
        p.ObjList[p.ListLen++] = &o;
    }
}

// The eight corners of every listed object (their centres came with the list).
void corners(Ctx &c)
{
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        const tTrafficObj *T = c.traffic(&o);
        if (T == nullptr)
            continue;
        const double l = T->Length, hw = T->Width / 2, hh = T->Height / 2;
        // The origin lies in the middle of the rear face, so x runs from 0 to the length. Corners
        // 0 to 3 go round the bottom and corner i + 4 lies above corner i; setPoint() below as
        // well as obstacle() and sizes(), which read the first four as the footprint, depend on
        // this order.
        const double box[8][3] = {{0, -hw, -hh}, {0, hw, -hh}, {l, hw, -hh}, {l, -hw, -hh},
                                  {0, -hw, hh},  {0, hw, hh},  {l, hw, hh},  {l, -hw, hh}};
        double X[3];
        for (int i = 0; i < 8; i++) {
            objToFr0(*T, box[i], X);
            setPoint(o.Corner[i], X, c.s, i >= 4 ? &o.Corner[i - 4] : nullptr);
        }
    }
}

void motion(Ctx &c)
{
    const tRadarSensor &s = c.s;
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        const tTrafficObj *T = c.traffic(&o);
        if (T == nullptr)
            continue;
        // The object stays in this cycle's list, but with InView at 0 the measuring, occlusion and
        // signal steps pass it by and its detection probability becomes 0.
        if (T->State == 0) {
            o.Active = 0;
            o.InView = 0;
            radar::restartFilters(c.filters(&o));
            continue;
        }
        // Has to be saved before RelVel is overwritten: measure() takes the acceleration from the
        // difference of the two.
        o.VrelXPrev = o.RelVel[0];
        o.RelPos[0] = o.Ref.x, o.RelPos[1] = o.Ref.y, o.RelPos[2] = o.Ref.z;
        o.Distance = std::sqrt(dot(o.RelPos, o.RelPos));
        const double half[3] = {T->Length / 2, 0, 0};
        double q[3], wq[3], r[3], wr[3], w[3], rv[3];
        for (int i = 0; i < 3; i++)
            q[i] = T->Mat[3 * i] * half[0];
        // The centre's velocity is that of the origin plus omega x q, with q the lever from the
        // origin to the centre. The lever lies along the object's x axis, so the first column of
        // its matrix is enough.
        cross(T->omega_0, q, wq);
        const double refX[3] = {o.Ref.X, o.Ref.Y, o.Ref.Z};
        for (int i = 0; i < 3; i++) {
            o.RefVel_0[i] = T->v_0[i] + wq[i];
            r[i] = refX[i] - s.bs.Pos_0[i];
        }
        cross(s.bs.Omega_0, r, wr);
        for (int i = 0; i < 3; i++) {
            // w is the velocity as seen in the sensor's turning axes, hence without the part its
            // own rotation causes; rv leaves that part in. For the range rate this makes no
            // difference, as omega x r is perpendicular to r.
            w[i] = o.RefVel_0[i] - s.bs.Vel_0[i] - wr[i];
            rv[i] = o.RefVel_0[i] - s.bs.Vel_0[i];
        }
        toAxes(s.Tr2Fr0, w, o.RelVel);
        // Positive when the distance grows: an object straight ahead at 15 m/s, with the sensor
        // following at 20 m/s, gives -5 m/s.
        o.RangeRate = o.Distance > 0 ? dot(r, rv) / o.Distance : 0;
        o.Azimuth = std::atan2(o.RelPos[1], o.RelPos[0]);
        o.Elevation = std::atan2(o.RelPos[2], std::hypot(o.RelPos[0], o.RelPos[1]));
        double vs[3];
        toAxes(s.Tr2Fr0, o.RefVel_0, vs);
        // The direction of the object's own velocity in Fr0, not of the relative one, expressed in
        // the sensor's axes.
        o.RelCourseAngle = radar::reducePrecisionNormal(std::atan2(vs[1], vs[0]), 0.02);
    }
}

void measure(Ctx &c)
{
    const tRadarSensor &s = c.s;
    const double now = SimCore.Time;
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        const tTrafficObj *T = c.traffic(&o);
        if (!o.InView || T == nullptr)
            continue;
        const double toSensor[3] = {s.bs.Pos_0[0] - o.Ref.X, s.bs.Pos_0[1] - o.Ref.Y, s.bs.Pos_0[2] - o.Ref.Z};
        double v[3];
        // The direction from the object to the sensor in the object's axes, again by the
        // transposed matrix. An incidence azimuth of 0 means the radar looks at its front, pi or
        // -pi at its rear; the RCS map is read at this angle.
        for (int i = 0; i < 3; i++)
            v[i] = T->Mat[i] * toSensor[0] + T->Mat[3 + i] * toSensor[1] + T->Mat[6 + i] * toSensor[2];
        const double len = std::sqrt(dot(v, v));
        o.IncAzimuth = std::atan2(v[1], v[0]);
        o.IncElevation = len > 0 ? M_PI / 2 - std::acos(std::clamp(v[2] / len, -1.0, 1.0)) : 0;
        tRadFilter *block = c.filters(&o);
        // The calls from here on draw from the shared random generator. Changing their order or
        // number gives another run for the same seed.
        o.AzimuthNoise = radar::reducePrecisionNormal(o.Azimuth, s.AccuracyAzimuth);
        o.Elevation_OL = o.Elevation;
        o.Dist = radar::reducePrecisionNormal(o.Distance, s.AccuracyDistance);
        o.DistZ = std::sin(o.Elevation_OL) * o.Dist;
        // Filters 1 to 4 hold the slowly varying errors of these four values and filter 0 the RCS
        // average. Two values must not share an index, or they would advance each other's state.
        o.DistX = radar::filterGradient(block, 1, o.ObjId, o.RelPos[0], s.AccuracyDistance);
        o.DistY = radar::filterGradient(block, 2, o.ObjId, o.RelPos[1], s.AccuracyDistance);
        o.Vrel = radar::reducePrecisionNormal(o.RangeRate, s.AccuracySpeed);
        o.VrelX = radar::filterGradient(block, 3, o.ObjId, o.RelVel[0], s.AccuracySpeed);
        o.VrelY = radar::filterGradient(block, 4, o.ObjId, o.RelVel[1], s.AccuracySpeed);
        // CycleTime is in milliseconds, dt in seconds. With a CycleTime of 50, a dt of 0.05 s
        // gives an acceleration, while 0.1 s means a cycle was left out, and VrelXPrev is then no
        // basis for a difference.
        const double dt = now - o.TimeLastMeas;
        if (1000 * dt - c.p.CycleTime > 1e-9 || !(dt > 0))
            o.ArelX = 0; // a gap since the last measurement, or none at all (the first cycle at 0 s)
        else
            o.ArelX = radar::reducePrecisionNormal((o.RelVel[0] - o.VrelXPrev) / dt, s.AccuracySpeed);
        o.TimeLastMeas = now;
    }
}

// Collects objects closer than the separation limits in azimuth, distance and speed alike, judged
// by the noisy values. Each is compared with the leader and not with the last member: with
// SepDistance 2 and distances 10, 11.5 and 13, the second joins the first, but the third is 3 away
// from the leader and stays out.
void groups(Ctx &c)
{
    const tRadarSensor &s = c.s;
    const int n = c.p.ListLen;
    for (int k = 0; k < n; k++) {
        c.list(k)->GroupId = -1;
        c.list(k)->NextInGroup = nullptr;
    }
    for (int i = 0; i < n; i++) {
        tRadObj &lead = *c.list(i);
        if (lead.GroupId != -1)
            continue;
        tRadObj *tail = &lead;
        for (int j = i + 1; j < n; j++) {
            tRadObj &o = *c.list(j);
            if (o.GroupId != -1 || !(std::fabs(o.AzimuthNoise - lead.AzimuthNoise) < s.SepAzimuth) ||
                !(std::fabs(o.Dist - lead.Dist) < s.SepDistance) || !(std::fabs(o.Vrel - lead.Vrel) < s.SepSpeed))
                continue;
            // The leader gets its id as group id only with the first partner, so an object on its
            // own keeps -1 and is neither leader nor member.
            lead.GroupId = o.GroupId = lead.ObjId;
            tail->NextInGroup = &o;
            tail = &o;
        }
    }
}

inline bool isLeader(const tRadObj &o)
{
    return o.GroupId >= 0 && o.GroupId == o.ObjId && o.NextInGroup != nullptr;
}

inline bool isMember(const tRadObj &o)
{
    return o.GroupId >= 0 && o.GroupId != o.ObjId;
}

// The side of the line through A and B in the sensor's x-y plane that P lies on: negative on the
// sensor's side. Only the sign is used, so the distance is not divided by |AB|.
double lineDist(const tRadPnt &P, const tRadPnt &A, const tRadPnt &B)
{
    // Example: A = (10, 1) and B = (10, -1) give -20 for the sensor at (0, 0) and +20 for a point
    // at (20, 0). Swapping A and B turns the sign, so the callers pass the end with the larger
    // azimuth first.
    return (A.y - B.y) * P.x + (B.x - A.x) * P.y + A.x * B.y - B.x * A.y;
}

// p is hidden by q.
bool hides(const tRadObj &p, const tRadObj &q)
{
    // Without a common azimuth neither can cover the other.
    if (q.MinAz->azimuth > p.MaxAz->azimuth || q.MaxAz->azimuth < p.MinAz->azimuth)
        return false;
    // Both ends of p before q's line: p is in front. Both behind it: p is hidden. If the line
    // passes between them, the question is turned round: q hides p when both of q's ends lie on
    // the sensor's side of p's line.
    const double d1 = lineDist(*p.MaxAz, *q.MaxAz, *q.MinAz), d2 = lineDist(*p.MinAz, *q.MaxAz, *q.MinAz);
    if (d1 < 0 && d2 < 0)
        return false;
    if (d1 > 0 && d2 > 0)
        return true;
    const double e1 = lineDist(*q.MaxAz, *p.MaxAz, *p.MinAz), e2 = lineDist(*q.MinAz, *p.MaxAz, *p.MinAz);
    return e1 < 0 && e2 < 0;
}

void extremes(tRadObj &o)
{
    // The pointers may still name last cycle's corners. That does no harm, since their angles have
    // been renewed by corners() and the loop compares every corner with them.
    for (tRadPnt &k : o.Corner) {
        if (k.azimuth > o.MaxAz->azimuth)
            o.MaxAz = &k;
        if (k.azimuth < o.MinAz->azimuth)
            o.MinAz = &k;
        if (k.elevation < o.MinEl->elevation)
            o.MinEl = &k;
        if (k.elevation > o.MaxEl->elevation)
            o.MaxEl = &k;
    }
}

inline double overlap(double lo1, double hi1, double lo2, double hi2)
{
    // Negative when the intervals lie apart, by the size of the gap.
    return std::min(hi1, hi2) - std::max(lo1, lo2);
}

void occlusion(Ctx &c)
{
    const int n = c.p.ListLen;
    tRadOccl *occl = c.p.Occl;
    int m = 0;
    // This pass must finish before any pair is compared, because hides() reads the extreme corners
    // of both objects.
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!o.InView)
            continue;
        extremes(o);
        const tTrafficObj *T = c.traffic(&o);
        occl[m++] = {
            &o, o.MinAz->azimuth, o.MaxAz->azimuth, o.MinEl->elevation, o.MaxEl->elevation, T != nullptr ? T->zOff : 0};
    }
    double lowest = 1000000, a = 0;
    for (int i = 0; i < m; i++) {
        const tRadOccl &P = occl[i];
        tRadObj &p = *P.Obj;
        // L and U start at the object's opposite edges, so that without a hider the span below
        // comes out negative and is cut to 0. Example: an object from 0 to 10 and a hider from -5
        // to 4 give L = 4 and U = -5, so (4 - 0) / 10 = 0.4 is hidden. Several hiders count as one
        // span from the lowest edge to the highest.
        double L = P.MinAz, U = P.MaxAz, Le = P.MinEl, Ue = P.MaxEl;
        for (int j = 0; j < m; j++) {
            const tRadOccl &Q = occl[j];
            // The first test of hides(), here on the copied angles.
            if (j == i || Q.MinAz > P.MaxAz || Q.MaxAz < P.MinAz || !hides(p, *Q.Obj))
                continue;
            if (Q.zOff < lowest)
                lowest = a = Q.zOff;
            // A hider moves the azimuth limits only if it also covers more than a tenth of the
            // object's height in angle, and the elevation limits only if it covers more than a
            // tenth of the width.
            if (overlap(P.MinEl, P.MaxEl, Q.MinEl, Q.MaxEl) > 0.1 * (P.MaxEl - P.MinEl)) {
                L = std::max(L, Q.MaxAz);
                U = std::min(U, Q.MinAz);
            }
            if (overlap(P.MinAz, P.MaxAz, Q.MinAz, Q.MaxAz) > 0.1 * (P.MaxAz - P.MinAz)) {
                Le = std::max(Le, Q.MaxEl);
                Ue = std::min(Ue, Q.MinEl);
            }
        }
        // Takes a little off the hidden share in azimuth: a = 0.3 gives the factor 1 - 0.1 * 0.3 =
        // 0.97 and a = 2 gives 0.98, while below 0.1 and from 2.5 on nothing is taken off.
        const double k = a < 0.1 ? 0 : a < 0.5 ? 0.1 : a < 2.5 ? 0.01 : 0;
        // An object seen edge-on spans no angle: nothing of it can be hidden.
        const double azExt = P.MaxAz - P.MinAz, elExt = P.MaxEl - P.MinEl;
        p.HiddenAz = azExt > 0 ? (std::min(P.MaxAz, L) - std::max(P.MinAz, U)) / azExt * (1 - k * a) : 0;
        p.HiddenEl = elExt > 0 ? (std::min(P.MaxEl, Le) - std::max(P.MinEl, Ue)) / elExt : 0;
        p.HiddenAz = std::max(p.HiddenAz, 0.0);
        p.HiddenEl = std::max(p.HiddenEl, 0.0);
    }
}

void rcsAndSignal(Ctx &c)
{
    const tRadarSensor &s = c.s;
    const int n = c.p.ListLen;
    const double lambdaTerm = 10 * std::log10(c.p.WaveLength * c.p.WaveLength / 1984.4017075391882);
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!o.InView)
            continue;
        o.Gain = s.GainMap != nullptr ? LM2DEval(s.GainMap, o.Azimuth, o.Elevation) : 0;
        double rcs = 0;
        if (o.RCSClass >= 0 && o.RCSClass < RCS_nClasses && RCSMaps[o.RCSClass].map != nullptr) {
            const tRCSMap &m = RCSMaps[o.RCSClass];
            const double v = LMEval(m.map, o.IncAzimuth);
            // Type 1 maps are used as read and type 2 maps halved; the values of other types are
            // linear and are converted to dB here.
            rcs = m.type == 1 ? v : m.type == 2 ? v / 2 : 10 * std::log10(std::max(v, kMinRcsM2));
        }
        // The fluctuation is added before the moving average, so that the average smooths it over
        // the cycles.
        rcs = radar::reducePrecisionRayleigh(rcs);
        rcs = radar::filterMovAverage(c.filters(&o), 0, o.ObjId, rcs);
        // f is the visible part of the object's face: hidden 0.5 in azimuth and 1 in elevation
        // leaves 0.5, which costs 6 dB. Fully hidden, f would be 0 and its logarithm minus
        // infinity; the small value gives about -180 dB instead.
        double f = 1 - o.HiddenAz * o.HiddenEl;
        if (std::fabs(f) < 1e-9)
            f = 9.999999717180685e-10;
        o.RCS = rcs + 20 * std::log10(f);
    }
    // A loop of its own, as the members' RCS has to be complete first. Powers are added in linear
    // terms: two objects of 10 dB each make about 13 dB. The members keep their own values.
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!isLeader(o))
            continue;
        for (const tRadObj *m = o.NextInGroup; m != nullptr; m = m->NextInGroup)
            o.RCS = 10 * std::log10(std::pow(10, o.RCS / 10) + std::pow(10, m->RCS / 10));
    }
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!o.InView) {
            o.ProbDetect = 0;
            continue;
        }
        // Counted for the way there and back, with AtmDamping per kilometre and Dist in metres:
        // damping 10 over 100 m gives -2 dB.
        o.AtmAtt = -s.AtmDamping * o.Dist * 0.002;
        // The radar equation in dB. The gain counts twice, for sending and receiving, and the
        // power falls with the fourth power of the distance: twice as far costs about 12 dB.
        o.SignalStrength = (s.TransmitPower - 30) + 2 * o.Gain + lambdaTerm + o.RCS - s.SystemLosses -
                           40 * std::log10(std::max(o.Dist, kMinDist)) + o.AtmAtt;
        o.SNR = o.SignalStrength - s.NoiseLevel;
        // Lies between 0 and 1 and is 0.5 where the root of half the linear SNR equals the
        // threshold.
        o.ProbDetect = 0.5 * std::erfc(s.DetectThreshold - std::sqrt(std::pow(10, o.SNR / 10) * 0.5));
    }
}

void dynamicsAndExistence(Ctx &c)
{
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        if (o.InView) {
            // 1 stays as long as no relative motion above 0.1 has been seen since the object was
            // listed. After 3 or 4 a standstill gives 2, so the state depends on the object's
            // past.
            if (o.DynProp == 0)
                o.DynProp = 1;
            if (o.VrelX > 0.1)
                o.DynProp = 3;
            else if (o.VrelX < -0.1)
                o.DynProp = 4;
            else if (o.DynProp != 1)
                o.DynProp = 2;
        }
        // A counter from 0 to 7: one up per detection, one down per miss, but straight to 0 when
        // the first measurement fails. An object at 7 thus survives six misses in a row, and
        // finish() drops it at the seventh.
        if (o.ProbDetect > c.s.ProbDetectMin)
            o.ProbExist = std::min(o.ProbExist + 1, 7);
        else
            o.ProbExist = o.MeasStat == 1 ? 0 : std::max(o.ProbExist - 1, 0);
    }
}

void obstacle(Ctx &c)
{
    const tRadarSensor &s = c.s;
    const double vx = s.bs.Vel_0[0], vy = s.bs.Vel_0[1], ax = s.bs.Acc_0[0], ay = s.bs.Acc_0[1];
    const double v = std::hypot(vx, vy);
    // Standing, the path has no direction of its own: the sensor's heading stands in for it.
    double ux = s.Tr2Fr0[0][0], uy = s.Tr2Fr0[1][0];
    double aLat = 0;
    if (v > 0) {
        ux = vx / v, uy = vy / v;
        aLat = (vx * ay - vy * ax) / v;
    } else {
        const double h = std::hypot(ux, uy);
        ux = h > 0 ? ux / h : 0, uy = h > 0 ? uy / h : 0;
    }
    // Radius of the path from speed and lateral acceleration, positive for a left turn: 20 m/s
    // with 2 m/s^2 gives 200 m. The tiny term avoids a division by zero when driving straight,
    // where the radius becomes huge instead.
    const double R = v * v >= 1 ? v * v / (aLat + (aLat < 0 ? -1e-7 : 1e-7)) : 1;
    // The turning centre lies at right angles to the direction of travel, R to the left, or to the
    // right when R is negative.
    const double centre0[3] = {-R * uy, R * ux, 0};
    double cs[3];
    toAxes(s.Tr2Fr0, centre0, cs);
    // The outer skin holds the left side's y second and the right side's fifth.
    const double upper = Vehicle.Cfg.OuterSkin[1] + R + 0.3, lower = Vehicle.Cfg.OuterSkin[4] + R - 0.3;
    // Gives the corner distances the same sign as R, so that a point on the path has the value R
    // in either turn and can be compared with the limits around R.
    const double sign = aLat < 0 ? -1 : 1;
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        if (!o.InView)
            continue;
        double sMin = kFar, sMax = -kFar;
        for (int i = 0; i < 4; i++) {
            const double d = sign * std::hypot(o.Corner[i].x - cs[0], o.Corner[i].y - cs[1]);
            sMin = std::min(sMin, d);
            sMax = std::max(sMax, d);
        }
        // 1 when the footprint reaches into the driven corridor, otherwise falling with the gap:
        // 0.4 m beside it gives 0.6, and from 1 m on 0.
        o.ProbObst = sMin > upper || sMax < lower
                         ? std::max(0.0, 1 - std::min(std::fabs(upper - sMin), std::fabs(lower - sMax)))
                         : 1;
    }
    // The leader stands for its whole group in the output, so it takes the highest value among
    // them.
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        if (isLeader(o))
            for (const tRadObj *m = o.NextInGroup; m != nullptr; m = m->NextInGroup)
                o.ProbObst = std::max(o.ProbObst, m->ProbObst);
    }
}

// Returns the number of bounds not above l: 4.5 m gives 4, exactly 0 gives 1, a negative length 0
// and anything from 20 m on 7.
int lengthClass(double l)
{
    static const double bounds[] = {0, 0.5, 2, 4, 6, 10, 20};
    int k = 0;
    while (k < 7 && !(l < bounds[k]))
        k++;
    return k;
}

int widthClass(double w)
{
    static const double bounds[] = {0, 0.5, 1, 2, 3, 4, 6};
    int k = 0;
    while (k < 7 && !(w < bounds[k]))
        k++;
    return k;
}

void sizes(Ctx &c)
{
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        if (!o.InView)
            continue;
        // The footprint's extent along the sensor's axes. This pass has to be complete before the
        // next, where a leader reads the boxes of its members.
        o.xMin = o.yMin = kFar;
        o.xMax = o.yMax = -kFar;
        for (int i = 0; i < 4; i++) {
            o.xMin = std::min(o.xMin, o.Corner[i].x);
            o.xMax = std::max(o.xMax, o.Corner[i].x);
            o.yMin = std::min(o.yMin, o.Corner[i].y);
            o.yMax = std::max(o.yMax, o.Corner[i].y);
        }
    }
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        const tTrafficObj *T = c.traffic(&o);
        o.Length = T != nullptr ? T->Length : 0;
        o.Width = T != nullptr ? T->Width : 0;
        if (isLeader(o)) {
            for (const tRadObj *m = o.NextInGroup; m != nullptr; m = m->NextInGroup) {
                o.xMin = std::min(o.xMin, m->xMin);
                o.xMax = std::max(o.xMax, m->xMax);
                o.yMin = std::min(o.yMin, m->yMin);
                o.yMax = std::max(o.yMax, m->yMax);
                o.DistX = (o.DistX + m->DistX) / 2;
                o.DistY = (o.DistY + m->DistY) / 2;
            }
            // A group moving mainly sideways has its length along the sensor's y axis, so the two
            // extents change places. The margin of 3 keeps the usual assignment for slow groups.
            const bool across = std::fabs(o.VrelX) + 3 < std::fabs(o.VrelY);
            o.Length = across ? o.yMax - o.yMin : o.xMax - o.xMin;
            o.Width = across ? o.xMax - o.xMin : o.yMax - o.yMin;
        }
        // The classes are taken before the noise is added, so that they do not flicker at a bound.
        // The noise itself stays within 5 percent of the size.
        o.LengthClass = lengthClass(o.Length);
        o.WidthClass = widthClass(o.Width);
        o.Length = std::fabs(radar::reducePrecisionNormal(o.Length, 0.05 * o.Length));
        o.Width = std::fabs(radar::reducePrecisionNormal(o.Width, 0.05 * o.Width));
    }
}

void lanes(Ctx &c)
{
    tRadarSensor &s = c.s;
    s.nLanesL = s.nLanesR = 0;
    if (c.p.Eval == nullptr)
        return;
    tRoadLaneEvalPos in{};
    in.xyz[0] = s.bs.Pos_0[0];
    in.xyz[1] = s.bs.Pos_0[1];
    in.xyz[2] = s.bs.Pos_0[2] - s.bs.pos[2];
    in.dir[0] = s.Tr2Fr0[0][0];
    in.dir[1] = s.Tr2Fr0[1][0];
    tRoadLaneEvalResult res;
    if (RoadLaneEval(c.p.Eval, nullptr, &in, &res) != 0)
        return;
    s.DistToLeftBorder = res.distLeft;
    s.DistToRightBorder = res.distRight;
    const bool right = res.rightSide != 0;
    const tRoadLaneEvalLane *list = right ? res.right : res.left;
    const int n = std::min(std::min(right ? res.nRight : res.nLeft, 10), (int)ROAD_MAX_LANES);
    for (int k = 0; k < n; k++) {
        if (k == res.laneIdx || list[k].type != 0 || !(list[k].width >= 1.5))
            continue;
        // A higher index counts as further out on the road's own side. On the right side with
        // laneIdx 1, lane 2 therefore counts to the right and lane 0 to the left; on the left side
        // it is the other way round.
        const bool outward = k > res.laneIdx;
        if (outward != right)
            s.nLanesL++;
        else
            s.nLanesR++;
    }
}

// By distance, ascending; equal distances keep the list's order, so that a seed gives one order.
// A merge sort on the scratch list of the start: the cycle allocates nothing.
void sortByDist(tRadObj **list, tRadObj **scratch, int n)
{
    for (int width = 1; width < n; width *= 2) {
        for (int lo = 0; lo < n; lo += 2 * width) {
            // Both ends are cut at n, so a last run without a partner is simply copied.
            const int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            int i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                scratch[k++] = list[j]->Dist < list[i]->Dist ? list[j++] : list[i++];
            while (i < mid)
                scratch[k++] = list[i++];
            while (j < hi)
                scratch[k++] = list[j++];
        }
        std::copy(scratch, scratch + n, list);
    }
}

void finish(Ctx &c)
{
    tRadarSensor &s = c.s;
    tRadarSensorPriv &p = c.p;
    const int n = p.ListLen;
    // The nearest object in view that has some obstacle probability; -1 stays if there is none.
    s.RelvTgt = -1;
    double best = kFar;
    for (int k = 0; k < n; k++) {
        const tRadObj &o = *c.list(k);
        const double d2 = o.DistX * o.DistX + o.DistY * o.DistY;
        if (o.InView && o.ProbObst > 0 && d2 < best) {
            best = d2;
            s.RelvTgt = o.ObjId;
        }
    }
    for (int k = 0; k < n; k++)
        c.list(k)->LeftInGroup = -1;
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!isLeader(o))
            continue;
        // The largest azimuth is furthest left. LeftInGroup keeps -1 when that is the leader
        // itself.
        double left = o.AzimuthNoise;
        for (const tRadObj *m = o.NextInGroup; m != nullptr; m = m->NextInGroup)
            if (m->AzimuthNoise > left) {
                left = m->AzimuthNoise;
                o.LeftInGroup = m->ObjId;
            }
    }
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (o.ProbExist < 1) {
            if (o.Active)
                deactivate(c, o);
        } else {
            o.Active = 1;
        }
        // The leader represents its members, so these leave the list. Those still in view are set
        // up afresh by prepareList() in the next cycle.
        if (isMember(o) && o.Active)
            deactivate(c, o);
    }
    // Sorting comes before the limit of MaxNumObj, so that the farthest objects are the ones cut
    // off. Their slots are free before new ones are handed out below.
    sortByDist(p.ObjList, p.SortBuf, n);
    for (int k = 0; k < n; k++)
        p.FilterList[k] = c.filters(c.list(k));
    int active = 0;
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (o.Active && ++active > s.MaxNumObj)
            deactivate(c, o);
    }
    p.nObj = 0;
    for (int k = 0; k < n; k++) {
        tRadObj &o = *c.list(k);
        if (!o.Active)
            continue;
        p.nObj++;
        // An object gets its slot with its first measurement, the lowest free one, and keeps it
        // until it is deactivated. Its index in the output therefore does not change when the
        // order by distance does.
        if (o.MeasStat != 1 || o.Slot >= 0)
            continue;
        int slot = -1;
        for (int j = 0; j < s.MaxNumObj && slot < 0; j++)
            if (p.SlotTable[j] < 0)
                slot = j;
        if (slot < 0) {
            deactivate(c, o);
            continue;
        }
        p.SlotTable[slot] = 1;
        o.Slot = slot;
    }
}

void sensorCycle(Ctx &c)
{
    tRadarSensor &s = c.s;
    BdySensor_Calc(&s.bs);
    if (s.bs.Frame == nullptr)
        return;
    // Chains the sensor's mounting in its frame with the frame's rotation to Fr0. The columns of
    // the product are the sensor's axes, as toAxes() expects, and it has to be ready before the
    // first step.
    double frame[3][3];
    memcpy(frame, s.bs.Frame->Tr2Fr0, sizeof frame);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            s.Tr2Fr0[i][j] =
                frame[i][0] * s.MountMat[0][j] + frame[i][1] * s.MountMat[1][j] + frame[i][2] * s.MountMat[2][j];
    prepareList(c);
    corners(c);
    motion(c);
    for (int k = 0; k < c.p.ListLen; k++) {
        tRadObj &o = *c.list(k);
        // 0 becomes 1 in the first cycle, then 3, which stays. The later steps recognise a new
        // object by the 1, so this must run after prepareList() and before them.
        o.MeasStat = o.MeasStat == 0 ? 1 : o.MeasStat == 1 ? 3 : o.MeasStat;
    }
    // The order is fixed by the data: groups() compares the noisy values of measure(), the signal
    // needs the groups and the hidden shares, the existence needs the detection probability, and
    // finish() needs them all.
    measure(c);
    groups(c);
    occlusion(c);
    rcsAndSignal(c);
    dynamicsAndExistence(c);
    obstacle(c);
    sizes(c);
    lanes(c);
    finish(c);
}

void output(Ctx &c)
{
    tRadarSensor &s = c.s;
    s.RolCount++;
    // All slots are emptied first; an ObjId of -1 tells a reader that the slot is free.
    for (int j = 0; j < s.MaxNumObj; j++) {
        s.OL[j] = tRadOL{};
        s.OL[j].ObjId = -1;
    }
    int written = 0;
    for (int k = 0; k < c.p.ListLen && written < s.MaxNumObj; k++) {
        const tRadObj &o = *c.list(k);
        if (!o.Active)
            continue;
        written++;
        // Copies a whole output record starting at ObjId. It relies on the equal member offsets
        // asserted at the top, so a change to either struct must keep them in step.
        if (o.Slot >= 0 && o.Slot < s.MaxNumObj)
            memcpy(static_cast<void *>(&s.OL[o.Slot]), &o.ObjId, sizeof(tRadOL));
    }
    tRadOLGlob &g = *s.OLGlob;
    g.RolCount = s.RolCount;
    g.nObj = c.p.nObj;
    g.RelvTgt = s.RelvTgt;
    g.nLanesL = s.nLanesL;
    g.nLanesR = s.nLanesR;
    g.DistToLeftBorder = s.DistToLeftBorder;
    g.DistToRightBorder = s.DistToRightBorder;
}

} // namespace

double radar::uniform()
{
    // Both 0 and 1 can come out. Each call advances the shared seed.
    return rand_r(&Radar_seed) / 2147483647.0;
}

// The polar method: points are drawn in a square until one falls inside the unit circle, but not
// on its centre, where the logarithm fails. The number of draws per call therefore varies.
double radar::normal()
{
    double u1, s;
    do {
        u1 = 2 * uniform() - 1;
        const double u2 = 2 * uniform() - 1;
        s = u1 * u1 + u2 * u2;
    } while (!(s > 0 && s < 1));
    return u1 * std::sqrt(-2 * std::log(s) / s);
}

double radar::reducePrecisionNormal(double value, double accuracy)
{
    // The accuracy is taken as three standard deviations and a larger error is replaced by 0, so
    // the result stays within the accuracy: 50 with 0.3 lies between 49.7 and 50.3. An accuracy of
    // 0 leaves the value unchanged but still draws.
    double e = normal() * accuracy / 3;
    if (std::fabs(e) > accuracy)
        e = 0;
    return value + e;
}

double radar::reducePrecisionRayleigh(double valueDb)
{
    // 0 as well as 1 is drawn again: -ln(1 - 0) = 0 has no logarithm.
    double u;
    do
        u = uniform();
    while (u >= 1 || u <= 0);
    // Rayleigh amplitudes have an exponentially distributed power with mean 1, which is added here
    // in dB: u = 0.5 gives about -1.6 dB.
    return valueDb + 10 * std::log10(-std::log(1 - u));
}

// Adds an error that runs in a straight line from one random value to the next over Length calls,
// instead of jumping each cycle. With Length 4, Prev 0 and Next 0.4 the errors are 0, 0.1, 0.2 and
// 0.3; the following call starts a new stretch at 0.4.
double radar::filterGradient(tRadFilter *block, int idx, int objId, double value, double accuracy)
{
    tRadFilter &f = block[idx];
    if (f.ObjId != objId) {
        f.Count = 0;
        f.ObjId = objId;
        f.Prev = 0;
    }
    if (f.Count == 0) {
        f.Prev = f.Next;
        f.Next = reducePrecisionNormal(0, accuracy);
        f.Count = 1;
        return value + f.Prev;
    }
    const double out = value + f.Prev + (f.Next - f.Prev) * f.Count / f.Length;
    if (++f.Count >= f.Length)
        f.Count = 0;
    return out;
}

double radar::filterMovAverage(tRadFilter *block, int idx, int objId, double value)
{
    tRadFilter &f = block[idx];
    if (f.ObjId != objId) {
        f.Count = 0;
        f.ObjId = objId;
    }
    // Keeps the length within the array and at least 1, so that at least one sample is present
    // when the sum is divided.
    const int len = std::clamp(f.Length, 1, (int)(sizeof f.Window / sizeof f.Window[0]));
    // While the window fills, the new value goes behind the last; once full, the oldest drops out.
    if (f.Count < len) {
        f.Window[f.Count++] = value;
    } else {
        for (int k = 0; k + 1 < len; k++)
            f.Window[k] = f.Window[k + 1];
        f.Window[len - 1] = value;
    }
    double sum = 0;
    for (int k = 0; k < f.Count; k++)
        sum += f.Window[k];
    return sum / f.Count;
}

void radar::restartFilters(tRadFilter *block)
{
    for (int k = 0; k < RadFilter_PerObj; k++) {
        // An id of -1 belongs to no object, so the next use of the filter takes it over as new.
        // Old samples stay in the window, but with Count at 0 they are not read.
        block[k].ObjId = -1;
        block[k].Count = 0;
    }
}

extern "C" {

int RadarSensor_Calc(double)
{
    if (Traffic.nObjs < 1 || SimCore.State != SCState_Simulate || RadarCount < 1 || RadarSensor == nullptr)
        return 0;
    for (int i = 0; i < RadarCount; i++) {
        tRadarSensor &s = RadarSensor[i];
        // The public and the private data of a radar lie in two arrays with the same index.
        tRadarSensorPriv &p = radarSensor[i];
        if (!s.Active || s.Objs == nullptr || s.OLGlob == nullptr)
            continue;
        Ctx c{s, p};
        // CycleCounter is the number of calls since the last cycle. With nCycle 60 and
        // LatencyCycles 20, the results are written 20 calls after they were computed and the next
        // cycle follows 40 calls later. They wait in Objs meanwhile, so LatencyCycles has to be
        // below nCycle for the output to come up.
        if (p.CycleCounter == p.nCycle) {
            sensorCycle(c);
            p.CycleCounter = 0;
            if (p.LatencyCycles == 0)
                output(c);
        } else if (p.CycleCounter == p.LatencyCycles) {
            output(c);
        }
        p.CycleCounter++;
    }
    return 0;
}

} // extern "C"
