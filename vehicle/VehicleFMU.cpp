// VehicleFMU.cpp — the FMU adapters of the chassis classes the vehicle shell drives: aerodynamics,
// the external suspension forces and their four force-element parts, and the tire's contact-point
// modifier. (The tire's own adapter is TireFMU.cpp.) All of them step their FMU with the
// simulation step.
#include "Aero.h"
#include "SuspExtFrcs.h"
#include "TireShell.h"
#include "VehicleFMU.h"

#include "FMUAdapter.h"
#include "SimCore.h"

#include <string>

using vq::fmu::kWheel;

namespace aero {

// The slave is the instance; no configuration is shown.
void *fmu_New(tInfos *inf, const char *kindKey)
{
    // The kind key picks the FMU within the aerodynamics class; when none is found the result is
    // null and no slave is created.
    tFMU *fmu = FMUAdapter_Find(ModelClass_Aero, inf, kindKey, "Aero");
    return fmu != nullptr ? FMUSlave_New(fmu, nullptr, "Aero", inf, SimCore.DeltaT) : nullptr;
}

void fmu_Delete(void *slave)
{
    // The cast undoes the untyped handle that fmu_New returned, so only a pointer from there may
    // come in.
    FMUSlave_Delete(static_cast<tFMUSlave *>(slave));
}

} // namespace aero

namespace suspfrcs {

// One table for the forces' class and one per force-element part.
vq::fmu::ParamTable params[5];

// The part number is a template argument because the New signature has no room for it: each
// instantiation is a separate function with its own class, label and parameter table. Part 0 is
// the forces' class as a whole, 1 to 4 are the force elements.
template <int Part> void *fmu_New(tInfos *inf, tSuspExtFrcs_CfgIF *cfg, const char *kindKey)
{
    // Both arrays and params share one index, so a reordering in one must be made in all of them,
    // and in the part numbers used at registration.
    static const int classes[5] = {ModelClass_SuspExtFrcs, ModelClass_SuspEF_Spring, ModelClass_SuspEF_Damper,
                                   ModelClass_SuspEF_Buffer, ModelClass_SuspEF_Stabi};
    static const char *const labels[5] = {"SuspExtFrcs", "SuspExtFrcs.Spring", "SuspExtFrcs.Damper",
                                          "SuspExtFrcs.Buffer", "SuspExtFrcs.Stabi"};
    tFMU *fmu = FMUAdapter_Find(classes[Part], inf, kindKey, labels[Part]);
    return fmu != nullptr ? vq::fmu::newSlave(fmu, labels[Part], inf, SimCore.DeltaT, params[Part], cfg) : nullptr;
}

// Before the simulation starts (the car settles into its equilibrium) the forces stay untouched.
template <class R> int fmu_Calc(void *slave, R *IF, double dt)
{
    // Returning 0 here reports success without stepping the FMU, so IF keeps whatever values its
    // caller put there.
    if (SimCore.State <= SCState_StartWaitAnim)
        return 0;
    return vq::fmu::calc(slave, IF, dt);
}

// Shared by the whole-forces class and the four parts, so that an FMU finds the same configuration
// parameters whichever of them it implements.
template <class D> void cfgParams(D &d)
{
    d.param("CfgIF.VehicleClassId", "", d.cfg.VehicleClassId);
    d.param("CfgIF.nWheels", "", d.cfg.nWheels);
}

} // namespace suspfrcs

namespace cpmod {

vq::fmu::ParamTable params;

// The tire the modifier serves, shown to the FMU.
struct Where {
    int TireNo, Side, Twin;
};

// This signature brings no kind key, so the class name itself serves as the key; the descriptor
// argument is unused.
void *fmu_New(tInfos *inf, int tireNo, int side, int twin, const tModelDescr *)
{
    tFMU *fmu = FMUAdapter_Find(ModelClass_TireCPMod, inf, "TireCPMod", "TireCPMod");
    const Where where{tireNo, side, twin};
    return fmu != nullptr ? vq::fmu::newSlave(fmu, "TireCPMod", inf, SimCore.DeltaT, params, &where) : nullptr;
}

} // namespace cpmod

