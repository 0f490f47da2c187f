// XWDConfig.cpp — the configuration of the open multi-axle models: the readers of their
// "PowerTrain." keys (kinds, machines with their torque maps, gearboxes, planetary gear, drive
// sources, batteries) and the model slots of the OpenXWD kind that create and delete a model of
// either class through the registry.
#include "XWDPriv.h"

#include "InfoParam.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace pt::xwd {

OpenXWD instance;

namespace {

const char *const kPTKinds[] = {
    "Generic", "HEV_Parallel_P1", "HEV_Parallel_P2", "HEV_AxleSplit", "HEV_PowerSplit", "HEV_Serial", "BEV", "HEV_Any"};
const char *const kClKinds[] = {"Closed", "Open", "Friction", "Converter", "DualFriction"};
const char *const kGBKinds[] = {"NoGearBox", "Manual", "AutoWithManual", "AutoNoManual"};
const char *const kLevels[] = {"LV", "HV1", "HV2"};
const struct {
    const char *name;
    int code;
} kPositions[] = {{"NoPosition", PTDSPos_NoPosition},
                  {"Center", PTDSPos_Center},
                  {"Front", PTDSPos_Front},
                  {"Rear", PTDSPos_Rear},
                  {"FL", PTDSPos_FL},
                  {"FR", PTDSPos_FR},
                  {"RL", PTDSPos_RL},
                  {"RR", PTDSPos_RR}};

const char kPTKindMsg[] = "%s: %s = %s is not a valid Powertrain kind. Following kinds are supported: Generic, "
                          "HEV_Parallel_P1, HEV_Parallel_P2, HEV_AxleSplit, HEV_PowerSplit, HEV_Serial, HEV_Any, BEV";
const char kClKindMsg[] = "%s: %s = %s is not a valid Clutch kind. Following kinds are supported: Closed, Open, "
                          "Friction, Converter";
const char kGBKindMsg[] = "%s: %s = %s is not a valid Gearbox kind. Following kinds are supported: NoGearBox, "
                          "Manual, AutoWithManual, AutoNoManual";
const char kLevelMsg[] = "%s: %s = %s is not a valid PowerSupply voltage level. Following kinds are supported: LV, "
                         "HV1, HV2";
const char kPosMsg[] = "%s: %s = %s is not a valid Drive Source Position. Following kinds are supported: NoPosition, "
                       "Center, Front, Rear, FL, FR, RL, RR";

// Stores a map built by the reader in the instance's table, releasing the one it replaces.
void keepMap(int slot, tLinMap *map)
{
    tLinMap *&held = instance.Maps[slot];
    if (held != nullptr && held != map)
        LMDelete(held);
    held = map;
}

// The keys below "PowerTrain." of one reader call; messages name the component.
class Reader {
public:
    Reader(tInfos *inf, const char *name) : inf(inf), who(std::string("PowerTrainXWD ") + (name ? name : "")) {}

    static std::string key(const std::string &rest) { return "PowerTrain." + rest; }

    // A class-1 error of the read; counted here, since a log hook may take the line away.
    void error(const char *format, ...) VQ_PRINTF(2, 3)
    {
        va_list ap;
        va_start(ap, format);
        LogVariadic(LogKind_Err, EC_Init, format, ap);
        va_end(ap);
        nErrors++;
    }
    bool ok() const { return nErrors == 0; }

    // A required text key translated by its code table; the field keeps its value otherwise.
    template <size_t N>
    void code(const std::string &rest, const char *const (&names)[N], size_t nAccepted, const char *msg, int &field)
    {
        const std::string k = key(rest);
        const char *v = iGetStr(inf, k.c_str());
        if (v == nullptr)
            return;
        for (size_t i = 0; i < nAccepted && i < N; i++) {
            if (strcmp(v, names[i]) == 0) {
                field = (int)i;
                return;
            }
        }
        error(msg, who.c_str(), k.c_str(), v);
    }

