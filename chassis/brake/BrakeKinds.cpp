// BrakeKinds.cpp — the built-in brake kinds: "Dummy", which leaves every output to others, and
// "Hyd", a hydraulic brake of a control unit and a hydraulic system, each a kind of its own class,
// stepped control unit first and moving the values between the three interfaces of the record.
#include "BrakeHyd.h"
#include "BrakePriv.h"

#include "DataDict.h"
#include "ExtInpRecord.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using vqbrake::SubModel;

// ---- Dummy ----------------------------------------------------------------------------------------

int dummyPlaceholder;

// Hands out the address of one static int, shared by each Dummy instance. The address only serves
// as a non-null result, since null means failure here; nothing is allocated, which is why the kind
// registers without a delete function.
void *dummyNew(tInfos *inf, tBrake_CfgIF *, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_Brake, kindKey, -1, -1, &version) == nullptr)
        return nullptr;
    return &dummyPlaceholder;
}

// Reports success without touching the brake record, so whatever torques others wrote there stay
// as they are.
int dummyCalc(void *, tBrakeIF *, double)
{
    return 0;
}

// ---- Hyd ------------------------------------------------------------------------------------------

struct HydInst {
    // Both entries are filled in by hydDeclQuants and used by hydCalc in each step to pass the two
    // values through the data dictionary.
    tDDictEntry *usePMCInputEntry = nullptr;
    tDDictEntry *pMCInEntry = nullptr;
    // Created before ctrl, because the control unit starts from a copy of the system's
    // configuration.
    SubModel *sys = nullptr;
    SubModel *ctrl = nullptr;
    // Not owned: deleteHyd leaves the record alone, and only the two interface parts inside it get
    // their back pointers cleared.
    tBrakeIF *rec = nullptr; // the record of the braked vehicle
};

// Takes the pointer by reference and nulls it, so a second call does nothing. It also handles a
// record whose creation stopped halfway: without an instance or a delete function that call is
// skipped, and the back pointer and the record are still cleaned up. The model's own delete has to
// run first, while the record still exists.
void deleteSubModel(SubModel *&m)
{
    if (m == nullptr)
        return;
    auto del = Model_Op<tHydBrake_DeleteFunc>(m->Op[vqbrake::Op_Delete]);
    if (m->Inst != nullptr && del != nullptr)
        del(m->Inst);
    // The interface part must not point at a freed record.
    if (m->IF != nullptr)
        *static_cast<void **>(m->IF) = nullptr;
    delete m;
    m = nullptr;
}

// Also the failure path of hydNew, where one or both sub-models may still be null.
void deleteHyd(HydInst *h)
{
    deleteSubModel(h->sys);
    deleteSubModel(h->ctrl);
    delete h;
}

// Where a sub-model's parameters are: the brake parameters themselves or a file of its own.
struct SubChoice {
    tInfos *inf = nullptr;
    // True when the handle found for the prefix differs from that of the brake parameters. It
    // decides how the kind is parsed, which key name the model gets and whether release does
    // anything.
    bool separate = false;
    std::string kind;
    int version = 0;
    int fileId = 0;
    // The returned text may point into keyKind, so it is valid only while this SubChoice lives and
    // keyKind is unchanged.
    const char *keyName() const { return separate ? "FileIdent" : keyKind.c_str(); }
    std::string keyKind; // "<prefix>.Kind"
    // Version 0 stands for no version given: "HydBasic" with version 1 gives "HydBasic 1", with
    // version 0 just "HydBasic".
    std::string lookupText() const { return version != 0 ? kind + " " + std::to_string(version) : kind; }
    // Marks only a separate file for deletion. Parameters shared with the brake are left alone, as
    // they are not the sub-model's to give up. After a successful chooseSub, each way out has to
    // pass through here once, either in createSub or in the caller.
    void release() const
    {
        if (separate)
            InfoParam_MarkForDeletion(fileId);
    }
};

// The parameter handle of a sub-model, its kind and the binding of its file id.
bool chooseSub(tInfos *inf, const char *prefix, const char *className, const char *defKind, int fileId, SubChoice &c)
{
    c.fileId = fileId;
    c.keyKind = std::string(prefix) + ".Kind";
    c.inf = inf != nullptr ? SimCore_GetParamHandle(inf, prefix) : nullptr;
    if (c.inf == nullptr)
        return false;
    c.separate = c.inf != inf;
    // Bound first, so that a file of its own belongs to the registry whatever follows.
    InfoParam_Bind(fileId, c.inf);
    const char *kind = c.separate ? SimCore_ParseExtFileIdent(c.inf, className, -1, -1, &c.version)
                                  : SimCore_ParseKindKey(c.inf, prefix, defKind, -1, -1, &c.version);
    if (kind == nullptr) {
        // On failure the file is already released here, so the caller must not call release again.
        c.release();
        return false;
    }
    c.kind = kind;
    // The kind confirms its key itself, so a default kind is written in where none was given.
    if (!c.separate && defKind != nullptr)
        iSetStrOpt(c.inf, c.keyKind.c_str(), defKind);
    return true;
}

