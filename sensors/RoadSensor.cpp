// RoadSensor.cpp — the road sensors in their least form: the sensors named by
// "Sensor.Road.<i>.name" exist with their preview mode, but nothing evaluates the road yet.
#include "RoadSensor.h"

#include "SensorArray.h"
#include "Sensors.h"

#include "Log.h"
#include "ParamGet.h"

#include <cstdio>
#include <string>

tRoadSensor *RoadSensor = nullptr;
int RoadSensorCount = 0;

namespace {

sensors::SensorArray<tRoadSensor> sensorArray;

void reset(int n)
{
    RoadSensor = sensorArray.reset(n);
    for (tRoadSensor &s : sensorArray.recs)
        s.LaneAct.LaneId = s.LaneOnLeft.LaneId = s.LaneOnRight.LaneId = -1;
    RoadSensorCount = 0;
}

} // namespace

extern "C" {

int RoadSensor_Init(void)
{
    reset(0);
    return 0;
}

int RoadSensor_New(tInfos *vehicleInf)
{
    int n = vehicleInf != nullptr ? iGetCountOpt(vehicleInf, "Sensor.Road.N", 0, 1000) : 0;
    reset(n);
    for (int i = 0; i < n; i++) {
        tRoadSensor &s = RoadSensor[i];
        sensors::readSensorName(vehicleInf, "Sensor.Road", i, s.bs);
        std::string key = "Sensor.Road." + std::to_string(i) + ".PreviewMode";
        std::string mode = iGetStrOpt(vehicleInf, key.c_str(), "AlongRoute");
        if (mode == "AlongRoad" || mode == "AlongRoute") {
            s.PreviewMode = 0;
        } else if (mode == "AlongVhcl") {
            s.PreviewMode = 1;
        } else if (mode == "OnlyRoadMarker") {
            s.PreviewMode = 2;
        } else {
            LogErrF(EC_Init, "RoadSensor %d: unknown preview mode '%s'", i, mode.c_str());
            reset(0);
            return -1;
        }
    }
    RoadSensorCount = n;
    return 0;
}

int RoadSensor_Calc(double) { return 0; }
void RoadSensor_Delete(void) { reset(0); }
void RoadSensor_Cleanup(void) { reset(0); }

int RoadSensor_FindIndexForName(const char *name)
{
    return sensorArray.find(name, RoadSensorCount);
}

} // extern "C"
