// TransmCUCVT.cpp — the transmission control unit "CVT": it closes the friction main clutch for a
// launch, re-opens it before the engine stalls, and sets the ratio target so that the engine runs
// at a target speed, taken from a speed envelope over accelerator and vehicle speed ("SpeedEnv") or
// from the engine's optimal operation line, with an engine torque request ("SingleTrack").
#include "TransmCUPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MapUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

const char *const kUnit = "PowerTrain.TCU CVT";

struct TransmCU_CVT {
    int SingleTrack;
    double i_max, i_min;
    double rotv_min;            // rad/s
    double rotv_max, rotv_idle; // rad/s
    tLinMap2D *SpeedEnvelope;   // engine speed over (accelerator, vehicle speed)
    tLinMap *OptLine;           // engine speed over power
    double Eng_rotv_trg;        // rpm
    double Eng_Trq_trg;         // Nm
    double LoadFilt;
    double PwrMax, rotv_PwrMax; // W, rad/s
    double LoadFiltST;
    double PowerDemand; // W
    double omega_trg;   // rad/s
    double ClutchPos;
    double Clutch_I;
    double Grad_open_minrotv, Grad_close; // 1/s
    double I_Trq;
    double rotv_lim_ctrl; // rad/s
    bool onEnvelope;      // the speed envelope sets the ratio
};
TransmCU_CVT TCU_CVT_Dummy; // the quantities' home while no instance exists

// Above 9 m/s with the clutch closed the speed envelope takes over from the launch ratio; it keeps
// the ratio down to 7 m/s. A single threshold threw the ratio between the envelope's and the launch
// ratio whenever a steady drive at 9 m/s wavered about it.
constexpr double kEnvelopeFrom = 9, kEnvelopeDownTo = 7; // m/s

