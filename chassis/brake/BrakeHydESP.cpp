// BrakeHydESP.cpp — set-up of the hydraulic system "HydESP": its parameters (converted from the
// data-set version 3 where needed), valve dynamics and maps, checks, the static characteristics it
// tabulates at New, its quantities, registration and the hook for an outside booster.
#include "BrakeHydESP.h"
#include "BrakePriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace esp;

// Builds a ready-to-run HydESP instance from a data set. espNew checks the vehicle, converts
// version 3 data, then lets the read functions fill the parts of the Instance through one shared
// Setup, which also records each map for later release. Errors are collected while reading and
// judged once at the end, so one attempt can report several of them. Only then does tabulate run
// the model itself to get the static pedal characteristics, which it hands on through the
// configuration and a global pointer. espCalc afterwards passes each step to calc, and espDelete
// moves the declared quantities to a placeholder before it frees the instance.
constexpr const char *kMapPrefix = "Brake.System HydESP";
constexpr int kStaticPoints = 100;
// Together with the step size below this gives each pedal position 2 s of model time to settle;
// creating an instance therefore costs 101 times 2000 calculation steps.
constexpr int kStaticSteps = 2000;
constexpr double kStaticDt = 0.001;

const char *const kWheelKey[nWheel] = {"fl", "fr", "rl", "rr"};
const char *const kWheelName[nWheel] = {"FL", "FR", "RL", "RR"};

// The set-up of one instance: the reader of its parameters and the maps it makes.
struct Setup {
    // References only: a Setup lives on the stack of espNew and must not outlast the instance and
    // the parameter reader.
    Instance &e;
    vqbrake::Params &P;
    // Fallbacks that espNew creates before any valve is read, because table2D and readValve hand
    // them out.
    tLinMap2D *normallyOpen = nullptr, *normallyClosed = nullptr;
    tLinMap *builtinRate = nullptr;

    // Puts the map under the ownership of the instance, so that freeInstance deletes it. Call it
    // once per map: a second entry would delete the map twice. Null passes through unrecorded.
    tLinMap *keep(tLinMap *m)
    {
        if (m != nullptr)
            e.maps.push_back(m);
        return m;
    }
    tLinMap2D *keep(tLinMap2D *m)
    {
        if (m != nullptr)
            e.maps2D.push_back(m);
        return m;
    }
    tLinMap *constant(double value, double x0, double x1)
    {
        const float x[2] = {(float)x0, (float)x1}, y[2] = {(float)value, (float)value};
        return keep(LMInit(x, y, 2, 1));
    }
    // Opening over pressure difference 0..200 bar and command 0..1, or a flow map of the same grid.
    tLinMap2D *grid2x2(double c0, double c1, double dp200c0, double dp200c1)
    {
        const float dp[2] = {0, 200}, cmd[2] = {0, 1};
        // The pressure difference runs fastest: both pressures at command 0, then both at command
        // 1. The normally open valve, called with (1, 0, 1, 0), becomes 1, 1, 0, 0, which is open
        // at command 0 and closed at command 1 whatever the pressure.
        const float z[4] = {(float)c0, (float)dp200c0, (float)c1, (float)dp200c1};
        return keep(LM2DInit(dp, 2, cmd, 2, z, 1, 1));
    }
    tLinMap *table1D(const std::string &key, double xScale = 1, double yScale = 1);
    tLinMap2D *table2D(const std::string &key, double scale);
    void readValve(const std::string &name, Solenoid &v, ValveDyn &d, tLinMap2D *transfer);
    void readValvePair(const char *shared, int first, int second, int base, tLinMap2D *transfer);
    void readCheck(const std::string &name, CheckValve &c, bool required);
};

// A two-column table (x, y) as a linear map, or null when missing; a map that cannot be made is
// reported.
tLinMap *Setup::table1D(const std::string &key, double xScale, double yScale)
{
    // The table comes column by column: x values first, then the y values from index rows on.
    std::vector<double> t;
    int rows = 0;
    // A missing key is not reported here, so a caller that needs the table has to check for null.
    if (!P.tableOpt2(key, 2, t, rows))
        return nullptr;
    std::vector<float> x((size_t)rows), y((size_t)rows);
    for (int r = 0; r < rows; r++) {
        x[(size_t)r] = (float)(t[(size_t)r] * xScale);
        y[(size_t)r] = (float)(t[(size_t)(rows + r)] * yScale);
    }
    tLinMap *m = rows > 0 ? LMInit(x.data(), y.data(), rows, 0) : nullptr;
    if (m == nullptr)
        P.error("%s: Can't create mapping, key '%s'", kMapPrefix, key.c_str());
    return keep(m);
}