    void position(const std::string &rest, int &field)
    {
        const std::string k = key(rest);
        const char *v = iGetStr(inf, k.c_str());
        if (v == nullptr)
            return;
        for (const auto &p : kPositions) {
            if (strcmp(v, p.name) == 0) {
                field = p.code;
                return;
            }
        }
        error(kPosMsg, who.c_str(), k.c_str(), v);
    }

    double dbl(const std::string &rest, double def) { return iGetDblOpt(inf, key(rest).c_str(), def); }
    double rpm(const std::string &rest, double defRpm) { return dbl(rest, defRpm) * kRpm2RadS; }

    // A count of at most max (the records' size): -1 after the getter's message.
    int count(const std::string &rest, int def, int max) { return iGetCountOpt(inf, key(rest).c_str(), def, max); }

    // A two-column table of speed (rpm) and torque as a map over rad/s, kept in the map table;
    // false when the table is there but no map can be made of it (after the message).
    bool map(const std::string &rest, bool required, const char *what, int slot, tLinMap *&field)
    {
        const std::string k = key(rest);
        int rows = 0;
        std::unique_ptr<float, decltype(&std::free)> t(required ? iGetTableFlt2(inf, k.c_str(), 2, &rows)
                                                                : iGetTableFltOpt2(inf, k.c_str(), nullptr, 2, &rows),
                                                       &std::free);
        if (t == nullptr)
            return true; // missing: counted by the getter when required
        float *x = t.get(), *y = t.get() + rows;
        for (int r = 0; r < rows; r++)
            x[r] = (float)(x[r] * kRpm2RadS);
        tLinMap *m = rows > 0 ? LMInit(x, y, rows, 0) : nullptr;
        if (m == nullptr) {
            error("%s: Can't initalize %s look-up table '%s'", who.c_str(), what, k.c_str());
            return false;
        }
        keepMap(slot, m);
        field = m;
        return true;
    }

    // A one-column table of gear ratios into entries 1..n; the count and ratios keep their values
    // when the table is missing or holds more gears than the record.
    void gears(const std::string &rest, bool required, int &n, double *ratios)
    {
        const std::string k = key(rest);
        int rows = 0;
        std::unique_ptr<double, decltype(&std::free)> t(required ? iGetTable2(inf, k.c_str(), 1, &rows)
                                                                 : iGetTableOpt2(inf, k.c_str(), nullptr, 1, &rows),
                                                        &std::free);
        if (t == nullptr)
            return;
        if (rows > PT_MAX_GEARS) {
            error("%s: '%s' holds %d gears, at most %d are supported", who.c_str(), k.c_str(), rows, PT_MAX_GEARS);
            return;
        }
        n = rows;
        for (int g = 1; g <= rows; g++)
            ratios[g] = t.get()[g - 1];
    }

    // A machine under the prefix ("ISG.", "Motor.", "Motor1.", ...): its maps first.
    bool machine(const std::string &prefix, int mapSlot, tPTXWD_MotorCfg &m)
    {
        if (!map(prefix + "Mot.TrqMap", true, "maximum motor torque", mapSlot, m.Mot.TrqMap) ||
            !map(prefix + "Gen.TrqMap", true, "maximum generator torque", mapSlot + 1, m.Gen.TrqMap))
            return false;
        code(prefix + "VoltageLevel", kLevels, 3, kLevelMsg, m.Level);
        m.Ratio = dbl(prefix + "Ratio", 1);
        m.rotv_Mot_max = rpm(prefix + "Mot.rotv_max", 8000);
        m.rotv_Gen_max = rpm(prefix + "Gen.rotv_max", 8000);
        return true;
    }

