// Vec3.h — three-vectors and row-major 3x3 matrices for the vehicle models: products, cross
// products, rotations and their transposes, identity. Inline, so that per-cycle code pays no call.
#pragma once

#include <cmath>

namespace vq::vec3 {

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}
// out = a x b; out may be a or b.
inline void cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = M v; out may be v.
inline void mulMV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[0][1] * v[1] + M[0][2] * v[2];
    const double y = M[1][0] * v[0] + M[1][1] * v[1] + M[1][2] * v[2];
    const double z = M[2][0] * v[0] + M[2][1] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = M^T v; out may be v.
inline void mulMtV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[1][0] * v[1] + M[2][0] * v[2];
    const double y = M[0][1] * v[0] + M[1][1] * v[1] + M[2][1] * v[2];
    const double z = M[0][2] * v[0] + M[1][2] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = A B; out must be neither.
inline void mulMM(const double A[3][3], const double B[3][3], double out[3][3])
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j];
}
inline void sub(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}
// out = a + s b
inline void addScaled(const double a[3], double s, const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] + s * b[k];
}
inline void copy3(double dst[3], const double src[3])
{
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
}
inline void setIdentity(double M[3][3])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            M[r][c] = r == c ? 1.0 : 0.0;
}
// sin x and cos x from one library call: the very values of std::sin and std::cos (the C library
// shares their reduction and kernels), for little more than the price of one of them.
inline void sinCos(double x, double &s, double &c)
{
    ::sincos(x, &s, &c);
}

} // namespace vq::vec3
