// The McPhersonExtend axle kind on the car's front axle, made from the chassis test data.
#include "mcpherson_test_util.h"

#include "McPhersonExtendPriv.h"

#include <gtest/gtest.h>

using namespace susptest;
using ExtAxle = vq::mcphext::tSuspMBSModel;

namespace {

// Steps an axle under each of the two integrators with zeroed wheel interfaces and checks that its
// coordinates stay near zero, so the state it was created in must already be an equilibrium.
const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3"};

class McPhersonExtendKindTest : public McPhersonExtendTest {
protected:
    bool make(const std::vector<std::string> &keys)
    {
        const int rc = create(mcphersonCar(keys));
        // Reassigned even when create fails, so m does not keep pointing at the previous
        // integrator's axle.
        m = extAxle();
        return rc == 0 && m != nullptr;
    }
    ExtAxle *m = nullptr;
};

TEST_F(McPhersonExtendKindTest, Smoke)
{
    AppStartInfo.CarTrace = 1;
    for (const char *integ : {"LEIF", "Explicit"}) {
        resetAxle();
        ASSERT_TRUE(make({"Cfg.nSteps_qComp=5", "Cfg.nSteps_qSteer=5", "Cfg.nSteps_Frc=3", std::string("Integrator=") + integ})) << testing::PrintToString(problems());
        tSuspKnCIF L{}, R{};
        // One substep: at an OSRate of 2, dt is 0.0005 and the 1000 calls span 0.5 s.
        const double dt = 0.001 / m->OSR.OSRate;
        for (int k = 0; k < 1000; k++)
            vq::mcphext::McPhersonExtend_Calc_Step(m, &L, &R, 1, dt);
        for (int i = 0; i < vq::mcphext::nDOF; i++)
            EXPECT_NEAR(*m->qPtr[i], 0, 2e-5) << i;
    }
    AppStartInfo.CarTrace = 0;
}

} // namespace
