// SimCoreCmdLine.cpp — the core's command-line options: they set fields of the core records, of
// AppStartInfo and of the thread-kind table; the information options print and end the program.
// Arguments the core does not know, and an option that lacks its value, are handed on to
// User_ScanCmdLine. An option with a value that is not a number (or a priority or buffer size this
// machine cannot have) ends the program with its usage, the reason naming the option, and exit
// code 1.
#include "SimCorePriv.h"

#include "DStore.h"
#include "Log.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sched.h>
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

// Every option the core knows, in the order of the usage text: the scan finds an option here and
// the usage prints this table, so no option goes without its line. Aliases are entries of their own
// with the same id; "-v" followed by digits is matched as "-v".
enum class Opt {
    Verbose,
    Screen,
    LogFile,
    NoSignals,
    SingleThread,
    Store,
    ModelCheckBefore,
    ModelCheckAfter,
    Snapshot,
    TimeStat,
    Bench,
    QBench,
    BenchFull,
    QBenchFull,
    CompileInfo,
    ShowDict,
    Arch,
    Version,
    AppDir,
    DataDir,
    InputDir,
    OutputDir,
    LogDir,
    Project,
    LogPrio,
    DStorePrio,
    MainPrio,
    StartPrio,
    EndPrio,
    DriverPrio,
    DStoreBufSize,
    TAccel,
    TStop,
    SimLoad,
    CarTrace,
    ConfigExt,
    DumpPlugIFs,
    DumpDict,
    TestRun,
    TestRunFName,
    User,
    HostDir,
    LogSingle,
    LogMulti,
    DStoreSingle,
    Next70,
    Next80,
    Etas,
    NoEffect,
};

// What the usage line shows of the option's current value.
enum class Shown { Nothing, Dir, Prio };

struct OptionDef {
    Opt id;
    const char *name;
    bool takesValue;
    bool anyCase;
    const char *usage; // the line; with Shown::Dir one %s, with Shown::Prio one %ld
    Shown shown = Shown::Nothing;
    char **dir = nullptr;
    int threadKind = 0;
    bool groupEnd = false; // an empty line follows
};

