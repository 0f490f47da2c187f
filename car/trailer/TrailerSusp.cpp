// TrailerSusp.cpp — the wheels of a trailer: its suspension modules wired to the trailer body and
// to the external suspension interface, the axles' kinematics and force elements with the
// stabilizers, the external suspension force model, the step of one tire and the rotation of a
// wheel under its tire, bearing, brake and external torques.
#include "TrailerPriv.h"

#include "Env.h"
#include "LinMap.h"
#include "Log.h"
#include "SimCore.h"
#include "Susp.h"
#include "Tire.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace vq::trailermodel;

namespace {

const char *const kFr2Names[2][Trailer_nWheelMax] = {
    {"Trailer_Fr2FL", "Trailer_Fr2FR", "Trailer_Fr2RL", "Trailer_Fr2RR", "Trailer_Fr2ML", "Trailer_Fr2MR"},
    {"Trailer2_Fr2FL", "Trailer2_Fr2FR", "Trailer2_Fr2RL", "Trailer2_Fr2RR", "Trailer2_Fr2ML", "Trailer2_Fr2MR"}};

int axleCount(const tTrailerModel &tr)
{
    return wheelCount(tr) / 2;
}

// The instance a wheel module belongs to (its module index tells), or null.
tTrailerModel *ownerOf(const tSuspMod *mod)
{
    const int no = mod->SuspNo;
    return no >= 10 && no < 16 ? &trailer : no >= 20 && no < 26 ? &trailer2 : nullptr;
}

// A stabilizer characteristic at a length: its table, or the rate times the length.
double stabiCharact(const tSuspFrcEl &e, double x)
{
    if (e.IsMap)
        return e.Map != nullptr ? LMEval(e.Map, x) : 0.0;
    return e.Coeff * x;
}

} // namespace

extern "C" {

int trailer_HasTwinTires(const tTrailerModel *tr, int wheel)
{
    if (wheel < 2)
        return tr->AxleF_TwinTiresOn != 0;
    if (wheel < 4)
        return tr->AxleR_TwinTiresOn != 0;
    return tr->AxleM_TwinTiresOn != 0;
}

void Trailer_Susp_Init(tTrailerModel *tr)
{
    tSuspExt &ext = tr->Index == 0 ? TrSusp_Ext : Tr2Susp_Ext;
    memset(&ext, 0, sizeof ext);
    for (int i = 0; i < Trailer_nWheelMax; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        memset(m, 0, sizeof *m);
        m->SuspNo = tireNo(*tr, i);
        m->Opp = tr->pSuspMod[i ^ 1];
        m->Bdy = &tr->Fr1;
        setIdentity(m->Jnt.R);
        setIdentity(m->Tr2Fr1);
        setIdentity(m->Tr2Fr0);
        ext.Ext[i] = m->Ext;
        ext.ExtV[i] = m->ExtV;
        ext.Frc2CExt_0[i] = m->Frc2CExt_0;
        ext.Frc2CExt_1[i] = m->Frc2CExt_1;
        ext.Frc2CExt_2[i] = m->Frc2CExt_2;
        ext.Trq2CExt_1[i] = m->Trq2CExt_1;
        ext.Trq2CExt_2[i] = m->Trq2CExt_2;
    }
}

int Trailer_Susp_New(tInfos *inf, tTrailerModel *tr)
{
    const int nW = wheelCount(*tr);
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        if (SuspMod_FrcEl_NewPre(inf, m, SuspMod_SuspPre(m->SuspNo)) < 0)
            return -1;
    }
    if (SuspExtFrcs_New(inf, &tr->SuspExtFrcs, tr->Index == 0 ? VhclClass_Trailer : VhclClass_Trailer2, nW) < 0)
        return -1;
    for (int a = 0; a < axleCount(*tr); a++)
        if (Susp_KnC_New(inf, tr->pAxle[a]) < 0)
            return -1;
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        if (SuspMod_FrcEl_NewPost(inf, m, SuspMod_SuspPre(m->SuspNo)) < 0)
            return -1;
    }
    for (int i = 0; i < nW; i++) {
        // Registering clears the record; the pose set so far stays.
        tSuspMod *m = tr->pSuspMod[i];
        const tBdyFrame pose = m->C;
        if (BdyFrame_Register(kFr2Names[tr->Index][i], &m->C) == nullptr)
            return -1;
        memcpy(m->t_0, pose.t_0, sizeof m->t_0);
        memcpy(m->v_0, pose.v_0, sizeof m->v_0);
        memcpy(m->a_0, pose.a_0, sizeof m->a_0);
        memcpy(m->omega_0, pose.omega_0, sizeof m->omega_0);
        memcpy(m->alpha_0, pose.alpha_0, sizeof m->alpha_0);
        memcpy(m->Tr2Fr0, pose.Tr2Fr0, sizeof m->Tr2Fr0);
    }
    return 0;
}

