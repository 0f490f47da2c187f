// FMUSlave.cpp — what the FMI 1.0 and FMI 2.0 slaves share: the instance name, the host-side slots
// of the FMU's variables and their quantities, the sampling of the FMU against its caller, the
// OSMP buffer hand-over, freeing, and the FMU's log and memory callbacks.
#include "FMUPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

// Quantities of a deleted instance read these.
double dummyDouble = 0;
int dummyInt = 0;
signed char dummyChar = 0;

// Gives the middle part of a quantity's name, as in "FMU.N.In." for the inputs of instance N.
// Every role other than input and output counts as a parameter.
const char *roleTag(int role)
{
    return role == FMURole_Input ? "In" : role == FMURole_Output ? "Out" : "Par";
}

// Common end of the three logger callbacks. A message passes the category filter, then the start
// time, is formatted and has its variable references resolved, and is last offered to the filter
// hook before it is written.
void logMessage(void *first, const char *instanceName, int status, const char *category, const char *message,
                va_list ap)
{
    tFMU *fmu = FMU_MapInstance(first);
    char **categs = fmu != nullptr ? fmu->excludedCategs : FMU_LoggingCategs;
    double start = fmu != nullptr ? fmu->loggingStart : FMU_LoggingStart;
    // A reference, so that counting and resetting below change the FMU's own counter, or the
    // global one when the instance is not known.
    int &suppressed = fmu != nullptr ? fmu->suppressed : FMU_SuppressedLogCount;
    const char *inst = instanceName != nullptr ? instanceName : "";
    const char *categ = category != nullptr ? category : "";

    // Tested before the start time, so messages of an excluded category do not add to the
    // suppressed count.
    if (categs != nullptr && categs[0] != nullptr && FMU_IsMatchingLoggingCateg(categs, categ))
        return;
    if (SimCore.Time < start) {
        suppressed++;
        return;
    }
    // The first message that gets past the start time reports how many were dropped, and the reset
    // keeps that report from being repeated.
    if (suppressed != 0) {
        if (FMU_LogFp != nullptr)
            fprintf(FMU_LogFp, "FMU '%s': %i suppressed log messages,\nbecause logging started at Time = %g\n", inst,
                    suppressed, start);
        else
            Log("FMU '%s': %i suppressed log messages,\nbecause logging started at Time = %g\n", inst, suppressed,
                start);
        suppressed = 0;
    }
    char text[2048], resolved[2048];
    // Formatting comes before resolving, so references that arrive through the arguments are
    // replaced too. Text beyond 2047 characters is cut off.
    vsnprintf(text, sizeof text, message != nullptr ? message : "", ap);
    interpret_hash_chars(resolved, fmu, text);
    if (FMU_LoggingFilterHook != nullptr && FMU_LoggingFilterHook(inst, categ, resolved) == 0)
        return;
    if (FMU_LogFp != nullptr) {
        fprintf(FMU_LogFp, "FMU '%s': %s: %s\n", inst, categ, resolved);
        // Flushed after each message so that the last ones are in the file even if the FMU crashes
        // the process.
        fflush(FMU_LogFp);
        return;
    }
    // FMI 1.0 and 2.0 number these status values alike, so the fmi2 constants below also fit
    // messages from fmuLogger1. A discard status is logged as plain text.
    int ec = SimCore.State >= SCState_Start && SimCore.State <= SCState_StartLastCycle ? EC_Init : EC_Sim;
    if (status == fmi2Warning)
        LogWarnF(ec, "FMU '%s': %s: %s", inst, categ, resolved);
    else if (status == fmi2Error || status == fmi2Fatal)
        LogErrF(ec, "FMU '%s': %s: %s", inst, categ, resolved);
    else
        Log("FMU '%s': %s: %s\n", inst, categ, resolved);
}

} // namespace

