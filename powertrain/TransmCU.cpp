// TransmCU.cpp — the transmission control unit slot. It creates the TCU kind the vehicle names
// ("null" for none), fills its configuration from the clutch and gearbox slots, and each sub-step
// copies clutch and gearbox states and the powertrain control's requests into the unit's record,
// so every request starts from the control's value and the kind overrides what it controls.
#include "PTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Kind selection, model lookup, parameter binding and release all work from this one description,
// so they refer to the same slot.
const pt::SlotSpec kSpec = {"PowerTrain.TCU", "null 1", ModelClass_PTTransmCU, InfoParam_PTTransmCU};

void copyGearBoxCfg(tPTTransmCU_GBCfg &dst, const tPTGearBox_CfgIF &src)
{
    dst.GBKind = src.GBKind;
    dst.ClKind = src.ClKind;
    dst.nFGears = src.nFGears;
    pt::copyRatios(dst.iForwardGears, src.iFGear, src.nFGears);
    dst.nBGears = src.nBGears;
    pt::copyRatios(dst.iBackwardGears, src.iBGear, src.nBGears);
}

// Reads the configuration records of the clutch and gearbox slots, so those must be filled before
// TransmCU_New runs.
void fillCfg(tPTTransmCU_CfgIF &cfg)
{
    cfg.ClKind = powerTrain.PTClutch.CfgIF.ClKind;
    copyGearBoxCfg(cfg.GearBox, powerTrain.PTGearBox.CfgIF);
    // The powertrain kind sets nGearBoxM, and the clamp keeps the index inside the arrays of
    // eight: 12 gives 8 passes, -1 gives none.
    for (int j = 0; j < std::clamp(cfg.nGearBoxM, 0, 8); j++)
        copyGearBoxCfg(cfg.GearBoxM[j], powerTrain.PTGearBoxM[j].CfgIF);
}

void declQuants(tPTTransmCU_IF &IF, int nGearBoxM)
{
    tDDefPrefix *p = DDefaultCreate("PT.TCU.");
    DDefMeaning("status of the transmission control unit, 0 ready");
    DDefInt(p, "Status", "", &IF.Status, DVA_None);
    DDefMeaning("clutch position the transmission control asks for, 0..1");
    DDefDouble4(p, "Clutch.Pos", "", &IF.ClutchOut.Pos, DVA_None);
    DDefMeaning("position of the gearbox's clutch the transmission control asks for");
    DDefDouble4(p, "GB.Clutch.Pos", "", &IF.GearBoxOut.Clutch.Pos, DVA_None);
    DDefMeaning("position of a dual-clutch gearbox's other clutch the transmission control asks for");
    DDefDouble4(p, "GB.Clutch_dis.Pos", "", &IF.GearBoxOut.Clutch_dis.Pos, DVA_None);
    DDefMeaning("gear the transmission control asks for");
    DDefInt(p, "GB.GearNoTrg", "", &IF.GearBoxOut.GearNoTrg, DVA_None);
    DDefMeaning("gear the transmission control asks for on a dual-clutch gearbox's other shaft");
    DDefInt(p, "GB.GearNoTrg_dis", "", &IF.GearBoxOut.GearNoTrg_dis, DVA_None);
    DDefMeaning("ratio the transmission control asks of a continuously variable gearbox");
    DDefDouble4(p, "GB.i_trg", "", &IF.GearBoxOut.i_trg, DVA_None);
    DDefMeaning("1 while the transmission control engages the gearbox's park lock");
    DDefStates(DDefInt(p, "GB.set_ParkBrake", "", &IF.GearBoxOut.set_ParkBrake, DVA_None), 2, 0);
    DDefMeaning("drive-source torque the transmission control asks for while it shifts");
    DDefDouble4(p, "GB.Trq_DriveSrc_trg", "Nm", &IF.GearBoxOut.Trq_DriveSrc_trg, DVA_IO_Out);
    // The first motor gearbox has no number in its prefix: index 0 gives "PT.TCU.GB_M.", index 1
    // gives "PT.TCU.GB_M1.".
    for (int i = 0; i < nGearBoxM; i++) {
        if (i == 0)
            DDefPrefix(p, "PT.TCU.GB_M.");
        else
            DDefPrefix(p, "PT.TCU.GB_M%d.", i);
        tPTTransmCU_GBOut &g = IF.GearBoxM_Out[i];
        DDefMeaning("position of the motor gearbox's clutch the transmission control asks for");
        DDefDouble4(p, "Clutch.Pos", "", &g.Clutch.Pos, DVA_None);
        DDefMeaning("gear the transmission control asks of the motor gearbox");
        DDefInt(p, "GearNoTrg", "", &g.GearNoTrg, DVA_None);
        DDefMeaning("1 while the motor gearbox's park lock is asked for");
        DDefStates(DDefInt(p, "set_ParkBrake", "", &g.set_ParkBrake, DVA_None), 2, 0);
        DDefMeaning("drive-source torque the transmission control asks of the motor while it shifts");
        DDefDouble4(p, "Trq_DriveSrc_trg", "Nm", &g.Trq_DriveSrc_trg, DVA_IO_Out);
    }
    DDefaultDelete(p);
}

