// SteeringVhcl.cpp — the vehicle as the steering sees it: simulation phase and model-check switches,
// the wheels' loads on their steer coordinates, the driver's input, the steering wheel's state in
// the vehicle record and the sign probe on the front kinematics. The car model's records are met
// here only.
#include "SteeringPriv.h"

#include "CarRecord.h"
#include "Car_Susp.h"
#include "DrivManRecord.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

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
    return Vehicle.SPMMPASMode;
}

bool modelCheckRackLock()
{
    return Vehicle.SPMMRackLocked != 0;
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
    return car.Steering_RatioAxleF2;
}

namespace {

// The wheel module of a wheel of this vehicle, or null while the car has none.
tSuspMod *wheelModule(int wheel)
{
    return wheel >= 0 && wheel < 8 && wheel < Vehicle.Cfg.nWheels ? car.pSuspMod[wheel] : nullptr;
}

} // namespace

bool wheelRackLoad(int wheel, double &frc, double &inert)
{
    const tSuspMod *m = wheelModule(wheel);
    if (m == nullptr)
        return false;
    frc = m->GenFrc[2];
    inert = m->GenInert[2];
    return true;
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

namespace {

// Kinematic steer angle of the front-left wheel with both front racks at q.
double frontLeftSteerAngle(tSuspMod *left, tSuspMod *right, double q)
{
    left->q2 = right->q2 = q;
    Car_Susp_KnC_Calc(0);
    return left->Kin[SuspKin_rz];
}

} // namespace

// Without front kinematics the probe sees no steer angle, which reads as the positive sign.
int probeSign(double b)
{
    tSuspMod *left = wheelModule(0), *right = wheelModule(1);
    if (left == nullptr || right == nullptr || car.pAxle[0] == nullptr)
        return 1;
    const double a1 = frontLeftSteerAngle(left, right, -0.17453292 * b);
    const double a2 = frontLeftSteerAngle(left, right, 0.17453292 * b);
    frontLeftSteerAngle(left, right, 0);
    return (a2 - a1) / 0.34906584 < 0 ? -1 : 1;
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
