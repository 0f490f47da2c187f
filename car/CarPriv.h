// CarPriv.h — what the car model's files share: small vector helpers, the wheel count and twin
// tires, parameter helpers of the data set, and the internal steps each file offers the others.
#pragma once

#include "Car.h"
#include "CarRecord.h"
#include "Vec3.h"
#include "VhclHelpers.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

struct tInfos;

namespace vq::carmodel {

constexpr double Gravity = 9.806;
constexpr double DegToRad = 0.017453292519943295;
constexpr double RadToDeg = 57.29577951;

using vq::vec3::copy3;
using vq::vec3::cross;
using vq::vec3::dot;
using vq::vec3::mulMtV;
using vq::vec3::mulMV;
using vq::vec3::setIdentity;

inline double clampUnit(double x)
{
    return x < -1 ? -1 : x > 1 ? 1 : x;
}

// Wheels of the current vehicle (0..8). Inline: the step asks a few dozen times.
inline int wheelCount()
{
    return vq::vehicle::clampWheels(Vehicle.Cfg.nWheels);
}

// Bitwise equality of records with their copies, as memcmp's but inline: the step's caches compare
// a score of records every cycle, and the library call costs more than the compare itself. One
// accumulation runs over all of them: the records are equal nearly always, so testing each pair on
// its own only adds branches.
inline bool sameBits(const tBdy *const a[], const tBdy b[], int n)
{
    using Words = uint64_t __attribute__((vector_size(16)));
    static_assert(sizeof(tBdy) % sizeof(Words) == 0);
    Words d = {0, 0};
    for (int i = 0; i < n; i++) {
        const char *pa = reinterpret_cast<const char *>(a[i]), *pb = reinterpret_cast<const char *>(&b[i]);
        for (size_t off = 0; off < sizeof(tBdy); off += sizeof(Words)) {
            Words x, y;
            std::memcpy(&x, pa + off, sizeof x);
            std::memcpy(&y, pb + off, sizeof y);
            d |= x ^ y;
        }
    }
    return (d[0] | d[1]) == 0;
}

inline bool sameBits(const tBdy &a, const tBdy &b)
{
    const tBdy *const list[1] = {&a};
    return sameBits(list, &b, 1);
}

// One step of the tire shell (Tire_CalcPre, Tire_CalcPost, Tire_Calc) for every wheel's tire and
// twin tire, on the environment's road.
void stepTires(void (*step)(tSuspMod *, tTire *, tRoad *, double), double dt);

// Data-set helpers: a position of three values, or all three values of a key, when given.
bool readVec3(tInfos *inf, const char *key, double out[3]);
// A position from the data set into Fr1 (the input system's origin subtracted).
void toFr1(double pos[3]);

// The vehicle's outer skin (rear x, left y, lower z, front x, right y, upper z) from the data set or
// derived from the wheels; the message of the mounted cab's and platform's skins (kind 23).
void vehicleSkin(tInfos *vhcl, double skin[6]);
std::array<uint8_t, 148> mountedSkinsMsg(tInfos *vhcl, const double skin[6]);

// The body variant VhclModel_SetFcns chose last ("Car", "Car4AxleFlex", ...).
const char *bodyVariantName();

// Static equilibria: every acceleration a car step fills is cleared before the step evaluates
// the state; a wheel's unknown is its q0, or its spring's length when the data set gives none.
void clearAccelerations();
double &wheelUnknown(tSuspMod &m);

} // namespace vq::carmodel
