// LinkAxle_Step.cpp — the link-axle frame at work: one multibody substep (inputs, the kind's
// equations, force elements, integration, outputs), the static solutions of the rest position and
// of the kinematic closure, the kinematics and compliance maps made from them at creation, the
// search for a stable oversampling rate, and the cycle in its three modes.
#include "LinkAxle.h"

#include "AxleStep.h"
#include "Bushing.h"

#include "Car_MapSpecial.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MathUtils.h"
#include "SimCore.h"
#include "ParamGet.h"
#include "Spline2D.h"
#include "Steering.h"
#include "Vec3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vq::vec3;
using namespace vq::axlestep;

namespace vq::linkaxle {

namespace {

// Where a map finds no closure near the design position its range is not to blame: the data that
// shape the axle are.
const char *const kShapeKeys = "its points ('*.pos') and bushings' stiffnesses ('*.Bush*.c_x', 'c_y', 'c_z') may "
                               "leave it none";
// Accelerations that are no numbers where every value is finite: the data that make them.
const char *const kDynKeys = "its bodies' masses and inertias ('*.mass', '*.I'), points ('*.pos') and bushings' "
                             "stiffnesses and damping ('*.Bush*.c_x', 'c_y', 'c_z', 'k', 'cT', 'kT') make them so";

// gls_HandleLogging: one line per evaluation with the core's diagnostic level above 3, in two
// fixed texts.
void gls_HandleLogging(const Solver &s, const double *x, const double *res)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char tx[768], tf[768];
    int lx = snprintf(tx, sizeof tx, "x:"), lf = snprintf(tf, sizeof tf, "f:");
    for (int i = 0; i < s.n; i++) {
        if (lx < (int)sizeof tx)
            lx += snprintf(tx + lx, sizeof tx - lx, " %12g", x[i]);
        if (lf < (int)sizeof tf)
            lf += snprintf(tf + lf, sizeof tf - lf, " %12g", res[i]);
    }
    Log("%3d: %s   %s\n", s.nIteration, tx, tf);
}

// gls_staruh: the plungers' and bushings' rest offsets at the design position.
int gls_staruh(const double *x, double *res, void *data)
{
    Solver &s = *static_cast<Solver *>(data);
    LinkAxle &a = *s.axle;
    s.nIteration++;
    s.nIterationTot++;
    double v[MaxDOF];
    for (int i = 0; i < s.n; i++)
        v[i] = a.ax.refal_x0[i] + x[i];
    a.ax.S[0].Plung.tz0 = v[0];
    a.ax.S[1].Plung.tz0 = v[1];
    a.setRest(v);
    a.step(s.L, s.R, 1, 0);
    a.restResiduals(res);
    gls_HandleLogging(s, x, res);
    return 0;
}

// gls_Kin: the coordinates from the continuation point; the accelerations while simulating, the
// right-hand side otherwise.
int gls_Kin(const double *x, double *res, void *data)
{
    Solver &s = *static_cast<Solver *>(data);
    tAxle &ax = s.axle->ax;
    s.nIteration++;
    s.nIterationTot++;
    for (int i = 0; i < s.n; i++)
        *ax.qPtr[i] = ax.refal_x0[i] + x[i];
    const bool sim = simulating();
    ax.RhsOnly = !sim;
    s.axle->step(s.L, s.R, 1, 0);
    ax.RhsOnly = 0;
    for (int i = 0; i < s.n; i++)
        res[i] = sim ? *ax.qppPtr[i] : ax.B[i];
    gls_HandleLogging(s, x, res);
    return 0;
}

int solveWith(Solver &s, tMRefalFunc f, int n, tSuspKnCIF *L, tSuspKnCIF *R)
{
    s.L = L;
    s.R = R;
    s.n = n;
    s.nIteration = 0;
    std::fill(std::begin(s.x), std::end(s.x), 0.0);
    // The unknowns are coordinates and rest offsets of some 0.1 m or rad; with bushings up to 1e8 N/m
    // the fixed difference step and threshold of m_refal reach across their nonlinearity.
    const int rv = m_refal_scaled(n, f, s.x, s.work, s.iwork, &s, 1e-6, 0.1);
    if (rv <= 0) // leave the model at the solution
        f(s.x, s.res, &s);
    return rv > 0 ? rv : 0;
}

void clearRecord(tSuspKnCIF &IF)
{
    memset(&IF, 0, sizeof IF);
}

const char *const kDir[5] = {"Fx", "Fy", "Mx", "My", "Mz"};

} // namespace

void LinkAxle::setCoords(const double *q, bool rates)
{
    for (int i = 0; i < ax.n; i++) {
        *ax.qPtr[i] = q != nullptr ? q[i] : 0.0;
        if (rates)
            *ax.qpPtr[i] = 0;
    }
}

void LinkAxle::calcLength()
{
    for (tSide &d : ax.S) {
        lengthOf(d.SpringTop->t, ax.SpringFrcOnWC ? d.Carrier2Spring.t : d.WshLow2Spring.t, d.lSpring, d.eSpring);
        const tBdyPoint &low = ax.DamperFrcOnWC ? d.Carrier2Damper : d.WshLow2Damper;
        lengthOf(d.DamperTop->t, low.t, d.lDamp, d.eDamp);
        double rel[3];
        sub(d.DamperTop->v, low.v, rel);
        d.vDamp = dot(d.eDamp, rel) * (d.lDamp < 0 ? -1 : 1);
        d.lBuf = d.lDamp;
        const double r = *d.StabiAngle;
        d.lStabi = d.StabiLever * std::sin(r);
        d.StabiLeverCos = d.StabiLever * std::cos(r);
    }
}

