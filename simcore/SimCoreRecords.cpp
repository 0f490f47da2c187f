// SimCoreRecords.cpp — the core's global records (public, private, application and core
// identification) and their defaults, set once at start-up and freed at program end.
#include "SimCorePriv.h"

#include "PathUtils.h"
#include "VQMem.h"
#include "VqCompileStamp.h"

#include <cstdlib>
#include <cstring>

#ifndef VQ_COMPILE_USER
// Fallback when the build defines no such macro; the text goes into both SimCoreInfo and
// AppStartInfo.
#define VQ_COMPILE_USER "unknown"
#endif
#ifndef VQ_COMPILE_SYSTEM
#define VQ_COMPILE_SYSTEM "unknown"
#endif
#ifndef VQ_COMPILE_FLAGS
#define VQ_COMPILE_FLAGS ""
#endif

// Holds owned heap texts, vectors and info handles next to plain values. Owned members must be
// replaced through simCore_SetStr or an explicit free, since simCore_Records_Cleanup frees
// whatever they point to.
tSimCore SimCore;
tSimCorePriv simCore;

// Filled by position. Neighbouring members are texts, so a swapped pair compiles without
// complaint; the compile data stand here as time, user, system, flags.
const tSimCoreInfo SimCoreInfo = {
    60003,
    "6.0.3",
    "5",
    "6.0.1",   // Plendor
    "1.30",    // Zaf
    "1.15",    // Info
    "unknown", // ZUB
    "6.7.0",   // Driver
    "6.0.3",   // Road
    "5.0.2",   // Tire
    "linux64",
    VQ_COMPILE_TIME,
    VQ_COMPILE_USER,
    VQ_COMPILE_SYSTEM,
    VQ_COMPILE_FLAGS,
};

// Also by position, but with the compile data in the order user, system, time. Unlike SimCoreInfo
// it is not const and can be changed at run time.
tAppStartInfo AppStartInfo = {
    "Velmotra Application",
    "5",
    VQ_COMPILE_USER,
    VQ_COMPILE_SYSTEM,
    VQ_COMPILE_TIME,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
};

int VQnext = 0;
int VQnext2 = 0;

namespace {

// Turns null into an empty heap text, so the default fields can later be freed like any other.
char *dup(const char *text)
{
    return VQ_StrDup(text != nullptr ? text : "");
}

// Takes the pointer by reference to null the field itself; freeing it again is then harmless.
void freeStr(char *&text)
{
    free(text);
    text = nullptr;
}

// Relies on the closing null pointer to find the end, so a vector without one must not be passed.
void freeVec(char **&vec)
{
    if (vec != nullptr)
        for (char **p = vec; *p != nullptr; p++)
            free(*p);
    free(vec);
    vec = nullptr;
}

// With a null fileIdent the handle stays without a "FileIdent" entry.
tInfos *newHandle(const char *fileIdent)
{
    tInfos *h = InfoNew();
    if (h != nullptr && fileIdent != nullptr)
        InfoSetStr(h, "FileIdent", fileIdent);
    return h;
}

void deleteHandle(tInfos *&h)
{
    if (h != nullptr)
        InfoDelete(h);
    h = nullptr;
}

} // namespace

