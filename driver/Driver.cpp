// Driver.cpp — the driver interface's life cycle: the record `driver`, the creation of the library
// driver of a test run with its host configuration and start state, its quantities, the message
// handler, the learn-phase names, the gas transfer characteristic, and the end of the run that
// writes the collected knowledge to the results file.
#include "DriverPriv.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "VQThread.h"
#include "Vehicle.h"
#include "Zaf.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

// Runs one library driver per test run through the single global record `driver`, which the
// functions here fill, hand out and tear down. Driver_New resets the record and lets create() read
// the settings, configure the library, load the start state and initialise it. Driver_Delete moves
// the quantities off the library's memory, finishes the library driver and writes the collected
// knowledge, while Driver_Cleanup only releases. Library messages arrive through
// Driver_ErrorHandler, so create() watches the log's error count as well as return codes when it
// decides whether the driver came up.
tDriver driver;
// Filled from the library by KVTDrv_ParamGet in create(). newLite() takes the vehicle class from
// it, so it must be current before the lite drivers are made.
tDriverPrm driver_Prm;

namespace {

using namespace drvhost;

constexpr long kDefaultMemSizeLimit = 50000000;
// Both the cap on the table rows read and the size of the resampled maps: 19 points over the given
// range plus one margin point at each end. The divisor 18 and the indices 19 and 20 in
// gasTransferNew follow from it and must change with it.
constexpr int kGasTransferRows = 21;
constexpr const char *kGasTransferKey = "Driver.GasTransfer";

// Homes of the library-dependent quantities between test runs.
double dqDummyDbl = 0.0;
int dqDummyInt = 0;

// One library value published as a quantity. The group is the number KVTDrv_GetValsAdr is asked
// for; a negative group ends the table.
struct AddQuant {
    int group;
    const char *name, *unit, *meaning;
};
constexpr AddQuant kAddQuants[] = {
    {1, "Lat.dy", "m", "lateral distance of the car from the driver's desired course, positive to the left"},
    {2, "Long.dv", "m/s", "speed of the car minus the driver's desired speed"},
    {-1, nullptr, nullptr, nullptr}};

// Declares the library-dependent quantities on the library driver's values, or on the dummies.
void driver_DQ_AddQuant(tKVTDrvDr *drv)
{
    tDDefPrefix *p = DDefaultCreate("Driver.");
    for (const AddQuant *q = kAddQuants; q->group >= 0; q++) {
        // A group for which the library returns no address falls back to the dummy, so the
        // quantity exists in every case and only its home changes.
        double *addr = drv != nullptr ? KVTDrv_GetValsAdr(drv, q->group) : nullptr;
        DDefMeaning(q->meaning);
        DDefDouble4(p, q->name, q->unit, addr != nullptr ? addr : &dqDummyDbl, DVA_DM);
    }
    // These flags are fields of the library driver itself, so their addresses die with it. That is
    // why Driver_Delete declares them on the dummies again before KVTDrv_Finish.
    const struct {
        const char *name;
        int *addr;
        const char *meaning;
    } flags[] = {{"WaitFlag", drv != nullptr ? &drv->Wait : &dqDummyInt, "1 while the driver waits (at a stop)"},
                 {"Long.passive", drv != nullptr ? &drv->PassiveLong : &dqDummyInt,
                  "1 while the driver leaves the pedals to others"},
                 {"Lat.passive", drv != nullptr ? &drv->PassiveLat : &dqDummyInt,
                  "1 while the driver leaves the steering to others"}};
    for (const auto &f : flags) {
        DDefMeaning(f.meaning);
        DDefStates(DDefInt(p, f.name, "", f.addr, DVA_DM), 2, 0);
    }
    DDefaultDelete(p);
    // Set for the dummies as well: it tells that the quantities have been declared, not that they
    // point into a library driver.
    driver.AddQuantsBound = 1;
}

// The fields a new driver and a deleted one start from.
void resetRecord()
{
    // Pointers are set to null here, not freed, so whoever calls this must have released them
    // first, as Driver_Delete does. KnowlInf and ResultFName are left alone because create()
    // releases the old ones itself before it makes new ones.
    tDriver &d = driver;
    d.Initialized = 0;
    d.TimeOffset = 0;
    d.LatActive = d.LongActive = d.DrivMaxSpeed = 0;
    d.CycleCount = 0;
    d.Drv = nullptr;
    d.RoadEval = nullptr;
    d.SteerBy = 0;
    d.Debug = 0;
    d.GasTransfer = d.GasTransferInv = nullptr;
    d.LiteLongUsed = d.LiteLatUsed = 0;
    d.LiteLong = d.LiteLat = nullptr;
    // axMin alone survives the reset of ReCon, so a value set before Driver_New still holds in the
    // run. Driver_Delete clears it afterwards by emptying DriveChar.
    const double axMin = d.ReCon.DriveChar.axMin;
    d.ReCon = tDriverReCon{};
    d.ReCon.DriveChar.axMin = axMin;
    d.ReCon.Trf_FRWD_Idx = d.ReCon.Trf_OTR_Idx = -1;
    d.ResultCount = 0;
    d.AdaptPhase = 0;
    d.LearnLimits = d.LearnMaxSpeed = d.LearnDone = 0;
    d.PhaseLog = 0;
    d.FullOutput = 0;
    d.MultiStep = 1;
    if (isMCycle())
        d.Rider = {};
}

void deleteGasMaps()
{
    LMDelete(driver.GasTransfer);
    LMDelete(driver.GasTransferInv);
    // Nulling the pointers lets Driver_Cleanup run after Driver_Delete without releasing a map
    // twice.
    driver.GasTransfer = driver.GasTransferInv = nullptr;
}

void endLiteDrivers()
{
    if (driver.LiteLat != nullptr)
        KVTDrv_EndLad(driver.LiteLat);
    if (driver.LiteLong != nullptr)
        KVTDrv_EndLad(driver.LiteLong);
    driver.LiteLat = driver.LiteLong = nullptr;
}

// The gas transfer characteristic of the vehicle: the library's gas (column 1) to the vehicle's
// pedal (column 2), resampled to 21 points with one point of margin at each end so that the inverse
// covers the whole range. 0, or -1 after a logged error.
int gasTransferNew(tInfos *vehicle)
{
    // The table comes column by column: tab[i] is column 1 and tab[rows + i] is column 2 of row i.
    // Without a table the result is 0 and both maps stay null, which is no error.
    int rows = 0;
    double *tab = vehicle != nullptr ? iGetTableOpt2(vehicle, kGasTransferKey, nullptr, 2, &rows) : nullptr;
    if (tab == nullptr || rows <= 0) {
        free(tab);
        return 0;
    }
    // Rows beyond the 21st are ignored. The offset into the second column must still use `rows`,
    // not `n`.
    const int n = std::min(rows, kGasTransferRows);
    if (n < 2) {
        free(tab);
        LogErrF(EC_Init, "Too few points (%d < %d) for '%s'", n, 2, kGasTransferKey);
        return -1;
    }
    std::vector<float> x(n), y(n);
    for (int i = 0; i < n; i++) {
        x[i] = (float)tab[i];
        // Column 2 is capped at 1, the fully pressed pedal.
        y[i] = (float)std::min(1.0, tab[rows + i]);
    }
    free(tab);
    tLinMap *first = LMInit(x.data(), y.data(), n, 0);
    // 18 steps give 19 points. For column 1 running from 0 to 0.9 the step is 0.05.
    const double x0 = x[0], step = (x[n - 1] - x0) / 18.0;
    // Written as !(step > 0) so that a NaN fails too, along with a last value that is not above
    // the first; the isfinite test catches an infinite range.
    if (first == nullptr || !(step > 0) || !std::isfinite(step)) {
        LMDelete(first);
        LogErrF(EC_Init, "Can't driver gas transfer characteristic ('%s')", kGasTransferKey);
        return -1;
    }
    float X[kGasTransferRows], Y[kGasTransferRows];
    for (int i = 0; i <= 18; i++) {
        X[i + 1] = (float)(x0 + i * step);
        Y[i + 1] = (float)LMEval(first, X[i + 1]);
    }
    LMDelete(first);
    // With column 1 from 0 to 0.9, X[1] is 0 and X[19] is 0.9, and the margins land on -0.05 and
    // 0.95. Y moves by only 0.00001 at each end, enough that the end segments are not flat when Y
    // becomes the input of the inverse: a Y from 0 to 1 is widened to -0.00001 and 1.00001.
    X[0] = (float)(X[1] - step);
    Y[0] = (float)(Y[1] - 0.00001);
    X[20] = (float)(X[19] + step);
    Y[20] = (float)(Y[19] + 0.00001);
    driver.GasTransfer = LMInit(X, Y, kGasTransferRows, 0);
    if (driver.GasTransfer == nullptr) {
        LogErrF(EC_Init, "Can't driver gas transfer characteristic ('%s')", kGasTransferKey);
        return -1;
    }
    // The inverse is the same point set with the axes swapped, so it needs Y to rise along the
    // table just as the forward map needs X to.
    driver.GasTransferInv = LMInit(Y, X, kGasTransferRows, 0);
    if (driver.GasTransferInv == nullptr) {
        LogErrF(EC_Init, "Can't init inverse of driver gas transfer characteristic ('%s')", kGasTransferKey);
        return -1;
    }
    return 0;
}

} // namespace

