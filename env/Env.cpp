// Env.cpp — the environment of a test run: at the start it reads the ambient keys (checking their
// ranges), creates and reads the road, fixes the route or link the vehicle starts on, sets up the
// wind, the wind-marker handles of the vehicle and its trailers, the geographic reference and an
// optional environment model kind; each cycle it advances the date and time and computes the wind
// at every body.
#include "Env.h"
#include "EnvPriv.h"

#include "DataDict.h"
#include "GeoConv.h"
#include "Log.h"
#include "ParamGet.h"
#include "Road.h"
#include "RoadFile.h"
#include "SimCore.h"
#include "Traffic.h"
#include "TrailerRecord.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

// Env_New turns the test run's keys into the Env record in an order its steps depend on: ambient
// values, road, object ids, route or link start, constant wind, marker handles, geographic
// reference. Env_Calc then sums constant, marker and external wind for each body, hands the sum to
// a model kind if there is one, and writes it both to Env and to the vehicle or trailer record.
// The steps share Env, ObjId_Offset and the file-local priv, which holds the handles and the model
// kind. Observers hear of a finished set-up at the end of Env_New and of the coming teardown at
// the start of Env_Delete.
int GCSOn;
double GCSPos_RefPoint[3];
// readRoad compares this pointer with RoadReadInf: only the default reader allows a run without a
// road, a replaced reader is called whatever keys the test run holds.
int (*Env_RoadReader)(tRoad *road, tInfos *testRun) = RoadReadInf;

namespace {

constexpr double degToRad = 0.017453292;
constexpr int windMarkerKind = 8; // marker type mask of wind markers

// Starts from an all-zero record, so only fields whose neutral value is not zero are set here. The
// -1 ids matter: other code takes RouteId >= 0 as "on a route".
tEnvironment defaults()
{
    tEnvironment d{};
    d.RouteId = -1; // no route outside a run
    d.LinkId = -1;
    // 50400 s is 14:00. A run replaces it in readAmbient, where a missing hour key means 12, that
    // is 43200 s.
    d.StartTimeOfDay = 50400;
    d.StartYearDay = 1;
    d.StartYear = 2014;
    d.StartMonth = 1;
    d.StartDay = 1;
    d.Temperature = 293.15;
    d.AirDensity = 1.205;
    d.AirPressure = 1.013;
    d.AirHumidity = 0.6;
    d.SolarRadiation = 400;
    d.VisRangeInFog = 1000;
    return d;
}

envpriv::Private priv;
// Callback and its data pointer, kept in the order of registration; the data pointer is not owned
// here.
std::vector<std::pair<tEnvObserver, void *>> observers;

// The loop holds iterators into the vector, so a callback must not add or delete observers while
// it runs. Note the order: stored as function and data, called with data first.
void tell(int event)
{
    for (const auto &[fn, data] : observers)
        fn(data, event);
}

// The road library's hooks write to the program log.
void roadLogInfo(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    LogVariadic(LogKind_Info, -1, fmt, ap);
    va_end(ap);
}

// The test run whose road is being read: the road's warnings and errors then say which file or
// test run they are about (the road names only the key).
tInfos *roadBeingRead = nullptr;
std::string roadSource(tInfos *tr);

// Gives roadProblem a way to log with new arguments, since LogVariadic takes a ready va_list.
void logLine(int kind, int ec, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    LogVariadic(kind, ec, fmt, ap);
    va_end(ap);
}

// Formats the road's message first and appends its source after it. The va_list is used exactly
// once on either path, as it may not be read twice without a copy.
void roadProblem(int kind, int ec, const char *fmt, va_list ap)
{
    if (roadBeingRead == nullptr) {
        LogVariadic(kind, ec, fmt, ap);
        return;
    }
    char text[2048];
    // A message longer than 2047 characters is cut here; the source is appended afterwards and so
    // is not lost to this limit.
    vsnprintf(text, sizeof text, fmt, ap);
    size_t n = strlen(text);
    // Trailing line ends and blanks go, so that the source in brackets follows on the same line.
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == ' '))
        text[--n] = '\0';
    // The finished text passes through %s, so a percent sign in a file name is not read as a
    // format.
    logLine(kind, ec, "%s (%s)", text, roadSource(roadBeingRead).c_str());
}

