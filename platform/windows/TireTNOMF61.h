/* TireTNOMF61.h — the Windows program's tire kinds TNO_MF61 and TNO_MF62 on the outside TNO
   MF-Tyre/MF-Swift library: finding, testing and loading that library, the instance record that is
   at the same time the argument block of the library's one entry, the library call, the per-cycle
   calculation, the road and message callbacks, creation, deletion and registration. */
#ifndef VQ_TIRETNOMF61_H
#define VQ_TIRETNOMF61_H

#include "TNOIdent.h"
#include "TireIF.h"

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the TNO library ("TNO_MF62.LibPath", "TNO_MF61.LibPath" or "lib64/tno_delfttyre.dll" under
   the installation directory), tests its identification and version and loads it with its own
   directory at the front of PATH; PATH has its old value again when it returns. The library's
   handle, or none after a logged error. */
void *TNO_LoadDll(void);

/* Per-tire tables are indexed by the tire number: car 0..7, trailer 10..15, second trailer 20..25. */
#define TNO_MAX_TIRES 30

/* One tire on the library. Most fields form the argument block of the entry: the library gets
   their addresses and writes its results straight into the record. */
typedef struct tTNO_MF61 {
    tTireHead Head;        /* first: the shell reads the instance as a tire header */
    char *PropFName;       /* the located property file, for the parameter-change check */
    uint32_t PropFModTime; /* its modification time at creation, low 32 bits */
    int iswtch;            /* thousands tyre side, hundreds contact method, tens dynamics, units slip forces */
    unsigned TyreSide, ContactMethod, Dynamics, SlipForces;
    int jobflg, idtyre, idroad;
    int nropar, ndeqvr, ntypar, nvars, nwork, niwork; /* array counts, written by the library */
    int nchtds, ncrds;
    int64_t chtdst_size, chrdst_size, tyrmod_size;
    int ierr; /* last call: 1 warning, above 1 error */
    double dis[3], tramat[9], angtwc, veltwc[3], omega[3], omegar;
    double force[3], torque[3];
    double *typarr, *deqvar, *deqini, *deqder, *varinf, *ropar, *wrkarr;
    int32_t *iwrkar;
    char *chtdst, *chrdst, *tyrmod;
    int InitStatesTaken; /* the start job's initial states are taken */
    int RigidRing;
    int OSRate; /* library sub-steps per cycle */
    double FreeRadius, UnloadedRadius, Q_FZ1, Q_FZ2, FNomin, VertStiffness, FNominPress;
    int Allocated[8]; /* elements the eight arrays hold, in the order of the resize */
} tTNO_MF61;

typedef void (*tTNO_MsgFunc)(const int *tire, const int *level, int *max_level, const char *text, uint64_t text_len);
typedef void (*tTNO_RoadFunc)(const void *a1, const double *pos, const void *a3, const int *jobflg, const int *idtyre,
                              const void *a6, int *nropar, double *ropar, const void *a9, const void *a10,
                              const void *a11, const void *a12, int *out13, double *height, double *slope,
                              double *out16, int *out17, double *mu, int *road_err);
/* The library's entry "TNO_TYREMAIN": 38 arguments, the outcome in ierr. */
typedef void (*tTNO_TyreMain)(tTNO_MsgFunc msg, int *iswtch, int *jobflg, int *idtyre, double *time, double *dis,
                              double *tramat, double *angtwc, double *veltwc, double *omega, double *omegar,
                              int *ndeqvr, double *deqvar, int *ntypar, double *typarr, int *nchtds, char *chtdst,
                              int64_t chtdst_size, tTNO_RoadFunc road, int *idroad, int *nropar, double *ropar,
                              int *ncrds, char *chrdst, int64_t chrdst_size, double *force, double *torque,
                              double *deqini, double *deqder, char *tyrmod, int64_t tyrmod_size, int *nvars,
                              double *varinf, int *nwork, double *wrkarr, int *niwork, int32_t *iwrkar, int *ierr);

/* What all instances of both kinds share. */
extern void *TNOLib;
extern tTNO_TyreMain TNO_TYREMAIN;
extern int32_t CountDll;
extern int LogGenMsg;
extern double Road_P_0z[TNO_MAX_TIRES];
extern struct tRoadEval *Tire_RoadEval[TNO_MAX_TIRES], *TwinTire_RoadEval[TNO_MAX_TIRES];
extern struct tTireCPMod *Tire_CPMod[TNO_MAX_TIRES], *TwinTire_CPMod[TNO_MAX_TIRES];
/* Whether the SPMM model check runs (the road callback then answers a level road); set by the
   vehicle layer, none: it does not. */
extern int (*Tire_TNO_MF61_SPMMActive)(void);

/* One call of the entry for the job in jobflg: 0, or -1 after a library error (logged). */
int TNO_TyreMain_Calc(tTNO_MF61 *tno);
/* Brings the library arrays to the counts the library reported last. */
void Tire_TNO_MF61_Realloc(tTNO_MF61 *tno);
void *Tire_TNO_MF61_New(tInfos *inf, const char *dir, int tireNo, int side, int twin);
int Tire_TNO_MF61_Calc(void *inst, tTireIF *IF, double dt);
void Tire_TNO_MF61_Delete(void *inst);
int Tire_TNO_MF61_ParamsChanged(void *inst);
/* Registers "TNO_MF61" and, when that succeeded, "TNO_MF62"; the Windows program only. */
void Tire_Register_TNO_MF61(void);

void MessageHandler_TNO_MF61_Wrap(const int *tire, const int *level, int *max_level, const char *text,
                                  uint64_t text_len);
void RoadEval_TNO_MF61_Wrap(const void *a1, const double *pos, const void *a3, const int *jobflg, const int *idtyre,
                            const void *a6, int *nropar, double *ropar, const void *a9, const void *a10,
                            const void *a11, const void *a12, int *out13, double *height, double *slope, double *out16,
                            int *out17, double *mu, int *road_err);

#ifdef __cplusplus
}
#endif

#endif
