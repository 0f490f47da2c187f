// Susp_KnC_TwistBeam.cpp — the multibody axle kind "TwistBeam": a torsion beam, free on the vehicle,
// carries a trailing arm per side on a joint whose rotational spring and damper take the beam's
// twist; each arm is held to the vehicle by a bushing and carries a wheel carrier that turns about
// its z axis against a rotational spring and damper (toe compliance); spring and damper act on the
// carrier. No steering and no stabilizer: the kinematics maps run over both wheels' travel. What the
// link-axle frame asks of a kind: its keys, geometry, equations, the joints' torques, the rest
// unknowns, the printout, the quantities and the animation message; what holds an arm to the beam
// is a hook the kind with free arms replaces.
#include "TwistBeamAxle.h"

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
using vq::twistbeam::tSuspMBSModel;

namespace vq::twistbeam {

const KindInfo kTwistBeam = {"TwistBeam", "TwistBeam", nDOF, nDOF};

namespace {

const double kOrigin[3] = {0, 0, 0};

} // namespace

bool TwistBeamAxle::readKind(tInfos *inf)
{
    cfg->Use_qCompOpp = 1;
    bool ok = readForcePoints(inf);
    // Spring and damper stand on the carrier: there is no lower link.
    ax.SpringFrcOnWC = ax.DamperFrcOnWC = 1;
    if (!ok || !copyWheels())
        return false;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sideSuffix(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, (c + ".Joint2TrailArm.pos").c_str(), d.JointCarrier) && ok;
        // In this kind nothing but its stiffness about z holds the carrier's turn on the arm.
        ok = readRates(inf, (c + ".cT").c_str(), d.WC.cT, &kind == &kTwistBeam ? 2 : -1, true) && ok;
        ok = readRates(inf, (c + ".kT").c_str(), d.WC.kT, -1, true) && ok;
        ok = readStaticAngles(inf, s, c.c_str()) && ok;
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string a = std::string("TrailArm") + sideSuffix(s);
        ok = Bushing_New(inf, a.c_str(), "2Vhcl", &d.TrlArm.Bush2Vhcl) == 0 && ok;
        ok = readBody(inf, a.c_str(), d.TrailArm) && ok;
        ok = readArmJoint(inf, d, a) && ok;
        // An arm of no length turns about nothing: its direction and its mass share are undefined.
        double arm[3];
        sub(d.JointCarrier, d.TrlArm.Bush2Vhcl.pos, arm);
        if (ok && !(norm(arm) > 1e-9)) {
            LogErrF(EC_Init,
                    "'%s.Bush2Vhcl.pos' and 'Carrier%s.Joint2TrailArm.pos' are one point: a trailing arm of "
                    "no length, file '%s'",
                    a.c_str(), sideSuffix(s), iGetFilename(inf));
            ok = false;
        }
    }
    ok = readBody(inf, "TorsBeam", m.TorsBeam) && ok;
    for (int s = 0; s < 2; s++) {
        ok = readBody(inf, (std::string("Damper") + sideSuffix(s)).c_str(), m.S[s].Damper, false) && ok;
        ok = readBody(inf, (std::string("Spring") + sideSuffix(s)).c_str(), m.S[s].Spring, false) && ok;
    }
    return ok;
}

bool TwistBeamAxle::readArmJoint(tInfos *inf, tSide &d, const std::string &a)
{
    bool ok = readPos(inf, (a + ".Joint2TorsBeam.pos").c_str(), d.JointBeam);
    ok = readRates(inf, (a + ".cT").c_str(), d.TrlArm.cT) && ok;
    return readRates(inf, (a + ".kT").c_str(), d.TrlArm.kT) && ok;
}