void roadLogWarn(int ec, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    roadProblem(LogKind_Warn, ec, fmt, ap);
    va_end(ap);
}

void roadLogErr(int ec, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    roadProblem(LogKind_Err, ec, fmt, ap);
    va_end(ap);
}

// Gregorian rule: 2024 and 2000 are leap years, 2100 is not.
bool isLeap(int year)
{
    return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
}

// Days of the year before the given month, which must be 1 to 12 because it indexes the tables.
// March gives 60 in 2024 and 59 in 2023.
int daysBefore(int year, int month)
{
    static const int normal[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    static const int leap[12] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335};
    return (isLeap(year) ? leap : normal)[month - 1];
}

// Difference of two table entries: February 2024 is 60 - 31 = 29. December is answered directly,
// since there is no month 13 to look up.
int daysIn(int year, int month)
{
    return month == 12 ? 31 : daysBefore(year, month + 1) - daysBefore(year, month);
}

// Keys whose value lies outside the range they can mean: every one is reported, then the start
// fails.
struct RangeCheck {
    bool ok = true;
    void check(const char *key, double value, double lo, double hi, bool loOpen = false, bool hiOpen = false)
    {
        // The comparisons are negated so that NaN, for which each comparison is false, counts as
        // out of range.
        bool below = loOpen ? !(value > lo) : !(value >= lo);
        bool above = hiOpen ? !(value < hi) : !(value <= hi);
        if (!below && !above)
            return;
        ok = false;
        // The brackets show which ends belong to the range. The %g pairs stay in the text as
        // formats and are filled by lo and hi in the log call, as in "[0, 60)".
        std::string range = std::string(loOpen ? "(" : "[") + "%g, %g" + (hiOpen ? ")" : "]");
        std::string fmt = "Environment: %s = %g is out of range " + range;
        LogErrF(EC_Init, fmt.c_str(), key, value, lo, hi);
    }
};

