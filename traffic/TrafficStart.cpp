// TrafficStart.cpp — an object at the start of a run: its place and orientation on the road
// (parked cars resting on their four wheels), the initial motion state, its quantities, the
// animation messages of the object list and contours, and the outline the autonomous drivers use.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The dummy of deleted objects' quantities shows no lane.
tTrafficObj TrfObjDummy = [] {
    tTrafficObj o{};
    o.LaneAct.LaneId = o.LaneOnLeft.LaneId = o.LaneOnRight.LaneId = -1;
    return o;
}();
// Shared by the objects that have no motion of their own and by the quantities of deleted ones, so
// its contents belong to no single object.
tTrafficMotion TrfMotionDummy;
tTrafficObjPriv TrfPrivDummy;
int GSCallsDummy;

// The output must be a different array from both inputs, because its elements are written while
// the inputs are still being read.
void cross(const double a[3], const double b[3], double o[3])
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// A zero vector is left as it is instead of being divided by zero.
void unit(double a[3])
{
    const double n = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    if (n > 0)
        a[0] /= n, a[1] /= n, a[2] /= n;
}

// Matrices are stored row by row, and C must be neither A nor B.
void mul(const double A[9], const double B[9], double C[9])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            C[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
}

// The axes become the columns, so such a matrix turns a vector from the body's frame into the
// outer one.
void setCols(double M[9], const double x[3], const double y[3], const double z[3])
{
    for (int i = 0; i < 3; i++)
        M[3 * i] = x[i], M[3 * i + 1] = y[i], M[3 * i + 2] = z[i];
}

void col(const double M[9], int c, double o[3])
{
    o[0] = M[c], o[1] = M[3 + c], o[2] = M[6 + c];
}

// Evaluates by route position and lateral offset. An object without an evaluator gets -1, the same
// as a failed evaluation, so callers need only one test.
int evalST(tTrafficObjPriv *p, double s, double t, tRoadRouteEvalExtResult *re)
{
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    return p->RoadEval != nullptr ? RoadRouteEvalExt(p->RoadEval, nullptr, 0, &in, re) : -1;
}

// The reverse of evalST: finds the route position, in st, that belongs to a point in space. The
// hint is a route position expected to be near.
int evalXYZ(tTrafficObjPriv *p, const double P[3], double hint, tRoadRouteEvalExtResult *re)
{
    tRoadRouteEvalIn in{hint, 0, P[0], P[1], P[2]};
    return p->RoadEval != nullptr ? RoadRouteEvalExt(p->RoadEval, nullptr, 1, &in, re) : -1;
}

// An unassigned channel and a failed evaluation both read as 0, so callers cannot tell them from a
// true zero.
double chAt(int ch, double t)
{
    double v = 0;
    return ch >= 0 && Traffic_IFF_ChEval(t, ch, &v) >= 0 ? v : 0;
}

// Start place and yaw of an object whose first maneuver takes its route position from the file.
void startFromFile(tTrafficObj *o, tTrafficObjPriv *p)
{
    tTrafficMotion *m = p->Motion;
    const tTrafficMan &man = m->Man[0];
    const double s0 = chAt(m->IFFCh[2], man.sIFF_t0), t0 = chAt(m->IFFCh[3], man.yIFF_t0);
    tRoadRouteEvalExtResult re{};
    // Without a road position the start values set earlier remain, together with the matrix that
    // matches them.
    if (evalST(p, s0, t0, &re) < 0)
        return;
    // Heading of the route in the horizontal plane. It is subtracted below because InitRz is
    // relative to the road, while the headings found here are absolute.
    const double psiR = std::atan2(re.tangent[1], re.tangent[0]);
    // In this mode the position in the file is not the one InitS and InitT describe. The point is
    // shifted by lr along the object's heading and then projected back onto the route, so the
    // heading has to be known first.
    if (man.RoadEvalST == 2) {
        double u[3] = {0, 0, 0}, psi = 0;
        if (m->IFFCh[4] < 0) {
            // The first motion of the two channels gives the heading. Channels that never move
            // end the search at their end time (the heading then stays along the route).
            u[0] = re.tangent[0], u[1] = re.tangent[1], u[2] = re.tangent[2];
            for (double tau = 0.01;; tau += 0.01) {
                const double ds = chAt(m->IFFCh[2], man.sIFF_t0 + tau) - s0;
                const double dtt = chAt(m->IFFCh[3], man.yIFF_t0 + tau) - t0;
                // A shift below 1 mm is not taken as a direction. With ds = 0.003 and dtt = 0.004
                // the shift is 5 mm, and the object heads about 53 degrees to the left of the
                // route.
                if (std::hypot(ds, dtt) >= 0.001) {
                    for (int i = 0; i < 3; i++)
                        u[i] = ds * re.tangent[i] + dtt * re.lateral[i];
                    break;
                }
                if (man.sIFF_t0 + tau > traffic_IFF.tEnd && man.yIFF_t0 + tau > traffic_IFF.tEnd)
                    break;
            }
            // Normalised so that the shift below is exactly lr long. Here the direction follows
            // the slope of the road, whereas a heading from the yaw channel is horizontal.
            unit(u);
            psi = std::atan2(u[1], u[0]);
        } else {
            psi = chAt(m->IFFCh[4], man.sIFF_t0);
            u[0] = std::cos(psi), u[1] = std::sin(psi);
        }
        double P[3];
        for (int i = 0; i < 3; i++)
            P[i] = re.xyz[i] + m->lr * u[i];
        tRoadRouteEvalExtResult rc{};
        // If the projection fails, the earlier place stays, but the new yaw angle still applies.
        if (evalXYZ(p, P, s0, &rc) >= 0)
            o->InitS = rc.st[0], o->InitT = rc.st[1];
        o->InitRz = psi - psiR;
    } else if (man.RoadEvalST == 1 && m->IFFCh[4] >= 0) {
        // Only the yaw comes from the file in this mode; InitS and InitT are kept.
        o->InitRz = chAt(m->IFFCh[4], man.sIFF_t0) - psiR;
    }
    // The matrix must be rebuilt after any change of the angles, since the placement uses InitMat
    // and not the angles themselves.
    Traffic_RotMat(o->InitMat, o->InitRx, o->InitRy, o->InitRz);
}

