// Motor.cpp — the electric machine slots (the starter-generator and up to eight traction motors):
// creation of the kind a machine's parameters name, its power element on its voltage level, the
// per-step hand-over of load and voltage, and the kind "Starter", a loss-free starter following a
// torque curve of constant torque up to its corner speed and constant power above it.
#include "PTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include "DTPriv.h"
#include "PowerFlowRecord.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct MachineNames {
    const char *prefix;
    const char *defKind;
    int fileId;
    const char *name; // machine name in keys and quantities
};

// Row 0 is the starter-generator and row index + 1 a traction motor, in step with
// powerTrain.PTMotor. The first traction motor has an empty name, so its quantities start with
// "PT.Motor." and the second one's with "PT.Motor1.".
const MachineNames kMachines[9] = {
    {"PowerTrain.MotorISG", "Starter 1", InfoParam_PTMotorISG, "ISG"},
    {"PowerTrain.Motor", "Mapping 1", InfoParam_PTMotor, ""},
    {"PowerTrain.Motor1", "Mapping 1", InfoParam_PTMotor1, "1"},
    {"PowerTrain.Motor2", "Mapping 1", InfoParam_PTMotor2, "2"},
    {"PowerTrain.Motor3", "Mapping 1", InfoParam_PTMotor3, "3"},
    {"PowerTrain.Motor4", "Mapping 1", InfoParam_PTMotor4, "4"},
    {"PowerTrain.Motor5", "Mapping 1", InfoParam_PTMotor5, "5"},
    {"PowerTrain.Motor6", "Mapping 1", InfoParam_PTMotor6, "6"},
    {"PowerTrain.Motor7", "Mapping 1", InfoParam_PTMotor7, "7"},
};

bool validIndex(int index)
{
    return index >= -1 && index <= 7;
}

tPTMotorSlot &slotOf(int index)
{
    return powerTrain.PTMotor[index + 1];
}

tPTMotor_IF &interfaceOf(int index)
{
    // Unlike the slots, the interface records keep the starter-generator apart, so traction
    // indices go in without the shift by one.
    return index < 0 ? PowerTrain.ISG_IF : PowerTrain.Motor_IF[index];
}

void declQuants(int index)
{
    tPTMotor_IF &IF = interfaceOf(index);
    tDDefPrefix *p = DDefaultCreate("PT.Motor%s.", kMachines[index + 1].name);
    DDefMeaning("rotation angle of the electric machine");
    DDefDouble4(p, "rot", "rad", &IF.rot, DVA_None);
    DDefMeaning("speed of the electric machine");
    DDefDouble4(p, "rotv", "rad/s", &IF.rotv, DVA_None);
    DDefMeaning("voltage at the electric machine");
    DDefDouble4(p, "Voltage", "V", &IF.Voltage, DVA_None);
    DDefMeaning("torque of the electric machine");
    DDefDouble4(p, "Trq", "Nm", &IF.Trq, DVA_None);
    DDefMeaning("electric power the machine takes (negative while generating)");
    DDefDouble4(p, "PwrElec", "W", &IF.PwrElec, DVA_None);
    DDefaultDelete(p);
}

// ---- kind Starter --------------------------------------------------------------------------------

struct tMotor_Starter {
    // Freed by starter_Delete; the configuration record only borrows it, as both motor and
    // generator map.
    tLinMap *Curve = nullptr; // machine torque over machine speed
    double Trq_max = 0;       // Nm
    double Pwr_max = 0;       // W
    double Ratio = 0;
    double rotv_ref = 0;      // rad/s, corner speed
    double rotv_max = 0;      // rad/s
    double I = 0;             // kgm^2 at the machine
    double Trq = 0, rotv = 0; // machine side, last step
};

// A positive magnitude from "<key>", else the message and false.
bool magnitude(pt::KindParams &p, const char *name, double def, double &out)
{
    out = std::fabs(p.dblOpt(name, def));
    // Zero is refused because Trq_max divides the power to give the corner speed and Ratio divides
    // the top speed.
    if (out == 0) {
        p.error("%s must be positive and non zero", p.key(name).c_str());
        return false;
    }
    return true;
}

