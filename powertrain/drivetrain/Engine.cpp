// Engine.cpp — the engine slot: the fuel tank keys, creation of the engine kind, the per-sub-step
// hand-over between engine control unit, clutch and engine kind, the fuel tank, the engine's
// quantities, and the configuration reader for kinds that take their speeds and curves from keys.
#include "DTPriv.h"

#include "DataDict.h"
#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

const pt::SlotSpec kSpec = {"PowerTrain.Engine", nullptr, ModelClass_PTEngine, InfoParam_PTEngine};

// The tank keys, each checked at once; false after the first message.
bool readTank(tInfos *inf)
{
    auto &slot = powerTrain.PTEngine;
    auto value = [inf](const char *name, double def) {
        return iGetDblOpt(inf, (std::string(kSpec.prefix) + name).c_str(), def);
    };
    double level = value(".FuelLevel", 80);
    if (!(level >= 0 && level <= 100)) {
        LogErrF(EC_Init, "%s: initial fuel tank filling must be in the range 0...100", kSpec.prefix);
        return false;
    }
    double volume = value(".TankVolume", 50);
    if (!(volume > 0)) {
        LogErrF(EC_Init, "%s: fuel tank volume must be positive", kSpec.prefix);
        return false;
    }
    double density = value(".FuelDensity", 0.75);
    if (!(density > 0)) {
        LogErrF(EC_Init, "%s: fuel density must be positive", kSpec.prefix);
        return false;
    }
    slot.FuelDensity = density;
    slot.FuelHeatValue = value(".FuelHeatValue", 11.3);
    slot.TankVolume = volume;
    slot.TankVolume_inv = 1 / volume;
    slot.FuelVolume = volume * level / 100;
    slot.Fuel_l2kWh = slot.FuelHeatValue * density;
    slot.CfgIF.FuelDensity = density;
    PowerTrain.FuelLevel = level;
    return true;
}

// The tank after one sub-step. An overdrawn tank keeps its negative level and is reported in every
// sub-step of the simulation, so that the error class decides how long a run goes on without fuel.
void stepTank(double fuelFlow, double dt)
{
    auto &slot = powerTrain.PTEngine;
    if (slot.TankVolume <= 0)
        return; // no engine created
    slot.FuelVolume = std::min(slot.TankVolume, slot.FuelVolume + (PowerTrain.FuelFlow_ext - fuelFlow) * dt);
    PowerTrain.FuelLevel = slot.FuelVolume * slot.TankVolume_inv * 100;
    if (PowerTrain.FuelLevel < 0 && SimCore.State == SCState_Simulate)
        LogErrF(EC_Sim, "Empty fuel tank");
}

// An optional speed table (rpm, Nm) as a map over rad/s; null when the table is absent.
tLinMap *speedCurve(pt::KindParams &p, const char *name, const char *what, const std::string &who)
{
    pt::Table<float> t = p.tableFltOpt(name, 2);
    if (!t)
        return nullptr;
    float *speed = t.values.get();
    for (int k = 0; k < t.rows; k++)
        speed[k] = (float)(speed[k] * pt::kRpm2RadS);
    tLinMap *map = LMInit(speed, t.col(1), t.rows, 0);
    if (map == nullptr)
        p.error("%s: Can't initalize engine %s look-up table '%s'", who.c_str(), what, p.key(name).c_str());
    return map;
}

void *callNew(tModelOp newOp, tInfos *inf, const char *kindKey)
{
    return reinterpret_cast<tPTEngine_NewFunc>(newOp)(inf, &powerTrain.PTEngine.CfgIF, kindKey, "");
}

} // namespace

namespace pt {

double engineInertia(KindParams &p)
{
    double base = iGetDblOpt(p.inf, "PowerTrain.Engine.I", 0.1);
    const double inertia = p.dblOpt("I", base);
    const std::string own = p.key("I");
    const std::string read = iEntryExists(p.inf, own.c_str()) ? own : std::string("PowerTrain.Engine.I");
    // A heavy truck's engine with its flywheel has a few kgm^2; one far past any engine's is taken,
    // but told: it spins up slowly, and the start may wait for it until its time-out.
    constexpr double kMost = 100;
    if (inertia > kMost)
        LogWarnF(EC_Init, "'%s' = %g kgm^2 is far past any engine's (a few kgm^2): it spins up slowly, file '%s'",
                 read.c_str(), inertia, iGetFilename(p.inf));
    return p.positiveOf(inertia, read, "Engine inertia", 0.1);
}

int engineModelCheck(const char *kind, double inertia)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "### Engine.Kind = %s\n", kind);
    fprintf(fp, "Engine.I =                %10.7f\n", inertia);
    fprintf(fp, "\n");
    return 0;
}

} // namespace pt

