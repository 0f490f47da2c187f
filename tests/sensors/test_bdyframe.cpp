// Body frames and body sensors: registration with the fixed mount frames, look-up with the
// Fr1A fallback, the once-per-cycle derivation of the frame fields, the model frame list, the
// kinematics of a mounted point, and the mounting read from a parameter file.
#include "BdyFrame.h"
#include "BdySensor.h"

#include "InfoUtils.h"
#include "SimCore.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace {

// Frame registry and SimCore are global state, so the fixture gives a test an empty registry and a
// running cycle count, then puts back the SimCore fields that its tests and the derived fixtures
// change.
class BodyFrames : public testing::Test {
protected:
    void SetUp() override
    {
        BdyFrame_Init();
        // A registered frame starts with CycleNo -1, so any cycle number from 0 up counts as not
        // yet derived.
        SimCore.CycleNo = 1;
        // BdyFrame_Delete drops the frames only while VhclLoad is set.
        SimCore.VhclLoad = 1;
    }
    void TearDown() override
    {
        BdyFrame_CleanUp();
        SimCore.CycleNo = 0;
        SimCore.VhclLoad = 0;
        SimCore.State = 0;
        SimCore.nTrailer = 0;
        // The mounting test points this at an Infos it deletes at its end, so the pointer must not
        // live on into the next test.
        SimCore.TrailerInf = nullptr;
    }
    // Sets the rotation to the unit matrix. Frame axes then lie parallel to the global ones, v_1
    // must equal v_0, and the expected values can be worked out by hand.
    static void identity(tBdyFrame *f)
    {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                f->Tr2Fr0[i][j] = i == j;
    }
    // Holds the messages logged during one test. Comparing the whole of problems() also fails on
    // an extra message, not just on a missing one.
    vqtest::LogCapture log;
};

// A caller's own record is used in place and marked Owned 0, while a null pointer makes the
// registry supply the record and mark it Owned 1.
TEST_F(BodyFrames, RegistrationNamesAndMountIndex)
{
    static tBdyFrame own; // outlives the registry, as an owner's record does
    own.t_0[0] = 5;       // zeroed by the registration
    tBdyFrame *fr1 = BdyFrame_Register("Vehicle_Fr1A", &own);
    ASSERT_EQ(fr1, &own);
    EXPECT_EQ(own.t_0[0], 0);
    EXPECT_EQ(own.Owned, 0);
    EXPECT_EQ(own.MountIdx, 0);
    EXPECT_EQ(own.CycleNo, -1);
    tBdyFrame *lower = BdyFrame_Register("Vehicle_Fr1a", nullptr);
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->Owned, 1);
    // Names are case-sensitive: Fr1A has index 0, but Fr1a is no fixed mount frame and gets 29,
    // the index for which BdyFrame_MountFrameStr returns an empty string.
    EXPECT_EQ(lower->MountIdx, 29);
    EXPECT_EQ(BdyFrame_Register("Trailer2_Fr2MR", nullptr)->MountIdx, 28);
    EXPECT_EQ(BdyFrame_Register("Vehicle_Fr2RL2", nullptr)->MountIdx, 9);
    // A name can be registered once; the second attempt returns null and logs one error.
    EXPECT_EQ(BdyFrame_Register("Vehicle_Fr1A", nullptr), nullptr);
    EXPECT_EQ(log.problems(), std::vector<std::string>{"E1 Frame 'Vehicle_Fr1A' already registered"});
    EXPECT_STREQ(BdyFrame_MountFrameStr(13), "Trailer_Fr1A");
    EXPECT_STREQ(BdyFrame_MountFrameStr(20), "Trailer_Fr2MR");
    EXPECT_STREQ(BdyFrame_MountFrameStr(29), "");
}

