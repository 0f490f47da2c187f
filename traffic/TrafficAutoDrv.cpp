// TrafficAutoDrv.cpp — the autonomous driver of traffic objects: from the desired speed, the
// route's speed limits and curves, the nearest object ahead (other objects, the ego vehicle and
// its trailers), the next traffic light and the merge points of the paths it asks for one target
// acceleration per update, which a simple longitudinal vehicle model and a second-order lag bound.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "LinMap.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kG = 9.806;
// Demands are combined by taking the minimum, so a function with nothing to ask for returns this
// value. It leaves the target as it is while AxMax stays below 11.
constexpr double kNoDemand = 11; // an acceleration no demand reaches

// Storage behind the quantities declared for an object without a driver; AutoDrv_DeclQuants points
// them here.
tAutoDrv AutoDrvDummy;

// What to do about a collision partner. None treats it like any other object, Ignore drops it as a
// target, and Brake ends the search in objectsAhead, which makes AutoDrv_CalcAx brake with
// AxMin_CC.
enum class Reaction { None, Ignore, Brake };

double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Whether two points lie farther apart than r; without a root, since most objects are far.
bool fartherThan(const double a[3], const double b[3], double r)
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot(d, d) > r * r;
}

// Returns null for an id out of range or while no routes exist. Callers read null as a route of
// length 0 that is not closed and has no merge points.
const tTrafficRouteInfo *routeInfo(int id)
{
    return id >= 0 && id < traffic.nRoutes && traffic.Routes != nullptr ? &traffic.Routes[id] : nullptr;
}

// The object drives "auto" in its current maneuver.
bool drivesAuto(const tTrafficObjPriv &p)
{
    const tTrafficMotion *m = p.Motion;
    if (p.AutoDrv == nullptr || m == nullptr || !m->Started || m->ManIdx < 0 || m->ManIdx >= m->nMan)
        return false;
    const tTrafficMan &man = m->Man[m->ManIdx];
    return man.LongKind == TrfLong_auto && man.LongStarted;
}

// Ref is the middle of one end of the outline, so x runs from 0 to Length while y lies up to
// HalfWidth to either side. A point exactly on the border counts as outside, and the offset across
// the plane of ex and ey is not tested.
bool inside(const double P[3], const tTrafficBound &b)
{
    const double d[3] = {P[0] - b.Ref[0], P[1] - b.Ref[1], P[2] - b.Ref[2]};
    const double x = dot(d, b.ex);
    return x > 0 && x < b.Length && std::fabs(dot(d, b.ey)) < b.HalfWidth;
}

// Two outlines overlap when a point of either lies inside the other.
bool overlap(const tTrafficBound &a, const tTrafficBound &b)
{
    for (int k = 0; k < a.nPnt; k++)
        if (inside(a.Pnt[k], b))
            return true;
    for (int k = 0; k < b.nPnt; k++)
        if (inside(b.Pnt[k], a))
            return true;
    return false;
}

// The window in which objects, limits and curves matter: at least 20 m, at most the preview.
double window(const tAutoDrv &d, double v)
{
    // The larger of two distances: the following gap, and braking at AxMin_ACC plus two seconds of
    // travel. With the defaults and v = 20 these are 20 * 5.5 + 3 = 113 m and 20 + 40 = 60 m, so
    // the window is 113 m. At v = 2 the result of 14 m is raised to 20 m.
    const double dn = std::max(std::fabs(v) * (d.TauD + d.DesrTGap) + d.SafeStopDist,
                               v * v / (2 * std::fabs(d.AxMin_ACC)) + 2 * std::fabs(v));
    return dn < 20 ? 20 : std::min(d.PreviewDist, dn);
}

// Distance the speed controller of AutoDrv_CalcAx needs from v down to g. That controller asks for
// p * (g - v), bounded by AxMin_CC.
double brakeDist(const tAutoDrv &d, double v, double g)
{
    if (v <= g)
        return 0;
    // Above g + vc the bound AxMin_CC is active and the deceleration is constant; below it the
    // demand shrinks with the speed difference, which is counted as half of a on average. Both
    // formulas agree at v = g + vc. With a = 2 and p = 0.41, vc is 4.88, so braking from 20 to 10
    // m/s takes 44.7 + 60.7 = 105.3 m.
    const double a = std::fabs(d.AxMin_CC), vc = a / d.p;
    if (v - g <= vc)
        return (v + g) / d.p;
    return (v * v - (g + vc) * (g + vc)) / (2 * a) + ((g + vc) * (g + vc) - g * g) / a;
}

// Follow model towards a target of speed vT at distance dist; clamped to the driver's limits
// unless the merge logic asks for the raw demand.
double followModel(tAutoDrv &d, double v, double vT, double dist, bool clamp)
{
    // The distance and relative speed are kept in the driver because the traffic light check and
    // mergeDemand later compare against dDist.
    d.dDist = dist;
    d.dVel = vT - v;
    // The speed difference plus the gap error spread over TauD. The wanted gap is SafeStopDist + v
    // * DesrTGap. With v = 20, vT = 15, dist = 40 and the defaults, the gap error is 40 - 3 - 30 =
    // 7 m and b = -5 + 7 / 4 = -3.25.
    const double b = vT - v + (dist - d.SafeStopDist - v * d.DesrTGap) / d.TauD;
    // Small deviations are answered softly with TauV1, the part beyond vRef12 with the steeper
    // TauV2, and the two branches meet at vRef12. For b = -3.25 the result is -(1 / 2.6 + 2.25 /
    // 1.3) = -2.12 m/s^2.
    double a = std::fabs(b) <= d.vRef12 ? b / d.TauV1
                                        : std::copysign(d.vRef12 / d.TauV1 + (std::fabs(b) - d.vRef12) / d.TauV2, b);
    if (clamp)
        a = a < d.AxMin_ACC ? d.AxMin_ACC : std::min(d.AxMax, a);
    return a;
}

// Allowed lateral acceleration at a track radius R.
double latLimit(double R, double ayLim, double rMin, double aMin)
{
    // A minimum radius near zero switches the reduction off. Otherwise the limit falls linearly
    // over the last 5 m above rMin: with ayLim = 4, aMin = 1 and rMin = 10, a radius of 12 m gives
    // 1 + 3 / 5 * 2 = 2.2 m/s^2.
    if (rMin < 1e-6 || R >= rMin + 5)
        return ayLim;
    if (R <= rMin)
        return aMin;
    return aMin + (ayLim - aMin) / 5 * (R - rMin);
}

// The radius keeps the sign of the curvature, since curveSpeed subtracts the lateral offset from
// it before taking the magnitude. A straight gives 1e9 instead of a division by zero.
double radiusAt(const tLinMap *map, const tTrafficRouteInfo &ri, double s, bool *pastEnd)
{
    *pastEnd = false;
    if (s > ri.Length) {
        if (!ri.Closed) {
            *pastEnd = true;
            return 0;
        }
        // One subtraction is enough as long as the look-ahead stays shorter than a lap.
        s -= ri.Length;
    }
    const double c = LMEval(map, s);
    return std::fabs(c) < 1e-6 ? 1e9 : 1 / c;
}

// Fills the curve cache from entry k on, entry k at sFront + k + 1.
void fillCache(tAutoDrv &d, const tLinMap *map, const tTrafficRouteInfo &ri, int from, double sFront)
{
    for (int k = from; k < AutoDrv_nCurvCache; k++) {
        bool past = false;
        const double s = sFront + k + 1;
        const double R = radiusAt(map, ri, s, &past);
        if (past) {
            // An open route ends inside the window. The negative positions stop the loop in
            // curveSpeed, and a negative last entry also tells it that there is nothing further to
            // look up.
            for (; k < AutoDrv_nCurvCache; k++)
                d.CurvCache_s[k] = -1;
            return;
        }
        // The position is stored without the lap subtracted, so s - sFront is still the distance
        // ahead when the window reaches past the end of a closed route.
        d.CurvCache_s[k] = s;
        d.CurvCache_R[k] = R;
    }
}

