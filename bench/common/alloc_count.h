// Heap allocations counted for the benchmarks (malloc, calloc, realloc; operator new goes through
// malloc), so a benchmark can report whether its steady state allocates. Sanitized builds keep
// their own allocator and count nothing.
#pragma once
#include <atomic>

extern std::atomic<long> benchAllocations;
