// Heap allocations counted for the numerics benchmarks (operator new, and malloc, calloc and
// realloc in builds without AddressSanitizer, which owns those there).
#pragma once
#include <atomic>

extern std::atomic<long> benchAllocations;
