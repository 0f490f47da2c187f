// SimCoreParam.cpp — the simulation and ECU parameter files: host-specific file names, re-reading
// when a file changed on disk, the core's keys with their limits, debug categories, writing back
// what modules changed, the in-memory test run of the first initialisation and the loop pacing.
#include "SimCorePriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "Zaf.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Brings the two parameter files into the SimCore and simCore records. An update chooses the file
// names, reads again what changed on disk, checks the file identifications and reads the core's
// keys. Settings the main loop uses pass through the staged copy, which simCore_LoopSettings_Apply
// puts in force, either at the end of the update or at a later hand-over. Writing goes the
// opposite way for files marked dirty and records the new modification time, so that the next
// update does not take the core's own write for a change.
int _SkipQuantOverrides = 0;
// The same three values stand in LoopSettings and in setOfficeCycleTimer; a changed default has to
// be changed in all three places.
tCycleTimer CycleTimer = {0.01, -0.05, 0.2};

namespace {

// Set once the dictionary overrides were read, so later updates skip them until
// simCore_Param_Reset clears it.
bool overridesApplied = false;

// The keys the main loop reads every cycle (see the ownership table in SimCore.h). The parameters
// are read into this copy; on the main loop it comes into force at once, from the start work at
// the hand-over.
struct LoopSettings {
    double StartTimeLimit = 240.0;
    int TSInterval = 19;
    double GetIdleTimeLimit = 200.0;
    double GetIdleExtend = 0.0;
    unsigned char GetIdleSkip = 0;
    double TAccel = 999.0;
    double TAccelIdle = 0.1;
    unsigned char LogFlags[SCLog_Count] = {};
    tCycleTimer Timer = {0.01, -0.05, 0.2};
    // True while zafDebug holds a text that simCore_LoopSettings_Apply still has to pass on.
    bool zafDebugSet = false;
    std::string zafDebug;
};
LoopSettings staged;

// Lets the same functions handle both files. The pointers lead to the fields of SimCore, so
// writing through them changes the record even though the struct itself is passed as const.
struct ParamFile {
    const char *kind;     // "SimParameters", "ECUParameters"
    const char *fnameKey; // key of the vehicle parameters naming the file
    char **fname;
    tInfos **handle;
    int64_t *modTime;
    unsigned char *dirty;
    unsigned char *changed;
    int fileId; // parameter-file id the handle is bound to
};

ParamFile simParamFile()
{
    return ParamFile{"SimParameters",          "SimParamFName",          &SimCore.SimParamFName,
                     &SimCore.SimParam,        &SimCore.SimParamModTime, &SimCore.SimParamDirty,
                     &SimCore.SimParamChanged, InfoParam_SimParameters};
}

ParamFile ecuParamFile()
{
    return ParamFile{"ECUParameters",          "ECUParamFName",          &SimCore.ECUParamFName,
                     &SimCore.ECUParam,        &SimCore.ECUParamModTime, &SimCore.ECUParamDirty,
                     &SimCore.ECUParamChanged, InfoParam_ECUParameters};
}

std::string configDir()
{
    return PathJoin(3, SimCore.AppDir, SimCore.DataDir, "Config");
}

// The file named by the vehicle, else the (host-specific) configuration file.
void chooseFileName(const ParamFile &f)
{
    // A file named by the vehicle is taken from the configuration directory as it is; the
    // host-specific variant is tried only for the default name.
    const char *named = SimCore.VehicleInf != nullptr ? iGetStrOpt(SimCore.VehicleInf, f.fnameKey, nullptr) : nullptr;
    std::string path = named != nullptr && *named != '\0' ? std::string(PathJoin(2, configDir().c_str(), named))
                                                          : std::string(SimCore_GetConfigPath(f.kind));
    simCore_SetStr(f.fname, path.c_str());
}

// Reads the file again when its modification time differs from the one last read; true when read.
bool rereadIfChanged(const ParamFile &f)
{
    const char *path = *f.fname != nullptr ? *f.fname : "";
    // Without a name the stored time is forgotten, so a file named later counts as changed. The
    // old handle and its values stay.
    if (*path == '\0') {
        *f.modTime = 0;
        return false;
    }
    long mtime = PathModTime(path);
    // A time of 0 means none could be had for the file; the values read earlier then stay in use.
    if (mtime == 0 || mtime == *f.modTime)
        return false;
    // Reading into a new handle makes keys that were removed from the file disappear instead of
    // keeping their old values.
    tInfos *fresh = InfoNew();
    if (*f.handle != nullptr)
        InfoDelete(*f.handle);
    *f.handle = fresh;
    // The binding must not name the deleted handle while the update goes on: the user's hook
    // reads its parameters through it.
    InfoParam_Bind(f.fileId, fresh);
    if (iRead2(nullptr, fresh, path, f.kind) < 0)
        return false; // the time stays old: the next update tries again
    *f.modTime = mtime;
    *f.changed = 1;
    return true;
}

// A simulation parameter kept within its limits (not a number: the default); a value from the
// file that had to be changed is named in a warning.
double clampedParam(tInfos *p, const char *key, double def, double lo, double hi)
{
    double v = iGetDblOpt(p, key, def);
    // The test for not a number must come first, because comparisons with it are false and it
    // would pass through both max and min. For "SimParam.DeltaT" a value of 5 becomes 1.0. As a
    // NaN also differs from the default, it is warned about as well.
    double c = std::isnan(v) ? def : std::min(std::max(v, lo), hi);
    if (c != v && iEntryHasValue(p, key))
        LogWarnF(EC_Init, "Value of '%s' is out of range: %g, taken as %g, file '%s'", key, v, c, iGetFilename(p));
    return c;
}

// Compares whole words between blanks or tabs, and "*" as a word matches any name. In " Car\tTire"
// the first pass takes positions 1 to 3 as "Car" and the second takes "Tire" from position 5 to
// the end.
bool hasWord(const char *list, const char *word)
{
    std::string all = list != nullptr ? list : "";
    size_t pos = 0;
    while (pos < all.size()) {
        size_t start = all.find_first_not_of(" \t", pos);
        if (start == std::string::npos)
            break;
        size_t end = all.find_first_of(" \t", start);
        std::string w = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (w == "*" || w == word)
            return true;
        pos = end == std::string::npos ? all.size() : end;
    }
    return false;
}

// The debug categories of "SimCore.Log" (and "FMU.Debug").
void setLogFlags(unsigned char flags[SCLog_Count], const char *value)
{
    // Indexed by the SCLog_ constants, so the order must follow that enum: SCLog_AnmWait is 5 and
    // words[5] is "AnmWait". A new category needs its word here too, or strstr gets a null
    // pointer.
    static const char *const words[SCLog_Count] = {"SCState", "DataPools", "VhclReload", "SyncVDS",
                                                   "Anim",    "AnmWait",   "Raystels",   "InfoParam"};
    const char *v = value != nullptr ? value : "";
    bool all = v[0] == '*';
    // A word counts wherever it occurs in the text, so the separators do not matter; "*" counts
    // only as the first character.
    for (int i = 0; i < SCLog_Count; i++)
        flags[i] = all || strstr(v, words[i]) != nullptr;
    // Takes effect at once, even when the flags themselves go into the staged copy.
    InfoParam_Trace = flags[SCLog_InfoParam];
    // An "FMU.Debug" entry that already exists keeps its value.
    if ((all || strstr(v, "FMU") != nullptr) && SimCore.SimParam != nullptr &&
        !iEntryExists(SimCore.SimParam, "FMU.Debug"))
        InfoSetInt(SimCore.SimParam, "FMU.Debug", 1);
}

void setOfficeCycleTimer(tCycleTimer &timer)
{
    // Starts from the defaults so that a key removed from the file does not leave the former
    // threshold behind.
    timer = tCycleTimer{0.01, -0.05, 0.2};
    const char *v = SimCore.SimParam != nullptr ? iGetStrOpt(SimCore.SimParam, "OfficeCycleTimer", "") : "";
    if (strcmp(v, "hires") == 0)
        timer.SleepThreshold = 0.002;
    else if (strcmp(v, "ultra") == 0)
        timer.SleepThreshold = 0.00001;
    else if (*v != '\0' && strcmp(v, "default") != 0)
        LogWarnF(EC_Init, "Invalid OfficeCycleTimer value '%s', using default", v);
}

// The core's keys, in the order their table gives; the loop settings into the staged copy.
int readCoreKeys(tInfos *p)
{
    int rc = 0;
    LoopSettings &l = staged;
    l.StartTimeLimit = iGetDblOpt(p, "SimStart.TimeLimit", 240.0);
    int verbose = iGetIntOpt(p, "Log.Verbose", AppStartInfo.Verbose);
    // The test run's value wins over the simulation parameter, which wins over the value from the
    // program start.
    SimCore.LogVerbose = SimCore.TestRun != nullptr ? iGetIntOpt(SimCore.TestRun, "Log.Verbose", verbose) : verbose;

    l.TSInterval = iGetIntOpt(p, "TSInterval", 19);
    // A bad interval falls back to 19, but the -1 makes the whole update report a failure.
    if (l.TSInterval <= 0) {
        LogErrF(EC_Init, "TSInterval: Interval must be > 0");
        l.TSInterval = 19;
        rc = -1;
    }
    // Comes after the check, so this bench mode gets 1 whatever the file says.
    if (simCore.BenchMode == 2)
        l.TSInterval = 1;

    // Goes straight into SimCore, not into the staged copy. The lower limit also keeps the
    // division by DeltaT further down away from zero.
    SimCore.DeltaT = clampedParam(p, "SimParam.DeltaT", 0.001, 1e-8, 1.0);
    l.GetIdleTimeLimit = iGetDblOpt(p, "GetIdle.TimeLimit", 200.0);
    l.GetIdleExtend = 0.0;
    l.GetIdleSkip = iGetIntOpt(p, "GetIdle.Skip", 1) != 0 || simCore.BenchMode != 0;
    simCore.ReleaseDVAAtEnd =
        iGetIntOpt(p, "SimEnd.DVA_ReleaseAll", 0) != 0 || iGetIntOpt(p, "TestRunEnd.DVA_ReleaseAll", 0) != 0;
    simCore.EndTimeLimit = iGetDblOpt(p, "SimEnd.TimeLimit", 60.0);
    // Without the key the value already in the staged copy is kept, 999.0 at first.
    l.TAccel = clampedParam(p, "SimParam.TAccel", l.TAccel, 0.001, 1000.0);
    // Must follow TAccel, which is its upper limit. With TAccel 0.05 the default 0.1 becomes 0.05,
    // without a warning because the file gave no value. Since TAccel is at least 0.001, the range
    // cannot turn round.
    l.TAccelIdle = clampedParam(p, "SimParam.TAccelIdle", 0.1, 0.001, l.TAccel);
    // A ZAFDEBUG environment variable takes precedence: the parameter is then neither read nor
    // passed on.
    l.zafDebugSet = getenv("ZAFDEBUG") == nullptr;
    if (l.zafDebugSet)
        l.zafDebug = iGetStrOpt(p, "Zaf.Debug", "0");
    setLogFlags(l.LogFlags, iGetStrOpt(p, "SimCore.Log", ""));
    // Has to follow setLogFlags, which fills the flag used here as the default;
    // "Vehicle.Reload.Debug" can switch the category on or off on its own.
    l.LogFlags[SCLog_VhclReload] = iGetIntOpt(p, "Vehicle.Reload.Debug", l.LogFlags[SCLog_VhclReload]) != 0;
    if (SimCore.LogVerbose != 0) {
        tInfos *list[] = {p, SimCore.TestRun, nullptr};
        double dtScreen = iGetDblOptV(list, "Log.dtScreen", 2000.0 * SimCore.DeltaT);
        // Turns seconds into cycles, rounded to the nearest: 0.5 s at a DeltaT of 0.001 gives 500.
        // Without "Log.dtScreen" the result is 2000 cycles whatever DeltaT is.
        simCore.LogScreenCycles = (int)(dtScreen / SimCore.DeltaT + 0.5);
    }
    simCore.NoZafRestart = iGetIntOpt(p, "Develop.NoZafsRestart", 0) != 0;
    simCore.AnimGeoMsgCompat = (unsigned char)iGetIntOpt(p, "Anim.GeoMsgCompat", 1);
    simCore.AnimTireMsgCompat = (unsigned char)iGetIntOpt(p, "Anim.TireMsgCompat", 1);
    simCore.AnimClass = (unsigned char)iGetIntOpt(p, "Anim.Class", 0);
    simCore.AnimType = (unsigned char)iGetIntOpt(p, "Anim.Type", 0);
    SimCore.SensorsTimeout = iGetDblOpt(p, "Sensors.Timeout_s", 2.0);
    return rc;
}

// Road files are searched in every data pool's "<DataDir>/Road", an extra "Road.DataDir" second.
void setRoadDirectories(const char *extra)
{
    std::vector<std::string> dirs;
    char **pools = InfoGetDataPools();
    for (int i = 0; pools != nullptr && pools[i] != nullptr; i++)
        dirs.emplace_back(PathJoin(3, pools[i], SimCore.DataDir, "Road"));
    // With two pools A and B the order is A's road directory, the extra one, then B's. Without
    // pools the extra one stands alone.
    if (extra != nullptr && *extra != '\0')
        dirs.insert(dirs.begin() + (dirs.empty() ? 0 : 1), extra);
    // The pointers are collected only after dirs is complete, because an insertion can move the
    // strings and invalidate them. They are valid just for the duration of the hook call.
    std::vector<const char *> list;
    for (const std::string &d : dirs)
        list.push_back(d.c_str());
    list.push_back(nullptr);
    simCore_App()->RoadDataDirs(list.data());
}

} // namespace

