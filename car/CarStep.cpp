// CarStep.cpp — one step of the built-in car: steering, then by the car's phase either outputs
// only, the idle deceleration, the bringing to rest, or the full model (suspension kinematics and
// compliance, body kinematics, tires, external suspension forces, aerodynamics, force elements,
// flexible joint, mounted bodies, jacks, virtual forces, generalised forces, loads, the body
// dynamics) with the semi-implicit Euler integration, the outputs, the screen line and the limits.
#include "CarPriv.h"

#include "Aero.h"
#include "Car_Susp.h"
#include "Env.h"
#include "LinMap.h"
#include "MBAxleRate.h"
#include "Log.h"
#include "SimCore.h"
#include "Steering.h"
#include "Susp.h"
#include "TireShell.h"
#include "VehicleControlRecord.h"
#include "VhclModel.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

using namespace vq::carmodel;

// A twin tire is stepped right after the first tire of its wheel and with the same tSuspMod, so
// both see one wheel carrier. The function pointer lets a caller choose which phase of the tire
// step runs.
void vq::carmodel::stepTires(void (*step)(tSuspMod *, tTire *, tRoad *, double), double dt)
{
    for (int i = 0; i < wheelCount(); i++) {
        step(car.pSuspMod[i], car.pTire[i], Env.Road, dt);
        if (hasTwin(i))
            step(car.pSuspMod[i], car.pTwinTire[i], Env.Road, dt);
    }
}

namespace {

// Tire_CalcPost of every tire in one call, so a kind steps the car's tires side by side.
void stepTiresPost(double dt)
{
    // Without twin tires the car's own lists are the tires in wheel order.
    if (!car.AxleR_TwinTiresOn && !car.AxleR2_TwinTiresOn) {
        // The lists can be handed over unchanged here because entry i of both already belongs to
        // wheel i. With twins a wheel appears twice, so the lists have to be rebuilt below.
        Tire_CalcPostN(car.pSuspMod, car.pTire, wheelCount(), dt);
        return;
    }
    // Room for eight wheels with two tires each. The wheel's module is entered once per tire, so
    // mod[k] and tire[k] stay paired: with twins on wheels 2 and 3 of four, n ends at 6 and mod[2]
    // equals mod[3].
    tSuspMod *mod[16];
    tTire *tire[16];
    int n = 0;
    for (int i = 0; i < wheelCount(); i++) {
        mod[n] = car.pSuspMod[i];
        tire[n++] = car.pTire[i];
        if (hasTwin(i)) {
            mod[n] = car.pSuspMod[i];
            tire[n++] = car.pTwinTire[i];
        }
    }
    Tire_CalcPostN(mod, tire, n, dt);
}

} // namespace

