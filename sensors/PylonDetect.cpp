// PylonDetect.cpp — pylon hits by the vehicle's outline: the pylon points are set up from the
// road's pylon markers at the test-run start; each cycle a box test keeps the vehicle far from all
// pylons cheap, and near them every point is tested against the outline rectangle.
#include "PylonDetect.h"

#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "Road.h"
#include "RoadEval.h"
#include "RoadMarker.h"
#include "RoadMarkerSearch.h"
#include "Scratchpad.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Finds out when the vehicle runs over the road's pylons, keeping its state in the one shared
// record PylonDetect. PylonDetect_New measures the outline, lets addAll pass the markers through
// PylonAdd and then binds the output quantities; PylonDetect_Calc reads the body frame each cycle
// and updates hits and depths. A record without points or without a frame means detection is off,
// so a set-up that cannot finish leaves it empty and still returns 0.
tPylonDetect PylonDetect;

namespace {

constexpr unsigned kPylonMask = 1u << ROAD_MARKER_DRVPYLON;

tRoadEval *evalHandle = nullptr; // only while the points are set up
// Set in PylonDetect_New from Env.RouteId; it selects the coordinate that s counts along, the log
// and note layout, and the side rule in PylonDetect_Calc.
bool routeMode = false;

// Frees the points before zeroing, since the memset wipes the pointer to them. The zeros are the
// off state: nPoints 0 makes PylonDetect_Calc return at once.
void clearRecord()
{
    free(PylonDetect.Points);
    memset(&PylonDetect, 0, sizeof PylonDetect);
}

void widen(const double p[3])
{
    tPylonDetect &d = PylonDetect;
    d.xMin = std::fmin(d.xMin, p[0]);
    d.xMax = std::fmax(d.xMax, p[0]);
    d.yMin = std::fmin(d.yMin, p[1]);
    d.yMax = std::fmax(d.yMax, p[1]);
}

void logSetUp()
{
    const tPylonDetect &d = PylonDetect;
    Log("Vehicle:  BBRadius=%8.3f\n", d.BBRadius);
    Log("  OverAll_1=(%8.3f, %8.3f)\n", d.OverAll_1[0], d.OverAll_1[1]);
    Log("  OC_1[FL]=(%8.3f, %8.3f)", d.FL[0], d.FL[1]);
    Log("  OC_1[FR]=(%8.3f, %8.3f)\n", d.FR[0], d.FR[1]);
    Log("  OC_1[RL]=(%8.3f, %8.3f)", d.RL[0], d.RL[1]);
    Log("  OC_1[RR]=(%8.3f, %8.3f)\n", d.RR[0], d.RR[1]);
    Log("Pylons: %d, x=[%.3f .. %.3f] y=[%.3f .. %.3f]\n", d.nPoints, d.xMin, d.xMax, d.yMin, d.yMax);
    for (int i = 0; i < d.nPoints; i++) {
        const tPylonPoint &p = d.Points[i];
        const int idx = std::abs(p.number) - 1;
        const char *side = p.number > 0 ? "L" : "R";
        if (routeMode)
            Log("  %d %s  s=%8.3f  t_0=(%8.3f, %6.3f, %.1f)\n", idx, side, p.s, p.t_0[0], p.t_0[1], p.t_0[2]);
        else
            Log("  %d %s  LinkId=%d  sLink=%8.3f  t_0=(%8.3f, %6.3f, %.1f)\n", idx, side, p.LinkId, p.s, p.t_0[0],
                p.t_0[1], p.t_0[2]);
    }
}

// The pylon points of the route, or of every link; false when a pylon could not be read.
bool addAll(int nMarkers)
{
    tPylonDetect &d = PylonDetect;
    // Two points per marker, so 3 markers give 6 slots. The loops below stop when fewer than two
    // slots are left, because PylonAdd relies on its caller for room.
    d.Points = static_cast<tPylonPoint *>(calloc((size_t)(2 * nMarkers), sizeof(tPylonPoint)));
    if (d.Points == nullptr)
        return false;
    d.xMin = d.yMin = 1e99;
    d.xMax = d.yMax = -1e99;
    bool ok = true;
    if (routeMode) {
        evalHandle = RoadNewRoadEval(Env.Road, 0, 7, nullptr);
        ok = evalHandle != nullptr && RoadEvalSetRoute(evalHandle, Env.RouteId, 0) >= 0;
        tRoadMarkerInfo *list = nullptr;
        const int n = ok ? RoadGetAllMarker(Env.Road, Env.RouteId, kPylonMask, &list) : 0;
        for (int k = 0; ok && k < n && d.nPoints + 2 <= 2 * nMarkers; k++)
            ok = PylonAdd(-1, &list[k]) == 0;
        free(list);
    } else {
        evalHandle = RoadNewRoadEval(Env.Road, 0, 7, nullptr);
        ok = evalHandle != nullptr;
        const int nLinks = RoadGetLinkCount(Env.Road);
        for (int l = 0; ok && l < nLinks; l++) {
            tRoadMarkerInfo *list = nullptr;
            const int n = RoadLinkGetAllMarker(Env.Road, l, kPylonMask, &list);
            for (int k = 0; ok && k < n && d.nPoints + 2 <= 2 * nMarkers; k++)
                ok = PylonAdd(l, &list[k]) == 0;
            free(list);
        }
    }
    RoadDeleteRoadEval(evalHandle);
    evalHandle = nullptr;
    return ok;
}

void note(const tPylonPoint &p)
{
    static const char *const routeFields[] = {"id", "side", "sRoad", "pos_0.x", "pos_0.y", nullptr};
    static const char *const linkFields[] = {"id", "side", "LinkId", "sLink", "pos_0.x", "pos_0.y", nullptr};
    // Allows at least one note for every four points, even above the configured limit: with the
    // default 20, 200 points raise it to 50.
    const int capacity = std::max(PylonDetect.nSPNotesMax, PylonDetect.nPoints / 4);
    tSPadNote *n = SPad_StartNote("PylonHit", capacity, 0, routeMode ? routeFields : linkFields);
    if (n == nullptr)
        return;
    // The values must follow the order of the chosen field list, which is why LinkId is added only
    // when linkFields is in use.
    SPadNote_AddInt(n, std::abs(p.number) - 1);
    SPadNote_AddInt(n, p.number < 0 ? 1 : 0);
    if (!routeMode)
        SPadNote_AddInt(n, p.LinkId);
    SPadNote_AddDbl(n, p.s);
    SPadNote_AddDbl(n, p.t_0[0]);
    SPadNote_AddDbl(n, p.t_0[1]);
    SPad_FinishNote(n);
}

} // namespace

