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

// The helpers below are inlined into their few callers: called apart, passing the vectors cost
// about as much as the arithmetic.
#define VQ_GEOM_INLINE [[gnu::always_inline]] inline

// dot(a, column c of M), the terms in dot's order.
VQ_GEOM_INLINE double dotColumn(const double a[3], const double M[3][3], int c)
{
    return a[0] * M[0][c] + a[1] * M[1][c] + a[2] * M[2][c];
}

// The point where the compression axis of a module crosses the plane through p with normal N;
// false when the module has no axis or the axis lies in the plane's direction.
VQ_GEOM_INLINE bool axisCrossing(const tSuspMod *mod, const double N[3], const double p[3], double X[3])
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
VQ_GEOM_INLINE bool intersect(const double N[3], const double X1[3], const double P1[3], const double X2[3],
                              const double P2[3], double out[3])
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
VQ_GEOM_INLINE bool frameOf(const double a[3], const double b[3], const double zX[3], bool roll, double u[3],
                            double N[3], double n[3])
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
    if (lenN < kEps) // the axis runs along the line between the contact points
        return false;
    for (int k = 0; k < 3; k++)
        N[k] /= lenN;
    if (roll)
        cross(N, u, n);
    else
        cross(u, N, n);
    return true;
}

VQ_GEOM_INLINE void toBody(const tBdyFrame *bdy, const double p[3], double out[3])
{
    double d[3];
    sub(p, bdy->t_0, d);
    mulMtV(bdy->Tr2Fr0, d, out);
}

// F: the frame FrX whose columns are the axes the angles are measured in.
VQ_GEOM_INLINE void steerAxis(tSuspMod *mod, double s, const double F[3][3])
{
    if (!(mod->Flags & SuspFlag_q2))
        return;
    const double *e = mod->RotDir[2], *r = mod->TrnDir[2];
    const double g = dot(e, e);
    if (g == 0)
        return;
    const double(*R)[3] = mod->Bdy->Tr2Fr0;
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
    const double Dx = dotColumn(D, F, 0), Dy = dotColumn(D, F, 1), Dz = dotColumn(D, F, 2);
    mod->KingpinAng = s * vq::num::fastAtan2(Dy, Dz);
    mod->CastorAng = -vq::num::fastAtan2(Dx, Dz);
    const double *P = mod->TireCP.P.t_0;
    const double(*W)[3] = mod->TireCP.Tr_W;
    double *Xg = mod->SteerAxisPnt, PX[3];
    const double Dz_W = dotColumn(D, W, 2);
    if (Dz_W != 0) {
        sub(P, X, PX);
        addScaled(X, dotColumn(PX, W, 2) / Dz_W, D, Xg);
    } else {
        memcpy(Xg, X, sizeof X);
    }
    sub(Xg, P, PX);
    mod->CastorOffset = dotColumn(PX, W, 0);
    mod->KingpinOffset = s * dotColumn(PX, W, 1);
}

} // namespace

extern "C" {

void Susp_KnC_CalcSteerAxis(tSuspAxle *axle, const double FrX_Tr2Fr0[3][3])
{
    steerAxis(&axle->ModLeft, -1, FrX_Tr2Fr0);
    steerAxis(&axle->ModRight, +1, FrX_Tr2Fr0);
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
            if (!axisCrossing(mod, N, M, mod->RollCenterPnt)) { // a crossing writes every component
                memset(mod->RollCenterPnt, 0, sizeof mod->RollCenterPnt);
                ok = false;
                break;
            }
        }
        if (ok) // RC stays M when the lines do not meet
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
        intersect(N, XA, PA, XB, PB, PC); // PC stays PB when the lines do not meet
    double d[3];
    sub(PC, PB, d);
    memcpy(pc->t_0, PC, sizeof PC);
    pc->x = dot(u, d);
    pc->z = dot(n, d);
    toBody(front->Bdy, PC, pc->t_1);
}

} // extern "C"
