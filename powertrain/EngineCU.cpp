// EngineCU.cpp — the engine control unit slot and its kind "Basic": PI controllers for a speed or
// torque demand, a limiter for a load demand, an idle speed controller while the engine runs near
// idle, and fuel cut-off when the engine is dragged above twice its idle speed.
#include "PTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Turns the powertrain control's engine demand into an engine load and reports the engine's torque
// limits at the present speed. EngineCU_Calc copies demand and engine state into
// PowerTrain.EngineCU_IF, puts back the limits of the last step, runs the kind and then adds the
// outside torque to the limits. The kind works in a fixed order: engine on or off, torque limits,
// one of three demand controllers, idle speed controller, fuel cut-off, the later steps building
// on the load left by the earlier ones. Its integral shares live in the instance and carry over
// between steps.
const pt::SlotSpec kSpec = {"PowerTrain.ECU", "Basic 1", ModelClass_PTEngineCU, InfoParam_PTEngineCU};

// Quantities of a deleted instance are moved here, so the dictionary never points into freed memory.
tEngineCU_Basic placeholder;

// The kind's torque limits of the last step, before the outside torque on the shaft.
struct {
    double drag, full, opt;
} ownLimits;

void fillCfg(tPTEngineCU_CfgIF &cfg)
{
    const tPTEngine_CfgIF &e = powerTrain.PTEngine.CfgIF;
    cfg.rotv_off = e.rotv_off;
    cfg.rotv_max = e.rotv_max;
    cfg.rotv_idle = e.rotv_idle;
    cfg.rotv_opt = e.rotv_opt;
    cfg.TrqFull = e.TrqFull;
    cfg.TrqDrag = e.TrqDrag;
    cfg.TrqOpt = e.TrqOpt;
}

// Two one-component maps on the same grid, so the segment one look-up finds serves both.
bool sameAxis(const tLinMap *a, const tLinMap *b)
{
    if (a == nullptr || b == nullptr || a->nVec != 1 || b->nVec != 1 || a->nRows != b->nRows || a->InvDx != b->InvDx ||
        a->xMin != b->xMin)
        return false;
    // With a non-zero InvDx, equal InvDx, xMin and row count already settle the grid; with 0 the
    // points themselves are compared one by one.
    return a->InvDx != 0 || (a->x != nullptr && b->x != nullptr && std::equal(a->x, a->x + a->nRows, b->x));
}

// A one-component map's value in the segment a look-up found, x measured as the look-up left it.
double segmentValue(const tLinMap *lm, int row, double x)
{
    const tLMCoeff &c = lm->Coeff[row];
    return double(c.Slope) * x + double(c.Val);
}

// Also runs from basic_Delete with the placeholder, so a quantity that points into an instance has
// to be declared here to be moved away in time.
void basic_DeclQuants(tEngineCU_Basic *b)
{
    if (b == nullptr)
        return;
    tDDefPrefix *p = DDefaultCreate("PT.ECU.");
    DDefMeaning("engine torque the engine control limits to");
    DDefDouble(p, "Trq_lim", "Nm", &b->Trq_lim, DVA_PTC);
    DDefMeaning("engine load the engine control limits to, 0..1");
    DDefDouble(p, "Load_lim", "", &b->Load_lim, DVA_PTC);
    if (SimCore_AddQuantsSelected("ECU-Basic")) {
        DDefMeaning("load of the idle speed controller");
        DDefDouble(p, "ISCtrl.Load", "", &b->ISCtrl.Load, DVA_None);
        DDefMeaning("proportional share of the idle speed controller's load");
        DDefDouble(p, "ISCtrl.Load_P", "", &b->ISCtrl.Load_P, DVA_None);
        DDefMeaning("integral share of the idle speed controller's load");
        DDefDouble(p, "ISCtrl.Load_I", "", &b->ISCtrl.Load_I, DVA_None);
        DDefMeaning("proportional share of the torque controller's load");
        DDefDouble(p, "TrqCtrl.Load_P", "", &b->TrqCtrl.Load_P, DVA_None);
        DDefMeaning("integral share of the torque controller's load");
        DDefDouble(p, "TrqCtrl.Load_I", "", &b->TrqCtrl.Load_I, DVA_None);
        DDefMeaning("proportional share of the speed controller's load");
        DDefDouble(p, "RotvCtrl.Load_P", "", &b->RotvCtrl.Load_P, DVA_None);
        DDefMeaning("integral share of the speed controller's load");
        DDefDouble(p, "RotvCtrl.Load_I", "", &b->RotvCtrl.Load_I, DVA_None);
    }
    DDefaultDelete(p);
}

