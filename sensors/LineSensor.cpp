// LineSensor.cpp — line sensors: per update the part of the road plane the field of view covers,
// the road's line tracks in that area, their points in sensor coordinates and the lines left and
// right of the sensor, nearest first; after all sensors the line selection.
#include "LineSensor.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "RoadTrack.h"
#include "SimCore.h"
#include "VQMem.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Set by allocate() to the first record and valid until the next allocation or the cleanup.
tLineSensor *LineSensor = nullptr;
int LineSensorCount = 0;

namespace {

constexpr const char *kWho = "LineSensor";
// The horizontal aperture is sampled at its two edges, its middle and halfway between, from left
// (index 0) to right (index 4).
constexpr int kDirections = 5;

// One vertical slice of the field of view. The rays d are fixed when the sensor is read; d0, F and
// h are recomputed by viewArea() at each update with an aperture.
struct Direction {
    double d[3][3];  // horizontal, upper, lower ray in sensor coordinates
    double d0[3][3]; // the same in Fr0
    double F[3];     // far point of the lower ray
    double h;        // its height above the road plane
};

// Working data of the sensor with the same index in records. M is the mounting rotation, C that
// rotation with the external one applied, B the mounting frame's rotation to Fr0, and S = B * C
// the one from sensor axes to Fr0.
struct tLineSensorPriv {
    int PosInFrB = 0;
    tRoadEval *Eval = nullptr;
    double RefOffset[3] = {};
    double M[3][3] = {}, C[3][3] = {}, B[3][3] = {}, S[3][3] = {};
    unsigned char ExtMotion = 0;
    unsigned char Aperture = 0;
    sensors::UpdateClock clock;
    Direction dir[kDirections] = {};
    bool trackFailureLogged = false;
};

// The records' memory comes zeroed from VQ_Calloc and a new record is left as it comes: the records
// are megabytes that a car without line sensors never touches, and writing them at program start
// (page after page faulted in, then filled twice) made a good part of the start-up time.
template <class T> struct ZeroedAlloc {
    // Default construction must write nothing, or the zeroed memory would be touched and perhaps
    // overwritten. Adding a member initializer to tLineSensor would break this and is stopped here
    // at compile time.
    static_assert(std::is_trivially_default_constructible_v<T>);
    using value_type = T;
    ZeroedAlloc() = default;
    template <class U> ZeroedAlloc(const ZeroedAlloc<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(VQ_Calloc(n, sizeof(T))); } // ends the program when refused
    void deallocate(T *p, size_t) { std::free(p); }
    // vector::resize() calls this overload. Writing U without parentheses leaves a trivial type as
    // it is, while U() would fill it with zeros again.
    template <class U> void construct(U *p) { ::new (static_cast<void *>(p)) U; }
    template <class U, class... A> void construct(U *p, A &&...a)
    {
        ::new (static_cast<void *>(p)) U(std::forward<A>(a)...);
    }
    template <class U> bool operator==(const ZeroedAlloc<U> &) const { return true; }
};

std::vector<tLineSensor, ZeroedAlloc<tLineSensor>> records;
size_t usedRecords = 0; // the records a test run has filled since they were allocated or zeroed
std::vector<tLineSensorPriv> privs;
int LSCountMax = 5;
tLineSensor LineSensorDummy;
tRoadTrackEval *RTE = nullptr;
tRoadTracks tracks; // the result of the last track query, shared by all sensors

// Selection of the sensor and its two lines, followed by the points copied for it. The first three
// are declared as DVA_VC and may be changed during a run, so selection() checks their ranges in
// each simulated cycle.
int TrackSensor = -1, TrackIdxL = 0, TrackIdxR = 0, TrackNPtsL = 0, TrackNPtsR = 0;
double TrackPtsL[LineSensor_nSelPoints][3], TrackPtsR[LineSensor_nSelPoints][3];

// Resets the counts and ids but leaves types and points of earlier lines in place, which keeps it
// cheap. Readers must therefore stay below nLine_Left and nLine_Right.
void clearLines(tLineSensor &s)
{
    s.nLine_Left = s.nLine_Right = 0;
    for (int k = 0; k < LineSensor_MaxLines; k++)
        s.LLines[k].Id = s.RLines[k].Id = -1;
}

// The records are large (every line carries its points): cleared in place, never copied.
void zero(tLineSensor &s)
{
    memset(static_cast<void *>(&s), 0, sizeof s);
    // After the memset the ids would be 0, which could pass for a real line, so they are set to
    // -1.
    clearLines(s);
}

void allocate(size_t n)
{
    // Swapping with an empty vector frees the old block before the new one is requested. A plain
    // resize would hold both and move the large records across.
    decltype(records)().swap(records); // a new block, zeroed
    usedRecords = 0;
    records.resize(n);
    privs.assign(n, tLineSensorPriv{});
    for (tLineSensor &s : records)
        clearLines(s);
    LineSensor = records.data();
}

std::string key(int i, const char *suffix)
{
    return "Sensor.Line." + std::to_string(i) + suffix;
}

// Half angle of a full aperture in degrees.
double halfAngle(double deg)
{
    // Converts to radians and halves in one step, so 60 degrees become about 0.5236 rad. From
    // 179.82 degrees on the result is held just under a quarter turn, so the edge rays still point
    // slightly forward.
    return deg < 179.82 ? deg * 0.008726646 : 1.56922548372;
}

// Builds unit rays with x forward, y left and z up. For a half aperture of 30 degrees the slices
// stand at 30, 15, 0, -15 and -30 degrees, each with a level ray and one tilted up and down by
// theta.
void setDirections(tLineSensorPriv &p, double alpha, double theta)
{
    for (int k = 0; k < kDirections; k++) {
        const double phi = alpha - k * alpha / 2;
        Direction &D = p.dir[k];
        const double c = std::cos(phi), s = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
        const double rays[3][3] = {{c, s, 0}, {ct * c, ct * s, st}, {ct * c, ct * s, -st}};
        memcpy(D.d, rays, sizeof rays);
    }
}

// Returns 0 on success and a negative code otherwise, which LineSensor_New passes on after
// releasing everything. reach grows to the largest value over the sensors read so far.
int readSensor(tInfos *inf, int i, double &reach)
{
    tLineSensor &s = records[(size_t)i];
    tLineSensorPriv &p = privs[(size_t)i];
    char who[32];
    snprintf(who, sizeof who, "%s %d", kWho, i);
    s.range = iGetDblOpt(inf, key(i, ".range").c_str(), 0);
    if (s.range < 0) {
        LogWarnF(EC_Sim, "%s: range must be positive", who);
        s.range = -s.range;
    }
    if (iGetNamedBdySensor(inf, key(i, "").c_str(), &s.bs) != 0)
        return -1;
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    // Distance along the vehicle that the shared track evaluator has to cover. Sensors at x = 2
    // with range 50 and at x = -1 with range 80 give 81.
    reach = std::max(reach, std::fabs(s.bs.pos[0]) + s.range);
    double alpha = iGetDbl(inf, key(i, ".alpha").c_str());
    if (alpha > 180) {
        LogWarnF(EC_Init, "%s: max. horizontal aperture is %ddeg. Value is limited to %ddeg", who, 180, 180);
        alpha = 180;
    }
    // Without an aperture no rays are set up, and viewArea() passes a stretch of road from -range
    // to +range instead of a polygon.
    if (alpha <= 0) {
        Log("%s: horizontal aperture set to zero: special mode without angle aperture\n", who);
        p.Aperture = 0;
    } else {
        p.Aperture = 1;
    }
    double theta = iGetDbl(inf, key(i, ".theta").c_str());
    if (theta > 180) {
        LogWarnF(EC_Init, "%s: max. vertical aperture is %ddeg. Value is limited to %ddeg", who, 180, 180);
        theta = 180;
    }
    // Written as a negation so that a NaN is rejected together with zero and negative values.
    if (!(theta > 0)) {
        LogErrF(EC_Init, "%s: vertical aperture must have a positive non-zero value", who);
        return -1;
    }
    s.alpha = p.Aperture ? halfAngle(alpha) : 0;
    s.theta = halfAngle(theta);
    double rot[3] = {0, 0, 0};
    if (sensors::readNumbers(inf, key(i, ".rot").c_str(), rot, 3) != 3) {
        iGetDbl(inf, key(i, ".rot").c_str()); // the getter's own message for the missing entry
        return -2;
    }
    for (int k = 0; k < 3; k++)
        s.rot[k] = rot[k] * sensors::kDeg2Rad;
    sensors::rotZYX(s.rot, p.M);
    if (p.Aperture)
        setDirections(p, s.alpha, s.theta);
    p.clock.setRate(iGetDblOpt(inf, key(i, ".UpdRate").c_str(), 30));
    // Publishes the rate the clock holds after setRate(), not the raw parameter.
    s.UpdRate = p.clock.UpdRate;
    p.clock.nCycleOffset = iGetIntOpt(inf, key(i, ".nCycleOffset").c_str(), 0);
    p.ExtMotion = iGetIntOpt(inf, key(i, ".ExtMotion").c_str(), 0) != 0 ? 1 : 0;
    p.PosInFrB = iGetIntOpt(inf, key(i, ".PosInFrB").c_str(), 0);
    double ref[3] = {0, 0, 0}, refSys[3] = {0, 0, 0};
    sensors::readNumbers(inf, key(i, ".RefPoint").c_str(), ref, 3);
    sensors::readNumbers(inf, "RefPointInputSystem", refSys, 3);
    // Vector from the reference point to the sensor, after the reference point is shifted by the
    // origin of its input system. With the sensor at x = 2.5, RefPoint at 1 and no shift it is
    // 1.5, and place() adds it to the points when PosInFrB is set.
    for (int k = 0; k < 3; k++)
        p.RefOffset[k] = s.bs.pos[k] - (ref[k] - refSys[k]);
    // Each sensor owns its road handle; LineSensor_Delete releases it.
    p.Eval = RoadNewRoadEval(Env.Road, 0, 1, who);
    if (p.Eval == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", who);
        return -1;
    }
    return 0;
}

void publishConfig(int n)
{
    sensors::publishConeConfig(kWho, 29, n, records, privs);
}

void declSelection()
{
    tDDefPrefix *d = DDefaultCreate("LDSwitches.");
    DDefMeaning("line sensor whose lines the lane detection tracks");
    DDefInt(d, "LDSensorId", "", &TrackSensor, DVA_VC);
    DDefMeaning("index of the left line the lane detection tracks");
    DDefInt(d, "LineIdxL", "", &TrackIdxL, DVA_VC);
    DDefMeaning("index of the right line the lane detection tracks");
    DDefInt(d, "LineIdxR", "", &TrackIdxR, DVA_VC);
    // Changes the prefix for what follows, so the switches above appear under LDSwitches and the
    // results under LineDetect, for example LineDetect.pL.0.x.
    DDefPrefix(d, "LineDetect.");
    DDefMeaning("number of points of the tracked left line");
    DDefInt(d, "nPtsL", "", &TrackNPtsL, DVA_None);
    DDefMeaning("number of points of the tracked right line");
    DDefInt(d, "nPtsR", "", &TrackNPtsR, DVA_None);
    for (int i = 0; i < LineSensor_nSelPoints; i++) {
        for (auto [side, pts] : {std::pair{"pL", TrackPtsL}, std::pair{"pR", TrackPtsR}}) {
            static const char *const axes[] = {"x", "y", "z"};
            for (int k = 0; k < 3; k++) {
                char name[32];
                snprintf(name, sizeof name, "%s.%d.%s", side, i, axes[k]);
                DDefMeaning(side[1] == 'L' ? "point of the tracked left line, in Fr0"
                                           : "point of the tracked right line, in Fr0");
                DDefAttrib(DDefDouble(d, name, "", &pts[i][k], DVA_None), 2);
            }
        }
    }
    DDefaultDelete(d);
}

// P + lambda D on the plane through G with normal n; P itself for a direction along the plane.
void meetPlane(const double P[3], const double D[3], const double G[3], const double n[3], double out[2])
{
    const double nd = n[0] * D[0] + n[1] * D[1] + n[2] * D[2];
    double lambda = 0;
    // A nearly parallel direction would divide by almost zero. Otherwise, from 1.5 m above a level
    // road along (0.8, 0, -0.6), lambda is -1.5 / -0.6 = 2.5 and the point lies 2 m ahead. A
    // negative lambda is allowed, as callers pass lines rather than rays.
    if (std::fabs(nd) > 1e-12)
        lambda = (n[0] * (G[0] - P[0]) + n[1] * (G[1] - P[1]) + n[2] * (G[2] - P[2])) / nd;
    out[0] = P[0] + lambda * D[0];
    out[1] = P[1] + lambda * D[1];
}

// Signed: positive on the side the normal points to, negative below the road. The value is a true
// distance for a normal of unit length.
double heightAbove(const double P[3], const double G[3], const double n[3])
{
    return n[0] * (P[0] - G[0]) + n[1] * (P[1] - G[1]) + n[2] * (P[2] - G[2]);
}

// The corners of the road area the field of view covers; false when it covers none.
bool viewArea(const tLineSensor &s, tLineSensorPriv &p, const double G[3], const double n[3], tRoadTrackIn &in)
{
    in.nPt = 0;
    // The single entry is not a corner here: it carries the start and end of the stretch, -range
    // and +range, and nPt = 1 goes with it.
    if (!p.Aperture) {
        in.Pt[0][0] = -s.range;
        in.Pt[0][1] = s.range;
        in.nPt = 1;
        return true;
    }
    // Turns the rays into Fr0, so s.S and s.pos must already belong to this update. A negative h
    // means that the lower ray reaches the road within the range.
    for (Direction &D : p.dir) {
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++)
                D.d0[r][k] = s.S[k][0] * D.d[r][0] + s.S[k][1] * D.d[r][1] + s.S[k][2] * D.d[r][2];
        for (int k = 0; k < 3; k++)
            D.F[k] = s.pos[k] + s.range * D.d0[2][k];
        D.h = heightAbove(D.F, G, n);
    }
    // Corners beyond the capacity of in.Pt are dropped silently.
    auto add = [&](const double P[3], const double dir[3]) {
        if (in.nPt < ROAD_TRACK_MAXPNT)
            meetPlane(P, dir, G, n, in.Pt[in.nPt++]);
    };
    const Direction *d = p.dir;
    // The near corners come first, right edge then left, where the lower rays hit the road. The
    // loop below adds the far side from left to right, so the corners run round the area in order.
    if (d[4].h < 0)
        add(s.pos, d[4].d0[2]);
    if (d[0].h < 0)
        add(s.pos, d[0].d0[2]);
    // The two outer slices decide: if neither lower ray reaches the road, no area is reported.
    if (in.nPt == 0)
        return false;
    for (int m = 0; m < kDirections; m++) {
        const Direction &D = d[m];
        double dir[3];
        auto along = [&](const Direction &other) {
            for (int k = 0; k < 3; k++)
                dir[k] = D.F[k] - other.F[k];
            add(D.F, dir);
        };
        // The lower ray ends above the road in this slice. A corner arises just beside a slice
        // that does reach it, where the line joining the two far points crosses the plane; the
        // slice before is tried first.
        if (D.h > 0) {
            if (m == 0) {
                if (d[1].h <= 0)
                    along(d[1]);
            } else if (m == kDirections - 1) {
                if (d[m - 1].h <= 0)
                    along(d[m - 1]);
            } else if (d[m - 1].h <= 0 || d[m + 1].h <= 0) {
                if (d[m - 1].h < 0)
                    along(d[m - 1]);
                else if (d[m + 1].h < 0)
                    along(d[m + 1]);
            }
            continue;
        }
        double H[3], U[3];
        for (int k = 0; k < 3; k++) {
            H[k] = s.pos[k] + s.range * D.d0[0][k];
            U[k] = s.pos[k] + s.range * D.d0[1][k];
        }
        // The far edge of the view is followed upwards until it leaves the road. For a level
        // sensor at 1.5 m, range 50 m and theta 20 degrees, H is at x = 50 and F at x = 46.98 and
        // 15.6 m under the road, so the corner lies at about 49.74 m.
        if (heightAbove(H, G, n) > 0) {
            for (int k = 0; k < 3; k++)
                dir[k] = D.F[k] - H[k];
            add(H, dir);
        } else if (heightAbove(U, G, n) > 0) {
            for (int k = 0; k < 3; k++)
                dir[k] = H[k] - U[k];
            add(U, dir);
        } else {
            // Even the upper ray ends at or below the road, as with a sensor tilted far down, so
            // the corner is where that ray itself meets the plane.
            add(U, D.d0[1]);
        }
    }
    return true;
}

