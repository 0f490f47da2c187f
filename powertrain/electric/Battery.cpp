// Battery.cpp — the batteries of the power supply and the kind "Chen": an open-circuit voltage
// (optionally corrected over the state of charge) behind a series resistance and two RC elements,
// integrating the charge in ampere-hours.
#include "Battery.h"

#include "PTPriv.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

// The battery's name follows without a dot, as in "PowerTrain.PowerSupply.BattLV".
constexpr const char *kPrefix = "PowerTrain.PowerSupply.Batt";

// Where a deleted battery's quantities point until the next battery declares them again.
tPTBattery_IF placeholderIF;
// Kept apart from placeholderIF because the open-circuit voltage belongs to the kind Chen and is
// no member of the interface record.
double placeholderVolt_oc;

// Ends without a dot: Battery_New appends ".Kind", the parameter readers append ".".
std::string battPrefix(const char *name)
{
    return std::string(kPrefix) + (name != nullptr ? name : "");
}

// Battery_New calls this with the live record and Battery_Delete with the placeholder. Both must
// declare the same names, or a quantity would go on pointing into a freed battery.
void declBatteryQuants(const char *name, tPTBattery_IF &IF)
{
    tDDefPrefix *p = DDefaultCreate("PT.Batt%s.", name);
    DDefMeaning("current of the battery, positive discharging");
    DDefDouble4(p, "Current", "A", &IF.Current, DVA_None);
    DDefMeaning("charge left in the battery");
    // This is the integrated state itself, so a value written from outside is what the next step
    // of chen_Calc continues from.
    DDefDouble4(p, "AOC", "Ah", &IF.AOC, DVA_IO_In);
    DDefMeaning("energy left in the battery");
    DDefDouble4(p, "Energy", "kWh", &IF.Energy, DVA_None);
    DDefMeaning("temperature of the battery");
    DDefDouble4(p, "Temp", "K", &IF.Temp, DVA_None);
    DDefMeaning("largest power the battery gives now");
    DDefDouble4(p, "Pwr_max", "W", &IF.Pwr_max, DVA_IO_In);
    DDefaultDelete(p);
}

// ---- kind Chen -------------------------------------------------------------------------------

enum { PwrMax_Const = 0, PwrMax_ByCurrent = 1, PwrMax_DVA = 2 };

// The inverses are formed once in chen_New so that chen_Calc only multiplies; they have to be kept
// in step with the values they come from.
struct tBattery_Chen {
    char Name[8] = "";
    double Capacity = 0, Capacity_inv = 0; // Ah, 1/Ah
    double SOC = 0;                        // %
    double R0 = 0;                         // Ohm
    double C1_inv = 0, C2_inv = 0;         // 1/F
    double RC1_inv = 0, RC2_inv = 0;       // 1/s
    double Voltage_oc = 0;                 // V
    tLinMap *VoltCorr = nullptr;           // factor on Voltage_oc over SOC, owned
    double Volt_oc = 0;                    // V, the current open-circuit voltage
    double U_R0 = 0, U1 = 0, U2 = 0;       // V
    struct {
        // One of the PwrMax_ values; i_max (A) counts only for ByCurrent and Pwr_max (W) only for
        // Const.
        int Kind;
        double i_max, Pwr_max;
    } PwrMax{};
};

void chen_DeclQuants(tBattery_Chen *c)
{
    if (c == nullptr)
        return;
    DDefMeaning("open-circuit voltage of the battery");
    DDefDouble4(nullptr, ("PT.Batt" + std::string(c->Name) + ".Volt_oc").c_str(), "V", &c->Volt_oc, DVA_None);
}

// Also the deleter of the smart pointer in chen_New, so it must cope with a record that is only
// partly filled. The quantity is moved to the placeholder before the memory goes.
void chen_Delete(tBattery_Chen *c)
{
    if (c == nullptr)
        return;
    DDefMeaning("open-circuit voltage of the battery");
    DDefDouble4(nullptr, ("PT.Batt" + std::string(c->Name) + ".Volt_oc").c_str(), "V", &placeholderVolt_oc, DVA_None);
    LMDelete(c->VoltCorr);
    delete c;
}

