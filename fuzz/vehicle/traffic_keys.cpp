// Fuzz target: the keys of a test run as a parameter file, of which the contour of an object's
// envelope and the path table of a maneuver are read, transformed and evaluated.
#include "InfoParam.h"
#include "InfoUtils.h"
#include "TrafficPriv.h"
#include "quiet_log.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool once = false;
    if (!once) {
        InfoParam_Init();
        quietLog();
        once = true;
    }
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), size) == 0) {
        tEnvelope env{};
        double L = 0, W = 0;
        if (Envelope_GetContour(1.5, inf, &env, "fuzz", "T.", &L, &W) == 0 && env.nFaces > 0) {
            static tEnvelopeFace out[Envelope_MaxContourFaces];
            const double rot[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1}, pos[3] = {1, 2, 3};
            Envelope_Calc(&env, out, rot, pos);
        }
        Envelope_Free(&env);
        for (int rampUp = 0; rampUp < 2; rampUp++) {
            tPathST p{};
            p.RampUp = rampUp;
            if (Traffic_PathST_New(inf, nullptr, &p, "M.") == 0) {
                double s = 0, t = 0;
                for (int k = -1; k < 12; k++)
                    Traffic_PathST_Calc(&p, p.TotalTime, &s, &t, p.TotalTime * k / 10);
                const double at[2] = {-3, 1};
                p.RampTime = 0.5;
                Traffic_PathST_ConfigRampUpPol(&p, p.TotalTime + 1, nullptr, at, 3, 0.5, 0.2);
                Traffic_PathST_Modify4Relativ(&p, p.TotalTime + 1, nullptr, at, 3, 0.5, 0.2);
                Traffic_PathST_Calc(&p, p.TotalTime + 1, &s, &t, 0.25);
            }
            Traffic_PathST_Delete(&p);
        }
    }
    InfoDelete(inf);
    return 0;
}
