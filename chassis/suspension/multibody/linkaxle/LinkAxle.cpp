// LinkAxle.cpp — the link-axle frame's creation in its order, its deletion, the generalised carrier
// mass, the quantities, the animation message and the readers and printers the kinds share. The
// cycle, the substep, the static solutions and the maps are in LinkAxle_Step.cpp.
#include "LinkAxle.h"

#include "AxleAnim.h"
#include "Bushing.h"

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vq::vec3;
using namespace vq::axleanim;

namespace vq::linkaxle {

namespace {

constexpr double kDeg = 0.017453292;
// The heaviest body an axle's link may have: beyond, the lighter bodies' accelerations drown in its
// equations and the maps find no closure. Past the largest inertia a link has, a warning.
constexpr double kMostMass = 1e4;    // kg
constexpr double kMostInertia = 1e4; // kg m^2
// The static camber and toe a wheel can stand at (deg, and minutes of arc): tilted further, the car
// finds no equilibrium on it; turned further, it stands across the car's path.
constexpr double kMostCamber = 60, kMostToe = 5400;
constexpr int kMaxAxles = 13; // module index / 2: the car's 0..3, the trailers' 5..7 and 10..12
constexpr int kMaxKinds = 8;  // every kind on the frame

// Homes of an axle's quantities while it has no instance, per kind.
struct Placeholders {
    const char *kind = nullptr;
    std::unique_ptr<LinkAxle> axle[kMaxAxles];
};
Placeholders placeholders[kMaxKinds];

std::unique_ptr<LinkAxle> *placeholderFor(const char *kind, int axle)
{
    if (axle < 0 || axle >= kMaxAxles)
        return nullptr;
    for (Placeholders &p : placeholders) {
        if (p.kind == nullptr)
            p.kind = kind;
        if (strcmp(p.kind, kind) == 0)
            return &p.axle[axle];
    }
    return nullptr;
}

// The rotation Rz(toe) Rx(camber) of the wheel in the carrier.
void wheelInCarrier(double toe, double camber, double R[3][3])
{
    const double ct = std::cos(toe), st = std::sin(toe), cc = std::cos(camber), sc = std::sin(camber);
    const double M[3][3] = {{ct, -st * cc, st * sc}, {st, ct * cc, -ct * sc}, {0, sc, cc}};
    memcpy(R, M, sizeof M);
}

// The note the failures of an axle's closure and equations add for the file's bushing stiffnesses of
// 0: such a bushing holds nothing along its axis, and where the kind's links do not hold that
// direction either the axle has no closure there. Empty when there are none.
std::string zeroStiffnessNote(tInfos *inf)
{
    std::string keys;
    int n = 0;
    char **all = InfoListKeys(inf, "", 3);
    for (char **k = all; k != nullptr && *k != nullptr; ++k) {
        const size_t len = strlen(*k);
        if (len < 6 || strstr(*k, ".Bush") == nullptr || strncmp(*k + len - 4, ".c_", 3) != 0)
            continue;
        if (iGetDblOpt(inf, *k, -1) != 0)
            continue;
        if (n++ < 4)
            keys += std::string(keys.empty() ? "" : ", ") + "'" + *k + "'";
    }
    InfoFreeTxt(all);
    if (n == 0)
        return "";
    return "; a stiffness of 0 leaves a bushing free along its axis: " + keys + (n > 4 ? " and more" : "");
}

} // namespace

void midPoint(const double a[3], const double b[3], double out[3])
{
    for (int k = 0; k < 3; k++)
        out[k] = 0.5 * (a[k] + b[k]);
}

void setPoint(tBdyPoint &p, const double at[3], const double from[3], const double (*R)[3])
{
    sub(at, from, p.xtof);
    p.TrBdy2Vhcl = R;
}

void vehiclePoint(tBdyPoint &p, const double at[3], const double (*R)[3])
{
    copy3(p.xtof, at);
    copy3(p.t, at);
    p.TrBdy2Vhcl = R;
}

int registerKind(const char *name, void *(*create)(tInfos *, tSuspKnC_CfgIF *, const char *, const char *),
                 int (*calc)(void *, tSuspKnCIF *, tSuspKnCIF *, double), void (*del)(void *),
                 void (*anim)(void *, int, int))
{
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 0;
    d.Std.New = reinterpret_cast<tModelOp>(create);
    d.Std.Calc = reinterpret_cast<tModelOp>(calc);
    d.Std.Delete = reinterpret_cast<tModelOp>(del);
    d.Std.CreateAnimMsg = reinterpret_cast<tModelOp>(anim);
    d.Std.ParamsChanged = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_SuspKnC, name, &d);
}

