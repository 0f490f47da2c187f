// EngineSimple.cpp — the simple engine kinds: "Dummy" (no torque), "Linear" (torque proportional to
// the load with fades at the ends of its speed range), and "DVA" and "Tolvane", whose torque is
// written from outside while the kind adds the ignition-off torque, the fade at standstill, the
// inertia and the configuration from keys.
#include "DTPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <new>
#include <string>

// Registers four engine kinds, each as a table of operations handed to pt::registerComponentKind.
// A New operation checks the kind's version, reads its keys and fills the speeds in the shared
// configuration; Calc then turns speed, ignition and, for Linear, load and fuel into torque and
// inertia on the interface. Dummy and Linear hand out one static object each, so a second New
// works on the same memory. DVA and Tolvane allocate an instance per New and share their code,
// which an ExternalKind object tells apart.
tEngine_Dummy MyEngine;

namespace {

constexpr double kFadeSpeed = 0.20943951; // rad/s (2 rpm): torque fades to 0 at standstill
constexpr double kDefaultKl15Off = -80;   // Nm

// Zero counts as positive, so the result is never 0 and the fade factor alone brings the torque to
// 0 at standstill.
double signOf(double v)
{
    return v < 0 ? -1 : 1;
}

// The torque with the ignition off: negative, else the default after the message.
double kl15OffTorque(pt::KindParams &p)
{
    double t = p.dblOpt("TrqKl15Off", kDefaultKl15Off);
    if (t < 0)
        return t;
    p.error("Engine torque for Kl15 off has to be negative ('%s')", p.key("TrqKl15Off").c_str());
    return kDefaultKl15Off;
}

// ---- Dummy -------------------------------------------------------------------------------------

void *dummy_New(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTEngine, kindKey))
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Engine", suffix));
    // Both keys are read in rpm, rotvOff included despite its name, and stored in rad/s: 800 rpm
    // becomes about 83.8 rad/s.
    MyEngine.rotv_idle = cfg->rotv_idle = p.dblOpt("nIdle", 800) * pt::kRpm2RadS;
    MyEngine.rotv_off = cfg->rotv_off = p.dblOpt("rotvOff", 500) * pt::kRpm2RadS;
    return &MyEngine;
}

// Writes nothing to the interface, so torque and inertia keep the values the caller left there.
int dummy_Calc(void *, tPTEngine_IF *, double)
{
    return 0;
}

// ---- Linear ------------------------------------------------------------------------------------

struct Linear {
    double PowerRatio;                              // Nm at full load
    double TrqKl15Off;                              // Nm
    double rotv_min, rotv_max, rotv_idle, rotv_off; // rad/s
    double I;                                       // kgm^2
};
Linear linear;

void *linear_New(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTEngine, kindKey))
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Engine", suffix));
    Linear &e = linear;
    // Clears what an earlier New left in the static object.
    e = Linear{};
    e.I = pt::engineInertia(p);
    p.dbl("PowerRatio", e.PowerRatio);
    double range[2] = {500, 7000}; // rpm
    // Read into a separate buffer so that the default range stays intact unless the read succeeds.
    // A positive result changes nothing and reports nothing.
    double given[2];
    int rows = 0;
    int rv = iGetTableOpt(inf, p.key("SpeedRange").c_str(), given, 2, 2, &rows);
    if (rv == 0) {
        range[0] = given[0];
        range[1] = given[1];
    } else if (rv < 0) {
        p.failedRead();
    }
    if (range[0] < 0 || range[0] >= range[1])
        p.error("Wrong SpeedRange boundary (rotv_Min=%5.1frpm, rotv_Max=%5.1frpm)", range[0], range[1]);
    e.rotv_min = range[0] * pt::kRpm2RadS;
    e.rotv_max = range[1] * pt::kRpm2RadS;
    e.rotv_idle = p.dblOpt("nIdle", 800) * pt::kRpm2RadS;
    // The stalling speed defaults to the lower end of the range, so a SpeedRange starting at 0
    // needs an explicit positive rotvOff to pass the check below.
    double offRpm = p.dblOpt("rotvOff", range[0]);
    e.rotv_off = offRpm * pt::kRpm2RadS;
    // Written as a negated comparison so that NaN is caught along with 0 and negative values.
    if (!(e.rotv_off > 0)) {
        p.error("No positive engine stalling velocity (%8.3frpm)", offRpm);
        e.rotv_off = 500 * pt::kRpm2RadS;
    }
    e.TrqKl15Off = kl15OffTorque(p);
    cfg->rotv_off = e.rotv_off;
    cfg->rotv_max = e.rotv_max;
    cfg->rotv_idle = e.rotv_idle;
    // Errors are collected up to here, so one run reports several wrong keys at once instead of
    // stopping at the first.
    return p.ok() ? &e : nullptr;
}

