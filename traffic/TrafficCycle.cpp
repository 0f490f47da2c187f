// TrafficCycle.cpp — one object's cycle: its clock and update rate, the start condition and the
// maneuver list (speeds, distance profiles, file input, path motion, lateral profiles, lane and
// route changes, sinus superposition), the placement on the road, the orientation and the
// published rates, with the interpolation between motion updates.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "GeoConv.h"
#include "Log.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "UDF.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 2 * M_PI;
// Limit for telling a wrapped angle from real motion: a change from 3.1 to -3.1 is -6.2, beyond
// -5.65, and counts as a wrap.
constexpr double kTurnTol = 5.654866776461628; // 0.9 turns

// Shared by all objects and null until set. Each place that calls one has a fallback for null.
tTrfObjLongFunc UserLongVel = nullptr, UserLongAcc = nullptr, UserLatPos = nullptr;
tTrfObjLongPosFunc UserLongPos = nullptr;

// A route id outside the table gives 0, which wrapErr and the target wrapping in longStep take as
// "do not wrap".
double routeLen(const tTrafficObj *o)
{
    return o->RouteId >= 0 && o->RouteId < traffic.nRoutes && traffic.Routes != nullptr
               ? traffic.Routes[o->RouteId].Length
               : 0;
}

bool routeClosed(const tTrafficObj *o)
{
    return o->RouteId >= 0 && o->RouteId < traffic.nRoutes && traffic.Routes != nullptr &&
           traffic.Routes[o->RouteId].Closed;
}

// A negative channel or a failed evaluation yields 0. Return code 1 still delivers a value but
// sets *ended; the flag is not cleared here, so beginMan has to do that.
double chVal(int ch, double t, int *ended)
{
    double v = 0;
    const int rv = ch >= 0 ? Traffic_IFF_ChEval(t, ch, &v) : -1;
    if (ended != nullptr && rv == 1)
        *ended = 1;
    return rv < 0 ? 0 : v;
}

// Second-order filter step of a state (y, y') towards u.
void pt2(double &y, double &yd, double u, double h, double t1, double t2)
{
    // Both old values are needed, as y is overwritten before the new slope is formed from y0. With
    // h = 0.01, t1 = t2 = 0.1 and a jump of u from 0 to 1, the first step leaves y at 0 and sets
    // yd to 0.5; the second moves y to 0.005.
    const double y0 = y, yd0 = yd;
    y = y0 + h * yd0;
    yd = yd0 + h / (t2 * t1 + h) * (u - y0 - (t1 + t2) * yd0);
}

// The outputs in snapshot order: t, v_0, a_0, v_1, a_1, r, angle rates, omega_0.
void snapshot(const tTrafficObj *o, double s[24])
{
    // The null entry marks the angle rates, which are three separate scalars and cannot be copied
    // as an array. The order fixes the offsets used elsewhere: r sits at 15 to 17, where
    // interpolatedMat reads its deltas.
    const double *src[8] = {o->t, o->v_0, o->a_0, o->v_1, o->a_1, o->r, nullptr, o->omega_0};
    for (int k = 0; k < 8; k++) {
        if (k == 6) {
            s[18] = o->rxv, s[19] = o->ryv, s[20] = o->rzv;
            continue;
        }
        memcpy(&s[3 * k], src[k], 3 * sizeof(double));
    }
}

// Must mirror the order in snapshot. Mat is not part of the 24 values, so the caller has to
// rebuild it from r, as interpolate does.
void restore(tTrafficObj *o, const double s[24])
{
    double *dst[8] = {o->t, o->v_0, o->a_0, o->v_1, o->a_1, o->r, nullptr, o->omega_0};
    for (int k = 0; k < 8; k++) {
        if (k == 6) {
            o->rxv = s[18], o->ryv = s[19], o->rzv = s[20];
            continue;
        }
        memcpy(dst[k], &s[3 * k], 3 * sizeof(double));
    }
}

// Distance ahead to the route position x. With a route of 1000, the object at 900 and x = 100, the
// raw -800 becomes 200. The flag sAbsWrap keeps finished from taking 900 >= 100 as arrival;
// manStep clears it once the route start has been passed.
double dAbs(tTrafficObj *o, tTrafficMotion *m, double x)
{
    double d = x - o->sRoad;
    if (d < 0) {
        d += routeLen(o);
        m->sAbsWrap = 1;
    }
    return d;
}

// Gives the route controller a fresh start, so that its first step sees no distance left over from
// an earlier maneuver. vst is the starting factor, 1 or -1 by direction.
void ctrlReset(tTrafficObj *o, tTrafficMotion *m, double vst)
{
    m->sCtrl_x_diff = m->sCtrl_fac_I = m->sCtrl_fac_vst_d = 0;
    m->sCtrl_fac_vst = vst;
    m->sCtrl_DistLast = o->Distance;
    m->sCtrl_sRoadLast = o->sRoad;
}

// With RoadEvalST 1 the placement starts from the path direction; otherwise it starts from the
// body direction, and the filtered angle is seeded with the present BetaAng so that it does not
// jump.
void stSetup(tTrafficMotion *m, const tTrafficMan *man)
{
    m->ST_RefRA = man->RoadEvalST != 1;
    m->ST_Init = 1;
    if (man->RoadEvalST == 1) {
        memcpy(m->ST_TrgDir, m->Path_ex, sizeof m->ST_TrgDir);
    } else {
        memcpy(m->ST_TrgDir, m->Body_ex, sizeof m->ST_TrgDir);
        m->ST_BetaFilt = m->BetaAng;
    }
}

} // namespace