// The curve speed ahead and the acceleration it allows.
void curveSpeed(tAutoDrv &d, const tTrafficObj &o, const tTrafficObjPriv &p, double v)
{
    const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
    const tLinMap *map = ri == nullptr ? nullptr : p.UsePath ? ri->CurvMap_Path : ri->CurvMap_Route;
    // When reversing or without a curvature map there is no curve speed. The smoothing state goes
    // back to the desired speed, so the next valid value starts from there and not from an old
    // curve.
    if (v < 0 || map == nullptr) {
        d.CPV_vTrg = -1;
        d.CPV_vTrgPrev = d.DesrSpd;
        return;
    }
    const tTrafficMotion &m = *p.Motion;
    // Low friction lowers the lateral limit. With AyMax = 4 the friction term takes over below a
    // RoadFric of about 0.41.
    const double ayLim = std::min(d.AyMax, 9.75697 * m.RoadFric);
    const double aMin = p.ObjClass > 5 ? 0.1 : 1;
    const double c = LMEval(map, o.sRoad);
    // Up to the square root further down, h is a squared speed, from v^2 = ay * R; -1 means no
    // value yet. At R = 50 m and 4 m/s^2 it is 200, which is 14.1 m/s.
    double h = -1;
    if (std::fabs(c) > 1e-6) {
        // The radius the object itself drives: a lateral offset with the sign of the curvature
        // makes it smaller than that of the road.
        const double R0 = std::fabs(1 / c - o.tRoad);
        h = latLimit(R0, ayLim, m.RMin, aMin) * R0;
    }
    d.AxCurve = d.AxMax;
    const double sFront = d.sFront;
    // The cache is rebuilt when it was invalidated or when the front lies more than 2 m behind its
    // position at the last update, as after a jump back along the route.
    if (!d.CurvCache_Valid || d.CurvCache_sStart > sFront + 2) {
        fillCache(d, map, *ri, 0, sFront);
        d.CurvCache_Valid = 1;
    } else if (v > 0 && d.CurvCache_s[AutoDrv_nCurvCache - 1] > 0 && d.CurvCache_s[0] < sFront) {
        // Only the part of the window the front has left is looked up again.
        int drop = 0;
        // Counts the entries the front has passed; the rest move to the start and fillCache
        // appends the missing ones. If none is left, keep is 0 and the whole cache is filled
        // again. Once the last entry is -1 this branch is skipped, because the cache already
        // reaches the end of the route.
        while (drop < AutoDrv_nCurvCache && !(d.CurvCache_s[drop] >= sFront))
            drop++;
        const int keep = AutoDrv_nCurvCache - drop;
        if (drop > 0 && keep > 0) {
            memmove(d.CurvCache_s, d.CurvCache_s + drop, sizeof(double) * (size_t)keep);
            memmove(d.CurvCache_R, d.CurvCache_R + drop, sizeof(double) * (size_t)keep);
        }
        fillCache(d, map, *ri, keep, sFront);
    }
    d.CurvCache_sStart = sFront;
    // The plan uses 90 % of the allowed curve deceleration, so the controller below keeps a
    // reserve to correct deviations. The default -3 gives 2.7 m/s^2.
    const double aPlan = std::fabs(0.9 * d.CPV_AxMin);
    const double need = v * v / (2 * aPlan) + 2 * v;
    const double Q = need < 20 ? 20 : std::min(d.PreviewDist, need);
    for (int k = 0; k < AutoDrv_nCurvCache; k++) {
        const double s = d.CurvCache_s[k];
        const double u = s - sFront;
        if (s < 0 || u > Q)
            break;
        if (u < 0)
            continue;
        const double R = std::fabs(d.CurvCache_R[k] - o.tRoad);
        const double x = latLimit(R, ayLim, m.RMin, aMin) * R;
        // Shortly before a curve that may be taken slightly faster than now, acceleration is held
        // to what leads exactly to the curve speed, which avoids speeding up and then braking.
        // With v = 10 and x = 110 at 10 m the limit is 0.5 m/s^2.
        if (u > 0 && u < 20) {
            const double a = (x - v * v) / (2 * u);
            if (a > 0 && a < 1)
                d.AxCurve = std::min(d.AxCurve, a);
        }
        // The squared speed allowed now so that braking with aPlan gives the curve speed on
        // arrival. A curve for 10 m/s at 50 m distance allows 2 * 2.7 * 50 + 100 = 370, or 19.2
        // m/s. The smallest value over the window decides, which need not belong to the sharpest
        // curve.
        const double reach = 2 * aPlan * u + x;
        h = h > 0 ? std::min(h, reach) : reach;
    }
    // The floor keeps a very tight curve from bringing the object to a near stop.
    if (h > 0)
        h = std::max(std::sqrt(h), d.CPV_vMin);
    d.CPV_vTrg = h;
    if (h <= 0) {
        d.CPV_vTrgPrev = d.DesrSpd;
        return;
    }
    // Smoothing runs over distance travelled, not over time, so a standing object keeps its value.
    // After 1 m with CPV_sBuildUp = 3 a quarter of the difference is taken over. After a move of 2
    // m or more the new value applies at once.
    const double w = std::fabs(o.sRoad - d.CPV_sPrev);
    if (w < 2)
        d.CPV_vTrg = d.CPV_vTrgPrev + (h - d.CPV_vTrgPrev) * w / (d.CPV_sBuildUp + w);
    d.CPV_vTrgPrev = d.CPV_vTrg;
    const double ctrl = (d.CPV_vTrg - v) * d.CPV_p;
    const double a = d.CPV_AxMin > ctrl ? d.CPV_AxMin : std::min(d.AxCurve, ctrl);
    d.CPV_sPrev = o.sRoad;
    // Curves can only lower the target, so AxTgt must already hold the demand of the speed
    // controller when this runs.
    d.AxTgt = std::min(d.AxTgt, a);
}

// The desired speed under the route's speed limits ahead of the front.
double limitedSpeed(tAutoDrv &d, double v)
{
    double e = d.DesrSpd;
    tRoadSpeedLimit lim[3] = {};
    // The first entry is used as the limit in force, and up to two more as limits ahead. Without
    // an evaluator or a result the desired speed stands and VelSign_vTrg shows -1.
    const int n = d.SpeedEval != nullptr ? RoadRouteGetSpeed(d.SpeedEval, lim, d.sFront) : 0;
    if (n <= 0) {
        d.VelSign_vTrg = -1;
        return e;
    }
    double run = lim[0].speed > 0 ? lim[0].speed : -1;
    for (int k = 1; k < n && k < 3; k++) {
        const double g = lim[k].speed;
        // A limit ahead counts once the braking distance exceeds the way left to it. Going from 20
        // to 10 m/s with the defaults, this begins about 105 m before it.
        if (g >= 0 && brakeDist(d, v, g) > lim[k].s - d.sFront)
            run = run == -1 ? g : std::min(run, g);
    }
    d.VelSign_vTrg = run;
    if (run > 0)
        e = std::min(e, run);
    return e;
}

