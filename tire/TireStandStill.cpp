// TireStandStill.cpp — the stand-still slip model the tire kinds share: slips from velocity ratios while
// the contact point moves, from integrated creep near stand-still (where the ratios blow up), and
// the fade of the rolling-resistance torque at zero belt speed.
#include "TireIF.h"

#include "FastMath.h"
#include "MathUtils.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdlib>

extern "C" {

tTireTool *TireTool_New(tInfos *inf)
{
    auto *tool = static_cast<tTireTool *>(std::calloc(1, sizeof(tTireTool)));
    if (tool == nullptr)
        return nullptr;
    tool->vMax = iGetDblOpt(inf, "StandStill.vMax", 0.25);
    if (!(tool->vMax >= 0.001))
        tool->vMax = 0.001;
    tool->vMaxInv = 1.0 / tool->vMax;
    // The integrated slip is the tread's deflection over a length of 0.2 m: a braked car settles
    // within millimetres, also on a slope.
    tool->cLong = iGetDblOpt(inf, "StandStill.cLong", 5);
    if (!(tool->cLong >= 0.001))
        tool->cLong = 0.001;
    tool->cSide = iGetDblOpt(inf, "StandStill.cSide", 0.2);
    if (!(tool->cSide >= 0.001))
        tool->cSide = 0.001;
    return tool;
}

void TireTool_Kin_Calc(tTireTool *tool, tTireIF *IF, double dt)
{
    const double vx = IF->P_v0_W[0], vy = IF->P_v0_W[1];
    tool->dt = dt;
    const double slipSpeed = IF->vBelt - vx;
    if (std::fabs(vx) > tool->vMax) {
        tool->State = 0;
        const double inv = 1 / std::fabs(vx);
        IF->Slp = slipSpeed * inv;
        IF->Alpha = vq::num::fastAtan(vy * inv); // atan2 with a positive x
        tool->LongSlpInt = tool->SideSlpInt = 0;
        tool->dSlp_dvBelt = inv;
        return;
    }
    tool->State = 2;
    const double w = (tool->vMax - std::fabs(vx)) * tool->vMaxInv;
    tool->LongSlpInt += dt * slipSpeed * tool->cLong;
    tool->SideSlpInt += tool->cSide * dt * vy;
    // The slip speed keeps the weight it has at vMax down to rest: it is the tire's damping, without
    // which a braked car on its deflected tires neither settles nor holds.
    IF->Slp = tool->LongSlpInt * w + slipSpeed * tool->vMaxInv;
    IF->Alpha = tool->SideSlpInt * w + vq::num::fastAtan(vy / tool->vMax) * (1 - w);
    tool->dSlp_dvBelt = w * dt * tool->cLong + tool->vMaxInv;
}

void TireTool_Forces_Calc(tTireTool *, tTireIF *IF, double)
{
    // The fade's factor is 1 from 0.01 m/s on, where the torque stays as it is.
    constexpr double vFade = 0.01;
    if (std::fabs(IF->vBelt) >= vFade)
        return;
    IF->Trq_W[1] *= Fac4VelZero(IF->vBelt, vFade);
}

void TireTool_Delete(tTireTool *tool)
{
    std::free(tool);
}

} // extern "C"
