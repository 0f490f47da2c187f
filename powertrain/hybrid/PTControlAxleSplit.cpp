// PTControlAxleSplit.cpp — the powertrain control kind "AxleSplit" (also "AxleSplit_Auto_AMT") of the
// through-the-road hybrid: engine with starter-generator and automated gearbox on one axle, one or
// two traction motors with automated gearboxes on the other. It carries out the operation state
// machine's requests and, while driving, chooses among the twelve strategy modes, starts,
// synchronises and stops the engine between the electric and the engine modes, opens a motor's
// clutch while the motor would overspeed, limits the motors by the battery's power and reports the
// regenerative brake torque each wheel can take.
#include "PTCtrlPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Each call of PTControl_AxleSplit_Calc lets the operation state machine name a function, and
// driveStep runs for its drive function alone. Speeds and ratios arrive in tPTControl_IF, and the
// active mode writes its torque, speed, load and clutch targets back into that record. The
// driver's torque appears in two scales: T for the engine path and TM, converted by i_Eng2M_theo,
// for the motors. Clutch positions run from 0 closed to 1 open, and PT_NOTSET means that no target
// is given. Mode, next mode and target mode live in the shared ptControl and carry over between
// calls.
constexpr const char *kMsg = "PowerTrain.Control AxleSplit";
constexpr double kClutchRate = 50; // 1/s, opening and closing a motor's clutch

double ratioPlaceholder; // "PT.Control.i_Eng2M_theo" while no instance exists

bool engineOn(int mode)
{
    // Relies on the order of the mode constants: the engine-driven modes form one unbroken range,
    // and the start, synchronise and stop modes lie outside both this range and that of engineOff.
    return mode >= SMode_LoadShift && mode <= SMode_EngDrive;
}

bool engineOff(int mode)
{
    return mode >= SMode_StartStop && mode <= SMode_ElecDrive;
}

bool onDifferential(int pos)
{
    return pos == PTDSPos_Front || pos == PTDSPos_Rear;
}

double clampTrq(double t, double lo, double hi)
{
    // With crossed limits the upper one wins, a case std::clamp leaves undefined; limits here come
    // from measured machine values and need not be ordered.
    return std::min(std::max(t, lo), hi);
}

bool configOk(const tPTControl_CfgIF &cfg)
{
    // The number is always passed along; a format without %d leaves it unused.
    auto fail = [](const char *format, int n = 0) {
        LogErrF(EC_Init, format, kMsg, n);
        return false;
    };
    if (cfg.PTKind != PTKind_HEV_AxleSplit)
        return fail("%s: supports only AxleSplit powertrain");
    // Every strategy step works on the first electric motor's modules.
    if (cfg.nMotor < 2)
        return fail("%s: number of electric motors must be greater than 0");
    if (cfg.nMotor > 3)
        return fail("%s: number of electric motors must not be greater than 2");
    if (!onDifferential(cfg.DriveSource[0].Pos))
        return fail("%s: drive source 0 not connected to front or rear differential");
    // A single motor must drive an axle through its differential, whereas two motors must each sit
    // on a wheel. The wheel test below relies on the positions from FL to RR being consecutive.
    if (cfg.nMotor == 2 && !onDifferential(cfg.DriveSource[1].Pos))
        return fail("%s: drive source 1 not connected to front or rear differential");
    if (cfg.nMotor == 3)
        for (int d = 1; d <= 2; d++)
            if (cfg.DriveSource[d].Pos < PTDSPos_FL || cfg.DriveSource[d].Pos > PTDSPos_RR)
                return fail("%s: drive source %d not connected to a wheel", d);
    if (cfg.ISG.Level != PTLevel_HV1)
        return fail("%s: supports only ISG motor on high voltage 1");
    for (int m = 1; m < cfg.nMotor; m++)
        if (cfg.Motor[m].Level != PTLevel_HV1)
            return fail("%s: supports only motor %d on high voltage 1", m);
    // Later code builds on this: the instance is given these clutch and gearbox kinds as
    // constants, and the engine start needs a friction clutch in the gearbox that it can hold
    // open.
    if (cfg.GearBox.GBKind != PTGBKind_AutoWithManual || cfg.ClKind != PTClKind_Closed ||
        cfg.GearBox.ClKind != PTClKind_Friction)
        return fail("%s: supports only AMT gearbox");
    for (int m = 1; m < cfg.nMotor; m++)
        if (cfg.GearBoxM[m].GBKind != PTGBKind_AutoWithManual || cfg.GearBoxM[m].ClKind != PTClKind_Friction)
            return fail("%s: supports only AMT gearbox for motor %d", m);
    return true;
}