// A magnitude that may not be 0: false after the message.
bool nonZero(pt::KindParams &p, const char *name, double def, double &out)
{
    // The sign is dropped, so -10 is taken as 10 and only 0 is refused; the callers divide by
    // these values.
    out = std::fabs(p.dblOpt(name, def));
    if (out == 0) {
        p.error("%s: Parameter '%s' must be positive and non zero", "PowerTrain.PowerSupply.Batt Chen",
                p.key(name).c_str());
        return false;
    }
    return true;
}

// Without a table the result is p.ok(): true when the optional curve is simply absent, false when
// an error was reported.
bool readVoltCorr(pt::KindParams &p, tBattery_Chen &c)
{
    const char *msg = "PowerTrain.PowerSupply.Batt Chen";
    pt::Table<float> t = p.tableFltOpt("VoltCorr_SOC", 2);
    if (!t)
        return p.ok();
    const std::string key = p.key("VoltCorr_SOC");
    const float *soc = t.col(0);
    const int n = t.rows;
    // The curve has to span exactly 0 to 100 %, the range to which chen_Calc limits the state of
    // charge, so it is not evaluated beyond its ends.
    if (soc[0] != 0) {
        p.error("%s: first SOC value in curve '%s' must be zero", msg, key.c_str());
        return false;
    }
    if (soc[n - 1] != 100) {
        p.error("%s: last SOC value in curve '%s' must be 100", msg, key.c_str());
        return false;
    }
    const double amplify = p.dblOpt("VoltCorr_SOC.Amplify", 1);
    // Amplify scales the whole factor, not its distance from 1: a factor of 0.9 with Amplify 1.1
    // becomes 0.99, and with Amplify 2 a factor of 1 would double the voltage.
    std::unique_ptr<float[]> fac(new float[(size_t)n]);
    for (int k = 0; k < n; k++)
        fac[k] = (float)(t.col(1)[k] * amplify);
    c.VoltCorr = LMInit(soc, fac.get(), n, 0);
    if (c.VoltCorr == nullptr) {
        p.error("%s: can't initialize curve '%s'", msg, key.c_str());
        return false;
    }
    return true;
}

// Every early return after the allocation frees the record through chen_Delete; only release() at
// the end hands it to the caller.
void *chen_New(tInfos *inf, tPTBattery_CfgIF *cfg, const char *kindKey, const char *name)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTBattery, kindKey))
        return nullptr;
    auto c = std::unique_ptr<tBattery_Chen, decltype(&chen_Delete)>(new tBattery_Chen{}, &chen_Delete);
    snprintf(c->Name, sizeof c->Name, "%s", name != nullptr ? name : "");
    pt::KindParams p(inf, battPrefix(name) + ".");
    double R1 = 0, R2 = 0, C1 = 0, C2 = 0;
    if (!nonZero(p, "Capacity", 10, c->Capacity))
        return nullptr;
    c->R0 = std::fabs(p.dblOpt("R0", 0.0012));
    if (!nonZero(p, "R1", 0.0004, R1) || !nonZero(p, "R2", 0.0011, R2) || !nonZero(p, "C1", 4074, C1) ||
        !nonZero(p, "C2", 82000, C2))
        return nullptr;
    c->Capacity_inv = 1 / c->Capacity;
    c->C1_inv = 1 / C1;
    c->C2_inv = 1 / C2;
    // Inverse time constants: the defaults give 0.0004 * 4074 = 1.63 s for the first RC element
    // and 0.0011 * 82000 = 90.2 s for the second.
    c->RC1_inv = 1 / (R1 * C1);
    c->RC2_inv = 1 / (R2 * C2);
    c->Voltage_oc = std::fabs(p.dblOpt("Voltage_oc", 12));
    if (!readVoltCorr(p, *c))
        return nullptr;
    const char *kind = p.strOpt("PwrMax.Kind", "Const");
    const std::string k = kind != nullptr ? kind : "";
    // Any text other than "DVA" and "ByCurrent" is taken as Const without a message.
    c->PwrMax.Kind = k == "DVA" ? PwrMax_DVA : k == "ByCurrent" ? PwrMax_ByCurrent : PwrMax_Const;
    c->PwrMax.i_max = p.dblOpt("PwrMax.i_max", 400);
    // The parameter is in kW, the field in W: the default 100 becomes 100000.
    c->PwrMax.Pwr_max = p.dblOpt("PwrMax.Pwr_max", 100) * 1000;
    cfg->SOC_init = std::clamp(p.dblOpt("SOC", 70), 0.0, 100.0);
    cfg->SOC_min = p.dblOpt("SOC_min", 10);
    cfg->SOC_max = p.dblOpt("SOC_max", 90);
    // Has to follow the reading of SOC_max. With the defaults the battery then starts at 90 %
    // instead of 70 %.
    if (AppStartInfo.DrvAdaption)
        cfg->SOC_init = cfg->SOC_max; // the driver learns its limits on a full battery
    cfg->Capacity = c->Capacity;
    cfg->Voltage = c->Voltage_oc;
    c->SOC = cfg->SOC_init;
    if (!p.ok())
        return nullptr;
    return c.release();
}

