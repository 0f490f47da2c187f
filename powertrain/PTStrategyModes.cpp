// PTStrategyModes.cpp — the strategy-mode modules of the hybrid control kinds: each reads its keys
// (with hysteresis pairs: "in" while another mode runs, "out" while its own mode runs), checks
// whether its mode may run now and splits the demanded torque between engine and machine.
#include "PTStrategy.h"

#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

// Speed keys are given in km/h and compared in m/s, so 8 km/h becomes about 2.22.
constexpr double kKmh = 1 / 3.6;
constexpr double kIdleBand = 10.4719755; // 100 rpm

// Whether the module's SOC condition is "at least" (true) or "at most" the threshold.
enum class SocSide { AtLeast, AtMost };

struct ModuleSpec {
    const char *name; // key group and message word: "Boost", ...
    int mode;         // the module's own strategy mode
    double socLim, socRange;
    SocSide side;
};

const ModuleSpec kBoost = {"Boost", SMode_Boost, 27, 5, SocSide::AtLeast};
const ModuleSpec kAssist = {"Assist", SMode_Assist, 72, 5, SocSide::AtLeast};
const ModuleSpec kLoadShift = {"LoadShift", SMode_LoadShift, 55, 10, SocSide::AtMost};
const ModuleSpec kStartStop = {"StartStop", SMode_StartStop, 25, 5, SocSide::AtLeast};
const ModuleSpec kCoasting = {"Coasting", SMode_Coasting, 25, 5, SocSide::AtLeast};
const ModuleSpec kRegBrake = {"RegBrake", SMode_RegBrake, 75, 5, SocSide::AtMost};
const ModuleSpec kRegDrag = {"RegDrag", SMode_RegDrag, 75, 5, SocSide::AtMost};
const ModuleSpec kElecDrive = {"ElecDrive", SMode_ElecDrive, 40, 5, SocSide::AtLeast};

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

// x limited to [lo, hi]; the upper limit wins when the limits cross.
double limit(double x, double lo, double hi)
{
    // Not std::clamp, whose result is undefined when lo is greater than hi.
    return std::min(std::max(x, lo), hi);
}

int clampMotor(int idx)
{
    // -1 stands for the ISG, 0 to 7 for the motors; the array accesses below rely on this range.
    return std::clamp(idx, -1, 7);
}

const tPTControl_MachineIn &machineIn(const tPTControl_IF &IF, int idx)
{
    return idx < 0 ? IF.ISGIn : IF.MotorIn[idx];
}

tPTControl_MachineOut &machineOut(tPTControl_IF &IF, int idx)
{
    return idx < 0 ? IF.ISGOut : IF.MotorOut[idx];
}

double soc(const tSM_Module &m, const tPTControl_IF &IF)
{
    // Both high-voltage levels share the one HV battery here, see how newModule derives HV from
    // the level.
    return m.HV ? IF.BattHVIn.SOC : IF.BattLVIn.SOC;
}

class Keys {
public:
    // The prefix must not be null, since it goes straight into a std::string. The full key is
    // prefix, module name, dot and key name, such as "Boost.SOC_lim" after the prefix.
    Keys(tInfos *inf, const char *prefix, const char *module) : inf(inf), base(std::string(prefix) + module + ".") {}
    double dbl(const char *key, double def) const { return iGetDblOpt(inf, (base + key).c_str(), def); }
    int integer(const char *key, int def) const { return iGetIntOpt(inf, (base + key).c_str(), def); }

private:
    tInfos *inf;
    std::string base;
};

