// Brake.cpp — the brake module frame: selection and creation of the brake kind, the fixed step
// around the kind (inputs from environment and powertrain before it, wheel torque sums and the
// drive-source targets after it), and the quantities of the brake record.
#include "Brake.h"
#include "BrakePriv.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstddef>
#include <cstring>
#include <string>

// Runs one selected brake kind inside a fixed frame around the shared record `Brake`. Brake_New
// finds the kind in the model registry and keeps its operations and instance in `brake`.
// Brake_Calc then refreshes the inputs, lets the kind write its torques into the record, and hands
// the wheel sums and drive-source targets to `Vehicle`. Brake_Init has to come first, since it
// fills the default images that Brake_Delete copies back and registers the FMU adapters.
tBrakeIF Brake;
tBrakeIF TrBrake, TrBrake2;
tBrake_Priv brake;
tBrake_IF BrakeIFDefault;
tHydBrakeControl_IF HydBrakeCU_IFDefault;
struct tLinMap *Brake_HydSys_Ped2pMC = nullptr;

// The brake interface heads the brake record with the same members, so the default image can be
// copied over that part.
static_assert(offsetof(tBrakeIF, Trq_DriveSrc_trg) == offsetof(tBrake_IF, Trq_DriveSrc_trg));
// Trq_tot starts exactly where tBrake_IF ends, so the copy leaves the totals, the outside torques
// and the hydraulic interfaces untouched.
static_assert(offsetof(tBrakeIF, Trq_tot) == sizeof(tBrake_IF));

namespace {

// The per-wheel loops below take their bound from here, which keeps them inside the eight-element
// arrays whatever count is configured.
int vehicleWheels()
{
    return vqbrake::wheelCount(Vehicle.Cfg.nWheels);
}

// A brake file handed back to the registry: freed when the id is bound the next time.
int failNew(bool separate)
{
    // If the brake's parameters sit in the vehicle's own handle, there is no separate file to hand
    // back and only -1 is returned.
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_Brake);
    return -1;
}

} // namespace

namespace vqbrake {

// Any class id other than the two trailer ids falls through to the record `Brake`.
tBrakeIF *recordOfVehicleClass(int vehicleClassId)
{
    return vehicleClassId == VhclClass_Trailer ? &TrBrake : vehicleClassId == VhclClass_Trailer2 ? &TrBrake2 : &Brake;
}

const char *wheelName(int vehicleClassId, int wheel)
{
    if (vehicleClassId == VhclClass_Trailer || vehicleClassId == VhclClass_Trailer2)
        return Trailer_TireNo_Str(wheel);
    return Vehicle_TireNo_Str(wheel);
}

const char *vehiclePrefix(int vehicleClassId)
{
    return vehicleClassId == VhclClass_Trailer ? "Tr." : vehicleClassId == VhclClass_Trailer2 ? "Tr2." : "";
}

// Clamps to 0..8: -1 gives 0, 4 stays 4, 10 gives 8.
int wheelCount(int n)
{
    return n < 0 ? 0 : n > BRAKE_NWHEELS ? BRAKE_NWHEELS : n;
}

// Overwrites the whole interface part, the CfgIF pointer included; after a reset from the default
// image that pointer is null until Brake_New sets it again.
void setBrakeInterface(tBrakeIF &rec, const tBrake_IF &image)
{
    std::memcpy(static_cast<void *>(&rec), &image, sizeof(tBrake_IF));
}

// The result is a snapshot: later changes to the record do not reach it, but its CfgIF still
// points to the same configuration.
tBrake_IF brakeInterface(const tBrakeIF &rec)
{
    tBrake_IF image;
    std::memcpy(static_cast<void *>(&image), &rec, sizeof(tBrake_IF));
    return image;
}

} // namespace vqbrake

