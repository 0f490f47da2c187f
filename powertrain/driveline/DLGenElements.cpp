// DLGenElements.cpp — the generic driveline's elements as the vehicle parameters describe them:
// axle and center differentials with their couplings, shafts, axle elements and the hang-on
// element, each read with its defaults and checks, and the quantities of differentials and the
// hang-on element.
#include "DLGenPriv.h"

#include "DataDict.h"
#include "ParamGet.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using dl::kName;

// Fills differentials, shafts, axle elements and hang-on elements from parameters below a prefix,
// and declares their quantities. iGetDiff resets a differential to neutral values and picks the
// axle or center reader by position; DriveAxle_New builds on it and adds the half shafts. Errors
// gather in a KindParams object, so reading mostly goes on after one and the result is decided at
// the end. The readers overwrite their target whole, so a coupling held there must be deleted
// beforehand.
bool isAxleDiff(int pos)
{
    return pos == CplPos_FDiff || pos == CplPos_RDiff || pos == CplPos_RDiff2 || pos == CplPos_FDiff2;
}

bool isCenterDiff(int pos)
{
    return pos == CplPos_CDiff || pos == CplPos_CDiffF || pos == CplPos_CDiffR;
}

void readAxleDiff(pt::KindParams &p, tDLDiff &d, int pos, const std::string &prefix)
{
    std::string iKey = p.key("i");
    // Asked first so that a missing entry and an entry with a bad value give different messages.
    // In both cases d.i keeps the 1 set by iGetDiff.
    if (!iEntryHasValue(p.inf, iKey.c_str())) {
        p.error("%s: No entry '%s'", kName, iKey.c_str());
    } else {
        double i = iGetDblOpt(p.inf, iKey.c_str(), -1);
        if (i > 0)
            d.i = i;
        else
            p.error("%s: Negative or zero differential transmission ratio '%s'", kName, iKey.c_str());
    }
    // Never zero, since d.i is either 1 or a checked positive value; the division for I_in_eff
    // relies on that.
    d.i2 = d.i * d.i;
    p.dbl("I_in", d.I_in);
    d.I_Cage = p.dblOpt("I_Cage", 0);
    // Cage inertia seen from the input shrinks with the square of the ratio: i = 3.5 gives i2 =
    // 12.25, so a cage of 0.0245 adds 0.002 to I_in.
    d.I_in_eff = d.I_Cage / d.i2 + d.I_in;
    double out = 0;
    p.dbl("I_out", out);
    d.I_outA = d.I_outB = out;
    d.Eta = p.dblOpt("Eta", 1);
    if (d.Eta <= 0 || d.Eta > 1) {
        p.error("Differential efficiency has to be between 0...1");
        // Leaves a usable value behind while the recorded error still makes iGetDiff fail.
        d.Eta = 1;
    }
    if (Coupling_New(p.inf, (prefix + ".Cpl").c_str(), &d.Cpl, pos, nullptr) < 0) {
        p.failedRead();
        return;
    }
    d.Cpl_k = p.dblOpt("Cpl.k", d.Cpl_k);
    // CplType is filled in by Coupling_New, so this has to come after it. A lockable coupling
    // starts out sticking.
    d.Stick = d.Cpl.CfgIF.CplType == CplType_Lockable;
    const char *mount = p.strOpt("Cpl.Mounting", "left2right");
    if (mount == nullptr || *mount == '\0' || strcmp(mount, "left2right") == 0)
        d.MountFac = 1;
    else if (strcmp(mount, "in2left") == 0 || strcmp(mount, "in2right") == 0)
        d.MountFac = 0.5;
    else
        p.error("%s: Unknown coupling mount '%s' for %s", kName, mount, p.key("Cpl.Mounting").c_str());
}

