// GenLatCtrl.cpp — the lane keeping assistant and lane departure warning "GenLatCtrl". Each cycle in
// Simulate it finds the lane from the line sensor's nearest marking pair (or the road sensor's
// lane), warns when a front wheel comes near a marking, and steers towards the lane centre with
// an assist torque at the column, filtered; when it stops steering, the torque fades out through
// the same filter instead of staying on the column.
#include "GenLatCtrl.h"

#include "DataDict.h"
#include "LineSensor.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "RoadSensor.h"
#include "SimCore.h"
#include "Steering.h"
#include "VCKindPriv.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

constexpr const char *kWho = "VehicleControl GenLatCtrl";
constexpr double kKmh = 1.0 / 3.6;
constexpr int kPrioColor = 10; // the colour code of lines that take priority (temporary markings)

struct Line {
    int exists, idx;
    double width, dist; // m; dist positive to the left
};

// A quantity of the dictionary this kind writes: its variable and write function.
struct QuantLink {
    void *var;
    tDDictSetFunc set;
    void write(double v) const
    {
        if (var != nullptr && set != nullptr)
            set(var, v);
    }
};

// The instance comes from calloc and goes back through free, so no constructor or destructor runs:
// members must be plain data that is valid when all bytes are zero. A std::string or std::vector
// in here would break that.
struct GenLatCtrl {
    struct {
        // wasActive carries over from one cycle to the next whether the law ran, while IsActive is
        // cleared before each decision on it. The law uses wasActive to start its error sum afresh
        // after a pause.
        int SwitchedOn, IsActive, wasActive, UsePrioLines;
        double CurveXY_trg, AssistTrq, AssistTrq_raw;
        double ePrev, eSum;
        double kp, ki, kd, ey_int_max, Vel_min, AssistTrq_max, sigma_beta, sigma_beta2y, sigma_v_dbl, ay2Trq,
            LaneWidth_max, LaneWidth_min, t_filter_AssistTrq;
    } LKAS;
    struct {
        int SwitchedOn, IsReady, IsActive;
        double Vel_min, dist_warn;
    } LDW;
    double DistToLeft, DistToRight;
    double CurveXY, DevAng; // of the road sensor's path, this step
    double DevDist;
    int LineDetectMode; // 1 line sensor, 0 road sensor
    // Indices into the global sensor arrays, found once by name in GenLatCtrl_New and never
    // negative in an instance that function returns.
    int lineIdx, roadIdx;
    double halfWidth, tyreWidth;
    int nLeft, nRight;
    int ValidPairExists;
    Line StdL, StdR, PrioL, PrioR;
    QuantLink LineIdxL, LineIdxR, LDSensorId;
};

GenLatCtrl dummy; // the quantities' home while no instance exists

