// BrakeHydESP.h — the instance of the hydraulic brake system "HydESP": booster and master cylinder,
// two brake circuits with their valves, pump, accumulators and wheel cylinders. Pressures in bar,
// volumes in m^3, flows in m^3/s, forces in N, lengths in m.
#pragma once

#include "BrakeHyd.h"

#include <vector>

struct tLinMap;
struct tLinMap2D;

namespace esp {

enum { FL = 0, FR, RL, RR, nWheel = 4 };

// Opening of a solenoid valve over pressure difference and command, and its opening and closing
// rates over pressure difference (1/s).
struct ValveDyn {
    tLinMap2D *transfer = nullptr;
    tLinMap *openRate = nullptr;
    tLinMap *closeRate = nullptr;
};

enum { Stage_Single = 0, Stage_Large = 1, Stage_Small = 2 };

struct Solenoid {
    double qOriGr = 0; // large stage, or the only orifice of a single-stage valve
    double qOriSm = 0;
    double qPi = 1, qPiRef = 1; // pipe coefficient now and at the reference viscosity
    double pSm2Gr = 0, pGr2Sm = 0;
    int state = Stage_Single;
    double alpha = 0; // opening 0..1
    ValveDyn *dyn = nullptr;
    double vol = 0, volFilt = 0; // raw and filtered volume of the last step
    double q = 0;                // filtered flow
    double dp = 0;
};

struct CheckValve {
    double qOri = 0;
    double qPi = 1, qPiRef = 1;
    double vol = 0, q = 0, dp = 0;
};

struct Accumulator { // LPA
    double V0 = 0, vMax = 0, V = 0, pMin = 0, pMax = 0, p = 0, slope = 0;
};

struct Volume { // attenuator, suction line
    double dp2dv = 0, V = 0, p = 0;
};

struct Circuit {
    int wheel[2] = {0, 0};
    Accumulator lpa;
    Volume att, supp;
    double pumpVol = 0, pumpQ = 0, pumpDp = 0;
};

struct WheelBrake {
    double area = 0;          // piston area, m^2
    double rBrake = 0;        // effective radius, m
    tLinMap *ratio = nullptr; // pressure to torque factor
    tLinMap *pv = nullptr;    // volume to pressure
    double p = 0, V = 0;
};

enum { Boo_None = 0, Boo_Mechanical, Boo_TargetPressure, Boo_PressureGradient, Boo_External };

struct Booster {
    int type = Boo_None;
    double a = 1, a1 = 1;
    double F1_in = 0, F1_out = 0, Fr_in = 0, Fr_out = 0;
    double delay = 0, k = 0, G = 0, L = 0, relF = 0, F_max = 0;
    tLinMap *rateMap = nullptr;
    tBrakeHydESP_BoosterFct fn = nullptr;
    void *data = nullptr;
    // Active boost of this instance.
    double Fb = 0, timer = 1000, Fg = 0;
};

struct MasterCyl {
    double A = 5e-4, invA = 2000, c = 0, L = 0, xb = 0, Lb = 0;
    double Fout = 0, pMC = 0, V = 0, x = 0;
};

struct Pump {
    tLinMap2D *map = nullptr; // (pressure rise, command) to flow
    double qMax = 0, rateFull = 0, rateZero = 0, pEdge = 0, p63 = 0;
    double mapFlow = 0, nPump = 0, speed = 0, genVmax = 8, retVolt = 0, dpMean = 0;
};

struct Fluid {
    double nuRef = 0, T = 0, TRef = 0, A = 0, B = 0;
};

// Solenoid valves by position: inlets 0..3, outlets 4..7, PVs 8..9, SVs 10..11.
enum { V_Inlet = 0, V_Outlet = 4, V_PV = 8, V_SV = 10, nSolenoid = 12 };

struct Instance {
    int nWheels = 0;
    Circuit circ[2];
    Fluid fluid;
    double Pedal2PedalFrc = 300, PedalRatio = 1;
    double ParkTrqMax[nWheel] = {0, 0, 1000, 1000};
    Booster boo;
    MasterCyl mc;
    WheelBrake whl[nWheel];
    Pump pump;
    Solenoid valve[nSolenoid];
    ValveDyn dyn[nSolenoid];
    CheckValve plim[2], pvCheck[2], lpaCheck[2], inCheck[nWheel];
    double pOpen = 0, pOpenGrad = 0;
    tLinMap *Trq_stat[nWheel] = {};
    tLinMap *Ped2pMC = nullptr;
    // Every map the instance made; freed with it.
    std::vector<tLinMap *> maps;
    std::vector<tLinMap2D *> maps2D;
};

void calc(Instance &e, tHydBrakeSystem_IF &IF, double dt);
double boosterForce(Instance &e, tHydBrakeSystem_IF &IF, double F_in, double dt);
double staticBoost(const Booster &b, double F_in); // the booster's characteristic S(F_in)

extern tBrakeHydESP_BoosterFct outsideBooster;
extern void *outsideBoosterData;

} // namespace esp
