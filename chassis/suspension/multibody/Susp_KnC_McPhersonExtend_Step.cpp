// Susp_KnC_McPhersonExtend_Step.cpp — the McPhersonExtend axle at work on the strut axles' frame: the
// subframe's and steering box's bushings in its substep, its rest solution's unknowns and residuals,
// and its substep and compliance maps under the kind's names.
#include "McPhersonExtendPriv.h"

using MX = vq::mcphext::tSuspMBSModel;

namespace vq::mcpherson {

void Kind<MX>::bushings(MX *m, double dt)
{
    Bushing_Calc(&m->Subfrm.BushFL2Vhcl, &m->SubFL2Vhcl, &m->Vhcl2SubFL, dt);
    Bushing_Calc(&m->Subfrm.BushFR2Vhcl, &m->SubFR2Vhcl, &m->Vhcl2SubFR, dt);
    Bushing_Calc(&m->Subfrm.BushRL2Vhcl, &m->SubRL2Vhcl, &m->Vhcl2SubRL, dt);
    Bushing_Calc(&m->Subfrm.BushRR2Vhcl, &m->SubRR2Vhcl, &m->Vhcl2SubRR, dt);
    Bushing_Calc(&m->Subfrm.BushL2StrBox, &m->Sub2StrBoxL, &m->StrBox2SubL, dt);
    Bushing_Calc(&m->Subfrm.BushR2StrBox, &m->Sub2StrBoxR, &m->StrBox2SubR, dt);
}

// McPherson's 30, then the steering box's: left x, the y of both, left z, right x, right z; then the
// subframe's: the x of all four, the y of all four, the z of the front pair, the z of the rear pair.
void Kind<MX>::setRest(MX *m, const double *v)
{
    setSideRestOffsets(m->S, v);
    tBushing &bl = m->Subfrm.BushL2StrBox, &br = m->Subfrm.BushR2StrBox;
    bl.Length0[0] = v[30];
    bl.Length0[1] = br.Length0[1] = v[31];
    bl.Length0[2] = v[32];
    br.Length0[0] = v[33];
    br.Length0[2] = v[34];
    tBushing *const mounts[4] = {&m->Subfrm.BushFL2Vhcl, &m->Subfrm.BushFR2Vhcl, &m->Subfrm.BushRL2Vhcl,
                                 &m->Subfrm.BushRR2Vhcl};
    for (int i = 0; i < 4; i++) {
        mounts[i]->Length0[0] = v[35];
        mounts[i]->Length0[1] = v[36];
        mounts[i]->Length0[2] = i < 2 ? v[37] : v[38];
    }
}

// McPherson's 30, then the steering box's five accelerations and the subframe's translations and
// pitch; its roll and yaw balance by the axle's symmetry.
void Kind<MX>::restResiduals(const MX *m, double *r)
{
    sideRestResiduals(m->S, r);
    for (int k = 0; k < 3; k++)
        r[30 + k] = m->StrBox.a[k];
    r[33] = m->StrBox.ra_zx.x;
    r[34] = m->StrBox.ra_zx.z;
    for (int k = 0; k < 3; k++)
        r[35 + k] = m->Subfrm.a[k];
    r[38] = m->Subfrm.ra_zyx[1];
}

} // namespace vq::mcpherson

namespace vq::mcphext {

void McPhersonExtend_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt)
{
    mcpherson::calcStep(m, L, R, output, dt);
}

int McPhersonExtend_GetComX(tSuspMBSModel *m, int dir, int loadedSide)
{
    return mcpherson::getComX(m, dir, loadedSide);
}

} // namespace vq::mcphext
