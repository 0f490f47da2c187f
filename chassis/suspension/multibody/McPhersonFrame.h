// McPhersonFrame.h — what the strut axle kinds McPherson and McPhersonExtend share: both sides'
// bodies, joints and force elements (their keys, derived geometry, lengths, mass check, quantities,
// animation message), and on either kind's record the multibody substep, the static solutions of
// the rest position and of the kinematic closure, the kinematics and compliance maps, the cycle in
// its three modes and the creation. A kind gives its record's particulars through Kind<record>:
// its name, sizes, equations, its own bushings and the unknowns and residuals of its rest solution.
#pragma once

#include "Bushing.h"
#include "MBAxleRate.h"
#include "StaticForces.h"
#include "McPhersonEq.h"
#include "Susp.h"

#include "Car_MapSpecial.h"
#include "DataDict.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MathUtils.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Spline2D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

struct tInfos;
struct tDDefPrefix;

namespace vq::mcpherson {

enum { CalcMode_Dyn = 0, CalcMode_Stat = 1, CalcMode_Map = 2 };

constexpr int kAnimMsgSize = 316;
constexpr int kMaxAxles = 13;   // module index / 2: the car's 0..3, the trailers' 5..7 and 10..12

// ---- both sides (McPhersonShared.cpp) --------------------------------------------------------------

const char *sfx(int s);   // "L", "R"
// A required position; false after the getter's message.
bool readPos(tInfos *inf, const std::string &key, double out[3]);
bool readBody(tInfos *inf, const char *name, tBdy &b);
// The keys of both sides in the kinds' order, each group on its own; false after a message.
bool readTopMounts(tInfos *inf, tSide S[2]);
bool readWheels(tInfos *inf, const tSuspKnC_CfgIF *cfg, const char *kind, int suspNo, const double ref[3],
                tSide S[2]);
bool readCarriersAndDampers(tInfos *inf, tSide S[2]);
bool readWishbones(tInfos *inf, tSide S[2]);
// The rack, the tie rods, the bar (halved) and its links.
bool readRackToLinks(tInfos *inf, tBdy &rack, tSide S[2]);

// The frame a side's bar half and its wishbones' second points hang on: the vehicle, or a body whose
// design centre and orientation are given.
struct Base {
    const double *centre;           // null: the vehicle's origin
    const double (*R)[3];
};
// A side's centres of mass, joint vectors and points from the design positions, so that at zero
// coordinates and zero rack travel both points of every bushing lie on its position.
void sideGeometry(tSide &d, const Base &base, const double rackCentre[3], const double (*rackR)[3],
                  const double (*vhclR)[3]);
void setPoint(tBdyPoint &p, const double at[3], const double from[3], const double (*R)[3]);
void mid(const double a[3], const double b[3], double out[3]);

// Lengths, directions and the stabilizer lever from the kinematics just computed.
void sideLengths(tSide S[2]);
// The carrier with what moves with it against the vehicle's wheel carrier (information only).
void massCheck(const tSide S[2], int suspNo, const char *kind, const tSuspKnC_CfgIF *cfg, bool print);
// Design positions relative to each side's wheel and the wishbone bushings' frames, big-endian.
void animMessage(int suspNo, const tSide S[2], const double rackCentre[3], unsigned char out[kAnimMsgSize]);

// "<name>:" padded to 17 and the vector, as the parameter printout has it; both sides' twins.
void logVec(const char *name, const double v[3]);
void logBoth(const char *name, const double *l, const double *r);
void logBodies(const char *const *names, const tBdy *const *bodies, int n);
// The printout's pieces both kinds have: the joints from StrRod2Carrier on, the carriers' force
// points, the forces from StrRack2StrRod on, the sides' bushings (the wishbones' named Wish..<wish>),
// the tires.
void logJointsTail(const tSide S[2]);
void logCarrierForces(const tSide S[2]);
void logForcesTail(const tSide S[2]);
void logSideBushings(const tSide S[2], const char *wish);
void logTires(const tSide S[2]);
// The sides' bodies under the prefix.
void declSideQuants(tDDefPrefix *p, tSide S[2]);
// The sides' bushings under "McPherson.<pre>.<group>.", the wishbones' under their names.
void declSideBushings(tDDefPrefix *p, const char *pre, tSide S[2], const char *wishF, const char *wishR);
void freeSideMaps(tSide S[2]);

// Save_Vec2MData: the ten kinematic values of the side, then its wishbone bushings' angles and
// translations.
void Save_Vec2MData(tMData *md, int i, int j, const tSuspKnCIF &IF, const tSide &d);
bool oddNodes(const char *kind, const char *key, int n);
// McPherson's rest unknowns from 2 on (the tires' offsets are 0 and 1) into the bushings' offsets, and
// its residuals: the accelerations that make the design position an equilibrium.
void setSideRestOffsets(tSide S[2], const double *v);
void sideRestResiduals(const tSide S[2], double *r);
void clearRecord(tSuspKnCIF &IF, tSuspKnC_CfgIF *cfg);
double *loadOf(tSuspKnCIF &IF, int dir);
// gls_HandleLogging: one line per evaluation with the core's diagnostic level above 3.
void logResiduals(int nIteration, int n, const double *x, const double *res);

// ---- a kind's record ------------------------------------------------------------------------------

// Specialised for each kind's record:
//   Name, nDOF, nRest, nBushings; kin(m), dyn(m, dt); bushings(m, dt) for those McPherson does not
//   have; setRest(m, v) with v the rest solution's values from 2; restResiduals(m, r); bushing(m, i);
//   eqNew(m, leif), eqDelete(m), fillPtrTables(m, leif), jacobian(m); readParams(inf, cfg, m);
//   geometry(m); printParams(m); declQuants(m).
template <class M> struct Kind;

// The static solver's state of one axle: unknowns, workspace and counters. The continuation point
// lives in the record (refal_x0).
template <class M> struct AxleSolver {
    static constexpr int N = Kind<M>::nDOF;
    M *m = nullptr;
    tSuspKnCIF *L = nullptr, *R = nullptr;   // the records the residual functions step on
    double x[N] = {};
    double res[N] = {};
    double work[2 * N * N + 5 * N] = {};
    int iwork[N] = {};
    int nIteration = 0;
    int nIterationTot = 0;
};

// The record and what only the kind keeps of it.
template <class M> struct Instance {
    M m;
    AxleSolver<M> s;
    vq::mbaxle::GrowthWatch growth;   // the explicit run's watch on growing accelerations
    vq::mbaxle::StaticForces statForces;
    bool quantsDeclared = false;
};

template <class M> Instance<M> &instanceOf(M *m)
{
    return *reinterpret_cast<Instance<M> *>(m);   // the record is the instance's first member
}

template <class M> AxleSolver<M> &solverOf(M *m)
{
    return instanceOf(m).s;
}

template <class M> vq::mbaxle::GrowthWatch &growthOf(M *m)
{
    return instanceOf(m).growth;
}

inline bool simulating()
{
    return SimCore.State == SCState_Simulate;
}

// All coordinates (and rates) through the pointer tables.
template <class M> void setCoords(M *m, const double *q, bool rates)
{
    for (int i = 0; i < Kind<M>::nDOF; i++) {
        *m->qPtr[i] = q != nullptr ? q[i] : 0.0;
        if (rates)
            *m->qpPtr[i] = 0;
    }
}

// The wheel's angles of R = Rz(rz) Rx(rx) Ry(ry), row-major.
inline void anglesZxy(const double R[3][3], double r[3])
{
    r[0] = std::asin(R[2][1]);
    r[1] = std::atan2(-R[2][0], R[2][2]);
    r[2] = std::atan2(-R[0][1], R[1][1]);
}

// One multibody substep: inputs from the records, kinematics, force elements, dynamics,
// integration; with output, the wheel pose and the element lengths into both records' Kin.
template <class M> void calcStep(M *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt)
{
    using K = Kind<M>;
    tSuspKnCIF *rec[2] = {L, R};
    for (int s = 0; s < 2; s++) {
        tSide &d = m->S[s];
        const tSuspKnCIF &IF = *rec[s];
        d.Whl.Frc[0] = IF.Frc2WC[0];
        d.Whl.Frc[1] = IF.Frc2WC[1];
        d.Whl.Frc[2] = 0;
        for (int k = 0; k < 3; k++)
            d.Whl.Trq[k] = IF.Trq2WC[k];
        d.Plung.zRef = d.Plung.tz0 + IF.qComp;
        d.Plung.vRef = IF.qpComp;
    }
    m->StrRack.t_y = L->qSteer;
    m->StrRack.v_y = L->qpSteer;
    m->StrRack.a_y = L->qppSteer;

    K::kin(m);
    sideLengths(m->S);

    if (simulating()) {
        for (int s = 0; s < 2; s++) {
            tSide &d = m->S[s];
            const vq::mbaxle::StaticForces &st = instanceOf(m).statForces;
            d.FrcSpring = -st.spring(s, rec[s]->FrcSpring, d.lSpring);
            d.FrcDamp = -st.damper(s, rec[s]->FrcDamp, d.lDamp);
            d.FrcBuf = -st.buffer(s, rec[s]->FrcBuf, d.lBuf);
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
    K::bushings(m, dt);
    Bushing_Calc(&Ls.StrRod.Bush2StrRack, &Ls.StrRod2StrRack, &Ls.StrRack2StrRod, dt);
    Bushing_Calc(&Rs.StrRod.Bush2StrRack, &Rs.StrRod2StrRack, &Rs.StrRack2StrRod, dt);
    Bushing_Calc(&Ls.StbLink.Bush2WC, &Ls.StLink2Carrier, &Ls.Carrier2StLink, dt);
    Bushing_Calc(&Rs.StbLink.Bush2WC, &Rs.StLink2Carrier, &Rs.Carrier2StLink, dt);

    K::dyn(m, dt);

    bool finite = true;
    for (int i = 0; i < K::nDOF; i++) {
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
    // Any acceleration, not B[0] alone: a zero pivot leaves B finite, and B[0] sees one tree.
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

// gls_staruh: the plungers' and bushings' rest offsets at the design position.
template <class M> int gls_staruh(const double *x, double *res, void *data)
{
    using K = Kind<M>;
    AxleSolver<M> &s = *static_cast<AxleSolver<M> *>(data);
    M *m = s.m;
    s.nIteration++;
    s.nIterationTot++;
    double v[K::nRest];
    for (int i = 0; i < K::nRest; i++)
        v[i] = m->refal_x0[i] + x[i];
    m->S[0].Plung.tz0 = v[0];
    m->S[1].Plung.tz0 = v[1];
    K::setRest(m, v);
    for (int i = 0; i < K::nBushings; i++)
        Bushing_Trl02FrBush(K::bushing(m, i));
    calcStep(m, s.L, s.R, 1, 0);
    K::restResiduals(m, res);
    if (SimCore.LogVerbose > 3)
        logResiduals(s.nIteration, K::nRest, x, res);
    return 0;
}

// gls_Kin: the coordinates from the continuation point; the accelerations while simulating, the
// right-hand side otherwise.
template <class M> int gls_Kin(const double *x, double *res, void *data)
{
    using K = Kind<M>;
    AxleSolver<M> &s = *static_cast<AxleSolver<M> *>(data);
    M *m = s.m;
    s.nIteration++;
    s.nIterationTot++;
    for (int i = 0; i < K::nDOF; i++)
        *m->qPtr[i] = m->refal_x0[i] + x[i];
    calcStep(m, s.L, s.R, 1, 0);
    const bool sim = simulating();
    for (int i = 0; i < K::nDOF; i++)
        res[i] = sim ? *m->qppPtr[i] : m->B[i];
    if (SimCore.LogVerbose > 3)
        logResiduals(s.nIteration, K::nDOF, x, res);
    return 0;
}

template <class M> int solveWith(M *m, tSuspKnCIF *L, tSuspKnCIF *R, int n, tMRefalFunc f)
{
    AxleSolver<M> &s = solverOf(m);
    s.m = m;
    s.L = L;
    s.R = R;
    s.nIteration = 0;
    std::fill(std::begin(s.x), std::end(s.x), 0.0);
    const int rv = m_refal(n, f, s.x, s.work, s.iwork, &s, 1e-6);
    if (rv <= 0)   // leave the record at the solution
        f(s.x, s.res, &s);
    return rv > 0 ? rv : 0;
}

// The rest solution (the plungers' and bushings' rest offsets); 0, else the solver's result.
template <class M> int solveRest(M *m, tSuspKnCIF *L, tSuspKnCIF *R)
{
    return solveWith(m, L, R, Kind<M>::nRest, gls_staruh<M>);
}

// The kinematic closure on the records from refal_x0; 0, or the solver's result. The solution's
// coordinates stay in the record.
template <class M> int solveKin(M *m, tSuspKnCIF *L, tSuspKnCIF *R)
{
    return solveWith(m, L, R, Kind<M>::nDOF, gls_Kin<M>);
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

// The steer-and-compression kinematics maps of both sides; 0, or -1 after the message.
template <class M> int makeKinMaps(M *m)
{
    constexpr int n = Kind<M>::nDOF;
    AxleSolver<M> &s = solverOf(m);
    const int nC = m->nSteps_qComp, nS = m->nSteps_qSteer, hC = (nC - 1) / 2, hS = (nS - 1) / 2;
    MDataOwner own;
    for (int side = 0; side < 2; side++) {
        own.md[side] = MDataNew_f(nC, nS, 22);
        if (own.md[side] == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for steer&comp %s kinematics (1)", sfx(side));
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
    double base[n];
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
                    for (int i = 0; i < n; i++)
                        m->refal_x0[i] = *m->qPtr[i];
                    if (ss == 0)
                        std::copy(std::begin(m->refal_x0), std::end(m->refal_x0), base);
                    Save_Vec2MData(own.md[0], hC + kk, hS + ss, L, m->S[0]);
                    Save_Vec2MData(own.md[1], hC + kk, hS + ss, R, m->S[1]);
                }
                std::copy(base, base + n, m->refal_x0);
            }
        }
    }
    for (int side = 0; side < 2; side++) {
        m->S[side].KinMap = Sp2DInitMD_f(own.md[side], 1, 1);
        if (m->S[side].KinMap == nullptr) {
            LogErrF(EC_Init, "Can't create mapping for steer&comp %s kinematics (2)", sfx(side));
            return -1;
        }
    }
    return 0;
}

// The compliance maps of direction dir (0..4) for the loaded side; 0, or -1 after the message.
template <class M> int getComX(M *m, int dir, int loadedSide)
{
    constexpr int n = Kind<M>::nDOF;
    const char *kind = Kind<M>::Name;
    static const char *const kDir[5] = {"Fx", "Fy", "Mx", "My", "Mz"};
    AxleSolver<M> &s = solverOf(m);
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
    double base[n];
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
                        LogErrF(EC_Init, "Calculating %s %s compliance (nIter=%d)", kind, kDir[dir], s.nIteration);
                        return -1;
                    }
                    for (int i = 0; i < n; i++)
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
                std::copy(base, base + n, m->refal_x0);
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

// The cycle: the maps' values and derivatives, then the maps alone, the static closure or the
// substeps, the split into kinematic part and compliance, the secondary spring.
template <class M> int calcCycle(M *m, tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    constexpr int n = Kind<M>::nDOF;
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
            vq::mbaxle::StaticForces &st = instanceOf(m).statForces;
            st.begin(m->SuspNo, dt);
            const int rv = solveKin(m, L, R);
            st.end();
            if (rv != 0) {
                LogErrF(EC_Sim, "Calculating mcpherson simulation step failed(nIter=%d)", solverOf(m).nIteration);
                return -1;
            }
            for (int i = 0; i < n; i++)
                m->refal_x0[i] = *m->qPtr[i];
        } else {
            double qpp[n];
            vq::mbaxle::GrowthWatch &growth = growthOf(m);
            for (int i = 0; i < m->OSR.OSRate; i++) {
                const int rate = m->OSR.OSRate;
                calcStep(m, L, R, i == rate - 1, dt / rate);
                if (m->UseLEIF)
                    continue;
                for (int k = 0; k < n; k++)
                    qpp[k] = *m->qppPtr[k];
                DynOSRate_DetectOsc(&m->OSR, qpp);
                vq::mbaxle::growthSubstep(growth, qpp, n);
            }
            // A run never integrates on into nonsense: where a higher rate did not stop the growth,
            // it ends.
            if (!m->UseLEIF && vq::mbaxle::adaptRate(m->OSR, growth) < 0) {
                if (m->InstabilityReported == 0)
                    LogErrF(EC_Sim,
                            "Model instability detected at T=%g: the %s axle's accelerations grew a hundredfold "
                            "while its rate rose to OSRate=%d ('Integrator', 'DynOSRate.OSRateMax')\n",
                            SimCore.Time, Kind<M>::Name, m->OSR.OSRate);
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
    if (mapMode)
        instanceOf(m).statForces.keep(vq::mbaxle::mapLengths(val[0]), vq::mbaxle::mapLengths(val[1]));
    else
        instanceOf(m).statForces.keep({m->S[0].lSpring, m->S[0].lDamp, m->S[0].lBuf},
                                      {m->S[1].lSpring, m->S[1].lDamp, m->S[1].lBuf});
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

// The rate search's view of an axle. Its loaded rest is the design position at rest with the rest
// offsets of the rest solution: the wheels carry the load those offsets balance, the rack and the
// wheel travels stand at zero and the wheels take no other load.
template <class M> struct RateContext {
    M *m;
    tSuspKnCIF L, R;
};

template <class M> void toLoadedRest(void *kind)
{
    RateContext<M> &c = *static_cast<RateContext<M> *>(kind);
    clearRecord(c.L, nullptr);
    clearRecord(c.R, nullptr);
    setCoords(c.m, nullptr, true);
    // A step without time: the bushings take the rest's angles as their last ones.
    calcStep(c.m, &c.L, &c.R, 0, 0);
}

template <class M> void rateSubstep(void *kind, double dt)
{
    RateContext<M> &c = *static_cast<RateContext<M> *>(kind);
    calcStep(c.m, &c.L, &c.R, 0, dt);
}

// The stable oversampling rate of the explicit integrator, searched from the loaded rest
// (vq::mbaxle::searchStableRate); 0, or -1 after the message.
template <class M> int searchOSRate(M *m)
{
    RateContext<M> c{m, {}, {}};
    vq::mbaxle::RateProbe p;
    p.n = Kind<M>::nDOF;
    p.q = m->qPtr;
    p.qp = m->qpPtr;
    p.qpp = m->qppPtr;
    p.kind = &c;
    p.toLoadedRest = toLoadedRest<M>;
    p.substep = rateSubstep<M>;
    // The trials at rates that do not hold may run into non-finite values: nothing to tell.
    m->InstabilityReported = 1;
    const int rv = vq::mbaxle::searchStableRate(m->OSR, p);
    m->InstabilityReported = 0;
    return rv;
}

// The maps, the bushings' characteristics, the rate monitor and the tables.
template <class M> void freeRecord(M *m)
{
    freeSideMaps(m->S);
    for (int i = 0; i < Kind<M>::nBushings; i++)
        Bushing_Delete(Kind<M>::bushing(m, i));
    DynOSRate_Delete(&m->OSR);
    Kind<M>::eqDelete(m);
}

// Homes of an axle's quantities while it has no instance.
template <class M> std::unique_ptr<Instance<M>> &placeholderOf(int axle)
{
    static std::unique_ptr<Instance<M>> placeholder[kMaxAxles];
    return placeholder[axle];
}

// The sides' bodies, the rack's travel and the bar's torque.
template <class M> void declCommonQuants(tDDefPrefix *p, M &m)
{
    declSideQuants(p, m.S);
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, DVA_None);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, DVA_None);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, DVA_None);
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.StabiBarTrq_y, DVA_None);
}

template <class M> void declareQuants(M *m)
{
    Instance<M> &in = instanceOf(m);
    Kind<M>::declQuants(in.m);
    in.quantsDeclared = true;
}

// Deletion: the quantities move to a placeholder that outlives the axle.
template <class M> void deleteAxle(M *model)
{
    if (model == nullptr)
        return;
    Instance<M> *in = &instanceOf(model);
    const int axle = in->m.SuspNo / 2;
    if (in->quantsDeclared && axle >= 0 && axle < kMaxAxles) {
        std::unique_ptr<Instance<M>> &p = placeholderOf<M>(axle);
        if (p == nullptr)
            p = std::make_unique<Instance<M>>();
        p->m.SuspNo = in->m.SuspNo;
        Kind<M>::declQuants(p->m);
    }
    freeRecord(&in->m);
    delete in;
}

// The keys the kinds share before their bodies: mode, integrator, rate, input frame, maps.
template <class M> bool readSettings(tInfos *inf, M &m)
{
    constexpr const char *kind = Kind<M>::Name;
    const char *mode = iGetStrOpt(inf, "CalcMode", "Dyn");
    m.CalcMode = strcmp(mode, "Map") == 0 ? CalcMode_Map : strcmp(mode, "Stat") == 0 ? CalcMode_Stat : CalcMode_Dyn;
    m.UseLEIF = strcmp(iGetStrOpt(inf, "Integrator", "LEIF"), "LEIF") == 0;
    m.LEIFFac = 1.0;
    if (m.UseLEIF) {
        m.OSR.OSRate = iGetIntOpt(inf, "OSRate", 2);
        if (m.OSR.OSRate < 1) {
            LogErrF(EC_Init, "%s: 'OSRate' = %d must be at least 1", kind, m.OSR.OSRate);
            return false;
        }
    } else {
        DynOSRate_New(inf, "", &m.OSR, 1, Kind<M>::nDOF, 3);
    }
    memset(m.RefPointInputSystem, 0, sizeof m.RefPointInputSystem);
    if (iEntryHasValue(inf, "RefPointInputSystem") && !readPos(inf, "RefPointInputSystem", m.RefPointInputSystem))
        return false;
    m.nSteps_qSteer = iGetIntOpt(inf, "Cfg.nSteps_qSteer", 17);
    m.nSteps_qComp = iGetIntOpt(inf, "Cfg.nSteps_qComp", 17);
    m.nSteps_qCompC = iGetIntOpt(inf, "Cfg.nSteps_qCompC", 7);
    m.nSteps_Frc = iGetIntOpt(inf, "Cfg.nSteps_Frc", 11);
    m.qSteer_max = iGetDblOpt(inf, "Cfg.qSteer_max", 0.08);
    m.qComp_max = iGetDblOpt(inf, "Cfg.qComp_max", 0.1);
    m.qCompC_max = iGetDblOpt(inf, "Cfg.qCompC_max", 0.1);
    m.Frc_max = iGetDblOpt(inf, "Cfg.Frc_max", 7000);
    m.Trq_max = iGetDblOpt(inf, "Cfg.Trq_max", 2000);
    // A map needs its middle node and one on each side: an even count leaves a node unfilled and
    // one node divides by zero.
    bool nodesOk = oddNodes(kind, "Cfg.nSteps_qSteer", m.nSteps_qSteer);
    nodesOk = oddNodes(kind, "Cfg.nSteps_qComp", m.nSteps_qComp) && nodesOk;
    nodesOk = oddNodes(kind, "Cfg.nSteps_qCompC", m.nSteps_qCompC) && nodesOk;
    nodesOk = oddNodes(kind, "Cfg.nSteps_Frc", m.nSteps_Frc) && nodesOk;
    return nodesOk;
}

// The creation: the record, its keys and geometry, the rest solution, the maps, the Jacobian or
// the stable rate, the quantities; null after the message, the half-made record deleted.
template <class M> M *newAxle(tInfos *inf, tSuspKnC_CfgIF *cfg)
{
    using K = Kind<M>;
    constexpr const char *kind = K::Name;
    // One model serves both wheels: the framework makes it for the left module only.
    if (cfg->SuspNo % 2 != 0) {
        LogErrF(EC_Init, "%s: Made for the left module of an axle only, not for module %d", kind, cfg->SuspNo);
        return nullptr;
    }
    const int infoErrors = GetInfoErrorCount(), logErrors = Log_nError;
    auto fail = [](Instance<M> *in) -> M * {
        deleteAxle(&in->m);
        return nullptr;
    };
    Instance<M> *in = new Instance<M>();
    M &m = in->m;
    m.SuspNo = cfg->SuspNo;
    cfg->DoubleSided = 1;
    cfg->FrcFrame = 2;
    cfg->Use_qSteer = 1;
    in->s.nIterationTot = 0;
    if (!readSettings(inf, m))
        return fail(in);

    tInfos *tire[2] = {cfg->TirePrm, cfg->TirePrmOpp};
    for (int s = 0; s < 2; s++) {
        if (tire[s] == nullptr) {
            LogErrF(EC_Init, "%s: No tire data for the plunger of suspension module %d", kind, m.SuspNo + s);
            return fail(in);
        }
        if (Plunger_GetTireParam(&m.S[s].Plung, tire[s]) < 0)
            return fail(in);
    }
    if (!K::readParams(inf, cfg, m) || GetInfoErrorCount() != infoErrors || Log_nError != logErrors)
        return fail(in);
    for (tSide &d : m.S)
        d.Plung.tz0 = d.Wheel.pos[2] - d.Plung.NomRadius;
    K::geometry(m);
    if (K::eqNew(&m, m.UseLEIF) < 0)
        return fail(in);
    K::fillPtrTables(&m, m.UseLEIF);

    double f = 0;
    const int spring = SuspMod_FrcSpring_Calc(m.SuspNo, &f, 0);
    if (spring != 0) {
        if (spring > 0)
            LogErrF(EC_Init, "Spring length l0 of suspension module %d must be initialized for %s model", m.SuspNo,
                    kind);
        else
            LogErrF(EC_Init, "%s: No suspension module %d", kind, m.SuspNo);
        return fail(in);
    }

    tSuspKnCIF L, R;
    memset(&L, 0, sizeof L);
    memset(&R, 0, sizeof R);
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    m.refal_x0[0] = m.S[0].Plung.tz0;
    m.refal_x0[1] = m.S[1].Plung.tz0;
    if (solveRest(&m, &L, &R) != 0) {
        LogErrF(EC_Init, "Calculating %s axle start condition failed (nIter=%d)", kind, in->s.nIteration);
        return fail(in);
    }
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    const bool print = AppStartInfo.CarTrace != 0;
    if (print)
        K::printParams(m);
    massCheck(m.S, m.SuspNo, kind, cfg, print);
    if (makeKinMaps(&m) < 0)
        return fail(in);
    for (int i = 0; i < 5; i++)
        for (int side = 0; side < 2; side++)
            if (getComX(&m, i, side) < 0)
                return fail(in);
    setCoords(&m, nullptr, true);
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    if (m.UseLEIF)
        K::jacobian(&m);
    // Switched off, the monitor keeps its initial rate: there is nothing to search.
    if (!m.UseLEIF && m.CalcMode == CalcMode_Dyn && m.OSR.Active && searchOSRate(&m) < 0)
        return fail(in);
    if (print) {
        Log("Bench: RegulaFalsi-Calls: %d\n", in->s.nIterationTot);
        Log("OSRate: %d\n\n", m.OSR.OSRate);
    }
    declareQuants(&m);
    return &m;
}

// The animation message: design positions relative to each side's wheel and the wishbone bushings'
// frames, big-endian.
template <class M> void animMessage(const M *m, unsigned char out[kAnimMsgSize])
{
    animMessage(m->SuspNo, m->S, m->Vhcl2StrRack, out);
}

// The kind's entry points as the framework calls them, and its registration under class 40.
template <class M> void *axleNew(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    return newAxle<M>(inf, cfg);
}

template <class M> int axleCalc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    return calcCycle(static_cast<M *>(model), L, R, dt);
}

template <class M> void axleDelete(void *model)
{
    deleteAxle(static_cast<M *>(model));
}

// Of the framework's animation type: publishing gives no result to pass on.
template <class M> void axleAnim(void *model, int, int)
{
    unsigned char msg[kAnimMsgSize];
    animMessage(static_cast<const M *>(model), msg);
    SimCore_Anim_PublishMsg(40, msg, (int)sizeof msg);
}

template <class M> int registerKind()
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 0;
    d.Std.New = reinterpret_cast<tModelOp>(axleNew<M>);
    d.Std.Calc = reinterpret_cast<tModelOp>(axleCalc<M>);
    d.Std.Delete = reinterpret_cast<tModelOp>(axleDelete<M>);
    d.Std.CreateAnimMsg = reinterpret_cast<tModelOp>(axleAnim<M>);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC, Kind<M>::Name, &d);
}

} // namespace vq::mcpherson