// Extents of object j around its centre of mass along and across its road: left, right, rear.
void extents(const tTrafficObj &oj, const tTrafficObjPriv &pj, double *left, double *right, double *rear)
{
    // Without an envelope the extents are made huge. The lateral test in objectsAhead then passes,
    // but the subtracted rear extent makes the distance negative, so the object does not become a
    // target.
    if (oj.Envelope.nFaces <= 0 || oj.EnvelopeGlobal == nullptr) {
        *left = *right = *rear = 1e10;
        return;
    }
    double com[3];
    // The centre of mass comes from the motion state if there is one; otherwise it is placed
    // Fr12CoM ahead of the object's origin along its own x axis.
    if (pj.Motion != nullptr)
        memcpy(com, pj.Motion->CoM_t_0, sizeof com);
    else
        for (int i = 0; i < 3; i++)
            com[i] = oj.t[i] + pj.Fr12CoM * oj.Mat[3 * i];
    // The columns of the road frame are used, not the object's own axes. An object standing at an
    // angle to its road therefore gets a larger width and a different rear extent.
    const double ex[3] = {pj.RoadFrame[0], pj.RoadFrame[3], pj.RoadFrame[6]};
    const double ey[3] = {pj.RoadFrame[1], pj.RoadFrame[4], pj.RoadFrame[7]};
    double latMax = -1e300, latMin = 1e300, lonMin = 1e300;
    for (int k = 0; k < oj.Envelope.nFaces; k++) {
        const double *P = oj.EnvelopeGlobal[k].P;
        const double d[3] = {P[0] - com[0], P[1] - com[1], P[2] - com[2]};
        const double lat = dot(d, ey), lon = dot(d, ex);
        latMax = std::max(latMax, lat);
        latMin = std::min(latMin, lat);
        lonMin = std::min(lonMin, lon);
    }
    *left = std::fabs(latMax);
    *right = std::fabs(latMin);
    *rear = std::fabs(lonMin);
}

// Distance along the own route from the own centre of mass to the nearest point of another
// outline that faces the own front; -1 when none. *hit tells whether the two outlines overlap.
double distToBound(const tTrafficObj &o, const tTrafficObjPriv &p, const tAutoDrv &d, const tTrafficBound &b,
                   double radius, tTrafficOPR *opr, double W, const tPathOLElm *prio, bool *hit)
{
    *hit = false;
    if (opr == nullptr || b.nPnt <= 0)
        return -1;
    // This test comes before the overlap test, so a far object costs no outline comparison and no
    // route lookup.
    if (fartherThan(b.Ref, o.t, W + radius))
        return -1;
    *hit = overlap(p.Bound, b);
    const double ex[3] = {o.Mat[0], o.Mat[3], o.Mat[6]};
    bool ahead = false;
    // An outline with no corner at least 0.1 m ahead of the own front gives no distance, yet *hit
    // stays as computed and a contact from the side or behind is still reported.
    for (int k = 0; k < 4; k++) {
        const double rel[3] = {b.Pnt[k][0] - d.FrontPnt[0], b.Pnt[k][1] - d.FrontPnt[1], b.Pnt[k][2] - d.FrontPnt[2]};
        ahead = ahead || dot(rel, ex) >= 0.1;
    }
    if (!ahead)
        return -1;
    // The edges the own front looks at: rear (-ex), left (+ey), front (+ex), right (-ey).
    bool mark[6] = {};
    const double *F = d.FrontPnt;
    const int from[4] = {0, 1, 2, 3};
    const double sx[4] = {-1, 0, 1, 0}, sy[4] = {0, 1, 0, -1};
    // An edge is visible when the front lies on its outer side, and then both of its corners
    // count. For a front straight behind the outline just the rear edge qualifies, which marks
    // corners 0 and 1. Fewer marked corners mean fewer route lookups.
    for (int e = 0; e < 4; e++) {
        const double *P = b.Pnt[from[e]];
        const double rel[3] = {F[0] - P[0], F[1] - P[1], F[2] - P[2]};
        if (sx[e] * dot(rel, b.ex) + sy[e] * dot(rel, b.ey) >= 0)
            mark[e] = mark[(e + 1) % 4] = true;
    }
    // The two additional points of a six-point outline take over the visibility of corners 1 and
    // 3.
    if (b.nPnt == 6) {
        mark[4] = mark[1];
        mark[5] = mark[3];
    }
    const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
    // For an outline heading the same way, stored route positions are dropped when they can belong
    // to another passage: the route uses a link twice, or a position is more than 500 m from the
    // own one. The lookup then starts at the own position.
    if (dot(b.ex, ex) > 0) {
        bool reset = ri != nullptr && ri->TwiceOnLink;
        for (int k = 0; k < b.nPnt && !reset; k++)
            reset = std::fabs(opr->Pnt[k].s - o.sRoad) > 500;
        if (reset)
            for (tTrafficOPRPnt &e : opr->Pnt) {
                e.s = o.sRoad;
                e.Evaluated = 0;
            }
    }
    for (int k = 0; k < b.nPnt; k++) {
        // The results are stored with the observed object, one set per route. Points marked as
        // evaluated are reused by other drivers on the same route, so the lookup is not repeated.
        tTrafficOPRPnt &e = opr->Pnt[k];
        if (!mark[k] || e.Evaluated)
            continue;
        // The lookup starts from the point's last known position. If an evaluated point of the
        // same outline lies more than the radius away from that, the stored position is out of
        // date and the neighbour's is the better start.
        double hint = e.s;
        for (int q = 0; q < b.nPnt; q++)
            if (opr->Pnt[q].Evaluated && std::fabs(opr->Pnt[q].s - e.s) > radius) {
                hint = opr->Pnt[q].s;
                break;
            }
        tRoadRouteEvalIn in{hint, 0, b.Pnt[k][0], b.Pnt[k][1], b.Pnt[k][2]};
        tRoadRouteEvalResult res{};
        if (opr->RoadEval == nullptr || RoadRouteEval(opr->RoadEval, nullptr, 2, &in, &res) < 0)
            return -1;
        e.s = res.st[0];
        e.t = res.st[1];
        e.Evaluated = 1;
        opr->nGSCalls = GetRE_nGSCalls(opr->RoadEval);
    }
    const double L = ri != nullptr ? ri->Length : 0;
    const bool closed = ri != nullptr && ri->Closed;
    const double tol = o.Width / 2 + 0.5;
    double best = -1;
    for (int k = 0; k < b.nPnt; k++) {
        const tTrafficOPRPnt &e = opr->Pnt[k];
        if (!mark[k] || !e.Evaluated)
            continue;
        // On a closed route an object clearly behind is one ahead across the start line: with L =
        // 1000, own position 990 and the point at 5, -985 becomes 15 m. Within the radius it stays
        // behind, so a neighbour alongside is not moved a lap ahead.
        double dd = e.s - o.sRoad;
        if (closed && dd < -radius)
            dd += L;
        double val = -1;
        // A joining object counts regardless of its lateral offset once it has reached the
        // overlap. The lower bound leaves 0.01 m after the caller subtracts CoM2Front, so an
        // object alongside or slightly behind still becomes a target.
        if (prio != nullptr) {
            if (e.s >= prio->sBegin)
                val = std::max(dd, p.CoM2Front + 0.01);
        } else if (std::fabs(e.t - p.t2Route) < tol && dd > 0) {
            val = dd;
        }
        if (val >= 0 && (best < 0 || val < best))
            best = val;
    }
    // Callers subtract CoM2Front, so the -1 for "none" stays negative and fails their test for a
    // positive distance.
    return best;
}

// Is an object (or the ego) with these road facts on the given route?
bool onRoute(int route, int onJunction, int linkId, int juncId, int nextJuncId, double frontExt, double s2next,
             double rearExt, double s2last)
{
    // On a junction that junction alone decides. On a link the object also belongs to a route
    // through the neighbouring junction while its front already reaches into the next one or its
    // rear has not left the last one: a front extent of 3 m with 2 m to go counts.
    if (onJunction)
        return CheckIfRouteOnJunc(route, juncId) == 1;
    return CheckIfRouteOnLink(route, linkId) == 1 ||
           (CheckIfRouteOnJunc(route, nextJuncId) == 1 && frontExt > s2next) ||
           (CheckIfRouteOnJunc(route, juncId) == 1 && s2last < rearExt);
}