// The parts every SOC-based module shares: Active, the machine and its battery, the SOC pair.
tSM_Module *newModule(const ModuleSpec &spec, const Keys &keys, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                      int motorIdx)
{
    auto *m = new (std::nothrow) tSM_Module{};
    if (m == nullptr)
        return nullptr;
    // MotorIdx and HV are set before the exit for inactive modules, so they are valid in each
    // module returned. The Calc functions use MotorIdx without looking at Active.
    m->MotorIdx = clampMotor(motorIdx);
    int level = m->MotorIdx < 0 ? cfg->ISG.Level : cfg->Motor[m->MotorIdx].Level;
    m->HV = level != PTLevel_LV;
    m->Active = keys.integer("Active", 1);
    // Coasting is switched off for a manual gearbox, whatever its Active key says.
    if (spec.mode == SMode_Coasting && cfg->GearBox.GBKind == PTGBKind_Manual)
        m->Active = 0;
    // An inactive module is still a valid object with its remaining fields at zero. Null is
    // returned only when the allocation fails, so callers can tell the two apart.
    if (!m->Active)
        return m;
    double lim = keys.dbl("SOC_lim", spec.socLim), half = keys.dbl("SOC_lim_range", spec.socRange) / 2;
    bool atLeast = spec.side == SocSide::AtLeast;
    // The threshold for entering is stricter than the one for staying. Boost with 27 and range 5
    // enters at 29.5 or more and stays down to 24.5; LoadShift with 55 and range 10 enters at 50
    // or less and stays up to 60.
    m->SOC_lim_in = atLeast ? lim + half : lim - half;
    m->SOC_lim_out = atLeast ? lim - half : lim + half;
    const tPTBattCfg &batt = m->HV ? cfg->BattHV : cfg->BattLV;
    const char *msgp = msgPrefix != nullptr ? msgPrefix : "";
    // Only a warning: the module stays active, although its SOC condition may then be out of reach
    // within the battery's limits.
    if (m->SOC_lim_in < batt.SOC_min || m->SOC_lim_in > batt.SOC_max)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_in is outside of battery SOC limits", msgp, spec.name);
    if (m->SOC_lim_out < batt.SOC_min || m->SOC_lim_out > batt.SOC_max)
        LogWarnF(EC_Init, "%s %s mode: SOC_lim_out is outside of battery SOC limits", msgp, spec.name);
    return m;
}

// Active, and the SOC on the right side of the threshold that applies in the current mode.
bool socAllows(const tSM_Module *m, const ModuleSpec &spec, const tPTControl_IF *IF, int mode)
{
    if (m == nullptr || !m->Active)
        return false;
    // The choice depends on the mode running now, so the module itself keeps no state for its
    // hysteresis.
    double threshold = mode == spec.mode ? m->SOC_lim_out : m->SOC_lim_in;
    return spec.side == SocSide::AtLeast ? soc(*m, *IF) >= threshold : soc(*m, *IF) <= threshold;
}

void readTrqRange(tSM_Module *m, const Keys &keys)
{
    // The checks apply half of this range on either side, so the default 4 means 2 above and 2
    // below the limit.
    if (m != nullptr && m->Active)
        m->Trq_lim_range = keys.dbl("Trq_lim_range", 4);
}

// A pedal limit with its range: "in" = lim + range/2 or lim - range/2 as the caller says.
void pedalPair(const Keys &keys, const char *limKey, double limDef, const char *rangeKey, double rangeDef, bool inAbove,
               double &in, double &out)
{
    // inAbove is true where entering needs the higher value. Brake_lim 0.075 with range 0.05 gives
    // 0.1 to enter and 0.05 to stay. Clamping keeps both within the pedal travel of 0 to 1 when a
    // wide range would push one beyond it.
    double lim = keys.dbl(limKey, limDef), half = keys.dbl(rangeKey, rangeDef) / 2;
    in = clamp01(inAbove ? lim + half : lim - half);
    out = clamp01(inAbove ? lim - half : lim + half);
}

// The engine must run for the modes that share torque with it.
int engineStopped(tPTControl_IF &IF, int motorIdx, bool withMachine)
{
    // Takes load and torque demand off the engine, and off the machine if asked. The -1 lets the
    // caller see that the mode's torque split was not carried out.
    IF.EngineOut.Load = 0;
    IF.EngineOut.set_ISC = 0;
    IF.EngineOut.Trq_trg = PT_NOTSET;
    if (withMachine) {
        machineOut(IF, motorIdx).Load = 0;
        machineOut(IF, motorIdx).Trq_trg = PT_NOTSET;
    }
    return -1;
}

int nWheels(const tPTControl_IF *IF)
{
    // Without a configuration there are no wheels, so the loops over wheels do nothing. The upper
    // limit of 8 also matches the eight wheel columns of a ratio row.
    return IF->CfgIF != nullptr ? std::clamp(IF->CfgIF->nWheels, 0, 8) : 0;
}

} // namespace

extern "C" {

tSM_Module *SM_Boost_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                         int motorIdx)
{
    Keys keys(inf, prefix, kBoost.name);
    tSM_Module *m = newModule(kBoost, keys, msgPrefix, cfg, motorIdx);
    readTrqRange(m, keys);
    return m;
}

