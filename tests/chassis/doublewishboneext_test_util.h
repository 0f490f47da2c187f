// doublewishboneext_test_util.h — the DoubleWishboneExtend axle in a test: the default car with
// its front axle the DoubleWishboneExtend axle of the chassis test data, and access to the axle and
// the interface records.
#pragma once

#include "DoubleWishboneExtendAxle.h"
#include "link_axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::doublewishboneext::DoubleWishboneExtendAxle;

class DoubleWishboneExtendTest : public LinkAxleTest {
protected:
    DoubleWishboneExtendTest() : LinkAxleTest("DoubleWishboneExtend", true, "0.48") {}
    tInfos *doubleWishboneExtendCar(const std::vector<std::string> &axleKeys = {}) { return linkAxleCar(axleKeys); }
    DoubleWishboneExtendAxle *axle() const
    {
        return model() != nullptr ? vq::doublewishboneext::doubleWishboneExtendOf(model()) : nullptr;
    }
};

} // namespace susptest
