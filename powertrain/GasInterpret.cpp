// GasInterpret.cpp — the gas-pedal interpreter: turns the pedal into the demanded drive torque
// (linear between a zero-pedal and a full-pedal torque, by a curve, or left to an outside writer)
// and fades a negative demand out near engine idle or near standstill.
#include "PTStrategy.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Span above idle speed over which GasInterpret_Calc fades a negative demand; a divisor there,
// like kStandBand, so never zero.
constexpr double kIdleBand = 10.4719755;          // 100 rpm
constexpr double kStandBand = 0.5555555555555556; // 2 km/h

// The curve of normed torque over pedal, both running from 0 to 1, scaled to the torque span.
tLinMap *readCurve(tInfos *inf, const std::string &key, const char *msgPrefix, double zero, double range)
{
    int rows = 0;
    double *t = iGetTableOpt2(inf, key.c_str(), nullptr, 2, &rows);
    if (t == nullptr || rows < 1) {
        LogErrF(EC_Init, "%s: failed to read '%s'", msgPrefix, key.c_str());
        free(t);
        return nullptr;
    }
    const double *pedal = t, *norm = t + rows;
    bool ok = true;
    // Texts starting with 'f' demand zero, the others one. Nothing returns early, so one run
    // reports each wrong end point.
    auto check = [&](bool good, const char *what) {
        if (!good) {
            LogErrF(EC_Init, "%s: %s in curve '%s' must be %s", msgPrefix, what, key.c_str(),
                    what[0] == 'f' ? "zero" : "one");
            ok = false;
        }
    };
    check(pedal[0] == 0, "first pedal value");
    check(norm[0] == 0, "first normed torque value");
    check(pedal[rows - 1] == 1, "last pedal value");
    check(norm[rows - 1] == 1, "last normed torque value");
    tLinMap *curve = nullptr;
    if (ok) {
        std::vector<float> x(rows), y(rows);
        for (int k = 0; k < rows; k++) {
            x[k] = (float)pedal[k];
            // With the default torques of -10 and 160 Nm the range is 170, so a normed value of
            // 0.5 becomes 0.5 * 170 - 10 = 75 Nm.
            y[k] = (float)(norm[k] * range + zero);
        }
        curve = LMInit(x.data(), y.data(), rows, 0);
        if (curve == nullptr)
            LogErrF(EC_Init, "%s: can't initialize curve '%s'", msgPrefix, key.c_str());
    }
    free(t);
    return curve;
}

} // namespace

extern "C" {

int GasInterpret_New(tGasInterpret *gi, tInfos *inf, const char *prefix, const char *msgPrefix,
                     const tPTControl_CfgIF *cfg)
{
    // Reads gi->Curve, so the record must be initialised even before the first call. Resetting it
    // first would lose the old curve.
    GasInterpret_Delete(gi);
    *gi = tGasInterpret{};
    std::string base = std::string(prefix != nullptr ? prefix : "") + "GasInterpret.";
    const char *msgp = msgPrefix != nullptr ? msgPrefix : "";
    std::string mode = iGetStrOpt(inf, (base + "Mode").c_str(), "Linear");
    gi->Mode = mode == "Curve" ? 1 : mode == "DVA" ? 2 : 0;
    gi->TrqFull = iGetDblOpt(inf, (base + "TrqFull").c_str(), 160);
    gi->TrqZero = iGetDblOpt(inf, (base + "TrqZero").c_str(), -10);
    gi->TrqRange = gi->TrqFull - gi->TrqZero;
    if (gi->Mode == 1) {
        gi->Curve = readCurve(inf, base + "NormTrq", msgp, gi->TrqZero, gi->TrqRange);
        if (gi->Curve == nullptr)
            return -1;
    }
    gi->v_lim_TrqDrag = iGetDblOpt(inf, (base + "v_lim_TrqDrag").c_str(), 5) / 3.6;
    gi->rotv_idle = cfg != nullptr ? cfg->Engine.rotv_idle : 0;
    DDefMeaning("drive torque the accelerator pedal asks for, as the pedal interpretation reads it");
    DDefDouble(nullptr, "PT.Control.GasInterpret.Trq_trg", "Nm", &gi->Trq_trg, DVA_VC);
    return 0;
}

void GasInterpret_Calc(tGasInterpret *gi, const tPTControl_IF *IF)
{
    double g = std::clamp(IF->Gas, 0.0, 1.0);
    if (gi->Mode == 0)
        gi->Trq_trg = g * gi->TrqRange + gi->TrqZero;
    else if (gi->Mode == 1 && gi->Curve != nullptr)
        gi->Trq_trg = LMEval(gi->Curve, g);
    // In mode 2 nothing above assigns Trq_trg, so the fade works in place on the value stored
    // there.
    double &t = gi->Trq_trg;
    if (IF->EngineIn.Engine_on) {
        double rotv = IF->EngineIn.rotv;
        // The factor runs from 0 at idle to 1 at the top of the band. At 50 rpm above idle, -10 Nm
        // becomes -5, while 80 Nm stays, since max(80, 40) is 80. Above the band the factor would
        // exceed 1 and raise a positive demand, hence the condition.
        if (rotv < gi->rotv_idle + kIdleBand)
            t = std::max(t, t * (std::max(rotv, gi->rotv_idle) - gi->rotv_idle) / kIdleBand);
    } else if (IF->Velocity < gi->v_lim_TrqDrag + kStandBand) {
        // With the default limit of 5 km/h a negative demand is zero up to 5, halved at 6 and
        // whole from 7 km/h.
        t = std::max(t, t * (std::max(IF->Velocity, gi->v_lim_TrqDrag) - gi->v_lim_TrqDrag) / kStandBand);
    }
}

void GasInterpret_Delete(tGasInterpret *gi)
{
    LMDelete(gi->Curve);
    // Cleared so that a repeated call, or a new GasInterpret_New, can't free the same curve twice.
    gi->Curve = nullptr;
}

} // extern "C"
