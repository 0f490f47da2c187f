// GearBoxAMT.cpp — the gearbox kind "Auto_AMT", an automated manual gearbox: the stepped gearbox
// with a park lock and a dry friction clutch of its own in front of the gears, both worked by the
// transmission control unit. The gearbox integrates the clutch's engine side and reports the
// clutch as its own. With one forward gear and no backward gear there is no clutch.
#include "GearBoxManual.h"
#include "ParkLock.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "MathUtils.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

const char *const kName = "PowerTrain.GearBox Auto_AMT";
// The same group and prefix go to steppedDeclQuants and steppedFree, so that both calls name the
// same set of quantities.
const char *const kGroup = "GearBox-Auto_AMT";
const char *const kPrefix = "PT.GearBox.Auto_AMT.";

// Holds what the clutch model remembers between calls. The speeds and angles of the clutch's two
// sides are not here but in IF->ClutchOut, so amt_Calc needs the same IF record every sub-step.
// AMT{} starts with stick at 0, so the first call with a closed clutch takes fresh reference
// angles.
struct AMT {
    tGearBox_Manual base;
    tParkLock *parkLock;
    int noClutch;
    int stick;
    double Pos;           // 0 closed .. 1 open
    double I_in, I_out;   // kgm^2, the clutch's two sides
    tPseudoTanH fric;     // friction torque over slip speed
    double c;             // Nm/rad
    double drotv_In2Out;  // rad/s
    double Trq_In2Out;    // Nm
    double refIn, refOut; // rad
    double drot_Stick;    // rad, filtered twist
};
AMT placeholder; // the clutch quantities' home while no instance exists

void declClutch(AMT *a)
{
    if (!SimCore_AddQuantsSelected(kGroup))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.C.Man.");
    DDefMeaning("torque the automated clutch passes from input to output");
    DDefDouble(p, "Trq_In2Out", "Nm", &a->Trq_In2Out, DVA_None);
    DDefMeaning("position of the automated clutch, 0..1");
    DDefDouble(p, "Pos", "", &a->Pos, DVA_None);
    DDefMeaning("friction torque of the automated clutch");
    DDefDouble(p, "Trq_fric", "Nm", &a->fric.Out, DVA_None);
    DDefMeaning("largest friction torque the automated clutch can pass now");
    DDefDouble(p, "Trq_max_fric", "Nm", &a->fric.Limit, DVA_None);
    DDefMeaning("slip speed of the automated clutch");
    DDefDouble(p, "drotv_In2Out", "rad/s", &a->drotv_In2Out, DVA_None);
    DDefMeaning("twist of the automated clutch while it sticks");
    DDefDouble(p, "drot_Stick", "rad", &a->drot_Stick, DVA_None);
    DDefaultDelete(p);
}

// Also clears up a half-built instance: when steppedNew fails, ParkLock_New has not run and
// parkLock is still the null of AMT{}.
void release(AMT *a)
{
    GearShift_Delete(a->base.GearShift);
    ParkLock_Delete(a->parkLock);
    delete a;
}

