// DLCoupling.cpp — the coupling slot of a differential or the hang-on element: the kind named
// under the coupling's prefix (or in a file of its own) is looked up in class PTGenCoupling and
// created for the element's position; and the coupling configuration reader of the co-simulation
// adapter.
#include "DLGenPriv.h"

#include "InfoParam.h"
#include "ParamGet.h"

#include <cstring>
#include <string>

namespace {

// Coupling_New empties the slot, decides whether a coupling is configured at all, then resolves
// the kind and runs its New and DeclQuants operations. The position table supplies the parameter
// file id and the name part used for quantities at that position. The slot ends up holding the
// kind's operations, the instance and the configuration that New fills in. Coupling_GetCfgOutIF
// stands apart and only turns a configured type name into its number.
struct Position {
    int pos;
    int fileId;
    const char *infix;
};

const Position kPositions[] = {
    {CplPos_FDiff, InfoParam_PTGenCoupling_Front, "FDiff"},
    {CplPos_RDiff, InfoParam_PTGenCoupling_Rear, "RDiff"},
    {CplPos_CDiff, InfoParam_PTGenCoupling_Center, "CDiff"},
    {CplPos_RDiff2, InfoParam_PTGenCoupling_Rear2, "RDiff2"},
    {CplPos_FDiff2, InfoParam_PTGenCoupling_Front2, "FDiff2"},
    {CplPos_HangOn, InfoParam_PTGenCoupling_HangOn, "HangOn"},
    {CplPos_CDiffF, InfoParam_PTGenCoupling_CenterFront, "CDiffF"},
    {CplPos_CDiffR, InfoParam_PTGenCoupling_CenterRear, "CDiffR"},
};

const Position *position(int pos)
{
    for (const Position &p : kPositions)
        if (p.pos == pos)
            return &p;
    return nullptr;
}

// The interface points at the configuration inside the same slot, so a slot copied by value would
// still refer to the original's CfgIF. The assignment wipes that pointer, hence it is set again
// afterwards.
void clearSlot(tDLCoupling &c)
{
    c = tDLCoupling{};
    c.IF.CfgIF = &c.CfgIF;
}

} // namespace

namespace dl {

const char *couplingInfix(int pos)
{
    const Position *p = position(pos);
    return p != nullptr ? p->infix : nullptr;
}

} // namespace dl

extern "C" {

// Returns 0 both for a created coupling and for none configured, where the slot stays empty; -1
// means failure, also with an empty slot. A non-null kindName must have room for DL_KINDNAME_LEN
// characters.
int Coupling_New(tInfos *inf, const char *prefix, tDLCoupling *cpl, int pos, char *kindName)
{
    clearSlot(*cpl);
    if (kindName != nullptr)
        kindName[0] = '\0';
    const std::string pre = prefix != nullptr ? prefix : "";
    if (!iEntryHasValue(inf, (pre + ".Kind").c_str()) && !iEntryHasValue(inf, (pre + ".FName").c_str()))
        return 0; // no coupling: the element transmits no coupling torque
    const Position *where = position(pos);
    if (where == nullptr) {
        LogErrF(EC_Init, "%s: Unknown coupling position %d ('%s')", dl::kName, pos, pre.c_str());
        return -1;
    }

    const pt::SlotSpec spec = {pre.c_str(), nullptr, ModelClass_PTGenCoupling, where->fileId};
    pt::KindChoice choice;
    auto fail = [&]() {
        pt::releaseSeparate(spec, choice);
        clearSlot(*cpl);
        return -1;
    };
    if (!pt::chooseKind(spec, inf, choice))
        return fail();
    // Copied before the lookup, so the caller has the name even when the kind turns out to be
    // unknown. strncpy leaves a long name unterminated, hence the explicit end.
    if (kindName != nullptr) {
        strncpy(kindName, choice.kind.c_str(), DL_KINDNAME_LEN - 1);
        kindName[DL_KINDNAME_LEN - 1] = '\0';
    }
    InfoParam_Bind(spec.fileId, choice.inf);
    const tModelDescr *descr = Model_Lookup2(spec.modelClass, choice.kind.c_str(), nullptr);
    if (descr == nullptr) {
        LogErrF(EC_Init, "%s: Unknown coupling kind '%s'", dl::kName, choice.kind.c_str());
        return fail();
    }
    pt::copyOps(cpl->Kind, descr);
    if (cpl->Kind.Op[PTOp_New] != nullptr) {
        // Must be set before New runs, because kinds read CplPos there to choose their storage and
        // quantity names.
        cpl->CfgIF.CplPos = pos;
        cpl->Inst = pt::op<tPTGenCoupling_NewFunc>(cpl->Kind, PTOp_New)(choice.inf, &cpl->CfgIF, choice.keyName.c_str(),
                                                                        pre.c_str(), descr);
        if (cpl->Inst == nullptr)
            return fail();
        InfoParam_GetModelDescr(spec.fileId, const_cast<tModelDescr *>(descr), cpl->Inst);
    }
    if (cpl->Kind.Op[PTOp_DeclQuants] != nullptr)
        pt::op<tPTGenCoupling_DeclQuantsFunc>(cpl->Kind, PTOp_DeclQuants)(cpl->Inst);
    if (choice.separate)
        InfoParam_MarkForDeletion(spec.fileId);
    return 0;
}

int Coupling_GetCfgOutIF(tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *kindName, const char *prefix)
{
    std::string key = std::string(prefix != nullptr ? prefix : "") + ".CplType";
    const char *value = iGetStr(inf, key.c_str());
    if (value == nullptr)
        return -1;
    // The index found is stored directly as CplType, so the order of these names matters:
    // "Lockable" gives 2.
    static const char *const types[] = {"Unknown", "NotLockable", "Lockable", "FullyActive"};
    const int t = pt::indexOf(types, value);
    if (t >= 0) {
        cfg->CplType = t;
        return 0;
    }
    LogErrF(EC_Init,
            "%s %s: %s = %s is not a valid coupling type. Following kinds are supported: Unknown, NotLockable, "
            "Lockable, FullyActive",
            prefix != nullptr ? prefix : "", kindName != nullptr ? kindName : "", key.c_str(), value);
    return -1;
}

} // extern "C"
