// TrailerQuants.cpp — the quantities of one trailer ("Tr.", "Tr2."): its phase, frames, bodies,
// aerodynamics, the towing side and the hitch, virtual loads and loads, its motion, and per wheel
// the suspension module, tire and wheel signals; and the names of the trailer's phases.
#include "TrailerPriv.h"

#include "DataDict.h"
#include "SimCore.h"
#include "Susp.h"
#include "Vehicle.h"

#include <string>

using namespace vq::trailermodel;

namespace {

// Declarations under one prefix, deleted with the object.
struct Prefix {
    tDDefPrefix *p;
    explicit Prefix(const std::string &text) : p(DDefaultCreate("%s", text.c_str())) {}
    ~Prefix() { DDefaultDelete(p); }
    Prefix(const Prefix &) = delete;
    Prefix &operator=(const Prefix &) = delete;
    void set(const std::string &text) { DDefPrefix(p, "%s", text.c_str()); }
    // Stored as doubles, written to result files as floats.
    void d(const std::string &name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4(p, name.c_str(), unit, var, place);
    }
    // Also as doubles in result files.
    void dd(const std::string &name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble(p, name.c_str(), unit, var, place);
    }
    // ".x", ".y", ".z"
    void vec(const std::string &name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4_3x1(p, name.c_str(), unit, var, place);
    }
    void vecd(const std::string &name, const char *unit, double *var)
    {
        DDefDouble_3x1(p, name.c_str(), unit, var, DVA_None);
    }
    // "x", "y", "z"
    void vecc(const std::string &name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4_3x1c(p, name.c_str(), unit, var, place);
    }
};

const char *const kPhaseNames[12] = {"SP unknown",       "SP Init",         "SP PrepModel (KO)", "SP PrepModel",
                                     "SP PrepWhlPlane",  "SP PrepOrientation", "SP PrepWhlRoad", "SP Sim",
                                     "SP End",           "SP End IdleGet",  "SP End IdleSet",    "SP Idle"};

void frameQuants(tTrailerModel &tr, const std::string &P)
{
    if (!SimCore_AddQuantsSelected("TrFr1"))
        return;
    Prefix p(P + "Fr1.");
    tBdyFrame &F = tr.Fr1;
    const struct { const char *name, *unit; double *v; } vecs[12] = {
        {"t_0", "m", F.t_0},           {"v_0", "m/s", F.v_0},         {"a_0", "m/s^2", F.a_0},
        {"r_zyx", "rad", F.r_zyx},     {"rv_zyx", "rad/s", F.rv_zyx}, {"ra_zyx", "rad/s^2", F.ra_zyx},
        {"omega_0", "rad/s", F.omega_0}, {"alpha_0", "rad/s^2", F.alpha_0}, {"v_1", "m/s", F.v_1},
        {"a_1", "m/s^2", F.a_1},       {"omega_1", "rad/s", F.omega_1}, {"alpha_1", "rad/s^2", F.alpha_1}};
    for (const auto &v : vecs)
        p.vecd(v.name, v.unit, v.v);
}

void bodySensorQuants(tBdySensor &s, const std::string &prefix)
{
    Prefix p(prefix);
    p.vec("t_0", "m", s.Pos_0);
    p.vec("t_1", "m", s.pos_Fr);
    p.vec("v_0", "m/s", s.Vel_0);
    p.vec("v_1", "m/s", s.Vel_B);
    p.vec("a_0", "m/s^2", s.Acc_0);
    p.vec("a_1", "m/s^2", s.Acc_B);
}

void wheelQuants(tTrailer &pub, tTrailerModel &tr, int i, const std::string &P)
{
    const std::string w = Trailer_TireNo_Str(i);
    tSuspMod *m = tr.pSuspMod[i];
    SuspMod_DeclQuants(m, P.c_str(), w.c_str());
    Prefix p(P + "C" + w + ".");
    p.vec("P.t_0", "m", m->TireCP.P.t_0);
    p.d("Trq_T2W", "Nm", &m->TireCP.Trq_T2W);
    if (SimCore_AddQuantsSelected("TrSuspMod")) {
        p.vec("Tire.Frc", "N", m->TireCP.Tire.Frc_W);
        p.vec("Tire.Trq", "Nm", m->TireCP.Tire.Trq_W);
        p.vec("Tire.FrcC", "N", m->TireCP.Tire.FrcC);
        p.vec("Tire.TrqC", "Nm", m->TireCP.Tire.TrqC);
        p.dd("Trq_B2C", "Nm", &m->Trq_B2C);
        p.dd("Trq_RollRes", "Nm", &m->TireCP.Trq_RollRes);
        DDefStates(DDefChar(p.p, "onRoad", "", reinterpret_cast<signed char *>(&m->TireCP.onRoad), DVA_None), 3, 0);
        p.vec("P.v01_W", "m/s", m->TireCP.P.v01_W);
        p.vec("CP_0", "m", m->TireCP.CP_0);
        p.vec("Z_W_0", "m", m->TireCP.Z_W_0);
    }
    p.set(P);
    tTrailerWheelOut &o = pub.Whl[i];
    p.d("WheelSpd_" + w, "rad/s", &o.rotv);
    p.d("WheelTurnSpd_" + w, "rad/s", &o.turnv);
    p.d("v" + w, "m/s", &o.v);
    p.d("SlipAngle" + w, "rad", &o.SlipAngle);
    p.d("LongSlip" + w, "", &o.LongSlip);
    p.d("TurnSlip" + w, "1/m", &o.TurnSlip);
    p.d("Fx" + w, "N", &o.Fx);
    p.d("Fy" + w, "N", &o.Fy);
    p.d("Fz" + w, "N", &o.Fz);
    p.d("Trq_Ext2Whl" + w, "Nm", &o.Trq_Ext, DVA_VC);
    p.d("TrqOvert" + w, "Nm", &o.TrqOvert);
    p.d("TrqRoll" + w, "Nm", &o.TrqRoll);
    p.d("TrqAlign" + w, "Nm", &o.TrqAlign);
    p.d("Camber" + w, "rad", &o.Camber);
    p.d("InclinAngle" + w, "rad", &o.InclinAngle);
    p.d("W" + w + ".Radius", "m", &o.Radius);
    p.vecc("C" + w + ".t", "m", pub.Carrier[i].t);
    p.vecc("C" + w + ".r", "rad", pub.Carrier[i].r);
    p.d("W" + w + ".rot", "rad", &o.rot);
    if (!trailer_HasTwinTires(&tr, i))
        return;
    tTrailerTwinOut &t = pub.TwinWhl[i];
    p.vec("C" + w + ".Twin.P.t_0", "m", m->TwinTireCP.P.t_0);
    p.d("C" + w + ".Twin.Trq_T2W", "Nm", &m->TwinTireCP.Trq_T2W);
    p.d("W" + w + ".Twin.Radius", "m", &t.Radius);
    p.d("WheelSpd_Twin" + w, "rad/s", &t.rotv);
    p.d("WheelTurnSpd_Twin" + w, "rad/s", &t.turnv);
    p.d("vTwin" + w, "m/s", &t.v);
    p.d("SlipAngleTwin" + w, "rad", &t.SlipAngle);
    p.d("LongSlipTwin" + w, "", &t.LongSlip);
    p.d("TurnSlipTwin" + w, "1/m", &t.TurnSlip);
    p.d("FxTwin" + w, "N", &t.Fx);
    p.d("FyTwin" + w, "N", &t.Fy);
    p.d("FzTwin" + w, "N", &t.Fz);
    p.d("TrqOvertTwin" + w, "Nm", &t.TrqOvert);
    p.d("TrqRollTwin" + w, "Nm", &t.TrqRoll);
    p.d("TrqAlignTwin" + w, "Nm", &t.TrqAlign);
    p.d("CamberTwin" + w, "rad", &t.Camber);
    p.d("InclinAngleTwin" + w, "rad", &t.InclinAngle);
}

} // namespace

