// The vehicle configuration: the default vehicle, the drive data of a vehicle without powertrain
// model, the geometry of a vehicle parameter set, the extra data file, and the vehicle, tire and
// instrument messages, byte for byte against fixtures worked out from the message tables.
#include "vhcl_test_util.h"

#include "Car.h"
#include "ParamGet.h"
#include "VehiclePriv.h"
#include "VqTestScratch.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

class VehicleCfg : public VhclTest {};

// Vehicle_InitVhclCfg writes the built-in vehicle into the global Vehicle.Cfg, but not for every
// class. The test first plants values the default does not have, so a check passes only if the
// call really wrote the field, or, in the second half, really left it alone.
TEST_F(VehicleCfg, DefaultVehicleForCarsAndTrucksOnly)
{
    Vehicle.Cfg.nWheels = 9;
    Vehicle_nAxle = 2;
    VehicleModelId = 1;
    Vehicle_InitVhclCfg(VhclClass_Truck);
    const tVhclCfg &c = Vehicle.Cfg;
    EXPECT_EQ(c.Valid, 1);
    EXPECT_EQ(c.nWheels, 4);
    EXPECT_EQ(c.BodyPos[0], 2.0);
    EXPECT_EQ(c.xRear2, -1.2);
    EXPECT_EQ(c.BodyI[4], 2000);
    EXPECT_EQ(c.iFGear[5], 0.8);
    EXPECT_EQ(c.iBGear[1], -4.0);
    // In rad/s: 8000 rpm * 0.104719755 = 837.75804. The instrument message test further down
    // converts it back to 8000.
    EXPECT_EQ(c.Engine_rotv_max, 837.75804);
    EXPECT_EQ(c.Wheel[3].pos[1], 0.75);
    EXPECT_EQ(c.Wheel[3].FLoadMax, 10000);
    // The first slot past the four wheels stays empty; code that walks the wheel array has to stop
    // at nWheels.
    EXPECT_EQ(c.Wheel[4].NomRadius, 0);
    EXPECT_EQ(c.Hitch_pos[2], 0.4);
    // These two are globals outside Vehicle.Cfg, and the same call resets them.
    EXPECT_EQ(Vehicle_nAxle, 0);
    EXPECT_EQ(VehicleModelId, 0u);

    // For these classes the call leaves the configuration untouched: the 2 written just before
    // survives instead of becoming 4.
    for (int cls : {VhclClass_MCycle, VhclClass_Trailer}) {
        Vehicle.Cfg.nWheels = 2;
        Vehicle_InitVhclCfg(cls);
        EXPECT_EQ(Vehicle.Cfg.nWheels, 2) << cls;
    }
    SimCore.Reconfig = 1; // a reconfiguration keeps what it wrote
    Vehicle_InitVhclCfg(VhclClass_Car);
    // The 2 is left over from the loop above. An initialisation that went ahead would have made it
    // 4.
    EXPECT_EQ(Vehicle.Cfg.nWheels, 2);
}

// One parameter text and the drive data expected from it. iF1 is compared with iFGear[1], since
// the first ratio of a table lands at index 1. An iDiff of 0 marks a text without that key, and
// errors tells whether the error count has to move.
struct DriveCase {
    const char *keys;
    int ptKind, gbKind, nF, nB;
    double iF1, iDiff;
    bool errors;
};

