// OSI.h — the Open Simulation Interface output: per-run set-up and the producer of the serialised
// sensor data that sensor-model FMUs read.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int  Init_OSI(void);     // at the end of every test-run start; 0, -1 on an early end
int  Delete_OSI(void);   // at every test-run end; 0
void CreateSensorData(void **buffer, int *size);  // new buffer, owned by the caller
void ReleaseSensorData(void *buffer);

#ifdef __cplusplus
}
#endif
