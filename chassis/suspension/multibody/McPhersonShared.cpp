// McPhersonShared.cpp — the parts of the strut axle kinds that concern both sides alone: their keys,
// their derived geometry, the force elements' lengths, the carrier mass check, the animation message,
// the pieces of the parameter printout, the quantities and the maps' storage.
#include "McPhersonFrame.h"

#include "InfoUtils.h"
#include "Vec3.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vq::vec3;

namespace vq::mcpherson {

namespace {

// Degrees to radians. Camber is multiplied by this alone; toe is divided by a further 60, so toe
// is read in minutes of arc.
constexpr double kDeg = 0.017453292;

// The rotation Rz(toe) Rx(camber) of the wheel in the carrier.
void wheelInCarrier(double toe, double camber, double R[3][3])
{
    // The product is written out. The first column (ct, st, 0) holds no camber term, because a
    // turn about x leaves the x axis where toe put it. With both angles zero the result is the
    // identity.
    const double ct = std::cos(toe), st = std::sin(toe), cc = std::cos(camber), sc = std::sin(camber);
    const double M[3][3] = {{ct, -st * cc, st * sc}, {st, ct * cc, -ct * sc}, {0, sc, cc}};
    memcpy(R, M, sizeof M);
}

// The damper frame: columns b, a, n with a the axis, n = unit(ex x a), b = unit(a x n).
void damperFrame(tSide &d)
{
    // Needs d.Damp.eAxis set beforehand, of nonzero length and not parallel to x, since n is
    // divided by its own length. For a vertical axis a = (0,0,1), n becomes (0,-1,0) and b becomes
    // (1,0,0).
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
    // The axes go in as columns, so the matrix takes damper coordinates to body coordinates: a
    // travel s along the strut, (0, s, 0), comes out as s times a.
    for (int i = 0; i < 3; i++) {
        d.Damp.TrDamp2Bdy[i][0] = b[i];
        d.Damp.TrDamp2Bdy[i][1] = a[i];
        d.Damp.TrDamp2Bdy[i][2] = n[i];
    }
}

// Signed distance between two points, with the unit vector from low to upp. Coinciding points give
// length 0 and a zero vector instead of a division by zero.
void lengthOf(const double upp[3], const double low[3], double &len, double e[3])
{
    double d[3];
    sub(upp, low, d);
    const double l = norm(d);
    for (int k = 0; k < 3; k++)
        e[k] = l == 0 ? 0.0 : d[k] / l;
    // The sign comes from the heights alone: once the upper point has dropped below the lower one
    // the length turns negative, while e still points from low to upp. Equal heights count as
    // positive.
    len = upp[2] < low[2] ? -l : l;
}

// Narrows to single precision and writes the four bytes with the highest first, whatever the byte
// order of the host. 1.0 goes out as 3F 80 00 00. The pointer is taken by reference, so each call
// leaves it at the next free byte.
void putFloat(unsigned char *&p, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    for (int b = 3; b >= 0; b--)
        *p++ = (unsigned char)(u >> (8 * b));
}

// Two bytes, the high one first: 40 becomes 00 28 and -1 becomes FF FF. Values outside
// -32768..32767 keep just their low 16 bits.
void putShort(unsigned char *&p, int v)
{
    const uint16_t u = (uint16_t)(int16_t)v;
    *p++ = (unsigned char)(u >> 8);
    *p++ = (unsigned char)u;
}

void putRel(unsigned char *&p, const double pos[3], const double W[3])
{
    for (int k = 0; k < 3; k++)
        putFloat(p, pos[k] - W[k]);
}

// Angles rx, ry, rz of R = Rz(rz) Ry(ry) Rx(rx).
void putAngles(unsigned char *&p, const double R[3][3])
{
    // The third row of R is (-sin ry, cos ry sin rx, cos ry cos rx), so rx falls out of its last
    // two entries. The root below is |cos ry|, which keeps ry within -90..90 degrees; at those
    // ends rx and rz can no longer be told apart.
    putFloat(p, std::atan2(R[2][1], R[2][2]));
    putFloat(p, std::atan2(-R[2][0], std::sqrt(R[0][0] * R[0][0] + R[1][0] * R[1][0])));
    putFloat(p, std::atan2(R[1][0], R[0][0]));
}

} // namespace

// Side 0 is left and any other index is right. The letter becomes part of parameter keys and
// quantity names, so changing it changes what is read and what is published.
const char *sfx(int s)
{
    return s == 0 ? "L" : "R";
}

// Each component is computed from the same index alone, so out may be the same array as a or b.
void mid(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (a[k] + b[k]);
}

// Reads a table of one row and three columns. The buffer handed back belongs to this function and
// is freed after the copy. When the read fails, out keeps its old content.
bool readPos(tInfos *inf, const std::string &key, double out[3])
{
    double *v = iGetFixedTable2(inf, key.c_str(), 1, 3);
    if (v == nullptr)
        return false;
    copy3(out, v);
    free(v);
    return true;
}

// Turns the reader's zero-for-success into true, so that results can be joined with &&.
bool readBody(tInfos *inf, const char *name, tBdy &b)
{
    return iGetBdyWoP(inf, name, &b) == 0;
}

bool readTopMounts(tInfos *inf, tSide S[2])
{
    bool ok = Bushing_New(inf, "Vehicle", "2DampL", &S[0].Bush2Damp) == 0;
    // The read stands left of "&& ok", so it runs even when the one before it failed. The readers
    // below keep this order too; swapping the operands would skip the remaining keys after the
    // first failure.
    ok = Bushing_New(inf, "Vehicle", "2DampR", &S[1].Bush2Damp) == 0 && ok;
    return ok;
}

// Copies the configured wheel bodies and moves the copies by ref. sideGeometry subtracts these
// positions from the joint positions read from the file, so both must count from the same origin.
// A missing body ends the read at once, and the message names the module as suspNo plus the side.
bool readWheels(tInfos *, const tSuspKnC_CfgIF *cfg, const char *kind, int suspNo, const double ref[3],
                tSide S[2])
{
    const tBdy *wheel[2] = {cfg->WheelBdy, cfg->WheelBdyOpp};
    for (int s = 0; s < 2; s++) {
        if (wheel[s] == nullptr) {
            LogErrF(EC_Init, "%s: No wheel body of suspension module %d", kind, suspNo + s);
            return false;
        }
        Bdy_Copy(&S[s].Wheel, wheel[s]);
        for (int k = 0; k < 3; k++)
            S[s].Wheel.pos[k] += ref[k];
    }
    return true;
}

bool readCarriersAndDampers(tInfos *inf, tSide S[2])
{
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        const std::string c = std::string("Carrier") + sfx(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, c + ".Joint2StrRod.pos", d.Joint2StrRod) && ok;
        ok = readPos(inf, c + ".Joint2Wish.pos", d.Joint2Wish) && ok;
        // The left angles are negated: one value gives both sides mirror-symmetric camber and toe.
        const double sign = s == 0 ? -1 : 1;
        // A missing angle counts as 0. A StaticCamber of 1 gives -0.01745 rad on the left and
        // +0.01745 rad on the right.
        d.Whl.StaticCamber = sign * iGetDblOpt(inf, (c + ".StaticCamber").c_str(), 0) * kDeg;
        // Minutes of arc: a StaticToe of 10 on the right gives 10 * 0.017453292 / 60 = 0.00291
        // rad.
        d.Whl.StaticToe = sign * iGetDblOpt(inf, (c + ".StaticToe").c_str(), 0) * kDeg / 60;
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        const std::string x = sfx(s);
        ok = readBody(inf, ("Damper" + x).c_str(), d.Damper) && ok;
        ok = readPos(inf, "SpringFrc" + x + "_Upp.pos", d.SpringUpp) && ok;
        ok = readPos(inf, "SpringFrc" + x + "_Low.pos", d.SpringLow) && ok;
        ok = readPos(inf, "DamperFrc" + x + "_Upp.pos", d.DamperUpp) && ok;
        ok = readPos(inf, "DamperFrc" + x + "_Low.pos", d.DamperLow) && ok;
        // A spring or damper between one point has no direction: the start's iteration would only
        // fail after its count.
        for (const char *part : {"SpringFrc", "DamperFrc"}) {
            // The first letter of the part's name selects the pair of points, so the two names in
            // the list must keep different initials.
            const double *u = part[0] == 'S' ? d.SpringUpp : d.DamperUpp, *l = part[0] == 'S' ? d.SpringLow : d.DamperLow;
            double diff[3];
            sub(u, l, diff);
            // Checked only while every read so far has succeeded, as the points may be unset
            // otherwise; for the same reason just the first coinciding pair is reported. Written
            // as a negated ">", the test also catches a distance that is not a number.
            if (ok && !(norm(diff) > 1e-9)) {
                LogErrF(EC_Init, "'%s%s_Upp.pos' and '%s%s_Low.pos' are one point, file '%s'", part, x.c_str(), part,
                        x.c_str(), iGetFilename(inf));
                ok = false;
            }
        }
    }
    return ok;
}

