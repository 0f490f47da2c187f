// GearBoxSimple.cpp — the gearbox kinds without gear logic: "NoGearBox" (a rigid connection with
// ratio 1), "DVA" (the ratio is written from outside) and "Dummy" (reports a fixed gear and ratio
// and computes nothing).
#include "DTPriv.h"

#include "DataDict.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// ---- NoGearBox and Dummy: one shared record ------------------------------------------------------

struct Fixed {
    // Copied to the interface by dummy_Calc. fixedNew sets it to 0 and nothing later here changes
    // it, so Dummy reports gear 0 together with its ratio 3.
    int GearNo;
    double i;
};
// Both kinds return the address of this one record as their instance, so it must never be freed
// and a new instance overwrites the values of the one before.
Fixed fixed;

// Resets the shared record so that no ratio of an earlier Dummy remains; a refused version returns
// null and leaves the record as it was.
void *fixedNew(tInfos *inf, const char *kindKey)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    fixed = Fixed{0, 0};
    return &fixed;
}

void *noGearBox_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *)
{
    if (fixedNew(inf, kindKey) == nullptr)
        return nullptr;
    cfg->GBKind = PTGBKind_NoGearBox;
    cfg->nFGears = 1;
    cfg->iFGear[1] = 1;
    cfg->nBGears = 0;
    return &fixed;
}

// Torque and inertia pass from input to output, speed passes from output to input. The input angle
// is integrated from that speed, not copied from the output, so it keeps the offset it started
// with.
int noGearBox_Calc(Fixed *, tPTGearBox_IF *IF, double dt)
{
    IF->GearNo = 1;
    IF->i = 1;
    IF->i_TrqIn2Out = 1;
    IF->Trq_SuppInert = 0;
    IF->Inert_out = IF->Inert_in;
    IF->Trq_out = IF->Trq_in;
    IF->rotv_in = IF->rotv_out;
    IF->rot_in += dt * IF->rotv_out;
    return 0;
}

int noGearBox_PreSimSetup(Fixed *, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    IF->GearNo = 1;
    IF->rotv_out = IF->rotv_in = pre->rotv_out;
    IF->i = 1;
    return 0;
}

// Unlike noGearBox_New this leaves cfg->GBKind as the caller had it. The backward ratio carries
// its sign.
void *dummy_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *)
{
    if (fixedNew(inf, kindKey) == nullptr)
        return nullptr;
    cfg->nFGears = 1;
    cfg->iFGear[1] = 3;
    cfg->nBGears = 1;
    cfg->iBGear[1] = -4;
    // Has to follow fixedNew, which clears the record.
    fixed.i = 3;
    return &fixed;
}

// Torques, speeds and inertias of the interface keep whatever values they held before the call.
int dummy_Calc(Fixed *f, tPTGearBox_IF *IF, double)
{
    IF->GearNo = f->GearNo;
    IF->i = f->i;
    return 0;
}

// Serves as the delete operation because the record is static, and for Dummy also as the
// declaration of quantities, of which it has none.
void fixed_Nothing(Fixed *) {}

// ---- DVA -----------------------------------------------------------------------------------------

struct External {
    double i;           // written from outside; 0 (neutral) until then
    double I_in, I_out; // kgm^2
};
External placeholder; // the quantity's home while no instance exists

// Called with an instance to bind the quantity and with the placeholder to move it away again; the
// name has to be the same both times.
void declRatio(External *g)
{
    DDefMeaning("gearbox ratio (input speed per output speed), given from outside (DVA)");
    DDefDouble4(nullptr, "PT.GearBox.DVA.i", "", &g->i, DVA_VC);
}

