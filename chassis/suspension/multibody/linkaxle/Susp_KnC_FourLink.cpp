// Susp_KnC_FourLink.cpp — the multibody axle kind "FourLink": on each side a wheel carrier guided by
// a lower and an upper link, a steering (toe) rod and a trailing arm, each on an ideal joint at the
// carrier and a bushing at the vehicle; a stabilizer bar in two halves drives a link per side whose
// bushing sits on the carrier or the lower link; spring and damper act on the carrier or the lower
// link. What the link-axle frame asks of a kind: its keys and their checks, its geometry, its
// equations, the trailing arms' torsion, the rest unknowns, the printout, the quantities and the
// animation message.
#include "FourLinkAxle.h"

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
using vq::fourlink::tLink3;
using vq::fourlink::tLinkEnds;
using vq::fourlink::tSuspMBSModel;

namespace vq::fourlink {

const KindInfo kFourLink = {"FourLink", "FourLink", nDOF, nDOF};

namespace {

// The links in the order of the keys: lower link, upper link, steering rod, trailing arm; their
// joints' keys on the carrier and their names in messages.
const char *const kLinkName[4] = {"WishLow", "WishUpp", "SteerRod", "TrailArm"};
const char *const kLinkJoint[4] = {"Joint2WishLow", "Joint2WishUpp", "Joint2StrRod", "Joint2TrailArm"};
const char *const kLinkWhat[4] = {"a lower link", "an upper link", "a steering rod", "a trailing arm"};

tLinkEnds &linkEnds(tSide &d, int k)
{
    return k == 0 ? d.WshLow.e : k == 1 ? d.WshUpp.e : k == 2 ? d.StrRod.e : d.TrlArm.e;
}

const tLinkEnds &linkEnds(const tSide &d, int k)
{
    return linkEnds(const_cast<tSide &>(d), k);
}

tBdy &linkBody(tSide &d, int k)
{
    return k == 0 ? d.WishLow : k == 1 ? d.WishUpp : k == 2 ? d.SteerRod : d.TrailArm;
}

} // namespace

// A link on two ball joints turns about the line between them, held only by its bushing's
// rotational stiffness about that line. Where the bushing gives it next to none (below 1 Nm/rad),
// every turn about the line solves the static equations alike: the solver wanders along it (turns
// of 1.9 rad and 1.6 times the evaluations per cycle in mode Stat), and the rest torque about the
// bushing's y acts on nothing. The static solves lend such a bushing 100 Nm/rad about the line, some 1e-4 of what
// its translational stiffness holds the link's tilt with; the motion runs with the bushing as given.
void FourLinkKind::findFreeTurns()
{
    constexpr double kFree = 1, kHold = 100; // Nm/rad
    nFreeTurns = 0;
    for (tSide &d : m.S)
        for (int k = 0; k < 3; k++) {
            tLinkEnds &e = linkEnds(d, k);
            double u[3], ub[3];
            sub(e.Bush2Vhcl.pos, e.Joint, u);
            const double l = norm(u);
            const double *cT = e.Bush2Vhcl.cT;
            double add[3] = {0, 0, 0};
            for (double &c : u)
                c /= l; // the links have a length (readKind)
            mulMtV(e.Bush2Vhcl.TrFrBush2Bdy, u, ub);
            if (cT[0] * ub[0] * ub[0] + cT[1] * ub[1] * ub[1] + cT[2] * ub[2] * ub[2] < kFree)
                for (int a = 0; a < 3; a++)
                    add[a] = kHold * ub[a] * ub[a];
            if (add[0] == 0 && add[1] == 0 && add[2] == 0)
                continue;
            FreeTurn &f = freeTurns[nFreeTurns++];
            f.bush = &e.Bush2Vhcl;
            f.rotOn = e.Bush2Vhcl.RotOn;
            copy3(f.add, add);
        }
}

void FourLinkKind::holdFreeTurns(bool on)
{
    for (int i = 0; i < nFreeTurns; i++) {
        const FreeTurn &f = freeTurns[i];
        tBushing &b = *f.bush;
        for (int a = 0; a < 3; a++)
            b.cT[a] += on ? f.add[a] : -f.add[a];
        b.RotOn = on ? 1 : f.rotOn;
        if (!on && !f.rotOn)
            for (int a = 0; a < 3; a++)
                b.Trq[a] = b.TrqVhcl[a] = 0; // the bushing gives no torque while it moves
    }
}

bool FourLinkKind::readBearings(tInfos *inf)
{
    bool ok = readPos(inf, "Vehicle.Joint2StBarL.pos", m.S[0].Joint2StBar);
    return readPos(inf, "Vehicle.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
}

bool FourLinkKind::readKind(tInfos *inf)
{
    cfg->Use_qCompOpp = 1;
    bool ok = readBearings(inf);
    ok = readForcePoints(inf) && ok;
    if (!ok || !copyWheels())
        return false;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sideSuffix(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, (c + ".Joint2StrRod.pos").c_str(), d.StrRod.e.Joint) && ok;
        ok = readPos(inf, (c + ".Joint2WishLow.pos").c_str(), d.WshLow.e.Joint) && ok;
        ok = readPos(inf, (c + ".Joint2WishUpp.pos").c_str(), d.WshUpp.e.Joint) && ok;
        ok = readPos(inf, (c + ".Joint2TrailArm.pos").c_str(), d.TrlArm.e.Joint) && ok;
        ok = readStaticAngles(inf, s, c.c_str()) && ok;
    }
    if (!ok)
        return false;
    for (int k = 0; k < 4; k++)
        for (int side = 0; side < 2; side++) {
            tSide &d = m.S[side];
            const std::string name = std::string(kLinkName[k]) + sideSuffix(side);
            ok = Bushing_New(inf, name.c_str(), "2Vhcl", &linkEnds(d, k).Bush2Vhcl) == 0 && ok;
            ok = readBody(inf, name.c_str(), linkBody(d, k)) && ok;
            if (k == 3) {
                d.TrlArm.cT = iGetDbl(inf, (name + ".cT").c_str());
                d.TrlArm.kT = iGetDbl(inf, (name + ".kT").c_str());
            }
        }
    // A link whose bushing sits on its carrier joint has no direction: a ball-jointed one turns
    // about any axis there, a trailing arm moves nothing by its turn, and neither shares its mass.
    for (int k = 0; k < 4 && ok; k++)
        for (int side = 0; side < 2 && ok; side++) {
            const tLinkEnds &e = linkEnds(m.S[side], k);
            const std::string x = sideSuffix(side);
            ok = linkApart(inf, "Carrier" + x + "." + kLinkJoint[k] + ".pos", e.Joint,
                           std::string(kLinkName[k]) + x + ".Bush2Vhcl.pos", e.Bush2Vhcl.pos, kLinkWhat[k]);
        }
    ok = readBarHalves(inf, "StabiBar", m.S[0].StabiBar, m.S[1].StabiBar) && ok;
    ok = readPos(inf, "StabiBarL.Joint2StLink.pos", m.S[0].Joint2StLink) && ok;
    ok = readPos(inf, "StabiBarR.Joint2StLink.pos", m.S[1].Joint2StLink) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string l = std::string("StabiLink") + sideSuffix(s);
        ok = Bushing_New(inf, l.c_str(), "", &m.S[s].StbLink.Bush) == 0 && ok;
        ok = readBody(inf, l.c_str(), m.S[s].StabiLink) && ok;
    }
    ax.BushFrcOnWC = iGetIntOpt(inf, "StabiLink.BushFrcOnWC", 1);
    // The force takes any value but 0 as the carrier; the Jacobian would weigh both partners by it.
    if (ax.BushFrcOnWC != 0 && ax.BushFrcOnWC != 1) {
        LogWarnF(EC_Init,
                 "%s: 'StabiLink.BushFrcOnWC' = %d taken as 1 (the stabilizer links act on the carriers), file '%s'",
                 kind.name, ax.BushFrcOnWC, file.c_str());
        ax.BushFrcOnWC = 1;
    }
    if (!ok)
        return false;
    if (!(ax.BushFrcOnWC && ax.SpringFrcOnWC && ax.DamperFrcOnWC) &&
        (m.S[0].WshLow.e.Bush2Vhcl.cT[1] < 1 || m.S[1].WshLow.e.Bush2Vhcl.cT[1] < 1)) {
        LogErrF(EC_Init,
                "%s MBS Model: Rotational stiffness of the bushing 'WishLow.Bush2Vhcl' y-axis must have an important "
                "value ('WishLowL.Bush2Vhcl.cT', 'WishLowR.Bush2Vhcl.cT', at least 1 Nm/rad), file '%s'",
                kind.name, file.c_str());
        return false;
    }
    findFreeTurns();
    for (int s = 0; s < 2; s++) {
        ok = readBody(inf, (std::string("Damper") + sideSuffix(s)).c_str(), m.S[s].Damper, false) && ok;
        ok = readBody(inf, (std::string("Spring") + sideSuffix(s)).c_str(), m.S[s].Spring, false) && ok;
    }
    return ok;
}

