// SteeringVhcl.cpp — the vehicle as the steering sees it: simulation phase and model-check switches,
// the wheels' loads on their steer coordinates, the driver's input, the steering wheel's state in
// the vehicle record and the sign probe on the front kinematics. The car model's records are met
// here only.
#include "SteeringPriv.h"

#include "Car.h"
#include "CarRecord.h"
#include "DrivMan.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControl.h"

namespace steer {

unsigned simPhase()
{
    return Car.SimPhase;
}

bool modelCheckRun()
{
    return (AppStartInfo.ModelCheckMode & 3) != 0;
}

int modelCheckAssist()
{
    return Vehicle.MC_SteerAssist;
}

bool modelCheckRackLock()
{
    return Vehicle.MC_SteerRackLock != 0;
}

double vehicleSpeed()
{
    return Vehicle.v;
}

int wheelCount()
{
    return Vehicle.Cfg.nWheels;
}

int extraAxles()
{
    return Vehicle_nAxle;
}

double ratioAxleF2()
{
    return 0;
}

// The car has no wheel modules yet that would carry loads on steer coordinates: the loads stay
// what was written into Steering.
bool wheelRackLoad(int, double &, double &)
{
    return false;
}

void publishSteer(const tSteering_IF &IF)
{
    Vehicle.Steer.Ang = IF.WhlAng;
    Vehicle.Steer.Vel = IF.WhlAngVel;
    Vehicle.Steer.Acc = IF.WhlAngAcc;
    Vehicle.Steer.Trq = IF.WhlTrq;
}

void setSteerByTorque(int flag)
{
    Vehicle.Cfg.SteerBy = flag != 0 ? SteerBy_Torque : SteerBy_Angle;
}

// Without front kinematics the probe sees no steer angle, which reads as the positive sign.
int probeSign(double)
{
    return 1;
}

double startSteerAngle()
{
    return DrivMan.Init.SteerAng;
}

unsigned driverSteerBy()
{
    return (unsigned)DrivMan.SteerBy;
}

void driverSteer(double &ang, double &angVel, double &angAcc, double &trq)
{
    ang = VehicleControl.Steering.Ang;
    angVel = VehicleControl.Steering.AngVel;
    angAcc = VehicleControl.Steering.AngAcc;
    trq = VehicleControl.Steering.Trq;
}

tInfos *testRunParams()
{
    return SimCore.TestRun;
}

} // namespace steer