void LinkAxle::step(tSuspKnCIF *L, tSuspKnCIF *R, int output, double h)
{
    tSuspKnCIF *rec[2] = {L, R};
    for (int s = 0; s < 2; s++) {
        tSide &d = ax.S[s];
        const tSuspKnCIF &IF = *rec[s];
        d.Whl.Frc[0] = IF.Frc2WC[0];
        d.Whl.Frc[1] = IF.Frc2WC[1];
        d.Whl.Frc[2] = 0;
        copy3(d.Whl.Trq, IF.Trq2WC);
        d.Plung.zRef = d.Plung.tz0 + IF.qComp;
        d.Plung.vRef = IF.qpComp;
    }
    kindInputs(L, R);
    kinematics();
    calcLength();
    if (simulating()) {
        if (statMaps != nullptr)
            offCarTravel(rec);
        for (int s = 0; s < 2; s++)
            statForces.take(s, *rec[s], ax.S[s]);
        ax.StabiBarTrq_y = L->FrcStabi * ax.S[0].StabiLeverCos;
    } else {
        // Before the run the framework's characteristics give the forces at the present lengths;
        // damper and buffer keep what they had.
        for (int s = 0; s < 2; s++) {
            double f = 0;
            SuspMod_FrcSpring_Calc(ax.SuspNo + s, &f, ax.S[s].lSpring);
            ax.S[s].FrcSpring = -f;
        }
        double fl = 0, fr = 0;
        Susp_FrcStabi_Calc(ax.SuspNo, &fl, &fr, ax.S[0].lStabi, ax.S[1].lStabi);
        ax.StabiBarTrq_y = fl * ax.S[0].StabiLeverCos;
    }
    for (tSide &d : ax.S) {
        double *spring = ax.SpringFrcOnWC ? d.SpringFrc2WC : d.SpringFrc2WshLow;
        double *damper = ax.DamperFrcOnWC ? d.DamperFrc2WC : d.DamperFrc2WshLow;
        for (int k = 0; k < 3; k++) {
            spring[k] = d.eSpring[k] * d.FrcSpring;
            damper[k] = d.eDamp[k] * (d.FrcDamp + d.FrcBuf);
        }
        Plunger_Calc(&d.Plung, &d.Wheel2Plung);
    }
    kindForces();
    for (int i = 0; i < nBushings; i++)
        Bushing_Calc(bushings[i].b, bushings[i].p1, bushings[i].p2, h);
    dynamics(h);

    bool finite = true;
    for (int i = 0; i < ax.n && ax.RhsOnly; i++)
        finite = finite && std::isfinite(ax.B[i]);
    for (int i = 0; i < ax.n && !ax.RhsOnly; i++) {
        double &q = *ax.qPtr[i], &qp = *ax.qpPtr[i];
        const double qpp = *ax.qppPtr[i];
        finite = finite && std::isfinite(qpp);
        if (ax.UseLEIF) {
            q += (qpp * ax.dano * h + qp) * h;
            qp += qpp * h;
        } else {
            qp += qpp * h;
            q += qp * h;
        }
    }
    // Any acceleration, not B[0] alone: a zero pivot leaves B finite, and B[0] sees one carrier.
    // Told once per axle: a 1 kHz run would flood the log.
    if (!finite && !ax.InstabilityReported) {
        ax.InstabilityReported = 1;
        LogErrF(EC_Sim,
                "Model instability detected at T=%g: the %s axle of %s (file '%s'): its accelerations are no "
                "numbers; %s%s%s\n",
                SimCore.Time, kind.name, SuspMod_SuspPre(ax.SuspNo), file.c_str(), danoNote.c_str(), kDynKeys,
                zeroKeys.c_str());
    }
    if (!output)
        return;
    for (int s = 0; s < 2; s++) {
        tSide &d = ax.S[s];
        tSuspKnCIF &IF = *rec[s];
        for (int k = 0; k < 3; k++)
            IF.Kin[SuspKin_tx + k] = d.Whl.t[k] - d.Wheel.pos[k];
        anglesZxy(d.Whl.TrBdy2Vhcl, &IF.Kin[SuspKin_rx]);
        IF.Kin[SuspKin_lSpring] = d.lSpring;
        IF.Kin[SuspKin_lDamp] = d.lDamp;
        IF.Kin[SuspKin_lBuf] = d.lBuf;
        IF.Kin[SuspKin_lStabi] = d.lStabi;
        d.tz_RefWheel2WishLow = d.Whl.t[2] - d.WishLowBushPos[2];
    }
}

int LinkAxle::solveRest(tSuspKnCIF *L, tSuspKnCIF *R)
{
    holdFreeTurns(true);
    const int rv = solveWith(solver, gls_staruh, kind.nRest, L, R);
    holdFreeTurns(false);
    return rv;
}

int LinkAxle::solveKin(tSuspKnCIF *L, tSuspKnCIF *R)
{
    holdFreeTurns(true);
    const int rv = solveWith(solver, gls_Kin, ax.n, L, R);
    holdFreeTurns(false);
    return rv;
}