// Binds the dictionary's quantities to the members of g by address, so g must outlive the binding.
// That is why the function runs for an instance and again for the static dummy when the instance
// goes.
void declare(GenLatCtrl &g)
{
    tDDefPrefix *p = DDefaultCreate("LatCtrl.LKAS.");
    DDefMeaning("1 while the lane keeping assistant is switched on (a front end may set it)");
    DDefStates(DDefInt(p, "SwitchedOn", "", &g.LKAS.SwitchedOn, DVA_IO_In), 2, 0);
    DDefMeaning("1 while the lane keeping assistant steers");
    DDefStates(DDefInt(p, "IsActive", "", &g.LKAS.IsActive, DVA_None), 2, 0);
    DDefMeaning("1: the assistant keeps to priority (temporary, colour code 10) markings where both sides have "
                "one");
    // No parameter fills this one: it is 0 from calloc and becomes 1 only through the dictionary.
    DDefStates(DDefInt(p, "UsePrioLines", "", &g.LKAS.UsePrioLines, DVA_IO_In), 2, 0);
    DDefMeaning("curvature the lane keeping assistant aims for, positive to the left");
    DDefDouble4(p, "CurveXY_trg", "1/m", &g.LKAS.CurveXY_trg, DVA_None);
    DDefMeaning("assist torque of the lane keeping assistant at the steering column, filtered, positive to the "
                "left");
    DDefDouble4(p, "AssistTrq", "Nm", &g.LKAS.AssistTrq, DVA_None);
    DDefMeaning("assist torque of the lane keeping law before its filter, limited to AssistTrq_max");
    DDefDouble4(p, "AssistTrq_raw", "Nm", &g.LKAS.AssistTrq_raw, DVA_None);
    DDefPrefix(p, "LatCtrl.LDW.");
    DDefMeaning("1 while the lane departure warning is switched on (a front end may set it)");
    DDefInt(p, "SwitchedOn", "", &g.LDW.SwitchedOn, DVA_IO_In);
    DDefMeaning("1 while the lane departure warning sees a valid marking pair");
    DDefInt(p, "IsReady", "", &g.LDW.IsReady, DVA_None);
    DDefMeaning("1 while the lane departure warning warns: a front wheel is near a marking");
    DDefInt(p, "IsActive", "", &g.LDW.IsActive, DVA_None);
    DDefPrefix(p, "LatCtrl.");
    DDefMeaning("distance from the vehicle's reference to the left marking (or lane edge) of its lane");
    DDefDouble4(p, "DistToLeft", "m", &g.DistToLeft, DVA_None);
    DDefMeaning("distance from the vehicle's reference to the right marking (or lane edge) of its lane");
    DDefDouble4(p, "DistToRight", "m", &g.DistToRight, DVA_None);
    DDefMeaning("vehicle's offset from the lane centre the lateral control found, positive to the left");
    DDefDouble4(p, "DevDist", "m", &g.DevDist, DVA_None);
    DDefMeaning("where the lateral control finds the lane: 1 line sensor markings, 0 road sensor lane");
    DDefInt(p, "LineDetectMode", "", &g.LineDetectMode, DVA_IO_In);
    DDefPrefix(p, "LatCtrl.Lines.");
    DDefMeaning("1 when a left and a right marking (or lane) of a plausible width were found this cycle");
    DDefInt(p, "ValidPairExists", "", &g.ValidPairExists, DVA_None);
    DDefMeaning("1 when the line sensor sees a standard marking on the left");
    DDefInt(p, "StdL.exists", "", &g.StdL.exists, DVA_None);
    DDefMeaning("1 when the line sensor sees a standard marking on the right");
    DDefInt(p, "StdR.exists", "", &g.StdR.exists, DVA_None);
    DDefMeaning("1 when the line sensor sees a priority (temporary) marking on the left");
    DDefInt(p, "PrioL.exists", "", &g.PrioL.exists, DVA_None);
    DDefMeaning("1 when the line sensor sees a priority (temporary) marking on the right");
    DDefInt(p, "PrioR.exists", "", &g.PrioR.exists, DVA_None);
    DDefaultDelete(p);
}

// Looks the quantity up once and keeps its address and write function for use in each cycle. The
// quantity must already be in the dictionary when the instance is created, otherwise creation
// fails.
bool link(const char *name, QuantLink &q)
{
    int type = 0;
    tDDictGetFunc get = nullptr;
    q.set = nullptr;
    q.var = DDictGetVar(name, &type, &get, &q.set);
    if (q.var == nullptr || q.set == nullptr) {
        LogErrF(EC_Init, "%s: no quantity '%s' (the line sensor's line selection)", kWho, name);
        return false;
    }
    return true;
}