tSM_Module *SM_Assist_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                          int motorIdx)
{
    Keys keys(inf, prefix, kAssist.name);
    tSM_Module *m = newModule(kAssist, keys, msgPrefix, cfg, motorIdx);
    readTrqRange(m, keys);
    return m;
}

tSM_Module *SM_LoadShift_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx)
{
    Keys keys(inf, prefix, kLoadShift.name);
    tSM_Module *m = newModule(kLoadShift, keys, msgPrefix, cfg, motorIdx);
    readTrqRange(m, keys);
    // Set for an inactive module too, as SM_LoadShift_Calc reads rotv_idle without checking
    // Active.
    if (m != nullptr)
        m->rotv_idle = cfg->Engine.rotv_idle;
    return m;
}

tSM_Module *SM_StartStop_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx)
{
    Keys keys(inf, prefix, kStartStop.name);
    tSM_Module *m = newModule(kStartStop, keys, msgPrefix, cfg, motorIdx);
    if (m == nullptr || !m->Active)
        return m;
    m->SetAfterDriven = keys.integer("SetAfterDriven", 0);
    m->v_lim = keys.dbl("v_lim", 8) * kKmh;
    // The clutch pair is the other way round from gas and brake: with a range, staying needs the
    // higher value. The default range 0 makes both limits 0.95.
    pedalPair(keys, "Clutch_lim", 0.95, "Clutch_lim_range", 0, false, m->Clutch_lim_in, m->Clutch_lim_out);
    pedalPair(keys, "Gas_lim", 0.05, "Gas_lim_range", 0, true, m->Gas_lim_in, m->Gas_lim_out);
    pedalPair(keys, "Brake_lim", 0.075, "Brake_lim_range", 0.05, true, m->Brake_lim_in, m->Brake_lim_out);
    m->GBKind = cfg->GearBox.GBKind;
    return m;
}

tSM_Module *SM_Coasting_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                            int motorIdx)
{
    Keys keys(inf, prefix, kCoasting.name);
    tSM_Module *m = newModule(kCoasting, keys, msgPrefix, cfg, motorIdx);
    if (m == nullptr || !m->Active)
        return m;
    // An upper speed limit, unlike v_lim of RegBrake and RegDrag, which is the lowest speed for
    // their modes.
    m->v_lim = keys.dbl("v_lim", 80) * kKmh;
    pedalPair(keys, "Gas_lim", 0.01, "Gas_lim_range", 0, true, m->Gas_lim_in, m->Gas_lim_out);
    return m;
}

tSM_Module *SM_RegBrake_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                            int motorIdx)
{
    Keys keys(inf, prefix, kRegBrake.name);
    tSM_Module *m = newModule(kRegBrake, keys, msgPrefix, cfg, motorIdx);
    if (m == nullptr || !m->Active)
        return m;
    m->v_lim = keys.dbl("v_lim", 2) * kKmh;
    m->Trq_lim = keys.dbl("Trq_RegBrake_lim", 2);
    return m;
}

tSM_Module *SM_RegDrag_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                           int motorIdx)
{
    Keys keys(inf, prefix, kRegDrag.name);
    tSM_Module *m = newModule(kRegDrag, keys, msgPrefix, cfg, motorIdx);
    if (m == nullptr || !m->Active)
        return m;
    m->v_lim = keys.dbl("v_lim", 5) * kKmh;
    // The key may be given with either sign; SM_RegDrag_Check negates the magnitude itself.
    m->Trq_lim = std::fabs(keys.dbl("Trq_RegDrag_lim", 2));
    return m;
}

tSM_Module *SM_ElecDrive_New(tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx)
{
    Keys keys(inf, prefix, kElecDrive.name);
    tSM_Module *m = newModule(kElecDrive, keys, msgPrefix, cfg, motorIdx);
    if (m == nullptr || !m->Active)
        return m;
    // The speed limit is an upper one, so entering takes the lower value: 50 km/h with range 5
    // enters up to 47.5 and stays up to 52.5.
    double v = keys.dbl("v_lim", 50) * kKmh, half = keys.dbl("v_lim_range", 5) * kKmh / 2;
    m->v_lim = v;
    m->v_lim_in = v - half;
    m->v_lim_out = v + half;
    m->TrqFac_in = clamp01(keys.dbl("TrqFac_lim_in", 100) / 100);
    m->TrqFac_out = clamp01(keys.dbl("TrqFac_lim_out", 90) / 100);
    return m;
}