void LinkAxle::evalKinMaps(tSuspKnCIF *rec[2], double val[2][MaxMapValues], double dq0[2][MaxMapValues])
{
    double dq1[MaxMapValues];
    for (int s = 0; s < 2; s++) {
        if (ax.Steered) {
            Car_SpV2DEvalKin(ax.S[s].KinMap, val[s], dq0[s], dq1, rec[s]->qComp, mapRack(rec, s));
            memcpy(rec[s]->dqComp, dq0[s], sizeof rec[s]->dqComp);
            memcpy(rec[s]->dqSteer, dq1, sizeof rec[s]->dqSteer);
            continue;
        }
        Car_SpV2DEvalKin(ax.S[s].KinMap, val[s], dq0[s], dq1, rec[s]->qComp, rec[1 - s]->qComp);
        memcpy(rec[s]->dqComp, dq0[s], sizeof rec[s]->dqComp);
        memcpy(rec[s]->dqCompOpp, dq1, sizeof rec[s]->dqCompOpp);
    }
}

void LinkAxle::mapsAtOwnTravel(tSuspKnCIF *rec[2], const double lift[2], double own[2][MaxMapValues]) const
{
    // The wheel's plunger rides on the car's travel: under its load, and in the dynamic mode by its
    // lag behind the car's travel, the axle's wheel stands off the maps at that travel. Taken as
    // compliance, that deflection came back to the car, whose tire carries the load already, and
    // the lag fed the car's wheel hop (without dampers a TwistBeam rear blew up in 2.7 s, a FourLink
    // rear in 0.4 s). The maps at the travel the axle's wheels have hold none of it.
    const int tz = SuspKin_tz;
    const double a0 = rec[0]->dqComp[tz], a1 = rec[1]->dqComp[tz];
    const double b0 = ax.Steered ? 0 : rec[0]->dqCompOpp[tz], b1 = ax.Steered ? 0 : rec[1]->dqCompOpp[tz];
    const double det = a0 * a1 - b0 * b1;
    double u[2] = {rec[0]->qComp, rec[1]->qComp};
    // Maps whose wheels do not rise with their travel tell no travel: the pose is then taken
    // against the maps at the records' travel.
    if (a0 > 0.1 && a1 > 0.1 && det > 0.01) {
        u[0] += (a1 * lift[0] - b0 * lift[1]) / det;
        u[1] += (a0 * lift[1] - b1 * lift[0]) / det;
    }
    double d0[MaxMapValues], d1[MaxMapValues];
    for (int s = 0; s < 2; s++)
        Car_SpV2DEvalKin(ax.S[s].KinMap, own[s], d0, d1, u[s], ax.Steered ? mapRack(rec, s) : u[1 - s]);
}

void LinkAxle::offCarTravel(tSuspKnCIF *rec[2])
{
    // The car takes its next forces at its own travel and the compliance: a static solution whose
    // forces followed the wheels' travel on their plungers as well had the dampers answer that
    // travel's jumps from cycle to cycle (a standing McPherson car's front wheels hopped off in
    // 0.14 s).
    double lift[2], own[2][MaxMapValues];
    for (int s = 0; s < 2; s++)
        lift[s] = ax.S[s].Whl.t[2] - ax.S[s].Wheel.pos[2] - statMaps[s][SuspKin_tz];
    mapsAtOwnTravel(rec, lift, own);
    for (int s = 0; s < 2; s++) {
        statForces.off[s] = {own[s][SuspKin_lSpring] - statMaps[s][SuspKin_lSpring],
                             own[s][SuspKin_lDamp] - statMaps[s][SuspKin_lDamp],
                             own[s][SuspKin_lBuf] - statMaps[s][SuspKin_lBuf]};
        statForces.dampComp[s] = ax.S[s].lDamp - own[s][SuspKin_lDamp];
    }
}

// Save_Vec2MData: the ten kinematic values of the side, then its map bushings' angles and
// translations.
void LinkAxle::saveMapPoint(tMData *md, int i, int j, const tSuspKnCIF &rec, int side) const
{
    Save_KinVec2MData(md, i, j, &rec);
    const int N = nMapBushings;
    for (int b = 0; b < N; b++) {
        const tBushing &bu = *mapBushings[side][b];
        for (int k = 0; k < 3; k++) {
            MDataSetVal_f(md, i, j, 10 + 3 * b + k, (float)bu.r[k]);
            MDataSetVal_f(md, i, j, 10 + 3 * N + 3 * b + k, (float)bu.t[k]);
        }
    }
}

