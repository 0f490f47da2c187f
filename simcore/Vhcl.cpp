// Vhcl.cpp — the vehicle frame in its least form: the built-in car model with its brake, powertrain
// and trailers, in their fixed order, each phase folding the results into one code. Kind
// registration and class-43 vehicle models join with their modules.
#include "Vhcl.h"

#include "Env.h"

#include "Brake.h"
#include "Car.h"
#include "Log.h"
#include "ModelCheck.h"
#include "PowerTrain.h"
#include "SimCorePriv.h"
#include "Trailer.h"
#include "User.h"
#include "Vehicle.h"
#include "VhclOperator.h"

// Drives the parts of a vehicle through setup, calculation, model checks and teardown by calling
// each part's own function for that phase. Vhcl_New builds the parts and sets PowerTrainDisabled,
// the state shared by the phases: calculation, the check before preprocessing, deletion and
// cleanup read it to choose or skip powertrain calls. Vhcl_New, Vhcl_StaticCond_Calc and Vhcl_Calc
// report failures as negative codes, each with its own numbering.
int PowerTrainDisabled = 0;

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

int Vhcl_Register(void)
{
    SimCore_SetVhclClass(VhclClass_Car);
    PowerTrain_Register_Dummy();
    PTControl_Register_Generic();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    VhclOperator_Register_KVTOperator();
    PowerTrain_Register_Components();
    Env_Register_Generic();
    return 0;
}

int Vhcl_DeclQuants(void)
{
    VehicleStruct_DeclQuants();
    Car_DeclQuants();
    Brake_DeclQuants();
    PowerTrain_DeclQuants();
    return 0;
}

void Vhcl_Param_SetDummy(tInfos *vehicleInf)
{
    Car_Param_SetDummy(vehicleInf);
}

// Returns 0 or the negated sum of failure bits: 2 car, 8 brake, 16 powertrain, 32 trailer, 64
// trailer brake. A failure does not stop the remaining parts, so one call gathers them all; car
// and trailer failing together give -(2 + 32) = -34.
int Vhcl_New(void)
{
    tInfos *vinf = SimCore.VehicleInf;
    // Without a vehicle load, only car and trailer are renewed softly; brake, powertrain and
    // PowerTrainDisabled stay as the last full build left them.
    if (!SimCore.VhclLoad) {
        Vhcl_Delete(1);
        int car = Car_SoftNew(vinf) < 0;
        int trailer = Vehicle_nTrailer > 0 && Trailer_SoftNew() < 0;
        Vehicle_CreateInstrMsg(vinf);
        return -(car ? 2 : 0) - (trailer ? 32 : 0);
    }
    // Must come before PowerTrainDisabled is read anew, because the deletion needs the flag under
    // which the old powertrain was built.
    Vhcl_Delete(0);
    // The kind follows the data source of the vehicle file; external vehicle models (source 2)
    // are not built yet, so only the built-in car can start.
    Vehicle.ModelKind = Vehicle.DataSource;
    PowerTrainDisabled = Vehicle_SubsystemDisabled(vinf, "PowerTrain");
    Vehicle_InitVhclCfg(SimCore.VhclClass);
    Vehicle_RegisterMdlFrames();
    int mask = 0;
    if (Vehicle.ModelKind != 1) {
        LogErrF(EC_Init, "Vehicle dataset: Unsupported vehicle kind");
        mask |= 2;
    } else if (Car_New(vinf) < 0) {
        mask |= 2;
    }
    if (Brake_New(vinf) < 0)
        mask |= 8;
    if (PowerTrainDisabled) {
        if (Vehicle_GetVhclCfg_PT(vinf) < 0 || PowerTrain_Reduced_New(vinf) < 0)
            mask |= 16;
    } else if (PowerTrain_New(vinf) < 0) {
        mask |= 16;
    }
    if (Vehicle_nTrailer > 0) {
        if (Trailer_New() < 0)
            mask |= 32;
        if (TrBrake_New() < 0)
            mask |= 64;
    }
    Vehicle_CreateInstrMsg(vinf);
    return -mask;
}

int Vhcl_ModelCheck_BeforePre(tInfos *inf)
{
    ModelCheck_BeforePre_Begin();
    Car_ModelCheck_BeforePre(inf);
    Brake_ModelCheck_BeforePre(inf);
    if (!PowerTrainDisabled)
        PowerTrain_ModelCheck_BeforePre(inf);
    ModelCheck_End();
    return 0;
}

int Vhcl_ModelCheck_AfterPre(tInfos *inf)
{
    ModelCheck_AfterPre_Begin();
    Car_ModelCheck_AfterPre(inf);
    ModelCheck_End();
    return 0;
}

// The combined car and trailer calculation runs even if a single one failed, and its failure
// outranks the others. If car and trailer both fail but the combination succeeds, the result is
// -3.
int Vhcl_StaticCond_Calc(void)
{
    bool car = Car_StaticCond_Calc() < 0;
    if (Vehicle_nTrailer <= 0)
        return car ? -1 : 0;
    bool trailer = Trailer_StaticCond_Calc() < 0;
    bool both = CarAndTrailer_StaticCond_Calc() < 0;
    return both ? -4 : trailer ? -3 : car ? -1 : 0;
}

int Vhcl_Calc(double dt)
{
    // A later failure overwrites an earlier one: car (-1) and brake (-3) failing together return
    // -3. No failure skips the remaining steps.
    int rc = 0;
    if (Car_Calc(dt) < 0)
        rc = -1;
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Vehicle]);
    if (Vehicle_nTrailer > 0) {
        if (Trailer_Calc(dt) < 0)
            rc = -2;
        SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Trailer]);
    } else {
        // Copying the vehicle stamp makes the trailer's share of the time zero instead of leaving
        // a stamp from an earlier cycle.
        SimCore.TStamp[SCTS_Trailer] = SimCore.TStamp[SCTS_Vehicle];
    }
    if (Brake_Calc(dt) < 0)
        rc = -3;
    if (Vehicle_nTrailer > 0 && TrBrake_Calc(dt) < 0)
        rc = -5;
    if (User_Brake_Calc(dt) < 0)
        rc = -6;
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_Brake]);
    if (PowerTrainDisabled)
        PowerTrain_CalcPost(dt);
    else if (PowerTrain_Calc(dt) < 0)
        rc = -4;
    SimCore_TCPU_TakeTS(&SimCore.TStamp[SCTS_PowerTrain]);
    PowerFlow_Calc();
    return rc;
}

void Vhcl_Snapshot_Take(void)
{
    Car_Snapshot_Take();
}

int Vhcl_Snapshot_Export2Inf(void)
{
    return Car_Snapshot_Export2Inf();
}

int Vhcl_Delete(int soft)
{
    // The soft form leaves brake, powertrain and the vehicle structure alone, matching the soft
    // branch of Vhcl_New.
    if (soft) {
        Car_SoftDelete();
        Trailer_SoftDelete();
        return 0;
    }
    VehicleStruct_Delete();
    Car_Delete();
    Trailer_Delete();
    TrBrake_Delete();
    Brake_Delete();
    if (!PowerTrainDisabled)
        PowerTrain_Delete();
    return 0;
}

void Vhcl_Cleanup(void)
{
    Trailer_Cleanup();
    Brake_Cleanup();
    TrBrake_Cleanup();
    if (!PowerTrainDisabled)
        PowerTrain_Cleanup();
    Car_Cleanup();
}

} // extern "C"