namespace {

// Moment of the flexible joint about x and y. Kind 0 leaves only the external part, Kind 2 takes
// the spring from a map, and a missing map falls back to the linear rate. With k = 1000, angle
// 0.01, d = 50, rate 0.2 and both amplifications 1 the joint part is 10 + 10 = 20.
void flexJoint()
{
    auto &f = car.Flex;
    const double ang[2] = {f.rx, f.ry}, rate[2] = {f.rvx, f.rvy};
    for (int k = 0; k < 2; k++) {
        const double spring = f.Kind == 2 && f.Map[k] != nullptr ? LMEval(f.Map[k], ang[k]) : f.k[k] * ang[k];
        const double joint = f.Kind == 0 ? 0.0 : f.kAmplify[k] * spring + f.dAmplify[k] * f.d[k] * rate[k];
        f.Trq_B2A[k] = joint + f.Trq_B2A_ext[k];
    }
    // The joint has no angle about z, so it passes no spring or damper moment there.
    f.Trq_B2A[2] = 0;
}

void jacks(double dt)
{
    for (int j = 0; j < 4; j++) {
        tCarJack &J = car.Jack[j];
        const double cmd = Car.Jack.tz[j];
        // Retracted and not commanded: the jack is skipped before its sensor is evaluated.
        // Clearing OnRoad makes the next lift look up a new road point. The negated form also
        // skips NaN values.
        if (!(J.tz > 0) && !(cmd > 0)) {
            J.OnRoad = 0;
            continue;
        }
        BdySensor_CalcSpX(&J.Sensor);
        const double *p = J.Sensor.Pos_0, *v = J.Sensor.Vel_0;
        // The road point is looked up once, at the start of a lift, and then held. The horizontal
        // springs below pull towards this fixed point, so looking it up every step would let the
        // foot slide with the car.
        if (!J.OnRoad) {
            J.OnRoad = 1;
            char prefix[24];
            snprintf(prefix, sizeof prefix, "Jack %d: ", j);
            tRoadGeoEvalResult r;
            if (RoadGeoEval(J.Eval, prefix, p, &r) == 0)
                copy3(J.RoadPnt, r.xyz);
        }
        const double lim = car.Jack_tzv_max * dt;
        // The lift follows the command at a limited rate, in both directions. With Jack_tzv_max =
        // 0.1 and dt = 0.001 a command of 0.3 moves it by 0.0001 per step.
        double step = cmd - J.tz;
        step = step < -lim ? -lim : step > lim ? lim : step;
        J.tz += step;
        // Overlap of the jack's head with the body's point: lift 0.30 on a road at height 0 and a
        // point at 0.25 give 0.05. At zero or below there is no contact and no force, sideways
        // included.
        const double pen = J.tz + J.RoadPnt[2] - p[2];
        if (pen > 0) {
            // The lift step enters the damping with the fixed factor 1000, whatever the step size.
            J.Frc[0] = car.Jack_c[0] * (J.RoadPnt[0] - p[0]) - car.Jack_k[0] * v[0];
            J.Frc[1] = car.Jack_c[1] * (J.RoadPnt[1] - p[1]) - car.Jack_k[1] * v[1];
            J.Frc[2] = car.Jack_c[2] * pen + car.Jack_k[2] * (1000 * step - v[2]);
        } else {
            J.Frc[0] = J.Frc[1] = J.Frc[2] = 0;
        }
    }
}

// A virtual load given in Fr0 and in the body's axes, as one vector in the body's axes.
void inBodyAxes(const tBdyFrame &f, const double in_0[3], const double in_1[3], double out_1[3])
{
    // The transposed matrix turns the Fr0 part into the body's axes; only then may the part
    // already given there be added.
    mulMtV(f.Tr2Fr0, in_0, out_1);
    for (int k = 0; k < 3; k++)
        out_1[k] += in_1[k];
}

// Both bodies' demands are turned with the orientation of the current step, so this has to follow
// the kinematics and precede the body dynamics that use the sums.
void virtualForces()
{
    inBodyAxes(car.Fr1, Car.Virtual.Frc_0, Car.Virtual.Frc_1, car.VirtualFrc_1);
    inBodyAxes(car.Fr1, Car.Virtual.Trq_0, Car.Virtual.Trq_1, car.VirtualTrq_1);
    inBodyAxes(car.Fr1B, Car.VirtualB.Frc_0, Car.VirtualB.Frc_1, car.VirtualBFrc_1);
    inBodyAxes(car.Fr1B, Car.VirtualB.Trq_0, Car.VirtualB.Trq_1, car.VirtualBTrq_1);
}

void slotCar()
{
    // A negative or NaN deviation switches the guidance off, as does a missing road evaluator. A
    // deviation of 0 is valid and holds the car on the path itself.
    if (!(Car.SlotCar.Deviation >= 0) || car.SlotCar.Eval == nullptr)
        return;
    double e = 0, u[3];
    // When the guided point is the road sensor's own point, the deviation and lateral direction in
    // the car's road outputs serve directly. Otherwise the route is evaluated at the point Pos_x
    // along the body's x axis.
    if (car.SlotCar.Pos_x != car.RoadSensor.Offset) {
        tRoadRouteEvalIn in{};
        in.s = Car.Road.sRoad;
        // Addresses x, y and z of the input as one array, which relies on the three being adjacent
        // doubles in that order. Column 0 of Tr2Fr0 is the body's x axis in Fr0.
        for (int k = 0; k < 3; k++)
            (&in.x)[k] = car.Fr1.t_0[k] + car.SlotCar.Pos_x * car.Fr1.Tr2Fr0[k][0];
        tRoadRouteEvalResult r;
        if (RoadRouteEval(car.SlotCar.Eval, nullptr, 1, &in, &r) == 0) {
            car.SlotCar.t = r.st[1];
            copy3(car.SlotCar.Lat, r.lateral);
        }
        e = car.SlotCar.t;
        copy3(u, car.SlotCar.Lat);
    } else {
        e = Car.Road.Route.DevDist;
        for (int k = 0; k < 3; k++)
            u[k] = Car.Road.Route.Tr2Fr0[k][1];
    }
    const double D = Car.SlotCar.Deviation;
    if (D < std::fabs(e)) {
        car.SlotCar.State = 1;
        // Only the excess over the allowed band is taken back, with the sign of the deviation: D =
        // 0.5 gives 0.3 for e = 0.8 and -0.3 for e = -0.8. The body's position is shifted to the
        // band's edge, its velocity stays as integrated.
        const double back = e >= 0 ? e - D : e + D;
        for (int k = 0; k < 3; k++)
            car.Fr1.t_0[k] -= u[k] * back;
    } else {
        car.SlotCar.State = 0;
    }
}

// Each rate is advanced first and the new rate then moves its coordinate, which is what makes the
// scheme semi-implicit. With a = 10, h = 0.001 and a start from rest, v becomes 0.01 and the
// position 0.00001. Swapping the two lines of a pair would make it explicit Euler, which is less
// stable for stiff springs.
void integrate(double h, unsigned state)
{
    tBdyFrame &F = car.Fr1;
    if (state < SCState_Simulate)
        return;
    if (state == SCState_Simulate) {
        if (VehicleModelId == 1) {
            auto &f = car.Flex;
            f.rvx += f.rax * h;
            f.rvy += f.ray * h;
            f.rx += f.rvx * h;
            f.ry += f.rvy * h;
        }
        for (int i = car.EMB_First; i < 3; i++) {
            tEMB &e = *car.pEMB[i];
            if (!e.InUse)
                continue;
            for (int k = 0; k < 3; k++) {
                e.v[k] += e.a[k] * h;
                e.t[k] += e.v[k] * h;
            }
            e.rvx += e.rax * h;
            e.rvy += e.ray * h;
            e.rx += e.rvx * h;
            e.ry += e.rvy * h;
        }
        // Mode 0 moves the body freely. Mode 2 integrates only the velocity along the x axis of
        // FrX and leaves the position alone. In other modes the translation is not integrated at
        // all.
        if (Car.StandbyMode == 0) {
            for (int k = 0; k < 3; k++) {
                F.v_0[k] += F.a_0[k] * h;
                F.t_0[k] += F.v_0[k] * h;
            }
            // Has to follow the translation, since it corrects the position just reached.
            slotCar();
        } else if (Car.StandbyMode == 2) {
            const double n[3] = {car.FrX.Tr2Fr0[0][0], car.FrX.Tr2Fr0[1][0], car.FrX.Tr2Fr0[2][0]};
            const double along = dot(n, F.a_0) * h;
            for (int k = 0; k < 3; k++)
                F.v_0[k] += n[k] * along;
        }
    } else {
        // In the states after simulation only the height of the body still moves; the horizontal
        // position and velocity are held.
        F.v_0[2] += F.a_0[2] * h;
        F.t_0[2] += F.v_0[2] * h;
    }
    for (int k = 0; k < 3; k++)
        F.rv_zyx[k] += F.ra_zyx[k] * h;
    if (Car.StandbyMode == 0) {
        for (int k = 0; k < 3; k++)
            F.r_zyx[k] += F.rv_zyx[k] * h;
    } else {
        // Outside mode 0 the angles are held and the roll and pitch rates are set back to zero,
        // while the yaw rate goes on being integrated.
        F.rv_zyx[0] = F.rv_zyx[1] = 0;
    }
    // Wheel travel is integrated in all standby modes, so the suspensions keep working while the
    // body is held.
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = car.pSuspMod[i];
        m->q0p += m->q0pp * h;
        m->q0 += m->q0p * h;
    }
}

