// Susp_KnC_Com.h — the compliance kinds: the constant compliance matrix "CoeffConstFr1"/"Fr2"
// (also made by the legacy mapping-file reader) and what the compliance kinds share: quantity
// selection by "Data.Name", unit factors, mirror signs, the conversion of rotations given in the
// order zyx, and the output that follows the map values with a lag of 0.01 s.
#pragma once

#include "Susp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Constant compliance: row m = kinematic quantity (only tx .. rz act), columns 0..6 the own wheel's
   Frc.x, Frc.y, Frc.z, Trq.x, Trq.y, Trq.z, FrcDamp, columns 7..13 the opposite wheel's. */
typedef struct tSuspKnC_Com_CoeffConst {
    double CoeffMat[10][14]; /* m/N, rad/N, m/(N m), rad/(N m) */
    double State[6];         /* lag states of tx .. rz */
} tSuspKnC_Com_CoeffConst;

tSuspKnC_Com_CoeffConst *KnC_Com_CoeffConstFri_Init(void); /* zero-filled */
/* Multiplies the own (mirrorOwn) and opposite (mirrorOpp) columns by the mirror sign table of prep;
   row < 0: rows tx .. rz, 0..5: that row alone; the length rows are never changed. */
void KnC_Com_CoeffConstFri_Mirror(tSuspKnC_Com_CoeffConst *mdl, int mirrorOwn, int mirrorOpp, const tSuspKnC_Prep *prep,
                                  int row);

/* ---- shared by the compliance kinds ---------------------------------------------------------------- */

/* Columns of a kind's data tables: the column of each kinematic quantity (-1 not selected) and its
   factors (force and torque factors apart for kinds that tell them apart). */
typedef struct tKnCComColumns {
    int nNames; /* words of "Data.Name": columns of every data and factor table */
    int Column[10];
    double Fac[10];
    double FacTrq[10];
    int nOut; /* the selected quantities in increasing kinematic index */
    int OutIdx[10];
} tKnCComColumns;

/* kp + "Arg0" (N 0) or "Arg1" (N 1), times its ".Fac2SI"; allocated (free it), *n points; null
   (after the getter's message) when the table is missing or broken. */
double *KnC_Com_ReadArg(struct tInfos *inf, const char *kp, int N, int *n);
/* kp + "Data.Name" into cols (factors 1.0); the number of selected quantities, 0 after the message
   "No coordinate selected". */
int KnC_Com_SelectQuantities(struct tInfos *inf, const char *kp, const char *msgpre, tKnCComColumns *cols);
/* The one-row factor table key into fac for every selected quantity: its row count (0 missing),
   -1 for a table the getter refused. Other row counts leave fac unchanged. */
int KnC_Com_ReadFactors(struct tInfos *inf, const char *key, const tKnCComColumns *cols, double fac[10]);
/* The rotations among a point's outputs (the outputs of rx, ry, rz; missing ones count as 0),
   given as angles of the order zyx, rewritten as angles of the order zxy. */
void KnC_Com_RotOrderZyxToZxy(double *values, int nOut, const int *outIdx);
/* State[k] follows v[k] with the lag of 0.01 s; own Com[outIdx[k]] grows by the new state. */
void KnC_Com_AddLagged(const double *v, double *state, int nOut, const int *outIdx, tSuspKnCIF *own, double dt);
/* The quantity-only sign table over the standard one: entries [m][j] = s(m). */
void KnC_Com_QuantitySigns(tSuspKnC_Prep *prep);

#ifdef __cplusplus
}
#endif
