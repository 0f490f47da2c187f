// SimCoreInit.cpp — the core's share of program start-up and shut-down: records and installation
// directories, the project directory with its output and log directories, the session and system
// logs, the simulation parameters and data pools, the finalisation after all modules declared
// their quantities, and the clean-up at the end.
#include "SimCorePriv.h"

#include "KindWord.h"

#include "DStore.h"
#include "DataDict.h"
#include "InfoParam.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "Zaf.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string localTime(const char *format, time_t t)
{
    char buf[64];
    GetLocalDateStr(buf, sizeof buf, format, &t);
    return buf;
}

// The directory below the project that holds the logs of this host: LogDir (or OutputDir)/HostDir.
std::string hostLogBase()
{
    const char *logDir = *orEmpty(SimCore.LogDir) != '\0' ? SimCore.LogDir : SimCore.OutputDir;
    return PathJoin(3, orEmpty(SimCore.AppDir), orEmpty(logDir), orEmpty(SimCore.HostDir));
}

std::string hostNameAsDir(const std::string &host)
{
    std::string d = host;
    for (char &c : d)
        if (c == '/')
            c = '_';
    return d;
}

// The first of ".", "..", "../..", "../../.." below whose data directory a "Config" lies.
int findProjectDir()
{
    static const char *const candidates[] = {".", "..", "../..", "../../.."};
    for (const char *c : candidates) {
        std::string config = PathJoin(3, c, SimCore.DataDir, "Config");
        if (!PathIsDir(config.c_str()))
            continue;
        if (strcmp(c, ".") != 0 && chdir(c) != 0) {
            LogErrF(EC_Init, "Failed to change to project directory '%s': %s", c, strerror(errno));
            return -1;
        }
        return 0;
    }
    LogErrF(EC_Init, "Can't find project directory");
    return -1;
}

// A session log of this program start alone: starts within one second would share the name, so
// the name is claimed by creating the file, and a name taken already gets "_001", "_002", ...
// behind the time, as result files do.
std::string ownLogName(const std::string &logDir, const std::string &base)
{
    std::string name;
    for (int k = 0; k < 1000; k++) {
        char seq[16] = "";
        if (k > 0)
            snprintf(seq, sizeof seq, "_%03d", k);
        name = PathJoin(2, logDir.c_str(), (base + seq + ".log").c_str());
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return name;
        }
        if (errno != EEXIST)
            break; // the log's own opening reports why
    }
    return name;
}

int initLogModule(const std::string &logDir)
{
    std::string sysLog = PathJoin(2, hostLogBase().c_str(), "log");
    size_t slash = sysLog.rfind('/');
    if (slash != std::string::npos)
        sysLog[slash] = '.';
    else
        sysLog += ".log";
    simCore_SetStr(&SimCore.SysLogFName, sysLog.c_str());

    time_t now = time(nullptr);
    std::string logName;
    if (!AppStartInfo.Screen) {
        if (!emptyText(AppStartInfo.LogFName)) {
            logName = PathNormalize(AppStartInfo.LogFName);
            for (char &c : logName)
                if (c == '/')
                    c = '_';
            logName = PathJoin(2, logDir.c_str(), logName.c_str());
        } else {
            logName = ownLogName(logDir, std::string(orEmpty(SimCore.HostDir)) + "_" + localTime("%Y%m%d", now) + "_" +
                                             localTime("%H%M%S", now));
        }
    }
    simCore_SetStr(&SimCore.LogFName, logName.c_str());

    SimCore_SystemLog("\n\nSYSTEM_START\t%s\t%s\t%s\t%s %s", "-", orEmpty(SimCore.HostDir), orEmpty(SimCore.HostName),
                      localTime("%Y-%m-%d", now).c_str(), localTime("%H:%M:%S", now).c_str());
    const tAppStartInfo &a = AppStartInfo;
    const tSimCoreInfo &i = SimCoreInfo;
    SimCore_SystemLog("\n\nSYSTEM_INFO\t%s #%s\t%s@%s %s\t(%s %s@%s %s)", a.App_Version, a.App_BuildVersion,
                      a.App_CompileUser, a.App_CompileSystem, a.App_CompileTime, i.Version, i.CompileUser,
                      i.CompileSystem, i.CompileTime);

    int rc = LogInit(logName.c_str());
    if (rc < 0) {
        LogErrF(EC_Init, "Init logging-module, file '%s'", logName.c_str());
        LogFlush();
        return -1;
    }
    if (rc == 1)
        Log("\n\n\n");
    LogFlush();
    simCore_SetSignalLogFile(logName.c_str());
    return 0;
}