// Start place, yaw and speed of an object whose first maneuver follows a path at full speed from
// the beginning. The path heading is relative to the route and therefore goes into InitRz
// unchanged.
void startFromPath(tTrafficObj *o, tTrafficObjPriv *p)
{
    tTrafficMotion *m = p->Motion;
    tTrafficMan &man = m->Man[0];
    o->InitRz = man.PathST.Psi0;
    o->InitV = man.PathST.vP0;
    Traffic_RotMat(o->InitMat, o->InitRx, o->InitRy, o->InitRz);
    double s = 0, t = 0;
    Traffic_PathST_Calc(&man.PathST, man.LimitVal, &s, &t, 0);
    // In this mode the path already describes the point that InitS and InitT stand for, so no
    // shift is needed.
    if (man.RoadEvalST == 1) {
        o->InitS = s, o->InitT = t;
        return;
    }
    tRoadRouteEvalExtResult re{};
    if (evalST(p, s, t, &re) < 0)
        return;
    // The shift needs an absolute heading: a route heading of 0.5 rad and a path heading of 0.1
    // rad give 0.6 rad. The shift is horizontal and the height is left to the projection.
    const double psi = std::atan2(re.tangent[1], re.tangent[0]) + o->InitRz;
    const double P[3] = {re.xyz[0] + m->lr * std::cos(psi), re.xyz[1] + m->lr * std::sin(psi), re.xyz[2]};
    tRoadRouteEvalExtResult rc{};
    if (evalXYZ(p, P, s, &rc) >= 0)
        o->InitS = rc.st[0], o->InitT = rc.st[1];
}

// A parked car rests on its four wheel contact points.
void restOnWheels(tInfos *inf, tTrafficObj *o, tTrafficObjPriv *p, double K[3])
{
    char key[64];
    snprintf(key, sizeof key, "Traffic.%d.Motion.Overhang", o->Id);
    double of = 0.8, orr = 0.8;
    const char *v = iGetStrOpt(inf, key, "");
    if (v != nullptr && v[0] != '\0') {
        double a = 0, b = 0, c = 0;
        // Exactly two numbers are accepted, front then rear. The third conversion only detects a
        // surplus: "0.9 1.0 0.3" yields 3 and leaves both overhangs at 0.8 m.
        if (sscanf(v, "%lg %lg %lg", &a, &b, &c) == 2)
            of = a, orr = b;
    }
    double X[3], Y[3], Z[3];
    col(o->Mat, 0, X), col(o->Mat, 1, Y), col(o->Mat, 2, Z);
    double pts[4][3]; // front left, front right, rear left, rear right
    const double hw = o->Width / 2;
    for (int k = 0; k < 4; k++) {
        // Distances along the car from its centre of mass. With Length 4.5, Fr12CoM 2.2 and
        // overhangs of 0.8 m, the front wheels lie at 1.5 and the rear wheels at -1.4, which makes
        // a wheelbase of 2.9 m.
        const double lx = k < 2 ? o->Length - p->Fr12CoM - of : orr - p->Fr12CoM;
        const double ly = k % 2 == 0 ? hw : -hw;
        // From the centre of mass down to road level, then forward and sideways along the car's
        // axes as they are before it is set down.
        for (int i = 0; i < 3; i++)
            pts[k][i] = K[i] - p->zCoM * Z[i] + lx * X[i] + ly * Y[i];
        tRoadRouteEvalExtResult re{};
        // Each wheel point moves onto the road surface on its own. A point beside the road keeps
        // its calculated place, so a car partly off the road still gets four points.
        if (evalXYZ(p, pts[k], o->InitS, &re) >= 0 && re.onRoad)
            memcpy(pts[k], re.xyz, sizeof pts[k]);
    }
    double F[3], R[3], ex[3], ey[3], ez[3];
    for (int i = 0; i < 3; i++) {
        F[i] = (pts[0][i] + pts[1][i]) / 2;
        R[i] = (pts[2][i] + pts[3][i]) / 2;
        ex[i] = F[i] - R[i];
        // From the right to the left rear wheel. The front pair enters only through its midpoint,
        // so a twist of the road between the axles does not disturb the frame.
        ey[i] = pts[2][i] - pts[3][i];
    }
    unit(ex), unit(ey);
    cross(ex, ey, ez);
    unit(ez);
    // The four points need not form a rectangle, so the forward axis is computed again from the
    // other two. Both are unit vectors at right angles, so the result needs no normalising.
    cross(ey, ez, ex);
    double G[9], Rr[9];
    setCols(G, ex, ey, ez);
    // The yaw is left out because the wheel points were placed with it and G already contains it.
    // Roll and pitch from the input come on top of the road's inclination.
    Traffic_RotMat(Rr, o->InitRx, o->InitRy, 0);
    mul(G, Rr, o->Mat);
    col(o->Mat, 0, X), col(o->Mat, 2, Z);
    // Reverses the placing of the wheel points, starting at the middle of the rear axle: with the
    // numbers above, 1.4 m forward and then up by zCoM. The caller derives the object's position
    // from this K.
    for (int i = 0; i < 3; i++)
        K[i] = R[i] + (p->Fr12CoM - orr) * X[i] + p->zCoM * Z[i];
}

