// SteeringFMU.cpp — the FMU adapter of model class "Steering": a steering kind name nobody
// registered resolves to an FMU of that name. Its wiring file tells which input kind it accepts
// and which it prefers (so the steering frame and the driver see them); it is shown copies of the
// configuration and exchanges the fields of the steering record by name.
#include "SteeringPriv.h"

#include "FMUAdapter.h"
#include "SimCore.h"

#include <string>

namespace {

vq::fmu::ParamTable params;

void *fmu_New(tInfos *inf, tSteering_CfgIF *cfg, const char *kindKey)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_Steering, inf, kindKey, "Steering");
    if (fmu == nullptr || Steering_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu)) != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, "Steering", inf, SimCore.DeltaT, params, cfg);
}

} // namespace

extern "C" void Steering_Register_FMU(void)
{
    vq::fmu::Decl<tSteering_IF, tSteering_CfgIF> d(ModelClass_Steering, vq::fmu::op(fmu_New), &params);
    const auto &io = d.io;
    const auto &cfg = d.cfg;
    d.param("CfgIF.Ang", "rad", cfg.Ang);
    d.param("CfgIF.PosSign", "", cfg.PosSign);
    d.param("CfgIF.SInputKind", "", cfg.SInputKind);
    d.param("CfgIF.PrefByDriver", "", cfg.PrefByDriver);
    d.in("SteerBy", "", io.SteerBy);
    d.inOut("WhlAng", "rad", io.WhlAng);
    d.inOut("WhlAngVel", "rad/s", io.WhlAngVel);
    d.inOut("WhlAngAcc", "rad/s^2", io.WhlAngAcc);
    d.inOut("WhlTrq", "Nm", io.WhlTrq);
    d.in("L.Frc", "N", io.L.Frc);
    d.in("L.Inert", "kg", io.L.Inert);
    d.in("R.Frc", "N", io.R.Frc);
    d.in("R.Inert", "kg", io.R.Inert);
    d.inOut("AssistFrc", "N", io.AssistFrc);
    d.inOut("AssistTrqCol", "Nm", io.AssistTrqCol);
    d.inOut("AssistTrqPin", "Nm", io.AssistTrqPin);
    d.in("AssistFrc_Ext", "N", io.AssistFrc_Ext);
    d.in("AssistTrqCol_Ext", "Nm", io.AssistTrqCol_Ext);
    d.in("AssistTrqPin_Ext", "Nm", io.AssistTrqPin_Ext);
    d.out("WhlTrqStatic", "Nm", io.WhlTrqStatic);
    for (const char *side : {"L.", "R."}) {
        const auto &s = *side == 'L' ? io.L : io.R;
        const std::string p = side;
        d.out(p + "q", "m", s.q);
        d.out(p + "qp", "m/s", s.qp);
        d.out(p + "qpp", "m/s^2", s.qpp);
        d.out(p + "iSteer2q", "", s.iSteer2q);
    }
    const int C = ModelClass_Steering;
    FMU_AddConfigStr(C, "Steering.SInputKind", "Optional. Specifies the supported input kind",
                     "by the user steering model.", "Following kinds are supported: Angle, Torque,", "AngleAndTorque",
                     nullptr);
    FMU_AddConfigStr(C, "Steering.PrefByDriver", "Optional. Specifies the preferred input kind", "by the driver model.",
                     "Following kinds are supported: Angle, Torque", nullptr);
}