// Each lower arm has a front and a rear bushing on its inner side. sideGeometry takes the middle
// between the two as the arm's inner end.
bool readWishbones(tInfos *inf, tSide S[2])
{
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        const std::string w = std::string("WishLow") + sfx(s);
        ok = Bushing_New(inf, w.c_str(), "F2Sub", &S[s].Wshb.BushF2Vhcl) == 0 && ok;
        ok = Bushing_New(inf, w.c_str(), "R2Sub", &S[s].Wshb.BushR2Vhcl) == 0 && ok;
        ok = readBody(inf, w.c_str(), S[s].WishLow) && ok;
    }
    return ok;
}

// Reads the steering from the rack outwards and then the stabilizer. A failed read is remembered
// in ok while the rest is still read.
bool readRackToLinks(tInfos *inf, tBdy &rack, tSide S[2])
{
    bool ok = readBody(inf, "SteerRack", rack);
    for (int s = 0; s < 2; s++) {
        const std::string r = std::string("SteerRod") + sfx(s);
        ok = Bushing_New(inf, r.c_str(), "2StrRack", &S[s].StrRod.Bush2StrRack) == 0 && ok;
        ok = readBody(inf, r.c_str(), S[s].SteerRod) && ok;
    }
    // One bar is read; each half turns about its own bearing with half its mass and inertia.
    tBdy bar;
    ok = readBody(inf, "StabiBar", bar) && ok;
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        // Only mass, weight and the diagonal of the inertia are taken over from the bar: 4 kg read
        // gives 2 kg per half. The position follows in sideGeometry, which puts each half at its
        // bearing.
        Bdy_Clear(&d.StabiBar);
        d.StabiBar.mass = 0.5 * bar.mass;
        d.StabiBar.weight = 0.5 * bar.weight;
        for (int k = 0; k < 3; k++)
            d.StabiBar.I[k][k] = 0.5 * bar.I[k][k];
    }
    // The body is read once under "StabiBar", but its two ends have keys of their own per side.
    ok = readPos(inf, "StabiBarL.Joint2StLink.pos", S[0].Joint2StLink) && ok;
    ok = readPos(inf, "StabiBarR.Joint2StLink.pos", S[1].Joint2StLink) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string l = std::string("StabiLink") + sfx(s);
        ok = Bushing_New(inf, l.c_str(), "2WC", &S[s].StbLink.Bush2WC) == 0 && ok;
        ok = readBody(inf, l.c_str(), S[s].StabiLink) && ok;
    }
    return ok;
}