    // A gearbox under the prefix: kind, then (unless NoGearBox) its clutch and gear tables.
    void gearBox(const std::string &prefix, bool backwardRequired, tPTGearBox_CfgIF &g)
    {
        code(prefix + "GBKind", kGBKinds, 4, kGBKindMsg, g.GBKind);
        if (g.GBKind == PTGBKind_NoGearBox)
            return;
        code(prefix + "ClKind", kClKinds, 5, kClKindMsg, g.ClKind);
        gears(prefix + "iForwardGears", true, g.nFGears, g.iFGear);
        gears(prefix + "iBackwardGears", backwardRequired, g.nBGears, g.iBGear);
    }

    void battery(const std::string &prefix, tPTBattCfg &b)
    {
        if (iGetIntOpt(inf, key(prefix + "Active").c_str(), 1) == 0)
            return;
        b.SOC_min = dbl(prefix + "SOC_min", 10);
        b.SOC_max = dbl(prefix + "SOC_max", 90);
        b.Capacity = dbl(prefix + "Capacity", 10);
        b.Voltage = dbl(prefix + "Voltage_oc", 12);
    }

    tInfos *const inf;
    const std::string who;

private:
    int nErrors = 0;
};

std::string indexed(const char *name, int i)
{
    return i == 0 ? std::string(name) + "." : name + std::to_string(i) + ".";
}

// Reads the record; false when a map could not be built (the reader stops there).
bool readCfg(Reader &r, tPowerTrainXWD_CfgIF &cfg)
{
    r.code("PTKind", kPTKinds, 8, kPTKindMsg, cfg.PTKind);
    if (cfg.PTKind != PTKind_BEV) {
        auto &e = cfg.Engine;
        if (!r.map("Engine.TrqFull", true, "maximum engine full torque", Map_TrqFull, e.TrqFull) ||
            !r.map("Engine.TrqDrag", true, "maximum engine drag torque", Map_TrqDrag, e.TrqDrag) ||
            !r.map("Engine.TrqOpt", false, "engine torque with opt. consumption", Map_TrqOpt, e.TrqOpt))
            return false;
        e.Fuel_l2kWh = r.dbl("Engine.Fuel_l2kWh", 8.48);
        e.rotv_off = r.rpm("Engine.rotv_off", 500);
        e.rotv_max = r.rpm("Engine.rotv_max", 8000);
        e.rotv_idle = r.rpm("Engine.rotv_idle", 800);
        e.rotv_opt = r.rpm("Engine.rotv_opt", 2300);
        if (!r.machine("ISG.", Map_ISGMot, cfg.ISG))
            return false;
        r.code("Clutch.ClKind", kClKinds, 4, kClKindMsg, cfg.ClKind);
        r.gearBox("GearBox.", true, cfg.GearBox);
    }

    const int nMotor = r.count("nMotor", 0, 8);
    if (nMotor >= 0)
        cfg.nMotor = nMotor;
    for (int i = 0; i < nMotor; i++)
        if (!r.machine(indexed("Motor", i), Map_Motor0 + 2 * i, cfg.Motor[i]))
            return false;

    const int nGearBoxM = r.count("nGearBoxM", 0, 8);
    if (nGearBoxM >= 0)
        cfg.nGearBoxM = nGearBoxM;
    for (int i = 0; i < nGearBoxM; i++)
        r.gearBox(indexed("GearBoxM", i), false, cfg.GearBoxM[i]);

    // The record holds one planetary gear.
    const int nPlanetGear = r.count("nPlanetGear", 0, 1);
    if (nPlanetGear >= 0)
        cfg.nPlanetGear = nPlanetGear;
    if (nPlanetGear > 0)
        cfg.PlanetGear.Ratio = r.dbl("PlanetGear.Ratio", 2.6);

    cfg.DriveLine.iDiff_mean = r.dbl("DL.iDiff_mean", 3);
    const int nDriveSource = r.count("DL.nDriveSource", 1, 8);
    for (int i = 0; i < nDriveSource; i++)
        r.position(i == 0 ? std::string("DL.DriveSourcePos") : "DL.DriveSourcePos" + std::to_string(i),
                   cfg.DriveLine.ds[i].Pos);

    r.battery("PowerSupply.BattLV.", cfg.BattLV);
    r.battery("PowerSupply.BattHV.", cfg.BattHV);
    return true;
}

struct SlotKeys {
    pt::SlotSpec spec;
    const char *kindKey;
};
const SlotKeys kDriveLine = {{"PowerTrain.DLXWD", nullptr, ModelClass_PTDriveLineXWD, InfoParam_PTDriveLineXWD},
                             "PowerTrain.DLXWD.Kind"};
const SlotKeys kPowerTrain = {{"PowerTrain.PTXWD", nullptr, ModelClass_PowerTrainXWD, InfoParam_PowerTrainXWD},
                              "PowerTrain.PTXWD.Kind"};

template <class Cfg, class IF>
int newModel(const SlotKeys &keys, tInfos *inf, tPTKindOps9 &ops, void *&inst, Cfg &cfg, IF &intf)
{
    return pt::createSlot(keys.spec, inf, ops, inst, cfg, intf.CfgIF, [](Cfg &) {});
}

} // namespace

