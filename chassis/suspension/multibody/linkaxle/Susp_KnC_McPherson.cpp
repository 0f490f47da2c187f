// Susp_KnC_McPherson.cpp — the multibody axle kind "McPherson": a steered strut axle, both wheels in
// one model of 30 coordinates. Per side a wheel carrier guided by a wishbone (a ball joint at the
// carrier, a front and a rear bushing at the vehicle) and by the strut, a damper sliding along its
// axis with its top mount in a bushing on the vehicle; a tie rod whose inner end sits in a bushing
// on the rack; a stabilizer bar in two halves on the vehicle drives a link per side whose bushing
// sits on the carrier; spring and damper act between the carrier and the damper. What the link-axle
// frame asks of a kind: its keys in their order, its geometry, its equations, the rack's input, the
// rest unknowns, the printout, the quantities and the animation message.
#include "McPhersonAxle.h"

#include "AxleAnim.h"
#include "Bushing.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <cmath>
#include <cstdlib>
#include <string>

using namespace vq::vec3;
using namespace vq::axleanim;
using namespace vq::linkaxle;

namespace vq::mcpherson {

// Reads a strut axle's keys into two records, m for this kind's bodies, joints and bushings and ax
// for the data shared with the link-axle frame, and derives the design geometry from them. Reading
// has to come first, because strutGeometry works on the positions read; it also fills the list of
// bushings that setRest walks. The rest search is a pair: setRest writes trial offsets into the
// bushings, restResiduals returns the accelerations that must vanish. Printout, quantity
// declaration and animation message change no geometry and rely on the same two records.
const KindInfo kMcPherson = {"McPherson", "McPherson", nDOF, nDOF, "mcpherson", "mcpherson", 1.0, true, true};

namespace {

// The damper frame: columns b, a, n with a the axis, n = unit(ex x a), b = unit(a x n).
void damperFrame(tSide &d)
{
    // For an upright strut, a = (0,0,1), this gives n = (0,-1,0) and b = (1,0,0), and b x a = n,
    // so the columns b, a, n form a right-handed frame. Both cross products are divided by their
    // lengths, so the axis must be neither zero nor parallel to x.
    const double ex[3] = {1, 0, 0};
    const double *a = d.Damp.eAxis;
    double n[3], b[3];
    cross(ex, a, n);
    const double ln = norm(n);
    for (double &c : n)
        c /= ln;
    cross(a, n, b);
    const double lb = norm(b);
    for (double &c : b)
        c /= lb;
    for (int i = 0; i < 3; i++) {
        d.Damp.TrDamp2Bdy[i][0] = b[i];
        d.Damp.TrDamp2Bdy[i][1] = a[i];
        d.Damp.TrDamp2Bdy[i][2] = n[i];
    }
}

// Angles rx, ry, rz of R = Rz(rz) Ry(ry) Rx(rx).
void putAngles(unsigned char *&p, const double R[3][3])
{
    // The square root is the length of the first column's x and y part and never negative, so ry
    // stays within -90 to 90 degrees while rx and rz cover the full circle. A pure quarter turn
    // about z has R[1][0] = 1 and R[0][0] = 0 and yields 0, 0, pi/2. p moves on past the three
    // floats.
    putFloat(p, std::atan2(R[2][1], R[2][2]));
    putFloat(p, std::atan2(-R[2][0], std::sqrt(R[0][0] * R[0][0] + R[1][0] * R[1][0])));
    putFloat(p, std::atan2(R[1][0], R[0][0]));
}

// The size follows from animMessage: two shorts make 4 bytes, and each side writes 11 points of
// three floats and 2 sets of three angles, 39 floats or 156 bytes, so 4 + 2 * 156 = 316. A point
// added there changes this sum.
constexpr int kAnimKind = 40; // 316 bytes

} // namespace

// The label is brought to exactly 17 characters so that the number columns line up. resize also
// cuts, so a name of more than 16 characters would lose its colon; the longest used here, such as
// Carrier2StrRodL, has 15.
void McPhersonAxle::logPadded(const char *name, const double v[3])
{
    std::string label = std::string(name) + ":";
    label.resize(17, ' ');
    Log("%s %12g %12g %12g m\n", label.c_str(), v[0], v[1], v[2]);
}

// The side letter is appended to the name, so this suits only labels that end in the side; names
// with the letter inside, such as DampL2Vhcl, go through logPadded directly.
void McPhersonAxle::logBoth(const char *name, const double *l, const double *r)
{
    logPadded((std::string(name) + "L").c_str(), l);
    logPadded((std::string(name) + "R").c_str(), r);
}

// Bushing_New returns 0 on success. The call stands left of "&& ok" on purpose: with the operands
// swapped, a failure on the left side would skip reading the right mount and its message would be
// missing.
bool McPhersonAxle::readTopMounts(tInfos *inf)
{
    bool ok = Bushing_New(inf, "Vehicle", "2DampL", &m.S[0].Bush2Damp) == 0;
    ok = Bushing_New(inf, "Vehicle", "2DampR", &m.S[1].Bush2Damp) == 0 && ok;
    return ok;
}

// Both carriers are read before the first damper, and each reader runs even after an earlier
// failure, so one pass meets all the bad keys of this group.
bool McPhersonAxle::readCarriersAndDampers(tInfos *inf)
{
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sideSuffix(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, (c + ".Joint2StrRod.pos").c_str(), d.Joint2StrRod) && ok;
        ok = readPos(inf, (c + ".Joint2Wish.pos").c_str(), d.Joint2Wish) && ok;
        ok = readStaticAngles(inf, s, c.c_str()) && ok;
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const std::string x = sideSuffix(s);
        ok = readBody(inf, ("Damper" + x).c_str(), d.Damper) && ok;
        ok = readPos(inf, ("SpringFrc" + x + "_Upp.pos").c_str(), c.SpringUpp) && ok;
        ok = readPos(inf, ("SpringFrc" + x + "_Low.pos").c_str(), c.SpringLow) && ok;
        ok = readPos(inf, ("DamperFrc" + x + "_Upp.pos").c_str(), c.DamperUpp) && ok;
        ok = readPos(inf, ("DamperFrc" + x + "_Low.pos").c_str(), c.DamperLow) && ok;
        // Here ok stands first, the reverse of the lines above: the distance between two mounts
        // means something only once both have been read. A failure on the left side therefore also
        // skips this check on the right. The damper's two points later give the strut axis, which
        // needs them apart.
        ok = ok && elementApart(inf, "SpringFrc", x.c_str(), c.SpringUpp, c.SpringLow) &&
             elementApart(inf, "DamperFrc", x.c_str(), c.DamperUpp, c.DamperLow);
    }
    return ok;
}