// A three-column table (x1, x2, value) with rows grouped by x1 as a 2D map; on any fault the
// normally open transfer.
tLinMap2D *Setup::table2D(const std::string &key, double scale)
{
    std::vector<double> t;
    int rows = 0;
    if (!P.tableOpt2(key, 3, t, rows) || rows == 0) {
        P.error("Brake: Bad transfer mapping (1), key '%s'", key.c_str());
        return normallyOpen;
    }
    auto x1 = [&](int r) { return t[(size_t)r]; };
    auto x2 = [&](int r) { return t[(size_t)(rows + r)]; };
    auto z = [&](int r) { return t[(size_t)(2 * rows + r)]; };
    // The first run of equal x1 values sets the group length. With x1 = 0 0 0 1000 1000 1000 it is
    // n2 = 3, and the six rows make n1 = 2 groups.
    int n2 = 0;
    while (n2 < rows && x1(n2) == x1(0))
        n2++;
    for (int r = 1; r < rows; r++) {
        if (x1(r) < x1(r - 1)) {
            P.error("%s: 1st column values are not in a rising order, key %s, line %d", kMapPrefix, key.c_str(), r + 1);
            return normallyOpen;
        }
        // The first row of a group is skipped, since x2 starts again from its lowest value there.
        if (r % n2 != 0 && x2(r) < x2(r - 1)) {
            P.error("%s: 2nd column values are not in a rising order, key %s, line %d", kMapPrefix, key.c_str(), r + 1);
            return normallyOpen;
        }
    }
    // Must stand before the copy loop, which indexes whole groups of n2 rows.
    if (n2 < 2 || rows % n2 != 0 || rows / n2 < 2) {
        P.error("%s: Points (x y) not rectangular or incomplete mapping (min 2x2), key %s", kMapPrefix, key.c_str());
        return normallyOpen;
    }
    const int n1 = rows / n2;
    std::vector<float> a1((size_t)n1), a2((size_t)n2), v((size_t)rows);
    for (int g = 0; g < n1; g++) {
        a1[(size_t)g] = (float)x1(g * n2);
        for (int j = 0; j < n2; j++) {
            const int r = g * n2 + j;
            // Compared exactly, so the x2 values have to be repeated identically in each group.
            if (x1(r) != x1(g * n2) || x2(r) != x2(j)) {
                P.error("%s: Points (x y) not rectangular, key %s, line %d", kMapPrefix, key.c_str(), r + 1);
                return normallyOpen;
            }
            // Transposes the rows: the table varies x2 fastest, the map wants x1 fastest, as in
            // grid2x2.
            v[(size_t)(g + j * n1)] = (float)(z(r) * scale);
        }
    }
    for (int j = 0; j < n2; j++)
        a2[(size_t)j] = (float)x2(j);
    tLinMap2D *m = LM2DInit(a1.data(), n1, a2.data(), n2, v.data(), 0, 0);
    if (m == nullptr) {
        P.error("%s: Can't create mapping, key '%s'", kMapPrefix, key.c_str());
        return normallyOpen;
    }
    return keep(m);
}

// Fills one valve and its dynamics record. The defaults come first and are replaced only by tables
// that proved usable. The valve keeps a pointer to d, so d must stay at its address as long as the
// valve is used.
void Setup::readValve(const std::string &name, Solenoid &v, ValveDyn &d, tLinMap2D *transfer)
{
    d.transfer = transfer;
    d.openRate = d.closeRate = builtinRate;
    const std::string dtKey = name + ".deltaT.mapping";
    std::vector<double> t;
    int rows = 0;
    if (P.tableOpt2(dtKey, 3, t, rows) && rows > 0) {
        // Columns are pressure difference, opening time and closing time. The times are stored as
        // rates: 0.004 becomes 250, and the built-in rate of 2000 stands for a time of 0.0005.
        std::vector<float> dp((size_t)rows), open((size_t)rows), close((size_t)rows);
        bool valid = true;
        for (int r = 0; r < rows && valid; r++) {
            const double tOpen = t[(size_t)(rows + r)], tClose = t[(size_t)(2 * rows + r)];
            // Written as a negation so that a NaN is refused as well; the reciprocal below needs a
            // positive time.
            if (!(tOpen > 0)) {
                P.error("Brake: Valve dynamics deltaT open <= 0, key '%s'", dtKey.c_str());
                valid = false;
            } else if (!(tClose > 0)) {
                P.error("Brake: Valve dynamics deltaT close <= 0, key '%s'", dtKey.c_str());
                valid = false;
            }
            dp[(size_t)r] = (float)t[(size_t)r];
            open[(size_t)r] = (float)(1 / tOpen);
            close[(size_t)r] = (float)(1 / tClose);
        }
        if (valid) {
            tLinMap *o = keep(LMInit(dp.data(), open.data(), rows, 0));
            tLinMap *c = keep(LMInit(dp.data(), close.data(), rows, 0));
            // Both rates are replaced together or not at all, so a valve does not mix its own
            // opening rate with the built-in closing rate.
            if (o != nullptr && c != nullptr) {
                d.openRate = o;
                d.closeRate = c;
            } else {
                P.error("%s: Can't create mapping, key '%s'", kMapPrefix, dtKey.c_str());
            }
        }
    }
    const std::string trKey = name + ".transfer.mapping";
    if (P.has(trKey))
        d.transfer = table2D(trKey, 1);

    v = Solenoid{};
    v.dyn = &d;
    const double gr = P.opt(name + ".qOriGr", 0);
    // A non-zero qOriGr selects the two-stage valve, which starts on its large orifice. Otherwise
    // qOri is mandatory. The factor 1e-6 turns cm^3/s into m^3/s.
    if (gr != 0) {
        v.state = Stage_Large;
        v.qOriGr = gr * 1e-6;
        v.qOriSm = P.opt(name + ".qOriSm", 0) * 1e-6;
        v.pSm2Gr = P.opt(name + ".pSm2Gr", 0);
        v.pGr2Sm = P.opt(name + ".pGr2Sm", 0);
    } else {
        v.state = Stage_Single;
        v.qOriGr = P.req(name + ".qOri") * 1e-6;
    }
    const std::string piKey = name + ".qPi";
    const double qPi = P.opt(piKey, 0);
    if (qPi > 0) {
        v.qPi = qPi * 1e-6;
    } else {
        P.warn("Brake: Invalid Value for %s (%f)", piKey.c_str(), qPi);
        v.qPi = 1;
    }
    v.qPiRef = v.qPi;
}