// Name, kind and the choice of quantities come from the real record i, while o, pv and m only say
// where the values are stored. A second call can thus bind the same names to the dummies, as long
// as record i still exists.
void declObj(int i, tTrafficObj *o, tTrafficObjPriv *pv, tTrafficMotion *m, bool statics, bool moving)
{
    const tTrafficObj &real = traffic.Objs[i];
    if (real.Kind == 2)
        return;
    char base[32];
    snprintf(base, sizeof base, "Traffic.%s.", real.Name);
    tDDefPrefix *df = DDefaultCreate("%s", base);
    if (df == nullptr)
        return;
    // An object of another kind gets only DetectLevel and sRoad, unless the old set of quantities
    // is requested.
    const bool full = real.Kind == 0 || traffic.StatObjOldQuants;
    // State, position and angles can stay bound to the real record while everything else goes to
    // the dummy.
    tTrafficObj *st = statics ? &traffic.Objs[i] : o;
    DDefMeaning("how the object sensors see the traffic object: 0 not, 1 detected, 2 a relevant target");
    // Bound through o and not st, so it moves to the dummy even when the static quantities are
    // kept.
    DDefStates(DDefInt(df, "DetectLevel", "", &o->DetectLevel, DVA_IO_Out), 3, 0);
    DDefMeaning("distance of the traffic object along its route");
    DDefDouble4(df, "sRoad", "m", &st->sRoad, DVA_IO_In);
    if (full) {
        DDefMeaning("state of the traffic object: 0 hidden, else shown (1 to 3 by the traffic motion)");
        DDefStates(DDefInt(df, "State", "", &st->State, DVA_IO_In), 4, 0);
        DDefMeaning("position of the traffic object's reference point in Fr0");
        DDefDouble4_3x1c(df, "t", "m", st->t, DVA_IO_In);
        DDefMeaning("rotation angles of the traffic object in Fr0 (roll, pitch, yaw)");
        DDefDouble4_3x1c(df, "r", "rad", st->r, DVA_IO_In);
        DDefMeaning("lateral distance of the traffic object from its route's centre line, positive to the left");
        DDefDouble4(df, "tRoad", "m", &st->tRoad, DVA_IO_In);
    }
    if (real.Kind == 0) {
        DDefMeaning("distance the traffic object has travelled");
        DDefDouble4(df, "Distance", "m", &o->Distance, DVA_None);
        DDefMeaning("longitudinal speed of the traffic object");
        DDefDouble4(df, "LongVel", "m/s", &o->LongVel, DVA_IO_In);
        DDefMeaning("longitudinal acceleration of the traffic object");
        DDefDouble4(df, "LongAcc", "m/s^2", &o->LongAcc, DVA_IO_In);
        DDefMeaning("lateral speed of the traffic object");
        DDefDouble4(df, "LatVel", "m/s", &o->LatVel, DVA_None);
        DDefMeaning("acceleration of the traffic object in its own frame");
        DDefDouble4_3x1(df, "a_1", "m/s^2", o->a_1, DVA_None);
        DDefMeaning("acceleration of the traffic object in Fr0");
        DDefDouble4_3x1(df, "a_0", "m/s^2", o->a_0, DVA_None);
        DDefMeaning("velocity of the traffic object in its own frame");
        DDefDouble4_3x1(df, "v_1", "m/s", o->v_1, DVA_None);
        DDefMeaning("velocity of the traffic object in Fr0");
        DDefDouble4_3x1(df, "v_0", "m/s", o->v_0, DVA_None);
        DDefMeaning("roll rate of the traffic object");
        DDefDouble4(df, "rxv", "rad/s", &o->rxv, DVA_None);
        DDefMeaning("pitch rate of the traffic object");
        DDefDouble4(df, "ryv", "rad/s", &o->ryv, DVA_None);
        DDefMeaning("yaw rate of the traffic object");
        DDefDouble4(df, "rzv", "rad/s", &o->rzv, DVA_None);
        DDefMeaning("steer angle of the traffic object's front wheels");
        DDefDouble4(df, "SteerAng", "rad", &m->SteerAng, DVA_None);
        DDefMeaning("roll angle of the traffic object against the road");
        DDefDouble4(df, "Roll_X", "rad", &m->Roll_X, DVA_None);
        DDefMeaning("pitch angle of the traffic object against the road");
        DDefDouble4(df, "Pitch_X", "rad", &m->Pitch_X, DVA_None);
        DDefMeaning("number of the maneuver the traffic object drives");
        DDefInt(df, "ManNo", "", &m->ManNo, DVA_IO_In);
        // The names of this group exist only in a run that selects it.
        if (SimCore_AddQuantsSelected("Traffic-Motion")) { // onto the dummies too, before the records go
            DDefMeaning("angular velocity of the traffic object in Fr0");
            DDefDouble4_3x1(df, "omega_0", "rad/s", o->omega_0, DVA_None);
            DDefMeaning("radius of the path the traffic object drives");
            DDefDouble4(df, "Radius", "m", &m->Radius, DVA_None);
            DDefMeaning("curvature of the path the traffic object drives");
            DDefDouble4(df, "Curvature", "1/m", &m->Curvature, DVA_None);
            DDefMeaning("lateral acceleration of the traffic object");
            DDefDouble4(df, "ay", "m/s^2", &m->ay, DVA_None);
            DDefMeaning("integral share of the traffic object's steer angle");
            DDefDouble4(df, "SteerAng_I", "rad", &m->SteerAng_I, DVA_None);
            DDefMeaning("path-controller share of the traffic object's steer angle");
            DDefDouble4(df, "SteerAng_PC", "rad", &m->SteerAng_PC, DVA_None);
            DDefMeaning("course-angle share of the traffic object's steer angle");
            DDefDouble4(df, "SteerAng_CAng", "rad", &m->SteerAng_CAng, DVA_None);
            DDefMeaning("side slip angle of the traffic object");
            DDefDouble4(df, "BetaAng", "rad", &m->BetaAng, DVA_None);
            DDefMeaning("course angle of the traffic object");
            DDefDouble4(df, "CourseAng", "rad", &m->CourseAng, DVA_None);
            DDefMeaning("steering speed of the traffic object");
            DDefDouble4(df, "SteerVel", "rad/s", &m->SteerVel, DVA_None);
            DDefMeaning("speed of the traffic object's centre of mass");
            DDefDouble4(df, "CoM.v", "m/s", &m->CoM_v, DVA_None);
            DDefMeaning("route position of the traffic object's centre of mass");
            DDefDouble4(df, "CoM.sRoad", "m", &m->CoM_sRoad, DVA_None);
            DDefMeaning("lateral position of the traffic object's centre of mass on the road");
            DDefDouble4(df, "CoM.tRoad", "m", &m->CoM_tRoad, DVA_None);
            DDefMeaning("lateral distance of the traffic object's centre of mass from its route");
            // This value comes from the private record, unlike its neighbours, which belong to the
            // motion.
            DDefDouble4(df, "CoM.t2Route", "m", &pv->t2Route, DVA_None);
            DDefMeaning("position of the traffic object's centre of mass in Fr0");
            DDefDouble4_3x1c(df, "CoM.t_0.", "m", m->CoM_t_0, DVA_None);
            DDefMeaning("velocity of the traffic object's centre of mass in Fr0");
            DDefDouble4_3x1c(df, "CoM.v_0.", "m/s", m->CoM_v_0, DVA_None);
            DDefMeaning("longitudinal speed along the traffic object's course");
            DDefDouble4(df, "Course.vLong", "m/s", &m->Course_vLong, DVA_None);
            DDefMeaning("lateral speed across the traffic object's course");
            DDefDouble4(df, "Course.vLat", "m/s", &m->Course_vLat, DVA_None);
            DDefMeaning("lateral correction of the traffic object's course");
            DDefDouble4(df, "Course.tRoad_corr", "m", &m->Course_tRoad_corr, DVA_None);
            DDefMeaning("heading correction of the traffic object's course");
            DDefDouble4(df, "Course.rz_corr", "rad", &m->Course_rz_corr, DVA_None);
            DDefMeaning("integral share of the heading correction");
            DDefDouble4(df, "Course.rz_corr_I", "rad", &m->Course_rz_corr_I, DVA_None);
            DDefMeaning("path-controller share of the heading correction");
            DDefDouble4(df, "Course.rz_corr_PC", "rad", &m->Course_rz_corr_PC, DVA_None);
            DDefMeaning("route position of the traffic object's next path marker");
            DDefDouble4(df, "Marker.sRoad", "m", &m->Marker_sRoad, DVA_None);
            DDefMeaning("lateral position of the next path marker");
            DDefDouble4(df, "Marker.tRoad", "m", &m->Marker_tRoad, DVA_None);
            DDefMeaning("lateral distance of the traffic object from the marker's line");
            DDefDouble4(df, "Marker.yDiff", "m", &m->Marker_yDiff, DVA_None);
            DDefMeaning("offset of that lateral distance");
            DDefDouble4(df, "Marker.yDiff_off", "m", &m->Marker_yDiff_off, DVA_None);
            DDefMeaning("course angle toward the next path marker");
            DDefDouble4(df, "Marker.CourseAng", "rad", &m->Marker_CourseAng, DVA_None);
            DDefMeaning("target route position of the centre of mass on the path");
            DDefDouble4(df, "PathST.sRoad_trg_CoM", "m", &m->PathST_sRoad_trg_CoM, DVA_None);
            DDefMeaning("target route position of the rear axle on the path");
            DDefDouble4(df, "PathST.sRoad_trg_RA", "m", &m->PathST_sRoad_trg_RA, DVA_None);
            DDefMeaning("target lateral position of the rear axle on the path");
            DDefDouble4(df, "PathST.tRoad_trg_RA", "m", &m->PathST_tRoad_trg_RA, DVA_None);
            DDefMeaning("target yaw angle on the path");
            DDefDouble4(df, "PathST.YawAng_trg", "rad", &m->PathST_YawAng_trg, DVA_None);
            DDefMeaning("longitudinal speed of the rear axle on the path");
            DDefDouble4(df, "PathST.LongVel_RA", "m/s", &m->PathST_LongVel_RA, DVA_None);
            DDefMeaning("roll rate of the traffic object's body");
            DDefDouble4(df, "RollVel", "rad/s", &m->RollVel, DVA_None);
            DDefMeaning("pitch rate of the traffic object's body");
            DDefDouble4(df, "PitchVel", "rad/s", &m->PitchVel, DVA_None);
            DDefMeaning("factor of the traffic object's position control");
            DDefDouble4(df, "sCtrl.fac", "", &m->sCtrl_fac, DVA_None);
            DDefMeaning("speed share of that factor");
            DDefDouble4(df, "sCtrl.fac_vst", "", &m->sCtrl_fac_vst, DVA_None);
            DDefMeaning("integral share of that factor");
            DDefDouble4(df, "sCtrl.fac_I", "", &m->sCtrl_fac_I, DVA_None);
            DDefMeaning("position error of the traffic object's position control");
            DDefDouble4(df, "sCtrl.x_diff", "", &m->sCtrl_x_diff, DVA_None);
            DDefMeaning("target speed of the position control");
            DDefDouble4(df, "sCtrl.v_trg", "m/s", &m->sCtrl_v_trg, DVA_None);
            DDefMeaning("target position of the position control");
            DDefDouble4(df, "sCtrl.s_trg", "m", &m->sCtrl_s_trg, DVA_None);
        }
        DDefMeaning("distance of the traffic object to the next junction of its route");
        DDefDouble4(df, "s2nextJunc", "m", &o->s2nextJunc, DVA_None);
        DDefMeaning("distance of the traffic object since the last junction of its route");
        DDefDouble4(df, "s2lastJunc", "m", &o->s2lastJunc, DVA_None);
        DDefMeaning("id of the road link the traffic object is on");
        DDefInt(df, "LinkId", "", &o->LinkId, DVA_None);
        DDefMeaning("id of the junction the traffic object is on, -1 none");
        DDefInt(df, "JuncId", "", &o->JuncId, DVA_None);
        DDefMeaning("id of the next junction of the traffic object's route");
        DDefInt(df, "nextJuncId", "", &o->nextJuncId, DVA_None);
        DDefMeaning("1 while the traffic object is on a junction");
        DDefStates(DDefInt(df, "onJunction", "", &o->onJunction, DVA_None), 2, 0);
        const bool lanes = SimCore_AddQuantsSelected("Traffic-Lane") != 0;
        const struct {
            const char *name;
            tTrafficLane *lane;
        } sides[] = {{"Act", &o->LaneAct}, {"OnLeft", &o->LaneOnLeft}, {"OnRight", &o->LaneOnRight}};
        for (const auto &side : sides) {
            // The object's own lane is always declared with its id and side. The neighbouring
            // lanes, and the type, width and middle of each lane, need the selected group.
            if (side.lane != &o->LaneAct && !lanes)
                continue;
            DDefPrefix(df, "%sLane.%s.", base, side.name);
            DDefMeaning("id of the traffic object's lane (Act), or of the lane left or right of it");
            DDefInt(df, "LaneId", "", &side.lane->LaneId, DVA_None);
            DDefMeaning("1 when that lane lies right of the road's reference line");
            DDefInt(df, "isRight", "", &side.lane->isRight, DVA_None);
            if (lanes) {
                DDefMeaning("type of that lane (0 a driving lane)");
                DDefInt(df, "Type", "", &side.lane->Type, DVA_None);
                DDefMeaning("width of that lane");
                DDefDouble4(df, "Width", "m", &side.lane->Width, DVA_None);
                DDefMeaning("lateral position of the middle of that lane on the road");
                DDefDouble4(df, "tMidLane", "m", &side.lane->tMidLane, DVA_None);
            }
        }
        // The loop above has changed the prefix, so it is set back before further names are
        // declared directly under the object.
        DDefPrefix(df, "%s", base);
        if (traffic.GCSActive) {
            DDefMeaning("longitude of the traffic object (with a geographic reference)");
            DDefDouble(df, "GCS.Long", "rad", &o->GCS_Long, DVA_None);
            DDefMeaning("latitude of the traffic object (with a geographic reference)");
            DDefDouble(df, "GCS.Lat", "rad", &o->GCS_Lat, DVA_None);
            DDefMeaning("elevation of the traffic object");
            DDefDouble4(df, "GCS.Elev", "m", &o->GCS_Elev, DVA_None);
        }
        if (traffic.CalcGlobalSearchCalls) {
            DDefMeaning("global road searches the traffic object needed in the last cycle");
            DDefInt(df, "nGSCalls", "", &pv->nGSCalls, DVA_None);
            // The real object's array decides whether these names exist, even when the values are
            // bound to the shared dummy counter.
            const tTrafficOPR *opr = traffic.ObjsPriv[i].OPR;
            for (int r = 0; opr != nullptr && r < traffic.nRoutes; r++) {
                DDefPrefix(df, "%sOPR.%d.", base, r);
                DDefMeaning("global road searches of the traffic object on this route in the last cycle");
                DDefInt(df, "nGSCalls", "", moving ? &traffic.ObjsPriv[i].OPR[r].nGSCalls : &GSCallsDummy, DVA_None);
            }
        }
        // The driver declares its own names under the same base; the last argument is 1 when the
        // object is bound to the dummies.
        if (traffic.ObjsPriv[i].AutoDrv != nullptr)
            AutoDrv_DeclQuants(traffic.ObjsPriv[i].AutoDrv, base, moving ? 0 : 1);
    }
    DDefaultDelete(df);
}

