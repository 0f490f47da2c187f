// Susp_KnC_McPhersonExtend.cpp — the multibody axle kind "McPhersonExtend": the McPherson strut axle
// whose wishbones and stabilizer halves sit on a subframe held by four bushings on the vehicle, and
// whose rack slides in a steering box held by two bushings on the subframe; 41 coordinates. Its own
// parts on the strut axles' frame (McPhersonFrame.h): the order of its keys, its geometry, its
// parameter printout, its quantities (under McPherson's prefix) and its registration; the cycle is
// in Susp_KnC_McPhersonExtend_Step.cpp.
#include "McPhersonExtendPriv.h"

#include "Vec3.h"

using namespace vq::vec3;
using vq::mcphext::ThisKind;
using MX = vq::mcphext::tSuspMBSModel;

namespace vq::mcpherson {

namespace {

// The subframe's and the steering box's bushings with their names and points.
struct SubBushing {
    // Row of the table that reading, geometry and quantities share: name is both the key under
    // Subframe and the quantity name.
    const char *name, *label;
    // Pointers into the model record, which owns the bushing and both of its points; a row is
    // valid only while that record stays where it is.
    tBushing *b;
    // onSub is the bushing's end on the subframe; other is its end on the vehicle for the four
    // mounts and on the steering box for the last two.
    tBdyPoint *onSub, *other;
};

// Fills out with six rows pointing into m. The order is part of the contract: the vehicle mounts
// take rows 0 to 3 and the steering box bushings rows 4 and 5, and geometry picks the opposite
// body by that index.
void subBushings(MX &m, SubBushing out[6])
{
    const SubBushing all[6] = {{"FL2Vhcl", "SubFL2Vhcl", &m.Subfrm.BushFL2Vhcl, &m.SubFL2Vhcl, &m.Vhcl2SubFL},
                               {"RL2Vhcl", "SubRL2Vhcl", &m.Subfrm.BushRL2Vhcl, &m.SubRL2Vhcl, &m.Vhcl2SubRL},
                               {"FR2Vhcl", "SubFR2Vhcl", &m.Subfrm.BushFR2Vhcl, &m.SubFR2Vhcl, &m.Vhcl2SubFR},
                               {"RR2Vhcl", "SubRR2Vhcl", &m.Subfrm.BushRR2Vhcl, &m.SubRR2Vhcl, &m.Vhcl2SubRR},
                               {"L2StrBox", "SubL2StrBox", &m.Subfrm.BushL2StrBox, &m.Sub2StrBoxL, &m.StrBox2SubL},
                               {"R2StrBox", "SubR2StrBox", &m.Subfrm.BushR2StrBox, &m.Sub2StrBoxR, &m.StrBox2SubR}};
    std::copy(all, all + 6, out);
}

} // namespace

// Returns true only if every read succeeded. Each later call stands left of "&& ok", so it still
// runs after an earlier failure; written the other way round, the first failure would skip the
// remaining reads.
bool Kind<MX>::readParams(tInfos *inf, tSuspKnC_CfgIF *cfg, MX &m)
{
    bool ok = readTopMounts(inf, m.S);
    // A failure with the wheels ends the reading at once, unlike the other failures, which are
    // collected in ok.
    if (!readWheels(inf, cfg, ThisKind, m.SuspNo, m.RefPointInputSystem, m.S))
        return false;
    ok = readCarriersAndDampers(inf, m.S) && ok;
    ok = readWishbones(inf, m.S) && ok;
    SubBushing sb[6];
    subBushings(m, sb);
    // Bushing_New reports success as 0, hence the comparison before it joins ok.
    for (const SubBushing &b : sb)
        ok = Bushing_New(inf, "Subframe", b.name, b.b) == 0 && ok;
    ok = readBody(inf, "Subframe", m.Subframe) && ok;
    // The stabilizer joints are keyed under the subframe, but are stored per side: L in S[0], R in
    // S[1].
    ok = readPos(inf, "Subframe.Joint2StBarL.pos", m.S[0].Joint2StBar) && ok;
    ok = readPos(inf, "Subframe.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
    ok = readBody(inf, "SteerBox", m.SteerBox) && ok;
    return readRackToLinks(inf, m.SteerRack, m.S) && ok;
}

// As McPherson's, the bar halves and the wishbones' second points on the subframe; the subframe's
// centre the mean of its mounts, the box's the middle of its bushings.
void Kind<MX>::geometry(MX &m)
{
    // In the design position all four frames are parallel to the vehicle's. The matrices must be
    // set first, because sideGeometry and setPoint below take them as input.
    setIdentity(m.VhclTrBdy2Vhcl);
    setIdentity(m.StrRack.TrBdy2Vhcl);
    setIdentity(m.Subfrm.TrBdy2Vhcl);
    setIdentity(m.StrBox.TrBdy2Vhcl);
    // Mounts at x = 2.0, 1.6, 2.0 and 1.6 sum to 7.2 and put the centre at 1.8. The mass of the
    // subframe plays no part in this.
    for (int k = 0; k < 3; k++)
        m.Vhcl2Sub[k] = 0.25 * (m.Subfrm.BushFL2Vhcl.pos[k] + m.Subfrm.BushRL2Vhcl.pos[k] +
                                m.Subfrm.BushFR2Vhcl.pos[k] + m.Subfrm.BushRR2Vhcl.pos[k]);
    // The body's own position is overwritten with the derived centre, so the printout and the
    // equations' vectors agree; the same is done for the box and the rack.
    copy3(m.Subframe.pos, m.Vhcl2Sub);
    mid(m.Subfrm.BushL2StrBox.pos, m.Subfrm.BushR2StrBox.pos, m.Vhcl2StrBox);
    copy3(m.SteerBox.pos, m.Vhcl2StrBox);
    mid(m.S[0].StrRod.Bush2StrRack.pos, m.S[1].StrRod.Bush2StrRack.pos, m.Vhcl2StrRack);
    copy3(m.SteerRack.pos, m.Vhcl2StrRack);
    // The rack is placed relative to the box it slides in, so both centres must be known by now.
    sub(m.Vhcl2StrRack, m.Vhcl2StrBox, m.StrBox2StrRack);
    // The side geometry gets the subframe's centre and frame as the body carrying the wishbones
    // and bar halves, so Vhcl2Sub and Vhcl2StrRack have to be final before this loop.
    for (tSide &d : m.S)
        sideGeometry(d, {m.Vhcl2Sub, m.Subfrm.TrBdy2Vhcl}, m.Vhcl2StrRack, m.StrRack.TrBdy2Vhcl, m.VhclTrBdy2Vhcl);
    static const double origin[3] = {0, 0, 0};
    SubBushing sb[6];
    subBushings(m, sb);
    for (int i = 0; i < 6; i++) {
        const bool mount = i < 4;
        // Each bushing position is entered twice, once from the subframe's centre and once from
        // the opposite body's: the vehicle's origin for i = 0 to 3, the box's centre for i = 4 and
        // 5.
        setPoint(*sb[i].onSub, sb[i].b->pos, m.Vhcl2Sub, m.Subfrm.TrBdy2Vhcl);
        setPoint(*sb[i].other, sb[i].b->pos, mount ? origin : m.Vhcl2StrBox,
                 mount ? m.VhclTrBdy2Vhcl : m.StrBox.TrBdy2Vhcl);
        // Both ends start at the same place, so the bushing has no separation between its points
        // in the design position.
        copy3(sb[i].onSub->t, sb[i].b->pos);
        copy3(sb[i].other->t, sb[i].b->pos);
    }
}

// Only logs. The centres and xtof vectors are results of geometry, so they are meaningful only
// after it has run.
void Kind<MX>::printParams(const MX &m)
{
    const tSide &L = m.S[0], &R = m.S[1];
    Log("McPhersonExtend Axle Model Parameters\n");
    const char *const names[] = {"Subframe",    "Carrier L",  "Carrier R",   "Damper L",    "Damper R",   "Wishbone L",
                                 "Wishbone R",  "SteerBox",   "SteerRack",   "SteerRod L",  "SteerRod R", "StabiBar L",
                                 "StabiBar R",  "StabiLink L", "StabiLink R", "Wheel L",    "Wheel R"};
    // Paired with names by index: a body added or moved here needs the same change there, and the
    // count of 17 passed to logBodies must follow.
    const tBdy *const bodies[] = {&m.Subframe,  &L.Carrier,  &R.Carrier,   &L.Damper,    &R.Damper,  &L.WishLow,
                                  &R.WishLow,   &m.SteerBox, &m.SteerRack, &L.SteerRod,  &R.SteerRod, &L.StabiBar,
                                  &R.StabiBar,  &L.StabiLink, &R.StabiLink, &L.Wheel,    &R.Wheel};
    logBodies(names, bodies, 17);
    Log("\n---- CoG to Joints: -------------------------------\n");
    logVec("Vhcl2Sub", m.Vhcl2Sub);
    logVec("Vhcl2CarrierL", L.Vhcl2Carrier);
    logVec("Vhcl2CarrierR", R.Vhcl2Carrier);
    logVec("Vhcl2StrBox", m.Vhcl2StrBox);
    // The side record keeps field names beginning with Vhcl2, but geometry passed the subframe as
    // the carrying body, so these vectors are labelled Sub2; the same holds for the wishbone
    // points below.
    logVec("Sub2StabiBarL", L.Vhcl2StabiBar);
    logVec("Sub2StabiBarR", R.Vhcl2StabiBar);
    logVec("StrBox2StrRack", m.StrBox2StrRack);
    logJointsTail(m.S);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    logVec("SubFL2Vhcl", m.SubFL2Vhcl.xtof);
    logVec("SubRL2Vhcl", m.SubRL2Vhcl.xtof);
    logVec("SubFR2Vhcl", m.SubFR2Vhcl.xtof);
    logVec("SubRR2Vhcl", m.SubRR2Vhcl.xtof);
    logVec("Sub2WishFL", L.Vhcl2WishF.xtof);
    logVec("Sub2WishFR", R.Vhcl2WishF.xtof);
    logVec("Sub2WishRL", L.Vhcl2WishR.xtof);
    logVec("Sub2WishRR", R.Vhcl2WishR.xtof);
    logVec("Sub2StrBoxL", m.Sub2StrBoxL.xtof);
    logVec("Sub2StrBoxR", m.Sub2StrBoxR.xtof);
    logBoth("Vhcl2Damp", L.Vhcl2Damp.xtof, R.Vhcl2Damp.xtof);
    logVec("Vhcl2SubFL", m.Vhcl2SubFL.xtof);
    logVec("Vhcl2SubRL", m.Vhcl2SubRL.xtof);
    logVec("Vhcl2SubFR", m.Vhcl2SubFR.xtof);
    logVec("Vhcl2SubRR", m.Vhcl2SubRR.xtof);
    logCarrierForces(m.S);
    logVec("WishLow2SubFL", L.Wishbn2VhclF.xtof);
    logVec("WishLow2SubRL", L.Wishbn2VhclR.xtof);
    logVec("WishLow2SubFR", R.Wishbn2VhclF.xtof);
    logVec("WishLow2SubRR", R.Wishbn2VhclR.xtof);
    logVec("StrBox2SubL", m.StrBox2SubL.xtof);
    logVec("StrBox2SubR", m.StrBox2SubR.xtof);
    logForcesTail(m.S);
    Log("\n---- Bushing: -------------------------------------\n");
    // Printed front pair first, then rear pair, whereas the table in subBushings goes left pair,
    // then right pair.
    Bushing_Log("SubFL2Vhcl", &m.Subfrm.BushFL2Vhcl);
    Bushing_Log("SubFR2Vhcl", &m.Subfrm.BushFR2Vhcl);
    Bushing_Log("SubRL2Vhcl", &m.Subfrm.BushRL2Vhcl);
    Bushing_Log("SubRR2Vhcl", &m.Subfrm.BushRR2Vhcl);
    Bushing_Log("SubL2StrBox", &m.Subfrm.BushL2StrBox);
    Bushing_Log("SubR2StrBox", &m.Subfrm.BushR2StrBox);
    logSideBushings(m.S, "2Sub");
    logTires(m.S);
}

// The dictionary is handed addresses inside m, not values, so m has to be the live model record
// and not a temporary copy.
void Kind<MX>::declQuants(MX &m)
{
    const char *pre = SuspMod_SuspPre(m.SuspNo);
    // An extended kind's quantities go under its base kind's prefix.
    tDDefPrefix *p = DDefaultCreate("McPherson.%s.", pre);
    DDefInt(p, "OSRate", "", &m.OSR.OSRate, DVA_None);
    declCommonQuants(p, m);
    DDefDouble4_3x1c(p, "Subfrm.t", "m", m.Subfrm.t, DVA_None);
    DDefDouble4_3x1c(p, "Subfrm.v", "m/s", m.Subfrm.v, DVA_None);
    DDefDouble4_3x1c(p, "Subfrm.a", "m/s^2", m.Subfrm.a, DVA_None);
    DDefDouble4_3x1(p, "Subfrm.r_zyx", "rad", m.Subfrm.r_zyx, DVA_None);
    DDefDouble4_3x1(p, "Subfrm.rv_zyx", "rad/s", m.Subfrm.rv_zyx, DVA_None);
    DDefDouble4_3x1(p, "Subfrm.ra_zyx", "rad/s^2", m.Subfrm.ra_zyx, DVA_None);
    DDefDouble4_3x1c(p, "StrBox.t", "m", m.StrBox.t, DVA_None);
    DDefDouble4_3x1c(p, "StrBox.v", "m/s", m.StrBox.v, DVA_None);
    DDefDouble4_3x1c(p, "StrBox.a", "m/s^2", m.StrBox.a, DVA_None);
    // The box has two angles, about x and z, beside its three translations: five coordinates
    // against the subframe's six.
    DDefDouble4(p, "StrBox.r_zx.x", "rad", &m.StrBox.r_zx.x, DVA_None);
    DDefDouble4(p, "StrBox.r_zx.z", "rad", &m.StrBox.r_zx.z, DVA_None);
    DDefDouble4(p, "StrBox.rv_zx.x", "rad/s", &m.StrBox.rv_zx.x, DVA_None);
    DDefDouble4(p, "StrBox.rv_zx.z", "rad/s", &m.StrBox.rv_zx.z, DVA_None);
    DDefDouble4(p, "StrBox.ra_zx.x", "rad/s^2", &m.StrBox.ra_zx.x, DVA_None);
    DDefDouble4(p, "StrBox.ra_zx.z", "rad/s^2", &m.StrBox.ra_zx.z, DVA_None);
    if (SimCore_AddQuantsSelected(ThisKind)) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &m.S[0].tz_RefWheel2WishLow, DVA_None);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &m.S[1].tz_RefWheel2WishLow, DVA_None);
    }
    declSideBushings(p, pre, m.S, "F2Sub", "R2Sub");
    // Changes the prefix held by p, so the bushings declared next are grouped with the subframe's
    // quantities; anything meant for the axle's own level must be declared before this.
    DDefPrefix(p, "McPherson.%s.Subfrm.", pre);
    SubBushing sb[6];
    subBushings(m, sb);
    for (const SubBushing &b : sb)
        Bushing_DeclQuants(p, b.name, b.b);
    DDefaultDelete(p);
}

} // namespace vq::mcpherson

// C linkage gives the registration a plain symbol name; the result of registerKind is passed on
// unchanged.
extern "C" int KnC_Register_McPhersonExtend(void)
{
    return vq::mcpherson::registerKind<MX>();
}
