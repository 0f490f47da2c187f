// PowerTrain.cpp — the powertrain module frame: selection and creation of the powertrain kind (with
// the legacy driveline names and the Dummy fallback), the reduced powertrain of a vehicle without
// one, the per-cycle hand-over between vehicle and kind, the wheel idle controllers that hold the
// wheels outside the simulating states, and the configuration reader for the FMU adapter.
#include "PTFMU.h"
#include "PTPriv.h"
#include "PTStrategy.h"

#include "CarRecord.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps the two records the whole module works on and moves data between vehicle and powertrain
// kind. PowerTrain_Init registers kinds, PowerTrain_New selects and creates one and publishes its
// configuration, PowerTrain_Calc copies the vehicle's inputs into PowerTrain_IF, runs the kind and
// lets PowerTrain_CalcPost copy the results back, and PowerTrain_Delete clears everything. A
// vehicle without a powertrain takes PowerTrain_Reduced_New and PowerTrain_Reduced_Calc instead,
// which integrate the wheels here and share the same hand-back.
tPowerTrain PowerTrain;
tPowerTrain_Priv powerTrain;

namespace {

const pt::SlotSpec kSpec = {"PowerTrain", nullptr, ModelClass_PowerTrain, InfoParam_PowerTrain};

// Set while PowerTrain_New runs on the in-memory Dummy parameters, so a failing Dummy does not
// fall back to itself.
bool inFallback = false;

// Assigning fresh values drops the slot's instance pointer without deleting the instance, so
// PowerTrain_Delete has to release a live kind before this runs. StrategyMode starts at -1, not at
// the 0 that value initialization gives. The wheel states in reduced are not touched here;
// PowerTrain_Reduced_New resets those.
void clearRecords()
{
    PowerTrain = tPowerTrain{};
    powerTrain = tPowerTrain_Priv{};
    PowerTrain.PTControl_IF.StrategyMode = -1;
    pt::wheelTireLin = pt::WheelTireLin{};
    pt::operationStateFromOutside = false;
}

// The clamp keeps every loop over this count inside the arrays of eight wheels, whatever number
// the vehicle configuration holds.
int wheelCount()
{
    return std::clamp(Vehicle.Cfg.nWheels, 0, 8);
}

// The result can be null for a valid index too, when the vehicle has no wheel record there, so
// callers test it before use.
tVhclWheel *vehicleWheel(int i)
{
    return i >= 0 && i < 8 ? Vehicle.Wheel[i] : nullptr;
}

bool isLegacyDriveLine(const std::string &kind)
{
    static const char *const names[] = {"GenFront", "GenRear", "Gen2p2Front", "Gen2p2Rear", "Gen4WD"};
    for (const char *n : names)
        if (kind == n)
            return true;
    return false;
}

// The in-memory Dummy powertrain stands in for one that cannot be created; the start still fails.
int fallBackToDummy()
{
    // The nested PowerTrain_New below can end up here again when the Dummy fails. The flag breaks
    // that recursion: the inner call clears the records and reports -1, and the outer one goes on
    // to its cleanup.
    if (inFallback) {
        clearRecords();
        return -1;
    }
    // The result is -1 even when the Dummy was created. In that case the records hold a working
    // Dummy; otherwise they are cleared.
    tInfos *dummy = InfoNew();
    int rv = -1;
    if (dummy != nullptr) {
        InfoSetStr(dummy, "FileIdent", "Velmotra-Car 6");
        InfoSetStr(dummy, "PowerTrain.Kind", "Dummy 1");
        for (const char *w : {"fl", "fr", "rl", "rr"})
            InfoSetStr(dummy, (std::string("Wheel.") + w + ".I").c_str(), "  0.4  1.0  0.4");
        InfoUnsetKeyValue("PowerTrain.Kind");
        InfoUnsetKeyValue("Vehicle:PowerTrain.Kind");
        inFallback = true;
        rv = PowerTrain_New(dummy);
        inFallback = false;
        // PowerTrain_New bound the parameter slot to this temporary object. The binding has to go
        // before InfoDelete, or the slot would keep a pointer to freed memory.
        if (InfoParam_GetInf(InfoParam_PowerTrain) == dummy)
            InfoParam_Bind(InfoParam_PowerTrain, nullptr);
        InfoDelete(dummy);
    }
    if (rv < 0)
        clearRecords();
    return -1;
}

void fillCfgFromVehicle(tPowerTrain_CfgIF &cfg)
{
    const tVhclCfg &v = Vehicle.Cfg;
    cfg.nWheels = wheelCount();
    for (int i = 0; i < cfg.nWheels; i++) {
        cfg.Iyy[i] = v.Wheel_Iyy[i];
        // A missing inertia is logged as an error, yet the kind still gets the positive 0.7 kgm^2,
        // so its New function can divide by it.
        if (cfg.Iyy[i] <= 0) {
            char what[64];
            snprintf(what, sizeof what, "Wheel %d inertia Iyy", i);
            LogErrF(EC_Init, "%s isn't allowed to be zero or negative", what);
            cfg.Iyy[i] = 0.7;
        }
    }
    cfg.WheelRadius = v.WhlRadius;
    cfg.Aero_Frcx = v.Aero_Frcx;
    cfg.DL_iDiff_mean = v.iDiff;
    cfg.Engine_rotv_max = v.Engine_rotv_max;
    cfg.Engine_rotv_idle = v.Engine_rotv_idle;
}

// The vehicle configuration learns the drive data the kind published.
void publishCfg(const tPowerTrain_CfgIF &cfg)
{
    // This runs after the kind's New function. The mean differential ratio and the two engine
    // speeds were preset from the vehicle by fillCfgFromVehicle, so a kind that leaves them alone
    // writes the same values back. The gear counts and Velocity_max had no preset and stay 0
    // unless the kind fills them.
    tVhclCfg &v = Vehicle.Cfg;
    v.nFGears = cfg.nFGears;
    pt::copyRatios(v.iFGear, cfg.iFGear, cfg.nFGears);
    v.nBGears = cfg.nBGears;
    pt::copyRatios(v.iBGear, cfg.iBGear, cfg.nBGears);
    v.StartEngineWithSST = cfg.StartEngineWithSST;
    v.iDiff = cfg.DL_iDiff_mean;
    v.Engine_rotv_idle = cfg.Engine_rotv_idle;
    v.GBKind = cfg.GBKind;
    v.Engine_rotv_max = cfg.Engine_rotv_max;
    v.PTKind = cfg.PTKind;
    v.Velocity_max = cfg.Velocity_max;
}

// The wheels of the reduced powertrain: each rolls free, unless outside code writes its speed
// (noticed as a speed other than the one written here last), which then keeps it for the run.
struct ReducedWheels {
    double inertia[8]; // kgm^2
    double written[8]; // rad/s
    bool outside[8];
};
// Valid from one PowerTrain_Reduced_New to the next; the generic path through PowerTrain_Calc does
// not use it.
ReducedWheels reduced;

void declWheelQuants(int i)
{
    tDDefPrefix *p = DDefaultCreate("PT.W%s.", Vehicle_TireNo_Str(i));
    // The quantities are bound to addresses inside the static PowerTrain record. Clearing the
    // record changes the values but not the addresses.
    auto &w = PowerTrain.PowerTrain_IF.WheelOut[i];
    DDefMeaning("rotation angle of the wheel as the powertrain sees it");
    DDefDouble4(p, "rot", "rad", &w.rot, DVA_None);
    DDefMeaning("spin speed of the wheel as the powertrain sees it");
    DDefDouble4(p, "rotv", "rad/s", &w.rotv, DVA_None);
    DDefMeaning("drive torque of the powertrain on the wheel");
    DDefDouble4(p, "Trq_Drive", "Nm", &w.Trq_Drive, DVA_VC);
    DDefMeaning("reaction torque of the powertrain's wheel drive on the wheel carrier");
    DDefDouble4(p, "Trq_Supp2WC", "Nm", &w.Trq_Supp2WC, DVA_VC);
    DDefMeaning("brake torque on the wheel the powertrain gets");
    DDefDouble4(p, "Trq_B2W", "Nm", &w.Trq_B2W, DVA_None);
    DDefMeaning("regenerative brake torque the powertrain gives the wheel");
    DDefDouble4(p, "Trq_BrakeReg", "Nm", &w.Trq_BrakeReg, DVA_None);
    DDefMeaning("largest regenerative brake torque the powertrain can give the wheel now");
    DDefDouble4(p, "Trq_BrakeReg_max", "Nm", &w.Trq_BrakeReg_max, DVA_None);
    DDefaultDelete(p);
}

void declPowerQuants()
{
    tDDefPrefix *p = DDefaultCreate("PwrD.PT.");
    // The name selects the meaning text: Total is the balance, names that begin with Inert and the
    // name Spring_DL count as stored power, and the rest are losses. So Inert_DL reads as stored
    // and Battery_LV as lost. The joined strings are temporaries that live until the DDefMeaning
    // call has returned.
    auto term = [p](const char *name, int idx) {
        const std::string part = name;
        DDefMeaning(part == "Total" ? "power flowing out of the powertrain in all (0 when its balance holds)"
                    : part.rfind("Inert", 0) == 0 || part == "Spring_DL"
                        ? ("power the powertrain stores: " + part).c_str()
                        : ("power the powertrain's part loses: " + part).c_str());
        DDefDouble4(p, name, "W", &PowerDelta[idx], DVA_None);
    };
    term("Engine", PwrD_PT_Engine);
    term("ISG", PwrD_PT_ISG);
    // The motor count comes from the motor control's configuration, so the kind must have been
    // created before. The first motor has no number: two motors give Motor and Motor1, with
    // GearBoxM and GearBoxM1.
    int nMotor = std::clamp(powerTrain.PTMotorCU.CfgIF.nMotor, 0, 8);
    char name[32];
    for (int i = 0; i < nMotor; i++) {
        snprintf(name, sizeof name, i == 0 ? "Motor" : "Motor%d", i);
        term(name, PwrD_PT_Motor + i);
        snprintf(name, sizeof name, i == 0 ? "GearBoxM" : "GearBoxM%d", i);
        term(name, PwrD_PT_GearBoxM + i);
    }
    static const struct {
        const char *name;
        int idx;
    } terms[] = {{"Clutch", PwrD_PT_Clutch},
                 {"GearBox", PwrD_PT_GearBox},
                 {"PlanetGear", PwrD_PT_PlanetGear},
                 {"FDiff", PwrD_PT_FDiff},
                 {"RDiff", PwrD_PT_RDiff},
                 {"CDiff", PwrD_PT_CDiff},
                 {"HangOn", PwrD_PT_HangOn},
                 {"Shafts", PwrD_PT_Shafts},
                 {"DriveLine", PwrD_PT_DriveLine},
                 {"Inert", PwrD_PT_Inert},
                 {"Inert_DL", PwrD_PT_Inert_DL},
                 {"Spring_DL", PwrD_PT_Spring_DL},
                 {"Battery_LV", PwrD_PT_Battery_LV},
                 {"Battery_HV", PwrD_PT_Battery_HV},
                 {"PowerSupply", PwrD_PT_PowerSupply},
                 {"Total", PwrD_PT_Total}};
    for (const auto &t : terms)
        term(t.name, t.idx);
    DDefaultDelete(p);
}

} // namespace

