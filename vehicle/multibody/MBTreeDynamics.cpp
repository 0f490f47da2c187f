// MBTreeDynamics.cpp — the backward pass of the multibody evaluator: each frame's own masses,
// weights and loads, gathered subtree by subtree into composite bodies and net wrenches at their
// origins, from which A and B follow row by row; the linear-implicit terms; the store by the
// table's rule; the solve; the accelerations of every coordinate, frame and named point.
#include "MBTree.h"
#include "MBTreePriv.h"
#include "MBTreeSSE2.h"

#include "Log.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vq::mbt {

using namespace detail;

namespace {

// Mass of a subtree about a point, in Fr0 axes.
struct Composite {
    double M;
    double S[3];
    double J[3][3];
};

struct Wrench {
    double F[3], T[3];
};

// A composite whose reference point is its centre of mass (a wheel carrier's).
inline bool isCentred(const Composite &c)
{
    return allZero(c.S, 3);
}

// General: the full sums always (Model::generalOnly).
template <bool General> void shiftInto(Composite &dst, const Composite &src, const double d[3])
{
    if (!General && isCentred(src)) {
        // The terms of S drop out.
        const double diag = src.M * dot(d, d);
        for (int i = 0; i < 3; i++) {
            for (int j = 0; j < 3; j++)
                dst.J[i][j] += src.J[i][j] - src.M * d[i] * d[j];
            dst.J[i][i] += diag;
            dst.S[i] += src.M * d[i];
        }
        dst.M += src.M;
        return;
    }
    const double sd = dot(src.S, d), dd = dot(d, d);
    const double diag = 2 * sd + src.M * dd;
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++)
            dst.J[i][j] += src.J[i][j] - (src.S[i] * d[j] + d[i] * src.S[j]) - src.M * d[i] * d[j];
        dst.J[i][i] += diag;
        dst.S[i] += src.S[i] + src.M * d[i];
    }
    dst.M += src.M;
}

// Generalised inertia force of a composite moved by one partial motion (w, v) of its origin.
inline void inertiaOfMotion(const Composite &c, const double w[3], const double v[3], double f[3], double t[3])
{
    double wxS[3], Sxv[3], Jw[3];
    cross(w, c.S, wxS);
    cross(c.S, v, Sxv);
    mulMV(c.J, w, Jw);
    for (int k = 0; k < 3; k++) {
        f[k] = c.M * v[k] + wxS[k];
        t[k] = Jw[k] + Sxv[k];
    }
}

// R J R^T for a symmetric J, each cell formed once and mirrored. J in its principal axes (a wheel
// carrier's): R J without the products with its zero cells.
inline void rotateInertia(const double R[3][3], const double J[3][3], bool principal, double out[3][3])
{
    double RJ[3][3];
    if (principal) {
        for (int i = 0; i < 3; i++)
            for (int k = 0; k < 3; k++)
                RJ[i][k] = R[i][k] * J[k][k];
    } else {
        mulMM(R, J, RJ);
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j <= i; j++) {
            const double v = RJ[i][0] * R[j][0] + RJ[i][1] * R[j][1] + RJ[i][2] * R[j][2];
            out[i][j] = v;
            out[j][i] = v;
        }
}

// A mass record's values as its key holds them (zeros for a point not given).
inline void keyOf(const MassDef &md, double key[MassKeyLen])
{
    static constexpr double zero[3] = {0, 0, 0};
    const double *c = md.pos != nullptr ? md.pos : zero, *wc = md.weightPos != nullptr ? md.weightPos : zero;
    key[0] = md.body->mass;
    key[1] = md.body->weight;
    memcpy(&key[2], md.body->I, sizeof md.body->I);
    for (int k = 0; k < 3; k++) {
        key[11 + k] = c[k];
        key[14 + k] = wc[k];
    }
    key[17] = 0;
}

