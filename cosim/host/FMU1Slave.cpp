// FMU1Slave.cpp — one running FMI 1.0 co-simulation instance: the same wiring, sampling and
// quantities as the FMI 2.0 instance, with FMI 1.0's calls: parameters are sent once before the
// initialization, inputs on every call, and there are no tunable parameters, strings or OSMP.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstring>

namespace {

// Creates, steps and deletes one FMI 1.0 instance. FMU1Slave_New loads the library, instantiates
// the FMU, builds slots and links, sends the parameters and initializes, then leaves calc and del
// in the slave as its function pointers. Values travel through the slots: links write the input
// slots, send passes them to the FMU, DoStep advances it, and fetch fills the output slots for the
// outgoing links. An error in calc sets the slave's failed flag, which blocks further steps. Ways
// out after instantiation free the instance first and unload the library last.
const tFMI1Functions &fmi(const tFMUSlave *s)
{
    return s->fmu->fmi1;
}

// Goes through all slots of the role even after an error and returns false when any status was not
// fmiOK, so a warning counts as a failure too. Types without a case are skipped and don't affect
// the result.
bool send(tFMUSlave *s, int role)
{
    bool ok = true;
    for (tFMUVarSlot &slot : s->slots[role]) {
        const fmiValueReference vr = slot.var->valueRef;
        fmiStatus st = fmiOK;
        switch (slot.var->type) {
        case FMUType_Real: st = fmi(s).SetReal(s->instance, &vr, 1, &slot.value.d); break;
        case FMUType_Integer:
        case FMUType_Enumeration: st = fmi(s).SetInteger(s->instance, &vr, 1, &slot.value.i); break;
        case FMUType_Boolean: {
            fmiBoolean b = slot.value.b != 0 ? fmiTrue : fmiFalse; // true or false only
            st = fmi(s).SetBoolean(s->instance, &vr, 1, &b);
            break;
        }
        default: break;
        }
        ok = ok && st == fmiOK;
    }
    return ok;
}

// Counterpart of send, with the same rule for the result. Booleans go through a local variable
// because the slot holds its own 0 or 1 instead of the FMI type.
bool fetch(tFMUSlave *s, int role)
{
    bool ok = true;
    for (tFMUVarSlot &slot : s->slots[role]) {
        const fmiValueReference vr = slot.var->valueRef;
        fmiStatus st = fmiOK;
        switch (slot.var->type) {
        case FMUType_Real: st = fmi(s).GetReal(s->instance, &vr, 1, &slot.value.d); break;
        case FMUType_Integer:
        case FMUType_Enumeration: st = fmi(s).GetInteger(s->instance, &vr, 1, &slot.value.i); break;
        case FMUType_Boolean: {
            fmiBoolean b = fmiFalse;
            st = fmi(s).GetBoolean(s->instance, &vr, 1, &b);
            slot.value.b = b != fmiFalse ? 1 : 0;
            break;
        }
        default: break;
        }
        ok = ok && st == fmiOK;
    }
    return ok;
}

// Sends one parameter value; false after logging the failure.
bool sendParam(tFMUSlave *s, const tFMUVar &v, double value, const char *text, const char *what)
{
    const fmiValueReference vr = v.valueRef;
    fmiStatus st = fmiOK;
    const char *n = v.name.c_str();
    switch (v.type) {
    case FMUType_Real:
        st = fmi(s).SetReal(s->instance, &vr, 1, &value);
        if (st != fmiOK)
            LogErrF(EC_Init, "Failed to set %s '%s' to %g", what, n, value);
        break;
    case FMUType_Integer:
    case FMUType_Enumeration:
    case FMUType_Boolean: {
        // Numbers of all types arrive as a double, which holds each 32-bit integer exactly; a
        // fraction is cut off, so 3.7 becomes 3. For a Boolean, i is overwritten below only so
        // that the message shows the value sent.
        fmiInteger i = (fmiInteger)value;
        if (v.type == FMUType_Boolean) {
            fmiBoolean b = value != 0 ? fmiTrue : fmiFalse;
            i = b;
            st = fmi(s).SetBoolean(s->instance, &vr, 1, &b);
        } else {
            st = fmi(s).SetInteger(s->instance, &vr, 1, &i);
        }
        if (st != fmiOK)
            LogErrF(EC_Init, "Failed to set %s '%s' to %d", what, n, (int)i);
        break;
    }
    case FMUType_String:
        st = fmi(s).SetString(s->instance, &vr, 1, &text);
        if (st != fmiOK)
            LogErrF(EC_Init, "Failed to set %s '%s' to '%s'", what, n, text != nullptr ? text : "");
        break;
    default: break;
    }
    return st == fmiOK;
}

bool sendStart(tFMUSlave *s, const tFMUVar &v)
{
    // Both forms of the start value are handed over; sendParam uses the text for strings and the
    // number for the other types.
    return sendParam(s, v, v.start, v.startText.c_str(), "start value of");
}

// Sends the parameters directly to the instance, so it has to run before InitializeSlave. Errors
// don't stop the loop: the remaining parameters are still handled and false is returned at the
// end.
bool params(tFMUSlave *s, tInfos *inf)
{
    int found = 0;
    std::vector<tFMUParMapping> mappings = parmappings_read(s->fmu->wiring, &found);
    for (const tFMUParMapping &m : mappings) {
        // A mapping for a name the FMU doesn't have is only reported; it does not make the
        // creation fail.
        bool known = false;
        for (const tFMUVar &v : s->fmu->vars)
            known = known || v.name == m.name;
        if (!known)
            LogWarnF(EC_Init, "FMU '%s': Parameter mappings: Unknown parameter '%s'", s->fmu->name.c_str(),
                     m.name.c_str());
    }
    bool ok = true;
    for (const tFMUVar &v : s->fmu->vars) {
        if (v.role != FMURole_Approx)
            continue;
        const char *n = v.name.c_str();
        if (s->fmu->initParamStartValues && v.hasStart) {
            if (_FMUDebug) {
                if (v.type == FMUType_Real)
                    Log("FMU: Update param '%s' from start value: %g\n", n, v.start);
                else if (v.type == FMUType_String)
                    Log("FMU: Update param '%s' from start value: '%s'\n", n, v.startText.c_str());
                else
                    Log("FMU: Update param '%s' from start value: %d\n", n, (int)v.start);
            }
            // The call stands before "&& ok" so that it is made even after an earlier failure; the
            // other way round, the rest would be skipped. The calls below follow the same pattern.
            ok = sendStart(s, v) && ok;
        }
        const char *mapped = parmappings_map_key(mappings, n);
        // A mapped key replaces the whole key, prefix included. Without a mapping, prefix
        // "Sensor.0" and variable "gain" give "Sensor.0.gain".
        std::string key = mapped != nullptr ? mapped : s->keyPrefix + "." + v.name;
        // Kind 0 means no entry, also when there is no handle at all: the start value sent above,
        // or the FMU's own default, stays in force. An entry of kind 1 is sent after the start
        // value and so overrides it.
        int kind = inf != nullptr ? InfoKeyKind(inf, key.c_str()) : 0;
        if (kind == 0) {
            if (_FMUDebug)
                Log("FMU: Update param '%s' from '%s': No infofile entry\n", n, key.c_str());
            continue;
        }
        if (kind != 1) {
            LogErrF(EC_Init, "Parameter '%s': Invalid infofile entry '%s'", n, key.c_str());
            ok = false;
            continue;
        }
        switch (v.type) {
        case FMUType_Real: ok = sendParam(s, v, iGetDbl(inf, key.c_str()), nullptr, "parameter") && ok; break;
        case FMUType_Integer:
        case FMUType_Enumeration:
            ok = sendParam(s, v, (double)iGetLong(inf, key.c_str()), nullptr, "parameter") && ok;
            break;
        case FMUType_Boolean:
            ok = sendParam(s, v, iGetBool(inf, key.c_str()) != 0 ? 1 : 0, nullptr, "parameter") && ok;
            break;
        case FMUType_String: ok = sendParam(s, v, 0, iGetStr(inf, key.c_str()), "parameter") && ok; break;
        default: LogWarnF(EC_Init, "Parameter '%s' ignored; unexpected type %u\n", n, (unsigned)v.type); break;
        }
    }
    return ok;
}

// Expects the FMI instance to be freed already, as that call needs the library's code. The FMU
// pointer is saved first because slave_free releases the structure holding it, and the mapping
// goes while s->instance can still be read.
void forget(tFMUSlave *s)
{
    tFMU *fmu = s->fmu;
    FMU_DelInstanceMapping(s->instance);
    slave_free(s);
    FMU_UnloadLibrary(fmu);
}

int calc(tFMUSlave *s, void *record, double d)
{
    // After one failure the FMU is not called again; each later call returns -1 at once.
    if (s->failed)
        return -1;
    // The order matters: the links fill the input slots, the optional program may then change
    // them, and only after that are they sent. A failure in one part skips the rest.
    bool ok = interpret_links(s->inLinks, record, FMULinks_FMUIn) == 0 &&
              (s->inProg == nullptr || UDF_EvalX(s->inProg, nullptr, record) == 0) && send(s, FMURole_Input);
    if (ok) {
        fmiStatus st = fmiOK;
        // Without a sample time of its own, the FMU follows the caller's step d. In all three
        // branches the time advances only after fmiOK.
        if (s->fmuStep <= 0) {
            st = fmi(s).DoStep(s->instance, s->time, d, fmiTrue);
            if (st == fmiOK)
                s->time += d;
        } else if (s->underSamp != 0) {
            // An FMU slower than its caller: with underSamp 4, calls 1 to 3 only count and the
            // fourth makes one step of fmuStep. The calls in between still send the inputs and
            // distribute the outputs the FMU reports.
            if (++s->underCount >= (unsigned)s->underSamp) {
                s->underCount = 0;
                st = fmi(s).DoStep(s->instance, s->time, s->fmuStep, fmiTrue);
                if (st == fmiOK)
                    s->time += s->fmuStep;
            }
        } else {
            // An FMU faster than its caller: with d = 0.001 and overSamp 4, four steps of 0.00025
            // are made. The loop ends at the first error, and the time keeps the steps that
            // succeeded.
            double h = d / s->overSamp, t = s->time;
            for (int k = 0; k < s->overSamp && st == fmiOK; k++) {
                st = fmi(s).DoStep(s->instance, t, h, fmiTrue);
                if (st == fmiOK)
                    t += h;
            }
            s->time = t;
        }
        // The time printed is the start of the failed step, as it was not advanced. A warning from
        // DoStep also ends up here.
        if (st != fmiOK) {
            LogErrF(EC_Sim,
                    "FMU '%s': Calculation step failed at T=%gs, FMU's fmiDoStep() returned %u (expected "
                    "0/fmiOK)",
                    s->instanceName.c_str(), s->time, (unsigned)st);
            // Pending means the FMU is still working on the step, so it is told to give it up.
            if (st == fmiPending)
                fmi(s).CancelStep(s->instance);
            ok = false;
        }
    }
    // Outputs are read before the links copy them on. The output program runs last and therefore
    // sees the record as the links left it.
    ok = ok && fetch(s, FMURole_Output) && interpret_links(s->outLinks, record, FMULinks_IFOut) == 0 &&
         interpret_links(s->ddLinks, record, FMULinks_DDict) == 0 &&
         (s->outProg == nullptr || UDF_EvalX(s->outProg, nullptr, record) == 0);
    if (!ok) {
        s->failed = 1;
        return -1;
    }
    return 0;
}

// The slave must not be used afterwards. A context still set is only reported; deletion goes on.
// inst points into the slave, so forget, which frees it, has to come last.
void del(tFMUSlave *s)
{
    const char *inst = s->instanceName.c_str();
    if (s->context != nullptr)
        LogWarnF(EC_Init, "FMU '%s': Context pointer still set, potential memory leak?", inst);
    if (_FMUDebug)
        Log("FMU: %s->fmiTerminateSlave()\n", inst);
    fmi(s).TerminateSlave(s->instance);
    if (_FMUDebug)
        Log("FMU: %s->fmiFreeSlaveInstance()\n", inst);
    fmi(s).FreeSlaveInstance(s->instance);
    forget(s);
}

} // namespace