// Sensors and owners keep plain pointers to frames, so a growing registry must not move the
// records it has handed out. The first of eleven frames is looked up again after the last was
// added and must have the same address.
TEST_F(BodyFrames, GrowingRegistryKeepsEarlierFrames)
{
    tBdyFrame *first = nullptr;
    for (int i = 0; i < 11; i++) {
        tBdyFrame *f = BdyFrame_Register(("Frame" + std::to_string(i)).c_str(), nullptr);
        ASSERT_NE(f, nullptr);
        if (i == 0)
            first = f;
    }
    EXPECT_EQ(BdyFrame_Lookup("Frame0", 0, 0), first);
    EXPECT_NE(BdyFrame_Lookup("Frame10", 0, 0), nullptr);
    SimCore.VhclLoad = 0;
    BdyFrame_Delete(); // a start that keeps the vehicle keeps its frames
    EXPECT_EQ(BdyFrame_Lookup("Frame0", 0, 0), first);
    SimCore.VhclLoad = 1;
    BdyFrame_Delete();
    EXPECT_EQ(BdyFrame_Lookup("Frame0", 0, 0), nullptr);
}

// The second argument of BdyFrame_Lookup permits the fallback to Vehicle_Fr1A, the third permits a
// message. With (1, 1) a missing name is an error if Vehicle_Fr1A is missing too, otherwise a
// warning; (1, 0) falls back silently and (0, 0) silently returns null.
TEST_F(BodyFrames, LookupFallsBackToFr1A)
{
    EXPECT_EQ(BdyFrame_Lookup("Nowhere", 1, 1), nullptr);
    EXPECT_EQ(log.problems(), std::vector<std::string>{"E1 Body frame 'Nowhere' not found"});
    tBdyFrame *fr1 = BdyFrame_Register("Vehicle_Fr1A", nullptr);
    // Drops the error of the first look-up so that the next comparison sees the warning alone.
    log.clear();
    EXPECT_EQ(BdyFrame_Lookup("Nowhere", 1, 1), fr1);
    EXPECT_EQ(log.problems(),
              std::vector<std::string>{"W1 Body frame 'Nowhere' not found, 'Vehicle_Fr1A' used instead"});
    log.clear();
    EXPECT_EQ(BdyFrame_Lookup("Nowhere", 1, 0), fr1);
    EXPECT_EQ(BdyFrame_Lookup("Nowhere", 0, 0), nullptr);
    EXPECT_TRUE(log.problems().empty());
}

// Three frames get the same motion and differ only in kind: a fixed mount frame in use, another
// frame in use, and one nobody uses.
TEST_F(BodyFrames, DerivedFieldsOncePerCycleForUsedFrames)
{
    tBdyFrame *fixed = BdyFrame_Register("Vehicle_Fr1A", nullptr);
    tBdyFrame *other = BdyFrame_Register("Camera", nullptr);
    tBdyFrame *unused = BdyFrame_Register("Unused", nullptr);
    for (tBdyFrame *f : {fixed, other, unused}) {
        identity(f);
        f->v_0[0] = 3;
        f->omega_0[2] = 2;
        f->alpha_0[0] = 1;
    }
    fixed->v_1[0] = 7; // the owner's own value for a fixed mount frame
    // Set by hand as no sensor is mounted here; BdySensor_Init otherwise marks the frame it mounts
    // on.
    fixed->Used = other->Used = 1;
    EXPECT_EQ(BdyFrame_Calc(), 0);
    EXPECT_EQ(fixed->v_1[0], 7);
    EXPECT_EQ(other->v_1[0], 3);
    EXPECT_EQ(other->omega_1[2], 2);
    EXPECT_EQ(other->g_1[2], -9.806);
    // With omega = (0, 0, 2) and alpha = (1, 0, 0) this is -(0 + 4) = -4. The two elements below
    // are 0 * 2 - 1 = -1 and 0 * 2 + 1 = 1.
    EXPECT_EQ(other->AccTrf_0[0][0], -4); // -(wy^2 + wz^2)
    EXPECT_EQ(other->AccTrf_0[1][2], -1); // wy wz - ax
    EXPECT_EQ(other->AccTrf_0[2][1], 1);
    EXPECT_EQ(other->CycleNo, 1);
    EXPECT_EQ(unused->CycleNo, -1);
    EXPECT_EQ(unused->g_1[2], 0);
    // a second update in the same cycle is skipped
    other->v_0[0] = 4;
    BdyFrame_Calc();
    EXPECT_EQ(other->v_1[0], 3);
    // The frame is stamped with cycle 1; moving on to 2 makes the stamp stale, so the new v_0 of 4
    // reaches v_1.
    SimCore.CycleNo = 2;
    BdyFrame_Calc();
    EXPECT_EQ(other->v_1[0], 4);
}

