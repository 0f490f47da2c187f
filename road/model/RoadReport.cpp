// RoadReport.cpp - the error list and the three message lists through which the road library
// reports; the library never logs where a problem happens, the caller reads and clears the lists.
#include "Road.h"
#include "VQMem.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int maxListEntries = 25;
constexpr int formatBufSize = 1024;
const char warningsFullText[] = "Max number of warnings reached - more warnings followed";

// Makes room for one more entry: creates the table with the list's capacity or doubles it. The
// lists report every other failure, so their own small allocations are not refused (a failure
// ends the program with the out-of-memory report).
template <typename T> bool growList(T **table, int count, int *capacity)
{
    if (*capacity < 1)
        *capacity = 4;
    if (!*table) {
        *table = static_cast<T *>(VQ_Calloc(*capacity, sizeof(T)));
        return true;
    }
    if (count < *capacity)
        return true;
    if (*capacity > INT32_MAX / 2)
        return false;
    T *grown = static_cast<T *>(VQ_Realloc(*table, sizeof(T) * size_t(*capacity) * 2));
    memset(grown + *capacity, 0, sizeof(T) * size_t(*capacity));
    *table = grown;
    *capacity *= 2;
    return true;
}

bool validKind(int kind)
{
    return kind >= 0 && kind <= 2;
}

} // namespace

extern "C" {

int roadAddError(tRoad *road, const char *text, int code)
{
    if (!road)
        return -1;
    if (road->nErrors >= maxListEntries)
        return -8;
    if (!text || code == 0)
        return 0;
    if (!growList(&road->errors, road->nErrors, &road->errCapacity))
        return -4;
    char *copy = VQ_StrDup(text);
    road->errors[road->nErrors].code = code;
    road->errors[road->nErrors].text = copy;
    ++road->nErrors;
    return code;
}

int roadErrMsg(tRoad *road, int code, const char *fmt, ...)
{
    if (!road)
        return -1;
    char buf[formatBufSize];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return roadAddError(road, buf, code);
}

int RoadGetErrorList(const tRoad *road, tRoadErrEntry **list)
{
    if (!road)
        return -1;
    if (list)
        *list = road->nErrors > 0 ? road->errors : nullptr;
    return road->nErrors;
}

void RoadClearErrorList(tRoad *road)
{
    if (!road)
        return;
    for (int i = 0; i < road->nErrors; ++i) {
        free(road->errors[i].text);
        road->errors[i].text = nullptr;
    }
    road->nErrors = 0;
}

void roadDeleteErrorList(tRoad *road)
{
    if (!road)
        return;
    RoadClearErrorList(road);
    free(road->errors);
    road->errors = nullptr;
}

int roadAddMsg(tRoad *road, int kind, const char *text)
{
    if (!road || !validKind(kind))
        return -1;
    tRoadMsgList &list = road->msgs[kind];
    bool limited = kind < 2;
    if (limited && list.count >= maxListEntries)
        return -8;
    if (!text)
        return 0;
    if (!growList(&list.texts, list.count, &list.capacity))
        return -4;
    if (limited && list.count == maxListEntries - 1) {
        list.texts[list.count] = VQ_StrDup(warningsFullText);
        ++list.count;
        return -8;
    }
    list.texts[list.count] = VQ_StrDup(text);
    ++list.count;
    return -2;
}

int roadMsg(tRoad *road, int kind, const char *fmt, ...)
{
    if (!road || !validKind(kind))
        return -1;
    // Trace texts of the builder and the readers are not kept.
    if (kind == 2)
        return 0;
    char buf[formatBufSize];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    return roadAddMsg(road, kind, buf);
}

int RoadGetMsgList(const tRoad *road, int kind, char ***list)
{
    if (!road || !validKind(kind))
        return -1;
    if (list)
        *list = road->msgs[kind].texts;
    return road->msgs[kind].count;
}

void RoadClearMsgList(tRoad *road, int kind)
{
    if (!road || !validKind(kind))
        return;
    tRoadMsgList &list = road->msgs[kind];
    for (int i = 0; i < list.count; ++i) {
        free(list.texts[i]);
        list.texts[i] = nullptr;
    }
    list.count = 0;
}

void roadDeleteMsgList(tRoad *road, int kind)
{
    if (!road || !validKind(kind))
        return;
    RoadClearMsgList(road, kind);
    free(road->msgs[kind].texts);
    road->msgs[kind].texts = nullptr;
}

} // extern "C"
