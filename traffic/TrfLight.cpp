// TrfLight.cpp — the controlled traffic lights of a test run: every light name on the road is one
// light that switches through its phases (or stays where outside code puts it in manual mode),
// publishes its mode, state and remaining time, and is found ahead of a position on a route.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "Road.h"
#include "RoadEval.h"
#include "RoadTrfSign.h"
#include "SimCore.h"
#include "UDF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Builds the set of controlled lights from the road's signal heads, steps them through their
// phases on each call and answers distance queries per route. TrfLight_New fills two parallel
// arrays, Objs with the published values and Priv with the internal ones, then two lists per route
// that refer to lights by index. TrfLight_Calc advances the lights and TrfLight_GetDist2Next
// searches the lists. The data dictionary holds pointers into Objs, so TrfLight_New replaces the
// arrays only after TrfLight_Delete has pointed those entries at a dummy. TrfLight_Init sets the
// starting capacities, and TrfLight_Cleanup releases everything.
tTrfLight TrfLight;
ttrfLight trfLight;

namespace {

tTrfLightObj TrfLightObjDummy; // receives the quantities of deleted lights

// States run from 0 to 4. A state indexes PhaseTime, so values from the road file or from outside
// are checked against this bound before use.
constexpr int kStates = 5;

void freeRouteLists()
{
    for (int r = 0; r < trfLight.RouteCap && trfLight.Routes != nullptr; r++) {
        free(trfLight.Routes[r].Fwd);
        free(trfLight.Routes[r].Bwd);
    }
    free(trfLight.Routes);
    trfLight.Routes = nullptr;
}

void freeArrays()
{
    // Names and start conditions hang on the entries and are not released here; TrfLight_Delete
    // does that while the arrays still exist.
    freeRouteLists();
    free(trfLight.Priv);
    free(TrfLight.Objs);
    trfLight.Priv = nullptr;
    TrfLight.Objs = nullptr;
}

// Zeroed arrays for the current capacities; -1 (all freed) when memory runs out.
int allocArrays()
{
    TrfLight.Objs = static_cast<tTrfLightObj *>(calloc((size_t)trfLight.LightCap, sizeof(tTrfLightObj)));
    trfLight.Priv = static_cast<tTrfLightPriv *>(calloc((size_t)trfLight.LightCap, sizeof(tTrfLightPriv)));
    trfLight.Routes = static_cast<tTrfLightRoute *>(calloc((size_t)trfLight.RouteCap, sizeof(tTrfLightRoute)));
    bool ok = TrfLight.Objs != nullptr && trfLight.Priv != nullptr && trfLight.Routes != nullptr;
    // calloc leaves the list pointers of routes not yet reached null, so freeArrays can clean up
    // after a failure halfway through this loop.
    for (int r = 0; ok && r < trfLight.RouteCap; r++) {
        tTrfLightRoute &route = trfLight.Routes[r];
        route.ListCap = 2 * trfLight.LightCap;
        route.Fwd = static_cast<tTrfLightRouteEntry *>(calloc((size_t)route.ListCap, sizeof(tTrfLightRouteEntry)));
        route.Bwd = static_cast<tTrfLightRouteEntry *>(calloc((size_t)route.ListCap, sizeof(tTrfLightRouteEntry)));
        ok = route.Fwd != nullptr && route.Bwd != nullptr;
    }
    if (!ok) {
        freeArrays();
        return -1;
    }
    return 0;
}

// Room for n entries in both lists of a route (a route may pass more heads than lights exist).
int reserveRouteLists(tTrfLightRoute &route, int n)
{
    if (n <= route.ListCap)
        return 0;
    // Doubling keeps repeated growth rare: from 20 entries, a route with 45 heads goes to 40 and
    // then 80.
    int cap = route.ListCap > 0 ? route.ListCap : 1;
    while (cap < n)
        cap *= 2;
    auto *fwd = static_cast<tTrfLightRouteEntry *>(realloc(route.Fwd, (size_t)cap * sizeof(tTrfLightRouteEntry)));
    if (fwd == nullptr)
        return -1;
    // Stored at once because realloc has already given up the old block. If the second realloc
    // fails, ListCap keeps its old value, which both lists still satisfy.
    route.Fwd = fwd;
    auto *bwd = static_cast<tTrfLightRouteEntry *>(realloc(route.Bwd, (size_t)cap * sizeof(tTrfLightRouteEntry)));
    if (bwd == nullptr)
        return -1;
    route.Bwd = bwd;
    route.ListCap = cap;
    return 0;
}

void freeInfoList(tRoadTrfLightInfo *list, int n)
{
    for (int i = 0; i < n && list != nullptr; i++) {
        free(list[i].Name);
        free(list[i].StartCond);
    }
    free(list);
}

// The state after s, passing over states without a phase time.
unsigned nextState(const tTrfLightPriv &p, unsigned s)
{
    // With phase times 10, 0, 3, 0, 0 state 0 is followed by 2, and 2 by 0. If every time is zero,
    // the five steps lead back to s itself.
    for (int k = 0; k < kStates; k++) {
        s = (s + 1) % kStates;
        if (p.PhaseTime[s] != 0)
            break;
    }
    return s;
}

// The quantities of light i point at obj (the light itself or the dummy).
void declLight(const char *name, tTrfLightObj *obj)
{
    tDDefPrefix *df = DDefaultCreate("TrfLight.%s.", name);
    if (df == nullptr)
        return;
    DDefMeaning("mode of the traffic light: 0 its own cycle, 1 set from outside");
    DDefStates(DDefUInt(df, "Mode", "", &obj->Mode, DVA_IO_In), 2, 0);
    DDefMeaning("phase the traffic light shows");
    DDefStates(DDefUInt(df, "State", "", &obj->State, DVA_IO_In), kStates, 0);
    DDefMeaning("time left of the traffic light's phase");
    DDefDouble4(df, "tRemain", "s", &obj->tRemain, DVA_None);
    DDefaultDelete(df);
}

int failNew()
{
    TrfLight_Delete();
    return -1;
}

// The controlled lights of the network, one per name, from the road's list of heads.
int takeLights(const tRoadTrfLightInfo *heads, int nHeads)
{
    for (int h = 0; h < nHeads; h++) {
        const tRoadTrfLightInfo &head = heads[h];
        // Several heads may share a name; the first one supplies the position, phase times and
        // start condition, and the rest are skipped.
        if (TrfLight_Object_Lookup(head.Name) >= 0)
            continue;
        const int n = TrfLight.nLights;
        tTrfLightObj &o = TrfLight.Objs[n];
        tTrfLightPriv &p = trfLight.Priv[n];
        // The state picks a phase time: a road file's initial state outside the phases is refused.
        if (head.InitState < 0 || head.InitState >= kStates) {
            LogErrF(EC_Init, "Traffic Light '%s': initial state %d outside 0..4", head.Name, head.InitState);
            return -1;
        }
        o.Name = strdup(head.Name);
        if (o.Name == nullptr)
            return -1;
        // Counted only once the name exists, because the lookup runs strcmp on every counted
        // light. From here on TrfLight_Delete also releases this entry if a later step fails.
        TrfLight.nLights++;
        o.Id = n;
        o.ObjId = head.ObjId;
        o.x = head.Pos[0];
        o.y = head.Pos[1];
        o.z = head.Pos[2];
        o.State = (unsigned)head.InitState;
        p.LastState = head.InitState;
        int positive = 0;
        for (int k = 0; k < kStates; k++) {
            p.PhaseTime[k] = head.PhaseTime[k];
            positive += head.PhaseTime[k] > 0;
        }
        // A cycle needs two phases to alternate between: times 30, 0, 0, 0, 0 give positive = 1
        // and fix the light in mode 1.
        if (positive < 2) {
            p.ManualOnly = 1;
            o.Mode = 1;
            Log("Traffic Light '%s' works only in manual mode. For automatic mode at least two phase times "
                "should be non zero\n",
                o.Name);
        }
        p.LastMode = (int)o.Mode;
        if (head.StartCond != nullptr && head.StartCond[0] != '\0') {
            char name[64];
            snprintf(name, sizeof name, "Traffic Light %d start condition", n);
            if (UDF_Compile(&p.StartCond, head.StartCond, name) < 0) {
                p.StartCond = nullptr;
                return -1;
            }
        } else {
            p.Started = 1;
        }
    }
    return 0;
}

int takeRoute(tRoad *road, int r)
{
    tRoadTrfLightInfo *heads = nullptr;
    const int n = RoadGetAllTrfLights(road, r, &heads);
    if (n < 0) {
        LogErrF(EC_Init, "Traffic Light: failed to read traffic lights along route %d", r);
        return -1;
    }
    tTrfLightRoute &route = trfLight.Routes[r];
    int rv = 0;
    if (n > 0) {
        route.Closed = RoadRouteClosed(road, r, nullptr, nullptr);
        if (route.Closed < 0) {
            LogErrF(EC_Init, "Traffic Light: failed to check for closed route (RouteId=%d)", r);
            rv = -1;
        } else if (reserveRouteLists(route, n) < 0) {
            rv = -1;
        } else {
            route.Length = RoadRouteGetLength(road, r);
            // Heads with code 0, or with a name that has no light, give -1 and stay out of both
            // lists.
            auto controlled = [](const tRoadTrfLightInfo &h) {
                return h.code != 0 ? TrfLight_Object_Lookup(h.Name) : -1;
            };
            // The search takes the first entry ahead, so each list must follow its direction of
            // travel: heads at 50 and 180 m are stored as 50, 180 in Fwd and as 180, 50 in Bwd.
            // This relies on the road delivering the heads by ascending sRoute.
            for (int k = 0; k < n; k++) {
                const int idx = controlled(heads[k]);
                if (idx >= 0 && heads[k].Orient > 0)
                    route.Fwd[route.nFwd++] = {idx, heads[k].sRoute};
            }
            for (int k = n - 1; k >= 0; k--) {
                const int idx = controlled(heads[k]);
                if (idx >= 0 && heads[k].Orient < 0)
                    route.Bwd[route.nBwd++] = {idx, heads[k].sRoute};
            }
        }
    }
    freeInfoList(heads, n);
    return rv;
}

} // namespace

