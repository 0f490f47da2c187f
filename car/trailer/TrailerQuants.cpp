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

const char *const kPhaseNames[12] = {"SP unknown",     "SP Init",         "SP PrepModel (KO)",
                                     "SP PrepModel",   "SP PrepWhlPlane", "SP PrepOrientation",
                                     "SP PrepWhlRoad", "SP Sim",          "SP End",
                                     "SP End IdleGet", "SP End IdleSet",  "SP Idle"};

void frameQuants(tTrailerModel &tr, const std::string &P)
{
    if (!SimCore_AddQuantsSelected("TrFr1"))
        return;
    Prefix p(P + "Fr1.");
    tBdyFrame &F = tr.Fr1;
    const struct {
        const char *name, *unit;
        double *v;
        const char *meaning;
    } vecs[12] = {{"t_0", "m", F.t_0, "origin of the trailer's body frame in Fr0"},
                  {"v_0", "m/s", F.v_0, "velocity of the trailer frame's origin in Fr0"},
                  {"a_0", "m/s^2", F.a_0, "acceleration of the trailer frame's origin in Fr0"},
                  {"r_zyx", "rad", F.r_zyx, "rotation angles of the trailer frame against Fr0 (z-y-x order)"},
                  {"rv_zyx", "rad/s", F.rv_zyx, "rates of the trailer frame's rotation angles"},
                  {"ra_zyx", "rad/s^2", F.ra_zyx, "second derivatives of the trailer frame's rotation angles"},
                  {"omega_0", "rad/s", F.omega_0, "angular velocity of the trailer frame in Fr0"},
                  {"alpha_0", "rad/s^2", F.alpha_0, "angular acceleration of the trailer frame in Fr0"},
                  {"v_1", "m/s", F.v_1, "velocity of the trailer frame's origin in its own axes"},
                  {"a_1", "m/s^2", F.a_1, "acceleration of the trailer frame's origin in its own axes"},
                  {"omega_1", "rad/s", F.omega_1, "angular velocity of the trailer frame in its own axes"},
                  {"alpha_1", "rad/s^2", F.alpha_1, "angular acceleration of the trailer frame in its own axes"}};
    for (const auto &v : vecs) {
        DDefMeaning(v.meaning);
        p.vecd(v.name, v.unit, v.v);
    }
}

void bodySensorQuants(tBdySensor &s, const std::string &prefix)
{
    Prefix p(prefix);
    DDefMeaning("position of the body point in Fr0");
    p.vec("t_0", "m", s.Pos_0);
    DDefMeaning("position of the body point in the trailer's frame");
    p.vec("t_1", "m", s.pos_Fr);
    DDefMeaning("velocity of the body point in Fr0");
    p.vec("v_0", "m/s", s.Vel_0);
    DDefMeaning("velocity of the body point in the trailer's frame");
    p.vec("v_1", "m/s", s.Vel_B);
    DDefMeaning("acceleration of the body point in Fr0");
    p.vec("a_0", "m/s^2", s.Acc_0);
    DDefMeaning("acceleration of the body point in the trailer's frame");
    p.vec("a_1", "m/s^2", s.Acc_B);
}

