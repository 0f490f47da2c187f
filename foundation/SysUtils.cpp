// SysUtils.cpp — text helpers and operating-system services (clocks, sleeping, dates, memory
// figures, processor affinity) shared by every module.
#include "SysUtils.h"

#include <sched.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

unsigned SysCPUaffinity = 0;

namespace {

constexpr int catBufSize = 2048;
char catBuf[catBufSize];

std::vector<char> joinBuf; // grows by doubling, never shrinks

constexpr std::array<unsigned, 256> makeCrcTable()
{
    std::array<unsigned, 256> t{};
    for (unsigned i = 0; i < 256; i++) {
        unsigned c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<unsigned, 256> crcTable = makeCrcTable();

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool inCatBuf(const char *p)
{
    return p != nullptr && p >= catBuf && p < catBuf + catBufSize;
}

} // namespace

extern "C" {

int isEmptyLine(const char *line)
{
    if (line == nullptr)
        return 1;
    for (const char *p = line; *p != '\0' && *p != '\n'; p++) {
        if (*p == '#')
            return 1;
        if (!isspace((unsigned char)*p))
            return 0;
    }
    return 1;
}

char *cat(const char *a, const char *b)
{
    if (inCatBuf(a) || inCatBuf(b))
        printf("Internal error - buffer overlap: cat('%s', '%s')\n", a ? a : "", b ? b : "");
    // Built in a local copy so that an argument inside the result buffer still reads correctly.
    char tmp[catBufSize];
    size_t n = 0;
    for (const char *p = a; p != nullptr && *p != '\0' && n < catBufSize - 1; p++)
        tmp[n++] = *p;
    for (const char *p = b; p != nullptr && *p != '\0' && n < catBufSize - 1; p++)
        tmp[n++] = *p;
    tmp[n] = '\0';
    memcpy(catBuf, tmp, n + 1);
    return catBuf;
}

char *cat_r(char *dest, const char *a, const char *b)
{
    size_t la = a ? strlen(a) : 0;
    size_t lb = b ? strlen(b) : 0;
    memmove(dest, a ? a : "", la);
    memmove(dest + la, b ? b : "", lb);
    dest[la + lb] = '\0';
    return dest;
}

void VQ_StrZero(char *s)
{
    if (s != nullptr)
        memset(s, 0, strlen(s));
}

void VQ_MemZero(void *block, size_t len)
{
    if (block != nullptr)
        memset(block, 0, len);
}

void StringNextKeyword(const char *s, const char **start, const char **end)
{
    if (s == nullptr) {
        *start = nullptr;
        *end = nullptr;
        return;
    }
    while (*s != '\0' && isspace((unsigned char)*s))
        s++;
    *start = s;
    while (*s != '\0' && !isspace((unsigned char)*s))
        s++;
    *end = s;
}

char *StringNextKeyword2Buf(const char *s, const char **start, const char **end, char *buf, int bufsize)
{
    if (buf == nullptr || bufsize <= 0)
        return nullptr;
    memset(buf, 0, (size_t)bufsize);
    StringNextKeyword(s, start, end);
    if (*start == nullptr)
        return nullptr;
    long len = *end - *start;
    if (len >= bufsize)
        return nullptr;
    memcpy(buf, *start, (size_t)len);
    return buf;
}

void StringTrim(const char *s, const char *set, const char **start, const char **end)
{
    if (s == nullptr) {
        *start = *end = nullptr;
        return;
    }
    const char *b = s;
    const char *e = s + strlen(s);
    if (set != nullptr && *set != '\0') {
        while (b < e && strchr(set, *b) != nullptr)
            b++;
        while (e > b && strchr(set, e[-1]) != nullptr)
            e--;
    }
    *start = b;
    *end = e;
}

char *StringJoin(char sep, const char *first, ...)
{
    if (joinBuf.empty())
        joinBuf.resize(5);
    size_t n = 0;
    va_list ap;
    va_start(ap, first);
    for (const char *s = first; s != nullptr; s = va_arg(ap, const char *)) {
        size_t need = n + strlen(s) + (n > 0 && sep != 0 ? 1 : 0) + 1;
        size_t cap = joinBuf.size();
        while (cap < need)
            cap *= 2;
        if (cap != joinBuf.size())
            joinBuf.resize(cap);
        if (n > 0 && sep != 0)
            joinBuf[n++] = sep;
        size_t len = strlen(s);
        memcpy(joinBuf.data() + n, s, len);
        n += len;
    }
    va_end(ap);
    joinBuf[n] = '\0';
    return joinBuf.data();
}

unsigned VQ_ChkSum2(const void *data, size_t len, unsigned value)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < len; i++)
        value = (value >> 8) ^ crcTable[(value ^ p[i]) & 0xFFu];
    return value;
}

unsigned VQ_ChkSum(const void *data, size_t len)
{
    return VQ_ChkSum2(data, len, 0);
}

int VQ_BinSearch(int *index, const void *key, const void *array, int count, size_t size,
                 int (*compare)(const void *, const void *))
{
    if (count <= 0) {
        *index = 0;
        return 0;
    }
    const char *base = static_cast<const char *>(array);
    int low = 0, high = count - 1, middle, r;
    for (;;) {
        middle = (low + high + 1) / 2;
        r = compare(key, base + (size_t)middle * size);
        if (low == high)
            break;
        if (r < 0)
            high = middle - 1;
        else
            low = middle;
    }
    *index = middle + (r > 0 ? 1 : 0);
    return r == 0 ? 1 : 0;
}

int VQ_CountNames(const char *names)
{
    int n = 1;
    for (const char *p = names; p != nullptr && *p != '\0'; p++)
        n += *p == ',';
    return n;
}

char **VQ_Names2StrVec(const char *names, int *count)
{
    int n = VQ_CountNames(names);
    char **vec = static_cast<char **>(calloc((size_t)n + 1, sizeof(char *)));
    if (vec == nullptr)
        return nullptr;
    const char *p = names ? names : "";
    for (int i = 0; i < n; i++) {
        while (isBlank(*p))
            p++;
        const char *b = p;
        while (*p != '\0' && !isBlank(*p) && *p != ',')
            p++;
        vec[i] = strndup(b, (size_t)(p - b));
        if (vec[i] == nullptr) {
            VQ_FreeStrVec(vec);
            return nullptr;
        }
        // One comma separates two names: one that ended the name is not looked for again,
        // so "a,,b" gives a, the empty name and b.
        bool endedByComma = *p == ',';
        if (*p != '\0')
            p++;
        while (isBlank(*p))
            p++;
        if (!endedByComma && *p == ',')
            p++;
    }
    if (count != nullptr)
        *count = n;
    return vec;
}

void VQ_FreeStrVec(char **vec)
{
    if (vec == nullptr)
        return;
    for (char **p = vec; *p != nullptr; p++)
        free(*p);
    free(vec);
}

void SysInit(void)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    SysCPUaffinity = 0;
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return;
    for (unsigned cpu = 0; cpu < 32; cpu++)
        if (CPU_ISSET(cpu, &set))
            SysCPUaffinity |= 1u << cpu;
}