double velocityMax(const tPTControl_CfgIF &cfg)
{
    // Any missing map or vanishing divisor makes the top speed unknown, reported as -1.
    if (cfg.Engine.TrqFull == nullptr || cfg.Aero_Frcx <= 1e-6 || cfg.DL_iDiff_mean <= 1e-6 ||
        cfg.WheelRadius <= 1e-6 || cfg.ISG.MotTrqMap == nullptr)
        return -1;
    for (int m = 1; m < cfg.nMotor; m++)
        if (cfg.Motor[m].MotTrqMap == nullptr)
            return -1;
    // Gear ratios are indexed by gear number, so the count itself points at the top gear; a ratio
    // of practically 0 is replaced by 1 before it is divided by.
    double iTop = cfg.GearBox.iFGear[std::clamp(cfg.GearBox.nFGears, 0, PT_MAX_GEARS)];
    if (iTop <= 1e-6)
        iTop = 1;
    const double lo = cfg.Engine.rotv_idle, hi = cfg.Engine.rotv_max;
    double vEng = 0;
    for (int k = 0; k < 500; k++) {
        // 500 samples with both ends included: from 80 to 579 rad/s the step is 1 rad/s.
        const double w = lo + k * (hi - lo) / 499;
        double P = w * LMEval(cfg.Engine.TrqFull, w);
        // The starter-generator turns with the engine in this estimate and adds its power below
        // its own motoring maximum.
        if (w < cfg.ISG.rotv_Mot_max)
            P += w * LMEval(cfg.ISG.MotTrqMap, w);
        // Rolling speed in top gear: 500 rad/s with a 0.3 m wheel, gear ratio 1 and differential
        // ratio 3 gives 50 m/s.
        vEng = w * cfg.WheelRadius / iTop / cfg.DL_iDiff_mean;
        // Stops at the first sample whose power no longer exceeds the air drag power, which grows
        // with the cube of speed. Written as a negation, the test also stops on a value that is
        // not a number.
        if (!(P - cfg.Aero_Frcx * vEng * vEng * vEng > 0) || k == 499)
            break;
    }
    const double vEl = cfg.nMotor > 1 ? pt::ctrl::motorsVelocityMax(cfg, 1, cfg.nMotor) : 0;
    // The paths are rated separately, not with their power added, and the faster one sets the top
    // speed.
    return std::max(vEng, vEl);
}

void drivesOff(const tPTControl_AxleSplit &c, tPTControl_IF &IF)
{
    IF.EngineOut.Load = 0;
    IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
    pt::ctrl::machineOff(IF.ISGOut);
    for (int m = 1; m < c.nMotor; m++)
        pt::ctrl::machineOff(IF.MotorOut[m]);
}

