// TransmCUAMT.cpp — the transmission control unit "Auto_AMT" for automated manual gearboxes with a
// clutch of their own (the main gearbox and up to eight motor gearboxes, each switched on
// separately): per gearbox a shift control and a clutch control that opens the clutch with the
// drive torque cut, lets the gear change, closes the clutch again under slip control, and closes
// it for a launch from standstill.
#include "TransmCUPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

// Runs a small state machine per active gearbox: phase 0 rests, 1 opens the clutch, 2 waits for
// the new gear, 3 closes again. Each call to _Calc hands the blocks of a gearbox to stepBlock,
// which takes a target from ShiftCtrl_Calc and writes gear, clutch position (0 closed, 1 open) and
// drive torque request. Phase, position and timer persist in the unit's record. Declared
// quantities point into that record, so _Delete moves them to TCU_Dummy before it frees the unit.
extern tTransmCU_Automatic TCU_Dummy;

namespace {

const char *const kPrefix = "PowerTrain.TCU.";
const char *const kUnit = "PowerTrain.TCU Auto_AMT";

bool groupSelected()
{
    return SimCore_AddQuantsSelected("TCU-Auto_AMT") || SimCore_AddQuantsSelected("TCU-Auto_Conv_AMT");
}

// Addresses come from t, the choice of gearboxes from active. On deletion t is the dummy, whose
// flags do not tell what was declared, so active must still be the real unit for the same names to
// be redirected.
void declare(tTransmCU_Automatic *t, const tTransmCU_Automatic *active)
{
    if (!groupSelected())
        return;
    if (active->GBActive) {
        DDefMeaning("phase of the automated clutch's control");
        DDefStates(DDefInt(nullptr, "PT.TCU.ClCtrl.Phase", "", &t->ClCtrl.Phase, DVA_None), 4, 0);
        DDefMeaning("time since the present shift began");
        DDefDouble4(nullptr, "PT.TCU.ShiftCtrl.PassedTime", "s", &t->ShiftCtrl.PassedTime, DVA_None);
    }
    char name[64];
    for (int i = 0; i < 8; i++) {
        if (!active->GB_M[i].Active)
            continue;
        const std::string n = i == 0 ? "" : std::to_string(i);
        DDefMeaning("phase of the motor gearbox clutch's control");
        snprintf(name, sizeof name, "PT.TCU.ClCtrlM%s.Phase", n.c_str());
        DDefStates(DDefInt(nullptr, name, "", &t->GB_M[i].ClCtrl.Phase, DVA_None), 4, 0);
        DDefMeaning("time since the motor gearbox's present shift began");
        snprintf(name, sizeof name, "PT.TCU.ShiftCtrlM%s.PassedTime", n.c_str());
        DDefDouble4(nullptr, name, "s", &t->GB_M[i].ShiftCtrl.PassedTime, DVA_None);
    }
}

// One gearbox's clutch control and shift: its input and output blocks, its controls.
void stepBlock(tPTTransmCU_IF &tcu, tPTTransmCU_GBIn &in, tPTTransmCU_GBOut &out, tShiftCtrl &sc, tClCtrl &cc,
               double dt)
{
    const int cur = in.GearNo;
    const double e = std::fabs(in.Clutch.rotv_in);
    // Anything but PT_NOTSET is a position commanded from outside. The step stores its own result
    // in the same field, which must therefore be PT_NOTSET again before the next call for the
    // phases to run.
    const double p = out.Clutch.Pos;
    out.Trq_DriveSrc_trg = PT_NOTSET;
    if (p != PT_NOTSET) { // the powertrain control works the clutch itself
        cc.X = cc.Pos = p;
        cc.Phase = 0;
        ShiftCtrl_Calc(&sc, &tcu, 1);
        if (sc.GearNoTrg != cur && p >= cc.Clutch_lim_open) {
            out.GearNoTrg = sc.GearNoTrg;
            sc.PassedTime = dt;
        } else {
            out.GearNoTrg = cur;
            sc.PassedTime += dt;
        }
        return;
    }
    bool restartTimer = false;
    switch (cc.Phase) {
    case 0: {
        ShiftCtrl_Calc(&sc, &tcu, 1);
        const int T = sc.GearNoTrg;
        cc.Pos = cc.X = e < sc.rotv_min ? 1 : 0;
        if (T == cur) {
            out.GearNoTrg = cur;
            // A launch needs a clutch resting open, a surplus of input torque and a gear other
            // than neutral or -9.
            if (in.Clutch.Trq_in - in.Clutch.Trq_out > cc.Trq_lim_start && cc.Pos >= cc.Clutch_lim_open && cur != 0 &&
                cur != -9)
                cc.Phase = 3; // launch
        } else if (cur == -9 || T == 0) {
            // Leaving -9 or going to neutral is requested at once, without clutch work, and the
            // phase stays 0.
            out.GearNoTrg = T;
        } else if (cc.Pos < cc.Clutch_lim_open) {
            out.GearNoTrg = cur;
            cc.Phase = 1;
        } else {
            out.GearNoTrg = T;
            cc.Phase = 2;
        }
        break;
    }
    case 1:
        // At the default 100 per second, opening from 0 to the limit 0.8 takes about 8 ms.
        cc.Pos += cc.Grad_open * dt;
        if (cc.Pos >= cc.Clutch_lim_open) {
            cc.Pos = cc.X = cc.Clutch_lim_open;
            cc.Phase = 2;
        }
        out.GearNoTrg = cur;
        out.Trq_DriveSrc_trg = 0;
        break;
    case 2:
        // Phases 1 and 2 do not call ShiftCtrl_Calc, so the target stays frozen until the gear is
        // in.
        out.GearNoTrg = sc.GearNoTrg;
        if (cur == sc.GearNoTrg) {
            cc.Phase = 3;
            restartTimer = true;
        }
        out.Trq_DriveSrc_trg = 0;
        break;
    case 3: {
        double P = 0;
        if (e >= sc.rotv_min) {
            const double s = std::fabs(in.Clutch.rotv_in - in.Clutch.rotv_out);
            // Small slip closes at a fixed rate, by default from 1 to 0 in about 67 ms. Larger
            // slip closes by the slip itself beyond gears 1 and -1, otherwise by the torque
            // surplus, where a negative surplus opens again. I_rotv and I_Trq act per call, not
            // per second.
            if (s <= cc.rotv_lim_ctrl)
                cc.X -= cc.Grad_close * dt;
            else if (std::abs(cur) > 1)
                cc.X -= cc.I_rotv * s;
            else
                cc.X -= cc.I_Trq * (in.Clutch.Trq_in - in.Clutch.Trq_out);
            // Slip also pulls the position below X: at the default P_rotv, 200 rad/s gives P =
            // -0.4, so X = 0.8 yields Pos = 0.4. Gears 1 and -1 keep the drive torque, which a
            // launch needs.
            if (std::abs(cur) > 1) {
                P = -s * cc.P_rotv;
                out.Trq_DriveSrc_trg = 0;
            }
        } else {
            // The engine side is about to stall: open again, and shift first when a shift is due.
            cc.X += cc.Grad_open_minrotv * dt;
            // Only a clutch open to the limit may take a new target, because phase 2 requests the
            // gear without opening first.
            if (cc.X >= cc.Clutch_lim_open) {
                ShiftCtrl_Calc(&sc, &tcu, 1);
                if (sc.GearNoTrg != cur)
                    cc.Phase = 2;
            }
        }
        cc.X = std::clamp(cc.X, 0.0, 1.0);
        cc.Pos = std::clamp(cc.X + P, 0.0, 1.0);
        // The clamp makes exactly 0 reachable. P can bring Pos there while X is still positive, so
        // X is cleared too.
        if (cc.Pos == 0) {
            cc.X = 0;
            cc.Phase = 0;
        }
        out.GearNoTrg = cur;
        break;
    }
    default: cc.Phase = 0; break;
    }
    sc.PassedTime = restartTimer ? dt : sc.PassedTime + dt;
    out.Clutch.Pos = cc.Pos;
}

} // namespace

