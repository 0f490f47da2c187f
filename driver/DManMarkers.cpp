// DManMarkers.cpp — what the route does to the maneuver list: laps of a closed route, the end of the
// list where an open route ends, and the road markers passed by the vehicle front (commands, jumps,
// trigger points with their times and distances, stops with a standing time), the virtual stops of
// a distance-referenced input file, the route's speed limit and the next red traffic light, which
// give the driver its stop distance and time.
#include "DrivManPriv.h"

#include "Driver.h"
#include "Env.h"
#include "ExtInp.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "RoadMarkerSearch.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace dman;

// The search state of one marker type: the next marker ahead of the vehicle front.
struct tRMState {
    int type = -1;
    std::string name;                // the type's name
    tRoadMarkerEval *eval = nullptr; // owned
    tRoadSpeedEval *speed = nullptr; // owned (speed limits only)
    // Borrowed, never freed here. The marker's type decides how the block is read: a text pointer
    // for commands and jumps, two ints for trigger points, one double for stops. For a virtual
    // stop it points at tWait inside drivMan.VStop, so that array must stay put while the state is
    // in use.
    const void *params = nullptr;    // the next marker's parameter block (road data)
    // Otherwise the lap number in which the marker is met: one more than drivMan.Lap.No when the
    // next marker lies beyond the start line.
    int lap = -1;                    // -1 none
    double s = 0, sEnd = 0;          // route position of the next marker and of its end
};

