// GearBoxM.cpp — the motor gearboxes: the gearbox of each traction motor, of any gearbox kind, in a
// slot of its own between the motor and its drive source. Creation from "PowerTrain.GearBoxM<m>"
// keys or a separate file, the step that takes the motor's torque and inertia in and the drive
// source's speed back, its quantities and its release.
#include "PTArchPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"

#include <cstdio>
#include <string>

namespace {

// Runs a gearbox between each traction motor and the drive source it feeds. GearBoxM_New fills a
// slot of powerTrain with a kind's operations and instance, and GearBoxM_Calc exchanges values
// through the global PowerTrain interfaces: torque and inertia pass from motor to drive source,
// angle and speed come back the other way. GearBoxM_Delete empties the slot and also serves
// GearBoxM_New, both before a new instance and after a failure. Creation refuses an index outside
// 0 to 7 with an error, while the step and the release ignore it silently.
bool validIndex(int m)
{
    return m >= 0 && m < 8;
}

// "M" for motor 0, "M1", "M2", ... from motor 1 on.
std::string suffix(int m)
{
    // The same text goes into the parameter keys, the quantity names and the kind's constructor:
    // motor 2 reads "PowerTrain.GearBoxM2" and shows up as "PT.GearBoxM2.".
    return m == 0 ? std::string("M") : "M" + std::to_string(m);
}

void declQuants(int m)
{
    // The quantities point into the global interface array, not into the slot's instance.
    tPTGearBox_IF &IF = PowerTrain.GearBoxM_IF[m];
    tDDefPrefix *p = DDefaultCreate("PT.GearBox%s.", suffix(m).c_str());
    DDefMeaning("gear engaged in the motor's gearbox");
    DDefInt(p, "GearNo", "", &IF.GearNo, DVA_None);
    DDefMeaning("ratio of the motor gearbox's gear");
    DDefDouble4(p, "i", "", &IF.i, DVA_None);
    DDefMeaning("torque ratio output to input of the motor gearbox");
    DDefDouble4(p, "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    DDefMeaning("input torque of the motor gearbox");
    DDefDouble4(p, "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefMeaning("output torque of the motor gearbox");
    DDefDouble4(p, "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefMeaning("rotation angle of the motor gearbox's input");
    DDefDouble4(p, "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefMeaning("speed of the motor gearbox's input");
    DDefDouble4(p, "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefMeaning("input torque of the motor gearbox's clutch");
    DDefDouble4(p, "Clutch.Trq_in", "Nm", &IF.ClutchOut.Trq_in, DVA_None);
    DDefMeaning("output torque of the motor gearbox's clutch");
    DDefDouble4(p, "Clutch.Trq_out", "Nm", &IF.ClutchOut.Trq_out, DVA_None);
    DDefMeaning("input speed of the motor gearbox's clutch");
    DDefDouble4(p, "Clutch.rotv_in", "rad/s", &IF.ClutchOut.rotv_in, DVA_None);
    DDefMeaning("output speed of the motor gearbox's clutch");
    DDefDouble4(p, "Clutch.rotv_out", "rad/s", &IF.ClutchOut.rotv_out, DVA_None);
    DDefMeaning("torque ratio of the motor gearbox's clutch");
    DDefDouble4(p, "Clutch.i_TrqIn2Out", "", &IF.ClutchOut.i_TrqIn2Out, DVA_None);
    // Only the first motor's gearbox output is offered to outside writers.
    const int point = m == 0 ? DVA_VC : DVA_None;
    DDefMeaning("rotation angle of the motor gearbox's output");
    DDefDouble4(p, "rot_out", "rad", &IF.rot_out, point);
    DDefMeaning("speed of the motor gearbox's output");
    DDefDouble4(p, "rotv_out", "rad/s", &IF.rotv_out, point);
    DDefaultDelete(p);
}

} // namespace

extern "C" {

int GearBoxM_New(tInfos *inf, int m)
{
    if (!validIndex(m)) {
        LogErrF(EC_Init, "PowerTrain.GearBoxM: No motor gearbox %d (0 .. 7)", m);
        return -1;
    }
    const std::string prefix = "PowerTrain.GearBox" + suffix(m);
    // The file id is offset by the motor index, so the ids for the eight motor gearboxes have to
    // be consecutive.
    const pt::SlotSpec spec = {prefix.c_str(), nullptr, ModelClass_PTGearBox, InfoParam_PTGearBoxM + m};
    tPTGearBoxSlot &slot = powerTrain.PTGearBoxM[m];
    pt::KindChoice choice;
    // Common way out once a kind has been looked up: it clears the slot and releases a separate
    // parameter file. The two returns of -1 outside it leave the slot untouched.
    auto fail = [&]() {
        GearBoxM_Delete(m);
        pt::releaseSeparate(spec, choice);
        return -1;
    };
    const tModelDescr *descr = pt::findKind(spec, inf, choice);
    if (choice.inf == nullptr)
        return -1;      // no parameters at all: the slot stays as it is
    GearBoxM_Delete(m); // an instance left from before is not lost
    // Parameters exist but name no usable kind. The former instance is already gone by now, so the
    // slot ends up empty.
    if (descr == nullptr)
        return fail();
    pt::copyOps(slot.Kind, descr);
    if (slot.Kind.Op[PTOp_New] != nullptr) {
        const std::string s = suffix(m);
        slot.Inst =
            pt::op<tPTGearBox_NewFunc>(slot.Kind, PTOp_New)(choice.inf, &slot.CfgIF, choice.keyName.c_str(), s.c_str());
        // A kind that creates an instance must also bring a delete operation, otherwise the slot
        // could not release it.
        if (slot.Inst == nullptr || slot.Kind.Op[PTOp_Delete] == nullptr)
            return fail();
        InfoParam_GetModelDescr(spec.fileId, const_cast<tModelDescr *>(descr), slot.Inst);
    }
    // The constructor is optional but the step is not. An instance may already exist here, which
    // is why this also leaves through fail.
    if (slot.Kind.Op[PTOp_Calc] == nullptr)
        return fail();
    // Published only after the checks have passed; it points into the slot, so the kind's later
    // changes to CfgIF show through it.
    PowerTrain.GearBoxM_IF[m].CfgIF = &slot.CfgIF;
    if (slot.Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<pt::tSlotInstFunc>(slot.Kind, PTOp_DeclQuants)(slot.Inst);
    declQuants(m);
    // On success a separate file is only marked for deletion, whereas fail releases it straight
    // away.
    if (choice.separate)
        InfoParam_MarkForDeletion(spec.fileId);
    return 0;
}

// m selects the motor and d the drive source; the two are independent indices.
int GearBoxM_Calc(int m, int d, double h)
{
    if (!validIndex(m) || d < 0 || d >= 8)
        return 0;
    tPTGearBox_IF &IF = PowerTrain.GearBoxM_IF[m];
    const tPTTransmCU_GBOut &req = PowerTrain.TransmCU_IF.GearBoxM_Out[m];
    const tPTMotor_IF &motor = PowerTrain.Motor_IF[m];
    tPTDriveLine_IF &dl = PowerTrain.DriveLine_IF;
    IF.GearNoTrg = req.GearNoTrg;
    IF.set_parkBrake = req.set_ParkBrake;
    IF.ClutchIn.Pos = req.Clutch.Pos;
    IF.Inert_in = motor.Inert;
    IF.Trq_in = motor.Trq;
    // The drive source's input is the gearbox's output, so its angle and speed are given here and
    // the kind works back to the motor side.
    IF.rot_out = dl.DriveOut[d].rot_in;
    IF.rotv_out = dl.DriveOut[d].rotv_in;
    const tPTGearBoxSlot &slot = powerTrain.PTGearBoxM[m];
    const int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, h);
    tPTMotor_IF &out = PowerTrain.Motor_IF[m];
    // Returns the speed to the motor, where a motor kind such as the one in mapping_Calc reads it
    // as rotv. The results are passed on even if the kind's step returned an error, which goes to
    // the caller as rv.
    out.rot = IF.rot_in;
    out.rotv = IF.rotv_in;
    dl.DriveIn[d].Trq_in = IF.Trq_out;
    dl.DriveIn[d].Inert_in = IF.Inert_out;
    if (pt::powerTerms()) {
        // Power in minus power out: 100 Nm at 300 rad/s in and 290 Nm at 100 rad/s out leave 1000
        // W. This entry belongs to one gearbox and is assigned, while the inertia entry below is a
        // shared sum and is added to.
        PowerDelta[PwrD_PT_GearBoxM + m] = IF.Trq_in * IF.rotv_in - IF.Trq_out * IF.rotv_out;
        PowerDelta[PwrD_PT_Inert] += IF.rotv_in * IF.Trq_SuppInert;
    }
    return rv;
}

void GearBoxM_Delete(int m)
{
    if (!validIndex(m))
        return;
    tPTGearBoxSlot &slot = powerTrain.PTGearBoxM[m];
    pt::deleteSlot(slot.Kind, slot.Inst);
}

} // extern "C"