// The keys end in 2Sub although this kind hangs both bushings on the vehicle; the members they
// fill are called BushF2Vhcl and BushR2Vhcl. Their positions are needed by wishArmsApart, so this
// has to run before it.
bool McPhersonAxle::readWishbones(tInfos *inf)
{
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        const std::string w = std::string("WishLow") + sideSuffix(s);
        ok = Bushing_New(inf, w.c_str(), "F2Sub", &m.S[s].Wshb.BushF2Vhcl) == 0 && ok;
        ok = Bushing_New(inf, w.c_str(), "R2Sub", &m.S[s].Wshb.BushR2Vhcl) == 0 && ok;
        ok = readBody(inf, w.c_str(), m.S[s].WishLow) && ok;
    }
    return ok;
}

// A bushing on the ball joint ties the carrier to the vehicle there: the wishbone's arm to it has
// no direction to swing about, and the corner locks.
bool McPhersonAxle::wishArmsApart(tInfos *inf) const
{
    bool ok = true;
    // The loop ends at the first pair found too close, so one run reports at most one such arm.
    // All positions must have been read before, which is why readKind calls this only while
    // nothing has failed.
    for (int s = 0; s < 2 && ok; s++) {
        const tSide &d = m.S[s];
        const std::string x = sideSuffix(s), joint = "Carrier" + x + ".Joint2Wish.pos";
        ok = linkApart(inf, joint, d.Joint2Wish, "WishLow" + x + ".BushF2Sub.pos", d.Wshb.BushF2Vhcl.pos,
                       "a wishbone arm") &&
             linkApart(inf, joint, d.Joint2Wish, "WishLow" + x + ".BushR2Sub.pos", d.Wshb.BushR2Vhcl.pos,
                       "a wishbone arm");
    }
    return ok;
}

// Reads in the order rack, tie rods, bar, bar ends, stabilizer links, and compares distances only
// after the last of them. Each read runs whatever failed before it.
bool McPhersonAxle::readRackToLinks(tInfos *inf)
{
    tSide *S = m.S;
    bool ok = readBody(inf, "SteerRack", m.SteerRack);
    for (int s = 0; s < 2; s++) {
        const std::string r = std::string("SteerRod") + sideSuffix(s);
        ok = Bushing_New(inf, r.c_str(), "2StrRack", &S[s].StrRod.Bush2StrRack) == 0 && ok;
        ok = readBody(inf, r.c_str(), S[s].SteerRod) && ok;
    }
    // One bar is read; each half turns about its own bearing with half its mass and inertia.
    tBdy bar;
    ok = readBody(inf, "StabiBar", bar) && ok;
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        // Clearing first leaves the entries not set below, such as the products of inertia, as
        // Bdy_Clear puts them; only the diagonal of the inertia is taken over. A bar of 6 kg gives
        // two halves of 3 kg. The position is filled in later by strutGeometry.
        Bdy_Clear(&d.StabiBar);
        d.StabiBar.mass = 0.5 * bar.mass;
        d.StabiBar.weight = 0.5 * bar.weight;
        for (int k = 0; k < 3; k++)
            d.StabiBar.I[k][k] = 0.5 * bar.I[k][k];
    }
    ok = readPos(inf, "StabiBarL.Joint2StLink.pos", S[0].Joint2StLink) && ok;
    ok = readPos(inf, "StabiBarR.Joint2StLink.pos", S[1].Joint2StLink) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string l = std::string("StabiLink") + sideSuffix(s);
        ok = Bushing_New(inf, l.c_str(), "2WC", &S[s].StbLink.Bush2WC) == 0 && ok;
        ok = readBody(inf, l.c_str(), S[s].StabiLink) && ok;
    }
    for (int s = 0; s < 2; s++) {
        const std::string x = sideSuffix(s);
        // A tie rod or stabilizer link turns about its ends, so its two ends must not coincide.
        // The leading ok keeps positions that failed to read out of the comparison and stops after
        // the first side that fails.
        ok = ok &&
             linkApart(inf, "Carrier" + x + ".Joint2StrRod.pos", S[s].Joint2StrRod,
                       "SteerRod" + x + ".Bush2StrRack.pos", S[s].StrRod.Bush2StrRack.pos, "a tie rod") &&
             linkApart(inf, "StabiBar" + x + ".Joint2StLink.pos", S[s].Joint2StLink, "StabiLink" + x + ".Bush2WC.pos",
                       S[s].StbLink.Bush2WC.pos, "a stabilizer link");
    }
    return ok;
}

