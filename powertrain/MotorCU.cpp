// MotorCU.cpp — the motor control unit slot and its kind "Basic": per machine (the starter-
// generator and the traction motors) a signed load from a speed demand (PI), a torque demand (PI
// with feed-forward) or a load demand, cut to the machine's limits, and the machine's current motor
// and generator torque limits.
#include "PTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include "DTPriv.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.MCU", "Basic 1", ModelClass_PTMotorCU, InfoParam_PTMotorCU};

struct Machine {
    struct {
        double P, I, Load_P, Load_I;
    } TrqCtrl, RotvCtrl;
    struct {
        double P, Load;
    } MaxSpeed;
    double Ratio, rotv_Mot_max, rotv_Gen_max;
    tLinMap *MotTrqMap, *GenTrqMap; // the machine's, not owned
    bool SharedCurve;               // a starter's one curve serves both
};

struct tMotorCU_Basic {
    int nMotor;
    Machine ISG;
    Machine Motor[8];
};

int motorCount(int n)
{
    return std::clamp(n, 0, 8);
}

void copyMachineCfg(tPTMotorCU_MachineCfg &dst, const tPTMotor_CfgIF &src)
{
    dst.Ratio = src.Ratio;
    dst.MotTrqMap = src.MotTrqMap;
    dst.rotv_Mot_max = src.rotv_Mot_max;
    dst.GenTrqMap = src.GenTrqMap;
    dst.rotv_Gen_max = src.rotv_Gen_max;
}

void fillCfg(tPTMotorCU_CfgIF &cfg)
{
    copyMachineCfg(cfg.ISG, powerTrain.PTMotor[0].CfgIF);
    for (int i = 0; i < motorCount(cfg.nMotor); i++)
        copyMachineCfg(cfg.Motor[i], powerTrain.PTMotor[i + 1].CfgIF);
}

void readMachine(tInfos *inf, Machine &m, const tPTMotorCU_MachineCfg &cfg, const std::string &prefix)
{
    m = Machine{};
    auto key = [&prefix](const char *name) { return (prefix + name); };
    m.TrqCtrl.P = iGetDblOpt(inf, key("TrqCtrl.P").c_str(), 0.002);
    m.TrqCtrl.I = iGetDblOpt(inf, key("TrqCtrl.I").c_str(), 0.001);
    m.RotvCtrl.P = iGetDblOpt(inf, key("RotvCtrl.P").c_str(), 0.1);
    m.RotvCtrl.I = iGetDblOpt(inf, key("RotvCtrl.I").c_str(), 0.01);
    m.MaxSpeed.P = iGetDblOpt(inf, key("MaxSpeed.P").c_str(), 1);
    m.Ratio = cfg.Ratio;
    m.rotv_Mot_max = cfg.rotv_Mot_max;
    m.rotv_Gen_max = cfg.rotv_Gen_max;
    m.MotTrqMap = cfg.MotTrqMap;
    m.GenTrqMap = cfg.GenTrqMap;
    m.SharedCurve = m.GenTrqMap == m.MotTrqMap;
}

void *basic_New(tInfos *inf, tPTMotorCU_CfgIF *cfg, const char *kindKey)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTMotorCU, kindKey))
        return nullptr;
    auto *b = new tMotorCU_Basic{};
    b->nMotor = motorCount(cfg->nMotor);
    readMachine(inf, b->ISG, cfg->ISG, "PowerTrain.MCU.MotorISG.");
    for (int i = 0; i < b->nMotor; i++) {
        std::string prefix = i == 0 ? "PowerTrain.MCU.Motor." : "PowerTrain.MCU.Motor" + std::to_string(i) + ".";
        readMachine(inf, b->Motor[i], cfg->Motor[i], prefix);
    }
    return b;
}

