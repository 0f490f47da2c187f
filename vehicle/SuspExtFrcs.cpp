// SuspExtFrcs.cpp — the slot of external suspension forces of a vehicle unit and its two built-in
// kinds: "Dummy", which adds no force, and "SuspComponent", which hands each element kind (spring,
// damper, buffer, stabilizer) to a sub-model of its own class. Every slot gets an instance of its
// own, so a car and a trailer can use the same kind at once.
#include "SuspExtFrcs.h"
#include "VehiclePriv.h"

#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

tSuspExt Susp_Ext;
tSuspExt TrSusp_Ext;
tSuspExt Tr2Susp_Ext;

namespace {

using vq::vehicle::ComponentParams;

int extFrcsFileId(int vehicleClassId)
{
    return vehicleClassId == 4   ? InfoParam_TrSuspExtFrcs
           : vehicleClassId == 5 ? InfoParam_Tr2SuspExtFrcs
                                 : InfoParam_SuspExtFrcs;
}

// ---- kind "Dummy" ------------------------------------------------------------------------------
struct DummyInstance {
    int unused;
};

void *dummyNew(tInfos *inf, tSuspExtFrcs_CfgIF *, const char *key)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_SuspExtFrcs, key, 1, 1, &version) == nullptr)
        return nullptr;
    return calloc(1, sizeof(DummyInstance));
}

int dummyCalc(void *, tSuspExtFrcs_IF *, double)
{
    return 0;
}

void dummyDelete(void *inst)
{
    free(inst);
}

void dummyDeclQuants(void *) {}

// ---- kind "SuspComponent" ----------------------------------------------------------------------
struct SubModel {
    SubModel(const char *p, int c) : prefix(p), modelClass(c) {}
    const char *prefix; // "SuspExtFrcs.Spring" ...
    int modelClass;
    int VersionId = 0, CompatVersionId = 0;
    tSuspEFNewFunc New = nullptr;
    tSuspEFCalcFunc Calc = nullptr;
    tSuspExtFrcsDeleteFunc Delete = nullptr;
    tSuspExtFrcsDeclQuantsFunc DeclQuants = nullptr;
    tModelOp Op5 = nullptr, Op6 = nullptr, Op7 = nullptr, Op8 = nullptr;
    void *MP = nullptr;
    tSuspEF_IF IF{};
    ComponentParams params; // a separate file stays with the sub-model
};

enum { Spring = 0, Damper, Buffer, Stabi };

struct SuspComponent {
    SubModel sub[4] = {{"SuspExtFrcs.Spring", ModelClass_SuspEF_Spring},
                       {"SuspExtFrcs.Damper", ModelClass_SuspEF_Damper},
                       {"SuspExtFrcs.Buffer", ModelClass_SuspEF_Buffer},
                       {"SuspExtFrcs.Stabi", ModelClass_SuspEF_Stabi}};
};

void componentDelete(void *inst)
{
    auto *c = static_cast<SuspComponent *>(inst);
    if (c == nullptr)
        return;
    for (SubModel &s : c->sub) {
        if (s.MP != nullptr && s.Delete != nullptr)
            s.Delete(s.MP);
        vq::vehicle::releaseComponentParams(s.params, -1);
    }
    delete c;
}

// Creates one sub-model; false on failure (logged by the parser or here).
bool createSubModel(SubModel &s, tSuspExtFrcs_CfgIF *cfg)
{
    int version = 0;
    const char *k = s.params.separate ? SimCore_ParseExtFileIdent(s.params.inf, Model_Class2Str((unsigned)s.modelClass),
                                                                  -1, -1, &version)
                                      : SimCore_ParseKindKey(s.params.inf, s.prefix, "NotUsed", -1, -1, &version);
    if (k == nullptr)
        return false;
    const std::string kind = k;
    if (kind == "NotUsed")
        return true;
    const tModelDescr *d = Model_Lookup(s.modelClass, kind.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", s.prefix, kind.c_str(), version);
        return false;
    }
    vq::vehicle::takeOperations(s, *d);
    if (s.New == nullptr || s.Calc == nullptr || s.Delete == nullptr)
        return false;
    const std::string key = s.params.separate ? "FileIdent" : std::string(s.prefix) + ".Kind";
    s.MP = s.New(s.params.inf, cfg, key.c_str());
    if (s.MP == nullptr)
        return false;
    if (s.DeclQuants != nullptr)
        s.DeclQuants(s.MP);
    return true;
}

void *componentNew(tInfos *inf, tSuspExtFrcs_CfgIF *cfg, const char *key)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_SuspExtFrcs, key, 0, 1, &version) == nullptr)
        return nullptr;
    auto *c = new (std::nothrow) SuspComponent{};
    if (c == nullptr)
        return nullptr;
    static const int readOrder[] = {Spring, Damper, Stabi, Buffer};
    for (int i : readOrder) {
        if (!vq::vehicle::getComponentParams(inf, c->sub[i].prefix, c->sub[i].params)) {
            componentDelete(c);
            return nullptr;
        }
    }
    for (SubModel &s : c->sub) {
        if (!createSubModel(s, cfg)) {
            componentDelete(c);
            return nullptr;
        }
    }
    return c;
}

