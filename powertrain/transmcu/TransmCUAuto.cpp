// TransmCUAuto.cpp — the transmission control units "Automatic" and "Auto_Conv": the shift control
// of the main gearbox, the torque cut while a shift is pending, and the converter's lock-up clutch
// closed at a fixed rate once the speed passes the lock characteristic and opened at once below the
// unlock characteristic or on a new target gear.
#include "TransmCUAuto.h"

#include "TransmCUPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

// Checks the converter configuration, builds a unit and steps it in a fixed order: lock-up first,
// then converter position, then target gear and torque request. Both kinds share this code; the
// flag conv tells whether the converter sits in the gearbox block or in the main clutch block.
// Lock-up state, shift control and maps live in the unit's record between calls. TCU_Dummy takes
// over the declared quantities when a unit goes, so that their addresses stay valid. The helpers
// in namespace pt also serve the Auto_AMT unit.
tTransmCU_Automatic TCU_Dummy;

namespace {

const char *const kPrefix = "PowerTrain.TCU.";

// The lock and unlock speeds last read from the characteristics, with the gear's maps and the
// accelerator they were read at: the accelerator stays the same through a cycle's sub-steps.
struct LockSpeeds {
    // Borrowed from the unit's arrays, which own and free the maps.
    const tLinMap *lockMap = nullptr, *unlockMap = nullptr;
    double load = 0;
    double lock = 0, unlock = 0;
    bool valid = false;
};

// The unit's record with what only this file keeps for it.
struct AutoUnit : tTransmCU_Automatic {
    LockSpeeds speeds;
};

// The record was created as AutoUnit and has to be deleted as one; tcuFreeAutomatic deletes the
// base type and does not fit here.
void freeUnit(tTransmCU_Automatic *t)
{
    pt::tcuFreeMaps(t);
    delete static_cast<AutoUnit *>(t);
}

void declare(tTransmCU_Automatic *t)
{
    DDefMeaning("lock-up clutch of the torque converter, 0 open .. 1 closed");
    DDefDouble4(nullptr, "PT.TCU.LockUp", "", &t->LockUp, DVA_VC);
    if (SimCore_AddQuantsSelected("TCU-Automatic") || SimCore_AddQuantsSelected("TCU-Auto_Conv") ||
        SimCore_AddQuantsSelected("TCU-Auto_Conv_AMT")) {
        DDefMeaning("time since the lock-up clutch began to change");
        DDefDouble4(nullptr, "PT.TCU.LockUp.PassedTime", "s", &t->LockUpPassedTime, DVA_None);
        DDefMeaning("time since the present shift began");
        DDefDouble4(nullptr, "PT.TCU.ShiftCtrl.PassedTime", "s", &t->ShiftCtrl.PassedTime, DVA_None);
    }
}

void *newUnit(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey, const char *kind, bool conv)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTTransmCU, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    const std::string unit = std::string("PowerTrain.TCU ") + kind;
    // Exactly one converter must be selected, in the gearbox when conv is set, else in the main
    // clutch. The checks run before the allocation, so their returns have nothing to free.
    const bool mainConv = cfg->ClKind == PTClKind_Converter, gbConv = cfg->GearBox.ClKind == PTClKind_Converter;
    if (conv && !gbConv) {
        LogErrF(EC_Init,
                "%s: none converter within the gearbox model. Please select a gearbox model with integrated "
                "converter clutch (Automatic with Converter)",
                unit.c_str());
        return nullptr;
    }
    if (conv && mainConv) {
        LogErrF(EC_Init,
                "%s: two converters are simultaneously selected. Please deselect the converter in the clutch "
                "(Closed) and use only the converter within the gearbox model (Automatic with Converter)",
                unit.c_str());
        return nullptr;
    }
    if (!conv && !mainConv) {
        LogErrF(EC_Init,
                "%s: none converter within the clutch model. Please select a clutch model with converter and the "
                "gearbox model without converter (Automatic)",
                unit.c_str());
        return nullptr;
    }
    if (!conv && gbConv) {
        LogErrF(EC_Init,
                "%s: two converters are simultaneously selected. Please deselect the converter in the gearbox and "
                "use the converter only in the clutch model and the gearbox model without converter (Automatic)",
                unit.c_str());
        return nullptr;
    }
    auto *t = new (std::nothrow) AutoUnit{};
    if (t == nullptr)
        return nullptr;
    auto key = [](const char *name) { return std::string(kPrefix) + name; };
    const long autoWithMan = iGetLongOpt(inf, key("AutoWithMan").c_str(), 1);
    t->AutoWithMan = autoWithMan != 0;
    t->Trq_in_off_active = iGetLongOpt(inf, key("Trq_in_off_active").c_str(), 0) != 0;
    t->LockUpDelay = iGetDblOpt(inf, key("LockUp.Delay").c_str(), 0.5);
    // Only "Linear2D" makes calcUnit run lockUpStep. With any other value, the default included,
    // this code leaves LockUp as it stands, and the declared quantity PT.TCU.LockUp is the way to
    // set it.
    t->LockUpKind = strcmp(iGetStrOpt(inf, key("LockUp.Kind").c_str(), "DVA"), "Linear2D") == 0;
    const char *ref = iGetStrOpt(inf, key("LockUp.RotvRef").c_str(), "GearBox_In");
    t->LockUpRotvRef = strcmp(ref, "Engine") == 0        ? ShiftCtrl_Ref_Engine
                       : strcmp(ref, "GearBox_Out") == 0 ? ShiftCtrl_Ref_GearBoxOut
                                                         : ShiftCtrl_Ref_GearBoxIn;
    // The lock-up closes in nFit ms; less than 1 ms counts as 1.
    const long nFit = iGetLongOpt(inf, key("LockUp.nFit").c_str(), 200);
    if (nFit < 1)
        LogWarnF(EC_Init, "%s: '%s' = %ld is below 1 ms; the lock-up closes in 1 ms", unit.c_str(),
                 key("LockUp.nFit").c_str(), nFit);
    // Change per second: the default 200 ms gives 5, so a step of 1 ms moves LockUp by 0.005. The
    // lower bound also prevents a division by zero.
    t->LockUpRate = 1000.0 / (double)std::max(nFit, 1L);
    bool ok = true;
    // Both directions are filled up to PT_MAX_GEARS because lockUpStep indexes the arrays with any
    // gear in that range. Maps built before a failure are freed by freeUnit below.
    if (t->LockUpKind)
        ok = pt::readGearBlocks(inf, key("LockUp.nLock"), unit.c_str(), "Clutch-LockUp", "lock", "unlock", t->LockMap,
                                t->LockMapB, t->UnlockMap, t->UnlockMapB, PT_MAX_GEARS, PT_MAX_GEARS);
    if (ok)
        ok = ShiftCtrl_GetParam(inf, &t->ShiftCtrl, kPrefix, unit.c_str(), -1, cfg) == 0;
    if (!ok) {
        declare(&TCU_Dummy);
        freeUnit(t);
        return nullptr;
    }
    if (cfg->GearBox.GBKind == PTGBKind_AutoWithManual)
        cfg->AutoWithMan = t->AutoWithMan;
    // The pointer travels as void *, so it must leave as the base type: the entry points cast back
    // to tTransmCU_Automatic first and only then to AutoUnit.
    return static_cast<tTransmCU_Automatic *>(t);
}