extern "C" void callback_logger(void *first, const char *instanceName, int status, const char *category,
                                const char *message, ...)
{
    va_list ap;
    va_start(ap, message);
    logMessage(first, instanceName, status, category, message, ap);
    va_end(ap);
}

// The same with the FMI 1.0 and 2.0 signatures, which the callback records hold.
extern "C" void fmuLogger1(fmiComponent c, fmiString instanceName, fmiStatus status, fmiString category,
                           fmiString message, ...)
{
    va_list ap;
    va_start(ap, message);
    logMessage(c, instanceName, (int)status, category, message, ap);
    va_end(ap);
}

// FMI 2.0 passes the environment from the callback record here where FMI 1.0 passes the component,
// so FMU_MapInstance gets a different kind of pointer from each.
extern "C" void fmuLogger2(fmi2ComponentEnvironment env, fmi2String instanceName, fmi2Status status,
                           fmi2String category, fmi2String message, ...)
{
    va_list ap;
    va_start(ap, message);
    logMessage(env, instanceName, (int)status, category, message, ap);
    va_end(ap);
}

// FMI 2.0 expects zeroed memory from this callback, hence calloc. Such memory goes back through
// callback_free, which uses the same C heap.
extern "C" void *callback_allocate(size_t nobj, size_t size)
{
    return calloc(nobj, size);
}

extern "C" void callback_free(void *obj)
{
    free(obj);
}

// Replaces references such as "#r5#" by the name of the Real variable with value reference 5, and
// "##" by a single "#". The output buffer must hold 2048 bytes: up to 2047 characters and the
// terminator, with longer results cut off.
void interpret_hash_chars(char *out, tFMU *fmu, const char *text)
{
    const size_t cap = 2047;
    size_t o = 0;
    auto put = [&](const char *s, size_t n) {
        for (size_t k = 0; k < n && o < cap; k++)
            out[o++] = s[k];
    };
    for (const char *p = text; *p != '\0' && o < cap;) {
        if (p[0] != '#') {
            put(p++, 1);
            continue;
        }
        if (p[1] == '#') {
            put("#", 1);
            p += 2;
            continue;
        }
        int type = p[1] == 'r'   ? FMUType_Real
                   : p[1] == 'i' ? FMUType_Integer
                   : p[1] == 'b' ? FMUType_Boolean
                   : p[1] == 's' ? FMUType_String
                                 : 0;
        const char *d = p + 2;
        while (*d >= '0' && *d <= '9')
            d++;
        tFMUVar *v = nullptr;
        // A reference needs at least one digit and a closing "#". Ten digits are enough for
        // 4294967295, the largest 32-bit value, and keep strtoull from overflowing; the test below
        // then refuses ten-digit numbers above that.
        if (type != 0 && d > p + 2 && *d == '#' && d - (p + 2) <= 10) {
            unsigned long long ref = strtoull(p + 2, nullptr, 10);
            if (ref <= 0xFFFFFFFFull)
                v = FMU_LookupVarRef(fmu, type, (unsigned)ref);
        }
        if (v != nullptr) {
            put(v->name.c_str(), v->name.size());
            p = d + 1;
        } else {
            // Not a known reference: only this "#" is copied, and scanning goes on with the
            // character after it, so the text comes out unchanged.
            put(p++, 1);
        }
    }
    out[o] = '\0';
}

// A given suffix is used as it stands and does not advance the counter, so keeping such names
// distinct is up to the caller.
std::string make_instance_name(tFMU *fmu, const char *suffix)
{
    if (suffix != nullptr)
        return fmu->name + "." + suffix;
    unsigned n = fmu->instancesMade++;
    return n == 0 ? fmu->name : fmu->name + "." + std::to_string(n);
}

int fmuSlave_CopyIFVars(tFMUSlave *slave)
{
    tFMUProxy *p = FMU_GetProxy((int)slave->fmu->modelClass);
    // A copy, so that fmuSlave_SetAddr can give one instance its own addresses without changing
    // the class's proxy or other instances.
    if (p != nullptr)
        slave->ifVars = p->vars;
    return 0;
}

