// EngineMapping.cpp — the engine kind "Mapping": crankshaft torque from a map over speed and load
// (given as a measured table or as a full-load and drag curve pair) with a first-order load
// build-up, an optional turbocharger lag, an optional correction for ambient pressure and
// temperature and optional fuel consumption from a consumption map. It derives the curves the
// control units need and publishes them; two optional intake-manifold models add quantities only.
#include "DTPriv.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "MapData.h"
#include "MapUtils.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Equals 2 rpm. mapping_Calc hands it to Fac4VelZero as the width of the fade.
constexpr double kFadeSpeed = 0.20943951;      // rad/s: torque fades to 0 at standstill
constexpr double kRAir = 287.058;              // J/(kg K)
constexpr double kRhoRef = 1.2922476553778017; // kg/m^3 at 101325 Pa and 273.15 K
// The pressure ratio at which the flow function in impStep peaks for air with an isentropic
// exponent of 1.4. Below it the flow is choked and kPsiMax applies, which is the function's value
// at exactly this ratio, so the two branches join without a step. Change both together.
constexpr double kCritRatio = 0.5282817877171742;
constexpr double kPsiMax = 0.48417825609610865;
constexpr int kMaxGasPoints = 100; // per speed line of a measured table
// Limits the speed lines of a measured table and also the resampled speed axis made from them.
constexpr int kMaxSpeedLines = 100;
constexpr int kMaxSpeedPoints = 200;
// Sizes the stack buffer in powerCurve, which holds two columns of this many rows.
constexpr int kMaxPowerRows = 100; // rows of the drag and full-load tables

const char *const kName = "PowerTrain.Engine Mapping";
const char *const kPfx = "PowerTrain.Engine Mapping: ";
const char *const kTurboName = "PowerTrain.Engine Mapping Turbo";
const char *const kIMPName = "PowerTrain.Engine Mapping IMP";

// State and curves of the turbocharger lag. Phase 3 is normal running on the stationary torque; a
// fast pedal movement starts phase 0 (torque held), then 1 (linear rise) and 2 (quadratic rise),
// and reaching the stationary torque leads back to 3. The curves are looked up over engine speed
// in rad/s.
struct Turbo {
    int Active = 0;
    int Phase = 3;
    double PedalSlope = 3; // 1/s
    double Load_slope = 0; // 1/s
    // Load and time of the last sample, from which turboStep takes the pedal's slope.
    double lastLoad = 0, lastTime = 0;
    // Torque at the moment the present phase began; the rise of phases 1 and 2 is added to it.
    double startTrq = 0; // Nm
    double tInPhase = 0; // s
    tLinMap *tPhase_0 = nullptr, *tPhase_1 = nullptr, *TrqGrad_1 = nullptr, *TrqGrad_2 = nullptr,
            *Curvature_2 = nullptr;
    // Whether the previous step in phase 3 already saw the interruption, so that its beginning can
    // be told from its continuation.
    int interrupted = 0;
    // A point in simulation time, not a duration; -1 means that no interruption is remembered.
    double Time_active = -1; // s, start of the torque interruption
    double Time_lim = 1;     // s
};

// Intake manifold, either looked up as a relative density or, with Dynamic set, integrated as a
// pressure. Its results are quantities and do not enter the torque.
struct IMP {
    int Active = 0;
    int Dynamic = 0;
    double Vol_im = 0;     // m^3
    double dispPerRev = 0; // m^3
    double Temp_off = 5;   // K
    double Area_thr = 0;   // m^2
    // In the dynamic model pres_im is the state carried from step to step, and the others are
    // recomputed from it.
    double pres_im = 0, dpres_im = 0, psi = 0, alpha = 0, dm_thr = 0, dm_cyl = 0, lambda = 0, relrho_im = 0;
    tLinMap *Alpha = nullptr;
    tLinMap2D *Lambda = nullptr, *RelRho_im = nullptr;
};

struct PwrCorr {
    int Active = 0;
    double Pres_ref = 101325; // Pa
    double Temp_ref = 293.15; // K
    double cPres = 1, cTemp = 0.5;
    // Stays 1 while the correction is inactive, so mapping_Calc can multiply by it without asking.
    double Fac = 1;
};

// One engine instance. It owns the maps it points to, and the configuration record receives plain
// copies of the three curve pointers, which are valid until the instance is deleted. An instance
// must not be copied, since both copies would delete the same maps.
struct Mapping {
    tLinMap2D *trqMap = nullptr;
    std::vector<double> speeds; // rad/s, the torque map's speed points
    double rotvLowest = 0;
    double lowestRpm = 0;  // the map's lowest speed as its table gives it
    std::string lowestKey; // that table's key
    double idleRpm = 800;  // "nIdle" as given
    tLinMap2D *fuelMap = nullptr;
    int fuelAbsolute = 0; // g/s instead of g/kWh
    double FuelDensity = 0.75;
    int TrqDrag_be2Zero = 1;
    tLinMap *TrqFull = nullptr, *TrqDrag = nullptr, *TrqOpt = nullptr;
    double I = 0.1, tBuildUp = 0;
    double rotv_idle = 0, rotv_off = 0, rotv_max = 0, rotv_opt = 0;
    double TrqKl15Off = -80;
    // Also the filter's memory: mapping_Calc starts the next step from the value left here.
    double Load = 0; // filtered
    Turbo turbo;
    IMP imp;
    PwrCorr pwrCorr;
    double be = 0; // g/kWh

    // Also runs for an instance that create gives up half-way, with the maps not yet made still
    // null. A new map member has to be added here.
    ~Mapping()
    {
        LM2DDelete(trqMap);
        LM2DDelete(fuelMap);
        for (tLinMap *m : {TrqFull, TrqDrag, TrqOpt, turbo.tPhase_0, turbo.tPhase_1, turbo.TrqGrad_1, turbo.TrqGrad_2,
                           turbo.Curvature_2, imp.Alpha})
            LMDelete(m);
        LM2DDelete(imp.Lambda);
        LM2DDelete(imp.RelRho_im);
    }
};

// The quantities' home while no instance exists.
Mapping placeholder;

// A torque table on a grid: value (speed i, load j) at i + j * nSpeeds.
struct Grid {
    // The speed index runs fastest in z, the order in which buildTorqueMap passes the values to
    // LM2DInit together with both axes.
    std::vector<double> speeds, loads, z;
    double lowestRpm = 0;  // the lowest speed in rpm, as the table gives it
    std::string lowestKey; // the key of the table that gives it
    double &at(size_t i, size_t j) { return z[i + j * speeds.size()]; }
};