// Every frame's own mass records summed in its axes, and their keys (seldom: apart from the pass).
[[gnu::noinline]] void sumOwnMasses(const Model &m, MassSums &sums)
{
    sums.model = &m;
    sums.nMasses = m.nMasses;
    sums.nFrames = m.nFrames;
    OwnMass *own = sums.own;
    for (int f = 0; f < m.nFrames; f++)
        own[f] = OwnMass{};
    for (int i = 0; i < m.nMasses; i++) {
        const MassDef &md = m.mass[i];
        keyOf(md, sums.key[i]);
        const tBdy *b = md.body;
        // Most load and trim-load sums are empty most of the time (no inertia without a diagonal).
        if (!m.generalOnly && b->mass == 0 && b->weight == 0 && b->I[0][0] == 0 && b->I[1][1] == 0 && b->I[2][2] == 0)
            continue;
        OwnMass &o = own[md.frame];
        if (md.flags & MassWeighted) {
            const double wt = (md.flags & MassWeightOfMass) ? -Gravity * b->mass : b->weight;
            o.W += wt;
            o.any = true;
            if (md.weightPos != nullptr)
                for (int a = 0; a < 3; a++)
                    o.WS[a] += wt * md.weightPos[a];
        }
        if (!(md.flags & MassInA))
            continue;
        double I[3][3] = {};
        switch (md.inertia) {
        case Inertia::Full: memcpy(I, b->I, sizeof I); break;
        case Inertia::Diagonal:
            for (int a = 0; a < 3; a++)
                I[a][a] = b->I[a][a];
            break;
        case Inertia::DiagonalNoIyy:
            I[0][0] = b->I[0][0];
            I[2][2] = b->I[2][2];
            break;
        case Inertia::HalfIyy: I[1][1] = 0.5 * b->I[1][1]; break;
        case Inertia::IyyOnly: I[1][1] = b->I[1][1]; break;
        }
        const double mass = md.inertia == Inertia::IyyOnly ? 0.0 : b->mass;
        o.M += mass;
        o.any = true;
        if (md.pos == nullptr) { // at the origin: the inertia alone
            for (int a = 0; a < 3; a++)
                for (int k = 0; k < 3; k++)
                    o.J[a][k] += I[a][k];
            continue;
        }
        const double *c = md.pos;
        const double cc = dot(c, c);
        for (int a = 0; a < 3; a++) {
            o.S[a] += mass * c[a];
            for (int k = 0; k < 3; k++)
                o.J[a][k] += I[a][k] + mass * ((a == k ? cc : 0.0) - c[a] * c[k]);
        }
    }
    for (int f = 0; f < m.nFrames; f++) {
        OwnMass &o = own[f];
        o.atOrigin = o.S[0] == 0 && o.S[1] == 0 && o.S[2] == 0 && o.WS[0] == 0 && o.WS[1] == 0 && o.WS[2] == 0;
        o.principal = sse2::offDiagonalZero(o.J);
        if (m.generalOnly) { // every frame's bodies by the full sums
            o.any = true;
            o.atOrigin = o.principal = false;
        }
    }
}

// Own mass records of every frame, their weights, and the inertia wrenches at zero coordinate
// accelerations. The frames' own sums are formed again only when a record reads differently.
void ownBodies(const Model &m, Work &wk, Composite comp[], Wrench net[])
{
    MassSums &sums = wk.masses;
    bool same = sums.model == &m && sums.nMasses == m.nMasses && sums.nFrames == m.nFrames && !m.generalOnly;
    for (int i = 0; i < m.nMasses && same; i++)
        same = sse2::sameAsKey(m.mass[i], sums.key[i]);
    if (!same)
        sumOwnMasses(m, sums);
    const OwnMass *own = sums.own;
    for (int f = 0; f < m.nFrames; f++) {
        const FrameState &fs = wk.f[f];
        const OwnMass &o = own[f];
        Composite &cp = comp[f];
        Wrench &w = net[f];
        if (!o.any) { // a frame without bodies (a carrier's wheel frame, a rigid body's part B)
            cp = Composite{};
            w = Wrench{};
            continue;
        }
        cp.M = o.M;
        rotateInertia(fs.R, o.J, o.principal, cp.J);
        if (o.atOrigin) {
            // Every mass at the frame's origin (a wheel carrier): no first moments and no terms of them.
            cp.S[0] = cp.S[1] = cp.S[2] = 0;
            w.F[0] = w.F[1] = 0;
            w.F[2] = o.W;
            w.T[0] = w.T[1] = w.T[2] = 0;
            double Jal[3], Jw[3], wxJw[3];
            for (int k = 0; k < 3; k++)
                w.F[k] -= cp.M * fs.ao[k];
            mulMV(cp.J, fs.alo, Jal);
            mulMV(cp.J, fs.w, Jw);
            cross(fs.w, Jw, wxJw);
            for (int k = 0; k < 3; k++)
                w.T[k] -= Jal[k] + wxJw[k];
            continue;
        }
        mulMV(fs.R, o.S, cp.S);
        // Weights: the sum along Fr0 z at the origin and its moment.
        double ws0[3];
        mulMV(fs.R, o.WS, ws0);
        w.F[0] = w.F[1] = 0;
        w.F[2] = o.W;
        w.T[0] = ws0[1];
        w.T[1] = -ws0[0];
        w.T[2] = 0;
        double t1[3], t2[3], t3[3];
        cross(fs.alo, cp.S, t1);
        cross(fs.w, cp.S, t2);
        cross(fs.w, t2, t3);
        for (int k = 0; k < 3; k++)
            w.F[k] -= cp.M * fs.ao[k] + t1[k] + t3[k];
        double Jal[3], Jw[3], wxJw[3];
        cross(cp.S, fs.ao, t1);
        mulMV(cp.J, fs.alo, Jal);
        mulMV(cp.J, fs.w, Jw);
        cross(fs.w, Jw, wxJw);
        for (int k = 0; k < 3; k++)
            w.T[k] -= t1[k] + Jal[k] + wxJw[k];
    }
}

