// CarOutputs.cpp — the border of the built-in car: powertrain, brake, trailer, steering and user
// loads into the car before its equations run, and after the step every public output of the car
// in Car and in the vehicle record, with the derived driving-dynamics signals.
#include "CarPriv.h"

#include "Env.h"
#include "FastMath.h"
#include "GeoConv.h"
#include "SimCore.h"
#include "Steering.h"
#include "Trailer.h"
#include "VhclModel.h"

#include <cstring>

using namespace vq::carmodel;

namespace {

// Copies slot 0 and adds slots 1 to 3, so nothing sum held before enters the result and callers
// may pass a stale body.
void combineLoads(tBdy &sum, const tBdy slots[4])
{
    Bdy_Copy(&sum, &slots[0]);
    for (int k = 1; k < 4; k++)
        Bdy_Add(&sum, &slots[k]);
}

void dropTinyMass(tBdy &b)
{
    // The magnitude is tested, so -0.005 is cleared like 0.005, while 0.01 itself stays. Mass and
    // weight are separate fields and must go to zero together, or a massless body would still have
    // weight.
    if (std::fabs(b.mass) < 0.01) {
        b.mass = 0;
        b.weight = 0;
    }
}

// The load sum of a mounted body, and its own sum relative to its mount point.
void combineMounted(tEMB &e)
{
    combineLoads(e.Load, e.LoadSlot);
    if (e.Load.mass == 0) {
        dropTinyMass(e.Load);
        return;
    }
    // The shift works on copies, because a slot not rewritten before the next sum would otherwise
    // be shifted twice. A load at x = 3.0 with the joint at x = 2.5 enters Load_Fr at 0.5.
    tBdy rel[4];
    for (int k = 0; k < 4; k++) {
        rel[k] = e.LoadSlot[k];
        for (int j = 0; j < 3; j++)
            rel[k].pos[j] -= e.Joint[j];
    }
    combineLoads(e.Load_Fr, rel);
    dropTinyMass(e.Load_Fr);
}

// Roll angle of an axle's carrier line d against the y axis ey of its body, signed by FrX's x axis.
double axleRoll(const double d[3], const double ey[3])
{
    const double len = std::sqrt(dot(d, d));
    if (len == 0)
        return 0;
    const double u[3] = {d[0] / len, d[1] / len, d[2] / len};
    // Rounding can push the product of two unit vectors just past 1, where the arc cosine is
    // undefined, hence the clamp. The angle has no sign yet.
    const double ang = vq::num::fastAcos(clampUnit(dot(u, ey)));
    const double ex[3] = {car.FrX.Tr2Fr0[0][0], car.FrX.Tr2Fr0[1][0], car.FrX.Tr2Fr0[2][0]};
    double c[3];
    cross(ex, u, c);
    // With ex = (1, 0, 0), ey = (0, 1, 0) and the left carrier higher by 0.1 rad, u is about (0,
    // 0.995, 0.1) and the cross product (0, -0.1, 0.995). Its y part is negative, so the roll is
    // -0.1; a lower left carrier counts positive.
    return dot(c, ey) >= 0 ? ang : -ang;
}

// Carrier line of an axle (left minus right), averaged with the twin axle where there is one.
void carrierLine(int left, int right, int left2, int right2, double d[3])
{
    const double *L = car.pSuspMod[left]->t_0, *R = car.pSuspMod[right]->t_0;
    for (int k = 0; k < 3; k++)
        d[k] = L[k] - R[k];
    // A negative left2 stands for no twin axle. right2 is not tested, so give both indices or
    // neither. Left y = 0.8 and 0.9, right y = -0.8 and -0.9 give d = 0.85 + 0.85 = 1.7.
    if (left2 >= 0) {
        const double *L2 = car.pSuspMod[left2]->t_0, *R2 = car.pSuspMod[right2]->t_0;
        for (int k = 0; k < 3; k++)
            d[k] = 0.5 * (L[k] + L2[k]) - 0.5 * (R[k] + R2[k]);
    }
}

// Serves a wheel and its twin, which share the carrier m but have their own contact point and
// tire. With ownSpeeds false, vx, vy and vz stay untouched, since wheels() has already put the
// main wheel's speeds there.
void wheelBlock(tCarWheelOut &w, const tSuspMod *m, const tSuspTireCP &cp, const tTire *t, bool ownSpeeds)
{
    const tTireIF &IF = t->IF;
    copy3(w.C_t_0, m->t_0);
    copy3(w.P_t_0, cp.P.t_0);
    w.muRoad = IF.muRoad;
    w.InclinAngle = IF.InclinAngle;
    if (ownSpeeds) {
        w.vx = cp.P.v01_W[0];
        w.vy = cp.P.v01_W[1];
        w.vz = cp.P.v01_W[2];
    }
    w.WheelSpd_ = IF.Rim_rotv;
    w.WheelTurnSpd_ = IF.Rim_turnv;
    w.Radius = cp.rLoaded;
    // Belt speed from the spin, not the speed of the carrier: 30 rad/s with an effective radius of
    // 0.3 m gives 9 m/s, and a locked wheel gives 0 even while sliding.
    w.v = IF.Rim_rotv * IF.rBelt_eff;
    w.SlipAngle = IF.Alpha;
    w.LongSlip = IF.Slp;
    w.TurnSlip = IF.TurnSlp;
    w.Fx = cp.Tire.Frc_W[0];
    w.Fy = cp.Tire.Frc_W[1];
    w.Fz = cp.Tire.Frc_W[2];
    w.TrqOvert = cp.Tire.Trq_W[0];
    w.TrqRoll = cp.Tire.Trq_W[1];
    w.TrqAlign = cp.Tire.Trq_W[2];
    w.Trq_T2W = cp.Trq_T2W;
    // At 0.1 m/s and below, the published angle keeps its last value. Car.Con.v is already this
    // step's speed, because Car_UpdateOutputs computes it before calling wheels().
    if (Car.Con.v > 0.1)
        w.rot = IF.Rim_rot;
}

void wheels()
{
    for (int i = 0; i < wheelCount(); i++) {
        const tSuspMod *m = car.pSuspMod[i];
        // Odd suspension numbers are right wheels. Toe and camber are mirrored on the left, so
        // that a sign means the same on both sides: r[2] = 0.01 on both wheels gives Toe 0.01
        // right and -0.01 left.
        const bool right = (m->SuspNo & 1) != 0;
        tCarCarrierOut &c = Car.Carrier[i];
        c.t[0] = m->Tot[SuspKin_tx];
        c.t[1] = m->Tot[SuspKin_ty];
        c.t[2] = m->Tot[SuspKin_tz];
        c.r[0] = m->Tot[SuspKin_rx];
        c.r[1] = m->Tot[SuspKin_ry];
        c.r[2] = m->Tot[SuspKin_rz];
        c.Toe = right ? c.r[2] : -c.r[2];
        c.SteerAngle = c.r[2];
        c.ry = c.r[1];
        copy3(c.a_0, m->a_0);
        copy3(c.Frc2C_1, m->Frc2C_1);
        copy3(c.Trq2C_1, m->Trq2C_1);
        tCarWheelOut &w = Car.Whl[i];
        w.Camber = right ? c.r[0] : -c.r[0];
        wheelBlock(w, m, m->TireCP, car.pTire[i], true);
        tVhclWheel *vw = Vehicle.Wheel[i];
        copy3(vw->t, c.t);
        copy3(vw->r, c.r);
        vw->Fx = w.Fx;
        vw->Fy = w.Fy;
        vw->Fz = w.Fz;
        vw->Trq_T2W = w.Trq_T2W;
        vw->Trq_T2W_drotv = m->TireCP.Trq_T2W_drotv;
        vw->Trq_WhlBearing = m->WhlBearing.Trq;
        if (hasTwin(i)) {
            // Twin outputs start at wheel 2, so wheels 2 to 5 use entries 0 to 3.
            tCarWheelOut &tw = Car.TwinWhl[i - 2];
            tw.vx = w.vx;
            tw.vy = w.vy;
            tw.vz = w.vz;
            tw.Camber = w.Camber;
            wheelBlock(tw, m, m->TwinTireCP, car.pTwinTire[i], false);
            vw->FxTwin = tw.Fx;
            vw->FyTwin = tw.Fy;
            vw->FzTwin = tw.Fz;
            // Both tires turn one wheel, so their torques and the drotv terms add up, while slips
            // and belt speed are averaged: 120 and 100 Nm give 220 Nm, slips of 0.02 and 0.04 give
            // 0.03. Fx, Fy and Fz stay those of the main tire.
            vw->Trq_T2W = w.Trq_T2W + tw.Trq_T2W;
            vw->Trq_T2W_drotv += m->TwinTireCP.Trq_T2W_drotv;
            vw->LongSlip = 0.5 * (w.LongSlip + tw.LongSlip);
            vw->SideSlip = 0.5 * (w.SlipAngle + tw.SlipAngle);
            vw->vBelt = 0.5 * (w.v + tw.v);
        } else {
            vw->LongSlip = w.LongSlip;
            vw->SideSlip = w.SlipAngle;
            vw->vBelt = w.v;
        }
    }
}

void mountedBlocks()
{
    double *blocks[3] = {Car.Cab, Car.Plf, Car.Eng};
    for (int i = 0; i < 3; i++) {
        const tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        double *b = blocks[i] - 1; // slots are numbered from 1
        for (int k = 0; k < 3; k++) {
            b[1 + k] = e.Fr.t_0[k];
            b[4 + k] = e.Fr.v_0[k];
            b[7 + k] = e.Fr.a_0[k];
            b[10 + k] = e.Fr.omega_0[k];
            b[13 + k] = e.Fr.alpha_0[k];
            b[16 + k] = e.t[k];
            b[19 + k] = e.v[k];
            b[22 + k] = e.a[k];
        }
        const double r[6] = {e.rx, e.ry, e.rvx, e.rvy, e.rax, e.ray};
        memcpy(&b[28], r, sizeof r);
        // Kind 2 has five generalised forces, stored in slots 25 to 27, 34 and 35, around the
        // angles in 28 to 33. Otherwise Kind is the number of mounts with three forces each: mount
        // 1 fills slots 39 to 41. The matrix begins at 51, which leaves room for five mounts.
        if (e.Kind == 2) {
            for (int k = 0; k < 3; k++)
                b[25 + k] = e.GenEl[k].F;
            b[34] = e.GenEl[3].F;
            b[35] = e.GenEl[4].F;
        } else {
            for (int j = 0; j < e.Kind && j < EMB_nMounts; j++)
                for (int k = 0; k < 3; k++)
                    b[36 + 3 * j + k] = e.Mount[j].El[k].F;
        }
        memcpy(&b[51], e.Fr.Tr2Fr0, 9 * sizeof(double));
    }
}

} // namespace

