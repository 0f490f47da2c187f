// SimCoreTestRun.cpp — the core's share of every test-run start and end: reading the test run,
// refreshing the simulation parameters, deciding whether the vehicle must be read again, reading
// vehicle and trailers, model checks and snapshots, quantity aliases and pseudo quantities, and at
// the end the snapshot, the system-log and session-log lines of the run; plus the synchronisation
// hold that lets a simulation wait at a target time.
#include "SimCorePriv.h"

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

int _SkipQuantAliases = 0;
void (*PT_Cruise_TestRun_End_Func)(void) = nullptr;

namespace {

std::string snapshotToUse;
double pseudoTarget = 0.0;   // every pseudo quantity points here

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
EndRecord endRecord;

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

bool emptyText(const char *s)
{
    return s == nullptr || *s == '\0';
}

std::string localTime(const char *format, time_t t)
{
    char buf[64];
    GetLocalDateStr(buf, sizeof buf, format, &t);
    return buf;
}

std::string dataPath(const char *sub, const char *name)
{
    return PathJoin(4, orEmpty(SimCore.AppDir), SimCore.DataDir, sub, orEmpty(name));
}

void renew(tInfos *&h)
{
    if (h != nullptr)
        InfoDelete(h);
    h = InfoNew();
}

// The test run below the data directory (searched through the data pools), else the name itself.
int getTestRunInf(tInfos *handle, std::string *pathOut, int loud)
{
    std::string rel = PathJoin(3, SimCore.DataDir, "TestRun", orEmpty(SimCore.TestRunFName));
    std::string path;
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
    if (pathOut != nullptr)
        *pathOut = path;
    if (loud)
        return iRead2(nullptr, handle, path.c_str(), "TestRun") == 0 ? 0 : -1;
    return InfoRead(nullptr, handle, path.c_str()) == 0 ? 0 : -1;
}

// ---- reload checksums ---------------------------------------------------------------------------

// Groups of the key values of a test run, by the parameter-file id named before the colon.
enum { KvVehicleParts, KvTrailerParts, KvVehicleFile, KvTrailerFile, KvTires, KvVehicleLoad, KvTrailerLoad,
       KvCount };
enum { SumVehicleLoad = KvCount, SumTrailerLoad, SumCount };

struct Sums {
    unsigned v[SumCount] = {};
};

unsigned crcText(unsigned sum, const char *text)
{
    return VQ_ChkSum2(text, strlen(text), sum);
}

int kvGroup(const std::string &spec)
{
    size_t colon = spec.find(':');
    if (colon == std::string::npos)
        return -1;
    int id = InfoParam_Str2FileId(spec.substr(0, colon).c_str());
    std::string key = spec.substr(colon + 1);
    if (id >= InfoParam_Vehicle && id <= InfoParam_VehicleControl && id != InfoParam_VehicleExtraData &&
        id != InfoParam_UserDriver)
        return KvVehicleParts;
    if (id >= InfoParam_Trailer && id <= InfoParam_Tr2TireMR)
        return KvTrailerParts;
    if (id != InfoParam_TestRun)
        return -1;
    if (key == "Vehicle")
        return KvVehicleFile;
    if (key == "Trailer")
        return KvTrailerFile;
    if (key.rfind("Tire.", 0) == 0)
        return KvTires;
    if (key.rfind("VehicleLoad.", 0) == 0)
        return KvVehicleLoad;
    if (key.rfind("TrailerLoad.", 0) == 0)
        return KvTrailerLoad;
    return -1;
}

unsigned loadSum(tInfos *tr, const char *prefix)
{
    unsigned sum = 0;
    static const char *const fields[] = {"mass", "pos", "I", "mounted"};
    for (int i = 0; i < 4; i++) {
        for (const char *f : fields) {
            char key[64];
            snprintf(key, sizeof key, "%s.%d.%s", prefix, i, f);
            const char *v = tr != nullptr ? iGetStrOpt(tr, key, nullptr) : nullptr;
            if (v != nullptr)
                sum = crcText(sum, v);
        }
    }
    return sum;
}

Sums computeSums(tInfos *tr)
{
    Sums s;
    for (int i = 0, n = InfoGetKeyValueCount(); i < n; i++) {
        const char *spec = nullptr, *value = nullptr;
        char **lines = nullptr;
        if (InfoGetKeyValueInfo2(i, &spec, &value, &lines) != 0 || spec == nullptr) {
            free(lines);
            continue;
        }
        int g = kvGroup(spec);
        if (g >= 0) {
            unsigned &sum = s.v[g];
            sum = crcText(crcText(sum, spec), " = ");
            if (value != nullptr)
                sum = crcText(sum, value);
            for (char **l = lines; l != nullptr && *l != nullptr; l++) {
                if (l != lines)
                    sum = crcText(sum, "|");
                sum = crcText(sum, *l);
            }
        }
        free(lines);
    }
    s.v[SumVehicleLoad] = loadSum(tr, "VehicleLoad");
    s.v[SumTrailerLoad] = loadSum(tr, "TrailerLoad");
    return s;
}

// The named values used by the vehicle's (first) and the trailers' (second) parameter sets.
void namedValueSums(unsigned out[2])
{
    out[0] = out[1] = 0;
    std::vector<tInfos *> seen;
    for (int id = InfoParam_Vehicle; id < InfoParam_nFileIds; id++) {
        if (id == InfoParam_VehicleExtraData || id == InfoParam_UserDriver || id == InfoParam_VhclOperator)
            continue;
        tInfos *h = InfoParam_GetInf(id);
        if (h == nullptr)
            continue;
        bool dup = false;
        for (tInfos *s : seen)
            dup = dup || s == h;
        if (dup)
            continue;
        seen.push_back(h);
        char **names = InfoListValueNames(h);
        for (char **n = names; n != nullptr && *n != nullptr; n++) {
            const char *value = InfoGetValue(*n);
            unsigned &sum = out[id <= InfoParam_VhclOperator ? 0 : 1];
            sum = crcText(crcText(crcText(sum, *n), " = "), orEmpty(value));
        }
        InfoFreeTxt(names);
    }
}

bool reloadDebug()
{
    return simCore_StagedLogFlag(SCLog_VhclReload) != 0;
}

bool reloadBecause(const char *line)
{
    if (reloadDebug())
        Log("%s", line);
    return true;
}

bool readQuiet(tInfos *h, const std::string &path, const char *name)
{
    return PathIsFile(path.c_str()) && InfoRead(nullptr, h, path.c_str()) == 0 && name != nullptr;
}

// The "Auto" checks; true when the vehicle must be read again.
bool autoReload(tInfos *tr, tInfos *vhcl, const Sums &now, const Sums &before, const unsigned named[2])
{
    auto changed = [&](int g) { return now.v[g] != before.v[g]; };
    // Set as key value in the test run: a change of the key value decides; else the other check.
    auto decide = [&](int group, bool otherwise, const char *kvLine, const char *line) {
        if (now.v[group] != 0)
            return changed(group) && reloadBecause(kvLine);
        return otherwise && reloadBecause(line);
    };
    if (decide(KvVehicleFile, InfoParam_CheckModFName(InfoParam_Vehicle, InfoGetFilename(vhcl)),
               "VhclReload: Vehicle FName as keyvalue in testrun modified\n", "VhclReload: Vehicle FName modified\n"))
        return true;
    if (changed(KvVehicleParts) || named[0] != (unsigned)simCore.ChkSumNamedValues[0])
        return reloadBecause("VhclReload: Keyvalues/Namedvalues of vehicle or parts\n");
    if (now.v[KvTires] != 0) {
        if (changed(KvTires))
            return reloadBecause("VhclReload: Tire FName as keyvalue in testrun modified\n");
    } else {
        for (int i = 0; i < 8; i++) {
            char key[32];
            snprintf(key, sizeof key, "Tire.%d", i);
            const char *name = iGetStrOpt(tr, key, iGetStrOpt(vhcl, key, nullptr));
            if (name == nullptr)
                continue;
            tInfos *tire = InfoNew();
            bool ok = readQuiet(tire, dataPath("Tire", name), name);
            bool differs = ok && InfoParam_CheckModFName(InfoParam_TireFL + i, InfoGetFilename(tire));
            InfoDelete(tire);
            if (!ok)
                return true;
            if (differs)
                return reloadBecause("VhclReload: Tire FName modified\n");
        }
    }
    if (decide(KvVehicleLoad, changed(SumVehicleLoad), "VhclReload: Vehicle load as keyvalue in testrun modified\n",
               "VhclReload: Vehicle load modified\n"))
        return true;
    auto filesChanged = [](int from, int to) {
        for (int id = from; id <= to; id++) {
            if (id == InfoParam_UserDriver)
                continue;
            char line[160];
            if (InfoParam_CheckModTime(id)) {
                snprintf(line, sizeof line, "VhclReload: FName modified (%d, %s)\n", id, InfoParam_FileId2Str(id));
                return reloadBecause(line);
            }
            if (InfoParam_CheckParamsChanged(id)) {
                snprintf(line, sizeof line, "VhclReload: Params changed by model (%d, %s)\n", id,
                         InfoParam_FileId2Str(id));
                return reloadBecause(line);
            }
        }
        return false;
    };
    if (filesChanged(InfoParam_Vehicle, InfoParam_VehicleControl))
        return true;

    const char *trailer = iGetStrOpt(tr, "Trailer", nullptr);
    tInfos *tinf = InfoNew();
    bool trailerOk = emptyText(trailer) || readQuiet(tinf, dataPath("Trailer", trailer), trailer);
    bool trailerFNameChanged = !emptyText(trailer) && trailerOk &&
                               InfoParam_CheckModFName(InfoParam_Trailer, InfoGetFilename(tinf));
    InfoDelete(tinf);
    if (!trailerOk)
        return true;
    if (decide(KvTrailerFile, trailerFNameChanged, "VhclReload: Trailer FName as keyvalue in testrun modified\n",
               "VhclReload: Trailer FName modified\n"))
        return true;
    if (emptyText(trailer))
        return false;
    if (changed(KvTrailerParts) || named[1] != (unsigned)simCore.ChkSumNamedValues[1])
        return reloadBecause("VhclReload: Keyvalues/Namedvalues of trailer or parts\n");
    if (decide(KvTrailerLoad, changed(SumTrailerLoad), "VhclReload: Trailer load as keyvalue in testrun modified\n",
               "VhclReload: Trailer load modified\n"))
        return true;
    if (filesChanged(InfoParam_Trailer, InfoParam_TrTireMR))
        return true;
    return !emptyText(iGetStrOpt(tr, "Trailer2", nullptr));
}

Sums previousSums()
{
    Sums s;
    for (int i = 0; i < SumCount; i++)
        s.v[i] = (unsigned)simCore.ReloadChkSum[i];
    return s;
}

void storeSums(const Sums &s)
{
    for (int i = 0; i < SumCount; i++) {
        simCore.ReloadChkSum[SumCount + i] = s.v[i] != (unsigned)simCore.ReloadChkSum[i];
        simCore.ReloadChkSum[i] = (int)s.v[i];
    }
}

// Whether the vehicle parameters must be read again at this start; *mode: 0 always, 1 skip, 2 auto.
bool decideReload(int *mode)
{
    *mode = 0;
    if (SimCore.SingleRun)
        return true;
    if (emptyText(SimCore.TestRunFName))
        return true;
    tInfos *tr = InfoNew();
    bool reload = true;
    tInfos *vhcl = nullptr;
    tInfos *sp = nullptr;
    do {
        std::string path;
        if (getTestRunInf(tr, &path, 0) != 0 ||
            SimCore_ParseFileIdent(tr, "TestRun", 6, 6, nullptr) != 0)
            break;
        Sums now = computeSums(tr);
        Sums before = previousSums();
        storeSums(now);
        if (SimCore.StartNo <= 1)
            break;
        const char *vname = iGetStrOpt(tr, "Vehicle", nullptr);
        if (emptyText(vname))
            break;
        vhcl = InfoNew();
        std::string vpath = dataPath("Vehicle", vname);
        if (!readQuiet(vhcl, vpath, vname))
            break;
        std::string ext = vpath + "_ext";
        if (PathIsFile(ext.c_str()))
            InfoRead(nullptr, vhcl, ext.c_str());
        if (simCore_App()->VehicleSource(vhcl) != 1)
            break;
        const char *spName = iGetStrOpt(vhcl, "SimParamFName", nullptr);
        std::string spPath = !emptyText(spName) ? dataPath("Config", spName) : SimCore_GetConfigPath("SimParameters");
        sp = InfoNew();
        if (PathIsFile(spPath.c_str()) && InfoRead(nullptr, sp, spPath.c_str()) != 0)
            break;
        std::string how = iGetStrOpt(sp, "Vehicle.Reload", "Always");
        if (how == "Skip") {
            *mode = 1;
            reload = SimCore.StartNo <= 2;
        } else if (how == "Auto") {
            *mode = 2;
            unsigned named[2];
            namedValueSums(named);
            reload = autoReload(tr, vhcl, now, before, named);
        }
    } while (false);
    if (vhcl != nullptr)
        InfoDelete(vhcl);
    if (sp != nullptr)
        InfoDelete(sp);
    InfoDelete(tr);
    return reload;
}

// ---- pseudo quantities ---------------------------------------------------------------------------

// Words of a pseudo-quantity line: blank or tab separated, "{...}" may hold blanks.
std::vector<std::string> pseudoWords(const char *line)
{
    std::vector<std::string> words;
    const char *p = line;
    while (*p != '\0' && *p != '\n') {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0' || *p == '\n')
            break;
        std::string w;
        if (*p == '{') {
            p++;
            while (*p != '\0' && *p != '}' && *p != '\n')
                w += *p++;
            if (*p == '}')
                p++;
        } else {
            while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\n')
                w += *p++;
        }
        words.push_back(w);
    }
    return words;
}

void addPseudoQuantities()
{
    const char *file = getenv("VQ_QUANTLIST");
    if (emptyText(file))
        return;
    Log("Adding pseudo quantities from %s\n", file);
    FILE *fp = fopen(file, "r");
    if (fp == nullptr) {
        LogWarnF(EC_Init, "%s: %s\n", file, strerror(errno));
        return;
    }
    char line[257];
    int lineNo = 0;
    while (fgets(line, sizeof line, fp) != nullptr) {
        lineNo++;
        const char *p = line;
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p != '{')
            continue;
        std::vector<std::string> w = pseudoWords(p + 1);
        if (w.size() < 6 || w[0].size() > 2047) {
            Log("%s: Syntax error in line %d\n", file, lineNo);
            continue;
        }
        const std::string &name = w[0], &unit = w[1], &type = w[2], &flags = w[4];
        if (DDictGetEntry(name.c_str()) != nullptr)
            continue;
        static const char *const typeNames[DDType_Count] = {"double", "float", "llong", "ullong", "long",  "ulong",
                                                             "int",    "uint",  "short", "ushort", "char", "uchar"};
        int t = DDType_Int;
        for (int k = 0; k < DDType_Count; k++)
            if (type == typeNames[k])
                t = k;
        int point = flags.find('W') != std::string::npos ? DVA_IO_In : DVA_None;
        tDDictEntry *e = DDictAddEntry(nullptr, name.c_str(), unit.c_str(), t, &pseudoTarget, point, 0, 0, 0);
        if (e == nullptr)
            continue;
        if (flags.find('M') != std::string::npos)
            DDefAttrib(e, DDICT_ATTR_TIME);
        if (t != DDType_Double && t != DDType_Float)
            DDefStates(e, atoi(w[3].c_str()), atoi(w[5].c_str()));
    }
    fclose(fp);
    Log("Data dictionary contains %d quantities\n", DDictGetCount());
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
    InfoClearUnresolved();
}

