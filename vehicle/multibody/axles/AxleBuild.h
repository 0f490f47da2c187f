// AxleBuild.h — the builders the multibody axles' tables share: the free carrier on the vehicle,
// links turning about a joint, fixed frames, named points of the record, masses with the weight
// the set takes, bushing loads in the frame each set takes them, and bushings as springs of the
// linear-implicit Jacobian.
#pragma once

#include "AxleRecord.h"
#include "MBTree.h"

#include <memory>

namespace vq::mbt {

FrameOut rotOut(double (*R)[3]);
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
    e->w.reported = true;   // the axle tells of a non-finite step itself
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

inline void deleteAxleEqs(void *&mv, void *&leif)
{
    delete axleEqOf(mv);
    delete axleEqOf(leif);
    mv = leif = nullptr;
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

// A kind's equation sets behind its C entry points (VQ_AXLE_EQ_DEFINE of AxleEqEntry.h). K gives
// its Record (with EqMV and EqLEIF), its Eq (AxleEq or derived from it), n (its coordinates),
// tables(Eq &, Record &) (the set built), kin(Eq &, Record &), jacobian(Eq &, Record &) (the LEIF set's) and head(Record &),
// the record's shared part (RhsOnly, JacQ, JacQp).
template <class K> struct AxleEqOps {
    using Record = typename K::Record;
    using Eq = typename K::Eq;
    static void *&slot(Record &r, bool leif) { return leif ? r.EqLEIF : r.EqMV; }
    static Eq *eq(Record &r, bool leif) { return static_cast<Eq *>(slot(r, leif)); }
    static int make(Record &r, int useLEIF) { return makeAxleEq<Eq>(slot(r, useLEIF != 0), useLEIF, r, K::tables); }
    static void remove(Record &r)
    {
        delete eq(r, false);
        delete eq(r, true);
        r.EqMV = r.EqLEIF = nullptr;
    }
    static void kin(Record &r, bool leif)
    {
        if (Eq *e = eq(r, leif))
            K::kin(*e, r);
    }
    static void dyn(Record &r) { axleDynamics(r.EqMV, K::head(r).RhsOnly); }
    static void leifDyn(Record &r, double dt, double c)
    {
        auto &h = K::head(r);
        axleLeifDynamics(r.EqLEIF, h.RhsOnly, dt, c, h.JacQ, h.JacQp, K::n);
    }
    static void jacobian(Record &r)
    {
        if (Eq *e = eq(r, true))
            K::jacobian(*e, r);
    }
    static int log(Record &r, bool leif, const char *label) { return axleLogAnB(slot(r, leif), label); }
};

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
