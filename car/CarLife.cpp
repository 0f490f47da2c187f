// CarLife.cpp — the life cycle of the built-in car: start-up, the reset of its records, the choice
// of the body variant, creation from the vehicle data set (tires, data set, frames, road handles,
// quantities, vehicle configuration, steering), the per-run set-up of a kept vehicle, and the
// releases at the end of a run, when the vehicle is replaced and at program end.
#include "CarPriv.h"

#include "Aero.h"
#include "Car_Susp.h"
#include "Env.h"
#include "InfoUtils.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "SimCore.h"
#include "Steering.h"
#include "SuspFMU.h"
#include "TireShell.h"
#include "VehicleFMU.h"
#include "VhclMV.h"
#include "VhclModel.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace vq::carmodel;

// The entry points of the body variant in use, switched together by setVariant. They are null when
// the chosen name has no row in the table, which Car_New checks before its first call through
// them.
void (*Vhcl_MV_Kin_Calc)(void) = nullptr;
void (*Vhcl_MV_Dyn_Calc)(void) = nullptr;
void (*Vhcl_MV_Fr1_Tr2Fr0_Calc)(void) = nullptr;
void (*Vhcl_Log_AnB)(const char *title) = nullptr;
// Set by the two setters below and copied into the car record by Car_New, so a function set later
// works from the next creation on.
void (*User_CarMVPreFunc)(double *rec) = nullptr;
void (*User_CarMVPostFunc)(double *rec) = nullptr;
tVhclDevOut VhclDevOut;

namespace {

// The variant VhclModel_SetFcns chose last, by name, for the message of one that does not exist.
const char *variantName = "Car";

const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}

// One row ties a variant's name to its kinematics, dynamics, body rotation, log output and table
// check, so that these cannot be mixed between variants.
struct VariantFcns {
    const char *name;
    void (*kin)(void);
    void (*dyn)(void);
    void (*fr1)(void);
    void (*log)(const char *);
    int (*make)(void); // builds and checks the table; null for the variants without one
};

// The names must match the strings in VhclModel_SetFcns letter for letter. A name without a row
// leaves the pointers null, and Car_New then refuses the vehicle.
const VariantFcns variants[] = {
    {"Car", Vhcl_Car_MV_Kin_Calc, Vhcl_Car_MV_Dyn_Calc, Vhcl_Car_MV_Fr1_Tr2Fr0_Calc, Vhcl_Car_Log_AnB, Vhcl_Car_MV_New},
    {"CarEng", Vhcl_CarEng_MV_Kin_Calc, Vhcl_CarEng_MV_Dyn_Calc, Vhcl_CarEng_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarEng_Log_AnB,
     Vhcl_CarEng_MV_New},
    {"CarCab", Vhcl_CarCab_MV_Kin_Calc, Vhcl_CarCab_MV_Dyn_Calc, Vhcl_CarCab_MV_Fr1_Tr2Fr0_Calc, Vhcl_CarCab_Log_AnB,
     Vhcl_CarCab_MV_New},
    {"CarFlex", Vhcl_CarFlex_MV_Kin_Calc, Vhcl_CarFlex_MV_Dyn_Calc, Vhcl_CarFlex_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_CarFlex_Log_AnB, Vhcl_CarFlex_MV_New},
    {"CarFlexEng", Vhcl_CarFlexEng_MV_Kin_Calc, Vhcl_CarFlexEng_MV_Dyn_Calc, Vhcl_CarFlexEng_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_CarFlexEng_Log_AnB, Vhcl_CarFlexEng_MV_New},
    {"CarFlexCab", Vhcl_CarFlexCab_MV_Kin_Calc, Vhcl_CarFlexCab_MV_Dyn_Calc, Vhcl_CarFlexCab_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_CarFlexCab_Log_AnB, Vhcl_CarFlexCab_MV_New},
    {"Car3Axle", Vhcl_Car3Axle_MV_Kin_Calc, Vhcl_Car3Axle_MV_Dyn_Calc, Vhcl_Car3Axle_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_Car3Axle_Log_AnB, Vhcl_Car3Axle_MV_New},
    {"Car3AxleFlex", Vhcl_Car3AxleFlex_MV_Kin_Calc, Vhcl_Car3AxleFlex_MV_Dyn_Calc, Vhcl_Car3AxleFlex_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_Car3AxleFlex_Log_AnB, Vhcl_Car3AxleFlex_MV_New},
    {"Car4Axle", Vhcl_Car4Axle_MV_Kin_Calc, Vhcl_Car4Axle_MV_Dyn_Calc, Vhcl_Car4Axle_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_Car4Axle_Log_AnB, Vhcl_Car4Axle_MV_New},
    {"Car4AxleFlex", Vhcl_Car4AxleFlex_MV_Kin_Calc, Vhcl_Car4AxleFlex_MV_Dyn_Calc, Vhcl_Car4AxleFlex_MV_Fr1_Tr2Fr0_Calc,
     Vhcl_Car4AxleFlex_Log_AnB, Vhcl_Car4AxleFlex_MV_New},
};