extern "C" {

void car_PowerTrain2car(void)
{
    if (Car.SimPhase <= SP_PrepWhlRoad)
        return;
    // In the start states the spin speed comes from the configured start value instead of the
    // wheel record; the angle is taken from the record either way.
    const bool starting = SimCore.State == SCState_StartSim || SimCore.State == SCState_StartLastCycle;
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = car.pSuspMod[i];
        const tVhclWheel *w = Vehicle.Wheel[i];
        m->Trq_B2C = w->Trq_B2WC;
        m->Trq_DL2C = w->Trq_DL2WC;
        const double rotv = starting ? Vehicle.Cfg.Wheel_rotv0[i] : w->rotv;
        for (tTire *t : {car.pTire[i], hasTwin(i) ? car.pTwinTire[i] : nullptr})
            if (t != nullptr) {
                t->IF.Rim_rot = w->rot;
                t->IF.Rim_rotv = rotv;
            }
    }
    memcpy(car.SuppTrq, Vehicle.SuppTrq, sizeof car.SuppTrq);
}

void car_Trailer2car(void)
{
    if (Car.SimPhase <= SP_PrepWhlRoad || Vehicle_nTrailer == 0)
        return;
    copy3(Car.Hitch.Frc2Car, Vehicle.Hitch_Frc2Car);
    copy3(Car.Hitch.Trq2Car, Vehicle.Hitch_Trq2Car);
    copy3(car.Hitch_Frc2Car, Vehicle.Hitch_Frc2Car);
    copy3(car.Hitch_Trq2Car, Vehicle.Hitch_Trq2Car);
}

