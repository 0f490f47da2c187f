// SteerPfefferAssist.cpp — power assistance of the "Pfeffer" steering: the measured torsion-bar
// torque turned into an assist force at the rack or a torque at column or pinion, by a hydraulic
// system with pressure build-up through orifices (HPS), an electric motor parallel to the rack or at
// the column in a simple and an extensive form (EPS), from outside, or by user code.
#include "SteerPfefferPriv.h"

#include "DataDict.h"
#include "MapData.h"
#include "MathUtils.h"
#include "ParamGet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// One value for the whole program, not one per instance. The four electric functions add it to
// Trq_E on the motor side, ahead of the gear ratios, so it is amplified like the motor's own
// torque. The quantities Trq_Demand and Trq_E do not contain it.
double SteerPfeffer;

namespace {

using namespace steer::pf;

// newAssist and newBoost copy these pointers into the instance, so a function set later affects
// the next New and not an instance that already runs.
tSteerPfeffer_AssistFunc userAssist = nullptr;
tSteerPfeffer_BoostFunc userHydBoost = nullptr;
tSteerPfeffer_BoostFunc userElecBoost = nullptr;

// Gives 0 for 0, so a chamber already at its static pressure gets no flow.
double sgn(double v)
{
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// The assist functions take void * because they share the type tSteerPfeffer_AssistFunc with user
// code and are stored in the same pointer m.Assist.
Pfeffer &of(void *inst)
{
    return *static_cast<Pfeffer *>(inst);
}

// The static demand of this sub-step; outside writers and a missing user function leave it as it
// was.
double boostDemand(Pfeffer &m, tSteering_IF *IF, double h, double current)
{
    const BoostSource &b = m.Boost;
    double v;
    switch (b.Kind) {
    case Boost_Curve: v = LMEval(b.Curve, m.Trq_Meas); break;
    // The magnitude of the speed is used, so driving backwards reads the same part of the map as
    // driving forwards.
    case Boost_Map: v = LM2DEval(b.Map, std::fabs(steer::vehicleSpeed()), m.Trq_Meas); break;
    case Boost_User: return b.User != nullptr ? b.User(IF, m.Trq_Meas, h) : current;
    default: return current;
    }
    // Curve and map are given over a torque at the column, while a rack force acts along q. With a
    // negative iSteer2q the two directions are opposed, so a value of 20 becomes -20. User
    // functions and outside values return earlier and must already carry the sign for the rack.
    return b.SignFactor ? v * (m.iSteer2q < 0 ? -1 : 1) : v;
}

void hps(void *inst, tSteering_IF *IF, double h)
{
    Pfeffer &m = of(inst);
    HydState &y = m.Hyd;
    y.pDelta_stat = boostDemand(m, IF, h, y.pDelta_stat);
    // The signed demand is split so that one chamber carries it and the other stays at P_min. A
    // demand of 3000000 Pa raises the right chamber by that amount, and a demand of -3000000 Pa
    // raises the left one.
    y.pL_stat = y.P_min + std::fmax(-y.pDelta_stat, 0);
    y.pR_stat = y.P_min + std::fmax(y.pDelta_stat, 0);
    if (y.WithPresLag) {
        // Orifice flow goes with the root of the pressure difference, so the sign is taken off
        // before the root and put back by sgn. A difference of 100000 Pa at a density of 800 gives
        // 250, a root of 15.8, and with A_Orf 0.000008 and Cq 0.5 a flow of about 0.0000632 m^3/s.
        const double dR = 2 * (y.pR_stat - y.pR) / y.OilDensity, dL = 2 * (y.pL_stat - y.pL) / y.OilDensity;
        const double QR = sgn(dR) * std::sqrt(std::fabs(dR)) * y.A_Orf * y.Cq;
        const double QL = sgn(dL) * std::sqrt(std::fabs(dL)) * y.A_Orf * y.Cq;
        // Volume swept by the rack. Positive speed enlarges the right chamber and shrinks the
        // left, which is why Qr is subtracted for pR and added for pL.
        const double Qr = m.qp * y.A;
        // The pressures use the volumes from before this sub-step, which are advanced only
        // afterwards. The lower bound keeps the pressure above zero.
        y.pR = std::fmax(y.pR + (QR - Qr) * y.BulkModul / y.VolR * h, 0.00000001);
        y.pL = std::fmax(y.pL + (QL + Qr) * y.BulkModul / y.VolL * h, 0.00000001);
        // The volumes are divisors in the pressure lines above, so they must never reach zero. The
        // upper bound is the whole cylinder volume V.
        y.VolR = std::fmin(std::fmax(y.VolR + Qr * h, 0.00000001), y.V);
        y.VolL = std::fmin(std::fmax(y.VolL - Qr * h, 0.00000001), y.V);
    } else {
        // Without lag the pressures follow at once, and the difference below equals pDelta_stat.
        y.pL = y.pL_stat;
        y.pR = y.pR_stat;
    }
    y.pDelta = y.pR - y.pL;
    IF->AssistFrc = y.A * y.pDelta;
    // The pump works against the assist pressure and a constant drop, in either steering
    // direction. With the defaults it takes 300000 * 0.000000191 = 0.0573 Nm at zero assist.
    y.Trq_Pump = (std::fabs(y.pDelta) + y.P_drop) * y.PumpCap;
}

// Writes one of the two torques and leaves the other field of IF untouched.
void toColumnOrPinion(const Pfeffer &m, tSteering_IF *IF, double trq)
{
    (m.AssistAtCol ? IF->AssistTrqCol : IF->AssistTrqPin) = trq;
}

// Treats motor, belt and ball screw as rigid and massless, so demand and motor torque are equal.
// With the defaults 10 A give 3 Nm at the motor, 7.5 Nm at the screw and, divided by 0.0016 m per
// rad, 4687.5 N at the rack.
void epsApaSimple(void *inst, tSteering_IF *IF, double h)
{
    Pfeffer &m = of(inst);
    ElecState &e = m.Elec;
    e.iA_stat = boostDemand(m, IF, h, e.iA_stat);
    e.Trq_Demand = e.Trq_E = e.iA_stat * e.Kt;
    IF->AssistFrc = (e.Trq_E + SteerPfeffer) * e.Ratio2Motor / e.RCBN_Ratio;
}

// As at the rack, but the result stays a torque: 10 A give 3 Nm and, times 2.5, 7.5 Nm at column
// or pinion.
void epsColSimple(void *inst, tSteering_IF *IF, double h)
{
    Pfeffer &m = of(inst);
    ElecState &e = m.Elec;
    e.iA_stat = boostDemand(m, IF, h, e.iA_stat);
    e.Trq_Demand = e.Trq_E = e.iA_stat * e.Kt;
    toColumnOrPinion(m, IF, (e.Trq_E + SteerPfeffer) * e.Ratio2Motor);
}

// Motor current from the current controller, which drives the belt torque towards the demand.
void motorCurrent(Pfeffer &m, tSteering_IF *IF, double h)
{
    ElecState &e = m.Elec;
    e.iA_stat = boostDemand(m, IF, h, e.iA_stat);
    e.Trq_Demand = e.iA_stat * e.Kt;
    Ctrl_SetTarget(&e.CurCtrl, e.Trq_Demand);
    // The feedback is Trq_L as the previous sub-step left it, since both callers compute the new
    // belt torque only after this call. The target has to be set before the controller is
    // evaluated.
    e.iA = Ctrl_Calc(&e.CurCtrl, h, e.Trq_L);
    e.Trq_E = e.iA * e.Kt;
}

// The motor is a mass of its own, coupled to the column or pinion by the belt's spring and damper.
// The belt torque brakes the motor and, times the ratio, is the assist.
void epsColExtensive(void *inst, tSteering_IF *IF, double h)
{
    Pfeffer &m = of(inst);
    ElecState &e = m.Elec;
    motorCurrent(m, IF, h);
    const double R = e.Ratio2Motor;
    // Angle and rate must come from the same end at which the assist acts, the upper column or the
    // pinion; startAssist makes the same choice.
    const double ang = m.AssistAtCol ? m.UppAng : m.PinAng, rate = m.AssistAtCol ? m.UppAngVel : m.PinAngVel;
    e.Trq_L = e.Belt_k * (e.Motor_q - R * ang) + e.Belt_d * (e.Motor_qp - R * rate);
    e.Motor_qpp = (e.Trq_E + SteerPfeffer - e.Trq_L - e.ViscFric * e.Motor_qp) / e.MotorI;
    // The speed is advanced first and the angle then uses the new speed. This semi-implicit order
    // damps the belt oscillation better than a plain explicit step.
    e.Motor_qp += h * e.Motor_qpp;
    e.Motor_q += h * e.Motor_qp;
    toColumnOrPinion(m, IF, e.Trq_L * R);
}

// First-order filter of an acceleration, then semi-implicit Euler.
void filteredStep(double a, double fN, double h, double &aF, double &qpp, double &qp, double &q)
{
    aF = m_FlushTiny(aF + fN * (a - aF));
    qpp = aF;
    qp += h * aF;
    q += h * qp;
}

// Chain of three masses: motor, screw and nut, joined by the belt, the housing spring and the
// spring to the rack. Forces and frictions are all taken from the old positions and speeds, and
// only then are the three masses moved, so the order of the filteredStep calls does not matter.
void epsApaExtensive(void *inst, tSteering_IF *IF, double h)
{
    Pfeffer &m = of(inst);
    ElecState &e = m.Elec;
    motorCurrent(m, IF, h);
    const double R = e.Ratio2Motor, r = e.RCBN_Ratio;
    // Computed before Trq_L is renewed, so the motor feels the belt torque of the previous
    // sub-step, the same value the current controller saw.
    const double aMotor = (e.Trq_E + SteerPfeffer - e.Trq_L - e.ViscFric * e.Motor_qp) / e.MotorI;
    e.Trq_L = e.Belt_d * (e.Motor_qp - R * e.qpKGT) + e.Belt_k * (e.Motor_q - R * e.qKGT);
    // r turns the screw's angle into travel, so Fh grows with the lead of the screw over the nut.
    // It loads the screw as the torque r * Fh and drives the nut as a force.
    const double Fh = e.Housing_k * (r * e.qKGT - e.qBN) + e.Housing_d * (r * e.qpKGT - e.qpBN);
    // The rack force comes from the offset between nut and rack. With the default RCBN_k an offset
    // of 0.1 mm gives 1000 N.
    IF->AssistFrc = e.RCBN_d * (e.qpBN - m.qp) + e.RCBN_k * (e.qBN - m.q);
    e.Trq_Fric = e.ScrewFric.step(e.qpKGT, e.qKGT, 0);
    e.Frc_Fric = e.NutFric.step(e.qpBN, e.qBN, 0);
    filteredStep(aMotor, e.fN, h, e.aMotor, e.Motor_qpp, e.Motor_qp, e.Motor_q);
    filteredStep((e.Trq_L * R - e.Trq_Fric - r * Fh) / e.RCBN_I, e.fN, h, e.aScrew, e.qppKGT, e.qpKGT, e.qKGT);
    filteredStep((Fh - e.Frc_Fric - IF->AssistFrc) / e.RCBN_mass, e.fN, h, e.aNut, e.qppBN, e.qpBN, e.qBN);
}

// Boost curve: magnitudes over the torque, so rows of negative torque change the sign.
bool newBoostCurve(BoostSource &b, Params &p, const std::string &key, double scale)
{
    int n = 0;
    std::unique_ptr<float, decltype(&std::free)> t(iGetTableFltOpt2(p.inf(), key.c_str(), nullptr, 2, &n), &std::free);
    if (t == nullptr || n == 0) {
        LogErrF(EC_Init, "Steer Pfeffer: no boost curve '%s' available", key.c_str());
        return false;
    }
    const double amp = p.num(key + ".Amplify", 1);
    // The table is stored by column: n torques, followed by n values.
    float *trq = t.get(), *val = t.get() + n;
    for (int i = 0; i < n; i++)
        val[i] = (float)((trq[i] < 0 ? -val[i] : val[i]) * scale * amp);
    b.Curve = LMInit(trq, val, n, 0);
    if (b.Curve == nullptr) {
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize boost curve '%s'", key.c_str());
        return false;
    }
    return true;
}

// Values at negative torque change their sign, so the map gives magnitudes.
bool negativeTorqueTurns(tMData *md)
{
    for (int j = 0; j < MDataX2GetDim_f(md); j++)
        if (MDataX2GetVal_f(md, j) < 0)
            for (int i = 0; i < MDataX1GetDim_f(md); i++)
                MDataSetVal_f(md, i, j, 0, -MDataGetVal_f(md, i, j, 0));
    return true;
}

bool newBoostMap(BoostSource &b, Params &p, const std::string &key, double scale, const char *valueName)
{
    bool noText = false;
    b.Map = textMap2D(p, key, "Steer Pfeffer boost map", "torsion bar torque", valueName, 1, scale, negativeTorqueTurns,
                      noText);
    // Checked before the map pointer, which is null in this case too, so that a missing entry gets
    // its own message.
    if (noText) {
        LogErrF(EC_Init, "Steer Pfeffer: no boost map '%s' available", key.c_str());
        return false;
    }
    if (b.Map == nullptr) {
        LogErrF(EC_Init, "Steer Pfeffer: can't initialize boost map '%s'", key.c_str());
        return false;
    }
    return true;
}

// Needs PAMKind, which newAssist sets before it calls newHydraulic or newElectric.
bool newBoost(Pfeffer &m, Params &p, const std::string &pre, bool hydraulic)
{
    BoostSource &b = m.Boost;
    const std::string kind = p.str(pre + "BoostKind", "Curve");
    const double scale = hydraulic ? 100000 : 1;
    // Set for the kinds whose result is a rack force. At column or pinion the assist acts in the
    // direction of the measured torque, whatever the sign of the ratio.
    b.SignFactor = m.PAMKind == PAM_HPS || m.PAMKind == PAM_EPSapa_s || m.PAMKind == PAM_EPSapa_e;
    if (kind == "Curve") {
        b.Kind = Boost_Curve;
        return newBoostCurve(b, p, pre + "BoostCurve", scale);
    }
    if (kind == "Map") {
        b.Kind = Boost_Map;
        return newBoostMap(b, p, pre + "BoostMap", scale, hydraulic ? "pressure" : "current");
    }
    if (kind == "DVA") {
        b.Kind = Boost_DVA;
        return true;
    }
    if (kind == "User") {
        b.Kind = Boost_User;
        // A null function is accepted here; boostDemand then keeps the last demand.
        b.User = hydraulic ? userHydBoost : userElecBoost;
        return true;
    }
    LogErrF(EC_Init, "Steering Pfeffer: no supported kind '%s' for %s boost kind", kind.c_str(),
            hydraulic ? "hydraulic" : "electrical");
    return false;
}

bool newHydraulic(Pfeffer &m, Params &p)
{
    HydState &y = m.Hyd;
    const std::string pre = "Steering.Hyd.";
    y.Di = p.notNegative(pre + "Piston.Di", 0.03, 0.03);
    y.Do = p.notNegative(pre + "Piston.Do", 0.05, 0.05);
    // Read in units of 100000 Pa, so the default 1 and the fallback 100000 are the same pressure.
    // P_drop below is read the same way.
    y.P_min = p.notNegative(pre + "Chamber.P_min", 1, 100000, 100000);
    y.Cq = p.notNegative(pre + "Chamber.Cq", 0.5, 0.5);
    y.A_Orf = p.notNegative(pre + "Chamber.A_Orf", 0.000008, 0.000008);
    y.L = p.positive(pre + "Cylinder.L", 0.2, 0.2);
    y.OilDensity = p.positive(pre + "OilDensity", 800, 800);
    y.BulkModul = p.notNegative(pre + "BulkModul", 30000000, 30000000);
    y.PumpCap = p.notNegative(pre + "PumpCap", 0.000000191, 0.000000191);
    y.P_drop = p.notNegative(pre + "P_drop", 3, 300000, 100000);
    if (!newBoost(m, p, pre, true))
        return false;
    y.WithPresLag = p.integer(pre + "WithPresLag", 1);
    // Ring area, pi / 4 times the difference of the squared diameters. With 0.05 and 0.03 it is
    // about 0.001257 m^2, so 1000000 Pa give about 1257 N.
    y.A = 0.7853981633974483 * (y.Do * y.Do - y.Di * y.Di);
    y.V = y.L * y.A;
    // The piston starts in the middle, so each side needs more than RackTravel of length or a
    // chamber would shrink to nothing at full lock. The defaults pass with 0.2 against 0.16; a
    // travel of 0.1 is refused. Without lag the volumes are not used, so the length does not
    // matter.
    if (y.WithPresLag && y.L <= 2 * m.RackTravel) {
        LogErrF(EC_Init, "Steering Pfeffer: Hydraulic cylinder length must be greater than two times maximum rack "
                         "travel");
        return false;
    }
    // Equal pressures mean no assist force at the start.
    y.pL = y.pR = y.P_min;
    y.VolR = 0 * y.A + y.V / 2;
    // Taken as the remainder, so both volumes add up to V.
    y.VolL = y.V - y.VolR;
    return true;
}

// Reads only what the chosen kind uses: the screw ratio for the rack kinds, AssistAtCol for the
// others, motor, controller and belt for the extensive kinds, and the screw and nut masses for
// EPSapa_e alone.
bool newElectric(Pfeffer &m, Params &p)
{
    ElecState &e = m.Elec;
    const int k = m.PAMKind;
    const bool rackParallel = k == PAM_EPSapa_s || k == PAM_EPSapa_e;
    const bool extensive = k == PAM_EPSapa_e || k == PAM_EPSc_e;
    const std::string pre = "Steering.Elec.";
    e.Kt = p.notNegative(pre + "Motor.Kt", 0.3, 0.3);
    e.Ratio2Motor = p.notNegative(pre + "RCBN2Motor.Ratio", 2.5, 2.5);
    if (!newBoost(m, p, pre, false))
        return false;
    if (rackParallel)
        e.RCBN_Ratio = p.positive(pre + "RCBN.Ratio", 0.0016, 0.0016);
    else
        m.AssistAtCol = p.integer(pre + "AssistAtCol", 1);
    if (extensive) {
        e.ViscFric = p.notNegative(pre + "Motor.ViscFricCoeff", 0.02, 0.02);
        e.MotorI = p.positive(pre + "Motor.I", 0.00015, 0.00015);
        // Besides the two gains, the keys min and max bound the controller's output, which
        // motorCurrent uses as the current, by default -150 to 150 A.
        const double ctrl[7] = {1, p.num(pre + "CurCtrl.p", 5),      p.num(pre + "CurCtrl.i", 0.0001), 0,
                                0, p.num(pre + "CurCtrl.min", -150), p.num(pre + "CurCtrl.max", 150)};
        Ctrl_Init(&e.CurCtrl, CtrlKind_PID, 7, ctrl);
        e.Belt_k = p.notNegative(pre + "Belt.k", 120, 120);
        e.Belt_d = p.notNegative(pre + "Belt.d", 0.1, 0.1);
        // The belt and screw springs are stiff against small masses and need short sub-steps. The
        // rate is raised with a warning rather than refused, and this must happen before fN is
        // derived from it.
        if (m.OSRate < 25) {
            LogWarnF(EC_Init, "Steering 'Pfeffer': for extensive model OSRate=25 is minimum");
            m.OSRate = 25;
        }
    }
    if (k == PAM_EPSapa_e) {
        e.RCBN_mass = p.positive(pre + "RCBN.mass", 1, 1);
        e.RCBN_I = p.positive(pre + "RCBN.I", 0.0003, 0.0003);
        e.RCBN_k = p.notNegative(pre + "RCBN.k", 10000000, 10000000);
        e.RCBN_d = p.notNegative(pre + "RCBN.d", 100000, 100000);
        double neg = 0, pos = 0;
        const double kt = p.notNegative(pre + "RCBN.Fric.kt", 1000000, 1000000);
        p.limits(pre + "RCBN.Fric.F_max", 60, neg, pos);
        e.NutFric.init(kt, neg * m.FricAmp, pos * m.FricAmp, 0);
        const double kr = p.notNegative(pre + "RCBN.Fric.k", 2, 2);
        p.limits(pre + "RCBN.Fric.M_max", 0.02, neg, pos);
        e.ScrewFric.init(kr, neg * m.FricAmp, pos * m.FricAmp, 0);
        e.Housing_k = p.notNegative(pre + "Housing.k", 300000, 300000);
        e.Housing_d = p.notNegative(pre + "Housing.d", 150000, 150000);
        // More sub-steps mean less filtering. A rate of 25 gives 0.284, 75 gives 0.625, and from
        // 130 on fN is 1. As the rate is at least 25 here, the lower bound of 0.25 is not reached.
        e.fN = std::fmin(1.0, std::fmax(0.25, 0.25 + 0.75 * (m.OSRate - 20) / 110.0));
    }
    return true;
}

} // namespace

namespace steer::pf {

// Picks the function for m.Assist and reads its parameters. It runs after readMechanics, whose
// RackTravel and FricAmp it uses, and before startAssist, which needs the ratios read here.
bool newAssist(Pfeffer &m, Params &p)
{
    // The index becomes PAMKind and is compared with the PAM_ constants, so the order of the names
    // must match their values.
    static const char *const names[] = {"HPS", "EPSapa_s", "EPSapa_e", "EPSc_s", "EPSc_e", "DVA", "User"};
    const std::string kind = p.str("Steering.PAM.Kind", "HPS");
    m.PAMKind = -1;
    for (int i = 0; i < (int)(sizeof names / sizeof names[0]); i++)
        if (kind == names[i])
            m.PAMKind = i;
    if (m.PAMKind < 0) {
        LogErrF(EC_Init, "Steering Pfeffer: no supported kind '%s' for power assistance module", kind.c_str());
        return false;
    }
    // The module's own key wins over the general one, and 5 applies when neither is given. The
    // result is held within 1 to 200, so 0 becomes 1 and 500 becomes 200.
    const int osRate = p.integer("Steering.PAM.OSRate", p.integer("Steering.OSRate", 5));
    m.OSRate = osRate < 1 ? 1 : osRate > 200 ? 200 : osRate;
    m.AssistAtCol = 0;
    switch (m.PAMKind) {
    case PAM_HPS: m.Assist = hps; return newHydraulic(m, p);
    case PAM_EPSapa_s: m.Assist = epsApaSimple; return newElectric(m, p);
    case PAM_EPSapa_e: m.Assist = epsApaExtensive; return newElectric(m, p);
    case PAM_EPSc_s: m.Assist = epsColSimple; return newElectric(m, p);
    case PAM_EPSc_e: m.Assist = epsColExtensive; return newElectric(m, p);
    // userAssist may still be null, and m.Assist is then null as it is for DVA.
    case PAM_User: m.Assist = userAssist; return true;
    default: m.Assist = nullptr; return true;
    }
}

// The electric states start where the column and rack start, so no belt or nut is preloaded.
void startAssist(Pfeffer &m)
{
    ElecState &e = m.Elec;
    if (m.PAMKind == PAM_EPSc_e)
        e.Motor_q = e.Ratio2Motor * (m.AssistAtCol ? m.UppAng : m.PinAng);
    if (m.PAMKind == PAM_EPSapa_e) {
        e.qBN = m.q;
        e.qKGT = m.q / e.RCBN_Ratio;
        e.Motor_q = e.Ratio2Motor * e.qKGT;
    }
}

void deleteAssist(Pfeffer &m)
{
    LMDelete(m.Boost.Curve);
    LM2DDelete(m.Boost.Map);
    // Cleared so that no pointer to a deleted curve or map stays in the instance.
    m.Boost.Curve = nullptr;
    m.Boost.Map = nullptr;
}

// The names depend on PAMKind alone, so deleteInstance can declare the same set on the placeholder
// by copying that field.
void declAssistQuants(Pfeffer &m)
{
    const int k = m.PAMKind;
    if (k == PAM_HPS) {
        HydState &y = m.Hyd;
        tDDefPrefix *p = DDefaultCreate("Steer.Pfeffer.HPS.");
        DDefMeaning("static pressure difference of the hydraulic assist");
        // This is the value boostDemand returns unchanged for the DVA kind, so writing it from
        // outside sets the assist. iA_stat plays the same part for the electric kinds.
        DDefDouble4(p, "pDelta_stat", "Pa", &y.pDelta_stat, DVA_IO_Out);
        DDefMeaning("pressure difference of the hydraulic assist across its cylinder");
        DDefDouble4(p, "pDelta", "Pa", &y.pDelta, DVA_None);
        DDefMeaning("static pressure in the cylinder's left chamber");
        DDefDouble4(p, "pL_stat", "Pa", &y.pL_stat, DVA_None);
        DDefMeaning("static pressure in the cylinder's right chamber");
        DDefDouble4(p, "pR_stat", "Pa", &y.pR_stat, DVA_None);
        DDefMeaning("pressure in the cylinder's left chamber");
        DDefDouble4(p, "pL", "Pa", &y.pL, DVA_None);
        DDefMeaning("pressure in the cylinder's right chamber");
        DDefDouble4(p, "pR", "Pa", &y.pR, DVA_None);
        DDefMeaning("volume of the cylinder's left chamber");
        DDefDouble4(p, "VolL", "m^3", &y.VolL, DVA_None);
        DDefMeaning("volume of the cylinder's right chamber");
        DDefDouble4(p, "VolR", "m^3", &y.VolR, DVA_None);
        DDefMeaning("torque the assist's pump takes");
        DDefDouble4(p, "Trq_Pump", "Nm", &y.Trq_Pump, DVA_None);
        DDefaultDelete(p);
        return;
    }
    // Relies on the four electric kinds being consecutive. DVA and User have no quantities of
    // their own here.
    if (k < PAM_EPSapa_s || k > PAM_EPSc_e)
        return;
    ElecState &e = m.Elec;
    tDDefPrefix *p = DDefaultCreate("Steer.Pfeffer.EPS.");
    if (k == PAM_EPSapa_e) {
        DDefMeaning("travel of the ball nut of the electric assist");
        DDefDouble4(p, "RCBN.qBN", "m", &e.qBN, DVA_None);
        DDefMeaning("speed of the ball nut");
        DDefDouble4(p, "RCBN.qpBN", "m/s", &e.qpBN, DVA_None);
        DDefMeaning("acceleration of the ball nut");
        DDefDouble4(p, "RCBN.qppBN", "m/s^2", &e.qppBN, DVA_None);
        DDefMeaning("angle of the ball screw");
        DDefDouble4(p, "RCBN.qKGT", "rad", &e.qKGT, DVA_None);
        DDefMeaning("speed of the ball screw");
        DDefDouble4(p, "RCBN.qpKGT", "rad/s", &e.qpKGT, DVA_None);
        DDefMeaning("acceleration of the ball screw");
        DDefDouble4(p, "RCBN.qppKGT", "rad/s^2", &e.qppKGT, DVA_None);
        DDefMeaning("friction torque of the ball screw drive");
        DDefDouble4(p, "RCBN.Trq_Fric", "Nm", &e.Trq_Fric, DVA_None);
        DDefMeaning("friction force of the ball nut");
        DDefDouble4(p, "RCBN.Frc_Fric", "N", &e.Frc_Fric, DVA_None);
    }
    if (k == PAM_EPSapa_e || k == PAM_EPSc_e) {
        DDefMeaning("current of the assist motor");
        DDefDouble4(p, "iA", "A", &e.iA, DVA_None);
        DDefMeaning("load torque on the assist motor");
        DDefDouble4(p, "Trq_L", "Nm", &e.Trq_L, DVA_None);
        DDefMeaning("angle of the assist motor");
        DDefDouble4(p, "Motor.q", "rad", &e.Motor_q, DVA_None);
        DDefMeaning("speed of the assist motor");
        DDefDouble4(p, "Motor.qp", "rad/s", &e.Motor_qp, DVA_None);
        DDefMeaning("acceleration of the assist motor");
        DDefDouble4(p, "Motor.qpp", "rad/s^2", &e.Motor_qpp, DVA_None);
    }
    DDefMeaning("static current of the assist motor");
    DDefDouble4(p, "iA_stat", "A", &e.iA_stat, DVA_IO_Out);
    DDefMeaning("assist torque the steering's control asks for");
    DDefDouble4(p, "Trq_Demand", "Nm", &e.Trq_Demand, DVA_None);
    DDefMeaning("torque of the assist motor");
    DDefDouble4(p, "Trq_E", "Nm", &e.Trq_E, DVA_None);
    DDefMeaning("assist torque added from outside");
    // Bound to the global variable and not to the instance, so its address stays valid when an
    // instance is deleted.
    DDefDouble4(p, "Trq_Eext", "Nm", &SteerPfeffer, DVA_IO_Out);
    DDefaultDelete(p);
}

} // namespace steer::pf

extern "C" {

// Null is ignored, so a function once set can be replaced but not removed. newAssist reads it only
// for the kind "User".
void Set_UserAssistFrcFunc(tSteerPfeffer_AssistFunc f)
{
    if (f != nullptr)
        userAssist = f;
}

// Used only when BoostKind is "User" with hydraulic assistance; its result is a pressure
// difference in Pa and is not scaled further.
void Set_UserHydBoostFunc(tSteerPfeffer_BoostFunc f)
{
    if (f != nullptr)
        userHydBoost = f;
}

// Counterpart for the four electric kinds, whose result is a motor current that Kt turns into
// torque.
void Set_UserElecBoostFunc(tSteerPfeffer_BoostFunc f)
{
    if (f != nullptr)
        userElecBoost = f;
}

} // extern "C"
