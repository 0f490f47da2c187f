// ShiftCtrl.h — the gear decision of the stepped automatic transmission control units: the shift
// characteristics of one gearbox ("Linear" speeds per gear or "Linear2D" speeds over the
// accelerator), and each step the target gear from the engaged gear, the selector, an optional gear
// request, the accelerator and a reference speed.
#pragma once

#include "TransmCU.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

enum { ShiftCtrl_Kind_Other = 0, ShiftCtrl_Kind_Linear = 1, ShiftCtrl_Kind_Linear2D = 2 };
enum { ShiftCtrl_Ref_Engine = 0, ShiftCtrl_Ref_GearBoxIn = 1, ShiftCtrl_Ref_GearBoxOut = 2 };

typedef struct tShiftCtrl {
    int nFGears, nBGears;
    int Mode; // 2 one forward gear only, 1 forward gears only, 0 others
    int GearNoTrg;
    int GBIndex; // -1 main gearbox, 0..7 motor gearbox
    int Kind;
    int RotvRef;
    double ShiftDelay;                                               // s
    double UpSpeed[PT_MAX_GEARS + 1], DownSpeed[PT_MAX_GEARS + 1];   // rad/s, forward gear g
    double UpSpeedB[PT_MAX_GEARS + 1], DownSpeedB[PT_MAX_GEARS + 1]; // rad/s, backward gear g
    struct tLinMap *UpMap[PT_MAX_GEARS + 1], *DownMap[PT_MAX_GEARS + 1];
    struct tLinMap *UpMapB[PT_MAX_GEARS + 1], *DownMapB[PT_MAX_GEARS + 1];
    double rotv_min, rotv_max; // rad/s, manual shifting range
    double PassedTime;         // s since the engaged gear last differed from the target
} tShiftCtrl;

// Reads the shift control of the main gearbox (gbIndex -1) or motor gearbox gbIndex below
// prefix ("PowerTrain.TCU."); 0, or -1 after a message naming unitName.
int ShiftCtrl_GetParam(struct tInfos *inf, tShiftCtrl *sc, const char *prefix, const char *unitName, int gbIndex,
                       const tPTTransmCU_CfgIF *cfg);
// Updates GearNoTrg (and the park request in park); gearboxClutchSpeeds 0 reads the engine and
// gearbox-input speeds at the main clutch, 1 at the gearbox's own clutch.
void ShiftCtrl_Calc(tShiftCtrl *sc, tPTTransmCU_IF *tcu, int gearboxClutchSpeeds);
// The target at the start from start gear g0, stored and returned.
int ShiftCtrl_StartTarget(tShiftCtrl *sc, int g0);
// The forward gear that fits the block's output speed (GearBoxIn.rotv_out of the main gearbox or of
// motor gearbox GBIndex): the lowest whose reference speed in it lies below its up-shift speed, the
// top gear when none does; 1 without speed characteristics.
int ShiftCtrl_FitGear(const tShiftCtrl *sc, const tPTTransmCU_IF *tcu);
// Frees the maps.
void ShiftCtrl_Free(tShiftCtrl *sc);

#ifdef __cplusplus
}

#include <string>

namespace pt {

// The per-gear tables of "Linear2D" form (gear, accelerator, speed a, speed b; speeds in rpm) in
// blocks of gears 1, 2, ...: mapsA from column 3 and mapsB from column 2, each into a forward and a
// backward array; the last block's maps are copied up to gear fillF forward and fillB backward.
// tag and the two names word the messages ("GearBox-Control", "shift-up", "shift-down"). False
// after a message; built maps stay in the arrays.
bool readGearBlocks(struct tInfos *inf, const std::string &key, const char *unitName, const char *tag,
                    const char *nameA, const char *nameB, struct tLinMap **A, struct tLinMap **AB, struct tLinMap **B,
                    struct tLinMap **BB, int fillF, int fillB);

// The manual speed range, rad/s: prefix + "ManShift.SpeedRange", then K + "Man.SpeedRange" on
// top (rpm); an invalid range is logged and becomes 800 .. 7000 rpm.
void readManualRange(struct tInfos *inf, const std::string &prefix, const std::string &K, const char *unitName,
                     double &rotvMin, double &rotvMax);

} // namespace pt
#endif
