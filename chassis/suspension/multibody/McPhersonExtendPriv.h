// McPhersonExtendPriv.h — the McPhersonExtend axle kind on the strut axles' frame: its record's
// particulars (the subframe's and the steering box's bushings, the rest solution's 39 unknowns) and
// the substep and maps under the kind's names.
#pragma once

#include "McPhersonExtendEq.h"
#include "McPhersonFrame.h"

namespace vq::mcphext {

inline constexpr const char *ThisKind = "McPhersonExtend";
// McPherson's 30 and the steering box's 5 and the subframe's 4 shared offsets.
constexpr int nRest = 39;

} // namespace vq::mcphext

namespace vq::mcpherson {

template <> struct Kind<mcphext::tSuspMBSModel> {
    using M = mcphext::tSuspMBSModel;
    static constexpr const char *Name = mcphext::ThisKind;
    static constexpr int nDOF = mcphext::nDOF;
    static constexpr int nRest = mcphext::nRest;
    static constexpr int nBushings = mcphext::nBushings;
    static void kin(M *m)
    {
        if (m->UseLEIF)
            Susp_McPhersonExtend_LEIF_MS_Kin_Calc(m);
        else
            Susp_McPhersonExtend_MV_Kin_Calc(m);
    }
    static void dyn(M *m, double dt)
    {
        if (m->UseLEIF)
            Susp_McPhersonExtend_LEIF_MS_Dyn_Calc(m, dt, m->LEIFFac);
        else
            Susp_McPhersonExtend_MV_Dyn_Calc(m);
    }
    // The four subframe mounts and the two steering-box bushings.
    static void bushings(M *m, double dt);
    static void setRest(M *m, const double *v);
    static void restResiduals(const M *m, double *r);
    static tBushing *bushing(M *m, int i) { return mcphext::bushingAt(m, i); }
    static int eqNew(M *m, int leif) { return Susp_McPhersonExtend_Eq_New(m, leif); }
    static void eqDelete(M *m) { Susp_McPhersonExtend_Eq_Delete(m); }
    static void fillPtrTables(M *m, int leif) { mcphext::fillPtrTables(m, leif); }
    static void jacobian(M *m) { Susp_McPhersonExtend_LEIF_MS_Jacobi_Calc(m); }
    static bool readParams(tInfos *inf, tSuspKnC_CfgIF *cfg, M &m);
    static void geometry(M &m);
    static void printParams(const M &m);
    static void declQuants(M &m);
};

} // namespace vq::mcpherson

namespace vq::mcphext {

using Solver = mcpherson::AxleSolver<tSuspMBSModel>;
using mcpherson::CalcMode_Dyn;
using mcpherson::CalcMode_Map;
using mcpherson::CalcMode_Stat;
using mcpherson::kAnimMsgSize;

void McPhersonExtend_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt);
int McPhersonExtend_GetComX(tSuspMBSModel *m, int dir, int loadedSide);

} // namespace vq::mcphext
