// Susp_KnC_McPherson_Step.cpp — the McPherson axle at work on the strut axles' frame: its substep,
// its compliance maps and its cycle under the kind's names, and the search for a stable oversampling
// rate.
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

int Kind<tSuspMBSModel>::searchOSRate(tSuspMBSModel *m)
{
    return mcpherson::searchOSRate(m);
}

int searchOSRate(tSuspMBSModel *m)
{
    tDynOSRate &o = m->OSR;
    tSuspKnCIF L, R;
    clearRecord(L, nullptr);
    clearRecord(R, nullptr);
    double qpp[nDOF];
    for (;;) {
        if (o.OSRate >= o.OSRateMax) {
            LogErrF(EC_Init, "No numerical stability found with OSRate=%d", o.OSRateMax);
            return -1;
        }
        o.OSRate = std::min(o.OSRateMax, o.OSRate + o.OSRate / 3);
        setCoords(m, nullptr, true);
        DynOSRate_Reset(&o);
        if (o.OSRate < 1)
            break;
        const double dt = SimCore.DeltaT / o.OSRate;
        bool oscillates = false;
        for (int i = 0; i < 10 * o.OSRate && !oscillates; i++) {
            McPherson_Calc_Step(m, &L, &R, 0, dt);
            for (int k = 0; k < nDOF; k++)
                qpp[k] = *m->qppPtr[k];
            oscillates = DynOSRate_DetectOsc(&o, qpp) != 0;
        }
        if (!oscillates)
            break;
    }
    setCoords(m, nullptr, true);
    DynOSRate_Reset(&o);
    return 0;
}

} // namespace vq::mcpherson

using namespace vq::mcpherson;

extern "C" {

int McPherson_Calc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt)
{
    return axleCalc<tSuspMBSModel>(model, L, R, dt);
}

} // extern "C"
