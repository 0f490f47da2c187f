// Counts heap allocations made through operator new, so that a benchmark can report whether its
// steady state allocates.
#include "alloc_count.h"

#include <cstdlib>
#include <new>

std::atomic<long> benchAllocations{0};

void *operator new(std::size_t n)
{
    benchAllocations++;
    if (void *p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
