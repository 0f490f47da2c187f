// BrakeFMU.cpp — the FMU adapters of the brake classes: an FMU may stand in for the whole brake
// (class Brake), for the hydraulic system or for the control unit of the hydraulic brake. Each
// adapter binds the FMU's variables by name to the fields of the interface record its class
// passes to Calc; only the wheels FL, FR, RL, RR and the first four drive sources are exchanged.
#include "Brake.h"
#include "BrakeHyd.h"

#include "DataDict.h"
#include "FMU.h"
#include "Log.h"
#include "SimCore.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <type_traits>

namespace {

constexpr int kFmuWheels = 4;
const char *const kFmuWheel[kFmuWheels] = {"FL", "FR", "RL", "RR"};

// One FMU slave with the configuration values it was created with.
struct Context {
    int VehicleClassId = 0, nWheels = 0, BrakeKind = 0;
    tFMUSlave *slave = nullptr;
};

template <typename Cfg>
void *newSlave(int modelClass, const char *prefix, tInfos *inf, const Cfg *cfg, const char *kindKey)
{
    const char *kind = SimCore_GetKindInfo(inf, modelClass, kindKey, -1, -1, nullptr);
    if (kind == nullptr)
        return nullptr;
    tFMU *fmu = FMU_Lookup(modelClass, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", prefix, kind);
        return nullptr;
    }
    tFMUSlave *slave = FMUSlave_New(fmu, nullptr, prefix, inf, SimCore.DeltaT);
    if (slave == nullptr)
        return nullptr;
    auto *ctx = new Context{};
    ctx->slave = slave;
    ctx->VehicleClassId = cfg->VehicleClassId;
    ctx->nWheels = cfg->nWheels;
    FMUSlave_SetContext(slave, ctx);
    FMUSlave_SetAddr(slave, "CfgIF.VehicleClassId", &ctx->VehicleClassId);
    FMUSlave_SetAddr(slave, "CfgIF.nWheels", &ctx->nWheels);
    if constexpr (std::is_same_v<Cfg, tHydBrake_CfgIF>) {
        ctx->BrakeKind = cfg->BrakeKind;
        FMUSlave_SetAddr(slave, "CfgIF.BrakeKind", &ctx->BrakeKind);
    }
    return ctx;
}

int calcSlave(void *instance, void *IF, double dt)
{
    return FMUSlave_Calc(static_cast<Context *>(instance)->slave, IF, dt) != 0 ? -1 : 0;
}

void deleteSlave(void *instance)
{
    auto *ctx = static_cast<Context *>(instance);
    FMUSlave_SetContext(ctx->slave, nullptr);
    tFMUSlave *slave = ctx->slave;
    delete ctx;
    FMUSlave_Delete(slave);
}

void *fmu_New(tInfos *inf, tBrake_CfgIF *cfg, const char *kindKey)
{
    return newSlave(ModelClass_Brake, "Brake", inf, cfg, kindKey);
}
int fmu_Calc(void *instance, tBrakeIF *IF, double dt)
{
    return calcSlave(instance, IF, dt);
}
void *fmuHydSys_New(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    return newSlave(ModelClass_HydBrakeSystem, "Brake.System", inf, cfg, kindKey);
}
int fmuHydSys_Calc(void *instance, tHydBrakeSystem_IF *IF, double dt)
{
    return calcSlave(instance, IF, dt);
}
void *fmuHydCtrl_New(tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey)
{
    return newSlave(ModelClass_HydBrakeControl, "Brake.Control", inf, cfg, kindKey);
}
int fmuHydCtrl_Calc(void *instance, tHydBrakeControl_IF *IF, double dt)
{
    return calcSlave(instance, IF, dt);
}

void registerProxy(int modelClass, tModelOp newOp, tModelOp calcOp)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = newOp;
    d.Std.Calc = calcOp;
    d.Std.Delete = reinterpret_cast<tModelOp>(deleteSlave);
    FMU_RegisterProxy(modelClass, &d);
}

void configParams(int modelClass, bool hasKind)
{
    FMU_AddParam(modelClass, "CfgIF.VehicleClassId", "", DDType_Int, nullptr, 0);
    FMU_AddParam(modelClass, "CfgIF.nWheels", "", DDType_Int, nullptr, 0);
    if (hasKind)
        FMU_AddParam(modelClass, "CfgIF.BrakeKind", "", DDType_Int, nullptr, 0);
}

