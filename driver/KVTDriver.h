// KVTDriver.h — the driver model library as the core sees it: its version and the priority of its
// background threads.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

extern const char KVTDrv_LibVersion[];
extern int KVTDrv_Thread_Prio;

#ifdef __cplusplus
}
#endif
