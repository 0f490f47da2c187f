// ZafApi.cpp — what the host sees of the server besides the protocol: the locked form of the
// public operations for hosts with several threads, the option setter and the size queries.
#include "ZafServer.h"

#include <pthread.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {
// Public calls of the server mostly run in two steps: a Locked object is declared, then the
// function of the same name with a leading underscore does the work while that object lives. Both
// option setters feed one parser that walks a variable argument list and stores into the shared
// server state zafs. Locking costs nothing until ZafsMultiThreaded swaps the no-op function
// pointers for a real mutex. Separately, an atomic thread id records who may poll, and ZafsPoll
// checks it before it locks.
void noLock(void) {}
void mutexLock(void);
void mutexUnlock(void);

using Locked = ZafsLocked;

// 0 means no polling thread is recorded, and then any caller passes the check.
unsigned long pollThread = 0; // pthread id, atomic

void checkPollThread()
{
#ifndef NDEBUG
    if (!ZafsPollThreadIsCaller()) {
        std::fprintf(stderr, "ZafsPoll() called from a thread that did not initialise the server\n");
        std::abort();
    }
#endif
}

// Walks code/value arguments until a code of 0 or more. For example (-5, 200, -11, 4096, 0) sets
// AnchorCheckInterval to 200 and TcpBufMaxWrite to 4096, then stops at 0. Without that terminator
// va_arg would read past the arguments, which is undefined. A case must read its value with
// exactly the type the caller passed, or the codes after it are misread.
int setOptions(int code, va_list ap)
{
    for (; code < 0; code = va_arg(ap, int)) {
        switch (code) {
        case ZafOpt_BrokerDir: _ZafsSetBrokerDir(va_arg(ap, const char *)); break;
        case ZafOpt_ExplicitData: {
            // Reduced to 0 or 1 so that different nonzero values do not count as a change; the
            // clients' timing is reapplied only on a real switch.
            const int on = va_arg(ap, int) != 0;
            if (on != zafs.ModeExplicitData) {
                zafs.ModeExplicitData = on;
                for (int i = zafs.nClients() - 1; i >= 0; --i)
                    zafsApplyTiming(zafs.Clients[size_t(i)].get());
            }
            break;
        }
        case ZafOpt_None: break;
        case ZafOpt_AllowedPeers: zafsSetAllowedPeers(va_arg(ap, const char *)); break;
        case ZafOpt_CheckInterval: zafs.AnchorCheckInterval = va_arg(ap, int); break;
        case ZafOpt_TcpMaxWrite: zafs.TcpBufMaxWrite = va_arg(ap, int); break;
        // Socket and send buffer sizes are given in units of 1024 bytes and stored in bytes.
        case ZafOpt_DataSockSize: zafs.DataSockSendSize = va_arg(ap, int) * 1024; break;
        case ZafOpt_CmdSockSize: zafs.CmdSockSendSize = va_arg(ap, int) * 1024; break;
        case ZafOpt_RelaxedRedefs: zafRelaxedRedefs = va_arg(ap, int); break;
        case ZafOpt_CmdSendBufSize: zafs.CmdSendBufSize = va_arg(ap, int) * 1024; break;
        case ZafOpt_ZWindowBits: zafs.ZWindowBits = va_arg(ap, int); break;
        case ZafOpt_ZMemLevel: zafs.ZMemLevel = va_arg(ap, int); break;
        case ZafOpt_PollMsgsOnly: zafs.ModePollMsgsOnly = va_arg(ap, int) != 0; break;
        case ZafOpt_HandshakeTimeout: zafs.HandshakeTimeoutMs = va_arg(ap, int); break;
        case ZafOpt_CheckBrokerStart: zafs.CheckBrokerStart = va_arg(ap, int); break;
        case ZafOpt_SlimPolling: zafs.ModeSlimPolling = va_arg(ap, int) != 0; break;
        case ZafOpt_DebugMask: ZafSetDebug(uint32_t(va_arg(ap, int))); break;
        // An unknown code ends the process, since the type of its value, and so the position of
        // the next code, cannot be known.
        default: std::fprintf(stderr, "ZafsSetOption(): Illegal option value %d\n", code); std::abort();
        }
    }
    return 0;
}

pthread_mutex_t *mutexPtr = nullptr;
void mutexLock(void)
{
    pthread_mutex_lock(mutexPtr);
}
void mutexUnlock(void)
{
    pthread_mutex_unlock(mutexPtr);
}
} // namespace