namespace {

tRMState RM_Cmd, RM_DMjmp, RM_TriggerPoint, RM_DrvStop, RM_DrvSpeed;
int Stop_State = 0;        // 0 approaching, 1 within 2 m, 2 standing
double Stop_tContinue = 0; // s, the end of the standing
double TriggerPoint_StartTime = 0, TriggerPoint_StartDist = 0;
// routeStep refreshes both before it calls RdMarkers_Calc; all marker functions below read the
// front from here.
double VhclsRoadFront = 0, VhclsRoadRear = 0;

// Serves both as the search range and as the position of a state without a marker.
constexpr double kFar = 1e9;
constexpr double kReportRange = 200; // m: stops and lights farther away are not reported
constexpr size_t kMaxMarkerCmd = 255;

bool onRoute()
{
    return Env.Road != nullptr && Env.RouteId >= 0;
}

bool debug(unsigned flag)
{
    return (drivMan.DebugMode & flag) != 0;
}

// The parameter block starts with a pointer to the text; a missing block or text gives an empty
// string, never null.
const char *markerText(const tRMState &rm)
{
    const char *text = rm.params != nullptr ? *static_cast<const char *const *>(rm.params) : nullptr;
    return text != nullptr ? text : "";
}

// A stop marker's standing time in s (road marker or virtual stop: both one double).
double stopTime(const tRMState &rm)
{
    return rm.params != nullptr ? *static_cast<const double *>(rm.params) : 0.0;
}

// The lap has to match as well: with the front at 900 m, a marker at 20 m of the next lap would
// otherwise be due at once.
bool due(const tRMState &rm)
{
    return rm.lap >= 0 && rm.lap == drivMan.Lap.No && VhclsRoadFront >= rm.s;
}

// Virtual stops: where the recorded vehicle of a distance-referenced file stood, and how long.
int virtualStops()
{
    // Only the count is reset; the array and its capacity are kept and reused.
    drivMan.nVStop = 0;
    if (!ExtInp_File_Enabled || ExtInp_File_RefCh != ExtInpCh_Dist || !ExtInp_File_ChannelExist(ExtInpCh_Velocity))
        return 0;
    const double vStand = iGetDblOpt(SimCore.TestRun, "DrivMan.IFFStop.vStand", 2) * kKmh;
    int n = 0, nv = 0, nt = 0;
    double *s = ExtInp_File_GetChVector(ExtInpCh_sRoute, &n);
    double *v = ExtInp_File_GetChVector(ExtInpCh_Velocity, &nv);
    double *t = ExtInp_File_GetChVector(ExtInpCh_Time, &nt);
    int rc = 0;
    auto add = [&](double pos, double wait) {
        if (drivMan.nVStop >= drivMan.VStopCapacity) {
            int cap = drivMan.VStopCapacity + 20;
            // The result goes into drivMan.VStop only after the null check, so on failure the old
            // array is still owned and markersDelete can free it.
            auto *grown = static_cast<tDManVStop *>(realloc(drivMan.VStop, (size_t)cap * sizeof(tDManVStop)));
            if (grown == nullptr) {
                LogErrF(EC_Init, "DrivMan: Failed to allocate virtual stop sign array");
                return false;
            }
            drivMan.VStop = grown;
            drivMan.VStopCapacity = cap;
        }
        drivMan.VStop[drivMan.nVStop++] = {pos, wait};
        return true;
    };
    // The channels are read in parallel by index, so unequal lengths give no virtual stops; that
    // is not an error and rc stays 0.
    if (s != nullptr && v != nullptr && t != nullptr && n == nv && n == nt) {
        bool standing = false;
        double sPhase = 0, tPhase = 0, vLow = 0;
        for (int k = 0; k < n && rc == 0; k++) {
            if (v[k] <= vStand) {
                // The stop is placed at the slowest sample that is not zero, and the wait counts
                // from there. Speeds 0.5, 0.3, 0, 0.4 m/s at 10, 11, 12, 13 s and driving again at
                // 14 s give the position at 11 s and a wait of 3 s. If the phase begins with
                // exactly 0, its first sample stays.
                if (!standing || (0 < v[k] && v[k] < vLow)) {
                    standing = true;
                    sPhase = s[k];
                    tPhase = t[k];
                    vLow = v[k];
                }
            } else if (standing) {
                standing = false;
                rc = add(sPhase, t[k] - tPhase) ? 0 : -1;
            }
        }
        // A recording that ends while standing has no later driving sample to close the phase, so
        // the last sample does.
        if (standing && rc == 0)
            rc = add(sPhase, t[n - 1] - tPhase) ? 0 : -1;
    }
    free(s);
    free(v);
    free(t);
    drivMan.VStopInUse = drivMan.nVStop > 0;
    return rc;
}

void deleteState(tRMState &rm)
{
    RoadRouteDeleteMarkerEval(rm.eval);
    RoadRouteDeleteSpeedEval(rm.speed);
    rm = tRMState{};
}

// Returns -1 only when the evaluator cannot be had. An unknown type is logged and returns 0 with
// lap at -1, which due() and stops() take as no marker. Speed limits also keep lap -1, because
// they are evaluated at a position and not searched for.
int newState(tRMState &rm, int type)
{
    deleteState(rm);
    rm.type = type;
    const tRoadMarkerTypeInfo *info = RoadGetMarkerTypeInfoByType(Env.Road, type);
    if (info == nullptr) {
        LogErrF(EC_General, "DrivMan: Unknown marker type %d", type);
        return 0;
    }
    rm.name = info->name != nullptr ? info->name : "";
    if (type == ROAD_MARKER_DRVSPEED) {
        rm.speed = RoadRouteGetSpeedEval(Env.Road, Env.RouteId, "DrivMan DrvSpeed", 50);
        if (rm.speed == nullptr) {
            LogErrF(EC_Init, "%s: Failed to get road handle for marker 'speed'", "DrivMan DrvSpeed");
            return -1;
        }
        return 0;
    }
    rm.eval = RoadRouteGetMarkerEval(Env.Road, Env.RouteId, 1u << type);
    if (rm.eval == nullptr) {
        LogErrF(EC_Init, "DrivMan: Failed to get road handle for marker '%s'", rm.name.c_str());
        return -1;
    }
    rm.lap = 0;
    // The search starts at the vehicle's road position, not its front, so a marker already under
    // the front overhang is found and becomes due in the first step.
    rm.s = DrivMan.Init.sRoad;
    RM_Next(&rm);
    return 0;
}

// A command marker's command, executed at once as the maneuver commands execute theirs.
void markerCommand(const char *text)
{
    std::string cmd(text, strnlen(text, kMaxMarkerCmd));
    if (debug(DMDebug_RoadMarker))
        Log("%s %.3fm %s\n", RM_Cmd.name.c_str(), VhclsRoadFront, cmd.c_str());
    // Filled by the CmdPrep functions and released at the end; it stays null for jumps and
    // rejected commands.
    char *stored = nullptr;
    if (startsWith(cmd, "Log")) {
        if (CmdPrep_Log(-1, cmd.c_str(), &stored) > 0)
            cmdLogWrite(stored);
    } else if (startsWith(cmd, "DMjmp") || startsWith(cmd, "Jump")) {
        std::vector<std::string> w = splitWords(cmd);
        if (w.size() < 2) {
            LogErrF(EC_Init, "Man %d: command syntax error '%s'", -1, cmd.c_str());
        } else {
            if (debug(DMDebug_Man))
                Log("%02d Cmd DMjmp %s\n", -1, w[1].c_str());
            if (DrivMan_JumpStr(w[1].c_str()) < 0)
                LogErrF(EC_Sim, "Man %d: bad jump to %s", -1, w[1].c_str());
        }
    } else if (startsWith(cmd, "DVA")) {
        if (CmdPrep_DVA(-1, cmd.c_str(), &stored) > 0)
            CmdHandle_DVA(stored, -1);
    } else if (startsWith(cmd, "DStore")) {
        if (CmdPrep_DStore(-1, cmd.c_str(), &stored) > 0)
            CmdHandle_DStore(stored);
    } else if (!startsWith(cmd, "FST")) {
        // Commands beginning with "FST" are passed over without a message.
        LogErrF(EC_Init, "Bad road marker: Cmd '%s'", cmd.c_str());
    }
    free(stored);
}

void triggerPoint()
{
    // Two ints, flags and id. Without a block both are 0, so nothing is measured or restarted.
    const int *p = static_cast<const int *>(RM_TriggerPoint.params);
    const int flags = p != nullptr ? p[0] : 0, id = p != nullptr ? p[1] : 0;
    auto &tp = drivMan.TriggerPoint;
    tp.Id = id;
    // Taking comes before resetting, so a marker with both flags ends one section and starts the
    // next: started at 10 s and passed at 14.5 s, it reports 4.5 s and the new start is 14.5 s.
    // The other way round it would report 0.
    if (flags & 2) {
        tp.Time = SimCore.Time - TriggerPoint_StartTime;
        tp.Dist = Vehicle.Distance - TriggerPoint_StartDist;
        char text[16];
        snprintf(text, sizeof text, "%d", id);
        SimCore_ZafSend_TriggerPoint(text, VhclsRoadFront, tp.Time, tp.Dist);
    }
    if (flags & 1) {
        TriggerPoint_StartTime = SimCore.Time;
        TriggerPoint_StartDist = Vehicle.Distance;
    }
    if (debug(DMDebug_RoadMarker))
        Log("%s %.3fm/%.3fs: Id=%d Time=%.3f Dist=%.3f%s%s\n", RM_TriggerPoint.name.c_str(), VhclsRoadFront,
            SimCore.Time, id, tp.Time, tp.Dist, (flags & 2) ? " take" : "", (flags & 1) ? " reset" : "");
}

// The next stop marker, the standing at it and its time; StopDist and StopTime.
void stops()
{
    tRMState &rm = RM_DrvStop;
    const double front = VhclsRoadFront, t = SimCore.Time;
    // Several markers may be finished with in one cycle, each pass moving on to the next; the
    // guard bounds the loop.
    for (int guard = 0; guard < 1000; guard++) {
        if (rm.lap < 0) {
            DrivMan.StopDist = DrivMan.StopTime = -1;
            return;
        }
        // The marker's position counted on from the current lap: with a lap of 1000 m, a marker at
        // 30 m of the next lap and the front at 980 m, g is 1030 and the distance 50 m.
        const double g = rm.s + (rm.lap != drivMan.Lap.No ? drivMan.Lap.Length : 0.0);
        DrivMan.StopDist = g - front;
        DrivMan.StopTime = Stop_tContinue - t;
        const char *why = nullptr;
        if (Stop_State == 0) {
            if (front < g - 2)
                break;
            Stop_State = 1;
        }
        if (Stop_State == 1) {
            // The vehicle has 2 m either side of the marker to come to a stand; beyond that the
            // marker counts as driven past.
            if (front > g + 2) {
                why = "%s StopMarker ignored, look for next\n";
            } else {
                if (std::fabs(Vehicle.PoI_v_1[0]) < 0.5) {
                    Stop_State = 2;
                    DrivMan.StopTime = stopTime(rm);
                    // From here StopTime counts down: standing at 20 s with a time of 3 s sets 23,
                    // and the marker is left once the time is more than 0.002 s past that.
                    Stop_tContinue = t + DrivMan.StopTime;
                    if (debug(DMDebug_RoadMarker))
                        Log("%s Stopped at StopMarker, dist=%g m\n", rm.name.c_str(), DrivMan.StopDist);
                }
                break;
            }
        } else if (Stop_tContinue - t < -0.002) {
            why = "%s Stop time over, look for next marker\n";
        } else {
            break;
        }
        if (debug(DMDebug_RoadMarker))
            Log(why, rm.name.c_str());
        // Searching on from the marker's end keeps RM_Next from finding the same one again.
        rm.s = rm.sEnd;
        RM_Next(&rm);
        Stop_State = 0;
    }
    // Only the reported values are cleared; the marker found stays in the state and is reported
    // once it is near enough.
    if (DrivMan.StopDist > kReportRange)
        DrivMan.StopDist = DrivMan.StopTime = -1;
}

void speedLimit()
{
    tRoadSpeedLimit lim[3];
    int n = RM_DrvSpeed.speed != nullptr ? RoadRouteGetSpeed(RM_DrvSpeed.speed, lim, VhclsRoadFront) : 0;
    // -1 stands for no limit, also when the evaluator is missing or the limit is not positive.
    DrivMan.SpeedLimit = n > 0 && lim[0].speed > 0 ? lim[0].speed : -1;
}

const tTrfLightObj *light(int idx)
{
    // An index outside the list, negative ones included, becomes null, which the caller takes as
    // no light.
    return idx >= 0 && idx < TrfLight.nLights && TrfLight.Objs != nullptr ? &TrfLight.Objs[idx] : nullptr;
}

// The next traffic light that shows stop: its stop point and, when the vehicle is about to stand
// at it, its remaining phase.
void trafficLight()
{
    const double front = VhclsRoadFront;
    double d = -1;
    const tTrfLightObj *tl = light(TrfLight_GetDist2NextTL(Env.RouteId, &d, front));
    if (tl == nullptr)
        return;
    if (tl->State == 1 && d < kReportRange) { // a green light: the one behind it counts
        double from = front + d + 1;
        // On a closed route the second search may begin beyond the end and is then taken back by
        // one lap: front 950 m, light 60 m ahead and route and lap 1000 m give 1011, hence 11 m.
        if (drivMan.Lap.Closed && from > drivMan.Lap.RouteLength)
            from -= drivMan.Lap.Length;
        double d2 = -1;
        tl = light(TrfLight_GetDist2NextTL(Env.RouteId, &d2, from));
        if (tl == nullptr)
            return;
        // The second search began d + 1 ahead of the front, so 60 m and then 120 m make 181 m from
        // the front.
        d += 1 + d2;
    }
    if (tl->State == 0 || tl->State == 1 || d >= kReportRange)
        return;
    // The stop point lies 1 m before the light.
    d -= 1;
    const bool standing = std::fabs(d) < 2 && tl->State != 2 && Vehicle.v < 3;
    // stops() has just set StopDist for this cycle, so it must run first. The nearer of marker and
    // light wins; -1 means there is no marker to compare with.
    if (DrivMan.StopDist != -1) {
        if (DrivMan.StopDist <= d)
            return;
        DrivMan.StopDist = d;
        if (standing)
            DrivMan.StopTime = tl->tRemain;
    } else {
        DrivMan.StopDist = d;
        if (standing)
            DrivMan.StopTime = tl->State == 3 ? std::max(0.0, tl->tRemain) : tl->State == 4 ? 0.0 : -1.0;
    }
}

} // namespace

