/* gain2.c — an FMI 2.0 co-simulation FMU for the tests: y = k*u at every step, with counters of its
   steps and of the values it was sent, and the raw value of its Boolean input. */
#include "FMI.h"
#include "fmu_test_common.h"

/* Reals, integers and Booleans set from outside land in one heap-allocated instance, and the
   output y is refreshed from them only when initialization ends and at each step. Most status
   calls pass first through a shared macro that traces them and can make them fail before any state
   changes. Value references select the fields, and the getters read them without recomputing
   anything. The instance lives from fmi2Instantiate to fmi2FreeInstance, which gives it back
   through the callbacks copied at the start. */
typedef struct {
    char name[128];
    fmi2CallbackFunctions cb;
    double u, k, y, h;
    int steps, bRaw, kSets, uSets;
} Gain;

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
    fmuTrace(name, "Instantiate");
    /* A forced failure returns before anything is allocated, so there is nothing to free. */
    if (fmuFails("Instantiate"))
        return NULL;
    /* FMI 2.0 has allocateMemory return zeroed memory, which the inputs, the output and the
       counters rely on: only name, cb and k are set below. */
    Gain *g = (Gain *)cb->allocateMemory(1, sizeof(Gain));
    snprintf(g->name, sizeof g->name, "%s", name);
    /* Copied by value because fmi2FreeInstance needs freeMemory long after this call. */
    g->cb = *cb;
    g->k = 2;
    /* #r1# is FMI's notation for the real variable with value reference 1, here k, which the
       environment may replace by the variable's name. */
    cb->logger(cb->componentEnvironment, name, fmi2OK, "info", "instantiated with #r1# = %g", g->k);
    return g;
}

#define G ((Gain *)c)
/* Expands to several statements with a return inside, so it fits only functions that return
   fmi2Status and have the component in a parameter named c. It brings its own last semicolon,
   hence none at its uses. The argument becomes the text: CALL(DoStep) passes "DoStep" to both
   helpers. */
#define CALL(fn)            \
    fmuTrace(G->name, #fn); \
    if (fmuFails(#fn))      \
        return fmi2Error;

FMU_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean a, fmi2Real b, fmi2Real t0, fmi2Boolean d,
                                          fmi2Real e)
{
    (void)a;
    (void)b;
    (void)t0;
    (void)d;
    (void)e;
    CALL(SetupExperiment)
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c)
{
    CALL(EnterInitializationMode) return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c)
{
    CALL(ExitInitializationMode)
    G->y = G->k * G->u;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2Terminate(fmi2Component c)
{
    CALL(Terminate) return fmi2OK;
}
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    /* Must come before the release, since the name is stored inside the instance. */
    fmuTrace(G->name, "FreeInstance");
    G->cb.freeMemory(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean n)
{
    (void)t;
    (void)n;
    CALL(DoStep)
    G->steps++;
    G->h = h;
    /* Setting u or k leaves y alone until here. With k = 2 and u = 3, y is 6; after u is set to 5
       it still reads 6, and the next step makes it 10. */
    G->y = G->k * G->u;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2CancelStep(fmi2Component c)
{
    CALL(CancelStep) return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real v[])
{
    /* An unknown reference ends the loop with an error, but the values before it stay set and
       counted. */
    for (size_t i = 0; i < n; i++) {
        if (vr[i] == 0) {
            G->u = v[i];
            G->uSets++;
        } else if (vr[i] == 1) {
            G->k = v[i];
            G->kSets++;
        } else
            return fmi2Error;
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    /* References 0, 1 and 2 give u, k and y; any other gives the last step size. */
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 0 ? G->u : vr[i] == 1 ? G->k : vr[i] == 2 ? G->y : G->h;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmi2Error;
}
FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 3 ? G->steps : vr[i] == 6 ? G->bRaw : vr[i] == 7 ? G->kSets : G->uSets;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    /* The value is kept unnormalised, so a 7 sent as a Boolean can be read back as 7 through
       integer reference 6. Other references are ignored without an error. */
    for (size_t i = 0; i < n; i++)
        if (vr[i] == 5)
            G->bRaw = v[i];
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    /* Gives 0 or 1 whatever was sent, and the same answer for every reference. */
    for (size_t i = 0; i < n; i++)
        v[i] = G->bRaw != 0;
    (void)vr;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2String v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmi2Error;
}
FMU_EXPORT fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2String v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmi2Error;
}
