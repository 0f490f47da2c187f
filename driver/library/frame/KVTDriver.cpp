// KVTDriver.cpp — the driver model library's frame: identity and library-wide settings, the life
// cycle of a driver (creation, host configuration, parameters, end of the run, release) and the
// thread services its background jobs use.
#include "KVTDriver.h"

#include "GetRoad.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LearnProc.h"
#include "SDV.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

// Takes a driver from allocation to release and holds the thread settings that all drivers of the
// process share. A host gets a handle from KVTDrv_New, installs its callbacks with KVTDrv_Config,
// loads parameters with KVTDrv_ParamRead and ends with KVTDrv_Finish, which stores learned
// knowledge and then calls KVTDrv_Delete. Callbacks live in the driver record, while thread
// functions, policy and priority are global, so the latest configuration counts for earlier
// drivers too. Errors are reported through fail, and the result handed back is the driver's
// ErrInd.
const char KVTDrv_LibVersion[] = "6.7.0";

int KVTDrv_Thread_Multi = 0;
int KVTDrv_Thread_Policy = 0;
int KVTDrv_Thread_Prio = 17;
tKVTDrvThreadFcts KVTDrv_thread = {nullptr, nullptr, nullptr};
int Drv_nlwd_active = 0;
const int KVTDrv_EnumID_LearnPhase = 4051500;

static_assert(sizeof(pthread_t) <= sizeof(tKVTDrvThreadId), "a thread id fits its slot");

namespace {

// Copies the bytes instead of casting the pointer, because pthread_t is an opaque type that may be
// narrower than the 64-bit slot; the static_assert above keeps the copy inside the slot.
pthread_t toPthread(const tKVTDrvThreadId *tid)
{
    pthread_t t{};
    std::memcpy(&t, tid, sizeof t);
    return t;
}

// Converts KiB to bytes and never goes below the platform minimum, since pthread_attr_setstacksize
// rejects less. A request of 64 gives 65536 bytes, or 262144 in a sanitizer build; zero or a
// negative request becomes 0 and so ends up as PTHREAD_STACK_MIN.
size_t stackBytes(int stackKiB)
{
    size_t bytes = stackKiB > 0 ? (size_t)stackKiB * 1024 : 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    bytes *= 4; // instrumented frames are several times larger
#endif
    return std::max(bytes, (size_t)PTHREAD_STACK_MIN);
}

// A refused scheduling request is said once per configuration, not at every job.
std::atomic<bool> schedRefusalReported{false};

// Returns 0 or the error number of the first step that failed; each later step is skipped once rc
// is set, so no thread starts with half-applied attributes.
int startThread(pthread_t *thread, size_t stack, bool explicitSched, tKVTDrvThreadFunc func, void *arg)
{
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_attr_setstacksize(&attr, stack);
    if (rc == 0 && explicitSched) {
        struct sched_param sp {};
        sp.sched_priority = KVTDrv_Thread_Prio;
        // Without this flag a new thread inherits the creator's scheduling and the policy and
        // priority set below are ignored.
        rc = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        if (rc == 0)
            rc = pthread_attr_setschedpolicy(&attr, KVTDrv_Thread_Policy);
        if (rc == 0)
            rc = pthread_attr_setschedparam(&attr, &sp);
    }
    if (rc == 0)
        rc = pthread_create(thread, &attr, func, arg);
    // The attributes are needed only during creation; destroying them does not affect the running
    // thread.
    pthread_attr_destroy(&attr);
    return rc;
}

// Valid only because the host exchange record sits at the head of tKVTDrv, so both share one
// address. Moving Dr away from the start of the record would break every entry point here.
tKVTDrv *asDrv(tKVTDrvDr *driver)
{
    return reinterpret_cast<tKVTDrv *>(driver);
}

// Hands back ErrInd as it stands after KVTDrv_ReportEnd, not the code passed in. drv must not be
// null; entry points check the handle first.
int fail(tKVTDrv *drv, int code, const char *text, const char *operation)
{
    KVTDrv_ThrowEx(code, "%s", text);
    KVTDrv_ReportEnd(drv, code, operation);
    return drv->ErrInd;
}

// Stores the three thread functions in their order; the first one missing fails the call, and the
// library goes back to running its jobs inline, so no missing function can be called later.
int installThreadFunctions(tKVTDrv *drv, const tKVTDrvThreadFcts &f, const char *operation)
{
    // New thread functions count as a new configuration, so a later scheduling refusal may be
    // reported once more.
    schedRefusalReported.store(false);
    KVTDrv_thread.Create = f.Create;
    if (f.Create == nullptr) {
        KVTDrv_Thread_Multi = 0;
        return fail(drv, 300, "No function for creating a thread.", operation);
    }
    KVTDrv_thread.Detach = f.Detach;
    if (f.Detach == nullptr) {
        KVTDrv_Thread_Multi = 0;
        return fail(drv, 300, "No function for detaching a thread.", operation);
    }
    KVTDrv_thread.Delete = f.Delete;
    if (f.Delete == nullptr) {
        KVTDrv_Thread_Multi = 0;
        return fail(drv, 300, "No function for deleting a thread.", operation);
    }
    return 0;
}

} // namespace