extern "C" {

// Holds for all objects at once. Passing null brings back the fallback, which keeps the object's
// present speed.
void Set_TrfObjLongVelFunc(tTrfObjLongFunc f)
{
    UserLongVel = f;
}
void Set_TrfObjLongAccFunc(tTrfObjLongFunc f)
{
    UserLongAcc = f;
}
// The function also receives the previous position; without one, longStep holds the present sRoad.
void Set_TrfObjLongPosFunc(tTrfObjLongPosFunc f)
{
    UserLongPos = f;
}
// Without a function, latStep takes the object's own tRoad as the target.
void Set_TrfObjLatPosFunc(tTrfObjLongFunc f)
{
    UserLatPos = f;
}

// Returns the factor that turns a speed along the route into a speed along the driven path (mode
// 0), or scales an acceleration in the s_abs speed ramp (mode 1). A filtered ratio of driven to
// route distance forms the base, and a PID part on the error x corrects drift. It stores the last
// distances, so it must run once per motion update.
double Get_fac_sRouteCtrl(tTrafficObj *o, tTrafficObjPriv *p, int mode, int negative, double dist, double v, double x)
{
    tTrafficMotion *m = p->Motion;
    const double dt = p->dtUpd;
    // In mode 0 the caller multiplies the factor by the speed. Dividing by |v| from 1 upwards
    // makes the correction about the same size at every speed.
    const double vf = std::fabs(v) >= 1 && mode == 0 ? 1 / std::fabs(v) : 1;
    const double sign = negative ? -1 : 1;
    const double xOld = m->sCtrl_x_diff;
    m->sCtrl_x_diff = x;
    const double dd = dist - m->sCtrl_DistLast;
    double ds = std::fabs(m->CoM_sRoad - m->sCtrl_sRoadLast);
    // A step above 3 is taken as passing the route's start: from 999.5 to 0.2 on a route of 1000
    // gives 999.3, which becomes 0.7.
    if (ds > 3)
        ds = std::fabs(ds - routeLen(o));
    m->sCtrl_DistLast = dist;
    m->sCtrl_sRoadLast = m->CoM_sRoad;
    if (ds > 1e-6 && dd > 1e-6) {
        // The filter advances over distance, not time. With 1.02 driven for 1.00 along the route,
        // mode 0 aims at 1.02, so the object drives two percent faster to hold its route speed.
        const double h = mode == 0 ? ds : dd, u = mode == 0 ? sign * dd / ds : sign * ds / dd;
        pt2(m->sCtrl_fac_vst, m->sCtrl_fac_vst_d, u, h, m->sRouteCtrl_PT2_s1, m->sRouteCtrl_PT2_s2);
    } else {
        // At a near standstill the ratio would divide by almost zero, so the base falls back to
        // plus or minus 1.
        m->sCtrl_fac_vst = sign;
        m->sCtrl_fac_vst_d = 0;
    }
    m->sCtrl_fac_I += m->sRouteCtrl_I * x * dt * vf;
    m->sCtrl_fac = m->sCtrl_fac_vst + m->sCtrl_fac_I + m->sRouteCtrl_P * x * vf +
                   (dt > 0 ? m->sRouteCtrl_D * (x - xOld) / dt * vf : 0);
    return m->sCtrl_fac;
}

void LongDyn_CalcStart_sPathST(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    m->ST_UseYaw = 0;
    m->sCtrl_fac_I = 0;
    stSetup(m, man);
    double P[3];
    // The point is lowered from the centre of mass to the road along Path_ez; unless RoadEvalST is
    // 1 it is also moved back by lr along the body.
    for (int i = 0; i < 3; i++)
        P[i] = m->CoM_t_0[i] - p->zCoM * m->Path_ez[i] - (man->RoadEvalST == 1 ? 0 : m->lr * m->Body_ex[i]);
    // longStep forms the lateral speed from differences of t, so the first one needs the present t
    // as its start.
    if (man->RoadEvalST == 1)
        man->PathST_tPrev = o->tRoad;
    tRoadRouteEvalIn in{m->CoM_sRoad, 0, P[0], P[1], P[2]};
    tRoadRouteEvalExtResult re{};
    if (p->RoadEval == nullptr || RoadRouteEvalExt(p->RoadEval, nullptr, 1, &in, &re) < 0)
        return;
    // The path needs the object's heading relative to the road, so the road's own heading is taken
    // from the tangent.
    const double psiR = std::atan2(re.tangent[1], re.tangent[0]);
    const double v = o->LongVel * (man->RoadEvalST == 1 ? 1 : std::cos(m->BetaAng));
    const double pos[2] = {re.st[0], re.st[1]};
    tPathSTRoute route{o->RouteId, routeLen(o), routeClosed(o) ? 1 : 0, p->RoadEval};
    // Without a ramp-up, the first polynomial is fitted to the present motion and the start
    // position is stored; longStep uses it to shift the whole path. With a ramp-up, an extra
    // polynomial leads from the present state to the path.
    if (!man->PathST.RampUp) {
        if (Traffic_PathST_Modify4Relativ(&man->PathST, man->LimitVal, &route, pos, v, o->LongAcc, o->r[2] - psiR) < 0)
            LogErrF(EC_Sim,
                    "Traffic object %d: failed to modify the first polynom for the relativ path motion in maneuver "
                    "'PathST'",
                    o->Id);
        man->PathST_sRef = pos[0];
        man->PathST_tRef = pos[1];
    } else if (man->PathST.RampTime > 0) {
        if (Traffic_PathST_ConfigRampUpPol(&man->PathST, man->LimitVal, &route, pos, v, o->LongAcc, o->r[2] - psiR) <
            0) {
            LogErrF(EC_Sim,
                    "Traffic object %d: failed to initialize the rampup polynom for the free path motion maneuver",
                    o->Id);
            // A failed ramp is logged and its duration cleared, so the maneuver goes on.
            man->PathST.RampTime = 0;
        }
    }
}

// Target t of a lane change, or the current tRoad when it cannot be done.
double LatDyn_LaneChange_Get_y(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    // The lookup uses the point on the road below the centre of mass. The search then walks lane
    // by lane from the object's own lane, and any obstacle returns the present tRoad, which makes
    // the change a move of zero.
    double P[3];
    for (int i = 0; i < 3; i++)
        P[i] = m->CoM_t_0[i] - p->zCoM * m->Path_ez[i];
    tRoadRouteEvalIn in{o->sRoad, 0, P[0], P[1], P[2]};
    tRoadRouteEvalResult re{};
    if (p->RoadEval == nullptr || RoadRouteEval(p->RoadEval, nullptr, 1, &in, &re) < 0 || re.laneIndex < 0)
        return o->tRoad;
    const int nL = re.laneCountLeft < ROAD_MAX_LANES ? re.laneCountLeft : ROAD_MAX_LANES;
    const int nR = re.laneCountRight < ROAD_MAX_LANES ? re.laneCountRight : ROAD_MAX_LANES;
    bool right = re.onRightSide != 0;
    int idx = re.laneIndex;
    int n = 0;
    // n counts lane steps, positive to the left. Indices grow outwards from the reference line on
    // both sides, so changing sides costs one extra step: from right lane 1 to left lane 0 is 1 +
    // 0 + 1 = 2, over right lane 0.
    if (!man->LC_ByName) {
        n = man->LC_Count;
    } else {
        const int k = man->LC_Lane;
        if (right && man->LC_Right)
            n = idx - k;
        else if (!right && !man->LC_Right)
            n = k - idx;
        else
            n = man->LC_Right ? -(idx + k + 1) : idx + k + 1;
    }
    const tRoadRouteLane *lane = right ? &re.lanesRight[idx] : &re.lanesLeft[idx];
    if (n != 0) {
        int counted = 0;
        const int dir = n > 0 ? 1 : -1;
        while (counted < std::abs(n)) {
            // One step to the left (dir 1) or to the right.
            if ((dir > 0) == right) {
                if (idx > 0)
                    idx--;
                else if ((right ? nL : nR) >= 1)
                    right = !right; // across the reference line, lane 0 of the other side
                else
                    return o->tRoad;
            } else if (idx + 1 < (right ? nR : nL)) {
                idx++;
            } else {
                return o->tRoad;
            }
            lane = right ? &re.lanesRight[idx] : &re.lanesLeft[idx];
            // Reaching a lane of type 11 or 12 gives up the whole change, even if the target lies
            // beyond it.
            if (lane->type == 11 || lane->type == 12)
                return o->tRoad;
            // With LC_Opt set, lanes of a type other than 0 are crossed without being counted. A
            // change by count also skips lanes no wider than 0.001.
            const bool typeOk = man->LC_Opt == 0 || lane->type == 0;
            if (man->LC_ByName ? typeOk : (lane->width > 0.001 && typeOk))
                counted++;
        }
        // The target lane must exceed the object's width by 0.2: a width of 1.8 needs a lane of at
        // least 2.0. Staying in the own lane (n = 0) skips this test and just leads to its centre.
        if (lane->width < 0.2 + o->Width)
            return o->tRoad;
    }
    double y = lane->tCentre;
    // When the object follows a path, its t is measured from that path, so the path's offset is
    // taken off.
    if (p->UsePath) {
        tRoadRouteEvalExtResult ext{};
        if (RoadRouteEvalExt(p->RoadEval, nullptr, 1, &in, &ext) >= 0)
            y -= ext.pathT;
    }
    return y;
}

// 0 when the object now drives on the new route, 1 when it stays on its route.
int LatDyn_RouteChange(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    // Refused on a junction or when the new route does not contain the present link. Each later
    // failure goes through back, and the object's own fields are written after the last check, so
    // a refused change leaves it on its old route.
    if (o->onJunction || !CheckIfRouteOnLink(man->RC_RouteId, o->LinkId))
        return 1;
    const int oldRoute = p->RouteId, oldPath = p->UsePath;
    // Both evaluators go back together; leaving one on the new route would mix coordinates of two
    // routes.
    auto back = [&]() {
        RoadEvalSetRoute(p->RoadEval, oldRoute, oldPath);
        if (m->MarkerEval != nullptr)
            RoadEvalSetRoute(m->MarkerEval, oldRoute, oldPath);
        return 1;
    };
    if (RoadEvalSetRoute(p->RoadEval, man->RC_RouteId, man->RC_UsePath) < 0)
        return back();
    double P[3];
    for (int i = 0; i < 3; i++)
        P[i] = m->CoM_t_0[i] - p->zCoM * m->Path_ez[i];
    tRoadRouteEvalIn in{0, 0, P[0], P[1], P[2]};
    tRoadRouteEvalResult re{};
    // A negative product of body direction and route tangent means the new route runs against the
    // object's heading.
    if (RoadRouteEval(p->RoadEval, nullptr, 1, &in, &re) < 0 ||
        m->Body_ex[0] * re.tangent[0] + m->Body_ex[1] * re.tangent[1] + m->Body_ex[2] * re.tangent[2] < 0)
        return back();
    double tNew = re.st[1];
    if (m->MarkerEval != nullptr) {
        if (RoadEvalSetRoute(m->MarkerEval, man->RC_RouteId, man->RC_UsePath) < 0)
            return back();
        // The marker point lies ahead of or behind the object, depending on the driving direction.
        // Its t becomes the object's t, while CoM_tRoad keeps the one of the centre of mass.
        const double lam = o->LongVel < 0 ? m->lenFr12Mar_backw : m->lenFr12Mar_forw;
        tRoadRouteEvalIn mi{0, 0, P[0] + lam * m->Body_ex[0], P[1] + lam * m->Body_ex[1], P[2] + lam * m->Body_ex[2]};
        tRoadRouteEvalResult mr{};
        if (RoadRouteEval(m->MarkerEval, nullptr, 1, &mi, &mr) < 0)
            return back();
        m->Marker_sRoad = mr.st[0];
        m->Marker_tRoad = tNew = mr.st[1];
    }
    o->tRoad = tNew;
    o->sRoad = re.st[0];
    m->CoM_tRoad = re.st[1];
    o->RouteId = p->RouteId = man->RC_RouteId;
    p->UsePath = man->RC_UsePath;
    AutoDrv_Reset(p->AutoDrv, man->RC_RouteId);
    return 0;
}

// Splits the superposed sinus into three cosine phases, so that it starts from zero without a jump
// in speed. lam is the maneuver's length in the limit's own unit, time or distance, and n is that
// length in periods. Phase ends are measured from the maneuver's start.
void DynSup_CalcStart_Sinus(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man, int isLong)
{
    tTrafficSinus &s = isLong ? man->LongSup : man->LatSup;
    const double l = man->LimitVal;
    double lam = 0;
    switch (man->LimitKind) {
    case TrfLim_t:
    case TrfLim_s: lam = l; break;
    case TrfLim_t_abs: lam = l - p->tObj; break;
    case TrfLim_s_abs: lam = dAbs(o, p->Motion, l); break;
    default: break;
    }
    const double A = s.Amp, P = s.Period, w = s.Omega;
    s.yPrev = 0;
    for (tTrafficSinusPhase &ph : s.Ph)
        ph = tTrafficSinusPhase{};
    // The first quarter period rises from 0 to A as A/2 * (1 - cos), with zero slope at both ends.
    // The second phase continues as A * cos.
    s.Ph[0] = {P / 4, 2 * w, 0, A / 2};
    const double n = P != 0 ? lam / P : 0;
    const double frac = n - std::floor(n);
    if (P == 0 || frac == 0) {
        // Whole periods: with n = 2 the second phase ends at 1.75 P on -A, and the third returns
        // to 0 over the last quarter.
        s.Ph[1] = {P / 4 + (n - 0.5) * P, w, A, -A};
        s.Ph[2] = {0, 2 * w, -A, A / 2};
    } else if (frac == 0.5) {
        // Half periods: with n = 1.5 the cosine runs one full period back to +A, so the third
        // phase comes down from there.
        s.Ph[1] = {P / 4 + (n - 0.5) * P, w, A, -A};
        s.Ph[2] = {0, 2 * w, A, -A / 2};
    } else if (frac == 0.25) {
        s.Ph[1] = {P / 4 + (n - 0.25) * P, w, A, -A};
    } else if (n >= 0.25) {
        // For other lengths the cosine stops at its last extreme, and the rest r becomes a slower
        // half wave to the value the cosine would have reached. With n = 1.4, r is 0.15 and the
        // third phase ends at about 0.59 A with zero slope.
        const double r = std::fmod(n - 0.25, 0.5);
        const double k = n - 0.25 - r;
        s.Ph[1] = {P / 4 + k * P, w, A, -A};
        const double Ap = k == std::floor(k) ? A : -A;
        const double mag = std::fabs(Ap / 2 * (1 - std::cos(r * w * P)));
        s.Ph[2] = {0, r * P != 0 ? M_PI / (r * P) : 0, Ap, Ap < 0 ? mag : -mag};
    } else {
        // Below a quarter period both ends at 0 make sinusStep go straight to the third phase, a
        // single half wave over the whole length.
        s.Ph[0].End = 0;
        s.Ph[1].End = 0;
        s.Ph[2] = {0, n * P != 0 ? M_PI / (n * P) : 0, 0, A / 2 * (1 - std::cos(P * n * w))};
    }
}

} // extern "C"

