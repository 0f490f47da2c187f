// CollisionSensor.cpp — the collision sensor: the vehicle's outline (its outer skin as a box, or a
// contour) placed on Fr1 each cycle and tested face against face with the traffic objects'
// envelopes, and each wheel as a cylinder against their side faces. Cheap tests come first
// (bounding spheres, height or side planes, the sign of the corners' distances to a plane), and
// the search starts at the object touched last, so that a lasting contact is found at once and the
// reported id does not alternate between two objects touching together.
#include "CollisionSensor.h"

#include "Sensors.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Detects contact between the vehicle and traffic objects and counts each new one, for the body
// and, if asked for, for every wheel. One global holds configuration, outline and results:
// creation fills it, each cycle moves the outline to the vehicle's pose and searches the objects,
// and deletion clears it. Both searches share the same ring over the objects, which stops at the
// first hit, so one object at most is reported per cycle for the body and for each wheel. The body
// test intersects pairs of rectangular faces, while the wheel test cuts side faces to the slab
// between the wheel's side planes and compares radial distances. Creation has to come before the
// cycle call, which does nothing without an outline.
tCollisionSensor CollisionSensor;

namespace {

constexpr const char *kWho = "CollisionSensor";
constexpr int kAnimMsgSize = 1620;

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void sub(const double a[3], const double b[3], double out[3])
{
    out[0] = a[0] - b[0], out[1] = a[1] - b[1], out[2] = a[2] - b[2];
}

inline double dist2(const double a[3], const double b[3])
{
    double d[3];
    sub(a, b, d);
    return dot(d, d);
}

inline bool within(double x, double lo, double hi)
{
    return x >= lo && x <= hi;
}

// The crossing of the edge's line (from S along D) with the plane of face a.
void planeCrossing(const tEnvelopeFace &a, const double S[3], const double D[3], double X[3])
{
    // The step along D is the distance from S to the plane divided by D's share along the normal.
    // With S 2 above the plane and D dropping 0.5 per unit, l is -2 / -0.5 = 4. A line parallel to
    // the plane has no crossing and yields S itself.
    const double den = dot(D, a.N);
    double PS[3];
    sub(a.P, S, PS);
    const double l = den != 0 ? dot(PS, a.N) / den : 0;
    for (int k = 0; k < 3; k++)
        X[k] = S[k] + l * D[k];
}

// The object face c crosses the ego face a: both of its points on a's plane, where its edges
// cross that plane, span a line that meets a's rectangle.
int CheckIfCrossingBody(const tEnvelopeFace &a, const tEnvelopeFace &c, const double V[4][3], const double d[4])
{
    // The rectangle of a starts at P, runs from 0 to L along E1 and from -H to H along E2. All
    // positions below are compared with these bounds.
    const double L = a.Len, H = a.HalfExt;
    double u[4], w[4];
    for (int i = 0; i < 4; i++) {
        u[i] = dot(V[i], a.E1);
        w[i] = dot(V[i], a.E2);
    }
    // If all four corners of c lie beyond the same side of the rectangle, the face cannot reach
    // it, and the crossings need not be worked out.
    auto all = [](const double x[4], auto pred) { return pred(x[0]) && pred(x[1]) && pred(x[2]) && pred(x[3]); };
    if (all(u, [&](double x) { return x > L; }) || all(u, [](double x) { return x < 0; }) ||
        all(w, [&](double x) { return x < -H; }) || all(w, [&](double x) { return x > H; }))
        return 0;
    // Edges crossing the plane, in this order: K1-K2, K0-K1, K0-K3, K3-K2; the first two count.
    enum { E12, E01, E03, E32 };
    // Both places start as K1-K2, so if fewer than two edges change sign, that edge stands in for
    // the missing ones.
    int found[2] = {E12, E12}, n = 0;
    // An edge crosses when its ends have distances of opposite sign. With d = {1, 1, -1, -1},
    // K1-K2 and K0-K3 cross and K0-K1 and K3-K2 do not. A corner exactly on the plane gives a
    // product of 0 and does not count.
    const bool crosses[4] = {d[1] * d[2] < 0, d[0] * d[1] < 0, d[0] * d[3] < 0, d[3] * d[2] < 0};
    for (int e = 0; e < 4 && n < 2; e++)
        if (crosses[e])
            found[n++] = e;
    double X[2][3];
    for (int j = 0; j < 2; j++) {
        switch (found[j]) {
        case E12: planeCrossing(a, c.Corner[2], c.E2, X[j]); break;
        case E01: planeCrossing(a, c.Corner[1], c.E1, X[j]); break;
        case E03: planeCrossing(a, c.Corner[3], c.E2, X[j]); break;
        default: planeCrossing(a, c.Corner[2], c.E1, X[j]); break;
        }
    }
    double up[2], wp[2];
    for (int j = 0; j < 2; j++) {
        double XP[3];
        sub(X[j], a.P, XP);
        up[j] = dot(XP, a.E1);
        wp[j] = dot(XP, a.E2);
    }
    // Both crossings lie beyond the same side, so the stretch between them misses the rectangle.
    if ((up[0] > L && up[1] > L) || (up[0] < 0 && up[1] < 0) || (wp[0] < -H && wp[1] < -H) || (wp[0] > H && wp[1] > H))
        return 0;
    // With both points inside one band and, after the test above, not both beyond the same side of
    // the other, the stretch must meet the rectangle. For L 4 and H 1, points at u 1 and 3 with w
    // -2 and 2 pass right through it.
    if ((within(up[0], 0, L) && within(up[1], 0, L)) || (within(wp[0], -H, H) && within(wp[1], -H, H)))
        return 1;
    double dir[3];
    sub(X[1], X[0], dir);
    const double len = std::sqrt(dot(dir, dir));
    if (len > 0)
        for (double &x : dir)
            x /= len;
    // What remains runs obliquely past a corner or through it, so the position along E1 is checked
    // where the line reaches w = -H and w = H. For L 4 and H 1, a line from (2,0) to (5,3) reaches
    // w = 1 at u = 3, which is a hit.
    const double e = dot(dir, a.E2);
    // The line's points at the rectangle's lower and upper edge (-H, +H across it).
    for (double level : {-H, H}) {
        double Y[3];
        if (e != 0) {
            double edge[3], toEdge[3];
            for (int k = 0; k < 3; k++)
                edge[k] = a.P[k] + level * a.E2[k];
            sub(edge, X[0], toEdge);
            const double l = dot(toEdge, a.E2) / e;
            for (int k = 0; k < 3; k++)
                Y[k] = X[0][k] + l * dir[k];
        } else {
            // A line parallel to the long edges never reaches another level, so its first point is
            // tested instead.
            memcpy(Y, X[0], sizeof Y);
        }
        double YP[3];
        sub(Y, a.P, YP);
        if (within(dot(YP, a.E1), 0, L))
            return 1;
    }
    return 0;
}

// Side faces of a traffic object: all faces of a contour, the first four of a box.
int sideFaces(const tTrafficObj &obj)
{
    return obj.Envelope.Kind == 1 ? obj.Envelope.nFaces : std::min(obj.Envelope.nFaces, 4);
}

// Face c can only cross a if its corners lie on both sides of a's plane; this sign test settles
// most pairs cheaply. V and d are handed on so that they are not computed twice.
bool faceTouches(const tEnvelopeFace &a, const tEnvelopeFace &c)
{
    double V[4][3], d[4];
    for (int i = 0; i < 4; i++) {
        sub(c.Corner[i], a.P, V[i]);
        d[i] = dot(V[i], a.N);
    }
    if (!(d[1] * d[2] < 0 || d[2] * d[3] < 0 || d[1] * d[0] < 0 || d[3] * d[0] < 0))
        return false;
    return CheckIfCrossingBody(a, c, V, d) == 1;
}

// Wheel count and the vehicle slot of sensor wheel i.
int wheelCount()
{
    return SimCore.VhclClass == VhclClass_MCycle ? 2 : std::min(Vehicle.Cfg.nWheels, 8);
}

// A motorcycle's two wheels sit in slots 0 and 2 of the vehicle's wheel arrays, while the sensor
// numbers them 0 and 1. Other vehicles use the same number for both.
int wheelSlot(int i)
{
    return SimCore.VhclClass == VhclClass_MCycle ? 2 * i : i;
}

// The object visits in ring order from the one touched before: fn(obj) true stops.
template <class Fn> void ring(int prevObjId, Fn fn)
{
    // An unknown previous object starts the ring at index 0. With 5 objects and the last contact
    // at index 3, the order is 3, 4, 0, 1, 2, so each index is visited once at most.
    int k = prevObjId >= 0 ? std::max(Traffic_ObjId2TrfId(prevObjId), 0) : 0;
    for (int visited = 0; visited < Traffic.nObjs; visited++, k++) {
        if (k >= Traffic.nObjs)
            k = 0;
        const tTrafficObj *obj = Traffic_GetByTrfId(k);
        // Objects in state 0 or without a placed envelope are passed over, so fn may use
        // EnvelopeGlobal without a check of its own.
        if (obj != nullptr && obj->State != 0 && obj->EnvelopeGlobal != nullptr && fn(*obj))
            return;
    }
}

// p is the reference point of the outline, at its rear end and at half height, and ez the
// vehicle's up axis in Fr0. OutlineFr0 must already hold this cycle's pose.
bool bodyTouches(const tTrafficObj &obj, const double p[3], const double ez[3])
{
    const tCollisionSensor &s = CollisionSensor;
    // Comparing squares avoids a root. The outline's radius is measured from p, so p has to be the
    // same point that CollisionSensor_New assumed for it.
    const double R = obj.Envelope.Radius + s.Outline.Radius;
    if (dist2(obj.t, p) > R * R)
        return false;
    const int nSide = sideFaces(obj);
    if (nSide == 0)
        return false;
    double bottom[3], top[3];
    for (int k = 0; k < 3; k++) {
        bottom[k] = p[k] - s.Height / 2 * ez[k];
        top[k] = p[k] + s.Height / 2 * ez[k];
    }
    // Heights are taken along the vehicle's own up axis, so the test holds on slopes too. below
    // survives only if Corner[2] of every side face is at or under the outline's bottom, above
    // only if every Corner[1] is at or over its top.
    bool below = true, above = true;
    for (int f = 0; f < nSide; f++) {
        double v[3];
        sub(obj.EnvelopeGlobal[f].Corner[2], bottom, v);
        below = below && dot(v, ez) <= 0;
        sub(obj.EnvelopeGlobal[f].Corner[1], top, v);
        above = above && dot(v, ez) >= 0;
    }
    if (below || above)
        return false;
    const bool objBox = obj.Envelope.Kind == 0 && obj.Envelope.nFaces >= 6;
    // A contour brings all its faces. A box uses its four sides, and with AboveBelowOn also faces
    // 4 and 5, which are then tested on the object's box as well.
    const int nEgo = s.Outline.Kind == 1 ? s.Outline.nFaces : (s.AboveBelowOn ? 6 : 4);
    for (int e = 0; e < nEgo && e < s.Outline.nFaces; e++) {
        const tEnvelopeFace &a = s.OutlineFr0[e];
        for (int f = 0; f < nSide; f++)
            if (faceTouches(a, obj.EnvelopeGlobal[f]))
                return true;
        if (s.AboveBelowOn && objBox &&
            (faceTouches(a, obj.EnvelopeGlobal[4]) || faceTouches(a, obj.EnvelopeGlobal[5])))
            return true;
    }
    return false;
}

struct Segment {
    double a[3], b[3];
};

// The points where a side plane (value e: its signed distance along the axis) meets the face's
// edges, as one cut line; false when it does not meet the face.
bool cutLine(const tEnvelopeFace &f, const double e[4], Segment &out)
{
    static const int edges[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
    double pts[4][3];
    int n = 0;
    for (const auto &edge : edges) {
        const double *A = f.Corner[edge[0]], *B = f.Corner[edge[1]];
        const double ea = e[edge[0]], eb = e[edge[1]];
        double X[3];
        // Equal distances mean the edge runs parallel to the plane. Such an edge counts only if it
        // lies in the plane, and this test also keeps the division below away from zero.
        if (ea == eb) {
            if (ea != 0)
                continue;
            memcpy(X, A, sizeof X); // the edge lies in the plane: its corner
        } else if ((ea <= 0 && eb >= 0) || (ea >= 0 && eb <= 0)) {
            // Linear interpolation to distance zero: ea 0.3 and eb -0.1 give l = 0.75, three
            // quarters of the way from A to B.
            const double l = ea / (ea - eb);
            for (int k = 0; k < 3; k++)
                X[k] = A[k] + l * (B[k] - A[k]);
        } else {
            continue;
        }
        // A corner on the plane is found from both edges that meet there. Without this test it
        // could fill both ends of the cut line and shrink it to a point.
        bool seen = false;
        for (int i = 0; i < n; i++)
            seen = seen || dist2(pts[i], X) == 0;
        if (!seen)
            memcpy(pts[n++], X, sizeof X);
    }
    if (n == 0)
        return false;
    memcpy(out.a, pts[0], sizeof out.a);
    // A plane that only touches a corner gives one point, which is used for both ends;
    // segmentTouchesWheel copes with zero length.
    memcpy(out.b, pts[n > 1 ? 1 : 0], sizeof out.b);
    return true;
}

// The part of the edge from A to B between the two side planes (e1 <= 0 <= e2 along it).
bool clipEdge(const double A[3], const double B[3], double e1a, double e1b, double e2a, double e2b, Segment &out)
{
    // lo and hi are the fractions of the edge still kept, and each plane can only narrow them.
    double lo = 0, hi = 1;
    auto clip = [&](double fa, double fb, bool keepBelow) {
        // Keep f <= 0 (keepBelow) or f >= 0 along A + s (B - A).
        const double ga = keepBelow ? fa : -fa, gb = keepBelow ? fb : -fb;
        if (ga > 0 && gb > 0)
            return false;
        // The end outside the plane is moved to the crossing. With ga 0.2 at A and gb -0.2 at B,
        // lo becomes 0.5 and the half next to B stays. The other end is not positive here, so the
        // divisor cannot be zero.
        if (ga > 0)
            lo = std::max(lo, ga / (ga - gb));
        else if (gb > 0)
            hi = std::min(hi, ga / (ga - gb));
        return true;
    };
    if (!clip(e1a, e1b, true) || !clip(e2a, e2b, false) || lo > hi)
        return false;
    for (int k = 0; k < 3; k++) {
        out.a[k] = A[k] + lo * (B[k] - A[k]);
        out.b[k] = A[k] + hi * (B[k] - A[k]);
    }
    return true;
}

// Takes the point of the segment nearest to the wheel centre C and measures its distance from the
// axis A. The width plays no part here, as the caller has already cut the segment to the slab
// between the side planes.
bool segmentTouchesWheel(const Segment &seg, const double C[3], const double A[3], double r)
{
    double dir[3], Q[3], v[3];
    sub(seg.b, seg.a, dir);
    const double len = std::sqrt(dot(dir, dir));
    if (len > 0)
        for (double &x : dir)
            x /= len;
    double Cb[3], Ca[3];
    sub(C, seg.b, Cb);
    sub(C, seg.a, Ca);
    // A centre beyond b makes b the nearest point; otherwise the projection is used, or a if it
    // falls before the start.
    if (len > 0 && dot(Cb, dir) >= 0) {
        memcpy(Q, seg.b, sizeof Q);
    } else {
        const double l = len > 0 ? dot(Ca, dir) : 0;
        for (int k = 0; k < 3; k++)
            Q[k] = l > 0 ? seg.a[k] + l * dir[k] : seg.a[k];
    }
    sub(Q, C, v);
    // Removing the share along the axis leaves the radial distance. A radial offset of 0.3 against
    // r 0.32 compares 0.09 with 0.1024 and is a touch.
    const double along = dot(v, A);
    double radial[3];
    for (int k = 0; k < 3; k++)
        radial[k] = v[k] - along * A[k];
    return dot(radial, radial) <= r * r;
}

bool wheelTouches(const tTrafficObj &obj, const double C[3], const double A[3], double h, double r)
{
    const double R = obj.Envelope.Radius + r;
    if (dist2(obj.t, C) > R * R)
        return false;
    const int nSide = sideFaces(obj);
    // W1 and W2 are the centres of the wheel's two side planes, h to either side of C along the
    // axis. A point lies between the planes when its distance is <= 0 from W1 and >= 0 from W2.
    double W1[3], W2[3];
    for (int k = 0; k < 3; k++) {
        W1[k] = C[k] + h * A[k];
        W2[k] = C[k] - h * A[k];
    }
    auto side = [&](const double K[3], const double W[3]) {
        double v[3];
        sub(K, W, v);
        return dot(v, A);
    };
    // Each flag stays true only while every checked corner lies beyond its side plane, and then
    // the object is wholly beside the wheel.
    bool outer = true, inner = true;
    for (int f = 0; f < nSide; f++) {
        const tEnvelopeFace &c = obj.EnvelopeGlobal[f];
        outer = outer && side(c.Corner[2], W1) >= 0 && side(c.Corner[1], W1) >= 0;
        inner = inner && side(c.Corner[2], W2) <= 0 && side(c.Corner[1], W2) <= 0;
    }
    if (nSide == 0 || outer || inner)
        return false;
    for (int f = 0; f < nSide; f++) {
        const tEnvelopeFace &c = obj.EnvelopeGlobal[f];
        double e1[4], e2[4];
        // A face with all corners beyond W1, or all beyond W2, has no part in the slab and is
        // skipped.
        bool anyIn1 = false, anyIn2 = false;
        for (int i = 0; i < 4; i++) {
            e1[i] = side(c.Corner[i], W1);
            e2[i] = side(c.Corner[i], W2);
            anyIn1 = anyIn1 || e1[i] <= 0;
            anyIn2 = anyIn2 || e2[i] >= 0;
        }
        if (!anyIn1 || !anyIn2)
            continue;
        // The face between the side planes: its edges across (along E2) clipped to the slab,
        // and the lines along which it crosses either side plane.
        Segment segs[4];
        int n = 0;
        // n moves on only after a success, so a rejected piece is overwritten by the next one.
        // Four calls at most fill the four places of segs.
        if (clipEdge(c.Corner[1], c.Corner[2], e1[1], e1[2], e2[1], e2[2], segs[n]))
            n++;
        if (clipEdge(c.Corner[0], c.Corner[3], e1[0], e1[3], e2[0], e2[3], segs[n]))
            n++;
        if (cutLine(c, e1, segs[n]))
            n++;
        if (cutLine(c, e2, segs[n]))
            n++;
        for (int k = 0; k < n; k++)
            if (segmentTouchesWheel(segs[k], C, A, r))
                return true;
    }
    return false;
}

// Writes the value as a 32-bit float with the high byte first, whatever the machine's byte order:
// 1.0 becomes 3F 80 00 00.
void putF32(uint8_t *at, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, 4);
    for (int k = 0; k < 4; k++)
        at[k] = (uint8_t)(u >> (24 - 8 * k));
}

void publishAnimMsg()
{
    const tCollisionSensor &s = CollisionSensor;
    // The message has the same size for every outline, and unused bytes stay zero. A box sets byte
    // 1 only, so its size is not sent.
    std::vector<uint8_t> m(kAnimMsgSize, 0);
    m[1] = 30;
    if (s.Outline.Kind == 1) {
        // The points start at byte 20 and take 8 bytes per face, so 1620 bytes hold 200 of them.
        // Envelope_MaxContourFaces must not exceed that unless kAnimMsgSize grows too.
        const int n = std::min(s.Outline.nFaces, (int)Envelope_MaxContourFaces);
        m[2] = (uint8_t)((unsigned)n >> 8);
        m[3] = (uint8_t)(n & 0xff);
        m[4] = 1;
        putF32(&m[8], s.xOff);
        putF32(&m[12], s.zOff);
        putF32(&m[16], s.Height);
        for (int k = 0; k < n; k++) {
            putF32(&m[20 + 8 * k], s.Outline.Faces[k].P[0]);
            putF32(&m[24 + 8 * k], s.Outline.Faces[k].P[1]);
        }
    }
    SimCore_Anim_PublishMsg(30, m.data(), kAnimMsgSize);
}

// The dictionary gets addresses inside the global sensor. Those stay valid when the sensor is
// deleted and created again, since the struct is cleared in place and never moved.
void declQuants()
{
    tDDefPrefix *d = DDefaultCreate(nullptr);
    DDefPrefix(d, "Sensor.Collision.Vhcl.");
    DDefMeaning("number of collisions of the vehicle's body so far");
    DDefInt(d, "Fr1.Count", "", &CollisionSensor.Fr1.Count, DVA_None);
    DDefMeaning("object id the body last collided with, -1 none");
    DDefInt(d, "Fr1.ObjId", "", &CollisionSensor.Fr1.ObjId, DVA_None);
    for (int i = 0; i < wheelCount(); i++) {
        DDefPrefix(d, "Sensor.Collision.Vhcl.W%s.", Vehicle_TireNo_Str(i));
        DDefMeaning("number of collisions of the wheel so far");
        DDefInt(d, "Count", "", &CollisionSensor.Wheel[i].Count, DVA_None);
        DDefMeaning("object id the wheel last collided with, -1 none");
        DDefInt(d, "ObjId", "", &CollisionSensor.Wheel[i].ObjId, DVA_None);
    }
    DDefaultDelete(d);
}

// Error exit for CollisionSensor_New: deleting releases whatever was built and clears Active, so
// later cycles skip the sensor.
int fail()
{
    CollisionSensor_Delete();
    return -1;
}

} // namespace

