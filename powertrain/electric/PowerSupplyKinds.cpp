// PowerSupplyKinds.cpp — the power supply kinds: "LV" (a low-voltage battery), "LV_HV1" (plus a
// high-voltage battery and a DC/DC converter between HV1 and LV) and "LV_HV1_HV2" (plus a second
// high-voltage level fed from HV1 through its own converter). Each step they split the level
// demands over converters and batteries and step the batteries with the resulting currents.
#include "Battery.h"

#include "PTPriv.h"

#include "DTPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Balances the electrical power of the voltage levels and steps the batteries that cover it.
// supply_New builds the batteries and converters a kind needs; the kind's step then works in place
// on the demands in tPTPowerSupply_IF. Converters first move power between the levels, and only
// the remainder becomes battery current in stepBoth or lv_Calc. Those currents use the voltage
// left by the step before, because copyBattery refreshes it after a battery has been stepped.
enum { Kind_LV = 0, Kind_LV_HV1, Kind_LV_HV1_HV2 };

// Indexed by the Kind values, so the order has to match the enum. The texts are also the names the
// kinds are registered under.
const char *const kKindNames[3] = {"LV", "LV_HV1", "LV_HV1_HV2"};

// Serves as the deleter of a half-built supply in supply_New and as the registered delete
// operation of the three kinds.
void supply_Delete(tPowerSupply *s)
{
    if (s == nullptr)
        return;
    Battery_Delete(s->BattLV);
    Battery_Delete(s->BattHV);
    LMDelete(s->HV1toLV.EtaMap);
    LMDelete(s->HV1toHV2.EtaMap);
    delete s;
}

void copyBattCfg(tPTBattCfg &dst, const tPTBattery_CfgIF &src)
{
    dst.SOC_min = src.SOC_min;
    dst.SOC_max = src.SOC_max;
    dst.Capacity = src.Capacity;
    dst.Voltage = src.Voltage;
}

// The keys of one converter below "PowerTrain.PowerSupply.<name>."; false after the message.
bool readConverter(tInfos *inf, const char *name, const std::string &msg, tPwrSupply_DCDC &c)
{
    pt::KindParams p(inf, std::string("PowerTrain.PowerSupply.") + name + ".");
    // The key is in kW and the field in W: the default 2 gives 2000 W. Taking the magnitude also
    // keeps the lower clamp limit, -Pwr_max, from exceeding the upper one.
    c.Pwr_max = std::fabs(p.dblOpt("Pwr_max", 2)) * 1000;
    // A converter without power gets an inverse of 0, so converterEta looks its map up at 0
    // instead of dividing by zero.
    c.Pwr_max_inv = c.Pwr_max > 0 ? 1 / c.Pwr_max : 0;
    const char *kind = p.strOpt("EtaKind", "Value");
    if (kind == nullptr || std::string(kind) != "Map") {
        c.Eta = p.dblOpt("Eta", 1);
        c.fac_Voltage = std::fabs(p.dblOpt("fac_Voltage", 2.5));
        return p.ok();
    }
    const std::string key = p.key("EtaMap");
    pt::Table<float> t = p.tableFltOpt("EtaMap", 2);
    if (!t || t.rows < 1) {
        p.error("%s: can't initialize map '%s'", msg.c_str(), key.c_str());
        return false;
    }
    const float *x = t.col(0), *eta = t.col(1);
    if (x[0] != 0) {
        p.error("%s: first value of normed power in '%s' must be zero", msg.c_str(), key.c_str());
        return false;
    }
    // Together with the check on the first value this refuses a table of one row, since a single
    // value can't be both 0 and 1. The map then covers the whole range from no power to Pwr_max.
    if (x[t.rows - 1] != 1) {
        p.error("%s: last value of normed power in '%s' must be one", msg.c_str(), key.c_str());
        return false;
    }
    for (int k = 0; k < t.rows; k++) {
        // Zero passes this check; converterInput has its own branch for it.
        if (eta[k] < 0) {
            p.error("%s: efficiency value in '%s' must be positive", msg.c_str(), key.c_str());
            return false;
        }
    }
    c.EtaMap = LMInit(x, eta, t.rows, 0);
    if (c.EtaMap == nullptr) {
        p.error("%s: can't initialize map '%s'", msg.c_str(), key.c_str());
        return false;
    }
    c.fac_Voltage = std::fabs(p.dblOpt("fac_Voltage", 2.5));
    return p.ok();
}

