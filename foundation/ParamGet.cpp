// ParamGet.cpp — typed parameter getters over the infofile handle: required reads log and count
// their failures, optional reads fall back to the caller's default; tables, key tests, setters
// that leave existing keys alone, and key renaming.
#include "ParamGet.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQMem.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

std::atomic<int> ErrorCount{0}; // start thread and main thread may both read parameters

// A failed read counts in the process's total and for the calling thread's operation, also when
// its error line is not counted as an error (a hook took it, its class only warns).
void countError()
{
    ErrorCount++;
    LogNoteError();
}

const char *fileOf(tInfos *inf)
{
    const char *f = inf != nullptr ? InfoGetFilename(inf) : nullptr;
    return f != nullptr ? f : "";
}

void failed(const char *what, tInfos *inf, const char *key)
{
    countError();
    LogErrF(EC_Init, "%s '%s', file '%s'", what, key ? key : "", fileOf(inf));
}

// The string value of a key, or none when it has none (missing, or a text key).
const char *stringValue(tInfos *inf, const char *key)
{
    const char *value = nullptr;
    if (inf == nullptr || key == nullptr || InfoGetStr(&value, inf, key) != 0)
        return nullptr;
    return value != nullptr ? value : "";
}

// Value scanning rule: a value of only white space, or whose first non-blank character is "#",
// counts as empty.
bool emptyValue(const char *v)
{
    return v == nullptr || isEmptyLine(v);
}

bool onlyWhiteSpace(const char *v)
{
    for (; *v != '\0'; v++)
        if (!isspace((unsigned char)*v))
            return false;
    return true;
}

// Numbers with a report. A value that is no number at all (or NaN, or infinite) is refused: an error naming key
// and file, counted like a missing required key, and the caller's default (0 for the required
// getters) in its place; a run on a silently made-up value helps nobody. A value the conversion
// had to clamp, or with something behind the number, is still taken as the conversion gives it,
// with a warning. What follows the number may be blanks or a comment.
bool onlyCommentLeft(const char *end)
{
    while (isspace((unsigned char)*end))
        end++;
    return *end == '\0' || *end == '#';
}

void warnValue(tInfos *inf, const char *key, const char *v, const char *what, const char *taken)
{
    LogWarnF(EC_Init, "Value of '%s' %s: '%.64s', taken as %s, file '%s'", key ? key : "", what, v, taken, fileOf(inf));
}

void notANumber(tInfos *inf, const char *key, const char *v, const char *what = "a number")
{
    countError();
    LogErrF(EC_Init, "Value of '%s' is not %s: '%.64s', file '%s'", key ? key : "", what, v, fileOf(inf));
}

// A control character (a vertical tab, a line feed, ...) that stands in a number cuts it where the
// conversion stops: "0.<VT>01" would be taken as 0, with the rest passing for a second word. The
// message shows it as \xNN, so that the log line stays one line.
bool controlCharIn(tInfos *inf, const char *key, const char *v)
{
    const char *c = v;
    while (*c != '\0' && (*c == '\t' || ((unsigned char)*c >= 0x20 && (unsigned char)*c != 0x7f)))
        c++;
    if (*c == '\0')
        return false;
    std::string shown;
    for (const char *p = v; *p != '\0' && shown.size() < 64; p++) {
        char hex[8];
        if ((unsigned char)*p < 0x20 || (unsigned char)*p == 0x7f)
            snprintf(hex, sizeof hex, "\\x%02x", (unsigned char)*p);
        else
            hex[0] = *p, hex[1] = '\0';
        shown += hex;
    }
    countError();
    LogErrF(EC_Init, "Value of '%s' holds a control character: '%s', file '%s'", key ? key : "", shown.c_str(),
            fileOf(inf));
    return true;
}

long longOf(tInfos *inf, const char *key, const char *v, long def)
{
    if (controlCharIn(inf, key, v))
        return def;
    char *end;
    errno = 0;
    long x = strtol(v, &end, 0);
    if (end == v) {
        notANumber(inf, key, v);
        return def;
    }
    const char *what = errno == ERANGE         ? "is out of range"
                       : !onlyCommentLeft(end) ? "is not entirely a number"
                                               : nullptr;
    if (what != nullptr)
        warnValue(inf, key, v, what, std::to_string(x).c_str());
    return x;
}

