// SimCoreOptions.cpp — small services of the core: recording a start request, the system log,
// the core's part of the configuration export, thread mode, vehicle classes, the option list, the
// wait requests of animation clients and a few text helpers.
#include "PathUtils.h"
#include "SimCorePriv.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQMem.h"
#include "VQThread.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// Appends system log lines to a descriptor that the first line opens, while a helper thread, woken
// through a semaphore after a write, does the syncing. Closing the log resets the descriptor, so a
// later line opens it anew. SimStart stores its arguments in the SimCore record, derives the
// output name from the test run name and then sets the start state. The option list lives in
// simCore.Options, whereas the wait requests and the output name are static here and keep their
// contents between calls.
int sysLogFd = -1;

// The system log's lines reach the disk through a thread of their own: a sync takes tens of
// milliseconds on a busy disk, which the start of a run must not wait for. Without that thread
// the writer syncs itself.
struct SysLogSync {
    int kind = -1;
    bool running = false;
    tVQThSem pending{}, done{};
    // Atomic because the closing thread sets it while the helper reads it. It must be set before
    // pending is signalled, or the helper could wake, see no stop and go back to waiting.
    std::atomic<bool> stop{false};
} sysLogSync;

void *sysLogSyncMain(void *)
{
    for (;;) {
        VQTh_SemWait(&sysLogSync.pending);
        if (sysLogSync.stop)
            break;
        fdatasync(sysLogFd);
    }
    // Tells stopSysLogSync that the loop is left and no sync uses the descriptor any more.
    VQTh_SemSignal(&sysLogSync.done);
    return nullptr;
}

// A failure on the way leaves running false and destroys the semaphores already created, so
// SimCore_SystemLog syncs in the caller instead.
void startSysLogSync()
{
    SysLogSync &y = sysLogSync;
    y.kind = VQTh_Define("syslog_sync");
    if (y.kind < 0 || VQTh_SemCreate(&y.pending, 0) != 0)
        return;
    if (VQTh_SemCreate(&y.done, 0) != 0) {
        VQTh_SemDestroy(&y.pending);
        return;
    }
    // Needed when the log is opened again after a close: stopSysLogSync leaves the flag true, and
    // a new helper would end at its first wake-up.
    y.stop = false;
    y.running = VQTh_Create(y.kind, sysLogSyncMain) == 0 && VQTh_isActive(y.kind);
    if (!y.running) {
        VQTh_SemDestroy(&y.pending);
        VQTh_SemDestroy(&y.done);
    }
}

// Waits for the last line's sync, then ends the thread.
void stopSysLogSync()
{
    SysLogSync &y = sysLogSync;
    // Covers a log never opened and a helper that did not start; the semaphores do not exist then
    // and must not be touched.
    if (!y.running)
        return;
    y.stop = true;
    VQTh_SemSignal(&y.pending);
    VQTh_SemWait(&y.done);
    VQTh_SemDestroy(&y.pending);
    VQTh_SemDestroy(&y.done);
    y.running = false;
}

constexpr int maxWaitRequests = 20;
struct WaitRequest {
    int who;
    double targetTime;
};
// The first nWaitRequests entries are valid, without gaps and with one entry per who. Their order
// means nothing, because a removal moves the last entry.
WaitRequest waitRequests[maxWaitRequests];
int nWaitRequests = 0;

std::string outFName = "UNKNOWN";

// A start argument counts when it is neither missing, empty nor begins with a newline.
bool given(const char *text)
{
    return text != nullptr && text[0] != '\0' && text[0] != '\n';
}

} // namespace

