// SimCoreShutdown.cpp — how the program ends: initiated shut-down and restart (re-executing the
// program's own file with new arguments), the signal handlers, the emergency loop that keeps a
// program whose start-up failed reachable over Zaf, and the exit paths with their exit codes.
#include "SimCorePriv.h"

#include "DStore.h"
#include "Log.h"
#include "PathUtils.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"
#include "Zaf.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

void (*exitFunc)(void) = nullptr;

// The stop signals' state, one word: the handler runs on whichever thread the signal reaches, two
// signals may be handled at once on two threads, and exactly one of them is the first. The low
// bits hold a signal not yet taken by the main loop; signalTaken marks one it has taken.
constexpr int signalTaken = 0x100;
std::atomic<int> signalWord{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free word");
std::atomic<int> signalLogFd{-1}; // session log for the handler's own lines

bool inSingleRunFailure = false;
std::string singleRunFailure;
tVQThMutex singleRunLock = PTHREAD_MUTEX_INITIALIZER;

char **copyArgv(const std::vector<std::string> &args)
{
    char **v = static_cast<char **>(VQ_Calloc(args.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < args.size(); i++)
        v[i] = VQ_StrDup(args[i].c_str());
    return v;
}

// ---- async-signal-safe output -------------------------------------------------------------------

size_t safeLen(const char *s)
{
    size_t n = 0;
    while (s[n] != '\0')
        n++;
    return n;
}

void safeWrite(int fd, const char *s)
{
    if (fd < 0)
        return;
    size_t n = safeLen(s);
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= (size_t)w;
    }
}

// "<prefix><name> (<number>)\n" without the formatting functions of the C library.
void safeLine(char *buf, size_t size, const char *prefix, const char *name, int number)
{
    size_t pos = 0;
    auto put = [&](const char *s) {
        while (*s != '\0' && pos + 1 < size)
            buf[pos++] = *s++;
    };
    put(prefix);
    if (name != nullptr) {
        put(name);
        put(" (");
    }
    char digits[16];
    int k = 0;
    unsigned v = number < 0 ? 0u - (unsigned)number : (unsigned)number;
    do {
        digits[k++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0 && k < 15);
    if (number < 0)
        digits[k++] = '-';
    while (k > 0 && pos + 1 < size)
        buf[pos++] = digits[--k];
    if (name != nullptr)
        put(")");
    put("\n");
    buf[pos] = '\0';
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    default: return nullptr;
    }
}

[[noreturn]] void terminateFromHandler()
{
    DStoreWriteOut(); // the results gathered for the next write still reach the file
    safeWrite(signalLogFd, "WARNING\t\tSimulation program terminates\n");
    safeWrite(STDOUT_FILENO, "Simulation program terminates\n");
    _exit(1);
}

void signalHandler(int sig)
{
    char line[96];
    if (sig == SIGINT || sig == SIGTERM || sig == SIGHUP) {
        const int savedErrno = errno; // the interrupted code may be about to read it
        unsigned state = __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
        int next = simCore_NextState();
        int expected = 0;
        // Only the first signal is left to the main loop, which logs it and drives the program down.
        const bool first =
            state != SCState_ShutDown && next != SCState_ShutDown && signalWord.compare_exchange_strong(expected, sig);
        if (!first) {
            // Results the first signal's shut-down is finishing are finished first, the program
            // ends right after; a further signal meanwhile ends it at once.
            if (DStoreExitWhenFinished(terminateFromHandler)) {
                errno = savedErrno;
                return;
            }
            terminateFromHandler();
        }
        if (sig != SIGINT) {
            safeLine(line, sizeof line, "Caught signal ", signalName(sig), sig);
            safeWrite(STDOUT_FILENO, line);
        }
        errno = savedErrno;
        return;
    }
    const char *name = signalName(sig);
    if (name != nullptr)
        safeLine(line, sizeof line, "Caught signal ", name, sig);
    else
        safeLine(line, sizeof line, "Caught signal ", nullptr, sig);
    safeWrite(signalLogFd, "ERROR\t\t");
    safeWrite(signalLogFd, line);
    safeWrite(STDOUT_FILENO, line);
    terminateFromHandler();
}

// The program's own executable, or the name it was started with.
std::string ownExecutable()
{
    std::vector<char> buf(2048);
    if (PathOfExecutable(buf.data(), (int)buf.size()) == 0 && buf[0] == '/')
        return buf.data();
    if (simCore.argv != nullptr && simCore.argv[0] != nullptr)
        return PathAbsolute(simCore.argv[0]);
    return "";
}

} // namespace