// The input side of the converter's block stands for the engine, its output side for the gearbox
// input. The result keeps its sign; lockUpStep takes the magnitude.
double lockUpSpeed(const tTransmCU_Automatic &t, const tPTTransmCU_IF &tcu, bool conv)
{
    switch (t.LockUpRotvRef) {
    case ShiftCtrl_Ref_Engine: return conv ? tcu.GearBoxIn.Clutch.rotv_in : tcu.ClutchIn.rotv_in;
    case ShiftCtrl_Ref_GearBoxOut: return tcu.GearBoxIn.rotv_out;
    default: return conv ? tcu.GearBoxIn.Clutch.rotv_out : tcu.ClutchIn.rotv_out;
    }
}

// The characteristics at the accelerator, read again only when it or the maps changed (compared
// bit for bit, so the values are the look-ups' own).
void lockSpeeds(LockSpeeds &s, const tLinMap *lockMap, const tLinMap *unlockMap, double load)
{
    if (s.valid && s.lockMap == lockMap && s.unlockMap == unlockMap && std::memcmp(&s.load, &load, sizeof load) == 0)
        return;
    // A missing map counts as speed 0: any turning then exceeds the lock speed, and no magnitude
    // falls below the unlock speed.
    s.lock = lockMap != nullptr ? LMEval(lockMap, load) : 0;
    s.unlock = unlockMap != nullptr ? LMEval(unlockMap, load) : 0;
    s.lockMap = lockMap;
    s.unlockMap = unlockMap;
    s.load = load;
    s.valid = true;
}

