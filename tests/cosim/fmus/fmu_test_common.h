/* fmu_test_common.h — what the test FMUs share: a trace of their FMI calls into the file named by
   VQ_TESTFMU_TRACE, and a failure on demand of the call named by VQ_TESTFMU_FAIL. */
#pragma once

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define FMU_EXPORT __attribute__((visibility("default")))

static inline void fmuTrace(const char *instance, const char *call)
{
    const char *path = getenv("VQ_TESTFMU_TRACE");
    if (path == NULL || *path == '\0')
        return;
    FILE *f = fopen(path, "a");
    if (f != NULL) {
        fprintf(f, "%s %s\n", instance != NULL ? instance : "?", call);
        fclose(f);
    }
}

/* Nonzero when this call is to fail. */
static inline int fmuFails(const char *call)
{
    const char *fail = getenv("VQ_TESTFMU_FAIL");
    return fail != NULL && strcmp(fail, call) == 0;
}
