// Heap allocations counted by the benchmarks' operator new.
#pragma once
#include <atomic>

extern std::atomic<long> benchAllocations;
