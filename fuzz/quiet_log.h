// quiet_log.h — the log of a fuzz target swallowed: what the code under test refuses or warns of
// on hostile input would only fill the log buffer; the fuzzer needs it not to crash.
#pragma once

#include "Log.h"

inline int quietLogLine(int, const char *, int)
{
    return 1; // taken: nothing reaches the log
}

// Set once at start-up, and again after a set-up that resets the log's hook.
inline void quietLog()
{
    LogOutputHook = quietLogLine;
}
