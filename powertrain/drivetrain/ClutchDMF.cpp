// ClutchDMF.cpp — the clutch kind "DMF": a dual-mass flywheel followed by a dry friction clutch.
// The primary flywheel (engine side) drives the secondary through a pair of arc springs, each made
// of n sliding spring elements that rub on the flywheel under centrifugal force; one arc spring is
// integrated and its torques count twice. The friction clutch sits between the secondary flywheel
// and the gearbox.
#include "FrictionPriv.h"

#include "DataDict.h"
#include "PowerTrain.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

namespace {

constexpr int kMaxElements = 5;

struct DMF {
    pt::FrictionClutch fr;
    int n;                // spring elements per arc spring
    double I_prim, I_sec; // kgm^2
    double c, k;          // per segment: Nm/rad, Nms/rad
    double mass, I_elem;  // per element: kg, kgm^2
    double rm, ra;        // m
    double mu;
    double drotv_lim;                // rad/s
    double S, C;                     // sin and cos of pi / (2n + 1)
    double Trq_fric;                 // Nm, base friction between primary and secondary
    double rot_A1, rotv_A1;          // primary (copies of the interface's input side)
    double rot_A2, rotv_A2, rota_A2; // secondary
    double rot[kMaxElements], rotv[kMaxElements], drotv[kMaxElements], Trq_Fric[kMaxElements];
    double Trq_Spring[kMaxElements + 1], R[kMaxElements + 1], U[kMaxElements + 1];
};
DMF placeholder; // the quantities' home while no instance exists

void declare(DMF *d)
{
    if (!SimCore_AddQuantsSelected("Clutch-DMF"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.C.DMF.");
    DDefMeaning("speed of the dual-mass flywheel's primary side");
    DDefDouble4(p, "rotv_A1", "rad/s", &d->rotv_A1, DVA_None);
    DDefMeaning("speed of the dual-mass flywheel's secondary side");
    DDefDouble4(p, "rotv_A2", "rad/s", &d->rotv_A2, DVA_None);
    char name[32];
    for (int i = 0; i <= d->n; i++) {
        DDefMeaning("torque of spring stage i of the dual-mass flywheel");
        snprintf(name, sizeof name, "Trq_Spring_%d", i);
        DDefDouble4(p, name, "Nm", &d->Trq_Spring[i], DVA_None);
    }
    for (int j = 0; j < d->n; j++) {
        DDefMeaning("speed of mass j of the dual-mass flywheel");
        snprintf(name, sizeof name, "m%d.rotv", j);
        DDefDouble4(p, name, "rad/s", &d->rotv[j], DVA_None);
        DDefMeaning("speed difference across mass j of the dual-mass flywheel");
        snprintf(name, sizeof name, "m%d.drotv", j);
        DDefDouble4(p, name, "rad/s", &d->drotv[j], DVA_None);
        DDefMeaning("friction torque at mass j of the dual-mass flywheel");
        snprintf(name, sizeof name, "m%d.Trq_Fric", j);
        DDefDouble4(p, name, "Nm", &d->Trq_Fric[j], DVA_None);
    }
    DDefMeaning("torque the clutch passes from input to output");
    DDefDouble4(p, "Trq_In2Out", "Nm", &d->fr.Trq_In2Out, DVA_None);
    DDefMeaning("clutch pedal position, 0 released .. 1 pressed");
    DDefDouble4(p, "Pedal.Pos", "", &d->fr.PedalPos, DVA_None);
    DDefMeaning("friction torque of the clutch");
    DDefDouble4(p, "Trq_fric", "Nm", &d->fr.fric.Out, DVA_None);
    DDefMeaning("largest friction torque the clutch can pass now");
    DDefDouble4(p, "Trq_max_fric", "Nm", &d->fr.fric.Limit, DVA_None);
    DDefMeaning("slip speed of the clutch");
    DDefDouble4(p, "drotv_In2Out", "rad/s", &d->fr.drotv_In2Out, DVA_None);
    DDefMeaning("engagement of the clutch, 0 open .. 1 closed");
    DDefDouble4(p, "lambda", "", &d->fr.lambda, DVA_None);
    DDefMeaning("twist of the clutch while it sticks");
    DDefDouble4(p, "drot_Stick", "rad", &d->fr.drot_Stick, DVA_None);
    DDefaultDelete(p);
}

void release(DMF *d)
{
    pt::frictionFree(d->fr);
    delete d;
}

// Whether the explicit step h carries the arc spring's elements. Their fastest mode, that of
// neighbours turning against each other, has at most four times one segment's stiffness and
// damping (as their cosine share acts) on one element; such a mode holds for 4 - 2 a - b > 0 with
// a = h K_d / I and b = h^2 K_s / I.
bool elementsHold(const DMF &d, double h)
{
    const double Ks = 4 * d.c * d.C, Kd = 4 * d.k * d.C;
    return 4 - 2 * h * Kd / d.I_elem - h * h * Ks / d.I_elem > 0;
}

void *dmf_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    auto *d = new (std::nothrow) DMF{};
    if (d == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    pt::frictionRead(p, d->fr);
    auto atLeast = [&](const char *key, double def, double lo) { return std::clamp(p.dblOpt(key, def), lo, 1e100); };
    d->c = atLeast("DMF.c", 3000, 0.001);
    d->k = atLeast("DMF.k", 5, 0.001);
    d->rm = atLeast("DMF.rm", 0.114, 0.001);
    d->ra = atLeast("DMF.ra", 0.125, 0.001);
    if (!(d->ra > d->rm))
        p.error("DMF middle line Radius (%.3f) must be smaller than outer radius (%.3f)", d->rm, d->ra);
    d->mu = std::clamp(p.dblOpt("DMF.mu", 0.01), 1e-4, 1.0);
    d->Trq_fric = std::clamp(p.dblOpt("DMF.Trq_fric", 10), 0.001, 50.0);
    const double n = p.dblOpt("DMF.n_mass", 3);
    d->n = n < 1 ? 1 : n > kMaxElements ? kMaxElements : (int)n;
    d->mass = atLeast("DMF.mass", 0.326, 0.001) / d->n;
    d->I_elem = atLeast("DMF.I_spring", 0.008463, 1e-5) / d->n;
    d->I_prim = atLeast("DMF.I_prim", 0.01, 1e-5);
    d->I_sec = atLeast("DMF.I_sec", 0.01, 1e-5);
    // A zero speed scale would make the smoothed friction sign 0/0 for an element at rest.
    d->drotv_lim = std::max(p.dblOpt("DMF.drotv_lim", 0.005), 1e-6);
    const double phi = M_PI / (2 * d->n + 1);
    d->S = std::sin(phi);
    d->C = std::cos(phi);
    cfg->ClKind = PTClKind_Friction;
    // The light spring elements turn quickly: a sub-step too long for them runs away at once.
    const int rate = PowerTrain.OSRate;
    if (p.ok() && rate >= 1 && SimCore.DeltaT > 0 && !elementsHold(*d, SimCore.DeltaT / rate)) {
        int need = rate;
        while (need < pt::kMaxOSRate && !elementsHold(*d, SimCore.DeltaT / need))
            need++;
        p.error("DMF: a sub-step of %g ms is too long for the arc spring's elements: 'PowerTrain.OSRate' = %d must be "
                "at least %d",
                1000 * SimCore.DeltaT / rate, rate, need);
    }
    if (!p.ok()) {
        release(d);
        return nullptr;
    }
    return d;
}

int dmf_Calc(DMF *d, tPTClutch_IF *IF, double dt)
{
    const int n = d->n;
    const double Tc = pt::frictionTorque(d->fr, IF->Pos, d->rotv_A2 - IF->rotv_out, d->rot_A2, IF->rot_out, false);
    const double wp = IF->rotv_in, php = IF->rot_in;
    d->rot_A1 = php;
    d->rotv_A1 = wp;
    const double Tb = wp - d->rotv_A2 < 0 ? -d->Trq_fric : d->Trq_fric;
    for (int j = 0; j < n; j++)
        d->drotv[j] = d->rotv[j] - wp;
    for (int i = 0; i <= n; i++) {
        const double phA = i == 0 ? php : d->rot[i - 1], wA = i == 0 ? wp : d->rotv[i - 1];
        const double phB = i == n ? d->rot_A2 : d->rot[i], wB = i == n ? d->rotv_A2 : d->rotv[i];
        const double T = d->c * (phA - phB) + d->k * (wA - wB);
        d->Trq_Spring[i] = T;
        d->R[i] = d->S * T;
        d->U[i] = d->C * T;
    }
    const double F = d->mass * wp * wp * d->rm * d->ra;
    double sum = 0;
    for (int j = 0; j < n; j++) {
        const double Tf =
            d->mu * std::max(0.0, F + d->R[j] + d->R[j + 1]) * std::tanh(2 * std::fabs(d->drotv[j]) / d->drotv_lim);
        d->Trq_Fric[j] = Tf;
        const double sigma = d->drotv[j] < 0 ? -1 : 1;
        pt::advance(d->rotv[j], d->rot[j], (d->U[j] - d->U[j + 1] - sigma * Tf) / d->I_elem, dt);
        sum += sigma * Tf;
    }
    const double Jp = IF->Inert_in + d->I_prim;
    const double a = (IF->Trq_in - 2 * d->U[0] - Tb + 2 * sum) / Jp;
    pt::stepClutchInput(*IF, a, dt);
    IF->Trq_SuppInert = a * Jp;
    d->rota_A2 = (2 * d->U[n] - Tc + Tb) / (d->I_sec + d->fr.I_in);
    pt::advance(d->rotv_A2, d->rot_A2, d->rota_A2, dt);
    IF->Trq_out = Tc;
    IF->Inert_out = d->fr.I_out;
    IF->i_TrqIn2Out = 1 - d->fr.lambda;
    return 0;
}

void dmf_DeclQuants(DMF *d)
{
    if (d != nullptr)
        declare(d);
}

void dmf_Delete(DMF *d)
{
    if (d == nullptr)
        return;
    placeholder.n = d->n;
    declare(&placeholder);
    release(d);
}

int dmf_ModelCheck(DMF *d, tInfos *)
{
    return pt::clutchModelCheck("DMF", d->fr.I_in, d->fr.I_out);
}

int dmf_PreSimSetup(DMF *d, tPTClutch_PreSimIF *pre, tPTClutch_IF *IF)
{
    d->rotv_A2 = IF->rotv_in = pre->rotv_Engine;
    for (int j = 0; j < d->n; j++)
        d->rotv[j] = pre->rotv_Engine;
    return 0;
}

} // namespace

extern "C" int Clutch_Register_DMF(void)
{
    return pt::registerComponentKind(ModelClass_PTClutch, "DMF", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, dmf_New), pt::kindOp(PTOp_Calc, pt::onInstance<dmf_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<dmf_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<dmf_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<dmf_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<dmf_PreSimSetup>)});
}
