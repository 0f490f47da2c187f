// RoadFileValue.cpp - the value tokenizer of the road file format: strings (plain words, quoted
// texts with escapes, "-" for none), whole-token integers and numbers, and the small helpers the
// readers share for keys, tables, object ids and lenient number lists.
#include "RoadFileInternal.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool isStrDelim(char c)
{
    return c == ' ' || c == '\t' || c == ';';
}

bool isNumDelim(char c)
{
    return c == ' ' || c == '\t' || c == ';' || c == '\n' || c == '\r';
}

// The next whole token for a number: blanks and equal signs skipped, then up to a delimiter.
// False when there is none; token and length out, the cursor behind it.
bool numberToken(char **cursor, const char **token, size_t *len)
{
    if (!cursor || !*cursor)
        return false;
    char *p = *cursor;
    while (*p == ' ' || *p == '=')
        ++p;
    char *start = p;
    while (*p && !isNumDelim(*p))
        ++p;
    *cursor = p;
    if (p == start)
        return false;
    *token = start;
    *len = static_cast<size_t>(p - start);
    return true;
}

// One value converted by convert as a whole token: -1 when there is none, 1 when it is not a number
// of that kind in full or is out of range, else 0 and the value stored.
template <typename T, typename Convert> int wholeToken(char **cursor, T *out, Convert convert)
{
    const char *token = nullptr;
    size_t len = 0;
    if (!numberToken(cursor, &token, &len))
        return -1;
    std::string text(token, len);
    char *end = nullptr;
    errno = 0;
    T v{};
    bool inRange = convert(text.c_str(), &end, &v);
    if (end != text.c_str() + text.size() || errno == ERANGE || !inRange)
        return 1;
    *out = v;
    return 0;
}

} // namespace

extern "C" {

int readString(char **out, char **cursor)
{
    *out = nullptr;
    if (!cursor || !*cursor)
        return -1;
    char *p = *cursor;
    while (isStrDelim(*p))
        ++p;
    // A lone "-" is none wherever it stands: the writer puts one in the middle of a line for a
    // missing word, and what it writes must read back as written.
    if (p[0] == '-' && (isStrDelim(p[1]) || p[1] == '\0' || p[1] == '\n' || p[1] == '\r')) {
        *cursor = p + 1;
        return 1;
    }
    std::string value;
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') {
            unsigned char next = static_cast<unsigned char>(p[1]);
            if (*p == '\\' && next >= 32 && next <= 127) {
                value += static_cast<char>(next);
                p += 2;
            } else {
                value += *p++;
            }
        }
        *cursor = *p == '"' ? p + 1 : nullptr;
    } else {
        char *start = p;
        while (*p && !isStrDelim(*p))
            ++p;
        if (p == start) {
            *cursor = p;
            return -1;
        }
        value.assign(start, p);
        *cursor = p;
    }
    if (!value.empty()) {
        *out = roadStrDup(value.c_str());
        if (!*out)
            return -1;
    }
    return 0;
}

int readStrVal(char **out, char **cursor)
{
    *out = nullptr;
    if (!cursor || !*cursor)
        return -1;
    while (**cursor == ' ' || **cursor == '=')
        ++*cursor;
    return readString(out, cursor);
}

int readIntVal(int *out, char **cursor)
{
    return wholeToken(cursor, out, [](const char *text, char **end, int *v) {
        long n = strtol(text, end, 0);
        *v = static_cast<int>(n);
        return n >= INT_MIN && n <= INT_MAX;
    });
}

int readDblVal(double *out, char **cursor)
{
    // Infinities and NaN have no place in a road; they would poison every length built on them.
    return wholeToken(cursor, out, [](const char *text, char **end, double *v) {
        *v = strtod(text, end);
        return std::isfinite(*v) != 0;
    });
}

int getId2Use(int features, tInfos *inf, const char *key)
{
    if (!(features & 1) || !inf || !key)
        return -1;
    const char *text = nullptr;
    if (InfoGetStr(&text, inf, (std::string(key) + ".ID").c_str()) != 0 || !text)
        return -1;
    long long v = strtoll(text, nullptr, 10);
    return v >= 0 && v <= roadfile::maxFileObjId ? static_cast<int>(v) : -1;
}

} // extern "C"

namespace roadfile {

std::string fmt(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof(buf), format, ap);
    va_end(ap);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof(buf))
        return std::string(buf, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    va_start(ap, format);
    vsnprintf(out.data(), out.size(), format, ap);
    va_end(ap);
    out.resize(static_cast<size_t>(n));
    return out;
}

const char *strOf(tInfos *inf, const std::string &key)
{
    const char *text = nullptr;
    return InfoGetStr(&text, inf, key.c_str()) == 0 ? text : nullptr;
}