// A force F at a point of a frame (null: its origin) onto its wrench: added as the action, taken
// off as the reaction.
template <bool Reaction>
inline void addForce(const Work &wk, Wrench &w, int frame, const double *point, const double F[3])
{
    for (int k = 0; k < 3; k++)
        w.F[k] = Reaction ? w.F[k] - F[k] : w.F[k] + F[k];
    if (point != nullptr) {
        double r[3], rxF[3];
        mulMV(wk.f[frame].R, point, r);
        cross(r, F, rxF);
        for (int k = 0; k < 3; k++)
            w.T[k] = Reaction ? w.T[k] - rxF[k] : w.T[k] + rxF[k];
    }
}

template <bool General> void applyLoads(const Model &m, const Work &wk, Wrench net[], double gen[])
{
    for (int i = 0; i < m.nLoads; i++) {
        const LoadDef &l = m.load[i];
        if (l.kind == LoadKind::GenForce) {
            gen[l.coord] += l.sign * (l.comp[0] != nullptr ? *l.comp[0] : 0.0);
            continue;
        }
        double v[3];
        if (l.vec != nullptr) {
            v[0] = l.vec[0];
            v[1] = l.vec[1];
            v[2] = l.vec[2];
        } else {
            for (int k = 0; k < 3; k++)
                v[k] = l.comp[k] != nullptr ? *l.comp[k] : 0.0;
        }
        if (!General && v[0] == 0 && v[1] == 0 && v[2] == 0)
            continue; // most loads are idle most of the time
        if (l.axesRot != nullptr) {
            double u[3];
            mulMV(l.axesRot, v, u);
            memcpy(v, u, sizeof v);
        }
        double v0[3];
        if (l.axes == Ground)
            memcpy(v0, v, sizeof v);
        else
            mulMV(wk.f[l.axes].R, v, v0);
        for (double &c : v0)
            c *= l.sign;
        switch (l.kind) {
        case LoadKind::Torque:
        case LoadKind::TorquePair:
            for (int k = 0; k < 3; k++)
                net[l.frame].T[k] += v0[k];
            if (l.kind == LoadKind::TorquePair && l.react != Ground)
                for (int k = 0; k < 3; k++)
                    net[l.react].T[k] -= v0[k];
            break;
        default:
            addForce<false>(wk, net[l.frame], l.frame, l.point, v0);
            if (l.kind == LoadKind::ForcePair && l.react != Ground)
                addForce<true>(wk, net[l.react], l.react, l.reactPoint, v0);
            break;
        }
    }
}

// A cell of a free root's own coordinate js (ShapeFreeRoot: x, y, z, yaw, pitch, roll) against a
// motion's inertia force fr and torque tr: the translations take the force itself, the pitch axis
// has no vertical part and the yaw axis is the vertical, so their products with zeros and the one
// drop out.
inline double freeRootCell(const FrameState &P, int js, const double fr[3], const double tr[3])
{
    switch (js) {
    case 0:
    case 1:
    case 2: return fr[js];
    case 3: return tr[2];
    case 4: return P.W[4][0] * tr[0] + P.W[4][1] * tr[1];
    default: return dot(P.W[5], tr);
    }
}

