// SteerPfefferCalc.cpp — one cycle of the "Pfeffer" steering: sub-steps of semi-implicit Euler over
// steering wheel, intermediate shaft and rack, coupled by the upper spring and the lower spring
// chain (shaft, Hardy disc, rack-pinion mesh) with the torsion bar in one of them, exponential
// friction, saturating dampers, end stops and the power assistance.
#include "SteerPfefferPriv.h"

#include <cmath>

namespace steer::pf {

// Stores reciprocals of the limits so that step() needs no division. A zero limit gives 0 here,
// which step() reads as "no friction on this side". Since dir starts at -1, the first step counts
// as a reversal and sets xRev.
void ESF::init(double stiffness, double limNeg, double limPos, double pressureCoeff)
{
    k = stiffness;
    Fneg = limNeg;
    Fpos = limPos;
    invFneg = limNeg != 0 ? 1 / limNeg : 0;
    invFpos = limPos != 0 ? 1 / limPos : 0;
    kFneg = limNeg != 0 ? stiffness / limNeg : 0;
    kFpos = limPos != 0 ? stiffness / limPos : 0;
    cP = pressureCoeff;
    dir = -1;
    xRev = s0 = F = Fout = 0;
}

// Friction nears its limit as Fmax * (1 - exp(-kF * s)), where s is the travel since the last
// reversal plus the offset s0. The limit is picked by the sign of the present friction, not by the
// direction of motion.
double ESF::step(double v, double x, double p)
{
    const bool posSide = F >= 0;
    const double Fmax = posSide ? Fpos : Fneg;
    const double invFmax = posSide ? invFpos : invFneg;
    const double kF = posSide ? kFpos : kFneg;
    if (kF == 0)
        return Fout;
    const int d = v >= 0 ? 1 : 0;
    if (d != dir) {
        // A reversal: the new branch starts at the present friction value.
        dir = d;
        xRev = x;
        // Staying at 99 % of the limit keeps the argument of the logarithm below at 0.01 or more;
        // at the full limit it would be log(0).
        if (F > 0.99 * Fpos)
            F = 0.99 * Fpos;
        if (F < -0.99 * Fneg)
            F = -0.99 * Fneg;
        // Inverts the friction law so that the new branch starts at the present F. With Fmax =
        // 100, kF = 10 and F = 50 on turning to v < 0, s0 = ln(1.5) / 10 = 0.0405, and the law
        // gives -100 * (1 - 1.5) = 50 again.
        s0 = v >= 0 ? -std::log(1 - F * invFmax) / kF : std::log(1 + F * invFmax) / kF;
    }
    const double s = x - xRev + s0;
    F = v >= 0 ? Fmax * (1 - std::exp(-kF * s)) : -Fmax * (1 - std::exp(kF * s));
    F = std::fmax(-Fmax, std::fmin(Fmax, F));
    // Pressure raises only the output; the state F stays within its limits. At full friction the
    // rise is p * cP / 2, and as the rack passes the sum of both chamber pressures, that is cP
    // times their mean.
    Fout = F * (1 + p * cP * 0.5 * invFmax);
    return Fout;
}

namespace {

// Spring and damper act only beyond the travel: 0.0001 past the stop at rest gives a restoring
// force of 10000.
double endStop(double q, double qp, double travel)
{
    if (q > travel)
        return -100000000 * (q - travel) - 100000 * qp;
    if (q < -travel)
        return -100000000 * (q + travel) - 100000 * qp;
    return 0;
}

// Torsion-bar stiffness and compliance of this sub-step: from the map at the twist of the last
// sub-step, or the constant.
void torsionBar(Pfeffer &m, double &kTB, double &cTB)
{
    if (m.TBMap == nullptr) {
        kTB = m.TB_k;
        cTB = 1 / kTB;
        return;
    }
    // The lower bound keeps the division below away from zero twist.
    const double tw = std::fmin(std::fmax(std::fabs(m.TwistAng), 0.00017453292), m.TB_TwistMax);
    // A secant stiffness: torque over twist, not the local slope. A map torque of 2 Nm at 0.02 rad
    // gives 100 Nm/rad.
    kTB = LM2DEval(m.TBMap, std::fabs(vehicleSpeed()), tw) / tw;
    cTB = kTB != 0 ? 1 / kTB : 0;
}

// In angle mode the wheel motion is given and the wheel torque results; otherwise the torque is
// given and the wheel is integrated. All forces are taken from the state at the start of the
// sub-step, before any position moves.
void subStep(Pfeffer &m, tSteering_IF *IF, double h, bool angleMode)
{
    if (angleMode) {
        m.WAng = IF->WhlAng;
        m.WAngVel = IF->WhlAngVel;
        m.WAngAcc = IF->WhlAngAcc;
    }
    const double mass = m.RackMass + IF->L.Inert + IF->R.Inert;
    if (m.Rack2StWhl.Mode != 0) {
        m.Ratio = LMEvalDerive(m.Rack2StWhl.Q2Angle, m.q);
        m.iSteer2q = 1 / m.Ratio;
    }
    IF->L.iSteer2q = IF->R.iSteer2q = m.iSteer2q;

    double kTB = 0, cTB = 0;
    torsionBar(m, kTB, cTB);
    m.kTB = kTB;
    m.Col.calc(m.UppAng, m.UppAngVel, h);

    m.PinAng = m.Rack2StWhl.Mode != 0 ? LMEval(m.Rack2StWhl.Q2Angle, m.q) : m.Ratio * m.q;
    m.PinAngVel = m.Ratio * m.qp;
    m.DeltaAng = m.WAng - m.PinAng;
    m.DeltaAngVel = m.WAngVel - m.PinAngVel;

    // Springs: the torsion bar sits in the upper spring with the assist at the column, else in
    // the lower chain, whose compliances add.
    const double cMesh = 1 / (m.iSteer2q * m.MeshK * m.iSteer2q);
    const double cHardy = 1 / m.HardyK, cCol = 1 / m.ColK;
    double kUpp, kLow;
    if (m.AssistAtCol) {
        kUpp = kTB;
        kLow = 1 / (cCol + cHardy + cMesh);
    } else {
        kUpp = m.ColK;
        kLow = 1 / (cTB + cHardy + cMesh);
    }
    const double uppDefl = m.WAng - m.UppAng, uppDeflVel = m.WAngVel - m.UppAngVel;
    const double lowDefl = m.Col.LowAng - m.PinAng, lowDeflVel = m.Col.LowAngVel - m.PinAngVel;
    m.Trq_UppSprDamp = m.dUpp * uppDeflVel + kUpp * uppDefl;
    m.Trq_LowSprDamp = m.dLow * lowDeflVel + kLow * lowDefl;

    // In the lower chain the bar takes only its share of the deflection: chain torque times its
    // own compliance. With cTB = 0.01 and 0.0025 for the rest, kLow is 80; a deflection of 0.05
    // gives 4 Nm and a twist of 0.04.
    const double twist = m.AssistAtCol ? uppDefl : kLow * lowDefl * cTB;
    if (std::fabs(twist) > m.TB_TwistMax) {
        // Beyond its twist limit the bar meets the stop stiffness.
        const double extra = std::copysign((m.TB_kMax - kTB) * (std::fabs(twist) - m.TB_TwistMax), twist);
        (m.AssistAtCol ? m.Trq_UppSprDamp : m.Trq_LowSprDamp) += extra;
    }
    // The clamped twist is also what torsionBar() looks up in the next sub-step, so stiffness and
    // twist need no iteration.
    m.TwistAng = std::fmax(-m.TB_TwistMax, std::fmin(m.TB_TwistMax, twist));
    m.Trq_Twist = m.TwistAng * kTB;
    m.Trq_Meas = m.TS_Active ? (m.Trq_Twist - m.TS_Offset1) * m.TS_Gain + m.TS_Offset2 : m.Trq_Twist;

    const double FStop = endStop(m.q, m.qp, m.RackTravel);
    Calc_PseudoTanH(&m.RackDamp, m.qp);
    m.Rack_Frc_Damp = m.RackDamp.Out;
    Calc_PseudoTanH(&m.ColDamp, m.WAngVel);
    m.Col_Trq_Damp = m.ColDamp.Out;

    const double pChambers = m.PAMKind == PAM_HPS ? m.Hyd.pL + m.Hyd.pR : 0;
    m.Rack_Frc_Fric = m.RackFric.step(m.qp, m.q, pChambers);
    m.ColFric.step(m.UppAngVel, m.UppAng, 0);
    m.Col_Trq_Fric = m.ColFric.F;
    if (m.AssistAtCol)
        m.TBFric.step(uppDeflVel, uppDefl, 0);
    else
        m.TBFric.step(lowDeflVel, lowDefl, 0);
    m.TB_Trq_Fric = m.TBFric.F;

    // The assistance runs after the measured torque is set and before its forces are summed below,
    // so it acts within the same sub-step.
    if (m.Assist != nullptr)
        m.Assist(&m, IF, h);
    // Clearing after the call discards what the assistance wrote; the external parts (_Ext) still
    // act.
    if (modelCheckRun() && modelCheckAssist() == kMC_AssistOff)
        IF->AssistFrc = IF->AssistTrqCol = IF->AssistTrqPin = 0;

    const double Fa = IF->AssistFrc + IF->AssistFrc_Ext;
    const double Tc = IF->AssistTrqCol + IF->AssistTrqCol_Ext;
    const double Tp = IF->AssistTrqPin + IF->AssistTrqPin_Ext;
    double Tupp = m.Trq_UppSprDamp, Tlow = m.Trq_LowSprDamp;
    (m.AssistAtCol ? Tupp : Tlow) += m.TB_Trq_Fric;
    m.Trq_Pinion = Tp + Tlow;

    if (angleMode)
        IF->WhlTrq = m.ColI * m.WAngAcc + Tupp + m.Col_Trq_Damp;
    else
        m.WAngAcc = (IF->WhlTrq - Tupp - m.Col_Trq_Damp) / m.ColI;
    // The lower torque is reflected to the upper end of the joint with the same ratio that scales
    // the speed, so the joint itself neither adds nor takes power.
    m.UppAngAcc = (Tupp + Tc - m.Col_Trq_Fric - Tlow * m.Col.iUpp2Low) / m.ColIim;
    m.qpp = (m.Trq_Pinion * m.Ratio + FStop + IF->L.Frc + IF->R.Frc + Fa - m.Rack_Frc_Fric - m.Rack_Frc_Damp) / mass;

    if (!angleMode) {
        // Velocity first, then position with the new velocity: this order makes the Euler step
        // semi-implicit, and swapping the lines would make it explicit and less stable for the
        // stiff springs.
        m.WAngVel += h * m.WAngAcc;
        m.WAng += h * m.WAngVel;
    }
    m.UppAngVel += h * m.UppAngAcc;
    m.UppAng += h * m.UppAngVel;
    if (!modelCheckRackLock()) {
        m.qp += h * m.qpp;
        m.q += h * m.qp;
    }

    if (!angleMode) {
        IF->WhlAng = m.WAng;
        IF->WhlAngVel = m.WAngVel;
        IF->WhlAngAcc = m.WAngAcc;
    }
    IF->L.q = IF->R.q = m.q;
    IF->L.qp = IF->R.qp = m.qp;
    IF->L.qpp = IF->R.qpp = m.qpp;
    IF->WhlTrqStatic = IF->L.Frc * IF->L.iSteer2q + IF->R.Frc * IF->R.iSteer2q;
}

} // namespace

int calc(Pfeffer *mp, tSteering_IF *IF, double dt)
{
    Pfeffer &m = *mp;
    // The held check places the rack directly from the wheel angle through the joint, without
    // integrating; m.q and the other rack states stay as they are.
    if (modelCheckRun() && modelCheckAssist() == kMC_Held) {
        m.Col.calc(IF->WhlAng, 0, 0);
        if (m.Rack2StWhl.Mode != 0) {
            m.iSteer2q = LMEval(m.Rack2StWhl.Angle2Ratio, m.Col.LowAng);
            IF->L.q = IF->R.q = LMEval(m.Rack2StWhl.Angle2Q, m.Col.LowAng);
        } else {
            IF->L.q = IF->R.q = m.Col.LowAng * m.iSteer2q;
        }
        IF->L.iSteer2q = IF->R.iSteer2q = m.iSteer2q;
        return 0;
    }
    if (IF->SteerBy == SteerBy_None || m.OSRate <= 0)
        return 0;
    const double h = dt / m.OSRate;
    const bool angleMode = IF->SteerBy == SteerBy_Angle;
    for (int i = 0; i < m.OSRate; i++) {
        subStep(m, IF, h, angleMode);
        // A rack that is not a number any more has run away as well.
        if (!(std::fabs(m.q) <= 10) && simPhase() == SP_Sim) {
            LogErrF(EC_Sim, "Steering Pfeffer: rack position too high due to numerial instability (please adapt "
                            "the value for integration substeps OSRate)\n");
            return -1;
        }
    }
    return 0;
}

} // namespace steer::pf