void *starter_New(tInfos *inf, tPTMotor_CfgIF *cfg, const char *kindKey, const char *machineName)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTMotor, kindKey))
        return nullptr;
    // Held by unique_ptr so that an early return frees it; the release at the end passes it to the
    // slot.
    auto s = std::make_unique<tMotor_Starter>();
    pt::KindParams p(inf, std::string("PowerTrain.Motor") + (machineName != nullptr ? machineName : "") + ".");
    s->Pwr_max = std::fabs(p.dblOpt("Pwr_max", 2)) * 1000;
    s->rotv_max = std::fabs(p.dblOpt("rotv_max", 7000)) * pt::kRpm2RadS;
    s->I = std::fabs(p.dblOpt("I", 0.000001));
    if (!magnitude(p, "Ratio", 4, s->Ratio) || !magnitude(p, "Trq_max", 50, s->Trq_max))
        return nullptr;
    const char *level = p.strOpt("VoltageLevel", "LV");
    const std::string lv = level != nullptr ? level : "";
    const int voltageLevel = lv == "HV1" ? PTLevel_HV1 : lv == "HV2" ? PTLevel_HV2 : PTLevel_LV;

    s->rotv_ref = s->Pwr_max / s->Trq_max;
    float x[100], y[100];
    const double step = (s->rotv_max - s->rotv_ref) / 95;
    x[0] = 0;
    y[0] = (float)s->Trq_max;
    x[1] = (float)(0.5 * s->rotv_ref);
    y[1] = (float)s->Trq_max;
    // 96 points from the corner speed to rotv_max inclusive, hence the 95 steps. By default the
    // corner lies at 2000 W / 50 Nm = 40 rad/s and the top at about 733 rad/s, so the torque drops
    // from 50 Nm to 2000 / 733 = 2.7 Nm.
    for (int k = 2; k <= 97; k++) {
        const double w = s->rotv_ref + (k - 2) * step;
        x[k] = (float)w;
        y[k] = (float)(s->Pwr_max / w);
    }
    // Torque reaches zero at 1.1 times the top speed; the second zero point ends the curve with a
    // flat piece.
    x[98] = (float)(1.1 * s->rotv_max);
    x[99] = (float)(1.1 * s->rotv_max + 1.04719755);
    y[98] = y[99] = 0;
    s->Curve = LMInit(x, y, 100, 0);
    if (s->Curve == nullptr) {
        p.error("%s: failed to initialize maximum torque map", "PowerTrain.Motor Starter");
        return nullptr;
    }
    cfg->Level = voltageLevel;
    cfg->Ratio = s->Ratio;
    // One pointer for both maps is what makes the motor control's readMachine set SharedCurve and
    // look the torque up once per step.
    cfg->MotTrqMap = cfg->GenTrqMap = s->Curve;
    // Limits are given at the driven shaft: 733 rad/s at the machine with ratio 4 is about 183.
    cfg->rotv_Mot_max = cfg->rotv_Gen_max = s->rotv_max / s->Ratio;
    return s.release();
}

int starter_Calc(tMotor_Starter *s, tPTMotor_IF *IF, double)
{
    s->rotv = IF->rotv * s->Ratio;
    // The curve is read at the speed's magnitude, and the load's sign sets the torque's direction.
    // With the defaults, a shaft speed of 10 rad/s and load 0.5 give 40 rad/s and 25 Nm at the
    // machine, 100 Nm at the shaft and 1000 W.
    s->Trq = IF->Load != 0 ? LMEval(s->Curve, std::fabs(s->rotv)) * IF->Load : 0; // idle while not cranking
    IF->Trq = s->Trq * s->Ratio;
    IF->PwrElec = IF->Trq * IF->rotv;
    // Depends on neither speed nor load, which callers of Motor_IsStarter may rely on.
    IF->Inert = s->Ratio * s->Ratio * s->I;
    return 0;
}

void starter_Delete(tMotor_Starter *s)
{
    if (s == nullptr)
        return;
    LMDelete(s->Curve);
    delete s;
}

} // namespace