// Failures are gathered rather than returned at once, so that a single run shows as many bad keys
// as possible. The result is true only if each step succeeded.
bool McPhersonAxle::readKind(tInfos *inf)
{
    cfg->Use_qSteer = 1;
    // Spring and damper stand between the carrier and the damper.
    ax.SpringFrcOnWC = ax.DamperFrcOnWC = 1;
    bool ok = readTopMounts(inf);
    ok = readPos(inf, "Vehicle.Joint2StBarL.pos", m.S[0].Joint2StBar) && ok;
    ok = readPos(inf, "Vehicle.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
    // The one failure that ends the reading at once: the keys of carriers, wishbones, rack and
    // links are then not looked at. The wheel positions matter later as the reference of the
    // carrier's centre.
    if (!copyWheels())
        return false;
    ok = readCarriersAndDampers(inf) && ok;
    ok = readWishbones(inf) && ok;
    ok = ok && wishArmsApart(inf);
    // The reader is called before ok is tested, so the rack, rod and bar keys are still read when
    // a wishbone or its arm check has failed.
    return readRackToLinks(inf) && ok;
}

// Centres of mass, joint vectors and points from the design positions, so that at zero coordinates
// and zero rack travel both points of every bushing lie on its position.
void McPhersonAxle::strutGeometry(const double *baseCentre, const double (*baseR)[3])
{
    // baseCentre and baseR describe the body that carries the wishbones and the bar's bearings. A
    // null centre means the vehicle itself, with its origin as the reference; baseR is used in
    // both cases and must be valid.
    static const double origin[3] = {0, 0, 0};
    const double *B0 = baseCentre != nullptr ? baseCentre : origin;
    setIdentity(m.StrRack.TrBdy2Vhcl);
    // The rack's centre is the middle between the two tie rod bushings: with those at y = 0.35 and
    // y = -0.35 it lies at y = 0. It is needed before the loop, as each side's rack point is
    // measured from it.
    midPoint(m.S[0].StrRod.Bush2StrRack.pos, m.S[1].StrRod.Bush2StrRack.pos, m.Vhcl2StrRack);
    copy3(m.SteerRack.pos, m.Vhcl2StrRack);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        // The carrier's centre takes x and z from the wheel and lies in y halfway to the lower
        // ball joint. With the wheel at y = 0.80 and the joint at y = 0.74 it is at 0.77, and
        // Carrier2Wheel becomes (0, 0.03, 0).
        double C0[3] = {W[0], 0.5 * (W[1] + d.Joint2Wish[1]), W[2]};
        setIdentity(d.WC.TrBdy2Vhcl);
        // The carrier's rotation is handed over here, so it must have been set to identity on the
        // line before. Centre and rotation are passed twice because spring and damper both stand
        // on the carrier.
        frameGeometry(s, C0, d.WC.TrBdy2Vhcl, C0, d.WC.TrBdy2Vhcl);
        copy3(d.Vhcl2Carrier, C0);
        copy3(d.Carrier.pos, C0);
        double Dc[3], Wc[3], Sc[3], Lc[3];
        midPoint(c.DamperUpp, c.DamperLow, Dc);
        // wishMid is a member because carrierMass uses it again as the wishbone's end at the
        // vehicle. The wishbone's centre then lies halfway from it to the ball joint: bushings at
        // x = 0.10 and x = -0.30 give -0.10, and with the joint at x = 0 the centre is at -0.05.
        midPoint(d.Wshb.BushF2Vhcl.pos, d.Wshb.BushR2Vhcl.pos, wishMid[s]);
        midPoint(wishMid[s], d.Joint2Wish, Wc);
        midPoint(d.Joint2StrRod, d.StrRod.Bush2StrRack.pos, Sc);
        midPoint(d.StbLink.Bush2WC.pos, d.Joint2StLink, Lc);
        copy3(d.Damper.pos, Dc);
        copy3(d.WishLow.pos, Wc);
        copy3(d.SteerRod.pos, Sc);
        copy3(d.StabiLink.pos, Lc);
        // Each bar half has its centre in its own bearing, so turning about the bearing does not
        // move its mass. Vhcl2StabiBar therefore ends at the bearing and StBar2StLink starts
        // there.
        copy3(d.StabiBar.pos, d.Joint2StBar);
        double axis[3];
        // The axis points from the lower to the upper damper point, which makes the strut's travel
        // positive toward the top mount. Swapping the two would reverse the sign of Damp.t, v and
        // a.
        sub(c.DamperUpp, c.DamperLow, axis);
        const double la = norm(axis);
        for (int k = 0; k < 3; k++)
            d.Damp.eAxis[k] = la == 0 ? 0.0 : axis[k] / la;
        // damperFrame reads eAxis, so it can only follow the loop that normalizes it.
        damperFrame(d);
        setIdentity(d.Damp.TrBdy2Vhcl);
        setIdentity(d.Wshb.TrBdy2Vhcl);
        setIdentity(d.StrRod.TrBdy2Vhcl);
        setIdentity(d.StbBar.TrBdy2Vhcl);
        setIdentity(d.StbLink.TrBdy2Vhcl);

        sub(W, C0, d.Carrier2Wheel);
        sub(d.Joint2Wish, C0, d.Carrier2Wishbn);
        sub(d.Joint2StrRod, C0, d.Carrier2StrRod);
        sub(Dc, C0, d.Carrier2Damper);
        sub(d.Joint2Wish, Wc, d.Wishbn2Carrier);
        sub(d.Joint2StrRod, Sc, d.StrRod2Carrier);
        sub(d.Joint2StBar, B0, d.Vhcl2StabiBar);
        sub(d.Joint2StLink, d.Joint2StBar, d.StBar2StLink);
        sub(d.Joint2StLink, Lc, d.StLink2StBar);
        // The lever is positive when the link's joint lies at a smaller x than the bearing: a
        // bearing at 0.25 and a joint at 0.05 give 0.20. The pointers that follow aim into m, so
        // the frame sees the current angle and points without copying; they hold only while m
        // stays at its address.
        c.StabiLever = d.Joint2StBar[0] - d.Joint2StLink[0];
        c.StabiAngle = &d.StbBar.r_y;
        c.SpringTop = &d.SpringFrc2Damp;
        c.DamperTop = &d.DampFrc2Damp;
        c.WishLowBushPos = d.Wishbn2VhclF.t;

        setPoint(d.Carrier2StLink, d.StbLink.Bush2WC.pos, C0, d.WC.TrBdy2Vhcl);
        setPoint(d.SpringFrc2Damp, c.SpringUpp, Dc, d.Damp.TrBdy2Vhcl);
        setPoint(d.DampFrc2Damp, c.DamperUpp, Dc, d.Damp.TrBdy2Vhcl);
        setPoint(d.Damp2Vhcl, d.Bush2Damp.pos, Dc, d.Damp.TrBdy2Vhcl);
        setPoint(d.Wishbn2VhclF, d.Wshb.BushF2Vhcl.pos, Wc, d.Wshb.TrBdy2Vhcl);
        setPoint(d.Wishbn2VhclR, d.Wshb.BushR2Vhcl.pos, Wc, d.Wshb.TrBdy2Vhcl);
        setPoint(d.StrRod2StrRack, d.StrRod.Bush2StrRack.pos, Sc, d.StrRod.TrBdy2Vhcl);
        setPoint(d.StLink2Carrier, d.StbLink.Bush2WC.pos, Lc, d.StbLink.TrBdy2Vhcl);
        setPoint(d.StrRack2StrRod, d.StrRod.Bush2StrRack.pos, m.Vhcl2StrRack, m.StrRack.TrBdy2Vhcl);
        // The top mount is measured from the vehicle's origin and in the vehicle's axes even when
        // a base is given, because the strut stays on the vehicle. Only the wishbone points on the
        // next two lines move over to the base.
        setPoint(d.Vhcl2Damp, d.Bush2Damp.pos, origin, ax.VhclTrBdy2Vhcl);
        setPoint(d.Vhcl2WishF, d.Wshb.BushF2Vhcl.pos, B0, baseR);
        setPoint(d.Vhcl2WishR, d.Wshb.BushR2Vhcl.pos, B0, baseR);
        // Turns each point's arm by its body's rotation into t. The rotations must be in place by
        // now, which is why the setIdentity calls stand above.
        for (tBdyPoint *p : {&d.Carrier2StLink, &c.Carrier2Spring, &c.Carrier2Damper, &d.SpringFrc2Damp,
                             &d.DampFrc2Damp, &d.Damp2Vhcl, &d.Wishbn2VhclF, &d.Wishbn2VhclR, &d.StrRod2StrRack,
                             &d.StLink2Carrier, &d.StrRack2StrRod, &d.Vhcl2Damp, &d.Vhcl2WishF, &d.Vhcl2WishR})
            mulMV(p->TrBdy2Vhcl, p->xtof, p->t);
        // Adding the centre back makes t of the carrier's points their position in the vehicle: a
        // link bushing at x = 0.30 on a carrier centred at x = 0.05 has an arm of 0.25 and gets t
        // = 0.30. The wishbone's points on a base are treated the same way with B0; without a base
        // there is nothing to add.
        for (int k = 0; k < 3; k++) {
            d.Carrier2StLink.t[k] += C0[k];
            c.Carrier2Spring.t[k] += C0[k];
            c.Carrier2Damper.t[k] += C0[k];
            if (baseCentre != nullptr) {
                d.Vhcl2WishF.t[k] += B0[k];
                d.Vhcl2WishR.t[k] += B0[k];
            }
        }
        mapBushings[s][0] = &d.Wshb.BushF2Vhcl;
        mapBushings[s][1] = &d.Wshb.BushR2Vhcl;
    }
    nMapBushings = 2;
    // Restarting the count lets the geometry be computed again without registering a bushing
    // twice. The order is top mounts, wishbones front and rear per side, whatever moreBushings
    // adds, tie rods, links. Which body's point comes first differs: the vehicle's for the top
    // mounts, the wishbone's, rod's or link's for the others.
    nBushings = 0;
    for (tSide &d : m.S)
        addBushing(&d.Bush2Damp, &d.Vhcl2Damp, &d.Damp2Vhcl);
    for (tSide &d : m.S) {
        addBushing(&d.Wshb.BushF2Vhcl, &d.Wishbn2VhclF, &d.Vhcl2WishF);
        addBushing(&d.Wshb.BushR2Vhcl, &d.Wishbn2VhclR, &d.Vhcl2WishR);
    }
    moreBushings();
    for (tSide &d : m.S)
        addBushing(&d.StrRod.Bush2StrRack, &d.StrRod2StrRack, &d.StrRack2StrRod);
    for (tSide &d : m.S)
        addBushing(&d.StbLink.Bush2WC, &d.StLink2Carrier, &d.Carrier2StLink);
}

