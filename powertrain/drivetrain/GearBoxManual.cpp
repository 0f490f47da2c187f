// GearBoxManual.cpp — the stepped gearbox base (parameters, efficiencies, inertias, the transfer of
// torque, speed and inertia across the ratio, start condition, model-check report) and the kind
// "Manual" built on it: the stepped gearbox alone, its clutch being the separate clutch component.
#include "GearBoxManual.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "ModelCheck.h"
#include "SimCore.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

namespace {

tGearShift placeholderShift; // the shift quantities' home while no instance exists

} // namespace

namespace pt {

// Fills every slot of eta, starting from 1.0, so gears without data, and neutral at index 0, are
// free of loss. False is returned only for a value out of range; a table that can't be read yields
// true, so callers must also check for reported errors.
bool readGearEta(KindParams &p, const char *key, const char *direction, double *eta, const std::string &name)
{
    double given[PT_MAX_GEARS + 1];
    int n = 0;
    std::fill(eta, eta + PT_MAX_GEARS + 1, 1.0);
    if (!pt::gearTable(p, key, false, given, n, name.c_str()))
        return true; // reported; the error fails the creation
    for (int k = 1; k <= n; k++) {
        // Zero has to be refused because the torque calculations divide by the efficiency when
        // torque flows back. Written this way, the test refuses NaN too.
        if (!(given[k] > 0 && given[k] <= 1)) {
            p.error("%s: %s gear efficiency has to be between 0...1", name.c_str(), direction);
            return false;
        }
    }
    // The last given value serves all higher gears: with 0.95 and 0.97, gears 2 and up get 0.97.
    // Without n > 0 an empty table would copy given[0], which is not initialized here.
    for (int k = 1; k <= PT_MAX_GEARS && n > 0; k++)
        eta[k] = given[std::min(k, n)];
    return true;
}

double steppedEta(const tGearBox_Manual &gb, int gear)
{
    return gear >= 0 ? gb.EtaF[std::min(gear, PT_MAX_GEARS)] : gb.EtaB[std::min(-gear, PT_MAX_GEARS)];
}

// On failure the gear shift may already exist in gb, and releasing it is left to the caller, as
// manual_New does.
bool steppedNew(tGearBox_Manual &gb, KindParams &p, const std::string &name)
{
    p.inertias(gb.I_in, gb.I_out, "Gearbox", 0.0001, 0.05);
    gb.GearShift = GearShift_New(p.inf, p.prefix.c_str(), name.c_str());
    if (gb.GearShift == nullptr)
        return false;
    return readGearEta(p, "EtaForwardGears", "Forward", gb.EtaF, name) &&
           readGearEta(p, "EtaBackwardGears", "Backward", gb.EtaB, name);
}

// Needs the gear shift that steppedNew creates. The gear counts are capped at PT_MAX_GEARS before
// the ratios are copied.
void steppedCfg(const tGearBox_Manual &gb, tPTGearBox_CfgIF &cfg)
{
    const tGearShift &gs = *gb.GearShift;
    cfg.nFGears = std::min(gs.nFGears, PT_MAX_GEARS);
    copyRatios(cfg.iFGear, gs.iFGear, cfg.nFGears);
    cfg.nBGears = std::min(gs.nBGears, PT_MAX_GEARS);
    copyRatios(cfg.iBGear, gs.iBGear, cfg.nBGears);
    cfg.GBKind = PTGBKind_Manual;
}

int steppedCalc(tGearBox_Manual &gb, tPTGearBox_IF &IF, double dt)
{
    // Comes first because ratio and gear number are read from IF afterwards, so a change made by
    // the shift takes effect in the same step.
    GearShift_Calc(gb.GearShift, &IF, dt);
    const double i = IF.i;
    // For example, -100 Nm at ratio 3 and efficiency 0.95 gives about -315.8 Nm at the output, as
    // the inverse is used for negative torque.
    double e = steppedEta(gb, IF.GearNo);
    if (IF.Trq_in < 0)
        e = 1 / e; // torque flowing back from the wheels
    const double J = IF.Inert_in + gb.I_in;
    IF.Trq_out = IF.Trq_in * i * e;
    // In gear the output dictates the input speed, and the inertia of the whole input side is
    // passed on with the square of the ratio: J = 0.2 kgm^2 at ratio 3 gives 1.8, plus I_out.
    if (i != 0) {
        IF.rotv_in = IF.rotv_out * i;
        IF.Trq_SuppInert = 0;
        IF.Inert_out = J * i * i + gb.I_out;
    } else {
        // Neutral: the input side turns freely.
        const double a = IF.Trq_in / J;
        // In neutral this equals the full input torque, since all of it goes into accelerating the
        // input side and none reaches the output.
        IF.Trq_SuppInert = J * a;
        IF.rotv_in += dt * a;
        IF.Inert_out = gb.I_out;
    }
    IF.i_TrqIn2Out = i * e;
    // Follows both branches, so the angle is integrated with the speed of this step.
    IF.rot_in += IF.rotv_in * dt;
    return 0;
}

// The start condition has to be set first, because ratio and gear are then taken from the gear
// shift and the input speed follows from them. At 20 rad/s output and ratio 4 the input starts at
// 80 rad/s.
int steppedPreSimSetup(tGearBox_Manual &gb, const tPTGearBox_PreSimIF &pre, tPTGearBox_IF &IF, int parkToNeutral)
{
    GearShift_StartCond(gb.GearShift, parkToNeutral, pre.GearNo);
    IF.rotv_out = pre.rotv_out;
    IF.i = gb.GearShift->i;
    IF.GearNo = gb.GearShift->GearNo;
    IF.rotv_in = IF.i * IF.rotv_out;
    return 0;
}

int steppedModelCheck(const tGearBox_Manual &gb, const char *kind, const std::string &extra)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    const tGearShift &gs = *gb.GearShift;
    fprintf(fp, "### GearBox.Kind = %s\n", kind);
    fprintf(fp, "GearBox.I_in =            %10.7f\n", gb.I_in);
    fprintf(fp, "GearBox.I_out =           %10.7f\n", gb.I_out);
    // Text from the caller goes between the inertias and the ratios. Written with fputs, a percent
    // sign in it is not taken as a format.
    fputs(extra.c_str(), fp);
    fprintf(fp, "Ratio forward  gears [%d]: ", gs.nFGears);
    for (int g = 1; g <= gs.nFGears; g++)
        fprintf(fp, "  %10.7f", gs.iFGear[g]);
    fprintf(fp, "\n");
    fprintf(fp, "Ratio backward gears [%d]: ", gs.nBGears);
    for (int g = 1; g <= gs.nBGears; g++)
        fprintf(fp, "  %10.7f", gs.iBGear[g]);
    fprintf(fp, "\n");
    fprintf(fp, "\n");
    return 0;
}

