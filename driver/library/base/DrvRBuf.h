// DrvRBuf.h — time histories of the driver library: a ring of 1024 time-stamped samples with
// interpolated look-up at a past time (the driver's reaction delays), a companion that keeps only
// local minima, and a moving average over a time window. Embedded in the driver record; no heap.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define DRV_RBUF_SIZE 1024

typedef struct tDrvRBuf {
    int id;              /* given at initialisation, not interpreted */
    int tail;            /* ring index of the oldest entry */
    int head;            /* where the next entry goes; empty when head == tail */
    int cursor;          /* last interval found, counted from tail */
    double base;         /* added to every stored value when read */
    double acc;          /* running integral of the moving average */
    int falling;         /* local-minimum tracking: 1 while the signal falls */
    double tCand, vCand; /* current extremum candidate */
    double t[DRV_RBUF_SIZE];
    double v[DRV_RBUF_SIZE]; /* stored minus the base at the time of appending */
} tDrvRBuf;

/* IntPolFlag of KVTDrv_RBufGet */
enum { DrvRBuf_Cubic = 1, DrvRBuf_Linear = 2, DrvRBuf_Hold = 3 };

void KVTDrv_RBufClear(tDrvRBuf *b);
int KVTDrv_RBufInit(tDrvRBuf *b, int id, double tInit, double dt, double vInit);
void KVTDrv_RBufInitAve(tDrvRBuf *b, int id, double tInit, double dt, double T, double vInit);
void KVTDrv_RBufAppend(tDrvRBuf *b, double t, double v); /* ignored unless t is later */
void KVTDrv_RBufOffset(tDrvRBuf *b, double x);
void KVTDrv_RBufCopy(tDrvRBuf *dst, const tDrvRBuf *src);
double KVTDrv_RBufGet(tDrvRBuf *b, int IntPolFlag, double tget);
int KVTDrv_RBufAppendMin(tDrvRBuf *minBuf, tDrvRBuf *samples, double t, double v);
double KVTDrv_RBufGetMin(tDrvRBuf *minBuf, tDrvRBuf *samples, double t);
double KVTDrv_RBufGetAve(tDrvRBuf *b, double t, double v, double T);
double KVTDrv_RBufGetLastArg(const tDrvRBuf *b);

#ifdef __cplusplus
}
#endif