// The vehicle's rotation is set first because strutGeometry uses it twice, as the rotation of the
// base and for the top mounts. Without a base centre, wishbones and bar refer to the vehicle's
// origin.
void McPhersonAxle::geometry()
{
    setIdentity(ax.VhclTrBdy2Vhcl);
    strutGeometry(nullptr, ax.VhclTrBdy2Vhcl);
}

// Unknowns 2..6 (left wishbone) and 7..11 (right); then top mounts, tie rods and links, xyz each.
void McPhersonAxle::setSideRest(const double *v)
{
    tSide &L = m.S[0], &R = m.S[1];
    for (int s = 0; s < 2; s++) {
        const double *w = v + 2 + 5 * s;
        tBushing &F = m.S[s].Wshb.BushF2Vhcl, &B = m.S[s].Wshb.BushR2Vhcl;
        // Front and rear bushing share one offset along x, which keeps each wishbone at five
        // unknowns instead of six. On the right side w starts at v[7]: v[7] is the shared x, v[8]
        // and v[9] are front y and z, v[10] and v[11] rear y and z. v[0] and v[1] are not used
        // here.
        F.Length0[0] = B.Length0[0] = w[0];
        F.Length0[1] = w[1];
        F.Length0[2] = w[2];
        B.Length0[1] = w[3];
        B.Length0[2] = w[4];
    }
    tBushing *const xyz[6] = {&L.Bush2Damp,           &R.Bush2Damp,       &L.StrRod.Bush2StrRack,
                              &R.StrRod.Bush2StrRack, &L.StbLink.Bush2WC, &R.StbLink.Bush2WC};
    // The right tie rod's bushing is b = 3, so its y offset comes from v[12 + 9 + 1] = v[22]; the
    // last value read is v[29].
    for (int b = 0; b < 6; b++)
        for (int k = 0; k < 3; k++)
            xyz[b]->Length0[k] = v[12 + 3 * b + k];
}