enum { In = 1, Out = 2, InOut = 3 };

void var(int modelClass, int dir, const std::string &name, const char *unit, int type, size_t offset)
{
    if (dir & In)
        FMU_AddInput(modelClass, name.c_str(), unit, type, nullptr, (long)offset);
    if (dir & Out)
        FMU_AddOutput(modelClass, name.c_str(), unit, type, nullptr, (long)offset);
}

std::string wheelName(const char *field, int w)
{
    return std::string(field) + "." + kFmuWheel[w];
}

const char *const kValveNames[BrakeValve_Count] = {
    "Valve.FL_Inlet",  "Valve.FR_Inlet",  "Valve.RL_Inlet", "Valve.RR_Inlet", "Valve.FL_Outlet", "Valve.FR_Outlet",
    "Valve.RL_Outlet", "Valve.RR_Outlet", "Valve.PV_1",     "Valve.PV_2",     "Valve.SV_1",      "Valve.SV_2",
    "Valve.V_1",       "Valve.V_2",       "Valve.V_3",      "Valve.V_4"};

} // namespace

extern "C" {

void Brake_Register_FMU(void)
{
    const int C = ModelClass_Brake;
    registerProxy(C, reinterpret_cast<tModelOp>(fmu_New), reinterpret_cast<tModelOp>(fmu_Calc));
    configParams(C, false);
    var(C, In, "T_env", "K", DDType_Double, offsetof(tBrakeIF, T_env));
    var(C, In, "Pedal", "", DDType_Double, offsetof(tBrakeIF, Pedal));
    var(C, In, "Park", "", DDType_Double, offsetof(tBrakeIF, Park));
    const size_t d = sizeof(double);
    for (int w = 0; w < kFmuWheels; w++) {
        var(C, In, wheelName("Trq_Reg_max", w), "Nm", DDType_Double, offsetof(tBrakeIF, Trq_Reg_max) + w * d);
        var(C, In, wheelName("Trq_Reg", w), "Nm", DDType_Double, offsetof(tBrakeIF, Trq_Reg) + w * d);
        var(C, Out, wheelName("Trq_WB", w), "Nm", DDType_Double, offsetof(tBrakeIF, Trq_WB) + w * d);
        var(C, Out, wheelName("Trq_PB", w), "Nm", DDType_Double, offsetof(tBrakeIF, Trq_PB) + w * d);
        var(C, Out, wheelName("Trq_Reg_trg", w), "Nm", DDType_Double, offsetof(tBrakeIF, Trq_Reg_trg) + w * d);
    }
    for (int i = 0; i < kFmuWheels; i++)
        var(C, Out, "Trq_DriveSrc_trg.d" + std::to_string(i), "Nm", DDType_Double,
            offsetof(tBrakeIF, Trq_DriveSrc_trg) + i * d);
}

void HydBrakeSys_Register_FMU(void)
{
    const int C = ModelClass_HydBrakeSystem;
    using S = tHydBrakeSystem_IF;
    registerProxy(C, reinterpret_cast<tModelOp>(fmuHydSys_New), reinterpret_cast<tModelOp>(fmuHydSys_Calc));
    configParams(C, true);
    var(C, In, "T_env", "K", DDType_Double, offsetof(S, T_env));
    var(C, In, "Pedal", "", DDType_Double, offsetof(S, Pedal));
    var(C, In, "Park", "", DDType_Double, offsetof(S, Park));
    var(C, In, "Use_pMCInput", "", DDType_Int, offsetof(S, Use_pMCInput));
    var(C, In, "pMC_in", "bar", DDType_Double, offsetof(S, pMC_in));
    const size_t d = sizeof(double);
    for (int k = 0; k < BrakeValve_Count; k++)
        var(C, In, kValveNames[k], "", DDType_Double, offsetof(S, Valve) + k * d);
    var(C, In, "PumpCtrl", "", DDType_Double, offsetof(S, PumpCtrl));
    var(C, In, "BooSignal", "", DDType_Double, offsetof(S, BooSignal));
    var(C, Out, "Rel_SW", "", DDType_Int, offsetof(S, Rel_SW));
    var(C, Out, "pMC", "bar", DDType_Double, offsetof(S, pMC));
    var(C, Out, "PuRetVolt", "V", DDType_Double, offsetof(S, PuRetVolt));
    var(C, Out, "PedFrc", "N", DDType_Double, offsetof(S, PedFrc));
    var(C, Out, "PedTravel", "m", DDType_Double, offsetof(S, PedTravel));
    var(C, Out, "PistTravel", "m", DDType_Double, offsetof(S, PistTravel));
    var(C, Out, "DiaphTravel", "m", DDType_Double, offsetof(S, DiaphTravel));
    for (int w = 0; w < kFmuWheels; w++) {
        var(C, Out, wheelName("Trq_WB", w), "Nm", DDType_Double, offsetof(S, Trq_WB) + w * d);
        var(C, Out, wheelName("Trq_PB", w), "Nm", DDType_Double, offsetof(S, Trq_PB) + w * d);
        var(C, Out, wheelName("pWB", w), "bar", DDType_Double, offsetof(S, pWB) + w * d);
    }
}

void HydBrakeCtrl_Register_FMU(void)
{
    const int C = ModelClass_HydBrakeControl;
    using U = tHydBrakeControl_IF;
    registerProxy(C, reinterpret_cast<tModelOp>(fmuHydCtrl_New), reinterpret_cast<tModelOp>(fmuHydCtrl_Calc));
    configParams(C, true);
    var(C, In, "T_env", "K", DDType_Double, offsetof(U, T_env));
    var(C, In, "Pedal", "", DDType_Double, offsetof(U, Pedal));
    var(C, In, "Park", "", DDType_Double, offsetof(U, Park));
    var(C, In, "Rel_SW", "", DDType_Int, offsetof(U, Rel_SW));
    var(C, In, "pMC", "bar", DDType_Double, offsetof(U, pMC));
    var(C, In, "PuRetVolt", "V", DDType_Double, offsetof(U, PuRetVolt));
    var(C, In, "PedFrc", "N", DDType_Double, offsetof(U, PedFrc));
    var(C, In, "PedTravel", "m", DDType_Double, offsetof(U, PedTravel));
    var(C, In, "PistTravel", "m", DDType_Double, offsetof(U, PistTravel));
    var(C, In, "DiaphTravel", "m", DDType_Double, offsetof(U, DiaphTravel));
    const size_t d = sizeof(double);
    for (int w = 0; w < kFmuWheels; w++) {
        var(C, In, wheelName("Trq_Reg_max", w), "Nm", DDType_Double, offsetof(U, Trq_Reg_max) + w * d);
        var(C, In, wheelName("Trq_Reg", w), "Nm", DDType_Double, offsetof(U, Trq_Reg) + w * d);
        var(C, In, wheelName("Trq_WB", w), "Nm", DDType_Double, offsetof(U, Trq_WB) + w * d);
        var(C, In, wheelName("Trq_PB", w), "Nm", DDType_Double, offsetof(U, Trq_PB) + w * d);
        var(C, In, wheelName("pWB", w), "bar", DDType_Double, offsetof(U, pWB) + w * d);
        var(C, Out, wheelName("Trq_Reg_trg", w), "Nm", DDType_Double, offsetof(U, Trq_Reg_trg) + w * d);
    }
    for (int i = 0; i < kFmuWheels; i++)
        var(C, Out, "Trq_DriveSrc_trg.d" + std::to_string(i), "Nm", DDType_Double,
            offsetof(U, Trq_DriveSrc_trg) + i * d);
    // The control unit may change pedal and park before they reach the system.
    var(C, Out, "Pedal", "", DDType_Double, offsetof(U, Pedal));
    var(C, Out, "Park", "", DDType_Double, offsetof(U, Park));
    for (int k = 0; k < BrakeValve_Count; k++)
        var(C, Out, kValveNames[k], "", DDType_Double, offsetof(U, Valve) + k * d);
    var(C, Out, "PumpCtrl", "", DDType_Double, offsetof(U, PumpCtrl));
    var(C, Out, "BooSignal", "", DDType_Double, offsetof(U, BooSignal));
}

} // extern "C"
