// CouplingFMU.cpp — the FMU adapter of the couplings of the generic drivelines: an FMU named as a
// differential's or hang-on element's coupling kind gets the coupling's position and type as
// "CfgIF." parameters and returns the coupling torque from the cage torque and the slip.
#include "DriveLineGen.h"
#include "PTFMU.h"
#include "PowerTrain.h"

#include "FMUAdapter.h"

#include <string>

namespace {

vq::fmu::ParamTable params;

// prefix: the coupling's own parameter prefix, which the driveline gives; the type is read from
// the wiring file's "PowerTrain.DL.Cpl.CplType" whatever the coupling's place.
void *fmu_New(tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *kindKey, const char *prefix, const tModelDescr *)
{
    const std::string label = prefix != nullptr ? prefix : "";
    tFMU *fmu = FMUAdapter_Find(ModelClass_PTGenCoupling, inf, kindKey, label.c_str());
    if (fmu == nullptr || Coupling_GetCfgOutIF(FMU_GetPluginfo(fmu), cfg, FMU_GetName(fmu), "PowerTrain.DL.Cpl") != 0)
        return nullptr;
    return vq::fmu::newSlave(fmu, label, inf, powerTrain.dtPT, params, cfg);
}

} // namespace

extern "C" void PTGenCoupling_Register_FMU(void)
{
    vq::fmu::Decl<tPTGenCoupling_IF, tPTGenCoupling_CfgIF> d(ModelClass_PTGenCoupling, vq::fmu::op(fmu_New), &params);
    d.param("CfgIF.CplPos", "", d.cfg.CplPos);
    d.param("CfgIF.CplType", "", d.cfg.CplType);
    d.in("Trq_Ext2Cage", "Nm", d.io.Trq_Ext2Cage);
    d.in("drotv_A2B", "rad/s", d.io.drotv_A2B);
    d.out("Trq_A2B", "Nm", d.io.Trq_A2B);
    FMU_AddConfigStr(ModelClass_PTGenCoupling, "PowerTrain.DL.Cpl.CplType", "Apecifies the coupling type.",
                     "Following coupling types are supported:", "Unknown, NotLockable, Lockable, FullyActive", nullptr);
}
