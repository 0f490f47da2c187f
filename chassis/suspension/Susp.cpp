// Susp.cpp — the kinematics and compliance of one axle: its two model lists, the evaluation of
// every cycle (interface records filled, kinematics then compliance, the parts composed into the
// wheel-carrier motion and element lengths with their rates), the registration of every KnC kind,
// the axle's quantities, its animation messages and its deletion.
#include "SuspPriv.h"

#include "InfoUtils.h"
#include "DataDict.h"
#include "Log.h"
#include "SimCore.h"
#include "VQMem.h"
#include "Vehicle.h"

#include <cstdlib>
#include <cstring>

using namespace vq::susp;

namespace {

// Fills one side's interface record for the cycle from its wheel module. It reads the opposite
// module's q0 but writes only its own side, so the two sides may be prepared in either order.
void prepareSide(tSuspMod *mod)
{
    tSuspKnCIF &IF = mod->IF;
    if (mod->Flags & SuspFlag_q1) {
        mod->q1 = mod->Opp->q0;
        mod->q1p = mod->Opp->q0p;
        mod->q1pp = mod->Opp->q0pp;
    }
    // Everything the models deliver is cleared first, so a component that no model writes this
    // cycle counts as zero instead of keeping the last cycle's value.
    memset(IF.Kin, 0, sizeof IF.Kin);
    memset(IF.Com, 0, sizeof IF.Com);
    memset(IF.dqComp, 0, sizeof IF.dqComp);
    memset(IF.dqSteer, 0, sizeof IF.dqSteer);
    memset(IF.dqCompOpp, 0, sizeof IF.dqCompOpp);
    IF.FrcSecSpring = 0;
    IF.qComp = mod->q0;
    IF.qpComp = mod->q0p;
    IF.qppComp = mod->q0pp;
    if (mod->Flags & SuspFlag_q2) {
        IF.qSteer = mod->q2;
        IF.qpSteer = mod->q2p;
        IF.qppSteer = mod->q2pp;
    }
    IF.FrcSpring = mod->Spring.Frc_tot;
    IF.FrcDamp = mod->Damp.Frc_tot;
    IF.FrcStabi = mod->Stabi.Frc_tot;
    IF.FrcBuf = mod->Buffer.Frc_tot;
    // FrcFrame picks the frame of the wheel-carrier load: 1 takes the W set, 2 the Fr1 set and any
    // other value the Fr2 set. The FMU adapter numbers its frame names the same way (Fr2 = 0, FrW
    // = 1, Fr1 = 2), so both must change together.
    const double *F = mod->FrcFrame == 1 ? mod->Frc2C_W : mod->FrcFrame == 2 ? mod->Frc2C_1 : mod->Frc2C_2;
    const double *T = mod->FrcFrame == 1 ? mod->Trq2C_W : mod->FrcFrame == 2 ? mod->Trq2C_1 : mod->Trq2C_2;
    memcpy(IF.Frc2WC, F, sizeof IF.Frc2WC);
    memcpy(IF.Trq2WC, T, sizeof IF.Trq2WC);
}

int composeSide(const tSuspAxle *axle, tSuspMod *mod, double dt)
{
    static const int lengths[4] = {SuspKin_lSpring, SuspKin_lDamp, SuspKin_lBuf, SuspKin_lStabi};
    // Tot and Kin still hold the previous cycle here. Their difference is the compliance and
    // external share of each length, and it must be taken before the loop below overwrites both.
    double prevNonKin[4];
    for (int j = 0; j < 4; j++)
        prevNonKin[j] = mod->Tot[lengths[j]] - mod->Kin[lengths[j]];
    const tSuspKnCIF &IF = mod->IF;
    const int flags = mod->Flags;
    for (int k = 0; k < 10; k++) {
        mod->Kin[k] = IF.Kin[k];
        mod->Com[k] = IF.Com[k];
    }
    // The shift goes into the module's fresh copy, not into the interface record, so it enters Tot
    // once per cycle and does not accumulate.
    mod->Kin[SuspKin_ty] += mod->ShiftOutwards;
    for (int k = 0; k < 10; k++)
        mod->Tot[k] = mod->Com[k] + mod->Kin[k] + mod->Ext[k];
    // The non-kinematic share gets its rate by a backward difference: a share going from 0.002 m
    // to 0.003 m in 0.001 s gives 1 m/s. With dt at or below zero there is no division and ExtV
    // keeps its last value.
    if (dt > 0)
        for (int j = 0; j < 4; j++) {
            const int k = lengths[j];
            mod->ExtV[k] = ((mod->Tot[k] - mod->Kin[k]) - prevNonKin[j]) / dt;
        }
    memcpy(mod->dqComp, IF.dqComp, sizeof mod->dqComp);
    if (flags & SuspFlag_q1)
        memcpy(mod->dqCompOpp, IF.dqCompOpp, sizeof mod->dqCompOpp);
    if (flags & SuspFlag_q2)
        memcpy(mod->dqSteer, IF.dqSteer, sizeof mod->dqSteer);
    // The kinematic rate follows by the chain rule from the derivatives and the coordinate rates,
    // not by differencing: dqComp = -0.6 at q0p = 0.5 m/s contributes -0.3 m/s. The opposite and
    // steering terms join only where their flags are set.
    for (int k = 0; k < 10; k++) {
        double v = mod->dqComp[k] * mod->q0p;
        if (flags & SuspFlag_q1)
            v += mod->dqCompOpp[k] * mod->q1p;
        if (flags & SuspFlag_q2)
            v += mod->dqSteer[k] * mod->q2p;
        mod->KinV[k] = v;
    }
    for (int k : lengths)
        mod->TotV[k] = mod->KinV[k] + mod->ExtV[k];
    // A spring, damper or buffer length must not grow with q0; a derivative of exactly 0 passes
    // and the stabiliser is not tested. Either of the two low bits of ModelCheckMode turns the
    // test off. The module's results are already stored when it fails.
    if ((AppStartInfo.ModelCheckMode & 3) == 0 &&
        (mod->dqComp[SuspKin_lSpring] > 0 || mod->dqComp[SuspKin_lBuf] > 0 || mod->dqComp[SuspKin_lDamp] > 0)) {
        // The kinematics' own file where it has one (a multibody axle's), else the vehicle's.
        const tInfos *file = axle->KnCFile != nullptr ? axle->KnCFile : SimCore.VehicleInf;
        const char *name = file != nullptr ? InfoGetFilename(file) : nullptr;
        LogErrF(EC_General,
                "%s %s force element with inverse compression gradient (q0=%.3f, q1=%.3f, d/dq0 "
                "spring,ddamp,buf: %.3f, %.3f, %.3f): spring, damper or stop grows longer as the wheel rises; "
                "see the points of the kinematics of '%s' ('*.pos'), file '%s'",
                PreSuspKnC, SuspMod_Str(mod->SuspNo), mod->q0, mod->q1, mod->dqComp[SuspKin_lSpring],
                mod->dqComp[SuspKin_lDamp], mod->dqComp[SuspKin_lBuf], SuspMod_SuspPre(mod->SuspNo),
                name != nullptr ? name : "");
        return -1;
    }
    return 0;
}

// A side without a model or without a Calc operation counts as success, so callers need not test
// for it. A negative result means failure.
int calcSide(const tModelOp *ops, void *mdl, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    if (mdl == nullptr || ops[SuspKnCSlot_Calc] == nullptr)
        return 0;
    return reinterpret_cast<tSuspKnCCalcFunc>(ops[SuspKnCSlot_Calc])(mdl, own, opp, dt);
}

// The list owns its models: each non-null handle goes to its kind's Delete, the right one of a
// double-sided entry too, so both sides must not hold the same pointer. The final reset lets the
// list be deleted again or refilled.
void deleteList(tSuspKnCList &list)
{
    for (int i = 0; i < list.n; i++) {
        tSuspKnCEntry &e = list.Entries[i];
        for (int side = 0; side < 2; side++) {
            void *&mdl = side == 0 ? e.MdlLeft : e.MdlRight;
            const tModelOp del = (side == 0 ? e.OpsLeft : e.OpsRight)[SuspKnCSlot_Delete];
            if (mdl != nullptr && del != nullptr)
                reinterpret_cast<tSuspKnCDeleteFunc>(del)(mdl);
            mdl = nullptr;
        }
    }
    free(list.Entries);
    list = tSuspKnCList{};
}

} // namespace

