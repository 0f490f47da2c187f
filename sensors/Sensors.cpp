// Sensors.cpp — the environment sensors in their least form that keep no records yet: each module
// accepts every run and measures nothing.
#include "Sensors.h"

extern "C" {

int  RadarSensor_Init(void) { return 0; }
int  RadarSensor_New(void) { return 0; }
int  RadarSensor_Calc(double) { return 0; }
void RadarSensor_Delete(void) {}
void RadarSensor_CleanUp(void) {}

int USonicRSI_ZafMsg_Eval(const char *, int, int) { return 0; }

} // extern "C"
