// CruiseIf.cpp — the interface module kinds of the Cruise coupling (model class PTCruiseIF).
// "KVT_IF_Velmotra" maps the powertrain's interface record and a few vehicle and control values
// onto fixed ports of the model's vehicle module and the model's results back, and at New sets
// the model's hub inertias and battery charges from the vehicle and the powertrain configuration
// from the model (gearbox and powertrain kinds, gear ratios, axle ratio, engine speeds). "VQ-DVA"
// makes every active port of a generic module a quantity that can be watched and written.
#include "CruisePriv.h"

#include "../PTPriv.h"
#include "../PTStrategy.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace pt::cruise;

namespace {

constexpr const char *kWho = "AVL_Cruise";
// The largest port indexes the vehicle module's blocks must hold.
constexpr int kCarOutPorts = 75, kCarInPorts = 99;
// The generic module's arrays: port indexes 0 to 99.
constexpr int kDVAPorts = 100;

// ---- KVT_IF_Velmotra ----------------------------------------------------------------------------

struct Car {
    int pseudoOpState = 0;
    int ptKind = 0;  // the Cruise powertrain kind, as mapped at New
    int nErrors = 0; // errors New logged (a log hook may take the lines away)
};
Car car;

void carError(const char *format, ...) __attribute__((format(printf, 1, 2)));
void carError(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    LogVariadic(LogKind_Err, EC_Init, format, ap);
    va_end(ap);
    car.nErrors++;
}

void releaseTable(double *table)
{
    if (table == nullptr || Cruise_ReleaseMemory == nullptr)
        return;
    const int rv = Cruise_ReleaseMemory(table);
    if (rv != 0)
        LogWarnF(EC_Init, "ReleaseMemory failed (returned %d)", rv);
}

// The component numbers of a block or component name; false after the library's refusal.
bool components(const char *block, std::vector<int> &out, int &code)
{
    int rows = 0, cols = 0;
    double *table = nullptr;
    code = Cruise->GetMap(0, block, "{component numbers}", nullptr, &rows, &cols, &table, 0, 0);
    out.clear();
    if (code != 0) {
        releaseTable(table);
        return false;
    }
    const int n = table != nullptr ? std::max(rows, 0) * std::max(cols, 1) : 0;
    for (int k = 0; k < n; k++)
        out.push_back((int)table[k]);
    releaseTable(table);
    return true;
}

// A parameter of the vehicle module, or the default after the message.
double ifValue(const char *param, double def)
{
    std::vector<int> comps;
    int code = 0;
    if (!components(kCarModule, comps, code) || comps.empty()) {
        carError("PT %s/%s: 'GetMap(0,'%s','{component numbers}',...)' for %s failed (returned %d)\n%s", kWho,
                 kCarModule, kCarModule, param, code, errorText(code));
        return def;
    }
    double value = def;
    code = Cruise->GetValue(comps[0], nullptr, nullptr, param, &value, nullptr, 0);
    if (code != 0) {
        carError("PT %s/%s: 'GetValue(%d, NULL, NULL, %s, &value, NULL,0)' failed (returned %d)\n%s", kWho, kCarModule,
                 comps[0], param, code, errorText(code));
        return def;
    }
    return value;
}

void setHubInertias(const tPowerTrain_CfgIF *cfg)
{
    std::vector<int> hubs;
    int code = 0;
    if (!components("NABE", hubs, code))
        return;
    for (size_t h = 0; h < hubs.size(); h++) {
        double pos = 0;
        if (Cruise->GetValue(hubs[h], nullptr, nullptr, "EINBAUORT", &pos, nullptr, 0) != 0)
            continue;
        // Mounting positions 1 front left, 4 front right, 2 rear left, 3 rear right.
        const int wheel = pos == 1 ? 0 : pos == 4 ? 1 : pos == 2 ? 2 : pos == 3 ? 3 : -1;
        if (wheel < 0) {
            carError("PT %s/%s: 'SetHubInertias()': hub %d has invalid wheel number %g \n %s", kWho, kCarModule, (int)h,
                     pos, errorText(0));
            continue;
        }
        code = Cruise->SetValue(hubs[h], nullptr, nullptr, "TRAEGHEITSMOMENT", "kg*m^2", nullptr, cfg->Iyy[wheel]);
        if (code != 0)
            Log("PT %s/%s: 'SetHubInertias()': SetValue() of hub %d failed (returned %d)\n %s", kWho, kCarModule,
                (int)h, code, errorText(code));
    }
    if (!debug())
        return;
    for (size_t h = 0; h < hubs.size(); h++) {
        double pos = 0, inertia = 0;
        Cruise->GetValue(hubs[h], nullptr, nullptr, "EINBAUORT", &pos, nullptr, 0);
        Cruise->GetValue(hubs[h], nullptr, nullptr, "TRAEGHEITSMOMENT", &inertia, nullptr, 0);
        trace("hub %d: position %g, inertia %g kg*m^2", (int)h, pos, inertia);
    }
}

void setInitialCharge(tInfos *inf, const char *block, const char *key, const char *what)
{
    std::vector<int> comps;
    int code = 0;
    if (!components(block, comps, code))
        return;
    const double soc = iGetDblOpt(inf, key, -1);
    if (!(soc >= 0 && soc <= 100))
        return;
    for (int c : comps) {
        code = Cruise->SetValue(c, nullptr, nullptr, "ANFANGSLADUNG", "%", nullptr, soc);
        if (code != 0)
            Log("PT %s/%s: 'SetInitialValues()': SetValue() of %s failed (returned %d)\n %s", kWho, kCarModule, what,
                code, errorText(code));
    }
}

// The model's gear table (rows of gear number and ratio) into the configuration. Only gears the
// records hold are taken: a number beyond them, or one that is no whole number, is passed over.
void gearRatios(tPowerTrain_CfgIF *cfg)
{
    std::vector<int> comps;
    int code = 0;
    if (!components(kCarModule, comps, code) || comps.empty()) {
        carError("PT %s/%s: 'GetMap(0,'%s','{component numbers}',...)' failed (returned %d)\n%s", kWho, kCarModule,
                 kCarModule, code, errorText(code));
        return;
    }
    int rows = 0, cols = 0;
    double *table = nullptr;
    const char *map = "GB_RATIO_TABLE_VQ";
    code = Cruise->GetMap(comps[0], nullptr, map, nullptr, &rows, &cols, &table, 0, 0);
    if (code != 0) {
        carError("PT %s/%s: 'GetMap(...,'%s',...)' failed (returned %d)\n%s", kWho, kCarModule, map, code,
                 errorText(code));
        releaseTable(table);
        return;
    }
    int nF = 0, nB = 0;
    for (int r = 0; table != nullptr && cols >= 2 && r < rows; r++) {
        const double g = table[(size_t)r * cols], ratio = table[(size_t)r * cols + 1];
        if (g == 0)
            continue;
        if (!(std::fabs(g) <= PT_MAX_GEARS && std::fabs(g) >= 1 && g == std::trunc(g))) {
            LogWarnF(EC_Init, "PT %s/%s: gear %g of '%s' passed over (gears 1 to %d forward and backward)", kWho,
                     kCarModule, g, map, PT_MAX_GEARS);
            continue;
        }
        if (g > 0) {
            cfg->iFGear[(int)g] = ratio;
            nF++;
        } else {
            cfg->iBGear[(int)-g] = ratio;
            nB++;
        }
    }
    cfg->nFGears = std::min(nF, PT_MAX_GEARS);
    cfg->nBGears = std::min(nB, PT_MAX_GEARS);
    releaseTable(table);
}

void *car_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *, const char *module, int portIdx)
{
    const LogErrorScope scope;
    car = Car{};
    car.pseudoOpState = iGetIntOpt(inf, "PowerTrain.Idle.UsePseudoOpState", 0);
    // The fixed port indexes must lie in the module's value blocks.
    const tCruiseModule *m = moduleAt(portIdx);
    if (m == nullptr || m->OutValues == nullptr || m->InValues == nullptr || m->nOutValues < kCarOutPorts ||
        m->nInValues < kCarInPorts) {
        carError("PT %s/%s: module '%s' has %d output and %d input values, %d and %d are needed", kWho, kCarModule,
                 module != nullptr ? module : "", m != nullptr ? m->nOutValues : 0, m != nullptr ? m->nInValues : 0,
                 kCarOutPorts, kCarInPorts);
        return nullptr;
    }
    setHubInertias(cfg);
    setInitialCharge(inf, "BATTERIE", "PowerTrain.PowerSupply.BattLV.SOC", "BattLV.SOC");
    setInitialCharge(inf, "BATTERIE_1", "PowerTrain.PowerSupply.BattHV.SOC", "BattHV.SOC");

    const double gb = ifValue("GB_KIND", 1);
    if (gb == 0 || gb == 1 || gb == 2 || gb == 3)
        cfg->GBKind = (int)gb;
    else
        carError("PT %s/%s: unknown state %g for 'GBKind'", kWho, kCarModule, gb);

    const double kind = ifValue("PT_KIND", 0);
    int fuel = 0, elec = 0;
    if (kind == 0) {
        cfg->PTKind = PTKind_Generic;
        fuel = 1;
    } else if (kind >= 1 && kind <= 5 && kind == std::trunc(kind)) {
        cfg->PTKind = (int)kind;
        fuel = elec = 1;
    } else if (kind == 6 || kind == 7) {
        cfg->PTKind = PTKind_BEV;
        elec = 1;
    } else {
        carError("PT %s/%s: unknown state %g for 'PTKind'", kWho, kCarModule, kind);
    }
    car.ptKind = cfg->PTKind;

    gearRatios(cfg);
    cfg->DL_iDiff_mean = ifValue("TRANS_RATIO", 3.0);
    cfg->Engine_rotv_idle = ifValue("ENG_IDLE_SPEED", 83.775804);
    cfg->Engine_rotv_max = ifValue("ENG_MAX_SPEED", 83.775804 * 10);
    const std::string name = std::string("PTControl ") + kWho;
    Consump_New(&ptControl.Consump, inf, "PTControl.", name.c_str(), &powerTrain.PTControl.CfgIF, fuel, elec);
    cfg->StartEngineWithSST = ifValue("SST_START", 0) == 1 ? 0 : 1;
    cfg->Velocity_max = 72.22222222222223;
    if (debug()) {
        auto ratios = [](const double *r, int n) {
            std::string text;
            char one[32];
            for (int g = 1; g <= n; g++) {
                snprintf(one, sizeof one, " %g", r[g]);
                text += one;
            }
            return text;
        };
        const std::string fwd = ratios(cfg->iFGear, cfg->nFGears), bwd = ratios(cfg->iBGear, cfg->nBGears);
        trace("%s: GBKind %d, PTKind %d, forward gears%s, backward gears%s, DL_iDiff_mean %g, Engine_rotv_idle %g, "
              "Engine_rotv_max %g, StartEngineWithSST %d",
              kCarModule, cfg->GBKind, cfg->PTKind, fwd.c_str(), bwd.c_str(), cfg->DL_iDiff_mean, cfg->Engine_rotv_idle,
              cfg->Engine_rotv_max, cfg->StartEngineWithSST);
    }
    if (scope.failed() || car.nErrors > 0)
        return nullptr;
    return reinterpret_cast<void *>(1);
}

