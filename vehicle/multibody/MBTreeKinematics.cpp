// MBTreeKinematics.cpp — the forward pass of the multibody evaluator: each frame's motion relative
// to its parent from its joint, composed down the tree into poses, velocities, partial velocities
// and the accelerations left at zero coordinate accelerations, on double per step and on Dual for
// exact derivatives; the frames' and named points' outputs.
#include "MBTree.h"
#include "MBTreePriv.h"
#include "MBTreeSSE2.h"

#include "FastMath.h"

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace vq::mbt {

using namespace detail;

namespace {

using std::cos;
using std::sin;

// R := R * Rk(angle): only the two columns other than the axis change.
template <class T> void turnAbout(T R[3][3], int axis, T c, T s)
{
    static constexpr int next[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    const int i = next[axis][0], j = next[axis][1];
    for (int r = 0; r < 3; r++) {
        const T a = R[r][i], b = R[r][j];
        R[r][i] = c * a + s * b;
        R[r][j] = c * b - s * a;
    }
}

// Sine and cosine: the inline kernels per step, the library's on the derivative type.
inline void sinCos(double a, double &c, double &s)
{
    const vq::num::SinCos sc = vq::num::fastSinCos(a);
    c = sc.cos;
    s = sc.sin;
}

inline void sinCos(Dual a, Dual &c, Dual &s)
{
    c = cos(a);
    s = sin(a);
}

template <class T> void identity(T R[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            R[i][j] = T(i == j ? 1.0 : 0.0);
}

// Where the passes read the coordinates and their rates: arrays (derivatives, tests), or the
// owner's records in place (the kinematics, which so copies nothing).
template <class T> struct FromArrays {
    const T *q_, *qp_;
    T q(int r) const { return q_[r]; }
    T qp(int r) const { return qp_[r]; }
};

struct FromRecords {
    const Coord *c;
    double q(int r) const { return *c[r].q; }
    double qp(int r) const { return *c[r].qp; }
};

// Three translations, then x and the turned y at the joint point (a mounted body): relGeneral
// written out, the same sums.
template <class T, class S> void relMount(const FrameDef &d, const S &src, Relative<T> &rel)
{
    rel.rev = false;
    const T rx = src.q(d.coord[3]), ry = src.q(d.coord[4]), rvx = src.qp(d.coord[3]), rvy = src.qp(d.coord[4]);
    T cx, sx, cy, sy;
    sinCos(rx, cx, sx);
    sinCos(ry, cy, sy);
    const T R[3][3] = {{cy, T(0.0), sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}}; // Rx Ry
    for (int k = 0; k < 3; k++) {
        rel.s[k] = (d.jointPos != nullptr ? T(d.jointPos[k]) : T(0.0)) + src.q(d.coord[k]);
        for (int j = 0; j < 3; j++) {
            rel.R[k][j] = R[k][j];
            rel.d[j][k] = T(j == k ? 1.0 : 0.0);
            rel.e[j][k] = T(0.0);
        }
        rel.d[3][k] = rel.d[4][k] = T(0.0);
        rel.vp[k] = rel.wp[k] = rel.bt[k] = T(0.0);
    }
    rel.e[3][0] = T(1.0);
    rel.e[3][1] = rel.e[3][2] = T(0.0);
    rel.e[4][0] = T(0.0);
    rel.e[4][1] = cx;
    rel.e[4][2] = sx;
    rel.br[0] = T(0.0); // rvx rvy (ex x Rx ey)
    rel.br[1] = -sx * rvx * rvy;
    rel.br[2] = cx * rvx * rvy;
    rel.nOwn = 5;
}

template <class T, class S, class J> void relJoint(const FrameDef &d, const J &jt, const S &src, Relative<T> &rel);

template <class T, class S> void relGeneral(const FrameDef &d, const S &src, Relative<T> &rel)
{
    relJoint(d, AnyJoint{d}, src, rel);
}

template <class T, class S, class J>
inline __attribute__((always_inline)) void relJoint(const FrameDef &d, const J &jt, const S &src, Relative<T> &rel)
{
    const int nt = jt.nt(), nRot = jt.nRot();
    T t[3] = {T(0.0), T(0.0), T(0.0)};
    if (nt == 3) {
        for (int k = 0; k < 3; k++)
            t[k] = src.q(d.coord[k]);
    } else if (nt == 1) {
        for (int k = 0; k < 3; k++)
            t[k] = T(d.transAxis[k]) * src.q(d.coord[0]);
    }
    identity(rel.R);
    T wrel[3] = {T(0.0), T(0.0), T(0.0)}, br[3] = {T(0.0), T(0.0), T(0.0)};
    const bool ypr = nRot == 3 && jt.axis(0) == 2 && jt.axis(1) == 1 && jt.axis(2) == 0;
    rel.rev = ypr;
    T cs[3], sn[3];
    for (int m = 0; m < nRot; m++) {
        const int ax = jt.axis(m);
        T *e = rel.e[nt + m];
        for (int k = 0; k < 3; k++)
            e[k] = rel.R[k][ax]; // the axis turned by the rotations before it
        const T rate = src.qp(d.coord[nt + m]);
        T de[3];
        cross(wrel, e, de); // its rate of change, times this rate
        for (int k = 0; k < 3; k++) {
            br[k] += de[k] * rate;
            wrel[k] += e[k] * rate;
        }
        sinCos(src.q(d.coord[nt + m]), cs[m], sn[m]);
        if (!(ypr && m == 2))
            turnAbout(rel.R, ax, cs[m], sn[m]);
    }
    if (ypr) { // Rz(yaw) Ry(pitch) Rx(roll) written out
        yawPitchRollAxes(cs[0], sn[0], cs[1], sn[1], cs[2], sn[2], rel.R);
    }
    T rv[3] = {T(0.0), T(0.0), T(0.0)}; // -R c
    if (jt.offset()) {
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
    for (int m = 0; m < nRot; m++)
        cross(rel.e[nt + m], rv, rel.d[nt + m]);
    T bxr[3], wxr[3], wxwxr[3];
    cross(br, rv, bxr);
    cross(wrel, rv, wxr);
    cross(wrel, wxr, wxwxr);
    for (int k = 0; k < 3; k++)
        rel.bt[k] = bxr[k] + wxwxr[k];
    rel.nOwn = nt + nRot;
}

template <class T> void relCarrier(const FrameDef &d, Relative<T> &rel)
{
    rel.rev = false;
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
    rel.rev = false;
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
    rel.rev = false;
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

template <class T, class S>
inline __attribute__((always_inline)) void relativeOf(const FrameDef &d, const S &src, Relative<T> &rel)
{
    switch (d.kind) {
    case JointKind::General: relGeneral(d, src, rel); break;
    case JointKind::Carrier: relCarrier(d, rel); break;
    case JointKind::Prescribed: relPrescribed(d, rel); break;
    case JointKind::Fixed: relFixed(d, rel); break;
    }
}

template <class T, class S>
inline __attribute__((always_inline)) void compose(const FrameDef &d, const S &src, const Relative<T> &rel,
                                                   const FrameStateT<T> *p, FrameStateT<T> &f)
{
    T vrel[3], wrel[3];
    for (int k = 0; k < 3; k++) {
        vrel[k] = rel.vp[k];
        wrel[k] = rel.wp[k];
    }
    if (p == nullptr) { // on the fixed reference
        for (int k = 0; k < 3; k++) {
            f.r[k] = f.o[k] = rel.s[k];
            for (int j = 0; j < 3; j++)
                f.R[k][j] = rel.R[k][j];
        }
        const bool rev = rel.rev;
        for (int jj = 0; jj < rel.nOwn; jj++) {
            const int j = summed(d, rev, jj);
            const T rate = src.qp(d.coord[j]);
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
    if (d.kind == JointKind::Prescribed) { // only a prescribed joint moves without coordinates
        mulMV(p->R, vrel, v0);
        mulMV(p->R, wrel, w0);
    }
    for (int k = 0; k < 3; k++) {
        vrel[k] = v0[k];
        wrel[k] = w0[k];
    }
    const bool rev = rel.rev;
    for (int jj = 0; jj < rel.nOwn; jj++) {
        const int j = summed(d, rev, jj);
        mulMV(p->R, rel.d[j], f.Vo[j]);
        mulMV(p->R, rel.e[j], f.W[j]);
        const T rate = src.qp(d.coord[j]);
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

// The free root (ShapeFreeRoot) written out: own coordinates x, y, z, yaw, pitch, roll.
template <class S> void kinFreeRoot(const FrameDef &d, const S &src, FrameState &f)
{
    const int roll = d.coord[5], pitch = d.coord[4], yaw = d.coord[3];
    const double r[3] = {src.q(roll), src.q(pitch), src.q(yaw)}, rv[3] = {src.qp(roll), src.qp(pitch), src.qp(yaw)};
    double cs[3], sn[3];
    for (int k = 0; k < 3; k++)
        sinCos(r[k], cs[k], sn[k]);
    yawPitchRollAxes(cs[2], sn[2], cs[1], sn[1], cs[0], sn[0], f.R);
    const double e0[3] = {cs[2] * cs[1], sn[2] * cs[1], -sn[1]}; // roll axis Rz Ry ex
    const double e1[3] = {-sn[2], cs[2], 0};                     // pitch axis Rz ey
    const double e2[3] = {0, 0, 1};                              // yaw axis
    for (int k = 0; k < 3; k++) {
        f.o[k] = f.r[k] = src.q(d.coord[k]);
        f.v[k] = src.qp(d.coord[k]);
        f.w[k] = e0[k] * rv[0] + e1[k] * rv[1] + e2[k] * rv[2];
        f.ao[k] = 0;
    }
    // Velocity term of the angular acceleration: the time derivative of the axes times the rates.
    const double de1[3] = {-cs[2] * rv[2], -sn[2] * rv[2], 0}; // d(Rz ey)/dt
    double outer[3];
    for (int k = 0; k < 3; k++)
        outer[k] = e2[k] * rv[2] + e1[k] * rv[1];
    double de0[3];
    cross(outer, e0, de0); // d(Rz Ry ex)/dt
    for (int k = 0; k < 3; k++)
        f.alo[k] = de1[k] * rv[1] + de0[k] * rv[0];
    for (int j = 0; j < 6; j++)
        for (int k = 0; k < 3; k++) {
            f.Vo[j][k] = j < 3 && j == k ? 1.0 : 0.0;
            f.W[j][k] = j == 3 ? e2[k] : j == 4 ? e1[k] : j == 5 ? e0[k] : 0.0;
        }
}

// A wheel carrier on its parent (ShapeCarrier, ShapeOnFreeRoot): compose() with the carrier's one
// coordinate, its joint record read in place, every sum formed as compose() forms it.
template <class S> void kinCarrier(const FrameDef &d, const S &src, const FrameState &p, FrameState &f)
{
    sse2::carrierOn(d.carrier, src.qp(d.coord[0]), p, f);
}

// A frame's outputs of the kinematics.
inline void putFrame(const FrameOut &out, const FrameState &f)
{
    put3(out.t_0, f.o);
    put3(out.v_0, f.v);
    put3(out.omega_0, f.w);
    if (out.Tr2Fr0 == nullptr)
        return;
    sse2::copyAxes(out.Tr2Fr0, f.R);
}

// A joint of a fixed shape: its relative motion.
template <class J, class T, class S>
inline __attribute__((always_inline)) void relOfShape(const FrameDef &d, const S &src, Relative<T> &rel)
{
    relJoint(d, J{}, src, rel);
}

// Whether a frame's pass goes through its relative motion (the shorter ways do not).
template <class T> inline bool byRelative(const Model &m, int i)
{
    const unsigned char shape = m.shape[i];
    if (std::is_same_v<T, double> && (shape == ShapeFreeRoot || shape == ShapeCarrier || shape == ShapeOnFreeRoot))
        return false;
    return shape != ShapeRiding && shape != ShapeRidingEmpty;
}

// A frame's motion relative to its parent, from the coordinates alone.
template <class T, class S>
inline __attribute__((always_inline)) void relativeIn(const Model &m, int i, const S &src, Relative<T> &rel)
{
    const FrameDef &d = m.frame[i];
    switch (m.jointShape[i]) {
    case JointMount: relMount(d, src, rel); break;
    case JointFree201: relOfShape<FixedJoint<3, 3, 2, 0, 1, false>>(d, src, rel); break;
    case JointTurn210: relOfShape<FixedJoint<0, 3, 2, 1, 0, true>>(d, src, rel); break;
    case JointTurn20: relOfShape<FixedJoint<0, 2, 2, 0, 0, true>>(d, src, rel); break;
    case JointTurn10: relOfShape<FixedJoint<0, 2, 1, 0, 0, true>>(d, src, rel); break;
    case JointTurn1: relOfShape<FixedJoint<0, 1, 1, 0, 0, false>>(d, src, rel); break;
    case JointSlide: relOfShape<FixedJoint<1, 0, 0, 0, 0, false>>(d, src, rel); break;
    default: relativeOf(d, src, rel); break;
    }
}

// The frame pass on coordinates and rates read from src; with Out each frame's outputs are written
// once it is done. The relative motions depend on the coordinates alone: on double they are all
// formed first, so that the compositions down the tree, which wait on their parents, find them ready
// and the independent work of many frames overlaps (the same sums either way).
template <bool Out, class T, class S> void passOn(const Model &m, const S &src, FrameStateT<T> *fs)
{
    constexpr bool ahead = std::is_same_v<T, double>;
    Relative<T> rels[ahead ? MaxFrames : 1];
    if constexpr (ahead)
        for (int i = 0; i < m.nFrames; i++)
            if (byRelative<T>(m, i))
                relativeIn(m, i, src, rels[i]);
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        const unsigned char shape = m.shape[i];
        if (std::is_same_v<T, double> && shape == ShapeFreeRoot) {
            if constexpr (std::is_same_v<T, double>)
                kinFreeRoot(d, src, fs[i]);
        } else if (std::is_same_v<T, double> && (shape == ShapeCarrier || shape == ShapeOnFreeRoot)) {
            if constexpr (std::is_same_v<T, double>)
                kinCarrier(d, src, fs[d.parent], fs[i]);
        } else if (shape == ShapeRiding || shape == ShapeRidingEmpty) {
            // Riding on the parent at its origin: the parent's motion as it stands.
            const FrameStateT<T> &p = fs[d.parent];
            FrameStateT<T> &f = fs[i];
            if constexpr (std::is_same_v<T, double>) {
                // R, o, v, w, ao and alo lie side by side: one block.
                static_assert(offsetof(FrameState, alo) + sizeof f.alo == offsetof(FrameState, r));
                memcpy(&f, &p, offsetof(FrameState, r));
                f.r[0] = f.r[1] = f.r[2] = 0.0;
            } else {
                for (int k = 0; k < 3; k++) {
                    for (int j = 0; j < 3; j++)
                        f.R[k][j] = p.R[k][j];
                    f.o[k] = p.o[k];
                    f.v[k] = p.v[k];
                    f.w[k] = p.w[k];
                    f.ao[k] = p.ao[k];
                    f.alo[k] = p.alo[k];
                    f.r[k] = T(0.0);
                }
            }
        } else {
            Relative<T> &rel = rels[ahead ? i : 0];
            if constexpr (!ahead)
                relativeIn(m, i, src, rel);
            if constexpr (ahead)
                if (d.parent != Ground) {
                    sse2::composeOn(d, src, rel, fs[d.parent], fs[i]);
                    if constexpr (Out)
                        putFrame(d.out, fs[i]);
                    continue;
                }
            compose(d, src, rel, d.parent == Ground ? nullptr : &fs[d.parent], fs[i]);
        }
        if constexpr (Out)
            putFrame(d.out, fs[i]);
    }
}

} // namespace

template <class T> void framePass(const Model &m, const T *q, const T *qp, FrameStateT<T> *fs)
{
    passOn<false>(m, FromArrays<T>{q, qp}, fs);
}

template void framePass<double>(const Model &, const double *, const double *, FrameStateT<double> *);
template void framePass<Dual>(const Model &, const Dual *, const Dual *, FrameStateT<Dual> *);

void kinematics(const Model &m, Work &w)
{
    if (m.coordsInPlace) {
        passOn<true>(m, FromRecords{m.coord}, w.f);
    } else {
        // Copied once where the pass reads them often; the implicit step reads the rates kept here.
        for (int r = 0; r < m.n; r++) {
            w.q[r] = *m.coord[r].q;
            w.qp[r] = *m.coord[r].qp;
        }
        passOn<true>(m, FromArrays<double>{w.q, w.qp}, w.f);
    }
    for (int i = 0; i < m.nPoints; i++) {
        const PointDef &p = m.point[i];
        const FrameState &f = w.f[p.frame];
        double r[3], x[3];
        pointArm(f, p.offset, r);
        for (int k = 0; k < 3; k++)
            x[k] = f.o[k] + r[k];
        put3(p.pos, x);
        if (p.vel == nullptr) // the points of forces along a fixed line give their place alone
            continue;
        double wxr[3], v[3];
        cross(f.w, r, wxr);
        for (int k = 0; k < 3; k++)
            v[k] = f.v[k] + wxr[k];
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
    relativeOf(d, FromArrays<double>{q, qp}, rel);
    memcpy(d.out.Tr2Fr0, rel.R, sizeof rel.R);
}

} // namespace vq::mbt
