// McPhersonPriv.h — what the McPherson axle kind's creation and its step share: the kind's names,
// its solver state, the one multibody substep, the static solutions on the solver, and the maps.
#pragma once

#include "MBAxleRate.h"
#include "McPhersonEq.h"
#include "Susp.h"

#include <string>

namespace vq::mcpherson {

inline constexpr const char *ThisKind = "McPherson";

enum { CalcMode_Dyn = 0, CalcMode_Stat = 1, CalcMode_Map = 2 };

// The static solver's state of one axle: unknowns, workspace and counters. The continuation point
// lives in the record (refal_x0).
struct Solver {
    tSuspMBSModel *m = nullptr;
    tSuspKnCIF *L = nullptr, *R = nullptr;   // the records the residual functions step on
    double x[nDOF] = {};
    double res[nDOF] = {};
    double work[2 * nDOF * nDOF + 5 * nDOF] = {};
    int iwork[nDOF] = {};
    int nIteration = 0;
    int nIterationTot = 0;
};

Solver &solverOf(tSuspMBSModel *m);
// The explicit run's watch on growing accelerations.
vq::mbaxle::GrowthWatch &growthOf(tSuspMBSModel *m);

// One multibody substep: inputs from the records, kinematics, force elements, dynamics,
// integration; with output, the wheel pose and the element lengths into both records' Kin.
void McPherson_Calc_Step(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R, int output, double dt);
// Force elements from the kinematics just computed: lengths, directions, stabilizer lever.
void Calc_Length(tSuspMBSModel *m);

// The rest solution (the plungers' and bushings' rest offsets); 0, else the solver's result.
int solveRest(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R);
// The kinematic closure on the records from refal_x0; 0, or the solver's result. The solution's
// coordinates stay in the record.
int solveKin(tSuspMBSModel *m, tSuspKnCIF *L, tSuspKnCIF *R);
// All coordinates (and rates) through the pointer tables.
void setCoords(tSuspMBSModel *m, const double *q, bool rates);

// The steer-and-compression kinematics maps of both sides; 0, or -1 after the message.
int makeKinMaps(tSuspMBSModel *m);
// The compliance maps of direction i (0..4) for the loaded side; 0, or -1 after the message.
int McPherson_GetComX(tSuspMBSModel *m, int dir, int loadedSide);
// The stable oversampling rate of the explicit integrator, searched from the loaded rest
// (vq::mbaxle::searchStableRate); 0, or -1 after the message.
int searchOSRate(tSuspMBSModel *m);

// The animation message: design positions relative to each side's wheel and the wishbone bushings'
// frames, big-endian.
constexpr int kAnimMsgSize = 316;
void animMessage(const tSuspMBSModel *m, unsigned char out[kAnimMsgSize]);

} // namespace vq::mcpherson

extern "C" {
int McPherson_Calc(void *model, tSuspKnCIF *L, tSuspKnCIF *R, double dt);
}