int Trailer_Susp_KnC_Calc(tTrailerModel *tr, double dt)
{
    for (int a = 0; a < axleCount(*tr); a++)
        if (Susp_KnC_Calc(tr->pAxle[a], dt) < 0)
            return -1;
    for (int i = 0; i < wheelCount(*tr); i++)
        SuspMod_Joint_Calc(tr->pSuspMod[i]);
    return 0;
}

void SuspensionForces(tTrailerModel *tr, double dt)
{
    const int nW = wheelCount(*tr);
    for (int i = 0; i < nW; i++)
        SuspMod_FrcEl_Calc(tr->pSuspMod[i], dt);
    for (int a = 0; a < axleCount(*tr); a++) {
        tSuspMod *L = &tr->pAxle[a]->ModLeft, *R = &tr->pAxle[a]->ModRight;
        const double fL = stabiCharact(L->Stabi, -L->Tot[SuspKin_lStabi]);
        const double fR = stabiCharact(R->Stabi, R->Tot[SuspKin_lStabi]);
        const double s = fR * R->Stabi.Amplify + L->Stabi.Amplify * fL;
        L->Stabi.Frc = s;
        R->Stabi.Frc = -s;
        L->Stabi.Frc_tot = s + L->Stabi.Frc_ext;
        R->Stabi.Frc_tot = -s + R->Stabi.Frc_ext;
    }
    for (int i = 0; i < nW; i++)
        SuspMod_GenFrcInert_Calc(tr->pSuspMod[i]);
    for (int a = 0; a < axleCount(*tr); a++) {
        tSuspMod *L = &tr->pAxle[a]->ModLeft, *R = &tr->pAxle[a]->ModRight;
        const double fromL = L->GenFrc[1];
        L->GenFrc[0] += R->GenFrc[1];
        R->GenFrc[0] += fromL;
    }
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        const double f = m->dqComp[SuspKin_tz];
        m->AxleFrc = f != 0 ? m->GenFrc[0] / f : m->GenFrc[0];
    }
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = tr->pSuspMod[i];
        if (m->WhlBearing.On) {
            const tTire *t = tireOf(*tr, i);
            SuspMod_WhlBearing_Calc(&m->WhlBearing, m->AxleFrc, t != nullptr ? t->IF.Rim_rotv : 0.0);
        }
    }
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        tr->Pvt.Trq = -tr->Pvt.c * tr->Pvt.rz - tr->Pvt.k * tr->Pvt.rzv;
        tr->Drw.Trq = -tr->Drw.c * tr->Drw.ry - tr->Drw.k * tr->Drw.ryv;
    }
}

int Trailer_SuspExtFrcs_CalcPre(tTrailerModel *tr)
{
    if (!tr->SuspExtFrcs.InUse)
        return 1;
    tSuspExtFrcs_IF &IF = tr->SuspExtFrcs.IF;
    for (int i = 0; i < wheelCount(*tr); i++) {
        const tSuspMod *m = tr->pSuspMod[i];
        IF.lSpring[i] = m->Tot[SuspKin_lSpring];
        IF.vSpring[i] = m->TotV[SuspKin_lSpring];
        IF.lDamp[i] = m->Tot[SuspKin_lDamp];
        IF.vDamp[i] = m->TotV[SuspKin_lDamp];
        IF.lBuf[i] = m->Tot[SuspKin_lBuf];
        IF.vBuf[i] = m->TotV[SuspKin_lBuf];
        IF.lStabi[i] = m->Tot[SuspKin_lStabi];
        IF.vStabi[i] = m->TotV[SuspKin_lStabi];
        IF.FrcSpring[i] = IF.FrcDamp[i] = IF.FrcBuf[i] = IF.FrcStabi[i] = 0;
    }
    return 0;
}

