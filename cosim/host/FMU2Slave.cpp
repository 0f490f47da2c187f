// FMU2Slave.cpp — one running FMI 2.0 co-simulation instance: created at its owner's start with
// its parameters, wiring and initialization, stepped once per call at its own sample time with
// its inputs, tunable parameters and OSMP buffers fed in and its outputs distributed, and
// terminated and freed at its owner's end.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdlib>
#include <cstring>

namespace {

// Creates, steps and deletes one FMI 2.0 instance. FMU2Slave_New takes the FMU through
// instantiation, parameter reading and initialization mode, and stores calc and del in the slave
// as its function pointers. Values pass through slots grouped by role: links and parameter keys
// write them, values2fmu sends them, fmu2values reads the outputs back. The slave carries the
// state between calls: the time, the undersampling count, the tunables last sent, and the failed
// and ended flags. Ways out of creation depend on how far the FMI state machine has got.
const tFMI2Functions &fmi(const tFMUSlave *s)
{
    return s->fmu->fmi2;
}

// Sends every slot of the role; false when any status was not fmi2OK (all are still sent).
bool values2fmu(tFMUSlave *s, int role)
{
    bool ok = true;
    for (tFMUVarSlot &slot : s->slots[role]) {
        const fmi2ValueReference vr = slot.var->valueRef;
        fmi2Status st = fmi2OK;
        switch (slot.var->type) {
        case FMUType_Real: st = fmi(s).SetReal(s->instance, &vr, 1, &slot.value.d); break;
        case FMUType_Integer:
        case FMUType_Enumeration: st = fmi(s).SetInteger(s->instance, &vr, 1, &slot.value.i); break;
        case FMUType_Boolean: {
            // A link may have written any byte: the FMU sees true or false only.
            fmi2Boolean b = slot.value.b != 0 ? fmi2True : fmi2False;
            st = fmi(s).SetBoolean(s->instance, &vr, 1, &b);
            break;
        }
        case FMUType_String: {
            // A slot without text is sent as an empty string, so the FMU never receives a null
            // pointer.
            fmi2String text = slot.str != nullptr ? slot.str : "";
            st = fmi(s).SetString(s->instance, &vr, 1, &text);
            break;
        }
        default: break;
        }
        ok = ok && st == fmi2OK;
    }
    return ok;
}

// Reads the output slots only. Like values2fmu it visits every slot and returns false when any
// status was not fmi2OK.
bool fmu2values(tFMUSlave *s)
{
    bool ok = true;
    for (tFMUVarSlot &slot : s->slots[FMURole_Output]) {
        const fmi2ValueReference vr = slot.var->valueRef;
        fmi2Status st = fmi2OK;
        switch (slot.var->type) {
        case FMUType_Real: st = fmi(s).GetReal(s->instance, &vr, 1, &slot.value.d); break;
        case FMUType_Integer:
        case FMUType_Enumeration: st = fmi(s).GetInteger(s->instance, &vr, 1, &slot.value.i); break;
        case FMUType_Boolean: {
            fmi2Boolean b = fmi2False;
            st = fmi(s).GetBoolean(s->instance, &vr, 1, &b);
            slot.value.b = b != fmi2False ? 1 : 0;
            break;
        }
        case FMUType_String: {
            fmi2String text = nullptr;
            st = fmi(s).GetString(s->instance, &vr, 1, &text);
            // The text belongs to the FMU, which may reuse its memory at a later call, so the slot
            // keeps a copy. The old copy is freed first; free accepts null.
            free(slot.str);
            slot.str = text != nullptr ? strdup(text) : nullptr;
            break;
        }
        default: break;
        }
        ok = ok && st == fmi2OK;
    }
    return ok;
}

// Compares a slot with what was last sent to the FMU, so calc can leave out the tunables while
// nothing changes.
bool tunableChanged(const tFMUVarSlot &s)
{
    switch (s.var->type) {
    // Written as a negated equality so that NaN, which equals nothing, counts as changed.
    case FMUType_Real: return !(s.value.d == s.lastSent.d);
    case FMUType_Integer:
    case FMUType_Enumeration: return s.value.i != s.lastSent.i;
    case FMUType_Boolean: return s.value.b != s.lastSent.b;
    // A null text and an empty one count as equal, matching values2fmu, which sends both as "".
    case FMUType_String: return strcmp(s.str != nullptr ? s.str : "", s.lastStr != nullptr ? s.lastStr : "") != 0;
    default: return false;
    }
}

// The target must be null or come from malloc or strdup. The text must not point into the old
// target, which is freed before the copy is made.
void setString(char **dst, const char *text)
{
    free(*dst);
    *dst = text != nullptr ? strdup(text) : nullptr;
}

void releaseInstance(tFMUSlave *s, bool terminate)
{
    if (terminate)
        fmi(s).Terminate(s->instance);
    fmi(s).FreeInstance(s->instance);
}

// Must come after the instance is freed, since that call needs the library. The FMU pointer is
// saved because slave_free releases the slave that holds it.
void forget(tFMUSlave *s)
{
    tFMU *fmu = s->fmu;
    FMU_DelInstanceMapping(s); // the callbacks' environment
    slave_free(s);
    FMU_UnloadLibrary(fmu);
}

// fmi2Discard with the status fmi2Terminated: the FMU asks to end the simulation, which is no
// failure of its step.
bool asksToEnd(tFMUSlave *s, fmi2Status st)
{
    // An FMU without getBooleanStatus, or one whose query fails, gives false here, and the
    // discarded step is then treated as an error.
    fmi2Boolean terminated = fmi2False;
    return st == fmi2Discard && s->fmu->getBooleanStatus != nullptr &&
           s->fmu->getBooleanStatus(s->instance, fmi2Terminated, &terminated) == fmi2OK && terminated != fmi2False;
}

// Declared ahead because FMU2Slave_New stores their addresses before their definitions appear.
int calc(tFMUSlave *s, void *record, double d);
void del(tFMUSlave *s);

} // namespace