bool has(tInfos *inf, const std::string &key)
{
    return InfoKeyKind(inf, key.c_str()) != 0;
}

int countBelow(tInfos *inf, const std::string &key)
{
    char **keys = InfoListKeys(inf, key.c_str(), 0);
    if (!keys)
        return 0;
    int n = 0;
    for (char **k = keys; *k; ++k, ++n)
        free(*k);
    free(keys);
    return n;
}

bool Values::dbl(double *out)
{
    return readDblVal(out, &cursor) == 0;
}

bool Values::integer(int *out)
{
    return readIntVal(out, &cursor) == 0;
}

int Values::str(char **out)
{
    return readStrVal(out, &cursor);
}

bool Values::kinds(const char *layout, double *out)
{
    for (int i = 0; layout[i]; ++i) {
        int n = 0;
        if (layout[i] == 'i' ? !integer(&n) : !dbl(&out[i]))
            return false;
        if (layout[i] == 'i')
            out[i] = n;
    }
    return true;
}

int Values::numbers(double *out, int max)
{
    int n = 0;
    while (n < max && dbl(&out[n]))
        ++n;
    return n;
}

int looseNumbers(const char *text, double *out, int max)
{
    int n = 0;
    const char *p = text ? text : "";
    while (n < max) {
        while (*p && isNumDelim(*p))
            ++p;
        if (!*p)
            break;
        const char *start = p;
        while (*p && !isNumDelim(*p))
            ++p;
        std::string token(start, p);
        double v = strtod(token.c_str(), nullptr);
        out[n++] = std::isfinite(v) ? v : 0.0;
    }
    return n;
}

bool table(tInfos *inf, const std::string &key, int cols, Table *out)
{
    out->rows = 0;
    out->v.clear();
    int rows = 0;
    double *data = InfoGetTable(inf, key.c_str(), cols, &rows);
    if (!data)
        return false;
    bool finite = true;
    for (long long i = 0; i < static_cast<long long>(rows) * cols; ++i)
        finite = finite && std::isfinite(data[i]);
    if (finite) {
        out->rows = rows;
        out->v.assign(data, data + static_cast<long long>(rows) * cols);
    }
    free(data);
    return finite && rows > 0;
}

int objId(tRoad *road, tInfos *inf, const std::string &key)
{
    if (!(road->features & 1))
        return -1;
    const char *text = strOf(inf, key + ".ID");
    if (!text)
        return -1;
    errno = 0;
    long long v = strtoll(text, nullptr, 10);
    if (v < 0)
        return -1;
    if (v > maxFileObjId || errno == ERANGE) {
        warnNote(road, "reading '%.200s.ID': object id %.40s out of range 0 to %d - new id used", key.c_str(), text,
                 maxFileObjId);
        return -1;
    }
    return static_cast<int>(v);
}

namespace {

// The notes of the outermost scope of this thread, each with its message prefix already in place.
thread_local int noteDepth = 0;
thread_local std::vector<std::string> heldNotes;

std::string vformat(const char *format, va_list ap)
{
    char text[1024];
    vsnprintf(text, sizeof(text), format, ap);
    return text;
}

} // namespace

NoteScope::NoteScope()
{
    if (noteDepth++ == 0)
        heldNotes.clear();
}

NoteScope::~NoteScope()
{
    if (--noteDepth > 0 || heldNotes.empty())
        return;
    std::vector<std::string> notes;
    notes.swap(heldNotes);
    if (notes.size() == 1)
        RoadLogWarn(1, "%s", notes[0].c_str());
    else
        RoadLogWarn(1, "%s (%zu more notes on reading the road follow)", notes[0].c_str(), notes.size() - 1);
    for (size_t i = 1; i < notes.size(); ++i)
        RoadLogInfo("%s\n", notes[i].c_str());
}

void logNote(tRoad *road, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = RoadGetErrorMsgPrefix(road) + vformat(format, ap);
    va_end(ap);
    if (noteDepth > 0)
        heldNotes.push_back(text);
    else
        RoadLogWarn(1, "%s", text.c_str());
}

void warnNote(tRoad *road, const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    std::string text = vformat(format, ap);
    va_end(ap);
    roadMsg(road, 0, "%s", text.c_str());
    logNote(road, "%s", text.c_str());
}

void warnRefused(tRoad *road, const std::string &key, int errorsBefore)
{
    tRoadErrEntry *list = nullptr;
    int n = RoadGetErrorList(road, &list);
    const char *why = n > errorsBefore && list ? list[n - 1].text : "refused";
    logNote(road, "reading '%.200s': object not added (%.200s)", key.c_str(), why);
}

} // namespace roadfile