int linear_Calc(Linear *e, tPTEngine_IF *IF, double)
{
    const double w = IF->rotv, w1 = e->rotv_min, w2 = e->rotv_max;
    double T;
    // Ignition off takes precedence over load and fuel. For the default range of 500 to 7000 rpm
    // the no-load line gives -40 Nm at 250 rpm, 10 at 500, 0 at 1150 and -40 at 3750. The test for
    // w1 > 0 avoids a division by zero when the range starts at standstill.
    if (!IF->Ignition) {
        T = e->TrqKl15Off;
    } else if (IF->Load == 0 || IF->FuelLevel <= 0) {
        // The no-load line: 10 Nm at w1, -90 Nm at standstill and at w2.
        T = w < w1 && w1 > 0 ? 10 - 100 * (w1 - w) / w1 : 10 - 100 * (w - w1) / (w2 - w1);
    } else {
        // Below w1 the torque runs linearly from the load torque down to -90 Nm at standstill,
        // where it meets the no-load line: 200 Nm at w1 becomes 200 - 290 / 2 = 55 at half of w1.
        T = IF->Load * e->PowerRatio;
        if (w < w1 && w1 > 0)
            T += (90 + T) / w1 * (w - w1);
        // The fade isn't clamped: past 100 rpm above w2 the torque turns negative and keeps
        // growing, for example to -0.5 T at 150 rpm above, which brakes an overspeeding engine.
        if (w > w2)
            T -= (w - w2) * T / 10.4719755; // 0 at 100 rpm above w2
    }
    IF->Trq = signOf(w) * T * Fac4VelZero(w, kFadeSpeed);
    IF->Inert = e->I;
    return 0;
}

int linear_ModelCheck(Linear *e, tInfos *)
{
    return pt::engineModelCheck("Linear", e->I);
}

// ---- DVA and Tolvane ---------------------------------------------------------------------------

struct External {
    double Trq;                                     // Nm, written from outside
    double TrqKl15Off;                              // Nm
    double rotv_idle, rotv_off, rotv_max, rotv_opt; // rad/s
    tLinMap *TrqFull, *TrqDrag, *TrqOpt;
    double I; // kgm^2
};

// What differs between the two outside-driven kinds. The objects need static storage, as they
// serve as template arguments and their placeholder has to outlive the instances.
struct ExternalKind {
    const char *name;
    const char *quantity;
    int writePoint;
    External placeholder; // the quantity's home while no instance exists
};
ExternalKind dvaKind{"DVA", "PT.Engine.DVA.Trq", DVA_VC, {}};
ExternalKind tolvaneKind{"Tolvane", "PT.Engine.Tolvane.Trq", DVA_None, {}};

// Binds the quantity's name to the torque of the given object. It is called with an instance while
// one is in use and with the placeholder when there is none.
void declTorque(const ExternalKind &k, External *e)
{
    DDefMeaning("engine torque, given from outside (DVA kind) or by the outside engine model (Tolvane kind)");
    DDefDouble4(nullptr, k.quantity, "Nm", &e->Trq, k.writePoint);
}

// The three pointers may refer to the same map, so each distinct one is deleted once: for {A, B,
// A} the third is skipped.
void releaseCurves(External *e)
{
    tLinMap *curves[3] = {e->TrqFull, e->TrqDrag, e->TrqOpt};
    for (int i = 0; i < 3; i++) {
        bool seen = false;
        for (int j = 0; j < i; j++)
            seen = seen || curves[j] == curves[i];
        if (!seen)
            LMDelete(curves[i]);
    }
}