extern "C" {

void Aero_Register_FMU(void)
{
    using vq::fmu::op;
    // The declaration ties each FMU variable name and unit to a member of tAeroIF. The class needs
    // no parameter table, as its slave is created without a configuration.
    vq::fmu::Decl<tAeroIF> d(ModelClass_Aero, op(aero::fmu_New), op(vq::fmu::calc<tAeroIF>), op(aero::fmu_Delete));
    const auto &io = d.io;
    d.in("ApproachVel_1.x", "m/s", io.ApproachVel_1[0]);
    d.in("ApproachVel_1.y", "m/s", io.ApproachVel_1[1]);
    d.in("ApproachVel_1.z", "m/s", io.ApproachVel_1[2]);
    d.in("tau_1", "rad", io.tau_1);
    // The suffix turns a vector into three scalar variables; k = 1 with "Frc_1" gives "Frc_1.y",
    // bound to Frc_1[1].
    static const char *const xyz[3] = {".x", ".y", ".z"};
    for (int k = 0; k < 3; k++)
        d.out(std::string("PoA_1") + xyz[k], "m", io.PoA_1[k]);
    for (int k = 0; k < 3; k++)
        d.out(std::string("Frc_1") + xyz[k], "N", io.Frc_1[k]);
    for (int k = 0; k < 3; k++)
        d.out(std::string("Trq_1") + xyz[k], "Nm", io.Trq_1[k]);
}

void SuspExtFrcs_Register_FMU(void)
{
    using vq::fmu::op;
    // The index in fmu_New<0> and in params[0] must agree: the table declared here is the one the
    // New operation hands to the slave.
    vq::fmu::Decl<tSuspExtFrcs_IF, tSuspExtFrcs_CfgIF> d(ModelClass_SuspExtFrcs, op(suspfrcs::fmu_New<0>),
                                                         op(suspfrcs::fmu_Calc<tSuspExtFrcs_IF>), op(vq::fmu::deleteOp),
                                                         &suspfrcs::params[0]);
    const auto &io = d.io;
    suspfrcs::cfgParams(d);
    for (int w = 0; w < 4; w++) {
        // The wheel name is appended to every variable, so index w gives "lSpring_" plus
        // kWheel[w]. Just the wheels 0 to 3 are declared.
        const std::string s = std::string("_") + kWheel[w];
        d.in("lSpring" + s, "m", io.lSpring[w]);
        d.in("vSpring" + s, "m/s", io.vSpring[w]);
        d.in("lDamp" + s, "m", io.lDamp[w]);
        d.in("vDamp" + s, "m/s", io.vDamp[w]);
        d.in("lBuf" + s, "m", io.lBuf[w]);
        d.in("vBuf" + s, "m/s", io.vBuf[w]);
        d.in("lStabi" + s, "m", io.lStabi[w]);
        d.in("vStabi" + s, "m/s", io.vStabi[w]);
        d.out("FrcSpring" + s, "N", io.FrcSpring[w]);
        d.out("FrcDamp" + s, "N", io.FrcDamp[w]);
        d.out("FrcBuf" + s, "N", io.FrcBuf[w]);
        d.out("FrcStabi" + s, "N", io.FrcStabi[w]);
    }
}

} // extern "C"

namespace suspfrcs {

// A force-element part: its length, rate and force per wheel, named after the element.
template <int Part> void registerPart(int modelClass, const char *element)
{
    using vq::fmu::op;
    // Part selects the New operation and the table, while modelClass says where they are
    // registered; modelClass therefore has to equal entry Part of the class list in fmu_New.
    vq::fmu::Decl<tSuspEF_IF, tSuspExtFrcs_CfgIF> d(modelClass, op(fmu_New<Part>), op(fmu_Calc<tSuspEF_IF>),
                                                    op(vq::fmu::deleteOp), &params[Part]);
    cfgParams(d);
    for (int w = 0; w < 4; w++) {
        // With element "Damp" this yields "lDamp_", "vDamp_" and "FrcDamp_" plus the wheel name,
        // the same names the whole-forces class declares.
        const std::string s = std::string(element) + "_" + kWheel[w];
        d.in("l" + s, "m", d.io.l[w]);
        d.in("v" + s, "m/s", d.io.v[w]);
        d.out("Frc" + s, "N", d.io.Frc[w]);
    }
}

} // namespace suspfrcs

extern "C" {

void SuspEF_Spring_Register_FMU(void)
{
    suspfrcs::registerPart<1>(ModelClass_SuspEF_Spring, "Spring");
}

void SuspEF_Damper_Register_FMU(void)
{
    // The element is "Damp", not "Damper": it forms the variable names, whereas the longer word
    // appears in the label.
    suspfrcs::registerPart<2>(ModelClass_SuspEF_Damper, "Damp");
}

void SuspEF_Buffer_Register_FMU(void)
{
    suspfrcs::registerPart<3>(ModelClass_SuspEF_Buffer, "Buf");
}

void SuspEF_Stabi_Register_FMU(void)
{
    suspfrcs::registerPart<4>(ModelClass_SuspEF_Stabi, "Stabi");
}

void TireCPMod_Register_FMU(void)
{
    vq::fmu::Decl<tTireCPModIF, cpmod::Where> d(ModelClass_TireCPMod, vq::fmu::op(cpmod::fmu_New), &cpmod::params);
    const auto &io = d.io;
    d.param("CfgIF.TireNo", "", d.cfg.TireNo);
    d.param("CfgIF.Side", "", d.cfg.Side);
    d.param("CfgIF.Twin", "", d.cfg.Twin);
    static const char *const xyz[3] = {".x", ".y", ".z"};
    // The first pass declares every variable as an input, the second declares the same names and
    // members as outputs. The contact point is thus handed over and modified in one record.
    for (bool out : {false, true}) {
        // One lambda serves both directions, which keeps the two lists identical when a variable
        // is added or removed.
        auto var = [&](const std::string &name, const char *unit, const auto &member) {
            if (out)
                d.out(name, unit, member);
            else
                d.in(name, unit, member);
        };
        for (int k = 0; k < 3; k++)
            var(std::string("CP_0") + xyz[k], "m", io.CP_0[k]);
        for (int k = 0; k < 3; k++)
            var(std::string("CP_Vel_0") + xyz[k], "m/s", io.CP_Vel_0[k]);
        for (int k = 0; k < 3; k++)
            var(std::string("Nev_0") + xyz[k], "", io.Nev_0[k]);
        var("Fric", "", io.Fric);
        var("onRoad", "", io.onRoad);
    }
}

} // extern "C"
