// PowerSupply.cpp — the power supply slot and the consumer lists of the three voltage levels.
// Kind "null" (the default) creates no supply: the levels keep voltage 0, while machines still
// register their power elements. Each step the slot sums the elements per level, hands the
// demands to the kind (converters, batteries) and writes the level voltages back.
#include "PTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PowerFlowRecord.h"
#include "VQMem.h"

#include <cstdlib>
#include <string>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.PowerSupply", "null 1", ModelClass_PTPowerSupply, InfoParam_PTPowerSupply};

constexpr int kFirstBlock = 5;

// The supply slot has no configuration to prepare before its kind is created, but
// createOptionalSlot takes a fill function.
void noFill(tPTPowerSupply_CfgIF &) {}

double levelSum(const tPwrElmList &l)
{
    double s = 0;
    // Only the first n elements of a block are in use; the rest of its capacity is skipped. A
    // level without elements gives 0.
    for (const tPwrElmBlock *b = l.First; b != nullptr; b = b->Next)
        for (int k = 0; k < b->n; k++)
            s += b->Elm[k].Pwr;
    return s;
}

// Writes into the elements themselves, so whoever holds a pointer from PowerSupply_AddPwrElm reads
// the new voltage there.
void setLevelVoltage(tPwrElmList &l, double voltage)
{
    for (tPwrElmBlock *b = l.First; b != nullptr; b = b->Next)
        for (int k = 0; k < b->n; k++)
            b->Elm[k].Voltage = voltage;
}

void declQuants(tPTPowerSupply_IF &IF)
{
    // Each DDefMeaning describes the definition that follows it, so the pairs must stay together.
    // The dictionary keeps the addresses of the fields, which works because IF refers to the
    // global interface. Only the auxiliary powers are open to direct variable access.
    tDDefPrefix *p = DDefaultCreate("PT.PwrSupply.");
    DDefMeaning("electric power drawn from the low-voltage network");
    DDefDouble4(p, "LV.Pwr", "W", &IF.Pwr_LV, DVA_None);
    DDefMeaning("electric power drawn from the first high-voltage network");
    DDefDouble4(p, "HV1.Pwr", "W", &IF.Pwr_HV1, DVA_None);
    DDefMeaning("electric power drawn from the second high-voltage network");
    DDefDouble4(p, "HV2.Pwr", "W", &IF.Pwr_HV2, DVA_None);
    DDefMeaning("power of the auxiliary consumers on the low-voltage network");
    DDefDouble4(p, "LV.Pwr_aux", "W", &IF.Pwr_LV_aux, DVA_VC);
    DDefMeaning("power of the auxiliary consumers on the first high-voltage network");
    DDefDouble4(p, "HV1.Pwr_aux", "W", &IF.Pwr_HV1_aux, DVA_VC);
    DDefMeaning("power of the auxiliary consumers on the second high-voltage network");
    DDefDouble4(p, "HV2.Pwr_aux", "W", &IF.Pwr_HV2_aux, DVA_VC);
    DDefMeaning("voltage of the low-voltage network");
    DDefDouble4(p, "LV.Voltage", "V", &IF.Voltage_LV, DVA_None);
    DDefMeaning("voltage of the first high-voltage network");
    DDefDouble4(p, "HV1.Voltage", "V", &IF.Voltage_HV1, DVA_None);
    DDefMeaning("voltage of the second high-voltage network");
    DDefDouble4(p, "HV2.Voltage", "V", &IF.Voltage_HV2, DVA_None);
    DDefMeaning("power the converter moves from the first high-voltage to the low-voltage network");
    DDefDouble4(p, "Pwr_HV1toLV", "W", &IF.Pwr_HV1toLV, DVA_None);
    DDefMeaning("power the converter moves between the two high-voltage networks");
    DDefDouble4(p, "Pwr_HV1toHV2", "W", &IF.Pwr_HV1toHV2, DVA_None);
    DDefMeaning("largest power of the high- to low-voltage converter");
    DDefDouble4(p, "Pwr_HV1toLV_max", "W", &IF.Pwr_HV1toLV_max, DVA_None);
    DDefMeaning("largest power of the converter between the high-voltage networks");
    DDefDouble4(p, "Pwr_HV1toHV2_max", "W", &IF.Pwr_HV1toHV2_max, DVA_None);
    DDefMeaning("efficiency of the high- to low-voltage converter");
    DDefDouble4(p, "Eta_HV1toLV", "", &IF.Eta_HV1toLV, DVA_None);
    DDefMeaning("efficiency of the converter between the high-voltage networks");
    DDefDouble4(p, "Eta_HV1toHV2", "", &IF.Eta_HV1toHV2, DVA_None);
    DDefaultDelete(p);
}

} // namespace