void *amt_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    auto *a = new (std::nothrow) AMT{};
    if (a == nullptr)
        return nullptr;
    const std::string prefix = pt::kindPrefix("GearBox", suffix);
    pt::KindParams p(inf, prefix);
    if (!pt::steppedNew(a->base, p, kName) || (a->parkLock = ParkLock_New(inf, prefix.c_str(), kName)) == nullptr) {
        release(a);
        return nullptr;
    }
    const tGearShift &gs = *a->base.GearShift;
    // Without a clutch its keys are not read and I_in, I_out and c stay 0. amt_Calc must then keep
    // out of the clutch branch, which divides by c, and amt_ModelCheck prints zero inertias.
    a->noClutch = gs.nFGears == 1 && gs.nBGears == 0;
    pt::KindParams q(inf, prefix + "Clutch.");
    if (!a->noClutch) {
        q.inertias(a->I_in, a->I_out, "Clutch", 1e-4, 1e-4);
        // The default slope follows the capacity before the limits apply: 300 Nm gives 30. The
        // clamp to 1..1000 below holds for the default too, so from 10000 Nm upwards it stays at
        // 1000.
        double trqMax = q.dblOpt("Trq_max", 300), slopeDef = 0.1 * trqMax;
        if (trqMax < 1) {
            trqMax = 1;
            slopeDef = 0.1;
        } else if (trqMax > 1e6) {
            trqMax = 1e6;
            slopeDef = 1e5;
        }
        Init_PseudoTanH(&a->fric, std::clamp(q.dblOpt("slope", slopeDef), 1.0, 1000.0), trqMax);
        // The lower bound keeps c above zero, because amt_Calc divides the capacity by it to find
        // the largest twist.
        a->c = std::clamp(q.dblOpt("c", 1500), 0.001, 1e100);
    }
    // p and q count their errors separately, so both are asked. cfg is written only after this
    // point; a failed creation leaves it as it was.
    if (!p.ok() || !q.ok()) {
        release(a);
        return nullptr;
    }
    pt::steppedCfg(a->base, *cfg);
    // Set after steppedCfg, so that these two values stand whatever it wrote there.
    cfg->GBKind = PTGBKind_AutoWithManual;
    cfg->ClKind = PTClKind_Friction;
    return a;
}

int amt_Calc(AMT *a, tPTGearBox_IF *IF, double dt)
{
    tPTGearBox_ClutchOut &co = IF->ClutchOut;
    co.Trq_in = IF->Trq_in;
    double Jout;
    if (a->noClutch) {
        a->Trq_In2Out = co.Trq_out = IF->Trq_in;
        // The input is rigidly tied to the gears here: it takes the angle and speed that the
        // previous call left on the clutch's output side.
        co.rot_in = IF->rot_in = co.rot_out;
        co.rotv_in = IF->rotv_in = co.rotv_out;
        a->Pos = 0;
        co.i_TrqIn2Out = 1;
        IF->Trq_SuppInert = 0;
        Jout = a->base.I_in + IF->Inert_in;
    } else {
        a->drotv_In2Out = co.rotv_in - co.rotv_out;
        a->Pos = std::clamp(IF->ClutchIn.Pos, 0.0, 1.0);
        // The references are taken once, on the change to sticking, so the twist starts at 0.
        // Taking them on every call would keep the spring torque at zero.
        if (a->Pos <= 0.01 && !a->stick) {
            a->stick = 1;
            a->refIn = co.rot_in;
            a->refOut = co.rot_out;
        } else if (a->Pos > 0.01) {
            a->stick = 0;
        }
        Calc_PseudoTanH(&a->fric, a->drotv_In2Out);
        const double trqMax = a->fric.Limit;
        if (a->stick) {
            double w = (co.rot_in - a->refIn) - (co.rot_out - a->refOut);
            // Beyond the capacity the reference follows the input. With c = 1500 and 300 Nm the
            // twist ends at 0.2 rad: a twist of 0.25 rad (375 Nm) is cut to 0.2 and refIn moves on
            // by 0.05.
            if (std::fabs(w * a->c) > trqMax) {
                // The stick point slides, so a sticking clutch can still break loose.
                w = (w < 0 ? -1 : 1) * trqMax / a->c;
                a->refIn = co.rot_in - w - (co.rot_out - a->refOut);
            }
            a->drot_Stick += 0.1 * (w - a->drot_Stick);
        } else {
            // The remaining twist fades by 5 % per call, whatever dt is, so the spring torque does
            // not drop to zero at once when the clutch opens; about half is left after 14 calls.
            a->drot_Stick -= 0.05 * a->drot_Stick;
        }
        if (SimCore.State < SCState_StartWait || SimCore.State > SCState_Simulate)
            a->drot_Stick = 0;
        // Spring and friction share one capacity, which shrinks with the pedal: at 300 Nm and Pos
        // 0.5 at most 150 Nm pass. While sticking, Pos may still be up to 0.01, so the factor can
        // be slightly below 1.
        const double T = std::clamp(a->drot_Stick * a->c + a->fric.Out, -trqMax, trqMax) * (1 - a->Pos);
        a->Trq_In2Out = co.Trq_out = T;
        co.i_TrqIn2Out = 1 - a->Pos;
        const double J = IF->Inert_in + a->I_in;
        const double acc = (IF->Trq_in - T) / J;
        IF->Trq_SuppInert = acc * J;
        pt::advance(co.rotv_in, co.rot_in, acc, dt);
        IF->rotv_in = co.rotv_in;
        IF->rot_in = co.rot_in;
        // The engine side is integrated on its own above, so its inertia stays out of the gear
        // side. Without a clutch, Inert_in has to be included instead.
        Jout = a->base.I_in + a->I_out;
    }
    GearShift_Calc(a->base.GearShift, IF, dt);
    const double i = IF->i;
    double e = pt::steppedEta(a->base, IF->GearNo);
    // Losses always cost torque on the driven side. With e = 0.95 and i = 4, 100 Nm become 380 Nm
    // at the output, while -100 Nm need about -421 Nm there.
    if (co.Trq_out < 0)
        e = 1 / e;
    IF->Trq_out = co.Trq_out * i * e;
    if (i != 0) {
        co.rotv_out = IF->rotv_out * i;
        IF->Inert_out = Jout * i * i + a->base.I_out;
    } else {
        // Neutral: the clutch's output side and the gearbox input turn freely.
        const double ao = co.Trq_out / Jout;
        co.rotv_out += ao * dt;
        // With the clutch's own T added back, the inertias together take up the whole Trq_in in
        // neutral.
        IF->Trq_SuppInert += ao * Jout;
        IF->Inert_out = a->base.I_out;
    }
    IF->i_TrqIn2Out = e * i;
    // Integrated in gear and in neutral alike; the next call measures the stick twist against this
    // angle.
    co.rot_out += dt * co.rotv_out;
    IF->Trq_out += ParkLock_Calc(a->parkLock, IF);
    return 0;
}

