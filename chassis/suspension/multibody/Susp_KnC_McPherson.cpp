// Susp_KnC_McPherson.cpp — the multibody axle kind "McPherson": a steered strut axle, both wheels in
// one model of 30 coordinates. Its creation reads the bodies, joints and bushings, derives the
// geometry, finds the rest offsets that make the design position an equilibrium, makes the
// kinematics and compliance maps, keeps the bushings' Jacobian for the implicit integrator and finds
// a stable oversampling rate for the explicit one; also its quantities, animation message and
// parameter printout, and its deletion. The cycle is in Susp_KnC_McPherson_Step.cpp.
#include "Bushing.h"
#include "McPhersonPriv.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "LinMap2D.h"
#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Spline2D.h"
#include "Vec3.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace vq::vec3;

namespace vq::mcpherson {

namespace {

constexpr double kDeg = 0.017453292;
constexpr int kMaxAxles = 13;   // module index / 2: the car's 0..3, the trailers' 5..7 and 10..12

// The record and what only the kind keeps of it.
struct Instance {
    tSuspMBSModel m;
    Solver s;
    vq::mbaxle::GrowthWatch growth;   // the explicit run's watch on growing accelerations
    bool quantsDeclared = false;
};

Instance &instanceOf(tSuspMBSModel *m)
{
    return *reinterpret_cast<Instance *>(m);   // the record is the instance's first member
}

// Homes of an axle's quantities while it has no instance.
std::unique_ptr<Instance> placeholder[kMaxAxles];

void mid(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (a[k] + b[k]);
}

// A required position; false after the getter's message.
bool readPos(tInfos *inf, const std::string &key, double out[3])
{
    double *v = iGetFixedTable2(inf, key.c_str(), 1, 3);
    if (v == nullptr)
        return false;
    copy3(out, v);
    free(v);
    return true;
}

bool readVecOpt(tInfos *inf, const char *key, double out[3])
{
    memset(out, 0, 3 * sizeof(double));
    if (!iEntryHasValue(inf, key))
        return true;
    return readPos(inf, key, out);
}

const char *sfx(int s)
{
    return s == 0 ? "L" : "R";
}

// The rotation Rz(toe) Rx(camber) of the wheel in the carrier.
void wheelInCarrier(double toe, double camber, double R[3][3])
{
    const double ct = std::cos(toe), st = std::sin(toe), cc = std::cos(camber), sc = std::sin(camber);
    const double M[3][3] = {{ct, -st * cc, st * sc}, {st, ct * cc, -ct * sc}, {0, sc, cc}};
    memcpy(R, M, sizeof M);
}

// McPherson_Damper_TrDamp2BdyCalc: columns b, a, n with a the axis, n = unit(ex x a), b = unit(a x n).
void McPherson_Damper_TrDamp2BdyCalc(tSide &d)
{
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

bool readBody(tInfos *inf, const char *name, tBdy &b)
{
    return iGetBdyWoP(inf, name, &b) == 0;
}

// The keys of both sides in the kind's order; the bushing keys go through the bushing reader.
bool readParams(tInfos *inf, tSuspKnC_CfgIF *cfg, tSuspMBSModel &m)
{
    bool ok = true;
    tSide &L = m.S[0], &R = m.S[1];
    ok = Bushing_New(inf, "Vehicle", "2DampL", &L.Bush2Damp) == 0 && ok;
    ok = Bushing_New(inf, "Vehicle", "2DampR", &R.Bush2Damp) == 0 && ok;
    ok = readPos(inf, "Vehicle.Joint2StBarL.pos", L.Joint2StBar) && ok;
    ok = readPos(inf, "Vehicle.Joint2StBarR.pos", R.Joint2StBar) && ok;
    const tBdy *wheel[2] = {cfg->WheelBdy, cfg->WheelBdyOpp};
    for (int s = 0; s < 2; s++) {
        if (wheel[s] == nullptr) {
            LogErrF(EC_Init, "%s: No wheel body of suspension module %d", ThisKind, m.SuspNo + s);
            return false;
        }
        Bdy_Copy(&m.S[s].Wheel, wheel[s]);
        for (int k = 0; k < 3; k++)
            m.S[s].Wheel.pos[k] += m.RefPointInputSystem[k];
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string c = std::string("Carrier") + sfx(s);
        ok = readBody(inf, c.c_str(), d.Carrier) && ok;
        ok = readPos(inf, c + ".Joint2StrRod.pos", d.Joint2StrRod) && ok;
        ok = readPos(inf, c + ".Joint2Wish.pos", d.Joint2Wish) && ok;
        // The left angles are negated: one value gives both sides mirror-symmetric camber and toe.
        const double sign = s == 0 ? -1 : 1;
        d.Whl.StaticCamber = sign * iGetDblOpt(inf, (c + ".StaticCamber").c_str(), 0) * kDeg;
        d.Whl.StaticToe = sign * iGetDblOpt(inf, (c + ".StaticToe").c_str(), 0) * kDeg / 60;
    }
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
        const std::string x = sfx(s);
        ok = readBody(inf, ("Damper" + x).c_str(), d.Damper) && ok;
        ok = readPos(inf, "SpringFrc" + x + "_Upp.pos", d.SpringUpp) && ok;
        ok = readPos(inf, "SpringFrc" + x + "_Low.pos", d.SpringLow) && ok;
        ok = readPos(inf, "DamperFrc" + x + "_Upp.pos", d.DamperUpp) && ok;
        ok = readPos(inf, "DamperFrc" + x + "_Low.pos", d.DamperLow) && ok;
        // A spring or damper between one point has no direction: the start's iteration would only
        // fail after its count.
        for (const char *part : {"SpringFrc", "DamperFrc"}) {
            const double *u = part[0] == 'S' ? d.SpringUpp : d.DamperUpp, *l = part[0] == 'S' ? d.SpringLow : d.DamperLow;
            double diff[3];
            sub(u, l, diff);
            if (ok && !(norm(diff) > 1e-9)) {
                LogErrF(EC_Init, "%s: '%s%s_Upp.pos' and '%s%s_Low.pos' are one point, file '%s'", ThisKind, part,
                        x.c_str(), part, x.c_str(), iGetFilename(inf));
                ok = false;
            }
        }
    }
    for (int s = 0; s < 2; s++) {
        const std::string w = std::string("WishLow") + sfx(s);
        ok = Bushing_New(inf, w.c_str(), "F2Sub", &m.S[s].Wshb.BushF2Vhcl) == 0 && ok;
        ok = Bushing_New(inf, w.c_str(), "R2Sub", &m.S[s].Wshb.BushR2Vhcl) == 0 && ok;
        ok = readBody(inf, w.c_str(), m.S[s].WishLow) && ok;
    }
    ok = readBody(inf, "SteerRack", m.SteerRack) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string r = std::string("SteerRod") + sfx(s);
        ok = Bushing_New(inf, r.c_str(), "2StrRack", &m.S[s].StrRod.Bush2StrRack) == 0 && ok;
        ok = readBody(inf, r.c_str(), m.S[s].SteerRod) && ok;
    }
    // One bar is read; each half turns about its own bearing with half its mass and inertia.
    tBdy bar;
    ok = readBody(inf, "StabiBar", bar) && ok;
    for (tSide &d : m.S) {
        Bdy_Clear(&d.StabiBar);
        d.StabiBar.mass = 0.5 * bar.mass;
        d.StabiBar.weight = 0.5 * bar.weight;
        for (int k = 0; k < 3; k++)
            d.StabiBar.I[k][k] = 0.5 * bar.I[k][k];
    }
    ok = readPos(inf, "StabiBarL.Joint2StLink.pos", L.Joint2StLink) && ok;
    ok = readPos(inf, "StabiBarR.Joint2StLink.pos", R.Joint2StLink) && ok;
    for (int s = 0; s < 2; s++) {
        const std::string l = std::string("StabiLink") + sfx(s);
        ok = Bushing_New(inf, l.c_str(), "2WC", &m.S[s].StbLink.Bush2WC) == 0 && ok;
        ok = readBody(inf, l.c_str(), m.S[s].StabiLink) && ok;
    }
    return ok;
}

void setPoint(tBdyPoint &p, const double at[3], const double from[3], const double (*R)[3])
{
    sub(at, from, p.xtof);
    p.TrBdy2Vhcl = R;
}

// Centres of mass, joint vectors and points from the design positions, so that at zero coordinates
// and zero rack travel both points of every bushing lie on its position.
void geometry(tSuspMBSModel &m)
{
    setIdentity(m.VhclTrBdy2Vhcl);
    setIdentity(m.StrRack.TrBdy2Vhcl);
    mid(m.S[0].StrRod.Bush2StrRack.pos, m.S[1].StrRod.Bush2StrRack.pos, m.Vhcl2StrRack);
    copy3(m.SteerRack.pos, m.Vhcl2StrRack);
    for (tSide &d : m.S) {
        const double *W = d.Wheel.pos;
        double C0[3] = {W[0], 0.5 * (W[1] + d.Joint2Wish[1]), W[2]};
        copy3(d.Vhcl2Carrier, C0);
        copy3(d.Carrier.pos, C0);
        double Dc[3], Wc[3], Sc[3], Lc[3], bushMid[3];
        mid(d.DamperUpp, d.DamperLow, Dc);
        mid(d.Wshb.BushF2Vhcl.pos, d.Wshb.BushR2Vhcl.pos, bushMid);
        mid(bushMid, d.Joint2Wish, Wc);
        mid(d.Joint2StrRod, d.StrRod.Bush2StrRack.pos, Sc);
        mid(d.StbLink.Bush2WC.pos, d.Joint2StLink, Lc);
        copy3(d.Damper.pos, Dc);
        copy3(d.WishLow.pos, Wc);
        copy3(d.SteerRod.pos, Sc);
        copy3(d.StabiLink.pos, Lc);
        copy3(d.StabiBar.pos, d.Joint2StBar);
        double axis[3];
        sub(d.DamperUpp, d.DamperLow, axis);
        const double la = norm(axis);
        for (int k = 0; k < 3; k++)
            d.Damp.eAxis[k] = la == 0 ? 0.0 : axis[k] / la;
        McPherson_Damper_TrDamp2BdyCalc(d);
        wheelInCarrier(d.Whl.StaticToe, d.Whl.StaticCamber, d.Whl.TrW2C);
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
        copy3(d.Vhcl2StabiBar, d.Joint2StBar);
        sub(d.Joint2StLink, d.Joint2StBar, d.StBar2StLink);
        sub(d.Joint2StLink, Lc, d.StLink2StBar);
        d.StabiLever = d.Joint2StBar[0] - d.Joint2StLink[0];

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
        setPoint(d.StrRack2StrRod, d.StrRod.Bush2StrRack.pos, m.Vhcl2StrRack, m.StrRack.TrBdy2Vhcl);
        const double origin[3] = {0, 0, 0};
        setPoint(d.Vhcl2Damp, d.Bush2Damp.pos, origin, m.VhclTrBdy2Vhcl);
        setPoint(d.Vhcl2WishF, d.Wshb.BushF2Vhcl.pos, origin, m.VhclTrBdy2Vhcl);
        setPoint(d.Vhcl2WishR, d.Wshb.BushR2Vhcl.pos, origin, m.VhclTrBdy2Vhcl);
        const double plunger[3] = {0, 0, -d.Plung.RimRadius};
        copy3(d.Wheel2Plung.xtof, plunger);
        d.Wheel2Plung.TrBdy2Vhcl = d.Whl.TrBdy2Vhcl;
        for (tBdyPoint *p : {&d.Carrier2StLink, &d.SpringFrc2WC, &d.DampFrc2WC, &d.SpringFrc2Damp, &d.DampFrc2Damp,
                             &d.Damp2Vhcl, &d.Wishbn2VhclF, &d.Wishbn2VhclR, &d.StrRod2StrRack, &d.StLink2Carrier,
                             &d.StrRack2StrRod, &d.Vhcl2Damp, &d.Vhcl2WishF, &d.Vhcl2WishR})
            mulMV(p->TrBdy2Vhcl, p->xtof, p->t);
        for (int k = 0; k < 3; k++) {
            d.Carrier2StLink.t[k] += C0[k];
            d.SpringFrc2WC.t[k] += C0[k];
            d.DampFrc2WC.t[k] += C0[k];
        }
    }
}

void logVec(const char *name, const double v[3])
{
    std::string label = std::string(name) + ":";
    label.resize(17, ' ');
    Log("%s %12g %12g %12g m\n", label.c_str(), v[0], v[1], v[2]);
}

void printParams(const tSuspMBSModel &m)
{
    const tSide &L = m.S[0], &R = m.S[1];
    Log("McPherson Axle Model Parameters\n");
    Log("\n---- Bodies: --------------------------------------\n");
    const struct {
        const char *name;
        const tBdy *b;
    } bodies[] = {{"Wheel L", &L.Wheel},        {"Wheel R", &R.Wheel},         {"Carrier L", &L.Carrier},
                  {"Carrier R", &R.Carrier},    {"Damper L", &L.Damper},       {"Damper R", &R.Damper},
                  {"Wishbone L", &L.WishLow},   {"Wishbone R", &R.WishLow},    {"SteerRack", &m.SteerRack},
                  {"SteerRod L", &L.SteerRod},  {"SteerRod R", &R.SteerRod},   {"StabiBar L", &L.StabiBar},
                  {"StabiBar R", &R.StabiBar},  {"StabiLink L", &L.StabiLink}, {"StabiLink R", &R.StabiLink}};
    for (const auto &b : bodies)
        Bdy_Log(b.b, b.name);
    Log("\n---- CoG to Joints: -------------------------------\n");
    logVec("Vhcl2CarrierL", L.Vhcl2Carrier);
    logVec("Vhcl2CarrierR", R.Vhcl2Carrier);
    logVec("Vhcl2StrRack", m.Vhcl2StrRack);
    logVec("Vhcl2StabiBarL", L.Vhcl2StabiBar);
    logVec("Vhcl2StabiBarR", R.Vhcl2StabiBar);
    auto both = [&](const char *name, const double *l, const double *r) {
        logVec((std::string(name) + "L").c_str(), l);
        logVec((std::string(name) + "R").c_str(), r);
    };
    both("StrRod2Carrier", L.StrRod2Carrier, R.StrRod2Carrier);
    both("Wishbn2Carrier", L.Wishbn2Carrier, R.Wishbn2Carrier);
    both("Carrier2Wheel", L.Carrier2Wheel, R.Carrier2Wheel);
    both("Carrier2Wishbn", L.Carrier2Wishbn, R.Carrier2Wishbn);
    both("Carrier2StrRod", L.Carrier2StrRod, R.Carrier2StrRod);
    both("Carrier2Damper", L.Carrier2Damper, R.Carrier2Damper);
    both("StBar2StLink", L.StBar2StLink, R.StBar2StLink);
    both("StLink2StBar", L.StLink2StBar, R.StLink2StBar);
    Log("\n---- CoG to Forces (xtof): ------------------------\n");
    both("Vhcl2Damp", L.Vhcl2Damp.xtof, R.Vhcl2Damp.xtof);
    logVec("Vhcl2WishFL", L.Vhcl2WishF.xtof);
    logVec("Vhcl2WishFR", R.Vhcl2WishF.xtof);
    logVec("Vhcl2WishRL", L.Vhcl2WishR.xtof);
    logVec("Vhcl2WishRR", R.Vhcl2WishR.xtof);
    both("Carrier2StLink", L.Carrier2StLink.xtof, R.Carrier2StLink.xtof);
    both("Wheel2Plung", L.Wheel2Plung.xtof, R.Wheel2Plung.xtof);
    logVec("DampL2Vhcl", L.Damp2Vhcl.xtof);
    logVec("DampR2Vhcl", R.Damp2Vhcl.xtof);
    logVec("Wishbn2VhclFL", L.Wishbn2VhclF.xtof);
    logVec("Wishbn2VhclRL", L.Wishbn2VhclR.xtof);
    logVec("Wishbn2VhclFR", R.Wishbn2VhclF.xtof);
    logVec("Wishbn2VhclRR", R.Wishbn2VhclR.xtof);
    both("StrRack2StrRod", L.StrRack2StrRod.xtof, R.StrRack2StrRod.xtof);
    both("StrRod2StrRack", L.StrRod2StrRack.xtof, R.StrRod2StrRack.xtof);
    both("StLink2Carrier", L.StLink2Carrier.xtof, R.StLink2Carrier.xtof);
    both("SpringFrc2Damp", L.SpringFrc2Damp.xtof, R.SpringFrc2Damp.xtof);
    both("DampFrc2Damp", L.DampFrc2Damp.xtof, R.DampFrc2Damp.xtof);
    both("SpringFrc2WC", L.SpringFrc2WC.xtof, R.SpringFrc2WC.xtof);
    both("DampFrc2WC", L.DampFrc2WC.xtof, R.DampFrc2WC.xtof);
    Log("\n---- Bushing: -------------------------------------\n");
    Bushing_Log("Vhcl2DampL", &L.Bush2Damp);
    Bushing_Log("Vhcl2DampR", &R.Bush2Damp);
    Bushing_Log("WishLF2Vhcl", &L.Wshb.BushF2Vhcl);
    Bushing_Log("WishRF2Vhcl", &R.Wshb.BushF2Vhcl);
    Bushing_Log("WishLR2Vhcl", &L.Wshb.BushR2Vhcl);
    Bushing_Log("WishRR2Vhcl", &R.Wshb.BushR2Vhcl);
    Bushing_Log("StrRodL2Rack", &L.StrRod.Bush2StrRack);
    Bushing_Log("StrRodR2Rack", &R.StrRod.Bush2StrRack);
    Bushing_Log("StLinkL2WC", &L.StbLink.Bush2WC);
    Bushing_Log("StLinkR2WC", &R.StbLink.Bush2WC);
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", L.Plung.l0);
    Log("TireR l0:       %12g\n", R.Plung.l0);
    Log("TireL tz0:      %12g\n", L.Plung.tz0);
    Log("TireR tz0:      %12g\n", R.Plung.tz0);
    Log("\n");
}

// The carrier with what moves with it, as the vehicle's wheel carrier should be: the link whole,
// the inclined links by the share of their mass that falls on the carrier.
void massCheck(const tSuspMBSModel &m, const tSuspKnC_CfgIF *cfg, bool print)
{
    for (int s = 0; s < 2; s++) {
        const tSide &d = m.S[s];
        tBdy gen;
        Bdy_Copy(&gen, &d.Carrier);
        Bdy_Add(&gen, &d.StabiLink);
        auto share = [&](const tBdy &b, const double from[3], const double to[3]) {
            double u[3];
            sub(to, from, u);
            const double l = norm(u);
            Bdy_AddRed(&gen, &b, Calc_MassDistribFacForAngle(std::sin(l == 0 ? 0.0 : u[2] / l)));
        };
        double bushMid[3];
        mid(d.Wshb.BushF2Vhcl.pos, d.Wshb.BushR2Vhcl.pos, bushMid);
        share(d.Damper, d.DamperLow, d.DamperUpp);
        share(d.SteerRod, d.Joint2StrRod, d.StrRod.Bush2StrRack.pos);
        share(d.WishLow, d.Joint2Wish, bushMid);
        double toRef[3];
        sub(d.Vhcl2Carrier, gen.pos, toRef);
        Bdy_CoMShift(&gen, toRef);
        const tBdy *wc = s == 0 ? cfg->WCBdy : cfg->WCBdyOpp;
        if (wc != nullptr && (std::fabs(gen.mass - wc->mass) > 0.1 || std::fabs(gen.I[0][0] - wc->I[0][0]) > 0.01 ||
                              std::fabs(gen.I[1][1] - wc->I[1][1]) > 0.01 ||
                              std::fabs(gen.I[2][2] - wc->I[2][2]) > 0.01))
            Log("%s MBS Model: Please adapt the mass/inertia of the %s wheel carrier in the vehicle to: mass=%4.2f "
                "Ixx=%4.3f Iyy=%4.3f Izz=%4.3f\n",
                ThisKind, SuspMod_Str(m.SuspNo + s), gen.mass, gen.I[0][0], gen.I[1][1], gen.I[2][2]);
        if (print)
            Log("Carrier %s GenMass: %12g kg  GenInert: %12g %12g %12g kgm^2\n", sfx(s), gen.mass, gen.I[0][0],
                gen.I[1][1], gen.I[2][2]);
    }
}

bool oddNodes(const char *key, int n)
{
    if (n >= 3 && n % 2 == 1)
        return true;
    LogErrF(EC_Init, "%s: '%s' = %d must be odd and >= 3", ThisKind, key, n);
    return false;
}

void declQuants(tSuspMBSModel &m)
{
    const char *pre = SuspMod_SuspPre(m.SuspNo);
    tDDefPrefix *p = DDefaultCreate("McPherson.%s.", pre);
    DDefInt(p, "OSRate", "", &m.OSR.OSRate, DVA_None);
    for (int s = 0; s < 2; s++) {
        tSide &d = m.S[s];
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
    DDefDouble4(p, "StrRack.t_y", "m", &m.StrRack.t_y, DVA_None);
    DDefDouble4(p, "StrRack.v_y", "m/s", &m.StrRack.v_y, DVA_None);
    DDefDouble4(p, "StrRack.a_y", "m/s^2", &m.StrRack.a_y, DVA_None);
    DDefDouble4(p, "StabiBar.Trq_y", "Nm", &m.StabiBarTrq_y, DVA_None);
    if (SimCore_AddQuantsSelected(ThisKind)) {
        DDefDouble4(p, "tz_RefWheel2WishLowL", "m", &m.S[0].tz_RefWheel2WishLow, DVA_None);
        DDefDouble4(p, "tz_RefWheel2WishLowR", "m", &m.S[1].tz_RefWheel2WishLow, DVA_None);
    }
    const struct {
        const char *group, *name;
        tBushing *b;
    } bushings[] = {{"WshbL", "F2Vhcl", &m.S[0].Wshb.BushF2Vhcl},     {"WshbL", "R2Vhcl", &m.S[0].Wshb.BushR2Vhcl},
                    {"WshbR", "F2Vhcl", &m.S[1].Wshb.BushF2Vhcl},     {"WshbR", "R2Vhcl", &m.S[1].Wshb.BushR2Vhcl},
                    {"StrRodL", "2StrRack", &m.S[0].StrRod.Bush2StrRack},
                    {"StrRodR", "2StrRack", &m.S[1].StrRod.Bush2StrRack},
                    {"StbLinkL", "2WC", &m.S[0].StbLink.Bush2WC}, {"StbLinkR", "2WC", &m.S[1].StbLink.Bush2WC},
                    {"Vhcl", "2DampL", &m.S[0].Bush2Damp},        {"Vhcl", "2DampR", &m.S[1].Bush2Damp}};
    for (const auto &b : bushings) {
        DDefPrefix(p, "McPherson.%s.%s.", pre, b.group);
        Bushing_DeclQuants(p, b.name, b.b);
    }
    DDefaultDelete(p);
}

void freeRecord(tSuspMBSModel *m)
{
    for (tSide &d : m->S) {
        Sp2DDelete_f(d.KinMap);
        d.KinMap = nullptr;
        for (int i = 0; i < 5; i++) {
            LM2DDelete(d.ComMap[i]);
            LM2DDelete(d.ComMapOpp[i]);
            d.ComMap[i] = d.ComMapOpp[i] = nullptr;
        }
    }
    for (int i = 0; i < nBushings; i++)
        Bushing_Delete(bushingAt(m, i));
    DynOSRate_Delete(&m->OSR);
    Susp_McPherson_Eq_Delete(m);
}

void putFloat(unsigned char *&p, double v)
{
    const float f = (float)v;
    uint32_t u;
    memcpy(&u, &f, sizeof u);
    for (int b = 3; b >= 0; b--)
        *p++ = (unsigned char)(u >> (8 * b));
}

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
    putFloat(p, std::atan2(R[2][1], R[2][2]));
    putFloat(p, std::atan2(-R[2][0], std::sqrt(R[0][0] * R[0][0] + R[1][0] * R[1][0])));
    putFloat(p, std::atan2(R[1][0], R[0][0]));
}

} // namespace

