// test_powertrain.cpp — the powertrain step applies the direct-access writes of point "PTC".
#include "PowerTrain.h"

#include "DataDict.h"

#include <gtest/gtest.h>

TEST(PowerTrain, StepAppliesThePTCWritePoint)
{
    DDictInit();   // without a Zaf server the entries are kept, their publication fails
    double trq = 0, other = 0;
    DDefDouble(nullptr, "PT.Engine.Trq_trg", "Nm", &trq, DVA_PTC);
    DDefDouble(nullptr, "PT.Other", "", &other, DVA_VC);
    ASSERT_EQ(DVA_WriteRequest("PT.Engine.Trq_trg", 0, 2, 0, 0, 120), 0);
    ASSERT_EQ(DVA_WriteRequest("PT.Other", 0, 1, 0, 0, 7), 0);
    PowerTrain_Init();
    ASSERT_EQ(PowerTrain_New(nullptr), 0);
    EXPECT_EQ(PowerTrain_Calc(0.001), 0);
    EXPECT_EQ(trq, 120);
    EXPECT_EQ(other, 0);
    trq = 5;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(trq, 120);
    trq = 5;
    PowerTrain_Calc(0.001);
    EXPECT_EQ(trq, 5);   // the count ran out
    PowerTrain_Delete();
    PowerTrain_Cleanup();
    DDictUninit();
}
