// VhclHelpers.h — small helpers the vehicle shell shares with the vehicle models built on it: the
// wheel count bounded to the records' room, and the big-endian fields of the vehicle messages.
#pragma once

#include <cstdint>
#include <cstring>

namespace vq::vehicle {

// A wheel count bounded to the eight wheels the records have room for.
inline int clampWheels(int n)
{
    return n < 0 ? 0 : n > 8 ? 8 : n;
}

// Message fields, big-endian: an unsigned 16-bit word, a value in single precision.
inline void putU16(uint8_t *p, unsigned v)
{
    p[0] = (uint8_t)(v >> 8);
    p[1] = (uint8_t)v;
}
inline void putFloat(uint8_t *p, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    for (int i = 0; i < 4; i++)
        p[i] = (uint8_t)(u >> (24 - 8 * i));
}

} // namespace vq::vehicle