// Needs g.halfWidth to be set already, because the default of LaneWidth_min depends on it.
void readParams(tInfos *h, GenLatCtrl &g)
{
    auto &k = g.LKAS;
    k.SwitchedOn = iGetIntOpt(h, "LKAS.SwitchedOn", 1);
    k.kp = iGetDblOpt(h, "LKAS.kp", 2);
    k.ki = iGetDblOpt(h, "LKAS.ki", 0.2);
    k.kd = iGetDblOpt(h, "LKAS.kd", 0);
    k.ey_int_max = iGetDblOpt(h, "LKAS.ey_int_max", 10);
    k.t_filter_AssistTrq = iGetDblOpt(h, "LKAS.t_filter_AssistTrq", 0.003);
    k.sigma_v_dbl = iGetDblOpt(h, "LKAS.sigma_v_dbl", 0.5);
    k.sigma_beta = iGetDblOpt(h, "LKAS.sigma_beta", 6);
    k.sigma_beta2y = iGetDblOpt(h, "LKAS.sigma_beta2y", 4);
    k.ay2Trq = iGetDblOpt(h, "LKAS.ay2Trq", 2.05);
    k.AssistTrq_max = iGetDblOpt(h, "LKAS.AssistTrq_max", 2);
    // Given in km/h and kept in m/s: the default 55 becomes about 15.28, which compares directly
    // with Vehicle.v.
    k.Vel_min = iGetDblOpt(h, "LKAS.Vel_min", 55) * kKmh;
    k.LaneWidth_max = iGetDblOpt(h, "LKAS.LaneWidth_max", 7);
    // The narrowest lane accepted by default is the vehicle plus 0.1 m, but at least 1.8 m: a
    // vehicle 1.8 m wide gives 1.9 m, one 1.6 m wide gives 1.8 m.
    k.LaneWidth_min = iGetDblOpt(h, "LKAS.LaneWidth_min", std::max(2 * g.halfWidth + 0.1, 1.8));
    g.LDW.SwitchedOn = iGetIntOpt(h, "LDW.SwitchedOn", 1);
    g.LDW.Vel_min = iGetDblOpt(h, "LDW.Vel_min", 55) * kKmh;
    g.LDW.dist_warn = iGetDblOpt(h, "LDW.dist_warn", 0.2);
}

bool widthOk(const GenLatCtrl &g, double w)
{
    return w >= g.LKAS.LaneWidth_min && w <= g.LKAS.LaneWidth_max;
}

// The first priority and the first standard line of one side.
void scan(const tLineSensorLine *lines, int n, Line &prio, Line &std)
{
    // The sensor's count is capped at the array size, and the search ends early once both kinds
    // are found. Only the first line of a kind is kept, so the order of the sensor's list decides
    // which one that is.
    for (int k = 0; k < std::min(n, (int)LineSensor_MaxLines) && !(prio.exists && std.exists); k++) {
        Line &to = lines[k].ColorCode == kPrioColor ? prio : std;
        if (!to.exists)
            to = {1, k, lines[k].Width, lines[k].LatOffset};
    }
}

void lineSensorLanes(GenLatCtrl &g)
{
    // Last cycle's lines are cleared first, since scan fills only entries whose exists is still 0.
    g.StdL = g.StdR = g.PrioL = g.PrioR = Line{};
    const tLineSensor &ls = LineSensor[g.lineIdx];
    g.nLeft = ls.nLine_Left;
    g.nRight = ls.nLine_Right;
    scan(ls.LLines, ls.nLine_Left, g.PrioL, g.StdL);
    scan(ls.RLines, ls.nLine_Right, g.PrioR, g.StdR);
    const Line *l = nullptr, *r = nullptr;
    // Priority lines count only as a pair; with one on a single side the standard pair is used.
    // The choice comes before the width check, so a priority pair of implausible width does not
    // fall back to the standard one.
    if (g.LKAS.UsePrioLines && g.PrioL.exists && g.PrioR.exists) {
        l = &g.PrioL;
        r = &g.PrioR;
    } else if (g.StdL.exists && g.StdR.exists) {
        l = &g.StdL;
        r = &g.StdR;
    }
    // Offsets are positive to the left, so the right one is normally negative and the difference
    // is the lane width: 1.5 - (-2.0) = 3.5 m. DistToRight then flips the sign and becomes 2.0. If
    // the check fails, both distances keep their earlier values and ValidPairExists stays 0.
    if (l != nullptr && widthOk(g, l->dist - r->dist)) {
        g.DistToLeft = l->dist;
        g.DistToRight = -r->dist;
        g.ValidPairExists = 1;
        g.LineIdxL.write(l->idx);
        g.LineIdxR.write(r->idx);
        g.LDSensorId.write(0);
    }
}

