// TransmCUDCT.cpp — the transmission control unit "DCT": the choice of the gear to preselect, the
// decision to change over, the launch on clutch 1, the driving on either clutch (re-opened when the
// engine would stall), and the change-over from one clutch to the other, torque first or speed
// first, each in a "Basic" and an "Advanced" form.
#include "TransmCUDCT.h"

#include "ShiftCtrl.h"
#include "TransmCUPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

const char *const kUnit = "PowerTrain.TCU DCT";
tTransmCU_DCT placeholder; // the quantities' home while no instance exists

// Deleter for the shift table, whose memory is given back with std::free and not with delete.
struct Freed {
    void operator()(void *p) const { std::free(p); }
};

// Ties the quantities to the fields of the given instance. The two clutch positions are declared
// without condition, the rest only where "TCU-DCT" is selected. The quantities hold addresses
// inside the instance, so they must be declared on the placeholder before that instance is
// released.
void declare(tTransmCU_DCT *t)
{
    tDDefPrefix *p = DDefaultCreate("PT.TCU.DCT.");
    DDefMeaning("position of the dual-clutch gearbox's first clutch the control asks for");
    DDefDouble(p, "Clutch.1.Pos", "", &t->Clutch1.Pos, DVA_None);
    DDefMeaning("position of the dual-clutch gearbox's second clutch the control asks for");
    DDefDouble(p, "Clutch.2.Pos", "", &t->Clutch2.Pos, DVA_None);
    if (SimCore_AddQuantsSelected("TCU-DCT")) {
        DDefMeaning("time since the present shift began");
        DDefDouble(p, "PassedTime", "s", &t->PassedTime, DVA_None);
        DDefMeaning("time since the other shaft's present shift began");
        DDefDouble(p, "PassedTime_dis", "s", &t->PassedTime_dis, DVA_None);
        DDefMeaning("1 while a shift runs");
        DDefInt(p, "ShiftFlag", "", &t->ShiftFlag, DVA_None);
        DDefMeaning("phase of the present shift");
        DDefInt(p, "ShiftingPhase", "", &t->ShiftingPhase, DVA_None);
        DDefMeaning("phase of the clutch hand-over");
        DDefInt(p, "DClPhase", "", &t->DClPhase, DVA_None);
        DDefMeaning("reference speed of the shift");
        DDefDouble(p, "RotvRef", "rad/s", &t->RotvRefSpeed, DVA_None);
        DDefMeaning("kind of the present shift (up, down, with or without load)");
        DDefInt(p, "ShiftingType", "", &t->ShiftingType, DVA_None);
        DDefMeaning("drive-source torque the control asks for during the shift");
        DDefDouble(p, "DrvSrc_Trq_trg", "Nm", &t->DrvSrc_Trq_trg, DVA_None);
        DDefMeaning("gear the shift goes to");
        DDefInt(p, "GearNoTrg", "", &t->GearNoTrg, DVA_None);
        DDefMeaning("gear preselected on the other shaft");
        DDefInt(p, "PredetGear", "", &t->PredetGear, DVA_None);
    }
    DDefaultDelete(p);
}

// Frees slots 0 to PT_MAX_GEARS of all four map arrays and then the instance, so the pointer is
// dead afterwards.
void release(tTransmCU_DCT *t)
{
    for (tLinMap **maps : {t->UpMap, t->DownMap, t->UpMapB, t->DownMapB})
        for (int g = 0; g <= PT_MAX_GEARS; g++)
            LMDelete(maps[g]);
    delete t;
}

// Tells which clutch carries a gear: reverse, neutral and first count as odd and belong to clutch
// 1. Gear 3 gives true, gear 4 false.
bool oddSide(int gear)
{
    return gear < 2 || gear % 2 != 0;
}

// iGear starts at first gear, hence the shift by one. A gear outside 1..nFGears gives 0, which
// keeps the index inside the array.
double gearRatio(const tTransmCU_DCT &t, int g)
{
    return g >= 1 && g <= t.nFGears ? t.iGear[g - 1] : 0;
}

// Gives the shift-up and shift-down speeds of the present gear. The engine's speed range is the
// fallback for neutral, reverse and a gear lacking one of its maps. The speed tables are indexed
// from 0, the maps by the gear number itself.
void thresholds(const tTransmCU_DCT &t, int cur, double load, double &up, double &down)
{
    up = t.rotv_max;
    down = t.rotv_min;
    if (cur < 1 || cur > PT_MAX_GEARS)
        return;
    if (t.Kind == 1) {
        up = t.UpSpeed[cur - 1];
        down = t.DownSpeed[cur - 1];
    } else if (t.Kind == 2 && t.UpMap[cur] != nullptr && t.DownMap[cur] != nullptr) {
        up = LMEval(t.UpMap[cur], load);
        down = LMEval(t.DownMap[cur], load);
    }
}

