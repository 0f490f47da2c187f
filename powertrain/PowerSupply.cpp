// PowerSupply.cpp — the power supply slot and the consumer lists of the three voltage levels.
// Kind "null" (the default) creates no supply: the levels keep voltage 0, while machines still
// register their power elements so they can be summed once a supply kind exists.
#include "PTPriv.h"

#include "InfoParam.h"
#include "Log.h"
#include "VQMem.h"

#include <cstdlib>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.PowerSupply", "null 1", ModelClass_PTPowerSupply, InfoParam_PTPowerSupply};

// Elements keep their addresses while owners hold them, so a list never grows past its first block.
constexpr int kElementsPerLevel = 16;

void noFill(tPTPowerSupply_CfgIF &) {}

} // namespace

extern "C" {

int PowerSupply_New(tInfos *vehicleInf)
{
    PowerSupply_Delete();
    auto &slot = powerTrain.PTPowerSupply;
    PowerTrain.PowerSupply_IF = tPTPowerSupply_IF{};
    PowerTrain.PowerSupply_IF.Pwr_HV1toLV_trg = PT_NOTSET;
    return pt::createOptionalSlot(kSpec, vehicleInf, slot.Kind, slot.Inst, slot.CfgIF, PowerTrain.PowerSupply_IF.CfgIF,
                                  noFill);
}

int PowerSupply_Calc(double dt)
{
    const auto &slot = powerTrain.PTPowerSupply;
    return pt::calcSlot(slot.Kind, slot.Inst, &PowerTrain.PowerSupply_IF, dt);
}

void PowerSupply_Delete(void)
{
    auto &slot = powerTrain.PTPowerSupply;
    pt::deleteSlot(slot.Kind, slot.Inst);
    for (tPwrElmList &l : slot.Levels) {
        free(l.Elm);
        l = tPwrElmList{};
    }
}

tPwrElm *PowerSupply_AddPwrElm(int level)
{
    if (level < PTLevel_LV || level > PTLevel_HV2)
        return nullptr;
    tPwrElmList &l = powerTrain.PTPowerSupply.Levels[level];
    if (l.Elm == nullptr) {
        l.Elm = static_cast<tPwrElm *>(VQ_Calloc(kElementsPerLevel, sizeof(tPwrElm)));
        l.capacity = kElementsPerLevel;
    }
    if (l.n >= l.capacity)
        return nullptr;
    tPwrElm *e = &l.Elm[l.n++];
    *e = tPwrElm{};
    return e;
}

} // extern "C"
