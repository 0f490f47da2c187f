// DrivMan.cpp — the maneuver module's life cycle: its records and quantities, the initial state read
// before the vehicle is built, reading the maneuver list with its labels at test-run start, the
// user-driver model, jumps, and the "DMjmp"/"DMsmc" messages of front ends.
#include "DrivManPriv.h"

#include "DataDict.h"
#include "Driver.h"
#include "Env.h"
#include "ExtInp.h"
#include "FMU.h"
#include "FMUAdapter.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "UDF.h"
#include "Vehicle.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace dman;

// State shared by the maneuver sources: the maneuver list, labels, gear and shift tables,
// controller sets and the pending jump. It differs from DrivMan by one capital letter; DrivMan
// carries the pedals, steering and gear the maneuver asks for. DrivMan_DeclQuants hands out
// addresses inside it, so it is reset by assignment and stays in place.
tdrivMan drivMan;
tUserDriver UserDriver;
// The user-driver model in use: a copy of its descriptor and the instance MP. A null MP means no
// model, and userDriverStep then just mirrors the driver's values.
tUD UD;
int _UserDriverDebug = 0;

namespace {

// The list array: count + 3 records (room for the start maneuvers of replayed inputs).
std::vector<tDManeuver> maneuvers;

tInfos *simParam()
{
    return SimCore.SimParam;
}

// Compiles a text key (one or more lines) when present and not empty; false after a logged error.
bool compileKey(tInfos *inf, const char *key, const char *name, tUDF **prog)
{
    char **lines = inf != nullptr ? iGetTxtOpt(inf, key) : nullptr;
    if (lines == nullptr)
        return true;
    // A key holding nothing but white space counts as absent: it is not compiled, *prog stays as
    // it was, and the result is success.
    bool empty = true;
    for (char **l = lines; *l != nullptr; l++)
        for (const char *c = *l; *c != '\0'; c++)
            empty = empty && isspace((unsigned char)*c);
    int rc = empty ? 0 : UDF_CompileV(prog, lines, name);
    // The text belongs to this function once read, so it is released on the failing path as well,
    // before the result is judged.
    free(lines);
    return rc >= 0;
}

// Fills one controller set in the order k, p, i, d, LimitLow, LimitHigh, tProg, tKeep. The other
// sources address the set by these indices (the speed controller takes its preview time from [6]
// and its keep time from [7]), so the suffix order must not change.
void readCtrlSet(const char *prefix, double out[8], const double def[8], double angleScale)
{
    static const char *const suffix[] = {".k", ".p", ".i", ".d", ".LimitLow", ".LimitHigh", ".tProg", ".tKeep"};
    for (int k = 0; k < 8; k++) {
        std::string key = std::string(prefix) + suffix[k];
        out[k] = iGetDblOpt(simParam(), key.c_str(), def[k]);
    }
    // The two limits are the angle-like entries, so they alone are scaled. For the lateral set the
    // default of 600 degrees becomes about 10.47 rad; the longitudinal sets pass 1.0 and keep
    // their pedal values.
    out[4] *= angleScale;
    out[5] *= angleScale;
}

// Reads one gear table and stores it from index 1, so that a gear number is its own index and
// entry 0 keeps the 0 the caller put there: five rows fill ratios[1] to ratios[5]. A missing
// vehicle file, a failed read or a row count outside 1 to 42 logs an error and leaves the count at
// 0.
bool readGears(const char *key, double *ratios, int &count, const char *what)
{
    int rows = 0;
    double buf[43];
    tInfos *v = SimCore.VehicleInf;
    int rc = v != nullptr ? iGetTableOpt(v, key, buf, 42, 1, &rows) : 1;
    if (rc != 0 || rows <= 0 || rows > 42) {
        LogErrF(EC_Init, "DrivMan: Wrong number of %s gears, got %d (%d .. %d)", what, rows, 0, 42);
        count = 0;
        return false;
    }
    count = rows;
    for (int g = 1; g <= rows; g++)
        ratios[g] = buf[g - 1];
    return true;
}

// Gear ratios and the engine speeds at which the automatic shifting changes gear.
bool readGearData()
{
    bool ok = true;
    const tVhclCfg &c = Vehicle.Cfg;
    memset(drivMan.iFGear, 0, sizeof drivMan.iFGear);
    memset(drivMan.iBGear, 0, sizeof drivMan.iBGear);
    // A valid vehicle configuration takes precedence over the keys of the vehicle file. Its counts
    // are limited to 42 because the gear tables are indexed up to that gear.
    if (c.Valid) {
        drivMan.nFGears = std::min(std::max(c.nFGears, 0), 42);
        drivMan.nBGears = std::min(std::max(c.nBGears, 0), 42);
        memcpy(drivMan.iFGear, c.iFGear, sizeof drivMan.iFGear);
        memcpy(drivMan.iBGear, c.iBGear, sizeof drivMan.iBGear);
    } else {
        // The call stands before "&& ok" so that the backward table is read even when the forward
        // one failed, and both errors reach the log in one start.
        ok = readGears("PowerTrain.GearBox.iForwardGears", drivMan.iFGear, drivMan.nFGears, "forward") && ok;
        ok = readGears("PowerTrain.GearBox.iBackwardGears", drivMan.iBGear, drivMan.nBGears, "backward") && ok;
    }
    shiftLimits(SimCore.TestRun, 471.2388975, drivMan.nShiftF);
    // Backward gears begin with the forward shift speeds; lines of DrivMan.nShift with a negative
    // gear number then replace them gear by gear.
    memcpy(drivMan.nShiftB, drivMan.nShiftF, sizeof drivMan.nShiftB);
    const char *key = "DrivMan.nShift";
    char **lines = SimCore.VehicleInf != nullptr ? iGetTxtOpt(SimCore.VehicleInf, key) : nullptr;
    // The two sources are not merged: the simulation parameters are asked only when the vehicle
    // file has no such key.
    if (lines == nullptr && simParam() != nullptr)
        lines = iGetTxtOpt(simParam(), key);
    for (int i = 0; lines != nullptr && lines[i] != nullptr; i++) {
        int g;
        double up, down;
        // A line that can't be read ends the table, while the lines before it stay in force. A
        // gear number out of range, below, costs just its own line.
        if (sscanf(lines[i], "%d %lg %lg", &g, &up, &down) != 3) {
            LogWarnF(EC_Init, "Key '%s', line %d: Syntax error", key, i + 1);
            break;
        }
        if (g == 0 || g < -42 || g > 42) {
            LogWarnF(EC_Init, "Key '%s', line %d: Gear number out of range", key, i + 1);
            continue;
        }
        // The sign of the gear picks the table and its amount the row. "2 5500 1800" sets gear 2
        // forward to shift up above 5500 rpm and down below 1800 rpm, "-1 4000 1000" sets row 1 of
        // the backward table. Column 0 is the upshift speed and column 1 the downshift speed, as
        // manualAutoShift compares them.
        double(*table)[2] = g > 0 ? drivMan.nShiftF : drivMan.nShiftB;
        table[std::abs(g)][0] = std::fabs(up) * kRpm;
        table[std::abs(g)][1] = std::fabs(down) * kRpm;
    }
    free(lines);
    return ok;
}

// Reads the timing of an automatic shift, asking the vehicle file before the simulation
// parameters. A null entry ends the source list, so without a vehicle file the list is entered at
// its second element; otherwise the simulation parameters would be cut off too.
void readAutoShift()
{
    auto &as = drivMan.AutoShift;
    tInfos *list[] = {SimCore.VehicleInf, simParam(), nullptr};
    tInfos **from = SimCore.VehicleInf != nullptr ? list : list + 1;
    as = {};
    as.dtDontShift = iGetDblOptV(from, "DrivMan.AutoShift.dtDontShift", 0.2);
    as.GasReduction = iGetDblOptV(from, "DrivMan.AutoShift.GasReduction", 0.8);
    as.dt_declutch = iGetDblOptV(from, "DrivMan.AutoShift.dt_declutch", 0.1);
    // The durations are summed into end times counted from the start of the shift, which is what
    // manualShiftStep compares with. With the defaults the clutch is pressed until 0.1 s, held
    // until 0.2 s and let in until 0.45 s.
    as.tKeepEnd = as.dt_declutch + iGetDblOptV(from, "DrivMan.AutoShift.dt_keepclutch", 0.1);
    as.tEngageEnd = as.tKeepEnd + iGetDblOptV(from, "DrivMan.AutoShift.dt_enclutch", 0.25);
}

// Works out the start position and orientation from the lane offset of the test run, 0 without
// one. It runs twice in a start: before the vehicle is built, and again once DrivMan_New has
// corrected Init.sRoad with the real trailer length.
int startPosition()
{
    DrivMan.LaneOffset = DrivMan.Init.LaneOffset =
        SimCore.TestRun != nullptr ? iGetDblOpt(SimCore.TestRun, "DrivMan.Init.LaneOffset", 0) : 0.0;
    return GetStartPos("DrivMan Startposition: ", DrivMan.Init.Pos, DrivMan.Init.Ori, nullptr, nullptr, 0,
                       DrivMan.Init.LaneOffset);
}

// Selector and clutch at the start follow the gearbox kind.
void initialSelector()
{
    int gb = gearBoxKind();
    // With a manual gearbox the selector rests at 0, while the start gear and the clutch position
    // chosen from the start speed are kept.
    if (gb == 1) {
        DrivMan.Init.SelectorCtrl = 0;
        return;
    }
    DrivMan.Init.Clutch = 0;
    int g = DrivMan.Init.GearNo;
    // The selector is taken from the sign of the start gear before a vehicle without a gearbox has
    // that gear cleared. A start gear of 2 there still gives selector 1, though GearNo ends at 0;
    // in the reverse order the selector would end at 0.
    DrivMan.Init.SelectorCtrl = g > 0 ? 1 : g < 0 ? -1 : 0;
    if (gb == 0)
        DrivMan.Init.GearNo = 0;
}

// A car that rolls into the speed controller on a manual gearbox without a start gear starts in
// the gear the controller takes at that speed, the engine turning with it as with a given start
// gear: in gear 1 against an idling engine it braked at some 0.8 g.
void rollingStartGear()
{
    auto &in = DrivMan.Init;
    // A start gear given in the test run is respected, and other gearbox kinds pick their gear
    // themselves or through the selector. Without a maneuver there is no record to look at.
    if (gearBoxKind() != 1 || in.GearNo != 0 || drivMan.nMan == 0)
        return;
    const tDManeuver &m = drivMan.Man[drivMan.iMan];
    // This concerns the kind whose settings are in VelCtrl, driving forward. Below its start-off
    // speed (15 km/h unless set) the controller starts off with a slipping clutch in gear 1, so no
    // rolling gear is needed.
    if (m.LongKind != 8 || m.VelCtrl.Backward || in.Velocity < m.VelCtrl.StartOffVel)
        return;
    in.GearNo = velCtrlRollingGear(m.VelCtrl, in.Velocity);
    // The configuration was last updated while the start gear was still 0, so it is updated again
    // after the change.
    VehicleStruct_Cfg_Update();
}

// The driver model works only on a route: without one, the kinds it drives do nothing. Each
// maneuver with such a kind is named, and one that can then never end is told of, since the run
// would go on until -tstop.
void warnDriverOffRoute()
{
    // Both tables are indexed by the kind numbers, with an empty entry for kind 0. They have to
    // grow together with the ranges tested in the loop.
    static const char *const latKinds[] = {"", "Driver", "AccTarget"};
    static const char *const longKinds[] = {"", "Driver", "VelTarget", "AccTarget", "VelExtInput", "Stop", "Backward"};
    for (int k = 0; k < drivMan.nMan; k++) {
        const tDManeuver &m = drivMan.Man[k];
        const bool lat = m.LatKind == 1 || m.LatKind == 2, lon = m.LongKind >= 1 && m.LongKind <= 6;
        if (!lat && !lon)
            continue;
        std::string kinds = lat ? std::string("LatDyn '") + latKinds[m.LatKind] + "'" : "";
        if (lon)
            kinds += (lat ? " and LongDyn '" : "LongDyn '") +
                     std::string(m.UserDriver ? "UserDriver" : longKinds[m.LongKind]) + "'";
        // A maneuver counts as endless when its longitudinal side does nothing and it has neither
        // a time limit nor an end condition. The comparison with kNoLimit is exact because
        // DMan_New stores that very value when the key is missing.
        const bool endless = lon && m.TimeLimit == kNoLimit && m.EndCondition == nullptr;
        LogWarnF(EC_Init,
                 "Man %d: %s need%s the driver model, which works only on a route (Road.FName, Road.VhclRoute): "
                 "%s nothing in this run%s",
                 m.Number, kinds.c_str(), lat && lon ? "" : "s", lat && lon ? "they do" : "it does",
                 endless ? "; without a TimeLimit or an EndCondition the maneuver, and with it the run, never ends "
                           "(but for -tstop)"
                         : "");
    }
}

// Releases what a maneuver record owns: its commands, its compiled end condition and the road
// evaluators of the course controller. DrivMan_Delete runs it over spare records that were never
// filled as well, so each step has to cope with an empty record.
void freeManeuver(tDManeuver &m)
{
    cmdsFree(&m);
    UDF_Free(m.EndCondition);
    m.EndCondition = nullptr;
    cctrlDelete(&m);
}

void deleteUserDriver()
{
    if (!DrivMan.UserDriverOn)
        return;
    if (_UserDriverDebug)
        Log("UserDriver_Delete()\n");
    // The instance is deleted through the descriptor it was created with, so this must come before
    // UD is cleared. A model without a Delete function is simply dropped.
    if (UD.MP != nullptr && UD.MDescr.Std.Delete != nullptr)
        reinterpret_cast<tUserDriver_DeleteFunc>(UD.MDescr.Std.Delete)(UD.MP);
    UD = tUD{};
    DrivMan.UserDriverOn = 0;
}

// The user-driver model of a test run; 0 or -2 (also when an error was logged while it was made).
int newUserDriver()
{
    // Counts errors logged while the model is made; a model that returns an instance but logged an
    // error is still turned down at the end.
    LogErrorScope scope;
    if (_UserDriverDebug)
        Log("UserDriver_New()\n");
    UD = tUD{};
    tInfos *tr = SimCore.TestRun;
    tInfos *inf = SimCore_GetParamHandle(tr, "DrivMan.UserDriver");
    if (inf == nullptr)
        return -2;
    InfoParam_Bind(InfoParam_UserDriver, inf);
    // The model is described either in an infofile of its own or by keys in the test run. This
    // decides how the kind is parsed, which key prefix the model gets, and whether the infofile is
    // given up for deletion afterwards.
    bool separate = inf != tr;
    int version = 0;
    const char *kind = separate ? SimCore_ParseExtFileIdent(inf, "UserDriver", -1, -1, &version)
                                : SimCore_ParseKindKey(inf, "DrivMan.UserDriver", "null 1", -1, -1, &version);
    int rc = 0;
    if (kind == nullptr) {
        rc = -2;
    } else {
        std::string name = kind;
        if (_UserDriverDebug)
            Log("UserDriver_New(): Selected model is '%s'\n", name.c_str());
        // The kind "null" is a valid choice and the default within the test run: no instance is
        // made, MP stays null and the result is success.
        if (name != "null") {
            const tModelDescr *d = Model_Lookup(ModelClass_UserDriver, name.c_str());
            if (d == nullptr) {
                LogErrF(EC_Init, "UserDriver: Unknown kind '%s', version %d", name.c_str(), version);
                rc = -2;
            } else {
                // The descriptor is copied first, so that the later Calc and Delete calls come
                // from the same entry as New.
                UD.MDescr = *d;
                auto create = reinterpret_cast<tUserDriver_NewFunc>(d->Std.New);
                UD.MP = create != nullptr ? create(inf, separate ? "" : "DrivMan.UserDriver.Kind") : nullptr;
                if (UD.MP == nullptr)
                    rc = -2;
                else
                    InfoParam_GetModelDescr(InfoParam_UserDriver, &UD.MDescr, UD.MP);
            }
        }
    }
    // This is reached by the failing branches too, so a separate infofile is handed over whatever
    // became of the model.
    if (separate)
        InfoParam_MarkForDeletion(InfoParam_UserDriver);
    return rc == 0 && scope.failed() ? -2 : rc;
}

// The user-driver class's FMU kind: a slave whose variables are bound to the fields of UserDriver.
void *userDriverFmuNew(tInfos *inf, const char *kindKey)
{
    // The slave gets no variables here: DrivMan_Init has registered the fields of UserDriver for
    // the whole model class. A null result makes newUserDriver fail.
    tFMU *fmu = FMUAdapter_Find(ModelClass_UserDriver, inf, kindKey, "UserDriver");
    return fmu != nullptr ? FMUSlave_New(fmu, nullptr, "DrivMan.UserDriver", inf, SimCore.DeltaT) : nullptr;
}

int userDriverFmuCalc(void *slave, double dt)
{
    // Whatever non-zero code the slave gives becomes -1, which userDriverStep reports as -2.
    return FMUSlave_Calc(static_cast<tFMUSlave *>(slave), nullptr, dt) != 0 ? -1 : 0;
}

void userDriverFmuDelete(void *slave)
{
    FMUSlave_Delete(static_cast<tFMUSlave *>(slave));
}

// Finds out from the raw keys which parts of the driver model the maneuvers will need. It works on
// the text because the driver must exist before DMan_New reads the maneuvers. The kinds are
// compared by their beginnings, so numbers after the kind word do not matter.
void usageFlags(tInfos *tr)
{
    // A model check that exercises the driver needs it in full, whatever the maneuvers say.
    if ((AppStartInfo.ModelCheckMode & 3) != 0 && SimCore.ModelCheck != nullptr &&
        iGetIntOpt(SimCore.ModelCheck, "Driver.DoIt", 0) != 0)
        drivMan.LatFull = drivMan.LongFull = 1;
    for (int n = 0; n < drivMan.nDMan; n++) {
        std::string pre = "DrivMan." + std::to_string(n) + ".";
        std::string lat = iGetStrOpt(tr, (pre + "LatDyn").c_str(), "");
        std::string lng = iGetStrOpt(tr, (pre + "LongDyn").c_str(), "");
        bool full = startsWith(lat, "Driver"), lite = startsWith(lat, "AccTarget");
        drivMan.LatFull |= full;
        drivMan.LatLite |= lite;
        if (full || lite) {
            std::string mode = iGetStrOpt(tr, (pre + "SteerMode").c_str(), "ByModel");
            // The same rule as for SteerBy in DMan_New: torque when asked for, or when the mode is
            // left to the model and the vehicle steers by torque. The two must stay in agreement.
            if (mode == "Torque" || (mode == "ByModel" && Vehicle.Cfg.SteerBy == 2))
                drivMan.SteerByTrq = 1;
        }
        // "UserDriver" belongs to the full driver because a user driver starts from the driver
        // model's outputs and writes its own back into them.
        for (const char *w : {"Driver", "Stop", "Backward", "UserDriver"})
            drivMan.LongFull |= startsWith(lng, w);
        for (const char *w : {"VelTarget", "AccTarget", "VelExtInp"})
            drivMan.LongLite |= startsWith(lng, w);
    }
}

bool onRoute()
{
    return Env.Road != nullptr && Env.RouteId >= 0;
}

// Text of a message from byte `at` up to its terminating zero. A front end may leave out the last
// text's zero: the message's end then ends it (read from the message alone, never past it).
std::string msgText(const char *msg, int len, int at)
{
    // An offset at or past the end gives an empty text, so callers may step beyond the last text
    // without a check of their own.
    if (at >= len)
        return "";
    const void *zero = memchr(msg + at, '\0', (size_t)(len - at));
    return std::string(msg + at, zero != nullptr ? static_cast<const char *>(zero) : msg + len);
}

// The name of a message, at most its 6 bytes up to a zero, in printable characters.
std::string msgName(const char *msg, int len)
{
    std::string name;
    for (int i = 0; i < std::min(len, 6) && msg[i] != '\0'; i++)
        name += isprint((unsigned char)msg[i]) ? msg[i] : '?';
    return name;
}

// A front end's message that does not hold what its name promises: one line in the log that does
// not count against the run, as the core treats messages it can't read; a warning would, and a
// few such messages would end the run.
void msgRefused(const char *name, const char *why)
{
    Log("ZAF msg '%s' refused: %s\n", name, why);
}

// "DMsmc": replace the commands of a maneuver, and restart it with the jump flag.
int replaceCmds(const char *msg, int len)
{
    // The message carries its jump flag in byte 8 and, from byte 16, the maneuver's number or
    // label followed by the command lines, each ended by a zero. The caller has made sure of at
    // least 16 bytes, so reading byte 8 is within the message.
    bool jump = msg[8] != 0;
    const std::string ref = msgText(msg, len, 16);
    std::vector<std::string> lines;
    bool tooMany = false;
    // Each step goes past a text and its zero. With the reference "3" at byte 16 the first command
    // starts at byte 18. Since every pass moves at least one byte, empty texts can't stall the
    // loop.
    for (int at = 16 + (int)ref.size() + 1; at < len;) {
        std::string line = msgText(msg, len, at);
        at += (int)line.size() + 1;
        size_t b = line.find_first_not_of(' ');
        if (b == std::string::npos || line[b] == '#')
            continue;
        // Commands beyond the 99th are dropped, not the whole message. The loop runs on with a
        // flag, so there is one warning however many there are.
        if (lines.size() >= 99) {
            tooMany = true;
            continue;
        }
        lines.push_back(line.substr(b));
    }
    if (tooMany)
        LogWarnF(EC_General, "ZAF msg 'DMsmc': Too many commands");
    int number;
    // A leading digit means a maneuver number, anything else a label. The two can't be confused
    // because DMan_LabelDefine insists on a letter at the start; an empty reference ends up as an
    // unknown label.
    if (isdigit((unsigned char)ref[0])) {
        number = intOf(ref.c_str());
    } else if ((number = labelFind(ref.c_str())) < 0) {
        LogErrF(EC_Sim, "DrivMan: Label '%s' doesn't exist", ref.c_str());
        return 0;
    }
    // Maneuver numbers are turned into list positions by the offset. Unlike DrivMan_Jump, which
    // moves to the nearest maneuver, a position outside the list is dropped without effect here:
    // the commands of a different maneuver must not be replaced.
    long pos = (long)number + drivMan.JumpOffset;
    if (pos < 0 || pos >= drivMan.nMan)
        return 0;
    // The pointers reach into the strings of `lines`, so they are taken after that list is
    // complete; adding to it later could move the texts.
    std::vector<char *> ptrs;
    for (std::string &l : lines)
        ptrs.push_back(l.data());
    ptrs.push_back(nullptr);
    tDManeuver *m = &drivMan.Man[pos];
    cmdsFree(m);
    DMan_TaskCmd_New_Txt(m, ptrs.data());
    // Just a request, as with DrivMan_Jump. Naming the running maneuver requests it anew, now with
    // the new commands.
    if (jump)
        drivMan.iManNext = (int)pos;
    return 0;
}

} // namespace