const std::vector<OptionDef> &optionTable()
{
    static const std::vector<OptionDef> table = {
        {Opt::Verbose, "-v", false, false, " -v               verbose mode\n"},
        {Opt::Screen, "-screen", false, false, " -screen          no logfile, write messages to screen\n"},
        {Opt::LogFile, "-logfile", true, false, " -logfile <fn>    use log file <fn> (messages are appended)\n",
         Shown::Nothing, nullptr, 0, true},
        {Opt::NoSignals, "-nhs", false, false, " -nhs             do no special handling for signals\n"},
        {Opt::SingleThread, "-sst", false, false, " -sst             run simulation in a single thread\n"},
        {Opt::Store, "-dstore", false, false, " -dstore          store quantities\n"},
        {Opt::ModelCheckBefore, "-mcbefore", false, false,
         " -mcbefore        model check (before static conditions)\n"},
        {Opt::ModelCheckAfter, "-mcafter", false, false, " -mcafter         model check (after static conditions)\n"},
        {Opt::Snapshot, "-snapshot", false, false, " -snapshot        take a snap shot\n"},
        {Opt::TimeStat, "-timestat", false, false, " -timestat        time statistics\n"},
        {Opt::Bench, "-bench", false, false, " -bench /-Bench  benchmark Velmotra with the given testrun\n"},
        {Opt::BenchFull, "-Bench", false, false, ""},
        {Opt::QBench, "-qbench", false, false, " -qbench/-qBench like -bench/-qbench, but simulation limited to 5s\n",
         Shown::Nothing, nullptr, 0, true},
        {Opt::QBenchFull, "-qBench", false, false, ""},
        {Opt::CompileInfo, "-V", false, false, " -V               show compile information\n"},
        {Opt::ShowDict, "-VD", false, false, " -VD              show data dictionary entries\n"},
        {Opt::Arch, "-arch", false, false, " -arch            show SimCore architecture\n"},
        {Opt::Version, "-version", false, false, " -version         show SimCore version\n", Shown::Nothing, nullptr, 0,
         true},
        {Opt::AppDir, "-appdir", true, false, " -appdir <s>      set application directory (%s)\n", Shown::Dir,
         &SimCore.AppDir},
        {Opt::DataDir, "-data", true, false, " -data <s>        set data directory (%s)\n", Shown::Dir,
         &SimCore.DataDir},
        {Opt::InputDir, "-siminput", true, false, " -siminput <s>    set input dir (%s)\n", Shown::Dir,
         &SimCore.InputDir},
        {Opt::OutputDir, "-simoutput", true, false, " -simoutput <s>   set output dir (%s)\n", Shown::Dir,
         &SimCore.OutputDir},
        {Opt::LogDir, "-logdir", true, false, " -logdir <s>      set log dir (%s)\n", Shown::Dir, &SimCore.LogDir},
        {Opt::Project, "-project", true, false, " -project <s>     set project dir (%s)\n", Shown::Dir,
         &SimCore.ProjectName, 0, true},
        {Opt::LogPrio, "-logprio", true, false, " -logprio <n>     set priority of LogWriteThread  to n (%ld)\n",
         Shown::Prio, nullptr, VQThKind_Logging},
        {Opt::DStorePrio, "-dstoreprio", true, false, " -dstoreprio <n>  set priority of DataStoreThread to n (%ld)\n",
         Shown::Prio, nullptr, VQThKind_DStore},
        {Opt::MainPrio, "-smainprio", true, false, " -smainprio <n>   set priority of MainThread to n (%ld)\n",
         Shown::Prio, nullptr, VQThKind_Main},
        {Opt::StartPrio, "-sstartprio", true, false,
         " -sstartprio <n>  set priority of TestRunStartThread to n (%ld)\n", Shown::Prio, nullptr, VQThKind_SimStart},
        {Opt::EndPrio, "-sendprio", true, false, " -sendprio <n>    set priority of TestRunEndThread to n (%ld)\n",
         Shown::Prio, nullptr, VQThKind_SimStop},
        {Opt::DriverPrio, "-driverprio", true, false,
         " -driverprio <n>  set priority of KVTDriver threads to n (%ld)\n", Shown::Prio, nullptr, VQThKind_Driver},
        {Opt::DStoreBufSize, "-dstorebufsize", true, false,
         " -dstorebufsize <n>   set data storage buffer size to n kBytes\n", Shown::Nothing, nullptr, 0, true},
        {Opt::TAccel, "-taccel", true, false, " -taccel <fac>    time acceleration factor\n"},
        {Opt::TStop, "-tstop", true, false, " -tstop <seconds> always stop simulation after T=<seconds>\n",
         Shown::Nothing, nullptr, 0, true},
        {Opt::CarTrace, "-c", false, false,
         " -c               print the car's and trailers' parameters and start traces\n"},
        {Opt::ModelCheckBefore, "-mc", false, false, " -mc              the same as -mcbefore\n"},
        {Opt::ConfigExt, "-configext", true, false,
         " -configext <ext> read the simulation parameters from SimParameters.<ext>\n"},
        {Opt::DumpPlugIFs, "-dump-plugifs", true, false,
         " -dump-plugifs <fn> write the plug-interfaces file to <fn> and exit\n"},
        {Opt::DumpDict, "-dump-dict", true, false,
         " -dump-dict <fn>  write the quantities to <fn>, stop after 0.5 s\n"},
        {Opt::TestRun, "-testrun", true, false, " -testrun <name>  the test run to run (the same as the plain name)\n"},
        {Opt::TestRunFName, "-trfn", true, false, " -trfn <fn>       the test run's file name (single thread)\n"},
        {Opt::User, "-user", true, false, " -user <name>     set user name\n"},
        {Opt::HostDir, "-hostdir", true, false,
         " -hostdir <name>  set the host's directory name below the output dir\n"},
        {Opt::Store, "-store", false, false, " -store           the same as -dstore\n"},
        {Opt::SingleThread, "-st", false, false, " -st              the same as -sst\n"},
        {Opt::NoSignals, "-nhfe", false, false, " -nhfe            the same as -nhs\n"},
        {Opt::LogSingle, "-logst", false, false, " -logst           write the log in the main thread\n"},
        {Opt::LogMulti, "-logmt", false, false, " -logmt           write the log in a thread of its own\n"},
        {Opt::DStoreSingle, "-dstorest", false, false, " -dstorest        store results in the main thread\n"},
        {Opt::Next70, "-VQ70", false, true, " -VQ70            newer behaviour (any case)\n"},
        {Opt::Next80, "-VQ80", false, true, " -VQ80            newer behaviour, also for user code (any case)\n"},
        {Opt::Etas, "-etas", false, false, " -etas            report the platform as labcar\n"},
        {Opt::NoEffect, "-constdt", false, false, " -constdt, --     accepted, no effect\n"},
        {Opt::NoEffect, "--", false, false, "", Shown::Nothing, nullptr, 0, true},
        {Opt::SimLoad, "-simload", true, false,
         "for debugging only:\n"
         " -simload  <t>    force TCPU.Total to be t ms (busy waiting)\n"
         " -simload +<t>    prolong TCPU.Total by t ms (busy waiting)\n",
         Shown::Nothing, nullptr, 0, true},
    };
    return table;
}

