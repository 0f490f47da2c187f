// ObjectSensor.cpp — the object sensors' set-up: reading the user's sensors from the vehicle and
// trailer files, the driver's own two, the observation radius, the quantities (moved onto a dummy
// record before the records are reset), the configuration message for animation clients and the
// look-ups the driver model and the vehicle control use. The detection is ObjectSensorCalc.cpp.
#include "ObjectSensorPriv.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Two parallel arrays share one index: ObjectSensor[i] holds the public record and objectSensor[i]
// the private one of the same sensor. The user's sensors fill 0 .. ObjectSensorCount-1, the
// driver's own follow directly, ObjectSensorCountTot is the end of both groups, and
// ObjectSensorCountMax is the number of records allocated, which is usually larger.
tObjectSensor *ObjectSensor = nullptr;
int ObjectSensorCount = 0;
int DrvObjectSensorCount = 0;
int ObjectSensorCountTot = 0;
int ObjectSensorCountMax = 0;
// Whole metres, kept apart for the user's and the driver's sensors. The "_2" values are their
// squares, set once in ObjectSensor_New after both radii are final.
int ObsvRadius = 0, ObsvRadiusDrv = 0;
int ObsvRadius_2 = 0, ObsvRadiusDrv_2 = 0;
int Traffic_nObjs = 0;
tObjectSensorPriv *objectSensor = nullptr;
// Serves two purposes: the blank record that slots are reset to, and the memory the quantities
// point at while no sensor set-up is valid.
tObjectSensor ObjectSensorDummy;
// Holds one entry per envelope face of the traffic object that has the most of them, and at least
// 6.
tDtctArea *DtctAreas = nullptr;
int DtctAreasLen = 0;

