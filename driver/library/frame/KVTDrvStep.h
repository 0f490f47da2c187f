// KVTDrvStep.h — the inner operations of the driver's step: the copy steps between the host's
// exchange record and the driver's working values, the actual driving situation and the plain
// initialisation that the host's initialisation wraps.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Maneuver steering values into the driver. */
void OutInput2DriverLat(struct tKVTDrv *drv);
/* Maneuver pedal and gear values into the driver. */
void OutInput2DriverLong(struct tKVTDrv *drv);
/* Vehicle state into the driver. */
void Input2Driver(struct tKVTDrv *drv);
/* Requests and traffic into the driver, on accepted calls only. */
void Input2Driver_AcceptedOnly(struct tKVTDrv *drv);
/* The driver's results into the exchange record. */
void Driver2Output(struct tKVTDrv *drv);

/* The actual driving situation from the vehicle state (every computing call). */
void DriverActSit(struct tKVTDrv *drv);

/* Initialisation at the start station sStart: 0, or the error index (the driver then stopped). */
int KVTDrv_Init(struct tKVTDrv *drv, int unused, void *unusedPtr, double sStart);

/* 1 while a learning procedure runs in this driver. */
int KVTDrv_Learning(const struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