// One machine's step; index -1 is the starter-generator (for the message). The integral parts
// advance by their gains per cycle, a share of them in each sub-step: advanced whole in every
// sub-step, a loop's integral gain grew with the sub-steps per cycle (five times at the usual
// five), which turned a speed loop that holds a machine into a limit cycle at full torque.
void machineStep(Machine &m, const tPTMotorCU_MachineIn &in, tPTMotorCU_MachineOut &out, int index, double share)
{
    const bool motorMode = (in.Trq_trg >= 0 && in.rotv >= -0.5) || (in.Trq_trg < 0 && in.rotv < 0.5);
    const double w = std::fabs(in.rotv) * m.Ratio;
    // The step reads the limit of its mode; the other one only the next cycle reads, so it is
    // looked up in the sub-step that stands for the cycle.
    const bool cycleEnd = pt::powerStep != 0;
    double mot = 0;
    if (m.MotTrqMap != nullptr && (cycleEnd || motorMode || m.SharedCurve)) {
        mot = LMEval(m.MotTrqMap, w);
        out.TrqMot_max = mot * m.Ratio;
    }
    if (m.GenTrqMap != nullptr && (cycleEnd || !motorMode))
        out.TrqGen_max = -(m.SharedCurve ? mot : LMEval(m.GenTrqMap, w)) * m.Ratio;
    const double rl = (motorMode ? std::fabs(m.rotv_Mot_max) : std::fabs(m.rotv_Gen_max)) - 1;
    const double tl = motorMode ? std::fabs(out.TrqMot_max) : std::fabs(out.TrqGen_max);

    double load;
    if (in.rotv_trg != PT_NOTSET) {
        const double e = std::clamp(in.rotv_trg, -rl, rl) - in.rotv;
        m.RotvCtrl.Load_I = std::clamp(m.RotvCtrl.Load_I + share * m.RotvCtrl.I * e, -1.0, 1.0);
        m.RotvCtrl.Load_P = m.RotvCtrl.P * e;
        m.TrqCtrl.Load_I = 0;
        load = m.RotvCtrl.Load_P + m.RotvCtrl.Load_I;
    } else if (in.Trq_trg != PT_NOTSET) {
        const double t = std::clamp(in.Trq_trg, -tl, tl);
        const double limit = motorMode ? out.TrqMot_max : std::fabs(out.TrqGen_max);
        const double feed = limit != 0 ? t / limit : 0;
        const double e = t - in.Trq;
        m.TrqCtrl.Load_I = std::clamp(m.TrqCtrl.Load_I + share * m.TrqCtrl.I * e, -1.0, 1.0);
        m.TrqCtrl.Load_P = m.TrqCtrl.P * e;
        m.RotvCtrl.Load_I = 0;
        load = m.TrqCtrl.Load_P + m.TrqCtrl.Load_I + feed;
    } else if (out.Load != PT_NOTSET) {
        load = out.Load;
        m.TrqCtrl.Load_I = m.RotvCtrl.Load_I = 0;
    } else {
        LogWarnF(EC_Sim, "MCU Basic motor %d: target speed, torque and load are simultaneously set to NOTSET", index);
        out.Load = 0;
        return;
    }
    out.Load = std::clamp(load, -1.0, 1.0);
    if (std::fabs(in.rotv) > rl && in.rotv_trg == PT_NOTSET && (in.Trq_trg != PT_NOTSET || out.Load != 0)) {
        m.MaxSpeed.Load = m.MaxSpeed.P * (rl - std::fabs(in.rotv));
        out.Load = std::clamp(out.Load + m.MaxSpeed.Load, -1.0, 1.0);
    }
}

// The share of a cycle that a step of dt stands for; 1 outside the powertrain's cycle.
double cycleShare(double dt)
{
    return pt::cycleStep > 0 && dt > 0 ? std::min(dt / pt::cycleStep, 1.0) : 1;
}

void motorSteps(tMotorCU_Basic *b, tPTMotorCU_IF *IF, double share)
{
    for (int i = 0; i < b->nMotor; i++)
        machineStep(b->Motor[i], IF->MotorIn[i], IF->MotorOut[i], i, share);
}

int basic_Calc(tMotorCU_Basic *b, tPTMotorCU_IF *IF, double dt)
{
    if (!IF->Ignition) {
        auto off = [](tPTMotorCU_MachineOut &o) { o.Load = o.TrqMot_max = o.TrqGen_max = 0; };
        off(IF->ISGOut);
        for (int i = 0; i < b->nMotor; i++)
            off(IF->MotorOut[i]);
        return 0; // the controllers keep their states
    }
    const double share = cycleShare(dt);
    machineStep(b->ISG, IF->ISGIn, IF->ISGOut, -1, share);
    motorSteps(b, IF, share);
    return 0;
}

void basic_Delete(tMotorCU_Basic *b)
{
    delete b;
}

void copyDemand(tPTMotorCU_MachineIn &in, tPTMotorCU_MachineOut &out, const tPTControl_MachineOut &demand,
                const tPTMotor_IF &machine)
{
    in.Trq_trg = demand.Trq_trg;
    in.rotv_trg = demand.rotv_trg;
    out.Load = demand.Load;
    in.Trq = machine.Trq;
    in.rotv = machine.rotv;
    in.PwrElec = machine.PwrElec;
}

