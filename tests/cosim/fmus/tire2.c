/* tire2.c — an FMI 2.0 co-simulation FMU for the tests: a linear tire. From the contact point's
   velocity, the wheel speed, the load and the friction it gives the belt speed r*rotv, the slip
   (vBelt - vx)/max(|vx|, 1) and the slip angle, and forces linear in them up to mu*Fz; it counts
   its steps and keeps the calc mode of its last step. */
#include <math.h>

#include "FMI.h"
#include "fmu_test_common.h"

/* Value references double as array indices here: a real's reference is its place in r, an
   integer's its place in i plus 100. Setters only store; the results are derived from the stored
   inputs in one go, when initialization ends and at each successful step, and getters return what
   was last derived. The order of the enumerators is therefore the interface to the outside, and
   moving one changes which variable a reference names. */
enum { vVx, vVy, vRotv, vFz, vMu, vCx, vCy, vR, vFx, vFy, vSlip, vAlpha, vRBelt, vVBelt, vCount };
/* Seen from outside as references 100, 101 and 102. */
enum { iSteps, iMode, iLastMode, iCount };

typedef struct {
    char name[128];
    fmi2CallbackFunctions cb;
    double r[vCount];
    int i[iCount];
} Tire;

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
    Tire *t = (Tire *)cb->allocateMemory(1, sizeof(Tire));
    snprintf(t->name, sizeof t->name, "%s", name);
    t->cb = *cb;
    /* These defaults hold until overwritten. The load has none, so with the zeroed memory of
       allocateMemory both forces stay 0 until vFz is set. */
    t->r[vCx] = 8;
    t->r[vCy] = 8;
    t->r[vR] = 0.3;
    t->r[vMu] = 1;
    return t;
}

#define T ((Tire *)c)

/* Clamps to -1..1: 1.6 becomes 1, while -0.4 is unchanged. */
static double limited(double x)
{
    return x > 1 ? 1 : x < -1 ? -1 : x;
}

static void evaluate(Tire *t)
{
    double *r = t->r;
    /* The floor of 1 keeps the slip finite at standstill, where it would otherwise divide by zero. */
    const double vRef = fabs(r[vVx]) > 1 ? fabs(r[vVx]) : 1;
    r[vVBelt] = r[vR] * r[vRotv];
    /* With r = 0.3, rotv = 35 and vx = 10 the belt runs at 10.5 and the slip is 0.05. */
    r[vSlip] = (r[vVBelt] - r[vVx]) / vRef;
    /* vRef is positive even when rolling backwards, so the angle stays within a quarter turn and
       takes its sign from vy. */
    r[vAlpha] = atan2(r[vVy], vRef);
    r[vRBelt] = r[vR];
    /* Slip 0.05 times 8 is 0.4, so a load of 4000 with mu 1 gives 1600; from slip 0.125 on, the
       force stays at mu*Fz. */
    r[vFx] = r[vMu] * r[vFz] * limited(r[vCx] * r[vSlip]);
    /* The minus makes the lateral force oppose vy. */
    r[vFy] = -r[vMu] * r[vFz] * limited(r[vCy] * r[vAlpha]);
}

FMU_EXPORT fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean a, fmi2Real b, fmi2Real t0, fmi2Boolean d,
                                          fmi2Real e)
{
    (void)c;
    (void)a;
    (void)b;
    (void)t0;
    (void)d;
    (void)e;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2EnterInitializationMode(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2ExitInitializationMode(fmi2Component c)
{
    /* Makes the outputs match the initial inputs before the first step. */
    evaluate(T);
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2Terminate(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}
FMU_EXPORT void fmi2FreeInstance(fmi2Component c)
{
    fmuTrace(T->name, "FreeInstance");
    T->cb.freeMemory(c);
}
FMU_EXPORT fmi2Status fmi2DoStep(fmi2Component c, fmi2Real t, fmi2Real h, fmi2Boolean n)
{
    (void)t;
    (void)h;
    (void)n;
    /* Checked first, so a failed step is not counted and leaves the outputs as they were. */
    if (fmuFails("DoStep"))
        return fmi2Error;
    T->i[iSteps]++;
    /* Keeps the mode this step ran with, even if another is set afterwards. */
    T->i[iLastMode] = T->i[iMode];
    evaluate(T);
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2CancelStep(fmi2Component c)
{
    (void)c;
    return fmi2OK;
}

FMU_EXPORT fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Real v[])
{
    /* Result references are accepted too, but the next evaluate overwrites what was stored there.
       Values before a bad reference stay set. */
    for (size_t k = 0; k < n; k++) {
        if (vr[k] >= vCount)
            return fmi2Error;
        T->r[vr[k]] = v[k];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Real v[])
{
    for (size_t k = 0; k < n; k++) {
        if (vr[k] >= vCount)
            return fmi2Error;
        v[k] = T->r[vr[k]];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Integer v[])
{
    /* The bounds must be checked before 100 is subtracted, as the result indexes the array
       directly. */
    for (size_t k = 0; k < n; k++) {
        if (vr[k] < 100 || vr[k] >= 100 + iCount)
            return fmi2Error;
        T->i[vr[k] - 100] = v[k];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Integer v[])
{
    for (size_t k = 0; k < n; k++) {
        if (vr[k] < 100 || vr[k] >= 100 + iCount)
            return fmi2Error;
        v[k] = T->i[vr[k] - 100];
    }
    return fmi2OK;
}
FMU_EXPORT fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, const fmi2Boolean v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmi2Error;
}
FMU_EXPORT fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n, fmi2Boolean v[])
{
    (void)c;
    (void)vr;
    (void)n;
    (void)v;
    return fmi2Error;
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
