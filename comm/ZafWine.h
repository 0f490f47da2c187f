// ZafWine.h — whether the Windows program runs under Wine, and the process id Linux gave it there.
// Plain C++ on the platform's call table (foundation/PlatformCalls.h), so the Windows cross-build
// checks it as it is.
#pragma once

// 1 when the Windows program runs under Wine on Linux ("OSTYPE" is "linux" and the Linux process
// status file exists as "z:/proc/self/status"), else 0.
int running_in_wine(void);
// The process id of the "Pid:" line of "z:/proc/self/status"; 0 when the file or the line is missing.
int zafWineStatusPid(void);
