/* osidump2.c — an OSMP sensor-model FMU (FMI 2.0) for the tests of the OSI output: it counts the
   steps whose input buffer is set, and every VQ_OSIDUMP_EVERY-th step (default 1) appends the
   buffer to the file named by VQ_OSIDUMP as one record: the step's time (8-byte double), the
   buffer's size (4-byte int) and its bytes, all in the machine's byte order. */
#include "FMI.h"
#include "fmu_test_common.h"

#include <stdint.h>

typedef struct {
    fmi2CallbackFunctions cb;
    int in[3]; /* base.lo, base.hi, size */
    int steps, fed;
} Dump;

#define D ((Dump *)c)

FMU_EXPORT const char *fmi2GetVersion(void)
{
    return "2.0";
}
FMU_EXPORT fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String location,
                                         const fmi2CallbackFunctions *cb, fmi2Boolean visible, fmi2Boolean logging)
{
    (void)name;
    (void)type;
    (void)guid;
    (void)location;
    (void)visible;
    (void)logging;
    Dump *d = (Dump *)cb->allocateMemory(1, sizeof(Dump));
    d->cb = *cb;
    return d;
}
FMU2_PLAIN_CALLS
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    D->cb.freeMemory(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean n)
{
    (void)h;
    (void)n;
    uintptr_t addr = (uintptr_t)(((uint64_t)(uint32_t)D->in[1] << 32) | (uint32_t)D->in[0]);
    int size = D->in[2];
    D->steps++;
    if (addr == 0 || size <= 0)
        return fmi2OK;
    const char *every = getenv("VQ_OSIDUMP_EVERY");
    int k = every != NULL && atoi(every) > 0 ? atoi(every) : 1;
    if (D->fed++ % k != 0)
        return fmi2OK;
    const char *path = getenv("VQ_OSIDUMP");
    FILE *f = path != NULL ? fopen(path, "ab") : NULL;
    if (f != NULL) {
        fwrite(&t, sizeof t, 1, f);
        fwrite(&size, sizeof size, 1, f);
        fwrite((const void *)addr, 1, (size_t)size, f);
        fclose(f);
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    for (size_t i = 0; i < n; i++)
        if (vr[i] <= 2)
            D->in[vr[i]] = v[i];
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] <= 2 ? D->in[vr[i]] : vr[i] == 3 ? D->steps : D->fed;
    return fmi2OK;
}
FMU2_NO_VALUES(Real)
FMU2_NO_VALUES(Boolean)
FMU2_NO_VALUES(String)