extern "C" {

tZafsMtFunc zafsMtLockFunc = noLock;
tZafsMtFunc zafsMtUnlockFunc = noLock;
tZafsMtFunc zafsMtCleanupFunc = noLock;
pthread_mutex_t zafsMutex = PTHREAD_MUTEX_INITIALIZER;

void ZafsMultiThreaded(void)
{
    // Initialising a mutex that is in use is undefined, so this call belongs before other threads
    // enter the server.
    pthread_mutex_init(&zafsMutex, nullptr);
    // Set before the lock functions are installed, because mutexLock and mutexUnlock pass this
    // pointer on unchecked.
    mutexPtr = &zafsMutex;
    zafsMtLockFunc = mutexLock;
    zafsMtUnlockFunc = mutexUnlock;
}

// Same parser without taking the lock, for callers that already hold it: the mutex has default
// attributes and must not be locked twice by one thread.
int _ZafsSetOption(int code, ...)
{
    va_list ap;
    va_start(ap, code);
    const int rc = setOptions(code, ap);
    va_end(ap);
    return rc;
}

int ZafsSetOption(int code, ...)
{
    Locked lock;
    va_list ap;
    va_start(ap, code);
    const int rc = setOptions(code, ap);
    va_end(ap);
    return rc;
}

// Selectors -22, -13 and -12 match the option codes but answer in bytes: -13 set to 64 reads back
// as 65536. An unknown selector gives -1, a dictionary not yet created counts 0 entries.
int ZafsGetSizeInfo(int selector)
{
    switch (selector) {
    case -22: return zafs.CmdSendBufSize;
    case -13: return zafs.CmdSockSendSize;
    case -12: return zafs.DataSockSendSize;
    case -10: return zafs.DataDict ? zafs.DataDict->count : 0;
    case -8: return zafs.DataDictMsgSize;
    default: return -1;
    }
}

int ZafsSendAppMsg(int channel, const void *data, int len)
{
    Locked l;
    // The return value is computed before the local lock object is destroyed, so the whole inner
    // call runs under it.
    return _ZafsSendAppMsg(channel, data, len);
}
int ZafsSendAppMsgTo(int channel, const void *data, int len, int id)
{
    Locked l;
    return _ZafsSendAppMsgTo(channel, data, len, id);
}
int ZafsGetAppMsg(int *channel, void *data, int *len)
{
    Locked l;
    return _ZafsGetAppMsg(channel, data, len);
}
int ZafsGetAppMsgFrom(int *channel, void *data, int *len, int *id)
{
    Locked l;
    return _ZafsGetAppMsgFrom(channel, data, len, id);
}
const void *ZafsGetLastAppMsgBuf(int *len)
{
    Locked l;
    return _ZafsGetLastAppMsgBuf(len);
}
int ZafsSetBigAppMsgSize(int id, int size)
{
    Locked l;
    return _ZafsSetBigAppMsgSize(id, size);
}
int ZafsGetBigAppMsgSize(int id)
{
    Locked l;
    return _ZafsGetBigAppMsgSize(id);
}
int ZafsSetInfo(const char *n, const char *d, const char *s)
{
    Locked l;
    return _ZafsSetInfo(n, d, s);
}
int ZafsGetBrokerStatus(const char **path)
{
    Locked l;
    return _ZafsGetBrokerStatus(path);
}
void ZafsSetBrokerDir(const char *dirs)
{
    Locked l;
    _ZafsSetBrokerDir(dirs);
}
int ZafsSetQuantUpdate(int id, int on)
{
    Locked l;
    return _ZafsSetQuantUpdate(id, on);
}
int ZafsGetQuantUpdate(int id)
{
    Locked l;
    return _ZafsGetQuantUpdate(id);
}
int ZafsNewData(double appTime)
{
    Locked l;
    return _ZafsNewData(appTime);
}
int ZafsSendDataVec(int id, double appTime)
{
    Locked l;
    return _ZafsSendDataVec(id, appTime);
}
int ZafsDisconnectClient(const char *reason, int id)
{
    Locked l;
    return _ZafsDisconnectClient(reason, id);
}
int ZafsClientStatus(int id)
{
    Locked l;
    return _ZafsClientStatus(id);
}
int ZafsClientsUp(void)
{
    Locked l;
    return _ZafsClientsUp();
}
int ZafsClientAllowed(int id)
{
    Locked l;
    return _ZafsClientAllowed(id);
}
int ZafsDictParkValues(void)
{
    Locked l;
    return _ZafsDictParkValues();
}
int ZafsDict2File(FILE *file)
{
    Locked l;
    return _ZafsDict2File(file);
}
int ZafsReady(void)
{
    Locked l;
    return _ZafsReady();
}
int ZafsRestart(void)
{
    Locked l;
    return _ZafsRestart();
}
int ZafsPoll(double appTime)
{
    // Checked ahead of the lock, so a wrong thread is reported at once instead of first waiting
    // for the mutex.
    checkPollThread();
    Locked l;
    return _ZafsPoll(appTime);
}

int ZafsPollThreadIsCaller(void)
{
    unsigned long t = __atomic_load_n(&pollThread, __ATOMIC_ACQUIRE);
    // The condition groups as (t == 0 || equal) ? 1 : 0.
    return t == 0 || pthread_equal(pthread_t(t), pthread_self()) ? 1 : 0;
}

int ZafsWaitIO(int ms)
{
    Locked l;
    return _ZafsWaitIO(ms);
}

} // extern "C"

// Must be called with true on the thread that will poll, as it records the calling thread; false
// clears the record. The release store pairs with the acquire load in ZafsPollThreadIsCaller,
// which therefore needs no lock.
void zafsSetPollThread(bool set)
{
    __atomic_store_n(&pollThread, set ? (unsigned long)pthread_self() : 0ul, __ATOMIC_RELEASE);
}
