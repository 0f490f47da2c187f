// Susp_KnC_DoubleWishbone.cpp — the multibody axle kind "DoubleWishbone": on each side a wheel
// carrier guided by a lower and an upper wishbone, each on a ball joint at the carrier and a front
// and a rear bushing at the vehicle, and a steering rod whose inner end sits in a bushing on the
// steering rack; a stabilizer bar in two halves drives a link per side whose bushing sits on the
// carrier or the lower wishbone; spring and damper act on the carrier or the lower wishbone. The
// rack's travel is the steering's coordinate of the left record (held at 0 without steering); the
// kinematics maps then run over the wheels' compression and the rack's travel. What the link-axle
// frame asks of a kind: its keys and their checks, its geometry, its equations, the rack's input,
// the rest unknowns, the maps, the printout, the quantities and the animation message.
#include "DoubleWishboneAxle.h"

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

namespace vq::doublewishbone {

// Both strings are the same name; the printout's heading and the warning in readBodies take it
// from kind.name.
const KindInfo kDoubleWishbone = {"DoubleWishbone", "DoubleWishbone", nDOF, nDOF, "doublewishbone"};

// Any non-zero "WithSteering" becomes 1, and a missing key counts as 1. The flag has to be in m
// before readSteering copies it on; if the steering keys fail, the && leaves the bodies unread.
// The names passed on say that here the lower wishbones' bushings and the bar's bearings belong to
// the vehicle.
bool DoubleWishboneAxle::readKind(tInfos *inf)
{
    m.WithSteering = iGetIntOpt(inf, "WithSteering", 1) != 0 ? 1 : 0;
    return readSteering(inf) && readBodies(inf, "F2Vhcl", "R2Vhcl", "Vehicle");
}

bool DoubleWishboneAxle::readSteering(tInfos *inf)
{
    // The two flags are complements, so exactly one is set: the steering coordinate when the axle
    // steers, otherwise the opposite wheel's compression. WithSteering must be 0 or 1 for the
    // assignment and the negation to agree.
    cfg->Use_qSteer = m.WithSteering;
    cfg->Use_qCompOpp = !m.WithSteering;
    ax.Steered = m.WithSteering;
    return readSteerKeys(inf);
}

// Reads write "read && ok", never the reverse, so a failed key does not keep the following ones of
// its group from being read and reported. The three names stand for whatever carries the lower
// wishbones' bushings and the bar; the upper wishbones stay on "F2Vhcl" and "R2Vhcl" in any case.
bool DoubleWishboneAxle::readBodies(tInfos *inf, const char *lowF, const char *lowR, const char *barBearer)
{
    const std::string bb(barBearer);
    bool ok = readPos(inf, (bb + ".Joint2StBarL.pos").c_str(), m.S[0].Joint2StBar);
    ok = readPos(inf, (bb + ".Joint2StBarR.pos").c_str(), m.S[1].Joint2StBar) && ok;
    ok = readForcePoints(inf) && ok;
    // With a force point or bar bearing missing, copyWheels is not even called; nothing below runs
    // on half-read positions.
    if (!ok || !copyWheels())
        return false;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sideSuffix(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, (c + ".Joint2StrRod.pos").c_str(), d.StrRod.Joint) && ok;
        ok = readPos(inf, (c + ".Joint2WishLow.pos").c_str(), d.WshLow.Joint) && ok;
        ok = readPos(inf, (c + ".Joint2WishUpp.pos").c_str(), d.WshUpp.Joint) && ok;
        ok = readStaticAngles(inf, s, c.c_str()) && ok;
    }
    // A second stop: bushings are created only once both carriers and all their joint positions
    // have been read.
    if (!ok)
        return false;
    // The axle's half is the outer loop, so both lower wishbones are read before the upper ones,
    // left before right in each. The geometry's bushing list and the rest unknowns run in this
    // order too.
    for (int k = 0; k < 2; k++)
        for (int s = 0; s < 2; s++) {
            tSide &d = m.S[s];
            tWishbone &w = k == 0 ? d.WshLow : d.WshUpp;
            const std::string name = std::string(k == 0 ? "WishLow" : "WishUpp") + sideSuffix(s);
            // Bushing_New returns 0 on success, hence the comparison before it is joined with ok.
            // It writes into the wishbone itself, so the bushing's storage belongs to this axle.
            ok = Bushing_New(inf, name.c_str(), k == 0 ? lowF : "F2Vhcl", &w.BushF) == 0 && ok;
            ok = Bushing_New(inf, name.c_str(), k == 0 ? lowR : "R2Vhcl", &w.BushR) == 0 && ok;
            ok = readBody(inf, name.c_str(), k == 0 ? d.WishLow : d.WishUpp) && ok;
        }
    ok = readBody(inf, "SteerRack", m.Rack.Body) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string r = std::string("SteerRod") + sideSuffix(s);
        ok = Bushing_New(inf, r.c_str(), "2StrRack", &m.S[s].StrRod.Bush) == 0 && ok;
        ok = readBody(inf, r.c_str(), m.S[s].SteerRod) && ok;
    }
    // One call fills both halves from the single "StabiBar" body; only the link joints that follow
    // have a key for each side.
    ok = readBarHalves(inf, "StabiBar", m.S[0].StabiBar, m.S[1].StabiBar) && ok;
    ok = readPos(inf, "StabiBarL.Joint2StLink.pos", m.S[0].Joint2StLink) && ok;
    ok = readPos(inf, "StabiBarR.Joint2StLink.pos", m.S[1].Joint2StLink) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string l = std::string("StabiLink") + sideSuffix(s);
        // The key says "2WC" even when StabiLink.BushFrcOnWC later puts the bushing on the lower
        // wishbone: the flag changes the partner, not the name.
        ok = Bushing_New(inf, l.c_str(), "2WC", &m.S[s].StbLink.Bush) == 0 && ok;
        ok = readBody(inf, l.c_str(), m.S[s].StabiLink) && ok;
    }
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const std::string x = sideSuffix(s);
        // Here ok comes first, the other way round from the reads: the checks compare positions,
        // so they run only when all of them were read, and the first failing pair ends them. Each
        // pair is the two ends of one rod, which need a distance between them to give it a
        // direction.
        ok = ok &&
             linkApart(inf, "Carrier" + x + ".Joint2StrRod.pos", d.StrRod.Joint, "SteerRod" + x + ".Bush2StrRack.pos",
                       d.StrRod.Bush.pos, "a tie rod") &&
             linkApart(inf, "StabiBar" + x + ".Joint2StLink.pos", d.Joint2StLink, "StabiLink" + x + ".Bush2WC.pos",
                       d.StbLink.Bush.pos, "a stabilizer link");
        // A wishbone bushing on its ball joint ties the carrier to the vehicle there: the arm has no
        // direction to swing about and the corner locks.
        for (int k = 0; k < 2 && ok; k++) {
            const tWishbone &w = k == 0 ? d.WshLow : d.WshUpp;
            // The key is pieced together only for the message and must match what Bushing_New was
            // given: for the left lower wishbone "WishLowL.Bush" + "F2Vhcl" + ".pos" gives
            // "WishLowL.BushF2Vhcl.pos". With other names in lowF and lowR the text follows them.
            const std::string wish = std::string(k == 0 ? "WishLow" : "WishUpp") + x + ".Bush";
            const std::string joint = "Carrier" + x + (k == 0 ? ".Joint2WishLow.pos" : ".Joint2WishUpp.pos");
            const char *what = k == 0 ? "a lower wishbone arm" : "an upper wishbone arm";
            ok = linkApart(inf, joint, w.Joint, wish + (k == 0 ? lowF : "F2Vhcl") + ".pos", w.BushF.pos, what) &&
                 linkApart(inf, joint, w.Joint, wish + (k == 0 ? lowR : "R2Vhcl") + ".pos", w.BushR.pos, what);
        }
    }
    // Any other value would weigh the link's two partners in the Jacobian while its force acts on
    // one of them: it is taken as the carrier, and said so.
    const int onWC = iGetIntOpt(inf, "StabiLink.BushFrcOnWC", 1);
    // Only a warning: ok is untouched and the axle is still built. A value of 2, for instance, is
    // reported here and stored as 1 below.
    if (onWC != 0 && onWC != 1)
        LogWarnF(EC_Init,
                 "%s: 'StabiLink.BushFrcOnWC' = %d taken as 1 (the links' bushings act on the carriers), file '%s'",
                 kind.name, onWC, file.c_str());
    // From here on the flag is strictly 0 or 1. sideGeometry picks the link bushing's partner by
    // it and animMessage the body of the link's lower mount, so it has to be final before either
    // runs.
    ax.BushFrcOnWC = onWC != 0 ? 1 : 0;
    for (int s = 0; s < 2; s++) {
        ok = readBody(inf, (std::string("Damper") + sideSuffix(s)).c_str(), m.S[s].Damper, false) && ok;
        ok = readBody(inf, (std::string("Spring") + sideSuffix(s)).c_str(), m.S[s].Spring, false) && ok;
    }
    return ok;
}