extern "C" {

int Brake_Init(void)
{
    Brake = tBrakeIF{};
    brake = tBrake_Priv{};
    BrakeIFDefault = tBrake_IF{};
    HydBrakeCU_IFDefault = tHydBrakeControl_IF{};
    // A zero would read as a real target of 0 Nm, so both images get BRAKE_NOTSET in all eight
    // slots before they are copied into the record.
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        BrakeIFDefault.Trq_DriveSrc_trg[i] = HydBrakeCU_IFDefault.Trq_DriveSrc_trg[i] = BRAKE_NOTSET;
    vqbrake::setBrakeInterface(Brake, BrakeIFDefault);
    Brake.HydBrakeCU_IF = HydBrakeCU_IFDefault;
    Brake_Register_FMU();
    HydBrakeSys_Register_FMU();
    HydBrakeCtrl_Register_FMU();
    return 0;
}

int Brake_DeclQuants(void)
{
    DDefMeaning("brake pedal the brake gets, 0..1");
    DDefDouble(nullptr, "Brake.Pedal", "", &Brake.Pedal, DVA_None);
    DDefMeaning("park brake the brake gets, 0..1");
    DDefDouble(nullptr, "Brake.Park", "", &Brake.Park, DVA_None);
    int n = vehicleWheels();
    tDDefPrefix *p = DDefaultCreate("Brake.");
    char name[64];
    for (int i = 0; i < n; i++) {
        const char *pos = Vehicle_TireNo_Str(i);
        snprintf(name, sizeof name, "Trq_WB_%s", pos);
        DDefMeaning("torque of the wheel's service brake");
        DDefDouble(p, name, "Nm", &Brake.Trq_WB[i], DVA_None);
        snprintf(name, sizeof name, "Trq_PB_%s", pos);
        DDefMeaning("torque of the wheel's park brake");
        DDefDouble(p, name, "Nm", &Brake.Trq_PB[i], DVA_None);
        snprintf(name, sizeof name, "Trq_Reg_trg_%s", pos);
        DDefMeaning("regenerative brake torque the brake asks of the wheel's drive");
        DDefDouble(p, name, "Nm", &Brake.Trq_Reg_trg[i], DVA_None);
        snprintf(name, sizeof name, "Trq_%s_ext", pos);
        DDefMeaning("brake torque added to the wheel from outside");
        // An input that this file never computes: Brake_CalcPost adds it to the wheel's sum, and a
        // value written here stays in effect until it is changed or Brake_Delete zeroes it.
        DDefDouble(p, name, "Nm", &Brake.Trq_ext[i], DVA_VC);
        snprintf(name, sizeof name, "Trq_%s_tot", pos);
        DDefMeaning("brake torque on the wheel in all");
        DDefDouble(p, name, "Nm", &Brake.Trq_tot[i], DVA_None);
        DDefMeaning("regenerative brake torque the brake asks of the drive source with this number");
        snprintf(name, sizeof name, "Trq_DriveSrc_trg_%d", i);
        // The entry is kept because Brake_CalcPost needs it to pass the target through
        // DVA_HandlePrivateWrite.
        brake.DriveSrc_trg_Entry[i] =
            vqbrake::declaredEntry(DDefDouble(p, name, "Nm", &Brake.Trq_DriveSrc_trg[i], DVA_Private), p, name);
    }
    // Brake_CalcPost visits all eight slots and takes null as "not declared". With four wheels,
    // slots 4 to 7 are null and their values go on directly.
    for (int i = n; i < BRAKE_NWHEELS; i++)
        brake.DriveSrc_trg_Entry[i] = nullptr;
    DDefaultDelete(p);
    return 0;
}

int Brake_New(tInfos *vehicleInf)
{
    if (vehicleInf == nullptr)
        return -1;
    // Made first, so that it sees every parameter error of the brake's start, the kind's too.
    vqbrake::Params frame(vehicleInf);
    tInfos *inf = SimCore_GetParamHandle(vehicleInf, "Brake");
    if (inf == nullptr)
        return -1;
    // True when the brake has its own parameter file; this decides how the kind is parsed, which
    // key the kind is given and whether the file is marked for deletion.
    const bool separate = inf != vehicleInf;
    // Bound first, so that a brake file belongs to the registry whatever follows.
    InfoParam_Bind(InfoParam_Brake, inf);
    int version = 0;
    const char *parsed = separate ? SimCore_ParseExtFileIdent(inf, "Brake", -1, -1, &version)
                                  : SimCore_ParseKindKey(inf, "Brake", nullptr, -1, -1, &version);
    if (parsed == nullptr)
        return failNew(separate);
    const std::string kind = parsed;
    // The registry name carries the version only if it is not 0: "Hyd" with version 2 becomes "Hyd
    // 2", with version 0 it stays "Hyd".
    const std::string text = version != 0 ? kind + " " + std::to_string(version) : kind;
    const tModelDescr *descr = Model_Lookup(ModelClass_Brake, text.c_str());
    if (descr == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake", kind.c_str(), version);
        return failNew(separate);
    }

    // Done only after the lookup, so an unknown kind leaves the private record as it was. An
    // instance still held here would lose its pointer, so Brake_Delete must have run before.
    brake = tBrake_Priv{};
    const int n = vehicleWheels();
    // The neutral factor, for wheels the optional table gives no value for.
    for (double &a : brake.Amplify)
        a = 1.0;
    frame.tableOpt("Brake.Torque.Amplify", brake.Amplify, n, 1, nullptr);

    brake.CfgIF.VehicleClassId = SimCore.VhclClass;
    brake.CfgIF.nWheels = n;
    Brake.CfgIF = &brake.CfgIF;

    const tModelOpsStd &ops = descr->Std;
    brake.New = reinterpret_cast<tBrake_NewFunc>(ops.New);
    if (brake.New != nullptr) {
        // A kind without a New operation is valid and runs with a null instance; a null result
        // from an existing New fails the start.
        brake.Inst = brake.New(inf, &brake.CfgIF, separate ? "FileIdent" : "Brake.Kind");
        if (brake.Inst == nullptr)
            return failNew(separate);
        InfoParam_GetModelDescr(InfoParam_Brake, const_cast<tModelDescr *>(descr), brake.Inst);
    }
    // Set only once creation has succeeded, so after a failed New the step has no kind to call and
    // Brake_Delete no instance to free.
    brake.Calc = reinterpret_cast<tBrake_CalcFunc>(ops.Calc);
    brake.Delete = reinterpret_cast<tBrake_DeleteFunc>(ops.Delete);
    brake.DeclQuants = reinterpret_cast<tBrake_DeclQuantsFunc>(ops.DeclQuants);
    if (brake.DeclQuants != nullptr)
        brake.DeclQuants(brake.Inst);
    Brake_DeclQuants();
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_Brake);
    // A parameter error fails the start even though the instance exists by now; it stays in
    // `brake.Inst` until Brake_Delete frees it.
    return frame.failed() ? -1 : 0;
}