// A row's cells in a free root's columns (its rows all left of the row's diagonal) against a
// motion's inertia force fr and torque tr.
inline void freeRootColumns(double *row, const FrameDef &P, const FrameState &Ps, const double fr[3],
                            const double tr[3])
{
    row[P.coord[0]] = freeRootCell(Ps, 0, fr, tr);
    row[P.coord[1]] = freeRootCell(Ps, 1, fr, tr);
    row[P.coord[2]] = freeRootCell(Ps, 2, fr, tr);
    row[P.coord[3]] = freeRootCell(Ps, 3, fr, tr);
    row[P.coord[4]] = freeRootCell(Ps, 4, fr, tr);
    row[P.coord[5]] = freeRootCell(Ps, 5, fr, tr);
}

// A lower cell of the present step's assembly target.
inline double &cellIn(Work &wk, int i, int j)
{
    return i >= j ? wk.rows[i * wk.rowStride + j] : wk.rows[j * wk.rowStride + i];
}

// One own row jr of a free root; jr is a constant, so that freeRootCell's choices fall away, and
// with a known layout (Layout != 0) so do the choices of the cells to write.
template <int jr, int Layout>
inline __attribute__((always_inline)) void rowOfFreeRoot(const Model &m, Work &wk, int i, const Composite &c,
                                                         const Wrench &w, const double gen[])
{
    const FrameDef &d = m.frame[i];
    const FrameState &f = wk.f[i];
    const int base = d.coord[0];
    const auto col = [&](int js) { return Layout != 0 ? base + freeRootRank[Layout][js] : d.coord[js]; };
    const int r = col(jr);
    wk.rhs[r] = freeRootCell(f, jr, w.F, w.T) + gen[r];
    if (wk.rhsOnly)
        return;
    // own coordinates js at or left of row r
    unsigned lower = 0;
    if constexpr (Layout != 0) {
        for (int js = 0; js < MaxOwn; js++)
            if (freeRootRank[Layout][js] <= freeRootRank[Layout][jr])
                lower |= 1u << js;
    } else {
        lower = m.lowerOwn[i][jr];
    }
    double fr[3], tr[3];
    if (jr < 3) { // a unit translation: the mass along it, and the torque of S about it
        fr[0] = fr[1] = fr[2] = 0;
        fr[jr] = c.M;
        if (lower & 0x38u) { // a turn's cell in this row
            const double unit[3] = {jr == 0 ? 1.0 : 0.0, jr == 1 ? 1.0 : 0.0, jr == 2 ? 1.0 : 0.0};
            cross(c.S, unit, tr);
        } else {
            tr[0] = tr[1] = tr[2] = 0; // not read
        }
    } else { // a turn alone
        double wxS[3];
        cross(f.W[jr], c.S, wxS);
        mulMV(c.J, f.W[jr], tr);
        for (int k = 0; k < 3; k++)
            fr[k] = 0.0 + wxS[k];
    }
    double *row = &wk.rows[r * wk.rowStride];
    const auto put = [&](int js, double v) {
        if (lower & (1u << js))
            row[col(js)] = v;
    };
    put(0, freeRootCell(f, 0, fr, tr));
    put(1, freeRootCell(f, 1, fr, tr));
    put(2, freeRootCell(f, 2, fr, tr));
    put(3, freeRootCell(f, 3, fr, tr));
    put(4, freeRootCell(f, 4, fr, tr));
    put(5, freeRootCell(f, 5, fr, tr));
}

template <int Layout>
void rowsOfFreeRootIn(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    rowOfFreeRoot<0, Layout>(m, wk, i, c, w, gen);
    rowOfFreeRoot<1, Layout>(m, wk, i, c, w, gen);
    rowOfFreeRoot<2, Layout>(m, wk, i, c, w, gen);
    rowOfFreeRoot<3, Layout>(m, wk, i, c, w, gen);
    rowOfFreeRoot<4, Layout>(m, wk, i, c, w, gen);
    rowOfFreeRoot<5, Layout>(m, wk, i, c, w, gen);
}

// A's rows and B of a free root (ShapeFreeRoot), from its complete subtree: its motions and its
// columns take the shorter way of freeRootCell.
void rowsOfFreeRoot(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    switch (m.freeRootLayout[i]) {
    case 1: rowsOfFreeRootIn<1>(m, wk, i, c, w, gen); break;
    default: rowsOfFreeRootIn<0>(m, wk, i, c, w, gen); break;
    }
}

