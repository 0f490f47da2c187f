// KVTDrvStat.cpp — the runtime statistics of a driver. The step's time comes from a 32-bit
// microsecond clock that wraps about every 71 minutes, so its differences are taken modulo 2^32.
#include "KVTDrvStat.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <cmath>

extern "C" {

// Accumulates sums of a driver's outputs, motion and control deviations together with the duration
// of its calls, and prints them as a report. KVTDrv_SumCheckReset has to run before the first
// step. In operating mode 6666 KVTDrv_Eval then calls KVTDrv_SumCheckAdd after Driver2Output, with
// a duration formed by KVTDrv_UTimeDiff. All state lives in drv->SumCheck, which the report only
// reads.
unsigned KVTDrv_UTimeDiff(unsigned from, unsigned to)
{
    // Unsigned subtraction carries across the wrap: from 4294967290 to 10 gives 16 µs. A gap
    // longer than one full turn of the clock cannot be told from a short one.
    return (uint32_t)((uint32_t)to - (uint32_t)from);
}

void KVTDrv_SumCheckReset(tKVTDrv *drv)
{
    drv->SumCheck = tDrvSumCheck{};
    // The minimum starts high so that the first ordinary call replaces it; the maxima start at 0
    // for the same reason.
    drv->SumCheck.dtMin_Eval = 9999999u;
    drv->SumCheck.nCalls = 1;
}

void KVTDrv_SumCheckAdd(tKVTDrv *drv, unsigned callUs)
{
    tDrvSumCheck &s = drv->SumCheck;
    const tKVTDrvDr &out = drv->Dr;
    s.StWhlAngle += std::fabs(out.StWhlAngOut);
    s.StWhlTorque += std::fabs(out.StWhlTrqOut);
    s.RiderRollAngle += std::fabs(out.RiderRollAng);
    s.gps += out.Gas;
    s.kps += out.Clutch;
    s.bpk += out.Brake;
    s.bhk += out.BrakeLever;
    s.GearNo += out.GearNo;
    s.Dt += drv->dt;
    s.vact += std::fabs(drv->Sit.v);
    s.ax_l += std::fabs(drv->Sit.ax);
    s.ay_l += std::fabs(drv->Sit.ay);
    s.LatDev += std::fabs(drv->LatDyn.LatDev);
    s.DevVel += std::fabs(drv->LongDyn.DevVel);
    // These three totals are rebuilt from the running sums in each call, not added to, so they
    // cover the whole run since the reset.
    s.Lateral = s.StWhlAngle + s.StWhlTorque + s.RiderRollAngle;
    // The gear sum counts a tenth: a step in gear 4 adds 0.4.
    s.Longitudinal = s.gps + s.kps + s.bpk + s.bhk + s.GearNo / 10.0;
    s.all = s.Lateral + s.Longitudinal + s.Dt + s.vact + s.ax_l + s.ay_l + s.LatDev + s.DevVel;
    drv->Dr.SumCheckAll = s.all;

    s.tSum_Eval += callUs;
    // Calls of 50, 80 and 60 µs leave 80 as the maximum and 60 as the runner-up; a call equal to
    // the maximum changes neither.
    if (callUs > s.dtMax_Eval) {
        s.dtMax_Eval = callUs;
        s.T_dtMax_Eval = drv->tDrv;
    } else if (callUs > s.dtMax1_Eval && callUs < s.dtMax_Eval) {
        s.dtMax1_Eval = callUs;
        s.T_dtMax1_Eval = drv->tDrv;
    }
    if (callUs < s.dtMin_Eval) {
        s.dtMin_Eval = callUs;
        s.T_dtMin_Eval = drv->tDrv;
    }
    // A call that is not accepted overwrites the time since the reference instead of adding to it,
    // so repeated trial steps are not counted twice.
    if (drv->Accepted)
        s.tMeasRef = s.tMeas_Eval;
    s.tMeas_Eval = s.tMeasRef + drv->dt;
    s.nCalls++;
}

void KVTDrv_SumCheckReport(const tKVTDrv *drv)
{
    const tDrvSumCheck &s = drv->SumCheck;
    const double t = drv->tDrv;
    // Runs shorter than 1 s are divided by 1, which also avoids a division by zero at t = 0.
    const double d = t < 1.0 ? 1.0 : t;
    KVTDrv_ThrowEx(100, "(SumCheck / Sim.Time t) result of the Simulation (t=%f):", t);
    KVTDrv_ThrowEx(10, "\t  SumCheck.StWhlAngle     = %.3f", s.StWhlAngle / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.StWhlTorque    = %.3f", s.StWhlTorque / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.RiderRollAngle = %.3f", s.RiderRollAngle / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.gps            = %.3f", s.gps / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.kps            = %.3f", s.kps / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.bpk            = %.3f", s.bpk / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.bhk            = %.3f", s.bhk / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.GearNo         = %.3f", s.GearNo / 10.0 / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.Dt             = %.3f", s.Dt / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.vact           = %.3f", s.vact / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.ax_l           = %.3f", s.ax_l / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.ay_l           = %.3f", s.ay_l / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.LatDev         = %.3f", s.LatDev / d);
    KVTDrv_ThrowEx(10, "\t  SumCheck.DevVel         = %.3f", s.DevVel / d);
    KVTDrv_ThrowEx(10, "\tSummary:");
    // The summary totals are printed as plain sums, not divided by the time like the lines above.
    KVTDrv_ThrowEx(10, "\t  SumCheck.Longitudinal    = %.3f", s.Longitudinal);
    KVTDrv_ThrowEx(10, "\t  SumCheck.Lateral         = %.3f", s.Lateral);
    KVTDrv_ThrowEx(10, "\t  SumCheck.all             = %.3f", s.all);
    KVTDrv_ThrowEx(10, " ");
    const unsigned mean = s.nCalls > 0 ? (unsigned)(s.tSum_Eval / (uint64_t)s.nCalls) : 0u;
    // The micro sign as the single Latin-1 byte of the report's code page.
    KVTDrv_ThrowEx(10, " CPU time average over %10d calls =  %2u \xb5s", s.nCalls, mean);
    KVTDrv_ThrowEx(10, "\t  SumCheck.dtMin_Eval    =  %2u \xb5s", s.dtMin_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.dtMax_Eval    =  %2u \xb5s", s.dtMax_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.dtMax1_Eval   =  %2u \xb5s", s.dtMax1_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.tMeas_Eval    =  %f s", s.tMeas_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.T_dtMin_Eval  =  %f s", s.T_dtMin_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.T_dtMax_Eval  =  %f s", s.T_dtMax_Eval);
    KVTDrv_ThrowEx(10, "\t  SumCheck.T_dtMax1_Eval =  %f s", s.T_dtMax1_Eval);
    KVTDrv_ThrowEx(10, "\t  MultiStep              =  %d", drv->MultiStep);
}

} // extern "C"
