// SimCoreCmdLine.cpp — the core's command-line options: they set fields of the core records, of
// AppStartInfo and of the thread-kind table; the information options print and end the program.
// Arguments the core does not know are handed on to User_ScanCmdLine. An option without its value
// or with a time value that is not a number ends the program with its usage and exit code 1.
#include "SimCorePriv.h"

#include "DStore.h"
#include "Log.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Blank- and tab-separated words; a word beginning with a quote runs to the next equal quote.
std::vector<std::string> splitCmdLine(const char *text)
{
    std::vector<std::string> words;
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (*p == '\0')
            return words;
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            const char *start = p;
            while (*p != '\0' && *p != quote)
                p++;
            words.emplace_back(start, (size_t)(p - start));
            if (*p == quote)
                p++;
        } else {
            const char *start = p;
            while (*p != '\0' && *p != ' ' && *p != '\t')
                p++;
            words.emplace_back(start, (size_t)(p - start));
        }
    }
}

[[noreturn]] void exitAfterInfo()
{
    LogCleanup();
    VQTh_Cleanup();
    SysCleanup();
    fflush(stdout);
    exit(0);
}

void printCompileInfo()
{
    const tSimCoreInfo &i = SimCoreInfo;
    simCore_App()->InfoPrint();
    Log("Velmotra.Library =     %s #%s %s\n", i.Version, i.BuildNo, i.Arch);
    Log("Velmotra.Compiled =    %s@%s %s\n", i.CompileUser, i.CompileSystem, i.CompileTime);
    Log("Velmotra.CompileFlags:\n");
    if (i.CompileFlags != nullptr && *i.CompileFlags != '\0')
        Log("\t\t\t%s\n", i.CompileFlags);
    Log("Velmotra.Version =            %s\n", i.Version);
    Log("Velmotra.Version.Plendor  =   %s\n", i.Version_Plendor);
    Log("Velmotra.Version.Zaf =        %s\n", i.Version_Zaf);
    Log("Velmotra.Version.Info =       %s\n", i.Version_Info);
    Log("Velmotra.Version.Driver =     %s\n", i.Version_Driver);
    Log("Velmotra.Version.Road =       %s\n", i.Version_Road);
    Log("Velmotra.Version.Tire =       %s\n", i.Version_Tire);
    Log("Velmotra.Version.ZUB =        %s\n", i.Version_ZUB);
    Log("\n");
}

void setPath(char **field, const char *value)
{
    char *converted = PathConv2KVF(value);
    free(*field);
    *field = converted;
}

void printUsageLines()
{
    auto prio = [](int kind) { return VQTh_AttribGet(kind, VQThAttr_Priority); };
    LogUsage(" -v               verbose mode\n");
    LogUsage(" -screen          no logfile, write messages to screen\n");
    LogUsage(" -logfile <fn>    use log file <fn> (messages are appended)\n");
    LogUsage("\n");
    LogUsage(" -nhs             do no special handling for signals\n");
    LogUsage(" -sst             run simulation in a single thread\n");
    LogUsage(" -dstore          store quantities\n");
    LogUsage(" -mcbefore        model check (before static conditions)\n");
    LogUsage(" -mcafter         model check (after static conditions)\n");
    LogUsage(" -snapshot        take a snap shot\n");
    LogUsage(" -timestat        time statistics\n");
    LogUsage(" -bench /-Bench  benchmark Velmotra with the given testrun\n");
    LogUsage(" -qbench/-qBench like -bench/-qbench, but simulation limited to 5s\n");
    LogUsage("\n");
    LogUsage(" -V               show compile information\n");
    LogUsage(" -VD              show data dictionary entries\n");
    LogUsage(" -arch            show SimCore architecture\n");
    LogUsage(" -version         show SimCore version\n");
    LogUsage("\n");
    LogUsage(" -appdir <s>      set application directory (%s)\n", orEmpty(SimCore.AppDir));
    LogUsage(" -data <s>        set data directory (%s)\n", orEmpty(SimCore.DataDir));
    LogUsage(" -siminput <s>    set input dir (%s)\n", orEmpty(SimCore.InputDir));
    LogUsage(" -simoutput <s>   set output dir (%s)\n", orEmpty(SimCore.OutputDir));
    LogUsage(" -logdir <s>      set log dir (%s)\n", orEmpty(SimCore.LogDir));
    LogUsage(" -project <s>     set project dir (%s)\n", orEmpty(SimCore.ProjectName));
    LogUsage("\n");
    LogUsage(" -logprio <n>     set priority of LogWriteThread  to n (%ld)\n", prio(VQThKind_Logging));
    LogUsage(" -dstoreprio <n>  set priority of DataStoreThread to n (%ld)\n", prio(VQThKind_DStore));
    LogUsage(" -smainprio <n>   set priority of MainThread to n (%ld)\n", prio(VQThKind_Main));
    LogUsage(" -sstartprio <n>  set priority of TestRunStartThread to n (%ld)\n", prio(VQThKind_SimStart));
    LogUsage(" -sendprio <n>    set priority of TestRunEndThread to n (%ld)\n", prio(VQThKind_SimStop));
    LogUsage(" -driverprio <n>  set priority of KVTDriver threads to n (%ld)\n", prio(VQThKind_Driver));
    LogUsage(" -dstorebufsize <n>   set data storage buffer size to n kBytes\n");
    LogUsage("\n");
    LogUsage(" -taccel <fac>    time acceleration factor\n");
    LogUsage(" -tstop <seconds> always stop simulation after T=<seconds>\n");
    LogUsage("\n");
    LogUsage("for debugging only:\n");
    LogUsage(" -simload  <t>    force TCPU.Total to be t ms (busy waiting)\n");
    LogUsage(" -simload +<t>    prolong TCPU.Total by t ms (busy waiting)\n");
    LogUsage("\n");
}