// The same of a carrier on a free root (ShapeOnFreeRoot).
void rowsOfOnFreeRoot(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    const FrameDef &d = m.frame[i];
    const FrameState &f = wk.f[i];
    { // one row, its own cell and the root's columns (a wheel carrier)
        const int r = d.coord[0];
        wk.rhs[r] = dot(f.Vo[0], w.F) + dot(f.W[0], w.T) + gen[r];
        if (wk.rhsOnly)
            return;
        double fr[3], tr[3];
        if (isCentred(c)) { // the terms of S drop out
            mulMV(c.J, f.W[0], tr);
            for (int k = 0; k < 3; k++)
                fr[k] = c.M * f.Vo[0][k];
        } else {
            inertiaOfMotion(c, f.W[0], f.Vo[0], fr, tr);
        }
        double *row = &wk.rows[r * wk.rowStride];
        row[r] = dot(f.Vo[0], fr) + dot(f.W[0], tr);
        double rxf[3];
        cross(f.r, fr, rxf);
        for (int k = 0; k < 3; k++)
            tr[k] += rxf[k];
        const FrameDef &P = m.frame[d.parent];
        const FrameState &Ps = wk.f[d.parent];
        freeRootColumns(row, P, Ps, fr, tr);
    }
}

// A's rows and B of any other frame's own coordinates, from its complete subtree; apart from the
// passes, so that they keep their registers for the frames of the shorter ways. Taped: the step
// assembles at row stride MaxCoords, where finalize() listed the offset of every cell these rows
// write, in the order they write them (Model::rowTape).
template <bool Taped, bool ByRow = false>
[[gnu::noinline]] void rowsOfGeneral(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w,
                                     const double gen[])
{
    const FrameDef &d = m.frame[i];
    const FrameState &f = wk.f[i];
    const short *tape = &m.rowTape[m.rowTapeStart[i]];
    const auto cell = [&](int r, int col) -> double & {
        if constexpr (Taped)
            return wk.rows[*tape++];
        else
            return cellIn(wk, r, col);
    };
    for (int jr = 0; jr < d.nOwn; jr++) {
        const int r = d.coord[jr];
        wk.rhs[r] = dot(f.Vo[jr], w.F) + dot(f.W[jr], w.T) + gen[r];
        if (wk.rhsOnly)
            continue;
        double fr[3], tr[3];
        inertiaOfMotion(c, f.W[jr], f.Vo[jr], fr, tr);
        // Vo . fr + W . tr: the two dot products side by side.
        const sse2::ForceTorque ownFt = sse2::forceTorque(fr, tr);
        if constexpr (ByRow) {
            for (int js = 0; js < d.nOwn; js++)
                if (m.lowerOwn[i][jr] & (1u << js))
                    cell(r, d.coord[js]) = sse2::cellOf(f, js, ownFt);
        } else {
            for (int js = 0; js <= jr; js++)
                cell(r, d.coord[js]) = sse2::cellOf(f, js, ownFt);
        }
        for (int cur = i; m.frame[cur].parent != Ground;) {
            double rxf[3];
            cross(wk.f[cur].r, fr, rxf);
            for (int k = 0; k < 3; k++)
                tr[k] += rxf[k];
            const int p = m.frame[cur].parent;
            const FrameDef &P = m.frame[p];
            const FrameState &Ps = wk.f[p];
            if (m.shape[p] == ShapeFreeRoot && m.lastRow[p] < r) { // the free root left of the diagonal
                double *row = &wk.rows[r * wk.rowStride];
                freeRootColumns(row, P, Ps, fr, tr);
                break;
            }
            const sse2::ForceTorque ft = sse2::forceTorque(fr, tr);
            for (int js = 0; js < P.nOwn; js++)
                cell(r, P.coord[js]) = sse2::cellOf(Ps, js, ft);
            cur = p;
        }
    }
}

// A's rows and B of a frame's own coordinates, from its complete subtree.
template <bool General>
inline void rowsOf(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    switch (m.shape[i]) {
    case ShapeFreeRoot: rowsOfFreeRoot(m, wk, i, c, w, gen); break;
    case ShapeOnFreeRoot: rowsOfOnFreeRoot(m, wk, i, c, w, gen); break;
    default: // a frame without own coordinates (a rigid body's part B) has no rows
        if (m.frame[i].nOwn == 0)
            break;
        if (General && m.ownCellsByRow[i]) // only a free root's rows, taken the general way
            rowsOfGeneral<false, true>(m, wk, i, c, w, gen);
        else if (wk.rowStride == MaxCoords && !General)
            rowsOfGeneral<true>(m, wk, i, c, w, gen);
        else
            rowsOfGeneral<false>(m, wk, i, c, w, gen);
        break;
    }
}

} // namespace