// A map's node count: the middle node and one on each side at least, else the step is undefined.
bool LinkAxle::nodeCount(const char *key, int n) const
{
    // An even count leaves a map's last node unfilled; a huge one holds the start for good.
    if (n >= 3 && n % 2 == 1 && n <= kMaxNodes)
        return true;
    LogErrF(EC_Init, "%s: '%s' = %d must be odd and >= 3, at most %d (file '%s')", kind.name, key, n, kMaxNodes,
            file.c_str());
    return false;
}

bool LinkAxle::readSteerKeys(tInfos *inf)
{
    ax.nSteps_qSteer = iGetIntOpt(inf, "Cfg.nSteps_qSteer", 17);
    ax.qSteer_max = iGetDblOpt(inf, "Cfg.qSteer_max", 0.08);
    return !ax.Steered ||
           (nodeCount("Cfg.nSteps_qSteer", ax.nSteps_qSteer) && mapRange("Cfg.qSteer_max", ax.qSteer_max, 1));
}

bool LinkAxle::mapRange(const char *key, double v, double most) const
{
    // A range of a kilometre of wheel travel or a meganewton of load is no axle's: its map nodes
    // would leave every closure behind (or run into numbers no longer finite).
    if (v > 0 && v <= most)
        return true;
    LogErrF(EC_Init, "%s: '%s' = %g must be positive, at most %g (file '%s')", kind.name, key, v, most, file.c_str());
    return false;
}

bool LinkAxle::readPos(tInfos *inf, const char *key, double out[3])
{
    double *v = iGetFixedTable2(inf, key, 1, 3);
    if (v == nullptr)
        return false;
    copy3(out, v);
    free(v);
    return vq::bushing::pointNearCar(key, out, iGetFilename(inf));
}

bool LinkAxle::readRates(tInfos *inf, const char *key, double out[3], int needed, bool zOnly)
{
    double *v = iGetFixedTable2(inf, key, 1, 3);
    if (v == nullptr)
        return false;
    copy3(out, v);
    free(v);
    // A negative stiffness or damping feeds the motion it should hold or take energy from; the
    // component the kind needs holds a joint that nothing else holds. Where only z acts, x and y
    // are read and left alone.
    bool ok = needed < 0 || out[needed] > 0;
    for (int k = zOnly ? 2 : 0; k < 3; k++)
        ok = ok && out[k] >= 0;
    if (!ok)
        LogErrF(EC_Init, "'%s' = %g %g %g must %s, file '%s'", key, out[0], out[1], out[2],
                zOnly         ? (needed == 2 ? "have a positive z (x and y have no effect)"
                                             : "have no negative z (x and y have no effect)")
                : needed < 0  ? "not be negative"
                : needed == 2 ? "not be negative, its z positive"
                : needed == 1 ? "not be negative, its y positive"
                              : "not be negative, its x positive",
                iGetFilename(inf));
    return ok;
}

