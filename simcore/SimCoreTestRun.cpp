// SimCoreTestRun.cpp — the core's share of every test-run start and end: reading the test run,
// refreshing the simulation parameters, reading vehicle and trailers (whether it must be read again
// is SimCoreReload.cpp's decision), model checks and snapshots, quantity aliases (pseudo quantities:
// SimCorePseudoQuants.cpp), and at the end the snapshot, the system-log and session-log lines of the
// run; plus the synchronisation hold that lets a simulation wait at a target time.
#include "SimCorePriv.h"

#include "DStore.h"
#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "Zaf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

// Non-zero skips more than the aliases: the first DDictReady, the pause for connected clients and
// the poll in SimCore_TestRun_Start_UpdateQuants go with them. The closing DDictReady and
// GeoComplete still happen.
int _SkipQuantAliases = 0;
// Optional; when set, it is called as the first step of SimCore_TestRun_End.
void (*PT_Cruise_TestRun_End_Func)(void) = nullptr;

namespace {

// Good for one start: SimCore_TestRun_Start clears it after building the path, so a later run
// cannot pick up an old name by accident.
std::string snapshotToUse;

// Between the main loop's share of a start (simCore_TestRun_Begin) and its work.
bool beginFailed = false;    // the start fails at once
bool beginErrors = false;    // the main loop's share logged errors: the start fails at its end
bool realStart = false;      // a real start, not the first initialisation
bool testRunInfoDue = false; // the work read the test run: its description goes out at the hand-over

// What the end work leaves for the main loop to send.
struct EndRecord {
    bool snapshot = false;
    bool snapshotOk = false;
    bool releaseDVA = false;
};
// Cleared by simCore_TestRun_EndBegin, filled by SimCore_TestRun_End and sent by
// simCore_TestRun_EndHandOver, which clears it again so that nothing goes out twice.
EndRecord endRecord;

std::string localTime(const char *format, time_t t)
{
    // The longest format used here, date with time, gives 19 characters, well within the buffer.
    char buf[64];
    GetLocalDateStr(buf, sizeof buf, format, &t);
    return buf;
}

void renew(tInfos *&h)
{
    // The old tree is deleted, so pointers and bindings into it become invalid; callers bind the
    // new handle again after reading it.
    if (h != nullptr)
        InfoDelete(h);
    h = InfoNew();
}

void reportUnresolvedValues()
{
    for (int i = 0, n = InfoGetUnresolvedFileCount(); i < n; i++) {
        LogErrF(EC_Init, "Failed to read file '%s':", orEmpty(InfoGetUnresolvedFile(i)));
        int count = 0;
        char **names = InfoGetUnresolvedNames(i, &count);
        for (int k = 0; k < count && names != nullptr; k++)
            LogErrF(EC_Init, "Unresolved named value '%s'", names[k]);
    }
    // The list is emptied after reporting, or the next start would report the same names again.
    InfoClearUnresolved();
}

// Waits for the previous run's end work and result writer; bounded so a stuck one cannot block.
int waitForPreviousRun()
{
    auto busy = [] { return simCore_EndPending() || simCore_DStore_Active(); };
    // A limit of zero or below would end the wait at once, so 60 s is used instead.
    double limit = simCore.EndTimeLimit > 0.0 ? simCore.EndTimeLimit : 60.0;
    double t0 = SysGetMonotonicTime();
    bool told = false;
    while (busy()) {
        double waited = SysGetMonotonicTime() - t0;
        if (waited > limit)
            break;
        if (!told && waited > 1.0) {
            Log("Waiting up to %g s for the end of the previous testrun (%s / %s)\n", limit,
                simCore_EndPending() ? "Postprocessing" : "-", simCore_DStore_Active() ? "Data storage" : "-");
            told = true;
        }
        // Without this a long end of the previous run would use up StartTimeLimit, and
        // workStartSim would abort a start that had hardly begun.
        SimCore.TimeWCStart = simCore_WallClock(); // the start's time limit counts from here
        SysUSleep(1000);
    }
    // Asked once more after the loop, so threads that finish just as the limit is passed still let
    // the start go on.
    if (!busy())
        return 0;
    LogErrF(EC_General, "Couldn't start testrun, old threads won't finish (%s / %s)",
            simCore_EndPending() ? "Postprocessing" : "-", simCore_DStore_Active() ? "Data storage" : "-");
    return -1;
}

void readModelCheckParams(bool &failed)
{
    // Problems only set failed and never clear it, and the function carries on after each one, so
    // a single start reports the file as well as the directory.
    std::string fname = iGetStrOpt(SimCore.SimParam, "ModelCheck.FName", "ModelCheck");
    std::string path = simCore_DataPath("Misc", fname.c_str());
    if (PathIsFile(path.c_str())) {
        if (iRead2(nullptr, SimCore.ModelCheck, path.c_str(), "ModelCheck") != 0)
            failed = true;
        InfoTraceReads(SimCore.ModelCheck);
    } else {
        // Every check reads its keys from this file: without it they would name none.
        struct stat st;
        // The errno tested below comes from this stat; no other call may be put between them.
        const bool there = stat(path.c_str(), &st) == 0;
        const std::string why = there ? (S_ISDIR(st.st_mode) ? "is a directory" : "is no regular file")
                                : errno == ENOENT || errno == ENOTDIR
                                    ? "does not exist"
                                    : std::string("cannot be read: ") + strerror(errno);
        LogErrF(EC_Init, "ModelCheck: the model-check file '%s' %s (ModelCheck.FName of the simulation parameters)",
                path.c_str(), why.c_str());
        failed = true;
    }
    // Adds bit 2 and keeps the others: a mode of 1 becomes 3. The function is only called when
    // some check was already requested.
    if (iGetIntOpt(SimCore.ModelCheck, "VehicleChar_AfterPre.DoIt", 0) != 0)
        AppStartInfo.ModelCheckMode |= 2;
    std::string dir = PathJoin(4, orEmpty(SimCore.AppDir), SimCore.OutputDir, orEmpty(SimCore.ProjectName),
                               iGetStrOpt(SimCore.ModelCheck, "OutputDir", "ModelCheck"));
    simCore_SetStr(&SimCore.ModelCheckDir, dir.c_str());
    // The check after the static conditions may run alone: it appends to the design file that the
    // one before them begins, in this directory.
    if (PathCreate(dir.c_str()) != 0) {
        LogErrF(EC_Init, "ModelCheck: can't create the model-check directory '%s': %s", dir.c_str(), strerror(errno));
        failed = true;
    }
}

} // namespace