// Why this step's body equations cannot be integrated, written into why; false when they can. At a
// pitch of 90 degrees the rates of roll and yaw turn about one axis and the yaw row's pivot vanishes
// to rounding: the accelerations are then garbage even where they are finite.
bool bodyStepFails(char *why, size_t size)
{
    // cos^2 below the rounding of the pivot; below 1.5 rad the cosine is above 0.07, so the cosine
    // is taken only near the singular pitch.
    const double pitch = car.Fr1.r_zyx[1];
    // The limit applies to the cosine; its square, about 2.2e-16, is the relative rounding of a
    // double. This test comes first because the accelerations may still look finite here.
    if (std::fabs(pitch) >= 1.5 && std::fabs(std::cos(pitch)) < 1.5e-8) {
        snprintf(why, size, "the pitch angle is %.6g deg, where the body's angles are singular",
                 car.Fr1.r_zyx[1] * RadToDeg);
        return true;
    }
    const char axis[3] = {'x', 'y', 'z'};
    for (int k = 0; k < 3; k++) {
        const struct {
            const char *name;
            double value;
        } acc[2] = {{"car.Fr1.a_0", car.Fr1.a_0[k]}, {"car.Fr1.ra_zyx", car.Fr1.ra_zyx[k]}};
        for (const auto &a : acc)
            if (!std::isfinite(a.value)) {
                snprintf(why, size, "%s.%c is not finite", a.name, axis[k]);
                return true;
            }
    }
    if (VehicleModelId == 1)
        for (const auto &a : {std::pair{"Car.Fr1B.rax", car.Flex.rax}, std::pair{"Car.Fr1B.ray", car.Flex.ray}})
            if (!std::isfinite(a.second)) {
                snprintf(why, size, "%s is not finite", a.first);
                return true;
            }
    // The order is that of the wheel index, and the table bounds wheelCount() at eight.
    static const char *const wheel[8] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    for (int i = 0; i < wheelCount(); i++)
        if (!std::isfinite(car.pSuspMod[i]->q0pp)) {
            snprintf(why, size, "Car.C%s.q0pp is not finite", wheel[i]);
            return true;
        }
    static const char *const body[3] = {"Cab", "Plf", "Eng"};
    for (int i = car.EMB_First; i < 3; i++) {
        const tEMB &e = *car.pEMB[i];
        const double acc[5] = {e.a[0], e.a[1], e.a[2], e.rax, e.ray};
        for (int k = 0; e.InUse && k < 5; k++)
            if (!std::isfinite(acc[k])) {
                snprintf(why, size, "an acceleration of the mounted body '%s' is not finite", body[i]);
                return true;
            }
    }
    return false;
}

