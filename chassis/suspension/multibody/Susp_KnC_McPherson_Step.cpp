// Susp_KnC_McPherson_Step.cpp — the McPherson axle at work: one multibody substep (inputs, the
// equations of the chosen set, force elements, integration, outputs), the static solutions of the
// rest position and of the kinematic closure, the kinematics and compliance maps made from them at
// creation, the search for a stable oversampling rate, and the cycle in its three modes.
#include "Bushing.h"
#include "McPhersonPriv.h"

#include "Car_MapSpecial.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MathUtils.h"
#include "SimCore.h"
#include "Spline2D.h"
#include "Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vq::vec3;

namespace vq::mcpherson {

namespace {

bool simulating()
{
    return SimCore.State == SCState_Simulate;
}

void lengthOf(const double upp[3], const double low[3], double &len, double e[3])
{
    double d[3];
    sub(upp, low, d);
    const double l = norm(d);
    for (int k = 0; k < 3; k++)
        e[k] = l == 0 ? 0.0 : d[k] / l;
    len = upp[2] < low[2] ? -l : l;
}

// The wheel's angles of R = Rz(rz) Rx(rx) Ry(ry), row-major.
void anglesZxy(const double R[3][3], double r[3])
{
    r[0] = std::asin(R[2][1]);
    r[1] = std::atan2(-R[2][0], R[2][2]);
    r[2] = std::atan2(-R[0][1], R[1][1]);
}

void logResiduals(const Solver &s, const double *x, const double *res)
{
    std::string line;
    char buf[32];
    for (int i = 0; i < nDOF; i++) {
        snprintf(buf, sizeof buf, " %12g", x[i]);
        line += buf;
    }
    line += "   ";
    for (int i = 0; i < nDOF; i++) {
        snprintf(buf, sizeof buf, " %12g", res[i]);
        line += buf;
    }
    Log("%3d: %s\n", s.nIteration, line.c_str());
}

// gls_HandleLogging: one line per evaluation with the core's diagnostic level above 3.
void gls_HandleLogging(const Solver &s, const double *x, const double *res)
{
    if (SimCore.LogVerbose > 3)
        logResiduals(s, x, res);
}

// The rest offsets of the bushings in the order of the unknowns 2..29, as (bushing, component).
struct RestUnknown {
    int bushing;     // bushingAt() index
    int comp;        // 0 x, 1 y, 2 z; -1: the wishbone's x shared by its front and rear bushing
};

// Unknowns 2..6 (left wishbone) and 7..11 (right); then top mounts, tie rods and links, xyz each.
void setRestOffsets(tSuspMBSModel *m, const double *v)
{
    tSide &L = m->S[0], &R = m->S[1];
    for (int s = 0; s < 2; s++) {
        const double *w = v + 2 + 5 * s;
        tSide &d = s == 0 ? L : R;
        tBushing &F = d.Wshb.BushF2Vhcl, &B = d.Wshb.BushR2Vhcl;
        F.Length0[0] = B.Length0[0] = w[0];
        F.Length0[1] = w[1];
        F.Length0[2] = w[2];
        B.Length0[1] = w[3];
        B.Length0[2] = w[4];
    }
    tBushing *const xyz[6] = {&L.Bush2Damp, &R.Bush2Damp, &L.StrRod.Bush2StrRack, &R.StrRod.Bush2StrRack,
                              &L.StbLink.Bush2WC, &R.StbLink.Bush2WC};
    for (int b = 0; b < 6; b++)
        for (int k = 0; k < 3; k++)
            xyz[b]->Length0[k] = v[12 + 3 * b + k];
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushingAt(m, i));
}

// The accelerations the rest solution makes zero, in its order.
void restResiduals(const tSuspMBSModel *m, double *r)
{
    const tSide &L = m->S[0], &R = m->S[1];
    int i = 0;
    r[i++] = L.Damp.a;
    r[i++] = R.Damp.a;
    for (const tSide *d : {&L, &R}) {
        for (int k = 0; k < 3; k++)
            r[i++] = d->WC.a[k];
        for (int k = 0; k < 3; k++)
            r[i++] = d->WC.ra_zxy[k];
    }
    for (const tSide *d : {&L, &R})
        for (int k = 0; k < 3; k++)
            r[i++] = d->Wshb.ra_zyx[k];
    for (const tSide *d : {&L, &R}) {
        r[i++] = d->StrRod.ra_zx.x;
        r[i++] = d->StrRod.ra_zx.z;
    }
    for (const tSide *d : {&L, &R}) {
        r[i++] = d->StbBar.ra_y;
        r[i++] = d->StbLink.ra_yx.x;
        r[i++] = d->StbLink.ra_yx.y;
    }
}

// gls_staruh: the plungers' and bushings' rest offsets at the design position.
int gls_staruh(const double *x, double *res, void *data)
{
    Solver &s = *static_cast<Solver *>(data);
    tSuspMBSModel *m = s.m;
    s.nIteration++;
    s.nIterationTot++;
    double v[nDOF];
    for (int i = 0; i < nDOF; i++)
        v[i] = m->refal_x0[i] + x[i];
    m->S[0].Plung.tz0 = v[0];
    m->S[1].Plung.tz0 = v[1];
    setRestOffsets(m, v);
    McPherson_Calc_Step(m, s.L, s.R, 1, 0);
    restResiduals(m, res);
    gls_HandleLogging(s, x, res);
    return 0;
}

// gls_Kin: the coordinates from the continuation point; the accelerations while simulating, the
// right-hand side otherwise.
int gls_Kin(const double *x, double *res, void *data)
{
    Solver &s = *static_cast<Solver *>(data);
    tSuspMBSModel *m = s.m;
    s.nIteration++;
    s.nIterationTot++;
    for (int i = 0; i < nDOF; i++)
        *m->qPtr[i] = m->refal_x0[i] + x[i];
    McPherson_Calc_Step(m, s.L, s.R, 1, 0);
    const bool sim = simulating();
    for (int i = 0; i < nDOF; i++)
        res[i] = sim ? *m->qppPtr[i] : m->B[i];
    gls_HandleLogging(s, x, res);
    return 0;
}

// The map data of a side in one place, freed on every exit.
struct MDataOwner {
    tMData *md[2] = {nullptr, nullptr};
    ~MDataOwner()
    {
        for (tMData *d : md)
            MDataDelete_f(d);
    }
};

// Save_Vec2MData: the ten kinematic values of the side, then its wishbone bushings' angles and
// translations.
void Save_Vec2MData(tMData *md, int i, int j, const tSuspKnCIF &IF, const tSide &d)
{
    Save_KinVec2MData(md, i, j, &IF);
    const tBushing &F = d.Wshb.BushF2Vhcl, &B = d.Wshb.BushR2Vhcl;
    for (int k = 0; k < 3; k++) {
        MDataSetVal_f(md, i, j, 10 + k, (float)F.r[k]);
        MDataSetVal_f(md, i, j, 13 + k, (float)B.r[k]);
        MDataSetVal_f(md, i, j, 16 + k, (float)F.t[k]);
        MDataSetVal_f(md, i, j, 19 + k, (float)B.t[k]);
    }
}

void clearRecord(tSuspKnCIF &IF, tSuspKnC_CfgIF *cfg)
{
    memset(&IF, 0, sizeof IF);
    IF.CfgIF = cfg;
}

double *loadOf(tSuspKnCIF &IF, int dir)
{
    return dir < 2 ? &IF.Frc2WC[dir] : &IF.Trq2WC[dir - 2];
}

} // namespace

