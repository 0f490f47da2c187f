// Every multibody axle kind in its static and dynamic modes, as the kind builds it for the default
// car from the chassis test data: a wheel load the car adds (a spring force beyond the spring's)
// presses the axle's own wheel into its tire plunger, and the car's tire carries that load itself;
// the compliance the axle hands the car holds none of that deflection, and the kinematic part is
// the maps' at the car's travel.
#include "link_axle_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace susptest;
using vq::linkaxle::LinkAxle;

struct KindOnAxle {
    const char *file;     // the kind's data file of the chassis test data
    bool front;           // on the front axle, else on the rear
    const char *springL0; // the spring's length at the design position
};

const KindOnAxle kKinds[] = {
    {"McPherson", true, "0.3734"},    {"McPhersonExtend", true, "0.3734"},
    {"DoubleWishbone", true, "0.48"}, {"DoubleWishboneExtend", true, "0.48"},
    {"FourLink", false, "0.3"},       {"FourLinkExtend", false, "0.3"},
    {"TwistBeam", false, "0.3"},      {"TwistBeamExtend", false, "0.3"},
};

class AxleOwnTravel : public LinkAxleTest, public testing::WithParamInterface<KindOnAxle> {
protected:
    AxleOwnTravel() : LinkAxleTest(GetParam().file, GetParam().front, GetParam().springL0) {}
};

TEST_P(AxleOwnTravel, TirePlungersDeflectionIsNoCompliance)
{
    const double q0 = 0.02, load = 1500; // m, N
    for (const char *mode : {"Stat", "Dyn"}) {
        SCOPED_TRACE(mode);
        resetAxle();
        ASSERT_EQ(create(linkAxleCar({std::string("CalcMode=") + mode})), 0) << testing::PrintToString(problems());
        LinkAxle &a = *linkAxle();
        const int w0 = front ? 0 : 2;
        EXPECT_EQ(cycle(0), 0);
        SimCore.State = SCState_Simulate;
        // Over the first 100 cycles the wheels go to q0 and the left one takes the load.
        for (int k = 0; k < (mode[0] == 'S' ? 150 : 1500); k++) {
            const double r = std::min(1.0, (k + 1) / 100.0);
            for (int w = w0; w < w0 + 2; w++)
                car.pSuspMod[w]->q0 = r * q0;
            car.pSuspMod[w0]->Spring.Frc_ext = r * load;
            if (cycle(0.001) != 0) {
                ADD_FAILURE() << "cycle " << k << ": " << testing::PrintToString(problems());
                break;
            }
        }
        SimCore.State = SCState_Idle;
        const tSuspMod &L = *car.pSuspMod[w0], &R = *car.pSuspMod[w0 + 1];
        const double sunk = a.ax.S[0].Whl.t[2] - a.ax.S[0].Wheel.pos[2] - L.Kin[SuspKin_tz];
        EXPECT_LT(sunk, -3e-3) << "m: the load presses the axle's wheel into its plunger";
        EXPECT_NEAR(L.Com[SuspKin_tz], 0, 5e-5) << "m, against " << sunk << " m of the plunger";
        EXPECT_NEAR(R.Com[SuspKin_tz], 0, 5e-5) << "m";
        const double kin = L.Kin[SuspKin_tz];
        EXPECT_EQ(cycle(0), 0);
        EXPECT_EQ(kin, L.Kin[SuspKin_tz]) << "the maps at the car's travel";
        for (int w = w0; w < w0 + 2; w++)
            car.pSuspMod[w]->Spring.Frc_ext = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AxleOwnTravel, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<KindOnAxle> &p) { return std::string(p.param.file); });

} // namespace