// Stores the arm from a body's centre to the point, in the design pose. The matrix is kept as a
// pointer, not copied: it must live as long as the point does, and later changes to it are seen
// through the point. The vector t is not set here.
void setPoint(tBdyPoint &p, const double at[3], const double from[3], const double (*R)[3])
{
    sub(at, from, p.xtof);
    p.TrBdy2Vhcl = R;
}

// Turns the design positions of one side into body centres, joint vectors and force points. All
// positions, the static angles and the rim radius must have been read before, and the caller's
// matrices and rack centre must be set, because the t vectors are computed from them here.
void sideGeometry(tSide &d, const Base &base, const double rackCentre[3], const double (*rackR)[3],
                  const double (*vhclR)[3])
{
    static const double origin[3] = {0, 0, 0};
    // Without a centre the arm bushings and the bar's bearing are measured from the origin, and
    // the bushings' t gets no offset at the end.
    const double *B0 = base.centre != nullptr ? base.centre : origin;
    const double *W = d.Wheel.pos;
    // The carrier's reference takes x and z from the wheel centre and lies halfway in y between
    // the wheel centre and the wishbone joint: 0.75 and 0.65 give 0.70.
    double C0[3] = {W[0], 0.5 * (W[1] + d.Joint2Wish[1]), W[2]};
    copy3(d.Vhcl2Carrier, C0);
    copy3(d.Carrier.pos, C0);
    double Dc[3], Wc[3], Sc[3], Lc[3], bushMid[3];
    // Damper, arm, steering rod and link are each placed midway between their ends; for the arm
    // the inner end is the middle of its two bushings. This must come first, as the vectors below
    // are differences to these centres.
    mid(d.DamperUpp, d.DamperLow, Dc);
    mid(d.Wshb.BushF2Vhcl.pos, d.Wshb.BushR2Vhcl.pos, bushMid);
    mid(bushMid, d.Joint2Wish, Wc);
    mid(d.Joint2StrRod, d.StrRod.Bush2StrRack.pos, Sc);
    mid(d.StbLink.Bush2WC.pos, d.Joint2StLink, Lc);
    copy3(d.Damper.pos, Dc);
    copy3(d.WishLow.pos, Wc);
    copy3(d.SteerRod.pos, Sc);
    copy3(d.StabiLink.pos, Lc);
    // Each bar half turns about its bearing, so its reference point is the bearing and not a
    // midpoint.
    copy3(d.StabiBar.pos, d.Joint2StBar);
    double axis[3];
    sub(d.DamperUpp, d.DamperLow, axis);
    const double la = norm(axis);
    // The axis points from the lower to the upper damper point. It has to be complete before
    // damperFrame builds the other two axes from it.
    for (int k = 0; k < 3; k++)
        d.Damp.eAxis[k] = la == 0 ? 0.0 : axis[k] / la;
    damperFrame(d);
    wheelInCarrier(d.Whl.StaticToe, d.Whl.StaticCamber, d.Whl.TrW2C);
    // In the design pose every coordinate is zero and the bodies stand parallel to the vehicle.
    // The points set below refer to these matrices and are multiplied by them further down, so
    // they have to be filled by then.
    setIdentity(d.WC.TrBdy2Vhcl);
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
    // The arm is signed: positive when the link's joint has the smaller x. sideLengths relies on
    // that sign for the direction of the stabilizer's travel.
    d.StabiLever = d.Joint2StBar[0] - d.Joint2StLink[0];

    // Bushing points come in pairs, one seen from each body: Carrier2StLink and StLink2Carrier,
    // for example, both start from the position of Bush2WC. Hence the two points of a bushing
    // coincide in the design pose.
    setPoint(d.Carrier2StLink, d.StbLink.Bush2WC.pos, C0, d.WC.TrBdy2Vhcl);
    setPoint(d.SpringFrc2WC, d.SpringLow, C0, d.WC.TrBdy2Vhcl);
    setPoint(d.DampFrc2WC, d.DamperLow, C0, d.WC.TrBdy2Vhcl);
    setPoint(d.SpringFrc2Damp, d.SpringUpp, Dc, d.Damp.TrBdy2Vhcl);
    setPoint(d.DampFrc2Damp, d.DamperUpp, Dc, d.Damp.TrBdy2Vhcl);
    setPoint(d.Damp2Vhcl, d.Bush2Damp.pos, Dc, d.Damp.TrBdy2Vhcl);
    setPoint(d.Wishbn2VhclF, d.Wshb.BushF2Vhcl.pos, Wc, d.Wshb.TrBdy2Vhcl);
    setPoint(d.Wishbn2VhclR, d.Wshb.BushR2Vhcl.pos, Wc, d.Wshb.TrBdy2Vhcl);
    setPoint(d.StrRod2StrRack, d.StrRod.Bush2StrRack.pos, Sc, d.StrRod.TrBdy2Vhcl);
    setPoint(d.StLink2Carrier, d.StbLink.Bush2WC.pos, Lc, d.StbLink.TrBdy2Vhcl);
    setPoint(d.StrRack2StrRod, d.StrRod.Bush2StrRack.pos, rackCentre, rackR);
    setPoint(d.Vhcl2Damp, d.Bush2Damp.pos, origin, vhclR);
    setPoint(d.Vhcl2WishF, d.Wshb.BushF2Vhcl.pos, B0, base.R);
    setPoint(d.Vhcl2WishR, d.Wshb.BushR2Vhcl.pos, B0, base.R);
    // The point lies one rim radius straight below the wheel centre, in wheel coordinates. Its
    // matrix is not filled here, so it is left out of the loop below and only its xtof is ready
    // afterwards.
    const double plunger[3] = {0, 0, -d.Plung.RimRadius};
    copy3(d.Wheel2Plung.xtof, plunger);
    d.Wheel2Plung.TrBdy2Vhcl = d.Whl.TrBdy2Vhcl;
    for (tBdyPoint *p : {&d.Carrier2StLink, &d.SpringFrc2WC, &d.DampFrc2WC, &d.SpringFrc2Damp, &d.DampFrc2Damp,
                         &d.Damp2Vhcl, &d.Wishbn2VhclF, &d.Wishbn2VhclR, &d.StrRod2StrRack, &d.StLink2Carrier,
                         &d.StrRack2StrRod, &d.Vhcl2Damp, &d.Vhcl2WishF, &d.Vhcl2WishR})
        mulMV(p->TrBdy2Vhcl, p->xtof, p->t);
    // So far t is only the rotated arm. For the carrier's points, and for the arm bushings on a
    // base with its own centre, the body's position is added to make it a position. The other
    // points keep the bare arm.
    for (int k = 0; k < 3; k++) {
        d.Carrier2StLink.t[k] += C0[k];
        d.SpringFrc2WC.t[k] += C0[k];
        d.DampFrc2WC.t[k] += C0[k];
        if (base.centre != nullptr) {
            d.Vhcl2WishF.t[k] += B0[k];
            d.Vhcl2WishR.t[k] += B0[k];
        }
    }
}