// The delete functions are alike because each module is a single tSM_Module without further
// allocations here. Deleting null does nothing.
void SM_Boost_Delete(tSM_Module *m)
{
    delete m;
}
void SM_Assist_Delete(tSM_Module *m)
{
    delete m;
}
void SM_LoadShift_Delete(tSM_Module *m)
{
    delete m;
}
void SM_StartStop_Delete(tSM_Module *m)
{
    delete m;
}
void SM_Coasting_Delete(tSM_Module *m)
{
    delete m;
}
void SM_RegBrake_Delete(tSM_Module *m)
{
    delete m;
}
void SM_RegDrag_Delete(tSM_Module *m)
{
    delete m;
}
void SM_ElecDrive_Delete(tSM_Module *m)
{
    delete m;
}

// Unlike the other checks this one changes the module: it keeps latches that have to follow gear,
// speed and mode from step to step. Calls left out while another mode runs could miss a gear
// change or a drive.
int SM_StartStop_Check(tSM_Module *m, const tPTControl_IF *IF, int mode)
{
    if (m == nullptr || !m->Active)
        return 0;
    // Latches first: a gear engaged by hand while the engine is off, and driven since the engine
    // last ran. An automatic's gear request is no sign of the driver wanting to pull away.
    const bool manual = m->GBKind == PTGBKind_Manual;
    // Engaging a gear from neutral during StartStop ends the mode and keeps it off. The latch
    // clears only when the speed exceeds v_lim, so the engine does not stop again before the
    // vehicle has moved off.
    if (manual && mode == SMode_StartStop && m->LastGearNoTrg == 0 && IF->GearNoTrg != 0)
        m->GearLatch = 1;
    // Stored before the first condition that can return 0, otherwise the next call would compare
    // with an outdated gear.
    m->LastGearNoTrg = IF->GearNoTrg;
    if (IF->Velocity > m->v_lim)
        m->GearLatch = 0;
    // These range tests depend on the numeric order of the mode constants. Inserting or reordering
    // modes changes which of them count as engine-off and engine-on.
    if (mode >= SMode_StartStop && mode <= SMode_ElecDrive)
        m->Driven = 0;
    else if (mode >= SMode_LoadShift && mode <= SMode_EngDrive && IF->Velocity > m->v_lim)
        m->Driven = 1;

    if (!socAllows(m, kStartStop, IF, mode))
        return 0;
    bool staying = mode == SMode_StartStop;
    if (IF->Velocity > m->v_lim)
        return 0;
    if (IF->Brake < (staying ? m->Brake_lim_out : m->Brake_lim_in))
        return 0;
    if (IF->Gas > (staying ? m->Gas_lim_out : m->Gas_lim_in))
        return 0;
    // In neutral the clutch does not matter. With a gear engaged it has to be pressed, and an
    // automatic skips the test.
    if (manual && IF->GearNoTrg != 0 && IF->Clutch < (staying ? m->Clutch_lim_out : m->Clutch_lim_in))
        return 0;
    if (m->GearLatch)
        return 0;
    // Applies to entering from an engine-on mode only. While StartStop runs, Driven is 0 by design
    // and must not end the mode.
    if (m->SetAfterDriven && mode >= SMode_LoadShift && mode <= SMode_EngDrive && !m->Driven)
        return 0;
    return 1;
}

int SM_Coasting_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode)
{
    if (!socAllows(m, kCoasting, IF, mode))
        return 0;
    double gasLim = mode == SMode_Coasting ? m->Gas_lim_out : m->Gas_lim_in;
    // The speed window from 1 m/s to v_lim is the same for entering and staying; only SOC and gas
    // have hysteresis.
    return IF->Velocity >= 1 && IF->Velocity <= m->v_lim && IF->Gas <= gasLim;
}

int SM_Boost_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq)
{
    // A TrqFull of 0 means there is no usable limit, and any positive demand would otherwise look
    // like a case for boost.
    if (!socAllows(m, kBoost, IF, mode) || IF->EngineIn.TrqFull == 0)
        return 0;
    double r = m->Trq_lim_range / 2;
    // With TrqFull 200 and range 4, boost starts at 202 and holds down to 198.
    return trq >= IF->EngineIn.TrqFull + (mode == SMode_Boost ? -r : r);
}

