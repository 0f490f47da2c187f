// GearBoxAuto.cpp — the stepped automatic gearboxes: "Automatic", the stepped gearbox with a park
// lock behind the separate converter clutch, and "Auto_Conv", the same with its own torque
// converter in front of the gears (pump speed integrated here, turbine tied to the gear ratio,
// converter state reported as the gearbox's clutch).
#include "ConverterPriv.h"
#include "GearBoxManual.h"
#include "ParkLock.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// Used alone for "Automatic" and embedded by value in AutoConv, so that both kinds share creation,
// configuration and release of the stepped base and the park lock.
struct Automatic {
    tGearBox_Manual base;
    tParkLock *parkLock;
};

// Adds the converter to the shared base. Pump and turbine speeds and angles are kept in
// IF->ClutchOut between calls, so conv_Calc depends on getting the same IF record every sub-step.
struct AutoConv {
    Automatic a;
    pt::Converter cv;
};

const char *const kAutoName = "PowerTrain.GearBox Automatic";
const char *const kConvName = "PowerTrain.GearBox Auto_Conv";
const char *const kAutoGroup = "GearBox-Automatic";
const char *const kConvGroup = "GearBox-Auto_Conv";
const char *const kAutoPrefix = "PT.GearBox.Auto.";
const char *const kConvPrefix = "PT.GearBox.Auto_Conv.";

pt::Converter placeholderConv; // the converter quantities' home while no instance exists

// Frees what *a owns but not *a itself, because in AutoConv it is a member; auto_New and
// auto_Delete therefore delete the object themselves.
void releaseAuto(Automatic *a)
{
    GearShift_Delete(a->base.GearShift);
    ParkLock_Delete(a->parkLock);
}

// The stepped base with its park lock; false after an error.
bool newAutomatic(Automatic &a, pt::KindParams &p, const char *name)
{
    // On false the base may be partly built and parkLock is still null; the caller has to release
    // it in either case.
    if (!pt::steppedNew(a.base, p, name))
        return false;
    a.parkLock = ParkLock_New(p.inf, p.prefix.c_str(), name);
    return a.parkLock != nullptr;
}

void autoCfg(const Automatic &a, tPTGearBox_CfgIF &cfg)
{
    pt::steppedCfg(a.base, cfg);
    // Replaces the gearbox kind after steppedCfg has filled the record. The clutch kind is left to
    // conv_New, since "Automatic" has no clutch of its own.
    cfg.GBKind = PTGBKind_AutoWithManual;
}

// The kind of the clutch in front: the clutch's own parameters (its file, when it has one) name it.
bool clutchIsConverter(tInfos *inf)
{
    // The clutch is looked up in the vehicle's parameters, as inf may be the gearbox's own set;
    // inf serves only when no vehicle handle is set.
    tInfos *vehicle = SimCore.VehicleInf != nullptr ? SimCore.VehicleInf : inf;
    tInfos *own = SimCore_GetParamHandle(vehicle, "PowerTrain.Clutch");
    if (own == nullptr)
        return false;
    int version = 0;
    // When the handle is the vehicle's, the kind comes from the clutch's key there; otherwise it
    // comes from the identification of the clutch's own file. A kind that cannot be read makes the
    // result false.
    const char *kind = own == vehicle
                           ? SimCore_ParseKindKey(own, "PowerTrain.Clutch", nullptr, 0, 1, &version)
                           : SimCore_ParseExtFileIdent(own, Model_Class2Str(ModelClass_PTClutch), 0, 1, &version);
    bool ok = kind != nullptr;
    if (ok && strcmp(kind, "Converter") != 0) {
        LogErrF(EC_Init, "%s: With Automatic-GearBox, the Clutch 'Converter' must be taken", kAutoName);
        ok = false;
    }
    // Only a separate handle is given back, and only after kind has been compared. The vehicle's
    // handle stays in use elsewhere and must not be deleted here.
    if (own != vehicle)
        InfoDelete(own);
    return ok;
}

void *auto_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    // Both checks come before the allocation, so a refusal leaves nothing to free.
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey) || !clutchIsConverter(inf))
        return nullptr;
    auto *a = new (std::nothrow) Automatic{};
    if (a == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("GearBox", suffix));
    if (!newAutomatic(*a, p, kAutoName) || !p.ok()) {
        releaseAuto(a);
        delete a;
        return nullptr;
    }
    autoCfg(*a, *cfg);
    return a;
}

int auto_Calc(Automatic *a, tPTGearBox_IF *IF, double dt)
{
    pt::steppedCalc(a->base, *IF, dt);
    // The park lock acts on the output shaft: its torque is added after the gears and is not
    // scaled by ratio or efficiency.
    IF->Trq_out += ParkLock_Calc(a->parkLock, IF);
    return 0;
}

void auto_Delete(Automatic *a)
{
    if (a == nullptr)
        return;
    // Comes before the release, as the declared quantities refer to the instance.
    pt::steppedFree(a->base, kAutoGroup, kAutoPrefix);
    releaseAuto(a);
    delete a;
}