// Reads a center differential; false where the reading stops.
bool readCenterDiff(pt::KindParams &p, tDLDiff &d, int pos, const std::string &prefix)
{
    std::string ratiosKey = p.key("i_in2cent");
    if (pos == CplPos_CDiff) {
        int rows = 0;
        // The center position takes a table of up to four ratios, one per gear; the front and rear
        // center positions take a single ratio with default 1.
        if (iGetTable(p.inf, ratiosKey.c_str(), d.iGear, 4, 1, &rows) < 0) {
            p.failedRead(); // missing, empty or too long: the getter reported it
            // With no gears the ratio check below has nothing to visit, and reading goes on to
            // find further errors.
            d.nGears = 0;
        } else {
            d.nGears = rows;
        }
    } else {
        d.nGears = 1;
        d.iGear[0] = p.dblOpt("i_in2cent", 1);
    }
    for (int g = 0; g < d.nGears; g++) {
        // Written as a negated comparison so that a NaN is refused as well; the checks of
        // efficiency and torque ratio below do the same.
        if (!(d.iGear[g] > 0)) {
            p.error("%s Center Differential: Transmission ratio has to be positive", kName);
            return false;
        }
    }

    // Efficiencies start at 1, so a missing or short table leaves the remaining gears without
    // loss: two rows for three gears set the first two and keep 1 for the third.
    for (double &eta : d.EtaGear)
        eta = 1;
    std::string etaKey = p.key("Eta");
    double eta[4];
    int rows = 0;
    int rc = iGetTableOpt(p.inf, etaKey.c_str(), eta, 4, 1, &rows);
    // A positive result counts as a failure only if the entry has a value. Without one the
    // optional table is simply absent.
    if (rc < 0 || (rc > 0 && iEntryHasValue(p.inf, etaKey.c_str()))) {
        p.failedRead();
    } else if (rc == 0) {
        for (int g = 0; g < rows; g++) {
            if (!(eta[g] > 0 && eta[g] <= 1)) {
                p.error("%s Center Differential efficiency has to be between 0...1", kName);
                return false;
            }
            d.EtaGear[g] = eta[g];
        }
    }

    if (pos == CplPos_CDiff) {
        if (!p.dbl("TrqRatio_front", d.TrqRatio_front))
            return false;
        if (!(d.TrqRatio_front > 0 && d.TrqRatio_front < 1)) {
            p.error("%s: Center Differential %s out of range 0.0<..<1.0", kName, "TrqRatio_front");
            return false;
        }
    } else {
        // An even split, which also keeps TrqVecAsym off for these positions.
        d.TrqRatio_front = 0.5;
    }
    d.GearNo = (int)p.longOpt("GearNo", 1);
    d.I_in = p.dblOpt("I_in", 0.001);
    d.I_Cage = p.dblOpt("I_Cage", 0);
    d.I_outA = p.dblOpt("I_out_front", 0.001);
    d.I_outB = p.dblOpt("I_out_rear", 0.001);

    // Coupling_New reports the coupling's kind name here. It starts empty, so the comparison with
    // "TrqVec" below is defined in any case.
    char kind[DL_KINDNAME_LEN] = "";
    if (Coupling_New(p.inf, (prefix + ".Cpl").c_str(), &d.Cpl, pos, kind) < 0) {
        p.failedRead();
        return false;
    }
    // Set for a torque vectoring coupling on a differential that does not split its torque evenly;
    // the exact comparison works because 0.5 has an exact binary form.
    d.TrqVecAsym = strcmp(kind, "TrqVec") == 0 && d.TrqRatio_front != 0.5;
    d.Cpl_k = p.dblOpt("Cpl.k", 10);
    d.Stick = d.Cpl.CfgIF.CplType == CplType_Lockable;
    const char *mount = p.strOpt("Cpl.Mounting", "front2rear");
    if (mount != nullptr && strcmp(mount, "front2rear") == 0) {
        d.Mounting = 0;
    } else if (mount != nullptr && strcmp(mount, "in2front") == 0) {
        d.Mounting = 1;
    } else if (mount != nullptr && strcmp(mount, "in2rear") == 0) {
        d.Mounting = 2;
    } else {
        p.error("%s Center Differential: Unknown coupling mounting '%s'", kName, mount != nullptr ? mount : "");
        return false;
    }
    // Runs last, once ratios, efficiencies, gear number and mounting are in place. The early
    // returns above skip it.
    CDiff_UpdateGear(&d);
    return true;
}

} // namespace