int LinkAxle::makeSteerMaps()
{
    const int nC = ax.nSteps_qComp, hC = (nC - 1) / 2, nS = ax.nSteps_qSteer, hS = (nS - 1) / 2;
    vq::axlestep::MDataOwner own;
    for (int s = 0; s < 2; s++) {
        own.md[s] = MDataNew_f(nC, nS, nValues());
        if (own.md[s] == nullptr) {
            LogErrF(EC_Init,
                    "Can't create mapping for steer&comp %s kinematics (1) ('Cfg.nSteps_qComp' = %d, "
                    "'Cfg.nSteps_qSteer' = %d, file '%s')",
                    sideSuffix(s), nC, nS, file.c_str());
            return -1;
        }
    }
    tSuspKnCIF rec[2];
    memset(rec, 0, sizeof rec);
    solver.L = &rec[0];
    solver.R = &rec[1];
    const bool keepColumns = ax.UseLEIF && ax.CalcMode == CalcMode_Dyn;
    columnQ.assign(keepColumns ? (size_t)nS * ax.n : 0, 0.0);
    const int rc = traverse(
        hC, hS,
        [&](int i, int j) {
            rec[0].qComp = rec[1].qComp = node(i, ax.qComp_max, hC);
            rec[0].qSteer = node(j, ax.qSteer_max, hS);
            for (tMData *md : own.md) {
                MDataX1SetVal_f(md, hC + i, (float)rec[0].qComp);
                MDataX2SetVal_f(md, hS + j, (float)rec[0].qSteer);
            }
        },
        [&](int i, int j) {
            for (int s = 0; s < 2; s++)
                saveMapPoint(own.md[s], hC + i, hS + j, rec[s], s);
            if (keepColumns && i == 0)
                for (int k = 0; k < ax.n; k++)
                    columnQ[(size_t)(hS + j) * ax.n + k] = *ax.qPtr[k];
        },
        [&](int i, int j) {
            LogErrF(EC_Init,
                    "Calculating %s steer&comp %skinematics (nIter=%d) for qComp=%g qSteer=%g: no closure of the "
                    "axle there; 'Cfg.qComp_max' = %g m and 'Cfg.qSteer_max' = %g m set the maps' range, %s%s "
                    "(file '%s')",
                    kind.mapWord != nullptr ? kind.mapWord : kind.name, (i >= 0) == (j >= 0) ? "L " : "",
                    solver.nIteration, rec[0].qComp, rec[0].qSteer, ax.qComp_max, ax.qSteer_max, kShapeKeys,
                    zeroKeys.c_str(), file.c_str());
            return false;
        });
    if (rc < 0)
        return -1;
    for (int s = 0; s < 2; s++) {
        ax.S[s].KinMap = Sp2DInitMD_f(own.md[s], 1, 1);
        if (ax.S[s].KinMap == nullptr) {
            LogErrF(EC_Init,
                    "Can't create mapping for steer&comp %s kinematics (2) ('Cfg.qComp_max' = %g, "
                    "'Cfg.qSteer_max' = %g, file '%s')",
                    sideSuffix(s), ax.qComp_max, ax.qSteer_max, file.c_str());
            return -1;
        }
    }
    return 0;
}

int LinkAxle::makeKinMaps()
{
    if (ax.Steered)
        return makeSteerMaps();
    const int nC = ax.nSteps_qComp, hC = (nC - 1) / 2;
    const double step = ax.qComp_max / hC;
    tSuspKnCIF rec[2];
    for (int side = 0; side < 2; side++) {
        const char *word = side == 0 ? "L" : "R";
        MDataOwner own;
        tMData *md = own.md[0] = MDataNew_f(nC, nC, nValues());
        if (md == nullptr) {
            LogErrF(EC_Init,
                    "Can't create mapping for comp&compOpp %s kinematics (1) ('Cfg.nSteps_qComp' = %d, file "
                    "'%s')",
                    word, nC, file.c_str());
            return -1;
        }
        clearRecord(rec[0]);
        clearRecord(rec[1]);
        solver.L = &rec[0];
        solver.R = &rec[1];
        tSuspKnCIF &self = rec[side], &other = rec[1 - side];
        const int rc = traverse(
            hC, hC,
            [&](int i, int j) {
                self.qComp = i * step;
                other.qComp = j * step;
                MDataX1SetVal_f(md, hC + i, (float)self.qComp);
                MDataX2SetVal_f(md, hC + j, (float)other.qComp);
            },
            [&](int i, int j) { saveMapPoint(md, hC + i, hC + j, self, side); },
            [&](int, int) {
                LogErrF(EC_Init,
                        "Calculating %s comp&compOpp %s kinematics (nIter=%d) for qComp=%g qCompOpp=%g: no closure of "
                        "the axle there; 'Cfg.qComp_max' = %g m sets the maps' range, %s%s (file '%s')",
                        kind.name, word, solver.nIteration, self.qComp, other.qComp, ax.qComp_max, kShapeKeys,
                        zeroKeys.c_str(), file.c_str());
                return false;
            });
        if (rc < 0)
            return -1;
        ax.S[side].KinMap = Sp2DInitMD_f(md, 1, 1);
        if (ax.S[side].KinMap == nullptr) {
            LogErrF(EC_Init,
                    "Can't create mapping for comp&compOpp %s kinematics (2) ('Cfg.qComp_max' = %g, file '%s')", word,
                    ax.qComp_max, file.c_str());
            return -1;
        }
    }
    return 0;
}

