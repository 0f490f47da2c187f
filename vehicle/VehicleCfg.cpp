// VehicleCfg.cpp — the vehicle configuration: the default vehicle set at every vehicle start, the
// drive data read from the vehicle parameters when no powertrain runs, the geometry of a vehicle
// parameter set, the vehicle's extra data file, and the vehicle, tire and instrument messages
// that tell the front end what to draw.
#include "Vehicle.h"
#include "VehiclePriv.h"

#include "CarRecord.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

// Fills Vehicle.Cfg in layers and turns it into byte messages for display. Vehicle_InitVhclCfg
// writes a complete default car first; Vehicle_GetVhclCfg and Vehicle_GetVhclCfg_PT then replace
// what the parameter set provides, so optional keys that are absent leave the defaults in place.
// The message functions only read the finished record, and must therefore run after those steps.
// Extra vehicle data takes a separate path, into a handle of its own, where this hook can stand in
// for the standard reading.
int (*Vehicle_ReadExtraData_Hook)(tInfos *inf, const char *path) = nullptr;

namespace {

// The ratio arrays in tVhclCfg have 43 entries and are read in from entry 1, so 42 is the most
// that fits.
constexpr int kMaxGears = 42;

// strcmp and the std::string constructor must not be given a null pointer, so optional strings
// pass through here first.
const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

// Depends on the order of the class constants: everything up to VhclClass_Truck counts except the
// motorcycle, while higher values such as an added class would be refused.
bool classWithCfg(int vhclClass)
{
    return vhclClass != VhclClass_MCycle && vhclClass <= VhclClass_Truck;
}

// Accepts the short and the "HEV_" spelling, matched whole and with case. "Generic" and unknown
// names give 0. The numbers go out in the instrument message, so they can't be renumbered freely.
int ptKind(const char *text)
{
    static const struct {
        const char *a, *b;
        int kind;
    } kinds[] = {{"Parallel_P1", "HEV_Parallel_P1", 1},
                 {"Parallel_P2", "HEV_Parallel_P2", 2},
                 {"AxleSplit", "HEV_AxleSplit", 3},
                 {"PowerSplit", "HEV_PowerSplit", 4},
                 {"Serial", "HEV_Serial", 5},
                 {"BEV", "BEV", 6},
                 {"Any", "HEV_Any", 7}};
    for (const auto &k : kinds)
        if (strcmp(text, k.a) == 0 || strcmp(text, k.b) == 0)
            return k.kind;
    return 0;
}

// ---- big-endian message writer -------------------------------------------------------------------
struct MsgWriter {
    // Refers to the caller's buffer and never enlarges it. Offsets are in bytes, and the buffer
    // must already have its full size before the first write.
    std::vector<uint8_t> &b;
    void u16(size_t at, unsigned v) { vq::vehicle::putU16(&b[at], v); }
    void f32(size_t at, double v) { vq::vehicle::putFloat(&b[at], v); }
    void f32s(size_t at, const double *v, int n)
    {
        for (int i = 0; i < n; i++)
            f32(at + 4 * (size_t)i, v[i]);
    }
};

// ---- geometry of a vehicle parameter set ---------------------------------------------------------
const char *const kWheelKeys[8] = {"fl", "fr", "rl", "rr", "rl2", "rr2", "fl2", "fr2"};

// Errors are logged and remembered in ok without stopping, so one pass reports all faulty keys and
// the caller checks once at the end.
struct CfgReader {
    tInfos *inf;
    bool ok = true;
    // n numbers of a key into out; a missing key keeps out when optional.
    void vec(const std::string &key, double *out, int n, bool required)
    {
        // An absent optional key leaves out untouched, so the caller places the default there
        // before the call.
        if (!iEntryExists(inf, key.c_str())) {
            if (required) {
                LogErrF(EC_Init, "Get VehicleCfg parameters: No entry '%s'", key.c_str());
                ok = false;
            }
            return;
        }
        // A wrong number of values is an error even for an optional key, and nothing is copied
        // then. The table belongs to this function and is freed on both paths.
        int count = 0;
        double *t = InfoGetTable(inf, key.c_str(), 1, &count);
        if (t == nullptr || count != n) {
            LogErrF(EC_Init, "Get VehicleCfg parameters: '%s' needs %d values", key.c_str(), n);
            ok = false;
        } else {
            memcpy(out, t, (size_t)n * sizeof(double));
        }
        free(t);
    }
};

} // namespace