// Writes a single-precision value with its highest byte first, whatever the byte order of the
// machine: 1.0 becomes 3F 80 00 00. Copying the bits with memcpy avoids reading a float through an
// integer pointer.
void putF32(unsigned char *b, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, 4);
    b[0] = (unsigned char)(u >> 24), b[1] = (unsigned char)(u >> 16), b[2] = (unsigned char)(u >> 8),
    b[3] = (unsigned char)u;
}

} // namespace

extern "C" {

// Order matters here: the first maneuver may replace the start values, then the road is evaluated,
// then the matrix and centre of mass are set, and only then come the position and all that depends
// on it. The result is 0 even when the road cannot be evaluated.
int TrafficObj_GetPosOnRoad_Start(tInfos *inf, tTrafficObj *o, tTrafficObjPriv *p)
{
    tTrafficMotion *m = p->Motion;
    if (m != nullptr && m->nMan > 0) {
        const tTrafficMan &man = m->Man[0];
        if (man.LongKind == TrfLong_s_abs_IFF && man.LatKind == TrfLat_y_abs_IFF)
            startFromFile(o, p);
        else if (man.LongKind == TrfLong_s_abs_PathST && man.PathST.RampUp && man.PathST.RampTime == 0)
            startFromPath(o, p);
    }
    tRoadRouteEvalExtResult r0{}, re{};
    // These defaults apply when the road gives nothing: level ground, facing along x, at the
    // origin.
    double n0[3] = {0, 0, 1}, n[3] = {0, 0, 1}, dir[3] = {1, 0, 0}, Q[3] = {0, 0, 0};
    // The road is evaluated twice, on the route's line and at the object's own place, because the
    // two normals can differ on a cambered road.
    const bool ok0 = evalST(p, o->InitS, 0, &r0) >= 0;
    const bool ok = evalST(p, o->InitS, o->InitT, &re) >= 0;
    if (ok && ok0 && re.onRoad) {
        memcpy(n0, r0.normal, sizeof n0);
        memcpy(n, re.normal, sizeof n);
    } else if (o->State != 3 && m != nullptr && (std::fabs(o->InitV) > 1e-6 || m->nMan > 0)) {
        LogWarnF(EC_Init, "Moveable traffic object %d is deactivated since placed outside of the road", o->Id);
    }
    // Direction and position are used even beside the road; only the normals above require onRoad.
    if (ok) {
        memcpy(dir, re.tangent, sizeof dir);
        memcpy(Q, re.xyz, sizeof Q);
    }
    if (m != nullptr)
        m->RoadFric = ok ? re.friction : 1; // the autonomous driver's first update comes before a placement
    double ey[3], ex[3];
    // The normal crossed with the route's direction points to the left. Crossing that with the
    // normal again gives a forward axis that lies in the road surface even if the tangent does
    // not.
    cross(n, dir, ey);
    unit(ey);
    cross(ey, n, ex);
    unit(ex);
    setCols(p->RoadFrame, ex, ey, n0);
    if (ok && Traffic_GetLanesFunc != nullptr)
        Traffic_GetLanesFunc(&re.lanes, &o->LaneAct, &o->LaneOnLeft, &o->LaneOnRight);
    // InitT counts from the path when one is used, so the path's own offset is added: 0.5 m on a
    // path at 1.75 m gives 2.25 m from the route.
    p->t2Route = o->InitT + (p->UsePath && ok ? re.pathT : 0);
    double K[3], F[9];
    for (int i = 0; i < 3; i++)
        K[i] = Q[i] + p->zCoM * n[i];
    setCols(F, ex, ey, n0);
    // The start angles are relative to the road, so they are applied inside the road's frame and
    // not in Fr0.
    mul(F, o->InitMat, o->Mat);
    // Needs both the matrix and K from above and may change both. It must therefore stand before
    // the axes are read and the position is derived.
    if (p->ObjClass >= 5 && (m == nullptr || m->StandStill))
        restOnWheels(inf, o, p, K);
    double X[3], Y[3], Z[3];
    col(o->Mat, 0, X), col(o->Mat, 1, Y), col(o->Mat, 2, Z);
    for (int i = 0; i < 3; i++)
        o->t[i] = K[i] - p->Fr12CoM * X[i];
    // The angles are read back from the finished matrix, as resting on the wheels may have changed
    // roll, pitch and yaw.
    Traffic_MatAngles(o->Mat, o->r);
    Envelope_Calc(&o->Envelope, o->EnvelopeGlobal, o->Mat, o->t);
    Traffic_ObjGCS(o);
    if (m == nullptr)
        return 0;
    memcpy(m->CoM_t_0, K, sizeof K);
    // The previous position equals the current one, so the first step sees no movement. The copies
    // of the angles, the velocity and the update state below follow the same rule.
    memcpy(m->CoM_t_prev, K, sizeof K);
    m->CoM_sRoad = o->InitS;
    m->CoM_tRoad = o->InitT;
    memcpy(m->Path_ex, X, sizeof X), memcpy(m->Path_ey, Y, sizeof Y), memcpy(m->Path_ez, Z, sizeof Z);
    memcpy(m->Body_ex, X, sizeof X), memcpy(m->Body_ey, Y, sizeof Y), memcpy(m->Body_ez, Z, sizeof Z);
    m->Marker_sRoad = o->InitS;
    // All headings begin with the final yaw angle, so the course starts without a deviation from
    // the body.
    m->YawAng = m->CourseAng = m->Marker_CourseAng = m->Marker_CourseRaw = o->r[2];
    memcpy(m->tPrev, o->t, sizeof m->tPrev);
    memcpy(m->rPrev, o->r, sizeof m->rPrev);
    memcpy(m->rRaw, o->r, sizeof m->rRaw);
    m->Marker_Dist = m->lenFr12Mar_forw;
    for (int i = 0; i < 3; i++) {
        // The marker starts at road level, straight ahead of the centre of mass, and Marker_Dist
        // is set to the same length.
        m->Marker_Pos[i] = K[i] - p->zCoM * Z[i] + m->lenFr12Mar_forw * X[i];
        o->v_0[i] = m->v_0Prev[i] = o->InitV * X[i];
    }
    // The state vector holds the position from index 0, the velocity from 3 and the angles from
    // 15; the rest starts at zero. The current state is a copy of the previous one.
    memset(m->UpdPrev, 0, sizeof m->UpdPrev);
    memcpy(&m->UpdPrev[0], o->t, 3 * sizeof(double));
    memcpy(&m->UpdPrev[3], o->v_0, 3 * sizeof(double));
    memcpy(&m->UpdPrev[15], o->r, 3 * sizeof(double));
    memcpy(m->UpdCur, m->UpdPrev, sizeof m->UpdCur);
    if (m->Ball != nullptr)
        Traffic_Ball_UpdateState(o, p, m->Ball);
    return 0;
}

// Binds the quantities to the object, or to the dummies before its record goes away. With
// keepStatic the state, position, angles and road position stay on the real record. An object
// without motion uses the motion dummy even in the normal case.
void TrafficObj_DeclQuants(int i, int keepStatic, int toDummy)
{
    if (toDummy)
        declObj(i, &TrfObjDummy, &TrfPrivDummy, &TrfMotionDummy, keepStatic != 0, false);
    else
        declObj(i, &traffic.Objs[i], &traffic.ObjsPriv[i],
                traffic.ObjsPriv[i].Motion != nullptr ? traffic.ObjsPriv[i].Motion : &TrfMotionDummy, true, true);
}

// The names stand in the same order as traffic.Unit. A unit without a record per route is passed
// over, and toDummy binds every counter to the one shared dummy.
void Traffic_DeclUnitQuants(int toDummy)
{
    const char *const names[3] = {"Vhcl", "Tr", "Tr2"};
    for (int u = 0; u < 3; u++) {
        tTrafficOPR *opr = traffic.Unit[u].OPR;
        for (int r = 0; opr != nullptr && r < traffic.nRoutes; r++) {
            char name[64];
            snprintf(name, sizeof name, "Traffic.%s.OPR.%d.nGSCalls", names[u], r);
            DDefMeaning("global road searches of the vehicle or trailer on this route in the last cycle");
            DDefInt(nullptr, name, "", toDummy ? &GSCallsDummy : &opr[r].nGSCalls, DVA_None);
        }
    }
}

void Traffic_DeclQuants(void)
{
    DDefMeaning("number of traffic objects of the test run");
    DDefInt(nullptr, "Traffic.nObjs", "", &Traffic.nObjs, DVA_None);
    DDefMeaning("1 while all traffic objects stand frozen");
    DDefStates(DDefInt(nullptr, "Traffic.Freeze", "", &Traffic.Freeze, DVA_DM), 2, 0);
    DDefMeaning("time offset the traffic motion adds to the simulation time");
    DDefDouble4(nullptr, "Traffic.TimeOffset", "s", &Traffic.TimeOffset, DVA_DM);
    // The counters per unit exist only when counting is switched on, as do those of the objects.
    if (traffic.CalcGlobalSearchCalls)
        Traffic_DeclUnitQuants(0);
    for (int i = 0; i < Traffic.nObjs; i++)
        TrafficObj_DeclQuants(i, 1, 0);
}

int Traffic_CreateAnimMsg(void)
{
    unsigned char buf[4 + 36 * 250];
    // The count travels in a single byte, so the list is split into blocks of at most 250. With
    // 600 objects, three messages carry 250, 250 and 100.
    for (int first = 0; first < Traffic.nObjs; first += 250) {
        const int n = Traffic.nObjs - first < 250 ? Traffic.nObjs - first : 250;
        memset(buf, 0, sizeof buf);
        // Four bytes of header: the message number in the second, then the count and the size of
        // one record.
        buf[1] = 24, buf[2] = (unsigned char)n, buf[3] = 36;
        for (int k = 0; k < n; k++) {
            const tTrafficObj &o = traffic.Objs[first + k];
            unsigned char *r = buf + 4 + 36 * k;
            // At most nine characters are copied, so the tenth byte of the cleared buffer always
            // ends the name. Kind, motion kind, three position and three angle values then fill
            // the record to 36 bytes.
            memcpy(r, o.Name, strnlen(o.Name, 9));
            r[10] = (unsigned char)o.Kind, r[11] = (unsigned char)o.MotionKind;
            for (int i = 0; i < 3; i++) {
                putF32(r + 12 + 4 * i, o.t[i]);
                putF32(r + 24 + 4 * i, o.r[i]);
            }
        }
        // Only the part of the buffer that is filled gets sent.
        SimCore_Anim_PublishMsg(24, buf, 4 + 36 * n);
    }
    for (int i = 0; i < Traffic.nObjs; i++) {
        const tTrafficObj &o = traffic.Objs[i];
        // A contour is sent only for objects whose envelope is of kind 1 and has faces; the others
        // appear in the object list alone.
        if (o.Envelope.Kind != 1 || o.Envelope.Faces == nullptr)
            continue;
        // Room for a header of 16 bytes and 200 points of 8 bytes each. Further faces are cut off
        // by the limit below.
        unsigned char c[1616] = {};
        const int n = o.Envelope.nFaces < 200 ? o.Envelope.nFaces : 200;
        // Unlike in the object list, the count takes two bytes here, the higher one first.
        c[1] = 26, c[2] = (unsigned char)(n >> 8), c[3] = (unsigned char)n;
        memcpy(c + 4, o.Name, strnlen(o.Name, 9));
        for (int k = 0; k < n; k++) {
            // Each face contributes x and y of its first point, so the faces in their order form
            // the outline.
            putF32(c + 16 + 8 * k, o.Envelope.Faces[k].P[0]);
            putF32(c + 20 + 8 * k, o.Envelope.Faces[k].P[1]);
        }
        SimCore_Anim_PublishMsg(26, c, 16 + 8 * n);
    }
    return 0;
}

// Outline of a vehicle as a flat rectangle in the plane of its forward and left axes. It starts x0
// along the forward axis from p and extends L from there, so for a positive L the reference point
// is the middle of the rear edge.
void Traffic_CalcBound(tTrafficBound *b, double x0, double L, double W, const double p[3], const double M[9])
{
    b->Length = L;
    b->HalfWidth = W / 2;
    col(M, 0, b->ex);
    col(M, 1, b->ey);
    for (int i = 0; i < 3; i++) {
        b->Ref[i] = p[i] + x0 * b->ex[i];
        // The order is rear right, rear left, front left, front right, then the middles of the
        // left and right sides. The later points are built from the first two, so these must come
        // first.
        b->Pnt[0][i] = b->Ref[i] - b->HalfWidth * b->ey[i];
        b->Pnt[1][i] = b->Ref[i] + b->HalfWidth * b->ey[i];
        b->Pnt[2][i] = b->Pnt[1][i] + L * b->ex[i];
        b->Pnt[3][i] = b->Pnt[0][i] + L * b->ex[i];
        b->Pnt[4][i] = (b->Pnt[1][i] + b->Pnt[2][i]) / 2;
        b->Pnt[5][i] = (b->Pnt[0][i] + b->Pnt[3][i]) / 2;
    }
    // The side middles are calculated in any case but count only from a length of 6 m. A car of
    // 4.5 m is described by 4 points, a truck of 12 m by 6, which are then 6 m apart along each
    // side.
    b->nPnt = L < 6 ? 4 : 6;
}

} // extern "C"