// A number as a whole, NaN excluded; false for anything else.
bool parseReal(const char *text, double *value)
{
    char *end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || std::isnan(v))
        return false;
    *value = v;
    return true;
}

// "-v" alone or followed by digits only.
bool isVerbose(const std::string &a, int &level)
{
    if (a.compare(0, 2, "-v") != 0)
        return false;
    if (a.size() == 2) {
        level = 1;
        return true;
    }
    for (size_t k = 2; k < a.size(); k++)
        if (a[k] < '0' || a[k] > '9')
            return false;
    level = atoi(a.c_str() + 2);
    return true;
}

} // namespace

extern "C" {

char **SimCore_ScanCmdLine(int *argc, char **argv)
{
    std::vector<std::string> args;
    int n = argc != nullptr ? *argc : 0;
    for (int i = 0; i < n && argv != nullptr && argv[i] != nullptr; i++)
        args.emplace_back(argv[i]);
    if (args.empty())
        args.emplace_back("");

    if (const char *env = getenv("VQ_CMDLINE"); env != nullptr) {
        std::vector<std::string> words = splitCmdLine(env);
        if (!words.empty()) {
            words.insert(words.begin(), args[0]);
            args = std::move(words);
            Log("Using arguments from env(VQ_CMDLINE): '%s'\n", env);
        }
    }

    // Options taking a value consume it; without one they fall through to "unknown".
    static const char *const valueOptions[] = {
        "-appdir", "-data", "-siminput", "-simoutput", "-logdir", "-project", "-user", "-trfn",
        "-logprio", "-logfile", "-dstoreprio", "-dstorebufsize", "-smainprio", "-sstartprio",
        "-sendprio", "-driverprio", "-hostdir", "-configext", "-taccel", "-tstop", "-simload",
        "-dump-plugifs", "-dump-dict",
    };
    std::vector<std::string> rest{args[0]};
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        bool hasValue = i + 1 < args.size();
        bool needsValue = false;
        for (const char *name : valueOptions)
            needsValue = needsValue || a == name;
        int level = 0;

        if (needsValue && !hasValue)
            SimCore_CmdLineError(args[0].c_str(), "Option '%s' needs a value", a.c_str());
        if (needsValue) {
            const char *v = args[++i].c_str();
            if (a == "-appdir") setPath(&SimCore.AppDir, v);
            else if (a == "-data") setPath(&SimCore.DataDir, v);
            else if (a == "-siminput") setPath(&SimCore.InputDir, v);
            else if (a == "-simoutput") setPath(&SimCore.OutputDir, v);
            else if (a == "-logdir") setPath(&SimCore.LogDir, v);
            else if (a == "-project") setPath(&SimCore.ProjectName, v);
            else if (a == "-user") setPath(&SimCore.UserName, v);
            else if (a == "-trfn") {
                setPath(&AppStartInfo.TestRunFName, v);
                SimCore_SetMultiThreadMode(0);
            } else if (a == "-logprio") VQTh_AttribSet(VQThKind_Logging, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-logfile") setPath(&AppStartInfo.LogFName, v);
            else if (a == "-dstoreprio") VQTh_AttribSet(VQThKind_DStore, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-dstorebufsize") SimCore.DStoreBufSize = strtoll(v, nullptr, 10);
            else if (a == "-smainprio") VQTh_AttribSet(VQThKind_Main, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-sstartprio") VQTh_AttribSet(VQThKind_SimStart, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-sendprio") VQTh_AttribSet(VQThKind_SimStop, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-driverprio") VQTh_AttribSet(VQThKind_Driver, VQThAttr_Priority, strtol(v, nullptr, 10));
            else if (a == "-hostdir") simCore_SetStr(&SimCore.HostDir, v);
            else if (a == "-configext") simCore_SetStr(&SimCore.ConfigExt, v);
            else if (a == "-taccel" || a == "-tstop") {
                double x = 0.0;
                if (!parseReal(v, &x))
                    SimCore_CmdLineError(args[0].c_str(), "Option '%s': '%s' is not a number", a.c_str(), v);
                if (a == "-tstop") {
                    simCore.TStop = x;
                } else if (x > 0.0) {
                    SimCore.TAccel = x;
                } else {
                    // No time passes at 0: the least factor that is still one, which starts paused.
                    LogWarnF(EC_General, "Option '-taccel %s': the time acceleration must be above 0, 0.01 used "
                             "(the test run starts paused)", v);
                    SimCore.TAccel = 0.01;
                }
            }
            else if (a == "-simload") {
                SimCore.SimLoadMode = v[0] == '+' ? 1 : 2;
                SimCore.SimLoadTime = strtod(v, nullptr);
            } else if (a == "-dump-plugifs") simCore_SetStr(&simCore.DumpPlugIFs, v);
            else if (a == "-dump-dict") {
                simCore_SetStr(&simCore.DumpDict, v);
                simCore.TStop = 0.5;
            }
        } else if (a == "-V") {
            printCompileInfo();
            exitAfterInfo();
        } else if (a == "-store" || a == "-dstore") {
            AppStartInfo.StoreMode = DStoreMode_FromStart;
        } else if (a == "-c") {
            AppStartInfo.CarTrace = 1;
        } else if (a == "-mc" || a == "-mcbefore") {
            AppStartInfo.ModelCheckMode |= 1;
        } else if (a == "-mcafter") {
            AppStartInfo.ModelCheckMode |= 2;
        } else if (a == "-snapshot") {
            AppStartInfo.Snapshot = SCSnapshot_Take;
        } else if (a == "-timestat") {
            AppStartInfo.TimeStat = 1;
            AppStartInfo.StoreMode = DStoreMode_FromStart;
            simCore.TimeStatDeferred = 1;
        } else if (a == "-bench" || a == "-qbench") {
            simCore.BenchMode = 1;
            if (a == "-qbench")
                simCore.TStop = 5.0;
        } else if (a == "-Bench" || a == "-qBench") {
            simCore.BenchMode = 2;
            if (a == "-qBench")
                simCore.TStop = 5.0;
        } else if (a == "-arch" || a == "-version") {
            printf("%s\n", a == "-arch" ? SimCoreInfo.Arch : SimCoreInfo.Version);
            exitAfterInfo();
        } else if (isVerbose(a, level)) {
            AppStartInfo.Verbose = (unsigned char)level;
        } else if (a == "-screen") {
            AppStartInfo.Screen = 1;
        } else if (a == "-VD") {
            AppStartInfo.ShowDict = 1;
            VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 0);
        } else if (strcasecmp(a.c_str(), "-VQ70") == 0) {
            VQnext = 1;
        } else if (strcasecmp(a.c_str(), "-VQ80") == 0) {
            VQnext = VQnext2 = 1;
        } else if (a == "-testrun") {
            // the following argument is handled as if "-testrun" were not there
            if (!hasValue)
                SimCore_CmdLineError(args[0].c_str(), "Option '%s' needs a value", a.c_str());
        } else if (a == "-nhs" || a == "-nhfe") {
            AppStartInfo.NoSignalHandler = 1;
        } else if (a == "-st" || a == "-sst") {
            SimCore_SetMultiThreadMode(0);
        } else if (a == "-logst" || a == "-logmt") {
            VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, a == "-logmt" ? 1 : 0);
        } else if (a == "-dstorest") {
            VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 0);
        } else if (a == "-etas") {
            SimCore.EtasMode = 1;
        } else if (a == "-constdt" || a == "--") {
            // accepted for compatibility, no effect
        } else {
            rest.push_back(a);
            while (i + 1 < args.size() && args[i + 1][0] != '-')
                rest.push_back(args[++i]);
        }
    }
    if (simCore.BenchMode)
        AppStartInfo.Screen = 1;

    if (simCore.Args != nullptr)
        for (int i = 0; i < simCore.nArgs; i++)
            free(simCore.Args[i]);
    free(simCore.Args);
    simCore.Args = static_cast<char **>(VQ_Calloc(rest.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < rest.size(); i++)
        simCore.Args[i] = VQ_StrDup(rest[i].c_str());
    simCore.nArgs = (int)rest.size();
    if (argc != nullptr)
        *argc = simCore.nArgs;
    return simCore.Args;
}

void SimCore_PrintUsage(const char *)
{
    printUsageLines();
    LogCleanup();
    fflush(stdout);
    exit(0);
}

void SimCore_CmdLineError(const char *program, const char *fmt, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    LogErrF(EC_General, "%s", text);
    simCore_App()->UserPrintUsage(program);
    printUsageLines();
    LogCleanup();
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", simCore_ProgramName(), text);
    exit(1);
}

} // extern "C"