// Fills a fixed 20-byte message: the tag in bytes 0 to 2, the kind in byte 8, the count in bytes
// 16 to 19 with the highest byte first, and zeros elsewhere. A count of 258 ends in 0, 0, 1, 2,
// whatever the byte order of the host.
void drvhost::sdrMessage(unsigned char msg[20], int kind, int count)
{
    memset(msg, 0, 20);
    memcpy(msg, "sdr", 3);
    msg[8] = (unsigned char)kind;
    // Unsigned, so that the shifts are well defined for a negative count too; -1 becomes four
    // bytes of 255.
    const uint32_t c = (uint32_t)count;
    msg[16] = (unsigned char)(c >> 24);
    msg[17] = (unsigned char)(c >> 16);
    msg[18] = (unsigned char)(c >> 8);
    msg[19] = (unsigned char)c;
}

void drvhost::sendSdr(int kind, int count)
{
    unsigned char msg[20];
    sdrMessage(msg, kind, count);
    ZafsSendAppMsg(2, msg, (int)sizeof msg);
}

namespace {

// Writes the collected knowledge whole beside the old file and renames it over that one, so that a
// failed write never leaves a half-written results file in place of the previous one; a link there
// is replaced, never followed, and a FIFO refused.
void writeResults()
{
    const std::string name = driver.ResultFName;
    // A failure here is logged but does not end the function; the write is still tried and reports
    // its own result.
    if (PathCreateWOFN(name.c_str()) != 0)
        LogErrF(EC_Init, "Can't create driver results directory '%s'", name.c_str());
    char *text = InfoWriteString(driver.KnowlInf);
    // The reason that stands when InfoWriteString returns null, since PathWriteWhole is then not
    // called and cannot give one.
    const char *why = "out of memory";
    const bool ok = text != nullptr && PathWriteWhole(name.c_str(), text, strlen(text), &why) == 0;
    free(text);
    if (!ok) {
        LogErrF(EC_Init, "Can't write driver results '%s': %s", name.c_str(), why);
        return;
    }
    // Reached only after a successful write, so a receiver is never told of results that were not
    // stored.
    sendSdr(2, driver.ResultCount);
}

// The start state the library initialises from, logged with the start-up trace.
void traceStart(const tKVTDrvDr *v)
{
    // Yields the flag's name when it is set and an empty text otherwise, so a trace line shows
    // just the flags that are on.
    auto on = [](int f, const char *t) { return f ? t : ""; };
    Log("*** Driver %s\n", "before driver initialization");
    Log("t          : %12.4f s\n", v->t);
    Log("pos        : %12.4f  %12.4f m\n", v->x, v->y);
    Log("vel        : %12.4f  %12.4f  %12.4f m/s\n", v->vx, v->vy, v->vz);
    Log("acc        : %12.4f  %12.4f m/s^2\n", v->ax, v->ay);
    Log("Yaw        : %12.4f  %12.4f  %12.4f deg\n", v->Yaw * kRad2Deg, v->YawRate * kRad2Deg, v->YawAcc * kRad2Deg);
    Log("Roll       : %12.4f  %12.4f  %12.4f deg\n", v->Roll * kRad2Deg, v->RollRate * kRad2Deg, v->RollAcc * kRad2Deg);
    Log("Steer      : %12.4f  %12.4f  %12.4f deg\n", v->StWhlAng * kRad2Deg, v->StWhlAngVel * kRad2Deg,
        v->StWhlAngAcc * kRad2Deg);
    Log("SteerTrq   : %12.4f Nm\n", v->StWhlTrq);
    Log("Engine.rotv: %12.4f rpm\n", v->rotvEngine * kRad2Rpm);
    Log("GearNo     : %12.4f\n", v->GearNoAct);
    Log("Slip       : %12.4f  %12.4f  %12.4f  %12.4f\n", v->LongSlip[0], v->LongSlip[1], v->LongSlip[2],
        v->LongSlip[3]);
    Log("Alpha      : %12.4f  %12.4f  %12.4f  %12.4f deg\n", v->SideSlip[0] * kRad2Deg, v->SideSlip[1] * kRad2Deg,
        v->SideSlip[2] * kRad2Deg, v->SideSlip[3] * kRad2Deg);
    Log("FzC        : %12.4f  %12.4f  %12.4f  %12.4f N\n", v->FzC[0], v->FzC[1], v->FzC[2], v->FzC[3]);
    Log("yOffset    : %12.4f\n", v->LaneOffset);
    Log("Drvlite    : %d %d\n", v->LiteLat, v->LiteLong);
    Log("MultiStepP : %d %s\n", v->MultiStepPhase, on(v->AcceptedIn, "accepted"));
    Log("Misc       : %s %s %s %s\n", on(v->LongDynActive, "LongDynActive"), on(v->Wait, "wait"),
        on(v->PassiveLong, "passive_long"), on(v->PassiveLat, "passive_lat"));
    Log("\n");
}

// The start state of the library driver from the maneuver list's initial state.
void startState(tKVTDrvDr *v)
{
    // Called after the parameters and the road have been read and before KVTDrv_Init_VQ, which
    // takes these values as its start. A start direction of (0, 1) at 10 m/s gives vx 0, vy 10 and
    // a yaw of about 1.571 rad; at 0 m/s the yaw stays the same.
    const auto &init = DrivMan.Init;
    v->x = init.Pos[0];
    v->y = init.Pos[1];
    v->vx = init.Velocity * init.Ori[0];
    v->vy = init.Velocity * init.Ori[1];
    // The heading from the start direction: at standstill the velocity has none.
    v->Yaw = std::atan2(init.Ori[1], init.Ori[0]);
    // The gear the car starts in (a manual gearbox, or one with a manual mode): a driver that
    // started in neutral took a given start gear out.
    const int gb = Vehicle.Cfg.GBKind;
    v->GearNoAct = v->GearNoMan = gb == 1 || gb == 2 ? init.GearNo : 0;
    v->SelectorCtrlIn = 0;
    // The engine speed handed over is at least 83.775804 rad/s, which is 800 rpm, even when the
    // vehicle's configured start speed is lower or zero.
    v->rotvEngine = std::max(Vehicle.Cfg.rotv0_Engine, 83.775804);
    v->StWhlAngMan = init.SteerAng;
    v->StWhlAng = 0;
    v->GasMan = 0;
    v->BrakeMan = DrivMan.Brake;
    if (isMCycle())
        v->BrakeLeverMan = DrivMan.BrakeLever;
    v->ClutchMan = init.Clutch;
    v->BrakeParkMan = DrivMan.BrakePark;
}

// Makes a reduced driver that leaves one direction to others: (0, 1) drives the pedals only, (1,
// 0) steers only. The result is null when the library gives no handle; create() goes on
// regardless, and the matching Driver_Lite..._GetHandle then returns null.
tKVTDrvDr *newLite(int passiveLong, int passiveLat)
{
    tKVTDrvDr *h = KVTDrv_liteNew(nullptr, driver_Prm.Prm.VehicleClass);
    if (h != nullptr) {
        h->AcceptedIn = 1;
        h->PassiveLong = passiveLong;
        h->PassiveLat = passiveLat;
    }
    return h;
}

// Steps 2 to 20 of the creation; false on a failure (its message logged, or the library's).
bool create(tInfos *inf, int &baseErrors)
{
    // What has been built when a step fails stays in `driver`; Driver_Delete or Driver_Cleanup
    // releases it. The maneuver list's start values, the road and SimCore must be set up before
    // this runs, because they are copied or used from here on.
    tDriver &d = driver;
    Driver_Vision_GetParam(inf);
    d.Debug = iGetIntOpt(inf, "Driver.Debug", 0) != 0;

    d.Drv = nullptr;
    d.Shifting = 0;
    // The outputs start from the maneuver list's values, so that the pedals and the gear do not
    // jump before the driver's first step.
    d.Gas = DrivMan.Gas;
    d.Brake = DrivMan.Brake;
    d.BrakeLever = DrivMan.BrakeLever;
    d.BrakePark = DrivMan.BrakePark;
    d.Clutch = DrivMan.Init.Clutch;
    d.GearNo = d.GearNoTrgt = DrivMan.Init.GearNo;
    d.SelectorCtrl = DrivMan.Init.SelectorCtrl;
    d.SetGearNo = -99;
    d.ReCon.DriveMode = 1;
    d.ReCon.Speed = 0;
    d.ReCon.Accel = d.ReCon.Decel = 2.0;

    d.FullOutput = iGetIntOpt(inf, "Driver.Learn.FullOutput", 1) != 0;
    if (d.KnowlInf != nullptr)
        InfoDelete(d.KnowlInf);
    // A fresh store for each run, so knowledge collected in an earlier run cannot end up in this
    // run's results file.
    d.KnowlInf = InfoNew();

    std::string result;
    if (!pathBelow(result, SimCore.HostDir != nullptr ? SimCore.HostDir : "", "Driver.Learn.ResultFName",
                   iGetStrOpt(inf, "Driver.Learn.ResultFName", "DLR.info")))
        return false;
    free(d.ResultFName);
    d.ResultFName = strdup(result.c_str());

    // The handler and the log level are set before KVTDrv_New, so that messages from the creation
    // itself already take this path.
    KVTDrv_LogInitExtern(Driver_ErrorHandler);
    if (d.Debug)
        KVTDrv_LogEverything();
    else
        KVTDrv_LogNothing();
    d.Drv = KVTDrv_New();
    if (d.Drv == nullptr)
        return false;

    if (Env.Road != nullptr) {
        d.RoadEval = RoadNewRoadEval(Env.Road, 1, 376, "KVTDriver");
        if (d.RoadEval == nullptr) {
            LogErrF(EC_Init, "%s: failed to get road handle", "KVTDriver");
            return false;
        }
        // A negative result ends the creation. A positive one is only reported, as the route then
        // serves in place of the path.
        const int rc = RoadEvalSetRoute(d.RoadEval, Env.RouteId, 1);
        if (rc < 0) {
            LogErrF(EC_Init, "%s: failed to select route %d", "KVTDriver", Env.RouteId);
            return false;
        }
        if (rc > 0)
            Log("%s: path not specified, route is used instead\n", "KVTDriver");
    }

    tKVTDrvConfig cfg{};
    cfg.MemSizeLimit = iGetLongOpt(SimCore.SimParam, "Driver.MemSizeLimit", kDefaultMemSizeLimit);
    if (cfg.MemSizeLimit <= 0) {
        // A warning only: the default limit stands in, and the run must still start.
        LogWarnF(EC_Init, "Driver MemSizeLimit (%ld) must be > 0", cfg.MemSizeLimit);
        cfg.MemSizeLimit = kDefaultMemSizeLimit;
    }
    cfg.ParamRead = Driver_Prm_Read_Wrap;
    cfg.KnowlWrite = Driver_Prm_Write_Knowl_Wrap;
    cfg.SDCVWrite = Driver_SDCV_Write;
    cfg.RoadHandle = Env.Road;
    cfg.RoadRouteEvalST = Driver_RoadRouteEvalST;
    cfg.RoadEnv = Driver_RoadEnv;
    cfg.RoadRouteLength = Driver_RoadRouteLength;
    cfg.RoadRouteClosed = Driver_RoadRouteClosed;
    cfg.RoadRouteGetWidth = Driver_RoadRouteGetWidth;
    cfg.ThreadPolicy = (int)VQTh_AttribGet(3, 1);
    cfg.ThreadPrio = (int)VQTh_AttribGet(3, 2);
    cfg.MultiThread = iGetIntOpt(inf, "Driver.MultiThread", 0);
    cfg.ThreadCreate = KVTDrv_thread_Create;
    cfg.ThreadDetach = KVTDrv_thread_Detach;
    cfg.ThreadDelete = KVTDrv_thread_Delete;
    if (KVTDrv_Config(d.Drv, &cfg) != 0) {
        // -1 tells Driver_New to add no message of its own.
        baseErrors = -1; // the library has said why
        return false;
    }

    // Counting starts anew here. Reading the parameters may log errors and still return 0; the
    // comparison after KVTDrv_Init_VQ catches these and fails the creation, so a driver never
    // starts on parameters that were reported as wrong.
    baseErrors = LogGetErrorCount();
    if (KVTDrv_ParamRead(d.Drv, "TestRun") != 0 || KVTDrv_RoadGet(d.Drv, 0) != 0)
        return false;

    startState(d.Drv);
    if (AppStartInfo.CarTrace)
        traceStart(d.Drv);
    if (KVTDrv_Init_VQ(d.Drv, 0, nullptr, DrivMan.Init.sRoad) != 0 || LogGetErrorCount() > baseErrors)
        return false;

    d.Drv->AcceptedIn = 1;
    d.Initialized = 1;
    d.LiteLongUsed = d.LiteLatUsed = 0;
    // Must come before newLite(), which reads the vehicle class from driver_Prm, and before the
    // activity flags below, which are derived from the same parameters.
    KVTDrv_ParamGet(d.Drv, &driver_Prm.Prm, 1, 1, nullptr);
    VQ2DriverLitePrm(&driver_Prm.Lat);
    VQ2DriverLitePrm(&driver_Prm.Long);
    d.LiteLong = newLite(0, 1);
    d.LiteLat = newLite(1, 0);

    const tKVTDrvParam &p = driver_Prm.Prm;
    d.LatActive = p.Lat.Disabled == 0;
    d.LongActive = p.Long.Active != 0;
    d.DrivMaxSpeed = p.Long.DrivMaxSpeed != 0;
    // SteerByTorque values 1 and 2 both give 2, steering by torque; any other value gives 1,
    // steering by angle. The 0 from resetRecord means not yet decided.
    d.SteerBy = p.Lat.SteerByTorque == 1 || p.Lat.SteerByTorque == 2 ? 2 : 1;
    if (gasTransferNew(SimCore.VehicleInf) < 0)
        return false;

    Driver_DMan_SetInactive();
    // Bound as the last step, so a creation that fails earlier never leaves the quantities
    // pointing into its library driver.
    driver_DQ_AddQuant(d.Drv);
    return true;
}

} // namespace

