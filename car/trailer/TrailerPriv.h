// TrailerPriv.h — what the trailer model's files share: constants and vector helpers, the two
// trailers by index, wheel and tire lookups of an instance, the bodies derived from the loads, and
// the start work's bookkeeping of each instance.
#pragma once

#include "Trailer.h"

#include "Vec3.h"
#include "VhclModel.h"

#include <cstdint>

namespace vq::trailermodel {

constexpr double Gravity = 9.806;
constexpr double DegToRad = 0.017453292;
constexpr double RadToDeg = 57.29577951;

using vq::vec3::copy3;
using vq::vec3::cross;
using vq::vec3::dot;
using vq::vec3::mulMtV;
using vq::vec3::mulMV;
using vq::vec3::setIdentity;

// The records of trailer 1 (index 0) and trailer 2 (index 1).
inline tTrailer &publicOf(int index)
{
    return index == 0 ? Trailer : Trailer2;
}
inline tTrailerModel &instanceOf(int index)
{
    return index == 0 ? trailer : trailer2;
}
// The number of trailers of the test run, 0..2.
int trailerCount();
// "Tr." or "Tr2."
inline const char *quantPrefix(const tTrailerModel &tr)
{
    return tr.Index == 0 ? "Tr." : "Tr2.";
}

// The wheels of an instance (0..6), bounded to the record's room.
inline int wheelCount(const tTrailerModel &tr)
{
    return tr.nWheel < 0 ? 0 : tr.nWheel > Trailer_nWheelMax ? Trailer_nWheelMax : tr.nWheel;
}
// The tire shell of a wheel (twin: the twin's), null when that slot holds no tire.
inline tTire *tireOf(tTrailerModel &tr, int wheel, bool twin = false)
{
    tTire *t = tr.pTire[wheel + (twin ? Trailer_nWheelMax : 0)];
    return t != nullptr && t->Inst != nullptr ? t : nullptr;
}
inline const tTireHead *headOf(tTrailerModel &tr, int wheel)
{
    const tTire *t = tireOf(tr, wheel);
    return t != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
}
// The tire number of a wheel: 10.. for trailer 1, 20.. for trailer 2.
inline int tireNo(const tTrailerModel &tr, int wheel)
{
    return wheel + (tr.Index == 0 ? 10 : 20);
}
// Whether a wheel has twin tires (as trailer_HasTwinTires), for the per-cycle loops.
inline bool hasTwin(const tTrailerModel &tr, int wheel)
{
    return (wheel < 2 ? tr.AxleF_TwinTiresOn : wheel < 4 ? tr.AxleR_TwinTiresOn : tr.AxleM_TwinTiresOn) != 0;
}
// Total spin inertia of a wheel (main and twin), kg m^2.
double wheelInertia(tTrailerModel &tr, int wheel);

// ConBdy1 (sprung body and the loads) and GenBdy1 (with the wheel modules' bodies by mass and
// centre of mass), with their body sensors moved to the centres of mass and computed. The sums
// are formed again when the sprung body or the loads changed since, or after bodiesInvalidate
// (the wheel modules' bodies changed: a new creation).
void bodiesUpdate(tTrailerModel &tr);
void bodiesInvalidate(tTrailerModel &tr);
// The load sum from the three loads (a sum below 0.01 kg counts as none).
void loadSumUpdate(tTrailerModel &tr);

// The step of every tire of an instance (as trailer_Tire_Calc of each, the wheels' spin taken
// over in the simulation phase).
void stepTires(tTrailerModel &tr, int phase, double dt);

// The start work steps a trailer off the loop's cycles: its frames are derived then by the owner.
extern bool offCycle[2];

// The core's state, which the loop switches while the start work runs on its own thread.
unsigned coreState();

} // namespace vq::trailermodel