void car_Steering2car(void)
{
    if (car.pSuspMod[0] == nullptr)
        return;
    const tSteering_Side *sides[2] = {&Steering.L, &Steering.R};
    for (int k = 0; k < 2 && k < wheelCount(); k++) {
        tSuspMod *m = car.pSuspMod[k];
        m->q2 = sides[k]->q;
        m->q2p = sides[k]->qp;
        m->q2pp = sides[k]->qpp;
        // Wheels 6 and 7 follow the front wheels of their side by a constant ratio, which
        // therefore scales speed and acceleration alike. A ratio of 0.6 and q = 0.010 give q2 =
        // 0.006.
        if (Vehicle_nAxle == 2 && wheelCount() == 8) {
            tSuspMod *m2 = car.pSuspMod[6 + k];
            const double r = car.Steering_RatioAxleF2;
            m2->q2 = r * sides[k]->q;
            m2->q2p = r * sides[k]->qp;
            m2->q2pp = r * sides[k]->qpp;
        }
    }
    if (Vehicle_nAxle == 0 && wheelCount() >= 4) {
        const tSteering_Side *rear[2] = {&Steering.RL, &Steering.RR};
        for (int k = 0; k < 2; k++) {
            tSuspMod *m = car.pSuspMod[2 + k];
            if (m->Flags & SuspFlag_q2) {
                m->q2 = rear[k]->q;
                m->q2p = rear[k]->qp;
            }
        }
    }
}