void printUsageLines()
{
    for (const OptionDef &o : optionTable()) {
        if (o.shown == Shown::Dir)
            LogUsage(o.usage, orEmpty(*o.dir));
        else if (o.shown == Shown::Prio)
            LogUsage(o.usage, VQTh_AttribGet(o.threadKind, VQThAttr_Priority));
        else
            // One call a line: the usage writer takes a message a line.
            for (const char *line = o.usage; *line != '\0';) {
                const char *end = std::strchr(line, '\n');
                const int n = end != nullptr ? int(end - line) : int(std::strlen(line));
                LogUsage("%.*s\n", n, line);
                line += end != nullptr ? n + 1 : n;
            }
        if (o.groupEnd)
            LogUsage("\n");
    }
}

// A number as a whole, NaN excluded; false for anything else (a leading blank included).
bool parseReal(const char *text, double *value)
{
    char *end = nullptr;
    errno = 0;
    double v = strtod(text, &end);
    if (end == text || *end != '\0' || std::isnan(v) || std::isspace((unsigned char)*text))
        return false;
    *value = v;
    return true;
}

// How a whole number in base 10 reads: all of the text, else Bad; Beyond where it does not fit.
enum class Whole { Ok, Bad, Beyond };
Whole parseWhole(const char *text, long long *value)
{
    char *end = nullptr;
    errno = 0;
    const long long v = strtoll(text, &end, 10);
    if (end == text || *end != '\0' || std::isspace((unsigned char)*text))
        return Whole::Bad;
    if (errno == ERANGE)
        return Whole::Beyond;
    *value = v;
    return Whole::Ok;
}

// A whole number from low to high, or the command-line error naming the option; what tells the
// reader what the range is.
long long wholeInRange(const char *program, const std::string &option, const char *text, long long low, long long high,
                       const char *what)
{
    long long v = 0;
    const Whole w = parseWhole(text, &v);
    if (w == Whole::Bad)
        SimCore_CmdLineError(program, "Option '%s': '%.64s' is not a whole number", option.c_str(), text);
    if (w == Whole::Beyond || v < low || v > high)
        SimCore_CmdLineError(program, "Option '%s': '%.64s' is out of range: %lld to %lld%s", option.c_str(), text, low,
                             high, what);
    return v;
}

