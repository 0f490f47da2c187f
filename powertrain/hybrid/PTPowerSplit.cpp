// PTPowerSplit.cpp — the powertrain kind "HEV_PowerSplit": engine on the carrier, starter-generator
// on the sun and traction motor with drive source 0 on the ring of one planetary gear; no clutch,
// no gearbox. The kind steps the planetary itself: the carrier follows ring and sun, the sun is
// integrated under its share of the carrier torque and the starter-generator's torque, the ring's
// share goes with the motor's torque into the driveline.
#include "PTArchPriv.h"

#include "DriveLineGen.h"
#include "Log.h"
#include "ParamGet.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>

namespace {

// The planetary gear in the instance record's block.
enum { PG_m = 0, PG_Eta, PG_EtaInv, PG_I_ring, PG_I_sun, PG_I_cage, PG_B };

void readPlanetGear(tInfos *inf, double *pg)
{
    pg[PG_m] = std::fabs(iGetDblOpt(inf, "PowerTrain.PlanetGear.Ratio", 2.6));
    const double eta = iGetDblOpt(inf, "PowerTrain.PlanetGear.Eta", 1);
    if (eta < 0.001) {
        pg[PG_Eta] = 0.001;
        pg[PG_EtaInv] = 1000;
    } else if (eta > 1) {
        pg[PG_Eta] = pg[PG_EtaInv] = 1;
    } else {
        pg[PG_Eta] = eta;
        pg[PG_EtaInv] = 1 / eta;
    }
    pg[PG_I_ring] = std::fabs(iGetDblOpt(inf, "PowerTrain.PlanetGear.I_ring", 0.01));
    pg[PG_I_sun] = std::fabs(iGetDblOpt(inf, "PowerTrain.PlanetGear.I_sun", 0.002));
    pg[PG_I_cage] = std::fabs(iGetDblOpt(inf, "PowerTrain.PlanetGear.I_cage", 0.005));
    pg[PG_B] = 0;
}

// The torque factor from the sun's speed over the carrier's: the losses act against the flow.
double torqueFactor(const double *pg, double d)
{
    if (d >= 0.1)
        return pg[PG_EtaInv];
    if (d <= -0.1)
        return pg[PG_Eta];
    return pg[PG_Eta] + (d + 0.1) * (pg[PG_EtaInv] - pg[PG_Eta]) / 0.2;
}

void planetStep(tPTGeneric &g, double h)
{
    double *pg = g.PlanetGear;
    const double m = pg[PG_m], B = pg[PG_B];
    tPTMotor_IF &isg = PowerTrain.ISG_IF, &motor = PowerTrain.Motor_IF[0];
    tPTClutch_IF &carrier = PowerTrain.Clutch_IF; // the engine reads its shaft from there
    tPTDriveLine_IF &dl = PowerTrain.DriveLine_IF;
    const double k = torqueFactor(pg, isg.rotv - carrier.rotv_in);
    const double wr = dl.DriveOut[0].rotv_in;
    motor.rot = dl.DriveOut[0].rot_in;
    motor.rotv = wr;
    const double wc = (m * wr + isg.rotv) / (m + 1);
    carrier.rotv_in = wc;
    carrier.rot_in += h * wc;
    const double Tc = PowerTrain.Engine_IF.Trq + PowerTrain.Trq_Ext2E - B;
    const double Js = isg.Inert + pg[PG_I_sun];
    const double as = (Tc / (1 + k * m) + isg.Trq) / Js;
    isg.rotv += h * as;
    isg.rot += h * isg.rotv;
    dl.DriveIn[0].Trq_in = k * m * Tc / (1 + k * m) + motor.Trq;
    dl.DriveIn[0].Inert_in = motor.Inert + pg[PG_I_ring];
    if (PowerCalcOn) {
        double &inert = PowerDelta[PwrD_PT_Inert];
        inert += as * Js * isg.rotv + wc * B;
        PowerDelta[PwrD_PT_PlanetGear] = inert + (wc - (k * m * wr + isg.rotv) / (1 + k * m)) * Tc;
    }
}

} // namespace

