// VQThread.cpp — named thread kinds, thread start and end, priorities, mutexes and semaphores.
// The kind table is shared by the main, start, end and writer threads, so a lock guards it; the
// log is never called while that lock is held (the log itself asks the table whether its writer
// thread runs).
#include "VQThread.h"

#include "Log.h"
#include "VQMem.h"

#include <errno.h>
#include <sched.h>
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// Manages threads through slots of a table: VQTh_Init fills the fixed slots using the calling
// thread's policy and priority, VQTh_Define adds named ones, and VQTh_Create starts a detached
// thread with a slot's settings. The slot's Thread field ties these together: creation stores the
// id, and cancelling, exiting or ending clears it. The priority calls read the slot and apply it
// to the running thread. Calls that take a kind are refused until its slot has a name, so
// VQTh_Init or VQTh_Define comes first. The mutex, semaphore and owner functions at the end don't
// use the table.
tVQThread VQThreads[VQTH_NKINDS];
int VQPrio_Normal = 0;
int VQPrio_Low = 0;

namespace {

// Statically initialized, so it can be taken before VQTh_Init has run. It is not recursive: code
// that holds it must not call kindName or anything else that locks it.
tVQThMutex tableLock = PTHREAD_MUTEX_INITIALIZER;

// VQTh_Define hands out slots 32 to 63. The fixed kinds take 0 to 7, and 8 to 31 stay nameless, so
// validKindLocked rejects them.
constexpr int firstDynamicKind = 32;
constexpr int dynamicStackSize = 102400;

struct FixedKind {
    const char *name;
    int stackSize;
    int multiThread;
};
// The position is the kind number: VQTh_Init copies entry i into slot i, so the order must match
// the VQThKind_ enum.
constexpr FixedKind fixedKinds[] = {
    {"main", 10240, 0},       {"logging", 51200, 0},   {"dstore", 102400, 0},     {"driver", 102400, 0},
    {"sim_start", 972800, 1}, {"sim_stop", 972800, 1}, {"oversample", 102400, 0}, {"xcp", 102400, 0},
};

int setupPolicy = SCHED_OTHER;

struct StartInfo {
    int kind;
    tVQThFunc func;
};

bool validKindLocked(int kind)
{
    return kind >= 0 && kind < VQTH_NKINDS && VQThreads[kind].Name != nullptr;
}

// Returns a copy because the entry's own name may be freed once the lock is released; an invalid
// kind gives an empty string.
std::string kindName(int kind)
{
    VQThLock lk(tableLock);
    return validKindLocked(kind) ? VQThreads[kind].Name : "";
}

// The caller holds tableLock. The entry takes over name, which must be a malloc block since a
// later fill or reset frees it.
void fillEntry(tVQThread &e, char *name, int stackSize, int multiThread)
{
    free(e.Name);
    e.Name = name;
    e.StackSize = stackSize;
    e.Policy = setupPolicy;
    e.Priority = VQPrio_Normal;
    e.LowPriority = VQPrio_Low;
    e.Thread = 0;
    e.MultiThread = multiThread;
}

// Forgets the kind's thread when the ending thread is still the one recorded, however it ends
// (return, VQTh_Exit or cancellation), so that VQTh_isActive turns false.
struct ForgetOnEnd {
    int kind;
    ~ForgetOnEnd()
    {
        VQThLock lk(tableLock);
        // A kind can have several threads but records only the latest. If A starts, then B, the
        // slot holds B's id, and A's end must leave it alone.
        if (VQThreads[kind].Thread != 0 && pthread_equal(VQThreads[kind].Thread, pthread_self()))
            VQThreads[kind].Thread = 0;
    }
};

void *threadStart(void *arg)
{
    // Copied and freed before the thread function runs, because that function may leave through
    // VQTh_Exit or cancellation and never return here.
    StartInfo si = *static_cast<StartInfo *>(arg);
    delete static_cast<StartInfo *>(arg);

    // Deferred cancellation: a cancelled thread stops only at a cancellation point and unwinds,
    // so it never leaves a lock held or the heap half-updated.
    int rc = pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, nullptr);
    if (rc != 0)
        LogErrF(EC_General, "pthread_setcancelstate(): %s", strerror(rc));
    rc = pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
    if (rc != 0)
        LogErrF(EC_General, "pthread_setcanceltype(): %s", strerror(rc));