// Has to follow readKind, since everything is derived from the positions and flags read there, and
// to precede setRest, which walks the bushing list built here.
void DoubleWishboneAxle::geometry()
{
    sideGeometry();
}

// Centres of mass, joint vectors and points from the design positions, so that at zero coordinates
// and zero rack travel both points of every bushing lie on its position.
void DoubleWishboneAxle::sideGeometry()
{
    tRack &rack = m.Rack;
    // The rack's reference point is halfway between the two rod bushings: at y = 0.35 and -0.35 it
    // lies at y = 0. It is set before the side loop because each rod's point on the rack is
    // measured from it.
    midPoint(m.S[0].StrRod.Bush.pos, m.S[1].StrRod.Bush.pos, rack.Vhcl2StrRack);
    copy3(rack.Body.pos, rack.Vhcl2StrRack);
    // At zero coordinates every body is parallel to the vehicle, so all orientations start as
    // identity. Each must be set before the setPoint or vehiclePoint call that is handed it.
    setIdentity(rack.TrBdy2Vhcl);
    setIdentity(ax.VhclTrBdy2Vhcl);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        // The carrier's centre takes x and z from the wheel; y is halfway between the wheel's and
        // the mean of the two ball joints'. With the wheel at y = 0.80 and joints at 0.70 and
        // 0.66, the mean is 0.68 and the centre 0.74, leaving Carrier2Wheel = (0, 0.06, 0).
        const double C0[3] = {W[0], 0.5 * (W[1] + 0.5 * (d.WshLow.Joint[1] + d.WshUpp.Joint[1])), W[2]};
        copy3(d.Vhcl2Carrier, C0);
        copy3(d.Carrier.pos, C0);
        sub(W, C0, d.Carrier2Wheel);
        setIdentity(d.WC.TrBdy2Vhcl);
        for (int k = 0; k < 2; k++) {
            tWishbone &w = k == 0 ? d.WshLow : d.WshUpp;
            tBdy &b = k == 0 ? d.WishLow : d.WishUpp;
            // BushMid stands for the wishbone's inner end, the centre of mass G for the point
            // halfway from there to the ball joint: bushings at y = 0.30 and a joint at 0.70 give
            // G at 0.50. carrierMass uses BushMid again as the arm's far end.
            midPoint(w.BushF.pos, w.BushR.pos, w.BushMid);
            double G[3];
            midPoint(w.BushMid, w.Joint, G);
            copy3(b.pos, G);
            setIdentity(w.TrBdy2Vhcl);
            // The same ball joint seen from two bodies: C0 + Carrier2Wish and G + Wish2Carrier are
            // both the joint's design position. Moving either centre without redoing its vector
            // would pull the joint apart at rest.
            sub(w.Joint, C0, w.Carrier2Wish);
            sub(w.Joint, G, w.Wish2Carrier);
            // Each bushing gets a point on the wishbone, measured from G, and one on the vehicle,
            // both from the same position. The pair starts coincident, so the geometry itself
            // brings no deflection; offsets at rest come only through setRest.
            setPoint(w.Wish2VhclF, w.BushF.pos, G, w.TrBdy2Vhcl);
            setPoint(w.Wish2VhclR, w.BushR.pos, G, w.TrBdy2Vhcl);
            vehiclePoint(w.Vhcl2WishF, w.BushF.pos, ax.VhclTrBdy2Vhcl);
            vehiclePoint(w.Vhcl2WishR, w.BushR.pos, ax.VhclTrBdy2Vhcl);
        }
        auto &rod = d.StrRod;
        double G[3];
        midPoint(rod.Bush.pos, rod.Joint, G);
        copy3(d.SteerRod.pos, G);
        setIdentity(rod.TrBdy2Vhcl);
        sub(rod.Joint, C0, rod.Carrier2Rod);
        sub(rod.Joint, G, rod.Rod2Carrier);
        // The rod's bushing has its two points on the rod and on the rack, not on the vehicle. The
        // second is measured from the rack's centre, which lets the rack's travel reach the rod
        // through this bushing.
        setPoint(rod.Rod2Rack, rod.Bush.pos, G, rod.TrBdy2Vhcl);
        setPoint(rod.Rack2Rod, rod.Bush.pos, rack.Vhcl2StrRack, rack.TrBdy2Vhcl);
        // Comes after the wishbone loop, which has by then set the lower wishbone's centre and
        // orientation; the link's bushing can sit on that wishbone as well as on the carrier.
        stabilizerGeometry(d, C0, d.WshLow.TrBdy2Vhcl);
        // These are addresses inside this object, not copies: the frame sees the bar half's
        // current angle through them, and they hold only as long as the object stays where it is.
        c.StabiAngle = &d.StbBar.r_y;
        // The lever is the signed distance along x from the link's joint to the bar's bearing: a
        // bearing at x = 2.00 and a joint at 1.75 give 0.25, a joint on the other side a negative
        // lever.
        c.StabiLever = d.Joint2StBar[0] - d.Joint2StLink[0];
        c.WishLowBushPos = d.WshLow.BushF.pos;
        frameGeometry(s, C0, d.WC.TrBdy2Vhcl, d.WishLow.pos, d.WshLow.TrBdy2Vhcl);
        // Five bushings a side go into the maps, the wishbones' four and the rod's. The link's
        // bushing is not among them, and nMapBushings below must match this array's length.
        tBushing *maps[5] = {&d.WshLow.BushF, &d.WshLow.BushR, &d.WshUpp.BushF, &d.WshUpp.BushR, &rod.Bush};
        for (int b = 0; b < 5; b++)
            mapBushings[s][b] = maps[b];
    }
    nMapBushings = 5;
    // The list is begun anew, so a repeated call does not append to the old one. It ends with 12
    // entries: four lower wishbone bushings, four upper, two of the rods and two of the links,
    // left before right within each group.
    nBushings = 0;
    for (int k = 0; k < 2; k++)
        for (tSide &d : m.S) {
            tWishbone &w = k == 0 ? d.WshLow : d.WshUpp;
            addBushing(&w.BushF, &w.Wish2VhclF, &w.Vhcl2WishF);
            addBushing(&w.BushR, &w.Wish2VhclR, &w.Vhcl2WishR);
        }
    for (tSide &d : m.S)
        addBushing(&d.StrRod.Bush, &d.StrRod.Rod2Rack, &d.StrRod.Rack2Rod);
    // The link's partner is chosen once, here: changing BushFrcOnWC afterwards would leave the
    // list pointing at the old body until the geometry is run again.
    for (tSide &d : m.S)
        addBushing(&d.StbLink.Bush, &d.StLink, ax.BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink);
}