extern "C" {

void *PT_PowerSplit_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    tPTGeneric &g = MyPTGeneric;
    pt::arch::beginInstance(g, inf, cfg, PTKind_HEV_PowerSplit, true);
    readPlanetGear(inf, g.PlanetGear);

    auto fail = [&g]() -> void * {
        PT_PowerSplit_Delete(&g);
        return nullptr;
    };
    if (!pt::arch::newSupplyAndDriveLine(g, inf, cfg))
        return fail();
    cfg->nFGears = cfg->nBGears = 0;
    cfg->GBKind = PTGBKind_NoGearBox;
    if (Engine_New(inf) != 0 || EngineCU_New(inf) != 0 || Motor_New(inf, -1) != 0 || Motor_New(inf, 0) != 0)
        return fail();
    powerTrain.PTMotorCU.CfgIF.nMotor = 1;
    if (MotorCU_New(inf) != 0)
        return fail();
    tPTControl_CfgIF &ctrl = powerTrain.PTControl.CfgIF;
    ctrl.nPlanetGear = 1;
    ctrl.PlanetGear.Ratio = g.PlanetGear[PG_m];
    if (PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = ctrl.StartEngineWithSST;
    cfg->Velocity_max = ctrl.Velocity_max;
    PT_PowerSplit_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

int PT_PowerSplit_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    tPTControl_MachineIn &in = PowerTrain.PTControl_IF.MotorIn[0];
    for (int w = 0; w < std::min(g->nWheels, 8); w++)
        in.i_M2W[w] = PowerTrain.DriveLine_IF.DriveOut[0].i_D2W[w];
    PTControl_Calc(dt);
    const double wc0 = PowerTrain.Clutch_IF.rotv_in;

    const int n = g->OSR.OSRate;
    const double h = n > 0 ? dt / n : 0;
    const bool sim = pt::arch::simulating();
    if (n > 0)
        DriveLine_TakeWheelLoads();
    for (int k = 0; k < n; k++) {
        EngineCU_Calc(h);
        Engine_Calc(h);
        MotorCU_Calc(h);
        Motor_Calc(-1, h);
        Motor_Calc(0, h);
        Supp2BdyEng_Reset();
        DriveTrq_Reset();
        planetStep(*g, h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, g->PlanetGear[PG_B]);
        pt::arch::driveLineDirect(h, true);
        BatteryCU_Calc(h);
        PowerSupply_Calc(h);
        pt::arch::watchOscillation(*g, sim);
    }
    if (n > 0)
        DriveLine_GiveWheelStates();
    const double span = n * h;
    g->PlanetGear[PG_B] =
        span > 0 ? (PowerTrain.Clutch_IF.rotv_in - wc0) / span * (PowerTrain.Engine_IF.Inert + g->PlanetGear[PG_I_cage])
                 : 0;
    pt::arch::adaptOSRate(*g, sim);
    return 0;
}

void PT_PowerSplit_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    EngineCU_Delete();
    Engine_Delete();
    MotorCU_Delete();
    Motor_Delete(-1);
    Motor_Delete(0);
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
}

void PT_PowerSplit_DeclQuants(tPTGeneric *g)
{
    if (g == nullptr)
        return;
    pt::arch::declOSRate(*g);
    EngineCU_DeclQuants();
    Engine_DeclQuants();
    DriveLine_DeclQuants();
}

int PT_PowerSplit_ModelCheck(tPTGeneric *, tInfos *inf)
{
    if (pt::arch::modelCheckBegin("\n### PowerTrain.Kind = PowerSplit\n\n") == nullptr)
        return -1;
    int result = 0;
    pt::arch::modelCheckEngine(inf, result);
    pt::arch::modelCheckDriveLine(inf, result);
    return result;
}

int PT_PowerSplit_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    PowerTrain.Motor_IF[0].rotv = pre->rotv_out;
    PowerTrain.ISG_IF.rotv = 0;
    if (pt::rollingStart()) {
        // Rolling, the drive begins electrically with the engine at rest, as the control holds it:
        // the sun turns backwards against the ring (it was at rest, and the control's first steps
        // swung the whole gear and the car with it).
        const tPTControl_CfgIF &ctrl = powerTrain.PTControl.CfgIF;
        const double m = g->PlanetGear[PG_m];
        const double lim = 0.95 * std::min(std::fabs(ctrl.ISG.rotv_Mot_max), std::fabs(ctrl.ISG.rotv_Gen_max));
        PowerTrain.ISG_IF.rotv = lim > 0 ? std::clamp(-m * pre->rotv_out, -lim, lim) : -m * pre->rotv_out;
    }
    PowerTrain.DriveLine_IF.DriveOut[0].rotv_in = pre->rotv_out;
    return pt::arch::preSimWheels(*g, pre, IF);
}

int PowerTrain_Register_PowerSplit(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "HEV_PowerSplit", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_PowerSplit_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_PowerSplit_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_PowerSplit_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_PowerSplit_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_PowerSplit_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_PowerSplit_PreSimSetup>)});
}

} // extern "C"