// Creates the kind on its record. False after releasing the file; the caller deletes the record.
bool createSub(SubModel &m, const SubChoice &c)
{
    // The creation function is optional. A kind without one keeps no instance from here, and its
    // other functions are called with the Inst the record already holds.
    auto newFunc = Model_Op<tHydBrake_NewFunc>(m.Op[vqbrake::Op_New]);
    if (newFunc != nullptr) {
        m.Inst = newFunc(c.inf, &m.CfgIF, c.keyName());
        if (m.Inst == nullptr || m.Op[vqbrake::Op_Delete] == nullptr) {
            c.release();
            return false;
        }
        // Done before the release below, while the file id is still in use.
        InfoParam_GetModelDescr(c.fileId, const_cast<tModelDescr *>(m.Descr), m.Inst);
    }
    // hydCalc calls this slot without testing it, so a kind lacking it must be turned away here.
    if (m.Op[vqbrake::Op_Calc] == nullptr) {
        c.release();
        return false;
    }
    if (auto decl = Model_Op<tHydBrake_DeclQuantsFunc>(m.Op[vqbrake::Op_DeclQuants]))
        decl(m.Inst);
    // Released on success too: a separate parameter file serves only the creation and is not kept
    // for the simulation steps.
    c.release();
    return true;
}

// Links record and interface part both ways. The write through void ** requires that the part
// begins with a pointer member, since its first bytes are overwritten with the address of the
// record; deleteSubModel resets the same place.
SubModel *newSubModel(const tModelDescr *d, void *part)
{
    auto *m = new SubModel{};
    m->IF = part;
    *static_cast<void **>(part) = m;
    m->VersionId = d->VersionId;
    m->CompatVersionId = d->CompatVersionId;
    for (int s = 0; s < 8; s++)
        m->Op[s] = d->Slot[s];
    m->Descr = d;
    return m;
}

void *hydNew(tInfos *inf, tBrake_CfgIF *brakeCfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_Brake, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    auto *h = new HydInst{};
    // Captures the pointer h itself, so it deletes whatever sub-models have been attached by the
    // time it is called.
    auto fail = [h]() -> void * {
        deleteHyd(h);
        return nullptr;
    };
    const int classId = brakeCfg->VehicleClassId;
    // These ids hold for every class other than the two trailer classes tested below.
    int sysId = InfoParam_BrakeSystem, ctrlId = InfoParam_BrakeControl;
    if (classId == VhclClass_Trailer) {
        sysId = InfoParam_TrBrakeSystem;
        ctrlId = InfoParam_TrBrakeControl;
    } else if (classId == VhclClass_Trailer2) {
        sysId = InfoParam_Tr2BrakeSystem;
        ctrlId = InfoParam_Tr2BrakeControl;
    }

    SubChoice sc;
    if (!chooseSub(inf, "Brake.System", "HydBrakeSystem", nullptr, sysId, sc))
        return fail();
    // Vehicle classes above the truck get the trailer variant under the same parameter name. The
    // version is kept, so "PresDistrib" with version 1 is looked up as "TrPresDistrib 1".
    if (classId > VhclClass_Truck && sc.kind == "PresDistrib")
        sc.kind = "TrPresDistrib";
    const tModelDescr *sd = Model_Lookup2(ModelClass_HydBrakeSystem, sc.lookupText().c_str(), nullptr);
    if (sd == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake.System", sc.kind.c_str(), sc.version);
        // createSub has not been reached yet, so the file must be released here before leaving.
        sc.release();
        return fail();
    }
    h->rec = vqbrake::recordOfVehicleClass(classId);
    h->sys = newSubModel(sd, &h->rec->HydBrakeSys_IF);
    if (h->sys->Op[vqbrake::Op_New] != nullptr) {
        tHydBrake_CfgIF &c = h->sys->CfgIF;
        c.BrakeKind = BrakeKind_Hyd;
        c.nWheels = brakeCfg->nWheels;
        c.VehicleClassId = classId;
        c.KindName = "Hyd";
    }
    if (!createSub(*h->sys, sc))
        return fail();

    SubChoice cc;
    if (!chooseSub(inf, "Brake.Control", "HydBrakeControl", "HydBasic 1", ctrlId, cc))
        return fail();
    const tModelDescr *cd = Model_Lookup(ModelClass_HydBrakeControl, cc.lookupText().c_str());
    if (cd == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "Brake.Control", cc.kind.c_str(), cc.version);
        cc.release();
        return fail();
    }
    h->ctrl = newSubModel(cd, &h->rec->HydBrakeCU_IF);
    // Copied after the system's creation, which was given this configuration by non-const pointer,
    // so anything the system wrote into it reaches the control unit as well.
    if (h->ctrl->Op[vqbrake::Op_New] != nullptr)
        h->ctrl->CfgIF = h->sys->CfgIF;
    if (!createSub(*h->ctrl, cc))
        return fail();

    // Tested only now because the control unit's creation function also gets the configuration and
    // may change the brake kind in it.
    if (h->ctrl->CfgIF.BrakeKind != BrakeKind_Hyd) {
        LogErrF(EC_Init, "%s: Controlmodel must be of type 'HydBrake'", "Brake Hyd");
        return fail();
    }
    tHydBrakeControl_IF &cu = h->rec->HydBrakeCU_IF;
    // Start values for all wheel slots; from the first step on, hydCalc overwrites those of the
    // wheels in use with the values of the brake record.
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        cu.Trq_Reg_max[i] = 1000000.0;
        cu.Trq_Reg[i] = 0;
    }
    return h;
}

