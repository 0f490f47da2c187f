// FMI.h — the C interface of co-simulation FMUs as the host calls it: the types, the callback
// records and the signatures of the FMI 1.0 and FMI 2.0 co-simulation functions that the host
// resolves by name in an FMU's shared library.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- FMI 1.0 co-simulation -------------------------------------------------------------------- */
typedef void *fmiComponent;
// Identifies a variable only together with its base type: the same number may stand for a real and
// for an integer, so it has to go to the getter or setter of the right type.
typedef unsigned int fmiValueReference;
typedef double fmiReal;
typedef int fmiInteger;
// One byte wide, whereas fmi2Boolean is an int. Arrays of the two differ in layout, so a buffer
// for one version cannot be handed to the other.
typedef char fmiBoolean;
// A string obtained from an FMU stays in the FMU's memory, so the host has to copy it if it is
// needed after further calls into that FMU.
typedef const char *fmiString;
#define fmiTrue ((fmiBoolean)1)
#define fmiFalse ((fmiBoolean)0)

// The values 0 to 5 cross the library boundary as plain numbers, so the order must not change.
// fmiPending belongs to steps that finish asynchronously.
typedef enum { fmiOK, fmiWarning, fmiDiscard, fmiError, fmiFatal, fmiPending } fmiStatus;

// message is a printf-style format for the arguments after it, so a logger has to expand it during
// the call, while those arguments are still there.
typedef void (*fmiCallbackLogger)(fmiComponent c, fmiString instanceName, fmiStatus status, fmiString category,
                                  fmiString message, ...);
// Takes a count and a size like calloc, and the FMU relies on getting zeroed memory. The block
// goes back through the free callback, so the two must use the same allocator.
typedef void *(*fmiCallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmiCallbackFreeMemory)(void *obj);
typedef void (*fmiStepFinished)(fmiComponent c, fmiStatus status);

// The member order is part of the binary interface. fmiInstantiateSlaveTYPE takes this record by
// value, so the FMU receives its own copy of the pointers.
typedef struct {
    fmiCallbackLogger logger;
    fmiCallbackAllocateMemory allocateMemory;
    fmiCallbackFreeMemory freeMemory;
    fmiStepFinished stepFinished;
} fmiCallbackFunctions;

typedef const char *(*fmiGetVersionTYPE)(void);
// A null result means that no instance was created, and then no other call that takes a component
// may follow.
typedef fmiComponent (*fmiInstantiateSlaveTYPE)(fmiString instanceName, fmiString fmuGUID, fmiString fmuLocation,
                                                fmiString mimeType, fmiReal timeout, fmiBoolean visible,
                                                fmiBoolean interactive, fmiCallbackFunctions functions,
                                                fmiBoolean loggingOn);
typedef fmiStatus (*fmiInitializeSlaveTYPE)(fmiComponent c, fmiReal tStart, fmiBoolean stopTimeDefined, fmiReal tStop);
typedef fmiStatus (*fmiTerminateSlaveTYPE)(fmiComponent c);
typedef void (*fmiFreeSlaveInstanceTYPE)(fmiComponent c);
// The step runs from the communication point over the step size: 1.0 and 0.01 lead to 1.01.
// newStep is false when the host repeats a step it did not accept.
typedef fmiStatus (*fmiDoStepTYPE)(fmiComponent c, fmiReal currentCommunicationPoint, fmiReal communicationStepSize,
                                   fmiBoolean newStep);
typedef fmiStatus (*fmiCancelStepTYPE)(fmiComponent c);
typedef fmiStatus (*fmiGetRealTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiReal value[]);
typedef fmiStatus (*fmiSetRealTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr, const fmiReal value[]);
typedef fmiStatus (*fmiGetIntegerTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiInteger value[]);
typedef fmiStatus (*fmiSetIntegerTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                       const fmiInteger value[]);
typedef fmiStatus (*fmiGetBooleanTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiBoolean value[]);
typedef fmiStatus (*fmiSetBooleanTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                       const fmiBoolean value[]);
typedef fmiStatus (*fmiGetStringTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr, fmiString value[]);
typedef fmiStatus (*fmiSetStringTYPE)(fmiComponent c, const fmiValueReference vr[], size_t nvr,
                                      const fmiString value[]);

/* The 15 functions, in the order they are looked up (as "<modelIdentifier>_<name>"). */
typedef struct tFMI1Functions {
    // An address looked up by name carries no type, so each pointer's signature has to match the
    // library's function exactly; neither compiler nor loader would notice a difference.
    fmiGetVersionTYPE GetVersion;
    fmiInstantiateSlaveTYPE InstantiateSlave;
    fmiInitializeSlaveTYPE InitializeSlave;
    fmiTerminateSlaveTYPE TerminateSlave;
    fmiFreeSlaveInstanceTYPE FreeSlaveInstance;
    fmiDoStepTYPE DoStep;
    fmiCancelStepTYPE CancelStep;
    fmiGetRealTYPE GetReal;
    fmiSetRealTYPE SetReal;
    fmiGetIntegerTYPE GetInteger;
    fmiSetIntegerTYPE SetInteger;
    fmiGetBooleanTYPE GetBoolean;
    fmiSetBooleanTYPE SetBoolean;
    fmiGetStringTYPE GetString;
    fmiSetStringTYPE SetString;
} tFMI1Functions;

