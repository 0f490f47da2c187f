// RadarSensor.cpp — the radars' set-up: the RCS maps of the object classes and each radar's antenna
// gain map (read and checked here), its parameters from the vehicle file with its damping, noise
// level and scheduling, its per-object records, filters and output slots, the quantities (moved
// onto dummy records before the records are freed) and the animation message. The detection per
// cycle is RadarCalc.cpp.
#include "RadarSensorPriv.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Builds and tears down the radars in two parallel arrays, RadarSensor and radarSensor, where the
// same index is the same radar. RadarSensor_Init must run first; RadarSensor_New then clears the
// previous run, loads the shared RCS maps, reads each radar from the vehicle file, declares the
// quantities and publishes the animation message. Teardown has two stages: RadarSensor_Delete
// frees what belongs to one run but keeps the output records, because the quantities still point
// into them, and radarSensor_Delete redirects the quantities before freeing those records. A radar
// that can't be read makes the whole set-up fail and leaves RadarCount at 0.
tRadarSensor *RadarSensor = nullptr;
tRadarSensorPriv *radarSensor = nullptr;
int RadarCount = 0;
// Capacity of both arrays, while RadarCount is how many records are in use. The teardown loops run
// to the capacity, so they reach each record whatever RadarCount holds.
int RadarCountMax = 0;
tRCSMap RCSMaps[RCS_nClasses];
char RCSNames[RCS_nClasses][64] = {"Pedestrian",    "Bicycle", "Motorcycle", "Car",  "Truck",
                                   "GuardRailPost", "User1",   "User2",      "User3"};
// Entry k is erfcinv(2 * 10^-k), the detection threshold for a false alarm probability of 10^-k:
// entry 1 belongs to 0.1, entry 6 to 0.000001. Entry 0 is a filler that readSensor doesn't select.
const float erfcinvPFA[11] = {0,         0.906194f, 1.644976f, 2.185124f, 2.629741f, 3.015733f,
                              3.361178f, 3.676487f, 3.968284f, 4.241090f, 4.498147f};
unsigned int Radar_seed = 0;
// The dummies have static storage, so a quantity pointing at one stays valid after the arrays are
// freed. RadarSensorDummy is also the blank record that allocate and freeSensorLists copy into the
// array.
tRadarSensor RadarSensorDummy;
tRadOL RadOL_Dummy;
tRadOLGlob RadOLGlob_Dummy;

