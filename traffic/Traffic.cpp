// Traffic.cpp — the traffic module's life cycle and look-ups: the arrays of public and private
// object records (grown as a test run needs them, at fixed addresses while it runs), the count and
// names of the test run's objects, and the route information gathered for them at the start.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "TrailerRecord.h"
#include "UDF.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// Holds the traffic objects in two parallel arrays, Objs and ObjsPriv, under one traffic index,
// and runs them through a test run. Traffic_Init makes the first room; Traffic_New clears the
// previous run, reads the parameters in two passes with the route information gathered between
// them, and sets the start state. Traffic_Calc then advances the objects each cycle.
// Traffic_Delete ends a run but leaves names and last poses readable, while Traffic_Cleanup gives
// up the arrays too. Nearly all release of memory goes through deleteObjects, which relies on
// Traffic.nObjs to find the records.
tTraffic Traffic;
ttraffic traffic;
int AutoDrvActive = 0;

void (*Traffic_GetLanesFunc)(const tRoadLaneEvalResult *, tTrafficLane *, tTrafficLane *, tTrafficLane *) = nullptr;

namespace {

constexpr int kStartCapacity = 10;
// Also bounds the doubling in reserve: starting from 10, a count of 100000 ends at a capacity of
// 163840, far from int overflow.
constexpr int kMaxObjects = 100000;

// What the manoeuvres own has to go before the array that holds them. A motion with nMan set but
// no array yet skips the loop.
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

// nRoutes must be the count the array was made with, so this has to run before the route
// information is dropped. The pointer is taken by reference and is null afterwards, which makes a
// second call do nothing.
void freeOPR(tTrafficOPR *&opr, int nRoutes)
{
    for (int r = 0; opr != nullptr && r < nRoutes; r++)
        RoadDeleteRoadEval(opr[r].RoadEval);
    free(opr);
    opr = nullptr;
}

// Both records end up zeroed, so no pointer to freed memory stays behind and the slot can be used
// again.
void freeObject(tTrafficObj &o, tTrafficObjPriv &p)
{
    Envelope_Free(&o.Envelope);
    free(o.EnvelopeGlobal);
    RoadDeleteRoadEval(p.RoadEval);
    freeMotion(p.Motion);
    AutoDrv_Delete(p.AutoDrv);
    freeOPR(p.OPR, traffic.nRoutes);
    o = tTrafficObj{};
    p = tTrafficObjPriv{};
}

// One outline record per route, each with its evaluation handle; false after the message.
bool makeOPR(tTrafficOPR *&opr, tRoad *road, const char *name)
{
    // On failure the partly filled array stays in opr; its zeroed rest and the pointer itself are
    // left to deleteObjects.
    opr = static_cast<tTrafficOPR *>(calloc((size_t)traffic.nRoutes, sizeof(tTrafficOPR)));
    if (opr == nullptr)
        return false;
    for (int r = 0; r < traffic.nRoutes; r++)
        if ((opr[r].RoadEval = GetHandleForAutoDrv(road, r, 0, 0, name)) == nullptr)
            return false;
    return true;
}

bool makeAllOPR(tRoad *road)
{
    char name[48];
    // Unit 0 is the ego vehicle and units 1 and 2 are trailers; u < 3 keeps a longer train within
    // the units that exist.
    for (int u = 0; u <= Vehicle_nTrailer && u < 3; u++) {
        if (u == 0)
            snprintf(name, sizeof name, "ego vehicle");
        else
            snprintf(name, sizeof name, "trailer %d", u);
        if (!makeOPR(traffic.Unit[u].OPR, road, name))
            return false;
    }
    for (int i = 0; i < Traffic.nObjs; i++) {
        snprintf(name, sizeof name, "traffic object %d", i);
        // Only obstacles for the autonomous drivers get records. The others keep a null OPR, which
        // clearMarks and freeOPR accept.
        if ((traffic.Objs[i].DetectMask & 2) != 0 && !makeOPR(traffic.ObjsPriv[i].OPR, road, name))
            return false;
    }
    return true;
}

void clearMarks(tTrafficOPR *opr)
{
    for (int r = 0; opr != nullptr && r < traffic.nRoutes; r++)
        for (tTrafficOPRPnt &e : opr[r].Pnt)
            e.Evaluated = 0;
}

// Indexed directly by LimitKind; the empty entry fills place 0, so kinds 1 to 4 need no shift.
const char *const kLimitForm[] = {"", "t=%g\t", "t_abs=%g\t", "s=%g\t", "s_abs=%g\t"};

void printManeuvers(const tTrafficMotion *m)
{
    Log("  Manoevers: n=%d\n", m->nMan);
    for (int k = 0; k < m->nMan; k++) {
        const tTrafficMan &man = m->Man[k];
        char line[256];
        int n = 0;
        // snprintf returns the length it wanted to write, so n can pass the end of line. The check
        // then skips further output; without it the remaining size would wrap round to a huge
        // value. Formats with fewer than two numbers ignore the surplus arguments.
        auto put = [&](const char *fmt, double a = 0, double b = 0) {
            if (n < (int)sizeof line)
                n += snprintf(line + n, sizeof line - (size_t)n, fmt, a, b);
        };
        if (man.LimitKind >= 1 && man.LimitKind <= 4)
            put(kLimitForm[man.LimitKind], man.LimitVal);
        else
            put("\t");
        switch (man.LongKind) {
        case TrfLong_a: put("a=%g\t", man.a); break;
        case TrfLong_aUser: put("aUser\t"); break;
        case TrfLong_v: put("v=%g\t", man.v); break;
        case TrfLong_s: put("s=%g\t", man.sVal); break;
        case TrfLong_s_abs: put("s_abs=%g\t", man.sVal); break;
        default: put("\t"); break;
        }
        if (man.LatKind == TrfLat_y)
            put("y=%g\t", man.y);
        else if (man.LatKind == TrfLat_y_abs)
            put("y_abs=%g\t", man.y);
        else
            put("\t");
        for (const tTrafficSinus *sup : {&man.LongSup, &man.LatSup}) {
            const int kind = sup == &man.LongSup ? man.LongSupKind : man.LatSupKind;
            if (kind == TrfSup_sinus)
                put("sin=%g %g\t", sup->Amp, sup->Omega);
            else
                put("\t");
        }
        Log("%s\n", line);
    }
}

// Room for n objects, zeroed; the records keep their addresses unless they must grow.
int reserve(int n)
{
    // Records that already fit are left as they are, not cleared here.
    if (n <= traffic.Capacity && traffic.Objs != nullptr)
        return 0;
    int cap = traffic.Capacity > 0 ? traffic.Capacity : kStartCapacity;
    while (cap < n)
        cap *= 2;
    // Both new arrays are obtained before the old ones go, so a failure leaves the old state
    // intact. Nothing is copied over: when growth is needed, the old records must no longer own
    // anything, which is why Traffic_New calls deleteObjects first.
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

// The objects are deleted before Traffic is reset, because deleteObjects needs the old nObjs to
// find what they own.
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
        // A plain member copy, whose Envelope and EnvelopeGlobal pointers dangle after freeObject.
        // Only values without pointers may be copied back from it.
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
    if (AutoDrvActive && traffic.CalcGlobalSearchCalls)
        Traffic_DeclUnitQuants(1); // the per-route counters onto a dummy before their records go
    // Stands before Traffic_DeleteRouteInfo, as freeOPR still needs the route count.
    for (tTrafficUnit &u : traffic.Unit)
        freeOPR(u.OPR, traffic.nRoutes);
    free(traffic.Near);
    traffic.Near = nullptr;
    AutoDrvActive = 0;
    traffic.GCSActive = 0;
    Traffic.Freeze = 0;
    Traffic.TimeOffset = 0;
    Traffic_IFF_Delete();
    Traffic_DeleteRouteInfo();
    traffic.Road = nullptr;
    // With keep the count stays, so look-ups by name and index go on working after the run.
    if (!keep)
        Traffic.nObjs = 0;
}

// The way out of Traffic_New once nObjs is set: it releases objects that are only partly read and
// leaves the count at 0.
int failNew()
{
    deleteObjects(false);
    return -1;
}

} // namespace