extern "C" {

const char *trailer_SimPhase_Str(int phase)
{
    return phase >= 0 && phase < 12 ? kPhaseNames[phase] : "";
}

void trailer_SimPhase_Set(tTrailer *pub, int phase)
{
    if (pub->SimPhase != phase)
        pub->SimPhase = phase;
}

void trailer_DeclQuants(tTrailer *pub, tTrailerModel *tr, const char *prefix)
{
    if (!tr->ArraysInit)
        Trailer_ArraysInit(tr);
    const std::string P = prefix;
    {
        Prefix p(P);
        DDefStates(DDefInt(p.p, "SimPhase", "", &pub->SimPhase, DVA_None), 12, 0);
    }
    frameQuants(*tr, P);
    if (SimCore_AddQuantsSelected("Bdy1")) {
        bodySensorQuants(tr->ConSensor, P + "ConBdy1.");
        bodySensorQuants(tr->GenSensor, P + "GenBdy1.");
    }
    Prefix p(P + "Aero.");
    p.vec("Frc_1", "N", tr->Aero.IF.Frc_1);
    p.vec("Trq_1", "Nm", tr->Aero.IF.Trq_1);
    p.vec("vres_1", "m/s", tr->Aero.IF.ApproachVel_1);
    p.d("tau_1", "rad", &tr->Aero.IF.tau_1);
    p.d("tau2_1", "rad", &tr->Aero.IF.tau_2pi);
    if (SimCore_AddQuantsSelected("TrVhcl")) {
        p.set(P + "Vhcl.Hitch.");
        p.vecd("t_0", "m", tr->VhclHitch.t_0);
        p.vecd("v_0", "m/s", tr->VhclHitch.v_0);
        p.set(P + "Vhcl.Fr1");
        p.vecd("r_zyx", "rad", tr->VhclFr1.r_zyx);
        p.vecd("rv_zyx", "rad/s", tr->VhclFr1.rv_zyx);
    }
    if (SimCore_AddQuantsSelected("TrHitch")) {
        p.set(P + "Hitch.");
        p.vecc("dv_0.", "m/s", tr->Hitch.dv_0);
        p.vecc("drv_0.", "rad/s", tr->Hitch.drv_0);
        p.vec("Frc2Tr_1", "N", tr->Hitch.Frc2Tr_1);
        p.vec("Trq2Tr_1", "Nm", tr->Hitch.Trq2Tr_1);
    }
    p.set(P + "Virtual.");
    p.vec("Frc_1", "N", pub->Virtual.Frc_1, DVA_VC);
    p.vec("Frc_0", "N", pub->Virtual.Frc_0, DVA_VC);
    p.vec("Trq_1", "Nm", pub->Virtual.Trq_1, DVA_VC);
    p.vec("Trq_0", "Nm", pub->Virtual.Trq_0, DVA_VC);
    p.set(P);
    for (int k = 0; k < 3; k++) {
        const std::string L = "Load." + std::to_string(k) + ".";
        p.d(L + "mass", "kg", &pub->Load[k].mass, DVA_VC);
        p.d(L + "tx", "m", &pub->Load[k].t[0], DVA_VC);
        p.d(L + "ty", "m", &pub->Load[k].t[1], DVA_VC);
        p.d(L + "tz", "m", &pub->Load[k].t[2], DVA_VC);
    }
    p.set(P + "Hitch.");
    p.vecc("t", "m", pub->Hitch.t);
    p.vecc("v", "m/s", pub->Hitch.v);
    p.vecc("dt_0.", "m", tr->Hitch.dt_0);
    p.vecc("dr_0.", "rad", tr->Hitch.dr_0);
    p.vecc("Frc2Tr.", "N", pub->Hitch.Frc2Tr);
    p.vecc("Trq2Tr.", "Nm", pub->Hitch.Trq2Tr);
    const char *axes[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; k++) {
        p.d(std::string("Frc2Tr.") + axes[k] + "_1", "N", &tr->Hitch.Frc2Tr_1[k]);
        p.d(std::string("Trq2Tr.") + axes[k] + "_1", "Nm", &tr->Hitch.Trq2Tr_1[k]);
    }
    if (tr->Index == 0 && trailerCount() == 2) {
        p.set(P + "Hitch2.");
        p.vecc("t", "m", pub->Hitch2.t);
        p.vecc("v", "m/s", pub->Hitch2.v);
        p.vecc("Frc2Tr.", "N", pub->Hitch2.Frc2Tr);
        p.vecc("Trq2Tr.", "Nm", pub->Hitch2.Trq2Tr);
    }
    p.set(P);
    const struct { const char *name, *unit; double *v; } motion[] = {
        {"Roll", "rad", &pub->Roll},          {"Pitch", "rad", &pub->Pitch},
        {"Yaw", "rad", &pub->Yaw},            {"RollVel", "rad/s", &pub->RollVel},
        {"PitchVel", "rad/s", &pub->PitchVel}, {"YawVel", "rad/s", &pub->YawVel},
        {"RollAcc", "rad/s^2", &pub->RollAcc}, {"PitchAcc", "rad/s^2", &pub->PitchAcc},
        {"YawAcc", "rad/s^2", &pub->YawAcc},  {"SSAngle", "rad", &pub->SSAngle},
        {"SideSlipAngle", "rad", &pub->SideSlipAngle}, {"SideSlipAngle2", "rad", &pub->SideSlipAngle2},
        {"SideSlipAngleVel", "rad/s", &pub->SideSlipAngleVel}};
    for (const auto &m : motion)
        p.d(m.name, m.unit, m.v);
    p.vecc("t", "m", pub->Con.t);
    p.vecc("v", "m/s", pub->Con_v_1);
    p.vecc("a", "m/s^2", pub->Con_a_1);
    p.d("v", "m/s", &pub->v);
    p.d("atHori", "m/s^2", &pub->atHori);
    p.d("alHori", "m/s^2", &pub->alHori);
    p.set(P + "Fr1.");
    p.vecc("t", "m", pub->Fr1.t);
    p.vecc("v", "m/s", pub->Fr1.v);
    p.vecc("a", "m/s^2", pub->Fr1.a);
    p.vecc("r", "rad", pub->Fr1.r);
    p.vecc("rv", "rad/s", pub->Fr1.rv);
    p.set(P + "Con.");
    p.vecc("t", "m", pub->Con.t);
    p.vecc("v", "m/s", pub->Con.v_0);
    p.vecc("a", "m/s^2", pub->Con.a_0);
    for (int k = 0; k < 3; k++) {
        p.d(std::string("v") + axes[k] + "_1", "m/s", &pub->Con_v_1[k]);
        p.d(std::string("a") + axes[k] + "_1", "m/s^2", &pub->Con_a_1[k]);
    }
    p.d("v", "m/s", &pub->v);
    p.d("vHori", "m/s", &pub->vHori);
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        p.set(P + "Pvt.");
        p.d("rz", "rad", &pub->Pvt.rz);
        p.d("rzv", "rad/s", &pub->Pvt.rzv);
        p.d("rza", "rad/s^2", &pub->Pvt.rza);
        p.d("Trq", "Nm", &tr->Pvt.Trq);
        p.set(P + "Drw.");
        p.d("ry", "rad", &pub->Drw.ry);
        p.d("ryv", "rad/s", &pub->Drw.ryv);
        p.d("rya", "rad/s^2", &pub->Drw.rya);
        p.d("Trq", "Nm", &tr->Drw.Trq);
    }
    for (int i = 0; i < wheelCount(*tr); i++)
        wheelQuants(*pub, *tr, i, P);
}

} // extern "C"
