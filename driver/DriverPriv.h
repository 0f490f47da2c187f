// DriverPriv.h — what the driver interface's files share: the host copy of the library's
// parameters with the two lite set-up records, the unit factors, and the few helpers the life
// cycle, the exchange and the lite drivers have in common.
#pragma once

#include "Driver.h"

#include <string>

// The host copy of the library's parameters, then the lateral and the longitudinal lite records.
struct tDriverPrm {
    tKVTDrvParam Prm;
    tKVTDrvLite Lat, Long;
};
extern tDriverPrm driver_Prm;

namespace drvhost {

constexpr double kKmh2ms = 0.2777777777777778;
constexpr double kRpm2Rad = 0.104719755;
constexpr double kRad2Rpm = 9.549296586;
constexpr double kDeg2Rad = 0.017453292;
constexpr double kRad2Deg = 57.29577951;
constexpr int kParamVersion = 5;
constexpr int kLearnPhaseVersion = 2;
constexpr int kMaxLibGears = KVTDRV_NGEARS; // per-gear rows the library's record holds

bool isMCycle();
// The library's inputs of one cycle, steps 2 to 11 of the exchange, into a driver handle (the full
// driver or a lite one); phase: the multi-step phase of this cycle.
void exchangeIn(tKVTDrvDr *drv, const struct tDManeuver *man, int phase, bool firstCycle);
// The maneuver's steering and the vehicle's steering wheel into a handle (step 10), time and
// motion of the vehicle (step 11).
void steerIn(tKVTDrvDr *drv);
void motionIn(tKVTDrvDr *drv);
// Slips, slip angles and wheel loads per corner (a driven twin axle as the mean of its wheels).
void wheelsIn(tKVTDrvDr *drv);
// The library's longitudinal outputs into the record (gas through the transfer characteristic).
void longOutputs(const tKVTDrvDr *drv, const struct tDManeuver *man);
// The library's steering outputs into the record.
void steerOutputs(const tKVTDrvDr *drv);
// The "sdr" message to the front ends: kind 1 a knowledge block collected, 2 the results file written.
void sendSdr(int kind, int count);
// Its 20 bytes: "sdr" padded with zeros to 8 bytes, the kind, 7 zeros, the count big-endian.
void sdrMessage(unsigned char msg[20], int kind, int count);
// Joins the project, output and the given parts below it; false when the last part would leave
// that directory (absolute, or with a ".." segment).
bool pathBelow(std::string &out, const char *what, const char *key, const char *name);

} // namespace drvhost
