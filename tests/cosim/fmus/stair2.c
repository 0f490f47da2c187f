/* stair2.c — an FMI 2.0 FMU for the tests of the FMU's resources and of an FMU that ends the
   simulation: at instantiation it reads the number in "start.txt" of its resource location (and
   fails, with a log message, when it cannot); each step counts up from that number; at the
   parameter "stopAt" (s, off when negative) its step returns fmi2Discard, and with "terminate" set
   it reports fmi2Terminated, asking to end the simulation. "t" is its time after the last step. */
#include "FMI.h"
#include "fmu_test_common.h"

typedef struct {
    fmi2CallbackFunctions cb;
    double start, count, t, stopAt;
    int terminate, terminated;
} Stair;

#define S ((Stair *)c)

/* The path of a "file:" URI: "file:///p", "file:/p" and "file://p" name /p here. */
static const char *uriPath(const char *uri)
{
    if (uri == NULL || strncmp(uri, "file:", 5) != 0)
        return NULL;
    uri += 5;
    while (uri[0] == '/' && uri[1] == '/')
        uri++;
    return uri;
}

FMU_EXPORT const char *fmi2GetVersion(void)
{
    return "2.0";
}
FMU_EXPORT fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid, fmi2String location,
                                         const fmi2CallbackFunctions *cb, fmi2Boolean visible, fmi2Boolean logging)
{
    (void)type;
    (void)guid;
    (void)visible;
    (void)logging;
    const char *dir = uriPath(location);
    char path[4096];
    snprintf(path, sizeof path, "%s/start.txt", dir != NULL ? dir : "");
    FILE *f = dir != NULL ? fopen(path, "r") : NULL;
    double start = 0;
    int read = f != NULL && fscanf(f, "%lf", &start) == 1;
    if (f != NULL)
        fclose(f);
    if (!read) {
        cb->logger(cb->componentEnvironment, name, fmi2Error, "logError", "Failed to open resource file %s", path);
        return NULL;
    }
    Stair *s = (Stair *)cb->allocateMemory(1, sizeof(Stair));
    s->cb = *cb;
    s->start = s->count = start;
    s->stopAt = -1;
    return s;
}
FMU2_PLAIN_CALLS
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    S->cb.freeMemory(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean n)
{
    (void)n;
    if (S->stopAt >= 0 && t + h > S->stopAt + 1e-9) {
        S->terminated = S->terminate;
        return fmi2Discard;
    }
    S->count += 1;
    S->t = t + h;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetBooleanStatus(fmi2Component c, const fmi2StatusKind s, fmi2Boolean *value)
{
    if (s != fmi2Terminated)
        return fmi2Discard;
    *value = S->terminated ? fmi2True : fmi2False;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real v[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] != 2)
            return fmi2Error;
        S->stopAt = v[i];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 0 ? S->count : vr[i] == 1 ? S->t : vr[i] == 2 ? S->stopAt : S->start;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    for (size_t i = 0; i < n; i++) {
        if (vr[i] != 4)
            return fmi2Error;
        S->terminate = v[i] != fmi2False;
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    for (size_t i = 0; i < n; i++)
        v[i] = vr[i] == 4 ? S->terminate : fmi2False;
    return fmi2OK;
}
FMU2_NO_VALUES(Integer)
FMU2_NO_VALUES(String)