void car_Loads2car(void)
{
    if (Car.SimPhase != SP_Sim)
        return;
    bool changed = false;
    for (int k = 0; k < 4; k++) {
        const tCarLoad &l = Car.Load[k];
        tBdy *slot, *mem;
        switch (l.BodyIdx) {
        case 0:
            slot = &car.A.LoadSlot[k];
            mem = &car.A.LoadMem[k];
            break;
        case 1:
            slot = &car.B.LoadSlot[k];
            mem = &car.B.LoadMem[k];
            break;
        case 2:
            slot = &car.Cab.LoadSlot[k];
            mem = &car.Cab.LoadMem[k];
            break;
        // An index other than 0, 1 or 2, negative ones included, puts the load on the platform.
        default:
            slot = &car.Plf.LoadSlot[k];
            mem = &car.Plf.LoadMem[k];
            break;
        }
        slot->mass = l.mass;
        copy3(slot->pos, l.t);
        if (!sameBits(*slot, *mem)) {
            // The weight must be set before the slot is copied to mem: it is part of the
            // comparison, and a stale copy would cause the sums to be rebuilt in the next step
            // too. 100 kg gives -980.6 N.
            slot->weight = -Gravity * slot->mass;
            *mem = *slot;
            changed = true;
        }
    }
    if (!changed)
        return;
    for (tCarBodyPart *p : {&car.A, &car.B}) {
        combineLoads(p->Load, p->LoadSlot);
        dropTinyMass(p->Load);
    }
    combineMounted(car.Cab);
    combineMounted(car.Plf);
}