// The overspeed decoupling of each electric motor: open its clutch, bring it to rest, synchronise
// it with its gearbox once that turns slowly enough, close the clutch. A motor whose gearbox turns
// too fast for it (its gear engaged while rolling fast) is decoupled before its clutch closes, and
// not first spun up by it.
void decouple(tPTControl_AxleSplit &c, tPTControl_IF &IF, double dt, bool &clutchOpen, bool &decoupling)
{
    // Both flags are gathered over all motors: one motor with an open clutch or a running
    // decoupling sets them for the pair.
    clutchOpen = decoupling = false;
    for (int m = 1; m < c.nMotor; m++) {
        auto &s = c.MotorClutch[m];
        const tPTControl_GBIn &in = IF.GearBoxM_In[m];
        double &target = IF.GearBoxM_Out[m].Clutch.Pos;
        tPTControl_MachineOut &out = IF.MotorOut[m];
        const double rotv = IF.MotorIn[m].rotv;
        switch (s.State) {
        case 0:
            out.rotv_trg = PT_NOTSET;
            target = PT_NOTSET;
            // The clutch's gearbox side counts as well as the motor: with a limit of 855 rad/s, a
            // motor at 20 beside a gearbox side at 900 starts the sequence.
            if (std::fabs(rotv) > s.rotv_lim || std::fabs(in.Clutch.rotv_out) > s.rotv_lim) {
                // Starts the ramp from the measured position, as the target has just been unset
                // and would be no number to count from.
                target = in.Clutch.Pos;
                s.State = 1;
            }
            break;
        case 1:
            // The target in the interface record carries the ramp from call to call: at dt 0.001 s
            // it moves 0.05, so opening takes about 20 calls.
            target += kClutchRate * dt;
            if (target >= 1) {
                target = 1;
                s.State = 2;
                // The braking ramp begins at the motor's present speed, taken at the moment the
                // clutch is fully open.
                s.rotv_rest = rotv;
                s.AtRest = 0;
            }
            break;
        case 2:
            // Brought to rest along a ramp of rotv_lim per second, then left alone: its clutch open,
            // nothing turns it. Held at zero by its speed loop at once, a free motor swung about
            // zero at full torque: its braking torque fades out towards rest while the loop's
            // integral winds up, and past zero the full motoring torque acts.
            s.rotv_rest = s.rotv_rest > 0 ? std::max(s.rotv_rest - s.rotv_lim * dt, 0.0)
                                          : std::min(s.rotv_rest + s.rotv_lim * dt, 0.0);
            s.AtRest = s.rotv_rest == 0;
            out.rotv_trg = s.AtRest ? PT_NOTSET : s.rotv_rest;
            if (s.AtRest) {
                out.Trq_trg = PT_NOTSET;
                out.Load = 0;
            }
            // Asks for the gearbox side's speed, not the motor's, so synchronising may begin
            // before the motor has come to rest.
            if (std::fabs(in.Clutch.rotv_out) < s.rotv_lim)
                s.State = 3;
            break;
        case 3:
            out.rotv_trg = in.Clutch.rotv_out;
            // Within 0.5 rad/s the speeds count as equal; the speed target is dropped before the
            // clutch starts to close, so the speed loop does not work against the closing clutch.
            if (std::fabs(in.Clutch.rotv_out - rotv) < 0.5) {
                out.rotv_trg = PT_NOTSET;
                s.State = 4;
            }
            break;
        case 4:
            target -= kClutchRate * dt;
            if (target <= 0) {
                target = 0;
                s.State = 0;
            }
            break;
        default: s.State = 0; break;
        }
        // Uses the measured position, not the target, so torque demands stay withheld until the
        // clutch has really closed.
        clutchOpen = clutchOpen || in.Clutch.Pos >= 0.01;
        decoupling = decoupling || s.State != 0;
    }
}

// The ratio of the engine path's wheel ratio to the electric path's, signed for reverse.
double engineToMotorRatio(const tPTControl_AxleSplit &c, const tPTControl_IF &IF)
{
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear pair; the engine's axle decides which
    // pair belongs to the motors.
    const bool front = c.DriveSourcePos[0] == PTDSPos_Front;
    const int e0 = front ? 0 : 2, m0 = front ? 2 : 0;
    const double a = (c.Ratios[0][e0] + c.Ratios[0][e0 + 1]) / 2;
    double b = c.Ratios[2][m0] + c.Ratios[2][m0 + 1];
    if (c.nMotor == 2)
        b /= 2;
    // With wheel ratios of 10 for the engine path and 8 for the motor path this gives 1.25: 100 Nm
    // on the engine side then asks 125 Nm of the motor for the same wheel torque. A motor path
    // ratio of 0, as in neutral, gives 0 and so no motor demand.
    double x = c.nMotor < 2 ? a : (b != 0 ? a / b : 0);
    if (IF.SelectorCtrl == -1)
        x = IF.GearBoxM_In[1].i < 0 ? std::fabs(x) : -std::fabs(x);
    return x;
}

