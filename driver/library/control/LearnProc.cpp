// LearnProc.cpp — the learning procedures. Not part of this build yet: the power map and the
// engine speeds per gear are not learned, so nothing of them is stored into the knowledge.
#include "LearnProc.h"

#include "KVTDrvPriv.h"

extern "C" {

void KVTDrv_LearnPowerMap(tKVTDrv *) {}
void KVTDrv_LearnNEng(tKVTDrv *) {}

} // extern "C"
