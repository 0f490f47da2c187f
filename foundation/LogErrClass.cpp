// LogErrClass.cpp — the error classes of the log: the table of classes with their actions, abort
// delays, save modes and warning limits, the built-in classes, their definition by program and by
// the keys "ErrorClass.<n>.*" of a parameter file, and their export into such keys.
#include "Log.h"
#include "LogPriv.h"

#include "InfoUtils.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace vqlog {
// Keeps one record per error class in a table indexed by class number, and gives the rest of the
// log its view of that table. Definitions from program calls and from parameter keys both end in
// defineClassLocked, which grows the table on demand and separates a class's current settings from
// the defaults that a reset brings back. Functions named "Locked" expect logLock to be held
// already, while the extern "C" functions take it themselves. An empty table means that the
// classes are not set up: definitions are refused until initClassesLocked has run.
std::vector<ErrClassRec> errClasses;
}

using namespace vqlog;

namespace {

constexpr int initialClasses = 36;
constexpr int maxClassNumber = 65535; // higher numbers are refused, not allocated

// The name is the spelling used in parameter keys, the delay becomes the abortDelay of a class
// given this action.
struct ActionInfo {
    const char *name;
    double delay;
};
// Indexed by action code; "stop" can only be set by a program call.
constexpr ActionInfo actions[] = {
    {"", 0}, {"stop", 0}, {"abort", 0}, {"abort1", 1}, {"abort10", 10}, {"abort30", 30}, {"warn", 0}, {"ignore", 0},
};

// Action 0 marks a slot as undefined; such slots are skipped by the printout and the export. The
// warning limit starts at 3 with an interval of 5, so a class defined without a limit of its own
// still has one.
void newClass(ErrClassRec &r)
{
    r = ErrClassRec{};
    r.warnLimit = 3;
    r.warnInterval = 5.0;
}

// Makes ec a valid index by doubling the capacity: from 36 slots, class 40 gives 72, and the
// highest number, 65535, gives 73728. Growth may move the records, so a pointer obtained from
// classLocked must not be kept across a definition.
bool growClasses(int ec)
{
    if (ec < 0 || ec > maxClassNumber)
        return false;
    size_t cap = errClasses.empty() ? initialClasses : errClasses.size();
    while ((size_t)ec >= cap)
        cap *= 2;
    size_t old = errClasses.size();
    if (cap == old)
        return true;
    errClasses.resize(cap); // cap is bounded by maxClassNumber; out of memory ends the program (VQMem)
    for (size_t i = old; i < cap; i++)
        newClass(errClasses[i]);
    return true;
}

void setClassText(ErrClassRec &r, const char *text)
{
    // Text beyond 79 characters is cut to fit the record, with the terminator in place.
    snprintf(r.text, sizeof(r.text), "%s", text);
}

// Tells a missing key (null) from one that is present but empty (""), since the callers leave a
// setting alone only in the first case.
const char *infoValue(tInfos *inf, const std::string &key)
{
    const char *v = nullptr;
    if (InfoGetStr(&v, inf, key.c_str()) != 0)
        return nullptr;
    return v != nullptr ? v : "";
}

// The search starts behind "stop", so that name, like an unknown or missing one, yields 0, which
// defineClassLocked takes as "leave the action as it is".
int actionFromKey(const char *v)
{
    if (v == nullptr)
        return 0;
    for (int a = ErrAction_Abort; a <= ErrAction_Ignore; a++)
        if (strcmp(v, actions[a].name) == 0)
            return a;
    return 0;
}

// Classes 0 to 3 accept only some actions; anything else is logged and becomes "abort".
int checkedAction(int ec, int action)
{
    const char *msg = nullptr;
    if (ec == EC_General && action != ErrAction_Abort)
        msg = "Action for ErrorClass 'EC_General' (%d) must be 'abort'. ";
    else if (ec == EC_Init && action != ErrAction_Abort)
        msg = "Action for ErrorClass 'EC_Init' (%d) must be 'abort'. ";
    else if (ec == EC_Sim && action != ErrAction_Abort && action != ErrAction_Warn)
        msg = "Action for ErrorClass 'EC_Sim' (%d) should be 'abort'. ";
    else if (ec == EC_CycleTime && action != ErrAction_Abort && action != ErrAction_Warn)
        msg = "Action for ErrorClass 'EC_CycleTime' (%d) should be 'warn' or 'abort'. ";
    if (msg == nullptr)
        return action;
    // The chosen text serves as the format, so each message above must hold exactly one %d for the
    // class number.
    LogErrF(EC_General, msg, ec);
    return ErrAction_Abort;
}

} // namespace