int LinkAxle::getComX(int dir, int loadedSide)
{
    const bool mapMode = ax.CalcMode == CalcMode_Map;
    const int nQ = mapMode ? ax.nSteps_qCompC : 3, hQ = (nQ - 1) / 2;
    const double qStep = mapMode ? ax.qCompC_max / hQ : 0.01 * ax.qCompC_max;
    const int nF = ax.nSteps_Frc, hF = (nF - 1) / 2;
    const double fStep = (dir < 2 ? ax.Frc_max : ax.Trq_max) / hF;
    const int opp = 1 - loadedSide;
    const char *ownName = loadedSide == 0 ? "left" : "right", *oppName = loadedSide == 0 ? "right" : "left";
    MDataOwner md;
    for (int k = 0; k < 2; k++) {
        md.md[k] = MDataNew_f(nQ, nF, 6);
        if (md.md[k] == nullptr) {
            LogErrF(EC_Init,
                    "Can't create mapping for %s %s%s compliance (1) ('Cfg.nSteps_qCompC', 'Cfg.nSteps_Frc', "
                    "file '%s')",
                    k == 0 ? ownName : oppName, kDir[dir], k == 0 ? "" : "Opp", file.c_str());
            return -1;
        }
    }
    tSuspKnCIF rec[2], ref[2];
    clearRecord(rec[0]);
    clearRecord(rec[1]);
    solver.L = &rec[0];
    solver.R = &rec[1];
    // The axes first: a row whose loads end early (below) leaves its last nodes unsolved, and the
    // first row solved is the only one that passes every load.
    for (tMData *d : md.md) {
        for (int i = -hQ; i <= hQ; i++)
            MDataX1SetVal_f(d, hQ + i, (float)(i * qStep));
        for (int j = -hF; j <= hF; j++)
            MDataX2SetVal_f(d, hF + j, (float)(j * fStep));
    }
    bool clipped = false;
    const int rc = traverse(
        hQ, hF,
        [&](int i, int j) {
            rec[0].qComp = rec[1].qComp = i * qStep;
            *loadOf(rec[loadedSide], dir) = j * fStep;
        },
        [&](int i, int j) {
            if (j == 0) {
                ref[0] = rec[0];
                ref[1] = rec[1];
            }
            // The displacement from the zero-load pose, less what the maps give between the
            // travel here and the travel the wheels stand at under the load, as the cycle takes it.
            tSuspKnCIF *r[2] = {&rec[0], &rec[1]};
            double val[2][MaxMapValues], dq0[2][MaxMapValues], own[2][MaxMapValues];
            evalKinMaps(r, val, dq0);
            const double lift[2] = {rec[0].Kin[SuspKin_tz] - ref[0].Kin[SuspKin_tz],
                                    rec[1].Kin[SuspKin_tz] - ref[1].Kin[SuspKin_tz]};
            mapsAtOwnTravel(r, lift, own);
            tSuspKnCIF at[2] = {rec[0], rec[1]};
            for (int s = 0; s < 2; s++)
                for (int k = 0; k < 6; k++)
                    at[s].Kin[k] -= own[s][k] - val[s][k];
            Save_ComVec2MData(md.md[0], hQ + i, hF + j, &at[loadedSide], &ref[loadedSide]);
            Save_ComVec2MData(md.md[1], hQ + i, hF + j, &at[opp], &ref[opp]);
        },
        [&](int i, int j) {
            if (j == 0) {
                LogErrF(EC_Init,
                        "Calculating %s %s compliance (nIter=%d) for qComp=%g: no closure of the axle at that "
                        "travel; 'Cfg.qCompC_max' = %g m sets the maps' range, %s%s (file '%s')",
                        kind.name, kDir[dir], solver.nIteration, i * qStep, ax.qCompC_max, kShapeKeys, zeroKeys.c_str(),
                        file.c_str());
                return false;
            }
            // Beyond a load the axle cannot carry at this travel (a fold of its links) there is no
            // equilibrium to store: the map keeps the last one's compliance to its edge.
            const int sgn = j > 0 ? 1 : -1;
            for (tMData *d : md.md)
                for (int c = j; c * sgn <= hF; c += sgn)
                    for (int k = 0; k < 6; k++)
                        MDataSetVal_f(d, hQ + i, hF + c, k, MDataGetVal_f(d, hQ + i, hF + j - sgn, k));
            if (!clipped && clips.count++ == 0)
                snprintf(clips.first, sizeof clips.first, "%s %s beyond %g %s at a wheel travel of %g m", ownName,
                         kDir[dir], (j - sgn) * fStep, dir < 2 ? "N" : "Nm", i * qStep);
            clipped = true;
            return true;
        });
    if (rc < 0)
        return -1;
    tLinMap2D *&own = ax.S[loadedSide].ComMap[dir], *&other = ax.S[opp].ComMap[5 + dir];
    own = LM2DInitMD(md.md[0], 1, 1);
    if (own == nullptr) {
        LogErrF(EC_Init,
                "Can't create mapping for %s %s compliance (2) ('Cfg.qCompC_max', 'Cfg.Frc_max', "
                "'Cfg.Trq_max', file '%s')",
                ownName, kDir[dir], file.c_str());
        return -1;
    }
    other = LM2DInitMD(md.md[1], 1, 1);
    if (other == nullptr) {
        LogErrF(EC_Init,
                "Can't create mapping for %s %sOpp compliance (2) ('Cfg.qCompC_max', 'Cfg.Frc_max', "
                "'Cfg.Trq_max', file '%s')",
                oppName, kDir[dir], file.c_str());
        return -1;
    }
    return 0;
}

namespace {

// The rate search's view of the axle. Its loaded rest is the design position at rest with the rest
// offsets of the rest solution: the wheels carry the load those offsets balance, the wheel travels
// stand at zero and the wheels take no other load.
struct RateContext {
    LinkAxle *a;
    tSuspKnCIF L, R;
};

void toLoadedRest(void *kind)
{
    RateContext &c = *static_cast<RateContext *>(kind);
    clearRecord(c.L);
    clearRecord(c.R);
    c.a->setCoords(nullptr, true);
    // A step without time: the bushings take the rest's angles as their last ones.
    c.a->step(&c.L, &c.R, 0, 0);
}

void rateSubstep(void *kind, double dt)
{
    RateContext &c = *static_cast<RateContext *>(kind);
    c.a->step(&c.L, &c.R, 0, dt);
}

} // namespace