// The new Length0 values are passed through Bushing_Trl02FrBush for each registered bushing, not
// just those written here. This needs the list built by strutGeometry, and it has to come after
// setSideRest.
void McPhersonAxle::setRest(const double *v)
{
    setSideRest(v);
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

// Writes 30 accelerations: 0 and 1 the damper travels, 2 to 13 the carriers, 14 to 19 the
// wishbones, 20 to 23 the tie rods, 24 to 29 bar half and link per side. The index does not pair
// with setRest: r[2] is the left carrier's x acceleration, v[2] the left wishbone's shared x
// offset. The rack is absent because its travel is an input.
void McPhersonAxle::sideResiduals(double *r) const
{
    const tSide &L = m.S[0], &R = m.S[1];
    int i = 0;
    r[i++] = L.Damp.a;
    r[i++] = R.Damp.a;
    for (const tSide *d : {&L, &R}) {
        for (int k = 0; k < 3; k++)
            r[i++] = d->WC.a[k];
        for (int k = 0; k < 3; k++)
            r[i++] = d->WC.ra_zxy[k];
    }
    for (const tSide *d : {&L, &R})
        for (int k = 0; k < 3; k++)
            r[i++] = d->Wshb.ra_zyx[k];
    for (const tSide *d : {&L, &R}) {
        r[i++] = d->StrRod.ra_zx.x;
        r[i++] = d->StrRod.ra_zx.z;
    }
    for (const tSide *d : {&L, &R}) {
        r[i++] = d->StbBar.ra_y;
        r[i++] = d->StbLink.ra_yx.x;
        r[i++] = d->StbLink.ra_yx.y;
    }
}

void McPhersonAxle::restResiduals(double *r) const
{
    sideResiduals(r);
}

// The carrier with the stabilizer link; the damper, the tie rod and the wishbone shared by the
// inclination of their lines. There are no spring and damper bodies of their own.
CarrierMass McPhersonAxle::carrierMass(int side) const
{
    const tSide &d = m.S[side];
    const linkaxle::tSide &c = ax.S[side];
    // The braces set nShare to zero, which the indexing by nShare++ below depends on. Each share
    // names the body, then its end at the carrier, then its far end; swapping the ends would
    // exchange their roles. The result only points into this axle's records, so it must not
    // outlive them, and wishMid is valid only after strutGeometry.
    CarrierMass cm{};
    cm.carrier = &d.Carrier;
    cm.carrierPos = d.Vhcl2Carrier;
    cm.full[0] = &d.StabiLink;
    cm.share[cm.nShare++] = {&d.Damper, c.DamperLow, c.DamperUpp};
    cm.share[cm.nShare++] = {&d.SteerRod, d.Joint2StrRod, d.StrRod.Bush2StrRack.pos};
    cm.share[cm.nShare++] = {&d.WishLow, d.Joint2Wish, wishMid[side]};
    cm.wishJoint = d.Joint2Wish;
    cm.wishVehicle = wishMid[side];
    return cm;
}

void McPhersonAxle::logJointsTail() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    logBoth("StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier);
    logBoth("Wishbn2Carrier", L.Wishbn2Carrier, R.Wishbn2Carrier);
    logBoth("Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel);
    logBoth("Carrier2Wishbn", L.Carrier2Wishbn, R.Carrier2Wishbn);
    logBoth("Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod);
    logBoth("Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper);
    logBoth("StBar2StLink", L.StBar2StLink, R.StBar2StLink);
    logBoth("StLink2StBar", L.StLink2StBar, R.StLink2StBar);
}

void McPhersonAxle::logCarrierForces() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    logBoth("Carrier2StLink", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    logBoth("Wheel2Plung", ax.S[0].Wheel2Plung.xtof, ax.S[1].Wheel2Plung.xtof);
    logPadded("DampL2Vhcl", L.Damp2Vhcl.xtof);
    logPadded("DampR2Vhcl", R.Damp2Vhcl.xtof);
}

void McPhersonAxle::logForcesTail() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    logBoth("StrRack2StrRod", L.StrRack2StrRod.xtof, R.StrRack2StrRod.xtof);
    logBoth("StrRod2StrRack", L.StrRod2StrRack.xtof, R.StrRod2StrRack.xtof);
    logBoth("StLink2Carrier", L.StLink2Carrier.xtof, R.StLink2Carrier.xtof);
    logBoth("SpringFrc2Damp", L.SpringFrc2Damp.xtof, R.SpringFrc2Damp.xtof);
    logBoth("DampFrc2Damp", L.DampFrc2Damp.xtof, R.DampFrc2Damp.xtof);
    logBoth("SpringFrc2WC", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    logBoth("DampFrc2WC", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
}

// In these labels the side comes first and front or rear second: WishLR is the left wishbone's
// rear bushing. wish is appended to the wishbone labels only, so that the caller can name the body
// they lead to.
void McPhersonAxle::logSideBushings(const char *wish) const
{
    const tSide &L = m.S[0], &R = m.S[1];
    Bushing_Log("Vhcl2DampL", &L.Bush2Damp);
    Bushing_Log("Vhcl2DampR", &R.Bush2Damp);
    const std::string w = wish;
    Bushing_Log(("WishLF" + w).c_str(), &L.Wshb.BushF2Vhcl);
    Bushing_Log(("WishRF" + w).c_str(), &R.Wshb.BushF2Vhcl);
    Bushing_Log(("WishLR" + w).c_str(), &L.Wshb.BushR2Vhcl);
    Bushing_Log(("WishRR" + w).c_str(), &R.Wshb.BushR2Vhcl);
    Bushing_Log("StrRodL2Rack", &L.StrRod.Bush2StrRack);
    Bushing_Log("StrRodR2Rack", &R.StrRod.Bush2StrRack);
    Bushing_Log("StLinkL2WC", &L.StbLink.Bush2WC);
    Bushing_Log("StLinkR2WC", &R.StbLink.Bush2WC);
}

void McPhersonAxle::printParams() const
{
    const tSide &L = m.S[0], &R = m.S[1];
    Log("McPherson Axle Model Parameters\n");
    // Names and bodies are matched by index alone. A new body has to go into both lists at the
    // same place, and the 15 in the loop below has to grow with them.
    const char *const names[] = {"Wheel L",    "Wheel R",    "Carrier L",  "Carrier R",   "Damper L",
                                 "Damper R",   "Wishbone L", "Wishbone R", "SteerRack",   "SteerRod L",
                                 "SteerRod R", "StabiBar L", "StabiBar R", "StabiLink L", "StabiLink R"};
    const tBdy *const bodies[] = {&ax.S[0].Wheel, &ax.S[1].Wheel, &L.Carrier,  &R.Carrier,   &L.Damper,
                                  &R.Damper,      &L.WishLow,     &R.WishLow,  &m.SteerRack, &L.SteerRod,
                                  &R.SteerRod,    &L.StabiBar,    &R.StabiBar, &L.StabiLink, &R.StabiLink};
    Log("\n---- Bodies: --------------------------------------\n");
    for (int i = 0; i < 15; i++)
        Bdy_Log(bodies[i], names[i]);
    Log("\n---- CoG to Joints: -------------------------------\n");
    logPadded("Vhcl2CarrierL", L.Vhcl2Carrier);
    logPadded("Vhcl2CarrierR", R.Vhcl2Carrier);
    logPadded("Vhcl2StrRack", m.Vhcl2StrRack);
    logPadded("Vhcl2StabiBarL", L.Vhcl2StabiBar);
    logPadded("Vhcl2StabiBarR", R.Vhcl2StabiBar);
    logJointsTail();
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    logBoth("Vhcl2Damp", L.Vhcl2Damp.xtof, R.Vhcl2Damp.xtof);
    // Here front or rear comes first and the side second, so Vhcl2WishRL is the left side's rear
    // point, unlike the bushing labels further down.
    logPadded("Vhcl2WishFL", L.Vhcl2WishF.xtof);
    logPadded("Vhcl2WishFR", R.Vhcl2WishF.xtof);
    logPadded("Vhcl2WishRL", L.Vhcl2WishR.xtof);
    logPadded("Vhcl2WishRR", R.Vhcl2WishR.xtof);
    logCarrierForces();
    logPadded("Wishbn2VhclFL", L.Wishbn2VhclF.xtof);
    logPadded("Wishbn2VhclRL", L.Wishbn2VhclR.xtof);
    logPadded("Wishbn2VhclFR", R.Wishbn2VhclF.xtof);
    logPadded("Wishbn2VhclRR", R.Wishbn2VhclR.xtof);
    logForcesTail();
    Log("\n---- Bushing: -------------------------------------\n");
    logSideBushings("2Vhcl");
    logTires();
}

// The names are built relative to the prefix p already carries, so the caller must have set it.
// Each DDefMeaning describes the declaration right after it, and the two have to stay together.
// The dictionary is given addresses inside m and ax, not values.
void McPhersonAxle::declCommon(tDDefPrefix *p)
{
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string x = sideSuffix(s);
        const std::string wc = "WC" + x + ".";
        DDefMeaning("wheel carrier's displacement from its design position against the vehicle, vehicle axes "
                    "(WCL, WCR)");
        DDefDouble4_3x1c(p, (wc + "t").c_str(), "m", d.WC.t, DVA_None);
        DDefMeaning("wheel carrier's velocity against the vehicle, vehicle axes");
        DDefDouble4_3x1c(p, (wc + "v").c_str(), "m/s", d.WC.v, DVA_None);
        DDefMeaning("wheel carrier's acceleration against the vehicle, vehicle axes");
        DDefDouble4_3x1c(p, (wc + "a").c_str(), "m/s^2", d.WC.a, DVA_None);
        DDefMeaning("wheel carrier's angles against the vehicle about x, y, z, turned in the order z, x, y");
        DDefDouble4_3x1(p, (wc + "r_zxy").c_str(), "rad", d.WC.r_zxy, DVA_None);
        DDefMeaning("rates of the wheel carrier's angles r_zxy");
        DDefDouble4_3x1(p, (wc + "rv_zxy").c_str(), "rad/s", d.WC.rv_zxy, DVA_None);
        DDefMeaning("accelerations of the wheel carrier's angles r_zxy");
        DDefDouble4_3x1(p, (wc + "ra_zxy").c_str(), "rad/s^2", d.WC.ra_zxy, DVA_None);
        const std::string dp = "Damp" + x + ".";
        DDefMeaning("damper tube's travel along the strut axis against the carrier, positive toward the top "
                    "mount (DampL, DampR)");
        DDefDouble4(p, (dp + "t").c_str(), "m", &d.Damp.t, DVA_None);
        DDefMeaning("rate of the damper tube's travel along the strut axis");
        DDefDouble4(p, (dp + "v").c_str(), "m/s", &d.Damp.v, DVA_None);
        DDefMeaning("acceleration of the damper tube's travel along the strut axis");
        DDefDouble4(p, (dp + "a").c_str(), "m/s^2", &d.Damp.a, DVA_None);
        const std::string wb = "Wshb" + x + ".";
        DDefMeaning("lower wishbone's angles about x, y, z, turned in the order z, y, x (WshbL, WshbR)");
        DDefDouble4_3x1(p, (wb + "r_zyx").c_str(), "rad", d.Wshb.r_zyx, DVA_None);
        DDefMeaning("rates of the lower wishbone's angles r_zyx");
        DDefDouble4_3x1(p, (wb + "rv_zyx").c_str(), "rad/s", d.Wshb.rv_zyx, DVA_None);
        DDefMeaning("accelerations of the lower wishbone's angles r_zyx");
        DDefDouble4_3x1(p, (wb + "ra_zyx").c_str(), "rad/s^2", d.Wshb.ra_zyx, DVA_None);
        const std::string sr = "StrRod" + x + ".";
        DDefMeaning("tie rod's angle about its x axis, turned after z (StrRodL, StrRodR)");
        DDefDouble4(p, (sr + "r_zx.x").c_str(), "rad", &d.StrRod.r_zx.x, DVA_None);
        DDefMeaning("tie rod's angle about its z axis, turned first");
        DDefDouble4(p, (sr + "r_zx.z").c_str(), "rad", &d.StrRod.r_zx.z, DVA_None);
        DDefMeaning("rate of the tie rod's angle about x");
        DDefDouble4(p, (sr + "rv_zx.x").c_str(), "rad/s", &d.StrRod.rv_zx.x, DVA_None);
        DDefMeaning("rate of the tie rod's angle about z");
        DDefDouble4(p, (sr + "rv_zx.z").c_str(), "rad/s", &d.StrRod.rv_zx.z, DVA_None);
        DDefMeaning("acceleration of the tie rod's angle about x");
        DDefDouble4(p, (sr + "ra_zx.x").c_str(), "rad/s^2", &d.StrRod.ra_zx.x, DVA_None);
        DDefMeaning("acceleration of the tie rod's angle about z");
        DDefDouble4(p, (sr + "ra_zx.z").c_str(), "rad/s^2", &d.StrRod.ra_zx.z, DVA_None);
        const std::string sb = "StbBar" + x + ".";
        DDefMeaning("stabilizer bar half's angle about its bearing's y axis (StbBarL, StbBarR)");
        DDefDouble4(p, (sb + "r_y").c_str(), "rad", &d.StbBar.r_y, DVA_None);
        DDefMeaning("rate of the stabilizer bar half's angle");
        DDefDouble4(p, (sb + "rv_y").c_str(), "rad/s", &d.StbBar.rv_y, DVA_None);
        DDefMeaning("acceleration of the stabilizer bar half's angle");
        DDefDouble4(p, (sb + "ra_y").c_str(), "rad/s^2", &d.StbBar.ra_y, DVA_None);
        const std::string sl = "StbLink" + x + ".";
        DDefMeaning("stabilizer link's angle about its x axis, turned after y (StbLinkL, StbLinkR)");
        DDefDouble4(p, (sl + "r_yx.x").c_str(), "rad", &d.StbLink.r_yx.x, DVA_None);
        DDefMeaning("stabilizer link's angle about its y axis, turned first");
        DDefDouble4(p, (sl + "r_yx.y").c_str(), "rad", &d.StbLink.r_yx.y, DVA_None);
        DDefMeaning("rate of the stabilizer link's angle about x");
        DDefDouble4(p, (sl + "rv_yx.x").c_str(), "rad/s", &d.StbLink.rv_yx.x, DVA_None);
        DDefMeaning("rate of the stabilizer link's angle about y");
        DDefDouble4(p, (sl + "rv_yx.y").c_str(), "rad/s", &d.StbLink.rv_yx.y, DVA_None);
        DDefMeaning("acceleration of the stabilizer link's angle about x");
        DDefDouble4(p, (sl + "ra_yx.x").c_str(), "rad/s^2", &d.StbLink.ra_yx.x, DVA_None);
        DDefMeaning("acceleration of the stabilizer link's angle about y");
        DDefDouble4(p, (sl + "ra_yx.y").c_str(), "rad/s^2", &d.StbLink.ra_yx.y, DVA_None);
    }
    DDefMeaning("steering rack's travel along its y axis, positive to the left");
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, DVA_None);
    DDefMeaning("steering rack's speed along its y axis, positive to the left");
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, DVA_None);
    DDefMeaning("steering rack's acceleration along its y axis, positive to the left");
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, DVA_None);
    DDefMeaning("torque of the stabilizer bar about its y axis, positive on the left bar half");
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &ax.StabiBarTrq_y, DVA_None);
}

