// Wraps the C library's allocator to count allocations; see alloc_count.h.
#include "alloc_count.h"

#include <cstddef>

// Constant-initialised, so allocations made during other files' static initialisation are already
// counted correctly.
std::atomic<long> benchAllocations{0};

#if !defined(__SANITIZE_ADDRESS__) && !defined(__has_feature)
#define VQ_BENCH_COUNT_ALLOC 1
#elif defined(__has_feature)
#if !__has_feature(address_sanitizer)
// Tested in a nested #if because a preprocessor without __has_feature could not parse the call.
#define VQ_BENCH_COUNT_ALLOC 1
#endif
#endif

#ifdef VQ_BENCH_COUNT_ALLOC
extern "C" {
// The glibc entry points behind the wrappers; calling malloc from its own replacement would
// recurse endlessly.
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
#endif
