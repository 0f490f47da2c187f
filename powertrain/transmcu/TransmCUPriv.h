// TransmCUPriv.h — what the transmission control unit kinds share and nobody else sees: their
// registration and the release of the stepped automatics' record.
#pragma once

#include "TransmCUAuto.h"

#include "../PTPriv.h"

namespace pt {

typedef void *(*tTCUNewFunc)(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey);
typedef int (*tTCUCalcFunc)(void *inst, tPTTransmCU_IF *tcu, double dt);

// Registers a unit kind: version 1, lowest accepted 0, PreSimSetup and the parameter-change check.
int registerTCUKind(const char *name, tTCUNewFunc newOp, tTCUCalcFunc calcOp, tSlotInstFunc deleteOp,
                    tSlotInstFunc declOp, tPTTransmCU_PreSimSetupFunc preSimOp);

// Frees the maps of the lock-up and of every shift control (tcuFreeMaps), and the record made by
// new tTransmCU_Automatic (tcuFreeAutomatic).
void tcuFreeMaps(tTransmCU_Automatic *t);
void tcuFreeAutomatic(tTransmCU_Automatic *t);

} // namespace pt