int Trailer_SuspExtFrcs_CalcPost(tTrailerModel *tr, double dt)
{
    if (!tr->SuspExtFrcs.InUse)
        return 1;
    const int rc = SuspExtFrcs_Calc(&tr->SuspExtFrcs, dt);
    const tSuspExtFrcs_IF &IF = tr->SuspExtFrcs.IF;
    for (int i = 0; i < wheelCount(*tr); i++) {
        tSuspMod *m = tr->pSuspMod[i];
        m->Spring.Frc_ext = IF.FrcSpring[i];
        m->Damp.Frc_ext = IF.FrcDamp[i];
        m->Buffer.Frc_ext = IF.FrcBuf[i];
        m->Stabi.Frc_ext = IF.FrcStabi[i];
    }
    return rc;
}

} // extern "C"

namespace {

// One tire's step in two halves around its kind's Calc. Before: the interface from the wheel's
// module and the road contact, false for a slot without a tire.
[[gnu::always_inline]] inline bool tireBeforeCalc(tSuspMod *mod, tTire *tire, int phase, double dt)
{
    // A slot without a tire (a creation that failed part-way) has nothing to compute.
    if (mod == nullptr || tire == nullptr || tire->Inst == nullptr)
        return false;
    tTireHead *head = static_cast<tTireHead *>(tire->Inst);
    tTireIF &IF = tire->IF;
    memcpy(IF.WC_t_0, mod->t_0, sizeof IF.WC_t_0);
    memcpy(IF.C_Tr, mod->Tr2Fr0, sizeof IF.C_Tr);
    memcpy(IF.WC_v_C, mod->v_2, sizeof IF.WC_v_C);
    memcpy(IF.WC_omega_C, mod->omega_2, sizeof IF.WC_omega_C);
    // A twin tire sits beside the wheel centre along the carrier's y axis.
    mulMV(IF.C_Tr, IF.TwinOffset_C, IF.TwinOffset_0);
    for (int k = 0; k < 3; k++)
        IF.WC_t_0[k] += IF.TwinOffset_0[k];
    const double u = IF.TwinOffset_C[1];
    IF.WC_v_C[0] -= u * IF.WC_omega_C[2];
    IF.WC_v_C[2] += u * IF.WC_omega_C[0];
    IF.CalcMode = Tire_SimPhase2CalcMode(phase);
    IF.dFx_drotv = 0;
    if (!tire->OwnRoadContact)
        Tire_Calc_CP(head, &IF, dt);
    return true;
}

// After: the forces onto the carrier and into the module's contact record.
[[gnu::always_inline]] inline void tireAfterCalc(tSuspMod *mod, tTire *tire, int phase, double dt)
{
    tTireHead *head = static_cast<tTireHead *>(tire->Inst);
    tTireIF &IF = tire->IF;
    if (!tire->OwnRoadContact)
        Tire_Calc_Frc2WC(head, &IF, dt);
    tSuspTireCP &cp = head->Twin ? mod->TwinTireCP : mod->TireCP;
    if (phase != SP_PrepModelKO && phase != SP_PrepModel && phase != SP_PrepOrientation && IF.Frc_W[2] <= 0) {
        memset(&cp.Tire, 0, sizeof cp.Tire);
        cp.Trq_T2W = cp.Trq_RollRes = cp.Trq_T2W_drotv = 0;
        return;
    }
    cp.onRoad = (char)IF.onRoad;
    cp.vBelt = IF.vBelt;
    cp.rLoaded = IF.rLoaded;
    memcpy(cp.P.t_0, IF.CP_t_0, sizeof cp.P.t_0);
    memcpy(cp.P.v01_W, IF.P_v0_W, sizeof cp.P.v01_W);
    memcpy(cp.CP_0, IF.CP_0, sizeof cp.CP_0);
    memcpy(cp.Z_W_0, IF.Z_W_0, sizeof cp.Z_W_0);
    memcpy(cp.Tire.FrcC, IF.FrcC, sizeof cp.Tire.FrcC);
    memcpy(cp.Tire.TrqC, IF.TrqC, sizeof cp.Tire.TrqC);
    cp.Tire.TrqC[1] = 0; // the torque about the spin axis drives the wheel, not the carrier
    memcpy(cp.Tire.Frc_W, IF.Frc_W, sizeof cp.Tire.Frc_W);
    memcpy(cp.Tire.Trq_W, IF.Trq_W, sizeof cp.Tire.Trq_W);
    memcpy(cp.Tr_W, IF.W_Tr, sizeof cp.Tr_W);
    cp.Trq_T2W = IF.TrqC[1];
    cp.Trq_RollRes = IF.Trq_W[1];
    const tTrailerModel *owner = ownerOf(mod);
    if (owner != nullptr && owner->TrqT2W_withEffRollRadius)
        cp.Trq_T2W -= (IF.rBelt_eff - IF.rLoaded) * IF.Frc_W[0];
}

} // namespace

