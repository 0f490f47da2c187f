// BrakeHydESPCalc.cpp — one step of the hydraulic system "HydESP": pedal force through the booster
// into the master cylinder, then per brake circuit the flows through PV, pressure limiter, check
// valves, SV, pump, inlet and outlet valves as an explicit volume balance of the previous state,
// every valve flow smoothed by a fixed filter; last the wheel pressures and torques.
#include "BrakeHydESP.h"

#include "LinMap.h"
#include "LinMap2D.h"
#include "MathUtils.h"

#include <algorithm>
#include <cmath>

namespace esp {

tBrakeHydESP_BoosterFct outsideBooster = nullptr;
void *outsideBoosterData = nullptr;

namespace {

constexpr double kSmoothing = 0.333;

// Flow (m^3/s) through a restriction of orifice coefficient u and pipe coefficient p for a pressure
// difference dp > 0: dp = (q/u)^2 + q/p. A pipe that passes nothing (p not above 0, as a fluid far
// too cold makes it) lets nothing through.
double restrictionFlow(double u, double p, double dp)
{
    if (!(u > 0) || !(p > 0) || !(dp > 0))
        return 0;
    const double h = u * u / p;
    return -h / 2 + std::sqrt(h * h / 4 + u * u * dp);
}

double checkVolume(CheckValve &c, double dp, double dt)
{
    c.dp = dp;
    c.vol = restrictionFlow(c.qOri, c.qPi, dp) * dt;
    c.q = dt > 0 ? c.vol / dt : 0;
    return c.vol;
}

// Raw volume of one step through a solenoid valve at command cmd, both directions.
double solenoidVolume(Solenoid &v, double cmd, double dp, double dt)
{
    v.dp = dp;
    const ValveDyn &d = *v.dyn;
    const double target = LM2DEval(d.transfer, dp, cmd);
    if (target > v.alpha)
        v.alpha = std::min(target, v.alpha + LMEval(d.openRate, dp) * dt);
    else if (target < v.alpha)
        v.alpha = std::max(target, v.alpha - LMEval(d.closeRate, dp) * dt);
    double orifice = v.qOriGr;
    if (v.state != Stage_Single) {
        if (v.alpha <= 0.05 && dp > v.pGr2Sm)
            v.state = Stage_Small;
        else if (dp < v.pSm2Gr)
            v.state = Stage_Large;
        orifice = v.state == Stage_Small ? v.qOriSm : v.qOriGr;
    }
    const double u = v.alpha * orifice;
    v.vol = dp > 0 ? restrictionFlow(u, v.qPi, dp) * dt : -restrictionFlow(u, v.qPi, -dp) * dt;
    return v.vol;
}

// Small pressure differences damp the PV and inlet branches.
double smallDpFactor(double vol, double dp)
{
    const double a = std::fabs(dp);
    return a < 1 ? vol * (0.1 + 0.9 * a) : vol;
}

double smoothed(Solenoid &v, double vol, double dt)
{
    v.volFilt = m_FlushTiny(v.volFilt + kSmoothing * (vol - v.volFilt));
    v.q = dt > 0 ? v.volFilt / dt : 0;
    return v.volFilt;
}

double accumulatorPressure(const Accumulator &a)
{
    if (a.V <= a.V0)
        return 1e8 * a.V;
    if (a.V <= a.vMax)
        return a.pMin + (a.V - a.V0) * a.slope;
    return a.pMax + (a.V - a.vMax) * 1e8;
}

// Pipe coefficients follow the viscosity of the fluid at its temperature; without an ambient
// temperature the fluid keeps its reference temperature.
void fluidTemperature(Instance &e, double T_env)
{
    Fluid &f = e.fluid;
    if (f.A == 0 && f.B == 0)
        return;
    const double T = T_env > 0 ? T_env : f.TRef;
    if (T == f.T)
        return;
    f.T = T;
    const double factor = f.nuRef / std::pow(10.0, std::pow(10.0, f.A + f.B * T));
    for (Solenoid &v : e.valve)
        v.qPi = v.qPiRef * factor;
    for (int c = 0; c < 2; c++)
        for (CheckValve *cv : {&e.plim[c], &e.pvCheck[c], &e.lpaCheck[c]})
            cv->qPi = cv->qPiRef * factor;
    for (CheckValve &cv : e.inCheck)
        cv.qPi = cv.qPiRef * factor;
}

void masterCylinder(Instance &e, tHydBrakeSystem_IF &IF, double dt)
{
    MasterCyl &m = e.mc;
    if (!IF.Use_pMCInput) {
        const double F_in = IF.PedFrc * e.PedalRatio;
        m.Fout = boosterForce(e, IF, F_in, dt);
        const double F_net = m.Fout - m.L - m.c * m.x;
        if (m.x <= m.xb) { // compensation bore open
            m.pMC = 0;
            m.V = 0;
            m.x = std::max(0.0, m.x + F_net * 0.001 * dt);
        } else {
            m.pMC = F_net * m.invA * 1e-5;
            if (m.pMC > -1) {
                m.x = m.xb - m.V * m.invA;
            } else {
                m.pMC = -1;
                m.x = 0;
            }
        }
        return;
    }
    m.Fout = boosterForce(e, IF, 0, dt);
    const double p_b = (m.Fout - m.L) * m.invA * 1e-5;
    if (p_b >= 0) {
        m.pMC = p_b;
        IF.Rel_SW = 0;
        if (IF.pMC_in > p_b) {
            m.pMC = IF.pMC_in;
            IF.Rel_SW = 1;
        }
    } else if (IF.pMC_in <= 0) {
        m.pMC = 0;
        IF.Rel_SW = 0;
    } else {
        m.pMC = IF.pMC_in;
        IF.Rel_SW = 1;
    }
    if (m.pMC > 0) {
        m.x = m.xb - m.V * m.invA;
    } else {
        m.x = 0;
        m.V = 0;
    }
}

void pumpMotor(Instance &e, const tHydBrakeSystem_IF &IF, double dt)
{
    Pump &p = e.pump;
    if (IF.PumpCtrl > 0) {
        p.speed += (1 - p.speed) * dt * p.rateFull;
        p.mapFlow = LM2DEval(p.map, p.dpMean, IF.PumpCtrl);
    } else {
        p.speed -= dt * p.rateZero * p.speed;
    }
    p.nPump = p.qMax > 0 ? std::max(0.0, p.speed * p.mapFlow / p.qMax) : 0;
    p.retVolt = p.genVmax * p.nPump;
}

void circuit(Instance &e, int c, tHydBrakeSystem_IF &IF, double dt)
{
    Circuit &k = e.circ[c];
    const double pMC = e.mc.pMC;

    // PV branch: valve, pressure limiter back to the master cylinder, check valve into the circuit.
    Solenoid &pv = e.valve[V_PV + c];
    const double pvCmd = IF.Valve[BrakeValve_PV_1 + c];
    const double dpPV = pMC - k.att.p;
    double branch = solenoidVolume(pv, pvCmd, dpPV, dt);
    double limiter = 0;
    e.plim[c].vol = e.plim[c].q = 0;
    if (!(e.pOpenGrad != 0 && pv.alpha > 0)) {
        const double pOpen = e.pOpenGrad != 0 ? std::max(0.0, e.pOpen + e.pOpenGrad * pvCmd) : e.pOpen;
        const double excess = k.att.p - pMC;
        if (excess > pOpen)
            limiter = checkVolume(e.plim[c], excess - pOpen, dt);
    }
    double check = 0;
    e.pvCheck[c].vol = e.pvCheck[c].q = 0;
    if (dpPV > 0)
        check = checkVolume(e.pvCheck[c], dpPV, dt);
    branch = smallDpFactor(branch - limiter + check, dpPV);
    const double volPV = smoothed(pv, branch, dt);

    Solenoid &sv = e.valve[V_SV + c];
    const double volSV = smoothed(sv, solenoidVolume(sv, IF.Valve[BrakeValve_SV_1 + c], pMC - k.supp.p, dt), dt);

    if (c == 0)
        pumpMotor(e, IF, dt);
    const Pump &p = e.pump;
    double pumpVol = p.nPump * p.qMax * (1 - std::exp((p.pEdge - k.supp.p) / (p.p63 - p.pEdge))) * dt;
    if (!(pumpVol > 0))
        pumpVol = 0;
    k.pumpVol = pumpVol;
    k.pumpQ = dt > 0 ? pumpVol / dt : 0;

    double lpaCheck = 0;
    e.lpaCheck[c].vol = e.lpaCheck[c].q = 0;
    if (k.lpa.p > k.supp.p)
        lpaCheck = checkVolume(e.lpaCheck[c], k.lpa.p - k.supp.p, dt);

    double volIn[2], volOut[2];
    const double pAtt = std::max(k.att.p, 0.0);
    for (int s = 0; s < 2; s++) {
        const int w = k.wheel[s];
        WheelBrake &wb = e.whl[w];
        const double dpIn = pAtt - wb.p;
        double back = 0;
        e.inCheck[w].vol = e.inCheck[w].q = 0;
        if (wb.p > pAtt)
            back = checkVolume(e.inCheck[w], wb.p - pAtt, dt);
        Solenoid &in = e.valve[V_Inlet + w];
        const double inlet = solenoidVolume(in, IF.Valve[BrakeValve_FL_Inlet + w], dpIn, dt) - back;
        volIn[s] = smoothed(in, smallDpFactor(inlet, dpIn), dt);
        Solenoid &out = e.valve[V_Outlet + w];
        volOut[s] = smoothed(out, solenoidVolume(out, IF.Valve[BrakeValve_FL_Outlet + w], wb.p - k.lpa.p, dt), dt);
    }

    e.mc.V -= volPV + volSV;
    k.att.V += volPV + pumpVol - volIn[0] - volIn[1];
    k.supp.V += volSV + lpaCheck - pumpVol;
    k.lpa.V += volOut[0] + volOut[1] - lpaCheck;
    for (int s = 0; s < 2; s++) {
        WheelBrake &wb = e.whl[k.wheel[s]];
        wb.V += volIn[s] - volOut[s];
        wb.p = LMEval(wb.pv, wb.V);
    }
    k.lpa.p = accumulatorPressure(k.lpa);
    k.supp.p = k.supp.dp2dv * k.supp.V;
    k.att.p = k.att.dp2dv * k.att.V;
}

} // namespace

double staticBoost(const Booster &b, double F_in)
{
    if (F_in < b.F1_in)
        return b.a1 * F_in;
    if (F_in < b.Fr_in)
        return b.F1_out + b.a * (F_in - b.F1_in);
    return b.Fr_out + (F_in - b.Fr_in); // beyond run-out the input force adds one to one
}

double boosterForce(Instance &e, tHydBrakeSystem_IF &IF, double F_in, double dt)
{
    Booster &b = e.boo;
    if (b.type == Boo_External)
        return b.fn(b.data, &IF, F_in, dt);
    const double s = IF.BooSignal;
    if (b.type == Boo_PressureGradient) {
        b.Fg = std::clamp(b.Fg + LMEval(b.rateMap, s) * dt, 0.0, b.F_max);
        const double S = staticBoost(b, F_in);
        IF.Rel_SW = b.Fg < S ? 1 : 0;
        return std::max(b.Fg, S);
    }
    if (s > 0) {
        // A new activation waits for the delay once the boost has died away completely.
        bool apply = b.Fb != 0;
        if (!apply) {
            if (b.timer == 1000) {
                b.timer = b.delay;
            } else if (b.timer > 0) {
                b.timer -= dt;
            } else {
                b.timer = 1000;
                apply = true;
            }
        }
        if (apply)
            b.Fb += (s * b.G + b.L - b.Fb) * dt * b.k;
    } else if (b.Fb > 0) {
        b.Fb = m_FlushTiny(b.Fb - dt * b.k * b.Fb);
    }
    IF.Rel_SW = F_in > b.relF ? 1 : 0;
    return std::max(b.Fb, staticBoost(b, F_in));
}

void calc(Instance &e, tHydBrakeSystem_IF &IF, double dt)
{
    for (int w = 0; w < nWheel; w++)
        IF.Trq_PB[w] = IF.Park * e.ParkTrqMax[w];
    IF.PedFrc = e.Pedal2PedalFrc * IF.Pedal;
    fluidTemperature(e, IF.T_env);
    masterCylinder(e, IF, dt);
    Pump &p = e.pump;
    e.circ[0].pumpDp = e.circ[0].att.p - e.circ[0].supp.p;
    e.circ[1].pumpDp = e.circ[1].att.p - e.circ[1].supp.p;
    p.dpMean = (e.circ[0].pumpDp + e.circ[1].pumpDp) / 2;
    circuit(e, 0, IF, dt);
    circuit(e, 1, IF, dt);
    for (int w = 0; w < nWheel; w++) {
        const WheelBrake &wb = e.whl[w];
        IF.pWB[w] = std::max(wb.p, p.pEdge);
        IF.Trq_WB[w] = wb.p <= 0.5 ? 0 : LMEval(wb.ratio, wb.p) * (wb.p - 0.5) * wb.area * wb.rBrake * 1e5;
    }
    IF.pMC = e.mc.pMC;
    IF.PistTravel = e.mc.x;
    IF.PedTravel = e.mc.x * e.PedalRatio;
    IF.PuRetVolt = p.retVolt;
}

} // namespace esp
