// CarStartCond.cpp — the car's start conditions: the "VhclStartCond." keys of the vehicle data set
// and the test run (the test run's non-empty values win) read into the record the static
// equilibrium starts from: kind, body pose and speed, mounted bodies, and per wheel suspension
// coordinates, spring length, substitute spring and wheel speed.
#include "StartCond.h"

#include "../car/CarPriv.h"
#include "DrivManRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace vq::carmodel;

double VhclCfg[VhclCfg_Size];

namespace {

constexpr const char *kWho = "Start Conditions";
constexpr const char *kPrefix = "VhclStartCond.";
// The degree factor as the start conditions have always used it (not pi/180).
constexpr double kDegree = 0.017453292;
const char *const kKinds[4] = {"default", "substmodel", "value", "KinCfg"};

// The parameter sets searched, vehicle first; a later set's non-empty value wins.
struct Sets {
    tInfos *list[4] = {nullptr, nullptr, nullptr, nullptr};
    explicit Sets(tInfos *extra)
    {
        int n = 0;
        for (tInfos *s : {SimCore.VehicleInf, SimCore.TestRun, extra})
            if (s != nullptr)
                list[n++] = s;
    }
    const char *str(const std::string &key, const char *def) { return iGetStrOptV(list, key.c_str(), def); }
    tInfos *holder(const std::string &key) { return iGetInfV(list, key.c_str(), nullptr); }
};

bool isBlank(const char *s)
{
    return s == nullptr || s[0] == '\0';
}

// One key parsed into n values, scaled by the factor on success; false after logging.
bool parseKey(Sets &sets, const std::string &key, double *v, int n, int scaled, double factor)
{
    const char *text = sets.str(key, "");
    double parsed[3];
    memcpy(parsed, v, n * sizeof *v);
    if (collect_values(text, parsed, n) < 0) { // a failed parse leaves the field as it was
        LogErrF(EC_Init, "%s: Syntax error in '%s', key '%s'", kWho, text, key.c_str());
        return false;
    }
    memcpy(v, parsed, n * sizeof *v);
    for (int k = 0; k < scaled; k++)
        v[k] *= factor;
    return true;
}

double tireRadius(int wheel)
{
    const tTire *t = car.pTire[wheel];
    const auto *head = t != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
    return head != nullptr ? head->NomRadius : 0.3;
}

// The wheel's keys; false when one of them was faulty (logged).
bool readWheel(Sets &sets, int i, int kind)
{
    tCarStartCondWhl &w = car.StartCond.Whl[i];
    const std::string name = Vehicle_TireNo_Str(i);
    const std::string pre = std::string(kPrefix);
    bool ok = true;
    const std::string qKey = pre + "Susp" + name + ".q";
    if (!isBlank(sets.str(qKey, "")))
        ok = parseKey(sets, qKey, w.q, 2, 0, 1) && ok;

    tSuspMod *m = car.pSuspMod[i];
    w.Spring_l0 = m != nullptr ? m->Spring.Pos : 0;
    const std::string l0Key = pre + "Susp" + name + ".Spring.l0";
    if (!isBlank(sets.str(l0Key, "")))
        ok = parseKey(sets, l0Key, &w.Spring_l0, 1, 0, 1) && ok;

    const std::string rotvKey = pre + "W" + name + ".rotv";
    tInfos *holder = sets.holder(rotvKey);
    if (kind == StartCond_Value) {
        w.rotvGiven = 1;
        w.rotv = iGetDblOpt(holder, rotvKey.c_str(), 0);
        if (!iEntryExists(holder, rotvKey.c_str())) {
            LogErrF(EC_Init, "%s: Missing entry '%s'", kWho, rotvKey.c_str());
            ok = false;
        }
    } else {
        w.rotv = iGetDblOpt(holder, rotvKey.c_str(), DrivMan.Init.Velocity / tireRadius(i));
    }

    if (kind == StartCond_SubstModel) {
        const std::string frcKey = pre + "Susp" + name + ".Frc";
        tInfos *src = sets.holder(frcKey);
        double frc[2] = {0, 0};
        int rows = 0;
        if (iGetTableOpt(src, frcKey.c_str(), frc, 2, 1, &rows) == 0 && rows == 2) {
            w.SubstSpringOn = 1;
            w.SubstSpring_l0 = frc[0];
            w.SubstSpring_c = frc[1];
            if (!(frc[1] > 0)) {
                LogErrF(EC_Init, "%s: Force characteristic c=%g <=0, key '%s'", kWho, frc[1], frcKey.c_str());
                ok = false;
            }
        } else {
            LogErrF(EC_Init, "%s: Missing characteristic, key '%s'", kWho, frcKey.c_str());
            ok = false;
        }
    }
    return ok;
}

} // namespace

extern "C" {

int collect_values(const char *text, double *v, int n)
{
    const char *p = text != nullptr ? text : "";
    for (int k = 0; k < n; k++) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (*p == '\0' || *p == '#')
            return 0;
        if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
            char *end = nullptr;
            const double x = strtod(p, &end);
            if (end == p)
                return -1;
            v[k] = x;
            p = end;
        } else {
            p++; // not a number: the slot keeps its value
        }
    }
    return 0;
}

int Car_StartCond_New(tInfos *extra)
{
    // Success is decided by what this call found and the errors its reads logged on this thread
    // (a getter that refuses a value goes on with the default), not by the process-wide counts.
    const LogErrorScope reads;
    bool ok = true;
    tCarStartCond &sc = car.StartCond;
    memset(&sc, 0, sizeof sc);
    memset(VhclCfg, 0, sizeof VhclCfg);
    Sets sets(extra);
    const std::string pre = kPrefix;

    const char *kind = sets.str(pre + "Kind", "default");
    sc.Kind = -1;
    for (int k = 0; k < 4; k++)
        if (strcmp(kind, kKinds[k]) == 0)
            sc.Kind = k;
    if (sc.Kind < 0) {
        LogErrF(EC_Init, "%s: Unsupported mode, '%s'", kWho, kind);
        sc.Kind = StartCond_Default;
        ok = false;
    }

    sc.Fr1_v_0[0] = DrivMan.Init.Velocity;
    ok = parseKey(sets, pre + "Fr1.t_0", sc.Fr1_t_0, 3, 3, 1) && ok;
    ok = parseKey(sets, pre + "Fr1.v_0", sc.Fr1_v_0, 3, 3, 1) && ok;
    ok = parseKey(sets, pre + "Fr1.r_zyx", sc.Fr1_r_zyx, 3, 3, kDegree) && ok;
    ok = parseKey(sets, pre + "Fr1B.r_xyz", sc.Fr1B_r, 2, 3, kDegree) && ok;
    for (int k = 0; k < 3; k++) {
        ok = parseKey(sets, pre + "Fr" + EMB_Str(k) + ".t", sc.EMB[k].t, 3, 3, 1) && ok;
        ok = parseKey(sets, pre + "Fr" + EMB_Str(k) + ".r_xy", sc.EMB[k].r, 2, 3, kDegree) && ok;
    }
    for (int i = 0; i < wheelCount(); i++)
        ok = readWheel(sets, i, sc.Kind) && ok;
    return ok && !reads.failed() ? 0 : -1;
}

} // extern "C"
