// VQThread.h — the table of named thread kinds (stack, policy, priority, thread or inline) through
// which every thread of the program is started, and thin wrappers for mutexes and semaphores.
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
    char     *Name;        /* owned; an entry without name is free */
    int       StackSize;   /* bytes */
    int       Policy;
    int       Priority;
    int       LowPriority;
    pthread_t Thread;      /* 0 when none runs */
    int       MultiThread; /* 0: the kind starts no thread, its caller works inline */
} tVQThread;

typedef void *(*tVQThFunc)(void *arg);
typedef pthread_mutex_t tVQThMutex;
typedef sem_t tVQThSem;

/* Read through the functions below: the table is guarded by a lock inside the module. */
extern tVQThread VQThreads[VQTH_NKINDS];
extern int VQPrio_Normal;
extern int VQPrio_Low;

void VQTh_Init(void);
int  VQTh_Define(const char *name);
void VQTh_Cleanup(void);
int  VQTh_AttribSet(int kind, int attrib, long value);
long VQTh_AttribGet(int kind, int attrib);
int  VQTh_Create(int kind, tVQThFunc func);
int  VQTh_isActive(int kind);
void VQTh_Cancel(int kind);
void VQTh_Exit(int kind);
int  VQTh_ReconfigurePriority(int kind);
void VQTh_AlternatePriorities(int kind);

int VQTh_MutexInit(tVQThMutex *mutex);
int VQTh_MutexDestroy(tVQThMutex *mutex);
int VQTh_MutexLock(tVQThMutex *mutex);
int VQTh_MutexUnlock(tVQThMutex *mutex);

int VQTh_SemCreate(tVQThSem *sem, unsigned value);
int VQTh_SemDestroy(tVQThSem *sem);
int VQTh_SemSignal(tVQThSem *sem);
int VQTh_SemWait(tVQThSem *sem);

#ifdef __cplusplus
}
#endif