void limitMotors(tPTControl_AxleSplit &c, tPTControl_IF &IF, double dt)
{
    Calc_BattPwr2MaxTrq(&IF, -1, 1);
    if (c.nMotor == 2) {
        Calc_BattPwr2MaxTrq(&IF, 1, 1);
    } else if (c.nMotor == 3) {
        // Half the budget each.
        const double x = IF.PwrSupplyIn.Pwr_HV1 - (IF.MotorIn[1].PwrElec + IF.MotorIn[2].PwrElec);
        const pt::ctrl::OthersPower others = pt::ctrl::othersPower(c.PwrHV1_filt, x, dt, c.t_filter_Pwr_add);
        const double half[3] = {0, 0.5, 0.5};
        pt::ctrl::limitMotorsByBattery(IF, 1, 3, half, others.motoring, others.generating);
    }
}

// The electric motors' torque equivalent of the driver's while the engine path is not coupled.
void motorsDrive(const tPTControl_AxleSplit &c, tPTControl_IF &IF, double TM, bool clutchOpen)
{
    // Returns without writing, so whatever targets stand in the interface stay; a caller that
    // wants zero torque must write it.
    if (clutchOpen)
        return;
    for (int m = 1; m < c.nMotor; m++) {
        const double lim = IF.MotorIn[m].TrqMot_max;
        IF.MotorOut[m].Trq_trg = clampTrq(TM, -lim, lim);
    }
}