namespace {

constexpr const char *kWho = "ObjectSensor";
// The square of the observation radius is an int: a radius above this would overflow it.
constexpr int kMaxObsvRadius = 46340;

// One record stands in for the per-object records of all sensors when their quantities are moved
// off the live memory.
tObjectSensorObj ObjDummy;
// True from the end of a successful ObjectSensor_New until the next ObjectSensor_Delete, that is,
// while the quantities point into the sensor records.
bool declared = false;

// Must run before allocate(), which copies this record into each slot. The ids become -1, the
// "none" value of the ObjId quantity, because a zeroed id would read as an object.
void prepareDummy()
{
    memset(static_cast<void *>(&ObjectSensorDummy), 0, sizeof ObjectSensorDummy);
    ObjectSensorDummy.relvTgt.ObjId = -1;
    ObjectSensorDummy.relvTgtObjId = -1;
    memset(static_cast<void *>(&ObjDummy), 0, sizeof ObjDummy);
}

// Both arrays with room for n sensors, every public record the dummy; false when memory runs out.
bool allocate(int n)
{
    // Frees the arrays but not the segments, id lists and object records that their entries own,
    // and copies nothing over. ObjectSensor_New therefore calls ObjectSensor_Delete first, which
    // releases those buffers and takes the quantities off the old memory.
    free(ObjectSensor);
    free(objectSensor);
    ObjectSensor = static_cast<tObjectSensor *>(calloc((size_t)n, sizeof(tObjectSensor)));
    objectSensor = static_cast<tObjectSensorPriv *>(calloc((size_t)n, sizeof(tObjectSensorPriv)));
    // Either both arrays exist or neither does. The capacity of 0 keeps the loop in
    // ObjectSensor_Delete away from the null pointers.
    if (ObjectSensor == nullptr || objectSensor == nullptr) {
        free(ObjectSensor);
        free(objectSensor);
        ObjectSensor = nullptr;
        objectSensor = nullptr;
        ObjectSensorCountMax = 0;
        return false;
    }
    ObjectSensorCountMax = n;
    for (int i = 0; i < n; i++)
        ObjectSensor[i] = ObjectSensorDummy;
    return true;
}

// `point` is both the name part of the quantities and the switch for the wording, so it has to be
// spelled exactly "NearPnt" to get the nearest-point texts. Each meaning belongs to the definition
// right after it; keep the pairs together when adding values.
void declPoint(tDDefPrefix *d, const char *point, tObjectSensorPnt &p, bool orientation, int wp)
{
    const std::string pt = point;
    const std::string of = pt == "NearPnt" ? " of the object's nearest point" : " of the object's reference point";
    DDefMeaning(("distance from the sensor" + of).c_str());
    DDefDouble4(d, (pt + ".ds").c_str(), "m", &p.ds_p, wp);
    DDefMeaning(("speed along the line of sight" + of + " relative to the sensor").c_str());
    DDefDouble4(d, (pt + ".dv").c_str(), "m/s", &p.dv_p, wp);
    DDefMeaning(("horizontal angle (azimuth)" + of + " in the sensor's frame").c_str());
    DDefDouble4(d, (pt + ".alpha").c_str(), "rad", &p.alpha_p, wp);
    DDefMeaning(("vertical angle (elevation)" + of + " in the sensor's frame").c_str());
    DDefDouble4(d, (pt + ".theta").c_str(), "rad", &p.theta_p, wp);
    DDefMeaning(("position" + of + " relative to the sensor, in the sensor's frame").c_str());
    DDefDouble4_3x1(d, (pt + ".ds").c_str(), "m", p.ds, wp);
    DDefMeaning(("velocity" + of + " relative to the sensor, in the sensor's frame").c_str());
    DDefDouble4_3x1(d, (pt + ".dv").c_str(), "m/s", p.dv, wp);
    if (orientation) {
        DDefMeaning("rotation angles of the object relative to the sensor (z-y-x order)");
        DDefDouble4_3x1(d, (pt + ".r_zyx").c_str(), "rad", p.r_zyx, wp);
    }
}

// The values of one object record that its calculation class fills.
void declObj(tDDefPrefix *d, tObjectSensorObj &o, int calcClass, int wp)
{
    if (calcClass == ObjSens_ImageArea) {
        DDefMeaning("horizontal angle at which the sensor's beam meets the object's face");
        DDefDouble4(d, "IncAngle_alpha", "rad", &o.IncAngle_alpha, wp);
        DDefMeaning("vertical angle at which the sensor's beam meets the object's face");
        DDefDouble4(d, "IncAngle_beta", "rad", &o.IncAngle_beta, wp);
        DDefMeaning("position of the object's nearest point in the sensor's image area, -1..1");
        DDefDouble4(d, "ImgArea_NearP", "", &o.ImgArea_NearP, wp);
        DDefMeaning("position of the object's leftmost point in the sensor's image area, -1..1");
        DDefDouble4(d, "ImgArea_LeftP", "", &o.ImgArea_LeftP, wp);
        DDefMeaning("position of the object's rightmost point in the sensor's image area, -1..1");
        DDefDouble4(d, "ImgArea_RightP", "", &o.ImgArea_RightP, wp);
    }
    // The nearest point is declared for two of the four classes, while the reference point below
    // is declared for all of them. A sensor of class RelativeAngles thus shows RefPnt values
    // alone.
    if (calcClass == ObjSens_NearPoint || calcClass == ObjSens_ImageArea)
        declPoint(d, "NearPnt", o.NearPnt, false, wp);
    declPoint(d, "RefPnt", o.RefPnt, true, wp);
}

// The quantities of user sensor i on its records, or with the same names on the dummy records.
void declQuants(int i, bool dummy)
{
    tObjectSensor &live = ObjectSensor[i];
    const tObjectSensorPriv &p = objectSensor[i];
    // Just the target memory changes with `dummy`. Names and conditions still come from the live
    // records, so the second pass names the same quantities as the first. That holds as long as
    // CalcClass, ExtMotion, ShowDDict and the object names are unchanged and the records have not
    // been cleared yet.
    tObjectSensor &s = dummy ? ObjectSensorDummy : live;
    const char *name = live.bs.Name;
    tDDefPrefix *d = DDefaultCreate("Sensor.Object.%s.relvTgt.", name);
    declObj(d, s.relvTgt, p.CalcClass, DVA_IO_Out);
    DDefMeaning("traffic object id of the relevant target, -1 none");
    DDefInt(d, "ObjId", "", &s.relvTgt.ObjId, DVA_IO_Out);
    DDefMeaning("1 while the sensor detects a relevant target");
    DDefStates(DDefInt(d, "dtct", "", &s.dtct, DVA_IO_Out), 2, 0);
    DDefPrefix(d, "Sensor.Object.%s.", name);
    DDefMeaning("curvature of the driving lane the sensor assumes for its relevant target");
    DDefDouble4(d, "DrvLaneCurv", "1/m", &s.DrvLaneCurv, DVA_IO_Out);
    DDefMeaning("simulation time of the sensor's last measurement");
    DDefDouble4(d, "TimeStamp", "s", &s.TimeStamp, DVA_None);
    if (p.ExtMotion) {
        DDefMeaning("x of the sensor's position given from outside");
        DDefDouble4(d, "tx_ext", "m", &s.tx_ext, DVA_IO_Out);
        DDefMeaning("y of the sensor's position given from outside");
        DDefDouble4(d, "ty_ext", "m", &s.ty_ext, DVA_IO_Out);
        DDefMeaning("z of the sensor's position given from outside");
        DDefDouble4(d, "tz_ext", "m", &s.tz_ext, DVA_IO_Out);
        DDefMeaning("roll of the sensor given from outside");
        DDefDouble4(d, "rx_ext", "rad", &s.rx_ext, DVA_IO_Out);
        DDefMeaning("pitch of the sensor given from outside");
        DDefDouble4(d, "ry_ext", "rad", &s.ry_ext, DVA_IO_Out);
        DDefMeaning("yaw of the sensor given from outside");
        DDefDouble4(d, "rz_ext", "rad", &s.rz_ext, DVA_IO_Out);
    }
    // Bounded by Traffic_nObjs, the object count taken at set-up, because Objs was sized then;
    // Traffic.nObjs may have changed by the time the quantities are moved to the dummy.
    for (int k = 0; p.ShowDDict && p.Objs != nullptr && k < Traffic_nObjs; k++) {
        tObjectSensorObj &o = dummy ? ObjDummy : p.Objs[k];
        // allocObjects leaves the name empty where there was no traffic object for that id, and
        // without a name no distinct quantity can be formed.
        if (p.Objs[k].name[0] == '\0')
            continue;
        DDefPrefix(d, "Sensor.Object.%s.Obj.%s.", name, p.Objs[k].name);
        declObj(d, o, p.CalcClass, DVA_None);
        DDefMeaning("1 while the sensor detects the traffic object");
        DDefStates(DDefInt(d, "dtct", "", &o.dtct, DVA_None), 2, 0);
        DDefMeaning("1 while the traffic object lies in the sensor's range");
        DDefStates(DDefInt(d, "obsv", "", &o.obsv, DVA_None), 2, 0);
        DDefMeaning("1 while the traffic object is in the vehicle's lane");
        DDefStates(DDefInt(d, "InLane", "", &o.InLane, DVA_None), 2, 0);
    }
    DDefaultDelete(d);
}

// Covers the user's sensors; the driver's own lie beyond ObjectSensorCount and get no quantities.
// The sensor count is bound to the global variable in both passes, since that outlives the
// records.
void declAll(bool dummy)
{
    if (ObjectSensorCount > 0) {
        DDefMeaning("number of object sensors of the vehicle");
        DDefInt(nullptr, "Sensor.Object.nSensors", "", &ObjectSensorCount, DVA_None);
    }
    for (int i = 0; i < ObjectSensorCount; i++)
        declQuants(i, dummy);
}

// Exact, case-sensitive search. Callers use the returned index directly as an enum value, so the
// order of the name tables is significant. A null text gives `dflt`.
int lookup(const char *text, const char *const *names, int n, int dflt)
{
    for (int k = 0; text != nullptr && k < n; k++)
        if (strcmp(text, names[k]) == 0)
            return k;
    return dflt;
}

// Themes count from 1, as 0 means no theme and keeps the sensor out of the configuration message.
// Both tables map onto the same numbers: "Cyan" and "RadarShort" give 1, "Pink" and "LidarShort"
// give 3, "Magenta" gives 8.
int movieTheme(const char *text)
{
    static const char *const colours[] = {"Cyan", "Blue", "Pink", "Red", "Yellow", "Orange", "Green", "Magenta"};
    static const char *const kinds[] = {"RadarShort", "RadarLong",       "LidarShort",
                                        "LidarLong",  "UltrasonicShort", "UltrasonicLong"};
    const int c = lookup(text, colours, 8, -1);
    if (c >= 0)
        return c + 1;
    const int k = lookup(text, kinds, 6, -1);
    return k >= 0 ? k + 1 : 0;
}

double defaultLaneWidth()
{
    return std::fabs(Vehicle.Cfg.OuterSkin[4] - Vehicle.Cfg.OuterSkin[1]) + 0.8;
}

// The radius can grow but not shrink here, so after all sensors it reflects the longest range. The
// limit is applied before the conversion to int, which would be undefined for a huge double. A
// range of 1e9 becomes 46340, whose square 2147395600 still fits an int.
void raiseRadius(int &radius, double range)
{
    const int r = range < kMaxObsvRadius ? (int)range : kMaxObsvRadius;
    radius = std::max(radius, r);
}

// The per-object records of a sensor, named after the traffic objects; false when memory runs out.
bool allocObjects(tObjectSensor &s, tObjectSensorPriv &p)
{
    const int n = Traffic.nObjs;
    // At least one element is requested, since calloc may return null for a size of zero and a run
    // without traffic would then look like a lack of memory.
    s.ObsvIds = static_cast<int *>(calloc((size_t)std::max(n, 1), sizeof(int)));
    p.Objs = static_cast<tObjectSensorObj *>(calloc((size_t)std::max(n, 1), sizeof(tObjectSensorObj)));
    // A buffer that was obtained stays in the record. makeDriverSensor frees it itself; for a
    // user's sensor the next ObjectSensor_Delete does.
    if (s.ObsvIds == nullptr || p.Objs == nullptr)
        return false;
    for (int k = 0; k < n; k++) {
        // The position in Objs is the traffic id, which lets ObjectSensor_GetObject index the
        // array directly.
        const tTrafficObj *t = Traffic_GetByTrfId(k);
        tObjectSensorObj &o = p.Objs[k];
        if (t == nullptr)
            continue;
        o.ObjId = t->ObjId;
        snprintf(o.name, sizeof o.name, "%s", t->Name);
        o.width = t->Width;
        o.height = t->Height;
        o.length = t->Length;
        o.zOffset = t->zOff;
    }
    return true;
}

// The rotation column ".rot": up to three angles in degrees; false for a missing key or more.
bool readRot(tInfos *inf, const std::string &key, double rot[3])
{
    // Starting from zero makes short columns valid: "10 20" reads as 10, 20, 0.
    rot[0] = rot[1] = rot[2] = 0;
    if (!iEntryExists(inf, key.c_str())) {
        iGetDbl(inf, key.c_str()); // the getter's message for the missing key
        return false;
    }
    int count = 0;
    double *t = InfoGetTable(inf, key.c_str(), 1, &count);
    if (t == nullptr || count > 3) {
        free(t);
        return false;
    }
    for (int k = 0; k < count; k++)
        rot[k] = t[k];
    free(t);
    return true;
}

// The half aperture from a full one in degrees: limited to 90 degrees with the warning; false after
// the error for a value that is not positive.
bool aperture(const char *who, double deg, const char *what, double &half)
{
    // Written as a negation so that NaN is refused as well.
    if (!(deg > 0)) {
        LogErrF(EC_Init, "%s: %s aperture must have a positive non-zero value", who, what);
        return false;
    }
    if (deg > 180) {
        LogWarnF(EC_Init, "%s: max. %s aperture is 180deg. Value is limited to 180deg", who, what);
        // Equal to 180 * 0.008726646, so the limit joins the normal conversion without a jump. It
        // lies slightly below pi/2, which keeps the tangent taken from it later positive and
        // finite.
        half = 1.57079628;
    } else {
        // The factor is pi/360, halving and converting in one step: 60 degrees become 0.5236 rad.
        half = deg * 0.008726646;
    }
    return true;
}

void logSensor(const tObjectSensor &s, const tObjectSensorPriv &p)
{
    Log("%s '%s'\n", kWho, s.bs.Name);
    Log("  range:          %g m\n", s.range);
    Log("  vert. aperture: %g deg\n", s.theta * 57.29577951);
    Log("  hor. aperture:  %g deg\n", s.alpha * 57.29577951);
    Log("  rotation zyx:   %g %g %g deg\n", s.rot[2] * 57.29577951, s.rot[1] * 57.29577951, s.rot[0] * 57.29577951);
    Log("  sensor pos:     %g %g %g\n", s.bs.pos[0], s.bs.pos[1], s.bs.pos[2]);
    Log("  tracking type:  %d\n", s.tracking);
    Log("  calcul. class:  %d\n", p.CalcClass);
    Log("  update rate:    %d\n", s.UpdRate);
    Log("  nCycle, Offset: %d %d\n", p.nCycle, p.nCycleOffset);
    Log("  vertical segm.: %d\n", p.Segm.nVer);
    Log("  horizon. segm.: %d\n", p.Segm.nHor);
}

// Sensor `slot` from "Sensor.Object.<i>" of a file; 0, or negative after the messages.
int readUserSensor(tInfos *inf, int slot, int i, const char *who, bool trailer)
{
    // The slot must be freshly reset. On failure whatever has been allocated remains in it, and
    // ObjectSensor_New hides the slot through failStart.
    tObjectSensor &s = ObjectSensor[slot];
    tObjectSensorPriv &p = objectSensor[slot];
    const std::string pre = "Sensor.Object." + std::to_string(i);
    auto key = [&](const char *k) { return pre + k; };
    p.ShowDDict = iGetIntOpt(inf, key(".ShowDDict").c_str(), 0) != 0;
    if (iGetNamedBdySensor(inf, pre.c_str(), &s.bs) != 0)
        return -1;
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    s.isDriver = 0;
    s.range = iGetDbl(inf, key(".range").c_str());
    // Refuses zero, negative, NaN and infinite ranges before the range enters the observation
    // radius.
    if (!(s.range > 0) || !std::isfinite(s.range)) {
        LogErrF(EC_Init, "%s: sensor range must have a positive non-zero value", who);
        return -1;
    }
    raiseRadius(ObsvRadius, s.range);
    if (!aperture(who, iGetDbl(inf, key(".alpha").c_str()), "horizontal", s.alpha) ||
        !aperture(who, iGetDbl(inf, key(".theta").c_str()), "vertical", s.theta))
        return -1;
    // Cotangent of the half aperture, computed once here: a full aperture of 90 degrees gives 1,
    // one of 60 degrees gives about 1.73.
    p.InvTanAlpha = s.alpha != 0 ? 1 / std::tan(s.alpha) : 0;
    double rot[3];
    if (!readRot(inf, key(".rot"), rot))
        return -2;
    // The sensor takes no roll: the first angle of the column is read but dropped. "5 10 20" gives
    // 0, 0.1745 and 0.3491 rad.
    s.rot[0] = 0;
    s.rot[1] = rot[1] * sensors::kDeg2Rad;
    s.rot[2] = rot[2] * sensors::kDeg2Rad;
    const double segAngle = iGetDblOpt(inf, key(".alpha_sgm").c_str(), 30);
    int nHor = 1;
    // The sign test comes first, so a zero, negative or NaN segment angle goes straight to the
    // error and is not passed on.
    if (!(segAngle > 0) || FSpaceSensor_AllocAndPrepSegmSens(&p.Segm, s.rot, &nHor, 1, 0, who, s.alpha * 0.999999,
                                                             segAngle * sensors::kDeg2Rad, s.theta) != 0) {
        LogErrF(EC_Init, "%s: the segment angle '%s' must be positive and give at most %d segments", who,
                key(".alpha_sgm").c_str(), (int)SegmSens_MaxSegm);
        return -1;
    }
    // A missing key is an error, whereas an unknown mode below merely gives a warning and turns
    // target detection off.
    if (!iEntryExists(inf, key(".tracking").c_str())) {
        LogErrF(EC_Init, "%s: Please specify type.\n", who);
        return -1;
    }
    static const char *const tracking[] = {"None", "LaneTracking", "ClosestObject"};
    const char *mode = iGetStrOpt(inf, key(".tracking").c_str(), "");
    // The index is stored as the tracking mode, so the table has to keep the order of the ObjSens_
    // tracking constants.
    s.tracking = lookup(mode, tracking, 3, -1);
    if (s.tracking < 0) {
        LogWarnF(EC_Init, "%s: Unknown target detection mode. Detection mode is disabled", who);
        s.tracking = ObjSens_TrackNone;
    }
    // Lane tracking is kept for sensors of the vehicle itself. On a trailer the sensor still
    // exists, but selects no target.
    if (trailer && s.tracking == ObjSens_LaneTracking) {
        LogWarnF(EC_Init, "%s: Lane Tracking not supported", who);
        s.tracking = ObjSens_TrackNone;
    }
    p.LaneWidth = iGetDblOpt(inf, key(".LaneWidth").c_str(), defaultLaneWidth());
    static const char *const classes[] = {"ReferencePoint", "RelativeAngles", "NearestPoint", "ImageArea"};
    // An absent key means NearestPoint. An unknown name logs an error, yet reading carries on with
    // the reference point and can still return 0.
    p.CalcClass = lookup(iGetStrOpt(inf, key(".CalcClass").c_str(), "NearestPoint"), classes, 4, -1);
    if (p.CalcClass < 0) {
        LogErrF(EC_Init, "For the %s is not a calculation class defined\n", who);
        p.CalcClass = ObjSens_RefPoint;
    }
    p.MovieTheme = movieTheme(iGetStrOpt(inf, key(".movietheme").c_str(), ""));
    // The clock turns the requested rate into the rate in use and the cycles between updates; both
    // are taken from it so that they agree.
    sensors::UpdateClock clock;
    clock.setRate(iGetDblOpt(inf, key(".UpdRate").c_str(), 60));
    s.UpdRate = clock.UpdRate;
    p.nCycle = clock.nCycle;
    // Starts one short of a full cycle, the same pattern as the driver's sensors with nCycle 2 and
    // CycleCount 1.
    p.CycleCount = p.nCycle - 1;
    p.OffsetCount = 0;
    p.nCycleOffset = std::max(iGetIntOpt(inf, key(".nCycleOffset").c_str(), 0), 0);
    p.ExtMotion = iGetIntOpt(inf, key(".ExtMotion").c_str(), 0) != 0;
    if (!allocObjects(s, p)) {
        LogErrF(EC_Init, "%s: failed to allocate memory for traffic", who);
        return -1;
    }
    if (iGetIntOpt(inf, key(".Log").c_str(), 0))
        logSensor(s, p);
    return 0;
}

// The driver's own sensor of that name at the next free index, unless a sensor of that name exists.
void makeDriverSensor(const char *name)
{
    // The name search stops at ObjectSensorCountTot, which is still 0 after ObjectSensor_Delete.
    // Without this update neither the user's sensors nor a driver sensor made just before would be
    // found.
    ObjectSensorCountTot = ObjectSensorCount + DrvObjectSensorCount;
    if (ObjectSensor_FindIndexForName(name) >= 0)
        return;
    // A missing body frame is not a failure of the start: the driver simply goes without this
    // sensor.
    if (BdyFrame_Lookup("Vehicle_Fr1A", 0, 0) == nullptr) {
        LogWarnF(EC_Init, "Driver %s is disabled because of not registered body frame 'Vehicle_Fr1A'", kWho);
        return;
    }
    // ObjectSensor_New has reserved two records beyond the user's. The slot comes reset, and
    // fields not set below, such as ExtMotion or the rotation of the forward sensor, rely on being
    // zero.
    const int slot = ObjectSensorCount + DrvObjectSensorCount;
    tObjectSensor &s = ObjectSensor[slot];
    tObjectSensorPriv &p = objectSensor[slot];
    const bool forward = strcmp(name, "Driver_FRWD") == 0;
    s.isDriver = 1;
    p.MovieTheme = 0;
    p.ShowDDict = 0;
    p.CalcClass = ObjSens_NearPoint;
    s.UpdRate = 500;
    p.nCycle = 2;
    p.CycleCount = 1;
    tInfos *tr = SimCore.TestRun;
    if (forward) {
        // Without a test run, or without the key, the sensor stays enabled. ObjectSensor_Enable
        // and ObjectSensor_Disable can change this flag later.
        p.Disabled = tr != nullptr && iGetIntOpt(tr, "Driver.ConsiderTraffic", 1) == 0;
        s.tracking = ObjSens_LaneTracking;
        p.LaneWidth = defaultLaneWidth();
        s.range = 700;
        // Half angles of 30 and 22.5 degrees, so a field 60 degrees wide and 45 degrees high.
        s.alpha = 0.52359876;
        s.theta = 0.39269907;
    } else {
        p.Disabled = tr != nullptr && iGetIntOpt(tr, "Driver.Traffic.Overtake", 1) == 0;
        s.tracking = ObjSens_TrackNone;
        s.range = 25;
        // Half angles of 60 and 2.5 degrees. Together with the rotation of -60 degrees about z,
        // the field spans 0 to -120 degrees.
        s.alpha = 1.04719752;
        s.theta = 0.04363323;
        s.rot[2] = -1.04719752;
    }
    p.InvTanAlpha = 1 / std::tan(s.alpha);
    const double zero[3] = {0, 0, 0};
    char who[64];
    snprintf(who, sizeof who, "%s %s", kWho, name);
    int nHor = 1;
    if (BdySensor_Init(&s.bs, Vehicle.Cfg.Body_pos, zero, name, "Vehicle_Fr1A") != 0 ||
        FSpaceSensor_AllocAndPrepSegmSens(&p.Segm, s.rot, &nHor, 1, 0, who, s.alpha * 0.999999, 0.52359876, s.theta) !=
            0) {
        // Puts the slot back to its blank state, so the next driver sensor can take it because the
        // count was not raised. The segments must be released before the private record is zeroed,
        // or their memory would be lost.
        s = ObjectSensorDummy;
        FSpaceSensor_DeleteSegmSens(&p.Segm);
        memset(static_cast<void *>(&p), 0, sizeof p);
        return;
    }
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    if (!allocObjects(s, p)) {
        LogErrF(EC_Init, "Driver %s: failed to allocate memory for traffic", kWho);
        // The buffers have to go before both records are overwritten, as those hold the pointers
        // to them.
        free(s.ObsvIds);
        free(p.Objs);
        FSpaceSensor_DeleteSegmSens(&p.Segm);
        s = ObjectSensorDummy;
        memset(static_cast<void *>(&p), 0, sizeof p);
        return;
    }
    raiseRadius(ObsvRadiusDrv, s.range);
    // Counted last, so that a sensor whose set-up failed halfway never becomes part of the valid
    // range.
    DrvObjectSensorCount++;
}

// The configuration message: per sensor with a colour its range, apertures, mounting and mount.
sensors::ConfigMsg buildConfig()
{
    const int n = ObjectSensorCount;
    // The message needs its number of records up front, hence this extra pass. All three loops
    // must use the same MovieTheme test, or the count, the records and the names would no longer
    // match.
    int m = 0;
    for (int i = 0; i < n; i++)
        m += objectSensor[i].MovieTheme != 0;
    sensors::ConfigMsg msg(17, m);
    for (int i = 0; i < n; i++) {
        const tObjectSensor &s = ObjectSensor[i];
        const tObjectSensorPriv &p = objectSensor[i];
        if (p.MovieTheme == 0)
            continue;
        // Clients get full apertures, so the stored half angles are doubled: 0.5236 goes out as
        // 1.0472. Angles stay in radians.
        for (double v :
             {s.range, 2 * s.alpha, 2 * s.theta, s.bs.pos[0], s.bs.pos[1], s.bs.pos[2], s.rot[0], s.rot[1], s.rot[2]})
            msg.f32(v);
        msg.u8((unsigned)p.MovieTheme);
        msg.u8(sensors::mountByte(s.bs.Frame != nullptr ? s.bs.Frame->MountIdx : 0));
        msg.u8((unsigned)p.ExtMotion);
        msg.u8(0);
    }
    // Names follow after all records and in the same order, so the k-th name belongs to the k-th
    // record.
    for (int i = 0; i < n; i++)
        if (objectSensor[i].MovieTheme != 0)
            msg.name(ObjectSensor[i].bs.Name);
    return msg;
}

// Zero counts make the look-ups find nothing of a half-read set-up. The memory stays with the
// records until the next ObjectSensor_Delete, which walks the whole capacity. Returns -1 so that
// callers can return its result.
int failStart()
{
    ObjectSensorCount = DrvObjectSensorCount = ObjectSensorCountTot = 0;
    Traffic_nObjs = 0;
    return -1;
}

} // namespace