extern "C" {

void simCore_SetStr(char **field, const char *text)
{
    // Copied before the old value is freed, so text may point into *field itself, for example at
    // the part after a slash.
    char *copy = VQ_StrDup(text);
    free(*field);
    *field = copy;
}

// Overwrites both records without freeing them, so a repeated call needs simCore_Records_Cleanup
// first, or the old texts and handles leak.
void simCore_Records_Init(int argc, char **argv)
{
    SimCore = tSimCore{};
    simCore = tSimCorePriv{};

    SimCore.SimParam = newHandle("Velmotra-SimParameters 3");
    SimCore.ECUParam = newHandle("Velmotra-ECUParameters 3");
    SimCore.TestRun = newHandle(nullptr);
    SimCore.VehicleInf = newHandle(nullptr);
    SimCore.TrailerInf = newHandle(nullptr);
    SimCore.Trailer2Inf = newHandle(nullptr);
    SimCore.ConfigExport = newHandle(nullptr);
    SimCore.ModelCheck = newHandle(nullptr);
    SimCore.Snapshot = newHandle(nullptr);

    // Heap copies, not literals: simCore_SetStr and the cleanup pass these pointers to free().
    SimCore.DataDir = dup("Data");
    SimCore.InputDir = dup("SimInput");
    SimCore.OutputDir = dup("SimOutput");
    SimCore.AppDir = dup("");
    SimCore.SimParamFName = dup("");
    SimCore.ECUParamFName = dup("");
    SimCore.ModelCheckDir = dup("");
    SimCore.SnapshotFName = dup("");
    SimCore.UserName = dup("");
    SimCore.TestRunName = dup("");
    SimCore.TestRunFName = dup("");

    // Taken at start-up because SimCore_Initiate_Restart hands it on as the working directory of
    // the restarted program.
    simCore.StartDir = dup(PathAbsolute("."));
    simCore.argc = argc;
    // One zeroed slot more than arguments, as the end mark freeVec needs: argc 3 gives 4 slots,
    // and a negative argc still gives 1.
    simCore.argv = static_cast<char **>(VQ_Calloc((size_t)(argc > 0 ? argc : 0) + 1, sizeof(char *)));
    for (int i = 0; i < argc && argv != nullptr; i++)
        simCore.argv[i] = dup(argv[i]);
    simCore.TStop = -1.0;
    simCore.BenchMode = 0;
    simCore.EndTimeLimit = 60.0;

    SimCore.AnimWaitDefault = SimCore.AnimWait = 0.2;
    SimCore.SyncTarget = -1.0;
    SimCore.TAccel = 999.0;
    SimCore.TAccelIdle = 0.1;
    SimCore.TSInterval = 19;
    SimCore.StartTimeLimit = 240.0;
    SimCore.GetIdleTimeLimit = 200.0;
    SimCore.SensorsTimeout = 2.0;
    SimCore.FirstStart = 1;
    SimCore.SimLoadMode = 1;
    SimCore.State = SimCore.NextState = SCState_Init;
    SimCore.SensorInst = VQ_Calloc(1, 768);
    // Comes after the defaults, so they cannot overwrite what it sets.
    simCore_Param_Reset();
}

// Must run after SimCore_Handle_AppRestart, which needs RestartExe, RestartDir and RestartArgv:
// with RestartExe nulled it returns 0 and no restart happens.
void simCore_Records_Cleanup(void)
{
    // Addresses of the fields, so that freeStr can null them. A new owned text member has to be
    // added here or it leaks.
    char **texts[] = {
        &SimCore.InstallDir,    &SimCore.ProductDir,    &SimCore.HostName,      &SimCore.ConfigExt,
        &SimCore.HostDir,       &SimCore.AppDir,        &SimCore.DataDir,       &SimCore.InputDir,
        &SimCore.OutputDir,     &SimCore.LogDir,        &SimCore.SysLogFName,   &SimCore.LogFName,
        &SimCore.ECUParamFName, &SimCore.SimParamFName, &SimCore.ModelCheckDir, &SimCore.SnapshotFName,
        &SimCore.ProjectName,   &SimCore.UserName,      &SimCore.TestRunName,   &SimCore.TestRunFName,
        &SimCore.ResultFName,   &SimCore.ReconfigVhcl,  &SimCore.RestartDir,    &SimCore.RestartExe,
        &simCore.DumpPlugIFs,   &simCore.DumpDict,      &simCore.StartDir,      &simCore.ProjectDirAbs,
    };
    for (char **t : texts)
        freeStr(*t);
    tInfos **handles[] = {
        &SimCore.SimParam,    &SimCore.ECUParam,     &SimCore.TestRun,    &SimCore.VehicleInf, &SimCore.TrailerInf,
        &SimCore.Trailer2Inf, &SimCore.ConfigExport, &SimCore.ModelCheck, &SimCore.Snapshot,
    };
    for (tInfos **h : handles)
        deleteHandle(*h);
    freeVec(SimCore.RestartArgv);
    freeVec(simCore.argv);
    freeVec(simCore.Args);
    // Zeroed with the vectors, because loops elsewhere run up to argc over simCore.argv.
    simCore.argc = simCore.nArgs = 0;
    free(SimCore.SensorInst);
    SimCore.SensorInst = nullptr;
    SimCore_Option_Cleanup();
}

} // extern "C"
