// The McPherson axle kind.
#include "mcpherson_test_util.h"

#include "Log.h"

using namespace susptest;

namespace {

TEST_F(McPhersonTest, Smoke)
{
    for (const char *integ : {"LEIF", "Explicit"}) {
        resetAxle();
        tInfos *inf = mcphersonCar({std::string("Integrator=") + integ});
        ASSERT_EQ(create(inf), 0) << testing::PrintToString(problems());
        tSuspMBSModel *m = axle();
        ASSERT_NE(m, nullptr);
        printf("%s OSRate %d\n", integ, m->OSR.OSRate);
        SimCore.State = SCState_Simulate;
        for (int i = 0; i < 300; i++) {
            ASSERT_EQ(cycle(0.001), 0);
            if (i % 50 == 0 || i < 8)
                printf("%d tz %g %g com %g rz %g  ls %g  damp.t %g  WC.tz %g\n", i, car.pSuspMod[0]->Tot[2], car.pSuspMod[1]->Tot[2],
                       car.pSuspMod[0]->Com[2], car.pSuspMod[0]->Tot[5], car.pSuspMod[0]->Tot[6], m->S[0].Damp.t, m->S[0].WC.t[2]);
        }
        car.pSuspMod[0]->q2 = car.pSuspMod[1]->q2 = 0.01;
        for (int i = 0; i < 300; i++)
            ASSERT_EQ(cycle(0.001), 0);
        printf("steer: rz %g %g kin %g %g\n", car.pSuspMod[0]->Tot[5], car.pSuspMod[1]->Tot[5], car.pSuspMod[0]->Kin[5], car.pSuspMod[1]->Kin[5]);
        SimCore.State = SCState_Idle;
    }
}

} // namespace
