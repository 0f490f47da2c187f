// CarMCSusp.cpp — quasi-static sweeps of the car's suspensions in design configuration: the six
// kinematics-and-compliance tests (parallel and opposite wheel travel, steering, braking, driving
// and side force) and the three force-element tests (spring, damper, buffer and stabilizer lengths
// and forces over travel and travel rate). Each test prescribes wheel travel, steering-wheel angle
// and carrier loads step by step, lets the suspension and steering follow and writes one result
// file with carrier motion, steering ratios, steer axes, contact geometry, track widths,
// wheelbases and the turning-circle diameter.
#include "CarMCPriv.h"
#include "CarPriv.h"

#include "Car_Susp.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Steering.h"
#include "Susp.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vq::carmodel;
using namespace vq::carmodel::mc;

namespace {

// Even indices are left wheels, odd ones right, and i / 2 is the axle. The second rear axle (4, 5)
// comes before the second front axle (6, 7).
const char *const PosStr[8] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
const char *const KinStr[6] = {"tx", "ty", "tz", "rx", "ry", "rz"};
const char *const KinOutUnitStr[6] = {"mm", "mm", "mm", "deg", "deg", "deg"};

// {step, start, end, value}: the value at step v is start + v * step.
struct Block {
    // From -0.1 to 0.1 with d = 100 the step is 0.002 and step 50 gives 0. Negative steps run on
    // before the start, step -2 giving -0.104, which the lead-in of the sweeps uses.
    double step, start, end, value;
    void pair(double s, double e, int d)
    {
        start = s;
        end = e;
        step = (e - s) / d;
    }
    double valueAt(int v) const { return start + v * step; }
};

struct ElOut {
    double l, dldz, v, Frc, Frc_ext, Frc_tot;
};

// One wheel's record: q0in and q0pin hold the ranges as read, q0 to q1p what the sweep prescribes,
// the rest its results. Suffix _0 is the inertial frame, _1 the body frame. prev holds the carrier
// motion of the previous step, from which diff, dq and dphi are formed.
struct tSuspVariation {
    Block q0in, q0pin;
    Block q0, q1, q0p, q1p;
    double q2, q2p;
    Block Frc[3], Trq[3];
    double rTire;
    ElOut Spring, Damp, Buffer, Stabi;
    double AxleFrc;
    double C_0[3], C_1[3], P_0[3], P_1[3], C2P_0[3], C2P_1[3];
    double SpinAxis[3], Fr1z[3], xW[3], yW[3];
    double Mount2P_1[3], Mount2P_1_ref[3];
    double prev[6], diff[6], dq[6], dphi[6];
};

// The steering wheel is what the sweep drives, from angStart by angStep, in rad; q and dq are the
// rack position that follows and its change since the previous step.
struct SteeringRec {
    Block rack;
    double q, dq;
    double angStep, angStart, angEnd;
    double ang, dang;
    double drz, i_StAng2rz, i_qSteer2rz, dqSteer_dSteerAng;
};

// The writer holds addresses into these records, so they are reset by assignment in place and
// never moved. That lets DoMC_SuspForceEl read its variation again after the columns are declared.
tSuspVariation Susp[8];
SteeringRec SteeringMC;
double Time;
double TrackWidth_f, TrackWidth_r, WheelBase_f, WheelBase_r, TrackCircleDiam;
double RollCenter[4][2];

tSuspMod *mod(int i)
{
    return car.pSuspMod[i];
}

double meanRack()
{
    return 0.5 * (Steering.L.q + Steering.R.q);
}

// What a sweep's range may span: far past any suspension's travel, rate, rack, force or torque,
// whose results would be no finite numbers.
struct Span {
    // The bound applies to the magnitude of both ends; need is the text the refusal prints.
    double most;
    const char *need;
};
constexpr Span kTravel = {1, "must be two numbers, start and end, within -1 and 1 m"};
constexpr Span kRack = {1, "must be one or two numbers, start and end (0 when not given), within -1 and 1 m"};
constexpr Span kRate = {100, "must be two numbers, start and end, within -100 and 100 m/s"};
constexpr Span kForce = {1e6, "must be two numbers, start and end, within -1e+06 and 1e+06 N or Nm"};

// The two values of a "start end" key; an absent key keeps the defaults (false). One value is the
// start of a sweep that ends at 0 where oneIsStart (the rack's), and is ignored with a warning
// elsewhere (false): a sweep needs both ends. Three values or more, or a value past the span, are
// refused naming key, value and file (false; the check stops at the error). Quiet: a key read once
// more for the second axles.
bool readPair(tInfos *mc, const std::string &key, const Span &span, double &s, double &e, bool oneIsStart = false,
              bool quiet = false)
{
    // Room for a third value, so that a key with too many shows up as more than two rows.
    double buf[3];
    int rows = 0;
    const int rv = iGetTableOpt(mc, key.c_str(), buf, 3, 1, &rows);
    if (rv == 1 || rv == -2) // absent, or no numbers (the getter said so)
        return false;
    if (rv == 0 && rows == 1 && !oneIsStart) {
        if (!quiet)
            LogWarnF(EC_Init, "'%s' = %g: a sweep takes two numbers, start and end; the key is ignored, file '%s'",
                     key.c_str(), buf[0], iGetFilename(mc));
        return false;
    }
    // A rack key of "-0.05" thus sweeps from -0.05 m to 0.
    if (rv == 0 && rows == 1)
        buf[1] = 0;
    // Written as a negated "<=" so that a NaN, for which each comparison is false, is refused as
    // well. The test of rv comes first, as buf holds nothing usable after a failed read.
    if (rv != 0 || rows > 2 || !(std::fabs(buf[0]) <= span.most && std::fabs(buf[1]) <= span.most)) {
        if (!quiet)
            iLogBadValue(mc, key.c_str(), nullptr, span.need);
        return false;
    }
    // Both ends are written only once everything has passed, so the caller's values survive each
    // false return.
    s = buf[0];
    e = buf[1];
    return true;
}

// The position name whose keys a wheel reads: the second axles read those of the first.
const char *keyPos(int i)
{
    return i == 4 ? "RL" : i == 5 ? "RR" : i == 6 ? "FL" : i == 7 ? "FR" : PosStr[i];
}

// Without a tire or tire instance a radius of 0.28 m stands in, so contact points can still be
// placed.
double tireRadius(int i)
{
    const tTire *t = car.pTire[i];
    if (t == nullptr || t->Inst == nullptr)
        return 0.28;
    return static_cast<const tTireHead *>(t->Inst)->KinRollRadius;
}

// Reads one test's sweep into Susp and SteeringMC. Mode 1 moves each wheel on its own; modes 2 and
// 3 also hand each wheel the travel of its partner on the axle as q1. It clears all records first,
// including the reference contacts, so putBack has to follow each call.
void iGetVariation(tInfos *mc, const std::string &pre, int N, int mode)
{
    const int nW = wheelCount();
    // N points have N - 1 steps between them. N = 1 still gets a divisor of 1, and the sweep then
    // writes the start value alone.
    const int d = std::max(N, 2) - 1;
    Steering_ClearOutputs(0);
    SteeringMC = SteeringRec{};
    for (tSuspVariation &s : Susp)
        s = tSuspVariation{};

    double q[2] = {0, 0};
    readPair(mc, pre + ".qSteer", kRack, q[0], q[1], true);
    if (q[0] != 0) {
        // The steering-wheel angles that bring the rack to the start and the end, in whole
        // degrees; bounded, as a rack that stops short of the value would never get there.
        VehicleControl.Steering.Ang = 0.08726646;
        // Probes the rack 5 deg either side of centre to learn which way it moves with the
        // steering wheel. Only the sign of the slope is used, so the search below also works for a
        // rack that moves against the wheel angle.
        Steering_Calc(0);
        const double mp = meanRack();
        VehicleControl.Steering.Ang = -0.08726646;
        Steering_Calc(0);
        const double mm = meanRack();
        const double s = (mp - mm) / 0.17453292 < 0 ? -1 : 1;
        constexpr int kMaxDeg = 3600;
        VehicleControl.Steering.Ang = 0;
        Steering_Calc(0);
        // Turns the wheel 1 deg at a time until the rack has reached the start or gone just past
        // it. If the rack moves 0.1 mm per degree, a start of -0.05 m takes about 500 turns of the
        // loop; ten wheel revolutions are the limit.
        for (int k = 0; k < kMaxDeg && meanRack() > q[0]; k++) {
            VehicleControl.Steering.Ang -= s * 0.017453292;
            Steering_Calc(0);
        }
        SteeringMC.angStart = VehicleControl.Steering.Ang;
        // Back to the centre, since the search for the end also counts its angle from 0.
        VehicleControl.Steering.Ang = 0;
        Steering_Calc(0);
        for (int k = 0; k < kMaxDeg && q[1] > meanRack(); k++) {
            VehicleControl.Steering.Ang += s * 0.017453292;
            Steering_Calc(0);
        }
        SteeringMC.angEnd = VehicleControl.Steering.Ang;
        VehicleControl.Steering.Ang = 0;
        Steering_Calc(0);
        Steering_ClearOutputs(1);
        // The sweep is even in steering-wheel angle, not in rack travel: with a variable ratio the
        // rack positions between the ends are unevenly spaced.
        SteeringMC.angStep = (SteeringMC.angEnd - SteeringMC.angStart) / d;
    }
    // Keeps the rack range as asked for the log; the sweep itself is driven by the angles.
    SteeringMC.rack.pair(q[0], q[1], d);

    for (int i = 0; i < nW; i++)
        Susp[i].rTire = tireRadius(i);
    double brake[2] = {0, 0}, accel[2] = {0, 0}, side[2] = {0, 0};
    const bool withBrake = readPair(mc, pre + ".Frc_Brake", kForce, brake[0], brake[1]);
    const bool withAccel = readPair(mc, pre + ".Frc_Accel", kForce, accel[0], accel[1]);
    const bool withSide = readPair(mc, pre + ".Frc_Side", kForce, side[0], side[1]);
    for (int i = 0; i < nW; i += 2) {
        const double r = Susp[i].rTire;
        if (withBrake) {
            Susp[i].Frc[0].pair(brake[0], brake[1], d);
            // Moves the force from the contact point to the wheel centre, r above it: a
            // longitudinal force F there equals F at the centre plus -r * F about y. With r = 0.3
            // m and F = -3000 N the torque is 900 Nm.
            Susp[i].Trq[1].pair(-r * brake[0], -r * brake[1], d);
        }
        // The driving force acts at the wheel centre without a torque on the carrier. Read after
        // the brake key, it replaces the longitudinal force if a test gives both.
        if (withAccel)
            Susp[i].Frc[0].pair(accel[0], accel[1], d);
        if (withSide) {
            Susp[i].Frc[1].pair(side[0], side[1], d);
            // The same shift for a side force gives +r * F about x: 2000 N at 0.3 m make 600 Nm.
            Susp[i].Trq[0].pair(r * side[0], r * side[1], d);
        }
    }
    static const char *const frcKeys[6] = {"Frc.x", "Frc.y", "Frc.z", "Trq.x", "Trq.y", "Trq.z"};
    double s = 0, e = 0;
    // The wheels' own keys come after the test-wide loads, so a load given for one wheel replaces
    // the test-wide one in that component; an absent key leaves it as it is.
    for (int i = 0; i < nW; i++) {
        tSuspVariation &v = Susp[i];
        const std::string w = pre + ".Susp" + keyPos(i) + ".";
        const bool again = i >= 4; // the second axles read the first axles' keys
        if (readPair(mc, w + "q0", kTravel, s, e, false, again))
            v.q0in.pair(s, e, d);
        if (readPair(mc, w + "q0p", kRate, s, e, false, again))
            v.q0pin.pair(s, e, d);
        for (int k = 0; k < 6; k++)
            if (readPair(mc, w + frcKeys[k], kForce, s, e, false, again))
                (k < 3 ? v.Frc[k] : v.Trq[k - 3]).pair(s, e, d);
    }
    for (int i = 0; i < nW; i++) {
        tSuspVariation &v = Susp[i];
        // With independent wheels q1 stays at zero. A car with a single axle takes this path in
        // each mode.
        if (mode <= 1 || nW <= 2) {
            if (mode <= 1 || i < 2) {
                v.q0 = v.q0in;
                v.q0p = v.q0pin;
            }
            if (mode <= 1)
                v.q1 = v.q1p = Block{};
        } else {
            // The partner is the other wheel of the axle, 0 with 1 and 2 with 3. Its range is
            // taken from q0in, which this loop does not change, so it makes no difference which
            // wheel comes first. Whether the wheels move alike or against each other is decided by
            // their keys alone.
            const tSuspVariation &o = Susp[i % 2 == 0 ? i + 1 : i - 1];
            v.q0 = v.q0in;
            v.q0p = v.q0pin;
            v.q1 = o.q0in;
            v.q1p = o.q0pin;
        }
    }
    if (LogVariationKin || LogVariationFrc) {
        Log("Pre='%s', N=%d\n", pre.c_str(), d + 1);
        Log("%-14s: %3d [%12g; %12g] %12g\n", "SteerAng", d + 1, SteeringMC.rack.start, SteeringMC.rack.end,
            SteeringMC.rack.step);
        for (int i = 0; i < nW; i++) {
            const tSuspVariation &v = Susp[i];
            if (LogVariationKin) {
                Log("Susp%2s.%-10s: %3d [%12g; %12g] %12g\n", PosStr[i], "q0", d + 1, v.q0.start, v.q0.end, v.q0.step);
                Log("Susp%2s.%-10s: %3d [%12g; %12g] %12g\n", PosStr[i], "q0p", d + 1, v.q0p.start, v.q0p.end,
                    v.q0p.step);
            }
            if (LogVariationFrc)
                for (int k = 0; k < 6; k++) {
                    const Block &b = k < 3 ? v.Frc[k] : v.Trq[k - 3];
                    Log("Susp%2s.%-10s: %3d [%12g; %12g] %12g\n", PosStr[i], frcKeys[k], d + 1, b.start, b.end, b.step);
                }
        }
    }
}

// Prescribes step v: the values go into the wheel modules for the calculation and into the blocks
// for the output. Steps below 0 are the lead-in.
void SetVariation(int v)
{
    VehicleControl.Steering.Ang = SteeringMC.angStep * v + SteeringMC.angStart;
    // Travel and loads stop at step -2 while the steering angle goes on to -3, so in the first
    // step of the kinematics sweep the wheels already stand where step -2 has them.
    const int w = std::max(v, -2);
    for (int i = 0; i < wheelCount(); i++) {
        tSuspVariation &s = Susp[i];
        tSuspMod *m = mod(i);
        m->q0 = s.q0.value = s.q0.valueAt(w);
        m->q0p = s.q0p.value = s.q0p.valueAt(w);
        m->q1 = s.q1.value = s.q1.valueAt(w);
        m->q1p = s.q1p.value = s.q1p.valueAt(w);
        for (int k = 0; k < 3; k++) {
            // The loads enter as external ones on the carrier, beside the forces of tire and force
            // elements.
            m->Frc2CExt_1[k] = s.Frc[k].value = s.Frc[k].valueAt(w);
            m->Trq2CExt_1[k] = s.Trq[k].value = s.Trq[k].valueAt(w);
        }
    }
}

// Places the contact point without a road: the plane normal is the body's z axis, and the point
// lies one tire radius from the wheel centre, in the wheel plane, downwards. Needs rTire set and
// the wheel's kinematics up to date.
void CalcContactPoint(int i)
{
    tSuspVariation &s = Susp[i];
    const tSuspMod *m = mod(i);
    const double(&R)[3][3] = car.Fr1.Tr2Fr0;
    double d[3];
    for (int k = 0; k < 3; k++) {
        s.C_0[k] = m->t_0[k];
        d[k] = m->t_0[k] - StartPos[k];
        s.SpinAxis[k] = m->Tr2Fr0[k][1];
        s.Fr1z[k] = R[k][2];
    }
    // The transposed rotation turns the vector from the inertial frame into the body frame, after
    // the car's start position has been taken off.
    mulMtV(R, d, s.C_1);
    double x[3];
    // Spin axis (y) cross body z gives the wheel's forward direction. For an upright wheel it has
    // length 1, for a cambered one it is shorter and has to be normalised.
    cross(s.SpinAxis, s.Fr1z, x);
    // Were the spin axis parallel to z, the direction would be zero and the contact point would
    // fall on the wheel centre, rather than a division by zero spreading into the file.
    const double n = std::sqrt(dot(x, x));
    for (double &c : x)
        c = n > 0 ? c / n : 0;
    copy3(s.xW, x);
    cross(s.Fr1z, x, s.yW);
    double u[3];
    // Forward cross spin axis points up within the wheel plane, so -rTire along it leads from the
    // centre to the contact: an upright wheel of 0.3 m gets a point 0.3 m below.
    cross(x, s.SpinAxis, u);
    for (int k = 0; k < 3; k++) {
        s.C2P_0[k] = -s.rTire * u[k];
        s.P_0[k] = s.C_0[k] + s.C2P_0[k];
    }
    mulMtV(R, s.C2P_0, s.C2P_1);
    for (int k = 0; k < 3; k++) {
        s.P_1[k] = s.C2P_1[k] + s.C_1[k];
        // Takes the carrier's design position, C_1 less its displacement, off the contact point,
        // so the result holds the carrier's motion as well as the lean of the wheel.
        s.Mount2P_1[k] = s.P_1[k] - (s.C_1[k] - m->Tot[k]);
    }
}

// kin picks the element's row in the kinematics: its length, the change of length with wheel
// travel and its rate. The forces come from the element itself.
void copyEl(ElOut &o, const tSuspFrcEl &el, const tSuspMod *m, int kin)
{
    o.l = m->Tot[kin];
    o.dldz = m->dqComp[kin];
    o.v = m->TotV[kin];
    o.Frc = el.Frc;
    o.Frc_ext = el.Frc_ext;
    o.Frc_tot = el.Frc_tot;
}

// Turns the state after a step into the output values. The ratios compare with the previous call,
// so it must run once per step, in order, and also in the lead-in, or the first written row would
// be measured against zeros.
void CalcVariationOut()
{
    const int nW = wheelCount();
    SteeringRec &st = SteeringMC;
    const double q = meanRack();
    st.dq = q - st.q;
    st.q = q;
    const double phi = VehicleControl.Steering.Ang;
    st.dang = phi - st.ang;
    st.ang = phi;
    // With rack or steering wheel at rest the divisor is 1e-6 instead of 0. The quotients are then
    // the plain differences times 1e6 and no steering gradients.
    const double dq = st.dq != 0 ? st.dq : 1e-6, dphi = st.dang != 0 ? st.dang : 1e-6;
    st.drz = nW >= 2 ? mod(0)->Tot[SuspKin_rz] - mod(1)->Tot[SuspKin_rz] : 0;
    for (int i = 0; i < nW; i++) {
        tSuspVariation &s = Susp[i];
        const tSuspMod *m = mod(i);
        s.q0.value = m->q0;
        s.q1.value = m->q1;
        s.q2 = m->q2;
        s.q0p.value = m->q0p;
        s.q1p.value = m->q1p;
        s.q2p = m->q2p;
        for (int k = 0; k < 6; k++) {
            // The difference has to be taken before prev is overwritten with the present value.
            s.diff[k] = m->Tot[k] - s.prev[k];
            s.prev[k] = m->Tot[k];
            s.dq[k] = s.diff[k] / dq;
            s.dphi[k] = s.diff[k] / dphi;
        }
    }
    // As computed, this is the change of steering-wheel angle over the change of rack travel.
    st.dqSteer_dSteerAng = dphi / dq;
    if (nW >= 2) {
        // The overall ratio is the inverse of the mean of both front wheels: if they turn 0.0625
        // deg per degree of steering wheel on average, it is 16. No movement at all gives 0.
        const double mAng = 0.5 * (Susp[0].dphi[SuspKin_rz] + Susp[1].dphi[SuspKin_rz]);
        const double mQ = 0.5 * (Susp[0].dq[SuspKin_rz] + Susp[1].dq[SuspKin_rz]);
        st.i_StAng2rz = mAng != 0 ? 1 / mAng : 0;
        st.i_qSteer2rz = mQ != 0 ? 1 / mQ : 0;
    }
    double b = 0;
    // Wheelbase from the mean x of the first two axles' carriers; it stays 0 for a single axle.
    if (nW >= 4)
        b = 0.5 * (mod(0)->WCBdy.pos[0] + mod(1)->WCBdy.pos[0]) - 0.5 * (mod(2)->WCBdy.pos[0] + mod(3)->WCBdy.pos[0]);
    if (nW >= 2) {
        // Positive steering angles use the right front wheel, others the left. With b = 2.7 m and
        // a wheel angle of 30 deg the diameter is 2 * 2.7 / 0.5 = 10.8 m; straight ahead, where it
        // would be infinite, 0 is written.
        const double a = std::fabs(mod(phi > 0 ? 1 : 0)->Tot[SuspKin_rz]);
        TrackCircleDiam = std::sin(a) != 0 ? 2 * b / std::sin(a) : 0;
    }
    for (int i = 0; i < nW; i++) {
        tSuspVariation &s = Susp[i];
        tSuspMod *m = mod(i);
        copyEl(s.Spring, m->Spring, m, SuspKin_lSpring);
        copyEl(s.Damp, m->Damp, m, SuspKin_lDamp);
        copyEl(s.Buffer, m->Buffer, m, SuspKin_lBuf);
        copyEl(s.Stabi, m->Stabi, m, SuspKin_lStabi);
        // The output has the opposite sign to the module's own axle force.
        s.AxleFrc = -m->AxleFrc;
        CalcContactPoint(i);
        for (int k = 0; k < 3; k++) {
            // Wheel axes and contact point go into the tire contact record, and for all wheels,
            // before the steer axes and roll centres of the axles are computed below.
            m->TireCP.Tr_W[k][0] = s.xW[k];
            m->TireCP.Tr_W[k][1] = s.yW[k];
            m->TireCP.Tr_W[k][2] = s.Fr1z[k];
            m->TireCP.P.t_0[k] = s.P_0[k];
        }
    }
    if (nW >= 2) {
        double e[3], n[3], F[3], R[3];
        // The rear point is taken from wheels 2 and 3 also on cars with more axles. With one axle
        // front and rear coincide, and the length test below keeps the direction at zero.
        const int nr = nW >= 4 ? 2 : 0;
        for (int k = 0; k < 3; k++) {
            F[k] = 0.5 * (Susp[0].P_0[k] + Susp[1].P_0[k]);
            R[k] = 0.5 * (Susp[nr].P_0[k] + Susp[nr + 1].P_0[k]);
            e[k] = F[k] - R[k];
            n[k] = Susp[0].Fr1z[k];
        }
        const double len = std::sqrt(dot(e, e));
        for (double &c : e)
            c = len > 0 ? c / len : 0;
        double y[3];
        // Normal cross forward gives left; the columns of the frame are forward, left and up,
        // along the line from rear to front contacts.
        cross(n, e, y);
        double frame[3][3];
        for (int k = 0; k < 3; k++) {
            frame[k][0] = e[k];
            frame[k][1] = y[k];
            frame[k][2] = n[k];
        }
        for (int a = 0; a < nW / 2; a++) {
            Susp_KnC_CalcSteerAxis(car.pAxle[a], frame);
            Susp_KnC_CalcRollCenter(car.pAxle[a], n);
            // Copied because the columns are declared on RollCenter and not on the axle's fields.
            RollCenter[a][0] = car.pAxle[a]->KinRollCenter_y;
            RollCenter[a][1] = car.pAxle[a]->KinRollCenter_z;
        }
    }
    if (nW >= 4) {
        TrackWidth_f = Susp[0].P_1[1] - Susp[1].P_1[1];
        TrackWidth_r = Susp[2].P_1[1] - Susp[3].P_1[1];
        // The front value combines the front axle's present contact offset with the rear one's at
        // the design position, the rear value the other way round, so each shows what its own
        // axle's contact contributes.
        WheelBase_f = 0.5 * (Susp[0].Mount2P_1[0] + Susp[1].Mount2P_1[0]) + b -
                      0.5 * (Susp[2].Mount2P_1_ref[0] + Susp[3].Mount2P_1_ref[0]);
        WheelBase_r = 0.5 * (Susp[0].Mount2P_1_ref[0] + Susp[1].Mount2P_1_ref[0]) + b -
                      0.5 * (Susp[2].Mount2P_1[0] + Susp[3].Mount2P_1[0]);
    }
}

// Declares the columns that the kinematics and the force-element files have in common. The
// addresses lead into the wheel modules and Susp, so each row reads what CalcVariationOut and the
// last sub-step left there.
void AddOutQuant_Susp_KnC()
{
    const int nW = wheelCount();
    char name[64];
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = mod(i);
        for (int k = 0; k < 6; k++) {
            snprintf(name, sizeof name, "Susp%s.%s", PosStr[i], KinStr[k]);
            OutQuant_AddDbl4(nullptr, name, KinOutUnitStr[k], &m->Tot[k]);
            snprintf(name, sizeof name, "Susp%s.%s_kin", PosStr[i], KinStr[k]);
            OutQuant_AddDbl4(nullptr, name, KinOutUnitStr[k], &m->Kin[k]);
            snprintf(name, sizeof name, "Susp%s.%s_com", PosStr[i], KinStr[k]);
            OutQuant_AddDbl4(nullptr, name, KinOutUnitStr[k], &m->Com[k]);
            snprintf(name, sizeof name, "Susp%s.%s_ext", PosStr[i], KinStr[k]);
            OutQuant_AddDbl4(nullptr, name, KinOutUnitStr[k], &m->Ext[k]);
        }
    }
    for (int i = 0; i < nW; i++) {
        tSuspMod *m = mod(i);
        tSuspVariation &s = Susp[i];
        tDDefPrefix *p = DDefaultCreate("Susp%s.", PosStr[i]);
        OutQuant_AddDbl4_3x1(p, "Frc2CExt_1", "N", m->Frc2CExt_1);
        OutQuant_AddDbl4_3x1(p, "Trq2CExt_1", "Nm", m->Trq2CExt_1);
        OutQuant_AddDbl4_3x1(p, "C_1", "m", s.C_1);
        OutQuant_AddDbl4_3x1(p, "P_1", "m", s.P_1);
        OutQuant_AddDbl4_3x1(p, "Mount2P_1", "mm", s.Mount2P_1);
        // Castor and kingpin values belong to steered wheels, those with a q2 coordinate; others
        // get no such columns.
        if (m->Flags & SuspFlag_q2) {
            OutQuant_AddDbl4(p, "CastorAng", "deg", &m->CastorAng);
            OutQuant_AddDbl4(p, "KingpinAng", "deg", &m->KingpinAng);
            OutQuant_AddDbl4(p, "CastorOffset", "mm", &m->CastorOffset);
            OutQuant_AddDbl4(p, "KingpinOffset", "mm", &m->KingpinOffset);
        }
        DDefaultDelete(p);
    }
    if (nW >= 2)
        for (int a = 0; a < nW / 2; a++) {
            std::string s = SuspMod_SuspPre(2 * a);
            // Drops the leading "Susp" of the axle's prefix: "SuspF" becomes "F" and the column
            // "KinRollCenter_F.y".
            if (s.size() > 4)
                s = s.substr(4);
            tDDefPrefix *p = DDefaultCreate("KinRollCenter_%s", s.c_str());
            OutQuant_AddDbl4(p, ".y", "mm", &RollCenter[a][0]);
            OutQuant_AddDbl4(p, ".z", "mm", &RollCenter[a][1]);
            DDefaultDelete(p);
        }
    OutQuant_AddDbl4(nullptr, "SuspF.TrackWidth", "m", &TrackWidth_f);
    OutQuant_AddDbl4(nullptr, "SuspR.TrackWidth", "m", &TrackWidth_r);
    OutQuant_AddDbl4(nullptr, "SuspF.WheelBase", "m", &WheelBase_f);
    OutQuant_AddDbl4(nullptr, "SuspR.WheelBase", "m", &WheelBase_r);
    OutQuant_AddDbl4(nullptr, "TrackCircleDiam", "m", &TrackCircleDiam);
}