namespace {

// The linear-implicit terms on the assembled lower triangle a and b, over the stored cells; cells
// that only the springs give are not assembled and start from 0 (at h = 0 that is all). With store,
// each cell also goes to the record once it is final; true when it did.
bool addImplicit(const Model &m, Work &wk, const Implicit &imp, bool store)
{
    const double h = imp.h;
    const bool formA = !wk.rhsOnly;
    if (h == 0) {
        if (formA)
            for (int c = 0; c < m.nCells; c++)
                if (m.cellPattern[c] == PatternSpring)
                    wk.a[m.cell[c][0] * MaxCoords + m.cell[c][1]] = 0;
        return false;
    }
    store = store && formA;
    if (m.coordsInPlace) // the kinematics kept no rates
        for (int r = 0; r < m.n; r++)
            wk.qp[r] = *m.coord[r].qp;
    if (store && m.store == Store::PatternOnly && !m.generalOnly) {
        // The LEIF axles' case (every stored cell in the pattern), each value kept in a register.
        // A row's cells end with its diagonal, which the tree always gives.
        double *__restrict b = wk.b;
        const double *__restrict qp = wk.qp;
        const int stride = m.stride, jstride = imp.stride;
        for (int i = 0; i < m.n; i++) {
            const int c0 = m.cellRow[i], c1 = m.cellRow[i + 1] - 1;
            double *__restrict ai = &wk.a[i * MaxCoords];
            double *__restrict Ai = &m.A[i * stride];
            const double *__restrict Jq = &imp.Jq[i * jstride], *__restrict Jp = &imp.Jp[i * jstride];
            const double qpi = qp[i];
            double own = 0;
            for (int c = c0; c < c1; c++) {
                const int j = m.cell[c][1];
                const double jq = Jq[j], jp = Jp[j];
                const double v = (m.cellPattern[c] & PatternTree ? ai[j] : 0.0) - h * (h * jq + jp);
                ai[j] = v;
                Ai[j] = v;
                own += jq * qp[j];
                b[j] += h * jq * qpi;
            }
            const double jq = Jq[i], v = ai[i] - h * (h * jq + Jp[i]);
            ai[i] = v;
            Ai[i] = v;
            own += jq * qpi;
            b[i] += h * own;
        }
        return true;
    }
    // A row's own term is summed apart, so that B's row is not written back once per cell.
    for (int i = 0; i < m.n; i++) {
        double own = 0;
        double *ai = &wk.a[i * MaxCoords];
        double *Ai = &m.A[i * m.stride];
        const double *Jq = &imp.Jq[i * imp.stride], *Jp = &imp.Jp[i * imp.stride];
        const double qpi = wk.qp[i];
        for (int c = m.cellRow[i]; c < m.cellRow[i + 1]; c++) {
            const unsigned char p = m.cellPattern[c];
            const int j = m.cell[c][1];
            if (p != 0) {
                const double jq = Jq[j];
                if (formA) {
                    if (!(p & PatternTree))
                        ai[j] = 0;
                    ai[j] -= h * (h * jq + Jp[j]);
                }
                own += jq * wk.qp[j];
                if (i != j)
                    wk.b[j] += h * jq * qpi;
            }
            if (store)
                Ai[j] = ai[j];
        }
        if (m.cellRow[i] < m.cellRow[i + 1])
            wk.b[i] += h * own;
    }
    return store;
}

} // namespace

