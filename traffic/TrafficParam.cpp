// TrafficParam.cpp — the keys of a test run's traffic objects: the first pass decides each
// object's kind and prepares its motion record, the second pass fills everything else and builds
// the envelope, the evaluation handles, the maneuver list, the path motion and the ball.
#include "Traffic.h"
#include "TrafficPriv.h"

#include "EnvRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "UDF.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Degrees to radians, for the angles given in degrees by the keys.
constexpr double kDeg = 0.017453292;
constexpr size_t kWordMax = 63;

// Builds "Traffic.<i>.<rest>" in a buffer of 96 characters; a longer key would be cut and then not
// be found under its full name.
std::string key(int i, const char *rest)
{
    char b[96];
    snprintf(b, sizeof b, "Traffic.%d.%s", i, rest);
    return b;
}

std::string manKey(int i, int j, const char *rest)
{
    char b[96];
    snprintf(b, sizeof b, "Traffic.%d.Man.%d.%s", i, j, rest);
    return b;
}

// Gives the default also when the lookup yields null, so with a non-null default the callers can
// use strcmp and sscanf without a test.
const char *str(tInfos *inf, const std::string &k, const char *def = "")
{
    const char *v = iGetStrOpt(inf, k.c_str(), def);
    return v != nullptr ? v : def;
}

// The blank-separated words of a value; false when one is longer than the fixed fields hold.
bool splitWords(const char *v, std::vector<std::string> &out)
{
    out.clear();
    const char *p = v;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            p++;
        const char *b = p;
        while (*p != '\0' && *p != ' ' && *p != '\t')
            p++;
        // Blanks at the end of the value reach this point with an empty range and add no word.
        if (p > b) {
            if ((size_t)(p - b) > kWordMax)
                return false;
            out.emplace_back(b, p);
        }
    }
    return true;
}

// The whole word must be a finite number: "1e3" passes, while "5m", "nan" and an empty word fail.
bool number(const std::string &w, double &x)
{
    char *end = nullptr;
    x = strtod(w.c_str(), &end);
    return end != w.c_str() && *end == '\0' && std::isfinite(x);
}

// Decimal whole numbers only, so "2.0" fails. The bound of one thousand million keeps the
// conversion to int from overflowing.
bool integer(const std::string &w, int &x)
{
    char *end = nullptr;
    const long l = strtol(w.c_str(), &end, 10);
    if (end == w.c_str() || *end != '\0' || l < -1000000000L || l > 1000000000L)
        return false;
    x = (int)l;
    return true;
}

// Reads the words of a key, refusing over-long words with a message that names the key.
bool wordsOf(tInfos *inf, const std::string &k, const char *name, std::vector<std::string> &w)
{
    if (splitWords(str(inf, k), w))
        return true;
    LogErrF(EC_Init, "%s: word longer than %d characters in '%s'", name, (int)kWordMax, k.c_str());
    return false;
}

// Up to cap leading numbers of a value (a one-row table); their count, cap when there are more.
int numbersOf(const char *v, double *out, int cap)
{
    // Stops at the first text that is no number: "1.2 0.8 x" gives 2. Callers pass a cap one above
    // the count they want, so they can tell an exact fit from a longer row.
    int n = 0;
    char *end = nullptr;
    for (double x = strtod(v, &end); end != v && n < cap; x = strtod(v, &end)) {
        out[n++] = x;
        v = end;
    }
    return n;
}

// Only "kmh" converts; other values mean m/s. With "kmh", a speed of 36 becomes 10.
double speedFactor(tInfos *inf)
{
    return strcmp(str(inf, "Traffic.SpeedUnit", "ms"), "kmh") == 0 ? 0.2777777777777778 : 1;
}

// The position in the table is the class number. The choice of road bumps in
// TrafficObj_GetParamPost compares it with 5, the place of "Car", so entries can't be inserted or
// moved freely.
const char *const kObjClass[] = {"Toy", "Animal",  "People", "Bicycle", "Motorcycle", "Car",
                                 "Van", "Caravan", "Bus",    "Coach",   "Truck",      "Truck_Semi"};
const char *const kRcsClass[] = {"RCS_Pedestrian",    "RCS_Bicycle", "RCS_Motorcycle", "RCS_Car",  "RCS_Truck",
                                 "RCS_GuardRailPost", "RCS_User1",   "RCS_User2",      "RCS_User3"};

// Exact, case-sensitive match; the index, or -1 for a name not in the table.
template <size_t N> int lookup(const char *const (&names)[N], const char *v)
{
    for (size_t k = 0; k < N; k++)
        if (strcmp(names[k], v) == 0)
            return (int)k;
    return -1;
}

int compile(tUDF **out, const char *text, const char *srcName)
{
    *out = nullptr;
    // A condition that isn't given is no error: the handle stays null and the result is 0.
    if (text == nullptr || text[0] == '\0')
        return 0;
    return UDF_Compile(out, text, srcName) < 0 ? -1 : 0;
}

// The channel value at t, 0 without channel.
double chVal(int ch, double t)
{
    double v = 0;
    // The channel number is tested first, so a missing channel is never evaluated.
    if (ch < 0 || Traffic_IFF_ChEval(t, ch, &v) < 0)
        return 0;
    return v;
}

// Route id from a word (a number or a route name); -1 after a message.
int routeOf(tRoad *road, const std::string &w, const char *name, int manIdx)
{
    int id = 0;
    // A word that reads as a whole number is an id, otherwise a route name; a route named "3" can
    // therefore not be reached by name. Id 0 is valid.
    if (integer(w, id)) {
        if (id < 0) {
            if (manIdx < 0)
                LogErrF(EC_Init, "%s: RouteId must be positive", name);
            else
                LogErrF(EC_Init, "%s: Route in manoever %d must be positive", name, manIdx);
            return -1;
        }
        // Only maneuvers are checked against the number of routes here. The object's own route is
        // tried right afterwards by RoadEvalSetRoute, whose failure ends the setup.
        if (manIdx >= 0 && id >= traffic.nRoutes) {
            LogErrF(EC_Init, "%s: Unknown route %d in manoever %d", name, id, manIdx);
            return -1;
        }
        return id;
    }
    id = road != nullptr ? RoadRouteGetIdByName(road, w.c_str()) : -1;
    if (id < 0) {
        if (manIdx < 0)
            LogErrF(EC_Init, "%s: Wrong route name '%s'", name, w.c_str());
        else
            LogErrF(EC_Init, "%s: Wrong route name '%s' in manoever %d", name, w.c_str(), manIdx);
    }
    return id;
}

const tTrafficRouteInfo *routeInfo(int id)
{
    // Null for an id out of range or when there is no route table; callers must allow for it.
    return id >= 0 && id < traffic.nRoutes && traffic.Routes != nullptr ? &traffic.Routes[id] : nullptr;
}

bool singleTrack(const tTrafficObj &o)
{
    return o.MotionKind == TrfMotion_4Wheel || o.MotionKind == TrfMotion_2Wheel;
}

