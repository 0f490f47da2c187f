// The DoubleWishbone axle kind on the car's front axle, made from the chassis test data: its keys
// and their refusals, the rest solution, the steering rack as the maps' second input, the toe that
// follows it, the camber gain of the wishbones' geometry, and the stabilizer link's partner.
#include "doublewishbone_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::doublewishbone;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class DoubleWishboneKindTest : public DoubleWishboneTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(doubleWishboneCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    DoubleWishboneAxle *a = nullptr;
};

TEST_F(DoubleWishboneKindTest, MakesWithEitherIntegrator)
{
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        for (int i = 0; i < nDOF; i++)
            EXPECT_EQ(*a->ax.qPtr[i], 0) << i;
    }
}

} // namespace