std::string simCore_DataPath(const char *sub, const char *name)
{
    return PathJoin(4, orEmpty(SimCore.AppDir), SimCore.DataDir, sub, orEmpty(name));
}

extern "C" {

// The test run below the data directory (searched through the data pools), else the name itself.
int simCore_GetTestRunInf(tInfos *handle, int loud)
{
    // Without loud the file is read by InfoRead and a missing one gives just -1, with no message
    // from here; with loud the cause is logged.
    std::string rel = PathJoin(3, SimCore.DataDir, "TestRun", orEmpty(SimCore.TestRunFName));
    std::string path;
    // The located path belongs to the caller, hence the free after copying it.
    if (char *found = InfoLocateFile(rel.c_str(), 1); found != nullptr) {
        path = found;
        free(found);
    } else if (PathIsFile(orEmpty(SimCore.TestRunFName))) {
        path = SimCore.TestRunFName;
    } else {
        // Only a file that is not there "doesn't exist"; one we may not read says why.
        struct stat st;
        if (loud && stat(rel.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR)
            LogErrF(EC_Init, "Can't read testrun file '%s': %s", rel.c_str(), strerror(errno));
        else if (loud)
            LogErrF(EC_Init, "Testrun file doesn't exist, file '%s'", rel.c_str());
        return -1;
    }
    if (loud)
        return iRead2(nullptr, handle, path.c_str(), "TestRun") == 0 ? 0 : -1;
    return InfoRead(nullptr, handle, path.c_str()) == 0 ? 0 : -1;
}

void SimCore_TestRun_Prepare(void)
{
    simCore_App()->TestRunPrepare();
}

void SimCore_SetSnapshotToUse(const char *name)
{
    snapshotToUse = name != nullptr ? name : "";
}

void SimCore_PrepareSnapshot(const char *name)
{
    std::string path =
        PathJoin(4, orEmpty(SimCore.AppDir), SimCore.OutputDir, orEmpty(SimCore.ProjectName), orEmpty(name));
    simCore_SetStr(&SimCore.SnapshotFName, path.c_str());
}

void simCore_TestRun_Begin(void)
{
    // Cleared first, as simCore_TestRun_StartHandOver and SimCore_TestRun_Start rely on them and
    // the early returns below must not leave values of the last start.
    beginFailed = beginErrors = testRunInfoDue = false;
    if (AppStartInfo.ModelCheckMode != 0 && simCore_App()->VehicleUserDefined()) {
        LogErrF(EC_Init, "ModelCheck not supported for user-defined vehicles");
        beginFailed = true;
        return;
    }
    LogErrorScope scope;
    // Taken before StartNo is incremented. In the first initialisation StartNo is 0 and SingleRun
    // unset, so realStart is false and NotFirstInit 0; a command-line run counts as real from its
    // first start.
    realStart = SimCore.StartNo > 0 || SimCore.SingleRun;
    SimCore.FirstStart = SimCore.StartNo == 0;
    SimCore.NotFirstInit = SimCore.StartNo > 0 ? 1 : SimCore.SingleRun;
    SimCore.TestRunStartTime1970 = SysGetTime1970();
    SimCore.StartCycleNo = (int)SimCore.CycleNo;
    SimCore.TimeWCStart = SimCore.TimeWC;
    SimCore.StartNo++;
    SimCore.SyncTarget = -1.0;
    SimCore.SyncTimeout = 0.0;
    SimCore.SyncState = 0;
    SimCore.TestRunStarted = 0;
    SimCore.FirstCalcDone = 0;
    SimCore.TimeGlobalStart = TimeGlobal;
    // The base for the errors of this run: workEnd and SimCore_TestRun_End compare the later count
    // with it.
    SimCore.StartNError = LogGetErrorCount();
    // A start that fails before its storing is prepared reports no result of the last run.
    simCore_DStore_RunBegins();

    time_t start = (time_t)SimCore.TestRunStartTime1970;
    const char *name = !emptyText(SimCore.TestRunName) ? SimCore.TestRunName
                       : realStart                     ? "(unknown)"
                                                       : "(internal default used)";
    LogSpecialH(LogKind_Info, 0, realStart ? "SIM_START" : "FIRST_INIT", "%s\t%s %s", name,
                localTime("%Y-%m-%d", start).c_str(), localTime("%H:%M:%S", start).c_str());
    LogReset();
    // Errors up to here fail the start outright. Those logged further down only set beginErrors,
    // so the start work still reads everything and reports its own messages before it fails.
    if (scope.failed()) {
        beginFailed = true;
        return;
    }

    simCore_App()->LapReset();
    simCore_DataModules_TestRunClear();
    // Stays off while the start changes the dictionary; simCore_TestRun_Start_End switches it on
    // again, for failed starts too.
    DDictDisableSending();
    SimCore.Time = 0.0;
    if (!simCore.NoZafRestart)
        ZafsRestart();
    if (SimCore.CycleNo != 0)
        SimCore.SimParamChanged = SimCore.ECUParamChanged = 0;

    SimCore_Wait_Reset();
    SimCore_Sensors_Reset();
    SimCore_Anim_SendCmd(SCAnimCmd_SuppressAnim, 0);
    SimCore_Anim_InvalidateMsgs();
    SimCore_Instr_InvalidateMsgs();
    ZafsSetInfo(nullptr, nullptr, "Preprocessing");
    SimCore_ZafSend_SimStart();
    SimCore_ZafSend_SimState();
    beginErrors = scope.failed();
}

int SimCore_TestRun_Start(void)
{
    if (beginFailed)
        return -1;
    LogErrorScope scope;
    // Must come before any parameter tree is renewed: the end work and the result writer of the
    // last run may still be using them.
    if (waitForPreviousRun() != 0)
        return -1;
    unsigned state = simCore_State();
    // Checked after the wait, during which a stop may have moved the state on. Such an abort is
    // not an error, so the result is 0.
    if (state != SCState_Start && state != SCState_StartWait) {
        LogWarnF(EC_General, "TestRun start aborted because of state (SimCore.State=%s)", SimCore_State_Str(state));
        return 0;
    }

    bool failed = beginErrors;
    // From here on some failures are only noted in failed, so that one start shows as many
    // problems as possible; those without which nothing further can be read return at once.
    if (SimCore_Param_Write() < 0)
        failed = true;

    int reloadMode = 0;
    // Decided before the trees below are renewed, while the data of the last run is still there to
    // compare with.
    SimCore.VhclLoad = simCore_DecideReload(&reloadMode) ? 1 : 0;
    if (SimCore.VhclLoad) {
        // Bindings point into the vehicle data that SimCore_Vehicle_Start is about to delete, so
        // they are dropped first.
        InfoParam_PurgeBindings();
        SimCore_Anim_InvalidateMsgs_Vhcl();
    }

    renew(SimCore.ConfigExport);
    renew(SimCore.ModelCheck);
    renew(SimCore.Snapshot);
    renew(SimCore.TestRun);
    // Refreshed twice: this call gives the reads below current parameters, the second one follows
    // once test run and vehicle are bound, and only its result can fail the start.
    SimCore_Param_Update_Get();
    simCore_DataModules_FollowSimParam();
    if (realStart)
        simCore_App()->FMUTestRunStart();
    simCore_SessionCmds_Prepare();

    if (emptyText(SimCore.TestRunFName)) {
        // Without a test-run file only the first initialisation may go on, with built-in dummy
        // parameters; a real start fails.
        if (realStart) {
            LogErrF(EC_Init, "No testrun file given");
            return -1;
        }
        TestRun_Param_DummySet();
    } else {
        if (simCore_GetTestRunInf(SimCore.TestRun, 1) != 0)
            return -1;
        // SimCore_Vehicle_Start reads this: a missing vehicle is an error only once a test run has
        // been read.
        simCore.TestRunRead = 1;
        InfoTraceReads(SimCore.TestRun);
    }
    InfoParam_Bind(InfoParam_TestRun, SimCore.TestRun);
    if (SimCore_ParseFileIdent(SimCore.TestRun, "TestRun", 6, 6, nullptr) != 0)
        return -1;

    if (SimCore_Vehicle_Start() < 0)
        return -1;
    if (reloadMode != 0 && simCore_StagedLogFlag(SCLog_VhclReload))
        Log("VhclReload: Vehicle%s %sreloaded\n", SimCore.nTrailer > 0 ? " & Trailer" : "",
            SimCore.VhclLoad ? "" : "not ");

    if (SimCore_Param_Update_Get() < 0)
        failed = true;
    InfoTraceReads(SimCore.SimParam);
    InfoTraceReads(SimCore.ECUParam);
    simCore_DataModules_FollowSimParam();
    if (SimCore_PrepareStoring_1st() < 0)
        failed = true;
    AppStartInfo.DrvAdaption = (unsigned char)simCore_App()->IsAdaptionTestRun(SimCore.TestRun);

    if (AppStartInfo.ModelCheckMode != 0)
        readModelCheckParams(failed);
    // Taking wins if both bits are set; no snapshot is read then.
    if (AppStartInfo.Snapshot & SCSnapshot_Take) {
        SimCore_PrepareSnapshot(iGetStrOpt(SimCore.SimParam, "Snapshot.FName", "Snapshot.info"));
        // The old file goes now, so a run that fails before writing its snapshot cannot be
        // mistaken for one that succeeded.
        remove(SimCore.SnapshotFName);
    } else if (AppStartInfo.Snapshot & SCSnapshot_Use) {
        SimCore_PrepareSnapshot(snapshotToUse.c_str());
        snapshotToUse.clear();
        if (iRead2(nullptr, SimCore.Snapshot, SimCore.SnapshotFName, "Snapshot") != 0)
            failed = true;
        InfoTraceReads(SimCore.Snapshot);
    }
    LogDefineErrClasses_info(SimCore.TestRun);
    // Reached only when test run and vehicle were read; after an earlier return the hand-over
    // sends no description.
    testRunInfoDue = true;
    return failed || scope.failed() ? -1 : 0;
}

void simCore_TestRun_StartHandOver(void)
{
    simCore_LoopSettings_Apply();
    if (testRunInfoDue)
        SimCore_Anim_SendTestRunInfo(0);
    testRunInfoDue = false;
    // TestRunStarted is cleared by simCore_TestRun_Begin; if it is still unset here the start did
    // not succeed, and the run goes through End to its clean-up.
    if (!SimCore.TestRunStarted) {
        SimCore_State_Set(SCState_End);
    } else {
        int next = simCore_NextState();
        // Moves on only if nobody asked for something else meanwhile: a stop that requested End
        // during the start work must survive.
        if (next == SCState_Start || next == SCState_StartWait) {
            // The wait is for animation clients: without a connected client there is none to wait for.
            SimCore.AnimWaitUntil = SimCore.TimeWC + (ZafsClientsUp() > 0 ? SimCore.AnimWait : 0.0);
            // A changed AnimWait holds for one start. At TimeWC 100 with a wait of 5 s and a
            // connected client, StartWaitAnim lasts until 105; without a client the limit is 100
            // and has passed already.
            SimCore.AnimWait = SimCore.AnimWaitDefault;
            SimCore_State_Set(SCState_StartWaitAnim);
        }
    }
    SimCore_ZafSend_SimState();
}

int SimCore_Vehicle_Start(void)
{
    // With no reload the vehicle and trailer trees, their bindings and nTrailer all stay as the
    // last start left them.
    if (!SimCore.VhclLoad)
        return 0;
    const tSimCoreAppHooks &app = *simCore_App();
    renew(SimCore.VehicleInf);
    renew(SimCore.TrailerInf);
    renew(SimCore.Trailer2Inf);
    app.VehicleRead(0, nullptr, SimCore.nTrailer); // nothing read yet

    // A reconfiguration may name its own vehicle, which takes precedence over the one in the test
    // run.
    const char *name = SimCore.Reconfig && !emptyText(SimCore.ReconfigVhcl)
                           ? SimCore.ReconfigVhcl
                           : iGetStrOpt(SimCore.TestRun, "Vehicle", nullptr);
    std::string vname = orEmpty(name);
    if (!vname.empty()) {
        std::string path = simCore_DataPath("Vehicle", vname.c_str());
        if (iRead2(nullptr, SimCore.VehicleInf, path.c_str(), "Vehicle") != 0)
            return -1;
        // The optional extension file is read into the same tree after the vehicle file; a missing
        // one is no error, an unreadable one fails the start.
        std::string ext = path + "_ext";
        if (PathIsFile(ext.c_str()) &&
            iRead2Extensions(nullptr, SimCore.VehicleInf, ext.c_str(), "Vehicle Extensions") != 0)
            return -1;
        InfoTraceReads(SimCore.VehicleInf);
    } else {
        if (simCore.TestRunRead)
            LogErrF(EC_Init, "No vehicle selected");
        app.VehicleDummyParams(SimCore.VehicleInf);
    }
    InfoParam_Bind(InfoParam_Vehicle, SimCore.VehicleInf);
    int source = app.VehicleSource(SimCore.VehicleInf);
    tInfos *extra = nullptr;
    if (source == 2 || source == 3) {
        extra = app.VehicleExtraData(SimCore.VehicleInf);
        // The reader is still called, without data, before the failure is returned.
        if (extra == nullptr) {
            app.VehicleRead(source, nullptr, SimCore.nTrailer);
            return -1;
        }
        InfoParam_Bind(InfoParam_VehicleExtraData, extra);
        // Leaves the clean-up of the extra data to InfoParam; it is not deleted here.
        InfoParam_MarkForDeletion(InfoParam_VehicleExtraData);
    }

    int nTrailer = 0;
    // Trailers are read for source 1 only, and the second only if the first could be read, so
    // nTrailer is 2 only with both trees filled. A trailer that fails to read leaves the count
    // lower but does not make this function fail.
    if (source == 1) {
        const char *t1 = iGetStrOpt(SimCore.TestRun, "Trailer", nullptr);
        if (!emptyText(t1) &&
            iRead2(nullptr, SimCore.TrailerInf, simCore_DataPath("Trailer", t1).c_str(), "Trailer") == 0) {
            nTrailer = 1;
            InfoTraceReads(SimCore.TrailerInf);
            const char *t2 = iGetStrOpt(SimCore.TestRun, "Trailer2", nullptr);
            if (!emptyText(t2) &&
                iRead2(nullptr, SimCore.Trailer2Inf, simCore_DataPath("Trailer", t2).c_str(), "Trailer2") == 0) {
                nTrailer = 2;
                InfoTraceReads(SimCore.Trailer2Inf);
            }
        }
    }
    // Updated only now: the VehicleRead calls above still pass the count of the previous vehicle.
    SimCore.nTrailer = nTrailer;
    app.VehicleRead(source, extra, nTrailer);
    InfoParam_Bind(InfoParam_Trailer, SimCore.TrailerInf);
    InfoParam_Bind(InfoParam_Trailer2, SimCore.Trailer2Inf);
    return 0;
}

void SimCore_TestRun_Start_UpdateQuants(void)
{
    if (!_SkipQuantAliases) {
        // Announces the dictionary before the aliases exist; the call at the end of the function
        // announces it again with them.
        DDictReady();
        // Time for connected clients to take the new dictionary before data flows; none, no wait.
        // Beside the main loop, the loop's own polls serve them meanwhile.
        if (ZafsClientsUp() > 0)
            SysUSleep(500000);
        // When the start runs inside the main loop, nobody else polls during this time, so it is
        // done here.
        if (!simCore_StartOnThread())
            ZafsPoll(SimCore.ZafTime);
        char **lines = SimCore.SimParam != nullptr ? iGetTxtOpt(SimCore.SimParam, "QuantAliases") : nullptr;
        for (char **l = lines; l != nullptr && *l != nullptr; l++) {
            if ((*l)[0] == '#')
                continue;
            char alias[256], source[256];
            // The widths leave room for the terminating zero in the 256-byte buffers. A line with
            // fewer than two words is skipped without a message; words after the second are
            // ignored.
            if (sscanf(*l, "%255s%255s", alias, source) != 2)
                continue;
            // An existing name is left alone, so an alias can neither hide a real quantity nor be
            // added twice when a later start goes through the list again.
            if (DDictGetEntry(alias) != nullptr)
                continue;
            tDDictEntry *src = DDictGetEntry(source);
            if (src == nullptr) {
                LogWarnF(EC_Init, "QuantAlias '%s': Original quantity '%s' does not exist", alias, source);
                continue;
            }
            // Relies on the order of the DDType values: everything after DDType_UChar is refused.
            if (src->Type > DDType_UChar) {
                LogErrF(EC_Init, "QuantAlias '%s': Type of '%s' is unsupported", alias, source);
                continue;
            }
            DDefMeaning(*DDictGetMeaning(src)
                            ? ("another name of " + std::string(source) + ": " + DDictGetMeaning(src)).c_str()
                            : ("another name of " + std::string(source)).c_str());
            // The alias gets the source's own Var and DVAPlace, so both names refer to the same
            // variable and nothing has to be copied in each cycle. Of the flags only the
            // attributes and DOUBLE4 are taken over.
            tDDictEntry *e =
                DDictAddEntry(nullptr, alias, src->Unit, src->Type, src->Var, src->DVAPlace,
                              src->Flags & (DDICT_ATTRIB_MASK | DDICT_FLAG_DOUBLE4), src->nStates, src->FirstState);
            if (e == nullptr)
                LogErrF(EC_Init, "QuantAlias '%s': DDefXXX() failed, reason unknown", alias);
        }
        // One free releases the list with its lines; it is null-proof if there was no QuantAliases
        // entry.
        free(lines);
    }
    DDictReady();
    SimCore_Anim_SendCmd(SCAnimCmd_GeoComplete, 0);
}

int SimCore_TestRun_Start_StaticCond_Calc(void)
{
    return 0;
}

int SimCore_TestRun_Start_End(void)
{
    return simCore_TestRun_Start_End(0);
}

int SimCore_TestRun_Start_Failed(void)
{
    return simCore_TestRun_Start_End(1);
}

int simCore_TestRun_Start_End(int startFailed)
{
    // Done for failed starts as well, so the dictionary is complete and being sent again whatever
    // the outcome.
    simCore_AddPseudoQuantities();
    DDictReady();
    DDictEnableSending();
    reportUnresolvedValues();
    if (startFailed) {
        iReportUnreadKeysAll();
        return 0; // no result file for a run that will not run: its messages would hide the cause
    }
    // After the storing's reads (the output quantities of the test run): the last of the start.
    const int storing = SimCore_PrepareStoring_2nd();
    iReportUnreadKeysAll();
    if (storing < 0)
        return -1;
    // Storing begins here only in the from-start mode without deferred time statistics; the
    // deferred case is saved by SimCore_TestRun_End.
    if (SimCore.StoreMode == DStoreMode_FromStart && !simCore.TimeStatDeferred && simCore_DStore_BeginRun() < 0)
        return -1;
    simCore_DataModules_TestRunBegin();
    simCore.MemFree = (unsigned)SysGetMemFree();
    unsigned used = (unsigned)SysGetMemUsed();
    // MemUsedTRNo keeps the number of the last start at which the used memory changed; it stays
    // put while the figure is stable from run to run.
    if (used != simCore.MemUsed)
        simCore.MemUsedTRNo = SimCore.StartNo;
    simCore.MemUsed = used;
    if (!SimCore.SingleRun)
        simCore_StoreNamedValueSums();
    return 0;
}

int SimCore_TestRun_Start_Finalize(void)
{
    ZafsSetInfo(nullptr, nullptr, "Running");
    SimCore.TimeGlobalStart = TimeGlobal;
    // A reconfiguration continues the running simulation: Time goes on and the Zaf side is not
    // restarted. In a normal start Time returns to 0 before LogPoll is given it.
    if (SimCore.Reconfig) {
        LogPoll(SimCore.Time);
    } else {
        SimCore.Time = 0.0;
        if (!simCore.NoZafRestart)
            ZafsRestart();
        LogPoll(SimCore.Time);
    }
    LogTimeStamp();
    LogSpecialH(LogKind_Info, 0, "SIMULATE", "%s\n", orEmpty(SimCore.TestRunName));
    SimCore_Anim_SendCmd(SCAnimCmd_SimStarted, 0);
    return 0;
}

int SimCore_TestRun_End(void)
{
    if (PT_Cruise_TestRun_End_Func != nullptr)
        PT_Cruise_TestRun_End_Func();
    int nUnref = 0;
    char **unref = InfoGetUnreferencedValues(&nUnref);
    if (nUnref > 0) {
        LogWarnF(EC_Init, "One or more named values were never referenced");
        for (int i = 0; i < nUnref; i++)
            Log("Unreferenced named value '%s'\n", unref[i]);
    }
    InfoFreeTxt(unref);

    // Uses the file name prepared by SimCore_TestRun_Start and has to come before the Snapshot
    // flags are cleared below.
    if (AppStartInfo.Snapshot & SCSnapshot_Take) {
        time_t start = (time_t)SimCore.TestRunStartTime1970;
        InfoSetStrF(SimCore.Snapshot, "TestRun.StartTime1970", "%ld  %s", (long)start,
                    localTime("%Y-%m-%d %H:%M:%S", start).c_str());
        InfoSetInt(SimCore.Snapshot, "TestRun.StartNo", (int)SimCore.StartNo);
        bool ok = iWrite(SimCore.Snapshot, SimCore.SnapshotFName) == 0;
        if (!ok)
            LogErrF(EC_Init, "Can't write snapshot file '%s'", orEmpty(SimCore.SnapshotFName));
        Log("Snapshot %s, file '%s'\n", ok ? "created" : "failed", orEmpty(SimCore.SnapshotFName));
        endRecord.snapshot = true;
        endRecord.snapshotOk = ok;
    }
    // Model check and snapshot apply to one run; the next start must ask for them again.
    AppStartInfo.ModelCheckMode = 0;
    AppStartInfo.Snapshot = 0;

    // Names are written as single words, "My Run 1" as "My_Run_1", and a null name becomes an
    // empty field, so the line keeps its number of tab-separated columns.
    auto blanksToUnderscore = [](const char *s) {
        std::string t = orEmpty(s);
        for (char &c : t)
            if (c == ' ')
                c = '_';
        return t;
    };
    // Only the errors of this run: 10 at its start and 12 now give 2.
    int runErrors = LogGetErrorCount() - SimCore.StartNError;
    SimCore_SystemLog("SIM\t%ld\t%s\t%s\t%s\t%d\t%g\t%g", (long)SimCore.TestRunStartTime1970,
                      blanksToUnderscore(SimCore.ProjectName).c_str(), blanksToUnderscore(SimCore.UserName).c_str(),
                      blanksToUnderscore(SimCore.TestRunName).c_str(), runErrors, SimCore.Time,
                      SimCore_VehicleDistance());
    if (SimCore.StoreMode == DStoreMode_FromStart && simCore.TimeStatDeferred && SimCore.TestRunStarted)
        simCore_DStore_SaveDeferred();
    endRecord.releaseDVA = simCore.ReleaseDVAAtEnd != 0;

    // Counted again, because saving the deferred results may have logged errors; the run then ends
    // as SIM_ABORT even if the system-log line above still shows 0.
    runErrors = LogGetErrorCount() - SimCore.StartNError;
    LogSpecialH(LogKind_Info, 0, runErrors == 0 ? "SIM_END" : "SIM_ABORT", "%s\t%gs\t%gm", orEmpty(SimCore.TestRunName),
                SimCore.Time, SimCore_VehicleDistance());
    if (SimCore.SingleRun && SimCore.NotFirstInit && runErrors != 0)
        SimCore_SingleRun_Failed("Testrun '%s' ended with %d error(s)", orEmpty(SimCore.TestRunName), runErrors);
    if (simCore.DumpDict != nullptr && DDictDumpDict(simCore.DumpDict, AppStartInfo.TestRun) != 0) {
        // Copied at once, since the logging that follows may change errno.
        const std::string why = strerror(errno);
        LogErrF(EC_General, "Option '-dump-dict': can't write the quantities to '%s': %s", simCore.DumpDict,
                why.c_str());
        if (SimCore.SingleRun)
            SimCore_SingleRun_Failed("Option '-dump-dict': can't write '%s': %s", simCore.DumpDict, why.c_str());
    }

    DStoreReleaseClaim(SimCore.DStore); // a name claimed for results that never began

    // The second limit, 204800 bytes, is 200 kB, so the warning names 200 kB at most. It is
    // checked only if the first test did not already report an error.
    if (SysGetStackFree() < 2048)
        LogErrF(EC_General, "Possible Stack-Overflow detected! Simulation results might be distorted.");
    else if (long free2 = SysGetStackFree2(); free2 <= 204800)
        LogWarnF(EC_General, "Stack-Usage very high: only %d kB left. Stack-Overflow possible.", (int)(free2 / 1024));
    return 0;
}

void simCore_TestRun_EndBegin(void)
{
    SimCore.EndCycleNo = (int)SimCore.CycleNo;
    // Drops whatever an earlier end left behind, so the hand-over sends only what this end work
    // records.
    endRecord = EndRecord{};
}

void simCore_TestRun_EndHandOver(void)
{
    if (endRecord.snapshot)
        SimCore_ZafSend_Snapshot(endRecord.snapshotOk ? 1 : 0);
    if (endRecord.releaseDVA)
        DVA_WriteRequest("*", 1, 0, 0, 1, 0);
    // Cleared before the stop messages, which go out for every run whether or not there was
    // anything in the record.
    endRecord = EndRecord{};
    SimCore_ZafSend_SimStop();
    SimCore_Anim_SendCmd(SCAnimCmd_SimStopped, 0);
    SimCore_TCPU_LogStats();
}

// ---- synchronisation hold ------------------------------------------------------------------------

void SimCore_SyncVDS_Restart(void)
{
    bool dbg = simCore.LogFlags[SCLog_SyncVDS] != 0;
    // SyncTarget has two meanings: a simulation time in SyncState 1, a wall-clock time in
    // SyncState 2. A target not yet passed gives state 1; one already passed starts the wait at
    // once, for example Time 12, target 5, TimeWC 100 and a timeout of 3 s hold until 103. A
    // negative target turns the hold off.
    if (SimCore.SyncTarget >= SimCore.Time) {
        SimCore.SyncState = 1;
        if (dbg)
            Log("SyncVDS: Restart, Time=%g, TargetTime=%g, Timeout=%g, State=%c\n", SimCore.Time, SimCore.SyncTarget,
                SimCore.SyncTimeout, 'R');
    } else if (SimCore.SyncTarget >= 0.0) {
        SimCore.SyncState = 2;
        SimCore.SyncTarget = SimCore.TimeWC + SimCore.SyncTimeout;
        if (dbg)
            Log("SyncVDS: Restart, TimeWC=%g, TargetTimeWC=%g, Timeout=%g, State=%c\n", SimCore.TimeWC,
                SimCore.SyncTarget, SimCore.SyncTimeout, 'W');
    } else {
        SimCore.SyncState = 0;
        SimCore.SyncTimeout = 0.0;
        SimCore.SyncTarget = -1.0;
        if (dbg)
            Log("SyncVDS: Restart, turned off\n");
    }
}

int SimCore_SyncVDS_Eval(void)
{
    // Only asks and changes nothing, so it can be called at will; the state is moved on by
    // SimCore_SyncVDS_Eval2.
    return SimCore.SyncState == 2 && SimCore.SyncTarget > SimCore.TimeWC ? 1 : 0;
}

int SimCore_SyncVDS_Eval2(void)
{
    bool dbg = simCore.LogFlags[SCLog_SyncVDS] != 0;
    // The target cycle itself still runs, as Time must exceed the target. From then on SyncTarget
    // holds the wall-clock end of the wait, and this call returns 1 even with a timeout of 0.
    if (SimCore.SyncState == 1 && SimCore.Time > SimCore.SyncTarget) {
        SimCore.SyncState = 2;
        SimCore.SyncTarget = SimCore.TimeWC + SimCore.SyncTimeout;
        if (dbg)
            Log("SyncVDS: target time reached, wait until timeout\n");
        return 1;
    }
    if (SimCore.SyncState == 2) {
        // The hold ends as soon as TimeWC reaches the target: with 103 it still holds at 102.9 and
        // lets go at 103.
        if (SimCore.SyncTarget > SimCore.TimeWC)
            return 1;
        SimCore.SyncState = 0;
        if (dbg)
            Log("SyncVDS: timeout reached\n");
    }
    return 0;
}

int SimCore_InSyncWithVDS(void)
{
    // Outside Simulate the answer is always 1, even while a wait is running.
    return SimCore.State == SCState_Simulate && SimCore_SyncVDS_Eval() ? 0 : 1;
}

} // extern "C"