extern "C" {

// Index -1 reads ClCtrl., 0 reads ClCtrlM. and 3 reads ClCtrlM3. below prefix; an index outside
// -1..7 is clamped. Missing keys take defaults, and the result is always 0.
int ClCtrl_GetParam(tInfos *inf, tClCtrl *cc, const char *prefix, int gbIndex)
{
    gbIndex = std::clamp(gbIndex, -1, 7);
    char K[64];
    if (gbIndex < 0)
        snprintf(K, sizeof K, "%sClCtrl.", prefix);
    else if (gbIndex == 0)
        snprintf(K, sizeof K, "%sClCtrlM.", prefix);
    else
        snprintf(K, sizeof K, "%sClCtrlM%d.", prefix, gbIndex);
    auto get = [&](const char *name, double def) { return iGetDblOpt(inf, (std::string(K) + name).c_str(), def); };
    cc->GBIndex = gbIndex;
    cc->Grad_open = get("Grad_open", 100);
    cc->Grad_open_minrotv = get("Grad_open_minrotv", 10);
    cc->Grad_close = get("Grad_close", 15);
    cc->Clutch_lim_open = get("Clutch_lim_open", 0.8);
    cc->Trq_lim_start = get("Trq_lim_start", 5);
    cc->I_Trq = get("I_Trq", 2e-5);
    cc->I_rotv = get("I_rotv", 4e-6);
    cc->P_rotv = get("P_rotv", 0.002);
    // Given in rpm, kept in rad/s like the slip it is compared with: 100 rpm become about 10.5.
    cc->rotv_lim_ctrl = get("rotv_lim_ctrl", 100) * pt::kRpm2RadS;
    return 0;
}

void *TransmCU_Auto_AMT_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTTransmCU, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    auto *t = new (std::nothrow) tTransmCU_Automatic{};
    if (t == nullptr)
        return nullptr;
    const std::string pre = kPrefix;
    t->AutoWithMan = iGetLongOpt(inf, (pre + "AutoWithMan").c_str(), 1) != 0;
    t->GBActive = iGetLongOpt(inf, (pre + "GB.Active").c_str(), 1) != 0;
    bool ok = true;
    if (t->GBActive) {
        ok = ShiftCtrl_GetParam(inf, &t->ShiftCtrl, kPrefix, kUnit, -1, cfg) == 0;
        ClCtrl_GetParam(inf, &t->ClCtrl, kPrefix, -1);
    }
    // A failed shift control ends the loop, and the maps read so far are freed with the unit
    // below.
    for (int i = 0; i < 8 && ok; i++) {
        char key[64];
        if (i == 0)
            snprintf(key, sizeof key, "%sGB_M.Active", kPrefix);
        else
            snprintf(key, sizeof key, "%sGB_M%d.Active", kPrefix, i);
        auto &m = t->GB_M[i];
        m.Active = iGetLongOpt(inf, key, 0) != 0;
        if (!m.Active)
            continue;
        ok = ShiftCtrl_GetParam(inf, &m.ShiftCtrl, kPrefix, kUnit, i, cfg) == 0;
        ClCtrl_GetParam(inf, &m.ClCtrl, kPrefix, i);
    }
    if (!ok) {
        pt::tcuFreeAutomatic(t);
        return nullptr;
    }
    if (cfg->GearBox.GBKind == PTGBKind_AutoWithManual)
        cfg->AutoWithMan = t->AutoWithMan;
    return t;
}

