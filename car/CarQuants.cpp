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
    tDDefPrefix *p;
    explicit Prefix(const std::string &text) : p(DDefaultCreate("%s", text.c_str())) {}
    ~Prefix() { DDefaultDelete(p); }
    Prefix(const Prefix &) = delete;
    Prefix &operator=(const Prefix &) = delete;
    void set(const std::string &text) { DDefPrefix(p, "%s", text.c_str()); }
    void d(const char *name, const char *unit, double *var, int place = DVA_None) { DDefDouble4(p, name, unit, var, place); }
    void dd(const char *name, const char *unit, double *var, int place = DVA_None) { DDefDouble(p, name, unit, var, place); }
    void vec(const char *name, const char *unit, double *var, int place = DVA_None) { DDefDouble4_3x1(p, name, unit, var, place); }
    void vecc(const char *name, const char *unit, double *var, int place = DVA_None) { DDefDouble4_3x1c(p, name, unit, var, place); }
    tDDictEntry *i(const char *name, int *var, int place = DVA_None) { return DDefInt(p, name, "", var, place); }
};

std::string with(const char *name, const char *wheel)
{
    return std::string(name) + wheel;
}

void wheelQuants(int i)
{
    const char *w = Vehicle_TireNo_Str(i);
    tSuspMod *m = car.pSuspMod[i];
    tTire *t = car.pTire[i];
    Prefix p("Car.C" + std::string(w) + ".");
    p.vec("P.t_0", "m", m->TireCP.P.t_0);
    p.vec("P.v01_W", "m/s", m->TireCP.P.v01_W);
    p.vec("Tire.FrcC", "N", m->TireCP.Tire.FrcC);
    p.vec("Tire.TrqC", "Nm", m->TireCP.Tire.TrqC);
    p.d("Trq_B2C", "Nm", &m->Trq_B2C);
    p.d("Trq_T2W", "Nm", &m->TireCP.Trq_T2W);
    if (SimCore_AddQuantsSelected("RoadContact")) {
        p.set("car.C" + std::string(w) + ".");
        p.vec("CP_0", "m", m->TireCP.CP_0);
        p.vec("Z_W_0", "", m->TireCP.Z_W_0);
    }
    if (SimCore_AddQuantsSelected("Tire")) {
        p.set("car.C" + std::string(w) + ".");
        p.vec("Tire.Frc_W", "N", m->TireCP.Tire.Frc_W);
        p.vec("Tire.Trq_W", "Nm", m->TireCP.Tire.Trq_W);
        DDefStates(DDefChar(p.p, "onRoad", "", reinterpret_cast<signed char *>(&m->TireCP.onRoad), DVA_None), 3, 0);
        p.set("car.T" + std::string(w) + ".IF.");
        tTireIF &IF = t->IF;
        p.vec("P_v0_W", "m/s", IF.P_v0_W);
        p.d("vBelt", "m/s", &IF.vBelt);
        p.d("InclinAngle", "rad", &IF.InclinAngle);
        p.d("muRoad", "", &IF.muRoad);
        p.d("Rim_rot", "rad", &IF.Rim_rot);
        p.d("Rim_rotv", "rad/s", &IF.Rim_rotv);
        p.d("Rim_turnv", "rad/s", &IF.Rim_turnv);
        p.vec("Frc_W", "N", IF.Frc_W);
        p.vec("Trq_W", "Nm", IF.Trq_W);
        p.d("Slp", "", &IF.Slp);
        p.d("Alpha", "rad", &IF.Alpha);
        p.d("rBelt_eff", "", &IF.rBelt_eff);
    }
    p.set("Car.");
    tCarWheelOut &o = Car.Whl[i];
    tCarCarrierOut &c = Car.Carrier[i];
    tDDictEntry *mu = DDefDouble4(p.p, with("muRoad", w).c_str(), "", &o.muRoad, DVA_Private);
    if (mu == nullptr)   // declared but not published: it still takes direct writes
        mu = DDictGetEntry(("Car." + with("muRoad", w)).c_str());
    if (t->Inst != nullptr)
        static_cast<tTireHead *>(t->Inst)->MuRoadEntry = mu;
    const struct { const char *name, *unit; double *var; } scalars[] = {
        {"Camber", "rad", &o.Camber}, {"Toe", "rad", &c.Toe}, {"SteerAngle", "rad", &c.SteerAngle},
        {"vx", "m/s", &o.vx}, {"vy", "m/s", &o.vy}, {"vz", "m/s", &o.vz},
        {"WheelSpd_", "rad/s", &o.WheelSpd_}, {"WheelTurnSpd_", "rad/s", &o.WheelTurnSpd_}, {"v", "m/s", &o.v},
        {"SlipAngle", "rad", &o.SlipAngle}, {"InclinAngle", "rad", &o.InclinAngle}, {"TurnSlip", "1/m", &o.TurnSlip},
        {"LongSlip", "", &o.LongSlip}, {"Fx", "N", &o.Fx}, {"Fy", "N", &o.Fy}, {"Fz", "N", &o.Fz},
        {"TrqOvert", "Nm", &o.TrqOvert}, {"TrqRoll", "Nm", &o.TrqRoll}, {"TrqAlign", "Nm", &o.TrqAlign},
    };
    for (const auto &s : scalars)
        p.d(with(s.name, w).c_str(), s.unit, s.var);
    p.d(("W" + std::string(w) + ".Radius").c_str(), "m", &o.Radius);
    p.vec(("C" + std::string(w) + ".C.a_0").c_str(), "m/s^2", c.a_0);
    p.vecc(("C" + std::string(w) + ".t").c_str(), "m", c.t);
    p.vecc(("C" + std::string(w) + ".r").c_str(), "rad", c.r);
    p.dd(("W" + std::string(w) + ".rot").c_str(), "rad", &o.rot);
    if (PowerCalcOn) {
        p.set("");
        p.d(with("PwrD.Brake.Total", w).c_str(), "W", &PowerDelta[PwrD_Brake_Wheel + i]);
        const char *tire[7] = {"LongSlip", "LatSlip", "VertDefl", "CambDefl", "RollResist", "ToeSlip", "Total"};
        for (int k = 0; k < 7; k++)
            p.d((std::string("PwrD.Tire.") + tire[k] + w).c_str(), "W", &PowerDelta[PwrD_Tire_Wheel + 7 * i + k]);
        const char *susp[5] = {"Spring", "Damper", "Buffer", "Stabi", "Total"};
        for (int k = 0; k < 5; k++)
            p.d((std::string("PwrD.Susp.") + susp[k] + w).c_str(), "W", &PowerDelta[PwrD_Susp_Wheel + 5 * i + k]);
    }
}