void declare(TransmCU_CVT *t)
{
    if (!SimCore_AddQuantsSelected("TCU-CVT"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.TCU.CVT.");
    DDefMeaning("engine speed the continuously variable transmission's control aims at");
    DDefDouble(p, "Eng_rotv_trg", "rpm", &t->Eng_rotv_trg, DVA_None);
    DDefMeaning("engine torque the control aims at");
    DDefDouble(p, "Eng_Trq_trg", "Nm", &t->Eng_Trq_trg, DVA_None);
    DDefMeaning("power the driver demands");
    DDefDouble(p, "PowerDemand", "W", &t->PowerDemand, DVA_None);
    DDefMeaning("input speed the control asks of the gearbox");
    DDefDouble(p, "omega_trg", "rad/s", &t->omega_trg, DVA_None);
    DDefMeaning("integral share of the control's clutch controller");
    DDefDouble(p, "Clutch_I", "", &t->Clutch_I, DVA_None);
    DDefaultDelete(p);
}

void release(TransmCU_CVT *t)
{
    LM2DDelete(t->SpeedEnvelope);
    LMDelete(t->OptLine);
    delete t;
}

// The optimal operation line: engine speed over the power of the optimal torque curve, made strictly
// rising; 0 or -1 after a message.
int createPowerMap(TransmCU_CVT &t)
{
    const tPTEngine_CfgIF &e = powerTrain.PTEngine.CfgIF;
    if (e.TrqOpt == nullptr) {
        LogErrF(EC_Init, "Optimal torque look-up table missing in engine.");
        return -1;
    }
    constexpr int n = 1000;
    std::vector<float> w(n), P(n);
    w[0] = (float)t.rotv_idle;
    for (int k = 1; k < n; k++)
        w[k] = (float)(w[k - 1] + (t.rotv_max - t.rotv_idle) / 999);
    P[0] = 0;
    int last = 0;
    double M = 0;
    for (int k = 1; k < n; k++) {
        const double p = LMEval(e.TrqOpt, w[k]) * w[k];
        if (p > P[k - 1])
            last = k;
        if (p < M) {
            P[k] = (float)(M + 0.001);
        } else {
            P[k] = (float)p;
            M = p;
        }
    }
    t.PwrMax = P[last];
    t.rotv_PwrMax = w[last];
    t.OptLine = last >= 2 ? LMInit(P.data(), w.data(), last, 0) : nullptr;
    if (t.OptLine == nullptr) {
        LogErrF(EC_Init, "Optimal operation line couldn't be initialized.");
        return -1;
    }
    return 0;
}

// The ratio target of the speed envelope (or of the selector); -99999 leaves the control's request.
void selectorRule(const TransmCU_CVT &t, tPTTransmCU_IF &tcu)
{
    if (tcu.SelectorCtrl == -1) {
        tcu.GearBoxOut.i_trg = -t.i_max;
    } else {
        tcu.GearBoxOut.i_trg = 0;
        if (tcu.SelectorCtrl == -9)
            tcu.GearBoxOut.set_ParkBrake = 1;
    }
}

// A rolling start the powertrain kind asked for: the ratio the unit sets at that speed, and the
// engine at the speed it gives (never below idle), in neutral too, so that drive then engages
// without a jolt. In drive the clutch starts closed, unless the gearbox turns too slowly for the
// idling engine (the launch then closes it); in neutral open.
void rollingStart(TransmCU_CVT &t, tPTTransmCU_IF &tcu, bool drive)
{
    const double out = std::fabs(tcu.GearBoxIn.rotv_out), v = Vehicle.v;
    t.LoadFilt = t.LoadFiltST = tcu.Load;
    double ratio = t.i_max;
    if (!t.SingleTrack) {
        t.onEnvelope = v >= kEnvelopeFrom;
        if (t.onEnvelope && out > 0) {
            const double w = LM2DEval(t.SpeedEnvelope, t.LoadFilt, v);
            t.Eng_rotv_trg = w * pt::kRadS2Rpm;
            ratio = std::clamp(w / out, t.i_min, t.i_max);
        }
    } else if (v * 3.6 >= 9 && out > 0) {
        t.PowerDemand = t.LoadFiltST * t.PwrMax;
        t.omega_trg = std::max(LMEval(t.OptLine, t.PowerDemand), t.rotv_min);
        t.Eng_rotv_trg = t.omega_trg * pt::kRadS2Rpm;
        ratio = std::clamp(t.omega_trg / out, t.i_min, t.i_max);
    }
    tcu.GearBoxOut.i_trg = drive ? ratio : 0;
    t.Clutch_I = t.ClutchPos = tcu.ClutchOut.Pos = drive && out * ratio >= 1.01 * t.rotv_idle ? 0 : 1;
    tcu.ClutchIn.rotv_in = std::max(out * ratio, t.rotv_idle);
}

} // namespace

extern "C" {

void *TransmCU_CVT_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTTransmCU, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    const int errors = GetInfoErrorCount();
    // Both mismatches are said at once, so that one start shows all that is to change.
    const bool gearBoxOk = cfg->GearBox.GBKind >= PTGBKind_AutoNoManual, clutchOk = cfg->ClKind == PTClKind_Friction;
    if (!gearBoxOk)
        LogErrF(EC_Init, "%s: Please select a gearbox model with CVT.", kUnit);
    if (!clutchOk)
        LogErrF(EC_Init, "%s: Please select the clutch model 'Friction'", kUnit);
    if (!gearBoxOk || !clutchOk)
        return nullptr;
    auto *t = new (std::nothrow) TransmCU_CVT{};
    if (t == nullptr)
        return nullptr;
    const std::string pre = "PowerTrain.TCU.", C = pre + "ClCtrl.";
    t->SingleTrack = strcmp(iGetStrOpt(inf, (pre + "ControlMode").c_str(), "SpeedEnv"), "SingleTrack") == 0;
    t->Grad_open_minrotv = iGetDblOpt(inf, (C + "Grad_open_minrotv").c_str(), 10);
    t->Grad_close = iGetDblOpt(inf, (C + "Grad_close").c_str(), 15);
    t->I_Trq = iGetDblOpt(inf, (C + "I_Trq").c_str(), 2e-5);
    t->rotv_lim_ctrl = iGetDblOpt(inf, (C + "rotv_lim_ctrl").c_str(), 100) * pt::kRpm2RadS;
    t->i_max = cfg->GearBox.iForwardGears[0];
    t->i_min = cfg->GearBox.iForwardGears[1];
    t->rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    t->rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    t->ClutchPos = t->Clutch_I = 1;
    t->Eng_Trq_trg = PT_NOTSET;
    bool built;
    if (t->SingleTrack) {
        t->rotv_min = iGetDblOpt(inf, (pre + "rotv_min").c_str(), 1200) * pt::kRpm2RadS;
        built = createPowerMap(*t) == 0;
        if (!built)
            LogErrF(EC_Init, "Power Map couldn't be created");
    } else {
        const char *key = "PowerTrain.TCU.SpeedEnvelope";
        // The lines stay the parameter file's; only their array is the caller's.
        std::unique_ptr<char *, decltype(&std::free)> lines(iGetTxt(inf, key), &std::free);
        tMData *md = lines != nullptr && lines.get()[0] != nullptr
                         ? GetAquiMap2D_f(lines.get(), key, "throttle position", "vhcl velocity", "engine speed", 1,
                                          1 / 3.6, pt::kRpm2RadS, 0.001)
                         : nullptr;
        if (md != nullptr) {
            t->SpeedEnvelope = LM2DInitMD(md, 1, 1);
            MDataDelete_f(md);
        }
        built = t->SpeedEnvelope != nullptr;
        if (!built)
            LogErrF(EC_Init, "%s: can't initialize 2D speed envelope map '%s'", kUnit, key);
    }
    if (!built || GetInfoErrorCount() != errors) {
        declare(&TCU_CVT_Dummy);
        release(t);
        return nullptr;
    }
    cfg->AutoWithMan = 0;
    return t;
}

int TransmCU_CVT_Calc(void *inst, tPTTransmCU_IF *tcu, double dt)
{
    TransmCU_CVT &t = *static_cast<TransmCU_CVT *>(inst);
    tPTTransmCU_GBOut &out = tcu->GearBoxOut;
    if (!tcu->Ignition) {
        out.GearNoTrg = 0;
        tcu->ClutchOut.Pos = 1;
        out.set_ParkBrake = tcu->SelectorCtrl == -9;
        out.i_trg = t.i_max;
        out.Trq_DriveSrc_trg = PT_NOTSET;
        return 0;
    }
    // Main clutch: closed at a fixed rate once the slip is small, by the torque across it while it
    // slips more, and opened again before the engine stalls. Where the gearbox turns faster than the
    // engine (drive engaged at speed) the clutch pulls the engine up and cannot stall it: it closes
    // at the fixed rate, where the dragging engine's torque held it open.
    double X = t.Clutch_I;
    if (tcu->ClutchOut.Pos != PT_NOTSET)
        X = t.ClutchPos = t.Clutch_I = tcu->ClutchOut.Pos;
    if (std::fabs(tcu->ClutchIn.rotv_in) >= 1.01 * t.rotv_idle) {
        const double s = std::fabs(tcu->ClutchIn.rotv_in - tcu->ClutchIn.rotv_out);
        const bool pullsEngineUp = std::fabs(tcu->ClutchIn.rotv_out) > std::fabs(tcu->ClutchIn.rotv_in) &&
                                   tcu->ClutchIn.rotv_in * tcu->ClutchIn.rotv_out > 0;
        if (s <= t.rotv_lim_ctrl || pullsEngineUp)
            X -= t.Grad_close * dt;
        else
            X -= (tcu->ClutchIn.Trq_in - tcu->ClutchIn.Trq_out) * t.I_Trq;
    } else {
        X += t.Grad_open_minrotv * dt;
    }
    X = std::clamp(X, 0.0, 1.0);
    t.Clutch_I = t.ClutchPos = tcu->ClutchOut.Pos = X;

    const double k = dt / (dt + 0.1);
    const double v = Vehicle.v;
    tPTTransmCU_GBIn &in = tcu->GearBoxIn;
    if (!t.SingleTrack) {
        if (out.i_trg == PT_NOTSET) {
            // Once the launch has closed the clutch the envelope keeps the ratio down to 7 m/s, also
            // while the clutch opens again or the selector leaves drive: the clutch then closes onto
            // the envelope's ratio, where the launch ratio would race the engine.
            const bool fast = v >= kEnvelopeFrom || (t.onEnvelope && v >= kEnvelopeDownTo);
            t.onEnvelope = fast && (t.onEnvelope || (tcu->SelectorCtrl >= 1 && t.ClutchPos <= 0.1));
            if (tcu->SelectorCtrl < 1) {
                selectorRule(t, *tcu);
            } else if (!t.onEnvelope) {
                out.i_trg = t.i_max;
            } else {
                t.LoadFilt += (tcu->Load - t.LoadFilt) * k;
                const double w = LM2DEval(t.SpeedEnvelope, t.LoadFilt, v);
                t.Eng_rotv_trg = w * pt::kRadS2Rpm;
                // The lag spares the engine under load; with the clutch open (drive engaged at
                // speed) the ratio takes the envelope's at once, for the clutch to close onto.
                if (t.ClutchPos > 0.1)
                    in.i = w / in.rotv_out;
                else
                    in.i += (w / in.rotv_out - in.i) * k;
                out.i_trg = std::clamp(in.i, t.i_min, t.i_max);
            }
        }
        return 0;
    }
    t.LoadFiltST += (tcu->Load - t.LoadFiltST) * k;
    t.PowerDemand = t.LoadFiltST * t.PwrMax;
    t.omega_trg = std::max(LMEval(t.OptLine, t.PowerDemand), t.rotv_min);
    t.Eng_rotv_trg = t.omega_trg * pt::kRadS2Rpm;
    if (out.i_trg == PT_NOTSET) {
        if (tcu->SelectorCtrl < 1) {
            selectorRule(t, *tcu);
        } else if (v * 3.6 < 9 || t.ClutchPos > 0.1) {
            out.i_trg = t.i_max;
        } else {
            in.i += (t.omega_trg / in.rotv_out - in.i) * k;
            if (in.i > t.i_max) {
                out.i_trg = t.i_max;
            } else if (in.i >= t.i_min) {
                out.i_trg = in.i;
            } else {
                out.i_trg = t.i_min;
                const double actual = in.rotv_out * in.i;
                if (actual > t.omega_trg) {
                    t.omega_trg = actual;
                    t.Eng_rotv_trg = actual * pt::kRadS2Rpm;
                }
            }
        }
    }
    t.Eng_Trq_trg = std::fabs(tcu->ClutchIn.rotv_in) >= t.rotv_idle + 10 && PowerTrain.Engine_IF.Trq >= 0.1
                        ? t.PowerDemand / t.omega_trg
                        : PT_NOTSET;
    out.Trq_DriveSrc_trg = t.Eng_Trq_trg;
    return 0;
}

void TransmCU_CVT_Delete(void *inst)
{
    if (inst == nullptr)
        return;
    declare(&TCU_CVT_Dummy);
    release(static_cast<TransmCU_CVT *>(inst));
}

void TransmCU_CVT_DeclQuants(void *inst)
{
    if (inst != nullptr)
        declare(static_cast<TransmCU_CVT *>(inst));
}

int TransmCU_CVT_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu)
{
    if (inst != nullptr) {
        TransmCU_CVT &t = *static_cast<TransmCU_CVT *>(inst);
        t.onEnvelope = false;
        if (pt::rollingStartAsked(*tcu) && startGears[0] >= 0)
            rollingStart(t, *tcu, startGears[0] > 0);
    }
    tcu->GearBoxOut.GearNoTrg = 1;
    return 0;
}

int TransmCU_Register_CVT(void)
{
    return pt::registerTCUKind("CVT", TransmCU_CVT_New, TransmCU_CVT_Calc, TransmCU_CVT_Delete, TransmCU_CVT_DeclQuants,
                               TransmCU_CVT_PreSimSetup);
}

} // extern "C"
