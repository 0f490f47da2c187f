// GearBox.cpp — the gearbox slot: creation of the gearbox kind, the per-sub-step hand-over of the
// transmission control unit's requests and the clutch's torque and inertia into the gearbox and of
// the engaged gear to the powertrain, the gearbox's quantities, and the configuration reader for
// kinds that take their gears from keys.
#include "DTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "ParamGet.h"

#include <algorithm>
#include <string>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.GearBox", nullptr, ModelClass_PTGearBox, InfoParam_PTGearBox};

void declClutchOut(tDDefPrefix *p, const char *prefix, tPTGearBox_ClutchOut &c)
{
    std::string pre = prefix;
    DDefMeaning("input torque of the gearbox's clutch (Clutch_dis: a dual-clutch gearbox's other clutch)");
    DDefDouble4(p, (pre + "Trq_in").c_str(), "Nm", &c.Trq_in, DVA_None);
    DDefMeaning("output torque of the gearbox's clutch");
    DDefDouble4(p, (pre + "Trq_out").c_str(), "Nm", &c.Trq_out, DVA_None);
    DDefMeaning("input speed of the gearbox's clutch");
    DDefDouble4(p, (pre + "rotv_in").c_str(), "rad/s", &c.rotv_in, DVA_None);
    DDefMeaning("output speed of the gearbox's clutch");
    DDefDouble4(p, (pre + "rotv_out").c_str(), "rad/s", &c.rotv_out, DVA_None);
    DDefMeaning("torque ratio output to input of the gearbox's clutch");
    DDefDouble4(p, (pre + "i_TrqIn2Out").c_str(), "", &c.i_TrqIn2Out, DVA_None);
}

// In neutral the gearbox input turns freely, a small inertia on a friction clutch or a converter's
// turbine: the clutch's torque may bring it to the clutch input's speed within a step, never past
// it (on the step's torque it flew past by hundreds of rad/s and back every step, and behind a
// converter whose pump turned above some 220 rad/s ever further, until the speeds were not
// finite). Where it would pass, the two stick at that speed for the step, and the input's inertia
// takes only the torque that got it there.
void syncFreeInput(tPTGearBox_IF &IF, double before, double dt)
{
    const double w = PowerTrain.Clutch_IF.rotv_in;
    const int clutch = powerTrain.PTClutch.CfgIF.ClKind;
    if (IF.i != 0 || (clutch != PTClKind_Friction && clutch != PTClKind_Converter) || dt <= 0)
        return;
    if (!((before - w) * (IF.rotv_in - w) < 0))
        return;
    IF.Trq_SuppInert *= (w - before) / (IF.rotv_in - before);
    IF.rot_in += (w - IF.rotv_in) * dt;
    IF.rotv_in = w;
}

void *callNew(tModelOp newOp, tInfos *inf, const char *kindKey)
{
    return reinterpret_cast<tPTGearBox_NewFunc>(newOp)(inf, &powerTrain.PTGearBox.CfgIF, kindKey, "");
}

} // namespace