// One step of a change-over: A comes on with the integrator XA, B goes off with XB.
struct Handover {
    tTransmCU_DCT &t;
    tPTTransmCU_IF &tcu;
    tDClutch &A, &B;
    // References to the integrators X1 and X2 of the instance, in which a smaller value closes the
    // clutch. The steps below may carry them outside 0..1, since the calculation clamps them after
    // the change-over.
    double &XA, &XB;
    double dt;
    // e is the input speed, nA and nB the output speeds of the clutches A and B. J times the
    // target acceleration rota_trg is the torque that changes the speed of the input inertia.
    double e, nA, nB, Tin, J, brake, gas;
    bool up;

    // Torque first; false when it ends without output.
    bool torqueFirst()
    {
        begin(PowerTrain.Engine_IF.Trq);
        t.ShiftingPhase = 3;
        const double tol = t.SpeedTol;
        if (!t.Advanced && up) {
            // Lets the outgoing clutch slip with the engine a little above its shaft. With nA 200
            // and nB 300 rad/s tol is 5: at e = 300 B opens by 5 * 5e-4 = 0.0025 per call, at 305
            // it holds, above that it closes again.
            XB += (tol + nB - e) * t.I_ClSlip_Basic;
            // Until B is fully open, A closes only at the slow basic rate, so the torque passes
            // over gradually. The speed phase below has to wait for this.
            if (B.Pos < 1) {
                XA -= t.Grad_close_Basic * dt;
                t.ShiftingPhase = 1;
                return output();
            }
            // The engine still outruns the new shaft. A is steered towards the input torque plus
            // the torque that slows the inertia, closing while it carries less.
            if (e > nA + tol) {
                t.ShiftingPhase = 2;
                XA -= (J * t.rota_trg + Tin - A.Trq_out) * t.I_Trq_hard;
            } else {
                XA -= t.Grad_close * dt;
            }
            brakeRule();
        } else if (!t.Advanced) {
            XB -= (nB - e - tol) * t.I_ClSlip_Basic;
            if (B.Pos < 1) {
                XA -= t.Grad_close_Basic * dt;
                t.ShiftingPhase = 1;
                return output();
            }
            XB += t.Grad_open * dt;
            // In a down-shift the new shaft is the faster one, so the engine must climb to nA.
            // Within tol of it A may close at the full rate.
            if (e >= nA - tol) {
                XA -= t.Grad_close * dt;
            } else if (std::fabs(Tin) > 2) {
                t.ShiftingPhase = 2;
                XA += (t.Trq_ShiftStart - J * t.rota_trg - A.Trq_out) * t.I_Trq_hard;
            } else {
                XA -= t.Grad_close * dt;
                XB += t.Grad_open * dt;
            }
        } else if (up) {
            XB += (tol + nB - e) * t.I_ClSlip_Basic;
            // B counts as unloaded below a tenth of the torque at the start: from 200 Nm the limit
            // is 20 Nm. Only then is the drive source asked for its least torque to pull the
            // engine speed down.
            if (B.Trq_out < 0.1 * t.Trq_ShiftStart) {
                if (e <= nB + tol && e >= nA + tol) {
                    t.ShiftingPhase = 2;
                    XA -= (t.Trq_ShiftStart + J * t.rota_trg - A.Trq_out) * t.I_Trq_hard;
                    t.DrvSrc_Trq_trg = t.DrvSrc_Trq_min;
                } else {
                    XA -= t.Grad_close * dt;
                }
            } else {
                XA -= t.Grad_close_Basic * dt;
                t.ShiftingPhase = 1;
            }
        } else {
            XB -= (nB - e - tol) * t.I_ClSlip_Basic;
            if (B.Trq_out > 0.1 * t.Trq_ShiftStart) {
                if (e < nB - tol || e > nA - tol) {
                    XA -= t.Grad_close * dt;
                } else {
                    t.ShiftingPhase = 2;
                    XA += (t.Trq_ShiftStart - J * t.rota_trg - A.Trq_out) * t.I_Trq_hard;
                    t.DrvSrc_Trq_trg = t.DrvSrc_Trq_max;
                }
            } else {
                t.ShiftingPhase = 1;
                XA -= t.Grad_close_Basic * dt;
            }
            brakeRule();
        }
        return output();
    }

