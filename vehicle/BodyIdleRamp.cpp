// BodyIdleRamp.cpp — idle deceleration: each body velocity (translation and rotation in body axes and
// the angle rates) follows a filtered deceleration ramp to exactly zero, and the velocities and
// accelerations in Fr0 follow from them.
#include "BodyIdleRamp.h"

#include "MathUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vec3.h"

#include <cmath>
#include <cstring>

namespace {

using vq::vec3::mulMV;

constexpr double kDeg2Rad = 0.017453292;

// Drops the sign and keeps the size between 0.1 and 1e38: -4 becomes 4, and 0 becomes 0.1, so no
// ramp gets a zero deceleration.
double clampParam(double v)
{
    return std::fmin(1e38, std::fmax(0.1, std::fabs(v)));
}

} // namespace

extern "C" {

void Vehicle_GetIdle_GetParam(tInfos *inf, tGetIdle *g)
{
    // Also resets Init, so the next Vehicle_GetIdle_Calc sets up its channels afresh.
    memset(g, 0, sizeof *g);
    g->BodyDecel = clampParam(iGetDblOpt(inf, "GetIdle.BodyDecel", 4));
    // Clamped before the conversion, so the lower bound of 0.1 is in degrees.
    g->RotVelDecel = clampParam(iGetDblOpt(inf, "GetIdle.RotVelDecel", 20)) * kDeg2Rad;
    g->Limit_BodyVel = clampParam(iGetDblOpt(inf, "GetIdle.Limit.BodyVel", 500)) * 0.2777777777777778;
    g->Limit_BodyAcc = clampParam(iGetDblOpt(inf, "GetIdle.Limit.BodyAcc", 100));
    g->Limit_RotVel = clampParam(iGetDblOpt(inf, "GetIdle.Limit.RotVel", 1000)) * kDeg2Rad;
    g->Limit_RotAcc = clampParam(iGetDblOpt(inf, "GetIdle.Limit.RotAcc", 10000)) * kDeg2Rad;
}

int Vehicle_GetIdle_Calc(tBdyFrame *f, tGetIdle *g, double dt)
{
    if (dt <= 0)
        dt = SimCore.DeltaT;
    if (dt <= 0)
        return 0;
    const double invDt = 1.0 / dt;
    double *value[9], *deriv[9];
    for (int i = 0; i < 3; i++) {
        value[i] = &f->v_1[i];
        deriv[i] = &f->a_1[i];
        value[3 + i] = &f->omega_1[i];
        deriv[3 + i] = &f->alpha_1[i];
        value[6 + i] = &f->rv_zyx[i];
        deriv[6 + i] = &f->ra_zyx[i];
    }
    // The target opposes the velocity found at the first step, and the rate starts from the
    // present acceleration, so the ramp begins without a jump.
    if (!g->Init) {
        for (int c = 0; c < 9; c++) {
            tGetIdleChannel &ch = g->Ch[c];
            const double decel = c < 3 ? g->BodyDecel : g->RotVelDecel;
            ch.Target = (*value[c] < 0 ? 1 : -1) * decel;
            ch.Rate = *deriv[c];
            ch.RateVel = 0;
            ch.Done = 0;
        }
        g->Init = 1;
    }
    const double filter = dt / (3.125e-5 + dt);
    int done = 1;
    for (int c = 0; c < 9; c++) {
        tGetIdleChannel &ch = g->Ch[c];
        double &x = *value[c];
        // A finished channel is held at zero, even if its velocity was written again in between.
        if (ch.Done) {
            x = 0;
            *deriv[c] = 0;
            continue;
        }
        const double x0 = x;
        // Fades the target out near rest, below 1 m/s or 0.1 rad/s: at 0.25 m/s a target of 4
        // counts as 1 m/s^2. The floor of 0.01 keeps the channel moving.
        const double w =
            c < 3 ? std::fmin(1.0, std::fmax(0.01, std::fabs(x))) : std::fmin(1.0, std::fmax(0.01, std::fabs(x) / 0.1));
        // Uses RateVel from before its update; swapping the two lines changes the filter.
        const double rate = ch.Rate + dt * ch.RateVel;
        ch.RateVel += (w * ch.Target - ch.Rate - 0.063 * ch.RateVel) * filter;
        ch.Rate = rate;
        // The derivative is then taken from the actual change of x, so it also matches the step
        // that ends the ramp.
        ch.Done = m_GetZero2(&x, rate, dt);
        *deriv[c] = (x - x0) * invDt;
        done = done && ch.Done;
    }
    // Done last, so the Fr0 vectors match the velocities just stepped.
    mulMV(f->Tr2Fr0, f->v_1, f->v_0);
    mulMV(f->Tr2Fr0, f->a_1, f->a_0);
    mulMV(f->Tr2Fr0, f->omega_1, f->omega_0);
    mulMV(f->Tr2Fr0, f->alpha_1, f->alpha_0);
    return done;
}

} // extern "C"