extern "C" {

/* Explicit scheduling only for a policy that is asked for (not the normal time-sharing one, which
   takes no priority) and allowed; a refused request falls back to the scheduling of the creating
   thread. Other failures (resources) are the caller's to report. */
int KVTDrv_thread_Create(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg)
{
    const size_t stack = stackBytes(stackKiB);
    pthread_t thread{};
    int rc;
    if (KVTDrv_Thread_Policy != SCHED_OTHER) {
        rc = startThread(&thread, stack, true, func, arg);
        // These three mean missing privilege, invalid values or an unsupported policy, which a
        // plain start can avoid. An error such as EAGAIN is returned without a second try.
        if (rc == EPERM || rc == EINVAL || rc == ENOTSUP) {
            // The atomic exchange lets exactly one of several threads that are refused at the same
            // time write the message.
            if (!schedRefusalReported.exchange(true)) {
                KVTDrv_ThrowEx(200,
                               "Job threads: scheduling policy %d with priority %d not allowed (%s); they run with "
                               "the scheduling of the simulation thread.",
                               KVTDrv_Thread_Policy, KVTDrv_Thread_Prio, strerror(rc));
                KVTDrv_ThrowEx(10, "Function: KVTDrv_thread_Create");
            }
            rc = startThread(&thread, stack, false, func, arg);
        }
    } else {
        rc = startThread(&thread, stack, false, func, arg);
    }
    if (rc == 0) {
        *tid = 0;
        // The slot is zeroed first so that bytes beyond a narrower pthread_t are defined. On
        // failure the slot is left untouched.
        std::memcpy(tid, &thread, sizeof thread);
    }
    return rc;
}

int KVTDrv_thread_Detach(tKVTDrvThreadId *tid)
{
    return pthread_detach(toPthread(tid));
}

// Blocks until the thread's function returns. A thread may be either detached or joined, once, so
// a slot given to KVTDrv_thread_Detach must not come here.
int KVTDrv_thread_Delete(tKVTDrvThreadId *tid)
{
    return pthread_join(toPthread(tid), nullptr);
}

int KVTDrv_IOReadDummy(tKVTDrvParam *)
{
    return 1;
}
int KVTDrv_KnowlWriteDummy(tKVTDrvDr *, tKVTDrvParam *)
{
    return 1;
}
int KVTDrv_SDCVWriteDummy(tKVTDrvDr *, tKVTDrvParam *)
{
    return 1;
}

void KVTDrv_SetInternalDefaults(tKVTDrvDr *driver)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_SetInternalDefaults");
        return;
    }
    tKVTDrv *drv = asDrv(driver);
    drv->LatGainBase = 10.0;
    drv->LatGainTime = 0.2;
    drv->LatGainTimeSlow = 10.0;
    const double longitudinal[4] = {1.0, 1.0, 1.0, 5.0};
    std::copy(longitudinal, longitudinal + 4, drv->LongDyn.IntConst);
}