std::vector<float> toFloat(const std::vector<double> &v)
{
    return std::vector<float>(v.begin(), v.end());
}

// Both ends are included: from 0 to 1 with n = 5 gives 0, 0.25, 0.5, 0.75 and 1. A single point
// takes the start value, which avoids dividing by zero.
std::vector<double> equidistant(double from, double to, int n)
{
    std::vector<double> v((size_t)n);
    for (int k = 0; k < n; k++)
        v[(size_t)k] = n > 1 ? from + (to - from) * k / (n - 1) : from;
    return v;
}

// A text line holding nothing to read.
bool skipLine(const char *line)
{
    while (*line == ' ' || *line == '\t')
        line++;
    return *line == '\0' || *line == '#' || *line == '\n' || *line == '\r';
}

// Reads three numbers from the start of the line and ignores whatever follows them. False when one
// is missing or unreadable; v may then be partly filled.
bool readThree(const char *line, double v[3])
{
    const char *p = line;
    for (int k = 0; k < 3; k++) {
        char *end;
        v[k] = strtod(p, &end);
        // strtod leaves end at the start when it finds no number, which is how a short line is
        // noticed.
        if (end == p)
            return false;
        p = end;
    }
    return true;
}

// Owns the array of lines, which a null pointer ends, so the early returns of the table readers
// need no clean-up. An absent key and a text without lines both count as empty.
struct Lines {
    std::unique_ptr<char *, decltype(&std::free)> lines{nullptr, &std::free};
    bool empty() const { return lines == nullptr || lines.get()[0] == nullptr; }
};

Lines textLines(tInfos *inf, const std::string &key)
{
    Lines l;
    l.lines.reset(iGetTxtOpt(inf, key.c_str()));
    return l;
}

// ---- torque map ----------------------------------------------------------------------------------

struct Point {
    double gas, trq;
};

// Kind Linear2D: the measured table of speed, gas and torque, resampled onto a regular grid.
bool readLinear2D(pt::KindParams &p, Grid &g)
{
    // Works in two passes after reading: each speed line is interpolated onto common loads, then
    // each load column onto equidistant speeds. This lets the measured lines have different
    // numbers of gas points at different positions.
    std::string key = p.key("Mapping.Data");
    Lines text = textLines(p.inf, key);
    if (text.empty()) {
        p.error("%sNo entry for key '%s'", kPfx, key.c_str());
        return false;
    }
    std::vector<double> lineSpeed;
    std::vector<std::vector<Point>> lines;
    double lastSpeed = 0;
    for (int k = 0; text.lines.get()[k] != nullptr; k++) {
        const char *line = text.lines.get()[k];
        if (skipLine(line))
            continue;
        double v[3];
        if (!readThree(line, v)) {
            p.error("%sEngine torque mapping: speed, gas and torque expected (line %d of '%s')", kPfx, k, key.c_str());
            return false;
        }
        double speed = v[0] * pt::kRpm2RadS;
        // Rows closer than 0.01 rad/s (about 0.1 rpm) to the row before belong to the same speed
        // line. Rows at 1000, 1000 and 2000 rpm thus make two lines, of two points and one. A line
        // keeps the speed of its first row.
        if (lines.empty() || speed - lastSpeed >= 0.01) {
            if ((int)lines.size() == kMaxSpeedLines) {
                p.error("%sEngine torque mapping with too many speed lines (more than %d, line %d)", kPfx,
                        kMaxSpeedLines, k);
                return false;
            }
            // Kept in rpm as written, because deriveCurves compares it with the idle speed and a
            // round trip through rad/s could shift it.
            if (lines.empty())
                g.lowestRpm = v[0];
            lineSpeed.push_back(speed);
            lines.emplace_back();
        } else if (speed - lastSpeed <= -0.01) {
            p.error("%sEngine rotation speed don't increase (%grmp < %grpm, trq mapping line %d)", kPfx, v[0],
                    lineSpeed.back() * pt::kRadS2Rpm, k);
            return false;
        }
        if ((int)lines.back().size() == kMaxGasPoints) {
            p.error("%sEngine Torque mapping with too many gas points (%d, line %d)", kPfx, kMaxGasPoints + 1, k);
            return false;
        }
        lines.back().push_back({v[1], v[2]});
        lastSpeed = speed;
    }
    if (lines.empty()) {
        p.error("%sNo entry for key '%s'", kPfx, key.c_str());
        return false;
    }
    g.lowestKey = key;

    // The gas range is taken over the whole table, not per line, so the same gas value means the
    // same load at every speed. With gas from 0 to 100, a value of 50 becomes load 0.5.
    double gMin = lines[0][0].gas, gMax = gMin;
    size_t nLoad = 0;
    for (const auto &l : lines) {
        nLoad = std::max(nLoad, l.size());
        for (const Point &pt : l) {
            gMin = std::min(gMin, pt.gas);
            gMax = std::max(gMax, pt.gas);
        }
    }
    // Without a gas range the scaling below would divide by zero, and one load point would not
    // make an axis. The line with the most points sets the number of loads.
    if (!(gMax > gMin) || nLoad < 2) {
        p.error("%sProblem in engine torque mapping (%grpm)", kPfx, lineSpeed[0] * pt::kRadS2Rpm);
        return false;
    }
    std::vector<double> loads = equidistant(0, 1, (int)nLoad);

    // Every speed line onto the regular load axis.
    std::vector<std::vector<double>> onLoads(lines.size());
    for (size_t s = 0; s < lines.size(); s++) {
        std::vector<float> gas, trq;
        for (const Point &pt : lines[s]) {
            gas.push_back((float)((pt.gas - gMin) / (gMax - gMin)));
            trq.push_back((float)pt.trq);
        }
        // Serves this one speed line and is deleted again as soon as its values are taken.
        tLinMap *lm = LMInit(gas.data(), trq.data(), (int)gas.size(), 0);
        if (lm == nullptr) {
            p.error("%sProblem in engine torque mapping (%grpm)", kPfx, lineSpeed[s] * pt::kRadS2Rpm);
            return false;
        }
        for (double L : loads)
            onLoads[s].push_back(LMEval(lm, L));
        LMDelete(lm);
    }

    // Every load column onto a regular speed axis.
    int nSpeed = std::min(3 * (int)lines.size(), kMaxSpeedLines);
    // Three times as many speeds as measured lines, at most 100: 12 lines give 36 speeds, 50 lines
    // give 100. The new speeds need not meet the measured ones, so the map may round off a peak
    // lying between them.
    g.speeds = equidistant(lineSpeed.front(), lineSpeed.back(), nSpeed);
    g.loads = loads;
    g.z.assign(g.speeds.size() * g.loads.size(), 0);
    std::vector<float> xs = toFloat(lineSpeed);
    for (size_t j = 0; j < loads.size(); j++) {
        std::vector<float> col;
        for (size_t s = 0; s < lines.size(); s++)
            col.push_back((float)onLoads[s][j]);
        // A table with a single speed line has no speed axis to interpolate over; it is left
        // without a map and ends in the message below.
        tLinMap *lm = lines.size() >= 2 ? LMInit(xs.data(), col.data(), (int)col.size(), 0) : nullptr;
        if (lm == nullptr) {
            p.error("%sProblem in engine torque mapping (rotation speeds for gas %g)", kPfx, loads[j]);
            return false;
        }
        for (size_t i = 0; i < g.speeds.size(); i++)
            g.at(i, j) = LMEval(lm, g.speeds[i]);
        LMDelete(lm);
    }
    return true;
}