void McPhersonAxle::declSideBushings(tDDefPrefix *p, const char *base, const char *wishF, const char *wishR)
{
    tSide *S = m.S;
    // Each row sets its own prefix, so the rows can stand in any order: a base of "A." and the
    // group WshbL give "A.WshbL.". The wishbone bushings' names come from the caller, while the
    // others are fixed.
    const struct {
        const char *group, *name;
        tBushing *b;
    } bushings[] = {{"WshbL", wishF, &S[0].Wshb.BushF2Vhcl},
                    {"WshbL", wishR, &S[0].Wshb.BushR2Vhcl},
                    {"WshbR", wishF, &S[1].Wshb.BushF2Vhcl},
                    {"WshbR", wishR, &S[1].Wshb.BushR2Vhcl},
                    {"StrRodL", "2StrRack", &S[0].StrRod.Bush2StrRack},
                    {"StrRodR", "2StrRack", &S[1].StrRod.Bush2StrRack},
                    {"StbLinkL", "2WC", &S[0].StbLink.Bush2WC},
                    {"StbLinkR", "2WC", &S[1].StbLink.Bush2WC},
                    {"Vhcl", "2DampL", &S[0].Bush2Damp},
                    {"Vhcl", "2DampR", &S[1].Bush2Damp}};
    for (const auto &b : bushings) {
        DDefPrefix(p, "%s%s.", base, b.group);
        Bushing_DeclQuants(p, b.name, b.b);
    }
}