namespace {

// A non-finite acceleration in row bad: told once per instance.
int reportBad(const Model &m, Work &wk, int bad)
{
    if (!wk.reported) {
        wk.reported = true;
        LogErrF(EC_Sim, "%s the body equations of '%s' give a non-finite acceleration in row %d", m.heading, m.name,
                bad);
    }
    return -1;
}

// Where the step assembles A and B. The dense kernel with the leading lower store forms A in the
// record, where it is solved from: the rows write every cell of the tree, the others are zeros.
// True when it does.
bool assemblyTarget(const Model &m, Work &wk)
{
    if (wk.clearedFor != &m) {
        // Cells outside the pattern are never assembled and must read 0 (fill-in, the store).
        memset(wk.a, 0, sizeof wk.a);
        memset(wk.fac, 0, sizeof wk.fac);
        wk.clearedFor = &m;
    }
    const bool inPlace = m.inPlace && wk.implicit == nullptr && !wk.rhsOnly;
    if (inPlace) {
        wk.rows = m.A;
        wk.rowStride = m.stride;
        wk.rhs = m.B;
        for (int c = 0; c < m.nClear; c++)
            m.A[m.clearCell[c]] = 0;
    } else {
        wk.rows = wk.a;
        wk.rowStride = MaxCoords;
        wk.rhs = wk.b;
    }
    return inPlace;
}

// The backward pass: children after parents, so that going backwards a frame's subtree is complete
// when it is reached; its rows of A and B, then its composite body and net wrench carried into its
// parent's.
template <bool General> void gatherSubtrees(const Model &m, Work &wk, Composite comp[], Wrench net[], double gen[])
{
    for (int i = 0; i < m.n; i++)
        gen[i] = 0;
    ownBodies(m, wk, comp, net);
    applyLoads<General>(m, wk, net, gen);
    for (int i = m.nFrames - 1; i >= 0; i--) {
        const int p = m.frame[i].parent;
        if (m.bare[i])
            continue; // nothing of its own to carry into its parent
        if (m.shape[i] == ShapeRiding &&
            allZero(reinterpret_cast<const double *>(&comp[i]), sizeof(Composite) / sizeof(double)) &&
            allZero(reinterpret_cast<const double *>(&net[i]), sizeof(Wrench) / sizeof(double)))
            continue; // a frame riding on its parent without bodies and loads of its own
        rowsOf<General>(m, wk, i, comp[i], net[i], gen);
        if (p == Ground)
            continue;
        const double *dd = wk.f[i].r;
        if (!wk.rhsOnly) // the composite bodies serve A alone
            shiftInto<General>(comp[p], comp[i], dd);
        double dxF[3];
        cross(dd, net[i].F, dxF);
        for (int k = 0; k < 3; k++) {
            net[p].F[k] += net[i].F[k];
            net[p].T[k] += net[i].T[k] + dxF[k];
        }
    }
}

// The cells zero by geometry, not by the tree.
void forceZeros(const Model &m, Work &wk, bool inPlace)
{
    if (inPlace)
        for (int c = 0; c < m.nZeroCells; c++)
            m.A[m.zeroCell[c]] = 0;
    else
        for (int z = 0; z < m.nZeros; z++)
            wk.rows[m.zero[z][0] * wk.rowStride + m.zero[z][1]] = 0;
}

// The cells the store rule names; everything else in the record keeps what it held. The leading
// lower block goes row by row: its cells outside the pattern are zeros of the scratch. Stored: the
// implicit terms have stored them already.
void storeA(const Model &m, const Work &wk, bool inPlace, bool byCell, bool stored)
{
    if (inPlace) {
        // formed where it is stored
    } else if (!byCell) {
        for (int i = 0; i < m.n; i++) {
            double *__restrict dst = &m.A[i * m.stride];
            const double *__restrict src = &wk.a[i * MaxCoords];
            for (int j = 0; j <= i; j++)
                dst[j] = src[j];
        }
    } else if (!stored) {
        for (int c = 0; c < m.nCells; c++) {
            const int i = m.cell[c][0], j = m.cell[c][1];
            m.A[i * m.stride + j] = wk.a[i * MaxCoords + j];
        }
    }
}

// B into the record and the accelerations solved from A and B (A is symmetric: the LU reads its
// lower triangle for both).
void solveSystem(const Model &m, Work &wk, bool inPlace)
{
    const int n = m.n;
    if (inPlace)
        memcpy(wk.qpp, m.B, n * sizeof(double));
    else
        for (int i = 0; i < n; i++)
            m.B[i] = wk.qpp[i] = wk.b[i];
    if (inPlace)
        denseLDLt(m, wk, m.A, wk.qpp, m.stride);
    else if (m.solver == Solver::CroutLU)
        croutLU(m, wk, wk.a, wk.qpp, true);
    else
        solve(m, wk, wk.a, wk.qpp);
}

// The accelerations into the coordinates' records; the first row whose acceleration is not finite,
// or -1.
int putAccelerations(const Model &m, const Work &wk)
{
    // x - x is 0 for every finite x and NaN otherwise: one test for all rows, the row only then.
    double finite = 0;
    for (int i = 0; i < m.n; i++) {
        *m.coord[i].qpp = wk.qpp[i];
        finite += wk.qpp[i] - wk.qpp[i];
    }
    int bad = -1;
    for (int i = 0; finite != 0 && i < m.n && bad < 0; i++)
        if (!std::isfinite(wk.qpp[i]))
            bad = i;
    return bad;
}

// Every frame's acceleration and angular acceleration down the tree, into its outputs.
void frameAccelerations(const Model &m, const Work &wk, double acc[][3], double alpha[][3])
{
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        const FrameState &f = wk.f[i];
        put3(acc[i], f.ao);
        put3(alpha[i], f.alo);
        if (d.parent != Ground) {
            const FrameState &P = wk.f[d.parent];
            double dal[3], dalxr[3];
            for (int k = 0; k < 3; k++)
                dal[k] = alpha[d.parent][k] - P.alo[k];
            cross(dal, f.r, dalxr);
            for (int k = 0; k < 3; k++) {
                acc[i][k] += acc[d.parent][k] - P.ao[k] + dalxr[k];
                alpha[i][k] += dal[k];
            }
        }
        if (m.shape[i] == ShapeFreeRoot) {
            // Unit translations: from the root's zero, the products with ones and zeros leave 0 + qpp.
            for (int k = 0; k < 3; k++)
                acc[i][k] += wk.qpp[d.coord[k]];
            for (int j = 5; j >= 3; j--)
                for (int k = 0; k < 3; k++)
                    alpha[i][k] += f.W[j][k] * wk.qpp[d.coord[j]];
            put3(d.out.a_0, acc[i]);
            put3(d.out.alpha_0, alpha[i]);
            continue;
        }
        if (m.shape[i] == ShapeOnFreeRoot || m.shape[i] == ShapeCarrier) { // one own coordinate
            const double qpp = wk.qpp[d.coord[0]];
            for (int k = 0; k < 3; k++) {
                acc[i][k] += f.Vo[0][k] * qpp;
                alpha[i][k] += f.W[0][k] * qpp;
            }
            put3(d.out.a_0, acc[i]);
            put3(d.out.alpha_0, alpha[i]);
            continue;
        }
        const bool rev = m.reversed[i];
        for (int jj = 0; jj < d.nOwn; jj++) {
            const int j = summed(d, rev, jj);
            const double qpp = wk.qpp[d.coord[j]];
            for (int k = 0; k < 3; k++) {
                acc[i][k] += f.Vo[j][k] * qpp;
                alpha[i][k] += f.W[j][k] * qpp;
            }
        }
        put3(d.out.a_0, acc[i]);
        put3(d.out.alpha_0, alpha[i]);
    }
}

