// DLGenFrame.cpp — the frame around the generic driveline's elements: net wheel torques with the
// brake limit that stops a wheel without reversing it, the raised wheel inertia at low speed, the
// wheel integration, support torques, wheel torque losses, the engine-mount support torques of the
// powertrain, the registration of flexible shaft ends and the search for a stable oversampling
// rate at creation, the deletion of the couplings, quantities and the model-check lines.
#include "DLGenPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Holds the one generic driveline that the kinds share and the steps common to them. beginNew
// empties it and copies the wheel data, the kind then reads its elements and registers flexible
// shafts, and endNew searches for a stable oversampling rate or cleans up. In each step
// DL_Wheels_UpdateTrq goes first, the kind computes the wheel accelerations, and Integrate_Wheel
// and TrqSupp_Calc finish. Because there is one instance, creating a driveline ends the one
// before, and pointers into it stay valid in between.
tDLGeneric MyDLGeneric;

namespace dl {

// 1 while endNew searches for the oversampling rate, otherwise 0. The kinds' calculations read it
// to leave the wheels unintegrated.
int force = 0;

namespace {

int wheelCount(const tDLGeneric &g)
{
    // Bounds the loops over the four-element wheel arrays whatever the count says; a negative
    // count means no wheels.
    return std::clamp(g.nWheels, 0, 4);
}

bool simulating()
{
    return SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
}

} // namespace

bool beginNew(tInfos *inf, const tPTDriveLine_CfgIF *cfg, const char *kindKey,
              std::initializer_list<const char *> names, bool axleMsg)
{
    // The first name stands for the kind in messages, so the list must not be empty.
    const char *name = *names.begin();
    int version = 0;
    const char *kind = SimCore_GetKindInfo(inf, ModelClass_PTDriveLine, kindKey, -1, -1, &version);
    bool known = false;
    for (const char *n : names)
        known = known || (kind != nullptr && strcmp(kind, n) == 0);
    if (!known) {
        LogErrF(EC_Init, "Wrong syntax in DriveLine kind information");
        return false;
    }
    // Must precede the reset in the next line, which would overwrite the pointers to the coupling
    // instances.
    DriveLine_Gen_Delete(&MyDLGeneric); // couplings left from before are not lost
    MyDLGeneric = tDLGeneric{};
    for (tPTGenCpl_Locked &slot : PTGenCpl_DVA_Locked)
        slot = tPTGenCpl_Locked{};
    for (tPTGenCpl_TrqVec &slot : PTGenCpl_TrqVec)
        slot = tPTGenCpl_TrqVec{};
    tDLGeneric &g = MyDLGeneric;
    g.nWheels = cfg->nWheels;
    if (g.nWheels > 4) {
        if (axleMsg) {
            std::string who = std::string("DriveLine ") + name;
            LogErrF(EC_Init, "%s supports only 2-Axle-Vehicle", who.c_str());
        } else {
            LogErrF(EC_Init, "DriveLine '%s' supports only 2-Axle-Vehicle", name);
        }
        return false;
    }
    for (int w = 0; w < 4; w++)
        g.Wheel[w].Iyy = g.Wheel[w].Ieff = cfg->Wheel_Iyy[w];
    g.FlexShaft = iGetIntOpt(inf, "PowerTrain.DL.FlexShaft", 0);
    // Forgets the shaft ends of the previous driveline. The elements register theirs after this
    // call.
    MyPTGeneric.nDof = 0;
    return true;
}

void *endNew(tInfos *inf, bool ok, tDLGen_CalcFunc calc)
{
    if (ok) {
        // Raised just around the search and lowered on both outcomes, so a later simulation step
        // integrates its wheels.
        force = 1;
        ok = DriveLine_Gen_GetOSRate(inf, &MyDLGeneric, &MyPTGeneric, calc) == 0;
        force = 0;
    }
    if (!ok) {
        DriveLine_Gen_Delete(&MyDLGeneric);
        return nullptr;
    }
    // Points to the shared instance, which the caller does not own and must not free.
    return &MyDLGeneric;
}

bool addDof(tDLShaft &s)
{
    return DriveLine_AddDof(&MyPTGeneric, &s.rot, &s.rotv, &s.rota) == 0;
}

bool addDofs(tDLAxle &a)
{
    // Both sides are registered before the results are combined; a direct && would skip the right
    // shaft when the left one fails.
    bool left = addDof(a.HalfShaftL);
    bool right = addDof(a.HalfShaftR);
    return left && right;
}

void presetHalfShafts(tDLAxle &a, const double *wheelRotv, int left)
{
    a.HalfShaftL.rotv = wheelRotv[left];
    a.HalfShaftR.rotv = wheelRotv[left + 1];
}

void presetDriveShaft(tDLShaft &s, const tDLAxle &a, const double *wheelRotv, int left)
{
    // The input turns at the mean wheel speed times the ratio: i = 3 with wheels at 40 and 44
    // rad/s gives 0.5 * 3 * 84 = 126 rad/s.
    s.rotv = 0.5 * a.Diff.i * (wheelRotv[left] + wheelRotv[left + 1]);
}

void presetWheels(const tDLGeneric &g, const double *wheelRotv, tPTDriveLine_IF *IF)
{
    for (int w = 0; w < wheelCount(g); w++)
        IF->WheelOut[w].rotv = wheelRotv[w];
}

// Couples a source rigidly to one wheel: its torque drives the wheel, the opposite torque rests on
// the wheel carrier, and the source turns with the wheel. The inertia goes to J for the caller to
// add to the wheel's own.
void wheelMotor(tPTDriveLine_IF *IF, int src, int w, double *J)
{
    J[w] = IF->DriveIn[src].Inert_in;
    IF->WheelOut[w].Trq_Drive = IF->DriveIn[src].Trq_in;
    IF->WheelOut[w].Trq_Supp2WC = -IF->DriveIn[src].Trq_in;
    IF->DriveOut[src].rot_in = IF->WheelOut[w].rot;
    IF->DriveOut[src].rotv_in = IF->WheelOut[w].rotv;
}

// Takes two neighboring sources for two neighboring wheels, so s0 + 1 and w0 + 1 must be valid
// too.
void wheelMotors(tPTDriveLine_IF *IF, int s0, int w0, double *J)
{
    wheelMotor(IF, s0, w0, J);
    wheelMotor(IF, s0 + 1, w0 + 1, J);
}

double wheelInertPower(const tDLGeneric &g, const tPTDriveLine_IF &IF)
{
    double p = 0;
    for (int w = 0; w < 4; w++)
        p += g.Wheel[w].Ieff * g.Wheel[w].rota * IF.WheelOut[w].rotv;
    return p;
}

FILE *designFile()
{
    return ModelCheck_GetDesignFile();
}

void wheelLines(FILE *fp, const tDLGeneric &g)
{
    for (int w = 0; w < wheelCount(g); w++)
        fprintf(fp, "Wheel.%s.I =              %10.7f\n", Vehicle_TireNo_Str(w), g.Wheel[w].Iyy);
}

void diffLines(FILE *fp, const char *element, const tDLDiff &d)
{
    // Prints the effective input inertia, which for an axle differential includes the cage's
    // share. The number in brackets in the third line is the squared ratio.
    fprintf(fp, "DriveLine.%s.I_in =    %10.7f\n", element, d.I_in_eff);
    fprintf(fp, "DriveLine.%s.I_out =   %10.7f\n", element, d.I_outA);
    fprintf(fp, "DriveLine.%s.i_i2o =   %10.7f (%10.7f)\n", element, d.i, d.i2);
}

} // namespace dl

