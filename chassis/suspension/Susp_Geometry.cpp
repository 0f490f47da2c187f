// Susp_Geometry.cpp — geometric characteristics of the axles from the current state of the wheel
// modules: the instantaneous steering axis of each steered wheel with castor, kingpin and their
// offsets at the ground, the kinematic roll centre of an axle and the pitch centre of a side.
#include "SuspPriv.h"

#include "FastMath.h"

#include <cmath>
#include <cstring>

using namespace vq::susp;

namespace {

// Lengths, norms and cosines below this count as zero.
constexpr double kEps = 1e-9;

void column(const double M[3][3], int c, double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = M[k][c];
}

// The point where the compression axis of a module crosses the plane through p with normal N;
// false when the module has no axis or the axis lies in the plane's direction.
bool axisCrossing(const tSuspMod *mod, const double N[3], const double p[3], double X[3])
{
    const double along = dot(mod->AxisDir, N);
    if (norm(mod->AxisDir) < kEps || std::fabs(along) < kEps)
        return false;
    double d[3];
    sub(p, mod->AxisPnt, d);
    addScaled(mod->AxisPnt, dot(N, d) / along, mod->AxisDir, X);
    return true;
}

// The intersection of the line through X1 towards P1 with the line through X2 towards P2, both in
// the plane of normal N; false when either line has no direction or they are parallel.
bool intersect(const double N[3], const double X1[3], const double P1[3], const double X2[3], const double P2[3],
               double out[3])
{
    double a1[3], a2[3], k[3], d[3];
    sub(P1, X1, a1);
    sub(P2, X2, a2);
    const double l1 = norm(a1), l2 = norm(a2);
    if (l1 < kEps || l2 < kEps)
        return false;
    for (int c = 0; c < 3; c++) {
        a1[c] /= l1;
        a2[c] /= l2;
    }
    cross(N, a1, k);
    const double den = dot(a2, k);
    if (std::fabs(den) < kEps)
        return false;
    sub(P1, X2, d);
    addScaled(X2, dot(k, d) / den, a2, out);
    return true;
}

// Unit u from b to a, the plane normal N = (first x second)/|..| and n = third x fourth, as the
// roll and pitch constructions order them; false when degenerate.
bool frameOf(const double a[3], const double b[3], const double zX[3], bool roll, double u[3], double N[3], double n[3])
{
    double d[3];
    sub(a, b, d);
    const double len = norm(d);
    if (len < kEps)
        return false;
    for (int k = 0; k < 3; k++)
        u[k] = d[k] / len;
    if (roll)
        cross(u, zX, N);
    else
        cross(zX, u, N);
    const double lenN = norm(N);
    if (lenN < kEps)   // the axis runs along the line between the contact points
        return false;
    for (int k = 0; k < 3; k++)
        N[k] /= lenN;
    if (roll)
        cross(N, u, n);
    else
        cross(u, N, n);
    return true;
}

void toBody(const tBdyFrame *bdy, const double p[3], double out[3])
{
    double d[3];
    sub(p, bdy->t_0, d);
    mulMtV(bdy->Tr2Fr0, d, out);
}

void steerAxis(tSuspMod *mod, double s, const double xX[3], const double yX[3], const double zX[3])
{
    if (!(mod->Flags & SuspFlag_q2))
        return;
    const double *e = mod->RotDir[2], *r = mod->TrnDir[2];
    const double g = dot(e, e);
    if (g == 0)
        return;
    const double (*R)[3] = mod->Bdy->Tr2Fr0;
    double v[3], X[3], d[3], D[3];
    cross(e, r, v);
    for (double &c : v)
        c /= g;
    mulMV(R, v, X);
    addScaled(mod->t_0, 1.0, X, X);
    const double sg = std::sqrt(g);
    for (int k = 0; k < 3; k++)
        d[k] = e[k] / sg;
    if (d[2] < 0)
        for (double &c : d)
            c = -c;
    mulMV(R, d, D);
    const double Dx = dot(D, xX), Dy = dot(D, yX), Dz = dot(D, zX);
    mod->KingpinAng = s * vq::num::fastAtan2(Dy, Dz);
    mod->CastorAng = -vq::num::fastAtan2(Dx, Dz);
    const double *P = mod->TireCP.P.t_0;
    double xW[3], yW[3], zW[3], Xg[3], PX[3];
    column(mod->TireCP.Tr_W, 0, xW);
    column(mod->TireCP.Tr_W, 1, yW);
    column(mod->TireCP.Tr_W, 2, zW);
    const double Dz_W = dot(D, zW);
    if (Dz_W != 0) {
        sub(P, X, PX);
        addScaled(X, dot(zW, PX) / Dz_W, D, Xg);
    } else {
        memcpy(Xg, X, sizeof Xg);
    }
    memcpy(mod->SteerAxisPnt, Xg, sizeof Xg);
    sub(Xg, P, PX);
    mod->CastorOffset = dot(PX, xW);
    mod->KingpinOffset = s * dot(PX, yW);
}

} // namespace

