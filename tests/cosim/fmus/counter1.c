/* counter1.c — an FMI 1.0 co-simulation FMU for the tests: counts its steps (from the parameter
   "offset") and the input values it was sent, and keeps the last one. */
#include "FMI.h"
#include "fmu_test_common.h"

/* State of one instance, handed out as the fmiComponent, so several instances count independently. */
typedef struct {
    char name[128];
    fmiCallbackFunctions cb;
    double u, lastU;
    int steps, uSets, offset;
} Counter;

/* Works only where the handle parameter is named c. */
#define C_ ((Counter *)c)

FMU_EXPORT const char *counter1_fmiGetVersion(void)
{
    return "1.0";
}

FMU_EXPORT fmiComponent counter1_fmiInstantiateSlave(fmiString name, fmiString guid, fmiString location, fmiString mime,
                                                     fmiReal timeout, fmiBoolean visible, fmiBoolean interactive,
                                                     fmiCallbackFunctions cb, fmiBoolean logging)
{
    (void)guid;
    (void)location;
    (void)mime;
    (void)timeout;
    (void)visible;
    (void)interactive;
    (void)logging;
    fmuTrace(name, "InstantiateSlave");
    /* FMI 1.0 has allocateMemory return zeroed memory, so the counts, inputs and offset start at 0
       without further code. */
    Counter *c = (Counter *)cb.allocateMemory(1, sizeof(Counter));
    snprintf(c->name, sizeof c->name, "%s", name);
    c->cb = cb;
    return c;
}
FMU_EXPORT fmiStatus counter1_fmiInitializeSlave(fmiComponent c, fmiReal t0, fmiBoolean d, fmiReal t1)
{
    (void)t0;
    (void)d;
    (void)t1;
    fmuTrace(C_->name, "InitializeSlave");
    /* The offset is taken over here once, so it must be set before this call. With offset 5, three
       steps make integer reference 1 read 8. */
    C_->steps = C_->offset;
    /* In FMI 1.0 log messages #i4# refers to the integer variable with reference 4, here the
       offset, and ## stands for a single #. */
    C_->cb.logger(c, C_->name, fmiOK, "info", "offset #i4# is %d, ## kept", C_->offset);
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiTerminateSlave(fmiComponent c)
{
    fmuTrace(C_->name, "TerminateSlave");
    return fmiOK;
}
FMU_EXPORT void counter1_fmiFreeSlaveInstance(fmiComponent c)
{
    /* Traced before the release, because the name lives in the block being freed. */
    fmuTrace(C_->name, "FreeSlaveInstance");
    C_->cb.freeMemory(c);
}
FMU_EXPORT fmiStatus counter1_fmiDoStep(fmiComponent c, fmiReal t, fmiReal h, fmiBoolean n)
{
    (void)t;
    (void)h;
    (void)n;
    C_->steps++;
    /* Keeps the input this step worked with. A value set afterwards shows at reference 0 at once,
       but in lastU only after the next step. */
    C_->lastU = C_->u;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiCancelStep(fmiComponent c)
{
    (void)c;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiSetReal(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiReal v[])
{
    for (size_t i = 0; i < n; i++)
        if (vr[i] == 0) {
            C_->u = v[i];
            /* Counts every value sent for reference 0, even an unchanged one. Other references are
               ignored and still answered with fmiOK. */
            C_->uSets++;
        }
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiGetReal(fmiComponent c, const fmiValueReference vr[], size_t n, fmiReal v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 0 ? C_->u : C_->lastU;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiSetInteger(fmiComponent c, const fmiValueReference vr[], size_t n,
                                            const fmiInteger v[])
{
    for (size_t i = 0; i < n; i++)
        if (vr[i] == 4)
            C_->offset = v[i];
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiGetInteger(fmiComponent c, const fmiValueReference vr[], size_t n, fmiInteger v[])
{
    /* Reference 1 reads the steps, 2 the number of inputs received, and any other, 4 included, the
       offset. */
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 1 ? C_->steps : vr[i] == 2 ? C_->uSets : C_->offset;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiSetBoolean(fmiComponent c, const fmiValueReference vr[], size_t n,
                                            const fmiBoolean v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiGetBoolean(fmiComponent c, const fmiValueReference vr[], size_t n, fmiBoolean v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiSetString(fmiComponent c, const fmiValueReference vr[], size_t n, const fmiString v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmiOK;
}
FMU_EXPORT fmiStatus counter1_fmiGetString(fmiComponent c, const fmiValueReference vr[], size_t n, fmiString v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmiOK;
}
