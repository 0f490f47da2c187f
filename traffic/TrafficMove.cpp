// TrafficMove.cpp — moving a traffic object on the road: the placement of its centre of mass in
// free space or in route coordinates with the road information taken over from the route
// evaluation, free motion, the steering controller towards a look-ahead point, and the body motion
// (single-track model, roll and pitch, lean of two-wheelers).
#include "TrafficPriv.h"

#include "MathUtils.h"
#include "RoadEval.h"
#include "LinMap.h"

#include <cmath>
#include <cstring>

namespace {

// Gravity in m/s², used as the bound on the accelerations that drive roll and pitch and as the
// divisor in the lean angle of two-wheelers.
constexpr double kG = 9.806;

// The result is built in a local array first, so out may be the same array as a or b.
void cross(const double a[3], const double b[3], double out[3])
{
    const double r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    memcpy(out, r, sizeof r);
}

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}

// A zero vector stays zero instead of becoming NaN. The steering controller relies on this when
// its target has not moved: direction, lateral axis and deviation then all come out as 0.
void unit(double a[3])
{
    const double n = norm(a);
    if (n > 0)
        for (int i = 0; i < 3; i++)
            a[i] /= n;
}

// Symmetric limit to [-lim, lim]; lim must not be negative.
double clamp(double x, double lim)
{
    return x > lim ? lim : x < -lim ? -lim : x;
}

// Zero counts as positive, so a standing object is treated as driving forwards.
double sgn(double x)
{
    return x >= 0 ? 1.0 : -1.0;
}

// The 3x3 matrices are stored row by row, so a column is every third element. In RoadFrame, column
// 0 points along the road, 1 sideways and 2 along the road normal.
void column(const double m[9], int c, double out[3])
{
    out[0] = m[c];
    out[1] = m[3 + c];
    out[2] = m[6 + c];
}

void setColumn(double m[9], int c, const double v[3])
{
    m[c] = v[0];
    m[3 + c] = v[1];
    m[6 + c] = v[2];
}

// Path frame from a normal and the course angle.
void pathFrameFromCourse(tTrafficMotion *m, const double n[3])
{
    // The course angle gives a direction in the horizontal plane only. The two cross products tilt
    // it into the road plane: n x dir is the left axis, and left x n is the forward axis, which
    // climbs with the road.
    const double dir[3] = {std::cos(m->CourseAng), std::sin(m->CourseAng), 0};
    memcpy(m->Path_ez, n, sizeof m->Path_ez);
    cross(n, dir, m->Path_ey);
    unit(m->Path_ey);
    cross(m->Path_ey, n, m->Path_ex);
}

bool vehicleLike(const tTrafficObj *obj)
{
    return obj->MotionKind == TrfMotion_4Wheel || obj->MotionKind == TrfMotion_2Wheel;
}

// Finds the route position below or near a point in space. The mode argument 1 goes with x, y, z
// as input and sHint as the starting s; trafficObj_GetPosOnRoad_CoM_ST passes 0 to evaluate from s
// and t instead. Without a road handle the result is -1, like a failed evaluation.
int routeEvalAt(tTrafficObjPriv *priv, const double P[3], double sHint, tRoadRouteEvalExtResult *re)
{
    tRoadRouteEvalIn in{sHint, 0, P[0], P[1], P[2]};
    return priv->RoadEval != nullptr ? RoadRouteEvalExt(priv->RoadEval, nullptr, 1, &in, re) : -1;
}

// Derives velocity, speed and step length from the difference to the previous position, then makes
// the current position the previous one. A second call in the same cycle would give a zero step,
// and callers that need the step vector must take it before this call.
void stepFromPrev(tTrafficMotion *m, double invDt)
{
    double d[3];
    for (int i = 0; i < 3; i++) {
        d[i] = m->CoM_t_0[i] - m->CoM_t_prev[i];
        m->CoM_v_0[i] = d[i] * invDt;
    }
    m->CoM_ds = norm(d);
    m->CoM_v = m->CoM_ds * invDt;
    memcpy(m->CoM_t_prev, m->CoM_t_0, sizeof m->CoM_t_prev);
}

// Path frame along the last step for "Course" and pedestrians.
void pathFrameFromStep(tTrafficObj *obj, tTrafficMotion *m, const double n[3], const double step[3])
{
    // The step points backwards when a "Course" object reverses, so it is negated there to keep
    // the forward axis at the front of the object. LongVel must therefore already carry its sign.
    double ex[3] = {step[0], step[1], step[2]};
    unit(ex);
    if (obj->MotionKind == TrfMotion_Course && obj->LongVel < 0)
        for (double &x : ex)
            x = -x;
    memcpy(m->Path_ez, n, sizeof m->Path_ez);
    cross(m->Path_ez, ex, m->Path_ey);
    unit(m->Path_ey);
    cross(m->Path_ey, m->Path_ez, m->Path_ex);
}