// An owner moving its frame outside the cycles derives it itself; the sensors use that until the
// owner hands the frame back to the per-cycle derivation.
TEST_F(BodyFrames, DerivedByItsOwnerOutsideTheCycle)
{
    tBdyFrame *f = BdyFrame_Register("Camera", nullptr);
    identity(f);
    f->v_0[0] = 3;
    f->Used = 1;
    SimCore.CycleNo = 5;
    BdyFrame_Derive(f);
    // The mark -2 means derived by the owner. BdyFrame_Calc leaves such a frame alone although the
    // current cycle is 5.
    EXPECT_EQ(f->CycleNo, -2);
    EXPECT_EQ(f->v_1[0], 3);
    f->v_0[0] = 4;
    BdyFrame_Calc();
    EXPECT_EQ(f->v_1[0], 3); // kept
    // Writing -1, the value a new registration has, hands the frame back; the next BdyFrame_Calc
    // derives it and stamps it with 5.
    f->CycleNo = -1;
    BdyFrame_Calc();
    EXPECT_EQ(f->v_1[0], 4);
    EXPECT_EQ(f->CycleNo, 5);
}

TEST_F(BodyFrames, ModelFrameListOfUserCode)
{
    // A null name ends the list. The list is static because the registry refers to the records
    // inside it rather than to copies.
    static tMdlBdyFrame list[] = {{"Mirror_Left", {}}, {"Vehicle_Fr1A", {}}, {nullptr, {}}};
    static tMdlBdyFrame empty[] = {{nullptr, {}}};
    BdyFrame_Register("Vehicle_Fr1A", nullptr);
    MdlBdyFrame_Add(list);
    MdlBdyFrame_Add(empty);
    EXPECT_EQ(MdlBdyFrame_RegisterAll(), 1); // the second name is taken
    EXPECT_EQ(BdyFrame_Lookup("Mirror_Left", 0, 0), &list[0].Frame);
    // This look-up searches the given list and not the registry, so it finds the record whose
    // registration was refused.
    EXPECT_EQ(MdlBdyFrame_Lookup(list, "Vehicle_Fr1A"), &list[1].Frame);
    EXPECT_EQ(MdlBdyFrame_Lookup(list, "Mirror_Right"), nullptr);
}

// ---- body sensors ---------------------------------------------------------------------------------

class BodySensors : public BodyFrames {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates the registry that the next line registers
        // in.
        BodyFrames::SetUp();
        fr1 = BdyFrame_Register("Vehicle_Fr1A", nullptr);
        identity(fr1);
    }
    tBdyFrame *fr1 = nullptr;
};

