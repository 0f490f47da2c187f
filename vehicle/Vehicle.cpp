// Vehicle.cpp — the global vehicle record and the vehicle-level services the core calls at start,
// reconfiguration and end of a test run: among them what a vehicle file is, by its "FileIdent".
// The vehicle models that fill the record come later; until then the record stands still.
#include "Vehicle.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

tVehicle Vehicle;
int Vehicle_nTrailer = 0;

extern "C" {

int Vehicle_DetermineSource(tInfos *vehicleInf)
{
    const char *ident = vehicleInf != nullptr ? iGetStrOpt(vehicleInf, "FileIdent", "") : "";
    if (ident == nullptr || strstr(ident, "Velmotra-") == nullptr || strlen(ident) < 9)
        return 0;
    const char *p = ident + 9;
    size_t nameLen = 0;
    for (const char *name : {"Car", "Motorcycle", "Truck"}) {
        if (strncmp(p, name, strlen(name)) == 0) {
            nameLen = strlen(name);
            break;
        }
    }
    if (nameLen == 0)
        return 0;
    const char *rest = p + nameLen;
    const char *end = strchr(rest, ' ');
    if (end == nullptr)
        end = strchr(rest, '\t');
    size_t restLen = end != nullptr ? (size_t)(end - rest) : strlen(rest);
    if (restLen == 0)
        return 1;
    restLen = std::min<size_t>(restLen, 7);
    if (restLen <= 6 && strncmp(rest, "-VQ4SL", restLen) == 0)
        return 3;
    return rest[0] == '-' ? 2 : 0;
}

int Vhcl_CheckFileIdent(tInfos *inf, int vhclClass, const char *name, int *version)
{
    if (version != nullptr)
        *version = 0;
    const char *ident = inf != nullptr ? iGetStrOpt(inf, "FileIdent", "") : "";
    if (ident == nullptr || *ident == '\0')
        return 1;
    struct Kind {
        const char *className, *expected;
    };
    const Kind kind = vhclClass == 2                     ? Kind{"Motorcycle", "Velmotra-Motorcycle "}
                      : vhclClass == 3                   ? Kind{"Truck", "Velmotra-Truck 6"}
                      : vhclClass == 4 || vhclClass == 5 ? Kind{"Trailer", "Velmotra-Trailer 6"}
                                                         : Kind{"Car", "Velmotra-Car 6"};
    const char *label = name != nullptr && *name != '\0' ? name : kind.className;

    // "Velmotra-<class> <version>": a class word of at most 127 characters, then a number.
    int items = 0, got = 0;
    std::string word;
    if (strncmp(ident, "Velmotra-", 9) == 0) {
        const char *p = ident + 9;
        while (isspace((unsigned char)*p))
            p++;
        const char *w = p;
        while (*p != '\0' && !isspace((unsigned char)*p))
            p++;
        if (p > w && p - w <= 127) {
            word.assign(w, (size_t)(p - w));
            items = 1;
            char *end = nullptr;
            errno = 0;
            long v = strtol(p, &end, 10);
            if (end != p && errno == 0 && v >= INT_MIN && v <= INT_MAX) {
                got = (int)v;
                items = 2;
            }
        }
    }
    if (items == 2 && (word == kind.className || (vhclClass == 3 && word == "Car"))) {
        if (version != nullptr)
            *version = got;
        if (got == 6)
            return 0;
        LogErrF(EC_Init, "%s: Unsupported file version (got %d, expected %d)", label, got, 6);
        return -3;
    }
    LogErrF(EC_Init, "%s: Unsupported file format ('%s', expected '%s')", label, ident, kind.expected);
    return -2;
}

tInfos *Vehicle_ReadExtraData(tInfos *)
{
    return nullptr;
}

int Vehicle_Reconfig(void)
{
    return 0;
}

int Vehicle_SubsystemDisabled(tInfos *vehicleInf, const char *subsystem)
{
    std::string name = subsystem != nullptr ? subsystem : "";
    const char *kind = iGetStrOpt(vehicleInf, (name + ".Kind").c_str(), nullptr);
    const char *text = kind != nullptr ? kind : iGetStrOpt(vehicleInf, (name + ".FName").c_str(), nullptr);
    if (text == nullptr)
        return 1;
    while (*text == ' ' || *text == '\t')
        text++;
    size_t len = strcspn(text, " \t");
    std::string word(text, len);
    return word.empty() || word == "none" || word == "VQ4SL";
}

// Least form: the drive data stay those of the default vehicle. Reading them from the vehicle
// parameters (with their required gear table and final drive ratio) comes with the vehicle
// configuration module.
int Vehicle_GetVhclCfg_PT(tInfos *)
{
    return 0;
}

const char *Vehicle_TireNo_Str(int wheel)
{
    static const char *const car[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
    static const char *const mcycle[] = {"F", "R"};
    if (SimCore.VhclClass == VhclClass_MCycle)
        return wheel >= 0 && wheel < 2 ? mcycle[wheel] : "";
    return wheel >= 0 && wheel < 8 ? car[wheel] : "";
}

void Vehicle_InitVhclCfg(int)
{
    // The default vehicle, until the models fill in their own data.
    tVhclCfg &c = Vehicle.Cfg;
    c = tVhclCfg{};
    c.Valid = 1;
    const double bodyPos[3] = {2.0, 0, 0.6};
    for (int i = 0; i < 3; i++)
        c.BodyPos[i] = c.Body_pos[i] = bodyPos[i];
    c.xFront = c.xFront2 = 1.2;
    c.xRear = c.xRear2 = -1.2;
    c.dySkin1 = 0.8;
    c.dySkin2 = -0.8;
    c.Wheelbase = 2.4;
    c.TrackWidth = 1.5;
    c.OverhangFront = c.OverhangRear = 0.8;
    c.BodyMass = c.Body_mass = 1000;
    c.BodyI[0] = 1000;
    c.BodyI[4] = c.BodyI[8] = c.Body_Iyy = 2000;
    c.nWheels = 4;
    c.WhlRadius = 0.31;
    c.iDiff = 4.0;
    c.nFGears = 5;
    const double forward[] = {3.4, 1.9, 1.35, 1.05, 0.8};
    for (int g = 1; g <= 5; g++)
        c.iFGear[g] = forward[g - 1];
    c.nBGears = 1;
    c.iBGear[1] = -4.0;
    c.GBKind = 1;
    for (int w = 0; w < 4; w++)
        c.Wheel_Iyy[w] = 1.0;
    c.Engine_rotv_idle = 83.775804;
    c.Engine_rotv_max = 837.75804;
    c.Velocity_max = 72.22222222222223;
    const double skin[6] = {0.1, -0.8, 0.25, 4.0, 0.8, 1.2};
    for (int i = 0; i < 6; i++)
        c.OuterSkin[i] = skin[i];
    c.Hitch_pos[2] = 0.4;
    const double wheelPos[4][3] = {{3.2, -0.75, 0.31}, {3.2, 0.75, 0.31}, {0.8, -0.75, 0.31}, {0.8, 0.75, 0.31}};
    for (int w = 0; w < 4; w++) {
        for (int i = 0; i < 3; i++)
            c.Wheel[w].pos[i] = wheelPos[w][i];
        c.Wheel[w].NomRadius = 0.31;
        c.Wheel[w].RimRadius = 0.22;
        c.Wheel[w].NomWidth = 0.18;
        c.Wheel[w].FLoadMax = 10000;
    }
}

void Vehicle_RegisterMdlFrames(void)
{
}

void Vehicle_CreateInstrMsg(tInfos *)
{
}

int VehicleStruct_Init(void)
{
    Vehicle = tVehicle{};
    Vehicle.DataSource = 1;
    tVhclWheel *byNumber[8] = {&Vehicle.FL, &Vehicle.FR, &Vehicle.RL, &Vehicle.RR,
                               &Vehicle.RL2, &Vehicle.RR2, &Vehicle.FL2, &Vehicle.FR2};
    for (int i = 0; i < 8; i++) {
        Vehicle.Wheel[i] = byNumber[i];
        Vehicle.Trq_DriveSrc_trg[i] = -99999;   // no request until the brake makes one
    }
    return 0;
}

int VehicleStruct_Cfg_Update(void)
{
    if (SimCore.Reconfig)
        return 0;
    tVhclCfg &cfg = Vehicle.Cfg;
    if (cfg.iDiff == 0)
        cfg.iDiff = 1;
    double v = DrivMan.Init.Velocity;
    int n = cfg.nWheels < 0 ? 0 : cfg.nWheels > 8 ? 8 : cfg.nWheels;
    double w = 0, e = 0;
    if (n > 0)
        w = v / (cfg.WhlRadius > 0 ? cfg.WhlRadius : 0.3);
    bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    for (int i = 0; i < n; i++) {
        int idx = mcycle ? 2 * i : i;
        if (idx < 8 && cfg.Wheel_rotv0[idx] == 0)
            cfg.Wheel_rotv0[idx] = w;
        e += w;
    }
    if (std::fabs(v) <= 0.5555555555555556) {
        cfg.rotv0_Engine = 0;
        return 0;
    }
    int g = DrivMan.Init.GearNo;
    double f = 1;
    if (g > 0 && g <= 42)
        f = cfg.iFGear[g];
    else if (g < 0 && g >= -42)
        f = cfg.iBGear[-g];
    cfg.rotv0_DL = e / n * cfg.iDiff;
    cfg.rotv0_Engine = std::fabs(e / n * cfg.iDiff * f);
    return 0;
}

void VehicleStruct_DeclQuants(void)
{
    tDDefPrefix *prefix = DDefaultCreate("Vhcl.");
    DDefDouble(prefix, "sRoad", "m", &Vehicle.sRoad, DVA_None);
    DDefDouble(prefix, "Distance", "m", &Vehicle.Distance, DVA_None);
    DDefDouble(prefix, "v", "m/s", &Vehicle.v, DVA_None);
    static const char *const vNames[] = {"PoI.vx_1", "PoI.vy_1", "PoI.vz_1"};
    static const char *const aNames[] = {"PoI.ax_1", "PoI.ay_1", "PoI.az_1"};
    for (int i = 0; i < 3; i++) {
        DDefDouble4(prefix, vNames[i], "m/s", &Vehicle.PoI_v_1[i], DVA_None);
        DDefDouble4(prefix, aNames[i], "m/s^2", &Vehicle.PoI_a_1[i], DVA_None);
    }
    DDefDouble(prefix, "Steer.Ang", "rad", &Vehicle.SteerAng, DVA_None);
    DDefDouble4(prefix, "Steer.Trq", "Nm", &Vehicle.SteerTrq, DVA_None);
    DDefStates(DDefInt(prefix, "Ignition", "", &Vehicle.Ignition, DVA_None), 2, 0);
    DDefStates(DDefInt(prefix, "OperationState", "", &Vehicle.OperationState, DVA_None), 5, 0);
    DDefStates(DDefInt(prefix, "OperationError", "", &Vehicle.OperationError, DVA_None), 3, -1);
    DDefDouble4(prefix, "Engine.rotv", "rad/s", &Vehicle.Engine_rotv, DVA_None);
    DDefInt(prefix, "GearNo", "", &Vehicle.GearNo, DVA_None);
    DDefaultDelete(prefix);
}

int VehicleStruct_Delete(void)
{
    Vehicle.PrepState = 0;
    Vehicle.OperationState = Vehicle.OperationError = Vehicle.Ignition = Vehicle.GearNo = 0;
    Vehicle.Engine_rotv = 0;
    for (double &t : Vehicle.SuppTrq)
        t = 0;
    for (tVhclWheel *w : Vehicle.Wheel)
        if (w != nullptr)
            *w = tVhclWheel{};
    for (int k = 0; k < 3; k++)
        Vehicle.WindPos[k] = Vehicle.Wind_v[k] = 0;
    return 0;
}

} // extern "C"