int LinkAxle::searchOSRate()
{
    RateContext c{this, {}, {}};
    vq::mbaxle::RateProbe p;
    p.n = ax.n;
    p.q = ax.qPtr;
    p.qp = ax.qpPtr;
    p.qpp = ax.qppPtr;
    p.kind = &c;
    p.toLoadedRest = toLoadedRest;
    p.substep = rateSubstep;
    // Probed under half the compliance maps' load as well: a wheel that pulls or brakes or turns
    // loads the bushings the rest does not.
    p.L = &c.L;
    p.R = &c.R;
    p.load = 0.5 * ax.Frc_max;
    char who[300];
    snprintf(who, sizeof who, "the %s axle of %s, file '%s'", kind.name, SuspMod_SuspPre(ax.SuspNo), file.c_str());
    p.who = who;
    // The trials at rates that do not hold may run into non-finite values: nothing to tell.
    ax.InstabilityReported = 1;
    const int rv = vq::mbaxle::searchStableRate(ax.OSR, p);
    ax.InstabilityReported = 0;
    return rv;
}

bool LinkAxle::jacobianHolds(const double *q, double rack, double stretch)
{
    constexpr int kCycles = 40, kEdge = 5;
    tSuspKnCIF L, R;
    clearRecord(L);
    clearRecord(R);
    L.qSteer = R.qSteer = rack;
    setCoords(q, true);
    // Every coordinate nudged by its own few micrometres or microradians, so that no mode stays still.
    for (int i = 0; i < ax.n; i++)
        *ax.qPtr[i] += 2e-6 * (2 * std::fmod((i + 1) * 0.6180339887498949, 1.0) - 1);
    step(&L, &R, 0, 0); // the bushings take the pose's angles as their last ones
    const int rate = ax.OSR.OSRate;
    const double h = stretch * SimCore.DeltaT / rate;
    double first = 0, last = 0;
    for (int c = 0; c < kCycles; c++) {
        double peak = 0;
        for (int k = 0; k < rate; k++) {
            step(&L, &R, 0, h);
            for (int i = 0; i < ax.n; i++) {
                const double a = std::fabs(*ax.qppPtr[i]);
                if (!(a <= 1e30))
                    return false;
                peak = std::max(peak, a);
            }
        }
        if (c < kEdge)
            first = std::max(first, peak);
        else if (c >= kCycles - kEdge)
            last = std::max(last, peak);
    }
    return last <= first;
}

int LinkAxle::steerJacobians()
{
    const int n = ax.n, nS = ax.nSteps_qSteer, hS = (nS - 1) / 2, n2 = n * n;
    ownJac.clear();
    if (!ax.Steered || columnQ.empty() || columnQ.size() != (size_t)nS * n)
        return 0;
    const int reported = ax.InstabilityReported;
    ax.InstabilityReported = 1; // trials that do not hold may run into values that are no numbers
    setCoords(nullptr, true);
    jacobian();
    std::vector<double> design(ax.JacQ, ax.JacQ + n2);
    design.insert(design.end(), ax.JacQp, ax.JacQp + n2);
    // Probed at half again the substep, a Jacobian that holds a column has room for the poses
    // between it and the next; where the design position's does not even hold itself so, at the
    // substep itself; where not even that, nothing is learnt.
    double stretch = 1.5;
    if (!jacobianHolds(&columnQ[(size_t)hS * n], 0, stretch))
        stretch = 1;
    if (stretch == 1 && !jacobianHolds(&columnQ[(size_t)hS * n], 0, stretch)) {
        setCoords(nullptr, true);
        ax.InstabilityReported = reported;
        return 0;
    }
    for (int c = 0; c < nS; c++) {
        if (c == hS)
            continue; // the design position's Jacobian is the middle column's own
        const double rack = node(c - hS, ax.qSteer_max, hS);
        memcpy(ax.JacQ, design.data(), n2 * sizeof(double));
        memcpy(ax.JacQp, design.data() + n2, n2 * sizeof(double));
        if (jacobianHolds(&columnQ[(size_t)c * n], rack, stretch))
            continue;
        if (ownJac.empty()) {
            ownJac.assign(nS, 0);
            columnJac.assign((size_t)nS * 2 * n2, 0.0);
        }
        setCoords(&columnQ[(size_t)c * n], true);
        jacobian();
        memcpy(&columnJac[(size_t)c * 2 * n2], ax.JacQ, n2 * sizeof(double));
        memcpy(&columnJac[(size_t)c * 2 * n2 + n2], ax.JacQp, n2 * sizeof(double));
        ownJac[c] = 1;
    }
    if (!ownJac.empty()) {
        designJac.assign(2 * (size_t)n2, 0.0);
        damperJac.assign((size_t)n2, 0.0);
    }
    setCoords(nullptr, true);
    ax.InstabilityReported = reported;
    return 0;
}

void LinkAxle::pickJacobian(double rack)
{
    if (ownJac.empty() || !std::isfinite(rack))
        return;
    const int hS = (ax.nSteps_qSteer - 1) / 2, n2 = ax.n * ax.n;
    const double at = std::clamp(rack / ax.qSteer_max, -1.0, 1.0) * hS;
    const int c = hS + (int)std::lround(at);
    const int want = ownJac[c] ? c : -1;
    if (want == jacColumn)
        return;
    if (want < 0) {
        memcpy(ax.JacQ, designJac.data(), n2 * sizeof(double));
        memcpy(ax.JacQp, designJac.data() + n2, n2 * sizeof(double));
    } else {
        const double *J = &columnJac[(size_t)want * 2 * n2];
        memcpy(ax.JacQ, J, n2 * sizeof(double));
        for (int i = 0; i < n2; i++)
            ax.JacQp[i] = J[n2 + i] + damperJac[i];
    }
    jacColumn = want;
}