// A valve pair of one axle under a shared name ("Inlet_f") when its orifice is given, else under
// the names of the two wheels; the pair then shares one dynamics record.
void Setup::readValvePair(const char *shared, int first, int second, int base, tLinMap2D *transfer)
{
    const std::string name = shared;
    // The shared name wins: once it has an orifice, the keys of the single wheels are not read.
    if (P.has(name + ".qOri") || P.has(name + ".qOriGr")) {
        readValve(name, e.valve[base + first], e.dyn[base + first], transfer);
        // Copies the dyn pointer too, so both valves refer to the record at base + first, and a
        // change to it acts on both.
        e.valve[base + second] = e.valve[base + first];
        return;
    }
    // Skips the axle letter of the wheel key: "Inlet_f" and "fl" give "Inlet_fl".
    readValve(name + (kWheelKey[first] + 1), e.valve[base + first], e.dyn[base + first], transfer);
    readValve(name + (kWheelKey[second] + 1), e.valve[base + second], e.dyn[base + second], transfer);
}

// With required unset, a missing orifice silently becomes 0; readChecks uses that after it has
// reported the missing key itself.
void Setup::readCheck(const std::string &name, CheckValve &c, bool required)
{
    c = CheckValve{};
    c.qOri = (required ? P.req(name + ".qOri") : P.opt(name + ".qOri", 0)) * 1e-6;
    const double pipe = P.opt(name + ".qPipe", 0) * 1e-6;
    c.qPi = c.qPiRef = pipe > 0 ? pipe : 1;
}

// Version 3 data sets: two-column transfers (command, opening) become three-column ones without a
// pressure dependence; the keys of two-stage valves are not supported there.
void convertVersion3(vqbrake::Params &P)
{
    static const char *const names[] = {"Inlet_f",   "Inlet_fl",  "Inlet_fr",  "Inlet_r",   "Inlet_rl",
                                        "Inlet_rr",  "Outlet_f",  "Outlet_fl", "Outlet_fr", "Outlet_r",
                                        "Outlet_rl", "Outlet_rr", "SV",        "PV"};
    for (const char *n : names) {
        const std::string name = n;
        const std::string kind = P.str(name + ".transfer.mapping.Kind", "");
        // Transfers of another kind are left as they stand in the data set.
        if (kind != "Standard" && !kind.empty())
            continue;
        const std::string key = name + ".transfer.mapping";
        std::vector<double> t;
        int rows = 0;
        if (P.tableOpt2(key, 2, t, rows) && rows > 0) {
            std::vector<std::string> lines;
            char buf[128];
            // Writes the curve twice, for 0 and 1000 bar. The rows (0, 1) and (1, 0) become 0 0 1,
            // 0 1 0, 1000 0 1 and 1000 1 0, which table2D accepts as a 2x2 grid.
            for (double dp : {0.0, 1000.0})
                for (int r = 0; r < rows; r++) {
                    snprintf(buf, sizeof buf, "%f %f %f", dp, t[(size_t)r], t[(size_t)(rows + r)]);
                    lines.emplace_back(buf);
                }
            // Collected only after the last line was added: a growing vector moves its strings,
            // which could leave earlier pointers dangling. The list ends with a null pointer.
            std::vector<const char *> ptrs;
            for (const std::string &l : lines)
                ptrs.push_back(l.c_str());
            ptrs.push_back(nullptr);
            if (InfoSetTxt(P.inf(), key.c_str(), ptrs.data()) != 0) {
                P.error("Brake: Bad transfer mapping (2), key '%s'", n);
                return;
            }
        } else if (!kind.empty()) {
            P.error("Brake: Missing key '%s'", n);
            return;
        }
    }
    for (const char *n : names)
        for (const char *suffix : {".qOriGr", ".qOriSm", ".pSm2Gr", ".pGr2Sm"}) {
            const std::string key = std::string(n) + suffix;
            if (P.has(key)) {
                // With the key gone, readValve sees no large orifice and reads the valve as a
                // single-stage one.
                InfoDelKey(P.inf(), key.c_str());
                P.warn("Brake: Unsupported in model 'HydESP' version 3, key '%s'", key.c_str());
            }
        }
}

