// Tests of the animation and instrument stores and of the table of external sensor programs: the
// limits of the stores, which messages survive a run in the vehicle store, what a late client
// receives, registration limits, tags, and the wait for due sensor results.
#include "simcore_test_util.h"

#include "SysUtils.h"
#include "VQThread.h"
#include "ZafTestEnv.h"

namespace {

using coretest::CoreTest;
using zaftest::Client;

TEST_F(CoreTest, AnimationStoresKeepVehicleMessagesApart)
{
    // Counted from empty stores, whatever an earlier run of the process published.
    SimCore_Anim_Cleanup();
    SimCore_Instr_Cleanup();
    const char data[] = {0, 12, 'x'};
    SimCore_Anim_PublishMsg(12, data, 3); // a vehicle message: in both stores
    SimCore_Anim_PublishMsg(44, data, 3); // not one
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 2);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(1), 1);

    SimCore_Anim_InvalidateMsgs(); // the next run without reloading the vehicle
    SimCore_Anim_PublishMsgs_Vhcl();
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 1);
    SimCore_Anim_InvalidateMsgs_Vhcl();
    EXPECT_EQ(SimCore_Anim_GetMsgCount(1), 0);

    for (int i = 1; i < 100; i++)
        SimCore_Anim_PublishMsg(44, data, 3);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 100);
    SimCore_Anim_PublishMsg(44, data, 3);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 100);
    EXPECT_EQ(capture->problems(), std::vector<std::string>{"E0 Maximal number of movie messages reached"});
    SimCore_Instr_PublishMsg(1, data, 3);
    EXPECT_EQ(capture->problems().back(), "E0 Unknown instruments message id 1");
    SimCore_Anim_Cleanup();
    SimCore_Instr_Cleanup();
}

class SensorTable : public coretest::CoreTest {
protected:
    tSimCoreSensorInst *reg(const char *name, int number, const char *tags = "", int client = 1)
    {
        return SimCore_Sensors_Register(name, number, tags, client);
    }
    void TearDown() override
    {
        simCore_Sensors_Cleanup();
        CoreTest::TearDown();
    }
};

TEST_F(SensorTable, RegistrationReusesAndLimits)
{
    tSimCoreSensorInst *a = reg("cam", 1, "front");
    EXPECT_EQ(reg("cam", 1, "rear"), a); // same name and number: one instance, new data
    EXPECT_STREQ(a->Data, "rear");
    for (int i = 2; i <= 8; i++)
        ASSERT_NE(reg("cam", i), nullptr);
    EXPECT_EQ(SimCore.nSensorInst, 8);
    EXPECT_EQ(reg("cam", 9), nullptr); // a ninth is refused
}

TEST_F(SensorTable, TagsAreWholeWords)
{
    tSimCoreSensorInst *s = reg("cam", 1, "front, lidar rear");
    EXPECT_EQ(SimCore_Sensors_HasTag(s, "lidar"), 1);
    EXPECT_EQ(SimCore_Sensors_HasTag(s, "rear"), 1);
    EXPECT_EQ(SimCore_Sensors_HasTag(s, "front"), 1);
    EXPECT_EQ(SimCore_Sensors_HasTag(s, "lid"), 0);
    EXPECT_EQ(SimCore_Sensors_HasTag(s, ""), 0);
}

TEST_F(SensorTable, StartWaitsForAssignedInstances)
{
    tSimCoreSensorInst *s = reg("cam", 1);
    SimCore_Sensors_Assign(s, 10, 0);
    EXPECT_EQ(SimCore_Sensors_AllReady(), 0);
    EXPECT_EQ(capture->problems(), std::vector<std::string>{"E0 One or more Raystels not ready in time"});
    SimCore_Sensors_JobFinished(s);
    EXPECT_EQ(SimCore_Sensors_AllReady(), 1);
}

// A late result: the instance is disabled after the timeout and the simulation goes on.
TEST_F(SensorTable, LateResultDisablesTheInstance)
{
    VQTh_Init();
    zaftest::ServerFixture server;
    ASSERT_EQ(server.initResult, 0);
    ASSERT_EQ(ZafsReady(), 0);
    Client c(server.idle());
    ASSERT_TRUE(c.connect(zaftest::loopback(), server.port(), 126));
    ASSERT_TRUE(c.sendAppMsg(2, "hello", 5));
    int id = -1;
    zaftest::nextAtServer(&id);
    ASSERT_GT(id, 0);

    tSimCoreSensorInst *s = reg("cam", 1, "", id);
    SimCore_Sensors_Assign(s, 1, 0);
    SimCore_Sensors_JobFinished(s);
    SimCore_Sensors_Restart();
    SimCore.State = SimCore.NextState = SCState_Simulate;
    SimCore.CycleNo = 100;
    SimCore_Sensors_JobStarted(s, 1, 1); // due at cycle 101
    SimCore.SensorsTimeout = 0.05;

    SimCore.CycleNo = 100; // not yet due: no wait
    SimCore_Sensors_Sync(nullptr);
    EXPECT_EQ(s->State, SCSensor_Processing);
    SimCore.CycleNo = 101; // due now: waits for it, at most the timeout
    double t0 = SysGetTime();
    SimCore_Sensors_Sync(nullptr);
    EXPECT_GE(SysGetTime() - t0, 0.04);
    EXPECT_LT(SysGetTime() - t0, 5.0);
    EXPECT_EQ(s->State, SCSensor_Disabled);
    bool reported = false;
    for (const std::string &p : capture->problems())
        reported =
            reported || (p.find("E2 Raystel A") != std::string::npos && p.find(": Timeout") != std::string::npos);
    EXPECT_TRUE(reported);
    VQTh_Cleanup();
}

} // namespace
