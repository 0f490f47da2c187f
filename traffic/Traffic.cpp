// Traffic.cpp — the traffic module's life cycle and look-ups: the arrays of public and private
// object records (grown as a test run needs them, at fixed addresses while it runs), the count and
// names of the test run's objects, and the route information gathered for them at the start.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "UDF.h"

#include <algorithm>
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

namespace {

// Deletes the objects; with keep their count, names, kinds, states and last poses stay readable.
void deleteObjects(bool keep)
{
    for (int i = 0; i < Traffic.nObjs && traffic.Objs != nullptr; i++) {
        TrafficObj_DeclQuants(i, keep ? 1 : 0, 1);
        tTrafficObj &o = traffic.Objs[i];
        tTrafficObj kept = o;
        freeObject(o, traffic.ObjsPriv[i]);
        if (keep) {
            o.Kind = kept.Kind;
            memcpy(o.Name, kept.Name, sizeof o.Name);
            o.State = kept.State;
            o.sRoad = kept.sRoad;
            o.tRoad = kept.tRoad;
            memcpy(o.t, kept.t, sizeof o.t);
            memcpy(o.r, kept.r, sizeof o.r);
        }
    }
    traffic.GCSActive = 0;
    Traffic.Freeze = 0;
    Traffic.TimeOffset = 0;
    Traffic_IFF_Delete();
    Traffic_DeleteRouteInfo();
    if (!keep)
        Traffic.nObjs = 0;
}

int failNew()
{
    deleteObjects(false);
    return -1;
}

} // namespace

int Traffic_New(tInfos *testRun, tRoad *road)
{
    deleteObjects(false);
    traffic.HalfDeltaT = 0.5 * SimCore.DeltaT;
    const int n = testRun != nullptr ? iGetCountOpt(testRun, "Traffic.N", 0, kMaxObjects) : 0;
    if (n < 0)
        return -1;
    if (n == 0)
        return 1;
    if (road == nullptr) {
        LogErrF(EC_Init, "No valid road for traffic objects available");
        return -1;
    }
    if (reserve(n) < 0) {
        LogErrF(EC_Init, "Traffic: failed to allocate memory for traffic objects");
        return -1;
    }
    Traffic.nObjs = n;
    for (int i = 0; i < n; i++) {
        tTrafficObj &o = traffic.Objs[i];
        o.Id = i;
        o.ObjId = i;
        o.RouteId = -1;
        o.LaneAct.LaneId = o.LaneOnLeft.LaneId = o.LaneOnRight.LaneId = -1;
        if (Traffic_ReadObjFirst(testRun, i) < 0) {
            LogErrF(EC_Init, "Can't get parameters of traffic object %d (1)", i);
            return failNew();
        }
    }
    if (Traffic_GetRouteInfo(road) < 0)
        return failNew();
    tInfos *sim = SimCore.SimParam;
    traffic.GCSActive = 0;
    traffic.CalcGlobalSearchCalls = sim != nullptr ? iGetIntOpt(sim, "Traffic.CalcGlobalSearchCalls", 0) : 0;
    traffic.UnderSampling = sim != nullptr ? iGetIntOpt(sim, "Traffic.UnderSampling", 1) : 1;
    traffic.StatObjOldQuants = sim != nullptr ? iGetIntOpt(sim, "Traffic.StatObjOldQuants", 0) : 0;
    Traffic_DeclQuants();
    if (Traffic_IFF_New(testRun) < 0) {
        LogErrF(EC_Init, "Traffic: failed to initialize input from file");
        return failNew();
    }
    for (int i = 0; i < n; i++) {
        if (TrafficObj_GetParamPost(testRun, road, i) < 0) {
            LogErrF(EC_Init, "Can't get parameters of traffic object %d (2)", i);
            return failNew();
        }
    }
    for (int i = 0; i < n; i++) {
        tTrafficObj &o = traffic.Objs[i];
        tTrafficObjPriv &p = traffic.ObjsPriv[i];
        TrafficObj_GetPosOnRoad_Start(testRun, &o, &p);
        o.sRoad = o.InitS;
        o.tRoad = o.InitT;
        if (tTrafficMotion *m = p.Motion) {
            if (m->StartCond == nullptr) {
                m->ManNo = m->ManIdx = 0;
                m->Started = 1;
                o.LongVel = m->vLong = o.InitV;
            }
            m->sRoadManStart = o.InitS;
            m->vManStart = o.LongVel;
        }
    }
    if (iGetIntOpt(testRun, "Traffic.Print", 0) != 0) {
        Log("Traffic.N =\t%d\n", n);
        for (int i = 0; i < n; i++) {
            const tTrafficObj &o = traffic.Objs[i];
            Log("Object No. %d: %s\n  Info: %s\n", i, o.Name, o.Info);
            Log("  Basics: %gx%gx%gm  zOff= %gm  lOff= %g m\n", o.Width, o.Height, o.Length, o.zOff, o.lOff);
            Log("  Init: s/y Road= (%g; %g)m  x/y/z= (%g; %g; %g)m  v=%gm/s\n", o.InitS, o.InitT, o.t[0], o.t[1], o.t[2],
                o.LongVel);
            Log("  Orientation: %g %g %g deg\n\n", o.InitRx * 57.29577951, o.InitRy * 57.29577951,
                o.InitRz * 57.29577951);
        }
    }
    if (Traffic_CreateAnimMsg() < 0)
        return failNew();
    return 0;
}

int Traffic_Calc(double dt)
{
    if (dt < 1e-9 || Traffic.Freeze != 0)
        return 0;
    // The outlines of the cycle's start, which every object's driver sees the same.
    for (int i = 0; i < Traffic.nObjs; i++) {
        const tTrafficObj &o = traffic.Objs[i];
        if ((o.DetectMask & 2) != 0 && o.State != 0)
            Traffic_CalcBound(&traffic.ObjsPriv[i].Bound, 0, o.Length, o.Width, o.t, o.Mat);
    }
    for (int i = 0; i < Traffic.nObjs; i++)
        if (TrafficObj_Calc(dt, i) < 0)
            return -1;
    return 0;
}

void Traffic_Delete(void)
{
    deleteObjects(true);
}

void Traffic_Cleanup(void)
{
    deleteObjects(false);
    free(traffic.Objs);
    free(traffic.ObjsPriv);
    traffic = ttraffic{};
}

int Traffic_ObjId2TrfId(int objId)
{
    // The ids run on from the first object's in the usual case: try that place first.
    const int n = std::min(Traffic.nObjs, traffic.Capacity);
    if (n > 0) {
        const long long guess = (long long)objId - traffic.Objs[0].ObjId;
        if (guess >= 0 && guess < n && traffic.Objs[guess].ObjId == objId)
            return (int)guess;
    }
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