// Sort key of one track. Sorting moves these small entries and leaves the points in trackPS until
// fillLine() copies them.
struct Placed {
    double offset;
    double xMin;
    int track;
};

// The tracks' points in sensor-side coordinates, filled for the tracks of the last query (only
// the points the tracks have), so each point is turned once per update.
double trackPS[ROAD_TRACK_MAX][LineSensor_MaxPoints][3];

// Turns a track's points into sensor-side coordinates (into trackPS) and finds its lateral
// offset and smallest x there.
Placed place(const tRoadTrack &t, int track, const tLineSensor &s, const tLineSensorPriv &p)
{
    Placed r{0, 0, track};
    const int n = std::min(t.nPt, (int)LineSensor_MaxPoints);
    if (n <= 0)
        return r;
    // R turns body or sensor axes into Fr0; the loop below applies its transpose for the way back.
    // With PosInFrB the points are in body axes and relative to the reference point, otherwise in
    // sensor axes from the sensor itself.
    const double(*R)[3] = p.PosInFrB ? p.B : s.S;
    const double o[3] = {p.PosInFrB ? p.RefOffset[0] : 0, p.PosInFrB ? p.RefOffset[1] : 0,
                         p.PosInFrB ? p.RefOffset[2] : 0};
    double(*out)[3] = trackPS[track];
    double xMin = 0, yAtMin = 0, xMax = 0, yAtMax = 0, prev[3] = {0, 0, 0};
    bool allPos = true, allNeg = true, crossed = false;
    double yCross = 0;
    for (int k = 0; k < n; k++) {
        const double *P = t.Pt[k];
        const double d[3] = {P[0] - s.pos[0], P[1] - s.pos[1], P[2] - s.pos[2]};
        double *q = out[k];
        for (int j = 0; j < 3; j++)
            q[j] = R[0][j] * d[0] + R[1][j] * d[1] + R[2][j] * d[2] + o[j];
        if (k == 0 || q[0] < xMin)
            xMin = q[0], yAtMin = q[1];
        if (k == 0 || q[0] > xMax)
            xMax = q[0], yAtMax = q[1];
        allPos = allPos && q[0] > 0;
        allNeg = allNeg && q[0] < 0;
        // Finds the first place where the line passes x = 0, also when a point lies exactly on it.
        // From (-2, 1.8) to (3, 1.3) the interpolated y is 1.8 - 0.2 = 1.6.
        if (k > 0 && !crossed && ((prev[0] < 0) != (q[0] < 0) || (prev[0] > 0) != (q[0] > 0))) {
            yCross = q[0] != prev[0] ? prev[1] - prev[0] * (q[1] - prev[1]) / (q[0] - prev[0]) : prev[1];
            crossed = true;
        }
        memcpy(prev, q, sizeof prev);
    }
    r.xMin = xMin;
    // The offset is taken beside the sensor where the line passes it. A line wholly ahead uses its
    // point with the smallest x, one wholly behind the point with the largest x, which is the
    // closest along x in both cases.
    r.offset = allPos ? yAtMin : allNeg ? yAtMax : crossed ? yCross : 0;
    return r;
}