bool LinkAxle::readBody(tInfos *inf, const char *name, tBdy &b, bool moving)
{
    const char *file = iGetFilename(inf);
    const std::string inertia = std::string(name) + ".I";
    // The body reader's own message names the key alone: its file is said here. (A table holding
    // a value that is no finite number is none.)
    if (iEntryExists(inf, inertia.c_str())) {
        int n = 0;
        double *v = InfoGetTable(inf, inertia.c_str(), 1, &n);
        const bool read = v != nullptr;
        free(v);
        if (!read || (n != 3 && n != 6)) {
            const char *text = iGetStrOpt(inf, inertia.c_str(), "");
            LogErrF(EC_Init, "'%s' = %s must be 3 or 6 finite numbers (Ixx Iyy Izz [Iyz Ixz Ixy]), file '%s'",
                    inertia.c_str(), text != nullptr ? text : "", file);
            return false;
        }
    }
    if (iGetBdyWoP(inf, name, &b) != 0)
        return false;
    // A moving body without mass leaves the axle's equations without an acceleration to give; a
    // negative one accelerates against its load. A body only counted for the carrier's mass may be
    // massless.
    const bool massOk = (moving ? b.mass > 0 : b.mass >= 0) && b.mass <= kMostMass;
    if (!massOk) {
        LogErrF(EC_Init, "'%s.mass' = %g must be %s, at most %g kg, file '%s'", name, b.mass,
                moving ? "positive" : "0 or more", kMostMass, file);
        return false;
    }
    // An inertia of 0 leaves the body's turning to its joints and its mass, as the equations take it;
    // a negative one turns against its torque.
    bool inertiaOk = true, pastAnyCar = false;
    for (int k = 0; k < 3; k++) {
        inertiaOk = inertiaOk && b.I[k][k] >= 0 && std::isfinite(b.I[k][k]);
        pastAnyCar = pastAnyCar || b.I[k][k] > kMostInertia;
    }
    if (!inertiaOk) {
        LogErrF(EC_Init, "'%s.I' = %g %g %g must be 0 or more, file '%s'", name, b.I[0][0], b.I[1][1], b.I[2][2], file);
        return false;
    }
    if (pastAnyCar)
        LogWarnF(EC_Init,
                 "'%s.I' = %g %g %g: a moment of inertia past %g kg m^2, more than any car's axle link has, "
                 "file '%s'",
                 name, b.I[0][0], b.I[1][1], b.I[2][2], kMostInertia, file);
    return true;
}

bool LinkAxle::readBarHalves(tInfos *inf, const char *name, tBdy &left, tBdy &right)
{
    // One bar is read; each half turns about its own bearing with half its mass, inertia and weight
    // (a bar borne on a moving body carries its weight there).
    tBdy bar;
    if (!readBody(inf, name, bar))
        return false;
    Bdy_Copy(&left, &bar);
    left.mass = 0.5 * bar.mass;
    left.weight = 0.5 * bar.weight;
    for (int k = 0; k < 3; k++)
        left.I[k][k] = 0.5 * bar.I[k][k];
    Bdy_Copy(&right, &left);
    return true;
}

bool LinkAxle::readForcePoints(tInfos *inf)
{
    ax.SpringFrcOnWC = iGetIntOpt(inf, "Vehicle.SpringFrcOnWC", 0);
    ax.DamperFrcOnWC = iGetIntOpt(inf, "Vehicle.DamperFrcOnWC", 0);
    bool ok = true;
    for (int s = 0; s < 2; s++) {
        tSide &d = ax.S[s];
        const std::string x = s == 0 ? "L" : "R";
        ok = readPos(inf, ("SpringFrc" + x + "_Upp.pos").c_str(), d.SpringUpp) && ok;
        ok = readPos(inf, ("SpringFrc" + x + "_Low.pos").c_str(), d.SpringLow) && ok;
        ok = readPos(inf, ("DamperFrc" + x + "_Upp.pos").c_str(), d.DamperUpp) && ok;
        ok = readPos(inf, ("DamperFrc" + x + "_Low.pos").c_str(), d.DamperLow) && ok;
        ok = ok && elementApart(inf, "SpringFrc", x.c_str(), d.SpringUpp, d.SpringLow) &&
             elementApart(inf, "DamperFrc", x.c_str(), d.DamperUpp, d.DamperLow);
    }
    return ok;
}

bool LinkAxle::elementApart(tInfos *inf, const char *part, const char *side, const double upp[3], const double low[3])
{
    // A spring or damper between one point has no direction: the start's iteration would only fail
    // after its count.
    double diff[3];
    sub(upp, low, diff);
    if (norm(diff) > 1e-9)
        return true;
    LogErrF(EC_Init, "'%s%s_Upp.pos' and '%s%s_Low.pos' are one point, file '%s'", part, side, part, side,
            iGetFilename(inf));
    return false;
}

bool LinkAxle::linkApart(tInfos *inf, const std::string &ka, const double a[3], const std::string &kb,
                         const double b[3], const char *what)
{
    // A link of no length has no direction to carry its force along: the closure has a zero row.
    double d[3];
    sub(a, b, d);
    if (norm(d) > 1e-9)
        return true;
    LogErrF(EC_Init, "'%s' and '%s' are one point: %s of no length, file '%s'", ka.c_str(), kb.c_str(), what,
            iGetFilename(inf));
    return false;
}

