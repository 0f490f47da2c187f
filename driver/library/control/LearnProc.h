// LearnProc.h — the learning procedures and their background work: the power map and the engine
// speeds per gear. The speed-dependent vehicle limits are LongDynOpt's.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* What a learning procedure shows the controllers while it runs. */
typedef struct tDrvLearnProc {
    int    Task;                   /* 300 accelerating, 310 braking; 0 none */
    double sSecStart, sSecEnd;     /* the evaluated course section */
    int    Adjusted;               /* preview adjusted in this pass: +-1 accelerating, +-2 braking */
    int    nRaise, nLower;         /* preview adjustments made */
    double MeasAcc, MeasAccRef;    /* acceleration measure of the section and its reference */
    double MeasBra, MeasBraRef;    /* braking measure of the section and its reference */
    double SlipRef;                /* slip reference of the gear decisions, 0.05 after set-up */
} tDrvLearnProc;

/* Power map of the engine. */
void KVTDrv_LearnPowerMap(struct tKVTDrv *drv);
/* Evaluates the learned engine speeds per gear into the knowledge. */
void KVTDrv_LearnNEng(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
