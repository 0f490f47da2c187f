// Vehicle.cpp — the global vehicle record: clearing it, its "Vhcl." quantities, the wheel names,
// the start speeds derived from the maneuvers' start state, and the start values of a
// reconfigured run.
#include "Vehicle.h"
#include "VehiclePriv.h"

#include "DataDict.h"
#include "DrivManRecord.h"
#include "EnvRecord.h"
#include "Log.h"
#include "SimCore.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <cstring>
#include <string>

// Holds the one vehicle record that the vehicle-level modules share, and prepares it for a run.
// VehicleStruct_Init must come before VehicleStruct_DeclQuants, because clearing the record also
// wipes the wheel pointers that the declaration goes through. For a normal start
// VehicleStruct_Cfg_Update turns the maneuvers' start speed and gear into spin speeds in
// Vehicle.Cfg. For a reconfigured run it does nothing, and Vehicle_Reconfig copies the running
// state into the same start fields instead. The name functions at the end only read constant
// tables.
tVehicle Vehicle;
int Vehicle_nTrailer = 0;
int BrakeDisabled = 0;
int PowerTrainDisabled = 0;
int TrBrakeDisabled = 0;

namespace {

// The position in this list is the wheel number and must match the order in setWheelPointers,
// since the declaration pairs kCarWheels[i] with Wheel[i].
const char *const kCarWheels[] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
// These positions are not record numbers: the rear wheel is entry 1 here, but its values sit in
// Wheel[2].
const char *const kMCycleWheels[] = {"F", "R"};
const char *const kTrailerWheels[] = {"FL", "FR", "RL", "RR", "ML", "MR"};

// Wheel numbers differ from the storage order: FL2 is the third record in tVehicle but has number
// 6, while number 2 is RL. The pointers refer into the global record itself, so they have to be
// set again whenever it is cleared as a whole.
void setWheelPointers()
{
    tVhclWheel *byNumber[8] = {&Vehicle.FL,  &Vehicle.FR,  &Vehicle.RL,  &Vehicle.RR,
                               &Vehicle.RL2, &Vehicle.RR2, &Vehicle.FL2, &Vehicle.FR2};
    memcpy(Vehicle.Wheel, byNumber, sizeof byNumber);
}

// Declares the quantities of one wheel. The number only decides whether the twin tire forces are
// included; the name forms the prefix and w supplies the addresses, so the caller must pass a
// pointer that is already set.
void declWheel(tDDefPrefix *p, const char *name, int number, tVhclWheel *w)
{
    // Replaces the whole prefix, "Vhcl." included, and leaves it on this wheel. Quantities of the
    // vehicle itself therefore have to be declared before the first wheel.
    DDefPrefix(p, "Vhcl.%s.", name);
    DDefMeaning("position of the wheel centre in Fr0");
    DDefDouble4_3x1c(p, "t", "m", w->t, DVA_None);
    DDefMeaning("rotation angles of the wheel against Fr0");
    DDefDouble4_3x1c(p, "r", "rad", w->r, DVA_None);
    DDefMeaning("longitudinal slip of the tire");
    DDefDouble4(p, "LongSlip", "", &w->LongSlip, DVA_None);
    DDefMeaning("side slip angle of the tire");
    DDefDouble4(p, "SideSlip", "rad", &w->SideSlip, DVA_None);
    DDefMeaning("longitudinal tire force");
    DDefDouble4(p, "Fx", "N", &w->Fx, DVA_None);
    DDefMeaning("lateral tire force");
    DDefDouble4(p, "Fy", "N", &w->Fy, DVA_None);
    DDefMeaning("vertical tire force (wheel load)");
    DDefDouble4(p, "Fz", "N", &w->Fz, DVA_None);
    // Numbers 2 to 5 are RL, RR, RL2 and RR2, the rear wheels that can carry twin tires. The
    // motorcycle's rear wheel is passed as number 1 and so gets no twin quantities.
    if (number >= 2 && number <= 5) {
        DDefMeaning("longitudinal force of the twin tire");
        DDefDouble4(p, "FxTwin", "N", &w->FxTwin, DVA_None);
        DDefMeaning("lateral force of the twin tire");
        DDefDouble4(p, "FyTwin", "N", &w->FyTwin, DVA_None);
        DDefMeaning("vertical force of the twin tire");
        DDefDouble4(p, "FzTwin", "N", &w->FzTwin, DVA_None);
    }
    DDefMeaning("rotation angle of the wheel about its axle");
    DDefDouble(p, "rot", "rad", &w->rot, DVA_None);
    DDefMeaning("spin speed of the wheel");
    DDefDouble4(p, "rotv", "rad/s", &w->rotv, DVA_None);
    DDefMeaning("speed of a flat-track belt under the wheel");
    DDefDouble4(p, "vBelt", "m/s", &w->vBelt, DVA_None);
    DDefMeaning("torque of the tire on the wheel about its axle");
    DDefDouble4(p, "Trq_T2W", "Nm", &w->Trq_T2W, DVA_None);
    DDefMeaning("brake torque on the wheel");
    DDefDouble4(p, "Trq_Brake", "Nm", &w->Trq_Brake, DVA_None);
    DDefMeaning("brake torque of the wheel on its carrier");
    DDefDouble4(p, "Trq_B2WC", "Nm", &w->Trq_B2WC, DVA_None);
    DDefMeaning("friction torque of the wheel bearing");
    DDefDouble4(p, "Trq_WhlBearing", "Nm", &w->Trq_WhlBearing, DVA_None);
    DDefMeaning("reaction torque of the driveline on the wheel carrier");
    DDefDouble4(p, "Trq_DL2WC", "Nm", &w->Trq_DL2WC, DVA_None);
    DDefMeaning("drive torque of the driveline on the wheel");
    DDefDouble4(p, "Trq_Drive", "Nm", &w->Trq_Drive, DVA_None);
}

// R = Rz(yaw) Ry(pitch) Rx(roll).
void rotationZYX(double roll, double pitch, double yaw, double R[3][3])
{
    // Angles are in rad. The columns of the result are the turned axes seen in the outer frame:
    // with yaw 90 degrees and no roll or pitch, the first column is (0, 1, 0).
    const double cx = std::cos(roll), sx = std::sin(roll), cy = std::cos(pitch), sy = std::sin(pitch);
    const double cz = std::cos(yaw), sz = std::sin(yaw);
    const double M[3][3] = {{cy * cz, sx * sy * cz - cx * sz, cx * sy * cz + sx * sz},
                            {cy * sz, sx * sy * sz + cx * cz, cx * sy * sz - sx * cz},
                            {-sy, sx * cy, cx * cy}};
    memcpy(R, M, sizeof M);
}

} // namespace