    // Speed first; false when it ends without output.
    bool speedFirst()
    {
        begin(B.Trq_out);
        const double tol = t.SpeedTol;
        if (!t.Advanced && !up) {
            if (tcu.GearBoxIn.GearNo_dis == tcu.GearBoxIn.GearNo || Tin > 0) {
                if (e >= nA - tol) {
                    catchUp();
                } else {
                    t.ShiftingPhase = 2;
                    // B is steered to carry the input torque less the share that speeds the engine
                    // up. With Tin 200 Nm, J 0.2 and rota_trg 500 it aims at 100 Nm; if it carries
                    // 150, XB grows by 50 * 5e-6 = 2.5e-4 and B opens slightly.
                    XB -= (Tin - J * t.rota_trg - B.Trq_out) * t.I_Trq;
                }
            } else {
                t.ShiftingType = 1; // a down-shift without drive torque: torque first from the next step
                return false;
            }
        } else if (!t.Advanced) {
            // An up-shift that finds drive torque or a pressed accelerator changes to torque
            // first. The type is stored, so the next step takes the other path.
            if (tcu.GearBoxIn.Trq_out > 0 || gas > 0.01) {
                t.ShiftingType = 1;
                return false;
            }
            if (e >= nA + tol) {
                t.ShiftingPhase = 2;
                // The sign is turned round against the down-shift: B opens while it carries less
                // than the sum. While coasting with Tin -50, J * rota_trg 100 and B at -50 Nm, XB
                // grows by 100 * 1e-4 = 0.01, which frees the engine to slow down.
                XB += (J * t.rota_trg + Tin - B.Trq_out) * t.I_Trq_hard;
            } else {
                t.ShiftingPhase = 1;
                // Holds the engine near nA - tol while A closes. With nA 200 and tol 5, e = 204
                // opens B by 0.0045, whereas e = 190 closes it by 0.0025 so that the faster old
                // shaft lifts the engine.
                XB -= (nA - e - tol) * t.I_ClSlip_Basic;
                XA -= t.Grad_close * dt;
            }
        } else if (!up) {
            if (e < nA - tol) {
                t.ShiftingPhase = 2;
                XB -= (Tin - J * t.rota_trg - B.Trq_out) * t.I_Trq;
                t.DrvSrc_Trq_trg = t.DrvSrc_Trq_max;
            } else {
                catchUp();
            }
        } else {
            if (e >= nA + tol) {
                t.ShiftingPhase = 2;
                XB += (J * t.rota_trg + Tin - B.Trq_out) * t.I_Trq_hard;
                t.DrvSrc_Trq_trg = t.DrvSrc_Trq_min;
            } else if (e >= nA + tol - 10) {
                t.ShiftingPhase = 3;
                XA -= t.Grad_close * dt;
            } else {
                t.ShiftingPhase = 1;
                XB -= (nA - e - tol) * t.I_ClSlip_Basic;
                XA -= t.Grad_close * dt;
            }
        }
        return output();
    }

    // Prepares one step of either strategy; the caller passes the torque that serves as the start
    // value.
    void begin(double shiftStartTrq)
    {
        // Cleared in each step, so a torque request lasts only as long as the branch that sets it
        // is taken.
        t.DrvSrc_Trq_trg = PT_NOTSET;
        // The speed tolerance is 5 % of the gap between the two shafts, so it scales with the
        // ratio step and the driving speed.
        t.SpeedTol = 0.05 * std::fabs(nB - nA);
        // The start torque is taken only while neither clutch has moved. Once the hand-over has
        // begun it stays frozen, because the later torque targets are measured against it.
        if (B.Pos == 0 && A.Pos == 1)
            t.Trq_ShiftStart = shiftStartTrq;
    }
    bool output()
    {
        tcu.GearBoxOut.Trq_DriveSrc_trg = t.DrvSrc_Trq_trg;
        return true;
    }
    // Under hard braking this is added to what the branch has already done: A closes and B opens
    // at their full rates, which shortens the hand-over.
    void brakeRule()
    {
        if (brake > 0.6) {
            t.ShiftingPhase = 3;
            XA -= t.Grad_close * dt;
            XB += t.Grad_open * dt;
        }
    }
    // Ends a speed-first down-shift once the engine has reached the new shaft: A closes at twice
    // the normal rate while B opens by the remaining speed difference.
    void catchUp()
    {
        t.ShiftingPhase = 1;
        XA -= 2 * t.Grad_close * dt;
        XB += (nA - e + t.SpeedTol) * t.I_ClSlip_Basic;
        // The last tenth is skipped. With Grad_close 15 and dt 0.01 A moves by 0.3, so 0.37
        // becomes 0.07 and then 0.
        if (XA <= 0.1)
            XA = 0;
    }
};