void roadSensorLane(GenLatCtrl &g)
{
    const tRoadSensor &rs = RoadSensor[g.roadIdx];
    const tLaneInfo &lane = rs.LaneAct;
    // Takes only an existing lane of type 0 with a plausible width. For a width of 3.5 m and an
    // offset of 0.25 m to the left, the distances are 2.0 m right and 1.5 m left, from which
    // GenLatCtrl_Calc gets the 0.25 m back.
    if (lane.LaneId >= 0 && lane.Type == 0 && widthOk(g, lane.Width)) {
        g.ValidPairExists = 1;
        g.DistToRight = lane.Width / 2 + rs.Path.DevDist;
        g.DistToLeft = lane.Width / 2 - rs.Path.DevDist;
    }
}

// The departure warning; false when there is no lane pair (the assistance is then skipped too).
bool departureWarning(GenLatCtrl &g)
{
    if (!g.ValidPairExists) {
        // The caller returns right after a false result and so never reaches its own reset of this
        // flag.
        g.LKAS.IsActive = 0;
        return false;
    }
    g.LDW.IsReady = 1;
    // Must stay the same choice as in lineSensorLanes, so that the marking widths belong to the
    // lines the distances were taken from.
    const bool prio = g.LKAS.UsePrioLines && g.PrioL.exists && g.PrioR.exists;
    const Line &l = prio ? g.PrioL : g.StdL, &r = prio ? g.PrioR : g.StdR;
    if (!l.exists || !r.exists)
        return true;
    const double W = g.halfWidth, d = g.LDW.dist_warn, b = g.tyreWidth;
    const double wL = l.width, wR = r.width;
    // Warns while the strip the wheel covers, from W - b to W, overlaps the marking widened by d
    // on both sides. With W = 0.9, b = 0.2, d = 0.2 and a marking 0.12 m wide, that is for a
    // DistToLeft between 0.44 and 1.16 m; below it the wheel is wholly past the line and the
    // warning ends. The right side is tested only if the left does not warn.
    if (W > g.DistToLeft - wL / 2 - d && g.DistToLeft + wL / 2 + d > W - b)
        g.LDW.IsActive = 1;
    else
        g.LDW.IsActive = W > g.DistToRight - wR / 2 - d && W - b < g.DistToRight + wR / 2 + d;
    return true;
}

void applyTorque(double trq)
{
    Steering.AssistTrqCol_Ext = trq;
}

// The assist torque fades out through its filter while the law does not run.
void fadeOut(GenLatCtrl &g, double dt)
{
    auto &k = g.LKAS;
    k.wasActive = 0;
    // Once the torque is 0 nothing more is written to the steering; the cycle that reached 0 has
    // already written it.
    if (k.AssistTrq == 0)
        return;
    // The same first-order step as in lawStep, with 0 as its goal. With the default filter time
    // 0.003 s and dt = 0.001 s a quarter goes each cycle: 2, 1.5, 1.125 Nm and so on.
    k.AssistTrq -= dt / (k.t_filter_AssistTrq + dt) * k.AssistTrq;
    // The decay alone would only approach 0, so a small rest is cut off; this is what lets the
    // early return above take effect.
    if (std::fabs(k.AssistTrq) < 1e-6)
        k.AssistTrq = 0;
    applyTorque(k.AssistTrq);
}