extern "C" {

int TrfLight_Init(void)
{
    freeArrays();
    TrfLight = tTrfLight{};
    trfLight = ttrfLight{};
    trfLight.LightCap = 10;
    trfLight.RouteCap = 5;
    return allocArrays();
}

int TrfLight_DeclQuants(void)
{
    for (int i = 0; i < TrfLight.nLights; i++)
        declLight(TrfLight.Objs[i].Name, &TrfLight.Objs[i]);
    return 0;
}

// Having no road, no heads or no routes is not an error: the result is 0 with no lights. After a
// failure everything taken so far is deleted and -1 is returned.
int TrfLight_New(void)
{
    TrfLight_Delete();
    tRoad *road = Env.Road;
    if (road == nullptr)
        return 0;
    tRoadTrfLightInfo *heads = nullptr;
    const int nHeads = RoadGetAllTrfLights(road, -1, &heads);
    if (nHeads < 0) {
        LogErrF(EC_Init, "Traffic Light: failed to read traffic lights from the road");
        return failNew();
    }
    const int nRoutes = nHeads > 0 ? RoadGetNumOfRoutes(road) : 0;
    if (nHeads == 0 || nRoutes <= 0) {
        freeInfoList(heads, nHeads);
        return 0;
    }
    // There is at most one light per head, so nHeads is a sufficient bound even when names repeat.
    // For 23 heads a capacity of 10 grows to 40.
    if (nHeads > trfLight.LightCap || nRoutes > trfLight.RouteCap || TrfLight.Objs == nullptr) {
        // Must come before the capacities change, since the route lists are freed by looping up to
        // the old RouteCap.
        freeArrays();
        trfLight.LightCap = trfLight.LightCap > 0 ? trfLight.LightCap : 10;
        trfLight.RouteCap = trfLight.RouteCap > 0 ? trfLight.RouteCap : 5;
        while (trfLight.LightCap < nHeads)
            trfLight.LightCap *= 2;
        while (trfLight.RouteCap < nRoutes)
            trfLight.RouteCap *= 2;
        if (allocArrays() < 0) {
            freeInfoList(heads, nHeads);
            return -1;
        }
    }
    // Set before takeRoute can fail, so that TrfLight_Delete resets the entry counts of all
    // routes, including one filled only in part.
    trfLight.nRoutes = nRoutes;
    int rv = takeLights(heads, nHeads);
    freeInfoList(heads, nHeads);
    for (int r = 0; rv == 0 && r < nRoutes; r++)
        rv = takeRoute(road, r);
    if (rv < 0)
        return failNew();
    TrfLight_DeclQuants();
    return 0;
}

int TrfLight_Calc(double)
{
    const double T = SimCore.Time;
    for (int i = 0; i < TrfLight.nLights; i++) {
        tTrfLightObj &o = TrfLight.Objs[i];
        tTrfLightPriv &p = trfLight.Priv[i];
        // Outside writes beyond the states are not taken: the state picks a phase time.
        if (o.State >= (unsigned)kStates)
            o.State = (unsigned)p.LastState;
        if (o.Mode > 1)
            o.Mode = (unsigned)p.LastMode;
        // Comes after the range checks and overrides a mode written from outside, so a light
        // without a usable cycle never reaches the phase logic below.
        if (p.ManualOnly)
            o.Mode = 1;
        p.LastMode = (int)o.Mode;
        if (o.Mode == 1) {
            // Remembers the state set from outside; it is the fallback if the next value written
            // is out of range.
            p.LastState = (int)o.State;
            continue;
        }
        if (!p.Started) {
            double v = 0;
            // A failed evaluation counts as not yet true: the light keeps its state and asks again
            // on the next call. Once the condition holds, Started stays set and it is no longer
            // evaluated.
            if (p.StartCond == nullptr || UDF_Eval(p.StartCond, &v) < 0 || v == 0)
                continue;
            p.Started = 1;
            o.State = nextState(p, o.State);
            p.PhaseStart = T;
            p.LastState = (int)o.State;
        }
        // Switches made here also update LastState, so a difference means the state was written
        // from outside. The phase then starts afresh with its full time.
        if ((int)o.State != p.LastState) {
            p.LastState = (int)o.State;
            p.PhaseStart = T;
        }
        // For a phase of 10 s begun at T = 5, T = 12 leaves 3 s; at T = 15 the elapsed time
        // reaches 10 and the light moves on.
        o.tRemain = p.PhaseTime[o.State] - (T - p.PhaseStart);
        if (p.PhaseTime[o.State] <= T - p.PhaseStart) {
            p.PhaseStart = T;
            o.State = nextState(p, o.State);
            p.LastState = (int)o.State;
        }
    }
    return 0;
}

void TrfLight_Delete(void)
{
    for (int i = 0; i < TrfLight.nLights && TrfLight.Objs != nullptr; i++) {
        tTrfLightObj &o = TrfLight.Objs[i];
        tTrfLightPriv &p = trfLight.Priv[i];
        // Redirects the dictionary entries to the dummy while the name is still there to find
        // them; otherwise they would go on pointing into an array that may be freed.
        if (o.Name != nullptr && DDictInitialized)
            declLight(o.Name, &TrfLightObjDummy);
        UDF_Free(p.StartCond);
        free(o.Name);
        // takeLights sets Mode, ManualOnly and Started only in some cases and relies on finding
        // them zero in a reused entry.
        o = tTrfLightObj{};
        p = tTrfLightPriv{};
    }
    TrfLight.nLights = 0;
    // Only the counts are reset; the lists keep their memory for the next road.
    for (int r = 0; r < trfLight.nRoutes && trfLight.Routes != nullptr; r++)
        trfLight.Routes[r].nFwd = trfLight.Routes[r].nBwd = 0;
    trfLight.nRoutes = 0;
}

void TrfLight_Cleanup(void)
{
    TrfLight_Delete();
    freeArrays();
}

int TrfLight_Object_Lookup(const char *name)
{
    for (int i = 0; name != nullptr && i < TrfLight.nLights; i++)
        if (strcmp(TrfLight.Objs[i].Name, name) == 0)
            return i;
    return -1;
}

// Returns the index of the next light and its distance, or -1 for both if there is none. A light
// exactly at s counts as passed. With lights at 50 and 180 m and s = 100, the result is 80 m along
// the route and 50 m against it.
int TrfLight_GetDist2Next(int routeId, int againstRoute, double *dist, double s)
{
    double d = -1;
    int found = -1;
    if (routeId >= 0 && routeId < trfLight.nRoutes && trfLight.Routes != nullptr) {
        const tTrfLightRoute &r = trfLight.Routes[routeId];
        const tTrfLightRouteEntry *list = againstRoute ? r.Bwd : r.Fwd;
        const int n = againstRoute ? r.nBwd : r.nFwd;
        const double e = againstRoute ? -1 : 1;
        for (int k = 0; k < n; k++)
            if ((list[k].sRoute - s) * e > 0) {
                found = list[k].LightIdx;
                d = (list[k].sRoute - s) * e;
                break;
            }
        // On a 500 m loop with lights at 50 and 180 m, s = 200 gives 50 - 200 + 500 = 350 m.
        // Against the route from s = 30, the first entry is 180 and gives -(180 - 30) + 500 = 350
        // m.
        if (found < 0 && n > 0 && r.Closed) { // a loop goes on with its first light
            found = list[0].LightIdx;
            d = e * (list[0].sRoute - s) + r.Length;
        }
    }
    if (dist != nullptr)
        *dist = d;
    return found;
}

int TrfLight_GetDist2NextTL(int routeId, double *dist, double s)
{
    return TrfLight_GetDist2Next(routeId, 0, dist, s);
}

} // extern "C"
