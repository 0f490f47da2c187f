// CarModelCheck.cpp — the car's model checks: before the static conditions the car is evaluated
// once at its start pose, its design characteristics written and, for the checks that steer, the
// steering rack's motion probed; the car is put back exactly as it was found and the model-check
// parameters are kept beside the results. After the static
// conditions the characteristics in equilibrium follow.
#include "StartCond.h"
#include "StartCondPriv.h"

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

namespace {

// The car as the checks found it; every check leaves it so.
std::unique_ptr<tcar> VhclSave;
int LogVariationKin, LogVariationFrc;

void readLogFlags()
{
    const std::string v = iGetStrOpt(SimCore.SimParam, "ModelCheck.Log", "");
    const bool all = !v.empty() && v[0] == '*';
    LogVariationKin = all || v.find("VariationKin") != std::string::npos;
    LogVariationFrc = all || v.find("VariationFrc") != std::string::npos;
}

// The steering's outputs, from the wheel angle through the right rack's state; its configuration
// and steering mode stay.
void clearSteeringOutputs()
{
    Steering.WhlAng = Steering.WhlAngVel = Steering.WhlAngAcc = Steering.WhlTrq = Steering.WhlTrqStatic = 0;
    Steering.AssistFrc = Steering.AssistTrqCol = Steering.AssistTrqPin = 0;
    Steering.AssistFrc_Ext = Steering.AssistTrqCol_Ext = Steering.AssistTrqPin_Ext = 0;
    Steering.L = tSteering_Side{};
    Steering.R = tSteering_Side{};
}

double meanRack()
{
    return 0.5 * (Steering.L.q + Steering.R.q);
}

// False when the rack does not move for a steering-wheel angle of 50 rad: the rig and the
// suspension sweeps steer through it.
bool rackMoves()
{
    clearSteeringOutputs();
    VehicleControl.Steering.Ang = 0;
    DrivMan.SteerBy = 1;
    Steering_Calc(0);
    const double straight = meanRack();
    VehicleControl.Steering.Ang = 50;
    Steering_Calc(0);
    const double turned = meanRack();
    VehicleControl.Steering.Ang = 0;
    Steering_Calc(0);
    clearSteeringOutputs();
    return std::fabs(turned - straight) >= 1e-6;
}

// Puts the car back and ends the sequence; the parameters are written only after success.
int finish(tInfos *mc, bool ok)
{
    if (VhclSave != nullptr)
        memcpy(&car, VhclSave.get(), sizeof car);
    Vehicle.Ignition = 0;
    Steering_ModelCheck_BeforePre(mc);
    if (ok) {
        const std::string path = PathJoin(2, SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : "", "ModelCheck");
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
    tBdyFrame &F = car.Fr1;
    Frame2FreiZYX(ex, ey, &F.r_zyx[0], &F.r_zyx[1], &F.r_zyx[2]);
    const unsigned phase = Car.SimPhase;
    car_SimPhase_Set(SP_Sim);
    Car_Calc(0.001);
    car_SimPhase_Set((int)phase);

    VhclSave = std::make_unique<tcar>();
    memcpy(VhclSave.get(), &car, sizeof car);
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
    return finish(mc, true);
}

int Car_ModelCheck_AfterPre(tInfos *mc)
{
    return DoMC_VehicleCharacteristics_AfterPre(mc) < 0 ? -1 : 0;
}

} // extern "C"
