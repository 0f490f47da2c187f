// Traffic.cpp — traffic objects and traffic lights in their least form: a run places no traffic
// objects and controls no lights yet, but the records exist with room for both (filled by whoever
// provides them), and the look-ups of objects and of the next light ahead on a route work on them.
#include "Traffic.h"

#include <cstdlib>
#include <vector>

tTraffic Traffic;
tTrfLight TrfLight;
ttrfLight trfLight;

namespace {

std::vector<tTrafficObj> objects(10);   // the objects of the run by traffic index

constexpr int kLightCap = 10, kRouteCap = 5;

void freeLights()
{
    for (int r = 0; r < trfLight.RouteCap && trfLight.Routes != nullptr; r++) {
        free(trfLight.Routes[r].Fwd);
        free(trfLight.Routes[r].Bwd);
    }
    free(trfLight.Routes);
    free(TrfLight.Objs);
    TrfLight = tTrfLight{};
    trfLight = ttrfLight{};
}

} // namespace

extern "C" {

int Traffic_Init(void)
{
    Traffic = tTraffic{};
    objects.assign(10, tTrafficObj{});
    return 0;
}

int Traffic_New(tInfos *, tRoad *)
{
    Traffic.nObjs = 0;
    return 0;
}

int Traffic_Calc(double)
{
    return 0;
}

void Traffic_Delete(void)
{
    Traffic.nObjs = 0;
}

void Traffic_Cleanup(void)
{
    Traffic.nObjs = 0;
}

// The objects carry their global ids (traffic index + the traffic id offset of the scene).
int Traffic_ObjId2TrfId(int objId)
{
    for (int i = 0; i < Traffic.nObjs && i < (int)objects.size(); i++)
        if (objects[(size_t)i].ObjId == objId)
            return i;
    return -1;
}

tTrafficObj *Traffic_GetByTrfId(int trfId)
{
    return trfId >= 0 && trfId < Traffic.nObjs && trfId < (int)objects.size() ? &objects[(size_t)trfId] : nullptr;
}

tTrafficObj *Traffic_GetByObjId(int objId)
{
    return Traffic_GetByTrfId(Traffic_ObjId2TrfId(objId));
}

int TrfLight_Init(void)
{
    freeLights();
    trfLight.LightCap = kLightCap;
    trfLight.RouteCap = kRouteCap;
    TrfLight.Objs = static_cast<tTrfLightObj *>(calloc(kLightCap, sizeof(tTrfLightObj)));
    trfLight.Routes = static_cast<tTrfLightRoute *>(calloc(kRouteCap, sizeof(tTrfLightRoute)));
    if (TrfLight.Objs == nullptr || trfLight.Routes == nullptr) {
        freeLights();
        return -1;
    }
    for (int r = 0; r < kRouteCap; r++) {
        tTrfLightRoute &route = trfLight.Routes[r];
        route.Fwd = static_cast<tTrfLightRouteEntry *>(calloc(2 * kLightCap, sizeof(tTrfLightRouteEntry)));
        route.Bwd = static_cast<tTrfLightRouteEntry *>(calloc(2 * kLightCap, sizeof(tTrfLightRouteEntry)));
        if (route.Fwd == nullptr || route.Bwd == nullptr) {
            freeLights();
            return -1;
        }
    }
    return 0;
}

int TrfLight_DeclQuants(void)
{
    return 0;
}

int TrfLight_New(void)
{
    TrfLight_Delete();
    return 0;
}

int TrfLight_Calc(double)
{
    return 0;
}

void TrfLight_Delete(void)
{
    TrfLight.nLights = 0;
    for (int r = 0; r < trfLight.nRoutes && trfLight.Routes != nullptr; r++)
        trfLight.Routes[r].nFwd = trfLight.Routes[r].nBwd = 0;
    trfLight.nRoutes = 0;
}

void TrfLight_Cleanup(void)
{
    TrfLight_Delete();
    freeLights();
}

int TrfLight_GetDist2Next(int routeId, int againstRoute, double *dist, double s)
{
    double d = -1;
    int found = -1;
    if (routeId >= 0 && routeId < trfLight.nRoutes && trfLight.Routes != nullptr) {
        const tTrfLightRoute &r = trfLight.Routes[routeId];
        const tTrfLightRouteEntry *list = againstRoute ? r.Bwd : r.Fwd;
        const int n = againstRoute ? r.nBwd : r.nFwd;
        const double e = againstRoute ? -1 : 1;
        for (int k = 0; k < n && found < 0; k++)
            if ((list[k].sRoute - s) * e > 0) {
                found = list[k].LightIdx;
                d = (list[k].sRoute - s) * e;
            }
        if (found < 0 && n > 0 && r.Closed) {   // a loop goes on with its first light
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