namespace vqlog {

// Text and save mode are applied before the action is looked at, so a call with action 0 changes
// just these two and succeeds. Null text and a negative save mode mean "keep".
int defineClassLocked(int ec, int action, const char *text, int saveMode)
{
    if (errClasses.empty() || ec < 0)
        return -1;
    if ((size_t)ec >= errClasses.size() && !growClasses(ec))
        return -1;
    ErrClassRec &r = errClasses[(size_t)ec];
    if (text != nullptr)
        setClassText(r, text);
    if (saveMode >= 0)
        r.saveMode = (signed char)saveMode;
    if (action <= 0)
        return 0;
    if (action > ErrAction_Ignore)
        return -1;
    double delay = actions[action].delay;
    // The first action a class gets also becomes its default; later ones change only the current
    // state. A class defined as "warn" and then as "abort10" has delay 10 until resetClassesLocked
    // returns it to "warn" with delay 0.
    if (r.action == 0) {
        r.defAction = action;
        r.defAbortDelay = delay;
        r.defSaveMode = (signed char)(saveMode >= 0 ? saveMode : 0);
    }
    r.action = action;
    r.abortDelay = delay;
    return 0;
}

// Does nothing once a table exists, so repeated calls keep classes that were changed or added.
void initClassesLocked()
{
    if (!errClasses.empty())
        return;
    growClasses(0);
    struct Builtin {
        const char *text;
        int action;
        int save;
    };
    // The position in this array is the class number, so the rows must stay in the order of the
    // EC_ constants.
    const Builtin builtin[] = {
        {"General", ErrAction_Abort, 0},        {"Initialization", ErrAction_Abort, 0},
        {"Simulation", ErrAction_Abort, 1},     {"CycleTime", ErrAction_Abort, 0},
        {"Engine stalled", ErrAction_Abort, 0}, {"Trailer Articulation Angle", ErrAction_Abort, 0},
        {"Data Storage", ErrAction_Warn, 0},
    };
    int ec = 0;
    for (const Builtin &b : builtin)
        defineClassLocked(ec++, b.action, b.text, b.save);
}

// A non-null result only means that the slot exists; its action may still be 0 for a class nobody
// defined.
ErrClassRec *classLocked(int ec)
{
    return ec >= 0 && (size_t)ec < errClasses.size() ? &errClasses[(size_t)ec] : nullptr;
}

// Also clears the warning counters and the window start, so warnings of the previous run don't use
// up the limit of the next. Texts, limits and intervals have no defaults here and stay as they
// are.
void resetClassesLocked()
{
    for (ErrClassRec &r : errClasses) {
        r.action = r.defAction;
        r.abortDelay = r.defAbortDelay;
        r.saveMode = r.defSaveMode;
        r.warnCount = 0;
        r.windowStart = 0;
    }
}

void freeClassesLocked()
{
    // Assigning a new vector gives the memory back, which clear() need not do, and leaves the
    // empty table that lets initClassesLocked start afresh.
    errClasses = std::vector<ErrClassRec>();
}

void printClassesLocked()
{
    if (errClasses.empty()) {
        printf("No ErrorClasses defined\n");
        return;
    }
    printf("ErrClas Ac SM     n    tLast  WL Interval Txt\n");
    for (size_t i = 0; i < errClasses.size(); i++) {
        const ErrClassRec &r = errClasses[i];
        if (r.action == 0)
            continue;
        printf("%7zu %2d %2d %5d %8.3f %3d %8.3f %s\n", i, r.action, r.saveMode, r.warnCount, r.windowStart,
               r.warnLimit, r.warnInterval, r.text);
        printf("default %2d %2d                           (delay %g)\n", r.defAction, r.defSaveMode, r.defAbortDelay);
    }
}

} // namespace vqlog