int SM_Assist_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq)
{
    if (!socAllows(m, kAssist, IF, mode) || IF->EngineIn.TrqOpt == 0)
        return 0;
    // The sign of r widens the band while assisting and narrows it before. With TrqOpt 100,
    // TrqFull 200 and range 4 it is entered from 102 to 198 and kept from 98 to 202.
    double r = mode == SMode_Assist ? -m->Trq_lim_range / 2 : m->Trq_lim_range / 2;
    return trq >= IF->EngineIn.TrqOpt + r && trq <= IF->EngineIn.TrqFull - r;
}

int SM_LoadShift_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq)
{
    if (!socAllows(m, kLoadShift, IF, mode) || IF->EngineIn.rotv < m->rotv_idle || IF->EngineIn.TrqOpt == 0)
        return 0;
    double r = mode == SMode_LoadShift ? m->Trq_lim_range / 2 : -m->Trq_lim_range / 2;
    // The fuller the battery, the lower the demand must be. With TrqOpt 120 and SOC 50 the limit
    // is 60; range 4 makes it 58 to enter and 62 to stay.
    return trq <= IF->EngineIn.TrqOpt * (1 - 0.01 * soc(*m, *IF)) + r;
}

int SM_RegBrake_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq)
{
    if (block || !socAllows(m, kRegBrake, IF, mode) || trq > 0 || IF->Velocity < m->v_lim)
        return 0;
    // One wheel with a large enough regenerative demand is sufficient. Trq_lim is therefore
    // compared with wheel torque, not machine torque.
    for (int w = 0; w < nWheels(IF); w++)
        if (IF->WheelIn[w].Trq_BrakeReg_trg > m->Trq_lim)
            return 1;
    return 0;
}

int SM_RegDrag_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq)
{
    if (block || !socAllows(m, kRegDrag, IF, mode))
        return 0;
    // Once running, neither v_lim nor Trq_lim applies, so the mode lasts until the demand turns
    // positive, the SOC limit is passed or it is blocked.
    if (mode == SMode_RegDrag)
        return trq <= 0;
    return IF->Velocity >= m->v_lim && trq < -m->Trq_lim;
}

int SM_ElecDrive_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq)
{
    if (block || !socAllows(m, kElecDrive, IF, mode))
        return 0;
    bool staying = mode == SMode_ElecDrive;
    if (IF->Velocity > (staying ? m->v_lim_out : m->v_lim_in))
        return 0;
    double fac = staying ? m->TrqFac_out : m->TrqFac_in;
    return std::fabs(trq) <= fac * machineIn(*IF, m->MotorIdx).TrqMot_max;
}

int SM_Boost_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq)
{
    if (!IF->EngineIn.Engine_on)
        return engineStopped(*IF, m->MotorIdx, true);
    // The engine is used up to its full load and the machine adds the rest. For trq 250, TrqFull
    // 200 and TrqMot_max 30 they get 200 and 30, and 20 stays undelivered.
    double eng = std::min(trq, IF->EngineIn.TrqFull);
    IF->EngineOut.Trq_trg = eng;
    machineOut(*IF, m->MotorIdx).Trq_trg = std::min(trq - eng, machineIn(*IF, m->MotorIdx).TrqMot_max);
    return 0;
}

int SM_Assist_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq)
{
    if (!IF->EngineIn.Engine_on)
        return engineStopped(*IF, m->MotorIdx, true);
    double opt = IF->EngineIn.TrqOpt;
    // The engine is held at TrqOpt and the machine takes the excess; what it cannot take goes back
    // to the engine. For trq 150, TrqOpt 100 and TrqMot_max 30 the machine gets 30 and the engine
    // 120.
    double mot = trq < opt ? 0 : std::min(machineIn(*IF, m->MotorIdx).TrqMot_max, trq - opt);
    machineOut(*IF, m->MotorIdx).Trq_trg = mot;
    IF->EngineOut.Trq_trg = trq - mot;
    return 0;
}