void LinkAxle::damperJacobian()
{
    // The damper's force on the coordinates is its force times its length's derivative g; by its
    // rate, slope * g g^T (in the integrator's order, as the Jacobian is).
    const int n = ax.n;
    double g[2][MaxDOF], keep[MaxDOF];
    for (int i = 0; i < n; i++)
        keep[i] = *ax.qpPtr[i];
    for (int i = 0; i < n; i++) {
        for (int k = 0; k < n; k++)
            *ax.qpPtr[k] = k == i ? 1.0 : 0.0;
        kinematics();
        calcLength();
        for (int s = 0; s < 2; s++)
            g[s][i] = ax.S[s].vDamp;
    }
    for (int i = 0; i < n; i++)
        *ax.qpPtr[i] = keep[i];
    kinematics();
    calcLength();
    for (int s = 0; s < 2; s++) {
        const double v = 0.05; // m/s: a damper's slope about rest, both ways alike
        const double slope =
            (SuspMod_FrcDamp_Eval(ax.SuspNo + s, v) - SuspMod_FrcDamp_Eval(ax.SuspNo + s, -v)) / (2 * v);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++)
                ax.JacQp[i * n + j] += slope * g[s][i] * g[s][j];
    }
}

void LinkAxle::tellInstability(int end) const
{
    const char *pre = SuspMod_SuspPre(ax.SuspNo);
    // A damper too stiff for the car's cycle shows in every axle: where it is another axle's, that
    // one is named, not this one whose watch saw it first.
    char blame[1024];
    if (vq::mbaxle::blameDamper(blame, sizeof blame, ax.SuspNo)) {
        LogErrF(EC_Sim, "Model instability detected at T=%g: %s\n", SimCore.Time, blame);
        return;
    }
    switch (end) {
    case vq::mbaxle::RateAtMost:
        LogErrF(EC_Sim,
                "Model instability detected at T=%g: the %s axle of %s (file '%s'): its accelerations grew a "
                "hundredfold at its substeps' pace while its rate rose to OSRate=%d, the most it may take "
                "('DynOSRate.OSRateMax'; 'Integrator' = LEIF takes no rate)\n",
                SimCore.Time, kind.name, pre, file.c_str(), ax.OSR.OSRate);
        break;
    case vq::mbaxle::RateSlowGrowth:
        LogErrF(EC_Sim,
                "Model instability detected at T=%g: the %s axle of %s (file '%s'): its accelerations grew a "
                "hundredfold at OSRate=%d, slower than its substeps (no rate helps): %sa mode fed by the car's "
                "forces, its damper ('%s.Damp_Push', '%s.Damp_Pull') or a bushing too stiff or too soft for it\n",
                SimCore.Time, kind.name, pre, file.c_str(), ax.OSR.OSRate, danoNote.c_str(), pre, pre);
        break;
    default:
        LogErrF(EC_Sim,
                "Model instability detected at T=%g: the %s axle of %s (file '%s'): its accelerations are "
                "no numbers at OSRate=%d; %s%s%s\n",
                SimCore.Time, kind.name, pre, file.c_str(), ax.OSR.OSRate, danoNote.c_str(), kDynKeys,
                zeroKeys.c_str());
        break;
    }
}

bool LinkAxle::holdRack(double &t, double &v, double &a) const
{
    const double lim = ax.qSteer_max;
    if (!(std::fabs(t) > lim))
        return false;
    t = t > 0 ? lim : -lim;
    v = a = 0;
    return true;
}

void LinkAxle::watchRack(const tSuspKnCIF *L)
{
    const char *pre = SuspMod_SuspPre(ax.SuspNo);
    if (!rackRangeTold) {
        rackRangeTold = true;
        // The driver model turns the wheel up to this angle (its own key and default).
        const double deg = iGetDblOpt(SimCore.TestRun, "Driver.Knowl.Lat.StWhlAngleMax", 630);
        const double rack = std::fabs(Steering.L.iSteer2q) * deg * M_PI / 180;
        if (rack > ax.qSteer_max)
            LogWarnF(EC_Sim,
                     "%s axle of %s (file '%s'): the steering can ask for more rack than its maps span: %g deg at "
                     "the steering wheel ('Driver.Knowl.Lat.StWhlAngleMax') are %.3g m of rack, the maps end at "
                     "%.3g m ('Cfg.qSteer_max'); beyond, the rack is held there",
                     kind.name, pre, file.c_str(), deg, rack, ax.qSteer_max);
    }
    if (!rackHeldTold && std::fabs(L->qSteer) > ax.qSteer_max) {
        rackHeldTold = true;
        LogWarnF(EC_Sim,
                 "%s axle of %s (file '%s'): rack held at %.3g m, the end of its maps ('Cfg.qSteer_max'), from "
                 "T=%g on: the steering asks for %.4g m",
                 kind.name, pre, file.c_str(), ax.qSteer_max, SimCore.Time, L->qSteer);
    }
}