// The chosen variant's table check: 0, or negative when its table does not hold.
int (*variantMake)(void) = nullptr;

// Keeps the pointer to the name, not a copy, so callers must pass a string that lives on, such as
// the literals of VhclModel_SetFcns. The name is stored even if no row matches, so that the error
// message can tell which variant was asked for.
void setVariant(const char *name)
{
    variantName = name;
    const VariantFcns *v = nullptr;
    // The comparison goes by content; the name from the caller and the one in the table need not
    // share an address.
    for (const VariantFcns &c : variants)
        if (std::string_view(c.name) == name)
            v = &c;
    Vhcl_MV_Kin_Calc = v != nullptr ? v->kin : nullptr;
    Vhcl_MV_Dyn_Calc = v != nullptr ? v->dyn : nullptr;
    Vhcl_MV_Fr1_Tr2Fr0_Calc = v != nullptr ? v->fr1 : nullptr;
    Vhcl_Log_AnB = v != nullptr ? v->log : nullptr;
    variantMake = v != nullptr ? v->make : nullptr;
}

// Tire file name of a wheel: the test run, then the vehicle data set, then the keys of the wheel
// whose tires a missing axle borrows. Empty with the last key tried when none names one.
std::string tireFile(tInfos *vhcl, int wheel, std::string &lastKey)
{
    // The -1 entries end the search. The second rear axle, wheels 4 and 5, borrows from wheels 2
    // and 3; the second front axle, wheels 6 and 7, from 0 and 1. Wheel 5 thus tries Tire.5 and
    // then Tire.3, wheel 7 Tire.7 and then Tire.1.
    int tries[3] = {wheel, -1, -1};
    if (wheel == 4 || wheel == 5)
        tries[1] = wheel - 2;
    if (wheel == 6 || wheel == 7)
        tries[1] = wheel - 6;
    for (int t : tries) {
        if (t < 0)
            break;
        lastKey = "Tire." + std::to_string(t);
        // Both sources are asked for the wheel's own key before the borrowed one is tried, so
        // Tire.4 in the vehicle data set wins over Tire.2 in the test run. An entry that is
        // present but empty counts as missing.
        for (tInfos *inf : {SimCore.TestRun, vhcl}) {
            const char *v = inf != nullptr ? iGetStrOpt(inf, lastKey.c_str(), "") : "";
            if (v != nullptr && *v != '\0')
                return v;
        }
    }
    return "";
}