extern "C" {

void SimCore_Initiate_Shutdown(int quick, const char *workDir, const char *exe, const char *firstArg, char **argv)
{
    SimCore.ShutDownQuick = quick;
    SimCore.ShutDownKind = 2;
    SimCore.ShutDownState = simCore_NextState();
    SimCore.ShutDownReq = quick ? 2 : 1;
    simCore_SetStr(&SimCore.RestartDir, workDir);
    simCore_SetStr(&SimCore.RestartExe, exe);
    VQ_FreeStrVec(SimCore.RestartArgv);
    SimCore.RestartArgv = nullptr;
    if (exe == nullptr && argv == nullptr)
        return;
    std::vector<std::string> args;
    args.emplace_back(firstArg != nullptr ? firstArg : exe != nullptr ? exe : "");
    for (char **a = argv; a != nullptr && *a != nullptr; a++) {
        if (strcmp(*a, "+OLDARGV") == 0) {
            for (int i = 1; i < simCore.argc && simCore.argv != nullptr; i++)
                args.emplace_back(simCore.argv[i]);
        } else {
            args.emplace_back(*a);
        }
    }
    SimCore.RestartArgv = copyArgv(args);
}

void SimCore_Initiate_Restart(int quick, char **argv)
{
    LogSpecialH(LogKind_Info, 0, "SHUTDOWN", "Velmotra %sshutdown and restart initiated\n", quick ? "quick " : "");
    std::string exe = ownExecutable();
    const char *started = simCore.argv != nullptr && simCore.argv[0] != nullptr ? simCore.argv[0] : exe.c_str();
    SimCore_Initiate_Shutdown(quick, simCore.StartDir, exe.c_str(), started, argv);
}

void SimCore_Restart(int quick, char **argv)
{
    SimCore_Initiate_Restart(quick, argv);
}

int SimCore_Handle_AppRestart(void)
{
    if (SimCore.RestartExe == nullptr || *SimCore.RestartExe == '\0')
        return 0;
    const char *dir = SimCore.RestartDir;
    if (dir != nullptr && *dir != '\0' && chdir(dir) != 0)
        fprintf(stderr, "ERROR: Failed to change to working directory '%s': %s\n", dir, strerror(errno));
    fflush(stdout);
    fflush(stderr);
    // Only the program's own file by its absolute path: no search through PATH.
    char *empty[] = {SimCore.RestartExe, nullptr};
    char **argv = SimCore.RestartArgv != nullptr ? SimCore.RestartArgv : empty;
    if (SimCore.RestartExe[0] == '/') {
        // The new program gets none of our files; marked rather than closed, so a program whose
        // restart fails still has them (its log, the sockets of other threads).
        struct rlimit rl {};
        long maxFd = getrlimit(RLIMIT_NOFILE, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY ? (long)rl.rlim_cur : 1024;
        for (long fd = maxFd - 1; fd >= 3; fd--) {
            int flags = fcntl((int)fd, F_GETFD);
            if (flags >= 0)
                fcntl((int)fd, F_SETFD, flags | FD_CLOEXEC);
        }
        execv(SimCore.RestartExe, argv);
    } else {
        errno = ENOENT;
    }
    fprintf(stderr, "ERROR: Failed to execute '%s': %s\n", SimCore.RestartExe, strerror(errno));
    return 127;
}

int SimCore_ConfigSignalHandler(void (*exitFcn)(void))
{
    if (exitFcn != nullptr)
        exitFunc = exitFcn;
    // Fatal signals run on a stack of their own, so a stack overflow still reaches the handler.
    static std::vector<char> altStack(64 * 1024);
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    bool haveAltStack = sigaltstack(&ss, nullptr) == 0;
    // A closed terminal (SIGHUP) ends the program as SIGTERM does, with its files finished; a file
    // beyond the size limit fails its write (EFBIG) and is reported there instead of killing us.
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR) {
        LogErrF(EC_General, "Can't install error handler");
        return -1;
    }
    const int signals[] = {SIGINT, SIGTERM, SIGSEGV, SIGBUS, SIGHUP};
    for (int sig : signals) {
        struct sigaction sa {};
        sa.sa_handler = signalHandler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = (sig == SIGSEGV || sig == SIGBUS) && haveAltStack ? SA_ONSTACK : 0;
        if (sigaction(sig, &sa, nullptr) != 0) {
            LogErrF(EC_General, "Can't install error handler");
            return -1;
        }
    }
    return 0;
}

void simCore_SetSignalLogFile(const char *path)
{
    if (signalLogFd >= 0)
        close(signalLogFd);
    signalLogFd = path != nullptr && *path != '\0' ? PathOpenLogFd(path, 0, nullptr) : -1;
}

void simCore_PollSignals(void)
{
    const int word = signalWord.load();
    const int sig = word & ~signalTaken;
    if (sig == 0)
        return;
    signalWord.store(signalTaken); // the handler changes only a word of 0: nothing comes between
    if (sig != SIGINT)
        Log("Caught signal %s (%d)\n", signalName(sig), sig);
    unsigned s = SimCore.State;
    bool inRun = (s >= SCState_Start && s <= SCState_EndLastCycle) || s == SCState_Pause;
    if (!inRun) {
        SimCore_State_Set(SCState_ShutDown);
        return;
    }
    // A running test run is brought to its end first, so its results are complete on disk. Cut
    // short, it is an error of that run: logged before its end, so that its session-log end line
    // says SIM_ABORT and the system log's SIM line counts it, as a pipeline reads them.
    if (s <= SCState_Simulate || s == SCState_Pause) {
        LogErrF(EC_General, "Testrun '%s' interrupted by signal %d", orEmpty(SimCore.TestRunName), sig);
        if (SimCore.SingleRun)
            SimCore_SingleRun_Failed("Testrun '%s' interrupted by signal %d", orEmpty(SimCore.TestRunName), sig);
    }
    SimCore_Initiate_Shutdown(1, nullptr, nullptr, nullptr, nullptr);
}

int simCore_SignalPending(void)
{
    return (signalWord.load(std::memory_order_relaxed) & ~signalTaken) != 0 ? 1 : 0;
}

void SimCore_SingleRun_Failed(const char *fmt, ...)
{
    // The start, end and result-writer threads report too.
    VQThLock lock(singleRunLock);
    if (inSingleRunFailure || !singleRunFailure.empty())
        return;
    char text[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    singleRunFailure = text;
}

int SimCore_SingleRun_ExitCode(void)
{
    std::string failure;
    {
        VQThLock lock(singleRunLock);
        failure = singleRunFailure;
    }
    if (failure.empty())
        return 0;
    SimCore_ReportExit1(failure.c_str());
    return 1;
}

void SimCore_ReportExit1(const char *what)
{
    std::string first = LogFirstError();
    std::string line = std::string(what) + ": exit code 1";
    if (!first.empty() && first != what)
        line += "; first error: " + first;
    LogErrF(EC_General, "%s", line.c_str());
    LogFlush();
    fprintf(stderr, "%s: %s\n", simCore_ProgramName(), line.c_str());
}

const char *simCore_ProgramName(void)
{
    const char *program = simCore.argv != nullptr && simCore.argv[0] != nullptr ? simCore.argv[0] : "";
    const char *slash = strrchr(program, '/');
    program = slash != nullptr ? slash + 1 : program;
    return *program != '\0' ? program : "velmotra-app";
}

void simCore_SingleRun_Reset(void)
{
    {
        VQThLock lock(singleRunLock);
        singleRunFailure.clear();
    }
    signalWord.store(0);
}

void ExitFcn(void)
{
    simCore_App()->IOCleanup();
    ZafsExit();
    SysUSleep(500000);
    LogCleanup();
    VQTh_Cleanup();
    SysCleanup();
}

void SpecialExit(void)
{
    if (exitFunc != nullptr)
        exitFunc();
    fflush(stdout);
    exit(1);
}

int SimCore_MainThreadInEmergencyLoop(void)
{
    return simCore.InEmergencyLoop;
}

void SimCore_MainThreadEmergencyStep(unsigned stepNo)
{
    SimCore.CycleNo = stepNo;
    TimeGlobal += SimCore.DeltaT > 0.0 ? SimCore.DeltaT : 0.001;
    SimCore.TimeWC = TimeGlobal;
    ZafsPoll((double)stepNo);
    simCore_PollSignals();
    std::vector<char> buf(1024);
    int channel = 0, len = 0, client = 0;
    while (ZafsGetAppMsgFrom(&channel, buf.data(), &len, &client) != 0)
        simCore_EvalZafMsg(channel, buf.data(), len, client);
    simCore_App()->UserMsgSend(stepNo, TimeGlobal);
    SimCore_ZafMsg_Send(stepNo, TimeGlobal);
}

void SimCore_MainThreadEmergency(void)
{
    SimCore_State_Set(SCState_Idle);
    SimCore_State_Switch();
    simCore.InEmergencyLoop = 1;
    ZafsSetInfo(nullptr, nullptr, "FATAL ERROR - Application stopped");
    if (!simCore.DictReady) {
        int rc = ZafsReady();
        if (rc != 0)
            LogErrF(EC_General, "ZAF: Ready failed. %s (%d)", ZafStrError(rc), rc);
        else
            simCore.DictReady = 1;
    }
    Log("\n");
    LogErrF(EC_General, "FATAL ERROR - Application stopped");
    Log("Eliminate the error and restart the application\n");
    LogFlush();
    if (simCore.DumpDict != nullptr || !simCore.DictReady)
        SpecialExit();
    SimCore_ZafSend_SimState();
    for (unsigned n = 0;; n++) {
        SimCore_MainThreadEmergencyStep(n);
        // A "quit" initiates a shut-down without a state to switch to: it ends this loop as well.
        if (SimCore.State == SCState_ShutDown || simCore_NextState() == SCState_ShutDown || SimCore.ShutDownKind != 0)
            SpecialExit();
        if ((n + 1) % 8 == 1)
            SysUSleep(10000);
    }
}

} // extern "C"
