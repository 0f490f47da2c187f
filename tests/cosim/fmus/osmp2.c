/* osmp2.c — an OSMP-style sensor-model FMU (FMI 2.0) for the tests: at each step it reads the
   serialised message of its input buffer and offers it upper-cased in its output buffer; with
   "nullOut" set it reports a size but no address. */
#include "FMI.h"
#include "fmu_test_common.h"

#include <ctype.h>
#include <stdint.h>

/* Buffers are exchanged as three integers each: the two halves of an address and a size. The
   caller sets the input triple, fmi2DoStep joins it into a pointer, fills the instance's own
   buffer and publishes the output triple, which stays as it is until the next step. The offered
   address points into the instance, so it is valid only until fmi2FreeInstance, and each step with
   input overwrites the previous message in place. */
typedef struct {
    char name[128];
    fmi2CallbackFunctions cb;
    int in[3], out[3]; /* base.lo, base.hi, size */
    int nullOut;
    char buffer[256];
} Osmp;

#define O ((Osmp *)c)

FMU_EXPORT const char *fmi2GetVersion(void)
{
    return "2.0";
}
FMU_EXPORT fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String location,
                                         const fmi2CallbackFunctions *cb, fmi2Boolean visible, fmi2Boolean logging)
{
    (void)type;
    (void)guid;
    (void)location;
    (void)visible;
    (void)logging;
    Osmp *o = (Osmp *)cb->allocateMemory(1, sizeof(Osmp));
    snprintf(o->name, sizeof o->name, "%s", name);
    o->cb = *cb;
    return o;
}
FMU2_PLAIN_CALLS
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    O->cb.freeMemory(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean n)
{
    (void)t;
    (void)h;
    (void)n;
    /* The casts through uint32_t stop a negative low half from spreading its sign into the high
       one: low -16 and high 1 give 0x1FFFFFFF0. */
    uintptr_t addr = (uintptr_t)(((uint64_t)(uint32_t)O->in[1] << 32) | (uint32_t)O->in[0]);
    /* Cuts longer messages to the buffer: 300 becomes 256. With sizeof cast to int the comparison
       is signed; otherwise a negative size would count as huge and turn into 256. */
    int size = O->in[2] < (int)sizeof O->buffer ? O->in[2] : (int)sizeof O->buffer;
    const char *src = (const char *)addr;
    /* A null address copies nothing. toupper is defined only for unsigned char values and EOF,
       hence the inner cast. */
    for (int i = 0; i < size && src != NULL; i++)
        O->buffer[i] = (char)toupper((unsigned char)src[i]);
    uint64_t own = (uint64_t)(uintptr_t)O->buffer;
    O->out[0] = O->nullOut ? 0 : (int)(uint32_t)own;
    O->out[1] = O->nullOut ? 0 : (int)(uint32_t)(own >> 32);
    /* Depends on the input alone, so nullOut clears the address but leaves the size. */
    O->out[2] = src != NULL ? size : 0;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    /* References above 2 are skipped and still reported as fmi2OK. */
    for (size_t i = 0; i < n; i++)
        if (vr[i] <= 2)
            O->in[vr[i]] = v[i];
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    /* References 3 to 5 map to out[0] to out[2], so 5 reads the output size; higher ones read 0. */
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] <= 2 ? O->in[vr[i]] : vr[i] <= 5 ? O->out[vr[i] - 3] : 0;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    for (size_t i = 0; i < n; i++)
        if (vr[i] == 6)
            O->nullOut = v[i];
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = O->nullOut;
    (void)vr;
    return fmi2OK;
}
FMU2_NO_VALUES(Real)
FMU2_NO_VALUES(String)