extern "C" {

int iGetDiff(tInfos *inf, tDLDiff *diff, int pos, const char *prefix)
{
    tDLDiff &d = *diff;
    // Clears everything, the coupling's instance pointer included. The ones set next keep ratios
    // neutral and divisors away from zero when a reader stops early.
    d = tDLDiff{};
    d.i = d.i2 = 1;
    d.i_cent2front = d.i_cent2rear = d.i_front2rear = 1;
    d.MountFac = 1;
    d.Cpl_k = 10;
    const std::string pre = prefix != nullptr ? prefix : "";
    pt::KindParams p(inf, pre + ".");
    if (isAxleDiff(pos))
        readAxleDiff(p, d, pos, pre);
    else if (isCenterDiff(pos))
        readCenterDiff(p, d, pos, pre);
    else
        p.error("%s: Unknown differential position %d ('%s')", kName, pos, pre.c_str());
    // Only the errors gathered in p decide the result. The return value of readCenterDiff is not
    // looked at, so an early stop there must have been recorded in p.
    return p.ok() ? 0 : -1;
}

// Sets stiffness, damping and inertia alone and reports nothing back. Angle and speed keep what
// they hold, which is why DriveAxle_New clears the axle before calling it.
void Shaft_New(tInfos *inf, tDLShaft *shaft, const char *prefix)
{
    pt::KindParams p(inf, std::string(prefix != nullptr ? prefix : "") + ".");
    shaft->c = p.dblOpt("c", 10000);
    shaft->k = p.dblOpt("k", 10);
    shaft->I = p.dblOpt("I", 0.001);
}

// Without diffOn the differential is not read and stays zeroed, and the result is 0. Half shafts
// are read just for flexShaft; the result reflects the differential alone.
int DriveAxle_New(tInfos *inf, tDLAxle *axle, const char *prefix, int pos, int flexShaft, int diffOn)
{
    *axle = tDLAxle{};
    axle->DiffOn = diffOn;
    int rc = 0;
    if (diffOn)
        rc = iGetDiff(inf, &axle->Diff, pos, prefix);
    if (flexShaft) {
        axle->FlexShaft = 1;
        std::string pre = prefix != nullptr ? prefix : "";
        Shaft_New(inf, &axle->HalfShaftL, (pre + ".HalfShaftL").c_str());
        Shaft_New(inf, &axle->HalfShaftR, (pre + ".HalfShaftR").c_str());
    }
    return rc;
}

int iGetHangOn(tInfos *inf, tDLHangOn *hangOn, int pos, const char *prefix)
{
    tDLHangOn &h = *hangOn;
    h = tDLHangOn{};
    // Neutral ratio that remains in force if the entry is missing or not positive.
    h.i = h.i2 = 1;
    const std::string pre = prefix != nullptr ? prefix : "";
    pt::KindParams p(inf, pre + ".");
    std::string k = p.key("i");
    if (!iEntryHasValue(inf, k.c_str())) {
        p.error("No entry '%s'", k.c_str());
    } else {
        double i = p.dblOpt("i", -1);
        if (i <= 0)
            p.error("%s: Negative or zero hang on transmission ratio", dl::kName);
        else
            h.i = i;
        h.i2 = h.i * h.i;
    }
    p.dbl("I_in", h.I_in);
    p.dbl("I_out", h.I_out);
    if (Coupling_New(inf, (pre + ".Cpl").c_str(), &h.Cpl, pos, nullptr) < 0) {
        // A hang-on element is no use without its coupling, so reading ends here and the opening
        // speed is not read.
        p.error("PowerTrain: No HangOn coupling selected");
        return -1;
    }
    h.Cpl_k = p.dblOpt("Cpl.k", 10);
    h.Stick = h.Cpl.CfgIF.CplType == CplType_Lockable;
    // Given in rpm and kept in rad/s: 1000 rpm become about 104.7. The default is far beyond any
    // real speed, so the coupling then does not open for speed.
    double open = p.dblOpt("rotv_open", 1e38) * pt::kRpm2RadS;
    // A negative limit becomes 0, and the upper bound keeps an infinite entry finite.
    h.rotv_open = open < 0 ? 0 : std::min(open, 1e38);
    return p.ok() ? 0 : -1;
}

// Hands the addresses of the fields to the dictionary, so the differential must stay in place
// while the quantities are in use. Each meaning text belongs to the definition that follows it, so
// the pairs have to stay together.
void Diff_DeclQuants(const char *prefix, tDLDiff *d)
{
    tDDefPrefix *p = DDefaultCreate("%s", prefix);
    DDefMeaning("input speed of the differential");
    DDefDouble4(p, "rotv_in", "rad/s", &d->rotv_in, DVA_None);
    DDefMeaning("torque of the differential's lock or coupling on its output B");
    DDefDouble4(p, "Trq_Cpl2B", "Nm", &d->Trq_Cpl2B, DVA_None);
    DDefMeaning("input torque of the differential");
    DDefDouble4(p, "Trq_Input", "Nm", &d->Trq_Input, DVA_None);
    DDefMeaning("power into the differential");
    DDefDouble4(p, "PwrI", "W", &d->PwrI, DVA_None);
    DDefMeaning("power out of the differential");
    DDefDouble4(p, "PwrO", "W", &d->PwrO, DVA_None);
    // The gear is of interest only where there is a choice, which means the center position with
    // more than one ratio.
    if (d->Cpl.CfgIF.CplPos == CplPos_CDiff && d->nGears > 1) {
        DDefMeaning("gear of the differential's transfer box");
        DDefInt(p, "GearNo", "", &d->GearNo, DVA_VC);
    }
    if (SimCore_AddQuantsSelected("DriveLine-Gen")) {
        DDefMeaning("rotation angle of the differential's input");
        DDefDouble(p, "rot_in", "rad", &d->rot_in, DVA_None);
        DDefMeaning("speed difference of the differential's outputs A and B");
        DDefDouble(p, "drotvAB", "rad/s", &d->drotvAB, DVA_None);
        DDefMeaning("speed difference of the outputs in the previous step");
        DDefDouble(p, "drotvAB_last", "rad/s", &d->drotvAB_last, DVA_None);
        DDefMeaning("1 while the differential's lock sticks");
        // Stick is registered through a signed char pointer, so the field has to remain one byte
        // wide.
        DDefStates(DDefChar(p, "Stick", "", reinterpret_cast<signed char *>(&d->Stick), DVA_None), 2, 0);
    }
    DDefaultDelete(p);
}

void HangOn_DeclQuants(const char *prefix, tDLHangOn *h)
{
    tDDefPrefix *p = DDefaultCreate("%s", prefix);
    DDefMeaning("torque of the hang-on coupling on its output");
    DDefDouble4(p, "Trq_Cpl2B", "Nm", &h->Trq_Cpl2B, DVA_None);
    DDefMeaning("speed difference across the hang-on coupling");
    // The quantity's name differs from the field's: it shows h->drotv.
    DDefDouble4(p, "drotv_Diff2o", "rad/s", &h->drotv, DVA_None);
    DDefMeaning("power into the hang-on coupling");
    DDefDouble4(p, "PwrI", "W", &h->PwrI, DVA_None);
    DDefMeaning("power out of the hang-on coupling");
    DDefDouble4(p, "PwrO", "W", &h->PwrO, DVA_None);
    if (SimCore_AddQuantsSelected("DriveLine-Gen")) {
        DDefMeaning("speed of the hang-on coupling's input");
        DDefDouble(p, "rotv", "rad/s", &h->rotv, DVA_None);
        DDefMeaning("1 while the hang-on coupling sticks");
        DDefStates(DDefChar(p, "Stick", "", reinterpret_cast<signed char *>(&h->Stick), DVA_None), 2, 0);
        DDefMeaning("1 while the hang-on coupling is open");
        DDefStates(DDefChar(p, "open", "", reinterpret_cast<signed char *>(&h->open), DVA_None), 2, 0);
    }
    DDefaultDelete(p);
}

} // extern "C"
