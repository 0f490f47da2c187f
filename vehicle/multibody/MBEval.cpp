// MBEval.cpp — the multibody evaluator: a forward pass over the frame tree for positions,
// velocities, partial velocities and the accelerations that remain at zero coordinate
// accelerations; a backward pass that gathers each subtree's mass (composite bodies) and its net
// wrench (loads and weights minus inertia) at the subtree's origin, from which A and B follow row
// by row; then the factorisation and the accelerations of every frame.
#include "MBEval.h"

#include "DenseLDLt.h"

#include "FastMath.h"
#include "Log.h"
#include "Vec3.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vq::mb {

namespace {

using vq::vec3::cross;
using vq::vec3::dot;
using vq::vec3::mulMM;
using vq::vec3::mulMV;

// Whether every one of n numbers is zero (of either sign), in one pass without a branch per number.
inline bool allZero(const double *v, int n)
{
#ifdef VQ_MBDENSE_SSE2
    __m128i bits = _mm_setzero_si128();   // two at a time
    int i = 0;
    for (; i + 1 < n; i += 2)
        bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_loadu_pd(&v[i])));
    if (i < n)
        bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_load_sd(&v[i])));
    bits = _mm_slli_epi64(bits, 1);   // all but the sign: zero only for +0 and -0
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
#else
    uint64_t bits = 0;
    for (int i = 0; i < n; i++) {
        uint64_t u;
        memcpy(&u, &v[i], sizeof u);
        bits |= u << 1;   // all but the sign: zero only for +0 and -0
    }
    return bits == 0;
#endif
}

// Whether the six cells off the diagonal of J are zero (of either sign), as allZero.
inline bool offDiagonalZero(const double J[3][3])
{
#ifdef VQ_MBDENSE_SSE2
    const double *c = &J[0][0];   // row by row: 1 2 | 3 | 5 6 | 7 off the diagonal
    __m128i bits = _mm_or_si128(_mm_castpd_si128(_mm_loadu_pd(c + 1)), _mm_castpd_si128(_mm_loadu_pd(c + 5)));
    bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_unpacklo_pd(_mm_load_sd(c + 3), _mm_load_sd(c + 7))));
    bits = _mm_slli_epi64(bits, 1);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
#else
    return J[0][1] == 0 && J[0][2] == 0 && J[1][2] == 0 && J[1][0] == 0 && J[2][0] == 0 && J[2][1] == 0;
#endif
}

// R J R^T for a symmetric J. J in its principal axes (principal: offDiagonalZero(J), a wheel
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

// acc += s v
inline void accumulate(double acc[3], const double v[3], double s)
{
    acc[0] += v[0] * s;
    acc[1] += v[1] * s;
    acc[2] += v[2] * s;
}

