// AxleAnim.h — the big-endian writers of the multibody axles' animation messages: 2-byte integers,
// 4-byte floats, and a design point relative to its side's wheel centre.
#pragma once

#include <cstdint>
#include <cstring>

namespace vq::axleanim {

inline void putFloat(unsigned char *&p, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    for (int b = 3; b >= 0; b--)
        *p++ = (unsigned char)(u >> (8 * b));
}

inline void putShort(unsigned char *&p, int v)
{
    const uint16_t u = (uint16_t)(int16_t)v;
    *p++ = (unsigned char)(u >> 8);
    *p++ = (unsigned char)u;
}

inline void putRel(unsigned char *&p, const double pos[3], const double wheel[3])
{
    for (int k = 0; k < 3; k++)
        putFloat(p, pos[k] - wheel[k]);
}

} // namespace vq::axleanim