// Expects the t of both ends of a spring or damper to be positions in the same frame, taken at the
// same pose.
void sideLengths(tSide S[2])
{
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        lengthOf(d.SpringFrc2Damp.t, d.SpringFrc2WC.t, d.lSpring, d.eSpring);
        lengthOf(d.DampFrc2Damp.t, d.DampFrc2WC.t, d.lDamp, d.eDamp);
        // The buffer acts between the damper's points and so shares its length.
        d.lBuf = d.lDamp;
        // A turn r_y about the bearing moves the end of the lever by this height: a lever of 0.25
        // m at 0.1 rad gives 0.02496 m. The cosine term below is its derivative with respect to
        // r_y, 0.24875 m here.
        d.lStabi = d.StabiLever * std::sin(d.StbBar.r_y);
        d.StabiLeverCos = d.StabiLever * std::cos(d.StbBar.r_y);
    }
}

// Lumps the bodies around the wheel into one and compares it with the carrier the vehicle is
// configured with. The result is only logged; neither the model nor the configuration is changed.
void massCheck(const tSide S[2], int suspNo, const char *kind, const tSuspKnC_CfgIF *cfg, bool print)
{
    for (int s = 0; s < 2; s++) {
        const tSide &d = S[s];
        tBdy gen;
        // Works on a local copy, so the model's carrier keeps its own mass. Carrier and stabilizer
        // link count in full, the bodies between carrier and vehicle only in part.
        Bdy_Copy(&gen, &d.Carrier);
        Bdy_Add(&gen, &d.StabiLink);
        auto share = [&](const tBdy &b, const double from[3], const double to[3]) {
            double u[3];
            sub(to, from, u);
            const double l = norm(u);
            // The part depends on the body's slope, measured from its carrier end to its far end.
            // An end offset of (0.3, 0, 0.4) has length 0.5 and sine 0.8. A body without length
            // counts as level.
            Bdy_AddRed(&gen, &b, Calc_MassDistribFacForAngle(std::sin(l == 0 ? 0.0 : u[2] / l)));
        };
        double bushMid[3];
        mid(d.Wshb.BushF2Vhcl.pos, d.Wshb.BushR2Vhcl.pos, bushMid);
        share(d.Damper, d.DamperLow, d.DamperUpp);
        share(d.SteerRod, d.Joint2StrRod, d.StrRod.Bush2StrRack.pos);
        share(d.WishLow, d.Joint2Wish, bushMid);
        double toRef[3];
        // Leads from the lumped body's centre to the carrier's design position. The shift comes
        // before the comparison, so the check and the printout use the same shifted inertias.
        sub(d.Vhcl2Carrier, gen.pos, toRef);
        Bdy_CoMShift(&gen, toRef);
        const tBdy *wc = s == 0 ? cfg->WCBdy : cfg->WCBdyOpp;
        // Tolerances are 0.1 kg and 0.01 kgm^2 on each diagonal term; 32.5 kg against 32.3 kg is
        // logged. Products of inertia are not compared, and a side without a configured carrier is
        // skipped.
        if (wc != nullptr && (std::fabs(gen.mass - wc->mass) > 0.1 || std::fabs(gen.I[0][0] - wc->I[0][0]) > 0.01 ||
                              std::fabs(gen.I[1][1] - wc->I[1][1]) > 0.01 ||
                              std::fabs(gen.I[2][2] - wc->I[2][2]) > 0.01))
            Log("%s MBS Model: Please adapt the mass/inertia of the %s wheel carrier in the vehicle to: mass=%4.2f "
                "Ixx=%4.3f Iyy=%4.3f Izz=%4.3f\n",
                kind, SuspMod_Str(suspNo + s), gen.mass, gen.I[0][0], gen.I[1][1], gen.I[2][2]);
        if (print)
            Log("Carrier %s GenMass: %12g kg  GenInert: %12g %12g %12g kgm^2\n", sfx(s), gen.mass, gen.I[0][0],
                gen.I[1][1], gen.I[2][2]);
    }
}