void setCoords(tSuspMBSModel *m, const double *q, bool rates)
{
    for (int i = 0; i < nDOF; i++) {
        *m->qPtr[i] = q != nullptr ? q[i] : 0.0;
        if (rates)
            *m->qpPtr[i] = 0;
    }
}

void Calc_Length(tSuspMBSModel *m)
{
    for (tSide &d : m->S) {
        lengthOf(d.SpringFrc2Damp.t, d.SpringFrc2WC.t, d.lSpring, d.eSpring);
        lengthOf(d.DampFrc2Damp.t, d.DampFrc2WC.t, d.lDamp, d.eDamp);
        d.lBuf = d.lDamp;
        d.lStabi = d.StabiLever * std::sin(d.StbBar.r_y);
        d.StabiLeverCos = d.StabiLever * std::cos(d.StbBar.r_y);
    }
}

void McPherson_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt)
{
    tSuspKnCIF *rec[2] = {L, R};
    for (int s = 0; s < 2; s++) {
        tSide &d = m->S[s];
        const tSuspKnCIF &IF = *rec[s];
        d.Whl.Frc[0] = IF.Frc2WC[0];
        d.Whl.Frc[1] = IF.Frc2WC[1];
        d.Whl.Frc[2] = 0;
        copy3(d.Whl.Trq, IF.Trq2WC);
        d.Plung.zRef = d.Plung.tz0 + IF.qComp;
        d.Plung.vRef = IF.qpComp;
    }
    m->StrRack.t_y = L->qSteer;
    m->StrRack.v_y = L->qpSteer;
    m->StrRack.a_y = L->qppSteer;

    if (m->UseLEIF)
        Susp_McPherson_LEIF_MS_Kin_Calc(m);
    else
        Susp_McPherson_MV_Kin_Calc(m);
    Calc_Length(m);

    if (simulating()) {
        for (int s = 0; s < 2; s++) {
            tSide &d = m->S[s];
            d.FrcSpring = -rec[s]->FrcSpring;
            d.FrcDamp = -rec[s]->FrcDamp;
            d.FrcBuf = -rec[s]->FrcBuf;
        }
        m->StabiBarTrq_y = L->FrcStabi * m->S[0].StabiLeverCos;
    } else {
        // Before the run the framework's characteristics give the forces at the present lengths;
        // damper and buffer keep what they had.
        for (int s = 0; s < 2; s++) {
            double f = 0;
            SuspMod_FrcSpring_Calc(m->SuspNo + s, &f, m->S[s].lSpring);
            m->S[s].FrcSpring = -f;
        }
        double fl = 0, fr = 0;
        Susp_FrcStabi_Calc(m->SuspNo, &fl, &fr, m->S[0].lStabi, m->S[1].lStabi);
        m->StabiBarTrq_y = fl * m->S[0].StabiLeverCos;
    }
    for (tSide &d : m->S) {
        for (int k = 0; k < 3; k++) {
            d.SpringFrc[k] = d.eSpring[k] * d.FrcSpring;
            d.DamperFrc[k] = d.eDamp[k] * (d.FrcDamp + d.FrcBuf);
        }
        Plunger_Calc(&d.Plung, &d.Wheel2Plung);
    }
    tSide &Ls = m->S[0], &Rs = m->S[1];
    Bushing_Calc(&Ls.Bush2Damp, &Ls.Vhcl2Damp, &Ls.Damp2Vhcl, dt);
    Bushing_Calc(&Rs.Bush2Damp, &Rs.Vhcl2Damp, &Rs.Damp2Vhcl, dt);
    Bushing_Calc(&Ls.Wshb.BushF2Vhcl, &Ls.Wishbn2VhclF, &Ls.Vhcl2WishF, dt);
    Bushing_Calc(&Ls.Wshb.BushR2Vhcl, &Ls.Wishbn2VhclR, &Ls.Vhcl2WishR, dt);
    Bushing_Calc(&Rs.Wshb.BushF2Vhcl, &Rs.Wishbn2VhclF, &Rs.Vhcl2WishF, dt);
    Bushing_Calc(&Rs.Wshb.BushR2Vhcl, &Rs.Wishbn2VhclR, &Rs.Vhcl2WishR, dt);
    Bushing_Calc(&Ls.StrRod.Bush2StrRack, &Ls.StrRod2StrRack, &Ls.StrRack2StrRod, dt);
    Bushing_Calc(&Rs.StrRod.Bush2StrRack, &Rs.StrRod2StrRack, &Rs.StrRack2StrRod, dt);
    Bushing_Calc(&Ls.StbLink.Bush2WC, &Ls.StLink2Carrier, &Ls.Carrier2StLink, dt);
    Bushing_Calc(&Rs.StbLink.Bush2WC, &Rs.StLink2Carrier, &Rs.Carrier2StLink, dt);

    if (m->UseLEIF)
        Susp_McPherson_LEIF_MS_Dyn_Calc(m, dt, m->LEIFFac);
    else
        Susp_McPherson_MV_Dyn_Calc(m);

    bool finite = true;
    for (int i = 0; i < nDOF; i++) {
        double &q = *m->qPtr[i], &qp = *m->qpPtr[i];
        const double qpp = *m->qppPtr[i];
        finite = finite && std::isfinite(qpp);
        if (m->UseLEIF) {
            q += (qpp * m->LEIFFac * dt + qp) * dt;
            qp += qpp * dt;
        } else {
            qp += qpp * dt;
            q += qp * dt;
        }
    }
    // Any acceleration, not B[0] alone: a zero pivot leaves B finite, and B[0] sees one carrier.
    if (!finite && !m->InstabilityReported) {
        m->InstabilityReported = 1;
        LogErrF(EC_Sim, "Model instability detected at T=%g\n", SimCore.Time);
    }

    if (!output)
        return;
    for (int s = 0; s < 2; s++) {
        tSide &d = m->S[s];
        tSuspKnCIF &IF = *rec[s];
        for (int k = 0; k < 3; k++)
            IF.Kin[SuspKin_tx + k] = d.Whl.t[k] - d.Wheel.pos[k];
        anglesZxy(d.Whl.TrBdy2Vhcl, &IF.Kin[SuspKin_rx]);
        IF.Kin[SuspKin_lSpring] = d.lSpring;
        IF.Kin[SuspKin_lDamp] = d.lDamp;
        IF.Kin[SuspKin_lBuf] = d.lBuf;
        IF.Kin[SuspKin_lStabi] = d.lStabi;
        d.tz_RefWheel2WishLow = d.Whl.t[2] - d.Wishbn2VhclF.t[2];
    }
}

