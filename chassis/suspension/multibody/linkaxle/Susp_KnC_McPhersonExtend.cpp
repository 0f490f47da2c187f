// Susp_KnC_McPhersonExtend.cpp — the multibody axle kind "McPhersonExtend": the McPherson strut axle
// whose wishbones and stabilizer halves sit on a subframe held by four bushings on the vehicle, and
// whose rack slides in a steering box held by two bushings on the subframe; 41 coordinates. It adds
// to McPherson's keys, geometry and printout the two bodies, their six bushings, their rest unknowns
// and their quantities (under McPherson's prefix).
#include "McPhersonExtendAxle.h"

#include "Bushing.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <algorithm>

using namespace vq::vec3;
using namespace vq::linkaxle;
using MX = vq::mcphersonext::tSuspMBSModel;

namespace vq::mcphersonext {

// McPherson's 30 and the steering box's 5 and the subframe's 4 shared offsets.
const KindInfo kMcPhersonExtend = {"McPhersonExtend", "McPherson", nDOF, 39, "mcpherson", "mcpherson", 1.0, true, true};

namespace {

// The subframe's and the steering box's bushings with their names and points.
struct SubBushing {
    // name serves twice: as the input key's suffix under "Subframe" in readKind and as the
    // quantity's name in declGroups. onSub is the subframe's end of the bushing; other is the end
    // on the vehicle for the four mounts and on the steering box for the last two.
    const char *name, *label;
    tBushing *b;
    tBdyPoint *onSub, *other;
};

// Fills a table of pointers into m, so writing through an entry changes the model itself, and the
// table must not outlive m. The order is a contract: geometry takes entries 0 to 3 for the vehicle
// mounts and 4 and 5 for the steering box.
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

// Reads go on after a failed one, because the call stands left of "&& ok"; one run can thus meet
// several bad keys. Only failing wheels end it at once. The subframe's and the box's own keys come
// after McPherson's.
bool McPhersonExtendAxle::readKind(tInfos *inf)
{
    cfg->Use_qSteer = 1;
    ax.SpringFrcOnWC = ax.DamperFrcOnWC = 1;
    bool ok = readTopMounts(inf);
    if (!copyWheels())
        return false;
    ok = readCarriersAndDampers(inf) && ok;
    ok = readWishbones(inf) && ok;
    // Here ok stands on the left on purpose: the check compares points read above, so it is
    // skipped when one of those reads failed.
    ok = ok && wishArmsApart(inf);
    SubBushing sb[6];
    subBushings(x, sb);
    for (const SubBushing &b : sb)
        ok = Bushing_New(inf, "Subframe", b.name, b.b) == 0 && ok;
    ok = readBody(inf, "Subframe", x.Subframe) && ok;
    // The keys belong to the subframe, but the points land in the two sides' McPherson fields,
    // index 0 for left and 1 for right.
    ok = readPos(inf, "Subframe.Joint2StBarL.pos", m.S[0].Joint2StBar) && ok;
    ok = readPos(inf, "Subframe.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
    ok = readBody(inf, "SteerBox", x.SteerBox) && ok;
    return readRackToLinks(inf) && ok;
}

// As McPherson's, the bar halves and the wishbones' second points on the subframe; the subframe's
// centre the mean of its mounts, the box's the middle of its bushings.
void McPhersonExtendAxle::geometry()
{
    // At zero coordinates the bodies' axes are parallel to the vehicle's. The matrices have to be
    // set first, since strutGeometry and setPoint receive them below.
    setIdentity(ax.VhclTrBdy2Vhcl);
    setIdentity(x.Subfrm.TrBdy2Vhcl);
    setIdentity(x.StrBox.TrBdy2Vhcl);
    // With both front mounts at x = 0.3 and both rear ones at x = -0.1, the centre's x is 0.25 *
    // (0.3 - 0.1 + 0.3 - 0.1) = 0.1. The result replaces whatever position the body held before.
    for (int k = 0; k < 3; k++)
        x.Vhcl2Sub[k] = 0.25 * (x.Subfrm.BushFL2Vhcl.pos[k] + x.Subfrm.BushRL2Vhcl.pos[k] +
                                x.Subfrm.BushFR2Vhcl.pos[k] + x.Subfrm.BushRR2Vhcl.pos[k]);
    copy3(x.Subframe.pos, x.Vhcl2Sub);
    midPoint(x.Subfrm.BushL2StrBox.pos, x.Subfrm.BushR2StrBox.pos, x.Vhcl2StrBox);
    copy3(x.SteerBox.pos, x.Vhcl2StrBox);
    // Needs Vhcl2Sub from above: the subframe's centre and matrix are handed in as the reference
    // body for the strut geometry.
    strutGeometry(x.Vhcl2Sub, x.Subfrm.TrBdy2Vhcl);
    // The rack's centre seen from the box's: a rack at x = 0.15 and a box at x = 0.12 give 0.03.
    // Vhcl2StrBox must already hold its midpoint here.
    sub(m.Vhcl2StrRack, x.Vhcl2StrBox, x.StrBox2StrRack);
    static const double origin[3] = {0, 0, 0};
    SubBushing sb[6];
    subBushings(x, sb);
    for (int i = 0; i < 6; i++) {
        const bool mount = i < 4;
        // Both ends are built from the same hard point, each against its own body's centre, so
        // they coincide at zero coordinates. The vehicle's ends take the zero origin and the
        // vehicle's matrix, the box's ends the box's.
        setPoint(*sb[i].onSub, sb[i].b->pos, x.Vhcl2Sub, x.Subfrm.TrBdy2Vhcl);
        setPoint(*sb[i].other, sb[i].b->pos, mount ? origin : x.Vhcl2StrBox,
                 mount ? ax.VhclTrBdy2Vhcl : x.StrBox.TrBdy2Vhcl);
        copy3(sb[i].onSub->t, sb[i].b->pos);
        copy3(sb[i].other->t, sb[i].b->pos);
    }
}

// Registers the six bushings, the subframe's point first and its partner second. setRest finishes
// its work over the registered list, so a bushing missing here would be passed over there. The
// mounts run FL, FR, RL, RR, unlike the table of subBushings, so an index into one does not fit
// the other.
void McPhersonExtendAxle::moreBushings()
{
    addBushing(&x.Subfrm.BushFL2Vhcl, &x.SubFL2Vhcl, &x.Vhcl2SubFL);
    addBushing(&x.Subfrm.BushFR2Vhcl, &x.SubFR2Vhcl, &x.Vhcl2SubFR);
    addBushing(&x.Subfrm.BushRL2Vhcl, &x.SubRL2Vhcl, &x.Vhcl2SubRL);
    addBushing(&x.Subfrm.BushRR2Vhcl, &x.SubRR2Vhcl, &x.Vhcl2SubRR);
    addBushing(&x.Subfrm.BushL2StrBox, &x.Sub2StrBoxL, &x.StrBox2SubL);
    addBushing(&x.Subfrm.BushR2StrBox, &x.Sub2StrBoxR, &x.StrBox2SubR);
}

// McPherson's 30, then the steering box's: left x, the y of both, left z, right x, right z; then the
// subframe's: the x of all four, the y of all four, the z of the front pair, the z of the rear pair.
void McPhersonExtendAxle::setRest(const double *v)
{
    // Takes v[0] to v[29]; the indices below start at 30 for that reason.
    setSideRest(v);
    tBushing &bl = x.Subfrm.BushL2StrBox, &br = x.Subfrm.BushR2StrBox;
    bl.Length0[0] = v[30];
    // One y offset for both bushings keeps the box at five unknowns, as many as the accelerations
    // restResiduals returns for it. A separate y per side would add an unknown with no equation to
    // settle it.
    bl.Length0[1] = br.Length0[1] = v[31];
    bl.Length0[2] = v[32];
    br.Length0[0] = v[33];
    br.Length0[2] = v[34];
    // Front pair first, so that i < 2 picks it below: FL and FR get v[37], RL and RR get v[38]. In
    // the order of subBushings the rear left mount would wrongly get the front offset.
    tBushing *const mounts[4] = {&x.Subfrm.BushFL2Vhcl, &x.Subfrm.BushFR2Vhcl, &x.Subfrm.BushRL2Vhcl,
                                 &x.Subfrm.BushRR2Vhcl};
    for (int i = 0; i < 4; i++) {
        mounts[i]->Length0[0] = v[35];
        mounts[i]->Length0[1] = v[36];
        mounts[i]->Length0[2] = i < 2 ? v[37] : v[38];
    }
    // Comes last and covers the whole list, so that no bushing is converted while its offsets are
    // still those of an earlier call.
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

// McPherson's 30, then the steering box's five accelerations and the subframe's translations and
// pitch; its roll and yaw balance by the axle's symmetry.
void McPhersonExtendAxle::restResiduals(double *r) const
{
    // Fills r[0] to r[29]. With five for the box and four for the subframe that makes 39, the
    // count given in kMcPhersonExtend and the number of values setRest takes; the 41 coordinates
    // less the subframe's roll and yaw.
    sideResiduals(r);
    for (int k = 0; k < 3; k++)
        r[30 + k] = x.StrBox.a[k];
    r[33] = x.StrBox.ra_zx.x;
    r[34] = x.StrBox.ra_zx.z;
    for (int k = 0; k < 3; k++)
        r[35 + k] = x.Subfrm.a[k];
    // The array is indexed by axis, not by the order of turning: 0 is x, 1 is y, 2 is z. Index 1
    // is therefore the pitch, which the separate front and rear z offsets can balance.
    r[38] = x.Subfrm.ra_zyx[1];
}

void McPhersonExtendAxle::printParams() const
{
    const mcpherson::tSide &L = m.S[0], &R = m.S[1];
    const MX &e = x;
    Log("McPhersonExtend Axle Model Parameters\n");
    // names and bodies run in parallel and the loop's 17 is written out, so a new body needs the
    // same place in both arrays and a higher count.
    const char *const names[] = {"Subframe",   "Carrier L",   "Carrier R",   "Damper L",   "Damper R",   "Wishbone L",
                                 "Wishbone R", "SteerBox",    "SteerRack",   "SteerRod L", "SteerRod R", "StabiBar L",
                                 "StabiBar R", "StabiLink L", "StabiLink R", "Wheel L",    "Wheel R"};
    const tBdy *const bodies[] = {&e.Subframe, &L.Carrier,   &R.Carrier,   &L.Damper,      &R.Damper,     &L.WishLow,
                                  &R.WishLow,  &e.SteerBox,  &m.SteerRack, &L.SteerRod,    &R.SteerRod,   &L.StabiBar,
                                  &R.StabiBar, &L.StabiLink, &R.StabiLink, &ax.S[0].Wheel, &ax.S[1].Wheel};
    Log("\n---- Bodies: --------------------------------------\n");
    for (int i = 0; i < 17; i++)
        Bdy_Log(bodies[i], names[i]);
    Log("\n---- CoG to Joints: -------------------------------\n");
    logPadded("Vhcl2Sub", e.Vhcl2Sub);
    logPadded("Vhcl2CarrierL", L.Vhcl2Carrier);
    logPadded("Vhcl2CarrierR", R.Vhcl2Carrier);
    logPadded("Vhcl2StrBox", e.Vhcl2StrBox);
    // The field keeps its McPherson name, but it is printed as seen from the subframe, whose
    // centre geometry passed to strutGeometry. The same holds for the wishbone points below.
    logPadded("Sub2StabiBarL", L.Vhcl2StabiBar);
    logPadded("Sub2StabiBarR", R.Vhcl2StabiBar);
    logPadded("StrBox2StrRack", e.StrBox2StrRack);
    logJointsTail();
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    logPadded("SubFL2Vhcl", e.SubFL2Vhcl.xtof);
    logPadded("SubRL2Vhcl", e.SubRL2Vhcl.xtof);
    logPadded("SubFR2Vhcl", e.SubFR2Vhcl.xtof);
    logPadded("SubRR2Vhcl", e.SubRR2Vhcl.xtof);
    logPadded("Sub2WishFL", L.Vhcl2WishF.xtof);
    logPadded("Sub2WishFR", R.Vhcl2WishF.xtof);
    logPadded("Sub2WishRL", L.Vhcl2WishR.xtof);
    logPadded("Sub2WishRR", R.Vhcl2WishR.xtof);
    logPadded("Sub2StrBoxL", e.Sub2StrBoxL.xtof);
    logPadded("Sub2StrBoxR", e.Sub2StrBoxR.xtof);
    logBoth("Vhcl2Damp", L.Vhcl2Damp.xtof, R.Vhcl2Damp.xtof);
    logPadded("Vhcl2SubFL", e.Vhcl2SubFL.xtof);
    logPadded("Vhcl2SubRL", e.Vhcl2SubRL.xtof);
    logPadded("Vhcl2SubFR", e.Vhcl2SubFR.xtof);
    logPadded("Vhcl2SubRR", e.Vhcl2SubRR.xtof);
    logCarrierForces();
    logPadded("WishLow2SubFL", L.Wishbn2VhclF.xtof);
    logPadded("WishLow2SubRL", L.Wishbn2VhclR.xtof);
    logPadded("WishLow2SubFR", R.Wishbn2VhclF.xtof);
    logPadded("WishLow2SubRR", R.Wishbn2VhclR.xtof);
    logPadded("StrBox2SubL", e.StrBox2SubL.xtof);
    logPadded("StrBox2SubR", e.StrBox2SubR.xtof);
    logForcesTail();
    Log("\n---- Bushing: -------------------------------------\n");
    Bushing_Log("SubFL2Vhcl", &e.Subfrm.BushFL2Vhcl);
    Bushing_Log("SubFR2Vhcl", &e.Subfrm.BushFR2Vhcl);
    Bushing_Log("SubRL2Vhcl", &e.Subfrm.BushRL2Vhcl);
    Bushing_Log("SubRR2Vhcl", &e.Subfrm.BushRR2Vhcl);
    Bushing_Log("SubL2StrBox", &e.Subfrm.BushL2StrBox);
    Bushing_Log("SubR2StrBox", &e.Subfrm.BushR2StrBox);
    logSideBushings("2Sub");
    logTires();
}

// Each DDefMeaning describes the quantity declared right after it, so the two calls must stay
// together. Quantities are declared by address and show the model's live values.
void McPhersonExtendAxle::declGroups(tDDefPrefix *p, const char *base)
{
    declCommon(p);
    DDefMeaning("subframe's displacement from its design centre against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "Subfrm.t", "m", x.Subfrm.t, DVA_None);
    DDefMeaning("subframe's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "Subfrm.v", "m/s", x.Subfrm.v, DVA_None);
    DDefMeaning("subframe's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "Subfrm.a", "m/s^2", x.Subfrm.a, DVA_None);
    DDefMeaning("subframe's angles against the vehicle about x, y, z, turned in the order z, y, x");
    DDefDouble4_3x1(p, "Subfrm.r_zyx", "rad", x.Subfrm.r_zyx, DVA_None);
    DDefMeaning("rates of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "Subfrm.rv_zyx", "rad/s", x.Subfrm.rv_zyx, DVA_None);
    DDefMeaning("accelerations of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "Subfrm.ra_zyx", "rad/s^2", x.Subfrm.ra_zyx, DVA_None);
    DDefMeaning("steering box's displacement from its design centre against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "StrBox.t", "m", x.StrBox.t, DVA_None);
    DDefMeaning("steering box's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "StrBox.v", "m/s", x.StrBox.v, DVA_None);
    DDefMeaning("steering box's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "StrBox.a", "m/s^2", x.StrBox.a, DVA_None);
    DDefMeaning("steering box's angle about its x axis, turned after z");
    // The box's angles are a pair with members x and z, not an array of three, so each is declared
    // on its own; there is no angle about y.
    DDefDouble4(p, "StrBox.r_zx.x", "rad", &x.StrBox.r_zx.x, DVA_None);
    DDefMeaning("steering box's angle about its z axis, turned first");
    DDefDouble4(p, "StrBox.r_zx.z", "rad", &x.StrBox.r_zx.z, DVA_None);
    DDefMeaning("rate of the steering box's angle about x");
    DDefDouble4(p, "StrBox.rv_zx.x", "rad/s", &x.StrBox.rv_zx.x, DVA_None);
    DDefMeaning("rate of the steering box's angle about z");
    DDefDouble4(p, "StrBox.rv_zx.z", "rad/s", &x.StrBox.rv_zx.z, DVA_None);
    DDefMeaning("acceleration of the steering box's angle about x");
    DDefDouble4(p, "StrBox.ra_zx.x", "rad/s^2", &x.StrBox.ra_zx.x, DVA_None);
    DDefMeaning("acceleration of the steering box's angle about z");
    DDefDouble4(p, "StrBox.ra_zx.z", "rad/s^2", &x.StrBox.ra_zx.z, DVA_None);
    declSideBushings(p, base, "F2Sub", "R2Sub");
    // Set only after the declarations above, which spell out "Subfrm." and "StrBox." themselves.
    // From here the prefix supplies it, so the bushing "FL2Vhcl" falls under base followed by
    // "Subfrm.".
    DDefPrefix(p, "%sSubfrm.", base);
    SubBushing sb[6];
    subBushings(x, sb);
    for (const SubBushing &b : sb)
        Bushing_DeclQuants(p, b.name, b.b);
}

} // namespace vq::mcphersonext

VQ_LINKAXLE_DEFINE(McPhersonExtend, vq::mcphersonext::McPhersonExtendAxle)
