// GetRoad.h — the road record: acquisition from the host's road callbacks and its saved copy.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Restores the road record from the copy taken at acquisition: 0, or -1 without a copy. */
int KVTDrv_ResetRoad(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
