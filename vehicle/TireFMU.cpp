// TireFMU.cpp — the FMU adapter of the tire class: a tire file whose "FileIdent" names an FMU
// ("Velmotra-Tire-<FMU> <version>") makes that FMU the tire. The shell computes the road contact
// and hands the FMU the wheel's motion and load; the FMU returns the slips, the belt and the tire
// wrench. An FMU that does not follow the calc modes is stepped only in the simulation; before it,
// the tire shows substitute values of a free-rolling tire.
#include "TireShell.h"
#include "VehicleFMU.h"

#include "FMUAdapter.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdio>
#include <new>

namespace {

// The kind instance: it begins with the header the shell reads through the instance pointer.
struct TireFMU {
    tTireHead Head;
    tFMUSlave *Slave;
    int ConsidersCalcMode;
    int TireNo, Side, Twin; // the parameters "CfgIF.TireNo", "CfgIF.Side", "CfgIF.Twin"
};

void *fmu_New(tInfos *inf, const char *, int tireNo, int side, int twin)
{
    char label[32];
    snprintf(label, sizeof label, "Tire.%i", tireNo);
    const char *kind = SimCore_ParseExtFileIdent(inf, "Tire", 0, 1, nullptr);
    if (kind == nullptr)
        return nullptr;
    tFMU *fmu = FMU_Lookup(ModelClass_Tire, kind);
    if (fmu == nullptr) {
        LogErrF(EC_Init, "Internal error, FMU lookup failed: %s::%s", label, kind);
        return nullptr;
    }
    auto *t = new (std::nothrow) TireFMU{};
    if (t == nullptr)
        return nullptr;
    Tire_Head_Init(&t->Head);
    if (Tire_New_Head(&t->Head, inf, tireNo, side, twin) != 0 ||
        (t->Slave = FMUSlave_New(fmu, nullptr, label, inf, SimCore.DeltaT)) == nullptr) {
        Tire_Head_Init(&t->Head); // releases what the header made
        delete t;
        return nullptr;
    }
    t->ConsidersCalcMode = iGetBoolOpt(FMU_GetPluginfo(fmu), "Tire.ConsidersCalcMode", 0);
    t->TireNo = tireNo;
    t->Side = side;
    t->Twin = twin;
    FMUSlave_SetAddr(t->Slave, "CfgIF.TireNo", &t->TireNo);
    FMUSlave_SetAddr(t->Slave, "CfgIF.Side", &t->Side);
    FMUSlave_SetAddr(t->Slave, "CfgIF.Twin", &t->Twin);
    return t;
}

int fmu_Calc(void *instance, tTireIF *IF, double dt)
{
    auto *t = static_cast<TireFMU *>(instance);
    if (t->ConsidersCalcMode || IF->CalcMode == TireCalcSim)
        return FMUSlave_Calc(t->Slave, IF, dt) != 0 ? -1 : 0;
    // A free-rolling tire at its kinematic radius, carrying the load the shell computed.
    IF->Slp = IF->Alpha = IF->TurnSlp = 0;
    IF->rBelt_eff = t->Head.KinRollRadius;
    IF->vBelt = t->Head.KinRollRadius * IF->Rim_rotv;
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    return 0;
}

void fmu_Delete(void *instance)
{
    auto *t = static_cast<TireFMU *>(instance);
    FMUSlave_Delete(t->Slave);
    delete t;
}

} // namespace

extern "C" void TireCPI_Register_FMU(void)
{
    using vq::fmu::op;
    // The descriptor's own-road-contact slot stays 0: the shell computes the contact.
    vq::fmu::Decl<tTireIF> d(ModelClass_Tire, op(fmu_New), op(fmu_Calc), op(fmu_Delete));
    const auto &io = d.io;
    d.unboundParam("CfgIF.TireNo", "", vq::fmu::typeOf<int>());
    d.unboundParam("CfgIF.Side", "", vq::fmu::typeOf<int>());
    d.unboundParam("CfgIF.Twin", "", vq::fmu::typeOf<int>());
    d.in("TireCalcMode", "", io.CalcMode);
    d.in("P_v0_W.x", "m/s", io.P_v0_W[0]);
    d.in("P_v0_W.y", "m/s", io.P_v0_W[1]);
    d.in("P_v0_W.z", "m/s", io.P_v0_W[2]);
    d.in("Rim_rot", "rad", io.Rim_rot);
    d.in("Rim_rotv", "rad/s", io.Rim_rotv);
    d.in("Rim_turnv", "rad/s", io.Rim_turnv);
    d.in("InclinAngle", "rad", io.InclinAngle);
    d.in("muRoad", "", io.muRoad);
    d.in("Frc_W.x", "N", io.Frc_W[0]);
    d.in("Frc_W.y", "N", io.Frc_W[1]);
    d.in("Frc_W.z", "N", io.Frc_W[2]);
    d.in("Trq_W.rx", "Nm", io.Trq_W[0]);
    d.in("Trq_W.ry", "Nm", io.Trq_W[1]);
    d.in("Trq_W.rz", "Nm", io.Trq_W[2]);
    d.out("Slp", "", io.Slp);
    d.out("Alpha", "rad", io.Alpha);
    d.out("TurnSlp", "1/m", io.TurnSlp);
    d.out("rBelt_eff", "m", io.rBelt_eff);
    d.out("vBelt", "m/s", io.vBelt);
    d.out("Frc_W.x", "N", io.Frc_W[0]);
    d.out("Frc_W.y", "N", io.Frc_W[1]);
    d.out("Frc_W.z", "N", io.Frc_W[2]);
    d.out("Trq_W.rx", "Nm", io.Trq_W[0]);
    d.out("Trq_W.ry", "Nm", io.Trq_W[1]);
    d.out("Trq_W.rz", "Nm", io.Trq_W[2]);
    FMU_AddConfigStr(ModelClass_Tire, "Tire.ConsidersCalcMode",
                     "Determines, whether this model fully considers the tire calc mode",
                     "input signal. If not, for all calc modes except 6=TireCalcSim the",
                     "tire model will not be invoked and substitute values are provided.",
                     "Optional parameter, default is 0 (no)", nullptr);
}