// A drag or full-load table (rpm, Nm) as a map over rad/s, amplified.
// first and last in rad/s as the map holds them; firstRpm as the table gives it.
tLinMap *powerCurve(pt::KindParams &p, const char *name, const char *ampName, double &first, double &last,
                    double &firstRpm)
{
    std::string key = p.key(name);
    double amplify = p.dblOpt(ampName, 1);
    double buf[2 * kMaxPowerRows];
    int rows = 0;
    // The table comes column by column: the speeds are the first rows values of buf and the
    // torques the next rows values.
    if (iGetTable(p.inf, key.c_str(), buf, 2 * kMaxPowerRows, 2, &rows) < 0) {
        p.error("%sNo %s characteristic %s", kPfx, name, key.c_str());
        return nullptr;
    }
    std::vector<float> x((size_t)rows), y((size_t)rows);
    for (int k = 0; k < rows; k++) {
        x[(size_t)k] = (float)(buf[k] * pt::kRpm2RadS);
        // The amplification applies to the torque and leaves the speeds alone.
        y[(size_t)k] = (float)(buf[rows + k] * amplify);
    }
    tLinMap *lm = LMInit(x.data(), y.data(), rows, 0);
    if (lm == nullptr) {
        p.error("%sCan't generate %s characteristic", kPfx, name);
        return nullptr;
    }
    first = x.front();
    last = x.back();
    firstRpm = buf[0];
    return lm;
}

// Kind DragFullLoad: T(n, L) = L^e Full(n) + (1 - L^e) Drag(n) on 60 speeds and 30 loads.
bool readDragFullLoad(pt::KindParams &p, Grid &g)
{
    // A missing exponent does not stop the function at once, so faults in the curves can be
    // reported in the same run. The result is still false.
    double exponent = 0;
    bool haveExponent = p.dbl("Exponent", exponent);
    double dFirst = 0, dLast = 0, fFirst = 0, fLast = 0, dRpm = 0, fRpm = 0;
    tLinMap *drag = powerCurve(p, "DragPower", "DragPower.Amplify", dFirst, dLast, dRpm);
    tLinMap *full =
        drag != nullptr ? powerCurve(p, "FullLoadPower", "FullLoadPower.Amplify", fFirst, fLast, fRpm) : nullptr;
    bool ok = haveExponent && drag != nullptr && full != nullptr;
    if (ok) {
        // Negative speeds are cut off at zero, here in rpm and for the grid in rad/s. On equal
        // first speeds the drag table is named as the source.
        g.lowestRpm = std::max(0.0, std::min(dRpm, fRpm));
        g.lowestKey = p.key(dRpm <= fRpm ? "DragPower" : "FullLoadPower");
        // The axis spans both tables together, so one curve may be evaluated beyond its own last
        // point.
        g.speeds = equidistant(std::max(0.0, std::min(dFirst, fFirst)), std::max(dLast, fLast), 60);
        g.loads = equidistant(0, 1, 30);
        g.z.assign(g.speeds.size() * g.loads.size(), 0);
        for (size_t j = 0; j < g.loads.size(); j++) {
            // The weight of the full-load curve. With exponent 2 and load 0.5 it is 0.25, so 200
            // Nm full and -40 Nm drag give 50 - 30 = 20 Nm. Load 1 gives the pure full-load curve.
            double f = std::pow(g.loads[j], exponent);
            for (size_t i = 0; i < g.speeds.size(); i++)
                g.at(i, j) = f * LMEval(full, g.speeds[i]) + (1 - f) * LMEval(drag, g.speeds[i]);
        }
    }
    // Both curves were needed just to fill the grid and are given up on success and on failure
    // alike.
    LMDelete(drag);
    LMDelete(full);
    return ok;
}

// Rejects a grid the later steps cannot work with. Two speeds are the minimum because deriveCurves
// takes the last but one as maximum speed. At load 0 the torque must be negative at the lowest and
// highest speed; the speeds between are not checked.
bool checkMap(pt::KindParams &p, Grid &g)
{
    int n = (int)g.speeds.size();
    if (n > kMaxSpeedPoints) {
        p.error("%sToo many different rot. speeds in engine mapping (%d > %d)", kPfx, n, kMaxSpeedPoints);
        return false;
    }
    if (n < 2 || !(g.speeds.back() > g.speeds.front())) {
        p.error("%sProblem in engine torque mapping (rotation speeds for gas %g)", kPfx, 0.0);
        return false;
    }
    if (!(g.at(0, 0) < 0)) {
        p.error("%sEngine torque must be negative for low rot. speeds (%8.2frpm, gas=0: T=%6.2f)", kPfx,
                g.speeds.front() * pt::kRadS2Rpm, g.at(0, 0));
        return false;
    }
    if (!(g.at((size_t)n - 1, 0) < 0)) {
        p.error("%sEngine torque must be negative for high rot. speeds (%8.2frpm gas=0: T=%6.2f)", kPfx,
                g.speeds.back() * pt::kRadS2Rpm, g.at((size_t)n - 1, 0));
        return false;
    }
    return true;
}