// A step that cannot be integrated leaves the state as it was, without accelerations.
void dropAccelerations()
{
    // Velocities and positions are left untouched. The frames' accelerations are cleared along
    // with the equations' own because car_Signals_Dyn_Calc, which runs next, derives the sensors
    // from them.
    for (double *v : {car.Fr1.a_0, car.Fr1.ra_zyx, car.Fr1.alpha_0, car.Fr1B.a_0, car.Fr1B.alpha_0})
        v[0] = v[1] = v[2] = 0;
    car.Flex.rax = car.Flex.ray = 0;
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = car.pSuspMod[i];
        m->q0pp = 0;
        for (double *v : {m->a_0, m->alpha_0})
            v[0] = v[1] = v[2] = 0;
    }
    // Goes over all entries, in use or not, and dereferences them unchecked, so pEMB must hold
    // valid pointers throughout.
    for (tEMB *e : car.pEMB) {
        for (double *v : {e->a, e->Fr.a_0, e->Fr.alpha_0})
            v[0] = v[1] = v[2] = 0;
        e->rax = e->ray = 0;
    }
}

// Limits each component by itself, so the direction may change: (3, 0.5, 0) with limit 1 becomes
// (1, 0.5, 0). The limit must not be negative, and a NaN passes through since both comparisons
// fail.
void clampVec(double v[3], double lim)
{
    for (int k = 0; k < 3; k++)
        v[k] = v[k] < -lim ? -lim : v[k] > lim ? lim : v[k];
}

// Stops the wheel without moving it: the travel q0 is kept, so the suspension stays in its
// equilibrium position.
void clearWheelMotion(tSuspMod *m)
{
    for (double *v : {m->v_0, m->a_0, m->omega_0, m->alpha_0, m->v_2, m->omega_2})
        v[0] = v[1] = v[2] = 0;
    m->q0p = m->q0pp = m->q1p = m->q1pp = m->q2p = m->q2pp = 0;
    memset(&m->TireCP.Tire, 0, sizeof m->TireCP.Tire);
    memset(&m->TwinTireCP.Tire, 0, sizeof m->TwinTireCP.Tire);
}

void screenLine(unsigned state)
{
    if (state != SCState_Simulate || SimCore.LogVerbose <= 0)
        return;
    // Counts calls down and reloads after a line is printed: with 100 cycles, one line appears per
    // 100 calls.
    if (--car.ScreenCount > 0)
        return;
    car.ScreenCount = SimCore_LogScreenCycles();
    // The factor is 60 / (2 pi), from rad/s to rpm: 100 rad/s print as 954.93.
    Log("t=%.3f  v=%5.2f  ay=%5.2f %7.2frpm G%d g%4.3f b%4.3f c%4.3f\n", SimCore.Time, Car.Con.v_1[0], Car.Con.a_1[1],
        Vehicle.Engine_rotv * 9.549296586, Vehicle.GearNo, VehicleControl.Gas, VehicleControl.Brake,
        VehicleControl.Clutch);
    if (SimCore.LogVerbose > 2)
        Car_Print(nullptr);
}