int intOf(tInfos *inf, const char *key, const char *v, int def)
{
    long x = longOf(inf, key, v, def);
    if (x >= INT_MIN && x <= INT_MAX)
        return (int)x;
    int clamped = x < INT_MIN ? INT_MIN : INT_MAX; // never wrapped: 4294967298 is not 2
    warnValue(inf, key, v, "is out of range", std::to_string(clamped).c_str());
    return clamped;
}

double doubleOf(tInfos *inf, const char *key, const char *v, double def)
{
    if (controlCharIn(inf, key, v))
        return def;
    char *end;
    errno = 0;
    double x = strtod(v, &end);
    if (end == v || std::isnan(x)) {
        notANumber(inf, key, v);
        return def;
    }
    // Infinity (also a number too large to hold) is no parameter value either: no key means
    // "no limit" by it, and in a mass, an inertia or a stiffness it ends as a model instability.
    if (std::isinf(x)) {
        notANumber(inf, key, v, "a finite number");
        return def;
    }
    const char *what = errno == ERANGE         ? "is out of range"
                       : !onlyCommentLeft(end) ? "is not entirely a number"
                                               : nullptr;
    if (what != nullptr) {
        char taken[32];
        snprintf(taken, sizeof taken, "%g", x);
        warnValue(inf, key, v, what, taken);
    }
    return x;
}

int boolOf(const char *v)
{
    if (strcasecmp(v, "y") == 0 || strcasecmp(v, "yes") == 0 || strcasecmp(v, "on") == 0)
        return 1;
    return strtol(v, nullptr, 10) != 0 ? 1 : 0;
}

template <typename T> T *toFloats(double *t, int n)
{
    if (t == nullptr)
        return nullptr;
    T *f = static_cast<T *>(malloc((size_t)(n > 0 ? n : 1) * sizeof(T)));
    if (f != nullptr)
        for (int i = 0; i < n; i++)
            f[i] = (T)t[i];
    free(t);
    return f;
}

// A table refused for a cell that is NaN or infinite says so, as a scalar does; false for any other fault.
bool notFiniteTable(tInfos *inf, const char *key)
{
    if (inf == nullptr || key == nullptr || InfoTableNotFinite(inf, key) == 0)
        return false;
    LogErrF(EC_Init, "Value in table '%s' is not a finite number, file '%s'", key, fileOf(inf));
    return true;
}

// The double getters pass over a key left empty; the float and fixed-size ones report any key that is there.
void badOptionalTable(tInfos *inf, const char *key, bool whenExists = false)
{
    if ((whenExists ? iEntryExists(inf, key) : iEntryHasValue(inf, key)) && !notFiniteTable(inf, key))
        LogErrF(EC_Init, "Wrong number of elements or syntax error in '%s', file '%s'", key, fileOf(inf));
}

// Copies a table into the caller's buffer and frees it; an empty table or one larger than the
// buffer is a counted failure (reported only when asked).
int copyTable(double *t, int rows, int ncols, double *dest, int capacity, int *nrows, bool report, tInfos *inf,
              const char *key)
{
    int result = 0;
    if (rows == 0 || rows * ncols > capacity) {
        countError();
        if (report && rows > 0)
            LogErrF(EC_Init, "Too many points for table '%s', file '%s'", key, fileOf(inf));
        result = -1;
    } else {
        memcpy(dest, t, (size_t)(rows * ncols) * sizeof(double));
        if (nrows != nullptr)
            *nrows = rows;
    }
    free(t);
    return result;
}

} // namespace