int solveRest(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R)
{
    Solver &s = solverOf(m);
    s.m = m;
    s.L = L;
    s.R = R;
    s.nIteration = 0;
    std::fill(std::begin(s.x), std::end(s.x), 0.0);
    const int rv = m_refal(nDOF, gls_staruh, s.x, s.work, s.iwork, &s, 1e-6);
    if (rv <= 0)   // leave the bushings and plungers at the solution
        gls_staruh(s.x, s.res, &s);
    return rv > 0 ? rv : 0;
}

int solveKin(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R)
{
    Solver &s = solverOf(m);
    s.m = m;
    s.L = L;
    s.R = R;
    s.nIteration = 0;
    std::fill(std::begin(s.x), std::end(s.x), 0.0);
    const int rv = m_refal(nDOF, gls_Kin, s.x, s.work, s.iwork, &s, 1e-6);
    if (rv <= 0)
        gls_Kin(s.x, s.res, &s);
    return rv > 0 ? rv : 0;
}

int makeKinMaps(tSuspMBSModel *m)
{
    Solver &s = solverOf(m);
    const int nC = m->nSteps_qComp, nS = m->nSteps_qSteer, hC = (nC - 1) / 2, hS = (nS - 1) / 2;
    MDataOwner own;
    for (int side = 0; side < 2; side++) {
        own.md[side] = MDataNew_f(nC, nS, 22);
        if (own.md[side] == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for steer&comp %s kinematics (1)", side == 0 ? "L" : "R");
            return -1;
        }
        for (int i = 0; i < nC; i++)
            MDataX1SetVal_f(own.md[side], i, (float)((i - hC) * m->qComp_max / hC));
        for (int j = 0; j < nS; j++)
            MDataX2SetVal_f(own.md[side], j, (float)((j - hS) * m->qSteer_max / hS));
    }
    tSuspKnCIF L, R;
    clearRecord(L, nullptr);
    clearRecord(R, nullptr);
    double base[nDOF];
    for (int dir : {+1, -1}) {
        std::fill(std::begin(m->refal_x0), std::end(m->refal_x0), 0.0);
        for (int k = 0; k <= hC; k++) {
            const int kk = dir * k;
            L.qComp = R.qComp = kk * m->qComp_max / hC;
            for (int sgn : {+1, -1}) {
                for (int j = sgn > 0 ? 0 : 1; j <= hS; j++) {
                    const int ss = sgn * j;
                    L.qSteer = R.qSteer = ss * m->qSteer_max / hS;
                    if (solveKin(m, &L, &R) != 0) {
                        // The message names L where the sweeps' directions agree.
                        const bool namesL = (dir > 0) == (ss >= 0);
                        LogErrF(EC_Init, "Calculating mcpherson steer&comp %skinematics (nIter=%d) for qComp=%g qSteer=%g",
                                namesL ? "L " : "", s.nIteration, L.qComp, L.qSteer);
                        return -1;
                    }
                    for (int i = 0; i < nDOF; i++)
                        m->refal_x0[i] = *m->qPtr[i];
                    if (ss == 0)
                        std::copy(std::begin(m->refal_x0), std::end(m->refal_x0), base);
                    Save_Vec2MData(own.md[0], hC + kk, hS + ss, L, m->S[0]);
                    Save_Vec2MData(own.md[1], hC + kk, hS + ss, R, m->S[1]);
                }
                std::copy(base, base + nDOF, m->refal_x0);
            }
        }
    }
    for (int side = 0; side < 2; side++) {
        m->S[side].KinMap = Sp2DInitMD_f(own.md[side], 1, 1);
        if (m->S[side].KinMap == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for steer&comp %s kinematics (2)", side == 0 ? "L" : "R");
            return -1;
        }
    }
    return 0;
}

