// ShiftCtrl.cpp — the gear decision of the stepped automatic transmission control units: reading
// the shift characteristics and choosing the target gear each step, automatically from speed
// thresholds or manually from the powertrain control's gear request.
#include "ShiftCtrl.h"

#include "PTPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using pt::kRpm2RadS;

// The parameter tables are released with free, so a unique_ptr holding one needs this deleter
// instead of its default delete.
struct Freed {
    void operator()(void *p) const { std::free(p); }
};

// An exact comparison is right here, since the marker is assigned and never computed; integer gear
// numbers convert to double without loss.
bool notSet(double v)
{
    return v == PT_NOTSET;
}

// A negative index means the main gearbox, otherwise that motor's gearbox. The index is not
// checked here; ShiftCtrl_GetParam limits it to -1 to 7 beforehand.
const tPTTransmCU_GBCfg &gearBoxCfg(const tPTTransmCU_CfgIF *cfg, int gbIndex)
{
    return gbIndex < 0 ? cfg->GearBox : cfg->GearBoxM[gbIndex];
}

// Reads one down-shift and one up-shift speed per gear in rpm and stores them in rad/s, the same
// values for forward and reverse. The table lies column by column: gear, down, up.
bool readLinear(tInfos *inf, tShiftCtrl &sc, const std::string &key, const char *unitName)
{
    int rows = 0;
    std::unique_ptr<double, Freed> t(iGetTableOpt2(inf, key.c_str(), nullptr, 3, &rows));
    if (t == nullptr || rows < 1) {
        LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear", unitName);
        return false;
    }
    // Row k is gear k whatever its gear column says, and the speeds are taken as given: where a
    // down-shift speed lies above its up-shift speed and both hold, the down-shift wins. Both are
    // told once, since they are seldom meant.
    const double *gear = t.get(), *down = t.get() + rows, *up = t.get() + 2 * rows;
    // Rows beyond the highest supported gear are ignored.
    const int used = std::min(rows, PT_MAX_GEARS);
    for (int r = 0; r < used; r++)
        if (gear[r] != r + 1) {
            LogWarnF(EC_Init, "%s: '%s': row %d names gear %g; the rows are taken as the gears 1, 2, 3, ... in order",
                     unitName, key.c_str(), r + 1, gear[r]);
            break;
        }
    for (int r = 0; r < used; r++)
        if (down[r] > up[r]) {
            LogWarnF(EC_Init,
                     "%s: '%s': gear %d shifts down at %g rpm, above its up-shift speed of %g rpm: where both hold it "
                     "shifts down",
                     unitName, key.c_str(), r + 1, down[r], up[r]);
            break;
        }
    for (int g = 1; g <= PT_MAX_GEARS; g++) {
        // Gears past the table take its last row: with three rows, gear 5 gives r = min(5, 3) - 1
        // = 2, the third row.
        const int r = std::min(g, std::min(rows, PT_MAX_GEARS)) - 1;
        sc.DownSpeed[g] = sc.DownSpeedB[g] = down[r] * kRpm2RadS;
        sc.UpSpeed[g] = sc.UpSpeedB[g] = up[r] * kRpm2RadS;
    }
    return true;
}

} // namespace

namespace pt {

// Returns the engine speed range for manual shifting in rad/s. Both keys are looked up in turn, so
// the unit's own one, read last, wins over the general one.
void readManualRange(tInfos *inf, const std::string &prefix, const std::string &K, const char *unitName,
                     double &rotvMin, double &rotvMax)
{
    double range[2] = {800, 7000};
    for (const std::string &key : {prefix + "ManShift.SpeedRange", K + "Man.SpeedRange"}) {
        std::unique_ptr<double, Freed> v(iGetFixedTableOpt2(inf, key.c_str(), nullptr, 2, 1));
        if (v != nullptr) {
            range[0] = v.get()[0];
            range[1] = v.get()[1];
        }
    }
    // Written as a negated less-than, the test refuses equal limits and also NaN, which compares
    // false. The error is logged, yet usable default limits are still returned.
    if (range[0] < 0 || !(range[0] < range[1])) {
        LogErrF(EC_Init, "%s: Wrong SpeedLimits for manual shifting(rotv_Min=%5.1frpm, rotv_Max=%5.1frpm)", unitName,
                range[0], range[1]);
        range[0] = 800;
        range[1] = 7000;
    }
    rotvMin = range[0] * kRpm2RadS;
    rotvMax = range[1] * kRpm2RadS;
}

} // namespace pt