void twinQuants(int i)
{
    const char *w = Vehicle_TireNo_Str(i);
    tSuspMod *m = car.pSuspMod[i];
    Prefix p("Car.C" + std::string(w) + ".Twin.");
    p.vec("P.t_0", "m", m->TwinTireCP.P.t_0);
    p.vec("P.v01_W", "m/s", m->TwinTireCP.P.v01_W);
    p.vec("Tire.FrcC", "N", m->TwinTireCP.Tire.FrcC);
    p.vec("Tire.TrqC", "Nm", m->TwinTireCP.Tire.TrqC);
    p.dd("Trq_T2W", "Nm", &m->TwinTireCP.Trq_T2W);
    p.set("Car.");
    tCarWheelOut &o = Car.TwinWhl[i - 2];
    tCarCarrierOut &c = Car.Carrier[i];
    const struct { const char *name, *unit; double *var; } scalars[] = {
        {"muRoadTwin", "", &o.muRoad}, {"CamberTwin", "rad", &o.Camber}, {"ToeTwin", "rad", &c.Toe},
        {"vxTwin", "m/s", &o.vx}, {"vyTwin", "m/s", &o.vy}, {"vzTwin", "m/s", &o.vz},
        {"WheelSpd_Twin", "rad/s", &o.WheelSpd_}, {"WheelTurnSpd_Twin", "rad/s", &o.WheelTurnSpd_},
        {"vTwin", "m/s", &o.v}, {"SlipAngleTwin", "rad", &o.SlipAngle}, {"InclinAngleTwin", "rad", &o.InclinAngle},
        {"LongSlipTwin", "", &o.LongSlip}, {"TurnSlipTwin", "1/m", &o.TurnSlip}, {"FxTwin", "N", &o.Fx},
        {"FyTwin", "N", &o.Fy}, {"FzTwin", "N", &o.Fz}, {"TrqOvertTwin", "Nm", &o.TrqOvert},
        {"TrqRollTwin", "Nm", &o.TrqRoll}, {"TrqAlignTwin", "Nm", &o.TrqAlign},
    };
    for (const auto &s : scalars)
        p.d(with(s.name, w).c_str(), s.unit, s.var);
    p.d(("W" + std::string(w) + ".Twin.Radius").c_str(), "m", &o.Radius);
    if (PowerCalcOn) {
        p.set("");
        const char *tire[7] = {"LongSlip", "LatSlip", "VertDefl", "CambDefl", "RollResist", "ToeSlip", "Total"};
        for (int k = 0; k < 7; k++)
            p.d((std::string("PwrD.Tire.") + tire[k] + "Twin" + w).c_str(), "W",
                &PowerDelta[PwrD_Tire_Twin + 7 * (i - 2) + k]);
    }
}

} // namespace