extern "C" {

// The FMU adapter is not among these kinds; SuspKnC_Register_FMU registers it separately.
int Susp_KnC_Register(void)
{
    KnC_Register_Kin_Dummy();
    KnC_Register_Kin_Linear();
    KnC_Register_Kin_Linear2D();
    KnC_Register_Kin_Linear3D();
    KnC_Register_Kin_MapNL();
    KnC_Register_Kin_Sleeve();
    KnC_Register_Kin_Crank();
    KnC_Register_Kin_SemiTrailingArm();
    KnC_Register_Com_Dummy();
    KnC_Register_Com_SetZero();
    KnC_Register_Com_CoeffConst_Fr1();
    KnC_Register_Com_CoeffConst_Fr2();
    KnC_Register_Com_CoeffLin_Fr1();
    KnC_Register_Com_CoeffLin_Fr2();
    KnC_Register_Com_DisplaceLin_Fr1();
    KnC_Register_Com_DisplaceLin_Fr2();
    KnC_Register_Com_Displace2D_Fr1();
    KnC_Register_Com_Displace2D_Fr2();
    KnC_Register_McPherson();
    KnC_Register_McPhersonExtend();
    KnC_Register_FourLink();
    KnC_Register_FourLinkExtend();
    KnC_Register_TwistBeam();
    KnC_Register_TwistBeamExtend();
    KnC_Register_DoubleWishbone();
    KnC_Register_DoubleWishboneExtend();
    return 1;
}

// Stores a copy of the entry and takes over its model handles, which deleteList later frees. The
// order of adding is the order of evaluation.
int Susp_KnC_Add(tSuspAxle *axle, const tSuspKnCEntry *entry, int isKin)
{
    tSuspKnCList &list = isKin ? axle->KinModels : axle->ComModels;
    if (list.n >= list.nAlloc) {
        // Capacity grows 12, 24, 48 and so on. Growing may move the block, so a pointer to an
        // earlier entry does not outlast a call.
        const int grown = list.nAlloc <= 0 ? 12 : 2 * list.nAlloc;
        list.Entries = static_cast<tSuspKnCEntry *>(VQ_Realloc(list.Entries, sizeof(tSuspKnCEntry) * (size_t)grown));
        // Reallocation leaves the added tail undefined; only that part is zeroed, the existing
        // entries stay.
        memset(list.Entries + list.nAlloc, 0, sizeof(tSuspKnCEntry) * (size_t)(grown - list.nAlloc));
        list.nAlloc = grown;
    }
    list.Entries[list.n++] = *entry;
    return 0;
}

// Both records must be ready before the first model runs, because a model receives its own side's
// and the opposite one.
void Susp_KnC_CalcPre(tSuspAxle *axle)
{
    prepareSide(&axle->ModLeft);
    prepareSide(&axle->ModRight);
}

// Runs one list in entry order and stops at the first failure, leaving the later entries
// unevaluated.
int Susp_KnC_CalcKinCom(tSuspAxle *axle, int com, double dt)
{
    const tSuspKnCList &list = com ? axle->ComModels : axle->KinModels;
    tSuspKnCIF *L = &axle->ModLeft.IF, *R = &axle->ModRight.IF;
    for (int i = 0; i < list.n; i++) {
        const tSuspKnCEntry &e = list.Entries[i];
        if (calcSide(e.OpsLeft, e.MdlLeft, L, R, dt) < 0)
            return -1;
        // A double-sided model has already been handed both records in the left call. A
        // single-sided right model gets them swapped, so "own" is its side.
        if (!e.DoubleSided && calcSide(e.OpsRight, e.MdlRight, R, L, dt) < 0)
            return -1;
    }
    return 0;
}

// A failure on the left returns before the right side is composed, so the right module then keeps
// its previous cycle's values.
int Susp_KnC_CalcPost(tSuspAxle *axle, double dt)
{
    if (composeSide(axle, &axle->ModLeft, dt) < 0)
        return -1;
    return composeSide(axle, &axle->ModRight, dt);
}

// Kinematics run before compliance, so a compliance model finds the kinematic results of this
// cycle already in the records. Composition comes last, as it sums both.
int Susp_KnC_Calc(tSuspAxle *axle, double dt)
{
    Susp_KnC_CalcPre(axle);
    if (Susp_KnC_CalcKinCom(axle, 0, dt) < 0 || Susp_KnC_CalcKinCom(axle, 1, dt) < 0)
        return -1;
    return Susp_KnC_CalcPost(axle, dt) < 0 ? -1 : 0;
}

void Susp_KnC_CreateAnimMsg(tSuspAxle *axle)
{
    const tSuspKnCList &list = axle->KinModels;
    for (int i = 0; i < list.n; i++) {
        const tSuspKnCEntry &e = list.Entries[i];
        // A double-sided entry is asked once, through its left model.
        for (int side = 0; side < (e.DoubleSided ? 1 : 2); side++) {
            void *mdl = side == 0 ? e.MdlLeft : e.MdlRight;
            const tModelOp op = (side == 0 ? e.OpsLeft : e.OpsRight)[SuspKnCSlot_CreateAnimMsg];
            if (mdl != nullptr && op != nullptr)
                reinterpret_cast<tSuspKnCCreateAnimMsgFunc>(op)(mdl, 0, 0);
        }
    }
}

void Susp_DeclQuants(tSuspAxle *axle, const char *prefix)
{
    for (tSuspMod *mod : {&axle->ModLeft, &axle->ModRight})
        SuspMod_DeclQuants(mod, prefix, Vehicle_TireNo_Str(mod->SuspNo));
    const char *pre = SuspMod_SuspPre(axle->ModLeft.SuspNo);
    // The name carries only what follows the first four characters: "SuspF" gives
    // "KinRollCenter_F" after the prefix. A shorter name, including the empty one for an unknown
    // index, is used whole.
    const char *letters = strlen(pre) >= 5 ? pre + 4 : pre;
    tDDefPrefix *p = DDefaultCreate("%sKinRollCenter_%s", prefix, letters);
    DDefMeaning("lateral position of the axle's kinematic roll centre, from the track middle");
    DDefDouble4(p, ".y", "m", &axle->KinRollCenter_y, DVA_None);
    DDefMeaning("height of the axle's kinematic roll centre above the road");
    DDefDouble4(p, ".z", "m", &axle->KinRollCenter_z, DVA_None);
    DDefMeaning("x of the axle's kinematic roll centre in Fr1");
    DDefDouble4(p, ".x_1", "m", &axle->KinRollCenter_1[0], DVA_None);
    DDefMeaning("y of the axle's kinematic roll centre in Fr1");
    DDefDouble4(p, ".y_1", "m", &axle->KinRollCenter_1[1], DVA_None);
    DDefMeaning("z of the axle's kinematic roll centre in Fr1");
    DDefDouble4(p, ".z_1", "m", &axle->KinRollCenter_1[2], DVA_None);
    DDefaultDelete(p);
}

void Susp_Delete(tSuspAxle *axle)
{
    deleteList(axle->KinModels);
    deleteList(axle->ComModels);
    SuspMod_FrcEl_Delete(&axle->ModLeft);
    SuspMod_FrcEl_Delete(&axle->ModRight);
    // The axle frees the file only when it is not marked as bound. The pointer is cleared in both
    // cases, and composeSide would then name the vehicle's file in its message.
    if (axle->KnCFile != nullptr && !axle->KnCFileBound)
        InfoDelete(axle->KnCFile);
    axle->KnCFile = nullptr;
    axle->KnCFileBound = 0;
}

} // extern "C"