void DoubleWishboneAxle::kindInputs(const tSuspKnCIF *L, const tSuspKnCIF *)
{
    // Without steering the rack keeps its zero travel whatever the records hold.
    if (!m.WithSteering)
        return;
    // Held through a cycle's substeps, the rack would stand while its rate says it moves, and
    // jump at the next cycle: the tie rods' stiff bushings ring at the substeps' pace.
    const double t = subStepAt;
    // Travel, speed and acceleration are the record's values carried on by t at constant
    // acceleration, so the speed stays the travel's derivative. With 0.01 m, 0.1 m/s, 2 m/s^2 and
    // t = 0.001 s the travel is 0.010101 m and the speed 0.102 m/s.
    m.Rack.t[1] = L->qSteer + t * (L->qpSteer + 0.5 * t * L->qppSteer);
    m.Rack.v[1] = L->qpSteer + t * L->qppSteer;
    m.Rack.a[1] = L->qppSteer;
    // Called last, so that it acts on the travel carried forward to this substep and not merely on
    // the record's, which may still lie inside the range when the extrapolated one has left it.
    holdRack(m.Rack.t[1], m.Rack.v[1], m.Rack.a[1]);
}

// Unknowns 2..33: the wishbones' bushings' rest offsets in the input system's axes, the front and
// rear bushing of a wishbone sharing their x; the rods' and links' bushings' x, y, z.
void DoubleWishboneAxle::setOwnRest(const double *v)
{
    // A wishbone takes five values: the shared x, then y and z of the front and of the rear
    // bushing. The lower left one has v[2] to v[6], the lower right starts at 7, the upper ones at
    // 12 and 17, the rods at 22 and the links at 28, ending at 33.
    const double *u = v + 2;
    for (int k = 0; k < 2; k++)
        for (tSide &d : m.S) {
            tWishbone &w = k == 0 ? d.WshLow : d.WshUpp;
            const double x = *u++;
            // One x for both keeps the count even: 2 + 4*5 + 2*3 + 2*3 = 34 unknowns face the 34
            // residuals of ownResiduals. Separate x offsets would add four unknowns with no
            // equation to settle them.
            w.BushF.Length0[0] = w.BushR.Length0[0] = x;
            for (tBushing *b : {&w.BushF, &w.BushR})
                for (int a = 1; a < 3; a++)
                    b->Length0[a] = *u++;
        }
    for (tSide &d : m.S)
        for (int a = 0; a < 3; a++)
            d.StrRod.Bush.Length0[a] = *u++;
    for (tSide &d : m.S)
        for (int a = 0; a < 3; a++)
            d.StbLink.Bush.Length0[a] = *u++;
}

