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

#ifdef __cplusplus
}
#endif
