// GearBoxCVT.cpp — the gearbox kind "CVT", a continuously variable gearbox behind an engine: the
// ratio follows the control unit's target within its range, rising at a limited rate and falling at
// once; the target's sign selects forward, backward or neutral. Its efficiency is a speed factor
// times a map over normalised torque and ratio. It has a park lock and no clutch of its own.
#include "ParkLock.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MapUtils.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

namespace {

const char *const kName = "PowerTrain.GearBox CVT";

struct CVT {
    double Ratio_max, Ratio_min;
    double I_in, I_out;     // kgm^2
    double tBuildUp;        // s, a ratio increase over the whole range
    double Trq_max;         // Nm, normalises the input torque
    tLinMap *etaSpeed;      // efficiency factor over input speed / engine maximum speed
    tLinMap2D *etaTrqRatio; // efficiency factor over (input torque / Trq_max, ratio)
    double didt;            // 1/s
    double rateMax;         // 1/s
    double efficiency;
    int lowEtaWarned;
    tParkLock *parkLock;
};
CVT placeholder; // the quantities' home while no instance exists

void declare(CVT *c)
{
    tDDefPrefix *p = DDefaultCreate("PT.GearBox.CVT.");
    DDefMeaning("rate of change of the continuously variable gearbox's ratio");
    DDefDouble(p, "didt", "1/s", &c->didt, DVA_None);
    DDefMeaning("efficiency of the continuously variable gearbox");
    DDefDouble(p, "efficiency", "", &c->efficiency, DVA_None);
    DDefaultDelete(p);
}

void release(CVT *c)
{
    ParkLock_Delete(c->parkLock);
    LMDelete(c->etaSpeed);
    LM2DDelete(c->etaTrqRatio);
    delete c;
}

// The torque-ratio efficiency map from lines of (normalised torque, ratio, efficiency).
tLinMap2D *trqRatioMap(char **lines, const std::string &name)
{
    tMData *md =
        GetAquiMap2D_f(lines, name.c_str(), "normed torque", "transmission ratio", "efficiency", 1, 1, 1, 0.001);
    if (md == nullptr)
        return nullptr;
    tLinMap2D *map = LM2DInitMD(md, 1, 1);
    MDataDelete_f(md);
    return map;
}

void *cvt_New(tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix)
{
    if (!pt::kindVersionOk(inf, ModelClass_PTGearBox, kindKey))
        return nullptr;
    if (suffix != nullptr && suffix[0] != '\0') {
        LogErrF(EC_Init, "%s: CVT model can only be used together with an engine", kName);
        return nullptr;
    }
    // The speed efficiency is read over the input speed relative to the engine's maximum speed.
    if (!(Vehicle.Cfg.Engine_rotv_max > 0)) {
        LogErrF(EC_Init, "%s: the engine's maximum speed is unknown (%g rad/s); the speed efficiency needs it", kName,
                Vehicle.Cfg.Engine_rotv_max);
        return nullptr;
    }
    const int errors = GetInfoErrorCount();
    auto *c = new (std::nothrow) CVT{};
    if (c == nullptr)
        return nullptr;
    pt::KindParams p(inf, "PowerTrain.GearBox.");
    c->I_in = p.dblOpt("I_in", 1e-4);
    c->I_out = p.dblOpt("I_out", 0.05);
    c->Ratio_max = p.dblOpt("Ratio_max", 2.5);
    c->Ratio_min = p.dblOpt("Ratio_min", 0.5);
    c->tBuildUp = p.dblOpt("CVT.tBuildUp", 1);
    c->Trq_max = p.dblOpt("Trq_max", 400);
    c->rateMax = (c->Ratio_max - c->Ratio_min) / c->tBuildUp;
    c->parkLock = ParkLock_New(inf, p.prefix.c_str(), kName);
    if (c->parkLock == nullptr) {
        release(c);
        return nullptr;
    }
    if (!(c->Ratio_max > 0 && c->Ratio_min > 0 && c->tBuildUp > 0 && c->Trq_max > 0 && c->I_in > 0 && c->I_out > 0)) {
        LogErrF(EC_Init, "Check your CVT parameters to be greater than zero!");
        release(c);
        return nullptr;
    }
    pt::Table<float> t = p.tableFlt("EtaMap_rotv", 2);
    if (t) {
        c->etaSpeed = LMInit(t.values.get(), t.values.get() + t.rows, t.rows, 0);
        if (c->etaSpeed == nullptr) {
            LogErrF(EC_Init, "%s: Can't initialize efficiency look-up table (rot. speed) '%s'", kName,
                    p.key("effRotSpeed").c_str());
            release(c);
            return nullptr;
        }
    }
    // The lines stay the parameter file's; only their array is the caller's.
    std::unique_ptr<char *, decltype(&std::free)> lines(iGetTxtOpt(inf, p.key("EtaMap_TrqRatio").c_str()), &std::free);
    if (lines == nullptr || lines.get()[0] == nullptr) {
        LogErrF(EC_Init, "Error, txt==NULL or txt[0]==NULL, 2D (efficiency) look-up table not initialized");
        release(c);
        return nullptr;
    }
    c->etaTrqRatio = trqRatioMap(lines.get(), p.key("effTrqRatio"));
    if (c->etaTrqRatio == nullptr) {
        LogErrF(EC_Init, "%s: can't initialize 2D efficiency map '%s'", kName, p.key("effTrqRatio").c_str());
        release(c);
        return nullptr;
    }
    if (GetInfoErrorCount() != errors) {
        release(c);
        return nullptr;
    }
    cfg->GBKind = PTGBKind_AutoNoManual;
    cfg->nFGears = 1;
    cfg->iFGear[0] = c->Ratio_max;
    cfg->iFGear[1] = c->Ratio_min;
    cfg->nBGears = 1;
    cfg->iBGear[1] = -c->Ratio_max;
    return c;
}

int cvt_Calc(CVT *c, tPTGearBox_IF *IF, double dt)
{
    double target = IF->i_trg;
    if (target > 0) {
        target = IF->i_trg = std::clamp(target, c->Ratio_min, c->Ratio_max);
        if (IF->i > 0) {
            IF->GearNo = 1;
            c->didt = std::min((target - IF->i) / dt, c->rateMax); // rises at a limited rate
            IF->i += c->didt * dt;
        } else {
            IF->i = c->Ratio_max; // entering forward from neutral or backward
        }
    } else if (target < 0) {
        IF->i_trg = std::clamp(target, -c->Ratio_max, -c->Ratio_min);
        IF->i = -c->Ratio_max;
        IF->GearNo = -1;
    } else {
        IF->i_trg = 0;
        IF->GearNo = 0;
        IF->i = 0;
    }
    const double rotvMax = Vehicle.Cfg.Engine_rotv_max > 0 ? Vehicle.Cfg.Engine_rotv_max : 1;
    double eta = LMEval(c->etaSpeed, IF->rotv_in / rotvMax) * LM2DEval(c->etaTrqRatio, IF->Trq_in / c->Trq_max, IF->i);
    if (eta < 1e-3) {
        // A zero efficiency would divide the torque flowing back from the wheels.
        if (!c->lowEtaWarned)
            LogWarnF(EC_Sim, "%s: efficiency %g below 0.001 (maps 'EtaMap_rotv', 'EtaMap_TrqRatio'), taken as 0.001",
                     kName, eta);
        c->lowEtaWarned = 1;
        eta = 1e-3;
    }
    c->efficiency = eta;
    IF->Trq_out = IF->Trq_in >= 0 ? IF->Trq_in * eta * IF->i : IF->Trq_in * IF->i / eta;
    IF->i_TrqIn2Out = eta * IF->i;
    IF->rotv_in = IF->rotv_out * IF->i;
    IF->Inert_out = c->I_in * IF->i * IF->i + c->I_out;
    IF->rot_in += IF->rotv_in * dt;
    IF->Trq_out += ParkLock_Calc(c->parkLock, IF);
    return 0;
}

void cvt_Delete(CVT *c)
{
    declare(&placeholder);
    if (c != nullptr)
        release(c);
}

void cvt_DeclQuants(CVT *c)
{
    if (c != nullptr)
        declare(c);
}

int cvt_ModelCheck(CVT *c, tInfos *)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "### GearBox.Kind = %s\n", "CVT");
    fprintf(fp, "GearBox.I_in =            %10.7f\n", c->I_in);
    fprintf(fp, "GearBox.I_out =           %10.7f\n", c->I_out);
    fprintf(fp, "CVT maximum ratio: %f", c->Ratio_max);
    fprintf(fp, "CVT minimum ratio: %f ", c->Ratio_min);
    fprintf(fp, "CVT backwards ratio: %f ", -c->Ratio_max);
    fprintf(fp, "\n\n");
    return 0;
}

