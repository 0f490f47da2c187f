// Sensors.cpp — the environment sensors in their least form: no sensor is mounted yet, so each
// module accepts every run and measures nothing.
#include "Sensors.h"

extern "C" {

int  InertialSensor_Init(void) { return 0; }
int  InertialSensor_New(void) { return 0; }
int  InertialSensor_Calc(double) { return 0; }
void InertialSensor_Delete(void) {}
void InertialSensor_Cleanup(void) {}

int  SAngleSensor_Init(void) { return 0; }
int  SAngleSensor_New(void) { return 0; }
int  SAngleSensor_Calc(double) { return 0; }
void SAngleSensor_Delete(void) {}
void SAngleSensor_Cleanup(void) {}

int  ObjectSensor_Init(void) { return 0; }
int  ObjectSensor_New(void) { return 0; }
int  ObjectSensor_Calc(double) { return 0; }
void ObjectSensor_Delete(void) {}
void ObjectSensor_Cleanup(void) {}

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

int  RoadSensor_Init(void) { return 0; }
int  RoadSensor_New(tInfos *) { return 0; }
int  RoadSensor_Calc(double) { return 0; }
void RoadSensor_Delete(void) {}
void RoadSensor_Cleanup(void) {}

int  TSignSensor_Init(void) { return 0; }
int  TSignSensor_New(tInfos *) { return 0; }
int  TSignSensor_Calc(double) { return 0; }
void TSignSensor_Delete(void) {}
void TSignSensor_Cleanup(void) {}

int  LineSensor_Init(void) { return 0; }
int  LineSensor_New(tInfos *) { return 0; }
int  LineSensor_Calc(double) { return 0; }
void LineSensor_Delete(void) {}
void LineSensor_Cleanup(void) {}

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

int  PylonDetect_Init(void) { return 0; }
int  PylonDetect_New(tInfos *) { return 0; }
int  PylonDetect_Calc(double) { return 0; }
void PylonDetect_Delete(void) {}
void PylonDetect_Cleanup(void) {}

int FSpaceSensor_Plus_ZafMsg_Eval(const char *, int, int) { return 0; }
int USonicRSI_ZafMsg_Eval(const char *, int, int) { return 0; }

} // extern "C"