// Needs the area and spring forces of the master cylinder, so it has to run after espNew has set
// them. An empty type or "none" leaves the default Booster.
void readBooster(Setup &s)
{
    vqbrake::Params &P = s.P;
    Booster &b = s.e.boo;
    const MasterCyl &m = s.e.mc;
    const std::string type = P.str("Boo.type", "");
    b = Booster{};
    if (type.empty() || type == "none")
        return;
    if (type == "external") {
        if (outsideBooster == nullptr) {
            P.error("Brake: No external booster model available");
            return;
        }
        b.type = Boo_External;
        // The hook is copied into the instance, so installing another one later affects only
        // instances created after that.
        b.fn = outsideBooster;
        b.data = outsideBoosterData;
        return;
    }
    const int kind = type == "Mechanical"         ? Boo_Mechanical
                     : type == "TargetPressure"   ? Boo_TargetPressure
                     : type == "PressureGradient" ? Boo_PressureGradient
                                                  : Boo_None;
    if (kind == Boo_None) {
        P.error("Brake: Bad booster model selected; using standard model");
        return;
    }
    // Converts a pressure in the master cylinder to a piston force: 5 cm^2 are 5e-4 m^2, which
    // makes 50 N per bar.
    const double AA = m.A * 1e5; // N per bar
    double a = P.req("Boo.ampli");
    if (!(a > 0)) {
        P.warn("Boo.ampli <= 0. Must be positive");
        a = 1;
    }
    double a1 = P.opt("Boo.ampliOpt", a);
    if (!(a1 > 0)) {
        P.warn("Boo.ampliOpt < 0. Must be positive, Optional Booster Parameters will be ignored");
        a1 = a;
    }
    const double r = P.req("Boo.runOut");
    const double r1 = P.opt("Boo.runOutOpt", r);
    // The optional amplification counts only together with a differing runOutOpt; without it both
    // stages use a.
    bool twoStage = r1 != r;
    if (twoStage && (r < r1 || !(r1 > 0))) {
        P.warn("Boo.runOutOpt must be positive and lower then Boo.runOut, Optional Booster Parameters will be ignored");
        twoStage = false;
    }
    b.a = a;
    // Corner points of the input-output line. With AA 50, Lb 100, a 5, a1 10, r 80 and r1 20, the
    // first stage ends at 110 N in and 1100 N out, the second at 710 N in and 4100 N out. With one
    // stage the run-out is also at 4100 N, but needs 820 N.
    if (twoStage) {
        b.a1 = a1;
        b.F1_in = (r1 * AA + m.Lb) / a1;
        b.F1_out = a1 * b.F1_in;
        b.Fr_in = b.F1_in + (r - r1) * AA / a;
        b.Fr_out = (r - r1) * AA + a1 * b.F1_in;
    } else {
        b.a1 = a;
        b.F1_in = b.Fr_in = (r * AA + m.Lb) / a;
        b.F1_out = b.Fr_out = r * AA + m.Lb;
    }
    b.L = m.L;
    b.type = kind;
    if (kind == Boo_TargetPressure) {
        b.delay = P.req("Boo.delay");
        // Turns the signal into a force through the pressure it asks for.
        b.G = P.req("Boo.sign2press") * AA;
        b.relF = P.req("Boo.relF");
        const double t63 = P.req("Boo.63Prcnt");
        // Guards the division; the fallback 0.1 corresponds to a value of 10.
        if (t63 > 0) {
            b.k = 1 / t63;
        } else {
            P.warn("Boo.63Prcnt must be > 0");
            b.k = 0.1;
        }
    } else if (kind == Boo_PressureGradient) {
        b.F_max = P.req("Boo.pMax") * AA + m.L;
        // Without its rate map the active boost would have nothing to follow.
        if (P.has("Boo.pGrad.mapping"))
            b.rateMap = s.table1D("Boo.pGrad.mapping");
        else
            P.error("Brake: Missing key 'Boo.pGrad.mapping' for booster type 'PressureGradient'");
        // Takes back the type set above, so calc does not meet this booster type with a null rate
        // map.
        if (b.rateMap == nullptr)
            b.type = Boo_None;
    }
}

// For area and rBrake a key of the whole axle goes before the keys of its two wheels. Areas are
// given in cm^2 and kept in m^2, while rBrake is taken as it is.
void readPistons(Setup &s)
{
    vqbrake::Params &P = s.P;
    for (const char *axle : {"f", "r"}) {
        const int first = axle[0] == 'f' ? FL : RL;
        for (const char *what : {"area", "rBrake"}) {
            const double scale = std::strcmp(what, "area") == 0 ? 1e-4 : 1;
            const std::string shared = std::string("Pist_") + axle + "." + what;
            for (int w = first; w < first + 2; w++) {
                double value = 0;
                if (P.has(shared)) {
                    value = P.req(shared);
                } else {
                    const std::string key = std::string("Pist_") + kWheelKey[w] + "." + what;
                    if (P.has(key))
                        value = P.req(key);
                    else
                        P.error("Brake: No '%s' found", key.c_str());
                }
                (what[0] == 'a' ? s.e.whl[w].area : s.e.whl[w].rBrake) = value * scale;
            }
        }
    }
    for (int w = 0; w < nWheel; w++) {
        const std::string base = std::string("Pist_") + kWheelKey[w];
        // A constant ratio goes before a table. With neither, or with a table that cannot be made,
        // the wheel keeps the default map espNew has already assigned.
        if (P.has(base + ".ratio")) {
            s.e.whl[w].ratio = s.constant(P.req(base + ".ratio"), 0, 200);
        } else if (P.has(base + ".mapping")) {
            if (tLinMap *m = s.table1D(base + ".mapping"))
                s.e.whl[w].ratio = m;
        }
    }
}

void readCylinders(Setup &s)
{
    vqbrake::Params &P = s.P;
    for (int w = 0; w < nWheel; w++) {
        const bool front = w < RL;
        const std::string shared = front ? "Cyl_f.pv.mapping" : "Cyl_r.pv.mapping";
        // The right wheel borrows the map of the left one read just before. It is registered once
        // and so deleted once. If the left wheel failed, the null is copied too, and the
        // completeness check in espNew stops the set-up.
        if (P.has(shared) && (w == FR || w == RR)) {
            s.e.whl[w].pv = s.e.whl[w - 1].pv;
            continue;
        }
        const std::string key = P.has(shared) ? shared : std::string("Cyl_") + kWheelKey[w] + ".pv.mapping";
        std::vector<double> t;
        int rows = 0;
        if (!P.tableOpt2(key, 2, t, rows)) {
            P.error("Brake: Reading parameters, key '%s'", key.c_str());
            return;
        }
        if (rows < 2) {
            P.error("Brake: Too few points, key '%s'", key.c_str());
            continue;
        }
        // An empty cylinder must be without pressure: column 1 is the pressure, column 2 the
        // volume.
        if (t[0] != 0 || t[(size_t)rows] != 0) {
            P.error("Brake: First row has to be all zero, key '%s'", key.c_str());
            continue;
        }
        bool monotonic = true;
        for (int r = 1; r < rows; r++)
            monotonic = monotonic && t[(size_t)r] != t[(size_t)(r - 1)];
        if (!monotonic) {
            P.error("Brake: Pressure values must increase strictly monotonic, key '%s'", key.c_str());
            continue;
        }
        // The map is the inverse of the table, from volume to pressure, which is why the columns
        // change places. A row "10 0.5" (bar, cm^3) becomes x = 5e-7 m^3 and y = 10 bar.
        std::vector<float> vol((size_t)rows), p((size_t)rows);
        for (int r = 0; r < rows; r++) {
            p[(size_t)r] = (float)t[(size_t)r];
            vol[(size_t)r] = (float)(t[(size_t)(rows + r)] * 1e-6);
        }
        s.e.whl[w].pv = s.keep(LMInit(vol.data(), p.data(), rows, 0));
        if (s.e.whl[w].pv == nullptr)
            P.error("Brake: Bad characteristic (check values), key '%s'", key.c_str());
    }
}