void auto_DeclQuants(Automatic *a)
{
    if (a != nullptr)
        pt::steppedDeclQuants(a->base, kAutoGroup, kAutoPrefix);
}

int auto_ModelCheck(Automatic *a, tInfos *)
{
    return pt::steppedModelCheck(a->base, "Automatic");
}

int auto_PreSimSetup(Automatic *a, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    return pt::steppedPreSimSetup(a->base, *pre, *IF, 1);
}

// Auto_Conv

void declConv(pt::Converter &cv)
{
    if (!SimCore_AddQuantsSelected(kConvGroup))
        return;
    // Gives the names a level of their own below the gearbox's, for example
    // "PT.GearBox.Auto_Conv.Conv.mue".
    tDDefPrefix *p = DDefaultCreate("%sConv.", kConvPrefix);
    DDefMeaning("capacity factor of the torque converter");
    DDefDouble4(p, "k_E", "Nms^2", &cv.k_E, DVA_None);
    DDefMeaning("torque ratio of the torque converter (output per input)");
    DDefDouble4(p, "mue", "", &cv.mue, DVA_None);
    DDefMeaning("speed ratio of the torque converter (output per input)");
    DDefDouble4(p, "w_ratio", "", &cv.w_ratio, DVA_None);
    DDefMeaning("input torque of the torque converter");
    DDefDouble4(p, "Trq_in", "Nm", &cv.Trq_in, DVA_None);
    DDefMeaning("output torque of the torque converter");
    DDefDouble4(p, "Trq_out", "Nm", &cv.Trq_out, DVA_None);
    DDefMeaning("torque of the torque converter's lock-up damper spring");
    DDefDouble4(p, "Trq_Spring", "Nm", &cv.Trq_Spring, DVA_None);
    DDefaultDelete(p);
}

// Works at any stage of conv_New: AutoConv{} zeroes the converter, so it can be released before
// converterRead has run.
void releaseConv(AutoConv *c)
{
    releaseAuto(&c->a);
    pt::converterFree(c->cv);
    delete c;
}

void *conv_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    auto *c = new (std::nothrow) AutoConv{};
    if (c == nullptr)
        return nullptr;
    const std::string prefix = pt::kindPrefix("GearBox", suffix);
    pt::KindParams p(inf, prefix);
    if (!newAutomatic(c->a, p, kConvName)) {
        releaseConv(c);
        return nullptr;
    }
    // Converter keys have their own reader below "Conv.", with its own error count; that is why p
    // and q are both asked before cfg is written.
    pt::KindParams q(inf, prefix + "Conv.");
    c->cv.I_in = q.positive("I_in", 1e-4, "GearBox converter input inertia");
    c->cv.I_out = q.positive("I_out", 1e-4, "GearBox converter output inertia");
    const std::string who = std::string(kConvName) + ": ";
    if (!pt::converterRead(q, c->cv, who.c_str()) || !p.ok() || !q.ok()) {
        releaseConv(c);
        return nullptr;
    }
    autoCfg(c->a, *cfg);
    cfg->ClKind = PTClKind_Converter;
    return c;
}