// Waits for the previous run's end work and result writer; bounded so a stuck one cannot block.
int waitForPreviousRun()
{
    auto busy = [] { return simCore_EndPending() || simCore_DStore_Active(); };
    double limit = simCore.EndTimeLimit > 0.0 ? simCore.EndTimeLimit : 60.0;
    double t0 = SysGetMonotonicTime();
    bool told = false;
    while (busy()) {
        double waited = SysGetMonotonicTime() - t0;
        if (waited > limit)
            break;
        if (!told && waited > 1.0) {
            Log("Waiting up to %g s for the end of the previous testrun (%s / %s)\n", limit,
                simCore_EndPending() ? "Postprocessing" : "-",
                simCore_DStore_Active() ? "Data storage" : "-");
            told = true;
        }
        SimCore.TimeWCStart = simCore_WallClock();   // the start's time limit counts from here
        SysUSleep(1000);
    }
    if (!busy())
        return 0;
    LogErrF(EC_General, "Couldn't start testrun, old threads won't finish (%s / %s)",
            simCore_EndPending() ? "Postprocessing" : "-", simCore_DStore_Active() ? "Data storage" : "-");
    return -1;
}

void readModelCheckParams(bool &failed)
{
    std::string fname = iGetStrOpt(SimCore.SimParam, "ModelCheck.FName", "ModelCheck");
    std::string path = PathJoin(4, orEmpty(SimCore.AppDir), SimCore.DataDir, "Misc", fname.c_str());
    if (PathIsFile(path.c_str()) && iRead2(nullptr, SimCore.ModelCheck, path.c_str(), "ModelCheck") != 0)
        failed = true;
    if (iGetIntOpt(SimCore.ModelCheck, "VehicleChar_AfterPre.DoIt", 0) != 0)
        AppStartInfo.ModelCheckMode |= 2;
    std::string dir = PathJoin(4, orEmpty(SimCore.AppDir), SimCore.OutputDir, orEmpty(SimCore.ProjectName),
                               iGetStrOpt(SimCore.ModelCheck, "OutputDir", "ModelCheck"));
    simCore_SetStr(&SimCore.ModelCheckDir, dir.c_str());
}

} // namespace

