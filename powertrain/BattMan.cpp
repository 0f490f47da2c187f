// BattMan.cpp — the battery management of the hybrid control kinds: charging the battery through
// the machine while the engine drives, and the low-voltage battery through the DC/DC converter,
// each by a PI step from state of charge and supply power that never asks for more than the
// battery's generating limit.
#include "PTStrategy.h"

#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

namespace {

// The minimum state of charge comes from the caller's configuration, while the other values are
// read from keys under base.
void readBatt(tBattManBatt &b, tInfos *inf, const std::string &base, double socMin)
{
    // The sign of the entry is irrelevant: 2 and -2 both give -2000. The limit is thus never above
    // zero, which the clamps to the range Pwr_Gen_max..0 rely on.
    b.Pwr_Gen_max = -std::fabs(iGetDblOpt(inf, (base + "Pwr_Gen_max").c_str(), 2)) * 1000;
    b.SOC_trg = iGetDblOpt(inf, (base + "SOC_trg").c_str(), 70);
    b.I_SOC = iGetDblOpt(inf, (base + "I_SOC").c_str(), 0.05);
    b.I_Pwr = iGetDblOpt(inf, (base + "I_Pwr").c_str(), 0.001);
    b.SOC_min = socMin;
}

void clearIntegrators(tBattManBatt &b)
{
    b.I_soc = b.I_pwr = 0;
}

} // namespace

// No time step enters, so both gains act per call and the rate of calling sets the speed of the
// integrators. The result is zero or negative, negative meaning generation.
extern "C" double BattMan_PIStep(tBattManBatt *battery, double soc, double pwr)
{
    tBattManBatt &b = *battery;
    double e = soc - b.SOC_trg;
    if (e < 0) {
        // With SOC 60, target 70 and gain 0.05, each call adds -0.5 until the limit holds it.
        b.I_soc = std::clamp(e * b.I_SOC + b.I_soc, b.Pwr_Gen_max, 0.0);
    } else {
        // At or above the target the accumulated part moves into I_pwr, so the sum does not jump;
        // from there only the supply power changes it.
        b.I_pwr += b.I_soc;
        b.I_soc = 0;
    }
    b.I_pwr = std::clamp(b.I_pwr - pwr * b.I_Pwr, b.Pwr_Gen_max, 0.0);
    // Each part may reach the limit alone, so their sum needs its own clamp.
    return std::clamp(b.I_soc + b.I_pwr, b.Pwr_Gen_max, 0.0);
}

namespace {

double piStep(tBattManBatt &b, double soc, double pwr)
{
    return BattMan_PIStep(&b, soc, pwr);
}

} // namespace

extern "C" {

tBattMan *BattMan_New(tInfos *inf, const tPTControl_CfgIF *cfg, const char *prefix, int motorIdx, int charge, int dcdc,
                      int trqOnly)
{
    auto *bm = new (std::nothrow) tBattMan{};
    if (bm == nullptr)
        return nullptr;
    std::string base = std::string(prefix != nullptr ? prefix : "") + ".BattMan.";
    bm->Active = iGetIntOpt(inf, (base + "Active").c_str(), 1);
    // Index -1 selects the ISG, 0 to 7 a motor.
    bm->MotorIdx = std::clamp(motorIdx, -1, 7);
    bm->Charge = charge;
    bm->DCDC = dcdc;
    bm->TrqOnly = trqOnly;
    int level = bm->MotorIdx < 0 ? cfg->ISG.Level : cfg->Motor[bm->MotorIdx].Level;
    bm->HV = level != PTLevel_LV;
    readBatt(bm->LV, inf, base + "LV.", cfg->BattLV.SOC_min);
    readBatt(bm->HVBatt, inf, base + "HV.", cfg->BattHV.SOC_min);
    return bm;
}

// Corrects the engine torque target in place, so that target must already be set for this cycle.
void BattMan_Calc(tBattMan *bm, tPTControl_IF *IF, int mode)
{
    tPTControl_MachineOut &out = bm->MotorIdx < 0 ? IF->ISGOut : IF->MotorOut[bm->MotorIdx];
    const tPTControl_MachineIn &in = bm->MotorIdx < 0 ? IF->ISGIn : IF->MotorIn[bm->MotorIdx];
    if (!bm->Active) {
        clearIntegrators(bm->LV);
        clearIntegrators(bm->HVBatt);
        IF->PwrSupplyOut.Pwr_HV1toLV_trg = 0;
        if (mode == SMode_EngDrive && !bm->TrqOnly)
            out.Trq_trg = 0;
        return;
    }
    if (bm->Charge) {
        tBattManBatt &batt = bm->HV ? bm->HVBatt : bm->LV;
        if (mode != SMode_EngDrive) {
            clearIntegrators(batt);
        } else if (in.rotv > 0 && !bm->Block) {
            // The branch's test for positive speed also protects this division of power by speed.
            double soc = bm->HV ? IF->BattHVIn.SOC : IF->BattLVIn.SOC;
            double pwr = bm->HV ? IF->PwrSupplyIn.Pwr_HV1 : IF->PwrSupplyIn.Pwr_LV;
            double trq = piStep(batt, soc, pwr) / in.rotv;
            double full = IF->EngineIn.TrqFull;
            double &eng = IF->EngineOut.Trq_trg;
            if (bm->TrqOnly) {
                // With target 100 and full torque 150, a torque of -30 raises the engine to 130;
                // -80 would exceed full torque, so the engine stops at 150.
                if (trq > eng - full)
                    eng -= trq;
                else
                    eng = full;
            } else {
                trq = std::max(trq, in.TrqGen_max);
                if (trq > eng - full) {
                    eng -= trq;
                    out.Trq_trg = trq;
                } else {
                    // Taken before eng is overwritten: in the same example the machine gets only
                    // the -50 the engine can still cover.
                    out.Trq_trg = eng - full;
                    eng = full;
                }
            }
        } else {
            clearIntegrators(batt);
            if (!bm->TrqOnly)
                out.Trq_trg = 0;
        }
    }
    if (bm->DCDC) {
        // At or below its minimum, the high-voltage battery no longer feeds the low-voltage side.
        if (IF->BattHVIn.SOC <= bm->HVBatt.SOC_min) {
            clearIntegrators(bm->LV);
            IF->PwrSupplyOut.Pwr_HV1toLV_trg = 0;
        } else {
            // The step's negative result is flipped, as the converter target counts positive
            // towards the low-voltage side.
            IF->PwrSupplyOut.Pwr_HV1toLV_trg = -piStep(bm->LV, IF->BattLVIn.SOC, IF->PwrSupplyIn.Pwr_LV);
        }
    }
}

void BattMan_Delete(tBattMan *bm)
{
    delete bm;
}

} // extern "C"
