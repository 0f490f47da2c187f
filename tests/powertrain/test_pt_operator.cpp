// test_pt_operator.cpp — the vehicle operator of the maneuver list working a powertrain of the test
// kind through the vehicle-control chain: from absent to drive by key with its waits in Simulate,
// and back to poweroff with the brake pressed at a standstill.
#include "pt_test_util.h"

#include "UDF.h"
#include "VhclOperator.h"

#include <string>
#include <vector>

using pttest::PTTest;

namespace {

class OperatorOnPT : public PTTest {
protected:
    void SetUp() override
    {
        PTTest::SetUp();
        set("PowerTrain.Kind", "TestPT");
        VhclOperator_Register_KVTOperator();
        DrivMan_Init();
        VehicleControl_Init();
        DrivMan_DeclQuants();
        VehicleControl_DeclQuants();
        SimCore.TestRun = InfoNew();
        SimCore.SimParam = InfoNew();
        SimCore.VehicleInf = inf;
        SimCore.StartNo = 5;
        const char *keys[][2] = {
            {"DrivMan.nDMan", "1"}, {"DrivMan.0.LatDyn", "Step 0"}, {"DrivMan.0.LongDyn", "Manual"}};
        for (auto &k : keys)
            InfoSetStr(SimCore.TestRun, k[0], k[1]);
        ASSERT_EQ(DrivMan_New_PreVhcl(), 0);
        ASSERT_EQ(PowerTrain_New(inf), 0) << testing::PrintToString(capture->problems());
        ASSERT_EQ(VehicleControl_New(SimCore.TestRun), 0);
        ASSERT_EQ(DrivMan_New(), 0) << testing::PrintToString(capture->problems());
    }
    void TearDown() override
    {
        DrivMan_Delete();
        VhclOperator_Delete();
        VehicleControl_Delete();
        InfoDelete(SimCore.TestRun);
        InfoDelete(SimCore.SimParam);
        SimCore.TestRun = SimCore.SimParam = SimCore.VehicleInf = nullptr;
        UDF_ManJumpFunc = nullptr;
        UDF_ManJumpStrFunc = nullptr;
        PTTest::TearDown();
    }
    // Model steps in Simulate until the operator reports the demanded state; the keys it turned.
    std::vector<int> until(int demanded, double limit = 10)
    {
        DrivMan.OperatorActive = 1;
        DrivMan.OperationState_trg = (unsigned)demanded;
        std::vector<int> keys;
        for (int k = 0; k < (int)(limit * 1000); k++) {
            DrivMan_Calc(0.001);
            VehicleControl_Calc();
            PowerTrain_Calc(0.001);
            SimCore.Time += 0.001;
            if (keys.empty() || keys.back() != VehicleControl.Key)
                keys.push_back(VehicleControl.Key);
            if (drivMan.VhclOp.Finished && Vehicle.OperationState == demanded)
                break;
        }
        return keys;
    }
};

TEST_F(OperatorOnPT, FromAbsentToDriveAndBackToPowerOff)
{
    ASSERT_EQ(Vehicle.OperationState, 0);
    double t0 = SimCore.Time;
    EXPECT_EQ(until(4), (std::vector<int>{1, 2, 3, 4, 3}));
    EXPECT_EQ(Vehicle.OperationState, 4);
    EXPECT_TRUE(drivMan.VhclOp.Finished);
    // Three waits of 0.5 s after the state changes, and the state machine's own times.
    EXPECT_GT(SimCore.Time - t0, 1.5);
    EXPECT_LT(SimCore.Time - t0, 5);
    EXPECT_EQ(VehicleControl.Brake, 0);
    EXPECT_EQ(VehicleControl.BrakePark, 0);
    // Switching off at a standstill: the brake is pressed before the key goes back.
    std::vector<int> keys = until(1);
    EXPECT_EQ(keys.back(), 1);
    EXPECT_EQ(Vehicle.OperationState, 1);
    EXPECT_GT(VehicleControl.Brake, 0.5);
}

} // namespace