extern "C" {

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
    std::string path = PathJoin(4, orEmpty(SimCore.AppDir), SimCore.OutputDir, orEmpty(SimCore.ProjectName),
                                orEmpty(name));
    simCore_SetStr(&SimCore.SnapshotFName, path.c_str());
}

void simCore_TestRun_Begin(void)
{
    beginFailed = beginErrors = testRunInfoDue = false;
    if (AppStartInfo.ModelCheckMode != 0 && simCore_App()->VehicleUserDefined()) {
        LogErrF(EC_Init, "ModelCheck not supported for user-defined vehicles");
        beginFailed = true;
        return;
    }
    LogErrorScope scope;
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
    SimCore.StartNError = LogGetErrorCount();

    time_t start = (time_t)SimCore.TestRunStartTime1970;
    const char *name = !emptyText(SimCore.TestRunName) ? SimCore.TestRunName
                       : realStart                    ? "(unknown)"
                                                      : "(internal default used)";
    LogSpecialH(LogKind_Info, 0, realStart ? "SIM_START" : "FIRST_INIT", "%s\t%s %s", name,
                localTime("%Y-%m-%d", start).c_str(), localTime("%H:%M:%S", start).c_str());
    LogReset();
    if (scope.failed()) {
        beginFailed = true;
        return;
    }

    simCore_App()->LapReset();
    simCore_DataModules_TestRunClear();
    DDictDisableSending();
    SimCore.Time = 0.0;
    if (!simCore.NoZafRestart)
        ZafsRestart();
    if (SimCore.CycleNo != 0)
        SimCore.SimParamChanged = SimCore.ECUParamChanged = 0;

    SimCore_Wait_Reset();
    SimCore_Sensors_Reset();
    SimCore_Anim_SendCmd(3, 0);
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
    if (waitForPreviousRun() != 0)
        return -1;
    unsigned state = simCore_State();
    if (state != SCState_Start && state != SCState_StartWait) {
        LogWarnF(EC_General, "TestRun start aborted because of state (SimCore.State=%s)", SimCore_State_Str(state));
        return 0;
    }

    bool failed = beginErrors;
    if (SimCore_Param_Write() < 0)
        failed = true;

    int reloadMode = 0;
    SimCore.VhclLoad = decideReload(&reloadMode) ? 1 : 0;
    if (SimCore.VhclLoad) {
        InfoParam_PurgeBindings();
        SimCore_Anim_InvalidateMsgs_Vhcl();
    }

    renew(SimCore.ConfigExport);
    renew(SimCore.ModelCheck);
    renew(SimCore.Snapshot);
    renew(SimCore.TestRun);
    SimCore_Param_Update_Get();
    simCore_DataModules_FollowSimParam();
    if (realStart)
        simCore_App()->FMUTestRunStart();
    simCore_SessionCmds_Prepare();

    if (emptyText(SimCore.TestRunFName)) {
        if (realStart) {
            LogErrF(EC_Init, "No testrun file given");
            return -1;
        }
        TestRun_Param_DummySet();
    } else {
        if (getTestRunInf(SimCore.TestRun, nullptr, 1) != 0)
            return -1;
        simCore.TestRunRead = 1;
    }
    InfoParam_Bind(InfoParam_TestRun, SimCore.TestRun);
    if (SimCore_ParseFileIdent(SimCore.TestRun, "TestRun", 6, 6, nullptr) != 0)
        return -1;

    if (SimCore_Vehicle_Start() < 0)
        return -1;
    if (reloadMode != 0 && reloadDebug())
        Log("VhclReload: Vehicle%s %sreloaded\n", SimCore.nTrailer > 0 ? " & Trailer" : "",
            SimCore.VhclLoad ? "" : "not ");

    if (SimCore_Param_Update_Get() < 0)
        failed = true;
    simCore_DataModules_FollowSimParam();
    if (SimCore_PrepareStoring_1st() < 0)
        failed = true;
    AppStartInfo.DrvAdaption = (unsigned char)simCore_App()->IsAdaptionTestRun(SimCore.TestRun);

    if (AppStartInfo.ModelCheckMode != 0)
        readModelCheckParams(failed);
    if (AppStartInfo.Snapshot & 1) {
        SimCore_PrepareSnapshot(iGetStrOpt(SimCore.SimParam, "Snapshot.FName", "Snapshot.info"));
        remove(SimCore.SnapshotFName);
    } else if (AppStartInfo.Snapshot & 2) {
        SimCore_PrepareSnapshot(snapshotToUse.c_str());
        snapshotToUse.clear();
        if (iRead2(nullptr, SimCore.Snapshot, SimCore.SnapshotFName, "Snapshot") != 0)
            failed = true;
    }
    LogDefineErrClasses_info(SimCore.TestRun);
    testRunInfoDue = true;
    return failed || scope.failed() ? -1 : 0;
}