void headerLines()
{
    ModelCheck_OutQuant_AppendTRInfo();
    tInfos *v = SimCore.VehicleInf;
    auto kncName = [&](const char *label, const char *key) {
        OutQuant_AppendLine("Vehicle.%s.KnCName = %s", label, iGetStrOpt(v, key, ""));
    };
    kncName("SuspF", "SuspF.Kin.0.FName");
    // At 1 there is a second rear axle, at 2 a second front axle too. The number written further
    // down is that of the wheel pairs, not this variable.
    if (Vehicle_nAxle == 2)
        kncName("SuspF2", "SuspF2.Kin.0.FName");
    kncName("SuspR", "SuspR.Kin.0.FName");
    if (Vehicle_nAxle >= 1)
        kncName("SuspR2", "SuspR2.Kin.0.FName");
    OutQuant_AppendLine("Vehicle.nAxle = %d", wheelCount() / 2);
}

// The external suspension forces in the sweeps: only when the car has such a model and the
// parameters ask for it.
int extForcesOn(tInfos *mc)
{
    // Without a model the parameter is not even read.
    if (car.SuspExtFrcs.Calc == nullptr)
        return 0;
    const int on = iGetIntOpt(mc, "Susp.WithExtSuspFrc", 0) != 0 ? 1 : 0;
    if (on)
        Log("    Be patient. Check with external force model needs time!\n");
    return on;
}

