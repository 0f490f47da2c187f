// KVTTireChar.h — one lookup of a tire's four characteristics (Fx, Fy, Mz, Mx over wheel load, slip
// and a third input): inputs held inside the data's range, a missing longitudinal or lateral
// characteristic filled in from the other one, the out-of-range messages (at most one per
// characteristic group and ten simulated seconds), and grids sampled from fitted surfaces.
#pragma once

#include "KVTTireData.h"

#ifdef __cplusplus
extern "C" {
#endif

// Out-of-range codes: 0 in range; -1/+1 wheel load, -2/+2 slip, -3/+3 third input below/above.
// Clamps (slip, third, load) into triple (load, slip, third) for characteristic k; sets codes[k].
void ITCheckInputTire(int k, const tITTireData *data, int codes[4], double triple[3], double slip, double third,
                      double load);
void ITCalcFSTire(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4], double *fx,
                  double dt, double longSlip, double slipAngle, double third, double load, double *fy, double *mz,
                  double *mx);
void ITCalcTpSTire(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4], double *fx,
                   double dt, double longSlip, double slipAngle, double third, double load, double *fy, double *mz,
                   double *mx);
void ITSendOoRErrorMessage(int k, const tITTireData *data, int tireNo, int codes[4], double timers[4],
                           const double triple[3], const char *text);
// Grids of n[0] loads, n[1] slips and n[2] third inputs from the fitted surfaces, their splines
// built; 0, or -1 when the data hold no fitted surface or a count or range cannot make a grid.
int ITMakeGridTire(tITTireData *data, const int n[3]);

#ifdef __cplusplus
}
#endif