void wheelQuants(tTrailer &pub, tTrailerModel &tr, int i, const std::string &P)
{
    const std::string w = Trailer_TireNo_Str(i);
    tSuspMod *m = tr.pSuspMod[i];
    SuspMod_DeclQuants(m, P.c_str(), w.c_str());
    Prefix p(P + "C" + w + ".");
    DDefMeaning("position of the tire's contact point in Fr0");
    p.vec("P.t_0", "m", m->TireCP.P.t_0);
    DDefMeaning("torque of the tire on the wheel about its axle");
    p.d("Trq_T2W", "Nm", &m->TireCP.Trq_T2W);
    if (SimCore_AddQuantsSelected("TrSuspMod")) {
        DDefMeaning("force of the tire on the wheel, in the wheel's frame");
        p.vec("Tire.Frc", "N", m->TireCP.Tire.Frc_W);
        DDefMeaning("moment of the tire on the wheel, in the wheel's frame");
        p.vec("Tire.Trq", "Nm", m->TireCP.Tire.Trq_W);
        DDefMeaning("force of the tire on the wheel carrier, in the carrier's frame Fr2");
        p.vec("Tire.FrcC", "N", m->TireCP.Tire.FrcC);
        DDefMeaning("moment of the tire on the wheel carrier about the wheel centre, in Fr2, without its "
                    "part about the spin axis (Trq_T2W)");
        p.vec("Tire.TrqC", "Nm", m->TireCP.Tire.TrqC);
        DDefMeaning("brake torque on the wheel carrier");
        p.dd("Trq_B2C", "Nm", &m->Trq_B2C);
        DDefMeaning("rolling resistance moment of the tire");
        p.dd("Trq_RollRes", "Nm", &m->TireCP.Trq_RollRes);
        DDefMeaning("1 while the wheel finds road under it, 0 off the road");
        DDefStates(DDefChar(p.p, "onRoad", "", reinterpret_cast<signed char *>(&m->TireCP.onRoad), DVA_None), 3, 0);
        DDefMeaning("speed of the contact point over the road, in the wheel's frame");
        p.vec("P.v01_W", "m/s", m->TireCP.P.v01_W);
        DDefMeaning("road point under the wheel in Fr0");
        p.vec("CP_0", "m", m->TireCP.CP_0);
        DDefMeaning("road normal under the wheel in Fr0");
        p.vec("Z_W_0", "m", m->TireCP.Z_W_0);
    }
    p.set(P);
    tTrailerWheelOut &o = pub.Whl[i];
    DDefMeaning("spin speed of the trailer's wheel");
    p.d("WheelSpd_" + w, "rad/s", &o.rotv);
    DDefMeaning("turn speed of the wheel about the road normal");
    p.d("WheelTurnSpd_" + w, "rad/s", &o.turnv);
    DDefMeaning("speed of the wheel centre over the road");
    p.d("v" + w, "m/s", &o.v);
    DDefMeaning("slip angle of the tire");
    p.d("SlipAngle" + w, "rad", &o.SlipAngle);
    DDefMeaning("longitudinal slip of the tire");
    p.d("LongSlip" + w, "", &o.LongSlip);
    DDefMeaning("turn slip of the tire");
    p.d("TurnSlip" + w, "1/m", &o.TurnSlip);
    DDefMeaning("longitudinal tire force");
    p.d("Fx" + w, "N", &o.Fx);
    DDefMeaning("lateral tire force");
    p.d("Fy" + w, "N", &o.Fy);
    DDefMeaning("vertical tire force (wheel load)");
    p.d("Fz" + w, "N", &o.Fz);
    DDefMeaning("torque on the wheel from outside (a trailer drive or brake)");
    p.d("Trq_Ext2Whl" + w, "Nm", &o.Trq_Ext, DVA_VC);
    DDefMeaning("overturning moment of the tire");
    p.d("TrqOvert" + w, "Nm", &o.TrqOvert);
    DDefMeaning("rolling resistance moment of the tire");
    p.d("TrqRoll" + w, "Nm", &o.TrqRoll);
    DDefMeaning("aligning moment of the tire");
    p.d("TrqAlign" + w, "Nm", &o.TrqAlign);
    DDefMeaning("camber angle of the wheel against the road");
    p.d("Camber" + w, "rad", &o.Camber);
    DDefMeaning("inclination of the wheel against the road normal");
    p.d("InclinAngle" + w, "rad", &o.InclinAngle);
    DDefMeaning("loaded radius of the wheel");
    p.d("W" + w + ".Radius", "m", &o.Radius);
    DDefMeaning("position of the wheel carrier relative to its design position");
    p.vecc("C" + w + ".t", "m", pub.Carrier[i].t);
    DDefMeaning("rotation of the wheel carrier relative to its design position");
    p.vecc("C" + w + ".r", "rad", pub.Carrier[i].r);
    DDefMeaning("rotation angle of the wheel about its axle");
    p.d("W" + w + ".rot", "rad", &o.rot);
    if (!trailer_HasTwinTires(&tr, i))
        return;
    tTrailerTwinOut &t = pub.TwinWhl[i];
    DDefMeaning("position of the twin tire's contact point in Fr0");
    p.vec("C" + w + ".Twin.P.t_0", "m", m->TwinTireCP.P.t_0);
    DDefMeaning("torque of the twin tire on the wheel about its axle");
    p.d("C" + w + ".Twin.Trq_T2W", "Nm", &m->TwinTireCP.Trq_T2W);
    DDefMeaning("loaded radius of the twin wheel");
    p.d("W" + w + ".Twin.Radius", "m", &t.Radius);
    DDefMeaning("spin speed of the twin wheel");
    p.d("WheelSpd_Twin" + w, "rad/s", &t.rotv);
    DDefMeaning("turn speed of the twin wheel");
    p.d("WheelTurnSpd_Twin" + w, "rad/s", &t.turnv);
    DDefMeaning("speed of the twin wheel centre over the road");
    p.d("vTwin" + w, "m/s", &t.v);
    DDefMeaning("slip angle of the twin tire");
    p.d("SlipAngleTwin" + w, "rad", &t.SlipAngle);
    DDefMeaning("longitudinal slip of the twin tire");
    p.d("LongSlipTwin" + w, "", &t.LongSlip);
    DDefMeaning("turn slip of the twin tire");
    p.d("TurnSlipTwin" + w, "1/m", &t.TurnSlip);
    DDefMeaning("longitudinal force of the twin tire");
    p.d("FxTwin" + w, "N", &t.Fx);
    DDefMeaning("lateral force of the twin tire");
    p.d("FyTwin" + w, "N", &t.Fy);
    DDefMeaning("vertical force of the twin tire");
    p.d("FzTwin" + w, "N", &t.Fz);
    DDefMeaning("overturning moment of the twin tire");
    p.d("TrqOvertTwin" + w, "Nm", &t.TrqOvert);
    DDefMeaning("rolling resistance moment of the twin tire");
    p.d("TrqRollTwin" + w, "Nm", &t.TrqRoll);
    DDefMeaning("aligning moment of the twin tire");
    p.d("TrqAlignTwin" + w, "Nm", &t.TrqAlign);
    DDefMeaning("camber angle of the twin wheel");
    p.d("CamberTwin" + w, "rad", &t.Camber);
    DDefMeaning("inclination of the twin wheel against the road normal");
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
        DDefMeaning("phase of the trailer model in the test run's start and end");
        DDefStates(DDefInt(p.p, "SimPhase", "", &pub->SimPhase, DVA_None), 12, 0);
    }
    frameQuants(*tr, P);
    if (SimCore_AddQuantsSelected("Bdy1")) {
        bodySensorQuants(tr->ConSensor, P + "ConBdy1.");
        bodySensorQuants(tr->GenSensor, P + "GenBdy1.");
    }
    Prefix p(P + "Aero.");
    DDefMeaning("aerodynamic force on the trailer in its frame");
    p.vec("Frc_1", "N", tr->Aero.IF.Frc_1);
    DDefMeaning("aerodynamic moment on the trailer in its frame");
    p.vec("Trq_1", "Nm", tr->Aero.IF.Trq_1);
    DDefMeaning("approach speed of the air at the trailer, in its frame");
    p.vec("vres_1", "m/s", tr->Aero.IF.ApproachVel_1);
    DDefMeaning("angle of the approaching air at the trailer, -pi..pi");
    p.d("tau_1", "rad", &tr->Aero.IF.tau_1);
    DDefMeaning("angle of the approaching air at the trailer, 0..2 pi");
    p.d("tau2_1", "rad", &tr->Aero.IF.tau_2pi);
    if (SimCore_AddQuantsSelected("TrVhcl")) {
        p.set(P + "Vhcl.Hitch.");
        DDefMeaning("position of the towing vehicle's hitch point in Fr0");
        p.vecd("t_0", "m", tr->VhclHitch.t_0);
        DDefMeaning("velocity of the towing vehicle's hitch point in Fr0");
        p.vecd("v_0", "m/s", tr->VhclHitch.v_0);
        p.set(P + "Vhcl.Fr1");
        DDefMeaning("rotation angles of the towing vehicle's body frame");
        p.vecd("r_zyx", "rad", tr->VhclFr1.r_zyx);
        DDefMeaning("rates of the towing vehicle's body frame angles");
        p.vecd("rv_zyx", "rad/s", tr->VhclFr1.rv_zyx);
    }
    if (SimCore_AddQuantsSelected("TrHitch")) {
        p.set(P + "Hitch.");
        DDefMeaning("velocity of the trailer's hitch point relative to the vehicle's, in Fr0");
        p.vecc("dv_0.", "m/s", tr->Hitch.dv_0);
        DDefMeaning("angular velocity of the trailer relative to the vehicle, in Fr0");
        p.vecc("drv_0.", "rad/s", tr->Hitch.drv_0);
        DDefMeaning("force of the hitch on the trailer in the trailer's frame");
        p.vec("Frc2Tr_1", "N", tr->Hitch.Frc2Tr_1);
        DDefMeaning("moment of the hitch on the trailer in the trailer's frame");
        p.vec("Trq2Tr_1", "Nm", tr->Hitch.Trq2Tr_1);
    }
    p.set(P + "Virtual.");
    DDefMeaning("virtual force on the trailer in its frame (user code, direct access)");
    p.vec("Frc_1", "N", pub->Virtual.Frc_1, DVA_VC);
    DDefMeaning("virtual force on the trailer in Fr0");
    p.vec("Frc_0", "N", pub->Virtual.Frc_0, DVA_VC);
    DDefMeaning("virtual moment on the trailer in its frame");
    p.vec("Trq_1", "Nm", pub->Virtual.Trq_1, DVA_VC);
    DDefMeaning("virtual moment on the trailer in Fr0");
    p.vec("Trq_0", "Nm", pub->Virtual.Trq_0, DVA_VC);
    p.set(P);
    for (int k = 0; k < 3; k++) {
        const std::string L = "Load." + std::to_string(k) + ".";
        DDefMeaning("mass of the trailer's additional load");
        p.d(L + "mass", "kg", &pub->Load[k].mass, DVA_VC);
        DDefMeaning("x of the load's centre of mass in the trailer's design frame");
        p.d(L + "tx", "m", &pub->Load[k].t[0], DVA_VC);
        DDefMeaning("y of the load's centre of mass in the trailer's design frame");
        p.d(L + "ty", "m", &pub->Load[k].t[1], DVA_VC);
        DDefMeaning("z of the load's centre of mass in the trailer's design frame");
        p.d(L + "tz", "m", &pub->Load[k].t[2], DVA_VC);
    }
    p.set(P + "Hitch.");
    DDefMeaning("position of the hitch point in Fr0");
    p.vecc("t", "m", pub->Hitch.t);
    DDefMeaning("velocity of the hitch point in Fr0");
    p.vecc("v", "m/s", pub->Hitch.v);
    DDefMeaning("offset of the trailer's hitch point from the vehicle's, in Fr0");
    p.vecc("dt_0.", "m", tr->Hitch.dt_0);
    DDefMeaning("rotation of the trailer against the vehicle at the hitch");
    p.vecc("dr_0.", "rad", tr->Hitch.dr_0);
    DDefMeaning("force of the hitch on the trailer in Fr0");
    p.vecc("Frc2Tr.", "N", pub->Hitch.Frc2Tr);
    DDefMeaning("moment of the hitch on the trailer in Fr0");
    p.vecc("Trq2Tr.", "Nm", pub->Hitch.Trq2Tr);
    const char *axes[3] = {"x", "y", "z"};
    for (int k = 0; k < 3; k++) {
        DDefMeaning("force of the hitch on the trailer along its own axis");
        p.d(std::string("Frc2Tr.") + axes[k] + "_1", "N", &tr->Hitch.Frc2Tr_1[k]);
        DDefMeaning("moment of the hitch on the trailer about its own axis");
        p.d(std::string("Trq2Tr.") + axes[k] + "_1", "Nm", &tr->Hitch.Trq2Tr_1[k]);
    }
    if (tr->Index == 0 && trailerCount() == 2) {
        p.set(P + "Hitch2.");
        DDefMeaning("position of the rear hitch (for a second trailer) in Fr0");
        p.vecc("t", "m", pub->Hitch2.t);
        DDefMeaning("velocity of the rear hitch in Fr0");
        p.vecc("v", "m/s", pub->Hitch2.v);
        DDefMeaning("force of the rear hitch on the second trailer in Fr0");
        p.vecc("Frc2Tr.", "N", pub->Hitch2.Frc2Tr);
        DDefMeaning("moment of the rear hitch on the second trailer in Fr0");
        p.vecc("Trq2Tr.", "Nm", pub->Hitch2.Trq2Tr);
    }
    p.set(P);
    const struct {
        const char *name, *unit;
        double *v;
        const char *meaning;
    } motion[] = {{"Roll", "rad", &pub->Roll, "roll angle of the trailer against the road"},
                  {"Pitch", "rad", &pub->Pitch, "pitch angle of the trailer against the road, positive nose down"},
                  {"Yaw", "rad", &pub->Yaw, "yaw angle of the trailer in Fr0"},
                  {"RollVel", "rad/s", &pub->RollVel, "roll rate of the trailer"},
                  {"PitchVel", "rad/s", &pub->PitchVel, "pitch rate of the trailer"},
                  {"YawVel", "rad/s", &pub->YawVel, "yaw rate of the trailer"},
                  {"RollAcc", "rad/s^2", &pub->RollAcc, "roll acceleration of the trailer"},
                  {"PitchAcc", "rad/s^2", &pub->PitchAcc, "pitch acceleration of the trailer"},
                  {"YawAcc", "rad/s^2", &pub->YawAcc, "yaw acceleration of the trailer"},
                  {"SSAngle", "rad", &pub->SSAngle, "angle between the trailer and the towing vehicle"},
                  {"SideSlipAngle", "rad", &pub->SideSlipAngle, "side slip angle of the trailer, -pi..pi"},
                  {"SideSlipAngle2", "rad", &pub->SideSlipAngle2, "side slip angle of the trailer, 0..2 pi"},
                  {"SideSlipAngleVel", "rad/s", &pub->SideSlipAngleVel, "rate of the trailer's side slip angle"}};
    for (const auto &m : motion) {
        DDefMeaning(m.meaning);
        p.d(m.name, m.unit, m.v);
    }
    DDefMeaning("position of the trailer's centre of mass in Fr0");
    p.vecc("t", "m", pub->Con.t);
    DDefMeaning("velocity of the trailer's centre of mass in its frame");
    p.vecc("v", "m/s", pub->Con_v_1);
    DDefMeaning("acceleration of the trailer's centre of mass in its frame");
    p.vecc("a", "m/s^2", pub->Con_a_1);
    DDefMeaning("speed of the trailer");
    p.d("v", "m/s", &pub->v);
    DDefMeaning("horizontal acceleration of the trailer along its travel");
    p.d("atHori", "m/s^2", &pub->atHori);
    DDefMeaning("horizontal acceleration of the trailer across its travel");
    p.d("alHori", "m/s^2", &pub->alHori);
    p.set(P + "Fr1.");
    DDefMeaning("origin of the trailer's body frame in Fr0");
    p.vecc("t", "m", pub->Fr1.t);
    DDefMeaning("velocity of the trailer frame's origin");
    p.vecc("v", "m/s", pub->Fr1.v);
    DDefMeaning("acceleration of the trailer frame's origin");
    p.vecc("a", "m/s^2", pub->Fr1.a);
    DDefMeaning("rotation angles of the trailer frame");
    p.vecc("r", "rad", pub->Fr1.r);
    DDefMeaning("rates of the trailer frame's rotation angles");
    p.vecc("rv", "rad/s", pub->Fr1.rv);
    p.set(P + "Con.");
    DDefMeaning("position of the trailer's centre of mass in Fr0");
    p.vecc("t", "m", pub->Con.t);
    DDefMeaning("velocity of the trailer's centre of mass in Fr0");
    p.vecc("v", "m/s", pub->Con.v_0);
    DDefMeaning("acceleration of the trailer's centre of mass in Fr0");
    p.vecc("a", "m/s^2", pub->Con.a_0);
    for (int k = 0; k < 3; k++) {
        DDefMeaning("speed of the trailer's centre of mass along its own axis");
        p.d(std::string("v") + axes[k] + "_1", "m/s", &pub->Con_v_1[k]);
        DDefMeaning("acceleration of the trailer's centre of mass along its own axis");
        p.d(std::string("a") + axes[k] + "_1", "m/s^2", &pub->Con_a_1[k]);
    }
    DDefMeaning("speed of the trailer");
    p.d("v", "m/s", &pub->v);
    DDefMeaning("horizontal speed of the trailer");
    p.d("vHori", "m/s", &pub->vHori);
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        p.set(P + "Pvt.");
        DDefMeaning("angle of the drawbar's turntable");
        p.d("rz", "rad", &pub->Pvt.rz);
        DDefMeaning("rate of the turntable's angle");
        p.d("rzv", "rad/s", &pub->Pvt.rzv);
        DDefMeaning("acceleration of the turntable's angle");
        p.d("rza", "rad/s^2", &pub->Pvt.rza);
        DDefMeaning("torque at the turntable");
        p.d("Trq", "Nm", &tr->Pvt.Trq);
        p.set(P + "Drw.");
        DDefMeaning("pitch angle of the drawbar");
        p.d("ry", "rad", &pub->Drw.ry);
        DDefMeaning("rate of the drawbar's pitch angle");
        p.d("ryv", "rad/s", &pub->Drw.ryv);
        DDefMeaning("acceleration of the drawbar's pitch angle");
        p.d("rya", "rad/s^2", &pub->Drw.rya);
        DDefMeaning("torque at the drawbar's hinge");
        p.d("Trq", "Nm", &tr->Drw.Trq);
    }
    for (int i = 0; i < wheelCount(*tr); i++)
        wheelQuants(*pub, *tr, i, P);
}

} // extern "C"
