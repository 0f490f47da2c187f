// RoadSensor.cpp — road sensors: a preview point on the vehicle's route (modes 0 and 2) or fixed
// to the body (mode 1), evaluated every cycle, with their quantities and the configuration message
// that animation clients draw them from.
#include "RoadSensor.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "RoadMarker.h"
#include "RoadMarkerSearch.h"
#include "RoadObjectTypes.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// Looks up the road ahead of the vehicle for each configured sensor and publishes the result as
// named quantities. RoadSensor_New reads the configuration, opens the road handles a sensor's mode
// needs, declares the quantities and sends the configuration message; RoadSensor_Calc then fills
// the records each simulated cycle. The public results sit in records, which RoadSensor points
// into, and the handles in privs under the same index. RoadSensor_Delete closes the handles but
// keeps the memory, RoadSensor_Cleanup gives that back too. The RoadSensor pointer changes
// whenever allocate runs, so it must not be kept across a set-up.
tRoadSensor *RoadSensor = nullptr;
int RoadSensorCount = 0;
// Number of records allocated, not of sensors in use. It grows by doubling: 12 sensors take it
// from 5 over 10 to 20.
int RoadSensorCountMax = 5;

namespace {

constexpr const char *kWho = "RoadSensor";

// Working data of one sensor. A handle left null means that part was not set up, and
// RoadSensor_Calc passes over it.
struct tRoadSensorPriv {
    tRoadEval *Route = nullptr;
    tRoadEval *Path = nullptr;
    tRoadEval *Geo = nullptr;
    tRoadMarkerEval *Marker = nullptr;
    int MarkerType = 0;
    int nAttrib = 0;
    char AttribFmt[RoadSensor_nAttrib] = {};
    int AttribOffset[RoadSensor_nAttrib] = {};
    double sMarker = 0;
    // The preview s last evaluated along the route and how far that got (0 route failed, 1 path
    // failed, 2 done): the road does not change, so the same s is not evaluated again.
    double sEval = std::numeric_limits<double>::quiet_NaN();
    int evalStage = 0;
};

std::vector<tRoadSensor> records;
std::vector<tRoadSensorPriv> privs;
// Shared target for the quantities of all sensors once a run has ended. They stay declared, so
// they need an address that outlives the records vector.
tRoadSensor RoadSensorDummy;
// The quantities declared per sensor at the start, so that the end moves the same ones.
bool declared = false;

void clearRecord(tRoadSensor &s)
{
    s = tRoadSensor{};
    s.LaneAct.LaneId = s.LaneOnLeft.LaneId = s.LaneOnRight.LaneId = -1;
    for (double &a : s.RMarkerAttrib)
        a = -1;
}

// Replaces both vectors, so old record addresses become invalid. The handles in privs are plain
// pointers that nothing closes on overwrite; freeHandles has to have run before.
void allocate(size_t n)
{
    records.assign(n, tRoadSensor{});
    privs.assign(n, tRoadSensorPriv{});
    for (tRoadSensor &s : records)
        clearRecord(s);
    RoadSensor = records.data();
}

// The quantities of sensor i, bound to its record, or to the dummy.
void declQuants(int i, bool dummy)
{
    // Name, mode and attribute count come from the live record even when binding to the dummy,
    // because the same quantities must be named again. So this has to run before the record and
    // its private data are cleared.
    tRoadSensor &live = records[(size_t)i];
    tRoadSensor &s = dummy ? RoadSensorDummy : live;
    const tRoadSensorPriv &p = privs[(size_t)i];
    tDDefPrefix *d = DDefaultCreate("Sensor.Road.%s.", live.bs.Name);
    if (live.PreviewMode == 1) {
        DDefMeaning("1 while the sensor's preview point lies on the road");
        DDefStates(DDefInt(d, "onRoad", "", &s.onRoad, DVA_None), 2, 0);
        DDefMeaning("road point under the sensor's preview point, in Fr0");
        DDefDouble4_3x1c(d, "t", "m", s.t, DVA_None);
        DDefMeaning("road normal at that point, in Fr0");
        DDefDouble4_3x1(d, "Z_0", "", s.Z_0, DVA_None);
    } else if (live.PreviewMode == 0) {
        DDefMeaning("1 while the sensor's preview point lies on the road");
        DDefStates(DDefInt(d, "onRoad", "", &s.onRoad, DVA_None), 2, 0);
        // Both courses are declared even when the route has no path; the Path values then stay at
        // the zeros of clearRecord.
        for (auto [name, c] : {std::pair{"Route", &s.Route}, std::pair{"Path", &s.Path}}) {
            DDefPrefix(d, "Sensor.Road.%s.%s.", live.bs.Name, name);
            const std::string line = std::string(name) == "Route" ? "the route's centre line" : "the route's path";
            DDefMeaning(("angle of the vehicle's heading against " + line + " at the preview point").c_str());
            DDefDouble4(d, "DevAng", "rad", &c->DevAng, DVA_None);
            DDefMeaning(("lateral distance of the vehicle from " + line + ", positive to the left").c_str());
            DDefDouble4(d, "DevDist", "m", &c->DevDist, DVA_None);
            DDefMeaning(("longitudinal slope of the road on " + line + " at the preview point").c_str());
            DDefDouble4(d, "LongSlope", "rad", &c->LongSlope, DVA_None);
            DDefMeaning(("lateral slope of the road on " + line + " at the preview point").c_str());
            DDefDouble4(d, "LatSlope", "rad", &c->LatSlope, DVA_None);
            DDefMeaning(("horizontal curvature of " + line + " at the preview point").c_str());
            DDefDouble4(d, "CurveXY", "1/m", &c->CurveXY, DVA_None);
            DDefMeaning(("point of " + line + " at the preview point, in Fr0").c_str());
            DDefDouble4_3x1c(d, "t", "m", c->t, DVA_None);
        }
        DDefPrefix(d, "Sensor.Road.%s.Lane.", live.bs.Name);
        DDefMeaning("number of lanes left of the road's reference line at the preview point");
        DDefInt(d, "nLeft", "", &s.Lanes.nLeft, DVA_None);
        DDefMeaning("number of lanes right of the road's reference line at the preview point");
        DDefInt(d, "nRight", "", &s.Lanes.nRight, DVA_None);
        for (auto [name, l] :
             {std::pair{"Act", &s.LaneAct}, std::pair{"OnLeft", &s.LaneOnLeft}, std::pair{"OnRight", &s.LaneOnRight}}) {
            DDefPrefix(d, "Sensor.Road.%s.Lane.%s.", live.bs.Name, name);
            const std::string lane = std::string(name) == "Act"      ? "the lane at the preview point"
                                     : std::string(name) == "OnLeft" ? "the lane left of it"
                                                                     : "the lane right of it";
            DDefMeaning(("id of " + lane + ", -1 none").c_str());
            DDefInt(d, "LaneId", "", &l->LaneId, DVA_None);
            DDefMeaning(("1 when " + lane + " lies right of the reference line").c_str());
            DDefInt(d, "isRight", "", &l->isRight, DVA_None);
            DDefMeaning(("type of " + lane + " (0 a driving lane)").c_str());
            DDefInt(d, "Type", "", &l->Type, DVA_None);
            DDefMeaning(("width of " + lane).c_str());
            DDefDouble4(d, "Width", "m", &l->Width, DVA_None);
            DDefMeaning(("lateral position of the middle of " + lane).c_str());
            DDefDouble4(d, "tMidLane", "m", &l->tMidLane, DVA_None);
        }
    } else {
        for (int k = 0; k < p.nAttrib; k++) {
            char name[32];
            snprintf(name, sizeof name, "RMarker.Attrib.%d", k);
            DDefMeaning("attribute of the road marker the sensor sees");
            DDefDouble4(d, name, "", &s.RMarkerAttrib[k], DVA_None);
        }
    }
    DDefaultDelete(d);
}

std::string key(int i, const char *suffix)
{
    return "Sensor.Road." + std::to_string(i) + suffix;
}

// The marker search of a mode-2 sensor; 0, 1 to skip the sensor, -1 on failure.
int setUpMarkerSearch(tInfos *inf, int i, const char *who, tRoadSensorPriv &p)
{
    const std::string name = iGetStrOpt(inf, key(i, ".SearchMarker").c_str(), "VelSign");
    // VelSign and DrvSpeed are two names for the same marker type, looked up by its number; other
    // names are looked up as given. An unknown name skips the sensor without failing the set-up.
    const tRoadMarkerTypeInfo *type = name == "VelSign" || name == "DrvSpeed"
                                          ? RoadGetMarkerTypeInfoByType(Env.Road, ROAD_MARKER_DRVSPEED)
                                          : RoadGetMarkerTypeInfoByName(Env.Road, name.c_str());
    if (type == nullptr)
        return 1;
    p.MarkerType = type->index;
    p.Marker = RoadRouteGetMarkerEval(Env.Road, Env.RouteId, 1u << type->index);
    if (p.Marker == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle for marker '%s'", who, name.c_str());
        return -1;
    }
    if (type->index == ROAD_MARKER_DRVSPEED) {
        p.nAttrib = 1;
        p.AttribFmt[0] = 'd';
        p.AttribOffset[0] = 0;
        return 0;
    }
    // Entries of kind s or S have no numeric value and are left out, so attribute numbers can
    // differ from entry numbers: with kinds i, s, f the attributes 0 and 1 are the first and third
    // entries.
    for (int k = 0; k < type->nEntries && p.nAttrib < RoadSensor_nAttrib; k++) {
        const tRoadMarkerTypeEntry &e = type->entries[k];
        if (e.kind == 's' || e.kind == 'S')
            continue;
        p.AttribFmt[p.nAttrib] = e.kind;
        p.AttribOffset[p.nAttrib] = e.offset;
        p.nAttrib++;
    }
    return 0;
}

// The route and path handles of a mode-0 sensor; 0 or -1.
int setUpRoute(const char *who, int bumps, tRoadSensorPriv &p)
{
    // The path handle comes first because its outcome decides the route's mask. 575 is 63 plus the
    // bit 512: the path normally carries that bit, and the route takes it over when there is no
    // path, as evalRoute then reads the lanes from the route.
    p.Path = RoadNewRoadEval(Env.Road, bumps, 575, who);
    if (p.Path == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road path handle", who);
        return -1;
    }
    int routeMask = 63;
    const int rc = RoadEvalSetRoute(p.Path, Env.RouteId, 1);
    if (rc < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", who, Env.RouteId);
        return -1;
    }
    if (rc == 1) {
        Log("%s: path not specified, only route information is calculated\n", who);
        // From here on a null Path is the sign for evalRoute and vehicleTerms that only the route
        // counts.
        RoadDeleteRoadEval(p.Path);
        p.Path = nullptr;
        routeMask = 575;
    }
    p.Route = RoadNewRoadEval(Env.Road, bumps, routeMask, who);
    if (p.Route == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road route handle", who);
        return -1;
    }
    if (RoadEvalSetRoute(p.Route, Env.RouteId, 0) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", who, Env.RouteId);
        return -1;
    }
    return 0;
}

// Sets up sensor i. A return of 0 can also mean a sensor left idle, for instance off a route; -1
// ends the whole set-up, and RoadSensor_New then closes whatever handles were opened here.
int readSensor(tInfos *inf, int i)
{
    tRoadSensor &s = records[(size_t)i];
    tRoadSensorPriv &p = privs[(size_t)i];
    char who[32];
    snprintf(who, sizeof who, "%s %d", kWho, i);
    s.PreviewDist = iGetDblOpt(inf, key(i, ".PreviewDist").c_str(), 0);
    if (s.PreviewDist < 0) {
        LogWarnF(EC_Sim, "%s: preview distance must be positive", who);
        s.PreviewDist = -s.PreviewDist;
    }
    const std::string mode = iGetStrOpt(inf, key(i, ".PreviewMode").c_str(), "AlongRoute");
    if (mode == "AlongRoad" || mode == "AlongRoute") {
        s.PreviewMode = 0;
    } else if (mode == "AlongVhcl") {
        s.PreviewMode = 1;
    } else if (mode == "OnlyRoadMarker") {
        s.PreviewMode = 2;
    } else {
        LogErrF(EC_Init, "%s: unknown preview mode '%s'", who, mode.c_str());
        return -1;
    }
    if (s.PreviewMode == 2) {
        if (Env.RouteId < 0) {
            Log("%s: searching for road marker disabled (works only on route)\n", who);
            return 0;
        }
        const int rc = setUpMarkerSearch(inf, i, who, p);
        if (rc != 0)
            return rc < 0 ? -1 : 0;
    }
    const int bumps = iGetIntOpt(inf, key(i, ".ConsiderBumps").c_str(), 0) != 0 ? 1 : 0;
    if (s.PreviewMode == 1) {
        if (iGetNamedBdySensor(inf, key(i, "").c_str(), &s.bs) != 0)
            return -1;
        BdySensor_SelectSignals(&s.bs, BdySensor_Global);
        const double rz = iGetDblOpt(inf, key(i, ".rot_z").c_str(), 0) * sensors::kDeg2Rad;
        // The mount point itself is moved out to the preview point, so RoadSensor_Calc needs no
        // further offset. A distance of 10 with rot_z = 90 degrees adds about (0, 10). This must
        // follow iGetNamedBdySensor, which reads the mount point.
        s.bs.pos[0] += s.PreviewDist * std::cos(rz);
        s.bs.pos[1] += s.PreviewDist * std::sin(rz);
        s.bs.pos_Fr[0] = s.bs.pos[0];
        s.bs.pos_Fr[1] = s.bs.pos[1];
        p.Geo = RoadNewRoadEval(Env.Road, bumps, 1, who);
        if (p.Geo == nullptr) {
            LogErrF(EC_Init, "%s: failed to get road geo handle", who);
            return -1;
        }
        return 0;
    }
    if (Env.RouteId < 0) {
        Log("%s: evaluation of route/path disabled (works only on route)\n", who);
        return 0;
    }
    const char *name = iGetStrOpt(inf, key(i, ".name").c_str(), "");
    const double zero[3] = {0, 0, 0};
    if (BdySensor_Init(&s.bs, zero, zero, name, "Vehicle_Fr1A") != 0)
        return -1;
    return setUpRoute(who, bumps, p);
}

void publishConfig(int n)
{
    sensors::ConfigMsg msg(20, n);
    for (int i = 0; i < n; i++) {
        // One entry per sensor: the mode byte, three zero bytes that fill it up to four, then the
        // distance. The names follow after the last entry, in the same sensor order.
        msg.u8((unsigned)records[(size_t)i].PreviewMode);
        msg.zeros(3);
        msg.f32(records[(size_t)i].PreviewDist);
    }
    for (int i = 0; i < n; i++)
        msg.name(records[(size_t)i].bs.Name);
    msg.publish(kWho, n <= 1 ? 20 * n + 12 : 28 * n + 4);
}

void freeHandles(tRoadSensorPriv &p)
{
    RoadDeleteRoadEval(p.Route);
    RoadDeleteRoadEval(p.Path);
    RoadDeleteRoadEval(p.Geo);
    RoadRouteDeleteMarkerEval(p.Marker);
    // Besides dropping the closed handles, so that a second call cannot close them twice, this
    // sets sEval back to NaN and makes the next run evaluate afresh.
    p = tRoadSensorPriv{};
}

// The course's heading against the vehicle's yaw.
void devAng(tRoadSensorCourse &c)
{
    double dir[2] = {c.ex[0], c.ex[1]};
    const double len = std::hypot(dir[0], dir[1]);
    // Only the ground part of the direction counts, so on a slope it is shorter than 1 and is
    // rescaled. A zero length is left as it is to avoid dividing by it.
    if (len > 0) {
        dir[0] /= len;
        dir[1] /= len;
    }
    c.DevAng = CalcDeviationAngle(dir, Vehicle.Yaw);
}

void courseFrame(tRoadSensorCourse &c, const tRoadRouteEvalResult &r)
{
    for (int k = 0; k < 3; k++) {
        c.t[k] = r.xyz[k];
        c.ex[k] = c.Tr2Fr0[k][0] = r.tangent[k];
        c.ey[k] = c.Tr2Fr0[k][1] = r.lateral[k];
        c.ez[k] = c.Tr2Fr0[k][2] = r.normal[k];
    }
    // The road gives slopes as gradients, the record holds angles: 0.1 becomes about 0.0997 rad.
    c.LongSlope = std::atan(r.slope);
    c.LatSlope = std::atan(r.camber);
    c.CurveXY = r.curveXY;
}

// Copies every slot up to RoadLaneList_Max, not just the counted lanes, so no lane of an earlier
// evaluation remains.
void copyLanes(tRoadLaneList &l, const tRoadRouteEvalResult &r)
{
    l.nLeft = r.laneCountLeft;
    l.nRight = r.laneCountRight;
    l.iAct = r.laneIndex;
    l.actIsRight = r.onRightSide;
    for (int k = 0; k < RoadLaneList_Max; k++) {
        const tRoadRouteLane &a = r.lanesLeft[k], &b = r.lanesRight[k];
        l.Left[k] = {a.width, a.tCentre, a.type, a.index};
        l.Right[k] = {b.width, b.tCentre, b.type, b.index};
    }
}

double previewS(double dist)
{
    // On a 1000 m route, 980 + 50 gives 30 when the route is closed and 1000, its end, when it is
    // open. One lap at most is taken off or added, so the preview distance should stay below the
    // route length.
    double s = Vehicle.sRoad + dist;
    const double L = Env.RouteLength;
    if (s > L)
        s = Env.RouteClosed ? s - L : L;
    else if (s < 0)
        s = Env.RouteClosed ? s + L : 0;
    return s;
}

// What follows the vehicle rather than the road: the deviation angles and distances.
void vehicleTerms(tRoadSensor &s, const tRoadSensorPriv &p)
{
    // A failed evaluation leaves the last deviations standing; onRoad tells that they are old.
    if (p.evalStage < 1)
        return;
    devAng(s.Route);
    s.Route.DevDist = Vehicle.tRoad;
    if (p.evalStage < 2 || p.Path == nullptr)
        return;
    devAng(s.Path);
    // d is how far the path lies left of the route at the preview point, measured along the
    // route's lateral axis. With the path 1.5 m to the left and the vehicle at 0.5 m, the path
    // deviation is -1, so the vehicle is right of the path.
    double d = 0;
    for (int k = 0; k < 3; k++)
        d += (s.Path.t[k] - s.Route.t[k]) * s.Route.ey[k];
    s.Path.DevDist = Vehicle.tRoad - d;
}

// The road at the preview point along the route and path; p.evalStage says how far it got.
void evalRoute(tRoadSensor &s, tRoadSensorPriv &p, double sPrev)
{
    // The stage rises only after a step has succeeded. If the path fails, the route values are
    // new, the path and lane values are still the old ones, and the stage stays at 1. Without a
    // path, the route alone reaches 2.
    p.evalStage = 0;
    tRoadRouteEvalIn in{};
    in.s = sPrev;
    tRoadRouteEvalResult r;
    if (RoadRouteEval(p.Route, nullptr, 0, &in, &r) != 0)
        return;
    courseFrame(s.Route, r);
    p.evalStage = 1;
    if (p.Path == nullptr) {
        // Without a path the route's lanes tell the lane at the preview point.
        copyLanes(s.Lanes, r);
        GetLanesActOnLeftRight(&s.Lanes, &s.LaneAct, &s.LaneOnLeft, &s.LaneOnRight);
        p.evalStage = 2;
        return;
    }
    tRoadRouteEvalResult q;
    if (RoadRouteEval(p.Path, nullptr, 0, &in, &q) != 0)
        return;
    courseFrame(s.Path, q);
    copyLanes(s.Lanes, q);
    GetLanesActOnLeftRight(&s.Lanes, &s.LaneAct, &s.LaneOnLeft, &s.LaneOnRight);
    p.evalStage = 2;
}

void alongRoute(tRoadSensor &s, tRoadSensorPriv &p, double sPrev)
{
    // Written as a negated equality so that the initial NaN, which equals nothing, forces the
    // first evaluation. A failure is remembered as well, so the same s is not tried again. The
    // vehicle terms below are updated every cycle, as the vehicle can turn while s stays the same.
    if (!(sPrev == p.sEval)) {
        evalRoute(s, p, sPrev);
        p.sEval = sPrev;
    }
    s.onRoad = p.evalStage == 2 ? 1 : 0;
    vehicleTerms(s, p);
}

void markers(tRoadSensor &s, tRoadSensorPriv &p, double sPrev)
{
    // Back to -1 each cycle, so a marker's values show only in the cycle whose search finds it.
    for (int k = 0; k < p.nAttrib; k++)
        s.RMarkerAttrib[k] = -1;
    // Each search starts where the last one ended: after a cycle that ended at 100.0, the next
    // covers 100.0 to 100.4, leaving no gap. Below 0.1 m/s, reversing included, start and end
    // coincide and sMarker stays put.
    const double from = p.sMarker, to = Vehicle.v < 0.1 ? p.sMarker : sPrev;
    tRoadMarkerInfo info{};
    if (RoadRouteFindMarker(p.Marker, &info, from, to) > 0 && info.params != nullptr) {
        const char *data = static_cast<const char *>(info.params);
        for (int k = 0; k < p.nAttrib; k++) {
            const char *at = data + p.AttribOffset[k];
            // memcpy reads the value whatever its alignment in the parameter block. A kind other
            // than i, f or d leaves the attribute at -1.
            if (p.AttribFmt[k] == 'i') {
                int v;
                memcpy(&v, at, sizeof v);
                s.RMarkerAttrib[k] = v;
            } else if (p.AttribFmt[k] == 'f') {
                float v;
                memcpy(&v, at, sizeof v);
                s.RMarkerAttrib[k] = v;
            } else if (p.AttribFmt[k] == 'd') {
                double v;
                memcpy(&v, at, sizeof v);
                s.RMarkerAttrib[k] = v;
            }
        }
    }
    p.sMarker = to;
}

} // namespace