bool LinkAxle::copyWheels()
{
    const tBdy *wheel[2] = {cfg->WheelBdy, cfg->WheelBdyOpp}, *twin[2] = {cfg->TwinWheelBdy, cfg->TwinWheelBdyOpp};
    for (int s = 0; s < 2; s++) {
        if (wheel[s] == nullptr) {
            LogErrF(EC_Init, "%s: No wheel body of suspension module %d", kind.name, ax.SuspNo + s);
            return false;
        }
        tBdy &w = ax.S[s].Wheel;
        Bdy_Copy(&w, wheel[s]);
        if (twin[s] != nullptr && twin[s]->mass != 0)
            Bdy_Add(&w, twin[s]);
        for (int k = 0; k < 3; k++)
            w.pos[k] += ax.RefPointInputSystem[k];
    }
    return true;
}

bool LinkAxle::readStaticAngles(tInfos *inf, int side, const char *carrier)
{
    // The left angles are negated: one value gives both sides mirror-symmetric camber and toe.
    const double sign = side == 0 ? -1 : 1;
    const std::string c = carrier, camberKey = c + ".StaticCamber", toeKey = c + ".StaticToe";
    const double camber = iGetDblOpt(inf, camberKey.c_str(), 0), toe = iGetDblOpt(inf, toeKey.c_str(), 0);
    ax.S[side].Whl.StaticCamber = sign * camber * kDeg;
    ax.S[side].Whl.StaticToe = sign * toe * kDeg / 60;
    // A wheel tilted or turned further stands on its sidewall or across the car's path: the car's
    // equilibrium has no solution.
    const struct {
        const std::string &key;
        double v, most;
        const char *unit;
    } angles[] = {{camberKey, camber, kMostCamber, "deg"}, {toeKey, toe, kMostToe, "minutes of arc"}};
    for (const auto &a : angles)
        if (!(std::fabs(a.v) <= a.most)) {
            LogErrF(EC_Init, "'%s' = %g must be from %g to %g %s, file '%s'", a.key.c_str(), a.v, -a.most, a.most,
                    a.unit, iGetFilename(inf));
            return false;
        }
    return true;
}

void LinkAxle::frameGeometry(int side, const double carrierPos[3], const double (*carrierR)[3], const double wishPos[3],
                             const double (*wishR)[3])
{
    setIdentity(ax.VhclTrBdy2Vhcl);
    tSide &d = ax.S[side];
    wheelInCarrier(d.Whl.StaticToe, d.Whl.StaticCamber, d.Whl.TrW2C);
    setIdentity(d.Whl.TrBdy2Vhcl);
    copy3(d.Whl.t, d.Wheel.pos);
    d.Plung.tz0 = d.Wheel.pos[2] - d.Plung.NomRadius;
    const double rim[3] = {0, 0, -d.Plung.RimRadius}, origin[3] = {0, 0, 0};
    copy3(d.Wheel2Plung.xtof, rim);
    d.Wheel2Plung.TrBdy2Vhcl = d.Whl.TrBdy2Vhcl;
    d.SpringTop = &d.Vhcl2Spring;
    d.DamperTop = &d.Vhcl2Damper;
    for (tBdyPoint *p : {&d.Vhcl2Spring, &d.Vhcl2Damper}) {
        setPoint(*p, p == &d.Vhcl2Spring ? d.SpringUpp : d.DamperUpp, origin, ax.VhclTrBdy2Vhcl);
        copy3(p->t, p->xtof); // the vehicle's points never move
    }
    setPoint(d.Carrier2Spring, d.SpringLow, carrierPos, carrierR);
    setPoint(d.Carrier2Damper, d.DamperLow, carrierPos, carrierR);
    setPoint(d.WshLow2Spring, d.SpringLow, wishPos, wishR);
    setPoint(d.WshLow2Damper, d.DamperLow, wishPos, wishR);
}

void LinkAxle::addBushing(tBushing *b, const tBdyPoint *p1, const tBdyPoint *p2)
{
    if (nBushings < MaxBushings)
        bushings[nBushings++] = {b, p1, p2};
}

void LinkAxle::logVec(const char *label, const double v[3])
{
    Log("%-17s %12g %12g %12g m\n", label, v[0], v[1], v[2]);
}

