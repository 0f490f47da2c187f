// Vhcl.cpp — the vehicle frame: the built-in car or an external vehicle model, then brake,
// powertrain and trailers, in their fixed order at each phase, each phase folding the results into
// one code; and the registration of every built-in model kind at start-up.
#include "Vhcl.h"

#include "App.h"
#include "Aero.h"
#include "Brake.h"
#include "BrakeHyd.h"
#include "Car.h"
#include "Env.h"
#include "GenLatCtrl.h"
#include "GenLongCtrl.h"
#include "Log.h"
#include "ModelCheck.h"
#include "PTGeneric.h"
#include "PTHybrid.h"
#include "PTHybridControl.h"
#include "PowerTrainXWD.h"
#include "PTCruise.h"
#include "PTGTSuite.h"
#include "PowerTrain.h"
#include "Steering.h"
#include "Susp.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "TireTNOMF61.h"
#include "Trailer.h"
#include "User.h"
#include "Vehicle.h"
#include "VhclModel.h"
#include "VehicleControl.h"
#include "VhclOperator.h"


namespace {

bool carModel()
{
    return Vehicle.Source == VhclSource_Car;
}

bool externalModel()
{
    return Vehicle.Source == VhclSource_External;
}

bool trailerPresent()
{
    return Vehicle_nTrailer > 0;
}

// The TNO tire library finds the road itself: it asks whether the tires stand on flat ground, the
// suspension-parameter rig's plates or the rig mode of a run without a road.
int spmmActive()
{
    return Vehicle.SPMMActive != 0 || Vehicle.RigMode != 0 ? 1 : 0;
}

// The powertrain, or the reduced one when the vehicle disables it; true when it failed.
bool newPowerTrain(tInfos *vinf)
{
    if (!PowerTrainDisabled)
        return PowerTrain_New(vinf) < 0;
    // Both run even when the first fails.
    const bool cfg = Vehicle_GetVhclCfg_PT(vinf) < 0;
    const bool reduced = PowerTrain_Reduced_New(vinf) < 0;
    return cfg || reduced;
}

} // namespace

