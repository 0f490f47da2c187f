// Traffic.cpp — the traffic module's life cycle and look-ups: the arrays of public and private
// object records (grown as a test run needs them, at fixed addresses while it runs), the count and
// names of the test run's objects, and the route information gathered for them at the start.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "UDF.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

tTraffic Traffic;
ttraffic traffic;

void (*Traffic_GetLanesFunc)(const tRoadLaneEvalResult *, tTrafficLane *, tTrafficLane *, tTrafficLane *) = nullptr;

namespace {

constexpr int kStartCapacity = 10;
constexpr int kMaxObjects = 100000;

void freeMotion(tTrafficMotion *m)
{
    if (m == nullptr)
        return;
    for (int k = 0; k < m->nMan && m->Man != nullptr; k++) {
        UDF_Free(m->Man[k].EndCond);
        Traffic_PathST_Delete(&m->Man[k].PathST);
    }
    free(m->Man);
    UDF_Free(m->StartCond);
    RoadDeleteRoadEval(m->MarkerEval);
    free(m->Ball);
    free(m);
}

void freeObject(tTrafficObj &o, tTrafficObjPriv &p)
{
    Envelope_Free(&o.Envelope);
    free(o.EnvelopeGlobal);
    RoadDeleteRoadEval(p.RoadEval);
    freeMotion(p.Motion);
    o = tTrafficObj{};
    p = tTrafficObjPriv{};
}

// Room for n objects, zeroed; the records keep their addresses unless they must grow.
int reserve(int n)
{
    if (n <= traffic.Capacity && traffic.Objs != nullptr)
        return 0;
    int cap = traffic.Capacity > 0 ? traffic.Capacity : kStartCapacity;
    while (cap < n)
        cap *= 2;
    auto *objs = static_cast<tTrafficObj *>(calloc((size_t)cap, sizeof(tTrafficObj)));
    auto *privs = static_cast<tTrafficObjPriv *>(calloc((size_t)cap, sizeof(tTrafficObjPriv)));
    if (objs == nullptr || privs == nullptr) {
        free(objs);
        free(privs);
        return -1;
    }
    free(traffic.Objs);
    free(traffic.ObjsPriv);
    traffic.Objs = objs;
    traffic.ObjsPriv = privs;
    traffic.Capacity = cap;
    return 0;
}

} // namespace

extern "C" {

int Traffic_Init(void)
{
    Traffic_Delete();
    Traffic = tTraffic{};
    return reserve(kStartCapacity);
}

int Traffic_New(tInfos *testRun, tRoad *road)
{
    Traffic_Delete();
    traffic.UnderSampling = 1;
    const int n = testRun != nullptr ? iGetCountOpt(testRun, "Traffic.N", 0, kMaxObjects) : 0;
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    if (reserve(n) < 0) {
        LogErrF(EC_Init, "Traffic: failed to allocate %d traffic objects", n);
        return -1;
    }
    for (int i = 0; i < n; i++) {
        tTrafficObj &o = traffic.Objs[i];
        o.Id = i;
        o.ObjId = i;
        o.RouteId = -1;
        o.LaneAct.LaneId = o.LaneOnLeft.LaneId = o.LaneOnRight.LaneId = -1;
        char key[64];
        snprintf(key, sizeof key, "Traffic.%d.Name", i);
        const char *name = iGetStrOpt(testRun, key, "");
        if (strlen(name) >= sizeof o.Name) {
            LogErrF(EC_Init, "Traffic: name '%s' of traffic object %d longer than %d characters (key '%s')", name, i,
                    (int)sizeof o.Name - 1, key);
            return -1;
        }
        snprintf(o.Name, sizeof o.Name, "%s", name);
    }
    Traffic.nObjs = n;
    if (Traffic_IFF_New(testRun) < 0) {
        LogErrF(EC_Init, "Traffic: failed to initialize input from file");
        Traffic_Delete();
        return -1;
    }
    if (Traffic_GetRouteInfo(road) < 0) {
        Traffic_Delete();
        return -1;
    }
    return 0;
}

int Traffic_Calc(double)
{
    return 0;
}

void Traffic_Delete(void)
{
    for (int i = 0; i < Traffic.nObjs && traffic.Objs != nullptr; i++)
        freeObject(traffic.Objs[i], traffic.ObjsPriv[i]);
    Traffic.nObjs = 0;
    Traffic_IFF_Delete();
    Traffic_DeleteRouteInfo();
}

void Traffic_Cleanup(void)
{
    Traffic_Delete();
    free(traffic.Objs);
    free(traffic.ObjsPriv);
    traffic = ttraffic{};
}

int Traffic_ObjId2TrfId(int objId)
{
    for (int i = 0; i < Traffic.nObjs && i < traffic.Capacity; i++)
        if (traffic.Objs[i].ObjId == objId)
            return i;
    return -1;
}

tTrafficObj *Traffic_GetByTrfId(int trfId)
{
    return trfId >= 0 && trfId < Traffic.nObjs && trfId < traffic.Capacity ? &traffic.Objs[trfId] : nullptr;
}

tTrafficObj *Traffic_GetByObjId(int objId)
{
    return Traffic_GetByTrfId(Traffic_ObjId2TrfId(objId));
}

tTrafficObj *Traffic_GetByName(const char *name)
{
    for (int i = 0; name != nullptr && i < Traffic.nObjs && i < traffic.Capacity; i++)
        if (strcmp(traffic.Objs[i].Name, name) == 0)
            return &traffic.Objs[i];
    return nullptr;
}

} // extern "C"