namespace pt {

// Holds the cycle's step while PowerTrain_Calc runs the kind, and goes back to 0 right after.
double cycleStep = 0;

WheelTireLin wheelTireLin;
bool operationStateFromOutside = false;

bool rollingStart()
{
    // The threshold is 2 km/h, about 0.56 m/s, in either direction. PowerTrain_Calc uses it to
    // choose where the start speeds of the presimulation come from.
    return std::fabs(DrivMan.Init.Velocity) > 2 / 3.6;
}

// Linearizes the tire torque about the wheel's present speed for the integration steps of this
// cycle. A slope of -200 Nms/rad gives a damping of 200; a slope that is zero or positive gives 0,
// as it would not damp. The reference acceleration is that of a rolling wheel: 3 m/s^2 at a radius
// of 0.3 m gives 10 rad/s^2. Outside the simulate state the count is 0, so all eight entries are
// cleared.
void wheelTireCycle()
{
    WheelTireLin &l = wheelTireLin;
    l.elapsed = 0;
    const int n = SimCore.State == SCState_Simulate ? wheelCount() : 0;
    const double ax = Vehicle.PoI_a_1[0];
    for (int i = 0; i < 8; i++) {
        const tVhclWheel *w = i < n ? Vehicle.Wheel[i] : nullptr;
        const bool grips = w != nullptr && w->Trq_T2W_drotv < 0;
        const double r = Vehicle.Cfg.Wheel[i].NomRadius;
        l.damp[i] = grips ? -w->Trq_T2W_drotv : 0;
        l.rotvRef[i] = grips ? w->rotv : 0;
        l.rotaRef[i] = grips && r > 0 ? ax / r : 0;
    }
}

} // namespace pt

