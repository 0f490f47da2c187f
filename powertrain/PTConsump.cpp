// PTConsump.cpp — the shared strategy record ptControl with its quantities, and the bookkeeping the
// control kinds share: machine efficiency, torque limits from the battery power, the exploited
// share of the available drive power, and fuel and electric consumption.
#include "PTStrategy.h"

#include "DataDict.h"
#include "LinMap.h"
#include "MathUtils.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <string>

// Keeps the control kinds' shared record ptControl and derives efficiency, torque limits,
// exploited power and consumption from the inputs of a tPTControl_IF. Consump_New has to run
// first: it selects the counted groups, stores the fuel-to-energy factors and fills P_Eng_max,
// which Calc_PwrExploited later takes as the available power. Consump_Calc then integrates once
// per cycle, so a second call with the same dt would count that cycle twice. ptControl_Delete
// returns the whole record to its defaults.
tPTControl_Strategy ptControl;

namespace {

// Turns watt-seconds into kWh: 3.6e6 W s * 2.7778e-07 gives 1 kWh.
constexpr double kJ2kWh = 2.7778e-07;

void declValues(tDDefPrefix *p, const char *group, const char *perDist, const char *abs, tPTConsumpValues &v)
{
    std::string g = group;
    const std::string what = g == "Fuel"     ? "fuel consumption"
                             : g == "Elec"   ? "electric energy consumption"
                             : g == "Comb_F" ? "combined consumption as fuel"
                                             : "combined consumption as electric energy";
    DDefMeaning(("present " + what + " per distance").c_str());
    DDefDouble4(p, (g + ".Act").c_str(), perDist, &v.Act, DVA_None);
    DDefMeaning(("mean " + what + " per distance since the last reset").c_str());
    DDefDouble4(p, (g + ".Avg").c_str(), perDist, &v.Avg, DVA_None);
    DDefMeaning(("whole " + what + " since the last reset").c_str());
    DDefDouble4(p, (g + ".Abs").c_str(), abs, &v.Abs, DVA_None);
}

// Serves two uses: a rate with the speed gives the present figure, a total with the distance gives
// the mean. The factor 1e5 is 100 km in metres. Example: 20000 W are 0.0055556 kWh per second, at
// 20 m/s that makes 27.8 kWh/100km. Standstill yields 0 instead of a division by zero.
double perDistance(double value, double dist, double lim)
{
    return dist == 0 ? 0 : std::clamp(1e5 * value / dist, -lim, lim);
}

} // namespace