void *basic_New(tInfos *inf, tPTEngineCU_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTEngineCU, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    auto *b = new (std::nothrow) tEngineCU_Basic{};
    if (b == nullptr)
        return nullptr;
    b->rotv_idle = cfg->rotv_idle;
    b->rotv_off = cfg->rotv_off;
    b->rotv_max = cfg->rotv_max;
    b->TrqFull = cfg->TrqFull;
    b->TrqDrag = cfg->TrqDrag;
    b->TrqOpt = cfg->TrqOpt;
    // Decided once here, so basic_Calc needs one segment search a step for both curves instead of
    // two.
    b->CurvesShareAxis = sameAxis(b->TrqFull, b->TrqDrag);
    b->Trq_lim = 10000000;
    b->Load_lim = 1;
    auto key = [](const char *name) { return std::string("PowerTrain.ECU.") + name; };
    b->TrqCtrl.P = iGetDblOpt(inf, key("TrqCtrl.P").c_str(), 0.002);
    b->TrqCtrl.I = iGetDblOpt(inf, key("TrqCtrl.I").c_str(), 0.001);
    b->RotvCtrl.P = iGetDblOpt(inf, key("RotvCtrl.P").c_str(), 0.1);
    b->RotvCtrl.I = iGetDblOpt(inf, key("RotvCtrl.I").c_str(), 0.01);
    b->ISCtrl.Active = iGetIntOpt(inf, key("ISCtrl.Active").c_str(), 1);
    double idleRpm = b->rotv_idle * pt::kRadS2Rpm;
    // The speed keys are in rpm and the values are stored in rad/s. An idle speed of 800 rpm gives
    // defaults of 1000 rpm here and 1600 rpm for nFuelCutOff.
    b->ISCtrl.rotvOff = iGetIntOpt(inf, key("ISCtrl.rotvOff").c_str(), (int)(idleRpm + 200)) * pt::kRpm2RadS;
    // Keeps the switch-off speed at or above idle, so the fade band in basic_Calc is not negative.
    b->ISCtrl.rotvOff = std::max(b->ISCtrl.rotvOff, b->rotv_idle);
    b->ISCtrl.P = iGetDblOpt(inf, key("ISCtrl.P").c_str(), 0.1);
    b->ISCtrl.I = iGetDblOpt(inf, key("ISCtrl.I").c_str(), 0.01);
    b->ISCtrl.LoadMax = iGetDblOpt(inf, key("ISCtrl.LoadMax").c_str(), 1);
    b->nFuelCutOff = iGetDblOpt(inf, key("nFuelCutOff").c_str(), 2 * idleRpm) * pt::kRpm2RadS;
    return b;
}

// Gives the outputs of an engine that is off. With Engine_on cleared, the speed must be above idle
// again before the control resumes.
int reset(tPTEngineCU_IF &IF)
{
    IF.Engine_on = 0;
    IF.FuelCutOff = 0;
    IF.Load = 0;
    IF.TrqDrag = IF.TrqFull = IF.TrqOpt = 0;
    return 0;
}

// Share of the torque span above the drag torque; 0 when the span is empty.
double span(double trq, const tPTEngineCU_IF &IF)
{
    // With a drag torque of -50 Nm and a full torque of 200 Nm, 75 Nm gives 125 / 250 = 0.5.
    return IF.TrqFull == IF.TrqDrag ? 0 : (trq - IF.TrqDrag) / (IF.TrqFull - IF.TrqDrag);
}