extern "C" {

// With ConfigExt "lab" the name "SimParameters" gives "SimParameters.lab" if that file exists,
// else the plain name. The result lies in a static string that the next call overwrites, so
// chooseFileName copies it.
char *SimCore_GetConfigPath(const char *name)
{
    static std::string path;
    std::string base = std::string(PathJoin(2, configDir().c_str(), name));
    path = base;
    if (SimCore.ConfigExt != nullptr && *SimCore.ConfigExt != '\0') {
        std::string host = base + "." + SimCore.ConfigExt;
        if (PathIsFile(host.c_str()))
            path = host;
    }
    return path.data();
}

void simCore_SetLogFlags(const char *value)
{
    setLogFlags(simCore.LogFlags, value);
    // The staged copy follows, or the next simCore_LoopSettings_Apply would bring the former flags
    // back.
    memcpy(staged.LogFlags, simCore.LogFlags, sizeof staged.LogFlags);
}

void simCore_Param_Reset(void)
{
    overridesApplied = false;
}

void simCore_Set_OfficeCycleTimer(void)
{
    setOfficeCycleTimer(CycleTimer);
    // Kept equal for the same reason as the flags: Apply copies the staged timer over CycleTimer.
    staged.Timer = CycleTimer;
}

// Makes a following Apply neutral for settings that the update does not read, such as the timer
// when no file changed.
void simCore_LoopSettings_Stage(void)
{
    LoopSettings &l = staged;
    l.StartTimeLimit = SimCore.StartTimeLimit;
    l.TSInterval = SimCore.TSInterval;
    l.GetIdleTimeLimit = SimCore.GetIdleTimeLimit;
    l.GetIdleExtend = SimCore.GetIdleExtend;
    l.GetIdleSkip = SimCore.GetIdleSkip;
    l.TAccel = SimCore.TAccel;
    l.TAccelIdle = SimCore.TAccelIdle;
    memcpy(l.LogFlags, simCore.LogFlags, sizeof l.LogFlags);
    l.Timer = CycleTimer;
    l.zafDebugSet = false;
    l.zafDebug.clear();
}

void simCore_LoopSettings_Apply(void)
{
    const LoopSettings &l = staged;
    SimCore.StartTimeLimit = l.StartTimeLimit;
    SimCore.TSInterval = l.TSInterval;
    SimCore.GetIdleTimeLimit = l.GetIdleTimeLimit;
    SimCore.GetIdleExtend = l.GetIdleExtend;
    SimCore.GetIdleSkip = l.GetIdleSkip;
    SimCore.TAccel = l.TAccel;
    SimCore.TAccelIdle = l.TAccelIdle;
    memcpy(simCore.LogFlags, l.LogFlags, sizeof simCore.LogFlags);
    CycleTimer = l.Timer;
    if (l.zafDebugSet)
        ZafSetDebugStr(l.zafDebug.c_str());
    // The debug text is passed on once per reading; a second Apply without a new reading leaves
    // Zaf alone.
    staged.zafDebugSet = false;
}

int simCore_StagedLogFlag(int flag)
{
    return flag >= 0 && flag < SCLog_Count ? staged.LogFlags[flag] : 0;
}

// Returns 0, -1 when a file identification, a key or a reading was wrong, or -2 when the user's
// hook failed, which replaces an earlier -1. Even then the update runs to its end, so usable
// settings are in place.
int SimCore_Param_Update_Get(void)
{
    // Beside the main loop the settings the loop reads wait in the staged copy for the hand-over.
    bool inForceAtOnce = !simCore_StartOnThread();
    if (inForceAtOnce)
        simCore_LoopSettings_Stage();
    ParamFile files[] = {simParamFile(), ecuParamFile()};
    bool changed = false;
    for (const ParamFile &f : files) {
        chooseFileName(f);
        // The call stands before the ||, since otherwise a change in the first file would keep the
        // second from being read.
        changed = rereadIfChanged(f) || changed;
    }

    int rc = 0;
    LogErrorScope reads;
    tInfos *empty = InfoNew();
    tInfos *p = SimCore.SimParam;
    if (SimCore_ParseFileIdent(SimCore.SimParam, "SimParameters", 2, 3, nullptr) != 0) {
        p = empty; // keys of an unknown file format are not trusted: defaults
        rc = -1;
    }
    if (SimCore_ParseFileIdent(SimCore.ECUParam, "ECUParameters", 2, 3, nullptr) != 0)
        rc = -1;

    if (readCoreKeys(p) != 0)
        rc = -1;
    setRoadDirectories(iGetStrOpt(p, "Road.DataDir", ""));

    // Fills in a test run only on the very first start and only when none was named.
    if (!SimCore.NotFirstInit && SimCore.StartNo == 1 &&
        (SimCore.TestRunFName == nullptr || *SimCore.TestRunFName == '\0')) {
        const char *first = iGetStrOpt(p, "FirstInit.TestRun", "");
        if (first != nullptr && *first != '\0') {
            simCore_SetStr(&SimCore.TestRunName, first);
            simCore_SetStr(&SimCore.TestRunFName, first);
        }
    }
    if (SimCore.FirstStart && !_SkipQuantOverrides && !overridesApplied) {
        char **lines = iGetTxtOpt(p, "DataDict.Override");
        DDictOverrides_Read(lines);
        free(lines);
        overridesApplied = true;
    }
    // Not earlier, because p may be this handle and the texts fetched from it are used up to here.
    InfoDelete(empty);

    if (reads.noted() != 0) {
        LogErrF(EC_Init, "Get simulation parameters");
        rc = -1;
    }
    if (changed) {
        // Only the staged timer is set; CycleTimer follows with the Apply below or at the
        // hand-over.
        setOfficeCycleTimer(staged.Timer);
        if (simCore_App()->UserParamGet() < 0)
            rc = -2;
    }
    // Binds on each update, also when no file was read and rereadIfChanged made no binding.
    InfoParam_Bind(InfoParam_SimParameters, SimCore.SimParam);
    InfoParam_Bind(InfoParam_ECUParameters, SimCore.ECUParam);
    // When the start work runs on its thread, the settings stay staged and the main loop goes on
    // with its old ones.
    if (inForceAtOnce)
        simCore_LoopSettings_Apply();
    return rc;
}

// A failed write is only warned about: the file stays dirty, so a later call tries again, and the
// result is 0 either way.
int SimCore_Param_Write(void)
{
    const struct {
        ParamFile f;
        const char *failMsg, *savedMsg;
        bool userHook;
    } files[] = {
        {simParamFile(), "Can't write Sim-Parameters '%s'", "SimParameters saved\n", true},
        {ecuParamFile(), "Can't write ECU-Parameters '%s'", "ECUParameters saved\n", false},
    };
    for (const auto &w : files) {
        const char *path = *w.f.fname;
        // A file without a recorded modification time is not written, even when it is marked
        // dirty.
        if (!*w.f.dirty || *w.f.modTime <= 0 || path == nullptr || *path == '\0')
            continue;
        // Runs before the write, so keys the hook adds to the parameters reach the file.
        if (w.userHook)
            simCore_App()->UserParamAdd();
        if (iWrite(*w.f.handle, path) != 0) {
            LogWarnF(EC_Init, w.failMsg, path);
            continue;
        }
        Log("%s", w.savedMsg);
        *w.f.dirty = 0;
        *w.f.modTime = PathModTime(path); // its own write is no reason to read it again
    }
    return 0;
}

// Sets its keys in the existing handle without clearing others. They describe one manoeuvre with
// manual longitudinal control on a straight of 1000, starting at position 10. TestRunRead is
// cleared even when there is no handle.
void TestRun_Param_DummySet(void)
{
    simCore.TestRunRead = 0;
    tInfos *t = SimCore.TestRun;
    if (t == nullptr)
        return;
    InfoSetStr(t, "FileIdent", "Velmotra-TestRun 6");
    InfoSetStr(t, "~SimCore.DummyTestRun", "1");
    InfoSetInt(t, "DrivMan.nDMan", 1);
    InfoSetInt(t, "DrivMan.0.TimeLimit", 1);
    InfoSetStr(t, "DrivMan.0.LongDyn", "Manual");
    InfoSetStr(t, "DrivMan.0.LatDyn", "Sinus 0.0 time 100.0 0.0 0.5 abs 0 0");
    InfoSetStr(t, "DrivMan.VhclOperator.Kind", "KVTOperator 1");
    InfoSetInt(t, "Road.VhclStartPos", 10);
    InfoSetStr(t, "Driver.ParamIdent", "KVTDriver 5");
    // The texts are a variable argument list that ends at the null pointer, so a further road line
    // must go before it.
    InfoSetTxtV(t, "Road.Definition", "FileIdent KVT-ROAD 4.5", "Origin    0 0 0 0",
                "Default 10 10 1 1 0 0 0 1 1 0 0 0 0 0 0", "Straight 1000 - - - - 0 0 0 - - - - - - - - - - - {}",
                nullptr);
}

int SimCore_LogScreenCycles(void)
{
    return simCore.LogScreenCycles;
}

int SimCore_AddQuantsSelected(const char *name)
{
    if (SimCore.SimParam == nullptr || name == nullptr)
        return 0;
    // The parameter is read afresh on each call, and a "*" in it selects any name.
    return hasWord(iGetStrOpt(SimCore.SimParam, "DataDict.AddQuants", ""), name) ? 1 : 0;
}

} // extern "C"