extern "C" {

void PylonDetect_Init(void)
{
    clearRecord();
}

// Appends the left and the right point to PylonDetect.Points. The caller must have made evalHandle
// first; on -1 nothing has been appended.
int PylonAdd(int linkIndex, const tRoadMarkerInfo *m)
{
    tPylonDetect &d = PylonDetect;
    double u[3], w[3];
    if (linkIndex < 0) {
        tRoadRouteEvalIn in{};
        in.s = m->sStart;
        tRoadRouteEvalResult r;
        if (RoadRouteEval(evalHandle, nullptr, 0, &in, &r) != 0)
            return -1;
        memcpy(u, r.tangent, sizeof u);
        memcpy(w, r.lateral, sizeof w);
    } else {
        tRoadLinkGeoEvalPos pos{};
        pos.id = linkIndex;
        pos.stMode = 1;
        pos.st[0] = m->sStart;
        tRoadLinkGeoEvalResult r;
        if (RoadLinkGeoEval(evalHandle, nullptr, &pos, &r) != 0)
            return -1;
        memcpy(u, r.tangent, sizeof u);
        memcpy(w, r.lateral, sizeof w);
    }
    // Points come in pairs, so with 4 stored the next pylon is number 3 and its points get 3 and
    // -3.
    const int n = d.nPoints / 2 + 1;
    double size = 0;
    // The first parameter is the distance between the two points: 0.4 puts them 0.2 to either side
    // along the lateral direction. Without parameters both fall on the marker itself.
    if (m->params != nullptr)
        memcpy(&size, m->params, sizeof size);
    const double r = size / 2, at[3] = {m->x, m->y, m->z};
    for (int side = 0; side < 2; side++) {
        tPylonPoint &p = d.Points[d.nPoints++];
        p.number = side == 0 ? n : -n;
        p.LinkId = linkIndex;
        p.s = m->sStart;
        const double sign = side == 0 ? 1 : -1;
        for (int k = 0; k < 3; k++) {
            p.t_0[k] = at[k] + sign * r * w[k];
            p.dir[k] = u[k];
        }
        p.hit = 0;
        widen(p.t_0);
    }
    return 0;
}

// Each step builds on the one before: the outline gives the radius, the points give the box, and
// the radius widens it. The quantities come last, so they are declared only when detection is on.
int PylonDetect_New(tInfos *)
{
    PylonDetect_Delete();
    tPylonDetect &d = PylonDetect;
    tInfos *sim = SimCore.SimParam;
    const std::string logFlags = sim != nullptr ? iGetStrOpt(sim, "PylonDetect.Log", "") : "";
    d.LogPre = logFlags.find("Pre") != std::string::npos;
    d.LogSim = logFlags.find("Sim") != std::string::npos;

    const double *skin = Vehicle.Cfg.OuterSkin;
    // OuterSkin holds two opposite corners in either order; the larger x is the front, the larger
    // y the left side.
    const double xr = std::fmin(skin[0], skin[3]), xf = std::fmax(skin[0], skin[3]);
    const double yr = std::fmin(skin[1], skin[4]), yl = std::fmax(skin[1], skin[4]);
    const double zl = std::fmin(skin[2], skin[5]);
    const double corners[4][3] = {{xf, yl, zl}, {xf, yr, zl}, {xr, yl, zl}, {xr, yr, zl}};
    memcpy(d.FL, corners[0], sizeof d.FL);
    memcpy(d.FR, corners[1], sizeof d.FR);
    memcpy(d.RL, corners[2], sizeof d.RL);
    memcpy(d.RR, corners[3], sizeof d.RR);
    d.OverAll_1[0] = xf - xr;
    d.OverAll_1[1] = yl - yr;
    // The radius must reach the farthest outline corner from the frame origin. With that corner at
    // 5 m and the default offset it is 1.1 * 5 + 0.5 = 6 m; fabs keeps a negative offset from
    // shrinking it.
    double longest = 0;
    for (const auto &c : corners)
        longest = std::fmax(longest, std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]));
    const double offset = sim != nullptr ? iGetDblOpt(sim, "PylonDetect.BBox_Offset", 0.5) : 0.5;
    d.BBRadius = 1.1 * longest + std::fabs(offset);
    d.BBRadius2 = d.BBRadius * d.BBRadius;
    d.nSPNotesMax = (int)(sim != nullptr ? iGetDblOpt(sim, "PylonDetect.nSPNotesMax", 20) : 20);

    if (Env.Road == nullptr)
        return 0;
    routeMode = Env.RouteId >= 0;
    tRoadMarkerInfo *list = nullptr;
    const int nMarkers = RoadGetAllMarker(Env.Road, routeMode ? Env.RouteId : -1, kPylonMask, &list);
    free(list);
    if (nMarkers <= 0) {
        clearRecord();
        return 0;
    }
    if (!addAll(nMarkers)) {
        LogWarnF(EC_Init, "Pylon detection is disabled because of failed reading of pylons");
        clearRecord();
        return 0;
    }
    d.xMinBB = d.xMin - d.BBRadius;
    d.xMaxBB = d.xMax + d.BBRadius;
    d.yMinBB = d.yMin - d.BBRadius;
    d.yMaxBB = d.yMax + d.BBRadius;
    // PylonDetect_Calc works on the ground plane z = 0, so a single point that is 1e-6 m or more
    // off it turns detection off, without a message.
    for (int i = 0; i < d.nPoints; i++) {
        if (std::fabs(d.Points[i].t_0[2]) >= 1e-6) {
            clearRecord();
            return 0;
        }
    }
    d.Fr1A = BdyFrame_Lookup(BdyFrame_MountFrameStr(0), 0, 0);
    if (d.Fr1A == nullptr) {
        LogWarnF(EC_Init, "Pylon detection is disabled because of not registered body frame '%s'",
                 BdyFrame_MountFrameStr(0));
        clearRecord();
        return 0;
    }
    if (d.LogPre)
        logSetUp();
    tDDefPrefix *p = DDefaultCreate("PylonDetect.");
    DDefMeaning("deepest a pylon has reached into the car's outline since the test run started (0: no pylon touched)");
    DDefDouble4(p, "MaxJutOut", "m", &d.MaxJutOut, DVA_None);
    DDefMeaning("how deep a pylon reaches into the car's outline now");
    DDefDouble4(p, "CurJutOut", "m", &d.CurJutOut, DVA_None);
    DDefaultDelete(p);
    return 0;
}