void fmuSlave_BuildSlots(tFMUSlave *slave, bool withStrings)
{
    for (auto &role : slave->slots)
        role.clear();
    // Counted per role first so that each list can be reserved in one go. Strings are counted even
    // when they are left out below, which makes the reservation an upper bound.
    size_t count[FMURole_Count] = {};
    for (const tFMUVar &v : slave->fmu->vars)
        count[v.role]++;
    for (int r = 0; r < FMURole_Count; r++)
        slave->slots[r].reserve(count[r]);
    for (const tFMUVar &v : slave->fmu->vars) {
        if (v.type < FMUType_Real || v.type > FMUType_Enumeration || (v.type == FMUType_String && !withStrings))
            continue;
        // Reserved above: the slots never move, quantities and links point at them.
        tFMUVarSlot &s = slave->slots[v.role].emplace_back();
        // Points into the FMU's variable list, which must therefore not be changed or freed while
        // the slave lives.
        s.var = &v;
        switch (v.type) {
        case FMUType_Real:
            s.read = DDTypeInfo[DDType_Double].Get;
            s.write = DDTypeInfo[DDType_Double].Set;
            s.valueAddr = &s.value.d;
            break;
        case FMUType_Integer:
        case FMUType_Enumeration:
            s.read = DDTypeInfo[DDType_Int].Get;
            s.write = DDTypeInfo[DDType_Int].Set;
            s.valueAddr = &s.value.i;
            break;
        case FMUType_Boolean:
            s.read = DDTypeInfo[DDType_Char].Get;
            s.write = DDTypeInfo[DDType_Char].Set;
            s.valueAddr = &s.value.b;
            break;
        default: break;
        }
    }
}

// With dummy 0 this publishes the slots of a role as quantities. With dummy 1 it defines the same
// names again on static variables, so that the dictionary holds no addresses inside a slave about
// to be deleted.
void slave_quants_setup(tFMUSlave *slave, int role, int dummy)
{
    tDDefPrefix *prefix = DDefaultCreate("FMU.%s.%s.", slave->instanceName.c_str(), roleTag(role));
    int place = role == FMURole_Tunable ? DVA_IO_In : DVA_None;
    for (tFMUVarSlot &s : slave->slots[role]) {
        const char *name = s.var->name.c_str(), *unit = s.var->hasUnit ? s.var->unit.c_str() : "";
        const int t = s.var->type;
        if (t != FMUType_Real && t != FMUType_Integer && t != FMUType_Enumeration && t != FMUType_Boolean)
            continue; // a text has no quantity
        // The variable's own description, else what it is to the FMU.
        const char *what = role == FMURole_Input ? "input" : role == FMURole_Output ? "output" : "tunable parameter";
        // The temporary string lives until the end of this full statement, so its c_str() is valid
        // during the call; storing that pointer first would leave it dangling.
        DDefMeaning(!s.var->description.empty() ? s.var->description.c_str()
                                                : (std::string(what) + " of the FMU " + slave->fmu->name).c_str());
        tDDictEntry *e = nullptr;
        switch (s.var->type) {
        case FMUType_Real: e = DDefDouble(prefix, name, unit, dummy ? &dummyDouble : &s.value.d, place); break;
        case FMUType_Integer:
        case FMUType_Enumeration: e = DDefInt(prefix, name, unit, dummy ? &dummyInt : &s.value.i, place); break;
        case FMUType_Boolean:
            e = DDefStates(DDefChar(prefix, name, unit, dummy ? &dummyChar : &s.value.b, place), 2, 0);
            break;
        }
        s.quantity = dummy ? nullptr : e;
    }
    DDefaultDelete(prefix);
}