// Reads the grid in the form the kind key names, checks it and turns it into the map. It leaves
// the speed points and the lowest speed in m, which deriveCurves needs next.
bool buildTorqueMap(pt::KindParams &p, Mapping &m)
{
    const char *kind = p.strOpt("Mapping.Kind", nullptr);
    std::string kindKey = p.key("Mapping.Kind");
    if (kind == nullptr || *kind == '\0') {
        p.error("%sMissing engine torque mapping kind (key '%s')", kPfx, kindKey.c_str());
        return false;
    }
    Grid g;
    // Remembers which key to blame if the map cannot be made, and tells below whether the measured
    // table was used.
    const char *mapKey;
    if (std::string(kind) == "Linear2D" || std::string(kind) == "linear2D") {
        mapKey = "Mapping.Data";
        if (!readLinear2D(p, g))
            return false;
    } else if (std::string(kind) == "DragFullLoad") {
        mapKey = "Mapping.Kind";
        if (!readDragFullLoad(p, g))
            return false;
    } else {
        p.error("%sUnknown value '%s' for '%s'", kPfx, kind, kindKey.c_str());
        return false;
    }
    if (!checkMap(p, g))
        return false;
    // The curve pair was already amplified in powerCurve, each curve by its own factor, so the
    // common factor is for the measured table.
    if (std::string(mapKey) == "Mapping.Data") {
        double amplify = p.dblOpt("Mapping.Amplify", 1);
        for (double &t : g.z)
            t *= amplify;
    }
    std::vector<float> xs = toFloat(g.speeds), ls = toFloat(g.loads), zs = toFloat(g.z);
    m.trqMap = LM2DInit(xs.data(), (int)xs.size(), ls.data(), (int)ls.size(), zs.data(), 1, 1);
    if (m.trqMap == nullptr) {
        p.error("%sCan't generate %s", kPfx, p.key(mapKey).c_str());
        return false;
    }
    m.speeds = g.speeds;
    m.lowestRpm = g.lowestRpm;
    m.lowestKey = g.lowestKey;
    return true;
}

// ---- derived curves ------------------------------------------------------------------------------

// Specific consumption (g/kWh) at speed n and torque T.
double specific(const Mapping &m, double n, double T)
{
    // The map's value is already specific unless the kind is absolute, when it is g/s and has to
    // be related to the power.
    double v = LM2DEval(m.fuelMap, n, T);
    if (!m.fuelAbsolute)
        return v;
    double kW = n * T * 0.001;
    // 2 g/s at 200 rad/s and 100 Nm are 7200 g/h over 20 kW, that is 360 g/kWh. Zero power gets a
    // huge value, so the searches in deriveCurves, which start from the same number, do not pick
    // it.
    return kW == 0 ? 1e99 : v * 3600 / kW;
}

// A map from a text table of (rpm, x2, value) lines. The fuel map ("own") fails with a message of
// the kind that does not fail New; the intake-manifold maps fail New with their own messages.
tLinMap2D *textMap(pt::KindParams &p, const char *name, const char *title, const char *x2Name, const char *valueName,
                   const char *what, double x2Scale, double amplify, bool own)
{
    std::string key = p.key(name);
    Lines text = textLines(p.inf, key);
    // For the fuel map an absent table is no error: the engine then runs without consumption.
    if (text.empty()) {
        if (!own)
            p.error("%s: Can't read look-up table '%s' for %s", kIMPName, key.c_str(), what);
        return nullptr;
    }
    tMData *md = GetAquiMap2D_f(text.lines.get(), title, "engine rotation", x2Name, valueName, pt::kRpm2RadS, x2Scale,
                                amplify, 0.01);
    tLinMap2D *lm = md != nullptr ? LM2DInitMD(md, 1, 1) : nullptr;
    // The intermediate data is not needed once the map exists. Below, md is compared with null to
    // choose the message but not read any more.
    MDataDelete_f(md);
    if (lm == nullptr && own)
        LogErrF(EC_Init, "%sCan't generate %s", kPfx, key.c_str());
    else if (md == nullptr)
        p.error("%s: Can't initialize look-up table '%s' for %s", kIMPName, key.c_str(), what);
    else if (lm == nullptr)
        p.error("%s: Can't generate look-up table '%s' for %s", kIMPName, key.c_str(), what);
    return lm;
}

tLinMap *curveOver(const std::vector<double> &speeds, const std::vector<double> &values)
{
    std::vector<float> x = toFloat(speeds), y = toFloat(values);
    return LMInit(x.data(), y.data(), (int)x.size(), 0);
}