// A project file of another kind or format would have its keys taken for the data pools'. A file
// without FileIdent is taken as it is.
bool projectIdentOk(tInfos *project)
{
    const char *ident = iGetStrOpt(project, "FileIdent", nullptr);
    if (ident == nullptr)
        return true;
    const simcore::IdentMatch m = simcore::matchIdent(ident, "Velmotra-Project", false);
    if (m.status == simcore::IdentMatch::Ok && m.version == 1)
        return true;
    iLogBadValue(project, "FileIdent", nullptr, "must be 'Velmotra-Project 1'");
    return false;
}

// False when the project file was refused; the pools are set all the same.
bool setDataPools()
{
    bool ok = true;
    std::vector<std::string> pools;
    pools.emplace_back(emptyText(SimCore.AppDir) ? "." : SimCore.AppDir);
    std::string projectFile = simCore_DataPath("Config", "Project");
    if (PathIsFile(projectFile.c_str())) {
        tInfos *project = InfoNew();
        if (iRead2(nullptr, project, projectFile.c_str(), "Project") == 0) {
            InfoTraceReads(project);
            ok = projectIdentOk(project);
            for (const char *key : {"DataPool.Shared", "DataPool.Shared2"}) {
                const char *v = iGetStrOpt(project, key, "");
                if (!emptyText(v))
                    pools.emplace_back(v);
            }
            iReportUnreadKeys(project); // read once, before any start
        }
        InfoDelete(project);
    }
    if (!emptyText(SimCore.ProductDir))
        pools.emplace_back(SimCore.ProductDir);
    std::vector<const char *> list;
    for (const std::string &p : pools)
        list.push_back(p.c_str());
    list.push_back(nullptr);
    InfoSetDataPools(list.data());
    return ok;
}

// Precision control of the x87 unit ("FPU.Precision"); elsewhere only the status line.
void setFpuPrecision()
{
    if (SimCore.SimParam == nullptr)
        return;
    char **keys = InfoListKeys(SimCore.SimParam, "FPU", 0);
    bool any = keys != nullptr && keys[0] != nullptr;
    InfoFreeTxt(keys);
    if (!any)
        return;
    unsigned short oldWord = 0;
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fnstcw %0" : "=m"(oldWord));
#endif
    unsigned short word = oldWord;
    const char *v = iGetStrOpt(SimCore.SimParam, "FPU.Precision", "");
    if (strcmp(v, "single") == 0)
        word = (unsigned short)((word & ~0x300u) | 0x000u);
    else if (strcmp(v, "double") == 0)
        word = (unsigned short)((word & ~0x300u) | 0x200u);
    else if (strcmp(v, "extended") == 0)
        word = (unsigned short)((word & ~0x300u) | 0x300u);
    else if (*v != '\0')
        LogErrF(EC_Init, "FPU.Precision: Invalid value '%s'", v);
#if defined(__x86_64__) || defined(__i386__)
    __asm__ volatile("fldcw %0" : : "m"(word));
#endif
    LogWarnF(EC_Init, "FPU status set to 0x%04x (was 0x%04x)", word, oldWord);
}

} // namespace