// The filters and options of the file-driven kinds: "<form> t0 opt1 opt2".
void iffFilter(tInfos *inf, int i, int j, const char *kind, double &t1, double &t2)
{
    t1 = iGetDblOpt(inf, manKey(i, j, (std::string(kind) + ".PT2_t1").c_str()).c_str(), 0.00075);
    t2 = iGetDblOpt(inf, manKey(i, j, (std::string(kind) + ".PT2_t2").c_str()).c_str(), 0.09375);
}

// Reads "LongDyn" by its first word and the number of words that follow. LimitKind must be set
// before, since motion given as a position can't be combined with a limit given as a distance. The
// maneuver record starts zeroed, so only the fields of the chosen form are written.
int readLong(tInfos *inf, tRoad *road, int i, int j, tTrafficObj &o, tTrafficObjPriv &p, tTrafficMan &m,
             const char *name, double vf)
{
    tTrafficMotion *mo = p.Motion;
    std::vector<std::string> w;
    if (!wordsOf(inf, manKey(i, j, "LongDyn"), name, w))
        return -1;
    double x = 0, y = 0;
    int a = 0, b = 0;
    const size_t n = w.size();
    // No entry means no longitudinal motion from this maneuver, which is allowed.
    if (n == 0) {
        m.LongKind = TrfLong_None;
        return 0;
    }
    const std::string &k = w[0];
    if (k == "s_abs_IFF" && n == 4 && number(w[1], x) && integer(w[2], a) && integer(w[3], b)) {
        m.LongKind = TrfLong_s_abs_IFF;
        m.sIFF_t0 = x, m.sIFF_Opt1 = a, m.sIFF_Opt2 = b;
        iffFilter(inf, i, j, "s_abs_IFF", m.sIFF_PT2_t1, m.sIFF_PT2_t2);
        // Coordinates given for the rear axle need a model that has one, so other motion kinds are
        // refused.
        if (strcmp(str(inf, key(i, "IFF.InputPntST"), "CoM"), "RearAxle") == 0) {
            if (!singleTrack(o)) {
                LogErrF(EC_Init, "%s: input of rear axle position only supported for singletrack model", name);
                return -1;
            }
            m.IFF_RearAxle = 1;
        }
        // Channel numbers start at -1, which means that no channel is assigned.
        if (mo->IFFCh[2] < 0) {
            LogErrF(EC_Init, "%s: no road coordinate channel specified for manoever %d", name, j);
            return -1;
        }
        // Only the first maneuver sets the start position. It replaces the value from "Init.Road",
        // which has already been shifted to the centre of mass by then.
        if (j == 0)
            o.InitS = chVal(mo->IFFCh[2], m.sIFF_t0);
        m.sIFF_Yaw = mo->IFFCh[4] > 0;
        return 0;
    }
    if (k == "s_abs_PathST" && (n == 2 || n == 3) && integer(w[1], a) && (n == 2 || number(w[2], x))) {
        m.LongKind = TrfLong_s_abs_PathST;
        if (m.LimitKind == TrfLim_s || m.LimitKind == TrfLim_s_abs) {
            LogErrF(EC_Init, "%s: manoever %d combination not supported (PathST as function of distance)", name, j);
            return -1;
        }
        // The first number switches ramping on and the second is its time. With the switch at 0 a
        // given time is dropped. After the first maneuver a switched-on ramp needs at least 0.001,
        // as the object is already somewhere else on the road.
        const double ramp = n == 3 && a != 0 ? x : 0;
        if (a != 0 && j > 0 && ramp < 0.001) {
            LogErrF(EC_Init,
                    "%s: manoever %d ('PathST') supports zero ramping time for absolut motion only in first maneuver 0",
                    name, j);
            return -1;
        }
        // An unknown route gives length 0 and not closed. p.RoadEval is handed on as well, so it
        // must have been created before.
        const tTrafficRouteInfo *ri = routeInfo(o.RouteId);
        tPathSTRoute route{o.RouteId, ri != nullptr ? ri->Length : 0, ri != nullptr ? ri->Closed : 0, p.RoadEval};
        char prefix[64];
        snprintf(prefix, sizeof prefix, "Traffic.%d.Man.%d.", i, j);
        if (Traffic_PathST_New(inf, &route, &m.PathST, prefix) < 0) {
            LogErrF(EC_Init, "%s: failed to initialize the manoever %d", name, j);
            return -1;
        }
        m.PathST.RampUp = a != 0;
        m.PathST.RampTime = ramp;
        // The path prescribes the sideways motion too, which is why readManeuvers skips readLat
        // for this kind.
        m.LatKind = TrfLat_PathST;
        return 0;
    }
    if (k == "vIFF" && n == 4 && number(w[1], x) && integer(w[2], a) && integer(w[3], b)) {
        m.LongKind = TrfLong_vIFF;
        m.vIFF_t0 = x, m.vIFF_Opt1 = a, m.vIFF_Opt2 = b;
        iffFilter(inf, i, j, "vIFF", m.vIFF_PT2_t1, m.vIFF_PT2_t2);
        if (mo->IFFCh[1] < 0) {
            LogErrF(EC_Init, "%s: no velocity channel specified for manoever %d", name, j);
            return -1;
        }
        // The start speed is taken from the channel at the start time of the file, and only for
        // the first maneuver.
        if (j == 0)
            o.InitV = chVal(mo->IFFCh[1], m.vIFF_t0);
        return 0;
    }
    // Forms with a first word and one or two numbers, for example "v 50" or "s 100 5". The second
    // number is used only by "s" and "s_abs", as the speed at the end. For "v" and "auto" the
    // first one is converted by the speed unit.
    if ((n == 2 || n == 3) && number(w[1], x) && (n == 2 || number(w[2], y))) {
        if (k == "v") {
            m.LongKind = TrfLong_v, m.v = x * vf;
        } else if (k == "a") {
            m.LongKind = TrfLong_a, m.a = x;
        } else if (k == "s" || k == "s_abs") {
            m.LongKind = k == "s" ? TrfLong_s : TrfLong_s_abs;
            m.sVal = x, m.sEndVel = n == 3 ? y : 0;
            const char *what = k == "s" ? "distance 's'" : "absolute road coordinate 's_abs'";
            // A maneuver that has to cover a given distance can't also end by distance; both
            // limits by distance are refused.
            if (m.LimitKind == TrfLim_s) {
                LogErrF(EC_Init, "%s: manoever %d combination not supported (%s as function of distance 's')", name, j,
                        what);
                return -1;
            }
            if (m.LimitKind == TrfLim_s_abs) {
                LogErrF(
                    EC_Init,
                    "%s: manoever %d combination not supported (%s as function of absolute road coordinate 's_abs')",
                    name, j, what);
                return -1;
            }
        } else if (k == "auto") {
            m.LongKind = TrfLong_auto, m.v = x * vf;
        } else {
            LogErrF(EC_Init, "%s: Unknown longitudinal motion in manoever %d (1)", name, j);
            return -1;
        }
        return 0;
    }
    // The forms without numbers, whose values are supplied by the user at run time.
    if (n == 1 && k == "s_abs_User")
        m.LongKind = TrfLong_s_abs_User;
    else if (n == 1 && k == "vUser")
        m.LongKind = TrfLong_vUser;
    else if (n == 1 && k == "aUser")
        m.LongKind = TrfLong_aUser;
    else {
        LogErrF(EC_Init, "%s: Unknown longitudinal motion in manoever %d (2)", name, j);
        return -1;
    }
    (void)road;
    return 0;
}

