// pt_generic_car.h — a conventional car for the generic powertrain, shared by its tests and the
// powertrain benchmark: the vehicle keys (Mapping engine, friction clutch, five-speed manual
// gearbox 3.5 / 2.1 / 1.4 / 1.0 / 0.8, driveline GenFront with final drive 3.9) and one 1 ms cycle
// of the stand-in vehicle around PowerTrain_Calc: the outside writes to the vehicle-control
// quantities, the tire torques from the wheel speeds, the brake torque from the pedal, then the
// vehicle's motion.
#pragma once

#include "DataDict.h"
#include "InfoUtils.h"
#include "PTGeneric.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "dl_stand_in.h"
#include "dt_test_chain.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <utility>

namespace ptgen {

inline const char *const kCarKeys[][2] = {
    {"PowerTrain.Kind", "Generic"},
    {"PowerTrain.Engine.Kind", "Mapping 1"},
    {"PowerTrain.Engine.I", "0.15"},
    {"PowerTrain.Engine.Mapping.Kind", "DragFullLoad"},
    {"PowerTrain.Engine.Exponent", "1"},
    {"PowerTrain.Engine.DragPower", "500 -15\n2000 -20\n4000 -30\n6000 -40\n6500 -45"},
    {"PowerTrain.Engine.FullLoadPower", "500 100\n2000 200\n4000 230\n6000 180\n6500 0"},
    {"PowerTrain.MotorISG.Pwr_max", "4"},
    {"PowerTrain.Clutch.Kind", "Manual 0"},
    {"PowerTrain.Clutch.Trq_max", "350"},
    {"PowerTrain.GearBox.Kind", "Manual 1"},
    {"PowerTrain.GearBox.iForwardGears", "3.5\n2.1\n1.4\n1.0\n0.8"},
    {"PowerTrain.GearBox.iBackwardGears", "-3.2"},
    {"PowerTrain.DL.Kind", "GenFront"},
    {"PowerTrain.DL.FDiff.i", "3.9"},
    {"PowerTrain.DL.FDiff.I_in", "0.01"},
    {"PowerTrain.DL.FDiff.I_out", "0.01"},
};

inline void setCarKeys(tInfos *inf)
{
    for (const auto &kv : kCarKeys)
        dttest::setKey(inf, kv[0], kv[1]);
}

// Registers what the generic powertrain needs beyond the frame's and the drivetrain's kinds.
inline void registerGenericKinds()
{
    PowerTrain_Register_Generic();
    PowerTrain_Register_ElectricComponents();
    PTControl_Register_Micro();
}

// The stand-in vehicle with air drag, and the cycle around the powertrain.
struct Road {
    dltest::StandIn car;
    double drag = 0.35;     // N per (m/s)^2
    double brakeTrq = 1500; // Nm per wheel at full pedal

    void cycle(double dt = 0.001)
    {
        DVA_HandleWriteAccess(DVA_VC);
        for (int w = 0; w < 4; w++) {
            tVhclWheel *wheel = Vehicle.Wheel[w];
            wheel->Trq_T2W = car.tireTorque(w, wheel->rotv);
            wheel->Trq_Brake = VehicleControl.Brake * brakeTrq;
        }
        PowerTrain_Calc(dt);
        car.Fx[0] -= drag * car.v * std::fabs(car.v); // the air acts on the body, booked on one wheel
        car.move(dt);
        SimCore.Time += dt;
        SimCore.CycleNo++;
    }
};

// An outside write to a vehicle-control quantity, applied at the next cycle.
inline void write(const char *name, double value)
{
    DVA_WriteRequest(name, 0, 1, 0, 0, value);
}

} // namespace ptgen