namespace vq::trailermodel {

void stepTires(tTrailerModel &tr, int phase, double dt)
{
    // A tire whose kind steps several at once (to the bits of their single steps) waits for the
    // others of its kind, which go in one call at the end, each then onto its carrier; the rest
    // are stepped one by one. The tires are independent, so this is the order of the single steps
    // regrouped.
    constexpr int kMax = 2 * Trailer_nWheelMax;
    tSuspMod *mods[kMax];
    tTire *shells[kMax];
    int n = 0;
    tTireCalcFunc lastCalc = nullptr;
    tTireCalcNFunc lastN = nullptr;
    auto step = [&](tSuspMod *m, tTire *t) {
        if (!tireBeforeCalc(m, t, phase, dt))
            return;
        const tTireCalcFunc calc = t->Calc;
        if (calc != nullptr && calc != lastCalc) {
            lastCalc = calc;
            lastN = Tire_CalcNAloneOf(calc);
        }
        if (calc != nullptr && lastN != nullptr) {
            mods[n] = m;
            shells[n++] = t;
            return;
        }
        if (calc != nullptr)
            calc(t->Inst, &t->IF, dt);
        tireAfterCalc(m, t, phase, dt);
    };
    for (int i = 0; i < wheelCount(tr); i++) {
        tSuspMod *m = tr.pSuspMod[i];
        tTire *t = &tr.Tire[i], *twin = hasTwin(tr, i) ? &tr.Tire[i + Trailer_nWheelMax] : nullptr;
        if (phase == SP_Sim) {
            t->IF.Rim_rotv = tr.WhlRot[i].rotv;
            if (twin != nullptr)
                twin->IF.Rim_rotv = tr.WhlRot[i].rotv;
        }
        step(m, t);
        if (twin != nullptr)
            step(m, twin);
    }
    if (n == 0)
        return;
    // The waiting tires by kind, each kind in one call.
    bool stepped[kMax] = {};
    for (int k = 0; k < n; k++) {
        if (stepped[k])
            continue;
        const tTireCalcFunc calc = shells[k]->Calc;
        void *inst[kMax];
        tTireIF *IF[kMax];
        int same = 0;
        for (int j = k; j < n; j++)
            if (!stepped[j] && shells[j]->Calc == calc) {
                inst[same] = shells[j]->Inst;
                IF[same++] = &shells[j]->IF;
                stepped[j] = true;
            }
        Tire_CalcNAloneOf(calc)(inst, IF, same, dt);
    }
    for (int k = 0; k < n; k++)
        tireAfterCalc(mods[k], shells[k], phase, dt);
}

} // namespace vq::trailermodel

extern "C" {

void trailer_Tire_Calc(tSuspMod *mod, tTire *tire, tRoad *, int phase, double dt)
{
    if (!tireBeforeCalc(mod, tire, phase, dt))
        return;
    if (tire->Calc != nullptr)
        tire->Calc(tire->Inst, &tire->IF, dt);
    tireAfterCalc(mod, tire, phase, dt);
}

void WheelEquations(tSuspMod *mod, tTrailerWheelRot *rot, double dt)
{
    const double T = mod->TireCP.Trq_T2W + mod->TwinTireCP.Trq_T2W;
    const double J = mod->WheelBdy.I[1][1] + mod->TwinWheelBdy.I[1][1];
    const double B = mod->WhlBearing.Trq;
    const double w = rot->rotv;
    double brake = 0;
    if (rot->Trq_Brake > 0 && dt > 0) {
        // The torque that stops the wheel within this step: the brake never turns it backwards.
        const double h = J * w / dt + T + B;
        const double m = std::fmin(rot->Trq_Brake, std::fabs(h));
        brake = h >= 0 ? -m : m;
    }
    rot->Trq_BrakeApplied = brake;
    rot->rota = (T + brake + rot->Trq_Ext + B) / J;
    rot->rotv += rot->rota * dt;
    rot->rot += rot->rotv * dt;
}

} // extern "C"