    ForgetOnEnd forget{si.kind};
    return si.func(nullptr);
}

// Zero or negative sizes count as 0 and are raised to the system minimum. A dynamic kind's 102400
// bytes become 409600 in a sanitizer build.
size_t effectiveStackSize(int stackSize)
{
    size_t s = stackSize > 0 ? (size_t)stackSize : 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    s *= 4; // instrumented frames are several times larger
#endif
    return s < (size_t)PTHREAD_STACK_MIN ? (size_t)PTHREAD_STACK_MIN : s;
}

// Returns pthread_create's error code, 0 on success. The new thread owns si only on success; after
// a failure the caller still has it and may try again.
int startThread(pthread_t *tid, const tVQThread &e, StartInfo *si, bool explicitSched)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, effectiveStackSize(e.StackSize));
    if (explicitSched) {
        struct sched_param sp {};
        sp.sched_priority = e.Priority;
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, e.Policy);
        pthread_attr_setschedparam(&attr, &sp);
    }
    int rc = pthread_create(tid, &attr, threadStart, si);
    pthread_attr_destroy(&attr);
    return rc;
}

// Changes only the priority and keeps the policy the thread runs with. Gives -1 when the kind is
// invalid or has no recorded thread.
int setPriority(int kind, bool low)
{
    pthread_t tid;
    int prio;
    {
        VQThLock lk(tableLock);
        if (!validKindLocked(kind) || VQThreads[kind].Thread == 0)
            return -1;
        tid = VQThreads[kind].Thread;
        prio = low ? VQThreads[kind].LowPriority : VQThreads[kind].Priority;
    }
    int policy;
    struct sched_param sp {};
    int rc = pthread_getschedparam(tid, &policy, &sp);
    if (rc == 0) {
        sp.sched_priority = prio;
        rc = pthread_setschedparam(tid, policy, &sp);
    }
    if (rc == EPERM)
        return 0; // the process may not raise priorities: keep running as it is
    if (rc != 0) {
        // Runs after the lock's block has closed, since kindName takes tableLock itself.
        LogErrF(EC_General, "Can't set %s sched param (%s)", kindName(kind).c_str(), strerror(rc));
        return -1;
    }
    return 0;
}

} // namespace

