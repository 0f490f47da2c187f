// DrvThread.h — the driver library's background jobs: work too long for one step (new course, new
// speed profile, learned maps) runs on a thread of its own in multi-thread mode, or inline when
// started in single-thread mode. Either way the caller starts a job while its status is 0, polls
// the status each step, and on 2 detaches it, which takes the new results over.
#pragma once

#include "KVTDriver.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* The jobs, in the order of their status words. */
enum {
    DrvTh_AnaFGenSpSDV,
    DrvTh_LearnPowerMap,
    DrvTh_LearnAero,
    DrvTh_GenSDC,
    DrvTh_GenSDV,
    DrvTh_GENSDC_Curve,
    DrvTh_GENSDC_Straight,
    DrvTh_SDVDriveNewLap,
    DrvTh_N
};

/* Status words */
enum { DrvTh_None = 0, DrvTh_Running = 1, DrvTh_Finished = 2 };

typedef struct tDrvThreads {
    int Status[DrvTh_N]; /* read and written atomically: DrvTh_GetStatus */
    tKVTDrvThreadId Tid[DrvTh_N];
    int OnThread[DrvTh_N];     /* started on a thread that still has to be detached or joined */
    int CreateFailed[DrvTh_N]; /* a failed thread creation was reported */
    int Cancel;                /* set when the driver goes; running jobs poll it */
    int Policy, Prio;          /* copies made at initialisation */
    double tStart[DrvTh_N];    /* simulation time the job was started */
    /* start values of course jobs */
    double s, x, y, phi, v;
    double vStart;          /* start speed of the speed-profile jobs */
    int RoadReset;          /* 1: the course job resets the road first */
    int Deferred[DrvTh_N];  /* a job waiting for another one to end */
    int JobErrInd[DrvTh_N]; /* codes a job on its thread reported, for the error index */
    struct {                /* the lap the new-lap job reports */
        double t, tLap, x, y, s;
        int nLap;
    } Lap;
    struct tKVTDrv *CourseWork; /* the course job's private copy of the driver with its own road */
} tDrvThreads;

int DrvTh_GetStatus(const struct tKVTDrv *drv, int job); /* acquire load */
/* 1 once the driver is being deleted: a job's work ends early when it reads 1. */
int DrvTh_CancelRequested(const struct tKVTDrv *drv);

void DrvTh_Init(struct tKVTDrv *drv);
void KVTDrv_Th_Delete(struct tKVTDrv *drv);

void KVTDrv_Th_Create_AnaFGenSpSDV(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_AnaFGenSpSDV(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_AnaFGenSpSDV(void *drv);
void KVTDrv_Th_Create_LearnPowerMap(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_LearnPowerMap(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_LearnPowerMap(void *drv);
void KVTDrv_Th_Create_LearnAero(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_LearnAero(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_LearnAero(void *drv);
void KVTDrv_Th_Create_GenSDC(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_GenSDC(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_GenSDC(void *drv);
void KVTDrv_Th_Create_GenSDV(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_GenSDV(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_GenSDV(void *drv);
void KVTDrv_Th_Create_GENSDC_Curve(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_GENSDC_Curve(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_GENSDC_Curve(void *drv);
void KVTDrv_Th_Create_GENSDC_Straight(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_GENSDC_Straight(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_GENSDC_Straight(void *drv);
void KVTDrv_Th_Create_SDVDriveNewLap(struct tKVTDrv *drv);
void KVTDrv_Th_Detach_SDVDriveNewLap(struct tKVTDrv *drv);
void *KVTDrv_Th_Fcn_SDVDriveNewLap(void *drv);

#ifdef __cplusplus
}

// The job whose thread this is (-1 on the driver's own thread). A job working on its driver's
// record keeps the codes it reports in its own slot; they reach the error index when its results
// are taken over, so that the step never races with a job over the index.
extern thread_local int DrvTh_ThreadJob;
#endif