// Turns the lane offset into a target curvature, then into a limited and filtered torque. Called
// only with a valid pair and enough speed; dt must not be 0, as the kd term divides by it.
void lawStep(GenLatCtrl &g, double dt)
{
    auto &k = g.LKAS;
    k.IsActive = 1;
    const double v = Vehicle.v;
    const double e = -g.DevDist;
    // The sum restarts at 0 in the first step after a pause, so an old offset does not steer. It
    // adds plain samples and dt enters only in the next formula, so ey_int_max limits the sum of
    // offsets, not their time integral.
    k.eSum = k.wasActive ? std::min(std::max(k.eSum + e, -k.ey_int_max), k.ey_int_max) : 0.0;
    const double L = k.sigma_v_dbl * v + k.sigma_beta;
    // L grows with speed, so the same offset asks for less curvature when driving faster. With the
    // defaults, v = 20 m/s gives L = 16; a vehicle 0.25 m right of the centre (e = 0.25) on a
    // straight road with no angle error gets 2 * 0.25 / (4 * 16) / 16 = 0.00049 1/m in the first
    // step.
    k.CurveXY_trg =
        g.CurveXY + ((k.kp * e + k.ki * k.eSum * dt + k.kd * (e - k.ePrev) / dt) / (k.sigma_beta2y * L) - g.DevAng) / L;
    k.ePrev = e;
    // Curvature times v squared is the lateral acceleration, which ay2Trq converts to torque:
    // 0.00049 * 400 * 2.05 is about 0.4 Nm, well inside the default limit of 2 Nm.
    k.AssistTrq_raw = std::min(std::max(k.CurveXY_trg * k.ay2Trq * v * v, -k.AssistTrq_max), k.AssistTrq_max);
    k.AssistTrq = m_FlushTiny(k.AssistTrq + dt / (k.t_filter_AssistTrq + dt) * (k.AssistTrq_raw - k.AssistTrq));
    applyTorque(k.AssistTrq);
    k.wasActive = 1;
}

} // namespace