extern "C" {

void VQTh_Init(void)
{
    VQThLock lk(tableLock);
    for (tVQThread &e : VQThreads) {
        free(e.Name);
        e = tVQThread{};
    }
    int policy = SCHED_OTHER;
    struct sched_param sp {};
    if (pthread_getschedparam(pthread_self(), &policy, &sp) != 0) {
        policy = SCHED_OTHER;
        sp.sched_priority = 0;
    }
    setupPolicy = policy;
    VQPrio_Normal = sp.sched_priority;
    int minPrio = sched_get_priority_min(policy);
    // The low priority is one step down only if that stays above the policy's minimum. With a
    // minimum of 1, priority 50 gives 49, but 2 stays 2.
    VQPrio_Low = VQPrio_Normal - minPrio >= 2 ? VQPrio_Normal - 1 : VQPrio_Normal;

    int kind = 0;
    for (const FixedKind &f : fixedKinds) {
        char *name = VQ_StrDup(f.name);
        fillEntry(VQThreads[kind++], name, f.stackSize, f.multiThread);
    }
    // Records the caller as the main thread, so VQTh_Init belongs on that thread.
    VQThreads[0].Thread = pthread_self();
}

// Takes the first slot that is free or already has this name, so defining a name again returns the
// same kind with its settings reset. Returns -1 when all dynamic slots hold other names.
int VQTh_Define(const char *name)
{
    if (name == nullptr)
        return -1;
    int kind = -1;
    {
        VQThLock lk(tableLock);
        for (int k = firstDynamicKind; k < VQTH_NKINDS; k++) {
            if (VQThreads[k].Name == nullptr || strcmp(VQThreads[k].Name, name) == 0) {
                kind = k;
                break;
            }
        }
        if (kind < 0)
            return -1;
        fillEntry(VQThreads[kind], VQ_StrDup(name), dynamicStackSize, 1);
        return kind;
    }
}

void VQTh_Cleanup(void)
{
    VQThLock lk(tableLock);
    for (tVQThread &e : VQThreads) {
        free(e.Name);
        e = tVQThread{};
    }
}

// Changes the table only: a running thread keeps its priority until VQTh_ReconfigurePriority,
// while a later VQTh_Create uses the new value.
int VQTh_AttribSet(int kind, int attrib, long value)
{
    std::string name;
    {
        VQThLock lk(tableLock);
        if (!validKindLocked(kind))
            return -1;
        if (attrib == VQThAttr_Priority) {
            VQThreads[kind].Priority = (int)value;
            return 0;
        }
        if (attrib == VQThAttr_MultiThread) {
            VQThreads[kind].MultiThread = value != 0 ? 1 : 0;
            return 0;
        }
        name = VQThreads[kind].Name;
    }
    LogErrF(EC_General, "%s thread: 'Set' of illegal attribute %d", name.c_str(), attrib);
    return -1;
}

// An invalid kind also gives 0, so a 0 does not prove that the kind exists.
long VQTh_AttribGet(int kind, int attrib)
{
    std::string name;
    {
        VQThLock lk(tableLock);
        if (!validKindLocked(kind))
            return 0;
        const tVQThread &e = VQThreads[kind];
        switch (attrib) {
        case VQThAttr_StackSize: return e.StackSize;
        case VQThAttr_Policy: return e.Policy;
        case VQThAttr_Priority: return e.Priority;
        case VQThAttr_LowPriority: return e.LowPriority;
        case VQThAttr_ThreadId: return (long)e.Thread;
        case VQThAttr_MultiThread: return e.MultiThread;
        default: name = e.Name;
        }
    }
    LogErrF(EC_General, "%s thread: 'Get' of illegal attribute %d", name.c_str(), attrib);
    return 0;
}

// Also returns 0 without starting anything when the kind's MultiThread is 0; the caller then has
// to do the work inline.
int VQTh_Create(int kind, tVQThFunc func)
{
    if (func == nullptr)
        return -1;
    std::string name;
    int rc;
    {
        VQThLock lk(tableLock);
        if (!validKindLocked(kind))
            return -1;
        tVQThread &e = VQThreads[kind];
        if (!e.MultiThread)
            return 0;
        // The lock is held until the id is stored, so a thread that ends at once cannot clear
        // its entry before it was written.
        auto si = std::make_unique<StartInfo>(StartInfo{kind, func});
        pthread_t tid;
        rc = startThread(&tid, e, si.get(), true);
        if (rc == EPERM || rc == EINVAL)
            rc = startThread(&tid, e, si.get(), false); // priority refused: inherit ours
        if (rc == 0) {
            // The thread may already have deleted the block. release() only drops the pointer, so
            // it isn't freed twice.
            si.release();
            e.Thread = tid;
            return 0;
        }
        name = e.Name;
    }
    LogErrF(EC_General, "Can't create %s thread (%s)", name.c_str(), strerror(rc));
    return -1;
}

int VQTh_isActive(int kind)
{
    VQThLock lk(tableLock);
    return validKindLocked(kind) && VQThreads[kind].Thread != 0 ? 1 : 0;
}

void VQTh_Cancel(int kind)
{
    int rc = 0;
    {
        VQThLock lk(tableLock);
        if (!validKindLocked(kind) || VQThreads[kind].Thread == 0)
            return;
        // Cancelled under the lock: a recorded id belongs to a thread that has not ended yet.
        rc = pthread_cancel(VQThreads[kind].Thread);
        // VQTh_isActive reports 0 from here on, although the thread may run on to its next
        // cancellation point.
        VQThreads[kind].Thread = 0;
    }
    if (rc != 0)
        LogErrF(EC_General, "VQTh_Cancel(): pthread_cancel(): %s", strerror(rc));
}

void VQTh_Exit(int kind)
{
    {
        VQThLock lk(tableLock);
        if (validKindLocked(kind))
            VQThreads[kind].Thread = 0;
    }
    // The lock must be released by now: pthread_exit unwinds the stack, and ForgetOnEnd's
    // destructor takes it again.
    pthread_exit(nullptr);
}

int VQTh_ReconfigurePriority(int kind)
{
    return setPriority(kind, false);
}

// Lowers the thread's priority and at once restores it; if lowering fails, the second step is
// skipped.
void VQTh_AlternatePriorities(int kind)
{
    if (setPriority(kind, true) == 0)
        setPriority(kind, false);
}

int VQTh_MutexInit(tVQThMutex *mutex)
{
    return pthread_mutex_init(mutex, nullptr) == 0 ? 0 : 1;
}

int VQTh_MutexDestroy(tVQThMutex *mutex)
{
    return pthread_mutex_destroy(mutex);
}

int VQTh_MutexLock(tVQThMutex *mutex)
{
    return pthread_mutex_lock(mutex);
}

int VQTh_MutexUnlock(tVQThMutex *mutex)
{
    return pthread_mutex_unlock(mutex);
}

int VQTh_SemCreate(tVQThSem *sem, unsigned value)
{
    return sem_init(sem, 0, value) == 0 ? 0 : -1;
}

int VQTh_SemDestroy(tVQThSem *sem)
{
    return sem_destroy(sem);
}

int VQTh_SemSignal(tVQThSem *sem)
{
    return sem_post(sem);
}

// Stores without checking for a previous owner, so the last claim wins.
void VQTh_OwnerClaim(tVQThOwner *owner)
{
    __atomic_store_n(&owner->Thread, (unsigned long)pthread_self(), __ATOMIC_RELEASE);
}

// The release store pairs with the acquire load in VQTh_OwnerIsCaller: a thread that sees 0 there
// also sees what the old owner wrote before.
void VQTh_OwnerRelease(tVQThOwner *owner)
{
    __atomic_store_n(&owner->Thread, 0ul, __ATOMIC_RELEASE);
}

int VQTh_OwnerIsCaller(const tVQThOwner *owner)
{
    unsigned long t = __atomic_load_n(&owner->Thread, __ATOMIC_ACQUIRE);
    return t == 0 || pthread_equal((pthread_t)t, pthread_self()) ? 1 : 0;
}

void VQTh_OwnerFailed(const tVQThOwner *owner, const char *operation)
{
    // Not through the log: the message must get out even when the log is what is misused.
    fprintf(stderr, "%s: %s called from a thread that does not own it (owner %#lx, caller %#lx)\n",
            owner->What != nullptr ? owner->What : "?", operation != nullptr ? operation : "?",
            __atomic_load_n(&owner->Thread, __ATOMIC_ACQUIRE), (unsigned long)pthread_self());
    abort();
}

int VQTh_SemWait(tVQThSem *sem)
{
    // A signal that interrupts the wait is no failure: wait again.
    while (sem_wait(sem) != 0) {
        if (errno != EAGAIN && errno != EINTR)
            return -1;
    }
    return 0;
}

} // extern "C"
