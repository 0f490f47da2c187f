// BatteryCU.cpp — the battery control unit slot and its kinds "LV" and "LV_HV1" (also named
// "LV_HV1_HV2"). Every step the slot gathers the ignition and the converter request of the
// powertrain control and the state of the power supply, which takes both back from here; kind
// "null" (the default) creates no unit, and the gathering still happens.
#include "PTPriv.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"

namespace {

// Runs the optional battery control unit. Creation copies the power supply's battery limits and
// builds the chosen kind; each step fills the shared record PowerTrain.BatteryCU_IF, and the kind
// turns charge into percentages there. BatteryCU_Calc overwrites the inputs first and only then
// calls the kind, so a kind may change the converter request in place. The kinds hold nothing but
// capacities and their inverses. The power supply's configuration has to be filled before
// BatteryCU_New, which reads it through fillCfg.
const pt::SlotSpec kSpec = {"PowerTrain.BCU", "null 1", ModelClass_PTBatteryCU, InfoParam_PTBatteryCU};

void fillCfg(tPTBatteryCU_CfgIF &cfg)
{
    cfg = powerTrain.PTPowerSupply.CfgIF;
}

// Copies field by field, matched by name: the record's battery structs are unnamed types of their
// own, and their member order need not match the source's.
template <class Dst, class Src> void copyBattery(Dst &dst, const Src &src)
{
    dst.Current = src.Current;
    dst.AOC = src.AOC;
    dst.Temp = src.Temp;
    dst.Energy = src.Energy;
    dst.Pwr_max = src.Pwr_max;
}

struct tBatteryCU_LV {
    double CapLV, CapLV_inv; // Ah, 1/Ah
};

struct tBatteryCU_LV_HV1 {
    double CapLV, CapLV_inv;
    double CapHV, CapHV_inv;
};

// A capacity the states of charge can be formed with: false after the message (a unit on a
// supply without that battery would divide by zero).
bool capacityOk(const char *kind, const char *battery, double capacity)
{
    // Written as a positive test so that zero, negative and NaN capacities all reach the message.
    if (capacity > 0)
        return true;
    LogErrF(EC_Init, "PowerTrain.BCU %s: the power supply has no %s battery (capacity %g Ah)", kind, battery, capacity);
    return false;
}

void *lv_New(tInfos *inf, tPTBatteryCU_CfgIF *cfg, const char *kindKey)
{
    // The version check comes first and the || stops at the first failure, so a wrong version
    // gives no capacity message, and the division below is reached only with a capacity above
    // zero.
    if (!pt::kindVersionOk(inf, ModelClass_PTBatteryCU, kindKey) || !capacityOk("LV", "LV", cfg->BattLV.Capacity))
        return nullptr;
    return new tBatteryCU_LV{cfg->BattLV.Capacity, 1 / cfg->BattLV.Capacity};
}

int lv_Calc(tBatteryCU_LV *u, tPTBatteryCU_IF *IF, double)
{
    if (IF->Ignition != 0) {
        // AOC is a charge in Ah, so 30 Ah in a 60 Ah battery gives 30 * (1/60) * 100 = 50 %.
        IF->SOC_LV = IF->BattLV.AOC * u->CapLV_inv * 100;
        IF->SOH_LV = 100;
    } else {
        IF->SOC_LV = IF->SOH_LV = 0;
        // Drops the request that BatteryCU_Calc has just copied in; with the ignition back on, the
        // next step copies it afresh.
        IF->Pwr_HV1toLV_trg = 0;
    }
    return 0;
}

void lv_Delete(tBatteryCU_LV *u)
{
    delete u;
}

void *lvhv1_New(tInfos *inf, tPTBatteryCU_CfgIF *cfg, const char *kindKey)
{
    // The low-voltage battery is tested before the high-voltage one, so a supply lacking both
    // reports only the first.
    if (!pt::kindVersionOk(inf, ModelClass_PTBatteryCU, kindKey) || !capacityOk("LV_HV1", "LV", cfg->BattLV.Capacity) ||
        !capacityOk("LV_HV1", "HV", cfg->BattHV.Capacity))
        return nullptr;
    return new tBatteryCU_LV_HV1{cfg->BattLV.Capacity, 1 / cfg->BattLV.Capacity, cfg->BattHV.Capacity,
                                 1 / cfg->BattHV.Capacity};
}

int lvhv1_Calc(tBatteryCU_LV_HV1 *u, tPTBatteryCU_IF *IF, double)
{
    if (IF->Ignition != 0) {
        IF->SOC_LV = IF->BattLV.AOC * u->CapLV_inv * 100;
        IF->SOC_HV = IF->BattHV.AOC * u->CapHV_inv * 100;
        IF->SOH_LV = IF->SOH_HV = 100;
    } else {
        IF->SOC_LV = IF->SOC_HV = IF->SOH_LV = IF->SOH_HV = 0;
        IF->Pwr_HV1toLV_trg = 0;
    }
    return 0;
}

void lvhv1_Delete(tBatteryCU_LV_HV1 *u)
{
    delete u;
}

// Binds the quantities to the shared record and not to an instance, so they do not dangle once the
// unit is deleted. The high-voltage ones are declared for kind LV too, where they keep the 0 set
// by BatteryCU_New.
void declQuants(tPTBatteryCU_IF &IF)
{
    tDDefPrefix *p = DDefaultCreate("PT.BCU.");
    DDefMeaning("status of the battery control unit, 0 ready");
    DDefInt(p, "Status", "", &IF.Status, DVA_None);
    DDefMeaning("state of charge of the low-voltage battery");
    DDefDouble4(p, "SOC_LV", "%", &IF.SOC_LV, DVA_None);
    DDefMeaning("state of charge of the high-voltage battery");
    DDefDouble4(p, "SOC_HV", "%", &IF.SOC_HV, DVA_None);
    DDefMeaning("state of health of the low-voltage battery");
    DDefDouble4(p, "SOH_LV", "%", &IF.SOH_LV, DVA_None);
    DDefMeaning("state of health of the high-voltage battery");
    DDefDouble4(p, "SOH_HV", "%", &IF.SOH_HV, DVA_None);
    DDefaultDelete(p);
}

int registerLV_HV1(const char *name)
{
    return pt::registerComponentKind(ModelClass_PTBatteryCU, name, 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, lvhv1_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<lvhv1_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<lvhv1_Delete>)});
}

} // namespace

