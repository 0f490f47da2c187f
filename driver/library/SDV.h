// SDV.h — the static desired speed profile: its generation, the queries along the course, and the
// lap bookkeeping.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Generates a new speed profile into the new-profile slot. */
void   KVTDrv_SDVInit(struct tKVTDrv *drv, double vStart);
/* Speed of the current profile at s (m/s); state: the caller's look-up state. */
double KVTDrv_SDVGetVel(struct tKVTDrv *drv, int *state, int flag, double s);
/* Lap bookkeeping of the speed profile (lap counter, new profile when driving laps). */
void   KVTDrv_SDVDriveNewLap(struct tKVTDrv *drv);
/* Test speed profile from learned data, into its new slot. */
void   KVTDrv_AnaFGenSpSDV(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
