// Log.h — the session log: informational lines, warnings and errors classified by error class,
// per-class warning limits, size limits, an optional writer thread, and the decision when a
// logged error must end the running test run.
#pragma once

#include <stdarg.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;

/* Built-in error classes */
enum {
    EC_General = 0,
    EC_Init = 1,
    EC_Sim = 2,
    EC_CycleTime = 3,
    EC_EngineStalled = 4,
    EC_TrailerArticulation = 5,
    EC_DataStorage = 6
};

/* Actions of an error class */
enum {
    ErrAction_None = 0,
    ErrAction_Stop = 1,
    ErrAction_Abort = 2,
    ErrAction_Abort1 = 3,
    ErrAction_Abort10 = 4,
    ErrAction_Abort30 = 5,
    ErrAction_Warn = 6,
    ErrAction_Ignore = 7
};

/* Kinds handed to the output hook */
enum { LogKind_Info = 0, LogKind_Warn = 1, LogKind_Err = 2 };

/* text is null for LogWarn and LogErr, whose message is the class's own text; a non-zero result
   takes the line: the log neither writes nor counts it. */
typedef int (*tLogOutputHook)(int ErrClass, const char *text, int kind);

/* The counters of the whole process. Every thread logs, so code that may run beside another
   thread reads them through the getters below. */
extern int Log_nError;      /* errors logged since the log was opened */
extern int Log_nWarn;       /* warnings logged since the log was opened */
extern int Log_nLog;        /* informational and special log calls */
extern int Log_TriggerSave; /* save mode of the class of the last error; 0 after LogReset */
extern tLogOutputHook LogOutputHook;
extern void (*LogOtherIO)(void);

#if defined(__MINGW32__)
/* The Windows build formats with the C runtime's ANSI functions (__USE_MINGW_ANSI_STDIO). */
#define VQ_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define VQ_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VQ_PRINTF(fmt, args)
#endif

/* "@LogBuffer@" keeps everything in memory, none or "" writes to standard output. */
int LogInitSingleThread(const char *path);
int LogInit(const char *path);
void LogCleanup(void);
void LogClose(void);

int Log(const char *format, ...) VQ_PRINTF(1, 2);
int LogWarnF(int ec, const char *format, ...) VQ_PRINTF(2, 3);
int LogErrF(int ec, const char *format, ...) VQ_PRINTF(2, 3);
void LogWarnStr(int ec, const char *text);
void LogErrStr(int ec, const char *text);
void LogWarn(int ec);
void LogErr(int ec);
int LogVariadic(int kind, int ec, const char *format, va_list ap) VQ_PRINTF(3, 0);
/* vsnprintf for log lines: control characters in the texts of "%s" (names from files, clients,
   the command line) are written as escapes ("\n", "\t", "\x1b"), so a value cannot start a
   line of its own; a newline that ends the whole message stays. Result as vsnprintf's, but
   never negative. */
int LogFormatV(char *buf, int size, const char *format, va_list ap) VQ_PRINTF(3, 0);
int LogSpecial(int hold, const char *tag, const char *format, ...) VQ_PRINTF(3, 4);
int LogSpecialH(int hookKind, int hold, const char *tag, const char *format, ...) VQ_PRINTF(4, 5);
int LogUsage(const char *format, ...) VQ_PRINTF(1, 2);
int LogTimeStamp(void);
int LogPoll(double time); /* 0: end the running test run, 1: go on */
void LogReset(void);
/* Text of the first error since the log was opened or reset ("" when none); valid until the next
   log call. */
const char *LogFirstError(void);
int LogGetErrorCount(void); /* Log_nError, ... read atomically */
int LogGetWarnCount(void);
int LogGetLineCount(void);
int LogGetTriggerSave(void);

/* Errors per operation: an operation (a start, a parameter read, a model's New) fails for the
   errors it logged itself, never for those another thread logged meanwhile. Each thread counts
   the errors it logged, and the errors noted for it: failures reported otherwise than by a logged
   error (a parameter read whose error line a hook or the error class took away). */
int LogThreadErrorCount(void);
int LogThreadNotedErrorCount(void);
void LogNoteError(void);

int LogFlush(void);
void LogEmpty(void);
int LogProblemsAlsoToScreen(int flag);

int LogInitErrClasses(void);
int LogDefineErrClass(int ec, int action, const char *text, int saveMode);
void LogDefineWarnLimit(int ec, int limit, double interval);
void LogDefineSaveMode(int ec, int saveMode);
void LogPrint(void);

/* Error classes from the keys "ErrorClass.<n>.Action", ".Save", ".Text" and ".WarningLimit" (limit
   and interval; the older "WarnLimit" is read too), and written back in the same keys. */
void LogDefineErrClasses_info(tInfos *inf);
void LogExportErrClasses_info(tInfos *inf);

#ifdef __cplusplus
}

/* The errors of one operation: those the calling thread logged or noted within the scope. */
class LogErrorScope {
public:
    LogErrorScope() : logged0_(LogThreadErrorCount()), noted0_(LogThreadNotedErrorCount()) {}
    int logged() const { return LogThreadErrorCount() - logged0_; }    /* error lines */
    int noted() const { return LogThreadNotedErrorCount() - noted0_; } /* failed parameter reads */
    bool failed() const { return logged() != 0 || noted() != 0; }

private:
    int logged0_;
    int noted0_;
};
#endif