// A real number, or the command-line error naming the option: a value that is no number would
// run on 0 without a word.
double realOf(const char *program, const std::string &option, const char *text)
{
    double v = 0.0;
    if (!parseReal(text, &v))
        SimCore_CmdLineError(program, "Option '%s': '%.64s' is not a number", option.c_str(), text);
    return v;
}

// The time acceleration within the limits the simulation parameters put on it (their reading
// takes the option's value as its default), with a warning where it is limited.
double timeAccelerationOf(const char *program, const std::string &option, const char *text)
{
    const double v = realOf(program, option, text), low = 0.001, high = 1000.0;
    const double limited = std::min(std::max(v, low), high);
    if (limited != v)
        LogWarnF(EC_General, "Option '%s': '%.64s' is out of range: %g to %g (the time acceleration), taken as %g",
                 option.c_str(), text, low, high, limited);
    return limited;
}

// The thread priorities Linux knows, over its scheduling policies: 0 for the normal ones, 1 to 99
// for the real-time ones. The table keeps a priority until the thread starts.
long long priorityMin()
{
    return std::min(
        {sched_get_priority_min(SCHED_OTHER), sched_get_priority_min(SCHED_FIFO), sched_get_priority_min(SCHED_RR)});
}
long long priorityMax()
{
    return std::max(
        {sched_get_priority_max(SCHED_OTHER), sched_get_priority_max(SCHED_FIFO), sched_get_priority_max(SCHED_RR)});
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

// The table's entry of an argument, or null; "-v" with digits glued to it gives their level.
const OptionDef *findOption(const std::string &a, int &level)
{
    for (const OptionDef &o : optionTable()) {
        if (o.id == Opt::Verbose ? isVerbose(a, level) : (o.anyCase ? strcasecmp(a.c_str(), o.name) == 0 : a == o.name))
            return &o;
    }
    return nullptr;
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

    std::vector<std::string> rest{args[0]};
    for (size_t i = 1; i < args.size(); i++) {
        const std::string &a = args[i];
        int level = 0;
        const OptionDef *o = findOption(a, level);
        // An option that takes a value and stands last is no option here: it is handed on, and
        // the user hook says it is unknown.
        if (o == nullptr || (o->takesValue && i + 1 >= args.size())) {
            rest.push_back(a);
            while (i + 1 < args.size() && args[i + 1][0] != '-')
                rest.push_back(args[++i]);
            continue;
        }
        const char *v = o->takesValue && o->id != Opt::TestRun ? args[++i].c_str() : "";
        switch (o->id) {
        case Opt::AppDir: setPath(&SimCore.AppDir, v); break;
        case Opt::DataDir: setPath(&SimCore.DataDir, v); break;
        case Opt::InputDir: setPath(&SimCore.InputDir, v); break;
        case Opt::OutputDir: setPath(&SimCore.OutputDir, v); break;
        case Opt::LogDir: setPath(&SimCore.LogDir, v); break;
        case Opt::Project: setPath(&SimCore.ProjectName, v); break;
        case Opt::User: setPath(&SimCore.UserName, v); break;
        case Opt::TestRunFName:
            setPath(&AppStartInfo.TestRunFName, v);
            SimCore_SetMultiThreadMode(0);
            break;
        case Opt::LogPrio:
        case Opt::DStorePrio:
        case Opt::MainPrio:
        case Opt::StartPrio:
        case Opt::EndPrio:
        case Opt::DriverPrio:
            VQTh_AttribSet(
                o->threadKind, VQThAttr_Priority,
                (long)wholeInRange(args[0].c_str(), a, v, priorityMin(), priorityMax(), " (a thread priority)"));
            break;
        case Opt::LogFile: setPath(&AppStartInfo.LogFName, v); break;
        case Opt::DStoreBufSize:
            // 0 or below: the storage's default buffer
            SimCore.DStoreBufSize = wholeInRange(args[0].c_str(), a, v, LLONG_MIN, simCore_BufSizeMax_kB(),
                                                 " kB (the memory of this machine)");
            break;
        case Opt::HostDir: simCore_SetStr(&SimCore.HostDir, v); break;
        case Opt::ConfigExt: simCore_SetStr(&SimCore.ConfigExt, v); break;
        case Opt::TAccel: SimCore.TAccel = timeAccelerationOf(args[0].c_str(), a, v); break;
        case Opt::TStop:
            simCore.TStop = realOf(args[0].c_str(), a, v);
            if (simCore.TStop < 0.0)
                LogWarnF(EC_General, "Option '%s': '%.64s' is below 0 s: the run has no stop time", a.c_str(), v);
            break;
        case Opt::SimLoad: {
            // "+<t>" prolongs the cycle's CPU time by t, "<t>" makes it t; one sign at most.
            const bool prolong = v[0] == '+';
            double t = 0.0;
            if (!parseReal(prolong ? v + 1 : v, &t) || (prolong && v[1] == '+'))
                SimCore_CmdLineError(args[0].c_str(), "Option '%s': '%.64s' is not a number", a.c_str(), v);
            SimCore.SimLoadMode = prolong ? 1 : 2;
            SimCore.SimLoadTime = t;
            break;
        }
        case Opt::DumpPlugIFs: simCore_SetStr(&simCore.DumpPlugIFs, v); break;
        case Opt::DumpDict:
            simCore_SetStr(&simCore.DumpDict, v);
            simCore.TStop = 0.5;
            break;
        case Opt::CompileInfo: printCompileInfo(); exitAfterInfo();
        case Opt::Store: AppStartInfo.StoreMode = DStoreMode_FromStart; break;
        case Opt::CarTrace: AppStartInfo.CarTrace = 1; break;
        case Opt::ModelCheckBefore: AppStartInfo.ModelCheckMode |= 1; break;
        case Opt::ModelCheckAfter: AppStartInfo.ModelCheckMode |= 2; break;
        case Opt::Snapshot: AppStartInfo.Snapshot = SCSnapshot_Take; break;
        case Opt::TimeStat:
            AppStartInfo.TimeStat = 1;
            AppStartInfo.StoreMode = DStoreMode_FromStart;
            simCore.TimeStatDeferred = 1;
            break;
        case Opt::Bench:
        case Opt::QBench:
            simCore.BenchMode = 1;
            if (o->id == Opt::QBench)
                simCore.TStop = 5.0;
            break;
        case Opt::BenchFull:
        case Opt::QBenchFull:
            simCore.BenchMode = 2;
            if (o->id == Opt::QBenchFull)
                simCore.TStop = 5.0;
            break;
        case Opt::Arch:
        case Opt::Version: printf("%s\n", o->id == Opt::Arch ? SimCoreInfo.Arch : SimCoreInfo.Version); exitAfterInfo();
        case Opt::Verbose: AppStartInfo.Verbose = (unsigned char)level; break;
        case Opt::Screen: AppStartInfo.Screen = 1; break;
        case Opt::ShowDict:
            AppStartInfo.ShowDict = 1;
            VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 0);
            break;
        case Opt::Next70: VQnext = 1; break;
        case Opt::Next80: VQnext = VQnext2 = 1; break;
        case Opt::TestRun: break; // the following argument is handled as if "-testrun" were not there
        case Opt::NoSignals: AppStartInfo.NoSignalHandler = 1; break;
        case Opt::SingleThread: SimCore_SetMultiThreadMode(0); break;
        case Opt::LogSingle: VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 0); break;
        case Opt::LogMulti: VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, 1); break;
        case Opt::DStoreSingle: VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 0); break;
        case Opt::Etas: SimCore.EtasMode = 1; break;
        case Opt::NoEffect: break; // accepted for compatibility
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
