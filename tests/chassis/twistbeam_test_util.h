// twistbeam_test_util.h — a twist-beam axle in a test: the default car with its rear axle the
// TwistBeam (or TwistBeamExtend) axle of the chassis test data (its spring preloaded at the design position, gentle
// dampers, stops beyond the travel the tests use), and access to the axle and the interface records.
#pragma once

#include "TwistBeamAxle.h"
#include "TwistBeamExtendAxle.h"
#include "axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::twistbeam::TwistBeamAxle;

class TwistBeamTest : public AxleFileTest {
protected:
    explicit TwistBeamTest(const char *file = "TwistBeam") : AxleFileTest(file) {}
    // The explicit integrator's rate search runs its trials at the car's step.
    void SetUp() override
    {
        AxleFileTest::SetUp();
        keptDeltaT = SimCore.DeltaT;
        SimCore.DeltaT = 0.001;
    }
    void TearDown() override
    {
        SimCore.DeltaT = keptDeltaT;
        AxleFileTest::TearDown();
    }
    tInfos *twistBeamCar(const std::vector<std::string> &axleKeys = {})
    {
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspR.Kin.0.FName", fileWith(axleKeys).c_str());
        InfoSetStr(inf, "SuspR.Spring.l0", "0.3");
        InfoSetTxtV(inf, "SuspR.Damp_Push", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetTxtV(inf, "SuspR.Damp_Pull", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetStr(inf, "SuspR.Buf_Push.tz0", "0.09");
        InfoSetStr(inf, "SuspR.Buf_Pull.tz0", "-0.09");
        return inf;
    }
    TwistBeamAxle *axle() const
    {
        return car.AxleR.KinModels.n > 0 ? vq::twistbeam::twistBeamOf(car.AxleR.KinModels.Entries[0].MdlLeft)
                                         : nullptr;
    }
    vq::linkaxle::LinkAxle *linkAxle() const
    {
        return car.AxleR.KinModels.n > 0 ? vq::linkaxle::axleOf(car.AxleR.KinModels.Entries[0].MdlLeft) : nullptr;
    }
    tSuspKnCIF &IF(int side) const { return side == 0 ? car.AxleR.ModLeft.IF : car.AxleR.ModRight.IF; }

    double keptDeltaT = 0;
};

} // namespace susptest