extern "C" {

int Vhcl_Init(void)
{
    VehicleStruct_Init();
    Car_Init();
    Brake_Init();
    PowerTrain_Init();
    Trailer_Init();
    TrBrake_Init();
    return 0;
}

// The built-in kinds in their fixed order, which is also the order of each class's list in the
// configuration export (newest first); their results are not examined.
int Vhcl_Register(void)
{
    SimCore_SetVhclClass(VhclClass_Car);
    SuspExtFrcs_Register_Dummy();
    Brake_Register_NoBrake();
    Steering_Register_Dummy();
    Tire_Register_Dummy();
    Brake_Register_Dummy();
    PowerTrain_Register_Dummy();
    Aero_Register_Dummy();
    Susp_KnC_Register();
    SuspExtFrcs_Register_SuspComponent();
    Env_Register_Generic();
    Aero_Register_Coeff6x1();
    Tire_Register_RTTire();
    Tire_Register_MagicFormula_52();
    Tire_Register_MagicFormula_61();
    Tire_Register_TASS_MF();
#ifdef _WIN32
    Tire_Register_TNO_MF61();
#endif
    Tire_Register_Korvelo();
    Tire_Register_KVTTire();
    Tire_TNO_MF61_SPMMActive = spmmActive;
    Steering_Register_GenAngle();
    Steering_Register_GenTorque();
    Steering_Register_Pfeffer();
    Brake_Register_Hyd();
    BrakeHydCU_Register_HydBasic();
    BrakeHydCU_Register_HydHIL();
    BrakeHydSys_Register_PresDistrib();
    BrakeHydSys_Register_HydESP();
    Brake_Register_Overrun();
    Brake_Register_OverrunFric();
    BrakeHydSys_Register_TrPresDistrib();
    PTControl_Register_Generic();
    PTControl_Register_Micro();
    PTControl_Register_Parallel_P1();
    PTControl_Register_Parallel_P2();
    PTControl_Register_AxleSplit();
    PTControl_Register_BEV();
    PTControl_Register_Serial();
    PTControl_Register_PowerSplit();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    VhclOperator_Register_KVTOperator();
    PowerTrain_Register_Components();
    PowerTrain_Register_Generic();
    PowerTrain_Register_Parallel();
    PowerTrain_Register_AxleSplit();
    PowerTrain_Register_Serial();
    PowerTrain_Register_Electric();
    PowerTrain_Register_PowerSplit();
    PowerTrain_Register_ElectricComponents();
    PowerTrain_Register_OpenXWD();
    PowerTrain_Register_GT();
    PowerTrain_Register_AVL_Cruise();
    const tPowerTrain_MCHooks mcHooks = {VhclOperator_Calc, VehicleControl_Calc};
    PowerTrain_SetModelCheckHooks(&mcHooks);
    VC_Register_AccelCtrl();
    VC_Register_GenLatCtrl();
    VC_Register_GenLongCtrl();
    return 0;
}

int Vhcl_DeclQuants(void)
{
    VehicleStruct_DeclQuants();
    if (carModel()) {
        Car_DeclQuants();
        if (trailerPresent()) {
            Trailer_DeclQuants();
            TrBrake_DeclQuants();
        }
    } else if (externalModel()) {
        VhclModel_DeclQuants();
    }
    Brake_DeclQuants();
    PowerTrain_DeclQuants();
    Model_ExportConfig(SimCore.ConfigExport);
    return 0;
}

void Vhcl_Param_SetDummy(tInfos *vehicleInf)
{
    Car_Param_SetDummy(vehicleInf);
}

int Vhcl_New(void)
{
    tInfos *vinf = SimCore.VehicleInf;
    if (!SimCore.VhclLoad) {
        Vhcl_Delete(1);
        const bool car = carModel() && Car_SoftNew(vinf) < 0;
        // The brake starts every run afresh, also on a kept vehicle: its wheel pressures are where
        // the previous run ended.
        bool brakeFailed = false;
        if (!BrakeDisabled) {
            Brake_Delete();
            brakeFailed = Brake_New(vinf) < 0;
        }
        // So does the powertrain: kept, it started where the previous run ended (engine speed, gear,
        // operation state). Its outputs reach the vehicle record at once, as the cleared record of a
        // full start does: the operator must see the new powertrain switched off, not the previous
        // run's "drive", to bring it up during the start.
        if (!PowerTrainDisabled)
            PowerTrain_Delete();
        const bool ptFailed = newPowerTrain(vinf);
        PowerTrain_CalcPost(0);
        const bool trailer = trailerPresent() && Trailer_SoftNew() < 0;
        // The trailers' brakes too: a lag or a pressure filter would go on from the previous run.
        bool trBrakeFailed = false;
        if (trailerPresent() && !TrBrakeDisabled) {
            TrBrake_Delete();
            trBrakeFailed = TrBrake_New() < 0;
        }
        Vehicle_CreateInstrMsg(vinf);
        return -(car ? 2 : 0) - (brakeFailed ? 8 : 0) - (ptFailed ? 16 : 0) - (trailer ? 32 : 0) -
               (trBrakeFailed ? 64 : 0);
    }
    Vhcl_Delete(0);
    Vehicle.Source = Vehicle.SourceCfg;
    BrakeDisabled = Vehicle_SubsystemDisabled(vinf, "Brake");
    PowerTrainDisabled = Vehicle_SubsystemDisabled(vinf, "PowerTrain");
    Vehicle_InitVhclCfg(SimCore.VhclClass);
    Vehicle_RegisterMdlFrames();
    int mask = 0;
    if (carModel()) {
        if (Car_New(vinf) < 0)
            mask |= 2;
    } else if (externalModel()) {
        if (VhclModel_New(vinf) != 0)
            mask |= 2;
    } else {
        LogErrF(EC_Init, "Vehicle dataset: Unsupported vehicle kind");
        mask |= 2;
    }
    if (!BrakeDisabled && Brake_New(vinf) < 0)
        mask |= 8;
    if (newPowerTrain(vinf))
        mask |= 16;
    if (trailerPresent()) {
        if (Trailer_New() < 0)
            mask |= 32;
        if (!TrBrakeDisabled && TrBrake_New() < 0) {
            Vehicle_CreateInstrMsg(vinf);
            return -(mask | 64);
        }
    }
    Vehicle_CreateInstrMsg(vinf);
    return -mask;
}

int Vhcl_ModelCheck_BeforePre(tInfos *inf)
{
    ModelCheck_BeforePre_Begin();
    if (carModel())
        Car_ModelCheck_BeforePre(inf);
    if (!BrakeDisabled)
        Brake_ModelCheck_BeforePre(inf);
    if (!PowerTrainDisabled)
        PowerTrain_ModelCheck_BeforePre(inf);
    Trailer_ModelCheck_BeforePre(inf);
    ModelCheck_End();
    return 0;
}

int Vhcl_ModelCheck_AfterPre(tInfos *inf)
{
    ModelCheck_AfterPre_Begin();
    if (carModel())
        Car_ModelCheck_AfterPre(inf);
    if (trailerPresent())
        Trailer_ModelCheck_AfterPre(inf);
    ModelCheck_End();
    return 0;
}

int Vhcl_StaticCond_Calc(void)
{
    const bool car = Car_StaticCond_Calc() < 0;
    if (!trailerPresent())
        return car ? -1 : 0;
    const bool trailer = Trailer_StaticCond_Calc() < 0;
    const bool both = CarAndTrailer_StaticCond_Calc() < 0;
    return both ? -4 : trailer ? -3 : car ? -1 : 0;
}

int Vhcl_Calc(double dt)
{
    int rc = 0;
    if (carModel()) {
        if (Car_Calc(dt) < 0)
            rc = -1;
    } else if (VhclModel_Calc(dt) < 0) {
        rc = -1;
    }
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Vehicle]);
    if (trailerPresent()) {
        if (Trailer_Calc(dt) < 0)
            rc = -2;
        SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Trailer]);
    } else {
        SimCore.TStamp[SCTS_Trailer] = SimCore.TStamp[SCTS_Vehicle];
    }
    if (BrakeDisabled)
        Brake_CalcPost(dt);
    else if (Brake_Calc(dt) < 0)
        rc = -3;
    if (trailerPresent() && TrBrake_Calc(dt) < 0)
        rc = -5;
    if (User_Brake_Calc(dt) < 0)
        rc = -6;
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Brake]);
    if (PowerTrainDisabled)
        PowerTrain_Reduced_Calc(dt);
    else if (PowerTrain_Calc(dt) < 0)
        rc = -4;
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_PowerTrain]);
    PowerFlow_Calc();
    return rc;
}

void Vhcl_Snapshot_Take(void)
{
    if (carModel())
        Car_Snapshot_Take();
}

int Vhcl_Snapshot_Export2Inf(void)
{
    return carModel() ? Car_Snapshot_Export2Inf() : 0;
}

int Vhcl_Delete(int soft)
{
    if (soft) {
        if (carModel())
            Car_SoftDelete();
        Trailer_SoftDelete();
        return 0;
    }
    VehicleStruct_Delete();
    if (carModel())
        Car_Delete();
    else if (externalModel())
        VhclModel_Delete();
    Trailer_Delete();
    if (!TrBrakeDisabled)
        TrBrake_Delete();
    if (!BrakeDisabled)
        Brake_Delete();
    if (!PowerTrainDisabled)
        PowerTrain_Delete();
    return 0;
}

int Vhcl_TestRun_End_Delete(void)
{
    return 0;
}

void Vhcl_Cleanup(void)
{
    Trailer_Cleanup();
    if (!BrakeDisabled)
        Brake_Cleanup();
    if (!TrBrakeDisabled)
        TrBrake_Cleanup();
    if (!PowerTrainDisabled)
        PowerTrain_Cleanup();
    Car_Cleanup();
}

} // extern "C"