// The gap between the two speeds is a hysteresis. With lock at 200 and unlock at 150 rad/s, a
// speed of 170 leaves an open clutch open, a closed one closed and a closing one closing.
void lockUpStep(AutoUnit &t, const tPTTransmCU_IF &tcu, bool conv, double dt)
{
    const int g = tcu.GearBoxIn.GearNo;
    // calcUnit calls ShiftCtrl_Calc after this step, so T is the target of the previous call and a
    // new target opens the clutch one call later.
    const int T = t.ShiftCtrl.GearNoTrg;
    // The gear indexes the maps below, so neutral and values beyond the arrays must leave here.
    // Time spent here still counts towards LockUpDelay.
    if (g == 0 || std::abs(g) > PT_MAX_GEARS) {
        t.LockUp = 0;
        t.LockUpPassedTime += dt;
        t.LockUpGear = T;
        return;
    }
    // A turbine turned backwards (the car rolling back against the gear) runs against the engine:
    // locked onto it, the clutch would grab at the sum of both speeds and let go again below the
    // unlock speed, over and over. It counts as standing.
    const double turbine = conv ? tcu.GearBoxIn.Clutch.rotv_out : tcu.ClutchIn.rotv_out;
    const double v = turbine < 0 ? 0 : std::fabs(lockUpSpeed(t, tcu, conv));
    const tLinMap *lockMap = g > 0 ? t.LockMap[g] : t.LockMapB[-g];
    const tLinMap *unlockMap = g > 0 ? t.UnlockMap[g] : t.UnlockMapB[-g];
    lockSpeeds(t.speeds, lockMap, unlockMap, tcu.Load);
    const double lock = t.speeds.lock, unlock = t.speeds.unlock;
    // Clearing the timer starts the wait: with the default delay of 0.5 s the clutch stays open
    // that long even if the speed is above the lock speed.
    if (t.LockUp > 0 && (v < unlock || T != t.LockUpGear)) {
        t.LockUp = 0;
        t.LockUpClosing = 0;
        t.LockUpPassedTime = 0;
    }
    auto close = [&]() {
        t.LockUp += t.LockUpRate * dt;
        if (t.LockUp >= 1) {
            t.LockUp = 1;
            t.LockUpClosing = 0;
        }
        // Held at one step during closing, so the timer counts from the last closing step.
        t.LockUpPassedTime = dt;
    };
    // Once begun, closing goes on without testing the lock speed or the delay again; the opening
    // test above can still end it.
    if (t.LockUpClosing) {
        close();
    } else if (v > lock && t.LockUpPassedTime >= t.LockUpDelay) {
        t.LockUpClosing = 1;
        close();
    } else {
        t.LockUpPassedTime += dt;
    }
    t.LockUpGear = T;
}

int calcUnit(AutoUnit *t, tPTTransmCU_IF *tcu, double dt, bool conv)
{
    // A reference, so reads and writes below reach the block that holds the converter. Here 1 is
    // open and 0 locked, the reverse of LockUp.
    double &converterPos = conv ? tcu->GearBoxOut.Clutch.Pos : tcu->ClutchOut.Pos;
    tPTTransmCU_GBOut &out = tcu->GearBoxOut;
    if (!tcu->Ignition) {
        out.GearNoTrg = 0;
        converterPos = 1;
        out.Trq_DriveSrc_trg = PT_NOTSET;
        out.set_ParkBrake = tcu->SelectorCtrl == -9;
        return 0;
    }
    if (t->LockUpKind)
        lockUpStep(*t, *tcu, conv, dt);
    // A position set from outside wins. The result goes into the same field, which must be
    // PT_NOTSET again before the next call for LockUp to take effect.
    if (converterPos == PT_NOTSET)
        converterPos = 1 - t->LockUp;
    tShiftCtrl &sc = t->ShiftCtrl;
    ShiftCtrl_Calc(&sc, tcu, conv ? 1 : 0);
    // Mode 2 forces gear 1 in the output only; sc.GearNoTrg keeps its value, and lockUpStep goes
    // by that one.
    const int target = sc.Mode == 2 ? 1 : sc.GearNoTrg;
    out.GearNoTrg = target;
    const bool pending = tcu->GearBoxIn.GearNo != target;
    // Held at one step while the engaged gear differs from the target, so it counts up only once
    // they agree.
    sc.PassedTime = pending ? dt : sc.PassedTime + dt;
    out.Trq_DriveSrc_trg = pending && t->Trq_in_off_active ? 0 : PT_NOTSET;
    return 0;
}

} // namespace

