// LearnProc.cpp — the learning procedures. Not part of this build yet: the work leaves no new
// curves, so nothing is replaced.
#include "LearnProc.h"

#include "KVTDrvPriv.h"

extern "C" {

void LearnAero(tKVTDrv *) {}
void KVTDrv_LearnPowerMap(tKVTDrv *) {}

} // extern "C"