// Fills the parameter slots from start values and then from the owner's keys, so a key wins over a
// start value. Nothing is sent to the FMU here. Returns -1 when any key had an invalid entry.
int fmuSlave_ReadParams(tFMUSlave *s, tInfos *inf)
{
    int found = 0;
    std::vector<tFMUParMapping> mappings = parmappings_read(s->fmu->wiring, &found);
    // A mapping for a variable the FMU doesn't have only causes a warning.
    for (const tFMUParMapping &m : mappings) {
        bool known = false;
        for (const tFMUVar &v : s->fmu->vars)
            known = known || v.name == m.name;
        if (!known)
            LogWarnF(EC_Init, "FMU '%s': Parameter mappings: Unknown parameter '%s'", s->fmu->name.c_str(),
                     m.name.c_str());
    }
    bool failed = false;
    for (int role : {FMURole_Approx, FMURole_Exact, FMURole_Tunable})
        for (tFMUVarSlot &slot : s->slots[role]) {
            const tFMUVar &v = *slot.var;
            const char *n = v.name.c_str();
            if (s->fmu->initParamStartValues && v.hasStart) {
                switch (v.type) {
                case FMUType_Real:
                    // value and lastSent are set together here and below, so that calc doesn't
                    // take a freshly read tunable for a change.
                    slot.value.d = slot.lastSent.d = v.start;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %g\n", n, v.start);
                    break;
                case FMUType_Integer:
                case FMUType_Enumeration:
                    slot.value.i = slot.lastSent.i = (int32_t)v.start;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %d\n", n, slot.value.i);
                    break;
                case FMUType_Boolean:
                    slot.value.b = slot.lastSent.b = v.start != 0 ? 1 : 0;
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: %d\n", n, (int)slot.value.b);
                    break;
                case FMUType_String:
                    setString(&slot.str, v.startText.c_str());
                    setString(&slot.lastStr, v.startText.c_str());
                    if (_FMUDebug)
                        Log("FMU: Update param '%s' from start value: '%s'\n", n, v.startText.c_str());
                    break;
                default: break;
                }
            }
            const char *mapped = parmappings_map_key(mappings, n);
            // With prefix "Radar" and variable "range", the key is "Radar.range"; a mapped key is
            // used as it stands, without the prefix.
            std::string key = mapped != nullptr ? mapped : s->keyPrefix + "." + v.name;
            int kind = inf != nullptr ? InfoKeyKind(inf, key.c_str()) : 0;
            // No entry is no error: the slot keeps its start value or what it held before.
            if (kind == 0) {
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': No infofile entry\n", n, key.c_str());
                continue;
            }
            // The loop goes on after an invalid entry, so one start reports all of them.
            if (kind != 1) {
                LogErrF(EC_Init, "Parameter '%s': Invalid infofile entry '%s'", n, key.c_str());
                failed = true;
                continue;
            }
            switch (v.type) {
            case FMUType_Real:
                slot.value.d = slot.lastSent.d = iGetDbl(inf, key.c_str());
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %g\n", n, key.c_str(), slot.value.d);
                break;
            case FMUType_Integer:
            case FMUType_Enumeration:
                slot.value.i = slot.lastSent.i = (int32_t)iGetLong(inf, key.c_str());
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %d\n", n, key.c_str(), slot.value.i);
                break;
            case FMUType_Boolean:
                slot.value.b = slot.lastSent.b = iGetBool(inf, key.c_str()) != 0 ? 1 : 0;
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %d\n", n, key.c_str(), (int)slot.value.b);
                break;
            case FMUType_String: {
                const char *text = iGetStr(inf, key.c_str());
                // Two separate copies, because each is later freed and replaced on its own.
                setString(&slot.str, text);
                setString(&slot.lastStr, text);
                if (_FMUDebug)
                    Log("FMU: Update param '%s' from '%s': %s\n", n, key.c_str(), text != nullptr ? text : "");
                break;
            }
            default: LogWarnF(EC_Init, "Parameter '%s' ignored; unexpected type %u\n", n, (unsigned)v.type); break;
            }
        }
    return failed ? -1 : 0;
}