// The ego's counterpart to CoM2Front of a traffic object.
double egoFrontExt()
{
    return Vehicle.Cfg.OuterSkin[3] - Vehicle.Cfg.Wheel[0].pos[0];
}

bool egoOnRoute(int route)
{
    const tVhclCarOut &c = Vehicle.CarOut;
    return onRoute(route, c.onJunction, c.LinkId, c.JuncId, c.nextJuncId, egoFrontExt(), c.s2nextJunc,
                   traffic.Unit[0].LenRef, c.s2lastJunc);
}

// *sOther, the merge position along the other route, is written just when the route is found, so
// callers have to set a default.
bool amongOthers(const tPathOLElm &e, int route, double *sOther)
{
    for (int k = 0; k < e.nOther; k++)
        if (e.Other[k].RouteId == route) {
            if (sOther != nullptr)
                *sOther = e.Other[k].sOther;
            return true;
        }
    return false;
}

// The index Traffic.nObjs stands for the ego vehicle, here as in TrgId and CollisionWithId. A
// collision with it means braking.
Reaction react(int self, int k)
{
    if (k == Traffic.nObjs)
        return Reaction::Brake;
    if (k < 0 || k >= Traffic.nObjs)
        return Reaction::None;
    const tTrafficObj &o = traffic.Objs[self], &ok = traffic.Objs[k];
    const tTrafficObjPriv &p = traffic.ObjsPriv[self], &pk = traffic.ObjsPriv[k];
    // Below 0.7 the headings differ by more than about 45 degrees, and the partner is handled by
    // the normal distance search.
    if (dot(p.Bound.ex, pk.Bound.ex) < 0.7)
        return Reaction::None;
    if (drivesAuto(pk)) {
        const double rel[3] = {pk.Bound.Ref[0] - p.Bound.Ref[0], pk.Bound.Ref[1] - p.Bound.Ref[1],
                               pk.Bound.Ref[2] - p.Bound.Ref[2]};
        const bool kAhead = dot(rel, p.Bound.ex) > 0;
        // When both drive on their own, one has to go on or both would stand. Objects longer than
        // 6 m go on; of two short ones the front one does. A 4.5 m car therefore brakes for a 12 m
        // truck even when it is ahead, while the truck ignores the car.
        if (o.Length > 6 || (ok.Length <= 6 && !kAhead))
            return Reaction::Ignore;
        return Reaction::Brake;
    }
    return std::fabs(ok.LongVel) < 1 ? Reaction::Ignore : Reaction::Brake;
}

// Both partners are marked, so the other one reacts in its own update even if its own test finds
// no overlap. The driver of self must exist; that of k may be missing.
void setCollision(int self, int k)
{
    traffic.ObjsPriv[self].AutoDrv->CollisionWithId = k;
    if (k >= 0 && k < Traffic.nObjs && traffic.ObjsPriv[k].AutoDrv != nullptr)
        traffic.ObjsPriv[k].AutoDrv->CollisionWithId = self;
}

// The first merge point ahead where the own route goes on and others join it.
const tPathOLElm *priorityPoint(const tAutoDrv &d, const tTrafficObj &o, const tTrafficObjPriv &p, double W)
{
    const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
    if (d.ModeMask == 0 || ri == nullptr || ri->nPathOL == 0 || !p.UsePath || std::fabs(o.tRoad) > 2 ||
        d.CollisionWithId >= 0)
        return nullptr;
    // The early return in this loop relies on the points being ordered by sBegin. A point stays
    // relevant until the front has passed its sRef.
    for (int k = 0; k < ri->nPathOL; k++) {
        const tPathOLElm &e = ri->PathOL[k];
        if (e.Priority != 1)
            continue;
        if (e.sBegin > d.sFront + W)
            return nullptr;
        if (e.sRef >= d.sFront)
            return &e;
    }
    return nullptr;
}

// The nearest object ahead and the acceleration it leaves; false when the search ends braking.
bool objectsAhead(tAutoDrv &d, tTrafficObj &o, tTrafficObjPriv &p, double W, double *near)
{
    const int self = o.Id, ego = Traffic.nObjs;
    const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
    const double L = ri != nullptr ? ri->Length : 0;
    const bool closed = ri != nullptr && ri->Closed, twice = ri != nullptr && ri->TwiceOnLink;
    const tPathOLElm *prio = priorityPoint(d, o, p, W);
    double best = 1e99;
    for (int j = 0; j < Traffic.nObjs; j++) {
        // Beyond the window an obstacle is neither on the own route nor ahead (both tests begin with
        // this distance): only a collision partner needs a look.
        if (j == self ||
            (j != d.CollisionWithId &&
             (!traffic.Near[j].Active || fartherThan(traffic.Near[j].Ref, o.t, W + traffic.Near[j].Radius))))
            continue;
        const tTrafficObj &oj = traffic.Objs[j];
        tTrafficObjPriv &pj = traffic.ObjsPriv[j];
        if (oj.State == 0)
            continue;
        // A partner known from before is judged before the filters below, so that DetectMask or
        // the lateral band cannot hide it.
        if (j == d.CollisionWithId) {
            const Reaction r = react(self, j);
            if (r == Reaction::Brake)
                return false;
            if (r == Reaction::Ignore)
                continue;
        }
        if ((oj.DetectMask & 2) == 0)
            continue;
        double N = -1;
        // On a shared route the difference of road positions is enough. A route that uses a link
        // twice makes that position ambiguous, so such routes go through the outline lookup like
        // objects on other routes.
        if (oj.RouteId == o.RouteId && !twice && oj.State != 3) {
            if (fartherThan(pj.Bound.Ref, o.t, W + oj.Envelope.Radius))
                continue;
            double left, right, rear;
            extents(oj, pj, &left, &right, &rear);
            const double band = o.Width / 2 + 0.5;
            // Skips objects beside the own lane: for a 2 m wide object the band is 1.5 m to either
            // side, so one 3 m to the left that reaches 1 m towards it ends at 2 m and is left
            // out.
            if (pj.t2Route + left < p.t2Route - band || pj.t2Route - right > p.t2Route + band)
                continue;
            const double dz[3] = {oj.t[0] - o.t[0], oj.t[1] - o.t[1], oj.t[2] - o.t[2]};
            const double ez[3] = {o.Mat[2], o.Mat[5], o.Mat[8]};
            // Skips objects on another level, such as on a bridge. Two objects 1.5 m high may
            // differ by 2 m in height before they are skipped.
            if (std::fabs(dot(dz, ez)) > (o.Height + oj.Height) / 2 + 0.5)
                continue;
            if (overlap(p.Bound, pj.Bound))
                setCollision(self, j);
            // From centre of mass to centre of mass at first; the extents then turn it into the
            // gap from the own front to the other's rear. With 30 m between the centres, a rear
            // extent of 2 m and a front extent of 2.5 m, 25.5 m remain.
            N = oj.sRoad - o.sRoad;
            if (N < 0 && closed)
                N += L;
            N -= rear + p.CoM2Front;
        } else {
            const bool on = oj.Kind != 0 || onRoute(o.RouteId, oj.onJunction, oj.LinkId, oj.JuncId, oj.nextJuncId,
                                                    pj.CoM2Front, oj.s2nextJunc, pj.CoM2Rear, oj.s2lastJunc);
            if (on) {
                const bool pass = prio != nullptr && pj.UsePath && std::fabs(oj.tRoad) <= 2 &&
                                  amongOthers(*prio, oj.RouteId, nullptr);
                bool hit = false;
                tTrafficOPR *opr = pj.OPR != nullptr ? &pj.OPR[o.RouteId] : nullptr;
                N = distToBound(o, p, d, pj.Bound, oj.Envelope.Radius, opr, W, pass ? prio : nullptr, &hit) -
                    p.CoM2Front;
                if (hit)
                    setCollision(self, j);
            }
        }
        // A collision found just above is handled in the same update. Ignore sets the distance to
        // 0, which the test for a positive distance rejects.
        if (j == d.CollisionWithId) {
            const Reaction r = react(self, j);
            if (r == Reaction::Brake)
                return false;
            if (r == Reaction::Ignore)
                N = 0;
        }
        if (N > 0 && N < d.PreviewDist && N < best) {
            d.TrgId = j;
            best = N;
        }
    }

    // The ego vehicle and its trailers.
    double a = -1;
    const int nUnits = 1 + Vehicle_nTrailer;
    // The ego is treated as the objects were: road positions on a shared route, outlines
    // otherwise. Overlap is tested for the vehicle and its trailers in both cases.
    if (o.RouteId == Env.RouteId && !twice) {
        if (std::fabs(p.t2Route - Vehicle.tRoad) <= o.Width / 2 + 0.5 + traffic.Unit[0].Width / 2) {
            for (int u = 0; u < nUnits; u++)
                if (overlap(traffic.Unit[u].Bound, p.Bound))
                    d.CollisionWithId = ego;
            a = Vehicle.sRoad - o.sRoad;
            if (a < 0 && closed)
                a += L;
            a -= p.CoM2Front + traffic.Unit[0].LenRef;
        }
    } else if (egoOnRoute(o.RouteId)) {
        const bool pass = prio != nullptr && std::fabs(Vehicle.tRoad) <= 2 && amongOthers(*prio, Env.RouteId, nullptr);
        for (int u = 0; u < nUnits; u++) {
            tTrafficUnit &unit = traffic.Unit[u];
            bool hit = false;
            tTrafficOPR *opr = unit.OPR != nullptr ? &unit.OPR[o.RouteId] : nullptr;
            const double x =
                distToBound(o, p, d, unit.Bound, unit.Radius, opr, W, pass ? prio : nullptr, &hit) - p.CoM2Front;
            if (hit)
                d.CollisionWithId = ego;
            if (x > 0 && x < d.PreviewDist && (a < 0 || x < a))
                a = x;
        }
    }
    // A collision with the ego, also one from an earlier update, outweighs any target found
    // before.
    if (d.CollisionWithId == ego)
        return false;
    if (a > 0 && a < d.PreviewDist && a < best) {
        d.TrgId = ego;
        best = a;
    }
    *near = best;
    return true;
}

