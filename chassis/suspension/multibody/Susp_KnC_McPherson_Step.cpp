// Susp_KnC_McPherson_Step.cpp — the McPherson axle at work on the strut axles' frame: its substep,
// its compliance maps and its cycle under the kind's names.
#include "McPhersonPriv.h"

namespace vq::mcpherson {

void McPherson_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt)
{
    calcStep(m, L, R, output, dt);
}

void Calc_Length(tSuspMBSModel *m)
{
    sideLengths(m->S);
}

int McPherson_GetComX(tSuspMBSModel *m, int dir, int loadedSide)
{
    return getComX(m, dir, loadedSide);
}

} // namespace vq::mcpherson

using namespace vq::mcpherson;

extern "C" {

int McPherson_Calc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    return axleCalc<tSuspMBSModel>(model, L, R, dt);
}

} // extern "C"
