// DLGenSteps.cpp — one sub-step of the generic driveline's elements: efficiency by torque
// direction, the center differential's gear and outputs, the coupling torque of a differential
// with its lock logic (and the hang-on element's), flexible shafts, and the axle step of a
// differential between two half shafts or of two half shafts alone. Rotating parts move
// semi-implicitly: the speed first, then the angle with the new speed.
#include "DLGenPriv.h"

#include <cmath>

namespace {

// Advances the driveline's elements by one time step, with all state held in the records the
// caller passes in. For a center differential, CDiff_GetOutput stores slip and input torque, which
// Coupling_CalcTrq then reads; the stick-slip functions correct that torque afterwards, so this
// order matters. An axle step does the same internally, between working out shaft torques and
// accelerations. DriveAxleWrap_Calc wraps it, copying wheel data into the exchange record and
// results back. Each step keeps the previous slip, because locking is detected from a sign
// reversal.
bool slipChangedSign(double last, double now)
{
    return (last > 0 && now < 0) || (last < 0 && now > 0);
}

} // namespace

extern "C" {

double Diff_Eta(const tDLDiff *d)
{
    // Overrun divides by the efficiency: with Eta 0.9, 100 Nm passes as 90 and -100 as -111. The
    // sign comes from Trq_Input, so that must be stored first.
    return d->Trq_Input >= 0 ? d->Eta : 1 / d->Eta;
}

void CDiff_UpdateGear(tDLDiff *d)
{
    // A single gear is applied once; with several, the values are recomputed on every call because
    // GearNo may be written from outside.
    if (d->nGears < 1 || (d->GearSet == 1 && d->nGears == 1))
        return;
    int g = d->GearNo;
    if (g <= 0)
        g = 1;
    if (g > d->nGears)
        g = d->nGears;
    // The clamped number is written back, so with three gears a request for 7 reads 3 afterwards.
    d->GearNo = g;
    const double r = d->iGear[g - 1];
    if (d->TrqVecAsym) {
        d->i_cent2front = d->i_cent2rear = r / 2;
    } else {
        // With a front share of 0.4 and gear ratio 2 this gives 0.8 and 1.2; either branch sums to
        // the gear ratio.
        d->i_cent2front = d->TrqRatio_front * r;
        d->i_cent2rear = (1 - d->TrqRatio_front) * r;
    }
    d->i_front2rear = d->i_cent2front / d->i_cent2rear;
    d->i = d->i_cent2front + d->i_cent2rear;
    d->i2 = d->i * d->i;
    // The cage inertia is referred to the input, so multiplying by i2 later restores it in full.
    d->I_in_eff = d->I_in + d->I_Cage / d->i2;
    d->Eta = d->EtaGear[g - 1];
    // Scales front-to-rear slip to the slip the coupling sees against the cage. For the 0.8/1.2
    // split, mounting 1 gives 0.6 and mounting 2 gives 0.4.
    if (d->Mounting == 1)
        d->MountFac = 1 / (d->i_front2rear + 1);
    else if (d->Mounting == 2)
        d->MountFac = 1 / (1 / d->i_front2rear + 1);
    else
        d->MountFac = 1;
    d->GearSet = 1;
}

void CDiff_GetOutput(tDLDiff *d, double *trqFront, double *trqRear, double *inertFront, double *inertRear, double trqIn,
                     double inertIn, double drotvFront2Rear)
{
    // The old slip must be saved before it is overwritten, so call this once per step.
    d->drotvAB_last = d->drotvAB;
    d->drotvAB = drotvFront2Rear;
    d->Trq_Input_last = d->Trq_Input;
    d->Trq_Input = trqIn;
    const double eta = Diff_Eta(d);
    *trqFront = eta * trqIn * d->i_cent2front;
    *trqRear = eta * trqIn * d->i_cent2rear;
    const double inert = d->I_in_eff + inertIn;
    *inertFront = inert * d->i_cent2front * d->i_cent2front + d->I_outA;
    *inertRear = inert * d->i_cent2rear * d->i_cent2rear + d->I_outB;
}

void Coupling_CalcTrq(tDLDiff *d, double dt)
{
    tDLCoupling &c = d->Cpl;
    c.IF.drotv_A2B = d->MountFac * d->drotvAB;
    // The cage torque handed to the coupling law leaves out the efficiency.
    c.IF.Trq_Ext2Cage = d->Trq_Input * d->i;
    if (c.Kind.Op[PTOp_Calc] == nullptr) {
        d->Trq_Cpl2B = 0;
        return;
    }
    pt::op<tPTGenCoupling_CalcFunc>(c.Kind, PTOp_Calc)(c.Inst, &c.IF, dt);
    if (c.CfgIF.CplType != CplType_FullyActive) {
        // A passive coupling acts against its slip; no slip counts as positive.
        const double t = c.IF.Trq_A2B, s = c.IF.drotv_A2B;
        // The torque takes the sign of the slip: -50 Nm at +2 rad/s becomes +50, which slows A and
        // drives B. A fully active coupling keeps its own sign.
        if ((t < 0 && s >= 0) || (t >= 0 && s < 0))
            c.IF.Trq_A2B = -t;
    }
    // Slip and torque carry the same factor, so the coupling power is the same on both sides of
    // the mounting.
    d->Trq_Cpl2B = c.IF.Trq_A2B * d->MountFac;
}

// x is the external torque on B minus that on A. On entry Trq_Cpl2B holds the law's torque, which
// serves as the holding limit: at 200 Nm, x = 150 stays locked and the torque becomes -150 plus
// damping, while x = 250 releases and leaves 200. The replacement cancels x in the axle's delta,
// leaving only the damping of residual slip.
void Coupling_CalcStickSlip(tDLDiff *d, double x)
{
    if (d->Stick) {
        if (std::fabs(x) > std::fabs(d->Trq_Cpl2B))
            d->Stick = 0;
        else
            d->Trq_Cpl2B = d->drotvAB * d->Cpl_k - x;
    } else if (std::fabs(d->Trq_Cpl2B) > 0 && slipChangedSign(d->drotvAB_last, d->drotvAB)) {
        // Locking needs a strict change of sign, so a slip going 2, 0, -1 does not lock.
        d->Stick = 1;
        d->Trq_Cpl2B = d->drotvAB * d->Cpl_k - x;
    }
}

// Same scheme as for a differential, except that zero slip counts as positive here: going from 0
// to -0.1 locks.
void HangOn_CalcStickSlip(tDLHangOn *h, double x)
{
    if (h->Stick) {
        if (std::fabs(x) > std::fabs(h->Trq_Cpl2B))
            h->Stick = 0;
        else
            h->Trq_Cpl2B = h->drotv * h->Cpl_k - x;
    } else if (std::fabs(h->Trq_Cpl2B) > 0 && (h->drotv < 0) != (h->drotv_last < 0)) {
        h->Stick = 1;
        h->Trq_Cpl2B = h->drotv * h->Cpl_k - x;
    }
}

void ShaftTrq_Calc(tDLShaft *s, double rotDriven, double rotvDriven)
{
    s->dphi = s->rot - rotDriven;
    s->domega = s->rotv - rotvDriven;
    s->Trq_c = s->c * s->dphi;
    s->Trq_k = s->k * s->domega;
    s->Trq = s->Trq_c + s->Trq_k;
}

void DriveShaft_Calc(tDLShaft *s, int force, double dt, double trqDrive, double inertDrive, double rotDriven,
                     double rotvDriven)
{
    ShaftTrq_Calc(s, rotDriven, rotvDriven);
    // The shaft's own inertia is not added here, so inertDrive must be the whole inertia at the
    // free end.
    s->rota = dl::moves(force) ? (trqDrive - s->Trq) / inertDrive : 0;
    pt::advance(s->rotv, s->rot, s->rota, dt);
}

void DriveAxle_Calc(tDLAxle *axle, tDLAxleIO *io, int force, double dt)
{
    tDLDiff &D = axle->Diff;
    tDLShaft &L = axle->HalfShaftL, &R = axle->HalfShaftR;
    const bool flex = axle->FlexShaft != 0;
    // Rigid half shafts mirror their wheels, so the code below can read L and R in either case.
    if (!flex) {
        L.rot = io->rot_L;
        L.rotv = io->rotv_L;
        R.rot = io->rot_R;
        R.rotv = io->rotv_R;
    }

    // Drive torques of the two sides.
    double TA, TB, Tcage = 0;
    if (axle->DiffOn) {
        D.drotvAB_last = D.drotvAB;
        D.Trq_Input = io->Trq_in;
        D.drotvAB = L.rotv - R.rotv;
        Tcage = io->Trq_in * Diff_Eta(&D) * D.i;
        // The coupling torque here is still the previous step's, as Coupling_CalcTrq runs further
        // down. A cage torque of 1000 Nm with 200 Nm coupling gives 400 and 600.
        TA = (Tcage - D.Trq_Cpl2B) / 2;
        TB = (Tcage + D.Trq_Cpl2B) / 2;
    } else {
        TA = io->Trq_L;
        TB = io->Trq_R;
    }
    if (flex) {
        ShaftTrq_Calc(&L, io->rot_L, io->rotv_L);
        ShaftTrq_Calc(&R, io->rot_R, io->rotv_R);
    } else {
        L.Trq = TA;
        R.Trq = TB;
    }

    // Accelerations of the half shafts' free ends (rigid: of the wheels).
    double aA, aB, IA, IB, Ired = 0, m = 0, delta = 0;
    if (axle->DiffOn) {
        Ired = (io->Inert_in + D.I_in_eff) * D.i2;
        IA = D.I_outA + L.I;
        IB = D.I_outB + R.I;
        double Isum, XA, XB;
        // Flexible shafts separate the wheels from the differential, so only shaft torques load
        // it; rigid ones add the wheels' inertias and external torques.
        if (flex) {
            Isum = IA + IB;
            XA = -L.Trq;
            XB = -R.Trq;
        } else {
            Isum = IA + IB + io->Ieff_L + io->Ieff_R;
            XA = io->TrqExt_L;
            XB = io->TrqExt_R;
        }
        Coupling_CalcTrq(&D, dt);
        if (D.Cpl.CfgIF.CplType == CplType_Lockable)
            Coupling_CalcStickSlip(&D, XB - XA);
        // One division for both: m = a / (Ired + Isum), delta = b / Isum.
        const double inv = 1 / ((Ired + Isum) * Isum);
        // m is the mean acceleration and delta half the difference. With Ired 2, Isum 2, Tcage
        // 1000, XA -200, XB -100 and no coupling torque, m = 175 and delta = 50, so A gets 125 and
        // B 225.
        m = (Tcage + XA + XB) * Isum * inv;
        delta = (XB - XA + D.Trq_Cpl2B) * (Ired + Isum) * inv;
        aA = m - delta;
        aB = m + delta;
    } else if (flex) {
        IA = io->Inert_L + L.I;
        IB = io->Inert_R + R.I;
        aA = (-L.Trq + TA) / IA;
        aB = (-R.Trq + TB) / IB;
    } else {
        IA = io->Inert_L + L.I;
        IB = io->Inert_R + R.I;
        aA = (io->TrqExt_L + TA) / (IA + io->Ieff_L);
        aB = (io->TrqExt_R + TB) / (IB + io->Ieff_R);
    }
    if (!dl::moves(force))
        aA = aB = 0;
    L.rota = aA;
    R.rota = aB;

    // Integration; the rigid wheel states advance in the exchange record only.
    const double wA = L.rotv, wB = R.rotv; // rigid: the speeds at the start of the step
    double rotA, rotB, rotvA, rotvB;
    if (flex) {
        // The wheels use the shaft torque from before the free ends advance; their own speeds are
        // not integrated here.
        io->rota_L = (io->TrqExt_L + L.Trq) / io->Ieff_L;
        io->rota_R = (io->TrqExt_R + R.Trq) / io->Ieff_R;
        pt::advance(R.rotv, R.rot, R.rota, dt);
        pt::advance(L.rotv, L.rot, L.rota, dt);
        rotA = L.rot;
        rotB = R.rot;
        rotvA = L.rotv;
        rotvB = R.rotv;
    } else {
        io->rota_L = aA;
        io->rota_R = aB;
        pt::advance(io->rotv_L, io->rot_L, aA, dt);
        pt::advance(io->rotv_R, io->rot_R, aB, dt);
        rotA = io->rot_L;
        rotB = io->rot_R;
        rotvA = io->rotv_L;
        rotvB = io->rotv_R;
    }
    const double omegaA = flex ? L.rotv : wA, omegaB = flex ? R.rotv : wB;
    io->Trq_Drive_L = L.Trq;
    io->Trq_Drive_R = R.Trq;

    if (axle->DiffOn) {
        // The input turns at the mean output speed times the ratio: 100 and 110 rad/s at ratio 3
        // give 315.
        D.rot_in = io->rot_in = D.i / 2 * (rotA + rotB);
        D.rotv_in = io->rotv_in = D.i / 2 * (rotvA + rotvB);
        io->Trq_Supp = -Tcage;
    } else {
        io->rot_ShL = L.rot;
        io->rotv_ShL = L.rotv;
        io->rot_ShR = R.rot;
        io->rotv_ShR = R.rotv;
        io->Trq_Supp = -(TA + TB);
    }

    // Powers, in the step whose terms are read (the differential's are quantities of the cycle).
    if (!dl::powerStep) {
        // Zeros let callers add these terms unconditionally; PwrI and PwrO keep their last values.
        io->PwrLoss = io->PwrInert = io->PwrShaft = io->PwrSpring = 0;
        return;
    }
    if (axle->DiffOn) {
        D.PwrI = D.rotv_in * io->Trq_in;
        D.PwrO = TA * omegaA + TB * omegaB;
        io->PwrLoss = D.PwrI - D.PwrO;
        io->PwrInert = (Ired + IA + IB) * m * (omegaA + omegaB) / 2 - IA * omegaA * delta + IB * omegaB * delta;
    } else {
        io->PwrInert = IA * L.rotv * aA + IB * R.rotv * aB;
    }
    io->PwrShaft = L.Trq * L.domega + R.Trq * R.domega;
    io->PwrSpring = L.domega * L.Trq_c + R.domega * R.Trq_c;
}

// Wheel a is the left one and a + 1 the right; their Ieff and external torques must be current.
void DriveAxleWrap_Calc(tDLAxle *axle, tDLAxleIO *io, tPTDriveLine_IF *IF, tDLWheel *wheels, int a,
                        const double *trqExt, double dt, int force)
{
    io->TrqExt_L = trqExt[a];
    io->TrqExt_R = trqExt[a + 1];
    io->Ieff_L = wheels[a].Ieff;
    io->Ieff_R = wheels[a + 1].Ieff;
    io->rot_L = IF->WheelOut[a].rot;
    io->rotv_L = IF->WheelOut[a].rotv;
    io->rot_R = IF->WheelOut[a + 1].rot;
    io->rotv_R = IF->WheelOut[a + 1].rotv;
    DriveAxle_Calc(axle, io, force, dt);
    // Only accelerations and drive torques go back; a rigid axle's advanced angles and speeds stay
    // in io.
    wheels[a].rota = io->rota_L;
    wheels[a + 1].rota = io->rota_R;
    IF->WheelOut[a].Trq_Drive = io->Trq_Drive_L;
    IF->WheelOut[a + 1].Trq_Drive = io->Trq_Drive_R;
}

} // extern "C"
