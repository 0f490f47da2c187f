// dl_stand_in.h — a stand-in for vehicle and tires, used by the driveline and powertrain tests and
// the powertrain benchmark: one mass on four wheels whose tire force grows with the slip speed up
// to a grip limit; it writes the vehicle's speed.
#pragma once

#include "Vehicle.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace dltest {

// Vehicle and tires: a mass driven by four tire forces; wheel radius 0.3 m.
struct StandIn {
    double mass = 1200;                                 // kg
    double radius = 0.3;                                // m
    double stiffness = 3000;                            // N per m/s of slip speed
    std::array<double, 4> grip{4000, 4000, 4000, 4000}; // N, largest tire force per wheel
    std::array<double, 4> Fx{};
    double v = 0; // m/s, forward

    // The tire torque on wheel w turning at rotv.
    double tireTorque(int w, double rotv)
    {
        Fx[w] = std::clamp(stiffness * (rotv * radius - v), -grip[w], grip[w]);
        return -Fx[w] * radius;
    }
    void move(double dt)
    {
        v += dt * (Fx[0] + Fx[1] + Fx[2] + Fx[3]) / mass;
        Vehicle.v = std::fabs(v);
    }
};

} // namespace dltest
