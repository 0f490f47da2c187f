// Susp_KnC_McPherson.cpp — the multibody axle kind "McPherson": a steered strut axle, both wheels in
// one model of 30 coordinates. The kind's own parts on the strut axles' frame (McPhersonFrame.h):
// the order of its keys (the stabilizer bearings on the vehicle), its geometry, its parameter
// printout, its quantities and its registration; the cycle is in Susp_KnC_McPherson_Step.cpp.
#include "McPhersonPriv.h"

#include "Vec3.h"

using namespace vq::vec3;

namespace vq::mcpherson {

bool Kind<tSuspMBSModel>::readParams(tInfos *inf, tSuspKnC_CfgIF *cfg, tSuspMBSModel &m)
{
    bool ok = readTopMounts(inf, m.S);
    ok = readPos(inf, "Vehicle.Joint2StBarL.pos", m.S[0].Joint2StBar) && ok;
    ok = readPos(inf, "Vehicle.Joint2StBarR.pos", m.S[1].Joint2StBar) && ok;
    if (!readWheels(inf, cfg, ThisKind, m.SuspNo, m.RefPointInputSystem, m.S))
        return false;
    ok = readCarriersAndDampers(inf, m.S) && ok;
    ok = readWishbones(inf, m.S) && ok;
    return readRackToLinks(inf, m.SteerRack, m.S) && ok;
}

// Centres of mass, joint vectors and points from the design positions, so that at zero coordinates
// and zero rack travel both points of every bushing lie on its position.
void Kind<tSuspMBSModel>::geometry(tSuspMBSModel &m)
{
    setIdentity(m.VhclTrBdy2Vhcl);
    setIdentity(m.StrRack.TrBdy2Vhcl);
    mid(m.S[0].StrRod.Bush2StrRack.pos, m.S[1].StrRod.Bush2StrRack.pos, m.Vhcl2StrRack);
    copy3(m.SteerRack.pos, m.Vhcl2StrRack);
    for (tSide &d : m.S)
        sideGeometry(d, {nullptr, m.VhclTrBdy2Vhcl}, m.Vhcl2StrRack, m.StrRack.TrBdy2Vhcl, m.VhclTrBdy2Vhcl);
}

void Kind<tSuspMBSModel>::printParams(const tSuspMBSModel &m)
{
    const tSide &L = m.S[0], &R = m.S[1];
    Log("McPherson Axle Model Parameters\n");
    const char *const names[] = {"Wheel L",    "Wheel R",    "Carrier L",  "Carrier R",   "Damper L",
                                 "Damper R",   "Wishbone L", "Wishbone R", "SteerRack",   "SteerRod L",
                                 "SteerRod R", "StabiBar L", "StabiBar R", "StabiLink L", "StabiLink R"};
    const tBdy *const bodies[] = {&L.Wheel,    &R.Wheel,    &L.Carrier,  &R.Carrier,   &L.Damper,
                                  &R.Damper,   &L.WishLow,  &R.WishLow,  &m.SteerRack, &L.SteerRod,
                                  &R.SteerRod, &L.StabiBar, &R.StabiBar, &L.StabiLink, &R.StabiLink};
    logBodies(names, bodies, 15);
    Log("\n---- CoG to Joints: -------------------------------\n");
    logVec("Vhcl2CarrierL", L.Vhcl2Carrier);
    logVec("Vhcl2CarrierR", R.Vhcl2Carrier);
    logVec("Vhcl2StrRack", m.Vhcl2StrRack);
    logVec("Vhcl2StabiBarL", L.Vhcl2StabiBar);
    logVec("Vhcl2StabiBarR", R.Vhcl2StabiBar);
    logJointsTail(m.S);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    logBoth("Vhcl2Damp", L.Vhcl2Damp.xtof, R.Vhcl2Damp.xtof);
    logVec("Vhcl2WishFL", L.Vhcl2WishF.xtof);
    logVec("Vhcl2WishFR", R.Vhcl2WishF.xtof);
    logVec("Vhcl2WishRL", L.Vhcl2WishR.xtof);
    logVec("Vhcl2WishRR", R.Vhcl2WishR.xtof);
    logCarrierForces(m.S);
    logVec("Wishbn2VhclFL", L.Wishbn2VhclF.xtof);
    logVec("Wishbn2VhclRL", L.Wishbn2VhclR.xtof);
    logVec("Wishbn2VhclFR", R.Wishbn2VhclF.xtof);
    logVec("Wishbn2VhclRR", R.Wishbn2VhclR.xtof);
    logForcesTail(m.S);
    Log("\n---- Bushing: -------------------------------------\n");
    logSideBushings(m.S, "2Vhcl");
    logTires(m.S);
}

void Kind<tSuspMBSModel>::declQuants(tSuspMBSModel &m)
{
    const char *pre = SuspMod_SuspPre(m.SuspNo);
    tDDefPrefix *p = DDefaultCreate("McPherson.%s.", pre);
    DDefInt(p, "OSRate", "", &m.OSR.OSRate, DVA_None);
    declCommonQuants(p, m);
    if (SimCore_AddQuantsSelected(ThisKind)) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &m.S[0].tz_RefWheel2WishLow, DVA_None);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &m.S[1].tz_RefWheel2WishLow, DVA_None);
    }
    declSideBushings(p, pre, m.S, "F2Vhcl", "R2Vhcl");
    DDefaultDelete(p);
}

} // namespace vq::mcpherson

extern "C" int KnC_Register_McPherson(void)
{
    return vq::mcpherson::registerKind<vq::mcpherson::tSuspMBSModel>();
}