namespace drvhost {

bool isMCycle()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

// Builds the path of an output file from a name given in the parameters and refuses names that
// would lead elsewhere. With a sub directory the result is app/output/sub/Driver/name; with an
// empty one it is app/output/name, without the "Driver" level. `sub` is read unchecked and must
// not be null, while a null name counts as empty. On a refusal `out` keeps its old value.
bool pathBelow(std::string &out, const char *sub, const char *key, const char *name)
{
    const std::string n = name != nullptr ? name : "";
    bool leaves = PathIsAbsolute(n.c_str()) != 0;
    // Takes the name apart at both kinds of slash and looks for a component that is exactly "..".
    // So "a/../b" and "a\..\b" are refused, while "a..b/c" passes. The bound b <= size lets an
    // empty name or a trailing slash end as one empty component.
    for (size_t b = 0; !leaves && b <= n.size();) {
        size_t e = n.find_first_of("/\\", b);
        if (e == std::string::npos)
            e = n.size();
        leaves = n.compare(b, e - b, "..") == 0;
        b = e + 1;
    }
    if (leaves) {
        LogErrF(EC_Init, "%s: '%s' leaves the output directory", key, n.c_str());
        return false;
    }
    const char *app = SimCore.AppDir != nullptr ? SimCore.AppDir : "";
    const char *outDir = SimCore.OutputDir != nullptr ? SimCore.OutputDir : "";
    out = *sub != '\0' ? PathJoin(5, app, outDir, sub, "Driver", n.c_str()) : PathJoin(3, app, outDir, n.c_str());
    return true;
}

} // namespace drvhost