namespace pt {

int registerTCUKind(const char *name, tTCUNewFunc newOp, tTCUCalcFunc calcOp, tSlotInstFunc deleteOp,
                    tSlotInstFunc declOp, tPTTransmCU_PreSimSetupFunc preSimOp)
{
    // The casts below drop the signatures, so each function must sit in the slot whose caller
    // casts back to exactly its type.
    tModelDescr d{};
    d.VersionId = 1;
    d.CompatVersionId = 0;
    d.Slot[PTOp_New] = reinterpret_cast<tModelOp>(newOp);
    d.Slot[PTOp_Calc] = reinterpret_cast<tModelOp>(calcOp);
    d.Slot[PTOp_Delete] = reinterpret_cast<tModelOp>(deleteOp);
    d.Slot[PTOp_DeclQuants] = reinterpret_cast<tModelOp>(declOp);
    d.Slot[PTOp_PreSimSetup] = reinterpret_cast<tModelOp>(preSimOp);
    d.Slot[PTOp_Slot9] = reinterpret_cast<tModelOp>(ParamsChanged_IgnoreCheck);
    return Model_RegisterKVT(ModelClass_PTTransmCU, name, &d);
}

// Each entry is deleted by itself, so no two may share a map, the copies for higher gears
// included. The record stays, for the caller to delete as the type it was created with.
void tcuFreeMaps(tTransmCU_Automatic *t)
{
    for (tLinMap **maps : {t->LockMap, t->LockMapB, t->UnlockMap, t->UnlockMapB})
        for (int g = 0; g <= PT_MAX_GEARS; g++)
            LMDelete(maps[g]);
    ShiftCtrl_Free(&t->ShiftCtrl);
    for (auto &m : t->GB_M)
        ShiftCtrl_Free(&m.ShiftCtrl);
}

// Needs the gearbox output speed in place before the call. Returns false with turbine 0, and
// target and speeds untouched, when no rolling start is asked, the start gear is negative or the
// configuration is absent.
bool tcuRollingStart(tShiftCtrl &sc, tPTTransmCU_IF &tcu, int startGear, double &turbine)
{
    turbine = 0;
    if (!rollingStartAsked(tcu) || startGear < 0 || tcu.CfgIF == nullptr)
        return false;
    const int fit = ShiftCtrl_FitGear(&sc, &tcu);
    const tPTTransmCU_GBCfg &gb = sc.GBIndex < 0 ? tcu.CfgIF->GearBox : tcu.CfgIF->GearBoxM[sc.GBIndex];
    tPTTransmCU_GBIn &in = sc.GBIndex < 0 ? tcu.GearBoxIn : tcu.GearBoxM_In[sc.GBIndex];
    tPTTransmCU_GBOut &out = sc.GBIndex < 0 ? tcu.GearBoxOut : tcu.GearBoxM_Out[sc.GBIndex];
    // 100 rad/s at the output and a ratio of 1.5 give 150 rad/s at the input.
    turbine = std::fabs(in.rotv_out * gb.iForwardGears[std::clamp(fit, 0, PT_MAX_GEARS)]);
    // Rolling backwards in drive the input turns against the engine, which cannot follow it: started
    // at the input's speed it drove the wheels forward against the car's motion.
    const bool backwards = startGear > 0 && in.rotv_out < 0;
    if (backwards)
        turbine = -turbine;
    // With start gear 0 the target stays as it was, but the speeds are still set.
    if (startGear > 0)
        sc.GearNoTrg = out.GearNoTrg = fit;
    // The engine side starts at idle or faster. With idle at 80 rad/s, a turbine at 150 gives 150,
    // while -150 from rolling backwards gives 80.
    if (sc.GBIndex < 0)
        tcu.ClutchIn.rotv_in = std::max(turbine, powerTrain.PTEngine.CfgIF.rotv_idle);
    return true;
}

void tcuFreeAutomatic(tTransmCU_Automatic *t)
{
    tcuFreeMaps(t);
    delete t;
}

} // namespace pt