TEST_F(VehicleCfg, DriveDataWithoutPowertrainModel)
{
    // A backward table may be left out without an error (first row), a forward table may not (BEV
    // row). Without a GBKind key, AutomaticUsed = 1 selects kind 2 and its absence kind 1. BEVx
    // yields powertrain kind 0, not the 6 of BEV, so the name has to match as a whole. The 3.4 in
    // the rows without a forward table is the first gear of the default vehicle.
    const DriveCase cases[] = {
        {"PowerTrain.GearBox.iForwardGears = 4 2 1\nPowerTrain.DL.iDiff = 3.5\n", 0, 1, 3, 0, 4, 3.5, false},
        {"PowerTrain.PTKind = HEV_Any\nPowerTrain.GearBox.AutomaticUsed = 1\n"
         "PowerTrain.GearBox.iForwardGears = 4\nPowerTrain.GearBox.iBackwardGears = -3 -2\nPowerTrain.DL.iDiff = 3\n",
         7, 2, 1, 2, 4, 3, false},
        {"PowerTrain.PTKind = Any\nPowerTrain.GearBox.GBKind = AutoNoManual\n"
         "PowerTrain.GearBox.iForwardGears = 4\nPowerTrain.DL.iDiff = 3\n",
         7, 3, 1, 0, 4, 3, false},
        // an unknown gearbox kind: no gears, the ratio tables as they were
        {"PowerTrain.PTKind = BEVx\nPowerTrain.GearBox.GBKind = Planetary\nPowerTrain.DL.iDiff = 3\n", 0, 0, 0, 0, 3.4,
         3, false},
        {"PowerTrain.PTKind = BEV\nPowerTrain.DL.iDiff = 2\n", 6, 1, 0, 0, 3.4, 2, true}, // no gear table
        {"PowerTrain.GearBox.iForwardGears = 4\n", 0, 1, 1, 0, 4, 0, true},               // no final drive
    };
    for (const DriveCase &c : cases) {
        SCOPED_TRACE(c.keys);
        // Needed before each case because Vehicle.Cfg is global and a text without a usable table
        // leaves the ratios alone. Without this reset the BEVx row would find the 4 of the row
        // before it instead of 3.4.
        Vehicle_InitVhclCfg(VhclClass_Car);
        Params p(c.keys);
        // Only the change of the counter is judged: when the last row runs, the BEV row has
        // already raised it.
        const int errors = GetInfoErrorCount();
        // The return value is 0 even for the rows with errors, so a caller learns of a bad key
        // through the error count and the log, not through this result.
        EXPECT_EQ(Vehicle_GetVhclCfg_PT(p), 0);
        EXPECT_EQ(GetInfoErrorCount() != errors, c.errors);
        const tVhclCfg &cfg = Vehicle.Cfg;
        EXPECT_EQ(cfg.PTKind, c.ptKind);
        EXPECT_EQ(cfg.GBKind, c.gbKind);
        EXPECT_EQ(cfg.nFGears, c.nF);
        EXPECT_EQ(cfg.nBGears, c.nB);
        EXPECT_EQ(cfg.iFGear[1], c.iF1);
        EXPECT_EQ(cfg.iDiff, c.iDiff == 0 ? 1 : c.iDiff); // a missing ratio becomes 1 for the start speeds
    }
    // This message comes from the last row, the one text without the key.
    EXPECT_TRUE(log.has("No entry 'PowerTrain.DL.iDiff'", LogKind_Err));
}

TEST_F(VehicleCfg, GearTablesBeyondTheirLimitGiveNoGears)
{
    std::string forward = "PowerTrain.GearBox.iForwardGears =", backward = "PowerTrain.GearBox.iBackwardGears =";
    // 43 ratios are more than either table accepts. An overlong table is dropped as a whole, not
    // cut to its limit, which is why both gear counts are expected to be 0.
    for (int g = 0; g < 43; g++) {
        forward += " 1";
        backward += " -1";
    }
    Params p(forward + "\n" + backward +
             "\nPowerTrain.DL.iDiff = 3\nPowerTrain.Engine.nMax = 6000\n"
             "PowerTrain.Control.Velocity_max = 180\n");
    log.clear();
    const int errors = GetInfoErrorCount();
    Vehicle_GetVhclCfg_PT(p);
    EXPECT_EQ(Vehicle.Cfg.nFGears, 0);
    EXPECT_EQ(Vehicle.Cfg.nBGears, 0);
    EXPECT_EQ(GetInfoErrorCount(), errors + 2);
    EXPECT_EQ(log.count("Too many points for table"), 1); // the optional table fails silently
    // Both limits are converted on reading: 6000 rpm becomes 628.31853 rad/s, and 180 km/h divided
    // by 3.6 becomes 50 m/s.
    EXPECT_NEAR(Vehicle.Cfg.Engine_rotv_max, 6000 * 0.104719755, 1e-9);
    EXPECT_NEAR(Vehicle.Cfg.Velocity_max, 50, 1e-12);

    // With the dummy flag set in the test run, the call returns success before it reads any drive
    // data. The empty parameter set would otherwise log an error for iDiff and replace it by 1;
    // the 8 that stays shows that neither happened.
    Params dummy("");
    Params testRun("~SimCore.DummyTestRun = 1\n");
    SimCore.TestRun = testRun;
    Vehicle.Cfg.iDiff = 8;
    EXPECT_EQ(Vehicle_GetVhclCfg_PT(dummy), 0);
    EXPECT_EQ(Vehicle.Cfg.iDiff, 8);
}