extern "C" {

// Output power over input power, whichever way the energy flows. Motoring with 5000 W mechanical
// and 6250 W electric gives 0.8, and so does generating with -5000 W and -4000 W. Near zero power
// or with differing signs the quotient means nothing, so 1 is kept.
double Calc_eta(const tPTControl_MachineIn *machine)
{
    double mech = machine->rotv * machine->Trq, elec = machine->PwrElec;
    double eta = 1;
    if (mech < -0.001 && elec < -0.001)
        eta = elec / mech;
    else if (mech > 0.001 && elec > 0.001)
        eta = mech / elec;
    return std::clamp(eta, 0.0, 1.0);
}

// Only narrows the limits already in the record, so these must be refreshed every cycle or they
// could never widen again. Example for the motor limit: 10000 W left after the 50 W reserve, 2000
// W drawn by others, efficiency 0.8 and 100 rad/s give 8000 * 0.8 / 100 = 64 Nm. A negative
// motorIdx selects the starter-generator.
double Calc_BattPwr2MaxTrq(tPTControl_IF *IF, int motorIdx, int hv)
{
    motorIdx = std::clamp(motorIdx, -1, 7);
    tPTControl_MachineIn &m = motorIdx < 0 ? IF->ISGIn : IF->MotorIn[motorIdx];
    double pMax = (hv ? IF->BattHVIn.Pwr_max : IF->BattLVIn.Pwr_max) - 50;
    // The level's total includes this machine's own power, which is taken out so that it doesn't
    // reduce its own limit.
    double pOther = (hv ? IF->PwrSupplyIn.Pwr_HV1 : IF->PwrSupplyIn.Pwr_LV) - m.PwrElec;
    double eta = Calc_eta(&m);
    double mot = std::max(pMax - pOther, 0.0) * eta;
    double gen = eta > 0 ? std::min(-pMax - pOther, 0.0) / eta : 0;
    // The floor keeps the division finite at standstill, where the power limit then hardly
    // restricts the torque.
    double w = std::max(std::fabs(m.rotv), 1e-05);
    m.TrqMot_max = std::min(m.TrqMot_max, mot / w);
    m.TrqGen_max = std::max(m.TrqGen_max, gen / w);
    return m.TrqGen_max;
}

void Calc_PwrExploited(const tPTControl_IF *IF, double dt)
{
    double &out = ptControl.PwrExploited;
    if (IF->OperationState != OperState_Drive) {
        out = 0;
        return;
    }
    const tPTControl_CfgIF *cfg = IF->CfgIF;
    if (cfg == nullptr)
        return;
    const int nMotor = std::clamp(cfg->nMotor, 0, 8);
    double avail = 0, used = 0;
    if (cfg->PTKind == PTKind_HEV_Serial || cfg->PTKind == PTKind_BEV) {
        for (int i = 0; i < nMotor; i++) {
            // The floor of 10.47 rad/s (100 rpm) keeps the available power above zero at
            // standstill when the motor has a torque limit.
            avail += std::max(IF->MotorIn[i].rotv, 10.4719755) * IF->MotorIn[i].TrqMot_max;
            used += IF->MotorIn[i].rotv * IF->MotorIn[i].Trq;
        }
    } else {
        if (cfg->Engine.TrqFull == nullptr)
            return;
        int mode = IF->StrategyMode;
        // Returning without touching the output holds the last share while the engine starts or
        // stops.
        if (mode == SMode_EngStart || mode == SMode_EngStop)
            return;
        // The range test depends on the numeric order of the SMode values. These modes use the
        // full-load power at the present speed, at least 1000 rpm; the others use the peak power
        // over the whole range.
        if (mode >= SMode_LoadShift && mode <= SMode_EngDrive) {
            double n = std::max(IF->EngineIn.rotv, 104.71975499999999);
            avail = LMEval(cfg->Engine.TrqFull, n) * n;
        } else {
            avail = ptControl.P_Eng_max;
        }
        // Engine drag counts as zero, while a generating machine lowers the used power.
        used = std::max(IF->EngineIn.rotv * IF->EngineIn.Trq, 0.0) + IF->ISGIn.rotv * IF->ISGIn.Trq;
        for (int i = 0; i < nMotor; i++)
            used += IF->MotorIn[i].rotv * IF->MotorIn[i].Trq;
    }
    if (avail == 0) {
        out = 0;
        return;
    }
    // First-order smoothing with a time constant of 0.1 s: with dt 0.001 each call closes about 1
    // % of the gap to the new share.
    out = m_FlushTiny(out + dt / (0.1 + dt) * (100 * used / avail - out));
}

int Consump_New(tPTConsump *c, tInfos *, const char *, const char *, const tPTControl_CfgIF *cfg, int fuelOn,
                int elecOn)
{
    // Largest engine power over the speed range, at most a million 1-rpm steps.
    const tLinMap *full = cfg->Engine.TrqFull;
    double lo = cfg->Engine.rotv_idle, hi = cfg->Engine.rotv_max;
    // Stays -1 when there is no full-load curve.
    ptControl.P_Eng_max = -1;
    if (full != nullptr && hi > 0) {
        double step = std::max(0.104719755, (hi - lo) / 1e6);
        for (double n = lo; n < hi; n += step)
            ptControl.P_Eng_max = std::max(ptControl.P_Eng_max, LMEval(full, n) * n);
    }
    // Tested after the power search, so P_Eng_max is set even when neither consumption is wanted
    // and the call fails.
    if (!fuelOn && !elecOn)
        return -1;
    // Counted from the run's start (distance 0): at New the vehicle record may still hold the
    // distance where the previous run ended.
    *c = tPTConsump{};
    c->Fuel_l2kWh = cfg->Engine.Fuel_l2kWh;
    c->Fuel_kWh2l = c->Fuel_l2kWh != 0 ? 1 / c->Fuel_l2kWh : 0;
    c->FuelOn = fuelOn != 0;
    c->ElecOn = elecOn != 0;
    c->CombFOn = c->CombEOn = c->FuelOn && c->ElecOn;
    tDDefPrefix *p = DDefaultCreate("PT.Control.Consump.");
    DDefMeaning("set to 1 to restart the consumption figures");
    DDefInt(p, "Reset", "", &c->Reset, DVA_VC);
    if (c->FuelOn)
        declValues(p, "Fuel", "l/100km", "l", c->Fuel);
    if (c->ElecOn)
        declValues(p, "Elec", "kWh/100km", "kWh", c->Elec);
    if (c->CombFOn)
        declValues(p, "Comb_F", "l/100km", "l", c->Comb_F);
    if (c->CombEOn)
        declValues(p, "Comb_E", "kWh/100km", "kWh", c->Comb_E);
    DDefaultDelete(p);
    return 0;
}

void Consump_Calc(tPTConsump *c, const tPTControl_IF *IF, double dt)
{
    // The request clears itself. Moving StartDist along with the totals makes the means restart
    // from the same point.
    if (c->Reset) {
        c->Reset = 0;
        c->Fuel.Abs = c->Elec.Abs = c->Comb_F.Abs = c->Comb_E.Abs = 0;
        c->StartDist = Vehicle.Distance;
    }
    const double v = Vehicle.v, dist = Vehicle.Distance - c->StartDist;
    if (c->FuelOn) {
        double flow = IF->EngineIn.FuelFlow;
        // Example: 0.001 l/s at 20 m/s gives 5 l/100km.
        c->Fuel.Act = v == 0 ? 0 : std::min(1e5 * flow / v, 200.0);
        c->Fuel.Abs += flow * dt;
        c->Fuel.Avg = dist == 0 ? 0 : std::min(1e5 * c->Fuel.Abs / dist, 200.0);
    }
    if (c->ElecOn) {
        double pwr = IF->PwrSupplyIn.Pwr_LV + IF->PwrSupplyIn.Pwr_HV1;
        c->Elec.Act = perDistance(pwr * kJ2kWh, v, 1700);
        c->Elec.Abs += pwr * dt * kJ2kWh;
        c->Elec.Avg = perDistance(c->Elec.Abs, dist, 1700);
    }
    if (c->CombFOn) {
        // Must follow the two blocks above, whose fresh figures it combines. Example with 10 kWh
        // per litre, so k = 0.1: 5 l and 20 kWh per 100 km become 7 l/100km, or 70 kWh/100km.
        double k = c->Fuel_kWh2l;
        c->Comb_F.Abs = c->Elec.Abs * k + c->Fuel.Abs;
        c->Comb_F.Avg = std::min(c->Elec.Avg * k + c->Fuel.Avg, 200.0);
        c->Comb_F.Act = std::min(c->Elec.Act * k + c->Fuel.Act, 200.0);
        // Derived from the fuel figure after its cap of 200, so a capped Comb_F also bounds
        // Comb_E. The totals are not capped.
        c->Comb_E.Act = std::clamp(c->Comb_F.Act * c->Fuel_l2kWh, -1700.0, 1700.0);
        c->Comb_E.Avg = std::clamp(c->Comb_F.Avg * c->Fuel_l2kWh, -1700.0, 1700.0);
        c->Comb_E.Abs = c->Comb_F.Abs * c->Fuel_l2kWh;
    }
}

void ptControl_DeclQuants(void)
{
    tDDefPrefix *p = DDefaultCreate("PT.Control.");
    DDefMeaning("operating strategy asked of a hybrid powertrain's control");
    DDefStates(DDefInt(p, "StrategyMode_trg", "", &ptControl.StrategyMode_trg, DVA_VC), 12, 0);
    DDefMeaning("1 while the strategy asked for is set by hand (StrategyMode_trg)");
    DDefStates(DDefInt(p, "StrategyMode_trg.SetManual", "", &ptControl.SetManual, DVA_VC), 2, 0);
    DDefMeaning("share of the powertrain's available power in use");
    DDefDouble4(p, "PwrExploited", "%", &ptControl.PwrExploited, DVA_None);
    DDefaultDelete(p);
}

void ptControl_Delete(void)
{
    // Has to precede the reset below, which would overwrite the GasInterpret data this call is
    // given.
    GasInterpret_Delete(&ptControl.GasInterpret);
    PTControlOSM_Delete();
    ptControl = tPTControl_Strategy{};
}

} // extern "C"
