// QuantAudit.cpp — quantity audits: requests collected from "qaudit" messages before a test run,
// turned into audits at the end of the start, sampled at the output point of every Simulate
// cycle, and reported as scratchpad notes when their windows close.
#include "QuantAudit.h"
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "Scratchpad.h"
#include "UDF.h"
#include "Zaf.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Quantities are watched during a run, and last, minimum, maximum and mean over a window of time,
// distance, maneuver number or expression are reported. QuantAudit_EvalMsgFrom only stores request
// text; QuantAudit_Begin parses it and creates the audits through QuantAudit_Add.
// QuantAudit_Observe then opens, samples and closes windows on every call, and QuantAudit_Finish
// closes those still open. All of this shares the one audits object, whose prev stamp links each
// call of QuantAudit_Observe with the one before.
int _QuantAuditDebug = 0;

namespace {

constexpr int StateMaxForRequests = 3; // requests are taken up to the state Start
constexpr size_t RequestStart = 16385;
constexpr size_t RequestMax = 4u << 20; // bytes of requests kept for one test run
// Used as the width in the sscanf formats, so the receiving buffer needs one byte more for the
// NUL.
constexpr int NameWordMax = 16383;
constexpr int NoteNameMax = 263;

struct Stamp {
    double time = 0, dist = 0;
    int man = 0;
};

struct Audit {
    std::string name;
    int mode = 0;
    double tStart = 0, dStart = 0;
    int mStart = 0;
    double tEnd = 0, dEnd = 0;
    int mEnd = 0;
    // Owned by the audit but freed only in QuantAudit_Clear. The struct has no destructor, so
    // copies share the pointer.
    tUDF *expr = nullptr;
    tDDictEntry *entry = nullptr;
    int state = 0; // 0 waiting, 1 observing, 2 done
    Stamp obsStart, obsEnd;
    double last = 0, min = DBL_MAX, max = -DBL_MAX, sum = 0, mean = 0;
    int samples = 0;
};

struct Audits {
    std::vector<Audit> quants;
    std::vector<char> request; // received specifications, NUL-terminated strings
    size_t requestLen = 0;
    Stamp prev;
    int maxCount = 16;
    int noteFlags = 0;
    tDDictEntry *timeEntry = nullptr, *distEntry = nullptr, *manEntry = nullptr;
};
Audits audits;

double readEntry(const tDDictEntry *e)
{
    // A quantity missing from the dictionary reads as 0, so a run without maneuvers stays at
    // maneuver 0.
    return e != nullptr ? e->GetFunc(e->Var) : 0.0;
}

int toInt(double v)
{
    // Out-of-range values saturate, since casting them would be undefined: 3e9 gives 2147483647.
    // NaN fails every comparison and ends at the smallest int.
    return (v >= -2147483648.0 && v < 2147483648.0) ? (int)v : (v > 0 ? 2147483647 : -2147483647 - 1);
}

Stamp currentStamp()
{
    Stamp s;
    s.time = readEntry(audits.timeEntry);
    s.dist = readEntry(audits.distEntry);
    s.man = toInt(readEntry(audits.manEntry));
    return s;
}

void resetSamples(Audit &a)
{
    a.last = a.sum = a.mean = 0;
    // The extremes start reversed so that the first sample replaces both.
    a.min = DBL_MAX;
    a.max = -DBL_MAX;
    a.samples = 0;
}

void sample(Audit &a)
{
    const double v = a.entry->GetFunc(a.entry->Var);
    a.last = v;
    // NaN fails both comparisons, so it leaves min and max alone but carries into sum and mean.
    if (v < a.min)
        a.min = v;
    if (v > a.max)
        a.max = v;
    a.sum += v;
    a.samples++;
}

void finishObservation(Audit &a)
{
    // The end is noticed one cycle late, so the stamp of the previous cycle, the last one sampled,
    // marks it.
    a.obsEnd = audits.prev;
    a.mean = a.samples > 0 ? a.sum / a.samples : 0.0;
    // The SPadNote calls below must add their values in exactly this order and number. End time
    // and distance are not listed because they go to SPad_StartNote2 directly.
    static const char *const fields[] = {"mstop", "tstart", "dstart", "mstart", "last", "min", "max", "mean", nullptr};
    char noteName[NoteNameMax + 1];
    // Longer names are cut: after the prefix of 11 characters, 252 remain for the audit's name.
    std::snprintf(noteName, sizeof noteName, "QuantAudit-%s", a.name.c_str());
    if (_QuantAuditDebug)
        Log("QuantAudit: '%s' closed, %d samples\n", a.name.c_str(), a.samples);
    tSPadNote *note =
        SPad_StartNote2(noteName, audits.maxCount, audits.noteFlags, fields, a.obsEnd.time, a.obsEnd.dist);
    if (note == nullptr)
        return;
    SPadNote_AddInt(note, a.obsEnd.man);
    SPadNote_AddDbl(note, a.obsStart.time);
    SPadNote_AddDbl(note, a.obsStart.dist);
    SPadNote_AddInt(note, a.obsStart.man);
    SPadNote_AddDbl(note, a.last);
    SPadNote_AddDbl(note, a.min);
    SPadNote_AddDbl(note, a.max);
    SPadNote_AddDbl(note, a.mean);
    SPad_FinishNote(note);
}

// The window expression of mode 3: 1 holds (a value that is not a number holds too), 0 does not,
// -1 evaluation error.
int exprHolds(Audit &a)
{
    double v = 0;
    if (UDF_Eval(a.expr, &v) != 0)
        return -1;
    return v != 0.0 ? 1 : 0;
}

void parseSpecification(const char *spec)
{
    // Only the first letter of the mode word counts, so "t 2 5 Time" and "time 2 5 Time" both ask
    // for a time window from 2 to 5.
    const char c = spec[0];
    std::vector<char> name(NameWordMax + 1);
    char format[32];
    if (c == 't' || c == 'd' || c == 'm') {
        double start = 0, end = 0;
        std::snprintf(format, sizeof format, "%%*s %%lf %%lf %%%ds", NameWordMax);
        // The skipped mode word does not count as a conversion, so a complete specification yields
        // 3.
        if (std::sscanf(spec, format, &start, &end, name.data()) < 3) {
            Log("QuantAudit: Incorrect audit specification ('%s')\n", spec);
            return;
        }
        const int mode = c == 't' ? QuantAudit_Time : c == 'd' ? QuantAudit_Distance : QuantAudit_Maneuver;
        QuantAudit_Add(name.data(), mode, nullptr, start, end);
    } else if (c == 'e') {
        int after = 0;
        std::snprintf(format, sizeof format, "%%*s %%%ds%%n", NameWordMax);
        // %n is not counted in the result either. It stores where the name ended, and everything
        // after the following blanks is the expression, inner spaces included.
        if (std::sscanf(spec, format, name.data(), &after) < 1) {
            Log("QuantAudit: Incorrect audit specification ('%s')\n", spec);
            return;
        }
        const char *expr = spec + after;
        while (*expr == ' ' || *expr == '\t')
            expr++;
        QuantAudit_Add(name.data(), QuantAudit_Expr, expr, 0, 0);
    } else {
        Log("QuantAudit: Incorrect audit mode ('%s')\n", spec);
    }
}

tInfos *simParam()
{
    return SPad_GetSimParam();
}

} // namespace