int McPherson_GetComX(tSuspMBSModel *m, int dir, int loadedSide)
{
    static const char *const kDir[5] = {"Fx", "Fy", "Mx", "My", "Mz"};
    Solver &s = solverOf(m);
    const bool mapMode = m->CalcMode == CalcMode_Map;
    const int nQ = mapMode ? m->nSteps_qCompC : 3, hQ = (nQ - 1) / 2;
    const double qStep = mapMode ? m->qCompC_max / hQ : 0.01 * m->qCompC_max;
    const int nF = m->nSteps_Frc, hF = (nF - 1) / 2;
    const double fStep = (dir < 2 ? m->Frc_max : m->Trq_max) / hF;
    const int opp = 1 - loadedSide;
    const char *ownName = loadedSide == 0 ? "left" : "right", *oppName = loadedSide == 0 ? "right" : "left";
    MDataOwner md;
    for (int k = 0; k < 2; k++) {
        md.md[k] = MDataNew_f(nQ, nF, 6);
        if (md.md[k] == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for %s %s%s compliance (1)", k == 0 ? ownName : oppName, kDir[dir],
                    k == 0 ? "" : "Opp");
            return -1;
        }
        for (int i = 0; i < nQ; i++)
            MDataX1SetVal_f(md.md[k], i, (float)((i - hQ) * qStep));
        for (int j = 0; j < nF; j++)
            MDataX2SetVal_f(md.md[k], j, (float)((j - hF) * fStep));
    }
    tSuspKnCIF rec[2], ref[2];
    clearRecord(rec[0], nullptr);
    clearRecord(rec[1], nullptr);
    double base[nDOF];
    for (int sweep : {+1, -1}) {
        std::fill(std::begin(m->refal_x0), std::end(m->refal_x0), 0.0);
        for (int k = 0; k <= hQ; k++) {
            const int kk = sweep * k;
            rec[0].qComp = rec[1].qComp = kk * qStep;
            for (int sgn : {+1, -1}) {
                for (int j = sgn > 0 ? 0 : 1; j <= hF; j++) {
                    const int ff = sgn * j;
                    *loadOf(rec[loadedSide], dir) = ff * fStep;
                    if (solveKin(m, &rec[0], &rec[1]) != 0) {
                        LogErrF(EC_Init, "Calculating %s %s compliance (nIter=%d)", ThisKind, kDir[dir], s.nIteration);
                        return -1;
                    }
                    for (int i = 0; i < nDOF; i++)
                        m->refal_x0[i] = *m->qPtr[i];
                    if (ff == 0) {
                        std::copy(std::begin(m->refal_x0), std::end(m->refal_x0), base);
                        ref[0] = rec[0];
                        ref[1] = rec[1];
                    }
                    Save_ComVec2MData(md.md[0], hQ + kk, hF + ff, &rec[loadedSide], &ref[loadedSide]);
                    Save_ComVec2MData(md.md[1], hQ + kk, hF + ff, &rec[opp], &ref[opp]);
                }
                *loadOf(rec[loadedSide], dir) = 0;
                std::copy(base, base + nDOF, m->refal_x0);
            }
        }
    }
    tLinMap2D *maps[2];
    for (int k = 0; k < 2; k++) {
        maps[k] = LM2DInitMD(md.md[k], 1, 1);
        if (maps[k] == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for %s %s%s compliance (2)", k == 0 ? ownName : oppName, kDir[dir],
                    k == 0 ? "" : "Opp");
            if (k == 1)
                LM2DDelete(maps[0]);
            return -1;
        }
    }
    m->S[loadedSide].ComMap[dir] = maps[0];
    m->S[opp].ComMapOpp[dir] = maps[1];
    return 0;
}