// Leaves rotv_out_trg and Trq_out_trg alone, since these are requests and copyGearBox takes them
// from the control.
void copyClutch(tPTTransmCU_ClutchIn &dst, const tPTGearBox_ClutchOut &src)
{
    dst.rotv_in = src.rotv_in;
    dst.rotv_out = src.rotv_out;
    dst.Trq_in = src.Trq_in;
    dst.Trq_out = src.Trq_out;
    dst.i_TrqIn2Out = src.i_TrqIn2Out;
}

// One gearbox's state and the control's requests for it; the drive-source request is the unit's.
void copyGearBox(tPTTransmCU_GBIn &in, tPTTransmCU_GBOut &out, const tPTGearBox_IF &gb, const tPTControl_GBOut &req)
{
    in.GearNo = gb.GearNo;
    in.GearNo_dis = gb.GearNo_dis;
    in.i = gb.i;
    in.rotv_in = gb.rotv_in;
    in.rotv_out = gb.rotv_out;
    in.Trq_in = gb.Trq_in;
    in.Trq_out = gb.Trq_out;
    copyClutch(in.Clutch, gb.ClutchOut);
    copyClutch(in.Clutch_dis, gb.Clutch_dis_Out);
    in.rotv_in_trg = req.rotv_in_trg;
    in.Trq_out_trg = req.Trq_out_trg;
    in.Clutch.rotv_out_trg = req.Clutch.rotv_out_trg;
    in.Clutch.Trq_out_trg = req.Clutch.Trq_out_trg;
    in.Clutch_dis.rotv_out_trg = req.Clutch_dis.rotv_out_trg;
    in.Clutch_dis.Trq_out_trg = req.Clutch_dis.Trq_out_trg;
    // These outputs are preset with the control's requests, so a kind that leaves one unwritten
    // passes the request on. Trq_DriveSrc_trg is left out on purpose of this copy: it keeps the
    // unit's last value, or PT_NOTSET from TransmCU_New.
    out.GearNoTrg = req.GearNoTrg;
    out.GearNoTrg_dis = req.GearNoTrg_dis;
    out.set_ParkBrake = req.set_ParkBrake;
    out.i_trg = req.i_trg;
    out.Clutch.Pos = req.Clutch.Pos;
    out.Clutch_dis.Pos = req.Clutch_dis.Pos;
}

} // namespace

namespace pt {

// Lets the unit choose gear and input speed for a rolling start. The result 0 covers three cases:
// the unit was not run (ran false), it ran and kept the given start, or it ran and supplied its
// own. -1 means its set-up failed.
int transmCUDriveStart(const tPowerTrain_PreSimIF &pre, const int startGears[9], DriveStart &start, bool &ran)
{
    // Set before any return, so the caller has a usable start on every path, even after a failure.
    start = {pre.GearNo, pre.rotv_in};
    ran = false;
    const auto &slot = powerTrain.PTTransmCU;
    const auto preSim = slot.Kind.Op[PTOp_PreSimSetup];
    if (!rollingStart() || preSim == nullptr || slot.Kind.Op[PTOp_Calc] == nullptr ||
        powerTrain.PTGearBox.CfgIF.GBKind < PTGBKind_AutoWithManual)
        return 0;
    tPTTransmCU_IF &IF = PowerTrain.TransmCU_IF;
    IF.GearBoxIn.rotv_out = pre.rotv_out;
    // The input speed is marked as unknown for the set-up call; afterwards this input field is
    // read back as the unit's answer.
    IF.ClutchIn.rotv_in = PT_NOTSET;
    ran = true;
    if (Model_Op<tPTTransmCU_PreSimSetupFunc>(preSim)(slot.Inst, startGears, &IF) < 0)
        return -1;
    if (rollingStartAsked(IF)) {
        IF.ClutchIn.rotv_in = pre.rotv_in; // the unit keeps the start of the start gear
        return 0;
    }
    // If the vehicle starts in gear 3 at 200 rad/s and the unit answers gear 4 with 150 rad/s,
    // start changes from {3, 200} to {4, 150}.
    start = {IF.GearBoxOut.GearNoTrg, IF.ClutchIn.rotv_in};
    // The gearbox takes the unit's ratio target at its start, as in every step.
    PowerTrain.GearBox_IF.i_trg = IF.GearBoxOut.i_trg;
    return 0;
}

} // namespace pt

