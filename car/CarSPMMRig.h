// CarSPMMRig.h — what the rig's frame, tests and quantities share: the frame's settings, the
// recorded states and result quantities, the output rows, the fits and the six tests.
#pragma once

#include "CarSPMM.h"
#include "CarSPMMPriv.h"
#include "CarSPMMRecords.h"
#include "PathUtils.h"

#include <cstdio>
#include <string>

struct tInfos;

namespace vq::spmm {

// The frame's settings and state, rebuilt at every entry.
struct Frame {
    unsigned SCState = 0; // the core's state at entry: a change ends the tests
    int Verbose = 0;
    int nCycWait = 3000;    // settling steps
    double qRackLim = 1e-6; // m
    double fac_Rack2Zero = 2.0;
    int UpdateRate = 200;       // rig steps per written row
    double iSteer2q = 0;        // m/rad, left rack travel per wheel angle
    double TireDamping[4] = {}; // N s/m
    double rz_mean = 0;         // rad
    tPathOut ResOut{};          // the results file, written beside its place and renamed at the end
    FILE *ResFile = nullptr;    // ResOut.fp while open
    std::string ResPath;
    int nError = 0; // the log's error count at entry
};
extern Frame frame;

constexpr const char *posstr[4] = {"lf", "rf", "lr", "rr"};
constexpr const char *SuspStr[2] = {"f", "r"};
constexpr const char *PosStr[4] = {"FL", "FR", "RL", "RR"};

// Steps per row from "SPMM.UpdateRate" (rows per second of rig time).
int updateRateSteps(long rowsPerSecond);

// The rig's wheels: at most the first four.
int rigWheels();

void GetState(tSPMMState *rec);
void Reset2Staruh();
void SPMM_General_CalcQuants();
void SPMM_KinRollCenter_CalcQuants();
void SPMM_DeclQuants();
void OutQuant_Additional();
void SPMM_OutQuant_PutVec(bool ok);
// The verbose trace of the rig state.
void LogStates(const char *label, double t);

// Least-squares line y = intercept + slope x over the samples with lo <= x <= hi (lo = hi = 0: the
// middle quarter of the x range); 0, or -1 without a sample or a spread in x (both results 0).
int GetGradient(int n, const double *x, const double *y, double lo, double hi, double *intercept, double *slope);

// Vertical tire force of a wheel and an axle's load (with the tire's radial damping).
// Writes to the results file while it is open.
void res(const char *format, ...) __attribute__((format(printf, 1, 2)));

double wheelFz(int wheel);
double axleLoad(int axle);

// True when the core's state changed since entry or a stop was asked for.
bool stopRequested();
// True once an error was logged since entry.
bool errorLogged();

// The tests: 0 done or switched off, 1 stopped, -1 failed.
int SPMM_VertMotion(tInfos *inf);
int SPMM_RollMotion(tInfos *inf);
int SPMM_SteerMotion(tInfos *inf);
int SPMM_LatComp(tInfos *inf);
int SPMM_AlignComp(tInfos *inf);
int SPMM_LongComp(tInfos *inf);

} // namespace vq::spmm
