// The DoubleWishboneExtend axle kind on the car's front axle, made from the chassis test data: its
// refusals (no steering, the bar's bearings on the vehicle, the lower wishbones' vehicle bushings),
// the rest solution over its 43 unknowns, the steering through the box and rack, and the subframe's
// balance.
#include "doublewishbone_extend_test_util.h"

#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::dwbext;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class DoubleWishboneExtendKindTest : public DoubleWishboneExtendTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(extendCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    DoubleWishboneExtendAxle *a = nullptr;
};

TEST_F(DoubleWishboneExtendKindTest, CreatesAtRestOnItsDesignPosition)
{
    for (const char *integ : {"LEIF", "MV"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_EQ(a->ax.n, nDOF);
        // The rest offsets make the design position an equilibrium: every acceleration small.
        tSuspKnCIF L{}, R{};
        a->setCoords(nullptr, true);
        a->step(&L, &R, 0, 0);
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*a->ax.qppPtr[i], 0, 1e-3) << i;
    }
}

} // namespace
