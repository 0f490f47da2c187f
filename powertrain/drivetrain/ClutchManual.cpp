// ClutchManual.cpp — the clutch kind "Manual", a dry friction clutch worked by a pedal or an
// actuator: the position becomes a disengagement fraction; the transmitted torque is a friction
// torque over the slip speed plus, while the clutch sticks, a torsional spring between its two
// sides, limited by the torque capacity and scaled by the engaged fraction.
#include "DTPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

constexpr double kDeg2Rad = 0.017453292;

struct Manual {
    int curve;                    // stick spring from a curve instead of a stiffness
    double PedalPos;              // disengagement fraction
    double lambda;
    double ConnectPos, DisconnectPos, recip;
    double I_in, I_out;           // kgm^2
    double drotv_In2Out;          // rad/s
    tPseudoTanH fric;             // friction torque over slip speed, saturating at the capacity
    double Trq_In2Out;            // Nm
    int stick;
    double c;                     // Nm/rad
    tLinMap *stickCurve;          // twist (rad) -> Nm
    double refIn, refOut;         // rad, the two sides' angles when sticking began
    double drot_Stick;            // rad, filtered twist
};
Manual placeholder;               // the quantities' home while no instance exists

void declare(Manual *m)
{
    if (!SimCore_AddQuantsSelected("Clutch-Manual"))
        return;
    tDDefPrefix *p = DDefaultCreate("PT.C.Man.");
    DDefDouble4(p, "Trq_In2Out", "Nm", &m->Trq_In2Out, DVA_None);
    DDefDouble4(p, "Pedal.Pos", "", &m->PedalPos, DVA_None);
    DDefDouble4(p, "Trq_fric", "Nm", &m->fric.Out, DVA_None);
    DDefDouble4(p, "Trq_max_fric", "Nm", &m->fric.Limit, DVA_None);
    DDefDouble4(p, "drotv_In2Out", "rad/s", &m->drotv_In2Out, DVA_None);
    DDefDouble4(p, "lambda", "", &m->lambda, DVA_None);
    DDefDouble4(p, "drot_Stick", "rad", &m->drot_Stick, DVA_None);
    DDefaultDelete(p);
}

void release(Manual *m)
{
    LMDelete(m->stickCurve);
    delete m;
}

void *manual_New(tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTClutch, kindKey))
        return nullptr;
    auto *m = new (std::nothrow) Manual{};
    if (m == nullptr)
        return nullptr;
    pt::KindParams p(inf, pt::kindPrefix("Clutch", suffix));
    p.inertias(m->I_in, m->I_out, "Clutch", 1e-4, 1e-4);

    m->ConnectPos = std::clamp(p.dblOpt("ConnectPos", 0.3), 0.0, 1.0);
    m->DisconnectPos = std::clamp(p.dblOpt("DisconnectPos", 0.7), 0.0, 1.0);
    if (m->DisconnectPos > m->ConnectPos) {
        m->recip = 1 / (m->DisconnectPos - m->ConnectPos);
    } else {
        p.error("Clutch.Connect (%.3f) must be smaller than Disconnect (%.3f)", m->ConnectPos, m->DisconnectPos);
        m->ConnectPos = 0.3;
        m->DisconnectPos = 0.7;
        m->recip = 2.5;
    }

    double trqMax = p.dblOpt("Trq_max", 300), slopeDef;
    if (trqMax < 1) {
        trqMax = 1;
        slopeDef = 0.1;
    } else if (trqMax > 1e6) {
        trqMax = 1e6;
        slopeDef = 1e5;
    } else {
        slopeDef = 0.1 * trqMax;
    }
    double slope = std::clamp(p.dblOpt("slope", slopeDef), 1.0, 1000.0);
    Init_PseudoTanH(&m->fric, slope, trqMax);

    if (std::string(p.strOpt("c.Kind", "Linear")) == "Curve") {
        m->curve = 1;
        double amplify = p.dblOpt("c.Amplify", 1);
        pt::Table<float> t = p.tableFltOpt("c.Data", 2);
        if (!t) {
            p.error("Failed to read the parameter '%s'", p.key("c.Data").c_str());
        } else {
            float *twist = t.values.get(), *trq = twist + t.rows;
            for (int k = 0; k < t.rows; k++) {
                twist[k] = (float)(twist[k] * kDeg2Rad);
                trq[k] = (float)(trq[k] * amplify);
            }
            m->stickCurve = LMInit(twist, trq, t.rows, 0);
            if (m->stickCurve == nullptr)
                p.error("Can't initialize curve '%s'", p.key("c.Data").c_str());
        }
    } else {
        m->c = std::clamp(p.dblOpt("c", 1500), 0.001, 1e100);
    }
    cfg->ClKind = PTClKind_Friction;
    if (!p.ok()) {
        release(m);
        return nullptr;
    }
    return m;
}

int manual_Calc(Manual *m, tPTClutch_IF *IF, double dt)
{
    const double pos = IF->Pos;
    double lambda = pos <= m->ConnectPos      ? 0
                    : pos >= m->DisconnectPos ? 1
                                              : (pos - m->ConnectPos) * m->recip;
    m->PedalPos = m->lambda = lambda;
    m->drotv_In2Out = IF->rotv_in - IF->rotv_out;

    if (!m->stick && lambda <= 0.01) {
        m->stick = 1;
        m->refIn = IF->rot_in;
        m->refOut = IF->rot_out;
    } else if (m->stick && lambda > 0.01) {
        m->stick = 0;
    }
    Calc_PseudoTanH(&m->fric, m->drotv_In2Out);

    const double trqMax = m->fric.Limit;
    double Ts = 0;
    if (m->stick) {
        double twist = (IF->rot_in - m->refIn) - (IF->rot_out - m->refOut);
        Ts = m->curve ? LMEval(m->stickCurve, twist) : m->c * twist;
        if (std::fabs(Ts) > trqMax) {
            // The stick point slips along, so the next step starts from the limited twist.
            twist = (twist < 0 ? -1 : 1) * trqMax / std::fabs(Ts / twist);
            m->refIn = IF->rot_in - twist - (IF->rot_out - m->refOut);
        }
        m->drot_Stick += (twist - m->drot_Stick) * 0.1;
    } else {
        m->drot_Stick = m_FlushTiny(m->drot_Stick + (0 - m->drot_Stick) * 0.05);
    }
    if (SimCore.State < SCState_StartWait || SimCore.State > SCState_Simulate)
        m->drot_Stick = 0;

    const double T = std::clamp(Ts + m->fric.Out, -trqMax, trqMax) * (1 - lambda);
    m->Trq_In2Out = IF->Trq_out = T;
    const double J = m->I_in + IF->Inert_in;
    const double a = (IF->Trq_in - T) / J;
    IF->Trq_SuppInert = a * J;
    pt::stepClutchInput(*IF, a, dt);
    IF->i_TrqIn2Out = 1 - lambda;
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
    return pt::registerComponentKind(ModelClass_PTClutch, "Manual", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, manual_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<manual_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<manual_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<manual_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<manual_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<pt::clutchPreSimSetup>)});
}