// The ratios read here only fill the published configuration. The ratio in force, g->i, starts at
// 0 whatever iForwardGear1 says.
void *dva_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    auto *g = new (std::nothrow) External{};
    if (g == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("GearBox", suffix));
    p.inertias(g->I_in, g->I_out, "Gearbox", 0.0001, 0.05);
    long nF = p.longOpt("nForwardGears", 5), nB = p.longOpt("nBackwardGears", 1);
    // The configuration holds 0 .. 42 gears each way: counts beyond are taken at the nearest.
    if (nF < 0 || nF > PT_MAX_GEARS || nB < 0 || nB > PT_MAX_GEARS) {
        LogWarnF(EC_Init,
                 "PowerTrain.GearBox DVA: Wrong number of gears (%ld forward, %ld backward; 0 .. %d each), %ld and %ld "
                 "are used",
                 nF, nB, PT_MAX_GEARS, std::clamp(nF, 0L, (long)PT_MAX_GEARS), std::clamp(nB, 0L, (long)PT_MAX_GEARS));
        // Comes after the warning, which prints the given counts as well: 50 forward and -1
        // backward become 42 and 0.
        nF = std::clamp(nF, 0L, (long)PT_MAX_GEARS);
        nB = std::clamp(nB, 0L, (long)PT_MAX_GEARS);
    }
    cfg->nFGears = (int)nF;
    cfg->nBGears = (int)nB;
    cfg->iFGear[1] = p.dblOpt("iForwardGear1", 3.4);
    cfg->iBGear[1] = p.dblOpt("iBackwardGear1", -4);
    cfg->GBKind = PTGBKind_Manual;
    return g;
}

// With i = 3.4, 100 Nm at the input give 340 Nm at the output, and J = 0.2 with I_out = 0.05 gives
// 3.4 * 0.2 * 3.4 + 0.05 = 2.362 kgm^2. The gear number is not written here; dva_PreSimSetup sets
// it to 1.
int dva_Calc(External *g, tPTGearBox_IF *IF, double dt)
{
    const double i = g->i;
    const double J = IF->Inert_in + g->I_in;
    IF->i = i;
    IF->Trq_out = i * IF->Trq_in;
    IF->Inert_out = i * J * i + g->I_out;
    // Multiplying by a ratio of 0 would stop the input at once. In neutral its speed is integrated
    // instead: 10 Nm on 0.2 kgm^2 over 0.001 s adds 0.05 rad/s. This divides by J, so the input
    // inertias may not sum to 0.
    if (i != 0)
        IF->rotv_in = IF->rotv_out * i;
    else
        IF->rotv_in += IF->Trq_in / J * dt; // neutral: the input turns freely
    IF->i_TrqIn2Out = i;
    // Uses the input speed just computed, so it has to stay behind the branch above.
    IF->rot_in += IF->rotv_in * dt;
    return 0;
}

int dva_PreSimSetup(External *g, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    IF->GearNo = 1;
    IF->i = g->i;
    IF->rotv_out = pre->rotv_out;
    IF->rotv_in = IF->rotv_out * IF->i;
    return 0;
}

void dva_DeclQuants(External *g)
{
    if (g != nullptr)
        declRatio(g);
}

// The quantity moves to the placeholder before the record is freed; otherwise the dictionary would
// keep a pointer into freed memory.
void dva_Delete(External *g)
{
    if (g == nullptr)
        return;
    declRatio(&placeholder);
    delete g;
}

// Returns -1 when there is no design file to write to. The ratio is left out of the output, as it
// can change during the run.
int dva_ModelCheck(External *g, tInfos *)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "### GearBox.Kind = %s\n", "DVA");
    fprintf(fp, "GearBox.I_in =            %10.7f\n", g->I_in);
    fprintf(fp, "GearBox.I_out =           %10.7f\n", g->I_out);
    fprintf(fp, "\n");
    return 0;
}

} // namespace

extern "C" {

int GearBox_Register_NoGearBox(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "NoGearBox", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, noGearBox_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<noGearBox_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<fixed_Nothing>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<noGearBox_PreSimSetup>)});
}

int GearBox_Register_Dummy(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "Dummy", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, dummy_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<dummy_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<fixed_Nothing>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<fixed_Nothing>)});
}

int GearBox_Register_DVA(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "DVA", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, dva_New), pt::kindOp(PTOp_Calc, pt::onInstance<dva_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<dva_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<dva_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<dva_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<dva_PreSimSetup>)});
}

} // extern "C"
