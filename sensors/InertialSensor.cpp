// InertialSensor.cpp — inertial and slip-angle sensors of the vehicle and its trailers: read at
// every test-run start (the previous run's quantities moved to a dummy first), computed per cycle.
#include "InertialSensor.h"

#include "SensorCommon.h"
#include "Sensors.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

// InertialSensor and SAngleSensor point at the storage of the vectors below. They must be set
// again whenever a vector gets new storage, so a record pointer kept elsewhere may not outlive a
// test-run start that needs more slots.
tBdySensor *InertialSensor = nullptr;
int InertialSensorCount = 0;
int InertialSensorCountMax = 5;
tSAngleSensor *SAngleSensor = nullptr;
int SAngleSensorCount = 0;
int SAngleSensorCountMax = 5;

namespace {

std::vector<tBdySensor> inertial;
std::vector<tSAngleSensor> sangle;
// The dictionary keeps addresses of the variables it shows. Retired quantities are declared again
// on these two records, whose addresses stay valid while the vectors are cleared, regrown or
// freed.
tBdySensor InertialSensorDummy;
tSAngleSensor SAngleSensorDummy;

// The vehicle file, then the trailer files while trailers are attached.
std::vector<tInfos *> parameterFiles()
{
    // The order fixes the slot numbers: vehicle sensors first, then those of the first and second
    // trailer. Entries are not checked here, so callers test each one for null.
    std::vector<tInfos *> files{SimCore.VehicleInf};
    if (SimCore.nTrailer > 0)
        files.push_back(SimCore.TrailerInf);
    if (SimCore.nTrailer > 1)
        files.push_back(SimCore.Trailer2Inf);
    return files;
}

// Sums one count key over the files, taking a missing or negative entry as 0. With 2 sensors in
// the vehicle file and 1 in the first trailer file the result is 3.
int countIn(const char *key)
{
    int n = 0;
    for (tInfos *inf : parameterFiles())
        if (inf != nullptr)
            n += std::max(0, iGetIntOpt(inf, key, 0));
    return n;
}

// live supplies the name and the signal choice, s the storage behind the quantities. Passing the
// same record twice publishes it; passing the dummy as s redirects the same names away from the
// record.
void declInertial(const tBdySensor &live, tBdySensor &s)
{
    const uint64_t sig = live.Signals;
    tDDefPrefix *d = DDefaultCreate("Sensor.Inertial.%s.", live.Name);
    DDefMeaning("position of the inertial sensor in Fr0");
    DDefDouble_3x1(d, "Pos_0", "m", s.Pos_0, DVA_None);
    DDefMeaning("velocity of the inertial sensor in Fr0");
    DDefDouble4_3x1(d, "Vel_0", "m/s", s.Vel_0, DVA_None);
    DDefMeaning("acceleration of the inertial sensor in Fr0");
    DDefDouble4_3x1(d, "Acc_0", "m/s^2", s.Acc_0, DVA_None);
    DDefMeaning("angular velocity of the inertial sensor in Fr0");
    DDefDouble4_3x1(d, "Omega_0", "rad/s", s.Omega_0, DVA_None);
    DDefMeaning("angular acceleration of the inertial sensor in Fr0");
    DDefDouble4_3x1(d, "Alpha_0", "rad/s^2", s.Alpha_0, DVA_None);
    // The quantities in the sensor's own frame exist just for records with the local signals
    // selected, so retiring must test the same flags as publishing did. That is why the flags come
    // from live and not from the dummy.
    if (sig & BdySensor_Local) {
        DDefMeaning("velocity of the inertial sensor in its own frame");
        DDefDouble4_3x1(d, "Vel_B", "m/s", s.Vel_B, DVA_None);
        DDefMeaning("acceleration the inertial sensor measures, in its own frame");
        DDefDouble4_3x1(d, "Acc_B", "m/s^2", s.Acc_B, DVA_None);
        DDefMeaning("angular velocity of the inertial sensor in its own frame");
        DDefDouble4_3x1(d, "Omega_B", "rad/s", s.Omega_B, DVA_None);
        DDefMeaning("angular acceleration of the inertial sensor in its own frame");
        DDefDouble4_3x1(d, "Alpha_B", "rad/s^2", s.Alpha_B, DVA_None);
    }
    DDefaultDelete(d);
}

void declSAngle(const tSAngleSensor &live, tSAngleSensor &s)
{
    tDDefPrefix *d = DDefaultCreate("Sensor.SAngle.%s.", live.bs.Name);
    DDefMeaning("slip angle of the sensor: the angle between its x axis and its velocity, 0 at or below 1 m/s");
    DDefDouble4(d, "Ang", "rad", &s.Ang, DVA_None);
    DDefaultDelete(d);
}

// The previous run's quantities move to the dummy, the records are cleared and none counts.
void retireInertial()
{
    // Slots whose Frame is null were never declared and are skipped. This has to run before the
    // records are cleared, since it needs their names and signal flags.
    for (int i = 0; i < InertialSensorCount; i++)
        if (inertial[(size_t)i].Frame != nullptr)
            declInertial(inertial[(size_t)i], InertialSensorDummy);
    for (tBdySensor &s : inertial)
        BdySensor_Clear(&s);
    InertialSensorCount = 0;
}

// The previous run's angles move to the dummy and none counts.
void retireSAngle()
{
    for (int i = 0; i < SAngleSensorCount; i++)
        if (sangle[(size_t)i].bs.Frame != nullptr)
            declSAngle(sangle[(size_t)i], SAngleSensorDummy);
    // Unlike retireInertial() this leaves the records filled; SAngleSensor_New clears them itself
    // afterwards.
    SAngleSensorCount = 0;
}

// Makes room for n records by doubling the capacity, so 5 becomes 20 for n = 12. New storage
// starts with empty records, while sufficient storage is returned untouched, which is why callers
// clear old records first.
template <class Rec> Rec *grow(std::vector<Rec> &v, int &capacity, int n)
{
    // The test for an empty vector covers a start after a cleanup, which frees the storage but
    // leaves the capacity number as it was.
    if (capacity < n || v.empty()) {
        while (capacity < n)
            capacity *= 2;
        v.assign((size_t)capacity, Rec{});
    }
    return v.data();
}

// Maps the CalcClass text to signal flags. Text other than the two compared here, including the
// default "Global+Local", selects global and local signals without the no-gravity flag.
uint64_t signalSet(const std::string &calcClass)
{
    if (calcClass == "Global")
        return BdySensor_Global;
    if (calcClass == "Global+LocalNoG")
        return BdySensor_Global | BdySensor_Local | BdySensor_NoGravity;
    return BdySensor_Global | BdySensor_Local;
}

// Relies on the numeric order of the simulation states. It gates the searches by name; access by
// index does not ask it.
bool lookupAllowed()
{
    return SimCore.State <= SCState_StartWait;
}

} // namespace