double longSlip(int w)
{
    const tVhclWheel *wheel = Vehicle.Wheel[w];
    return wheel != nullptr ? wheel->LongSlip : 0;
}

int car_CalcPre(void *, tPowerTrain_IF *IF, double *out, double dt)
{
    out[0] = dt;
    out[1] = SimCore.Time;
    out[2] = IF->Velocity;
    out[3] = IF->Brake;
    out[4] = IF->Clutch;
    out[5] = IF->Gas;
    out[6] = IF->GearNoTrg;
    for (int w = 0; w < 4; w++) {
        out[7 + w] = IF->WheelIn[w].Trq_T2W;
        out[13 + w] = longSlip(w);
        out[20 + w] = IF->WheelIn[w].Trq_Brake;
        out[50 + w] = IF->WheelIn[w].Trq_BrakeReg_trg;
    }
    out[11] = Vehicle.PoI_a_1[0];
    out[12] = Vehicle.PoI_a_1[1];
    out[18] = IF->Key;
    out[19] = IF->SST;
    out[60] = IF->SelectorCtrl;
    out[61] = ptControl.SetManual;
    out[62] = ptControl.StrategyMode_trg;
    out[63] = ptControl.Consump.Reset;
    for (int k = 0; k < 5; k++)
        out[70 + k] = IF->UserSignal[k];
    return 0;
}

