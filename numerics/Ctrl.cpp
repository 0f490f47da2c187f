// Ctrl.cpp — the PID controller: initialisation from seven parameters, the per-cycle step with its
// tolerance band, taking over from another output source, reset and log.
#include "Ctrl.h"

#include <cmath>
#include <cstring>

namespace {

bool active(const tCtrl *c)
{
    return c && c->Kind == CtrlKind_PID;
}

} // namespace

extern "C" {

int Ctrl_Init(tCtrl *c, int kind, int nParam, const double *param)
{
    if (!c)
        return -1;
    // Zeroing first gives every rejected call a defined record. With a wrong nParam, Kind may
    // already be PID while k is 0, and Ctrl_Calc then returns 0.
    std::memset(c, 0, sizeof *c);
    c->Kind = kind;
    if (kind != CtrlKind_PID || nParam != 7 || !param)
        return -1;
    // A positive k keeps LimitLow / k and LimitHigh / k in the same order as the limits.
    c->k = std::fabs(param[0]);
    c->p = param[1];
    c->i = param[2];
    c->d = param[3];
    c->HalfTol = std::fabs(param[4]) * 0.5;
    c->LimitLow = param[5];
    c->LimitHigh = param[6];
    // The call still reports failure, but the replacement factor keeps later divisions by k
    // defined.
    if (c->k == 0) {
        c->k = 0.001;
        return -1;
    }
    return 0;
}

void Ctrl_SetTarget(tCtrl *c, double target)
{
    if (active(c))
        c->Target = c->RefTarget = target;
}

double Ctrl_Calc(tCtrl *c, double dt, double y)
{
    if (!c)
        return 0;
    // No error rate can be formed without a time step, so the last output is repeated and the
    // state stays untouched.
    if (dt == 0)
        return c->Out * c->k;
    // A record that never went through Ctrl_Init has no factor; its limits would be 0/0.
    if (c->k == 0)
        return 0;
    double e, r;
    bool hold;
    if (c->HalfTol > 0 && ((c->State > 0 && y > c->RefTarget) || (c->State < 0 && y < c->RefTarget))) {
        c->State = 0;
        e = 0;
        r = -c->Err / dt;
        hold = true;
    } else {
        e = c->Target - y;
        r = (e - c->Err) / dt;
        hold = c->State == 0;
    }
    // The sum is not scaled by dt, so the effect of gain i depends on the step size.
    double u, S = c->IntErr + e;
    if (hold) {
        // Leaving the band picks the edge to steer for. With Target and RefTarget 10 and HalfTol
        // 0.5, y = 8 gives e = 2, so Target becomes 9.5 and State +1; this step still repeats the
        // old output.
        if (e < -c->HalfTol) {
            c->Target = c->RefTarget + c->HalfTol;
            c->State = -1;
        } else if (e > c->HalfTol) {
            c->Target = c->RefTarget - c->HalfTol;
            c->State = +1;
        }
        u = c->Out;
    } else {
        u = c->p * e + c->d * r + c->i * S;
        // Matters for a zero band only; with a positive one the first branch has already caught
        // the crossing.
        if ((c->State < 0 && y < c->RefTarget) || (c->State > 0 && y > c->RefTarget))
            c->State = 0;
    }
    c->dErr = r;
    c->Err = e;
    c->IntErr = S;
    // The limits apply after k: k = 2 and LimitHigh = 10 cap the stored output at 5, and 10 is
    // returned.
    const double lo = c->LimitLow / c->k, hi = c->LimitHigh / c->k;
    c->Out = u < lo ? lo : (u > hi ? hi : u);
    return c->Out * c->k;
}

int Ctrl_FitOut(tCtrl *c, double a, double wanted)
{
    if (!active(c))
        return -1;
    double w = wanted < c->LimitLow ? c->LimitLow : (wanted < c->LimitHigh ? wanted : c->LimitHigh);
    if (c->k != 0)
        w /= c->k;
    if (c->i != 0)
        c->IntErr = (w - (a - c->Target) * (c->p + c->i)) / c->i;
    c->Out = w;
    c->State = c->Err > c->HalfTol ? -1 : (c->Err < -c->HalfTol ? +1 : 0);
    return 0;
}

void Ctrl_Reset(tCtrl *c)
{
    if (!active(c))
        return;
    c->State = 0;
    c->Out = c->IntErr = c->Err = c->dErr = 0;
}

void Ctrl_Log(const tCtrl *c, FILE *fp)
{
    if (!active(c) || !fp)
        return;
    fprintf(fp, "Ctrl: ControlPID, %p\n", static_cast<const void *>(c));
    fprintf(fp, "  target =\t%g\t+-%g\n", c->Target, c->HalfTol);
    fprintf(fp, "  limits =\t%g .. %g\n", c->LimitLow, c->LimitHigh);
    fprintf(fp, "  k =\t\t%g\n", c->k);
    fprintf(fp, "  pid =\t\t%g\t%g\t%g\n", c->p, c->i, c->d);
    fprintf(fp, "  out =\t\t%g\t%g\t%g\n", c->Out, c->Err, c->dErr);
}

// The record holds plain numbers and owns no memory.
void Ctrl_Delete(tCtrl *) {}

} // extern "C"