extern "C" {

int InertialSensor_Init(void)
{
    InertialSensorCountMax = 5;
    inertial.assign(5, tBdySensor{});
    InertialSensor = inertial.data();
    InertialSensorCount = 0;
    InertialSensorDummy = tBdySensor{};
    return 0;
}

int InertialSensor_New(void)
{
    // The old names must be redirected before anything else, because the code below may replace
    // the storage they point to. It also runs when the new configuration has no sensors.
    retireInertial();
    const int n = countIn("Sensor.Inertial.N");
    if (n == 0)
        return 0;
    InertialSensor = grow(inertial, InertialSensorCountMax, n);
    int i = 0;
    for (tInfos *inf : parameterFiles()) {
        const int nFile = inf != nullptr ? std::max(0, iGetIntOpt(inf, "Sensor.Inertial.N", 0)) : 0;
        // k restarts at 0 in each file while i runs on. With 2 sensors in the vehicle file, the
        // trailer's Sensor.Inertial.0 lands in slot 2.
        for (int k = 0; k < nFile; k++, i++) {
            const std::string pre = "Sensor.Inertial." + std::to_string(k);
            tBdySensor &s = inertial[(size_t)i];
            if (iGetNamedBdySensor(inf, pre.c_str(), &s) != 0)
                continue; // logged there; the slot stays cleared but counted
            BdySensor_SelectSignals(&s, signalSet(iGetStrOpt(inf, (pre + ".CalcClass").c_str(), "Global+Local")));
        }
    }
    InertialSensorCount = n;
    // Declaring waits until all slots are filled and skips those whose reading failed, recognised
    // by their null Frame.
    for (int k = 0; k < n; k++)
        if (inertial[(size_t)k].Frame != nullptr)
            declInertial(inertial[(size_t)k], inertial[(size_t)k]);
    return 0;
}

int InertialSensor_Calc(double)
{
    // There is no test of the simulation state here, in contrast to SAngleSensor_Calc.
    for (int i = 0; i < InertialSensorCount; i++)
        BdySensor_Calc(&inertial[(size_t)i]);
    return 0;
}

int InertialSensor_Cleanup(void)
{
    // Redirects the dictionary entries to the dummy before the vector they point into is freed.
    retireInertial();
    inertial.clear();
    inertial.shrink_to_fit();
    InertialSensor = nullptr;
    return 0;
}

int InertialSensor_FindIndexForName(const char *name)
{
    // A null name or a state past the limit ends the loop before its first pass, giving -1. With
    // duplicate names the lowest index wins.
    for (int i = 0; name != nullptr && lookupAllowed() && i < InertialSensorCount; i++)
        if (strcmp(inertial[(size_t)i].Name, name) == 0)
            return i;
    return -1;
}

tBdySensor *InertialSensor_GetByIndex(int index)
{
    return index >= 0 && index < InertialSensorCount ? &inertial[(size_t)index] : nullptr;
}

int SAngleSensor_Init(void)
{
    SAngleSensorCountMax = 5;
    sangle.assign(5, tSAngleSensor{});
    SAngleSensor = sangle.data();
    SAngleSensorCount = 0;
    SAngleSensorDummy = tSAngleSensor{};
    return 0;
}

int SAngleSensor_New(void)
{
    retireSAngle();
    // Must follow retireSAngle(), which still needs the names and frames of the old records. It
    // also resets Ang to 0 for the new run.
    for (tSAngleSensor &s : sangle)
        s = tSAngleSensor{};
    const int n = countIn("Sensor.SAngle.N");
    if (n == 0)
        return 0;
    SAngleSensor = grow(sangle, SAngleSensorCountMax, n);
    int i = 0;
    for (tInfos *inf : parameterFiles()) {
        const int nFile = inf != nullptr ? std::max(0, iGetIntOpt(inf, "Sensor.SAngle.N", 0)) : 0;
        for (int k = 0; k < nFile; k++, i++) {
            const std::string pre = "Sensor.SAngle." + std::to_string(k);
            tSAngleSensor &s = sangle[(size_t)i];
            // The angle needs the velocity in the sensor's own axes, so the local signals suffice.
            // A failed slot stays counted but is not declared.
            if (iGetNamedBdySensor(inf, pre.c_str(), &s.bs) == 0)
                BdySensor_SelectSignals(&s.bs, BdySensor_Local);
        }
    }
    SAngleSensorCount = n;
    for (int k = 0; k < n; k++)
        if (sangle[(size_t)k].bs.Frame != nullptr)
            declSAngle(sangle[(size_t)k], sangle[(size_t)k]);
    return 0;
}

int SAngleSensor_Calc(double)
{
    // Outside the simulation phase the angles keep their last value, which is 0 after a start.
    if (SimCore.State != SCState_Simulate)
        return 0;
    for (int i = 0; i < SAngleSensorCount; i++) {
        tSAngleSensor &s = sangle[(size_t)i];
        BdySensor_Calc(&s.bs);
        // The threshold applies to the forward component and not to the speed, so reversing or
        // sliding sideways gives 0 as well. A velocity of (20, 1) m/s gives atan2(1, 20), about
        // 0.05 rad.
        s.Ang = s.bs.Vel_B[0] > 1 ? std::atan2(s.bs.Vel_B[1], s.bs.Vel_B[0]) : 0;
    }
    return 0;
}

int SAngleSensor_Cleanup(void)
{
    // As for the inertial sensors, the entries leave the records before these are freed.
    retireSAngle();
    sangle.clear();
    sangle.shrink_to_fit();
    SAngleSensor = nullptr;
    return 0;
}

int SAngleSensor_FindIndexForName(const char *name)
{
    for (int i = 0; name != nullptr && lookupAllowed() && i < SAngleSensorCount; i++)
        if (strcmp(sangle[(size_t)i].bs.Name, name) == 0)
            return i;
    return -1;
}

tSAngleSensor *SAngleSensor_GetByIndex(int index)
{
    return index >= 0 && index < SAngleSensorCount ? &sangle[(size_t)index] : nullptr;
}

// The ultrasonic raw-signal interface is present for the programs that look for it.
void *USonicRSI = nullptr;
// Stays 0, as the functions below do no work and just return 0.
int USonicRSICount = 0;
int USonicRSI_Init(void)
{
    return 0;
}
int USonicRSI_New(void)
{
    return 0;
}
int USonicRSI_Calc(void)
{
    return 0;
}
int USonicRSI_Cleanup(void)
{
    return 0;
}
int USonicRSI_FindIndexForName(void)
{
    return 0;
}

} // extern "C"
