// VQMem.h — the one failure policy for memory and file writes, and its test-only fault simulation.
//
// Two kinds of allocation:
//  - VQ_Try*: blocks whose size comes from input before the data is at hand (file sizes, counts
//    and sizes declared by headers, keys or messages, buffer sizes from parameters), and the
//    records of operations that have a failure result for it (quantity declarations, road
//    elements). Capped at VQ_MAX_BLOCK; null means "refused", and the caller reports it with a
//    message naming what failed and returns its negative result.
//  - VQ_Malloc and the rest: fixed internal allocations and those bounded by data already in
//    memory. They never return null: a failure goes to VQ_OutOfMemory, which logs and ends the
//    program. The C++ new-handler goes there too, so operator new never throws and std::bad_alloc
//    cannot reach a caller through an extern "C" function.
// Blocks of both kinds are released with free().
#pragma once

#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Largest block any one allocation may ask for; larger requests are refused (VQ_Try*) or fatal. */
#define VQ_MAX_BLOCK ((size_t)1 << 36)

void *VQ_TryMalloc(size_t n);
void *VQ_TryCalloc(size_t count, size_t size);
void *VQ_TryRealloc(void *block, size_t n); /* null on failure; block stays valid */
char *VQ_TryStrDup(const char *text);       /* null text or failure: null */

void *VQ_Malloc(size_t n);
void *VQ_Calloc(size_t count, size_t size);
void *VQ_Realloc(void *block, size_t n);
char *VQ_StrDup(const char *text); /* null text gives null */

/* Work on data already in memory that has no way back from a failure midway (deriving structures
   from it) turns refusals off: from VQ_RefusalsOff to VQ_RefusalsOn (nesting, per thread) the
   VQ_Try* allocations act as fixed ones. */
void VQ_RefusalsOff(void);
void VQ_RefusalsOn(void);

/* The out-of-memory report: logs "Out of memory" with what and how much (bytes 0: unknown), tells
   standard error, and ends the program with exit code 1. */
#if defined(__GNUC__)
__attribute__((noreturn))
#endif
void VQ_OutOfMemory(const char *what, size_t bytes);

/* Writes of parameter files, result files and the log: fwrite and write, failing like them. */
size_t VQ_FWrite(const void *data, size_t size, size_t count, FILE *fp);
ssize_t VQ_Write(int fd, const void *data, size_t len);

/* Fault simulation for tests: from now on the nth call of a VQ_Try* allocation or a write fails
   once (allocations give null, writes ENOSPC); 0 switches it off. VQ_FaultSimHits tells how many
   failures were injected since the last VQ_FaultSimSet. */
void VQ_FaultSimSet(long nth);
long VQ_FaultSimHits(void);

#ifdef __cplusplus
}

#include <cstdlib>
#include <memory>

// The deleter of a std::unique_ptr that owns a block of the allocations above.
struct VQ_FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

// Resizes such a block to n bytes as VQ_TryRealloc does: false when refused, the block unchanged.
template <class T> bool VQ_TryResize(std::unique_ptr<T[], VQ_FreeDeleter> &block, size_t n)
{
    T *p = static_cast<T *>(VQ_TryRealloc(block.get(), n));
    if (p == nullptr)
        return false;
    (void)block.release();
    block.reset(p);
    return true;
}

// Refusals off for the life of a scope.
struct VQ_NoRefusals {
    VQ_NoRefusals() { VQ_RefusalsOff(); }
    ~VQ_NoRefusals() { VQ_RefusalsOn(); }
    VQ_NoRefusals(const VQ_NoRefusals &) = delete;
    VQ_NoRefusals &operator=(const VQ_NoRefusals &) = delete;
};
#endif