// Centres of mass, joint vectors and points from the design positions, so that at zero coordinates
// both points of every bushing lie on its position.
void FourLinkKind::geometry()
{
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        double C0[3] = {W[0], 0.5 * (W[1] + 0.5 * (d.WshLow.e.Joint[1] + d.WshUpp.e.Joint[1])), W[2]};
        copy3(d.Vhcl2Carrier, C0);
        copy3(d.Carrier.pos, C0);
        sub(W, C0, d.Carrier2Wheel);
        setIdentity(d.WC.TrBdy2Vhcl);
        for (int k = 0; k < 4; k++) {
            tLinkEnds &e = linkEnds(d, k);
            tBdy &b = linkBody(d, k);
            double G[3];
            midPoint(e.Bush2Vhcl.pos, e.Joint, G);
            copy3(b.pos, G);
            setIdentity(e.TrBdy2Vhcl);
            sub(e.Joint, C0, e.Carrier2Link);
            sub(e.Joint, G, e.Link2Carrier);
            setPoint(e.Link2Vhcl, e.Bush2Vhcl.pos, G, e.TrBdy2Vhcl);
            copy3(e.Vhcl2Link.xtof, e.Bush2Vhcl.pos);
            copy3(e.Vhcl2Link.t, e.Bush2Vhcl.pos); // the vehicle's points never move
            e.Vhcl2Link.TrBdy2Vhcl = ax.VhclTrBdy2Vhcl;
            mapBushings[s][k] = &e.Bush2Vhcl;
        }
        stabilizerGeometry(d, C0, d.WshLow.e.TrBdy2Vhcl);
        c.StabiAngle = &d.StbBar.r_y;
        c.StabiLever = d.Joint2StBar[0] - d.Joint2StLink[0];
        c.WishLowBushPos = d.WshLow.e.Bush2Vhcl.pos;
        frameGeometry(s, C0, d.WC.TrBdy2Vhcl, d.WishLow.pos, d.WshLow.e.TrBdy2Vhcl);
    }
    nMapBushings = 4;
    nBushings = 0;
    for (int k = 0; k < 4; k++)
        for (tSide &d : m.S) {
            tLinkEnds &e = linkEnds(d, k);
            addBushing(&e.Bush2Vhcl, &e.Link2Vhcl, &e.Vhcl2Link);
        }
    moreGeometry();
    for (tSide &d : m.S)
        addBushing(&d.StbLink.Bush, &d.StLink, ax.BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink);
}