int SM_LoadShift_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq)
{
    if (!IF->EngineIn.Engine_on)
        return engineStopped(*IF, m->MotorIdx, true);
    // The engine is raised towards TrqOpt and the machine absorbs the surplus as a negative
    // torque. For trq 60, TrqOpt 120 and TrqGen_max -40 the machine gets -40 and the engine 100.
    double mot = std::max(trq - IF->EngineIn.TrqOpt, machineIn(*IF, m->MotorIdx).TrqGen_max);
    double rotv = IF->EngineIn.rotv;
    // Close to idle speed the machine torque fades linearly to 0, so the extra load does not pull
    // the engine down. Halfway through the band -40 becomes -20. The inner max keeps the factor
    // from turning negative below idle.
    if (rotv < m->rotv_idle + kIdleBand)
        mot *= (std::max(rotv, m->rotv_idle) - m->rotv_idle) / kIdleBand;
    machineOut(*IF, m->MotorIdx).Trq_trg = mot;
    IF->EngineOut.Trq_trg = trq - mot;
    return 0;
}

int SM_EngDrive_Calc(tPTControl_IF *IF, double trq)
{
    // No machine is touched here, so the index -1 has no effect.
    if (!IF->EngineIn.Engine_on)
        return engineStopped(*IF, -1, false);
    IF->EngineOut.Trq_trg = limit(trq, IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull);
    return 0;
}

void SM_RegBrake_Calc(const tSM_Module *m, tPTControl_IF *IF, const double (*ratios)[16], int withDemand, int block,
                      double trq)
{
    // Passing trq as the share lets this machine take the whole drag demand.
    SM_RegBrake_CalcShare(m, IF, ratios, withDemand, block, trq, trq);
}

void SM_RegBrake_CalcShare(const tSM_Module *m, tPTControl_IF *IF, const double (*ratios)[16], int withDemand,
                           int block, double trq, double share)
{
    tPTControl_MachineOut &out = machineOut(*IF, m->MotorIdx);
    if (block) {
        out.Trq_trg = 0;
        return;
    }
    double brake = 0;
    bool any = false;
    // Row 0 belongs to the ISG and row m + 1 to motor m. Entries 8 to 15 of a row are the ratios
    // to the wheels.
    const double *row = ratios != nullptr ? ratios[m->MotorIdx + 1] : nullptr;
    for (int w = 0; row != nullptr && w < nWheels(IF); w++) {
        // A ratio of 0 means that the machine does not act on this wheel; skipping it also avoids
        // the division by zero.
        double i = row[8 + w];
        if (i == 0)
            continue;
        double b = std::fabs(IF->WheelIn[w].Trq_BrakeReg_trg / i);
        // The smallest converted demand counts: 300 and 200 at ratio 10 give 30 and 20, so 20 is
        // used. The flag is needed because a first demand of 0 is a real minimum and not a missing
        // value.
        brake = any ? std::min(brake, b) : b;
        any = true;
    }
    bool forward = machineIn(*IF, m->MotorIdx).rotv >= 0;
    // The torque has to oppose the rotation, so its sign follows the machine's direction.
    double t = forward ? -brake : brake;
    // trq decides whether drag is added, share decides how much.
    if (withDemand && trq < 0)
        t += forward ? -std::fabs(share) : std::fabs(share);
    double gen = std::fabs(machineIn(*IF, m->MotorIdx).TrqGen_max);
    out.Trq_trg = limit(t, -gen, gen);
    // When the drag demand is not part of the machine torque, the engine has to carry it.
    if (!withDemand)
        IF->EngineOut.Trq_trg = limit(trq, IF->EngineIn.TrqDrag, IF->EngineIn.TrqFull);
}

void SM_RegDrag_Calc(const tSM_Module *m, tPTControl_IF *IF, int block, double trq)
{
    // TrqGen_max serves as a lower, negative limit in load shifting. Its magnitude is taken here
    // to limit both directions of rotation.
    double gen = std::fabs(machineIn(*IF, m->MotorIdx).TrqGen_max);
    machineOut(*IF, m->MotorIdx).Trq_trg = block ? 0 : limit(trq, -gen, gen);
}

void SM_ElecDrive_Calc(const tSM_Module *m, tPTControl_IF *IF, int block, double trq)
{
    // The motoring limit is applied to both signs: with TrqMot_max 150 a demand of -200 becomes
    // -150.
    double mot = machineIn(*IF, m->MotorIdx).TrqMot_max;
    machineOut(*IF, m->MotorIdx).Trq_trg = block ? 0 : limit(trq, -mot, mot);
}

} // extern "C"