extern "C" {

void Susp_KnC_CalcSteerAxis(tSuspAxle *axle, const double FrX_Tr2Fr0[3][3])
{
    double xX[3], yX[3], zX[3];
    column(FrX_Tr2Fr0, 0, xX);
    column(FrX_Tr2Fr0, 1, yX);
    column(FrX_Tr2Fr0, 2, zX);
    steerAxis(&axle->ModLeft, -1, xX, yX, zX);
    steerAxis(&axle->ModRight, +1, xX, yX, zX);
}

void Susp_KnC_CalcRollCenter(tSuspAxle *axle, const double zX[3])
{
    const double *PL = axle->ModLeft.TireCP.P.t_0, *PR = axle->ModRight.TireCP.P.t_0;
    double M[3], RC[3], u[3] = {0, 0, 0}, N[3], n[3] = {0, 0, 0};
    for (int k = 0; k < 3; k++)
        M[k] = 0.5 * (PL[k] + PR[k]);
    memcpy(RC, M, sizeof RC);
    if (frameOf(PL, PR, zX, true, u, N, n)) {
        bool ok = true;
        for (tSuspMod *mod : {&axle->ModLeft, &axle->ModRight}) {
            memset(mod->RollCenterPnt, 0, sizeof mod->RollCenterPnt);
            if (!axisCrossing(mod, N, M, mod->RollCenterPnt)) {
                ok = false;
                break;
            }
        }
        if (ok)   // RC stays M when the lines do not meet
            intersect(N, axle->ModLeft.RollCenterPnt, PL, axle->ModRight.RollCenterPnt, PR, RC);
    }
    double dRC[3];
    sub(RC, M, dRC);
    memcpy(axle->KinRollCenter_0, RC, sizeof RC);
    axle->KinRollCenter_y = dot(u, dRC);
    axle->KinRollCenter_z = dot(n, dRC);
    toBody(axle->ModLeft.Bdy, RC, axle->KinRollCenter_1);
}

void Susp_KnC_CalcPitchCenter(tSuspMod *front, tSuspMod *rear, tSuspPitchCenter *pc, const double zX[3])
{
    const double *PA = front->TireCP.P.t_0, *PB = rear->TireCP.P.t_0;
    double PC[3], u[3] = {0, 0, 0}, N[3], n[3] = {0, 0, 0}, XA[3], XB[3];
    memcpy(PC, PB, sizeof PC);
    if (frameOf(PA, PB, zX, false, u, N, n) && axisCrossing(front, N, PB, XA) && axisCrossing(rear, N, PB, XB))
        intersect(N, XA, PA, XB, PB, PC);   // PC stays PB when the lines do not meet
    double d[3];
    sub(PC, PB, d);
    memcpy(pc->t_0, PC, sizeof PC);
    pc->x = dot(u, d);
    pc->z = dot(n, d);
    toBody(front->Bdy, PC, pc->t_1);
}

} // extern "C"
