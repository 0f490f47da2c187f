// VehicleControl.h — the vehicle-control chain between driver and vehicle: the driver's controls
// copied from the maneuvers, the light states derived from them, then up to five vehicle-control
// models changing the record in place. Brakes, steering and powertrain read their inputs here.
#pragma once

#include "VehicleControlRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

extern int VehicleControlDisabled; // set at test-run start: every slot stays empty
extern int _VehicleControlDebug;

// Operation signatures of the class.
typedef void *(*tVehicleControl_NewFunc)(struct tInfos *inf, const char *kindKey);
typedef int (*tVehicleControl_CalcFunc)(void *instance, double dt);
typedef void (*tVehicleControl_DeleteFunc)(void *instance);
typedef void (*tVehicleControl_DeclQuantsFunc)(void *instance);

int VehicleControl_Init(void);
int VehicleControl_DeclQuants(void);
int VehicleControl_New(struct tInfos *testRun); // 0, -1
int VehicleControl_Calc(void);                  // 0, -1 when a model failed
int VehicleControl_CalcPost(void);
int VehicleControl_Delete(void);

#ifdef __cplusplus
}
#endif
