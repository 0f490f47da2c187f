// Counts heap allocations (malloc, calloc, realloc, and operator new through them), so that a
// benchmark can report whether its steady state allocates. The benchmark build is not
// sanitized, so the C library's allocator can be wrapped here.
#include "alloc_count.h"

#include <cstddef>

std::atomic<long> benchAllocations{0};

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

void *malloc(size_t n)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(n);
}

void *calloc(size_t n, size_t size)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}

void *realloc(void *p, size_t n)
{
    benchAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, n);
}
}