External *external_New(ExternalKind &k, tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTEngine, kindKey))
        return nullptr;
    // Value-initialised, so the torque is 0 until something outside writes it.
    auto *e = new (std::nothrow) External{};
    if (e == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Engine", suffix));
    e->I = p.positive("I", 0.1, "Engine inertia");
    e->TrqKl15Off = kl15OffTorque(p);
    // On failure the configuration may already hold some curves. They are moved into the instance
    // to be released by the common routine, then cleared in cfg so that no dangling pointers stay
    // behind.
    if (Engine_GetCfgOutIF(inf, cfg, k.name) < 0) {
        declTorque(k, &k.placeholder);
        e->TrqFull = cfg->TrqFull;
        e->TrqDrag = cfg->TrqDrag;
        e->TrqOpt = cfg->TrqOpt;
        releaseCurves(e);
        cfg->TrqFull = cfg->TrqDrag = cfg->TrqOpt = nullptr;
        delete e;
        return nullptr;
    }
    e->rotv_off = cfg->rotv_off;
    e->rotv_max = cfg->rotv_max;
    e->rotv_idle = cfg->rotv_idle;
    e->rotv_opt = cfg->rotv_opt;
    // The instance takes over releasing the curves, although cfg keeps the same pointers; they
    // become invalid once the instance is deleted.
    e->TrqFull = cfg->TrqFull;
    e->TrqDrag = cfg->TrqDrag;
    e->TrqOpt = cfg->TrqOpt;
    return e;
}

int external_Calc(External *e, tPTEngine_IF *IF, double)
{
    // The outside torque counts in the direction of rotation: a positive value drives the engine
    // whichever way it turns. With the ignition off the outside value is ignored.
    double T = IF->Ignition ? e->Trq : e->TrqKl15Off;
    IF->Trq = signOf(IF->rotv) * T * Fac4VelZero(IF->rotv, kFadeSpeed);
    IF->Inert = e->I;
    return 0;
}

void external_Delete(ExternalKind &k, External *e)
{
    if (e == nullptr)
        return;
    // Has to come before the delete, so that the quantity is not left declared on freed memory.
    declTorque(k, &k.placeholder);
    releaseCurves(e);
    delete e;
}

// The operations of one of the two kinds.
template <ExternalKind &K> void *externalNew(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    return external_New(K, inf, cfg, kindKey, suffix);
}
template <ExternalKind &K> void externalDelete(External *e)
{
    external_Delete(K, e);
}
// Without an instance nothing is declared here.
template <ExternalKind &K> void externalDeclQuants(External *e)
{
    if (e != nullptr)
        declTorque(K, e);
}
template <ExternalKind &K> int externalModelCheck(External *e, tInfos *)
{
    return pt::engineModelCheck(K.name, e->I);
}
template <ExternalKind &K> int registerExternal()
{
    return pt::registerComponentKind(ModelClass_PTEngine, K.name, 1, 1, false, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, externalNew<K>),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<external_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<externalDelete<K>>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<externalDeclQuants<K>>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<externalModelCheck<K>>)});
}

} // namespace

extern "C" {

int Engine_Register_Dummy(void)
{
    return pt::registerComponentKind(
        ModelClass_PTEngine, "Dummy", 0, 0, true, PTOp_Slot8,
        {pt::kindOp(PTOp_New, dummy_New), pt::kindOp(PTOp_Calc, pt::onInstance<dummy_Calc>)});
}

// No Delete operation is registered, since the instance is a static object that must not be freed.
int Engine_Register_Linear(void)
{
    return pt::registerComponentKind(ModelClass_PTEngine, "Linear", 0, 0, true, PTOp_Slot8,
                                     {pt::kindOp(PTOp_New, linear_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<linear_Calc>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<linear_ModelCheck>)});
}

int Engine_Register_DVA(void)
{
    return registerExternal<dvaKind>();
}

int Engine_Register_Tolvane(void)
{
    return registerExternal<tolvaneKind>();
}

} // extern "C"