TEST_F(VehicleCfg, MotorcycleFinalDriveKey)
{
    // The class is taken from this global, not from an argument, so it has to be set before the
    // call. For a motorcycle the final drive comes from PowerTrain.iWheel2GearBox, and the 3 under
    // the car's key is ignored.
    SimCore.VhclClass = VhclClass_MCycle;
    Params p("PowerTrain.GearBox.iForwardGears = 2\nPowerTrain.iWheel2GearBox = 5.5\nPowerTrain.DL.iDiff = 3\n");
    Vehicle_GetVhclCfg_PT(p);
    EXPECT_EQ(Vehicle.Cfg.iDiff, 5.5);
}

TEST_F(VehicleCfg, GeometryOfAVehicleParameterSet)
{
    Vehicle_InitVhclCfg(VhclClass_Car);
    // The reference point is subtracted from every position on reading. With x = 1 the front
    // wheels move from 4 to 3, the body from 3 to 2 and the hitch from 0.2 to -0.8.
    Params p("RefPointInputSystem = 1 0 0\nVehicleModel = CarFlex\n"
             "Wheel.fl.pos = 4 0.8 0.3\nWheel.fr.pos = 4 -0.8 0.3\nWheel.rl.pos = 1.5 0.7 0.3\n"
             "Wheel.rr.pos = 1.5 -0.7 0.3\nWheel.rl2.pos = 0.5 0.7 0.3\nWheel.rr2.pos = 0.5 -0.7 0.3\n"
             "Wheel.fl.I = 0.5 1.5 0.5\nWheel.fl.NomRadius = 0.33\nVehicle.OuterSkin = 0 -1 0 5 1 1.5\n"
             "Body.pos = 3 0 0.5\nBody.mass = 1500\nBody.I = 400 2500 2600\nHitch.pos = 0.2 0 0.4\n");
    ASSERT_EQ(Vehicle_GetVhclCfg(p, VhclClass_Car), 0);
    const tVhclCfg &c = Vehicle.Cfg;
    EXPECT_EQ(c.nWheels, 6);
    // Not the plain number of axles: six wheels on three axles give 1 here, and the default
    // vehicle has 0.
    EXPECT_EQ(Vehicle_nAxle, 1);
    EXPECT_EQ(VehicleModelId, 1u);
    EXPECT_EQ(c.MsgFlag, 1);
    EXPECT_EQ(c.Wheel[0].pos[0], 3);
    EXPECT_EQ(c.Wheel[0].NomRadius, 0.33);
    EXPECT_EQ(c.Wheel_Iyy[0], 1.5);
    EXPECT_EQ(c.BodyPos[0], 2);
    EXPECT_EQ(c.Body_mass, 1500);
    EXPECT_EQ(c.Body_Iyy, 2500);
    EXPECT_EQ(c.Hitch_pos[0], -0.8);
    // The straight distance between the two wheel centres, so the different track widths count
    // too: 2.5 m along x and 0.1 m along y give about 2.502.
    EXPECT_DOUBLE_EQ(c.Wheelbase, std::sqrt(2.5 * 2.5 + 0.1 * 0.1)); // FL to RL
    // The mean over all three axles, about 1.467.
    EXPECT_DOUBLE_EQ(c.TrackWidth, (1.6 + 1.4 + 1.4) / 3);
    // xFront and xRear are measured from the body position, not from the reference point: 3 - 2 =
    // 1 for the front axle and -0.5 - 2 = -2.5 for the last one.
    EXPECT_DOUBLE_EQ(c.xFront, 1);
    EXPECT_DOUBLE_EQ(c.xRear, -2.5);      // the second rear axle for three axles
    EXPECT_DOUBLE_EQ(c.OverhangFront, 1); // skin front 4 (from the reference point) - axle 3
    // The rear end of the skin lies at 0 - 1 = -1 and the last axle at -0.5, which leaves 0.5
    // behind it.
    EXPECT_DOUBLE_EQ(c.OverhangRear, 0.5);
    VehicleModelId = 0;
    Vehicle_nAxle = 0;

    // Two values where three are needed fail the whole read, and the message names the key. In the
    // last check the complete set p is refused as well, because of the motorcycle class alone.
    Params broken("Wheel.fl.pos = 4 0.8\n");
    EXPECT_EQ(Vehicle_GetVhclCfg(broken, VhclClass_Car), -1);
    EXPECT_TRUE(log.has("Get VehicleCfg parameters: 'Wheel.fl.pos' needs 3 values", LogKind_Err));
    EXPECT_EQ(Vehicle_GetVhclCfg(p, VhclClass_MCycle), -1);
}