namespace {

constexpr const char *kWho = "RadarSensor";
constexpr int kMaxSlots = 250;
constexpr double kDeg = sensors::kDeg2Rad;
constexpr double kKmh = 0.2777777777777778;

// True while the quantities point into live records. It is set only after a complete
// RadarSensor_New, so a failed set-up doesn't cause a needless redirection later.
bool declared = false;

// Replaces both arrays with n blank records. It frees the arrays but not the lists their records
// own, so radarSensor_Delete has to have run before an existing array is replaced. The old
// contents are not carried over.
bool allocate(int n)
{
    free(RadarSensor);
    free(radarSensor);
    RadarSensor = static_cast<tRadarSensor *>(calloc((size_t)n, sizeof(tRadarSensor)));
    radarSensor = static_cast<tRadarSensorPriv *>(calloc((size_t)n, sizeof(tRadarSensorPriv)));
    // One array without the other is of no use, so a half success is undone. With the capacity at
    // 0 the teardown loops do nothing, and the next RadarSensor_New allocates again.
    if (RadarSensor == nullptr || radarSensor == nullptr) {
        free(RadarSensor);
        free(radarSensor);
        RadarSensor = nullptr;
        radarSensor = nullptr;
        RadarCountMax = 0;
        return false;
    }
    RadarCountMax = n;
    for (int i = 0; i < n; i++)
        RadarSensor[i] = RadarSensorDummy;
    return true;
}

// Declares the same set of names in both modes; only the target addresses differ. Even with dummy
// set, the names and slot counts come from the live records, so those must still be intact when
// the quantities are moved away.
void declQuants(bool dummy)
{
    DDefMeaning("number of radar sensors of the vehicle");
    DDefInt(nullptr, "Sensor.Radar.nSensors", "", &RadarCount, DVA_None);
    for (int i = 0; i < RadarCount; i++) {
        tRadarSensor &live = RadarSensor[i];
        // Inactive radars return early from readSensor and have no output records, so they get no
        // quantities.
        if (!live.Active || live.OLGlob == nullptr)
            continue;
        tRadOLGlob &g = dummy ? RadOLGlob_Dummy : *live.OLGlob;
        tRadarSensor &s = dummy ? RadarSensorDummy : live;
        tDDefPrefix *d = DDefaultCreate("Sensor.Radar.%s.", live.bs.Name);
        DDefMeaning("rolling counter of the radar's output, one up per measurement");
        DDefUInt(d, "RolCount", "-", &g.RolCount, DVA_None);
        DDefMeaning("number of objects the radar reports");
        DDefInt(d, "nObj", "-", &g.nObj, DVA_None);
        DDefMeaning("index of the relevant target among the reported objects, -1 none");
        DDefInt(d, "RelvTgt", "-", &g.RelvTgt, DVA_None);
        DDefMeaning("number of lanes the radar finds left of the vehicle");
        DDefInt(d, "nLanesL", "-", &g.nLanesL, DVA_None);
        DDefMeaning("number of lanes the radar finds right of the vehicle");
        DDefInt(d, "nLanesR", "-", &g.nLanesR, DVA_None);
        DDefMeaning("distance from the vehicle to the road's left border");
        DDefDouble4(d, "DistToLeftBorder", "m", &g.DistToLeftBorder, DVA_None);
        DDefMeaning("distance from the vehicle to the road's right border");
        DDefDouble4(d, "DistToRightBorder", "m", &g.DistToRightBorder, DVA_None);
        DDefMeaning("transmit power of the radar");
        DDefDouble4(d, "TransmitPower", "dBm", &s.TransmitPower, DVA_IO_In);
        // The quantities belong to output slots, not to traffic objects: Obj0 is slot 0, and its
        // ObjId tells which object is in it. With dummy set, all slots share the one RadOL_Dummy.
        for (int j = 0; j < live.MaxNumObj; j++) {
            tRadOL &o = dummy ? RadOL_Dummy : live.OL[j];
            DDefPrefix(d, "Sensor.Radar.%s.Obj%d.", live.bs.Name, j);
            DDefMeaning("traffic object id of the reported object");
            DDefInt(d, "ObjId", "-", &o.ObjId, DVA_None);
            DDefMeaning("objects left in the report's group after this one");
            DDefInt(d, "LeftInGroup", "-", &o.LeftInGroup, DVA_None);
            DDefMeaning("measurement state of the object (new, measured, predicted)");
            DDefInt(d, "MeasStat", "-", &o.MeasStat, DVA_None);
            DDefMeaning("distance to the object");
            DDefDouble4(d, "Dist", "m", &o.Dist, DVA_None);
            DDefMeaning("longitudinal distance to the object in the sensor's frame");
            DDefDouble4(d, "DistX", "m", &o.DistX, DVA_None);
            DDefMeaning("lateral distance to the object in the sensor's frame");
            DDefDouble4(d, "DistY", "m", &o.DistY, DVA_None);
            DDefMeaning("vertical distance to the object in the sensor's frame");
            DDefDouble4(d, "DistZ", "m", &o.DistZ, DVA_None);
            DDefMeaning("relative speed of the object along the line of sight");
            DDefDouble4(d, "Vrel", "m/s", &o.Vrel, DVA_None);
            DDefMeaning("longitudinal relative speed of the object");
            DDefDouble4(d, "VrelX", "m/s", &o.VrelX, DVA_None);
            DDefMeaning("lateral relative speed of the object");
            DDefDouble4(d, "VrelY", "m/s", &o.VrelY, DVA_None);
            DDefMeaning("longitudinal relative acceleration of the object");
            DDefDouble4(d, "ArelX", "m/s^2", &o.ArelX, DVA_None);
            DDefMeaning("class of the object's length");
            DDefInt(d, "LengthClass", "-", &o.LengthClass, DVA_None);
            DDefMeaning("class of the object's width");
            DDefInt(d, "WidthClass", "-", &o.WidthClass, DVA_None);
            DDefMeaning("length of the object");
            DDefDouble4(d, "Length", "m", &o.Length, DVA_None);
            DDefMeaning("width of the object");
            DDefDouble4(d, "Width", "m", &o.Width, DVA_None);
            DDefMeaning("radar cross section of the object");
            DDefDouble4(d, "RCS", "dBm^2", &o.RCS, DVA_None);
            DDefMeaning("strength of the object's echo");
            DDefDouble4(d, "SignalStrength", "dBW", &o.SignalStrength, DVA_None);
            DDefMeaning("signal-to-noise ratio of the object's echo");
            DDefDouble4(d, "SNR", "dB", &o.SNR, DVA_None);
            DDefMeaning("dynamic property of the object (moving, standing, oncoming, ...)");
            DDefInt(d, "DynProp", "-", &o.DynProp, DVA_None);
            DDefMeaning("probability that the object is detected");
            DDefDouble4(d, "ProbDetect", "-", &o.ProbDetect, DVA_None);
            DDefMeaning("class of the probability that the object exists");
            DDefInt(d, "ProbExist", "-", &o.ProbExist, DVA_None);
            DDefMeaning("probability that the object is an obstacle");
            DDefDouble4(d, "ProbObst", "-", &o.ProbObst, DVA_None);
            DDefMeaning("course angle of the object relative to the vehicle's");
            DDefDouble4(d, "RelCourseAngle", "rad", &o.RelCourseAngle, DVA_None);
        }
        DDefaultDelete(d);
    }
}

// The file of a name in the project's sensor data, else the name itself; null when neither exists.
char *locate(const char *name)
{
    if (name == nullptr || name[0] == '\0')
        return nullptr;
    const char *data = SimCore.DataDir != nullptr ? SimCore.DataDir : "Data";
    // The project's sensor data wins over a file of the same name found elsewhere. The returned
    // path belongs to the caller, who frees it.
    const std::string inData = PathJoin(3, data, "Sensor", name);
    if (char *found = InfoLocateFile(inData.c_str(), 0))
        return found;
    return InfoLocateFile(name, 0);
}

// A one-column table of a map file as floats; empty when the key is missing or bad.
std::vector<float> column(tInfos *inf, const char *key)
{
    int n = 0;
    float *t = iEntryExists(inf, key) ? iGetTableFltOpt2(inf, key, nullptr, 1, &n) : nullptr;
    std::vector<float> v;
    if (t != nullptr && n > 0)
        v.assign(t, t + n);
    free(t);
    return v;
}

bool allFinite(const std::vector<float> &v)
{
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// An equally spaced axis: ascending from its first to its last value.
bool axisOk(const std::vector<float> &v)
{
    // Only the ends are compared: 0, 5, 3, 10 passes, while 10, 5, 0 and 4, 6, 4 fail. A single
    // value passes too. The finite check comes first because a NaN in the middle would not show in
    // the comparison of the ends.
    return !v.empty() && allFinite(v) && (v.size() == 1 || v.front() < v.back());
}

// Has to run before the maps are loaded again, because radar::loadRCSMap overwrites the map
// pointer without freeing it.
void deleteRCSMaps()
{
    for (tRCSMap &m : RCSMaps) {
        LMDelete(m.map);
        m.map = nullptr;
        m.type = 0;
    }
}

// Every class's map file that exists; a broken one stops the loading of the classes after it.
void loadRCSMaps()
{
    for (int c = 0; c < RCS_nClasses; c++) {
        // The class name is part of the file name, so class "Car" reads the file "RCS_Car".
        const std::string file = std::string("RCS_") + RCSNames[c];
        char *path = locate(file.c_str());
        // A class without a file keeps a null map, which is no error at this point. readSensor
        // refuses the set-up only if a traffic object uses that class.
        if (path == nullptr)
            continue;
        tInfos *inf = InfoNew();
        const int rc = iRead2(nullptr, inf, path, "Sensor");
        free(path);
        if (rc != 0) {
            LogErrF(EC_Init, "Radarsensor: error reading %s\n", RCSNames[c]);
            InfoDelete(inf);
            continue;
        }
        InfoTraceReads(inf);
        const int ok = radar::loadRCSMap(inf, RCSNames[c], &RCSMaps[c]);
        iReportUnreadKeys(inf);
        InfoDelete(inf);
        if (ok != 0)
            return;
    }
}

// Frees the part of a radar that no quantity points to, so it may run while the quantities are
// still live. The pointers are cleared because RadarSensor_Delete can run several times in a row,
// for instance before RadarSensor_New and again in RadarSensor_CleanUp.
void freeSensorRun(int i)
{
    tRadarSensor &s = RadarSensor[i];
    tRadarSensorPriv &p = radarSensor[i];
    free(s.Objs);
    s.Objs = nullptr;
    LM2DDelete(s.GainMap);
    s.GainMap = nullptr;
    RoadDeleteRoadEval(p.Eval);
    p.Eval = nullptr;
}

// Frees the remaining lists, among them OL and OLGlob, which the quantities point into; they must
// be on the dummies by then.
void freeSensorLists(int i)
{
    tRadarSensor &s = RadarSensor[i];
    tRadarSensorPriv &p = radarSensor[i];
    free(p.ObjList);
    free(p.SortBuf);
    free(p.Occl);
    free(p.Filters);
    free(p.FilterList);
    free(p.SlotTable);
    free(s.OL);
    free(s.OLGlob);
    free(s.GainFName);
    // The blank copy also overwrites Objs and GainMap, and the memset below overwrites Eval. If
    // freeSensorRun has not run before, those three are leaked.
    s = RadarSensorDummy;
    memset(static_cast<void *>(&p), 0, sizeof p);
}

// Attenuation in dB/km as the sum of a clear-air, a rain and a fog term, with the frequency in
// GHz, not Hz. At 77 GHz the clear-air term is 8.063 - 17.903 + 10.255 = 0.416; a RainRate of 1
// adds 0.1319 + 0.013 * 77 = 1.133. The weather is taken as it stands at the call.
double damping(double fGHz)
{
    double d = 0.00136 * fGHz * fGHz - 0.2325 * fGHz + 10.255;
    if (Env.RainRate >= 1e-9)
        d += (0.1319 + 0.013 * fGHz) * std::pow(Env.RainRate, 0.8787 - 0.002 * fGHz);
    d += 800.8 * std::pow(Env.VisRangeInFog, -1.43);
    return d;
}

// Gives 1 to 8 by position in the list, so reordering the names changes the byte sent to the
// animation. The match is case-sensitive. 0, for no name or an unknown one, keeps the radar out of
// the animation message.
int colour(const char *text)
{
    static const char *const names[] = {"Cyan", "Blue", "Pink", "Red", "Yellow", "Orange", "Green", "Magenta"};
    for (int k = 0; text != nullptr && k < 8; k++)
        if (strcmp(text, names[k]) == 0)
            return k + 1;
    return 0;
}

// Sensor i of the vehicle file; 0, or -1 after the messages (what it allocated stays for the caller).
int readSensor(tInfos *v, int i)
{
    tRadarSensor &s = RadarSensor[i];
    tRadarSensorPriv &p = radarSensor[i];
    const std::string pre = "Sensor.Radar." + std::to_string(i);
    // Builds the full key, such as "Sensor.Radar.0.Range_max". It returns a temporary string, so
    // its c_str() is valid only within the statement that calls it.
    auto key = [&](const char *k) { return pre + "." + k; };
    auto dbl = [&](const char *k, double def) { return iGetDblOpt(v, key(k).c_str(), def); };
    p.Index = i;
    s.Active = iGetIntOpt(v, key("Active").c_str(), 1) != 0;
    // An inactive radar counts as read successfully. Its lists stay null, which is why other code
    // has to test Active before using them.
    if (!s.Active)
        return 0;
    const int nTraffic = std::max(Traffic.nObjs, 0);
    // The smallest of the wanted number, the number of traffic objects and kMaxSlots, but not
    // below 0. With the default 40 and 12 traffic objects there are 12 slots; a negative entry
    // gives none.
    s.MaxNumObj = std::max(std::min(iGetIntOpt(v, key("MaxNumObj").c_str(), 40), std::min(nTraffic, kMaxSlots)), 0);
    if (iGetNamedBdySensor(v, pre.c_str(), &s.bs) != 0)
        return -1;
    BdySensor_SelectSignals(&s.bs, BdySensor_Global);
    double rot[3] = {0, 0, 0};
    if (sensors::readNumbers(v, key("rot").c_str(), rot, 3) <= 0 && !iEntryExists(v, key("rot").c_str()))
        iGetDbl(v, key("rot").c_str()); // the getter's message; the sensor goes on unturned
    // The file gives degrees and the record holds radians. rotZYX then builds the mount matrix
    // from the converted angles, so the order matters.
    for (int k = 0; k < 3; k++)
        s.rot[k] = rot[k] * kDeg;
    sensors::rotZYX(s.rot, s.MountMat);

    const double fGHz = dbl("Frequency", 77);
    s.Frequency = fGHz * 1e9;
    // A frequency of 0 is divided by here but rejected a few lines below, before the wavelength is
    // used. The default 77 GHz gives about 0.0039 m.
    p.WaveLength = 299792458.0 / s.Frequency;
    s.Range_max = dbl("Range_max", 200);
    s.Range_min = dbl("Range_min", 0.2);
    s.AccuracyAzimuth = dbl("AccuracyAzimuth", 0.1) * kDeg;
    s.AccuracyDistance = dbl("AccuracyDistance", 0.4);
    // Speeds are given in km/h in the vehicle file and kept in m/s.
    s.AccuracySpeed = dbl("AccuracySpeed", 0.1) * kKmh;
    // Must be read before the three separation limits, which are scaled by it. With the defaults
    // they become 1.6 * 1.5 = 2.4 deg, 1.8 * 1.5 = 2.7 m and 0.4 * 1.5 = 0.6 km/h, the last being
    // 0.167 m/s.
    s.Separability = dbl("Separability", 1.5);
    s.SepAzimuth = dbl("ResolutionAzimuth", 1.6) * kDeg * s.Separability;
    s.SepDistance = dbl("ResolutionDistance", 1.8) * s.Separability;
    s.SepSpeed = dbl("ResolutionSpeed", 0.4) * kKmh * s.Separability;
    // Written as a negated comparison so that a NaN is rejected as well.
    if (!(s.Frequency > 0) || !std::isfinite(s.Frequency)) {
        LogErrF(EC_Init, "Radarsensor %s: the frequency must be positive", s.bs.Name);
        return -1;
    }
    s.AtmDamping = damping(fGHz);
    s.TransmitPower = dbl("TransmitPower", 14);
    s.SystemLosses = dbl("SystemLosses", 0);
    s.NoiseBandWidth = dbl("NoiseBandWidth", 25000);
    s.NoiseFigure = dbl("NoiseFigure", 4.8);
    // Thermal noise power k * T * B in dBW plus the noise figure, with the temperature in kelvin.
    // At 293.15 K and 25000 Hz this is -159.95 + 4.8 = -155.15 dBW. TransmitPower is in dBm, so
    // the two differ by 30 dB in reference and can't be compared directly.
    s.NoiseLevel = 10 * std::log10(1.38064852e-23 * Env.Temperature * s.NoiseBandWidth) + s.NoiseFigure;
    const int pfa = iGetIntOpt(v, key("ProbFalseAlarmIdx").c_str(), 6);
    // An index outside 1 to 10 silently falls back to the threshold of index 6, which is also the
    // default.
    s.DetectThreshold = pfa >= 1 && pfa <= 10 ? erfcinvPFA[pfa] : 3.361177921295166;
    s.ProbDetectMin = dbl("ProbDetectMin", 0.5);
    p.Colour = colour(iGetStrOpt(v, key("movietheme").c_str(), ""));

    p.CycleTime = std::clamp(iGetIntOpt(v, key("CycleTime").c_str(), 20), 1, 1000);
    const double stepMs = SimCore.DeltaT * 1000;
    const double cycles = stepMs > 0 ? p.CycleTime / stepMs : 1;
    // Sensor cycles are counted in whole simulation steps, rounded down: 20 ms at a 1 ms step
    // gives 20, at a 3 ms step 6. The cap at 1e9 keeps the conversion to int in range for a tiny
    // step.
    p.nCycle = cycles < 1 ? 0 : (int)std::min(cycles, 1e9);
    if (p.nCycle < 1) {
        // Zero cycles per sensor cycle would compute once and never again.
        LogWarnF(EC_Init,
                 "Radarsensor %s: cycle time %d ms is shorter than the simulation step; the sensor computes "
                 "every cycle",
                 s.bs.Name, p.CycleTime);
        p.nCycle = 1;
    }
    // One is added to StartOffset before it is turned into steps. With a 1 ms step, an offset of 0
    // gives 1 and one of 5 gives 6.
    const double offset = stepMs > 0 ? (iGetIntOpt(v, key("StartOffset").c_str(), 0) + 1) / stepMs : 0;
    p.StartOffsetCycles = offset < 0 ? 0 : (int)std::min(offset, 1e9);
    // Relies on nCycle being final, after its correction to at least 1. With 20 steps per cycle
    // and an offset of 1 step the counter starts at 19. An offset longer than the cycle makes it
    // start below zero.
    p.CycleCounter = p.nCycle - p.StartOffsetCycles;
    s.RolCount = 0;
    const double latency = dbl("Latency", 0);
    if (!(latency >= 0 && latency <= 1)) {
        LogErrF(EC_Init, "Radarsensor: Latency factor has to be in the Intervall [0,1]!\n");
        return -1;
    }
    // Latency is a fraction of the sensor cycle, not a time: 0.5 of 20 steps is 10. The full value
    // 1 is reduced by one step, here to 19, so that the delay stays within the cycle.
    p.LatencyCycles = latency == 1 ? p.nCycle - 1 : (int)(latency * p.nCycle);

    const char *gain = iGetStrOpt(v, key("GainFName").c_str(), "");
    if (gain[0] == '\0')
        LogWarnF(EC_Init, "Radarsensor: missing file - antenna gain map!\n");
    s.GainFName = strdup(gain);
    if (s.GainFName == nullptr)
        return -1;
    {
        // An empty name makes locate return null, so a radar without a gain map ends in the error
        // below and the set-up fails, although the message above is just a warning.
        char *path = locate(gain);
        bool ok = path != nullptr;
        if (!ok && gain[0] != '\0')
            LogErrF(EC_Init,
                    "Radarsensor: antenna gain map '%s' of '%s' is neither in Data/Sensor nor found as "
                    "it is named",
                    gain, key("GainFName").c_str());
        else if (!ok)
            LogErrF(EC_Init, "Radarsensor: '%s' names no antenna gain map", key("GainFName").c_str());
        if (ok) {
            tInfos *inf = InfoNew();
            if (iRead2(nullptr, inf, path, "Sensor") != 0) {
                LogErrF(EC_Init, "Radarsensor: error reading antenna gain map '%s'\n", path);
                ok = false;
            } else {
                InfoTraceReads(inf);
                ok = radar::loadGainMap(inf, &s) == 0;
                iReportUnreadKeys(inf);
            }
            InfoDelete(inf);
        }
        free(path);
        if (!ok) {
            LogErrF(EC_Init, "Radarsensor: couldn't read antenna gain map file!\n");
            return -1;
        }
    }

    // Without a road Eval stays null and the set-up goes on.
    if (Env.Road != nullptr) {
        p.Eval = RoadNewRoadEval(Env.Road, 0, 514, s.bs.Name);
        if (p.Eval == nullptr)
            return -1;
    }
    // At least one element is requested because calloc may return null for a size of zero, which
    // the check below would take for lack of memory. ListCap keeps the true number, which can be
    // 0.
    const size_t n = (size_t)std::max(nTraffic, 1);
    s.Objs = static_cast<tRadObj *>(calloc(n, sizeof(tRadObj)));
    s.OL = static_cast<tRadOL *>(calloc((size_t)std::max(s.MaxNumObj, 1), sizeof(tRadOL)));
    s.OLGlob = static_cast<tRadOLGlob *>(calloc(1, sizeof(tRadOLGlob)));
    p.ObjList = static_cast<tRadObj **>(calloc(n, sizeof(tRadObj *)));
    p.SortBuf = static_cast<tRadObj **>(calloc(n, sizeof(tRadObj *)));
    p.Occl = static_cast<tRadOccl *>(calloc(n, sizeof(tRadOccl)));
    p.ListCap = nTraffic;
    if (s.Objs == nullptr || s.OL == nullptr || s.OLGlob == nullptr || p.ObjList == nullptr || p.SortBuf == nullptr ||
        p.Occl == nullptr)
        return -1;
    // calloc leaves ObjId at 0, which could be taken for a real id, so empty slots are marked with
    // -1.
    for (int j = 0; j < s.MaxNumObj; j++)
        s.OL[j].ObjId = -1;
    s.OLGlob->RelvTgt = -1;
    for (int t = 0; t < nTraffic; t++) {
        tRadObj &o = s.Objs[t];
        const tTrafficObj *T = Traffic_GetByTrfId(t);
        o.Slot = -1;
        o.ObjId = T != nullptr ? T->ObjId : -1;
        o.RCSClass = T != nullptr ? T->RCSClass : -1;
        o.GroupId = o.LeftInGroup = -1;
        // These pointers refer to the object's own Corner array. A tRadObj copied by value would
        // still point into the corners of the original, so lists hold pointers to the records
        // instead.
        o.MaxAz = o.MinAz = o.MinEl = o.MaxEl = &o.Corner[0];
        // Class -1 means none and is accepted. This check has to come before the next one, which
        // uses the class as an index into RCSMaps.
        if (o.RCSClass < -1 || o.RCSClass >= RCS_nClasses) {
            LogErrF(EC_Init, "TrafficObject has an invalid RCS-Class assigned.");
            return -1;
        }
        // Needs loadRCSMaps to have run already. A single traffic object whose class has no map
        // makes the whole set-up fail.
        if (o.RCSClass >= 0 && RCSMaps[o.RCSClass].map == nullptr) {
            LogErrF(EC_Init, "RCS-Map \"%s\" missing!\n", RCSNames[o.RCSClass]);
            return -1;
        }
    }
    // One block holds RadFilter_PerObj filters for each traffic object, and each starts with its
    // fixed length and no object. FilterList has one entry per traffic object.
    p.Filters = static_cast<tRadFilter *>(calloc(n * RadFilter_PerObj, sizeof(tRadFilter)));
    p.FilterList = static_cast<tRadFilter **>(calloc(n, sizeof(tRadFilter *)));
    p.SlotTable = static_cast<int *>(calloc((size_t)std::max(s.MaxNumObj, 1), sizeof(int)));
    if (p.Filters == nullptr || p.FilterList == nullptr || p.SlotTable == nullptr)
        return -1;
    for (size_t k = 0; k < n * RadFilter_PerObj; k++) {
        p.Filters[k].Length = RadFilter_Len;
        p.Filters[k].ObjId = -1;
    }
    for (int j = 0; j < s.MaxNumObj; j++)
        p.SlotTable[j] = -1;
    return 0;
}

// Writes the records of all shown radars first and their names afterwards. The message starts with
// the number of shown radars, so the counting loop and both writing loops must use the same
// condition: active and with a colour.
sensors::ConfigMsg buildConfig()
{
    const int n = RadarCount;
    int m = 0;
    for (int i = 0; i < n; i++)
        m += RadarSensor[i].Active && radarSensor[i].Colour != 0;
    sensors::ConfigMsg msg(31, m);
    for (int i = 0; i < n; i++) {
        const tRadarSensor &s = RadarSensor[i];
        if (!s.Active || radarSensor[i].Colour == 0)
            continue;
        for (double v :
             {s.bs.pos[0], s.bs.pos[1], s.bs.pos[2], s.rot[0], s.rot[1], s.rot[2], s.AzimuthFoV, s.ElevationFoV})
            msg.f32(v);
        msg.u8((unsigned)radarSensor[i].Colour);
        msg.u8(sensors::mountByte(s.bs.Frame != nullptr ? s.bs.Frame->MountIdx : 0));
        msg.u16((unsigned)(uint16_t)(int16_t)s.MaxNumObj);
    }
    for (int i = 0; i < n; i++)
        if (RadarSensor[i].Active && radarSensor[i].Colour != 0)
            msg.name(RadarSensor[i].bs.Name);
    return msg;
}

// Moves the quantities onto the dummies and frees the lists they pointed into.
void radarSensor_Delete()
{
    // Must come before the loop, which frees the slots and resets the names and counts that
    // declQuants reads. For the same reason RadarCount is cleared last.
    if (declared)
        declQuants(true);
    declared = false;
    for (int i = 0; i < RadarCountMax; i++)
        freeSensorLists(i);
    RadarCount = 0;
}

} // namespace

std::vector<uint8_t> radar::configMsg()
{
    return buildConfig().bytes();
}

// Fills one class entry from an opened file and returns 0, or -1 after a message. The entry is
// emptied first, so any failure leaves the class without a map.
int radar::loadRCSMap(tInfos *inf, const char *className, tRCSMap *out)
{
    out->map = nullptr;
    out->type = 0;
    const char *ident = iGetStrOpt(inf, "FileIdent", "");
    if (strcmp(ident, "Velmotra-RCS Map") != 0) {
        LogErrF(EC_Init, "Radarsensor: RCS map '%s' is no \"Velmotra-RCS Map\" file (FileIdent '%s')\n", className,
                ident);
        return -1;
    }
    std::vector<float> azim = column(inf, "Azim.data");
    if (azim.empty()) {
        LogErrF(EC_Init, "Radarsensor: couldn't read Azim.data\n");
        return -1;
    }
    const std::vector<float> rcs = column(inf, "AzimRCS.data");
    if (rcs.empty()) {
        LogErrF(EC_Init, "Radarsensor: couldn't read AzimRCS.data of RCS map '%s'\n", className);
        return -1;
    }
    // Surplus RCS values are allowed and ignored, as the map is built with the number of azimuth
    // values. Too few would make the map read past the end of the table.
    if (rcs.size() < azim.size()) {
        LogErrF(EC_Init, "Radarsensor: RCS map '%s' has %d values in AzimRCS.data for %d azimuth values\n", className,
                (int)rcs.size(), (int)azim.size());
        return -1;
    }
    if (strcmp(iGetStrOpt(inf, "Azim.type", "rad"), "deg") == 0)
        for (float &a : azim)
            a = (float)(a * kDeg);
    const char *type = iGetStrOpt(inf, "AzimRCS.type", "");
    // Any other text, or none, gives 0, meaning the values are plain m^2.
    out->type = strcmp(type, "10log10") == 0 ? 1 : strcmp(type, "20log10") == 0 ? 2 : 0;
    // The checks run from left to right, so the map is created only from a valid axis and finite
    // values.
    if (!axisOk(azim) || !allFinite(rcs) ||
        (out->map = LMInit(azim.data(), rcs.data(), (int)azim.size(), 1)) == nullptr) {
        LogErrF(EC_Init, "Radarsensor: couldn't create lin. RCS-map (azimuth)\n");
        out->type = 0;
        return -1;
    }
    return 0;
}

// Fills the fields of view and GainMap of one radar; any failure returns -1 after a message.
// GainMap is overwritten without being freed, so an earlier map has to be gone, which
// freeSensorRun sees to.
int radar::loadGainMap(tInfos *inf, tRadarSensor *s)
{
    const char *file = iGetFilename(inf);
    if (strcmp(iGetStrOpt(inf, "FileIdent", ""), "Velmotra-AntennaGainMap") != 0) {
        LogErrF(EC_Init, "Radarsensor: Wrong file type for antenna gain map '%s'\n", file);
        return -1;
    }
    // Full fields of view, shown only by the animation: one that no aperture has is told and kept.
    const struct {
        const char *key;
        double def, max;
        double *out;
    } fovs[] = {{"AzimuthFoV", 20, 360, &s->AzimuthFoV}, {"ElevationFoV", 15, 180, &s->ElevationFoV}};
    for (const auto &f : fovs) {
        // The fields of view are in degrees whatever the "Type" key says; that key applies to the
        // two axes alone.
        const double deg = iGetDblOpt(inf, f.key, f.def);
        if (!(deg > 0 && deg <= f.max))
            LogWarnF(EC_Init, "AntennaGainMap: '%s' = %g deg is no field of view (above 0 and at most %g), file '%s'",
                     f.key, deg, f.max, file);
        *f.out = deg * kDeg;
    }
    std::vector<float> az = column(inf, "Azimuth");
    if (az.empty()) {
        LogErrF(EC_Init, "Radarsensor: couldn't read Azimuth\n");
        return -1;
    }
    std::vector<float> el = column(inf, "Elevation");
    if (el.empty()) {
        LogErrF(EC_Init, "Radarsensor: couldn't read Elevation\n");
        return -1;
    }
    if (strcmp(iGetStrOpt(inf, "Type", "rad"), "deg") == 0) {
        for (float &a : az)
            a = (float)(a * kDeg);
        for (float &e : el)
            e = (float)(e * kDeg);
    }
    int rows = 0;
    // The number of columns is fixed by the elevation axis and the number of rows comes from the
    // table. For 3 azimuth and 5 elevation values, Gain needs 3 rows of 5 numbers.
    float *gain = iEntryExists(inf, "Gain") ? iGetTableFltOpt2(inf, "Gain", nullptr, (int)el.size(), &rows) : nullptr;
    if (gain == nullptr || rows < 1) {
        free(gain);
        LogErrF(EC_Init, "AntennaGainMap: Can't get mapping data, %d columns, key '%s'", (int)el.size(), "Gain");
        return -1;
    }
    // The map takes one row per azimuth value: a table of another height would be read out of step.
    if (rows != (int)az.size()) {
        free(gain);
        LogErrF(EC_Init, "AntennaGainMap: %d rows in key '%s' for %d azimuth values", rows, "Gain", (int)az.size());
        return -1;
    }
    const std::vector<float> values(gain, gain + (size_t)rows * el.size());
    free(gain);
    // The map takes its axes as equally spaced from the first value to the last.
    const struct {
        const char *key;
        const std::vector<float> &axis;
    } axes[] = {{"Azimuth", az}, {"Elevation", el}};
    for (const auto &a : axes)
        if (!axisOk(a.axis)) {
            LogErrF(EC_Init,
                    "AntennaGainMap: LM2DInit failed: '%s' must increase from its first value to its last, "
                    "file '%s'",
                    a.key, file);
            return -1;
        }
    s->GainMap = allFinite(values) ? LM2DInit(az.data(), (int)az.size(), el.data(), (int)el.size(), values.data(), 1, 1)
                                   : nullptr;
    if (s->GainMap == nullptr) {
        LogErrF(EC_Init, "AntennaGainMap: LM2DInit failed: 'Gain' holds a value that is not finite, file '%s'", file);
        return -1;
    }
    return 0;
}

extern "C" {

// The dummies are zeroed before allocate, which copies RadarSensorDummy into each new record.
int RadarSensor_Init(void)
{
    memset(static_cast<void *>(&RadarSensorDummy), 0, sizeof RadarSensorDummy);
    memset(static_cast<void *>(&RadOL_Dummy), 0, sizeof RadOL_Dummy);
    memset(static_cast<void *>(&RadOLGlob_Dummy), 0, sizeof RadOLGlob_Dummy);
    RadarCount = 0;
    if (!allocate(5)) {
        LogErrF(EC_Init, "RadarSensor: Failed to allocate memory");
        return -1;
    }
    return 0;
}

// Rebuilds all radars from the vehicle file and returns 0, or -1 with no radars left. No vehicle
// data or a count of 0 is a success without radars. The previous run is removed first, so an early
// return doesn't leave old radars behind.
int RadarSensor_New(void)
{
    RadarSensor_Delete();
    radarSensor_Delete();
    tInfos *v = SimCore.VehicleInf;
    const int n = v != nullptr ? iGetCountOpt(v, "Sensor.Radar.N", 0, 1 << 20) : 0;
    if (n < 0)
        return -1;
    if (n == 0)
        return 0;
    // The animation message counts its sensors in one byte.
    if (sensors::checkSensorCount(kWho, n) != 0)
        return -1;
    long seed = iGetLongOpt(v, "Sensor.Radar.Seed", -1);
    // A missing or negative seed is replaced by the clock, so such runs differ from one another.
    // The log line below shows the value needed to repeat one.
    if (seed < 0)
        seed = (long)time(nullptr);
    Radar_seed = (unsigned)seed;
    Log("%s: Current seed value = %d\n", kWho, (int)Radar_seed);
    if (RadarCountMax < n) {
        // Starting from at least 5 matters after a failed allocation, when the capacity is 0 and
        // doubling would never end. For 12 radars the steps are 5, 10, 20. The arrays grow here
        // but don't shrink.
        int cap = std::max(RadarCountMax, 5);
        while (cap < n)
            cap *= 2;
        if (!allocate(cap)) {
            LogErrF(EC_Init, "RadarSensor: Failed to reallocate memory");
            RadarCount = 0;
            return -1;
        }
    }
    RadarCount = n;
    loadRCSMaps();
    for (int i = 0; i < n; i++) {
        if (readSensor(v, i) == 0)
            continue;
        // Sensor i and those before it keep nothing of this run.
        RadarCount = i + 1;
        for (int k = 0; k <= i; k++) {
            // The run part goes first because freeSensorLists blanks the pointers it needs. No
            // redirection is needed, as the quantities of this run are not declared yet.
            freeSensorRun(k);
            freeSensorLists(k);
        }
        deleteRCSMaps();
        RadarCount = 0;
        return -1;
    }
    // Declared only once all radars are read, when the addresses of the output records are final.
    declQuants(false);
    declared = true;
    buildConfig().publish(kWho, n < 2 ? 40 + 20 * n : 4 + 56 * n);
    return 0;
}

// Ends a run but leaves RadarCount, the slots and the summaries in place, so the quantities can
// still be read. It is a different function from radarSensor_Delete, whose name differs only in
// the first letter.
int RadarSensor_Delete(void)
{
    for (int i = 0; i < RadarCountMax; i++)
        freeSensorRun(i);
    deleteRCSMaps();
    return 0;
}

// Both stages have to run before the arrays are freed, since they walk through the records. With
// the capacity at 0, a later RadarSensor_New allocates afresh.
int RadarSensor_CleanUp(void)
{
    RadarSensor_Delete();
    radarSensor_Delete();
    free(RadarSensor);
    free(radarSensor);
    RadarSensor = nullptr;
    radarSensor = nullptr;
    RadarCountMax = 0;
    return 0;
}

// Returns the first match if two radars share a name, and -1 for a null name.
int RadarSensor_FindIndexForName(const char *name)
{
    for (int i = 0; name != nullptr && i < RadarCount; i++)
        if (strcmp(RadarSensor[i].bs.Name, name) == 0)
            return i;
    return -1;
}

// The pointer goes stale when RadarSensor_New has to enlarge the array or RadarSensor_CleanUp
// frees it, so it should be fetched again after either.
tRadarSensor *RadarSensor_GetByIndex(int index)
{
    return index >= 0 && index < RadarCount ? &RadarSensor[index] : nullptr;
}

} // extern "C"