namespace dman {

// One step of the user driver. The built-in driver's outputs are copied into the input fields and
// the *_out fields alike, the model computes, and the *_out fields go back to the driver if this
// maneuver is driven by the user driver. An output the model leaves alone therefore passes the
// built-in value through.
int userDriverStep(const tDManeuver &m, double dt)
{
    tUserDriver &u = UserDriver;
    u.Active = m.LongKind == 1 && m.UserDriver;
    u.Gas = u.Gas_out = driver.Gas;
    u.Brake = u.Brake_out = driver.Brake;
    u.BrakeLever = u.BrakeLever_out = driver.BrakeLever;
    u.BrakePark = u.BrakePark_out = driver.BrakePark;
    u.Clutch = u.Clutch_out = driver.Clutch;
    u.Rider_RollAng = u.Rider_RollAng_out = driver.Rider.q;
    u.Rider_RollAngVel = u.Rider_RollAngVel_out = driver.Rider.qp;
    u.SelectorCtrl = u.SelectorCtrl_out = driver.SelectorCtrl;
    u.GearNo = u.GearNo_out = driver.GearNo;
    u.SST = u.SST_out = DrivMan.SST;
    u.Key = u.Key_out = (unsigned)DrivMan.Key;
    u.Reserved[0] = u.Reserved[1] = 0;
    const auto calc = reinterpret_cast<tUserDriver_CalcFunc>(UD.MDescr.Std.Calc);
    // The record has been filled by now, so its quantities follow the driver even without a model.
    if (UD.MP == nullptr || calc == nullptr)
        return 0;
    // The model computes in maneuvers it does not drive as well, where its outputs are ignored. It
    // can tell the two apart by Active, which is set before the call.
    const int rc = calc(UD.MP, dt);
    if (u.Active) {
        // The driver model's outputs as the user driver left them; the maneuver copies them on.
        driver.Gas = u.Gas_out;
        driver.Brake = u.Brake_out;
        driver.BrakeLever = u.BrakeLever_out;
        driver.BrakePark = u.BrakePark_out;
        driver.Clutch = u.Clutch_out;
        driver.Rider.q = u.Rider_RollAng_out;
        driver.Rider.qp = u.Rider_RollAngVel_out;
        driver.SelectorCtrl = u.SelectorCtrl_out;
        driver.GearNo = u.GearNo_out;
        DrivMan.SST = u.SST_out;
        DrivMan.Key = (int)u.Key_out;
    }
    // An error is reported after the outputs were taken over, so the values of a failing step have
    // already reached the driver.
    return rc != 0 ? -2 : 0;
}

// Gives the maneuver number of a label, compared with upper and lower case distinct. It is
// negative for an unknown label and also for an entry whose number is not defined yet, so callers
// have to test for less than 0 and not just for -1.
int labelFind(const char *name)
{
    for (int i = 0; i < drivMan.nLabels; i++)
        if (strcmp(drivMan.Labels[i].Name, name) == 0)
            return drivMan.Labels[i].ManNo;
    return -1;
}

} // namespace dman

