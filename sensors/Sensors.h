// Sensors.h — the body frames and the sensor modules as the core drives them: each module is
// initialised once, created at every test-run start, stepped every cycle (in this fixed order:
// inertial, slip angle, object, free space, road, traffic sign, line, collision, GNSS, pylon
// detection, radar), deleted at the end and cleaned up at program end. Negative results fail.
#pragma once

#include "BdyFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

int InertialSensor_Init(void);
int InertialSensor_New(void);
int InertialSensor_Calc(double dt);
int InertialSensor_Cleanup(void);

int SAngleSensor_Init(void);
int SAngleSensor_New(void);
int SAngleSensor_Calc(double dt);
int SAngleSensor_Cleanup(void);

int ObjectSensor_Init(void);
int ObjectSensor_New(void);
int ObjectSensor_Calc(double dt);
void ObjectSensor_Delete(void);
void ObjectSensor_Cleanup(void);

int FSpaceSensor_Init(void);
int FSpaceSensor_New(void);
int FSpaceSensor_Calc(double dt);
void FSpaceSensor_Delete(void); // by the next New and by Cleanup: the objects outlive the run
int FSpaceSensor_Cleanup(void);

int RadarSensor_Init(void);
int RadarSensor_New(void);
int RadarSensor_Calc(double dt);
int RadarSensor_Delete(void);
int RadarSensor_CleanUp(void);

int RoadSensor_Init(void);
int RoadSensor_New(struct tInfos *vehicleInf);
int RoadSensor_Calc(double dt);
void RoadSensor_Delete(void);
int RoadSensor_Cleanup(void);

int TSignSensor_Init(void);
int TSignSensor_New(struct tInfos *vehicleInf);
int TSignSensor_Calc(double dt);
void TSignSensor_Delete(void);
int TSignSensor_Cleanup(void);

int LineSensor_Init(void);
int LineSensor_New(struct tInfos *vehicleInf);
int LineSensor_Calc(double dt);
void LineSensor_Delete(void);
int LineSensor_Cleanup(void);

// The collision sensor keeps its record from one run to the next New; Delete clears it at the end.
void CollisionSensor_Init(void);
int CollisionSensor_New(struct tInfos *vehicleInf);
int CollisionSensor_Calc(double dt);
void CollisionSensor_Delete(void);

int GNavSensor_Init(void);
int GNavSensor_New(struct tInfos *vehicleInf);
int GNavSensor_Calc(double dt);
int GNavSensor_Cleanup(void);

void PylonDetect_Init(void);
int PylonDetect_New(struct tInfos *vehicleInf);
int PylonDetect_Calc(double dt);
void PylonDetect_Delete(void);

// The ultrasonic raw-signal interface: present, and does nothing.
extern void *USonicRSI;
extern int USonicRSICount;
int USonicRSI_Init(void);
int USonicRSI_New(void);
int USonicRSI_Calc(void);
int USonicRSI_Cleanup(void);
int USonicRSI_FindIndexForName(void);

// External sensor programs: channel-1 messages 1004 (free-space results) and 1005 (ultrasonic).
int FSpaceSensor_Plus_ZafMsg_Eval(const char *msg, int len, int client);
int USonicRSI_ZafMsg_Eval(const char *msg, int len, int client);

#ifdef __cplusplus
}
#endif
