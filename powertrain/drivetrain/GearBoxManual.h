// GearBoxManual.h — the stepped gearbox shared by the kinds built on gear shifting: its record
// (which those kinds extend, so one step serves them all) and the record of the kind "Manual",
// the stepped gearbox with nothing in front of its gears and without park lock.
#pragma once

#include "GearBox.h"
#include "GearShift.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tGearBox_Manual {
    double I_in;                   // kgm^2, input side
    double I_out;                  // kgm^2, output side
    double EtaF[PT_MAX_GEARS + 1]; // efficiency of forward gear g; 0 neutral (1)
    double EtaB[PT_MAX_GEARS + 1]; // efficiency of backward gear -g; 0 neutral (1)
    tGearShift *GearShift;         // owned
} tGearBox_Manual;

#ifdef __cplusplus
}

#include <string>

namespace pt {

class KindParams;

// The stepped base of a kind: inertias, gear shift and efficiencies (messages name the gearbox by
// "PowerTrain.GearBox <kind>"); false after an error.
bool steppedNew(tGearBox_Manual &gb, KindParams &p, const std::string &name);
// The configuration a stepped kind publishes: its gears and ratios, kind Manual.
void steppedCfg(const tGearBox_Manual &gb, tPTGearBox_CfgIF &cfg);
// One step: the shift, then torque, speed and inertia across the ratio.
int steppedCalc(tGearBox_Manual &gb, tPTGearBox_IF &IF, double dt);
// The start gear and speeds; the automatic kinds take park as neutral.
int steppedPreSimSetup(tGearBox_Manual &gb, const tPTGearBox_PreSimIF &pre, tPTGearBox_IF &IF, int parkToNeutral);
// extra: lines of the kind's own written after the gearbox inertias.
int steppedModelCheck(const tGearBox_Manual &gb, const char *kind, const std::string &extra = "");
// The efficiencies of one direction ("EtaForwardGears", direction "Forward"): all 1 without a
// table, the last value for the gears behind it; false after a value outside 0 < eta <= 1.
bool readGearEta(KindParams &p, const char *key, const char *direction, double *eta, const std::string &name);
// The efficiency of a gear (forward entry g, backward entry -g).
double steppedEta(const tGearBox_Manual &gb, int gear);
// The shift quantities of a selected group, and their move to a placeholder before the gear shift
// record is freed.
void steppedDeclQuants(tGearBox_Manual &gb, const char *group, const char *prefix);
void steppedFree(tGearBox_Manual &gb, const char *group, const char *prefix);

} // namespace pt
#endif