tKVTDrvDr *KVTDrv_New(void)
{
    auto *drv = static_cast<tKVTDrv *>(KVTDrv_calloc(1, (int)sizeof(tKVTDrv)));
    if (drv == nullptr) {
        KVTDrv_ThrowEx(401, "Can't allocate new driver.");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_New");
        return nullptr;
    }
    drv->Self = drv;
    // Counted only after the allocation succeeded; KVTDrv_Finish takes it back.
    Drv_nlwd_active++;
    KVTDrv_SetInternalDefaults(&drv->Dr);
    drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1.0;
    drv->Dr.ReCon.StopDist = -1.0; // no stop requested
    drv->Dr.ReCon.StopTime = -1.0;
    drv->Jun.Index = -99;
    drv->ParamRead = KVTDrv_IOReadDummy;
    drv->SDCVWrite = KVTDrv_SDCVWriteDummy;
    drv->KnowlWrite = KVTDrv_KnowlWriteDummy;
    return &drv->Dr;
}

// Checks the required callbacks before storing any, so a refused configuration leaves the driver's
// previous callbacks in place. The memory limit is already applied by then.
int KVTDrv_Config(tKVTDrvDr *driver, tKVTDrvConfig *cfg)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Config");
    tKVTDrv *drv = asDrv(driver);
    if (cfg == nullptr)
        return fail(drv, 400, "No configuration available.", "KVTDrv_Config");
    if (KVTDrvLog.Everything == 1) {
        KVTDrv_LogLogo(10);
        KVTDrv_LogLogo(0);
    }
    if (cfg->MemSizeLimit != 0)
        KVTDrv_SetSizeofMemory(cfg->MemSizeLimit);
    if (cfg->ParamRead == nullptr)
        return fail(drv, 300, "No function for reading driver input file (1).", "KVTDrv_Config");
    if (cfg->KnowlWrite == nullptr)
        cfg->KnowlWrite = KVTDrv_KnowlWriteDummy;
    if (cfg->SDCVWrite == nullptr)
        cfg->SDCVWrite = KVTDrv_SDCVWriteDummy;
    if (cfg->RoadRouteEvalST == nullptr || cfg->RoadEnv == nullptr || cfg->RoadRouteLength == nullptr ||
        cfg->RoadRouteClosed == nullptr || cfg->RoadRouteGetWidth == nullptr)
        return fail(drv, 300, "No function for reading driver road information.", "KVTDrv_IOInit");
    drv->ParamRead = cfg->ParamRead;
    drv->KnowlWrite = cfg->KnowlWrite;
    drv->SDCVWrite = cfg->SDCVWrite;
    drv->RoadHandle = cfg->RoadHandle;
    drv->RoadRouteEvalST = cfg->RoadRouteEvalST;
    drv->RoadEnv = cfg->RoadEnv;
    drv->RoadRouteLength = cfg->RoadRouteLength;
    drv->RoadRouteClosed = cfg->RoadRouteClosed;
    drv->RoadRouteGetWidth = cfg->RoadRouteGetWidth;
    if (cfg->MultiThread == 0) {
        KVTDrv_Thread_Multi = 0;
        return 0;
    }
    // Any nonzero MultiThread is stored as 1. The flag is set before the functions are checked,
    // and installThreadFunctions clears it again if one is null; the library's own thread
    // functions are not substituted here.
    KVTDrv_Thread_Multi = 1;
    KVTDrv_Thread_Policy = cfg->ThreadPolicy;
    KVTDrv_Thread_Prio = cfg->ThreadPrio;
    return installThreadFunctions(drv, {cfg->ThreadCreate, cfg->ThreadDetach, cfg->ThreadDelete}, "KVTDrv_Config");
}

// Replaces the thread functions after a KVTDrv_Config that turned threads on; with inline jobs it
// changes nothing and reports 200.
int KVTDrv_ThreadInit(tKVTDrvDr *driver, int (*create)(tKVTDrvThreadId *, int, tKVTDrvThreadFunc, void *),
                      int (*detach)(tKVTDrvThreadId *), int (*del)(tKVTDrvThreadId *))
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_ThreadInit");
    tKVTDrv *drv = asDrv(driver);
    if (KVTDrv_Thread_Multi == 0)
        return fail(drv, 200, "No multithread mode (KVTDrv_Thread_Multi) defined.", "KVTDrv_ThreadInit");
    return installThreadFunctions(drv, {create, detach, del}, "KVTDrv_ThreadInit");
}