int TransmCU_Auto_AMT_Calc(void *inst, tPTTransmCU_IF *tcu, double dt)
{
    auto *t = static_cast<tTransmCU_Automatic *>(inst);
    auto each = [&](auto f) {
        if (t->GBActive)
            f(tcu->GearBoxIn, tcu->GearBoxOut, t->ShiftCtrl, t->ClCtrl);
        for (int i = 0; i < 8; i++)
            if (t->GB_M[i].Active)
                f(tcu->GearBoxM_In[i], tcu->GearBoxM_Out[i], t->GB_M[i].ShiftCtrl, t->GB_M[i].ClCtrl);
    };
    if (!tcu->Ignition) {
        each([&](tPTTransmCU_GBIn &, tPTTransmCU_GBOut &out, tShiftCtrl &, tClCtrl &cc) {
            // Closes the clutch even against a position commanded from outside. The phase is reset
            // so that the next step with ignition starts at rest, not inside an unfinished shift.
            out.Clutch.Pos = 0;
            out.GearNoTrg = 0;
            out.Trq_DriveSrc_trg = PT_NOTSET;
            out.set_ParkBrake = tcu->SelectorCtrl == -9;
            cc.Phase = 0;
            cc.X = cc.Pos = 0;
        });
        return 0;
    }
    each([&](tPTTransmCU_GBIn &in, tPTTransmCU_GBOut &out, tShiftCtrl &sc, tClCtrl &cc) {
        stepBlock(*tcu, in, out, sc, cc, dt);
    });
    return 0;
}

void TransmCU_Auto_AMT_Delete(void *inst)
{
    if (inst == nullptr)
        return;
    auto *t = static_cast<tTransmCU_Automatic *>(inst);
    declare(&TCU_Dummy, t);
    pt::tcuFreeAutomatic(t);
}

void TransmCU_Auto_AMT_DeclQuants(void *inst)
{
    if (inst != nullptr)
        declare(static_cast<tTransmCU_Automatic *>(inst), static_cast<tTransmCU_Automatic *>(inst));
}

int TransmCU_Auto_AMT_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu)
{
    auto *t = static_cast<tTransmCU_Automatic *>(inst);
    if (t->GBActive) {
        tcu->GearBoxOut.GearNoTrg = ShiftCtrl_StartTarget(&t->ShiftCtrl, startGears[0]);
        t->ClCtrl.Phase = 0;
        double turbine = 0;
        // Must follow the start target, which it may replace by the gear that fits the speed. The
        // turbine speed is not used here.
        pt::tcuRollingStart(t->ShiftCtrl, *tcu, startGears[0], turbine);
    }
    for (int i = 0; i < 8; i++) {
        if (!t->GB_M[i].Active)
            continue;
        // Entry 0 is the main gearbox, so motor gearbox i finds its start gear at i + 1.
        tcu->GearBoxM_Out[i].GearNoTrg = ShiftCtrl_StartTarget(&t->GB_M[i].ShiftCtrl, startGears[i + 1]);
        t->GB_M[i].ClCtrl.Phase = 0;
    }
    return 0;
}

int TransmCU_Register_Auto_AMT(void)
{
    return pt::registerTCUKind("Auto_AMT", TransmCU_Auto_AMT_New, TransmCU_Auto_AMT_Calc, TransmCU_Auto_AMT_Delete,
                               TransmCU_Auto_AMT_DeclQuants, TransmCU_Auto_AMT_PreSimSetup);
}

} // extern "C"
