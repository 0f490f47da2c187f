// LongDynOpt.h — driving at the limit: the grip utilisation of a racing driver (how far the tyres'
// combined slip goes beyond the learned maximal slip, and the correction of the desired speed it
// gives), the identification of the speed-dependent limits while driving, the aero job that turns
// them into new limit curves, and the storing of the curves into the knowledge.
#pragma once

#include "DrvUtils.h"
#include "LongDyn.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

typedef struct tDrvLongOpt {
    /* Grip utilisation */
    double DirClass;             /* direction of the acceleration on the normalised g-g diagram:
                                      0 purely longitudinal, pi/2 purely lateral */
    int Steady;                  /* the controllers drive normally, no special manoeuvre */
    double tSpecial;             /* last time a controller ran a special manoeuvre */
    double UseMore, UseLess;     /* utilisation of the more and of the less used outer wheel */
    double UseLessLast;          /* the less used one's at the last accepted step */
    double UseRate, UseRateLast; /* its filtered rate of change, and at the last accepted step */
    double SlipLimit;            /* combined slip limit in the slip direction */
    double GripCorrRaw;          /* the correction before its filter */
    tDrvTP fUseRate, fGripCorr;
    double CourseAng; /* how far the course turns from the vehicle to the preview
                                      point, rad; stretches the longitudinal preview */

    /* Limit identification and the aero job */
    float vGrid[KVTDRV_LONG_NTABLE];          /* identification speed grid */
    int iRow, iRowPrev;                       /* row of the present speed and the one before; -1 none */
    int iRowMin, iRowMax;                     /* lowest and highest row visited; -1 none */
    double vReached;                          /* highest speed since the initialisation */
    double GainStep, GainBlend, GainDir;      /* race learning: correction step, blending rate,
                                              direction margin (rad) */
    tDrvTP fAx, fAy;                          /* accelerations of the race identification */
    struct tDrvSpline *GGExpAcc, *GGExpBrake; /* its own g-g exponents (the profile jobs rebuild
                                                   the profile's while they run) */
    int SubMode;                              /* vehicle-limit manoeuvre of the learning: 1 accelerating,
                                      2 braking, 3 cornering */
    double axMaxJob, axMinJob;                /* working maxima the aero job found, taken over with its curves */
    int ProfileJob;                           /* the speed-profile job after new curves was started here */
} tDrvLongOpt;

/* Set-up at the longitudinal controller's initialisation, over its working limit table. */
void KVTDrv_LongDynOptInit(struct tKVTDrv *drv);
/* One step of the grip utilisation (driving at or learning the maximal speed). */
void KVTDrv_LongDynOptimize(struct tKVTDrv *drv);

/* One identification step of the speed-dependent limits into the working table. */
void LearnAeroIdent(struct tKVTDrv *drv);
/* The aero job: new limit curves from the working table (into the learned set). */
void LearnAero(struct tKVTDrv *drv);
/* Stores a set of limit curves into the knowledge: kind 1 the learned, 2 the current ones. */
void KVTDrv_StoreSpAero(struct tKVTDrv *drv, int kind);

#ifdef __cplusplus
}

namespace drvlimits {
// Shaping of a column of the working table over its speeds v, before the aero job's spline: an
// acceleration column rising to its first maximum and falling after it, a deceleration column
// (negative values) that does not grow with speed.
void shapeAroundMaximum(float *col, const float *v, int n);
void makeNonIncreasing(float *col, const float *v, int n);
} // namespace drvlimits
#endif