// Runs one step of the change-over from the engaged clutch B to the other clutch A. It picks the
// strategy, moves both integrators, guards against stalling and closes the shift when the
// positions are reached.
void changeOver(tTransmCU_DCT &t, tPTTransmCU_IF &tcu, bool oddEngaged, double dt)
{
    tDClutch &A = oddEngaged ? t.Clutch2 : t.Clutch1, &B = oddEngaged ? t.Clutch1 : t.Clutch2;
    double &XA = oddEngaged ? t.X2 : t.X1, &XB = oddEngaged ? t.X1 : t.X2;
    // These are the positions put out or requested before this step, not the integrators changed
    // below.
    const double prevA = oddEngaged ? t.Pos2 : t.Pos1, prevB = oddEngaged ? t.Pos1 : t.Pos2;
    if (t.PredetGear != tcu.GearBoxIn.GearNo_dis)
        return; // the gearbox has not preselected the gear yet
    const tPowerTrain_IF &pt = PowerTrain.PowerTrain_IF;
    const bool up = tcu.GearBoxIn.GearNo < tcu.GearBoxIn.GearNo_dis;
    // The values are matched to the members by position. Several neighbours are doubles, so a
    // swapped pair would compile without complaint.
    Handover h{t,
               tcu,
               A,
               B,
               XA,
               XB,
               dt,
               tcu.GearBoxIn.rotv_in,
               A.rotv_out,
               B.rotv_out,
               tcu.GearBoxIn.Trq_in,
               PowerTrain.GearBox_IF.Inert_in,
               pt.Brake,
               pt.Gas,
               up};
    // The strategy is chosen once per shift, 0 meaning not chosen yet. An up-shift at -20 Nm or an
    // unbraked down-shift at 150 Nm goes speed first (2); an up-shift at 150 Nm or a braked
    // down-shift goes torque first (1).
    if (t.ShiftingType == 0)
        t.ShiftingType = (h.Tin <= 0 && h.up) || (h.Tin > 0 && !h.up && h.brake == 0) ? 2 : 1;
    // Kept for the stall guard: if the strategy moves XA from 0.5 to 0.35, the guard goes back to
    // 0.5 and adds Grad_open_minrotv * dt, giving 0.6 at 10 1/s and 0.01 s.
    const double startA = XA, startB = XB;
    if (t.ShiftingType == 2)
        h.speedFirst();
    else
        h.torqueFirst();
    const bool stalling = std::fabs(h.e) <= t.rotv_min;
    if (stalling) {
        // Both clutches let go of an engine at or below its least speed: the handover may open
        // them faster, but no clutch closes on it (closing at Grad_close would outrun the opening).
        XA = std::max(XA, startA) + t.Grad_open_minrotv * dt;
        XB = std::max(XB, startB) + t.Grad_open_minrotv * dt;
    }
    // Makes the preselected gear the target and frees the decisions for the next step. The old
    // gear stands as preselection until then; as it is still the engaged one, no request for it
    // goes to the other shaft.
    auto done = [&]() {
        t.GearNoTrg = t.PredetGear;
        t.PredetGear = tcu.GearBoxIn.GearNo;
        t.ShiftFlag = t.ShiftingType = t.ShiftingPhase = 0;
        t.Trq_ShiftStart = 0;
        tcu.GearBoxOut.Trq_DriveSrc_trg = PT_NOTSET;
    };
    // The exact comparisons work because the outputs are clamped to 0 and 1. The end is seen one
    // step after the positions were reached, so the integrators are set back to their end values,
    // undoing this step's control.
    if (prevA == 0 && prevB == 1) {
        done();
        XA = 0;
        XB = 1;
    } else if (stalling && prevA == 1 && prevB == 1) {
        // With both clutches open and the engine at its least speed there is no torque left to
        // hand over, so the shift ends without A having closed.
        done();
    }
}

} // namespace