// Builds a small project directory with one extra data file and points SimCore at it. SimCore gets
// raw pointers into appDir and dataDir, so these strings are members that live as long as the
// test, and must not be changed while SimCore uses them.
class ExtraData : public VhclTest {
protected:
    void SetUp() override
    {
        VhclTest::SetUp();
        dir = vqtest::ScratchDir();
        std::filesystem::create_directories(dir / "Data/Misc");
        std::ofstream(dir / "Data/Misc/Extra") << "#INFOFILE1.1 - Do not remove this line!\nMy.Key = 7\n";
        appDir = dir.string();
        SimCore.AppDir = appDir.data();
        SimCore.DataDir = dataDir.data();
    }
    void TearDown() override
    {
        // The pointers refer to members of this fixture and the hook is a global, so both are
        // cleared here; otherwise a later test could follow a dead pointer or run this hook.
        SimCore.AppDir = SimCore.DataDir = nullptr;
        Vehicle_ReadExtraData_Hook = nullptr;
        VhclTest::TearDown();
    }
    std::filesystem::path dir;
    std::string appDir, dataDir = "Data";
};

// The hook is a plain function pointer that cannot carry state, so its result and the path it
// received pass through these globals.
int hookResult;
std::string hookPath;
int extraHook(tInfos *inf, const char *path)
{
    hookPath = path;
    InfoSetStr(inf, "From.Hook", "1");
    return hookResult;
}

TEST_F(ExtraData, ReadFromTheMiscDirectoryOrByTheHook)
{
    // myKey = 7 shows that the file was read, fromHook = 1 that the hook ran. Without a file name
    // the result is an empty but valid handle; a named file that does not exist gives null.
    struct Case {
        const char *keys;
        bool hook;
        int hookRc;
        bool handle;
        int myKey, fromHook;
    } cases[] = {
        {"", false, 0, true, 0, 0},
        {"VehicleModel.ExtraData = Extra\n", false, 0, true, 7, 0},
        {"VehicleModel.ExtraData = Missing\n", false, 0, false, 0, 0},
        {"VehicleModel.ExtraData = Extra\n", true, 0, true, 0, 1}, // the hook read the data
        {"VehicleModel.ExtraData = Extra\n", true, 1, true, 7, 1}, // and the standard reading goes on
        {"VehicleModel.ExtraData = Extra\n", true, -1, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.keys) + std::to_string(c.hookRc));
        Vehicle_ReadExtraData_Hook = c.hook ? extraHook : nullptr;
        hookResult = c.hookRc;
        Params p(c.keys);
        tInfos *extra = Vehicle_ReadExtraData(p);
        ASSERT_EQ(extra != nullptr, c.handle);
        if (extra == nullptr)
            continue;
        EXPECT_EQ(iGetIntOpt(extra, "My.Key", 0), c.myKey);
        EXPECT_EQ(iGetIntOpt(extra, "From.Hook", 0), c.fromHook);
        // The caller owns the returned handle and has to delete it.
        InfoDelete(extra);
    }
    // The hook receives the complete path, already built from AppDir, DataDir, Misc and the file
    // name.
    EXPECT_EQ(hookPath, (dir / "Data/Misc/Extra").string());
}

// ---- messages ---------------------------------------------------------------------------------

std::vector<uint8_t> fixture(const char *name)
{
    return vhcltest::hexFixture(name);
}

// Reads four bytes, most significant first, as a float: 3F 80 00 00 gives 1.0. The casts come
// before the shifts because a byte would otherwise be promoted to signed int and could be shifted
// into the sign bit. The caller must make sure that at + 3 is inside the message.
float floatAt(const std::vector<uint8_t> &m, size_t at)
{
    uint32_t u = (uint32_t)m[at] << 24 | (uint32_t)m[at + 1] << 16 | (uint32_t)m[at + 2] << 8 | m[at + 3];
    float f;
    memcpy(&f, &u, sizeof f);
    return f;
}

