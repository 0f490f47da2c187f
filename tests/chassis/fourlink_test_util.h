// fourlink_test_util.h — the FourLink axles in a test: the default car with its rear axle the
// FourLink (or FourLinkExtend) axle of the chassis test data, and access to the axle and the
// interface records.
#pragma once

#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"
#include "link_axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::fourlink::FourLinkAxle;

class FourLinkTest : public LinkAxleTest {
protected:
    explicit FourLinkTest(const char *file = "FourLink") : LinkAxleTest(file, false, "0.3") {}
    // The default car with the axle's file (and keys set in it) on its rear.
    tInfos *fourLinkCar(const std::vector<std::string> &axleKeys = {}) { return linkAxleCar(axleKeys); }
    FourLinkAxle *axle() const { return model() != nullptr ? vq::fourlink::fourLinkOf(model()) : nullptr; }
    // A FourLinkExtend axle's record.
    vq::fourlinkext::tSuspMBSModel *extRecord() const
    {
        return model() != nullptr ? vq::fourlinkext::recordOf(model()) : nullptr;
    }
};

} // namespace susptest