namespace vq::vehicle {

// The layout is fixed at 216 bytes whatever the wheel count, and slots that are not written stay
// 0. The wheel positions take 12 bytes each from byte 76, so eight of them end exactly at 172,
// where the joint data begins; a ninth would overwrite it.
std::vector<uint8_t> vhclGeometryMsg(const tVhclCfg &cfg, int nWheels)
{
    const int n = clampWheels(nWheels);
    std::vector<uint8_t> b(216, 0);
    MsgWriter w{b};
    w.u16(0, 11);
    b[2] = (uint8_t)(int8_t)n;
    b[3] = cfg.MsgFlag;
    w.f32s(8, cfg.OuterSkin, 6);
    w.f32s(44, cfg.Body_pos, 3);
    w.f32(56, cfg.Body_mass);
    w.f32(60, cfg.Body_Iyy);
    w.f32s(64, cfg.Hitch_pos, 3);
    for (int i = 0; i < n; i++)
        w.f32s(76 + 12 * (size_t)i, cfg.Wheel[i].pos, 3);
    w.f32s(172, cfg.MsgExtra, 3);
    w.f32s(204, cfg.Hitch_pos, 3);
    return b;
}

// An 8-byte head is followed by 32 bytes per wheel: number, side mark, two zero bytes and seven
// floats. Four wheels give 136 bytes, with wheel 3 starting at byte 104.
std::vector<uint8_t> tireGeometryMsg(const tVhclCfg &cfg, int nWheels)
{
    const int n = clampWheels(nWheels);
    std::vector<uint8_t> b(8 + 32 * (size_t)n, 0);
    MsgWriter w{b};
    w.u16(0, 15);
    b[2] = (uint8_t)(int8_t)n;
    for (int i = 0; i < n; i++) {
        const size_t at = 8 + 32 * (size_t)i;
        const tVhclCfgWheel &wh = cfg.Wheel[i];
        b[at] = (uint8_t)i;
        // Even wheel numbers get 1 and odd ones 0xFF, which is -1 when read as a signed byte.
        b[at + 1] = i % 2 == 0 ? 1 : 0xFF;
        // The fields are listed one by one so that the message order does not depend on how the
        // struct is laid out.
        const double sizes[7] = {wh.NomRadius,   wh.RimRadius, wh.OffsetOuter, wh.NomWidth,
                                 wh.OffsetInner, wh.TwinWidth, wh.FLoadMax};
        w.f32s(at + 4, sizes, 7);
    }
    return b;
}

// The kind in the first two bytes lets the same 20-byte content serve both receivers. Engine speed
// is expected in rpm and vehicle speed in km/h, not in the SI units of the configuration.
std::vector<uint8_t> instrumentMsg(const tVhclCfg &cfg, int kind, double engineRpmMax, double speedKmhMax)
{
    std::vector<uint8_t> b(20, 0);
    MsgWriter w{b};
    w.u16(0, (unsigned)kind);
    b[3] = cfg.HasESP;
    w.u16(4, (unsigned)cfg.nFGears);
    w.u16(6, (unsigned)cfg.nBGears);
    w.f32(8, engineRpmMax);
    w.f32(12, speedKmhMax);
    w.u16(16, (unsigned)cfg.PTKind);
    w.u16(18, (unsigned)cfg.GBKind);
    return b;
}

} // namespace vq::vehicle