extern "C" {

// Clears the record but carries the configured source across, so that each run starts from the
// source the vehicle file names. Vehicle.Cfg is cleared too, so this has to run before the
// configuration is filled.
int VehicleStruct_Init(void)
{
    const int sourceCfg = Vehicle.SourceCfg;
    memset(&Vehicle, 0, sizeof Vehicle);
    Vehicle.SourceCfg = sourceCfg;
    // The source in use starts out as the configured one; the two are separate fields, so changing
    // Source during a run leaves SourceCfg intact.
    Vehicle.Source = sourceCfg;
    setWheelPointers();
    // No drive-source request until the brake makes one (the powertrain's "not set").
    for (double &t : Vehicle.Trq_DriveSrc_trg)
        t = -99999;
    return 0;
}

// Resets selected outputs only: the operation state, engine values, support torques, wheels and
// wind. Position, motion, configuration and the wheel pointers stay as they are, and no memory is
// released.
int VehicleStruct_Delete(void)
{
    Vehicle.OperationState = Vehicle.OperationError = Vehicle.Ignition = Vehicle.GearNo = 0;
    Vehicle.Engine_rotv = Vehicle.Engine_TrqFull = Vehicle.Engine_TrqDrag = 0;
    memset(Vehicle.SuppTrq, 0, sizeof Vehicle.SuppTrq);
    // The records are named directly instead of being reached through Wheel[], so this also works
    // while those pointers are still null.
    for (tVhclWheel *w :
         {&Vehicle.FL, &Vehicle.FR, &Vehicle.FL2, &Vehicle.FR2, &Vehicle.RL, &Vehicle.RR, &Vehicle.RL2, &Vehicle.RR2})
        memset(w, 0, sizeof *w);
    memset(Vehicle.WindPos, 0, sizeof Vehicle.WindPos);
    memset(Vehicle.Wind_v, 0, sizeof Vehicle.Wind_v);
    return 0;
}

// Hands the dictionary the addresses of fields in the global record. The vehicle class and
// Cfg.nWheels must be settled beforehand, because they decide which quantities exist.
int VehicleStruct_DeclQuants(void)
{
    tVehicle &V = Vehicle;
    const bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    tDDefPrefix *p = DDefaultCreate("Vhcl.");
    DDefMeaning("distance along the route the vehicle drives");
    DDefDouble(p, "sRoad", "m", &V.sRoad, DVA_None);
    DDefMeaning("lateral distance of the vehicle from the route's centre line, positive to the left");
    DDefDouble4(p, "tRoad", "m", &V.tRoad, DVA_None);
    DDefMeaning("distance the vehicle has travelled since the test run started");
    DDefDouble(p, "Distance", "m", &V.Distance, DVA_None);
    DDefMeaning("origin of the body frame Fr1 in Fr0");
    DDefDouble_3x1c(p, "Fr1.", "m", V.Fr1.t_0, DVA_None);
    DDefMeaning("torsion angle of a flexible body's rear part");
    DDefDouble4(p, "Fr1B.rx", "rad", &V.Fr1B_rx, DVA_None);
    DDefMeaning("bending angle of a flexible body's rear part");
    DDefDouble4(p, "Fr1B.ry", "rad", &V.Fr1B_ry, DVA_None);
    DDefMeaning("position of the vehicle's point of interest in Fr0");
    DDefDouble_3x1c(p, "PoI.", "m", V.PoI, DVA_None);
    DDefMeaning("velocity of the point of interest in Fr0");
    DDefDouble4_3x1c(p, "PoI.v", "m/s", V.PoI_v, DVA_None);
    DDefMeaning("acceleration of the point of interest in Fr0");
    DDefDouble4_3x1c(p, "PoI.a", "m/s^2", V.PoI_a, DVA_None);
    DDefMeaning("longitude of the point of interest (with a geographic reference)");
    DDefDouble(p, "PoI.GCS.Long", "rad", &V.PoI_GCS.Long, DVA_None);
    DDefMeaning("latitude of the point of interest (with a geographic reference)");
    DDefDouble(p, "PoI.GCS.Lat", "rad", &V.PoI_GCS.Lat, DVA_None);
    DDefMeaning("elevation of the point of interest");
    DDefDouble(p, "PoI.GCS.Elev", "m", &V.PoI_GCS.Elev, DVA_None);
    static const char *const v1[] = {"PoI.vx_1", "PoI.vy_1", "PoI.vz_1"};
    static const char *const a1[] = {"PoI.ax_1", "PoI.ay_1", "PoI.az_1"};
    static const char *const axis[] = {"longitudinal", "lateral", "vertical"};
    for (int i = 0; i < 3; i++) {
        DDefMeaning((std::string(axis[i]) + " speed of the point of interest in Fr1").c_str());
        DDefDouble4(p, v1[i], "m/s", &V.PoI_v_1[i], DVA_None);
    }
    for (int i = 0; i < 3; i++) {
        DDefMeaning((std::string(axis[i]) + " acceleration of the point of interest in Fr1").c_str());
        DDefDouble4(p, a1[i], "m/s^2", &V.PoI_a_1[i], DVA_None);
    }
    DDefMeaning("speed of the vehicle");
    DDefDouble4(p, "v", "m/s", &V.v, DVA_None);
    if (!mcycle) {
        DDefMeaning("position of the trailer hitch in Fr0");
        DDefDouble4_3x1c(p, "Hitch.", "m", V.Hitch, DVA_None);
    }

    // The table lives only during this call, but var points into the global record, so the
    // declared addresses stay valid. A further scalar of this kind needs just one more row.
    const struct {
        const char *name, *unit;
        double *var;
        const char *meaning;
    } angles[] = {{"Yaw", "rad", &V.Yaw, "yaw angle of the vehicle in Fr0, counter-clockwise from the x axis"},
                  {"YawRate", "rad/s", &V.YawRate, "yaw rate of the vehicle, positive turning left"},
                  {"YawAcc", "rad/s^2", &V.YawAcc, "yaw acceleration of the vehicle"},
                  {"Pitch", "rad", &V.Pitch, "pitch angle of the vehicle against the road, positive nose down"},
                  {"PitchVel", "rad/s", &V.PitchVel, "pitch rate of the vehicle"},
                  {"PitchAcc", "rad/s^2", &V.PitchAcc, "pitch acceleration of the vehicle"},
                  {"Roll", "rad", &V.Roll, "roll angle of the vehicle against the road, positive to the right"},
                  {"RollVel", "rad/s", &V.RollVel, "roll rate of the vehicle"},
                  {"RollAcc", "rad/s^2", &V.RollAcc, "roll acceleration of the vehicle"},
                  {"Steer.Ang", "rad", &V.Steer.Ang, "steering wheel angle, positive to the left"},
                  {"Steer.Vel", "rad/s", &V.Steer.Vel, "steering wheel speed"},
                  {"Steer.Acc", "rad/s^2", &V.Steer.Acc, "steering wheel acceleration"},
                  {"Steer.Trq", "Nm", &V.Steer.Trq, "torque at the steering wheel"}};
    for (const auto &a : angles) {
        DDefMeaning(a.meaning);
        DDefDouble4(p, a.name, a.unit, a.var, DVA_None);
    }
    DDefMeaning("wind velocity at the vehicle in Fr0");
    DDefDouble4_3x1c(p, "Wind.v", "m/s", V.Wind_v, DVA_None);

    DDefMeaning("1 while the ignition is on");
    // The last two arguments are the number of states and the lowest one: 2 from 0 here, 5 from 0
    // for the operation state, and 3 from -1 for the error, which covers -1, 0 and 1.
    DDefStates(DDefInt(p, "Ignition", "", &V.Ignition, DVA_None), 2, 0);
    DDefMeaning("operation state: 0 absent, 1 power off, 2 accessories on, 3 power on, 4 ready to drive");
    DDefStates(DDefInt(p, "OperationState", "", &V.OperationState, DVA_None), 5, 0);
    DDefMeaning("error of the vehicle's operation state change, -1..1 (0 none)");
    DDefStates(DDefInt(p, "OperationError", "", &V.OperationError, DVA_None), 3, -1);
    DDefMeaning("engine speed");
    DDefDouble4(p, "Engine.rotv", "rad/s", &V.Engine_rotv, DVA_None);
    DDefMeaning("gear engaged, 0 neutral, negative reverse");
    DDefInt(p, "GearNo", "", &V.GearNo, DVA_None);

    // A motorcycle keeps its front wheel in record 0 and its rear wheel in record 2, the slots of
    // FL and RL.
    if (mcycle) {
        declWheel(p, kMCycleWheels[0], 0, V.Wheel[0]);
        declWheel(p, kMCycleWheels[1], 1, V.Wheel[2]);
    } else {
        // Limited to 4..8, so a configuration that still holds 0 wheels declares the four standard
        // ones, and a count above 8 can't run past the name table.
        const int n = V.Cfg.nWheels < 4 ? 4 : V.Cfg.nWheels > 8 ? 8 : V.Cfg.nWheels;
        for (int i = 0; i < n; i++)
            declWheel(p, kCarWheels[i], i, V.Wheel[i]);
    }
    DDefaultDelete(p);
    return 0;
}

// Each wheel rolls at v / radius, the driveline turns iDiff times faster, and the engine faster
// again by the gear ratio. With 10 m/s, radius 0.31 m, iDiff 4 and a first gear of 3.4 this gives
// 32.3, 129.0 and 438.7 rad/s. The ratios, radius and gearbox kind must be in Cfg before the call.
int VehicleStruct_Cfg_Update(void)
{
    // Recomputing here would overwrite the engine speed that Vehicle_Reconfig took from the
    // running vehicle.
    if (SimCore.Reconfig)
        return 0;
    tVhclCfg &cfg = Vehicle.Cfg;
    // A ratio of 0 counts as not given; left at 0 it would make the driveline and engine speeds 0
    // at any speed.
    if (cfg.iDiff == 0)
        cfg.iDiff = 1;
    const double v = DrivMan.Init.Velocity;
    const int n = vq::vehicle::clampWheels(cfg.nWheels);
    // The 0.3 m fallback avoids a division by zero when no rolling radius is known.
    const double w = n > 0 ? v / (cfg.WhlRadius > 0 ? cfg.WhlRadius : 0.3) : 0;
    const bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    double e = 0;
    for (int i = 0; i < n; i++) {
        // Motorcycle wheels 0 and 1 go to entries 0 and 2, matching their records. The index check
        // below is needed because 2 * i leaves the array from i = 4 on. Only entries still at 0
        // are filled, so a speed set earlier is kept.
        const int idx = mcycle ? 2 * i : i;
        if (idx < 8 && cfg.Wheel_rotv0[idx] == 0)
            cfg.Wheel_rotv0[idx] = w;
        e += w;
    }
    // The limit is 2 km/h in m/s and applies in both directions. Up to it the engine starts at 0,
    // while the wheel speeds have already been filled in.
    if (std::fabs(v) <= 0.5555555555555556) {
        cfg.rotv0_Engine = 0;
        return 0;
    }
    const int g = DrivMan.Init.GearNo;
    // Neutral, or a gear outside the tables, counts as ratio 1. The tables have 43 entries with
    // entry 0 unused, so gear 3 reads iFGear[3] and gear -1 reads iBGear[1].
    double f = 1;
    if (g > 0 && g <= 42)
        f = cfg.iFGear[g];
    else if (g < 0 && g >= -42)
        f = cfg.iBGear[-g];
    // A vehicle without wheels has no wheel speed to average: its driveline starts at rest.
    const double mean = n > 0 ? e / n : 0;
    cfg.rotv0_DL = mean * cfg.iDiff;
    // Backward ratios can be negative, as the default -4.0 is, so the sign is dropped to start the
    // engine forwards. At low speed the product can fall below idle: 1 m/s in the default first
    // gear gives 1 / 0.31 * 4 * 3.4 = 43.9 rad/s against an idle of 83.8.
    cfg.rotv0_Engine = std::fabs(mean * cfg.iDiff * f);
    // A manual gearbox in neutral or behind the pressed clutch turns the engine at idle, not with
    // the wheels: started at the wheels' speed it stalled on a slow rolling start.
    if (cfg.GBKind == 1 && (g == 0 || DrivMan.Init.Clutch >= 0.5) && cfg.Engine_rotv_idle > 0)
        cfg.rotv0_Engine = cfg.Engine_rotv_idle;
    // An automatic rolling against its start gear (backwards in drive, forwards in reverse) has its
    // gearbox input turning backwards: started at that speed forwards, its converter drove the
    // wheels against the car's motion. The engine idles.
    if (cfg.GBKind >= 2 && ((g > 0 && v < 0) || (g < 0 && v > 0)) && cfg.Engine_rotv_idle > 0)
        cfg.rotv0_Engine = cfg.Engine_rotv_idle;
    return 0;
}

// Takes motion, attitude, gear, clutch and engine speed from the running vehicle, then shifts the
// position and places it on the road. The start values up to StartPos are written before the road
// is searched, so they have changed even when the result is -1.
int Vehicle_Reconfig(void)
{
    tVehicle &V = Vehicle;
    tVhclCfg &cfg = V.Cfg;
    DrivMan.Init.Velocity = V.v;
    DrivMan.Init.GearNo = V.GearNo;
    DrivMan.Init.SteerAng = V.Steer.Ang;
    DrivMan.Init.Clutch = VehicleControl.Clutch;
    cfg.StartRoll = V.Roll;
    cfg.StartYaw = V.Yaw;
    cfg.StartPitch = V.Pitch;
    cfg.rotv0_Engine = V.Engine_rotv;
    cfg.StartDistance = V.Distance;
    double R[3][3];
    rotationZYX(V.Roll, V.Pitch, V.Yaw, R);
    // The shift is given in the vehicle's own axes and has no vertical part. At yaw 90 degrees, dx
    // = 1 moves the start 1 m along y of Fr0.
    const double dx = SimCore.ReconfigArg[0], dy = SimCore.ReconfigArg[1];
    for (int i = 0; i < 3; i++)
        cfg.StartPos[i] = V.Fr1.t_0[i] + R[i][0] * dx + R[i][1] * dy;

    double point[3], s = 0, dir[3];
    const int found =
        vq::vehicle::reconfigStartOnRoad("Vehicle reconfiguration: ", cfg.StartPos, Env.RouteId, point, &s, dir);
    if (found < 0)
        return -1;
    // Without a route there is no road direction, so the start direction is the vehicle's own x
    // axis, the first column of R, in which roll does not appear. With a route, position,
    // direction and sRoad are replaced together and only if a point was found; otherwise all three
    // keep their values.
    if (Env.RouteId < 0) {
        if (found > 0)
            memcpy(DrivMan.Init.Pos, point, sizeof point);
        DrivMan.Init.sRoad = 0;
        const double cp = std::cos(V.Pitch);
        DrivMan.Init.Ori[0] = cp * std::cos(V.Yaw);
        DrivMan.Init.Ori[1] = cp * std::sin(V.Yaw);
        DrivMan.Init.Ori[2] = -std::sin(V.Pitch);
    } else if (found > 0) {
        memcpy(DrivMan.Init.Pos, point, sizeof point);
        memcpy(DrivMan.Init.Ori, dir, sizeof dir);
        DrivMan.Init.sRoad = s;
    }
    return 0;
}

// Each class has its own bound, so index 2 gives "" for a motorcycle but "RL" for a car. A class
// that is neither motorcycle nor trailer uses the car list. The strings are constants and must not
// be freed.
const char *Vehicle_TireNo_StrC(int vhclClass, int index)
{
    if (vhclClass == VhclClass_MCycle)
        return index >= 0 && index < 2 ? kMCycleWheels[index] : "";
    if (vhclClass == VhclClass_Trailer || vhclClass == VhclClass_Trailer2)
        return index >= 0 && index < 6 ? kTrailerWheels[index] : "";
    return index >= 0 && index < 8 ? kCarWheels[index] : "";
}

const char *Vehicle_TireNo_Str(int index)
{
    return Vehicle_TireNo_StrC(SimCore.VhclClass, index);
}

// Both trailer classes share one list, so the first one can stand for either.
const char *Trailer_TireNo_Str(int index)
{
    return Vehicle_TireNo_StrC(VhclClass_Trailer, index);
}

// The upper range is tested first because its numbers also pass the test for 10. Number 13 becomes
// trailer index 3, "RR", and 24 becomes second trailer index 4, "ML". Gaps such as 8 or 16 fall
// outside their list and give "".
const char *Tire_TireNo_Str(int tireNo)
{
    if (tireNo >= 20)
        return Vehicle_TireNo_StrC(VhclClass_Trailer2, tireNo - 20);
    if (tireNo >= 10)
        return Trailer_TireNo_Str(tireNo - 10);
    return Vehicle_TireNo_Str(tireNo);
}

// Uses the numbering of VehicleModelId as Vehicle_GetVhclCfg sets it; any id other than 1 counts
// as "Generic".
const char *VehicleModel_Str(int id)
{
    return id == 1 ? "CarFlex" : "Generic";
}

} // extern "C"
