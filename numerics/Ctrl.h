// Ctrl.h — a discrete PID controller with output factor, output limits and a tolerance band around
// the target, embedded by the steering, idle-speed, trailer and manoeuvre models in their own data.
// The caller reads the seven parameters (k, p, i, d, Tol, LimitLow, LimitHigh) from its own keys.
#pragma once
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { CtrlKind_PID = 1 };

typedef struct tCtrl {
    int Kind;        // 1: PID controller; any other value leaves the controller inactive
    double Target;   // active target: RefTarget, or the near band edge while the band is engaged
    double LimitLow; // output limits, after the factor k
    double LimitHigh;
    double HalfTol;   // half width of the tolerance band
    double Err;       // error of the last step
    double dErr;      // error rate of the last step
    double Out;       // stored output before the factor k
    double IntErr;    // sum of all errors
    double k;         // output factor
    double p, i, d;   // gains
    int State;        // band state: -1 came from above, 0 holding, +1 came from below
    double RefTarget; // the target as last set by the caller
} tCtrl;

int Ctrl_Init(tCtrl *c, int kind, int nParam, const double *param);
void Ctrl_SetTarget(tCtrl *c, double target);
double Ctrl_Calc(tCtrl *c, double dt, double actual);
int Ctrl_FitOut(tCtrl *c, double a, double wanted);
void Ctrl_Reset(tCtrl *c);
void Ctrl_Log(const tCtrl *c, FILE *fp);
void Ctrl_Delete(tCtrl *c);

#ifdef __cplusplus
}
#endif
