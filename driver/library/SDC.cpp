// SDC.cpp — the static desired course. The course construction from the road and the learning
// test courses are not part of this build yet: they leave the course splines as they are.
#include "SDC.h"

#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kG = 9.81;

// Radius of the road's vertical curvature from the elevation derivatives: positive over a crest,
// 1e10 on level road.
double verticalRadius(double dz, double ddz)
{
    const double root = std::pow(1.0 + dz * dz, 1.5);
    if (root < 1e-20)
        return 1e10;
    const double kz = ddz / root;
    if (std::fabs(kz) <= 1e-4)
        return 1e10;
    if (std::fabs(kz) <= 1.0)
        return -1.0 / kz;
    return kz > 0.0 ? 1.0 : -1.0;
}

} // namespace

extern "C" {

void KVTDrv_SDCInit(tKVTDrv *) {}
void KVTDrv_GENSDC_Curve(tKVTDrv *) {}
void KVTDrv_GENSDC_Straight(tKVTDrv *) {}

void KVTDrv_SDCGetAx_ZPos(tKVTDrv *drv, int *index, double *ax, double s, double v)
{
    const tKVTDrvRoad &road = drv->Road;
    if (road.nZPos <= 4)
        return;
    double z, dz, ddz;
    KVTDrv_GetDevof3Points(drv, road.sZPos, road.ZPos, road.nZPos, index, &z, s, &dz, &ddz);
    const double R = verticalRadius(dz, ddz);
    const double gx = kG * dz / std::sqrt(1.0 + dz * dz);
    if ((*ax > 0.0 && *ax > gx) || (*ax < 0.0 && *ax < gx))
        *ax -= gx;
    else
        *ax = 0.0;
    *ax *= std::max(0.0, 1.0 - v * v / (R * kG));
}

} // extern "C"
