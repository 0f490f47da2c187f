// Clutch.cpp — the clutch slot: creation of the clutch kind, the per-sub-step hand-over of engine
// torque and inertia and gearbox speed into the clutch and of the engine-side speed to the
// starter-generator, the clutch's quantities, and the reader of its kind code for kinds that take
// it from keys.
#include "DTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "ModelCheck.h"
#include "ParamGet.h"

#include <cstdio>
#include <string>

namespace {

// Connects the vehicle's clutch slot to its neighbours in the powertrain. Clutch_New has the kind
// built through callNew; each Clutch_Calc then fills the inputs of the shared record
// PowerTrain.Clutch_IF, lets the kind compute and copies the resulting input-side motion to the
// starter-generator. The input-side angle and speed are state kept in that record between calls,
// and Clutch_InitDefault clears them with the rest. The functions in pt are helpers for the clutch
// kinds.
const pt::SlotSpec kSpec = {"PowerTrain.Clutch", nullptr, ModelClass_PTClutch, InfoParam_PTClutch};

void *callNew(tModelOp newOp, tInfos *inf, const char *kindKey)
{
    // The cast must name exactly the signature the kind registered; a call through another
    // function type is undefined.
    return reinterpret_cast<tPTClutch_NewFunc>(newOp)(inf, &powerTrain.PTClutch.CfgIF, kindKey, "");
}

} // namespace

namespace pt {

int clutchModelCheck(const char *kind, double I_in, double I_out)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "### Clutch.Kind = %s\n", kind);
    fprintf(fp, "Clutch.I_in =             %10.7f\n", I_in);
    fprintf(fp, "Clutch.I_out =            %10.7f\n", I_out);
    fprintf(fp, "\n");
    return 0;
}

// Starts the input side at engine speed: at 80 rad/s rotv_in becomes 80, not the 0 of a cleared
// record. The instance is not used, which lets kinds of different types share this.
int clutchPreSimSetup(void *, tPTClutch_PreSimIF *pre, tPTClutch_IF *IF)
{
    IF->rotv_in = pre->rotv_Engine;
    return 0;
}

} // namespace pt

extern "C" {

void Clutch_InitDefault(void)
{
    PowerTrain.Clutch_IF = tPTClutch_IF{};
}

int Clutch_New(tInfos *vehicleInf)
{
    auto &slot = powerTrain.PTClutch;
    if (pt::createComponent(kSpec, vehicleInf, slot.Kind, slot.Inst, callNew) < 0)
        return -1;
    // Reached only on success. Clutch_InitDefault wipes this pointer, so each new instance needs
    // it set again.
    PowerTrain.Clutch_IF.CfgIF = &slot.CfgIF;
    return 0;
}

int Clutch_Calc(double dt)
{
    tPTClutch_IF &IF = PowerTrain.Clutch_IF;
    const tPTEngine_IF &engine = PowerTrain.Engine_IF;
    tPTMotor_IF &isg = PowerTrain.ISG_IF;
    const auto &slot = powerTrain.PTClutch;
    IF.Pos = PowerTrain.TransmCU_IF.ClutchOut.Pos;
    IF.Inert_in = engine.Inert + isg.Inert;
    IF.rot_out = PowerTrain.GearBox_IF.rot_in;
    IF.rotv_out = PowerTrain.GearBox_IF.rotv_in;
    // Engine-side torques add up with their signs, as the inertias do above: 100 Nm engine, -20 Nm
    // external and 30 Nm starter-generator give 110 Nm.
    IF.Trq_in = engine.Trq + PowerTrain.Trq_Ext2E + isg.Trq;
    int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    // Must follow the kind's step, which advances rot_in and rotv_in; copied earlier, the
    // starter-generator would lag one step behind.
    isg.rot = IF.rot_in;
    isg.rotv = IF.rotv_in;
    return rv;
}

int Clutch_Delete(void)
{
    pt::deleteSlot(powerTrain.PTClutch.Kind, powerTrain.PTClutch.Inst);
    Clutch_InitDefault();
    return 0;
}

void Clutch_DeclQuants(void)
{
    tPTClutch_IF &IF = PowerTrain.Clutch_IF;
    tDDefPrefix *p = DDefaultCreate("PT.Clutch.");
    DDefMeaning("input (engine side) torque of the clutch");
    DDefDouble4(p, "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefMeaning("output (gearbox side) torque of the clutch");
    DDefDouble4(p, "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefMeaning("rotation angle of the clutch's input side");
    DDefDouble4(p, "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefMeaning("speed of the clutch's input side");
    DDefDouble4(p, "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefMeaning("rotation angle of the clutch's output side");
    DDefDouble4(p, "rot_out", "rad", &IF.rot_out, DVA_None);
    DDefMeaning("speed of the clutch's output side");
    DDefDouble4(p, "rotv_out", "rad/s", &IF.rotv_out, DVA_None);
    DDefMeaning("torque ratio output to input of the clutch");
    DDefDouble4(p, "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    DDefMeaning("power into the clutch");
    DDefDouble4(p, "PwrI", "W", &powerTrain.PTClutch.PwrI, DVA_None);
    DDefMeaning("power out of the clutch");
    DDefDouble4(p, "PwrO", "W", &powerTrain.PTClutch.PwrO, DVA_None);
    DDefaultDelete(p);
}

int Clutch_GetCfgOutIF(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindName, const char *suffix)
{
    suffix = suffix != nullptr ? suffix : "";
    std::string key = std::string("PowerTrain.Clutch") + suffix + ".ClKind";
    const char *value = iGetStr(inf, key.c_str());
    if (value == nullptr)
        return -1;
    // The index in this list is the code stored, so the order must match the PTClKind_ values:
    // "Friction" is at 2, as PTClKind_Friction. DualFriction is left out and so rejected here; cfg
    // stays untouched on failure.
    static const char *const kinds[] = {"Closed", "Open", "Friction", "Converter"};
    const int k = pt::indexOf(kinds, value);
    if (k >= 0) {
        cfg->ClKind = k;
        return 0;
    }
    LogErrF(EC_Init, "PowerTrain.Clutch%s %s: %s = %s is not a valid Clutch kind", suffix,
            kindName != nullptr ? kindName : "", key.c_str(), value);
    return -1;
}

} // extern "C"