// A negative count switches the traffic off as 0 does; anything else but a whole number up to the
// limit is refused.
int Traffic_ObjCount(tInfos *testRun)
{
    const char *v = iGetStrOpt(testRun, "Traffic.N", "");
    char *end = nullptr;
    // Only a negative whole number followed by nothing but blanks counts as switched off: "-3 "
    // gives 0, while "-3x" and "-2.5" go on to iGetCountOpt. For an empty text strtol yields 0 and
    // the branch is not taken.
    if (strtol(v, &end, 10) < 0 && end != v && strspn(end, " \t\r\n") == strlen(end))
        return 0;
    return iGetCountOpt(testRun, "Traffic.N", 0, kMaxObjects);
}

// Returns 0 with objects, 1 without any and -1 on failure, so a positive result is no error.
int Traffic_New(tInfos *testRun, tRoad *road)
{
    if (SimCore.Reconfig) {
        // The running objects go on as they are; only the new vehicle's outline is taken.
        Traffic_UnitGeometry();
        Traffic_CreateAnimMsg();
        return Traffic.nObjs > 0 ? 0 : 1;
    }
    // Also gets rid of what Traffic_Delete kept for reading, and sets nObjs to 0, so the early
    // returns below leave no objects.
    deleteObjects(false);
    traffic.HalfDeltaT = 0.5 * SimCore.DeltaT;
    const int n = testRun != nullptr ? Traffic_ObjCount(testRun) : 0;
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
    // Set before the first object is read, so that failNew reaches every record the loops below
    // may have filled.
    Traffic.nObjs = n;
    traffic.Road = road;
    for (int i = 0; i < n; i++) {
        tTrafficObj &o = traffic.Objs[i];
        o.Id = i;
        o.ObjId = i + ObjId_Offset.Traffic;
        // The records come zeroed, but 0 is a valid index; -1 marks that there is no route or lane
        // yet.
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
    int gcsKind = 0;
    double gcsXyz[3], gcsLle[3];
    // The parameter counts only if the road yields a GCS; otherwise the result is 0 whatever the
    // setting says.
    traffic.GCSActive = sim != nullptr && RoadGetGCS(road, &gcsKind, gcsXyz, gcsLle) == 0
                            ? iGetIntOpt(sim, "GCS.Traffic.Active", 0) != 0
                            : 0;
    traffic.CalcGlobalSearchCalls = sim != nullptr ? iGetIntOpt(sim, "Traffic.CalcGlobalSearchCalls", 0) : 0;
    traffic.UnderSampling = sim != nullptr ? iGetIntOpt(sim, "Traffic.UnderSampling", 1) : 1;
    traffic.StatObjOldQuants = sim != nullptr ? iGetIntOpt(sim, "Traffic.StatObjOldQuants", 0) : 0;
    Traffic_DeclQuants();
    if (Traffic_IFF_New(testRun) < 0) {
        LogErrF(EC_Init, "Traffic: failed to initialize input from file");
        return failNew();
    }
    for (int i = 0; i < n; i++) {
        // The second pass follows Traffic_GetRouteInfo and the input from file, and ends for all
        // objects before any start position is worked out.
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
            // Without a start condition the object is under way from the beginning, in manoeuvre 0
            // and at its initial speed.
            if (m->StartCond == nullptr) {
                m->ManNo = m->ManIdx = 0;
                m->Started = 1;
                o.LongVel = m->vLong = o.InitV;
            }
            m->sRoadManStart = o.InitS;
            // Comes after the branch above, so an object that starts at once records InitV here
            // and not the earlier LongVel.
            m->vManStart = o.LongVel;
        }
    }
    // One object with an autonomous driver is enough to switch on the work for all; deleteObjects
    // had set the flag to 0.
    for (int i = 0; i < n; i++)
        AutoDrvActive = AutoDrvActive || traffic.ObjsPriv[i].AutoDrv != nullptr;
    if (AutoDrvActive) {
        traffic.Near = static_cast<tTrafficNear *>(calloc((size_t)n, sizeof(tTrafficNear)));
        if (traffic.Near == nullptr || !makeAllOPR(road)) {
            LogErrF(EC_Init, "Traffic: failed to initialize routes for autonomous traffic");
            return failNew();
        }
        // Declared a second time because the first call ran with AutoDrvActive at 0 and before the
        // route records existed.
        if (traffic.CalcGlobalSearchCalls)
            Traffic_DeclQuants();
    }
    if (iGetIntOpt(testRun, "Traffic.Print", 0) != 0) {
        Log("Traffic.N =\t%d\n", n);
        for (int i = 0; i < n; i++) {
            const tTrafficObj &o = traffic.Objs[i];
            Log("Object No. %d: %s\n  Info: %s\n", i, o.Name, o.Info);
            Log("  Basics: %gx%gx%gm  zOff= %gm  lOff= %g m\n", o.Width, o.Height, o.Length, o.zOff, o.lOff);
            Log("  Init: s/y Road= (%g; %g)m  x/y/z= (%g; %g; %g)m  v=%gm/s\n", o.InitS, o.InitT, o.t[0], o.t[1],
                o.t[2], o.LongVel);
            Log("  Orientation: %g %g %g deg\n", o.InitRx * 57.29577951, o.InitRy * 57.29577951,
                o.InitRz * 57.29577951);
            if (traffic.ObjsPriv[i].Motion != nullptr)
                printManeuvers(traffic.ObjsPriv[i].Motion);
            Log("\n");
        }
    }
    if (Traffic_CreateAnimMsg() < 0)
        return failNew();
    return 0;
}

