// TrafficBall.cpp — ball objects: a rigid ball rolling, bouncing and sliding on the road under
// gravity, a compliant contact with friction, rolling damping and air drag; lost when it falls
// far below the road network.
#include "TrafficPriv.h"

#include "EnvRecord.h"
#include "ParamGet.h"
#include "UDF.h"
#include "Road.h"
#include "RoadEval.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Subtracted from the z acceleration in Traffic_Ball_Calc, so the road frame's z axis must point
// up.
constexpr double kG = 9.806;

void cross(const double a[3], const double b[3], double out[3])
{
    // The result is complete in r before out is written, so out may be the same array as a or b.
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    for (int i = 0; i < 3; i++)
        out[i] = r[i];
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}

} // namespace

extern "C" {

void Traffic_RotMat(double m[9], double rx, double ry, double rz)
{
    const double c[3] = {std::cos(rx), std::cos(ry), std::cos(rz)}, s[3] = {std::sin(rx), std::sin(ry), std::sin(rz)};
    Traffic_RotMatCS(m, c, s);
}

// Row-major product Rz * Ry * Rx, so the columns are the body axes in the road frame. With rz at
// 90 degrees and the others 0, m[0] is 0 and m[3] is 1: body x points along road y.
// interpolatedMat calls this directly with sines and cosines it already holds.
void Traffic_RotMatCS(double m[9], const double c[3], const double s[3])
{
    const double cx = c[0], sx = s[0], cy = c[1], sy = s[1], cz = c[2], sz = s[2];
    m[0] = cz * cy;
    m[1] = cz * sy * sx - sz * cx;
    m[2] = cz * sy * cx + sz * sx;
    m[3] = sz * cy;
    m[4] = sz * sy * sx + cz * cx;
    m[5] = sz * sy * cx - cz * sx;
    m[6] = -sy;
    m[7] = cy * sx;
    m[8] = cy * cx;
}

// Needs the object's Length and the road environment in place, since radius, inertia, drag and the
// loss height are fixed here from them.
int Traffic_Ball_New(tInfos *inf, int index, tTrafficBall *ball)
{
    char pre[48];
    snprintf(pre, sizeof pre, "Traffic.%d.Ball.", index);
    const std::string p = pre;
    tTrafficObj &obj = traffic.Objs[index];
    tTrafficObjPriv &priv = traffic.ObjsPriv[index];
    // A missing motion or a mass that is not positive falls back to 0.43, which keeps the
    // divisions below defined.
    const double mass = priv.Motion != nullptr && priv.Motion->Mass > 0 ? priv.Motion->Mass : 0.43;
    ball->Radius = obj.Length / 2;
    ball->InvMass = 1 / mass;
    // Inverse of 2/3 m r², the inertia of a thin hollow sphere. Length 0.22 and mass 0.43 give r =
    // 0.11 and an inertia of about 0.00347. A radius of 0 gives 0 here, so torques then cause no
    // spin.
    ball->InvInertia = ball->Radius > 0 ? 3 / (2 * mass * ball->Radius * ball->Radius) : 0;
    ball->c_n = iGetDblOpt(inf, (p + "c_n").c_str(), 70000);
    ball->d_n = iGetDblOpt(inf, (p + "d_n").c_str(), 20000);
    ball->e_n = iGetDblOpt(inf, (p + "e_n").c_str(), 1.5);
    ball->mu = iGetDblOpt(inf, (p + "mu").c_str(), 1);
    ball->mu_d = iGetDblOpt(inf, (p + "mu_d").c_str(), 1e15);
    ball->pmax = iGetDblOpt(inf, (p + "pmax").c_str(), 0.05);
    ball->d_roll = iGetDblOpt(inf, (p + "d_roll").c_str(), 0.005);
    snprintf(pre, sizeof pre, "Traffic.%d.Motion.z_off", index);
    priv.zCoM = iGetDblOpt(inf, pre, 0) + ball->Radius;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    if (Env.Road != nullptr)
        RoadGetBoundingBox(Env.Road, lo, hi);
    // A lowest road point of -3 puts the loss limit at -13; without a road it is -10.
    ball->zLow = lo[2] - 10;
    ball->AeroCoef = 0.5 * M_PI * ball->Radius * ball->Radius * Env.AirDensity;
    return 0;
}

// Seeds the integrator from the placed object: the centre position and angles must already be set,
// and the start speed points along Path_ex. The spin is left as it is.
void Traffic_Ball_UpdateState(tTrafficObj *obj, tTrafficObjPriv *priv, tTrafficBall *ball)
{
    const tTrafficMotion *m = priv->Motion;
    for (int i = 0; i < 3; i++) {
        ball->Pos[i] = m->CoM_t_0[i];
        ball->Ang[i] = obj->r[i];
        ball->Vel[i] = m->Path_ex[i] * obj->InitV;
    }
}

// Sums contact, friction and drag, then integrates velocity before position, so the position moves
// with the new velocity. Returns -1 once the centre is below zLow.
int Traffic_Ball_Calc(tTrafficObj *obj, tTrafficObjPriv *priv, double dt)
{
    tTrafficMotion *m = priv->Motion;
    tTrafficBall &b = *m->Ball;
    const double psi = b.Ang[2], theta = b.Ang[1];
    // Angle rates divide by cos(pitch), which vanishes at 90 degrees; the cap keeps them finite.
    const double k = std::fabs(std::cos(theta)) > 1e-15 ? 1 / std::cos(theta) : 1e15;

    double F[3] = {0, 0, 0}, T[3] = {0, 0, 0};
    // A road that cannot be evaluated under the ball leaves it out of contact for this step.
    tRoadGeoEvalResult g1{}, g2{};
    // The road normal under the centre locates the contact point P on the ball's surface; a second
    // evaluation at P then gives the height and normal used for the force.
    if (priv->RoadEval != nullptr && RoadGeoEval(priv->RoadEval, nullptr, b.Pos, &g1) == 0) {
        double rc[3], P[3], u[3], w[3];
        for (int i = 0; i < 3; i++) {
            rc[i] = -b.Radius * g1.normal[i];
            P[i] = b.Pos[i] + rc[i];
        }
        // The contact point moves with Vel + Omega x rc. In pure rolling this sum is zero, and
        // friction with it.
        cross(b.Omega, rc, w);
        for (int i = 0; i < 3; i++)
            u[i] = b.Vel[i] + w[i];
        if (RoadGeoEval(priv->RoadEval, nullptr, P, &g2) == 0) {
            const double *n = g2.normal;
            double d[3] = {P[0] - g2.xyz[0], P[1] - g2.xyz[1], P[2] - g2.xyz[2]};
            // Negative h is penetration along the normal. Its depth is capped at pmax, which
            // bounds the spring force.
            double h = std::fmax(dot(d, n), -b.pmax);
            if (h < 0) {
                const double un = dot(u, n);
                double ut[3];
                for (int i = 0; i < 3; i++)
                    ut[i] = u[i] - un * n[i];
                // Damping scales with the penetration too, so the force starts from zero at first
                // touch. With the defaults, 0.01 deep gives 70 at rest and 90 when closing at 1;
                // separating faster than 3.5 turns it negative, and the clip stops the road from
                // pulling.
                double Fn = std::pow(-h, b.e_n) * (b.c_n - un * b.d_n);
                if (Fn < 0)
                    Fn = 0;
                const double utAbs = norm(ut);
                // Sliding friction mu * Fn, limited by a viscous part that fades to zero with the
                // slip speed.
                const double Ft = std::fmin(b.mu * Fn, b.mu_d * utAbs);
                for (int i = 0; i < 3; i++)
                    F[i] = Fn * n[i] - (utAbs > 1e-15 ? Ft / utAbs * ut[i] : 0);
            }
            cross(rc, F, T);
            if (F[2] > 0)
                for (int i = 0; i < 3; i++)
                    T[i] -= b.d_roll * b.Omega[i];
        }
    }
    // Taken before the loop changes Vel, so all three axes use the same speed for drag.
    const double vAbs = norm(b.Vel);
    for (int i = 0; i < 3; i++) {
        F[i] -= b.AeroCoef * vAbs * b.Vel[i];
        b.Frc[i] = F[i];
        b.Trq[i] = T[i];
        // Gravity enters as an acceleration, so Frc holds contact and drag without the weight.
        b.Acc[i] = F[i] * b.InvMass - (i == 2 ? kG : 0);
        b.AngAcc[i] = T[i] * b.InvInertia;
        b.Vel[i] += b.Acc[i] * dt;
        b.Omega[i] += b.AngAcc[i] * dt;
        b.VelNew[i] = b.Vel[i];
    }
    // Turns the spin in road axes into roll, pitch and yaw rates, using the angles from the start
    // of the step.
    const double cp = std::cos(psi), sp = std::sin(psi);
    const double wxy = cp * b.Omega[0] + sp * b.Omega[1];
    b.AngRate[0] = k * wxy;
    b.AngRate[1] = cp * b.Omega[1] - sp * b.Omega[0];
    b.AngRate[2] = b.Omega[2] + std::sin(theta) * k * wxy;
    for (int i = 0; i < 3; i++) {
        b.Ang[i] += b.AngRate[i] * dt;
        b.Pos[i] += b.Vel[i] * dt;
        m->CoM_v_0[i] = b.Vel[i];
        obj->r[i] = b.Ang[i];
        m->CoM_t_0[i] = b.Pos[i];
    }
    obj->LongVel = norm(b.Vel);
    Traffic_RotMat(obj->Mat, b.Ang[0], b.Ang[1], b.Ang[2]);
    // The published reference point lies one radius behind the centre along body x, so it circles
    // the centre as the ball rolls.
    for (int i = 0; i < 3; i++)
        obj->t[i] = b.Pos[i] - b.Radius * obj->Mat[3 * i];
    return b.Pos[2] < b.zLow ? -1 : 0;
}

int trafficObj_Calc_Ball(tTrafficObj *obj, tTrafficObjPriv *priv, double dt)
{
    tTrafficMotion *m = priv->Motion;
    priv->InvDtUpd = dt != 0 ? 1 / dt : 0;
    priv->dtUpd = dt;
    if (!m->Started) {
        double c = 0;
        // A missing, failing or zero condition keeps the ball waiting; without a condition it
        // moves only if Started was set beforehand.
        if (m->StartCond == nullptr || UDF_Eval(m->StartCond, &c) < 0 || c == 0)
            return 0;
        m->Started = 1;
        m->tManStart = priv->tObj;
        m->DistManStart = obj->Distance;
        m->sRoadManStart = obj->sRoad;
        m->tRoadManStart = obj->tRoad;
        obj->LongVel = m->vLong = m->vManStart = obj->InitV;
    }
    // Kept because Traffic_Ball_Calc overwrites LongVel with the new speed, and LongAcc is the
    // difference.
    const double v0 = obj->LongVel;
    const int rv = Traffic_Ball_Calc(obj, priv, dt);
    obj->LongAcc = (obj->LongVel - v0) * priv->InvDtUpd;
    tRoadRouteEvalIn in{obj->sRoad, 0, m->CoM_t_0[0], m->CoM_t_0[1], m->CoM_t_0[2]};
    tRoadRouteEvalExtResult re{};
    if (priv->RoadEval != nullptr && RoadRouteEvalExt(priv->RoadEval, nullptr, 1, &in, &re) == 0) {
        obj->sRoad = re.st[0];
        obj->tRoad = m->CoM_tRoad = re.st[1];
        priv->t2Route = re.st[1] + (priv->UsePath ? re.pathT : 0);
        if (Traffic_GetLanesFunc != nullptr)
            Traffic_GetLanesFunc(&re.lanes, &obj->LaneAct, &obj->LaneOnLeft, &obj->LaneOnRight);
        obj->s2nextJunc = RoadRouteGetDistToNextJunction(priv->RoadEval);
        obj->LinkId = re.linkId;
        obj->onJunction = re.inJunction;
        obj->s2lastJunc = re.sInSection;
        obj->JuncId = re.juncId;
        obj->nextJuncId = re.nextJuncId;
    }
    priv->nGSCalls = GetRE_nGSCalls(priv->RoadEval);
    Traffic_ObjDerivatives(obj, priv);
    if (rv < 0) {
        // Lost below the road network: hidden for the rest of the run, which goes on.
        m->vLong = m->aLong = m->vLongSup = m->vLat = m->aLat = m->vLatSup = 0;
        obj->LongAcc = 0;
        // Taken before the drop by 1000, so UpdCur keeps the last real position. State 0 then
        // makes TrafficObj_Calc skip the ball.
        Traffic_ObjSnapshot(obj, m->UpdCur);
        obj->State = 0;
        obj->LongVel = obj->LatVel = 0;
        obj->t[2] -= 1000;
    }
    Envelope_Calc(&obj->Envelope, obj->EnvelopeGlobal, obj->Mat, obj->t);
    return 0;
}

} // extern "C"