// The order matters: the current changes the charge, the charge gives the state of charge, and
// that gives the open-circuit voltage from which the losses are taken.
int chen_Calc(tBattery_Chen *c, tPTBattery_IF *IF, double dt)
{
    const bool simulate = SimCore.State == SCState_Simulate;
    const double I = IF->Current;
    // Converts ampere-seconds to ampere-hours: 36 A over 1 s take 0.01 Ah. A negative current
    // charges.
    IF->AOC -= I * dt * (1.0 / 3600);
    // Tested before the clamp below, after which the charge can no longer be negative. Charge
    // above the capacity is cut off without a message.
    if (simulate && IF->AOC < 0)
        LogErrStr(EC_Sim, "Empty battery");
    IF->AOC = std::clamp(IF->AOC, 0.0, c->Capacity);
    c->SOC = 100 * IF->AOC * c->Capacity_inv;
    if (c->VoltCorr != nullptr)
        c->Volt_oc = c->Voltage_oc * LMEval(c->VoltCorr, c->SOC);
    else
        c->Volt_oc = c->SOC <= 0.01 ? 0 : c->Voltage_oc;
    c->U_R0 = c->R0 * I;
    // Explicit Euler step that settles at I * R1. At a steady 100 A the defaults lose 0.12 V in
    // R0, 0.04 V here and 0.11 V in the second element, so 12 V drop to 11.73 V.
    c->U1 += dt * (I * c->C1_inv - c->U1 * c->RC1_inv);
    c->U2 += dt * (I * c->C2_inv - c->U2 * c->RC2_inv);
    double U = c->Volt_oc - c->U_R0 - c->U1 - c->U2;
    if (simulate && U < 0)
        LogErrStr(EC_Sim, "Zero battery voltage");
    IF->Voltage = std::max(U, 0.0);
    // Charge and voltage are states of every call and must stay above this return; Energy and
    // Pwr_max keep their last values in between.
    if (!pt::powerStep)
        return 0; // the energy and the power limit only the next cycle reads
    // Ah times V is Wh, hence the factor: 7 Ah at 12 V are 0.084 kWh.
    IF->Energy = IF->AOC * IF->Voltage * 0.001;
    switch (c->PwrMax.Kind) {
    case PwrMax_ByCurrent: IF->Pwr_max = IF->Voltage * c->PwrMax.i_max; break;
    case PwrMax_DVA:
        if (!simulate)
            IF->Pwr_max = 200000; // written from outside while simulating
        break;
    default: IF->Pwr_max = c->PwrMax.Pwr_max; break;
    }
    return 0;
}

} // namespace