// One sub-step of the sweeps: steering, suspension kinematics and compliance, body kinematics,
// force elements and the generalised forces.
void subStep(double dt, int ext)
{
    // The order carries the data: the rack position has to reach the car before the suspension
    // follows it, the force elements need the lengths and rates of that kinematics, and the
    // generalised forces collect what the elements produced.
    SimCore.Time += dt;
    car.dt = Car.dt = dt;
    Steering_Calc(dt);
    car_Steering2car();
    Car_Susp_KnC_Calc(dt);
    // This hook is optional and may be null.
    if (Vhcl_MV_Kin_Calc != nullptr)
        Vhcl_MV_Kin_Calc();
    car_Signals_Kin_Calc();
    if (ext) {
        Car_SuspExtFrcs_CalcPre();
        Car_SuspExtFrcs_CalcPost(dt);
    }
    Car_Susp_FrcEl_Calc(dt);
    Car_Susp_GenFrcs_Calc(dt);
}

// Removes travel, loads and tire forces from a wheel, so that the kinematics solved next is that
// of the unloaded design position.
void clearWheel(tSuspMod *m)
{
    m->q0 = m->q0p = m->q1 = m->q1p = m->q2 = m->q2p = 0;
    for (int k = 0; k < 3; k++) {
        m->TireCP.Tire.FrcC[k] = m->TireCP.Tire.TrqC[k] = 0;
        m->Frc2C_1[k] = m->Frc2C_2[k] = m->Trq2C_1[k] = m->Trq2C_2[k] = 0;
        m->Frc2CExt_1[k] = m->Trq2CExt_1[k] = 0;
    }
}

