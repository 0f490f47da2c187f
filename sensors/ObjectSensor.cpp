// ObjectSensor.cpp — the object sensors in their least form: the sensors of the vehicle named by
// "Sensor.Object.<i>.name" exist with their records, but nothing detects objects yet.
#include "ObjectSensor.h"

#include "SensorArray.h"
#include "Sensors.h"

#include "ParamGet.h"
#include "SimCore.h"

tObjectSensor *ObjectSensor = nullptr;
int ObjectSensorCount = 0;
int DrvObjectSensorCount = 0;
int ObjectSensorCountTot = 0;
int ObjectSensorCountMax = 0;

namespace {

sensors::SensorArray<tObjectSensor> sensorArray;
std::vector<char> disabled;

void reset(int n)
{
    ObjectSensor = sensorArray.reset(n);
    ObjectSensorCountMax = (int)sensorArray.recs.size();
    for (int i = 0; i < ObjectSensorCountMax; i++)
        ObjectSensor[i].relvTgt.ObjId = ObjectSensor[i].relvTgtObjId = -1;
    disabled.assign((size_t)ObjectSensorCountMax, 0);
    ObjectSensorCount = DrvObjectSensorCount = ObjectSensorCountTot = 0;
}

} // namespace

extern "C" {

int ObjectSensor_Init(void)
{
    reset(0);
    return 0;
}

int ObjectSensor_New(void)
{
    tInfos *v = SimCore.VehicleInf;
    int n = v != nullptr ? iGetCountOpt(v, "Sensor.Object.N", 0, 1000) : 0;
    reset(n);
    for (int i = 0; i < n; i++)
        sensors::readSensorName(v, "Sensor.Object", i, ObjectSensor[i].bs);
    ObjectSensorCount = ObjectSensorCountTot = n;
    return 0;
}

int ObjectSensor_Calc(double) { return 0; }
void ObjectSensor_Delete(void) { reset(0); }
void ObjectSensor_Cleanup(void) { reset(0); }

int ObjectSensor_FindIndexForName(const char *name)
{
    return sensorArray.find(name, ObjectSensorCountTot);
}

void ObjectSensor_Enable(int index)
{
    if (index >= 0 && index < ObjectSensorCountTot)
        disabled[(size_t)index] = 0;
}

void ObjectSensor_Disable(int index)
{
    if (index >= 0 && index < ObjectSensorCountTot)
        disabled[(size_t)index] = 1;
}

tObjectSensorObj *ObjectSensor_GetObjectByObjId(int index, int objId)
{
    if (index < 0 || index >= ObjectSensorCountTot)
        return nullptr;
    tObjectSensorObj &t = ObjectSensor[index].relvTgt;
    return t.ObjId == objId && objId >= 0 ? &t : nullptr;
}

} // extern "C"
