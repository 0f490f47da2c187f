// Sensors.cpp — the environment sensors in their least form that keep no records yet: each module
// accepts every run and measures nothing.
#include "Sensors.h"

extern "C" {

int  FSpaceSensor_Init(void) { return 0; }
int  FSpaceSensor_New(void) { return 0; }
int  FSpaceSensor_Calc(double) { return 0; }
void FSpaceSensor_Delete(void) {}
void FSpaceSensor_Cleanup(void) {}

int  RadarSensor_Init(void) { return 0; }
int  RadarSensor_New(void) { return 0; }
int  RadarSensor_Calc(double) { return 0; }
void RadarSensor_Delete(void) {}
void RadarSensor_CleanUp(void) {}

int  CollisionSensor_Init(void) { return 0; }
int  CollisionSensor_New(tInfos *) { return 0; }
int  CollisionSensor_Calc(double) { return 0; }
void CollisionSensor_Delete(void) {}
void CollisionSensor_Cleanup(void) {}

int  GNavSensor_Init(void) { return 0; }
int  GNavSensor_New(tInfos *) { return 0; }
int  GNavSensor_Calc(double) { return 0; }
void GNavSensor_Delete(void) {}
void GNavSensor_Cleanup(void) {}

int FSpaceSensor_Plus_ZafMsg_Eval(const char *, int, int) { return 0; }
int USonicRSI_ZafMsg_Eval(const char *, int, int) { return 0; }

} // extern "C"