void amt_Delete(AMT *a)
{
    if (a == nullptr)
        return;
    pt::steppedFree(a->base, kGroup, kPrefix);
    // The declared quantities point into *a, so they move to the placeholder before release frees
    // it.
    declClutch(&placeholder);
    release(a);
}

void amt_DeclQuants(AMT *a)
{
    if (a == nullptr)
        return;
    pt::steppedDeclQuants(a->base, kGroup, kPrefix);
    declClutch(a);
}

int amt_ModelCheck(AMT *a, tInfos *)
{
    char extra[160];
    snprintf(extra, sizeof extra, "GearBox.Clutch.I_in =     %10.7f\nGearBox.Clutch.I_out =    %10.7f\n", a->I_in,
             a->I_out);
    return pt::steppedModelCheck(a->base, "Auto_AMT", extra);
}

int amt_PreSimSetup(AMT *a, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    pt::steppedPreSimSetup(a->base, *pre, *IF, 1);
    IF->ClutchOut.rotv_out = IF->i * IF->rotv_out;
    // From 0.1 on the clutch counts as open and the input keeps its own speed. Below that both
    // sides start in step: with i = 4 and 50 rad/s at the output, both turn at 200 rad/s and there
    // is no slip.
    IF->ClutchOut.rotv_in = IF->rotv_in = pre->ClutchPos >= 0.1 ? pre->rotv_in : IF->i * IF->rotv_out;
    return 0;
}

} // namespace

extern "C" int GearBox_Register_Auto_AMT(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "Auto_AMT", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, amt_New), pt::kindOp(PTOp_Calc, pt::onInstance<amt_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<amt_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<amt_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<amt_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<amt_PreSimSetup>)});
}