// Needs the torque map and the idle speed already in m. It evaluates the map at its own speed
// points at load 1 and 0 to get the full-load and drag curves, then settles the stall speed and,
// with a fuel map, searches for the most economical torque and speed.
bool deriveCurves(pt::KindParams &p, Mapping &m, tPTEngine_CfgIF *cfg)
{
    const std::vector<double> &s = m.speeds;
    const size_t n = s.size();
    m.rotvLowest = s.front();
    // The last but one speed point, not the last. On a 60-point grid from 0 to 6000 rpm that is
    // 5898 rpm.
    m.rotv_max = s[n - 2];
    std::vector<double> full(n), drag(n);
    for (size_t i = 0; i < n; i++) {
        full[i] = LM2DEval(m.trqMap, s[i], 1);
        drag[i] = LM2DEval(m.trqMap, s[i], 0);
    }
    if (full[n - 1] > 0.01)
        LogWarnF(EC_Init, "%sEngine FullLoad torque at maximum engine speed should be zero", kPfx);

    // Stall and idle speed compared in rpm as they were given: the default, the map's lowest speed,
    // went through rad/s and float and could land a hair below an idle speed it equals.
    const bool offGiven = p.strOpt("rotvOff", nullptr) != nullptr;
    // When the table starts at 0 rpm this default is not positive and creation fails, so such a
    // table needs the stall speed given.
    double offRpm = p.dblOpt("rotvOff", m.lowestRpm);
    m.rotv_off = offRpm * pt::kRpm2RadS;
    if (!(m.rotv_off > 0)) {
        p.error("No positive engine stalling velocity (%8.3frpm)", offRpm);
        return false;
    }
    if (offRpm >= m.idleRpm) {
        const std::string off = p.key("rotvOff"), idle = p.key("nIdle");
        if (offGiven)
            p.error("Engine stalling velocity must be smaller than the idle velocity ('%s' = %g rpm, '%s' = %g rpm)",
                    off.c_str(), offRpm, idle.c_str(), m.idleRpm);
        else
            p.error("Engine stalling velocity must be smaller than the idle velocity ('%s' not given: the lowest "
                    "speed of '%s', %g rpm; '%s' = %g rpm)",
                    off.c_str(), m.lowestKey.c_str(), offRpm, idle.c_str(), m.idleRpm);
        return false;
    }

    // The density comes from the configuration record, which the engine slot fills before it
    // creates the kind.
    if (p.longOpt("FuelConsume", 0) != 0) {
        m.FuelDensity = cfg->FuelDensity > 0 ? cfg->FuelDensity : 0.75;
        m.fuelMap = textMap(p, "FuelMap.Data", "Fuel consumption mapping", "engine torque", "consumption", "", 1,
                            p.dblOpt("FuelMap.Amplify", 1), true);
        m.fuelAbsolute = std::string(p.strOpt("FuelMap.Kind", "Specific")) == "Absolute";
    }

    // Stored in m at once rather than in a local, so that a later failure deletes it with the
    // instance.
    m.TrqFull = curveOver(s, full);
    if (m.TrqFull == nullptr) {
        p.error("%s: Can't initialize full load look-up table", kName);
        return false;
    }
    m.TrqDrag = curveOver(s, drag);
    if (m.TrqDrag == nullptr) {
        p.error("%s: Can't initialize drag load look-up table", kName);
        return false;
    }
    // Without a fuel map there is no optimum to find: TrqOpt stays null and the optimal speed in
    // cfg is left as it was.
    if (m.fuelMap == nullptr)
        return true;

    std::vector<double> opt(n);
    for (size_t i = 0; i < n; i++) {
        double best = 1e99;
        for (int k = 0; k < 50; k++) {
            // 50 torques from 0 to full load are tried per speed; with 98 Nm at full load they are
            // 2 Nm apart.
            double T = k * full[i] / 49;
            double v = specific(m, s[i], T);
            if (v < best) {
                best = v;
                opt[i] = T;
            }
        }
    }
    m.TrqOpt = curveOver(s, opt);
    if (m.TrqOpt == nullptr) {
        p.error("%s: Can't initialize optimal torque look-up table", kName);
        return false;
    }

    double best = 1e99, speedOpt = 0;
    int count = 0;
    for (int l = 0; l < 1000; l++) {
        // 1000 speeds from idle to maximum, each with 100 torques up to full load. This runs once
        // at creation, on the curves made above.
        double w = m.rotv_idle + l * (m.rotv_max - m.rotv_idle) / 999;
        double fullW = LMEval(m.TrqFull, w);
        for (int k = 0; k < 100; k++) {
            double v = specific(m, w, k * fullW / 99);
            if (v < best) {
                best = v;
                speedOpt = w;
                count = 1;
            } else if (v < 1.005 * best) {
                // Speeds whose consumption is within 0.5 % of the best are averaged, so a flat
                // optimum gives its middle and not its first point. After 200 rad/s alone, a hit
                // at 210 makes 205 with count 2. A better value starts the mean anew.
                speedOpt = (speedOpt * count + w) / (count + 1);
                count++;
            }
        }
    }
    m.rotv_opt = speedOpt;
    // Written here and not with the other speeds in create, because it is known just when a fuel
    // map exists.
    cfg->rotv_opt = speedOpt;
    return true;
}

// ---- sub-models ----------------------------------------------------------------------------------

tLinMap *speedTable(pt::KindParams &p, const char *name, const char *who, const char *what)
{
    // The speeds are converted in place, in the table's own memory, which ends with this function.
    // An unreadable table and one that makes no map both end in the message below.
    pt::Table<float> t = p.tableFlt(name, 2);
    tLinMap *lm = nullptr;
    if (t) {
        float *x = t.values.get();
        for (int k = 0; k < t.rows; k++)
            x[k] = (float)(x[k] * pt::kRpm2RadS);
        lm = LMInit(x, t.col(1), t.rows, 0);
    }
    if (lm == nullptr)
        p.error("%s: Can't initialize look-up table '%s' for %s", who, p.key(name).c_str(), what);
    return lm;
}

bool readTurbo(pt::KindParams &p, Turbo &t)
{
    t.Active = (int)p.longOpt("Turbo.Active", 0);
    if (!t.Active)
        return true;
    t.PedalSlope = p.dblOpt("Turbo.Pedal_slope4TI", 3);
    // Stops at the first curve that fails. Curves already read stay in t and are deleted with the
    // instance.
    if (!(t.TrqGrad_1 = speedTable(p, "Turbo.TrqGrad_1", kTurboName, "torque gradient in phase 1")) ||
        !(t.TrqGrad_2 = speedTable(p, "Turbo.TrqGrad_2", kTurboName, "torque gradient in phase 2")) ||
        !(t.tPhase_1 = speedTable(p, "Turbo.tPhase_1", kTurboName, "delay time in phase 1")) ||
        !(t.Curvature_2 = speedTable(p, "Turbo.Curvature_2", kTurboName, "torque curvature in phase 2")) ||
        !(t.tPhase_0 = speedTable(p, "Turbo.tPhase_0", kTurboName, "reaction time")))
        return false;
    t.Time_lim = p.dblOpt("Turbo.Trq_in_off.Time_lim", 1);
    t.Time_active = -1;
    return true;
}