// Each side takes 11 points and 2 sets of angles, 39 floats or 156 bytes; with the 4 bytes of the
// header the message is 316 bytes, which out must hold. The fields carry no tags, so a reader
// knows them by their order alone. Apart from the rack centre passed in, points are design
// positions relative to the side's wheel centre.
void animMessage(int suspNo, const tSide S[2], const double rackCentre[3], unsigned char out[kAnimMsgSize])
{
    unsigned char *p = out;
    putShort(p, 40);
    putShort(p, suspNo);
    for (int s = 0; s < 2; s++) {
        const tSide &d = S[s];
        const double *W = d.Wheel.pos;
        putRel(p, d.Bush2Damp.pos, W);
        putRel(p, d.Wshb.BushF2Vhcl.pos, W);
        putRel(p, d.Wshb.BushR2Vhcl.pos, W);
        putRel(p, rackCentre, W);
        putRel(p, d.Joint2StBar, W);
        putRel(p, d.StrRod.Bush2StrRack.pos, W);
        putRel(p, d.DamperLow, W);
        putRel(p, d.Joint2Wish, W);
        putRel(p, d.Joint2StrRod, W);
        putRel(p, d.StbLink.Bush2WC.pos, W);
        putRel(p, d.Joint2StLink, W);
        putAngles(p, d.Wshb.BushF2Vhcl.TrFrBush2Bdy);
        putAngles(p, d.Wshb.BushR2Vhcl.TrFrBush2Bdy);
    }
}