void readPump(Setup &s)
{
    vqbrake::Params &P = s.P;
    Pump &p = s.e.pump;
    const double qMax = P.opt("Pump.qMax", -1) * 1e-6;
    // Without Pump.qMax the default of -1 leads to the flow table. With it, the flow is zero at
    // speed 0 and falls linearly with pressure at speed 1: 10 cm^3/s and a loss of 0.01 per bar
    // leave 8 cm^3/s at 200 bar.
    if (qMax > 0) {
        const double cLoss = P.req("Pump.cLoss") * 1e-6;
        p.qMax = qMax;
        p.map = s.grid2x2(0, qMax, 0, qMax - 200 * cLoss);
    } else {
        p.map = s.table2D("Pump.Flow.mapping", 1e-6);
        // Takes the largest flow from the map at zero pressure rise and a second argument far
        // beyond a relative speed of 1.
        p.qMax = LM2DEval(p.map, 0, 1e9);
    }
    const double full = P.req("Pump.Full"), zero = P.req("Pump.Zero");
    // The fallback rate only avoids a division by zero; the errors below still report the bad
    // times.
    p.rateFull = full > 0 ? 1 / full : 1000000;
    p.rateZero = zero > 0 ? 1 / zero : 1000000;
    if (!(full > 0))
        P.error("Brake: Pump.Full must be greater than zero");
    if (!(zero > 0))
        P.error("Brake: Pump.Zero must be greater than zero");
    p.pEdge = P.req("Pump.pEdge");
    p.p63 = P.req("Pump.p63Prcnt");
    if (!(p.pEdge < p.p63))
        P.error("Brake: Pump.p63Prcnt must be superior to Pump.pEdge");
    p.genVmax = P.opt("Pump.genVmax", 8);
}

// The accumulator and stiffness values are read once and copied into both circuits, so each
// circuit has its own pressure and volume states afterwards.
void readAccumulators(Setup &s)
{
    vqbrake::Params &P = s.P;
    Accumulator a;
    a.vMax = P.req("LPA.vMax") * 1e-6;
    a.pMin = P.req("LPA.pMin");
    a.pMax = P.req("LPA.pMax");
    if (a.pMax > a.pMin) {
        // The line reaches pMin at the tiny volume V0 and pMax at vMax. With pMin 2, pMax 5 and 3
        // cm^3, V0 is 2e-8 m^3 and the slope 3 / 2.98e-6, about 1.007e6 bar per m^3. The fallback
        // below is the same formula with 2 and 5 bar.
        a.V0 = 1e-8 * a.pMin;
        a.slope = (a.pMax - a.pMin) / (a.vMax - a.V0);
    } else {
        P.error("Brake: LPA.pMin must be lower than LPA.pMax");
        a.pMin = 2;
        a.pMax = 5;
        a.V0 = 2e-8;
        a.slope = 3 / (a.vMax - 2e-8);
    }
    // Given per cm^3 and kept per m^3, hence the factor 1e6 instead of 1e-6.
    const double supp = P.req("SuppL.dp2dv") * 1e6, att = P.req("Att.dp2dv") * 1e6;
    for (Circuit &c : s.e.circ) {
        c.lpa = a;
        c.supp.dp2dv = supp;
        c.att.dp2dv = att;
    }
}

void readChecks(Setup &s)
{
    vqbrake::Params &P = s.P;
    s.e.pOpen = P.req("PLim.pOpen");
    s.e.pOpenGrad = P.opt("PLim.pOpenGrad", 0);
    // Both circuits read the same keys but get their own records.
    for (int c = 0; c < 2; c++) {
        s.readCheck("PLim", s.e.plim[c], true);
        s.readCheck("LPAcheckV", s.e.lpaCheck[c], true);
        s.readCheck("PVcheckV", s.e.pvCheck[c], true);
    }
    for (const char *axle : {"f", "r"}) {
        const int first = axle[0] == 'f' ? FL : RL;
        const std::string shared = std::string("InCheckV_") + axle;
        for (int w = first; w < first + 2; w++) {
            if (P.has(shared + ".qOri")) {
                s.readCheck(shared, s.e.inCheck[w], true);
                continue;
            }
            const std::string name = std::string("InCheckV_") + kWheelKey[w];
            if (!P.has(name + ".qOri"))
                P.error("Brake: No '%s.qOri' found", name.c_str());
            // Passed as not required because the missing orifice was reported just above;
            // otherwise it would be reported twice.
            s.readCheck(name, s.e.inCheck[w], false);
        }
    }
}

