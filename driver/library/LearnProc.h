// LearnProc.h — the learning procedures and their background work: the speed-dependent vehicle
// limits and the power map.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Aerodynamic and acceleration characteristics, into the new limit curves. */
void LearnAero(struct tKVTDrv *drv);
/* Power map of the engine. */
void KVTDrv_LearnPowerMap(struct tKVTDrv *drv);
/* Stores the learned speed-dependent limits into the knowledge (kind 2 at the end of a run). */
void KVTDrv_StoreSpAero(struct tKVTDrv *drv, int kind);
/* Evaluates the learned engine speeds per gear into the knowledge. */
void KVTDrv_LearnNEng(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
