// Fric.cpp — the stick-slip friction element of the trailer's friction hitch and overrun brake.
#include "Fric.h"

#include <cmath>
#include <cstdlib>

extern "C" {

tFric *FricNew(double muSlide, double muStick, double gain)
{
    auto *f = static_cast<tFric *>(calloc(1, sizeof(tFric)));
    if (f == nullptr)
        return nullptr;
    f->muSlide = muSlide;
    f->muStick = muStick;
    f->muSum = muSlide + muStick;
    f->Gain = gain;
    return f;
}

void FricDelete(tFric *fric)
{
    free(fric);
}

double FricEval(tFric *f, int newStep, double t, double x, double v, double a, double Fn)
{
    if (newStep) {
        if (t > f->tPrev) {
            f->tLast = f->tPrev;
            f->tElapsed = t - f->tPrev;
        }
        f->vPredPrev = f->vPred;
        f->FStickPrev = f->FStick;
    }
    f->tPrev = t;
    f->vPred = v + f->tElapsed * a;
    const double S = std::fmax(0.0, f->muSlide * Fn);
    const double H = std::fmax(0.0, f->muStick * Fn);
    if (f->Slip) {
        f->Frc = v < 0 ? -S : S;
        if (newStep && ((f->vPred > 0 && f->vPredPrev < 0) || (f->vPred < 0 && f->vPredPrev > 0))) {
            f->xStick = x;
            f->Slip = 0;
            f->FStick = f->FStickPrev = f->muSum * f->Frc;
        }
        return -f->Frc;
    }
    const double d = x - f->xStick;
    f->FStick = f->Gain * (std::fabs(f->vPred) * a + 10 * f->vPred + 10 * d + 10 * a * std::fabs(d)) + f->FStickPrev;
    const double F = f->muSum != 0 ? f->FStick / f->muSum : 0;
    const double limit = 1.01 * H;
    f->Frc = std::fabs(F) > limit ? std::copysign(limit, F) : F;
    if (newStep && std::fabs(f->Frc) > H)
        f->Slip = 1;
    return -f->Frc;
}

} // extern "C"