void readFluid(Setup &s)
{
    vqbrake::Params &P = s.P;
    // The reference temperature switches the whole fluid block: without it the other fluid keys
    // are not read and the defaults of Fluid stay.
    if (!P.has("Fluid.Ref.Temp"))
        return;
    Fluid &f = s.e.fluid;
    f.TRef = P.opt("Fluid.Ref.Temp", 0);
    double nu1 = P.req("Fluid.P1.nue"), T1 = P.req("Fluid.P1.Temp");
    double nu2 = P.req("Fluid.P2.nue"), T2 = P.req("Fluid.P2.Temp");
    bool fallback = false;
    // Two equal temperatures would make the slope below a division by zero.
    if (T1 == T2) {
        P.error("Brake: Fluid.P1.Temp must be != Fluid.P2.Temp ");
        fallback = true;
    } else if (T1 < 0 || T2 < 0) {
        P.error("Brake: Fluid.Px.Temp must be > 0 (unit [K]) ");
        fallback = true;
    } else if (!(nu1 > 1) || !(nu2 > 1)) {
        // log10(log10(nu)) has no value for these.
        P.error("Brake: Fluid.Px.nue must be > 1");
        fallback = true;
    } else if (T1 < 213 || T2 < 213) {
        P.warn("Brake: Fluid.Px.Temp is very low (Attention: unit [K] requested)");
    }
    // All four values are replaced together, since a single replaced value need not fit the other
    // point.
    if (fallback) {
        T1 = 233;
        nu1 = 1800;
        T2 = 373;
        nu2 = 1.5;
    }
    // The viscosity curve is a straight line of log10(log10(nu)) over the temperature, laid
    // through the two points. For the fallback points B is about -0.00905 and A about 2.621, which
    // gives a viscosity of about 8.6 at 293 K.
    const double l1 = std::log10(std::log10(nu1)), l2 = std::log10(std::log10(nu2));
    f.B = (l2 - l1) / (T2 - T1);
    f.A = l1 - f.B * T1;
    f.nuRef = std::pow(10.0, std::pow(10.0, f.A + f.B * f.TRef));
    f.T = f.TRef;
}

// Steady states at 100 pedal positions, each from the states the previous one left; the run then
// starts from the states after the pedal was released again.
void tabulate(Instance &e, tHydBrake_CfgIF *cfg)
{
    tHydBrakeSystem_IF s{};
    s.BooSignal = 1;
    float pedal[kStaticPoints], pMC[kStaticPoints], trq[nWheel][kStaticPoints];
    double ped = 0;
    // The step is 1/99, so that 100 points run from 0 to 1 inclusive.
    for (int k = 0; k < kStaticPoints; k++, ped += 0.010101010101010102) {
        s.Pedal = ped;
        for (int n = 0; n < kStaticSteps; n++)
            calc(e, s, kStaticDt);
        pedal[k] = (float)ped;
        pMC[k] = (float)s.pMC;
        for (int w = 0; w < e.nWheels; w++)
            trq[w][k] = (float)s.Trq_WB[w];
    }
    // The instance owns the maps; the configuration gets plain pointers, which the brake control
    // unit may use only while this instance exists.
    for (int w = 0; w < e.nWheels; w++) {
        e.Trq_stat[w] = LMInit(pedal, trq[w], kStaticPoints, 1);
        if (e.Trq_stat[w] != nullptr)
            e.maps.push_back(e.Trq_stat[w]);
        cfg->Trq_stat[w] = e.Trq_stat[w];
    }
    e.Ped2pMC = LMInit(pedal, pMC, kStaticPoints, 1);
    if (e.Ped2pMC != nullptr)
        e.maps.push_back(e.Ped2pMC);
    // The global holds one map, so with several instances the last one created is seen.
    Brake_HydSys_Ped2pMC = e.Ped2pMC;
    s.Pedal = 0;
    for (int n = 0; n < kStaticSteps; n++)
        calc(e, s, kStaticDt);
}

void freeInstance(Instance *e)
{
    // Compared first, because the global may meanwhile belong to another instance.
    if (Brake_HydSys_Ped2pMC == e->Ped2pMC)
        Brake_HydSys_Ped2pMC = nullptr; // the hook must not outlive its map
    for (tLinMap *m : e->maps)
        LMDelete(m);
    for (tLinMap2D *m : e->maps2D)
        LM2DDelete(m);
    delete e;
}