void LinkAxle::logLine(const char *label, const double v[3], const char *unit)
{
    Log("%s %12g %12g %12g [%s]\n", label, v[0], v[1], v[2], unit);
}

void LinkAxle::logTires() const
{
    Log("\n---- Tire l0/tz0: ------------------------------\n");
    Log("TireL l0:       %12g\n", ax.S[0].Plung.l0);
    Log("TireR l0:       %12g\n", ax.S[1].Plung.l0);
    Log("TireL tz0:      %12g\n", ax.S[0].Plung.tz0);
    Log("TireR tz0:      %12g\n", ax.S[1].Plung.tz0);
    Log("\n");
}

bool LinkAxle::readCommon(tInfos *inf, tSuspKnC_CfgIF *c)
{
    const char *mode = iGetStrOpt(inf, "CalcMode", "Dyn");
    ax.CalcMode = strcmp(mode, "Map") == 0 ? CalcMode_Map : strcmp(mode, "Stat") == 0 ? CalcMode_Stat : CalcMode_Dyn;
    ax.UseLEIF = strcmp(iGetStrOpt(inf, "Integrator", "LEIF"), "LEIF") == 0;
    ax.dano = kind.leifWeight > 0 ? kind.leifWeight : iGetDblOpt(inf, "dano", 0.6);
    // Below 0.5 the implicit steps feed the axle's fast motions, far above 1 their matrix loses the
    // masses: where the steps then run away, the weight is named first.
    danoNote.clear();
    if (ax.UseLEIF && kind.leifWeight <= 0 && !(ax.dano >= 0.5 && ax.dano <= 1)) {
        char note[200];
        snprintf(note, sizeof note, "'dano' = %g weights its implicit steps outside 0.5 to 1, where they hold; else ",
                 ax.dano);
        danoNote = note;
    }
    if (ax.UseLEIF) {
        // No substep would leave the axle where it is and its output the map's alone; a thousand
        // million would hold the start.
        if (!vq::mbaxle::readFixedRate(inf, kind.name, defaultOSRate(), ax.OSR.OSRate))
            return false;
    } else {
        DynOSRate_New(inf, "", &ax.OSR, 1, ax.n, 3);
    }
    memset(ax.RefPointInputSystem, 0, sizeof ax.RefPointInputSystem);
    if (iEntryHasValue(inf, "RefPointInputSystem") && !readPos(inf, "RefPointInputSystem", ax.RefPointInputSystem))
        return false;
    ax.nSteps_qComp = iGetIntOpt(inf, "Cfg.nSteps_qComp", 17);
    ax.nSteps_qCompC = iGetIntOpt(inf, "Cfg.nSteps_qCompC", 7);
    ax.nSteps_Frc = iGetIntOpt(inf, "Cfg.nSteps_Frc", 11);
    ax.qComp_max = iGetDblOpt(inf, "Cfg.qComp_max", 0.1);
    c->qComp_max = ax.qComp_max; // the car refuses a rest beyond
    // The compliance maps' travel spans no more than the kinematics maps': beyond, an axle's links
    // may have no closure at all.
    ax.qCompC_max = iGetDblOpt(inf, "Cfg.qCompC_max", ax.qComp_max);
    ax.Frc_max = iGetDblOpt(inf, "Cfg.Frc_max", 7000);
    ax.Trq_max = iGetDblOpt(inf, "Cfg.Trq_max", 2000);
    ax.Steered = kind.steered;
    bool nodes = mapRange("Cfg.qComp_max", ax.qComp_max, 1) && mapRange("Cfg.qCompC_max", ax.qCompC_max, 1) &&
                 mapRange("Cfg.Frc_max", ax.Frc_max, 1e6) && mapRange("Cfg.Trq_max", ax.Trq_max, 1e6);
    nodes = (!kind.steered || readSteerKeys(inf)) && nodes;
    nodes = nodeCount("Cfg.nSteps_qComp", ax.nSteps_qComp) && nodes;
    nodes = nodeCount("Cfg.nSteps_qCompC", ax.nSteps_qCompC) && nodes;
    nodes = nodeCount("Cfg.nSteps_Frc", ax.nSteps_Frc) && nodes;
    if (!nodes)
        return false;
    tInfos *tire[2] = {c->TirePrm, c->TirePrmOpp};
    for (int s = 0; s < 2; s++) {
        if (tire[s] == nullptr) {
            LogErrF(EC_Init, "%s: No tire data for the plunger of suspension module %d", kind.name, ax.SuspNo + s);
            return false;
        }
        if (Plunger_GetTireParam(&ax.S[s].Plung, tire[s]) < 0)
            return false;
    }
    return true;
}

