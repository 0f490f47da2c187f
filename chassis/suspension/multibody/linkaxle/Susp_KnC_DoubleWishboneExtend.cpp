// Susp_KnC_DoubleWishboneExtend.cpp — the multibody axle kind "DoubleWishboneExtend": the
// DoubleWishbone axle whose lower wishbones and stabilizer bar bearings sit on a subframe held to
// the vehicle by four bushings, and whose rack slides in a steering box held to the subframe by two
// bushings; the rack's travel in the box is the steering's coordinate of the left record, so the
// kind is always steered. It adds to DoubleWishbone's keys, geometry and printout the two bodies,
// their six bushings, their rest unknowns and their quantities.
#include "DoubleWishboneExtendAxle.h"

#include "Bushing.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "Vec3.h"

#include <string>

using namespace vq::vec3;
using namespace vq::linkaxle;

namespace vq::doublewishboneext {

// The code here extends DoubleWishbone's model m by the bodies in x, and uses the frame's state ax
// beside them. readKind fills bodies and bushings from the keys; geometry then turns design
// positions into arms from the centres of mass and lists the axle's eighteen bushings with their
// two points. For the static rest state, setRest writes the unknowns into the bushings' rest
// offsets, and restResiduals hands back the accelerations that have to vanish. setRest walks the
// list that geometry builds, so geometry has to run first. printParams and declGroups change no
// model value; they log the arms and declare the quantities.
const KindInfo kDoubleWishboneExtend = {"DoubleWishboneExtend", "DoubleWishbone", nDOF, 43, "doublewishbone"};

// Fails at once while the basis is missing: no steering, or an inherited reader that fails. From
// the mounts on, failures are gathered in ok instead, so one run reports every bad bushing and
// body of this part before it returns false.
bool DoubleWishboneExtendAxle::readKind(tInfos *inf)
{
    // A missing key counts as 1, and any value but 0 becomes 1: WithSteering = 5 is stored as 1,
    // while an explicit 0 ends in the error below.
    m.WithSteering = iGetIntOpt(inf, "WithSteering", 1) != 0 ? 1 : 0;
    if (!m.WithSteering) {
        LogErrF(EC_Init,
                "Double Wishbone Extended without Steering System not possible! ('WithSteering' = 0, file '%s')",
                file.c_str());
        return false;
    }
    if (!readSteering(inf) || !readBodies(inf, lowBushNames[0], lowBushNames[1], "Subframe"))
        return false;
    tSubframe &S = x.Sub;
    bool ok = true;
    const struct {
        const char *name;
        tBushing *b;
    } mounts[6] = {{"FL2Vhcl", &S.BushFL2Vhcl}, {"RL2Vhcl", &S.BushRL2Vhcl},   {"FR2Vhcl", &S.BushFR2Vhcl},
                   {"RR2Vhcl", &S.BushRR2Vhcl}, {"L2StrBox", &S.BushL2StrBox}, {"R2StrBox", &S.BushR2StrBox}};
    // Bushing_New stands left of the && so that it still runs once ok is false; with ok in front,
    // the first bad mount would hide the messages of those after it. The two readBody calls below
    // keep the same order for the same reason.
    for (const auto &mt : mounts)
        ok = Bushing_New(inf, "Subframe", mt.name, mt.b) == 0 && ok;
    // Unlike the links' inertias, these two are required: the body reader would take a missing one
    // as none.
    for (const char *key : {"Subframe.I", "SteerBox.I"})
        if (!iEntryExists(inf, key)) {
            iGetDbl(inf, key); // the getter's message and count
            ok = false;
        }
    ok = readBody(inf, "Subframe", S.Body) && ok;
    ok = readBody(inf, "SteerBox", x.Box.Body) && ok;
    return ok;
}

// The subframe's centre is the mean of its mounts, the box's the midpoint of its two; the rack keeps
// DoubleWishbone's centre, now in the box. At zero coordinates and travel both points of every
// bushing lie on its position.
void DoubleWishboneExtendAxle::geometry()
{
    // Runs first, because the rack centre subtracted further down is read in this method but not
    // set by it.
    sideGeometry();
    tSubframe &S = x.Sub;
    tSteerBox &B = x.Box;
    const double *FL = S.BushFL2Vhcl.pos, *RL = S.BushRL2Vhcl.pos, *FR = S.BushFR2Vhcl.pos, *RR = S.BushRR2Vhcl.pos;
    // Four equal weights: mounts at x = 2.0, 1.4, 2.0 and 1.4 m put the centre at 1.7 m. Moving
    // one mount by 0.04 m moves the centre by 0.01 m, and with it every arm measured from the
    // subframe.
    for (int k = 0; k < 3; k++)
        x.Vhcl2Sub[k] = 0.25 * (FL[k] + RL[k] + FR[k] + RR[k]);
    // The body's position is replaced by the computed centre, so the mass centre follows the
    // mounts.
    copy3(S.Body.pos, x.Vhcl2Sub);
    setIdentity(S.TrBdy2Vhcl);
    midPoint(S.BushL2StrBox.pos, S.BushR2StrBox.pos, x.Vhcl2StrBox);
    copy3(B.Body.pos, x.Vhcl2StrBox);
    setIdentity(B.TrBdy2Vhcl);
    // Rack centre minus box centre. Design orientations are identity, so this difference in
    // vehicle axes is also the vector in box axes: a rack centre at z = 0.20 m and a box centre at
    // 0.22 m give -0.02 m.
    sub(m.Rack.Vhcl2StrRack, x.Vhcl2StrBox, B.StrBox2StrRack);

    const double(*V)[3] = ax.VhclTrBdy2Vhcl;
    // The vehicle's partner points are measured from the vehicle's origin, so no centre is passed,
    // unlike the setPoint calls for the moving bodies.
    vehiclePoint(x.Vhcl2SubFL, FL, V);
    vehiclePoint(x.Vhcl2SubRL, RL, V);
    vehiclePoint(x.Vhcl2SubFR, FR, V);
    vehiclePoint(x.Vhcl2SubRR, RR, V);
    setPoint(x.SubFL2Vhcl, FL, x.Vhcl2Sub, S.TrBdy2Vhcl);
    setPoint(x.SubRL2Vhcl, RL, x.Vhcl2Sub, S.TrBdy2Vhcl);
    setPoint(x.SubFR2Vhcl, FR, x.Vhcl2Sub, S.TrBdy2Vhcl);
    setPoint(x.SubRR2Vhcl, RR, x.Vhcl2Sub, S.TrBdy2Vhcl);
    // The same two bushing positions are used twice, from the subframe's centre here and from the
    // box's centre in the next pair. As the box's centre is their midpoint, its two arms are equal
    // and opposite, for example y = 0.3 and -0.3 m.
    setPoint(x.Sub2StrBoxL, S.BushL2StrBox.pos, x.Vhcl2Sub, S.TrBdy2Vhcl);
    setPoint(x.Sub2StrBoxR, S.BushR2StrBox.pos, x.Vhcl2Sub, S.TrBdy2Vhcl);
    setPoint(x.StrBox2SubL, S.BushL2StrBox.pos, x.Vhcl2StrBox, B.TrBdy2Vhcl);
    setPoint(x.StrBox2SubR, S.BushR2StrBox.pos, x.Vhcl2StrBox, B.TrBdy2Vhcl);
    for (int s = 0; s < 2; s++) {
        doublewishbone::tSide &d = m.S[s];
        // The first index is the side (0 left, 1 right), the second the bushing (0 front, 1 rear).
        // These points take the place of the vehicle's as partners of the lower wishbones.
        setPoint(x.Sub2Wish[s][0], d.WshLow.BushF.pos, x.Vhcl2Sub, S.TrBdy2Vhcl);
        setPoint(x.Sub2Wish[s][1], d.WshLow.BushR.pos, x.Vhcl2Sub, S.TrBdy2Vhcl);
        sub(d.Joint2StBar, x.Vhcl2Sub, S.Sub2StabiBar[s]);
    }

    // Starting from zero rebuilds the list when geometry runs again. The order of the calls fixes
    // the indices: 0 to 3 lower wishbones, 4 to 7 subframe mounts, 8 and 9 box mounts, 10 to 13
    // upper wishbones, 14 and 15 steering rods, 16 and 17 stabilizer links.
    nBushings = 0;
    for (int s = 0; s < 2; s++) {
        doublewishbone::tWishbone &w = m.S[s].WshLow;
        // The wishbone's own point keeps its inherited name Wish2VhclF, but its partner is now the
        // subframe's point. The upper wishbones below still pair with the vehicle.
        addBushing(&w.BushF, &w.Wish2VhclF, &x.Sub2Wish[s][0]);
        addBushing(&w.BushR, &w.Wish2VhclR, &x.Sub2Wish[s][1]);
    }
    addBushing(&S.BushFL2Vhcl, &x.SubFL2Vhcl, &x.Vhcl2SubFL);
    addBushing(&S.BushFR2Vhcl, &x.SubFR2Vhcl, &x.Vhcl2SubFR);
    addBushing(&S.BushRL2Vhcl, &x.SubRL2Vhcl, &x.Vhcl2SubRL);
    addBushing(&S.BushRR2Vhcl, &x.SubRR2Vhcl, &x.Vhcl2SubRR);
    addBushing(&S.BushL2StrBox, &x.Sub2StrBoxL, &x.StrBox2SubL);
    addBushing(&S.BushR2StrBox, &x.Sub2StrBoxR, &x.StrBox2SubR);
    for (doublewishbone::tSide &d : m.S) {
        doublewishbone::tWishbone &w = d.WshUpp;
        addBushing(&w.BushF, &w.Wish2VhclF, &w.Vhcl2WishF);
        addBushing(&w.BushR, &w.Wish2VhclR, &w.Vhcl2WishR);
    }
    for (doublewishbone::tSide &d : m.S)
        addBushing(&d.StrRod.Bush, &d.StrRod.Rod2Rack, &d.StrRod.Rack2Rod);
    // The link's partner is chosen while the list is built: the carrier if BushFrcOnWC is not 0,
    // otherwise the lower wishbone. The flag must therefore be settled before geometry runs.
    for (doublewishbone::tSide &d : m.S)
        addBushing(&d.StbLink.Bush, &d.StLink, ax.BushFrcOnWC ? &d.Carrier2StLink : &d.WshLow2StLink);
}

// Unknowns 34..42: the box mounts' rest offsets (their y shared), then the subframe mounts' x and y
// shared by all four, their z by the front and by the rear pair.
void DoubleWishboneExtendAxle::setRest(const double *v)
{
    setOwnRest(v);
    // u[0] is v[34] and u[8] is v[42], so v must hold 43 values, the number given in
    // kDoubleWishboneExtend.
    const double *u = v + 34;
    tSubframe &S = x.Sub;
    // Five unknowns face the box's five residuals, three displacements and the turns about x and
    // z. A single y offset serves both mounts: u[1] = 0.001 shifts both by 1 mm, since one force
    // balance along y could not settle two separate values.
    S.BushL2StrBox.Length0[0] = u[0];
    S.BushL2StrBox.Length0[1] = S.BushR2StrBox.Length0[1] = u[1];
    S.BushL2StrBox.Length0[2] = u[2];
    S.BushR2StrBox.Length0[0] = u[3];
    S.BushR2StrBox.Length0[2] = u[4];
    for (tBushing *b : {&S.BushFL2Vhcl, &S.BushRL2Vhcl, &S.BushFR2Vhcl, &S.BushRR2Vhcl}) {
        b->Length0[0] = u[5];
        b->Length0[1] = u[6];
    }
    // Separate front and rear offsets let the mounts balance both the vertical force and the
    // moment about y: a common change of u[7] and u[8] acts on the first, a difference between
    // them on the second.
    S.BushFL2Vhcl.Length0[2] = S.BushFR2Vhcl.Length0[2] = u[7];
    S.BushRL2Vhcl.Length0[2] = S.BushRR2Vhcl.Length0[2] = u[8];
    // Comes last so that it sees the final Length0 values, and covers the whole list because
    // setOwnRest deals with the inherited bushings' unknowns too.
    for (int i = 0; i < nBushings; i++)
        Bushing_Trl02FrBush(bushings[i].b);
}

// The subframe's turns about x and z are left free of a residual: four unknowns hold its mounts.
void DoubleWishboneExtendAxle::restResiduals(double *r) const
{
    // Nine residuals follow the inherited ones, five of the box and then four of the subframe,
    // matching in number and order the unknowns 34 to 42 in setRest. A change to one method needs
    // its counterpart in the other.
    ownResiduals(r);
    for (int k = 0; k < 3; k++)
        *r++ = x.Box.a[k];
    *r++ = x.Box.ra_zx.x;
    *r++ = x.Box.ra_zx.z;
    for (int k = 0; k < 3; k++)
        *r++ = x.Sub.a[k];
    *r++ = x.Sub.ra_zyx[1];
}

void DoubleWishboneExtendAxle::printParams() const
{
    const doublewishbone::tSide &L = m.S[0], &R = m.S[1];
    const linkaxle::tSide &cL = ax.S[0], &cR = ax.S[1];
    Log("%s Axle Model Parameters\n", kind.name);
    Log("\n---- Bodies: --------------------------------------\n");
    const struct {
        const tBdy *b;
        const char *name;
    } bodies[] = {{&x.Sub.Body, "Subframe"},   {&L.Carrier, "Carrier L"},     {&R.Carrier, "Carrier R"},
                  {&L.WishLow, "WishLow L"},   {&R.WishLow, "WishLow R"},     {&L.WishUpp, "WishUpp L"},
                  {&R.WishUpp, "WishUpp R"},   {&x.Box.Body, "SteerBox"},     {&m.Rack.Body, "SteerRack"},
                  {&L.SteerRod, "SteerRod L"}, {&R.SteerRod, "SteerRod R"},   {&L.StabiBar, "StabiBar L"},
                  {&R.StabiBar, "StabiBar R"}, {&L.StabiLink, "StabiLink L"}, {&R.StabiLink, "StabiLink R"},
                  {&cL.Wheel, "Wheel L"},      {&cR.Wheel, "Wheel R"}};
    for (const auto &b : bodies)
        Bdy_Log(b.b, b.name);
    // The * takes the column width from the argument list: "Vhcl2CarrierL:" has 14 characters and
    // gets 4 blanks at width 18. A longer label is not cut but pushes the numbers to the right.
    auto vec = [](int width, const char *label, const double *v) {
        Log("%-*s %12g %12g %12g m\n", width, label, v[0], v[1], v[2]);
    };
    // A left label and its right twin.
    auto pair = [&](int width, const char *label, const double *l, const double *r) {
        std::string right = label;
        // Searching from the back spares an L inside the name: "WishLow2CarrierL:" becomes
        // "WishLow2CarrierR:", not "WishRow2CarrierL:". The label must contain a capital L,
        // otherwise rfind returns npos and the index is out of range.
        right[right.rfind('L')] = 'R';
        vec(width, label, l);
        vec(width, right.c_str(), r);
    };
    Log("\n---- CoG to Joints: -------------------------------\n");
    vec(18, "Vhcl2Sub:", x.Vhcl2Sub);
    pair(18, "Vhcl2CarrierL:", L.Vhcl2Carrier, R.Vhcl2Carrier);
    vec(18, "Vhcl2StrBox:", x.Vhcl2StrBox);
    pair(18, "Sub2StabiBarL:", x.Sub.Sub2StabiBar[0], x.Sub.Sub2StabiBar[1]);
    vec(18, "StrBox2StrRack:", x.Box.StrBox2StrRack);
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
    // Labels here end in front or rear followed by the side, so FR is front right: Sub2Wish[1][0],
    // side 1 and front bushing 0. The first entry spells out the pair type so that the list's type
    // can be deduced and the others can be plain braces.
    for (const auto &p : {std::pair<const char *, const tBdyPoint *>{"Vhcl2SubFL:", &x.Vhcl2SubFL},
                          {"Vhcl2SubRL:", &x.Vhcl2SubRL},
                          {"Vhcl2SubFR:", &x.Vhcl2SubFR},
                          {"Vhcl2SubRR:", &x.Vhcl2SubRR},
                          {"SubFL2Vhcl:", &x.SubFL2Vhcl},
                          {"SubRL2Vhcl:", &x.SubRL2Vhcl},
                          {"SubFR2Vhcl:", &x.SubFR2Vhcl},
                          {"SubRR2Vhcl:", &x.SubRR2Vhcl},
                          {"Sub2WishFL:", &x.Sub2Wish[0][0]},
                          {"Sub2WishFR:", &x.Sub2Wish[1][0]},
                          {"Sub2WishRL:", &x.Sub2Wish[0][1]},
                          {"Sub2WishRR:", &x.Sub2Wish[1][1]},
                          {"Sub2StrBoxL:", &x.Sub2StrBoxL},
                          {"Sub2StrBoxR:", &x.Sub2StrBoxR},
                          {"Vhcl2WishUppFL:", &L.WshUpp.Vhcl2WishF},
                          {"Vhcl2WishUppFR:", &R.WshUpp.Vhcl2WishF},
                          {"Vhcl2WishUppRL:", &L.WshUpp.Vhcl2WishR},
                          {"Vhcl2WishUppRR:", &R.WshUpp.Vhcl2WishR}})
        vec(17, p.first, p.second->xtof);
    pair(17, "Vhcl2SpringL:", cL.Vhcl2Spring.xtof, cR.Vhcl2Spring.xtof);
    pair(17, "Vhcl2DamperL:", cL.Vhcl2Damper.xtof, cR.Vhcl2Damper.xtof);
    pair(17, "Carrier2StLinkL:", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    pair(17, "Carrier2SpringL:", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    pair(17, "Carrier2DamperL:", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
    pair(17, "WishLow2StLinkL:", L.WshLow2StLink.xtof, R.WshLow2StLink.xtof);
    pair(17, "WishLow2SpringL:", cL.WshLow2Spring.xtof, cR.WshLow2Spring.xtof);
    pair(17, "WishLow2DamperL:", cL.WshLow2Damper.xtof, cR.WshLow2Damper.xtof);
    // The label names the subframe although the member is called Wish2Vhcl, as that is the lower
    // wishbones' partner in this kind.
    vec(17, "WishLow2SubFL:", L.WshLow.Wish2VhclF.xtof);
    vec(17, "WishLow2SubFR:", R.WshLow.Wish2VhclF.xtof);
    vec(17, "WishLow2SubRL:", L.WshLow.Wish2VhclR.xtof);
    vec(17, "WishLow2SubRR:", R.WshLow.Wish2VhclR.xtof);
    vec(17, "WishUpp2VhclFL:", L.WshUpp.Wish2VhclF.xtof);
    vec(17, "WishUpp2VhclFR:", R.WshUpp.Wish2VhclF.xtof);
    vec(17, "WishUpp2VhclRL:", L.WshUpp.Wish2VhclR.xtof);
    vec(17, "WishUpp2VhclRR:", R.WshUpp.Wish2VhclR.xtof);
    pair(17, "StrRack2StrRodL:", L.StrRod.Rack2Rod.xtof, R.StrRod.Rack2Rod.xtof);
    pair(17, "StrRod2StrRackL:", L.StrRod.Rod2Rack.xtof, R.StrRod.Rod2Rack.xtof);
    pair(17, "StLink2CarrierL:", L.StLink.xtof, R.StLink.xtof);
    pair(17, "SpringFrc2WCL:", cL.Carrier2Spring.xtof, cR.Carrier2Spring.xtof);
    pair(17, "DamperFrc2WCL:", cL.Carrier2Damper.xtof, cR.Carrier2Damper.xtof);
    pair(17, "Wheel2PlungL:", cL.Wheel2Plung.xtof, cR.Wheel2Plung.xtof);
    Log("\n---- Bushing: -------------------------------------\n");
    // The table names the same eighteen bushings that geometry lists, in an order of its own. A
    // new bushing has to be entered in both places.
    const struct {
        const char *name;
        const tBushing *b;
    } bush[] = {
        {"SubFL2Vhcl", &x.Sub.BushFL2Vhcl},  {"SubFR2Vhcl", &x.Sub.BushFR2Vhcl},   {"SubRL2Vhcl", &x.Sub.BushRL2Vhcl},
        {"SubRR2Vhcl", &x.Sub.BushRR2Vhcl},  {"SubL2StrBox", &x.Sub.BushL2StrBox}, {"SubR2StrBox", &x.Sub.BushR2StrBox},
        {"WishLow2SubFL", &L.WshLow.BushF},  {"WishLow2SubFR", &R.WshLow.BushF},   {"WishLow2SubRL", &L.WshLow.BushR},
        {"WishLow2SubRR", &R.WshLow.BushR},  {"WishUpp2VhclFL", &L.WshUpp.BushF},  {"WishUpp2VhclFR", &R.WshUpp.BushF},
        {"WishUpp2VhclRL", &L.WshUpp.BushR}, {"WishUpp2VhclRR", &R.WshUpp.BushR},  {"StrRodL2Rack", &L.StrRod.Bush},
        {"StrRodR2Rack", &R.StrRod.Bush},    {"StLinkL", &L.StbLink.Bush},         {"StLinkR", &R.StbLink.Bush}};
    for (const auto &b : bush)
        Bushing_Log(b.name, b.b);
    logTires();
}

void DoubleWishboneExtendAxle::declGroups(tDDefPrefix *p, const char *base)
{
    // The qualified name calls the inherited version; without it the method would call itself
    // without end.
    DoubleWishboneAxle::declGroups(p, base);
    auto one = [&](const char *name, const char *unit, double *v) { DDefDouble4(p, name, unit, v, DVA_None); };
    tSubframe &S = x.Sub;
    // The prefix holds for the names declared after it until the next DDefPrefix: with base "A."
    // the displacement t below becomes "A.Subfrm.t", and the box's t further down "A.StrBox.t".
    // Moving a declaration across a prefix renames its quantity.
    DDefPrefix(p, "%sSubfrm.", base);
    Bushing_DeclQuants(p, "FL2Vhcl", &S.BushFL2Vhcl);
    Bushing_DeclQuants(p, "RL2Vhcl", &S.BushRL2Vhcl);
    Bushing_DeclQuants(p, "FR2Vhcl", &S.BushFR2Vhcl);
    Bushing_DeclQuants(p, "RR2Vhcl", &S.BushRR2Vhcl);
    Bushing_DeclQuants(p, "L2StrBox", &S.BushL2StrBox);
    Bushing_DeclQuants(p, "R2StrBox", &S.BushR2StrBox);
    DDefMeaning("subframe's displacement from its design centre against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "t", "m", S.t, DVA_None);
    DDefMeaning("subframe's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "v", "m/s", S.v, DVA_None);
    DDefMeaning("subframe's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "a", "m/s^2", S.a, DVA_None);
    DDefMeaning("subframe's angles against the vehicle about x, y, z, turned in the order z, y, x");
    // The suffix zyx gives the order of turning, not of storage: the elements are the angles about
    // x, y and z, which is why restResiduals takes ra_zyx[1] for the turn about y.
    DDefDouble4_3x1(p, "r_zyx", "rad", S.r_zyx, DVA_None);
    DDefMeaning("rates of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "rv_zyx", "rad/s", S.rv_zyx, DVA_None);
    DDefMeaning("accelerations of the subframe's angles r_zyx");
    DDefDouble4_3x1(p, "ra_zyx", "rad/s^2", S.ra_zyx, DVA_None);
    tSteerBox &B = x.Box;
    DDefPrefix(p, "%sStrBox.", base);
    DDefMeaning("steering box's displacement from its design centre against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "t", "m", B.t, DVA_None);
    DDefMeaning("steering box's velocity against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "v", "m/s", B.v, DVA_None);
    DDefMeaning("steering box's acceleration against the vehicle, vehicle axes");
    DDefDouble4_3x1c(p, "a", "m/s^2", B.a, DVA_None);
    DDefMeaning("steering box's angle about its x axis, turned after z");
    // The box has just two angles, kept as named members and not as an array, so they are declared
    // one by one. Each DDefMeaning must stay directly ahead of the quantity it describes.
    one("r_zx.x", "rad", &B.r_zx.x);
    DDefMeaning("steering box's angle about its z axis, turned first");
    one("r_zx.z", "rad", &B.r_zx.z);
    DDefMeaning("rate of the steering box's angle about x");
    one("rv_zx.x", "rad/s", &B.rv_zx.x);
    DDefMeaning("rate of the steering box's angle about z");
    one("rv_zx.z", "rad/s", &B.rv_zx.z);
    DDefMeaning("acceleration of the steering box's angle about x");
    one("ra_zx.x", "rad/s^2", &B.ra_zx.x);
    DDefMeaning("acceleration of the steering box's angle about z");
    one("ra_zx.z", "rad/s^2", &B.ra_zx.z);
}

} // namespace vq::doublewishboneext

// Stands outside the namespace, hence the class name in full.
VQ_LINKAXLE_DEFINE(DoubleWishboneExtend, vq::doublewishboneext::DoubleWishboneExtendAxle)