void declMachine(tDDefPrefix *p, tPTMotorCU_MachineOut &o)
{
    DDefMeaning("load the motor control gives the electric machine, -1..1 (negative generating)");
    DDefDouble4(p, "Load", "", &o.Load, DVA_None);
    DDefMeaning("largest motor torque of the electric machine at its present speed");
    DDefDouble4(p, "TrqMot_max", "Nm", &o.TrqMot_max, DVA_None);
    DDefMeaning("largest generator torque of the electric machine at its present speed (negative)");
    DDefDouble4(p, "TrqGen_max", "Nm", &o.TrqGen_max, DVA_None);
}

} // namespace

extern "C" {

int MotorCU_New(tInfos *vehicleInf)
{
    tPTMotorCU_IF &IF = PowerTrain.MotorCU_IF;
    auto &slot = powerTrain.PTMotorCU;
    MotorCU_Delete();
    if (pt::createSlot(kSpec, vehicleInf, slot.Kind, slot.Inst, slot.CfgIF, IF.CfgIF, fillCfg) < 0)
        return -1;
    const int n = motorCount(slot.CfgIF.nMotor);
    tDDefPrefix *p = DDefaultCreate("PT.MCU.");
    DDefMeaning("status of the motor control unit, 0 ready");
    DDefInt(p, "Status", "", &IF.Status, DVA_None);
    DDefPrefix(p, "PT.MCU.ISG.");
    declMachine(p, IF.ISGOut);
    for (int i = 0; i < n; i++) {
        if (i == 0)
            DDefPrefix(p, "PT.MCU.Motor.");
        else
            DDefPrefix(p, "PT.MCU.Motor%d.", i);
        declMachine(p, IF.MotorOut[i]);
    }
    DDefaultDelete(p);
    return 0;
}

int MotorCU_Calc(double dt)
{
    tPTMotorCU_IF &IF = PowerTrain.MotorCU_IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const auto &slot = powerTrain.PTMotorCU;
    IF.Ignition = c.Ignition;
    copyDemand(IF.ISGIn, IF.ISGOut, c.ISGOut, PowerTrain.ISG_IF);
    for (int i = 0; i < motorCount(slot.CfgIF.nMotor); i++)
        copyDemand(IF.MotorIn[i], IF.MotorOut[i], c.MotorOut[i], PowerTrain.Motor_IF[i]);
    pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    return 0;
}

int MotorCU_SteadyInCycle(void)
{
    const auto &slot = powerTrain.PTMotorCU;
    if (slot.Kind.Op[PTOp_Calc] != reinterpret_cast<tModelOp>(pt::onInstance<basic_Calc>) ||
        motorCount(slot.CfgIF.nMotor) != 0)
        return 0;
    // Off, every output is zero; at zero load without a target the load stays zero and the
    // controllers stay reset, whatever the machine does.
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const tPTControl_MachineOut &d = c.ISGOut;
    return !c.Ignition || (d.rotv_trg == PT_NOTSET && d.Trq_trg == PT_NOTSET && d.Load == 0);
}

int MotorCU_ISGSteadyInCycle(void)
{
    const auto &slot = powerTrain.PTMotorCU;
    if (slot.Kind.Op[PTOp_Calc] != reinterpret_cast<tModelOp>(pt::onInstance<basic_Calc>) || slot.Inst == nullptr)
        return 0;
    // At zero load without a target the starter-generator's load stays zero and its controllers
    // stay reset, whatever the machine does.
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    const tPTControl_MachineOut &d = c.ISGOut;
    return c.Ignition && d.rotv_trg == PT_NOTSET && d.Trq_trg == PT_NOTSET && d.Load == 0;
}

int MotorCU_CalcMotors(double dt)
{
    if (MotorCU_ISGSteadyInCycle() == 0)
        return MotorCU_Calc(dt);
    pt::motorCUMotors(dt);
    return 0;
}

} // extern "C"

void pt::motorCUMotors(double dt)
{
    const auto &slot = powerTrain.PTMotorCU;
    tPTMotorCU_IF &IF = PowerTrain.MotorCU_IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    IF.Ignition = c.Ignition;
    for (int i = 0; i < motorCount(slot.CfgIF.nMotor); i++)
        copyDemand(IF.MotorIn[i], IF.MotorOut[i], c.MotorOut[i], PowerTrain.Motor_IF[i]);
    motorSteps(static_cast<tMotorCU_Basic *>(slot.Inst), &IF, cycleShare(dt));
}

extern "C" {

void MotorCU_Delete(void)
{
    pt::deleteSlot(powerTrain.PTMotorCU.Kind, powerTrain.PTMotorCU.Inst);
}

int MotorCU_Register_Basic(void)
{
    return pt::registerComponentKind(ModelClass_PTMotorCU, "Basic", 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, basic_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<basic_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<basic_Delete>)});
}

} // extern "C"