// Speed of a target: a traffic object's or the ego's.
double targetSpeed(int id)
{
    return id == Traffic.nObjs ? Vehicle.v : traffic.Objs[id].LongVel;
}

// Gives the merge quantities their idle values and returns kNoDemand, so that mergeDemand can
// leave the state machine in one statement.
double inactiveMerge(tAutoDrv &d)
{
    d.PathOL_State = 0;
    d.PathOL_TrgId = -1;
    d.PathOL_s2Ref = 0;
    d.PathOL_vTrgRef = 0;
    return kNoDemand;
}

using Candidate = tPathOLCand;

// One list serves all drivers and is cleared for each approach, so two updates must not run at the
// same time. mergeDemand stops adding at the reserved capacity and thus does not allocate memory.
std::vector<Candidate> candidates; // room for every object and the ego, made at the start

// Rear of a merge leader on its own route.
double leaderRear(int id)
{
    if (id == Traffic.nObjs)
        return Vehicle.sRoad - traffic.Unit[0].LenRef;
    return traffic.Objs[id].sRoad - traffic.ObjsPriv[id].CoM2Rear;
}

bool leaderValid(int id)
{
    return id == Traffic.nObjs || (id >= 0 && id < Traffic.nObjs && traffic.Objs[id].State != 0);
}

// The mean acceleration the object can reach between v and vTo at the merge point.
double meanAccel(const tAutoDrv &d, const tTrafficObjPriv &p, const tPathOLElm &e, double v, double vTo)
{
    // Slope and friction are averaged between the present position and the merge point. The
    // acceleration is then sampled at five speeds from v to vTo, since the power limit falls and
    // drag rises with speed.
    const double theta = (p.RoadFrame[6] + e.Slope) / 2, mu = (p.Motion->RoadFric + e.Friction) / 2;
    double st, ct;
    M_SINCOS_SIMP(&st, &ct, theta);
    double sum = 0;
    int n = 0;
    for (int k = 0; k <= 4; k++) {
        const double vk = v + k * (vTo - v) / 4;
        const double f = std::min(d.LVD_Pmax / std::max(std::fabs(vk), 0.1), d.LVD_Weight * ct * mu * d.LVD_Adhesion);
        const double a = (f - d.LVD_Weight * st - d.LVD_DragCoef * vk * vk) * d.LVD_InvMass;
        // Speeds at which the object could not accelerate are left out of the mean; if there are
        // no others the result is 0, which the caller takes as "cannot speed up".
        if (a > 0) {
            sum += a;
            n++;
        }
    }
    return n > 0 ? sum / n : 0;
}

