// PTOpenXWDCalc.cpp — one cycle of the OpenXWD kind: the powertrain control once, then per sub-step
// the arrangement (engine drive or single electric drive with the driveline model, or the full
// model with the frame's records mapped onto its inputs and its outputs back onto the frame) and
// the kind's own integration of the wheel speeds.
#include "XWDPriv.h"

#include "../hybrid/PTArchPriv.h"

#include "DriveLineGen.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>

using pt::xwd::OpenXWD;

namespace {

// Terms set with = have one source per sub-step. Those added with += (the two inertia terms)
// collect several shares and rely on PT_OpenXWD_Calc clearing them first.
double *const d = PowerDelta;

// The driveline model between a gearbox (the main one or motor gearbox 0) and the wheels.
void driveLineStep(OpenXWD &x, tPowerTrain_IF &IF, tPTGearBox_IF &gb, double h)
{
    tPTDriveLineXWD_IF &dl = x.DL.IF;
    if (!x.DVA) {
        // Torque and inertia go from the gearbox towards the wheels, while angle and speed come
        // back from the wheels. The model therefore gets the gearbox's results of this sub-step
        // and the wheel speeds left by the previous wheelStep.
        dl.DriveIn.Trq_in = gb.Trq_out;
        dl.DriveIn.Inert_in = gb.Inert_out;
        for (int w = 0; w < x.nWheels; w++) {
            dl.WheelIn[w].rot = IF.WheelOut[w].rot;
            dl.WheelIn[w].rotv = IF.WheelOut[w].rotv;
        }
        pt::calcSlot(x.DL.Kind, x.DL.Inst, &dl, h);
        // The gearbox has already been calculated in this sub-step, so it sees this output speed
        // only in the next one.
        gb.rot_out = dl.DriveOut.rot_in;
        gb.rotv_out = dl.DriveOut.rotv_in;
        IF.DL_iDiff_mean = dl.iDiff_mean;
        IF.Trq_Supp2Bdy1 = dl.Trq_Supp2Bdy1;
        IF.Trq_Supp2Bdy1B = dl.Trq_Supp2Bdy1B;
        // Added, not assigned: in the engine drive the record already holds the support torques of
        // this sub-step, from the clutch and gearbox among others.
        IF.Trq_Supp2BdyEng.rx += dl.Trq_Supp2BdyEng.rx;
        IF.Trq_Supp2BdyEng.ry += dl.Trq_Supp2BdyEng.ry;
        for (int w = 0; w < x.nWheels; w++) {
            IF.WheelOut[w].Trq_Drive = dl.WheelOut[w].Trq_Drive;
            IF.WheelOut[w].Trq_Supp2WC = dl.WheelOut[w].Trq_Supp2WC;
            // Kept for wheelStep, which adds it to the wheel's own inertia.
            x.Inert_in[w] = dl.WheelOut[w].Inert_in;
        }
    }
    // Outside the DVA test on purpose of the record: the terms are taken from it whether a model
    // or an outside source has written them.
    if (pt::powerTerms()) {
        d[PwrD_PT_CDiff] = dl.PowerDelta.Diffs;
        d[PwrD_PT_Shafts] = dl.PowerDelta.Shafts;
        d[PwrD_PT_Spring_DL] = dl.PowerDelta.Spring_DL;
        d[PwrD_PT_PlanetGear] = dl.PowerDelta.PlanetGear;
        d[PwrD_PT_Inert_DL] += dl.PowerDelta.Inert_DL;
    }
}

// The resets come first because later calls add to the sums. Each control unit runs before the
// parts it commands, and torque is then followed from the engine through clutch and gearbox to the
// wheels. The battery unit and the power supply come last, after the machine has been calculated.
void engineStep(OpenXWD &x, tPowerTrain_IF &IF, double h)
{
    Supp2BdyEng_Reset();
    DriveTrq_Reset();
    EngineCU_Calc(h);
    Engine_Calc(h);
    MotorCU_Calc(h);
    Motor_Calc(-1, h);
    TransmCU_Calc(h);
    Clutch_Calc(h);
    // Must stand after Clutch_Calc, which renews Trq_SuppInert; the same holds for the gearbox
    // below.
    Supp2BdyEng_AddTrq(x.EngineTransverse, PowerTrain.Clutch_IF.Trq_SuppInert);
    GearBox_Calc(h);
    Supp2BdyEng_AddTrq(x.EngineTransverse, PowerTrain.GearBox_IF.Trq_SuppInert);
    driveLineStep(x, IF, PowerTrain.GearBox_IF, h);
    BatteryCU_Calc(h);
    PowerSupply_Calc(h);
}

// The electric counterpart of engineStep. No frame call connects motor, transmission unit and
// gearbox here, so this method copies the requests and the motor torque into the gearbox record
// itself before calling the gearbox.
void motorStep(OpenXWD &x, tPowerTrain_IF &IF, double h)
{
    DriveTrq_Reset();
    MotorCU_Calc(h);
    Motor_Calc(0, h);
    TransmCU_Calc(h);
    tPTGearBox_IF &gb = PowerTrain.GearBoxM_IF[0];
    const tPTTransmCU_GBOut &req = PowerTrain.TransmCU_IF.GearBoxM_Out[0];
    tPTMotor_IF &motor = PowerTrain.Motor_IF[0];
    gb.GearNoTrg = req.GearNoTrg;
    gb.set_parkBrake = req.set_ParkBrake;
    gb.ClutchIn.Pos = req.Clutch.Pos;
    // The motor's inertia goes along with its torque, since the motor doesn't integrate its own
    // speed here: the gearbox returns it.
    gb.Inert_in = motor.Inert;
    gb.Trq_in = motor.Trq;
    const auto &slot = powerTrain.PTGearBoxM[0];
    pt::calcSlot(slot.Kind, slot.Inst, &gb, h);
    // Motor and gearbox input turn as one, so the motor takes over angle and speed unchanged and
    // uses them in the next sub-step.
    motor.rot = gb.rot_in;
    motor.rotv = gb.rotv_in;
    if (pt::powerTerms()) {
        // The loss is power in minus power out: 100 Nm at 200 rad/s in and 950 Nm at 20 rad/s out
        // give 20000 - 19000 = 1000 W.
        d[PwrD_PT_GearBoxM] = gb.Trq_in * gb.rotv_in - gb.Trq_out * gb.rotv_out;
        d[PwrD_PT_Inert] += gb.rotv_in * gb.Trq_SuppInert;
    }
    driveLineStep(x, IF, gb, h);
    // No engine body support is reported for this drive. Clearing it after driveLineStep also
    // keeps the shares added there from piling up over the sub-steps.
    IF.Trq_Supp2BdyEng.rx = IF.Trq_Supp2BdyEng.ry = 0;
    BatteryCU_Calc(h);
    PowerSupply_Calc(h);
}

// ---- full model: inputs from the frame ------------------------------------------------------------

void targetsIn(tPTXWD_GearBoxIn &dst, const tPTControl_GBOut &src)
{
    dst.rotv_in_trg = src.rotv_in_trg;
    dst.Trq_out_trg = src.Trq_out_trg;
    dst.Clutch.rotv_out_trg = src.Clutch.rotv_out_trg;
    dst.Clutch.Trq_out_trg = src.Clutch.Trq_out_trg;
    dst.Clutch_dis.rotv_out_trg = src.Clutch_dis.rotv_out_trg;
    dst.Clutch_dis.Trq_out_trg = src.Clutch_dis.Trq_out_trg;
}

// The requests both a transmission unit and the control give (the ratio only for the main gearbox).
template <class Src> void requestsIn(tPTXWD_GearBoxIn &dst, const Src &src, bool ratio)
{
    dst.GearNoTrg = src.GearNoTrg;
    dst.GearNoTrg_dis = src.GearNoTrg_dis;
    dst.set_ParkBrake = src.set_ParkBrake;
    if (ratio)
        dst.i_trg = src.i_trg;
    dst.Clutch.Pos = src.Clutch.Pos;
    dst.Clutch_dis.Pos = src.Clutch_dis.Pos;
}

// Fills the model's inputs from the frame and, for each unit, either from the control unit or from
// the powertrain control. The control units must already have run in this sub-step; the requests
// of the powertrain control are those of the start of the cycle.
void fullInputs(OpenXWD &x, const tPowerTrain_IF &IF)
{
    tPowerTrainXWD_IF &m = x.IF;
    const tPTControl_IF &c = PowerTrain.PTControl_IF;
    m.Ignition = IF.Ignition;
    m.Gas = IF.Gas;
    m.SelectorCtrl = IF.SelectorCtrl;
    m.Velocity = IF.Velocity;

    if (x.hasECU) {
        // An engine control unit gives only load and fuel cut-off. The torque and speed targets
        // and set_ISC are written only in the other branch.
        m.EngineIn.Load = PowerTrain.EngineCU_IF.Load;
        m.EngineIn.FuelCutOff = PowerTrain.EngineCU_IF.FuelCutOff;
    } else {
        m.EngineIn.Load = c.EngineOut.Load;
        m.EngineIn.FuelCutOff = c.EngineOut.FuelCutOff;
        m.EngineIn.set_ISC = c.EngineOut.set_ISC;
        m.EngineIn.Trq_trg = c.EngineOut.Trq_trg;
        m.EngineIn.rotv_trg = c.EngineOut.rotv_trg;
    }

    // The load has two possible sources, but the targets come only from the powertrain control, so
    // with a motor control unit they are left untouched.
    auto machineIn = [&x](tPTXWD_MachineIn &dst, const tPTControl_MachineOut &ctrl, double mcuLoad) {
        dst.Load = x.hasMCU ? mcuLoad : ctrl.Load;
        if (!x.hasMCU) {
            dst.Trq_trg = ctrl.Trq_trg;
            dst.rotv_trg = ctrl.rotv_trg;
        }
    };
    const tPTMotorCU_IF &mcu = PowerTrain.MotorCU_IF;
    machineIn(m.ISGIn, c.ISGOut, mcu.ISGOut.Load);
    for (int i = 0; i < x.nMotor; i++)
        machineIn(m.MotorIn[i], c.MotorOut[i], mcu.MotorOut[i].Load);

    const tPTTransmCU_IF &tcu = PowerTrain.TransmCU_IF;
    if (x.hasTCU) {
        m.ClutchIn.Pos = tcu.ClutchOut.Pos;
        requestsIn(m.GearBoxIn, tcu.GearBoxOut, true);
    } else {
        m.ClutchIn.Pos = c.ClutchOut.Pos;
        m.ClutchIn.rotv_out_trg = c.ClutchOut.rotv_out_trg;
        m.ClutchIn.Trq_out_trg = c.ClutchOut.Trq_out_trg;
        requestsIn(m.GearBoxIn, c.GearBoxOut, true);
        // Speed and torque targets exist only on the side of the powertrain control; a
        // transmission unit commands gears and clutch positions alone.
        targetsIn(m.GearBoxIn, c.GearBoxOut);
    }
    for (int i = 0; i < x.nGearBoxM; i++) {
        if (x.hasTCU) {
            requestsIn(m.GearBoxM_In[i], tcu.GearBoxM_Out[i], false);
        } else {
            requestsIn(m.GearBoxM_In[i], c.GearBoxM_Out[i], false);
            targetsIn(m.GearBoxM_In[i], c.GearBoxM_Out[i]);
        }
    }
    m.PwrSupplyIn.Pwr_HV1toLV_trg = x.hasBCU ? PowerTrain.BatteryCU_IF.Pwr_HV1toLV_trg : c.PwrSupplyOut.Pwr_HV1toLV_trg;
    for (int w = 0; w < x.nWheels; w++) {
        m.WheelIn[w].rot = IF.WheelOut[w].rot;
        m.WheelIn[w].rotv = IF.WheelOut[w].rotv;
    }
}

// Takes over what the frame and wheelStep need. It isn't called in DVA mode, where these frame
// values stay as they are.
void modelOutputs(OpenXWD &x, tPowerTrain_IF &IF)
{
    const tPowerTrainXWD_IF &m = x.IF;
    IF.DL_iDiff_mean = m.DL_iDiff_mean;
    IF.Trq_Supp2Bdy1 = m.Trq_Supp2Bdy1;
    IF.Trq_Supp2Bdy1B = m.Trq_Supp2Bdy1B;
    // Assigned, not added, because the full model is the only source of this torque.
    IF.Trq_Supp2BdyEng = m.Trq_Supp2BdyEng;
    for (int w = 0; w < x.nWheels; w++) {
        IF.WheelOut[w].Trq_Drive = m.WheelOut[w].Trq_Drive;
        IF.WheelOut[w].Trq_Supp2WC = m.WheelOut[w].Trq_Supp2WC;
        x.Inert_in[w] = m.WheelOut[w].Inert_in;
    }
    // fullOutputs reads engine speed and gear back from the frame instead of from the model, so it
    // has to run after this.
    IF.Engine_rotv = m.EngineOut.rotv;
    IF.GearNo = m.GearBoxOut.GearNo;
}

// ---- full model: outputs onto the frame -----------------------------------------------------------

template <class Dst> void clutchState(Dst &dst, const tPTXWD_ClutchState &src)
{
    dst.rotv_in = src.rotv_in;
    dst.rotv_out = src.rotv_out;
    dst.Trq_in = src.Trq_in;
    dst.Trq_out = src.Trq_out;
    dst.i_TrqIn2Out = src.i_TrqIn2Out;
}

// The gearbox's state, into its own record (with a transmission unit) or into the unit's inputs.
template <class Dst> void gearBoxState(Dst &dst, const tPTXWD_GearBoxOut &src)
{
    dst.GearNo_dis = src.GearNo_dis;
    dst.i = src.i;
    dst.rotv_in = src.rotv_in;
    dst.rotv_out = src.rotv_out;
    dst.Trq_in = src.Trq_in;
    dst.Trq_out = src.Trq_out;
}

// The gear comes as an argument because the main gearbox uses the frame's GearNo, while a motor
// gearbox uses the one in its own output.
void toGearBox(tPTGearBox_IF &gb, int gearNo, const tPTXWD_GearBoxOut &src)
{
    gb.GearNo = gearNo;
    gearBoxState(gb, src);
    clutchState(gb.ClutchOut, src.Clutch);
    clutchState(gb.Clutch_dis_Out, src.Clutch_dis);
}

// Also writes the unit's outputs (drive source torque and clutch positions), since the
// transmission unit isn't calculated in this case and the model's values take their place.
void toTransmCU(tPTTransmCU_GBIn &in, tPTTransmCU_GBOut &out, int gearNo, const tPTXWD_GearBoxOut &src)
{
    in.GearNo = gearNo;
    gearBoxState(in, src);
    clutchState(in.Clutch, src.Clutch);
    clutchState(in.Clutch_dis, src.Clutch_dis);
    out.Trq_DriveSrc_trg = src.Trq_DriveSrc_trg;
    out.Clutch.Pos = src.Clutch.Pos;
    out.Clutch_dis.Pos = src.Clutch_dis.Pos;
}

// State of charge and health aren't among the common values; fullOutputs writes them separately
// when there is no battery unit.
template <class Dst> void battery(Dst &dst, const tPTXWD_BattOut &src)
{
    dst.Current = src.Current;
    dst.AOC = src.AOC;
    dst.Temp = src.Temp;
    dst.Energy = src.Energy;
    dst.Pwr_max = src.Pwr_max;
}

void machineState(tPTMotor_IF &dst, const tPTXWD_MachineOut &src)
{
    dst.rotv = src.rotv;
    dst.Trq = src.Trq;
    dst.PwrElec = src.PwrElec;
}

// The torque limits go to the output side of the motor control record, which nothing else in the
// step fills when there is no motor control unit.
void machineToMCU(tPTMotorCU_MachineIn &in, tPTMotorCU_MachineOut &out, const tPTXWD_MachineOut &src)
{
    in.rotv = src.rotv;
    in.Trq = src.Trq;
    in.PwrElec = src.PwrElec;
    out.TrqMot_max = src.TrqMot_max;
    out.TrqGen_max = src.TrqGen_max;
}

// Spreads the model's record over the frame. Where a control unit exists, the records of the
// physical parts are filled; where none exists, the unit's own record is filled in its place. The
// units run at the start of fullStep, so they work with values from the previous sub-step.
void fullOutputs(const OpenXWD &x, const tPowerTrain_IF &IF)
{
    const tPowerTrainXWD_IF &m = x.IF;
    tPowerTrain &P = PowerTrain;
    if (x.hasECU) {
        P.Engine_IF.rotv = IF.Engine_rotv;
        P.Engine_IF.Trq = m.EngineOut.Trq;
        P.Engine_IF.FuelFlow = m.EngineOut.FuelFlow;
    } else {
        tPTEngineCU_IF &e = P.EngineCU_IF;
        e.rotv = IF.Engine_rotv;
        e.Status = m.ECU_Status;
        // Only the low byte is kept before narrowing to char: 1 stays 1, and 257 also gives 1.
        e.Engine_on = (char)(m.EngineOut.EngineOn & 0xff);
        e.TrqDrag = m.EngineOut.TrqDrag;
        e.TrqFull = m.EngineOut.TrqFull;
        e.TrqOpt = m.EngineOut.TrqOpt;
        e.Trq = m.EngineOut.Trq;
        e.FuelFlow = m.EngineOut.FuelFlow;
    }

    if (x.hasMCU) {
        machineState(P.ISG_IF, m.ISGOut);
        for (int i = 0; i < x.nMotor; i++)
            machineState(P.Motor_IF[i], m.MotorOut[i]);
    } else {
        P.MotorCU_IF.Status = m.MCU_Status;
        machineToMCU(P.MotorCU_IF.ISGIn, P.MotorCU_IF.ISGOut, m.ISGOut);
        for (int i = 0; i < x.nMotor; i++)
            machineToMCU(P.MotorCU_IF.MotorIn[i], P.MotorCU_IF.MotorOut[i], m.MotorOut[i]);
    }
    // The motor to wheel ratios go to the powertrain control whatever the flags say. It runs once
    // per cycle, so it uses them in the next cycle.
    for (int w = 0; w < x.nWheels; w++) {
        P.PTControl_IF.ISGIn.i_M2W[w] = m.ISGOut.i_M2W[w];
        for (int i = 0; i < x.nMotor; i++)
            P.PTControl_IF.MotorIn[i].i_M2W[w] = m.MotorOut[i].i_M2W[w];
    }

    if (x.hasTCU) {
        clutchState(P.Clutch_IF, m.ClutchOut);
        toGearBox(P.GearBox_IF, IF.GearNo, m.GearBoxOut);
        for (int i = 0; i < x.nGearBoxM; i++)
            toGearBox(P.GearBoxM_IF[i], m.GearBoxM_Out[i].GearNo, m.GearBoxM_Out[i]);
    } else {
        tPTTransmCU_IF &t = P.TransmCU_IF;
        t.Status = m.TCU_Status;
        t.ClutchOut.Pos = m.ClutchOut.Pos;
        clutchState(t.ClutchIn, m.ClutchOut);
        toTransmCU(t.GearBoxIn, t.GearBoxOut, IF.GearNo, m.GearBoxOut);
        for (int i = 0; i < x.nGearBoxM; i++)
            toTransmCU(t.GearBoxM_In[i], t.GearBoxM_Out[i], m.GearBoxM_Out[i].GearNo, m.GearBoxM_Out[i]);
    }

    if (x.hasBCU) {
        battery(P.PowerSupply_IF.BattLV, m.BattLVOut);
        battery(P.PowerSupply_IF.BattHV, m.BattHVOut);
    } else {
        tPTBatteryCU_IF &b = P.BatteryCU_IF;
        b.Status = m.BCU_Status;
        b.SOC_LV = m.BattLVOut.SOC;
        b.SOH_LV = m.BattLVOut.SOH;
        b.SOC_HV = m.BattHVOut.SOC;
        b.SOH_HV = m.BattHVOut.SOH;
        battery(b.BattLV, m.BattLVOut);
        battery(b.BattHV, m.BattHVOut);
    }

    // Written without a flag: in this arrangement no power supply is calculated, so the model is
    // the only source of powers, voltages and efficiencies.
    tPTPowerSupply_IF &s = P.PowerSupply_IF;
    const auto &o = m.PwrSupplyOut;
    s.Pwr_LV = o.Pwr_LV;
    s.Pwr_HV1 = o.Pwr_HV1;
    s.Pwr_HV2 = o.Pwr_HV2;
    s.Voltage_LV = o.Voltage_LV;
    s.Voltage_HV1 = o.Voltage_HV1;
    s.Voltage_HV2 = o.Voltage_HV2;
    s.Pwr_HV1toLV = o.Pwr_HV1toLV;
    s.Pwr_HV1toHV2 = o.Pwr_HV1toHV2;
    s.Pwr_HV1toLV_max = o.Pwr_HV1toLV_max;
    s.Pwr_HV1toHV2_max = o.Pwr_HV1toHV2_max;
    s.Eta_HV1toLV = o.Eta_HV1toLV;
    s.Eta_HV1toHV2 = o.Eta_HV1toHV2;
}

void fullPowerTerms(const OpenXWD &x)
{
    const tPowerTrainXWD_IF &m = x.IF;
    d[PwrD_PT_CDiff] = m.PowerDelta.Diffs;
    d[PwrD_PT_Shafts] = m.PowerDelta.Shafts;
    d[PwrD_PT_Spring_DL] = m.PowerDelta.Spring_DL;
    d[PwrD_PT_PlanetGear] = m.PowerDelta.PlanetGear;
    d[PwrD_PT_PowerSupply] = m.PowerDelta.PowerSupply;
    // The inertia terms are added, because wheelStep still puts the share of the wheels on top of
    // the driveline's.
    d[PwrD_PT_Inert_DL] += m.PowerDelta.Inert_DL;
    d[PwrD_PT_Inert] += m.PowerDelta.Inert;
    const tPTBatteryCU_IF &b = PowerTrain.BatteryCU_IF;
    d[PwrD_PT_Battery_LV] = -m.PwrSupplyOut.Voltage_LV * b.BattLV.Current;
    d[PwrD_PT_Battery_HV] = -m.PwrSupplyOut.Voltage_HV1 * b.BattHV.Current;
    // Electric minus mechanical power is the loss in both directions. Driving, 11000 W in and 100
    // Nm at 100 rad/s out leave 1000 W; generating, -9000 W and -100 Nm at 100 rad/s give -9000 +
    // 10000 = 1000 W.
    d[PwrD_PT_ISG] = m.ISGOut.PwrElec - m.ISGOut.Trq * m.ISGOut.rotv;
    for (int i = 0; i < x.nMotor; i++)
        d[PwrD_PT_Motor + i] = m.MotorOut[i].PwrElec - m.MotorOut[i].Trq * m.MotorOut[i].rotv;
    for (int i = 0; i < x.nGearBoxM; i++) {
        const tPTXWD_GearBoxOut &g = m.GearBoxM_Out[i];
        d[PwrD_PT_GearBoxM + i] = g.Trq_in * g.rotv_in - g.Trq_out * g.rotv_out;
    }
}

// Control units first, then the model with their fresh requests, then the transfer to the frame.
// In DVA mode the exchange with a model drops out, but the record written from outside is still
// spread over the frame and enters the power terms.
void fullStep(OpenXWD &x, tPowerTrain_IF &IF, double h)
{
    if (x.hasECU)
        EngineCU_Calc(h);
    if (x.hasTCU)
        TransmCU_Calc(h);
    if (x.hasMCU)
        MotorCU_Calc(h);
    if (x.hasBCU)
        BatteryCU_Calc(h);
    if (!x.DVA) {
        fullInputs(x, IF);
        pt::calcSlot(x.PT.Kind, x.PT.Inst, &x.IF, h);
        modelOutputs(x, IF);
    }
    fullOutputs(x, IF);
    if (pt::powerTerms())
        fullPowerTerms(x);
    if (x.DVA) {
        const unsigned state = SimCore.State;
        if (state == SCState_StartSim || state == SCState_StartLastCycle)
            IF.OperationState = OperState_Drive;
        else if (state >= SCState_End && state <= SCState_EndLastCycle)
            IF.OperationState = OperState_Absent;
    }
}

// The wheels turn under drive, tire, bearing and (limited) brake torque on their own inertia and
// the drivetrain's share of it.
void wheelStep(OpenXWD &x, tPowerTrain_IF &IF, double h)
{
    double iyy[8] = {}, inertia[8] = {}, torque[8] = {};
    for (int w = 0; w < x.nWheels; w++)
        iyy[w] = x.Wheel[w].Iyy;
    // Takes the wheels' own inertias and returns, per wheel, the inertia and the sum of the
    // torques other than the drive torque, for the step width h.
    PT_Wheels_UpdateTrq(iyy, inertia, torque, h);
    const unsigned state = SimCore.State;
    // The wheels accelerate only in these two states; in the others the speed is held or set to
    // zero.
    const bool moving = state == SCState_Simulate || state == SCState_EndIdleGet;
    for (int w = 0; w < x.nWheels; w++) {
        auto &out = IF.WheelOut[w];
        // Both shares belong to the same turning mass. With 1.2 + 0.3 = 1.5 kgm2, 300 Nm of drive
        // and -150 Nm from the rest, the acceleration is 150 / 1.5 = 100 rad/s2.
        const double J = inertia[w] + x.Inert_in[w];
        // An inertia written from outside may be zero or negative: the wheel then keeps its speed.
        double rota = J > 0 ? (out.Trq_Drive + torque[w]) / J : 0;
        if (moving) {
            pt::advance(out.rotv, out.rot, rota, h);
        } else {
            // While the wheels don't accelerate, SCState_EndIdleSet stops them and leaves the
            // angle alone. In the remaining states they roll on at constant speed, so only the
            // angle grows.
            rota = 0;
            if (state == SCState_EndIdleSet)
                out.rotv = 0;
            else
                out.rot += out.rotv * h;
        }
        x.Wheel[w].rota = rota;
        // Uses the acceleration really applied, so outside the moving states this share is zero.
        // 100 rad/s2 on 1.5 kgm2 at 20 rad/s stores 3000 W.
        if (pt::powerTerms())
            d[PwrD_PT_Inert_DL] += rota * J * out.rotv;
    }
}

} // namespace

