// The rig step on the default car: the body driven at the rates set, the wheels integrated from
// the reduced equations, the contact loads a test prescribes in place of the tire's and the tires
// on the rig's own plates.
#include "car_test_util.h"

#include "CarSPMM.h"
#include "CarSPMMPriv.h"
#include "TireShell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

class RigStep : public cartest::CarTest {
protected:
    void SetUp() override
    {
        CarTest::SetUp();
        vq::spmm::rig = {};
        ASSERT_EQ(create(), 0);
        start();
        car_SimPhase_Set(SP_Sim);
        Vehicle.SPMMActive = 1;
        Vehicle.SPMMPASMode = 1;
    }
    void TearDown() override
    {
        Vehicle.SPMMActive = Vehicle.SPMMPASMode = 0;
        CarTest::TearDown();
    }

    // What the rig leaves in every wheel's tire interface and contact record.
    static std::vector<double> tireLoads()
    {
        std::vector<double> v;
        for (int i = 0; i < 4; i++) {
            const tTireIF &IF = car.pTire[i]->IF;
            const tSuspTireCP &cp = car.pSuspMod[i]->TireCP;
            for (const double *x :
                 {IF.Frc_W, IF.Trq_W, IF.FrcC, IF.TrqC, cp.Tire.Frc_W, cp.Tire.Trq_W, cp.Tire.FrcC, cp.Tire.TrqC})
                v.insert(v.end(), x, x + 3);
            v.push_back(car.pSuspMod[i]->q0);
        }
        return v;
    }
};

TEST_F(RigStep, DrivesTheBodyAtItsRatesAndIntegratesTheWheels)
{
    tBdyFrame &F = car.Fr1;
    const double x = F.t_0[0], y = F.t_0[1], z = F.t_0[2], yaw = F.r_zyx[2], roll = F.r_zyx[0];
    F.v_0[2] = 0.003;
    F.rv_zyx[0] = 0.25 / 57.29577951;
    double q0[4], q0p[4];
    for (int i = 0; i < 4; i++) {
        q0[i] = car.pSuspMod[i]->q0;
        q0p[i] = car.pSuspMod[i]->q0p;
    }
    Vehicle_SPMM_Calc(nullptr);
    EXPECT_DOUBLE_EQ(F.t_0[2], z + 0.001 * 0.003);
    EXPECT_DOUBLE_EQ(F.r_zyx[0], roll + 0.001 * 0.25 / 57.29577951);
    EXPECT_EQ(F.t_0[0], x);
    EXPECT_EQ(F.t_0[1], y);
    EXPECT_EQ(F.r_zyx[2], yaw);
    for (double a : F.a_0)
        EXPECT_EQ(a, 0);
    for (int i = 0; i < 4; i++) {
        const tSuspMod &m = *car.pSuspMod[i];
        EXPECT_TRUE(std::isfinite(m.q0pp)) << i;
        EXPECT_DOUBLE_EQ(m.q0p, q0p[i] + 0.001 * m.q0pp) << i;
        EXPECT_DOUBLE_EQ(m.q0, q0[i] + 0.001 * m.q0p) << i;
    }
    // Standing in its equilibrium, the car's wheels barely move in a second of the rig at rest.
    F.v_0[2] = F.rv_zyx[0] = 0;
    for (int k = 0; k < 1000; k++)
        Vehicle_SPMM_Calc(nullptr);
    for (int i = 0; i < 4; i++)
        EXPECT_LT(std::fabs(car.pSuspMod[i]->q0 - q0[i]), 2e-3) << i;
}

// Switched off, a demand changes nothing, whatever values it carries; switched on, the lateral force
// is the demanded one in the contact frame, the vertical force the tire's, and the carrier takes it.
TEST_F(RigStep, DemandsReplaceTheTiresComponentsInTheContactFrame)
{
    const tcar saved = car;
    Vehicle_SPMM_Calc(nullptr);
    const std::vector<double> free = tireLoads();
    double fz[4];
    for (int i = 0; i < 4; i++)
        fz[i] = car.pTire[i]->IF.Frc_W[2];

    car = saved;
    tSPMMDemand off{};
    for (auto &w : off.W)
        w = {1e4, -2e4, 300, -400, 500};
    Vehicle_SPMM_Calc(&off);
    EXPECT_EQ(tireLoads(), free);

    car = saved;
    tSPMMDemand d{};
    d.FyOn = 1;
    for (auto &w : d.W)
        w.Fy = 1000;
    Vehicle_SPMM_Calc(&d);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const tTireIF &IF = car.pTire[i]->IF;
        const tSuspTireCP &cp = car.pSuspMod[i]->TireCP;
        EXPECT_EQ(IF.Frc_W[1], 1000);
        EXPECT_EQ(cp.Tire.Frc_W[1], 1000);
        EXPECT_EQ(IF.Frc_W[2], fz[i]);
        EXPECT_GT(fz[i], 1000);
        // The carrier force is the contact force carried over: W to Fr0 to the carrier's axes.
        double F0[3], C[3];
        for (int k = 0; k < 3; k++)
            F0[k] = IF.W_Tr[k][0] * IF.Frc_W[0] + IF.W_Tr[k][1] * IF.Frc_W[1] + IF.W_Tr[k][2] * IF.Frc_W[2];
        for (int k = 0; k < 3; k++) {
            C[k] = IF.C_Tr[0][k] * F0[0] + IF.C_Tr[1][k] * F0[1] + IF.C_Tr[2][k] * F0[2];
            EXPECT_NEAR(cp.Tire.FrcC[k], C[k], 1e-9);
        }
        EXPECT_EQ(cp.Tire.TrqC[1], 0);
        EXPECT_NEAR(cp.Trq_T2W, IF.TrqC[1] - IF.Frc_W[0] * (IF.rBelt_eff - cp.rLoaded), 1e-12);
    }
}

// The environment's road plays no part: with a road that cannot be found under the car, the tires
// still stand on the rig's plates at height 0, in the step and in a tire step for the relaxation.
TEST_F(RigStep, TiresStandOnTheRigsPlates)
{
    Vehicle.RigMode = 0; // the tires would evaluate the road under the car
    Vehicle.SPMMActive = 0;
    Vehicle_SPMM_Calc(nullptr);
    EXPECT_EQ(Vehicle.SPMMActive, 0);
    for (int i = 0; i < 4; i++) {
        const tTireIF &IF = car.pTire[i]->IF;
        EXPECT_EQ(IF.onRoad, 1) << i;
        EXPECT_NEAR(IF.CP_t_0[2], 0, 1e-12) << i;
        EXPECT_EQ(IF.Z_W_0[2], 1) << i;
    }
    for (int i = 0; i < 4; i++) {
        car.pTire[i]->IF.onRoad = 0;
        vq::spmm::tireStepOnPlates(i, 0.001);
        EXPECT_EQ(car.pTire[i]->IF.onRoad, 1) << i;
        EXPECT_NEAR(car.pTire[i]->IF.CP_t_0[2], 0, 1e-12) << i;
    }
    EXPECT_EQ(Vehicle.SPMMActive, 0);
    EXPECT_FALSE(log.has("Vehicle leaves road"));
}

} // namespace