extern "C" {

int RoadSensor_Init(void)
{
    RoadSensorCountMax = 5;
    allocate(5);
    RoadSensorCount = 0;
    clearRecord(RoadSensorDummy);
    return 0;
}

// Reads all sensors before declaring any quantity, because names and attribute counts must be
// known by then. After a failure RoadSensor_Delete closes the handles already opened, with
// declared still false, so it rebinds nothing.
int RoadSensor_New(tInfos *vehicleInf)
{
    const int n = vehicleInf != nullptr ? iGetIntOpt(vehicleInf, "Sensor.Road.N", 0) : 0;
    if (n <= 0)
        return 0;
    if (sensors::checkSensorCount(kWho, n) != 0)
        return -1;
    if (RoadSensorCountMax < n || records.empty()) {
        while (RoadSensorCountMax < n)
            RoadSensorCountMax *= 2;
        allocate((size_t)RoadSensorCountMax);
    }
    RoadSensorCount = n;
    for (int i = 0; i < n; i++) {
        if (readSensor(vehicleInf, i) != 0) {
            RoadSensor_Delete();
            return -1;
        }
    }
    for (int i = 0; i < n; i++)
        declQuants(i, false);
    declared = true;
    publishConfig(n);
    return 0;
}

int RoadSensor_Calc(double)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < RoadSensorCount; i++) {
        tRoadSensor &s = records[(size_t)i];
        tRoadSensorPriv &p = privs[(size_t)i];
        // Assumed until an evaluation says otherwise; marker sensors and idle ones therefore keep
        // 1.
        s.onRoad = 1;
        if (s.PreviewMode == 1) {
            if (p.Geo == nullptr)
                continue;
            BdySensor_Calc(&s.bs);
            tRoadGeoEvalResult g;
            // Uses the position BdySensor_Calc has just updated. When it fails, t and Z_0 keep
            // their last values.
            if (RoadGeoEval(p.Geo, nullptr, s.bs.Pos_0, &g) != 0) {
                s.onRoad = 0;
                continue;
            }
            for (int k = 0; k < 3; k++) {
                s.t[k] = g.xyz[k];
                s.Z_0[k] = g.normal[k];
            }
            continue;
        }
        const double sPrev = previewS(s.PreviewDist);
        s.sPreview = sPrev;
        if (s.PreviewMode == 0 && p.Route != nullptr)
            alongRoute(s, p, sPrev);
        else if (s.PreviewMode == 2 && p.nAttrib > 0 && p.Marker != nullptr)
            markers(s, p, sPrev);
    }
    return 0;
}

// The quantities are moved to the dummy first, while names, modes and attribute counts are still
// there. The loop after that covers all records, not just those in use.
void RoadSensor_Delete(void)
{
    if (declared)
        for (int i = 0; i < RoadSensorCount; i++)
            declQuants(i, true);
    declared = false;
    for (size_t i = 0; i < records.size(); i++) {
        freeHandles(privs[i]);
        clearRecord(records[i]);
    }
    RoadSensorCount = 0;
}

// RoadSensor_Delete must come first, since it still reads the vectors. Afterwards RoadSensor_New
// allocates again on finding records empty.
int RoadSensor_Cleanup(void)
{
    RoadSensor_Delete();
    records.clear();
    records.shrink_to_fit();
    privs.clear();
    privs.shrink_to_fit();
    RoadSensor = nullptr;
    return 0;
}

// With equal names the first sensor wins; a null name gives -1.
int RoadSensor_FindIndexForName(const char *name)
{
    for (int i = 0; name != nullptr && i < RoadSensorCount; i++)
        if (strcmp(records[(size_t)i].bs.Name, name) == 0)
            return i;
    return -1;
}

} // extern "C"