int Brake_CalcPre(void)
{
    // In this state the kind sees a released pedal, whatever demand was written to the record.
    if (SimCore.State == SCState_StartSim)
        Brake.Pedal = 0;
    Brake.T_env = Env.Temperature;
    const int n = vehicleWheels();
    for (int i = 0; i < n; i++) {
        const tVhclWheel *w = Vehicle.Wheel[i];
        if (w == nullptr)
            continue;
        Brake.Trq_Reg_max[i] = w->Trq_BrakeReg_max;
        Brake.Trq_Reg[i] = w->Trq_BrakeReg;
    }
    return 0;
}

int Brake_Calc(double dt)
{
    Brake_CalcPre();
    int rv = 0;
    // A failing kind does not end the step: Brake_CalcPost still passes the record's torques on to
    // the vehicle, and -1 is returned afterwards.
    if (brake.Calc != nullptr && brake.Calc(brake.Inst, &Brake, dt) < 0)
        rv = -1;
    Brake_CalcPost(dt);
    return rv;
}

int Brake_CalcPost(double)
{
    const int n = vehicleWheels();
    for (int i = 0; i < n; i++) {
        // The factor scales the outside torque too: 800 + 200 + 50 Nm with a factor of 1.1 gives
        // 1155 Nm.
        double sum = Brake.Trq_WB[i] + Brake.Trq_PB[i] + Brake.Trq_ext[i];
        if (!BrakeDisabled)
            sum *= brake.Amplify[i];
        Brake.Trq_tot[i] = sum;
        if (tVhclWheel *w = Vehicle.Wheel[i]) {
            w->Trq_Brake = sum;
            w->Trq_BrakeReg_trg = Brake.Trq_Reg_trg[i];
        }
    }
    // Runs over all eight drive sources, independent of the wheel count. The value returned by the
    // private write goes to the vehicle only; the record keeps what the kind wrote.
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        double value = Brake.Trq_DriveSrc_trg[i];
        if (brake.DriveSrc_trg_Entry[i] != nullptr)
            value = DVA_HandlePrivateWrite(brake.DriveSrc_trg_Entry[i], value);
        Vehicle.Trq_DriveSrc_trg[i] = value;
    }
    return 0;
}

void Brake_Delete(void)
{
    brake.New = nullptr;
    brake.Calc = nullptr;
    brake.DeclQuants = nullptr;
    // Clearing `Inst` below makes a second call harmless to the kind, as its Delete runs only for
    // an instance that is still held.
    if (brake.Inst != nullptr && brake.Delete != nullptr)
        brake.Delete(brake.Inst);
    brake.Delete = nullptr;
    brake.Inst = nullptr;
    vqbrake::setBrakeInterface(Brake, BrakeIFDefault);
    Brake.HydBrakeCU_IF = HydBrakeCU_IFDefault;
    // This part and the two torque arrays below lie behind the interface image, so they have to be
    // reset on their own.
    Brake.HydBrakeSys_IF = tHydBrakeSystem_IF{};
    for (int i = 0; i < BRAKE_NWHEELS; i++)
        Brake.Trq_tot[i] = Brake.Trq_ext[i] = 0;
}

void Brake_Cleanup(void) {}

} // extern "C"
