// GetRoad.h — the road record: acquisition from the host's road callbacks (adaptive sampling of
// the route into road points with their corridor, elevation and inclination lists, speed limits,
// recorded velocities and driver pylons), its saved copy and restore, and its release.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;
struct tKVTDrvPylon;

/* The pylon pending during acquisition: count taken so far (0: none pending) and the pylon, with
   the road's direction at it (rad). */
typedef struct tKVTDrvPylonCursor {
    int n;
    double s, x, y, Width, Dir;
} tKVTDrvPylonCursor;

/* Local arrays of an acquisition: the points with their capacity, and the elevation and
   inclination lists with their counts and capacities. Counted allocations. */
typedef struct tKVTDrvLocRoad {
    int cap;
    float *s, *x, *y, *WidthLeft, *WidthRight;
    int nZ, capZ;
    float *sZ, *Z;
    int nI, capI;
    float *sI, *I;
} tKVTDrvLocRoad;

/* The acquisition from the host's route (KVTDrv_RoadGet is the host's entry): the error index. */
int KVTDrv_RoadGetFromKVTROAD(struct tKVTDrv *drv);
/* Takes the next usable pylon into the cursor: its approach distance, 0 when none is left. */
int KVTDrv_KVTRoadGetNextPylon(struct tKVTDrv *drv, int nPylon, const struct tKVTDrvPylon *pylons,
                               tKVTDrvPylonCursor *cursor);
/* Room for `extra` more points at count `used`: 0, or 401 when memory ran out. */
int KVTDrv_AddLocRoadMem(int used, int extra, tKVTDrvLocRoad *loc);
void KVTDrv_FreeLocRoadMem(tKVTDrvLocRoad *loc);
/* Restores the road record from the copy taken at acquisition: 0, or -1 without a copy. */
int KVTDrv_ResetRoad(struct tKVTDrv *drv);
void KVTDrv_RoadDelete(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