void simCore_TestRun_StartHandOver(void)
{
    simCore_LoopSettings_Apply();
    if (testRunInfoDue)
        SimCore_Anim_SendTestRunInfo(0);
    testRunInfoDue = false;
    if (!SimCore.TestRunStarted) {
        SimCore_State_Set(SCState_End);
    } else {
        int next = simCore_NextState();
        if (next == SCState_Start || next == SCState_StartWait) {
            // The wait is for animation clients: without a connected client there is none to wait for.
            SimCore.AnimWaitUntil = SimCore.TimeWC + (ZafsClientsUp() > 0 ? SimCore.AnimWait : 0.0);
            SimCore.AnimWait = SimCore.AnimWaitDefault;
            SimCore_State_Set(SCState_StartWaitAnim);
        }
    }
    SimCore_ZafSend_SimState();
}

int SimCore_Vehicle_Start(void)
{
    if (!SimCore.VhclLoad)
        return 0;
    const tSimCoreAppHooks &app = *simCore_App();
    renew(SimCore.VehicleInf);
    renew(SimCore.TrailerInf);
    renew(SimCore.Trailer2Inf);
    app.VehicleRead(0, nullptr, SimCore.nTrailer);   // nothing read yet

    const char *name = SimCore.Reconfig && !emptyText(SimCore.ReconfigVhcl)
                           ? SimCore.ReconfigVhcl
                           : iGetStrOpt(SimCore.TestRun, "Vehicle", nullptr);
    std::string vname = orEmpty(name);
    if (!vname.empty()) {
        std::string path = dataPath("Vehicle", vname.c_str());
        if (iRead2(nullptr, SimCore.VehicleInf, path.c_str(), "Vehicle") != 0)
            return -1;
        std::string ext = path + "_ext";
        if (PathIsFile(ext.c_str()) &&
            iRead2Extensions(nullptr, SimCore.VehicleInf, ext.c_str(), "Vehicle Extensions") != 0)
            return -1;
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
        if (extra == nullptr) {
            app.VehicleRead(source, nullptr, SimCore.nTrailer);
            return -1;
        }
        InfoParam_Bind(InfoParam_VehicleExtraData, extra);
        InfoParam_MarkForDeletion(InfoParam_VehicleExtraData);
    }

    int nTrailer = 0;
    if (source == 1) {
        const char *t1 = iGetStrOpt(SimCore.TestRun, "Trailer", nullptr);
        if (!emptyText(t1) && iRead2(nullptr, SimCore.TrailerInf, dataPath("Trailer", t1).c_str(), "Trailer") == 0) {
            nTrailer = 1;
            const char *t2 = iGetStrOpt(SimCore.TestRun, "Trailer2", nullptr);
            if (!emptyText(t2) &&
                iRead2(nullptr, SimCore.Trailer2Inf, dataPath("Trailer", t2).c_str(), "Trailer2") == 0)
                nTrailer = 2;
        }
    }
    SimCore.nTrailer = nTrailer;
    app.VehicleRead(source, extra, nTrailer);
    InfoParam_Bind(InfoParam_Trailer, SimCore.TrailerInf);
    InfoParam_Bind(InfoParam_Trailer2, SimCore.Trailer2Inf);
    return 0;
}