// A value for an int target, truncated toward zero (and kept within the int range).
int toInt(double v)
{
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (!(v < 2147483648.0))
        return INT32_MAX;
    return (int)v;
}

int car_CalcPost(void *, tPowerTrain_IF *IF, double *in, double)
{
    for (int w = 0; w < 4; w++) {
        IF->WheelOut[w].rot = in[w];
        IF->WheelOut[w].rotv = in[4 + w];
    }
    IF->Ignition = toInt(in[8]);
    IF->Engine_rotv = in[9];
    PowerTrain.Engine_IF.Trq = in[10];
    IF->OperationState = toInt(in[11]);
    IF->OperationError = toInt(in[12]);
    PowerTrain.PTControl_IF.StrategyMode = toInt(in[13]);
    IF->GearNo = toInt(in[14]);
    for (int w = 0; w < 4; w++) {
        IF->WheelOut[w].Trq_B2W = -in[15 + w];
        IF->WheelOut[w].Trq_Drive = in[19 + w];
        IF->WheelOut[w].Trq_Supp2WC = in[60 + w];
        IF->WheelOut[w].Trq_BrakeReg = in[70 + w];
        IF->WheelOut[w].Trq_BrakeReg_max = in[80 + w];
    }
    IF->Trq_Supp2Bdy1 = {in[23], in[24], in[25]};
    IF->Trq_Supp2Bdy1B = {in[26], in[27], in[28]};
    IF->Trq_Supp2BdyEng = {in[29], in[30]};
    tPTConsump &c = ptControl.Consump;
    c.Fuel = {in[90], in[91], in[92]};
    c.Elec = {in[93], in[94], in[95]};
    ptControl.PwrExploited = in[96];
    PowerTrain.FuelLevel = in[97];
    (car.ptKind == PTKind_Generic ? PowerTrain.BatteryCU_IF.SOC_LV : PowerTrain.BatteryCU_IF.SOC_HV) = in[98];
    if (car.pseudoOpState && SimCore.State != SCState_Simulate)
        IF->OperationState = PowerTrain_TargetOperationState();
    return 0;
}

