// McPhersonPriv.h — the McPherson axle kind on the strut axles' frame: its record's particulars, the
// one multibody substep, the static solutions and maps under the kind's names, and its search for a
// stable oversampling rate.
#pragma once

#include "McPhersonFrame.h"

namespace vq::mcpherson {

inline constexpr const char *ThisKind = "McPherson";

template <> struct Kind<tSuspMBSModel> {
    static constexpr const char *Name = ThisKind;
    static constexpr int nDOF = mcpherson::nDOF;
    static constexpr int nRest = mcpherson::nDOF;
    static constexpr int nBushings = mcpherson::nBushings;
    static void kin(tSuspMBSModel *m)
    {
        if (m->UseLEIF)
            Susp_McPherson_LEIF_MS_Kin_Calc(m);
        else
            Susp_McPherson_MV_Kin_Calc(m);
    }
    static void dyn(tSuspMBSModel *m, double dt)
    {
        if (m->UseLEIF)
            Susp_McPherson_LEIF_MS_Dyn_Calc(m, dt, m->LEIFFac);
        else
            Susp_McPherson_MV_Dyn_Calc(m);
    }
    static void bushings(tSuspMBSModel *, double) {}
    static void setRest(tSuspMBSModel *m, const double *v) { setSideRestOffsets(m->S, v); }
    static void restResiduals(const tSuspMBSModel *m, double *r) { sideRestResiduals(m->S, r); }
    static tBushing *bushing(tSuspMBSModel *m, int i) { return bushingAt(m, i); }
    static int eqNew(tSuspMBSModel *m, int leif) { return Susp_McPherson_Eq_New(m, leif); }
    static void eqDelete(tSuspMBSModel *m) { Susp_McPherson_Eq_Delete(m); }
    static void fillPtrTables(tSuspMBSModel *m, int leif) { mcpherson::fillPtrTables(m, leif); }
    static void jacobian(tSuspMBSModel *m) { Susp_McPherson_LEIF_MS_Jacobi_Calc(m); }
    static bool readParams(tInfos *inf, tSuspKnC_CfgIF *cfg, tSuspMBSModel &m);
    static void geometry(tSuspMBSModel &m);
    static void printParams(const tSuspMBSModel &m);
    static void declQuants(tSuspMBSModel &m);
};

using Solver = AxleSolver<tSuspMBSModel>;

// One multibody substep: inputs from the records, kinematics, force elements, dynamics,
// integration; with output, the wheel pose and the element lengths into both records' Kin.
void McPherson_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt);
// Force elements from the kinematics just computed: lengths, directions, stabilizer lever.
void Calc_Length(tSuspMBSModel *m);
// The compliance maps of direction i (0..4) for the loaded side; 0, or -1 after the message.
int McPherson_GetComX(tSuspMBSModel *m, int dir, int loadedSide);

} // namespace vq::mcpherson

extern "C" {
int McPherson_Calc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt);
}