extern "C" {

int LogInitErrClasses(void)
{
    Guard lk(logLock);
    initClassesLocked();
    return errClasses.empty() ? -1 : 0;
}

int LogDefineErrClass(int ec, int action, const char *text, int saveMode)
{
    Guard lk(logLock);
    return defineClassLocked(ec, action, text, saveMode);
}

// A negative limit or interval keeps the present value. The table isn't grown here, so the class
// number must already lie within it.
void LogDefineWarnLimit(int ec, int limit, double interval)
{
    Guard lk(logLock);
    if (ec < 0 || (size_t)ec >= errClasses.size())
        return;
    if (limit >= 0)
        errClasses[(size_t)ec].warnLimit = limit;
    if (interval >= 0)
        errClasses[(size_t)ec].warnInterval = interval;
}

void LogDefineSaveMode(int ec, int saveMode)
{
    Guard lk(logLock);
    if (ec < 0 || (size_t)ec >= errClasses.size() || saveMode < 0)
        return;
    // Only the default changes; the current save mode follows at the next resetClassesLocked.
    errClasses[(size_t)ec].defSaveMode = (signed char)saveMode;
}

// Applies each class found in the keys one by one. The lock is taken inside the LogDefine calls
// and not held across the loop, so another thread may see some of the classes updated before the
// others.
void LogDefineErrClasses_info(tInfos *inf)
{
    if (inf == nullptr)
        return;
    char **keys = InfoListKeys(inf, "ErrorClass", 0);
    for (char **k = keys; k != nullptr && *k != nullptr; k++) {
        const char *num = *k + 11; // after "ErrorClass."
        char *end;
        long ec = strtol(num, &end, 10);
        // The whole rest of the key must be a number within the table's limit: "ErrorClass.12x" is
        // warned about and skipped, and the loop goes on with the next key.
        if (end == num || *end != '\0' || ec < 0 || ec > maxClassNumber) {
            const char *file = InfoGetFilename(inf);
            LogWarnF(EC_General, "Invalid error class '%s', file '%s'", *k, file ? file : "");
            continue;
        }
        std::string base = *k;
        int action = actionFromKey(infoValue(inf, base + ".Action"));
        int save = -1;
        if (const char *v = infoValue(inf, base + ".Save"); v != nullptr && *v != '\0')
            save = (int)strtol(v, nullptr, 10);
        const char *text = infoValue(inf, base + ".Text");
        // "WarningLimit" is what the export writes; "WarnLimit" is accepted from older files.
        const char *lim = infoValue(inf, base + ".WarningLimit");
        if (lim == nullptr)
            lim = infoValue(inf, base + ".WarnLimit");
        int limit = 0;
        double interval = 0;
        // Both numbers are required; a value such as "5" without an interval leaves the limit
        // unchanged.
        bool haveLimit = lim != nullptr && sscanf(lim, "%d %lf", &limit, &interval) == 2;
        // A missing or unknown action arrives as 0, so for classes 0 to 3 it is also reported and
        // turned into "abort".
        if (ec <= EC_CycleTime)
            action = checkedAction((int)ec, action);
        std::string textCopy = text != nullptr ? text : "";
        // The class must be defined before its limit is set, because this call grows the table and
        // LogDefineWarnLimit ignores numbers outside it. A missing text stays null and keeps the
        // old one, whereas an empty text key clears it.
        LogDefineErrClass((int)ec, action, text != nullptr ? textCopy.c_str() : nullptr, save);
        if (haveLimit && limit >= 1 && interval > 0)
            LogDefineWarnLimit((int)ec, limit, interval);
    }
    if (keys != nullptr)
        InfoFreeTxt(keys);
}

void LogExportErrClasses_info(tInfos *inf)
{
    if (inf == nullptr)
        return;
    std::vector<ErrClassRec> classes;
    {
        Guard lk(logLock);
        // Working on a copy keeps the lock short: the handle is filled after it has been released.
        classes = errClasses;
    }
    char key[64];
    for (size_t i = 0; i < classes.size(); i++) {
        const ErrClassRec &r = classes[i];
        // This range check also keeps the index into the action table valid.
        if (r.action <= 0 || r.action > ErrAction_Ignore)
            continue;
        snprintf(key, sizeof(key), "ErrorClass.%zu.Text", i);
        InfoSetStr(inf, key, r.text);
        snprintf(key, sizeof(key), "ErrorClass.%zu.Action", i);
        InfoSetStr(inf, key, actions[r.action].name);
        snprintf(key, sizeof(key), "ErrorClass.%zu.Save", i);
        InfoSetInt(inf, key, r.defSaveMode);
        snprintf(key, sizeof(key), "ErrorClass.%zu.WarningLimit", i);
        char value[64];
        // The default limit comes out as "3 5", the two-number form that LogDefineErrClasses_info
        // scans.
        snprintf(value, sizeof(value), "%d %g", r.warnLimit, r.warnInterval);
        InfoSetStr(inf, key, value);
    }
}

} // extern "C"