extern "C" {

int GetInfoErrorCount(void)
{
    return ErrorCount.load();
}

char *iGetStr(tInfos *inf, const char *key)
{
    const char *v = stringValue(inf, key);
    if (v == nullptr)
        failed("No entry", inf, key);
    return const_cast<char *>(v);
}

char *iGetStrOpt(tInfos *inf, const char *key, const char *def)
{
    const char *v = stringValue(inf, key);
    return const_cast<char *>(v != nullptr ? v : def);
}

long iGetLong(tInfos *inf, const char *key)
{
    const char *v = stringValue(inf, key);
    if (emptyValue(v)) {
        failed("No entry", inf, key);
        return 0;
    }
    return longOf(inf, key, v, 0);
}

long iGetLongOpt(tInfos *inf, const char *key, long def)
{
    const char *v = stringValue(inf, key);
    return emptyValue(v) ? def : longOf(inf, key, v, def);
}

int iGetInt(tInfos *inf, const char *key)
{
    const char *v = stringValue(inf, key);
    if (emptyValue(v)) {
        failed("No entry", inf, key);
        return 0;
    }
    return intOf(inf, key, v, 0);
}

int iGetIntOpt(tInfos *inf, const char *key, int def)
{
    const char *v = stringValue(inf, key);
    return emptyValue(v) ? def : intOf(inf, key, v, def);
}

int iGetCountOpt(tInfos *inf, const char *key, int def, int max)
{
    const char *v = stringValue(inf, key);
    if (emptyValue(v))
        return def;
    if (controlCharIn(inf, key, v))
        return -1;
    char *end;
    errno = 0;
    long x = strtol(v, &end, 10);
    if (end != v && errno == 0 && onlyCommentLeft(end) && x >= 0 && x <= max)
        return (int)x;
    countError();
    LogErrF(EC_Init, "Count '%s' must be a whole number from 0 to %d, not '%.64s', file '%s'", key ? key : "", max, v,
            fileOf(inf));
    return -1;
}

void iLogBadValue(tInfos *inf, const char *key, const char *value, const char *need)
{
    std::string shown;
    if (value != nullptr) {
        shown = value;
    } else if (char **lines = nullptr; inf != nullptr && key != nullptr && InfoKeyKind(inf, key) == 2 &&
                                       InfoGetTxt(&lines, inf, key) == 0 && lines != nullptr) {
        for (char **l = lines; *l != nullptr; l++)
            shown += std::string(shown.empty() ? "" : " ") + *l;
        free(lines);
    } else if (const char *v = stringValue(inf, key); v != nullptr) {
        shown = v;
    }
    // One line: blanks, tabs and line ends of the value shown as one blank each.
    std::string line;
    for (char c : shown) {
        const bool blank = isspace((unsigned char)c) != 0;
        if (!blank)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    countError();
    LogErrF(EC_Init, "'%s' = %.64s%s %s, file '%s'", key ? key : "", line.c_str(), line.size() > 64 ? "..." : "",
            need ? need : "is refused", fileOf(inf));
}

int iGetBool(tInfos *inf, const char *key)
{
    const char *v = stringValue(inf, key);
    if (emptyValue(v)) {
        failed("No entry", inf, key);
        return 0;
    }
    return boolOf(v);
}

int iGetBoolOpt(tInfos *inf, const char *key, int def)
{
    const char *v = stringValue(inf, key);
    return emptyValue(v) ? def : boolOf(v);
}

double iGetDbl(tInfos *inf, const char *key)
{
    const char *v = stringValue(inf, key);
    if (v == nullptr) {
        failed("No entry", inf, key);
        return 0.0;
    }
    if (onlyWhiteSpace(v)) {
        failed("No value", inf, key);
        return 0.0;
    }
    return doubleOf(inf, key, v, 0.0);
}

double iGetDblOpt(tInfos *inf, const char *key, double def)
{
    const char *v = stringValue(inf, key);
    return emptyValue(v) ? def : doubleOf(inf, key, v, def);
}

double iGetDblPercOpt(tInfos *inf, const char *key, double ref, double def)
{
    const char *v = stringValue(inf, key);
    if (emptyValue(v) || controlCharIn(inf, key, v))
        return def;
    char *end;
    double x = strtod(v, &end);
    if (end == v)
        return 0.0;
    if (!std::isfinite(x)) {
        notANumber(inf, key, v, std::isnan(x) ? "a number" : "a finite number");
        return def;
    }
    while (*end == ' ' || *end == '\t')
        end++;
    return *end == '%' ? ref * x / 100.0 : x;
}

static char **txtOf(tInfos *inf, const char *key, bool optional)
{
    if (inf == nullptr || key == nullptr)
        return nullptr;
    int kind = InfoKeyKind(inf, key);
    if (kind == 2) {
        char **lines = nullptr;
        if (InfoGetTxt(&lines, inf, key) == 0)
            return lines;
        return nullptr;
    }
    if (kind == 1) {
        const char *v = stringValue(inf, key);
        if (v == nullptr || (optional && *v == '\0'))
            return nullptr;
        char **a = static_cast<char **>(malloc(2 * sizeof(char *)));
        if (a != nullptr) {
            a[0] = const_cast<char *>(v);
            a[1] = nullptr;
        }
        return a;
    }
    return nullptr;
}

char **iGetTxt(tInfos *inf, const char *key)
{
    char **lines = txtOf(inf, key, false);
    if (lines == nullptr)
        failed("No entry", inf, key);
    return lines;
}

char **iGetTxtOpt(tInfos *inf, const char *key)
{
    return txtOf(inf, key, true);
}

tInfos *iGetInfV(tInfos **list, const char *key, tInfos *fallback)
{
    if (list == nullptr || list[0] == nullptr)
        return fallback;
    int n = 0;
    while (list[n] != nullptr)
        n++;
    for (int i = n - 1; i >= 0; i--)
        if (iEntryHasValue(list[i], key))
            return list[i];
    return fallback != nullptr ? fallback : list[0];
}

char *iGetStrOptV(tInfos **list, const char *key, const char *def)
{
    tInfos *inf = iGetInfV(list, key, nullptr);
    const char *v = inf != nullptr ? stringValue(inf, key) : nullptr;
    return const_cast<char *>(v != nullptr ? v : def);
}

double iGetDblOptV(tInfos **list, const char *key, double def)
{
    const char *v = iGetStrOptV(list, key, "");
    return emptyValue(v) ? def : doubleOf(iGetInfV(list, key, nullptr), key, v, def);
}

long iGetLongOptV(tInfos **list, const char *key, long def)
{
    const char *v = iGetStrOptV(list, key, "");
    return emptyValue(v) ? def : longOf(iGetInfV(list, key, nullptr), key, v, def);
}

int iGetIntOptV(tInfos **list, const char *key, int def)
{
    const char *v = iGetStrOptV(list, key, "");
    return emptyValue(v) ? def : intOf(iGetInfV(list, key, nullptr), key, v, def);
}

double *iGetTable2(tInfos *inf, const char *key, int ncols, int *nrows)
{
    int rows = 0;
    double *t = inf != nullptr ? InfoGetTable(inf, key, ncols, &rows) : nullptr;
    if (t == nullptr) {
        rows = 0;
        if (notFiniteTable(inf, key))
            countError();
        else
            failed(iEntryExists(inf, key) ? "Syntax error" : "Missing entry", inf, key);
    }
    if (nrows != nullptr)
        *nrows = rows;
    return t;
}

float *iGetTableFlt2(tInfos *inf, const char *key, int ncols, int *nrows)
{
    int rows = 0;
    double *t = iGetTable2(inf, key, ncols, &rows);
    float *f = toFloats<float>(t, rows * ncols);
    if (nrows != nullptr)
        *nrows = f != nullptr ? rows : 0;
    return f;
}

int iGetTable(tInfos *inf, const char *key, double *dest, int capacity, int ncols, int *nrows)
{
    if (nrows != nullptr)
        *nrows = 0;
    int rows = 0;
    double *t = iGetTable2(inf, key, ncols, &rows);
    if (t == nullptr)
        return -1;
    return copyTable(t, rows, ncols, dest, capacity, nrows, true, inf, key);
}

double *iGetFixedTable2(tInfos *inf, const char *key, int ncols, int nrows)
{
    double *t = inf != nullptr ? InfoGetFixedTable(inf, key, ncols, nrows) : nullptr;
    if (t == nullptr) {
        countError();
        if (!notFiniteTable(inf, key))
            LogErrF(EC_Init, "No (%d x %d) table '%s', file '%s'", nrows, ncols, key, fileOf(inf));
    }
    return t;
}

double *iGetTableOpt2(tInfos *inf, const char *key, double *def, int ncols, int *nrows)
{
    int rows = 0;
    double *t = inf != nullptr ? InfoGetTable(inf, key, ncols, &rows) : nullptr;
    if (t == nullptr) {
        badOptionalTable(inf, key);
        rows = 0;
        t = def;
    }
    if (nrows != nullptr)
        *nrows = rows;
    return t;
}

float *iGetTableFltOpt2(tInfos *inf, const char *key, float *def, int ncols, int *nrows)
{
    int rows = 0;
    double *t = inf != nullptr ? InfoGetTable(inf, key, ncols, &rows) : nullptr;
    float *f = toFloats<float>(t, rows * ncols);
    if (f == nullptr) {
        badOptionalTable(inf, key, true);
        rows = 0;
        f = def;
    }
    if (nrows != nullptr)
        *nrows = rows;
    return f;
}

double *iGetFixedTableOpt2(tInfos *inf, const char *key, double *def, int ncols, int nrows)
{
    double *t = inf != nullptr ? InfoGetFixedTable(inf, key, ncols, nrows) : nullptr;
    if (t == nullptr) {
        badOptionalTable(inf, key, true);
        t = def;
    }
    return t;
}

double *iGetTableOpt3(tInfos *inf, const char *key, double *def, int ncols, int *nrows)
{
    int rows = 0;
    double *t = inf != nullptr ? InfoGetTable(inf, key, ncols, &rows) : nullptr;
    if (t == nullptr) {
        rows = 0;
        t = def;
    }
    if (nrows != nullptr)
        *nrows = rows;
    return t;
}

int iGetTableOpt(tInfos *inf, const char *key, double *dest, int capacity, int ncols, int *nrows)
{
    if (nrows != nullptr)
        *nrows = 0;
    int rows = 0;
    double *t = inf != nullptr ? InfoGetTable(inf, key, ncols, &rows) : nullptr;
    if (t == nullptr && iEntryHasValue(inf, key)) {
        // A value that is there but no table ("560, -1.75, 0") would silently give the default.
        countError();
        badOptionalTable(inf, key);
        return -2;
    }
    if (t == nullptr)
        return 1;
    return copyTable(t, rows, ncols, dest, capacity, nrows, false, inf, key);
}

void iReportUnreadKeys(tInfos *inf)
{
    char *text = inf != nullptr ? InfoTraceReadsText(inf) : nullptr;
    for (char *line = text, *next; line != nullptr; line = next) {
        if ((next = std::strchr(line, '\n')) != nullptr)
            *next++ = '\0';
        LogWarnF(EC_Init, "%s", line);
    }
    free(text);
}

void iReportUnreadKeysAll(void)
{
    char **lines = InfoTraceReadsTextAll();
    for (char **l = lines; l != nullptr && *l != nullptr; l++)
        LogWarnF(EC_Init, "%s", *l);
    InfoFreeTxt(lines);
}

int iEntryExists(tInfos *inf, const char *key)
{
    return inf != nullptr && key != nullptr && InfoKeyKind(inf, key) != 0 ? 1 : 0;
}

int iEntryHasValue(tInfos *inf, const char *key)
{
    if (inf == nullptr || key == nullptr)
        return 0;
    int kind = InfoKeyKind(inf, key);
    if (kind == 1) {
        const char *v = stringValue(inf, key);
        return v != nullptr && *v != '\0' ? 1 : 0;
    }
    if (kind == 2) {
        char **lines = nullptr;
        int has = InfoGetTxt(&lines, inf, key) == 0 && lines != nullptr && lines[0] != nullptr;
        free(lines);
        return has ? 1 : 0;
    }
    return 0;
}

const char *iGetFilename(tInfos *inf)
{
    return fileOf(inf);
}

int iSetFStr(tInfos *inf, const char *key, const char *format, ...)
{
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    return InfoSetStr(inf, key, buf);
}

int iSetStrOpt(tInfos *inf, const char *key, const char *value)
{
    if (iEntryExists(inf, key))
        return 1;
    InfoSetStr(inf, key, value);
    return 0;
}

int iSetFStrOpt(tInfos *inf, const char *key, const char *format, ...)
{
    if (iEntryExists(inf, key))
        return 1;
    char buf[2048];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    InfoSetStr(inf, key, buf);
    return 0;
}

int iSetTxtOpt(tInfos *inf, const char *key, char **lines)
{
    if (iEntryExists(inf, key))
        return 1;
    InfoSetTxt(inf, key, lines);
    return 0;
}

int iPreprocess_Entry(tInfos *inf, const char *oldKey, const char *newKey)
{
    if (!iEntryExists(inf, oldKey))
        return 1;
    if (newKey == nullptr || *newKey == '\0') {
        InfoDelKey(inf, oldKey);
        return 2;
    }
    if (iEntryExists(inf, newKey)) {
        InfoDelKey(inf, oldKey);
        return 3;
    }
    if (InfoKeyKind(inf, oldKey) == 2) {
        char **lines = nullptr;
        InfoGetTxt(&lines, inf, oldKey);
        tTxt *copy = Txt_Dup(lines); // the lines belong to the handle: copy before setting
        free(lines);
        InfoSetTxt(inf, newKey, copy != nullptr ? copy->Lines : nullptr);
        Txt_Delete(copy);
    } else {
        const char *v = stringValue(inf, oldKey);
        char *copy = VQ_StrDup(v != nullptr ? v : "");
        InfoSetStr(inf, newKey, copy);
        free(copy);
    }
    InfoMoveKeyBefore(inf, oldKey, newKey);
    InfoDelKey(inf, oldKey);
    return 4;
}

} // extern "C"
