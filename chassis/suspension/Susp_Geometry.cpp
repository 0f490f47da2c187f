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

// The instant centre of a module's compression motion in the view of the plane through p with
// normal N: the point of that plane whose velocity (the carrier's per unit of q0, the body held)
// has no component in the plane. The contact point's line runs through it, normal to the contact
// point's motion in that view. A carrier that turns about its compression axis without sliding
// along it has it where the axis crosses the plane; with bump steer or wind-up the carrier slides
// along its axis and that crossing lies off the line. With c the velocity at p and W the angular
// velocity, the centre is p + N x c / (N . W). False when the carrier does not turn in the view.
VQ_GEOM_INLINE bool viewCentre(const tSuspMod *mod, const double N[3], const double p[3], double X[3])
{
    const double(*B)[3] = mod->Bdy->Tr2Fr0;
    double W[3], c[3], r[3], Nc[3];
    mulMV(B, mod->RotDir[0], W);
    const double w = norm(W), along = dot(W, N);
    if (w < kEps || std::fabs(along) < kEps * w)
        return false;
    mulMV(B, mod->TrnDir[0], c);
    sub(p, mod->t_0, r);
    double Wr[3];
    cross(W, r, Wr);
    for (int k = 0; k < 3; k++)
        c[k] += Wr[k];
    cross(N, c, Nc);
    addScaled(p, 1 / along, Nc, X);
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
            if (!viewCentre(mod, N, M, mod->RollCenterPnt)) { // a centre writes every component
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
    if (frameOf(PA, PB, zX, false, u, N, n) && viewCentre(front, N, PB, XA) && viewCentre(rear, N, PB, XB))
        intersect(N, XA, PA, XB, PB, PC); // PC stays PB when the lines do not meet
    double d[3];
    sub(PC, PB, d);
    memcpy(pc->t_0, PC, sizeof PC);
    pc->x = dot(u, d);
    pc->z = dot(n, d);
    toBody(front->Bdy, PC, pc->t_1);
}

} // extern "C"