// The sensor sits 2 m ahead of a frame at x = 10 that moves at 1 m/s and turns at 0.5 rad/s:
// position 10 + 2 = 12, sideways velocity 0.5 * 2 = 1, centripetal acceleration -0.25 * 2 = -0.5.
TEST_F(BodySensors, PointOnAMovingFrame)
{
    fr1->t_0[0] = 10;
    fr1->v_0[0] = 1;
    // The per-cycle derivation leaves v_1 of a fixed mount frame to its owner, so the test has to
    // fill in the body-axis values as well.
    fr1->v_1[0] = 1;
    fr1->omega_0[2] = fr1->omega_1[2] = 0.5;
    tBdySensor s;
    const double pos[3] = {2, 0, 0}, rot[3] = {0, 0, 0};
    ASSERT_EQ(BdySensor_Init(&s, pos, rot, "Nose", "Vehicle_Fr1A"), 0);
    EXPECT_EQ(fr1->Used, 1);
    BdySensor_SelectSignals(&s, 0); // none chosen: both
    EXPECT_EQ(s.Signals, 3u);
    EXPECT_EQ(s.Acc_B[2], 9.806); // a level sensor at rest before its first computation
    BdySensor_CalcSpX(&s);
    EXPECT_EQ(s.Pos_0[0], 12);
    EXPECT_EQ(s.Vel_0[1], 1);    // omega x r
    EXPECT_EQ(s.Acc_0[0], -0.5); // centripetal: -w^2 r
    EXPECT_EQ(s.Vel_B[0], 1);
    EXPECT_EQ(s.Acc_B[2], 9.806); // gravity term
    // turned by 90 degrees about z: the forward motion appears along -y of the sensor
    tBdySensor turned;
    const double rotZ[3] = {0, 0, std::numbers::pi / 2}, origin[3] = {0, 0, 0};
    fr1->omega_0[2] = fr1->omega_1[2] = 0;
    // Frame fields are derived once per cycle, so without a new cycle number those from the old
    // turn rate would stay in use.
    SimCore.CycleNo = 2;
    ASSERT_EQ(BdySensor_Init(&turned, origin, rotZ, "", "Vehicle_Fr1A"), 0);
    BdySensor_SelectSignals(&turned, BdySensor_Global | BdySensor_Local | BdySensor_NoGravity);
    BdySensor_CalcSpX(&turned);
    // The sensor's x axis now points along global y and its y axis along global -x, so a forward
    // speed of 1 reads as (0, -1). The tolerance is needed because the cosine of pi / 2 is not
    // exactly 0 in floating point.
    EXPECT_NEAR(turned.Vel_B[0], 0, 1e-12);
    EXPECT_NEAR(turned.Vel_B[1], -1, 1e-12);
    EXPECT_EQ(turned.Acc_B[2], 0);
    EXPECT_EQ(turned.Vel_0[0], 1); // global vectors are never turned
    // only global signals: the local ones stay
    tBdySensor global;
    ASSERT_EQ(BdySensor_Init(&global, pos, rot, "", "Vehicle_Fr1A"), 0);
    BdySensor_SelectSignals(&global, BdySensor_Global);
    // A marker the computation would not produce: if it survives, the local velocity was not
    // written.
    global.Vel_B[0] = 42;
    BdySensor_CalcSpX(&global);
    EXPECT_EQ(global.Vel_B[0], 42);
    // the model step computes only from StartLastCycle to EndIdleSet
    SimCore.State = SCState_Idle;
    // Cleared so that a computation in the idle state would show as 12. BdySensor_Calc returns 1
    // when it skips and 0 when it computes.
    global.Pos_0[0] = 0;
    EXPECT_EQ(BdySensor_Calc(&global), 1);
    EXPECT_EQ(global.Pos_0[0], 0);
    SimCore.State = SCState_Simulate;
    EXPECT_EQ(BdySensor_Calc(&global), 0);
    EXPECT_EQ(global.Pos_0[0], 12);
    BdySensor_ClearVel(&global);
    EXPECT_EQ(global.Vel_0[0], 0);
    EXPECT_EQ(global.Pos_0[0], 12);
}

TEST_F(BodySensors, NamesOfAtMostFifteenCharacters)
{
    tBdySensor s;
    const double pos[3] = {0, 0, 0};
    EXPECT_EQ(BdySensor_Init(&s, pos, pos, "ExactlyFifteen!", "Vehicle_Fr1A"), 0);
    EXPECT_STREQ(s.Name, "ExactlyFifteen!");
    EXPECT_EQ(BdySensor_Init(&s, pos, pos, "SixteenCharacter", "Vehicle_Fr1A"), -1);
    // A refused name does not clear the frame, unlike the failed readings from a file below, which
    // end with a null Frame.
    EXPECT_EQ(s.Frame, fr1);
    EXPECT_TRUE(log.has("Body sensor initialization failed. Sensor name is too long", LogKind_Err));
}

