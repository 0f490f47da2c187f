// SteeringFMU.cpp — the FMU adapter of model class "Steering": a steering kind name nobody
// registered resolves to an FMU of that name, which exchanges the configuration and the fields of
// the steering record by name.
#include "SteeringPriv.h"

#include "DataDict.h"
#include "FMU.h"
#include "SimCore.h"

#include <cstddef>
#include <new>

namespace {

struct FMUContext {
    tSteering_CfgIF *cfg;
    tFMUSlave *slave;
};

void *fmuNew(tInfos *inf, tSteering_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_Steering, kindKey, -1, -1, &version);
    if (kind == nullptr)
        return nullptr;
    tFMU *fmu = FMU_Lookup(ModelClass_Steering, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", "Steering", kind);
        return nullptr;
    }
    if (Steering_GetCfgOutIF(inf, cfg, kind) < 0)
        return nullptr;
    tFMUSlave *slave = FMUSlave_New(fmu, nullptr, "Steering", inf, SimCore.DeltaT);
    if (slave == nullptr)
        return nullptr;
    auto *ctx = new (std::nothrow) FMUContext{cfg, slave};
    if (ctx == nullptr) {
        FMUSlave_Delete(slave);
        return nullptr;
    }
    FMUSlave_SetContext(slave, ctx);
    FMUSlave_SetAddr(slave, "CfgIF.Ang", &cfg->Ang);
    FMUSlave_SetAddr(slave, "CfgIF.PosSign", &cfg->PosSign);
    FMUSlave_SetAddr(slave, "CfgIF.SInputKind", &cfg->SInputKind);
    FMUSlave_SetAddr(slave, "CfgIF.PrefByDriver", &cfg->PrefByDriver);
    return ctx;
}

int fmuCalc(void *instance, tSteering_IF *IF, double dt)
{
    return FMUSlave_Calc(static_cast<FMUContext *>(instance)->slave, IF, dt) != 0 ? -1 : 0;
}

void fmuDelete(void *instance)
{
    auto *ctx = static_cast<FMUContext *>(instance);
    tFMUSlave *slave = ctx->slave;
    FMUSlave_SetContext(slave, nullptr);
    delete ctx;
    FMUSlave_Delete(slave);
}

} // namespace

extern "C" {

void Steering_Register_FMU(void)
{
    tModelDescr d{};
    d.VersionId = d.CompatVersionId = 1;
    d.Std.New = reinterpret_cast<tModelOp>(fmuNew);
    d.Std.Calc = reinterpret_cast<tModelOp>(fmuCalc);
    d.Std.Delete = reinterpret_cast<tModelOp>(fmuDelete);
    FMU_RegisterProxy(ModelClass_Steering, &d);
    const int C = ModelClass_Steering;
    FMU_AddParam(C, "CfgIF.Ang", "rad", DDType_Double, nullptr, 0);
    FMU_AddParam(C, "CfgIF.PosSign", "", DDType_Double, nullptr, 0);
    FMU_AddParam(C, "CfgIF.SInputKind", "", DDType_Int, nullptr, 0);
    FMU_AddParam(C, "CfgIF.PrefByDriver", "", DDType_Int, nullptr, 0);
    struct Var {
        const char *name, *unit;
        int type;
        long offset;
        bool out;   // the FMU writes it back
    };
#define STEER_VAR(name, field, unit, type, out) {name, unit, type, (long)offsetof(tSteering_IF, field), out}
    const Var vars[] = {
        STEER_VAR("SteerBy", SteerBy, "", DDType_UInt, false),
        STEER_VAR("WhlAng", WhlAng, "rad", DDType_Double, true),
        STEER_VAR("WhlAngVel", WhlAngVel, "rad/s", DDType_Double, true),
        STEER_VAR("WhlAngAcc", WhlAngAcc, "rad/s^2", DDType_Double, true),
        STEER_VAR("WhlTrq", WhlTrq, "Nm", DDType_Double, true),
        STEER_VAR("WhlTrqStatic", WhlTrqStatic, "Nm", DDType_Double, true),
        STEER_VAR("L.Frc", L.Frc, "N", DDType_Double, false),
        STEER_VAR("L.Inert", L.Inert, "kg", DDType_Double, false),
        STEER_VAR("R.Frc", R.Frc, "N", DDType_Double, false),
        STEER_VAR("R.Inert", R.Inert, "kg", DDType_Double, false),
        STEER_VAR("AssistFrc", AssistFrc, "N", DDType_Double, true),
        STEER_VAR("AssistTrqCol", AssistTrqCol, "Nm", DDType_Double, true),
        STEER_VAR("AssistTrqPin", AssistTrqPin, "Nm", DDType_Double, true),
        STEER_VAR("AssistFrc_Ext", AssistFrc_Ext, "N", DDType_Double, false),
        STEER_VAR("AssistTrqCol_Ext", AssistTrqCol_Ext, "Nm", DDType_Double, false),
        STEER_VAR("AssistTrqPin_Ext", AssistTrqPin_Ext, "Nm", DDType_Double, false),
        STEER_VAR("L.q", L.q, "m", DDType_Double, true),
        STEER_VAR("L.qp", L.qp, "m/s", DDType_Double, true),
        STEER_VAR("L.qpp", L.qpp, "m/s^2", DDType_Double, true),
        STEER_VAR("L.iSteer2q", L.iSteer2q, "m/rad", DDType_Double, true),
        STEER_VAR("R.q", R.q, "m", DDType_Double, true),
        STEER_VAR("R.qp", R.qp, "m/s", DDType_Double, true),
        STEER_VAR("R.qpp", R.qpp, "m/s^2", DDType_Double, true),
        STEER_VAR("R.iSteer2q", R.iSteer2q, "m/rad", DDType_Double, true),
    };
#undef STEER_VAR
    for (const Var &v : vars) {
        FMU_AddInput(C, v.name, v.unit, v.type, nullptr, v.offset);
        if (v.out)
            FMU_AddOutput(C, v.name, v.unit, v.type, nullptr, v.offset);
    }
}

} // extern "C"
