// Susp_FrcEl.cpp — the force elements of a wheel: spring, secondary spring, damper, push and pull
// buffers with their contact lengths found on the axle's kinematics, and the stabilizer pair of an
// axle; the bogie parameters of a tandem rear axle.
#include "SuspPriv.h"

#include "CarRecord.h"
#include "Log.h"
#include "ParamGet.h"
#include "TrailerRecord.h"
#include "VhclModel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vq::susp;

namespace {

// Used with a sign: -1e99 for the push buffer and +1e99 for the pull buffer, so that neither
// contact test in bufferForceAt can hold for a real length.
constexpr double kAbsent = 1e99; // contact length of a buffer that is not there

// Force of an element at displacement or rate x, before Amplify, which the callers multiply in.
// They also choose the sign of x so that the characteristic is entered in its own direction.
double charact(const tSuspFrcEl &e, double x)
{
    // A table that failed to load leaves IsMap set without a Map. The element then gives no force,
    // and the -1 left in Coeff is not taken for a stiffness.
    if (e.IsMap)
        return e.Map != nullptr ? LMEval(e.Map, x) : 0.0;
    return e.Coeff * x;
}

// The spring's force at length l: its characteristic, or the substitute spring while the start
// conditions settle the wheels.
double springForceAt(const tSuspMod *mod, double l)
{
    const tSuspFrcEl &spring = mod->Spring;
    const int no = mod->SuspNo;
    // The substitute exists for the car's wheels 0 to 7 only, so the range test must come before
    // the array access. It replaces the whole spring, Amplify included.
    if (no >= 0 && no < 8 && Car.SimPhase <= SP_PrepWhlRoad && car.StartCond.Whl[no].SubstSpringOn) {
        const tCarStartCondWhl &w = car.StartCond.Whl[no];
        return (w.SubstSpring_l0 - l) * w.SubstSpring_c;
    }
    // Pos is the free length, so a shortened spring pushes with a positive force: Pos 0.35, l 0.30
    // and Coeff 30000 give 1500 N.
    return charact(spring, spring.Pos - l) * spring.Amplify;
}

// The damper's force at length rate v (push positive); writes the push or the pull part it used.
double damperForceAt(const tSuspMod *mod, double v, double *push, double *pull)
{
    // A negative rate means shortening. Both characteristics are entered with a positive speed and
    // the sign is put back on return: at -0.1 m/s a push coefficient of 2000 gives +200 N, at +0.1
    // m/s a pull coefficient of 4000 gives -400 N. Rest counts as push.
    if (v <= 0) {
        const double f = charact(mod->Damp_Push, -v) * mod->Damp_Push.Amplify;
        if (push != nullptr)
            *push = f;
        return f;
    }
    const double f = charact(mod->Damp_Pull, v) * mod->Damp_Pull.Amplify;
    if (pull != nullptr)
        *pull = f;
    return -f;
}

// The buffers' force at buffer length l; writes the part of each buffer in contact.
double bufferForceAt(const tSuspMod *mod, double l, double *push, double *pull)
{
    // The two contacts are tested independently and their parts summed, push positive and pull
    // negative. With Buf_Push.Pos 0.05, l 0.04 and a coefficient of 1e5 the push buffer gives
    // +1000 N.
    double f = 0;
    if (l < mod->Buf_Push.Pos) {
        const double p = charact(mod->Buf_Push, mod->Buf_Push.Pos - l) * mod->Buf_Push.Amplify;
        if (push != nullptr)
            *push = p;
        f += p;
    }
    if (l > mod->Buf_Pull.Pos) {
        const double p = charact(mod->Buf_Pull, l - mod->Buf_Pull.Pos) * mod->Buf_Pull.Amplify;
        if (pull != nullptr)
            *pull = p;
        f -= p;
    }
    return f;
}

// Far past any suspension's force (N), travel (m), rate (m/s) or stiffness (N/m): a characteristic
// beyond it is no part's, and its float map would hold an infinite force.
constexpr double kCharactMost = 1e8;

// Row r of a two-column table as read, "(row r+1)" behind it.
std::string rowShown(int r, double x, double y)
{
    char text[96];
    snprintf(text, sizeof text, "%g %g (row %d)", x, y, r + 1);
    return text;
}

} // namespace

