/* fmu_test_common.h — what the test FMUs share: a trace of their FMI calls into the file named by
   VQ_TESTFMU_TRACE, and a failure on demand of the call named by VQ_TESTFMU_FAIL. */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Keeps the function visible in the shared library's dynamic symbol table even when the build
   hides symbols by default, so a host can look it up by name after loading the library. */
#define FMU_EXPORT __attribute__((visibility("default")))

/* Appends one line per call, the instance name, a space and the call name, for example "a
   InitializeSlave". The file is opened and closed again for each line and no handle is kept
   between calls, so several instances, and several FMU libraries that each have their own copy of
   this function, can write to one file and their lines stand in the order of the calls. */
static inline void fmuTrace(const char *instance, const char *call)
{
    /* Read anew at each call, so a change to the variable within the process takes effect from the
       next traced call on, without loading the FMU again. */
    const char *path = getenv("VQ_TESTFMU_TRACE");
    /* An unset and an empty variable both turn the trace off, so a caller can disable it either by
       removing the variable or by setting it to an empty text. */
    if (path == NULL || *path == '\0')
        return;
    /* Append mode creates a missing file and keeps the lines already there. Opening for plain
       writing would leave only the last call in it. Lines of earlier runs stay too, so whoever
       compares the whole trace has to begin with a fresh file. */
    FILE *f = fopen(path, "a");
    /* A file that cannot be opened costs only the trace line. The FMI call that is being traced
       goes on and its result does not change. */
    if (f != NULL) {
        /* A null instance name is written as "?", since passing a null pointer for %s is undefined
           in C. */
        fprintf(f, "%s %s\n", instance != NULL ? instance : "?", call);
        /* Closing flushes the buffered line, so it can be read as soon as the call has been
           traced, while the FMU is still loaded, and it is kept if the process ends abnormally
           later. */
        fclose(f);
    }
}

/* Nonzero when this call is to fail. */
static inline int fmuFails(const char *call)
{
    /* The variable holds a single call name and no instance, so the named call fails in every
       instance that asks here, each time it asks, until the variable changes. */
    const char *fail = getenv("VQ_TESTFMU_FAIL");
    /* The null test has to come first, because strcmp must not be given a null pointer. The match
       is exact and depends on case: with the value "DoStep", the call "DoStep" gives 1, while
       "doStep" or a list such as "DoStep,Terminate" does not match it and gives 0. */
    return fail != NULL && strcmp(fail, call) == 0;
}

/* The FMI 2.0 calls that the plainer FMUs answer with fmi2OK and nothing else. */
#define FMU2_PLAIN_CALLS                                                                                              \
    FMU_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean a, fmi2Real b, fmi2Real t0, fmi2Boolean d, \
                                              fmi2Real e)                                                             \
    {                                                                                                                 \
        (void)c;                                                                                                      \
        (void)a;                                                                                                      \
        (void)b;                                                                                                      \
        (void)t0;                                                                                                     \
        (void)d;                                                                                                      \
        (void)e;                                                                                                      \
        return fmi2OK;                                                                                                \
    }                                                                                                                 \
    FMU_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c)                                                \
    {                                                                                                                 \
        (void)c;                                                                                                      \
        return fmi2OK;                                                                                                \
    }                                                                                                                 \
    FMU_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c)                                                 \
    {                                                                                                                 \
        (void)c;                                                                                                      \
        return fmi2OK;                                                                                                \
    }                                                                                                                 \
    FMU_EXPORT fmi2Status fmi2Terminate(fmi2Component c)                                                              \
    {                                                                                                                 \
        (void)c;                                                                                                      \
        return fmi2OK;                                                                                                \
    }                                                                                                                 \
    FMU_EXPORT fmi2Status fmi2CancelStep(fmi2Component c)                                                             \
    {                                                                                                                 \
        (void)c;                                                                                                      \
        return fmi2OK;                                                                                                \
    }

/* Values of a type the FMU has none of (Real, Integer, Boolean or String): both calls refuse. */
#define FMU2_NO_VALUES(Type)                                                                                      \
    FMU_EXPORT fmi2Status fmi2Set##Type(fmi2Component c, const fmi2ValueReference vr[], size_t n,                 \
                                        const fmi2##Type v[])                                                     \
    {                                                                                                             \
        (void)c;                                                                                                  \
        (void)vr;                                                                                                 \
        (void)n;                                                                                                  \
        (void)v;                                                                                                  \
        return fmi2Error;                                                                                         \
    }                                                                                                             \
    FMU_EXPORT fmi2Status fmi2Get##Type(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2##Type v[]) \
    {                                                                                                             \
        (void)c;                                                                                                  \
        (void)vr;                                                                                                 \
        (void)n;                                                                                                  \
        (void)v;                                                                                                  \
        return fmi2Error;                                                                                         \
    }