void SimCore_TestRun_Start_UpdateQuants(void)
{
    if (!_SkipQuantAliases) {
        DDictReady();
        // Time for connected clients to take the new dictionary before data flows; none, no wait.
        // Beside the main loop, the loop's own polls serve them meanwhile.
        if (ZafsClientsUp() > 0)
            SysUSleep(500000);
        if (!simCore_StartOnThread())
            ZafsPoll(SimCore.ZafTime);
        char **lines = SimCore.SimParam != nullptr ? iGetTxtOpt(SimCore.SimParam, "QuantAliases") : nullptr;
        for (char **l = lines; l != nullptr && *l != nullptr; l++) {
            if ((*l)[0] == '#')
                continue;
            char alias[256], source[256];
            if (sscanf(*l, "%255s%255s", alias, source) != 2)
                continue;
            if (DDictGetEntry(alias) != nullptr)
                continue;
            tDDictEntry *src = DDictGetEntry(source);
            if (src == nullptr) {
                LogWarnF(EC_Init, "QuantAlias '%s': Original quantity '%s' does not exist", alias, source);
                continue;
            }
            if (src->Type > DDType_UChar) {
                LogErrF(EC_Init, "QuantAlias '%s': Type of '%s' is unsupported", alias, source);
                continue;
            }
            tDDictEntry *e = DDictAddEntry(nullptr, alias, src->Unit, src->Type, src->Var, src->DVAPlace,
                                           src->Flags & (DDICT_ATTRIB_MASK | DDICT_FLAG_DOUBLE4), src->nStates,
                                           src->FirstState);
            if (e == nullptr)
                LogErrF(EC_Init, "QuantAlias '%s': DDefXXX() failed, reason unknown", alias);
        }
        free(lines);
    }
    DDictReady();
    SimCore_Anim_SendCmd(2, 0);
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
    addPseudoQuantities();
    DDictReady();
    DDictEnableSending();
    reportUnresolvedValues();
    if (startFailed)
        return 0;   // no result file for a run that will not run: its messages would hide the cause
    if (SimCore_PrepareStoring_2nd() < 0)
        return -1;
    if (SimCore.StoreMode == 2 && !simCore.TimeStatDeferred && simCore_DStore_BeginRun() < 0)
        return -1;
    simCore_DataModules_TestRunBegin();
    simCore.MemFree = (unsigned)SysGetMemFree();
    unsigned used = (unsigned)SysGetMemUsed();
    if (used != simCore.MemUsed)
        simCore.MemUsedTRNo = SimCore.StartNo;
    simCore.MemUsed = used;
    if (!SimCore.SingleRun) {
        unsigned named[2];
        namedValueSums(named);
        simCore.ChkSumNamedValues[0] = (int)named[0];
        simCore.ChkSumNamedValues[1] = (int)named[1];
    }
    return 0;
}

