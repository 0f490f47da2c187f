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

// A stepped unit's answer to a rolling start the powertrain kind asked for (rollingStartAsked): in
// drive (start gear above 0) the gear that fits the speed becomes the start target; the engine of
// the main gearbox turns with the gearbox input in that gear, never below idle, in neutral as well,
// so that drive then engages without a jolt. turbine is that input speed, negative when the car
// rolls backwards in drive; the engine then idles. False, and nothing written, when not asked, or
// for a start in reverse or park.
bool tcuRollingStart(tShiftCtrl &sc, tPTTransmCU_IF &tcu, int startGear, double &turbine);

} // namespace pt
