// Susp_KnC_TwistBeamExtend.cpp — the multibody axle kind "TwistBeamExtend": the twist-beam axle of
// the kind "TwistBeam" whose trailing arms are free bodies, each held by a bushing on the vehicle and
// a bushing on the torsion beam (the beam's twist stiffness is the beam bushings'), with the same
// carriers on their toe joints, springs, dampers and plungers. What the link-axle frame asks of a
// kind: its keys, geometry, equations, the carrier joints' torques, the rest unknowns, the
// printout, the quantities and the animation message.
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

namespace {

const double kOrigin[3] = {0, 0, 0};

} // namespace

bool TwistBeamExtendAxle::readKind(tInfos *inf)
{
    cfg->Use_qCompOpp = 1;
    bool ok = readForcePoints(inf);
    // Spring and damper stand on the carrier.
    ax.SpringFrcOnWC = ax.DamperFrcOnWC = 1;
    if (!ok || !copyWheels())
        return false;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sideSuffix(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, (c + ".Joint2TrailArm.pos").c_str(), d.JointCarrier) && ok;
        ok = readPos(inf, (c + ".cT").c_str(), d.WC.cT) && ok;
        ok = readPos(inf, (c + ".kT").c_str(), d.WC.kT) && ok;
        readStaticAngles(inf, s, c.c_str());
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string a = std::string("TrailArm") + sideSuffix(s);
        ok = Bushing_New(inf, a.c_str(), "2Vhcl", &d.TrlArm.Bush2Vhcl) == 0 && ok;
        ok = Bushing_New(inf, a.c_str(), "2TorsBeam", &d.TrlArm.Bush2TorsBeam) == 0 && ok;
        ok = readBody(inf, a.c_str(), d.TrailArm) && ok;
    }
    ok = readBody(inf, "TorsBeam", m.TorsBeam) && ok;
    for (int s = 0; s < 2; s++) {
        ok = readBody(inf, (std::string("Damper") + sideSuffix(s)).c_str(), m.S[s].Damper) && ok;
        ok = readBody(inf, (std::string("Spring") + sideSuffix(s)).c_str(), m.S[s].Spring) && ok;
    }
    return ok;
}

// Centres of mass and body vectors from the hard points: at zero coordinates every bushing's two
// points coincide and the carrier's joint vectors meet.
void TwistBeamExtendAxle::geometry()
{
    midPoint(m.S[0].TrlArm.Bush2TorsBeam.pos, m.S[1].TrlArm.Bush2TorsBeam.pos, m.Vhcl2TorsBeam);
    copy3(m.TorsBeam.pos, m.Vhcl2TorsBeam);
    m.NoStabi = 0;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos, *B = d.TrlArm.Bush2Vhcl.pos, *T = d.TrlArm.Bush2TorsBeam.pos,
                     *JC = d.JointCarrier;
        double C0[3] = {W[0], 0.5 * (B[1] + W[1]), W[2]};
        midPoint(B, JC, d.Vhcl2TrlArm0);
        const double *A0 = d.Vhcl2TrlArm0;
        copy3(d.TrailArm.pos, A0);
        copy3(d.Carrier.pos, C0);
        copy3(d.Vhcl2Carrier, C0);
        sub(W, C0, d.Carrier2Wheel);
        sub(JC, C0, d.Carrier2TrlArm);
        sub(JC, A0, d.TrlArm2Carrier);
        sub(T, A0, d.TrlArm2TrsBeam);
        sub(T, m.Vhcl2TorsBeam, d.TrsBeam2TrlArm);
        setPoint(d.TrlArm2Vhcl, B, A0, d.TrlArm.TrBdy2Vhcl);
        setPoint(d.Vhcl2TrlArm, B, kOrigin, ax.VhclTrBdy2Vhcl);
        copy3(d.Vhcl2TrlArm.t, B);   // the vehicle's point never moves
        setPoint(d.TrlArmBush2TorsBeam, T, A0, d.TrlArm.TrBdy2Vhcl);
        setPoint(d.TorsBeam2TrlArm, T, m.Vhcl2TorsBeam, m.Beam.TrBdy2Vhcl);
        c.StabiAngle = &m.NoStabi;
        c.StabiLever = 0;
        c.WishLowBushPos = kOrigin;   // the height quantity is the wheel centre's
        frameGeometry(s, C0, d.WC.TrBdy2Vhcl, C0, d.WC.TrBdy2Vhcl);
        mapBushings[s][0] = &d.TrlArm.Bush2Vhcl;
        mapBushings[s][1] = &d.TrlArm.Bush2TorsBeam;
    }
    nMapBushings = 2;
    nBushings = 0;
    for (tSide &d : m.S)
        addBushing(&d.TrlArm.Bush2Vhcl, &d.TrlArm2Vhcl, &d.Vhcl2TrlArm);
    for (tSide &d : m.S)
        addBushing(&d.TrlArm.Bush2TorsBeam, &d.TrlArmBush2TorsBeam, &d.TorsBeam2TrlArm);
}

