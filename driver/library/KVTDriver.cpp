// KVTDriver.cpp — identity of the driver model library, its library-wide settings and the thread
// services its background jobs use.
#include "KVTDriver.h"

#include "KVTDrvPriv.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <climits>
#include <cstring>

const char KVTDrv_LibVersion[] = "6.7.0";

int KVTDrv_Thread_Multi = 0;
int KVTDrv_Thread_Policy = 0;
int KVTDrv_Thread_Prio = 17;
tKVTDrvThreadFcts KVTDrv_thread = {nullptr, nullptr, nullptr};

static_assert(sizeof(pthread_t) <= sizeof(tKVTDrvThreadId), "a thread id fits its slot");

namespace {

pthread_t toPthread(const tKVTDrvThreadId *tid)
{
    pthread_t t{};
    std::memcpy(&t, tid, sizeof t);
    return t;
}

size_t stackBytes(int stackKiB)
{
    size_t bytes = stackKiB > 0 ? (size_t)stackKiB * 1024 : 0;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    bytes *= 4;   // instrumented frames are several times larger
#endif
    return std::max(bytes, (size_t)PTHREAD_STACK_MIN);
}

} // namespace

extern "C" {

void KVTDrv_SetInternalDefaults(tKVTDrvDr *driver)
{
    auto *drv = reinterpret_cast<tKVTDrv *>(driver);
    drv->LatGainBase = 10.0;
    drv->LatGainTime = 0.2;
    drv->LatGainTimeSlow = 10.0;
}

int KVTDrv_thread_Create(tKVTDrvThreadId *tid, int stackKiB, tKVTDrvThreadFunc func, void *arg)
{
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0)
        return rc;
    rc = pthread_attr_setstacksize(&attr, stackBytes(stackKiB));
    if (rc == 0) {
        // The priority is taken into the policy's range: with the time-sharing policy only 0 is
        // valid, and the library's default priority would otherwise refuse every thread.
        struct sched_param sp {};
        const int lo = sched_get_priority_min(KVTDrv_Thread_Policy);
        const int hi = sched_get_priority_max(KVTDrv_Thread_Policy);
        sp.sched_priority = (lo >= 0 && hi >= lo) ? std::clamp(KVTDrv_Thread_Prio, lo, hi) : KVTDrv_Thread_Prio;
        rc = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        if (rc == 0)
            rc = pthread_attr_setschedpolicy(&attr, KVTDrv_Thread_Policy);
        if (rc == 0)
            rc = pthread_attr_setschedparam(&attr, &sp);
    }
    pthread_t thread{};
    if (rc == 0)
        rc = pthread_create(&thread, &attr, func, arg);
    pthread_attr_destroy(&attr);
    if (rc == 0) {
        *tid = 0;
        std::memcpy(tid, &thread, sizeof thread);
    }
    return rc;
}

int KVTDrv_thread_Detach(tKVTDrvThreadId *tid)
{
    return pthread_detach(toPthread(tid));
}

int KVTDrv_thread_Delete(tKVTDrvThreadId *tid)
{
    return pthread_join(toPthread(tid), nullptr);
}

} // extern "C"
