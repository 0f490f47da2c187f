// doublewishbone_test_util.h — the DoubleWishbone axle in a test: the default car with its front axle
// the DoubleWishbone axle of the chassis test data, and access to the axle and the interface records.
#pragma once

#include "DoubleWishboneAxle.h"
#include "link_axle_test_util.h"

#include <string>
#include <vector>

namespace susptest {

using vq::doublewishbone::DoubleWishboneAxle;

class DoubleWishboneTest : public LinkAxleTest {
protected:
    DoubleWishboneTest() : LinkAxleTest("DoubleWishbone", true, "0.48") {}
    // The default car with the DoubleWishbone file (and keys set in it) on its front.
    tInfos *doubleWishboneCar(const std::vector<std::string> &axleKeys = {}) { return linkAxleCar(axleKeys); }
    DoubleWishboneAxle *axle() const
    {
        return model() != nullptr ? vq::doublewishbone::doubleWishboneOf(model()) : nullptr;
    }
};

} // namespace susptest