extern "C" {

void *GenLatCtrl_New(tInfos *h, const char *)
{
    auto *g = static_cast<GenLatCtrl *>(calloc(1, sizeof(GenLatCtrl)));
    if (g == nullptr)
        return nullptr;
    // Every refusal after the allocation must leave through this, or the instance leaks.
    auto fail = [g] {
        free(g);
        return nullptr;
    };
    if (Vehicle.Source == 2) {
        LogErrF(EC_Init, "%s: user vehicle not supported", kWho);
        return fail();
    }
    if (SimCore.VhclClass == VhclClass_MCycle) {
        LogErrF(EC_Init, "%s: motorcycle not supported", kWho);
        return fail();
    }
    const double *skin = Vehicle.Cfg.OuterSkin; // rear x, left y, lower z, front x, right y, upper z
    const double width = skin[1] - skin[4];
    // Written as a negated range so that a NaN width is refused too.
    if (!(width >= 0.1 && width <= 2.5)) {
        LogErrF(EC_Init, "%s: vehicle width must be 0...2.5, check Vehicle Outer Skin y data", kWho);
        return fail();
    }
    g->halfWidth = width / 2;
    g->tyreWidth = (Vehicle.Cfg.Wheel[0].NomWidth + Vehicle.Cfg.Wheel[1].NomWidth) / 2;
    readParams(h, *g);
    const std::string lineName = iGetStrOpt(h, "LatCtrl.RefLineSensorName", "LN00");
    const std::string roadName = iGetStrOpt(h, "LatCtrl.RefRoadSensorName", "RP00");
    g->lineIdx = LineSensor_FindIndexForName(lineName.c_str());
    if (g->lineIdx < 0) {
        LogErrF(EC_Init, "%s: no LineSensor found with the name '%s'", kWho, lineName.c_str());
        return fail();
    }
    // Required in line sensor mode as well, since curvature and heading angle come from the road
    // sensor in both modes.
    g->roadIdx = RoadSensor_FindIndexForName(roadName.c_str());
    if (g->roadIdx < 0) {
        LogErrF(EC_Init, "%s: no RoadSensor found with the name '%s'", kWho, roadName.c_str());
        return fail();
    }
    if (RoadSensor[g->roadIdx].PreviewMode != 0) {
        LogErrF(EC_Init, "%s: Preview mode of RoadSensor '%s' must be 'Along Route Centerline'", kWho,
                roadName.c_str());
        return fail();
    }
    // Any text other than exactly "RoadSensor" selects the line sensor.
    g->LineDetectMode = std::string(iGetStrOpt(h, "LatCtrl.LineDetectMode", "LineSensor")) == "RoadSensor" ? 0 : 1;
    // The selection is written every step: without it the kind cannot tell the sensor its lines.
    if (!link("LDSwitches.LineIdxL", g->LineIdxL) || !link("LDSwitches.LineIdxR", g->LineIdxR) ||
        !link("LDSwitches.LDSensorId", g->LDSensorId))
        return fail();
    return g;
}

int GenLatCtrl_Calc(void *instance, double dt)
{
    auto &g = *static_cast<GenLatCtrl *>(instance);
    // Outside the simulation nothing is touched, not even the torque. The lower bound on dt also
    // protects the division in lawStep.
    if (SimCore.State != SCState_Simulate || dt < 1e-9)
        return 0;
    g.ValidPairExists = 0;
    // Starts each cycle with "no line selected"; only lineSensorLanes replaces these values, so in
    // road sensor mode the sensor id stays -1.
    g.LDSensorId.write(-1);
    g.LineIdxL.write(0);
    g.LineIdxR.write(0);
    const bool lineMode = g.LineDetectMode == 1;
    if (g.LineDetectMode == 0)
        roadSensorLane(g);
    else if (lineMode)
        lineSensorLanes(g);
    if (g.LineDetectMode == 0 || lineMode) {
        const tRoadSensor &rs = RoadSensor[g.roadIdx];
        g.CurveXY = rs.Path.CurveXY;
        g.DevAng = rs.Path.DevAng;
        g.LDW.IsReady = g.LDW.IsActive = 0;
        // Half the difference of the distances: 2.0 m to the right and 1.5 m to the left put the
        // vehicle 0.25 m left of the centre.
        g.DevDist = (g.DistToRight - g.DistToLeft) / 2;
    }
    const double v = Vehicle.v;
    // The warning runs only on line sensor markings. When it is off or the vehicle is too slow for
    // it, the assistance still goes on and checks the pair itself below.
    if (lineMode && g.LDW.SwitchedOn && v >= g.LDW.Vel_min && !departureWarning(g)) {
        fadeOut(g, dt);
        return 0;
    }
    auto &k = g.LKAS;
    k.IsActive = 0;
    if (!k.SwitchedOn || !g.ValidPairExists) {
        fadeOut(g, dt);
        return 0;
    }
    // Too slow is the one case where the torque drops to 0 at once instead of fading.
    if (v < k.Vel_min) {
        k.AssistTrq = 0;
        applyTorque(0);
        k.wasActive = 0;
        return 0;
    }
    lawStep(g, dt);
    return 0;
}

void GenLatCtrl_Delete(void *instance)
{
    // Comes before free so that the dictionary's quantities point at the static dummy and not at
    // released memory.
    declare(dummy);
    free(instance);
}

void GenLatCtrl_DeclQuants(void *instance)
{
    if (instance != nullptr)
        declare(*static_cast<GenLatCtrl *>(instance));
}

void VC_Register_GenLatCtrl(void)
{
    vckind::registerKind("GenLatCtrl", GenLatCtrl_New, GenLatCtrl_Calc, GenLatCtrl_Delete, GenLatCtrl_DeclQuants);
}

} // extern "C"
