// CarModelCheck.cpp — the car's model checks: before the static conditions the car is evaluated
// once at its start pose, its design characteristics written and, for the checks that steer, the
// steering rack's motion probed; the car is put back exactly as it was found and the model-check
// parameters are kept beside the results. After the static
// conditions the characteristics in equilibrium follow.
#include "StartCond.h"
#include "StartCondPriv.h"
#include "CarMCPriv.h"
#include "CarSPMM.h"

#include "../car/CarPriv.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Steering.h"
#include "VehicleControlRecord.h"
#include "VhclModel.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace vq::carmodel;

namespace vq::carmodel::mc {

namespace {
// The car as the checks found it; every check leaves it so.
std::unique_ptr<tcar> VhclSave;
} // namespace

int LogVariationKin, LogVariationFrc;
double StartPos[3];

tcar *savedCar()
{
    return VhclSave.get();
}

void restoreCar()
{
    if (VhclSave != nullptr)
        car = *VhclSave;
}

CheckFrame::CheckFrame() : phase_(Car.SimPhase), nError_(LogGetErrorCount()), simState_((int)SimCore.State)
{
    car_SimPhase_Set(SP_Sim);
}

CheckFrame::~CheckFrame()
{
    car_SimPhase_Set((int)phase_);
}

bool CheckFrame::errorLogged() const
{
    return LogGetErrorCount() != nError_;
}

bool CheckFrame::stopRequested() const
{
    const int state = (int)__atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
    const int next = SimCore_State_Next();
    return state != simState_ || (next >= SCState_End && next <= SCState_ShutDown);
}

void CheckFrame::done(int weight)
{
    ModelCheck_IncrProgress(weight);
    restoreCar();
}

} // namespace vq::carmodel::mc

using namespace vq::carmodel::mc;

namespace {

void readLogFlags()
{
    const std::string v = iGetStrOpt(SimCore.SimParam, "ModelCheck.Log", "");
    const bool all = !v.empty() && v[0] == '*';
    LogVariationKin = all || v.find("VariationKin") != std::string::npos;
    LogVariationFrc = all || v.find("VariationFrc") != std::string::npos;
}

double meanRack()
{
    return 0.5 * (Steering.L.q + Steering.R.q);
}

// False when the rack does not move for a steering-wheel angle of 50 rad: the rig and the
// suspension sweeps steer through it.
bool rackMoves()
{
    Steering_ClearOutputs(0);
    VehicleControl.Steering.Ang = 0;
    DrivMan.SteerBy = 1;
    Steering_Calc(0);
    const double straight = meanRack();
    VehicleControl.Steering.Ang = 50;
    Steering_Calc(0);
    const double turned = meanRack();
    VehicleControl.Steering.Ang = 0;
    Steering_Calc(0);
    Steering_ClearOutputs(0);
    return std::fabs(turned - straight) >= 1e-6;
}

// Puts the car back and ends the sequence; the parameters are written only after success.
int finish(tInfos *mc, bool ok)
{
    restoreCar();
    Vehicle.Ignition = 0;
    Steering_ModelCheck_BeforePre(mc);
    if (ok) {
        const std::string path =
            PathJoin(2, SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : "", "ModelCheck");
        if (iWrite(mc, path.c_str()) != 0)
            LogErrF(EC_Init, "Can't write modelcheck file '%s'", path.c_str());
    }
    VhclSave.reset();
    return ok ? 0 : -1;
}

} // namespace

extern "C" {

int Car_ModelCheck_BeforePre(tInfos *mc)
{
    double pos[3], ex[3], ey[3], ez[3];
    if (GetStartPos("ModelCheck: ", pos, ex, ey, ez, 0, 0) < 0)
        return -1;
    copy3(StartPos, pos);
    tBdyFrame &F = car.Fr1;
    Frame2FreiZYX(ex, ey, &F.r_zyx[0], &F.r_zyx[1], &F.r_zyx[2]);
    const unsigned phase = Car.SimPhase;
    if (Env_NoRoad())
        Vehicle.RigMode = 1; // a check needs no road: without one the car stands on flat ground
    car_SimPhase_Set(SP_Sim);
    Car_Calc(0.001);
    car_SimPhase_Set((int)phase);

    VhclSave = std::make_unique<tcar>(car);
    readLogFlags();
    Vehicle.Ignition = 1;

    if (iGetLong(mc, "VehicleChar_BeforePre.DoIt") == 1) {
        FILE *fp = ModelCheck_GetDesignFile();
        if (fp == nullptr) {
            LogErrF(EC_Init, "ModelCheck not initialized");
            return finish(mc, false);
        }
        car_MC_DesignCharacteristics(fp);
    }
    if ((iGetLongOpt(mc, "SPMM.DoIt", 0) != 0 || iGetLongOpt(mc, "SuspKnC.DoIt", 0) != 0) && !rackMoves()) {
        LogErrF(EC_General, "ModelCheck KnC: None steering rack motion");
        OutQuant_End();
        return finish(mc, false);
    }
    if (Calc_ModelCheck_SPMM(mc) != 0) {
        OutQuant_End();
        return finish(mc, false);
    }
    // The rig leaves the car in its last test's state: the later checks start from the saved car.
    restoreCar();
    // The checks in their order; the first failure ends the sequence, "off" (1) goes on.
    for (int (*check)(tInfos *) : {DoMC_SuspKnC, DoMC_Aerodynamics, DoMC_EngineTorque, DoMC_Tire, DoMC_SuspForceEl}) {
        if (check(mc) < 0)
            return finish(mc, false);
    }
    return finish(mc, true);
}

int Car_ModelCheck_AfterPre(tInfos *mc)
{
    return DoMC_VehicleCharacteristics_AfterPre(mc) < 0 ? -1 : 0;
}

} // extern "C"
