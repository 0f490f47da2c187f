// SDV.h — the static desired speed profile: its generation, the queries along the course, and the
// lap bookkeeping.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Generates a new speed profile into the new-profile slot. */
void KVTDrv_SDVInit(struct tKVTDrv *drv, double vStart);
/* Desired speed at s (m/s). variant 2: the pending profile; 0: the live one; 1: the live one with
   the speed correction. index: the caller's look-up hint. */
double KVTDrv_SDVGetVel(struct tKVTDrv *drv, int *index, int variant, double s);
/* Removes acceleration-deceleration bumps shorter than tmin from the metre table. */
void KVTDrv_SDVCheck(struct tKVTDrv *drv, double tmin);
/* Builds the pending speed spline from the metre table. */
void KVTDrv_SDVInitVelSp(struct tKVTDrv *drv);
/* Desired acceleration along the profile at s (variant as for the speed). */
double KVTDrv_SDVGetax(struct tKVTDrv *drv, int *index, int variant, double s);
/* Speed from the metre table at s; flag: the table's bound flag there. */
double KVTDrv_SDVGetVelLin(struct tKVTDrv *drv, int variant, int *flag, double s);
/* Writes the speed files (.sdv, .sdv.gdl, .sdv.info) named after the parameter set. */
void KVTDrv_SDVWrite(struct tKVTDrv *drv);
/* The g-g exponents of acceleration and braking over speed, from the parameters' table, as two
   linear tables (none without rows); 1 when both were made. */
int KVTDrv_GGExpTables(const struct tKVTDrv *drv, struct tDrvSpline **acc, struct tDrvSpline **brake);
/* Releases the exponent tables of the profile. */
void KVTDrv_SDVDelete(struct tKVTDrv *drv);

/* Lap bookkeeping of the speed profile (lap counter, new profile when driving laps). */
void KVTDrv_SDVDriveNewLap(struct tKVTDrv *drv);
/* Test speed profile from learned data, into its new slot. */
void KVTDrv_AnaFGenSpSDV(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