int Traffic_Calc(double dt)
{
    // A step of practically no length, or a freeze, leaves the state untouched and still counts as
    // success.
    if (dt < 1e-9 || Traffic.Freeze != 0)
        return 0;
    if (AutoDrvActive) {
        // The outlines of the cycle's start, which every driver sees the same; where moving
        // objects lie on the routes is asked anew.
        const int nUnits = 1 + (Vehicle_nTrailer < 2 ? Vehicle_nTrailer : 2);
        for (int u = 0; u < nUnits; u++)
            clearMarks(traffic.Unit[u].OPR);
        for (int i = 0; i < Traffic.nObjs; i++) {
            const tTrafficObj &o = traffic.Objs[i];
            tTrafficObjPriv &p = traffic.ObjsPriv[i];
            // Objects that are hidden (0) or static (2) keep their marks, so their places on the
            // routes are not worked out again each cycle.
            if (o.State == 1 || o.State == 3) {
                clearMarks(p.OPR);
                if (p.AutoDrv != nullptr)
                    p.AutoDrv->CollisionWithId = -1;
            }
        }
        tTrafficUnit &ego = traffic.Unit[0];
        Traffic_CalcBound(&ego.Bound, ego.xRear, ego.Length, ego.Width, Vehicle.Fr1.t_0, &Vehicle.Fr1.Tr2Fr0[0][0]);
        for (int u = 1; u < nUnits; u++) {
            tTrafficUnit &tr = traffic.Unit[u];
            // Trailer u is unit u here but entry u - 1 in VehicleTr, which has no place for the
            // ego vehicle.
            Traffic_CalcBound(&tr.Bound, tr.xRear, tr.Length, tr.Width, VehicleTr[u - 1].Fr1_t_0,
                              &VehicleTr[u - 1].Fr1_Tr2Fr0[0][0]);
        }
        for (int i = 0; i < Traffic.nObjs; i++) {
            const tTrafficObj &o = traffic.Objs[i];
            tTrafficNear &near = traffic.Near[i];
            // An inactive entry keeps its old Ref and Radius, so Active has to be checked before
            // either is read.
            near.Active = (o.DetectMask & 2) != 0 && o.State != 0;
            if (!near.Active)
                continue;
            tTrafficBound &b = traffic.ObjsPriv[i].Bound;
            Traffic_CalcBound(&b, 0, o.Length, o.Width, o.t, o.Mat);
            memcpy(near.Ref, b.Ref, sizeof near.Ref);
            near.Radius = o.Envelope.Radius;
        }
    }
    // Runs after all bounds are set, since moving the objects changes the poses the bounds are
    // taken from. The first failure ends the cycle, with later objects not yet moved.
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
    // What the objects own is released while the arrays that lead to it still exist.
    deleteObjects(false);
    free(traffic.Objs);
    free(traffic.ObjsPriv);
    traffic = ttraffic{};
}