extern "C" {

// Looks up the kind, lets it create its instance and fill CfgIF, derives the starting charge and
// declares the quantities last, once the record is complete.
tPTBattery *Battery_New(tInfos *inf, const char *name)
{
    const std::string prefix = battPrefix(name);
    int version = 0;
    const char *kind = SimCore_ParseKindKey(inf, prefix.c_str(), nullptr, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    const std::string kindName = kind;
    const tModelDescr *descr = Model_Lookup(ModelClass_PTBattery, kindName.c_str());
    if (descr == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", prefix.c_str(), kindName.c_str(), version);
        return nullptr;
    }
    auto *b = new tPTBattery{};
    snprintf(b->Name, sizeof b->Name, "%s", name != nullptr ? name : "");
    pt::copyOps(b->Kind, descr);
    // Usable as soon as the record exists, since Battery_Delete first redirects the common
    // quantities and then disposes of whatever instance there is.
    auto fail = [b]() -> tPTBattery * {
        Battery_Delete(b);
        return nullptr;
    };
    const std::string keyName = prefix + ".Kind";
    if (b->Kind.Op[PTOp_New] != nullptr) {
        b->Inst = pt::op<tPTBattery_NewFunc>(b->Kind, PTOp_New)(inf, &b->CfgIF, keyName.c_str(), b->Name);
        // A kind that creates instances must also be able to delete them, otherwise the battery is
        // refused.
        if (b->Inst == nullptr || b->Kind.Op[PTOp_Delete] == nullptr)
            return fail();
        // 70 % of 10 Ah start as 7 Ah. A kind without a New operation keeps 0.
        b->IF.AOC = b->CfgIF.SOC_init / 100 * b->CfgIF.Capacity;
    }
    // Battery_Calc calls this operation without testing it, so it is required here.
    if (b->Kind.Op[PTOp_Calc] == nullptr)
        return fail();
    // Points into the same record, so a tPTBattery may not be copied or moved by value.
    b->IF.CfgIF = &b->CfgIF;
    if (b->Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<pt::tSlotInstFunc>(b->Kind, PTOp_DeclQuants)(b->Inst);
    declBatteryQuants(b->Name, b->IF);
    return b;
}

// A null battery counts as a step without error, so a level without a battery needs no test by the
// caller.
int Battery_Calc(tPTBattery *b, double dt)
{
    if (b == nullptr)
        return 0;
    return pt::op<tPTBattery_CalcFunc>(b->Kind, PTOp_Calc)(b->Inst, &b->IF, dt);
}

void Battery_Delete(tPTBattery *b)
{
    if (b == nullptr)
        return;
    declBatteryQuants(b->Name, placeholderIF);
    pt::deleteSlot(b->Kind, b->Inst);
    delete b;
}

// Reads the configuration without creating a battery. The defaults repeat those of chen_New and
// should change together with them, but neither the clamping of SOC nor the checks for 0 are
// applied here.
int Battery_GetCfgOutIF(tInfos *inf, tPTBattery_CfgIF *cfg, const char *, const char *name)
{
    // Must be created before the first read, since its failed() decides the result.
    const LogErrorScope scope;
    pt::KindParams p(inf, battPrefix(name) + ".");
    cfg->SOC_init = p.dblOpt("SOC", 70);
    cfg->SOC_min = p.dblOpt("SOC_min", 10);
    cfg->SOC_max = p.dblOpt("SOC_max", 90);
    cfg->Capacity = p.dblOpt("Capacity", 10);
    cfg->Voltage = p.dblOpt("Voltage_oc", 12);
    return scope.failed() ? -1 : 0;
}

int Battery_Register_Chen(void)
{
    return pt::registerComponentKind(ModelClass_PTBattery, "Chen", 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, chen_New), pt::kindOp(PTOp_Calc, pt::onInstance<chen_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<chen_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<chen_DeclQuants>)});
}

} // extern "C"
