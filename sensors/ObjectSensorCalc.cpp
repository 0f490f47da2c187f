// ObjectSensorCalc.cpp — the object sensors' detection each cycle: at each sensor's update rate its
// pose and, per traffic object, the reference point and the nearest visible point of the outline
// relative to it (with image coordinates and incidence angles on request); every cycle the relevant
// target by lane tracking or as the closest object, and the traffic objects' detection levels.
#include "ObjectSensorPriv.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Start value of the minimum searches, above every real distance or squared distance, so that the
// first valid candidate wins.
constexpr double kFar = 1e99;

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void sub(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

// out must not be a or b: out[0] is written before a[0] and b[0] are read for the other two
// components.
inline void cross(const double a[3], const double b[3], double out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// out = R^T v: a Fr0 vector in the axes whose Fr0 directions are R's columns.
inline void toAxes(const double R[3][3], const double v[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = R[0][k] * v[0] + R[1][k] * v[1] + R[2][k] * v[2];
}

// d / |d|-style quotient that a point at the sensor itself would make 0/0.
inline double rate(double num, double len)
{
    return len > 0 ? num / len : 0;
}

void angles(tObjectSensorPnt &p)
{
    // Positive towards +y: ds = (10, 10, 0) gives pi/4. atan2 yields 0 for a point at the sensor
    // itself, so no special case is needed.
    p.alpha_p = std::atan2(p.ds[1], p.ds[0]);
    p.theta_p = std::atan2(p.ds[2], std::sqrt(p.ds[0] * p.ds[0] + p.ds[1] * p.ds[1]));
}

void clearObj(tObjectSensorObj &o)
{
    o.obsv = o.dtct = o.InLane = 0;
    // Relies on the member order: the bytes from RefPnt through ImgArea_RightP are zeroed, while
    // the id, name and sizes before them stay, so update() need not copy them again when the
    // object comes back into view.
    memset(static_cast<void *>(&o.RefPnt), 0,
           offsetof(tObjectSensorObj, ImgArea_RightP) + sizeof o.ImgArea_RightP - offsetof(tObjectSensorObj, RefPnt));
}

// Needs a non-null bs.Frame and a BdySensor_Calc() in the same update, since Pos_0 is the starting
// point. Leaves FrameMat and MountExtMat in the segment record, where laneTracking() reads them on
// every cycle until the next update.
void pose(tObjectSensor &s, tObjectSensorPriv &p)
{
    tSegmSens &g = p.Segm;
    memcpy(g.FrameMat, s.bs.Frame->Tr2Fr0, sizeof g.FrameMat);
    memcpy(s.pos, s.bs.Pos_0, sizeof s.pos);
    if (p.ExtMotion) {
        const double r[3] = {s.rx_ext, s.ry_ext, s.rz_ext}, t[3] = {s.tx_ext, s.ty_ext, s.tz_ext};
        sensors::rotZYX(r, g.ExtMat);
        // The shift is turned by the frame's matrix alone, so the mounting angles and the external
        // rotation do not change its direction.
        for (int k = 0; k < 3; k++)
            s.pos[k] += g.FrameMat[k][0] * t[0] + g.FrameMat[k][1] * t[1] + g.FrameMat[k][2] * t[2];
    } else {
        // With the identity here the products below reduce to the plain mounting rotation.
        memset(g.ExtMat, 0, sizeof g.ExtMat);
        g.ExtMat[0][0] = g.ExtMat[1][1] = g.ExtMat[2][2] = 1;
    }
    // The external rotation stands to the right of the mounting rotation, so it acts about the
    // axes of the already mounted sensor.
    sensors::matMul(g.MountMat, g.ExtMat, g.MountExtMat);
    sensors::matMul(g.FrameMat, g.MountExtMat, g.Tr2Fr0);
    // The segment functions get only the tSegmSens record, so position and matrix are kept there
    // as well as in the public sensor.
    memcpy(g.t_0, s.pos, sizeof g.t_0);
    memcpy(s.Tr, g.Tr2Fr0, sizeof s.Tr);
    if (p.CalcClass == ObjSens_NearPoint || p.CalcClass == ObjSens_ImageArea)
        FSpaceSensor_CalcSegmInFr0(&g);
}

// The point of a face nearest to the sensor position o.
void faceNearest(const tEnvelopeFace &f, const double o[3], double out[3])
{
    double q[3];
    sub(f.P, o, q);
    // E1 runs along the face from its start P, E2 across it to both sides. The two directions are
    // perpendicular, so clamping one after the other gives the true nearest point: with Len 4 and
    // a foot point at 5, lambda becomes 4, the end edge.
    const double lambda = std::clamp(-dot(q, f.E1), 0.0, f.Len);
    double Q[3], Qo[3];
    for (int k = 0; k < 3; k++)
        Q[k] = f.P[k] + lambda * f.E1[k];
    sub(Q, o, Qo);
    const double mu = std::clamp(-dot(Qo, f.E2), -f.HalfExt, f.HalfExt);
    for (int k = 0; k < 3; k++)
        out[k] = Q[k] + mu * f.E2[k];
}

inline double dist2(const double a[3], const double b[3])
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot(d, d);
}

// The nearest point of T's outline seen from the sensor, into P; the face it lies on when a face was
// seen inside the field of view, else -1.
int nearestPoint(const tObjectSensor &s, tObjectSensorPriv &p, const tTrafficObj &T, double P[3])
{
    tSegmSens &g = p.Segm;
    const double *o = s.pos;
    // Capped by the scratch array DtctAreas, which all sensors and objects share and which holds
    // the result of the latest call only.
    const int n = T.EnvelopeGlobal != nullptr ? std::min(T.Envelope.nFaces, DtctAreasLen) : 0;
    // Fallback when there is no outline or no face is turned towards the sensor: the object's
    // reference point.
    memcpy(P, T.t, 3 * sizeof(double));
    if (n == 0)
        return -1;
    // State 0 everywhere, so that faces skipped below as turned away cannot win with values left
    // by another object.
    memset(static_cast<void *>(DtctAreas), 0, (size_t)n * sizeof(tDtctArea));
    const double reach = s.range + T.Envelope.Radius;
    // An object whose enclosing radius does not reach into the range has no visible face, which
    // saves the segment tests. Range 100, radius 3, distance 110: 103^2 = 10609 < 12100, so far is
    // true.
    const bool far = reach * reach < dist2(T.t, o);
    const double range2 = s.range * s.range;
    for (int j = 0; j < n; j++) {
        const tEnvelopeFace &f = T.EnvelopeGlobal[j];
        double q[3];
        sub(f.P, o, q);
        const double nDist = dot(f.N, q);
        // N points outwards, so the product is negative when the sensor is in front of the face: 5
        // m in front gives -5. The small margin also drops faces seen edge-on.
        if (nDist > -0.001)
            continue;
        tDtctArea &e = DtctAreas[j];
        if (far) {
            e.state = 2;
            faceNearest(f, o, e.pnt);
            continue;
        }
        // The face's nearest point seen by a segment is the nearest point of what the segments
        // see of it: no clipping needed.
        faceNearest(f, o, e.pnt);
        const double d[3] = {e.pnt[0] - o[0], e.pnt[1] - o[1], e.pnt[2] - o[2]};
        if (dot(d, d) < range2 && FSpaceSensor_FindSegment(&g, d) >= 0) {
            e.state = 1;
            continue;
        }
        tObsArea a{};
        a.ObjId = T.ObjId;
        a.Area = &f;
        a.nDist = nDist;
        if (FSpaceSensor_CheckIfEdgesOutsideSensor(&g, &a, s.range) != 0) {
            e.state = 2;
            memcpy(e.pnt, a.NearPt, sizeof e.pnt);
            continue;
        }
        // The segments keep the hit of the previous face, and all faces carry the same ObjId, so
        // without this reset an old hit would be taken for one on this face.
        for (int k = 0; k < g.nSegm; k++) {
            tSegmSensSegm &sg = g.Segm[k];
            sg.ObjId = -1;
            sg.P_0[0] = sg.P_0[1] = sg.P_0[2] = 0;
            sg.Dist2 = range2;
        }
        if (FSpaceSensor_FindNearestPoint(&g, &a) == 0) {
            e.state = 2;
            memcpy(e.pnt, a.NearPt, sizeof e.pnt);
            continue;
        }
        double best = kFar;
        for (int k = 0; k < g.nSegm; k++) {
            const tSegmSensSegm &sg = g.Segm[k];
            // Segments that saw nothing of this face still hold -1 and are passed over.
            if (sg.ObjId == T.ObjId && sg.Dist2 < best) {
                best = sg.Dist2;
                memcpy(e.pnt, sg.P_0, sizeof e.pnt);
            }
        }
        e.state = 1;
    }
    int face = -1;
    double best = kFar;
    for (int j = 0; j < n; j++) {
        const double d2 = dist2(DtctAreas[j].pnt, o);
        // The margin keeps the lower face index when two faces share the nearest corner and their
        // distances differ only by rounding.
        if (DtctAreas[j].state == 1 && d2 < best - 1e-10) {
            best = d2;
            face = j;
        }
    }
    if (face >= 0) {
        memcpy(P, DtctAreas[face].pnt, 3 * sizeof(double));
        return face;
    }
    // Nothing is visible, so the nearest point outside the view is still delivered in P for
    // distance and speed, but the result -1 keeps imageValues() from using it.
    int outside = -1;
    best = kFar;
    for (int j = 0; j < n; j++) {
        const double d2 = dist2(DtctAreas[j].pnt, o);
        if (DtctAreas[j].state == 2 && d2 < best) {
            best = d2;
            outside = j;
        }
    }
    if (outside >= 0)
        memcpy(P, DtctAreas[outside].pnt, 3 * sizeof(double));
    return -1;
}

// Horizontal image coordinate of X: -1 at the left edge of the view, +1 at the right edge.
double imageU(const tObjectSensor &s, const tObjectSensorPriv &p, const double X[3])
{
    double d[3], v[3];
    sub(X, s.pos, d);
    toAxes(s.Tr, d, v);
    // A point beside or behind the sensor gets a tiny positive depth. Its coordinate becomes huge
    // but keeps its side, and the clamp on the outline's edges turns it into -1 or +1.
    const double x = v[0] > 0 ? v[0] : 1e-5;
    // The sensor's +y is to the left, hence the minus sign. With InvTanAlpha 1, a point at x = 10,
    // y = 5 gives -0.5, halfway to the left edge.
    return -(v[1] / x) * p.InvTanAlpha;
}

double incidence(const tEnvelopeFace &f, const double r[3])
{
    // Angle between the line of sight and the face's direction E1: pi/2 when looking straight at
    // the face, towards 0 when looking along E1 and towards pi when looking against it.
    return std::atan2(-dot(f.N, r), dot(f.E1, r));
}

// Must directly follow nearestPoint() for the same object, because it reads that call's face
// states from DtctAreas. face is the index returned there.
void imageValues(const tObjectSensor &s, const tObjectSensorPriv &p, const tTrafficObj &T, int face, const double P[3],
                 tObjectSensorObj &R)
{
    R.IncAngle_alpha = R.IncAngle_beta = 0;
    R.ImgArea_NearP = R.ImgArea_LeftP = R.ImgArea_RightP = -2;
    const bool contour = T.Envelope.Kind == 1;
    double r[3];
    sub(P, s.pos, r);
    const double ahead = s.Tr[0][0] * r[0] + s.Tr[1][0] * r[1] + s.Tr[2][0] * r[2];
    // On an outline that is not a contour only faces 0 to 3 form the ring of sides; for any other
    // face the defaults above remain.
    if (face < 0 || (!contour && face > 3) || ahead <= 0)
        return;
    R.ImgArea_NearP = imageU(s, p, P);
    // The start values lie outside -1..+1. The loop meets at least the face of the nearest point,
    // which has state 1.
    double left = 2, right = -2;
    const int n = std::min(T.Envelope.nFaces, DtctAreasLen);
    for (int j = 0; j < n; j++) {
        if (DtctAreas[j].state != 1)
            continue;
        const tEnvelopeFace &f = T.EnvelopeGlobal[j];
        left = std::min({left, imageU(s, p, f.Corner[0]), imageU(s, p, f.Corner[3])});
        right = std::max({right, imageU(s, p, f.Corner[1]), imageU(s, p, f.Corner[2])});
    }
    R.ImgArea_LeftP = std::clamp(left, -1.0, 1.0);
    R.ImgArea_RightP = std::clamp(right, -1.0, 1.0);

    const tEnvelopeFace &f = T.EnvelopeGlobal[face];
    double fromStart[3];
    sub(P, f.P, fromStart);
    const double along = dot(fromStart, f.E1);
    // Inside a face the two angles complement each other to pi: an incidence of pi/3 gives alpha =
    // pi/3 and beta = 2 pi/3.
    if (along >= 1e-5 && f.Len - along >= 1e-5) {
        const double a = incidence(f, r);
        R.IncAngle_alpha = a;
        R.IncAngle_beta = M_PI - a;
        return;
    }
    // On a corner: the faces meeting there.
    const int nSide = contour ? T.Envelope.nFaces : 4;
    // A is the face that starts at the corner, B the one that ends there. With four sides and the
    // point at the end of face 3, A is 0 and B is 3; at its start, A is 3 and B is 2. Adding nSide
    // keeps the index from going negative.
    const int A = along >= 1e-5 ? (face + 1) % nSide : face;
    const int B = (A + nSide - 1) % nSide;
    const tEnvelopeFace &fa = T.EnvelopeGlobal[A], &fb = T.EnvelopeGlobal[B];
    // A face turned away from the sensor contributes 0, so at an outer corner of the visible part
    // just one angle may be set.
    R.IncAngle_beta = dot(fa.N, r) <= 0 ? M_PI - incidence(fa, r) : 0;
    R.IncAngle_alpha = dot(fb.N, r) <= 0 ? incidence(fb, r) : 0;
}

void measure(const tObjectSensor &s, tObjectSensorPriv &p, const tTrafficObj &T, const double d[3], tObjectSensorObj &R)
{
    const double(&S)[3][3] = s.Tr;
    const double *vs = s.bs.Vel_0, *ws = s.bs.Omega_0;
    tObjectSensorPnt &ref = R.RefPnt;
    toAxes(S, d, ref.ds);
    ref.ds_p = std::sqrt(dot(d, d));
    double wxd[3], w[3];
    cross(ws, d, wxd);
    // Relative velocity as seen in the turning sensor axes: the sensor's own rotation makes a
    // resting object appear to move sideways, which the cross product accounts for.
    for (int k = 0; k < 3; k++)
        w[k] = T.v_0[k] - vs[k] - wxd[k];
    toAxes(S, w, ref.dv);
    // The rotation term is perpendicular to d and does not affect the range rate. Sensor at 30 m/s
    // behind an object at 20 m/s, 50 m ahead: -10.
    ref.dv_p = rate(dot(d, w), ref.ds_p);
    angles(ref);
    if (p.CalcClass != ObjSens_RefPoint) {
        double Q[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                Q[i][j] = S[0][i] * T.Mat[j] + S[1][i] * T.Mat[3 + j] + S[2][i] * T.Mat[6 + j];
        // The sines and cosines of the angles from the components they come from.
        const double rz = std::atan2(Q[1][0], Q[0][0]);
        // hz vanishes when the object's x axis is parallel to the sensor's z axis. Yaw is then
        // taken as 0, matching atan2(0, 0), and the division is avoided.
        const double hz = std::sqrt(Q[0][0] * Q[0][0] + Q[1][0] * Q[1][0]);
        const double cz = hz > 0 ? Q[0][0] / hz : 1, sz = hz > 0 ? Q[1][0] / hz : 0;
        const double m = Q[0][0] * cz + Q[1][0] * sz;
        const double ry = std::atan2(-Q[2][0], m);
        const double hy = std::sqrt(Q[2][0] * Q[2][0] + m * m);
        const double cy = hy > 0 ? m / hy : 1, sy = hy > 0 ? -Q[2][0] / hy : 0;
        // Roll is what remains of Q once yaw and pitch are undone, so the three angles belong
        // together in z-y-x order.
        const double rx = std::atan2(sy * (Q[0][1] * cz + Q[1][1] * sz) + Q[2][1] * cy,
                                     sy * (Q[0][2] * cz + Q[1][2] * sz) + Q[2][2] * cy);
        ref.r_zyx[0] = rx;
        ref.r_zyx[1] = ry;
        ref.r_zyx[2] = rz;
    }
    const bool near = p.CalcClass == ObjSens_NearPoint || p.CalcClass == ObjSens_ImageArea;
    if (near) {
        double P[3];
        const int face = nearestPoint(s, p, T, P);
        if (p.CalcClass == ObjSens_ImageArea)
            imageValues(s, p, T, face, P, R);
        tObjectSensorPnt &np = R.NearPnt;
        double e[3], arm[3], wo[3], wse[3], w2[3];
        sub(P, s.pos, e);
        np.ds_p = std::sqrt(dot(e, e));
        toAxes(S, e, np.ds);
        // The nearest point moves with the object's rotation too, so a turning object gives it a
        // velocity different from that of the reference point.
        sub(P, T.t, arm);
        cross(T.omega_0, arm, wo);
        cross(ws, e, wse);
        for (int k = 0; k < 3; k++)
            w2[k] = T.v_0[k] + wo[k] - vs[k] - wse[k];
        toAxes(S, w2, np.dv);
        np.dv_p = rate(dot(e, w2), np.ds_p);
        angles(np);
        memcpy(np.r_zyx, ref.r_zyx, sizeof np.r_zyx);
    }
    const tObjectSensorPnt &seen = near ? R.NearPnt : ref;
    // Judged at the nearest point where one is computed, else at the reference point. The result
    // stands until the next update, while target selection reads it every cycle.
    R.dtct = seen.ds_p <= s.range && std::fabs(seen.alpha_p) <= s.alpha && std::fabs(seen.theta_p) <= s.theta;
}

void update(tObjectSensor &s, tObjectSensorPriv &p)
{
    s.nObsv = 0;
    const double radius2 = s.isDriver == 1 ? ObsvRadiusDrv_2 : ObsvRadius_2;
    if (p.Objs == nullptr)
        return;
    pose(s, p);
    // Stays within both counts, so neither the records nor the current traffic list is overrun.
    const int n = std::min(Traffic_nObjs, Traffic.nObjs);
    // Driver sensors see objects with mask bit 2, user sensors those with bit 1; any other
    // isDriver value accepts every non-zero mask.
    const unsigned char bit = s.isDriver == 0 ? 1 : s.isDriver == 1 ? 2 : 0xff;
    for (int i = 0; i < n; i++) {
        tObjectSensorObj &R = p.Objs[i];
        const tTrafficObj *T = Traffic_GetByTrfId(i);
        if (T == nullptr || T->State == 0 || (T->DetectMask & bit) == 0) {
            clearObj(R);
            continue;
        }
        if (R.ObjId != T->ObjId) {
            R.ObjId = T->ObjId;
            snprintf(R.name, sizeof R.name, "%s", T->Name);
            R.width = T->Width;
            R.height = T->Height;
            R.length = T->Length;
            R.zOffset = T->zOff;
        }
        double d[3];
        sub(T->t, s.pos, d);
        // The observation radius is tested against the reference point, not the outline, and
        // regardless of the viewing direction.
        if (dot(d, d) > radius2) {
            clearObj(R);
            continue;
        }
        R.obsv = 1;
        s.ObsvIds[s.nObsv++] = T->ObjId;
        measure(s, p, *T, d, R);
    }
}

void raiseLevel(const tObjectSensor &s, const tObjectSensorObj &R, int level)
{
    // Only user sensors mark objects. Taking the maximum lets several sensors see the same object
    // without one lowering another's level: 1 detected, 2 chosen as target.
    if (s.isDriver != 0)
        return;
    if (tTrafficObj *T = Traffic_GetByObjId(R.ObjId))
        T->DetectLevel = std::max(T->DetectLevel, level);
}

void noTarget(tObjectSensor &s)
{
    s.dtct = 0;
    s.relvTgt = ObjectSensorDummy.relvTgt;
    s.relvTgtObjId = -1;
}

void setTarget(tObjectSensor &s, const tObjectSensorObj *best)
{
    if (best == nullptr) {
        noTarget(s);
        return;
    }
    s.dtct = 1;
    s.relvTgt = *best;
    s.relvTgtObjId = best->ObjId;
    raiseLevel(s, *best, 2);
}

inline double candidateDist(const tObjectSensorPriv &p, const tObjectSensorObj &R)
{
    // The first two classes never fill NearPnt, so their distance has to come from the reference
    // point.
    return p.CalcClass == ObjSens_RefPoint || p.CalcClass == ObjSens_RelAngles ? R.RefPnt.ds_p : R.NearPnt.ds_p;
}

// The object's height band against the vehicle's: not too low, not above the vehicle's reach.
bool verticalOk(const tObjectSensorPriv &p, const tTrafficObj &T)
{
    if (T.EnvelopeGlobal == nullptr || T.Envelope.nFaces < 1)
        return true;
    const tEnvelopeFace &f = T.EnvelopeGlobal[0];
    const double *o = Vehicle.Fr1.t_0;
    const double z[3] = {Vehicle.Fr1.Tr2Fr0[0][2], Vehicle.Fr1.Tr2Fr0[1][2], Vehicle.Fr1.Tr2Fr0[2][2]};
    double top[3], bottom[3];
    for (int k = 0; k < 3; k++) {
        const double end = f.P[k] + f.Len * f.E1[k] - o[k];
        // E2 points downwards on this face, so the upper edge lies at minus HalfExt. Both edges
        // are taken at the end of face 0 and measured along the vehicle's z axis.
        top[k] = end - f.HalfExt * f.E2[k];
        bottom[k] = end + f.HalfExt * f.E2[k];
    }
    // With z_max 1.8 and OuterSkin[5] 1.5 the upper limit is 1.9: an object whose underside, less
    // its zOff, is at 4.5 is passed over.
    return dot(top, z) >= p.z_min && dot(bottom, z) - T.zOff <= std::max(p.z_max, Vehicle.Cfg.OuterSkin[5] + 0.4);
}

// The lane's centre line y_c(x) on an arc of radius rho turning to the side sigma.
inline double laneCentre(double sigma, double rho, double x)
{
    // Equals rho - sqrt(rho^2 - x^2), but written without the difference, which would lose all
    // digits at the rho of 1e10 used for straight driving. Radius 100, x = 20: 400 / (100 + 97.98)
    // = 2.02 m to the side.
    const double root = std::sqrt(std::max(rho * rho - x * x, 0.0));
    return sigma * (x * x) / (rho + root);
}

void laneTracking(tObjectSensor &s, tObjectSensorPriv &p)
{
    const double vx = s.bs.Vel_0[0], vy = s.bs.Vel_0[1], ax = s.bs.Acc_0[0], ay = s.bs.Acc_0[1];
    const double v = std::hypot(vx, vy);
    const double ex = v > 1e-7 ? vx / v : vx, ey = v > 1e-7 ? vy / v : vy;
    const double aLat = ex * ay - ey * ax;
    // Low-pass with a fixed share of 1 % per call, so its time constant depends on the cycle: a
    // step is followed to about 63 % after 100 calls.
    p.LatAccFilt += (std::fabs(aLat) - p.LatAccFilt) * 0.01;
    // Radius from v^2 / a: 20 m/s and 2 m/s^2 give 200 m, a curvature of 0.005. Below 1 m/s the
    // lane is taken as straight, and the small addend prevents a division by zero.
    const double rho = v * v < 1 ? 1e10 : v * v / (p.LatAccFilt + 1e-6);
    // The side comes from the unfiltered acceleration, positive to the left, so it can change at
    // once while the radius follows slowly.
    const double sigma = aLat < 0 ? -1 : 1;
    s.DrvLaneCurv = sigma / rho;
    const double halfLane = p.LaneWidth / 2;
    const bool refClass = p.CalcClass == ObjSens_RefPoint || p.CalcClass == ObjSens_RelAngles;
    const int n = std::min(Traffic_nObjs, Traffic.nObjs);
    const tObjectSensorObj *best = nullptr;
    double bestDist = kFar;
    const double(&B)[3][3] = p.Segm.FrameMat;
    const double(&C)[3][3] = p.Segm.MountExtMat;
    for (int i = 0; i < n; i++) {
        tObjectSensorObj &R = p.Objs[i];
        R.InLane = 0;
        if (!R.dtct)
            continue;
        raiseLevel(s, R, 1);
        const tTrafficObj *T = Traffic_GetByTrfId(i);
        if (T == nullptr)
            continue;
        if (refClass) {
            const double *r = R.RefPnt.ds;
            // Back into the mount frame's axes, so that the lane runs along the frame's x axis
            // whatever the sensor's mounting angles are.
            const double x = C[0][0] * r[0] + C[0][1] * r[1] + C[0][2] * r[2];
            const double y = C[1][0] * r[0] + C[1][1] * r[1] + C[1][2] * r[2];
            if (x > rho || y > rho)
                continue;
            const double yc = laneCentre(sigma, rho, x);
            R.InLane = yc - halfLane < y && y < yc + halfLane;
        } else {
            if (R.NearPnt.ds_p > rho || T->EnvelopeGlobal == nullptr)
                continue;
            const int nSide = T->Envelope.Kind == 1 ? T->Envelope.nFaces : std::min(T->Envelope.nFaces, 4);
            // Leftmost and rightmost corner ahead of the sensor, each with its own x since the
            // lane's centre differs there. If all corners lie behind, yMax stays at -1e9 and the
            // object fails the test below.
            double yMin = 1e9, yMax = -1e9, xMin = 1e9, xMax = 1e9;
            for (int j = 0; j < nSide; j++) {
                double d[3];
                sub(T->EnvelopeGlobal[j].P, s.pos, d);
                const double x = B[0][0] * d[0] + B[1][0] * d[1] + B[2][0] * d[2];
                const double y = B[0][1] * d[0] + B[1][1] * d[1] + B[2][1] * d[2];
                if (x < 0)
                    continue;
                if (y < yMin)
                    yMin = y, xMin = x;
                if (y > yMax)
                    yMax = y, xMax = x;
            }
            // Overlap is enough: with a straight lane 3.5 m wide, an object from y = 1.5 to 3.3 is
            // in lane because 1.5 <= 1.75.
            R.InLane = std::fabs(yMin) <= rho && std::fabs(yMax) <= rho && xMin <= rho && xMax <= rho &&
                       yMax >= laneCentre(sigma, rho, xMax) - halfLane &&
                       yMin <= laneCentre(sigma, rho, xMin) + halfLane;
        }
        if (!R.InLane)
            continue;
        const double dist = candidateDist(p, R);
        // The vertical filter only affects the choice of target; InLane stays set for an object it
        // rejects. At equal distance the earlier object is kept.
        if (dist < bestDist && (!p.FilterVert || verticalOk(p, *T))) {
            bestDist = dist;
            best = &R;
        }
    }
    setTarget(s, best);
}

void closestObject(tObjectSensor &s, tObjectSensorPriv &p)
{
    const int n = std::min(Traffic_nObjs, Traffic.nObjs);
    const tObjectSensorObj *best = nullptr;
    double bestDist = kFar;
    for (int i = 0; i < n; i++) {
        tObjectSensorObj &R = p.Objs[i];
        // Reset here too, since no lane is evaluated in this mode and a value from lane tracking
        // would otherwise remain.
        R.InLane = 0;
        if (!R.dtct)
            continue;
        raiseLevel(s, R, 1);
        const double dist = candidateDist(p, R);
        if (dist < bestDist) {
            bestDist = dist;
            best = &R;
        }
    }
    setTarget(s, best);
}

} // namespace

extern "C" {

// Entry point of each cycle: clears the detection levels, then per sensor waits out its offset,
// refreshes pose and object records when an update is due, and picks the target from those
// records. User sensors and driver sensors run through the same loop.
int ObjectSensor_Calc(double)
{
    if (Traffic.nObjs <= 0)
        return 0;
    // Done before the state check, so no object keeps a level outside the simulation. As the
    // levels start from 0 each cycle, the tracking below has to raise them again even when no
    // update is due.
    for (int i = 0; i < Traffic.nObjs; i++)
        if (tTrafficObj *T = Traffic_GetByTrfId(i))
            T->DetectLevel = 0;
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int k = 0; k < ObjectSensorCountTot; k++) {
        tObjectSensor &s = ObjectSensor[k];
        tObjectSensorPriv &p = objectSensor[k];
        if (p.Disabled) {
            s.dtct = 0;
            s.relvTgt = ObjectSensorDummy.relvTgt;
            continue;
        }
        // Shifts the sensor's schedule against the others; CycleCount does not advance until the
        // offset has passed.
        if (p.OffsetCount < p.nCycleOffset) {
            p.OffsetCount++;
            continue;
        }
        if (++p.CycleCount >= p.nCycle) {
            p.CycleCount = 0;
            s.TimeStamp = SimCore.Time;
            // Has to come before update(), which reads the mount point's position, velocity and
            // rotation from bs.
            BdySensor_Calc(&s.bs);
            if (s.bs.Frame != nullptr)
                update(s, p);
        }
        if (p.Objs == nullptr)
            continue;
        if (s.tracking == ObjSens_LaneTracking)
            laneTracking(s, p);
        else if (s.tracking == ObjSens_ClosestObject)
            closestObject(s, p);
        else if (s.tracking == ObjSens_TrackNone) {
            s.dtct = 0;
            s.relvTgt = ObjectSensorDummy.relvTgt;
        }
    }
    return 0;
}

} // extern "C"
