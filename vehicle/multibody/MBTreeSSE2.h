// MBTreeSSE2.h — the multibody evaluator's SSE2 code in one place: sums formed side by side in the
// two lanes of a register (a translational part with its rotational one, two cells of a row), each
// lane the same operations in the same order as one sum at a time would take them, so that the
// results are those of the plain form bit for bit; and bit tests of several numbers at once. Every
// target the program is built for has SSE2 (x86-64).
#pragma once

#include "MBTreePriv.h"

#if !defined(__SSE2__) && !defined(_M_X64)
#error "the multibody evaluator needs SSE2 (an x86-64 target)"
#endif
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace vq::mbt::sse2 {

using detail::cross;
using detail::Relative;
using detail::summed;

// ---- bit tests -----------------------------------------------------------------------------------

// Whether the six cells off the diagonal of J are zero (of either sign), without a branch per cell.
inline bool offDiagonalZero(const double J[3][3])
{
    const double *c = &J[0][0]; // row by row: 1 2 | 3 | 5 6 | 7 off the diagonal
    __m128i bits = _mm_or_si128(_mm_castpd_si128(_mm_loadu_pd(c + 1)), _mm_castpd_si128(_mm_loadu_pd(c + 5)));
    bits = _mm_or_si128(bits, _mm_castpd_si128(_mm_unpacklo_pd(_mm_load_sd(c + 3), _mm_load_sd(c + 7))));
    bits = _mm_slli_epi64(bits, 1); // all but the sign: zero only for +0 and -0
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
}

// Whether a mass record reads as its key, bit for bit (the sign of a zero too); the key as keyOf()
// in the dynamics writes it, its rows 16-byte aligned.
inline bool sameAsKey(const MassDef &md, const double key[MassKeyLen])
{
    static constexpr double zero[3] = {0, 0, 0};
    const double *c = md.pos != nullptr ? md.pos : zero;
    const double *I = &md.body->I[0][0];
    const auto differ = [key](__m128d v, int i) {
        return _mm_xor_si128(_mm_castpd_si128(v), _mm_load_si128(reinterpret_cast<const __m128i *>(key + i)));
    };
    __m128i bits = differ(_mm_set_pd(md.body->weight, md.body->mass), 0);
    for (int i = 0; i < 8; i += 2)
        bits = _mm_or_si128(bits, differ(_mm_loadu_pd(I + i), 2 + i));
    bits = _mm_or_si128(bits, differ(_mm_set_pd(c[0], I[8]), 10));
    bits = _mm_or_si128(bits, differ(_mm_loadu_pd(c + 1), 12));
    if (md.weightPos == md.pos) // the weight at the mass: its key cells repeat the centre's
        return _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    const double *wc = md.weightPos != nullptr ? md.weightPos : zero;
    bits = _mm_or_si128(bits, differ(_mm_loadu_pd(wc), 14));
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(bits, _mm_setzero_si128())) == 0xFFFF;
    uint64_t last, keyLast;
    memcpy(&last, &wc[2], sizeof last);
    memcpy(&keyLast, &key[16], sizeof keyLast);
    return same && last == keyLast;
}

// ---- the frame pass ------------------------------------------------------------------------------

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
    const __m128d twoOne = _mm_set_pd(1.0, 2.0); // 2 w x vrel | w x wrel: both exact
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