extern "C" {

int Car_DeclQuants(void)
{
    if (SimCore_AddQuantsSelected("Trailer"))
        Trailer_DeclQuants();
    Prefix p("car.Fr1.");
    tBdyFrame &F = car.Fr1;
    if (SimCore_AddQuantsSelected("Fr1")) {
        const struct { const char *name, *unit; double *var; } fr[] = {
            {"t_0", "m", F.t_0}, {"v_0", "m/s", F.v_0}, {"a_0", "m/s^2", F.a_0}, {"r_zyx", "rad", F.r_zyx},
            {"rv_zyx", "rad/s", F.rv_zyx}, {"ra_zyx", "rad/s^2", F.ra_zyx}, {"omega_0", "rad/s", F.omega_0},
            {"alpha_0", "rad/s^2", F.alpha_0}, {"v_1", "m/s", F.v_1}, {"a_1", "m/s^2", F.a_1},
            {"omega_1", "rad/s", F.omega_1}, {"alpha_1", "rad/s^2", F.alpha_1}};
        for (const auto &f : fr)
            p.vec(f.name, f.unit, f.var);
    }
    p.set("Car.Aero.");
    tAeroIF &aero = car.Aero.IF;
    p.vec("Frc_1", "N", aero.Frc_1);
    p.vec("Trq_1", "Nm", aero.Trq_1);
    p.vec("vres_1", "m/s", aero.ApproachVel_1);
    p.d("tau_1", "rad", &aero.tau_1);
    p.d("tau2_1", "rad", &aero.tau_2pi);

    p.set("Car.");
    const char *const jack[4] = {"FL", "FR", "RL", "RR"};
    for (int j = 0; j < 4; j++)
        p.d(with("Jack.Fz", jack[j]).c_str(), "N", &car.Jack[j].Frc[2], DVA_IO_Out);
    for (int j = 0; j < 4; j++)
        p.d(with("Jack.tz", jack[j]).c_str(), "m", &Car.Jack.tz[j], DVA_IO_Out);
    DDefStates(p.i("StandbyMode", &Car.StandbyMode, DVA_VC), 3, 0);
    p.d("SlotCar.Deviation", "m", &Car.SlotCar.Deviation, DVA_IO_Out);
    DDefStates(p.i("SlotCar.State", &car.SlotCar.State, DVA_IO_Out), 2, 0);
    DDefAttrib(DDefDouble(p.p, "Distance", "m", &Car.Distance, DVA_None), 1);
    DDefStates(DDefUInt(p.p, "SimPhase", "", &Car.SimPhase, DVA_None), 12, 0);
    const struct { const char *name, *unit; double *var; } angles[] = {
        {"Roll", "rad", &Car.Roll}, {"Pitch", "rad", &Car.Pitch}, {"Yaw", "rad", &Car.Yaw},
        {"RollKin_F", "rad", &Car.RollKin_F}, {"RollKin_R", "rad", &Car.RollKin_R},
        {"RollVel", "rad/s", &Car.RollVel}, {"PitchVel", "rad/s", &Car.PitchVel}, {"YawVel", "rad/s", &Car.YawVel},
        {"YawRate", "rad/s", &Car.YawVel}, {"RollAcc", "rad/s^2", &Car.RollAcc},
        {"PitchAcc", "rad/s^2", &Car.PitchAcc}, {"YawAcc", "rad/s^2", &Car.YawAcc}};
    for (const auto &a : angles)
        p.d(a.name, a.unit, a.var);
    p.vecc("t", "m", Car.Con.t);
    p.vecc("v", "m/s", Car.Con.v_1);
    p.vecc("a", "m/s^2", Car.Con.a_1);
    p.d("v", "m/s", &Car.Con.v);
    p.d("atHori", "m/s^2", &Car.Con.atHori);
    p.d("alHori", "m/s^2", &Car.Con.alHori);
    p.d("TrackRadius", "m", &Car.Con.TrackRadius);
    p.d("TrackCurv", "1/m", &Car.Con.TrackCurv);
    p.d("SideSlipAngle", "rad", &Car.Con.SideSlipAngle);
    p.d("SideSlipAngle2", "rad", &Car.Con.SideSlipAngle2);
    p.d("SideSlipAngleVel", "rad/s", &Car.Con.SideSlipAngleVel);
    p.vecc("Fr1.t", "m", Car.Fr1.t);
    p.vecc("Fr1.v", "m/s", Car.Fr1.v);
    p.vecc("Fr1.a", "m/s^2", Car.Fr1.a);
    p.vecc("Fr1.r", "rad", Car.Fr1.r);
    for (auto [name, pt] : {std::pair{"Con", &Car.Con.t[0]}, std::pair{"Gen", &Car.Gen.t[0]}}) {
        const bool con = name[0] == 'C';
        double *v1 = con ? Car.Con.v_1 : Car.Gen.v_1, *a0 = con ? Car.Con.a_0 : Car.Gen.a_0,
               *a1 = con ? Car.Con.a_1 : Car.Gen.a_1;
        const std::string n = name;
        p.vecc((n + ".t").c_str(), "m", pt);
        p.d((n + ".vx_1").c_str(), "m/s", &v1[0]);
        p.d((n + ".vy_1").c_str(), "m/s", &v1[1]);
        p.d((n + ".vz_1").c_str(), "m/s", &v1[2]);
        p.vecc((n + ".a").c_str(), "m/s^2", a0);
        p.d((n + ".ax_1").c_str(), "m/s^2", &a1[0]);
        p.d((n + ".ay_1").c_str(), "m/s^2", &a1[1]);
        p.d((n + ".az_1").c_str(), "m/s^2", &a1[2]);
        if (con) {
            p.d("Con.v", "m/s", &Car.Con.v);
            p.d("Con.vHori", "m/s", &Car.Con.vHori);
            p.d("Con.atHori", "m/s^2", &Car.Con.atHori);
            p.d("Con.alHori", "m/s^2", &Car.Con.alHori);
        }
    }
    p.vec("Hitch.Frc2Car", "N", Car.Hitch.Frc2Car);
    p.vec("Hitch.Trq2Car", "Nm", Car.Hitch.Trq2Car);
    p.vecc("Hitch.t", "m", Car.Hitch.t);
    p.vecc("Hitch.v", "m/s", Car.Hitch.v);

    Steering_DeclQuants();

    for (int k = 0; k < 4; k++) {
        p.set("Car.Load." + std::to_string(k));
        p.d(".mass", "kg", &Car.Load[k].mass, DVA_VC);
        p.vecc(".t", "m", Car.Load[k].t, DVA_VC);
    }
    p.set("Car.");
    p.vec("Virtual.Frc_1", "N", Car.Virtual.Frc_1, DVA_VC);
    p.vec("Virtual.Frc_0", "N", Car.Virtual.Frc_0, DVA_VC);
    p.vec("Virtual.Trq_1", "Nm", Car.Virtual.Trq_1, DVA_VC);
    p.vec("Virtual.Trq_0", "Nm", Car.Virtual.Trq_0, DVA_VC);

    Vhcl_Frames_DeclQuants();

    if (PowerCalcOn) {
        p.set("");
        static const struct { const char *name; int idx; } delta[] = {
            {"PwrD.Susp.Total", PwrD_Susp_Total}, {"PwrD.Tire.Total", PwrD_Tire_Total},
            {"PwrD.Brake.Total", PwrD_Brake_Total}, {"PwrD.Aero.Drag", PwrD_Aero_Drag},
            {"PwrD.Aero.Side", PwrD_Aero_Side}, {"PwrD.Aero.Lift", PwrD_Aero_Lift},
            {"PwrD.Aero.Pitch", PwrD_Aero_Pitch}, {"PwrD.Aero.Roll", PwrD_Aero_Roll},
            {"PwrD.Aero.Yaw", PwrD_Aero_Yaw}, {"PwrD.Aero.Total", PwrD_Aero_Total},
            {"PwrD.Hitch.Frc_x", PwrD_Hitch_Frc_x}, {"PwrD.Hitch.Frc_y", PwrD_Hitch_Frc_y},
            {"PwrD.Hitch.Frc_z", PwrD_Hitch_Frc_z}, {"PwrD.Hitch.Trq_x", PwrD_Hitch_Trq_x},
            {"PwrD.Hitch.Trq_y", PwrD_Hitch_Trq_y}, {"PwrD.Hitch.Trq_z", PwrD_Hitch_Trq_z},
            {"PwrD.Hitch.Total", PwrD_Hitch_Total}, {"PwrD.Inert_Chassis", PwrD_Inert_Chassis},
            {"PwrD.Grvt", PwrD_Grvt}, {"PwrD.Total", PwrD_Total}};
        for (const auto &d : delta)
            p.d(d.name, "W", &PowerDelta[d.idx]);
        static const char *const parts[PwrSL_Count] = {"PT", "Brake", "Tire", "Susp", "Aero", "Hitch",
                                                       "Grvt", "Inert_Chassis", "Total"};
        for (int k = 0; k < PwrSL_Count; k++)
            p.d((std::string("PwrS.") + parts[k]).c_str(), "W", &PowerStore[k]);
        for (int k = 0; k < PwrSL_Count; k++)
            p.d((std::string("PwrL.") + parts[k]).c_str(), "W", &PowerLoss[k]);
    }

    const int nW = wheelCount();
    for (int i = 0; i < nW; i++)
        wheelQuants(i);
    for (auto [pre, pc] : {std::pair{"Car.KinPitchCenter_L.", &car.KinPitchCenter_L},
                           std::pair{"Car.KinPitchCenter_R.", &car.KinPitchCenter_R}}) {
        p.set(pre);
        p.d("x", "m", &pc->x);
        p.d("z", "m", &pc->z);
        p.d("x_1", "m", &pc->t_1[0]);
        p.d("y_1", "m", &pc->t_1[1]);
        p.d("z_1", "m", &pc->t_1[2]);
    }
    for (int i = 2; i < (nW < 6 ? nW : 6); i++)
        if (hasTwin(i))
            twinQuants(i);
    if (nW >= 6 && car.AxleR2.Bogie.Active) {
        for (auto [pre, side] : {std::pair{"Car.CRL2.Bogie.", &car.AxleR2.Bogie.L},
                                 std::pair{"Car.CRR2.Bogie.", &car.AxleR2.Bogie.R}}) {
            p.set(pre);
            p.d("qpp", "rad/s^2", &side->qpp);
            p.d("qp", "rad/s", &side->qp);
            p.d("q", "rad", &side->q);
        }
    }
    p.set("Car.ConA.");
    p.d("Roll_X", "rad", &car.A.Roll_X);
    p.d("Pitch_X", "rad", &car.A.Pitch_X);
    if (VehicleModelId == 1) {
        p.set("Car.");
        p.d("Fr1B.rx", "rad", &car.Flex.rx);
        p.d("Fr1B.ry", "rad", &car.Flex.ry);
        p.d("Fr1B.rvx", "rad/s", &car.Flex.rvx);
        p.d("Fr1B.rvy", "rad/s", &car.Flex.rvy);
        p.d("Fr1B.rax", "rad/s^2", &car.Flex.rax);
        p.d("Fr1B.ray", "rad/s^2", &car.Flex.ray);
        p.d("Fr1B.Trq_B2A.x", "Nm", &car.Flex.Trq_B2A[0]);
        p.d("Fr1B.Trq_B2A.y", "Nm", &car.Flex.Trq_B2A[1]);
        p.d("Fr1B.Trq_B2A.x_ext", "Nm", &car.Flex.Trq_B2A_ext[0], DVA_IO_Out);
        p.d("Fr1B.Trq_B2A.y_ext", "Nm", &car.Flex.Trq_B2A_ext[1], DVA_IO_Out);
        p.vec("VirtualB.Frc_1", "N", Car.VirtualB.Frc_1, DVA_IO_Out);
        p.vec("VirtualB.Frc_0", "N", Car.VirtualB.Frc_0, DVA_IO_Out);
        p.vec("VirtualB.Trq_1", "Nm", Car.VirtualB.Trq_1, DVA_IO_Out);
        p.vec("VirtualB.Trq_0", "Nm", Car.VirtualB.Trq_0, DVA_IO_Out);
        p.set("Car.ConB.");
        p.d("Roll_X", "rad", &car.B.Roll_X);
        p.d("Pitch_X", "rad", &car.B.Pitch_X);
    }
    return 0;
}

} // extern "C"