namespace {

double sinusStep(tTrafficMotion *m, tTrafficMan *man, tTrafficSinus &s, double dt)
{
    // x is time or distance since the maneuver's start, matching the unit in which the phases were
    // built, and is then made relative to the start of the selected phase.
    double x = man->LimitKind == TrfLim_t || man->LimitKind == TrfLim_t_abs ? m->tMan
               : man->LimitKind == TrfLim_s_abs                             ? m->sAbsMan
                                                                            : m->sMan;
    const tTrafficSinusPhase *ph = &s.Ph[0];
    if (x >= s.Ph[0].End) {
        if (x < s.Ph[1].End) {
            ph = &s.Ph[1];
            x -= s.Ph[0].End;
        } else {
            ph = &s.Ph[2];
            x -= s.Ph[1].End;
        }
    }
    // Over time the speed is the exact derivative. Over distance the derivative would need the
    // object's speed, so the position is differenced against yPrev instead.
    if (man->LimitKind == TrfLim_t || man->LimitKind == TrfLim_t_abs)
        return ph->Ampl * ph->w * std::sin(x * ph->w);
    const double p = (1 - std::cos(x * ph->w)) * ph->Ampl + ph->Offs;
    const double v = dt > 0 ? (p - s.yPrev) / dt : 0;
    s.yPrev = p;
    return v;
}

void latProfileStart(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    // For TrfLat_y the value is already an offset; the other kinds give an absolute t. This must
    // be read before man->y is reused below.
    const double dy = man->LatKind == TrfLat_y ? man->y : man->y - o->tRoad;
    const double l = man->LimitVal;
    if (man->LimitKind == TrfLim_t || man->LimitKind == TrfLim_t_abs) {
        const double T = man->LimitKind == TrfLim_t ? l : l - p->tObj;
        Get_PolVel(&man->LatPol, m->vLat, man->yEndVel, m->aLat, T, dy);
        return;
    }
    // Half a cosine wave over the distance S: with dy = 3.5 and S = 70 the object is 1.75 across
    // at 35 and 3.5 at 70. S = 0 gives yOmega 0 and no sideways movement.
    man->yAmp = dy / 2;
    man->yOmega = 0;
    if (man->LimitKind == TrfLim_s || man->LimitKind == TrfLim_s_abs) {
        const double S = man->LimitKind == TrfLim_s ? l : dAbs(o, m, l);
        man->yOmega = S != 0 ? M_PI / S : 0;
    }
    // From here on man->y holds the last profile position, which latStep subtracts to get the
    // speed.
    man->y = m->tRoadManStart;
}

// Runs once per maneuver, from manStep, and turns the limit into the ramp, polynomial or seed
// values that longStep uses. It reads the present speed and position, so nothing may move the
// object in between.
void longStart(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    const double vS = m->vLong, l = man->LimitVal;
    switch (man->LongKind) {
    case TrfLong_auto:
        if (p->AutoDrv != nullptr)
            p->AutoDrv->DesrSpd = man->v;
        break;
    case TrfLong_v: {
        const double vt = man->v;
        double T = 0;
        switch (man->LimitKind) {
        case TrfLim_t: T = l; break;
        case TrfLim_t_abs: T = l - p->tObj; break;
        // A distance limit becomes a time through the mean speed: from 10 to 20 over 150 takes 10,
        // a ramp of 1. Speeds that cancel out give T = 0 and no ramp.
        case TrfLim_s: T = vt + vS != 0 ? std::fabs(l / ((vt + vS) / 2)) : 0; break;
        case TrfLim_s_abs: {
            const double d = dAbs(o, m, l);
            T = vt + vS != 0 ? std::fabs(d / ((vt + vS) / 2)) : 0;
            break;
        }
        default: break;
        }
        man->vRampAcc = T != 0 ? (vt - vS) / T : 0;
        // At an absolute position the ramp is steered by the distance covered, so it needs its
        // start speed and a fresh controller.
        if (man->LimitKind == TrfLim_s_abs) {
            man->vRampStart = vS;
            ctrlReset(o, m, man->vRampAcc >= 0 ? 1 : -1);
        }
        break;
    }
    case TrfLong_vIFF: man->vIFF_d = m->aLong; break;
    case TrfLong_s:
    case TrfLong_s_abs: {
        double D = man->sVal;
        if (man->LongKind == TrfLong_s_abs) {
            D = man->sVal - o->sRoad;
            // A target behind the object lies one lap ahead on a closed route; on an open one the
            // distance stays negative.
            if (D < 0 && routeClosed(o)) {
                D += routeLen(o);
                m->sAbsWrap = 1;
            }
        }
        const double T = man->LimitKind == TrfLim_t ? l : man->LimitKind == TrfLim_t_abs ? l - p->tObj : 0;
        Get_PolVel(&man->LongPol, vS, man->sEndVel, m->aLong, T, D);
        if (man->LongKind == TrfLong_s_abs) {
            if (man->RoadEvalST == 0) {
                ctrlReset(o, m, 1);
            } else {
                m->ST_UseYaw = 0;
                stSetup(m, man);
                m->sCtrl_fac_I = 0;
            }
            m->sCtrl_s_trg = m->CoM_sRoad;
        }
        break;
    }
    case TrfLong_s_abs_User:
    case TrfLong_s_abs_IFF:
        if (man->LongKind == TrfLong_s_abs_User) {
            // The previous position starts at the present one, so the first difference in longStep
            // does not contain the whole distance from the route's start.
            man->sVal = o->sRoad;
        } else {
            man->sIFF_s_d = vS;
            man->sIFF_s = chVal(m->IFFCh[2], man->sIFF_t0, nullptr);
            if (man->sIFF_Yaw)
                man->sIFF_Yaw_v = chVal(m->IFFCh[4], man->sIFF_t0, nullptr);
        }
        if (man->RoadEvalST == 0) {
            ctrlReset(o, m, 1);
        } else {
            m->ST_UseYaw = man->LongKind == TrfLong_s_abs_IFF ? man->sIFF_Yaw : 0;
            stSetup(m, man);
        }
        break;
    case TrfLong_s_abs_PathST: LongDyn_CalcStart_sPathST(o, p, man); break;
    default: break;
    }
}

// e reduced by the route length towards zero when it spans more than half the route.
double wrapErr(double e, double L)
{
    // The short way round a closed route: with L = 1000 an error of 990 becomes -10.
    if (L > 0 && std::fabs(e) > L / 2)
        e += e > 0 ? -L : L;
    return e;
}

// Sets vLong for this update. When RoadEvalST is not 0, the position kinds hand a target position
// to the placement instead of steering through the speed.
void longStep(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    const double dt = p->dtUpd, L = routeLen(o);
    switch (man->LongKind) {
    case TrfLong_auto: {
        if (p->AutoDrv == nullptr)
            break;
        const double a = AutoDrv_CalcAx(o, p);
        man->axAuto = a;
        const double v = m->vLong + a * dt;
        if (v < 0) {
            // The driver stops; it never backs up.
            m->vLong = 0;
            p->AutoDrv->AxTgt = 0;
        } else {
            m->vLong = v;
        }
        break;
    }
    case TrfLong_a: m->vLong += man->a * dt; break;
    case TrfLong_aUser: {
        const double a = UserLongAcc != nullptr ? UserLongAcc(o->Id, dt) : o->LongAcc;
        man->a = a;
        m->vLong += a * dt;
        break;
    }
    case TrfLong_v: {
        double v;
        if (man->LimitKind == TrfLim_s_abs) {
            // From v² = v0² + 2 a s: a start at 10 with a = 1 gives 12 after 22. Braking can push
            // q below zero past the stopping point, hence the clamp before the root.
            const double q = man->vRampStart * man->vRampStart + 2 * man->vRampAcc * m->sAbsMan;
            m->sCtrl_v_trg = std::sqrt(q > 0 ? q : 0);
            const double f =
                Get_fac_sRouteCtrl(o, p, 1, man->vRampAcc < 0, o->Distance, o->LongVel, m->sCtrl_v_trg - m->vLong);
            // For a falling ramp the controller's base factor is -1, so the sign comes from f and
            // the ramp enters by its size.
            v = m->vLong + f * std::fabs(man->vRampAcc) * dt;
        } else {
            v = m->vLong + man->vRampAcc * dt;
        }
        // Reaching the target speed ends the maneuver through Ended, even if its limit is not yet
        // reached.
        if ((man->vRampAcc >= 0 && v > man->v) || (man->vRampAcc < 0 && v < man->v)) {
            v = man->v;
            man->Ended = 1;
        }
        m->vLong = v;
        break;
    }
    case TrfLong_vUser: m->vLong = UserLongVel != nullptr ? UserLongVel(o->Id, dt) : o->LongVel; break;
    case TrfLong_vIFF: {
        // The channel runs either on the maneuver's time or on the object's clock, shifted by the
        // start offset.
        const double tau = (man->vIFF_Opt1 != 0 ? m->tMan : p->tObj) + man->vIFF_t0;
        const double u = chVal(m->IFFCh[1], tau, &man->Ended);
        if (man->vIFF_Opt2 != 0)
            pt2(m->vLong, man->vIFF_d, u, dt, man->vIFF_PT2_t1, man->vIFF_PT2_t2);
        else
            m->vLong = u;
        break;
    }
    case TrfLong_s:
    case TrfLong_s_abs: {
        const double v = Calc_PolVel(&man->LongPol, m->tMan);
        m->vLong = v;
        if (man->LongKind == TrfLong_s)
            break;
        // The object still stands where the last update put it, so the error compares with the
        // previous target, not with the new one.
        const double sOld = m->sCtrl_s_trg;
        m->sCtrl_s_trg = sOld + v * dt;
        if (L > 0 && m->sCtrl_s_trg > L)
            m->sCtrl_s_trg -= L;
        if (man->RoadEvalST == 0) {
            const double e = wrapErr(sOld - o->sRoad, L);
            // The factor multiplies the speed; when that is negative, the error changes sign too,
            // so the correction still acts towards the target.
            m->vLong *= Get_fac_sRouteCtrl(o, p, 0, 0, o->Distance, o->LongVel, (v < 0 ? -1 : 1) * e);
        } else {
            m->PathST_sRoad_trg_CoM = m->sCtrl_s_trg;
        }
        break;
    }
    case TrfLong_s_abs_User:
    case TrfLong_s_abs_IFF: {
        double sOld, s;
        if (man->LongKind == TrfLong_s_abs_User) {
            sOld = man->sVal;
            s = UserLongPos != nullptr ? UserLongPos(o->Id, dt, sOld) : o->sRoad;
            man->sVal = s;
        } else {
            const double tau = (man->sIFF_Opt1 != 0 ? m->tMan : p->tObj) + man->sIFF_t0;
            sOld = man->sIFF_s;
            const double u = chVal(m->IFFCh[2], tau, &man->Ended);
            if (man->sIFF_Opt2 != 0)
                pt2(man->sIFF_s, man->sIFF_s_d, u, dt, man->sIFF_PT2_t1, man->sIFF_PT2_t2);
            else
                man->sIFF_s = u;
            s = man->sIFF_s;
            if (man->sIFF_Yaw) {
                const double uy = chVal(m->IFFCh[4], tau, nullptr);
                if (man->sIFF_Opt2 != 0)
                    pt2(man->sIFF_Yaw_v, man->sIFF_Yaw_d, uy, dt, man->sIFF_PT2_t1, man->sIFF_PT2_t2);
                else
                    man->sIFF_Yaw_v = uy;
            }
        }
        if (man->RoadEvalST == 0) {
            m->vLong = dt > 0 ? (s - sOld) / dt : 0;
            m->sCtrl_s_trg = L > 0 && s > L ? s - L : s;
            const double ref = man->LongKind == TrfLong_s_abs_User ? m->CoM_sRoad : o->sRoad;
            const double e = wrapErr(sOld - ref, L);
            m->vLong *= Get_fac_sRouteCtrl(o, p, 0, 0, o->Distance, o->LongVel, (m->vLong < 0 ? -1 : 1) * e);
        } else if (man->LongKind == TrfLong_s_abs_User || man->RoadEvalST == 1) {
            m->PathST_sRoad_trg_CoM = s;
        } else {
            m->PathST_sRoad_trg_RA = s;
        }
        if (man->LongKind == TrfLong_s_abs_IFF && man->RoadEvalST != 0)
            m->PathST_YawAng_trg = man->sIFF_Yaw_v;
        break;
    }
    case TrfLong_s_abs_PathST: {
        double s = 0, t = 0;
        Traffic_PathST_Calc(&man->PathST, man->LimitVal, &s, &t, m->tMan);
        // Shifts the path so that it starts at the object: a path starting at s = 5 for an object
        // at 120 is moved by 115.
        if (!man->PathST.RampUp) {
            s += man->PathST_sRef - man->PathST.P0[0];
            t += man->PathST_tRef - man->PathST.P0[1];
        }
        // For the centre of mass, t is turned into a lateral speed that manStep integrates.
        // Otherwise t is given directly as a target, and the speed must be 0 or it would count
        // twice.
        if (man->RoadEvalST == 1) {
            m->PathST_sRoad_trg_CoM = s;
            m->vLat = dt > 0 ? (t - man->PathST_tPrev) / dt : 0;
            man->PathST_tPrev = t;
        } else {
            m->PathST_sRoad_trg_RA = s;
            m->vLat = 0;
            m->PathST_tRoad_trg_RA = t;
        }
        break;
    }
    default:
        // No longitudinal profile: the object keeps its place as the target, or with RoadEvalST 0
        // the speed it had when the maneuver began.
        if (man->RoadEvalST == 1)
            m->PathST_sRoad_trg_CoM = o->sRoad;
        else if (man->RoadEvalST == 0)
            m->vLong = m->vManStart;
        break;
    }
}

void latStart(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    switch (man->LatKind) {
    case TrfLat_LaneChange:
        man->y = LatDyn_LaneChange_Get_y(o, p, man);
        latProfileStart(o, p, man);
        break;
    case TrfLat_RouteChange:
        // A refused change aims at the present t and so moves nothing. After a change the object
        // moves to t = 0 of the new route, unless a time limit below 0.002 leaves no time for it.
        if (LatDyn_RouteChange(o, p, man) == 1)
            man->y = o->tRoad;
        else
            man->y = man->LimitKind == TrfLim_t && man->LimitVal < 0.002 ? o->tRoad : 0;
        // Taken anew because LatDyn_RouteChange has converted tRoad to the new route.
        m->tRoadManStart = o->tRoad;
        latProfileStart(o, p, man);
        break;
    case TrfLat_y:
    case TrfLat_y_abs: latProfileStart(o, p, man); break;
    case TrfLat_y_abs_User: man->yUserPrev = o->tRoad; break;
    case TrfLat_y_abs_IFF:
        man->yIFF_d = m->vLat;
        man->yIFF_y = man->yIFF_yPrev = chVal(m->IFFCh[3], man->yIFF_t0, nullptr);
        break;
    default: break;
    }
}

// Delivers a lateral speed and leaves the integration of tRoad to manStep, so position profiles
// are turned into differences here.
void latStep(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    const double dt = p->dtUpd;
    switch (man->LatKind) {
    case TrfLat_LaneChange:
    case TrfLat_RouteChange:
    case TrfLat_y:
    case TrfLat_y_abs:
        if (man->LimitKind == TrfLim_t || man->LimitKind == TrfLim_t_abs) {
            m->vLat = Calc_PolVel(&man->LatPol, m->tMan);
        } else {
            const double x = man->LimitKind == TrfLim_s_abs ? m->sAbsMan : m->sMan;
            const double pp = (1 - std::cos(x * man->yOmega)) * man->yAmp + m->tRoadManStart;
            m->vLat = dt > 0 ? (pp - man->y) / dt : 0;
            man->y = pp;
        }
        break;
    case TrfLat_y_abs_User: {
        double pp;
        if (UserLatPos != nullptr) {
            pp = man->y = UserLatPos(o->Id, dt);
        } else {
            // Without a function, a tRoad written since the last step is the target. It is set
            // back first, as manStep adds the same difference again: from 1.0 to 1.2 gives a move
            // of 0.2, not 0.4.
            man->y = o->tRoad;
            o->tRoad = man->yUserPrev;
            pp = man->y;
        }
        m->vLat = dt > 0 ? (pp - man->yUserPrev) / dt : 0;
        man->yUserPrev = pp;
        break;
    }
    case TrfLat_y_abs_IFF: {
        const double tau = (man->yIFF_Opt1 != 0 ? m->tMan : p->tObj) + man->yIFF_t0;
        const double u = chVal(m->IFFCh[3], tau, &man->Ended);
        if (man->yIFF_Opt2 != 0)
            pt2(man->yIFF_y, man->yIFF_d, u, dt, man->yIFF_PT2_t1, man->yIFF_PT2_t2);
        else
            man->yIFF_y = u;
        if (man->RoadEvalST == 2) {
            m->PathST_tRoad_trg_RA = man->yIFF_y;
            m->vLat = 0;
        } else {
            m->vLat = dt > 0 ? (man->yIFF_y - man->yIFF_yPrev) / dt : 0;
            man->yIFF_yPrev = man->yIFF_y;
        }
        break;
    }
    // longStep has already set vLat for the path, so it must not fall into the default, which
    // clears it.
    case TrfLat_PathST: break;
    default: m->vLat = 0; break;
    }
}

// One update of the running maneuver. The longitudinal part goes first because a path motion sets
// the lateral speed there. Each start routine waits for the maneuver's first step, so it sees the
// state the previous maneuver left.
void manStep(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    tTrafficMotion *m = p->Motion;
    const double dt = p->dtUpd;
    m->tMan = p->tObj - m->tManStart;
    m->sMan = o->Distance - m->DistManStart;
    m->sAbsMan = o->sRoad - m->sRoadManStart;
    // A negative distance means the route's start has been passed. One length is added, and the
    // cleared flag lets finished compare the position again.
    if (m->sAbsMan < 0) {
        m->sAbsMan += routeLen(o);
        m->sAbsWrap = 0;
    }
    if (!man->LongStarted) {
        if (tAutoDrv *d = p->AutoDrv) {
            d->AxTgt = 0;
            // A driver that goes on driving keeps the curves it has looked up.
            const bool wasAuto =
                m->ManPrevIdx >= 0 && m->ManPrevIdx < m->nMan && m->Man[m->ManPrevIdx].LongKind == TrfLong_auto;
            if (!wasAuto)
                d->CurvCache_Valid = 0;
        }
        longStart(o, p, man);
        man->LongStarted = 1;
    }
    longStep(o, p, man);
    if (!man->LatStarted) {
        latStart(o, p, man);
        man->LatStarted = 1;
    }
    latStep(o, p, man);
    if (man->LongSupKind == TrfSup_sinus) {
        if (!man->LongSupStarted) {
            DynSup_CalcStart_Sinus(o, p, man, 1);
            man->LongSupStarted = 1;
        }
        m->vLongSup = sinusStep(m, man, man->LongSup, dt);
    } else {
        m->vLongSup = 0;
    }
    if (man->LatSupKind == TrfSup_sinus) {
        if (!man->LatSupStarted) {
            DynSup_CalcStart_Sinus(o, p, man, 0);
            man->LatSupStarted = 1;
        }
        m->vLatSup = sinusStep(m, man, man->LatSup, dt);
    } else {
        m->vLatSup = 0;
    }
    m->ManPrevIdx = m->ManIdx;
    o->LongVel = m->vLong + m->vLongSup;
    o->LatVel = m->vLat + m->vLatSup;
    // The one place where the lateral speed moves the object during a maneuver; the placement that
    // follows reads this tRoad.
    o->tRoad += o->LatVel * dt;
}

void beginMan(tTrafficObj *o, tTrafficObjPriv *p)
{
    tTrafficMotion *m = p->Motion;
    m->tMan = m->sMan = m->sAbsMan = 0;
    m->sAbsWrap = 0;
    m->tRoadManStart = o->tRoad;
    m->tManStart = p->tObj;
    m->DistManStart = o->Distance;
    m->sRoadManStart = o->sRoad;
    m->vManStart = o->LongVel;
    snapshot(o, m->UpdCur);
    // The flags of all maneuvers are cleared, not just those of the next, so a jump back to an
    // earlier one starts it afresh.
    for (int k = 0; k < m->nMan; k++) {
        tTrafficMan &x = m->Man[k];
        x.LongStarted = x.LatStarted = x.LongSupStarted = x.LatSupStarted = x.Ended = 0;
    }
}

// The end of the list; true when the object is now hidden.
bool endOfList(tTrafficObj *o, tTrafficObjPriv *p)
{
    // TreatAtEnd 0 hides the object and 1 freezes it; with other values it drives on at its last
    // speeds.
    tTrafficMotion *m = p->Motion;
    m->vLong = m->aLong = m->vLongSup = m->vLat = m->aLat = m->vLatSup = 0;
    o->LongAcc = 0;
    snapshot(o, m->UpdCur);
    if (m->TreatAtEnd == 0) {
        o->State = 0;
        o->LongVel = o->LatVel = 0;
        return true;
    }
    if (m->TreatAtEnd == 1)
        o->LongVel = o->LatVel = 0;
    return false;
}

bool finished(tTrafficObj *o, tTrafficObjPriv *p, tTrafficMan *man)
{
    const tTrafficMotion *m = p->Motion;
    double e = 0;
    // An end condition that cannot be evaluated counts as not met.
    if (man->EndCond != nullptr && UDF_Eval(man->EndCond, &e) < 0)
        e = 0;
    const double l = man->LimitVal;
    bool lim = false;
    switch (man->LimitKind) {
    // Half a step of tolerance keeps rounding from adding a step: with HalfDeltaT 0.0005, a limit
    // of 2 is met from 1.9995.
    case TrfLim_t: lim = l <= m->tMan + traffic.HalfDeltaT; break;
    case TrfLim_t_abs: lim = l <= p->tObj + Traffic.TimeOffset + traffic.HalfDeltaT; break;
    case TrfLim_s: lim = l <= m->sMan; break;
    case TrfLim_s_abs: lim = l <= o->sRoad && m->sAbsWrap == 0; break;
    default: break;
    }
    return lim || e != 0 || man->Ended;
}

void rotZYX(double M[9], const double r[3])
{
    Traffic_RotMat(M, r[0], r[1], r[2]);
}

void zeroRates(tTrafficObj *o)
{
    for (int i = 0; i < 3; i++)
        o->v_0[i] = o->a_0[i] = o->v_1[i] = o->a_1[i] = o->omega_0[i] = 0;
    o->rxv = o->ryv = o->rzv = 0;
}

void derivatives(tTrafficObj *o, tTrafficObjPriv *p)
{
    tTrafficMotion *m = p->Motion;
    if (o->State == 0) {
        zeroRates(o);
        return;
    }
    const double inv = p->InvDtUpd;
    // Published rates are difference quotients against the last update; an InvDtUpd of 0 yields
    // zeros instead of a division by zero.
    for (int i = 0; i < 3; i++) {
        o->v_0[i] = (o->t[i] - m->tPrev[i]) * inv;
        o->a_0[i] = (o->v_0[i] - m->v_0Prev[i]) * inv;
    }
    const double *M = o->Mat;
    for (int i = 0; i < 3; i++) {
        // Multiplying by the transposed matrix brings road-frame vectors into the body frame, so
        // Mat must already be final.
        o->v_1[i] = M[i] * o->v_0[0] + M[3 + i] * o->v_0[1] + M[6 + i] * o->v_0[2];
        o->a_1[i] = M[i] * o->a_0[0] + M[3 + i] * o->a_0[1] + M[6 + i] * o->a_0[2];
    }
    double d[3];
    for (int i = 0; i < 3; i++) {
        // A yaw passing from 3.13 to -3.13 differs by -6.26; adding one turn gives the true 0.023.
        d[i] = o->r[i] - m->rPrev[i];
        if (d[i] > kTurnTol)
            d[i] -= kTwoPi;
        else if (d[i] < -kTurnTol)
            d[i] += kTwoPi;
        d[i] *= inv;
    }
    o->rxv = d[0], o->ryv = d[1], o->rzv = d[2];
    const double cp = std::cos(o->r[1]), sp = std::sin(o->r[1]), cy = std::cos(o->r[2]), sy = std::sin(o->r[2]);
    o->omega_0[0] = cp * cy * o->rxv - sy * o->ryv;
    o->omega_0[1] = sy * cp * o->rxv + cy * o->ryv;
    o->omega_0[2] = -sp * o->rxv + o->rzv;
    // Stored last, as everything above needs the previous values.
    memcpy(m->tPrev, o->t, sizeof m->tPrev);
    memcpy(m->v_0Prev, o->v_0, sizeof m->v_0Prev);
    memcpy(m->rPrev, o->r, sizeof m->rPrev);
}

// Orientation, reference point and the end test of the running maneuver after a good placement.
void bodyAndEnd(tTrafficObj *o, tTrafficObjPriv *p, const double before[3], bool &hide)
{
    tTrafficMotion *m = p->Motion;
    const double dt = p->dtUpd, inv = p->InvDtUpd;
    // before holds the speeds from ahead of the maneuver step: the published total, then the
    // longitudinal and lateral parts.
    o->LongAcc = (o->LongVel - before[0]) * inv;
    m->aLong = (m->vLong - before[1]) * inv;
    m->aLat = (m->vLat - before[2]) * inv;
    (void)dt;
    trafficObj_Calc_BodyMotion(o, p);
    double B[9];
    for (int i = 0; i < 3; i++)
        B[3 * i] = m->Body_ex[i], B[3 * i + 1] = m->Body_ey[i], B[3 * i + 2] = m->Body_ez[i];
    if (m->Roll_X == 0 && m->Pitch_X == 0) {
        memcpy(o->Mat, B, sizeof B);
    } else {
        double R[9];
        Traffic_RotMat(R, m->Roll_X, m->Pitch_X, 0);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                o->Mat[3 * i + j] = B[3 * i] * R[j] + B[3 * i + 1] * R[3 + j] + B[3 * i + 2] * R[6 + j];
    }
    double ang[3];
    Traffic_MatAngles(o->Mat, ang);
    for (int i = 0; i < 3; i++) {
        // Whole turns are counted so that the published angles run on without jumps: 3.1 followed
        // by -3.1 is published as about 3.18.
        const double d = ang[i] - m->rRaw[i];
        if (d > kTurnTol)
            m->rTurns[i] -= kTwoPi;
        else if (d < -kTurnTol)
            m->rTurns[i] += kTwoPi;
        m->rRaw[i] = ang[i];
        o->r[i] = ang[i] + m->rTurns[i];
    }
    if (o->MotionKind == TrfMotion_Course && m->Smooth_RotAng_Active) {
        // Smoothing follows the distance driven, so a standing object does not turn: with ds = 0.5
        // and a filter length of 4.5 the angles take a tenth of the change. Matrix and body axes
        // are then rebuilt to agree with them.
        const double k = m->CoM_ds / (m->Smooth_RotAng_s_filter + m->CoM_ds);
        for (int i = 0; i < 3; i++)
            o->r[i] = m->rPrev[i] + (o->r[i] - m->rPrev[i]) * k;
        rotZYX(o->Mat, o->r);
        for (int i = 0; i < 3; i++)
            m->Body_ex[i] = o->Mat[3 * i], m->Body_ey[i] = o->Mat[3 * i + 1], m->Body_ez[i] = o->Mat[3 * i + 2];
    }
    double P[3];
    memcpy(P, m->CoM_t_0, sizeof P);
    // Leaning lowers the centre of mass: at zCoM 0.6 and a roll of 0.5 by about 0.07.
    if (o->MotionKind == TrfMotion_2Wheel)
        for (int i = 0; i < 3; i++)
            P[i] -= (1 - std::cos(m->Roll_X)) * p->zCoM * m->Path_ez[i];
    for (int i = 0; i < 3; i++)
        o->t[i] = P[i] - p->Fr12CoM * o->Mat[3 * i];

    if (!m->Started)
        return;
    // With neither maneuvers nor a start speed there is nothing to drive, so the end treatment
    // applies at once.
    if (m->nMan == 0 && std::fabs(o->InitV) <= 1e-6) {
        hide = endOfList(o, p) || hide;
        return;
    }
    // Several maneuvers can end in one update. beginMan sets the times and distances to zero, so
    // the next one ends here just if its own condition already holds. ManNo moves along with
    // ManIdx, since a difference between them means a number written from outside.
    while (m->ManIdx >= 0 && m->ManIdx < m->nMan) {
        if (!finished(o, p, &m->Man[m->ManIdx]))
            break;
        m->ManNo = ++m->ManIdx;
        if (m->ManIdx >= m->nMan) {
            hide = endOfList(o, p) || hide;
            break;
        }
        beginMan(o, p);
    }
}

// Mat from the interpolated angles. An angle that did not change keeps its sine and cosine; one
// that moved by the step of this update interval turns them on by the step's (exact to rounding);
// at an update every changed angle is evaluated anew, so no error runs on beyond one interval.
void interpolatedMat(tTrafficObj *o, tTrafficMotion *m, bool update, double stepFac)
{
    // Relies on r having come from the snapshot values. The stored step may be applied just when
    // the angle moved by exactly that step, within rounding; otherwise sine and cosine are
    // computed directly.
    for (int i = 0; i < 3; i++) {
        const double a = o->r[i];
        if (m->IpValid && a == m->IpAng[i])
            continue;
        const double next = m->IpAng[i] + m->IpStep[i];
        if (!update && m->IpValid && m->IpStep[i] != 0 && std::fabs(a - next) <= 1e-12 * (1 + std::fabs(a))) {
            const double c = m->IpCos[i] * m->IpStepCos[i] - m->IpSin[i] * m->IpStepSin[i];
            const double s = m->IpSin[i] * m->IpStepCos[i] + m->IpCos[i] * m->IpStepSin[i];
            m->IpCos[i] = c, m->IpSin[i] = s;
        } else {
            m->IpCos[i] = std::cos(a), m->IpSin[i] = std::sin(a);
        }
        m->IpAng[i] = a;
    }
    m->IpValid = 1;
    // Prepared for the cycles up to the next update: r sits at 15 in the snapshot, and stepFac is
    // the share of one cycle.
    if (update)
        for (int i = 0; i < 3; i++) {
            const double d = m->UpdDelta[15 + i] * stepFac;
            if (d != m->IpStep[i]) {
                m->IpStep[i] = d;
                m->IpStepCos[i] = d != 0 ? std::cos(d) : 1;
                m->IpStepSin[i] = d != 0 ? std::sin(d) : 0;
            }
        }
    Traffic_RotMatCS(o->Mat, m->IpCos, m->IpSin);
}

void interpolate(tTrafficObj *o, tTrafficObjPriv *p)
{
    // Output lags by one update interval: at the update itself f is 0 and the previous state is
    // published, then it moves towards the current one. With dtUpdFac 0.25 the first cycle after
    // it shows a quarter of the change.
    tTrafficMotion *m = p->Motion;
    const double f = p->CycCount * p->dtUpdFac;
    if (p->CycCount == 0) {
        snapshot(o, m->UpdCur);
        for (int k = 0; k < 24; k++)
            m->UpdDelta[k] = m->UpdCur[k] - m->UpdPrev[k];
    }
    double s[24];
    for (int k = 0; k < 24; k++)
        s[k] = m->UpdPrev[k] + m->UpdDelta[k] * f;
    restore(o, s);
    interpolatedMat(o, m, p->CycCount == 0, p->dtUpdFac);
}

} // namespace