extern "C" {

// PowerTrain_New finds kinds by looking them up in the model registry, so the registrations here
// have to come before it.
void PowerTrain_Init(void)
{
    clearRecords();
    PTBattery_Register_FMU();
    PTBatteryCU_Register_FMU();
    PTClutch_Register_FMU();
    PTControl_Register_FMU();
    PTControlOSM_Register_FMU();
    PTEngine_Register_FMU();
    PTEngineCU_Register_FMU();
    PTGearBox_Register_FMU();
    PTDriveLine_Register_FMU();
    PTDriveLineXWD_Register_FMU();
    PTGenCoupling_Register_FMU();
    PTMotor_Register_FMU();
    PTMotorCU_Register_FMU();
    PTPowerSupply_Register_FMU();
    PTTransmCU_Register_FMU();
    PowerTrain_Register_FMU();
    PowerTrainXWD_Register_FMU();
}

int PowerTrain_DeclQuants(void)
{
    tPowerTrain_IF &IF = PowerTrain.PowerTrain_IF;
    tDDefPrefix *p = DDefaultCreate("PT.");
    DDefMeaning("1 while the powertrain's ignition is on");
    DDefStates(DDefInt(p, "Control.Ignition", "", &IF.Ignition, DVA_PTC), 2, 0);
    DDefMeaning("operation state of the powertrain: 0 absent, 1 power off, 2 accessories, 3 power on, 4 drive");
    DDefStates(DDefInt(p, "Control.OperationState", "", &IF.OperationState, DVA_PTC), 5, 0);
    DDefMeaning("error of the powertrain's operation state change, -1..1 (0 none)");
    DDefStates(DDefInt(p, "Control.OperationError", "", &IF.OperationError, DVA_PTC), 3, -1);
    DDefMeaning("engine speed");
    DDefDouble4(p, "Engine.rotv", "rad/s", &IF.Engine_rotv, DVA_VC);
    DDefMeaning("mean ratio of the driveline's differentials");
    DDefDouble4(p, "DL.iDiff_mean", "", &IF.DL_iDiff_mean, DVA_VC);
    DDefMeaning("gear engaged in the gearbox, 0 neutral, negative reverse");
    DDefInt(p, "GearBox.GearNo", "", &IF.GearNo, DVA_VC);
    DDefMeaning("reaction torque of the powertrain on the body about its y axis");
    DDefDouble4(p, "Trq_Supp2Bdy1.y", "Nm", &IF.Trq_Supp2Bdy1.ry, DVA_VC);
    DDefMeaning("reaction torque of the powertrain on the rear body part about its y axis");
    DDefDouble4(p, "Trq_Supp2Bdy1B.y", "Nm", &IF.Trq_Supp2Bdy1B.ry, DVA_VC);
    DDefMeaning("reaction torque of the engine's mounts on the body about x");
    DDefDouble4(p, "Trq_Supp2BdyEng.x", "Nm", &IF.Trq_Supp2BdyEng.rx, DVA_VC);
    DDefMeaning("reaction torque of the engine's mounts on the body about y");
    DDefDouble4(p, "Trq_Supp2BdyEng.y", "Nm", &IF.Trq_Supp2BdyEng.ry, DVA_VC);
    DDefaultDelete(p);
    // Wheel and power quantities depend on the wheel count and the motor count, which is why
    // PowerTrain_New calls this after the kind has been created and its configuration published.
    for (int i = 0; i < wheelCount(); i++)
        declWheelQuants(i);
    if (PowerCalcOn)
        declPowerQuants();
    return 0;
}

// Returns 0 when the requested kind was created and -1 otherwise. A missing parameter handle ends
// the call at once, while an unreadable kind, an unknown kind or a failing New function first goes
// through the Dummy fallback.
int PowerTrain_New(tInfos *vehicleInf)
{
    if (vehicleInf == nullptr)
        return -1;
    pt::KindChoice choice;
    choice.inf = SimCore_GetParamHandle(vehicleInf, kSpec.prefix);
    if (choice.inf == nullptr)
        return -1;
    // Parameters in an object of their own name the kind in FileIdent; parameters inside the
    // vehicle's object name it in PowerTrain.Kind. The choice also decides whether the object has
    // to be released on the failure paths.
    choice.separate = choice.inf != vehicleInf;
    choice.keyName = choice.separate ? "FileIdent" : "PowerTrain.Kind";
    const char *kind = choice.separate
                           ? SimCore_ParseExtFileIdent(choice.inf, "PowerTrain", -1, -1, &choice.version)
                           : SimCore_ParseKindKey(choice.inf, kSpec.prefix, nullptr, -1, -1, &choice.version);
    if (kind == nullptr) {
        pt::releaseSeparate(kSpec, choice);
        return fallBackToDummy();
    }
    choice.kind = kind;
    InfoParam_Bind(kSpec.fileId, choice.inf);
    const tModelDescr *descr = Model_Lookup2(kSpec.modelClass, choice.kind.c_str(), nullptr);
    if (descr == nullptr && isLegacyDriveLine(choice.kind)) {
        // Old vehicle files named the driveline as powertrain kind: the generic powertrain with it.
        if (choice.separate)
            iSetFStr(choice.inf, "FileIdent", "Velmotra-PowerTrain-Generic %d", choice.version);
        else
            iSetFStr(choice.inf, "PowerTrain.Kind", "Generic %d", choice.version);
        // With GenRear 2 as the kind, the parameters in memory then say Generic 2 for the
        // powertrain and GenRear 2 for PowerTrain.DL.Kind, so the driveline keeps its name and
        // version. This happens only if no powertrain kind is registered under the old name.
        iSetFStr(choice.inf, "PowerTrain.DL.Kind", "%s %d", choice.kind.c_str(), choice.version);
        descr = Model_Lookup2(kSpec.modelClass, "Generic", nullptr);
    }
    if (descr == nullptr) {
        pt::logUnknownKind(kSpec.prefix, choice);
        pt::releaseSeparate(kSpec, choice);
        return fallBackToDummy();
    }

    Engine_InitDefault();
    Clutch_InitDefault();
    GearBox_InitDefault();
    DriveLine_InitDefault();
    // The slot's configuration must start from zero before fillCfgFromVehicle and the kind write
    // to it. The idle controllers live in the same record, so they are set up further down.
    clearRecords();

    tInfos *inf = choice.inf;
    const char *osRateKey = "PowerTrain.OSRate";
    int osRate = iGetIntOpt(inf, osRateKey, -1);
    // The value -1 stands for a missing key. The assignment inside the argument changes osRateKey
    // along with the lookup, so the warning below names the key that was really read.
    if (osRate == -1)
        osRate = iGetIntOpt(inf, osRateKey = "PowerTrain.DL.OSRate", -1);
    if (osRate > pt::kMaxOSRate) {
        LogWarnF(EC_Init, "PowerTrain: %s = %d is above the largest oversampling rate, %d is used", osRateKey, osRate,
                 pt::kMaxOSRate);
        osRate = pt::kMaxOSRate;
    }
    // Values below 1, including a missing key, give 5 substeps. With a cycle of 1 ms the
    // powertrain step is then 0.2 ms. A flexible shaft sets dtPT to -1, which is no step length
    // but a mark.
    PowerTrain.OSRate = osRate < 1 ? 5 : osRate;
    bool flexShaft = SimCore.SimParam != nullptr && iGetIntOpt(SimCore.SimParam, "PowerTrain.DL.FlexShaft", 0) != 0;
    powerTrain.dtPT = flexShaft ? -1 : SimCore.DeltaT / PowerTrain.OSRate;

    // A wheel's own key wins over the common key, and that one over 1.0 m/s. The floor of 0.01
    // keeps PT_Wheels_UpdateTrq from dividing by a zero limit speed.
    double vxMinDefault = iGetDblOpt(inf, "PowerTrain.DL.Whl.vxMin", 1.0);
    for (int i = 0; i < wheelCount(); i++) {
        std::string key = std::string("PowerTrain.DL.W") + Vehicle_TireNo_Str(i) + ".vxMin";
        powerTrain.WheelVxMin[i] = std::max(0.01, iGetDblOpt(inf, key.c_str(), vxMinDefault));
    }

    auto &slot = powerTrain.PowerTrain;
    fillCfgFromVehicle(slot.CfgIF);
    pt::copyOps(slot.Kind, descr);
    if (slot.Kind.Op[PTOp_New] != nullptr) {
        slot.Inst = pt::op<tPowerTrain_NewFunc>(slot.Kind, PTOp_New)(inf, &slot.CfgIF, choice.keyName.c_str());
        if (slot.Inst == nullptr) {
            // The operations are cleared so that later calls don't run the kind's functions on a
            // null instance. The parameters are released before the fallback binds its own.
            slot.Kind = tPTKindOps9{};
            pt::releaseSeparate(kSpec, choice);
            return fallBackToDummy();
        }
        InfoParam_GetModelDescr(kSpec.fileId, const_cast<tModelDescr *>(descr), slot.Inst);
    } else {
        LogErrF(EC_General, "Powertrain without initialization function selected");
    }
    // The pointer leads into the static slot, so it needs no release; clearRecords resets it.
    PowerTrain.PowerTrain_IF.CfgIF = &slot.CfgIF;
    publishCfg(slot.CfgIF);
    PowerTrain_DeclQuants();
    if (slot.Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<tPowerTrain_DeclQuantsFunc>(slot.Kind, PTOp_DeclQuants)(slot.Inst);

    tVhclCfg &vcfg = Vehicle.Cfg;
    vcfg.Valid = 1;
    VehicleStruct_Cfg_Update();
    // A maximum speed below 0.1 m/s counts as not given. The default is 150 km/h (41.7 m/s) when
    // Vehicle_nAxle is positive or the body has at least 3500 kg, and 260 km/h (72.2 m/s)
    // otherwise.
    if (vcfg.Velocity_max < 0.1)
        vcfg.Velocity_max = Vehicle_nAxle > 0 || vcfg.BodyMass >= 3500 ? 150 / 3.6 : 260 / 3.6;
    PowerTrain_New_IdleCtrl(inf);
    // The mark comes last because the idle controllers above still read their gains from these
    // parameters.
    if (choice.separate)
        InfoParam_MarkForDeletion(kSpec.fileId);
    return 0;
}

int PowerTrain_Reduced_New(tInfos *vehicleInf)
{
    const LogErrorScope scope; // a broken key fails the start, as every other powertrain's
    // The key is in rpm while the vehicle configuration holds rad/s, so the default is converted
    // first and the chosen value converted back: 800 rpm becomes about 83.8 rad/s.
    double rpm = Vehicle.Cfg.Engine_rotv_idle * pt::kRadS2Rpm;
    if (vehicleInf != nullptr)
        rpm = iGetDblOpt(vehicleInf, "PowerTrain.Engine.rotv", rpm);
    PowerTrain.PowerTrain_IF.OperationState = OperState_Drive;
    PowerTrain.PowerTrain_IF.Engine_rotv = rpm * pt::kRpm2RadS;
    PowerTrain_New_IdleCtrl(vehicleInf);
    reduced = ReducedWheels{};
    for (int i = 0; i < wheelCount(); i++) {
        double &I = reduced.inertia[i];
        I = Vehicle.Cfg.Wheel_Iyy[i];
        // The negated comparison also catches a NaN, which a test for zero or less would let
        // through into the division by the inertia.
        if (!(I > 0)) {
            LogWarnF(EC_Init, "Wheel %d inertia Iyy isn't allowed to be zero or negative, 0.7 kgm^2 used", i);
            I = 0.7;
        }
        // Starting from the present speed keeps the first cycle from taking an unchanged value for
        // one written by outside code.
        reduced.written[i] = PowerTrain.PowerTrain_IF.WheelOut[i].rotv;
    }
    Vehicle.Cfg.Valid = 1;
    return scope.failed() ? -1 : 0;
}

int PowerTrain_Reduced_Calc(double dt)
{
    const unsigned state = SimCore.State;
    // The range test relies on the order of the state constants. The idle control writes the
    // wheels' Trq_T2W, so it has to run before the loop below reads it.
    if (state < SCState_Start || state > SCState_Simulate)
        PT_Wheels_GetIdle(dt);
    const bool starting = state == SCState_StartSim || state == SCState_StartLastCycle;
    // As the generic driveline: the wheels move while simulating and while the end brings the car to
    // rest (then on the idle control, without brake), and stop at the end's last step.
    const bool moving = state == SCState_Simulate || state == SCState_EndIdleGet;
    const bool braking = state == SCState_Simulate;
    pt::wheelTireCycle();
    pt::wheelTireLin.elapsed = dt; // one step, to the end of the cycle
    for (int i = 0; i < wheelCount(); i++) {
        auto &out = PowerTrain.PowerTrain_IF.WheelOut[i];
        // The exact comparison works because the same double was stored after the last step, so
        // any difference is a write from elsewhere. From then on the wheel is neither integrated
        // nor braked here, but PowerTrain_CalcPost still hands its speed to the vehicle.
        if (out.rotv != reduced.written[i])
            reduced.outside[i] = true;
        const tVhclWheel *w = vehicleWheel(i);
        if (reduced.outside[i] || w == nullptr)
            continue;
        if (starting) {
            out.rotv = Vehicle.Cfg.Wheel_rotv0[i];
        } else if (state == SCState_EndIdleSet) {
            out.rotv = 0;
        } else if (moving) {
            const pt::WheelTireTrq tire = pt::wheelTireTrq(i, w->Trq_T2W, out.rotv);
            // The tire damping enters as extra inertia, which makes the step implicit in the tire
            // torque and keeps a stiff tire from making the speed oscillate. An inertia of 1.2
            // kgm^2 with a damping of 200 and a step of 1 ms gives 1.4.
            const double I = reduced.inertia[i] + dt * tire.damp;
            // The brake torque is worked out from the speed before the step and with the same
            // enlarged inertia that the step uses. The drive torque is passed as 0, since this
            // powertrain drives no wheel.
            out.Trq_B2W =
                braking ? pt::wheelBrakeTrq(w->Trq_Brake, tire.trq, 0, w->Trq_WhlBearing, out.rotv, I, dt) : 0;
            pt::advance(out.rotv, out.rot, (out.Trq_B2W + tire.trq + w->Trq_WhlBearing) / I, dt);
        }
        // Has to follow the last change of the speed in this cycle, or the next cycle would take
        // the module's own result for an outside write.
        reduced.written[i] = out.rotv;
    }
    return PowerTrain_CalcPost(dt);
}

void PowerTrain_New_IdleCtrl(tInfos *inf)
{
    int n = wheelCount();
    double iyyMax = 0;
    for (int i = 0; i < n; i++)
        iyyMax = std::max(iyyMax, Vehicle.Cfg.Wheel_Iyy[i]);
    // Keys, defaults and param share one order, which is also the order handed to Ctrl_Init, so an
    // entry can't be moved in one of them alone.
    static const char *const keys[7] = {"k", "p", "i", "d", "Tol", "LimitLow", "LimitHigh"};
    // The proportional gain grows with the heaviest wheel: 2.5 kgm^2 gives 125, while 1 kgm^2 or
    // less gives 50. Without a parameter object all seven defaults apply.
    const double defaults[7] = {1, n > 0 ? 50 * std::max(1.0, iyyMax) : 50, 0, 0, 0, -1000, 1000};
    double param[7];
    for (int k = 0; k < 7; k++) {
        std::string key = std::string("PowerTrain.GetIdle.") + keys[k];
        param[k] = inf != nullptr ? iGetDblOpt(inf, key.c_str(), defaults[k]) : defaults[k];
    }
    for (int i = 0; i < n; i++)
        Ctrl_Init(&powerTrain.IdleCtrl[i], CtrlKind_PID, 7, param);
}

void PT_Wheels_GetIdle(double dt)
{
    const bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    const bool idleSet = SimCore.State == SCState_EndIdleSet;
    const double ax = Vehicle.PoI_a_1[0];
    for (int i = 0; i < wheelCount(); i++) {
        // On a motorcycle controller i works on vehicle wheel 2 * i, so controller 1 holds wheel
        // 2. Controllers and powertrain wheels keep the index i.
        int j = mcycle ? 2 * i : i;
        tVhclWheel *w = vehicleWheel(j);
        if (w == nullptr)
            continue;
        tCtrl &ctrl = powerTrain.IdleCtrl[i];
        // At the end's last step the controller isn't evaluated: its target becomes 0 and the tire
        // torque is set to 0 directly.
        if (idleSet) {
            Ctrl_SetTarget(&ctrl, 0);
            w->Trq_T2W = 0;
            continue;
        }
        Ctrl_SetTarget(&ctrl, Vehicle.v);
        // Without a tire radius the wheel's share of the body's acceleration is left out.
        double r = Vehicle.Cfg.Wheel[j].NomRadius;
        // The torque that lets the wheel follow the body's acceleration: 1.5 m/s^2 with 1.2 kgm^2
        // and a radius of 0.3 m gives 6 Nm.
        double inertia = r > 0 ? ax * Vehicle.Cfg.Wheel_Iyy[j] / r : 0;
        // Drive and bearing torque are taken off because they act on the wheel as well; what
        // remains in the sum is the controller's torque and the inertia share. In PowerTrain_Calc
        // this runs before the inputs are copied, so both are the values of the previous cycle.
        w->Trq_T2W = Ctrl_Calc(&ctrl, dt, w->vBelt) + inertia - PowerTrain.PowerTrain_IF.WheelOut[i].Trq_Drive -
                     PowerTrain.PowerTrain_IF.WheelIn[i].Trq_WhlBearing;
    }
}

void PT_Wheels_UpdateTrq(const double *inertia_in, double *inertia_out, double *torque_out, double dt)
{
    // The step is needed for the brake torque further down; a call with 0 is treated as 1 ms.
    if (dt == 0)
        dt = 0.001;
    const int n = wheelCount();
    const double vmin = powerTrain.WheelVxMin[0];
    const double v = std::fabs(Vehicle.v);
    // At low speed the wheels' inertias grow, so the kind's own integration of them stays stable.
    double factor = 1;
    // With a limit of 1 m/s, a speed of 0.5 m/s doubles the inertias and 0.05 m/s gives the cap of
    // 10. The cap also covers standstill, where vmin / v would divide by zero. At the limit itself
    // the factor is 1, so there is no jump.
    if (SimCore.State == SCState_Simulate && v < vmin)
        factor = v / vmin > 0.1 ? vmin / v : 10;
    for (int i = 0; i < n; i++)
        inertia_out[i] = inertia_in[i] * factor;
    tPowerTrain_IF &IF = PowerTrain.PowerTrain_IF;
    bool braking = false;
    // One braked wheel is enough to have the brake torque worked out for all of them.
    for (int i = 0; i < n; i++)
        braking = braking || IF.WheelIn[i].Trq_Brake > 0;
    const bool idle = SimCore.State == SCState_EndIdleGet || SimCore.State == SCState_EndIdleSet;
    for (int i = 0; i < n; i++) {
        const auto &in = IF.WheelIn[i];
        auto &out = IF.WheelOut[i];
        // The enlarged inertia is used here, so the brake torque fits the integration the kind
        // does with inertia_out.
        out.Trq_B2W = braking && !idle ? pt::wheelBrakeTrq(in.Trq_Brake, in.Trq_T2W, out.Trq_Drive, in.Trq_WhlBearing,
                                                           out.rotv, inertia_out[i], dt)
                                       : 0;
        // The drive torque is left out of the sum although the brake torque takes it into account,
        // so the caller has to add it.
        torque_out[i] = out.Trq_B2W + in.Trq_T2W + in.Trq_WhlBearing;
    }
}

int PowerTrain_Calc(double dt)
{
    const unsigned state = SimCore.State;
    if (state < SCState_Start || state > SCState_Simulate)
        PT_Wheels_GetIdle(dt);
    pt::wheelTireCycle();
    auto &slot = powerTrain.PowerTrain;
    tPowerTrain_IF &IF = PowerTrain.PowerTrain_IF;
    // Runs in the last start cycle, before simulation begins. A rolling start takes the shaft
    // speeds from the vehicle's start configuration, a standing start from the present clutch and
    // gearbox states. A failure leaves the function before PowerTrain_CalcPost, so the vehicle
    // keeps the results of the previous cycle.
    if (state == SCState_StartLastCycle && slot.Kind.Op[PTOp_PreSimSetup] != nullptr) {
        tPowerTrain_PreSimIF pre{};
        const tVhclCfg &v = Vehicle.Cfg;
        pre.GearNo = DrivMan.Init.GearNo;
        for (int i = 0; i < 8; i++)
            pre.WheelRotv[i] = v.Wheel_rotv0[i];
        if (pt::rollingStart()) {
            pre.rotv_in = v.rotv0_Engine;
            pre.rotv_out = v.rotv0_DL;
        } else {
            pre.rotv_in = PowerTrain.Clutch_IF.rotv_in;
            pre.rotv_out = PowerTrain.GearBox_IF.rotv_out;
        }
        pre.Clutch = DrivMan.Init.Clutch;
        if (pt::op<tPowerTrain_PreSimSetupFunc>(slot.Kind, PTOp_PreSimSetup)(slot.Inst, &pre, &IF) < 0)
            return -1;
    }

    const tVehicleControl &vc = VehicleControl;
    pt::copyDriverCommands(IF, vc);
    IF.GearNoTrg = vc.GearNo;
    IF.Velocity = Vehicle.v;
    // Must follow the copying of the driver's commands, which would otherwise overwrite the
    // changed gear target.
    if (slot.CfgIF.GBKind == PTGBKind_AutoNoManual && IF.SelectorCtrl == 2) {
        IF.SelectorCtrl = 1;
        IF.GearNoTrg = 0;
    }
    for (int i = 0; i < wheelCount(); i++) {
        if (const tVhclWheel *w = vehicleWheel(i)) {
            IF.WheelIn[i].Trq_Brake = w->Trq_Brake;
            IF.WheelIn[i].Trq_BrakeReg_trg = w->Trq_BrakeReg_trg;
            IF.WheelIn[i].Trq_T2W = w->Trq_T2W;
            IF.WheelIn[i].Trq_WhlBearing = w->Trq_WhlBearing;
        }
        IF.DriveSrcIn[i].Trq_trg = Vehicle.Trq_DriveSrc_trg[i];
    }
    pt::cycleStep = dt;
    int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    pt::cycleStep = 0;
    // The results are handed over even when the kind reports an error; its return value is still
    // what the caller gets.
    PowerTrain_CalcPost(dt);
    return rv;
}

int PowerTrain_CalcPost(double)
{
    pt::calcPowerTerms();
    const tPowerTrain_IF &IF = PowerTrain.PowerTrain_IF;
    Vehicle.Engine_rotv = IF.Engine_rotv;
    // The drive torque span of the accelerator pedal, which the speed controller takes over a
    // rolling car with: the engine's, from drag to full load; without an engine, that of a pedal
    // read as a torque demand (an electric car's motor), else such a car starts at pedal 0.
    const tGasInterpret &pedal = ptControl.GasInterpret;
    // Without an engine both torques are 0, so the first condition holds, and a pedal with a
    // torque range above 0 then supplies the span. The negated comparison also covers a full load
    // torque that does not exceed the drag torque.
    const bool pedalAsTorque = !(PowerTrain.EngineCU_IF.TrqFull > PowerTrain.EngineCU_IF.TrqDrag) && pedal.TrqRange > 0;
    Vehicle.Engine_TrqFull = pedalAsTorque ? pedal.TrqFull : PowerTrain.EngineCU_IF.TrqFull;
    Vehicle.Engine_TrqDrag = pedalAsTorque ? pedal.TrqZero : PowerTrain.EngineCU_IF.TrqDrag;
    Vehicle.Ignition = IF.Ignition;
    Vehicle.DL_iDiff_mean = IF.DL_iDiff_mean;
    Vehicle.OperationState = IF.OperationState;
    Vehicle.OperationError = IF.OperationError;
    Vehicle.GearNo = IF.GearNo;
    // The order is fixed by SuppTrq: 0 to 2 the body, 3 to 5 the rear body part, 6 and 7 the
    // engine mounts about x and y.
    const double supp[8] = {IF.Trq_Supp2Bdy1.rx,  IF.Trq_Supp2Bdy1.ry,  IF.Trq_Supp2Bdy1.rz,   IF.Trq_Supp2Bdy1B.rx,
                            IF.Trq_Supp2Bdy1B.ry, IF.Trq_Supp2Bdy1B.rz, IF.Trq_Supp2BdyEng.rx, IF.Trq_Supp2BdyEng.ry};
    for (int k = 0; k < 8; k++)
        Vehicle.SuppTrq[k] = supp[k];
    for (int i = 0; i < wheelCount(); i++) {
        tVhclWheel *w = vehicleWheel(i);
        if (w == nullptr)
            continue;
        const auto &o = IF.WheelOut[i];
        // The wheel carrier takes the reaction of the brake torque, hence the sign: -800 Nm on the
        // wheel gives 800 Nm on the carrier.
        w->Trq_B2WC = -o.Trq_B2W;
        w->rot = o.rot;
        w->rotv = o.rotv;
        w->Trq_Drive = o.Trq_Drive;
        w->Trq_DL2WC = o.Trq_Supp2WC;
        w->Trq_BrakeReg = o.Trq_BrakeReg;
        w->Trq_BrakeReg_max = o.Trq_BrakeReg_max;
    }
    return 0;
}

int PowerTrain_Delete(void)
{
    auto &slot = powerTrain.PowerTrain;
    // New and Calc are disabled before the instance goes, while the Delete operation stays for the
    // call below. A second call finds a null instance and merely resets the records.
    slot.Kind.Op[PTOp_New] = nullptr;
    slot.Kind.Op[PTOp_Calc] = nullptr;
    if (slot.Inst != nullptr && slot.Kind.Op[PTOp_Delete] != nullptr)
        pt::op<tPowerTrain_DeleteFunc>(slot.Kind, PTOp_Delete)(slot.Inst);
    clearRecords();
    Vehicle.Cfg.Valid = 0;
    return 0;
}

void PowerTrain_Cleanup(void) {}

int PowerTrain_ModelCheck_BeforePre(tInfos *inf)
{
    auto &slot = powerTrain.PowerTrain;
    int rv = 0;
    // The kind's own check runs only on request by the key. The general check runs whenever there
    // are parameters, and its failure replaces the kind's result with -1.
    if (inf != nullptr && iGetIntOpt(inf, "VehicleChar_BeforePre.DoIt", 0) == 1 &&
        slot.Kind.Op[PTOp_ModelCheck] != nullptr)
        rv = pt::op<tPowerTrain_ModelCheckFunc>(slot.Kind, PTOp_ModelCheck)(slot.Inst, inf);
    if (inf != nullptr && DoMC_PowerTrain(inf) < 0)
        return -1;
    return rv;
}

int PowerTrain_TargetOperationState(void)
{
    // While the car comes to rest with the steering wheel turned by more than one degree (0.01745
    // rad), the present operation state is held; after that the driver's target applies.
    if (SimCore.State == SCState_EndIdleGet && std::fabs(VehicleControl.Steering.Ang) > 0.017453292)
        return PowerTrain.PowerTrain_IF.OperationState;
    return (int)DrivMan.OperationState_trg;
}

// Errors are collected in ok and the reading goes on, so one call reports as many wrong keys as
// possible. After -1 the configuration may be partly filled.
int PowerTrain_GetCfgOutIF(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *name)
{
    const LogErrorScope scope; // a key the getters refuse fails the call too
    std::string who = std::string("PowerTrain ") + (name != nullptr ? name : "");
    bool ok = true;
    cfg->StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);

    static const char *const ptKinds[] = {"Generic",       "HEV_Parallel_P1", "HEV_Parallel_P2",
                                          "HEV_AxleSplit", "HEV_PowerSplit",  "HEV_Serial",
                                          "BEV",           "HEV_Any"};
    const char *key = "PowerTrain.PTKind";
    if (const char *v = iGetStr(inf, key)) {
        auto it =
            std::find_if(std::begin(ptKinds), std::end(ptKinds), [v](const char *k) { return std::string(k) == v; });
        if (it != std::end(ptKinds)) {
            // The position in the table is the stored number, so Generic gives 0 and BEV gives 6.
            // The entries can't be reordered without changing the meaning of PTKind.
            cfg->PTKind = (int)(it - std::begin(ptKinds));
        } else {
            LogErrF(EC_Init,
                    "%s: %s = %s is not a valid Powertrain kind. Following kinds are supported: Generic, "
                    "HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit, HEV_PowerSplit, HEV_Serial, HEV_Any, BEV",
                    who.c_str(), key, v);
            ok = false;
        }
    } else {
        ok = false;
    }

    static const char *const gbKinds[] = {"NoGearBox", "Manual", "AutoWithManual", "AutoNoManual"};
    key = "PowerTrain.GearBox.GBKind";
    if (const char *v = iGetStr(inf, key)) {
        auto it =
            std::find_if(std::begin(gbKinds), std::end(gbKinds), [v](const char *k) { return std::string(k) == v; });
        if (it != std::end(gbKinds)) {
            // As above, the position is the value, so Manual gives 1, and the order has to agree
            // with the PTGBKind constants compared below.
            cfg->GBKind = (int)(it - std::begin(gbKinds));
        } else {
            LogErrF(EC_Init,
                    "%s:  %s = %s is not a valid Gearbox kind. Following kinds are supported: NoGearBox, "
                    "Manual, AutoWithManual, AutoNoManual",
                    who.c_str(), key, v);
            ok = false;
        }
    } else {
        ok = false;
    }

    if (cfg->GBKind != PTGBKind_NoGearBox && cfg->GBKind != PTGBKind_AutoNoManual) {
        int rows = 0;
        double *fwd = iGetTable2(inf, "PowerTrain.GearBox.iForwardGears", 1, &rows);
        if (fwd == nullptr) {
            ok = false;
        } else if (rows < 1 || rows > PT_MAX_GEARS) {
            LogErrF(EC_Init, "%s: Wrong number of forward gears, got %d (%d .. %d)", who.c_str(), rows, 1,
                    PT_MAX_GEARS);
            ok = false;
        } else {
            // Ratios are stored from index 1, so the gear number is the index: the first table row
            // goes to iFGear[1], and entry 0 isn't written.
            cfg->nFGears = rows;
            for (int k = 1; k <= rows; k++)
                cfg->iFGear[k] = fwd[k - 1];
        }
        free(fwd);
        rows = 0;
        // Unlike the forward gears, this table may be missing or empty; a missing one leaves
        // nBGears as the caller set it. Both tables are released with free on all paths, which
        // accepts null.
        double *bwd = iGetTableOpt2(inf, "PowerTrain.GearBox.iBackwardGears", nullptr, 1, &rows);
        if (bwd != nullptr && rows > PT_MAX_GEARS) {
            LogErrF(EC_Init, "%s: Wrong number of backward gears, got %d (%d .. %d)", who.c_str(), rows, 0,
                    PT_MAX_GEARS);
            ok = false;
        } else if (bwd != nullptr) {
            cfg->nBGears = rows;
            for (int k = 1; k <= rows; k++)
                cfg->iBGear[k] = bwd[k - 1];
        }
        free(bwd);
    }
    cfg->DL_iDiff_mean = iGetDblOpt(inf, "PowerTrain.DL.iDiff_mean", 3.0);
    // Speeds are given in rpm and km/h but stored in SI units: the defaults of 8000 rpm and 260
    // km/h become about 837.8 rad/s and 72.2 m/s.
    cfg->Engine_rotv_max = iGetDblOpt(inf, "PowerTrain.Engine.rotv_max", 8000) * pt::kRpm2RadS;
    cfg->Engine_rotv_idle = iGetDblOpt(inf, "PowerTrain.Engine.rotv_idle", 800) * pt::kRpm2RadS;
    cfg->Velocity_max = iGetDblOpt(inf, "PowerTrain.Control.Velocity_max", 260) / 3.6;
    return ok && !scope.failed() ? 0 : -1;
}

} // extern "C"