extern "C" {

void Driver_Init(void)
{
    // Overwrites the whole record without freeing anything, so it may run only while the record
    // owns nothing. It also clears AddQuantsBound and therefore belongs before Driver_DeclQuants;
    // otherwise Driver_Delete would skip moving the quantities back to the dummies.
    driver = tDriver{};
    driver.ReCon.Trf_FRWD_Idx = driver.ReCon.Trf_OTR_Idx = -1;
    driver.MultiStep = 1;
    driver_Prm = tDriverPrm{};
}

void Driver_DeclQuants(void)
{
    // The quantities declared here point at fields of the global record, which is reset in place
    // and never moves, so they stay valid over all test runs. Only those on the library's own
    // values have to be declared again for each run.
    tDriver &d = driver;
    tDDefPrefix *p = DDefaultCreate("Driver.");
    DDefMeaning("steering wheel angle of the driver model, positive to the left");
    DDefDouble4(p, "Steer.Ang", "rad", &d.Steer.Ang, DVA_DM);
    DDefMeaning("steering wheel speed of the driver model");
    DDefDouble4(p, "Steer.AngVel", "rad/s", &d.Steer.AngVel, DVA_DM);
    DDefMeaning("steering wheel acceleration of the driver model");
    DDefDouble4(p, "Steer.AngAcc", "rad/s^2", &d.Steer.AngAcc, DVA_DM);
    DDefMeaning("steering wheel torque of the driver model");
    DDefDouble4(p, "Steer.Trq", "Nm", &d.Steer.Trq, DVA_DM);
    const struct {
        const char *name;
        double *addr;
        const char *meaning;
    } pedals[] = {{"Gas", &d.Gas, "accelerator pedal of the driver model, 0..1"},
                  {"Clutch", &d.Clutch, "clutch pedal of the driver model, 0 released .. 1 pressed"},
                  {"Brake", &d.Brake, "brake pedal of the driver model, 0..1"},
                  {"BrakeLever", &d.BrakeLever, "brake lever of the driver model (motorcycle), 0..1"},
                  {"BrakePark", &d.BrakePark, "park brake of the driver model, 0..1"}};
    for (const auto &q : pedals) {
        DDefMeaning(q.meaning);
        DDefDouble4(p, q.name, "", q.addr, DVA_DM);
    }
    DDefMeaning("gear selector of the driver model: -9 park, -1 reverse, 0 neutral, 1 drive, 2 manual");
    DDefInt(p, "SelectorCtrl", "", &d.SelectorCtrl, DVA_DM);
    DDefMeaning("gear of the driver model, 0 neutral, negative reverse");
    DDefInt(p, "GearNo", "", &d.GearNo, DVA_DM);
    DDefMeaning("gear the driver model is shifting to");
    DDefInt(p, "GearNoTrgt", "", &d.GearNoTrgt, DVA_DM);
    DDefMeaning("1 while the driver model shifts gear (clutch pressed)");
    DDefStates(DDefInt(p, "Shifting", "", &d.Shifting, DVA_DM), 2, 0);
    DDefMeaning("gear given to the driver model from outside, -99 none");
    DDefInt(p, "SetGearNo", "", &d.SetGearNo, DVA_DM);
    DDefMeaning("phase of the driver model's learning of the vehicle, 0 when none runs");
    DDefInt(p, "Adapt.Phase", "", &d.AdaptPhase, DVA_None);
    tDriverReCon &r = d.ReCon;
    DDefMeaning("drive mode asked of the driver model (the codes are in docs/testrun.md)");
    DDefUInt(p, "ReCon.DriveMode", "", &r.DriveMode, DVA_DM);
    DDefMeaning("target speed asked of the driver model");
    DDefDouble4(p, "ReCon.Speed", "km/h", &r.Speed, DVA_DM);
    DDefMeaning("acceleration asked of the driver model");
    DDefDouble4(p, "ReCon.Accel", "m/s^2", &r.Accel, DVA_DM);
    DDefMeaning("deceleration asked of the driver model");
    DDefDouble4(p, "ReCon.Decel", "m/s^2", &r.Decel, DVA_DM);
    DDefMeaning("distance (in drive mode 6 the station) to stop at, -1 none");
    DDefDouble4(p, "ReCon.StopDist", "m", &r.StopDist, DVA_DM);
    DDefMeaning("time to stand at a stop, -1 none");
    DDefDouble4(p, "ReCon.StopTime", "s", &r.StopTime, DVA_DM);
    DDefMeaning(
        "stop task of the driver model: 0 none, 1 braking, 2 at the stop point, 3 waiting, 4 done, 5 moving on");
    DDefInt(p, "ReCon.StopTask", "", &r.StopTask, DVA_DM);
    DDefMeaning("longitudinal task of the driver model: 4, 5 given acceleration, 11 to 25 following, 27 to 31 stopping "
                "at a station");
    DDefInt(p, "ReCon.Task", "", &r.Task, DVA_None);
    DDefMeaning("overtaking state of the driver model: 0 none, 1 to 13 overtaking, negative refused");
    DDefInt(p, "ReCon.Task_lat", "", &r.Task_lat, DVA_None);
    DDefMeaning("direction the driver model takes at the next junction");
    DDefInt(p, "ReCon.JunDir", "", &r.JunDir, DVA_DM);
    DDefMeaning("weight of a lane departure assistant's demand on the driver model");
    DDefDouble4(p, "ReCon.ADAS_LD_Coef", "", &r.ADAS_LD_Coef, DVA_DM);
    DDefMeaning("time constant of the driver model's answer to a lane departure assistant");
    DDefDouble4(p, "ReCon.ADAS_LD_T", "", &r.ADAS_LD_T, DVA_DM);
    DDefMeaning("request to change the driving character (set to 1; the driver resets it when taken)");
    DDefInt(p, "ReCon.DriveChar.iChange", "", &r.DriveChar.iChange, DVA_DM);
    DDefMeaning("new exponent of the combined (g-g) acceleration limit of the driving character");
    DDefDouble4(p, "ReCon.DriveChar.CF_GGExp", "", &r.DriveChar.CF_GGExp, DVA_DM);
    DDefMeaning("new factor on the accelerations of the driving character");
    DDefDouble4(p, "ReCon.DriveChar.CF_axy", "", &r.DriveChar.CF_axy, DVA_DM);
    // The rider quantities exist only if the vehicle class is already known as a motorcycle when
    // the quantities are declared.
    if (isMCycle()) {
        DDefMeaning("roll angle of the motorcycle rider model");
        DDefDouble4(p, "Rider.q", "rad", &d.Rider.q, DVA_DM);
        DDefMeaning("roll speed of the motorcycle rider model");
        DDefDouble4(p, "Rider.qp", "rad/s", &d.Rider.qp, DVA_DM);
    }
    DDefaultDelete(p);
    // No library driver exists yet, so the library-dependent quantities start on the dummies and
    // their names are known before the first run.
    driver_DQ_AddQuant(nullptr);
    Driver_Vision_DeclQuants();
}

void Driver_ExportConfig(void)
{
    tInfos *inf = SimCore.ConfigExport;
    if (inf == nullptr)
        return;
    InfoSetStr(inf, "Driver.Version", KVTDrv_LibVersion);
    InfoSetInt(inf, "Driver.ParamId", KVTDrv_Param_ID);
    InfoSetInt(inf, "Driver.ErrorId", KVTDrv_EnumID_Ex);
    InfoSetInt(inf, "Driver.LearnPhaseId", KVTDrv_EnumID_LearnPhase);
    InfoSetStr(inf, "Driver.Info", KVTDrv_LibInfo);
    InfoSetStr(inf, "Driver.CompileTime", KVTDrv_CompileTime);
    InfoSetStr(inf, "Driver.CompileBy", KVTDrv_CompileBy);
    InfoSetStr(inf, "Driver.CompileSystem", KVTDrv_CompileSystem);
    InfoSetStr(inf, "Driver.CompileFlags", "");
    InfoSetStr(inf, "Driver.BuiltVersion", KVTDrv_BuiltVersion);
    InfoSetInt(inf, "Driver.ThreadPolicy", KVTDrv_Thread_Policy);
    InfoSetInt(inf, "Driver.ThreadPrio", KVTDrv_Thread_Prio);
}

int Driver_New(tInfos *inf)
{
    // Taken before create() so that a failure which logged nothing can be told from one that
    // explained itself. create() replaces it with a later count, or with -1 when the library has
    // already given the reason.
    int baseErrors = LogGetErrorCount();
    resetRecord();
    if (create(inf, baseErrors))
        return 0;
    // Adds the general message only when no error was logged since the count was taken, so each
    // failure leaves at least one message without hiding a more precise one.
    if (baseErrors >= 0 && LogGetErrorCount() == baseErrors)
        LogErrF(EC_Init, "KVTDriver: Initialization failed");
    return -1;
}

void Driver_Delete(void)
{
    tDriver &d = driver;
    // Must precede KVTDrv_Finish: until then the quantities may still point into the library
    // driver's memory.
    if (d.AddQuantsBound)
        driver_DQ_AddQuant(nullptr);
    d.pVal6 = d.pVal7 = d.pVal9 = d.pVal8 = nullptr;
    RoadDeleteRoadEval(d.RoadEval);
    d.RoadEval = nullptr;
    if (d.Drv != nullptr)
        KVTDrv_Finish(d.Drv);
    d.Drv = nullptr;
    // Written only if the run produced results, and before KnowlInf and ResultFName are freed and
    // resetRecord sets ResultCount to 0.
    if (d.ResultCount > 0 && d.KnowlInf != nullptr && d.ResultFName != nullptr)
        writeResults();
    free(d.ResultFName);
    d.ResultFName = nullptr;
    if (d.KnowlInf != nullptr)
        InfoDelete(d.KnowlInf);
    d.KnowlInf = nullptr;
    endLiteDrivers();
    deleteGasMaps();
    resetRecord();
    // resetRecord keeps axMin, so it is cleared here; the next run does not inherit this run's
    // value.
    d.ReCon.DriveChar = {};
}

void Driver_Cleanup(void)
{
    // Releases the same objects as Driver_Delete, but writes no results, leaves the quantities
    // where they are and does not reset the other fields. Each pointer is nulled after its
    // release, so running it after Driver_Delete does no harm.
    tDriver &d = driver;
    free(d.ResultFName);
    d.ResultFName = nullptr;
    if (d.KnowlInf != nullptr)
        InfoDelete(d.KnowlInf);
    d.KnowlInf = nullptr;
    if (d.Drv != nullptr)
        KVTDrv_Finish(d.Drv);
    d.Drv = nullptr;
    RoadDeleteRoadEval(d.RoadEval);
    d.RoadEval = nullptr;
    endLiteDrivers();
    deleteGasMaps();
}

tKVTDrvDr *Driver_GetHandle(void)
{
    // Null before a run's creation has reached KVTDrv_New and again after Driver_Delete, so
    // callers have to test it.
    return driver.Drv;
}

tKVTDrvDr *Driver_LiteLat_GetHandle(void)
{
    return driver.LiteLat;
}

tKVTDrvDr *Driver_LiteLong_GetHandle(void)
{
    return driver.LiteLong;
}

void Driver_Prm_GetVersion(int *paramVersion, int *learnPhaseVersion)
{
    if (paramVersion != nullptr)
        *paramVersion = kParamVersion;
    if (learnPhaseVersion != nullptr)
        *learnPhaseVersion = kLearnPhaseVersion;
}

void Driver_GetVersions(int *out)
{
    // `out` must have room for two ints: the library's learn-phase id goes first, the parameter
    // version second. A null pointer is ignored.
    if (out == nullptr)
        return;
    int learn = 0;
    out[0] = KVTDrv_EnumID_LearnPhase;
    Driver_Prm_GetVersion(&out[1], &learn);
}

int Driver_GetAdaptPhase(void)
{
    return driver.AdaptPhase;
}

int Driver_GetAdaptCode(void)
{
    // The two learning tasks as bits: 1 for the limits, 2 for the maximum speed, so 3 means both
    // and 0 neither.
    return (driver.LearnMaxSpeed ? 2 : 0) + (driver.LearnLimits ? 1 : 0);
}

int Driver_LearnFinished(void)
{
    return driver.LearnDone;
}

const char *Driver_LearnPhase_Str(long phase)
{
    // Numbers are written into one shared buffer, so a returned text may change with the next
    // call; copy it to keep it.
    static char text[32];
    // The names below belong to one edition of the library's enumeration. With any other id the
    // plain number is returned, as a name could then be wrong.
    if (KVTDrv_EnumID_LearnPhase != 4051500) {
        snprintf(text, sizeof text, "%ld", phase);
        return text;
    }
    static const struct {
        long phase;
        const char *text;
    } names[] = {{0, "Inactive"},
                 {1, "Idle"},
                 {10, "Idle stand"},
                 {20, "Idle drive"},
                 {30, "Idle final"},
                 {100, "Vel max"},
                 {110, "Vel max RT"},
                 {120, "Vel max CG"},
                 {130, "Vel max brake"},
                 {140, "Vel max brake final"},
                 {200, "G2 nEngine05"},
                 {210, "G2 nEngine05 GPSp01"},
                 {220, "G2 nEngine05 GPS0"},
                 {230, "G2 nEngine05 BPKp01"},
                 {240, "G2 nEngine05 BPKm01"},
                 {300, "Preview time accelerate"},
                 {310, "Preview time brake"},
                 {400, "OLS vel init"},
                 {410, "OLS vel const"},
                 {420, "OLS vel max"},
                 {500, "YawPro time init"},
                 {510, "YawPro time vel const"},
                 {520, "YawPro time"},
                 {560, "Dyn time check"},
                 {600, "CLS"},
                 {999, "Final"}};
    for (const auto &n : names)
        if (n.phase == phase)
            return n.text;
    // A number without a name stays readable: 560 gives "Dyn time check", but 565 gives "565
    // (unknown)".
    snprintf(text, sizeof text, "%ld (unknown)", phase);
    return text;
}

int Driver_ErrorHandler(int code, const char *format, ...)
{
    // The code chooses the severity. Code 0 is ignored; without the debug switch everything below
    // 200 and also 201 is dropped. Codes from 202 to 299, and 200, become warnings, and those from
    // 300 on become errors, which raise the error count that create() compares. The result is 0 in
    // every case.
    if (code == 0)
        return 0;
    const bool debug = driver.Debug != 0;
    if (!debug && (code < 200 || code == 201))
        return 0;
    char text[1024];
    // Texts longer than 1023 characters are cut, and a null format counts as an empty one.
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format != nullptr ? format : "", ap);
    va_end(ap);
    size_t len = strlen(text);
    // Line ends sent by the library are removed because the forms below add their own; otherwise
    // the log would show blank lines.
    while (len > 0 && (text[len - 1] == '\n' || text[len - 1] == '\r'))
        text[--len] = '\0';
    // Code 2 is written with neither tab nor line end, so the next output continues on the same
    // line.
    if (code == 2)
        Log("%s", text);
    else if (code < 100 || code == 102)
        Log("\t%s\n", text);
    else if (code < 200)
        Log("\tKVTDriver: %s (id=%d)\n", text, code);
    else if (code == 201)
        Log("\t%s\n", text);
    else if (code < 300)
        LogWarnF(EC_General, debug ? "%s (id=%d)" : "KVTDriver: %s (id=%d)", text, code);
    else
        LogErrF(EC_General, "KVTDriver: %s (id=%d)", text, code);
    return 0;
}

} // extern "C"