extern "C" {

// Leaves Vehicle.Cfg alone for classes without this configuration and for a reconfigured run,
// where the start values stored by Vehicle_Reconfig would otherwise be lost.
void Vehicle_InitVhclCfg(int vhclClass)
{
    if (!classWithCfg(vhclClass) || SimCore.Reconfig)
        return;
    tVhclCfg &c = Vehicle.Cfg;
    // Also sets the start wheel speeds to 0, which VehicleStruct_Cfg_Update needs, as it fills
    // only entries that are 0.
    memset(&c, 0, sizeof c);
    c.Valid = 1;
    const double bodyPos[3] = {2.0, 0, 0.6};
    for (int i = 0; i < 3; i++)
        c.BodyPos[i] = c.Body_pos[i] = bodyPos[i];
    // Axle positions count from the body's centre of mass: the wheels below stand at x = 3.2 and
    // 0.8 with the body at 2.0, giving 1.2 and -1.2 and a wheelbase of 2.4.
    c.xFront = c.xFront2 = 1.2;
    c.xRear = c.xRear2 = -1.2;
    c.dySkin1 = 0.8;
    c.dySkin2 = -0.8;
    c.Wheelbase = 2.4;
    c.TrackWidth = 1.5;
    c.OverhangFront = c.OverhangRear = 0.8;
    c.BodyMass = c.Body_mass = 1000;
    // Entries 0, 4 and 8 are the diagonal of the row-major 3x3 inertia matrix.
    c.BodyI[0] = 1000;
    c.BodyI[4] = c.BodyI[8] = c.Body_Iyy = 2000;
    c.nWheels = 4;
    c.WhlRadius = 0.31;
    c.iDiff = 4.0;
    c.nFGears = 5;
    const double forward[] = {3.4, 1.9, 1.35, 1.05, 0.8};
    for (int g = 1; g <= 5; g++)
        c.iFGear[g] = forward[g - 1];
    c.nBGears = 1;
    c.iBGear[1] = -4.0;
    c.GBKind = 1;
    for (int w = 0; w < 4; w++)
        c.Wheel_Iyy[w] = 1.0;
    // These equal 800 rpm, 8000 rpm and 260 km/h, the same values that Vehicle_GetVhclCfg_PT falls
    // back to; change them together.
    c.Engine_rotv_idle = 83.775804;
    c.Engine_rotv_max = 837.75804;
    c.Velocity_max = 72.22222222222223;
    const double skin[6] = {0.1, -0.8, 0.25, 4.0, 0.8, 1.2};
    memcpy(c.OuterSkin, skin, sizeof skin);
    c.Hitch_pos[2] = 0.4;
    const double wheelPos[4][3] = {{3.2, -0.75, 0.31}, {3.2, 0.75, 0.31}, {0.8, -0.75, 0.31}, {0.8, 0.75, 0.31}};
    for (int w = 0; w < 4; w++) {
        memcpy(c.Wheel[w].pos, wheelPos[w], sizeof wheelPos[w]);
        c.Wheel[w].NomRadius = 0.31;
        c.Wheel[w].RimRadius = 0.22;
        c.Wheel[w].NomWidth = 0.18;
        c.Wheel[w].FLoadMax = 10000;
    }
    VehicleModelId = 0;
    Vehicle_nAxle = 0;
}

// Overwrites the drive part of the configuration and then derives the start speeds from it. A
// dummy test run returns before anything is read and keeps the existing values.
int Vehicle_GetVhclCfg_PT(tInfos *inf)
{
    if (SimCore.TestRun != nullptr && iGetIntOpt(SimCore.TestRun, "~SimCore.DummyTestRun", 0) != 0)
        return 0;
    tVhclCfg &c = Vehicle.Cfg;
    c.PTKind = ptKind(orEmpty(iGetStrOpt(inf, "PowerTrain.PTKind", "Generic")));
    c.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 0);

    // AutomaticUsed only picks the default kind; a GBKind entry takes precedence over it.
    const bool automatic = iGetIntOpt(inf, "PowerTrain.GearBox.AutomaticUsed", 0) != 0;
    const std::string gb =
        orEmpty(iGetStrOpt(inf, "PowerTrain.GearBox.GBKind", automatic ? "AutoWithManual" : "Manual"));
    c.GBKind = gb == "Manual" ? 1 : gb == "AutoWithManual" ? 2 : gb == "AutoNoManual" ? 3 : 0;
    // Any unrecognised kind counts as no gearbox. Only the gear counts go to 0; the ratio tables
    // keep their contents.
    if (c.GBKind == 0) {
        c.nFGears = c.nBGears = 0;
    } else {
        // The count starts from 0 before each read so that the forward count can't carry over to
        // the backward gears. Reading starts at entry 1, which lets the gear number index the
        // table directly.
        int rows = 0;
        iGetTable(inf, "PowerTrain.GearBox.iForwardGears", &c.iFGear[1], kMaxGears, 1, &rows);
        c.nFGears = rows;
        rows = 0;
        iGetTableOpt(inf, "PowerTrain.GearBox.iBackwardGears", &c.iBGear[1], kMaxGears, 1, &rows);
        c.nBGears = rows;
    }
    c.iDiff = iGetDbl(inf, SimCore.VhclClass == VhclClass_MCycle ? "PowerTrain.iWheel2GearBox" : "PowerTrain.DL.iDiff");
    // The parameters are in rpm and km/h, the record in rad/s and m/s: the factors are pi / 30 and
    // 1 / 3.6, so 800 rpm becomes 83.8 rad/s.
    c.Engine_rotv_idle = iGetDblOpt(inf, "PowerTrain.Engine.nIdle", 800) * 0.104719755;
    c.Engine_rotv_max = iGetDblOpt(inf, "PowerTrain.Engine.nMax", 8000) * 0.104719755;
    c.Velocity_max = iGetDblOpt(inf, "PowerTrain.Control.Velocity_max", 260) * 0.2777777777777778;
    // Comes last because the start speeds depend on the ratios, gearbox kind and idle speed read
    // above.
    VehicleStruct_Cfg_Update();
    return 0;
}

