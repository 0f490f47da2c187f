// fourlink_test_util.h — the FourLink axles in a test: the default car with its rear axle the
// FourLink (or FourLinkExtend) axle of the chassis test data (its spring preloaded at the design
// position, gentle dampers, stops beyond the travel the tests use), and access to the axle and the
// interface records.
#pragma once

#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"
#include "axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::fourlink::FourLinkAxle;

class FourLinkTest : public AxleFileTest {
protected:
    explicit FourLinkTest(const char *file = "FourLink") : AxleFileTest(file) {}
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
    // The default car with the axle's file (and keys set in it) on its rear.
    tInfos *fourLinkCar(const std::vector<std::string> &axleKeys = {})
    {
        tInfos *inf = defaultCar();
        InfoSetStr(inf, "SuspR.Kin.0.FName", fileWith(axleKeys).c_str());
        InfoSetStr(inf, "SuspR.Spring.l0", "0.3");
        // The dampers' force comes from the last cycle's rate: a light carrier needs them gentle.
        InfoSetTxtV(inf, "SuspR.Damp_Push", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetTxtV(inf, "SuspR.Damp_Pull", "0.0 0.0", "1.0 2500.0", nullptr);
        InfoSetStr(inf, "SuspR.Buf_Push.tz0", "0.09");
        InfoSetStr(inf, "SuspR.Buf_Pull.tz0", "-0.09");
        return inf;
    }
    FourLinkAxle *axle() const
    {
        return car.AxleR.KinModels.n > 0 ? vq::fourlink::fourLinkOf(car.AxleR.KinModels.Entries[0].MdlLeft) : nullptr;
    }
    // The rear axle as the frame sees it, and a FourLinkExtend axle's record.
    vq::linkaxle::LinkAxle *linkAxle() const
    {
        return car.AxleR.KinModels.n > 0 ? vq::linkaxle::axleOf(car.AxleR.KinModels.Entries[0].MdlLeft) : nullptr;
    }
    vq::fourlinkext::tSuspMBSModel *extRecord() const
    {
        return car.AxleR.KinModels.n > 0 ? vq::fourlinkext::recordOf(car.AxleR.KinModels.Entries[0].MdlLeft)
                                         : nullptr;
    }
    tSuspKnCIF &IF(int side) const { return side == 0 ? car.AxleR.ModLeft.IF : car.AxleR.ModRight.IF; }

    double keptDeltaT = 0;
};

} // namespace susptest