int conv_Calc(AutoConv *c, tPTGearBox_IF *IF, double dt)
{
    pt::Converter &cv = c->cv;
    tPTGearBox_ClutchOut &co = IF->ClutchOut;
    // Working copies of the pump and turbine speeds from the previous call. Both torques are
    // computed from these old speeds before either side is moved on.
    double p = co.rotv_in, t = co.rotv_out;
    const double Jp = IF->Inert_in + cv.I_in, Jt = c->a.base.I_in + cv.I_out;
    co.Trq_in = IF->Trq_in;
    pt::converterTorques(cv, p, t);
    double w = 1;
    // The lock-up works in parallel with the fluid path: Ts is added to the turbine's torque here
    // and taken from the pump's below, so it passes torque without adding any.
    const double Ts = pt::converterLockUp(cv, IF->ClutchIn.Pos, co.rot_in, co.rot_out, p, t, w);
    co.Trq_out = Ts + cv.Trq_out;

    const double ap = (IF->Trq_in - cv.Trq_in - Ts) / Jp;
    IF->Trq_SuppInert = ap * Jp;
    // The pump is advanced before the gears are worked, so the neutral branch below limits the
    // turbine against the pump's new speed.
    pt::advance(p, co.rot_in, ap, dt);
    co.rotv_in = IF->rotv_in = p;
    IF->rot_in = co.rot_in;
    // Blends the converter's ratio with the 1:1 of the lock-up. With mue = 1.8, w = 1 gives 1.8, w
    // = 0.25 gives 0.45 + 0.75 = 1.2, and w = 0 gives 1.
    co.i_TrqIn2Out = cv.mue * w + (1 - w);

    GearShift_Calc(c->a.base.GearShift, IF, dt);
    const double i = IF->i;
    // The efficiency is inverted when torque flows back from the wheels, so that losses enlarge
    // the torque needed at the output: with e = 0.9 and i = 3, -90 Nm become -300 Nm, but +90 Nm
    // become 243 Nm.
    double e = pt::steppedEta(c->a.base, IF->GearNo);
    if (co.Trq_out < 0)
        e = 1 / e;
    IF->Trq_out = co.Trq_out * i * e;
    if (i != 0) {
        // In gear the turbine has no freedom of its own: its speed follows the output shaft, and
        // its inertia counts at the output with the ratio squared. Jt = 0.1 at i = 3 adds 0.9
        // kgm^2.
        t = IF->rotv_out * i;
        IF->Inert_out = Jt * i * i + c->a.base.I_out;
    } else {
        // Neutral: the turbine turns freely under the converter's torque, up to the pump's speed
        // within a step, never past it (a small inertia flew past a fast pump and ever further
        // back); there it takes only the torque that got it there.
        double at = co.Trq_out / Jt;
        // A negative product means the step would cross the pump's speed. With p = 100, t = 90 and
        // a gain of 15 the turbine would reach 105; at is cut to 10 / dt and it ends at 100. The
        // test on dt also protects the division.
        if (dt > 0 && (t - p) * (t + at * dt - p) < 0)
            at = (p - t) / dt;
        t += at * dt;
        IF->Trq_SuppInert += at * Jt;
        IF->Inert_out = c->a.base.I_out;
    }
    co.rotv_out = t;
    IF->i_TrqIn2Out = e * i;
    // Uses the turbine speed just found, in gear or free; the lock-up compares this angle with the
    // pump's in the next call.
    co.rot_out += t * dt;
    IF->Trq_out += ParkLock_Calc(c->a.parkLock, IF);
    return 0;
}

void conv_Delete(AutoConv *c)
{
    if (c == nullptr)
        return;
    pt::steppedFree(c->a.base, kConvGroup, kConvPrefix);
    // Moves the converter's quantities off the instance while it still exists; releaseConv then
    // frees the memory they pointed to.
    declConv(placeholderConv);
    releaseConv(c);
}

void conv_DeclQuants(AutoConv *c)
{
    if (c == nullptr)
        return;
    pt::steppedDeclQuants(c->a.base, kConvGroup, kConvPrefix);
    declConv(c->cv);
}

int conv_ModelCheck(AutoConv *c, tInfos *)
{
    char extra[160];
    snprintf(extra, sizeof extra, "GearBox.Conv.I_in =       %10.7f\nGearBox.Conv.I_out =      %10.7f\n", c->cv.I_in,
             c->cv.I_out);
    return pt::steppedModelCheck(c->a.base, "Auto_Conv", extra);
}

int conv_PreSimSetup(AutoConv *c, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    pt::steppedPreSimSetup(c->a.base, *pre, *IF, 1);
    // Needs the ratio and output speed in IF, so it follows steppedPreSimSetup. The turbine always
    // starts in step with the gears; the pump does so only below a clutch position of 0.1,
    // otherwise it takes the given input speed.
    IF->ClutchOut.rotv_out = IF->i * IF->rotv_out;
    IF->ClutchOut.rotv_in = IF->rotv_in = pre->ClutchPos >= 0.1 ? pre->rotv_in : IF->i * IF->rotv_out;
    // A start with the lock-up closed (at speed) begins without preload.
    c->cv.refIn = IF->ClutchOut.rot_in;
    c->cv.refOut = IF->ClutchOut.rot_out;
    return 0;
}

// A template because the operations of the two kinds take different instance types; each keeps its
// type until kindOp wraps it. The creation functions are passed without onInstance, as no instance
// exists yet.
template <class NewF, class CalcF, class DelF, class DeclF, class McF, class PreF>
int registerAuto(const char *name, NewF n, CalcF c, DelF d, DeclF q, McF m, PreF p)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, name, 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, n), pt::kindOp(PTOp_Calc, c), pt::kindOp(PTOp_Delete, d),
                                      pt::kindOp(PTOp_DeclQuants, q), pt::kindOp(PTOp_ModelCheck, m),
                                      pt::kindOp(PTOp_PreSimSetup, p)});
}

} // namespace

extern "C" {

int GearBox_Register_Automatic(void)
{
    return registerAuto("Automatic", auto_New, pt::onInstance<auto_Calc>, pt::onInstance<auto_Delete>,
                        pt::onInstance<auto_DeclQuants>, pt::onInstance<auto_ModelCheck>,
                        pt::onInstance<auto_PreSimSetup>);
}

int GearBox_Register_Auto_Conv(void)
{
    return registerAuto("Auto_Conv", conv_New, pt::onInstance<conv_Calc>, pt::onInstance<conv_Delete>,
                        pt::onInstance<conv_DeclQuants>, pt::onInstance<conv_ModelCheck>,
                        pt::onInstance<conv_PreSimSetup>);
}

} // extern "C"