namespace {

// The rate search's view of the axle. Its loaded rest is the design position at rest with the rest
// offsets of the rest solution: the wheels carry the load those offsets balance, the rack and the
// wheel travels stand at zero and the wheels take no other load.
struct RateContext {
    tSuspMBSModel *m;
    tSuspKnCIF L, R;
};

void toLoadedRest(void *kind)
{
    RateContext &c = *static_cast<RateContext *>(kind);
    clearRecord(c.L, nullptr);
    clearRecord(c.R, nullptr);
    setCoords(c.m, nullptr, true);
    // A step without time: the bushings take the rest's angles as their last ones.
    McPherson_Calc_Step(c.m, &c.L, &c.R, 0, 0);
}

void rateSubstep(void *kind, double dt)
{
    RateContext &c = *static_cast<RateContext *>(kind);
    McPherson_Calc_Step(c.m, &c.L, &c.R, 0, dt);
}

} // namespace

int searchOSRate(tSuspMBSModel *m)
{
    RateContext c{m, {}, {}};
    vq::mbaxle::RateProbe p;
    p.n = nDOF;
    p.q = m->qPtr;
    p.qp = m->qpPtr;
    p.qpp = m->qppPtr;
    p.kind = &c;
    p.toLoadedRest = toLoadedRest;
    p.substep = rateSubstep;
    // The trials at rates that do not hold may run into non-finite values: nothing to tell.
    m->InstabilityReported = 1;
    const int rv = vq::mbaxle::searchStableRate(m->OSR, p);
    m->InstabilityReported = 0;
    return rv;
}

} // namespace vq::mcpherson