// Start date and time and the ambient values of the test run; false when one is out of range.
bool readAmbient(tInfos *tr)
{
    // Collects the result over all checks, so that one start reports each bad key instead of
    // stopping at the first.
    RangeCheck rc;
    int year = iGetIntOpt(tr, "Env.StartTime.Year", 2014);
    int month = iGetIntOpt(tr, "Env.StartTime.Month", 1);
    int day = iGetIntOpt(tr, "Env.StartTime.Day", 1);
    int hour = iGetIntOpt(tr, "Env.StartTime.Hour", 12);
    int minute = iGetIntOpt(tr, "Env.StartTime.Min", 0);
    double sec = iGetDblOpt(tr, "Env.StartTime.Sec", 0);
    rc.check("Env.StartTime.Year", year, 1, 9999);
    rc.check("Env.StartTime.Month", month, 1, 12);
    // The day is checked only for a usable month, because daysIn would otherwise index outside its
    // tables; a bad month has already failed the check.
    if (month >= 1 && month <= 12)
        rc.check("Env.StartTime.Day", day, 1, daysIn(year, month));
    rc.check("Env.StartTime.Hour", hour, 0, 23);
    rc.check("Env.StartTime.Min", minute, 0, 59);
    rc.check("Env.StartTime.Sec", sec, 0, 60, false, true);
    Env.DeltaUTC = iGetDblOpt(tr, "Env.StartTime.DeltaUTC", 0);
    Env.DST = iGetDblOpt(tr, "Env.StartTime.DST", 0);
    double tempC = iGetDblOpt(tr, "Env.Temperature", 20);
    Env.AirDensity = iGetDblOpt(tr, "Env.AirDensity", 1.205);
    Env.AirPressure = iGetDblOpt(tr, "Env.AirPressure", 1.013);
    double humidity = iGetDblOpt(tr, "Env.AirHumidity", 60);
    Env.SolarRadiation = iGetDblOpt(tr, "Env.SolarRadiation", 400);
    Env.RainRate = iGetDblOpt(tr, "Env.RainRate", 0);
    Env.VisRangeInFog = iGetDblOpt(tr, "Env.VisRangeInFog", 1000);
    Env.GNavActive = iGetIntOpt(tr, "Env.GNav.Active", 0);
    // The check is made in degrees Celsius, the unit of the key; absolute zero itself is excluded.
    // The open upper end at INFINITY refuses an infinite value.
    rc.check("Env.Temperature", tempC, -273.15, INFINITY, true, true);
    rc.check("Env.AirDensity", Env.AirDensity, 0, INFINITY, true, true);
    rc.check("Env.AirPressure", Env.AirPressure, 0, INFINITY, true, true);
    rc.check("Env.AirHumidity", humidity, 0, 100);
    rc.check("Env.SolarRadiation", Env.SolarRadiation, 0, INFINITY, false, true);
    rc.check("Env.RainRate", Env.RainRate, 0, INFINITY, false, true);
    rc.check("Env.VisRangeInFog", Env.VisRangeInFog, 0, INFINITY, false, true);
    if (!rc.ok)
        return false;
    // From here on the values are known to be in range, which daysBefore needs for its index.
    Env.StartYear = year;
    Env.StartMonth = month;
    Env.StartDay = day;
    // Whole seconds only: 12:00:30.7 becomes 43230.
    Env.StartTimeOfDay = hour * 3600 + minute * 60 + static_cast<int>(sec);
    // Counts from 1: 1 March 2024 is 1 + 60 = 61.
    Env.StartYearDay = day + daysBefore(year, month);
    Env.YearDay = Env.StartYearDay;
    Env.Time = Env.StartTimeOfDay / 3600.0;
    Env.Temperature = tempC + 273.15;
    Env.AirHumidity = humidity / 100.0;
    return true;
}

// The road of the test run; false after logging (the road's own messages, last first).
// What the road's messages are about: the file the test run's "Road.FName" names (as found, when
// found), or the road keys of the test run itself; and the test run.
std::string roadSource(tInfos *tr)
{
    // Needs Env.Road to exist as soon as 'Road.FName' is set, because the found file name is read
    // from it.
    const std::string run =
        std::string("test run '") + (SimCore.TestRunName != nullptr ? SimCore.TestRunName : "") + "'";
    const char *fname = iGetStrOpt(tr, "Road.FName", nullptr);
    if (fname == nullptr || *fname == '\0')
        return "the road of " + run;
    std::string s = std::string("road file '") + fname + "'";
    if (Env.Road->fileName != nullptr && strcmp(Env.Road->fileName, fname) != 0)
        s += std::string(", found as '") + Env.Road->fileName + "',";
    return s + " named by 'Road.FName' of " + run;
}

bool readRoad(tInfos *tr)
{
    // The road object is made even for a run without a road, so that later queries such as the
    // highest object id have one to ask.
    Env.Road = RoadNew();
    if (Env.Road == nullptr) {
        LogErrF(EC_General, "Environment: can't initialize road");
        return false;
    }
    // A test run that names no road and holds none runs on no road: the vehicle starts at the origin.
    priv.noRoad = Env_RoadReader == RoadReadInf && !iEntryExists(tr, "Road.FName") &&
                  !iEntryExists(tr, "Road.FileIdent") && !iEntryExists(tr, "Road.Definition");
    if (priv.noRoad) {
        Log("Environment: the test run names no road; the vehicle starts at the origin\n");
        return true;
    }
    roadBeingRead = tr;
    const int rc = Env_RoadReader(Env.Road, tr);
    roadBeingRead = nullptr;
    if (rc == 0)
        return true;
    // Built after the failed read, when the road may already know under which path the file was
    // found.
    const std::string source = roadSource(tr);
    tRoadErrEntry *list = nullptr;
    int n = RoadGetErrorList(Env.Road, &list);
    bool notFound = false;
    // Walks the list from its end to its start, so the entry stored last is logged first.
    for (int i = n - 1; i >= 0; i--) {
        std::string text = list[i].text != nullptr ? list[i].text : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        LogErrF(EC_Init, "%s (%s)", text.c_str(), source.c_str());
        notFound = notFound || list[i].code == -30;
    }
    // A reader that fails without leaving an entry still produces one error line.
    if (n <= 0)
        LogErrF(EC_Init, "Environment: failed to read the %s", source.c_str());
    if (notFound) {
        // Where a name without its directory was looked for.
        std::string dirs = "the project directory";
        for (int i = 0; RoadDataDirs != nullptr && RoadDataDirs[i] != nullptr; i++)
            dirs += std::string(", ") + RoadDataDirs[i];
        LogErrF(EC_Init, "Environment: 'Road.FName' was looked for in %s", dirs.c_str());
    }
    RoadClearErrorList(Env.Road);
    return false;
}