// Reads "LatDyn". The limit must already be set, because a route change may alter it. Without an
// entry LatKind keeps the zero of the fresh record.
int readLat(tInfos *inf, tRoad *road, int i, int j, tTrafficMan &m, const char *name)
{
    std::vector<std::string> w;
    if (!wordsOf(inf, manKey(i, j, "LatDyn"), name, w))
        return -1;
    const size_t n = w.size();
    if (n == 0)
        return 0;
    double x = 0, y = 0;
    int a = 0, b = 0, c = 0;
    const std::string &k = w[0];
    if ((k == "y" || k == "y_abs") && (n == 2 || n == 3) && number(w[1], x) && (n == 2 || number(w[2], y))) {
        m.LatKind = k == "y" ? TrfLat_y : TrfLat_y_abs;
        m.y = x, m.yEndVel = n == 3 ? y : 0;
        return 0;
    }
    if (k == "y_abs_IFF" && n == 4 && number(w[1], x) && integer(w[2], a) && integer(w[3], b)) {
        m.LatKind = TrfLat_y_abs_IFF;
        m.yIFF_t0 = x, m.yIFF_Opt1 = a, m.yIFF_Opt2 = b;
        iffFilter(inf, i, j, "y_abs_IFF", m.yIFF_PT2_t1, m.yIFF_PT2_t2);
        return 0; // the channel is checked by the caller, which knows the object
    }
    // First form of a lane change, with 0 as the first number: "LaneChange 0 1 0" stores the count
    // 1 and the option 0. The number may be negative.
    if (k == "LaneChange" && n == 4 && integer(w[1], a) && a == 0 && integer(w[2], b) && integer(w[3], c)) {
        m.LatKind = TrfLat_LaneChange, m.LC_ByName = 0, m.LC_Count = b, m.LC_Opt = c;
        return 0;
    }
    // Second form, with 1 as the first number and a named lane: "LaneChange 1 R2" gives the right
    // side and lane 2. A letter without a number, or a negative number, is refused.
    if (k == "LaneChange" && n == 3 && integer(w[1], a) && a == 1) {
        const std::string &lane = w[2];
        int nr = 0;
        if (lane.size() < 2 || (lane[0] != 'L' && lane[0] != 'R') || !integer(lane.substr(1), nr) || nr < 0) {
            LogErrF(EC_Init, "%s: Unknown lane in manoever %d", name, j);
            return -1;
        }
        m.LatKind = TrfLat_LaneChange, m.LC_ByName = 1, m.LC_Opt = 0, m.LC_Right = lane[0] == 'R', m.LC_Lane = nr;
        return 0;
    }
    if (k == "RouteChange" && n == 3 && integer(w[2], b)) {
        const int id = routeOf(road, w[1], name, j);
        if (id < 0)
            return -1;
        m.LatKind = TrfLat_RouteChange, m.RC_RouteId = id, m.RC_UsePath = b;
        // A route change limited to zero time gets 0.001 instead, so that the maneuver has a
        // duration.
        if (m.LimitKind == TrfLim_t && m.LimitVal <= 1e-6)
            m.LimitVal = 0.001;
        return 0;
    }
    if (n == 1 && k == "y_abs_User") {
        m.LatKind = TrfLat_y_abs_User;
        return 0;
    }
    LogErrF(EC_Init, "%s: Unknown lateral motion in manoever %d", name, j);
    return -1;
}

// One reader for both directions: isLong selects the key and, by reference, the fields to fill.
int readSup(tInfos *inf, int i, int j, tTrafficMan &m, const char *name, bool isLong)
{
    std::vector<std::string> w;
    if (!wordsOf(inf, manKey(i, j, isLong ? "LongSup" : "LatSup"), name, w))
        return -1;
    int &kind = isLong ? m.LongSupKind : m.LatSupKind;
    tTrafficSinus &s = isLong ? m.LongSup : m.LatSup;
    double A = 0, P = 0;
    if (w.empty() || (w.size() == 1 && w[0] == "off")) {
        kind = TrfSup_off;
    } else if (w.size() == 3 && w[0] == "sinus" && number(w[1], A) && number(w[2], P)) {
        kind = TrfSup_sinus;
        // A period of 4 s gives an angular frequency of 1.571 rad/s. A period of 0 gives 0 in
        // place of a division by zero.
        s.Amp = A, s.Period = P, s.Omega = P != 0 ? 2 * M_PI / P : 0;
    } else {
        LogErrF(EC_Init, "%s: Unknown %s superimposed motion in manoever %d", name, isLong ? "longitudinal" : "lateral",
                j);
        return -1;
    }
    return 0;
}

