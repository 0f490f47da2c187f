// DrivManPriv.h — what the maneuver module's files share among themselves: limits of the texts it
// keeps, the reading and stepping of the lateral and longitudinal kinds, command execution, and a
// few small text helpers.
#pragma once

#include "DrivMan.h"

#include <cfloat>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace dman {

constexpr double kNoLimit = DBL_MAX;
constexpr double kDeg = 0.017453292;
constexpr double kKmh = 1.0 / 3.6;
constexpr double kRpm = 0.104719755;

// Sizes of the texts the module keeps; longer ones are refused with a message.
constexpr size_t kMaxCmdLine = 4095;
constexpr size_t kMaxExprLines = 1000;
constexpr size_t kMaxLogText = 262;
constexpr size_t kMaxVhclCmd = 255;
constexpr size_t kMaxQuantName = 200;
constexpr size_t kMaxLabel = 31;
constexpr int kMaxCmds = 100;
constexpr int kMaxManeuvers = 10000;

inline bool startsWith(std::string_view s, std::string_view p)
{
    return s.substr(0, p.size()) == p;
}
// The word followed by a blank, a control character or the end of the text (its terminator).
inline bool startsWithWord(std::string_view s, std::string_view w)
{
    return startsWith(s, w) && (s.size() == w.size() || (unsigned char)s[w.size()] <= ' ');
}
// Words separated by blanks and tabs.
std::vector<std::string> splitWords(std::string_view s);
// A C number conversion of a word; false when the word holds none.
bool toDouble(const std::string &w, double &v);
bool toInt(const std::string &w, int &v);
// Word i as a finite number, the default when there is no word i. A word there that is no such
// number is noted for reportNoNumber and gives the default.
double wordDbl(const std::vector<std::string> &w, size_t i, double def);
int wordInt(const std::vector<std::string> &w, size_t i, int def);
// Logs the word noted since the last report as no number of that key; true when there was one.
bool reportNoNumber(tInfos *inf, int manNo, const std::string &key);

// A double as an int, clamped to the int range (0 for NaN).
inline int clampToInt(double v)
{
    if (!(v == v))
        return 0;
    return v >= 2147483647.0 ? 2147483647 : v <= -2147483648.0 ? (-2147483647 - 1) : (int)v;
}

// The decimal number at the start of a text, clamped to the int range (0 when there is none).
inline int intOf(const char *text)
{
    return clampToInt((double)strtol(text, nullptr, 10));
}

// Engine speeds of the automatic shifting per gear 1 .. 42 {upshift, downshift}, rad/s, from the
// table "Driver.DecShift.nEngine.Limits" (rpm: downshift, upshift; rows beyond it repeat its last
// row); without it 1500 rpm down and the given speed up. Gear 0 gets zeros.
void shiftLimits(tInfos *inf, double upDefault, double table[43][2]);

bool isMotorcycle();
int gearBoxKind(); // the vehicle's GBKind
inline tDManeuver *running()
{
    return drivMan.nMan > 0 ? &drivMan.Man[drivMan.iMan] : nullptr;
}

// The kinds of one maneuver: reading (0, or -1 after a logged error; "unknown" is the caller's
// message) and stepping.
int latDynRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text, bool &known);
int longDynRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text, bool &known);
void latStart(tDManeuver *m);
void latStep(tDManeuver *m, double dt, bool operatorClear, bool inDrive);
// PreEnd of the reduced drivers: true when the measured value stayed within the band around the
// target for the keep time (the maneuver then ends: TimeLimit = ManTime - dt).
bool preEndStep(tDManeuver *m, tDManPreEnd &p, double measured, double target, double dt);
// The course controller: reading (1 built, 0 off route, -1 after a logged error), start, freeing.
int cctrlRead(tDManeuver *m, const std::vector<std::string> &words);
void cctrlStart(tDManeuver *m, double current);
void cctrlDelete(tDManeuver *m);
void longStart(tDManeuver *m);
void longStep(tDManeuver *m, double dt, bool operatorClear, bool inDrive);
void velCtrlRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text);
void velCtrlStep(tDManeuver *m, double dt);
// The forward gear the speed controller takes at the speed w (m/s) on a manual gearbox: gear 1
// below the start-off speed, else the highest gear whose engine speed lies between its downshift
// and upshift speeds.
int velCtrlRollingGear(const tDManVelCtrl &v, double w);
void summaryLog(const tDManeuver *m, int k);

// The kinds the driver model drives: start, steps and the passive flags (no-ops without it).
void driverStart(tDManeuver *m, double dt);
void driverLatStep(tDManeuver *m, double dt);
void driverLongStep(tDManeuver *m, double dt);
void driverPassiveFlags(bool operatorClear, bool inDrive);
// Replayed steering (replay mode, whether a steering channel is replayed now): the driver model's
// steering passive while the replay steers, given back when the replay is disabled.
void driverReplayedSteering(int mode, bool steers);
void driverReset();

// The user driver's exchange with the driver model's outputs and its step; 0, or -2 when its
// step failed.
int userDriverStep(const tDManeuver &m, double dt);

void cmdsExecute(tDManeuver *m);
void cmdsFree(tDManeuver *m);
void cmdLogWrite(const char *stored); // a stored log command ("L", "W" or "E" and the text)

// The route: laps, the road markers and the stops (set up at test-run start: 0, or -1 after a
// logged error; freed at its end), their step each cycle on a route (before the maneuver runs),
// and whether the vehicle has left an open route (ending the list).
int routeNew();
void markersDelete();
double routeFront(double sRoad);
void routeStep();
bool routeEnded();

// Replayed inputs: the replay modes and start maneuvers of the list (at its reading; 0 or -1),
// and the replayed channels taking over the driver's outputs each cycle in Simulate.
int replayNew();
// On a manual gearbox: a replayed gear without the clutch lets the driver model shift in every
// maneuver it drives; a replayed speed that nobody shifts for is warned of.
void replayShifting();
void replayApply(double dt, double prevAng, double prevAngVel);

// The label's maneuver number, or -1.
int labelFind(const char *name);

} // namespace dman