extern "C" {

int QuantAudit_Init(void)
{
    audits.maxCount = 16;
    if (tInfos *inf = simParam())
        InfoGetIntDef(&audits.maxCount, inf, "QuantAudit.MaxCount", 16);
    audits.noteFlags = 0;
    audits.quants.clear();
    audits.quants.reserve(29);
    audits.request.assign(RequestStart, '\0');
    audits.requestLen = 0;
    return 0;
}

void QuantAudit_Cleanup(void)
{
    QuantAudit_Clear();
    audits.quants.shrink_to_fit();
    std::vector<char>().swap(audits.request);
    audits.requestLen = 0;
}

int QuantAudit_EvalMsg(const void *message, int size)
{
    return QuantAudit_EvalMsgFrom(message, size, 0);
}

int QuantAudit_EvalMsgFrom(const void *message, int size, int client)
{
    if (message == nullptr || size < 8)
        return -1;
    // Client numbers of 0 or less, such as the 0 passed by QuantAudit_EvalMsg, skip this check.
    if (client > 0 && ZafsClientAllowed(client) != 1) {
        LogErrF(EC_General, "QuantAudit: 'qaudit' from client %d refused: not an allowed peer", client);
        return -1;
    }
    const tDDictEntry *state = DDictGetEntry("SC.State");
    if (state != nullptr && readEntry(state) > StateMaxForRequests)
        return 0; // taken, but audits are set up only before the run
    const size_t n = (size_t)size - 8;
    // The first 8 bytes of a message are not request text. The extra byte is for the terminator
    // written behind the data, which requestLen does not count.
    if (audits.requestLen + n + 1 > RequestMax) {
        LogWarnF(EC_General, "QuantAudit: audit requests exceed %zu bytes, message ignored", RequestMax);
        return -1;
    }
    size_t cap = audits.request.size() > 0 ? audits.request.size() : RequestStart;
    // Doubling from 16385 ends at 4194560 bytes at most, because the limit was checked before.
    // After QuantAudit_Cleanup the buffer is empty and starts again from RequestStart.
    while (audits.requestLen + n + 1 > cap)
        cap *= 2;
    if (cap != audits.request.size())
        audits.request.resize(cap);
    std::memcpy(audits.request.data() + audits.requestLen, (const char *)message + 8, n);
    audits.requestLen += n;
    audits.request[audits.requestLen] = '\0';
    return 0;
}

void QuantAudit_Clear(void)
{
    for (Audit &a : audits.quants)
        UDF_Free(a.expr);
    audits.quants.clear();
}

void QuantAudit_Begin(void)
{
    audits.timeEntry = DDictGetEntry("Time");
    audits.distEntry = DDictGetEntry("Vhcl.Distance");
    audits.manEntry = DDictGetEntry("DM.ManNo");
    int dontStore = 0;
    if (tInfos *inf = simParam())
        InfoGetIntDef(&dontStore, inf, "QuantAudit.DontStore", 0);
    audits.noteFlags = dontStore != 0 ? SPadType_DontStore : 0;
    if (_QuantAuditDebug)
        Log("QuantAudit: Begin(), %zu bytes of requests\n", audits.requestLen);

    const char *text = audits.request.data();
    size_t pos = 0;
    while (pos < audits.requestLen) {
        // The search stops at requestLen, so the uncounted terminator is not found and cannot
        // complete an unfinished string.
        const void *nul = std::memchr(text + pos, '\0', audits.requestLen - pos);
        if (nul == nullptr)
            break; // a trailing string without its NUL is dropped
        // text stays valid across this call, since adding audits does not touch the request
        // buffer.
        parseSpecification(text + pos);
        pos = (size_t)((const char *)nul - text) + 1;
    }
    // Requests are used up here, so the next run starts with none unless new messages arrive.
    audits.requestLen = 0;
    if (!audits.request.empty())
        audits.request[0] = '\0';
    audits.prev = Stamp{};
}

int QuantAudit_Add(const char *name, int mode, const char *expression, double start, double end)
{
    if (name == nullptr || mode < QuantAudit_Time || mode > QuantAudit_Expr)
        return -1;
    tDDictEntry *entry = nullptr;
    // A suffix after the last slash is a label: "Time/a" and "Time/b" both watch Time but give
    // separate notes. If the part before the slash is unknown, the full name is tried.
    if (const char *slash = std::strrchr(name, '/'))
        entry = DDictGetEntry(std::string(name, (size_t)(slash - name)).c_str());
    if (entry == nullptr)
        entry = DDictGetEntry(name);
    if (entry == nullptr) {
        LogWarnF(EC_Init, "QuantAudit: Unknown quantity '%s'", name);
        return -1;
    }
    tUDF *expr = nullptr;
    if (mode == QuantAudit_Expr) {
        char *lines[2] = {const_cast<char *>(expression ? expression : ""), nullptr};
        // Compiled only once the quantity is known, so the earlier error returns have no
        // expression to free.
        UDF_CompileXF(&expr, lines, "QuantAudit", nullptr, nullptr, UDFCompile_Restricted);
        if (expr == nullptr)
            return -1;
    }
    Audit a;
    a.name = name;
    a.mode = mode;
    a.expr = expr;
    a.entry = entry;
    if (mode == QuantAudit_Time || mode == QuantAudit_Distance) {
        // A negative end means no limit; such a window closes only in QuantAudit_Finish.
        const double e = end < 0 ? DBL_MAX : end;
        (mode == QuantAudit_Time ? a.tStart : a.dStart) = start;
        (mode == QuantAudit_Time ? a.tEnd : a.dEnd) = e;
    } else if (mode == QuantAudit_Maneuver) {
        a.mStart = toInt(start);
        a.mEnd = end < 0 ? 999999 : toInt(end);
    }
    audits.quants.push_back(std::move(a));
    if (_QuantAuditDebug)
        Log("QuantAudit: Add('%s', mode %d)\n", name, mode);
    return 0;
}

void QuantAudit_Observe(void)
{
    if (audits.quants.empty())
        return;
    const Stamp now = currentStamp();
    for (Audit &a : audits.quants) {
        if (a.state == 2)
            continue;
        if (a.state == 0) {
            bool open;
            switch (a.mode) {
            case QuantAudit_Time: open = now.time >= a.tStart; break;
            case QuantAudit_Distance: open = now.dist >= a.dStart; break;
            case QuantAudit_Maneuver: open = now.man >= a.mStart; break;
            default: open = exprHolds(a) == 1; break;
            }
            if (!open)
                continue;
            a.state = 1;
            a.obsStart = now;
            // The opening cycle is sampled without testing the end, so every opened window has at
            // least one sample, even if its end lies before its start.
            sample(a);
            continue;
        }
        bool close;
        switch (a.mode) {
        // The end value itself still belongs to the window. For 2 to 5 with cycles one second
        // apart, samples fall at 2, 3, 4 and 5; the cycle at 6 closes it and the note ends at 5.
        case QuantAudit_Time: close = now.time > a.tEnd; break;
        case QuantAudit_Distance: close = now.dist > a.dEnd; break;
        case QuantAudit_Maneuver: close = now.man > a.mEnd; break;
        // An evaluation error closes an open window just as a zero does, and above it keeps a
        // waiting one shut.
        default: close = exprHolds(a) != 1; break;
        }
        if (!close) {
            sample(a);
            continue;
        }
        finishObservation(a);
        if (a.mode == QuantAudit_Expr) {
            // Expression windows wait again and may give several notes per run; the samples must
            // be cleared or the next window would include the old ones.
            a.state = 0;
            resetSamples(a);
        } else {
            a.state = 2;
        }
    }
    // Must come after the loop, because finishObservation needs the stamp of the cycle before this
    // one.
    audits.prev = now;
}

void QuantAudit_Finish(void)
{
    for (Audit &a : audits.quants) {
        // Audits that never opened produce no note, and marking the others done keeps a second
        // call from reporting them again.
        if (a.state != 1)
            continue;
        finishObservation(a);
        a.state = 2;
    }
}

} // extern "C"