// Reads the maneuvers in order. Within each one the limit comes first, then the longitudinal and
// the lateral part, because the later readers check or change what the earlier ones stored. The
// first error ends the reading and leaves the remaining maneuvers zeroed.
int readManeuvers(tInfos *inf, tRoad *road, int i, tTrafficObj &o, tTrafficObjPriv &p, const char *name)
{
    tTrafficMotion *mo = p.Motion;
    const double vf = speedFactor(inf);
    for (int j = 0; j < mo->nMan; j++) {
        tTrafficMan &m = mo->Man[j];
        std::vector<std::string> w;
        double lim = 0;
        if (!wordsOf(inf, manKey(i, j, "Limit"), name, w))
            return -1;
        if (w.size() != 2 || !number(w[1], lim)) {
            LogErrF(EC_Init, "%s: Invalid limitation of manoever %d", name, j);
            return -1;
        }
        // The place in this list plus 1 must equal the TrfLim constants; 0 is kept for an unknown
        // word.
        const char *const lims[] = {"t", "t_abs", "s", "s_abs"};
        m.LimitKind = 0;
        for (int k = 0; k < 4; k++)
            if (w[0] == lims[k])
                m.LimitKind = k + 1;
        if (m.LimitKind == 0) {
            LogErrF(EC_Init, "%s: Unsupported limitation of manoever %d", name, j);
            return -1;
        }
        m.LimitVal = lim;
        char src[96];
        snprintf(src, sizeof src, "%s end condition of manoever %d", name, j);
        if (compile(&m.EndCond, str(inf, manKey(i, j, "EndCondition")), src) < 0) {
            LogErrF(EC_Init, "%s: failed to compile the end condition of manoever %d", name, j);
            return -1;
        }
        if (readLong(inf, road, i, j, o, p, m, name, vf) < 0)
            return -1;
        if (m.LongKind == TrfLong_s_abs_PathST) {
            // The key is emptied in the parameter set itself, so that whoever reads it later finds
            // no lateral motion competing with the path.
            InfoSetStr(inf, manKey(i, j, "LatDyn").c_str(), "");
        } else if (readLat(inf, road, i, j, m, name) < 0) {
            return -1;
        }
        // readLat doesn't know the motion record, so the channel is checked and the start offset
        // of the first maneuver taken here.
        if (m.LatKind == TrfLat_y_abs_IFF) {
            if (mo->IFFCh[3] < 0) {
                LogErrF(EC_Init, "%s: no lateral position channel specified for manoever %d", name, j);
                return -1;
            }
            if (j == 0)
                o.InitT = chVal(mo->IFFCh[3], m.yIFF_t0);
        }
        if (readSup(inf, i, j, m, name, true) < 0 || readSup(inf, i, j, m, name, false) < 0)
            return -1;
        // Compares a range of LongKind values, so this test depends on the order of the constants
        // from TrfLong_s_abs to TrfLong_s_abs_PathST.
        if (m.LongSupKind == TrfSup_sinus && m.LongKind >= TrfLong_s_abs && m.LongKind <= TrfLong_s_abs_PathST) {
            LogErrF(EC_Init,
                    "%s: manoever combination not supported (absolute road coordinate 's_abs' with longitudinal "
                    "superimposed motion 'sinus')",
                    name);
            return -1;
        }
        m.Visib = iGetIntOpt(inf, manKey(i, j, "Visib").c_str(), 1);
        // Default for "RoadEvalST": 1 where both directions are given as road coordinates, 2 where
        // the rear axle is the input point or a single-track object follows a path, otherwise 0.
        // Pedestrians get 1 also for "s" forms without lateral motion or with a lateral position.
        // The key overrides the default.
        int st = 0;
        if (m.LongKind == TrfLong_s_abs_IFF && m.LatKind == TrfLat_y_abs_IFF)
            st = m.IFF_RearAxle ? 2 : 1;
        else if (m.LongKind == TrfLong_s_abs_User && m.LatKind == TrfLat_y_abs_User)
            st = 1;
        else if (m.LongKind == TrfLong_s_abs_PathST && m.LatKind == TrfLat_PathST)
            st = singleTrack(o) ? 2 : 1;
        else if (o.MotionKind == TrfMotion_Pedestrian &&
                 ((m.LongKind >= TrfLong_s && m.LongKind <= TrfLong_s_abs_PathST &&
                   (m.LatKind == 0 || m.LatKind >= TrfLat_y)) ||
                  (m.LongKind == 0 && m.LatKind >= TrfLat_y)))
            st = 1;
        m.RoadEvalST = iGetIntOpt(inf, manKey(i, j, "RoadEvalST").c_str(), st);
        // Values from files, paths or the user may change each millisecond. One such maneuver is
        // enough to raise the rate of the whole object; -1 is a marker that
        // TrafficObj_GetParamPost resolves after this function.
        const int lk = m.LongKind;
        if (lk == TrfLong_aUser || lk == TrfLong_vUser || lk == TrfLong_vIFF || lk == TrfLong_s_abs_User ||
            lk == TrfLong_s_abs_IFF || lk == TrfLong_s_abs_PathST || m.LatKind == TrfLat_y_abs_User ||
            m.LatKind == TrfLat_y_abs_IFF)
            p.nCycUpd = -1; // 1000 Hz, settled below
    }
    return 0;
}