bool readIMP(pt::KindParams &p, IMP &imp)
{
    imp.Active = (int)p.longOpt("IMP.Active", 0);
    if (!imp.Active)
        return true;
    // Any other value, including a misspelt one, selects the density map.
    imp.Dynamic = std::string(p.strOpt("IMP.Kind", "Linear2D")) == "Dynamic";
    imp.Temp_off = p.dblOpt("IMP.Temp_im_off", 5);
    if (!imp.Dynamic) {
        imp.RelRho_im = textMap(p, "IMP.RelRho_im.Data", "Intake manifold relative density", "engine load",
                                "relative density", "relative density", 1, p.dblOpt("IMP.RelRho_im.Amplify", 1), false);
        return imp.RelRho_im != nullptr;
    }
    imp.Vol_im = p.dblOpt("IMP.Vol_im", 2.9) * 0.001;
    // Litres to m^3, times the intake strokes' share per revolution: 1.8 l with 0.5 gives 0.0009
    // m^3 drawn in per turn.
    imp.dispPerRev = 0.001 * p.dblOpt("IMP.Vol_eng", 1.8) * p.dblOpt("IMP.i_rev", 0.5);
    imp.Area_thr = p.dblOpt("IMP.Area_thr", 14) * 1e-4;
    std::string alphaKey = p.key("IMP.Alpha");
    pt::Table<float> a = p.tableFlt("IMP.Alpha", 2);
    if (!a)
        return false;
    // The opening curve has to cover loads from exactly 0 to exactly 1. Both numbers have an exact
    // float form, so comparing for equality works.
    if (a.rows < 1 || a.col(0)[0] != 0) {
        p.error("%s: First throttle value in look-up table '%s' must be 0", kIMPName, alphaKey.c_str());
        return false;
    }
    if (a.col(0)[a.rows - 1] != 1) {
        p.error("%s: Last throttle value in look-up table '%s' must be 1", kIMPName, alphaKey.c_str());
        return false;
    }
    imp.Alpha = LMInit(a.col(0), a.col(1), a.rows, 0);
    if (imp.Alpha == nullptr) {
        p.error("%s: Can't initialize look-up table '%s' for alpha", kIMPName, alphaKey.c_str());
        return false;
    }
    // The factor 100 brings the table's pressures to Pa, the unit in which impStep looks them up.
    imp.Lambda = textMap(p, "IMP.Lambda.Data", "Intake manifold pressure", "intake manifold pressure", "lambda",
                         "lambda", 100, p.dblOpt("IMP.Lambda.Amplify", 1), false);
    if (imp.Lambda == nullptr)
        return false;
    // The manifold starts at ambient pressure, so Env must hold the air pressure before the engine
    // is created.
    imp.pres_im = 1e5 * Env.AirPressure;
    return true;
}

void readPwrCorr(pt::KindParams &p, PwrCorr &c)
{
    c.Active = (int)p.longOpt("PwrCorr.Active", 0);
    if (!c.Active)
        return;
    // hPa and degrees Celsius become Pa and K; the defaults give 101325 Pa and 293.15 K.
    c.Pres_ref = p.dblOpt("PwrCorr.Pres_ref", 1013.25) * 100;
    c.Temp_ref = p.dblOpt("PwrCorr.Temp_ref", 20) + 273.15;
    c.cPres = p.dblOpt("PwrCorr.cPres", 1);
    c.cTemp = p.dblOpt("PwrCorr.cTemp", 0.5);
}

// ---- kind operations -----------------------------------------------------------------------------

void declare(Mapping &m, const Mapping &shape)
{
    // m supplies the addresses and shape decides which quantities exist. They differ when an
    // instance goes away: the same set of names is then pointed at the placeholder.
    tDDefPrefix *p = DDefaultCreate("PT.Engine.");
    DDefMeaning("specific fuel consumption of the engine");
    DDefDouble4(p, "be", "g/kWh", &m.be, DVA_None);
    if (shape.pwrCorr.Active) {
        DDefMeaning("correction factor of the engine's power for the air's state");
        DDefDouble4(p, "Mapping.PwrCorr.Fac", "", &m.pwrCorr.Fac, DVA_None);
    }
    if (shape.imp.Active) {
        DDefPrefix(p, "PT.Engine.Mapping.IMP.");
        IMP &i = m.imp;
        DDefMeaning("intake manifold pressure");
        DDefDouble4(p, "pres_im", "Pa", &i.pres_im, DVA_None);
        if (shape.imp.Dynamic) {
            DDefMeaning("rate of the intake manifold pressure");
            DDefDouble4(p, "dpres_im", "Pa/s", &i.dpres_im, DVA_None);
            DDefMeaning("throttle opening");
            DDefDouble4(p, "alpha", "", &i.alpha, DVA_None);
            DDefMeaning("volumetric efficiency of the cylinders");
            DDefDouble4(p, "lambda", "", &i.lambda, DVA_None);
            DDefMeaning("flow function of the throttle");
            DDefDouble4(p, "psi", "", &i.psi, DVA_None);
            DDefMeaning("air mass flow through the throttle");
            DDefDouble4(p, "dm_thr", "kg/s", &i.dm_thr, DVA_None);
            DDefMeaning("air mass flow into the cylinders");
            DDefDouble4(p, "dm_cyl", "kg/s", &i.dm_cyl, DVA_None);
        } else {
            DDefMeaning("air density in the intake manifold relative to the surroundings");
            DDefDouble4(p, "relrho_im", "", &i.relrho_im, DVA_None);
        }
    }
    // The build-up and turbo quantities are declared just when this group is selected for the run.
    if (SimCore_AddQuantsSelected("Engine-Mapping")) {
        DDefPrefix(p, "PT.Engine.Mapping.");
        DDefMeaning("time constant of the engine's torque build-up");
        DDefDouble4(p, "tBuildUp", "s", &m.tBuildUp, DVA_VC);
        if (shape.turbo.Active) {
            DDefMeaning("phase of the turbocharger's boost build-up");
            DDefStates(DDefInt(p, "Turbo.Phase", "", &m.turbo.Phase, DVA_None), 4, 0);
            DDefMeaning("rate at which the turbocharger lets the load rise");
            DDefDouble4(p, "Turbo.Load_slope", "1/s", &m.turbo.Load_slope, DVA_None);
            DDefMeaning("time the turbocharger's torque cut has been active");
            DDefDouble4(p, "Turbo.Trq_in_off.Time_active", "s", &m.turbo.Time_active, DVA_None);
        }
    }
    DDefaultDelete(p);
}