// Null means rejected. Checks that need no instance come first, so up to there nothing has to be
// freed; later failures go through freeInstance.
void *espNew(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    vqbrake::Params P(inf);
    int version = 0;
    // Accepts the data-set versions 3 to 4; the version decides below whether the data are
    // converted.
    const char *kindName = SimCore_GetKindInfo(inf, ModelClass_HydBrakeSystem, kindKey, 3, 4, &version);
    if (kindName == nullptr)
        return nullptr;
    const std::string kind = kindName;
    if (cfg->nWheels > nWheel) {
        LogErrF(EC_Init, "%s '%s' supports only 2-Axle-Vehicle", "Brake.System", kind.c_str());
        return nullptr;
    }
    if (cfg->BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Wrong Brake kind '%s', 'HydESP' can only be used with 'HydBrake'", "Brake.System",
                cfg->KindName != nullptr ? cfg->KindName : "");
        return nullptr;
    }
    Vehicle.Cfg.HasESP = 1;
    auto *e = new Instance{};
    e->nWheels = vqbrake::wheelCount(cfg->nWheels);
    Setup s{*e, P};
    // These maps come before any reading: the valve and table functions return them as defaults,
    // and the ratio map serves wheels without their own.
    s.normallyOpen = s.grid2x2(1, 0, 1, 0);
    s.normallyClosed = s.grid2x2(0, 1, 0, 1);
    s.builtinRate = s.constant(2000, 0, 200);
    tLinMap *defaultRatio = s.constant(0.8, 0, 200);
    for (WheelBrake &w : e->whl)
        w.ratio = defaultRatio;

    // Rewrites the data set in place, so it has to run before the valves are read.
    if (version == 3)
        convertVersion3(P);

    double park[nWheel];
    int parkRows = 0;
    if (P.tableOpt("Park.Torque_max", park, e->nWheels, 1, &parkRows) == 0)
        for (int w = 0; w < parkRows; w++)
            e->ParkTrqMax[w] = park[w];
    // Covers a missing table as well as a short one. In a short table the wheels it does list
    // still get their values.
    if (parkRows != e->nWheels)
        P.warn("%s '%s' missing key 'Park.Torque_max', using default values for park brake. Please edit your brake "
               "parameter file!",
               "Brake.System", kind.c_str());

    const std::string circuits = P.str("CircuitConfig", "X");
    if (circuits != "X" && circuits != "II")
        P.error("%s: Bad kind of brake circuit configuration", "Brake.System");
    // "II" puts the front axle on circuit 0 and the rear axle on circuit 1. "X" pairs the
    // diagonals: front right with rear left, front left with rear right. RR is in circuit 1 either
    // way.
    const bool ii = circuits == "II";
    e->circ[0].wheel[0] = ii ? FL : FR;
    e->circ[0].wheel[1] = ii ? FR : RL;
    e->circ[1].wheel[0] = ii ? RL : FL;
    e->circ[1].wheel[1] = RR;

    MasterCyl &m = e->mc;
    // cm^2 to m^2; the fallback is 5 cm^2. The area must be positive, as its reciprocal and the
    // booster forces are built on it.
    m.A = P.req("MC.area") * 1e-4;
    if (!(m.A > 0)) {
        P.error("%s: Master cylinder piston area <= 0", "Brake.System");
        m.A = 5e-4;
    }
    m.invA = 1 / m.A;
    m.xb = P.req("MC.xCompBore") * 0.001;
    m.c = P.req("MC.springConst");
    m.L = P.req("MC.springLoad");
    // Spring force once the piston has passed the compensating bore: with 50 N preload, 1 mm
    // travel and 2000 N/m it is 52 N.
    m.Lb = m.xb > 0 ? m.L + m.xb * m.c : m.L;
    // The key without prefix goes first, then the one with "Brake.", then 300; a negative value
    // counts as 0.
    const double pedalFrc = P.opt("Pedal2PedalFrc", P.opt("Brake.Pedal2PedalFrc", 300));
    e->Pedal2PedalFrc = pedalFrc < 0 ? 0 : pedalFrc;
    e->PedalRatio = P.req("Pedal.ratio");

    readBooster(s);
    readPistons(s);
    readCylinders(s);
    readPump(s);
    readAccumulators(s);
    s.readValvePair("Inlet_f", FL, FR, V_Inlet, s.normallyOpen);
    s.readValvePair("Inlet_r", RL, RR, V_Inlet, s.normallyOpen);
    s.readValvePair("Outlet_f", FL, FR, V_Outlet, s.normallyClosed);
    s.readValvePair("Outlet_r", RL, RR, V_Outlet, s.normallyClosed);
    s.readValve("PV", e->valve[V_PV], e->dyn[V_PV], s.normallyOpen);
    // Both circuits share the data and, through the copied pointer, the dynamics record of the
    // first valve. SV below does the same.
    e->valve[V_PV + 1] = e->valve[V_PV];
    s.readValve("SV", e->valve[V_SV], e->dyn[V_SV], s.normallyClosed);
    e->valve[V_SV + 1] = e->valve[V_SV];
    readChecks(s);
    readFluid(s);

    // Every wheel needs its cylinder; a data set without one has failed already.
    bool complete = true;
    for (const WheelBrake &w : e->whl)
        complete = complete && w.pv != nullptr;
    // Must stand before tabulate, which runs the model and would use the missing cylinder maps.
    if (P.failedOrLogged() || !complete) {
        freeInstance(e);
        return nullptr;
    }
    tabulate(*e, cfg);
    return e;
}

int espCalc(void *instance, tHydBrakeSystem_IF *IF, double dt)
{
    calc(*static_cast<Instance *>(instance), *IF, dt);
    return 0;
}

