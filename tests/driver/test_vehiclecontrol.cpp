// test_vehiclecontrol.cpp — the vehicle-control chain: an empty chain passing the driver's controls,
// the lights with the indicator sequence, brake and reverse lights and the light mask, and models
// of the class run in slot order, failing, unknown or disabled.
#include "dm_fixture.h"

#include "ParamGet.h"

#include <vector>

namespace {

using dmtest::DMRun;

std::vector<std::string> calls; // the test kind's Calc calls, by slot key
bool failCalc = false;
int deleted = 0;

void *orderNew(tInfos *inf, const char *kindKey)
{
    iGetDblOpt(inf, "Order.Gain", 1); // a key it reads; a value that is no number is the getter's error
    return new std::string(kindKey);
}
int orderCalc(void *instance, double)
{
    calls.push_back(*static_cast<std::string *>(instance));
    VehicleControl.Gas *= 0.5; // each model sees what the slots before it left
    return failCalc ? -1 : 0;
}
void orderDelete(void *instance)
{
    deleted++;
    delete static_cast<std::string *>(instance);
}

class Chain : public DMRun {
protected:
    void SetUp() override
    {
        DMRun::SetUp();
        calls.clear();
        failCalc = false;
        deleted = 0;
        tModelDescr d{};
        d.VersionId = d.CompatVersionId = 1;
        d.Std.New = reinterpret_cast<tModelOp>(orderNew);
        d.Std.Calc = reinterpret_cast<tModelOp>(orderCalc);
        d.Std.Delete = reinterpret_cast<tModelOp>(orderDelete);
        Model_Register(ModelClass_VehicleControl, "Order", &d);
    }
    void TearDown() override
    {
        VehicleControlDisabled = 0;
        DMRun::TearDown();
    }
    int newChain(const std::string &keys)
    {
        InfoDelete(SimCore.TestRun);
        SimCore.TestRun = InfoNew();
        read(SimCore.TestRun, keys);
        return VehicleControl_New(SimCore.TestRun);
    }
    // The left and right indicator lamps at time t.
    std::pair<int, int> at(double t)
    {
        SimCore.Time = t;
        EXPECT_EQ(VehicleControl_Calc(), 0);
        VehicleControl_CalcPost();
        return {VehicleControl.Lights.IndL, VehicleControl.Lights.IndR};
    }
};

TEST_F(Chain, AnEmptyChainPassesTheDriversControlsAndTheLights)
{
    ASSERT_EQ(newChain(""), 0);
    Vehicle.Ignition = 1;
    DrivMan.Gas = 0.25;
    DrivMan.Brake = 0.5;
    DrivMan.GearNo = -1;
    DrivMan.Steer.Ang = 0.1;
    DrivMan.Key = 3;
    DrivMan.UserSignal[4] = 1;
    DrivMan.MainLight = 2;
    DrivMan.FogRear = 1;
    ASSERT_EQ(VehicleControl_Calc(), 0);
    VehicleControl_CalcPost();
    const tVehicleControl &v = VehicleControl;
    EXPECT_EQ(v.Gas, 0.25);
    EXPECT_EQ(v.Brake, 0.5);
    EXPECT_EQ(v.GearNo, -1);
    EXPECT_EQ(v.Steering.Ang, 0.1);
    EXPECT_EQ(v.Key, 3);
    EXPECT_EQ(v.UserSignal[4], 1);
    EXPECT_EQ(v.Lights.LowBeam, 1);
    EXPECT_EQ(v.Lights.Daytime, 0);
    EXPECT_EQ(v.Lights.Brake, 1);
    EXPECT_EQ(v.Lights.Reverse, 1); // manual gearbox in a backward gear
    EXPECT_EQ(v.Lights.bm, 1u | 512u | 1024u | 2048u);
    DrivMan.MainLight = 1;
    DrivMan.Brake = 0.01; // not yet a brake light
    DrivMan.GearNo = 1;
    VehicleControl_Calc();
    VehicleControl_CalcPost();
    EXPECT_EQ(v.Lights.ParkL + v.Lights.ParkR, 2);
    EXPECT_EQ(v.Lights.Brake, 0);
    EXPECT_EQ(v.Lights.Reverse, 0);
    DrivMan.Brake = 0.0101;
    VehicleControl_Calc();
    EXPECT_EQ(v.Lights.Brake, 1);
    // Automatic gearbox: the selector in reverse, only with the ignition on.
    Vehicle.Cfg.GBKind = 3;
    DrivMan.SelectorCtrl = -1;
    VehicleControl_Calc();
    EXPECT_EQ(v.Lights.Reverse, 1);
    Vehicle.Ignition = 0;
    VehicleControl_Calc();
    EXPECT_EQ(v.Lights.Reverse + v.Lights.Brake + v.Lights.ParkL, 0);
    // A switch in the test run leaves the brake light to others.
    ASSERT_EQ(newChain("VehicleControl.Lights.Brake.SetManual = 1\n"), 0);
    Vehicle.Ignition = 1;
    VehicleControl_Calc();
    EXPECT_EQ(v.Lights.Brake, 0);
}

TEST_F(Chain, IndicatorsBlinkAndAReleasedOneStopsAfterThreePeriods)
{
    ASSERT_EQ(newChain(""), 0);
    Vehicle.Ignition = 1;
    DrivMan.Indicator = 1;
    EXPECT_EQ(at(1.0), std::make_pair(2, 0));
    EXPECT_EQ(at(1.64), std::make_pair(2, 0));
    EXPECT_EQ(at(1.66), std::make_pair(1, 0));
    DrivMan.Indicator = 0; // released after 0.5 s
    EXPECT_EQ(at(1.5), std::make_pair(2, 0));
    EXPECT_EQ(at(4.85), std::make_pair(1, 0));
    EXPECT_EQ(at(4.89), std::make_pair(1, 0));
    EXPECT_EQ(at(4.91), std::make_pair(0, 0)); // 3.9 s after the start
    EXPECT_EQ(at(5.0), std::make_pair(0, 0));
    // From left to right the sequence restarts, lit at once.
    DrivMan.Indicator = 1;
    EXPECT_EQ(at(6.0), std::make_pair(2, 0));
    EXPECT_EQ(at(6.7), std::make_pair(1, 0));
    DrivMan.Indicator = -1;
    EXPECT_EQ(at(6.8), std::make_pair(0, 2));
    // Hazard with the ignition off: both blink; a lever up lights the left parking light only.
    Vehicle.Ignition = 0;
    DrivMan.Hazard = 1;
    DrivMan.Indicator = 2;
    EXPECT_EQ(at(7.0), std::make_pair(2, 2));
    EXPECT_EQ(VehicleControl.Lights.ParkL, 1);
    EXPECT_EQ(VehicleControl.Lights.ParkR, 0);
    EXPECT_EQ(VehicleControl.Lights.bm, 8u | 32u | 64u);
    DrivMan.Hazard = 0;
    EXPECT_EQ(at(7.1), std::make_pair(0, 0));
}

TEST_F(Chain, ModelsRunInSlotOrder)
{
    ASSERT_EQ(newChain("VehicleControl.0.Kind = Order 1\nVehicleControl.2.Kind = Order\n"
                       "VehicleControl.3.Kind = null\n"),
              0)
        << errors();
    DrivMan.Gas = 0.8;
    ASSERT_EQ(VehicleControl_Calc(), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"VehicleControl.0.Kind", "VehicleControl.2.Kind"}));
    EXPECT_DOUBLE_EQ(VehicleControl.Gas, 0.2);
    failCalc = true;
    calls.clear();
    EXPECT_EQ(VehicleControl_Calc(), -1);
    EXPECT_EQ(calls.size(), 1u); // the later slot is skipped
    // Disabled: the kinds are read, none runs.
    VehicleControlDisabled = 1;
    ASSERT_EQ(newChain("VehicleControl.Kind = Order\n"), 0);
    calls.clear();
    EXPECT_EQ(VehicleControl_Calc(), 0);
    EXPECT_TRUE(calls.empty());
    VehicleControlDisabled = 0;
    EXPECT_EQ(newChain("VehicleControl.1.Kind = Autopilot 3\n"), -1);
    EXPECT_TRUE(log.has("VehicleControl: Unknown kind 'Autopilot', version 3", LogKind_Err));
}