// Runs f for every wheel. The usual four wheels go through a loop of fixed count: its copies stay
// a few moves, where the run-time count makes each copy loop a call of memmove.
template <class F> void forWheels(int n, F f)
{
    if (n == 4)
        for (int i = 0; i < 4; i++)
            f(i);
    else
        for (int i = 0; i < n; i++)
            f(i);
}

// Copies inputs to the control unit, runs it, passes its commands to the system, runs that and
// then copies the torques out. If either model returns a negative value the step ends with -1
// before the final copy, so the brake record keeps its previous torques.
int hydCalc(void *instance, tBrakeIF *IF, double dt)
{
    auto *h = static_cast<HydInst *>(instance);
    tHydBrakeControl_IF &cu = IF->HydBrakeCU_IF;
    tHydBrakeSystem_IF &sys = IF->HydBrakeSys_IF;
    const int n = vqbrake::wheelCount(h->sys->CfgIF.nWheels);

    cu.Pedal = IF->Pedal;
    cu.Park = IF->Park;
    cu.T_env = IF->T_env;
    forWheels(n, [&](int i) {
        cu.Trq_Reg_max[i] = IF->Trq_Reg_max[i];
        cu.Trq_Reg[i] = IF->Trq_Reg[i];
    });
    // The control unit sees the system's outputs of the previous cycle.
    cu.Rel_SW = sys.Rel_SW;
    cu.pMC = sys.pMC;
    cu.PuRetVolt = sys.PuRetVolt;
    cu.PedFrc = sys.PedFrc;
    cu.PedTravel = sys.PedTravel;
    cu.PistTravel = sys.PistTravel;
    cu.DiaphTravel = sys.DiaphTravel;
    forWheels(n, [&](int i) {
        cu.Trq_WB[i] = sys.Trq_WB[i];
        cu.pWB[i] = sys.pWB[i];
        cu.Trq_PB[i] = sys.Trq_PB[i];
    });
    for (int k = 0; k < 13; k++)
        cu.Aux[k] = sys.Aux[k];
    if (Model_Op<tHydBrakeCtrl_CalcFunc>(h->ctrl->Op[vqbrake::Op_Calc])(h->ctrl->Inst, &cu, dt) < 0)
        return -1;

    // Pedal and park come from the control unit's interface, not from the brake record, so a
    // control unit that changes them there also changes what the hydraulics see. The ambient
    // temperature bypasses it.
    sys.Pedal = cu.Pedal;
    sys.Park = cu.Park;
    sys.PumpCtrl = cu.PumpCtrl;
    sys.BooSignal = cu.BooSignal;
    for (int k = 0; k < BrakeValve_Count; k++)
        sys.Valve[k] = cu.Valve[k];
    sys.T_env = IF->T_env;
    // Cleared after the control unit has read the last values, so a system that does not write
    // park brake torques yields zero instead of old ones.
    forWheels(n, [&](int i) { sys.Trq_PB[i] = 0; });
    // The external pressure applies only up to the truck class; trailers do not take it.
    if (ExtInp_IF.pMC.Active && h->sys->CfgIF.VehicleClassId <= VhclClass_Truck) {
        sys.Use_pMCInput = 1;
        sys.pMC_in = ExtInp_IF.pMC.Value;
    }
    // Comes after the external input, so the values returned here are the ones the system uses. In
    // HydESP a nonzero flag makes the larger of booster and given pressure win: with 20 bar from
    // the booster, a given 50 bar yields 50, a given 10 bar yields 20.
    sys.Use_pMCInput = (int)DVA_HandlePrivateWrite(h->usePMCInputEntry, sys.Use_pMCInput);
    sys.pMC_in = DVA_HandlePrivateWrite(h->pMCInEntry, sys.pMC_in);
    if (Model_Op<tHydBrakeSys_CalcFunc>(h->sys->Op[vqbrake::Op_Calc])(h->sys->Inst, &sys, dt) < 0)
        return -1;

    forWheels(n, [&](int i) {
        IF->Trq_Reg_trg[i] = cu.Trq_Reg_trg[i];
        IF->Trq_DriveSrc_trg[i] = cu.Trq_DriveSrc_trg[i];
        IF->Trq_WB[i] = sys.Trq_WB[i];
        IF->Trq_PB[i] = sys.Trq_PB[i];
    });
    return 0;
}