// Returns 1 while detection is off, else 0. The tests go from cheap to exact: box around the
// pylons, circle around the vehicle, then outline edges.
int PylonDetect_Calc(double)
{
    tPylonDetect &d = PylonDetect;
    if (d.nPoints == 0 || d.Fr1A == nullptr)
        return 1;
    const tBdyFrame &F = *d.Fr1A;
    d.P[0] = F.t_0[0];
    d.P[1] = F.t_0[1];
    d.P[2] = 0;
    if (d.P[0] < d.xMinBB || d.P[0] > d.xMaxBB || d.P[1] < d.yMinBB || d.P[1] > d.yMaxBB)
        return 0;
    // The first two columns are the vehicle's x and y axes in Fr0. Pitch or roll shortens their
    // ground parts, 0.1 rad of pitch to about 0.995, so they are scaled back to length 1.
    const double(*R)[3] = F.Tr2Fr0;
    const double lx = std::hypot(R[0][0], R[1][0]), ly = std::hypot(R[0][1], R[1][1]);
    d.ex[0] = R[0][0] / lx, d.ex[1] = R[1][0] / lx;
    d.ey[0] = R[0][1] / ly, d.ey[1] = R[1][1] / ly;
    const double *corner[4] = {d.FL, d.FR, d.RL, d.RR};
    for (int c = 0; c < 4; c++) {
        d.OC_0[c][0] = d.P[0] + R[0][0] * corner[c][0] + R[0][1] * corner[c][1];
        d.OC_0[c][1] = d.P[1] + R[1][0] * corner[c][0] + R[1][1] * corner[c][1];
    }
    d.CurJutOut = 0;
    for (int i = 0; i < d.nPoints; i++) {
        tPylonPoint &p = d.Points[i];
        // The new state starts at 0, so each early continue below counts as no hit, and a point
        // that leaves and comes back is reported again.
        const int was = p.hit;
        p.hit = 0;
        const double dx = p.t_0[0] - d.P[0], dy = p.t_0[1] - d.P[1], dz = p.t_0[2];
        if (dx * dx + dy * dy + dz * dz > d.BBRadius2)
            continue;
        // On a link, left and right follow the link's direction. Driving against it makes the dot
        // product negative and swaps them; on a route they stay as stored.
        int side = p.number > 0 ? 1 : -1;
        if (!routeMode && p.dir[0] * d.ex[0] + p.dir[1] * d.ex[1] < 0)
            side = -side;
        // A left point is measured from the rear left corner, a right one from the rear right: a
        // runs forward, b to the left.
        const double *ref = side > 0 ? d.OC_0[2] : d.OC_0[3];
        const double ax = p.t_0[0] - ref[0], ay = p.t_0[1] - ref[1];
        const double a = ax * d.ex[0] + ay * d.ex[1];
        if (a < 0 || a > d.OverAll_1[0])
            continue;
        const double b = ax * d.ey[0] + ay * d.ey[1];
        // The edge on the point's own side decides. For a left point b = 0.3 is still outside,
        // while b = -0.12 lies 0.12 m past the left edge, and that becomes the depth.
        if ((side > 0 && b > 0) || (side < 0 && b < 0))
            continue;
        d.CurJutOut = std::fmax(d.CurJutOut, std::fabs(b));
        p.hit = 1;
        if (was == 1)
            continue;
        const int idx = std::abs(p.number) - 1;
        const char *sideName = p.number > 0 ? "L" : "R";
        if (d.LogSim) {
            if (routeMode)
                Log("Pylon %d %s hit, t=%.3f s=%.3f, P=(%.3f; %.3f)\n", idx, sideName, SimCore.Time, p.s, p.t_0[0],
                    p.t_0[1]);
            else
                Log("Pylon %d %s hit, t=%.3f LinkId=%d sLink=%.3f, P=(%.3f; %.3f)\n", idx, sideName, SimCore.Time,
                    p.LinkId, p.s, p.t_0[0], p.t_0[1]);
        }
        note(p);
    }
    d.MaxJutOut = std::fmax(d.MaxJutOut, d.CurJutOut);
    return 0;
}

void PylonDetect_Delete(void)
{
    clearRecord();
}

} // extern "C"