void limits()
{
    if (Car.SimPhase != SP_Sim)
        return;
    // A damper too stiff for the car's cycle can throw the body over within a cycle or two: it is
    // named with the angle, before any axle's watch could see it.
    char blame[1024];
    // The buffer goes in as a pointer and is read only inside LogErrF, after all arguments are
    // evaluated, so their order does not matter. It is printed in either case, so blameDamper must
    // leave a terminated string even when it returns false.
    if (std::fabs(Car.Roll) > car.Limit_Roll)
        LogErrF(EC_Sim, "Roll angle too high (%5.2f deg)%s%s", Car.Roll * RadToDeg,
                vq::mbaxle::blameDamper(blame, sizeof blame) ? ": " : "", blame);
    if (std::fabs(Car.Pitch) > car.Limit_Pitch)
        LogErrF(EC_Sim, "Pitch angle too high (%5.2f deg)%s%s", Car.Pitch * RadToDeg,
                vq::mbaxle::blameDamper(blame, sizeof blame) ? ": " : "", blame);
    for (int i = 0; i < wheelCount(); i++) {
        if (std::fabs(Car.Whl[i].v) > 1000)
            LogErrF(EC_Sim, "Wheelspeed too high of tire %d: %+8.3f", i, Car.Whl[i].v * 3.6);
        // The twin records start at wheel 2, hence the index i - 2. hasTwin must therefore be
        // false for the first two wheels.
        if (hasTwin(i) && std::fabs(Car.TwinWhl[i - 2].v) > 1000)
            LogErrF(EC_Sim, "Wheelspeed too high of twintire %d: %+8.3f", i, Car.TwinWhl[i - 2].v * 3.6);
    }
}

void idleLimiter()
{
    const double V = car.Idle.Limit_BodyVel, A = car.Idle.Limit_BodyAcc;
    clampVec(Car.Con.v_1, V);
    clampVec(Car.Con.a_1, A);
    clampVec(Car.Gen.v_1, V);
    clampVec(Car.Gen.a_1, A);
    for (tBdyFrame *f : {&car.Fr1, &car.Fr1B}) {
        f->g_1[0] = f->g_1[1] = 0;
        f->g_1[2] = -Gravity;
    }
    // The inputs in Car are cleared together with the sums in car; otherwise the next
    // virtualForces would bring the old demands back.
    for (double *v : {car.VirtualFrc_1, car.VirtualTrq_1, car.VirtualBFrc_1, car.VirtualBTrq_1, Car.Virtual.Frc_1,
                      Car.Virtual.Frc_0, Car.Virtual.Trq_1, Car.Virtual.Trq_0, Car.VirtualB.Frc_1, Car.VirtualB.Frc_0,
                      Car.VirtualB.Trq_1, Car.VirtualB.Trq_0})
        v[0] = v[1] = v[2] = 0;
    car.Flex.rvx = car.Flex.rvy = car.Flex.rax = car.Flex.ray = 0;
    for (int i = 0; i < wheelCount(); i++)
        clearWheelMotion(car.pSuspMod[i]);
}

// Outputs only: in the phases before a vehicle exists and while idling.
bool outputsOnly(unsigned phase)
{
    return phase == SP_Unknown || phase == SP_Init || phase == SP_Idle || phase > SP_Idle;
}

// A car whose creation failed part-way steps nothing but its outputs: its parts may be missing.
bool modelReady()
{
    return car.Ready && Vhcl_MV_Kin_Calc != nullptr && Vhcl_MV_Dyn_Calc != nullptr;
}

} // namespace