void hydDelete(void *instance)
{
    if (instance != nullptr)
        deleteHyd(static_cast<HydInst *>(instance));
}

// Registers addresses inside the vehicle's brake record, not in the instance. Each DDefMeaning
// call precedes the definition it describes, so the pairs must stay together.
void hydDeclQuants(void *instance)
{
    if (instance == nullptr)
        return;
    auto *h = static_cast<HydInst *>(instance);
    tHydBrakeControl_IF &cu = h->rec->HydBrakeCU_IF;
    tHydBrakeSystem_IF &sys = h->rec->HydBrakeSys_IF;
    tDDefPrefix *p = DDefaultCreate("%sBrake.Hyd.", vqbrake::vehiclePrefix(h->sys->CfgIF.VehicleClassId));
    DDefMeaning("brake pedal the brake's control unit gets, 0..1");
    DDefDouble(p, "CU.Pedal", "", &cu.Pedal, DVA_None);
    DDefMeaning("park brake the brake's control unit gets, 0..1");
    DDefDouble(p, "CU.Park", "", &cu.Park, DVA_None);
    // The order must follow the valve index, because name k is bound to cu.Valve[k]: four inlets,
    // four outlets, then two PV and two SV valves.
    static const char *const valveNames[] = {"CU.Valve_In_FL",  "CU.Valve_In_FR",  "CU.Valve_In_RL",  "CU.Valve_In_RR",
                                             "CU.Valve_Out_FL", "CU.Valve_Out_FR", "CU.Valve_Out_RL", "CU.Valve_Out_RR",
                                             "CU.Valve_PV_0",   "CU.Valve_PV_1",   "CU.Valve_SV_0",   "CU.Valve_SV_1"};
    // Commands are writable, so that they can come from outside when the control unit leaves them.
    static const char *const valveMeanings[] = {
        "inlet valve of the wheel's brake circuit (control unit command, 0 open .. 1 closed)",
        "outlet valve of the wheel's brake circuit (control unit command, 0 closed .. 1 open)",
        "pilot valve of the brake circuit (control unit command)",
        "switch-over valve of the brake circuit (control unit command)"};
    for (int k = 0; k < 12; k++) {
        // Picks the meaning by index range; k = 5 is CU.Valve_Out_FR with the outlet text, k = 9
        // is CU.Valve_PV_1 with the pilot valve text.
        DDefMeaning(valveMeanings[k < 4 ? 0 : k < 8 ? 1 : k < 10 ? 2 : 3]);
        DDefDouble(p, valveNames[k], "", &cu.Valve[k], DVA_VC);
    }
    DDefMeaning("pump command of the brake's control unit, 0..1");
    DDefDouble(p, "CU.PumpCtrl", "", &cu.PumpCtrl, DVA_VC);
    DDefMeaning("booster command of the brake's control unit, 0..1");
    DDefDouble(p, "CU.BooSignal", "", &cu.BooSignal, DVA_VC);
    DDefMeaning("1 while the booster's release switch is closed (pedal released)");
    DDefStates(DDefInt(p, "Sys.Rel_SW", "", &sys.Rel_SW, DVA_None), 2, 0);
    DDefMeaning("voltage of the return pump's motor");
    DDefDouble(p, "Sys.PuRetVolt", "V", &sys.PuRetVolt, DVA_None);
    DDefMeaning("force on the brake pedal");
    DDefDouble(p, "Sys.PedFrc", "N", &sys.PedFrc, DVA_None);
    DDefMeaning("travel of the brake pedal");
    DDefDouble(p, "Sys.PedTravel", "m", &sys.PedTravel, DVA_None);
    DDefMeaning("travel of the master cylinder's piston");
    DDefDouble(p, "Sys.PistTravel", "m", &sys.PistTravel, DVA_None);
    DDefMeaning("travel of the booster's diaphragm");
    DDefDouble(p, "Sys.DiaphTravel", "m", &sys.DiaphTravel, DVA_None);
    DDefMeaning("1 while the master cylinder pressure comes from Sys.pMC_in instead of the pedal");
    h->usePMCInputEntry = vqbrake::declaredEntry(
        DDefStates(DDefInt(p, "Sys.Use_pMCInput", "", &sys.Use_pMCInput, DVA_Private), 2, 0), p, "Sys.Use_pMCInput");
    DDefMeaning("master cylinder pressure given from outside");
    h->pMCInEntry =
        vqbrake::declaredEntry(DDefDouble(p, "Sys.pMC_in", "bar", &sys.pMC_in, DVA_Private), p, "Sys.pMC_in");
    DDefMeaning("master cylinder pressure");
    DDefDouble(p, "Sys.pMC", "bar", &sys.pMC, DVA_None);
    const int n = vqbrake::wheelCount(h->sys->CfgIF.nWheels);
    char name[32];
    for (int i = 0; i < n; i++) {
        // The fixed part takes 8 of the 32 characters and the terminator one, which leaves 23 for
        // the wheel name; snprintf cuts off anything longer.
        snprintf(name, sizeof name, "Sys.pWB_%s", vqbrake::wheelName(h->sys->CfgIF.VehicleClassId, i));
        DDefMeaning("brake pressure at the wheel's brake");
        DDefDouble(p, name, "bar", &sys.pWB[i], DVA_None);
    }
    DDefaultDelete(p);
}

} // namespace

