// CarQuants.cpp — the quantities of the built-in car: its public outputs, frame Fr1, aerodynamics,
// jacks, standby and slot car, loads and virtual forces, road sensing, power flow, and per wheel
// the contact, tire and carrier signals, in the fixed order of declaration.
#include "CarPriv.h"

#include "DataDict.h"
#include "SimCore.h"
#include "Steering.h"
#include "Trailer.h"
#include "VhclModel.h"

#include <string>

using namespace vq::carmodel;

namespace {

// Declarations under one prefix, deleted with the object.
struct Prefix {
    // Handle made by the constructor and given back by the destructor, so an early return cannot
    // leave it open. Copying is deleted because two objects holding one handle would delete it
    // twice.
    tDDefPrefix *p;
    // The text goes in as an argument to "%s", so a percent sign in a prefix is taken literally
    // and not as a format.
    explicit Prefix(const std::string &text) : p(DDefaultCreate("%s", text.c_str())) {}
    ~Prefix() { DDefaultDelete(p); }
    Prefix(const Prefix &) = delete;
    Prefix &operator=(const Prefix &) = delete;
    void set(const std::string &text) { DDefPrefix(p, "%s", text.c_str()); }
    // The wrappers d, dd, vec and vecc differ only in the dictionary call they make, and none
    // hands back the new entry. Only i() does, so that states can be added to it.
    void d(const char *name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4(p, name, unit, var, place);
    }
    void dd(const char *name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble(p, name, unit, var, place);
    }
    // var must point to three doubles in a row, as the arrays passed here do; the length is not
    // checked in this wrapper.
    void vec(const char *name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4_3x1(p, name, unit, var, place);
    }
    void vecc(const char *name, const char *unit, double *var, int place = DVA_None)
    {
        DDefDouble4_3x1c(p, name, unit, var, place);
    }
    tDDictEntry *i(const char *name, int *var, int place = DVA_None) { return DDefInt(p, name, "", var, place); }
};

// Builds names such as Jack.FzFL from "Jack.Fz" and "FL". The callers take c_str() of the returned
// temporary, which lives only to the end of the declaring statement, so that pointer must not be
// stored.
std::string with(const char *name, const char *wheel)
{
    return std::string(name) + wheel;
}

// Declares wheel i by handing over addresses inside the suspension, the tire and Car. The
// suspension and tire must therefore exist before the call, as both pointers are dereferenced
// here. The values behind the public outputs are filled later, by wheels().
void wheelQuants(int i)
{
    const char *w = Vehicle_TireNo_Str(i);
    tSuspMod *m = car.pSuspMod[i];
    tTire *t = car.pTire[i];
    Prefix p("Car.C" + std::string(w) + ".");
    // Each DDefMeaning stands directly before the declaration it describes, here and in what
    // follows. Keep the two together when moving one or making it conditional, or the text no
    // longer matches its quantity.
    DDefMeaning("position of the tire's contact point in Fr0");
    p.vec("P.t_0", "m", m->TireCP.P.t_0);
    DDefMeaning("speed of the tire's contact point over the road, in the wheel's frame");
    p.vec("P.v01_W", "m/s", m->TireCP.P.v01_W);
    DDefMeaning("force of the tire on the wheel carrier, in the carrier's frame Fr2");
    p.vec("Tire.FrcC", "N", m->TireCP.Tire.FrcC);
    DDefMeaning("moment of the tire on the wheel carrier about the wheel centre, in Fr2, without its part "
                "about the spin axis (Trq_T2W)");
    p.vec("Tire.TrqC", "Nm", m->TireCP.Tire.TrqC);
    DDefMeaning("brake torque of the body on the wheel carrier");
    p.d("Trq_B2C", "Nm", &m->Trq_B2C);
    DDefMeaning("torque of the tire on the wheel about its axle");
    p.d("Trq_T2W", "Nm", &m->TireCP.Trq_T2W);
    // RoadContact and Tire are extra groups, declared on request only. Both switch from the prefix
    // Car. to one in lower case, which marks the model's internal state as opposed to its public
    // outputs.
    if (SimCore_AddQuantsSelected("RoadContact")) {
        p.set("car.C" + std::string(w) + ".");
        DDefMeaning("road point under the wheel in Fr0");
        p.vec("CP_0", "m", m->TireCP.CP_0);
        DDefMeaning("road normal under the wheel in Fr0");
        p.vec("Z_W_0", "", m->TireCP.Z_W_0);
    }
    if (SimCore_AddQuantsSelected("Tire")) {
        p.set("car.C" + std::string(w) + ".");
        DDefMeaning("force of the tire on the wheel, in the wheel's frame");
        p.vec("Tire.Frc_W", "N", m->TireCP.Tire.Frc_W);
        DDefMeaning("moment of the tire on the wheel, in the wheel's frame");
        p.vec("Tire.Trq_W", "Nm", m->TireCP.Tire.Trq_W);
        DDefMeaning("1 while the wheel finds road under it, 0 off the road");
        // The dictionary gets the flag through a signed char pointer, so onRoad has to stay one
        // byte wide; of a wider type just one byte would be seen.
        DDefStates(DDefChar(p.p, "onRoad", "", reinterpret_cast<signed char *>(&m->TireCP.onRoad), DVA_None), 3, 0);
        p.set("car.T" + std::string(w) + ".IF.");
        // The tire's own interface record holds what the tire gets and what it returns. Rim_rot
        // and Rim_rotv are written by car_PowerTrain2car(), and wheelBlock() copies slips, speeds
        // and friction from here to the public outputs.
        tTireIF &IF = t->IF;
        DDefMeaning("speed of the contact point in Fr0, in the wheel's frame (tire input)");
        p.vec("P_v0_W", "m/s", IF.P_v0_W);
        DDefMeaning("speed of a flat-track belt under the tire");
        p.d("vBelt", "m/s", &IF.vBelt);
        DDefMeaning("inclination angle the tire model gets");
        p.d("InclinAngle", "rad", &IF.InclinAngle);
        DDefMeaning("road friction factor the tire model gets");
        p.d("muRoad", "", &IF.muRoad);
        DDefMeaning("rotation angle of the rim the tire model gets");
        p.d("Rim_rot", "rad", &IF.Rim_rot);
        DDefMeaning("spin speed of the rim the tire model gets");
        p.d("Rim_rotv", "rad/s", &IF.Rim_rotv);
        DDefMeaning("turn speed of the rim the tire model gets");
        p.d("Rim_turnv", "rad/s", &IF.Rim_turnv);
        DDefMeaning("force the tire model returns, in the wheel's frame");
        p.vec("Frc_W", "N", IF.Frc_W);
        DDefMeaning("moment the tire model returns, in the wheel's frame");
        p.vec("Trq_W", "Nm", IF.Trq_W);
        DDefMeaning("longitudinal slip the tire model reports");
        p.d("Slp", "", &IF.Slp);
        DDefMeaning("slip angle the tire model reports");
        p.d("Alpha", "rad", &IF.Alpha);
        DDefMeaning("effective rolling radius the tire model reports");
        p.d("rBelt_eff", "", &IF.rBelt_eff);
    }
    // Set again without condition, since the prefix at this point depends on which of the two
    // groups above were selected.
    p.set("Car.");
    tCarWheelOut &o = Car.Whl[i];
    tCarCarrierOut &c = Car.Carrier[i];
    DDefMeaning("road friction factor under the wheel (1 = the tire's nominal friction)");
    // This entry is kept, because the tire instance gets it below. The call can return null; the
    // lookup that then replaces it has to spell out the full name with Car. in front, as it does
    // not go through the prefix object.
    tDDictEntry *mu = DDefDouble4(p.p, with("muRoad", w).c_str(), "", &o.muRoad, DVA_Private);
    if (mu == nullptr) // declared but not published: it still takes direct writes
        mu = DDictGetEntry(("Car." + with("muRoad", w)).c_str());
    // The cast relies on the instance starting with a tTireHead, whichever tire model made it. A
    // tire without an instance is skipped, and its entry is then not passed on.
    if (t->Inst != nullptr)
        static_cast<tTireHead *>(t->Inst)->MuRoadEntry = mu;
    // One row per signal, declared in row order; the wheel's name is appended to each, so a new
    // signal of this kind takes just a row. Toe and SteerAngle point into the carrier's outputs c,
    // the rest into the wheel's outputs o.
    const struct {
        const char *name, *unit;
        double *var;
        const char *meaning;
    } scalars[] = {
        {"Camber", "rad", &o.Camber, "camber angle of the wheel against the road"},
        {"Toe", "rad", &c.Toe, "toe angle of the wheel carrier on the body, positive toe-in"},
        {"SteerAngle", "rad", &c.SteerAngle, "steer angle of the wheel about the body's z axis, positive to the left"},
        {"vx", "m/s", &o.vx, "longitudinal speed of the wheel centre in the tire's frame"},
        {"vy", "m/s", &o.vy, "lateral speed of the wheel centre in the tire's frame"},
        {"vz", "m/s", &o.vz, "vertical speed of the wheel centre in the tire's frame"},
        {"WheelSpd_", "rad/s", &o.WheelSpd_, "spin speed of the wheel about its axle"},
        {"WheelTurnSpd_", "rad/s", &o.WheelTurnSpd_, "turn speed of the wheel about the road normal"},
        {"v", "m/s", &o.v, "speed of the wheel centre over the road"},
        {"SlipAngle", "rad", &o.SlipAngle, "slip angle of the tire"},
        {"InclinAngle", "rad", &o.InclinAngle, "inclination of the wheel against the road normal"},
        {"TurnSlip", "1/m", &o.TurnSlip, "turn slip of the tire"},
        {"LongSlip", "", &o.LongSlip, "longitudinal slip of the tire"},
        {"Fx", "N", &o.Fx, "longitudinal tire force in the contact point's frame"},
        {"Fy", "N", &o.Fy, "lateral tire force in the contact point's frame"},
        {"Fz", "N", &o.Fz, "vertical tire force (wheel load)"},
        {"TrqOvert", "Nm", &o.TrqOvert, "overturning moment of the tire about its x axis"},
        {"TrqRoll", "Nm", &o.TrqRoll, "rolling resistance moment of the tire about its y axis"},
        {"TrqAlign", "Nm", &o.TrqAlign, "aligning moment of the tire about its z axis"},
    };
    for (const auto &s : scalars) {
        DDefMeaning(s.meaning);
        p.d(with(s.name, w).c_str(), s.unit, s.var);
    }
    DDefMeaning("loaded radius of the wheel");
    // Here the wheel's name sits inside the quantity's name instead of at its end: for a wheel
    // named FL the full name is Car.WFL.Radius.
    p.d(("W" + std::string(w) + ".Radius").c_str(), "m", &o.Radius);
    DDefMeaning("acceleration of the wheel carrier in Fr0");
    p.vec(("C" + std::string(w) + ".C.a_0").c_str(), "m/s^2", c.a_0);
    DDefMeaning("position of the wheel carrier relative to its design position on the body");
    p.vecc(("C" + std::string(w) + ".t").c_str(), "m", c.t);
    DDefMeaning("rotation of the wheel carrier relative to its design position on the body");
    p.vecc(("C" + std::string(w) + ".r").c_str(), "rad", c.r);
    DDefMeaning("rotation angle of the wheel about its axle");
    p.dd(("W" + std::string(w) + ".rot").c_str(), "rad", &o.rot);
    if (PowerCalcOn) {
        // The power names start with PwrD. and stand outside Car., hence the empty prefix.
        p.set("");
        DDefMeaning("power the wheel's brake dissipates");
        p.d(with("PwrD.Brake.Total", w).c_str(), "W", &PowerDelta[PwrD_Brake_Wheel + i]);
        const char *tire[7] = {"LongSlip", "LatSlip", "VertDefl", "CambDefl", "RollResist", "ToeSlip", "Total"};
        const char *tireMeaning[7] = {"power the tire dissipates by longitudinal slip",
                                      "power the tire dissipates by lateral slip",
                                      "power the tire dissipates by vertical deflection",
                                      "power the tire dissipates by camber deflection",
                                      "power the tire dissipates by rolling resistance",
                                      "power the tire dissipates by toe (turn) slip",
                                      "power the tire dissipates in all"};
        // Seven entries per wheel lie in a row from PwrD_Tire_Wheel on, so the names must keep the
        // order of the entries: wheel 2 with k = 3 (CambDefl) is at offset 7 * 2 + 3 = 17.
        for (int k = 0; k < 7; k++) {
            DDefMeaning(tireMeaning[k]);
            p.d((std::string("PwrD.Tire.") + tire[k] + w).c_str(), "W", &PowerDelta[PwrD_Tire_Wheel + 7 * i + k]);
        }
        const char *susp[5] = {"Spring", "Damper", "Buffer", "Stabi", "Total"};
        const char *suspMeaning[5] = {"power the wheel's suspension spring takes",
                                      "power the wheel's damper dissipates", "power the wheel's buffer takes",
                                      "power the wheel's stabilizer share takes",
                                      "power the wheel's suspension takes in all"};
        // Five entries per wheel this time: the Total (k = 4) of wheel 1 is at offset 5 * 1 + 4 =
        // 9.
        for (int k = 0; k < 5; k++) {
            DDefMeaning(suspMeaning[k]);
            p.d((std::string("PwrD.Susp.") + susp[k] + w).c_str(), "W", &PowerDelta[PwrD_Susp_Wheel + 5 * i + k]);
        }
    }
}

// Counterpart of wheelQuants() for the second tire of wheel i. It may be called for wheels 2 to 5
// only, as Car_DeclQuants does, because the index i - 2 would be negative for the first two
// wheels.
void twinQuants(int i)
{
    const char *w = Vehicle_TireNo_Str(i);
    tSuspMod *m = car.pSuspMod[i];
    Prefix p("Car.C" + std::string(w) + ".Twin.");
    DDefMeaning("position of the twin tire's contact point in Fr0");
    p.vec("P.t_0", "m", m->TwinTireCP.P.t_0);
    DDefMeaning("speed of the twin tire's contact point over the road, in the wheel's frame");
    p.vec("P.v01_W", "m/s", m->TwinTireCP.P.v01_W);
    DDefMeaning("force of the twin tire on the wheel carrier, in the carrier's frame Fr2");
    p.vec("Tire.FrcC", "N", m->TwinTireCP.Tire.FrcC);
    DDefMeaning("moment of the twin tire on the wheel carrier about the wheel centre, in Fr2, without its "
                "part about the spin axis (Trq_T2W)");
    p.vec("Tire.TrqC", "Nm", m->TwinTireCP.Tire.TrqC);
    DDefMeaning("torque of the twin tire on the wheel about its axle");
    p.dd("Trq_T2W", "Nm", &m->TwinTireCP.Trq_T2W);
    p.set("Car.");
    tCarWheelOut &o = Car.TwinWhl[i - 2];
    // A twin has no carrier of its own, so ToeTwin points at the very variable that Toe of the
    // same wheel uses, and both show one value.
    tCarCarrierOut &c = Car.Carrier[i];
    // CamberTwin, vxTwin, vyTwin and vzTwin have storage of their own, but wheels() fills them
    // with the main wheel's values. Forces, slips and radius come from the twin's own contact
    // point and tire.
    const struct {
        const char *name, *unit;
        double *var;
        const char *meaning;
    } scalars[] = {
        {"muRoadTwin", "", &o.muRoad, "road friction factor under the twin wheel"},
        {"CamberTwin", "rad", &o.Camber, "camber angle of the twin wheel"},
        {"ToeTwin", "rad", &c.Toe, "toe angle of the twin wheel's carrier"},
        {"vxTwin", "m/s", &o.vx, "longitudinal speed of the twin wheel centre"},
        {"vyTwin", "m/s", &o.vy, "lateral speed of the twin wheel centre"},
        {"vzTwin", "m/s", &o.vz, "vertical speed of the twin wheel centre"},
        {"WheelSpd_Twin", "rad/s", &o.WheelSpd_, "spin speed of the twin wheel"},
        {"WheelTurnSpd_Twin", "rad/s", &o.WheelTurnSpd_, "turn speed of the twin wheel about the road normal"},
        {"vTwin", "m/s", &o.v, "speed of the twin wheel centre over the road"},
        {"SlipAngleTwin", "rad", &o.SlipAngle, "slip angle of the twin tire"},
        {"InclinAngleTwin", "rad", &o.InclinAngle, "inclination of the twin wheel against the road normal"},
        {"LongSlipTwin", "", &o.LongSlip, "longitudinal slip of the twin tire"},
        {"TurnSlipTwin", "1/m", &o.TurnSlip, "turn slip of the twin tire"},
        {"FxTwin", "N", &o.Fx, "longitudinal force of the twin tire"},
        {"FyTwin", "N", &o.Fy, "lateral force of the twin tire"},
        {"FzTwin", "N", &o.Fz, "vertical force of the twin tire"},
        {"TrqOvertTwin", "Nm", &o.TrqOvert, "overturning moment of the twin tire"},
        {"TrqRollTwin", "Nm", &o.TrqRoll, "rolling resistance moment of the twin tire"},
        {"TrqAlignTwin", "Nm", &o.TrqAlign, "aligning moment of the twin tire"},
    };
    for (const auto &s : scalars) {
        DDefMeaning(s.meaning);
        p.d(with(s.name, w).c_str(), s.unit, s.var);
    }
    DDefMeaning("loaded radius of the twin wheel");
    p.d(("W" + std::string(w) + ".Twin.Radius").c_str(), "m", &o.Radius);
    if (PowerCalcOn) {
        p.set("");
        const char *tire[7] = {"LongSlip", "LatSlip", "VertDefl", "CambDefl", "RollResist", "ToeSlip", "Total"};
        // The twins have their own block of entries, which starts with wheel 2: the Total (k = 6)
        // of wheel 3 is at offset 7 * 1 + 6 = 13. The names must keep the order of the entries
        // here too.
        for (int k = 0; k < 7; k++) {
            DDefMeaning(("power the twin tire dissipates (" + std::string(tire[k]) + ")").c_str());
            p.d((std::string("PwrD.Tire.") + tire[k] + "Twin" + w).c_str(), "W",
                &PowerDelta[PwrD_Tire_Twin + 7 * (i - 2) + k]);
        }
    }
}

} // namespace