extern "C" {

void *TransmCU_DCT_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTTransmCU, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    // Remembered so that errors logged while reading parameters, which do not end the function at
    // once, still make it fail at the end.
    const int errors = GetInfoErrorCount();
    // The braces zero the instance, so the failure path can release it while its maps are only
    // partly filled.
    auto *t = new (std::nothrow) tTransmCU_DCT{};
    if (t == nullptr)
        return nullptr;
    // The quantities move to the placeholder before the instance goes, so none is left pointing
    // into freed memory.
    auto fail = [&]() -> void * {
        declare(&placeholder);
        release(t);
        return nullptr;
    };
    if (cfg->GearBox.ClKind != PTClKind_DualFriction) {
        LogErrF(EC_Init, "%s: Please select a gearbox model with a dual clutch transmission.", kUnit);
        return fail();
    }
    const std::string pre = "PowerTrain.TCU.", K = pre + "ShiftCtrl.", C = pre + "ClutchCtrl.";
    cfg->AutoWithMan =
        cfg->GearBox.GBKind == PTGBKind_AutoWithManual ? iGetBoolOpt(inf, (pre + "AutoWithMan").c_str(), 1) != 0 : 0;
    // The clamp keeps the later loops inside the arrays, which are sized by PT_MAX_GEARS.
    t->nFGears = std::clamp(cfg->GearBox.nFGears, 0, PT_MAX_GEARS);
    t->nBGears = cfg->GearBox.nBGears;
    if (t->nBGears != 1) {
        LogErrF(EC_Init, "%s: Gearbox needs to have exactly one backwards gear.", kUnit);
        return fail();
    }
    for (int g = 1; g <= t->nFGears; g++)
        t->iGear[g - 1] = cfg->GearBox.iForwardGears[g];

    const std::string kindKeyName = K + "Kind", refKey = K + "RotvRef";
    const char *kind = iGetStrOpt(inf, kindKeyName.c_str(), "Linear");
    if (strcmp(kind, "Linear") == 0)
        t->Kind = 1;
    else if (strcmp(kind, "Linear2D") == 0)
        t->Kind = 2;
    else
        LogErrF(EC_Init, "%s: %s = %s is not valid.", kUnit, kindKeyName.c_str(), kind);
    const char *ref = iGetStrOpt(inf, refKey.c_str(), "GearBox_In");
    if (strcmp(ref, "Engine") == 0)
        t->RotvRef = 0;
    else if (strcmp(ref, "GearBox_In") == 0)
        t->RotvRef = 1;
    else if (strcmp(ref, "GearBox_Out") == 0)
        t->RotvRef = 2;
    else
        LogErrF(EC_Init, "%s: %s = %s is not a valid reference velocity.", kUnit, refKey.c_str(), ref);
    t->ShiftDelay = iGetDblOpt(inf, (K + "ShiftDelay").c_str(), 0.5);
    // "Delay" wins over "ShiftDelay", whose value is its default: with only ShiftDelay = 0.3 the
    // result is 0.3, with neither key 0.5.
    t->ShiftDelay = iGetDblOpt(inf, (K + "Delay").c_str(), t->ShiftDelay);

    if (t->Kind == 1) {
        int rows = 0;
        std::unique_ptr<double, Freed> tab(iGetTableOpt2(inf, (K + "nShift").c_str(), nullptr, 3, &rows));
        if (tab == nullptr || rows < 1) {
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear", kUnit);
            return fail();
        }
        for (int k = 0; k < PT_MAX_GEARS; k++) {
            // Gears beyond the table repeat its last row: with 5 rows, k = 7 reads row 4. The
            // values lie column after column, so the second column starts at index rows and the
            // third at 2 * rows.
            const int r = std::min(k, std::min(rows, PT_MAX_GEARS) - 1);
            t->DownSpeed[k] = tab.get()[rows + r] * pt::kRpm2RadS;
            t->UpSpeed[k] = tab.get()[2 * rows + r] * pt::kRpm2RadS;
        }
    } else if (t->Kind == 2 &&
               !pt::readGearBlocks(inf, K + "nShift", kUnit, "GearBox-Control", "shift-up", "shift-down", t->UpMap,
                                   t->UpMapB, t->DownMap, t->DownMapB, t->nFGears, t->nBGears)) {
        return fail();
    }
    // Must come before the limit checks further down, which compare the shift speeds with rotv_min
    // and rotv_max.
    pt::readManualRange(inf, pre, K, kUnit, t->rotv_min, t->rotv_max);

    auto get = [&](const char *name, double def) { return iGetDblOpt(inf, (C + name).c_str(), def); };
    t->Advanced = strcmp(iGetStrOpt(inf, (C + "ControlMode").c_str(), "Basic"), "Advanced") == 0;
    t->Grad_open = get("Grad_open", 100);
    t->Grad_open_minrotv = get("Grad_open_minrotv", 10);
    t->Grad_close = get("Grad_close", 15);
    t->Grad_close_Basic = get("Grad_close_Basic", 2.25);
    t->P_Trq = get("P_Trq", 0);
    t->I_Trq = get("I_Trq", 5e-6);
    t->D_Trq = get("D_Trq", 0);
    // Its default follows I_Trq, which must therefore be read first: 20 * 5e-6 = 1e-4.
    t->I_Trq_hard = get("I_Trq_hard", 20 * t->I_Trq);
    t->I_ClSlip_Basic = get("I_ClSlip_Basic", 5e-4);
    t->rotv_lim_ctrl = get("rotv_lim_ctrl", 100) * pt::kRpm2RadS;
    t->rota_trg = get("rota_trg", 500);
    t->DrvSrc_Trq_min = get("DrvSrc_Trq_min", -100);
    t->DrvSrc_Trq_max = get("DrvSrc_Trq_max", 400);
    // Both clutches start fully open, in the integrators as well as in the outputs.
    t->X1 = t->X2 = t->Pos1 = t->Pos2 = t->Clutch1.Pos = t->Clutch2.Pos = 1;

    if (t->Kind == 1) {
        bool bad = false;
        // The top gear is left out because nothing shifts up from it; the loop below leaves out
        // first gear for the same reason. All offending gears are reported before the function
        // fails.
        for (int j = 1; j <= t->nFGears - 1; j++) {
            if (t->UpSpeed[j - 1] > t->rotv_max) {
                LogErrF(EC_Init, "Shifting Limit (Gear %i) above engine max speed\n", j);
                bad = true;
            }
        }
        for (int j = 2; j <= t->nFGears; j++) {
            if (t->DownSpeed[j - 1] < t->rotv_min) {
                LogErrF(EC_Init, "Shifting Limit (Gear %i) below engine idle speed\n", j);
                bad = true;
            }
        }
        if (bad)
            return fail();
    }
    if (GetInfoErrorCount() != errors)
        return fail();
    t->DrvSrc_Trq_trg = PT_NOTSET;
    return t;
}

