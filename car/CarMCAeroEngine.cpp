// CarMCAeroEngine.cpp — two component checks of the car in design configuration: a wind of fixed
// speed turned around the standing car gives the aerodynamic coefficients and forces over the wind
// angle; the engine driven at prescribed speeds and pedal positions gives its torque map with the
// drive force and speed each gear makes of it.
#include "CarMCPriv.h"
#include "CarPriv.h"

#include "DataDict.h"
#include "Engine.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "TrailerRecord.h"
#include "Vehicle.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace vq::carmodel;
using namespace vq::carmodel::mc;

namespace {

// Range keys: "start end" as two values, missing values keep the defaults.
void readRange(tInfos *mc, const char *key, double &lo, double &hi)
{
    // Preloading the defaults lets a key with one value replace the start alone: "-90" against
    // defaults -180 and 180 gives -90 to 180.
    double v[2] = {lo, hi};
    int rows = 0;
    double buf[8];
    if (iGetTableOpt(mc, key, buf, 8, 1, &rows) == 0) {
        if (rows >= 1)
            v[0] = buf[0];
        if (rows >= 2)
            v[1] = buf[1];
    }
    lo = v[0];
    hi = v[1];
}

// The kind's own quantities, declared into the result writer instead of the data dictionary.
void declKindQuants(tModelOp op, void *inst)
{
    // A kind without a declare operation adds no columns of its own.
    if (op == nullptr)
        return;
    // The redirect must enclose just this one call; without the reset below, later dictionary
    // definitions would end up in the result writer as well.
    DDictRedirectDef(OutQuant_DDictDef);
    reinterpret_cast<void (*)(void *)>(op)(inst);
    DDictRedirectDef(nullptr);
}

// ---- aerodynamics -------------------------------------------------------------------------------

struct AeroOut {
    // The writer gets the addresses of these fields, so the object has to live until OutQuant_End.
    // c[] follows the order of the column names: drag, side, lift, roll, pitch, yaw.
    double tau, c[6], cDragA, cLiftF_front, cLiftF_rear, cSideF_front, cSideF_rear;
    double tau2;
};

void aeroHeader(double windKmh, double ax)
{
    ModelCheck_OutQuant_AppendTRInfo();
    OutQuant_AppendLine("Aero.WindVel =  %g", windKmh);
    OutQuant_AppendLine("Aero.Ax =       %g", ax);
}

// The wind sits in Vehicle and not in the car record that the frame puts back, so the exits of the
// aerodynamics check clear it by hand.
void windOff()
{
    Vehicle.Wind_v[0] = Vehicle.Wind_v[1] = Vehicle.Wind_v[2] = 0;
}

// ---- engine torque ------------------------------------------------------------------------------

struct EngineRow {
    // rotv is held in rad/s and Power in W, though their columns are declared as rpm and kW. iGas
    // and iRot are the indices of the grid point the row belongs to.
    double Time;
    int iGas, iRot;
    double rotv, Torque, Power, Gas;
};

// {iDriveLine, vVehicle, kappa, Frc_drive, Pwr_drive} per gear, forward gears first.
constexpr int kMaxGears = 84;
struct GearEntry {
    double iDriveLine, vVehicle, kappa, Frc_drive, Pwr_drive;
};

// Row and Gears stand at file scope because the writer is given their addresses once and
// OutQuant_PutVec takes no values: whatever they hold at that call becomes the row.
EngineRow Row;
GearEntry Gears[kMaxGears];

// Each count is clamped to 0..42, so the sum cannot pass the 84 entries of Gears. Six forward
// gears and one reverse give 7; an invalid vehicle configuration gives 0 and thereby no gear
// columns.
int gearCount(int &nF, int &nB)
{
    nF = Vehicle.Cfg.Valid ? std::max(0, std::min(Vehicle.Cfg.nFGears, 42)) : 0;
    nB = Vehicle.Cfg.Valid ? std::max(0, std::min(Vehicle.Cfg.nBGears, 42)) : 0;
    return nF + nB;
}

double totalMass()
{
    double m = car.GenBody1.mass;
    if (Vehicle_nTrailer >= 1)
        m += Trailer.TotalMass;
    if (Vehicle_nTrailer >= 2)
        m += Trailer2.TotalMass;
    return m;
}

// Declares the columns of one file and its header lines. An invalid vehicle configuration still
// returns 0, and the file then carries the engine columns without gears; -1 tells engineFile to
// drop the file.
int engineAddQuants()
{
    OutQuant_AddDbl4(nullptr, "Time", "s", &Row.Time);
    OutQuant_AddInt(nullptr, "iRot", "", &Row.iRot);
    OutQuant_AddInt(nullptr, "iGas", "", &Row.iGas);
    OutQuant_AddDbl4(nullptr, "nRot", "rpm", &Row.rotv);
    OutQuant_AddDbl4(nullptr, "Gas", "", &Row.Gas);
    OutQuant_AddDbl4(nullptr, "Torque", "Nm", &Row.Torque);
    OutQuant_AddDbl4(nullptr, "Power", "kW", &Row.Power);
    declKindQuants(powerTrain.PTEngine.Kind.Op[PTOp_DeclQuants], powerTrain.PTEngine.Inst);
    ModelCheck_OutQuant_AppendTRInfo();
    if (!Vehicle.Cfg.Valid)
        return 0;
    // The radius is a divisor in engineEval, so a value of 0 or less is logged as an error and
    // ends the file before any row is computed.
    if (Vehicle.Cfg.WhlRadius <= 0) {
        LogErrF(EC_General, "Vehicle config struct: Incorrect wheel radius Vehicle.Cfg.WhlRadius=%g",
                Vehicle.Cfg.WhlRadius);
        Vehicle.Cfg.WhlRadius = 0.3;
        return -1;
    }
    int nF = 0, nB = 0;
    gearCount(nF, nB);
    OutQuant_AppendLine("PT.GB.nFGears =   %d", nF);
    OutQuant_AppendLine("PT.GB.nBGears =   %d", nB);
    OutQuant_AppendLine("PT.iDiff =        %g", Vehicle.Cfg.iDiff);
    OutQuant_AppendLine("PT.WhlRadius =    %g", Vehicle.Cfg.WhlRadius);
    OutQuant_AppendLine("PT.Gas =          %g", Row.Gas);
    OutQuant_AppendLine("PT.Engine.rotv =  %g", Row.rotv);
    OutQuant_AppendLine("Vehicle.MassTotal =  %g", totalMass());
    for (int g = 0; g < nF + nB; g++) {
        const bool fwd = g < nF;
        char pre[32];
        // Reverse gears count from 1 again: with nF = 6, g = 5 gives "FGear.6." and g = 6 gives
        // "BGear.1.".
        snprintf(pre, sizeof pre, "%s.%d.", fwd ? "FGear" : "BGear", fwd ? g + 1 : g - nF + 1);
        tDDefPrefix *p = DDefaultCreate("%s", pre);
        GearEntry &e = Gears[g];
        OutQuant_AddDbl4(p, "iDriveLine", "", &e.iDriveLine);
        OutQuant_AddDbl4(p, "vVehicle", "km/h", &e.vVehicle);
        OutQuant_AddDbl4(p, "kappa", "1/m", &e.kappa);
        OutQuant_AddDbl4(p, "Frc_drive", "N", &e.Frc_drive);
        OutQuant_AddDbl4(p, "Pwr_drive", "kW", &e.Pwr_drive);
        DDefaultDelete(p);
    }
    return 0;
}

// Computes one operating point, speed s in rad/s and pedal g, into Row and Gears. The engine keeps
// its state from one call to the next, so the order of the points is part of the result.
void engineEval(double s, double g)
{
    PowerTrain.EngineCU_IF.Load = g;
    // Set anew at each point, so fuel burnt at one point does not lower the level the next one
    // starts from.
    PowerTrain.FuelLevel = 50;
    Row.Time += 100;
    Row.rotv = s;
    Row.Gas = g;
    // The speed is imposed on the engine through the clutch input; it is not a result of the
    // torque.
    PowerTrain.Clutch_IF.rotv_in = s;
    Engine_Calc(100);
    Row.Torque = PowerTrain.Engine_IF.Trq;
    Row.Power = Row.Torque * s;
    if (!Vehicle.Cfg.Valid || Vehicle.Cfg.WhlRadius <= 0)
        return;
    int nF = 0, nB = 0;
    gearCount(nF, nB);
    for (int g2 = 0; g2 < nF + nB; g2++) {
        const bool fwd = g2 < nF;
        const double ratio = fwd ? Vehicle.Cfg.iFGear[g2 + 1] : Vehicle.Cfg.iBGear[g2 - nF + 1];
        GearEntry &e = Gears[g2];
        // Reverse gears get their sign here. Ratio 3 with iDiff 4 and radius 0.3 m makes
        // iDriveLine 12 and kappa 40 1/m; 400 rad/s and 200 Nm then give 10 m/s, 8000 N and 80 kW.
        // In reverse, speed and force both turn negative and the power stays positive.
        e.iDriveLine = (fwd ? 1 : -1) * Vehicle.Cfg.iDiff * ratio;
        e.kappa = e.iDriveLine / Vehicle.Cfg.WhlRadius;
        // A gear with ratio 0 reports speed 0 instead of dividing by zero.
        e.vVehicle = e.kappa != 0 ? s / e.kappa : 0;
        e.Frc_drive = e.kappa * Row.Torque;
        e.Pwr_drive = e.Frc_drive * e.vVehicle;
    }
}

// One result file: declared, created, then filled by rows(); false when it could not be made.
template <class Rows> bool engineFile(const std::string &name, Rows rows)
{
    OutQuant_Init(64);
    // A failed declaration skips the file creation, and both failures still close the writer that
    // was opened above.
    if (engineAddQuants() != 0 || ModelCheck_CreateFile(name.c_str()) != 0) {
        OutQuant_End();
        return false;
    }
    rows();
    OutQuant_End();
    return true;
}

} // namespace

