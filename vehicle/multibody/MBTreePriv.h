// MBTreePriv.h — what the stage files of the multibody evaluator share: the small vector helpers,
// a frame's relative motion, the joint shapes with their constant counts and axes, and the solver
// kernels that the dynamics call.
#pragma once

#include "MBTree.h"

#include <cstdint>
#include <cstring>

namespace vq::mbt::detail {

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

// Relative motion of a frame against its parent, parent axes.
template <class T> struct Relative {
    T s[3];    // origin
    T R[3][3]; // axes
    int nOwn;
    T d[MaxOwn][3], e[MaxOwn][3]; // own partial velocities and angular velocities
    T vp[3], wp[3];               // prescribed velocity and angular velocity (no coordinate)
    T bt[3], br[3];               // remaining accelerations
    bool rev;                     // own partials summed last first (yawPitchRoll)
};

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

// The joints' fixed shapes (Model::jointShape): a mounted body (three translations, then x and the
// turned y at its joint point); the axles' carrier free on its parent (x, y, z, then turns about z,
// x, y), links turning about z, y, x / z, x / y, x at a joint off their origin, a bar turning about
// y at its origin, a damper sliding along an axis.
enum JointShape : unsigned char {
    JointAny = 0,
    JointMount,
    JointFree201,
    JointTurn210,
    JointTurn20,
    JointTurn10,
    JointTurn1,
    JointSlide
};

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

// The free root's own coordinates on consecutive rows in a known order (Model::freeRootLayout): the
// rank of each among them, so that the cells left of the diagonal are constants.
inline constexpr int freeRootRank[2][MaxOwn] = {{0, 0, 0, 0, 0, 0}, {0, 1, 2, 5, 4, 3}};

// The dense kernel in natural order, folding the rows that allow it; the pivots are kept for the
// caller (MBTreeSolve.cpp).
void denseLDLt(const Model &m, Work &wk, const double *src, double *b, int srcStride = MaxCoords);
// Crout LU on the fill pattern; a symmetric a may hold its lower triangle alone.
void croutLU(const Model &m, Work &wk, const double *a, double *b, bool symmetric);

} // namespace vq::mbt::detail