void LinkAxle::massCheck(const tSuspKnC_CfgIF *c, bool print) const
{
    for (int s = 0; s < 2; s++) {
        const CarrierMass cm = carrierMass(s);
        const tSide &d = ax.S[s];
        tBdy gen;
        Bdy_Copy(&gen, cm.carrier);
        for (const tBdy *b : cm.full)
            if (b != nullptr)
                Bdy_Add(&gen, b);
        for (int i = 0; i < cm.nShare; i++) {
            const MassShare &sh = cm.share[i];
            double u[3];
            sub(sh.vehicleJoint, sh.carrierJoint, u);
            const double l = norm(u);
            // The sine of the ratio is the argument, not its arcsine.
            Bdy_AddRed(&gen, sh.body, Calc_MassDistribFacForAngle(std::sin(l == 0 ? 0.0 : u[2] / l)));
        }
        double arm[3];
        sub(cm.wishVehicle, cm.wishJoint, arm);
        const double armLen = norm(arm);
        const struct {
            const tBdy *b;
            const double *upp, *low;
        } lines[2] = {{cm.damper, d.DamperUpp, d.DamperLow}, {cm.spring, d.SpringUpp, d.SpringLow}};
        for (const auto &e : lines) {
            if (e.b == nullptr)
                continue; // a kind whose damper is one of its shares
            tBdy b;
            Bdy_Copy(&b, e.b);
            for (int k = 0; k < 3; k++)
                b.pos[k] = 0.5 * (e.upp[k] + e.low[k]);
            double off[3];
            sub(e.low, cm.wishJoint, off);
            double f = armLen == 0 ? 0.0 : 1 - norm(off) / armLen;
            f = f < 0 ? 0 : f > 1 ? 1 : f;
            Bdy_AddRed(&gen, &b, f);
        }
        double toRef[3];
        sub(cm.carrierPos, gen.pos, toRef);
        Bdy_CoMShift(&gen, toRef);
        const tBdy *wc = s == 0 ? c->WCBdy : c->WCBdyOpp;
        if (wc != nullptr &&
            (std::fabs(gen.mass - wc->mass) > 0.1 || std::fabs(gen.I[0][0] - wc->I[0][0]) > 0.01 ||
             std::fabs(gen.I[1][1] - wc->I[1][1]) > 0.01 || std::fabs(gen.I[2][2] - wc->I[2][2]) > 0.01))
            Log("%s MBS Model: Please adapt the mass/inertia of the %s wheel carrier in the vehicle to: mass=%4.2f "
                "Ixx=%4.3f Iyy=%4.3f Izz=%4.3f\n",
                kind.name, SuspMod_Str(ax.SuspNo + s), gen.mass, gen.I[0][0], gen.I[1][1], gen.I[2][2]);
        if (print)
            Log("Carrier %s GenMass: %12g kg  GenInert: %12g %12g %12g kgm^2\n", s == 0 ? "L" : "R", gen.mass,
                gen.I[0][0], gen.I[1][1], gen.I[2][2]);
    }
}