void driveStep(tPTControl_AxleSplit &c, tPTControl_IF &IF, double dt)
{
    tPTControl_Strategy &s = ptControl;
    const int nWheels = std::clamp(c.nWheels, 0, 8);
    bool clutchOpen = false, decoupling = false;
    // Comes first because its clutch and decoupling flags steer both the mode choice and the
    // torque calculation below.
    decouple(c, IF, dt, clutchOpen, decoupling);

    // The ratios from the powertrain count a friction clutch as 1. This factor adds its momentary
    // torque ratio, giving a second set of values from column 8 on beside the unslipped ones.
    const double isgFactor = (c.ClKind == PTClKind_Friction ? IF.ClutchIn.i_TrqIn2Out : 1) *
                             (c.GearBoxClKind == PTClKind_Friction ? IF.GearBoxIn.Clutch.i_TrqIn2Out : 1);
    for (int w = 0; w < nWheels; w++) {
        c.Ratios[0][w] = IF.ISGIn.i_M2W[w];
        c.Ratios[0][8 + w] = c.Ratios[0][w] * isgFactor;
    }
    for (int m = 1; m < c.nMotor; m++)
        pt::ctrl::motorRow(c.Ratios, IF, m, nWheels,
                           c.MotorClKind[m] == PTClKind_Friction ? IF.GearBoxM_In[m].Clutch.i_TrqIn2Out : 1);
    // Needs the ratio rows just filled, and in turn has to precede TM.
    c.i_Eng2M_theo = engineToMotorRatio(c, IF);

    GasInterpret_Calc(&s.GasInterpret, &IF);
    const double T = s.GasInterpret.Trq_trg;
    const double TM = T * c.i_Eng2M_theo;
    limitMotors(c, IF, dt);

    // References into ptControl: a change of M below is at once the stored mode and stays for the
    // next call.
    int &M = s.StrategyMode;
    int &R = s.StrategyMode_next;
    if (s.SetManual) {
        // A mode set by hand is taken over outside the transitions; a running engine start,
        // synchronisation or stop is finished first.
        if (M <= SMode_EngDrive)
            R = s.StrategyMode_trg;
    } else if (M >= SMode_EngStart) {
        // During a transition the target chosen earlier is held and no new choice is made, so the
        // transition ends in the mode that caused it.
        R = s.StrategyMode_trg;
    } else {
        // The first check that accepts wins, so the order is the priority; engine drive remains
        // when none does. Regeneration is asked before electric driving, and the engine modes come
        // last.
        int next = SMode_EngDrive;
        if (SM_StartStop_Check(c.StartStop, &IF, M))
            next = SMode_StartStop;
        else if (SM_RegBrake_Check(c.RegBrake[1], &IF, M, decoupling, T))
            next = SMode_RegBrake;
        else if (SM_RegDrag_Check(c.RegDrag[1], &IF, M, decoupling, T))
            next = SMode_RegDrag;
        else if (SM_Coasting_Check(c.Coasting, &IF, M))
            next = SMode_Coasting;
        else if (SM_ElecDrive_Check(c.ElecDrive[1], &IF, M, decoupling, TM))
            next = SMode_ElecDrive;
        else if (SM_LoadShift_Check(c.LoadShift, &IF, M, T))
            next = SMode_LoadShift;
        else if (SM_Assist_Check(c.Assist, &IF, M, T))
            next = SMode_Assist;
        else if (SM_Boost_Check(c.Boost, &IF, M, T))
            next = SMode_Boost;
        s.StrategyMode_trg = R = next;
    }

    if (engineOff(M)) {
        if (engineOff(R)) {
            M = R;
            // A wish to start the engine that is withdrawn clears the observation, so the next one
            // is observed from the beginning.
            SM_EngStartStop_Reset(c.EngStartStop);
        } else if (engineOn(R) && SM_EngStart_Observe(c.EngStartStop, dt)) {
            // Clears the old mode's targets before the start mode writes its own; the switch below
            // already runs the new mode in this call.
            drivesOff(c, IF);
            M = SMode_EngStart;
        }
    } else if (engineOn(M)) {
        if (engineOff(R)) {
            // Until the observer agrees the present engine mode goes on, so a brief wish for an
            // electric mode does not stop the engine.
            if (SM_EngStop_Observe(c.EngStartStop, dt)) {
                drivesOff(c, IF);
                M = SMode_EngStop;
            }
        } else if (engineOn(R)) {
            M = R;
            SM_EngStartStop_Reset(c.EngStartStop);
        }
    }

    // The engine can give no less than its drag torque and no more than its full-load torque.
    const double TEng = clampTrq(T, IF.EngineIn.TrqDrag, IF.EngineIn.TrqFull);
    switch (M) {
    case SMode_StartStop:
    case SMode_Coasting: drivesOff(c, IF); break;
    case SMode_RegBrake:
        for (int m = 1; m < c.nMotor; m++)
            SM_RegBrake_CalcShare(c.RegBrake[m], &IF, c.Ratios, 1, clutchOpen, T, TM);
        break;
    case SMode_RegDrag:
        for (int m = 1; m < c.nMotor; m++)
            SM_RegDrag_Calc(c.RegDrag[m], &IF, clutchOpen, TM);
        break;
    case SMode_ElecDrive:
        for (int m = 1; m < c.nMotor; m++)
            SM_ElecDrive_Calc(c.ElecDrive[m], &IF, clutchOpen, TM);
        break;
    case SMode_LoadShift:
        // A negative result sends the mode to the engine start. That takes effect with the next
        // call, but the lines after the switch already see the new mode and no longer treat the
        // engine as driving.
        if (SM_LoadShift_Calc(c.LoadShift, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_Assist:
        if (SM_Assist_Calc(c.Assist, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_Boost:
        if (SM_Boost_Calc(c.Boost, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_EngDrive:
        if (SM_EngDrive_Calc(&IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_EngStart:
        IF.GearBoxOut.Clutch.Pos = 1; // the starter-generator cranks with the engine clutch open
        motorsDrive(c, IF, TM, clutchOpen);
        if (SM_EngStart_Calc(c.EngStartStop, &IF))
            M = SMode_EngSync;
        break;
    case SMode_EngSync: {
        const double rotvOut = IF.GearBoxIn.Clutch.rotv_out;
        if (c.syncPhase == 0) {
            IF.EngineOut.Trq_trg = PT_NOTSET;
            // The engine is brought to the clutch's gearbox side speed, but not below idle: with
            // idle at 80 rad/s, a side at 150 asks for 150 and one at 60 asks for 80.
            IF.EngineOut.rotv_trg = std::max(rotvOut, c.Engine_rotv_idle);
            // Zero is written here explicitly, since motorsDrive would leave the former torque
            // standing while a clutch is open.
            if (clutchOpen) {
                for (int m = 1; m < c.nMotor; m++)
                    IF.MotorOut[m].Trq_trg = 0;
            } else {
                motorsDrive(c, IF, TM, false);
            }
            // Below idle the speeds cannot meet, so waiting would never end; the phase then ends
            // at once and the clutch takes up the difference by slipping.
            if (std::fabs(IF.EngineIn.rotv - rotvOut) < 0.5 || rotvOut < c.Engine_rotv_idle) {
                IF.EngineOut.rotv_trg = PT_NOTSET;
                IF.EngineOut.Trq_trg = TEng;
                c.syncPhase = 1;
            }
        } else {
            IF.GearBoxOut.Clutch.Pos = PT_NOTSET; // the transmission control closes the clutch
            IF.EngineOut.Trq_trg = TEng;
            // The motors fill in what the closing clutch does not yet carry: with T 100, a clutch
            // torque of 40 and a ratio of 1.25 they are asked for 75. As the clutch takes over,
            // the gap and the motor torque fade out.
            const double gap = T - IF.GearBoxIn.Clutch.Trq_out;
            for (int m = 1; m < c.nMotor; m++) {
                const double lim = IF.MotorIn[m].TrqMot_max;
                IF.MotorOut[m].Trq_trg = !clutchOpen && gap > 0 ? clampTrq(c.i_Eng2M_theo * gap, -lim, lim) : 0;
            }
            // The measured position has to confirm the closed clutch before the engine mode takes
            // over.
            if (IF.GearBoxIn.Clutch.Pos < 0.01) {
                // Reset here so that the next synchronisation begins with speed matching again.
                c.syncPhase = 0;
                for (int m = 1; m < c.nMotor; m++) {
                    IF.MotorOut[m].Load = 0;
                    // Withdraws the fill-in torque, so it does not act on in the engine mode that
                    // follows.
                    IF.MotorOut[m].Trq_trg = PT_NOTSET;
                }
                M = R;
            }
        }
        break;
    }
    case SMode_EngStop:
        // The clutch is held open while the engine runs down, and the motors carry the driver's
        // demand meanwhile.
        IF.GearBoxOut.Clutch.Pos = 1;
        motorsDrive(c, IF, TM, clutchOpen);
        if (SM_EngStop_Calc(c.EngStartStop, &IF))
            M = R;
        break;
    default: break;
    }

    // Cleared in each call and set again below if needed, so the block ends with the outside
    // target that caused it.
    c.BattMan->Block = 0;
    if (engineOn(M)) {
        // A torque target given for the drive source outranks the gearbox's own; either replaces
        // the engine torque of the mode, within the engine's limits, and takes the
        // starter-generator to zero.
        double target = IF.DriveSrcIn[0].Trq_trg;
        if (!pt::ctrl::isSet(target))
            target = IF.GearBoxIn.Trq_DriveSrc_trg;
        if (pt::ctrl::isSet(target)) {
            c.BattMan->Block = 1;
            IF.EngineOut.Trq_trg = clampTrq(target, IF.EngineIn.TrqDrag, IF.EngineIn.TrqFull);
            IF.ISGOut.Trq_trg = 0;
        }
    } else if (M >= SMode_RegBrake && M <= SMode_ElecDrive) {
        for (int m = 1; m < c.nMotor; m++)
            pt::ctrl::motorTargetOverride(IF, m, m);
    }

    // Indexed by motor number, so place 0 stays unused; both traction motors carry the same
    // demand.
    double demand[3] = {0, TM, TM};
    pt::ctrl::regenReport(IF, c.Ratios, nWheels, 1, c.nMotor, demand, T, M);
    BattMan_Calc(c.BattMan, &IF, M);
    // Published at the end, after all transitions of this call.
    IF.StrategyMode = M;
}

} // namespace

extern "C" {

tPTControl_AxleSplit *PTControl_AxleSplit_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    // Both tests precede the allocation, so a refusal here has nothing to clean up.
    if (!pt::ctrl::kindOk(inf, kindKey) || !configOk(*cfg))
        return nullptr;
    auto *c = new (std::nothrow) tPTControl_AxleSplit{};
    if (c == nullptr)
        return nullptr;
    const char *kp = pt::ctrl::kPrefix;
    c->nWheels = cfg->nWheels;
    c->nMotor = cfg->nMotor;
    c->DriveSourcePos[0] = cfg->DriveSource[0].Pos;
    for (int m = 1; m < c->nMotor; m++) {
        c->DriveSourcePos[m] = cfg->DriveSource[m].Pos;
        c->MotorClKind[m] = cfg->GearBoxM[m].ClKind;
        // The decoupling limit keeps 5 % below the weaker of the two maxima: 1000 motoring and 900
        // generating give 855 rad/s.
        c->MotorClutch[m].rotv_lim = 0.95 * std::min(cfg->Motor[m].rotv_Mot_max, cfg->Motor[m].rotv_Gen_max);
    }
    c->GBKind = PTGBKind_AutoWithManual;
    c->ClKind = PTClKind_Closed;
    c->GearBoxClKind = PTClKind_Friction;
    c->t_filter_Pwr_add = iGetDblOpt(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);

    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = cfg->GearBox.GBKind;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    // These are the functions PTControl_AxleSplit_Calc has a branch for.
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_SkipStart, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    // The chain stops at the first part that cannot be created. The later pointers are still null
    // from the value-initialised instance, which keeps PTControl_AxleSplit_Delete from working on
    // undefined addresses.
    bool ok = PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, kp, kMsg, cfg) == 0 &&
              (c->Boost = SM_Boost_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->Assist = SM_Assist_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->LoadShift = SM_LoadShift_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->StartStop = SM_StartStop_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->Coasting = SM_Coasting_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->EngStartStop = SM_EngStartStop_New(inf, kp, kMsg, cfg, -1)) != nullptr;
    c->Engine_rotv_idle = cfg->Engine.rotv_idle;
    for (int m = 1; ok && m < c->nMotor; m++)
        ok = (c->RegBrake[m] = SM_RegBrake_New(inf, kp, kMsg, cfg, m)) != nullptr &&
             (c->RegDrag[m] = SM_RegDrag_New(inf, kp, kMsg, cfg, m)) != nullptr &&
             (c->ElecDrive[m] = SM_ElecDrive_New(inf, kp, kMsg, cfg, m)) != nullptr;
    ok = ok && (c->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 1, 0)) != nullptr &&
         Consump_New(&ptControl.Consump, inf, kp, kMsg, cfg, 1, 1) == 0;
    if (!ok) {
        PTControl_AxleSplit_Delete(c);
        return nullptr;
    }
    // Handed back through the configuration, where PT_AxleSplit_New picks both up for the
    // powertrain.
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = velocityMax(*cfg);
    return c;
}

int PTControl_AxleSplit_Calc(tPTControl_AxleSplit *c, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    // Runs before the switch, which acts on the function chosen in this call; on failure no new
    // targets are written.
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerOn:
        IF->Ignition = ptControl.OSM_IF.OSMFunc == OSMFunc_PowerOn;
        IF->EngineOut.set_ISC = 0;
        drivesOff(*c, *IF);
        IF->GearBoxOut.Clutch.Pos = 0;
        // With the car off the clutches are set closed, at 0, and the function reports itself
        // finished at once.
        for (int m = 1; m < c->nMotor; m++)
            IF->GearBoxM_Out[m].Clutch.Pos = 0;
        IF->StrategyMode = SMode_None;
        result = 1;
        break;
    case OSMFunc_Start:
        IF->ISGOut.Load = 1.0;
        IF->GearBoxOut.Clutch.Pos = 1.0; // the starter-generator cranks with the clutch open
        // Until the engine runs the result stays 0, so the start goes on in the next call. Once it
        // does, the strategy enters in engine drive, and cranking load, speed targets and held
        // clutches are released.
        if (IF->EngineIn.Engine_on) {
            ptControl.StrategyMode = SMode_EngDrive;
            IF->EngineOut.set_ISC = 1;
            IF->EngineOut.Trq_trg = 0;
            IF->EngineOut.Load = IF->EngineOut.rotv_trg = PT_NOTSET;
            IF->ISGOut.Trq_trg = 0;
            IF->ISGOut.Load = IF->ISGOut.rotv_trg = PT_NOTSET;
            IF->GearBoxOut.Clutch.Pos = PT_NOTSET;
            for (int m = 1; m < c->nMotor; m++) {
                IF->MotorOut[m].Trq_trg = 0;
                IF->MotorOut[m].Load = IF->MotorOut[m].rotv_trg = PT_NOTSET;
                IF->GearBoxM_Out[m].Clutch.Pos = PT_NOTSET;
            }
            result = 1;
        }
        break;
    case OSMFunc_SkipStart:
        IF->ISGOut.Load = 0;
        IF->GearBoxOut.Clutch.Pos = PT_NOTSET;
        for (int m = 1; m < c->nMotor; m++)
            IF->GearBoxM_Out[m].Clutch.Pos = PT_NOTSET;
        result = 1;
        break;
    case OSMFunc_Drive: driveStep(*c, *IF, dt); break;
    default: break;
    }
    // Written after PTControlOSM_Calc has run, so a result can reach the state machine with the
    // next call at the earliest.
    ptControl.OSM_IF.FuncReturn = result;
    if (c->GBKind == PTGBKind_Manual)
        IF->ClutchOut.Pos = IF->Clutch;
    pt::ctrl::mainGearRequest(*IF, c->GBKind);
    return result;
}

void PTControl_AxleSplit_Delete(tPTControl_AxleSplit *c)
{
    if (c == nullptr)
        return;
    // The dictionary entry points into the instance about to be freed. Declaring it again on the
    // static placeholder, before the delete at the end, keeps later readers off released memory;
    // an entry that was never declared is not created here.
    if (DDictGetEntry("PT.Control.i_Eng2M_theo") != nullptr) {
        DDefMeaning("theoretical ratio from the engine to the electric machine");
        DDefDouble(nullptr, "PT.Control.i_Eng2M_theo", "", &ratioPlaceholder, DVA_None);
    }
    SM_Boost_Delete(c->Boost);
    SM_Assist_Delete(c->Assist);
    SM_LoadShift_Delete(c->LoadShift);
    SM_StartStop_Delete(c->StartStop);
    SM_Coasting_Delete(c->Coasting);
    SM_EngStartStop_Delete(c->EngStartStop);
    BattMan_Delete(c->BattMan);
    // Covers both possible motors; with a single one the pointers at index 2 are null and are
    // passed on as such.
    for (int m = 1; m <= 2; m++) {
        SM_RegBrake_Delete(c->RegBrake[m]);
        SM_RegDrag_Delete(c->RegDrag[m]);
        SM_ElecDrive_Delete(c->ElecDrive[m]);
    }
    delete c;
}

void PTControl_AxleSplit_DeclQuants(tPTControl_AxleSplit *c)
{
    if (c == nullptr)
        return;
    ptControl_DeclQuants();
    // The ratio is entered when its group is selected, so deletion cannot take the entry for
    // granted.
    if (SimCore_AddQuantsSelected("PTControl-AxleSplit")) {
        DDefMeaning("theoretical ratio from the engine to the electric machine");
        DDefDouble(nullptr, "PT.Control.i_Eng2M_theo", "", &c->i_Eng2M_theo, DVA_None);
    }
}

int PTControl_Register_AxleSplit(void)
{
    // Turns the typed instance pointer into the void pointer the table expects; the plus sign
    // below makes the lambda an ordinary function pointer.
    auto newOp = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_AxleSplit_New(inf, cfg, key);
    };
    int rv = 0;
    // Both names lead to the same functions, and a failure of either registration remains in the
    // combined result.
    for (const char *name : {"AxleSplit_Auto_AMT", "AxleSplit"})
        rv |= pt::registerKind(ModelClass_PTControl, name, 1, 1, +newOp, pt::onInstance<PTControl_AxleSplit_Calc>,
                               pt::onInstance<PTControl_AxleSplit_Delete>,
                               pt::onInstance<PTControl_AxleSplit_DeclQuants>, PTOp_Slot8);
    return rv;
}

} // extern "C"