// Unknowns 2..37: per bushing its rest offset x, y, z in the input system's axes; the links on ball
// joints also the torque about their bushing's y at zero rotation. The links in the order lower,
// upper, trailing arm, steering rod, each left then right, as the residual log lists them.
const double *FourLinkKind::linkRest(const double *v)
{
    const double *u = v + 2;
    for (int k : {0, 1, 3, 2})
        for (tSide &d : m.S) {
            tBushing &b = linkEnds(d, k).Bush2Vhcl;
            for (int a = 0; a < 3; a++)
                b.Length0[a] = *u++;
            if (k != 3)
                b.Trq_KO[1] = *u++;
        }
    for (tSide &d : m.S)
        for (int a = 0; a < 3; a++)
            d.StbLink.Bush.Length0[a] = *u++;
    return u;
}

void FourLinkKind::setRest(const double *v)
{
    linkRest(v);
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

void FourLinkKind::restResiduals(double *r) const
{
    for (const tSide &d : m.S) {
        for (int k = 0; k < 3; k++)
            *r++ = d.WC.a[k];
        for (int k = 0; k < 3; k++)
            *r++ = d.WC.ra_zxy[k];
    }
    for (const tLink3 tSide::*l : {&tSide::WshLow, &tSide::WshUpp})
        for (const tSide &d : m.S)
            for (int k = 0; k < 3; k++)
                *r++ = (d.*l).ra_zxy[k];
    for (const tSide &d : m.S)
        *r++ = d.TrlArm.ra_z;
    for (const tSide &d : m.S)
        for (int k = 0; k < 3; k++)
            *r++ = d.StrRod.ra_zxy[k];
    for (const tSide &d : m.S)
        *r++ = d.StbBar.ra_y;
    for (const tSide &d : m.S) {
        *r++ = d.StbLink.ra_yx.x;
        *r++ = d.StbLink.ra_yx.y;
    }
}

CarrierMass FourLinkKind::carrierMass(int side) const
{
    const tSide &d = m.S[side];
    CarrierMass cm{};
    cm.carrier = &d.Carrier;
    cm.carrierPos = d.Vhcl2Carrier;
    // The links in the order trailing arm, lower link, upper link, steering rod.
    const int order[4] = {3, 0, 1, 2};
    const tBdy *body[4] = {&d.WishLow, &d.WishUpp, &d.SteerRod, &d.TrailArm};
    for (int k : order) {
        const tLinkEnds &e = linkEnds(d, k);
        cm.share[cm.nShare++] = {body[k], e.Joint, e.Bush2Vhcl.pos};
    }
    cm.damper = &d.Damper;
    cm.spring = &d.Spring;
    cm.wishJoint = d.WshLow.e.Joint;
    cm.wishVehicle = d.WshLow.e.Bush2Vhcl.pos;
    return cm;
}

void FourLinkKind::printParams() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    Log("%s Axle Model Parameters\n", kind.name);
    Log("\n---- Bodies: --------------------------------------\n");
    printMore(PrintAt::Bodies);
    const struct {
        const tBdy *l, *r;
        const char *nl, *nr;
    } bodies[] = {{&cL.Wheel, &cR.Wheel, "Wheel L", "Wheel R"},
                  {&L.Carrier, &R.Carrier, "Carrier L", "Carrier R"},
                  {&L.WishLow, &R.WishLow, "WishLow L", "WishLow R"},
                  {&L.WishUpp, &R.WishUpp, "WishUpp L", "WishUpp R"},
                  {&L.SteerRod, &R.SteerRod, "SteerRod L", "SteerRod R"},
                  {&L.TrailArm, &R.TrailArm, "TrailArm L", "TrailArm R"},
                  {&L.StabiBar, &R.StabiBar, "StabiBar L", "StabiBar R"},
                  {&L.StabiLink, &R.StabiLink, "StabiLink L", "StabiLink R"}};
    for (const auto &b : bodies) {
        Bdy_Log(b.l, b.nl);
        Bdy_Log(b.r, b.nr);
    }
    // Vectors of both sides: the label's L becomes R for the right one.
    auto pair = [](const char *label, const double *l, const double *r) {
        std::string right = label;
        right[right.rfind('L')] = 'R';
        logVec(label, l);
        logVec(right.c_str(), r);
    };
    Log("\n---- CoG to Joints: -------------------------------\n");
    printMore(PrintAt::Joints);
    pair("Vhcl2CarrierL:", L.Vhcl2Carrier, R.Vhcl2Carrier);
    pair("Vhcl2StabiBarL:", L.Vhcl2StabiBar, R.Vhcl2StabiBar);
    pair("Carrier2WheelL:", L.Carrier2Wheel, R.Carrier2Wheel);
    pair("Carrier2WshLowL:", L.WshLow.e.Carrier2Link, R.WshLow.e.Carrier2Link);
    pair("Carrier2WshUppL:", L.WshUpp.e.Carrier2Link, R.WshUpp.e.Carrier2Link);
    pair("Carrier2StrRodL:", L.StrRod.e.Carrier2Link, R.StrRod.e.Carrier2Link);
    pair("Carrier2TrlArmL:", L.TrlArm.e.Carrier2Link, R.TrlArm.e.Carrier2Link);
    pair("WshLow2CarrierL:", L.WshLow.e.Link2Carrier, R.WshLow.e.Link2Carrier);
    pair("WshUpp2CarrierL:", L.WshUpp.e.Link2Carrier, R.WshUpp.e.Link2Carrier);
    pair("StrRod2CarrierL:", L.StrRod.e.Link2Carrier, R.StrRod.e.Link2Carrier);
    pair("TrlArm2CarrierL:", L.TrlArm.e.Link2Carrier, R.TrlArm.e.Link2Carrier);
    pair("StBar2StLinkL:", L.StBar2StLink, R.StBar2StLink);
    pair("StLink2StBarL:", L.StLink2StBar, R.StLink2StBar);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    pair("Vhcl2TrlArmL:", L.TrlArm.e.Vhcl2Link.xtof, R.TrlArm.e.Vhcl2Link.xtof);
    printMore(PrintAt::Forces);
    pair("Vhcl2StrRodL:", L.StrRod.e.Vhcl2Link.xtof, R.StrRod.e.Vhcl2Link.xtof);
    pair("Vhcl2WshLowL:", L.WshLow.e.Vhcl2Link.xtof, R.WshLow.e.Vhcl2Link.xtof);
    pair("Vhcl2WshUppL:", L.WshUpp.e.Vhcl2Link.xtof, R.WshUpp.e.Vhcl2Link.xtof);
    pair("Vhcl2SpringL:", cL.Vhcl2Spring.xtof, cR.Vhcl2Spring.xtof);
    pair("Vhcl2DamperL:", cL.Vhcl2Damper.xtof, cR.Vhcl2Damper.xtof);
    pair("Carrier2StLinkL:", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    pair("Carrier2SpringL:", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    pair("Carrier2DamperL:", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
    pair("WshLow2StLinkL:", L.WshLow2StLink.xtof, R.WshLow2StLink.xtof);
    pair("WshLow2SpringL:", cL.WshLow2Spring.xtof, cR.WshLow2Spring.xtof);
    pair("WshLow2DamperL:", cL.WshLow2Damper.xtof, cR.WshLow2Damper.xtof);
    pair("WshLowL2Vhcl:", L.WshLow.e.Link2Vhcl.xtof, R.WshLow.e.Link2Vhcl.xtof);
    pair("WshUppL2Vhcl:", L.WshUpp.e.Link2Vhcl.xtof, R.WshUpp.e.Link2Vhcl.xtof);
    pair("StrRodL2Vhcl:", L.StrRod.e.Link2Vhcl.xtof, R.StrRod.e.Link2Vhcl.xtof);
    pair("TrlArmL2Vhcl:", L.TrlArm.e.Link2Vhcl.xtof, R.TrlArm.e.Link2Vhcl.xtof);
    pair("StLinkL:", L.StLink.xtof, R.StLink.xtof);
    Log("\n---- Bushing: -------------------------------------\n");
    printMore(PrintAt::Bushings);
    const char *const bushName[4][2] = {{"WshLowL2Vhcl", "WshLowR2Vhcl"},
                                        {"WshUppL2Vhcl", "WshUppR2Vhcl"},
                                        {"TrlArmL2Vhcl", "TrlArmR2Vhcl"},
                                        {"StrRodL2Vhcl", "StrRodR2Vhcl"}};
    const int printed[4] = {0, 1, 3, 2}; // the trailing arms before the steering rods
    for (int p = 0; p < 4; p++)
        for (int s = 0; s < 2; s++)
            Bushing_Log(bushName[p][s], &linkEnds(m.S[s], printed[p]).Bush2Vhcl);
    Bushing_Log("StLinkL", &L.StbLink.Bush);
    Bushing_Log("StLinkR", &R.StbLink.Bush);
    logTires();
}

void FourLinkKind::declGroups(tDDefPrefix *p, const char *base)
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
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "WCL" : "WCR");
        DDefMeaning("wheel carrier's displacement from its design position against the vehicle, vehicle axes "
                    "(WCL, WCR)");
        DDefDouble4_3x1c(p, "t", "m", d.WC.t, DVA_None);
        DDefMeaning("wheel carrier's velocity against the vehicle, vehicle axes");
        DDefDouble4_3x1c(p, "v", "m/s", d.WC.v, DVA_None);
        DDefMeaning("wheel carrier's acceleration against the vehicle, vehicle axes");
        DDefDouble4_3x1c(p, "a", "m/s^2", d.WC.a, DVA_None);
        angles3("zxy", "wheel carrier against the vehicle", d.WC.r_zxy, d.WC.rv_zxy, d.WC.ra_zxy);
    }
    const char *const linkGroup[3][2] = {{"WishLowL", "WishLowR"}, {"WishUppL", "WishUppR"}, {"StrRodL", "StrRodR"}};
    const char *const linkBody[3] = {"lower link", "upper link", "steering rod"};
    tLink3 tSide::*const links[3] = {&tSide::WshLow, &tSide::WshUpp, &tSide::StrRod};
    for (int k = 0; k < 3; k++)
        for (int s = 0; s < 2; s++) {
            tLink3 &l = m.S[s].*links[k];
            group(linkGroup[k][s]);
            Bushing_DeclQuants(p, "2Vhcl", &l.e.Bush2Vhcl);
            angles3("zxy", linkBody[k], l.r_zxy, l.rv_zxy, l.ra_zxy);
        }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "TrlArmL" : "TrlArmR");
        Bushing_DeclQuants(p, "2Vhcl", &d.TrlArm.e.Bush2Vhcl);
        DDefMeaning("trailing arm's angle about its joint axis (z) on the wheel carrier (TrlArmL, TrlArmR)");
        DDefDouble4(p, "r_z", "rad", &d.TrlArm.r_z, DVA_None);
        DDefMeaning("rate of the trailing arm's angle about its joint axis");
        DDefDouble4(p, "rv_z", "rad/s", &d.TrlArm.rv_z, DVA_None);
        DDefMeaning("acceleration of the trailing arm's angle about its joint axis");
        DDefDouble4(p, "ra_z", "rad/s^2", &d.TrlArm.ra_z, DVA_None);
        DDefMeaning("torque of the trailing arm joint's torsion spring and damper on the wheel carrier, about "
                    "the joint axis");
        DDefDouble4(p, "Trq2WC_z", "Nm", &d.TrlArm.Trq2WC_z, DVA_None);
    }
    group("StabiBar");
    DDefMeaning("torque of the stabilizer bar about its y axis, positive on the left bar half");
    DDefDouble4(p, "Trq_y", "Nm", &ax.StabiBarTrq_y, DVA_None);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "StbBarL" : "StbBarR");
        DDefMeaning("stabilizer bar half's angle about its bearing's y axis (StbBarL, StbBarR)");
        DDefDouble4(p, "r_y", "rad", &d.StbBar.r_y, DVA_None);
        DDefMeaning("rate of the stabilizer bar half's angle");
        DDefDouble4(p, "rv_y", "rad/s", &d.StbBar.rv_y, DVA_None);
        DDefMeaning("acceleration of the stabilizer bar half's angle");
        DDefDouble4(p, "ra_y", "rad/s^2", &d.StbBar.ra_y, DVA_None);
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "StbLinkL" : "StbLinkR");
        Bushing_DeclQuants(p, "", &d.StbLink.Bush);
        DDefMeaning("stabilizer link's angle about its x axis, turned after y (StbLinkL, StbLinkR)");
        DDefDouble4(p, "r_yx.x", "rad", &d.StbLink.r_yx.x, DVA_None);
        DDefMeaning("stabilizer link's angle about its y axis, turned first");
        DDefDouble4(p, "r_yx.y", "rad", &d.StbLink.r_yx.y, DVA_None);
        DDefMeaning("rate of the stabilizer link's angle about x");
        DDefDouble4(p, "rv_yx.x", "rad/s", &d.StbLink.rv_yx.x, DVA_None);
        DDefMeaning("rate of the stabilizer link's angle about y");
        DDefDouble4(p, "rv_yx.y", "rad/s", &d.StbLink.rv_yx.y, DVA_None);
        DDefMeaning("acceleration of the stabilizer link's angle about x");
        DDefDouble4(p, "ra_yx.x", "rad/s^2", &d.StbLink.ra_yx.x, DVA_None);
        DDefMeaning("acceleration of the stabilizer link's angle about y");
        DDefDouble4(p, "ra_yx.y", "rad/s^2", &d.StbLink.ra_yx.y, DVA_None);
    }
}