// The named points' accelerations from their frames'.
void pointAccelerations(const Model &m, const Work &wk, const double acc[][3], const double alpha[][3])
{
    for (int i = 0; i < m.nPoints; i++) {
        const PointDef &p = m.point[i];
        if (p.acc == nullptr)
            continue;
        const FrameState &f = wk.f[p.frame];
        double r[3], axr[3], wxr[3], wxwxr[3];
        pointArm(f, p.offset, r);
        cross(alpha[p.frame], r, axr);
        cross(f.w, r, wxr);
        cross(f.w, wxr, wxwxr);
        for (int k = 0; k < 3; k++)
            p.acc[k] = acc[p.frame][k] + axr[k] + wxwxr[k];
    }
}

} // namespace

int dynamics(const Model &m, Work &wk, const Implicit &imp)
{
    wk.implicit = &imp;
    const int rc = dynamics(m, wk);
    wk.implicit = nullptr;
    return rc;
}

int dynamics(const Model &m, Work &wk)
{
    const bool inPlace = assemblyTarget(m, wk);
    Composite comp[MaxFrames];
    Wrench net[MaxFrames];
    double gen[MaxCoords];
    if (m.generalOnly)
        gatherSubtrees<true>(m, wk, comp, net, gen);
    else
        gatherSubtrees<false>(m, wk, comp, net, gen);
    forceZeros(m, wk, inPlace);
    const bool byCell = m.store != Store::LeadingLower;
    const bool stored = wk.implicit != nullptr && addImplicit(m, wk, *wk.implicit, byCell);
    if (wk.rhsOnly) {
        for (int i = 0; i < m.n; i++)
            m.B[i] = wk.b[i];
        return 0;
    }
    storeA(m, wk, inPlace, byCell, stored);
    solveSystem(m, wk, inPlace);
    const int bad = putAccelerations(m, wk);
    if (m.anyAcc) {
        double acc[MaxFrames][3], alpha[MaxFrames][3];
        frameAccelerations(m, wk, acc, alpha);
        pointAccelerations(m, wk, acc, alpha);
    }
    return bad < 0 ? 0 : reportBad(m, wk, bad);
}

} // namespace vq::mbt
