// FaultSim.h — runs an operation once per failure point: with the nth refusable allocation or
// write failing, for n = 1, 2, ... until a run meets no injected failure (as SQLite's fault
// simulation does). Leaks of the failed runs show up in the leak check at the program's end.
#pragma once

#include "VQMem.h"

#include <gtest/gtest.h>

namespace vqtest {

// act() runs the operation and returns what check needs; check(result, injected) runs with the
// simulation off and must accept a run that had a failure only when it ended in a clean, reported
// error or in a complete result. Returns the number of failure points the operation met.
template <class Act, class Check> int forEachFailure(Act act, Check check)
{
    constexpr long kMaxPoints = 100000;
    for (long n = 1; n <= kMaxPoints; ++n) {
        VQ_FaultSimSet(n);
        auto result = act();
        const bool injected = VQ_FaultSimHits() > 0;
        VQ_FaultSimSet(0);
        SCOPED_TRACE("failure injected at call " + std::to_string(n));
        check(result, injected);
        if (!injected || ::testing::Test::HasFailure())
            return int(n - 1);
    }
    ADD_FAILURE() << "more than " << kMaxPoints << " failure points";
    return int(kMaxPoints);
}

} // namespace vqtest