int Traffic_ObjId2TrfId(int objId)
{
    // Traffic ids are the scene's ids from the first traffic object's on (the environment's offset).
    const long long i = (long long)objId - ObjId_Offset.Traffic;
    // The capacity is tested along with the count, so no index can point past the allocated
    // records.
    return i >= 0 && i < std::min(Traffic.nObjs, traffic.Capacity) ? (int)i : -1;
}

void Traffic_UnitGeometry(void)
{
    auto box = [](tTrafficUnit &u, const double k[6]) {
        // k holds two opposite corners, x, y, z each. The y values may come in either order
        // because of fabs, but the x and z values must ascend.
        u.xRear = k[0];
        u.Length = k[3] - k[0];
        u.Width = std::fabs(k[1] - k[4]);
        u.Height = k[5] - k[2];
        // Reaches from the middle of the rear lower edge to the farthest corner, hence full height
        // and length but half the width. Length 4, width 2 and height 1.5 give the root of 19.25,
        // about 4.39.
        u.Radius = std::sqrt(u.Height * u.Height + u.Length * u.Length + u.Width * u.Width / 4);
    };
    const tVhclCfg &cfg = Vehicle.Cfg;
    box(traffic.Unit[0], cfg.OuterSkin);
    // Set for the ego vehicle only; with a trailer it is measured from the first wheel's position
    // instead of the wheelbase.
    traffic.Unit[0].LenRef =
        Vehicle_nTrailer == 0 ? cfg.Wheelbase + cfg.OverhangRear : cfg.Wheel[0].pos[0] + cfg.TrailerLength;
    // Both trailer units are filled, whatever Vehicle_nTrailer says.
    for (int u = 1; u < 3; u++) {
        double k[6];
        for (int i = 0; i < 6; i++)
            k[i] = VehicleTr[u - 1].OuterSkin[i];
        box(traffic.Unit[u], k);
    }
}

// The pointer leads into the array itself, so it must not be held across a Traffic_New that grows
// the array or a Traffic_Cleanup.
tTrafficObj *Traffic_GetByTrfId(int trfId)
{
    return trfId >= 0 && trfId < Traffic.nObjs && trfId < traffic.Capacity ? &traffic.Objs[trfId] : nullptr;
}

tTrafficObj *Traffic_GetByObjId(int objId)
{
    // An unknown id arrives as -1, which the range check turns into null.
    return Traffic_GetByTrfId(Traffic_ObjId2TrfId(objId));
}

// Compares the whole name, with upper and lower case distinct; of several objects with the same
// name the lowest index wins. A null name gives -1.
int Traffic_Object_Lookup(const char *name)
{
    for (int i = 0; name != nullptr && i < Traffic.nObjs && i < traffic.Capacity; i++)
        if (strcmp(traffic.Objs[i].Name, name) == 0)
            return i;
    return -1;
}

tTrafficObj *Traffic_GetByName(const char *name)
{
    return Traffic_GetByTrfId(Traffic_Object_Lookup(name));
}

} // extern "C"