// a before b on its side: nearer the sensor; within a millimetre the smaller smallest x.
bool before(const Placed &a, const Placed &b, bool left)
{
    if (std::fabs(a.offset - b.offset) < 0.001)
        return a.xMin < b.xMin;
    // Left offsets are zero or positive and right ones negative, so nearer means smaller on the
    // left and larger on the right: -1.7 comes before -5.1.
    return left ? a.offset < b.offset : a.offset > b.offset;
}

// Needs place() to have run for this track and this sensor, because P_S is copied from trackPS.
// The caller sets LatOffset.
void fillLine(tLineSensorLine &l, const tRoadTrack &t, int track)
{
    l.Id = t.ObjId;
    l.Type = t.LineType;
    l.ColorCode = t.AttrInt;
    l.Width = t.Width;
    l.Height = t.Param;
    // The same limit as in place(), so both copies stay within the line's arrays and within the
    // points that were turned.
    l.nP = std::min(t.nPt, (int)LineSensor_MaxPoints);
    memcpy(l.P_0, t.Pt, (size_t)l.nP * sizeof l.P_0[0]);
    memcpy(l.P_S, trackPS[track], (size_t)l.nP * sizeof l.P_S[0]);
}

// The lines of one sensor from the tracks of the last query.
void sortLines(tLineSensor &s, const tLineSensorPriv &p)
{
    Placed left[ROAD_TRACK_MAX], right[ROAD_TRACK_MAX];
    int nL = 0, nR = 0;
    for (int t = 0; t < tracks.nTracks && t < ROAD_TRACK_MAX; t++) {
        const Placed pl = place(tracks.Track[t], t, s, p);
        // An offset of exactly 0, which a track without points also gets, counts as left.
        const bool isLeft = !(pl.offset < 0);
        Placed *list = isLeft ? left : right;
        int &n = isLeft ? nL : nR;
        int k = n++;
        // Insertion sort: entries farther away move up one place until the new one fits. Offsets
        // 5.3, -1.7 and 1.8 end as 1.8, 5.3 on the left and -1.7 on the right.
        while (k > 0 && before(pl, list[k - 1], isLeft)) {
            list[k] = list[k - 1];
            k--;
        }
        list[k] = pl;
    }
    s.nLine_Left = nL;
    s.nLine_Right = nR;
    for (int k = 0; k < nL; k++) {
        fillLine(s.LLines[k], tracks.Track[left[k].track], left[k].track);
        s.LLines[k].LatOffset = left[k].offset;
    }
    for (int k = 0; k < nR; k++) {
        fillLine(s.RLines[k], tracks.Track[right[k].track], right[k].track);
        s.RLines[k].LatOffset = right[k].offset;
    }
}