tFMUSlave *FMU2Slave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, tInfos *inf, double dt)
{
    if (FMU_LoadLibrary(fmu) != 0)
        return nullptr;
    // The slave is created before the instance, unlike with FMI 1.0: FMI 2.0 takes the callbacks
    // by pointer, so they must live as long as the instance and are kept in the slave.
    auto *s = new tFMUSlave;
    s->fmu = fmu;
    s->instanceName = make_instance_name(fmu, suffix);
    const char *inst = s->instanceName.c_str();
    if (fmu->debugLogging && fmu->loadCount == 1)
        LogWarnF(EC_Init, "FMU '%s': Debug logging enabled", inst);
    // The instance's own environment: its log messages use its FMU's settings from the start.
    s->callbacks2 = {fmuLogger2, callback_allocate, callback_free, nullptr, s};
    // Registered before Instantiate because the FMU may already log during that call.
    FMU_AddInstanceMapping(s, fmu);
    // FMI 2.0 hands the FMU the URI of its "resources" folder (FMI 1.0: the unpacked FMU itself).
    const std::string resources = fmu->location + "/resources";
    s->instance = fmu->fmi2.Instantiate(inst, fmi2CoSimulation, fmu->guid.c_str(), resources.c_str(), &s->callbacks2,
                                        fmi2False, fmu->debugLogging ? fmi2True : fmi2False);
    if (_FMUDebug)
        Log("FMU: %s->fmi2Instantiate() = %p\n", inst, s->instance);
    // No instance exists that could be freed, but the slave, its mapping and the library load do,
    // and forget undoes these.
    if (s->instance == nullptr) {
        forget(s);
        return nullptr;
    }
    s->keyPrefix = keyPrefix != nullptr ? keyPrefix : "";
    s->Calc = calc;
    s->Delete = del;
    s->SetContext = fmuSlave_SetContext;
    s->GetContext = fmuSlave_GetContext;
    s->SetAddr = fmuSlave_SetAddr;
    fmuSlave_CopyIFVars(s);

    // Before any slot or quantity exists: nothing is left pointing into the freed slave.
    if (iGetBoolOpt(fmu->wiring, "FMU.MakePluginfo", 0)) {
        // Writing the template is the only purpose of this mode, so null is returned without a
        // failure. The instance was never initialized and is freed without Terminate.
        write_pluginfo_template(fmu);
        releaseInstance(s, false);
        forget(s);
        return nullptr;
    }
    fmuSlave_BuildSlots(s, true);
    fmuSlave_SetupQuants(s, true);

    // For failures before initialization: the instance passes through initialization mode first,
    // because FMI 2.0 allows Terminate only after it. The statuses don't matter any more.
    auto early = [&]() -> tFMUSlave * {
        fmi(s).EnterInitializationMode(s->instance);
        fmi(s).ExitInitializationMode(s->instance);
        releaseInstance(s, true);
        forget(s);
        return nullptr;
    };
    // For failures once initialization has begun. The caller leaves initialization mode itself
    // before asking for Terminate.
    auto late = [&](bool terminate) -> tFMUSlave * {
        releaseInstance(s, terminate);
        forget(s);
        return nullptr;
    };
    if (fmuSlave_Sampling(s, dt) != 0)
        return early();
    if (fmuSlave_SetupLinks(s) != 0)
        return early();
    if (fmuSlave_ReadParams(s, inf) != 0)
        return early();

    // Has to precede EnterInitializationMode. The start time is 0, and the two fmi2False flags
    // mark the tolerance and the stop time as not given, so the zeros next to them have no
    // meaning.
    fmi(s).SetupExperiment(s->instance, fmi2False, 0, 0, fmi2False, 0);
    // The result is only kept for now and judged after initialization mode has been left, when the
    // instance can be terminated in the regular way.
    bool okA = values2fmu(s, FMURole_Exact);
    fmi2Status st = fmi(s).EnterInitializationMode(s->instance);
    // fmi2OK (0) and fmi2Warning (1) go on; fmi2Discard (2) and above stop the creation.
    if (st > fmi2Warning) {
        LogErrF(EC_Init, "FMU '%s': fmi2EnterInitializationMode(%s) failed", fmu->name.c_str(), inst);
        // The instance is in its error state: it may only be freed.
        return late(false);
    }
    bool okB = values2fmu(s, FMURole_Exact);
    bool okC = values2fmu(s, FMURole_Tunable);
    // From here on each failure leaves initialization mode before late(true), as Terminate is not
    // allowed inside it.
    if (!values2fmu(s, FMURole_Input)) {
        fmu2values(s);
        fmi(s).ExitInitializationMode(s->instance);
        return late(true);
    }
    // Reading the outputs here gives the slots the FMU's initial results before the first step.
    if (!fmu2values(s)) {
        fmi(s).ExitInitializationMode(s->instance);
        return late(true);
    }
    fmi(s).ExitInitializationMode(s->instance);
    if (!okA || !okB || !okC)
        return late(true);
    s->failed = 0;
    s->time = 0;
    // A second mapping under the FMU's own handle, next to the one under the slave. It is added
    // only on success, so the failure paths have just the first to remove, and del removes both.
    FMU_AddInstanceMapping(s->instance, fmu);
    return s;
}

