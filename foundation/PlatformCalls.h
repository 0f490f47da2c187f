/* PlatformCalls.h — the few operating-system calls of the Windows program's own additions (library
   loading, environment, file access, process creation, registry, host name, process id), as one
   table. The Windows code calls only through it, so that its logic builds and is tested on Linux
   with a table of fakes; the default table makes the real calls of the platform it is built for. */
#ifndef VQ_PLATFORMCALLS_H
#define VQ_PLATFORMCALLS_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tPlatformCalls {
    const char *(*getEnv)(const char *name);   /* none when not set */
    int (*putEnv)(const char *entry);          /* "NAME=value"; 0 on success; the text may be kept */
    int (*access)(const char *path, int mode); /* 0 when the file exists (mode 0) or is readable (4) */
    FILE *(*openFile)(const char *path, const char *mode);
    void *(*loadLibrary)(const char *path); /* by file name alone the platform's search applies */
    void *(*getSymbol)(void *lib, const char *name);
    int (*unloadLibrary)(void *lib);
    const char *(*loadingErrMsg)(void);
    /* The Windows directory into buf (size bytes); its length, 0 when it cannot be read. */
    unsigned (*windowsDirectory)(char *buf, unsigned size);
    /* Starts cmdLine as a process with the creation flags in the working directory cwd, handles not
       inherited, the program's environment; 1 and *pid (its id) on success, else 0. The process and
       thread handles it returns are closed again, so nothing of the process is kept. */
    int (*createProcess)(char *cmdLine, unsigned flags, const char *cwd, unsigned *pid);
    /* A text value of a key under HKEY_LOCAL_MACHINE, read with KEY_READ; 0 on success. */
    int (*registryRead)(const char *key, const char *value, char *buf, int size);
    int (*hostName)(char *buf, int size); /* 0 on success */
    int (*processId)(void);
} tPlatformCalls;

/* The table in use, never none. */
const tPlatformCalls *PlatformCalls(void);
/* Replaces the table (none: the platform's own again) and returns the one in use before. */
const tPlatformCalls *PlatformCalls_Set(const tPlatformCalls *calls);
/* The platform's own table. */
const tPlatformCalls *PlatformCalls_Native(void);

#ifdef __cplusplus
}
#endif

#endif