int TwistBeamExtendAxle::makeEquations()
{
    if (Susp_TwistBeamExtend_Eq_New(&m, ax.UseLEIF) < 0)
        return -1;
    fillPtrTables(&m, ax.UseLEIF);
    return 0;
}

void TwistBeamExtendAxle::kindForces()
{
    for (tSide &d : m.S) {
        d.WC.Trq2TrailArm[0] = d.WC.Trq2TrailArm[1] = 0;
        d.WC.Trq2TrailArm[2] = d.WC.kT[2] * d.WC.rv_z + d.WC.cT[2] * (d.WC.r_z + d.WC.r0_z);
    }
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

CarrierMass TwistBeamExtendAxle::carrierMass(int side) const
{
    const tSide &d = m.S[side];
    CarrierMass cm{};
    cm.carrier = &d.Carrier;
    cm.carrierPos = d.Vhcl2Carrier;
    cm.share[cm.nShare++] = {&d.TrailArm, d.JointCarrier, d.TrlArm.Bush2Vhcl.pos};
    cm.damper = &d.Damper;
    cm.spring = &d.Spring;
    cm.wishJoint = d.JointCarrier;
    cm.wishVehicle = d.TrlArm.Bush2Vhcl.pos;
    return cm;
}

void TwistBeamExtendAxle::printParams() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    Log("TwistBeamExtend Axle Model Parameters\n");
    Log("\n---- Bodies: --------------------------------------\n");
    Bdy_Log(&m.TorsBeam, "TorsBeam");
    Bdy_Log(&L.TrailArm, "TrailArm L");
    Bdy_Log(&R.TrailArm, "TrailArm R");
    Bdy_Log(&L.Carrier, "Carrier L");
    Bdy_Log(&R.Carrier, "Carrier R");
    Bdy_Log(&cL.Wheel, "Wheel L");
    Bdy_Log(&cR.Wheel, "Wheel R");
    Log("\n---- CoG to Joints: -------------------------------\n");
    logLine("Vhcl2TorsBeam:\t", m.Vhcl2TorsBeam);
    logLine("TrsBeam2TrlArmL:\t", L.TrsBeam2TrlArm);
    logLine("TrsBeam2TrlArmR:\t", R.TrsBeam2TrlArm);
    logLine("TrlArmL2TrsBeam:\t", L.TrlArm2TrsBeam);
    logLine("TrlArmR2TrsBeam:\t", R.TrlArm2TrsBeam);
    logLine("TrlArm2CarrierL:\t", L.TrlArm2Carrier);
    logLine("TrlArm2CarrierR:\t", R.TrlArm2Carrier);
    logLine("Carrier2TrlArmL:\t", L.Carrier2TrlArm);
    logLine("Carrier2TrlArmR:\t", R.Carrier2TrlArm);
    logLine("Carrier2WheelL:\t", L.Carrier2Wheel);
    logLine("Carrier2WheelR:\t", R.Carrier2Wheel);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    logLine("Vhcl2TrlArmL:    ", L.Vhcl2TrlArm.xtof);
    logLine("Vhcl2TrlArmR:    ", R.Vhcl2TrlArm.xtof);
    logLine("TrlArmL2Vhcl:    ", L.TrlArm2Vhcl.xtof);
    logLine("TrlArmR2Vhcl:    ", R.TrlArm2Vhcl.xtof);
    logLine("TorsBeam2TrlArmL: ", L.TorsBeam2TrlArm.xtof);
    logLine("TorsBeam2TrlArmR: ", R.TorsBeam2TrlArm.xtof);
    logLine("TrlArmLBush2TorsBeam: ", L.TrlArmBush2TorsBeam.xtof);
    logLine("TrlArmRBush2TorsBeam: ", R.TrlArmBush2TorsBeam.xtof);
    logLine("Vhcl2SpringL:    ", cL.Vhcl2Spring.xtof);
    logLine("Vhcl2SpringR:    ", cR.Vhcl2Spring.xtof);
    logLine("Vhcl2DamperL:    ", cL.Vhcl2Damper.xtof);
    logLine("Vhcl2DamperR:    ", cR.Vhcl2Damper.xtof);
    logLine("Carrier2SpringL: ", cL.Carrier2Spring.xtof);
    logLine("Carrier2SpringR: ", cR.Carrier2Spring.xtof);
    logLine("Carrier2DamperL: ", cL.Carrier2Damper.xtof);
    logLine("Carrier2DamperR: ", cR.Carrier2Damper.xtof);
    Log("\n---- Forces : ------------------------------------\n");
    logLine("SpringL_l0:      ", cL.eSpring);
    logLine("SpringR_l0:      ", cR.eSpring);
    Log("\n---- Bushing: -------------------------------------\n");
    Bushing_Log("TrlArmL2Vhcl", &L.TrlArm.Bush2Vhcl);
    Bushing_Log("TrlArmR2Vhcl", &R.TrlArm.Bush2Vhcl);
    Bushing_Log("TrlArmL2TorsBeam", &L.TrlArm.Bush2TorsBeam);
    Bushing_Log("TrlArmR2TorsBeam", &R.TrlArm.Bush2TorsBeam);
    Log("\n---- Torques: -------------------------------------\n");
    logLine("CarrierL2TrlArm:  ", L.WC.Trq2TrailArm, "Nm");
    logLine("CarrierR2TrlArm:  ", R.WC.Trq2TrailArm, "Nm");
    Log("\n---- Tire l0/tz0: ---------------------------------\n");
    Log("TireL l0:       %12g\n", cL.Plung.l0);
    Log("TireR l0:       %12g\n", cR.Plung.l0);
    Log("TireL tz0:      %12g\n", cL.Plung.tz0);
    Log("TireR tz0:      %12g\n", cR.Plung.tz0);
    Log("\n");
}