namespace dman {

int routeNew()
{
    auto &lap = drivMan.Lap;
    if (onRoute()) {
        lap.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
        lap.RouteStart = 0;
        if (iGetIntOpt(SimCore.TestRun, "DrivMan.DriveLaps", 1) != 0) {
            double start = 0;
            int closed = RoadRouteClosed(Env.Road, Env.RouteId, &start, nullptr);
            if (closed < 0) {
                LogErrF(EC_Init, "DrivMan: failed to check for closed route (RouteId=%d)", Env.RouteId);
            } else if (closed == 1) {
                lap.Closed = 1;
                lap.RouteStart = start;
            }
        }
        // A closed route may have a lead-in that is driven once: length 1200 m with the loop
        // starting at 200 m gives laps of 1000 m.
        lap.Length = lap.RouteLength - lap.RouteStart;
    }
    // FrontLast starts at the present front, so the first routeStep sees no backward jump and
    // counts no lap.
    VhclsRoadFront = lap.FrontLast = routeFront(DrivMan.Init.sRoad);
    VhclsRoadRear = DrivMan.Init.sRoad - Vehicle.Cfg.Wheelbase - std::max(0.3, Vehicle.Cfg.OverhangRear);
    // Must come before the states are made, since newState searches the first stop through
    // RM_Next, which reads this array and keeps a pointer into it.
    int rc = virtualStops();
    auto &tp = drivMan.TriggerPoint;
    tp.Id = -1;
    tp.Time = tp.Dist = 0;
    TriggerPoint_StartTime = TriggerPoint_StartDist = 0;
    DrivMan.StopDist = DrivMan.StopTime = -1;
    DrivMan.SpeedLimit = -1;
    if (!onRoute()) {
        Log("DrivMan road markers disabled (works only on route)\n");
        return rc;
    }
    const struct {
        tRMState &rm;
        int type;
    } states[] = {{RM_Cmd, ROAD_MARKER_DMCMD},
                  {RM_DMjmp, ROAD_MARKER_DMJUMP},
                  {RM_TriggerPoint, ROAD_MARKER_DMTRIGGER},
                  {RM_DrvSpeed, ROAD_MARKER_DRVSPEED},
                  {RM_DrvStop, ROAD_MARKER_DRVSTOP}};
    // A failing type does not end the loop; the others are still set up and the result is -1.
    for (const auto &st : states)
        if (newState(st.rm, st.type) < 0)
            rc = -1;
    Stop_State = 0;
    Stop_tContinue = SimCore.Time;
    if (RM_DrvStop.lap >= 0) {
        DrivMan.StopTime = 0;
        DrivMan.StopDist =
            RM_DrvStop.s + (RM_DrvStop.lap != drivMan.Lap.No ? drivMan.Lap.Length : 0.0) - drivMan.Lap.FrontLast;
    }
    return rc;
}

void markersDelete()
{
    for (tRMState *rm : {&RM_Cmd, &RM_DMjmp, &RM_TriggerPoint, &RM_DrvStop, &RM_DrvSpeed})
        deleteState(*rm);
    free(drivMan.VStop);
    drivMan.VStop = nullptr;
    drivMan.nVStop = drivMan.VStopCapacity = drivMan.VStopInUse = 0;
}

// The front is taken at least 0.3 m ahead of the road position, even with a smaller overhang
// configured.
double routeFront(double sRoad)
{
    return sRoad + std::max(0.3, Vehicle.Cfg.OverhangFront);
}

void routeStep()
{
    if (!onRoute())
        return;
    auto &lap = drivMan.Lap;
    VhclsRoadFront = routeFront(Vehicle.sRoad);
    VhclsRoadRear = Vehicle.sRoad - Vehicle.Cfg.Wheelbase - std::max(0.3, Vehicle.Cfg.OverhangRear);
    // Crossing the start line shows as a fall of the front position, for example from 999.9 m to
    // 0.2 m. The 0.1 m margin keeps slight rolling back from counting as a lap.
    if (lap.Closed && VhclsRoadFront < lap.FrontLast - 0.1) {
        lap.Time = SimCore.Time - lap.tStart;
        lap.Dist = Vehicle.Distance - lap.sStart;
        if (driver.DrivMaxSpeed) // the driver model drives at its limit: where the lap was made, too
            Log("Lap %3d: t=%8.3fs\tDist=%.4fm\tsRoad=%.4fm\n", lap.No + 1, lap.Time, lap.Dist, Vehicle.sRoad);
        // A test run that starts part-way round has a first lap that is not one; it is logged so.
        if (lap.Dist >= 0.9 * lap.Length)
            Log("Lap %d: %.2f s\n", lap.No + 1, lap.Time);
        else
            Log("Lap %d not whole: %.2f s over %.0f m of the lap's %.0f m\n", lap.No + 1, lap.Time, lap.Dist,
                lap.Length);
        if (RM_TriggerPoint.lap < 0) // no trigger points of their own: the lap is one
            SimCore_ZafSend_TriggerPoint("0", VhclsRoadFront, lap.Time, lap.Dist);
        // Raised before RdMarkers_Calc runs below, so markers waiting for the new lap can become
        // due in this same cycle.
        lap.No++;
        lap.tStart = SimCore.Time;
        lap.sStart = Vehicle.Distance;
    }
    lap.FrontLast = VhclsRoadFront;
    RdMarkers_Calc();
}

bool routeEnded()
{
    if (!onRoute() || drivMan.Lap.Closed)
        return false;
    // Gearbox kind 1 shows the direction by the sign of the gear, the others by the selector,
    // where -1 is backward. Driving backward, the route ends when the rear passes 0; forward, when
    // the front passes the route length. A selector below -1 is neither, and the route does not
    // end.
    const bool manual = gearBoxKind() == 1;
    const bool backward = manual ? DrivMan.GearNo < 0 : DrivMan.SelectorCtrl == -1;
    const bool forward = manual ? DrivMan.GearNo >= 0 : DrivMan.SelectorCtrl >= 0;
    if (backward)
        return VhclsRoadRear < 0;
    return forward && VhclsRoadFront > drivMan.Lap.RouteLength;
}

} // namespace dman