// Reads the geometry, moves it to the reference point and derives the axle distances from it. A -1
// from faulty keys comes only after all reads, when part of the record has already been replaced,
// so the record must not be used then.
int Vehicle_GetVhclCfg(tInfos *inf, int vhclClass)
{
    if (inf == nullptr || !classWithCfg(vhclClass)) {
        LogErrF(EC_Init, "Get VehicleCfg parameters: unsupported vehicle class %d", vhclClass);
        return -1;
    }
    tVhclCfg &c = Vehicle.Cfg;
    CfgReader r{inf};
    double ref[3] = {0, 0, 0};
    r.vec("RefPointInputSystem", ref, 3, false);
    VehicleModelId = strcmp(orEmpty(iGetStrOpt(inf, "VehicleModel", "")), "CarFlex") == 0 ? 1 : 0;
    c.MsgFlag = (unsigned char)VehicleModelId;

    int n = 0;
    // The first four wheels are required. From the fifth on, the first one without a position ends
    // the search, so a set with "fl2" but no "rl2" has four wheels.
    for (int w = 0; w < 8; w++) {
        const std::string wheel = std::string("Wheel.") + kWheelKeys[w];
        if (w >= 4 && !iEntryExists(inf, (wheel + ".pos").c_str()))
            break;
        tVhclCfgWheel &cw = c.Wheel[w];
        r.vec(wheel + ".pos", cw.pos, 3, true);
        for (int i = 0; i < 3; i++)
            cw.pos[i] -= ref[i];
        // Only the middle value, the inertia about the wheel's spin axis, is kept. It is preset
        // with the present value so that a missing key changes nothing.
        double I[3] = {0, c.Wheel_Iyy[w], 0};
        r.vec(wheel + ".I", I, 3, false);
        c.Wheel_Iyy[w] = I[1];
        cw.NomRadius = iGetDblOpt(inf, (wheel + ".NomRadius").c_str(), cw.NomRadius);
        cw.RimRadius = iGetDblOpt(inf, (wheel + ".RimRadius").c_str(), cw.RimRadius);
        cw.NomWidth = iGetDblOpt(inf, (wheel + ".NomWidth").c_str(), cw.NomWidth);
        cw.FLoadMax = iGetDblOpt(inf, (wheel + ".FLoadMax").c_str(), cw.FLoadMax);
        n = w + 1;
    }
    // Incomplete axles are dropped: 5 wheels count as 4 and 7 as 6. Vehicle_nAxle counts just the
    // axles beyond the first two.
    c.nWheels = n >= 6 ? (n >= 8 ? 8 : 6) : 4;
    Vehicle_nAxle = c.nWheels == 8 ? 2 : c.nWheels == 6 ? 1 : 0;

    r.vec("Hitch.pos", c.Hitch_pos, 3, false);
    r.vec("Vehicle.OuterSkin", c.OuterSkin, 6, false);
    r.vec("Body.pos", c.BodyPos, 3, true);
    c.BodyMass = iGetDblOpt(inf, "Body.mass", c.BodyMass);
    // The diagonal is saved before the matrix is cleared below, so the default inertia survives
    // when "Body.I" is absent.
    double I[3] = {c.BodyI[0], c.BodyI[4], c.BodyI[8]};
    r.vec("Body.I", I, 3, false);
    // The outer skin is two points of three coordinates each, so both halves are shifted. Body_pos
    // repeats BodyPos because the geometry message reads it from there.
    for (int i = 0; i < 3; i++) {
        c.Hitch_pos[i] -= ref[i];
        c.OuterSkin[i] -= ref[i];
        c.OuterSkin[3 + i] -= ref[i];
        c.BodyPos[i] -= ref[i];
        c.Body_pos[i] = c.BodyPos[i];
    }
    memset(c.BodyI, 0, sizeof c.BodyI);
    c.BodyI[0] = I[0];
    c.BodyI[4] = c.Body_Iyy = I[1];
    c.BodyI[8] = I[2];
    c.Body_mass = c.BodyMass;
    if (!r.ok)
        return -1;

    // Derived geometry: axle positions against the body's centre of mass, track and overhangs.
    const int rear = c.nWheels >= 6 ? 4 : 2;
    auto meanX = [&](int a, int b) { return 0.5 * (c.Wheel[a].pos[0] + c.Wheel[b].pos[0]); };
    const double d[3] = {c.Wheel[0].pos[0] - c.Wheel[2].pos[0], c.Wheel[0].pos[1] - c.Wheel[2].pos[1],
                         c.Wheel[0].pos[2] - c.Wheel[2].pos[2]};
    c.Wheelbase = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double track = 0;
    // Averages the track over all axles, pairing wheels 0 and 1, 2 and 3, and so on.
    for (int a = 0; a < c.nWheels / 2; a++)
        track += std::fabs(c.Wheel[2 * a].pos[1] - c.Wheel[2 * a + 1].pos[1]);
    c.TrackWidth = track / (c.nWheels / 2);
    c.xFront = c.xFront2 = meanX(0, 1) - c.BodyPos[0];
    c.xRear = c.xRear2 = meanX(rear, rear + 1) - c.BodyPos[0];
    // The skin holds the rear end in entry 0 and the front end in entry 3. With a front end at 4.0
    // and the front axle at 3.2 the overhang is 0.8; a skin that ends short of the axle gives 0,
    // not a negative length.
    c.OverhangFront = std::fmax(0.0, c.OuterSkin[3] - meanX(0, 1));
    c.OverhangRear = std::fmax(0.0, meanX(rear, rear + 1) - c.OuterSkin[0]);
    return 0;
}

