// BatteryCU.cpp — the battery control unit slot. Kind "null" (the default) creates no unit; the
// powertrain control then sees the battery values at 0.
#include "PTPriv.h"

#include "InfoParam.h"

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.BCU", "null 1", ModelClass_PTBatteryCU, InfoParam_PTBatteryCU};

void fillCfg(tPTBatteryCU_CfgIF &cfg)
{
    cfg = powerTrain.PTPowerSupply.CfgIF;
}

} // namespace

extern "C" {

int BatteryCU_New(tInfos *vehicleInf)
{
    BatteryCU_Delete();
    PowerTrain.BatteryCU_IF = tPTBatteryCU_IF{};
    auto &slot = powerTrain.PTBatteryCU;
    return pt::createOptionalSlot(kSpec, vehicleInf, slot.Kind, slot.Inst, slot.CfgIF, PowerTrain.BatteryCU_IF.CfgIF,
                                  fillCfg);
}

int BatteryCU_Calc(double dt)
{
    const auto &slot = powerTrain.PTBatteryCU;
    return pt::calcSlot(slot.Kind, slot.Inst, &PowerTrain.BatteryCU_IF, dt);
}

void BatteryCU_Delete(void)
{
    pt::deleteSlot(powerTrain.PTBatteryCU.Kind, powerTrain.PTBatteryCU.Inst);
}

} // extern "C"