extern "C" {

// The test run name must be stored before the two lines that fall back on it or derive from it:
// with neither testRun nor testRunFName given, TestRunName, TestRunFName and the output name all
// become "unknown". The state is set last, when the texts and the cleared StopByUser are in place.
void SimStart(const char *project, const char *user, const char *testRun, const char *testRunFName,
              const char *resultFName)
{
    simCore_SetStr(&SimCore.ProjectName, given(project) ? project : SimCore.HostDir);
    simCore_SetStr(&SimCore.UserName, given(user) ? user : "unknown");
    simCore_SetStr(&SimCore.TestRunName, given(testRun) ? testRun : "unknown");
    simCore_SetStr(&SimCore.TestRunFName, given(testRunFName) ? testRunFName : SimCore.TestRunName);
    simCore_SetStr(&SimCore.ResultFName, given(resultFName) ? resultFName : "");
    SimCore_SetOutFName(SimCore.TestRunName);
    simCore.StopByUser = 0;
    SimCore_State_Set(SCState_Start);
}

void SimCore_SystemLog(const char *fmt, ...)
{
    if (sysLogFd < 0) {
        const char *path = SimCore.SysLogFName != nullptr ? SimCore.SysLogFName : "";
        const char *why = "no file name";
        // Others may read the host's system log, but not write into it.
        sysLogFd = *path != '\0' ? PathOpenLogFdMode(path, 0, 0664, &why) : -1;
        // After a failed open sysLogFd stays -1, so this message is dropped and the next call
        // tries the open again.
        if (sysLogFd < 0) {
            LogErrF(EC_Init, "Can't open system logfile '%s': %s", path, why);
            return;
        }
        startSysLogSync();
    }
    char line[2048];
    va_list ap;
    va_start(ap, fmt);
    int n = LogFormatV(line, sizeof line, fmt, ap); // a name cannot start a line of its own
    va_end(ap);
    if (n <= 0)
        return;
    // Keeps room for the newline when the text was cut: with n = 3000 len becomes 2046, the
    // newline lands at index 2046 and 2047 bytes are written. No terminating null is needed, as
    // write takes a length.
    size_t len = (size_t)n < sizeof line - 2 ? (size_t)n : sizeof line - 2;
    line[len++] = '\n';
    if (write(sysLogFd, line, len) < 0)
        return;
    if (sysLogSync.running)
        VQTh_SemSignal(&sysLogSync.pending);
    else
        fdatasync(sysLogFd);
}

void simCore_SystemLog_Close(void)
{
    // The helper reads sysLogFd for its syncs, so it has to end before the descriptor is closed.
    stopSysLogSync();
    if (sysLogFd >= 0)
        close(sysLogFd);
    sysLogFd = -1;
}

int SimCore_ExportConfig(void)
{
    tInfos *inf = SimCore.ConfigExport;
    if (inf == nullptr)
        return -1;
    char date[64];
    time_t start = (time_t)SimCore.StartTime1970;
    GetLocalDateStr(date, sizeof date, "%Y-%m-%d %H:%M:%S", &start);
    InfoSetStr(inf, "TestRig.StartTime1970Str", date);
    InfoSetLLong(inf, "TestRig.StartTime1970", (long long)SimCore.StartTime1970);
    InfoSetStrF(inf, "Velmotra.Library", "%s %s #%s\n", SimCoreInfo.Arch, SimCoreInfo.Version, SimCoreInfo.BuildNo);
    InfoSetStrF(inf, "Velmotra.Compiled", "%s@%s %s", SimCoreInfo.CompileUser, SimCoreInfo.CompileSystem,
                SimCoreInfo.CompileTime);
    InfoSetStr(inf, "Velmotra.CompileFlags", SimCoreInfo.CompileFlags);
    simCore_SetVersionKeys(inf, 1);
    return 0;
}

void simCore_SetVersionKeys(tInfos *inf, int withZUB)
{
    const tSimCoreInfo &i = SimCoreInfo;
    InfoSetStr(inf, "Velmotra.Version", i.Version);
    InfoSetStr(inf, "Velmotra.Version.Plendor", i.Version_Plendor);
    InfoSetStr(inf, "Velmotra.Version.Zaf", i.Version_Zaf);
    InfoSetStr(inf, "Velmotra.Version.Info", i.Version_Info);
    // With withZUB 0 the key is left as it stands in inf, not removed.
    if (withZUB)
        InfoSetStr(inf, "Velmotra.Version.ZUB", i.Version_ZUB);
    InfoSetStr(inf, "Velmotra.Version.Driver", i.Version_Driver);
    InfoSetStr(inf, "Velmotra.Version.Road", i.Version_Road);
    InfoSetStr(inf, "Velmotra.Version.Tire", i.Version_Tire);
}

int SimCore_SetMultiThreadMode(int mode)
{
    static const int kinds[] = {VQThKind_Main, VQThKind_Logging, VQThKind_DStore, VQThKind_SimStart, VQThKind_SimStop};
    int rv = 0;
    for (int kind : kinds)
        rv = VQTh_AttribSet(kind, VQThAttr_MultiThread, mode);
    return rv;
}

// A value outside the listed classes also gives "Generic". The result is a string constant and
// must not be freed.
const char *SimCore_VhclClass_Str(int vhclClass)
{
    switch (vhclClass) {
    case VhclClass_Car: return "Car";
    case VhclClass_MCycle: return "MCycle";
    case VhclClass_Truck: return "Truck";
    case VhclClass_Trailer: return "Trailer";
    case VhclClass_Trailer2: return "Trailer2";
    default: return "Generic";
    }
}

void SimCore_SetVhclClass(int vhclClass)
{
    SimCore.VhclClass = vhclClass;
}

void SimCore_Option_Add(const char *text)
{
    tSimCoreOptions &o = simCore.Options;
    // One slot is kept for the closing null, so a capacity of 8 holds seven texts; adding the
    // eighth (n = 7, 7 + 1 >= 8) first grows the list to 16.
    if (o.n + 1 >= o.max) {
        int max = o.max == 0 ? 8 : 2 * o.max;
        o.List = static_cast<char **>(VQ_Realloc(o.List, (size_t)max * sizeof(char *)));
        o.max = max;
    }
    o.List[o.n++] = VQ_StrDup(text != nullptr ? text : "");
    o.List[o.n] = nullptr;
}

void SimCore_Option_Cleanup(void)
{
    tSimCoreOptions &o = simCore.Options;
    for (int i = 0; i < o.n; i++)
        free(o.List[i]);
    free(o.List);
    // Zeroing count, capacity and pointer lets SimCore_Option_Add begin a new list, and a second
    // cleanup finds nothing to free.
    o = tSimCoreOptions{};
}

void SimCore_Wait_Reset(void)
{
    nWaitRequests = 0;
}

// A client that is already waiting gets its target time replaced, even by an earlier one. When all
// 20 entries are taken, a further client is not recorded.
void SimCore_Wait_MarkAsBusy(int who, double targetTime)
{
    if (simCore.LogFlags[SCLog_AnmWait])
        Log("AnmWait: MarkAsBusy(who=%d, targettime=%g) TimeWC=%g\n", who, targetTime, SimCore.TimeWC);
    for (int i = 0; i < nWaitRequests; i++) {
        if (waitRequests[i].who == who) {
            waitRequests[i].targetTime = targetTime;
            return;
        }
    }
    if (nWaitRequests < maxWaitRequests)
        waitRequests[nWaitRequests++] = WaitRequest{who, targetTime};
}

// Removes the client and returns the latest target time among those still waiting, 0.0 when none
// is left. With (1, 5.0), (2, 8.0) and (3, 6.5), ready from 2 moves client 3 into its slot and
// returns 6.5. The index stays put after a removal because the entry moved in must be checked too.
double SimCore_Wait_MarkAsReady(int who)
{
    for (int i = 0; i < nWaitRequests;) {
        if (waitRequests[i].who == who)
            waitRequests[i] = waitRequests[--nWaitRequests];
        else
            i++;
    }
    double latest = 0.0;
    for (int i = 0; i < nWaitRequests; i++)
        if (i == 0 || waitRequests[i].targetTime > latest)
            latest = waitRequests[i].targetTime;
    if (simCore.LogFlags[SCLog_AnmWait])
        Log("AnmWait: MarkAsReady(who=%d) maxtargettime=%g TimeWC=%g\n", who, latest, SimCore.TimeWC);
    return latest;
}

char *SimCore_cat(const char *a, const char *b)
{
    // The next call overwrites the result, so neither argument may be an earlier result. Longer
    // texts are cut at 4095 characters.
    static char buf[4096];
    snprintf(buf, sizeof buf, "%s%s", a != nullptr ? a : "", b != nullptr ? b : "");
    return buf;
}

// An equal text leaves the pointer untouched, so holders of it stay valid. A null text turns a
// null field into an owned empty text, keeps an empty one and clears a filled one.
void SimCore_UpdateStrIfNeeded(char **field, const char *text)
{
    if (field == nullptr)
        return;
    bool fieldEmpty = *field == nullptr || **field == '\0';
    if (text == nullptr) {
        if (fieldEmpty) {
            if (*field == nullptr)
                *field = VQ_StrDup("");
            return;
        }
        simCore_SetStr(field, nullptr);
        return;
    }
    if (*field != nullptr && strcmp(*field, text) == 0)
        return;
    simCore_SetStr(field, text);
}

int Default_Wait(void)
{
    return 0;
}

void SimCore_SetOutFName(const char *name)
{
    // One name in a result path: no directory levels, no line breaks or other control characters.
    outFName = name != nullptr ? name : "";
    // For example "a/b" becomes "a_b". The cast keeps bytes from 0x80 up, as in UTF-8 names, from
    // counting as negative and being replaced as control characters.
    for (char &c : outFName)
        if (c == '/' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F)
            c = '_';
}

const char *SimCore_GetOutFName(void)
{
    // Points into outFName, so it is valid only until the next SimCore_SetOutFName.
    return outFName.c_str();
}

} // extern "C"
