// KVTDriver.h — the driver model library KVTDriver as a host sees it: its identity, the host
// exchange record at the head of every driver, and the library-wide settings and thread services
// of its background jobs.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

extern const char KVTDrv_LibVersion[];

/* Host exchange record: the head of every driver record, so its address is the driver handle.
   "in" fields are written by the host before a step, "out" fields by the step. SI units. */
typedef struct tKVTDrvReConTarget {
    int    Targ_Dtct;          /* in: target detected */
    double dDist, dSpeed;      /* in: its distance and relative speed */
} tKVTDrvReConTarget;

typedef struct tKVTDrvDr {
    int LiteLat, LiteLong;     /* set by the library: 1 in a lite driver */
    int MultiStepPhase;        /* in */
    int Wait;                  /* in */
    int PassiveLong, PassiveLat; /* in */
    int AcceptedIn;            /* in: this call begins a new time step */
    int LongDynActive;         /* in */
    int ShiftByDriver;         /* in */
    int SetGearNo;             /* in */
    double t;                  /* in */
    double x, y;               /* in */
    double vx, vy, vz;         /* in */
    double ax, ay;             /* in */
    double Yaw, YawRate, YawAcc;                 /* in */
    double StWhlAng, StWhlAngVel, StWhlAngAcc;   /* in */
    double StWhlTrq;           /* in */
    double rotvEngine;         /* in */
    int    SelectorCtrlIn;     /* in */
    double GearNoAct;          /* in */
    double iDiff;              /* in */
    double LongSlip[4], SideSlip[4], FzC[4];     /* in: FL, FR, RL, RR */
    double Roll, RollRate, RollAcc;              /* in */
    double LaneOffset;         /* in */
    double SpeedOffset;        /* in */
    struct {
        int    DriveMode;      /* in */
        int    StopTask, Task, Task_lat;          /* out */
        double Speed, Accel, Decel;               /* in */
        double StopDist, StopTime;                /* in; -1: none */
        int    Trf_Consider, Trf_Overtake;        /* in */
        tKVTDrvReConTarget Trf_FOL, Trf_OTR, Trf_ONC; /* in */
        int    JunDir;                            /* in and out */
        double ADAS_LD_Coef, ADAS_LD_T;           /* in */
        struct {
            int    iChange;                       /* in and out */
            double CF_GGExp, CF_axy;              /* in */
        } DriveChar;
        double Trf_Overtake_LaneOffset;           /* in */
    } ReCon;
    int    ErrIndOut;          /* out */
    int    LearnPhase;         /* out */
    double StWhlAngOut, StWhlAngVelOut, StWhlAngAccOut; /* out */
    double StWhlTrqOut;        /* out */
    double Gas, Brake, BrakeLever, PedalRate, Clutch;  /* out */
    int    SelectorCtrl;       /* out */
    double GearNo, GearNoTrgt, BrakePark;              /* out */
    double LiteXchg;           /* out */
    double sRoad;              /* out */
    double RiderRollAng, RiderRollVel, RiderRollAcc;   /* out */
    double SumCheckAll;        /* out */
    double StWhlAngMan, StWhlTrqMan;                   /* in */
    double GasMan, BrakeMan, BrakeLeverMan, ClutchMan, BrakeParkMan; /* in */
    double GearNoMan;          /* in */
} tKVTDrvDr;

/* The internal constants of a new driver's controllers (lateral gain base, gain filter time and
   slow gain filter time). */
void KVTDrv_SetInternalDefaults(tKVTDrvDr *driver);

/* Background jobs run on threads made through these three functions when KVTDrv_Thread_Multi
   is 1: create (thread-id slot, stack size in KiB, start function, argument; 0 or an error
   number), detach (slot), delete (slot: ends the thread and waits for it). */
typedef uint64_t tKVTDrvThreadId;
typedef void *(*tKVTDrvThreadFunc)(void *arg);
typedef struct tKVTDrvThreadFcts {
    int (*Create)(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg);
    int (*Detach)(tKVTDrvThreadId *tid);
    int (*Delete)(tKVTDrvThreadId *tid);
} tKVTDrvThreadFcts;

/* Library-wide settings, shared by every driver of the process. */
extern int KVTDrv_Thread_Multi;            /* 1: background jobs on threads; 0 inline */
extern int KVTDrv_Thread_Policy;
extern int KVTDrv_Thread_Prio;
extern tKVTDrvThreadFcts KVTDrv_thread;

/* The library's own thread functions, for hosts without their own. Delete waits for the thread:
   a job ends itself once its driver asks it to (it polls a cancellation flag), so no thread is
   ever cancelled in the middle of its work. */
int KVTDrv_thread_Create(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg);
int KVTDrv_thread_Detach(tKVTDrvThreadId *tid);
int KVTDrv_thread_Delete(tKVTDrvThreadId *tid);

#ifdef __cplusplus
}
#endif
