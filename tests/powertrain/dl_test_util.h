// dl_test_util.h — the fixture of the generic driveline tests: a stand-in for vehicle and tires
// (one mass on four wheels whose tire force grows with the slip speed up to a grip limit), the
// driveline created from keys through its slot, and cycles of five sub-steps with a given torque at
// the gearbox output, as the powertrain steps it.
#pragma once

#include "DriveLineGen.h"
#include "PTGeneric.h"
#include "dl_stand_in.h"
#include "dt_test_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

namespace dltest {

using dttest::Keys;

class DLTest : public dttest::DTTest {
protected:
    void SetUp() override
    {
        DTTest::SetUp();
        MyPTGeneric = tPTGeneric{};
        PowerTrain.OSRate = 5;
        powerTrain.WheelVxMin[0] = 1;
    }
    void TearDown() override
    {
        DynOSRate_Delete(&MyPTGeneric.OSR);
        DTTest::TearDown();
    }
    // The driveline of kind "<kind>" with these keys, as the powertrain creates it at a test-run
    // start: four wheels of 1 kgm^2, then its quantities; the vehicle stands still.
    int create(const char *kind, const Keys &more)
    {
        car = StandIn{};
        Vehicle.v = 0;
        PowerTrain.PowerTrain_IF = tPowerTrain_IF{};
        int rc = createWith(
            [](tInfos *inf) {
                tPTDriveLine_CfgIF &cfg = powerTrain.PTDriveLine.CfgIF;
                cfg = tPTDriveLine_CfgIF{};
                cfg.nWheels = Vehicle.Cfg.nWheels;
                for (int w = 0; w < 4; w++)
                    cfg.Wheel_Iyy[w] = 1;
                int r = DriveLine_New(inf);
                if (r == 0)
                    DriveLine_DeclQuants();
                return r;
            },
            [] { DriveLine_Delete(); }, {{"PowerTrain.DL.Kind", kind}}, more);
        return rc;
    }
    // One 1 ms cycle of five sub-steps with torque trq (Nm) at the gearbox output; the tires act
    // with the wheel speeds at the start of the cycle, as the vehicle hands them over.
    void cycle(double trq, double inert = 0.05)
    {
        tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
        for (int w = 0; w < 4; w++)
            ptIF.WheelIn[w].Trq_T2W = car.tireTorque(w, ptIF.WheelOut[w].rotv);
        PowerTrain.GearBox_IF.Trq_out = trq;
        PowerTrain.GearBox_IF.Inert_out = inert;
        for (int k = 0; k < 5; k++) {
            DriveTrq_Reset();
            DriveLine_Calc(0.0002);
        }
        car.move(0.001);
    }
    void run(double seconds, double trq)
    {
        for (int k = 0; k < (int)(seconds * 1000 + 0.5); k++)
            cycle(trq);
    }
    const tPTDriveLine_IF &dlIF() const { return PowerTrain.DriveLine_IF; }
    double wheelSpeed(int w) const { return PowerTrain.PowerTrain_IF.WheelOut[w].rotv; }

    StandIn car;
};

// Keys of an axle differential of ratio i: input and output inertias, efficiency.
inline Keys axleKeys(const char *diff, double i, double eta = 1)
{
    std::string p = std::string("PowerTrain.DL.") + diff;
    auto k = [&p](const char *name) {
        static std::deque<std::string> store; // keys outlive the call
        store.push_back(p + "." + name);
        return store.back().c_str();
    };
    return {{k("i"), std::to_string(i)}, {k("I_in"), "0.01"}, {k("I_out"), "0.01"}, {k("Eta"), std::to_string(eta)}};
}

inline Keys operator+(Keys a, const Keys &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace dltest
