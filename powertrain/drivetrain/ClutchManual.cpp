// ClutchManual.cpp — the clutch kind "Manual", a dry friction clutch worked by a pedal or an
// actuator: the position becomes a disengagement fraction; the transmitted torque is a friction
// torque over the slip speed plus, while the clutch sticks, a torsional spring between its two
// sides, limited by the torque capacity and scaled by the engaged fraction.
#include "FrictionPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

// Computes the torque of a friction clutch and runs it as a clutch kind. The friction functions in
// pt are a core that the dual-mass flywheel kind also calls: frictionRead fills the record once,
// frictionTorque turns position, slip and angles into a torque at every step, and frictionFree
// gives up the spring curve. The manual_ functions wrap this core and move the input side with its
// result. The stick state and its anchor angles live in the record between steps, so each instance
// needs its own.
constexpr double kDeg2Rad = 0.017453292;

using Manual = pt::FrictionClutch;
Manual placeholder; // the quantities' home while no instance exists

void declare(Manual *m)
{
    if (!SimCore_AddQuantsSelected("Clutch-Manual"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.C.Man.");
    DDefMeaning("torque the clutch passes from input to output");
    DDefDouble4(p, "Trq_In2Out", "Nm", &m->Trq_In2Out, DVA_None);
    DDefMeaning("clutch pedal position, 0 released .. 1 pressed");
    DDefDouble4(p, "Pedal.Pos", "", &m->PedalPos, DVA_None);
    DDefMeaning("friction torque of the clutch");
    DDefDouble4(p, "Trq_fric", "Nm", &m->fric.Out, DVA_None);
    DDefMeaning("largest friction torque the clutch can pass now");
    DDefDouble4(p, "Trq_max_fric", "Nm", &m->fric.Limit, DVA_None);
    DDefMeaning("slip speed of the clutch");
    DDefDouble4(p, "drotv_In2Out", "rad/s", &m->drotv_In2Out, DVA_None);
    DDefMeaning("engagement of the clutch, 0 open .. 1 closed");
    DDefDouble4(p, "lambda", "", &m->lambda, DVA_None);
    DDefMeaning("twist of the clutch while it sticks");
    DDefDouble4(p, "drot_Stick", "rad", &m->drot_Stick, DVA_None);
    DDefaultDelete(p);
}

void release(Manual *m)
{
    pt::frictionFree(*m);
    delete m;
}

} // namespace

namespace pt {

// Problems are collected in p rather than returned, so the caller has to test p.ok() before it
// uses f.
void frictionRead(KindParams &p, FrictionClutch &f)
{
    p.inertias(f.I_in, f.I_out, "Clutch", 1e-4, 1e-4);

    f.ConnectPos = std::clamp(p.dblOpt("ConnectPos", 0.3), 0.0, 1.0);
    f.DisconnectPos = std::clamp(p.dblOpt("DisconnectPos", 0.7), 0.0, 1.0);
    if (f.DisconnectPos > f.ConnectPos) {
        // With the defaults this is 1 / (0.7 - 0.3) = 2.5. Equal positions take the other branch,
        // which avoids a division by zero.
        f.recip = 1 / (f.DisconnectPos - f.ConnectPos);
    } else {
        p.error("Clutch.Connect (%.3f) must be smaller than Disconnect (%.3f)", f.ConnectPos, f.DisconnectPos);
        f.ConnectPos = 0.3;
        f.DisconnectPos = 0.7;
        f.recip = 2.5;
    }

    double trqMax = p.dblOpt("Trq_max", 300), slopeDef;
    // Below 1 Nm the capacity is 1 Nm; none at all is told, since such a clutch leaves the car
    // standing with the engine running.
    if (!(trqMax > 0))
        LogWarnF(EC_Init, "'%s' = %g is no capacity: the clutch passes at most 1 Nm, file '%s'",
                 p.key("Trq_max").c_str(), trqMax, iGetFilename(p.inf));
    if (trqMax < 1) {
        trqMax = 1;
        slopeDef = 0.1;
    } else if (trqMax > 1e6) {
        trqMax = 1e6;
        slopeDef = 1e5;
    } else {
        slopeDef = 0.1 * trqMax;
    }
    // The limits also act on the default: a capacity of 300 Nm gives 30, while 5 Nm gives 0.5,
    // raised to 1.
    double slope = std::clamp(p.dblOpt("slope", slopeDef), 1.0, 1000.0);
    Init_PseudoTanH(&f.fric, slope, trqMax);

    if (std::string(p.strOpt("c.Kind", "Linear")) == "Curve") {
        f.curve = 1;
        double amplify = p.dblOpt("c.Amplify", 1);
        Table<float> t = p.tableFltOpt("c.Data", 2);
        if (!t) {
            p.error("Failed to read the parameter '%s'", p.key("c.Data").c_str());
        } else {
            // The table is stored column by column: with 3 rows, the twists are values 0 to 2 and
            // the torques 3 to 5. Twists come in degrees and are converted in place.
            float *twist = t.values.get(), *trq = twist + t.rows;
            for (int k = 0; k < t.rows; k++) {
                twist[k] = (float)(twist[k] * kDeg2Rad);
                trq[k] = (float)(trq[k] * amplify);
            }
            f.stickCurve = LMInit(twist, trq, t.rows, 0);
            if (f.stickCurve == nullptr)
                p.error("Can't initialize curve '%s'", p.key("c.Data").c_str());
        }
    } else {
        f.c = std::clamp(p.dblOpt("c", 1500), 0.001, 1e100);
    }
}

void frictionFree(FrictionClutch &f)
{
    LMDelete(f.stickCurve);
    f.stickCurve = nullptr;
}

// The filtered flag only smooths the reported drot_Stick; the returned torque does not depend on
// it.
double frictionTorque(FrictionClutch &f, double pos, double drotv, double rotIn, double rotOut, bool filtered)
{
    double lambda = pos <= f.ConnectPos ? 0 : pos >= f.DisconnectPos ? 1 : (pos - f.ConnectPos) * f.recip;
    f.PedalPos = f.lambda = lambda;
    f.drotv_In2Out = drotv;

    // Anchoring at the present angles starts the spring at zero twist, however far the sides
    // turned apart while slipping. With the default positions, lambda reaches 0.01 at position
    // 0.304.
    if (!f.stick && lambda <= 0.01) {
        f.stick = 1;
        f.refIn = rotIn;
        f.refOut = rotOut;
    } else if (f.stick && lambda > 0.01) {
        f.stick = 0;
    }
    Calc_PseudoTanH(&f.fric, drotv);

    const double trqMax = f.fric.Limit;
    double Ts = 0;
    if (f.stick) {
        double twist = (rotIn - f.refIn) - (rotOut - f.refOut);
        Ts = f.curve ? LMEval(f.stickCurve, twist) : f.c * twist;
        if (std::fabs(Ts) > trqMax) {
            // The stick point slips along, so the next step starts from the limited twist.
            twist = (twist < 0 ? -1 : 1) * trqMax / std::fabs(Ts / twist);
            // With 1500 Nm/rad and a capacity of 300 Nm, a twist of 0.5 rad gives 750 Nm and is
            // cut to 300 / 1500 = 0.2 rad, which the moved refIn then yields. Ts keeps its 750 Nm
            // and is limited below.
            f.refIn = rotIn - twist - (rotOut - f.refOut);
        }
        f.drot_Stick = filtered ? f.drot_Stick + (twist - f.drot_Stick) * 0.1 : twist;
    } else {
        f.drot_Stick = filtered ? m_FlushTiny(f.drot_Stick + (0 - f.drot_Stick) * 0.05) : 0;
    }
    if (SimCore.State < SCState_StartWait || SimCore.State > SCState_Simulate)
        f.drot_Stick = 0;

    // The sum is limited before it is scaled, so spring and friction together stay within the
    // capacity; 300 Nm at lambda 0.5 passes 150 Nm.
    const double T = std::clamp(Ts + f.fric.Out, -trqMax, trqMax) * (1 - lambda);
    f.Trq_In2Out = T;
    return T;
}

} // namespace pt

namespace {

void *manual_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    // The braces matter: frictionRead sets curve only for a curve spring, and the first step
    // already reads stick.
    auto *m = new (std::nothrow) Manual{};
    if (m == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    pt::frictionRead(p, *m);
    cfg->ClKind = PTClKind_Friction;
    if (!p.ok()) {
        release(m);
        return nullptr;
    }
    return m;
}

int manual_Calc(Manual *m, tPTClutch_IF *IF, double dt)
{
    // Has to run before stepClutchInput, so that the torque belongs to the speeds and angles at
    // the start of the step.
    const double T = pt::frictionTorque(*m, IF->Pos, IF->rotv_in - IF->rotv_out, IF->rot_in, IF->rot_out, true);
    IF->Trq_out = T;
    const double J = m->I_in + IF->Inert_in;
    // 120 Nm in, 100 Nm passed and 0.25 kgm^2 give 80 rad/s^2; Trq_SuppInert is then the 20 Nm
    // spent on speeding up the input side.
    const double a = (IF->Trq_in - T) / J;
    IF->Trq_SuppInert = a * J;
    pt::stepClutchInput(*IF, a, dt);
    IF->i_TrqIn2Out = 1 - m->lambda;
    IF->Inert_out = m->I_out;
    return 0;
}

void manual_DeclQuants(Manual *m)
{
    if (m != nullptr)
        declare(m);
}

void manual_Delete(Manual *m)
{
    if (m == nullptr)
        return;
    // Must come before release: it declares the quantities on the static record, as the instance's
    // fields are about to be freed.
    declare(&placeholder);
    release(m);
}

int manual_ModelCheck(Manual *m, tInfos *)
{
    return pt::clutchModelCheck("Manual", m->I_in, m->I_out);
}

} // namespace

extern "C" int Clutch_Register_Manual(void)
{
    // The shared pre-simulation setup is enough here because frictionTorque sets its anchors
    // itself on the first engaged step.
    return pt::registerComponentKind(ModelClass_PTClutch, "Manual", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, manual_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<manual_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<manual_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<manual_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<manual_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<pt::clutchPreSimSetup>)});
}