void car_Delete(void *) {}

void car_DeclQuants(void *, const char *, int)
{
    ptControl_DeclQuants();
    DDefMeaning("engine torque");
    DDefDouble4(nullptr, "PT.Engine.Trq", "Nm", &PowerTrain.Engine_IF.Trq, DVA_None);
    DDefMeaning("operating strategy of a hybrid powertrain's control, -1 none");
    DDefInt(nullptr, "PT.Control.StrategyMode", "", &PowerTrain.PTControl_IF.StrategyMode, DVA_None);
    DDefMeaning("fuel left in the tank");
    DDefDouble4(nullptr, "PT.Engine.FuelLevel", "%", &PowerTrain.FuelLevel, DVA_None);
    DDefMeaning("state of charge of the low-voltage battery");
    DDefDouble4(nullptr, "PT.BCU.SOC_LV", "%", &PowerTrain.BatteryCU_IF.SOC_LV, DVA_None);
    DDefMeaning("state of charge of the high-voltage battery");
    DDefDouble4(nullptr, "PT.BCU.SOC_HV", "%", &PowerTrain.BatteryCU_IF.SOC_HV, DVA_None);
}

// ---- VQ-DVA -------------------------------------------------------------------------------------

struct DVA {
    int portIdx = 0;
    int nIn = 0, nOut = 0;
    double in[kDVAPorts] = {}, out[kDVAPorts] = {};
};
DVA dva;

// One more than the largest active port index the arrays hold, and the block holds.
int valueCount(const char *module, const tCruisePort *ports, int n, int blockLength, const char *dir)
{
    int count = 0;
    for (int k = 0; ports != nullptr && k < n; k++) {
        if (!ports[k].Active)
            continue;
        const int idx = ports[k].Index;
        if (idx < 0 || idx >= kDVAPorts || idx >= blockLength) {
            LogWarnF(EC_Init, "PT %s/%s: %s port %d of '%s' passed over (ports 0 to %d of the value block)", kWho,
                     module, dir, idx, ports[k].Name != nullptr ? ports[k].Name : "",
                     std::min(kDVAPorts, blockLength) - 1);
            continue;
        }
        count = std::max(count, idx + 1);
    }
    return count;
}