int readMotionModel(tInfos *inf, tRoad *road, int i, tTrafficObj &o, tTrafficObjPriv &p, const char *name)
{
    tTrafficMotion *m = p.Motion;
    // Indexed by MotionKind in the order Course, 4Wheel, 2Wheel, Pedestrian, Ball. The mass is
    // then looked up twice, each time with the value so far as the default, so "Motion.mass" wins
    // over "LVD.mass".
    const double defMass[] = {1300, 1300, 280, 80, 0.43};
    m->Mass = defMass[o.MotionKind];
    m->Mass = iGetDblOpt(inf, key(i, "LVD.mass").c_str(), m->Mass);
    m->Mass = iGetDblOpt(inf, key(i, "Motion.mass").c_str(), m->Mass);
    const std::string mp = key(i, "Motion.");
    auto dbl = [&](const char *k, double def) { return iGetDblOpt(inf, (mp + k).c_str(), def); };
    auto itg = [&](const char *k, int def) { return iGetIntOpt(inf, (mp + k).c_str(), def); };
    if (o.MotionKind == TrfMotion_Ball) {
        // The ball has parameters of its own and needs none of what follows.
        m->Ball = static_cast<tTrafficBall *>(calloc(1, sizeof(tTrafficBall)));
        if (m->Ball == nullptr) {
            LogErrF(EC_Init, "%s: failed to allocate memory for ball model", name);
            return -1;
        }
        if (Traffic_Ball_New(inf, i, m->Ball) < 0) {
            LogErrF(EC_Init, "%s: failed to get ball model parameters", name);
            return -1;
        }
        return 0;
    }
    if (o.MotionKind != TrfMotion_Pedestrian) {
        m->Smooth_xuv_Active = itg("Smooth_xuv.Active", 1);
        const double sf = dbl("Smooth_xuv.s_filter", o.Length / 2);
        // A filter length near zero would make the inverse huge, so it switches the smoothing off.
        if (sf < 1e-6)
            m->Smooth_xuv_Active = 0;
        else
            m->Smooth_xuv_InvS = 1 / sf;
    }
    if (o.MotionKind == TrfMotion_Course) {
        m->Smooth_tRoad_Active = itg("Smooth_tRoad.Active", 1);
        m->Smooth_tRoad_rzCtrl_p = dbl("Smooth_tRoad.rzCtrl.p", 1);
        m->Smooth_tRoad_rzCtrl_i = dbl("Smooth_tRoad.rzCtrl.i", 0.5);
        m->Smooth_tRoad_rzCtrl_d = dbl("Smooth_tRoad.rzCtrl.d", 0);
        m->Smooth_tRoad_PT2_t1 = dbl("Smooth_tRoad.PT2_t1", 0.0115);
        m->Smooth_tRoad_PT2_t2 = dbl("Smooth_tRoad.PT2_t2", 1.435);
        m->Smooth_RotAng_Active = itg("Smooth_RotAng.Active", 1);
        m->Smooth_RotAng_s_filter = dbl("Smooth_RotAng.s_filter", o.Length / 2);
    }
    // From here on only the single-track kinds are concerned: axles, steering, inertia and body
    // motion.
    if (!singleTrack(o))
        return 0;
    // Distances from the axles to the ends of the body. With length 4.1 both defaults are 0.683;
    // with the centre of mass at 2.05, lr and lf become 1.367 and the wheelbase 2.733. The key
    // "Overhang" replaces both when it holds exactly two numbers.
    double of = dbl("OverhangFront", std::fmin(1.5, o.Length / 6)),
           orr = dbl("OverhangRear", std::fmin(2.5, o.Length / 6));
    if (iEntryExists(inf, (mp + "Overhang").c_str())) {
        double tab[3];
        const int rows = numbersOf(str(inf, mp + "Overhang"), tab, 3);
        if (rows == 2) {
            of = tab[0], orr = tab[1];
        } else if (rows == 1) {
            LogErrF(EC_Init, "%s: overhang parameter invalid", name);
            return -1;
        }
    }
    m->lr = p.Fr12CoM - orr;
    m->lf = o.Length - p.Fr12CoM - of;
    const double wb = m->lf + m->lr;
    // The keys count from the rear end; subtracting Fr12CoM makes them relative to the centre of
    // mass. The forward marker stays at least 0.05 m ahead of the rear axle and the backward one
    // at least 0.05 m behind it, so the steering controller's lever doesn't become zero. By
    // default the forward marker sits on the front axle.
    m->lenFr12Mar_forw = std::fmax(dbl("lenFr12Mar_forw", m->lf + p.Fr12CoM), orr + 0.05) - p.Fr12CoM;
    m->lenFr12Mar_backw = std::fmin(dbl("lenFr12Mar_backw", orr - 0.2), orr - 0.05) - p.Fr12CoM;
    char marker[48];
    snprintf(marker, sizeof marker, "Traffic %d DST marker", i);
    // The marker gets its own handle because it looks at another point of the road. The distance
    // to the next junction is asked from the object's handle alone, without a position, so the two
    // evaluations must not mix.
    m->MarkerEval = RoadNewRoadEval(road, 0, ROAD_EVAL_LATERAL, marker);
    if (m->MarkerEval == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", marker);
        return -1;
    }
    if (RoadEvalSetRoute(m->MarkerEval, o.RouteId, p.UsePath) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", marker, o.RouteId);
        return -1;
    }
    m->Cf = dbl("Cf", 140000);
    m->Cr = dbl("Cr", 120000);
    const bool four = o.MotionKind == TrfMotion_4Wheel;
    m->Ixx = four ? 650 : 25, m->Iyy = four ? 2600 : 100, m->Izz = four ? 2600 : 100;
    if (iEntryExists(inf, (mp + "I").c_str())) {
        double tab[4];
        const int rows = numbersOf(str(inf, mp + "I"), tab, 4);
        if (rows == 3) {
            m->Ixx = tab[0], m->Iyy = tab[1], m->Izz = tab[2];
        } else if (rows == 1 || rows == 2) {
            LogErrF(EC_Init, "%s: inertia parameter invalid", name);
            return -1;
        }
    }
    // Mass and yaw inertia are divisors in the single-track step. Roll and pitch inertia matter
    // only for four wheels, so for two-wheelers a value of zero or less is allowed and its inverse
    // is set to 0 below.
    if (m->Mass <= 0 || m->Izz <= 0 || (four && (m->Ixx <= 0 || m->Iyy <= 0))) {
        LogErrF(EC_Init, "%s: mass and inertia must be positive", name);
        return -1;
    }
    m->InvIxx = m->Ixx > 0 ? 1 / m->Ixx : 0;
    m->InvIyy = m->Iyy > 0 ? 1 / m->Iyy : 0;
    m->InvIzz = 1 / m->Izz;
    // Chosen so that the steady roll angle is 0.0105 rad per m/s², whatever the mass and height.
    // With 1300 kg and zCoM = 0.8 the stiffness is about 99300, and 5 m/s² gives 0.052 rad, or 3
    // degrees. Pitch gets a third of that angle.
    m->C_roll = dbl("C_roll", m->Mass * p.zCoM / 0.0104719752);
    m->D_roll = dbl("D_roll", 0.1 * m->C_roll);
    m->C_pitch = dbl("C_pitch", m->Mass * p.zCoM / 0.0034906584);
    m->D_pitch = dbl("D_pitch", 0.1 * m->C_pitch);
    // A pitch stiffness of 0 makes trafficObj_Calc_BodyMotion leave pitch out; long vehicles don't
    // pitch, even when the key gives a value.
    if (o.Length > 13)
        m->C_pitch = 0;
    m->SteerAngMax = dbl("SteerCtrl.Ang_max", 40) * kDeg;
    m->SteerVelMax = dbl("SteerCtrl.AngVel_max", 500) * kDeg;
    m->SteerCtrl_p = dbl("SteerCtrl.p", 5);
    m->SteerCtrl_i = dbl("SteerCtrl.i", 2);
    m->SteerCtrl_d = dbl("SteerCtrl.d", 0.5);
    m->VelLimStr2ST = dbl("SteerCtrl.VelLimStr2ST", 0.2) / 3.6;
    // Smallest turning radius: 2.733 m of wheelbase at 40 degrees gives 4.25 m. A largest angle of
    // 0 gives 0 and no division by zero.
    m->RMin = std::sin(m->SteerAngMax) != 0 ? wb / std::sin(m->SteerAngMax) : 0;
    m->PilotOn = itg("SteerCtrl.PilotOn", 1);
    m->Pilot_PT2_s1 = dbl("SteerCtrl.Pilot.PT2_s1", 0.31 * wb);
    m->Pilot_PT2_s2 = dbl("SteerCtrl.Pilot.PT2_s2", 0.35 * wb);
    m->Wheelbase = wb;
    // Fixed parts of the steady-state steering angle in trafficObj_Calc_DSTSteerAng; STCoef2 also
    // enters the single-track step. STCoef2 is positive when the rear axle's stiffness times lever
    // is the larger one.
    m->STCoef1 = wb * m->Cf * m->Cr;
    m->STCoef2 = m->Cr * m->lr - m->Cf * m->lf;
    m->STCoef3 = wb * wb * m->Cf * m->Cr;
    return 0;
}

// A moving object that follows its route turns to the route's direction within its first metres:
// a start angle pointing against the route is undone at once, never driven. A first maneuver
// whose motion file or path sets the start yaw is left alone.
void warnAgainstRoute(const tTrafficObj &o, const tTrafficMotion &m, int i, const char *name)
{
    // Only objects in motion state 1 follow a route by maneuvers.
    if (o.State != 1 || o.MotionKind == TrfMotion_Ball)
        return;
    if (m.nMan > 0 && (m.Man[0].LongKind == TrfLong_s_abs_IFF || m.Man[0].LongKind == TrfLong_s_abs_PathST))
        return;
    // Brings the angle into the range of half a turn either way: 350 degrees becomes -10 and
    // passes, 190 becomes -170 and is reported. Exactly 90 degrees passes as well.
    const double rz = std::remainder(o.InitRz, 2 * M_PI);
    if (std::fabs(rz) > 0.5 * M_PI + 1e-6)
        LogWarnF(EC_Init,
                 "%s: 'Traffic.%d.Init.Orientation' turns it %g deg against its route, which it follows: it turns "
                 "round at once. An object driving against the route needs a route of its own that runs the other way",
                 name, i, rz * 57.29577951);
}

} // namespace