bool holdsKind(tInfos *inf, const char *key)
{
    const char *v = iGetStrOpt(inf, key, "");
    char name[128];
    int version = 0;
    return v != nullptr && sscanf(v, "%127s %d", name, &version) == 2;
}

int newDriveLineModel(OpenXWD &x, tInfos *inf)
{
    if (newModel(kDriveLine, inf, x.DL.Kind, x.DL.Inst, x.DL.CfgIF, x.DL.IF) == 0)
        return 0;
    deleteDriveLineModel(x);
    return -1;
}

int newPowerTrainModel(OpenXWD &x, tInfos *inf)
{
    if (newModel(kPowerTrain, inf, x.PT.Kind, x.PT.Inst, x.CfgIF, x.IF) == 0)
        return 0;
    deletePowerTrainModel(x);
    return -1;
}

void deleteDriveLineModel(OpenXWD &x)
{
    x.DL.Kind.Op[PTOp_New] = nullptr;
    x.DL.Kind.Op[PTOp_Calc] = nullptr;
    pt::deleteSlot(x.DL.Kind, x.DL.Inst);
    x.DL.CfgIF = tPTDriveLineXWD_CfgIF{};
    x.DL.IF = tPTDriveLineXWD_IF{};
}

void deleteMaps(OpenXWD &x)
{
    for (tLinMap *&m : x.Maps) {
        LMDelete(m);
        m = nullptr;
    }
}

void deletePowerTrainModel(OpenXWD &x)
{
    x.PT.Kind.Op[PTOp_New] = nullptr;
    x.PT.Kind.Op[PTOp_Calc] = nullptr;
    pt::deleteSlot(x.PT.Kind, x.PT.Inst);
    x.CfgIF = tPowerTrainXWD_CfgIF{};
    x.IF = tPowerTrainXWD_IF{};
    deleteMaps(x);
}

} // namespace pt::xwd

extern "C" {

int PowerTrainXWD_GetCfgOutIF(tInfos *inf, tPowerTrainXWD_CfgIF *cfg, const char *name)
{
    if (inf == nullptr || cfg == nullptr)
        return -1;
    const LogErrorScope scope;
    pt::xwd::Reader r(inf, name);
    if (!pt::xwd::readCfg(r, *cfg))
        return -1;
    return scope.failed() || !r.ok() ? -1 : 0;
}

int DriveLineXWD_GetCfgOutIF(tInfos *inf, tPTDriveLineXWD_CfgIF *cfg, const char *)
{
    if (inf == nullptr || cfg == nullptr)
        return -1;
    const LogErrorScope scope;
    cfg->iDiff_mean = iGetDblOpt(inf, "PowerTrain.DL.iDiff_mean", 3);
    return scope.failed() ? -1 : 0;
}

} // extern "C"