int cvt_PreSimSetup(CVT *c, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF)
{
    IF->GearNo = 1;
    IF->rotv_out = pre->rotv_out;
    IF->i = IF->i_trg;
    // A start so fast that the input would pass 90 % of the engine's maximum speed takes a smaller
    // ratio, in steps of 0.1 down to the smallest.
    const double rotvMax = Vehicle.Cfg.Engine_rotv_max;
    if (IF->i > 0 && std::fabs(pre->rotv_out * IF->i) >= 0.9 * rotvMax) {
        double i = IF->i;
        while (i - 0.1 >= c->Ratio_min && std::fabs(pre->rotv_out * i) >= 0.9 * rotvMax)
            i -= 0.1;
        if (std::fabs(pre->rotv_out * i) >= 0.9 * rotvMax)
            i = c->Ratio_min;
        if (std::fabs(pre->rotv_out * i) > rotvMax)
            LogErrF(EC_Init, "Error, starting velocity too high!\n");
        IF->i = i;
    }
    IF->rotv_in = IF->rotv_out * IF->i;
    return 0;
}

} // namespace

extern "C" int GearBox_Register_CVT(void)
{
    return pt::registerComponentKind(ModelClass_PTGearBox, "CVT", 1, 1, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, cvt_New), pt::kindOp(PTOp_Calc, pt::onInstance<cvt_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<cvt_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<cvt_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<cvt_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<cvt_PreSimSetup>)});
}
