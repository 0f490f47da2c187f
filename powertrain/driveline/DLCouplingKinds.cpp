// DLCouplingKinds.cpp — the built-in coupling kinds of the generic driveline: "Visco" (a viscous
// coupling following a slip-torque characteristic), "Locked" (locks up to 100000 Nm), "DVA_Locked"
// (lock capacity written from outside), "TrqSensing" (a torque-sensing limited-slip coupling) and
// "TrqVec" (torque vectoring: imposes a share of the cage torque on one side).
#include "DLGenPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "ParamGet.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Each kind's New reads its parameters and sets the coupling type in the configuration; Calc then
// writes Trq_A2B from the slip, the cage torque or a stored value. The Register functions at the
// end bundle these operations under the kind's name. Visco and TrqSensing allocate one instance
// per coupling and free it in Delete. Locked, DVA_Locked and TrqVec instead hand out pointers to
// the global objects declared here, so they register no Delete and their state outlives a run.
tPTGenCpl_Locked PTGenCpl_Locked = {0, 100000};
tPTGenCpl_Locked PTGenCpl_DVA_Locked[8];
tPTGenCpl_TrqVec PTGenCpl_TrqVec[7];

namespace {

constexpr const char *kCplName = "PT Coupling";

int indexOf(const int *positions, int n, int pos)
{
    for (int k = 0; k < n; k++)
        if (positions[k] == pos)
            return k;
    return -1;
}

// The index in this list is also the index into PTGenCpl_DVA_Locked: CplPos_HangOn uses element 5.
// Reordering it would move the slots for any code that reads the global array by number.
const int kDVAPositions[8] = {CplPos_FDiff,  CplPos_RDiff,  CplPos_CDiff,  CplPos_RDiff2,
                              CplPos_FDiff2, CplPos_HangOn, CplPos_CDiffF, CplPos_CDiffR};
// Index into PTGenCpl_TrqVec, in a different order from the list above: CplPos_RDiff is 3 here but
// 1 there. The hang-on position is absent, so trqVec_New rejects it.
const int kTrqVecPositions[7] = {CplPos_FDiff,  CplPos_FDiff2, CplPos_CDiff, CplPos_RDiff,
                                 CplPos_RDiff2, CplPos_CDiffF, CplPos_CDiffR};

bool isCenter(int pos)
{
    return pos == CplPos_CDiff || pos == CplPos_CDiffF || pos == CplPos_CDiffR;
}

// Declares one double of a coupling under "PT.Gen.DL.<infix>.<name>".
void declCouplingQuant(int pos, const char *name, const char *unit, double *var, int writePoint, const char *meaning)
{
    // A position without an infix declares nothing and reports nothing. The quantity refers to var
    // itself, so var has to outlive the declaration or be redirected, as trqSensing_Delete does.
    const char *infix = dl::couplingInfix(pos);
    if (infix == nullptr)
        return;
    std::string full = std::string("PT.Gen.DL.") + infix + "." + name;
    DDefMeaning(meaning);
    DDefDouble4(nullptr, full.c_str(), unit, var, writePoint);
}

// Wraps the operations that take a typed instance pointer. The New functions are registered
// without it, since they have no instance yet.
template <auto F> constexpr auto inst = pt::onInstance<F>;

// ---- Visco ---------------------------------------------------------------------------------------

struct Visco {
    int Pos = 0;
    tLinMap *Map = nullptr;
    double Trq = 0;
};

void *visco_New(tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *, const char *prefix, const tModelDescr *)
{
    // Held by unique_ptr until the end, so the error returns below free it; only release() passes
    // ownership on, to be ended by visco_Delete.
    auto v = std::make_unique<Visco>();
    cfg->CplType = CplType_NotLockable;
    v->Pos = cfg->CplPos;
    const std::string pre = prefix != nullptr ? prefix : "";
    const double amplify = iGetDblOpt(inf, (pre + ".Trq_Amplify").c_str(), 1);
    const std::string key = pre + ".Trq_drotv";
    double table[40];
    int rows = 0;
    if (iGetTableOpt(inf, key.c_str(), table, 40, 2, &rows) != 0 || rows < 1) {
        LogErrF(EC_Init, "%s: No differential torque lock characteristic ('%s')", kCplName, key.c_str());
        return nullptr;
    }
    std::vector<float> x((size_t)rows), y((size_t)rows);
    for (int r = 0; r < rows; r++) {
        // The table is stored column by column: with 3 rows, elements 0 to 2 are the slips and 3
        // to 5 the torques. Only the torque is scaled, so 200 Nm with Trq_Amplify 1.5 becomes 300
        // Nm.
        x[(size_t)r] = (float)table[r];
        y[(size_t)r] = (float)(amplify * table[rows + r]);
    }
    v->Map = LMInit(x.data(), y.data(), rows, 0);
    if (v->Map == nullptr) {
        LogErrF(EC_Init, "%s: Problem in differential lock torque characteristic", kCplName);
        return nullptr;
    }
    return v.release();
}

int visco_Calc(Visco *v, tPTGenCoupling_IF *IF, double)
{
    const double s = IF->drotv_A2B;
    // The characteristic is read at the slip's magnitude and mirrored, so it needs no negative
    // branch: if it gives 300 Nm at 10 rad/s, a slip of -10 rad/s yields -300 Nm.
    const double t = LMEval(v->Map, std::fabs(s));
    v->Trq = IF->Trq_A2B = s < 0 ? -t : t;
    return 0;
}

void visco_Delete(Visco *v)
{
    if (v == nullptr)
        return;
    LMDelete(v->Map);
    delete v;
}

// ---- Locked and DVA_Locked -----------------------------------------------------------------------

void *locked_New(tInfos *, tPTGenCoupling_CfgIF *cfg, const char *, const char *, const tModelDescr *)
{
    cfg->CplType = CplType_Lockable;
    // All couplings of this kind share the one object, so Pos holds the position of the last one
    // created. locked_Calc reads only Trq, which is the same for all of them.
    PTGenCpl_Locked.Pos = cfg->CplPos;
    return &PTGenCpl_Locked;
}

int locked_Calc(tPTGenCpl_Locked *l, tPTGenCoupling_IF *IF, double)
{
    IF->Trq_A2B = l->Trq;
    return 0;
}

void *dvaLocked_New(tInfos *, tPTGenCoupling_CfgIF *cfg, const char *, const char *prefix, const tModelDescr *)
{
    int k = indexOf(kDVAPositions, 8, cfg->CplPos);
    if (k < 0) {
        LogErrF(EC_Init, "PT Coupling: Unknown coupling position %d, coupling '%s'", cfg->CplPos,
                prefix != nullptr ? prefix : "");
        return nullptr;
    }
    tPTGenCpl_Locked &slot = PTGenCpl_DVA_Locked[k];
    // The slot is global and may still hold the torque written during an earlier run, so it is
    // cleared before reuse.
    slot.Trq = 0;
    slot.Pos = cfg->CplPos;
    cfg->CplType = CplType_Lockable;
    return &slot;
}

void dvaLocked_DeclQuants(tPTGenCpl_Locked *l)
{
    if (l != nullptr)
        declCouplingQuant(l->Pos, "DVA.Trq_A2B", "Nm", &l->Trq, DVA_VC,
                          "torque the coupling passes from its input to its output, given from outside (DVA)");
}

// ---- TrqSensing ----------------------------------------------------------------------------------

struct TrqSensing {
    int Pos = 0;
    int WithSlip = 0;
    // Read from the simulation parameters rather than from the coupling's own, so it applies to
    // every coupling of this kind.
    int With_LR_max = 0;
    double LR_max = 0.8;
    double drotv_ref = 0;         // rad/s
    double LR_Driven[2] = {0, 0}; // non-negative and negative slip
    double LR_Dragged[2] = {0, 0};
    double LockRatio = 0;
    double Trq = 0;
};
TrqSensing sensingPlaceholder; // quantities of a deleted instance point here

// Turns a torque bias, the larger side torque over the smaller, into locking torque per cage
// torque. A bias of 3 gives 2/4 = 0.5: with 400 Nm on the cage the locking torque is 200 Nm and
// the sides carry 300 and 100 Nm.
double lockRatio(double bias)
{
    return (bias - 1) / (bias + 1);
}

// Values not given keep their defaults: a missing key leaves both, and a table with one row
// replaces only the first, the one for non-negative slip.
void biasTable(pt::KindParams &p, const char *name, double *lr, double def0, double def1)
{
    double bias[2] = {def0, def1};
    double read[2];
    int rows = 0;
    std::string k = p.key(name);
    int rc = iGetTableOpt(p.inf, k.c_str(), read, 2, 1, &rows);
    if (rc < 0 || (rc > 0 && iEntryHasValue(p.inf, k.c_str())))
        p.failedRead(); // empty, too long or malformed
    for (int r = 0; rc == 0 && r < rows; r++)
        bias[r] = read[r];
    lr[0] = lockRatio(bias[0]);
    lr[1] = lockRatio(bias[1]);
}

void *trqSensing_New(tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *, const char *prefix, const tModelDescr *)
{
    auto s = std::make_unique<TrqSensing>();
    s->Pos = cfg->CplPos;
    cfg->CplType = CplType_Lockable;
    pt::KindParams p(inf, std::string(prefix != nullptr ? prefix : "") + ".");
    s->WithSlip = (int)p.longOpt("WithSlip", 0);
    // Without slip dependence only element 0 of each ratio pair is filled, and trqSensing_Calc
    // reads element 1 only when WithSlip is set.
    if (!s->WithSlip) {
        const char *const names[2] = {"TrqBias_Driven", "TrqBias_Dragged"};
        double *const lr[2] = {&s->LR_Driven[0], &s->LR_Dragged[0]};
        for (int k = 0; k < 2; k++) {
            double bias = 0;
            if (!p.dbl(names[k], bias))
                continue;
            if (bias <= 1) {
                p.error("%s: %s has to be >= 1.0, key '%s'", "Diff Lock TrqSensing", names[k], p.key(names[k]).c_str());
                *lr[k] = 0;
            } else {
                *lr[k] = lockRatio(bias);
            }
        }
    } else {
        biasTable(p, "TrqBias_Driven_wSlip", s->LR_Driven, 3.5, 2.5);
        biasTable(p, "TrqBias_Dragged_wSlip", s->LR_Dragged, 2.4, 3.3);
    }
    s->LR_max = p.dblOpt("LR_max", 0.8);
    // The parameter is given in rpm and kept in rad/s; the default of 50 becomes about 5.24 rad/s.
    s->drotv_ref = p.dblOpt("drotv_ref", 50) * pt::kRpm2RadS;
    s->With_LR_max =
        SimCore.SimParam != nullptr ? iGetIntOpt(SimCore.SimParam, "PTCoupling.TrqSensing.With_LR_max", 0) : 0;
    // Parameter problems are collected in p instead of ending the function at once, so one start
    // can report several of them.
    if (!p.ok())
        return nullptr;
    return s.release();
}

int trqSensing_Calc(TrqSensing *s, tPTGenCoupling_IF *IF, double)
{
    const double T = IF->Trq_Ext2Cage, slip = IF->drotv_A2B;
    const bool raise = VQnext || s->With_LR_max;
    // Moves the ratio towards LR_max as f falls from 1 to 0. With lr 0.5, LR_max 0.8 and f 0.25
    // the result is 0.5 + 0.75 * 0.3 = 0.725. Without raise the configured ratio is used
    // unchanged.
    auto blend = [&](double lr) {
        if (!raise)
            return lr;
        const double f = Fac4VelZero(std::fabs(slip), s->drotv_ref);
        return lr + (1 - f) * (s->LR_max - lr);
    };
    // The sign of the cage torque selects driven or dragged, with zero counting as driven.
    // Negative slip then replaces the result with the second element of the same pair.
    double lr = blend(T >= 0 ? s->LR_Driven[0] : s->LR_Dragged[0]);
    if (s->WithSlip && slip < 0)
        lr = blend(T >= 0 ? s->LR_Driven[1] : s->LR_Dragged[1]);
    s->LockRatio = lr;
    s->Trq = IF->Trq_A2B = lr * T;
    return 0;
}

void trqSensing_DeclQuants(TrqSensing *s)
{
    if (s != nullptr && s->Pos != CplPos_HangOn && SimCore_AddQuantsSelected("PTGenCoupling-TrqSensing"))
        declCouplingQuant(s->Pos, "LockRatio", "", &s->LockRatio, DVA_None,
                          "locking ratio of the torque-sensing coupling: its locking torque per torque on the "
                          "differential cage");
}

void trqSensing_Delete(TrqSensing *s)
{
    if (s == nullptr)
        return;
    // Declaring the same quantity again with the placeholder's address has to come before the
    // delete, otherwise the dictionary would keep pointing into freed memory. Pos is copied first
    // because it determines the quantity's name.
    sensingPlaceholder.Pos = s->Pos;
    trqSensing_DeclQuants(&sensingPlaceholder);
    delete s;
}

// ---- TrqVec --------------------------------------------------------------------------------------

void *trqVec_New(tInfos *inf, tPTGenCoupling_CfgIF *cfg, const char *, const char *prefix, const tModelDescr *)
{
    const std::string pre = prefix != nullptr ? prefix : "";
    int k = indexOf(kTrqVecPositions, 7, cfg->CplPos);
    if (k < 0) {
        LogErrF(EC_Init, "PT Coupling: Unknown coupling position %d, coupling '%s'", cfg->CplPos, pre.c_str());
        return nullptr;
    }
    tPTGenCpl_TrqVec &slot = PTGenCpl_TrqVec[k];
    slot.Pos = cfg->CplPos;
    slot.Trq = 0; // a run never starts with the previous run's filter state
    cfg->CplType = CplType_FullyActive;
    std::string key;
    // At a centre position the ratio belongs to the differential, so a trailing ".Cpl" is cut:
    // "A.CDiff.Cpl" leads to "A.CDiff.TrqRatio_front". At an axle the coupling's prefix stays
    // whole: "A.FDiff.Cpl.TrqRatio_left".
    if (isCenter(cfg->CplPos)) {
        const std::string cpl = ".Cpl";
        std::string diff = pre;
        if (diff.size() >= cpl.size() && diff.compare(diff.size() - cpl.size(), cpl.size(), cpl) == 0)
            diff.resize(diff.size() - cpl.size());
        key = diff + ".TrqRatio_front";
    } else {
        key = pre + ".TrqRatio_left";
    }
    slot.TrqRatio = iGetDblOpt(inf, key.c_str(), 0.5);
    // Written as a negated range test so that NaN is rejected too. The slot is global, so the
    // ratio is put back to 0.5 before failing.
    if (!(slot.TrqRatio >= 0 && slot.TrqRatio <= 1)) {
        LogErrF(EC_Init, "TorqueRatio has to be >=0 or <=1.0");
        slot.TrqRatio = 0.5;
        return nullptr;
    }
    return &slot;
}

int trqVec_Calc(tPTGenCpl_TrqVec *v, tPTGenCoupling_IF *IF, double)
{
    // Each call closes 5 percent of the gap to the target 2 * T * (0.5 - TrqRatio), whatever the
    // step size. With 1000 Nm and a ratio of 0.3 the target is 400 Nm, and from zero the first two
    // calls give 20 and 39 Nm. A ratio of 0.5 aims at zero torque; 0 and 1 aim at plus and minus
    // the full cage torque.
    v->Trq = m_FlushTiny(v->Trq + 0.05 * (2 * IF->Trq_Ext2Cage * (0.5 - v->TrqRatio) - v->Trq));
    IF->Trq_A2B = v->Trq;
    return 0;
}

// The ratio is declared with a write point, so it can be changed during a run; the range test in
// trqVec_New covers only the starting value.
void trqVec_DeclQuants(tPTGenCpl_TrqVec *v)
{
    if (v != nullptr)
        declCouplingQuant(v->Pos, "TrqRatio", "", &v->TrqRatio, DVA_VC,
                          "share of the cage torque the torque-vectoring coupling sends to the front (centre) or "
                          "left (axle), 0..1");
}

int registerCoupling(const char *name, std::initializer_list<pt::KindOp> ops)
{
    return pt::registerComponentKind(ModelClass_PTGenCoupling, name, 0, 0, true, PTOp_Slot8, ops);
}

} // namespace

