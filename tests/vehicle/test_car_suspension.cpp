// The default car on its suspension: after the drop (or a start already at rest) every wheel
// carrier comes to rest where its spring and push buffer carry the body's share of the weight.
#include "car_test_util.h"

#include "Susp.h"

using cartest::CarTest;

namespace {

constexpr double g = 9.806;

// The body's 1000 kg sit midway between the axles, 2451.5 N on each wheel's suspension. Spring and
// buffers have 24,000 N/m each; the spring's length is 0.15 - q0 against its unloaded l0, the push
// buffer touches at 0.02 m of wheel travel: F = 24000 (q0 + l0 - 0.15) + 24000 max(0, q0 - 0.02).
// The default car's l0 of 0.2521 m carries it just below the design position on the spring alone;
// with 0.1 m (a spring in tension there) it sinks onto its buffers.
struct SettleCase {
    const char *label;
    std::string keys;
    double q0;
};

class CarSettle : public CarTest, public testing::WithParamInterface<SettleCase> {};

TEST_P(CarSettle, EachWheelCarriesItsShareOnSpringAndBuffer)
{
    ASSERT_EQ(create(GetParam().keys), 0);
    start();
    run(12); // the dampers of 24,000 N s/m creep with a time constant of 1 s on the spring alone
    const double share = 1000 * g / 4;
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const tSuspMod *m = car.pSuspMod[i];
        EXPECT_NEAR(m->q0, GetParam().q0, 2e-5);
        EXPECT_NEAR(m->q0p, 0, 1e-4);
        EXPECT_NEAR(m->Spring.Frc + m->Buffer.Frc, share, 0.002 * share);
        EXPECT_NEAR(Car.Whl[i].Fz, share + 40 * g, 0.002 * share);
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultCar, CarSettle,
                         testing::Values(SettleCase{"OnSpringAndPushBuffer",
                                                    "SuspF.Spring.l0 = 0.1\nSuspR.Spring.l0 = 0.1\n",
                                                    (2451.5 + 24000 * (0.05 + 0.02)) / 48000},
                                         SettleCase{"OnTheSpringAlone", "", 2451.5 / 24000 - (0.2521 - 0.15)}),
                         [](const testing::TestParamInfo<SettleCase> &i) { return std::string(i.param.label); });

} // namespace