extern "C" {

void *TransmCU_Automatic_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    return newUnit(inf, cfg, kindKey, "Automatic", false);
}

void *TransmCU_Auto_Conv_New(tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey)
{
    return newUnit(inf, cfg, kindKey, "Auto_Conv", true);
}

int TransmCU_Automatic_Calc(void *inst, tPTTransmCU_IF *tcu, double dt)
{
    return calcUnit(static_cast<AutoUnit *>(static_cast<tTransmCU_Automatic *>(inst)), tcu, dt, false);
}

int TransmCU_Auto_Conv_Calc(void *inst, tPTTransmCU_IF *tcu, double dt)
{
    return calcUnit(static_cast<AutoUnit *>(static_cast<tTransmCU_Automatic *>(inst)), tcu, dt, true);
}

void TransmCU_Automatic_Delete(void *inst)
{
    if (inst == nullptr)
        return;
    declare(&TCU_Dummy);
    freeUnit(static_cast<tTransmCU_Automatic *>(inst));
}

void TransmCU_Automatic_DeclQuants(void *inst)
{
    if (inst != nullptr)
        declare(static_cast<tTransmCU_Automatic *>(inst));
}

int TransmCU_Automatic_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu)
{
    auto *t = static_cast<AutoUnit *>(static_cast<tTransmCU_Automatic *>(inst));
    // Comes first because tcuRollingStart may replace this target with the fitting gear.
    tcu->GearBoxOut.GearNoTrg = ShiftCtrl_StartTarget(&t->ShiftCtrl, startGears[0]);
    double turbine = 0;
    if (pt::tcuRollingStart(t->ShiftCtrl, *tcu, startGears[0], turbine) && startGears[0] > 0) {
        // The converter starts as the unit would have it in that gear: locked above the lock speed.
        const int g = t->ShiftCtrl.GearNoTrg;
        // Without the gear noted here, the first lockUpStep could take the target for a new one
        // and open the clutch again.
        t->LockUpGear = g;
        t->LockUpClosing = 0;
        t->LockUp = 0;
        // Below idle the engine side starts faster than the turbine, so the clutch cannot start
        // locked.
        if (t->LockUpKind && turbine >= powerTrain.PTEngine.CfgIF.rotv_idle) {
            // At or above idle tcuRollingStart has set the engine side to the turbine's speed, so
            // turbine serves for the engine reference as well as the gearbox input.
            const double v =
                t->LockUpRotvRef == ShiftCtrl_Ref_GearBoxOut ? std::fabs(tcu->GearBoxIn.rotv_out) : turbine;
            lockSpeeds(t->speeds, t->LockMap[g], t->UnlockMap[g], tcu->Load);
            if (v > t->speeds.lock)
                t->LockUp = 1;
        }
    }
    return 0;
}

int TransmCU_Register_Automatic(void)
{
    return pt::registerTCUKind("Automatic", TransmCU_Automatic_New, TransmCU_Automatic_Calc, TransmCU_Automatic_Delete,
                               TransmCU_Automatic_DeclQuants, TransmCU_Automatic_PreSimSetup);
}

int TransmCU_Register_Auto_Conv(void)
{
    // Both kinds create AutoUnit records and can share these three functions; only New and Calc
    // depend on where the converter sits.
    return pt::registerTCUKind("Auto_Conv", TransmCU_Auto_Conv_New, TransmCU_Auto_Conv_Calc, TransmCU_Automatic_Delete,
                               TransmCU_Automatic_DeclQuants, TransmCU_Automatic_PreSimSetup);
}

} // extern "C"