extern "C" {

int PTGenCpl_Register_Visco(void)
{
    return registerCoupling("Visco", {pt::kindOp(PTOp_New, visco_New), pt::kindOp(PTOp_Calc, inst<visco_Calc>),
                                      pt::kindOp(PTOp_Delete, inst<visco_Delete>)});
}

int PTGenCpl_Register_Locked(void)
{
    return registerCoupling("Locked", {pt::kindOp(PTOp_New, locked_New), pt::kindOp(PTOp_Calc, inst<locked_Calc>)});
}

int PTGenCpl_Register_DVA_Locked(void)
{
    // Shares locked_Calc with "Locked", as both keep their state in tPTGenCpl_Locked. The
    // difference is one slot per position and a Trq that is declared for writing.
    return registerCoupling("DVA_Locked",
                            {pt::kindOp(PTOp_New, dvaLocked_New), pt::kindOp(PTOp_Calc, inst<locked_Calc>),
                             pt::kindOp(PTOp_DeclQuants, inst<dvaLocked_DeclQuants>)});
}

int PTGenCpl_Register_TrqSensing(void)
{
    return registerCoupling("TrqSensing",
                            {pt::kindOp(PTOp_New, trqSensing_New), pt::kindOp(PTOp_Calc, inst<trqSensing_Calc>),
                             pt::kindOp(PTOp_Delete, inst<trqSensing_Delete>),
                             pt::kindOp(PTOp_DeclQuants, inst<trqSensing_DeclQuants>)});
}

int PTGenCpl_Register_TrqVec(void)
{
    return registerCoupling("TrqVec", {pt::kindOp(PTOp_New, trqVec_New), pt::kindOp(PTOp_Calc, inst<trqVec_Calc>),
                                       pt::kindOp(PTOp_DeclQuants, inst<trqVec_DeclQuants>)});
}

} // extern "C"