// "Road.VhclStartPos": s, t and the angle in degrees, as far as given; a value that is no number
// is refused by the getter.
void readStartPos(tInfos *tr, double *s, double *t)
{
    double v[3] = {0, 0, 0};
    int rows = 0;
    // Any result other than 0 leaves s, t and the start angle at the defaults. The zeros in v
    // stand for values not given.
    const int rc = iGetTableOpt(tr, "Road.VhclStartPos", v, 3, 1, &rows);
    if (rc == -1)
        LogErrF(EC_Init,
                "Environment: 'Road.VhclStartPos' holds more than its three values s, t and angle, "
                "file '%s'",
                iGetFilename(tr));
    if (rc == 0) {
        *s = v[0];
        *t = v[1];
        // The key is in degrees, the record in radians: 90 becomes about 1.5708.
        Env.StartAngle = v[2] * degToRad;
    }
}

// Route or link the vehicle starts on; -3 after logging.
int readStart(tInfos *tr)
{
    bool onLink = false;
    const char *name = iGetStrOpt(tr, "Road.VhclRoute", nullptr);
    if (name != nullptr && name[0] != '\0') {
        if (strcmp(name, "NotSpecified") == 0) {
            onLink = true;
        } else {
            Env.RouteId = RoadRouteGetIdByName(Env.Road, name);
            if (Env.RouteId < 0) {
                LogErrF(EC_Init,
                        "Environment: unknown vehicle route name '%.200s', key 'Road.VhclRoute', file '%s' (%s)", name,
                        iGetFilename(tr), roadSource(tr).c_str());
                return -3;
            }
        }
    } else {
        Env.RouteId = iGetIntOpt(tr, "Road.RouteId", 0);
        onLink = Env.RouteId < 0;
    }
    if (onLink) {
        Env.RouteId = -1;
        Env.LinkId = iGetIntOpt(tr, "Road.LinkId", 0);
        if (Env.LinkId < 0) {
            LogErrF(EC_Init, "No valid road link Id for start position");
            return -3;
        }
        readStartPos(tr, &Env.StartLinkS, &Env.StartLinkT);
        return 0;
    }
    Env.LinkId = -1;
    Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
    // A negative length is the road's error value, so it must be sorted out before the check for
    // short routes.
    if (Env.RouteLength < 0) {
        LogErrF(EC_Init, "Road returns error '%g'", Env.RouteLength);
        return -3;
    }
    if (Env.RouteLength < 3.0) {
        LogErrF(EC_Init, "Route is too short (%.3f m)", Env.RouteLength);
        return -3;
    }
    int closed = RoadRouteClosed(Env.Road, Env.RouteId, nullptr, nullptr);
    if (closed < 0) {
        LogErrF(EC_Init, "Environment: failed to check for closed route (RouteId=%d)", Env.RouteId);
        return -3;
    }
    Env.RouteClosed = closed;
    readStartPos(tr, &Env.StartS, &Env.StartT);
    if (Env.StartS < 0) {
        LogWarnF(EC_Init, "Vehicle start position corrected from %.3f m to 0.000 m", Env.StartS);
        Env.StartS = 0;
    }
    // Checked after the correction to 0. On a 100 m route a start up to 99.995 m is accepted.
    if (Env.StartS > Env.RouteLength - 0.005) {
        LogErrF(EC_Init, "No route at vehicle start position %gm (max. %.2fm)", Env.StartS, Env.RouteLength);
        return -3;
    }
    return 0;
}