// A named sensor read from a file with a name too long says so by its key and the limit before the
// reading's own failure line.
TEST_F(BodySensors, TooLongNameFromTheFileNamesKeyAndLimit)
{
    const std::string text = "#INFOFILE1.1 - Do not remove this line!\nS.name = SixteenCharacter\nS.pos = 0 0 0\n";
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    tBdySensor s;
    EXPECT_EQ(iGetNamedBdySensor(inf, "S", &s), -1);
    const std::vector<std::string> p = log.problems();
    // An assertion, not an expectation, since the lines below index both messages.
    ASSERT_EQ(p.size(), 2u) << testing::PrintToString(p);
    EXPECT_EQ(p[0], "E1 Sensor name 'S.name' too long. Only 15 characters are allowed.");
    // Compares only the start of the line, as rfind with position 0 can match nowhere else.
    EXPECT_EQ(p[1].rfind("E1 Can't get parameters for body sensor 'S'", 0), 0u) << p[1];
    EXPECT_EQ(s.Frame, nullptr);
    InfoDelete(inf);
}

// One row of the mounting table. The field frame has two uses: the expected frame name when rc is
// 0, or the expected message text when it is -1, in which case posX is not checked.
struct MountCase {
    const char *keys;
    int rc;
    const char *frame; // refused: what the message says of the key that broke it
    double posX;       // after subtracting the reference point
};

class SensorMounting : public BodySensors, public testing::WithParamInterface<MountCase> {};

TEST_P(SensorMounting, ResolvedFromTheParameterFile)
{
    // The frames the cases resolve to besides Vehicle_Fr1A, which the fixture has already
    // registered.
    for (const char *name : {"Vehicle_Fr1B", "Vehicle_Fr2RL", "Vehicle_FrCab", "Trailer_Fr1A"})
        BdyFrame_Register(name, nullptr);
    const MountCase &c = GetParam();
    // Offsets common to the cases, with the sensor at x = 3: on Fr1A 3 - 1 = 2, on the wheel
    // carrier 3 - 0.5 = 2.5, on the active cab 3 - 0.25 = 2.75. In the last two the reference
    // point cancels out.
    const std::string text = std::string("#INFOFILE1.1 - Do not remove this line!\n") +
                             "RefPointInputSystem = 1 0 0\nWheelCarrier.rl.pos = 0.5 0 0\nCab.Joint.pos = 0.25 0 0\n" +
                             c.keys;
    tInfos *inf = InfoNew();
    ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    // A key containing "Trailer" makes the same Infos stand for the first trailer's parameters, so
    // the short name Fr1A must resolve to Trailer_Fr1A and not to the vehicle's frame.
    if (std::string(c.keys).find("Trailer") != std::string::npos) {
        SimCore.TrailerInf = inf;
        SimCore.nTrailer = 1;
    }
    tBdySensor s;
    EXPECT_EQ(iGetNamedBdySensor(inf, "Sensor.0", &s), c.rc);
    if (c.rc == 0) {
        ASSERT_NE(s.Frame, nullptr);
        EXPECT_STREQ(s.Frame->Name, c.frame);
        EXPECT_DOUBLE_EQ(s.pos[0], c.posX);
        EXPECT_STREQ(s.Name, "Front");
    } else {
        EXPECT_EQ(s.Frame, nullptr);
        EXPECT_TRUE(log.has(std::string("Can't get parameters for body sensor 'Sensor.0': ") + c.frame + ", file '",
                            LogKind_Err))
            << testing::PrintToString(log.problems());
    }
    InfoDelete(inf);
}