void SysCleanup(void) {}
void SysNonStdMath(void) {}
void SysBusyWait(void) {}

void SysSleep(double seconds)
{
    if (seconds > 0)
        usleep((useconds_t)(seconds * 1e6));
}

void SysUSleep(unsigned long microseconds)
{
    usleep((useconds_t)microseconds);
}

double SysGetTime(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (double)tv.tv_sec + (double)tv.tv_usec * 1e-6;
}

double SysGetMonotonicTime(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

unsigned SysGetUTime(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return (unsigned)((unsigned long long)tv.tv_sec * 1000000ull + (unsigned long long)tv.tv_usec);
}

unsigned SysGetDeltaUTime(unsigned *last)
{
    unsigned now = SysGetUTime();
    unsigned delta = now - *last; // unsigned arithmetic survives the 32-bit wrap
    *last = now;
    return delta;
}

long SysGetTime1970(void)
{
    return (long)time(nullptr);
}

char *GetLocalDateStr(char *buf, int size, const char *format, const time_t *t)
{
    if (buf == nullptr || size <= 0)
        return buf;
    time_t when = t != nullptr ? *t : time(nullptr);
    struct tm tmv;
    localtime_r(&when, &tmv);
    if (strftime(buf, (size_t)size, format, &tmv) == 0)
        buf[0] = '\0';
    return buf;
}

double SysCheckClock(int)
{
    return 0.0;
}

long SysGetMemUsed(void)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/status", (int)getpid());
    FILE *fp = fopen(path, "r");
    if (fp == nullptr)
        return 2147483647L;
    long result = 2147483647L;
    char line[256];
    while (fgets(line, sizeof(line), fp) != nullptr) {
        long kb;
        if (strncmp(line, "VmData:", 7) == 0 && sscanf(line + 7, "%ld", &kb) == 1) {
            result = kb * 1024;
            break;
        }
    }
    fclose(fp);
    return result;
}

long SysGetMemFree(void)
{
    return 2147483647L;
}

long SysGetStackFree(void)
{
    return 2147483647L;
}

long SysGetStackFree2(void)
{
    return 2147483647L;
}

unsigned SysGetAffinityMask(void)
{
    return SysCPUaffinity;
}

} // extern "C"