void update(tLineSensor &s, tLineSensorPriv &p, int i)
{
    // Time stamp and cleared lists come first, so each early return below leaves a current
    // measurement with no lines.
    s.TimeStamp = SimCore.Time;
    clearLines(s);
    BdySensor_Calc(&s.bs);
    if (s.bs.Frame != nullptr)
        memcpy(p.B, s.bs.Frame->Tr2Fr0, sizeof p.B);
    double E[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int k = 0; k < 3; k++)
        s.pos[k] = s.bs.Pos_0[k];
    if (p.ExtMotion) {
        const double r[3] = {s.rx_ext, s.ry_ext, s.rz_ext}, t[3] = {s.tx_ext, s.ty_ext, s.tz_ext};
        sensors::rotZYX(r, E);
        // The external shift is given in the axes of the mounting frame and is turned into Fr0
        // before it is added.
        for (int k = 0; k < 3; k++)
            s.pos[k] += p.B[k][0] * t[0] + p.B[k][1] * t[1] + p.B[k][2] * t[2];
    }
    // The external rotation acts after the mounting rotation, about the already mounted axes.
    // Without external motion E is the identity and C equals M.
    sensors::matMul(p.M, E, p.C);
    sensors::matMul(p.B, p.C, p.S);
    memcpy(s.S, p.S, sizeof s.S);
    tRoadGeoEvalResult g;
    // The road is treated as the plane through the point evaluated for the sensor position. A
    // sensor at or below that height sees nothing.
    if (RoadGeoEval(p.Eval, nullptr, s.pos, &g) != 0 || g.xyz[2] >= s.pos[2])
        return;
    tRoadTrackIn in{};
    if (!viewArea(s, p, g.xyz, g.normal, in))
        return;
    // The query gets the position of the vehicle's Fr1, not that of the sensor.
    for (int k = 0; k < 3; k++)
        in.Pos[k] = Vehicle.Fr1.t_0[k];
    // The result overwrites that of the sensor before, so the lines must be sorted and copied
    // before the next sensor is updated.
    if (RoadGetTracks(RTE, &in, &tracks) < 0) {
        // The sensor reports nothing this update; the others go on.
        if (!p.trackFailureLogged)
            LogWarnF(EC_Sim, "%s %d: road track query failed, no lines reported", kWho, i);
        // Limits the warning to one per sensor until LineSensor_Delete resets the private data.
        p.trackFailureLogged = true;
        return;
    }
    sortLines(s, p);
}