void steppedDeclQuants(tGearBox_Manual &gb, const char *group, const char *prefix)
{
    if (gb.GearShift != nullptr && SimCore_AddQuantsSelected(group))
        GearShift_DeclQuants(gb.GearShift, prefix);
}

// Group and prefix must match those given to steppedDeclQuants, so that the same quantities move
// to the placeholder before the gear shift is deleted. The pointer is cleared afterwards, leaving
// no reference to the deleted shift in gb.
void steppedFree(tGearBox_Manual &gb, const char *group, const char *prefix)
{
    if (gb.GearShift != nullptr && SimCore_AddQuantsSelected(group))
        GearShift_DeclQuants(&placeholderShift, prefix);
    GearShift_Delete(gb.GearShift);
    gb.GearShift = nullptr;
}

} // namespace pt

namespace {

const char *const kGroup = "GearBox-Manual";
const char *const kQuantPrefix = "PT.GearBox.Man.";

void *manual_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    auto *gb = new (std::nothrow) tGearBox_Manual{};
    if (gb == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("GearBox", suffix));
    // p.ok() is needed besides the return value, because readGearEta returns true when its table
    // could not be read and leaves the refusal to the reported error.
    if (!pt::steppedNew(*gb, p, "PowerTrain.GearBox Manual") || !p.ok()) {
        GearShift_Delete(gb->GearShift);
        delete gb;
        return nullptr;
    }
    pt::steppedCfg(*gb, *cfg);
    return gb;
}

int manual_Calc(tGearBox_Manual *gb, tPTGearBox_IF *IF, double dt)
{
    return pt::steppedCalc(*gb, *IF, dt);
}

void manual_Delete(tGearBox_Manual *gb)
{
    if (gb == nullptr)
        return;
    pt::steppedFree(*gb, kGroup, kQuantPrefix);
    delete gb;
}

void manual_DeclQuants(tGearBox_Manual *gb)
{
    if (gb != nullptr)
        pt::steppedDeclQuants(*gb, kGroup, kQuantPrefix);
}

int manual_ModelCheck(tGearBox_Manual *gb, tInfos *)
{
    return pt::steppedModelCheck(*gb, "Manual");
}

int manual_PreSimSetup(tGearBox_Manual *gb, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    // The 0 is passed on to GearShift_StartCond as parkToNeutral; other gearboxes built on the
    // stepped base can choose differently.
    return pt::steppedPreSimSetup(*gb, *pre, *IF, 0);
}

} // namespace

extern "C" int GearBox_Register_Manual(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "Manual", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, manual_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<manual_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<manual_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<manual_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<manual_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<manual_PreSimSetup>)});
}