// Centres of mass and body vectors from the hard points, so that at zero coordinates the arm's
// bushing points lie on their partners' and the two vectors of every joint meet.
void TwistBeamAxle::geometry()
{
    midPoint(beamJoint(m.S[0]), beamJoint(m.S[1]), m.Vhcl2TorsBeam);
    copy3(m.TorsBeam.pos, m.Vhcl2TorsBeam);
    setIdentity(m.Beam.TrBdy2Vhcl);
    m.NoStabi = 0;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos, *B = d.TrlArm.Bush2Vhcl.pos, *JC = d.JointCarrier, *JA = beamJoint(d);
        double C0[3] = {W[0], 0.5 * (B[1] + W[1]), W[2]};
        midPoint(B, JC, d.Vhcl2TrlArm0);
        const double *A0 = d.Vhcl2TrlArm0;
        copy3(d.TrailArm.pos, A0);
        copy3(d.Carrier.pos, C0);
        copy3(d.Vhcl2Carrier, C0);
        setIdentity(d.TrlArm.TrBdy2Vhcl);
        setIdentity(d.WC.TrBdy2Vhcl);
        sub(W, C0, d.Carrier2Wheel);
        sub(JC, C0, d.Carrier2TrlArm);
        sub(JC, A0, d.TrlArm2Carrier);
        sub(JA, A0, d.TrlArm2TrsBeam);
        sub(JA, m.Vhcl2TorsBeam, d.TrsBeam2TrlArm);
        setPoint(d.TrlArm2Vhcl, B, A0, d.TrlArm.TrBdy2Vhcl);
        setPoint(d.Vhcl2TrlArm, B, kOrigin, ax.VhclTrBdy2Vhcl);
        copy3(d.Vhcl2TrlArm.t, B); // the vehicle's point never moves
        c.StabiAngle = &m.NoStabi;
        c.StabiLever = 0;
        c.WishLowBushPos = kOrigin; // the height quantity is the wheel centre's
        frameGeometry(s, C0, d.WC.TrBdy2Vhcl, C0, d.WC.TrBdy2Vhcl);
        mapBushings[s][0] = &d.TrlArm.Bush2Vhcl;
        armJointGeometry(s);
    }
    nMapBushings = 1;
    nBushings = 0;
    for (tSide &d : m.S)
        addBushing(&d.TrlArm.Bush2Vhcl, &d.TrlArm2Vhcl, &d.Vhcl2TrlArm);
    armJointBushings();
}

void TwistBeamAxle::carrierTorques()
{
    for (tSide &d : m.S) {
        d.WC.Trq2TrailArm[0] = d.WC.Trq2TrailArm[1] = 0;
        d.WC.Trq2TrailArm[2] = d.WC.kT[2] * d.WC.rv_z + d.WC.cT[2] * (d.WC.r_z + d.WC.r0_z);
    }
}

void TwistBeamAxle::kindForces()
{
    for (tSide &d : m.S) {
        auto &a = d.TrlArm;
        for (int k = 0; k < 3; k++)
            a.Trq2TorsBeam[k] = a.kT[k] * a.rv_zyx[k] + a.cT[k] * (a.r_zyx[k] + a.r0_zyx[k]);
    }
    carrierTorques();
}

// Unknowns 2..13: the bushings' rest offsets (x and z shared by both sides, y per side), the arms'
// pre-twists about x, y, z and the carriers' pre-rotations.
void TwistBeamAxle::setRest(const double *v)
{
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        tBushing &b = d.TrlArm.Bush2Vhcl;
        b.Length0[0] = v[2];
        b.Length0[1] = v[3 + s];
        b.Length0[2] = v[5];
        for (int k = 0; k < 3; k++)
            d.TrlArm.r0_zyx[k] = v[6 + 3 * s + k];
        d.WC.r0_z = v[12 + s];
        Bushing_Trl02FrBush(&b);
    }
}

void TwistBeamAxle::restResiduals(double *r) const
{
    for (int k = 0; k < 3; k++)
        *r++ = m.Beam.a[k];
    for (int k = 0; k < 3; k++)
        *r++ = m.Beam.ra_zxy[k];
    for (const tSide &d : m.S)
        for (int k = 0; k < 3; k++)
            *r++ = d.TrlArm.ra_zyx[k];
    for (const tSide &d : m.S)
        *r++ = d.WC.ra_z;
}

CarrierMass TwistBeamAxle::carrierMass(int side) const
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

void TwistBeamAxle::printParams() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    Log("%s Axle Model Parameters\n", kind.name);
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
    printArmPoints();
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
    printArmBushings();
    Log("\n---- Torques: -------------------------------------\n");
    printArmTorques();
    logLine("CarrierL2TrlArm:  ", L.WC.Trq2TrailArm, "Nm");
    logLine("CarrierR2TrlArm:  ", R.WC.Trq2TrailArm, "Nm");
    Log("\n---- Tire l0/tz0: ---------------------------------\n");
    Log("TireL l0:       %12g\n", cL.Plung.l0);
    Log("TireR l0:       %12g\n", cR.Plung.l0);
    Log("TireL tz0:      %12g\n", cL.Plung.tz0);
    Log("TireR tz0:      %12g\n", cR.Plung.tz0);
    Log("\n");
}

