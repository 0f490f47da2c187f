// Susp_KnC_TwistBeamExtend.cpp — the multibody axle kind "TwistBeamExtend": the twist-beam axle of
// the kind "TwistBeam" whose trailing arms are free bodies, each held by a bushing on the vehicle and
// a bushing on the torsion beam (the beam's twist stiffness is the beam bushings'), with the same
// carriers on their toe joints, springs, dampers and plungers. What it changes of the TwistBeam
// kind: its equations, the beam bushings' keys, points and quantities, the rest unknowns and the
// torques (the carrier joints' alone).
#include "TwistBeamExtendAxle.h"

#include "AxleAnim.h"
#include "Bushing.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace vq::vec3;
using namespace vq::axleanim;
using namespace vq::linkaxle;
using vq::twistbeamext::tSuspMBSModel;

namespace vq::twistbeamext {

// The quantities under the twist-beam kinds' one word.
const KindInfo kTwistBeamExtend = {"TwistBeamExtend", "TwistBeam", nDOF, nDOF};

bool TwistBeamExtendAxle::readArmJoint(tInfos *inf, tSide &d, const std::string &a)
{
    return Bushing_New(inf, a.c_str(), "2TorsBeam", &d.TrlArm.Bush2TorsBeam) == 0;
}

void TwistBeamExtendAxle::armJointGeometry(int s)
{
    tSide &d = m.S[s];
    const double *T = d.TrlArm.Bush2TorsBeam.pos;
    setPoint(d.TrlArmBush2TorsBeam, T, d.Vhcl2TrlArm0, d.TrlArm.TrBdy2Vhcl);
    setPoint(d.TorsBeam2TrlArm, T, m.Vhcl2TorsBeam, m.Beam.TrBdy2Vhcl);
    mapBushings[s][1] = &d.TrlArm.Bush2TorsBeam;
}

void TwistBeamExtendAxle::armJointBushings()
{
    nMapBushings = 2;
    for (tSide &d : m.S)
        addBushing(&d.TrlArm.Bush2TorsBeam, &d.TrlArmBush2TorsBeam, &d.TorsBeam2TrlArm);
}

// Unknowns 2..19: the vehicle bushings' rest offsets (x, y, z per side), the beam bushings' (x per
// side, y and z shared), the beam bushings' torque offsets and the carriers' pre-rotations. The
// beam's twist preload sits in the beam bushings' torque offsets. The beam bushings' y offset is one
// for both: apart, the two arms could squeeze the beam between their bushings on the vehicle and on
// the beam with any force the torque offsets hold on the bushings' lever, and with the bushings on
// the arms' pitch axis with any force at all, so the rest would not be one.
void TwistBeamExtendAxle::setRest(const double *v)
{
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        tBushing &bv = d.TrlArm.Bush2Vhcl, &bt = d.TrlArm.Bush2TorsBeam;
        bv.Length0[0] = v[2 + s];
        bv.Length0[1] = v[4 + s];
        bv.Length0[2] = v[6 + s];
        bt.Length0[0] = v[8 + s];
        bt.Length0[1] = v[10];
        bt.Length0[2] = v[11];
        for (int k = 0; k < 3; k++)
            bt.Trq_KO[k] = v[12 + 3 * s + k];
        d.WC.r0_z = v[18 + s];
        Bushing_Trl02FrBush(&bv);
        Bushing_Trl02FrBush(&bt);
    }
}

// The 20 accelerations in the explicit set's order.
void TwistBeamExtendAxle::restResiduals(double *r) const
{
    for (int k = 0; k < 3; k++)
        *r++ = m.Beam.a[k];
    for (int k = 0; k < 3; k++)
        *r++ = m.Beam.ra_zxy[k];
    for (const tSide &d : m.S) {
        for (int k = 0; k < 3; k++)
            *r++ = d.TrlArm.a[k];
        for (int k = 0; k < 3; k++)
            *r++ = d.TrlArm.ra_zyx[k];
    }
    for (const tSide &d : m.S)
        *r++ = d.WC.ra_z;
}

void TwistBeamExtendAxle::printArmPoints() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    logLine("TorsBeam2TrlArmL: ", L.TorsBeam2TrlArm.xtof);
    logLine("TorsBeam2TrlArmR: ", R.TorsBeam2TrlArm.xtof);
    logLine("TrlArmLBush2TorsBeam: ", L.TrlArmBush2TorsBeam.xtof);
    logLine("TrlArmRBush2TorsBeam: ", R.TrlArmBush2TorsBeam.xtof);
}

void TwistBeamExtendAxle::printArmBushings() const
{
    Bushing_Log("TrlArmL2TorsBeam", &m.S[0].TrlArm.Bush2TorsBeam);
    Bushing_Log("TrlArmR2TorsBeam", &m.S[1].TrlArm.Bush2TorsBeam);
}

void TwistBeamExtendAxle::declArmJoint(tDDefPrefix *p, tSide &d)
{
    Bushing_DeclQuants(p, "2TorsBeam", &d.TrlArm.Bush2TorsBeam);
    DDefMeaning("trailing arm's beam joint's displacement from the beam's joint point, beam axes");
    DDefDouble4_3x1c(p, "t", "m", d.TrlArm.t, DVA_None);
    DDefMeaning("rate of the trailing arm's beam joint's displacement, beam axes");
    DDefDouble4_3x1c(p, "v", "m/s", d.TrlArm.v, DVA_None);
    DDefMeaning("acceleration of the trailing arm's beam joint's displacement, beam axes");
    DDefDouble4_3x1c(p, "a", "m/s^2", d.TrlArm.a, DVA_None);
}

} // namespace vq::twistbeamext

VQ_LINKAXLE_DEFINE(TwistBeamExtend, vq::twistbeamext::TwistBeamExtendAxle)