extern "C" {

// A null instance or interface falls back to the static record and the frame's own interface. The
// return value is always 0, since no step reports a failure.
int PT_OpenXWD_Calc(void *inst, tPowerTrain_IF *IF, double dt)
{
    OpenXWD &x = inst != nullptr ? *static_cast<OpenXWD *>(inst) : pt::xwd::instance;
    tPowerTrain_IF &ptIF = IF != nullptr ? *IF : PowerTrain.PowerTrain_IF;
    // Runs once with the full dt, so its requests stay constant over all sub-steps.
    PTControl_Calc(dt);
    const int n = PowerTrain.OSRate;
    // A dt of 0.001 s with OSRate 4 gives four steps of 0.00025 s. With a rate of 0 or less, h is
    // 0 and the loop doesn't run, so the drive and the wheels keep their state.
    const double h = n > 0 ? dt * (1.0 / n) : 0;
    for (int k = 0; k < n; k++) {
        pt::powerStep = k == n - 1; // the power terms of the last sub-step stand for the cycle
        if (pt::powerTerms())
            d[PwrD_PT_Inert] = d[PwrD_PT_Inert_DL] = 0;
        switch (x.IFKind) {
        case pt::xwd::IF_WithEngine: engineStep(x, ptIF, h); break;
        case pt::xwd::IF_WithMotor: motorStep(x, ptIF, h); break;
        default: fullStep(x, ptIF, h); break;
        }
        // Comes after the arrangement, because it needs the drive torque and Inert_in of this same
        // sub-step. The new wheel speeds then enter the next one.
        wheelStep(x, ptIF, h);
    }
    pt::powerStep = 1;
    return 0;
}

} // extern "C"