namespace {

// Gives the shift speeds of the current gear, taking the reverse set for negative gears. Neutral,
// a gear out of range, a missing map and an unknown kind give 0 for both or for the one concerned.
void thresholds(const tShiftCtrl &sc, int cur, double load, double &up, double &down)
{
    up = down = 0;
    if (cur == 0 || std::abs(cur) > PT_MAX_GEARS)
        return;
    const int g = std::abs(cur);
    if (sc.Kind == ShiftCtrl_Kind_Linear) {
        up = cur > 0 ? sc.UpSpeed[g] : sc.UpSpeedB[g];
        down = cur > 0 ? sc.DownSpeed[g] : sc.DownSpeedB[g];
    } else if (sc.Kind == ShiftCtrl_Kind_Linear2D) {
        const tLinMap *u = cur > 0 ? sc.UpMap[g] : sc.UpMapB[g];
        const tLinMap *d = cur > 0 ? sc.DownMap[g] : sc.DownMapB[g];
        up = u != nullptr ? LMEval(u, load) : 0;
        down = d != nullptr ? LMEval(d, load) : 0;
    }
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

} // namespace

namespace pt {

// Turns a table of gear, gas, B speed and A speed into one map per gear, serving both shift and
// clutch lock-up speeds. Rows must be grouped by gear, starting at 1 without gaps. On failure the
// maps built so far stay in the caller's arrays and remain the caller's to free.
bool readGearBlocks(tInfos *inf, const std::string &key, const char *unitName, const char *tag, const char *nameA,
                    const char *nameB, tLinMap **A, tLinMap **AB, tLinMap **B, tLinMap **BB, int fillF, int fillB)
{
    int rows = 0;
    std::unique_ptr<double, Freed> t(iGetTableOpt2(inf, key.c_str(), nullptr, 4, &rows));
    if (t == nullptr || rows < 1) {
        if (strcmp(tag, "GearBox-Control") == 0)
            LogErrF(EC_Init, "%s: Wrong parametrization of GearBox-Control shift limits for Linear2D", unitName);
        else
            LogErrF(EC_Init, "%s: Wrong parametrization of Clutch-LockUp speed limits", unitName);
        return false;
    }
    // The columns lie one after the other, and the B speed (down-shift, unlock) comes before the A
    // speed (up-shift, lock).
    const double *gear = t.get(), *gas = gear + rows, *colB = gear + 2 * rows, *colA = gear + 3 * rows;
    // The speeds are taken as given; a down-shift (unlock) speed above the up-shift (lock) speed is
    // told once, since the gear (the clutch) may then switch to and fro.
    for (int r = 0; r < rows; r++)
        if (colB[r] > colA[r]) {
            LogWarnF(EC_Init, "%s: %s gear %g: the %s speed %g rpm is above the %s speed %g rpm at gas %g ('%s')",
                     unitName, tag, gear[r], nameB, colB[r], nameA, colA[r], gas[r], key.c_str());
            break;
        }
    int row = 0, last = 0;
    for (int g = 1; row < rows && g <= PT_MAX_GEARS; g++) {
        // Rows for gears 1, 1, 3, 3 fail here at g = 2, because row 2 already names gear 3.
        if (gear[row] != g) {
            LogErrF(EC_Init, "%s: %s: missing values for %d. gear", unitName, tag, g);
            return false;
        }
        int end = row;
        while (end < rows && gear[end] == g)
            end++;
        const int n = end - row;
        if (n < 2) {
            LogErrF(EC_Init, "%s: %s gear %d: two gas values must exist as minimum", unitName, tag, g);
            return false;
        }
        // Ensures that each map spans the full gas range from 0 to 1.
        if (gas[row] != 0 || gas[end - 1] != 1) {
            LogErrF(EC_Init, "%s: %s gear %d: gas values must begin with 0 and end with 1", unitName, tag, g);
            return false;
        }
        std::vector<float> x(n), a(n), b(n);
        for (int k = 0; k < n; k++) {
            x[k] = (float)gas[row + k];
            a[k] = (float)(colA[row + k] * kRpm2RadS);
            b[k] = (float)(colB[row + k] * kRpm2RadS);
        }
        // Forward and reverse get separate maps from the same points, because ShiftCtrl_Free
        // deletes each slot on its own; a shared map would be deleted twice.
        A[g] = LMInit(x.data(), a.data(), n, 0);
        AB[g] = LMInit(x.data(), a.data(), n, 0);
        if (A[g] == nullptr || AB[g] == nullptr) {
            LogErrF(EC_Init, "%s: %s: Can't initialize %s characteristic for %d. gear", unitName, tag, nameA, g);
            return false;
        }
        B[g] = LMInit(x.data(), b.data(), n, 0);
        BB[g] = LMInit(x.data(), b.data(), n, 0);
        if (B[g] == nullptr || BB[g] == nullptr) {
            LogErrF(EC_Init, "%s: %s: Can't initialize %s characteristic for %d. gear", unitName, tag, nameB, g);
            return false;
        }
        last = g;
        row = end;
    }
    // The loop above can also end by running out of gears, which leaves rows unread.
    if (row < rows) { // a gear beyond the tables
        LogErrF(EC_Init, "%s: %s: missing values for %d. gear", unitName, tag, PT_MAX_GEARS + 1);
        return false;
    }
    // Gears the table lacks get copies of the last block: with blocks for 3 gears and fillF = 6,
    // gears 4, 5 and 6 shift like gear 3. At least one block exists here, so last is 1 or more.
    for (int g = last + 1; g <= std::min(fillF, PT_MAX_GEARS); g++) {
        A[g] = LMCopy(A[last]);
        B[g] = LMCopy(B[last]);
    }
    for (int g = last + 1; g <= std::min(fillB, PT_MAX_GEARS); g++) {
        AB[g] = LMCopy(AB[last]);
        BB[g] = LMCopy(BB[last]);
    }
    return true;
}

} // namespace pt

extern "C" {

// Returns 0, or -1 when the shift characteristics can't be read. The gear counts come from cfg, so
// the gearbox configuration must be filled before this call.
int ShiftCtrl_GetParam(tInfos *inf, tShiftCtrl *sc, const char *prefix, const char *unitName, int gbIndex,
                       const tPTTransmCU_CfgIF *cfg)
{
    gbIndex = std::clamp(gbIndex, -1, 7);
    const std::string pre = prefix != nullptr ? prefix : "";
    char K[64];
    // With an empty prefix the keys begin with ShiftCtrl. for the main gearbox, ShiftCtrlM. for
    // motor 0 and ShiftCtrlM2. for motor 2.
    if (gbIndex < 0)
        snprintf(K, sizeof K, "%sShiftCtrl.", pre.c_str());
    else if (gbIndex == 0)
        snprintf(K, sizeof K, "%sShiftCtrlM.", pre.c_str());
    else
        snprintf(K, sizeof K, "%sShiftCtrlM%d.", pre.c_str(), gbIndex);
    const std::string k = K;
    sc->GBIndex = gbIndex;
    const tPTTransmCU_GBCfg &gb = gearBoxCfg(cfg, gbIndex);
    sc->nFGears = std::clamp(gb.nFGears, 0, PT_MAX_GEARS);
    sc->nBGears = std::clamp(gb.nBGears, 0, PT_MAX_GEARS);
    // A single forward gear leaves nothing to decide, so no shift parameters are read and the
    // remaining fields stay as they were.
    if (sc->nFGears == 1 && sc->nBGears == 0) {
        sc->Mode = 2;
        return 0;
    }
    // Mode 1 is a gearbox with several forward gears and no reverse gear, mode 0 any other: 6
    // forward and 0 reverse give 1, 6 and 1 give 0.
    sc->Mode = sc->nFGears >= 2 && sc->nBGears == 0 ? 1 : 0;

    const char *kind = iGetStrOpt(inf, (k + "Kind").c_str(), "Linear");
    sc->Kind = strcmp(kind, "Linear") == 0     ? ShiftCtrl_Kind_Linear
               : strcmp(kind, "Linear2D") == 0 ? ShiftCtrl_Kind_Linear2D
                                               : ShiftCtrl_Kind_Other;
    const char *ref = iGetStrOpt(inf, (k + "RotvRef").c_str(), "GearBox_In");
    sc->RotvRef = strcmp(ref, "Engine") == 0        ? ShiftCtrl_Ref_Engine
                  : strcmp(ref, "GearBox_Out") == 0 ? ShiftCtrl_Ref_GearBoxOut
                                                    : ShiftCtrl_Ref_GearBoxIn;
    sc->ShiftDelay = iGetDblOpt(inf, (k + "ShiftDelay").c_str(), 0.5);
    // The Delay key overrides ShiftDelay, whose value, or 0.5, serves as its default.
    sc->ShiftDelay = iGetDblOpt(inf, (k + "Delay").c_str(), sc->ShiftDelay);

    if (sc->Kind == ShiftCtrl_Kind_Linear && !readLinear(inf, *sc, k + "nShift", unitName))
        return -1;
    if (sc->Kind == ShiftCtrl_Kind_Linear2D &&
        !pt::readGearBlocks(inf, k + "nShift", unitName, "GearBox-Control", "shift-up", "shift-down", sc->UpMap,
                            sc->UpMapB, sc->DownMap, sc->DownMapB, sc->nFGears, sc->nBGears))
        return -1;
    pt::readManualRange(inf, pre, k, unitName, sc->rotv_min, sc->rotv_max);
    return 0;
}

// Sets sc->GearNoTrg from the gear request waiting in the output block, or from the speed
// thresholds if there is none. Where no rule applies the former target stands. PassedTime is only
// read here, so the caller has to advance and reset it.
void ShiftCtrl_Calc(tShiftCtrl *sc, tPTTransmCU_IF *tcu, int gearboxClutchSpeeds)
{
    if (sc->Mode == 2) {
        sc->GearNoTrg = 1;
        return;
    }
    const bool main = sc->GBIndex < 0;
    tPTTransmCU_GBIn &in = main ? tcu->GearBoxIn : tcu->GearBoxM_In[sc->GBIndex];
    tPTTransmCU_GBOut &out = main ? tcu->GearBoxOut : tcu->GearBoxM_Out[sc->GBIndex];
    const int cur = in.GearNo;
    int r = out.GearNoTrg;
    // Without reverse gears the sign of a request has no meaning: -2 becomes 2 and is written
    // back, so later readers see the same gear.
    if (sc->Mode == 1 && !notSet(r)) {
        r = std::abs(r);
        out.GearNoTrg = r;
    }
    double e, n;
    // The main gearbox normally takes its speeds from the separate clutch; motor gearboxes always
    // use their own clutch's. Here e is the input side and n the output side.
    if (gearboxClutchSpeeds == 0 && main) {
        e = std::fabs(tcu->ClutchIn.rotv_in);
        n = tcu->ClutchIn.rotv_out;
    } else {
        e = std::fabs(in.Clutch.rotv_in);
        n = in.Clutch.rotv_out;
    }
    const bool delayed = sc->PassedTime >= sc->ShiftDelay;
    const int sel = tcu->SelectorCtrl;

    // Automatic shifting needs both: a selector outside its manual position and no pending
    // request.
    if (sel != 2 && notSet(r)) {
        const double v = sc->RotvRef == ShiftCtrl_Ref_Engine      ? e
                         : sc->RotvRef == ShiftCtrl_Ref_GearBoxIn ? std::fabs(n)
                                                                  : std::fabs(in.rotv_out);
        double up, down;
        thresholds(*sc, cur, tcu->Load, up, down);
        // Without reverse gears, reverse travel also uses the forward gears and their thresholds.
        if (sel == 1 || (sel == -1 && sc->Mode == 1)) {
            if (cur <= 0) {
                // Engaged while rolling, first gear would race the engine (and shift up through
                // every gear after it); standing, the gear that fits is first.
                sc->GearNoTrg = ShiftCtrl_FitGear(sc, tcu);
                return;
            }
            // Shifts go one gear at a time: in gear 2 with an up-shift speed of 300 rad/s, 320
            // rad/s gives target 3 once the delay has passed.
            if (cur < sc->nFGears && v >= up && delayed)
                sc->GearNoTrg = cur + 1;
            if (cur != 1 && v <= down && delayed)
                sc->GearNoTrg = cur - 1; // a down-shift wins
        } else if (sel == -1) {
            // Coming from neutral or a forward gear, the first reverse gear is chosen at once,
            // without waiting for the delay.
            if (cur >= 0) {
                sc->GearNoTrg = -1;
                return;
            }
            // Reverse gears count downwards, so shifting up goes from -1 to -2 and shifting down
            // from -2 to -1; the check for -1 keeps a down-shift from ending in neutral.
            if (-cur < sc->nBGears && v >= up && delayed)
                sc->GearNoTrg = cur - 1;
            if (cur != -1 && v <= down && delayed)
                sc->GearNoTrg = cur + 1;
        } else if (sel == -9) {
            // The park position: neutral with the park brake requested. The request is only set
            // here, never withdrawn.
            sc->GearNoTrg = 0;
            out.set_ParkBrake = 1;
        } else {
            // Any remaining selector value is taken as the gear number itself, so 0 gives neutral.
            sc->GearNoTrg = sel;
        }
        return;
    }

    // Manual shifting. Without a request (the selector alone in its manual position) the gear
    // stays: the rules below would read the missing request as one for reverse.
    if (notSet(r)) {
        sc->GearNoTrg = cur;
        return;
    }
    // From neutral or against the current direction, only the first gear of the requested
    // direction is engaged: a request for 3 in neutral gives 1, and later calls climb from there.
    if (cur == 0 || (cur < 0 && r >= 1) || (cur > 0 && r < 0)) {
        sc->GearNoTrg = sign(r);
        return;
    }
    int target = sc->GearNoTrg;
    // Until the delay has passed the previous target is kept; after that the request is limited to
    // existing gears, so 8 becomes 6 in a six-speed gearbox.
    if (delayed)
        target = std::clamp(r, -sc->nBGears, sc->nFGears);
    // In gear 2 a request for 5 gives 3. The clamps keep this intermediate step in the current
    // direction of travel.
    if (std::abs(target - cur) > 1) { // one gear per shift
        target = target > cur ? cur + 1 : cur - 1;
        if (cur > 0)
            target = std::clamp(target, std::min(1, sc->nFGears), sc->nFGears);
        else
            target = std::clamp(target, -sc->nBGears, std::max(-1, -sc->nBGears));
    }
    // The engine speed limits override the driver's request: in gear 3 at or above the maximum, a
    // target of 3 or lower becomes 4, but never more than the top gear. A target already above the
    // current gear is left alone.
    if (e >= sc->rotv_max && delayed) {
        if (cur > 0 && target <= cur)
            target = std::min(cur + 1, sc->nFGears);
        else if (cur < 0 && target >= cur)
            target = std::max(cur - 1, -sc->nBGears);
    } else if (e <= sc->rotv_min && delayed) {
        // At or below the minimum speed, holding or shifting up from gear 3 becomes a shift to 2,
        // while first gear stays engaged.
        if (cur > 0 && target >= cur)
            target = cur == 1 ? 1 : std::min(cur - 1, sc->nFGears);
        else if (cur < 0 && target <= cur)
            target = cur == -1 ? -1 : std::max(cur + 1, -sc->nBGears);
    }
    sc->GearNoTrg = target;
}

// Chooses the target gear at the start from the given gear g0, where -9 means park and gives
// neutral. The single-gear mode answers 1 even then, and without reverse gears -2 is taken as 2.
int ShiftCtrl_StartTarget(tShiftCtrl *sc, int g0)
{
    if (sc->Mode == 2)
        sc->GearNoTrg = 1;
    else if (g0 == -9)
        sc->GearNoTrg = 0;
    else if (sc->Mode == 1)
        sc->GearNoTrg = std::min(std::abs(g0), sc->nFGears);
    else if (sc->Mode == 0)
        sc->GearNoTrg = std::clamp(g0, -sc->nBGears, sc->nFGears);
    return sc->GearNoTrg;
}

// Finds the lowest forward gear that would not shift up at once at the present output speed. With
// 100 rad/s, up-shift speeds of 300 and ratios 4 and 2.5, first gear would turn at 400 and is
// skipped; second, at 250, fits. It answers 1 where there is no choice or no basis for one.
int ShiftCtrl_FitGear(const tShiftCtrl *sc, const tPTTransmCU_IF *tcu)
{
    const int n = sc->nFGears;
    if (sc->Mode == 2 || n <= 1 || sc->Kind == ShiftCtrl_Kind_Other || tcu->CfgIF == nullptr)
        return 1;
    const bool main = sc->GBIndex < 0;
    const double out = std::fabs(main ? tcu->GearBoxIn.rotv_out : tcu->GearBoxM_In[sc->GBIndex].rotv_out);
    const double *ratio = gearBoxCfg(tcu->CfgIF, sc->GBIndex).iForwardGears;
    for (int g = 1; g < n; g++) {
        double up, down;
        thresholds(*sc, g, tcu->Load, up, down);
        // The speed each gear would give is computed from its ratio, because the measured input
        // speed belongs to the gear engaged now. An engine speed reference is treated as if the
        // clutch were closed.
        const double v = sc->RotvRef == ShiftCtrl_Ref_GearBoxOut ? out : out * std::fabs(ratio[g]);
        if (v < up)
            return g;
    }
    // The top gear needs no check, as there is nothing to shift up to.
    return n;
}

// Deletes the maps of all four sets and clears the slots, so that no later lookup meets a freed
// map. The slots must hold null or an owned map beforehand.
void ShiftCtrl_Free(tShiftCtrl *sc)
{
    for (tLinMap **maps : {sc->UpMap, sc->DownMap, sc->UpMapB, sc->DownMapB}) {
        for (int g = 0; g <= PT_MAX_GEARS; g++) {
            LMDelete(maps[g]);
            maps[g] = nullptr;
        }
    }
}

} // extern "C"