template <int Kind> void *supply_New(tInfos *inf, tPTPowerSupply_CfgIF *cfg, const char *kindKey)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTPowerSupply, kindKey))
        return nullptr;
    const std::string msg = std::string("PowerTrain.PowerSupply ") + kKindNames[Kind];
    std::unique_ptr<tPowerSupply, decltype(&supply_Delete)> s(new tPowerSupply{}, &supply_Delete);
    s->BattLV = Battery_New(inf, "LV");
    if (s->BattLV == nullptr) {
        LogErrF(EC_Init, "%s: Failed to initialize LV battery", msg.c_str());
        return nullptr;
    }
    copyBattCfg(cfg->BattLV, s->BattLV->CfgIF);
    // The LV kind ends here, with BattHV null and both converters at their defaults. Its step must
    // therefore touch nothing but the LV battery.
    if (Kind == Kind_LV)
        return s.release();
    s->BattHV = Battery_New(inf, "HV");
    if (s->BattHV == nullptr) {
        LogErrF(EC_Init, "%s: Failed to initialize HV battery", msg.c_str());
        return nullptr;
    }
    copyBattCfg(cfg->BattHV, s->BattHV->CfgIF);
    if (!readConverter(inf, "DCDC_HV1_LV", msg, s->HV1toLV))
        return nullptr;
    if (Kind == Kind_LV_HV1_HV2 && !readConverter(inf, "DCDC_HV1_HV2", msg, s->HV1toHV2))
        return nullptr;
    return s.release();
}

double converterEta(const tPwrSupply_DCDC &c, double pwr)
{
    // The magnitude makes the efficiency the same for both directions of flow. With a Pwr_max of
    // 2000 W, -500 W is looked up at 0.25.
    return c.EtaMap != nullptr ? LMEval(c.EtaMap, std::fabs(pwr) * c.Pwr_max_inv) : c.Eta;
}

// The input side's power for a converter output: more than delivered, by the efficiency, when
// the power flows out of HV1; less when it flows back into HV1.
double converterInput(double pwr, double eta)
{
    // At an efficiency of 0.9, 900 W delivered cost HV1 1000 W, while -1000 W return 900 W to it.
    // An efficiency of 0 yields 0 rather than a division by zero.
    if (pwr >= 0)
        return eta != 0 ? pwr / eta : 0;
    return eta * pwr;
}

double current(double pwr, double voltage)
{
    // 600 W at 12 V give 50 A. While the level voltage is still 0, as before a battery has
    // published one, no current is drawn.
    return voltage > 0 ? pwr / voltage : 0;
}

template <class Dst> void copyBattery(Dst &dst, double &voltage, const tPTBattery &b)
{
    voltage = b.IF.Voltage;
    dst.AOC = b.IF.AOC;
    dst.Energy = b.IF.Energy;
    dst.Temp = b.IF.Temp;
    dst.Pwr_max = b.IF.Pwr_max;
}

void stepBattery(tPTBattery *b, double currentA, double dt)
{
    // The current is an input of Battery_Calc, so it has to be set first; copyBattery picks up the
    // results afterwards.
    b->IF.Current = currentA;
    Battery_Calc(b, dt);
}

int lv_Calc(tPowerSupply *s, tPTPowerSupply_IF *IF, double dt)
{
    IF->BattLV.Current = current(IF->Pwr_LV, IF->Voltage_LV);
    stepBattery(s->BattLV, IF->BattLV.Current, dt);
    copyBattery(IF->BattLV, IF->Voltage_LV, *s->BattLV);
    return 0;
}

// The HV1-to-LV converter and its share of the level demands.
void hv1ToLV(const tPowerSupply &s, tPTPowerSupply_IF &IF)
{
    const tPwrSupply_DCDC &c = s.HV1toLV;
    // With no target set, the power already in Pwr_HV1toLV stays in force and is not clamped here.
    if (IF.Pwr_HV1toLV_trg != PT_NOTSET)
        IF.Pwr_HV1toLV = std::clamp(IF.Pwr_HV1toLV_trg, -c.Pwr_max, c.Pwr_max);
    IF.Pwr_HV1toLV_max = c.Pwr_max;
    const double eta = converterEta(c, IF.Pwr_HV1toLV);
    IF.Eta_HV1toLV = eta;
    // The demands are changed in place, so Pwr_LV and Pwr_HV1 have to be filled anew before each
    // step or the shares add up. For an LV demand of 1500 W, 1000 W converted at 0.9 leave 500 W
    // to the LV battery and add about 1111 W to HV1. Converting more than the demand turns Pwr_LV
    // negative and reverses the LV battery current.
    IF.Pwr_LV -= IF.Pwr_HV1toLV;
    IF.Pwr_HV1 += converterInput(IF.Pwr_HV1toLV, eta);
}

