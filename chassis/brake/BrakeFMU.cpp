// BrakeFMU.cpp — the FMU adapters of the brake classes: an FMU may stand in for the whole brake
// (class Brake), for the hydraulic system or for the control unit of the hydraulic brake. Each
// adapter binds the FMU's variables by name to the fields of the interface record its class
// passes to Calc; only the wheels FL, FR, RL, RR and the first four drive sources are exchanged.
#include "Brake.h"
#include "BrakeHyd.h"

#include "FMUAdapter.h"
#include "SimCore.h"

#include <string>
#include <type_traits>
#include <vector>

using vq::fmu::kWheel;

namespace {

// Lets an FMU take the place of a brake kind, a hydraulic system or a control unit. The three
// registration functions describe each class's variables through a `Decl`, which also receives the
// class's creation function and one of these static tables. The creation functions later pass the
// same table to newSlave, so registration has to come before any creation. Inputs and outputs are
// named as the FMU sees them, which is why the system's pressures and torques come back as inputs
// of the control unit.
vq::fmu::ParamTable brakeParams, sysParams, ctrlParams;

// Null, from a missing FMU or a failed newSlave, is what Brake_New takes as a failed start.
void *fmu_New(tInfos *inf, tBrake_CfgIF *cfg, const char *kindKey)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_Brake, inf, kindKey, "Brake");
    return fmu != nullptr ? vq::fmu::newSlave(fmu, "Brake", inf, SimCore.DeltaT, brakeParams, cfg) : nullptr;
}

// The system's static torque maps come from the FMU's wiring file and belong to this instance.
void *fmuHydSys_New(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_HydBrakeSystem, inf, kindKey, "Brake.System");
    if (fmu == nullptr)
        return nullptr;
    // Remembers the map pointers from before the call below, the only way to tell afterwards which
    // maps it made.
    tLinMap *before[BRAKE_NWHEELS];
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        before[i] = cfg->Trq_stat[i];
    const int rc = HydBrakeSystem_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu));
    std::vector<tLinMap *> made;
    // Only changed entries belong to this instance. If entries 0 and 2 differ, two maps are
    // collected and the other six are left to whoever set them.
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        if (cfg->Trq_stat[i] != before[i])
            made.push_back(cfg->Trq_stat[i]);
    auto release = vq::fmu::releaseMaps(made);
    // newSlave receives the release callback along with the configuration; it is not called at all
    // if reading the maps failed.
    tFMUSlave *s =
        rc == 0 ? vq::fmu::newSlave(fmu, "Brake.System", inf, SimCore.DeltaT, sysParams, cfg, release) : nullptr;
    // Without a newSlave call nobody else holds the callback, so maps made before the failure are
    // released here.
    if (rc != 0)
        release();
    // Puts the earlier pointers back after either failure, so that the configuration does not keep
    // maps of an instance that was never made.
    if (s == nullptr)
        for (int i = 0; i < BRAKE_NWHEELS; i++)
            cfg->Trq_stat[i] = before[i];
    return s;
}

// Unlike the system's creation this makes no torque maps, so there is nothing to release or
// restore.
void *fmuHydCtrl_New(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_HydBrakeControl, inf, kindKey, "Brake.Control");
    return fmu != nullptr ? vq::fmu::newSlave(fmu, "Brake.Control", inf, SimCore.DeltaT, ctrlParams, cfg) : nullptr;
}

// The owner and wheel count, and the brake kind for the hydraulic brake's parts.
template <class D> void cfgParams(D &d)
{
    d.param("CfgIF.VehicleClassId", "", d.cfg.VehicleClassId);
    d.param("CfgIF.nWheels", "", d.cfg.nWheels);
    // Must be decided at compile time: tBrake_CfgIF has no BrakeKind member, and a plain `if`
    // would not compile for the whole-brake adapter. The decay strips reference and const before
    // the types are compared.
    if constexpr (std::is_same_v<std::decay_t<decltype(d.cfg)>, tHydBrake_CfgIF>)
        d.param("CfgIF.BrakeKind", "", d.cfg.BrakeKind);
}

// Joins field and wheel with a dot, as in "pWB.FL"; callers pass 0 to 3.
std::string wheel(const char *field, int w)
{
    return std::string(field) + "." + kWheel[w];
}

// The order must follow the BrakeValve_ enumeration, because one index picks both the name and the
// element of Valve. An enumerator added without a name here would leave a null pointer at the end.
const char *const kValveNames[BrakeValve_Count] = {
    "Valve.FL_Inlet",  "Valve.FR_Inlet",  "Valve.RL_Inlet", "Valve.RR_Inlet", "Valve.FL_Outlet", "Valve.FR_Outlet",
    "Valve.RL_Outlet", "Valve.RR_Outlet", "Valve.PV_1",     "Valve.PV_2",     "Valve.SV_1",      "Valve.SV_2",
    "Valve.V_1",       "Valve.V_2",       "Valve.V_3",      "Valve.V_4"};

} // namespace