void Car_UpdateOutputs(void)
{
    // The frames come first, since axleRoll() reads car.FrX and the side slip angle reads
    // car.FrH_v further down. Outside SP_Sim the frames are used as they stand.
    if (Car.SimPhase == SP_Sim && car.pSuspMod[0] != nullptr && wheelCount() >= 4) {
        Vhcl_Frames_FrX_Calc();
        Vhcl_Frames_FrH_Calc();
        Vhcl_Frames_FrR_Calc();
    }
    const tBdyFrame &F = car.Fr1;
    Car.dt = car.dt;
    copy3(Car.Fr1.t, F.t_0);
    copy3(Car.Fr1.v, F.v_0);
    copy3(Car.Fr1.a, F.a_0);
    copy3(Car.Fr1.r, F.r_zyx);
    copy3(Car.Fr1.rv, F.rv_zyx);
    copy3(Car.Fr1.ra, F.ra_zyx);
    memcpy(Car.Fr1.Tr2Fr0, F.Tr2Fr0, sizeof Car.Fr1.Tr2Fr0);
    Car.Fr1B = {car.Flex.rx, car.Flex.ry, car.Flex.rvx, car.Flex.rvy, car.Flex.rax, car.Flex.ray};
    const tBdySensor &con = car.ConSensor, &gen = car.GenSensor;
    copy3(Car.Con.t, con.Pos_0);
    copy3(Car.Con.v_0, con.Vel_0);
    copy3(Car.Con.v_1, con.Vel_B);
    copy3(Car.Con.a_0, con.Acc_0);
    copy3(Car.Con.a_1, con.Acc_B);
    copy3(Car.Gen.t, gen.Pos_0);
    copy3(Car.Gen.v_0, gen.Vel_0);
    copy3(Car.Gen.v_1, gen.Vel_B);
    copy3(Car.Gen.a_0, gen.Acc_0);
    copy3(Car.Gen.a_1, gen.Acc_B);
    mountedBlocks();
    Car.Roll = F.r_zyx[0];
    Car.RollVel = F.rv_zyx[0];
    Car.RollAcc = F.ra_zyx[0];
    Car.Pitch = F.r_zyx[1];
    Car.PitchVel = F.rv_zyx[1];
    Car.PitchAcc = F.ra_zyx[1];
    Car.Yaw = F.r_zyx[2];
    Car.YawVel = F.rv_zyx[2];
    Car.YawAcc = F.ra_zyx[2];

    const int nW = wheelCount();
    if (nW >= 4) {
        const double eyA[3] = {F.Tr2Fr0[0][1], F.Tr2Fr0[1][1], F.Tr2Fr0[2][1]};
        // The flexible body's rear axle is measured against the y axis of the rear part. Against
        // Fr1, the torsion between the two parts would count as axle roll.
        const tBdyFrame &FB = VehicleModelId == 1 ? car.Fr1B : car.Fr1;
        const double eyB[3] = {FB.Tr2Fr0[0][1], FB.Tr2Fr0[1][1], FB.Tr2Fr0[2][1]};
        double d[3];
        carrierLine(0, 1, nW >= 8 ? 6 : -1, nW >= 8 ? 7 : -1, d);
        Car.RollKin_F = axleRoll(d, eyA);
        carrierLine(2, 3, nW >= 6 ? 4 : -1, nW >= 6 ? 5 : -1, d);
        Car.RollKin_R = axleRoll(d, eyB);
    }

    const double previous = Car.Con.SideSlipAngle;
    // vHori still holds the value of the previous call here, as it is computed further down. The
    // old angle is saved above because both branches overwrite it and the rate needs it.
    if (Car.Con.vHori > 1.0) {
        const double beta = vq::num::fastAtan2(car.FrH_v[1], car.FrH_v[0]);
        Car.Con.SideSlipAngle = beta;
        Car.Con.SideSlipAngle2 = beta < 0 ? beta + 2 * M_PI : beta;
    } else {
        Car.Con.SideSlipAngle = Car.Con.SideSlipAngle2 = 0;
    }
    Car.Con.SideSlipAngleVel = car.dt > 0 ? (Car.Con.SideSlipAngle - previous) / car.dt : 0;
    const double *v0 = Car.Con.v_0, *a0 = Car.Con.a_0;
    Car.Con.vHori = std::hypot(v0[0], v0[1]);
    Car.Con.v = std::hypot(Car.Con.vHori, v0[2]);
    double u[2] = {v0[0], v0[1]};
    if (Car.Con.vHori > 1e-7) {
        u[0] /= Car.Con.vHori;
        u[1] /= Car.Con.vHori;
    }
    // Splits the horizontal acceleration by the travel direction u. For v = (20, 0) and a = (1,
    // 4), u is (1, 0), alHori 4 and atHori 1; the radius then is 400 / 4 = 100 m and the curvature
    // 0.01.
    Car.Con.alHori = a0[1] * u[0] - a0[0] * u[1];
    Car.Con.atHori = a0[1] * u[1] + a0[0] * u[0];
    const double v2 = Car.Con.vHori * Car.Con.vHori;
    // Straight driving has no finite radius, so 1e-7 replaces the divisor and the limit below cuts
    // the large positive result. At standstill R is 0, and the curvature is set to 0 instead of
    // dividing.
    double R = std::fabs(Car.Con.alHori) > 1e-7 ? v2 / Car.Con.alHori : v2 / 1e-7;
    if (std::fabs(R) > car.TrackRadius_max)
        R = std::copysign(car.TrackRadius_max, R);
    Car.Con.TrackRadius = R;
    Car.Con.TrackCurv = std::fabs(R) > 1e-7 ? 1 / R : 0;

    wheels();
    double m0[3];
    mulMV(F.Tr2Fr0, car.Aero.Marker_1, m0);
    for (int k = 0; k < 3; k++)
        Car.AeroMarker_0[k] = F.t_0[k] + m0[k];
    copy3(Car.Hitch.t, car.Hitch.Pos_0);
    copy3(Car.Hitch.v, car.Hitch.Vel_0);
    // Con.v is a magnitude, so driving backwards adds to the distance as well. 20 m/s over 0.001 s
    // adds 0.02 m.
    if (car.Simulating && Car.SimPhase == SP_Sim && Car.StandbyMode == 0)
        Car.Distance += car.dt * Car.Con.v;
    Car.sRoad = Car.Road.sRoad;
    copy3(Car.FrX.t_0, car.FrX.t_0);
    memcpy(Car.FrX.Tr2Fr0, car.FrX.Tr2Fr0, sizeof Car.FrX.Tr2Fr0);

    Vehicle.sRoad = Car.Road.sRoad;
    Vehicle.tRoad = Car.Road.Route.DevDist;
    Vehicle.Distance = Car.Distance;
    Vehicle.v = Car.Con.v;
    tVhclCarOut &o = Vehicle.CarOut;
    copy3(o.FrX_t, car.FrX.t_0);
    memcpy(o.FrX_Tr2Fr0, car.FrX.Tr2Fr0, sizeof o.FrX_Tr2Fr0);
    o.LinkId = Car.Road.LinkId;
    o.onJunction = Car.Road.onJunction;
    o.JuncId = Car.Road.JuncId;
    o.nextJuncId = Car.Road.nextJuncId;
    o.s2nextJunc = Car.Road.s2nextJunc;
    o.s2lastJunc = Car.Road.s2lastJunc;
    o.Act = Car.Road.Act;
    o.OnLeft = Car.Road.OnLeft;
    o.OnRight = Car.Road.OnRight;
    const tBdySensor &poi = car.PoI;
    copy3(Vehicle.PoI, poi.Pos_0);
    copy3(Vehicle.PoI_v, poi.Vel_0);
    copy3(Vehicle.PoI_a, poi.Acc_0);
    copy3(Vehicle.PoI_v_1, poi.Vel_B);
    copy3(Vehicle.PoI_a_1, poi.Acc_B);
    if (GCSOn) {
        double lle[3];
        GCS_ConvFr0toGCS(Vehicle.PoI, lle);
        Vehicle.PoI_GCS = {lle[0], lle[1], lle[2]};
    } else {
        Vehicle.PoI_GCS.Elev = Vehicle.PoI[2];
    }
    copy3(Vehicle.Hitch, Car.Hitch.t);
    copy3(Vehicle.Hitch_v, Car.Hitch.v);
    copy3(Vehicle.Hitch_a, car.Hitch.Acc_0);
    Vehicle.Roll = Car.Roll;
    Vehicle.RollVel = Car.RollVel;
    Vehicle.RollAcc = Car.RollAcc;
    Vehicle.Pitch = Car.Pitch;
    Vehicle.PitchVel = Car.PitchVel;
    Vehicle.PitchAcc = Car.PitchAcc;
    Vehicle.Yaw = Car.Yaw;
    Vehicle.YawRate = Car.YawVel;
    Vehicle.YawAcc = Car.YawAcc;
    copy3(Vehicle.WindPos, Car.AeroMarker_0);
    Vehicle.Fr1 = car.Fr1;
    Vehicle.Fr1B_rx = car.Flex.rx;
    Vehicle.Fr1B_ry = car.Flex.ry;

    if (PowerCalcOn) {
        const tBdy &b = car.GenBody1;
        const double *w = gen.Omega_0, *al = gen.Alpha_0;
        double Ial[3];
        mulMV(b.I, al, Ial);
        PowerDelta[PwrD_Grvt] = -b.weight * gen.Vel_0[2];
        // This is the time derivative of the kinetic energy, for translation plus rotation: 1500
        // kg at 20 m/s with 2 m/s^2 along the travel direction give 60000 W.
        PowerDelta[PwrD_Inert_Chassis] = b.mass * dot(gen.Vel_0, gen.Acc_0) + dot(w, Ial);
    }
}

} // extern "C"