inline void read3(const double *const comp[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = comp[k] != nullptr ? *comp[k] : 0.0;
}

// A frame record's field, when the table names one. Element by element: the source was mostly
// just stored that way, and a wider load of it would wait for those stores to drain.
inline void put3(double *dst, const double src[3])
{
    if (dst != nullptr) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

void writeFrame(const FrameOut &out, const FrameState &f)
{
    put3(out.t_0, f.o);
    put3(out.v_0, f.v);
    put3(out.omega_0, f.w);
    if (out.Tr2Fr0 != nullptr)
        memcpy(out.Tr2Fr0, f.R, sizeof f.R);
}

double qOf(const Model &m, int c)
{
    return *m.coord[c].q;
}

double qpOf(const Model &m, int c)
{
    return *m.coord[c].qp;
}

// Rz(psi) Ry(theta) Rx(phi) with its sines and cosines.
void zyxRotation(const double r[3], double R[3][3], double cs[3], double sn[3])
{
    for (int k = 0; k < 3; k++) {
        const vq::num::SinCos sc = vq::num::fastSinCos(r[k]);
        sn[k] = sc.sin;
        cs[k] = sc.cos;
    }
    const double cf = cs[0], sf = sn[0], ct = cs[1], st = sn[1], cp = cs[2], sp = sn[2];
    R[0][0] = cp * ct;
    R[0][1] = cp * st * sf - sp * cf;
    R[0][2] = cp * st * cf + sp * sf;
    R[1][0] = sp * ct;
    R[1][1] = sp * st * sf + cp * cf;
    R[1][2] = sp * st * cf - cp * sf;
    R[2][0] = -st;
    R[2][1] = ct * sf;
    R[2][2] = ct * cf;
}

void kinRoot(const Model &m, const FrameDef &d, FrameState &f)
{
    const int c0 = d.coord0;
    const double r[3] = {qOf(m, c0 + 3), qOf(m, c0 + 4), qOf(m, c0 + 5)};
    const double rv[3] = {qpOf(m, c0 + 3), qpOf(m, c0 + 4), qpOf(m, c0 + 5)};
    double cs[3], sn[3];
    zyxRotation(r, f.R, cs, sn);
    const double e0[3] = {cs[2] * cs[1], sn[2] * cs[1], -sn[1]};   // roll axis Rz Ry ex
    const double e1[3] = {-sn[2], cs[2], 0};                        // pitch axis Rz ey
    const double e2[3] = {0, 0, 1};                                 // yaw axis
    for (int k = 0; k < 3; k++) {
        f.o[k] = qOf(m, c0 + k);
        f.v[k] = qpOf(m, c0 + k);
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
    f.nOwn = 6;
    f.coord0 = c0;
    f.parent = -1;
    f.r[0] = f.r[1] = f.r[2] = 0;
    for (int j = 0; j < 6; j++) {
        for (int k = 0; k < 3; k++) {
            f.Vo[j][k] = j < 3 && j == k ? 1.0 : 0.0;
            f.W[j][k] = j == 3 ? e0[k] : j == 4 ? e1[k] : j == 5 ? e2[k] : 0.0;
        }
    }
}

// Relative motion of a child against its parent, in the parent's axes.
struct Relative {
    double s[3];              // origin
    double RJ[3][3];          // axes
    int nOwn;
    double d[5][3], e[5][3];  // own partial velocities
    double bt[3], br[3];      // remaining accelerations
};

void relCarrier(const FrameDef &d, Relative &rel)
{
    const CarrierIn &c = d.carrier;
    for (int k = 0; k < 3; k++) {
        rel.s[k] = c.design[k] + c.disp[k];
        rel.d[0][k] = c.trnDir[k];
        rel.e[0][k] = c.rotDir[k];
        rel.bt[k] = c.trnAcc != nullptr ? c.trnAcc[k] : 0.0;
        rel.br[k] = c.rotAcc != nullptr ? c.rotAcc[k] : 0.0;
    }
    memcpy(rel.RJ, c.R, sizeof rel.RJ);
    rel.nOwn = 1;
}

void relMount(const Model &m, const FrameDef &d, Relative &rel)
{
    const int c0 = d.coord0;
    const int nt = d.nTrans;
    for (int k = 0; k < 3; k++)
        rel.s[k] = (d.jointPos != nullptr ? d.jointPos[k] : 0.0) + (nt == 3 ? qOf(m, c0 + k) : 0.0);
    const double rx = qOf(m, c0 + nt), ry = qOf(m, c0 + nt + 1);
    const double rvx = qpOf(m, c0 + nt), rvy = qpOf(m, c0 + nt + 1);
    const vq::num::SinCos scx = vq::num::fastSinCos(rx), scy = vq::num::fastSinCos(ry);
    const double cx = scx.cos, sx = scx.sin, cy = scy.cos, sy = scy.sin;
    // Rx(rx) Ry(ry)
    const double RJ[3][3] = {{cy, 0, sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};
    memcpy(rel.RJ, RJ, sizeof RJ);
    rel.nOwn = nt + 2;
    for (int j = 0; j < nt; j++)
        for (int k = 0; k < 3; k++) {
            rel.d[j][k] = j == k ? 1.0 : 0.0;
            rel.e[j][k] = 0;
        }
    const double ex[3] = {1, 0, 0}, ey1[3] = {0, cx, sx};   // ex and Rx(rx) ey
    for (int k = 0; k < 3; k++) {
        rel.d[nt][k] = rel.d[nt + 1][k] = 0;
        rel.e[nt][k] = ex[k];
        rel.e[nt + 1][k] = ey1[k];
        rel.bt[k] = 0;
    }
    rel.br[0] = 0;                     // rvx rvy (ex x Rx ey)
    rel.br[1] = -sx * rvx * rvy;
    rel.br[2] = cx * rvx * rvy;
}

void relFixed(const FrameDef &d, Relative &rel)
{
    for (int k = 0; k < 3; k++) {
        rel.s[k] = d.jointPos != nullptr ? d.jointPos[k] : 0.0;
        rel.bt[k] = rel.br[k] = 0;
        for (int j = 0; j < 3; j++)
            rel.RJ[k][j] = k == j ? 1.0 : 0.0;
    }
    rel.nOwn = 0;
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
#endif

// A wheel carrier: kinChild with the carrier's one coordinate, its joint record read in place.
// Every sum is formed as kinChild forms it, so both give the same bits.
void kinCarrier(const Model &m, const FrameDef &d, const FrameState &p, FrameState &f)
{
    const CarrierIn &c = d.carrier;
    const double s[3] = {c.design[0] + c.disp[0], c.design[1] + c.disp[1], c.design[2] + c.disp[2]};
    static constexpr double zero[3] = {0, 0, 0};
    const double *trnAcc = c.trnAcc != nullptr ? c.trnAcc : zero, *rotAcc = c.rotAcc != nullptr ? c.rotAcc : zero;
    double *r = f.r;
    const double qp = qpOf(m, d.coord0);
    f.nOwn = 1;
    f.coord0 = d.coord0;
    f.parent = d.parent;
#ifdef VQ_MBDENSE_SSE2
    // The parent's axes turn eight vectors, two at a time (the first two columns of the carrier's
    // axes straight from their rows); the translational and rotational parts then go on side by
    // side, lane by lane the sums of the scalar form.
    const AxesBoth R = bothLanes(p.R);
    __m128d in[3], out[3];
    for (int k = 0; k < 3; k++)
        in[k] = _mm_loadu_pd(c.R[k]);
    turnBoth(R, in, out);
    for (int i = 0; i < 3; i++)
        _mm_storeu_pd(f.R[i], out[i]);
    for (int k = 0; k < 3; k++)
        in[k] = _mm_set_pd(s[k], c.R[k][2]);
    turnBoth(R, in, out);
    for (int i = 0; i < 3; i++) {
        _mm_storel_pd(&f.R[i][2], out[i]);
        _mm_storeh_pd(&r[i], out[i]);
    }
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
    const __m128d twoOne = _mm_set_pd(1.0, 2.0);   // 2 w x vrel | w x wrel: both exact
    for (int k = 0; k < 3; k++) {
        f.o[k] = p.o[k] + r[k];
        const __m128d vw = _mm_add_pd(_mm_set_pd(p.w[k], p.v[k] + wxr[k]), rel[k]);
        _mm_storel_pd(&f.v[k], vw);
        _mm_storeh_pd(&f.w[k], vw);
        const __m128d aa = _mm_add_pd(
            _mm_add_pd(_mm_set_pd(p.alo[k], p.ao[k] + alxr[k] + wxwxr[k]), _mm_mul_pd(twoOne, wxrel[k])), acc[k]);
        _mm_storel_pd(&f.ao[k], aa);
        _mm_storeh_pd(&f.alo[k], aa);
    }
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

void kinChild(const Model &m, const FrameDef &d, const FrameState &p, FrameState &f)
{
    Relative rel;
    switch (d.joint) {
    case Joint::Carrier: relCarrier(d, rel); break;
    case Joint::Mount: relMount(m, d, rel); break;
    default: relFixed(d, rel); break;
    }
    double *r = f.r;
    mulMV(p.R, rel.s, r);
    mulMM(p.R, rel.RJ, f.R);
    double vrel[3] = {0, 0, 0}, wrel[3] = {0, 0, 0};
    f.nOwn = rel.nOwn;
    f.coord0 = d.coord0;
    f.parent = d.parent;
    for (int j = 0; j < rel.nOwn; j++) {
        mulMV(p.R, rel.d[j], f.Vo[j]);
        mulMV(p.R, rel.e[j], f.W[j]);
        const double qp = qpOf(m, d.coord0 + j);
        accumulate(vrel, f.Vo[j], qp);
        accumulate(wrel, f.W[j], qp);
    }
    double wxr[3], wxwxr[3], wxvrel[3], wxwrel[3], alxr[3], Rbt[3], Rbr[3];
    cross(p.w, r, wxr);
    cross(p.w, wxr, wxwxr);
    cross(p.w, vrel, wxvrel);
    cross(p.w, wrel, wxwrel);
    cross(p.alo, r, alxr);
    mulMV(p.R, rel.bt, Rbt);
    mulMV(p.R, rel.br, Rbr);
    for (int k = 0; k < 3; k++) {
        f.o[k] = p.o[k] + r[k];
        f.v[k] = p.v[k] + wxr[k] + vrel[k];
        f.w[k] = p.w[k] + wrel[k];
        f.ao[k] = p.ao[k] + alxr[k] + wxwxr[k] + 2 * wxvrel[k] + Rbt[k];
        f.alo[k] = p.alo[k] + wxwrel[k] + Rbr[k];
    }
}

// Mass of a subtree about a point, in Fr0 axes.
struct Composite {
    double M;
    double S[3];              // first moment
    double J[3][3];           // inertia about the point
};

// Net wrench at a point, in Fr0: loads and weights minus inertia.
struct Wrench {
    double F[3];
    double T[3];
};

// Whether a composite's centre of mass is its reference point.
inline bool isCentred(const Composite &c)
{
    return c.S[0] == 0 && c.S[1] == 0 && c.S[2] == 0;
}

// Adds a subtree composite about its origin to its parent's composite, whose origin lies d before it;
// centred: isCentred(src).
inline void shiftInto(Composite &dst, const Composite &src, const double d[3], bool centred)
{
    if (centred) {
        // Its centre of mass at its origin (a wheel carrier): the terms of S drop out.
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

// The generalised inertia force of a composite moved by one partial motion (w, v) of its reference
// point: its force f = M v + w x S and its torque t = J w + S x v. The generalised mass of that motion
// and another one (w2, v2) is then v2 . f + w2 . t.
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

// The same for a composite whose reference point is its centre of mass (S = 0, a wheel carrier): the
// terms of S drop out.
inline void inertiaAtCentre(const Composite &c, const double w[3], const double v[3], double f[3], double t[3])
{
    mulMV(c.J, w, t);
    for (int k = 0; k < 3; k++)
        f[k] = c.M * v[k];
}

// The same for a turn alone (v = 0, the free root's rotations): the terms of v drop out. The force
// keeps the zero that M v adds, so that a zero of w x S comes out as before (+0).
inline void inertiaOfTurn(const Composite &c, const double w[3], double f[3], double t[3])
{
    double wxS[3];
    cross(w, c.S, wxS);
    mulMV(c.J, w, t);
    for (int k = 0; k < 3; k++)
        f[k] = 0.0 + wxS[k];
}

// A mass record's values as its key holds them: mass, weight, inertia, centre (zeros for none).
inline void keyOf(const MassDef &md, double key[14])
{
    static constexpr double zero[3] = {0, 0, 0};
    const double *c = md.pos != nullptr ? md.pos : zero;
    key[0] = md.body->mass;
    key[1] = md.body->weight;
    memcpy(&key[2], md.body->I, sizeof md.body->I);
    for (int k = 0; k < 3; k++)
        key[11 + k] = c[k];
}

// Whether a mass record reads as its key, bit for bit (the sign of a zero too).
inline bool sameAsKey(const MassDef &md, const double key[14])
{
#ifdef VQ_MBDENSE_SSE2
    static constexpr double zero[3] = {0, 0, 0};
    const double *c = md.pos != nullptr ? md.pos : zero, *I = &md.body->I[0][0];
    const auto differ = [key](__m128d v, int i) {
        return _mm_xor_si128(_mm_castpd_si128(v), _mm_load_si128(reinterpret_cast<const __m128i *>(key + i)));
    };
    __m128i bits = differ(_mm_set_pd(md.body->weight, md.body->mass), 0);
    for (int i = 0; i < 8; i += 2)
        bits = _mm_or_si128(bits, differ(_mm_loadu_pd(I + i), 2 + i));
    bits = _mm_or_si128(bits, differ(_mm_set_pd(c[0], I[8]), 10));
    bits = _mm_or_si128(bits, differ(_mm_loadu_pd(c + 1), 12));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
#else
    double now[14];
    keyOf(md, now);
    return memcmp(now, key, sizeof now) == 0;
#endif
}

// Every frame's own mass records summed in its axes, and their keys.
void sumOwnMasses(const Model &m, MassSums &sums)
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
        if (b->mass == 0 && b->weight == 0 && allZero(&b->I[0][0], 9))
            continue;   // an empty load slot adds nothing
        OwnMass &o = own[md.frame];
        o.M += b->mass;
        o.W += b->weight;
        if (md.pos == nullptr) {
            for (int a = 0; a < 3; a++)
                for (int k = 0; k < 3; k++)
                    o.J[a][k] += b->I[a][k];
            continue;
        }
        o.placed = true;
        const double *c = md.pos;
        const double cc = dot(c, c);
        for (int a = 0; a < 3; a++) {
            o.S[a] += b->mass * c[a];
            o.WS[a] += b->weight * c[a];
            for (int k = 0; k < 3; k++)
                o.J[a][k] += b->I[a][k] + b->mass * ((a == k ? cc : 0.0) - c[a] * c[k]);
        }
    }
    for (int f = 0; f < m.nFrames; f++) {
        OwnMass &o = own[f];
        o.atOrigin = !o.placed || (o.S[0] == 0 && o.S[1] == 0 && o.S[2] == 0 && o.WS[0] == 0 && o.WS[1] == 0 &&
                                   o.WS[2] == 0);
        o.principal = offDiagonalZero(o.J);
    }
}

// Own mass records of every frame, their weights, and the inertia and applied wrenches.
void ownBodies(const Model &m, State &s, Composite comp[], Wrench net[])
{
    MassSums &sums = s.masses;
    bool same = sums.model == &m && sums.nMasses == m.nMasses && sums.nFrames == m.nFrames;
    for (int i = 0; i < m.nMasses && same; i++)
        same = sameAsKey(m.mass[i], sums.key[i]);
    if (!same)
        sumOwnMasses(m, sums);
    const OwnMass *own = sums.own;
    for (int f = 0; f < m.nFrames; f++) {
        const FrameState &fs = s.f[f];
        const OwnMass &o = own[f];
        Composite &cp = comp[f];
        Wrench &w = net[f];
        if (o.M == 0 && o.W == 0) {   // a frame without bodies (the rigid car's part B)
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
        // Inertia at zero coordinate accelerations.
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

void applyLoads(const Model &m, const State &s, Wrench net[], double gen[])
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
            read3(l.comp, v);
        }
        if (v[0] == 0 && v[1] == 0 && v[2] == 0)
            continue;   // most loads of a car are idle most of the time
        double v0[3];
        if (l.axes == Fr0) {
            memcpy(v0, v, sizeof v);
        } else {
            mulMV(s.f[l.axes].R, v, v0);
        }
        for (double &c : v0)
            c *= l.sign;
        Wrench &w = net[l.frame];
        if (l.kind == LoadKind::Torque) {
            accumulate(w.T, v0, 1.0);
            continue;
        }
        accumulate(w.F, v0, 1.0);
        if (l.point != nullptr) {
            double r[3], rxF[3];
            mulMV(s.f[l.frame].R, l.point, r);
            cross(r, v0, rxF);
            accumulate(w.T, rxF, 1.0);
        }
    }
}

// The generalised mass between the motion (fr, tr) and a frame's own motion js. The free root's
// partial motions are unit translations and rotations alone: its translation columns are the force
// itself, without the products with ones and zeros.
inline bool isFreeRoot(const FrameState &f)
{
    return f.parent < 0 && f.nOwn == 6;
}

// A rotation axis js (3..5) of the free root against a torque. The pitch axis has no vertical part
// and the yaw axis is the vertical (kinRoot): their products with zeros and the one drop out.
inline double rootAxisDot(const FrameState &f, int js, const double tr[3])
{
    if (js == 3)
        return dot(f.W[3], tr);
    if (js == 4)
        return f.W[4][0] * tr[0] + f.W[4][1] * tr[1];
    return tr[2];
}

inline double withOwnMotion(const FrameState &f, bool freeRoot, int js, const double fr[3], const double tr[3])
{
    if (freeRoot)
        return js < 3 ? fr[js] : rootAxisDot(f, js, tr);
    return dot(f.Vo[js], fr) + dot(f.W[js], tr);
}

// A's rows and B of a frame's own coordinates, from its complete subtree (atCentre: isCentred(c)).
// The generalised inertia force of an own motion, carried up the tree to each ancestor's origin,
// meets that ancestor's own motions there.
// How a frame's rows are formed: the free root (isFreeRoot: six rows, no parent), a frame of one
// coordinate hung on the free root with its rows after the root's (a wheel carrier), any other.
enum class RowsKind { FreeRoot, OnRoot, General };

RowsKind rowsKind(const State &s, const FrameState &f)
{
    if (isFreeRoot(f))
        return RowsKind::FreeRoot;
    if (f.nOwn == 1 && f.parent >= 0 && isFreeRoot(s.f[f.parent]) && s.f[f.parent].coord0 + 5 < f.coord0)
        return RowsKind::OnRoot;
    return RowsKind::General;
}

// Kind: rowsKind of the frame; the loops of the first two kinds then have fixed bounds.
template <RowsKind Kind>
void rowsOf(const Model &m, const State &s, int i, const Composite &c, bool atCentre, const Wrench &w,
            const double gen[])
{
    const FrameState &f = s.f[i];
    constexpr bool freeRoot = Kind == RowsKind::FreeRoot;
    const int nOwn = Kind == RowsKind::FreeRoot ? 6 : Kind == RowsKind::OnRoot ? 1 : f.nOwn;
    for (int jr = 0; jr < nOwn; jr++) {
        const int r = f.coord0 + jr;
        double fr[3], tr[3];
        if (freeRoot && jr < 3) {
            // A unit translation of the free root: its force is the mass along it. Its torque would
            // only be carried to a parent, which the root has not.
            fr[0] = fr[1] = fr[2] = 0;
            fr[jr] = c.M;
            tr[0] = tr[1] = tr[2] = 0;
        } else if (freeRoot) {
            inertiaOfTurn(c, f.W[jr], fr, tr);
        } else if (atCentre) {
            inertiaAtCentre(c, f.W[jr], f.Vo[jr], fr, tr);
        } else {
            inertiaOfMotion(c, f.W[jr], f.Vo[jr], fr, tr);
        }
        double *row = &m.A[r * m.stride];
        if (freeRoot) {
            for (int js = 0; js <= jr && js < 3; js++)
                row[f.coord0 + js] = fr[js];
            for (int js = 3; js <= jr; js++)
                row[f.coord0 + js] = rootAxisDot(f, js, tr);
        } else {
            for (int js = 0; js <= jr; js++)
                row[f.coord0 + js] = withOwnMotion(f, false, js, fr, tr);
        }
        for (int cur = i; !freeRoot && s.f[cur].parent >= 0;) {
            const FrameState &fc = s.f[cur];
            double rxf[3];
            cross(fc.r, fr, rxf);
            for (int k = 0; k < 3; k++)
                tr[k] += rxf[k];
            const FrameState &P = s.f[fc.parent];
            if (Kind == RowsKind::OnRoot || (P.parent < 0 && P.nOwn == 6 && P.coord0 + 5 < r)) {
                // the free root left of the diagonal: its translations take the force itself
                double *cols = row + P.coord0;
                cols[0] = fr[0];
                cols[1] = fr[1];
                cols[2] = fr[2];
                for (int js = 3; js < 6; js++)
                    cols[js] = rootAxisDot(P, js, tr);
                break;
            }
            const bool parentFree = isFreeRoot(P);
            for (int js = 0; js < P.nOwn; js++) {
                const int col = P.coord0 + js;
                const double a = withOwnMotion(P, parentFree, js, fr, tr);
                if (col <= r)
                    row[col] = a;
                else
                    m.A[col * m.stride + r] = a;
            }
            cur = fc.parent;
        }
        m.B[r] = withOwnMotion(f, freeRoot, jr, w.F, w.T) + gen[r];
    }
}

// The cells of A's lower triangle that rowsOf leaves alone, as offsets into A: they are zero by the
// tree's structure (carriers side by side), so only they are cleared before the rows are formed.
// Walks the frames as dynamics and rowsOf do.
int unwrittenCells(const Model &m, const State &s, short cells[])
{
    bool written[MaxCoords][MaxCoords] = {};
    const auto mark = [&](int r, int c) {
        if (r >= 0 && r < m.n && c >= 0 && c < m.n)
            written[r][c] = true;
    };
    for (int i = 0; i < m.nFrames; i++) {
        const FrameState &f = s.f[i];
        if (f.same >= 0)
            continue;
        for (int jr = 0; jr < f.nOwn; jr++) {
            const int r = f.coord0 + jr;
            for (int js = 0; js <= jr; js++)
                mark(r, f.coord0 + js);
            for (int cur = i; s.f[cur].parent >= 0;) {
                const FrameState &P = s.f[s.f[cur].parent];
                if (P.parent < 0 && P.nOwn == 6 && P.coord0 + 5 < r) {
                    for (int js = 0; js < 6; js++)
                        mark(r, P.coord0 + js);
                    break;
                }
                for (int js = 0; js < P.nOwn; js++) {
                    const int col = P.coord0 + js;
                    if (col <= r)
                        mark(r, col);
                    else
                        mark(col, r);
                }
                cur = s.f[cur].parent;
            }
        }
    }
    int nCells = 0;
    for (int i = 0; i < m.n; i++)
        for (int j = 0; j <= i; j++)
            if (!written[i][j])
                cells[nCells++] = static_cast<short>(i * m.stride + j);
    return nCells;
}

// L D L^T of the lower triangle of src, solving b in place; see mbdense::ldlt.
template <int Stride, int Size = 0> void ldlt(int n, const double *src, int srcStride, double *a, double *b)
{
    double inv[Stride];
    mbdense::ldlt<Stride, Size>(n, src, srcStride, a, b, inv);
}

// The wheel carrier rows at the end of A: a carrier's coordinate is the only one of its frame, its
// frame hangs on the frame of rows 0.. (the body) and carries no frame with coordinates. Its row of A
// then holds nothing but the body columns and its diagonal. Returns the first such row of the
// trailing run (n when there is none); bodyEnd[k] is the last body column of carrier row k.
int carrierRows(const State &s, int nFrames, int n, int bodyEnd[])
{
    int hangsOn[MaxCoords];   // per coordinate: last coordinate of the frame it hangs on alone, else -1
    bool hasChild[MaxCoords] = {};
    for (int k = 0; k < n; k++)
        hangsOn[k] = -1;
    for (int i = 0; i < nFrames; i++) {
        const FrameState &f = s.f[i];
        if (f.same >= 0 || f.nOwn == 0 || f.coord0 < 0 || f.coord0 + f.nOwn > n)
            continue;
        int up = f.parent;
        while (up >= 0 && s.f[up].nOwn == 0)
            up = s.f[up].parent;
        if (up < 0)
            continue;
        const FrameState &P = s.f[up];
        hasChild[P.coord0 + P.nOwn - 1] = true;
        int upper = P.parent;   // the frame hung on must be a root (no coordinates above it)
        while (upper >= 0 && s.f[upper].nOwn == 0)
            upper = s.f[upper].parent;
        if (f.nOwn == 1 && P.coord0 == 0 && upper < 0)
            hangsOn[f.coord0] = P.nOwn - 1;
    }
    int first = n, lastBody = -1;
    while (first > 0) {
        const int k = first - 1;
        const int hi = hangsOn[k] > lastBody ? hangsOn[k] : lastBody;
        if (hangsOn[k] < 0 || hasChild[k] || hi >= k)
            break;
        lastBody = hi;
        bodyEnd[k] = hangsOn[k];
        first = k;
    }
    return first;
}

// Solves A x = b whose rows from p on are carrier rows (see carrierRows): each carrier row is
// eliminated into the body block first (a rank-one update of it, no fill among the carrier rows),
// the body block is factorised dense, and the carriers' accelerations follow from the body's. The
// lower triangle of src (row stride srcStride) is read; the solution overwrites b. Body is the body
// block's size when every carrier hangs on all of it (the car: 6, the loops then unrolled), else 0.
template <int Body> void carrierSolve(int n, int p, const int bodyEnd[], const double *src, int srcStride, double *b)
{
    if (Body > 0)
        p = Body;
    double a[MaxCoords * MaxCoords];
    for (int i = 0; i < p; i++) {
        if (Body > 0) {   // whole rows of the fixed block: one straight copy (the cells above are not read)
            memcpy(&a[i * MaxCoords], &src[i * srcStride], Body * sizeof(double));
            continue;
        }
        for (int j = 0; j <= i; j++)
            a[i * MaxCoords + j] = src[i * srcStride + j];
    }
    for (int k = p; k < n; k++) {
        const double *__restrict rk = &src[k * srcStride];
        const double inv = 1.0 / rk[k], bk = b[k] * inv;
#ifdef VQ_MBDENSE_SSE2
        if constexpr (Body == 6) {
            // Two cells at a time; the one past the diagonal in a row's last pair is never read.
            const __m128d r01 = _mm_loadu_pd(rk), r23 = _mm_loadu_pd(rk + 2), r45 = _mm_loadu_pd(rk + 4);
            for (int i = 0; i < 6; i++) {
                const __m128d t = _mm_set1_pd(rk[i] * inv);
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
#endif
        const int end = Body > 0 ? Body - 1 : bodyEnd[k];
        for (int i = 0; i <= end; i++) {
            const double t = rk[i] * inv;
            double *__restrict ri = &a[i * MaxCoords];
            for (int j = 0; j <= i; j++)
                ri[j] -= t * rk[j];
            b[i] -= rk[i] * bk;
        }
    }
    if (Body > 0)
        ldlt<MaxCoords, Body>(p, a, MaxCoords, a, b);
    else
        ldlt<MaxCoords>(p, a, MaxCoords, a, b);
    for (int k = p; k < n; k++) {
        const double *rk = &src[k * srcStride];
        const int end = Body > 0 ? Body - 1 : bodyEnd[k];
        double x = b[k];
        for (int i = 0; i <= end; i++)
            x -= rk[i] * b[i];
        b[k] = x / rk[k];
    }
}

} // namespace


LoadDef torqueOn(int frame, int axes, const double *vec, double sign)
{
    LoadDef l = forceAt(frame, nullptr, axes, vec, sign);
    l.kind = LoadKind::Torque;
    return l;
}

LoadDef genForce(int coord, const double *value, double sign)
{
    LoadDef l;
    l.kind = LoadKind::GenForce;
    l.coord = coord;
    l.comp[0] = value;
    l.sign = sign;
    return l;
}

void addMass(Model &m, int frame, const tBdy *body, const double *pos)
{
    if (m.nMasses >= MaxMasses)
        return;
    MassDef &d = m.mass[m.nMasses++];
    d.frame = frame;
    d.body = body;
    d.pos = pos;
}

void addLoad(Model &m, const LoadDef &load)
{
    if (m.nLoads < MaxLoads)
        m.load[m.nLoads++] = load;
}

void addZero(Model &m, int row, int col)
{
    if (m.nZeros < MaxZeros && row >= col) {
        m.zero[m.nZeros][0] = row;
        m.zero[m.nZeros][1] = col;
        m.nZeros++;
    }
}

LoadDef forceOf(int frame, const double *point, int axes, const double *x, const double *y, const double *z)
{
    LoadDef l;
    l.kind = LoadKind::Force;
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

void addJointForce(Model &m, int frame, const double *jointPos, int axes, const double *const action[3],
                   const double *const reaction[3])
{
    addLoad(m, forceOf(frame, nullptr, axes, action[0], action[1], action[2]));
    addLoad(m, forceOf(m.frame[frame].parent, jointPos, axes, reaction[0], reaction[1], reaction[2]));
}

void addJointTorque(Model &m, int frame, int axes, const double *const action[3], const double *const reaction[3])
{
    addLoad(m, torqueOf(frame, axes, action[0], action[1], action[2]));
    addLoad(m, torqueOf(m.frame[frame].parent, axes, reaction[0], reaction[1], reaction[2]));
}

void kinematics(const Model &m, State &s)
{
    for (int i = 0; i < m.nFrames; i++) {
        const FrameDef &d = m.frame[i];
        FrameState &f = s.f[i];
        f.same = -1;
        if (d.joint == Joint::Free) {
            kinRoot(m, d, f);
        } else if (d.joint == Joint::Fixed && d.jointPos == nullptr) {
            // The parent's motion, as it stands.
            const FrameState &p = s.f[d.parent];
            memcpy(f.R, p.R, sizeof f.R);
            put3(f.o, p.o);
            put3(f.v, p.v);
            put3(f.w, p.w);
            put3(f.ao, p.ao);
            put3(f.alo, p.alo);
            f.nOwn = 0;
            f.coord0 = 0;
            f.parent = d.parent;
            f.r[0] = f.r[1] = f.r[2] = 0;
            f.same = p.same >= 0 ? p.same : d.parent;
        } else if (d.joint == Joint::Carrier) {
            kinCarrier(m, d, s.f[d.parent], f);
        } else {
            kinChild(m, d, s.f[d.parent], f);
        }
        writeFrame(d.out, f);
    }
}

void rootOrientation(const Model &m)
{
    const FrameDef &d = m.frame[0];
    if (d.out.Tr2Fr0 == nullptr)
        return;
    const double r[3] = {qOf(m, d.coord0 + 3), qOf(m, d.coord0 + 4), qOf(m, d.coord0 + 5)};
    double R[3][3], cs[3], sn[3];
    zyxRotation(r, R, cs, sn);
    memcpy(d.out.Tr2Fr0, R, sizeof R);
}

void dynamics(const Model &m, State &s)
{
    const int n = m.n;
    SolvePlan &plan = s.plan;
    if (plan.model != &m || plan.n != n || plan.nFrames != m.nFrames) {
        plan.model = &m;
        plan.n = n;
        plan.nFrames = m.nFrames;
        plan.carrierFirst = carrierRows(s, m.nFrames, n, plan.bodyEnd);
        plan.wholeBody = plan.carrierFirst == 6;
        for (int k = plan.carrierFirst; k < n && plan.wholeBody; k++)
            plan.wholeBody = plan.bodyEnd[k] == 5;
        plan.nClear = unwrittenCells(m, s, plan.clear);
    }
    // Cells the rows below do not write are zero; the lower triangle only: every other cell of the
    // record keeps what it held.
    for (int c = 0; c < plan.nClear; c++)
        m.A[plan.clear[c]] = 0;
    Composite comp[MaxFrames];
    Wrench net[MaxFrames];
    double gen[MaxCoords];
    for (int i = 0; i < n; i++)
        gen[i] = 0;
    ownBodies(m, s, comp, net);
    applyLoads(m, s, net, gen);
    // Children after parents: going backwards, a frame is complete when it is reached.
    for (int i = m.nFrames - 1; i >= 0; i--) {
        const FrameDef &d = m.frame[i];
        const FrameState &f = s.f[i];
        if (f.same >= 0) {
            // A frame riding on another one carries its bodies and loads into its parent's origin.
            if (comp[i].M == 0 && net[i].F[0] == 0 && net[i].F[1] == 0 && net[i].F[2] == 0 && net[i].T[0] == 0 &&
                net[i].T[1] == 0 && net[i].T[2] == 0)
                continue;
            const double zero[3] = {0, 0, 0};
            shiftInto(comp[d.parent], comp[i], zero, isCentred(comp[i]));
            for (int k = 0; k < 3; k++) {
                net[d.parent].F[k] += net[i].F[k];
                net[d.parent].T[k] += net[i].T[k];
            }
            continue;
        }
        const bool centred = isCentred(comp[i]);
        switch (rowsKind(s, f)) {
        case RowsKind::FreeRoot: rowsOf<RowsKind::FreeRoot>(m, s, i, comp[i], centred, net[i], gen); break;
        case RowsKind::OnRoot: rowsOf<RowsKind::OnRoot>(m, s, i, comp[i], centred, net[i], gen); break;
        default: rowsOf<RowsKind::General>(m, s, i, comp[i], centred, net[i], gen); break;
        }
        if (i == 0)
            break;
        const double *dd = f.r;
        shiftInto(comp[d.parent], comp[i], dd, centred);
        double dxF[3];
        cross(dd, net[i].F, dxF);
        Wrench &pw = net[d.parent];
        for (int k = 0; k < 3; k++) {
            pw.F[k] += net[i].F[k];
            pw.T[k] += net[i].T[k] + dxF[k];
        }
    }
    for (int z = 0; z < m.nZeros; z++)
        m.A[m.zero[z][0] * m.stride + m.zero[z][1]] = 0;
    // The factor goes to a scratch matrix, the solution to qpp; A and B stay as formed.
    for (int i = 0; i < n; i++)
        s.qpp[i] = m.B[i];
    if (plan.wholeBody) {
        carrierSolve<6>(n, plan.carrierFirst, plan.bodyEnd, m.A, m.stride, s.qpp);
    } else if (plan.carrierFirst < n) {
        carrierSolve<0>(n, plan.carrierFirst, plan.bodyEnd, m.A, m.stride, s.qpp);
    } else {
        double a[MaxCoords * MaxCoords];
        ldlt<MaxCoords>(n, m.A, m.stride, a, s.qpp);
    }
    for (int i = 0; i < n; i++)
        *m.coord[i].qpp = s.qpp[i];
    double acc[MaxFrames][3], alpha[MaxFrames][3];
    for (int i = 0; i < m.nFrames; i++) {
        const FrameState &f = s.f[i];
        put3(acc[i], f.ao);
        put3(alpha[i], f.alo);
        if (f.parent >= 0) {
            // The parent's motion from the coordinate accelerations, carried to this origin.
            const FrameState &P = s.f[f.parent];
            double dal[3], dalxr[3];
            for (int k = 0; k < 3; k++)
                dal[k] = alpha[f.parent][k] - P.alo[k];
            cross(dal, f.r, dalxr);
            for (int k = 0; k < 3; k++) {
                acc[i][k] += acc[f.parent][k] - P.ao[k] + dalxr[k];
                alpha[i][k] += dal[k];
            }
        }
        if (isFreeRoot(f)) {
            // Unit translations: from the root's zero (kinRoot), the products with ones and zeros
            // leave 0 + qpp.
            for (int k = 0; k < 3; k++)
                acc[i][k] += s.qpp[f.coord0 + k];
            for (int j = 0; j < 6; j++)
                accumulate(alpha[i], f.W[j], s.qpp[f.coord0 + j]);
        } else {
            for (int j = 0; j < f.nOwn; j++) {
                const double qpp = s.qpp[f.coord0 + j];
                accumulate(acc[i], f.Vo[j], qpp);
                accumulate(alpha[i], f.W[j], qpp);
            }
        }
        put3(m.frame[i].out.a_0, acc[i]);
        put3(m.frame[i].out.alpha_0, alpha[i]);
    }
}

void solveLDLt(int n, double *a, int stride, double *b)
{
    // Factor and solve on a scratch matrix of the fixed stride.
    double c[MaxCoords * MaxCoords];
    ldlt<MaxCoords>(n, a, stride, c, b);
    for (int i = 0; i < n; i++)
        for (int j = 0; j <= i; j++)
            a[i * stride + j] = c[i * MaxCoords + j];
}

void logAnB(const Model &m, const char *title)
{
    Log("car: A * qpp = B:  %s\n", title != nullptr ? title : "");
    char line[1024];
    for (int i = 0; i < m.n; i++) {
        int len = snprintf(line, sizeof line, "%2d:", i);
        for (int j = 0; j < m.n && len < (int)sizeof line; j++)
            len += snprintf(line + len, sizeof line - len, "  %12g", j <= i ? m.A[i * m.stride + j] : 0.0);
        if (len < (int)sizeof line)
            snprintf(line + len, sizeof line - len, "  %12g = %12g\n", *m.coord[i].qpp, m.B[i]);
        Log("%s", line);
    }
}

} // namespace vq::mb