// Reads the parameters in the order they depend on each other and returns the finished instance,
// or null after a message. The unique_ptr deletes a half-built instance on each early return.
Mapping *create(tInfos *inf, tPTEngine_CfgIF *cfg, const char *suffix)
{
    auto m = std::make_unique<Mapping>();
    pt::KindParams p(inf, pt::kindPrefix("Engine", suffix));
    m->I = pt::engineInertia(p);
    m->tBuildUp = p.dblOpt("tBuildUp", 0);
    m->idleRpm = p.dblOpt("nIdle", 800);
    m->rotv_idle = m->idleRpm * pt::kRpm2RadS;
    m->TrqKl15Off = p.dblOpt("TrqKl15Off", -80);
    // The error is remembered in p and reading goes on with the default, so further faults are
    // told too. The ok() test at the end then makes creation fail.
    if (!(m->TrqKl15Off < 0)) {
        p.error("%sEngine torque for Kl15 off must be negative ('%s')", kPfx, p.key("TrqKl15Off").c_str());
        m->TrqKl15Off = -80;
    }
    m->TrqDrag_be2Zero =
        SimCore.SimParam != nullptr ? iGetIntOpt(SimCore.SimParam, "PowerTrain.Engine.TrqDrag_be2Zero", 1) : 1;
    // The order is needed: the curves are derived from the torque map. The first part that fails
    // ends the chain.
    if (!buildTorqueMap(p, *m) || !deriveCurves(p, *m, cfg) || !readTurbo(p, m->turbo) || !readIMP(p, m->imp))
        return nullptr;
    readPwrCorr(p, m->pwrCorr);
    if (!p.ok())
        return nullptr;

    // Published after nothing can fail any more, so cfg gets no pointers to curves of a discarded
    // instance. The curves remain the instance's property.
    cfg->rotv_off = m->rotv_off;
    cfg->rotv_idle = m->rotv_idle;
    cfg->rotv_max = m->rotv_max;
    cfg->TrqFull = m->TrqFull;
    cfg->TrqDrag = m->TrqDrag;
    cfg->TrqOpt = m->TrqOpt;
    return m.release();
}

void *mapping_New(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTEngine, kindKey))
        return nullptr;
    return create(inf, cfg, suffix);
}

void mapping_DeclQuants(Mapping *m)
{
    if (m != nullptr)
        declare(*m, *m);
}

void mapping_Delete(Mapping *m)
{
    if (m == nullptr)
        return;
    // Must come before the delete: it moves the dictionary's addresses from the instance to the
    // placeholder, and it still needs the instance to know which quantities were declared.
    declare(placeholder, *m);
    delete m;
}

int mapping_ModelCheck(Mapping *m, tInfos *)
{
    return pt::engineModelCheck("Mapping", m->I);
}

// One turbo step on top of the stationary torque Ts; returns the torque.
double turboStep(Turbo &t, double Ts, double prevTrq, const tPTEngine_IF &IF, double dt, double idle)
{
    const double time = SimCore.Time;
    const double target = PowerTrain.PTControl_IF.GearBoxIn.Trq_DriveSrc_trg;
    // A wanted drive torque below 10 Nm counts as a torque interruption, such as a gear change
    // asks for; an unset target does not.
    const bool interruption = target != PT_NOTSET && target < 10;
    // Near idle the lag is switched off and the stationary torque passes through. With 800 rpm
    // idle this holds below 880 rpm. The sample is renewed here, so the first slope afterwards
    // does not reach back to before.
    if (IF.rotv < 1.1 * idle) {
        t.Phase = 3;
        t.lastLoad = IF.Load;
        t.lastTime = time;
        return Ts;
    }
    t.tInPhase += dt;
    // A sample is taken in every second cycle and once per point in time, so repeated calls at the
    // same time neither count twice nor divide by zero. Phases 0 to 2 advance or end on such
    // steps, apart from the reset near idle.
    const bool sample = time - t.lastTime > 1e-6 && (SimCore.CycleNo - (unsigned)SimCore.StartCycleNo) % 2 == 0;
    if (sample) {
        // Uses the pedal's load as it came in, not the filtered one: from 0.20 to 0.26 within
        // 0.002 s is a slope of 30 per second.
        t.Load_slope = (IF.Load - t.lastLoad) / (time - t.lastTime);
        t.lastLoad = IF.Load;
        t.lastTime = time;
    }
    // Enters the next phase from the torque last put out, so that the new phase begins without a
    // jump.
    auto advance = [&]() {
        t.Phase++;
        t.tInPhase = 0;
        t.startTrq = prevTrq;
    };
    const double w = IF.rotv, tp = t.tInPhase;
    double T = Ts;
    switch (t.Phase) {
    case 0:
        T = t.startTrq;
        if (sample) {
            // Releasing the pedal during the reaction time ends the lag at once.
            if (t.Load_slope < 0)
                t.Phase = 3;
            else if (tp >= LMEval(t.tPhase_0, w))
                advance();
        }
        break;
    case 1:
        T = LMEval(t.TrqGrad_1, w) * tp + t.startTrq;
        if (sample) {
            // Once the rise has caught up with the stationary torque the lag is over and the map
            // takes charge again.
            if (T > Ts) {
                T = Ts;
                t.Phase = 3;
            } else if (tp >= LMEval(t.tPhase_1, w)) {
                advance();
            }
        }
        break;
    case 2:
        // Starting at 150 Nm with a gradient of 200 Nm/s and a curvature of 400 Nm/s^2, the torque
        // after 0.1 s is 150 + 20 + 4 = 174 Nm.
        T = LMEval(t.Curvature_2, w) * tp * tp + LMEval(t.TrqGrad_2, w) * tp + t.startTrq;
        if (sample && T > Ts) {
            T = Ts;
            t.Phase = 3;
        }
        break;
    default: {
        T = Ts;
        // Notes the time when the interruption begins, not while it lasts.
        if (interruption && !t.interrupted)
            t.Time_active = time;
        t.interrupted = interruption;
        // For Time_lim after an interruption began, a fast pedal movement starts no new lag. With
        // a start at 12 s and a limit of 1 s the lag is possible again from 13 s.
        bool armed = t.Time_active <= 0 || time - t.Time_active >= t.Time_lim;
        // This step still returns the stationary torque; holding starts with the next one.
        if (sample && t.Load_slope >= t.PedalSlope && armed) {
            t.Phase = 0;
            t.tInPhase = 0;
            t.startTrq = prevTrq;
            t.interrupted = 0;
            t.Time_active = -1;
        }
        break;
    }
    }
    return T;
}

