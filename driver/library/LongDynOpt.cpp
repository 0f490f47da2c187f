// LongDynOpt.cpp — limit driving: the course angle within the preview, the sum of the course's
// turning from the vehicle to the preview point.
#include "LongDynOpt.h"

#include "KVTDrvPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

extern "C" {

void KVTDrv_LongDynOptimize(tKVTDrv *drv)
{
    constexpr int kSamples = 8;
    const double s = drv->Course.s;
    const double len = std::max(0.5, std::fabs(drv->Sit.v) * drv->LongDyn.S.P);
    const double ds = len / kSamples;
    int idx = 0;
    double ang = 0.0;
    for (int i = 0; i < kSamples; i++)
        ang += KVTDrv_SDCGetCurv(drv, &idx, 0, s + (i + 0.5) * ds) * ds;
    drv->Opt.CourseAng = std::fabs(ang);
}

} // extern "C"