// Constant wind; false for an unknown kind (warned, no wind).
bool readWind(tInfos *tr)
{
    const char *kind = iGetStrOpt(tr, "Env.Wind.Kind", nullptr);
    // Cleared first, since priv outlives a run and would otherwise carry the previous run's wind
    // into one without.
    for (double &w : priv.constWind)
        w = 0;
    if (kind == nullptr || strcmp(kind, "none") == 0)
        return true;
    if (strcmp(kind, "const") == 0) {
        // From km/h to m/s, with x negated: 36 km/h at angle 0 gives (-10, 0), at 90 degrees about
        // (0, 10).
        double v = iGetDbl(tr, "Env.Wind.Velocity") / 3.6;
        double a = iGetDbl(tr, "Env.Wind.Angle") * degToRad;
        priv.constWind[0] = -v * std::cos(a);
        priv.constWind[1] = v * std::sin(a);
        return true;
    }
    LogWarnF(EC_Init, "Unknown Env.Wind.Kind: '%s'", kind);
    return false;
}

// The wind-marker handles of one body; false after logging.
bool windHandles(envpriv::Body &b, const std::string &name)
{
    const char *n = name.c_str();
    b.road = RoadNewRoadEval(Env.Road, 0, 0, n);
    if (b.road == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", n);
        return false;
    }
    // First s for the route evaluation in markerWind; -1 stands for a start on a link.
    b.s = Env.RouteId >= 0 ? Env.StartS : -1.0;
    tRoadMarkerInfo *infos = nullptr;
    // Remembered once, so that markerWind can skip the costly road evaluation each cycle. The
    // returned list is only needed for the count and is freed at once.
    b.anyMarker = RoadGetAllMarker(Env.Road, Env.RouteId, windMarkerKind, &infos) != 0;
    free(infos);
    if (Env.RouteId < 0) {
        b.marker = RoadLinkGetMarkerEval(Env.Road, windMarkerKind);
        if (b.marker == nullptr) {
            LogErrF(EC_Init, "%s: failed to get road handle for marker 'wind'", n);
            return false;
        }
        return true;
    }
    if (RoadEvalSetRoute(b.road, Env.RouteId, 0) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", n, Env.RouteId);
        return false;
    }
    b.marker = RoadRouteGetMarkerEval(Env.Road, Env.RouteId, windMarkerKind);
    if (b.marker == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle for marker 'wind' on route %d", n, Env.RouteId);
        return false;
    }
    return true;
}

// Sets the global reference from the road, or clears it so that none remains from an earlier run.
void geoReference()
{
    int kind = 0;
    double xyz[3], lle[3];
    if (Env.Road != nullptr && RoadGetGCS(Env.Road, &kind, xyz, lle) == 0) {
        GCSOn = 1;
        // The road gives latitude first, the global reference holds longitude first, hence the
        // swapped indices.
        GCSPos_RefPoint[0] = lle[1];
        GCSPos_RefPoint[1] = lle[0];
        GCSPos_RefPoint[2] = lle[2];
        GCS_Init(xyz, GCSPos_RefPoint, kind);
        return;
    }
    GCSOn = 0;
    GCSPos_RefPoint[0] = GCSPos_RefPoint[1] = GCSPos_RefPoint[2] = 0;
}