// A state machine over the updates: 0 looks for a merge point to give way at, 1 approaches it and
// picks a leader anew each time, 2 is inside the overlap and keeps the last leader. It needs
// TrgId, dDist, dDist2TL and AxTgt of the same update, so it has to run after the object and light
// checks.
double mergeDemand(tAutoDrv &d, tTrafficObj &o, tTrafficObjPriv &p, double v, double W)
{
    const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
    if (d.ModeMask == 0 || ri == nullptr || ri->nPathOL == 0)
        return kNoDemand;
    if (!p.UsePath || std::fabs(o.tRoad) > 2 || d.CollisionWithId >= 0)
        return inactiveMerge(d);
    const double sFront = d.sFront;
    const bool target = d.TrgId >= 0;
    // A target or a red light before the overlap decides first, and planning the merge would be
    // premature.
    auto blocked = [&](const tPathOLElm &e) {
        const double ahead = e.sBegin - sFront;
        return (target && ahead > d.dDist) || (d.dDist2TL > 0 && ahead > d.dDist2TL);
    };
    if (d.PathOL_State == 0) {
        int idx = -1;
        for (int k = 0; k < ri->nPathOL && idx < 0; k++)
            if (ri->PathOL[k].sBegin > sFront)
                idx = k;
        // Just the first overlap ahead is looked at, and it is taken up if it lies within the
        // window and the own route has to give way there. The approach below then starts in the
        // same update.
        if (idx < 0 || ri->PathOL[idx].sBegin > sFront + W || ri->PathOL[idx].Priority != 0 || blocked(ri->PathOL[idx]))
            return inactiveMerge(d);
        d.PathOL_State = 1;
        d.PathOL_Idx = idx;
    }
    if (d.PathOL_Idx < 0 || d.PathOL_Idx >= ri->nPathOL)
        return inactiveMerge(d);
    const tPathOLElm &e = ri->PathOL[d.PathOL_Idx];
    const double Lz = e.sRef - e.sBegin;
    if (d.PathOL_State == 2) {
        // Measured from the own rear, so the object stays in this state until it has passed the
        // merge point completely.
        d.PathOL_s2Ref = e.sRef - d.sRear;
        if (d.PathOL_s2Ref <= 0)
            return inactiveMerge(d);
        // The leader is gone or there was none: reach the planned speed by the merge point, from a
        // = (vT^2 - v^2) / (2 s).
        if (!leaderValid(d.PathOL_TrgId))
            return (d.PathOL_vTrgRef * d.PathOL_vTrgRef - v * v) / (2 * d.PathOL_s2Ref);
        if (d.PathOL_TrgId == d.TrgId)
            return kNoDemand;
        // The leader is projected onto the own route by comparing distances to the common merge
        // point. With the own front 40 m and the leader's rear 25 m before it, the gap is 15 m.
        const double dL = d.PathOL_sO - leaderRear(d.PathOL_TrgId);
        const double gap = (e.sRef - sFront) - dL;
        if (target && d.dDist <= gap)
            return kNoDemand;
        d.TrgId = d.PathOL_TrgId;
        return followModel(d, v, targetSpeed(d.PathOL_TrgId), gap, false);
    }

    // Approach.
    d.PathOL_s2Ref = e.sRef - d.sRear;
    d.PathOL_dz = e.sBegin - d.sRear;
    if (blocked(e))
        return inactiveMerge(d);
    if (sFront > e.sBegin) {
        d.PathOL_State = 2;
        return kNoDemand;
    }
    candidates.clear();
    for (int j = 0; j <= Traffic.nObjs; j++) {
        const bool isEgo = j == Traffic.nObjs;
        if (j == o.Id)
            continue;
        double sO = 0, sRoad, vc, fe, re;
        if (isEgo) {
            if (std::fabs(Vehicle.tRoad) > 2 || !amongOthers(e, Env.RouteId, &sO))
                continue;
            sRoad = Vehicle.sRoad, vc = Vehicle.v, fe = egoFrontExt(), re = traffic.Unit[0].LenRef;
        } else {
            const tTrafficObj &oj = traffic.Objs[j];
            const tTrafficObjPriv &pj = traffic.ObjsPriv[j];
            if (oj.State == 0 || !pj.UsePath || std::fabs(oj.tRoad) > 2 || !amongOthers(e, oj.RouteId, &sO))
                continue;
            sRoad = oj.sRoad, vc = oj.LongVel, fe = pj.CoM2Front, re = pj.CoM2Rear;
        }
        const double dO = sO - sRoad;
        // Keeps others from 50 m past the merge point to 100 m farther from it than the own rear.
        // With 80 m left, the range is -50 to 180 m.
        if (dO < -50 || dO > d.PathOL_s2Ref + 100 || candidates.size() == candidates.capacity())
            continue;
        // Distances to the merge point carry the suffix 1, those to the start of the overlap 2; f
        // is the front and r the rear. They shrink as the vehicle drives and turn negative once it
        // is past.
        const double dO2 = dO - Lz;
        candidates.push_back({j, vc, dO, dO2, dO - fe, dO2 - fe, dO + re, dO2 + re});
    }
    d.PathOL_vTrgRef = d.DesrSpd;
    if (e.vLimit > 0)
        d.PathOL_vTrgRef = std::min(d.PathOL_vTrgRef, e.vLimit);
    if (candidates.empty()) {
        d.PathOL_TrgId = -1;
        return kNoDemand;
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate &a, const Candidate &b) { return compare_PathOL_TrgObj_DES(&a, &b) < 0; });
    const int nc = (int)candidates.size();
    int first = nc - 1;
    // The list runs from the farthest to the one longest past. The first with its front past the
    // merge point is the last to have gone through; those further on no longer matter. For
    // distances 60, 20 and -10 the slots become -10, 20, 60.
    for (int k = 0; k < nc; k++)
        if (candidates[(size_t)k].f1 < 0) {
            first = k;
            d.PathOL_vTrgRef = std::min(d.PathOL_vTrgRef, candidates[(size_t)k].v);
            break;
        }
    Candidate slots[AutoDrv_MaxSlots];
    int n = 0;
    for (int k = first; k >= 0 && n < AutoDrv_MaxSlots; k--)
        slots[n++] = candidates[(size_t)k];

    // Own plan to the merge point.
    const double dz = d.PathOL_dz;
    double demand, tz;
    // No speeding up is needed, so the plan asks for nothing and just estimates the arrival time
    // from the mean of the present and the target speed.
    if (d.PathOL_vTrgRef <= v) {
        demand = kNoDemand;
        tz = v + d.PathOL_vTrgRef > 0 ? 2 * dz / (v + d.PathOL_vTrgRef) : 0;
    } else {
        // The way covered while the drive builds up its force does not count for accelerating.
        const double d2 = dz - d.LVD_tBuildUp * v;
        const double mean = d2 > 0 ? meanAccel(d, p, e, v, d.PathOL_vTrgRef) : 0;
        if (d2 <= 0 || mean <= 0 || d.AxTgt <= 0) {
            demand = 0;
            d.PathOL_vTrgRef = v;
            tz = v > 0 ? dz / v : 0;
        } else {
            const double cap = std::min(mean, std::min(d.AxMax, d.AxTgt));
            demand = (d.PathOL_vTrgRef * d.PathOL_vTrgRef - v * v) / (2 * d2);
            // If the target speed needs more than the object can give, it is lowered to what is
            // reachable. With v = 10, d2 = 50, cap = 1.5 and a target of 20, 3 m/s^2 would be
            // needed; instead sqrt(150 + 100) = 15.8 m/s is planned.
            if (demand > cap) {
                d.PathOL_vTrgRef = std::sqrt(cap * 2 * d2 + v * v);
                demand = cap;
            }
            tz = 2 * d2 / (v + d.PathOL_vTrgRef) + d.LVD_tBuildUp;
        }
    }

    // Where the others will be when the object reaches the zone, with margins.
    for (int k = 0; k < n; k++) {
        Candidate &c = slots[k];
        const double vc = c.v;
        double est = vc;
        // A follower faster than the one in front is assumed to slow down to its speed over the
        // distance dd. With vp = 10, vc = 20 and dd = 30, T is 2 s and the deceleration 5 m/s^2,
        // so after 1 s it drives 15 m/s.
        if (k > 0 && vc > slots[k - 1].v) {
            const double vp = slots[k - 1].v, dd = c.dO - slots[k - 1].dO;
            const double T = 2 * dd / (vp + vc);
            if (T > 1e-9)
                est = vc + 2 * (dd - vc * T) / (T * T) * tz;
        }
        const double shrink = tz * (vc + est) / 2;
        c.dO -= shrink, c.dO2 -= shrink, c.f1 -= shrink, c.f2 -= shrink, c.r1 -= shrink, c.r2 -= shrink;
        c.v = est;
        const double ve = est;
        // Margin before the front, larger when the other is faster than the own plan. For ve = 10,
        // a planned speed of 8 and Cautious = 0.5 it is min(15 + 8, 32.5) * 0.5 + 2 = 13.5 m.
        const double m1 =
            std::min((ve > 0 ? 1.5 * ve : 0) + (ve - d.PathOL_vTrgRef > 0 ? 4 * (ve - d.PathOL_vTrgRef) : 0),
                     ve * ve / 8 + 2 * ve) *
                d.Cautious +
            2;
        // Margin behind the rear, a share of the desired time gap plus the stop distance: 0.5 *
        // 1.5 * 10 + 3 = 10.5 m. Together the margins widen the stretch each vehicle occupies.
        const double m2 = d.Cautious * d.DesrTGap * ve + d.SafeStopDist;
        c.f1 -= m1, c.f2 -= m1, c.r1 += m2, c.r2 += m2;
    }
    // Even the first of the others has not reached the overlap by the arrival time, so the object
    // goes first with its own plan.
    if (slots[0].f2 > 0) {
        d.PathOL_TrgId = -1;
        return demand;
    }
    int leader = n - 1;
    // Looks for the first gap before the overlap that is longer than the object and falls in
    // behind the vehicle ahead of it. Without such a gap the last slot remains the leader.
    for (int k = 1; k < n; k++)
        if (slots[k].f2 >= 0 && slots[k].f2 - slots[k - 1].r2 > o.Length) {
            leader = k - 1;
            break;
        }
    // The leader would still be far off, so waiting is the better choice: brake to stop 1 m before
    // the overlap. At 10 m/s and 41 m distance that is -100 / 80 = -1.25 m/s^2. The lower bound
    // avoids a division by zero at the line.
    if (n > 1 && slots[leader].r2 > 30) {
        d.PathOL_TrgId = -1;
        return -v * v / (2 * std::max(0.01, e.sBegin - 1 - sFront));
    }
    d.PathOL_TrgId = slots[leader].Id;
    double sO = 0;
    if (slots[leader].Id == Traffic.nObjs)
        amongOthers(e, Env.RouteId, &sO);
    else
        amongOthers(e, traffic.Objs[slots[leader].Id].RouteId, &sO);
    // Kept for state 2, which measures the leader's way to the merge point without looking up its
    // route again.
    d.PathOL_sO = sO;
    d.PathOL_sO2 = sO - Lz;
    const double vL = targetSpeed(d.PathOL_TrgId);
    d.PathOL_vTrgRef = std::min(d.PathOL_vTrgRef, vL);
    const double dL = sO - leaderRear(d.PathOL_TrgId);
    if (e.sRef - sFront < dL) {
        // The own front reaches the merge point before the leader's rear: fall in behind it.
        const double T = (dL + d.Cautious * d.DesrTGap * vL + d.SafeStopDist - Lz) / std::max(vL, 0.1);
        // Covers the way to the overlap in just the time T the leader needs to clear it with the
        // gap behind, from s = v T + a T^2 / 2. With 40 m, 15 m/s and 4 s this gives 2 * (40 - 60)
        // / 16 = -2.5 m/s^2.
        return T > 1e-9 ? 2 * ((e.sBegin - sFront) - v * T) / (T * T) : kNoDemand;
    }
    d.TrgId = d.PathOL_TrgId;
    // The raw demand is returned; the vehicle limits at the end of AutoDrv_CalcAx still bound it.
    return followModel(d, v, vL, (e.sRef - sFront) - dL, false);
}

} // namespace