void stepBoth(tPowerSupply &s, tPTPowerSupply_IF &IF, double dt)
{
    IF.BattLV.Current = current(IF.Pwr_LV, IF.Voltage_LV);
    IF.BattHV.Current = current(IF.Pwr_HV1, IF.Voltage_HV1);
    stepBattery(s.BattLV, IF.BattLV.Current, dt);
    copyBattery(IF.BattLV, IF.Voltage_LV, *s.BattLV);
    stepBattery(s.BattHV, IF.BattHV.Current, dt);
    copyBattery(IF.BattHV, IF.Voltage_HV1, *s.BattHV);
}

int lvhv1_Calc(tPowerSupply *s, tPTPowerSupply_IF *IF, double dt)
{
    hv1ToLV(*s, *IF);
    stepBoth(*s, *IF, dt);
    return 0;
}

int lvhv1hv2_Calc(tPowerSupply *s, tPTPowerSupply_IF *IF, double dt)
{
    hv1ToLV(*s, *IF);
    const tPwrSupply_DCDC &c = s->HV1toHV2;
    // HV2 has no battery of its own, so its demand sets the converter power directly. With a limit
    // of 2000 W, a demand of 2500 W leaves 500 W in Pwr_HV2.
    IF->Pwr_HV1toHV2 = std::clamp(IF->Pwr_HV2, -c.Pwr_max, c.Pwr_max);
    IF->Pwr_HV1toHV2_max = c.Pwr_max;
    const double eta = converterEta(c, IF->Pwr_HV1toHV2);
    IF->Eta_HV1toHV2 = eta;
    IF->Pwr_HV2 -= IF->Pwr_HV1toHV2; // what remains, no one supplies
    // Both converters' shares have to be in Pwr_HV1 before stepBoth turns it into the HV battery
    // current.
    IF->Pwr_HV1 += converterInput(IF->Pwr_HV1toHV2, eta);
    IF->Voltage_HV2 = IF->Voltage_HV1 * c.fac_Voltage; // the HV1 voltage of the step before
    stepBoth(*s, *IF, dt);
    return 0;
}

template <int Kind, auto Calc> int registerSupply()
{
    // Kind and Calc have to fit together: lvhv1_Calc on a Kind_LV supply would step a BattHV that
    // is null.
    return pt::registerComponentKind(ModelClass_PTPowerSupply, kKindNames[Kind], 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, supply_New<Kind>),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<supply_Delete>)});
}

void readBattCfg(tInfos *inf, const char *name, tPTBattCfg &b)
{
    const std::string prefix = std::string("PowerTrain.PowerSupply.") + name + ".";
    // A battery that isn't active leaves its part of the configuration as the caller passed it.
    // The defaults below are the same for both batteries, 12 V for the HV one too.
    if (!iGetBoolOpt(inf, (prefix + "Active").c_str(), 1))
        return;
    b.SOC_min = iGetDblOpt(inf, (prefix + "SOC_min").c_str(), 10);
    b.SOC_max = iGetDblOpt(inf, (prefix + "SOC_max").c_str(), 90);
    b.Capacity = iGetDblOpt(inf, (prefix + "Capacity").c_str(), 10);
    b.Voltage = iGetDblOpt(inf, (prefix + "Voltage_oc").c_str(), 12);
}

} // namespace

extern "C" {

int PowerSupply_GetCfgOutIF(tInfos *inf, tPTPowerSupply_CfgIF *cfg, const char *)
{
    // Opened before the keys are read, so that errors logged while reading them decide the return
    // value.
    const LogErrorScope scope;
    readBattCfg(inf, "BattLV", cfg->BattLV);
    readBattCfg(inf, "BattHV", cfg->BattHV);
    return scope.failed() ? -1 : 0;
}

int PowerSupply_Register_LV(void)
{
    return registerSupply<Kind_LV, lv_Calc>();
}

int PowerSupply_Register_LV_HV1(void)
{
    return registerSupply<Kind_LV_HV1, lvhv1_Calc>();
}

int PowerSupply_Register_LV_HV1_HV2(void)
{
    return registerSupply<Kind_LV_HV1_HV2, lvhv1hv2_Calc>();
}

} // extern "C"