extern "C" {

int RM_Next(tRMState *rm)
{
    // The 1 mm step keeps the search from returning the marker it starts at.
    const double from = rm->s + 0.001;
    tRoadMarkerInfo info{};
    bool found = rm->eval != nullptr && RoadRouteFindMarker(rm->eval, &info, from, kFar) == 1;
    double s = info.sStart, sEnd = info.sEnd;
    const void *params = info.params;
    if (rm == &RM_DrvStop && drivMan.nVStop > 0 && DrivMan.ExtInpMode != 3) {
        for (int k = 0; k < drivMan.nVStop; k++) {
            const tDManVStop &v = drivMan.VStop[k];
            if (v.s <= from)
                continue;
            // The first virtual stop beyond the search position replaces the road marker, unless
            // road signs are to be considered and the sign is nearer: sign at 80 m and virtual
            // stop at 100 m gives the sign, or the virtual stop when signs are not considered.
            if (!(found && ExtInp_File_ConsiderRoadSigns && s < v.s)) {
                found = true;
                s = sEnd = v.s;
                params = &v.tWait;
            }
            break;
        }
    }
    // Nothing is left ahead in this lap, so the search starts over at the loop's start, a little
    // before it so that a marker exactly there is found, and the lap number goes up by one.
    if (!found && drivMan.Lap.Closed && rm->eval != nullptr) {
        rm->lap++;
        found = RoadRouteFindMarker(rm->eval, &info, drivMan.Lap.RouteStart - 0.001, kFar) == 1;
        s = info.sStart;
        sEnd = info.sEnd;
        params = info.params;
    }
    if (!found) {
        rm->lap = -1;
        rm->s = rm->sEnd = kFar;
        rm->params = nullptr;
        return 0;
    }
    rm->s = s;
    rm->sEnd = sEnd;
    rm->params = params;
    // A state that had no marker carries lap -1; once one is found it needs a valid lap again.
    if (rm->lap < 0)
        rm->lap = 0;
    return 1;
}

void RdMarkers_Calc(void)
{
    // At most one marker of each of these three types is handled per cycle; a second one already
    // passed follows in the next. RM_Next comes after the handling because it replaces the
    // parameters being used.
    if (due(RM_Cmd)) {
        markerCommand(markerText(RM_Cmd));
        RM_Next(&RM_Cmd);
    }
    if (due(RM_DMjmp)) {
        const char *target = markerText(RM_DMjmp);
        if (debug(DMDebug_RoadMarker))
            Log("%s %.3fm: %s\n", RM_DMjmp.name.c_str(), VhclsRoadFront, target);
        DrivMan_JumpStr(target);
        RM_Next(&RM_DMjmp);
    }
    if (due(RM_TriggerPoint)) {
        triggerPoint();
        RM_Next(&RM_TriggerPoint);
    }
    if (drivMan.nVStop > 0) {
        const bool wanted = DrivMan.ExtInpMode != 3;
        // Virtual stops do not count in mode 3. When a maneuver switches into or out of it, the
        // stop search is redone from the present front and any standing in progress is dropped.
        if (wanted != (drivMan.VStopInUse != 0)) {
            drivMan.VStopInUse = wanted;
            RM_DrvStop.s = VhclsRoadFront;
            RM_DrvStop.lap = drivMan.Lap.No;
            RM_Next(&RM_DrvStop);
            Stop_State = 0;
            Stop_tContinue = SimCore.Time;
        }
    }
    stops();
    speedLimit();
    trafficLight();
}

} // extern "C"