// compose() on a parent frame, on double: the parent's axes turn the relative motion's vectors two
// at a time (the first two columns of its axes; the third with the origin; each own coordinate's
// partial velocity with its angular one; the remaining accelerations), and the translational and
// rotational parts go on side by side, lane by lane the sums of compose().
template <class S>
inline __attribute__((always_inline)) void composeOn(const FrameDef &d, const S &src, const Relative<double> &rel,
                                                     const FrameState &p, FrameState &f)
{
    const AxesBoth R = bothLanes(p.R);
    __m128d in[3], out[3];
    turnAxesAndOffset(R, rel.R, rel.s, f);
    double *r = f.r;
    __m128d vw[3];                         // vrel | wrel
    if (d.kind == JointKind::Prescribed) { // only a prescribed joint moves without coordinates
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
    __m128d acc[3]; // Rbt | Rbr
    sideBySide(rel.bt, rel.br, in);
    turnBoth(R, in, acc);
    // w x r | alo x r, and w x vrel | w x wrel
    const __m128d a0 = _mm_set_pd(p.alo[0], p.w[0]), a1 = _mm_set_pd(p.alo[1], p.w[1]),
                  a2 = _mm_set_pd(p.alo[2], p.w[2]);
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

// A wheel carrier on its parent: compose() with the carrier's one coordinate (its rate qp), its
// joint record read in place. The parent's axes turn eight vectors, two at a time (the first two
// columns of the carrier's axes straight from their rows); the translational and rotational parts
// then go on side by side, lane by lane the sums of compose().
inline void carrierOn(const CarrierIn &c, double qp, const FrameState &p, FrameState &f)
{
    const double s[3] = {c.design[0] + c.disp[0], c.design[1] + c.disp[1], c.design[2] + c.disp[2]};
    static constexpr double zero[3] = {0, 0, 0};
    const double *trnAcc = c.trnAcc != nullptr ? c.trnAcc : zero, *rotAcc = c.rotAcc != nullptr ? c.rotAcc : zero;
    double *r = f.r;
    const AxesBoth R = bothLanes(p.R);
    __m128d in[3], out[3];
    turnAxesAndOffset(R, c.R, s, f);
    sideBySide(c.trnDir, c.rotDir, in);
    turnBoth(R, in, out);
    apart(out, f.Vo[0], f.W[0]);
    __m128d rel[3], acc[3], wxrel[3]; // vrel | wrel,  Rbt | Rbr,  w x vrel | w x wrel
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
}


// A frame's axes into its output, read as the compositions wrote them, each row's first two cells
// as one pair, so that the loads are served from those stores instead of waiting for them to reach
// the cache.
inline void copyAxes(double (*dst)[3], const double R[3][3])
{
    for (int i = 0; i < 3; i++) {
        _mm_storeu_pd(dst[i], _mm_loadu_pd(R[i]));
        dst[i][2] = R[i][2];
    }
}

// ---- the rows of A -------------------------------------------------------------------------------

// A motion's inertia force and torque side by side, component by component: fr | tr.
struct ForceTorque {
    __m128d c[3];
};

inline ForceTorque forceTorque(const double fr[3], const double tr[3])
{
    ForceTorque ft;
    for (int k = 0; k < 3; k++)
        ft.c[k] = _mm_set_pd(tr[k], fr[k]);
    return ft;
}

// A cell of A: Vo . fr + W . tr of own coordinate js of frame F, the two dot products in two lanes,
// each summed as dot() sums it.
inline double cellOf(const FrameState &F, int js, const ForceTorque &ft)
{
    __m128d x = _mm_mul_pd(_mm_set_pd(F.W[js][0], F.Vo[js][0]), ft.c[0]);
    x = _mm_add_pd(x, _mm_mul_pd(_mm_set_pd(F.W[js][1], F.Vo[js][1]), ft.c[1]));
    x = _mm_add_pd(x, _mm_mul_pd(_mm_set_pd(F.W[js][2], F.Vo[js][2]), ft.c[2]));
    return _mm_cvtsd_f64(_mm_add_sd(x, _mm_unpackhi_pd(x, x)));
}

// ---- the dense kernel's folded rows --------------------------------------------------------------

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

// The same for a leading block of six rows that the folded row holds whole (the car's body), the
// row's six cells in three pairs.
inline void foldIntoBody6(double *a, const double *rk, double ik, double bk, double *b)
{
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
}

} // namespace vq::mbt::sse2