void TwistBeamAxle::printArmTorques() const
{
    logLine("TrlArmL2TorsBeam: ", m.S[0].TrlArm.Trq2TorsBeam, "Nm");
    logLine("TrlArmR2TorsBeam: ", m.S[1].TrlArm.Trq2TorsBeam, "Nm");
}

void TwistBeamAxle::declArmJoint(tDDefPrefix *p, tSide &d)
{
    DDefMeaning("torque the trailing arm exerts on the torsion beam at their joint, arm axes");
    DDefDouble4_3x1(p, "Trq2TorsBeam", "Nm", d.TrlArm.Trq2TorsBeam, DVA_None);
}

void TwistBeamAxle::declGroups(tDDefPrefix *p, const char *base)
{
    auto group = [&](const char *g) { DDefPrefix(p, "%s%s.", base, g); };
    auto angles3 = [&](const char *set, const char *body, double *r, double *rv, double *ra) {
        const std::string s = set, b = body;
        const std::string order = std::string(1, s[0]) + ", " + s[1] + ", " + s[2];
        DDefMeaning(("angles of the " + b + " about x, y, z, turned in the order " + order).c_str());
        DDefDouble4_3x1(p, ("r_" + s).c_str(), "rad", r, DVA_None);
        DDefMeaning(("rates of the angles r_" + s + " of the " + b).c_str());
        DDefDouble4_3x1(p, ("rv_" + s).c_str(), "rad/s", rv, DVA_None);
        DDefMeaning(("accelerations of the angles r_" + s + " of the " + b).c_str());
        DDefDouble4_3x1(p, ("ra_" + s).c_str(), "rad/s^2", ra, DVA_None);
    };
    group("TorsBeam");
    DDefMeaning("torsion beam's displacement from its design centre of mass against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "t", "m", m.Beam.t, DVA_None);
    DDefMeaning("torsion beam's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "v", "m/s", m.Beam.v, DVA_None);
    DDefMeaning("torsion beam's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "a", "m/s^2", m.Beam.a, DVA_None);
    angles3("zxy", "torsion beam against the vehicle", m.Beam.r_zxy, m.Beam.rv_zxy, m.Beam.ra_zxy);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "TrlArmL" : "TrlArmR");
        Bushing_DeclQuants(p, "2Vhcl", &d.TrlArm.Bush2Vhcl);
        angles3("zyx", "trailing arm", d.TrlArm.r_zyx, d.TrlArm.rv_zyx, d.TrlArm.ra_zyx);
        declArmJoint(p, d);
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "WCL" : "WCR");
        DDefMeaning("wheel carrier's angle about its trailing arm's z axis (toe compliance) (WCL, WCR)");
        DDefDouble4(p, "r_z", "rad", &d.WC.r_z, DVA_None);
        DDefMeaning("rate of the wheel carrier's angle about the arm's z axis");
        DDefDouble4(p, "rv_z", "rad/s", &d.WC.rv_z, DVA_None);
        DDefMeaning("acceleration of the wheel carrier's angle about the arm's z axis");
        DDefDouble4(p, "ra_z", "rad/s^2", &d.WC.ra_z, DVA_None);
        DDefMeaning("torque of the carrier joint's spring and damper on the trailing arm, about the carrier's z axis");
        DDefDouble4(p, "Trq2TrailArm.z", "Nm", &d.WC.Trq2TrailArm[2], DVA_None);
    }
}

constexpr int kAnimKind = 42; // 196 bytes, for both twist-beam kinds

int TwistBeamAxle::animMessage(unsigned char *out, int *msgKind) const
{
    unsigned char *p = out;
    putShort(p, kAnimKind);
    putShort(p, ax.SuspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        for (const double *pt :
             {d.TrlArm.Bush2Vhcl.pos, c.DamperUpp, c.SpringUpp, d.JointCarrier, c.DamperLow, c.SpringLow, beamJoint(d)})
            putRel(p, pt, W);
        putOrientation(p, d.TrlArm.Bush2Vhcl.TrFrBush2Bdy);
    }
    *msgKind = kAnimKind;
    return (int)(p - out);
}

} // namespace vq::twistbeam

VQ_LINKAXLE_DEFINE(TwistBeam, vq::twistbeam::TwistBeamAxle)