// Computes one step: it takes in speeds, torques and outside requests, decides on gear and phase
// unless a shift is running, moves the integrators according to the phase, and writes positions
// and gears back. The output structure also carries the requests in, so they must be read before
// it is overwritten.
int TransmCU_DCT_Calc(void *inst, tPTTransmCU_IF *tcu, double dt)
{
    tTransmCU_DCT &t = *static_cast<tTransmCU_DCT *>(inst);
    tPTTransmCU_GBIn &in = tcu->GearBoxIn;
    tPTTransmCU_GBOut &out = tcu->GearBoxOut;
    const int cur = in.GearNo, sel = tcu->SelectorCtrl;
    const bool odd = oddSide(cur);
    if (!tcu->Ignition) {
        out.Clutch.Pos = 0;
        out.Clutch_dis.Pos = 1;
        out.GearNoTrg = 1;
        out.GearNoTrg_dis = 0;
        out.set_ParkBrake = sel == -9;
        t.X1 = t.Pos1 = 0;
        t.X2 = t.Pos2 = 1;
        return 0;
    }
    for (tDClutch *c : {&t.Clutch1, &t.Clutch2}) {
        c->rotv_in = in.rotv_in;
        c->Trq_in = in.Trq_in;
    }
    // The gearbox reports by engaged and disengaged side, the control works with clutch 1 and 2.
    // The parity of the present gear translates between them, here and again when the positions
    // are written.
    tDClutch &onSide = odd ? t.Clutch1 : t.Clutch2, &offSide = odd ? t.Clutch2 : t.Clutch1;
    onSide.rotv_out = in.Clutch.rotv_out;
    onSide.Trq_out = in.Clutch.Trq_out;
    offSide.rotv_out = in.Clutch_dis.rotv_out;
    offSide.Trq_out = in.Clutch_dis.Trq_out;
    // A position requested from outside replaces integrator and output alike, so the control
    // carries on from it without a jump.
    auto request = [&](double pos, bool engagedSide) {
        if (pos == PT_NOTSET)
            return;
        // The engaged side in an odd gear and the disengaged side in an even gear both mean clutch
        // 1.
        const bool one = engagedSide == odd;
        (one ? t.X1 : t.X2) = pos;
        (one ? t.Pos1 : t.Pos2) = pos;
        (one ? t.Clutch1 : t.Clutch2).Pos = pos;
    };
    request(out.Clutch.Pos, true);
    request(out.Clutch_dis.Pos, false);
    const int req = out.GearNoTrg;
    double P = 0, D = 0;

    // While a shift runs, gear choice and phase stay as they are; a new preselection halfway would
    // pull the target from under the change-over.
    if (!t.ShiftFlag) {
        if (sel == -1)
            t.GearNoTrg = -1;
        else if (sel == 0 || sel == -9)
            t.GearNoTrg = 0;
        // The gear to preselect.
        if (cur < 1) {
            t.PredetGear = 0;
        } else if (cur == 1) {
            t.PredetGear = 2;
        } else if (cur == t.nFGears) {
            t.PredetGear = cur - 1;
        } else {
            const double w = in.rotv_out;
            const double brake = PowerTrain.PowerTrain_IF.Brake;
            // The gear above is no use if it would turn the engine too slowly: ratio 1.0 at 80
            // rad/s output against a least speed of 100 preselects the gear below.
            if (gearRatio(t, cur + 1) * w < t.rotv_min) {
                t.PredetGear = cur - 1;
            } else if (t.rotv_max < w * gearRatio(t, cur - 1)) {
                t.PredetGear = cur + 1;
            } else if (sel == 1) {
                double up, down;
                thresholds(t, cur, tcu->Load, up, down);
                // The gear above is preselected once the speed leaves the lowest tenth of the
                // band: with limits 200 and 500 that is above 230. The reference speed is still
                // the previous step's, as it is renewed only below.
                t.PredetGear = brake > 0.45 || !(t.RotvRefSpeed > down + 0.1 * (up - down)) ? cur - 1 : cur + 1;
            } else if (sel == 2) {
                // No request (its mark lies below every gear) preselects the gear below, as a
                // request for a lower gear does.
                t.PredetGear = brake > 0.45 || req < cur ? cur - 1 : cur + 1;
            } else {
                t.PredetGear = 0;
            }
        }
        t.RotvRefSpeed = t.RotvRef == 0   ? std::fabs(in.Clutch.rotv_in)
                         : t.RotvRef == 2 ? std::fabs(in.rotv_out)
                                          : std::fabs(in.Clutch.rotv_out);
        // A request moves one gear at a time: asking for 5 in gear 2 gives 3.
        const int R = req != (int)PT_NOTSET ? std::clamp(req, cur - 1, cur + 1) : (int)PT_NOTSET;
        double up = t.rotv_max, down = t.rotv_min;
        // With a gear request or selector 2 the limits stay at the engine's speed range, so a
        // shift is then forced only at its ends.
        if (req == (int)PT_NOTSET && sel != 2 && cur >= 1)
            thresholds(t, cur, tcu->Load, up, down);
        const bool open1 = t.Clutch1.Pos >= 0.01, open2 = t.Clutch2.Pos >= 0.01;
        // The last two terms together mean that the requested gear is the preselected one or that
        // both clutches are open.
        t.ShiftFlag = (t.RotvRefSpeed >= up && cur < t.nFGears) || (t.RotvRefSpeed <= down && cur > 1) ||
                      (!open1 && R == t.PredetGear) || (open1 && (open2 || R == t.PredetGear));
        // From neutral or reverse, or in first gear with both clutches open, the launch phase
        // takes over whatever was decided above.
        if (cur < 1 || (open1 && open2 && cur < 2)) {
            t.ShiftFlag = 1;
            t.DClPhase = 0;
        } else if (odd) {
            t.DClPhase = t.ShiftFlag ? 3 : 1;
        } else {
            t.DClPhase = t.ShiftFlag ? 4 : 2;
        }
    }

    switch (t.DClPhase) {
    case 0: {
        t.X2 = 1;
        const bool neutral = sel == 0 || sel == -9;
        // Neutral keeps the present gear as its target until clutch 1 is fully open; the target
        // becomes 0 further down.
        t.GearNoTrg = sel == -1 ? -1 : neutral ? cur : 1;
        if (t.PredetGear == in.GearNo_dis) {
            const double e1 = t.Clutch1.rotv_in;
            if (std::fabs(e1) < 1.01 * t.rotv_min || neutral) {
                t.X1 += t.Grad_open_minrotv * dt;
            } else {
                const double s = std::fabs(e1 - t.Clutch1.rotv_out);
                // Small slip closes at a fixed rate. Larger slip is governed by torque: clutch 1
                // closes while more torque enters than leaves it, by 5e-4 per call at 100 Nm with
                // the default gain.
                if (s <= t.rotv_lim_ctrl) {
                    t.X1 -= t.Grad_close * dt;
                } else {
                    const double err = t.Clutch1.Trq_in - t.Clutch1.Trq_out;
                    t.X1 -= t.I_Trq * err;
                    // The P and D shares act on this step's output only and are not stored in the
                    // integrator.
                    P = -err * t.P_Trq;
                    D = (t.TrqErr - err) / dt * t.D_Trq;
                    t.TrqErr = err;
                }
            }
            // Looks at the previous output, so the launch ends one step after the clutch was
            // reported closed.
            if (!neutral && t.Pos1 == 0) { // launched
                t.ShiftFlag = t.ShiftingType = t.ShiftingPhase = 0;
                out.Trq_DriveSrc_trg = PT_NOTSET;
                t.X1 = 0;
            } else if (neutral && t.Pos1 == 1) {
                t.GearNoTrg = 0;
                t.ShiftFlag = t.ShiftingType = t.ShiftingPhase = 0;
                out.Trq_DriveSrc_trg = PT_NOTSET;
            }
        }
        break;
    }
    case 1:
    case 2: {
        const bool one = t.DClPhase == 1;
        t.ShiftFlag = t.ShiftingType = t.ShiftingPhase = 0;
        (one ? t.X2 : t.X1) = 1;
        double &X = one ? t.X1 : t.X2;
        const double e = (one ? t.Clutch1 : t.Clutch2).rotv_in;
        if (std::fabs(e) < t.rotv_min)
            X += t.Grad_open_minrotv * dt;
        else
            X = 0;
        // A gear above first cannot be launched from, so an engine at its least speed starts a
        // change-over that the next step carries out.
        if (e <= t.rotv_min && cur >= 2) {
            t.ShiftFlag = 1;
            t.DClPhase = one ? 3 : 4;
        }
        break;
    }
    case 3:
    case 4: changeOver(t, *tcu, t.DClPhase == 3, dt); break;
    default: LogErrF(EC_Init, "Unknown Double Clutch Phase!\n"); return -1;
    }

    // The clamp also provides the exact 0 and 1 that the end conditions compare with.
    t.X1 = std::clamp(t.X1, 0.0, 1.0);
    t.X2 = std::clamp(t.X2, 0.0, 1.0);
    t.Clutch1.Pos = t.Pos1 = std::clamp(P + t.X1 + D, 0.0, 1.0);
    t.Clutch2.Pos = t.Pos2 = t.X2;

    // A change out of first or reverse is handed on only after ShiftDelay, and the present gear is
    // reported meanwhile. Other gears pass at once.
    if ((cur == 1 || cur == -1) && t.GearNoTrg != cur && t.PassedTime < t.ShiftDelay) {
        out.GearNoTrg = cur;
        t.PassedTime += dt;
    } else {
        out.GearNoTrg = t.GearNoTrg;
        t.PassedTime = 0;
    }
    out.GearNoTrg_dis = in.GearNo_dis;
    // The gear engaged is no preselection: after a change-over out of first gear, whose gear
    // number is handed on late, the old gear would take the new one off its shaft while that
    // shaft's clutch already carries the engine.
    if (in.GearNo_dis != t.PredetGear && t.PredetGear != cur) {
        // The preselection is requested for one step after the delay. If the gear has not arrived
        // by the next step, the time starts again.
        if (t.PassedTime_dis < t.ShiftDelay) {
            t.PassedTime_dis += dt;
        } else {
            out.GearNoTrg_dis = t.PredetGear;
            t.PassedTime_dis = 0;
        }
    } else {
        t.PassedTime_dis = 0;
    }
    if (sel == -9)
        out.set_ParkBrake = 1;
    out.Clutch.Pos = odd ? t.Clutch1.Pos : t.Clutch2.Pos;
    out.Clutch_dis.Pos = odd ? t.Clutch2.Pos : t.Clutch1.Pos;
    return 0;
}

