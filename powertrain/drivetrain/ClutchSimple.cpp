// ClutchSimple.cpp — the simple clutch kinds: "Dummy" (does nothing), "Open" (never transmits
// torque), "Closed" (a rigid connection) and "DVA" (the transmitted torque is written from
// outside).
#include "DTPriv.h"

#include "DataDict.h"
#include "SimCore.h"

#include <cmath>
#include <new>
#include <string>

namespace {

// ---- Dummy ---------------------------------------------------------------------------------------

struct DummyInstance {
    // Holds no state; it exists so that dummy_New has an address to return.
    int unused;
};
DummyInstance dummy;

void *dummy_New(tInfos *, tPTClutch_CfgIF *, const char *, const char *)
{
    // createComponent takes a null instance for a failed New, so even a kind that does nothing
    // must return something. The object is static and shared, which is why this kind registers no
    // Delete operation.
    return &dummy;
}

int dummy_Calc(void *, tPTClutch_IF *, double)
{
    // The interface record stays untouched, so torque, inertia and speeds keep the values they had
    // before the call.
    return 0;
}

// ---- Open and Closed -----------------------------------------------------------------------------

struct Rigid {
    // Shared by Open and Closed. Both inertias may be 0, because rigidNew reads them without a
    // range check.
    double I_in, I_out; // kgm^2
};

Rigid *rigidNew(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix, int clKind)
{
    // The version is checked before anything is allocated, so this early return has nothing to
    // free.
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    auto *c = new (std::nothrow) Rigid{};
    if (c == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    c->I_in = p.dblOpt("I_in", 0);
    c->I_out = p.dblOpt("I_out", 0);
    // The configuration record is only written once the version check and the allocation have
    // succeeded.
    cfg->ClKind = clKind;
    return c;
}

void *open_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    return rigidNew(inf, cfg, kindKey, suffix, PTClKind_Open);
}

void *closed_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    return rigidNew(inf, cfg, kindKey, suffix, PTClKind_Closed);
}

int open_Calc(Rigid *c, tPTClutch_IF *IF, double dt)
{
    // The input side spins freely: its own inertia plus the one in front of it takes up the whole
    // input torque. With Trq_in = 10 Nm, I_in = 0.05 and Inert_in = 0.15, J is 0.2, a is 50
    // rad/s^2 and Trq_SuppInert is 10 Nm.
    const double J = c->I_in + IF->Inert_in;
    // Both inertias can be 0; the acceleration is then set to 0 instead of dividing by zero, and
    // the input speed does not change through it.
    const double a = J > 0 ? IF->Trq_in / J : 0;
    IF->Trq_SuppInert = a * J;
    pt::stepClutchInput(*IF, a, dt);
    IF->Trq_out = 0;
    IF->i_TrqIn2Out = 0;
    // Only the output half of the clutch is seen from behind, as nothing in front of it is
    // connected.
    IF->Inert_out = c->I_out;
    return 0;
}

int closed_Calc(Rigid *c, tPTClutch_IF *IF, double)
{
    IF->Trq_out = IF->Trq_in;
    // Everything in front is carried by the output side: Inert_in = 0.15, I_in = 0.01 and I_out =
    // 0.02 give 0.18 kgm^2.
    IF->Inert_out = IF->Inert_in + c->I_in + c->I_out;
    IF->i_TrqIn2Out = 1;
    // The input state is not integrated here but copied from the output, so the two sides cannot
    // drift apart. That is why the time step is unused and the inertias have to be handed on
    // through Inert_out.
    IF->rotv_in = IF->rotv_out;
    IF->rot_in = IF->rot_out;
    return 0;
}

void rigid_Delete(Rigid *c)
{
    delete c;
}

// ---- DVA -----------------------------------------------------------------------------------------

struct External {
    // Starts at 0 with a new instance, so no torque passes until a value is written.
    double Trq_A2B;     // Nm, written from outside
    double I_in, I_out; // kgm^2
};
External placeholder; // the quantity's home while no instance exists