extern "C" {

void Traffic_ObjGCS(tTrafficObj *obj)
{
    if (!traffic.GCSActive)
        return;
    double g[3];
    GCS_ConvFr0toGCS(obj->t, g);
    obj->GCS_Long = g[0], obj->GCS_Lat = g[1], obj->GCS_Elev = g[2];
}

void Traffic_ObjDerivatives(tTrafficObj *obj, tTrafficObjPriv *priv)
{
    derivatives(obj, priv);
}

void Traffic_ObjSnapshot(const tTrafficObj *obj, double out[24])
{
    snapshot(obj, out);
}

// Inverse of Traffic_RotMat. Yaw is found first and taken out, then pitch, then roll. The pitch's
// second argument is the length of body x in the ground plane, so pitch stays within 90 degrees
// either way.
void Traffic_MatAngles(const double M[9], double r[3])
{
    const double yaw = std::atan2(M[3], M[0]);
    const double cy = std::cos(yaw), sy = std::sin(yaw);
    const double pitch = std::atan2(-M[6], M[0] * cy + M[3] * sy);
    const double cp = std::cos(pitch), sp = std::sin(pitch);
    const double roll = std::atan2(sp * (M[1] * cy + M[4] * sy) + M[7] * cp, M[8] * cp + sp * (M[2] * cy + M[5] * sy));
    r[0] = roll, r[1] = pitch, r[2] = yaw;
}

// The order matters: clock, choice of update or interpolation, start and maneuver handling,
// placement, orientation with the end test, rates, and last the envelope and global position,
// which read the final t. A lost object is hidden and still returns 0.
int TrafficObj_Calc(double dt, int index)
{
    tTrafficObj *o = &traffic.Objs[index];
    tTrafficObjPriv *p = &traffic.ObjsPriv[index];
    tTrafficMotion *m = p->Motion;
    if (o->State == 0 || o->State == 2 || m == nullptr || (o->State == 1 && m->StandStill))
        return 0;
    if (o->MotionKind == TrfMotion_Ball)
        return trafficObj_Calc_Ball(o, p, dt);
    p->tObj += dt;

    // A maneuver number written from outside below 0 would index before the list: not taken.
    if (m->ManNo < 0 && m->ManNo != m->ManIdx)
        m->ManNo = m->ManIdx;

    bool update = true;
    const bool sampled = traffic.UnderSampling && p->nCycUpd >= 2 && o->State != 3;
    if (sampled) {
        // The offset delays the object's count by some cycles, so objects with the same rate can
        // update in different cycles.
        if (p->OffsetCount < p->nCycleOffset) {
            p->OffsetCount++;
            update = false;
        } else if (++p->CycCount < p->nCycUpd) {
            update = false;
        } else {
            p->CycCount = 0;
            // The old update becomes the start of the next interval; this must happen before
            // interpolate takes the new snapshot.
            memcpy(m->UpdPrev, m->UpdCur, sizeof m->UpdPrev);
        }
    }
    if (!update) {
        interpolate(o, p);
        Envelope_Calc(&o->Envelope, o->EnvelopeGlobal, o->Mat, o->t);
        Traffic_ObjGCS(o);
        return 0;
    }
    // Covers the cycles skipped since the last update: four cycles of 0.001 make a step of 0.004.
    p->dtUpd = p->tObj - p->tLastUpd;
    p->InvDtUpd = p->dtUpd != 0 ? 1 / p->dtUpd : 0;
    p->tLastUpd = p->tObj;
    const double dtU = p->dtUpd;
    bool hide = false;

    if (o->State == 3) {
        trafficObj_CalcPosWithFreeMotion(o, p);
    } else {
        if (m->StartCond != nullptr && !m->Started) {
            double c = 0;
            if (UDF_Eval(m->StartCond, &c) < 0)
                c = 0;
            // A maneuver number written from outside starts the object even if the condition is
            // not met, and at that maneuver; the condition alone starts it at 0.
            if (c != 0 || m->ManNo != m->ManIdx) {
                if (m->ManNo == m->ManIdx)
                    m->ManNo = 0;
                m->ManIdx = m->ManNo;
                m->Started = 1;
                m->tManStart = p->tObj;
                m->DistManStart = o->Distance;
                m->sRoadManStart = o->sRoad;
                m->tRoadManStart = o->tRoad;
                o->LongVel = m->vLong = m->vManStart = o->InitV;
            }
        }
        // Taken after the start handling, so the jump to InitV is not published as an
        // acceleration.
        const double before[3] = {o->LongVel, m->vLong, m->vLat};
        int rv;
        if (m->Started && m->ManNo != m->ManIdx) {
            m->ManIdx = m->ManNo;
            if (m->ManNo >= m->nMan) {
                hide = endOfList(o, p);
                m->ListEnded = 1;
            } else
                beginMan(o, p);
        }
        const bool plain = !m->Started || m->nMan == 0 || m->ManIdx >= m->nMan;
        if (plain) {
            // An object without maneuvers drives at its start speed until a written maneuver number
            // ends its list; from then on it keeps the speed its end gave it (0 hidden or frozen in
            // place), as an object at the end of its maneuvers does.
            if (m->Started && m->nMan == 0 && !m->ListEnded)
                o->LongVel = o->InitV;
            else if (m->Started)
                m->ManPrevIdx = -1;
            o->tRoad += o->LatVel * dtU;
            rv = trafficObj_GetPosOnRoad_CoM_XYZ(o, p);
            m->Visib = 1;
        } else {
            tTrafficMan *man = &m->Man[m->ManIdx];
            manStep(o, p, man);
            m->Visib = man->Visib;
            rv = man->RoadEvalST == 0 ? trafficObj_GetPosOnRoad_CoM_XYZ(o, p) : trafficObj_GetPosOnRoad_CoM_ST(o, p);
        }
        if (rv < 0) {
            m->vLong = m->aLong = m->vLongSup = m->vLat = m->aLat = m->vLatSup = 0;
            o->LongAcc = 0;
            // Taken before the drop by 1000, so the stored state keeps the last good position.
            snapshot(o, m->UpdCur);
            o->State = 0;
            o->LongVel = o->LatVel = 0;
            o->t[2] -= 1000;
            zeroRates(o);
            Envelope_Calc(&o->Envelope, o->EnvelopeGlobal, o->Mat, o->t);
            Traffic_ObjGCS(o);
            return 0;
        }
        bodyAndEnd(o, p, before, hide);
        // Just the published point is lowered; CoM_t_0 stays on the road, so an invisible maneuver
        // goes on driving normally.
        if (hide || (o->State != 0 && m->Visib == 0))
            o->t[2] -= 1000;
    }
    // Must precede interpolate, which replaces the fresh outputs with the delayed ones.
    derivatives(o, p);
    if (sampled && o->State != 0)
        interpolate(o, p);
    Envelope_Calc(&o->Envelope, o->EnvelopeGlobal, o->Mat, o->t);
    Traffic_ObjGCS(o);
    return 0;
}

} // extern "C"