extern "C" {

void Engine_InitDefault(void)
{
    PowerTrain.Engine_IF = tPTEngine_IF{};
    PowerTrain.Trq_Ext2E = 0;
    PowerTrain.FuelFlow_ext = 0;
    PowerTrain.FuelLevel = 0;
}

int Engine_New(tInfos *vehicleInf)
{
    auto &slot = powerTrain.PTEngine;
    if (vehicleInf == nullptr || !readTank(vehicleInf)) {
        pt::deleteSlot(slot.Kind, slot.Inst); // an earlier run's instance is not lost
        return -1;
    }
    if (pt::createComponent(kSpec, vehicleInf, slot.Kind, slot.Inst, callNew) < 0)
        return -1;
    PowerTrain.Engine_IF.CfgIF = &slot.CfgIF;
    return 0;
}

int Engine_Calc(double dt)
{
    tPTEngine_IF &IF = PowerTrain.Engine_IF;
    const tPTEngineCU_IF &ecu = PowerTrain.EngineCU_IF;
    const auto &slot = powerTrain.PTEngine;
    IF.Ignition = ecu.Ignition;
    IF.FuelCutOff = ecu.FuelCutOff;
    IF.Load = ecu.Load;
    IF.FuelLevel = PowerTrain.FuelLevel;
    IF.rot = PowerTrain.Clutch_IF.rot_in;
    IF.rotv = PowerTrain.Clutch_IF.rotv_in;
    int rv = pt::calcSlot(slot.Kind, slot.Inst, &IF, dt);
    PowerTrain.PowerTrain_IF.Engine_rotv = IF.rotv;
    stepTank(IF.FuelFlow, dt);
    return rv;
}

int Engine_Delete(void)
{
    pt::deleteSlot(powerTrain.PTEngine.Kind, powerTrain.PTEngine.Inst);
    return 0;
}

void Engine_DeclQuants(void)
{
    tPTEngine_IF &IF = PowerTrain.Engine_IF;
    tDDefPrefix *p = DDefaultCreate("PT.Engine.");
    DDefMeaning("engine torque");
    DDefDouble4(p, "Trq", "Nm", &IF.Trq, DVA_None);
    DDefMeaning("rotation angle of the engine's crankshaft");
    DDefDouble4(p, "rot", "rad", &IF.rot, DVA_None);
    DDefMeaning("fuel flow of the engine");
    DDefDouble4(p, "FuelFlow", "l/s", &IF.FuelFlow, DVA_None);
    DDefMeaning("fuel left in the tank");
    DDefDouble4(p, "FuelLevel", "%", &PowerTrain.FuelLevel, DVA_None);
    DDefMeaning("fuel flow added from outside (other consumers)");
    DDefDouble4(p, "FuelFlow_ext", "l/s", &PowerTrain.FuelFlow_ext, DVA_VC);
    DDefMeaning("torque added at the engine's crankshaft from outside");
    DDefDouble4(p, "Trq_Ext2E", "Nm", &PowerTrain.Trq_Ext2E, DVA_VC);
    DDefMeaning("power out of the engine");
    DDefDouble4(p, "PwrO", "W", &powerTrain.PTEngine.PwrO, DVA_None);
    DDefaultDelete(p);
}

int Engine_GetCfgOutIF(tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindName)
{
    pt::KindParams p(inf, "PowerTrain.Engine.");
    std::string who = std::string("PowerTrain.Engine ") + (kindName != nullptr ? kindName : "");
    static const struct {
        const char *key, *what;
        double defRpm;
        double tPTEngine_CfgIF::*field;
    } speeds[] = {{"rotv_off", "Engine off speed", 500, &tPTEngine_CfgIF::rotv_off},
                  {"rotv_max", "Engine maximum speed", 8000, &tPTEngine_CfgIF::rotv_max},
                  {"rotv_idle", "Engine idle speed", 800, &tPTEngine_CfgIF::rotv_idle},
                  {"rotv_opt", "Engine optimal speed", 2300, &tPTEngine_CfgIF::rotv_opt}};
    for (const auto &s : speeds)
        cfg->*s.field = p.positive(s.key, s.defRpm, s.what, pt::kRpm2RadS);
    cfg->TrqFull = speedCurve(p, "TrqFull", "full load torque", who);
    cfg->TrqDrag = speedCurve(p, "TrqDrag", "drag torque", who);
    cfg->TrqOpt = speedCurve(p, "TrqOpt", "torque with opt. consumption", who);
    return p.ok() ? 0 : -1;
}

} // extern "C"