int SimCore_TestRun_Start_Finalize(void)
{
    ZafsSetInfo(nullptr, nullptr, "Running");
    SimCore.TimeGlobalStart = TimeGlobal;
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
    SimCore_Anim_SendCmd(1, 0);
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

    if (AppStartInfo.Snapshot & 1) {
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
    AppStartInfo.ModelCheckMode = 0;
    AppStartInfo.Snapshot = 0;

    auto blanksToUnderscore = [](const char *s) {
        std::string t = orEmpty(s);
        for (char &c : t)
            if (c == ' ')
                c = '_';
        return t;
    };
    int runErrors = LogGetErrorCount() - SimCore.StartNError;
    SimCore_SystemLog("SIM\t%ld\t%s\t%s\t%s\t%d\t%g\t%g", (long)SimCore.TestRunStartTime1970,
                      blanksToUnderscore(SimCore.ProjectName).c_str(), blanksToUnderscore(SimCore.UserName).c_str(),
                      blanksToUnderscore(SimCore.TestRunName).c_str(), runErrors, SimCore.Time, SimCore_VehicleDistance());
    if (SimCore.StoreMode == 2 && simCore.TimeStatDeferred && SimCore.TestRunStarted)
        simCore_DStore_SaveDeferred();
    endRecord.releaseDVA = simCore.ReleaseDVAAtEnd != 0;

    runErrors = LogGetErrorCount() - SimCore.StartNError;
    LogSpecialH(LogKind_Info, 0, runErrors == 0 ? "SIM_END" : "SIM_ABORT", "%s\t%gs\t%gm",
                orEmpty(SimCore.TestRunName), SimCore.Time, SimCore_VehicleDistance());
    if (SimCore.SingleRun && SimCore.NotFirstInit && runErrors != 0)
        SimCore_SingleRun_Failed("Testrun '%s' ended with %d error(s)", orEmpty(SimCore.TestRunName), runErrors);
    if (simCore.DumpDict != nullptr)
        DDictDumpDict(simCore.DumpDict, AppStartInfo.TestRun);

    if (SysGetStackFree() < 2048)
        LogErrF(EC_General, "Possible Stack-Overflow detected! Simulation results might be distorted.");
    else if (long free2 = SysGetStackFree2(); free2 <= 204800)
        LogWarnF(EC_General, "Stack-Usage very high: only %d kB left. Stack-Overflow possible.", (int)(free2 / 1024));
    return 0;
}

void simCore_TestRun_EndBegin(void)
{
    SimCore.EndCycleNo = (int)SimCore.CycleNo;
    endRecord = EndRecord{};
}

void simCore_TestRun_EndHandOver(void)
{
    if (endRecord.snapshot)
        SimCore_ZafSend_Snapshot(endRecord.snapshotOk ? 1 : 0);
    if (endRecord.releaseDVA)
        DVA_WriteRequest("*", 1, 0, 0, 1, 0);
    endRecord = EndRecord{};
    SimCore_ZafSend_SimStop();
    SimCore_Anim_SendCmd(0, 0);
    SimCore_TCPU_LogStats();
}

// ---- synchronisation hold ------------------------------------------------------------------------

void SimCore_SyncVDS_Restart(void)
{
    bool dbg = simCore.LogFlags[SCLog_SyncVDS] != 0;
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
    return SimCore.SyncState == 2 && SimCore.SyncTarget > SimCore.TimeWC ? 1 : 0;
}

int SimCore_SyncVDS_Eval2(void)
{
    bool dbg = simCore.LogFlags[SCLog_SyncVDS] != 0;
    if (SimCore.SyncState == 1 && SimCore.Time > SimCore.SyncTarget) {
        SimCore.SyncState = 2;
        SimCore.SyncTarget = SimCore.TimeWC + SimCore.SyncTimeout;
        if (dbg)
            Log("SyncVDS: target time reached, wait until timeout\n");
        return 1;
    }
    if (SimCore.SyncState == 2) {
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
    return SimCore.State == SCState_Simulate && SimCore_SyncVDS_Eval() ? 0 : 1;
}

} // extern "C"