void declTorque(External *c)
{
    DDefMeaning("torque the clutch passes from its input to its output, given from outside (DVA)");
    // The dictionary gets the address of the field itself. Whatever c points to must therefore
    // outlive the declaration, or the quantity must be declared again at another address first.
    DDefDouble4(nullptr, "PT.Clutch.DVA.Trq_A2B", "Nm", &c->Trq_A2B, DVA_VC);
}

void *dva_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    // Parameters are collected in a local object and copied to the heap at the end, so the return
    // for an unsupported kind has nothing to free.
    External c{};
    // A value that is not positive is logged and replaced by 1e-4, so I_in stays above 0 and
    // dva_Calc can divide by J as long as Inert_in is not negative.
    p.inertias(c.I_in, c.I_out, "Clutch", 1e-4, 1e-4);
    // The text only chooses which clutch kind is reported in the configuration; dva_Calc works the
    // same for both. The comparison is case-sensitive.
    std::string kind = p.strOpt("ClKind", "Friction");
    if (kind == "Friction") {
        cfg->ClKind = PTClKind_Friction;
    } else if (kind == "Converter") {
        cfg->ClKind = PTClKind_Converter;
    } else {
        p.error("%s as clutch kind is not supported by the DVA clutch model", kind.c_str());
        return nullptr;
    }
    return new (std::nothrow) External(c);
}

int dva_Calc(External *c, tPTClutch_IF *IF, double dt)
{
    IF->Trq_out = c->Trq_A2B;
    const double J = c->I_in + IF->Inert_in;
    // The input side accelerates with what the given torque leaves over. Trq_in = 100 Nm, Trq_A2B
    // = 80 Nm and J = 0.2 give 100 rad/s^2, a Trq_SuppInert of 20 Nm and a ratio of 0.8.
    const double a = (IF->Trq_in - c->Trq_A2B) / J;
    IF->Trq_SuppInert = a * J;
    pt::stepClutchInput(*IF, a, dt);
    IF->Inert_out = c->I_out;
    // Near zero input torque the quotient would grow without bound, so at 0.01 Nm or less the
    // ratio keeps its previous value.
    if (std::fabs(IF->Trq_in) > 0.01)
        IF->i_TrqIn2Out = c->Trq_A2B / IF->Trq_in;
    return 0;
}

void dva_DeclQuants(External *c)
{
    if (c != nullptr)
        declTorque(c);
}

void dva_Delete(External *c)
{
    if (c == nullptr)
        return;
    // The quantity must be moved to the static object before the instance is freed; in the other
    // order the dictionary would still point into released memory.
    declTorque(&placeholder);
    delete c;
}

int dva_ModelCheck(External *c, tInfos *)
{
    return pt::clutchModelCheck("DVA", c->I_in, c->I_out);
}

} // namespace

extern "C" {

int Clutch_Register_Dummy(void)
{
    // With no Delete registered, nothing ever tries to free the static instance that dummy_New
    // returns.
    return pt::registerComponentKind(
        ModelClass_PTClutch, "Dummy", 0, 0, true, PTOp_Slot9,
        {pt::kindOp(PTOp_New, dummy_New), pt::kindOp(PTOp_Calc, pt::onInstance<dummy_Calc>)});
}

int Clutch_Register_Open(void)
{
    // Open and Closed share Rigid and therefore rigid_Delete; only New and Calc differ between the
    // two registrations.
    return pt::registerComponentKind(ModelClass_PTClutch, "Open", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, open_New), pt::kindOp(PTOp_Calc, pt::onInstance<open_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<rigid_Delete>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<pt::clutchPreSimSetup>)});
}

int Clutch_Register_Closed(void)
{
    return pt::registerComponentKind(ModelClass_PTClutch, "Closed", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, closed_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<closed_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<rigid_Delete>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<pt::clutchPreSimSetup>)});
}

int Clutch_Register_DVA(void)
{
    // DeclQuants and Delete belong together here: the first ties the quantity to the instance, the
    // second unties it. Registering one without the other would break that pairing.
    return pt::registerComponentKind(ModelClass_PTClutch, "DVA", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, dva_New), pt::kindOp(PTOp_Calc, pt::onInstance<dva_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<dva_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<dva_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<dva_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<pt::clutchPreSimSetup>)});
}

} // extern "C"
