// LearnProc.cpp — the learning procedures. Not part of this build yet: the work leaves no new
// curves, so nothing is replaced, and nothing learned is stored into the knowledge.
#include "LearnProc.h"

#include "KVTDrvPriv.h"

extern "C" {

void LearnAero(tKVTDrv *) {}
void KVTDrv_LearnPowerMap(tKVTDrv *) {}
void KVTDrv_StoreSpAero(tKVTDrv *, int) {}
void KVTDrv_LearnNEng(tKVTDrv *) {}

} // extern "C"