// The end of both free-space placements: the road below the centre of mass.
int commonEnd(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    // The road is evaluated at the foot point P, zCoM below the centre of mass along the path
    // normal. The centre is then lifted or lowered by the height P is off the road: with P at 9.98
    // and the road at 10.00 it rises by 0.02.
    tTrafficMotion *m = priv->Motion;
    obj->Distance += m->CoM_ds;
    double P[3];
    for (int i = 0; i < 3; i++)
        P[i] = m->CoM_t_0[i] - priv->zCoM * m->Path_ez[i];
    tRoadRouteEvalExtResult re{};
    if (routeEvalAt(priv, P, obj->sRoad, &re) < 0 || trafficObj_GetInfFromRE(obj, priv, &re) < 0)
        return -1;
    m->CoM_t_0[2] += re.xyz[2] - P[2];
    return 0;
}

} // namespace

extern "C" {

// Returns the second statistics counter of the handle, or 0 when counting is switched off or the
// statistics can't be read.
int GetRE_nGSCalls(const tRoadEval *h)
{
    unsigned stat[2] = {0, 0};
    if (!traffic.CalcGlobalSearchCalls || RoadEvalGetStat(h, stat) < 0)
        return 0;
    return (int)stat[1];
}

int trafficObj_GetInfFromRE(tTrafficObj *obj, tTrafficObjPriv *priv, const tRoadRouteEvalExtResult *re)
{
    tTrafficMotion *m = priv->Motion;
    const tTrafficRouteInfo *ri = obj->RouteId >= 0 && obj->RouteId < traffic.nRoutes && traffic.Routes != nullptr
                                      ? &traffic.Routes[obj->RouteId]
                                      : nullptr;
    // On an open route, a jump of more than half its length is taken as a match at the wrong
    // place. On 1000 m, going from s = 990 to s = 5 differs by 985 > 500 and fails. A closed route
    // makes such a jump at each lap and is exempt. The test comes before the first write, so a
    // refusal leaves the object's road data as it was.
    if (ri != nullptr && !ri->Closed && std::fabs(re->st[0] - obj->sRoad) > ri->Length / 2)
        return -1;
    m->RoadFric = re->friction;
    obj->sRoad = m->CoM_sRoad = re->st[0];
    m->CoM_tRoad = re->st[1];
    // t2Route is measured from the route: when the object follows the path, st[1] is relative to
    // the path and the path's own offset is added.
    priv->t2Route = re->st[1] + (priv->UsePath ? re->pathT : 0);
    // Reset first, so that without a lane function no lane of an earlier cycle remains.
    obj->LaneAct.LaneId = obj->LaneOnLeft.LaneId = obj->LaneOnRight.LaneId = -1;
    if (Traffic_GetLanesFunc != nullptr)
        Traffic_GetLanesFunc(&re->lanes, &obj->LaneAct, &obj->LaneOnLeft, &obj->LaneOnRight);
    obj->LinkId = re->linkId;
    obj->onJunction = re->inJunction;
    obj->JuncId = re->juncId;
    obj->nextJuncId = re->nextJuncId;
    obj->s2nextJunc = priv->RoadEval != nullptr ? RoadRouteGetDistToNextJunction(priv->RoadEval) : -1;
    obj->s2lastJunc = re->sInSection;
    priv->nGSCalls = GetRE_nGSCalls(priv->RoadEval);

    double ex[3], ey[3], ez[3];
    memcpy(ex, re->tangent, sizeof ex);
    memcpy(ez, re->normal, sizeof ez);
    memcpy(ey, re->lateral, sizeof ey);
    // Low-pass over distance, not time: the old road frame moves towards the new one by the share
    // ds / s_filter. With ds = 0.1 m and a filter length of 2.05 m that is about 4.9 percent per
    // step, and at standstill the frame does not turn. Blending breaks the right angles, so the
    // cross products rebuild them around the blended normal.
    if (m->Smooth_xuv_Active && m->CoM_ds > 1e-6) {
        double ex0[3], ez0[3];
        column(priv->RoadFrame, 0, ex0);
        column(priv->RoadFrame, 2, ez0);
        const double k = std::fmin(m->CoM_ds * m->Smooth_xuv_InvS, 1);
        for (int i = 0; i < 3; i++) {
            ex[i] = ex0[i] + (ex[i] - ex0[i]) * k;
            ez[i] = ez0[i] + (ez[i] - ez0[i]) * k;
        }
        unit(ex);
        unit(ez);
        cross(ez, ex, ey);
        cross(ey, ez, ex);
    }
    if (obj->MotionKind == TrfMotion_Pedestrian) {
        // Upright, its axes the road's direction projected: shortened on a slope, so a step along
        // them followed by the road's height keeps the walking speed along the road.
        ez[0] = ez[1] = 0;
        ez[2] = 1;
        cross(ez, ex, ey);
        cross(ey, ez, ex);
    }
    setColumn(priv->RoadFrame, 0, ex);
    setColumn(priv->RoadFrame, 1, ey);
    setColumn(priv->RoadFrame, 2, ez);
    return 0;
}

// Moves the object one update step through space and reads the road afterwards. Single-track kinds
// drive along their course angle and get a new steering angle towards a marker; the course angle
// itself changes later in trafficObj_Calc_BodyMotion. The other kinds are shifted along the axes
// of the road frame kept from the previous cycle.
int trafficObj_GetPosOnRoad_CoM_XYZ(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    tTrafficMotion *m = priv->Motion;
    const double dt = priv->dtUpd, invDt = priv->InvDtUpd;
    if (vehicleLike(obj)) {
        double n[3];
        column(priv->RoadFrame, 2, n);
        pathFrameFromCourse(m, n);
        for (int i = 0; i < 3; i++) {
            m->CoM_v_0[i] = m->Path_ex[i] * obj->LongVel;
            m->CoM_t_0[i] += m->Path_ex[i] * obj->LongVel * dt;
        }
        // Speed and step length are set here rather than by stepFromPrev, and before the steering
        // call, whose distance filters use CoM_ds.
        m->CoM_v = std::fabs(obj->LongVel);
        m->CoM_ds = std::fabs(obj->LongVel) * dt;
        // Marker A is the point on the vehicle, Lambda metres from the centre of mass along the
        // body axis, negative behind it. B is where A should be: the road point at A's own s,
        // shifted sideways to the wanted tRoad. A has its own evaluation handle and its own s as
        // the next hint.
        tTrafficMarker mk{};
        mk.Lambda = obj->LongVel < 0 ? m->lenFr12Mar_backw : m->lenFr12Mar_forw;
        for (int i = 0; i < 3; i++)
            mk.A[i] = m->CoM_t_0[i] - priv->zCoM * m->Path_ez[i] + mk.Lambda * m->Body_ex[i];
        tRoadRouteEvalIn in{m->Marker_sRoad, 0, mk.A[0], mk.A[1], mk.A[2]};
        tRoadRouteEvalResult res{};
        if (m->MarkerEval == nullptr || RoadRouteEval(m->MarkerEval, nullptr, 1, &in, &res) < 0)
            return -1;
        m->Marker_sRoad = res.st[0];
        m->Marker_tRoad = res.st[1];
        for (int i = 0; i < 3; i++)
            mk.B[i] = res.xyz[i] + (obj->tRoad - m->Marker_tRoad) * res.lateral[i];
        trafficObj_Calc_DSTSteerAng(obj->LongVel, priv, &mk);
        return commonEnd(obj, priv);
    }

    double ex[3], ey[3];
    column(priv->RoadFrame, 0, ex);
    column(priv->RoadFrame, 1, ey);
    // The lateral step wanted in this cycle is taken out, which leaves the pure tracking error.
    // With tRoad 1.02, CoM_tRoad 0.99, LatVel 1 and dt 0.02, e is 0.01. Without smoothing, or
    // while the object stands, the whole error is made good in one step.
    const double e = obj->tRoad - m->CoM_tRoad - obj->LatVel * dt;
    double delta = e;
    if (m->Smooth_tRoad_Active && m->CoM_ds > 1e-6) {
        const tTrafficRouteInfo *ri =
            obj->RouteId >= 0 && obj->RouteId < traffic.nRoutes ? &traffic.Routes[obj->RouteId] : nullptr;
        const tLinMap *map = ri == nullptr ? nullptr : priv->UsePath ? ri->CurvMap_Path : ri->CurvMap_Route;
        if (map != nullptr) {
            const double kappa = LMEval(map, obj->sRoad);
            // Curve radius at the object's lateral offset: a curvature of 0.01 at tRoad = 2 gives
            // 98 m. Near zero curvature a huge radius replaces the division.
            const double R = std::fabs(kappa) > 1e-6 ? 1 / kappa - obj->tRoad : kappa < 0 ? -1e9 : 1e9;
            const double t1 = m->Smooth_tRoad_PT2_t1, t2 = m->Smooth_tRoad_PT2_t2;
            const double pc = m->Course_rz_corr_PC, pcd = m->Course_rz_corr_PCd;
            // Second-order filter over distance that follows half the length divided by R as a
            // feed-forward angle. Both states are advanced from the values saved in pc and pcd, so
            // the order of the two assignments doesn't matter.
            m->Course_rz_corr_PC = pc + m->CoM_ds * pcd;
            m->Course_rz_corr_PCd =
                pcd + m->CoM_ds / (t2 * t1 + m->CoM_ds) * ((obj->Length / 2) / R - pc - (t1 + t2) * pcd);
        } else {
            m->Course_rz_corr_PC = 0;
        }
        m->Course_rz_corr_I = clamp(m->Course_rz_corr_I + m->Smooth_tRoad_rzCtrl_i * e * dt, 0.08726646);
        // The correction is an angle to the road, at most 45 degrees, of which the integral part
        // may hold at most 5 degrees.
        const double rho = clamp(m->Smooth_tRoad_rzCtrl_d * (e - m->Course_tRoad_corr) * invDt +
                                     m->Smooth_tRoad_rzCtrl_p * e + m->Course_rz_corr_I + m->Course_rz_corr_PC,
                                 0.78539814);
        m->Course_tRoad_corr = e;
        // Below 1 m/s the angle shrinks with the speed. Its sine times the distance driven
        // replaces the raw error, so an offset is closed by driving at an angle and not by sliding
        // sideways.
        m->Course_rz_corr = std::fmin(std::fabs(obj->LongVel), 1) * rho;
        delta = std::sin(m->Course_rz_corr) * obj->LongVel * dt;
    }
    // A road frame whose first two axes do not span the ground plane (a vertical road) gives no
    // lateral step: the sideways motion waits for a usable frame.
    const double det = ex[0] * ey[1] - ex[1] * ey[0];
    m->Course_vLat = std::fabs(det) > 1e-9 ? (obj->LatVel * dt + delta) * invDt / det : 0;
    for (int i = 0; i < 3; i++)
        m->CoM_t_0[i] += ey[i] * m->Course_vLat * dt;
    // LongVel is the total speed, so the lateral part is taken out of it: 5 m/s with 3 m/s
    // sideways leaves 4 m/s along the road. When the sideways part is larger, the forward part
    // becomes 0 and LongVel is raised to match, which avoids the root of a negative number.
    if (std::fabs(m->Course_vLat) <= std::fabs(obj->LongVel)) {
        m->Course_vLong = sgn(obj->LongVel) * std::sqrt(obj->LongVel * obj->LongVel - m->Course_vLat * m->Course_vLat);
    } else {
        m->Course_vLong = 0;
        obj->LongVel = sgn(obj->LongVel) * std::fabs(m->Course_vLat);
    }
    for (int i = 0; i < 3; i++)
        m->CoM_t_0[i] += ex[i] * m->Course_vLong * dt;
    // Taken before stepFromPrev, which overwrites the previous position.
    double step[3] = {m->CoM_t_0[0] - m->CoM_t_prev[0], m->CoM_t_0[1] - m->CoM_t_prev[1],
                      m->CoM_t_0[2] - m->CoM_t_prev[2]};
    stepFromPrev(m, invDt);
    if (m->CoM_ds > 1e-6) {
        double n[3];
        column(priv->RoadFrame, 2, n);
        pathFrameFromStep(obj, m, n, step);
    }
    return commonEnd(obj, priv);
}

// Places the object from a prescribed s and t. Pedestrian and "Course" kinds are put exactly on
// the target, and their speed follows from the distance covered. Single-track kinds drive after
// the target: its motion gives the speed, a controller closes the remaining gap, and the steering
// aims at it.
int trafficObj_GetPosOnRoad_CoM_ST(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    tTrafficMotion *m = priv->Motion;
    const double dt = priv->dtUpd, invDt = priv->InvDtUpd;
    const tTrafficRouteInfo *ri = obj->RouteId >= 0 && obj->RouteId < traffic.nRoutes && traffic.Routes != nullptr
                                      ? &traffic.Routes[obj->RouteId]
                                      : nullptr;
    double s = m->ST_RefRA == 1 ? m->PathST_sRoad_trg_RA : m->PathST_sRoad_trg_CoM;
    const double t = m->ST_RefRA == 1 ? m->PathST_tRoad_trg_RA : obj->tRoad;
    if (ri != nullptr && ri->Length > 0 && s > ri->Length)
        s = std::fmod(s, ri->Length); // s - L as often as it takes, in one step
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    tRoadRouteEvalExtResult q{};
    if (priv->RoadEval == nullptr || RoadRouteEvalExt(priv->RoadEval, nullptr, 0, &in, &q) < 0)
        return -1;
    double n[3] = {q.normal[0], q.normal[1], q.normal[2]};

    if (!vehicleLike(obj)) {
        if (obj->MotionKind == TrfMotion_Pedestrian)
            n[0] = n[1] = 0, n[2] = 1;
        for (int i = 0; i < 3; i++)
            m->CoM_t_0[i] = q.xyz[i] + priv->zCoM * n[i];
        double step[3] = {m->CoM_t_0[0] - m->CoM_t_prev[0], m->CoM_t_0[1] - m->CoM_t_prev[1],
                          m->CoM_t_0[2] - m->CoM_t_prev[2]};
        stepFromPrev(m, invDt);
        obj->LongVel = m->CoM_v;
        // The sign comes from the path frame of the cycle before, so it must be found before
        // pathFrameFromStep renews that frame, which in turn reads the sign.
        if (obj->MotionKind == TrfMotion_Course && dot(m->CoM_v_0, m->Path_ex) < 0)
            obj->LongVel = -obj->LongVel;
        if (m->CoM_v > 0.001)
            pathFrameFromStep(obj, m, n, step);
        if (trafficObj_GetInfFromRE(obj, priv, &q) < 0)
            return -1;
    } else {
        // In the first cycle the target has no predecessor. Using the current target as the old
        // one gives a displacement of zero, and LongVel keeps its start value further down.
        if (m->ST_Init)
            memcpy(m->ST_TrgPos, q.xyz, sizeof m->ST_TrgPos);
        double T0[3];
        memcpy(T0, m->ST_TrgPos, sizeof T0);
        pathFrameFromCourse(m, n);
        double d[3] = {q.xyz[0] - T0[0], q.xyz[1] - T0[1], q.xyz[2] - T0[2]};
        m->ST_TrgDist = norm(d);
        // A target that hardly moves has no usable direction, so the last one is kept. A new one
        // is turned to the side of Path_ex and then projected into the road plane.
        if (m->ST_TrgDist * invDt > 0.001) {
            for (int i = 0; i < 3; i++)
                m->ST_TrgDir[i] = d[i] / m->ST_TrgDist;
            if (dot(m->Path_ex, m->ST_TrgDir) < 0)
                for (double &x : m->ST_TrgDir)
                    x = -x;
            cross(n, m->ST_TrgDir, m->ST_TrgLat);
            cross(m->ST_TrgLat, n, m->ST_TrgDir);
        }
        // Since ST_TrgDir points towards the front of the vehicle, a displacement against it means
        // that the target runs backwards.
        const double sg = dot(d, m->ST_TrgDir) < 0 ? -1 : 1;
        double vT = m->ST_TrgDist * invDt;
        double h[3];
        memcpy(h, m->ST_TrgDir, sizeof h);
        if (m->ST_UseYaw) {
            const double u[3] = {std::cos(m->PathST_YawAng_trg), std::sin(m->PathST_YawAng_trg), 0};
            double nu[3];
            cross(n, u, nu);
            cross(nu, n, h);
        }
        double G[3], delta[3];
        for (int i = 0; i < 3; i++)
            G[i] = q.xyz[i] + priv->zCoM * n[i] + (m->ST_RefRA == 1 ? m->lr * h[i] : 0);
        // With the rear axle as reference, the gap is measured from that axle, lr behind the
        // centre of mass, and its own speed is taken from its last two positions.
        if (m->ST_RefRA == 1) {
            double RA[3];
            for (int i = 0; i < 3; i++)
                RA[i] = m->CoM_t_0[i] - m->lr * m->Body_ex[i];
            const double dRA[3] = {RA[0] - m->ST_RAPos[0], RA[1] - m->ST_RAPos[1], RA[2] - m->ST_RAPos[2]};
            m->PathST_LongVel_RA = sgn(obj->LongVel) * norm(dRA) * invDt;
            memcpy(m->ST_RAPos, RA, sizeof RA);
            for (int i = 0; i < 3; i++)
                delta[i] = T0[i] - RA[i];
            // The rear axle moves along the body while the centre of mass moves at the slip angle
            // to it, so the target speed is divided by the cosine of the filtered slip angle.
            m->ST_BetaFilt += (m->BetaAng - m->ST_BetaFilt) * dt / (dt + 0.2);
            const double c = std::cos(m->ST_BetaFilt);
            vT = c != 0 ? vT / c : vT;
        } else {
            for (int i = 0; i < 3; i++)
                delta[i] = T0[i] - m->CoM_t_0[i];
        }
        // The gap is the old target minus the present position, both from the end of the last
        // cycle, counted positive when the vehicle lags. With a lag of 0.1 m, P = 1 and no
        // integral part, the factor is 1.1: the vehicle drives 10 percent faster than its target.
        m->sCtrl_x_diff = dot(m->ST_TrgDir, delta) * sg;
        m->sCtrl_fac_I += m->sRouteCtrl_I * m->sCtrl_x_diff * dt;
        m->sCtrl_fac = m->sCtrl_fac_I + m->sRouteCtrl_P * m->sCtrl_x_diff + 1;
        if (!m->ST_Init)
            obj->LongVel = m->sCtrl_fac * vT * sg;
        memcpy(m->ST_TrgPos, q.xyz, sizeof m->ST_TrgPos);
        for (int i = 0; i < 3; i++) {
            m->CoM_t_0[i] += m->Path_ex[i] * obj->LongVel * dt;
            m->CoM_v_0[i] = m->Path_ex[i] * obj->LongVel;
        }
        m->CoM_v = std::fabs(obj->LongVel);
        m->CoM_ds = std::fabs(obj->LongVel) * dt;
        tTrafficMarker mk{};
        // Forwards the centre of mass itself is steered to the target. In reverse the marker lies
        // behind the rear axle, so the lever from that axle in trafficObj_Calc_DSTSteerAng becomes
        // negative.
        mk.Lambda = obj->LongVel >= 0 ? 0 : m->ST_RefRA == 1 && !m->ST_UseYaw ? -m->lr - 0.05 : m->lenFr12Mar_backw;
        for (int i = 0; i < 3; i++) {
            mk.B[i] = G[i] - priv->zCoM * n[i] + mk.Lambda * h[i];
            mk.A[i] = m->CoM_t_0[i] - priv->zCoM * m->Path_ez[i] + mk.Lambda * m->Body_ex[i];
        }
        trafficObj_Calc_DSTSteerAng(obj->LongVel, priv, &mk);
        double P[3];
        for (int i = 0; i < 3; i++)
            P[i] = m->CoM_t_0[i] - priv->zCoM * m->Path_ez[i];
        tRoadRouteEvalExtResult re{};
        if (routeEvalAt(priv, P, obj->sRoad, &re) < 0 || trafficObj_GetInfFromRE(obj, priv, &re) < 0)
            return -1;
        // The input described the rear axle, so tRoad of the centre of mass is only known after
        // the move; the lateral velocity follows from its change and must be computed before tRoad
        // is replaced.
        if (m->ST_RefRA == 1) {
            obj->LatVel = (re.st[1] - obj->tRoad) * invDt;
            obj->tRoad = re.st[1];
        }
        m->CoM_t_0[2] += re.xyz[2] - P[2];
        m->ST_Init = 0;
    }
    obj->Distance += m->CoM_ds;
    m->vLong = obj->LongVel;
    return 0;
}

// The pose comes from outside or from the file channels; the road is only looked up. A failed
// lookup keeps the last road data and is no error. The fields are copied here and not by
// trafficObj_GetInfFromRE, so there is no jump test and RoadFrame stays as it is.
int trafficObj_CalcPosWithFreeMotion(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    tTrafficMotion *m = priv->Motion;
    // A channel that can't be evaluated leaves its coordinate at the last value.
    if (m->IFFCh[0] >= 0) {
        for (int i = 0; i < 3; i++) {
            double v = 0;
            if (Traffic_IFF_ChEval(priv->tObj, m->IFFCh[5 + i], &v) == 0)
                obj->t[i] = v;
            if (Traffic_IFF_ChEval(priv->tObj, m->IFFCh[8 + i], &v) == 0)
                obj->r[i] = v;
        }
    }
    double ex[3], ez[3], P[3];
    column(obj->Mat, 0, ex);
    column(obj->Mat, 2, ez);
    for (int i = 0; i < 3; i++) {
        m->CoM_t_0[i] = obj->t[i] + priv->Fr12CoM * ex[i];
        P[i] = m->CoM_t_0[i] - priv->zCoM * ez[i];
    }
    tRoadRouteEvalExtResult re{};
    if (routeEvalAt(priv, P, obj->sRoad, &re) == 0) {
        obj->sRoad = re.st[0];
        obj->tRoad = m->CoM_tRoad = re.st[1];
        priv->t2Route = re.st[1] + (priv->UsePath ? re.pathT : 0);
        if (Traffic_GetLanesFunc != nullptr)
            Traffic_GetLanesFunc(&re.lanes, &obj->LaneAct, &obj->LaneOnLeft, &obj->LaneOnRight);
        obj->LinkId = re.linkId;
        obj->onJunction = re.inJunction;
        obj->JuncId = re.juncId;
        obj->nextJuncId = re.nextJuncId;
        obj->s2nextJunc = RoadRouteGetDistToNextJunction(priv->RoadEval);
        obj->s2lastJunc = re.sInSection;
        priv->nGSCalls = GetRE_nGSCalls(priv->RoadEval);
    }
    Traffic_RotMat(obj->Mat, obj->r[0], obj->r[1], obj->r[2]);
    stepFromPrev(m, priv->InvDtUpd);
    obj->LongVel = m->CoM_v;
    obj->Distance += m->CoM_ds;
    return 0;
}

// Computes the steering angle that brings marker A to B. The lateral deviation feeds a PID
// controller; the pilot part adds the angle needed to follow the target's direction. CoM_ds must
// already hold this cycle's step.
int trafficObj_Calc_DSTSteerAng(double v, tTrafficObjPriv *priv, const tTrafficMarker *mk)
{
    tTrafficMotion *m = priv->Motion;
    const double dt = priv->dtUpd, invDt = priv->InvDtUpd, ds = m->CoM_ds;
    // At standstill the angle goes to zero at once, without the rate limit.
    if (std::fabs(v) < 0.001) {
        m->Marker_yDiff = m->Marker_yDiffRaw = m->Marker_yDiff_off = m->SteerAng = m->SteerAng_I = 0;
        return 0;
    }
    double d[3];
    for (int i = 0; i < 3; i++) {
        d[i] = mk->B[i] - m->Marker_Pos[i];
        m->Marker_Pos[i] = mk->B[i];
        if (v < 0)
            d[i] = -d[i];
    }
    unit(d);
    double n[3];
    cross(m->Path_ez, d, n);
    const double AB[3] = {mk->B[0] - mk->A[0], mk->B[1] - mk->A[1], mk->B[2] - mk->A[2]};
    const double y = dot(AB, n);
    // A jump of more than 0.02 m in the raw deviation is first put into an offset that fades over
    // the distance driven, so the controller sees it gradually. For a jump from 0 to 0.5 m with ds
    // = 0.1 the offset is 0.476 and the deviation 0.024.
    double o = std::fabs(m->Marker_yDiffRaw - y) > 0.02 ? y : m->Marker_yDiff_off;
    m->Marker_yDiffRaw = y;
    o -= o * ds / (ds + 2);
    m->Marker_yDiff_off = o;
    const double e = y - o, e0 = m->Marker_yDiff;
    m->Marker_yDiff = e;
    m->SteerAng_I = clamp(m->SteerAng_I + e * dt * m->SteerCtrl_i, m->SteerAngMax);
    double delta = m->SteerCtrl_d * (e - e0) * invDt + m->SteerCtrl_p * e;
    const double f = Fac4VelZero(std::fabs(v) - 0.001, m->VelLimStr2ST);
    m->SteerAng_I *= f;
    delta = (m->SteerAng_I + delta) * f;
    // The pilot part needs two marker positions at the same distance. When Lambda changes, for
    // example on reversing, it is left out for one cycle.
    if (m->PilotOn && std::fabs(mk->Lambda - m->Marker_Dist) < 0.001) {
        const double gamma = std::atan2(d[1], d[0]);
        // atan2 jumps at half a turn, so full turns are counted to keep the course continuous.
        // From 3.1 to -3.1 rad the difference is -6.2, one turn is added, and the course reads
        // 3.183.
        if (gamma - m->Marker_CourseRaw > 5.654866776461628)
            m->Marker_CourseTurns -= 2 * M_PI;
        else if (gamma - m->Marker_CourseRaw < -5.654866776461628)
            m->Marker_CourseTurns += 2 * M_PI;
        m->Marker_CourseRaw = gamma;
        const double G = gamma + m->Marker_CourseTurns;
        const double q = (G - m->Marker_CourseAng) * invDt;
        m->Marker_CourseAng = G;
        const double c0 = m->SteerAng_CAng;
        // The lever runs from the rear axle to the marker. At low speed the angle between target
        // course and yaw is converted by wheelbase over lever.
        const double lever = m->lr + mk->Lambda;
        const double geo = lever != 0 ? (G - m->YawAng) * m->Wheelbase / lever : 0;
        m->SteerAng_CAng = (c0 + (geo - c0) * ds / (ds + 0.01)) * f;
        if (v >= 2.7778) {
            const double s1 = m->Pilot_PT2_s1, s2 = m->Pilot_PT2_s2, x = m->Pilot_Rate, xd = m->Pilot_Rate_d;
            m->Pilot_Rate = x + ds * xd;
            m->Pilot_Rate_d = xd + ds / (s2 * s1 + ds) * (q - x - (s1 + s2) * xd);
            // Steady-state cornering of the single-track model solved for the steering angle:
            // wheelbase times yaw rate over speed, plus a term growing with speed whose sign
            // depends on the balance of the axles.
            m->SteerAng_PC =
                m->STCoef1 != 0 ? (m->Mass * v * v * m->STCoef2 + m->STCoef3) * m->Pilot_Rate / (v * m->STCoef1) : 0;
            // g and 1 - g blend the speed-dependent part with the geometric one, so that neither
            // switches on abruptly.
            const double g = Fac4VelZero(std::fabs(v) - 2.7778, 2.7778);
            m->SteerAng_PC *= g;
            m->SteerAng_CAng *= 1 - g;
        } else {
            m->Pilot_Rate = q;
            m->Pilot_Rate_d = 0;
            m->SteerAng_PC = 0;
        }
        delta += m->SteerAng_PC + m->SteerAng_CAng;
    } else {
        m->Pilot_Rate = m->Pilot_Rate_d = m->SteerAng_PC = m->SteerAng_CAng = 0;
    }
    m->Marker_Dist = mk->Lambda;
    const double d0 = m->SteerAng;
    delta = clamp(delta, m->SteerAngMax);
    // The angle is limited before its rate, and SteerVel is taken from what is left after both
    // limits.
    const double rate = m->SteerVelMax * dt;
    delta = delta > d0 + rate ? d0 + rate : delta < d0 - rate ? d0 - rate : delta;
    m->SteerAng = delta;
    m->SteerVel = (delta - d0) * invDt;
    return 0;
}

// Runs the rotation of the body for the speed, steering angle and path frame that the placement
// has set. Yaw and slip computed here give the course angle for the next placement.
void trafficObj_Calc_BodyMotion(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    tTrafficMotion *m = priv->Motion;
    const double dt = priv->dtUpd, v = obj->LongVel;
    if (obj->MotionKind == TrfMotion_Pedestrian) {
        const double ez[3] = {0, 0, 1}, ey[3] = {-m->Path_ex[1], m->Path_ex[0], 0},
                     ex[3] = {m->Path_ex[0], m->Path_ex[1], 0};
        memcpy(m->Body_ez, ez, sizeof ez);
        memcpy(m->Body_ey, ey, sizeof ey);
        memcpy(m->Body_ex, ex, sizeof ex);
        return;
    }
    m->ay += (v * obj->rzv - m->ay) * dt / (dt + 0.5);
    // Straight driving gets a huge radius in place of a division by zero.
    if (std::fabs(obj->rzv) <= 1e-6) {
        m->Radius = 1e9;
        m->Curvature = 1e-9;
    } else {
        m->Radius = v / obj->rzv;
        m->Curvature = m->Radius != 0 ? 1 / m->Radius : 0;
    }
    if (vehicleLike(obj)) {
        // The single-track step divides by the speed: it runs only while the object moves.
        if (m->CoM_ds >= 1e-6 && v != 0) {
            const double delta = m->SteerAng, sg = v >= 0 ? 1 : -1, M = m->Mass, l = m->Wheelbase, K = m->STCoef2;
            const double Cf = m->Cf, Cr = m->Cr, lf = m->lf, lr = m->lr, Izz = m->Izz;
            // Implicit step: b1 and r1 are slip angle and yaw rate after the steering input alone,
            // and the two equations for lateral force and yaw moment are then solved together for
            // the end of the step. D is their common denominator, and a zero D leaves the states
            // unchanged.
            const double b1 = m->BetaAng + sg * Cf * delta * dt / (M * v);
            const double r1 = m->YawRate + sg * lf * Cf * delta * dt * m->InvIzz;
            const double D = sg * (lf * lf * Cf + lr * lr * Cr) * dt * M * v + Cf * Cr * dt * dt * l * l +
                             dt * dt * M * v * v * K + sg * (Cf + Cr) * v * Izz * dt + Izz * M * v * v;
            if (D != 0) {
                const double N = sg / D, P = sg * M * v + (Cf + Cr) * dt;
                m->YawRate = v * Izz * P * N * r1 + dt * K * M * v * v * N * b1;
                m->BetaAng = M * v * (Cr * dt * lr * lr + Cf * dt * lf * lf + sg * v * Izz) * N * b1 +
                             (K - M * v * v) * dt * Izz * N * r1;
                m->YawAng += dt * m->YawRate;
            }
        }
        m->CourseAng = m->BetaAng + m->YawAng;
        const double dir[3] = {std::cos(m->CourseAng), std::sin(m->CourseAng), 0};
        memcpy(m->Body_ez, m->Path_ez, sizeof m->Body_ez);
        cross(m->Path_ez, dir, m->Body_ey);
        unit(m->Body_ey);
        cross(m->Body_ey, m->Path_ez, m->Body_ex);
    } else if (obj->MotionKind == TrfMotion_Course) {
        memcpy(m->Body_ex, m->Path_ex, sizeof m->Body_ex);
        memcpy(m->Body_ey, m->Path_ey, sizeof m->Body_ey);
        memcpy(m->Body_ez, m->Path_ez, sizeof m->Body_ez);
    }
    const double h = priv->zCoM;
    if (obj->MotionKind == TrfMotion_4Wheel) {
        // Spring, damper and inertia, again solved for the end of the step. Roll_X equals the old
        // angle plus dt times the new RollVel, so both must use the old angle x0. A stiffness of
        // zero switches the motion off.
        if (m->C_roll > 0) {
            const double a = clamp(m->ay, kG);
            const double F = a * m->InvIxx * dt * m->Mass * h + m->RollVel;
            const double N = 1 / (m->C_roll * dt * dt + m->D_roll * dt + m->Ixx);
            const double x0 = m->Roll_X;
            m->RollVel = -m->C_roll * dt * N * x0 + m->Ixx * N * F;
            m->Roll_X = dt * m->Ixx * N * F + N * (m->Ixx + m->D_roll * dt) * x0;
        }
        if (m->C_pitch > 0) {
            const double a = clamp(obj->LongAcc, kG);
            // Opposite in sign to roll: a positive LongAcc drives Pitch_X negative, braking drives
            // it positive.
            const double F = m->PitchVel - a * m->InvIyy * dt * m->Mass * h;
            const double N = 1 / (m->C_pitch * dt * dt + m->D_pitch * dt + m->Iyy);
            const double x0 = m->Pitch_X;
            m->PitchVel = -m->C_pitch * dt * N * x0 + m->Iyy * N * F;
            m->Pitch_X = dt * m->Iyy * N * F + N * (m->Iyy + m->D_pitch * dt) * x0;
        }
    } else if (obj->MotionKind == TrfMotion_2Wheel) {
        // A two-wheeler leans until gravity and lateral acceleration balance, with no dynamics of
        // its own: ay = 3 m/s² gives about -17 degrees.
        m->Roll_X = -std::atan(m->ay / kG);
    }
}

} // extern "C"