// The wind marker of one body at its aerodynamic point.
void markerWind(envpriv::Body &b, const double pos[3])
{
    tRoadMarkerInfo info;
    auto fromMarker = [&]() {
        double v = 0, a = 0;
        if (info.params) {
            // The parameters are raw bytes holding two doubles, speed and then angle in radians;
            // memcpy reads them without relying on their alignment. A marker without parameters
            // gives no wind.
            memcpy(&v, info.params, sizeof(v));
            memcpy(&a, static_cast<const char *>(info.params) + sizeof(double), sizeof(a));
        }
        b.markerWind[0] = v * std::cos(a);
        b.markerWind[1] = v * std::sin(a);
        b.markerWind[2] = 0;
    };
    auto none = [&]() { b.markerWind[0] = b.markerWind[1] = b.markerWind[2] = 0; };
    if (b.road == nullptr || b.marker == nullptr) {
        none();
        return;
    }
    // Without wind markers only an environment kind reads the body's route s: the evaluation
    // that finds it is left out.
    if (!b.anyMarker && priv.kind == nullptr) {
        none();
        return;
    }
    if (Env.RouteId >= 0) {
        // The s of the last cycle goes in and is replaced by the new one below. If the evaluation
        // fails, b.s keeps its last value while the wind becomes zero.
        tRoadRouteEvalIn in{b.s, 0, pos[0], pos[1], pos[2]};
        tRoadRouteEvalResult r;
        if (RoadRouteEval(b.road, nullptr, 2, &in, &r) != 0) {
            none();
            return;
        }
        b.s = r.st[0];
        // Start and end of the search are the same s, so only a marker covering this very point
        // counts.
        if (RoadRouteFindMarker(b.marker, &info, b.s, b.s) > 0)
            fromMarker();
        else
            none();
        return;
    }
    tRoadGeoEvalExtResult r;
    b.s = -1;
    if (RoadGeoEvalExt(b.road, nullptr, pos, &r) != 0) {
        none();
        return;
    }
    if (r.inJunction)
        return; // no link to look on: the wind of the last link stays
    if (RoadLinkFindMarker(b.marker, r.linkId, &info, r.st[0], r.st[0]) > 0)
        fromMarker();
    else
        none();
}

// RouteId must still be the one windHandles worked with, as it selects the matching delete call.
// Resetting the body keeps a repeated call from deleting the same handle twice.
void deleteHandles()
{
    for (envpriv::Body &b : priv.body) {
        if (b.marker != nullptr) {
            if (Env.RouteId >= 0)
                RoadRouteDeleteMarkerEval(b.marker);
            else
                RoadLinkDeleteMarkerEval(b.marker);
        }
        RoadDeleteRoadEval(b.road);
        b = envpriv::Body{};
    }
}

} // namespace

namespace envpriv {
// Gives other sources the one shared object, not a copy, so their changes are seen here.
Private &state()
{
    return priv;
}
} // namespace envpriv