extern "C" {

int SimCore_Init_First(int argc, char **argv)
{
    simCore_Records_Init(argc, argv);
    simCore_State_Reset();
    simCore_Work_Reset();
    simCore_SingleRun_Reset();
    simCore_App()->InitFirst();

    const tAppStartInfo &a = AppStartInfo;
    LogSpecialH(LogKind_Info, 0, "APPLICATION", "%s #%s (%s)", a.App_Version, a.App_BuildVersion, SimCoreInfo.Version);
    LogSpecialH(LogKind_Info, 0, "COMPILED", "%s@%s %s", a.App_CompileUser, a.App_CompileSystem, a.App_CompileTime);

    SimCore_State_Set(SCState_Init);
    SimCore_State_Switch();
    SimCore.VhclClass = 0;

    SimCore.InstallDir = FindKVTHome();
    char *product = FindProductDir(SimCore.InstallDir, argc > 0 && argv != nullptr ? argv[0] : "", SimCoreInfo.Arch,
                                   SimCoreInfo.Version);
    SimCore.ProductDir = product != nullptr ? product : VQ_StrDup("");
    if (getenv("VQ_HOME") == nullptr && *SimCore.ProductDir != '\0')
        VQ_PutEnv("VQ_HOME", SimCore.ProductDir);
    SimCore.EtasMode = 0;
    return 0;
}

int SimCore_Init(void)
{
    int rc = 0;
    InfoParam_Init();
    if (!emptyText(AppStartInfo.TestRun))
        SimCore_SetMultiThreadMode(0);
    SimCore.LogVerbose = AppStartInfo.Verbose;
    SimCore.StartTime1970 = SimCore.TestRunStartTime1970 = SysGetTime1970();

    if (emptyText(SimCore.AppDir) && findProjectDir() != 0)
        rc = -1;

    std::string outDir = PathJoin(2, orEmpty(SimCore.AppDir), SimCore.OutputDir);
    if (PathCreate(outDir.c_str()) != 0) {
        LogErrF(EC_Init, "Can't create SimOutput directory '%s' (%d)", outDir.c_str(), errno);
        rc = -1;
    }

    char host[64] = "localhost";
    if (gethostname(host, sizeof host) != 0) {
        LogErrF(EC_Init, "Can't get hostname for this cpu");
        rc = -1;
    }
    host[sizeof host - 1] = '\0';
    if (host[0] == '\0') {
        Log("No hostname for this cpu\n");
        strcpy(host, "unknown");
    }

    if (emptyText(SimCore.ProductDir)) {
        LogErrF(EC_Init, "Can't find installation directory");
        Log("Velmotra %s-%s seems to be not installed\n", SimCoreInfo.Arch, SimCoreInfo.Version);
    }
    double clockError = SysCheckClock(50000);
    if (clockError > 0.01 || clockError < -0.01)
        LogErrF(EC_Init, "Realtime clock not accurate. Check BIOS settings");

    simCore_SetStr(&SimCore.HostName, host);
    if (emptyText(SimCore.ConfigExt))
        simCore_SetStr(&SimCore.ConfigExt, hostNameAsDir(host).c_str());
    if (emptyText(SimCore.HostDir))
        simCore_SetStr(&SimCore.HostDir, hostNameAsDir(host).c_str());
    if (emptyText(SimCore.ProjectName))
        simCore_SetStr(&SimCore.ProjectName, SimCore.HostDir);

    if (int r = DDictInit(); r != 0) {
        LogErrF(EC_General, "DataDict: Init failed, returns %d", r);
        rc = -1;
    }
    DDictClaimOwnership(); // the main loop's, except while a start or end works
    if (simCore_DStore_Init() != 0)
        rc = -1;
    Model_Init();

    std::string logDir = PathJoin(2, hostLogBase().c_str(), "Log");
    if (PathCreate(logDir.c_str()) != 0) {
        LogErrF(EC_Init, "Can't create logfile directory '%s'", logDir.c_str());
        rc = -1;
    }
    if (initLogModule(logDir) != 0)
        rc = -1;

    std::string dataDir = PathJoin(2, orEmpty(SimCore.AppDir), SimCore.DataDir);
    for (const char *sub : {"", "Config", "TestRun", "Vehicle"}) {
        std::string d = PathJoin(2, dataDir.c_str(), sub);
        if (!PathIsDir(d.c_str())) {
            struct stat st;
            if (stat(d.c_str(), &st) == 0)
                LogErrF(EC_Init, "'%s' is not a directory", d.c_str());
            else if (errno != ENOENT)
                LogErrF(EC_Init, "Can't access directory '%s': %s", d.c_str(), strerror(errno));
            else
                LogErrF(EC_Init, "Directory '%s' doesn't exist", d.c_str());
            rc = -1;
        }
    }
    char *cwd = getcwd(nullptr, 0);
    simCore_SetStr(&simCore.ProjectDirAbs, cwd != nullptr ? cwd : PathAbsolute("."));
    free(cwd);

    LogDefineWarnLimit(EC_CycleTime, 100, 5.0);
    SimCore_Param_Update_Get();
    if (!setDataPools())
        rc = -1;
    setFpuPrecision();
    simCore_Init_DataModules();
    return rc;
}

int SimCore_Init_Finalize(void)
{
    LogErrorScope scope;
    if (int r = DDictReady(); r < 0)
        LogErrF(EC_General, "DataDict: Ready failed, returns %d", r);
    else
        simCore.DictReady = 1;

    if (AppStartInfo.ShowDict) {
        time_t start = (time_t)SimCore.StartTime1970;
        LogSpecial(0, "SYSTEM_START", "%s\t%s\t%s\t%s", orEmpty(SimCore.HostDir), orEmpty(SimCore.HostName),
                   localTime("%Y-%m-%d", start).c_str(), localTime("%H:%M:%S", start).c_str());
        DDictInfoPrint();
        DDictPrint(stdout); // the user who asked looks at the terminal, not at the session log
        LogInit(nullptr);
        ZafsExit();
        exit(0);
    }

    LogExportErrClasses_info(SimCore.ConfigExport);
    std::string config = PathJoin(2, hostLogBase().c_str(), "config.info");
    if (SimCore.ConfigExport != nullptr && iWrite(SimCore.ConfigExport, config.c_str()) != 0) {
        LogErrF(EC_Init, "Failed to write config file '%s'", config.c_str());
        InfoDelete(SimCore.ConfigExport);
        SimCore.ConfigExport = nullptr;
        return -1;
    }
    if (SimCore.ConfigExport != nullptr)
        InfoDelete(SimCore.ConfigExport);
    SimCore.ConfigExport = nullptr;

    if (simCore.DumpPlugIFs != nullptr) // a file that could not be written is no success for the caller's script
        exit(simCore_App()->WritePlugIFs(simCore.DumpPlugIFs) == 0 ? 0 : 1);

    bool benchOrDump = simCore.BenchMode != 0 || simCore.DumpDict != nullptr;
    if (!benchOrDump) {
        const char *name = SimCore.VhclClass == 2   ? "PlugInterfaces-JQ"
                           : SimCore.VhclClass == 3 ? "PlugInterfaces-HX"
                                                    : "PlugInterfaces";
        std::string project = PathJoin(3, orEmpty(SimCore.AppDir), "Plugins", name);
        std::string installed = PathJoin(3, orEmpty(SimCore.ProductDir), "Plugins", name);
        const std::string &check = PathIsFile(project.c_str()) ? project : installed;
        if (simCore_App()->PlugIFsOutdated(check.c_str()))
            simCore_App()->WritePlugIFs(project.c_str());
    } else if (emptyText(AppStartInfo.TestRun)) {
        if (SimCore.VhclClass == 1 || SimCore.VhclClass == 3)
            simCore_SetStr(&AppStartInfo.TestRun, "Examples/VehicleDynamics/Braking/Braking");
        else if (SimCore.VhclClass == 2)
            simCore_SetStr(&AppStartInfo.TestRun, "ExamplesJQ/Straight/Brake");
        else
            LogErrF(EC_Init, "No benchmark testrun specified");
    }
    return scope.failed() ? -1 : 0;
}

int App_ShutDown(int final)
{
    if (final) {
        simCore_App()->UserShutDown(1);
        return 0;
    }
    for (int i = 0; i < 1000; i++) {
        if (simCore_App()->UserShutDown(0) == 1)
            break;
        SysUSleep(10);
    }
    return 0;
}

void GetTimeAndDist(double *time, double *dist)
{
    if (time != nullptr)
        *time = SimCore.Time;
    if (dist != nullptr)
        *dist = SimCore_VehicleDistance();
}

void SimCore_End(void)
{
    ZafsSetOption(ZafOpt_ExplicitData, 1, 0);
    simCore_DStore_Flush();
    simCore_DStore_SendEndsOfFiles();
    SimCore_ZafSend_DStoreState();
    SimCore_ZafSend_SimState();
    simCore_SetStr(&SimCore.ReconfigVhcl, nullptr);
    AppStartInfo.ModelCheckMode = 0;
    AppStartInfo.Snapshot = SCSnapshot_Off;
    AppStartInfo.StoreMode = DStoreMode_Off;
    AppStartInfo.DrvAdaption = 0;
    simCore_SetStr(&AppStartInfo.TestRun, nullptr);
    simCore_SetStr(&AppStartInfo.TestRunFName, nullptr);
    simCore_SetStr(&AppStartInfo.ResultFName, nullptr);
    simCore_SetStr(&AppStartInfo.LogFName, nullptr);
}

void SimCore_Cleanup(void)
{
    simCore_Sensors_Cleanup(); // its texts live in a block of the records
    simCore_Records_Cleanup();
    SimCore_DStore_Cleanup();
    SimCore_Anim_Cleanup();
    SimCore_Instr_Cleanup();
    DStoreUninit();
    DDictUninit();
    simCore_Cleanup_DataModules();
    Model_Cleanup();
    EnvUtils_Cleanup();
    SimCore_Option_Cleanup();
    InfoParam_Cleanup();
    InfoCleanup();
    simCore_SystemLog_Close();
    simCore_SetSignalLogFile(nullptr);
}

} // extern "C"