/* ---- FMI 2.0 co-simulation -------------------------------------------------------------------- */
typedef void *fmi2Component;
typedef void *fmi2ComponentEnvironment;
typedef unsigned int fmi2ValueReference;
typedef double fmi2Real;
typedef int fmi2Integer;
typedef int fmi2Boolean;
typedef const char *fmi2String;
#define fmi2True 1
#define fmi2False 0

// The same six values as fmiStatus, but a type of its own, so code for one version does not mix
// with the other by accident.
typedef enum { fmi2OK, fmi2Warning, fmi2Discard, fmi2Error, fmi2Fatal, fmi2Pending } fmi2Status;
typedef enum { fmi2ModelExchange, fmi2CoSimulation } fmi2Type;
typedef enum { fmi2DoStepStatus, fmi2PendingStatus, fmi2LastSuccessfulTime, fmi2Terminated } fmi2StatusKind;

typedef void (*fmi2CallbackLogger)(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
                                   fmi2String category, fmi2String message, ...);
typedef void *(*fmi2CallbackAllocateMemory)(size_t nobj, size_t size);
typedef void (*fmi2CallbackFreeMemory)(void *obj);
typedef void (*fmi2StepFinished)(fmi2ComponentEnvironment env, fmi2Status status);

// FMI 2.0 passes this record by pointer, and the FMU may go on using it, so it must stay alive and
// unchanged until the instance is freed. componentEnvironment comes back as the first argument of
// logger and stepFinished, which lets the host find its own data.
typedef struct {
    fmi2CallbackLogger logger;
    fmi2CallbackAllocateMemory allocateMemory;
    fmi2CallbackFreeMemory freeMemory;
    fmi2StepFinished stepFinished;
    fmi2ComponentEnvironment componentEnvironment;
} fmi2CallbackFunctions;

typedef const char *(*fmi2GetVersionTYPE)(void);
typedef fmi2Component (*fmi2InstantiateTYPE)(fmi2String instanceName, fmi2Type fmuType, fmi2String guid,
                                             fmi2String resourceLocation, const fmi2CallbackFunctions *functions,
                                             fmi2Boolean visible, fmi2Boolean loggingOn);
// Called after instantiation and before initialization mode is entered. tolerance and stopTime
// count only if the flag in front of them is true.
typedef fmi2Status (*fmi2SetupExperimentTYPE)(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                              fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime);
// Entering and leaving form a pair around the initial exchange of values; the first step may come
// only after the exit call.
typedef fmi2Status (*fmi2EnterInitializationModeTYPE)(fmi2Component c);
typedef fmi2Status (*fmi2ExitInitializationModeTYPE)(fmi2Component c);
typedef fmi2Status (*fmi2TerminateTYPE)(fmi2Component c);
typedef void (*fmi2FreeInstanceTYPE)(fmi2Component c);
// A true last argument promises that the host will not go back before the current communication
// point, so the FMU may discard what it kept for that.
typedef fmi2Status (*fmi2DoStepTYPE)(fmi2Component c, fmi2Real currentCommunicationPoint,
                                     fmi2Real communicationStepSize,
                                     fmi2Boolean noSetFMUStatePriorToCurrentCommunicationPoint);
typedef fmi2Status (*fmi2CancelStepTYPE)(fmi2Component c);
typedef fmi2Status (*fmi2GetRealTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[]);
typedef fmi2Status (*fmi2SetRealTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                      const fmi2Real value[]);
typedef fmi2Status (*fmi2GetIntegerTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                         fmi2Integer value[]);
typedef fmi2Status (*fmi2SetIntegerTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                         const fmi2Integer value[]);
typedef fmi2Status (*fmi2GetBooleanTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                         fmi2Boolean value[]);
typedef fmi2Status (*fmi2SetBooleanTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                         const fmi2Boolean value[]);
typedef fmi2Status (*fmi2GetStringTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr, fmi2String value[]);
typedef fmi2Status (*fmi2SetStringTYPE)(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                                        const fmi2String value[]);

// tFMI2Functions has no member for this one, so a host that uses it keeps the pointer elsewhere.
// Asked with fmi2Terminated after a discarded step, it tells whether the FMU wants to end the
// simulation.
typedef fmi2Status (*fmi2GetBooleanStatusTYPE)(fmi2Component c, const fmi2StatusKind s, fmi2Boolean *value);

/* The 17 functions, in the order they are looked up (as "fmi2<name>"). */
typedef struct tFMI2Functions {
    // The names have a fixed prefix here, without the model identifier of FMI 1.0, so several FMUs
    // export the same symbols. Each loaded library therefore needs a table of its own.
    fmi2GetVersionTYPE GetVersion;
    fmi2InstantiateTYPE Instantiate;
    fmi2SetupExperimentTYPE SetupExperiment;
    fmi2EnterInitializationModeTYPE EnterInitializationMode;
    fmi2ExitInitializationModeTYPE ExitInitializationMode;
    fmi2TerminateTYPE Terminate;
    fmi2FreeInstanceTYPE FreeInstance;
    fmi2DoStepTYPE DoStep;
    fmi2CancelStepTYPE CancelStep;
    fmi2GetRealTYPE GetReal;
    fmi2SetRealTYPE SetReal;
    fmi2GetIntegerTYPE GetInteger;
    fmi2SetIntegerTYPE SetInteger;
    fmi2GetBooleanTYPE GetBoolean;
    fmi2SetBooleanTYPE SetBoolean;
    fmi2GetStringTYPE GetString;
    fmi2SetStringTYPE SetString;
} tFMI2Functions;

#ifdef __cplusplus
}
#endif