std::vector<uint8_t> objsens::configMsg()
{
    return buildConfig().bytes();
}

extern "C" {

int ObjectSensor_Init(void)
{
    // First, because allocate() fills the slots from the dummy.
    prepareDummy();
    ObjectSensorCount = DrvObjectSensorCount = ObjectSensorCountTot = 0;
    Traffic_nObjs = 0;
    // Room for three user sensors and the driver's two before ObjectSensor_New has to grow the
    // arrays.
    return allocate(5) ? 0 : -1;
}

int ObjectSensor_New(void)
{
    // Ends the previous set-up: quantities leave the records, buffers are freed and the slots are
    // blank again. Both reading the sensors and replacing the arrays further down depend on this.
    ObjectSensor_Delete();
    // A trailer's file takes part only while that many trailers are attached. A null entry keeps
    // its count of 0.
    tInfos *files[3] = {SimCore.VehicleInf, SimCore.nTrailer > 0 ? SimCore.TrailerInf : nullptr,
                        SimCore.nTrailer > 1 ? SimCore.Trailer2Inf : nullptr};
    int counts[3] = {0, 0, 0}, n = 0;
    for (int f = 0; f < 3; f++) {
        if (files[f] == nullptr)
            continue;
        counts[f] = iGetCountOpt(files[f], "Sensor.Object.N", 0, 1 << 20);
        if (counts[f] < 0)
            return -1;
        n += counts[f];
    }
    // The configuration message counts the sensors in one byte.
    if (sensors::checkSensorCount(kWho, n) != 0)
        return -1;
    // Two extra records for the driver's sensors. The capacity doubles until it suffices: 9 user
    // sensors need 11, so 5 goes to 10 and then 20.
    if (ObjectSensorCountMax < n + 2) {
        int cap = std::max(ObjectSensorCountMax, 5);
        while (cap < n + 2)
            cap *= 2;
        if (!allocate(cap)) {
            LogErrF(EC_Init, "%s: failed to allocate memory", kWho);
            return -1;
        }
    }
    static const char *const fileNames[] = {"Vehicle", "Trailer", "Trailer2"};
    char who[64];
    int slot = 0;
    // Slots run on across the files, while `i` restarts in each, matching the key numbers there.
    // With 2 sensors on the vehicle, the first trailer's sensor 0 lands in slot 2.
    for (int f = 0; f < 3; f++) {
        for (int i = 0; i < counts[f]; i++, slot++) {
            snprintf(who, sizeof who, "%s %s %d", fileNames[f], kWho, i);
            ObjectSensorCount = slot + 1;
            if (readUserSensor(files[f], slot, i, who, f > 0) != 0)
                return failStart();
        }
    }
    ObjectSensorCount = n;
    // After the user's sensors, so that one of them bearing this name takes the place of the
    // driver's own.
    makeDriverSensor("Driver_FRWD");
    makeDriverSensor("Driver_OTR");
    ObjectSensorCountTot = ObjectSensorCount + DrvObjectSensorCount;

    tInfos *v = SimCore.VehicleInf;
    // Looked up by name, so the height filter also applies to a user's sensor called Driver_FRWD.
    // Without a vehicle file the same defaults hold: active, from -0.4 to 2.3.
    const int frwd = ObjectSensor_FindIndexForName("Driver_FRWD");
    if (frwd >= 0) {
        tObjectSensorPriv &p = objectSensor[frwd];
        const std::string pre = "Sensor.Object.Driver_FRWD.FilterObjVert.";
        p.FilterVert = v != nullptr ? iGetIntOpt(v, (pre + "Active").c_str(), 1) != 0 : 1;
        p.z_max = v != nullptr ? iGetDblOpt(v, (pre + "z_max").c_str(), 2.3) : 2.3;
        p.z_min = v != nullptr ? iGetDblOpt(v, (pre + "z_min").c_str(), -0.4) : -0.4;
    }
    // The key can widen the radius but not narrow it. With a longest range of 150, a value of 200
    // is used, while 100 gives the warning and leaves 150. An absent key returns the present
    // radius and so passes silently. The driver's radius is not affected.
    const int radius = v != nullptr ? iGetIntOpt(v, "Sensor.Object.ObservRadius", ObsvRadius) : ObsvRadius;
    if (radius < ObsvRadius)
        LogWarnF(EC_Init,
                 "%s: observation radius is smaller than the maximum sensor range; observation radius=%dm is used "
                 "instead",
                 kWho, ObsvRadius);
    else
        ObsvRadius = std::min(radius, kMaxObsvRadius);
    // Both radii are at most kMaxObsvRadius here, so the squares fit an int.
    ObsvRadius_2 = ObsvRadius * ObsvRadius;
    ObsvRadiusDrv_2 = ObsvRadiusDrv * ObsvRadiusDrv;

    int faces = 6;
    for (int k = 0; k < Traffic.nObjs; k++)
        if (const tTrafficObj *t = Traffic_GetByTrfId(k))
            faces = std::max(faces, t->Envelope.nFaces);
    DtctAreas = static_cast<tDtctArea *>(calloc((size_t)faces, sizeof(tDtctArea)));
    if (DtctAreas == nullptr) {
        // `who` is filled in the reading loop alone; with no user sensor it holds nothing yet.
        LogErrF(EC_Init, "%s: Failed to allocate memory for traffic object areas", slot > 0 ? who : kWho);
        return failStart();
    }
    DtctAreasLen = faces;
    // Has to precede declAll, which uses it as the bound for the per-object quantities.
    Traffic_nObjs = Traffic.nObjs;
    declAll(false);
    declared = true;
    buildConfig().publish(kWho, n <= 1 ? 20 * n + 44 : 60 * n + 4);
    return 0;
}

void ObjectSensor_Delete(void)
{
    // Must come before the loop: it needs the names and object records that are about to be
    // cleared, and afterwards the quantities would point at freed memory.
    if (declared && ObjectSensor != nullptr)
        declAll(true);
    declared = false;
    // Goes by capacity, not by the sensor counts, because a failed start sets those to zero while
    // its buffers are still held.
    for (int i = 0; i < ObjectSensorCountMax; i++) {
        FSpaceSensor_DeleteSegmSens(&objectSensor[i].Segm);
        free(ObjectSensor[i].ObsvIds);
        free(objectSensor[i].Objs);
        // Overwriting the freed pointers with null makes a repeated call harmless.
        ObjectSensor[i] = ObjectSensorDummy;
        memset(static_cast<void *>(&objectSensor[i]), 0, sizeof objectSensor[i]);
    }
    ObjectSensorCountTot = ObjectSensorCount = DrvObjectSensorCount = 0;
    // raiseRadius keeps the larger value, so an old radius would otherwise carry over into the
    // next set-up.
    ObsvRadius = ObsvRadiusDrv = 0;
    free(DtctAreas);
    DtctAreas = nullptr;
    DtctAreasLen = 0;
}

void ObjectSensor_Cleanup(void)
{
    // The records' own buffers are reachable through the arrays, so they go first. With the
    // capacity at 0, a later ObjectSensor_New allocates anew.
    ObjectSensor_Delete();
    free(ObjectSensor);
    free(objectSensor);
    ObjectSensor = nullptr;
    objectSensor = nullptr;
    ObjectSensorCountMax = 0;
    Traffic_nObjs = 0;
}

// Searches the user's and the driver's sensors. With duplicate names the lowest index wins; a null
// name gives -1.
int ObjectSensor_FindIndexForName(const char *name)
{
    for (int i = 0; name != nullptr && i < ObjectSensorCountTot; i++)
        if (strcmp(ObjectSensor[i].bs.Name, name) == 0)
            return i;
    return -1;
}

// The pointer is good until the next ObjectSensor_New or ObjectSensor_Cleanup, which may free the
// array; ObjectSensor_Delete already blanks the record.
tObjectSensor *ObjectSensor_GetByIndex(int index)
{
    return index >= 0 && index < ObjectSensorCountTot ? &ObjectSensor[index] : nullptr;
}

int ObjectSensor_Enable(int index)
{
    if (index < 0 || index >= ObjectSensorCountTot)
        return -1;
    objectSensor[index].Disabled = 0;
    return 0;
}

int ObjectSensor_Disable(int index)
{
    if (index < 0 || index >= ObjectSensorCountTot)
        return -1;
    objectSensor[index].Disabled = 1;
    return 0;
}

tObjectSensorObj *ObjectSensor_GetObject(int index, int trfId)
{
    // Both object counts are checked: Traffic_nObjs bounds the array as allocated at set-up,
    // Traffic.nObjs the objects existing now.
    if (index < 0 || index >= ObjectSensorCountTot || trfId < 0 || trfId >= Traffic.nObjs || trfId >= Traffic_nObjs ||
        objectSensor[index].Objs == nullptr)
        return nullptr;
    return &objectSensor[index].Objs[trfId];
}

// objId is the id stored in an object's record, not its position in the array, so it is translated
// first.
tObjectSensorObj *ObjectSensor_GetObjectByObjId(int index, int objId)
{
    const int trfId = Traffic_ObjId2TrfId(objId);
    return trfId < 0 ? nullptr : ObjectSensor_GetObject(index, trfId);
}

// Either name may be null or unknown; the result is then null.
tObjectSensorObj *ObjectSensor_GetObjectForName(const char *sensorName, const char *objectName)
{
    const int index = ObjectSensor_FindIndexForName(sensorName);
    const int trfId = objectName != nullptr ? Traffic_Object_Lookup(objectName) : -1;
    return index < 0 || trfId < 0 ? nullptr : ObjectSensor_GetObject(index, trfId);
}

} // extern "C"