// The accepted rows cover the default frame, short and full names, and the platform and cab
// frames, which give way to Vehicle_Fr1B and Vehicle_Fr1A when not active. The refused rows cover
// wrong counts, non-finite numbers, and missing or overlong names.
INSTANTIATE_TEST_SUITE_P(
    Keys, SensorMounting,
    testing::Values(
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\n", 0, "Vehicle_Fr1A", 2},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = Fr1\n", 0, "Vehicle_Fr1A", 2},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = Vehicle_Fr2RL\n", 0,
                  "Vehicle_Fr2RL", 2.5},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = FrPlf\nPlf.Active = 0\n", 0,
                  "Vehicle_Fr1B", 2},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = FrCab\n", 0, "Vehicle_Fr1A", 2},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = FrCab\nCab.Active = 1\n", 0,
                  "Vehicle_FrCab", 2.75},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.Mounting = Fr1A\nTrailer.Marker = 1\n", 0,
                  "Trailer_Fr1A", 2},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0\n", -1,
                  "'Sensor.0.pos' = 3 0 must be three finite numbers (x y z)", 0},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0 1\n", -1,
                  "'Sensor.0.pos' = 3 0 0 1 must be three finite numbers (x y z)", 0},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = nan 0 0\n", -1,
                  "'Sensor.0.pos' = nan 0 0 must be three finite numbers (x y z)", 0},
        MountCase{"Sensor.0.name = Front\nSensor.0.pos = 3 0 0\nSensor.0.rot = 0 inf 0\n", -1,
                  "'Sensor.0.rot' = 0 inf 0 must be up to three finite numbers (x y z)", 0},
        MountCase{"Sensor.0.pos = 3 0 0\n", -1, "'Sensor.0.name' = (no value) must name the sensor", 0},
        MountCase{"Sensor.0.name = FrontRightCorner\nSensor.0.pos = 3 0 0\n", -1,
                  "'Sensor.0.name' = FrontRightCorner is too long: a sensor's name has at most 15 characters", 0},
        MountCase{
            "Sensor.0.name = Front\nSensor.0.pos = 3 0 0\n"
            "Sensor.0.Mounting = A_Frame_Name_Much_Longer_Than_Any_Allowed_One\n",
            -1,
            "'Sensor.0.Mounting' = A_Frame_Name_Much_Longer_Than_Any_Allowed_One names a frame whose name is too long",
            0}));

// Angles in degrees; fewer than three are the first ones, those not given 0; more are refused.
TEST_F(BodySensors, AnglesInDegrees)
{
    const struct {
        const char *rot;
        int rc;
        double x, y, z; // degrees
    } cases[] = {{"0 0 90", 0, 0, 0, 90}, {"10 20", 0, 10, 20, 0}, {"-5", 0, -5, 0, 0}, {"1 2 3 4", -1, 0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rot);
        const std::string text =
            std::string("#INFOFILE1.1 - Do not remove this line!\nS.pos = 0 0 0\nS.rot = ") + c.rot + "\n";
        // A fresh Infos for each row keeps the keys of one row out of the next.
        tInfos *inf = InfoNew();
        ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
        tBdySensor s;
        ASSERT_EQ(iGetBdySensor(inf, "S", &s), c.rc);
        // The factor is deliberately the shortened 0.017453292: EXPECT_DOUBLE_EQ allows only a few
        // units in the last place, so pi / 180 at full precision would fail. The refused row
        // expects its angles to be 0.
        EXPECT_DOUBLE_EQ(s.rot[0], c.x * 0.017453292);
        EXPECT_DOUBLE_EQ(s.rot[1], c.y * 0.017453292);
        EXPECT_DOUBLE_EQ(s.rot[2], c.z * 0.017453292);
        // No name key is given; unlike iGetNamedBdySensor, this reading accepts that and leaves
        // the name empty.
        EXPECT_STREQ(s.Name, "");
        InfoDelete(inf);
    }
}

} // namespace
