// CarSPMMStep.cpp — one step of the suspension-parameter rig: the car model's suspension,
// steering, force-element, tire, brake and powertrain steps around the reduced body equations, the
// body driven at the rates the tests set, the tires standing on the rig's own level plates, and the
// contact loads that a test prescribes put in place of the tire's.
#include "CarSPMM.h"
#include "CarSPMMPriv.h"
#include "CarPriv.h"

#include "Brake.h"
#include "Car_Susp.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Steering.h"
#include "TireShell.h"
#include "VehicleControlRecord.h"
#include "VhclMV.h"
#include "VhclModel.h"

using namespace vq::carmodel;

namespace vq::spmm {

RigSwitches rig;

constexpr double Dt = 0.001;

namespace {

// The plates: while it stands on them, a tire finds level ground at height 0 with a vertical
// normal, never the environment's road under the car.
class OnPlates {
public:
    OnPlates() : was_(Vehicle.SPMMActive) { Vehicle.SPMMActive = 1; }
    ~OnPlates() { Vehicle.SPMMActive = was_; }
    OnPlates(const OnPlates &) = delete;
    OnPlates &operator=(const OnPlates &) = delete;

private:
    int was_;
};

// The phases in which the tire shell hands a tire without vertical load to its wheel as it is.
bool prepPhase()
{
    const unsigned p = Car.SimPhase;
    return p == SP_PrepModelKO || p == SP_PrepModel || p == SP_PrepOrientation;
}

// The demanded components of the contact force and torque in place of the tire's, in the contact
// frame (the frame of Frc_W and Trq_W), and the result handed to the wheel as the tire step does.
void demandAt(tSuspMod *m, tTire *tire, const tSPMMDemand &d, int i)
{
    tTireIF &IF = tire->IF;
    tSuspTireCP &cp = m->TireCP;
    if (!prepPhase() && IF.Frc_W[2] <= 0)
        return; // off its plate: the tire step left the wheel without contact loads
    const auto &w = d.W[i];
    if (d.FxOn)
        IF.Frc_W[0] = w.Fx;
    if (d.FyOn)
        IF.Frc_W[1] = w.Fy;
    if (d.MxOn)
        IF.Trq_W[0] = w.Mx;
    if (d.MyOn)
        IF.Trq_W[1] = w.My;
    if (d.MzOn)
        IF.Trq_W[2] = w.Mz;
    Tire_Calc_Frc2WC(static_cast<tTireHead *>(tire->Inst), &IF, Dt);
    copy3(cp.Tire.Frc_W, IF.Frc_W);
    copy3(cp.Tire.Trq_W, IF.Trq_W);
    copy3(cp.Tire.FrcC, IF.FrcC);
    cp.Tire.TrqC[0] = IF.TrqC[0];
    cp.Tire.TrqC[1] = 0; // the torque about the spin axis drives the wheel, not the carrier
    cp.Tire.TrqC[2] = IF.TrqC[2];
    cp.Trq_T2W = IF.TrqC[1] - IF.Frc_W[0] * (IF.rBelt_eff - cp.rLoaded);
}

bool hasTire(int i)
{
    const tTire *t = car.pTire[i];
    return car.pSuspMod[i] != nullptr && t != nullptr && t->Inst != nullptr;
}

} // namespace

void tireStepOnPlates(int wheel, double dt)
{
    if (wheel < 0 || wheel >= wheelCount())
        return;
    OnPlates plates;
    Tire_Calc(car.pSuspMod[wheel], car.pTire[wheel], nullptr, dt);
    if (hasTwin(wheel))
        Tire_Calc(car.pSuspMod[wheel], car.pTwinTire[wheel], nullptr, dt);
}

} // namespace vq::spmm

using vq::spmm::Dt;
using vq::spmm::rig;

extern "C" void Vehicle_SPMM_Calc(const tSPMMDemand *demand)
{
    if (!car.Ready)
        return; // a car whose creation failed has no parts to step
    static const tSPMMDemand none{};
    const tSPMMDemand &d = demand != nullptr ? *demand : none;
    const int nW = wheelCount();
    const int n = nW < 4 ? nW : 4; // the rig holds two-axle cars: the reduced rows are four wheels
    vq::spmm::OnPlates plates;

    Brake.Pedal = VehicleControl.Brake;
    Brake.Park = VehicleControl.BrakePark;
    Steering_Calc(Dt);
    car_Steering2car();
    car_PowerTrain2car();
    Car_Susp_KnC_Calc(Dt);
    if (rig.WithEng)
        Vhcl_CarEngSPMM_MV_Kin_Calc();
    else
        Vhcl_CarSPMM_MV_Kin_Calc();
    car_Signals_Kin_Calc();
    for (int i = 0; i < n; i++)
        Tire_CalcPre(car.pSuspMod[i], car.pTire[i], nullptr, Dt);
    Car_SuspExtFrcs_CalcPre();
    Car_SuspExtFrcs_CalcPost(Dt);
    Car_Susp_FrcEl_Calc(Dt);
    if (rig.StabiOff)
        for (int i = 0; i < nW; i++) {
            tSuspFrcEl &s = car.pSuspMod[i]->Stabi;
            s.Frc = s.Frc_tot = 0;
        }
    for (int i = 0; i < n; i++)
        Tire_CalcPost(car.pSuspMod[i], car.pTire[i], nullptr, Dt);
    for (int i = 0; i < n; i++)
        if (vq::spmm::hasTire(i))
            vq::spmm::demandAt(car.pSuspMod[i], car.pTire[i], d, i);
    Car_Susp_GenFrcs_Calc(Dt);
    car_Loads2car();
    if (rig.WithEng) {
        car_EMB_Calc();
        Vhcl_CarEngSPMM_MV_Dyn_Calc();
    } else {
        Vhcl_CarSPMM_MV_Dyn_Calc();
    }
    car_Signals_Dyn_Calc();

    // The body at the tests' rates, explicitly; the wheels and the engine semi-implicitly.
    tBdyFrame &F = car.Fr1;
    F.t_0[2] += Dt * F.v_0[2];
    F.r_zyx[0] += Dt * F.rv_zyx[0];
    F.r_zyx[1] += Dt * F.rv_zyx[1];
    for (int i = 0; i < n; i++) {
        tSuspMod *m = car.pSuspMod[i];
        m->q0p += Dt * m->q0pp;
        m->q0 += Dt * m->q0p;
    }
    if (rig.WithEng) {
        tEMB &e = car.Eng;
        for (int k = 0; k < 3; k++) {
            e.v[k] += Dt * e.a[k];
            e.t[k] += Dt * e.v[k];
        }
        e.rvx += Dt * e.rax;
        e.rvy += Dt * e.ray;
        e.rx += Dt * e.rvx;
        e.ry += Dt * e.rvy;
    }
    Car_UpdateOutputs();
    Brake_Calc(Dt);
    PowerTrain_Calc(Dt);
}
