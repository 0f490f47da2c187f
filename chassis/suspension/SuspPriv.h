// SuspPriv.h — what the suspension modules share among themselves: three-vector arithmetic on the
// records' plain arrays, the message prefix of the KnC kinds, the axle a module lives in, and a
// required number read with its success.
#pragma once

#include "Susp.h"

#include <cmath>
#include <cstddef>
#include <string>

namespace vq::susp {

inline constexpr const char *PreSuspKnC = "Suspension KnC";

// ---- three-vectors and row-major 3x3 matrices -----------------------------------------------------
inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void cross(const double a[3], const double b[3], double out[3])
{
    const double x = a[1] * b[2] - a[2] * b[1];
    const double y = a[2] * b[0] - a[0] * b[2];
    const double z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
inline double norm(const double a[3])
{
    return std::sqrt(dot(a, a));
}
// out = M v
inline void mulMV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[0][1] * v[1] + M[0][2] * v[2];
    const double y = M[1][0] * v[0] + M[1][1] * v[1] + M[1][2] * v[2];
    const double z = M[2][0] * v[0] + M[2][1] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
// out = M^T v
inline void mulMtV(const double M[3][3], const double v[3], double out[3])
{
    const double x = M[0][0] * v[0] + M[1][0] * v[1] + M[2][0] * v[2];
    const double y = M[0][1] * v[0] + M[1][1] * v[1] + M[2][1] * v[2];
    const double z = M[0][2] * v[0] + M[1][2] * v[1] + M[2][2] * v[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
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
inline void setIdentity(double M[3][3])
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
            M[r][c] = r == c ? 1.0 : 0.0;
}

// ---- modules and axles ------------------------------------------------------------------------------
// Every module lives inside an axle record: the left one as ModLeft, the right one as ModRight.
inline tSuspAxle *axleOf(tSuspMod *mod)
{
    const std::size_t offset = (mod->SuspNo & 1) ? offsetof(tSuspAxle, ModRight) : offsetof(tSuspAxle, ModLeft);
    return reinterpret_cast<tSuspAxle *>(reinterpret_cast<char *>(mod) - offset);
}

// "Suspension KnC front left"
inline std::string wheelMsg(int suspNo)
{
    return std::string(PreSuspKnC) + " " + SuspMod_Str(suspNo);
}

// A required number: false (after the getter's own message) when the key is missing or empty.
bool requiredDbl(struct tInfos *inf, const char *key, double &value);

} // namespace vq::susp