extern "C" {

// Sorts by falling distance to the merge point. Equal distances compare as 0, so the stable sort
// keeps them in order of their index.
int compare_PathOL_TrgObj_DES(const void *a, const void *b)
{
    const double x = static_cast<const tPathOLCand *>(a)->dO, y = static_cast<const tPathOLCand *>(b)->dO;
    return x > y ? -1 : x < y ? 1 : 0;
}

// Returns -1 when the speed limits cannot be read and leaves d to the caller in that case. The lag
// state and several curve fields are not set here, so the memory has to come in initialised.
int AutoDrv_New(tInfos *inf, int objectNo, tAutoDrv *d, const char *prefix, int routeId, double mass)
{
    const std::string ad = std::string(prefix) + "AutoDrv.", lvd = std::string(prefix) + "LVD.";
    auto dbl = [&](const std::string &p, const char *k, double def) { return iGetDblOpt(inf, (p + k).c_str(), def); };
    d->AxMax = dbl(ad, "AxMax", 2);
    d->AyMax = dbl(ad, "AyMax", mass > 4000 ? 2 : 4);
    // Decelerations are stored as negative numbers whichever sign the parameter has; the clamps
    // later on depend on that.
    d->AxMin_CC = -std::fabs(dbl(ad, "AxMin_CC", -2));
    d->AxMin_ACC = -std::fabs(dbl(ad, "AxMin_ACC", -10));
    d->p = dbl(ad, "p", 0.41);
    d->Cautious = std::clamp(dbl(ad, "Cautious", 0.5), 0.0, 1.0);
    d->SafeStopDist = dbl(ad, "SafeStopDist", 3);
    d->PreviewDist = dbl(ad, "PreviewDist", 200);
    d->DesrTGap = dbl(ad, "DesrTGap", 1.5);
    d->TauD = dbl(ad, "TauD", 4);
    d->TauV1 = dbl(ad, "TauV1", 2.6);
    d->TauV2 = dbl(ad, "TauV2", 1.3);
    d->vRef12 = dbl(ad, "vRef12", 1);
    d->ModeMask = iGetIntOpt(inf, (ad + "ModeMask").c_str(), 1);
    d->CPV_p = dbl(ad, "CPV.p", 6);
    d->CPV_sBuildUp = dbl(ad, "CPV.sBuildUp", 3);
    d->CPV_AxMin = -std::fabs(dbl(ad, "CPV.AxMin", -3));
    d->CPV_vMin = dbl(ad, "CPV.vMin", 10) / 3.6;
    d->VelLim4ObjClass = iGetIntOpt(inf, (ad + "VelLim4ObjClass").c_str(), 1);
    d->LVD_AxMaxPar = dbl(lvd, "AxMax", 4);
    d->LVD_vMax = dbl(lvd, "vMax", 190) / 3.6;
    d->LVD_Pmax = dbl(lvd, "Pmax", 90) * 1000;
    d->LVD_tBuildUp = dbl(lvd, "tBuildUp", 0.2);
    // The lag's time constants follow the build-up time unless given: 0.2 s leads to 0.001 s and
    // 0.125 s.
    d->LVD_PT2_t1 = dbl(lvd, "PT2_t1", 0.005 * d->LVD_tBuildUp);
    d->LVD_PT2_t2 = dbl(lvd, "PT2_t2", 0.625 * d->LVD_tBuildUp);
    // Without a mass the inverse is 0, which makes both force-based acceleration limits 0 instead
    // of dividing by zero.
    d->LVD_InvMass = mass > 0 ? 1 / mass : 0;
    d->LVD_Weight = mass * kG;
    d->LVD_Adhesion = std::min(1.0, d->LVD_AxMaxPar / kG);
    // Chosen so that drag uses up the full power at top speed. With 90 kW and 190 km/h (52.8 m/s)
    // it is about 0.61, or some 245 N at 20 m/s.
    d->LVD_DragCoef = d->LVD_vMax > 0 ? d->LVD_Pmax / (d->LVD_vMax * d->LVD_vMax * d->LVD_vMax) : 0;
    d->TrgId = d->CollisionWithId = d->PathOL_TrgId = -1;
    d->VelSign_vTrg = d->dDist2TL = d->CPV_vTrg = -1;
    char name[48];
    snprintf(name, sizeof name, "Traffic %d AutoDrv", objectNo);
    d->SpeedEval =
        traffic.Road != nullptr ? RoadRouteGetSpeedEval(traffic.Road, routeId, name, d->PreviewDist) : nullptr;
    if (d->SpeedEval == nullptr) {
        LogErrF(EC_Init, "%s: Failed to get road handle for marker 'speed'", name);
        return -1;
    }
    // Room for the objects and the ego is made here, during setup, because mergeDemand drops
    // candidates beyond the capacity.
    if (candidates.capacity() < (size_t)Traffic.nObjs + 1)
        candidates.reserve((size_t)Traffic.nObjs + 1);
    return 0;
}

// To be called on a change of route: the merge index and the curve cache refer to positions on the
// old one, and the speed evaluator has to follow the new one.
void AutoDrv_Reset(tAutoDrv *d, int routeId)
{
    if (d == nullptr)
        return;
    d->PathOL_State = 0;
    d->CurvCache_Valid = 0;
    if (d->SpeedEval != nullptr)
        RoadRouteResetSpeedEval(d->SpeedEval, RoadRouteIdGetRouteObjId(d->SpeedEval->road, routeId), d->PreviewDist);
}

// The driver is released with free, so it has to come from malloc or calloc. Null is accepted.
void AutoDrv_Delete(tAutoDrv *d)
{
    if (d == nullptr)
        return;
    RoadRouteDeleteSpeedEval(d->SpeedEval);
    free(d);
}

void AutoDrv_DeclQuants(tAutoDrv *drv, const char *prefix, int dummy)
{
    // The same names are declared with or without a driver, so the set of quantities does not
    // depend on the object.
    tAutoDrv *d = dummy || drv == nullptr ? &AutoDrvDummy : drv;
    tDDefPrefix *df = DDefaultCreate("%sAutoDrv.", prefix);
    if (df == nullptr)
        return;
    DDefMeaning("longitudinal acceleration the autonomous traffic driver asks for");
    DDefDouble4(df, "AxTgt", "m/s^2", &d->AxTgt, DVA_None);
    DDefMeaning("desired speed of the autonomous traffic driver");
    DDefDouble4(df, "DesrSpd", "m/s", &d->DesrSpd, DVA_IO_In);
    if (SimCore_AddQuantsSelected("Traffic-AutoDrv")) {
        DDefMeaning("distance to the next traffic light");
        DDefDouble4(df, "dDist2TL", "m", &d->dDist2TL, DVA_None);
        DDefMeaning("distance to the object ahead it reacts to");
        DDefDouble4(df, "dDist", "m", &d->dDist, DVA_None);
        DDefMeaning("speed of the object ahead minus its own");
        DDefDouble4(df, "dVel", "m/s", &d->dVel, DVA_None);
        DDefMeaning("target speed from the speed signs");
        DDefDouble4(df, "VelSign.vTrg", "m/s", &d->VelSign_vTrg, DVA_None);
        DDefMeaning("target speed from the course's curvature");
        DDefDouble4(df, "CPV.vTrg", "m/s", &d->CPV_vTrg, DVA_None);
        DDefMeaning("object id of the object ahead it reacts to, -1 none");
        DDefInt(df, "TrgId", "", &d->TrgId, DVA_None);
        DDefMeaning("object id it collided with, -1 none");
        DDefInt(df, "CollisionWithId", "", &d->CollisionWithId, DVA_None);
        DDefMeaning("state of its look at overlapping paths (junctions)");
        DDefInt(df, "PathOL.State", "", &d->PathOL_State, DVA_None);
        DDefMeaning("object id on an overlapping path it gives way to, -1 none");
        DDefInt(df, "PathOL.TrgId", "", &d->PathOL_TrgId, DVA_None);
        DDefMeaning("distance to where the paths overlap");
        DDefDouble4(df, "PathOL.s2Ref", "m", &d->PathOL_s2Ref, DVA_None);
        DDefMeaning("target speed before the overlapping paths");
        DDefDouble4(df, "PathOL.vTrgRef", "m/s", &d->PathOL_vTrgRef, DVA_None);
        // The prefix changes here, so the two limits below appear under "LVD." and not under
        // "AutoDrv.".
        DDefPrefix(df, "%sLVD.", prefix);
        DDefMeaning("smallest longitudinal acceleration of its longitudinal driver (largest deceleration)");
        DDefDouble4(df, "AxMin", "m/s^2", &d->LVD_AxMin, DVA_None);
        DDefMeaning("largest longitudinal acceleration of its longitudinal driver");
        DDefDouble4(df, "AxMax", "m/s^2", &d->LVD_AxMax, DVA_None);
    }
    DDefaultDelete(df);
}

// AutoDrv and Motion of the object must be set. The speed controller writes a fresh AxTgt, and
// each later step may lower it but not raise it, so the strictest demand wins before the vehicle
// limits and the lag are applied.
double AutoDrv_CalcAx(tTrafficObj *o, tTrafficObjPriv *p)
{
    tAutoDrv &d = *p->AutoDrv;
    const tTrafficMotion &m = *p->Motion;
    const double v = o->LongVel;
    // Set before anything else, because the limit, curve, light and merge steps measure from the
    // front or the rear.
    d.sFront = o->sRoad + p->CoM2Front;
    d.sRear = o->sRoad - p->CoM2Rear;
    for (int i = 0; i < 3; i++)
        d.FrontPnt[i] = o->t[i] + o->Length * o->Mat[3 * i];

    const double e = limitedSpeed(d, v);
    d.AxTgt = std::max(d.AxMin_CC, std::min(d.AxMax, (e - v) * d.p));
    curveSpeed(d, *o, *p, v);

    // objectsAhead writes TrgId just when it finds a target, so the one of the last update has to
    // be cleared first.
    d.TrgId = -1;
    const double W = window(d, v);
    double near = 1e99;
    if (!objectsAhead(d, *o, *p, W, &near)) {
        d.AxTgt = std::min(d.AxTgt, d.AxMin_CC);
    } else if (d.TrgId >= 0) {
        d.AxTgt = std::min(d.AxTgt, followModel(d, v, targetSpeed(d.TrgId), near, true));
    } else {
        d.dDist = d.dVel = 0;
        d.AxTgt = std::min(d.AxTgt, std::min(d.AxMax, kNoDemand));
    }

    d.dDist2TL = -1;
    double dTL = -1;
    const int tl = TrfLight_GetDist2NextTL(o->RouteId, &dTL, d.sFront);
    // A light behind the object being followed is left to that object; it counts if it is nearer
    // than the target or there is none.
    if (tl >= 0 && tl < TrfLight.nLights && dTL < d.PreviewDist && TrfLight.Objs[tl].State >= 2 &&
        (d.TrgId < 0 || dTL <= d.dDist)) {
        const double u = std::max(0.01, dTL - 1);
        // In state 2 the object drives on if it stands or is less than 2 s away. At 15 m/s, 25 m
        // take 1.7 s and it passes; at 40 m it brakes with 225 / 80 = 2.8 m/s^2. In higher states
        // it brakes in either case.
        const bool pass = TrfLight.Objs[tl].State == 2 && (v == 0 || u / v < 2);
        if (!pass) {
            d.dDist2TL = u;
            d.AxTgt = std::min(d.AxTgt, std::max(-v * v / (2 * u), d.AxMin_ACC));
        }
    }

    d.AxTgt = std::min(d.AxTgt, mergeDemand(d, *o, *p, v, W));

    // What the object can do: power, adhesion, slope, drag and the friction left by cornering.
    double st, ct;
    M_SINCOS_SIMP(&st, &ct, p->RoadFrame[6]);
    const double mu = m.RoadFric;
    // Traction is bounded by power at higher speed and by adhesion at low speed; the floor of 0.1
    // m/s keeps the power term finite at standstill.
    const double fP = d.LVD_Pmax / std::max(std::fabs(v), 0.1), fA = d.LVD_Weight * ct * mu * d.LVD_Adhesion;
    const double drag = d.LVD_DragCoef * v * v;
    // Friction used for cornering is not available for accelerating. At full friction and 5 m/s^2
    // lateral, sqrt(9.806^2 - 25) = 8.4 m/s^2 remain. Bounding ay by gm keeps the root real.
    const double gm = kG * mu, ay = std::min(gm, std::fabs(m.ay));
    d.LVD_AxMax = std::min((std::min(fP, fA) - d.LVD_Weight * st - drag) * d.LVD_InvMass, std::sqrt(gm * gm - ay * ay));
    d.LVD_AxMin = (-d.LVD_Weight * ct * mu - d.LVD_Weight * st - drag) * d.LVD_InvMass;
    const double u = d.AxTgt < d.LVD_AxMin ? d.LVD_AxMin : std::min(d.LVD_AxMax, d.AxTgt);
    const double dt = p->dtUpd, t1 = d.LVD_PT2_t1, t2 = d.LVD_PT2_t2;
    const double x0 = d.Lag_Ax, xd0 = d.Lag_dAx;
    // The acceleration advances with the old rate, then the rate is updated. Adding dt to t1 * t2
    // in the divisor keeps the gain below 1: with 0.001 s and 0.125 s at a step of 0.001 s it is
    // 0.89, where a plain step would use 8 and overshoot.
    d.Lag_Ax = x0 + dt * xd0;
    d.Lag_dAx = xd0 + dt / (t1 * t2 + dt) * (u - x0 - (t1 + t2) * xd0);
    // The lagged value replaces the raw demand as result and as output quantity. The filter keeps
    // its own state in Lag_Ax, since AxTgt is overwritten at the start of the next update.
    d.AxTgt = d.Lag_Ax;
    return d.AxTgt;
}

} // extern "C"
