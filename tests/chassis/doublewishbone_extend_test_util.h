// doublewishbone_extend_test_util.h — the DoubleWishboneExtend axle in a test: the default car with
// its front axle the DoubleWishboneExtend axle of the chassis test data (its spring preloaded at the
// design position, gentle dampers, stops beyond the travel the tests use), and access to the axle
// and the interface records.
#pragma once

#include "DoubleWishboneExtendAxle.h"
#include "axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::dwbext::DoubleWishboneExtendAxle;

class DoubleWishboneExtendTest : public AxleFileTest {
protected:
    DoubleWishboneExtendTest() : AxleFileTest("DoubleWishboneExtend") {}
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
    tInfos *extendCar(const std::vector<std::string> &axleKeys = {})
    {
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspF.Kin.0.FName", fileWith(axleKeys).c_str());
        InfoSetStr(inf, "SuspF.Spring.l0", "0.48");
        InfoSetTxtV(inf, "SuspF.Damp_Push", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetTxtV(inf, "SuspF.Damp_Pull", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
        InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
        return inf;
    }
    DoubleWishboneExtendAxle *axle() const
    {
        return car.AxleF.KinModels.n > 0 ? vq::dwbext::doubleWishboneExtendOf(car.AxleF.KinModels.Entries[0].MdlLeft)
                                         : nullptr;
    }
    tSuspKnCIF &IF(int side) const { return side == 0 ? car.AxleF.ModLeft.IF : car.AxleF.ModRight.IF; }

    double keptDeltaT = 0;
};

} // namespace susptest
