// AxleBuild.cpp — the table builders every multibody axle set uses.
#include "AxleBuild.h"

namespace vq::mbt {

// Sets the orientation output alone; a caller that wants more adds it to the result, as the
// DoubleWishbone wheel does with its position t_0.
FrameOut rotOut(double (*R)[3])
{
    FrameOut o;
    o.Tr2Fr0 = R;
    return o;
}

void setupTable(Model &m, const char *name, bool leif, double *A, double *B, int n, const int *order, Solver solver,
                bool divideLastPivot)
{
    m.name = name;
    m.heading = "susp:";
    m.A = A;
    m.B = B;
    m.stride = n;
    // The store must match what the solver gets: the DoubleWishbone pairs the lower triangle with
    // LDL^T on a symmetric A, and the pattern's cells with Crout LU, since the added Jacobian
    // enters there.
    m.store = leif ? Store::PatternOnly : Store::LeadingLower;
    m.solver = solver;
    m.divideLastPivot = divideLastPivot;
    setOrder(m, order, n);
}

int frameFree(Model &m, const double *centre, const int *rowsT, int nRot, const int *axes, const int *rowsR,
              FrameOut out)
{
    FrameDef c;
    c.kind = JointKind::General;
    c.parent = Ground;
    c.jointPos = centre;
    c.nTrans = 3;
    c.nRot = nRot;
    // Slots 0 to 2 of coord hold the translations and the rotations follow from slot 3, so nRot =
    // 3 gives six own coordinates.
    c.nOwn = 3 + nRot;
    for (int k = 0; k < 3; k++)
        c.coord[k] = rowsT[k];
    for (int k = 0; k < nRot; k++) {
        c.rotAxis[k] = axes[k];
        c.coord[3 + k] = rowsR[k];
    }
    c.out = out;
    return addFrame(m, c);
}

int frameGeneral(Model &m, int parent, const double *joint, const double *offset, int nRot, const int *axes,
                 const int *rows, FrameOut out)
{
    FrameDef f;
    f.kind = JointKind::General;
    f.parent = parent;
    f.jointPos = joint;
    f.childOffset = offset;
    f.nRot = nRot;
    f.nOwn = nRot;
    // With no translations the rotations start at slot 0. Axes {2, 1, 0} with rows {14, 13, 12}
    // turn about z first on row 14, then y on 13, then x on 12.
    for (int k = 0; k < nRot; k++) {
        f.rotAxis[k] = axes[k];
        f.coord[k] = rows[k];
    }
    f.out = out;
    return addFrame(m, f);
}

int frameFixed(Model &m, int parent, const double *joint, const double (*R)[3], FrameOut out)
{
    FrameDef f;
    f.kind = JointKind::Fixed;
    f.parent = parent;
    f.jointPos = joint;
    f.fixedR = R;
    f.out = out;
    return addFrame(m, f);
}

void point(Model &m, const char *name, int frame, tBdyPoint &p, bool withVelocity)
{
    PointDef d;
    d.name = name;
    d.frame = frame;
    // Offset, position and velocity are addresses inside the record, so the record must stay in
    // place as long as the table is used.
    d.offset = p.xtof;
    d.pos = p.t;
    d.vel = withVelocity ? p.v : nullptr;
    addPoint(m, d);
}

void axleMass(Model &m, int frame, const tBdy *b, Inertia inertia, bool leif, bool weighted)
{
    MassDef d;
    d.frame = frame;
    d.body = b;
    d.inertia = inertia;
    // An unweighted mass still enters A but loses both weight flags, whichever set asks.
    d.flags = MassInA | (weighted ? MassWeighted : 0) | (weighted && leif ? MassWeightOfMass : 0);
    addMass(m, d);
}

void bushingLoads(Model &m, bool leif, const tBushing &b, int first, int frame, const double *at, double sign)
{
    LoadDef f = forceAt(frame, at, Ground, leif ? b.Frc : b.FrcVhcl, sign);
    LoadDef t = torqueOn(frame, Ground, leif ? b.Trq : b.TrqVhcl, sign);
    // The LEIF vectors are in bushing axes, which TrFrBush2Bdy gives relative to the first body.
    // So first stays the link even when the load acts on its partner, as with the stabilizer link.
    if (leif) {
        f.axes = t.axes = first;
        f.axesRot = t.axesRot = b.TrFrBush2Bdy;
    }
    addLoad(m, f);
    addLoad(m, t);
}

void bushingSpring(Model &m, const tBushing &b, int frame1, const double *p1, int frame2, const double *p2,
                   const double *c, const double *k, bool rotational)
{
    SpringDef s;
    s.frame1 = frame1;
    s.point1 = p1;
    s.frame2 = frame2;
    s.point2 = p2;
    s.axesRot = b.TrFrBush2Bdy;
    for (int a = 0; a < 3; a++) {
        // Pointers keep the Jacobian current: a characteristic's slope in c may change after the
        // table is built.
        s.c[a] = c != nullptr ? &c[a] : &b.Spring[a].c;
        s.k[a] = k != nullptr ? &k[a] : &b.k[a];
        s.cT[a] = &b.cT[a];
        s.kT[a] = &b.kT[a];
    }
    if (rotational)
        s.rotOn = &b.RotOn;
    addSpring(m, s);
}

void carrierLinkLoads(Model &m, bool leif, linkaxle::tSide &c, int s, int W, int C, int WL,
                      const char *const linkNames[4])
{
    point(m, sideName("Carrier2SpringL", "Carrier2SpringR", s), C, c.Carrier2Spring, leif);
    point(m, linkNames[s], WL, c.WshLow2Spring, leif);
    // The damper's lower ends move in either set: its substeps take its length's rate.
    point(m, sideName("Carrier2DamperL", "Carrier2DamperR", s), C, c.Carrier2Damper);
    point(m, linkNames[2 + s], WL, c.WshLow2Damper);
    // The wheel's vertical force is not taken by the explicit set (it stays 0 anyway).
    addLoad(m, forceOf(W, nullptr, Ground, &c.Whl.Frc[0], &c.Whl.Frc[1], leif ? &c.Whl.Frc[2] : nullptr));
    // The torque goes to the carrier, while the wheel's forces act on W.
    addLoad(m, torqueOn(C, Ground, c.Whl.Trq));
    addLoad(m, forceOf(W, c.Wheel2Plung.xtof, Ground, nullptr, nullptr, &c.Plung.Frc2Wheel));
    // Both bodies get their loads unconditionally; the record's vectors decide how much each one
    // takes.
    addLoad(m, forceAt(C, c.Carrier2Spring.xtof, Ground, c.SpringFrc2WC));
    addLoad(m, forceAt(C, c.Carrier2Damper.xtof, Ground, c.DamperFrc2WC));
    addLoad(m, forceAt(WL, c.WshLow2Spring.xtof, Ground, c.SpringFrc2WshLow));
    addLoad(m, forceAt(WL, c.WshLow2Damper.xtof, Ground, c.DamperFrc2WshLow));
}

} // namespace vq::mbt