// The caller owns the returned handle. A vehicle that names no extra data gets an empty handle, so
// null means a real failure; on the failure paths after creation the handle is deleted here.
tInfos *Vehicle_ReadExtraData(tInfos *inf)
{
    tInfos *extra = InfoNew();
    if (extra == nullptr)
        return nullptr;
    const char *name = iGetStrOpt(inf, "VehicleModel.ExtraData", nullptr);
    if (name == nullptr || *name == '\0')
        return extra;
    const std::string path = PathJoin(4, orEmpty(SimCore.AppDir), orEmpty(SimCore.DataDir), "Misc", name);
    if (Vehicle_ReadExtraData_Hook != nullptr) {
        const int rc = Vehicle_ReadExtraData_Hook(extra, path.c_str());
        if (rc < 0) {
            InfoDelete(extra);
            return nullptr;
        }
        if (rc == 0)
            return extra;
    }
    if (iRead2(nullptr, extra, path.c_str(), "Extra vehicle data") != 0) {
        InfoDelete(extra);
        return nullptr;
    }
    InfoTraceReads(extra);
    return extra;
}

// Without explicit limits the dials follow the configuration: the factors convert rad/s to rpm and
// m/s to km/h, with 5 percent added to the speed. The default car gives 8000 rpm and 273 km/h. The
// drive data must be read before this.
void Vehicle_CreateInstrMsg(tInfos *inf)
{
    const tVhclCfg &c = Vehicle.Cfg;
    const double rpm = iGetDblOpt(inf, "Instruments.Engine_rotv_Max", 9.549296586 * c.Engine_rotv_max);
    const double kmh = iGetDblOpt(inf, "Instruments.vMax", 3.6 * c.Velocity_max * 1.05);
    std::vector<uint8_t> m = vq::vehicle::instrumentMsg(c, 0, rpm, kmh);
    SimCore_Instr_PublishMsg(0, m.data(), (int)m.size());
    m = vq::vehicle::instrumentMsg(c, 22, rpm, kmh);
    SimCore_Anim_PublishMsg(22, m.data(), (int)m.size());
}

// Sends body and tire geometry as two messages built with the same wheel count, so they agree on
// how many wheels to draw. An unsupported class sends neither.
int Vehicle_CreateVhclMsgFromCfg(int vhclClass)
{
    if (!classWithCfg(vhclClass)) {
        LogErrF(EC_Init, "Vehicle Message: unsupported vehicle class");
        return -1;
    }
    const int n = vq::vehicle::clampWheels(Vehicle.Cfg.nWheels);
    std::vector<uint8_t> m = vq::vehicle::vhclGeometryMsg(Vehicle.Cfg, n);
    SimCore_Anim_PublishMsg(11, m.data(), (int)m.size());
    m = vq::vehicle::tireGeometryMsg(Vehicle.Cfg, n);
    SimCore_Anim_PublishMsg(15, m.data(), (int)m.size());
    return 0;
}

} // extern "C"