extern "C" {

void CollisionSensor_Init(void)
{
    CollisionSensor_Delete();
}

int CollisionSensor_New(tInfos *inf)
{
    CollisionSensor_Delete();
    tCollisionSensor &s = CollisionSensor;
    // A null inf leaves the sensor inactive, and the return below then comes before any further
    // parameter is read.
    s.Active = inf != nullptr ? iGetBoolOpt(inf, "Sensor.Collision.Active", 0) : 0;
    if (Traffic.nObjs == 0) {
        s.Active = 0;
        return 0;
    }
    if (!s.Active)
        return 0;
    // -1 stands for no contact, because ring takes 0 and above as object ids and the cleared
    // struct would hold 0.
    s.Fr1.ObjId = -1;
    const double *skin = Vehicle.Cfg.OuterSkin;
    // The skin is given by two opposite corners; taking minimum and maximum makes their order
    // irrelevant. Heights of 0.2 and 1.5 give zOff 0.2 and Height 1.3.
    const double xRear = std::fmin(skin[0], skin[3]), xFront = std::fmax(skin[0], skin[3]);
    const double zLow = std::fmin(skin[2], skin[5]), zUp = std::fmax(skin[2], skin[5]);
    s.xOff = xRear;
    s.zOff = zLow;
    s.Length = xFront - xRear;
    s.Width = std::fabs(skin[4] - skin[1]);
    s.Height = zUp - zLow;
    // The skin supplies the defaults, so these three keys override it one by one. They are read
    // before the outline is built, because both kinds of outline use the height.
    s.Height = iGetDblOpt(inf, "Sensor.Collision.Fr1.Contour.height", s.Height);
    s.xOff = iGetDblOpt(inf, "Sensor.Collision.Fr1.Contour.xOff", s.xOff);
    s.zOff = iGetDblOpt(inf, "Sensor.Collision.Fr1.Contour.zOff", s.zOff);

    s.WithWheels = iGetBoolOpt(inf, "Sensor.Collision.WithWheels", 0);
    for (int i = 0; i < wheelCount(); i++) {
        // Set even when wheels are switched off, since the ids of all wheels are still published
        // as quantities.
        s.Wheel[i].ObjId = -1;
        if (!s.WithWheels)
            continue;
        const tVhclCfgWheel &w = Vehicle.Cfg.Wheel[wheelSlot(i)];
        s.Wheel[i].Radius = w.NomRadius;
        // Half the tyre width plus the size of the outer offset, applied to both sides of the
        // centre: width 0.2 and offset 0.05 give 0.15.
        s.Wheel[i].HalfWidth = w.NomWidth / 2 + std::fabs(w.OffsetOuter);
    }

    // Copies are passed so that the skin's length and width remain in place for the box and are
    // replaced only when a contour was found.
    double length = s.Length, width = s.Width;
    if (Envelope_GetContour(s.Height, inf, &s.Outline, kWho, "Sensor.Collision.Fr1.", &length, &width) < 0)
        return fail();
    if (s.Outline.Kind == 1) {
        s.Length = length;
        s.Width = width;
    } else if (Envelope_GetCuboid(s.Length, s.Width, s.Height, &s.Outline, kWho) < 0) {
        return fail();
    }
    s.OutlineFr0 = static_cast<tEnvelopeFace *>(calloc((size_t)s.Outline.nFaces, sizeof(tEnvelopeFace)));
    if (s.OutlineFr0 == nullptr) {
        LogErrF(EC_Init, "%s: failed to allocate memory for envelope (inertial frame)", kWho);
        return fail();
    }
    // Distance from the rear reference point at half height to the farthest front corner, needed
    // with the final length and width. Length 4, width 2 and height 1.5 give the root of 0.5625 +
    // 16 + 1, about 4.19.
    s.Outline.Radius = std::sqrt(s.Height * s.Height / 4 + s.Length * s.Length + s.Width * s.Width / 4);
    for (int f = 0; f < s.Outline.nFaces; f++) {
        // Number, length and half extent do not change with the pose, so they are copied once.
        // CheckIfCrossingBody reads Len and HalfExt from these placed faces.
        s.Outline.Faces[f].Id = s.OutlineFr0[f].Id = f;
        s.OutlineFr0[f].Len = s.Outline.Faces[f].Len;
        s.OutlineFr0[f].HalfExt = s.Outline.Faces[f].HalfExt;
    }
    s.AboveBelowOn = s.Outline.Kind == 1 ? 0 : iGetBoolOpt(inf, "Sensor.Collision.Fr1.AboveBelowOn", 0);
    s.zCenter = s.zOff + s.Height / 2;
    declQuants();
    publishAnimMsg();
    return 0;
}

int CollisionSensor_Calc(double)
{
    tCollisionSensor &s = CollisionSensor;
    if (!s.Active || SimCore.State != SCState_Simulate || s.OutlineFr0 == nullptr)
        return 0;
    const tBdyFrame &fr1 = Vehicle.Fr1;
    double ex[3], ez[3], p[3], rot[9];
    for (int k = 0; k < 3; k++) {
        // The columns of Tr2Fr0 are the vehicle's axes in Fr0: column 0 points along the vehicle,
        // column 2 up. p is therefore the rear reference point carried into Fr0.
        ex[k] = fr1.Tr2Fr0[k][0];
        ez[k] = fr1.Tr2Fr0[k][2];
        p[k] = fr1.t_0[k] + s.xOff * ex[k] + s.zCenter * ez[k];
        for (int j = 0; j < 3; j++)
            rot[3 * k + j] = fr1.Tr2Fr0[k][j];
    }
    // Must run before the search, as bodyTouches reads the placed faces from OutlineFr0.
    Envelope_Calc(&s.Outline, s.OutlineFr0, rot, p);

    // The last id is saved before the reset, because it both starts the ring and decides whether a
    // contact is new.
    const int prev = s.Fr1.ObjId;
    s.Fr1.ObjId = -1;
    ring(prev, [&](const tTrafficObj &obj) {
        if (!bodyTouches(obj, p, ez))
            return false;
        s.Fr1.ObjId = obj.ObjId;
        return true;
    });
    // Only a change to another object counts. The ids -1, 5, 5, -1, 5 over five cycles add 2, and
    // going straight from 5 to 7 adds one as well.
    if (s.Fr1.ObjId != -1 && s.Fr1.ObjId != prev)
        s.Fr1.Count++;

    if (!s.WithWheels)
        return 0;
    for (int i = 0; i < wheelCount(); i++) {
        tCollisionSensorWheel &w = s.Wheel[i];
        const int before = w.ObjId;
        w.ObjId = -1;
        const int slot = wheelSlot(i);
        const tVhclWheel *vw = Vehicle.Wheel[slot];
        // A wheel without data reports -1 for this cycle, so a later contact with the same object
        // counts as new.
        if (vw == nullptr)
            continue;
        double c1[3], C[3], a1[3], A[3];
        for (int k = 0; k < 3; k++)
            c1[k] = Vehicle.Cfg.Wheel[slot].pos[k] + vw->t[k];
        // The wheel axis in the vehicle frame: the y axis turned by r[0] about x, then by r[2]
        // about z. With both angles 0 it is (0, 1, 0). The angle r[1] does not enter, as a turn
        // about the axis itself leaves it unchanged.
        a1[0] = -std::cos(vw->r[0]) * std::sin(vw->r[2]);
        a1[1] = std::cos(vw->r[0]) * std::cos(vw->r[2]);
        a1[2] = std::sin(vw->r[0]);
        for (int k = 0; k < 3; k++) {
            // The centre is a point and needs rotation and translation; the axis is a direction
            // and is only rotated, which keeps its length at 1.
            C[k] = fr1.t_0[k] + dot(fr1.Tr2Fr0[k], c1);
            A[k] = dot(fr1.Tr2Fr0[k], a1);
        }
        ring(before, [&](const tTrafficObj &obj) {
            if (!wheelTouches(obj, C, A, w.HalfWidth, w.Radius))
                return false;
            w.ObjId = obj.ObjId;
            return true;
        });
        if (w.ObjId != -1 && w.ObjId != before)
            w.Count++;
    }
    return 0;
}

// May be called repeatedly: clearing the struct leaves null pointers, so nothing is freed twice.
// Counters and the Active flag are lost with it, and a new start begins from zero.
void CollisionSensor_Delete(void)
{
    Envelope_Free(&CollisionSensor.Outline);
    free(CollisionSensor.OutlineFr0);
    memset(static_cast<void *>(&CollisionSensor), 0, sizeof CollisionSensor);
}

} // extern "C"