extern "C" {

void Brake_Register_FMU(void)
{
    vq::fmu::Decl<tBrakeIF, tBrake_CfgIF> d(ModelClass_Brake, vq::fmu::op(fmu_New), &brakeParams);
    const auto &io = d.io;
    cfgParams(d);
    d.in("T_env", "K", io.T_env);
    d.in("Pedal", "", io.Pedal);
    d.in("Park", "", io.Park);
    for (int w = 0; w < 4; w++) {
        d.in(wheel("Trq_Reg_max", w), "Nm", io.Trq_Reg_max[w]);
        d.in(wheel("Trq_Reg", w), "Nm", io.Trq_Reg[w]);
        d.out(wheel("Trq_WB", w), "Nm", io.Trq_WB[w]);
        d.out(wheel("Trq_PB", w), "Nm", io.Trq_PB[w]);
        d.out(wheel("Trq_Reg_trg", w), "Nm", io.Trq_Reg_trg[w]);
    }
    // The number after "d" is the array index, so "Trq_DriveSrc_trg.d2" is bound to element 2.
    for (int i = 0; i < 4; i++)
        d.out("Trq_DriveSrc_trg.d" + std::to_string(i), "Nm", io.Trq_DriveSrc_trg[i]);
}

void HydBrakeSys_Register_FMU(void)
{
    vq::fmu::Decl<tHydBrakeSystem_IF, tHydBrake_CfgIF> d(ModelClass_HydBrakeSystem, vq::fmu::op(fmuHydSys_New),
                                                         &sysParams);
    const auto &io = d.io;
    cfgParams(d);
    d.in("T_env", "K", io.T_env);
    d.in("Pedal", "", io.Pedal);
    d.in("Park", "", io.Park);
    d.in("Use_pMCInput", "", io.Use_pMCInput);
    d.in("pMC_in", "bar", io.pMC_in);
    // The control unit's adapter declares the same names as outputs, so both sides of the valve
    // commands share one table.
    for (int k = 0; k < BrakeValve_Count; k++)
        d.in(kValveNames[k], "", io.Valve[k]);
    d.in("PumpCtrl", "", io.PumpCtrl);
    d.in("BooSignal", "", io.BooSignal);
    d.out("Rel_SW", "", io.Rel_SW);
    d.out("pMC", "bar", io.pMC);
    d.out("PuRetVolt", "V", io.PuRetVolt);
    d.out("PedFrc", "N", io.PedFrc);
    d.out("PedTravel", "m", io.PedTravel);
    d.out("PistTravel", "m", io.PistTravel);
    d.out("DiaphTravel", "m", io.DiaphTravel);
    for (int w = 0; w < 4; w++) {
        d.out(wheel("Trq_WB", w), "Nm", io.Trq_WB[w]);
        d.out(wheel("Trq_PB", w), "Nm", io.Trq_PB[w]);
        d.out(wheel("pWB", w), "bar", io.pWB[w]);
    }
    const int C = ModelClass_HydBrakeSystem;
    // Only the first wheel's key carries a description; the null pointer ends the list of text
    // lines. Keys 1 to 3 below pass an empty list.
    FMU_AddConfigStr(C, "Brake.System.Wheel.0.Trq_stat", "One dimensional characteristic mapping for the",
                     "static brake torque at each wheel (absolute value)",
                     "depending on the brake pedal position (0...1).", nullptr);
    for (int i = 1; i <= 3; i++)
        FMU_AddConfigStr(C, ("Brake.System.Wheel." + std::to_string(i) + ".Trq_stat").c_str(), nullptr);
}

void HydBrakeCtrl_Register_FMU(void)
{
    vq::fmu::Decl<tHydBrakeControl_IF, tHydBrake_CfgIF> d(ModelClass_HydBrakeControl, vq::fmu::op(fmuHydCtrl_New),
                                                          &ctrlParams);
    const auto &io = d.io;
    cfgParams(d);
    d.in("T_env", "K", io.T_env);
    d.in("Pedal", "", io.Pedal);
    d.in("Park", "", io.Park);
    d.in("Rel_SW", "", io.Rel_SW);
    d.in("pMC", "bar", io.pMC);
    d.in("PuRetVolt", "V", io.PuRetVolt);
    d.in("PedFrc", "N", io.PedFrc);
    d.in("PedTravel", "m", io.PedTravel);
    d.in("PistTravel", "m", io.PistTravel);
    d.in("DiaphTravel", "m", io.DiaphTravel);
    for (int w = 0; w < 4; w++) {
        d.in(wheel("Trq_Reg_max", w), "Nm", io.Trq_Reg_max[w]);
        d.in(wheel("Trq_Reg", w), "Nm", io.Trq_Reg[w]);
        // Wheel torques and pressures are inputs here, though the system's adapter declares them
        // as outputs: the control unit reads them and answers with regenerative targets.
        d.in(wheel("Trq_WB", w), "Nm", io.Trq_WB[w]);
        d.in(wheel("Trq_PB", w), "Nm", io.Trq_PB[w]);
        d.in(wheel("pWB", w), "bar", io.pWB[w]);
        d.out(wheel("Trq_Reg_trg", w), "Nm", io.Trq_Reg_trg[w]);
    }
    for (int i = 0; i < 4; i++)
        d.out("Trq_DriveSrc_trg.d" + std::to_string(i), "Nm", io.Trq_DriveSrc_trg[i]);
    // The control unit may change pedal and park before they reach the system.
    d.out("Pedal", "", io.Pedal);
    // Pedal and Park are each bound twice, as input and as output of the same field, so a value
    // the FMU writes replaces the demand it was given.
    d.out("Park", "", io.Park);
    for (int k = 0; k < BrakeValve_Count; k++)
        d.out(kValveNames[k], "", io.Valve[k]);
    d.out("PumpCtrl", "", io.PumpCtrl);
    d.out("BooSignal", "", io.BooSignal);
}

} // extern "C"