LinkAxle *LinkAxle::create(std::unique_ptr<LinkAxle> owned, tInfos *inf, tSuspKnC_CfgIF *c)
{
    LinkAxle *a = owned.get();
    tAxle &ax = a->ax;
    const char *name = a->kind.name;
    // One model serves both wheels: the framework makes it for the left module only.
    if (c->SuspNo % 2 != 0) {
        if (a->bareForRightModule()) {
            c->DoubleSided = 1;
            c->FrcFrame = 2;
            c->Use_qCompOpp = 1;
            ax.SuspNo = c->SuspNo;
            return owned.release();
        }
        LogErrF(EC_Init, "%s: Made for the left module of an axle only, not for module %d", name, c->SuspNo);
        return nullptr;
    }
    const int infoErrors = GetInfoErrorCount(), logErrors = Log_nError;
    auto fail = [&]() -> LinkAxle * {
        destroy(owned.release());
        return nullptr;
    };
    ax.SuspNo = c->SuspNo;
    ax.n = a->kind.nDOF;
    const char *file = InfoGetFilename(inf);
    a->file = file != nullptr ? file : "";
    c->DoubleSided = 1;
    c->FrcFrame = 2;
    a->cfg = c;
    a->solver.axle = a;
    a->solver.nIterationTot = 0;
    if (!a->readCommon(inf, c) || !a->readKind(inf) || GetInfoErrorCount() != infoErrors || Log_nError != logErrors)
        return fail();
    c->qSteer_max = ax.Steered ? ax.qSteer_max : 0; // the model checks say where a sweep passes it
    a->zeroKeys = zeroStiffnessNote(inf);
    a->geometry();
    if (a->makeEquations() < 0)
        return fail();

    double f = 0;
    const int spring = SuspMod_FrcSpring_Calc(ax.SuspNo, &f, 0);
    if (spring != 0) {
        if (spring > 0) {
            const char *vehicle = SimCore.VehicleInf != nullptr ? InfoGetFilename(SimCore.VehicleInf) : nullptr;
            LogErrF(EC_Init,
                    "Spring length l0 of suspension module %d must be initialized for %s model: '%s.Spring.l0', "
                    "the spring's unloaded length, in the vehicle data set '%s'",
                    ax.SuspNo, name, SuspMod_SuspPre(ax.SuspNo), vehicle != nullptr ? vehicle : "");
        } else
            LogErrF(EC_Init, "%s: No suspension module %d", name, ax.SuspNo);
        return fail();
    }

    tSuspKnCIF L, R;
    memset(&L, 0, sizeof L);
    memset(&R, 0, sizeof R);
    memset(ax.refal_x0, 0, sizeof ax.refal_x0);
    ax.refal_x0[0] = ax.S[0].Plung.tz0;
    ax.refal_x0[1] = ax.S[1].Plung.tz0;
    if (a->solveRest(&L, &R) != 0) {
        LogErrF(EC_Init,
                "Calculating %s axle start condition failed (nIter=%d): no rest offsets of its bushings and tire "
                "plungers hold its design position; see its bodies' masses and inertias ('*.mass', '*.I'), its "
                "points ('*.pos') and its bushings' stiffnesses ('*.Bush*.c_x', 'c_y', 'c_z')%s, file '%s'",
                name, a->solver.nIteration, a->zeroKeys.c_str(), a->file.c_str());
        return fail();
    }
    memset(ax.refal_x0, 0, sizeof ax.refal_x0);
    const bool print = AppStartInfo.CarTrace != 0;
    if (print)
        a->printParams();
    a->massCheck(c, print);
    if (a->makeKinMaps() < 0 || a->steerJacobians() < 0)
        return fail();
    a->setCoords(nullptr, true);
    memset(ax.refal_x0, 0, sizeof ax.refal_x0);
    for (int i = 0; i < 5; i++)
        for (int side = 0; side < 2; side++)
            if (a->getComX(i, side) < 0)
                return fail();
    if (a->clips.count > 0)
        LogWarnF(EC_Init,
                 "%s: %d of its compliance maps find no equilibrium beyond a load at some wheel travel (the axle "
                 "folds there), the first the %s; they keep the last one's values to their edge ('Cfg.Frc_max' = "
                 "%g N, 'Cfg.Trq_max' = %g Nm, 'Cfg.qCompC_max' = %g m, file '%s')",
                 name, a->clips.count, a->clips.first, ax.Frc_max, ax.Trq_max, ax.qCompC_max, a->file.c_str());
    a->setCoords(nullptr, true);
    memset(ax.refal_x0, 0, sizeof ax.refal_x0);
    if (ax.UseLEIF)
        a->jacobian();
    // Switched off, the monitor keeps its initial rate: there is nothing to search.
    if (!ax.UseLEIF && ax.CalcMode == CalcMode_Dyn && ax.OSR.Active && a->searchOSRate() < 0)
        return fail();
    if (print) {
        Log("Bench: RegulaFalsi-Calls: %d\n", a->solver.nIterationTot);
        Log("OSRate: %d\n\n", ax.OSR.OSRate);
    }
    a->cfg = nullptr;
    a->declQuants();
    vq::mbaxle::nameAxle(ax.SuspNo, a, name, a->file.c_str(), &a->peakAccel);
    return owned.release();
}