// The tires of every wheel; 0, or -2 when one could not be created as asked.
int newTires(tInfos *vhcl)
{
    bool failed = false;
    // The loop goes on after a failure, so one start reports every tire that is missing or cannot
    // be created.
    for (int i = 0; i < wheelCount(); i++) {
        // Even wheel numbers are on the left and get 1, odd ones on the right and get -1.
        const int side = i % 2 == 0 ? 1 : -1;
        tTire *tire = car.pTire[i], *twin = car.pTwinTire[i];
        // A dummy test run needs no tire files: each wheel gets a tire with an empty path and no
        // twin is created.
        if (car.DummyTestRun) {
            Tire_New(tire, "", i, side, 0);
            continue;
        }
        std::string key;
        const std::string name = tireFile(vhcl, i, key);
        if (name.empty()) {
            // The key in the message is the last one tried, so for wheel 4 it names Tire.2 and not
            // Tire.4.
            LogErrF(EC_Init, "No key '%s' or empty entry", key.c_str());
            // The wheel gets a parameter set of its own with dummy values, marked as owned by the
            // tire. The failure is still reported through the result.
            memset(tire, 0, sizeof *tire);
            tire->Param = InfoNew();
            tire->OwnsParam = 1;
            Tire_SetDummy(tire->Param);
            failed = true;
            continue;
        }
        const std::string path = PathJoin(4, orEmpty(SimCore.AppDir), orEmpty(SimCore.DataDir), "Tire", name.c_str());
        if (Tire_New(tire, path.c_str(), i, side, 0) != 0)
            failed = true;
        // The twin is made from the same file as its wheel's tire; only the last argument tells
        // the two apart.
        if (hasTwin(i) && Tire_New(twin, path.c_str(), i, side, 1) != 0)
            failed = true;
    }
    return failed ? -2 : 0;
}

// The road handles of a run; false after logging.
bool newRoadHandle(tRoadEval **h, const char *name, int bumpMask, int outMask)
{
    *h = RoadNewRoadEval(Env.Road, bumpMask, outMask, name);
    if (*h == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", name);
        return false;
    }
    return true;
}

// A negative result is a failure. A positive one passes as success and stays in rc for the caller:
// Car_SoftNew reads it as a route without a path.
bool bindRoute(tRoadEval *h, const char *name, int pathFlag, int *rc)
{
    *rc = RoadEvalSetRoute(h, Env.RouteId, pathFlag);
    if (*rc < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", name, Env.RouteId);
        return false;
    }
    return true;
}

// Takes the pointer by reference to clear it as well. Vhcl_Frames_FrR_Calc decides by null handles
// whether it evaluates a route and a path, so a stale pointer here would be used.
void deleteHandle(tRoadEval *&h)
{
    RoadDeleteRoadEval(h);
    h = nullptr;
}

void deleteRoadHandles()
{
    for (tCarJack &j : car.Jack)
        deleteHandle(j.Eval);
    deleteHandle(car.SlotCar.Eval);
    deleteHandle(car.RoadSensor.Geo);
    deleteHandle(car.RoadSensor.Route);
    deleteHandle(car.RoadSensor.Path);
}

// Collects what other modules need to know of the finished car. It reads the body, the hitch and
// the tire instances, so Car_New calls it only after all of these have been built without error.
void vehicleCfg()
{
    tVhclCfg &cfg = Vehicle.Cfg;
    copy3(cfg.BodyPos, car.PoI.pos);
    cfg.xFront = car.xFront_PoI;
    cfg.xRear = car.xRear_PoI;
    cfg.xFront2 = car.xFront_Gen;
    cfg.xRear2 = car.xRear_Gen;
    cfg.Wheelbase = car.WheelBase;
    cfg.TrackWidth = car.TrackWidth;
    cfg.BodyMass = car.GenBody1.mass;
    // The inertia matrix is stored row by row: I[1][2] goes to BodyI[5].
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            cfg.BodyI[3 * i + j] = car.GenBody1.I[i][j];
    // The mean over the wheels that have a tire instance, twins left out. Radii of 0.30, 0.30,
    // 0.32 and 0.32 give 0.31; without an instance 0.3 is taken instead of dividing by zero.
    double sum = 0;
    int n = 0;
    for (int i = 0; i < wheelCount(); i++)
        if (car.pTire[i]->Inst != nullptr) {
            sum += static_cast<const tTireHead *>(car.pTire[i]->Inst)->KinRollRadius;
            n++;
        }
    cfg.WhlRadius = n > 0 ? sum / n : 0.3;
    const char *trailer = SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, "Trailer", "") : "";
    // Set only when the test run names a trailer. The sign is turned, so a hitch at x = -0.9 gives
    // 0.9.
    if (trailer != nullptr && *trailer != '\0')
        cfg.TrailerLength = -car.Hitch.pos[0];
    for (int i = 0; i < wheelCount(); i++)
        cfg.Wheel_Iyy[i] = Car_WheelInertia_Get(i);
}

} // namespace