void *dva_New(tInfos *, tPowerTrain_CfgIF *, const char *, const char *module, int portIdx)
{
    dva.portIdx = portIdx;
    dva.nIn = dva.nOut = 0;
    for (double &v : dva.in)
        v = 0;
    for (double &v : dva.out)
        v = 0;
    if (const tCruiseModule *m = moduleAt(portIdx)) {
        const char *name = module != nullptr ? module : "VQ-DVA";
        dva.nIn = m->InValues != nullptr ? valueCount(name, m->InPorts, m->nInPorts, m->nInValues, "input") : 0;
        dva.nOut = m->OutValues != nullptr ? valueCount(name, m->OutPorts, m->nOutPorts, m->nOutValues, "output") : 0;
    }
    return reinterpret_cast<void *>(1);
}

int dva_CalcPre(void *, tPowerTrain_IF *, double *out, double)
{
    for (int k = 0; k < dva.nOut; k++)
        out[k] = dva.out[k];
    return 0;
}

int dva_CalcPost(void *, tPowerTrain_IF *, double *in, double)
{
    for (int k = 0; k < dva.nIn; k++)
        dva.in[k] = in[k];
    return 0;
}

void dva_Delete(void *) {}

void declPorts(const char *module, const tCruisePort *ports, int n, int count, const char *dir, double *values,
               int point)
{
    for (int k = 0; ports != nullptr && k < n; k++) {
        const tCruisePort &p = ports[k];
        if (!p.Active || p.Index < 0 || p.Index >= count)
            continue;
        char name[512];
        snprintf(name, sizeof name, "AVL_Cruise.%s.SI.%s%02d.%s", module, dir, p.Index,
                 p.Name != nullptr ? p.Name : "");
        for (char *c = name; *c != '\0'; c++)
            if (*c == ' ')
                *c = '_';
        // Declared once while the dictionary holds it: a flag of our own outlived a dictionary
        // made anew, and kept a port of another name from being declared.
        const tDDictEntry *e = DDictGetEntry(name);
        if (e == nullptr || e->Var != &values[p.Index]) {
            DDefMeaning((std::string(strcmp(dir, "in") == 0 ? "input" : "output") +
                         " signal between this program and the outside powertrain model's module " + module)
                            .c_str());
            DDefDouble4(nullptr, name, "", &values[p.Index], point);
        }
    }
}

void dva_DeclQuants(void *, const char *module, int portIdx)
{
    const tCruiseModule *m = moduleAt(portIdx);
    if (m == nullptr || module == nullptr)
        return;
    const char *short_ = strlen(module) > 3 ? module + 3 : "";
    declPorts(short_, m->InPorts, m->nInPorts, dva.nIn, "in", dva.in, DVA_IO_Out);
    declPorts(short_, m->OutPorts, m->nOutPorts, dva.nOut, "out", dva.out, DVA_VC);
}

int registerIf(const char *name, tIfNewFunc newOp, tIfCalcFunc pre, tIfCalcFunc post, tIfDeleteFunc del,
               tIfDeclQuantsFunc decl)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Slot[IfOp_New] = reinterpret_cast<tModelOp>(newOp);
    d.Slot[IfOp_CalcPre] = reinterpret_cast<tModelOp>(pre);
    d.Slot[IfOp_CalcPost] = reinterpret_cast<tModelOp>(post);
    d.Slot[IfOp_Delete] = reinterpret_cast<tModelOp>(del);
    d.Slot[IfOp_DeclQuants] = reinterpret_cast<tModelOp>(decl);
    return Model_RegisterKVT(ModelClass_PTCruiseIF, name, &d);
}

} // namespace

extern "C" {

int CruiseIf_Car_Register(void)
{
    return registerIf(kCarModule, car_New, car_CalcPre, car_CalcPost, car_Delete, car_DeclQuants);
}

int CruiseIf_DVA_Register(void)
{
    return registerIf("VQ-DVA", dva_New, dva_CalcPre, dva_CalcPost, dva_Delete, dva_DeclQuants);
}

} // extern "C"