// The selected line of one side: its index after the bounds, or -1 for none. The lines from the
// count on are those of an earlier update (an update clears only their ids): they have no points.
int selectLine(const tLineSensorLine *lines, int n, int &idx)
{
    // A negative index asks for the nearest line of type 11. idx stays negative, so the search is
    // repeated in each cycle and follows changes in the order of the lines.
    if (idx < 0) {
        for (int k = 0; k < n && k < LineSensor_MaxLines; k++)
            if (lines[k].Type == 11)
                return k;
        return -1;
    }
    if (idx > LineSensor_MaxLines - 1)
        idx = LineSensor_MaxLines - 1;
    // Steps down to a line that exists and has points, so index 5 with 3 lines becomes 2. idx is a
    // reference, so the lower value is kept even when more lines appear later. With no lines it
    // ends at 0, which copySelection() rejects.
    while (idx > 0 && (idx >= n || lines[idx].nP <= 0))
        idx--;
    return idx;
}

void copySelection(const tLineSensorLine *lines, int n, int &idx, int &nPts, double pts[][3])
{
    const int k = selectLine(lines, n, idx);
    if (k < 0 || k >= n) {
        // The old points stay in the array; the count of 0 marks them as not valid.
        nPts = 0;
        return;
    }
    const tLineSensorLine &l = lines[k];
    nPts = l.nP;
    for (int j = 0; j < l.nP && j < LineSensor_nSelPoints; j++)
        memcpy(pts[j], l.P_0[j], sizeof pts[j]);
}

