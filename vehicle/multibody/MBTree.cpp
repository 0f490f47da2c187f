// MBTree.cpp — the general multibody evaluator: a forward pass over the frame tree for poses,
// velocities, partial velocities and the accelerations left at zero coordinate accelerations; a
// backward pass gathering each subtree's mass (composite bodies) and net wrench at its origin, from
// which A and B follow row by row; the store by the table's rule; the factorisation over the fill
// pattern in the table's order; the accelerations of every coordinate and frame.
#include "MBTree.h"

#include "DenseLDLt.h"

#include "Log.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace vq::mbt {

namespace {

using std::cos;
using std::sin;

template <class T> inline void cross(const T a[3], const T b[3], T out[3])
{
    const T x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

template <class T> inline T dot(const T a[3], const T b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

template <class T> inline void mulMV(const T M[3][3], const T v[3], T out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = M[i][0] * v[0] + M[i][1] * v[1] + M[i][2] * v[2];
}

template <class T> inline void mulMM(const T A[3][3], const T B[3][3], T out[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
}

template <class T> inline void set3(T dst[3], const double *src)
{
    for (int k = 0; k < 3; k++)
        dst[k] = T(src != nullptr ? src[k] : 0.0);
}

void fail(Model &m, const char *fmt, const char *what, int value)
{
    if (m.error[0] == 0)
        snprintf(m.error, sizeof m.error, fmt, what, value);
}

// Relative motion of a frame against its parent, parent axes.
template <class T> struct Relative {
    T s[3];              // origin
    T R[3][3];           // axes
    int nOwn;
    T d[MaxOwn][3], e[MaxOwn][3];   // own partial velocities and angular velocities
    T vp[3], wp[3];      // prescribed velocity and angular velocity (no coordinate)
    T bt[3], br[3];      // remaining accelerations
};

// R := R * Rk(angle): only the two columns other than the axis change.
template <class T> void turnAbout(T R[3][3], int axis, T c, T s)
{
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    for (int r = 0; r < 3; r++) {
        const T a = R[r][i], b = R[r][j];
        R[r][i] = c * a + s * b;
        R[r][j] = c * b - s * a;
    }
}

template <class T> void identity(T R[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[i][j] = T(i == j ? 1.0 : 0.0);
}

template <class T> void relGeneral(const FrameDef &d, const T *q, const T *qp, Relative<T> &rel)
{
    const int nt = d.nTrans;
    T t[3] = {T(0.0), T(0.0), T(0.0)};
    if (nt == 3) {
        for (int k = 0; k < 3; k++)
            t[k] = q[d.coord[k]];
    } else if (nt == 1) {
        for (int k = 0; k < 3; k++)
            t[k] = T(d.transAxis[k]) * q[d.coord[0]];
    }
    identity(rel.R);
    T wrel[3] = {T(0.0), T(0.0), T(0.0)}, br[3] = {T(0.0), T(0.0), T(0.0)};
    for (int m = 0; m < d.nRot; m++) {
        const int ax = d.rotAxis[m];
        T *e = rel.e[nt + m];
        for (int k = 0; k < 3; k++)
            e[k] = rel.R[k][ax];   // the axis turned by the rotations before it
        const T rate = qp[d.coord[nt + m]];
        T de[3];
        cross(wrel, e, de);        // its rate of change, times this rate
        for (int k = 0; k < 3; k++) {
            br[k] += de[k] * rate;
            wrel[k] += e[k] * rate;
        }
        const T a = q[d.coord[nt + m]];
        turnAbout(rel.R, ax, cos(a), sin(a));
    }
    T rv[3] = {T(0.0), T(0.0), T(0.0)};   // -R c
    if (d.childOffset != nullptr) {
        T c[3];
        set3(c, d.childOffset);
        mulMV(rel.R, c, rv);
        for (T &x : rv)
            x = -x;
    }
    for (int k = 0; k < 3; k++) {
        rel.s[k] = (d.jointPos != nullptr ? T(d.jointPos[k]) : T(0.0)) + t[k] + rv[k];
        rel.vp[k] = rel.wp[k] = T(0.0);
        rel.br[k] = br[k];
    }
    for (int j = 0; j < nt; j++)
        for (int k = 0; k < 3; k++) {
            rel.d[j][k] = nt == 3 ? T(j == k ? 1.0 : 0.0) : T(d.transAxis[k]);
            rel.e[j][k] = T(0.0);
        }
    for (int m = 0; m < d.nRot; m++)
        cross(rel.e[nt + m], rv, rel.d[nt + m]);
    T bxr[3], wxr[3], wxwxr[3];
    cross(br, rv, bxr);
    cross(wrel, rv, wxr);
    cross(wrel, wxr, wxwxr);
    for (int k = 0; k < 3; k++)
        rel.bt[k] = bxr[k] + wxwxr[k];
    rel.nOwn = nt + d.nRot;
}

template <class T> void relCarrier(const FrameDef &d, Relative<T> &rel)
{
    const CarrierIn &c = d.carrier;
    for (int k = 0; k < 3; k++) {
        rel.s[k] = T(c.design[k] + c.disp[k]);
        rel.d[0][k] = T(c.trnDir[k]);
        rel.e[0][k] = T(c.rotDir[k]);
        rel.bt[k] = T(c.trnAcc != nullptr ? c.trnAcc[k] : 0.0);
        rel.br[k] = T(c.rotAcc != nullptr ? c.rotAcc[k] : 0.0);
        rel.vp[k] = rel.wp[k] = T(0.0);
        for (int j = 0; j < 3; j++)
            rel.R[k][j] = T(c.R[k][j]);
    }
    rel.nOwn = 1;
}

template <class T> void relFixed(const FrameDef &d, Relative<T> &rel)
{
    set3(rel.s, d.jointPos);
    for (int k = 0; k < 3; k++) {
        rel.bt[k] = rel.br[k] = rel.vp[k] = rel.wp[k] = T(0.0);
        for (int j = 0; j < 3; j++)
            rel.R[k][j] = T(d.fixedR != nullptr ? d.fixedR[k][j] : k == j ? 1.0 : 0.0);
    }
    rel.nOwn = 0;
}

template <class T> void relPrescribed(const FrameDef &d, Relative<T> &rel)
{
    const PrescribedIn &p = d.pres;
    set3(rel.s, p.s);
    set3(rel.vp, p.v);
    set3(rel.wp, p.w);
    set3(rel.bt, p.a);
    set3(rel.br, p.alpha);
    for (int k = 0; k < 3; k++)
        for (int j = 0; j < 3; j++)
            rel.R[k][j] = T(p.R != nullptr ? p.R[k][j] : k == j ? 1.0 : 0.0);
    rel.nOwn = 0;
}

template <class T> inline __attribute__((always_inline)) void relativeOf(const FrameDef &d, const T *q, const T *qp, Relative<T> &rel)
{
    switch (d.kind) {
    case JointKind::General: relGeneral(d, q, qp, rel); break;
    case JointKind::Carrier: relCarrier(d, rel); break;
    case JointKind::Prescribed: relPrescribed(d, rel); break;
    case JointKind::Fixed: relFixed(d, rel); break;
    }
}

template <class T> inline __attribute__((always_inline)) void compose(const FrameDef &d, const T *qp, const Relative<T> &rel, const FrameStateT<T> *p,
                                FrameStateT<T> &f)
{
    T vrel[3], wrel[3];
    for (int k = 0; k < 3; k++) {
        vrel[k] = rel.vp[k];
        wrel[k] = rel.wp[k];
    }
    if (p == nullptr) {   // on the fixed reference
        for (int k = 0; k < 3; k++) {
            f.r[k] = f.o[k] = rel.s[k];
            for (int j = 0; j < 3; j++)
                f.R[k][j] = rel.R[k][j];
        }
        for (int j = 0; j < rel.nOwn; j++) {
            const T rate = qp[d.coord[j]];
            for (int k = 0; k < 3; k++) {
                f.Vo[j][k] = rel.d[j][k];
                f.W[j][k] = rel.e[j][k];
                vrel[k] += rel.d[j][k] * rate;
                wrel[k] += rel.e[j][k] * rate;
            }
        }
        for (int k = 0; k < 3; k++) {
            f.v[k] = vrel[k];
            f.w[k] = wrel[k];
            f.ao[k] = rel.bt[k];
            f.alo[k] = rel.br[k];
        }
        return;
    }
    T *r = f.r;
    mulMV(p->R, rel.s, r);
    mulMM(p->R, rel.R, f.R);
    T v0[3] = {T(0.0), T(0.0), T(0.0)}, w0[3] = {T(0.0), T(0.0), T(0.0)};
    if (d.kind == JointKind::Prescribed) {   // only a prescribed joint moves without coordinates
        mulMV(p->R, vrel, v0);
        mulMV(p->R, wrel, w0);
    }
    for (int k = 0; k < 3; k++) {
        vrel[k] = v0[k];
        wrel[k] = w0[k];
    }
    for (int j = 0; j < rel.nOwn; j++) {
        mulMV(p->R, rel.d[j], f.Vo[j]);
        mulMV(p->R, rel.e[j], f.W[j]);
        const T rate = qp[d.coord[j]];
        for (int k = 0; k < 3; k++) {
            vrel[k] += f.Vo[j][k] * rate;
            wrel[k] += f.W[j][k] * rate;
        }
    }
    T wxr[3], wxwxr[3], wxvrel[3], wxwrel[3], alxr[3], Rbt[3], Rbr[3];
    cross(p->w, r, wxr);
    cross(p->w, wxr, wxwxr);
    cross(p->w, vrel, wxvrel);
    cross(p->w, wrel, wxwrel);
    cross(p->alo, r, alxr);
    mulMV(p->R, rel.bt, Rbt);
    mulMV(p->R, rel.br, Rbr);
    for (int k = 0; k < 3; k++) {
        f.o[k] = p->o[k] + r[k];
        f.v[k] = p->v[k] + wxr[k] + vrel[k];
        f.w[k] = p->w[k] + wrel[k];
        f.ao[k] = p->ao[k] + alxr[k] + wxwxr[k] + T(2.0) * wxvrel[k] + Rbt[k];
        f.alo[k] = p->alo[k] + wxwrel[k] + Rbr[k];
    }
}

// A point's arm from its frame's origin, in the fixed reference's axes.
inline void pointArm(const FrameState &f, const double *offset, double r[3])
{
    double c[3];
    set3(c, offset);
    mulMV(f.R, c, r);
}

inline void put3(double *dst, const double src[3])
{
    if (dst != nullptr) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// Mass of a subtree about a point, in Fr0 axes.
struct Composite {
    double M;
    double S[3];
    double J[3][3];
};

struct Wrench {
    double F[3], T[3];
};

void shiftInto(Composite &dst, const Composite &src, const double d[3])
{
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

// A frame's own masses about its origin in its axes, summed in the table's order.
struct Own {
    double M, W, S[3], WS[3], J[3][3];
    bool inertia;   // a body in A, even one without mass
};

void ownOf(const Model &m, int f, Own &o)
{
    o = Own{};
    for (int q = m.massStart[f]; q < m.massStart[f + 1]; q++) {
        const MassDef &md = m.mass[m.massList[q]];
        const tBdy *b = md.body;
        // Most load and trim-load sums are empty most of the time (no inertia without a diagonal).
        if (b->mass == 0 && b->weight == 0 && b->I[0][0] == 0 && b->I[1][1] == 0 && b->I[2][2] == 0)
            continue;
        if (md.flags & MassWeighted) {
            const double wt = (md.flags & MassWeightOfMass) ? -Gravity * b->mass : b->weight;
            o.W += wt;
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
        o.inertia = true;
        const double zero[3] = {0, 0, 0};
        const double *c = md.pos != nullptr ? md.pos : zero;
        const double cc = dot(c, c);
        for (int a = 0; a < 3; a++) {
            o.S[a] += mass * c[a];
            for (int k = 0; k < 3; k++)
                o.J[a][k] += I[a][k] + mass * ((a == k ? cc : 0.0) - c[a] * c[k]);
        }
    }
}

void ownBodies(const Model &m, const Work &wk, Composite comp[], Wrench net[])
{
    for (int f = 0; f < m.nFrames; f++) {
        const FrameState &fs = wk.f[f];
        Own o;
        ownOf(m, f, o);
        Composite &cp = comp[f];
        Wrench &w = net[f];
        cp = Composite{};
        w = Wrench{};
        if (o.M == 0 && o.W == 0 && !o.inertia)
            continue;
        cp.M = o.M;
        mulMV(fs.R, o.S, cp.S);
        double RJ[3][3];
        mulMM(fs.R, o.J, RJ);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                cp.J[i][j] = RJ[i][0] * fs.R[j][0] + RJ[i][1] * fs.R[j][1] + RJ[i][2] * fs.R[j][2];
        double ws0[3];
        mulMV(fs.R, o.WS, ws0);
        w.F[2] = o.W;
        w.T[0] = ws0[1];
        w.T[1] = -ws0[0];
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

void addForce(const Work &wk, Wrench &w, int frame, const double *point, const double F[3], double s)
{
    for (int k = 0; k < 3; k++)
        w.F[k] += s * F[k];
    if (point != nullptr) {
        double r[3], rxF[3];
        mulMV(wk.f[frame].R, point, r);
        cross(r, F, rxF);
        for (int k = 0; k < 3; k++)
            w.T[k] += s * rxF[k];
    }
}

void applyLoads(const Model &m, const Work &wk, Wrench net[], double gen[])
{
    for (int i = 0; i < m.nLoads; i++) {
        const LoadDef &l = m.load[i];
        double v[3];
        for (int k = 0; k < 3; k++)
            v[k] = l.comp[k] != nullptr ? *l.comp[k] : 0.0;
        if (l.kind == LoadKind::GenForce) {
            gen[l.coord] += l.sign * v[0];
            continue;
        }
        if (v[0] == 0 && v[1] == 0 && v[2] == 0)
            continue;   // most loads are idle most of the time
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
        const bool pair = l.kind == LoadKind::ForcePair || l.kind == LoadKind::TorquePair;
        if (l.kind == LoadKind::Torque || l.kind == LoadKind::TorquePair) {
            for (int k = 0; k < 3; k++)
                net[l.frame].T[k] += v0[k];
            if (pair && l.react != Ground)
                for (int k = 0; k < 3; k++)
                    net[l.react].T[k] -= v0[k];
            continue;
        }
        addForce(wk, net[l.frame], l.frame, l.point, v0, 1.0);
        if (pair && l.react != Ground)
            addForce(wk, net[l.react], l.react, l.reactPoint, v0, -1.0);
    }
}

inline double &cellOf(double *a, int i, int j)
{
    return i >= j ? a[i * MaxCoords + j] : a[j * MaxCoords + i];
}

inline double cellOf(const double *a, int i, int j)
{
    return i >= j ? a[i * MaxCoords + j] : a[j * MaxCoords + i];
}

// A's rows and B of a frame's own coordinates, from its complete subtree.
void rowsOf(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    const FrameDef &d = m.frame[i];
    const FrameState &f = wk.f[i];
    for (int jr = 0; jr < d.nOwn; jr++) {
        const int r = d.coord[jr];
        wk.b[r] = dot(f.Vo[jr], w.F) + dot(f.W[jr], w.T) + gen[r];
        if (wk.rhsOnly)
            continue;
        double fr[3], tr[3];
        inertiaOfMotion(c, f.W[jr], f.Vo[jr], fr, tr);
        for (int js = 0; js <= jr; js++)
            cellOf(wk.a, r, d.coord[js]) = dot(f.Vo[js], fr) + dot(f.W[js], tr);
        for (int cur = i; m.frame[cur].parent != Ground;) {
            double rxf[3];
            cross(wk.f[cur].r, fr, rxf);
            for (int k = 0; k < 3; k++)
                tr[k] += rxf[k];
            const int p = m.frame[cur].parent;
            const FrameDef &P = m.frame[p];
            const FrameState &Ps = wk.f[p];
            for (int js = 0; js < P.nOwn; js++)
                cellOf(wk.a, r, P.coord[js]) = dot(Ps.Vo[js], fr) + dot(Ps.W[js], tr);
            cur = p;
        }
    }
}

void ldlt(const Model &m, Work &wk, const double *a, double *b)
{
    const int n = m.n;
    double *L = wk.fac;
    double v[MaxCoords];
    for (int k = 0; k < n; k++)
        v[k] = 0;
    for (int k = 0; k < n; k++) {
        const int rk = m.order[k];
        double *Lk = &L[k * MaxCoords];
        double dk = cellOf(a, rk, rk);
        for (int p = m.rowStart[k]; p < m.rowStart[k + 1]; p++) {
            const int j = m.rowCols[p];
            double x = cellOf(a, rk, m.order[j]);
            const double *Lj = &L[j * MaxCoords];
            for (int t = m.dotStart[p]; t < m.dotStart[p + 1]; t++)
                x -= Lj[m.dotCols[t]] * v[m.dotCols[t]];
            v[j] = x;                    // L[k][j] d_j
            Lk[j] = x * wk.inv[j];
            dk -= Lk[j] * x;
        }
        for (int p = m.rowStart[k]; p < m.rowStart[k + 1]; p++)
            v[m.rowCols[p]] = 0;
        wk.d[k] = dk;
        if (!(m.divideLastPivot && k == n - 1))
            wk.inv[k] = 1.0 / dk;
    }
    double y[MaxCoords];
    for (int k = 0; k < n; k++) {
        double x = b[m.order[k]];
        const double *Lk = &L[k * MaxCoords];
        for (int p = m.rowStart[k]; p < m.rowStart[k + 1]; p++)
            x -= Lk[m.rowCols[p]] * y[m.rowCols[p]];
        y[k] = x;
    }
    for (int k = n - 1; k >= 0; k--) {
        double x = m.divideLastPivot && k == n - 1 ? y[k] / wk.d[k] : y[k] * wk.inv[k];
        for (int p = m.colStart[k]; p < m.colStart[k + 1]; p++) {
            const int i = m.colRows[p];
            x -= L[i * MaxCoords + k] * y[i];
        }
        y[k] = x;
    }
    for (int k = 0; k < n; k++)
        b[m.order[k]] = y[k];
}

// The dense kernel in natural order; the pivots are kept for the caller.
void denseLDLt(const Model &m, Work &wk, const double *src, double *b)
{
    mbdense::ldlt<MaxCoords>(m.n, src, MaxCoords, wk.fac, b, wk.inv);
    for (int k = 0; k < m.n; k++)
        wk.d[k] = wk.fac[k * MaxCoords + k];
}

// Crout: L lower with its diagonal, U unit upper, both on the fill pattern.
// The steps follow the tape finalize() wrote: per pivot the diagonal, L's column, U's row, each
// cell's products over the columns its two rows share, ascending. A symmetric a may hold its lower
// triangle alone.
void croutLU(const Model &m, Work &wk, const double *a, double *b, bool symmetric)
{
    const int n = m.n;
    const bool divideLast = m.divideLastPivot;
    double *F = wk.fac;   // L in the lower triangle with the diagonal, U above it
    const Model::LuStep *step = m.luStep;
    const short(*prod)[2] = m.luProd;
    int t = 0;
    for (int k = 0; k < n; k++) {
        int c = m.luStart[k];
        {
            const Model::LuStep &s = step[c++];
            double x = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                x -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = x;
            if (!(divideLast && k == n - 1))
                wk.inv[k] = 1.0 / x;
        }
        for (const int up = m.luUp[k]; c < up; c++) {
            const Model::LuStep &s = step[c];
            double y = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                y -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = y;
        }
        const double ik = wk.inv[k];
        for (const int end = m.luStart[k + 1]; c < end; c++) {
            const Model::LuStep &s = step[c];
            double y = a[symmetric ? s.srcLower : s.src];
            for (; t < s.prodEnd; t++)
                y -= F[prod[t][0]] * F[prod[t][1]];
            F[s.dst] = y * ik;
        }
    }
    double y[MaxCoords];
    for (int k = 0, p = 0; k < n; k++) {
        double x = b[m.order[k]];
        for (const int end = m.rowStart[k + 1]; p < end; p++)
            x -= F[m.luRow[p][0]] * y[m.luRow[p][1]];
        y[k] = divideLast && k == n - 1 ? x / F[k * MaxCoords + k] : x * wk.inv[k];
    }
    for (int k = n - 1; k >= 0; k--) {
        double x = y[k];
        for (int p = m.upStart[k]; p < m.upStart[k + 1]; p++)
            x -= F[m.luUpRow[p][0]] * y[m.luUpRow[p][1]];
        y[k] = x;
    }
    for (int k = 0; k < n; k++)
        b[m.order[k]] = y[k];
}

} // namespace

// ---- builders ------------------------------------------------------------------------------------

int addFrame(Model &m, const FrameDef &f)
{
    if (m.nFrames >= MaxFrames) {
        fail(m, "frames past the capacity of %s%d", "", MaxFrames);
        return -1;
    }
    m.frame[m.nFrames] = f;
    return m.nFrames++;
}

void addCoord(Model &m, int row, const Coord &c)
{
    if (row < 0 || row >= MaxCoords) {
        fail(m, "coordinate rows past the capacity of %s%d", "", MaxCoords);
        return;
    }
    m.coord[row] = c;
    if (row + 1 > m.n)
        m.n = row + 1;
}

void addMass(Model &m, const MassDef &d)
{
    if (m.nMasses >= MaxMasses) {
        fail(m, "masses past the capacity of %s%d", "", MaxMasses);
        return;
    }
    m.mass[m.nMasses++] = d;
}

void addMass(Model &m, int frame, const tBdy *body, const double *pos)
{
    MassDef d;
    d.frame = frame;
    d.body = body;
    d.pos = pos;
    d.weightPos = pos;
    addMass(m, d);
}

void addLoad(Model &m, const LoadDef &l)
{
    if (m.nLoads >= MaxLoads) {
        fail(m, "loads past the capacity of %s%d", "", MaxLoads);
        return;
    }
    m.load[m.nLoads++] = l;
}

void addZero(Model &m, int row, int col)
{
    if (m.nZeros >= MaxZeros) {
        fail(m, "zero cells past the capacity of %s%d", "", MaxZeros);
        return;
    }
    m.zero[m.nZeros][0] = row > col ? row : col;
    m.zero[m.nZeros][1] = row > col ? col : row;
    m.nZeros++;
}

int addPoint(Model &m, const PointDef &p)
{
    if (m.nPoints >= MaxPoints) {
        fail(m, "points past the capacity of %s%d", "", MaxPoints);
        return -1;
    }
    m.point[m.nPoints] = p;
    return m.nPoints++;
}

void addSpring(Model &m, const SpringDef &sp)
{
    if (m.nSprings >= MaxSprings) {
        fail(m, "springs past the capacity of %s%d", "", MaxSprings);
        return;
    }
    m.spring[m.nSprings++] = sp;
}

int findPoint(const Model &m, const char *name)
{
    for (int i = 0; name != nullptr && i < m.nPoints; i++)
        if (strcmp(m.point[i].name, name) == 0)
            return i;
    return -1;
}

void setOrder(Model &m, const int *order, int n)
{
    if (n > MaxCoords) {
        fail(m, "an order past the capacity of %s%d", "", MaxCoords);
        return;
    }
    for (int k = 0; k < n; k++)
        m.order[k] = order[k];
    m.orderSet = true;
}

LoadDef forceOf(int frame, const double *point, int axes, const double *x, const double *y, const double *z)
{
    LoadDef l;
    l.frame = frame;
    l.point = point;
    l.axes = axes;
    l.comp[0] = x;
    l.comp[1] = y;
    l.comp[2] = z;
    return l;
}

LoadDef forceAt(int frame, const double *point, int axes, const double *vec, double sign)
{
    LoadDef l = forceOf(frame, point, axes, vec, vec + 1, vec + 2);
    l.sign = sign;
    return l;
}

LoadDef torqueOf(int frame, int axes, const double *x, const double *y, const double *z)
{
    LoadDef l = forceOf(frame, nullptr, axes, x, y, z);
    l.kind = LoadKind::Torque;
    return l;
}

LoadDef torqueOn(int frame, int axes, const double *vec, double sign)
{
    LoadDef l = torqueOf(frame, axes, vec, vec + 1, vec + 2);
    l.sign = sign;
    return l;
}

LoadDef genForce(int row, const double *value, double sign)
{
    LoadDef l;
    l.kind = LoadKind::GenForce;
    l.coord = row;
    l.comp[0] = value;
    l.sign = sign;
    return l;
}

LoadDef forcePair(int frame, const double *point, int react, const double *reactPoint, int axes,
                  const double *const comp[3], double sign)
{
    LoadDef l = forceOf(frame, point, axes, comp[0], comp[1], comp[2]);
    l.kind = LoadKind::ForcePair;
    l.react = react;
    l.reactPoint = reactPoint;
    l.sign = sign;
    return l;
}

LoadDef torquePair(int frame, int react, int axes, const double *const comp[3], double sign)
{
    LoadDef l = torqueOf(frame, axes, comp[0], comp[1], comp[2]);
    l.kind = LoadKind::TorquePair;
    l.react = react;
    l.sign = sign;
    return l;
}

// ---- finalize ------------------------------------------------------------------------------------

namespace {

bool checkTable(Model &m)
{
    if (m.error[0] != 0)
        return false;
    if (m.A == nullptr || m.B == nullptr || m.n > m.stride) {
        snprintf(m.error, sizeof m.error, "%d coordinates need A and B with a row stride of at least %d", m.n, m.n);
        return false;
    }
    int used[MaxCoords] = {};
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &f = m.frame[i];
        if (f.parent != Ground && (f.parent < 0 || f.parent >= i)) {
            snprintf(m.error, sizeof m.error, "frame %d comes before its parent %d", i, f.parent);
            return false;
        }
        const int nOwn = f.kind == JointKind::General ? f.nTrans + f.nRot : f.kind == JointKind::Carrier ? 1 : 0;
        if (nOwn != f.nOwn || nOwn > MaxOwn || (f.kind == JointKind::General && f.nTrans != 0 && f.nTrans != 1 &&
                                                f.nTrans != 3) || f.nRot > 3) {
            snprintf(m.error, sizeof m.error, "frame %d: its joint does not match its %d coordinates", i, f.nOwn);
            return false;
        }
        if (f.kind == JointKind::Carrier && (f.carrier.design == nullptr || f.carrier.disp == nullptr ||
                                             f.carrier.R == nullptr || f.carrier.trnDir == nullptr ||
                                             f.carrier.rotDir == nullptr)) {
            snprintf(m.error, sizeof m.error, "frame %d: a carrier without its joint inputs", i);
            return false;
        }
        for (int j = 0; j < f.nOwn; j++) {
            const int r = f.coord[j];
            if (r < 0 || r >= m.n || used[r]++) {
                snprintf(m.error, sizeof m.error, "row %d used twice or out of range", r);
                return false;
            }
            m.coordFrame[r] = i;
        }
    }
    for (int r = 0; r < m.n; r++)
        if (!used[r] || m.coord[r].q == nullptr || m.coord[r].qp == nullptr || m.coord[r].qpp == nullptr) {
            snprintf(m.error, sizeof m.error, "row %d has no coordinate", r);
            return false;
        }
    for (int i = 0; i < m.nMasses; i++)
        if (m.mass[i].body == nullptr || m.mass[i].frame < 0 || m.mass[i].frame >= m.nFrames) {
            snprintf(m.error, sizeof m.error, "mass %d without its body or frame", i);
            return false;
        }
    for (int i = 0; i < m.nLoads; i++) {
        const LoadDef &l = m.load[i];
        const bool bad = l.kind == LoadKind::GenForce ? (l.coord < 0 || l.coord >= m.n)
                                                      : (l.frame < 0 || l.frame >= m.nFrames || l.axes >= m.nFrames ||
                                                         l.react >= m.nFrames);
        if (bad) {
            snprintf(m.error, sizeof m.error, "load %d on a frame or row that does not exist", i);
            return false;
        }
    }
    for (int i = 0; i < m.nPoints; i++) {
        const PointDef &p = m.point[i];
        if (p.name == nullptr || p.name[0] == 0 || p.frame < 0 || p.frame >= m.nFrames) {
            snprintf(m.error, sizeof m.error, "point %d without a name or on a frame that does not exist", i);
            return false;
        }
        if (findPoint(m, p.name) != i) {
            snprintf(m.error, sizeof m.error, "point '%.100s' named twice", p.name);
            return false;
        }
    }
    for (int i = 0; i < m.nSprings; i++) {
        const SpringDef &sp = m.spring[i];
        if (sp.frame1 < Ground || sp.frame1 >= m.nFrames || sp.frame2 < Ground || sp.frame2 >= m.nFrames ||
            sp.frame1 == sp.frame2) {
            snprintf(m.error, sizeof m.error, "spring %d between frames that do not exist", i);
            return false;
        }
    }
    if (!m.orderSet)
        for (int k = 0; k < m.n; k++)
            m.order[k] = k;
    int seen[MaxCoords] = {};
    for (int k = 0; k < m.n; k++)
        if (m.order[k] < 0 || m.order[k] >= m.n || seen[m.order[k]]++ ||
            (m.solver == Solver::DenseLDLt && m.order[k] != k)) {   // the dense kernel: natural order
            snprintf(m.error, sizeof m.error, "the solver order is no permutation of the %d rows", m.n);
            return false;
        }
    for (int z = 0; z < m.nZeros; z++)
        if (m.zero[z][0] >= m.n) {
            snprintf(m.error, sizeof m.error, "zero cell (%d, %d) outside the %d rows", m.zero[z][0], m.zero[z][1], m.n);
            return false;
        }
    return true;
}

void derive(Model &m)
{
    const int n = m.n;
    // Nearest coordinate above each row: the previous own coordinate, else the parent chain's last.
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &f = m.frame[i];
        int above = -1;
        for (int p = f.parent; p != Ground && above < 0; p = m.frame[p].parent)
            if (m.frame[p].nOwn > 0)
                above = m.frame[p].coord[m.frame[p].nOwn - 1];
        for (int j = 0; j < f.nOwn; j++) {
            m.coordParent[f.coord[j]] = j > 0 ? f.coord[j - 1] : above;
        }
    }
    memset(m.pattern, 0, sizeof m.pattern);
    for (int r = 0; r < n; r++)
        for (int c = r; c >= 0; c = m.coordParent[c]) {
            const int i = r > c ? r : c, j = r > c ? c : r;
            m.pattern[i][j] = PatternTree;
        }
    // A spring couples every coordinate that moves one of its points with every other such one.
    for (int s = 0; s < m.nSprings; s++) {
        bool moves[MaxCoords] = {};
        for (int f : {m.spring[s].frame1, m.spring[s].frame2})
            for (; f != Ground; f = m.frame[f].parent)
                for (int j = 0; j < m.frame[f].nOwn; j++)
                    moves[m.frame[f].coord[j]] = true;
        for (int i = 0; i < n; i++)
            for (int j = 0; j <= i; j++)
                if (moves[i] && moves[j])
                    m.pattern[i][j] |= PatternSpring;
    }
    // Each frame's masses, in the table's order.
    int nm = 0;
    for (int f = 0; f < m.nFrames; f++) {
        m.massStart[f] = nm;
        for (int i = 0; i < m.nMasses; i++)
            if (m.mass[i].frame == f)
                m.massList[nm++] = i;
    }
    m.massStart[m.nFrames] = nm;
    m.nCells = 0;
    for (int i = 0; i < n; i++) {
        m.cellRow[i] = m.nCells;
        for (int j = 0; j <= i; j++)
            if (m.store == Store::LeadingLower || m.pattern[i][j]) {
                m.cell[m.nCells][0] = (short)i;
                m.cell[m.nCells][1] = (short)j;
                m.cellPattern[m.nCells] = m.pattern[i][j];
                m.nCells++;
            }
    }
    m.cellRow[n] = m.nCells;
    // Symbolic elimination in the order's positions.
    for (int k = 0; k < n; k++)
        m.pos[m.order[k]] = k;
    memset(m.fill, 0, sizeof m.fill);
    for (int i = 0; i < n; i++)
        for (int j = 0; j < i; j++)
            if (m.pattern[i][j]) {
                const int a = m.pos[i], b = m.pos[j];
                m.fill[a > b ? a : b][a > b ? b : a] = 1;
            }
    for (int k = 0; k < n; k++)
        for (int i = k + 1; i < n; i++)
            if (m.fill[i][k])
                for (int j = k + 1; j < i; j++)
                    if (m.fill[j][k])
                        m.fill[i][j] = 1;
    int p = 0, q = 0;
    for (int k = 0; k < n; k++) {
        m.rowStart[k] = p;
        for (int j = 0; j < k; j++)
            if (m.fill[k][j])
                m.rowCols[p++] = (short)j;
        m.colStart[k] = q;
        for (int i = k + 1; i < n; i++)
            if (m.fill[i][k])
                m.colRows[q++] = (short)i;
    }
    m.rowStart[n] = p;
    m.colStart[n] = q;
    // U of the LU has the transposed pattern of L.
    memcpy(m.upStart, m.colStart, sizeof m.upStart);
    memcpy(m.upCols, m.colRows, sizeof m.upCols);
    // The shared columns of each factor cell's two rows, and where each column entry sits in its row.
    int t = 0;
    for (int k = 0; k < n; k++)
        for (int c = m.rowStart[k]; c < m.rowStart[k + 1]; c++) {
            const int j = m.rowCols[c];
            m.dotStart[c] = t;
            for (int pp = m.rowStart[j]; pp < m.rowStart[j + 1]; pp++)
                if (m.fill[k][m.rowCols[pp]])
                    m.dotCols[t++] = m.rowCols[pp];
        }
    m.dotStart[p] = t;
    for (int k = 0; k < n; k++)
        for (int c = m.colStart[k]; c < m.colStart[k + 1]; c++) {
            const int i = m.colRows[c];
            for (int pp = m.rowStart[i]; pp < m.rowStart[i + 1]; pp++)
                if (m.rowCols[pp] == k)
                    m.colCell[c] = pp;
        }
    // The substitutions' factor cells with the columns they multiply.
    for (int k = 0; k < n; k++) {
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            m.luRow[pp][0] = (short)(k * MaxCoords + m.rowCols[pp]);
            m.luRow[pp][1] = m.rowCols[pp];
        }
        for (int pp = m.upStart[k]; pp < m.upStart[k + 1]; pp++) {
            m.luUpRow[pp][0] = (short)(k * MaxCoords + m.upCols[pp]);
            m.luUpRow[pp][1] = m.upCols[pp];
        }
    }
    // The LU's tape, in the order croutLU() takes the cells.
    int st = 0, pr = 0;
    auto product = [&](int x, int y) {
        m.luProd[pr][0] = (short)x;
        m.luProd[pr][1] = (short)y;
        pr++;
    };
    auto step = [&](int i, int j) {
        m.luStep[st].dst = (short)(i * MaxCoords + j);
        const int oi = m.order[i], oj = m.order[j];
        m.luStep[st].src = (short)(oi * MaxCoords + oj);
        m.luStep[st].srcLower = (short)(oi > oj ? oi * MaxCoords + oj : oj * MaxCoords + oi);
        m.luStep[st].prodEnd = pr;
        st++;
    };
    for (int k = 0; k < n; k++) {
        m.luStart[k] = st;
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            const int l = m.rowCols[pp];
            product(k * MaxCoords + l, l * MaxCoords + k);
        }
        step(k, k);
        for (int c = m.colStart[k]; c < m.colStart[k + 1]; c++) {
            const int i = m.colRows[c], cc = m.colCell[c];
            for (int tt = m.dotStart[cc]; tt < m.dotStart[cc + 1]; tt++)
                product(i * MaxCoords + m.dotCols[tt], m.dotCols[tt] * MaxCoords + k);
            step(i, k);
        }
        m.luUp[k] = st;
        for (int c = m.upStart[k]; c < m.upStart[k + 1]; c++) {
            const int j = m.upCols[c], cc = m.colCell[c];
            for (int tt = m.dotStart[cc]; tt < m.dotStart[cc + 1]; tt++)
                product(k * MaxCoords + m.dotCols[tt], m.dotCols[tt] * MaxCoords + j);
            step(k, j);
        }
    }
    m.luStart[n] = st;
}

} // namespace

int finalize(Model &m)
{
    if (!checkTable(m)) {
        LogErrF(EC_Init, "Multibody table '%s': %s", m.name, m.error);
        m.final = false;
        return -1;
    }
    derive(m);
    m.anyAcc = false;
    for (int i = 0; i < m.nFrames; i++)
        m.anyAcc = m.anyAcc || m.frame[i].out.a_0 != nullptr || m.frame[i].out.alpha_0 != nullptr;
    for (int i = 0; i < m.nPoints; i++)
        m.anyAcc = m.anyAcc || m.point[i].acc != nullptr;
    m.final = true;
    return 0;
}

// ---- the passes ----------------------------------------------------------------------------------

template <class T> void framePass(const Model &m, const T *q, const T *qp, FrameStateT<T> *fs)
{
    Relative<T> rel;
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        relativeOf(d, q, qp, rel);
        compose(d, qp, rel, d.parent == Ground ? nullptr : &fs[d.parent], fs[i]);
    }
}

template void framePass<double>(const Model &, const double *, const double *, FrameStateT<double> *);
template void framePass<Dual>(const Model &, const Dual *, const Dual *, FrameStateT<Dual> *);

void kinematics(const Model &m, Work &w)
{
    for (int r = 0; r < m.n; r++) {
        w.q[r] = *m.coord[r].q;
        w.qp[r] = *m.coord[r].qp;
    }
    framePass(m, w.q, w.qp, w.f);
    for (int i = 0; i < m.nFrames; i++) {
        const FrameOut &out = m.frame[i].out;
        const FrameState &f = w.f[i];
        put3(out.t_0, f.o);
        put3(out.v_0, f.v);
        put3(out.omega_0, f.w);
        if (out.Tr2Fr0 != nullptr)
            memcpy(out.Tr2Fr0, f.R, sizeof f.R);
    }
    for (int i = 0; i < m.nPoints; i++) {
        const PointDef &p = m.point[i];
        const FrameState &f = w.f[p.frame];
        double r[3], wxr[3], x[3], v[3];
        pointArm(f, p.offset, r);
        cross(f.w, r, wxr);
        for (int k = 0; k < 3; k++) {
            x[k] = f.o[k] + r[k];
            v[k] = f.v[k] + wxr[k];
        }
        put3(p.pos, x);
        put3(p.vel, v);
    }
}

void rootOrientation(const Model &m)
{
    const FrameDef &d = m.frame[0];
    if (d.out.Tr2Fr0 == nullptr || d.parent != Ground)
        return;
    double q[MaxCoords] = {}, qp[MaxCoords] = {};
    for (int j = 0; j < d.nOwn; j++)
        q[d.coord[j]] = *m.coord[d.coord[j]].q;
    Relative<double> rel;
    relativeOf(d, q, qp, rel);
    memcpy(d.out.Tr2Fr0, rel.R, sizeof rel.R);
}

void solve(const Model &m, Work &w, const double *a, double *b)
{
    switch (m.solver) {
    case Solver::CroutLU: croutLU(m, w, a, b, false); break;
    case Solver::DenseLDLt: denseLDLt(m, w, a, b); break;
    case Solver::LDLt: ldlt(m, w, a, b); break;
    }
}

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
    if (store && m.store == Store::PatternOnly) {
        // The LEIF axles' case (every stored cell in the pattern), each value kept in a register.
        double *A = m.A, *a = wk.a, *b = wk.b;
        const double *qp = wk.qp;
        const int stride = m.stride, jstride = imp.stride;
        for (int i = 0; i < m.n; i++) {
            const int c0 = m.cellRow[i], c1 = m.cellRow[i + 1];
            if (c0 == c1)
                continue;
            double own = 0;
            const double *Jq = &imp.Jq[i * jstride], *Jp = &imp.Jp[i * jstride];
            const double qpi = qp[i];
            for (int c = c0; c < c1; c++) {
                const int j = m.cell[c][1];
                const unsigned char p = m.cellPattern[c];
                const double jq = Jq[j], jp = Jp[j], qpj = qp[j];
                const double v = (p & PatternTree ? a[i * MaxCoords + j] : 0.0) - h * (h * jq + jp);
                a[i * MaxCoords + j] = v;
                A[i * stride + j] = v;
                own += jq * qpj;
                if (i != j)
                    b[j] += h * jq * qpi;
            }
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
        LogErrF(EC_Sim, "%s the body equations of '%s' give a non-finite acceleration in row %d", m.heading,
                m.name, bad);
    }
    return -1;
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
    const int n = m.n;
    if (wk.clearedFor != &m) {
        // Cells outside the pattern are never assembled and must read 0 (fill-in, the store).
        memset(wk.a, 0, sizeof wk.a);
        memset(wk.fac, 0, sizeof wk.fac);
        wk.clearedFor = &m;
    }
    Composite comp[MaxFrames];
    Wrench net[MaxFrames];
    double gen[MaxCoords];
    for (int i = 0; i < n; i++)
        gen[i] = 0;
    ownBodies(m, wk, comp, net);
    applyLoads(m, wk, net, gen);
    // Children after parents: going backwards, a frame's subtree is complete when it is reached.
    for (int i = m.nFrames - 1; i >= 0; i--) {
        rowsOf(m, wk, i, comp[i], net[i], gen);
        const int p = m.frame[i].parent;
        if (p == Ground)
            continue;
        const double *dd = wk.f[i].r;
        if (!wk.rhsOnly)   // the composite bodies serve A alone
            shiftInto(comp[p], comp[i], dd);
        double dxF[3];
        cross(dd, net[i].F, dxF);
        for (int k = 0; k < 3; k++) {
            net[p].F[k] += net[i].F[k];
            net[p].T[k] += net[i].T[k] + dxF[k];
        }
    }
    for (int z = 0; z < m.nZeros; z++)
        wk.a[m.zero[z][0] * MaxCoords + m.zero[z][1]] = 0;
    const bool byCell = m.store != Store::LeadingLower;
    const bool stored = wk.implicit != nullptr && addImplicit(m, wk, *wk.implicit, byCell);
    if (wk.rhsOnly) {
        for (int i = 0; i < n; i++)
            m.B[i] = wk.b[i];
        return 0;
    }
    // The cells the store rule names; everything else in the record keeps what it held. The leading
    // lower block goes row by row: its cells outside the pattern are zeros of the scratch.
    if (!byCell) {
        for (int i = 0; i < n; i++)
            memcpy(&m.A[i * m.stride], &wk.a[i * MaxCoords], (size_t)(i + 1) * sizeof(double));
    } else if (!stored) {
        for (int c = 0; c < m.nCells; c++) {
            const int i = m.cell[c][0], j = m.cell[c][1];
            m.A[i * m.stride + j] = wk.a[i * MaxCoords + j];
        }
    }
    for (int i = 0; i < n; i++)
        m.B[i] = wk.qpp[i] = wk.b[i];
    // A is symmetric: the LU reads its lower triangle for both.
    if (m.solver == Solver::CroutLU)
        croutLU(m, wk, wk.a, wk.qpp, true);
    else
        solve(m, wk, wk.a, wk.qpp);
    int bad = -1;
    for (int i = 0; i < n; i++) {
        *m.coord[i].qpp = wk.qpp[i];
        if (bad < 0 && !std::isfinite(wk.qpp[i]))
            bad = i;
    }
    if (!m.anyAcc)
        return bad < 0 ? 0 : reportBad(m, wk, bad);
    double acc[MaxFrames][3], alpha[MaxFrames][3];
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
        for (int j = 0; j < d.nOwn; j++) {
            const double qpp = wk.qpp[d.coord[j]];
            for (int k = 0; k < 3; k++) {
                acc[i][k] += f.Vo[j][k] * qpp;
                alpha[i][k] += f.W[j][k] * qpp;
            }
        }
        put3(d.out.a_0, acc[i]);
        put3(d.out.alpha_0, alpha[i]);
    }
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
    return bad < 0 ? 0 : reportBad(m, wk, bad);
}

// ---- the springs' Jacobian -----------------------------------------------------------------------

namespace {

// A spring's point, its velocity and the axes of its first frame on one scalar.
template <class T> void springPoint(const FrameStateT<T> *fs, int frame, const double *point, T P[3], T V[3])
{
    T c[3];
    set3(c, point);
    if (frame == Ground) {
        for (int k = 0; k < 3; k++) {
            P[k] = c[k];
            V[k] = T(0.0);
        }
        return;
    }
    const FrameStateT<T> &f = fs[frame];
    T r[3], wxr[3];
    mulMV(f.R, c, r);
    cross(f.w, r, wxr);
    for (int k = 0; k < 3; k++) {
        P[k] = f.o[k] + r[k];
        V[k] = f.v[k] + wxr[k];
    }
}

template <class T> void springAxes(const FrameStateT<T> *fs, const SpringDef &sp, T Ax[3][3])
{
    T Rot[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            Rot[i][j] = T(sp.axesRot != nullptr ? sp.axesRot[i][j] : i == j ? 1.0 : 0.0);
    if (sp.frame1 == Ground) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                Ax[i][j] = Rot[i][j];
        return;
    }
    mulMM(fs[sp.frame1].R, Rot, Ax);
}

inline double valueOf(const double *p)
{
    return p != nullptr ? *p : 0.0;
}

} // namespace

void springJacobian(const Model &m, double *Jq, double *Jp, int stride)
{
    const int n = m.n, ns = m.nSprings;
    // Per spring and coordinate: the lever dD/dq_j and the change of its force T df/dq_j.
    std::vector<double> lever((size_t)ns * n * 3, 0.0), dForce((size_t)ns * n * 3, 0.0);
    // The rotational ones' angular levers: the partial relative angular velocity, dR R^T.
    std::vector<double> turn((size_t)ns * n * 3, 0.0);
    std::vector<double> axes((size_t)ns * 9, 0.0);
    std::vector<Dual> q(n), qp(n);
    std::vector<FrameStateT<Dual>> fs(MaxFrames);
    for (int i = 0; i < n; i++) {
        q[i] = Dual(*m.coord[i].q);
        qp[i] = Dual(*m.coord[i].qp);
    }
    bool axesKept = false;
    for (int j = 0; j < n; j++) {
        q[j].d = 1;
        framePass(m, q.data(), qp.data(), fs.data());
        q[j].d = 0;
        for (int s = 0; s < ns; s++) {
            const SpringDef &sp = m.spring[s];
            Dual P1[3], V1[3], P2[3], V2[3], T[3][3];
            springPoint(fs.data(), sp.frame1, sp.point1, P1, V1);
            springPoint(fs.data(), sp.frame2, sp.point2, P2, V2);
            springAxes(fs.data(), sp, T);
            Dual D[3], V[3];
            for (int k = 0; k < 3; k++) {
                D[k] = P2[k] - P1[k];
                V[k] = V2[k] - V1[k];
            }
            double *Tv = &axes[(size_t)s * 9];
            if (!axesKept)
                for (int a = 0; a < 3; a++)
                    for (int k = 0; k < 3; k++)
                        Tv[a * 3 + k] = T[a][k].v;
            Dual f[3];   // in the spring's axes: -(c u + k w)
            for (int a = 0; a < 3; a++) {
                Dual u = T[0][a] * D[0] + T[1][a] * D[1] + T[2][a] * D[2];
                Dual w = T[0][a] * V[0] + T[1][a] * V[1] + T[2][a] * V[2];
                f[a] = -(Dual(valueOf(sp.c[a])) * u + Dual(valueOf(sp.k[a])) * w);
            }
            double *L = &lever[((size_t)s * n + j) * 3], *G = &dForce[((size_t)s * n + j) * 3];
            for (int k = 0; k < 3; k++) {
                L[k] = D[k].d;
                G[k] = Tv[k * 3 + 0] * f[0].d + Tv[k * 3 + 1] * f[1].d + Tv[k * 3 + 2] * f[2].d;
            }
            if (sp.rotOn != nullptr) {
                double *W = &turn[((size_t)s * n + j) * 3];
                for (int side = 0; side < 2; side++) {
                    const int fr = side == 0 ? sp.frame1 : sp.frame2;
                    if (fr == Ground)
                        continue;
                    const auto &R = fs[fr].R;
                    auto S = [&](int a, int b) {
                        return R[a][0].d * R[b][0].v + R[a][1].d * R[b][1].v + R[a][2].d * R[b][2].v;
                    };
                    const double sign = side == 0 ? -1 : 1, w[3] = {S(2, 1), S(0, 2), S(1, 0)};
                    for (int k = 0; k < 3; k++)
                        W[k] += sign * w[k];
                }
            }
        }
        axesKept = true;
    }
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++) {
            if (m.pattern[i][j] == 0)
                continue;
            double q_ij = 0, p_ij = 0;
            for (int s = 0; s < ns; s++) {
                const double *Li = &lever[((size_t)s * n + i) * 3], *Lj = &lever[((size_t)s * n + j) * 3];
                const double *Gj = &dForce[((size_t)s * n + j) * 3], *Tv = &axes[(size_t)s * 9];
                q_ij += dot(Li, Gj);
                for (int a = 0; a < 3; a++) {
                    const double ui = Tv[0 * 3 + a] * Li[0] + Tv[1 * 3 + a] * Li[1] + Tv[2 * 3 + a] * Li[2];
                    const double uj = Tv[0 * 3 + a] * Lj[0] + Tv[1 * 3 + a] * Lj[1] + Tv[2 * 3 + a] * Lj[2];
                    p_ij -= valueOf(m.spring[s].k[a]) * ui * uj;
                }
                const SpringDef &sp = m.spring[s];
                if (sp.rotOn == nullptr || *sp.rotOn == 0)
                    continue;
                // The torque on the held axes: -(cT r + kT r'), r turning with the relative rotation.
                const double *Wi = &turn[((size_t)s * n + i) * 3], *Wj = &turn[((size_t)s * n + j) * 3];
                for (int a = 0; a < 3; a++) {
                    const double ui = Tv[0 * 3 + a] * Wi[0] + Tv[1 * 3 + a] * Wi[1] + Tv[2 * 3 + a] * Wi[2];
                    const double uj = Tv[0 * 3 + a] * Wj[0] + Tv[1 * 3 + a] * Wj[1] + Tv[2 * 3 + a] * Wj[2];
                    q_ij -= valueOf(sp.cT[a]) * ui * uj;
                    p_ij -= valueOf(sp.kT[a]) * ui * uj;
                }
            }
            Jq[i * stride + j] = q_ij;
            Jp[i * stride + j] = p_ij;
        }
}

int logAnB(const Model &m, const char *title)
{
    int rc = Log("%s A * qpp = B:  %s\n", m.heading, title != nullptr ? title : "");
    char line[MaxCoords * 14 + 64];
    for (int i = 0; i < m.n; i++) {
        int len = snprintf(line, sizeof line, "%2d:", i);
        for (int j = 0; j < m.n && len < (int)sizeof line; j++)
            len += snprintf(line + len, sizeof line - len, "  %12g", j <= i ? m.A[i * m.stride + j] : 0.0);
        if (len < (int)sizeof line)
            snprintf(line + len, sizeof line - len, "  %12g = %12g\n", *m.coord[i].qpp, m.B[i]);
        rc = Log("%s", line);
    }
    return rc;
}

} // namespace vq::mbt
