// SegmSensor.cpp — the limits of a segmented field of view.
#include "SegmSensor.h"

#include "SensorCommon.h"

#include "Log.h"

#include <cmath>
#include <cstring>

extern "C" {

// Prepares a field of view from mounting angles and half apertures, then tests directions against
// its limits. The test reads the side normals cached in nL and nR, so whoever changes S has to
// call FSpaceSensor_CalcSegmInFr0 before testing again.
int FSpaceSensor_AllocAndPrepSegmSens(tSegmSensor *s, const double rot[3], int *nHSegm, int nVSegm, int warn,
                                      const char *name, double alpha, double maxSegmAngle, double theta)
{
    if (s == nullptr || nHSegm == nullptr)
        return -1;
    memset(static_cast<void *>(s), 0, sizeof *s);
    sensors::rotZYX(rot, s->M);
    // Half aperture 0.7 with a limit of 0.5 and one segment gives ceil(1.4 / 0.5) = 3 segments. A
    // limit of zero or less skips this, which also avoids the division.
    if (maxSegmAngle > 0 && *nHSegm * maxSegmAngle < 2 * alpha) {
        const int n = (int)std::ceil(2 * alpha / maxSegmAngle);
        if (warn)
            LogWarnF(EC_Init, "%s: maxumim horizontal segment angle is set to %g, number of horizontal segments "
                     "corrected to %d", name != nullptr ? name : "", maxSegmAngle, n);
        *nHSegm = n;
    }
    s->nHSegm = *nHSegm;
    s->nVSegm = nVSegm;
    s->alpha = alpha;
    s->theta = theta;
    for (int i = 0; i < 3; i++)
        s->E[i][i] = s->B[i][i] = 1;
    memcpy(s->ME, s->M, sizeof s->M);
    memcpy(s->S, s->M, sizeof s->M);
    FSpaceSensor_CalcSegmInFr0(s);
    return 0;
}

void FSpaceSensor_DeleteSegmSens(tSegmSensor *s)
{
    if (s != nullptr)
        memset(static_cast<void *>(s), 0, sizeof *s);
}

void FSpaceSensor_CalcSegmInFr0(tSegmSensor *s)
{
    const double sa = std::sin(s->alpha), ca = std::cos(s->alpha);
    // With these normals the dot product of a horizontal unit direction at angle b with the left
    // one is sin(b - alpha), positive only beyond the edge.
    const double left[3] = {-sa, ca, 0}, right[3] = {-sa, -ca, 0};
    for (int k = 0; k < 3; k++) {
        s->nL[k] = s->S[k][0] * left[0] + s->S[k][1] * left[1] + s->S[k][2] * left[2];
        s->nR[k] = s->S[k][0] * right[0] + s->S[k][1] * right[1] + s->S[k][2] * right[2];
    }
}

int FSpaceSensor_CheckIfOutsideSensor(const tSegmSensor *s, const double dir[3], double margin)
{
    const double dl = s->nL[0] * dir[0] + s->nL[1] * dir[1] + s->nL[2] * dir[2];
    const double dr = s->nR[0] * dir[0] + s->nR[1] * dir[1] + s->nR[2] * dir[2];
    if (dl > margin || dr > margin)
        return 1;
    double q[3];
    // The transposed S turns the direction into sensor axes. Comparing height with horizontal
    // distance needs no unit vector.
    for (int k = 0; k < 3; k++)
        q[k] = s->S[0][k] * dir[0] + s->S[1][k] * dir[1] + s->S[2][k] * dir[2];
    return std::fabs(q[2]) > std::tan(s->theta) * std::hypot(q[0], q[1]) ? 1 : 0;
}

} // extern "C"