extern "C" {

void DL_Wheels_UpdateTrq(tPTDriveLine_IF *IF, tDLGeneric *g, double *E, double dt)
{
    if (dt == 0)
        dt = 0.001;
    const int n = dl::wheelCount(*g);
    double factor = 1;
    if (SimCore.State == SCState_Simulate || Vehicle.PTCheckActive) {
        // The speed's size, as for the powertrain's own wheels: reversing is no standstill.
        const double vMin = powerTrain.WheelVxMin[0], v = std::fabs(Vehicle.v);
        // With vMin = 0 this is never true, so the division below is not reached with a zero
        // divisor.
        if (v < vMin) {
            const double f = v / vMin;
            // Inertia grows as the vehicle slows, up to tenfold: a quarter of vMin gives 4, a
            // tenth or less gives 10, standstill included.
            factor = f > 0.1 ? 1 / f : 10;
        }
    }
    // One wheel with brake torque turns the brake calculation on for all of them, except in the
    // two end-of-idle states.
    bool braking = false;
    for (int w = 0; w < n; w++)
        braking = braking || IF->WheelIn[w].Trq_Brake > 0;
    braking = braking && SimCore.State != SCState_EndIdleGet && SimCore.State != SCState_EndIdleSet;
    // Advanced once per step, before the loop, so that every wheel's tire torque is taken at the
    // same time.
    pt::wheelTireLin.elapsed += dt; // the end of this step
    for (int w = 0; w < n; w++) {
        auto &out = IF->WheelOut[w];
        const auto &in = IF->WheelIn[w];
        const pt::WheelTireTrq tire = pt::wheelTireTrq(w, in.Trq_T2W, out.rotv);
        // The raised inertia stands in for the tire's stiffness, which the explicit step does not
        // see; where the tire tells its slope, the step carries that stiffness itself, and a raised
        // inertia would only keep brake torque from the tire's force as the wheel comes to rest.
        const double raise = tire.damp > 0 ? 1 : factor;
        // With Iyy = 1.2, factor 4 and no damping from the tire this gives 4.8; with a damping of
        // 50 and dt = 0.001 it gives 1.2 + 0.05 = 1.25.
        const double I = g->Wheel[w].Ieff = g->Wheel[w].Iyy * raise + dt * tire.damp;
        out.Trq_B2W =
            braking ? pt::wheelBrakeTrq(in.Trq_Brake, tire.trq, out.Trq_Drive, in.Trq_WhlBearing, out.rotv, I, dt) : 0;
        // Net wheel torque without the drive torque, which the kinds apply themselves.
        E[w] = out.Trq_B2W + tire.trq + in.Trq_WhlBearing;
    }
    for (int w = n; w < 4; w++) // the generic kinds read the torques of four wheels at most
        E[w] = 0;
}

void Integrate_Wheel(tDLGeneric *g, tPTDriveLine_IF *IF, double dt)
{
    const int n = dl::wheelCount(*g);
    // Outside the simulating states and without a powertrain check the wheels get no acceleration,
    // whatever the kind has computed.
    if (!dl::simulating() && !Vehicle.PTCheckActive)
        for (int w = 0; w < n; w++)
            g->Wheel[w].rota = 0;
    // The end of idling puts the wheels at rest and returns before the integration, so their
    // angles stay as they are.
    if (SimCore.State == SCState_EndIdleSet) {
        for (int w = 0; w < n; w++)
            IF->WheelOut[w].rotv = 0;
        return;
    }
    for (int w = 0; w < n; w++) {
        auto &out = IF->WheelOut[w];
        pt::advance(out.rotv, out.rot, g->Wheel[w].rota, dt);
    }
}

// Passes on the sums the kind has built in g, so it has to run after the axle calculations of the
// step.
void TrqSupp_Calc(tDLGeneric *g, tPTDriveLine_IF *IF, double)
{
    IF->Trq_Supp2Bdy1.ry = g->Trq_Supp2Bdy1_ry;
    IF->Trq_Supp2Bdy1B.ry = g->Trq_Supp2Bdy1B_ry;
    IF->Trq_Supp2BdyEng.rx = g->Trq_Supp2BdyEng_rx;
    IF->Trq_Supp2BdyEng.ry = g->Trq_Supp2BdyEng_ry;
}

void TrqLoss_New(tInfos *inf, tDLTrqLoss *loss, const char *prefix)
{
    *loss = tDLTrqLoss{};
    pt::KindParams p(inf, std::string(prefix != nullptr ? prefix : "") + ".");
    loss->Active = (int)p.longOpt("Active", 0);
    // The floor keeps the division in TrqLoss_Calc away from zero.
    loss->OmegaLim = std::max(1e-10, p.dblOpt("OmegaLim", 0.1));
    loss->Coeff_A = p.dblOpt("Coeff_A", 0);
    loss->Coeff_B = p.dblOpt("Coeff_B", 0);
    loss->Coeff_C = p.dblOpt("Coeff_C", 0);
}

// Below OmegaLim the loss rises in proportion to speed, so it does not jump between -Coeff_A and
// +Coeff_A as the wheel reverses: Coeff_A = 2 and OmegaLim = 0.1 give 1 at 0.05 rad/s. Above it
// the polynomial in the speed's size takes the sign of w. An inactive loss leaves Trq as it is.
void TrqLoss_Calc(tDLTrqLoss *loss, double w)
{
    if (!loss->Active)
        return;
    if (std::fabs(w) < loss->OmegaLim)
        loss->Trq = w * loss->Coeff_A / loss->OmegaLim;
    else
        loss->Trq = (w < 0 ? -1 : 1) * (loss->Coeff_A + loss->Coeff_B * std::fabs(w) + loss->Coeff_C * w * w);
}

void DriveLine_Gen_PowerStep(int on)
{
    pt::powerStep = on;
}

// Starts the sums that Supp2BdyEng_AddTrq adds to, so it has to run before the first contribution.
void Supp2BdyEng_Reset(void)
{
    tPTTrq2 &t = PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng;
    t.rx = t.ry = 0;
    dl::setPower(PwrD_PT_Inert, 0);
}

// Subtracts because the mount takes the reaction to trq, about the y axis for a transverse value
// of 1 and about the x axis otherwise. The matching power uses the engine speed.
void Supp2BdyEng_AddTrq(int transverse, double trq)
{
    tPTTrq2 &t = PowerTrain.PowerTrain_IF.Trq_Supp2BdyEng;
    if (transverse == 1)
        t.ry -= trq;
    else
        t.rx -= trq;
    dl::addPower(PwrD_PT_Inert, trq * PowerTrain.Engine_IF.rotv);
}

// Stores addresses, not values, so the three variables must outlive the registration. A full table
// is refused before anything is written.
int DriveLine_AddDof(tPTGeneric *arch, double *rot, double *rotv, double *rota)
{
    if (arch->nDof < 0 || arch->nDof >= PT_MAX_DOF) {
        LogErrF(EC_Init, "DriveLine: More than %d degrees of freedom registered for the oversampling monitor",
                PT_MAX_DOF);
        return -1;
    }
    arch->Dof_rot[arch->nDof] = rot;
    arch->Dof_rotv[arch->nDof] = rotv;
    arch->Dof_rota[arch->nDof] = rota;
    arch->nDof++;
    return 0;
}

int DriveLine_Gen_GetOSRate(tInfos *inf, tDLGeneric *g, tPTGeneric *arch, tDLGen_CalcFunc calc)
{
    tDynOSRate &osr = arch->OSR;
    DynOSRate_Delete(&osr);
    const int nDof = std::clamp(arch->nDof, 0, PT_MAX_DOF);
    DynOSRate_New(inf, "PowerTrain.", &osr, g->FlexShaft, nDof, PowerTrain.OSRate);
    // Without an active monitor no trial steps run and creation succeeds.
    if (!osr.Active)
        return 0;
    // Rates are sub-steps per cycle: bounded, so no parameter makes the search or a cycle endless.
    osr.OSRateMax = std::clamp(osr.OSRateMax, 1, pt::kMaxOSRate);
    osr.OSRate = std::clamp(osr.OSRate, 1, osr.OSRateMax);

    // Trial input on a local interface: a constant 1 Nm with a small inertia on every source,
    // everything else zero, to excite the shafts.
    tPTDriveLine_IF IF{};
    for (auto &d : IF.DriveIn) {
        d.Inert_in = 0.001;
        d.Trq_in = 1.0;
    }
    // Gives every trial the same start and, after success, leaves no trial motion in the shafts.
    auto zeroDofs = [arch, nDof]() {
        for (int k = 0; k < nDof; k++)
            *arch->Dof_rot[k] = *arch->Dof_rotv[k] = *arch->Dof_rota[k] = 0;
    };
    const double cycle = SimCore.DeltaT > 0 ? SimCore.DeltaT : 0.001;
    double values[PT_MAX_DOF];
    for (;;) {
        int r = osr.OSRate;
        if (r >= osr.OSRateMax) {
            LogErrF(EC_Init, "No numerical stability found with OSRate=%d", osr.OSRateMax);
            return -1;
        }
        // Grows by a third, at least by one, so the loop ends: from 3 with a limit of 20 the rates
        // tried are 4, 5, 6, 8, 10, 13, 17 and 20. If the limit oscillates too, creation fails.
        r = std::min(osr.OSRateMax, r + std::max(1, r / 3));
        osr.OSRate = r;
        zeroDofs();
        DynOSRate_Reset(&osr);
        const double h = cycle / r;
        bool oscillates = false;
        // Ten cycles are run for each rate: at r = 5 and a cycle of 0.001 s that is 50 steps of
        // 0.0002 s. The first sign of oscillation ends the trial.
        for (int k = 0; k < 10 * r && !oscillates; k++) {
            calc(g, &IF, h);
            for (int d = 0; d < nDof; d++)
                values[d] = *arch->Dof_rota[d];
            oscillates = DynOSRate_DetectOsc(&osr, values) != 0;
        }
        if (!oscillates) {
            zeroDofs();
            return 0;
        }
    }
}

void DriveLine_Gen_Delete(tDLGeneric *g)
{
    if (g == nullptr)
        return;
    // Lists the couplings a driveline can hold. A coupling element added to tDLGeneric has to be
    // entered here, or its instance is never released.
    tDLCoupling *slots[] = {&g->CDiff.Cpl,      &g->HangOn.Cpl,      &g->FDiff.Diff.Cpl, &g->FDiff2.Diff.Cpl,
                            &g->RDiff.Diff.Cpl, &g->RDiff2.Diff.Cpl, &g->CDiffF.Cpl,     &g->CDiffR.Cpl};
    for (tDLCoupling *c : slots) {
        if (c->Inst != nullptr && c->Kind.Op[PTOp_Delete] != nullptr)
            pt::op<tPTGenCoupling_DeleteFunc>(c->Kind, PTOp_Delete)(c->Inst);
        // Clearing kind and instance makes a second call harmless, which matters because beginNew
        // and endNew both delete.
        c->Kind = tPTKindOps9{};
        c->Inst = nullptr;
    }
}

void DriveLine_Gen_AddQuants(tDLGeneric *g)
{
    // The wheel accelerations are extra quantities, declared only when this group is selected.
    if (!SimCore_AddQuantsSelected("DriveLine-Gen"))
        return;
    for (int w = 0; w < dl::wheelCount(*g); w++) {
        tDDefPrefix *p = DDefaultCreate("PT.Gen.DL.W%s.", Vehicle_TireNo_Str(w));
        DDefMeaning("spin acceleration of the wheel as the driveline sees it");
        DDefDouble(p, "rota", "rad/s^2", &g->Wheel[w].rota, DVA_None);
        DDefaultDelete(p);
    }
}

} // extern "C"