// Registers addresses inside e, so e must stay in place until its quantities are declared again
// elsewhere. The names carry no instance part, which lets espDelete point the same quantities at
// its placeholder.
void declare(Instance &e)
{
    tDDefPrefix *p = DDefaultCreate("Brake.Hyd.Sys.ESP.");
    char name[40];
    DDefMeaning("speed of the ESP's return pump, relative");
    DDefDouble(p, "nPump", "", &e.pump.nPump, DVA_None);
    DDefMeaning("output force of the brake booster on the master cylinder");
    DDefDouble(p, "Booster.F", "N", &e.mc.Fout, DVA_None);
    // Pairs each volume's name with its pressure and fluid volume, so that the two loops below
    // list the volumes in the same order.
    struct Vol {
        const char *name;
        double *p, *V;
    };
    const Vol vols[] = {{"LPA_0", &e.circ[0].lpa.p, &e.circ[0].lpa.V},
                        {"LPA_1", &e.circ[1].lpa.p, &e.circ[1].lpa.V},
                        {"Att_0", &e.circ[0].att.p, &e.circ[0].att.V},
                        {"Att_1", &e.circ[1].att.p, &e.circ[1].att.V},
                        {"SuppL_0", &e.circ[0].supp.p, &e.circ[0].supp.V},
                        {"SuppL_1", &e.circ[1].supp.p, &e.circ[1].supp.V},
                        {"Cyl_FL", &e.whl[FL].p, &e.whl[FL].V},
                        {"Cyl_FR", &e.whl[FR].p, &e.whl[FR].V},
                        {"Cyl_RL", &e.whl[RL].p, &e.whl[RL].V},
                        {"Cyl_RR", &e.whl[RR].p, &e.whl[RR].V}};
    for (const Vol &v : vols) {
        DDefMeaning("pressure in the volume (low-pressure accumulator, attenuator, supply line, wheel cylinder)");
        snprintf(name, sizeof name, "%s.p", v.name);
        DDefDouble(p, name, "bar", v.p, DVA_None);
    }
    for (const Vol &v : vols) {
        DDefMeaning("fluid volume in it");
        snprintf(name, sizeof name, "%s.v", v.name);
        DDefDouble(p, name, "m^3", v.V, DVA_None);
    }
    // Solenoid valves in the order of their positions, by their quantity names.
    const char *const alphaNames[nSolenoid] = {"In_FL",  "In_FR",  "In_RL", "In_RR", "Out_FL", "Out_FR",
                                               "Out_RL", "Out_RR", "PV_0",  "PV_1",  "SV_0",   "SV_1"};
    for (int k = 0; k < nSolenoid; k++) {
        DDefMeaning("opening of the solenoid valve, 0..1");
        snprintf(name, sizeof name, "%s.alpha", alphaNames[k]);
        DDefDouble(p, name, "", &e.valve[k].alpha, DVA_None);
    }
    for (int k = 0; k < nSolenoid; k++) {
        DDefMeaning("orifice stage of the solenoid valve: 0 single orifice, 1 large orifice, 2 small orifice");
        snprintf(name, sizeof name, "%s.state", alphaNames[k]);
        // The three states match the stage numbers 0 to 2 named in the meaning.
        DDefStates(DDefInt(p, name, "", &e.valve[k].state, DVA_None), 3, 0);
    }
    // Flows and pressure differences: pumps, PVs, SVs, then inlets and outlets per wheel.
    const int order[] = {V_PV, V_PV + 1, V_SV, V_SV + 1, 0, 1, 2, 3, 4, 5, 6, 7};
    const char *const flowNames[nSolenoid] = {"IN_FL",  "IN_FR",  "IN_RL", "IN_RR", "OUT_FL", "OUT_FR",
                                              "OUT_RL", "OUT_RR", "PV_0",  "PV_1",  "SV_0",   "SV_1"};
    DDefMeaning("flow of the return pump of brake circuit 0");
    DDefDouble(p, "Pu_0.q", "m^3/s", &e.circ[0].pumpQ, DVA_None);
    DDefMeaning("flow of the return pump of brake circuit 1");
    DDefDouble(p, "Pu_1.q", "m^3/s", &e.circ[1].pumpQ, DVA_None);
    for (int k : order) {
        DDefMeaning("flow through the valve");
        snprintf(name, sizeof name, "%s.q", flowNames[k]);
        DDefDouble(p, name, "m^3/s", &e.valve[k].q, DVA_None);
    }
    DDefMeaning("pressure rise of the return pump of brake circuit 0");
    DDefDouble(p, "Pu_0.dp", "bar", &e.circ[0].pumpDp, DVA_None);
    DDefMeaning("pressure rise of the return pump of brake circuit 1");
    DDefDouble(p, "Pu_1.dp", "bar", &e.circ[1].pumpDp, DVA_None);
    DDefMeaning("mean pressure rise of the return pumps");
    DDefDouble(p, "Pump.dp", "bar", &e.pump.dpMean, DVA_None);
    for (int k : order) {
        DDefMeaning("pressure difference across the valve");
        snprintf(name, sizeof name, "%s.dp", flowNames[k]);
        DDefDouble(p, name, "bar", &e.valve[k].dp, DVA_None);
    }
    DDefaultDelete(p);
}

void espDeclQuants(void *instance)
{
    if (instance != nullptr)
        declare(*static_cast<Instance *>(instance));
}

void espDelete(void *instance)
{
    if (instance == nullptr)
        return;
    // The quantities of a deleted instance stay declared on a placeholder.
    static Instance placeholder;
    // Has to come before freeInstance, or the quantities would point into freed memory. The
    // placeholder is static and so stays valid until the program ends.
    declare(placeholder);
    freeInstance(static_cast<Instance *>(instance));
}

} // namespace

extern "C" {

int BrakeHydSys_Register_HydESP(void)
{
    // The version numbers 4 and 3 are the same two that espNew accepts.
    return vqbrake::registerKind(ModelClass_HydBrakeSystem, "HydESP", 4, 3, reinterpret_cast<tModelOp>(espNew),
                                 reinterpret_cast<tModelOp>(espCalc), reinterpret_cast<tModelOp>(espDelete),
                                 reinterpret_cast<tModelOp>(espDeclQuants));
}

void Brake_HydESP_SetBoosterFct(tBrakeHydESP_BoosterFct fn, void *data)
{
    // Function and data belong together and are read when an instance with the "external" type is
    // created. A null function makes readBooster report an error for that type.
    esp::outsideBooster = fn;
    esp::outsideBoosterData = data;
}

} // extern "C"