int LinkAxle::calc(tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    if (ax.Steered && simulating())
        watchRack(L);
    tSuspKnCIF *rec[2] = {L, R};
    double val[2][MaxMapValues], dq0[2][MaxMapValues];
    evalKinMaps(rec, val, dq0);
    const bool mapMode = (AppStartInfo.ModelCheckMode & 3) != 0 || ax.CalcMode == CalcMode_Map || dt == 0;
    const double *vals[2] = {val[0], val[1]};
    if (mapMode) {
        tLinMap2D *const *own[2] = {ax.S[0].ComMap, ax.S[1].ComMap}, *const * opp[2] = {ax.S[0].ComMap + 5,
                                                                                        ax.S[1].ComMap + 5};
        answerFromMaps(rec, vals, own, opp);
    } else {
        double kin0[2][10];
        keepKin(rec, kin0);
        if (ax.CalcMode == CalcMode_Stat) {
            statForces.begin(ax.SuspNo, dt);
            // The damper's rate by the car's travel, as the car forms it through the maps.
            const int lD = SuspKin_lDamp;
            for (int s = 0; s < 2; s++)
                statForces.dampKin[s] =
                    rec[s]->dqComp[lD] * rec[s]->qpComp +
                    (ax.Steered ? rec[s]->dqSteer[lD] * rec[s]->qpSteer : rec[s]->dqCompOpp[lD] * rec[1 - s]->qpComp);
            statMaps = val;
            const int rv = solveKin(L, R);
            statMaps = nullptr;
            statForces.end();
            if (rv != 0) {
                LogErrF(EC_Sim,
                        "Calculating %s simulation step failed(nIter=%d) (the static mode, 'CalcMode' = Stat, "
                        "file '%s')",
                        kind.stepWord != nullptr ? kind.stepWord : kind.name, solver.nIteration, file.c_str());
                return -1;
            }
            for (int i = 0; i < ax.n; i++)
                ax.refal_x0[i] = *ax.qPtr[i];
        } else {
            double qpp[MaxDOF];
            // The damper's characteristic is the car's to read after the axle is made: the implicit
            // integrator takes its rate into its Jacobian at the first step that needs it.
            if (ax.UseLEIF && !damperInJacobian) {
                // The dampers' term is kept apart for the steer maps' columns' own Jacobians.
                if (!damperJac.empty())
                    memcpy(damperJac.data(), ax.JacQp, damperJac.size() * sizeof(double));
                damperJacobian();
                damperInJacobian = true;
                const size_t n2 = damperJac.size();
                for (size_t i = 0; i < n2; i++)
                    damperJac[i] = ax.JacQp[i] - damperJac[i];
                if (n2 > 0) {
                    memcpy(designJac.data(), ax.JacQ, n2 * sizeof(double));
                    memcpy(designJac.data() + n2, ax.JacQp, n2 * sizeof(double));
                }
            }
            if (ax.UseLEIF)
                pickJacobian(L->qSteer);
            statForces.begin(ax.SuspNo, dt, true);
            for (int i = 0; i < ax.OSR.OSRate; i++) {
                const int rate = ax.OSR.OSRate;
                subStepAt = i * dt / rate;
                step(L, R, i == rate - 1, dt / rate);
                for (int k = 0; k < ax.n; k++)
                    qpp[k] = *ax.qppPtr[k];
                if (!ax.UseLEIF)
                    DynOSRate_DetectOsc(&ax.OSR, qpp);
                vq::mbaxle::growthSubstep(growth, qpp, ax.n);
            }
            statForces.end();
            subStepAt = 0;
            double peak = 0;
            for (int k = 0; k < ax.n; k++)
                peak = std::isfinite(qpp[k]) ? std::max(peak, std::fabs(qpp[k])) : INFINITY;
            peakAccel = peak;
            // A run never integrates on into nonsense: where a higher rate did not stop the growth,
            // or the rate is fixed, it ends.
            const int end = ax.UseLEIF ? vq::mbaxle::watchFixedRate(growth) : vq::mbaxle::adaptRate(ax.OSR, growth);
            if (end < 0) {
                if (ax.InstabilityReported == 0)
                    tellInstability(end);
                ax.InstabilityReported = 1;
                return -1;
            }
        }
        double lift[2], own[2][MaxMapValues];
        for (int s = 0; s < 2; s++)
            lift[s] = rec[s]->Kin[SuspKin_tz] - val[s][SuspKin_tz];
        mapsAtOwnTravel(rec, lift, own);
        const double *against[2] = {own[0], own[1]};
        splitKin(rec, kin0, vals, against);
    }
    if (mapMode)
        statForces.keep(vq::mbaxle::mapLengths(val[0]), vq::mbaxle::mapLengths(val[1]));
    else
        statForces.keep(statForces.seen(0, vq::mbaxle::sideLengths(ax.S[0])),
                        statForces.seen(1, vq::mbaxle::sideLengths(ax.S[1])), statForces.dampComp[0],
                        statForces.dampComp[1]);
    // The secondary springs: the map bushings projected on the wheel travel, with the map's
    // deflections in the map mode and their own since the last substep otherwise.
    const int N = nMapBushings, flag = mapMode ? 1 : 0;
    for (int s = 0; s < 2; s++) {
        double f = 0;
        for (int b = 0; b < N; b++)
            f += Bushing_Calc_TrqSecSpring(mapBushings[s][b], flag, &val[s][10 + 3 * b], &dq0[s][10 + 3 * b]);
        for (int b = 0; b < N; b++)
            f += Bushing_Calc_FrcSecSpring(mapBushings[s][b], flag, &val[s][10 + 3 * N + 3 * b],
                                           &dq0[s][10 + 3 * N + 3 * b]);
        ax.S[s].FrcSecSpring = f;
        rec[s]->FrcSecSpring = f;
    }
    return 0;
}

} // namespace vq::linkaxle