extern "C" {

int PowerSupply_New(tInfos *vehicleInf)
{
    // Clears the previous run first, including all power elements. Machines must therefore
    // register after this call, as element pointers obtained earlier are no longer valid.
    PowerSupply_Delete();
    auto &slot = powerTrain.PTPowerSupply;
    tPTPowerSupply_IF &IF = PowerTrain.PowerSupply_IF;
    IF = tPTPowerSupply_IF{};
    // Zero would be a real demand of no power, so "not set" has to be written explicitly after the
    // interface is cleared.
    IF.Pwr_HV1toLV_trg = PT_NOTSET;
    slot.CfgIF = tPTPowerSupply_CfgIF{};
    if (pt::createOptionalSlot(kSpec, vehicleInf, slot.Kind, slot.Inst, slot.CfgIF, IF.CfgIF, noFill) < 0)
        return -1;
    // This leaves before the quantities are declared, so without a supply they do not appear in
    // the dictionary.
    if (slot.Inst == nullptr && slot.Kind.Op[PTOp_Calc] == nullptr)
        return 0; // no supply
    // The slot's own keys, from the handle the kind was created from (bound to the file id).
    tInfos *inf = InfoParam_GetInf(kSpec.fileId);
    if (inf == nullptr)
        inf = vehicleInf;
    IF.Pwr_LV_aux = iGetDblOpt(inf, "PowerTrain.PowerSupply.Pwr_LV_aux", 0);
    IF.Pwr_HV1_aux = iGetDblOpt(inf, "PowerTrain.PowerSupply.Pwr_HV1_aux", 0);
    IF.Pwr_HV2_aux = iGetDblOpt(inf, "PowerTrain.PowerSupply.Pwr_HV2_aux", 0);
    declQuants(IF);
    return 0;
}

int PowerSupply_Calc(double dt)
{
    auto &slot = powerTrain.PTPowerSupply;
    tPTPowerSupply_IF &IF = PowerTrain.PowerSupply_IF;
    const tPTBatteryCU_IF &bcu = PowerTrain.BatteryCU_IF;
    // The sums are taken before the kind runs, so it works with the demands the machines have
    // entered up to now.
    const double sLV = levelSum(slot.Levels[PTLevel_LV]);
    const double sHV1 = levelSum(slot.Levels[PTLevel_HV1]);
    const double sHV2 = levelSum(slot.Levels[PTLevel_HV2]);
    // With the ignition off the kind sees no demand at all, neither auxiliary nor from the
    // registered elements.
    const double ig = bcu.Ignition != 0 ? 1 : 0;
    IF.Pwr_LV = (IF.Pwr_LV_aux + sLV) * ig;
    IF.Pwr_HV1 = (IF.Pwr_HV1_aux + sHV1) * ig;
    IF.Pwr_HV2 = (IF.Pwr_HV2_aux + sHV2) * ig;
    IF.Pwr_HV1toLV_trg = bcu.Pwr_HV1toLV_trg;
    // The result is kept until the end, so voltages and power terms are updated even if the kind
    // reports an error.
    const int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    setLevelVoltage(slot.Levels[PTLevel_LV], IF.Voltage_LV);
    setLevelVoltage(slot.Levels[PTLevel_HV1], IF.Voltage_HV1);
    setLevelVoltage(slot.Levels[PTLevel_HV2], IF.Voltage_HV2);
    if (pt::powerTerms()) {
        PowerDelta[PwrD_PT_Battery_LV] = -IF.BattLV.Current * IF.Voltage_LV;
        PowerDelta[PwrD_PT_Battery_HV] = -IF.BattHV.Current * IF.Voltage_HV1;
        // What the batteries give beyond the demand of the elements: 10 A at 300 V with elements
        // drawing 2800 W leaves 200 W. Auxiliary consumers are not subtracted, so their power is
        // contained in this term.
        PowerDelta[PwrD_PT_PowerSupply] =
            IF.BattHV.Current * IF.Voltage_HV1 + IF.BattLV.Current * IF.Voltage_LV - sLV - sHV1 - sHV2;
    }
    return rv;
}

// Frees the blocks of all levels, which ends the life of every pointer handed out by
// PowerSupply_AddPwrElm.
void PowerSupply_Delete(void)
{
    auto &slot = powerTrain.PTPowerSupply;
    pt::deleteSlot(slot.Kind, slot.Inst);
    for (tPwrElmList &l : slot.Levels) {
        for (tPwrElmBlock *b = l.First; b != nullptr;) {
            // The link must be read before the block that holds it is freed.
            tPwrElmBlock *next = b->Next;
            free(b);
            b = next;
        }
        // The emptied list makes a repeated delete harmless and lets the next element start with a
        // first block again.
        l = tPwrElmList{};
    }
}

// Returns a zeroed element that its user keeps and fills with power. The address stays valid until
// PowerSupply_Delete because blocks are never moved. An unknown level or a failed allocation gives
// null.
tPwrElm *PowerSupply_AddPwrElm(int level)
{
    if (level < PTLevel_LV || level > PTLevel_HV2)
        return nullptr;
    tPwrElmList &l = powerTrain.PTPowerSupply.Levels[level];
    tPwrElmBlock *b = l.Last;
    // The sixth element of a level opens a second block of 5 (capacity 10), the eleventh a third
    // of 10 (capacity 20).
    if (b == nullptr || b->n >= b->capacity) {
        // A new block as large as all before (5, 10, 20, ... elements in all); the others stay put.
        const int size = l.capacity > 0 ? l.capacity : kFirstBlock;
        // Header and elements share one allocation, so a single free releases both.
        void *mem = VQ_TryCalloc(1, sizeof(tPwrElmBlock) + (size_t)size * sizeof(tPwrElm));
        // The list has not been changed yet, so a failure leaves the existing elements usable.
        if (mem == nullptr)
            return nullptr;
        b = static_cast<tPwrElmBlock *>(mem);
        b->capacity = size;
        // The elements start directly behind the header.
        b->Elm = reinterpret_cast<tPwrElm *>(b + 1);
        if (l.Last != nullptr)
            l.Last->Next = b;
        else
            l.First = b;
        l.Last = b;
        l.capacity += size;
    }
    tPwrElm *e = &b->Elm[b->n++];
    *e = tPwrElm{};
    l.n++;
    return e;
}

} // extern "C"
