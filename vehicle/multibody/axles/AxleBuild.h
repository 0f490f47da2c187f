// AxleBuild.h — the builders the multibody axles' tables share: the free carrier on the vehicle,
// links turning about a joint, fixed frames, named points of the record, masses with the weight
// the set takes, bushing loads in the frame each set takes them, and bushings as springs of the
// linear-implicit Jacobian.
#pragma once

#include "AxleRecord.h"
#include "LinkAxleRecord.h"
#include "MBTree.h"

#include <memory>

namespace vq::mbt {

FrameOut rotOut(double (*R)[3]);
// A set's table settings: its name, the record's A and B (row stride n), the store (the explicit set
// the leading lower triangle, the LEIF set its pattern's cells), the solver and its elimination order.
void setupTable(Model &m, const char *name, bool leif, double *A, double *B, int n, const int *order, Solver solver,
                bool divideLastPivot = false);
// A root free on the vehicle: three translations (rows rowsT) at its design centre, then nRot
// rotations (axes 0 x, 1 y, 2 z, applied in this order; rows rowsR).
int frameFree(Model &m, const double *centre, const int *rowsT, int nRot, const int *axes, const int *rowsR,
              FrameOut out);
// A body turning by nRot elementary rotations (axes 0 x, 1 y, 2 z, applied in this order) about a
// joint of its parent; offset is the joint from the body's origin, body axes.
int frameGeneral(Model &m, int parent, const double *joint, const double *offset, int nRot, const int *axes,
                 const int *rows, FrameOut out);
int frameFixed(Model &m, int parent, const double *joint, const double (*R)[3], FrameOut out = {});
// A point of the record fixed to a frame: its vector, position and (unless told) velocity.
void point(Model &m, const char *name, int frame, tBdyPoint &p, bool withVelocity = true);
// A body in A and, when weighted, with its weight: the record's for the explicit set, 9.806 times
// the mass for the LEIF set.
void axleMass(Model &m, int frame, const tBdy *b, Inertia inertia, bool leif, bool weighted = true);
// The force and torque of a bushing on the body of its second point (sign +1) or its first (-1):
// in the axle's frame for the explicit set, in the bushing's axes on the first body for the LEIF set.
void bushingLoads(Model &m, bool leif, const tBushing &b, int first, int frame, const double *at, double sign);
// A bushing as a spring of the Jacobian, its axes on frame1; the stiffness and damping read from the
// bushing, or from c and k when given (a bushing that may act on another partner); rotational: its
// torque part too, while the bushing computes one.
void bushingSpring(Model &m, const tBushing &b, int frame1, const double *p1, int frame2, const double *p2,
                   const double *c = nullptr, const double *k = nullptr, bool rotational = false);

// A side's spring and damper points on the carrier C and the lower link WL (the link's named by
// linkNames: spring L, R, damper L, R; the damper's with their velocity, the spring's with theirs
// only in the LEIF set), then the wheel's wrench
// (its vertical force in the LEIF set alone), the plunger on the wheel W and the spring's and
// damper's force vectors at those points.
void carrierLinkLoads(Model &m, bool leif, linkaxle::tSide &c, int s, int W, int C, int WL,
                      const char *const linkNames[4]);

// One set's table and workspace of an axle; a kind's set may keep its inputs beside them.
struct AxleEq {
    Model m;
    Work w;
    bool leif = false;
};

// The set's table made once into slot by build from the record; 0, or -1 after finalize's message.
template <class Eq, class Record> int makeAxleEq(void *&slot, int useLEIF, Record &r, void (*build)(Eq &, Record &))
{
    if (slot != nullptr)
        return 0;
    auto e = std::make_unique<Eq>();
    e->leif = useLEIF != 0;
    build(*e, r);
    if (finalize(e->m) < 0)
        return -1;
    e->w.reported = true; // the axle tells of a non-finite step itself
    slot = e.release();
    return 0;
}

// The linear-implicit step's dynamics with the Jacobians the record keeps (row stride n).
inline void leifDynamics(AxleEq &e, double dt, double c, const double *Jq, const double *Jp, int n)
{
    Implicit imp;
    imp.h = c * dt;
    imp.Jq = Jq;
    imp.Jp = Jp;
    imp.stride = n;
    dynamics(e.m, e.w, imp);
}

// The pieces of a kind's C interface on one set's slot (its AxleEq, or null before it is made):
// each does nothing, or returns 0 or null, for a set not made.
inline AxleEq *axleEqOf(void *slot)
{
    return static_cast<AxleEq *>(slot);
}

inline Model *axleTableOf(void *slot, Work **work)
{
    AxleEq *e = axleEqOf(slot);
    if (work != nullptr)
        *work = e != nullptr ? &e->w : nullptr;
    return e != nullptr ? &e->m : nullptr;
}

// The explicit set's dynamics.
inline void axleDynamics(void *slot, int rhsOnly)
{
    if (AxleEq *e = axleEqOf(slot)) {
        e->w.rhsOnly = rhsOnly != 0;
        dynamics(e->m, e->w);
    }
}

// The LEIF set's dynamics with the Jacobians the record keeps (row stride n).
inline void axleLeifDynamics(void *slot, int rhsOnly, double dt, double c, const double *Jq, const double *Jp, int n)
{
    if (AxleEq *e = axleEqOf(slot)) {
        e->w.rhsOnly = rhsOnly != 0;
        leifDynamics(*e, dt, c, Jq, Jp, n);
    }
}

// The LEIF set's Jacobians of its bushings as springs (row stride n).
inline void axleSpringJacobian(void *slot, double *Jq, double *Jp, int n)
{
    if (AxleEq *e = axleEqOf(slot))
        springJacobian(e->m, Jq, Jp, n);
}

inline int axleLogAnB(void *slot, const char *label)
{
    AxleEq *e = axleEqOf(slot);
    return e != nullptr ? logAnB(e->m, label) : 0;
}

// The shared part of an axle's record (RhsOnly, JacQ, JacQp): its member ax; a record that reaches
// it otherwise has its own headOf beside it.
template <class R> auto headOf(R &r) -> decltype((r.ax))
{
    return r.ax;
}

// The Jacobian of a set's springs alone (row stride N).
template <class R, int N> void springsOnly(AxleEq &e, R &r)
{
    auto &h = headOf(r);
    springJacobian(e.m, h.JacQ, h.JacQp, N);
}

// A kind's equation sets behind its C entry points (VQ_AXLE_EQ_DEFINE of AxleEqEntry.h): record R
// (with EqMV and EqLEIF), its sets' type E (AxleEq or derived from it), N coordinates, the set's
// tables, its kinematics and the LEIF set's Jacobian.
template <class R, class E, int N, void (*Tables)(E &, R &), void (*Kin)(E &, R &), void (*Jac)(E &, R &)>
struct AxleEqOps {
    using Record = R;
    static void *&slot(R &r, bool leif) { return leif ? r.EqLEIF : r.EqMV; }
    static E *eq(R &r, bool leif) { return static_cast<E *>(slot(r, leif)); }
    static int make(R &r, int useLEIF) { return makeAxleEq<E>(slot(r, useLEIF != 0), useLEIF, r, Tables); }
    static void remove(R &r)
    {
        delete eq(r, false);
        delete eq(r, true);
        r.EqMV = r.EqLEIF = nullptr;
    }
    static void kin(R &r, bool leif)
    {
        if (E *e = eq(r, leif))
            Kin(*e, r);
    }
    static void dyn(R &r) { axleDynamics(r.EqMV, headOf(r).RhsOnly); }
    static void leifDyn(R &r, double dt, double c)
    {
        auto &h = headOf(r);
        axleLeifDynamics(r.EqLEIF, h.RhsOnly, dt, c, h.JacQ, h.JacQp, N);
    }
    static void jacobian(R &r)
    {
        if (E *e = eq(r, true))
            Jac(*e, r);
    }
    // The explicit print pairs A and B with the accelerations in the explicit set's order whatever
    // set the axle runs: on an axle that runs the LEIF set that order's table is made for it.
    static int log(R &r, bool leif, const char *label)
    {
        if (!leif && slot(r, false) == nullptr && slot(r, true) != nullptr && make(r, 0) < 0)
            return 0;
        return axleLogAnB(slot(r, leif), label);
    }
};

// A subframe's coordinates (translations, Rz Ry Rx) and a steering box's (translations, Rz Rx) with
// their rows in one set's order.
template <class Sub, class Box, class F>
void subframeBoxCoords(Sub &sub, Box &box, const linkaxle::RootRows &sf, const linkaxle::RootRows &bx, F put)
{
    const int sr[3] = {sf.r[2], sf.r[1], sf.r[0]}; // x, y, z
    for (int k = 0; k < 3; k++) {
        put(sf.t[k], &sub.t[k], &sub.v[k], &sub.a[k]);
        put(sr[k], &sub.r_zyx[k], &sub.rv_zyx[k], &sub.ra_zyx[k]);
        put(bx.t[k], &box.t[k], &box.v[k], &box.a[k]);
    }
    put(bx.r[1], &box.r_zx.x, &box.rv_zx.x, &box.ra_zx.x);
    put(bx.r[0], &box.r_zx.z, &box.rv_zx.z, &box.ra_zx.z);
}

// A free body's zeros of the mass matrix: its translations t do not couple, and its first angle
// (about the vehicle's z) moves nothing along z.
inline void freeBodyZeros(Model &m, const int t[3], int firstAngle)
{
    addZero(m, t[1], t[0]);
    addZero(m, t[2], t[0]);
    addZero(m, t[2], t[1]);
    addZero(m, firstAngle, t[2]);
}

inline const char *sideName(const char *left, const char *right, int s)
{
    return s == 0 ? left : right;
}

} // namespace vq::mbt
