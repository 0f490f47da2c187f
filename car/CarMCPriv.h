// CarMCPriv.h — what the car's design-configuration checks share: the saved car every check puts
// back, the check frame (switch key, simulation phase, error count, restore) and the checks the
// sequence runs.
#pragma once

#include "CarRecord.h"

#include <type_traits>

struct tInfos;

namespace vq::carmodel::mc {

// The car record holds its owned objects (tires, maps, road handles) by pointer; a check changes
// their states, never the objects, so a plain copy of the record saves and restores the car.
static_assert(std::is_trivially_copyable_v<tcar>, "the model checks copy the car record");

// The car as the sequence found it; null outside Car_ModelCheck_BeforePre.
tcar *savedCar();
void restoreCar();

// One check's frame: remembers the simulation phase and the error count on entry, runs in "SP
// Sim", and on success adds the weight, restores the car and the phase.
class CheckFrame {
public:
    CheckFrame();
    ~CheckFrame();
    CheckFrame(const CheckFrame &) = delete;
    CheckFrame &operator=(const CheckFrame &) = delete;
    // True once an error was logged since the check began: loops stop on it.
    bool errorLogged() const;
    // True when the run was asked to stop meanwhile.
    bool stopRequested() const;
    void done(int weight);

private:
    unsigned phase_;
    int nError_;
    int simState_;
};

// How far a sweep drove each axle's wheel travel and rack, against what the axle's kinematics maps
// span (the multibody axles): begin() before the sweep, sample() after each of its steps, report()
// at its end says once in the session log for each axle and range the sweep passed, naming the
// sweep.
class MapRangeWatch {
public:
    void begin();
    void sample();
    void report(const char *sweep) const;

private:
    static constexpr int kAxles = 4;
    struct Axle {
        double q0 = 0, q2 = 0; // m, the signed values farthest from 0
    };
    Axle axles_[kAxles];
};

extern int LogVariationKin, LogVariationFrc;
// The car's start position the sequence found (Fr0): the origin of the contact geometry.
extern double StartPos[3];

} // namespace vq::carmodel::mc

extern "C" {
// 1 switched off, 0 done, -1 failed.
int DoMC_Aerodynamics(struct tInfos *mc);
int DoMC_EngineTorque(struct tInfos *mc);
int DoMC_Tire(struct tInfos *mc);
int DoMC_SuspKnC(struct tInfos *mc);
int DoMC_SuspForceEl(struct tInfos *mc);
}