// Advances the manifold by one step from speed, load and the surroundings. It writes to i alone,
// so the order relative to the torque calculation is free.
void impStep(IMP &i, const tPTEngine_IF &IF, double dt)
{
    const double pEnv = Env.AirPressure * 1e5, tEnv = Env.Temperature;
    const double tIm = tEnv + i.Temp_off;
    if (!i.Dynamic) {
        i.relrho_im = LM2DEval(i.RelRho_im, IF.rotv, IF.Load);
        // Ideal gas: half the ambient density at 1e5 Pa and 290 K, with the manifold 5 K warmer,
        // gives 50862 Pa.
        i.pres_im = i.relrho_im * pEnv * tIm / tEnv;
        return;
    }
    double r = i.pres_im / pEnv;
    // Keeps the ratio at or below 1, where the root in the flow function has no negative argument.
    if (r > 1)
        r = 1 / r;
    i.psi = r >= kCritRatio ? std::sqrt(3.5 * (std::pow(r, 1.4285714285714286) - std::pow(r, 1.7142857142857144)))
                            : kPsiMax;
    i.alpha = LMEval(i.Alpha, IF.Load);
    i.dm_thr = std::sqrt(2 / (kRAir * tEnv)) * pEnv * i.alpha * i.Area_thr * i.psi;
    i.lambda = LM2DEval(i.Lambda, IF.rotv, i.pres_im);
    // Speed over 2 pi gives revolutions per second, which times the volume per revolution and the
    // reference density is a mass flow.
    i.dm_cyl = i.lambda * i.dispPerRev * IF.rotv / (2 * M_PI) * kRhoRef;
    i.dpres_im = (i.dm_thr - i.dm_cyl) * kRAir * tIm / i.Vol_im;
    // Plain forward integration: both flows were taken at the old pressure. The lower bound keeps
    // the pressure positive for the power function in the next step.
    i.pres_im = std::max(1e-8, i.pres_im + i.dpres_im * dt);
}

void fuelStep(Mapping &m, tPTEngine_IF &IF)
{
    // No fuel with the ignition off, below stall speed or during fuel cut-off, whatever the map
    // says.
    if (!IF.Ignition || IF.rotv < m.rotv_off || IF.FuelCutOff) {
        IF.FuelFlow = 0;
        m.be = 0;
        return;
    }
    if (m.fuelAbsolute) {
        // g/s to l/s: 1.5 g/s at a density of 0.75 kg/l are 0.002 l/s. The specific value is not
        // computed for an absolute map and reads 0.
        IF.FuelFlow = std::fabs(LM2DEval(m.fuelMap, IF.rotv, IF.Trq)) * 0.001 / m.FuelDensity;
        m.be = 0;
        return;
    }
    if (m.TrqDrag_be2Zero == 0) {
        m.be = LM2DEval(m.fuelMap, IF.rotv, IF.Trq);
    } else {
        // For negative torque the consumption at zero torque is faded out linearly until the drag
        // torque is reached: with -40 Nm drag, a torque of -10 Nm leaves 75 % and -40 Nm nothing.
        m.be = LM2DEval(m.fuelMap, IF.rotv, std::max(IF.Trq, 0.0));
        if (IF.Trq < 0)
            m.be *= 1 - IF.Trq / LM2DEval(m.trqMap, IF.rotv, 0);
    }
    // 250 g/kWh at 100 Nm and 200 rad/s (20 kW) are 5000 g/h, or 0.00185 l/s at 0.75 kg/l. The
    // absolute value keeps the flow positive when the torque is negative.
    IF.FuelFlow = std::fabs(m.be * IF.Trq * IF.rotv * 1e-6 / (3600 * m.FuelDensity));
}

int mapping_Calc(Mapping *m, tPTEngine_IF *IF, double dt)
{
    const double prevLoad = m->Load;
    // The torque of the previous step, read before it is overwritten below. The turbo lag
    // continues from it, so the record has to be kept between calls.
    const double prevTrq = IF->Trq;
    double demand = IF->Load;
    m->Load = IF->Load;
    // An empty tank lowers the demand to zero. While the ignition is on the filter still runs from
    // the previous load, so the torque dies away over the build-up time.
    if (IF->FuelLevel <= 0) { // empty tank
        m->Load = 0;
        demand = 0;
    }
    double T;
    // Ignition off gives a fixed drag torque and bypasses filter, turbo lag, air correction and
    // manifold.
    if (!IF->Ignition) {
        T = m->TrqKl15Off;
    } else {
        // Below the map's lowest speed the torque of that speed is used, and the fade at the end
        // takes care of standstill.
        const double x = std::max(IF->rotv, m->rotvLowest);
        const double span = m->tBuildUp + dt;
        // First-order lag in implicit form, which cannot overshoot however large dt is. With 0.099
        // s build-up and 1 ms steps, 1 % of the gap closes per step. When both times are zero the
        // demand is taken directly.
        m->Load = span > 0 ? prevLoad + (demand - prevLoad) * dt / span : demand;
        m->Load = std::clamp(m_FlushTiny(m->Load), 0.0, 1.0);
        const double Ts = LM2DEval(m->trqMap, x, m->Load);
        T = Ts;
        // A call without a time step skips the lag, since it could not move its phases.
        if (m->turbo.Active && dt > 0)
            T = turboStep(m->turbo, Ts, prevTrq, *IF, dt, m->rotv_idle);
        if (m->pwrCorr.Active) {
            PwrCorr &c = m->pwrCorr;
            // With 0.9 bar outside, a reference of 1013.25 hPa, cPres = 1 and the temperature at
            // its reference, the factor is 0.888.
            c.Fac = 1 / (std::pow(c.Pres_ref / (Env.AirPressure * 1e5), c.cPres) *
                         std::pow(Env.Temperature / c.Temp_ref, c.cTemp));
        }
        T *= m->pwrCorr.Fac;
        if (m->imp.Active)
            impStep(m->imp, *IF, dt);
    }
    // For backward rotation the sign is turned, so that drag still brakes: -80 Nm from the map
    // becomes +80 Nm. The last factor reduces the torque around zero speed.
    IF->Trq = (IF->rotv < 0 ? -1 : 1) * T * Fac4VelZero(IF->rotv, kFadeSpeed);
    IF->Inert = m->I;
    // Comes after the torque is set, because fuelStep reads it from the record. Without a fuel map
    // FuelFlow is not written.
    if (m->fuelMap != nullptr)
        fuelStep(*m, *IF);
    return 0;
}

} // namespace

// The kind's functions take a Mapping pointer, and onInstance adapts them to the untyped instance
// the slot stores. New needs no such adapter, as it has no instance yet.
extern "C" int Engine_Register_Mapping(void)
{
    return pt::registerComponentKind(ModelClass_PTEngine, "Mapping", 1, 1, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, mapping_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<mapping_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<mapping_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<mapping_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<mapping_ModelCheck>)});
}