using namespace vq::mcpherson;

extern "C" {

int McPherson_Calc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    tSuspMBSModel *m = static_cast<tSuspMBSModel *>(model);
    tSuspKnCIF *rec[2] = {L, R};
    double val[2][22], dq0[2][22], dq2[2][22];
    for (int s = 0; s < 2; s++) {
        Car_SpV2DEvalKin(m->S[s].KinMap, val[s], dq0[s], dq2[s], rec[s]->qComp, L->qSteer);
        memcpy(rec[s]->dqComp, dq0[s], sizeof rec[s]->dqComp);
        memcpy(rec[s]->dqSteer, dq2[s], sizeof rec[s]->dqSteer);
    }
    const bool mapMode = (AppStartInfo.ModelCheckMode & 3) != 0 || m->CalcMode == CalcMode_Map || dt == 0;
    if (mapMode) {
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < 10; k++)
                rec[s]->Kin[k] += val[s][k];
        double c[6];
        for (int loaded = 0; loaded < 2; loaded++) {
            tSuspKnCIF &own = *rec[loaded], &opp = *rec[1 - loaded];
            for (int i = 0; i < 5; i++) {
                const double load = *loadOf(own, i);
                LMV2DEval(m->S[loaded].ComMap[i], c, own.qComp, load);
                for (int k = 0; k < 6; k++)
                    own.Com[k] += c[k];
                LMV2DEval(m->S[1 - loaded].ComMapOpp[i], c, own.qComp, load);
                for (int k = 0; k < 6; k++)
                    opp.Com[k] += c[k];
            }
        }
    } else {
        // The multibody result lands in Kin, which the framework cleared: split it into the map's
        // kinematic part and the compliance.
        double kin0[2][10];
        for (int s = 0; s < 2; s++) {
            memcpy(kin0[s], rec[s]->Kin, sizeof kin0[s]);
            memset(rec[s]->Kin, 0, sizeof rec[s]->Kin);
        }
        if (m->CalcMode == CalcMode_Stat) {
            if (solveKin(m, L, R) != 0) {
                LogErrF(EC_Sim, "Calculating mcpherson simulation step failed(nIter=%d)", solverOf(m).nIteration);
                return -1;
            }
            for (int i = 0; i < nDOF; i++)
                m->refal_x0[i] = *m->qPtr[i];
        } else {
            double qpp[nDOF];
            vq::mbaxle::GrowthWatch &growth = growthOf(m);
            for (int i = 0; i < m->OSR.OSRate; i++) {
                const int rate = m->OSR.OSRate;
                McPherson_Calc_Step(m, L, R, i == rate - 1, dt / rate);
                if (m->UseLEIF)
                    continue;
                for (int k = 0; k < nDOF; k++)
                    qpp[k] = *m->qppPtr[k];
                DynOSRate_DetectOsc(&m->OSR, qpp);
                vq::mbaxle::growthSubstep(growth, qpp, nDOF);
            }
            // A run never integrates on into nonsense: where a higher rate did not stop the growth,
            // it ends.
            if (!m->UseLEIF && vq::mbaxle::adaptRate(m->OSR, growth) < 0) {
                if (m->InstabilityReported == 0)
                    LogErrF(EC_Sim,
                            "Model instability detected at T=%g: the %s axle's accelerations grew a hundredfold "
                            "while its rate rose to OSRate=%d ('Integrator', 'DynOSRate.OSRateMax')\n",
                            SimCore.Time, ThisKind, m->OSR.OSRate);
                m->InstabilityReported = 1;
                return -1;
            }
        }
        for (int s = 0; s < 2; s++)
            for (int k = 0; k < 10; k++) {
                rec[s]->Com[k] += rec[s]->Kin[k] - val[s][k];
                rec[s]->Kin[k] = kin0[s][k] + val[s][k];
            }
    }
    // The secondary spring: both wishbone bushings projected on the wheel travel.
    for (int s = 0; s < 2; s++) {
        tSide &d = m->S[s];
        double f = 0;
        const int flag = mapMode ? 1 : 0;
        f += Bushing_Calc_TrqSecSpring(&d.Wshb.BushF2Vhcl, flag, &val[s][10], &dq0[s][10]);
        f += Bushing_Calc_TrqSecSpring(&d.Wshb.BushR2Vhcl, flag, &val[s][13], &dq0[s][13]);
        f += Bushing_Calc_FrcSecSpring(&d.Wshb.BushF2Vhcl, flag, &val[s][16], &dq0[s][16]);
        f += Bushing_Calc_FrcSecSpring(&d.Wshb.BushR2Vhcl, flag, &val[s][19], &dq0[s][19]);
        d.FrcSecSpring = f;
        rec[s]->FrcSecSpring = f;
    }
    return 0;
}

} // extern "C"