extern "C" {

// Declares the car's quantities in one fixed sequence, with the calls for trailer, steering and
// frames in between. One prefix object serves the whole function and is switched by set(), so a
// block that is moved must take its set() along. The result is 0 in every case.
int Car_DeclQuants(void)
{
    if (SimCore_AddQuantsSelected("Trailer"))
        Trailer_DeclQuants();
    Prefix p("car.Fr1.");
    tBdyFrame &F = car.Fr1;
    // These point at the internal frame itself and show more of it than the Car.Fr1 outputs
    // further down, but exist only when the group is selected.
    if (SimCore_AddQuantsSelected("Fr1")) {
        const struct {
            const char *name, *unit;
            double *var;
            const char *meaning;
        } fr[] = {{"t_0", "m", F.t_0, "origin of the body frame Fr1 in Fr0"},
                  {"v_0", "m/s", F.v_0, "velocity of Fr1's origin in Fr0"},
                  {"a_0", "m/s^2", F.a_0, "acceleration of Fr1's origin in Fr0"},
                  {"r_zyx", "rad", F.r_zyx, "rotation angles of Fr1 against Fr0 (z-y-x order)"},
                  {"rv_zyx", "rad/s", F.rv_zyx, "rates of Fr1's rotation angles"},
                  {"ra_zyx", "rad/s^2", F.ra_zyx, "second derivatives of Fr1's rotation angles"},
                  {"omega_0", "rad/s", F.omega_0, "angular velocity of Fr1 in Fr0"},
                  {"alpha_0", "rad/s^2", F.alpha_0, "angular acceleration of Fr1 in Fr0"},
                  {"v_1", "m/s", F.v_1, "velocity of Fr1's origin in Fr1"},
                  {"a_1", "m/s^2", F.a_1, "acceleration of Fr1's origin in Fr1"},
                  {"omega_1", "rad/s", F.omega_1, "angular velocity of Fr1 in Fr1"},
                  {"alpha_1", "rad/s^2", F.alpha_1, "angular acceleration of Fr1 in Fr1"}};
        for (const auto &f : fr) {
            DDefMeaning(f.meaning);
            p.vec(f.name, f.unit, f.var);
        }
    }
    p.set("Car.Aero.");
    tAeroIF &aero = car.Aero.IF;
    DDefMeaning("aerodynamic force on the body in Fr1");
    p.vec("Frc_1", "N", aero.Frc_1);
    DDefMeaning("aerodynamic moment on the body in Fr1");
    p.vec("Trq_1", "Nm", aero.Trq_1);
    DDefMeaning("approach speed of the air (wind minus car speed) in Fr1");
    p.vec("vres_1", "m/s", aero.ApproachVel_1);
    // tau_1 and tau2_1 give one direction in two ranges, which differ in where they jump: the
    // first at pi, the second at 0. An angle of -0.5 in the first is 5.783 in the second.
    DDefMeaning("angle of the approaching air in the body's x-y plane, -pi..pi");
    p.d("tau_1", "rad", &aero.tau_1);
    DDefMeaning("angle of the approaching air in the body's x-y plane, 0..2 pi");
    p.d("tau2_1", "rad", &aero.tau_2pi);

    p.set("Car.");
    // The names have to follow the index order of car.Jack and Car.Jack.tz. The force comes from
    // the internal state car, the lift height from the public record Car.
    const char *const jack[4] = {"FL", "FR", "RL", "RR"};
    for (int j = 0; j < 4; j++) {
        DDefMeaning("vertical force of the jack at the corner on the body");
        p.d(with("Jack.Fz", jack[j]).c_str(), "N", &car.Jack[j].Frc[2], DVA_IO_Out);
    }
    for (int j = 0; j < 4; j++) {
        DDefMeaning("lift height of the jack at the corner");
        p.d(with("Jack.tz", jack[j]).c_str(), "m", &Car.Jack.tz[j], DVA_IO_Out);
    }
    DDefMeaning("0 free, 1 the body held in place, 2 the body moving only along the road frame's x axis");
    // Values other than 0 also stop the count of Distance in Car_UpdateOutputs.
    DDefStates(p.i("StandbyMode", &Car.StandbyMode, DVA_VC), 3, 0);
    DDefMeaning("half width of the lateral band a slot car is held in, -1 off");
    p.d("SlotCar.Deviation", "m", &Car.SlotCar.Deviation, DVA_IO_Out);
    DDefMeaning("1 while the slot-car guidance puts the car back into its lateral band");
    DDefStates(p.i("SlotCar.State", &car.SlotCar.State, DVA_IO_Out), 2, 0);
    DDefMeaning("distance the car has travelled since the test run started");
    // Calls DDefDouble directly, because DDefAttrib needs the entry and p.dd() returns none.
    DDefAttrib(DDefDouble(p.p, "Distance", "m", &Car.Distance, DVA_None), 1);
    DDefMeaning("phase of the car model in the test run's start and end");
    DDefStates(DDefUInt(p.p, "SimPhase", "", &Car.SimPhase, DVA_None), 12, 0);
    // YawVel and YawRate are two names for one variable, Car.YawVel. RollKin_F and RollKin_R are
    // computed from the carriers' positions, and only for cars with four or more wheels.
    const struct {
        const char *name, *unit;
        double *var;
        const char *meaning;
    } angles[] = {
        {"Roll", "rad", &Car.Roll, "roll angle of the body against the road-aligned frame, positive to the right"},
        {"Pitch", "rad", &Car.Pitch, "pitch angle of the body against the road-aligned frame, positive nose down"},
        {"Yaw", "rad", &Car.Yaw, "yaw angle of the body in Fr0, counter-clockwise from the x axis"},
        {"RollKin_F", "rad", &Car.RollKin_F, "roll angle of the front axle's kinematics against the road"},
        {"RollKin_R", "rad", &Car.RollKin_R, "roll angle of the rear axle's kinematics against the road"},
        {"RollVel", "rad/s", &Car.RollVel, "roll rate of the body"},
        {"PitchVel", "rad/s", &Car.PitchVel, "pitch rate of the body"},
        {"YawVel", "rad/s", &Car.YawVel, "yaw rate of the body, positive turning left"},
        {"YawRate", "rad/s", &Car.YawVel, "yaw rate of the body, positive turning left (as YawVel)"},
        {"RollAcc", "rad/s^2", &Car.RollAcc, "roll acceleration of the body"},
        {"PitchAcc", "rad/s^2", &Car.PitchAcc, "pitch acceleration of the body"},
        {"YawAcc", "rad/s^2", &Car.YawAcc, "yaw acceleration of the body"}};
    for (const auto &a : angles) {
        DDefMeaning(a.meaning);
        p.d(a.name, a.unit, a.var);
    }
    DDefMeaning("position of the body's centre of mass (Con point) in Fr0");
    p.vecc("t", "m", Car.Con.t);
    DDefMeaning("velocity of the Con point in Fr1");
    p.vecc("v", "m/s", Car.Con.v_1);
    DDefMeaning("acceleration of the Con point in Fr1");
    p.vecc("a", "m/s^2", Car.Con.a_1);
    DDefMeaning("speed of the car (its Con point)");
    p.d("v", "m/s", &Car.Con.v);
    DDefMeaning("horizontal acceleration along the direction of travel");
    p.d("atHori", "m/s^2", &Car.Con.atHori);
    DDefMeaning("horizontal acceleration across the direction of travel, positive to the left");
    p.d("alHori", "m/s^2", &Car.Con.alHori);
    // Limited in size to car.TrackRadius_max, and 0 at standstill. When the lateral acceleration
    // is practically zero the sign is positive, whatever the last turn was, so the sign alone does
    // not prove a left turn. TrackCurv is the reciprocal and stays small on a straight.
    DDefMeaning("radius of the path the car drives, positive in a left turn");
    p.d("TrackRadius", "m", &Car.Con.TrackRadius);
    DDefMeaning("curvature of the path the car drives, positive in a left turn");
    p.d("TrackCurv", "1/m", &Car.Con.TrackCurv);
    // Reads 0 while the horizontal speed is at or below 1 m/s, where the direction of travel is
    // poorly defined.
    DDefMeaning("side slip angle of the body, -pi..pi");
    p.d("SideSlipAngle", "rad", &Car.Con.SideSlipAngle);
    // A slight drift to the right takes this range from 0 to nearly 2 pi: -0.01 rad reads as
    // 6.273.
    DDefMeaning("side slip angle of the body, 0..2 pi");
    p.d("SideSlipAngle2", "rad", &Car.Con.SideSlipAngle2);
    DDefMeaning("rate of the side slip angle");
    p.d("SideSlipAngleVel", "rad/s", &Car.Con.SideSlipAngleVel);
    DDefMeaning("origin of the body frame Fr1 in Fr0");
    p.vecc("Fr1.t", "m", Car.Fr1.t);
    DDefMeaning("velocity of Fr1's origin in Fr1");
    p.vecc("Fr1.v", "m/s", Car.Fr1.v);
    DDefMeaning("acceleration of Fr1's origin in Fr1");
    p.vecc("Fr1.a", "m/s^2", Car.Fr1.a);
    DDefMeaning("rotation angles of Fr1 against Fr0 (roll, pitch, yaw)");
    p.vecc("Fr1.r", "rad", Car.Fr1.r);
    // Runs twice, for the Con and the Gen point. The first letter of the name decides which set of
    // arrays is used, so a third point would need more than another pair in the list.
    for (auto [name, pt] : {std::pair{"Con", &Car.Con.t[0]}, std::pair{"Gen", &Car.Gen.t[0]}}) {
        const bool con = name[0] == 'C';
        // v1 and a1 hold components in Fr1, a0 those in Fr0. The vector .a is therefore in Fr0
        // while ax_1, ay_1 and az_1 are in Fr1, and they differ as soon as the accelerating car is
        // turned against Fr0.
        double *v1 = con ? Car.Con.v_1 : Car.Gen.v_1, *a0 = con ? Car.Con.a_0 : Car.Gen.a_0,
               *a1 = con ? Car.Con.a_1 : Car.Gen.a_1;
        const std::string n = name;
        const std::string of = con ? " of the body's centre of mass (Con point)" : " of the whole car's centre of mass";
        DDefMeaning(("position" + of + " in Fr0").c_str());
        p.vecc((n + ".t").c_str(), "m", pt);
        DDefMeaning(("longitudinal speed" + of + " in Fr1").c_str());
        p.d((n + ".vx_1").c_str(), "m/s", &v1[0]);
        DDefMeaning(("lateral speed" + of + " in Fr1").c_str());
        p.d((n + ".vy_1").c_str(), "m/s", &v1[1]);
        DDefMeaning(("vertical speed" + of + " in Fr1").c_str());
        p.d((n + ".vz_1").c_str(), "m/s", &v1[2]);
        DDefMeaning(("acceleration" + of + " in Fr0").c_str());
        p.vecc((n + ".a").c_str(), "m/s^2", a0);
        DDefMeaning(("longitudinal acceleration" + of + " in Fr1").c_str());
        p.d((n + ".ax_1").c_str(), "m/s^2", &a1[0]);
        DDefMeaning(("lateral acceleration" + of + " in Fr1").c_str());
        p.d((n + ".ay_1").c_str(), "m/s^2", &a1[1]);
        DDefMeaning(("vertical acceleration" + of + " in Fr1").c_str());
        p.d((n + ".az_1").c_str(), "m/s^2", &a1[2]);
        // Only the Con point has these derived signals. Con.v, Con.atHori and Con.alHori point to
        // the same variables as v, atHori and alHori above, whereas Con.vHori is declared only
        // here.
        if (con) {
            DDefMeaning("speed of the Con point");
            p.d("Con.v", "m/s", &Car.Con.v);
            DDefMeaning("horizontal speed of the Con point");
            p.d("Con.vHori", "m/s", &Car.Con.vHori);
            DDefMeaning("horizontal acceleration of the Con point along its travel");
            p.d("Con.atHori", "m/s^2", &Car.Con.atHori);
            DDefMeaning("horizontal acceleration of the Con point across its travel, positive to the left");
            p.d("Con.alHori", "m/s^2", &Car.Con.alHori);
        }
    }
    DDefMeaning("force of the trailer hitch on the car, in Fr0");
    p.vec("Hitch.Frc2Car", "N", Car.Hitch.Frc2Car);
    DDefMeaning("moment of the trailer hitch on the car, in Fr0");
    p.vec("Hitch.Trq2Car", "Nm", Car.Hitch.Trq2Car);
    DDefMeaning("position of the hitch point in Fr0");
    p.vecc("Hitch.t", "m", Car.Hitch.t);
    DDefMeaning("velocity of the hitch point in Fr0");
    p.vecc("Hitch.v", "m/s", Car.Hitch.v);

    Steering_DeclQuants();

    for (int k = 0; k < 4; k++) {
        // The prefix has no closing dot, so the names below bring their own: Car.Load.0 and .mass
        // make Car.Load.0.mass.
        p.set("Car.Load." + std::to_string(k));
        DDefMeaning("mass of the additional load");
        // During SP_Sim car_Loads2car() compares these fields with the last ones it saw and
        // rebuilds the load sums after a change, so a value written while driving takes effect
        // there. BodyIdx, which selects the body a load rests on, is not declared here.
        p.d(".mass", "kg", &Car.Load[k].mass, DVA_VC);
        DDefMeaning("position of the additional load's centre of mass in the body's design frame");
        p.vecc(".t", "m", Car.Load[k].t, DVA_VC);
    }
    p.set("Car.");
    // Frc_1 and Frc_0 are separate inputs and not one force shown in two frames; the same holds
    // for the two moments.
    DDefMeaning("virtual force on the body in Fr1 (written by user code or direct access)");
    p.vec("Virtual.Frc_1", "N", Car.Virtual.Frc_1, DVA_VC);
    DDefMeaning("virtual force on the body in Fr0 (written by user code or direct access)");
    p.vec("Virtual.Frc_0", "N", Car.Virtual.Frc_0, DVA_VC);
    DDefMeaning("virtual moment on the body in Fr1 (written by user code or direct access)");
    p.vec("Virtual.Trq_1", "Nm", Car.Virtual.Trq_1, DVA_VC);
    DDefMeaning("virtual moment on the body in Fr0 (written by user code or direct access)");
    p.vec("Virtual.Trq_0", "Nm", Car.Virtual.Trq_0, DVA_VC);

    Vhcl_Frames_DeclQuants();

    if (PowerCalcOn) {
        p.set("");
        // Rows hold an index into PowerDelta instead of an address. Name and index are paired in
        // each row, so the row order does not affect which value is shown, unlike in the parts
        // table below. The values for PwrD_Grvt and PwrD_Inert_Chassis are set at the end of
        // Car_UpdateOutputs.
        static const struct {
            const char *name;
            int idx;
            const char *meaning;
        } delta[] = {
            {"PwrD.Susp.Total", PwrD_Susp_Total, "power all suspensions take"},
            {"PwrD.Tire.Total", PwrD_Tire_Total, "power all tires dissipate"},
            {"PwrD.Brake.Total", PwrD_Brake_Total, "power all brakes dissipate"},
            {"PwrD.Aero.Drag", PwrD_Aero_Drag, "power of the aerodynamic drag force"},
            {"PwrD.Aero.Side", PwrD_Aero_Side, "power of the aerodynamic side force"},
            {"PwrD.Aero.Lift", PwrD_Aero_Lift, "power of the aerodynamic lift force"},
            {"PwrD.Aero.Pitch", PwrD_Aero_Pitch, "power of the aerodynamic pitch moment"},
            {"PwrD.Aero.Roll", PwrD_Aero_Roll, "power of the aerodynamic roll moment"},
            {"PwrD.Aero.Yaw", PwrD_Aero_Yaw, "power of the aerodynamic yaw moment"},
            {"PwrD.Aero.Total", PwrD_Aero_Total, "power of the aerodynamic loads in all"},
            {"PwrD.Hitch.Frc_x", PwrD_Hitch_Frc_x, "power of the hitch force along x"},
            {"PwrD.Hitch.Frc_y", PwrD_Hitch_Frc_y, "power of the hitch force along y"},
            {"PwrD.Hitch.Frc_z", PwrD_Hitch_Frc_z, "power of the hitch force along z"},
            {"PwrD.Hitch.Trq_x", PwrD_Hitch_Trq_x, "power of the hitch moment about x"},
            {"PwrD.Hitch.Trq_y", PwrD_Hitch_Trq_y, "power of the hitch moment about y"},
            {"PwrD.Hitch.Trq_z", PwrD_Hitch_Trq_z, "power of the hitch moment about z"},
            {"PwrD.Hitch.Total", PwrD_Hitch_Total, "power of the hitch loads in all"},
            {"PwrD.Inert_Chassis", PwrD_Inert_Chassis, "power of the chassis's inertia (change of its kinetic energy)"},
            {"PwrD.Grvt", PwrD_Grvt, "power of gravity on the car"},
            {"PwrD.Total", PwrD_Total, "sum of the car's power flows (0 when the balance holds)"}};
        for (const auto &d : delta) {
            DDefMeaning(d.meaning);
            p.d(d.name, "W", &PowerDelta[d.idx]);
        }
        // Position is all that links a name to its entry in PowerStore and PowerLoss. Raising
        // PwrSL_Count without adding a name would leave a null pointer at the end, which
        // std::string cannot take; too many names would not compile.
        static const char *const parts[PwrSL_Count] = {"PT",    "Brake", "Tire",          "Susp", "Aero",
                                                       "Hitch", "Grvt",  "Inert_Chassis", "Total"};
        for (int k = 0; k < PwrSL_Count; k++) {
            DDefMeaning(("power stored in the car's energy stores: " + std::string(parts[k])).c_str());
            p.d((std::string("PwrS.") + parts[k]).c_str(), "W", &PowerStore[k]);
        }
        for (int k = 0; k < PwrSL_Count; k++) {
            DDefMeaning(("power lost (dissipated): " + std::string(parts[k])).c_str());
            p.d((std::string("PwrL.") + parts[k]).c_str(), "W", &PowerLoss[k]);
        }
    }

    const int nW = wheelCount();
    for (int i = 0; i < nW; i++)
        wheelQuants(i);
    // Left and right side in one loop. The prefix changes with each pass and p keeps the last one
    // afterwards, so the blocks that follow have to set their own.
    for (auto [pre, pc] : {std::pair{"Car.KinPitchCenter_L.", &car.KinPitchCenter_L},
                           std::pair{"Car.KinPitchCenter_R.", &car.KinPitchCenter_R}}) {
        p.set(pre);
        DDefMeaning("x of the kinematic pitch centre of the vehicle side, from the wheel base middle");
        p.d("x", "m", &pc->x);
        DDefMeaning("height of the kinematic pitch centre of the vehicle side");
        p.d("z", "m", &pc->z);
        DDefMeaning("x of the kinematic pitch centre in Fr1");
        p.d("x_1", "m", &pc->t_1[0]);
        DDefMeaning("y of the kinematic pitch centre in Fr1");
        p.d("y_1", "m", &pc->t_1[1]);
        DDefMeaning("z of the kinematic pitch centre in Fr1");
        p.d("z_1", "m", &pc->t_1[2]);
    }
    // Wheels 0, 1, 6 and 7 are left out, which keeps i - 2 within 0 to 3 in twinQuants(). With
    // eight wheels the loop covers 2 to 5, with four wheels 2 and 3, and with two it does nothing.
    for (int i = 2; i < (nW < 6 ? nW : 6); i++)
        if (hasTwin(i))
            twinQuants(i);
    // The wheel count is tested first, as the bogie belongs to axle R2, which a car with four
    // wheels lacks. Its two beams are published under the names of that axle's wheels.
    if (nW >= 6 && car.AxleR2.Bogie.Active) {
        for (auto [pre, side] :
             {std::pair{"Car.CRL2.Bogie.", &car.AxleR2.Bogie.L}, std::pair{"Car.CRR2.Bogie.", &car.AxleR2.Bogie.R}}) {
            p.set(pre);
            DDefMeaning("angular acceleration of the bogie beam");
            p.d("qpp", "rad/s^2", &side->qpp);
            DDefMeaning("angular speed of the bogie beam");
            p.d("qp", "rad/s", &side->qp);
            DDefMeaning("angle of the bogie beam");
            p.d("q", "rad", &side->q);
        }
    }
    p.set("Car.ConA.");
    DDefMeaning("roll angle of the body against the road-aligned frame FrX");
    p.d("Roll_X", "rad", &car.A.Roll_X);
    DDefMeaning("pitch angle of the body against the road-aligned frame FrX, positive nose down");
    p.d("Pitch_X", "rad", &car.A.Pitch_X);
    // Model 1 is the flexible body with a front part A and a rear part B. For other models these
    // names are not declared at all, so whoever looks them up must expect to find nothing.
    if (VehicleModelId == 1) {
        p.set("Car.");
        DDefMeaning("torsion angle of the flexible body's rear part about x");
        // Points at car.Flex itself and not at the copy Car.Fr1B that Car_UpdateOutputs makes, so
        // a new value shows before the outputs are updated.
        p.d("Fr1B.rx", "rad", &car.Flex.rx);
        DDefMeaning("bending angle of the flexible body's rear part about y");
        p.d("Fr1B.ry", "rad", &car.Flex.ry);
        DDefMeaning("torsion speed of the flexible body about x");
        p.d("Fr1B.rvx", "rad/s", &car.Flex.rvx);
        DDefMeaning("bending speed of the flexible body about y");
        p.d("Fr1B.rvy", "rad/s", &car.Flex.rvy);
        DDefMeaning("torsion acceleration of the flexible body about x");
        p.d("Fr1B.rax", "rad/s^2", &car.Flex.rax);
        DDefMeaning("bending acceleration of the flexible body about y");
        p.d("Fr1B.ray", "rad/s^2", &car.Flex.ray);
        DDefMeaning("torsion moment of the rear body part on the front part");
        p.d("Fr1B.Trq_B2A.x", "Nm", &car.Flex.Trq_B2A[0]);
        DDefMeaning("bending moment of the rear body part on the front part");
        p.d("Fr1B.Trq_B2A.y", "Nm", &car.Flex.Trq_B2A[1]);
        DDefMeaning("added torsion moment between the body parts (from outside)");
        p.d("Fr1B.Trq_B2A.x_ext", "Nm", &car.Flex.Trq_B2A_ext[0], DVA_IO_Out);
        DDefMeaning("added bending moment between the body parts (from outside)");
        p.d("Fr1B.Trq_B2A.y_ext", "Nm", &car.Flex.Trq_B2A_ext[1], DVA_IO_Out);
        DDefMeaning("virtual force on the rear body part in Fr1");
        // The same four loads as Car.Virtual has for the body, but declared with DVA_IO_Out here
        // and with DVA_VC there.
        p.vec("VirtualB.Frc_1", "N", Car.VirtualB.Frc_1, DVA_IO_Out);
        DDefMeaning("virtual force on the rear body part in Fr0");
        p.vec("VirtualB.Frc_0", "N", Car.VirtualB.Frc_0, DVA_IO_Out);
        DDefMeaning("virtual moment on the rear body part in Fr1");
        p.vec("VirtualB.Trq_1", "Nm", Car.VirtualB.Trq_1, DVA_IO_Out);
        DDefMeaning("virtual moment on the rear body part in Fr0");
        p.vec("VirtualB.Trq_0", "Nm", Car.VirtualB.Trq_0, DVA_IO_Out);
        // Roll_X and Pitch_X are also the names used for part A under Car.ConA.; the prefix alone
        // tells them apart, so this set() must come before them.
        p.set("Car.ConB.");
        DDefMeaning("roll angle of the rear body part against FrX");
        p.d("Roll_X", "rad", &car.B.Roll_X);
        DDefMeaning("pitch angle of the rear body part against FrX");
        p.d("Pitch_X", "rad", &car.B.Pitch_X);
    }
    return 0;
}

} // extern "C"