tFMUSlave *FMU1Slave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, tInfos *inf, double dt)
{
    if (FMU_LoadLibrary(fmu) != 0)
        return nullptr;
    // Kept in a local string because the FMU is instantiated before the slave exists; the slave
    // gets its own copy below.
    std::string name = make_instance_name(fmu, suffix);
    const char *inst = name.c_str();
    // Limits the warning to the first load, so that further instances of the same FMU don't repeat
    // it.
    if (fmu->debugLogging && fmu->loadCount == 1)
        LogWarnF(EC_Init, "FMU '%s': Debug logging enabled", inst);
    double timeout = iGetDblOpt(fmu->wiring, "FMU.Timeout", 1);
    fmiCallbackFunctions cb = {fmuLogger1, callback_allocate, callback_free, nullptr};
    fmiComponent c =
        fmu->fmi1.InstantiateSlave(inst, fmu->guid.c_str(), fmu->location.c_str(), "application/x-fmu-sharedlibrary",
                                   timeout, fmiFalse, fmiFalse, cb, fmu->debugLogging ? fmiTrue : fmiFalse);
    if (_FMUDebug)
        Log("FMU: %s->fmiInstantiateSlave() = %p\n", inst, c);
    // There is no slave or mapping yet, so only the library load has to be undone.
    if (c == nullptr) {
        FMU_UnloadLibrary(fmu);
        return nullptr;
    }
    auto *s = new tFMUSlave;
    s->fmu = fmu;
    s->instanceName = name;
    s->keyPrefix = keyPrefix != nullptr ? keyPrefix : "";
    s->instance = c;
    s->Calc = calc;
    s->Delete = del;
    s->SetContext = fmuSlave_SetContext;
    s->GetContext = fmuSlave_GetContext;
    s->SetAddr = fmuSlave_SetAddr;
    // Known from here on: the FMU's messages use its own logging settings and variable names.
    FMU_AddInstanceMapping(c, fmu);
    // In this mode the instance serves only to write the template. Null is returned although
    // nothing failed, and the instance is freed without having been initialized or terminated.
    if (iGetBoolOpt(fmu->wiring, "FMU.MakePluginfo", 0)) {
        write_pluginfo_template(fmu);
        fmi(s).FreeSlaveInstance(c);
        forget(s);
        return nullptr;
    }
    fmuSlave_CopyIFVars(s);
    fmuSlave_BuildSlots(s, false);
    fmuSlave_SetupQuants(s, false);

    // FMI 1.0 allows TerminateSlave only after InitializeSlave, so an instance given up before
    // that point is initialized briefly first. The status is ignored because the creation has
    // failed anyway.
    auto early = [&]() -> tFMUSlave * {
        fmi(s).InitializeSlave(c, 0, fmiFalse, 0);
        fmi(s).TerminateSlave(c);
        fmi(s).FreeSlaveInstance(c);
        forget(s);
        return nullptr;
    };
    // Each stage runs only if the one before succeeded; parameters are not sent when sampling or
    // links failed.
    bool failed = fmuSlave_Sampling(s, dt) != 0;
    failed = failed || fmuSlave_SetupLinks(s) != 0;
    if (failed || !params(s, inf))
        return early();
    s->failed = 0;
    s->time = 0;
    // More tolerant than calc: fmiOK (0) and fmiWarning (1) both pass, and anything from
    // fmiDiscard (2) up ends the creation.
    if (fmi(s).InitializeSlave(c, 0, fmiFalse, 0) > fmiWarning) {
        LogErrF(EC_Init, "FMU '%s': fmiInitializeSlave(%s) failed", fmu->name.c_str(), inst);
        fmi(s).TerminateSlave(c);
        fmi(s).FreeSlaveInstance(c);
        forget(s);
        return nullptr;
    }
    // Slots and quantities start with what the FMU reports after its initialization.
    fetch(s, FMURole_Input);
    // Failures of these reads are ignored. Reading the inputs too means that an input no link
    // writes is later sent with the FMU's own value, not with an arbitrary one.
    fetch(s, FMURole_Output);
    fetch(s, FMURole_Approx);
    return s;
}