// Two passes in fixed order: setOwnRest writes the offsets in the input system's axes, then each
// listed bushing has them turned into its own. Without the second pass the bushings would go on
// with the conversion of the previous offsets. The list comes from geometry, which must have run.
void DoubleWishboneAxle::setRest(const double *v)
{
    setOwnRest(v);
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

// The residuals are accelerations, which vanish together when the design position is an
// equilibrium. There are 34: 12 for the carriers, 12 for the wishbones, 4 for the rods and 6 for
// the bar halves and links. The pointer is taken by reference and left one past the last value, so
// a caller can append its own. The accelerations must already have been evaluated for the current
// offsets.
void DoubleWishboneAxle::ownResiduals(double *&r) const
{
    for (const tSide &d : m.S) {
        for (int k = 0; k < 3; k++)
            *r++ = d.WC.a[k];
        for (int k = 0; k < 3; k++)
            *r++ = d.WC.ra_zxy[k];
    }
    // The pointer to member lets one loop take both lower wishbones and then both upper ones, the
    // order in which setOwnRest reads their offsets.
    for (const tWishbone tSide::*w : {&tSide::WshLow, &tSide::WshUpp})
        for (const tSide &d : m.S)
            for (int k = 0; k < 3; k++)
                *r++ = (d.*w).ra_zyx[k];
    for (const tSide &d : m.S) {
        *r++ = d.StrRod.ra_zx.x;
        *r++ = d.StrRod.ra_zx.z;
    }
    for (const tSide &d : m.S) {
        *r++ = d.StbBar.ra_y;
        *r++ = d.StbLink.ra_yx.x;
        *r++ = d.StbLink.ra_yx.y;
    }
}

// The pointer is this function's own copy, so its advance inside ownResiduals does not reach the
// caller.
void DoubleWishboneAxle::restResiduals(double *r) const
{
    ownResiduals(r);
}

// Says which masses move with the carrier: the stabilizer link in full, the rod and both wishbones
// in part, each listed with its joint at the carrier and its far end. The value-initialised record
// starts nShare at 0, and each entry raises it, to 3 here. It holds pointers into this axle, so it
// must not outlive it, and BushMid needs geometry to have run.
CarrierMass DoubleWishboneAxle::carrierMass(int side) const
{
    const tSide &d = m.S[side];
    CarrierMass cm{};
    cm.carrier = &d.Carrier;
    cm.carrierPos = d.Vhcl2Carrier;
    cm.full[0] = &d.StabiLink;
    cm.share[cm.nShare++] = {&d.SteerRod, d.StrRod.Joint, d.StrRod.Bush.pos};
    cm.share[cm.nShare++] = {&d.WishLow, d.WshLow.Joint, d.WshLow.BushMid};
    cm.share[cm.nShare++] = {&d.WishUpp, d.WshUpp.Joint, d.WshUpp.BushMid};
    cm.damper = &d.Damper;
    cm.spring = &d.Spring;
    cm.wishJoint = d.WshLow.Joint;
    // The front bushing alone stands for the wishbone's vehicle end here, while the mass shares
    // above use the midpoint of both.
    cm.wishVehicle = d.WshLow.BushF.pos;
    return cm;
}

void DoubleWishboneAxle::printParams() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    Log("%s Axle Model Parameters\n", kind.name);
    Log("\n---- Bodies: --------------------------------------\n");
    // The table fixes the printing order, left before right; the wheels come from the frame's
    // sides, the other bodies from the kind's own.
    const struct {
        const tBdy *b;
        const char *name;
    } bodies[] = {{&L.Carrier, "Carrier L"},     {&R.Carrier, "Carrier R"},   {&L.WishLow, "WishLow L"},
                  {&R.WishLow, "WishLow R"},     {&L.WishUpp, "WishUpp L"},   {&R.WishUpp, "WishUpp R"},
                  {&m.Rack.Body, "SteerRack"},   {&L.SteerRod, "SteerRod L"}, {&R.SteerRod, "SteerRod R"},
                  {&L.StabiBar, "StabiBar L"},   {&R.StabiBar, "StabiBar R"}, {&L.StabiLink, "StabiLink L"},
                  {&R.StabiLink, "StabiLink R"}, {&cL.Wheel, "Wheel L"},      {&cR.Wheel, "Wheel R"}};
    for (const auto &b : bodies)
        Bdy_Log(b.b, b.name);
    // One line per vector, the label padded to its section's width.
    auto vec = [](int width, const char *label, const double *v) {
        Log("%-*s %12g %12g %12g m\n", width, label, v[0], v[1], v[2]);
    };
    auto pair = [&](int width, const char *label, const double *l, const double *r) {
        // The right side's label is the left one with its last L replaced: "StLink2StBarL:"
        // becomes "StLink2StBarR:", and the L in "Link" is left alone because the search runs from
        // the end. A label passed to pair must therefore contain an L, or rfind finds no index to
        // write to.
        std::string right = label;
        right[right.rfind('L')] = 'R';
        vec(width, label, l);
        vec(width, right.c_str(), r);
    };
    Log("\n---- CoG to Joints: -------------------------------\n");
    pair(18, "Vhcl2CarrierL:", L.Vhcl2Carrier, R.Vhcl2Carrier);
    vec(18, "Vhcl2StrRack:", m.Rack.Vhcl2StrRack);
    pair(18, "Vhcl2StabiBarL:", L.Vhcl2StabiBar, R.Vhcl2StabiBar);
    pair(18, "StrRod2CarrierL:", L.StrRod.Rod2Carrier, R.StrRod.Rod2Carrier);
    pair(18, "WishLow2CarrierL:", L.WshLow.Wish2Carrier, R.WshLow.Wish2Carrier);
    pair(18, "WishUpp2CarrierL:", L.WshUpp.Wish2Carrier, R.WshUpp.Wish2Carrier);
    pair(18, "Carrier2WheelL:", L.Carrier2Wheel, R.Carrier2Wheel);
    pair(18, "Carrier2WishLowL:", L.WshLow.Carrier2Wish, R.WshLow.Carrier2Wish);
    pair(18, "Carrier2WishUppL:", L.WshUpp.Carrier2Wish, R.WshUpp.Carrier2Wish);
    pair(18, "Carrier2StrRodL:", L.StrRod.Carrier2Rod, R.StrRod.Carrier2Rod);
    pair(18, "StBar2StLinkL:", L.StBar2StLink, R.StBar2StLink);
    pair(18, "StLink2StBarL:", L.StLink2StBar, R.StLink2StBar);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    // The vehicle's and the wishbones' four points go FL, FR, RL, RR.
    auto fourPts = [&](const char *label, const tBdyPoint &fl, const tBdyPoint &fr, const tBdyPoint &rl,
                       const tBdyPoint &rr) {
        // In these suffixes the first letter is the bushing, front or rear, and the second the
        // side: "Vhcl2WishLowRL:" is the left wishbone's rear bushing. The arguments must come in
        // the same order as the suffixes.
        const char *corner[4] = {"FL:", "FR:", "RL:", "RR:"};
        const tBdyPoint *p[4] = {&fl, &fr, &rl, &rr};
        for (int k = 0; k < 4; k++)
            vec(17, (std::string(label) + corner[k]).c_str(), p[k]->xtof);
    };
    fourPts("Vhcl2WishLow", L.WshLow.Vhcl2WishF, R.WshLow.Vhcl2WishF, L.WshLow.Vhcl2WishR, R.WshLow.Vhcl2WishR);
    fourPts("Vhcl2WishUpp", L.WshUpp.Vhcl2WishF, R.WshUpp.Vhcl2WishF, L.WshUpp.Vhcl2WishR, R.WshUpp.Vhcl2WishR);
    pair(17, "Vhcl2SpringL:", cL.Vhcl2Spring.xtof, cR.Vhcl2Spring.xtof);
    pair(17, "Vhcl2DamperL:", cL.Vhcl2Damper.xtof, cR.Vhcl2Damper.xtof);
    pair(17, "Carrier2StLinkL:", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    pair(17, "Carrier2SpringL:", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    pair(17, "Carrier2DamperL:", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
    pair(17, "WishLow2StLinkL:", L.WshLow2StLink.xtof, R.WshLow2StLink.xtof);
    pair(17, "WishLow2SpringL:", cL.WshLow2Spring.xtof, cR.WshLow2Spring.xtof);
    pair(17, "WishLow2DamperL:", cL.WshLow2Damper.xtof, cR.WshLow2Damper.xtof);
    fourPts("WishLow2Vhcl", L.WshLow.Wish2VhclF, R.WshLow.Wish2VhclF, L.WshLow.Wish2VhclR, R.WshLow.Wish2VhclR);
    fourPts("WishUpp2Vhcl", L.WshUpp.Wish2VhclF, R.WshUpp.Wish2VhclF, L.WshUpp.Wish2VhclR, R.WshUpp.Wish2VhclR);
    pair(17, "StrRack2StrRodL:", L.StrRod.Rack2Rod.xtof, R.StrRod.Rack2Rod.xtof);
    pair(17, "StrRod2StrRackL:", L.StrRod.Rod2Rack.xtof, R.StrRod.Rod2Rack.xtof);
    pair(17, "StLink2CarrierL:", L.StLink.xtof, R.StLink.xtof);
    pair(17, "SpringFrc2WCL:", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    pair(17, "DamperFrc2WCL:", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
    pair(17, "Wheel2PlungL:", cL.Wheel2Plung.xtof, cR.Wheel2Plung.xtof);
    Log("\n---- Bushing: -------------------------------------\n");
    Bushing_Log("WishLow2VhclFL", &L.WshLow.BushF);
    Bushing_Log("WishLow2VhclFR", &R.WshLow.BushF);
    Bushing_Log("WishLow2VhclRL", &L.WshLow.BushR);
    Bushing_Log("WishLow2VhclRR", &R.WshLow.BushR);
    Bushing_Log("WishUpp2VhclFL", &L.WshUpp.BushF);
    Bushing_Log("WishUpp2VhclFR", &R.WshUpp.BushF);
    Bushing_Log("WishUpp2VhclRL", &L.WshUpp.BushR);
    Bushing_Log("WishUpp2VhclRR", &R.WshUpp.BushR);
    Bushing_Log("StrRodL2Rack", &L.StrRod.Bush);
    Bushing_Log("StrRodR2Rack", &R.StrRod.Bush);
    Bushing_Log("StLinkL", &L.StbLink.Bush);
    Bushing_Log("StLinkR", &R.StbLink.Bush);
    // The tires are printed last.
    logTires();
}

// The quantities are declared with the addresses of the live state, not with values, so this axle
// has to stay in place while they are in use. Renaming a group or quantity changes the names under
// which results are found.
void DoubleWishboneAxle::declGroups(tDDefPrefix *p, const char *base)
{
    // Sets the prefix for the declarations that follow it, so it must come before them: with base
    // "Ax." the group "WCL" turns "v" into "Ax.WCL.v". A DDefMeaning likewise precedes the
    // quantity it describes.
    auto group = [&](const char *g) { DDefPrefix(p, "%s%s.", base, g); };
    auto one = [&](const char *name, const char *unit, double *v) { DDefDouble4(p, name, unit, v, DVA_None); };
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
        DDefMeaning("wheel carrier's angles against the vehicle about x, y, z, turned in the order z, x, y");
        DDefDouble4_3x1(p, "r_zxy", "rad", d.WC.r_zxy, DVA_None);
        DDefMeaning("rates of the wheel carrier's angles r_zxy");
        DDefDouble4_3x1(p, "rv_zxy", "rad/s", d.WC.rv_zxy, DVA_None);
        DDefMeaning("accelerations of the wheel carrier's angles r_zxy");
        DDefDouble4_3x1(p, "ra_zxy", "rad/s^2", d.WC.ra_zxy, DVA_None);
    }
    // Indexed by wishbone first and side second, as the loops below run.
    const char *const wishGroup[2][2] = {{"WishLowL", "WishLowR"}, {"WishUppL", "WishUppR"}};
    for (int k = 0; k < 2; k++)
        for (int s = 0; s < 2; s++) {
            tWishbone &w = k == 0 ? m.S[s].WshLow : m.S[s].WshUpp;
            group(wishGroup[k][s]);
            // Named as the DoubleWishbone kind's also where the lower wishbones join a subframe
            // (their keys "F2Sub", "R2Sub"): results and their readers keep one set of names.
            Bushing_DeclQuants(p, "F2Vhcl", &w.BushF);
            Bushing_DeclQuants(p, "R2Vhcl", &w.BushR);
            DDefMeaning("wishbone's angles about x, y, z, turned in the order z, y, x (WishLowL/R lower, "
                        "WishUppL/R upper)");
            DDefDouble4_3x1(p, "r_zyx", "rad", w.r_zyx, DVA_None);
            DDefMeaning("rates of the wishbone's angles r_zyx");
            DDefDouble4_3x1(p, "rv_zyx", "rad/s", w.rv_zyx, DVA_None);
            DDefMeaning("accelerations of the wishbone's angles r_zyx");
            DDefDouble4_3x1(p, "ra_zyx", "rad/s^2", w.ra_zyx, DVA_None);
        }
    group("StrRack");
    DDefMeaning("steering rack's travel along its y axis, positive to the left");
    // Only the y components of the rack's three vectors are published, the ones kindInputs writes;
    // without steering that function leaves them alone.
    one("t_y", "m", &m.Rack.t[1]);
    DDefMeaning("steering rack's speed along its y axis, positive to the left");
    one("v_y", "m/s", &m.Rack.v[1]);
    DDefMeaning("steering rack's acceleration along its y axis, positive to the left");
    one("a_y", "m/s^2", &m.Rack.a[1]);
    for (int s = 0; s < 2; s++) {
        auto &rod = m.S[s].StrRod;
        group(s == 0 ? "StrRodL" : "StrRodR");
        Bushing_DeclQuants(p, "2StrRack", &rod.Bush);
        DDefMeaning("tie rod's angle about its x axis, turned after z (StrRodL, StrRodR)");
        one("r_zx.x", "rad", &rod.r_zx.x);
        DDefMeaning("tie rod's angle about its z axis, turned first");
        one("r_zx.z", "rad", &rod.r_zx.z);
        DDefMeaning("rate of the tie rod's angle about x");
        one("rv_zx.x", "rad/s", &rod.rv_zx.x);
        DDefMeaning("rate of the tie rod's angle about z");
        one("rv_zx.z", "rad/s", &rod.rv_zx.z);
        DDefMeaning("acceleration of the tie rod's angle about x");
        one("ra_zx.x", "rad/s^2", &rod.ra_zx.x);
        DDefMeaning("acceleration of the tie rod's angle about z");
        one("ra_zx.z", "rad/s^2", &rod.ra_zx.z);
    }
    group("StabiBar");
    DDefMeaning("torque of the stabilizer bar about its y axis, positive on the left bar half");
    // A single torque serves both halves, so it has a group of its own apart from the halves'
    // angles.
    one("Trq_y", "Nm", &ax.StabiBarTrq_y);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "StbBarL" : "StbBarR");
        DDefMeaning("stabilizer bar half's angle about its bearing's y axis (StbBarL, StbBarR)");
        one("r_y", "rad", &d.StbBar.r_y);
        DDefMeaning("rate of the stabilizer bar half's angle");
        one("rv_y", "rad/s", &d.StbBar.rv_y);
        DDefMeaning("acceleration of the stabilizer bar half's angle");
        one("ra_y", "rad/s^2", &d.StbBar.ra_y);
    }
    // The link's bushing is read under "StabiLinkL.Bush2WC." and published under "StbLinkL.Bush.".
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        group(s == 0 ? "StbLinkL" : "StbLinkR");
        Bushing_DeclQuants(p, "", &d.StbLink.Bush);
        DDefMeaning("stabilizer link's angle about its x axis, turned after y (StbLinkL, StbLinkR)");
        one("r_yx.x", "rad", &d.StbLink.r_yx.x);
        DDefMeaning("stabilizer link's angle about its y axis, turned first");
        one("r_yx.y", "rad", &d.StbLink.r_yx.y);
        DDefMeaning("rate of the stabilizer link's angle about x");
        one("rv_yx.x", "rad/s", &d.StbLink.rv_yx.x);
        DDefMeaning("rate of the stabilizer link's angle about y");
        one("rv_yx.y", "rad/s", &d.StbLink.rv_yx.y);
        DDefMeaning("acceleration of the stabilizer link's angle about x");
        one("ra_yx.x", "rad/s^2", &d.StbLink.ra_yx.x);
        DDefMeaning("acceleration of the stabilizer link's angle about y");
        one("ra_yx.y", "rad/s^2", &d.StbLink.ra_yx.y);
    }
}

// The size is 4 bytes of header plus 256 a side: 4 flags, 16 points and 5 orientations. With 12
// bytes for each point and orientation that is 4 + 192 + 60 = 256, and 4 + 2*256 = 516. Adding a
// field changes this sum and the layout a reader of kind 43 expects.
constexpr int kAnimKind = 43; // 516 bytes

// Writes the design geometry, not the current motion: every point comes from positions set by
// geometry and is given relative to its own side's wheel centre. The buffer must have room for the
// whole message, since no length is passed in; the return value is the number of bytes written.
int DoubleWishboneAxle::animMessage(unsigned char *out, int *msgKind) const
{
    unsigned char *p = out;
    putShort(p, kAnimKind);
    putShort(p, ax.SuspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        *p++ = (unsigned char)m.WithSteering;
        *p++ = (unsigned char)ax.SpringFrcOnWC;
        *p++ = (unsigned char)ax.DamperFrcOnWC;
        *p++ = (unsigned char)ax.BushFrcOnWC;
        // The vehicle's mounts, the rack and the bar's bearing, the rod's rack bushing; then the
        // carrier's joints, the lower mounts of damper, spring and link on the body the flags name,
        // and the bar's end.
        const tBushing *orient[5] = {&d.WshLow.BushF, &d.WshLow.BushR, &d.WshUpp.BushF, &d.WshUpp.BushR,
                                     &d.StrRod.Bush};
        // Only the first four of the list go out here. The fifth, the rod's bushing, has its
        // position written after the bar's bearing, though its orientation follows the other four
        // at the end.
        for (int b = 0; b < 4; b++)
            putRel(p, orient[b]->pos, W);
        putRel(p, c.Vhcl2Damper.xtof, W);
        putRel(p, c.Vhcl2Spring.xtof, W);
        putRel(p, m.Rack.Vhcl2StrRack, W);
        putRel(p, d.Vhcl2StabiBar, W);
        putRel(p, d.StrRod.Bush.pos, W);
        // Scratch for points stored relative to a body: the body's design centre plus the vector
        // from it. For the lower wishbone's joint, Vhcl2Carrier + Carrier2Wish gives back the
        // joint's read position.
        double at[3];
        for (const double *joint : {d.WshLow.Carrier2Wish, d.WshUpp.Carrier2Wish, d.StrRod.Carrier2Rod}) {
            addScaled(d.Vhcl2Carrier, 1, joint, at);
            putRel(p, at, W);
        }
        const struct {
            int onWC;
            const tBdyPoint &wc, &wish;
        } low[3] = {{ax.DamperFrcOnWC, c.Carrier2Damper, c.WshLow2Damper},
                    {ax.SpringFrcOnWC, c.Carrier2Spring, c.WshLow2Spring},
                    {ax.BushFrcOnWC, d.Carrier2StLink, d.WshLow2StLink}};
        for (const auto &l : low) {
            // The flag must choose the centre and the vector together: a carrier vector added to
            // the wishbone's centre would put the mount off by the distance between the two
            // centres.
            addScaled(l.onWC ? d.Vhcl2Carrier : d.WishLow.pos, 1, l.onWC ? l.wc.xtof : l.wish.xtof, at);
            putRel(p, at, W);
        }
        addScaled(d.StabiBar.pos, 1, d.StBar2StLink, at);
        putRel(p, at, W);
        // The orientations close each side's block, in the order of the array: lower front, lower
        // rear, upper front, upper rear, rod.
        for (const tBushing *b : orient)
            putOrientation(p, b->TrFrBush2Bdy);
    }
    *msgKind = kAnimKind;
    // The put functions and the flag bytes all move p, so the distance from out is the message's
    // length.
    return (int)(p - out);
}

} // namespace vq::doublewishbone

// Stands outside the namespace, hence the class's fully qualified name.
VQ_LINKAXLE_DEFINE(DoubleWishbone, vq::doublewishbone::DoubleWishboneAxle)
