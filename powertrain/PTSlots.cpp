// PTSlots.cpp — the steps of the component slot protocol that every powertrain class shares:
// finding a component's parameters and kind, handing a separate file back to the registry, the
// unknown-kind message and the registration of built-in kinds.
#include "PTPriv.h"

#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

namespace pt {

bool chooseKind(const SlotSpec &spec, tInfos *vehicleInf, KindChoice &choice)
{
    choice = KindChoice{};
    if (vehicleInf == nullptr)
        return false;
    choice.inf = SimCore_GetParamHandle(vehicleInf, spec.prefix);
    if (choice.inf == nullptr)
        return false;
    choice.separate = choice.inf != vehicleInf;
    const char *kind;
    if (choice.separate) {
        choice.keyName = "FileIdent";
        kind =
            SimCore_ParseExtFileIdent(choice.inf, Model_Class2Str((unsigned)spec.modelClass), -1, -1, &choice.version);
    } else {
        choice.keyName = std::string(spec.prefix) + ".Kind";
        kind = SimCore_ParseKindKey(choice.inf, spec.prefix, spec.defKind, -1, -1, &choice.version);
        // The kind confirms its key itself; a default kind is written in, so it finds one.
        if (kind != nullptr && spec.defKind != nullptr)
            iSetStrOpt(choice.inf, choice.keyName.c_str(), spec.defKind);
    }
    if (kind == nullptr)
        return false;
    choice.kind = kind;
    return true;
}

void releaseSeparate(const SlotSpec &spec, const KindChoice &choice)
{
    if (!choice.separate || choice.inf == nullptr)
        return;
    if (InfoParam_GetInf(spec.fileId) != choice.inf)
        InfoParam_Bind(spec.fileId, choice.inf);
    InfoParam_MarkForDeletion(spec.fileId);
}

void logUnknownKind(const char *prefix, const KindChoice &choice)
{
    LogErrF(EC_Init, "%s: Unknown kind '%s', version %d", prefix, choice.kind.c_str(), choice.version);
}

const tModelDescr *findKind(const SlotSpec &spec, tInfos *vehicleInf, KindChoice &choice)
{
    if (!chooseKind(spec, vehicleInf, choice))
        return nullptr;
    InfoParam_Bind(spec.fileId, choice.inf);
    const tModelDescr *descr = Model_Lookup2(spec.modelClass, choice.kind.c_str(), nullptr);
    if (descr == nullptr)
        logUnknownKind(spec.prefix, choice);
    return descr;
}

int registerKindOps(int modelClass, const char *name, int version, int compat, tModelOp newOp, tModelOp calcOp,
                    tModelOp deleteOp, tModelOp declOp, int paramsChangedSlot)
{
    tModelDescr d{};
    d.VersionId = version;
    d.CompatVersionId = compat;
    d.Slot[PTOp_New] = newOp;
    d.Slot[PTOp_Calc] = calcOp;
    d.Slot[PTOp_Delete] = deleteOp;
    d.Slot[PTOp_DeclQuants] = declOp;
    d.Slot[paramsChangedSlot] = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(modelClass, name, &d);
}

} // namespace pt