// The three flags are kept in the slave because slave_free uses them to decide which groups to
// redirect. Without an entry in the wiring, inputs and outputs stay hidden and tunables are shown.
void fmuSlave_SetupQuants(tFMUSlave *slave, bool withTunables)
{
    tInfos *w = slave->fmu->wiring;
    if ((slave->inQuants = iGetBoolOpt(w, "FMU.Inputs.ShowInDDict", 0)) != 0)
        slave_quants_setup(slave, FMURole_Input, 0);
    if ((slave->outQuants = iGetBoolOpt(w, "FMU.Outputs.ShowInDDict", 0)) != 0)
        slave_quants_setup(slave, FMURole_Output, 0);
    if (withTunables && (slave->tunQuants = iGetBoolOpt(w, "FMU.Tunables.ShowInDDict", 1)) != 0)
        slave_quants_setup(slave, FMURole_Tunable, 0);
}

// Works out how the FMU's step fits the caller's step d, where zero or less means a variable step.
// Returns -1 after logging when the two cannot be matched.
int fmuSlave_Sampling(tFMUSlave *slave, double d)
{
    const char *N = slave->fmu->name.c_str();
    double h = iGetDblOpt(slave->fmu->wiring, "FMU.DeltaT", -1);
    if (d <= 0 && h > 0) {
        LogErrF(EC_Init, "FMU '%s': Fixed FMU sample time specified, but variable sample time required\n", N);
        return -1;
    }
    // Without a fixed FMU step in the wiring, the FMU takes over the caller's step.
    slave->fmuStep = h <= 0 ? d : h;
    slave->overSamp = slave->underSamp = 0;
    slave->underCount = 0;
    if (d <= 0) {
        if (_FMUDebug)
            Log("FMU: FMU '%s': Sampling dtapp=%g dtmodel=%g\n", N, d, slave->fmuStep);
        return 0;
    }
    // Whole microseconds; a step beyond what they can count cannot be a multiple either.
    if (slave->fmuStep > 1e6 || d > 1e6) {
        LogErrF(EC_Init, "FMU '%s': The sample times of FMU and application have to be integer multiples\n", N);
        return -1;
    }
    // Adding 0.5 rounds to the nearest microsecond, so a product just below a whole number is not
    // cut down by one. Steps of 0.01 and 0.001 s become 10000 and 1000.
    long long D = (long long)(d * 1e6 + 0.5), H = (long long)(slave->fmuStep * 1e6 + 0.5);
    // A step under half a microsecond rounds to 0 and is refused before it could be a divisor.
    if (D <= 0 || H <= 0 || (H > D && H % D != 0) || (D > H && D % H != 0)) {
        LogErrF(EC_Init, "FMU '%s': The sample times of FMU and application have to be integer multiples\n", N);
        return -1;
    }
    // A caller step of 0.01 s with an FMU step of 0.001 s gives factors 10 and 0; the reverse
    // gives 1 and 10, and equal steps give 1 and 0.
    slave->overSamp = D > H ? (int)(D / H) : 1;
    slave->underSamp = H > D ? (int)(H / D) : 0;
    if (_FMUDebug)
        Log("FMU: FMU '%s': Sampling dtapp=%g dtmodel=%g OverSampFac=%d UnderSampFac=%d\n", N, d, slave->fmuStep,
            slave->overSamp, slave->underSamp);
    return 0;
}