int basic_Calc(tEngineCU_Basic *b, tPTEngineCU_IF *pIF, double)
{
    tPTEngineCU_IF &IF = *pIF;
    if (!IF.Ignition)
        return reset(IF);
    // Switching on needs a speed above idle, switching off one below rotv_off. With rotv_off at 50
    // and idle at 80 rad/s, an engine at 60 stays on if it was running and stays off if it was
    // not.
    if (!IF.Engine_on) {
        if (IF.rotv <= b->rotv_idle)
            return reset(IF);
        IF.Engine_on = 1;
    }
    if (IF.rotv < b->rotv_off)
        return reset(IF);
    if (b->CurvesShareAxis) {
        double x = IF.rotv;
        // The look-up also rewrites x to the measure segmentValue expects, so it gets a copy of
        // the speed and both curves use the result.
        const int row = LMGetCoeffx1(b->TrqFull, &x);
        // Full torque is kept at or above 0 and drag torque at or below 0, so the clamp of the
        // torque demand gets bounds in the right order.
        IF.TrqFull = std::max(0.0, segmentValue(b->TrqFull, row, x));
        IF.TrqDrag = std::min(0.0, segmentValue(b->TrqDrag, row, x));
    } else {
        if (b->TrqFull != nullptr)
            IF.TrqFull = std::max(0.0, LMEval(b->TrqFull, IF.rotv));
        if (b->TrqDrag != nullptr)
            IF.TrqDrag = std::min(0.0, LMEval(b->TrqDrag, IF.rotv));
    }
    if (b->TrqOpt != nullptr)
        IF.TrqOpt = std::max(0.0, LMEval(b->TrqOpt, IF.rotv));

    double load;
    // A speed demand wins over a torque demand, and torque over load; PT_NOTSET marks a demand not
    // made. Each branch clears the integral shares of the other modes, so a change of mode starts
    // without old wind-up.
    if (IF.rotv_trg != PT_NOTSET) {
        double target = IF.rotv_trg < b->rotv_idle ? b->rotv_idle : std::min(b->rotv_max, IF.rotv_trg);
        double e = target - IF.rotv;
        b->RotvCtrl.Load_I = std::clamp(b->RotvCtrl.Load_I + b->RotvCtrl.I * e, 0.0, 1.0);
        b->RotvCtrl.Load_P = b->RotvCtrl.P * e;
        b->TrqCtrl.Load_I = 0;
        b->LimiterInt = 0;
        load = b->RotvCtrl.Load_P + b->RotvCtrl.Load_I;
    } else if (IF.Trq_trg != PT_NOTSET) {
        double t = std::min(std::clamp(IF.Trq_trg, IF.TrqDrag, IF.TrqFull), b->Trq_lim);
        double e = t - IF.Trq;
        b->TrqCtrl.Load_I = std::clamp(b->TrqCtrl.Load_I + b->TrqCtrl.I * e, -0.1, 1.0);
        b->TrqCtrl.Load_P = b->TrqCtrl.P * e;
        b->RotvCtrl.Load_I = 0;
        b->LimiterInt = 0;
        // The span share is the feed-forward, which the controller only corrects. For a target of
        // 75 Nm between -50 and 200 Nm, a measured 65 Nm and an integral starting at 0, the
        // default gains give 0.02 + 0.01 + 0.5 = 0.53.
        load = b->TrqCtrl.Load_P + b->TrqCtrl.Load_I + span(t, IF);
    } else if (IF.Load != PT_NOTSET) {
        b->TrqCtrl.Load_I = b->RotvCtrl.Load_I = 0;
        double cap = 1;
        if (IF.TrqFull > b->Trq_lim) {
            // The cap is the span share of the torque limit, trimmed by the measured excess. A
            // limit of 100 Nm between -50 and 200 Nm gives 0.6; a measured 110 Nm lowers the
            // integral by 0.01 at the default gain, so the cap falls to 0.59.
            b->LimiterInt = std::clamp(b->LimiterInt + b->TrqCtrl.I * (b->Trq_lim - IF.Trq), -1.0, 1.0);
            cap = span(b->Trq_lim, IF) + b->LimiterInt;
        } else {
            b->LimiterInt = 0;
        }
        load = std::min(IF.Load, cap);
    } else {
        LogWarnF(EC_Sim, "ECU Basic: target speed, torque and load are simultaneously set to NOTSET");
        return reset(IF);
    }
    IF.Load = load < 0 ? 0 : std::min(b->Load_lim, load);

    bool checkAllows = AppStartInfo.ModelCheckMode == 0 || Vehicle.PTCheckActive;
    if (b->ISCtrl.Active && IF.set_ISC && checkAllows) {
        if (IF.rotv < b->ISCtrl.rotvOff) {
            double d = b->rotv_idle - IF.rotv;
            b->ISCtrl.rotvDiff = d;
            double i;
            if (IF.Load < 0.001) {
                b->ISCtrl.Load_I = std::clamp(b->ISCtrl.Load_I + b->ISCtrl.I * d, 0.0, b->ISCtrl.LoadMax);
                i = b->ISCtrl.Load_I;
            } else {
                double band = b->ISCtrl.rotvOff - b->rotv_idle;
                // Under load the integral is held, not built up, and only a part of it is used.
                // With idle at 800 rpm and the switch-off speed at 1000 rpm, 900 rpm keeps half;
                // an empty band keeps all and avoids a division by zero.
                double fade = band > 0 ? std::clamp(1 - (IF.rotv - b->rotv_idle) / band, 0.0, 1.0) : 1.0;
                i = b->ISCtrl.Load_I * fade;
            }
            b->ISCtrl.Load_P = std::max(0.0, b->ISCtrl.P * d);
            b->ISCtrl.Load = std::min(b->ISCtrl.Load_P + i, b->ISCtrl.LoadMax);
            IF.Load += b->ISCtrl.Load;
        } else {
            // Cleared at and above the switch-off speed, so the next drop towards idle starts from
            // zero.
            b->ISCtrl.Load = b->ISCtrl.Load_P = b->ISCtrl.Load_I = 0;
        }
    }

    // Left open by the control, the cut-off is decided here from speed and load. A request of 1
    // empties the load and the integral shares, so old shares do not return with the fuel; a
    // request of 0 changes nothing.
    if (IF.FuelCutOff == PT_NOTSET) {
        IF.FuelCutOff = IF.rotv >= b->nFuelCutOff && IF.Load <= 0.001 ? 1 : 0;
    } else if (IF.FuelCutOff == 1) {
        IF.Load = 0;
        b->TrqCtrl.Load_I = b->RotvCtrl.Load_I = b->ISCtrl.Load_I = 0;
    }
    return 0;
}

