// LineSensor.cpp — the line sensors in their least form: the sensors named by
// "Sensor.Line.<i>.name" exist with empty line lists, and the line selection ("LDSwitches.") is
// declared for the vehicle-control kinds that write it; nothing detects lines yet.
#include "LineSensor.h"

#include "SensorArray.h"
#include "Sensors.h"

#include "DataDict.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdio>

tLineSensor *LineSensor = nullptr;
int LineSensorCount = 0;

namespace {

sensors::SensorArray<tLineSensor> sensorArray;
int TrackSensor = -1, TrackIdxL = 0, TrackIdxR = 0;

void reset(int n)
{
    LineSensor = sensorArray.reset(n);
    for (tLineSensor &s : sensorArray.recs)
        for (int k = 0; k < LineSensor_MaxLines; k++)
            s.LLines[k].Id = s.RLines[k].Id = -1;
    LineSensorCount = 0;
}

} // namespace

namespace sensors {

void readSensorName(tInfos *inf, const char *prefix, int i, tBdySensor &bs)
{
    char key[64];
    snprintf(key, sizeof key, "%s.%d.name", prefix, i);
    snprintf(bs.Name, sizeof bs.Name, "%s", iGetStrOpt(inf, key, ""));
}

} // namespace sensors

extern "C" {

int LineSensor_Init(void)
{
    reset(0);
    return 0;
}

int LineSensor_New(tInfos *vehicleInf)
{
    int n = vehicleInf != nullptr ? iGetCountOpt(vehicleInf, "Sensor.Line.N", 0, 1000) : 0;
    reset(n);
    if (n == 0)
        return 0;
    for (int i = 0; i < n; i++)
        sensors::readSensorName(vehicleInf, "Sensor.Line", i, LineSensor[i].bs);
    LineSensorCount = n;
    TrackSensor = -1;
    TrackIdxL = TrackIdxR = 0;
    tDDefPrefix *p = DDefaultCreate("LDSwitches.");
    DDefInt(p, "LDSensorId", "", &TrackSensor, DVA_VC);
    DDefInt(p, "LineIdxL", "", &TrackIdxL, DVA_VC);
    DDefInt(p, "LineIdxR", "", &TrackIdxR, DVA_VC);
    DDefaultDelete(p);
    return 0;
}

int LineSensor_Calc(double) { return 0; }
void LineSensor_Delete(void) { reset(0); }
void LineSensor_Cleanup(void) { reset(0); }

int LineSensor_FindIndexForName(const char *name)
{
    return sensorArray.find(name, LineSensorCount);
}

} // extern "C"