extern "C" {

// The extern declaration in the header gives this constant external linkage; without it a const at
// this level would be local to the file.
const tEnvironment DefAmb = defaults();

// Overwrites the private state without deleting what it refers to, so it belongs before the first
// Env_New, when no handles are held.
int Env_Init(void)
{
    Env = DefAmb;
    ObjId_Offset = tObjIdOffset{};
    priv = envpriv::Private{};
    envpriv::registerFMUProxy();
    return 0;
}

int Env_DeclQuants(void)
{
    // Each meaning text is set just before the quantity it describes, so the two must be moved
    // together. The quantities point into the static Env record, whose addresses stay the same
    // when Env_New assigns the defaults to it.
    tDDefPrefix *p = DDefaultCreate("Env.");
    DDefMeaning("time of day");
    DDefDouble4(p, "Time", "hours", &Env.Time, DVA_DM);
    DDefMeaning("day of the year");
    DDefInt(p, "YearDay", "days", &Env.YearDay, DVA_DM);
    DDefMeaning("air temperature");
    DDefDouble4(p, "Temperature", "K", &Env.Temperature, DVA_DM);
    DDefMeaning("air density");
    DDefDouble4(p, "AirDensity", "kg/m^3", &Env.AirDensity, DVA_DM);
    DDefMeaning("air pressure");
    DDefDouble4(p, "AirPressure", "bar", &Env.AirPressure, DVA_DM);
    DDefMeaning("relative humidity of the air, 0..1");
    DDefDouble4(p, "AirHumidity", "", &Env.AirHumidity, DVA_DM);
    DDefMeaning("solar radiation");
    DDefDouble4(p, "SolarRadiation", "W/m^2", &Env.SolarRadiation, DVA_DM);
    DDefMeaning("rain rate");
    DDefDouble4(p, "RainRate", "mm/h", &Env.RainRate, DVA_DM);
    DDefMeaning("range of sight in fog");
    DDefDouble4(p, "VisRangeInFog", "m", &Env.VisRangeInFog, DVA_DM);
    DDefMeaning("wind velocity added from outside, in Fr0");
    DDefDouble4_3x1(p, "WindVel_ext", "m/s", Env.WindVel_ext, DVA_DM);
    DDefMeaning("wind velocity in all, in Fr0");
    // Declared with DVA_None, unlike the others: Env_Calc writes this sum anew each cycle, and
    // WindVel_ext is the input for wind from outside.
    DDefDouble4_3x1(p, "WindVel_tot", "m/s", Env.WindVel_tot, DVA_None);
    DDefaultDelete(p);
    return 0;
}

int Env_New(void)
{
    tInfos *tr = SimCore.TestRun;
    int rv = 0;
    // A reconfiguration keeps road, start position, ambient values and wind handles as they are;
    // only the steps after this block run again.
    if (!SimCore.Reconfig) {
        Env = DefAmb;
        deleteHandles();
        priv.toldReady = false;
        if (!readAmbient(tr))
            return -1;
        // The hooks must be in place before readRoad, or messages raised while reading would not
        // reach the log with their source.
        RoadLogInfo = roadLogInfo;
        RoadLogWarn = roadLogWarn;
        RoadLogErr = roadLogErr;
        if (!readRoad(tr))
            return -3;
        int m = RoadGetMaxUsedObjectId(Env.Road);
        // One id range after the other, above the road's highest id. With m = 40 the vehicle is
        // 41, the trailers are 42 and 43, and traffic starts at 51.
        ObjId_Offset = {0, m + 1, m + 2, m + 11};
        if (priv.noRoad) {
            Env.RouteId = Env.LinkId = -1;
        } else if (readStart(tr) < 0) {
            return -3;
        }
        // An unknown wind kind does not stop the set-up: the remaining steps run and the result is
        // still -1.
        if (!readWind(tr))
            rv = -1;
        if (!priv.noRoad) {
            if (!windHandles(priv.body[0], "Environment Wind Marker for vehicle"))
                return -4;
            // priv.body has one place for the vehicle and two for trailers; further trailers get
            // no handles.
            for (int i = 0; i < Vehicle_nTrailer && i < 2; i++)
                if (!windHandles(priv.body[1 + i], "Environment Wind Marker for trailer " + std::to_string(i)))
                    return -5;
        }
        geoReference();
    }
    if (priv.instance == nullptr && priv.kind == nullptr)
        envpriv::newModelKind(tr);
    if (Env_CreateAnimMsg() < 0)
        rv = -1;
    // Reached only after a set-up without early return, so Env_Delete announces the end of a road
    // only if its start was announced. A reconfiguration sends event 0 again with no event 1 in
    // between.
    priv.toldReady = true;
    tell(0);
    return rv;
}

// Does nothing outside the simulate state. A failing model kind makes the result negative, but the
// remaining bodies are still computed and written.
int Env_Calc(double dt)
{
    if (SimCore.State != SCState_Simulate)
        return 0;
    double t = SimCore.Time;
    double tod = Env.StartTimeOfDay + t;
    // With start day 61 at 23:00 and t = 7200 s, tod is 90000 s: the day becomes 62 and the time
    // below 25 h, wrapped to 1.0.
    Env.YearDay = static_cast<int>(tod / 86400.0 + Env.StartYearDay);
    const double hours = tod / 3600.0;
    // fmod returns a value within the period as it is: the library call only for the others.
    Env.Time = std::fabs(hours) < 24.0 ? hours : std::fmod(hours, 24.0);
    int rv = 0;
    for (int k = 0; k < 3; k++) {
        // The vehicle is computed in each case, trailers only as far as they exist.
        if (k > 0 && k > Vehicle_nTrailer)
            break;
        envpriv::Body &b = priv.body[k];
        const double *aero = k == 0 ? Vehicle.WindPos : VehicleTr[k - 1].WindPos;
        // Copied into the body so that a model kind finds the point there too.
        for (int i = 0; i < 3; i++)
            b.aero[i] = aero[i];
        markerWind(b, b.aero);
        double wind[3];
        for (int i = 0; i < 3; i++)
            wind[i] = priv.constWind[i] + b.markerWind[i] + Env.WindVel_ext[i];
        // Called after the sum is formed and before it is stored, because the kind gets the array
        // itself and may change it.
        if (priv.kind != nullptr && envpriv::calcModelKind(k, b, wind, dt) < 0)
            rv = -1;
        double *out = k == 0 ? Env.WindVel_tot : Env.TrailerWind[k - 1];
        double *rec = k == 0 ? Vehicle.Wind_v : VehicleTr[k - 1].Wind_v;
        for (int i = 0; i < 3; i++)
            out[i] = rec[i] = wind[i];
    }
    return rv;
}

// The order matters: observers are told while the road still exists, and the handles go before the
// road they were made from. A second call sends no event, as toldReady is cleared.
void Env_Delete(void)
{
    if (priv.toldReady)
        tell(1);
    priv.toldReady = false;
    deleteHandles();
    if (Env.Road != nullptr)
        RoadDelete(Env.Road);
    Env.Road = nullptr;
    envpriv::deleteModelKind();
}

int Env_NoRoad(void)
{
    // Env_Delete leaves this flag alone; it holds until the next road is read or Env_Init runs.
    return priv.noRoad ? 1 : 0;
}

void Env_Cleanup(void)
{
    // Comes before the list is cleared, so that observers still receive event 1.
    Env_Delete();
    observers.clear();
    observers.shrink_to_fit();
    Env = DefAmb;
}

void Env_Observers_Add(tEnvObserver fn, void *data)
{
    // The same function may be registered several times with different data; only an identical
    // pair is ignored.
    for (const auto &o : observers)
        if (o.first == fn && o.second == data)
            return;
    // Reserves once for an empty vector without storage, so the first 13 entries need no
    // reallocation.
    if (observers.capacity() == 0)
        observers.reserve(13);
    observers.emplace_back(fn, data);
}

void Env_Observers_Delete(tEnvObserver fn, void *data)
{
    for (auto it = observers.begin(); it != observers.end(); ++it)
        if (it->first == fn && it->second == data) {
            // Erasing invalidates the iterator, so the loop must end here. The order of the others
            // is kept, and an unknown pair changes nothing.
            observers.erase(it);
            return;
        }
}

// Relies on the ranges laid out in Env_New. With the vehicle at 41, id 43 gives type 2 and index
// 1, while 44 to 50 belong to nothing and give -1.
int ObjId_GetTypeId(int objId, int *type)
{
    const tObjIdOffset &o = ObjId_Offset;
    int kind, index;
    if (objId < o.Vhcl) {
        kind = 0;
        index = objId;
    } else if (objId == o.Vhcl) {
        kind = 1;
        // Both reserved trailer ids are accepted whatever the number of trailers; traffic ids
        // below are checked against the current number of objects.
        index = 0;
    } else if (objId == o.Trailer || objId == o.Trailer + 1) {
        kind = 2;
        index = objId - o.Trailer;
    } else if (objId >= o.Traffic && objId - o.Traffic < Traffic.nObjs) {
        kind = 3;
        index = objId - o.Traffic;
    } else {
        return -1;
    }
    if (type != nullptr)
        *type = kind;
    return index;
}

} // extern "C"