extern "C" {

// Wheels of the car are 0 to 7, those of the first trailer start at 10 and those of the second at
// 20; index 12 is trailer.pSuspMod[2]. An index outside these ranges gives null, which the callers
// below test for.
tSuspMod *SuspMod_Get(int index)
{
    // A multibody axle reaches the springs and stabilizer of its wheels by index, on a trailer too.
    if (index >= 0 && index < 8)
        return car.pSuspMod[index];
    if (index >= 10 && index < 10 + Trailer_nWheelMax)
        return trailer.pSuspMod[index - 10];
    if (index >= 20 && index < 20 + Trailer_nWheelMax)
        return trailer2.pSuspMod[index - 20];
    return nullptr;
}

// Loads one characteristic, either a single stiffness or damping number under key or a two-column
// table under the same key. Returns 0, or -1 after a failure.
int SuspMod_FrcEl_GetMap(tInfos *inf, tSuspFrcEl *elem, const char *key)
{
    const std::string k = key;
    elem->Amplify = iGetDblOpt(inf, (k + ".Amplify").c_str(), 1.0);
    // The default -1.0 marks that no single number was given and sends the reader on to the table.
    elem->Coeff = iGetDblOpt(inf, key, -1.0);
    // An element may be loaded again, so its former map is released first. Clearing the pointer
    // keeps the early returns below from leaving it dangling.
    if (elem->Map != nullptr) {
        LMDelete(elem->Map);
        elem->Map = nullptr;
    }
    elem->IsMap = 0;
    if (elem->Coeff != -1.0) {
        if (elem->Coeff < 0) {
            LogErrF(EC_Init, "Negative stiffness is set for '%s', file '%s'", key, iGetFilename(inf));
            return -1;
        }
        if (elem->Coeff > kCharactMost) {
            iLogBadValue(inf, key, nullptr, "must be at most 1e+08");
            return -1;
        }
        return 0;
    }
    elem->IsMap = 1;
    int rows = 0;
    double *t = iGetTable2(inf, key, 2, &rows);
    if (t == nullptr)
        return -1;
    // The table comes column by column: t[r] is the abscissa of row r and t[rows + r] its force.
    std::vector<float> x((size_t)rows), y((size_t)rows);
    for (int r = 0; r < rows; r++) {
        // Written as a negated "within bounds" so that a NaN, for which every comparison is false,
        // is refused as well.
        if (!(std::fabs(t[r]) <= kCharactMost && std::fabs(t[rows + r]) <= kCharactMost)) {
            iLogBadValue(inf, key, rowShown(r, t[r], t[rows + r]).c_str(),
                         "must have no value past 1e+08 in magnitude");
            free(t);
            return -1;
        }
        x[(size_t)r] = (float)t[r];
        y[(size_t)r] = (float)t[rows + r];
    }
    free(t);
    elem->Map = LMInit(x.data(), y.data(), rows, 0);
    if (elem->Map == nullptr) {
        LogErrF(EC_Init, "Can't initalize characteristic '%s', file '%s'", key, iGetFilename(inf));
        return -1;
    }
    // A falling characteristic at zero would drive the element away from rest. Only the slope at
    // 0.0 is tested; a flat one passes.
    const double slope = LMEvalDerive(elem->Map, 0.0);
    if (slope < 0) {
        LogErrF(EC_Init, "Characteristic '%s' with negative stiffness dF/-dl(0.0)=%g N/m), file '%s'", key, slope,
                iGetFilename(inf));
        LMDelete(elem->Map);
        elem->Map = nullptr;
        return -1;
    }
    return 0;
}

// Reads what needs no kinematics: spring and stabilizer. The buffers wait for
// SuspMod_FrcEl_NewPost, which has to move the axle to place them. Each read stands before "&&
// ok", so that it runs, and reports its own errors, even after an earlier one failed.
int SuspMod_FrcEl_NewPre(tInfos *inf, tSuspMod *mod, const char *prefix)
{
    const std::string P = prefix;
    bool ok = SuspMod_FrcEl_GetMap(inf, &mod->Spring, (P + ".Spring").c_str()) == 0;
    const std::string l0 = P + ".Spring.l0";
    // A missing free length is tolerated only for a spring that acts; l0Auto then records that it
    // is still to be found.
    if (iEntryExists(inf, l0.c_str()) || mod->Spring.Amplify == 0)
        ok = requiredDbl(inf, l0.c_str(), mod->Spring.Pos) && ok;
    else
        mod->Spring.l0Auto = 1;
    // Out of reach until NewPost sets the real contact lengths, so a force evaluated in between
    // finds no contact.
    mod->Buf_Push.Pos = -kAbsent;
    mod->Buf_Pull.Pos = kAbsent;
    ok = SuspMod_FrcEl_GetMap(inf, &mod->Stabi, (P + ".Stabi").c_str()) == 0 && ok;
    return ok ? 0 : -1;
}

// Finds the buffer length at which contact begins from the wheel travel given in "<key>.tz0": the
// compression q0 is iterated until the axle's kinematics show that travel, and the buffer length
// there is the result. Needs kinematics that can already be calculated and mod->Opp set.
int SuspMod_FrcEl_GetBufPos(tInfos *inf, double *result, const char *key, tSuspMod *mod)
{
    *result = 0;
    const std::string tzKey = std::string(key) + ".tz0";
    const char *text = iGetStr(inf, tzKey.c_str());
    if (text == nullptr)
        return -1;
    char *end = nullptr;
    const double tz0 = strtod(text, &end);
    // strtod leaves end at the start of the text when it found no number.
    if (end == text) {
        LogErrF(EC_Init, "%s: No contact travel in '%s', key '%s'", wheelMsg(mod->SuspNo).c_str(), text, tzKey.c_str());
        return -1;
    }
    while (*end == ' ' || *end == '\t')
        end++;
    // A word beginning with "pa" after the number compresses both wheels together; otherwise only
    // this wheel's q0 is moved.
    const bool parallel = strncmp(end, "pa", 2) == 0;
    tSuspAxle *axle = axleOf(mod);
    tSuspMod *opp = mod->Opp;
    mod->q0 = 0;
    if (parallel)
        opp->q0 = 0;
    // Newton's method on the travel: with 0.08 m wanted, 0 reached and a slope of 1 m per unit of
    // q0, the first step sets q0 to 0.08. It ends within 0.1 mm, or fails after 20 rounds.
    for (int it = 0; it < 20; it++) {
        if (Susp_KnC_Calc(axle, 0) < 0)
            return -1;
        const double d = tz0 - mod->Tot[SuspKin_tz];
        if (std::fabs(d) < 1e-4) {
            // Kept before the axle is put back, since the next calculation overwrites Tot.
            const double length = mod->Tot[SuspKin_lBuf];
            mod->q0 = opp->q0 = 0;
            if (Susp_KnC_Calc(axle, 0) < 0)
                return -1;
            *result = length;
            return 0;
        }
        const double slope = mod->dqComp[SuspKin_tz];
        // Without any change of travel over q0 there is no step to take, and the division below
        // would fail.
        if (slope == 0)
            break;
        mod->q0 += d / slope;
        if (parallel)
            opp->q0 = mod->q0;
    }
    LogErrF(EC_Init,
            "%s %s:\xA0"
            "Can't detect for tz=%g the compression %s",
            PreSuspKnC, SuspMod_Str(mod->SuspNo), tz0, tzKey.c_str());
    return -1;
}

// Second half of the loading, after NewPre and once the kinematics can be calculated, because
// SuspMod_FrcEl_GetBufPos runs them. A failed element does not stop the reading of the others.
int SuspMod_FrcEl_NewPost(tInfos *inf, tSuspMod *mod, const char *prefix)
{
    const std::string P = prefix;
    bool ok = true;
    const std::string sec = P + ".SecSpring";
    if (iEntryExists(inf, sec.c_str())) {
        ok = SuspMod_FrcEl_GetMap(inf, &mod->SecSpring, sec.c_str()) == 0 && ok;
        mod->SecSpringOn = mod->SecSpring.Amplify != 0;
    }
    const struct {
        const char *name;
        tSuspFrcEl *e;
        double absent;
    } bufs[2] = {{".Buf_Push", &mod->Buf_Push, -kAbsent}, {".Buf_Pull", &mod->Buf_Pull, kAbsent}};
    for (const auto &b : bufs) {
        const std::string key = P + b.name;
        if (iEntryExists(inf, key.c_str())) {
            ok = SuspMod_FrcEl_GetMap(inf, b.e, key.c_str()) == 0 && ok;
            ok = SuspMod_FrcEl_GetBufPos(inf, &b.e->Pos, key.c_str(), mod) == 0 && ok;
        } else {
            b.e->Pos = b.absent;
        }
    }
    ok = SuspMod_FrcEl_GetMap(inf, &mod->Damp_Push, (P + ".Damp_Push").c_str()) == 0 && ok;
    ok = SuspMod_FrcEl_GetMap(inf, &mod->Damp_Pull, (P + ".Damp_Pull").c_str()) == 0 && ok;
    // damperForceAt changes from one map to the other at zero speed, so an offset in either would
    // make the force jump there. More than 0.01 N is refused; a plain coefficient is zero at rest
    // by itself.
    if (mod->Damp_Push.Map != nullptr && mod->Damp_Pull.Map != nullptr) {
        const double push = LMEval(mod->Damp_Push.Map, 0) * mod->Damp_Push.Amplify;
        const double pull = LMEval(mod->Damp_Pull.Map, 0) * mod->Damp_Pull.Amplify;
        if (std::fabs(push) > 0.01 || std::fabs(pull) > 0.01) {
            LogErrF(EC_Init, "Damp '%s': Non zero force for zero speed (Fpush=%+8.3fN, Fpull=%+8.3fN)",
                    SuspMod_Str(mod->SuspNo), push, pull);
            ok = false;
        }
    }
    SuspMod_WhlBearing_New(inf, &mod->WhlBearing, prefix);
    return ok ? 0 : -1;
}

// Takes lengths, travel and rates from Tot and TotV, so the kinematics must be up to date before
// the call. Spring, damper and buffer totals include the external part Frc_ext.
int SuspMod_FrcEl_Calc(tSuspMod *mod, double)
{
    tSuspFrcEl &spring = mod->Spring;
    spring.Frc = springForceAt(mod, mod->Tot[SuspKin_lSpring]);
    spring.Frc_tot = spring.Frc + spring.Frc_ext;

    if (mod->SecSpringOn) {
        tSuspFrcEl &sec = mod->SecSpring;
        // The secondary spring works on the wheel travel tz itself, not on a spring length.
        sec.Frc = charact(sec, mod->Tot[SuspKin_tz]) * sec.Amplify;
        sec.Frc_tot = sec.Frc;
    }

    mod->Damp.Frc = damperForceAt(mod, mod->TotV[SuspKin_lDamp], &mod->Damp_Push.Frc, &mod->Damp_Pull.Frc);
    mod->Damp.Frc_tot = mod->Damp.Frc + mod->Damp.Frc_ext;

    mod->Buffer.Frc = bufferForceAt(mod, mod->Tot[SuspKin_lBuf], &mod->Buf_Push.Frc, &mod->Buf_Pull.Frc);
    mod->Buffer.Frc_tot = mod->Buffer.Frc + mod->Buffer.Frc_ext;
    return 0;
}

// Sets the spring length from outside and stores the force in the module, always by the spring's
// own characteristic and never by the substitute. Returns -1 without a module, 1 while the free
// length is still undetermined for an acting spring, else 0.
int SuspMod_FrcSpring_Calc(int index, double *frc, double l)
{
    tSuspMod *mod = SuspMod_Get(index);
    if (mod == nullptr)
        return -1;
    tSuspFrcEl &spring = mod->Spring;
    mod->Tot[SuspKin_lSpring] = l;
    const int missing = spring.l0Auto && spring.Amplify != 0;
    spring.Frc = charact(spring, spring.Pos - l) * spring.Amplify;
    if (frc != nullptr)
        *frc = spring.Frc;
    return missing;
}

// Unlike SuspMod_FrcSpring_Calc this changes nothing in the module, and it follows the substitute
// spring while that is on.
double SuspMod_FrcSpring_Eval(int index, double l)
{
    const tSuspMod *mod = SuspMod_Get(index);
    return mod == nullptr ? 0.0 : springForceAt(mod, l);
}

double SuspMod_FrcDamp_Eval(int index, double v)
{
    const tSuspMod *mod = SuspMod_Get(index);
    return mod == nullptr ? 0.0 : damperForceAt(mod, v, nullptr, nullptr);
}

// Damping seen at the wheel travel, in N per m/s. The lever enters twice, once turning travel
// speed into damper speed and once turning damper force back. Coefficients of 2000 push and 4000
// pull give 100 N and -200 N at 0.05 m/s, a slope of 3000; a lever of 0.5 leaves 750.
double SuspMod_DampRateOnTravel(const tSuspMod *mod)
{
    if (mod == nullptr)
        return 0;
    const double v = 0.05; // m/s: the slope about rest, both ways alike
    const double slope = (damperForceAt(mod, -v, nullptr, nullptr) - damperForceAt(mod, v, nullptr, nullptr)) / (2 * v);
    const double lever = mod->dqComp[SuspKin_lDamp];
    return std::fabs(slope) * lever * lever;
}

// Smallest body mass that the dampers of n wheels allow at step h. An explicit step on a damped
// mass stays stable while rate * h is below 2 * mass, hence 0.5 * h * sum: four wheels of 3000 at
// 0.001 s need 6 kg.
double SuspMod_LeastSprungMass(tSuspMod *const *mods, int n, double h, double *rate)
{
    if (rate != nullptr)
        *rate = 0;
    double sum = 0;
    for (int i = 0; i < n; i++) {
        const tSuspMod *m = mods[i];
        const double r = SuspMod_DampRateOnTravel(m);
        // A wheel whose own mass already breaks that limit makes a bound on the body meaningless,
        // so the answer is 0 and *rate stays 0.
        if (m != nullptr && r * h >= 2 * (m->WheelBdy.mass + m->WCBdy.mass))
            return 0;
        sum += r;
    }
    if (rate != nullptr)
        *rate = sum;
    return h > 0 ? 0.5 * h * sum : 0;
}

double SuspMod_FrcBuf_Eval(int index, double l)
{
    const tSuspMod *mod = SuspMod_Get(index);
    return mod == nullptr ? 0.0 : bufferForceAt(mod, l, nullptr, nullptr);
}

double SuspMod_DampRate(int index)
{
    const tSuspMod *mod = SuspMod_Get(index);
    return mod == nullptr ? 0.0 : mod->TotV[SuspKin_lDamp];
}

// The module at index is taken as the left one and its Opp as the right.
int Susp_FrcStabi_Calc(int index, double *frcL, double *frcR, double lStabiL, double lStabiR)
{
    tSuspMod *L = SuspMod_Get(index);
    if (L == nullptr)
        return -1;
    tSuspMod *R = L->Opp;
    L->Tot[SuspKin_lStabi] = lStabiL;
    R->Tot[SuspKin_lStabi] = lStabiR;
    // The lengths enter with opposite signs, so equal lengths on equal coefficients cancel and
    // only roll loads the bar. With 10000 N/m, -0.01 left and 0.01 right, each part is 100 N: the
    // left wheel gets +200 N, the right -200 N.
    const double fl = charact(L->Stabi, -lStabiL) * L->Stabi.Amplify;
    const double fr = charact(R->Stabi, lStabiR) * R->Stabi.Amplify;
    L->Stabi.Frc = fl + fr;
    R->Stabi.Frc = -(fl + fr);
    if (frcL != nullptr)
        *frcL = L->Stabi.Frc;
    if (frcR != nullptr)
        *frcR = R->Stabi.Frc;
    return 0;
}

int Susp_Bogie_New(tInfos *inf)
{
    if (Vehicle_nAxle == 0)
        return 0;
    tSuspBogie &b = car.pAxle[2]->Bogie;
    b.Active = iGetIntOpt(inf, "AxleR2.Bogie.Active", 0);
    // The key is in degrees, the field in radians: 30 becomes about 0.524.
    b.roty_max = iGetDblOpt(inf, "AxleR2.Bogie.roty_max", 30) * 0.017453292;
    b.Iyy = iGetDblOpt(inf, "AxleR2.Bogie.Iyy", 400);
    b.Damp = iGetDblOpt(inf, "AxleR2.Bogie.Damp", 100);
    const double ratio = iGetDblOpt(inf, "AxleR2.Bogie.LenRatio", 0.5);
    // Distance in x between the wheel centres of modules 2 and 4, split by LenRatio: 1.3 m at 0.6
    // gives Len1 0.78 and Len2 0.52. Both modules must have their CfgIF filled before this call.
    const double dx = car.pSuspMod[2]->CfgIF.WCBdy_D.pos[0] - car.pSuspMod[4]->CfgIF.WCBdy_D.pos[0];
    b.Len1 = ratio * dx;
    b.Len2 = (1 - ratio) * dx;
    if (b.Active && !(b.Iyy > 0)) { // the beam's acceleration divides by it
        LogErrF(EC_Init, "Bogie: Pitch inertia must be positive, key 'AxleR2.Bogie.Iyy' (%g)", b.Iyy);
        return -1;
    }
    return 0;
}

// Frees the maps only, not the module. Each pointer is cleared, so a second call finds nothing to
// free.
void SuspMod_FrcEl_Delete(tSuspMod *mod)
{
    for (tSuspFrcEl *e : {&mod->Spring, &mod->SecSpring, &mod->Damp, &mod->Damp_Pull, &mod->Damp_Push, &mod->Buffer,
                          &mod->Buf_Pull, &mod->Buf_Push, &mod->Stabi})
        if (e->Map != nullptr) {
            LMDelete(e->Map);
            e->Map = nullptr;
        }
}

} // extern "C"
