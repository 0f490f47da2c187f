// The FourLink axle kind on the car's rear axle, made from the chassis test data.
#include "fourlink_test_util.h"

#include <gtest/gtest.h>

using namespace susptest;

namespace {

const std::vector<std::string> kCoarse = {"Cfg.nSteps_qComp=5", "Cfg.nSteps_Frc=3"};

class FourLinkKindTest : public FourLinkTest {};

TEST_F(FourLinkKindTest, Smoke)
{
    AppStartInfo.CarTrace = 1;
    const int rc = create(fourLinkCar(kCoarse));
    AppStartInfo.CarTrace = 0;
    for (auto &l : vqtest::LogCapture::lines())
        printf("%s", l.text.c_str());
    ASSERT_EQ(rc, 0) << testing::PrintToString(problems());
    ASSERT_NE(axle(), nullptr);
}

} // namespace
