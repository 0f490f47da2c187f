// PTCtrlCommon.cpp — the rules the electric and hybrid control kinds share about their traction
// motors: where they may drive, their top speed, their rows of the ratio table, the torque split,
// reverse, the battery budget, outside targets and the regenerative brake report.
#include "PTCtrlPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>

namespace pt::ctrl {

namespace {

bool onDifferential(int pos)
{
    return pos == PTDSPos_Front || pos == PTDSPos_Rear;
}

bool onWheel(int pos)
{
    // The range test needs the wheel positions FL to RR to stay consecutive in their enum; a value
    // put between them would count as a wheel.
    return pos >= PTDSPos_FL && pos <= PTDSPos_RR;
}

} // namespace

bool kindOk(tInfos *inf, const char *kindKey)
{
    int version = 0;
    return SimCore_GetKindInfo(inf, ModelClass_PTControl, kindKey, 0, 1, &version) != nullptr;
}

int checkMotorSources(const tPTControl_CfgIF &cfg, int nMotor, const char *msg, int &twoDiff)
{
    // Cleared first, so it is also 0 after a failed check and for counts other than two.
    twoDiff = 0;
    auto pos = [&cfg](int d) { return cfg.DriveSource[d].Pos; };
    auto wheels = [&](int n) {
        for (int d = 0; d < n; d++) {
            if (!onWheel(pos(d))) {
                LogErrF(EC_Init, "%s: drive source %d not connected to a wheel", msg, d);
                return -1;
            }
        }
        return 0;
    };
    switch (nMotor) {
    case 3: {
        int n = 0;
        for (int d = 0; d < 3; d++)
            n += onDifferential(pos(d));
        // Exactly one of the three must sit on a differential: front differential, RL and RR give
        // n = 1 and pass, while none, two or three fail.
        if (n != 1) {
            LogErrF(EC_Init, "%s: one of the three drive sources should be connected to a front or rear differential",
                    msg);
            return -1;
        }
        return 0;
    }
    case 4: return wheels(4);
    case 2: {
        // The sum sorts the layouts: 1 is a mix of differential and something else and is refused,
        // 2 sets twoDiff, and 0 leaves both sources to the wheel check.
        const int n = onDifferential(pos(0)) + onDifferential(pos(1));
        if (n == 1) {
            LogErrF(EC_Init, "%s: please connect either to two wheels or to two differentials", msg);
            return -1;
        }
        if (n == 2) {
            twoDiff = 1;
            return 0;
        }
        return wheels(2);
    }
    default:
        if (pos(0) != PTDSPos_Center && !onDifferential(pos(0))) {
            LogErrF(EC_Init, "%s: drive source 0 not connected to a differential", msg);
            return -1;
        }
        return 0;
    }
}

double motorsVelocityMax(const tPTControl_CfgIF &cfg, int first, int last)
{
    // The drag factor and the differential ratio are divisors below, and a zero wheel radius would
    // pull the top speed to 0. The caller gets -1 instead of such a number.
    if (cfg.Aero_Frcx <= 1e-6 || cfg.DL_iDiff_mean <= 1e-6 || cfg.WheelRadius <= 1e-6)
        return -1;
    for (int m = first; m < last; m++)
        if (cfg.Motor[m].MotTrqMap == nullptr)
            return -1;
    double P = 0;
    for (int m = first; m < last; m++) {
        const double x = cfg.Motor[m].rotv_Mot_max * cfg.Motor[m].Ratio;
        P += x * LMEval(cfg.Motor[m].MotTrqMap, x);
    }
    // Drag power grows as the drag factor times v cubed, so the cube root gives the speed at which
    // the summed motor power is used up: 80000 W with a factor of 0.64 gives cbrt(125000) = 50
    // m/s.
    double v = std::cbrt(P / cfg.Aero_Frcx);
    for (int m = first; m < last; m++) {
        const tPTGearBox_CfgIF &gb = cfg.GearBoxM[m];
        // The highest forward gear gives the highest road speed. The clamp keeps the index within
        // 0..PT_MAX_GEARS, and a ratio that is zero or negative then counts as 1.
        double iTop = gb.iFGear[std::clamp(gb.nFGears, 0, PT_MAX_GEARS)];
        if (iTop <= 1e-6)
            iTop = 1;
        const int p = cfg.DriveSource[m].Pos;
        const double iDiff = p == PTDSPos_Center || onDifferential(p) ? cfg.DL_iDiff_mean : 1;
        // The slowest motor limits the whole drive: 1000 rad/s, a radius of 0.3 m, gear ratio 2
        // and differential ratio 3 give 50 m/s, while the same motor at a wheel gives 150 m/s.
        v = std::min(v, cfg.Motor[m].rotv_Mot_max * cfg.WheelRadius / iTop / iDiff);
    }
    return v;
}

void motorRow(tPTRatioTable &t, const tPTControl_IF &IF, int m, int nWheels, double factor)
{
    double *row = t[m + 1];
    for (int w = 0; w < nWheels; w++) {
        row[w] = IF.MotorIn[m].i_M2W[w];
        // The second half of the row starts at column 8, so nWheels must not exceed 8. regenReport
        // reads the first half for the possible torque and the second for the torque taken.
        row[8 + w] = row[w] * factor;
    }
}

void torqueSplit(double *split, int nMotor, int twoDiff, const int *pos, double f)
{
    // A single motor, or two without the differential layout, share equally and ignore f.
    if (nMotor <= 2 && !twoDiff) {
        for (int m = 0; m < nMotor; m++)
            split[m] = 1.0 / nMotor;
        return;
    }
    // With f = 0.6, four wheel motors get 0.3, 0.3, 0.2 and 0.2; a front differential with two
    // rear wheel motors gets 0.6, 0.2 and 0.2. Both add up to 1.
    for (int m = 0; m < nMotor; m++) {
        switch (pos[m]) {
        case PTDSPos_Front: split[m] = f; break;
        case PTDSPos_Rear: split[m] = 1 - f; break;
        case PTDSPos_FL:
        case PTDSPos_FR: split[m] = f / 2; break;
        case PTDSPos_RL:
        case PTDSPos_RR: split[m] = (1 - f) / 2; break;
        default: break;
        }
    }
}

double motorDemand(const tPTControl_IF &IF, int m, double share, double T)
{
    double t = share * T;
    if (IF.SelectorCtrl == -1) {
        const bool noGearBox = IF.CfgIF != nullptr && IF.CfgIF->GearBoxM[m].GBKind == PTGBKind_NoGearBox;
        // A negative gearbox ratio already reverses the wheels, and turning the torque as well
        // would drive forwards. Without a gearbox the ratio is not consulted.
        if (noGearBox || IF.GearBoxM_In[m].i > 0)
            t = -t;
    }
    return t;
}

void limitMotorsByBattery(tPTControl_IF &IF, int first, int last, const double *split, double dP, double dPGen)
{
    const double Pb = IF.BattHVIn.Pwr_max - 50;
    // Motoring power is positive and generating power negative, each cut off at 0 when the others
    // use it up. With Pwr_max 50050, dP 2000 and dPGen -3000 the budgets are 48000 and -47000.
    const double motoring = std::max(Pb - dP, 0.0), generating = std::min(-Pb - dPGen, 0.0);
    for (int m = first; m < last; m++) {
        tPTControl_MachineIn &in = IF.MotorIn[m];
        const double eta = Calc_eta(&in);
        // The floor avoids a division by zero at standstill, where any remaining budget gives a
        // huge torque and the motor's own limit stays in force.
        const double w = std::max(std::fabs(in.rotv), 1e-5);
        // Limits are only tightened. A share of 0.5 of 48000 W at efficiency 0.9 and 100 rad/s
        // allows 216 Nm; when generating, the losses help, so the efficiency divides instead.
        in.TrqMot_max = std::min(in.TrqMot_max, motoring * split[m] * eta / w);
        if (eta > 0)
            in.TrqGen_max = std::max(in.TrqGen_max, split[m] * generating / eta / w);
    }
}

// The caller keeps filt between calls. From filt 1000 and present 5000, with dt 0.001 and tFilter
// 0.099, filt becomes 1040, and the result is 5000 for motoring and 1040 for generating.
OthersPower othersPower(double &filt, double present, double dt, double tFilter)
{
    // Filtered alone, the budget lagged the starter-generator's draw while it spun the engine up,
    // and the battery gave a third more than its largest power for a tenth of a second.
    filt += (present - filt) * dt / (tFilter + dt);
    return {std::max(filt, present), std::min(filt, present)};
}

void motorTargetOverride(tPTControl_IF &IF, int m, int d)
{
    double target = IF.DriveSrcIn[d].Trq_trg;
    if (!isSet(target))
        target = IF.GearBoxM_In[m].Trq_DriveSrc_trg;
    // With neither target set, the torque already in MotorOut stands.
    if (!isSet(target))
        return;
    // The motoring limit bounds both signs, so a target of -350 with a limit of 200 becomes -200.
    // The battery budget counts here only if limitMotorsByBattery has run before.
    const double lim = IF.MotorIn[m].TrqMot_max;
    IF.MotorOut[m].Trq_trg = std::min(std::max(target, -lim), lim);
}

void regenReport(tPTControl_IF &IF, const tPTRatioTable &t, int nWheels, int first, int last, const double *demands,
                 double T, int mode)
{
    // Cleared first because the motors add to the wheels one after another.
    for (int w = 0; w < nWheels; w++)
        IF.WheelOut[w].Trq_BrakeReg = IF.WheelOut[w].Trq_BrakeReg_max = 0;
    for (int m = first; m < last; m++) {
        double g = std::fabs(IF.MotorIn[m].TrqGen_max), q = std::fabs(IF.MotorIn[m].Trq);
        // A negative driver's torque already uses part of the generating torque, and only the rest
        // is offered to the brakes: 200 Nm less a demand of 50 leaves 150, or 1350 Nm at a wheel
        // with ratio 9.
        if (T < 0) {
            g -= std::fabs(demands[m]);
            q -= std::fabs(demands[m]);
        }
        g = std::max(g, 0.0);
        q = std::max(q, 0.0);
        const double *row = t[m + 1];
        for (int w = 0; w < nWheels; w++) {
            IF.WheelOut[w].Trq_BrakeReg_max += std::fabs(row[w] * g);
            if (mode == SMode_RegBrake)
                IF.WheelOut[w].Trq_BrakeReg += std::fabs(row[8 + w] * q);
        }
    }
}

void mainGearRequest(tPTControl_IF &IF, int gbKind)
{
    const bool manual = gbKind == PTGBKind_Manual || (gbKind == PTGBKind_AutoWithManual && IF.SelectorCtrl == 2 &&
                                                      IF.OperationState == OperState_Drive);
    IF.GearBoxOut.GearNoTrg = manual ? IF.GearNoTrg : PT_NOTSET;
}

} // namespace pt::ctrl