void logVec(const char *name, const double v[3])
{
    std::string label = std::string(name) + ":";
    // Pads the label so that the numbers line up. A name of more than 16 characters would be cut,
    // since the colon takes the last place.
    label.resize(17, ' ');
    Log("%s %12g %12g %12g m\n", label.c_str(), v[0], v[1], v[2]);
}

// Appends the side letter at the end. Names with the letter inside, such as "DampL2Vhcl", go
// through logVec directly.
void logBoth(const char *name, const double *l, const double *r)
{
    logVec((std::string(name) + "L").c_str(), l);
    logVec((std::string(name) + "R").c_str(), r);
}

// Both arrays are parallel and must hold n entries each.
void logBodies(const char *const *names, const tBdy *const *bodies, int n)
{
    Log("\n---- Bodies: --------------------------------------\n");
    for (int i = 0; i < n; i++)
        Bdy_Log(bodies[i], names[i]);
}

void logJointsTail(const tSide S[2])
{
    const tSide &L = S[0], &R = S[1];
    logBoth("StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier);
    logBoth("Wishbn2Carrier", L.Wishbn2Carrier, R.Wishbn2Carrier);
    logBoth("Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel);
    logBoth("Carrier2Wishbn", L.Carrier2Wishbn, R.Carrier2Wishbn);
    logBoth("Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod);
    logBoth("Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper);
    logBoth("StBar2StLink", L.StBar2StLink, R.StBar2StLink);
    logBoth("StLink2StBar", L.StLink2StBar, R.StLink2StBar);
}

void logCarrierForces(const tSide S[2])
{
    const tSide &L = S[0], &R = S[1];
    logBoth("Carrier2StLink", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    logBoth("Wheel2Plung", L.Wheel2Plung.xtof, R.Wheel2Plung.xtof);
    logVec("DampL2Vhcl", L.Damp2Vhcl.xtof);
    logVec("DampR2Vhcl", R.Damp2Vhcl.xtof);
}

void logForcesTail(const tSide S[2])
{
    const tSide &L = S[0], &R = S[1];
    logBoth("StrRack2StrRod", L.StrRack2StrRod.xtof, R.StrRack2StrRod.xtof);
    logBoth("StrRod2StrRack", L.StrRod2StrRack.xtof, R.StrRod2StrRack.xtof);
    logBoth("StLink2Carrier", L.StLink2Carrier.xtof, R.StLink2Carrier.xtof);
    logBoth("SpringFrc2Damp", L.SpringFrc2Damp.xtof, R.SpringFrc2Damp.xtof);
    logBoth("DampFrc2Damp", L.DampFrc2Damp.xtof, R.DampFrc2Damp.xtof);
    logBoth("SpringFrc2WC", L.SpringFrc2WC.xtof, R.SpringFrc2WC.xtof);
    logBoth("DampFrc2WC", L.DampFrc2WC.xtof, R.DampFrc2WC.xtof);
}

// In the arm labels the first letter after "Wish" is the side and the second is front or rear:
// with wish "2Vhcl", "WishLR2Vhcl" is the left arm's rear bushing.
void logSideBushings(const tSide S[2], const char *wish)
{
    const tSide &L = S[0], &R = S[1];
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

void logTires(const tSide S[2])
{
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", S[0].Plung.l0);
    Log("TireR l0:       %12g\n", S[1].Plung.l0);
    Log("TireL tz0:      %12g\n", S[0].Plung.tz0);
    Log("TireR tz0:      %12g\n", S[1].Plung.tz0);
    Log("\n");
}

// The dictionary is given the addresses of the fields, so S has to stay where it is while the
// quantities are in use. The names join body, side and field, as in "WCL.t" or "StrRodR.r_zx.x".
void declSideQuants(tDDefPrefix *p, tSide S[2])
{
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        const std::string x = sfx(s);
        const std::string wc = "WC" + x + ".";
        DDefDouble4_3x1c(p, (wc + "t").c_str(), "m", d.WC.t, DVA_None);
        DDefDouble4_3x1c(p, (wc + "v").c_str(), "m/s", d.WC.v, DVA_None);
        DDefDouble4_3x1c(p, (wc + "a").c_str(), "m/s^2", d.WC.a, DVA_None);
        DDefDouble4_3x1(p, (wc + "r_zxy").c_str(), "rad", d.WC.r_zxy, DVA_None);
        DDefDouble4_3x1(p, (wc + "rv_zxy").c_str(), "rad/s", d.WC.rv_zxy, DVA_None);
        DDefDouble4_3x1(p, (wc + "ra_zxy").c_str(), "rad/s^2", d.WC.ra_zxy, DVA_None);
        const std::string dp = "Damp" + x + ".";
        DDefDouble4(p, (dp + "t").c_str(), "m", &d.Damp.t, DVA_None);
        DDefDouble4(p, (dp + "v").c_str(), "m/s", &d.Damp.v, DVA_None);
        DDefDouble4(p, (dp + "a").c_str(), "m/s^2", &d.Damp.a, DVA_None);
        const std::string wb = "Wshb" + x + ".";
        DDefDouble4_3x1(p, (wb + "r_zyx").c_str(), "rad", d.Wshb.r_zyx, DVA_None);
        DDefDouble4_3x1(p, (wb + "rv_zyx").c_str(), "rad/s", d.Wshb.rv_zyx, DVA_None);
        DDefDouble4_3x1(p, (wb + "ra_zyx").c_str(), "rad/s^2", d.Wshb.ra_zyx, DVA_None);
        const std::string sr = "StrRod" + x + ".";
        DDefDouble4(p, (sr + "r_zx.x").c_str(), "rad", &d.StrRod.r_zx.x, DVA_None);
        DDefDouble4(p, (sr + "r_zx.z").c_str(), "rad", &d.StrRod.r_zx.z, DVA_None);
        DDefDouble4(p, (sr + "rv_zx.x").c_str(), "rad/s", &d.StrRod.rv_zx.x, DVA_None);
        DDefDouble4(p, (sr + "rv_zx.z").c_str(), "rad/s", &d.StrRod.rv_zx.z, DVA_None);
        DDefDouble4(p, (sr + "ra_zx.x").c_str(), "rad/s^2", &d.StrRod.ra_zx.x, DVA_None);
        DDefDouble4(p, (sr + "ra_zx.z").c_str(), "rad/s^2", &d.StrRod.ra_zx.z, DVA_None);
        const std::string sb = "StbBar" + x + ".";
        DDefDouble4(p, (sb + "r_y").c_str(), "rad", &d.StbBar.r_y, DVA_None);
        DDefDouble4(p, (sb + "rv_y").c_str(), "rad/s", &d.StbBar.rv_y, DVA_None);
        DDefDouble4(p, (sb + "ra_y").c_str(), "rad/s^2", &d.StbBar.ra_y, DVA_None);
        const std::string sl = "StbLink" + x + ".";
        DDefDouble4(p, (sl + "r_yx.x").c_str(), "rad", &d.StbLink.r_yx.x, DVA_None);
        DDefDouble4(p, (sl + "r_yx.y").c_str(), "rad", &d.StbLink.r_yx.y, DVA_None);
        DDefDouble4(p, (sl + "rv_yx.x").c_str(), "rad/s", &d.StbLink.rv_yx.x, DVA_None);
        DDefDouble4(p, (sl + "rv_yx.y").c_str(), "rad/s", &d.StbLink.rv_yx.y, DVA_None);
        DDefDouble4(p, (sl + "ra_yx.x").c_str(), "rad/s^2", &d.StbLink.ra_yx.x, DVA_None);
        DDefDouble4(p, (sl + "ra_yx.y").c_str(), "rad/s^2", &d.StbLink.ra_yx.y, DVA_None);
        DDefDouble4(p, ("Plung" + x + ".Frc2Wheel").c_str(), "N", &d.Plung.Frc2Wheel, DVA_None);
    }
}

void declSideBushings(tDDefPrefix *p, const char *pre, tSide S[2], const char *wishF, const char *wishR)
{
    const struct {
        const char *group, *name;
        tBushing *b;
    } bushings[] = {{"WshbL", wishF, &S[0].Wshb.BushF2Vhcl},           {"WshbL", wishR, &S[0].Wshb.BushR2Vhcl},
                    {"WshbR", wishF, &S[1].Wshb.BushF2Vhcl},           {"WshbR", wishR, &S[1].Wshb.BushR2Vhcl},
                    {"StrRodL", "2StrRack", &S[0].StrRod.Bush2StrRack}, {"StrRodR", "2StrRack", &S[1].StrRod.Bush2StrRack},
                    {"StbLinkL", "2WC", &S[0].StbLink.Bush2WC},         {"StbLinkR", "2WC", &S[1].StbLink.Bush2WC},
                    {"Vhcl", "2DampL", &S[0].Bush2Damp},                {"Vhcl", "2DampR", &S[1].Bush2Damp}};
    for (const auto &b : bushings) {
        // Each entry sets the whole prefix anew, and p is left with that of the last one.
        // Quantities meant for the caller's own prefix must therefore be declared before this
        // call.
        DDefPrefix(p, "McPherson.%s.%s.", pre, b.group);
        Bushing_DeclQuants(p, b.name, b.b);
    }
}

// The pointers are cleared as the maps are freed, so nothing in S refers to released storage
// afterwards.
void freeSideMaps(tSide S[2])
{
    for (int s = 0; s < 2; s++) {
        tSide &d = S[s];
        Sp2DDelete_f(d.KinMap);
        d.KinMap = nullptr;
        for (int i = 0; i < 5; i++) {
            LM2DDelete(d.ComMap[i]);
            LM2DDelete(d.ComMapOpp[i]);
            d.ComMap[i] = d.ComMapOpp[i] = nullptr;
        }
    }
}

void Save_Vec2MData(tMData *md, int i, int j, const tSuspKnCIF &IF, const tSide &d)
{
    Save_KinVec2MData(md, i, j, &IF);
    const tBushing &F = d.Wshb.BushF2Vhcl, &B = d.Wshb.BushR2Vhcl;
    for (int k = 0; k < 3; k++) {
        // Values 10 to 21 of the node, in blocks of three: r of the front bushing from 10, r of
        // the rear from 13, t of the front from 16 and t of the rear from 19.
        MDataSetVal_f(md, i, j, 10 + k, (float)F.r[k]);
        MDataSetVal_f(md, i, j, 13 + k, (float)B.r[k]);
        MDataSetVal_f(md, i, j, 16 + k, (float)F.t[k]);
        MDataSetVal_f(md, i, j, 19 + k, (float)B.t[k]);
    }
}

// An odd count gives the grid a node exactly in the middle, index 2 of 5 for example. The test for
// at least 3 comes first, so zero and negative counts are refused as well.
bool oddNodes(const char *kind, const char *key, int n)
{
    if (n >= 3 && n % 2 == 1)
        return true;
    LogErrF(EC_Init, "%s: '%s' = %d must be odd and >= 3", kind, key, n);
    return false;
}

void clearRecord(tSuspKnCIF &IF, tSuspKnC_CfgIF *cfg)
{
    memset(&IF, 0, sizeof IF);
    // Must follow the memset, which would wipe the pointer again.
    IF.CfgIF = cfg;
}

// Unknowns 2..6 (left wishbone) and 7..11 (right); then top mounts, tie rods and links, xyz each.
void setSideRestOffsets(tSide S[2], const double *v)
{
    tSide &L = S[0], &R = S[1];
    for (int s = 0; s < 2; s++) {
        // The left side starts at v[2] and the right at v[7]. The first two values are not read
        // here.
        const double *w = v + 2 + 5 * s;
        tBushing &F = S[s].Wshb.BushF2Vhcl, &B = S[s].Wshb.BushR2Vhcl;
        // Front and rear bushing share one offset in x, so an arm takes five unknowns instead of
        // six.
        F.Length0[0] = B.Length0[0] = w[0];
        F.Length0[1] = w[1];
        F.Length0[2] = w[2];
        B.Length0[1] = w[3];
        B.Length0[2] = w[4];
    }
    // The order of this list decides which unknown belongs to which bushing. The last one used is
    // 12 + 3 * 5 + 2 = 29, so v needs 30 values.
    tBushing *const xyz[6] = {&L.Bush2Damp, &R.Bush2Damp, &L.StrRod.Bush2StrRack, &R.StrRod.Bush2StrRack,
                              &L.StbLink.Bush2WC, &R.StbLink.Bush2WC};
    for (int b = 0; b < 6; b++)
        for (int k = 0; k < 3; k++)
            xyz[b]->Length0[k] = v[12 + 3 * b + k];
}

// At rest every acceleration is zero, so the accelerations themselves are the residuals; they must
// have been computed for the current offsets before the call. The groups add up to 2 + 12 + 6 + 4
// + 6 = 30 values, as many as v holds in setSideRestOffsets.
void sideRestResiduals(const tSide S[2], double *r)
{
    const tSide &L = S[0], &R = S[1];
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

// Directions 0 and 1 are the forces in x and y, 2 to 4 the three torques: 3 gives Trq2WC[1]. The
// vertical force cannot be chosen. The pointer leads into IF, so the caller can set the load
// through it.
double *loadOf(tSuspKnCIF &IF, int dir)
{
    return dir < 2 ? &IF.Frc2WC[dir] : &IF.Trq2WC[dir - 2];
}

// Builds the whole line first and logs it in one call: the iteration number, then the n unknowns,
// a gap and the n residuals.
void logResiduals(int nIteration, int n, const double *x, const double *res)
{
    std::string line;
    char buf[32];
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, " %12g", x[i]);
        line += buf;
    }
    line += "   ";
    for (int i = 0; i < n; i++) {
        snprintf(buf, sizeof buf, " %12g", res[i]);
        line += buf;
    }
    Log("%3d: %s\n", nIteration, line.c_str());
}

} // namespace vq::mcpherson