extern "C" {

int Motor_New(tInfos *vehicleInf, int index)
{
    if (!validIndex(index)) {
        LogErrF(EC_Init, "PowerTrain.Motor: No machine %d (-1 .. 7)", index);
        return -1;
    }
    Motor_Delete(index);
    const MachineNames &m = kMachines[index + 1];
    const pt::SlotSpec spec = {m.prefix, m.defKind, ModelClass_PTMotor, m.fileId};
    tPTMotorSlot &slot = slotOf(index);
    pt::KindChoice choice;
    // Captures by reference, so it undoes whatever the slot and choice hold by the time it runs.
    auto fail = [&]() {
        Motor_Delete(index);
        pt::releaseSeparate(spec, choice);
        return -1;
    };
    const tModelDescr *descr = pt::findKind(spec, vehicleInf, choice);
    if (descr == nullptr)
        return fail();
    // Copied before New runs so that a later failure finds the kind's Delete operation in the
    // slot.
    pt::copyOps(slot.Kind, descr);
    if (slot.Kind.Op[PTOp_New] != nullptr) {
        slot.Inst =
            pt::op<tPTMotor_NewFunc>(slot.Kind, PTOp_New)(choice.inf, &slot.CfgIF, choice.keyName.c_str(), m.name);
        if (slot.Inst == nullptr || slot.Kind.Op[PTOp_Delete] == nullptr)
            return fail();
        InfoParam_GetModelDescr(spec.fileId, const_cast<tModelDescr *>(descr), slot.Inst);
    }
    // Has to follow New, which fills in the voltage level; a kind without New leaves the zeroed
    // Level.
    slot.PwrElm = PowerSupply_AddPwrElm(slot.CfgIF.Level);
    if (slot.PwrElm == nullptr) {
        LogErrF(EC_Init, "%s: Failed to register motor as power element", m.prefix);
        return fail();
    }
    if (slot.Kind.Op[PTOp_Calc] == nullptr)
        return fail();
    interfaceOf(index).CfgIF = &slot.CfgIF;
    if (slot.Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<pt::tSlotInstFunc>(slot.Kind, PTOp_DeclQuants)(slot.Inst);
    declQuants(index);
    if (choice.separate)
        InfoParam_MarkForDeletion(spec.fileId);
    return 0;
}

// The caller sets rot and rotv beforehand and runs the motor control first, else the load is the
// one from its last step. An index out of range does nothing.
int Motor_Calc(int index, double dt)
{
    if (!validIndex(index))
        return 0;
    tPTMotorSlot &slot = slotOf(index);
    tPTMotor_IF &IF = interfaceOf(index);
    const tPTMotorCU_IF &mcu = PowerTrain.MotorCU_IF;
    IF.Load = index < 0 ? mcu.ISGOut.Load : mcu.MotorOut[index].Load;
    // Read before this step's power is handed over below, so the supply's answer to that power
    // shows in a later step at the earliest.
    IF.Voltage = slot.PwrElm != nullptr ? slot.PwrElm->Voltage : 0;
    pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    if (slot.PwrElm != nullptr)
        slot.PwrElm->Pwr = IF.PwrElec;
    // Electric power taken minus mechanical power given, which is zero for the starter, as both
    // are the same product. The motor entries must follow one another from PwrD_PT_Motor.
    if (pt::powerTerms())
        PowerDelta[index < 0 ? PwrD_PT_ISG : PwrD_PT_Motor + index] = IF.PwrElec - IF.Trq * IF.rotv;
    return 0;
}

int Motor_IsStarter(int index)
{
    // The kind is recognised by its step function, not its name, so this must stay the same
    // onInstance wrapper that Motor_Register_Starter registers.
    return validIndex(index) &&
           slotOf(index).Kind.Op[PTOp_Calc] == reinterpret_cast<tModelOp>(pt::onInstance<starter_Calc>);
}

void Motor_Delete(int index)
{
    if (!validIndex(index))
        return;
    tPTMotorSlot &slot = slotOf(index);
    pt::deleteSlot(slot.Kind, slot.Inst);
    slot.CfgIF = tPTMotor_CfgIF{}; // its maps belonged to the instance
    slot.PwrElm = nullptr;
}

int Motor_GetCfgOutIF(tInfos *inf, tPTMotor_CfgIF *cfg, const char *fmuName, const char *machineName)
{
    const LogErrorScope scope;
    bool ok = true;
    const std::string prefix = std::string("PowerTrain.Motor") + (machineName != nullptr ? machineName : "");
    const std::string msg = prefix + " " + (fmuName != nullptr ? fmuName : "");
    pt::KindParams p(inf, prefix + ".");
    // There is no default here, unlike the starter's LV: a missing or unknown level fails the
    // call, but reading goes on so that curve errors are reported too.
    if (const char *level = iGetStr(inf, p.key("VoltageLevel").c_str())) {
        const std::string lv = level;
        if (lv == "LV" || lv == "HV1" || lv == "HV2") {
            cfg->Level = lv == "HV1" ? PTLevel_HV1 : lv == "HV2" ? PTLevel_HV2 : PTLevel_LV;
        } else {
            LogErrF(EC_Init, "%s: %s = %s is not a valid PowerSupply voltage level", msg.c_str(),
                    p.key("VoltageLevel").c_str(), level);
            ok = false;
        }
    } else {
        ok = false;
    }
    cfg->Ratio = p.dblOpt("Ratio", 1);
    // The limits over machine speed, speeds in rpm in the file.
    auto curve = [&](const char *name, const char *what) -> tLinMap * {
        pt::Table<float> t = p.tableFltOpt(name, 2);
        tLinMap *map = nullptr;
        if (t && t.rows > 0) {
            // Speeds are converted in a copy, 3000 rpm becoming about 314 rad/s; the torques go in
            // as read.
            std::vector<float> x(t.col(0), t.col(0) + t.rows);
            for (float &v : x)
                v = (float)(v * pt::kRpm2RadS);
            map = LMInit(x.data(), t.col(1), t.rows, 0);
        }
        if (map == nullptr)
            LogErrF(EC_Init, "%s: Can't initalize maximum %s torque look-up table '%s'", msg.c_str(), what,
                    p.key(name).c_str());
        return map;
    };
    cfg->MotTrqMap = curve("Mot.TrqMap", "motor");
    if (cfg->MotTrqMap == nullptr)
        return -1;
    cfg->rotv_Mot_max = p.dblOpt("Mot.rotv_max", 8000) * pt::kRpm2RadS;
    cfg->GenTrqMap = curve("Gen.TrqMap", "generator");
    // By now cfg holds the motor map, so the caller has one to release even after this -1.
    if (cfg->GenTrqMap == nullptr)
        return -1;
    cfg->rotv_Gen_max = p.dblOpt("Gen.rotv_max", 8000) * pt::kRpm2RadS;
    return ok && !scope.failed() && p.ok() ? 0 : -1;
}

int Motor_Register_Starter(void)
{
    // No DeclQuants operation is given, so for a starter Motor_New declares just the common
    // quantities.
    return pt::registerComponentKind(ModelClass_PTMotor, "Starter", 1, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, starter_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<starter_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<starter_Delete>)});
}

} // extern "C"
