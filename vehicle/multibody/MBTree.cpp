// MBTree.cpp — the general multibody evaluator: a forward pass over the frame tree for poses,
// velocities, partial velocities and the accelerations left at zero coordinate accelerations; a
// backward pass gathering each subtree's mass (composite bodies) and net wrench at its origin, from
// which A and B follow row by row; the store by the table's rule; the factorisation over the fill
// pattern in the table's order; the accelerations of every coordinate and frame.
#include "MBTree.h"

#include "DenseLDLt.h"

#include "Log.h"

#include "FastMath.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>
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

// Whether every one of n numbers is +0 or -0 (a NaN is not): one test on the bits but the sign's,
// without a branch per number.
inline bool allZero(const double *v, int n)
{
    uint64_t bits = 0;
    for (int i = 0; i < n; i++) {
        uint64_t u;
        memcpy(&u, &v[i], sizeof u);
        bits |= u;
    }
    return (bits << 1) == 0;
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
    bool rev;            // own partials summed last first (yawPitchRoll)
};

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

// The body's rotations yaw, pitch, roll (z, then the turned y, then the turned x). Its rates are
// summed roll first, as the body's angular velocity is written: e_roll rv_roll + e_pitch rv_pitch
// + e_yaw rv_yaw.
inline bool yawPitchRoll(const FrameDef &d)
{
    return d.nRot == 3 && d.rotAxis[0] == 2 && d.rotAxis[1] == 1 && d.rotAxis[2] == 0;
}

