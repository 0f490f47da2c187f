// GearShift.cpp — the gear-shift module of the stepped gearboxes: ratio tables, the requested gear
// within the box's gears, and the linear change of the ratio over "nFit" milliseconds.
#include "GearShift.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "ParamGet.h"

#include <algorithm>
#include <climits>
#include <new>

namespace {

double ratio(const tGearShift &gs, int gear)
{
    return gear >= 0 ? gs.iFGear[gear] : gs.iBGear[-gear];
}

// The request within the box's gears; without backward gears a backward request takes the
// forward gear of the same number.
int requested(const tGearShift &gs, int target)
{
    if (gs.mode == GearShift_Mode_Both)
        return std::clamp(target, -gs.nBGears, gs.nFGears);
    if (target < 0)
        return target < -gs.nFGears ? gs.nFGears : -target;
    return std::min(target, gs.nFGears);
}

} // namespace

namespace pt {

bool gearTable(KindParams &p, const char *name, bool required, double *dst, int &n, const char *who)
{
    n = 0;
    std::string key = p.key(name);
    Table<double> t;
    if (required) {
        t.values.reset(iGetTable2(p.inf, key.c_str(), 1, &t.rows));
        if (!t) {
            p.failedRead();
            return false;
        }
    } else {
        t = p.tableOpt(name, 1);
        if (!t)
            return iEntryHasValue(p.inf, key.c_str()) == 0; // absent, or malformed and reported
    }
    if (t.rows < 1) {
        p.error("%s: No values in table '%s'", who, key.c_str());
        return false;
    }
    if (t.rows > PT_MAX_GEARS) {
        p.error("%s: Too many gears in table '%s' (%d, at most %d)", who, key.c_str(), t.rows, PT_MAX_GEARS);
        return false;
    }
    n = t.rows;
    for (int k = 0; k < n; k++)
        dst[k + 1] = t.values.get()[k];
    return true;
}

bool ratioTable(KindParams &p, const char *name, bool required, double *dst, int &n, const char *who)
{
    if (!gearTable(p, name, required, dst, n, who))
        return false;
    // The ratios are taken as given; in a gear of ratio 0 the input turns freely, as in neutral.
    for (int k = 1; k <= n; k++)
        if (dst[k] == 0)
            LogWarnF(EC_Init, "%s: gear %d of table '%s' has the ratio 0: in that gear the input turns freely", who, k,
                     p.key(name).c_str());
    return true;
}

} // namespace pt

extern "C" {

tGearShift *GearShift_New(tInfos *inf, const char *prefix, const char *name)
{
    auto *gs = new (std::nothrow) tGearShift{};
    if (gs == nullptr)
        return nullptr;
    pt::KindParams p(inf, prefix != nullptr ? prefix : "");
    pt::ratioTable(p, "iForwardGears", true, gs->iFGear, gs->nFGears, name);
    pt::ratioTable(p, "iBackwardGears", false, gs->iBGear, gs->nBGears, name);
    long nFit = p.longOpt("nFit", 50);
    gs->nFit = nFit <= 0 ? 50 : (int)std::min(nFit, (long)INT_MAX);
    if (gs->nBGears == 0 && gs->nFGears == 1)
        gs->mode = GearShift_Mode_Single;
    else if (gs->nBGears == 0 && gs->nFGears >= 2)
        gs->mode = GearShift_Mode_Forward;
    else
        gs->mode = GearShift_Mode_Both;
    if (!p.ok()) {
        delete gs;
        return nullptr;
    }
    return gs;
}

void GearShift_StartCond(tGearShift *gs, int parkToNeutral, int gearNo)
{
    if (gs->mode == GearShift_Mode_Single)
        gs->GearNo = 1;
    else if (parkToNeutral && gearNo == -9)
        gs->GearNo = 0;
    else
        gs->GearNo = requested(*gs, gearNo);
    gs->iGear = gs->i = ratio(*gs, gs->GearNo);
}

int GearShift_Calc(tGearShift *gs, tPTGearBox_IF *IF, double dt)
{
    const double iExt = PowerTrain.i_Ext;
    if (gs->mode == GearShift_Mode_Single) {
        gs->GearNo = 1;
        gs->iGear = gs->i = gs->iFGear[1];
        IF->GearNo = 1;
        IF->i = gs->iFGear[1] + iExt;
        return 0;
    }
    const int r = requested(*gs, IF->GearNoTrg);
    if (r == gs->GearNo && gs->SwitchNGears == 0) {
        IF->GearNo = gs->GearNo;
        IF->i = gs->i + iExt;
        return 0;
    }
    if (r != gs->GearNo) {
        // A new shift starts from the ratio in force, also in the middle of an unfinished one.
        gs->iGear = ratio(*gs, r);
        gs->SwitchNGears = r - gs->GearNo;
        gs->GearNo = r;
        gs->didt = (gs->iGear - gs->i) / gs->nFit * 1000;
    }
    // Into neutral, or between two gears of the same ratio, the shift is done at once.
    if (gs->iGear != 0 && gs->i != gs->iGear) {
        gs->i += dt * gs->didt;
        const bool passed = gs->SwitchNGears > 0 ? gs->i < gs->iGear : gs->i > gs->iGear;
        if (!passed) {
            IF->i = gs->i + iExt;
            return 0;
        }
    }
    gs->i = gs->iGear;
    gs->SwitchNGears = 0;
    IF->GearNo = gs->GearNo;
    IF->i = gs->iGear + iExt;
    return 0;
}

void GearShift_DeclQuants(tGearShift *gs, const char *prefix)
{
    tDDefPrefix *p = DDefaultCreate("%s", prefix != nullptr ? prefix : "");
    DDefMeaning("ratio of the gearbox while it shifts");
    DDefDouble4(p, "i", "", &gs->i, DVA_None);
    DDefMeaning("ratio of the gear being engaged");
    DDefDouble4(p, "iGear", "", &gs->iGear, DVA_None);
    DDefMeaning("rate at which the ratio changes while shifting");
    DDefDouble4(p, "didt", "", &gs->didt, DVA_None);
    DDefMeaning("number of gears the present shift passes");
    DDefInt(p, "SwitchNGears", "", &gs->SwitchNGears, DVA_None);
    DDefaultDelete(p);
}

void GearShift_Delete(tGearShift *gs)
{
    delete gs;
}

} // extern "C"
