// SessionCmds.cpp — the session commands: compiled on the test-run start thread, exchanged under
// a mutex at the end of the start, evaluated by the main thread every cycle; a failing
// expression is dropped for the rest of the session.
#include "SessionCmds.h"
#include "Log.h"

tUDF *SessionUDF = nullptr;
tUDF *NextSessionUDF = nullptr;
tVQThMutex SessionUDFMutex;
int _SessionCmdsDebug = 0;

namespace {

bool mutexReady = false;

struct Lock : VQThLock {
    Lock() : VQThLock(SessionUDFMutex) {}
};

tUDF *activeNoLock()
{
    return __atomic_load_n(&SessionUDF, __ATOMIC_ACQUIRE);
}
void setActive(tUDF *udf)
{
    __atomic_store_n(&SessionUDF, udf, __ATOMIC_RELEASE);
}

} // namespace

extern "C" {

int SessionCmds_Init(void)
{
    if (_SessionCmdsDebug)
        Log("SessionCmds: Init()\n");
    int rc = 0;
    if (!mutexReady) {
        rc = VQTh_MutexInit(&SessionUDFMutex);
        mutexReady = true;
    }
    setActive(nullptr);
    NextSessionUDF = nullptr;
    return rc;
}

int SessionCmds_SetNext(char **lines)
{
    if (_SessionCmdsDebug)
        Log("SessionCmds: SetNext()\n");
    tUDF *udf = nullptr;
    int rc = 0;
    if (lines != nullptr && lines[0] != nullptr) {
        UDF_CompileV(&udf, lines, "SessionCmds");
        rc = udf == nullptr ? 1 : 0;
    }
    // The waiting expression is also what a failing evaluation clears (when it is the active
    // one), so it is exchanged under the mutex too.
    tUDF *drop = nullptr;
    {
        Lock lock;
        if (NextSessionUDF != nullptr && NextSessionUDF != SessionUDF) {
            if (_SessionCmdsDebug)
                Log("SessionCmds: Free previously set next UDF\n");
            drop = NextSessionUDF;
        }
        NextSessionUDF = udf;
    }
    UDF_Free(drop);
    if (_SessionCmdsDebug)
        Log("SessionCmds: SetNext()=%d next=%p\n", rc, (void *)udf);
    return rc;
}

int SessionCmds_Activate(void)
{
    tUDF *next;
    {
        Lock lock;
        if (NextSessionUDF == SessionUDF)
            return 0;
        next = NextSessionUDF;
    }
    if (_SessionCmdsDebug)
        Log("SessionCmds: Activate() current=%p next=%p\n", (void *)activeNoLock(), (void *)next);
    int rc = 0;
    // The main thread evaluates only the active expression, never this one: link it unlocked.
    if (next != nullptr && UDF_Link(next) < 0) {
        UDF_Free(next);
        next = nullptr;
        rc = -1;
    }
    tUDF *old;
    {
        Lock lock;
        NextSessionUDF = next;
        old = SessionUDF;
        setActive(next);
    }
    if (old != nullptr && old != next) {
        if (_SessionCmdsDebug)
            Log("SessionCmds: Free old UDF\n");
        UDF_Free(old);
    }
    return rc;
}

void SessionCmds_Eval(void)
{
    if (activeNoLock() == nullptr)
        return;
    Lock lock;
    tUDF *udf = SessionUDF;
    if (udf == nullptr || UDF_Eval(udf, nullptr) == 0)
        return;
    if (_SessionCmdsDebug)
        Log("SessionCmds: UDF_Eval(SessionUDF) failed\n");
    if (NextSessionUDF == udf)
        NextSessionUDF = nullptr;
    setActive(nullptr);
    UDF_Free(udf);
}

void SessionCmds_Cleanup(void)
{
    if (_SessionCmdsDebug)
        Log("SessionCmds: Cleanup() current=%p next=%p\n", (void *)activeNoLock(), (void *)NextSessionUDF);
    tUDF *active = activeNoLock();
    if (NextSessionUDF != active)
        UDF_Free(NextSessionUDF);
    UDF_Free(active);
    NextSessionUDF = nullptr;
    setActive(nullptr);
    if (mutexReady) {
        VQTh_MutexDestroy(&SessionUDFMutex);
        mutexReady = false;
    }
}

} // extern "C"
