// CarSPMMQuants.cpp — the rig's recorded states and result quantities: the state after the set-up
// and the rest state, the kinematic and compliance values of wheels, axles and the whole car
// against the rig reference (the mean wheel centre of the initial state at ground height), their
// declaration for the result file of a test variation and its rows.
#include "CarSPMMRig.h"

#include "CarPriv.h"
#include "DataDict.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <cstring>

using namespace vq::carmodel;

extern "C" {
// Shared record that the CalcQuants functions fill and the output rows are taken from. It has
// static storage, so the field addresses that SPMM_DeclQuants hands out stay valid for the whole
// program.
tSPMMResults SPMM;
// SPMM_init is the zero point for every difference computed below, so it has to be recorded with
// GetState before any quantity is calculated. SPMM_staruh is what Reset2Staruh puts back into the
// car.
tSPMMState SPMM_init, SPMM_staruh;
}

namespace vq::spmm {

Frame frame;

namespace {

constexpr double kMaxSwingArm = 100; // m: beyond it an arm counts as parallel

// Dereferences without a check, so the wheel index must be below wheelCount().
tSuspMod &mod(int wheel)
{
    return *car.pSuspMod[wheel];
}

// Even indices are the left side: 0 and 2 are FL and RL, 1 and 3 are FR and RR.
bool leftWheel(int wheel)
{
    return wheel % 2 == 0;
}

// Points into the live car data, which changes with the next step; copy the values to keep them.
const double *contactPoint(int wheel)
{
    return mod(wheel).TireCP.P.t_0;
}

void diff3(const double *a, const double *b, double *out)
{
    for (int k = 0; k < 3; k++)
        out[k] = a[k] - b[k];
}

// The rig reference stays fixed during a test, because it belongs to the initial state and not to
// the present wheel positions.
const double *ref()
{
    return SPMM_init.Ref;
}

} // namespace

// Converts rows per second into 1 ms steps per row. The result lies between 1 and 1000, so it can
// serve as a divisor. The integer division rounds down: 5 rows give 200 steps, 300 rows give 3
// steps and thus about 333 rows per second. Zero or a negative rate gives one row per second.
int updateRateSteps(long rowsPerSecond)
{
    if (rowsPerSecond <= 0)
        return 1000;
    return 1000 / (int)(rowsPerSecond > 1000 ? 1000 : rowsPerSecond);
}

// The state and result records hold four wheels, so loops over them must use this count and not
// wheelCount(): a six-wheel car gives 4 here.
int rigWheels()
{
    const int n = wheelCount();
    return n < 4 ? n : 4;
}

double wheelFz(int wheel)
{
    return mod(wheel).TireCP.Tire.Frc_W[2];
}

// Axle 0 covers wheels 0 and 1, axle 1 wheels 2 and 3. The damping share is the wheel's vertical
// speed times its entry in frame.TireDamping, so with zero damping or a wheel at rest this is the
// plain sum of the tire forces.
double axleLoad(int axle)
{
    double load = 0;
    for (int w = 2 * axle; w < 2 * axle + 2 && w < rigWheels(); w++)
        if (wheelFz(w) > 0) // a lifted wheel's motion is no load on its plate
            load += wheelFz(w) + frame.TireDamping[w] * mod(w).v_0[2];
    return load;
}

// Reads the car as it stands and changes nothing in it. Parts that don't apply are left as they
// were in the record: Eng when the rig runs without engine, Track and WBase with fewer than four
// wheels.
void GetState(tSPMMState *rec)
{
    const tBdyFrame &F = car.Fr1;
    rec->tz = F.t_0[2];
    rec->rx = F.r_zyx[0];
    rec->ry = F.r_zyx[1];
    rec->SteerAng = VehicleControl.Steering.Ang;
    const int n = rigWheels();
    double mean[2] = {0, 0};
    for (int w = 0; w < n; w++) {
        const tSuspMod &m = mod(w);
        auto &W = rec->W[w];
        W.q0 = m.q0;
        W.tz = m.Tot[SuspKin_tz];
        W.ry = m.Tot[SuspKin_ry];
        copy3(W.wc, m.t_0);
        copy3(W.cp, contactPoint(w));
        W.Fz = wheelFz(w);
        mean[0] += W.wc[0];
        mean[1] += W.wc[1];
    }
    // The order x, y, z, rx, ry is the one Reset2Staruh relies on when it reads Eng back.
    if (rig.WithEng) {
        const tEMB &e = car.Eng;
        const double v[5] = {e.t[0], e.t[1], e.t[2], e.rx, e.ry};
        memcpy(rec->Eng, v, sizeof v);
    }
    // Only x and y are averaged; the height is set to 0 so that vertical values count from the
    // ground.
    rec->Ref[0] = n > 0 ? mean[0] / n : 0;
    rec->Ref[1] = n > 0 ? mean[1] / n : 0;
    rec->Ref[2] = 0;
    if (n >= 4) {
        rec->Track[0] = rec->W[0].cp[1] - rec->W[1].cp[1];
        rec->Track[1] = rec->W[2].cp[1] - rec->W[3].cp[1];
        rec->WBase[0] = rec->W[0].cp[0] - rec->W[2].cp[0];
        rec->WBase[1] = rec->W[1].cp[0] - rec->W[3].cp[0];
    }
}

// Writes back only the independent coordinates: body height, roll and pitch, q0 of the wheels, the
// steering angle and the engine. Wheel centres and contact points of the record are not restored,
// since they follow from these coordinates in the next step.
void Reset2Staruh()
{
    const tSPMMState &S = SPMM_staruh;
    tBdyFrame &F = car.Fr1;
    F.t_0[2] = S.tz;
    F.r_zyx[0] = S.rx;
    F.r_zyx[1] = S.ry;
    // The rates must go to zero together with the positions, because the rig step integrates them
    // and would otherwise carry the car away from the rest state at once.
    F.v_0[2] = F.rv_zyx[0] = F.rv_zyx[1] = 0;
    for (int w = 0; w < rigWheels(); w++) {
        tSuspMod &m = mod(w);
        m.q0 = S.W[w].q0;
        m.q0p = m.q0pp = 0;
    }
    VehicleControl.Steering.Ang = S.SteerAng;
    VehicleControl.Steering.AngVel = 0;
    if (rig.WithEng) {
        tEMB &e = car.Eng;
        e.t[0] = S.Eng[0];
        e.t[1] = S.Eng[1];
        e.t[2] = S.Eng[2];
        e.rx = S.Eng[3];
        e.ry = S.Eng[4];
        e.v[0] = e.v[1] = e.v[2] = e.rvx = e.rvy = 0;
    }
}

// Needs SPMM_init recorded beforehand and works in two passes: the wheels first, then the axle and
// whole-car values built from the wheel results.
void SPMM_General_CalcQuants()
{
    const tSPMMState &I = SPMM_init;
    const tBdyFrame &F = car.Fr1;
    SPMM.troll = F.r_zyx[0] - I.rx;
    SPMM.tpitch = F.r_zyx[1] - I.ry;
    SPMM.tbounce = F.t_0[2] - I.tz;
    const int n = rigWheels();
    for (int w = 0; w < n; w++) {
        const tSuspMod &m = mod(w);
        const tTireIF &IF = car.pTire[w]->IF;
        tSPMMWheel &W = SPMM.W[w];
        W.wbz = m.Tot[SuspKin_tz] - I.W[w].tz;
        diff3(m.t_0, ref(), W.wc);
        diff3(m.t_0, I.W[w].wc, W.wcd);
        // The sign is turned: a wheel centre 10 mm above its initial height gives tc = -0.01.
        W.tc = -(m.t_0[2] - I.W[w].wc[2]);
        // The tire's force and torque are kept in its contact frame.
        copy3(W.f, m.TireCP.Tire.Frc_W);
        copy3(W.m, m.TireCP.Tire.Trq_W);
        diff3(contactPoint(w), ref(), W.cp);
        diff3(contactPoint(w), I.W[w].cp, W.cpd);
        // The left side is mirrored so that symmetric wheel positions give the same sign on both
        // sides.
        W.cam = leftWheel(w) ? -IF.InclinAngle : IF.InclinAngle;
        // Heading of the contact frame against the body, which the rig never turns.
        W.steerangle = std::atan2(m.TireCP.Tr_W[1][0], m.TireCP.Tr_W[0][0]) - F.r_zyx[2];
        // Mirrored in the same way: with y to the left, positive means toe-in on either side. A
        // left wheel turned by -0.01 rad and a right wheel turned by +0.01 rad both give 0.01.
        W.steer = leftWheel(w) ? -W.steerangle : W.steerangle;
        W.ry = m.Tot[SuspKin_ry] - I.W[w].ry;
        W.spin = Vehicle.Wheel[w] != nullptr ? Vehicle.Wheel[w]->rot : 0;
        if (w < 2) {
            W.cas = m.CastorAng;
            W.trail = m.CastorOffset;
            W.kpangle = m.KingpinAng;
            W.kpoffset = m.KingpinOffset;
            W.scrubradius = std::hypot(W.trail, W.kpoffset);
            diff3(m.SteerAxisPnt, ref(), W.kpgrd);
        }
    }
    if (n >= 4) {
        const double *cp[4] = {contactPoint(0), contactPoint(1), contactPoint(2), contactPoint(3)};
        // The index a means an axle for the track but a car side for the wheelbase: a = 0 takes
        // wheels 0 and 1 for the front track and wheels 0 and 2 for the left wheelbase.
        for (int a = 0; a < 2; a++) {
            tSPMMAxle &A = SPMM.A[a];
            A.TrackAbs = cp[2 * a][1] - cp[2 * a + 1][1];
            A.track = A.TrackAbs - I.Track[a];
            A.WBaseAbs = cp[a][0] - cp[a + 2][0];
            A.wbase = A.WBaseAbs - I.WBase[a];
            A.steerangle = (SPMM.W[2 * a].steerangle + SPMM.W[2 * a + 1].steerangle) * 0.5;
        }
    }
    double ctf[3] = {0, 0, 0}, ctm[3] = {0, 0, 0};
    for (int w = 0; w < n; w++) {
        const tSPMMWheel &W = SPMM.W[w];
        double fxr[3];
        cross(W.f, W.cp, fxr);
        for (int k = 0; k < 3; k++) {
            ctf[k] += W.f[k];
            ctm[k] += W.m[k] + fxr[k];
        }
    }
    copy3(SPMM.ctf, ctf);
    copy3(SPMM.ctm, ctm);
}

// Draws a line from the contact point through the wheel's instant centre and takes the point where
// it crosses the reference's y as the wheel's roll centre. With the contact at y 0.75, z 0, the
// centre at y -1.25, z 0.2 and the reference at y 0, the height becomes 0.075 m.
void SPMM_KinRollCenter_CalcQuants()
{
    const double *R = ref();
    for (int w = 0; w < rigWheels(); w++) {
        const tSuspMod &m = mod(w);
        tSPMMWheel &W = SPMM.W[w];
        const double *IC = m.RollCenterPnt;
        double d[3];
        diff3(IC, contactPoint(w), d);
        const double L = std::sqrt(dot(d, d));
        // An x of exactly 0 is taken as no instant centre. The test on L also guards the divisions
        // by L below.
        if (IC[0] == 0 || L == 0) {
            W.vsal = W.vsaa = 0;
            W.krc[0] = W.krc[1] = W.krc[2] = 0;
            continue;
        }
        W.vsal = L < kMaxSwingArm ? L : kMaxSwingArm;
        const double sg = d[1] < 0 ? -1 : 1;
        const double h = std::hypot(d[0], d[1]);
        // The second argument is positive when the centre lies inboard of the contact point, on
        // either side of the car, so the angle is then the plain elevation. A left wheel with d =
        // (0, -2, 0.1) gives about 0.05 rad; an outboard centre gives an angle beyond 90 degrees.
        W.vsaa = std::atan2(d[2], leftWheel(w) ? -sg * h : sg * h);
        const double u = d[1] / L;
        double P[3];
        copy3(P, IC);
        // With u = 0 the line never changes its y and can't reach the reference, so P stays at the
        // instant centre itself.
        if (u != 0) {
            const double s = (R[1] - IC[1]) / u;
            for (int k = 0; k < 3; k++)
                P[k] = IC[k] + s * d[k] / L;
        }
        diff3(P, R, W.krc);
    }
    const tSuspAxle *axles[2] = {car.pAxle[0], car.pAxle[1]};
    for (int a = 0; a < 2; a++)
        if (axles[a] != nullptr)
            diff3(axles[a]->KinRollCenter_0, R, SPMM.A[a].krc);
}

// Registers addresses, not values, so the calculation functions must refresh the same record
// before a row is written. The record holds m and rad, while the units named here are mm and deg.
void SPMM_DeclQuants()
{
    tSPMMResults &S = SPMM;
    OutQuant_AddDbl4(nullptr, "time", "s", &S.time);
    OutQuant_AddDbl4(nullptr, "tbounce", "mm", &S.tbounce);
    OutQuant_AddDbl4(nullptr, "troll", "deg", &S.troll);
    OutQuant_AddDbl4(nullptr, "tpitch", "deg", &S.tpitch);
    OutQuant_AddDbl4(nullptr, "srwtc", "", &S.srwtc);
    OutQuant_AddDbl4(nullptr, "tmx", "Nm", &S.tmx);
    OutQuant_AddDbl4(nullptr, "swa", "deg", &S.swa);
    OutQuant_AddDbl4(nullptr, "swt", "Nm", &S.swt);
    OutQuant_AddDbl4(nullptr, "steeracker", "deg", &S.steeracker);
    OutQuant_AddDbl4(nullptr, "steerratio", "", &S.steerratio);
    OutQuant_AddDbl4_3x1c(nullptr, "ctf", "N", S.ctf);
    OutQuant_AddDbl4_3x1c(nullptr, "ctm", "Nm", S.ctm);
    for (int w = 0; w < rigWheels(); w++) {
        tSPMMWheel &W = S.W[w];
        tDDefPrefix *p = DDefaultCreate("%s", posstr[w]);
        OutQuant_AddDbl4(p, "steerangle", "deg", &W.steerangle);
        OutQuant_AddDbl4(p, "steer", "deg", &W.steer);
        OutQuant_AddDbl4(p, "cam", "deg", &W.cam);
        OutQuant_AddDbl4(p, "ry", "deg", &W.ry);
        OutQuant_AddDbl4(p, "spin", "deg", &W.spin);
        OutQuant_AddDbl4(p, "wbz", "mm", &W.wbz);
        OutQuant_AddDbl4(p, "tc", "mm", &W.tc);
        OutQuant_AddDbl4_3x1c(p, "f", "N", W.f);
        OutQuant_AddDbl4_3x1c(p, "m", "Nm", W.m);
        OutQuant_AddDbl4_3x1c(p, "wcd", "mm", W.wcd);
        OutQuant_AddDbl4_3x1c(p, "wc", "mm", W.wc);
        OutQuant_AddDbl4_3x1c(p, "cp", "mm", W.cp);
        OutQuant_AddDbl4_3x1c(p, "cpd", "mm", W.cpd);
        OutQuant_AddDbl4(p, "_krch", "mm", &W.krc[2]);
        OutQuant_AddDbl4(p, "vsal", "mm", &W.vsal);
        OutQuant_AddDbl4(p, "vsaa", "deg", &W.vsaa);
        OutQuant_AddDbl4(p, "scrubradius", "mm", &W.scrubradius);
        OutQuant_AddDbl4(p, "cas", "deg", &W.cas);
        OutQuant_AddDbl4(p, "trail", "mm", &W.trail);
        OutQuant_AddDbl4(p, "kpangle", "deg", &W.kpangle);
        OutQuant_AddDbl4(p, "kpoffset", "mm", &W.kpoffset);
        OutQuant_AddDbl4_3x1c(p, "kpgrd", "mm", W.kpgrd);
        OutQuant_AddDbl4(p, "rch", "mm", &W.rch);
        OutQuant_AddDbl4(p, "_antidive_angle", "deg", &W.antidive_angle);
        OutQuant_AddDbl4(p, "_antisquat_angle", "deg", &W.antisquat_angle);
        DDefaultDelete(p);
    }
    for (int a = 0; a < 2; a++) {
        tSPMMAxle &A = S.A[a];
        tDDefPrefix *p = DDefaultCreate("%s", SuspStr[a]);
        OutQuant_AddDbl4(p, "track", "mm", &A.track);
        OutQuant_AddDbl4(p, "steerangle", "deg", &A.steerangle);
        OutQuant_AddDbl4(p, "steerangdiff", "deg", &A.steerangdiff);
        OutQuant_AddDbl4(p, "sroll", "deg", &A.sroll);
        OutQuant_AddDbl4(p, "mx", "Nm", &A.mx);
        OutQuant_AddDbl4(p, "_k_rcy", "mm", &A.krc[1]);
        OutQuant_AddDbl4(p, "_k_rcz", "mm", &A.krc[2]);
        OutQuant_AddDbl4(p, "_rcy", "mm", &A.frc[1]);
        OutQuant_AddDbl4(p, "_rcz", "mm", &A.frc[2]);
        DDefaultDelete(p);
    }
    OutQuant_AddDbl4(nullptr, "lwbase", "mm", &S.A[0].wbase);
    OutQuant_AddDbl4(nullptr, "rwbase", "mm", &S.A[1].wbase);
}

void OutQuant_Additional()
{
    ModelCheck_OutQuant_AppendTRInfo();
    tInfos *vhcl = SimCore.VehicleInf;
    const char *kinF = vhcl != nullptr ? iGetStrOpt(vhcl, "SuspF.Kin.0.FName", "") : "";
    const char *kinR = vhcl != nullptr ? iGetStrOpt(vhcl, "SuspR.Kin.0.FName", "") : "";
    OutQuant_AppendLine("Vehicle.SuspF.KnCName = %s", kinF);
    OutQuant_AppendLine("Vehicle.SuspR.KnCName = %s", kinR);
    OutQuant_AppendLine("Vehicle.nAxle = %d", wheelCount() / 2);
    auto yes = [](bool b) { return b ? "yes" : "no"; };
    OutQuant_AppendLine("SPMM.WheelWrapped = %s", yes(rig.WrapTires != 0));
    OutQuant_AppendLine("SPMM.SteerRackLocked = %s", yes(Vehicle.SPMMRackLocked != 0));
    OutQuant_AppendLine("SPMM.SteerPASOn = %s", yes(Vehicle.SPMMPASMode == 2));
    OutQuant_AppendLine("SPMM.BrakeOn = %s", yes(VehicleControl.Brake == 1));
    OutQuant_AppendLine("SPMM.ARBOn = %s", yes(rig.StabiOff == 0));
}

// Step count and time advance even when ok is false, so a suppressed row leaves a gap but does not
// shift the time of later ones. With an UpdateRate of 200, rows fall on steps 200, 400 and so on,
// 0.2 s apart.
void SPMM_OutQuant_PutVec(bool ok)
{
    SPMM.nStep++;
    SPMM.time += 0.001;
    if (ok && SPMM.nStep % frame.UpdateRate == 0) {
        OutQuant_PutVec();
        OutQuant_PutLogVec();
    }
}

int GetGradient(int n, const double *x, const double *y, double lo, double hi, double *intercept, double *slope)
{
    *intercept = *slope = 0;
    if (lo == 0 && hi == 0) {
        double mn = 1e9, mx = -1e9;
        for (int i = 0; i < n; i++) {
            mn = x[i] < mn ? x[i] : mn;
            mx = x[i] > mx ? x[i] : mx;
        }
        // For x from -40 to 40 this gives mid 0 and half 10, so the fit uses -10 to 10. With n = 0
        // the start values make lo larger than hi, and the fit ends with -1.
        const double mid = (mn + mx) / 2, half = (mx - mn) / 8;
        lo = mid - half;
        hi = mid + half;
    }
    int m = 0;
    double sx = 0, sy = 0;
    for (int i = 0; i < n; i++)
        if (x[i] >= lo && x[i] <= hi) {
            m++;
            sx += x[i];
            sy += y[i];
        }
    if (m == 0)
        return -1;
    // The sums below are taken about the means, which loses less precision than raw sums when x
    // lies far from zero.
    const double xm = sx / m, ym = sy / m;
    double sxx = 0, sxy = 0;
    for (int i = 0; i < n; i++)
        if (x[i] >= lo && x[i] <= hi) {
            sxx += (x[i] - xm) * (x[i] - xm);
            sxy += (x[i] - xm) * (y[i] - ym);
        }
    if (sxx == 0)
        return -1;
    *slope = sxy / sxx;
    *intercept = ym - *slope * xm;
    return 0;
}

} // namespace vq::spmm
