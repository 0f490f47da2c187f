// VQThread.h — the table of named thread kinds (stack, policy, priority, thread or inline) through
// which every thread of the program is started, thin wrappers for mutexes and semaphores with the
// one lock guard every module uses, and the owner checks of modules that only one thread at a
// time may change.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VQTH_NKINDS 64

/* Fixed kinds */
enum {
    VQThKind_Main = 0,
    VQThKind_Logging = 1,
    VQThKind_DStore = 2,
    VQThKind_Driver = 3,
    VQThKind_SimStart = 4,
    VQThKind_SimStop = 5,
    VQThKind_Oversample = 6,
    VQThKind_Xcp = 7
};

/* Attributes by number; only priority and multi-thread can be set */
enum {
    VQThAttr_StackSize = 0,
    VQThAttr_Policy = 1,
    VQThAttr_Priority = 2,
    VQThAttr_LowPriority = 3,
    VQThAttr_ThreadId = 4,
    VQThAttr_MultiThread = 5
};

typedef struct tVQThread {
    char *Name;    /* owned; an entry without name is free */
    int StackSize; /* bytes */
    int Policy;
    int Priority;
    int LowPriority;
    pthread_t Thread; /* 0 when none runs */
    int MultiThread;  /* 0: the kind starts no thread, its caller works inline */
} tVQThread;

typedef void *(*tVQThFunc)(void *arg);
typedef pthread_mutex_t tVQThMutex;
typedef sem_t tVQThSem;

/* Read through the functions below: the table is guarded by a lock inside the module. */
extern tVQThread VQThreads[VQTH_NKINDS];
extern int VQPrio_Normal;
extern int VQPrio_Low;

void VQTh_Init(void);
int VQTh_Define(const char *name);
void VQTh_Cleanup(void);
int VQTh_AttribSet(int kind, int attrib, long value);
long VQTh_AttribGet(int kind, int attrib);
int VQTh_Create(int kind, tVQThFunc func);
int VQTh_isActive(int kind);
void VQTh_Cancel(int kind);
void VQTh_Exit(int kind);
int VQTh_ReconfigurePriority(int kind);
void VQTh_AlternatePriorities(int kind);

int VQTh_MutexInit(tVQThMutex *mutex);
int VQTh_MutexDestroy(tVQThMutex *mutex);
int VQTh_MutexLock(tVQThMutex *mutex);
int VQTh_MutexUnlock(tVQThMutex *mutex);

int VQTh_SemCreate(tVQThSem *sem, unsigned value);
int VQTh_SemDestroy(tVQThSem *sem);
int VQTh_SemSignal(tVQThSem *sem);
int VQTh_SemWait(tVQThSem *sem);

/* The owner of a module that only one thread at a time may change (the dictionary, the expression
   compiler): the thread that claimed it last, none at first (any thread may then use it). The
   work is handed over by the new owner claiming it once the old one is done. */
typedef struct tVQThOwner {
    const char *What;     /* module name, for the message of a failed check */
    unsigned long Thread; /* pthread id of the owner, 0 none; read and written atomically */
} tVQThOwner;

void VQTh_OwnerClaim(tVQThOwner *owner);         /* the calling thread owns it from now */
void VQTh_OwnerRelease(tVQThOwner *owner);       /* no owner: any thread may use it */
int VQTh_OwnerIsCaller(const tVQThOwner *owner); /* 1: no owner, or the calling thread */
/* Debug and test builds: a call from another thread than the owner is a programming error; it is
   reported on standard error with the module and the operation, and the program aborts. */
void VQTh_OwnerFailed(const tVQThOwner *owner, const char *operation);
#ifndef NDEBUG
#define VQTh_OwnerCheck(owner, operation) \
    ((void)(VQTh_OwnerIsCaller(owner) || (VQTh_OwnerFailed((owner), (operation)), 0)))
#else
#define VQTh_OwnerCheck(owner, operation) ((void)0)
#endif

#ifdef __cplusplus
}

/* The lock guard of every mutex of the program: locked for the guard's scope, never unlocked by
   hand. */
class VQThLock {
public:
    explicit VQThLock(tVQThMutex &mutex) : mutex_(mutex) { VQTh_MutexLock(&mutex_); }
    ~VQThLock() { VQTh_MutexUnlock(&mutex_); }
    VQThLock(const VQThLock &) = delete;
    VQThLock &operator=(const VQThLock &) = delete;

private:
    tVQThMutex &mutex_;
};
#endif