extern "C" {

int DoMC_Aerodynamics(tInfos *mc)
{
    // Leaves before the frame is built, so a check that is switched off touches neither phase nor
    // car.
    if (iGetLongOpt(mc, "Aero.DoIt", 0) != 1)
        return 1;
    CheckFrame frame;
    const std::string fname = iGetStrOpt(mc, "Aero.OutFName", "Aero");
    double tau0 = -180, tau1 = 180;
    readRange(mc, "Aero.tau", tau0, tau1);
    tau0 *= DegToRad;
    tau1 *= DegToRad;
    const long n = iGetLongOpt(mc, "Aero.tau.Steps", 101);
    // The default of 100 km/h becomes 27.8 m/s.
    const double windKmh = iGetDblOpt(mc, "Aero.WindVel", 100), v = windKmh / 3.6;

    // Lever arms of the axles (mean x of their wheel carriers) from the aerodynamic marker.
    double xf = car.xFront - car.Aero.Marker_1[0];
    double xr = car.xRear - car.Aero.Marker_1[0];
    // The distance between the axles divides the front and rear shares below. The logged error
    // keeps the sweep loop from starting, and the substitutes 1 and -1 keep that distance at 2.
    if (xf - xr <= 0) {
        LogErrF(EC_General, "Front axle must be in front of rear axle");
        xf = 1;
        xr = -1;
    }
    const tModelDescr *kind = Model_Lookup(ModelClass_Aero, "Coeff6x1");
    // The sweep passes the model's instance straight to Aero_Coeff6x1_Calc, which fits this kind
    // alone. With another kind the check ends as done, without a result file.
    if (kind == nullptr || car.Aero.Calc == nullptr || reinterpret_cast<tModelOp>(car.Aero.Calc) != kind->Slot[1]) {
        Log("ModelCheck Aero: Unsupported aerodynamics model active\n");
        frame.done(1);
        windOff();
        return 0;
    }
    const double ax = iGetDblOpt(SimCore.VehicleInf, "Aero.Ax", 0);

    AeroOut o{};
    // The table as the data set gives it, within the angle range.
    if (OutQuant_Init(20) != 0) {
        windOff();
        return -1;
    }
    OutQuant_AddDbl4(nullptr, "tau", "deg", &o.tau);
    static const char *const names[6] = {"cDragF", "cSideF", "cLiftF", "cRollTrq", "cPitchTrq", "cYawTrq"};
    for (int k = 0; k < 6; k++)
        OutQuant_AddDbl4(nullptr, names[k], "", &o.c[k]);
    if (ModelCheck_CreateFile((fname + "_in").c_str()) != 0) {
        OutQuant_End();
        windOff();
        return -1;
    }
    aeroHeader(windKmh, ax);
    int rows = 0;
    // The table comes column by column, angle first, and is freed here. With 4 rows, cSideF of row
    // 2 is table[(1 + 1) * 4 + 2] = table[10].
    double *table = iGetTable2(SimCore.VehicleInf, "Aero.Coeff", 7, &rows);
    if (rows < 0) {
        free(table);
        OutQuant_End();
        LogErrF(EC_General, "ModelCheck Aerodynamics is not possible due to missed 'Aero.Coeff' parameter");
        windOff();
        return -1;
    }
    for (int r = 0; table != nullptr && r < rows; r++) {
        const double tau = table[r] * DegToRad;
        // Limits and table angles go through the same conversion, so a row exactly on a limit is
        // kept.
        if (tau < tau0 || tau > tau1)
            continue;
        o.tau = tau;
        for (int k = 0; k < 6; k++)
            o.c[k] = table[(1 + k) * rows + r];
        OutQuant_PutVec();
    }
    free(table);
    OutQuant_End();

    // The sweep through the aerodynamics kind.
    if (OutQuant_Init(20) != 0) {
        windOff();
        return -1;
    }
    tAero &a = car.Aero;
    OutQuant_AddDbl4(nullptr, "tau", "deg", &o.tau);
    for (int k = 0; k < 6; k++)
        OutQuant_AddDbl4(nullptr, names[k], "", &o.c[k]);
    OutQuant_AddDbl4(nullptr, "cDragA", "m^2", &o.cDragA);
    OutQuant_AddDbl4(nullptr, "cLiftF_front", "", &o.cLiftF_front);
    OutQuant_AddDbl4(nullptr, "cLiftF_rear", "", &o.cLiftF_rear);
    OutQuant_AddDbl4(nullptr, "cSideF_front", "", &o.cSideF_front);
    OutQuant_AddDbl4(nullptr, "cSideF_rear", "", &o.cSideF_rear);
    OutQuant_AddDbl4_3x1(nullptr, "Frc_1", "N", a.IF.Frc_1);
    OutQuant_AddDbl4_3x1(nullptr, "Trq_1", "Nm", a.IF.Trq_1);
    OutQuant_AddDbl4_3x1(nullptr, "vres_1", "m/s", a.IF.ApproachVel_1);
    OutQuant_AddDbl4(nullptr, "tau_1", "deg", &a.IF.tau_1);
    OutQuant_AddDbl4(nullptr, "tau2_1", "deg", &a.IF.tau_2pi);
    declKindQuants(reinterpret_cast<tModelOp>(a.DeclQuants), a.Inst);
    if (ModelCheck_CreateFile(fname.c_str()) != 0) {
        OutQuant_End();
        windOff();
        return -1;
    }
    aeroHeader(windKmh, ax);
    // 101 steps over 360 deg are 3.6 deg apart, both ends included. A single step evaluates tau0
    // alone, whatever the step width.
    const double step = n >= 2 ? (tau1 - tau0) / (double)(n - 1) : tau1 - tau0;
    const double l = xf - xr, L = a.lReference;
    for (long w = 0; w < n && !frame.errorLogged() && !frame.stopRequested(); w++) {
        const double tau = tau0 + (double)w * step;
        // At tau = 0 the wind blows along -x, onto the front of the standing car; at 90 deg it
        // blows along -y.
        Vehicle.Wind_v[0] = -v * std::cos(tau);
        Vehicle.Wind_v[1] = -v * std::sin(tau);
        Vehicle.Wind_v[2] = 0;
        car_Aero_Calc(0.001);
        double c[6] = {0, 0, 0, 0, 0, 0};
        // car_Aero_Calc has filled the interface with approach velocity and angle; this second
        // call on the same interface fetches the bare coefficients, which the forces no longer
        // show.
        Aero_Coeff6x1_Calc(a.Inst, &a.IF, c);
        // Drag, side, pitch and yaw change sign for the output, lift and roll keep theirs.
        o.c[0] = -c[0];
        o.c[1] = -c[1];
        o.c[2] = c[2];
        o.c[3] = c[3];
        o.c[4] = -c[4];
        o.c[5] = -c[5];
        o.cDragA = -c[0] * ax;
        // Moment balance about the marker. With xf = 1, xr = -2 and lift 0.3 the front takes 0.2
        // and the rear 0.1; a pitch coefficient of 0.05 with L = 3 shifts 0.05 from rear to front.
        // Front and rear add up to the whole coefficient.
        o.cLiftF_front = o.c[2] * (-xr) / l + o.c[4] * L / l;
        o.cLiftF_rear = o.c[2] * xf / l - o.c[4] * L / l;
        o.cSideF_front = o.c[1] * (-xr) / l + o.c[5] * L / l;
        o.cSideF_rear = o.c[1] * xf / l - o.c[5] * L / l;
        o.tau = a.IF.tau_1;
        OutQuant_PutVec();
    }
    OutQuant_End();
    frame.done(1);
    windOff();
    return 0;
}

// Writes the whole map into one file, then one file for each pedal step over speed, then five
// files at fixed speeds over the pedal. Unlike the aerodynamics check it runs unless switched off.
int DoMC_EngineTorque(tInfos *mc)
{
    if (iGetLongOpt(mc, "EngineTrq.DoIt", 1) != 1)
        return 1;
    Row = EngineRow{};
    for (GearEntry &g : Gears)
        g = GearEntry{};
    CheckFrame frame;
    const std::string fname = iGetStrOpt(mc, "EngineTrq.OutFName", "EngineTrq");
    double s0 = 0, s1 = 8000, g0 = 0, g1 = 1;
    readRange(mc, "EngineTrq.RotSpeed", s0, s1);
    s0 *= 0.104719755;
    s1 *= 0.104719755;
    readRange(mc, "EngineTrq.GasPedal", g0, g1);
    const long n = iGetLongOpt(mc, "EngineTrq.RotSpeed.Steps", 101);
    const long m = iGetLongOpt(mc, "EngineTrq.GasPedal.Steps", 11);
    // Steps of 1 would divide by zero, so the divisor is then 1 and the start value alone is
    // evaluated.
    const double ds = (s1 - s0) / (n < 2 ? 1.0 : (double)(n - 1));
    const double dg = (g1 - g0) / (m < 2 ? 1.0 : (double)(m - 1));

    if (powerTrain.PTEngine.Kind.Op[PTOp_Calc] == nullptr) {
        frame.done(1);
        return 0;
    }
    PowerTrain.EngineCU_IF.Ignition = 1;
    auto stop = [&] { return frame.errorLogged() || frame.stopRequested(); };
    auto speeds = [&](long i) {
        for (long j = 0; j < n && !stop(); j++) {
            Row.iGas = (int)i;
            Row.iRot = (int)j;
            engineEval(s0 + (double)j * ds, g0 + (double)i * dg);
            OutQuant_PutVec();
        }
    };
    bool ok = engineFile(fname, [&] {
        for (long i = 0; i < m && !stop(); i++)
            speeds(i);
    });
    char name[512];
    for (long i = 0; ok && i < m && !stop(); i++) {
        snprintf(name, sizeof name, "%s_Gas%02ld", fname.c_str(), i);
        ok = engineFile(name, [&] { speeds(i); });
    }
    // Five speeds at quarters of the range, by default 0, 2000, 4000, 6000 and 8000 rpm.
    for (int i = 0; ok && i <= 4 && !stop(); i++) {
        const double s = s0 + i * (s1 - s0) * 0.25;
        snprintf(name, sizeof name, "%s_n%02d", fname.c_str(), i);
        ok = engineFile(name, [&] {
            for (int j = 0; j <= 100 && !stop(); j++) {
                const double g = g0 + j * (g1 - g0) / 100;
                Row.iGas = j;
                Row.iRot = i;
                // The point is computed 100 times and written once, so the row shows the engine
                // after it has stayed at this speed and pedal; Row.Time moves on by 10000 between
                // rows.
                for (int k = 0; k < 100; k++)
                    engineEval(s, g);
                OutQuant_PutVec();
            }
        });
    }
    // Back to rest with a full tank.
    PowerTrain.Clutch_IF.rotv_in = 0;
    PowerTrain.EngineCU_IF.Load = 0;
    PowerTrain.EngineCU_IF.Ignition = 0;
    // The sweeps left their own fuel level behind, so an external flow refills the tank during the
    // calls below and is then shut off again.
    PowerTrain.FuelFlow_ext = 20;
    for (int k = 0; k < 100; k++)
        Engine_Calc(100);
    PowerTrain.FuelFlow_ext = 0;
    // Tested after the shutdown, so a failed file also leaves the engine at rest.
    if (!ok)
        return -1;
    frame.done(1);
    return 0;
}

} // extern "C"
