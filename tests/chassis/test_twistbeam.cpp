// The TwistBeam axle kind on the car's rear axle, made from the chassis test data.
#include "twistbeam_test_util.h"

#include "DataDict.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace susptest;
using namespace vq::twistbeam;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_Frc=3"};

std::vector<std::string> coarseWith(std::vector<std::string> more)
{
    more.insert(more.begin(), kCoarse.begin(), kCoarse.end());
    return more;
}

class TwistBeamKindTest : public TwistBeamTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(twistBeamCar(keys));
        a = axle();
        return rc == 0 && a != nullptr;
    }
    void TearDown() override
    {
        AppStartInfo.CarTrace = 0;
        TwistBeamTest::TearDown();
    }
    TwistBeamAxle *a = nullptr;
};

TEST_F(TwistBeamKindTest, RestSolutionHoldsTheAxleAtItsDesignPosition)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        resetAxle();
        capture->clear();
        ASSERT_TRUE(make(coarseWith({std::string("Integrator=") + integ}))) << testing::PrintToString(problems());
        EXPECT_TRUE(logged("Bench: RegulaFalsi-Calls: "));
        EXPECT_TRUE(logged("TwistBeam Axle Model Parameters"));
        tSuspKnCIF L{}, R{};
        const double dt = 0.001 / a->ax.OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            a->step(&L, &R, 1, dt);
        for (int i = 0; i < nDOF; i++)
            EXPECT_NEAR(*a->ax.qPtr[i], 0, 2e-5) << i;
        EXPECT_NEAR(L.Kin[SuspKin_tz], 0, 2e-5);
    }
}

} // namespace
