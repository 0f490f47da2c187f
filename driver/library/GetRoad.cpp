// GetRoad.cpp — the road record. Acquisition is not part of this build yet, so there is never a
// saved copy to restore.
#include "GetRoad.h"

#include "KVTDrvPriv.h"

extern "C" {

int KVTDrv_ResetRoad(tKVTDrv *) { return -1; }

} // extern "C"