// An input record can be shared by several FMUs, so its cycle number lets only the first refresh
// in a cycle create a message. The others read that same buffer, which stays valid until a refresh
// in another cycle replaces it.
void fmuSlave_OSMPRefresh(tFMUSlave *slave)
{
    tFMU_OSMP *osmp = slave->fmu->osmp;
    if (osmp == nullptr)
        return;
    int cycle = (int)SimCore.CycleNo;
    for (tFMU_OSMPInput *in : osmp->inputs) {
        if (in == nullptr || in->cycle == cycle)
            continue;
        if (in->buffer != nullptr)
            in->release(in->buffer);
        // Cleared first, so a create function that sets nothing leaves a null address and size 0
        // instead of the released buffer.
        in->buffer = nullptr;
        in->size = 0;
        in->create(&in->buffer, &in->size);
        uint64_t bits = (uint64_t)(uintptr_t)in->buffer;
        // FMI integers have 32 bits, so the address is split: 0x00007F1234567890 gives low half
        // 0x34567890 and high half 0x00007F12.
        in->half[0] = (int32_t)(uint32_t)bits;
        in->half[1] = (int32_t)(uint32_t)(bits >> 32);
        in->cycle = cycle;
    }
}

void fmuSlave_OSMPReceive(tFMUSlave *slave)
{
    tFMU_OSMP *osmp = slave->fmu->osmp;
    if (osmp == nullptr)
        return;
    for (tFMU_OSMPOutput *out : osmp->outputs) {
        if (out == nullptr)
            continue;
        // Each half goes through uint32_t before it is widened. A low half such as 0x90000000 is
        // negative as int32_t, and its sign would otherwise fill the upper 32 bits of the address.
        uint64_t bits = (uint64_t)(uint32_t)out->half[0] | ((uint64_t)(uint32_t)out->half[1] << 32);
        void *buffer = reinterpret_cast<void *>((uintptr_t)bits);
        // The address comes from the FMU: nothing is handed over without one.
        if (buffer != nullptr && out->size > 0)
            out->receive(buffer, out->size);
    }
}

// Needs slave->fmu to be alive still, as its name and connections are used here. Quantities are
// redirected first, while the slots they point at exist. The FMU's own instance is not touched.
void slave_free(tFMUSlave *slave)
{
    if (slave == nullptr)
        return;
    if (slave->inQuants)
        slave_quants_setup(slave, FMURole_Input, 1);
    if (slave->outQuants)
        slave_quants_setup(slave, FMURole_Output, 1);
    if (slave->tunQuants)
        slave_quants_setup(slave, FMURole_Tunable, 1);
    if (tFMU_OSMP *osmp = slave->fmu->osmp)
        for (tFMU_OSMPInput *in : osmp->inputs)
            if (in != nullptr && in->buffer != nullptr) {
                in->release(in->buffer);
                // Forgetting the buffer keeps FMU_Cleanup_OSMP from releasing it again, and the
                // cycle of -1 makes a later refresh create a new one even within the current
                // cycle.
                in->buffer = nullptr;
                in->half[0] = in->half[1] = 0;
                in->size = 0;
                in->cycle = -1;
            }
    for (auto &role : slave->slots)
        for (tFMUVarSlot &s : role) {
            free(s.str);
            free(s.lastStr);
        }
    UDF_Free(slave->inProg);
    UDF_Free(slave->outProg);
    delete slave;
}

// The operations both kinds share.
extern "C" {

// The context is only stored for the caller; slave_free does not free it.
void fmuSlave_SetContext(tFMUSlave *slave, void *context)
{
    slave->context = context;
}

void *fmuSlave_GetContext(tFMUSlave *slave)
{
    return slave->context;
}

int fmuSlave_SetAddr(tFMUSlave *slave, const char *name, void *addr)
{
    for (tFMUIFVar &v : slave->ifVars)
        if (name != nullptr && v.name == name) {
            // An offset other than 0 places the variable inside the interface record passed at
            // each step, so a fixed address would contradict it.
            if (v.offset != 0) {
                LogErrF(EC_Init, "FMU '%s': FMU_SetAddr(%s): Variable was previously declared IF-relative",
                        slave->instanceName.c_str(), name);
                return -1;
            }
            v.addr = addr;
            return 0;
        }
    LogErrF(EC_Init, "FMU '%s': FMU_SetAddr(%s): No such variable", slave->instanceName.c_str(),
            name != nullptr ? name : "");
    return -1;
}

} // extern "C"