extern "C" {

// First pass: name, kind and state of object i, and the zeroed motion record if it can move.
// Objects must be read in rising order, since the name is compared with those of lower index.
int Traffic_ReadObjFirst(tInfos *inf, int i)
{
    tTrafficObj &o = traffic.Objs[i];
    tTrafficObjPriv &p = traffic.ObjsPriv[i];
    o.Kind = 0;
    const char *nm = str(inf, key(i, "Name"));
    // Cut to the size of the field first, so the comparison below works on the stored name: two
    // long names that differ only in the cut part count as equal.
    snprintf(o.Name, sizeof o.Name, "%s", nm);
    if (strlen(nm) >= sizeof o.Name)
        LogWarnF(EC_Init, "Traffic %d: name '%s' too long; was renamed to '%s'", i, nm, o.Name);
    // The name makes the object's quantities ("Traffic.<name>.sRoad"): one another object has would
    // give quantities that two objects write; none is taken, but told.
    if (o.Name[0] == '\0')
        LogWarnF(EC_Init,
                 "Traffic %d: no name: 'Traffic.%d.Name' names the object and its quantities, now 'Traffic..*'", i, i);
    for (int k = 0; k < i; k++)
        if (strcmp(traffic.Objs[k].Name, o.Name) == 0) {
            LogErrF(EC_Init, "Traffic %d: name '%s' of 'Traffic.%d.Name' is traffic object %d's already", i, o.Name, i,
                    k);
            return -1;
        }
    // Allocates the motion record and its maneuver list, both zeroed. Indices and channels start
    // at -1, because 0 is a valid value for them. The record belongs to the object and stays
    // attached to it on failure.
    auto motion = [&](int nMan) {
        p.Motion = static_cast<tTrafficMotion *>(calloc(1, sizeof(tTrafficMotion)));
        if (p.Motion == nullptr)
            return -1;
        p.Motion->nMan = nMan;
        p.Motion->ManIdx = p.Motion->ManPrevIdx = p.Motion->ManNo = -1;
        for (int &ch : p.Motion->IFFCh)
            ch = -1;
        if (nMan > 0) {
            p.Motion->Man = static_cast<tTrafficMan *>(calloc((size_t)nMan, sizeof(tTrafficMan)));
            if (p.Motion->Man == nullptr)
                return -1;
        }
        return 0;
    };
    // A freely moved object gets a motion record without maneuvers; none of the keys below are
    // read for it in this pass.
    if (iGetIntOpt(inf, key(i, "FreeMotion").c_str(), 0) != 0) {
        o.State = 3;
        return motion(0);
    }
    o.InitV = iGetDblOpt(inf, key(i, "Init.v").c_str(), 0) * speedFactor(inf);
    int n = iGetIntOpt(inf, key(i, "Man.N").c_str(), 0);
    if (n > 10000) {
        LogErrF(EC_Init, "Traffic object %d: 'Man.N' of %d is more than 10000 maneuvers", i, n);
        return -1;
    }
    const char *tae = str(inf, key(i, "Man.TreatAtEnd"), "Hide");
    const int freeze = strcmp(tae, "FreezePos") == 0 || strcmp(tae, "FreezeVel") == 0;
    // The driver model is allocated only if some maneuver starts with "auto"; the search ends at
    // the first one.
    bool autoDrv = false;
    for (int j = 0; j < n && !autoDrv; j++)
        autoDrv = strncmp(str(inf, manKey(i, j, "LongDyn")), "auto", 4) == 0;
    // Default kind when "ObjectKind" isn't given. An object without start speed counts as
    // stationary if it has no maneuvers or if each limit has the value 0, such as "t 0". One limit
    // that is different or can't be read makes it movable.
    const char *def = "Movable";
    if (o.InitV == 0) {
        if (n == 0) {
            def = "StatWithName";
        } else if (n > 0) {
            def = "StatWithName";
            for (int j = 0; j < n; j++) {
                char word[64];
                double v = 1;
                if (sscanf(str(inf, manKey(i, j, "Limit")), "%63s %lg", word, &v) != 2 || v != 0) {
                    def = "Movable";
                    break;
                }
            }
        }
    }
    const char *kind = str(inf, key(i, "ObjectKind"), def);
    if (strcmp(kind, "Movable") == 0) {
        o.Kind = 0, o.State = 1;
        if (motion(n < 0 ? 0 : n) < 0)
            return -1;
        // An object that has no speed and no maneuvers and is frozen at the end won't move,
        // although it has a motion record. The choice of road bumps uses this flag.
        p.Motion->StandStill = std::fabs(o.InitV) <= 1e-6 && n == 0 && freeze;
        p.Motion->Freeze = freeze;
        if (autoDrv && (p.AutoDrv = static_cast<tAutoDrv *>(calloc(1, sizeof(tAutoDrv)))) == nullptr)
            return -1;
    } else {
        // Stationary kinds get no motion record; the null pointer is what the second pass tests
        // for.
        o.Kind = strcmp(kind, "StatWithName") == 0 ? 1 : 2;
        o.State = 2;
    }
    return 0;
}

// Second pass. The order matters: dimensions and envelope, then the centre of mass, route and road
// handle, start position, motion model, and last the maneuvers, which use the handle, the route
// and the motion kind.
int TrafficObj_GetParamPost(tInfos *inf, tRoad *road, int i)
{
    tTrafficObj &o = traffic.Objs[i];
    tTrafficObjPriv &p = traffic.ObjsPriv[i];
    char name[32];
    snprintf(name, sizeof name, "Traffic object %d", i);
    o.Id = i;
    o.ObjId = i + ObjId_Offset.Traffic;
    snprintf(o.Info, sizeof o.Info, "%s", str(inf, key(i, "Info")));
    o.Length = 4.1, o.Width = 1.7, o.Height = 1.2, o.zOff = 0.2, o.lOff = 0;
    const char *dim = str(inf, key(i, "Basics.Dimension"));
    if (dim[0] != '\0' && sscanf(dim, "%lg %lg %lg", &o.Length, &o.Width, &o.Height) != 3) {
        LogErrF(EC_Init, "%s: Wrong Dimension parameter", name);
        return -1;
    }
    const char *off = str(inf, key(i, "Basics.Offset"));
    // One number is enough; lOff then keeps its 0.
    if (off[0] != '\0' && sscanf(off, "%lg %lg", &o.zOff, &o.lOff) < 1) {
        LogErrF(EC_Init, "%s: Wrong Offsets (z,lOff)", name);
        return -1;
    }
    // An object of no size is a point the sensors and drivers still see; a negative size turns its
    // outline inside out, and a driver following it gets a speed difference that is no number.
    if (!(o.Length >= 0 && o.Width >= 0 && o.Height >= 0)) {
        LogErrF(EC_Init, "%s: dimensions must not be negative", name);
        return -1;
    }
    // Height of the centre of mass above the road: the defaults give 0.5 * 1.2 + 0.2 = 0.8.
    p.zCoM = 0.5 * o.Height + o.zOff;
    char prefix[64];
    snprintf(prefix, sizeof prefix, "Traffic.%d.Basics.", i);
    // Length and width are passed by address, so a contour can set them; values derived from them
    // must be computed after this call. Without faces from a contour, a cuboid takes their place.
    if (Envelope_GetContour(o.Height, inf, &o.Envelope, name, prefix, &o.Length, &o.Width) < 0)
        return -1;
    if (o.Envelope.Faces == nullptr && Envelope_GetCuboid(o.Length, o.Width, o.Height, &o.Envelope, name) < 0)
        return -1;
    // A sphere round the frame origin (rear end, mid-width) that holds the body:
    // the sensors reject objects by it before looking at a face.
    o.Envelope.Radius = std::sqrt(0.25 * o.Height * o.Height + o.Length * o.Length + 0.25 * o.Width * o.Width);
    o.EnvelopeGlobal = static_cast<tEnvelopeFace *>(calloc((size_t)o.Envelope.nFaces, sizeof(tEnvelopeFace)));
    if (o.EnvelopeGlobal == nullptr) {
        LogErrF(EC_Init, "%s: failed to allocate memory for envelope (inertial frame)", name);
        return -1;
    }
    // Numbering and size of a face don't change when the body moves, so they are copied once.
    for (int k = 0; k < o.Envelope.nFaces; k++) {
        o.Envelope.Faces[k].Id = k;
        o.EnvelopeGlobal[k].Id = k;
        o.EnvelopeGlobal[k].Len = o.Envelope.Faces[k].Len;
        o.EnvelopeGlobal[k].HalfExt = o.Envelope.Faces[k].HalfExt;
    }
    // Distance from the rear end to the centre of mass, by default half the final length.
    p.Fr12CoM = iGetDblOpt(inf, key(i, "Basics.Fr12CoM").c_str(), o.Length / 2);
    p.CoM2Front = o.Length - p.Fr12CoM;
    p.CoM2Rear = p.Fr12CoM;
    const char *mk = str(inf, key(i, "Motion.Kind"), "Course");
    const char *const mkinds[] = {"Course", "4Wheel", "2Wheel", "Pedestrian", "Ball"};
    // Unknown words fall back to 0, "Course". The numbers must match the TrfMotion constants and
    // the table of default masses.
    o.MotionKind = 0;
    for (int k = 1; k < 5; k++)
        if (strcmp(mk, mkinds[k]) == 0)
            o.MotionKind = k;
    const char *cls = str(inf, key(i, "ObjectClass"), "Unknown");
    p.ObjClass = lookup(kObjClass, cls);
    if (p.ObjClass < 0 && strcmp(cls, "Unknown") != 0)
        LogWarnF(EC_Init, "%s: Invalid Object-Class ", name);

    std::vector<std::string> w;
    if (!wordsOf(inf, key(i, "Route"), name, w))
        return -1;
    // Without the key the object uses route 0 and not the path.
    if (w.empty())
        w = {"0", "0"};
    int usePath = 0;
    if (w.size() != 2 || !integer(w[1], usePath)) {
        LogErrF(EC_Init, "%s: Wrong number of route parameter", name);
        return -1;
    }
    p.RouteId = routeOf(road, w[0], name, -1);
    if (p.RouteId < 0)
        return -1;
    p.UsePath = usePath;
    o.RouteId = p.RouteId;
    // The outputs that trafficObj_GetInfFromRE reads from an evaluation have to be requested here.
    const int outMask = ROAD_EVAL_NORMAL | ROAD_EVAL_TANGENT | ROAD_EVAL_LATERAL | ROAD_EVAL_FRICTION |
                        ROAD_EVAL_LANES | ROAD_EVAL_CURVEXY;
    // The bumps an object feels: a ball or pedestrian and a parked car stand on every bump, a
    // moving object sees friction patches and surface files only (it does not ride over beams
    // and cones), other parked objects stand on surface files and lateral profiles.
    int bumps = ROAD_BUMPS_ALL;
    if (o.MotionKind == TrfMotion_Pedestrian || o.MotionKind == TrfMotion_Ball)
        bumps = ROAD_BUMPS_ALL;
    else if (p.Motion != nullptr && !p.Motion->StandStill)
        bumps = ROAD_BUMPS_FRICTION | ROAD_BUMPS_MESHFILE;
    else if (p.ObjClass < 5)
        bumps = ROAD_BUMPS_MESHFILE | ROAD_BUMPS_LATPROFILE;
    p.RoadEval = RoadNewRoadEval(road, bumps, outMask, name);
    if (p.RoadEval == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return -1;
    }
    if (RoadEvalSetRoute(p.RoadEval, p.RouteId, p.UsePath) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", name, p.RouteId);
        return -1;
    }
    const tTrafficRouteInfo *ri = routeInfo(p.RouteId);

    if (!wordsOf(inf, key(i, "Init.Road"), name, w))
        return -1;
    // Without this key the object starts at s = 0 and t = 0, before the shift to the centre of
    // mass.
    if (!w.empty()) {
        double s = 0, t = 0;
        if (!number(w[0], s)) {
            LogErrF(EC_Init, "%s: Wrong initial position", name);
            return -1;
        }
        if (ri != nullptr && s > ri->Length) {
            LogErrF(EC_Init, "%s: start road position is outside of route", name);
            return -1;
        }
        o.InitS = s, o.InitT = 0;
        // The lateral position may name a lane, such as "R0", and the object then starts on its
        // centre line. An unusable lane only gives a warning and t = 0, while a malformed number
        // ends the setup.
        if (w.size() > 1 && (w[1][0] == 'L' || w[1][0] == 'R') && w[1].size() >= 2) {
            int nr = -1;
            tRoadRouteEvalIn in{s, 0, 0, 0, 0};
            tRoadRouteEvalResult res{};
            const bool left = w[1][0] == 'L';
            bool ok = integer(w[1].substr(1), nr) && nr >= 0 && RoadRouteEval(p.RoadEval, nullptr, 0, &in, &res) >= 0;
            if (ok) {
                const int nLanes = left ? res.laneCountLeft : res.laneCountRight;
                // The index is tested against the lane count and the array size before the lane is
                // touched.
                ok = nr < nLanes && nr < ROAD_MAX_LANES;
                const tRoadRouteLane *lane = ok ? (left ? &res.lanesLeft[nr] : &res.lanesRight[nr]) : nullptr;
                ok = ok && lane->width >= 0.001;
                if (ok) {
                    o.InitT = lane->tCentre;
                    // With the path in use, t counts from the path while the lane centre counts
                    // from the route: a centre at 1.75 and a path offset of 0.5 give a start at
                    // 1.25.
                    if (p.UsePath) {
                        tRoadRouteEvalExtResult ext{};
                        if (RoadRouteEvalExt(p.RoadEval, nullptr, 0, &in, &ext) >= 0)
                            o.InitT -= ext.pathT;
                    }
                }
            }
            if (!ok) {
                LogWarnF(EC_Init, "%s: start lane information could not be used '%s'", name, w[1].c_str());
                o.InitT = 0;
            }
        } else if (w.size() > 1) {
            if (!number(w[1], t)) {
                LogErrF(EC_Init, "%s: Wrong initial position", name);
                return -1;
            }
            o.InitT = t;
        }
    }
    const char *ori = str(inf, key(i, "Init.Orientation"));
    if (ori[0] != '\0') {
        if (sscanf(ori, "%lg %lg %lg", &o.InitRx, &o.InitRy, &o.InitRz) != 3) {
            LogErrF(EC_Init, "%s: Wrong Orientation parameter", name);
            return -1;
        }
        o.InitRx *= kDeg, o.InitRy *= kDeg, o.InitRz *= kDeg;
    }
    // Roll and pitch are limited before the rotation matrix is built; yaw is not limited. A ball
    // starts without roll.
    const double lim = 20 * kDeg;
    if (o.MotionKind == TrfMotion_Ball) {
        o.InitRx = 0;
    } else if (std::fabs(o.InitRx) > lim) {
        LogWarnF(EC_Init, "%s: rx angle too high. Value is limited to %g deg", name, 20.0);
        o.InitRx = std::copysign(lim, o.InitRx);
    }
    if (std::fabs(o.InitRy) > lim) {
        LogWarnF(EC_Init, "%s: ry angle too high. Value is limited to %g deg", name, 20.0);
        o.InitRy = std::copysign(lim, o.InitRy);
    }
    Traffic_RotMat(o.InitMat, o.InitRx, o.InitRy, o.InitRz);
    // "Init.Road" places the rear end, while the motion works with the centre of mass. With
    // Fr12CoM = 2.05 the shift is +2.05 in s at 0 degrees, and +2.05 in t at 90 degrees.
    o.InitS += std::cos(o.InitRz) * p.Fr12CoM;
    o.InitT += std::sin(o.InitRz) * p.Fr12CoM;

    tTrafficMotion *m = p.Motion;
    if (m != nullptr) {
        if (readMotionModel(inf, road, i, o, p, name) < 0) {
            LogErrF(EC_Init, "%s: Failed to get motion model parameters", name);
            return -1;
        }
    }

    int nAttr = 0;
    if (iEntryExists(inf, key(i, "Attrib").c_str())) {
        // Room for one more than the ten that are kept, so that a longer list is noticed.
        double all[11];
        nAttr = numbersOf(str(inf, key(i, "Attrib")), all, 11);
        if (nAttr > 10)
            LogWarnF(EC_Init, "%s: only %d attributes are taken into account", name, 10);
        nAttr = nAttr > 10 ? 10 : nAttr;
        for (int k = 0; k < nAttr; k++)
            o.Attrib[k] = all[k];
    }
    const char *rcs = str(inf, key(i, "RCSClass"), "RCS_Unknown");
    // -1 means no class was given, -2 a class that isn't known.
    o.RCSClass = strcmp(rcs, "RCS_Unknown") == 0 ? -1 : lookup(kRcsClass, rcs);
    if (o.RCSClass < 0 && strcmp(rcs, "RCS_Unknown") != 0) {
        LogWarnF(EC_Init, "%s: Invalid RCS-Class ", name);
        o.RCSClass = -2;
    }
    o.DetectMask = 3;
    const char *dm = str(inf, key(i, "DetectMask"));
    if (dm[0] != '\0') {
        int a = 0, b = 1; // a single number leaves the traffic flag at its default
        if (sscanf(dm, "%d %d", &a, &b) < 1) {
            LogErrF(EC_Init, "%s: Wrong parameters for detection mask", name);
            return -1;
        }
        // The first number sets bit 0 and the second bit 1, each to on for any value but zero: "1
        // 0" gives 1, and "0" alone gives 2.
        o.DetectMask = (unsigned char)((a != 0 ? 1 : 0) | (b != 0 ? 2 : 0));
    }
    // Stationary objects are complete here; update rate and maneuvers concern moving ones.
    if (m == nullptr)
        return 0;

    // The rate is limited to 50 to 1000 Hz. The default offset from 0 to 4 spreads neighbouring
    // objects over the five cycles of the default rate.
    int rate = iGetIntOpt(inf, key(i, "UpdRate").c_str(), 200);
    rate = rate < 50 ? 50 : rate > 1000 ? 1000 : rate;
    p.nCycleOffset = iGetIntOpt(inf, key(i, "nCycleOffset").c_str(), i % 5);
    char src[64];
    snprintf(src, sizeof src, "%s start condition", name);
    if (compile(&m->StartCond, str(inf, key(i, "Man.StartCondition")), src) < 0) {
        LogErrF(EC_Init, "%s: failed to compile the start condition", name);
        return -1;
    }
    const char *tae = str(inf, key(i, "Man.TreatAtEnd"), "Hide");
    m->TreatAtEnd = strcmp(tae, "FreezePos") == 0 ? 1 : strcmp(tae, "FreezeVel") == 0 ? 2 : 0;
    // A ball follows its own model, so maneuvers allocated in the first pass are released and the
    // list is emptied.
    if (o.MotionKind == TrfMotion_Ball) {
        free(m->Man);
        m->Man = nullptr;
        m->nMan = 0;
        m->TreatAtEnd = 0;
    } else if (readManeuvers(inf, road, i, o, p, name) < 0) {
        return -1;
    }
    warnAgainstRoute(o, *m, i, name);
    // The marker from readManeuvers overrides the key and must be read before nCycUpd gets its
    // real value below.
    if (p.nCycUpd == -1)
        rate = 1000;
    const std::string rc = key(i, "sRouteCtrl.");
    m->sRouteCtrl_P = iGetDblOpt(inf, (rc + "P").c_str(), 1);
    m->sRouteCtrl_I = iGetDblOpt(inf, (rc + "I").c_str(), 1);
    m->sRouteCtrl_D = iGetDblOpt(inf, (rc + "D").c_str(), 0);
    m->sRouteCtrl_PT2_s1 = iGetDblOpt(inf, (rc + "PT2_s1").c_str(), 1.55);
    m->sRouteCtrl_PT2_s2 = iGetDblOpt(inf, (rc + "PT2_s2").c_str(), 1.75);
    // Whole cycles of 1 ms between updates: 200 Hz gives 5. Other rates are rounded up by the
    // integer division: 300 Hz gives 3 cycles, or 333 Hz.
    p.nCycUpd = p.CycCount = 1000 / rate;
    p.dtUpdFac = 1.0 / p.nCycUpd;
    // Needs the mass from the motion model, so it can't be set up earlier.
    if (p.AutoDrv != nullptr) {
        char pre[32];
        snprintf(pre, sizeof pre, "Traffic.%d.", i);
        if (AutoDrv_New(inf, i, p.AutoDrv, pre, o.RouteId, m->Mass) < 0)
            return -1;
        // Time constants and gains that divide must leave the driver a finite demand.
        const struct {
            const char *key;
            double value;
        } divisors[] = {
            {"p", p.AutoDrv->p}, {"TauD", p.AutoDrv->TauD}, {"TauV1", p.AutoDrv->TauV1}, {"TauV2", p.AutoDrv->TauV2}};
        // Written as "not greater than 0" so that a value that is no number is refused too.
        for (const auto &dv : divisors)
            if (!(dv.value > 0)) {
                LogErrF(EC_Init, "%s: '%sAutoDrv.%s' must be positive", name, pre, dv.key);
                return -1;
            }
        Traffic_UnitGeometry();
    }
    return 0;
}

} // extern "C"