// The wheels' Mount2P_1 at the design position, against which a sweep measures its wheelbases;
// reading a sweep's variation clears the wheels' records, so the sweep puts them back after it.
struct ReferenceContacts {
    double mount2P_1[8][3];
};

ReferenceContacts takeReferenceContacts(int nW)
{
    ReferenceContacts r{};
    for (int i = 0; i < nW; i++)
        clearWheel(mod(i));
    // A time step of 0 solves the position without letting time pass; all wheels are cleared
    // beforehand, as the two wheels of an axle may depend on each other.
    Car_Susp_KnC_Calc(0);
    if (Vhcl_MV_Kin_Calc != nullptr)
        Vhcl_MV_Kin_Calc();
    for (int i = 0; i < nW; i++) {
        // CalcContactPoint needs the radius, and iGetVariation, which otherwise sets it, has not
        // run yet.
        Susp[i].rTire = tireRadius(i);
        CalcContactPoint(i);
        copy3(r.mount2P_1[i], Susp[i].Mount2P_1);
    }
    return r;
}

void putBack(const ReferenceContacts &r, int nW)
{
    for (int i = 0; i < nW; i++)
        copy3(Susp[i].Mount2P_1_ref, r.mount2P_1[i]);
}

} // namespace

extern "C" {

// Runs the six tests one after another, each on a freshly restored car: take the reference
// contacts, read the variation, put the references back, declare the columns, create the file,
// sweep. Returns 1 when switched off and -1 at the first refused key, failed file or stop.
int DoMC_SuspKnC(tInfos *mc)
{
    if (iGetLongOpt(mc, "SuspKnC.DoIt", 0) != 1)
        return 1;
    CheckFrame frame;
    const int nW = wheelCount();
    const int ext = extForcesOn(mc);
    VehicleControl.Steering.Ang = 0;
    static const struct {
        const char *pre;
        int mode;
        const char *fname;
    } tests[6] = {{"SuspKnC.Parallel", 2, "SuspKnC_Parallel"}, {"SuspKnC.AntiParallel", 3, "SuspKnC_AntiParallel"},
                  {"SuspKnC.Steering", 1, "SuspKnC_Steering"}, {"SuspKnC.Brake", 1, "SuspKnC_Brake"},
                  {"SuspKnC.Accel", 1, "SuspKnC_Accel"},       {"SuspKnC.Side", 1, "SuspKnC_Side"}};
    for (int t = 0; t < 6; t++) {
        const std::string pre = tests[t].pre;
        const std::string fname = iGetStrOpt(mc, (pre + ".OutFName").c_str(), tests[t].fname);
        // Without this, a test would start from the travel, steering and loads the previous one
        // ended with.
        restoreCar();
        // Has to follow the restore, which overwrites the whole car record and this switch with
        // it.
        car.SuspExtFrcs.InUse = ext;
        if (t == 2)
            DrivMan.SteerBy = 1;
        const ReferenceContacts ref = takeReferenceContacts(nW);
        const int N = std::max(1L, iGetLongOpt(mc, (pre + ".Steps").c_str(), 101));
        iGetVariation(mc, pre, N, tests[t].mode);
        putBack(ref, nW);
        // The error count runs from the start of the check, so an error logged in an earlier sweep
        // ends the sequence here too.
        if (frame.errorLogged()) // a sweep's key refused: no file of a sweep that is not the asked one
            return -1;
        if (OutQuant_Init(-1) != 0)
            return -1;
        OutQuant_AddDbl4(nullptr, "Time", "s", &Time);
        for (int i = 0; i < nW; i++) {
            tSuspMod *m = mod(i);
            tDDefPrefix *p = DDefaultCreate("Susp%s.", PosStr[i]);
            OutQuant_AddDbl4(p, "q0", "mm", &Susp[i].q0.value);
            OutQuant_AddDbl4(p, "q0p", "m/s", &m->q0p);
            OutQuant_AddDbl4(p, "q1", "mm", &Susp[i].q1.value);
            OutQuant_AddDbl4(p, "q2", "mm", &Susp[i].q2);
            DDefaultDelete(p);
            char name[48];
            snprintf(name, sizeof name, "Toe%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "min", &Car.Carrier[i].Toe);
            snprintf(name, sizeof name, "SteerAngle%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "min", &Car.Carrier[i].SteerAngle);
            snprintf(name, sizeof name, "Camber%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "deg", &Car.Whl[i].Camber);
            snprintf(name, sizeof name, "SpinAngle%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "deg", &Car.Whl[i].rot);
            snprintf(name, sizeof name, "InclinAngle%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "min", &Car.Whl[i].InclinAngle);
            snprintf(name, sizeof name, "AxleForce%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "N", &m->AxleFrc);
        }
        SteeringRec &st = SteeringMC;
        OutQuant_AddDbl4(nullptr, "Steer.txRack", "mm", &st.q);
        if (nW >= 2) {
            // Index 5 is rz, the rotation about the vertical axis, here per rack travel and below
            // per steering-wheel angle.
            OutQuant_AddDbl4(nullptr, "Steer.SuspFL.drz_dqSteer", "deg/mm", &Susp[0].dq[5]);
            OutQuant_AddDbl4(nullptr, "Steer.SuspFL.drz_dSteerAng", "deg/deg", &Susp[0].dphi[5]);
            OutQuant_AddDbl4(nullptr, "Steer.SuspFR.drz_dqSteer", "deg/mm", &Susp[1].dq[5]);
            OutQuant_AddDbl4(nullptr, "Steer.SuspFR.drz_dSteerAng", "deg/deg", &Susp[1].dphi[5]);
        }
        OutQuant_AddDbl4(nullptr, "Steer.i_qSteer2rz", "deg/mm", &st.i_qSteer2rz);
        OutQuant_AddDbl4(nullptr, "Steer.i_StAng2rz", "deg/deg", &st.i_StAng2rz);
        OutQuant_AddDbl4(nullptr, "Steer.dqSteer_dSteerAng", "deg/mm", &st.dqSteer_dSteerAng);
        OutQuant_AddDbl4(nullptr, "Steer.drz", "deg", &st.drz);
        OutQuant_AddDbl4(nullptr, "Steer.q", "mm", &st.q);
        OutQuant_AddDbl4(nullptr, "Steer.SteerAng", "deg", &st.ang);
        AddOutQuant_Susp_KnC();
        headerLines();
        if (ModelCheck_CreateFile(fname.c_str()) != 0) {
            OutQuant_End();
            return -1;
        }
        // Each step lasts 1 s either way: 5 sub-steps of 0.2 s, or 1000 of 1 ms when the external
        // force model takes part.
        const double dt = ext ? 0.001 : 0.2;
        const int k = ext ? 1000 : 5;
        MapRangeWatch range;
        range.begin();
        // Steps -3 to -1 are computed and not written. They bring suspension and steering into the
        // motion of the sweep and give CalcVariationOut its previous values, so the file has N
        // rows from the start value on.
        for (int v = -3; v < N && !frame.errorLogged() && !frame.stopRequested(); v++) {
            for (int j = 0; j < k; j++) {
                Time += dt;
                SetVariation(v);
                subStep(dt, ext);
            }
            Car_UpdateOutputs();
            CalcVariationOut();
            if (v >= 0) {
                OutQuant_PutVec();
                range.sample();
            }
        }
        // Also reached when an error or a stop broke off the loop, so the file is closed with the
        // rows it has.
        OutQuant_End();
        range.report(("ModelCheck '" + pre + "'").c_str());
        if (frame.stopRequested())
            return -1;
    }
    VehicleControl.Steering.Ang = 0;
    for (int j = 0; j < 100; j++)
        Car_Susp_KnC_Calc(1.0);
    frame.done(1);
    return 0;
}

// Works like the kinematics check, with three tests, columns for the force elements, and a run-in
// before the sweep, which is why the variation is read twice for each test.
int DoMC_SuspForceEl(tInfos *mc)
{
    if (iGetLongOpt(mc, "SuspForceEl.DoIt", 0) != 1)
        return 1;
    CheckFrame frame;
    const int nW = wheelCount();
    const int ext = extForcesOn(mc);
    static const struct {
        const char *pre, *fname;
    } tests[3] = {{"SuspForceEl.LengthForce.Parallel", "SuspForceEl_LengthForce_Parallel"},
                  {"SuspForceEl.LengthForce.AntiParallel", "SuspForceEl_LengthForce_AntiParallel"},
                  {"SuspForceEl.VelForce", "SuspForceEl_VelForce"}};
    for (int t = 0; t < 3; t++) {
        const std::string pre = tests[t].pre;
        const std::string fname = iGetStrOpt(mc, (pre + ".OutFName").c_str(), tests[t].fname);
        restoreCar();
        car.SuspExtFrcs.InUse = ext;
        // The wheelbases of these sweeps, too, are measured against the design position's contacts.
        const ReferenceContacts ref = takeReferenceContacts(nW);
        // The length tests see no damping, the rate test no spring, buffer and stabilizer.
        for (int i = 0; i < nW; i++) {
            tSuspMod *m = mod(i);
            if (t < 2) {
                m->Damp.Frc = m->Damp.Frc_tot = 0;
            } else {
                m->Spring.Frc = m->Spring.Frc_tot = 0;
                m->Buffer.Frc_tot = m->Stabi.Frc_tot = 0;
            }
        }
        const int N = std::max(1L, iGetLongOpt(mc, "SuspForceEl.Steps", 101));
        // Mode 1 for all three tests: the partner wheel's travel does not enter as q1.
        iGetVariation(mc, pre, N, 1);
        putBack(ref, nW);
        if (OutQuant_Init(400) != 0)
            return -1;
        OutQuant_AddDbl4(nullptr, "Time", "s", &Time);
        for (int i = 0; i < nW; i++) {
            tSuspMod *m = mod(i);
            tSuspVariation &s = Susp[i];
            tDDefPrefix *p = DDefaultCreate("Susp%s.", PosStr[i]);
            OutQuant_AddDbl4(p, "q0", "mm", &s.q0.value);
            OutQuant_AddDbl4(p, "q0p", "m/s", &s.q0p.value);
            OutQuant_AddDbl4(p, "GenFrc0", "N", &m->GenFrc[0]);
            OutQuant_AddDbl4(p, "GenFrc1", "N", &m->GenFrc[1]);
            DDefaultDelete(p);
            char name[48];
            snprintf(name, sizeof name, "AxleFrc%s", PosStr[i]);
            OutQuant_AddDbl4(nullptr, name, "N", &s.AxleFrc);
            p = DDefaultCreate("Susp%s.", PosStr[i]);
            OutQuant_AddDbl4(p, "SecSpringFrc0", "N", &m->SecSpring.Frc_tot_q[0]);
            DDefaultDelete(p);
            const struct {
                const char *name;
                ElOut *el;
                bool damper;
            } els[4] = {{"Spring", &s.Spring, false},
                        {"Damp", &s.Damp, true},
                        {"Buffer", &s.Buffer, false},
                        {"Stabi", &s.Stabi, false}};
            for (const auto &e : els) {
                p = DDefaultCreate("%s%s.", e.name, PosStr[i]);
                OutQuant_AddDbl4(p, "l", "mm", &e.el->l);
                OutQuant_AddDbl4(p, "dldz", "mm/mm", &e.el->dldz);
                // The rate column is declared for the damper only; the other elements have length,
                // ratio and forces.
                if (e.damper)
                    OutQuant_AddDbl4(p, "v", "m/s", &e.el->v);
                OutQuant_AddDbl4(p, "Frc", "N", &e.el->Frc);
                OutQuant_AddDbl4(p, "Frc_ext", "N", &e.el->Frc_ext);
                OutQuant_AddDbl4(p, "Frc_tot", "N", &e.el->Frc_tot);
                DDefaultDelete(p);
            }
        }
        AddOutQuant_Susp_KnC();
        // Here the writer is already open, so it has to be closed before leaving on a refused key.
        if (frame.errorLogged()) {
            OutQuant_End();
            return -1;
        }
        headerLines();
        if (ModelCheck_CreateFile(fname.c_str()) != 0) {
            OutQuant_End();
            return -1;
        }
        Time = 0;
        // Without external forces one sub-step of 10 s makes up a step; with them it is 1000 of 1
        // ms.
        const double dt = ext ? 0.001 : 10;
        const int k = ext ? 1000 : 1;
        // Run in at rest, then sweep.
        for (int i = 0; i < nW; i++) {
            Susp[i].q0 = Block{};
            Susp[i].q0p.start = Susp[i].q0p.end = 0;
        }
        for (int v = 0; v < 1000 && !frame.stopRequested(); v++) {
            Time += dt;
            SetVariation(v);
            subStep(dt, ext);
        }
        // The run-in replaced the travel ranges, so they are read again from the keys. This clears
        // the wheel records in place, hence the second putBack, while the declared columns keep
        // their addresses.
        iGetVariation(mc, pre, N, 1);
        putBack(ref, nW);
        SetVariation(0);
        MapRangeWatch range;
        range.begin();
        // Two unwritten steps suffice for the previous values here, as the run-in has already gone
        // before.
        for (int v = -2; v < N && !frame.errorLogged() && !frame.stopRequested(); v++) {
            SetVariation(v);
            for (int j = 0; j < k; j++) {
                Time += dt;
                subStep(dt, ext);
            }
            Car_UpdateOutputs();
            CalcVariationOut();
            if (v >= 0) {
                OutQuant_PutVec();
                range.sample();
            }
        }
        OutQuant_End();
        range.report(("ModelCheck '" + pre + "'").c_str());
        // A stopped run returns without done(), so the check does not count as completed.
        if (frame.stopRequested())
            return -1;
    }
    frame.done(1);
    return 0;
}

} // extern "C"