extern "C" {

void car_Signals_Kin_Calc(void)
{
    tBdyFrame &F = car.Fr1;
    // For a rotation matrix the transpose is the inverse, so TrOwner turns vectors from Fr0 into
    // the body's axes.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            F.TrOwner[i][j] = F.Tr2Fr0[j][i];
    mulMtV(F.Tr2Fr0, F.v_0, F.v_1);
    mulMtV(F.Tr2Fr0, F.omega_0, F.omega_1);
    const double g0[3] = {0, 0, -Gravity};
    mulMtV(F.Tr2Fr0, g0, F.g_1);
    tBdyFrame &B = car.Fr1B;
    if (VehicleModelId == 1) {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                B.TrOwner[i][j] = B.Tr2Fr0[j][i];
        mulMtV(B.Tr2Fr0, B.v_0, B.v_1);
        mulMtV(B.Tr2Fr0, B.omega_0, B.omega_1);
        mulMtV(B.Tr2Fr0, g0, B.g_1);
    } else {
        // A one-part body has no motion of its own in Fr1B, which mirrors Fr1 so that readers of
        // the rear part need no case of their own.
        copy3(B.t_0, F.t_0);
        copy3(B.v_0, F.v_0);
        copy3(B.omega_0, F.omega_0);
        copy3(B.r_zyx, F.r_zyx);
        copy3(B.rv_zyx, F.rv_zyx);
        memcpy(B.TrOwner, F.TrOwner, sizeof B.TrOwner);
        copy3(B.v_1, F.v_1);
        copy3(B.omega_1, F.omega_1);
        copy3(B.g_1, F.g_1);
    }
    for (int i = car.EMB_First; i < 3; i++) {
        tEMB &e = *car.pEMB[i];
        if (!e.InUse)
            continue;
        mulMtV(e.Fr.Tr2Fr0, e.Fr.v_0, e.Fr.v_1);
        mulMtV(e.Fr.Tr2Fr0, e.Fr.omega_0, e.Fr.omega_1);
        mulMtV(e.Fr.Tr2Fr0, g0, e.Fr.g_1);
    }
    for (int i = 0; i < wheelCount(); i++)
        SuspMod_Signals_Kin_Calc(car.pSuspMod[i]);
}

void car_Signals_Dyn_Calc(void)
{
    if (VehicleModelId != 1) {
        copy3(car.Fr1B.a_0, car.Fr1.a_0);
        copy3(car.Fr1B.ra_zyx, car.Fr1.ra_zyx);
        copy3(car.Fr1B.alpha_0, car.Fr1.alpha_0);
    }
    car_calc_Body1Bodies();
    if (car.OffCycle) {
        // The start work must not read the loop's clock, which the frames' per-cycle derivation does.
        BdyFrame_Derive(&car.Fr1);
        BdyFrame_Derive(&car.Fr1B);
    } else {
        // A jack's sensor derived the frames before the dynamics, from the last step's
        // accelerations: the body's points take this step's.
        car.Fr1.CycleNo = car.Fr1B.CycleNo = -1;
    }
    BdySensor_CalcSpX(&car.PoI);
    BdySensor_CalcSpX(&car.Hitch);
    // Each sensor is moved to the current position of its body before it is evaluated, so its
    // velocity and acceleration belong to that point in this step.
    const struct {
        tBdySensor *s;
        const tBdy *b;
    } com[4] = {{&car.A.ConSensor, &car.A.ConBody1},
                {&car.B.ConSensor, &car.B.ConBody1},
                {&car.ConSensor, &car.ConBody1},
                {&car.GenSensor, &car.GenBody1}};
    for (const auto &c : com) {
        copy3(c.s->pos, c.b->pos);
        copy3(c.s->pos_Fr, c.b->pos);
        // The rear part's sensor serves only its angles against FrX, which the one-part body has not.
        if (c.s != &car.B.ConSensor || VehicleModelId == 1)
            BdySensor_CalcSpX(c.s);
    }
}

int car_Aero_Calc(double dt)
{
    tAero &a = car.Aero;
    if (Car.SimPhase >= SP_Init && Car.SimPhase <= SP_PrepModel) {
        Aero_Reset(&a);
        return 0;
    }
    copy3(a.Wind_in, Vehicle.Wind_v);
    copy3(a.Vel_0, car.A.ConSensor.Vel_0);
    memcpy(a.Tr, car.Fr1.Tr2Fr0, sizeof a.Tr);
    double m0[3];
    mulMV(car.Fr1.Tr2Fr0, a.Marker_1, m0);
    // The marker is fixed in the body, so its position is the frame's origin plus the marker
    // turned into Fr0.
    for (int k = 0; k < 3; k++)
        a.Pos_0[k] = car.Fr1.t_0[k] + m0[k];
    const int rc = Aero_Calc(&a, dt);
    if (PowerCalcOn) {
        // The air speed relative to the vehicle, in the body's axes.
        const double *F = a.IF.Frc_1, *T = a.IF.Trq_1, *w = car.A.ConSensor.Omega_0, *vres = a.IF.ApproachVel_1;
        // p writes three consecutive entries from PwrD_Aero_Drag on, one for each axis. The
        // enumeration must keep the two following entries directly behind it.
        double *p = &PowerDelta[PwrD_Aero_Drag];
        p[0] = F[0] * vres[0];
        p[1] = F[1] * vres[1];
        p[2] = F[2] * vres[2];
        PowerDelta[PwrD_Aero_Roll] = T[0] * w[0];
        PowerDelta[PwrD_Aero_Pitch] = T[1] * w[1];
        PowerDelta[PwrD_Aero_Yaw] = T[2] * w[2];
        PowerDelta[PwrD_Aero_Total] =
            p[0] + p[1] + p[2] + PowerDelta[PwrD_Aero_Roll] + PowerDelta[PwrD_Aero_Pitch] + PowerDelta[PwrD_Aero_Yaw];
    }
    return rc;
}

// Returns -1 when the steering, the suspension kinematics or the body equations fail, yet still
// finishes the step and its outputs. The joint start of car and trailers calls it with dt = 0 as a
// plain evaluation: it sets the coordinates, calls this and reads the accelerations as residuals.
int Car_Calc(double dt)
{
    int rc = 0;
    car.dt = dt;
    // The start work evaluates the car from its own thread while the loop switches the core's
    // state: read once, as the loop writes it. The start work derives the frames itself and reads
    // no loop clock; the first cycle of the simulation ends that.
    const unsigned state = __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
    if (state == SCState_Simulate)
        car.OffCycle = 0;
    car.Simulating = state == SCState_Simulate;
    if (!car.OffCycle)
        car.Fr1.CycleNo = car.Fr1B.CycleNo = -1; // derived again in this cycle
    // The idle states of the core force the matching phase; in other states -1 leaves the phase as
    // it was set. This has to come before the phase is read below.
    const int fromState = state == SCState_EndIdleGet   ? SP_EndIdleGet
                          : state == SCState_EndIdleSet ? SP_EndIdleSet
                          : state == SCState_Idle       ? SP_Idle
                                                        : -1;
    if (fromState >= 0)
        car_SimPhase_Set(fromState);
    if (Steering_Calc(dt) < 0)
        rc = -1;
    car_Steering2car();
    car_PowerTrain2car();
    const unsigned phase = Car.SimPhase;
    if (outputsOnly(phase) || !modelReady()) {
        Car_UpdateOutputs();
        return rc;
    }
    if (phase == SP_End || phase == SP_EndIdleGet) {
        idleLimiter();
        Vehicle_GetIdle_Calc(&car.Fr1, &car.Idle, dt);
        car_Signals_Kin_Calc();
        car_Signals_Dyn_Calc();
        for (int i = 0; i < wheelCount(); i++) {
            tSuspMod *m = car.pSuspMod[i];
            // The wheels take the velocity of the car's sensor, which car_Signals_Dyn_Calc has
            // just evaluated. Placed before that call, the lines would copy old values.
            copy3(m->v_0, car.ConSensor.Vel_0);
            copy3(m->a_0, car.ConSensor.Acc_0);
            copy3(m->omega_0, car.Fr1.omega_0);
            m->TireCP.Trq_T2W = m->TwinTireCP.Trq_T2W = 0;
            m->TireCP.Trq_T2W_drotv = m->TwinTireCP.Trq_T2W_drotv = 0;
        }
        Car_UpdateOutputs();
        car_PowerTrain2car();
        return rc;
    }
    if (phase == SP_EndIdleSet) {
        idleLimiter();
        tBdyFrame &F = car.Fr1;
        // The body's motion is zeroed before the signals are derived, so what is computed from it,
        // such as the axis-turned velocities, comes out as zero too.
        for (double *v : {F.v_0, F.a_0, F.rv_zyx, F.ra_zyx, F.omega_0, F.alpha_0, F.v_1, F.a_1, F.omega_1, F.alpha_1})
            v[0] = v[1] = v[2] = 0;
        memset(F.AccTrf_0, 0, sizeof F.AccTrf_0);
        memset(F.AccTrf_1, 0, sizeof F.AccTrf_1);
        F.g_1[0] = F.g_1[1] = 0;
        F.g_1[2] = -Gravity;
        car.Flex.rvx = car.Flex.rvy = car.Flex.rax = car.Flex.ray = 0;
        for (tEMB *e : car.pEMB) {
            for (double *v : {e->v, e->a})
                v[0] = v[1] = v[2] = 0;
            e->rvx = e->rvy = e->rax = e->ray = 0;
        }
        car_Signals_Kin_Calc();
        car_Signals_Dyn_Calc();
        for (int i = 0; i < wheelCount(); i++) {
            tSuspMod *m = car.pSuspMod[i];
            clearWheelMotion(m);
            // A wheel without a twin may have a null entry here, so the tires are checked one by
            // one.
            for (tTire *t : {car.pTire[i], car.pTwinTire[i]})
                if (t != nullptr)
                    t->IF.Rim_rotv = 0;
            for (double *v : {m->Frc2C_1, m->Frc2C_2, m->Trq2C_1, m->Trq2C_2})
                v[0] = v[1] = v[2] = 0;
            m->GenFrc[0] = m->GenFrc[1] = m->GenFrc[2] = 0;
        }
        Car_UpdateOutputs();
        return rc;
    }

    if (Car_Susp_KnC_Calc(dt) < 0)
        rc = -1;
    if (car.UserPreFunc != nullptr) {
        // Layout is velocity, position, angles and angle rates, three values each, so rec[7] is
        // the pitch angle. The hook may change any of them; the write-back comes before the body
        // kinematics, which then use the changed state.
        double rec[12];
        tBdyFrame &F = car.Fr1;
        for (int k = 0; k < 3; k++) {
            rec[k] = F.v_0[k];
            rec[3 + k] = F.t_0[k];
            rec[6 + k] = F.r_zyx[k];
            rec[9 + k] = F.rv_zyx[k];
        }
        car.UserPreFunc(rec);
        for (int k = 0; k < 3; k++) {
            F.v_0[k] = rec[k];
            F.t_0[k] = rec[3 + k];
            F.r_zyx[k] = rec[6 + k];
            F.rv_zyx[k] = rec[9 + k];
        }
    }
    Vhcl_MV_Kin_Calc();
    car_Signals_Kin_Calc();
    // Loads are gathered in steps that build on each other: the tires' first half and the external
    // forces' first half, then aerodynamics, then the second halves. Everything that acts on the
    // body must be in place before Vhcl_MV_Dyn_Calc solves for the accelerations.
    stepTires(Tire_CalcPre, dt);
    Car_SuspExtFrcs_CalcPre();
    car_Aero_Calc(dt);
    Car_SuspExtFrcs_CalcPost(dt);
    Car_Susp_FrcEl_Calc(dt);
    if (VehicleModelId == 1)
        flexJoint();
    car_EMB_Calc();
    // The jacks act only in the simulation phase, so the equilibrium found at the start does not
    // contain them.
    if (phase == SP_Sim)
        jacks(dt);
    virtualForces();
    stepTiresPost(dt);
    Car_Susp_GenFrcs_Calc(dt);
    car_Trailer2car();
    car_Loads2car();
    Vhcl_MV_Dyn_Calc();
    if (car.UserPostFunc != nullptr) {
        // Translational accelerations first, then the angular ones. The changed values are written
        // back before the check below, so a non-finite result of the hook is caught as well.
        double rec[6];
        tBdyFrame &F = car.Fr1;
        for (int k = 0; k < 3; k++) {
            rec[k] = F.a_0[k];
            rec[3 + k] = F.ra_zyx[k];
        }
        car.UserPostFunc(rec);
        for (int k = 0; k < 3; k++) {
            F.a_0[k] = rec[k];
            F.ra_zyx[k] = rec[3 + k];
        }
    }
    char why[160];
    const bool failed = bodyStepFails(why, sizeof why);
    if (failed) {
        // The message appears only for the first failing step; later ones still drop their
        // accelerations and return -1.
        if (!car.BodyFailed)
            LogErrF(EC_Sim, "Vehicle: the body equations of '%s' cannot be integrated at t = %.3f s: %s",
                    bodyVariantName(), SimCore.Time, why);
        car.BodyFailed = 1;
        dropAccelerations();
        rc = -1;
    }
    // Runs before the integration, so the sensors combine position, velocity and acceleration of
    // the same instant. After a failure it works on the zeroed accelerations.
    car_Signals_Dyn_Calc();
    if (!failed)
        integrate(dt, state);
    Car_UpdateOutputs();
    screenLine(state);
    limits();
    return rc;
}

} // extern "C"
