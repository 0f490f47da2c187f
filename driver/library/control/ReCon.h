// ReCon.h — the driver's mode logic (reaction control): from the host's requests, stops and the
// traffic ahead it decides the drive mode and the speed, acceleration and deceleration the
// longitudinal controller aims at, the overtaking of a slower vehicle ahead, and it starts and
// collects the course and speed-profile jobs.
// Its state is the driver record's ReCon block.
#pragma once

#include "DrvUtils.h"
#include "KVTDriver.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Drive modes handed to the longitudinal controller */
enum {
    DrvMode_Profile = 0,
    DrvMode_MaxSpeed = 1,
    DrvMode_Stop = 2,
    DrvMode_Backward = 3,
    DrvMode_AccelFwd = 4,
    DrvMode_AccelBwd = 5,
    DrvMode_StopAtStation = 6
};

/* What the mode logic reads of the longitudinal controller; the step fills it before each pass. */
typedef struct tDrvLongView {
    double Pedal;               /* combined pedal command: positive gas, negative brake */
    double axMax, axMin, ayMax; /* current limits (magnitudes) */
    double tPreview;            /* longitudinal preview time */
    double vTarget;             /* the controller's target speed */
    double ax;                  /* own longitudinal acceleration */
    int Standstill;             /* 0 moving, 1 or 2 standing */
    int ReadyToStart;           /* may start off after a stop */
    int StopState;              /* the controller holds the vehicle */
    int Shifting;               /* a gear change runs */
    int DrivDir;                /* +1 forward, -1 backward */
} tDrvLongView;

typedef struct tDrvReConIn {
    int Wait, SetGearNo, PassiveLong, PassiveLat;
    int DriveMode;
    double Speed, Accel, Decel, StopTime;
    int Trf_Consider, Trf_Overtake;
    tKVTDrvReConTarget FOL, OTR, ONC; /* distances from the front axle */
    int JunDir;
    double ADAS_LD_Coef, ADAS_LD_T;
} tDrvReConIn;

/* The memory of an overtaking (ReConOvertake.cpp). */
typedef struct tDrvOvertake {
    double t0;     /* time the present state began */
    double A;      /* lane offset of the pass, m */
    double aLat;   /* lateral acceleration of the moves */
    double T;      /* duration of a move */
    double tau, L; /* time and distance the pass needs */
    double G, F;   /* gap kept to the target, free distance to it */
    double yPrev;  /* lateral offset of the last accepted call */
    double sigma;  /* speed offset of the pass */
    double sOnc;   /* station up to which an oncoming vehicle counts as seen */
} tDrvOvertake;

typedef struct tDrvReCon {
    int DriveMode;   /* DrvMode_*, for the longitudinal controller */
    double Speed;    /* target speed, m/s */
    double Accel;    /* target acceleration, m/s^2 (signed in modes 4 and 5) */
    double Decel;    /* deceleration handed on (smoothed), m/s^2 */
    double DecelRaw; /* deceleration before smoothing */
    int DecelCmd;    /* the mode logic commands the deceleration this step */
    int Wait;
    int SavedDriveMode;
    double SavedSpeed;
    int SavedControlMode;
    int Task, StopTask, TaskLat;
    int FollowState;
    double StopStationMem; /* stop station of the last call */
    double StopDistLast;   /* stop distance of the last accepted call */
    double DistStop;       /* distance to the stop, or gap margin behind a vehicle ahead */
    double BrakeDist, RemainDist;
    double FollowRemain; /* distance left before braking behind the vehicle ahead must begin */
    int JunTaken, CharTaken;
    double LatOffset, SpeedOffset; /* overtaking outputs: course offset, speed offset */
    tDrvOvertake Ovt;
    int PrevDriveMode; /* drive mode the last pass handed on */

    /* Following */
    double SPrev;   /* speed of the vehicle ahead in the last accepted step */
    double aTarget; /* its filtered acceleration */
    double PSmooth; /* smoothed predicted speed */
    double GapChange;
    double MarginRatioRate, MarginRatioPrev;
    double VRemembered; /* following speed of the previous step */
    double BlendStart, tBlendStart, BlendOut;
    double RateFilterOut;
    tDrvTP fA, fP, fGap, fRatioRate, fRate, fDecel;

    tDrvReConIn In; /* accepted-only copies of the host's requests */
    tDrvLongView Long;
} tDrvReCon;

/* One pass of the mode logic (full driver, no learning). */
void KVTDrv_ReCon(struct tKVTDrv *drv);
/* The overtaking step of a pass: Task_lat, the course's lateral offset and the speed offset. */
void KVTDrv_Overtake(struct tKVTDrv *drv);
/* The minimal gap to the vehicle ahead at the present speeds (half the time gap while an
   overtaking moves out behind it). */
double KVTDrv_FollowGapMin(const struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