void LinkAxle::freeMaps()
{
    for (tSide &d : ax.S) {
        Sp2DDelete_f(d.KinMap);
        d.KinMap = nullptr;
        for (tLinMap2D *&map : d.ComMap) {
            LM2DDelete(map);
            map = nullptr;
        }
    }
}

void LinkAxle::destroy(LinkAxle *a)
{
    if (a == nullptr)
        return;
    vq::mbaxle::forgetAxle(a);
    if (a->quantsDeclared) {
        // The names stay in the dictionary: they point into a blank axle from now on.
        if (std::unique_ptr<LinkAxle> *home = placeholderFor(a->kind.name, a->ax.SuspNo / 2)) {
            if (*home == nullptr)
                *home = a->blank();
            (*home)->ax.SuspNo = a->ax.SuspNo;
            (*home)->declQuants();
            (*home)->quantsDeclared = false;
        }
    }
    a->freeMaps();
    for (int i = 0; i < a->nBushings; i++)
        Bushing_Delete(a->bushings[i].b);
    DynOSRate_Delete(&a->ax.OSR);
    delete a;
}

void LinkAxle::declQuants()
{
    const char *pre = SuspMod_SuspPre(ax.SuspNo);
    tDDefPrefix *p = DDefaultCreate(nullptr);
    char base[300];
    snprintf(base, sizeof base, "%s.%s.", kind.word, pre);
    DDefPrefix(p, "%s", base);
    DDefMeaning("steps of the axle model per simulation cycle (raised while it oscillates)");
    DDefInt(p, "OSRate", "", &ax.OSR.OSRate, DVA_None);
    declGroups(p, base);
    for (int s = 0; s < 2; s++) {
        DDefPrefix(p, "%s%s.", base, s == 0 ? "PlungL" : "PlungR");
        DDefMeaning("force of the tire's radial spring and damper on the wheel, along z at the contact (PlungL, "
                    "PlungR)");
        DDefDouble4(p, "Frc2Wheel", "N", &ax.S[s].Plung.Frc2Wheel, DVA_None);
    }
    if (SimCore_AddQuantsSelected(kind.name)) {
        DDefPrefix(p, "%s", base);
        for (int s = 0; s < 2; s++) {
            const std::string h = std::string(heightName()) + (s == 0 ? "L" : "R");
            DDefMeaning("height of the wheel centre over the lower link's (twist beam: the carrier's) vehicle "
                        "bushing, per side L, R");
            DDefDouble4(p, h.c_str(), "m", &ax.S[s].tz_RefWheel2WishLow, DVA_None);
        }
    }
    DDefaultDelete(p);
    quantsDeclared = true;
}

void putOrientation(unsigned char *&p, const double M[3][3])
{
    const double *m = &M[0][0];
    const double rz = std::atan2(m[3], m[0]), cz = std::cos(rz), sz = std::sin(rz);
    const double ry = std::atan2(-m[6], m[0] * cz + m[3] * sz), cy = std::cos(ry), sy = std::sin(ry);
    const double rx = std::atan2(sy * (m[1] * cz + m[4] * sz) + m[7] * cy, m[8] * cy + sy * (m[2] * cz + m[5] * sz));
    putFloat(p, rx);
    putFloat(p, ry);
    putFloat(p, rz);
}

int LinkAxle::publishAnimMessage() const
{
    unsigned char msg[1024];
    int id = 0;
    const int len = animMessage(msg, &id);
    SimCore_Anim_PublishMsg(id, msg, len);
    return 0;
}

} // namespace vq::linkaxle

using namespace vq::linkaxle;

extern "C" {

int LinkAxle_Calc(void *model, tSuspKnCIF *own, tSuspKnCIF *opp, double dt)
{
    return axleOf(model)->calc(own, opp, dt);
}

void LinkAxle_Delete(void *model)
{
    LinkAxle::destroy(axleOf(model));
}

// Of the framework's animation type: publishing gives no result to pass on.
void LinkAxle_CreateAnimMsg(void *model, int, int)
{
    axleOf(model)->publishAnimMessage();
}

} // extern "C"