const char *vq::carmodel::bodyVariantName()
{
    return variantName;
}

extern "C" {

void car_SimPhase_Set(int phase)
{
    if (Car.SimPhase != (unsigned)phase)
        Car.SimPhase = (unsigned)phase;
}

void Set_UserCarMVPreFunc(void (*fn)(double *rec))
{
    User_CarMVPreFunc = fn;
}

void Set_UserCarMVPostFunc(void (*fn)(double *rec))
{
    User_CarMVPostFunc = fn;
}

// Derives the variant from the model id, the number of additional axles and the body parts in use.
// It runs twice during creation: in car_Reset, when no part is in use yet, and again in Car_New
// once the data set has been read.
void VhclModel_SetFcns(void)
{
    unsigned id = VehicleModelId;
    if (id != 0 && id != 1) {
        LogErrF(EC_Init, "Unknown VehicleModelId %d\n", (int)id);
        // An unknown id goes on as the rigid body, but the logged error still makes a running
        // Car_New fail.
        id = 0;
    }
    // The platform counts as a cab, and a cab goes before the engine: with both in use the
    // two-axle rigid car becomes CarCab, not CarEng.
    const bool cab = car.Cab.InUse || car.Plf.InUse, eng = car.Eng.InUse;
    const bool flex = id == 1;
    // Vehicle_nAxle counts the axles beyond two, so 0 is the two-axle car. Cars with three or four
    // axles have no separate cab or engine variant. With any other value the last choice stays.
    switch (Vehicle_nAxle) {
    case 0:
        setVariant(flex ? (cab   ? "CarFlexCab"
                           : eng ? "CarFlexEng"
                                 : "CarFlex")
                        : (cab   ? "CarCab"
                           : eng ? "CarEng"
                                 : "Car"));
        break;
    case 1: setVariant(flex ? "Car3AxleFlex" : "Car3Axle"); break;
    case 2: setVariant(flex ? "Car4AxleFlex" : "Car4Axle"); break;
    default: break;
    }
}

// Clears car completely but only single fields of Car, whose other values survive a change of
// vehicle. The clearing drops the pointers held in car without releasing what they refer to, so a
// vehicle in place has to go through Car_Delete first.
void car_Reset(void)
{
    Car.SlotCar.Deviation = -1;
    Car.StandbyMode = 0;
    memset(&car, 0, sizeof car);
    memset(PowerDelta, 0, sizeof PowerDelta);
    memset(PowerStore, 0, sizeof PowerStore);
    memset(PowerLoss, 0, sizeof PowerLoss);
    // These pointers, like the tire and jack ones below, lead back into car itself and were zeroed
    // by the clearing, so they have to be set again after it.
    car.pEMB[0] = &car.Cab;
    car.pEMB[1] = &car.Plf;
    car.pEMB[2] = &car.Eng;
    car.EMB_First = 3;
    Car_Susp_Init();
    // This order defines the wheel numbers used throughout: the two front wheels, the two rear
    // ones, the second rear axle as 4 and 5 and the second front axle as 6 and 7. Twins exist only
    // for the rear wheels 2 to 5.
    tTire *tires[8] = {&car.TireFL,  &car.TireFR,  &car.TireRL,  &car.TireRR,
                       &car.TireRL2, &car.TireRR2, &car.TireFL2, &car.TireFR2};
    tTire *twins[8] = {nullptr,          nullptr,          &car.TwinTireRL, &car.TwinTireRR,
                       &car.TwinTireRL2, &car.TwinTireRR2, nullptr,         nullptr};
    for (int i = 0; i < 8; i++) {
        car.pTire[i] = tires[i];
        car.pTwinTire[i] = twins[i];
    }
    for (int j = 0; j < 4; j++)
        car.pJack[j] = &car.Jack[j];
    setIdentity(car.Fr1.Tr2Fr0);
    setIdentity(car.FrX.Tr2Fr0);
    setIdentity(car.FrH.Tr2Fr0);
    VhclModel_SetFcns();
}

int Car_Init(void)
{
    // Has to come before car_Reset, which sets the slot car's deviation in this record to -1.
    memset(&Car, 0, sizeof Car);
    car_Reset();
    Steering_Init();
    Aero_Register_FMU();
    SuspExtFrcs_Register_FMU();
    SuspEF_Spring_Register_FMU();
    SuspEF_Damper_Register_FMU();
    SuspEF_Buffer_Register_FMU();
    SuspEF_Stabi_Register_FMU();
    // An FMU may replace an axle's kinematics only when asked for at program start.
    if (getenv("SUSPKNCFMU") != nullptr)
        SuspKnC_Register_FMU();
    TireCPI_Register_FMU();
    TireCPMod_Register_FMU();
    return 0;
}

// Returns 0, or -1 for errors logged on the way or a failed steering, -2 for the tires, -3 for the
// file's identification, the body's data or its variant, -4 for the frames and -5 for the per-run
// set-up. Ready is set only at the very end, so a car that stopped halfway is never marked as
// usable.
int Car_New(tInfos *vhcl)
{
    // An error logged or a parameter read that failed while the car is built fails it, also one
    // whose step goes on (a flag that is no number, a mount of negative stiffness). The thread's
    // own count: the main thread may log and read parameters meanwhile.
    const LogErrorScope built;
    int rc = 0;
    bool failed = false;
    memset(&VhclDevOut, 0, sizeof VhclDevOut);
    car_Reset();
    int version = 0;
    // The creation goes on with a wrong identification, so that further errors in the data set are
    // logged in the same start. The code is returned after the signals have been calculated.
    if (Vhcl_CheckFileIdent(vhcl, VhclClass_Car, "", &version) < 0)
        rc = -3;
    car_SimPhase_Set(SP_Init);
    car.AxleR_TwinTiresOn = iGetIntOpt(vhcl, "AxleR.TwinTiresOn", 0);
    car.AxleR2_TwinTiresOn = iGetIntOpt(vhcl, "AxleR2.TwinTiresOn", 0);

    const std::string kind = iGetStrOpt(vhcl, "VehicleModel.Kind", "");
    bool kindOk = true;
    // A missing or empty key means the rigid body. Both names of each kind select the same id.
    if (kind.empty() || kind == "Car" || kind == "RigidBody") {
        VehicleModelId = 0;
    } else if (kind == "CarFlex" || kind == "FlexBody") {
        VehicleModelId = 1;
    } else {
        LogErrF(EC_Init, "Vehicle: Unknown vehicle model kind '%s', key '%s'", kind.c_str(), "VehicleModel.Kind");
        kindOk = false;
        failed = true;
    }
    if (kindOk) {
        const std::string axles = iGetStrOpt(vhcl, "VehicleModel", "Vhcl_2Axle");
        if (axles == "Vhcl_2Axle" || axles == "Vhcl_3Axle" || axles == "Vhcl_4Axle") {
            // The whole string has been compared before, so the character at index 5 is the axle
            // digit. For Vhcl_3Axle '3' - '2' gives 1 additional axle and 4 + 2 * 1 = 6 wheels.
            Vehicle_nAxle = axles[5] - '2';
            Vehicle.Cfg.nWheels = 4 + 2 * Vehicle_nAxle;
        } else {
            LogErrF(EC_Init, "Vehicle: Unknown vehicle axle number '%s'", axles.c_str());
            failed = true;
        }
    }
    PowerCalcOn = iGetIntOpt(SimCore.SimParam, "SimParam.PowerCalcOn", 1);
    // Read after car_Reset, which would clear it, and before newTires, which depends on it.
    car.DummyTestRun = SimCore.TestRun != nullptr ? iGetIntOpt(SimCore.TestRun, "~SimCore.DummyTestRun", 0) : 0;

    if (newTires(vhcl) < 0)
        return -2;
    if (car_New_A(vhcl) < 0)
        return -3;
    // Repeats the choice made in car_Reset, now with the model id and axles of this data set and
    // the body parts in use.
    VhclModel_SetFcns();
    if (Vhcl_MV_Kin_Calc == nullptr) {
        LogErrF(EC_Init, "Vehicle: the body variant '%s' does not exist yet; the vehicle cannot be built", variantName);
        return -3;
    }
    // The variant's table has to be built before Vhcl_MV_Kin_Calc is called further down.
    if (variantMake != nullptr && variantMake() < 0) {
        LogErrF(EC_Init, "Vehicle: the equations of the body variant '%s' cannot be built", variantName);
        return -3;
    }
    if (User_CarMVPreFunc != nullptr)
        car.UserPreFunc = User_CarMVPreFunc;
    if (User_CarMVPostFunc != nullptr)
        car.UserPostFunc = User_CarMVPostFunc;
    if (Vhcl_Frames_New(vhcl) < 0)
        return -4;
    // The slot car's point defaults to the road sensor's offset, which Vhcl_Frames_New has just
    // worked out.
    car.SlotCar.Pos_x = iGetDblOpt(vhcl, "SlotCar.Pos_x", car.RoadSensor.Offset);
    Car.SlotCar.Deviation = iGetDblOpt(SimCore.SimParam, "SlotCar.Deviation", -1);
    if (Car_SoftNew(vhcl) < 0)
        return -5;
    Car_DeclQuants();
    VehicleStruct_DeclQuants();
    car.OffCycle = 1;
    car.Simulating = 0;
    // One pass of the kinematics outside the cycle, with the signals taken from it afterwards.
    Vhcl_MV_Kin_Calc();
    car_Signals_Kin_Calc();
    car_Signals_Dyn_Calc();
    // An earlier code goes before the general -1: a wrong identification together with an unknown
    // model kind returns -3.
    if (failed || built.failed())
        return rc != 0 ? rc : -1;
    if (rc != 0)
        return rc;
    vehicleCfg();
    if (Steering_New(vhcl) < 0)
        return -1;
    if (AppStartInfo.CarTrace) {
        Car_Comments("Model parameters loaded");
        Car_Print("Model parameters loaded");
    }
    // The name outlives a single creation, so the old copy is released before the new one is made.
    // Car_Delete sets the pointer to null after its own release, which free accepts.
    free(Vehicle.SkinFName);
    const char *skin = iGetStrOpt(vhcl, "Movie.Skin.FName", "");
    Vehicle.SkinFName = strdup(skin != nullptr ? skin : "");
    Car_CreateAnimMsg(vhcl);
    car.Ready = 1;
    return 0;
}

// Sets up what belongs to a single run: road handles, the tires' run part, idle values and start
// conditions. Car_New uses it for a new car too. It tries all its steps and returns -1 at the end
// if one of them failed.
int Car_SoftNew(tInfos *vhcl)
{
    deleteRoadHandles(); // handles of an earlier start that was not released are not lost
    bool ok = true;
    for (int j = 0; j < 4; j++) {
        char name[24];
        snprintf(name, sizeof name, "Jack %d", j);
        // The call stands left of the && so that it is made even after an earlier failure; the
        // other way round the remaining handles would be skipped.
        ok = newRoadHandle(&car.Jack[j].Eval, name, 1, 0) && ok;
    }
    int rc = 0;
    // The slot car's handle exists only with a route. Without one it stays null, and that is no
    // error.
    if (Env.RouteId >= 0 && newRoadHandle(&car.SlotCar.Eval, "SlotCar", 0, 7))
        ok = bindRoute(car.SlotCar.Eval, "SlotCar", 0, &rc) && ok;
    else if (Env.RouteId >= 0)
        ok = false;
    auto &rs = car.RoadSensor;
    // Created with or without a route, since the geometric evaluation is also the fallback when
    // the route's evaluation fails.
    ok = newRoadHandle(&rs.Geo, "FARoadSensor Geo", 0, 1) && ok;
    if (Env.RouteId < 0) {
        Log("Road Sensor: evaluation of route/path disabled\n");
    } else {
        rs.WithCurveXY = iGetIntOpt(vhcl, "Sensor.FARoad.WithCurveXY", 0);
        // The curvature adds 32 to the output mask of both handles: 543 becomes 575 here and 31
        // becomes 63 for the path.
        if (newRoadHandle(&rs.Route, "FARoadSensor Route", 0, rs.WithCurveXY ? 575 : 543))
            ok = bindRoute(rs.Route, "FARoadSensor Route", 0, &rc) && ok;
        else
            ok = false;
        if (newRoadHandle(&rs.Path, "FARoadSensor Path", 0, rs.WithCurveXY ? 63 : 31)) {
            if (!bindRoute(rs.Path, "FARoadSensor Path", 1, &rc)) {
                ok = false;
            } else if (rc > 0) {
                // A route without a path is no failure. The handle is dropped, so
                // Vhcl_Frames_FrR_Calc sees null and evaluates the route alone.
                Log("%s: path not specified, only route information is calculated\n", "FARoadSensor Path");
                deleteHandle(rs.Path);
            }
        } else {
            ok = false;
        }
    }
    // Goes over all eight places, not just the wheels in use; places without a twin or without a
    // tire instance are passed over.
    for (int i = 0; i < 8; i++)
        for (tTire *t : {car.pTire[i], car.pTwinTire[i]})
            if (t != nullptr && t->Inst != nullptr && Tire_SoftNew_Head(static_cast<tTireHead *>(t->Inst)) < 0)
                ok = false;
    car.BodyFailed = 0; // a kept car reports a failing step of its new run again
    // A reconfigured run goes on from the distance its vehicle had travelled.
    if (!SimCore.Reconfig)
        Car.Distance = 0;
    if (!SimCore.VhclLoad)
        SimCore_Anim_PublishMsgs_Vhcl();
    Vehicle_GetIdle_GetParam(SimCore.SimParam, &car.Idle);
    // Every test run brings its own start conditions and start speed, also to a kept car.
    if (Car_StartCond_New(nullptr) < 0)
        ok = false;
    return ok ? 0 : -1;
}

// The counterpart of Car_SoftNew: it ends the run for the road handles and the tire instances,
// while the car and its data stay for a further run.
void Car_SoftDelete(void)
{
    deleteRoadHandles();
    for (int i = 0; i < 8; i++)
        for (tTire *t : {car.pTire[i], car.pTwinTire[i]})
            if (t != nullptr && t->Inst != nullptr)
                Tire_SoftDelete_Head(static_cast<tTireHead *>(t->Inst));
}

void Car_Delete(void)
{
    Tire_Cleanup(); // the wheels' tires, twins included
    Car_Susp_Delete();
    Aero_Delete(&car.Aero);
    Steering_Delete();
    Vhcl_Frames_Delete();
    // The flexible body's maps are set to null after their release, so no pointer to a deleted map
    // is left in car.
    for (tLinMap *&m : car.Flex.Map) {
        LMDelete(m);
        m = nullptr;
    }
    Car.YawVel = 0;
    Car.sRoad = 0;
    // For a reconfigured run the distance is put to the configured start distance, and Car_SoftNew
    // then leaves it alone instead of zeroing it.
    if (SimCore.Reconfig)
        Car.Distance = Vehicle.Cfg.StartDistance;
    free(Vehicle.SkinFName);
    // Without this the free in the next Car_New would release the same string a second time.
    Vehicle.SkinFName = nullptr;
    car_EMB_Delete();
    Car_SoftDelete();
    car.Ready = 0;
}

void Car_Cleanup(void)
{
    Aero_Delete(&car.Aero);
    Aero_Cleanup();
    Tire_Cleanup();
}

} // extern "C"