TEST_F(VehicleCfg, MessagesOfTheDefaultVehicleByteForByte)
{
    Vehicle_InitVhclCfg(VhclClass_Car);
    const tVhclCfg &c = Vehicle.Cfg;
    EXPECT_EQ(vq::vehicle::vhclGeometryMsg(c, c.nWheels), fixture("DefaultVhclMsg.hex"));
    EXPECT_EQ(vq::vehicle::tireGeometryMsg(c, c.nWheels), fixture("DefaultTireMsg.hex"));
    const std::vector<uint8_t> instr = fixture("DefaultInstrMsg.hex");
    // The factors turn the configured limits into rpm and km/h, the latter with 5 % added. For the
    // default vehicle this yields the same bytes as the plain 8000 and 273 used next.
    EXPECT_EQ(vq::vehicle::instrumentMsg(c, 0, 9.549296586 * c.Engine_rotv_max, 3.6 * c.Velocity_max * 1.05), instr);
    std::vector<uint8_t> anim = vq::vehicle::instrumentMsg(c, 22, 8000, 273);
    EXPECT_EQ(anim[1], 22);
    // The second argument ends up in byte 1 and nowhere else: with that byte cleared both messages
    // are equal.
    anim[1] = 0;
    EXPECT_EQ(anim, instr);
}

TEST_F(VehicleCfg, SixWheelsFillSixSlots)
{
    Vehicle_InitVhclCfg(VhclClass_Car);
    tVhclCfg &c = Vehicle.Cfg;
    c.nWheels = 6;
    c.Wheel[4].pos[0] = -0.5;
    c.Wheel[5].pos[0] = -0.6;
    c.Wheel[5].TwinWidth = 0.3;
    c.Wheel[6].pos[0] = 9; // beyond the wheel count
    const std::vector<uint8_t> v = vq::vehicle::vhclGeometryMsg(c, 6);
    ASSERT_EQ(v.size(), 216u);
    EXPECT_EQ(v[2], 6);
    // Wheel positions start at byte 76 with 12 bytes per wheel and room for eight, up to byte 172.
    // Wheel 5 therefore starts at 136, and bytes 148 to 171 must stay 0 although Wheel[6] holds a
    // 9.
    EXPECT_EQ(floatAt(v, 76 + 12 * 5), -0.6f);
    for (size_t i = 76 + 12 * 6; i < 172; i++)
        EXPECT_EQ(v[i], 0) << i;
    const std::vector<uint8_t> t = vq::vehicle::tireGeometryMsg(c, 6);
    // An 8 byte head and 32 bytes per wheel: 8 + 32 * 6 = 200. Unlike the vehicle message, this
    // one grows with the wheel count, so zero wheels leave just the head.
    ASSERT_EQ(t.size(), 200u);
    for (int w = 0; w < 6; w++) {
        EXPECT_EQ(t[8 + 32 * w], w);
        // The second byte of a block is the side: 1 for the even, left wheels and 0xFF, a signed
        // -1, for the right ones.
        EXPECT_EQ(t[9 + 32 * w], w % 2 == 0 ? 1 : 0xFF);
    }
    // The twin width is the sixth float after the first four bytes of a block, for wheel 5 at byte
    // 192.
    EXPECT_EQ(floatAt(t, 8 + 32 * 5 + 4 + 4 * 5), 0.3f);
    EXPECT_EQ(vq::vehicle::tireGeometryMsg(c, 0).size(), 8u);
}

TEST_F(VehicleCfg, MessagesArePublishedForCarsAndTrucks)
{
    Vehicle_InitVhclCfg(VhclClass_Car);
    // The counts checked below are absolute, so messages kept from earlier must not be among them.
    SimCore_Anim_InvalidateMsgs();
    SimCore_Anim_InvalidateMsgs_Vhcl();
    EXPECT_EQ(Vehicle_CreateVhclMsgFromCfg(VhclClass_Truck), 0);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(1), 2); // both kept for clients that connect later
    Params keys("Instruments.Engine_rotv_Max = 6500\nInstruments.vMax = 200\n");
    Vehicle_CreateInstrMsg(keys);
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 3);
    // An unsupported class is refused with -1 and one logged error, and no message is added: the
    // count stays at 3.
    EXPECT_EQ(Vehicle_CreateVhclMsgFromCfg(VhclClass_MCycle), -1);
    EXPECT_EQ(log.problems(), std::vector<std::string>{"E1 Vehicle Message: unsupported vehicle class"});
    EXPECT_EQ(SimCore_Anim_GetMsgCount(0), 3);
    SimCore_Anim_Cleanup();
    SimCore_Instr_Cleanup();
}

} // namespace