void basic_Delete(tEngineCU_Basic *b)
{
    if (b == nullptr)
        return;
    basic_DeclQuants(&placeholder);
    delete b;
}

} // namespace

extern "C" {

int EngineCU_New(tInfos *vehicleInf)
{
    // Otherwise the first step of a new run would start from the limits of the last one.
    ownLimits = {};
    return pt::createSlot(kSpec, vehicleInf, powerTrain.PTEngineCU.Kind, powerTrain.PTEngineCU.Inst,
                          powerTrain.PTEngineCU.CfgIF, PowerTrain.EngineCU_IF.CfgIF, fillCfg);
}

int EngineCU_Calc(double dt)
{
    tPTEngineCU_IF &IF = PowerTrain.EngineCU_IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const tPTEngine_IF &e = PowerTrain.Engine_IF;
    IF.Ignition = c.Ignition;
    IF.set_ISC = c.EngineOut.set_ISC;
    IF.FuelCutOff = c.EngineOut.FuelCutOff;
    IF.Load = c.EngineOut.Load;
    IF.Trq_trg = c.EngineOut.Trq_trg;
    IF.rotv_trg = c.EngineOut.rotv_trg;
    IF.rot = e.rot;
    IF.rotv = e.rotv;
    IF.Trq = e.Trq + PowerTrain.Trq_Ext2E;
    IF.FuelFlow = e.FuelFlow;
    // The kind sees its own limits of the last step, the outside torque added once on top: a limit
    // the kind leaves as it was (no optimal-torque curve, no kind) must not grow every step.
    IF.TrqDrag = ownLimits.drag;
    IF.TrqFull = ownLimits.full;
    IF.TrqOpt = ownLimits.opt;
    pt::calcSlot(powerTrain.PTEngineCU.Kind, powerTrain.PTEngineCU.Inst, &IF, dt);
    // Saved before the outside torque is added: with an own drag of -40 Nm and 5 Nm from outside,
    // the record shows -35 Nm while the next step starts from -40 Nm again.
    ownLimits = {IF.TrqDrag, IF.TrqFull, IF.TrqOpt};
    IF.TrqDrag += PowerTrain.Trq_Ext2E;
    IF.TrqFull += PowerTrain.Trq_Ext2E;
    IF.TrqOpt += PowerTrain.Trq_Ext2E;
    return 0;
}

void EngineCU_Delete(void)
{
    pt::deleteSlot(powerTrain.PTEngineCU.Kind, powerTrain.PTEngineCU.Inst);
}

void EngineCU_DeclQuants(void)
{
    tPTEngineCU_IF &IF = PowerTrain.EngineCU_IF;
    tDDefPrefix *p = DDefaultCreate("PT.ECU.");
    DDefMeaning("status of the engine control unit, 0 ready");
    DDefInt(p, "Status", "", &IF.Status, DVA_None);
    DDefMeaning("1 while the engine control cuts the fuel");
    DDefInt(p, "FuelCutOff", "", &IF.FuelCutOff, DVA_None);
    DDefMeaning("1 while the engine runs");
    DDefStates(DDefChar(p, "Engine_on", "", reinterpret_cast<signed char *>(&IF.Engine_on), DVA_None), 2, 0);
    DDefMeaning("engine load the engine control gives, 0..1");
    DDefDouble(p, "Load", "", &IF.Load, DVA_None);
    DDefMeaning("drag torque of the engine at its present speed");
    DDefDouble(p, "TrqDrag", "Nm", &IF.TrqDrag, DVA_None);
    DDefMeaning("full-load torque of the engine at its present speed");
    DDefDouble(p, "TrqFull", "Nm", &IF.TrqFull, DVA_None);
    DDefMeaning("torque of least consumption at the engine's present speed");
    DDefDouble(p, "TrqOpt", "Nm", &IF.TrqOpt, DVA_None);
    DDefaultDelete(p);
}

int EngineCU_Register_Basic(void)
{
    return pt::registerKind(ModelClass_PTEngineCU, "Basic", 1, 0, basic_New, pt::onInstance<basic_Calc>,
                            pt::onInstance<basic_Delete>, pt::onInstance<basic_DeclQuants>, PTOp_Slot8);
}

} // extern "C"