extern "C" {

void GearBox_InitDefault(void)
{
    PowerTrain.GearBox_IF = tPTGearBox_IF{};
    PowerTrain.Trq_Ext2GB_In = PowerTrain.Trq_Ext2GB_Out = 0;
    PowerTrain.Inert_ExtIn = PowerTrain.Inert_ExtOut = 0;
    PowerTrain.i_Ext = 0;
    PowerTrain.GearBox_IF.i = 1;
}

int GearBox_New(tInfos *vehicleInf)
{
    auto &slot = powerTrain.PTGearBox;
    if (pt::createComponent(kSpec, vehicleInf, slot.Kind, slot.Inst, callNew) < 0)
        return -1;
    PowerTrain.GearBox_IF.CfgIF = &slot.CfgIF;
    return 0;
}

int GearBox_Calc(double dt)
{
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
    const tPTTransmCU_GBOut &req = PowerTrain.TransmCU_IF.GearBoxOut;
    const auto &slot = powerTrain.PTGearBox;
    IF.GearNoTrg = req.GearNoTrg;
    IF.GearNoTrg_dis = req.GearNoTrg_dis;
    IF.set_parkBrake = req.set_ParkBrake;
    IF.i_trg = req.i_trg;
    IF.ClutchIn.Pos = req.Clutch.Pos;
    IF.Clutch_dis_In.Pos = req.Clutch_dis.Pos;
    IF.Inert_in = PowerTrain.Clutch_IF.Inert_out + PowerTrain.Inert_ExtIn;
    IF.Trq_in = PowerTrain.Clutch_IF.Trq_out + PowerTrain.Trq_Ext2GB_In + PowerTrain.Retarder.Trq_R2GB_In;
    const double before = IF.rotv_in;
    int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    syncFreeInput(IF, before, dt);
    PowerTrain.PowerTrain_IF.GearNo = IF.GearNo;
    return rv;
}

int GearBox_Delete(void)
{
    pt::deleteSlot(powerTrain.PTGearBox.Kind, powerTrain.PTGearBox.Inst);
    GearBox_InitDefault();
    return 0;
}

void GearBox_DeclQuants(void)
{
    tPTGearBox_IF &IF = PowerTrain.GearBox_IF;
    tDDefPrefix *p = DDefaultCreate("PT.GearBox.");
    DDefMeaning("gear engaged on a dual-clutch gearbox's other shaft");
    DDefInt(p, "GearNo_dis", "", &IF.GearNo_dis, DVA_None);
    DDefMeaning("ratio of the gear engaged (input speed per output speed)");
    DDefDouble4(p, "i", "", &IF.i, DVA_None);
    DDefMeaning("input torque of the gearbox");
    DDefDouble4(p, "Trq_in", "Nm", &IF.Trq_in, DVA_None);
    DDefMeaning("output torque of the gearbox");
    DDefDouble4(p, "Trq_out", "Nm", &IF.Trq_out, DVA_None);
    DDefMeaning("rotation angle of the gearbox's input shaft");
    DDefDouble4(p, "rot_in", "rad", &IF.rot_in, DVA_None);
    DDefMeaning("rotation angle of the gearbox's output shaft");
    DDefDouble4(p, "rot_out", "rad", &IF.rot_out, DVA_VC);
    DDefMeaning("speed of the gearbox's input shaft");
    DDefDouble4(p, "rotv_in", "rad/s", &IF.rotv_in, DVA_None);
    DDefMeaning("speed of the gearbox's output shaft");
    DDefDouble4(p, "rotv_out", "rad/s", &IF.rotv_out, DVA_VC);
    DDefMeaning("inertia of the gearbox at its output");
    DDefDouble4(p, "Inert_out", "kgm^2", &IF.Inert_out, DVA_None);
    DDefMeaning("torque ratio output to input of the gearbox");
    DDefDouble4(p, "i_TrqIn2Out", "", &IF.i_TrqIn2Out, DVA_None);
    declClutchOut(p, "Clutch.", IF.ClutchOut);
    declClutchOut(p, "Clutch_dis.", IF.Clutch_dis_Out);
    DDefMeaning("gearbox ratio given from outside (0: the gearbox's own)");
    DDefDouble4(p, "i_Ext", "", &PowerTrain.i_Ext, DVA_VC);
    DDefMeaning("inertia added at the gearbox's input from outside");
    DDefDouble4(p, "Inert_ExtIn", "kgm^2", &PowerTrain.Inert_ExtIn, DVA_VC);
    DDefMeaning("inertia added at the gearbox's output from outside");
    DDefDouble4(p, "Inert_ExtOut", "kgm^2", &PowerTrain.Inert_ExtOut, DVA_VC);
    DDefMeaning("torque added at the gearbox's input from outside");
    DDefDouble4(p, "Trq_Ext2GB_In", "Nm", &PowerTrain.Trq_Ext2GB_In, DVA_VC);
    DDefMeaning("torque added at the gearbox's output from outside");
    DDefDouble4(p, "Trq_Ext2GB_Out", "Nm", &PowerTrain.Trq_Ext2GB_Out, DVA_VC);
    DDefMeaning("power into the gearbox");
    DDefDouble4(p, "PwrI", "W", &powerTrain.PTGearBox.PwrI, DVA_None);
    DDefMeaning("power out of the gearbox");
    DDefDouble4(p, "PwrO", "W", &powerTrain.PTGearBox.PwrO, DVA_None);
    DDefaultDelete(p);
}

int GearBox_GetCfgOutIF(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindName, const char *suffix)
{
    suffix = suffix != nullptr ? suffix : "";
    pt::KindParams p(inf, pt::kindPrefix("GearBox", suffix));
    std::string who = std::string("PowerTrain.GearBox") + suffix + " " + (kindName != nullptr ? kindName : "");

    static const char *const gbKinds[] = {"NoGearBox", "Manual", "AutoWithManual", "AutoNoManual"};
    const char *gbKind = p.str("GBKind");
    if (gbKind != nullptr) {
        int k = pt::indexOf(gbKinds, gbKind);
        if (k < 0) {
            p.error("%s: %s = %s is not a valid Gearbox kind.", who.c_str(), p.key("GBKind").c_str(), gbKind);
            return -1;
        }
        cfg->GBKind = k;
        if (k == PTGBKind_NoGearBox)
            return 0;
    } else if (cfg->GBKind == PTGBKind_NoGearBox) {
        return -1;
    }

    static const char *const clKinds[] = {"Closed", "Open", "Friction", "Converter", "DualFriction"};
    const char *clKind = p.str("ClKind");
    if (clKind != nullptr) {
        int k = pt::indexOf(clKinds, clKind);
        if (k < 0) {
            p.error("%s: %s = %s is not a valid Clutch kind.", who.c_str(), p.key("ClKind").c_str(), clKind);
            return -1;
        }
        cfg->ClKind = k;
    }

    // Entry 0 of both tables stays as it is; a table that is too long leaves its count unchanged.
    double ratios[PT_MAX_GEARS + 1];
    int n = 0;
    if (pt::ratioTable(p, "iForwardGears", false, ratios, n, who.c_str())) {
        cfg->nFGears = n;
        std::copy(ratios + 1, ratios + 1 + n, cfg->iFGear + 1);
    }
    if (pt::ratioTable(p, "iBackwardGears", false, ratios, n, who.c_str())) {
        cfg->nBGears = n;
        std::copy(ratios + 1, ratios + 1 + n, cfg->iBGear + 1);
    }
    return p.ok() ? 0 : -1;
}

} // extern "C"