void McPhersonAxle::declGroups(tDDefPrefix *p, const char *base)
{
    // declCommon has to run first, as it uses the prefix p arrives with. declSideBushings
    // overwrites that prefix and leaves p on its last group, so a later declaration must set its
    // own.
    declCommon(p);
    declSideBushings(p, base, "F2Vhcl", "R2Vhcl");
}

// Design positions relative to each side's wheel and the wishbone bushings' frames, big-endian.
int McPhersonAxle::animMessage(unsigned char *out, int *msgKind) const
{
    // p is the write cursor that each put call advances, and out must have room for the full
    // message. The sequence of the calls is the layout itself, so moving one shifts the fields
    // behind it.
    unsigned char *p = out;
    putShort(p, kAnimKind);
    putShort(p, ax.SuspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        const linkaxle::tSide &c = ax.S[s];
        const double *W = c.Wheel.pos;
        putRel(p, d.Bush2Damp.pos, W);
        putRel(p, d.Wshb.BushF2Vhcl.pos, W);
        putRel(p, d.Wshb.BushR2Vhcl.pos, W);
        // The rack has a single centre, yet it is written once per side because each side's points
        // are measured from that side's own wheel.
        putRel(p, m.Vhcl2StrRack, W);
        putRel(p, d.Joint2StBar, W);
        putRel(p, d.StrRod.Bush2StrRack.pos, W);
        putRel(p, c.DamperLow, W);
        putRel(p, d.Joint2Wish, W);
        putRel(p, d.Joint2StrRod, W);
        putRel(p, d.StbLink.Bush2WC.pos, W);
        putRel(p, d.Joint2StLink, W);
        putAngles(p, d.Wshb.BushF2Vhcl.TrFrBush2Bdy);
        putAngles(p, d.Wshb.BushR2Vhcl.TrFrBush2Bdy);
    }
    *msgKind = kAnimKind;
    // The length is taken from how far the cursor moved, so it always agrees with what was
    // written.
    return (int)(p - out);
}

} // namespace vq::mcpherson

// Stands outside the namespace, hence the fully qualified class name.
VQ_LINKAXLE_DEFINE(McPherson, vq::mcpherson::McPhersonAxle)