extern "C" {

int BatteryCU_New(tInfos *vehicleInf)
{
    // Removes a unit left from an earlier run before the record is cleared and the slot filled
    // again.
    BatteryCU_Delete();
    tPTBatteryCU_IF &IF = PowerTrain.BatteryCU_IF;
    IF = tPTBatteryCU_IF{};
    auto &slot = powerTrain.PTBatteryCU;
    if (pt::createOptionalSlot(kSpec, vehicleInf, slot.Kind, slot.Inst, slot.CfgIF, IF.CfgIF, fillCfg) < 0)
        return -1;
    if (slot.Inst != nullptr || slot.Kind.Op[PTOp_Calc] != nullptr)
        declQuants(IF);
    return 0;
}

int BatteryCU_Calc(double dt)
{
    const auto &slot = powerTrain.PTBatteryCU;
    tPTBatteryCU_IF &IF = PowerTrain.BatteryCU_IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const tPTPowerSupply_IF &s = PowerTrain.PowerSupply_IF;
    IF.Ignition = c.Ignition;
    IF.Pwr_HV1toLV_trg = c.PwrSupplyOut.Pwr_HV1toLV_trg;
    IF.Pwr_LV = s.Pwr_LV;
    IF.Pwr_HV1 = s.Pwr_HV1;
    IF.Pwr_HV2 = s.Pwr_HV2;
    IF.Voltage_LV = s.Voltage_LV;
    IF.Voltage_HV1 = s.Voltage_HV1;
    IF.Voltage_HV2 = s.Voltage_HV2;
    IF.Pwr_HV1toLV = s.Pwr_HV1toLV;
    IF.Pwr_HV1toHV2 = s.Pwr_HV1toHV2;
    IF.Pwr_HV1toLV_max = s.Pwr_HV1toLV_max;
    IF.Pwr_HV1toHV2_max = s.Pwr_HV1toHV2_max;
    IF.Eta_HV1toLV = s.Eta_HV1toLV;
    IF.Eta_HV1toHV2 = s.Eta_HV1toHV2;
    copyBattery(IF.BattLV, s.BattLV);
    copyBattery(IF.BattHV, s.BattHV);
    return pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
}

void BatteryCU_Delete(void)
{
    pt::deleteSlot(powerTrain.PTBatteryCU.Kind, powerTrain.PTBatteryCU.Inst);
}

int BatteryCU_Register_LV(void)
{
    return pt::registerComponentKind(ModelClass_PTBatteryCU, "LV", 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, lv_New), pt::kindOp(PTOp_Calc, pt::onInstance<lv_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<lv_Delete>)});
}

int BatteryCU_Register_LV_HV1(void)
{
    // Both names get the same functions. The second registration is tried even if the first fails,
    // and the first error is the one returned: -1 and 0 give -1.
    const int a = registerLV_HV1("LV_HV1_HV2");
    const int b = registerLV_HV1("LV_HV1");
    return a < 0 ? a : b;
}

} // extern "C"
