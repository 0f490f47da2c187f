// twistbeam_test_util.h — a twist-beam axle in a test: the default car with its rear axle the
// TwistBeam (or TwistBeamExtend) axle of the chassis test data (its spring preloaded at the design position, gentle
// dampers, stops beyond the travel the tests use), and access to the axle and the interface records.
#pragma once

#include "TwistBeamAxle.h"
#include "TwistBeamExtendAxle.h"
#include "link_axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::twistbeam::TwistBeamAxle;

class TwistBeamTest : public LinkAxleTest {
protected:
    explicit TwistBeamTest(const char *file = "TwistBeam") : LinkAxleTest(file, false, "0.3") {}
    // The default car with the axle's file (and keys set in it) on its rear.
    tInfos *twistBeamCar(const std::vector<std::string> &axleKeys = {}) { return linkAxleCar(axleKeys); }
    TwistBeamAxle *axle() const { return model() != nullptr ? vq::twistbeam::twistBeamOf(model()) : nullptr; }
};

} // namespace susptest