namespace {

int calc(tFMUSlave *s, void *record, double d)
{
    // A failed slave stays failed: the FMU is not called again and the caller gets -1 each time.
    if (s->failed)
        return -1;
    // Once the FMU has asked to end, no inputs are sent and no steps made, but its outputs are
    // still distributed and the call succeeds.
    bool stepping = s->ended == 0;
    // With underSamp 4 and a count of 0, three calls raise the count to 3 and skip the step; on
    // the fourth, 3 + 1 equals 4 and the FMU steps. Unlike the FMI 1.0 instance, skipped calls
    // send no inputs either.
    if (stepping && s->underSamp != 0 && s->underCount + 1 != (unsigned)s->underSamp) {
        s->underCount++;
        stepping = false;
    }
    bool ok = true;
    if (stepping) {
        fmuSlave_OSMPRefresh(s);
        // The links run before the program, so the program has the last word on the values about
        // to be sent.
        if (interpret_links(s->inLinks, record, FMULinks_FMUIn) != 0 ||
            (s->inProg != nullptr && UDF_EvalX(s->inProg, nullptr, record) != 0))
            ok = false;
        if (ok) {
            // One changed tunable causes the whole role to be sent. With none changed, no setter
            // is called for them.
            bool changed = false;
            for (tFMUVarSlot &slot : s->slots[FMURole_Tunable])
                if (tunableChanged(slot)) {
                    changed = true;
                    // Texts are remembered as a copy of their own; the other types fit into the
                    // value and are simply assigned.
                    if (slot.var->type == FMUType_String)
                        setString(&slot.lastStr, slot.str);
                    else
                        slot.lastSent = slot.value;
                }
            if (changed && !values2fmu(s, FMURole_Tunable))
                ok = false;
            if (ok && !values2fmu(s, FMURole_Input))
                ok = false;
        }
        if (ok) {
            fmi2Status st = fmi2OK;
            // Without a sample time of its own, the FMU takes the caller's step d. The time moves
            // on only after fmi2OK, here and in the other branches.
            if (s->fmuStep <= 0) {
                st = fmi(s).DoStep(s->instance, s->time, d, fmi2True);
                if (st == fmi2OK)
                    s->time += d;
            } else if (s->underSamp != 0) {
                s->underCount = 0;
                st = fmi(s).DoStep(s->instance, s->time, s->fmuStep, fmi2True);
                if (st == fmi2OK)
                    s->time += s->fmuStep;
            } else {
                // With d = 0.01 and overSamp 5, five steps of 0.002 are made. The first status
                // other than fmi2OK ends the loop, and the time covers the completed steps only.
                double h = d / s->overSamp, t = s->time;
                for (int k = 0; k < s->overSamp && st == fmi2OK; k++) {
                    st = fmi(s).DoStep(s->instance, t, h, fmi2True);
                    if (st == fmi2OK)
                        t += h;
                }
                s->time = t;
            }
            // Has to be tested before the general error case, since the request arrives as
            // fmi2Discard. ok stays true, so the last outputs still reach the record.
            if (asksToEnd(s, st)) {
                Log("FMU '%s': the FMU ended the simulation at T=%gs\n", s->instanceName.c_str(), s->time);
                s->ended = 1;
                SimStop();
            } else if (st != fmi2OK) {
                LogErrF(EC_Sim,
                        "FMU '%s': Calculation step failed at T=%gs, FMU's fmi2DoStep() returned %u "
                        "(expected 0/fmi2OK)",
                        s->instanceName.c_str(), s->time, (unsigned)st);
                // A pending step is still being computed; it is cancelled before the slave is
                // marked as failed.
                if (st == fmi2Pending)
                    fmi(s).CancelStep(s->instance);
                ok = false;
            }
        }
    }
    // Also runs on calls without a step. The outputs are read first, then copied by the links, and
    // the output program works on the result; the first failure skips the rest.
    if (ok && (!fmu2values(s) || interpret_links(s->outLinks, record, FMULinks_IFOut) != 0 ||
               interpret_links(s->ddLinks, record, FMULinks_DDict) != 0 ||
               interpret_links(s->osmpOutLinks, record, FMULinks_OSMPOut) != 0 ||
               (s->outProg != nullptr && UDF_EvalX(s->outProg, nullptr, record) != 0)))
        ok = false;
    // Setting the flag makes the failure permanent for this slave.
    if (!ok) {
        s->failed = 1;
        return -1;
    }
    // Reached only when the whole call succeeded, so messages are not taken from a failed FMU.
    fmuSlave_OSMPReceive(s);
    return 0;
}

// Ends the slave at its owner's request; the pointer is invalid afterwards. A context still set
// causes a warning but doesn't stop the deletion.
void del(tFMUSlave *s)
{
    const char *inst = s->instanceName.c_str();
    if (s->context != nullptr)
        LogWarnF(EC_Init, "FMU '%s': Context pointer still set, potential memory leak?", inst);
    if (_FMUDebug)
        Log("FMU: %s->fmi2TerminateSlave()\n", inst);
    fmi(s).Terminate(s->instance);
    if (_FMUDebug)
        Log("FMU: %s->fmi2FreeSlaveInstance()\n", inst);
    fmi(s).FreeInstance(s->instance);
    // Removes the mapping under the FMU's handle while the slave can still be read; forget then
    // removes the one under the slave, frees it and unloads the library.
    FMU_DelInstanceMapping(s->instance);
    forget(s);
}

} // namespace