constexpr int kAnimKind = 41; // 468 bytes

int FourLinkKind::animMessage(unsigned char *out, int *msgKind) const
{
    unsigned char *p = out;
    putShort(p, kAnimKind);
    putShort(p, ax.SuspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        *p++ = (unsigned char)ax.SpringFrcOnWC;
        *p++ = (unsigned char)ax.DamperFrcOnWC;
        *p++ = (unsigned char)ax.BushFrcOnWC;
        *p++ = 0;
        // The vehicle's mounts, then the carrier's joints and the lower mounts of spring, damper
        // and stabilizer link on the body the flags name, and the bar's end.
        const tLinkEnds *order[4] = {&d.TrlArm.e, &d.WshUpp.e, &d.WshLow.e, &d.StrRod.e};
        for (const tLinkEnds *e : order)
            putRel(p, e->Bush2Vhcl.pos, W);
        putRel(p, c.Vhcl2Damper.xtof, W);
        putRel(p, c.Vhcl2Spring.xtof, W);
        putRel(p, d.StabiBar.pos, W); // the bearing, wherever the bar is borne
        double at[3];
        for (const tLinkEnds *e : order) {
            addScaled(d.Vhcl2Carrier, 1, e->Carrier2Link, at);
            putRel(p, at, W);
        }
        const tBdyPoint &dLow = ax.DamperFrcOnWC ? c.Carrier2Damper : c.WshLow2Damper;
        const tBdyPoint &sLow = ax.SpringFrcOnWC ? c.Carrier2Spring : c.WshLow2Spring;
        const tBdyPoint &lLow = ax.BushFrcOnWC ? d.Carrier2StLink : d.WshLow2StLink;
        const double *from = ax.DamperFrcOnWC ? d.Vhcl2Carrier : d.WishLow.pos;
        addScaled(from, 1, dLow.xtof, at);
        putRel(p, at, W);
        from = ax.SpringFrcOnWC ? d.Vhcl2Carrier : d.WishLow.pos;
        addScaled(from, 1, sLow.xtof, at);
        putRel(p, at, W);
        from = ax.BushFrcOnWC ? d.Vhcl2Carrier : d.WishLow.pos;
        addScaled(from, 1, lLow.xtof, at);
        putRel(p, at, W);
        addScaled(d.StabiBar.pos, 1, d.StBar2StLink, at);
        putRel(p, at, W);
        for (const tLinkEnds *e : order)
            putOrientation(p, e->Bush2Vhcl.TrFrBush2Bdy);
    }
    *msgKind = kAnimKind;
    return (int)(p - out);
}

} // namespace vq::fourlink

VQ_LINKAXLE_DEFINE(FourLink, vq::fourlink::FourLinkAxle)