// The j-th own coordinate in the order its partials are summed.
inline int summed(const FrameDef &d, bool reversed, int j)
{
    return reversed ? d.nOwn - 1 - j : j;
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
    const T R[3][3] = {{cy, T(0.0), sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};   // Rx Ry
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
    rel.br[0] = T(0.0);                   // rvx rvy (ex x Rx ey)
    rel.br[1] = -sx * rvx * rvy;
    rel.br[2] = cx * rvx * rvy;
    rel.nOwn = 5;
}

// A joint's counts, axes and offset as the frame gives them.
struct AnyJoint {
    const FrameDef &d;
    int nt() const { return d.nTrans; }
    int nRot() const { return d.nRot; }
    int axis(int m) const { return d.rotAxis[m]; }
    bool offset() const { return d.childOffset != nullptr; }
};

// The same as constants (JointShape): the loops unrolled, the axes' columns known.
template <int NT, int NR, int A0, int A1, int A2, bool Off> struct FixedJoint {
    static constexpr int nt() { return NT; }
    static constexpr int nRot() { return NR; }
    static constexpr int axis(int m) { return m == 0 ? A0 : m == 1 ? A1 : A2; }
    static constexpr bool offset() { return Off; }
};

template <class T, class S, class J> void relJoint(const FrameDef &d, const J &jt, const S &src, Relative<T> &rel);

template <class T, class S> void relGeneral(const FrameDef &d, const S &src, Relative<T> &rel)
{
    if (d.nTrans == 3 && d.nRot == 2 && d.rotAxis[0] == 0 && d.rotAxis[1] == 1 && d.childOffset == nullptr) {
        relMount(d, src, rel);
        return;
    }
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
            e[k] = rel.R[k][ax];   // the axis turned by the rotations before it
        const T rate = src.qp(d.coord[nt + m]);
        T de[3];
        cross(wrel, e, de);        // its rate of change, times this rate
        for (int k = 0; k < 3; k++) {
            br[k] += de[k] * rate;
            wrel[k] += e[k] * rate;
        }
        sinCos(src.q(d.coord[nt + m]), cs[m], sn[m]);
        if (!(ypr && m == 2))
            turnAbout(rel.R, ax, cs[m], sn[m]);
    }
    if (ypr) {   // Rz(yaw) Ry(pitch) Rx(roll) written out
        yawPitchRollAxes(cs[0], sn[0], cs[1], sn[1], cs[2], sn[2], rel.R);
    }
    T rv[3] = {T(0.0), T(0.0), T(0.0)};   // -R c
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

// The axles' joint shapes (Model::jointShape): the carrier free on its parent (x, y, z, then turns
// about z, x, y), links turning about z, y, x / z, x / y, x at a joint off their origin, a bar
// turning about y at its origin, a damper sliding along an axis.
enum JointShape : unsigned char { JointAny = 0, JointFree201, JointTurn210, JointTurn20, JointTurn10, JointTurn1, JointSlide };

template <class J> bool isJoint(const FrameDef &d)
{
    if (d.kind != JointKind::General || d.nTrans != J::nt() || d.nRot != J::nRot() ||
        (d.childOffset != nullptr) != J::offset() || d.nOwn != J::nt() + J::nRot())
        return false;
    for (int k = 0; k < d.nRot; k++)
        if (d.rotAxis[k] != J::axis(k))
            return false;
    return true;
}

unsigned char jointShapeOf(const FrameDef &d)
{
    if (d.nTrans == 3 && d.nRot == 2 && d.rotAxis[0] == 0 && d.rotAxis[1] == 1 && d.childOffset == nullptr)
        return JointAny;   // relMount's
    if (isJoint<FixedJoint<3, 3, 2, 0, 1, false>>(d))
        return JointFree201;
    if (isJoint<FixedJoint<0, 3, 2, 1, 0, true>>(d))
        return JointTurn210;
    if (isJoint<FixedJoint<0, 2, 2, 0, 0, true>>(d))
        return JointTurn20;
    if (isJoint<FixedJoint<0, 2, 1, 0, 0, true>>(d))
        return JointTurn10;
    if (isJoint<FixedJoint<0, 1, 1, 0, 0, false>>(d))
        return JointTurn1;
    if (isJoint<FixedJoint<1, 0, 0, 0, 0, false>>(d))
        return JointSlide;
    return JointAny;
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

template <class T, class S> inline __attribute__((always_inline)) void relativeOf(const FrameDef &d, const S &src, Relative<T> &rel)
{
    switch (d.kind) {
    case JointKind::General: relGeneral(d, src, rel); break;
    case JointKind::Carrier: relCarrier(d, rel); break;
    case JointKind::Prescribed: relPrescribed(d, rel); break;
    case JointKind::Fixed: relFixed(d, rel); break;
    }
}

template <class T, class S> inline __attribute__((always_inline)) void compose(const FrameDef &d, const S &src, const Relative<T> &rel, const FrameStateT<T> *p,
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
    if (d.kind == JointKind::Prescribed) {   // only a prescribed joint moves without coordinates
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

// A composite whose reference point is its centre of mass (a wheel carrier's).
inline bool isCentred(const Composite &c)
{
    return allZero(c.S, 3);
}

void shiftInto(Composite &dst, const Composite &src, const double d[3])
{
    if (isCentred(src)) {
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

// Whether the six cells off the diagonal of J are zero (of either sign), without a branch per cell.
inline bool offDiagonalZero(const double J[3][3])
{
#ifdef VQ_MBDENSE_SSE2
    const double *c = &J[0][0];   // row by row: 1 2 | 3 | 5 6 | 7 off the diagonal
    __m128i bits = _mm_or_si128(_mm_castpd_si128(_mm_loadu_pd(c + 1)), _mm_castpd_si128(_mm_loadu_pd(c + 5)));
    bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_unpacklo_pd(_mm_load_sd(c + 3), _mm_load_sd(c + 7))));
    bits = _mm_slli_epi64(bits, 1);   // all but the sign: zero only for +0 and -0
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
#else
    return J[0][1] == 0 && J[0][2] == 0 && J[1][2] == 0 && J[1][0] == 0 && J[2][0] == 0 && J[2][1] == 0;
#endif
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

// Whether a mass record reads as its key, bit for bit (the sign of a zero too).
inline bool sameAsKey(const MassDef &md, const double key[MassKeyLen])
{
    static constexpr double zero[3] = {0, 0, 0};
    const double *c = md.pos != nullptr ? md.pos : zero;
    const double *I = &md.body->I[0][0];
#ifdef VQ_MBDENSE_SSE2
    const auto differ = [key](__m128d v, int i) {   // key rows are 16-byte aligned
        return _mm_xor_si128(_mm_castpd_si128(v), _mm_load_si128(reinterpret_cast<const __m128i *>(key + i)));
    };
    __m128i bits = differ(_mm_set_pd(md.body->weight, md.body->mass), 0);
    for (int i = 0; i < 8; i += 2)
        bits = _mm_or_si128(bits, differ(_mm_loadu_pd(I + i), 2 + i));
    bits = _mm_or_si128(bits, differ(_mm_set_pd(c[0], I[8]), 10));
    bits = _mm_or_si128(bits, differ(_mm_loadu_pd(c + 1), 12));
    if (md.weightPos == md.pos)   // the weight at the mass: its key cells repeat the centre's
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    const double *wc = md.weightPos != nullptr ? md.weightPos : zero;
    bits = _mm_or_si128(bits, differ(_mm_loadu_pd(wc), 14));
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    uint64_t last, keyLast;
    memcpy(&last, &wc[2], sizeof last);
    memcpy(&keyLast, &key[16], sizeof keyLast);
    return same && last == keyLast;
#else
    (void)c;
    (void)I;
    double now[MassKeyLen];
    keyOf(md, now);
    return memcmp(now, key, sizeof now) == 0;
#endif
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
        if (b->mass == 0 && b->weight == 0 && b->I[0][0] == 0 && b->I[1][1] == 0 && b->I[2][2] == 0)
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
        if (md.pos == nullptr) {   // at the origin: the inertia alone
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
        o.principal = offDiagonalZero(o.J);
    }
}

// Own mass records of every frame, their weights, and the inertia wrenches at zero coordinate
// accelerations. The frames' own sums are formed again only when a record reads differently.
void ownBodies(const Model &m, Work &wk, Composite comp[], Wrench net[])
{
    MassSums &sums = wk.masses;
    bool same = sums.model == &m && sums.nMasses == m.nMasses && sums.nFrames == m.nFrames;
    for (int i = 0; i < m.nMasses && same; i++)
        same = sameAsKey(m.mass[i], sums.key[i]);
    if (!same)
        sumOwnMasses(m, sums);
    const OwnMass *own = sums.own;
    for (int f = 0; f < m.nFrames; f++) {
        const FrameState &fs = wk.f[f];
        const OwnMass &o = own[f];
        Composite &cp = comp[f];
        Wrench &w = net[f];
        if (!o.any) {   // a frame without bodies (a carrier's wheel frame, a rigid body's part B)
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
template <bool Reaction> inline void addForce(const Work &wk, Wrench &w, int frame, const double *point, const double F[3])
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

void applyLoads(const Model &m, const Work &wk, Wrench net[], double gen[])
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

inline double &cellOf(double *a, int i, int j)
{
    return i >= j ? a[i * MaxCoords + j] : a[j * MaxCoords + i];
}

inline double cellOf(const double *a, int i, int j)
{
    return i >= j ? a[i * MaxCoords + j] : a[j * MaxCoords + i];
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

// A lower cell of the present step's assembly target.
inline double &cellIn(Work &wk, int i, int j)
{
    return i >= j ? wk.rows[i * wk.rowStride + j] : wk.rows[j * wk.rowStride + i];
}

// The free root's own coordinates on consecutive rows in a known order (Model::freeRootLayout): the
// rank of each among them, so that the cells left of the diagonal are constants.
constexpr int freeRootRank[2][MaxOwn] = {{0, 0, 0, 0, 0, 0}, {0, 1, 2, 5, 4, 3}};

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
    if (jr < 3) {   // a unit translation: the mass along it, and the torque of S about it
        fr[0] = fr[1] = fr[2] = 0;
        fr[jr] = c.M;
        if (lower & 0x38u) {   // a turn's cell in this row
            const double unit[3] = {jr == 0 ? 1.0 : 0.0, jr == 1 ? 1.0 : 0.0, jr == 2 ? 1.0 : 0.0};
            cross(c.S, unit, tr);
        } else {
            tr[0] = tr[1] = tr[2] = 0;   // not read
        }
    } else {        // a turn alone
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
    {   // one row, its own cell and the root's columns (a wheel carrier)
        const int r = d.coord[0];
        wk.rhs[r] = dot(f.Vo[0], w.F) + dot(f.W[0], w.T) + gen[r];
        if (wk.rhsOnly)
            return;
        double fr[3], tr[3];
        if (isCentred(c)) {   // the terms of S drop out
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
        row[P.coord[0]] = freeRootCell(Ps, 0, fr, tr);
        row[P.coord[1]] = freeRootCell(Ps, 1, fr, tr);
        row[P.coord[2]] = freeRootCell(Ps, 2, fr, tr);
        row[P.coord[3]] = freeRootCell(Ps, 3, fr, tr);
        row[P.coord[4]] = freeRootCell(Ps, 4, fr, tr);
        row[P.coord[5]] = freeRootCell(Ps, 5, fr, tr);
    }
}

// A's rows and B of any other frame's own coordinates, from its complete subtree; apart from the
// passes, so that they keep their registers for the frames of the shorter ways. Taped: the step
// assembles at row stride MaxCoords, where finalize() listed the offset of every cell these rows
// write, in the order they write them (Model::rowTape).
template <bool Taped>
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
#ifdef VQ_MBDENSE_SSE2
        // Vo . fr | W . tr in two lanes, each summed as dot() sums it.
        __m128d ft[3];
        const auto cellOf2 = [&](const FrameState &F, int js) {
            __m128d x = _mm_mul_pd(_mm_set_pd(F.W[js][0], F.Vo[js][0]), ft[0]);
            x = _mm_add_pd(x, _mm_mul_pd(_mm_set_pd(F.W[js][1], F.Vo[js][1]), ft[1]));
            x = _mm_add_pd(x, _mm_mul_pd(_mm_set_pd(F.W[js][2], F.Vo[js][2]), ft[2]));
            return _mm_cvtsd_f64(_mm_add_sd(x, _mm_unpackhi_pd(x, x)));
        };
        for (int k = 0; k < 3; k++)
            ft[k] = _mm_set_pd(tr[k], fr[k]);
        for (int js = 0; js <= jr; js++)
            cell(r, d.coord[js]) = cellOf2(f, js);
#else
        for (int js = 0; js <= jr; js++)
            cell(r, d.coord[js]) = dot(f.Vo[js], fr) + dot(f.W[js], tr);
#endif
        for (int cur = i; m.frame[cur].parent != Ground;) {
            double rxf[3];
            cross(wk.f[cur].r, fr, rxf);
            for (int k = 0; k < 3; k++)
                tr[k] += rxf[k];
            const int p = m.frame[cur].parent;
            const FrameDef &P = m.frame[p];
            const FrameState &Ps = wk.f[p];
            if (m.shape[p] == ShapeFreeRoot && m.lastRow[p] < r) {   // the free root left of the diagonal
                double *row = &wk.rows[r * wk.rowStride];
                row[P.coord[0]] = freeRootCell(Ps, 0, fr, tr);
                row[P.coord[1]] = freeRootCell(Ps, 1, fr, tr);
                row[P.coord[2]] = freeRootCell(Ps, 2, fr, tr);
                row[P.coord[3]] = freeRootCell(Ps, 3, fr, tr);
                row[P.coord[4]] = freeRootCell(Ps, 4, fr, tr);
                row[P.coord[5]] = freeRootCell(Ps, 5, fr, tr);
                break;
            }
#ifdef VQ_MBDENSE_SSE2
            for (int k = 0; k < 3; k++)
                ft[k] = _mm_set_pd(tr[k], fr[k]);
            for (int js = 0; js < P.nOwn; js++)
                cell(r, P.coord[js]) = cellOf2(Ps, js);
#else
            for (int js = 0; js < P.nOwn; js++)
                cell(r, P.coord[js]) = dot(Ps.Vo[js], fr) + dot(Ps.W[js], tr);
#endif
            cur = p;
        }
    }
}

// A's rows and B of a frame's own coordinates, from its complete subtree.
inline void rowsOf(const Model &m, Work &wk, int i, const Composite &c, const Wrench &w, const double gen[])
{
    switch (m.shape[i]) {
    case ShapeFreeRoot: rowsOfFreeRoot(m, wk, i, c, w, gen); break;
    case ShapeOnFreeRoot: rowsOfOnFreeRoot(m, wk, i, c, w, gen); break;
    default:   // a frame without own coordinates (a rigid body's part B) has no rows
        if (m.frame[i].nOwn == 0)
            break;
        if (wk.rowStride == MaxCoords)
            rowsOfGeneral<true>(m, wk, i, c, w, gen);
        else
            rowsOfGeneral<false>(m, wk, i, c, w, gen);
        break;
    }
}

// LDL^T on the fill pattern, following the tape finalize() wrote: per pivot k the diagonal's cell of
// a, then each factor cell (k, j), j ascending, with its products over the columns rows k and j
// share, and the forward substitution with it. v holds row k's cells before their scaling,
// L(k, j) d_j; each cell read there was written in the same row, so v needs no clearing. a holds
// the lower triangle (row stride MaxCoords).
void ldlt(const Model &m, Work &wk, const double *a, double *b)
{
    const int n = m.n;
    const bool divideLast = m.divideLastPivot;
    double *L = wk.fac;
    const Model::LuStep *step = m.luStep;
    const short(*prod)[2] = m.luProd;
    double v[MaxCoords], y[MaxCoords];
    int t = 0;
    for (int k = 0; k < n; k++) {
        int c = m.luStart[k];
        double dk = a[step[c++].srcLower];
        double yk = b[m.order[k]];   // the forward substitution, cell by cell as L's row forms
        for (const int end = m.luStart[k + 1]; c < end; c++) {
            const Model::LuStep &s = step[c];
            double x = a[s.srcLower];
            for (; t < s.prodEnd; t++)
                x -= L[prod[t][0]] * v[prod[t][1]];
            const int j = s.src;
            v[j] = x;
            const double l = x * wk.inv[j];
            L[s.dst] = l;
            dk -= l * x;
            yk -= l * y[j];
        }
        y[k] = yk;
        wk.d[k] = dk;
        if (!(divideLast && k == n - 1))
            wk.inv[k] = 1.0 / dk;
    }
    for (int k = n - 1; k >= 0; k--) {
        double x = divideLast && k == n - 1 ? y[k] / wk.d[k] : y[k] * wk.inv[k];
        for (int p = m.colStart[k]; p < m.colStart[k + 1]; p++)
            x -= L[m.luUpRow[p][0]] * y[m.luUpRow[p][1]];
        y[k] = x;
    }
    for (int k = 0; k < n; k++)
        b[m.order[k]] = y[k];
}

#ifdef VQ_MBDENSE_SSE2
// Folded row k's share taken from rows 0..end of the leading block (row stride MaxCoords) and from
// b, two cells at a time: a row's last pair may update the cell past its diagonal (never read), and
// row k's cell past its last column lies left of its diagonal, a cell of A. End >= 0 fixes end, so
// that the loops unroll.
template <int End>
inline __attribute__((always_inline)) void foldInto(double *a, const double *rk, double ik, double bk, double *b,
                                                    int endIn = End)
{
    const int end = End >= 0 ? End : endIn;
    for (int i = 0; i <= end; i++) {
        const __m128d t = _mm_set1_pd(rk[i] * ik);
        double *ri = &a[i * MaxCoords];
        for (int j = 0; j <= i; j += 2)
            _mm_storeu_pd(ri + j, _mm_sub_pd(_mm_loadu_pd(ri + j), _mm_mul_pd(t, _mm_loadu_pd(rk + j))));
        b[i] -= rk[i] * bk;
    }
}
#endif

// x less row k's cells 0..end times b's, in column order; End >= 0 fixes end.
template <int End> inline __attribute__((always_inline)) double foldBack(const double *rk, const double *b, double x,
                                                                        int endIn = End)
{
    const int end = End >= 0 ? End : endIn;
    for (int i = 0; i <= end; i++)
        x -= rk[i] * b[i];
    return x;
}

// The dense kernel with the folded rows (see Model::foldFirst): each folded row is eliminated into
// the leading block first (a rank-one update of it, no fill among the folded rows), the leading
// block is factorised dense, and the folded rows' accelerations follow from the block's. The lower
// triangle of src (row stride MaxCoords) is read; the solution overwrites b. Body > 0: the leading
// block has that size and every folded row holds all of it (the car's body: the loops unrolled).
// Lead > 0 (Body 0): the leading block has that size, the folded rows their own last columns (the
// drawbar trailers' body and turntable): the block's factor unrolled.
template <int Body, int Lead = Body>
void foldedLDLt(const Model &m, Work &wk, const double *src, int srcStride, double *b)
{
    const int n = m.n, p = Body > 0 ? Body : Lead > 0 ? Lead : m.foldFirst;
    // The factor and its inverse pivots on the stack: nothing else can reach them, so the kernel
    // keeps them in registers where it can.
    double a[MaxCoords * MaxCoords], inv[MaxCoords];
    for (int i = 0; i < p; i++) {
        if (Body > 0) {   // whole rows of the fixed block: one straight copy (the cells above are not read)
            memcpy(&a[i * MaxCoords], &src[i * srcStride], Body * sizeof(double));
            continue;
        }
#ifdef VQ_MBDENSE_SSE2
        if constexpr (Lead > 0) {   // with the cell past the diagonal, which the pairs below update
            memcpy(&a[i * MaxCoords], &src[i * srcStride], (i + 2) * sizeof(double));
            continue;
        }
#endif
        for (int j = 0; j <= i; j++)
            a[i * MaxCoords + j] = src[i * srcStride + j];
    }
    for (int k = p; k < n; k++) {
        const double *__restrict rk = &src[k * srcStride];
        const double ik = 1.0 / rk[k], bk = b[k] * ik;
        wk.d[k] = rk[k];   // the pivots, kept for the caller: the folded rows' first
#ifdef VQ_MBDENSE_SSE2
        if constexpr (Body == 6) {
            // Two cells at a time; the one past the diagonal in a row's last pair is never read.
            const __m128d r01 = _mm_loadu_pd(rk), r23 = _mm_loadu_pd(rk + 2), r45 = _mm_loadu_pd(rk + 4);
            for (int i = 0; i < 6; i++) {
                const __m128d t = _mm_set1_pd(rk[i] * ik);
                double *ri = &a[i * MaxCoords];
                _mm_storeu_pd(ri, _mm_sub_pd(_mm_loadu_pd(ri), _mm_mul_pd(t, r01)));
                if (i >= 2)
                    _mm_storeu_pd(ri + 2, _mm_sub_pd(_mm_loadu_pd(ri + 2), _mm_mul_pd(t, r23)));
                if (i >= 4)
                    _mm_storeu_pd(ri + 4, _mm_sub_pd(_mm_loadu_pd(ri + 4), _mm_mul_pd(t, r45)));
                b[i] -= rk[i] * bk;
            }
            continue;
        }
        if constexpr (Lead > 0 && Body == 0) {   // the rows holding the whole block or all but its last row
            const int end = m.foldEnd[k];
            if (end == Lead - 1)
                foldInto<Lead - 1>(a, rk, ik, bk, b);
            else if (end == Lead - 2)
                foldInto<Lead - 2>(a, rk, ik, bk, b);
            else
                foldInto<-1>(a, rk, ik, bk, b, end);
            continue;
        }
#endif
        const int end = Body > 0 ? Body - 1 : m.foldEnd[k];
        for (int i = 0; i <= end; i++) {
            const double t = rk[i] * ik;
            double *__restrict ri = &a[i * MaxCoords];
            for (int j = 0; j <= i; j++)
                ri[j] -= t * rk[j];
            b[i] -= rk[i] * bk;
        }
    }
    if (Body > 0 || Lead > 0)
        mbdense::ldlt<MaxCoords, (Body > 0 ? Body : Lead)>(p, a, MaxCoords, a, b, inv);
    else
        mbdense::ldlt<MaxCoords>(p, a, MaxCoords, a, b, inv);
    for (int k = 0; k < p; k++)
        wk.d[k] = a[k * MaxCoords + k];
    for (int k = p; k < n; k++) {
        const double *rk = &src[k * srcStride];
        const int end = Body > 0 ? Body - 1 : m.foldEnd[k];
        double x;
        if (Lead > 0 && Body == 0 && end == Lead - 1)
            x = foldBack<(Lead > 0 ? Lead - 1 : 0)>(rk, b, b[k]);
        else if (Lead > 0 && Body == 0 && end == Lead - 2)
            x = foldBack<(Lead > 1 ? Lead - 2 : 0)>(rk, b, b[k]);
        else
            x = foldBack<-1>(rk, b, b[k], end);
        b[k] = x / rk[k];
    }
}

// The dense kernel in natural order on the whole system, the pivots kept for the caller.
[[gnu::noinline]] void denseWhole(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    mbdense::ldlt<MaxCoords>(m.n, src, srcStride, wk.fac, b, wk.inv);
    for (int k = 0; k < m.n; k++)
        wk.d[k] = wk.fac[k * MaxCoords + k];
}

[[gnu::noinline]] void foldedAny(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    foldedLDLt<0>(m, wk, src, srcStride, b);
}

// A leading block of seven rows: the drawbar trailers' body and turntable (the drawbar folds).
[[gnu::noinline]] void foldedLead7(const Model &m, Work &wk, const double *src, double *b, int srcStride)
{
    foldedLDLt<0, 7>(m, wk, src, srcStride, b);
}

// The dense kernel in natural order, folding the rows that allow it; the pivots are kept for the
// caller.
void denseLDLt(const Model &m, Work &wk, const double *src, double *b, int srcStride = MaxCoords)
{
    if (m.foldWhole)
        foldedLDLt<6>(m, wk, src, srcStride, b);
    else if (m.foldFirst == 7 && m.n > 7)
        foldedLead7(m, wk, src, b, srcStride);
    else if (m.foldFirst < m.n)
        foldedAny(m, wk, src, b, srcStride);
    else
        denseWhole(m, wk, src, b, srcStride);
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
    l.vec = vec;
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
    l.vec = vec;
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
    // The substitutions' factor cells with the columns they multiply: L's rows forward; backward
    // U's rows (LU) or L's columns, L^T's rows (LDL^T).
    const bool lu = m.solver == Solver::CroutLU;
    for (int k = 0; k < n; k++) {
        for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
            m.luRow[pp][0] = (short)(k * MaxCoords + m.rowCols[pp]);
            m.luRow[pp][1] = m.rowCols[pp];
        }
        for (int pp = m.upStart[k]; pp < m.upStart[k + 1]; pp++) {
            m.luUpRow[pp][0] = (short)(lu ? k * MaxCoords + m.upCols[pp] : m.upCols[pp] * MaxCoords + k);
            m.luUpRow[pp][1] = m.upCols[pp];
        }
    }
    // The factorisation's tape, in the order croutLU() or ldlt() takes the cells.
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
    if (!lu) {
        // Per pivot its diagonal (no products), then L's row: cell (k, j) with its products
        // L(j, l) v(l) over the shared columns l; src holds the column j.
        for (int k = 0; k < n; k++) {
            m.luStart[k] = st;
            step(k, k);
            for (int pp = m.rowStart[k]; pp < m.rowStart[k + 1]; pp++) {
                const int j = m.rowCols[pp];
                for (int tt = m.dotStart[pp]; tt < m.dotStart[pp + 1]; tt++)
                    product(j * MaxCoords + m.dotCols[tt], m.dotCols[tt]);
                step(k, j);
                m.luStep[st - 1].src = (short)j;
            }
            m.luUp[k] = st;
        }
        m.luStart[n] = st;
        return;
    }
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

// The offsets (row stride MaxCoords) of the cells rowsOfGeneral() writes through its tape, frame by
// frame in its order: per own row its own columns at or left of it, then each ancestor's columns
// up to a free root left of the diagonal, which it writes apart.
void deriveRowTape(Model &m)
{
    int t = 0;
    const auto put = [&](int r, int col) {
        m.rowTape[t++] = (short)(r >= col ? r * MaxCoords + col : col * MaxCoords + r);
    };
    for (int i = 0; i < m.nFrames; i++) {
        m.rowTapeStart[i] = t;
        const FrameDef &d = m.frame[i];
        if (m.shape[i] == ShapeFreeRoot || m.shape[i] == ShapeOnFreeRoot)
            continue;
        for (int jr = 0; jr < d.nOwn; jr++) {
            const int r = d.coord[jr];
            for (int js = 0; js <= jr; js++)
                put(r, d.coord[js]);
            for (int cur = i; m.frame[cur].parent != Ground;) {
                const int p = m.frame[cur].parent;
                if (m.shape[p] == ShapeFreeRoot && m.lastRow[p] < r)
                    break;
                for (int js = 0; js < m.frame[p].nOwn; js++)
                    put(r, m.frame[p].coord[js]);
                cur = p;
            }
        }
    }
    m.rowTapeStart[m.nFrames] = t;
}

// The dense kernel's folded rows: from the last row back, each that is the only coordinate of a
// frame carrying no coordinates below it and that no later row couples with; at least one row stays
// in the leading block.
void deriveFold(Model &m)
{
    const int n = m.n;
    m.foldFirst = n;
    m.foldWhole = false;
    m.inPlace = false;
    if (m.solver != Solver::DenseLDLt)
        return;
    bool carries[MaxFrames] = {};   // a frame with coordinates somewhere below it
    for (int i = m.nFrames - 1; i >= 0; i--) {
        const int p = m.frame[i].parent;
        if (p != Ground && (m.frame[i].nOwn > 0 || carries[i]))
            carries[p] = true;
    }
    int p = n;
    while (p > 1) {
        const int k = p - 1, f = m.coordFrame[k];
        bool alone = m.frame[f].nOwn == 1 && !carries[f];
        for (int i = k + 1; i < n && alone; i++)
            alone = m.pattern[i][k] == 0;
        if (!alone)
            break;
        int end = -1;
        for (int j = 0; j < k; j++)
            if (m.pattern[k][j] != 0)
                end = j;
        m.foldEnd[k] = end;
        p = k;
    }
    m.inPlace = m.store == Store::LeadingLower;
    m.nClear = 0;
    for (int i = 0; i < n && m.inPlace; i++)
        for (int j = 0; j <= i; j++)
            if (m.pattern[i][j] == 0)
                m.clearCell[m.nClear++] = (short)(i * m.stride + j);
    m.foldFirst = p;
    m.foldWhole = p == 6 && p < n;
    for (int k = p; k < n && m.foldWhole; k++)
        m.foldWhole = m.foldEnd[k] == 5;
}

// The frames the passes take a shorter way (FrameShape).
void deriveShapes(Model &m)
{

    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        m.lastRow[i] = -1;
        for (int j = 0; j < d.nOwn; j++) {
            if (d.coord[j] > m.lastRow[i])
                m.lastRow[i] = d.coord[j];
            m.lowerOwn[i][j] = 0;
            for (int js = 0; js < d.nOwn; js++)
                if (d.coord[js] <= d.coord[j])
                    m.lowerOwn[i][j] |= (unsigned char)(1u << js);
        }
        unsigned char shape = ShapeGeneral;
        m.freeRootLayout[i] = 0;
        if (d.kind == JointKind::General && d.parent == Ground && d.nTrans == 3 && yawPitchRoll(d) &&
            d.jointPos == nullptr && d.childOffset == nullptr) {
            shape = ShapeFreeRoot;
            bool same = true;
            for (int j = 0; j < MaxOwn; j++)
                same = same && d.coord[j] == d.coord[0] + freeRootRank[1][j];
            m.freeRootLayout[i] = same ? 1 : 0;
        } else if (d.kind == JointKind::Carrier && d.parent != Ground)
            shape = m.shape[d.parent] == ShapeFreeRoot && m.lastRow[d.parent] < d.coord[0] ? ShapeOnFreeRoot
                                                                                           : ShapeCarrier;
        else if (d.kind == JointKind::Fixed && d.parent != Ground && d.jointPos == nullptr && d.fixedR == nullptr)
            shape = ShapeRiding;
        m.shape[i] = shape;
        m.jointShape[i] = shape == ShapeGeneral ? jointShapeOf(d) : (unsigned char)JointAny;
        m.reversed[i] = d.kind == JointKind::General && yawPitchRoll(d);
    }
    // In place where the pass reads a row's coordinate and rate about twice or less (the free root
    // reads each once, a carrier its rate alone), else from a copy, which also keeps the rates for
    // the implicit step of a table with springs.
    int reads = 0;
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        if (m.shape[i] == ShapeFreeRoot)
            reads += 2 * d.nOwn;
        else if (d.kind == JointKind::Carrier)
            reads += 1;
        else if (d.kind == JointKind::General)
            reads += d.nTrans + 2 * d.nRot + d.nOwn;   // compose() reads the rates again
    }
    m.coordsInPlace = m.nSprings == 0 && 2 * reads < 5 * m.n;
    // The forced zeros as offsets into the record's A where A is formed there, but for the cells
    // between a free root's translations in the car's order, which its rows write as zeros.
    m.nZeroCells = 0;
    for (int z = 0; z < m.nZeros && m.inPlace; z++) {
        const int row = m.zero[z][0], col = m.zero[z][1];
        bool written = false;
        for (int i = 0; i < m.nFrames && !written; i++) {
            const int base = m.frame[i].coord[0];
            written = m.shape[i] == ShapeFreeRoot && m.freeRootLayout[i] == 1 && row != col && row >= base &&
                      row < base + 3 && col >= base && col < base + 3;
        }
        if (!written)
            m.zeroCell[m.nZeroCells++] = (short)(row * m.stride + col);
    }
    for (int i = 0; i < m.nFrames; i++) {
        m.bare[i] = false;
        if (m.shape[i] != ShapeRiding && !(m.shape[i] == ShapeGeneral && m.frame[i].nOwn == 0))
            continue;
        bool empty = true;
        for (int k = 0; k < m.nMasses && empty; k++)
            empty = m.mass[k].frame != i;
        for (int k = 0; k < m.nLoads && empty; k++)
            empty = m.load[k].kind == LoadKind::GenForce ||
                    (m.load[k].frame != i && !((m.load[k].kind == LoadKind::ForcePair ||
                                                m.load[k].kind == LoadKind::TorquePair) && m.load[k].react == i));
        for (int k = i + 1; k < m.nFrames && empty; k++)
            empty = m.frame[k].parent != i;
        m.bare[i] = empty;
        if (empty && m.shape[i] == ShapeRiding)
            m.shape[i] = ShapeRidingEmpty;
    }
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
    deriveFold(m);
    deriveShapes(m);
    deriveRowTape(m);
    m.anyAcc = false;
    for (int i = 0; i < m.nFrames; i++)
        m.anyAcc = m.anyAcc || m.frame[i].out.a_0 != nullptr || m.frame[i].out.alpha_0 != nullptr;
    for (int i = 0; i < m.nPoints; i++)
        m.anyAcc = m.anyAcc || m.point[i].acc != nullptr;
    m.final = true;
    return 0;
}

// ---- the passes ----------------------------------------------------------------------------------

namespace {

// The free root (ShapeFreeRoot) written out: own coordinates x, y, z, yaw, pitch, roll.
template <class S> void kinFreeRoot(const FrameDef &d, const S &src, FrameState &f)
{
    const int roll = d.coord[5], pitch = d.coord[4], yaw = d.coord[3];
    const double r[3] = {src.q(roll), src.q(pitch), src.q(yaw)}, rv[3] = {src.qp(roll), src.qp(pitch), src.qp(yaw)};
    double cs[3], sn[3];
    for (int k = 0; k < 3; k++)
        sinCos(r[k], cs[k], sn[k]);
    yawPitchRollAxes(cs[2], sn[2], cs[1], sn[1], cs[0], sn[0], f.R);
    const double e0[3] = {cs[2] * cs[1], sn[2] * cs[1], -sn[1]};   // roll axis Rz Ry ex
    const double e1[3] = {-sn[2], cs[2], 0};                        // pitch axis Rz ey
    const double e2[3] = {0, 0, 1};                                 // yaw axis
    for (int k = 0; k < 3; k++) {
        f.o[k] = f.r[k] = src.q(d.coord[k]);
        f.v[k] = src.qp(d.coord[k]);
        f.w[k] = e0[k] * rv[0] + e1[k] * rv[1] + e2[k] * rv[2];
        f.ao[k] = 0;
    }
    // Velocity term of the angular acceleration: the time derivative of the axes times the rates.
    const double de1[3] = {-cs[2] * rv[2], -sn[2] * rv[2], 0};       // d(Rz ey)/dt
    double outer[3];
    for (int k = 0; k < 3; k++)
        outer[k] = e2[k] * rv[2] + e1[k] * rv[1];
    double de0[3];
    cross(outer, e0, de0);                                          // d(Rz Ry ex)/dt
    for (int k = 0; k < 3; k++)
        f.alo[k] = de1[k] * rv[1] + de0[k] * rv[0];
    for (int j = 0; j < 6; j++)
        for (int k = 0; k < 3; k++) {
            f.Vo[j][k] = j < 3 && j == k ? 1.0 : 0.0;
            f.W[j][k] = j == 3 ? e2[k] : j == 4 ? e1[k] : j == 5 ? e0[k] : 0.0;
        }
}

#ifdef VQ_MBDENSE_SSE2
// A frame's axes with every cell in both lanes, to turn two vectors at once.
struct AxesBoth {
    __m128d c[3][3];
};

inline AxesBoth bothLanes(const double R[3][3])
{
    AxesBoth a;
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            a.c[i][k] = _mm_set1_pd(R[i][k]);
    return a;
}

// R v of the vector in each lane, every sum formed as mulMV forms it.
inline void turnBoth(const AxesBoth &R, const __m128d v[3], __m128d out[3])
{
    for (int i = 0; i < 3; i++)
        out[i] = _mm_add_pd(_mm_add_pd(_mm_mul_pd(R.c[i][0], v[0]), _mm_mul_pd(R.c[i][1], v[1])),
                            _mm_mul_pd(R.c[i][2], v[2]));
}

// Two vectors side by side: a in the low lane, b in the high one.
inline void sideBySide(const double a[3], const double b[3], __m128d out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = _mm_set_pd(b[k], a[k]);
}

inline void apart(const __m128d v[3], double a[3], double b[3])
{
    for (int k = 0; k < 3; k++) {
        _mm_storel_pd(&a[k], v[k]);
        _mm_storeh_pd(&b[k], v[k]);
    }
}

// A frame's axes and its offset from the parent's origin: the relative axes and offset turned by
// the parent's axes, the first two columns together, then the third with the offset.
inline __attribute__((always_inline)) void turnAxesAndOffset(const AxesBoth &R, const double Rrel[3][3],
                                                             const double s[3], FrameState &f)
{
    __m128d in[3], out[3];
    for (int k = 0; k < 3; k++)
        in[k] = _mm_loadu_pd(Rrel[k]);
    turnBoth(R, in, out);
    for (int i = 0; i < 3; i++)
        _mm_storeu_pd(f.R[i], out[i]);
    for (int k = 0; k < 3; k++)
        in[k] = _mm_set_pd(s[k], Rrel[k][2]);
    turnBoth(R, in, out);
    for (int i = 0; i < 3; i++) {
        _mm_storel_pd(&f.R[i][2], out[i]);
        _mm_storeh_pd(&f.r[i], out[i]);
    }
}

// A frame's motion from its parent's and the relative motion's parts, translational | rotational side
// by side: o = p.o + r, v | w = (p.v + w x r | p.w) + vw, ao | alo = (p.ao + alo x r + w x w x r | p.alo)
// + (2 | 1) w x vw + acc, lane by lane the sums of the scalar form.
inline __attribute__((always_inline)) void putMotion(const FrameState &p, const double r[3], const double wxr[3],
                                                     const double alxr[3], const double wxwxr[3], const __m128d vw[3],
                                                     const __m128d wxvw[3], const __m128d acc[3], FrameState &f)
{
    const __m128d twoOne = _mm_set_pd(1.0, 2.0);   // 2 w x vrel | w x wrel: both exact
    for (int k = 0; k < 3; k++) {
        f.o[k] = p.o[k] + r[k];
        const __m128d v = _mm_add_pd(_mm_set_pd(p.w[k], p.v[k] + wxr[k]), vw[k]);
        _mm_storel_pd(&f.v[k], v);
        _mm_storeh_pd(&f.w[k], v);
        const __m128d aa = _mm_add_pd(
            _mm_add_pd(_mm_set_pd(p.alo[k], p.ao[k] + alxr[k] + wxwxr[k]), _mm_mul_pd(twoOne, wxvw[k])), acc[k]);
        _mm_storel_pd(&f.ao[k], aa);
        _mm_storeh_pd(&f.alo[k], aa);
    }
}
#endif

// A wheel carrier on its parent (ShapeCarrier, ShapeOnFreeRoot): compose() with the carrier's one
// coordinate, its joint record read in place, every sum formed as compose() forms it.
template <class S> void kinCarrier(const FrameDef &d, const S &src, const FrameState &p, FrameState &f)
{
    const CarrierIn &c = d.carrier;
    const double s[3] = {c.design[0] + c.disp[0], c.design[1] + c.disp[1], c.design[2] + c.disp[2]};
    static constexpr double zero[3] = {0, 0, 0};
    const double *trnAcc = c.trnAcc != nullptr ? c.trnAcc : zero, *rotAcc = c.rotAcc != nullptr ? c.rotAcc : zero;
    double *r = f.r;
    const double qp = src.qp(d.coord[0]);
#ifdef VQ_MBDENSE_SSE2
    // The parent's axes turn eight vectors, two at a time (the first two columns of the carrier's
    // axes straight from their rows); the translational and rotational parts then go on side by
    // side, lane by lane the sums of the scalar form.
    const AxesBoth R = bothLanes(p.R);
    __m128d in[3], out[3];
    turnAxesAndOffset(R, c.R, s, f);
    sideBySide(c.trnDir, c.rotDir, in);
    turnBoth(R, in, out);
    apart(out, f.Vo[0], f.W[0]);
    __m128d rel[3], acc[3], wxrel[3];   // vrel | wrel,  Rbt | Rbr,  w x vrel | w x wrel
    const __m128d q = _mm_set1_pd(qp);
    for (int k = 0; k < 3; k++)
        rel[k] = _mm_add_pd(_mm_setzero_pd(), _mm_mul_pd(out[k], q));
    sideBySide(trnAcc, rotAcc, in);
    turnBoth(R, in, acc);
    const __m128d w0 = _mm_set1_pd(p.w[0]), w1 = _mm_set1_pd(p.w[1]), w2 = _mm_set1_pd(p.w[2]);
    wxrel[0] = _mm_sub_pd(_mm_mul_pd(w1, rel[2]), _mm_mul_pd(w2, rel[1]));
    wxrel[1] = _mm_sub_pd(_mm_mul_pd(w2, rel[0]), _mm_mul_pd(w0, rel[2]));
    wxrel[2] = _mm_sub_pd(_mm_mul_pd(w0, rel[1]), _mm_mul_pd(w1, rel[0]));
    double wxr[3], wxwxr[3], alxr[3];
    cross(p.w, r, wxr);
    cross(p.w, wxr, wxwxr);
    cross(p.alo, r, alxr);
    putMotion(p, r, wxr, alxr, wxwxr, rel, wxrel, acc, f);
#else
    mulMV(p.R, s, r);
    mulMM(p.R, c.R, f.R);
    mulMV(p.R, c.trnDir, f.Vo[0]);
    mulMV(p.R, c.rotDir, f.W[0]);
    double vrel[3], wrel[3], Rbt[3], Rbr[3];
    for (int k = 0; k < 3; k++) {
        vrel[k] = 0.0 + f.Vo[0][k] * qp;
        wrel[k] = 0.0 + f.W[0][k] * qp;
    }
    mulMV(p.R, trnAcc, Rbt);
    mulMV(p.R, rotAcc, Rbr);
    double wxr[3], wxwxr[3], wxvrel[3], wxwrel[3], alxr[3];
    cross(p.w, r, wxr);
    cross(p.w, wxr, wxwxr);
    cross(p.w, vrel, wxvrel);
    cross(p.w, wrel, wxwrel);
    cross(p.alo, r, alxr);
    for (int k = 0; k < 3; k++) {
        f.o[k] = p.o[k] + r[k];
        f.v[k] = p.v[k] + wxr[k] + vrel[k];
        f.w[k] = p.w[k] + wrel[k];
        f.ao[k] = p.ao[k] + alxr[k] + wxwxr[k] + 2 * wxvrel[k] + Rbt[k];
        f.alo[k] = p.alo[k] + wxwrel[k] + Rbr[k];
    }
#endif
}

#ifdef VQ_MBDENSE_SSE2
// compose() on a parent frame, on double: the parent's axes turn the relative motion's vectors two
// at a time (the first two columns of its axes; the third with the origin; each own coordinate's
// partial velocity with its angular one; the remaining accelerations), and the translational and
// rotational parts go on side by side, lane by lane the sums of the scalar form.
template <class S>
inline __attribute__((always_inline)) void composeOn(const FrameDef &d, const S &src, const Relative<double> &rel,
                                                     const FrameState &p, FrameState &f)
{
    const AxesBoth R = bothLanes(p.R);
    __m128d in[3], out[3];
    turnAxesAndOffset(R, rel.R, rel.s, f);
    double *r = f.r;
    __m128d vw[3];   // vrel | wrel
    if (d.kind == JointKind::Prescribed) {   // only a prescribed joint moves without coordinates
        sideBySide(rel.vp, rel.wp, in);
        turnBoth(R, in, vw);
    } else {
        vw[0] = vw[1] = vw[2] = _mm_setzero_pd();
    }
    const bool rev = rel.rev;
    for (int jj = 0; jj < rel.nOwn; jj++) {
        const int j = summed(d, rev, jj);
        sideBySide(rel.d[j], rel.e[j], in);
        turnBoth(R, in, out);
        apart(out, f.Vo[j], f.W[j]);
        const __m128d rate = _mm_set1_pd(src.qp(d.coord[j]));
        for (int k = 0; k < 3; k++)
            vw[k] = _mm_add_pd(vw[k], _mm_mul_pd(out[k], rate));
    }
    __m128d acc[3];   // Rbt | Rbr
    sideBySide(rel.bt, rel.br, in);
    turnBoth(R, in, acc);
    // w x r | alo x r, and w x vrel | w x wrel
    const __m128d a0 = _mm_set_pd(p.alo[0], p.w[0]), a1 = _mm_set_pd(p.alo[1], p.w[1]), a2 = _mm_set_pd(p.alo[2], p.w[2]);
    const __m128d r0 = _mm_set1_pd(r[0]), r1 = _mm_set1_pd(r[1]), r2 = _mm_set1_pd(r[2]);
    const __m128d xr[3] = {_mm_sub_pd(_mm_mul_pd(a1, r2), _mm_mul_pd(a2, r1)),
                           _mm_sub_pd(_mm_mul_pd(a2, r0), _mm_mul_pd(a0, r2)),
                           _mm_sub_pd(_mm_mul_pd(a0, r1), _mm_mul_pd(a1, r0))};
    const __m128d w0 = _mm_set1_pd(p.w[0]), w1 = _mm_set1_pd(p.w[1]), w2 = _mm_set1_pd(p.w[2]);
    const __m128d wxvw[3] = {_mm_sub_pd(_mm_mul_pd(w1, vw[2]), _mm_mul_pd(w2, vw[1])),
                             _mm_sub_pd(_mm_mul_pd(w2, vw[0]), _mm_mul_pd(w0, vw[2])),
                             _mm_sub_pd(_mm_mul_pd(w0, vw[1]), _mm_mul_pd(w1, vw[0]))};
    double wxr[3], alxr[3], wxwxr[3];
    apart(xr, wxr, alxr);
    cross(p.w, wxr, wxwxr);
    putMotion(p, r, wxr, alxr, wxwxr, vw, wxvw, acc, f);
}
#endif

// The frame pass on coordinates and rates read from src.
// A frame's outputs of the kinematics.
inline void putFrame(const FrameOut &out, const FrameState &f)
{
    put3(out.t_0, f.o);
    put3(out.v_0, f.v);
    put3(out.omega_0, f.w);
    if (out.Tr2Fr0 == nullptr)
        return;
#ifdef VQ_MBDENSE_SSE2
    // Read as the compositions wrote the axes, each row's first two cells as one pair, so that the
    // loads are served from those stores instead of waiting for them to reach the cache.
    for (int i = 0; i < 3; i++) {
        _mm_storeu_pd(out.Tr2Fr0[i], _mm_loadu_pd(f.R[i]));
        out.Tr2Fr0[i][2] = f.R[i][2];
    }
#else
    memcpy(out.Tr2Fr0, f.R, sizeof f.R);
#endif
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
template <class T, class S> inline __attribute__((always_inline)) void relativeIn(const Model &m, int i, const S &src, Relative<T> &rel)
{
    const FrameDef &d = m.frame[i];
    switch (m.jointShape[i]) {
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
#ifdef VQ_MBDENSE_SSE2
            if constexpr (ahead)
                if (d.parent != Ground) {
                    composeOn(d, src, rel, fs[d.parent], fs[i]);
                    if constexpr (Out)
                        putFrame(d.out, fs[i]);
                    continue;
                }
#endif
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
        if (p.vel == nullptr)   // the points of forces along a fixed line give their place alone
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
    if (m.coordsInPlace)   // the kinematics kept no rates
        for (int r = 0; r < m.n; r++)
            wk.qp[r] = *m.coord[r].qp;
    if (store && m.store == Store::PatternOnly) {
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
    // The dense kernel with the leading lower store forms A in the record, where it is solved from:
    // the rows write every cell of the tree, the others are zeros.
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
    Composite comp[MaxFrames];
    Wrench net[MaxFrames];
    double gen[MaxCoords];
    for (int i = 0; i < n; i++)
        gen[i] = 0;
    ownBodies(m, wk, comp, net);
    applyLoads(m, wk, net, gen);
    // Children after parents: going backwards, a frame's subtree is complete when it is reached.
    for (int i = m.nFrames - 1; i >= 0; i--) {
        const int p = m.frame[i].parent;
        if (m.bare[i])
            continue;   // nothing of its own to carry into its parent
        if (m.shape[i] == ShapeRiding &&
            allZero(reinterpret_cast<const double *>(&comp[i]), sizeof(Composite) / sizeof(double)) &&
            allZero(reinterpret_cast<const double *>(&net[i]), sizeof(Wrench) / sizeof(double)))
            continue;   // a frame riding on its parent without bodies and loads of its own
        rowsOf(m, wk, i, comp[i], net[i], gen);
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
    if (inPlace)
        for (int c = 0; c < m.nZeroCells; c++)
            m.A[m.zeroCell[c]] = 0;
    else
        for (int z = 0; z < m.nZeros; z++)
            wk.rows[m.zero[z][0] * wk.rowStride + m.zero[z][1]] = 0;
    const bool byCell = m.store != Store::LeadingLower;
    const bool stored = wk.implicit != nullptr && addImplicit(m, wk, *wk.implicit, byCell);
    if (wk.rhsOnly) {
        for (int i = 0; i < n; i++)
            m.B[i] = wk.b[i];
        return 0;
    }
    // The cells the store rule names; everything else in the record keeps what it held. The leading
    // lower block goes row by row: its cells outside the pattern are zeros of the scratch.
    if (inPlace) {
        // formed where it is stored
    } else if (!byCell) {
        for (int i = 0; i < n; i++) {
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
    if (inPlace)
        memcpy(wk.qpp, m.B, n * sizeof(double));
    else
        for (int i = 0; i < n; i++)
            m.B[i] = wk.qpp[i] = wk.b[i];
    // A is symmetric: the LU reads its lower triangle for both.
    if (inPlace)
        denseLDLt(m, wk, m.A, wk.qpp, m.stride);
    else if (m.solver == Solver::CroutLU)
        croutLU(m, wk, wk.a, wk.qpp, true);
    else
        solve(m, wk, wk.a, wk.qpp);
    // x - x is 0 for every finite x and NaN otherwise: one test for all rows, the row only then.
    double finite = 0;
    for (int i = 0; i < n; i++) {
        *m.coord[i].qpp = wk.qpp[i];
        finite += wk.qpp[i] - wk.qpp[i];
    }
    int bad = -1;
    for (int i = 0; finite != 0 && i < n && bad < 0; i++)
        if (!std::isfinite(wk.qpp[i]))
            bad = i;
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
        if (m.shape[i] == ShapeOnFreeRoot || m.shape[i] == ShapeCarrier) {   // one own coordinate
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