extern "C" {

// Sets up the module before the first test run: default state, the jump functions for compiled
// commands, and the adapter that lets an FMU act as user driver. The assignments overwrite
// pointers without releasing them, so it must not run while a maneuver list or label table is
// held; DrivMan_Delete comes first.
void DrivMan_Init(void)
{
    DrivMan = tDrivMan{};
    DrivMan.ManNo = -2;
    drivMan = tdrivMan{};
    // -1 means that no jump is requested; 0 would be a jump to the first maneuver.
    drivMan.iManNext = -1;
    drivMan.VhclOp.IdleOperatorActive = 1;
    Driver_Init();
    if (_UserDriverDebug)
        Log("UserDriver_Init()\n");
    UD = tUD{};
    UserDriver = tUserDriver{};
    UDF_ManJumpFunc = DrivMan_Jump;
    UDF_ManJumpStrFunc = DrivMan_JumpStr;

    // The user-driver class's FMU adapter: its variables are the fields of UserDriver.
    tModelDescr proxy{};
    proxy.VersionId = proxy.CompatVersionId = 1;
    // The functions are stored under the general type of the descriptor and cast back to their own
    // type before each call in this module, so their signatures have to match the
    // tUserDriver_..Func types.
    proxy.Std.New = reinterpret_cast<tModelOp>(userDriverFmuNew);
    proxy.Std.Calc = reinterpret_cast<tModelOp>(userDriverFmuCalc);
    proxy.Std.Delete = reinterpret_cast<tModelOp>(userDriverFmuDelete);
    FMU_RegisterProxy(ModelClass_UserDriver, &proxy);
    tUserDriver &u = UserDriver;
    struct Var {
        const char *name, *unit;
        int type;
        void *addr;
    };
    const Var inputs[] = {{"Active", "", DDType_Int, &u.Active},
                          {"SST", "", DDType_Int, &u.SST},
                          {"Key", "", DDType_UInt, &u.Key},
                          {"GearNo", "", DDType_Int, &u.GearNo},
                          {"SelectorCtrl", "", DDType_Int, &u.SelectorCtrl},
                          {"Brake", "", DDType_Double, &u.Brake},
                          {"BrakeLever", "", DDType_Double, &u.BrakeLever},
                          {"BrakePark", "", DDType_Double, &u.BrakePark},
                          {"Clutch", "", DDType_Double, &u.Clutch},
                          {"Gas", "", DDType_Double, &u.Gas},
                          {"Rider_RollAng", "rad", DDType_Double, &u.Rider_RollAng},
                          {"Rider_RollAngVel", "rad/s", DDType_Double, &u.Rider_RollAngVel}};
    // The outputs are fields apart from the inputs, so a slave can read the built-in driver's
    // value and write its own within one step. The addresses stay good since UserDriver is a
    // global that is reset by assignment.
    const Var outputs[] = {{"SST_out", "", DDType_Int, &u.SST_out},
                           {"Key_out", "", DDType_UInt, &u.Key_out},
                           {"SelectorCtrl_out", "", DDType_Int, &u.SelectorCtrl_out},
                           {"GearNo_out", "", DDType_Int, &u.GearNo_out},
                           {"Brake_out", "", DDType_Double, &u.Brake_out},
                           {"BrakeLever_out", "", DDType_Double, &u.BrakeLever_out},
                           {"BrakePark_out", "", DDType_Double, &u.BrakePark_out},
                           {"Clutch_out", "", DDType_Double, &u.Clutch_out},
                           {"Gas_out", "", DDType_Double, &u.Gas_out},
                           {"Rider_RollAng_out", "rad", DDType_Double, &u.Rider_RollAng_out},
                           {"Rider_RollAngVel_out", "rad/s", DDType_Double, &u.Rider_RollAngVel_out}};
    for (const Var &v : inputs)
        FMU_AddInput(ModelClass_UserDriver, v.name, v.unit, v.type, v.addr, 0);
    for (const Var &v : outputs)
        FMU_AddOutput(ModelClass_UserDriver, v.name, v.unit, v.type, v.addr, 0);
    VhclOperator_Register_FMU();
}

void DrivMan_DeclQuants(void)
{
    tDrivMan &d = DrivMan;
    // The rider and brake lever quantities exist for motorcycles alone; for other vehicles their
    // names are not declared.
    bool mcycle = isMotorcycle();
    tDDefPrefix *p = DDefaultCreate("DM.");
    DDefMeaning("number of the maneuver being driven, from 0; negative before the first (start maneuvers -1, -2)");
    DDefInt(p, "ManNo", "", &d.ManNo, DVA_None);
    DDefPrefix(p, "DM.Steer.");
    DDefMeaning("how the driver steers: 0 not at all, 1 by angle, 2 by torque");
    DDefStates(DDefInt(p, "SteerBy", "", &d.SteerBy, DVA_None), 3, 0);
    DDefMeaning("steering wheel angle the maneuver asks for, positive to the left");
    DDefDouble4(p, "Ang", "rad", &d.Steer.Ang, DVA_DM);
    DDefMeaning("steering wheel speed the maneuver asks for");
    DDefDouble4(p, "AngVel", "rad/s", &d.Steer.AngVel, DVA_DM);
    DDefMeaning("steering wheel acceleration the maneuver asks for");
    DDefDouble4(p, "AngAcc", "rad/s^2", &d.Steer.AngAcc, DVA_DM);
    DDefMeaning("steering wheel torque the maneuver asks for");
    DDefDouble4(p, "Trq", "Nm", &d.Steer.Trq, DVA_DM);
    DDefMeaning("frequency of a sine steering maneuver");
    DDefDouble4(p, "SinusFreq", "Hz", &drivMan.SinusFreq, DVA_None);
    DDefPrefix(p, "DM.");
    if (mcycle) {
        DDefMeaning("roll angle of the motorcycle rider");
        DDefDouble4(p, "Rider.RollAng", "rad", &d.Rider.RollAng, DVA_DM);
        DDefMeaning("roll speed of the motorcycle rider");
        DDefDouble4(p, "Rider.RollVel", "rad/s", &d.Rider.RollVel, DVA_DM);
    }
    DDefMeaning("1 while the vehicle operator drives the operation state (power up, down)");
    DDefStates(DDefInt(p, "OperatorActive", "", &d.OperatorActive, DVA_DM), 2, 0);
    DDefMeaning("operation state the operator asks for: 0 absent, 1 power off, 2 accessories, 3 power on, 4 drive");
    DDefStates(DDefUInt(p, "OperationState_trg", "", &d.OperationState_trg, DVA_DM), 5, 0);
    DDefMeaning("ignition key position: 0 out, 1 off, 2 accessories, 3 on, 4 starter");
    DDefStates(DDefInt(p, "Key", "", &d.Key, DVA_DM), 5, 0);
    DDefMeaning("1 while the start-stop button is pressed");
    DDefStates(DDefInt(p, "SST", "", &d.SST, DVA_DM), 2, 0);
    DDefMeaning("gear selector: -9 park, -1 reverse, 0 neutral, 1 drive, 2 manual");
    DDefInt(p, "SelectorCtrl", "", &d.SelectorCtrl, DVA_DM);
    for (int i = 0; i < 5; i++) {
        char name[32];
        snprintf(name, sizeof name, "UserSignal_%d", i);
        DDefMeaning("user switch signal of the maneuver, handed on to the vehicle control");
        DDefStates(DDefInt(p, name, "", &d.UserSignal[i], DVA_DM), 2, 0);
    }
    DDefMeaning("1 while the driver shifts gear");
    DDefInt(p, "Shifting", "", &d.Shifting, DVA_DM);
    DDefMeaning("gear the driver selects, 0 neutral, negative reverse");
    DDefInt(p, "GearNo", "", &d.GearNo, DVA_DM);
    DDefMeaning("gear the driver is shifting to");
    DDefInt(p, "GearNo.Trgt", "", &d.GearNoTrgt, DVA_DM);
    DDefMeaning("accelerator pedal the driver asks for, 0..1");
    DDefDouble4(p, "Gas", "", &d.Gas, DVA_DM);
    DDefMeaning("brake pedal the driver asks for, 0..1");
    DDefDouble4(p, "Brake", "", &d.Brake, DVA_DM);
    if (mcycle) {
        DDefMeaning("brake lever of a motorcycle, 0..1");
        DDefDouble4(p, "BrakeLever", "", &d.BrakeLever, DVA_DM);
    }
    DDefMeaning("park brake the driver asks for, 0..1");
    DDefDouble4(p, "BrakePark", "", &d.BrakePark, DVA_DM);
    DDefMeaning("park brake the driver asks for, 0..1 (as BrakePark)");
    // A second name for the same variable: writing either one changes BrakePark.
    DDefDouble4(p, "Handbrake", "", &d.BrakePark, DVA_DM);
    DDefMeaning("clutch pedal the driver asks for, 0 released .. 1 pressed");
    DDefDouble4(p, "Clutch", "", &d.Clutch, DVA_DM);
    DDefMeaning("lateral offset the driver keeps from the path, positive to the left");
    DDefDouble4(p, "LaneOffset", "m", &d.LaneOffset, DVA_DM);
    DDefMeaning("speed added to the driver's target speed");
    DDefDouble4(p, "SpeedOffset", "m/s", &d.SpeedOffset, DVA_DM);
    DDefMeaning("time since the current maneuver began");
    DDefDouble4(p, "ManTime", "s", &d.ManTime, DVA_None);
    DDefMeaning("distance driven since the current maneuver began");
    DDefDouble4(p, "ManDist", "m", &d.ManDist, DVA_None);
    DDefMeaning("time of the last completed lap of a closed route");
    DDefDouble4(p, "Lap.Time", "s", &drivMan.Lap.Time, DVA_None);
    DDefMeaning("number of laps of a closed route completed");
    DDefInt(p, "Lap.No", "", &drivMan.Lap.No, DVA_None);
    DDefMeaning("time at which the last trigger point of the road was passed");
    DDefDouble4(p, "TriggerPoint.Time", "s", &drivMan.TriggerPoint.Time, DVA_None);
    DDefMeaning("distance at which the last trigger point of the road was passed");
    DDefDouble4(p, "TriggerPoint.Dist", "m", &drivMan.TriggerPoint.Dist, DVA_None);
    DDefMeaning("id of the last trigger point passed");
    DDefInt(p, "TriggerPoint.Id", "", &drivMan.TriggerPoint.Id, DVA_None);
    DDefMeaning("target speed of the maneuver's longitudinal control");
    // velCtrlStep compares this value with its own target in every step and starts the controller
    // afresh when they differ. That is how a target speed written from outside takes effect in the
    // middle of a maneuver.
    DDefDouble4(p, "v.Trgt", "m/s", &drivMan.vTrgt, DVA_IO_In);
    DDefMeaning("lower limit of the target speed");
    DDefDouble4(p, "v.Trgt_LimitLo", "m/s", &drivMan.vTrgt_LimitLo, DVA_IO_In);
    DDefMeaning("upper limit of the target speed");
    DDefDouble4(p, "v.Trgt_LimitHi", "m/s", &drivMan.vTrgt_LimitHi, DVA_IO_In);
    DDefMeaning("target speed minus the vehicle's speed");
    DDefDouble4(p, "vdelta.Trgt", "m/s", &drivMan.vdeltaTrgt, DVA_None);
    DDefMeaning("target longitudinal acceleration of the maneuver");
    DDefDouble4(p, "ax.Trgt", "m/s^2", &drivMan.axTrgt, DVA_None);
    DDefMeaning("time the vehicle has stood still in a stop task");
    DDefDouble4(p, "StopTime", "s", &d.StopTime, DVA_None);
    DDefMeaning("distance left to the stop point of a stop task");
    DDefDouble4(p, "StopDist", "m", &d.StopDist, DVA_None);
    DDefMeaning("speed limit the driver observes here");
    DDefDouble4(p, "SpeedLimit", "m/s", &d.SpeedLimit, DVA_None);
    DDefPrefix(p, "DM.Lights.");
    DDefMeaning("main light switch: 0 off (daytime light), 1 parking light, 2 and 3 low beam");
    DDefStates(DDefInt(p, "MainLight", "", &d.MainLight, DVA_DM), 4, 0);
    DDefMeaning("high beam: 0 off, 1 and 2 on");
    DDefStates(DDefInt(p, "HighBeam", "", &d.HighBeam, DVA_DM), 3, 0);
    DDefMeaning("turn indicator: -1 right, 0 off, 1 left");
    DDefStates(DDefInt(p, "Indicator", "", &d.Indicator, DVA_DM), 3, -1);
    DDefMeaning("1 while the front fog lights are on");
    DDefStates(DDefInt(p, "FogFront", "", &d.FogFront, DVA_DM), 2, 0);
    DDefMeaning("1 while the rear fog light is on");
    DDefStates(DDefInt(p, "FogRear", "", &d.FogRear, DVA_DM), 2, 0);
    DDefMeaning("1 while the hazard lights are on");
    DDefStates(DDefInt(p, "Hazard", "", &d.Hazard, DVA_DM), 2, 0);
    Driver_DeclQuants();
    Driver_ExportConfig();
    if (_UserDriverDebug)
        Log("UserDriver_DeclQuants()\n");
    DDefPrefix(p, "Driver.");
    DDefMeaning("brake pedal from a user driver model, 0..1");
    DDefDouble4(p, "Brake_UDrvIn", "", &UserDriver.Brake, DVA_None);
    DDefMeaning("brake lever from a user driver model, 0..1");
    DDefDouble4(p, "BrakeLever_UDrvIn", "", &UserDriver.BrakeLever, DVA_None);
    DDefMeaning("park brake from a user driver model, 0..1");
    DDefDouble4(p, "BrakePark_UDrvIn", "", &UserDriver.BrakePark, DVA_None);
    DDefMeaning("clutch pedal from a user driver model, 0..1");
    DDefDouble4(p, "Clutch_UDrvIn", "", &UserDriver.Clutch, DVA_None);
    DDefMeaning("accelerator pedal from a user driver model, 0..1");
    DDefDouble4(p, "Gas_UDrvIn", "", &UserDriver.Gas, DVA_None);
    DDefMeaning("gear from a user driver model");
    DDefInt(p, "GearNo_UDrvIn", "", &UserDriver.GearNo, DVA_None);
    DDefMeaning("1 while a user driver model drives instead of the built-in driver");
    DDefStates(DDefInt(p, "UDrv.Active", "", &UserDriver.Active, DVA_None), 1, 0);
    DDefaultDelete(p);
}

// Reads the start state from the test run in SI units, before there is a vehicle. What depends on
// the vehicle is preliminary: the trailer length is taken as 0, and the gear is not yet limited to
// those the gearbox has. DrivMan_New and DrivMan_Reconfig finish the work.
int DrivMan_New_PreVhcl(void)
{
    tInfos *tr = SimCore.TestRun;
    auto &in = DrivMan.Init;
    in = {};
    in.GearNo = tr != nullptr ? iGetIntOpt(tr, "DrivMan.Init.GearNo", 0) : 0;
    in.SteerAng = (tr != nullptr ? iGetDblOpt(tr, "DrivMan.Init.SteerAng", 0) : 0.0) * kDeg;
    in.Velocity = (tr != nullptr ? iGetDblOpt(tr, "DrivMan.Init.Velocity", 0) : 0.0) * kKmh;
    // Above 15 km/h the car starts with the clutch in, below or at it with the clutch pressed. A
    // start at 50 km/h (13.9 m/s) gives 0, one at 10 km/h (2.8 m/s) gives 1. initialSelector later
    // sets 0 for gearboxes other than manual ones.
    in.Clutch = std::fabs(in.Velocity) > 4.166666666666667 ? 0 : 1;
    in.OperatorActive = tr != nullptr ? iGetIntOpt(tr, "DrivMan.Init.OperatorActive", 1) : 1;
    in.OperationState =
        Str2OperationState(tr != nullptr ? iGetStrOpt(tr, "DrivMan.Init.OperatorState", "drive") : "drive");
    // A car that begins rolling forward has to be in the drive state, so both operator keys are
    // overruled.
    if (in.Velocity > 0) {
        in.OperatorActive = 1;
        in.OperationState = VhclOpState_Drive;
    }
    in.sRoad = CorrectStartPos_Route("attached trailer", 0, 0);
    return startPosition() < 0 ? -1 : 0;
}

// Prepares a test run in a fixed order: release the last run, read parameters and gear data, place
// the vehicle, make the driver, read the maneuvers, add replayed ones, and make the user driver.
// Errors that spoil the basis return at once; errors in single maneuvers are collected, so that
// one start reports them all.
int DrivMan_New(void)
{
    LogErrorScope scope; // every error logged while reading fails the start
    tInfos *tr = SimCore.TestRun;
    bool failed = false;
    // This also clears DriverModelOn and UserDriverOn, so when they are tested below they speak of
    // this start and not of the last run.
    DrivMan_Delete();
    tDrivMan &d = DrivMan;
    d.Rider = {};
    d.ExtInpMode = 0;
    d.Shifting = 0;
    d.ManTime = d.ManDist = 0;
    d.SteerBy = 0;
    d.ManStartTime = d.ManStartDist = 0;
    d.MainLight = d.HighBeam = d.Indicator = d.FogFront = d.FogRear = d.Hazard = 0;
    d.ManNo = -2;
    drivMan.vTrgt = drivMan.vTrgt_LimitLo = drivMan.vTrgt_LimitHi = drivMan.vdeltaTrgt = drivMan.axTrgt = 0;
    drivMan.LatFull = drivMan.LatLite = drivMan.SteerByTrq = drivMan.LongFull = drivMan.LongLite = 0;
    drivMan.OwnExtInpMode = drivMan.StartManCreated = 0;
    drivMan.Lap = {};
    drivMan.Phase = 1;
    drivMan.iMan = drivMan.iManPrev = 0;
    drivMan.iManNext = -1;
    drivMan.JumpOffset = 0;
    drivMan.TimeLimit = drivMan.DistLimit = kNoLimit;
    drivMan.SinusFreq = 0;
    VhclOperator_Delete();
    driverReset();
    UDF_ResetSimInfo();
    initialSelector();

    // The compiled commands are made after UDF_ResetSimInfo and after the old programs were freed.
    // A failure ends the start here, and the maneuver commands are not tried when the test-run
    // commands failed.
    if (!compileKey(simParam(), "TestrunCmds", "TestrunCmds", &drivMan.TestrunCmds) ||
        !compileKey(tr, "DrivMan.Cmds", "ManeuverCmds", &drivMan.ManeuverCmds))
        return -1;

    auto &op = drivMan.VhclOp;
    op.IdleOperatorActive = iGetIntOpt(simParam(), "DrivMan.Idle.OperatorActive", 1);
    op.IdleOperatorState = Str2OperationState(iGetStrOpt(simParam(), "DrivMan.Idle.OperatorState", "absent"));
    // The idle state is for the first start of a program that was not given a test run. A state
    // name that could not be read, -1, leaves the target state as it is.
    if (SimCore.StartNo == 1 && AppStartInfo.TestRun == nullptr) {
        d.OperatorActive = op.IdleOperatorActive;
        if (op.IdleOperatorState != -1)
            d.OperationState_trg = (unsigned)op.IdleOperatorState;
    }

    drivMan.tClutchRelease = iGetDblOpt(simParam(), "DrivMan.VelCtrl.tClutchRelease", 1.0);
    // The values stand in the suffix order of readCtrlSet. The angle limits of the lateral set are
    // written in degrees and scaled on reading.
    static const double defLong[8] = {1, 1e-5, 1e-4, 2e-5, -0.2, 1, 1, 1};
    static const double defStart[8] = {1, 0.005, 0.01, 1e-5, 0, 1, 0, 0};
    static const double defLat[8] = {1, 0.001, 0.007, 0.001, -600, 600, 1, 0.1};
    readCtrlSet("DrivMan.Ctrl.LongDyn", drivMan.CtrlLong, defLong, 1.0);
    readCtrlSet("DrivMan.Ctrl.LongDyn.Start", drivMan.CtrlLongStart, defStart, 1.0);
    readCtrlSet("DrivMan.Ctrl.LatDyn", drivMan.CtrlLat, defLat, kDeg);
    // The longitudinal outputs are pedal and clutch positions, so neither limit may exceed 1, the
    // full travel.
    for (double *set : {drivMan.CtrlLong, drivMan.CtrlLongStart}) {
        set[4] = std::min(set[4], 1.0);
        set[5] = std::min(set[5], 1.0);
    }
    failed = !readGearData() || failed;
    readAutoShift();
    SetDebugMode("");

    if (failed || VhclOperator_New(tr) < 0)
        return -1;
    // The vehicle is known now, so the start position found in DrivMan_New_PreVhcl without a
    // trailer length is corrected and computed again.
    d.Init.sRoad = CorrectStartPos_Route("attached trailer", Vehicle.Cfg.TrailerLength, Vehicle.Cfg.TrailerLength);
    if (startPosition() < 0)
        return -1;
    if (routeNew() < 0)
        failed = true;
    drivMan.LaneOffsetStart = drivMan.LaneOffsetCur = drivMan.LaneOffsetTrg = d.LaneOffset;
    if (failed || VehicleStruct_Cfg_Update() < 0)
        return -1;

    drivMan.nDMan = tr != nullptr ? iGetIntOpt(tr, "DrivMan.nDMan", 0) : 0;
    // An empty list is accepted while an external input file is enabled, since the replay can
    // supply maneuvers of its own; whether there is one at all is checked after replayNew.
    if (drivMan.nDMan < 1 && !ExtInp_File_Enabled) {
        LogErrF(EC_Init, "DrivMan: No maneuver defined");
        return -1;
    }
    drivMan.nDMan = std::max(drivMan.nDMan, 0);
    if (drivMan.nDMan > kMaxManeuvers) {
        LogErrF(EC_Init, "DrivMan: Too many maneuvers (%d, at most %d)", drivMan.nDMan, kMaxManeuvers);
        drivMan.nDMan = 0;
        return -1;
    }
    usageFlags(tr);
    bool driverOffRoute = false;
    if ((drivMan.LatFull || drivMan.LatLite || drivMan.LongFull || drivMan.LongLite) && !d.DriverModelOn) {
        if (!onRoute()) {
            Log("Maneuver using KVTDriver disabled (works only on route)\n");
            // An adaption run drives its test courses on a road: without one nothing is learned.
            if (const char *key = Driver_Prm_AdaptionKey(tr))
                LogWarnF(EC_Init,
                         "Driver adaption (%s) off: it needs a road to drive on (Road.FName), the test run "
                         "names none; nothing is learned",
                         key);
            // Remembered for later, because the warning names maneuvers that have not been read
            // yet. With the usage flags cleared the rest of the start behaves as if no driver
            // model were asked for.
            driverOffRoute = true;
            drivMan.LatFull = drivMan.LatLite = drivMan.LongFull = drivMan.LongLite = 0;
            d.DriverModelOn = 0;
        } else {
            d.DriverModelOn = Driver_New(tr) == 0;
            // No return here: the maneuvers are still read so that their errors show up in the
            // same log, and the start fails at the end.
            failed = failed || !d.DriverModelOn;
            driver.LiteLatUsed = drivMan.LatLite;
            driver.LiteLongUsed = drivMan.LongLite;
        }
    }

    // The full size is allocated at once because drivMan.Man is a plain pointer into this array;
    // growing it later would leave that pointer behind. Four maneuvers give seven records.
    maneuvers.assign((size_t)drivMan.nDMan + 3, tDManeuver{});
    drivMan.Man = maneuvers.data();
    drivMan.ManCapacity = (int)maneuvers.size();
    drivMan.nMan = 0;
    for (int n = 0; n < drivMan.nDMan; n++) {
        std::string prefix = "DrivMan." + std::to_string(n) + ".";
        // A maneuver is read into the next free position, which advances only on success. If the
        // second of three fails, positions 0 and 1 hold the maneuvers numbered 0 and 2, without a
        // gap, though the start is then reported as failed.
        tDManeuver &m = drivMan.Man[drivMan.nMan];
        if (DMan_New(tr, &m, n, prefix.c_str()) < 0) {
            freeManeuver(m);
            m = tDManeuver{};
            failed = true;
            continue;
        }
        drivMan.nMan++;
    }
    // These two names are defined after the maneuvers' own labels, so a maneuver that calls itself
    // "Begin" or "End" makes this fail with the message that the label already exists.
    if (DMan_LabelDefine("Begin", drivMan.JumpOffset) < 0 || DMan_LabelDefine("End", drivMan.nMan - 1) < 0)
        failed = true;
    if (drivMan.nMan > 0 && drivMan.Man[0].LatKind != 0)
        d.SteerBy = drivMan.Man[0].SteerBy;
    if (driverOffRoute)
        warnDriverOffRoute();
    // The replay steps come before the rolling start gear, which looks at the maneuver at
    // drivMan.iMan and so needs the list in its final form.
    replayNew();
    replayShifting();
    rollingStartGear();
    if (drivMan.DebugMode & DMDebug_Man)
        for (int k = 0; k < drivMan.nMan; k++)
            summaryLog(&drivMan.Man[k], k);
    if (drivMan.nMan == 0) {
        LogErrF(EC_Init, "DrivMan: No (or invalid) maneuver definition");
        return -1;
    }
    // UserDriverOn was cleared at the top, so a set flag here means that something read since then
    // asks for a user driver.
    if (d.UserDriverOn && newUserDriver() < 0)
        return -2;
    d.Steer.Ang = d.Init.SteerAng;
    // A first maneuver that steers has already decided between angle and torque; otherwise the
    // driver model's own way is taken.
    if (d.DriverModelOn && d.SteerBy == 0)
        d.SteerBy = driver.SteerBy;
    if ((AppStartInfo.Snapshot & SCSnapshot_Take) != 0 && tr != nullptr) {
        drivMan.TimeLimit = iGetDblOpt(tr, "Snapshot.TimeLimit", kNoLimit);
        drivMan.DistLimit = iGetDblOpt(tr, "Snapshot.DistLimit", kNoLimit);
    }
    if (drivMan.DebugMode & DMDebug_Man) {
        Log("DrivMan Cfg Summary:\n");
        Log(".   DM Lat:%s%s%s\n", drivMan.LatFull ? " DriverFull" : "", drivMan.LatLite ? " DriverLite" : "",
            drivMan.SteerByTrq ? " DriverSteerByTrq" : "");
        Log(".   DM Long:%s%s\n", drivMan.LongFull ? " DriverFull" : "", drivMan.LongLite ? " DriverLite" : "");
    }
    // Errors that were logged by a called function without a failing result still turn the start
    // down.
    return failed || scope.failed() ? -1 : 0;
}

// Reads one maneuver from the keys under the prefix into a cleared record. A side that can't be
// read is set to kind 0, so that no half-read kind is left to run, and reading goes on to find
// further errors. After -1 the record may still own memory; the caller releases it with
// freeManeuver.
int DMan_New(tInfos *inf, tDManeuver *m, int number, const char *prefix)
{
    *m = tDManeuver{};
    m->TimeLimit = m->DistLimit = kNoLimit;
    m->Number = number;
    std::string pre = prefix != nullptr ? prefix : "";
    auto key = [&](const char *name) { return pre + name; };
    bool failed = false;
    // The limit is kept twice because the working copy changes during the run: velCtrlStep ends
    // its maneuver by setting TimeLimit just below the maneuver time. TimeLimitGiven keeps the
    // value of the test run.
    m->TimeLimit = m->TimeLimitGiven = iGetDblOpt(inf, key("TimeLimit").c_str(), kNoLimit);
    m->DistLimit = iGetDblOpt(inf, key("DistLimit").c_str(), kNoLimit);
    const char *cond = iGetStrOpt(inf, key("EndCondition").c_str(), "");
    if (cond != nullptr && *cond != '\0') {
        char name[48];
        snprintf(name, sizeof name, "Man %d, end condition", number);
        failed = UDF_Compile(&m->EndCondition, cond, name) < 0;
    }
    const char *label = iGetStrOpt(inf, key("Label").c_str(), "");
    if (label != nullptr && *label != '\0' && DMan_LabelDefine(label, number) < 0)
        failed = true;
    std::string mode = iGetStrOpt(inf, key("SteerMode").c_str(), "ByModel");
    // 2 is steering by torque, 1 by angle. Any mode text other than "Torque" or "ByModel" gives
    // angle, as does "ByModel" on a vehicle that does not steer by torque.
    m->SteerBy = mode == "Torque" ? 2 : mode == "ByModel" && Vehicle.Cfg.SteerBy == 2 ? 2 : 1;

    bool known = true;
    std::string lat = iGetStrOpt(inf, key("LatDyn").c_str(), "");
    // The message for an unknown kind is written here because the maneuver number and the text are
    // at hand. When the kind was known but its values were not, this line adds nothing.
    if (latDynRead(inf, m, pre, lat, known) < 0) {
        if (!known)
            LogErrF(EC_Init, "Man %d: Unknown LatDyn '%s'", number, lat.c_str());
        m->LatKind = 0;
        failed = true;
    }
    // Words that should have been numbers are checked after the kind has been read, since the kind
    // decides which words are numbers at all. Such a maneuver side is switched off even though the
    // reader accepted it.
    if (reportNoNumber(inf, number, key("LatDyn"))) {
        m->LatKind = 0;
        failed = true;
    }
    std::string lng = iGetStrOpt(inf, key("LongDyn").c_str(), "");
    if (longDynRead(inf, m, pre, lng, known) < 0) {
        if (!known && !startsWith(lng, "VelExtInput"))
            LogErrF(EC_Init, "Man %d: Unknown LongDyn '%s'", number, lng.c_str());
        m->LongKind = 0;
        failed = true;
    }
    if (reportNoNumber(inf, number, key("LongDyn"))) {
        m->LongKind = 0;
        failed = true;
    }
    char **cmds = iGetTxtOpt(inf, key("Cmds").c_str());
    if (cmds != nullptr) {
        failed = DMan_TaskCmd_New_Txt(m, cmds) < 0 || failed;
        free(cmds);
    }
    return failed ? -1 : 0;
}

// Adds a label for a maneuver number: 0 on success, -1 for a name without a leading letter, -2 for
// a duplicate or lack of memory, -3 for one that is too long. The leading letter is what lets
// DrivMan_JumpStr tell labels from numbers and from relative jumps with a sign.
int DMan_LabelDefine(const char *name, int number)
{
    if (name == nullptr || !isalpha((unsigned char)name[0])) {
        LogErrF(EC_Init, "Label must start with an alphabetic letter, '%s'", name != nullptr ? name : "");
        return -1;
    }
    // Stored cut to the table's width, labels would compare unequal to their own definition.
    if (strlen(name) > kMaxLabel) {
        LogErrF(EC_Init, "Label '%s' too long (at most %zu characters)", name, kMaxLabel);
        return -3;
    }
    for (int i = 0; i < drivMan.nLabels; i++) {
        tDManLabel &l = drivMan.Labels[i];
        if (strcmp(l.Name, name) != 0)
            continue;
        // An entry with a negative number is a name without a maneuver so far. It is completed in
        // place and does not count as a duplicate.
        if (l.ManNo < 0) {
            l.ManNo = number;
            return 0;
        }
        LogErrF(EC_Init, "Label '%s' already exists", name);
        return -2;
    }
    if (drivMan.nLabels >= drivMan.LabelCapacity) {
        // The table grows by doubling: 7, 14, 28 entries. It is moved by realloc, so tDManLabel
        // must stay a plain record without constructors or owned members. If memory runs out the
        // old table remains valid and in use.
        int cap = drivMan.LabelCapacity > 0 ? 2 * drivMan.LabelCapacity : 7;
        auto *grown = static_cast<tDManLabel *>(realloc(drivMan.Labels, (size_t)cap * sizeof(tDManLabel)));
        if (grown == nullptr)
            return -2;
        drivMan.Labels = grown;
        drivMan.LabelCapacity = cap;
    }
    tDManLabel &l = drivMan.Labels[drivMan.nLabels++];
    snprintf(l.Name, sizeof l.Name, "%s", name);
    l.ManNo = number;
    return 0;
}

// Adapts the start state and the driver to a changed vehicle. A start gear beyond the new gearbox
// is brought to its last one: 6 becomes 5 with five forward gears, -2 becomes -1 with one backward
// gear.
int DrivMan_Reconfig(void)
{
    auto &in = DrivMan.Init;
    in.GearNo = std::min(std::max(in.GearNo, -drivMan.nBGears), drivMan.nFGears);
    initialSelector();
    // The passive flags are asked before the old driver is deleted, since they could not be read
    // from it afterwards.
    const bool longPassive = Driver_GetPassiveLonFlag() != 0, latPassive = Driver_GetPassiveLatFlag() != 0;
    Driver_Delete();
    if (!DrivMan.DriverModelOn)
        return 0;
    const int rc = Driver_New(SimCore.TestRun);
    // The new driver's time starts at 0 again; it goes on with the sides that were active.
    driver.TimeOffset = SimCore.Time;
    driver.LiteLatUsed = drivMan.LatLite;
    driver.LiteLongUsed = drivMan.LongLite;
    // Just the sides that were active have their flag cleared; a side that was passive stays as
    // Driver_New set it up.
    if (!longPassive)
        Driver_ClearPassiveLonFlag();
    if (!latPassive)
        Driver_ClearPassiveLatFlag();
    return rc;
}

// Releases everything a test run allocated except the vehicle operator. Pointers and counts are
// reset along with the memory, so a second call finds nothing to free; DrivMan_New relies on that
// by calling it first.
int DrivMan_Delete(void)
{
    Driver_Delete();
    DrivMan.DriverModelOn = 0;
    deleteUserDriver();
    // The loop covers the whole array and not just nMan records, so whatever the spare records
    // were given is released too.
    for (tDManeuver &m : maneuvers)
        freeManeuver(m);
    maneuvers.clear();
    drivMan.Man = nullptr;
    drivMan.nMan = drivMan.nDMan = drivMan.ManCapacity = 0;
    free(drivMan.Labels);
    drivMan.Labels = nullptr;
    drivMan.nLabels = drivMan.LabelCapacity = 0;
    DrivMan.ManNo = -2;
    markersDelete();
    UDF_Free(drivMan.TestrunCmds);
    UDF_Free(drivMan.ManeuverCmds);
    drivMan.TestrunCmds = drivMan.ManeuverCmds = nullptr;
    drivMan.vTrgt = drivMan.vTrgt_LimitLo = drivMan.vTrgt_LimitHi = drivMan.vdeltaTrgt = drivMan.axTrgt = 0;
    return 0;
}

void DrivMan_Cleanup(void)
{
    DrivMan_Delete();
    VhclOperator_Delete(); // it lives from one test-run start to the next, so past the last run's end
    Driver_Cleanup();
}

// Marks that no lap has been started, with -1 because 0 is a valid number, time and distance. The
// route data kept in the same structure (start, length, closed or not) are left alone, as the
// steering preview still needs them.
void DrivMan_Lap_Reset(void)
{
    auto &l = drivMan.Lap;
    l.No = -1;
    l.Time = l.tStart = l.Dist = l.sStart = -1;
}

// Requests a maneuver by its number in the test run; the offset turns it into a list position and
// the result is held within the list. With an offset of 2 and five records, 7 gives position 9 and
// so the last one, 4, while -5 gives 0. A later request replaces one not yet carried out. Outside
// the simulation nothing is stored and the result is -2.
int DrivMan_Jump(int manNo)
{
    if (SimCore.State != SCState_Simulate || drivMan.nMan <= 0)
        return -2;
    long pos = std::max(0L, (long)manNo + drivMan.JumpOffset);
    drivMan.iManNext = (int)std::min<long>(pos, drivMan.nMan - 1);
    return 0;
}

int DrivMan_JumpRel(int n)
{
    if (SimCore.State != SCState_Simulate || drivMan.nMan <= 0)
        return -2;
    // Counted from the running maneuver's position in the list, so the offset is not added a
    // second time. An n of 0 requests the running maneuver again.
    long pos = std::max(0L, (long)drivMan.iMan + n);
    drivMan.iManNext = (int)std::min<long>(pos, drivMan.nMan - 1);
    return 0;
}

int DrivMan_JumpStr(const char *text)
{
    if (text == nullptr)
        return -1;
    // The first character decides: "3" is maneuver 3, "+1" and "-1" are one forward and one back,
    // anything else is a label. A negative absolute number can therefore not be given as text.
    if (isdigit((unsigned char)text[0]))
        return DrivMan_Jump(intOf(text));
    if (text[0] == '+' || text[0] == '-')
        return DrivMan_JumpRel(intOf(text));
    int number = labelFind(text);
    if (number < 0) {
        LogErrF(EC_Sim, "Jump to undefined label '%s'", text);
        return -1;
    }
    // A label holds a maneuver number and not a list position, so it goes through DrivMan_Jump,
    // which adds the offset.
    return DrivMan_Jump(number);
}

// Takes front-end messages. 0 means the message is dealt with, which includes those refused or
// ignored; -1 means a null message or one that is not recognized here.
int DrivMan_ZafMsg_Eval(int, char *msg, int len)
{
    if (msg == nullptr)
        return -1;
    const std::string name = msgName(msg, len);
    // Shorter messages can't hold the six bytes that are compared below. The name is fetched
    // before this test because msgName limits itself to the given length.
    if (len <= 5) {
        msgRefused(name.c_str(), ("too short (" + std::to_string(std::max(len, 0)) + " bytes)").c_str());
        return 0;
    }
    if (SimCore.State != SCState_Simulate) {
        LogWarnF(EC_General, "ZAF msg '%s': Ignored, not in state 'Simulate'", name.c_str());
        return 0;
    }
    // Six bytes are compared, so the zero after the five letters counts and a longer name does not
    // match. The target text starts at byte 8, which is why at least nine bytes are needed.
    if (len >= 9 && memcmp(msg, "DMjmp", 6) == 0) {
        // The result of the jump is not passed on: an unknown label has been logged by then, and
        // the message itself counts as dealt with.
        DrivMan_JumpStr(msgText(msg, len, 8).c_str());
        return 0;
    }
    if (len >= 16 && memcmp(msg, "DMsmc", 6) == 0)
        return replaceCmds(msg, len);
    return -1;
}

} // extern "C"