int KVTDrv_ParamRead(tKVTDrvDr *driver, const char *name)
{
    if (driver == nullptr || name == nullptr || name[0] == '\0') {
        KVTDrv_ThrowEx(400, "No drv struct or FName available.");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_ParamRead");
        return 400;
    }
    tKVTDrv *drv = asDrv(driver);
    auto param = std::make_unique<tKVTDrvParam>();
    // Defaults go in before the reader runs, so a value the reader does not touch keeps its
    // default.
    KVTDrv_SetParamDefaults(driver, param.get());
    param->KnowlWriteFn = drv->KnowlWrite;
    // A name longer than FName is cut to fit and still terminated, while the log name below uses
    // the full text: "car" gives "car.driver.prot".
    snprintf(param->FName, sizeof param->FName, "%s", name);
    if (!KVTDrvLog.Active)
        KVTDrv_LogInit((std::string(name) + ".driver.prot").c_str());
    const int rc = drv->ParamRead(param.get());
    if (rc != 0)
        KVTDrv_ErrIndSet(drv, rc);
    // Runs even when the reader returned an error; that code has already been passed to the
    // driver, and the caller sees ErrInd.
    KVTDrv_ParamSet(driver, param.get());
    return drv->ErrInd;
}

// Collects the current parameters into a temporary record and returns the writer's own result,
// without entering it in ErrInd.
int KVTDrv_KnowlWrite(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_KnowlWrite");
    tKVTDrv *drv = asDrv(driver);
    auto param = std::make_unique<tKVTDrvParam>();
    KVTDrv_ParamGet(driver, param.get(), 1, 1, nullptr);
    return drv->KnowlWrite(driver, param.get());
}

int KVTDrv_SetMultiStep(tKVTDrvDr *driver, int mode)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_SetMultiStep");
    if (mode != 2) {
        KVTDrv_ThrowEx(400, "Actually second argument has to be 2.");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_SetMultiStep");
        // A wrong mode gives -1 here instead of the message code 400.
        return -1;
    }
    asDrv(driver)->MultiStep = 2;
    return 0;
}

void KVTDrv_Delete(tKVTDrvDr *driver)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_Delete");
        return;
    }
    tKVTDrv *drv = asDrv(driver);
    KVTDrv_Th_Delete(drv);
    KVTDrv_RoadDelete(drv);
    KVTDrv_LatDynDelete(drv);
    if (drv->Long.Active == 1)
        KVTDrv_LongDynDelete(drv);
    KVTDrv_SpDelete(drv->SDV.Sp);
    // Cleared so that KVTDrv_SDVDelete, which gets the same record next, does not find a pointer
    // already released.
    drv->SDV.Sp = nullptr;
    KVTDrv_SDVDelete(drv);
    // Comes last because the calls above still work on the record; the size matches the one given
    // to KVTDrv_calloc. The handle is invalid from here on.
    KVTDrv_free((int)sizeof(tKVTDrv), drv);
}

int KVTDrv_Finish(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Finish");
    tKVTDrv *drv = asDrv(driver);
    // Starts from zero so that the result covers the end of the run only, not messages from
    // earlier steps.
    drv->ErrInd = 0;
    Drv_nlwd_active--;
    const tKVTDrvParamLearn &learn = drv->Learn;
    if (learn.VehicleLimits || learn.MaxSpeed)
        KVTDrv_StoreSpAero(drv, 2);
    if (learn.VehicleLimits)
        KVTDrv_LearnNEng(drv);
    // 999 is the phase value accepted as finished. The return value is dropped because ErrInd is
    // read below; knowledge is written even when incomplete.
    if ((learn.ControllerDyn || learn.VehicleLimits) && drv->LearnPhase != 999)
        fail(drv, 202, "Learn procedure not finished, knowledge not complete.", "KVTDrv_Finish");
    if (learn.ControllerDyn || learn.VehicleLimits || learn.MaxSpeed)
        KVTDrv_KnowlWrite(driver);
    // Saved now because KVTDrv_Delete frees the record, and the reference learn with it.
    const int result = drv->ErrInd;
    if (drv->OperatingMode == 6666)
        KVTDrv_SumCheckReport(drv);
    KVTDrv_Delete(driver);
    // Checked after the release, so this driver's own memory is no longer in use. With two live
    // drivers the first call lowers the count from 2 to 1 and keeps the shared log open; the
    // second reaches 0 and closes it.
    if (Drv_nlwd_active == 0) {
        KVTDrv_CheckMemoryInUse(nullptr);
        KVTDrv_LogDelete();
    }
    return result;
}

} // extern "C"
