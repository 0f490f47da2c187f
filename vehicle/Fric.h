// Fric.h — a friction element that sticks or slides: while sticking a regularised holding force
// that grows with the motion since it stuck, limited by the sticking friction; beyond the limit it
// slides with the sliding friction, and it sticks again when the predicted velocity changes sign.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tFric {
    double tElapsed;              // time between the last two steps
    double FStick;                // holding force while sticking
    double tPrev;                 // time of the last call
    int Slip;                     // 0 sticking, 1 sliding
    double Frc;                   // friction force of the last call
    double vPred;                 // predicted velocity
    double tLast;                 // start time of the previous step
    double xStick;                // position where it last started sticking
    double vPredPrev, FStickPrev; // at the start of the current step
    double muSlide, muStick, muSum, Gain;
} tFric;

tFric *FricNew(double muSlide, double muStick, double gain); // null when memory runs out
void FricDelete(tFric *fric);
// One evaluation (newStep nonzero on the first call of an integration step); the force -Frc.
double FricEval(tFric *fric, int newStep, double t, double x, double v, double a, double Fn);

#ifdef __cplusplus
}
#endif