int componentCalc(void *inst, tSuspExtFrcs_IF *IF, double dt)
{
    auto *c = static_cast<SuspComponent *>(inst);
    struct Element {
        const double *l, *v;
        double *frc;
    };
    const Element elements[4] = {{IF->lSpring, IF->vSpring, IF->FrcSpring},
                                 {IF->lDamp, IF->vDamp, IF->FrcDamp},
                                 {IF->lBuf, IF->vBuf, IF->FrcBuf},
                                 {IF->lStabi, IF->vStabi, IF->FrcStabi}};
    for (int i = 0; i < 4; i++) {
        SubModel &s = c->sub[i];
        if (s.MP == nullptr)
            continue;
        memcpy(s.IF.l, elements[i].l, sizeof s.IF.l);
        memcpy(s.IF.v, elements[i].v, sizeof s.IF.v);
        s.Calc(s.MP, &s.IF, dt);
        memcpy(elements[i].frc, s.IF.Frc, sizeof s.IF.Frc);
    }
    return 0;
}

int registerKind(const char *name, int lowest, tSuspExtFrcsNewFunc newFunc, tSuspExtFrcsCalcFunc calc,
                 tSuspExtFrcsDeleteFunc del, tSuspExtFrcsDeclQuantsFunc declQuants)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = lowest;
    d.Std.New = reinterpret_cast<tModelOp>(newFunc);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.DeclQuants = reinterpret_cast<tModelOp>(declQuants);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspExtFrcs, name, &d);
}

} // namespace

extern "C" {

void SuspExtFrcs_Init(tSuspExtFrcs *slot)
{
    if (slot != nullptr)
        memset(slot, 0, sizeof *slot);
}

int SuspExtFrcs_New(tInfos *vhcl, tSuspExtFrcs *slot, int VehicleClassId, int nWheels)
{
    const int fileId = extFrcsFileId(VehicleClassId);
    if (vhcl == nullptr || slot == nullptr)
        return -1;
    SuspExtFrcs_Init(slot);
    ComponentParams params;
    if (!vq::vehicle::getComponentParams(vhcl, "SuspExtFrcs", params))
        return -1;
    int version = 0;
    const char *k = params.separate ? SimCore_ParseExtFileIdent(params.inf, "SuspExtFrcs", -1, -1, &version)
                                    : SimCore_ParseKindKey(vhcl, "SuspExtFrcs", "__NO_MODEL__", -1, -1, &version);
    if (k == nullptr) {
        vq::vehicle::releaseComponentParams(params, fileId);
        return -1;
    }
    const std::string kind = k;
    vq::vehicle::bindComponentParams(params, fileId);
    if (kind == "__NO_MODEL__") {
        vq::vehicle::releaseComponentParams(params, fileId);
        return 0;
    }
    const LogErrorScope scope;
    const tModelDescr *d = Model_Lookup(ModelClass_SuspExtFrcs, kind.c_str());
    if (d == nullptr) {
        LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", "SuspExtFrcs", kind.c_str(), version);
        vq::vehicle::releaseComponentParams(params, fileId);
        return -1;
    }
    slot->InUse = 1;
    vq::vehicle::takeOperations(*slot, *d);
    if (slot->New != nullptr) {
        tSuspExtFrcs_CfgIF cfg{VehicleClassId, nWheels};
        slot->MP = slot->New(params.inf, &cfg, params.separate ? "FileIdent" : "SuspExtFrcs.Kind");
        if (slot->MP == nullptr) {
            vq::vehicle::releaseComponentParams(params, fileId);
            return -1;
        }
        InfoParam_GetModelDescr(fileId, const_cast<tModelDescr *>(d), slot->MP);
    }
    if (slot->DeclQuants != nullptr)
        slot->DeclQuants(slot->MP);
    vq::vehicle::releaseComponentParams(params, fileId);
    return scope.logged() == 0 ? 0 : -1;
}

int SuspExtFrcs_Calc(tSuspExtFrcs *slot, double dt)
{
    if (slot->Calc == nullptr)
        return 0;
    return slot->Calc(slot->MP, &slot->IF, dt) < 0 ? -1 : 0;
}

void SuspExtFrcs_Delete(tSuspExtFrcs *slot)
{
    if (slot == nullptr)
        return;
    if (slot->MP != nullptr && slot->Delete != nullptr)
        slot->Delete(slot->MP);
    slot->MP = nullptr;
    SuspExtFrcs_Init(slot);
}

void SuspExtFrcs_Cleanup(tSuspExtFrcs *) {}

int SuspExtFrcs_Register_Dummy(void)
{
    return registerKind("Dummy", 1, dummyNew, dummyCalc, dummyDelete, dummyDeclQuants);
}

int SuspExtFrcs_Register_SuspComponent(void)
{
    return registerKind("SuspComponent", 0, componentNew, componentCalc, componentDelete, nullptr);
}

} // extern "C"
