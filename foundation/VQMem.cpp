// VQMem.cpp — allocation and write wrappers with the one out-of-memory report, and the fault
// simulation the tests use to fail their nth call.
#include "VQMem.h"

#include "Log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::atomic<long> faultCountdown{0};
std::atomic<long> faultHits{0};

// One relaxed load while no test has armed the simulation: cheap enough for per-cycle writes.
bool injectFault()
{
    if (faultCountdown.load(std::memory_order_relaxed) <= 0)
        return false;
    if (faultCountdown.fetch_sub(1) != 1)
        return false;
    faultHits.fetch_add(1);
    return true;
}

thread_local int refusalsOff = 0;

bool bytesOf(size_t count, size_t size, size_t *bytes)
{
    return !__builtin_mul_overflow(count, size, bytes) && *bytes <= VQ_MAX_BLOCK;
}

void onNewFailure()
{
    VQ_OutOfMemory(nullptr, 0);
}

// Installed before main: from then on operator new ends the program rather than throw.
const bool newHandlerInstalled = (std::set_new_handler(onNewFailure), true);

std::atomic<bool> reporting{false};
thread_local bool reportingHere = false;

} // namespace

extern "C" {

void *VQ_TryMalloc(size_t n)
{
    if (refusalsOff > 0)
        return VQ_Malloc(n);
    if (n > VQ_MAX_BLOCK || injectFault())
        return nullptr;
    return std::malloc(n > 0 ? n : 1);
}

void *VQ_TryCalloc(size_t count, size_t size)
{
    if (refusalsOff > 0)
        return VQ_Calloc(count, size);
    size_t bytes = 0;
    if (!bytesOf(count, size, &bytes) || injectFault())
        return nullptr;
    return std::calloc(1, bytes > 0 ? bytes : 1);
}

void *VQ_TryRealloc(void *block, size_t n)
{
    if (refusalsOff > 0)
        return VQ_Realloc(block, n);
    if (n > VQ_MAX_BLOCK || injectFault())
        return nullptr;
    return std::realloc(block, n > 0 ? n : 1);
}

char *VQ_TryStrDup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(VQ_TryMalloc(n));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

void *VQ_Malloc(size_t n)
{
    void *p = n <= VQ_MAX_BLOCK ? std::malloc(n > 0 ? n : 1) : nullptr;
    if (p == nullptr)
        VQ_OutOfMemory("memory block", n);
    return p;
}

void *VQ_Calloc(size_t count, size_t size)
{
    size_t bytes = 0;
    void *p = bytesOf(count, size, &bytes) ? std::calloc(1, bytes > 0 ? bytes : 1) : nullptr;
    if (p == nullptr)
        VQ_OutOfMemory("zeroed memory block", bytes > 0 ? bytes : SIZE_MAX);
    return p;
}

void *VQ_Realloc(void *block, size_t n)
{
    void *p = n <= VQ_MAX_BLOCK ? std::realloc(block, n > 0 ? n : 1) : nullptr;
    if (p == nullptr)
        VQ_OutOfMemory("resized memory block", n);
    return p;
}

char *VQ_StrDup(const char *text)
{
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(VQ_Malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

void VQ_RefusalsOff(void)
{
    ++refusalsOff;
}

void VQ_RefusalsOn(void)
{
    --refusalsOff;
}

void VQ_OutOfMemory(const char *what, size_t bytes)
{
    char line[256];
    if (what != nullptr)
        std::snprintf(line, sizeof line, "Out of memory (%zu bytes for a %s), the program ends", bytes, what);
    else
        std::snprintf(line, sizeof line, "Out of memory, the program ends");
    if (!reportingHere) {
        if (reporting.exchange(true)) {
            // Another thread reports and ends the program; should it hang, this one ends it.
            ::sleep(5);
            std::_Exit(EXIT_FAILURE);
        }
        reportingHere = true; // logging that runs out of memory again only reaches stderr
        LogErrF(EC_General, "%s", line);
        LogFlush();
    }
    const size_t len = std::strlen(line);
    line[len] = '\n';
    if (::write(STDERR_FILENO, line, len + 1) < 0) {
        // nothing is left to tell
    }
    std::_Exit(EXIT_FAILURE);
}

size_t VQ_FWrite(const void *data, size_t size, size_t count, FILE *fp)
{
    if (size == 0 || count == 0)
        return 0;
    if (injectFault()) {
        errno = ENOSPC;
        return 0;
    }
    return std::fwrite(data, size, count, fp);
}

ssize_t VQ_Write(int fd, const void *data, size_t len)
{
    if (len > 0 && injectFault()) {
        errno = ENOSPC;
        return -1;
    }
    return ::write(fd, data, len);
}

void VQ_FaultSimSet(long nth)
{
    faultHits = 0;
    faultCountdown = nth > 0 ? nth : 0;
}

long VQ_FaultSimHits(void)
{
    return faultHits.load();
}

} // extern "C"