void TwistBeamExtendAxle::declGroups(tDDefPrefix *p, const char *base)
{
    auto group = [&](const char *g) { DDefPrefix(p, "%s%s.", base, g); };
    auto angles3 = [&](const char *set, double *r, double *rv, double *ra) {
        const std::string s = set;
        DDefDouble4_3x1(p, ("r_" + s).c_str(), "rad", r, DVA_None);
        DDefDouble4_3x1(p, ("rv_" + s).c_str(), "rad/s", rv, DVA_None);
        DDefDouble4_3x1(p, ("ra_" + s).c_str(), "rad/s^2", ra, DVA_None);
    };
    group("TorsBeam");
    DDefDouble4_3x1c(p, "t", "m", m.Beam.t, DVA_None);
    DDefDouble4_3x1c(p, "v", "m/s", m.Beam.v, DVA_None);
    DDefDouble4_3x1c(p, "a", "m/s^2", m.Beam.a, DVA_None);
    angles3("zxy", m.Beam.r_zxy, m.Beam.rv_zxy, m.Beam.ra_zxy);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "TrlArmL" : "TrlArmR");
        Bushing_DeclQuants(p, "2Vhcl", &d.TrlArm.Bush2Vhcl);
        Bushing_DeclQuants(p, "2TorsBeam", &d.TrlArm.Bush2TorsBeam);
        DDefDouble4_3x1c(p, "t", "m", d.TrlArm.t, DVA_None);
        DDefDouble4_3x1c(p, "v", "m/s", d.TrlArm.v, DVA_None);
        DDefDouble4_3x1c(p, "a", "m/s^2", d.TrlArm.a, DVA_None);
        angles3("zyx", d.TrlArm.r_zyx, d.TrlArm.rv_zyx, d.TrlArm.ra_zyx);
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "WCL" : "WCR");
        DDefDouble4(p, "r_z", "rad", &d.WC.r_z, DVA_None);
        DDefDouble4(p, "rv_z", "rad/s", &d.WC.rv_z, DVA_None);
        DDefDouble4(p, "ra_z", "rad/s^2", &d.WC.ra_z, DVA_None);
        DDefDouble4(p, "Trq2TrailArm.z", "Nm", &d.WC.Trq2TrailArm[2], DVA_None);
    }
}

constexpr int kAnimKind = 42;   // 196 bytes, the layout of the TwistBeam kind

int TwistBeamExtendAxle::animMessage(unsigned char *out, int *msgKind) const
{
    unsigned char *p = out;
    putShort(p, kAnimKind);
    putShort(p, ax.SuspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        for (const double *pt : {d.TrlArm.Bush2Vhcl.pos, c.DamperUpp, c.SpringUpp, d.JointCarrier, c.DamperLow,
                                 c.SpringLow, d.TrlArm.Bush2TorsBeam.pos})
            putRel(p, pt, W);
        putOrientation(p, d.TrlArm.Bush2Vhcl.TrFrBush2Bdy);
    }
    *msgKind = kAnimKind;
    return (int)(p - out);
}

} // namespace vq::twistbeamext

using vq::twistbeamext::TwistBeamExtendAxle;

extern "C" {

void *TwistBeamExtend_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    return LinkAxle::create(std::make_unique<TwistBeamExtendAxle>(), inf, cfg);
}

int TwistBeamExtend_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    return LinkAxle_Calc(model, own, opp, dt);
}

void TwistBeamExtend_Delete(void *model)
{
    LinkAxle_Delete(model);
}

void TwistBeamExtend_CreateAnimMsg(void *model, int a, int b)
{
    LinkAxle_CreateAnimMsg(model, a, b);
}

int KnC_Register_TwistBeamExtend(void)
{
    return registerKind("TwistBeamExtend", TwistBeamExtend_New, TwistBeamExtend_Calc, TwistBeamExtend_Delete, TwistBeamExtend_CreateAnimMsg);
}

} // extern "C"