Solver &solverOf(tSuspMBSModel *m)
{
    return instanceOf(m).s;
}

vq::mbaxle::GrowthWatch &growthOf(tSuspMBSModel *m)
{
    return instanceOf(m).growth;
}

void animMessage(const tSuspMBSModel *model, unsigned char out[kAnimMsgSize])
{
    const tSuspMBSModel &m = *model;
    unsigned char *p = out;
    putShort(p, 40);
    putShort(p, m.SuspNo);
    for (const tSide &d : m.S) {
        const double *W = d.Wheel.pos;
        putRel(p, d.Bush2Damp.pos, W);
        putRel(p, d.Wshb.BushF2Vhcl.pos, W);
        putRel(p, d.Wshb.BushR2Vhcl.pos, W);
        putRel(p, m.Vhcl2StrRack, W);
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

} // namespace vq::mcpherson

using namespace vq::mcpherson;

extern "C" {

void McPherson_Delete(void *model);
void McPherson_DeclQuants(void *model);
void McPherson_CreateAnimMsg(void *model, int, int);

void *McPherson_New(tInfos *inf, tSuspKnC_CfgIF *cfg, const char *, const char *)
{
    // One model serves both wheels: the framework makes it for the left module only.
    if (cfg->SuspNo % 2 != 0) {
        LogErrF(EC_Init, "%s: Made for the left module of an axle only, not for module %d", ThisKind, cfg->SuspNo);
        return nullptr;
    }
    const int infoErrors = GetInfoErrorCount(), logErrors = Log_nError;
    auto fail = [](Instance *in) {
        McPherson_Delete(&in->m);
        return nullptr;
    };
    Instance *in = new Instance();
    tSuspMBSModel &m = in->m;
    m.SuspNo = cfg->SuspNo;
    cfg->DoubleSided = 1;
    cfg->FrcFrame = 2;
    cfg->Use_qSteer = 1;
    in->s.nIterationTot = 0;

    const char *mode = iGetStrOpt(inf, "CalcMode", "Dyn");
    m.CalcMode = strcmp(mode, "Map") == 0 ? CalcMode_Map : strcmp(mode, "Stat") == 0 ? CalcMode_Stat : CalcMode_Dyn;
    m.UseLEIF = strcmp(iGetStrOpt(inf, "Integrator", "LEIF"), "LEIF") == 0;
    m.LEIFFac = 1.0;
    if (m.UseLEIF) {
        m.OSR.OSRate = iGetIntOpt(inf, "OSRate", 2);
        if (m.OSR.OSRate < 1) {
            LogErrF(EC_Init, "%s: 'OSRate' = %d must be at least 1", ThisKind, m.OSR.OSRate);
            return fail(in);
        }
    } else {
        DynOSRate_New(inf, "", &m.OSR, 1, nDOF, 3);
    }
    if (!readVecOpt(inf, "RefPointInputSystem", m.RefPointInputSystem))
        return fail(in);
    m.nSteps_qSteer = iGetIntOpt(inf, "Cfg.nSteps_qSteer", 17);
    m.nSteps_qComp = iGetIntOpt(inf, "Cfg.nSteps_qComp", 17);
    m.nSteps_qCompC = iGetIntOpt(inf, "Cfg.nSteps_qCompC", 7);
    m.nSteps_Frc = iGetIntOpt(inf, "Cfg.nSteps_Frc", 11);
    m.qSteer_max = iGetDblOpt(inf, "Cfg.qSteer_max", 0.08);
    m.qComp_max = iGetDblOpt(inf, "Cfg.qComp_max", 0.1);
    m.qCompC_max = iGetDblOpt(inf, "Cfg.qCompC_max", 0.1);
    m.Frc_max = iGetDblOpt(inf, "Cfg.Frc_max", 7000);
    m.Trq_max = iGetDblOpt(inf, "Cfg.Trq_max", 2000);
    // A map needs its middle node and one on each side: an even count leaves a node unfilled and
    // one node divides by zero.
    bool nodesOk = oddNodes("Cfg.nSteps_qSteer", m.nSteps_qSteer);
    nodesOk = oddNodes("Cfg.nSteps_qComp", m.nSteps_qComp) && nodesOk;
    nodesOk = oddNodes("Cfg.nSteps_qCompC", m.nSteps_qCompC) && nodesOk;
    nodesOk = oddNodes("Cfg.nSteps_Frc", m.nSteps_Frc) && nodesOk;
    if (!nodesOk)
        return fail(in);

    tInfos *tire[2] = {cfg->TirePrm, cfg->TirePrmOpp};
    for (int s = 0; s < 2; s++) {
        if (tire[s] == nullptr) {
            LogErrF(EC_Init, "%s: No tire data for the plunger of suspension module %d", ThisKind, m.SuspNo + s);
            return fail(in);
        }
        if (Plunger_GetTireParam(&m.S[s].Plung, tire[s]) < 0)
            return fail(in);
    }
    if (!readParams(inf, cfg, m) || GetInfoErrorCount() != infoErrors || Log_nError != logErrors)
        return fail(in);
    for (tSide &d : m.S)
        d.Plung.tz0 = d.Wheel.pos[2] - d.Plung.NomRadius;
    geometry(m);
    if (Susp_McPherson_Eq_New(&m, m.UseLEIF) < 0)
        return fail(in);
    fillPtrTables(&m, m.UseLEIF);

    double f = 0;
    const int spring = SuspMod_FrcSpring_Calc(m.SuspNo, &f, 0);
    if (spring != 0) {
        if (spring > 0)
            LogErrF(EC_Init, "Spring length l0 of suspension module %d must be initialized for %s model", m.SuspNo,
                    ThisKind);
        else
            LogErrF(EC_Init, "%s: No suspension module %d", ThisKind, m.SuspNo);
        return fail(in);
    }

    tSuspKnCIF L, R;
    memset(&L, 0, sizeof L);
    memset(&R, 0, sizeof R);
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    m.refal_x0[0] = m.S[0].Plung.tz0;
    m.refal_x0[1] = m.S[1].Plung.tz0;
    if (solveRest(&m, &L, &R) != 0) {
        LogErrF(EC_Init, "Calculating %s axle start condition failed (nIter=%d)", ThisKind, in->s.nIteration);
        return fail(in);
    }
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    const bool print = AppStartInfo.CarTrace != 0;
    if (print)
        printParams(m);
    massCheck(m, cfg, print);
    if (makeKinMaps(&m) < 0)
        return fail(in);
    for (int i = 0; i < 5; i++)
        for (int side = 0; side < 2; side++)
            if (McPherson_GetComX(&m, i, side) < 0)
                return fail(in);
    setCoords(&m, nullptr, true);
    memset(m.refal_x0, 0, sizeof m.refal_x0);
    if (m.UseLEIF)
        Susp_McPherson_LEIF_MS_Jacobi_Calc(&m);
    // Switched off, the monitor keeps its initial rate: there is nothing to search.
    if (!m.UseLEIF && m.CalcMode == CalcMode_Dyn && m.OSR.Active && searchOSRate(&m) < 0)
        return fail(in);
    if (print) {
        Log("Bench: RegulaFalsi-Calls: %d\n", in->s.nIterationTot);
        Log("OSRate: %d\n\n", m.OSR.OSRate);
    }
    McPherson_DeclQuants(&m);
    return &m;
}

void McPherson_DeclQuants(void *model)
{
    Instance &in = instanceOf(static_cast<tSuspMBSModel *>(model));
    declQuants(in.m);
    in.quantsDeclared = true;
}

void McPherson_Delete(void *model)
{
    if (model == nullptr)
        return;
    Instance *in = &instanceOf(static_cast<tSuspMBSModel *>(model));
    const int axle = in->m.SuspNo / 2;
    if (in->quantsDeclared && axle >= 0 && axle < kMaxAxles) {
        if (placeholder[axle] == nullptr)
            placeholder[axle] = std::make_unique<Instance>();
        placeholder[axle]->m.SuspNo = in->m.SuspNo;
        declQuants(placeholder[axle]->m);
    }
    freeRecord(&in->m);
    delete in;
}

// Of the framework's animation type: publishing gives no result to pass on.
void McPherson_CreateAnimMsg(void *model, int, int)
{
    unsigned char msg[kAnimMsgSize];
    animMessage(static_cast<const tSuspMBSModel *>(model), msg);
    SimCore_Anim_PublishMsg(40, msg, (int)sizeof msg);
}

int KnC_Register_McPherson(void)
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 0;
    d.Std.New = reinterpret_cast<tModelOp>(McPherson_New);
    d.Std.Calc = reinterpret_cast<tModelOp>(McPherson_Calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(McPherson_Delete);
    d.Std.CreateAnimMsg = reinterpret_cast<tModelOp>(McPherson_CreateAnimMsg);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC, ThisKind, &d);
}

} // extern "C"