extern "C" {

int Brake_Register_Dummy(void)
{
    // The functions are stored under one general pointer type and must be cast back to their real
    // signature before a call, as Model_Op does for the sub-models. The two null slots are delete
    // and quantity declaration.
    return vqbrake::registerKind(ModelClass_Brake, "Dummy", 1, 1, reinterpret_cast<tModelOp>(dummyNew),
                                 reinterpret_cast<tModelOp>(dummyCalc), nullptr, nullptr);
}

int Brake_Register_Hyd(void)
{
    return vqbrake::registerKind(ModelClass_Brake, "Hyd", 1, 1, reinterpret_cast<tModelOp>(hydNew),
                                 reinterpret_cast<tModelOp>(hydCalc), reinterpret_cast<tModelOp>(hydDelete),
                                 reinterpret_cast<tModelOp>(hydDeclQuants));
}

// Reads an optional static torque table per wheel into cfg. A wheel without a table keeps the
// entry it had, and the maps created are not freed here but stay reachable through cfg.
int HydBrakeSystem_GetCfgOutIF(tInfos *inf, tHydBrake_CfgIF *cfg, const char *name)
{
    vqbrake::Params params(inf);
    char key[64];
    std::vector<double> t;
    for (int i = 0; i < BRAKE_NWHEELS; i++) {
        snprintf(key, sizeof key, "Brake.System.Wheel.%i.Trq_stat", i);
        int rows = 0;
        if (!params.tableOpt2(key, 2, t, rows))
            continue;
        // The table arrives column by column: with 3 rows, t holds 6 values, the first 3 being x
        // and the last 3 y.
        std::vector<float> x(t.begin(), t.begin() + rows), y(t.begin() + rows, t.end());
        tLinMap *map = LMInit(x.data(), y.data(), rows, 0);
        if (map == nullptr) {
            std::string label = std::string("Brake.System ") + (name != nullptr ? name : "");
            LogErrF(EC_Init, "%s: Can't initalize static brake torque map for Tire %i '%s'", label.c_str(), i, key);
            return -1;
        }
        cfg->Trq_stat[i] = map;
    }
    // Faults are judged after the loop, so trouble in reading one wheel's table does not by itself
    // keep the later wheels from being read.
    return params.faults() > 0 ? -1 : 0;
}

} // extern "C"
