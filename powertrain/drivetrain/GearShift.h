// GearShift.h — the gear-shift module of the stepped gearboxes: the forward and backward ratio
// tables, the gear actually requested, and the change of the ratio from the old to the new gear
// spread linearly over a fixed time while the old gear is still reported.
#pragma once

#include "GearBox.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Modes: forward and backward gears; forward gears only (the request's sign is ignored); one
// forward gear and no backward gear, always engaged.
enum { GearShift_Mode_Both = 0, GearShift_Mode_Forward = 1, GearShift_Mode_Single = 2 };

typedef struct tGearShift {
    int mode;
    int nFGears;
    double iFGear[PT_MAX_GEARS + 1]; // index g: forward gear g; 0 neutral (0)
    int nBGears;
    double iBGear[PT_MAX_GEARS + 1]; // index g: backward gear -g, with its sign
    int nFit;                        // ms, duration of a ratio change
    int GearNo;                      // the gear the shift works towards
    double iGear;                    // its ratio
    double i;                        // the ratio in force now
    int SwitchNGears;                // new minus old gear of the shift under way; 0 idle
    double didt;                     // 1/s
} tGearShift;

// Reads "iForwardGears", "iBackwardGears" and "nFit" behind the prefix (ending in "."); null after
// an error (messages name the gearbox by name).
tGearShift *GearShift_New(struct tInfos *inf, const char *prefix, const char *name);
void GearShift_StartCond(tGearShift *gs, int parkToNeutral, int gearNo);
// Writes GearNo and i (with the outside ratio i_Ext) of the interface record; 0.
int GearShift_Calc(tGearShift *gs, tPTGearBox_IF *IF, double dt);
void GearShift_DeclQuants(tGearShift *gs, const char *prefix);
void GearShift_Delete(tGearShift *gs);

#ifdef __cplusplus
}
#endif
