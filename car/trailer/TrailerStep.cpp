// TrailerStep.cpp — one step of each trailer after the car: the towing side taken over, then by the
// trailer's phase either outputs only, the idle deceleration, the bringing to rest, or the full
// model (loads, brakes, axle kinematics, body kinematics, external suspension forces, virtual
// loads, aerodynamics, force elements, the hitch, tires, body dynamics) with the semi-implicit
// Euler integration, the outputs and the articulation limit; the reaction handed back to the
// towing body.
#include "TrailerPriv.h"

#include "Env.h"
#include "Log.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Susp.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

using namespace vq::trailermodel;

namespace {

void zero3(double v[3])
{
    v[0] = v[1] = v[2] = 0;
}

// Clamped as fmax(-1, fmin(1, x)) clamps (a NaN gives 1), without the two library calls.
inline double clampUnit(double x)
{
    // The results go to asin, so a matrix entry that rounding has pushed slightly past 1, such as
    // 1.0000000002, must come back as 1 and not yield a NaN angle.
    const double hi = x < 1.0 ? x : 1.0;
    return hi > -1.0 ? hi : -1.0;
}

// Loads written into the public record since the last step.
void takeLoads(tTrailer &pub, tTrailerModel &tr)
{
    if (!tr.LoadsFromPublic)
        return;
    bool changed = false;
    for (int k = 0; k < 3; k++) {
        // The byte comparison with the copy kept from the last takeover finds a changed load
        // without any flag from the writer. Unchanged loads are skipped, and the load sum is
        // rebuilt at most once per step, after the loop.
        if (memcmp(&pub.Load[k], &tr.LoadMem[k], sizeof tr.LoadMem[k]) == 0)
            continue;
        tBdy &l = tr.Load[k];
        l.mass = pub.Load[k].mass;
        copy3(l.pos, pub.Load[k].t);
        l.weight = l.mass * -Gravity;
        memcpy(&tr.LoadMem[k], &pub.Load[k], sizeof tr.LoadMem[k]);
        changed = true;
    }
    if (changed)
        loadSumUpdate(tr);
}

// The wheel torques of the trailer's brake, as its last step left them.
void brakes(tTrailer &pub, tTrailerModel &tr)
{
    const tBrakeIF &b = tr.Index == 0 ? TrBrake : TrBrake2;
    for (int i = 0; i < wheelCount(tr); i++) {
        tTrailerWheelRot &r = tr.WhlRot[i];
        // Trq_Brake is what the brake could give; WheelEquations later cuts it to what the wheel
        // needs to stop.
        r.Trq_Brake = b.Trq_tot[i];
        if (pub.SimPhase == SP_Sim) {
            // The carrier gets the reaction to the torque that really acted on the wheel, not to
            // the brake's demand. Trq_BrakeApplied and Trq_Ext were last set during integration,
            // so these reactions lag the wheel by one step.
            tr.pSuspMod[i]->Trq_B2C = -r.Trq_BrakeApplied;
            tr.pSuspMod[i]->Trq_DL2C = -r.Trq_Ext;
        }
    }
}

void articulation(tTrailerModel &tr)
{
    // The yaw difference is brought back by one turn, which suffices while it stays below 3 pi.
    // With the trailer at 3.1 rad and the towing body at -3.1 rad, 6.2 becomes 6.2 - 6.283 =
    // -0.083 rad.
    double a = tr.Fr1.r_zyx[2] - tr.VhclFr1.r_zyx[2];
    if (a > M_PI)
        a -= 2 * M_PI;
    else if (a < -M_PI)
        a += 2 * M_PI;
    double rate = tr.Fr1.rv_zyx[2] - tr.VhclFr1.rv_zyx[2];
    if (tr.VehicleModel >= TrailerModel_Drawbar2Axle) { // the drawbar turns with the turntable
        a += tr.Pvt.rz;
        rate += tr.Pvt.rzv;
    }
    tr.Hitch.ArtAngle = a;
    tr.Hitch.ArtAngleVel = rate;
}

void virtualLoads(const tTrailer &pub, tTrailerModel &tr)
{
    const double(*R)[3] = tr.Fr1.Tr2Fr0;
    // Loads given in the global frame are turned into body axes by the transposed matrix, then the
    // loads already given in body axes are added. Both results are rebuilt from the public record
    // at each call, so nothing accumulates.
    mulMtV(R, pub.Virtual.Frc_0, tr.VirtFrc_1);
    mulMtV(R, pub.Virtual.Trq_0, tr.VirtTrq_1);
    for (int k = 0; k < 3; k++) {
        tr.VirtFrc_1[k] += pub.Virtual.Frc_1[k];
        tr.VirtTrq_1[k] += pub.Virtual.Trq_1[k];
    }
}

void aero(const tTrailer &pub, tTrailerModel &tr, double dt)
{
    tAero &a = tr.Aero;
    if (pub.SimPhase >= SP_Init && pub.SimPhase <= SP_PrepWhlPlane) {
        Aero_Reset(&a);
        return;
    }
    memcpy(a.Tr, tr.Fr1.Tr2Fr0, sizeof a.Tr);
    tVehicleTr &vt = VehicleTr[tr.Index];
    copy3(a.Wind_in, vt.Wind_v);
    copy3(a.Vel_0, tr.ConSensor.Vel_0);
    double m0[3];
    mulMV(tr.Fr1.Tr2Fr0, a.Marker_1, m0);
    // The marker's global position goes to the aerodynamics and to the wind record alike. Wind_v
    // was read above, so a position written here cannot affect the wind used in this call.
    for (int k = 0; k < 3; k++)
        a.Pos_0[k] = vt.WindPos[k] = tr.Fr1.t_0[k] + m0[k];
    Aero_Calc(&a, dt);
}

// The trapezoid linkage's hitch point at the current articulation angle.
void trapezPoint(tTrailerModel &tr)
{
    auto &h = tr.Hitch;
    // The tables hold one entry per whole degree for positive angles; a negative angle is
    // mirrored, with X unchanged and Y reversed. At -2.25 deg, e is 2.25, i is 2 and f is 0.25, so
    // X is 0.75 of entry 2 plus 0.25 of entry 3, and Y is the same mix with a minus sign.
    double e = h.ArtAngle * RadToDeg, s = 1;
    if (e < 0) {
        s = -1;
        e = -e;
    }
    double X, Y;
    if (e < Trailer_nTrapez - 1) { // not for a non-finite angle: the last entry takes it
        const int i = (int)e;
        const double f = e - i;
        X = h.TrapezX[i] * (1 - f) + h.TrapezX[i + 1] * f;
        Y = s * (h.TrapezY[i] * (1 - f) + h.TrapezY[i + 1] * f);
    } else {
        X = h.TrapezX[Trailer_nTrapez - 1];
        Y = s * h.TrapezY[Trailer_nTrapez - 1];
    }
    // The table offset is turned by minus the articulation angle before it is added to the
    // trailer's own hitch position. At +90 deg an offset X = 1, Y = 0 becomes 0 in x and -1 in y.
    const double a = s * e * DegToRad, ca = std::cos(a), sa = std::sin(a);
    h.FrcPos[0] = h.pos[0] + ca * X + sa * Y;
    h.FrcPos[1] = h.pos[1] + ca * Y - sa * X;
    h.FrcPos[2] = h.pos[2];
}

void hitch(tTrailer &pub, tTrailerModel &tr, double dt)
{
    auto &h = tr.Hitch;
    // A drawbar trailer's hitch sits on its drawbar: its force lives in the drawbar's frame.
    const double(*M)[3] = tr.VehicleModel >= TrailerModel_Drawbar2Axle ? tr.Drw.Tr2Fr0 : tr.Fr1.Tr2Fr0;
    const double(*V)[3] = tr.VhclFr1.Tr2Fr0;
    for (int k = 0; k < 3; k++) {
        // Differences are towing side minus trailer side, so a hitch pulled forward by the car
        // gives a positive deflection and a forward force on the trailer.
        h.dt_0[k] = tr.VhclHitch.t_0[k] - h.t_0[k];
        h.dv_0[k] = tr.VhclHitch.v_0[k] - h.v_0[k];
        h.da_0[k] = tr.VhclHitch.a_0[k] - h.a_0[k];
    }
    mulMtV(M, h.dt_0, h.dt_1);
    mulMtV(M, h.dv_0, h.dv_1);
    mulMtV(M, h.da_0, h.da_1);
    // N is M transposed times V, the towing body's rotation seen from the trailer or its drawbar.
    double N[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            N[i][j] = M[0][i] * V[0][j] + M[1][i] * V[1][j] + M[2][i] * V[2][j];
    // The angles follow the order Rz Rx Ry, where N[2][1] is the sine of the x angle. This differs
    // from zyxAngles, so the two must not be exchanged.
    const double r[3] = {std::asin(clampUnit(N[2][1])), std::atan2(-N[2][0], N[2][2]), std::atan2(-N[0][1], N[1][1])};
    for (int k = 0; k < 3; k++) {
        // The rate is a difference quotient over one step and needs the previous angle, so it must
        // be formed before dr_0 is overwritten. A step of zero length gives rate 0 instead of a
        // division by zero.
        h.drv_0[k] = dt > 0 ? (r[k] - h.dr_0[k]) / dt : 0;
        h.dr_0[k] = r[k];
    }
    double T0[3] = {0, 0, 0}, T1[3] = {0, 0, 0};
    bool torqueInTrailerAxes = false;
    if (pub.SimPhase == SP_Sim) {
        // The coupling force follows its spring and damper value through a first-order lag that
        // closes 20 % of the gap per step. Starting at 0 with a constant target of 1000, it reads
        // 200, 360 and 488 after three steps. The share is per step, so the lag in seconds changes
        // with dt.
        for (int d = 0; d < 3; d++)
            h.Frc2Tr_1[d] += 0.2 * (h.c[d] * h.dt_1[d] + h.k[d] * h.dv_1[d] - h.Frc2Tr_1[d]);
        switch (h.Kind) {
        case TrHitch_Trapez: trapezPoint(tr); break;
        // Friction acts about the global z axis alone. Angle and rate are passed negated and the
        // result is negated again; without a friction model the torque stays zero.
        case TrHitch_BallFric:
            if (h.Fric != nullptr)
                T0[2] =
                    -FricEval(h.Fric, 1, (double)SimCore.CycleNo, -h.ArtAngle, -h.ArtAngleVel, 0, 0.05 * h.Fric_FNorm);
            break;
        case TrHitch_BallDamp:
            for (int k = 0; k < 3; k++)
                T0[k] = h.Damp_k * (tr.VhclFr1.rv_zyx[k] - tr.Fr1.rv_zyx[k]);
            break;
        case TrHitch_FifthWheel:
            for (int k = 0; k < 3; k++) {
                // Inside the play there is no torque; beyond it the spring acts on the excess
                // alone. With a play of 0.01 and an angle of -0.015 the spring part is -0.005
                // times FW_c, so it starts from zero at the edge. The damping part is added in
                // full once the play is used up.
                const double sign = h.dr_0[k] < 0 ? -1.0 : 1.0;
                T1[k] = std::fabs(h.dr_0[k]) >= h.FW_Play[k]
                            ? (h.dr_0[k] - h.FW_Play[k] * sign) * h.FW_c[k] + h.drv_0[k] * h.FW_k[k]
                            : 0;
            }
            mulMV(M, T1, T0);
            // This kind builds its torque in trailer axes and derives the global one from it, the
            // reverse of the other kinds. The flag keeps the conversion below from running a
            // second time.
            torqueInTrailerAxes = true;
            break;
        default: break;
        }
    } else {
        // Outside the simulation phase the force is the bare spring force, without damping or lag.
        // It is also the value from which the lag starts when the simulation phase begins.
        for (int d = 0; d < 3; d++)
            h.Frc2Tr_1[d] = h.c[d] * h.dt_1[d];
    }
    mulMV(M, h.Frc2Tr_1, h.Frc2Tr_0);
    if (!torqueInTrailerAxes)
        mulMtV(M, T0, T1);
    // The factor scales force and torque in both frames together. At 0 the trailer is uncoupled:
    // nothing is handed to either side, and the lagged force starts again from zero in the next
    // step.
    const double cf = pub.CouplingFactor;
    for (int k = 0; k < 3; k++) {
        h.Frc2Tr_1[k] *= cf;
        h.Frc2Tr_0[k] *= cf;
        h.Trq2Tr_1[k] = T1[k] * cf;
        h.Trq2Tr_0[k] = T0[k] * cf;
    }
    // Hitch power is recorded for the first trailer only, from the towing side's velocities and
    // the already scaled loads. The seven entries from PwrD_Hitch_Frc_x on must stay consecutive:
    // three force parts, three torque parts and their sum.
    if (tr.Index == 0 && PowerCalcOn) {
        double u[3], o[3];
        mulMtV(M, tr.VhclHitch.v_0, u);
        mulMtV(M, tr.VhclFr1.rv_zyx, o);
        double *p = &PowerDelta[PwrD_Hitch_Frc_x];
        double sum = 0;
        for (int k = 0; k < 3; k++) {
            p[k] = u[k] * h.Frc2Tr_1[k];
            p[3 + k] = o[k] * h.Trq2Tr_1[k];
            sum += p[k] + p[3 + k];
        }
        p[6] = sum;
    }
}

void integrate(tTrailer &pub, tTrailerModel &tr, double dt)
{
    tBdyFrame &F = tr.Fr1;
    const bool drawbar = tr.VehicleModel >= TrailerModel_Drawbar2Axle;
    if (Car.StandbyMode != 0) {
        // In standby the body's pose is held and nothing is integrated for body, pivot or drawbar;
        // the wheels below still take their step.
        F.rv_zyx[0] = F.rv_zyx[1] = 0;
        if (drawbar)
            tr.Pvt.rzv = tr.Drw.ryv = 0;
    } else {
        for (int k = 0; k < 3; k++) {
            // Each velocity is advanced first and the position then uses the new velocity;
            // swapping the lines would turn this into the explicit Euler scheme. With v = 10, a =
            // 2 and dt = 0.001, v becomes 10.002 and the position grows by 0.010002.
            F.v_0[k] += F.a_0[k] * dt;
            F.t_0[k] += F.v_0[k] * dt;
            F.rv_zyx[k] += F.ra_zyx[k] * dt;
            F.r_zyx[k] += F.rv_zyx[k] * dt;
        }
        if (drawbar) {
            tr.Pvt.rzv += tr.Pvt.rza * dt;
            tr.Pvt.rz += tr.Pvt.rzv * dt;
            tr.Drw.ryv += tr.Drw.rya * dt;
            tr.Drw.ry += tr.Drw.ryv * dt;
        }
    }
    for (int i = 0; i < wheelCount(tr); i++) {
        tSuspMod *m = tr.pSuspMod[i];
        m->q0p += m->q0pp * dt;
        m->q0 += m->q0p * dt;
        // The external torque must be taken over before WheelEquations so that it acts on the
        // wheel in this same step.
        tr.WhlRot[i].Trq_Ext = pub.Whl[i].Trq_Ext;
        WheelEquations(m, &tr.WhlRot[i], dt);
    }
}

void frameSignals(tTrailerModel &tr)
{
    tBdyFrame &F = tr.Fr1;
    // A rotation's transpose is its inverse, so TrOwner leads from the global frame into the body.
    // Both TrOwner and g_1 derive from Tr2Fr0, so this has to run after the orientation is set.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            F.TrOwner[i][j] = F.Tr2Fr0[j][i];
    for (int k = 0; k < 3; k++)
        F.g_1[k] = -Gravity * F.Tr2Fr0[2][k];
}

// The z-y-x angles of a rotation Rz Ry Rx (pitch within +-90 deg).
void zyxAngles(const double R[3][3], double r[3])
{
    r[0] = std::atan2(R[2][1], R[2][2]);
    r[1] = std::asin(clampUnit(-R[2][0]));
    r[2] = std::atan2(R[1][0], R[0][0]);
}

// The tire's part of a wheel's public block.
void wheelOut(tTrailerWheelOut &o, double rotv, const tTire *t, const tSuspTireCP &cp)
{
    // Without a tire the tire's own signals read 0, while loaded radius, forces and torques still
    // come from the contact record.
    o.turnv = t != nullptr ? t->IF.Rim_turnv : 0;
    o.InclinAngle = t != nullptr ? t->IF.InclinAngle : 0;
    o.LongSlip = t != nullptr ? t->IF.Slp : 0;
    o.SlipAngle = t != nullptr ? t->IF.Alpha : 0;
    o.TurnSlip = t != nullptr ? t->IF.TurnSlp : 0;
    o.Radius = cp.rLoaded;
    // Rolling speed is wheel speed times the effective belt radius: 30 rad/s at 0.3 m gives 9 m/s.
    o.v = t != nullptr ? rotv * t->IF.rBelt_eff : 0;
    o.Fx = cp.Tire.Frc_W[0];
    o.Fy = cp.Tire.Frc_W[1];
    o.Fz = cp.Tire.Frc_W[2];
    o.TrqOvert = cp.Tire.Trq_W[0];
    o.TrqRoll = cp.Tire.Trq_W[1];
    o.TrqAlign = cp.Tire.Trq_W[2];
}

// The same block of a twin tire, in its own layout.
void twinOut(tTrailerTwinOut &o, double rotv, const tTire *t, const tSuspTireCP &cp)
{
    // The values pass through a temporary because the two blocks are different types. Rotation and
    // camber are not copied here; the caller fills them in.
    tTrailerWheelOut w{};
    wheelOut(w, rotv, t, cp);
    o.turnv = w.turnv;
    o.InclinAngle = w.InclinAngle;
    o.LongSlip = w.LongSlip;
    o.SlipAngle = w.SlipAngle;
    o.TurnSlip = w.TurnSlip;
    o.Radius = w.Radius;
    o.v = w.v;
    o.Fx = w.Fx;
    o.Fy = w.Fy;
    o.Fz = w.Fz;
    o.TrqOvert = w.TrqOvert;
    o.TrqRoll = w.TrqRoll;
    o.TrqAlign = w.TrqAlign;
}

// Idle-get (phases 8, 9): the body brought to rest by ramps, the wheels spun down to its speed.
void idleGet(tTrailer &pub, tTrailerModel &tr, double dt)
{
    // The limiting comes first because it also resets g_1 to the upright value; frameSignals below
    // then replaces that with gravity in the body's real attitude.
    trailer_Out_Limit(&pub, &tr);
    Vehicle_GetIdle_Calc(&tr.Fr1, &tr.Idle, dt);
    frameSignals(tr);
    articulation(tr);
    for (int i = 0; i < wheelCount(tr); i++)
        SuspMod_Signals_Kin_Calc(tr.pSuspMod[i]);
    trailer_Dyn_CalcPre(&tr);
    bodiesUpdate(tr);
    // The longitudinal speed is read after trailer_Dyn_CalcPre, which renews v_1 from the ramped
    // global velocity.
    const double vx = tr.Fr1.v_1[0], ax = tr.Fr1.a_1[0];
    for (int i = 0; i < wheelCount(tr); i++) {
        tSuspMod *m = tr.pSuspMod[i];
        // No axle dynamics run in this phase, so the carriers simply take over the body's motion.
        copy3(m->v_0, tr.ConSensor.Vel_0);
        copy3(m->a_0, tr.ConSensor.Acc_0);
        copy3(m->omega_0, tr.Fr1.omega_0);
        copy3(m->omega_2, tr.Fr1.omega_1);
        Ctrl_SetTarget(&tr.IdleCtrl, vx);
        // A controller torque stands in for the tire torque and drives the wheel's published
        // rolling speed towards the body speed vx.
        m->TireCP.Trq_T2W = Ctrl_Calc(&tr.IdleCtrl, dt, pub.Whl[i].v);
        if (trailer_HasTwinTires(&tr, i))
            m->TwinTireCP.Trq_T2W = Ctrl_Calc(&tr.IdleCtrl, dt, pub.TwinWhl[i].v);
        const tTireHead *h = headOf(tr, i);
        // A missing or zero rolling radius is replaced by 0.3 m, which keeps the division below
        // finite.
        const double r = h != nullptr && h->KinRollRadius != 0 ? h->KinRollRadius : 0.3;
        // The torque needed to follow the body's deceleration is added in advance, so the
        // controller corrects only the remainder. With an inertia of 1.5, ax = -3 and r = 0.3 it
        // is -15. It goes to one tire record only, since WheelEquations adds the twin's torque to
        // it.
        m->TireCP.Trq_T2W += wheelInertia(tr, i) * (ax / r);
        WheelEquations(m, &tr.WhlRot[i], dt);
    }
    trailer_trailer2Trailer(&pub, &tr);
}

// Idle-set (phase 10): at rest where the body stands, every motion cleared.
void idleSet(tTrailer &pub, tTrailerModel &tr)
{
    trailer_Out_Limit(&pub, &tr);
    tBdyFrame &F = tr.Fr1;
    // The orientations become level, while the position t_0 is left alone.
    setIdentity(F.Tr2Fr0);
    setIdentity(tr.Pvt.Tr2Fr0);
    setIdentity(tr.Drw.Tr2Fr0);
    for (double *v : {F.v_0, F.a_0, F.omega_0, F.alpha_0, F.ra_zyx, F.v_1, F.a_1, F.omega_1, F.alpha_1})
        zero3(v);
    memset(F.AccTrf_0, 0, sizeof F.AccTrf_0);
    memset(F.AccTrf_1, 0, sizeof F.AccTrf_1);
    // frameSignals is not called on this path, so TrOwner and g_1 are set by hand to match the
    // identity orientation.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            F.TrOwner[i][j] = i == j ? 1 : 0;
    BdySensor_ClearVel(&tr.ConSensor);
    BdySensor_ClearVel(&tr.GenSensor);
    F.g_1[0] = F.g_1[1] = 0;
    F.g_1[2] = -Gravity;
    tr.Hitch.ArtAngle = tr.Hitch.ArtAngleVel = 0;
    for (int i = 0; i < wheelCount(tr); i++) {
        tSuspMod *m = tr.pSuspMod[i];
        setIdentity(m->Jnt.R);
        setIdentity(m->Tr2Fr1);
        for (double *v : {m->v_0, m->omega_0, m->v_2, m->omega_2, m->TireCP.P.v01_W, m->TwinTireCP.P.v01_W})
            zero3(v);
        m->Trq_B2C = m->Trq_DL2C = 0;
        memset(&m->TireCP.Tire, 0, sizeof m->TireCP.Tire);
        memset(&m->TwinTireCP.Tire, 0, sizeof m->TwinTireCP.Tire);
        // Speed and acceleration of the wheel are cleared, but its angle rot is kept. Twin tires
        // sit Trailer_nWheelMax slots after their partners.
        tr.WhlRot[i].rotv = tr.WhlRot[i].rota = 0;
        tr.Tire[i].IF.Rim_rotv = tr.Tire[i + Trailer_nWheelMax].IF.Rim_rotv = 0;
    }
    for (double *v : {tr.Hitch.Frc2Tr_0, tr.Hitch.Frc2Tr_1, tr.Hitch.Trq2Tr_0, tr.Hitch.Trq2Tr_1})
        zero3(v);
    trailer_trailer2Trailer(&pub, &tr);
}

// A trailer whose creation did not finish steps nothing but its outputs.
bool modelReady(const tTrailerModel &tr)
{
    return tr.MV != nullptr && tr.MV_Kin_Calc != nullptr && tr.MV_Dyn_Calc != nullptr;
}

} // namespace

extern "C" {

int Trailer_Calc(double dt)
{
    // Order matters: the first trailer is stepped and published before the second reads its hitch.
    // The second thus sees the first's state of this step, while its reaction force reaches the
    // first only in the next one.
    for (int i = 0; i < trailerCount(); i++) {
        tTrailer &pub = publicOf(i);
        tTrailerModel &tr = instanceOf(i);
        trailer_CalcPre(&pub, &tr);
        // A failure ends the loop before trailer_CalcPost, so the towing body keeps the reaction
        // from the previous step and later trailers are not stepped.
        if (trailer_Calc(&pub, &tr, dt) < 0)
            return -1;
        trailer_CalcPost(&pub, &tr);
    }
    return 0;
}

void trailer_CalcPre(tTrailer *pub, tTrailerModel *tr)
{
    if (tr->Index == 0) {
        copy3(pub->VhclHitch.t, Vehicle.Hitch);
        copy3(pub->VhclHitch.v, Vehicle.Hitch_v);
        copy3(pub->VhclHitch.a, Vehicle.Hitch_a);
        copy3(pub->Vhcl_r_zyx, Vehicle.Fr1.r_zyx);
        copy3(pub->Vhcl_rv_zyx, Vehicle.Fr1.rv_zyx);
        memcpy(pub->Vhcl_Tr2Fr0, Vehicle.Fr1.Tr2Fr0, sizeof pub->Vhcl_Tr2Fr0);
    } else {
        copy3(pub->VhclHitch.t, Trailer.Hitch2.t);
        copy3(pub->VhclHitch.v, Trailer.Hitch2.v);
        // For the second trailer the acceleration is that of the first trailer's body frame, since
        // only position and velocity are published for Hitch2.
        copy3(pub->VhclHitch.a, Trailer.Fr1.a);
        copy3(pub->Vhcl_r_zyx, Trailer.Fr1.r);
        copy3(pub->Vhcl_rv_zyx, Trailer.Fr1.rv);
        memcpy(pub->Vhcl_Tr2Fr0, Trailer.Tr2Fr0, sizeof pub->Vhcl_Tr2Fr0);
    }
}

void trailer_CalcPost(tTrailer *pub, tTrailerModel *tr)
{
    if (tr->Index == 0) {
        // The reaction is the negated hitch load that trailer_trailer2Trailer formed, so the
        // outputs must have been written before this call.
        copy3(Vehicle.Hitch_Frc2Car, pub->Frc2Vhcl);
        copy3(Vehicle.Hitch_Trq2Car, pub->Trq2Vhcl);
    } else {
        copy3(Trailer.Hitch2.Frc2Tr, pub->Frc2Vhcl);
        copy3(Trailer.Hitch2.Trq2Tr, pub->Trq2Vhcl);
    }
    tVehicleTr &vt = VehicleTr[tr->Index];
    const tBdyFrame &F = tr->Fr1;
    copy3(vt.Fr1_t_0, F.t_0);
    copy3(vt.Fr1_v_0, F.v_0);
    copy3(vt.Fr1_a_0, F.a_0);
    copy3(vt.Fr1_r_zyx, F.r_zyx);
    copy3(vt.Fr1_rv_zyx, F.rv_zyx);
    memcpy(vt.Fr1_Tr2Fr0, F.Tr2Fr0, sizeof vt.Fr1_Tr2Fr0);
}

void trailer_Car2trailer(tTrailer *pub, tTrailerModel *tr)
{
    // In other phases the towing side's last copied state stays in place, and the hitch then works
    // against that.
    if (pub->SimPhase != SP_PrepOrientation && pub->SimPhase != SP_Sim)
        return;
    copy3(tr->VhclHitch.t_0, pub->VhclHitch.t);
    copy3(tr->VhclHitch.v_0, pub->VhclHitch.v);
    copy3(tr->VhclHitch.a_0, pub->VhclHitch.a);
    copy3(tr->VhclFr1.r_zyx, pub->Vhcl_r_zyx);
    copy3(tr->VhclFr1.rv_zyx, pub->Vhcl_rv_zyx);
    memcpy(tr->VhclFr1.Tr2Fr0, pub->Vhcl_Tr2Fr0, sizeof tr->VhclFr1.Tr2Fr0);
    copy3(tr->Hitch2.Frc2Tr_0, pub->Hitch2.Frc2Tr);
    copy3(tr->Hitch2.Trq2Tr_0, pub->Hitch2.Trq2Tr);
}

void trailer_Dyn_CalcPre(tTrailerModel *tr)
{
    tBdyFrame &F = tr->Fr1;
    mulMtV(F.Tr2Fr0, F.v_0, F.v_1);
    mulMtV(F.Tr2Fr0, F.omega_0, F.omega_1);
    // The wheel centre loads are gathered from the tires' results, so in a full step this has to
    // follow stepTires and precede the body dynamics.
    for (int i = 0; i < wheelCount(*tr); i++)
        SuspMod_Frc2WC_Calc(tr->pSuspMod[i], hasTwin(*tr, i), tr->WhlRot[i].rotv);
}

void trailer_Out_Limit(tTrailer *pub, tTrailerModel *tr)
{
    const double V = tr->Idle.Limit_BodyVel, A = tr->Idle.Limit_BodyAcc;
    for (tBdySensor *s : {&tr->ConSensor, &tr->GenSensor})
        for (int k = 0; k < 3; k++) {
            // Each component is held within the limit: with V = 10, a value of 12 gives 10 and -12
            // gives -10. A NaN also gives V, since fmin returns its other argument.
            s->Vel_B[k] = std::fmax(-V, std::fmin(V, s->Vel_B[k]));
            s->Acc_B[k] = std::fmax(-A, std::fmin(A, s->Acc_B[k]));
        }
    tr->Fr1.g_1[0] = tr->Fr1.g_1[1] = 0;
    tr->Fr1.g_1[2] = -Gravity;
    // The public virtual loads are cleared along with the internal ones, so old values do not act
    // when the model runs again.
    for (double *v :
         {tr->VirtFrc_1, tr->VirtTrq_1, pub->Virtual.Frc_1, pub->Virtual.Frc_0, pub->Virtual.Trq_1, pub->Virtual.Trq_0})
        zero3(v);
    for (int i = 0; i < wheelCount(*tr); i++) {
        tSuspMod *m = tr->pSuspMod[i];
        for (double *v : {m->v_0, m->omega_0, m->v_2, m->omega_2})
            zero3(v);
        m->q0p = m->q0pp = m->q1p = m->q1pp = 0;
        memset(&m->TireCP.Tire, 0, sizeof m->TireCP.Tire);
        memset(&m->TwinTireCP.Tire, 0, sizeof m->TwinTireCP.Tire);
    }
}

void trailer_trailer2Trailer(tTrailer *pub, tTrailerModel *tr)
{
    const tBdyFrame &F = tr->Fr1;
    copy3(pub->Fr1.t, F.t_0);
    copy3(pub->Fr1.v, F.v_0);
    copy3(pub->Fr1.a, F.a_0);
    copy3(pub->Fr1.r, F.r_zyx);
    copy3(pub->Fr1.rv, F.rv_zyx);
    memcpy(pub->Tr2Fr0, F.Tr2Fr0, sizeof pub->Tr2Fr0);
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle) {
        pub->Pvt = {tr->Pvt.rz, tr->Pvt.rzv, tr->Pvt.rza};
        pub->Drw = {tr->Drw.ry, tr->Drw.ryv, tr->Drw.rya};
    }
    pub->Roll = F.r_zyx[0];
    pub->Pitch = F.r_zyx[1];
    pub->Yaw = F.r_zyx[2];
    pub->RollVel = F.rv_zyx[0];
    pub->PitchVel = F.rv_zyx[1];
    pub->YawVel = F.rv_zyx[2];
    pub->RollAcc = F.ra_zyx[0];
    pub->PitchAcc = F.ra_zyx[1];
    pub->YawAcc = F.ra_zyx[2];
    const tBdySensor &c = tr->ConSensor;
    copy3(pub->Con.t, c.Pos_0);
    copy3(pub->Con.v_0, c.Vel_0);
    copy3(pub->Con.a_0, c.Acc_0);
    copy3(pub->Con_v_1, c.Vel_B);
    copy3(pub->Con_a_1, c.Acc_B);
    const double vx = c.Vel_0[0], vy = c.Vel_0[1], vz = c.Vel_0[2];
    pub->vHori = std::hypot(vx, vy);
    pub->v = std::hypot(pub->vHori, vz);
    double dx = vx, dy = vy;
    // Below this speed the direction is not normalised, which avoids dividing by zero and leaves
    // both path accelerations close to 0.
    if (pub->vHori > 1e-7) {
        dx /= pub->vHori;
        dy /= pub->vHori;
    }
    // The acceleration is split along the path and across it, positive to the left. Moving along x
    // with an acceleration of (2, 3) gives atHori = 2 and alHori = 3.
    pub->atHori = dx * c.Acc_0[0] + dy * c.Acc_0[1];
    pub->alHori = dx * c.Acc_0[1] - dy * c.Acc_0[0];
    const double prev = pub->SideSlipAngle;
    if (pub->vHori > 1) {
        const double cy = std::cos(pub->Yaw), sy = std::sin(pub->Yaw);
        // The velocity is turned by minus the yaw angle, and the angle between it and the body's x
        // axis is taken. At yaw 0 a velocity of (10, -1) gives -0.0997 rad, and SideSlipAngle2
        // gives the same direction as 6.1835, in the range from 0 to 2 pi. At 1 m/s or slower both
        // are set to 0.
        pub->SideSlipAngle = std::atan2(cy * vy - sy * vx, cy * vx + sy * vy);
        pub->SideSlipAngle2 = pub->SideSlipAngle < 0 ? pub->SideSlipAngle + 2 * M_PI : pub->SideSlipAngle;
    } else {
        pub->SideSlipAngle = pub->SideSlipAngle2 = 0;
    }
    pub->SideSlipAngleVel = pub->dt > 0 ? (pub->SideSlipAngle - prev) / pub->dt : 0;
    pub->ArtAngle = tr->Hitch.ArtAngle;
    pub->ArtAngleVel = tr->Hitch.ArtAngleVel;
    for (int i = 0; i < wheelCount(*tr); i++) {
        const tSuspMod *m = tr->pSuspMod[i];
        tTrailerWheelOut &o = pub->Whl[i];
        tTrailerWheelRot &r = tr->WhlRot[i];
        o.rotv = r.rotv;
        o.rot = r.rot;
        wheelOut(o, r.rotv, tireOf(*tr, i), m->TireCP);
        tTrailerCarrierOut &co = pub->Carrier[i];
        copy3(co.t, m->t_0);
        zyxAngles(m->Tr2Fr0, co.r);
        // Even indices are left wheels. Reversing their sign makes a mirrored lean read the same
        // on both sides.
        o.Camber = (i & 1) ? co.r[0] : -co.r[0];
        if (hasTwin(*tr, i)) {
            tTrailerTwinOut &t = pub->TwinWhl[i];
            t.rotv = r.rotv;
            t.rot = r.rot;
            twinOut(t, r.rotv, tireOf(*tr, i, true), m->TwinTireCP);
            t.Camber = o.Camber;
        }
    }
    copy3(pub->Hitch.t, tr->Hitch.t_0);
    copy3(pub->Hitch.v, tr->Hitch.v_0);
    copy3(pub->Hitch.Frc2Tr, tr->Hitch.Frc2Tr_0);
    copy3(pub->Hitch.Trq2Tr, tr->Hitch.Trq2Tr_0);
    for (int k = 0; k < 3; k++) {
        pub->Frc2Vhcl[k] = -tr->Hitch.Frc2Tr_0[k];
        pub->Trq2Vhcl[k] = -tr->Hitch.Trq2Tr_0[k];
    }
    copy3(pub->Hitch2.t, tr->Hitch2.t_0);
    copy3(pub->Hitch2.v, tr->Hitch2.v_0);
}

int trailer_Calc(tTrailer *pub, tTrailerModel *tr, double dt)
{
    pub->dt = dt;
    // The scope counts errors logged from here on, and its count decides the return value at the
    // end, so it must be opened before the first calculation.
    const LogErrorScope scope;
    const unsigned state = coreState();
    if (state == SCState_Simulate)
        offCycle[tr->Index] = false;
    if (!offCycle[tr->Index])
        tr->Fr1.CycleNo = -1; // derived again in this cycle
    if (state == SCState_EndIdleGet) {
        trailer_SimPhase_Set(pub, SP_EndIdleGet);
    } else if (state == SCState_EndIdleSet) {
        trailer_SimPhase_Set(pub, SP_EndIdleSet);
    } else if (state == SCState_Idle) {
        if (pub->SimPhase == SP_Idle) {
            trailer_trailer2Trailer(pub, tr);
            return 0;
        }
        trailer_SimPhase_Set(pub, SP_Idle);
    }
    // The phase is read only now, so a change made just above takes effect in this same step.
    const int phase = pub->SimPhase;
    if (phase < SP_PrepModelKO || phase >= SP_Idle || !modelReady(*tr)) {
        trailer_trailer2Trailer(pub, tr);
        return 0;
    }
    if (phase == SP_End || phase == SP_EndIdleGet) {
        idleGet(*pub, *tr, dt);
        return 0;
    }
    if (phase == SP_EndIdleSet) {
        idleSet(*pub, *tr);
        return 0;
    }

    takeLoads(*pub, *tr);
    trailer_Car2trailer(pub, tr);
    brakes(*pub, *tr);
    // The dynamics run further down, so this is the body acceleration left by the previous step.
    copy3(tr->Hitch.a_0, tr->Fr1.a_0);
    if (Trailer_Susp_KnC_Calc(tr, dt) < 0)
        return -1;
    tr->MV_Kin_Calc(tr);
    // These two follow the body kinematics, because they need its new orientation, and precede
    // hitch, whose trapezoid and friction kinds use the articulation angle.
    frameSignals(*tr);
    articulation(*tr);
    for (int i = 0; i < wheelCount(*tr); i++)
        SuspMod_Signals_Kin_Calc(tr->pSuspMod[i]);
    // The external model receives lengths and velocities first and then returns its forces.
    // SuspensionForces adds them to the stabilizers, so it has to come after both calls.
    Trailer_SuspExtFrcs_CalcPre(tr);
    Trailer_SuspExtFrcs_CalcPost(tr, dt);
    virtualLoads(*pub, *tr);
    aero(*pub, *tr, dt);
    SuspensionForces(tr, dt);
    hitch(*pub, *tr, dt);
    stepTires(*tr, pub->SimPhase, dt);
    trailer_Dyn_CalcPre(tr);
    tr->MV_Dyn_Calc(tr);
    bodiesUpdate(*tr);
    // Up to and including the StartLastCycle state, forces and accelerations are computed but the
    // body and wheels are not moved.
    if (state > SCState_StartLastCycle)
        integrate(*pub, *tr, dt);
    trailer_trailer2Trailer(pub, tr);
    if (phase == SP_Sim) {
        // The limit applies only while the trailer is coupled. Logging the error raises the
        // scope's count, so the check below ends the run.
        const double a = tr->Hitch.ArtAngle, max = tr->Hitch.ArtAngle_max;
        if (pub->CouplingFactor != 0 && (a > max || a < -max))
            LogErrF(EC_TrailerArticulation, "Trailer articulation angle too large (alpha=%6.2fdeg > %6.2fdeg)",
                    a * RadToDeg, max * RadToDeg);
        if (SimCore.LogVerbose > 3) {
            Trailer_Print(tr, "");
            Trailer_Print_AnB(tr, "");
            Log("\n");
        }
    }
    if (scope.logged() != 0) {
        // After a logged error the phase becomes SP_End, and a further step would bring the
        // trailer to rest through idleGet. The outputs of the failed step have already been
        // published.
        trailer_SimPhase_Set(pub, SP_End);
        return -1;
    }
    return 0;
}

} // extern "C"
