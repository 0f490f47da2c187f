#include "CarMCPriv.h"
extern "C" int DoMC_SuspKnC(tInfos *) { return 1; }
extern "C" int DoMC_SuspForceEl(tInfos *) { return 1; }
