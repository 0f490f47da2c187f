// AxleBuild.cpp — the table builders every multibody axle set uses.
#include "AxleBuild.h"

namespace vq::mbt {

// Turns short calls into definition records for frames, points, masses, loads and springs, and
// passes each to the model's add functions. The frame builders return the number addFrame gives;
// the other records name their frames by it, so frames have to be added first. The records carry
// addresses of the caller's geometry and results, so that storage must stay valid as long as the
// model reads it.
FrameOut rotOut(double (*R)[3])
{
    FrameOut o;
    o.Tr2Fr0 = R;
    return o;
}

int frameCarrier(Model &m, const double *design, const int t[3], int rz, int rx, int ry, FrameOut out)
{
    FrameDef c;
    c.kind = JointKind::General;
    c.parent = Ground;
    c.jointPos = design;
    c.nTrans = 3;
    c.nRot = 3;
    c.nOwn = 6;
    // After the three translations, rows and axes pair up: rz in coord[3] belongs to axis 2, rx in
    // coord[4] to axis 0, ry in coord[5] to axis 1. Reorder both arrays together or an angle
    // drives the wrong axis.
    const int axes[3] = {2, 0, 1}, rows[6] = {t[0], t[1], t[2], rz, rx, ry};
    for (int k = 0; k < 3; k++)
        c.rotAxis[k] = axes[k];
    for (int k = 0; k < 6; k++)
        c.coord[k] = rows[k];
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
    // Without weighted, leif has no effect and MassInA alone remains.
    d.flags = MassInA | (weighted ? MassWeighted : 0) | (weighted && leif ? MassWeightOfMass : 0);
    addMass(m, d);
}

void bushingLoads(Model &m, bool leif, const tBushing &b, int first, int frame, const double *at, double sign)
{
    LoadDef f = forceAt(frame, at, Ground, leif ? b.Frc : b.FrcVhcl, sign);
    LoadDef t = torqueOn(frame, Ground, leif ? b.Trq : b.TrqVhcl, sign);
    if (leif) {
        // Frc and Trq are taken along the bushing's own axes on frame first; the Vhcl pair stays
        // in Ground axes and leaves first unused.
        f.axes = t.axes = first;
        f.axesRot = t.axesRot = b.TrFrBush2Bdy;
    }
    addLoad(m, f);
    addLoad(m, t);
}

void bushingSpring(Model &m, const tBushing &b, int frame1, const double *p1, int frame2, const double *p2,
                   const double *c, const double *k)
{
    SpringDef s;
    s.frame1 = frame1;
    s.point1 = p1;
    s.frame2 = frame2;
    s.point2 = p2;
    s.axesRot = b.TrFrBush2Bdy;
    for (int a = 0; a < 3; a++) {
        // c and k are replaced independently: a caller's c with a null k still uses the bushing's
        // k.
        s.c[a] = c != nullptr ? &c[a] : &b.Spring[a].c;
        s.k[a] = k != nullptr ? &k[a] : &b.k[a];
    }
    addSpring(m, s);
}

} // namespace vq::mbt