// A key the kind could not read fails the start as a missing kind does: the model made of it ends
// at once, the slots before it stay.
TEST_F(Chain, AKeyItsKindCannotReadFailsTheStartAndEndsThatModel)
{
    EXPECT_EQ(newChain("VehicleControl.0.Kind = Order\nVehicleControl.1.Kind = Order\nOrder.Gain = fast\n"), -1);
    EXPECT_TRUE(log.has("Order.Gain", LogKind_Err)) << errors();
    EXPECT_EQ(deleted, 1);
    DrivMan.Gas = 0.8;
    ASSERT_EQ(VehicleControl_Calc(), 0);
    EXPECT_TRUE(calls.empty()); // the read fails slot 0, before slot 1 is made
}

TEST_F(Chain, DebugModeOffersATestKindThatReportsItsLife)
{
    _VehicleControlDebug = 1;
    VehicleControl_Init();
    ASSERT_EQ(newChain("VehicleControl.Kind = __dummy__\nDescription:\n\tfirst\n\tsecond\n"), 0) << errors();
    EXPECT_EQ(VehicleControl_Calc(), 0);
    VehicleControl_Delete();
    _VehicleControlDebug = 0;
    std::string info = log.infoText();
    for (const char *line : {"VehicleControl_Init()", "VehicleControl: register_dummy()",
                             "VehicleControl_New(#0): Selected model is '__dummy__'", "dummy_New()", "--> first",
                             "--> second", "VehicleControl_Delete(#0)", "dummy_Delete()"})
        EXPECT_NE(info.find(line), std::string::npos) << line << "\n" << info;
}

} // namespace