extern "C" {

int TransmCU_New(tInfos *vehicleInf)
{
    tPTTransmCU_IF &IF = PowerTrain.TransmCU_IF;
    IF = tPTTransmCU_IF{};
    // The reset above leaves 0 here, which would mean a torque cut; PT_NOTSET means no request.
    IF.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    for (tPTTransmCU_GBOut &g : IF.GearBoxM_Out)
        g.Trq_DriveSrc_trg = PT_NOTSET;

    auto &slot = powerTrain.PTTransmCU;
    pt::KindChoice choice;
    // Shared exit for every failure: it clears the slot, then releases a separate parameter file.
    // It captures choice by reference and so sees what chooseKind has filled in by then.
    auto fail = [&]() {
        TransmCU_Delete();
        pt::releaseSeparate(kSpec, choice);
        return -1;
    };
    if (!pt::chooseKind(kSpec, vehicleInf, choice))
        return fail();
    // No unit is a valid choice, so this path cleans up like a failure but returns 0. The record's
    // CfgIF stays null from the reset.
    if (choice.kind == "null") {
        TransmCU_Delete();
        pt::releaseSeparate(kSpec, choice);
        return 0;
    }
    InfoParam_Bind(kSpec.fileId, choice.inf);
    const tModelDescr *descr = Model_Lookup2(kSpec.modelClass, choice.kind.c_str(), nullptr);
    if (descr == nullptr) {
        pt::logUnknownKind(kSpec.prefix, choice);
        return fail();
    }
    pt::copyOps(slot.Kind, descr);
    // A kind may do without New; the configuration is then not filled here and no instance is
    // made. Calc remains mandatory either way.
    if (slot.Kind.Op[PTOp_New] != nullptr) {
        fillCfg(slot.CfgIF);
        slot.Inst = pt::op<pt::tSlotNewFunc<tPTTransmCU_CfgIF>>(slot.Kind, PTOp_New)(choice.inf, &slot.CfgIF,
                                                                                     choice.keyName.c_str());
        // A kind that creates an instance must also bring a Delete operation, otherwise the slot
        // could not free it.
        if (slot.Inst == nullptr || slot.Kind.Op[PTOp_Delete] == nullptr)
            return fail();
        InfoParam_GetModelDescr(kSpec.fileId, const_cast<tModelDescr *>(descr), slot.Inst);
    }
    if (slot.Kind.Op[PTOp_Calc] == nullptr)
        return fail();
    // Set only once all checks have passed, so a failed creation leaves the pointer null.
    IF.CfgIF = &slot.CfgIF;
    if (slot.Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<pt::tSlotInstFunc>(slot.Kind, PTOp_DeclQuants)(slot.Inst);
    declQuants(IF, std::clamp(slot.CfgIF.nGearBoxM, 0, 8));
    // On success the separate parameter file is only marked for deletion, whereas the other exits
    // release it at once.
    if (choice.separate)
        InfoParam_MarkForDeletion(kSpec.fileId);
    return 0;
}

// All inputs and preset outputs are copied before the kind runs, because it overwrites the outputs
// it controls. Copying afterwards would undo its decisions.
int TransmCU_Calc(double dt)
{
    tPTTransmCU_IF &IF = PowerTrain.TransmCU_IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const tPTClutch_IF &cl = PowerTrain.Clutch_IF;
    IF.Ignition = c.Ignition;
    IF.SelectorCtrl = c.SelectorCtrl;
    IF.Load = c.Gas;
    IF.ClutchIn.rotv_in = cl.rotv_in;
    IF.ClutchIn.rotv_out = cl.rotv_out;
    IF.ClutchIn.Trq_in = cl.Trq_in;
    IF.ClutchIn.Trq_out = cl.Trq_out;
    IF.ClutchIn.i_TrqIn2Out = cl.i_TrqIn2Out;
    IF.ClutchIn.rotv_out_trg = c.ClutchOut.rotv_out_trg;
    IF.ClutchIn.Trq_out_trg = c.ClutchOut.Trq_out_trg;
    IF.ClutchOut.Pos = c.ClutchOut.Pos;
    copyGearBox(IF.GearBoxIn, IF.GearBoxOut, PowerTrain.GearBox_IF, c.GearBoxOut);
    // Uses the same limit as the configuration and the declared quantities, so all three cover the
    // same motor gearboxes.
    int nGearBoxM = std::clamp(powerTrain.PTTransmCU.CfgIF.nGearBoxM, 0, 8);
    for (int i = 0; i < nGearBoxM; i++)
        copyGearBox(IF.GearBoxM_In[i], IF.GearBoxM_Out[i], PowerTrain.GearBoxM_IF[i], c.GearBoxM_Out[i]);
    return pt::calcSlot(powerTrain.PTTransmCU.Kind, powerTrain.PTTransmCU.Inst, &IF, dt);
}

void TransmCU_Delete(void)
{
    pt::deleteSlot(powerTrain.PTTransmCU.Kind, powerTrain.PTTransmCU.Inst);
}

int TransmCU_GetCfgOutIF(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *)
{
    // Must exist before the parameter is read, as errors logged during its lifetime decide the
    // result. Only AutoWithMan is written here; the clutch and gearbox data come from fillCfg.
    const LogErrorScope scope;
    cfg->AutoWithMan = iGetBoolOpt(inf, "PowerTrain.TCU.AutoWithMan", 1);
    return scope.failed() ? -1 : 0;
}

} // extern "C"