void selection()
{
    // The sensor number can be changed from outside, so it is checked before it serves as an
    // index.
    if (TrackSensor < 0 || TrackSensor >= LineSensorCount) {
        TrackNPtsL = TrackNPtsR = 0;
        return;
    }
    const tLineSensor &s = records[(size_t)TrackSensor];
    copySelection(s.LLines, s.nLine_Left, TrackIdxL, TrackNPtsL, TrackPtsL);
    copySelection(s.RLines, s.nLine_Right, TrackIdxR, TrackNPtsR, TrackPtsR);
}

} // namespace

namespace sensors {

void readSensorName(tInfos *inf, const char *prefix, int i, tBdySensor &bs)
{
    // Builds keys such as Sensor.Line.2.name. A missing entry gives an empty name, and one that is
    // too long is cut to fit.
    char k[64];
    snprintf(k, sizeof k, "%s.%d.name", prefix, i);
    snprintf(bs.Name, sizeof bs.Name, "%s", iGetStrOpt(inf, k, ""));
}

} // namespace sensors

extern "C" {

int LineSensor_Init(void)
{
    LSCountMax = 5;
    allocate(5);
    LineSensorCount = 0;
    zero(LineSensorDummy);
    RTE = nullptr;
    return 0;
}

// With flag 1 the names are redirected to the dummy, otherwise they point at the records. Names,
// count and ExtMotion must still be those of the run when redirecting, or some entries would keep
// pointing at the records.
void LineSensor_DeclQuants(int flag)
{
    for (int i = 0; i < LineSensorCount; i++) {
        const tLineSensor &live = records[(size_t)i];
        tLineSensor &s = flag == 1 ? LineSensorDummy : records[(size_t)i];
        tDDefPrefix *d = DDefaultCreate("Sensor.Line.%s.", live.bs.Name);
        if (privs[(size_t)i].ExtMotion) {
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
        DDefMeaning("number of lines the sensor sees on the left");
        DDefInt(d, "nLine_Left", "", &s.nLine_Left, DVA_None);
        DDefMeaning("number of lines the sensor sees on the right");
        DDefInt(d, "nLine_Right", "", &s.nLine_Right, DVA_None);
        DDefMeaning("simulation time of the sensor's last measurement");
        DDefDouble4(d, "TimeStamp", "s", &s.TimeStamp, DVA_None);
        // Quantities number the lines from 1 while the arrays start at 0. Lines after the tenth on
        // a side stay in the record without quantities.
        for (int k = 1; k <= 10; k++) {
            for (auto [side, lines] : {std::pair{"LLines", s.LLines}, std::pair{"RLines", s.RLines}}) {
                tLineSensorLine &l = lines[k - 1];
                DDefPrefix(d, "Sensor.Line.%s.%s.%d.", live.bs.Name, side, k);
                DDefMeaning("id of the line");
                DDefInt(d, "Id", "", &l.Id, DVA_None);
                DDefMeaning("type of the line (solid, broken, ...)");
                DDefStates(DDefInt(d, "Type", "", &l.Type, DVA_None), 13, 0);
                DDefMeaning("width of the line");
                DDefDouble4(d, "Width", "m", &l.Width, DVA_None);
                DDefMeaning("height of the line above the road");
                DDefDouble4(d, "Height", "m", &l.Height, DVA_None);
                DDefMeaning("colour code of the line");
                DDefInt(d, "ColorCode", "", &l.ColorCode, DVA_None);
            }
        }
        DDefaultDelete(d);
    }
}

int LineSensor_New(tInfos *vehicleInf)
{
    const int n = vehicleInf != nullptr ? iGetIntOpt(vehicleInf, "Sensor.Line.N", 0) : 0;
    if (n <= 0)
        return 0;
    if (sensors::checkSensorCount(kWho, n) != 0)
        return -1;
    // Doubles the capacity until it suffices, so 12 sensors raise 5 to 20. Empty records mean that
    // a cleanup has freed them, and they are allocated again at the known capacity.
    if (LSCountMax < n || records.empty()) {
        while (LSCountMax < n)
            LSCountMax *= 2;
        allocate((size_t)LSCountMax);
    }
    // Set before reading, so that a failure halfway still has the partly filled records zeroed by
    // LineSensor_Delete.
    usedRecords = std::max(usedRecords, (size_t)n);
    double reach = 0;
    for (int i = 0; i < n; i++) {
        LineSensorCount = i + 1;
        const int rc = readSensor(vehicleInf, i, reach);
        if (rc != 0) {
            // Nothing has been declared yet at this point. With the count at 0 LineSensor_Delete
            // redirects no names but still releases the road handles.
            LineSensorCount = 0;
            LineSensor_Delete();
            return rc;
        }
    }
    // One track evaluator serves all sensors, so there is a single point distance, taken from the
    // last sensor's entry.
    const double minDist = iGetDblOpt(vehicleInf, key(n - 1, ".MinDistBtwLP").c_str(), 2);
    RTE = RoadNewTrackEval(Env.Road, -1, 0, minDist, reach);
    if (RTE == nullptr) {
        LogErrF(EC_Init, "%s: failed to create road track handle", kWho);
        LineSensorCount = 0;
        LineSensor_Delete();
        return -1;
    }
    TrackSensor = TrackIdxL = TrackIdxR = 0;
    TrackNPtsL = TrackNPtsR = 0;
    memset(TrackPtsL, 0, sizeof TrackPtsL);
    memset(TrackPtsR, 0, sizeof TrackPtsR);
    // Quantities are declared once every sensor and the track evaluator are ready, so a failed
    // start leaves none behind.
    declSelection();
    LineSensor_DeclQuants(0);
    publishConfig(n);
    return 0;
}

int LineSensor_Calc(double)
{
    if (SimCore.State != SCState_Simulate || LineSensorCount == 0)
        return 0;
    for (int i = 0; i < LineSensorCount; i++) {
        tLineSensorPriv &p = privs[(size_t)i];
        // A sensor that is not due keeps the lines and time stamp of its last update.
        if (p.clock.tick())
            update(records[(size_t)i], p, i);
    }
    // Runs in each simulated cycle, also when no sensor was due, so a changed selection takes
    // effect without waiting for the next update.
    selection();
    return 0;
}

void LineSensor_Delete(void)
{
    // Comes first because it needs the sensor names and the count, which the lines below wipe out.
    LineSensor_DeclQuants(1);
    for (size_t i = 0; i < records.size(); i++) {
        RoadDeleteRoadEval(privs[i].Eval);
        // Resets the handle to null together with the clock and the flag for the logged failure.
        privs[i] = tLineSensorPriv{};
        if (i < usedRecords) // the others are still zero
            zero(records[i]);
    }
    usedRecords = 0;
    RoadDeleteTrackEval(RTE);
    RTE = nullptr;
    LineSensorCount = 0;
}

int LineSensor_Cleanup(void)
{
    // Redirects the quantities and releases the handles while records and privs still exist.
    LineSensor_Delete();
    records.clear();
    records.shrink_to_fit();
    privs.clear();
    privs.shrink_to_fit();
    LineSensor = nullptr;
    return 0;
}

int LineSensor_FindIndexForName(const char *name)
{
    // The lookup does not depend on the simulation state. The first match wins, and a null name
    // gives -1.
    for (int i = 0; name != nullptr && i < LineSensorCount; i++)
        if (strcmp(records[(size_t)i].bs.Name, name) == 0)
            return i;
    return -1;
}

} // extern "C"