void TransmCU_DCT_Delete(void *inst)
{
    if (inst == nullptr)
        return;
    // Cleared first, so the quantities do not show values left over from earlier use.
    placeholder = tTransmCU_DCT{};
    declare(&placeholder);
    release(static_cast<tTransmCU_DCT *>(inst));
}

void TransmCU_DCT_DeclQuants(void *inst)
{
    if (inst == nullptr)
        return;
    placeholder = tTransmCU_DCT{};
    declare(static_cast<tTransmCU_DCT *>(inst));
}

int TransmCU_DCT_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu)
{
    tTransmCU_DCT &t = *static_cast<tTransmCU_DCT *>(inst);
    // Keeps the start gear within the gears that exist, from the one reverse gear to the top gear.
    const int gs = std::clamp(startGears[0], -t.nBGears, t.nFGears);
    t.GearNoTrg = gs;
    tcu->GearBoxOut.GearNoTrg = gs;
    // The other shaft gets the next gear up, except in top gear: of seven gears, 3 gives 4 and 7
    // gives 6.
    tcu->GearBoxOut.GearNoTrg_dis = gs == t.nFGears ? gs - 1 : gs + 1;
    const bool odd = oddSide(gs);
    // Only the positions: the integrators stay open, so a clutch that must let go of an engine
    // below its least speed (standing in gear) opens at once instead of slipping it to a stall.
    t.Pos1 = t.Clutch1.Pos = odd ? 0 : 1;
    t.Pos2 = t.Clutch2.Pos = odd ? 1 : 0;
    tcu->GearBoxOut.Clutch.Pos = 0;
    tcu->GearBoxOut.Clutch_dis.Pos = 1;
    // Lets the first calculation step decide on gear and phase afresh.
    t.ShiftFlag = 0;
    return 0;
}

int TransmCU_Register_DCT(void)
{
    return pt::registerTCUKind("DCT", TransmCU_DCT_New, TransmCU_DCT_Calc, TransmCU_DCT_Delete, TransmCU_DCT_DeclQuants,
                               TransmCU_DCT_PreSimSetup);
}

} // extern "C"
