// KVTDriverLog.h — every message of the driver library goes through KVTDrv_ThrowEx with a code
// whose range is its severity (below 100 detail lines, 100 information, 200 warning, 300 error,
// 400 fatal); a host routes them to its own log with KVTDrv_LogInitExtern.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int (*tKVTDrvLogHandler)(int code, const char *format, ...);

typedef struct tKVTDrvLog {
    int Active;                /* 1 while the log is initialised */
    char LogFName[2048];       /* own log file, empty otherwise */
    FILE *File;                /* destination of the default writer, or none */
    tKVTDrvLogHandler Handler; /* receives every message */
    int Everything;            /* 1: banner and verbose protocol are written */
} tKVTDrvLog;
extern tKVTDrvLog KVTDrvLog;

/* Identity of the library, exported for the host's configuration export. */
extern const char KVTDrv_BuiltVersion[];
extern const char KVTDrv_CompileTime[];   /* "yy/mm/dd hh:mm:ss" */
extern const char KVTDrv_CompileBy[];     /* account of the build */
extern const char KVTDrv_CompileSystem[]; /* machine of the build */
extern const char KVTDrv_LibInfo[];
extern const int KVTDrv_EnumID_Ex; /* version of the message-code enumeration */

/* Formats the message (cut at 1023 characters) and hands it to the handler as "%s". */
void KVTDrv_ThrowEx(int code, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
/* The default writer: one tagged line per message by its code's range. */
int ThrowEx_Dummy(int code, const char *format, ...);
/* Opens the log on the named file (truncated), or on standard error without a name: 0, or 1 when
   the file cannot be opened (the log stays inactive). */
int KVTDrv_LogInit(const char *name);
int KVTDrv_LogInit2(const char *name, tKVTDrvLogHandler handler);
int KVTDrv_LogInitExtern(tKVTDrvLogHandler handler); /* 0 */
void KVTDrv_LogDelete(void);
void KVTDrv_LogEverything(void);
void KVTDrv_LogNothing(void);
/* The library banner, eleven lines with the given code. */
void KVTDrv_LogLogo(int code);

#ifdef __cplusplus
}
#endif
