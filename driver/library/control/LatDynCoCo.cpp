// LatDynCoCo.cpp — the course-following front end of the lateral controller: assigns the vehicle
// and its predicted position to the course, adapts the preview time, detects an off-course
// situation, decides whether a deviation is tolerated, and yields the desired path curvature and
// the steering gain. Everything that advances state does so on accepted steps, reading committed
// values, so a repeated evaluation of a step gives the same result.
#include "LatDyn.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LatDynPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMotorcycle = 2;
constexpr double kSin75 = 0.96592583; // sin(75 deg)
constexpr double kPreviewAhead = 2.5; // m: the predicted point lies at least this far ahead
// m/s: above this speed the gain's lower bound of 1 falls with the square of the speed, so the
// lateral-acceleration loop keeps the bandwidth it has here instead of growing with the car's
// v-squared response until it outruns the car's yaw response (from some 90 km/h on).
constexpr double kGainFloorSpeed = 15.0;
// m/s: along the course the preview time grows from this speed to the longest preview at
// kLongPreviewSpeed, so that the slower loop above kGainFloorSpeed still has a preview several
// of its time constants long; the course's own bends come fed forward, so a long preview cuts no
// corners.
constexpr double kPreviewGrowSpeed = 12.0, kLongPreviewSpeed = 30.0;
constexpr double kLongPreview = 3.0; // s, the target preview time's upper bound
// The car's path follows its steering with a lag that grows with the speed (about 0.2 s at
// 45 km/h and 0.3 s at 60 km/h, a car's side slip building up over its yaw response): the course
// is fed forward that far ahead, s per m/s, between the yaw response time and kLeadMax.
constexpr double kLeadPerSpeed = 0.022, kLeadMax = 0.4;
// rad/s: with the course fed forward the lateral-acceleration loop only trims what the
// feed-forward misses. Its bandwidth, K v^2 / steering per curvature, is held below this: faster,
// against the car's lag it overshoots at every reversal of the curvature and, at the rate limit
// of the steering, swings up.
constexpr double kTrimBandwidth = 1.0;
// s: the preview rule's correction reaches the car's path after about this lag.
constexpr double kCorrectionLag = 0.15;
// s: the correction fed forward is smoothed so; its anticipation term, taken raw, would jerk the
// steering wheel into its acceleration limit at every few centimetres of the course's fit.
constexpr double kCorrectionSmooth = 0.02;
// m/s: from the first to the second speed the correction comes fed forward in full and the trim's
// bandwidth is held; slower, the car's lag is short and the loops of walking pace hold as they are.
constexpr double kTrimFrom = 6.0, kTrimFull = 9.0;
// The trim is held so only in a lane of pylon gates (m before its first gate and after its last),
// where the course's curvature reverses within a second: in a long bend the trim takes out the
// car's understeer, which the feed-forward does not know, at the loop's own pace.
constexpr double kGateBefore = 40.0, kGateAfter = 20.0;

// In a lane of gates the steering comes from the car's predicted path: the preview rule and the
// lateral-acceleration loop wait for the car's lag and run a quarter of a second behind the course
// at every reversal, wide by half a metre at 55 km/h. The prediction: a linear single-track car of
// the driver's mass, yaw inertia and axle distances, steered through the ratio the car shows, from
// its present offset, heading, side slip and yaw rate relative to the course; the steering over the
// horizon is linear between a few knots, chosen for the least squared offset. Steering rate and
// angle limits and the driver's delay stay where they are, after the choice.
constexpr int kPredKnots = 6;
constexpr int kPredSteps = 120;      // integration steps over the horizon
constexpr double kPredHorizon = 1.8; // s: two reversals of a lane change ahead
constexpr double kPredFrom = 0.2;    // s: the offset counts from here, the car's yaw response
// m^2 s per rad^2: the direction of travel against the course's at the horizon's end, so that the
// car does not leave the horizon heading off; and each change of the steering between two knots
// (a smooth steering, and one that does not chase the last centimetre with the wheel).
constexpr double kPredHeadingWeight = 3.0, kPredSmooth = 1.5e-4;
// Toward its grip a tyre's force grows slower than its slip angle: the stiffness falls by
// kSoften times the square of the part of the grip (a dry road's, kGrip) the course needs. Without
// it the prediction asks the car at 55 km/h for more than it can follow.
constexpr double kSoften = 0.45, kGrip = 8.5;
// s: at a step of the horizon the tyres are as loaded as the course has asked up to this much
// later (the steering runs ahead of the car's lateral acceleration). Before the first bend they are
// still in their linear range and the car answers its turn-in stiffer than in the bends: taken as
// soft there, the prediction turns in early and cuts toward the entry lane's last cones.
constexpr double kLoadLead = 0.4;
constexpr double kPi = 3.14159265358979323846;
// The steering-wheel angle the predicted path asks for now. s: the vehicle's station.
double predictiveSteering(tKVTDrv *drv, double s)
{
    const tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const tDrvIn &in = drv->In;
    constexpr int N = kPredKnots, S = kPredSteps;
    const double h = kPredHorizon / S, tk = kPredHorizon / (N - 1);
    const double delay = std::max(drv->dt, L.PC); // nothing chosen now acts before the delay
    const double v0 = std::max(1.0, std::fabs(sit.v));

    // The course's curvature over the horizon at the speed as it changes, and the lateral
    // acceleration it needs.
    double kc[S], speed[S], need[S];
    int cursor = L.iCurvHere;
    double v = v0, at = s;
    for (int n = 0; n < S; n++) {
        kc[n] = KVTDrv_SDCGetCurv(drv, &cursor, 1, at);
        speed[n] = v;
        need[n] = v * v * std::fabs(kc[n]);
        at += v * h;
        v = std::max(1.0, v + sit.ax * h);
    }
    const double lf = std::max(0.1, drv->Vehicle.LenFront), lr = std::max(0.1, drv->Vehicle.LenRear);
    const double m = std::max(100.0, drv->Vehicle.Mass), Iz = std::max(10.0, drv->Vehicle.Izz);
    const double perLoad = latdyn::kCornerPerLoad * 9.81 * m / (lf + lr), ratio = L.SteerRatio;
    // The axles' stiffness factor at each step: the most the course needs up to kLoadLead later.
    double soft[S];
    {
        const int lead = (int)std::lround(kLoadLead / h);
        double most = 0.0;
        for (int q = 0; q < std::min(S, lead); q++)
            most = std::max(most, need[q]);
        for (int n = 0; n < S; n++) {
            if (n + lead < S)
                most = std::max(most, need[n + lead]);
            const double part = std::min(0.95, most / kGrip);
            soft[n] = 1.0 - kSoften * part * part;
        }
    }

    // Responses of the offset: [0] the present state along the course without steering, [j] a unit
    // steering at knot j-1 alone (the model is linear, the responses add up).
    double offset[N + 1][S], heading[N + 1];
    for (int j = 0; j <= N; j++) {
        const bool free = j == 0;
        double y = free ? L.LatDev : 0.0;
        double psi = free ? std::remainder(in.Yaw - L.CourseAng, 2.0 * kPi) : 0.0;
        double beta = free ? latdyn::bodySlip(in) : 0.0, r = free ? in.YawRate : 0.0;
        for (int n = 0; n < S; n++) {
            const double t = (n + 1) * h - delay;
            const double delta = free ? 0.0 : std::max(0.0, 1.0 - std::fabs(t / tk - (j - 1))) / ratio;
            const double vn = speed[n], bend = free ? vn * kc[n] : 0.0;
            const double Cf = perLoad * soft[n] * lr, Cr = perLoad * soft[n] * lf;
            for (int half = 0; half < 2; half++) { // two half steps: the yaw mode is fast at low speed
                const double Ff = Cf * (delta - beta - lf * r / vn), Fr = Cr * (lr * r / vn - beta);
                const double dBeta = (Ff + Fr) / (m * vn) - r, dR = (lf * Ff - lr * Fr) / Iz;
                y += 0.5 * h * vn * (psi + beta);
                psi += 0.5 * h * (r - bend);
                beta += 0.5 * h * dBeta;
                r += 0.5 * h * dR;
            }
            offset[j][n] = y;
        }
        heading[j] = psi + beta;
    }

    // Normal equations of the least squares, the smoothing against the present angle included.
    double M[N][N + 1];
    for (int a = 0; a < N; a++) {
        for (int b = 0; b <= a; b++) {
            double sum = 0.0;
            for (int n = 0; n < S; n++)
                if ((n + 1) * h >= kPredFrom)
                    sum += offset[a + 1][n] * offset[b + 1][n];
            M[a][b] = M[b][a] = sum * h + kPredHeadingWeight * heading[a + 1] * heading[b + 1];
        }
        double rhs = 0.0;
        for (int n = 0; n < S; n++)
            if ((n + 1) * h >= kPredFrom)
                rhs += offset[a + 1][n] * offset[0][n];
        M[a][N] = -(rhs * h + kPredHeadingWeight * heading[a + 1] * heading[0]);
    }
    for (int a = 0; a < N; a++) {
        M[a][a] += a + 1 < N ? 2.0 * kPredSmooth : kPredSmooth;
        if (a > 0)
            M[a][a - 1] -= kPredSmooth;
        if (a + 1 < N)
            M[a][a + 1] -= kPredSmooth;
    }
    M[0][N] += kPredSmooth * L.AngC;
    for (int c = 0; c < N; c++) { // Gauss-Jordan with partial pivoting: M is symmetric positive definite
        int p = c;
        for (int r = c + 1; r < N; r++)
            if (std::fabs(M[r][c]) > std::fabs(M[p][c]))
                p = r;
        for (int q = 0; q <= N; q++)
            std::swap(M[c][q], M[p][q]);
        for (int r = 0; r < N; r++) {
            if (r == c)
                continue;
            const double f = M[r][c] / M[c][c];
            for (int q = c; q <= N; q++)
                M[r][q] -= f * M[c][q];
        }
    }
    const double first = M[0][N] / M[0][0], second = M[1][N] / M[1][1];
    return first + (second - first) * delay / tk;
}

// Whether the course position s lies in or near a lane of pylon gates.
bool nearGates(const tKVTDrv *drv, double s)
{
    const tKVTDrvRoad &r = drv->Road;
    for (int k = 0; k < r.nGateLane; k++)
        if (s >= r.GateLane[k][0] - kGateBefore && s <= r.GateLane[k][1] + kGateAfter)
            return true;
    return false;
}

double sign(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

// The output the filter's committed pair stands for: the previous step's output on a repeated
// evaluation, the last output on an accepted one (before it is committed).
double prevOut(const tDrvTP &f, int accepted)
{
    return accepted ? 2.0 * f.s1 - f.s2 : 2.0 * f.c1 - f.c2;
}

double learnedLateral(tKVTDrv *drv, double v)
{
    const tDrvSpline *ay = drv->Lim[DrvLim_ay];
    if (ay == nullptr)
        return 0.0;
    double value;
    KVTDrv_SpEval(ay, nullptr, &value, nullptr, nullptr, std::fabs(v));
    return value;
}

void reportOffCourse(tKVTDrv *drv, const char *which)
{
    const tDrvLatDyn &L = drv->LatDyn;
    KVTDrv_ThrowEx(
        100, "Off course detected (t=%f s=%f LatDev=%fm, CurvDDC=%f 1/m), slow down for 5s and restart again. (%s)",
        drv->tDrv, drv->Course.s, L.LatDev, L.CurvDDC, which);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_LatDynCoCo");
    KVTDrv_ErrIndSet(drv, 100);
}

// A new lap when the preview point passes the lap end (forward) or the lap start
// (backward). Runs on the committed assignments before the vehicle is assigned anew, so a
// repeated evaluation of the step starts from the new lap too.
void newLap(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    tDrvCourse &C = drv->Course;
    const tKVTDrvRoad &road = drv->Road;
    double s = L.VehC.s;
    bool started = false;
    if (drv->Sit.DrivDir > 0) {
        if (L.sPC >= road.sLapEnd) {
            if (drv->OperatingMode == 1001) {
                KVTDrv_ThrowEx(100, "New lap started (t=%fs s=%fm sPreview=%fm sLapEnd=%fm).", drv->tDrv, s, L.sPC,
                               road.sLapEnd);
                KVTDrv_ThrowEx(10, "Function: KVTDrv_LatDynCoCo");
                KVTDrv_ErrIndSet(drv, 100);
            }
            s = road.sLapStart;
            L.VehC.i = L.PreC.i = 0;
            L.sPC = road.sLapStart + L.sPOffset;
            started = true;
        }
    } else if (drv->tDrv > 0.01) {
        if (L.PreC.s > road.sLapStart && road.sLapStart >= L.sPC) {
            L.sPC = C.Start >= road.sLapEnd + 0.55 ? C.sLapEndBack : road.sLapEnd;
            started = true;
        } else if (C.Start >= L.sPC + 0.55) {
            L.sPC = C.sLapEndBack;
            started = true;
        }
        if (started) {
            L.VehC.i = L.PreC.i = C.iWrap;
            s = std::min(C.Length, L.sPC - L.sPOffset);
        }
    }
    if (!started)
        return;
    // A barrier before which no overtaking starts moves into the coordinates of the new lap.
    if (drv->OvertakeBarrier > 0.0)
        drv->OvertakeBarrier += s - L.VehC.s;
    // So does the speed preview point, which only ever moves on: left a lap ahead it would hold the
    // speed of the lap end for the rest of the run. It moves by the lap, as the car's station will
    // once it is assigned anew, not by the jump to the lap start: that jump is short of a lap by
    // the lateral preview, and the speed preview would then see every bend of the lap early.
    const double lapShift = drv->Sit.DrivDir > 0 ? road.sLapStart - road.sLapEnd : s - L.VehC.s;
    drv->LongDyn.S.sPrevPos += lapShift;
    drv->LongDyn.SC.sPrevPos += lapShift;
    L.VehC.s = s;
    L.sPMaxC = L.PreC.s = L.sPC;
    C.nLap++;
    C.tLap = drv->tDrv - C.tLapStart;
    C.tLapStart = drv->tDrv;
    drv->SDV.sPos = s + drv->SDV.sOffset;
    if (drv->Learn.MaxSpeed)
        KVTDrv_Th_Create_SDVDriveNewLap(drv);
}

// The preview gain over the course's curvature change, its minimum over the preview
// horizon and its average give the target preview time.
void previewGain(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const double t = drv->tDrv, vx = drv->Sit.vx;
    const bool mc = drv->VehicleClass == kMotorcycle;
    const double R = L.CurvRate;
    double g;
    if (mc) {
        g = 25.0 * R > 0.5 ? 1.5 : 2.0 - 25.0 * R;
    } else {
        const double w = 50.0 * R * (1.0 + 2.0 * std::fabs(vx) / 100.0);
        g = w > 1.0 ? 1.0 : 2.0 - w;
    }
    L.GainSample = g;
    KVTDrv_RBufAppendMin(&L.RBMin, &L.RBSample, t, g);
    const double horizon =
        mc ? t - std::min(10.0, 2.0 * L.tPreviewCurC) : t - std::min(10.0, std::max(2.0 * L.tPreviewC, L.tPreviewCurC));
    const double gMin = (t - L.tHistStart < 3.0 || std::fabs(vx) < 1.0)
                            ? g
                            : KVTDrv_RBufGetMin(&L.RBMin, &L.RBSample, std::max(0.0, horizon));
    const double gAvg = KVTDrv_RBufGetAve(&L.RBAve, t, gMin, 0.5);
    L.GainLevel = gAvg;
    double target;
    if (mc) {
        target = std::min(10.0, gAvg * (1.0 + 3.8e-4 * vx * vx) * L.tPreviewC);
    } else {
        const bool basicLearning = drv->Learn.ControllerDyn && !drv->Learn.NoLaDy;
        const double factor =
            basicLearning ? std::max(0.5, gAvg) : std::max(0.5, (1.0 - 0.5 * std::fabs(vx) / 100.0) * gAvg);
        target = std::min(3.0, factor * L.tPreviewC);
    }
    const double r = std::fabs(vx);
    if (r < 10.0)
        target = std::max(target, r < 0.25 ? 10.0 : 2.5 / r);
    if (L.FeedForward)
        target = std::max(target, std::min(kLongPreview, kLongPreview * (r - kPreviewGrowSpeed) /
                                                             (kLongPreviewSpeed - kPreviewGrowSpeed)));
    if (drv->Sit.DrivDir < 0)
        target += 3.0 * L.Wheelbase / std::max(0.5, r);
    L.tPreviewTarget = target;
}

// Detection of an off-course situation and its states.
void offCourse(tKVTDrv *drv, double s)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const double t = drv->tDrv;
    const double absDev = std::fabs(L.LatDev);
    auto enter = [&](int state) {
        L.OffState = state;
        L.tOffState = t;
    };
    if (!sit.PassiveLat && drv->Lat.DevMax < 1000.0 && std::fabs(sit.yOffset) < 0.1) {
        if (sit.v > 5.0) {
            // The heading error as the sine of the angle between travel and course, so that driving
            // backward along the course is no error; 75 degrees compare as their sine.
            const double heading =
                DrvTP_Eval(&L.fHeading, 1, std::fabs(std::sin(sit.phi - L.CourseAng)), drv->dt, 0.5, 0.25);
            if (heading > kSin75 || (sit.DrivDir > 0 && L.sPC < s - 1.0)) {
                if (L.OffState == DrvOff_Normal) {
                    enter(DrvOff_Detected);
                    reportOffCourse(drv, "I");
                }
            }
        } else {
            KVTDrv_TPInit(&L.fHeading, 0.0);
        }
        if (absDev > L.Loff && (L.OffState == DrvOff_Normal || L.OffState == DrvOff_SlowDown)) {
            if (L.OffState == DrvOff_Normal)
                reportOffCourse(drv, "II");
            enter(L.OffState == DrvOff_Normal ? DrvOff_Detected : DrvOff_SlowDown);
        }
    }
    if (L.OffState == DrvOff_Detected && t - L.tOffState > 0.5)
        enter(DrvOff_SlowDown);
    else if (L.OffState == DrvOff_SlowDown &&
             ((t - L.tOffState > 2.0 && absDev < L.Loff) || L.LatDev * L.LatDevC < 0.0))
        enter(DrvOff_Recover);
    if (L.OffState != DrvOff_Normal && (sit.vx < 5.0 || sit.PassiveLat))
        enter(DrvOff_Recover);
    if (L.OffState == DrvOff_Recover && absDev < L.Loff &&
        (t - L.tOffState > 5.0 || L.tPreviewCurC > L.tPreviewCurC2)) {
        KVTDrv_ThrowEx(100, "Off course maneuver finished (t=%f s=%f LatDev=%fm, CurvDDC=%f 1/m).", t, s, L.LatDev,
                       L.CurvDDC);
        L.OffState = DrvOff_Normal;
        L.tOffState = t;
    }
}

// How far the preview point must at least advance along the course.
double minimumAdvance(tKVTDrv *drv, double s)
{
    tDrvLatDyn &L = drv->LatDyn;
    const double v = drv->Sit.v, absDev = std::fabs(L.LatDev);
    const int acc = drv->Accepted;
    double X = 0.0;
    if (drv->Sit.DrivDir > 0) {
        if (L.OffState == DrvOff_Normal || L.OffState == DrvOff_SlowDown) {
            if (L.sPC < s + 1.0)
                X = L.sPMaxC - L.sPC + std::max(5.0, 2.0 * v);
        } else {
            X = std::max(absDev, L.sPMaxC - L.sPC);
        }
    }
    const double advance = std::min(1.0, v / 20.0 + 0.1) * X * std::min(1.0, 0.1 + absDev / 10.0);
    if (advance > 1.0) {
        const bool below = advance < prevOut(L.fAdvance, acc);
        L.Advance = below ? DrvTP_Eval(&L.fAdvance, acc, advance, drv->dt, 2.5, 1.25)
                          : DrvTP_Eval(&L.fAdvance, acc, advance, drv->dt, 0.5, 0.25);
    } else {
        L.Advance = DrvTP_Eval(&L.fAdvance, acc, 0.0, drv->dt, 2.5, 1.25);
    }
    return drv->Sit.DrivDir > 0 ? L.Advance : 0.0;
}

// Whether a deviation is still tolerated, and the reaction before a correction.
void toleranceAndReaction(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const double D = drv->Lat.DevMax, t = drv->tDrv, dt = drv->dt;
    const int acc = drv->Accepted;
    const int idle = drv->Lat.tReact < 0.01 ? DrvReact_NoTime : DrvReact_Idle;
    if (D <= 0.001) {
        L.ReactState = idle;
        L.TolState = DrvTol_Off;
        L.WorkTol = L.TolOffset = 0.0;
        KVTDrv_TPInit(&L.fTolOffset, 0.0);
        KVTDrv_TPInit(&L.fTolPre, 0.0);
        return;
    }
    const double absDev = std::fabs(L.LatDev), absDevP = std::fabs(L.LatDevP);
    double W = absDev > D ? std::max(0.0, 2.0 * D - absDev) : D;
    auto startCorrection = [&] {
        L.TolState = DrvTol_Correcting;
        KVTDrv_TPInit(&L.fTolOffset, W);
        L.TolSign = sign(L.LatDevP);
    };
    if (acc) {
        bool stop = false;
        if (absDevP > W && L.TolState == DrvTol_Tolerated) {
            if (L.ReactState == DrvReact_Reacting) {
                L.ReactState = idle;
                stop = true;
            } else if (L.ReactState == DrvReact_NoTime) {
                startCorrection();
            } else if (L.ReactState == DrvReact_Idle) {
                L.ReactState = DrvReact_Waiting;
                L.tReactStart = t;
                L.tReactDelay = absDev > W ? (2.0 * W - absDev) * drv->Lat.tReact : drv->Lat.tReact;
            }
        }
        if (!stop) {
            if (L.ReactState == DrvReact_Waiting && t - L.tReactStart > L.tReactDelay) {
                L.ReactState = DrvReact_Reacting;
                startCorrection();
            }
            if (L.TolState == DrvTol_Correcting && L.LatDev * L.TolSign > 0.0 && absDev < std::fabs(L.LatDevC)) {
                L.TolState = DrvTol_Corrected;
                L.tTol = t;
            }
            if (L.TolState == DrvTol_Corrected && absDev < D && t - L.tTol > 0.5) {
                L.TolState = DrvTol_Tolerated;
                L.tTol = t;
            }
            if (absDevP <= W && L.TolState == DrvTol_Tolerated && L.ReactState == DrvReact_Reacting)
                L.ReactState = idle;
        }
        if (L.TolState == DrvTol_Off) // tolerance switched on again
            L.TolState = DrvTol_Tolerated;
    }
    if (L.ReactState == DrvReact_Waiting)
        W = absDevP; // no correction builds up before the reaction
    L.WorkTol = W;
    if (L.TolState == DrvTol_Tolerated && L.KC < 1e-4) {
        L.TolOffset = L.CurvRate > 1e-4 ? DrvTP_Eval(&L.fTolOffset, acc, 0.0, dt, 1.0, 0.5)
                                        : DrvTP_Eval(&L.fTolOffset, acc, W, dt, 10.0, 5.0);
    } else {
        const double aim = L.TolState == DrvTol_Correcting ? prevOut(L.fTolOffset, acc) * (1.0 - 40.0 * dt) : 0.0;
        const double pre = DrvTP_Eval(&L.fTolPre, acc, aim, dt, 2.0, 1.0);
        L.TolOffset = DrvTP_Eval(&L.fTolOffset, acc, pre, dt, 20.0, 10.0);
    }
}

// The preview time learned during basic lateral learning.
void learnPreview(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const double dt = drv->dt, v = drv->Sit.v;
    const double k3 = L.Kappa3;
    const double k3f = DrvTP_Eval(&L.fKappa3, 1, k3, dt, 0.1, 0.05);
    const double m = 0.02 * std::max(25.0, v);
    const double dev = L.LatDev;
    bool same = false, opposite = false;
    if (std::fabs(dev) <= 2.0 && std::fabs(k3) < 0.05 && std::fabs(k3) > std::fabs(k3f)) {
        same = (k3 > 0.001 && dev > m) || (k3 < -0.001 && dev < -m);
        opposite = (k3 > 0.001 && dev < -m) || (k3 < -0.001 && dev > m);
    }
    if (L.LearnAdj == 0) {
        if (same && L.tPreview > 0.3) {
            L.tPreviewNew = 0.9 * L.tPreview;
            L.LearnAdj = 1;
            L.LearnCount--;
            drv->LearnProc.Adjusted--; // the learning counts the lap as changed
            if (drv->OperatingMode == 1001)
                KVTDrv_ThrowEx(1, "KVTDrv_LatDynCoCo: --- t=%f, tPreviewNew=%f, tPreview=%f \n", drv->tDrv,
                               L.tPreviewNew, L.tPreview);
        } else if (opposite) {
            L.tPreviewNew = std::min(5.0, L.tPreview + 0.1);
            L.LearnAdj = 1;
            L.LearnCount++;
            drv->LearnProc.Adjusted++;
            if (drv->OperatingMode == 1001)
                KVTDrv_ThrowEx(1, "KVTDrv_LatDynCoCo: +++ t=%f, tPreviewNew=%f, tPreview=%f \n", drv->tDrv,
                               L.tPreviewNew, L.tPreview);
        }
    }
    if (L.LearnAdj == 1) {
        const double step = 0.25 * dt;
        if (std::fabs(L.tPreviewNew - L.tPreview) <= step) {
            L.tPreview = L.tPreviewNew;
            L.LearnAdj = 2;
        } else {
            L.tPreview += L.tPreviewNew > L.tPreview ? step : -step;
        }
    } else if (L.LearnAdj == 2 && !same && !opposite) {
        L.LearnAdj = 0;
    }
    drv->Knowl.Lat.tPreview = L.tPreview;
}

} // namespace

namespace latdyn {

// The steering gain factor K, on accepted steps.
void steeringGain(tKVTDrv *drv, bool prescribed)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const double v = sit.v, dt = drv->dt, t = drv->tDrv;
    const bool byTorque = drv->Lat.SteerByTorque != 0;
    double Sv;
    if (v > 5.0) {
        Sv = 12.5 / (v * v);
    } else {
        const double low = 5.0 - v;
        Sv = 0.5 + low * (byTorque ? 0.25 : (sit.DrivDir < 0 && !prescribed ? 2.5 : 1.0));
    }
    double Sc = 1.0;
    if (v > 5.0 && !prescribed)
        Sc = std::min(2.5, 20.0 * L.CurvChange * v + 1.0) * (drv->Long.Rally_Active ? 5.0 : 1.0);
    const double absErr = std::fabs(L.eC);
    double Kraw, T;
    const bool toZero =
        prescribed ? sit.PassiveLat != 0 : (L.TolState == DrvTol_Tolerated || sit.PassiveLat || v <= 0.5 / 3.6);
    if (toZero) {
        Kraw = 0.0;
        T = drv->LatGainTime;
        KVTDrv_TPInit(&L.fErrMag, std::min(4.5, absErr));
        if ((L.TolState == DrvTol_Tolerated || sit.PassiveLat) && byTorque && L.TrqStartPhase == 0)
            L.TrqStartPhase = 1;
    } else {
        L.TrqStartPhase = 0;
        const double filtered = DrvTP_Eval(&L.fErrMag, 1, 0.0, dt, 2.5, 1.25);
        const double e = absErr - filtered;
        const double floorK = v > kGainFloorSpeed ? (kGainFloorSpeed / v) * (kGainFloorSpeed / v) : 1.0;
        Kraw = e <= 5.0 ? std::max(floorK, drv->LatGainBase * Sv * L.GainSpeedFactor * Sc * std::max(0.5, e / 2.0))
                        : std::max(0.25, L.KC);
        if (Kraw > L.KC) // a rising gain follows the error afresh
            DrvTP_Eval(&L.fErrMag, 1, absErr, dt, 2.5, 1.25);
        Kraw += sit.AddGain;
        if (drv->Long.DrivMaxSpeed || drv->Learn.MaxSpeed)
            T = drv->LatGainTime;
        else
            T = Kraw < L.KCopyC ? drv->LatGainTimeSlow / std::max(2.0, L.KC) : drv->LatGainTime;
        if (prescribed ? v <= 0.5 / 3.6 : v < 5.0 / 3.6)
            T = drv->LatGainTimeSlow;
    }
    const double sinceLimit = t - L.tSteerLim;
    if (((L.SteerLimState == DrvSteer_Vel || L.SteerLimState == DrvSteer_Acc) && sinceLimit >= 0.05 &&
         sinceLimit <= 0.5) ||
        L.SideSlipState != 0)
        Kraw = std::min(Kraw, std::min(5.0, L.KHold));
    if (sit.FzC[0] < 10.0 && sit.FzC[1] < 10.0)
        Kraw = 0.0;
    L.KRaw = Kraw;
    L.GainTime = T;
    double K = DrvTP_Eval(&L.fK, 1, Kraw, dt, T, 0.5 * T);
    const double Tcopy = std::min(0.1, T);
    L.KCopy = L.KCopyC + (Kraw - L.KCopyC) * dt / (Tcopy + dt);
    // Busy steering lowers the gain.
    const double out = byTorque ? L.TrqC : L.AngC;
    const double smooth = DrvTP_Eval(&L.fActOut, 1, out, dt, 0.0025, 0.00125);
    const double activity = DrvTP_Eval(&L.fActDamp, 1, 200.0 * std::fabs(out - smooth), dt, 0.5, 0.25);
    K *= std::max(0.1, 1.0 - 0.05 * activity);
    if (L.FeedForward && v > kTrimFrom && L.InGateLane) {
        const double w = std::min(1.0, (v - kTrimFrom) / (kTrimFull - kTrimFrom));
        K = std::min(K, kTrimBandwidth * L.SteerPerCurv / (v * v) / w);
    }
    if (L.Predictive) // the prediction steers from the car's state; a loop of its own would fight it
        K = 0.0;
    L.K = K;
}

} // namespace latdyn

extern "C" {

double KVTDrv_LatDynZuord(tKVTDrv *drv, tDrvLatZuord *rec, double *sIO, double *dLong, double *dLat, double *latDev,
                          double minAdvance, double px, double py)
{
    const tDrvSit &sit = drv->Sit;
    const double callerS = *sIO;
    int i = rec->i;
    double s, ds, d, sOut;
    KVTDrv_SDCGetS(drv, &i, &s, &ds, &d, 1, px, py, rec->s, rec->xc, rec->yc);
    double xc, yc, nx, ny;
    KVTDrv_SDCGetPos(drv, &i, &xc, &yc, &nx, &ny, s, 1);
    KVTDrv_SDCGetS(drv, &i, &sOut, &ds, &d, 1, px, py, s, xc, yc);

    double tolerance = std::max(0.25, sit.vx * drv->dt);
    double sPrev = s, dsPrev = ds;
    int iterations = 0, flips = 0;
    while (s > drv->Road.roadstart && std::fabs(ds) > tolerance && drv->ErrInd == 0) {
        if (++iterations >= 99) {
            KVTDrv_ThrowEx(311, "No course correlation possible (s=%fm P=(%f; %f)).", s, px, py);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_LatDynZuord");
            KVTDrv_ErrIndSet(drv, 311);
            break;
        }
        double next = s + ds;
        bool last = false;
        if (iterations > 1 && (ds < 0.0) != (dsPrev < 0.0)) {
            if (++flips >= 49) {
                next = s + std::max(ds, dsPrev);
                last = true;
            } else {
                next = 0.5 * (s + sPrev);
            }
        }
        sPrev = s;
        dsPrev = ds;
        s = next;
        KVTDrv_SDCGetPos(drv, &i, &xc, &yc, &nx, &ny, s, 1);
        KVTDrv_SDCGetS(drv, &i, &sOut, &ds, &d, 1, px, py, s, xc, yc);
        tolerance += 0.001 * std::fabs(d);
        if (last)
            break;
    }

    if (!drv->Lat.TolDriveContraCourse && minAdvance > 0.1 && s < callerS + minAdvance) {
        s = callerS + minAdvance;
        KVTDrv_SDCGetPos(drv, &i, &xc, &yc, &nx, &ny, s, 1);
        const double side = (px - xc) * nx + (py - yc) * ny;
        d = std::copysign(std::sqrt((px - xc) * (px - xc) + (py - yc) * (py - yc)), side);
    } else {
        *sIO = s;
    }
    *dLong = (xc - sit.x) * sit.cosphi + (yc - sit.y) * sit.sinphi;
    *dLat = (yc - sit.y) * sit.cosphi - (xc - sit.x) * sit.sinphi;
    rec->i = i;
    rec->s = s;
    rec->xc = xc;
    rec->yc = yc;
    rec->cosRel = sit.cosphi * nx + sit.sinphi * ny;
    rec->sinRel = ny * sit.cosphi - sit.sinphi * nx;
    if (latDev != nullptr)
        *latDev = d;
    return d;
}

double KVTDrv_LatDynCoCo(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const int acc = drv->Accepted;
    const double t = drv->tDrv, dt = drv->dt, rdt = drv->rdt, v = sit.v, vx = sit.vx;
    const bool mc = drv->VehicleClass == kMotorcycle;

    // The vehicle on the course, from the committed assignment; a new lap first.
    if (acc) {
        L.VehC = L.Veh;
        L.LatDevC = L.LatDev;
        L.PreC = L.Pre;
        L.sPOffset = L.sP - L.Veh.s;
        L.sPC = L.sP;
        L.sPMaxC = L.sPMax;
        L.LatDevPC = L.LatDevP;
        L.tPreviewCurC2 = L.tPreviewCurC;
        L.tPreviewCurC = L.tPreviewCur;
        L.tPreviewC = L.tPreview;
        L.KC = L.K;
        L.KCopyC = L.KCopy;
        if (drv->LapDriving && drv->LongStartState == 0)
            newLap(drv);
        if (DrvTh_GetStatus(drv, DrvTh_SDVDriveNewLap) == DrvTh_Finished)
            KVTDrv_Th_Detach_SDVDriveNewLap(drv);
    }
    L.Veh = L.VehC;
    L.sP = L.sPC;
    double s = L.VehC.s, dLong, dLat;
    L.LatDev = KVTDrv_LatDynZuord(drv, &L.Veh, &s, &dLong, &dLat, nullptr, 0.0, sit.x, sit.y);
    L.CourseAng = KVTDrv_SDCGetAng(drv, L.Veh.i, 1, s);
    drv->Course.s = s;

    // Curvature ahead and how fast it changes.
    const double d = std::max(5.0, v * std::max(2.0 * L.tPreviewC, L.tPreviewCurC));
    const double k1 = KVTDrv_SDCGetCurv(drv, &L.iCurv[0], 1, s + d - 5.0);
    const double k2 = KVTDrv_SDCGetCurv(drv, &L.iCurv[1], 1, s + d - 1.0);
    const double k3 = KVTDrv_SDCGetCurv(drv, &L.iCurv[2], 1, s + d);
    double C = std::max(std::fabs(k3 - k1) / 5.0, std::fabs(k3 - k2));
    if (vx > 0.1)
        C += std::fabs((sit.yOffset - sit.yOffsetPrev) * rdt / vx);
    L.Kappa3 = k3;
    L.CurvChange = C;
    L.CurvRate = C * v;

    // Target preview time, at most every 0.01 s.
    if (acc && t - L.tGainUpd >= 0.01 - 1e-9) {
        L.tGainUpd = t;
        previewGain(drv);
    }

    // Off course.
    L.Loff = std::max({L.OffCourseBase, 0.04 * v, 0.2 * sit.a}) - 0.1 + L.DevTol;
    if (acc)
        offCourse(drv, s);

    // Current preview time.
    if (L.OffState == DrvOff_SlowDown) {
        const double target = std::min({3.0, L.tPreviewCurC + 0.5 * dt, std::max(2.0, 4.0 * L.tPreviewC)});
        L.tPreviewCur = DrvTP_Eval(&L.fPreviewCur, acc, target, dt, 0.001, 0.0005);
    } else if (L.OffState == DrvOff_Recover) {
        const double target = std::min(3.0, std::max(1.0, std::fabs(L.LatDev) / L.Loff) *
                                                std::max(L.tPreviewC, L.tPreviewCurC - 0.5 * dt));
        L.tPreviewCur = DrvTP_Eval(&L.fPreviewCur, acc, target, dt, 0.001, 0.0005);
    } else if (L.tPreviewTarget <= L.tPreviewCurC) {
        L.tPreviewCur = DrvTP_Eval(&L.fPreviewCur, acc, L.tPreviewTarget, dt, 0.05, 0.025);
    } else {
        L.tPreviewCur = DrvTP_Eval(&L.fPreviewCur, acc, L.tPreviewTarget, dt, 1.0, 0.5);
    }

    // Where the vehicle will be after the preview time.
    KVTDrv_PosProgno(drv, &L.xP, &L.yP, L.tPreviewCur);
    // The point stays a standing car's 2.5 m ahead at least: braking to a stop the prognosis comes
    // back to the car, and the curvature to a point that near swings with every centimetre of
    // deviation.
    const double ahead = (L.xP - sit.x) * sit.cosphi + (L.yP - sit.y) * sit.sinphi;
    if (ahead < kPreviewAhead) {
        L.xP += (kPreviewAhead - ahead) * sit.cosphi;
        L.yP += (kPreviewAhead - ahead) * sit.sinphi;
    }
    L.dxProg = (L.xP - sit.x) * sit.cosphi + (L.yP - sit.y) * sit.sinphi;
    L.dyProg = (L.yP - sit.y) * sit.cosphi - (L.xP - sit.x) * sit.sinphi;

    // The preview point on the course.
    const double advance = minimumAdvance(drv, s);
    L.Pre = L.PreC;
    double sP = L.sP;
    L.LatDevP = KVTDrv_LatDynZuord(drv, &L.Pre, &sP, &L.dxP, &L.dyP, nullptr, advance, L.xP, L.yP);
    L.sP = sP;
    L.sPMax = std::max(L.sPMaxC, sP);

    // Preview deviation, its rate and level.
    L.LatDevPAbs = std::fabs(L.LatDevP);
    L.LatDevPRate = DrvTP_Eval(&L.fLatDevPRate, acc, (L.LatDevP - L.LatDevPC) * rdt, dt, 0.05, 0.025);
    L.LatDevPLevel = DrvTP_Eval(&L.fLatDevPLevel, acc, L.LatDevPAbs, dt, 0.5, 0.25);

    if (acc)
        L.InGateLane = nearGates(drv, s);

    // Tolerance, reaction and gain.
    if (!mc) {
        toleranceAndReaction(drv);
        if (acc)
            latdyn::steeringGain(drv, false);
    }

    // The target point, shifted by the tolerance along the course normal.
    if (L.TolState != DrvTol_Correcting && L.TolState != DrvTol_Corrected)
        L.TolSign = sign(L.LatDevP);
    double dx = L.dxP, dy = L.dyP;
    if (L.TolState != DrvTol_Off) {
        dx += L.TolOffset * L.TolSign * L.Pre.cosRel;
        dy += L.TolOffset * L.TolSign * L.Pre.sinRel;
    }

    // Curvature to reach the target point, within what the vehicle can do.
    bool heldToKnown = false;
    if (drv->Lat.TolDriveContraCourse || std::fabs(vx) <= 1.0 || drv->Lite) {
        L.KappaMax = 0.25;
    } else {
        // Never more than the lateral acceleration the driver knows the car to have at this speed,
        // its anticipation included: asking more of a car at its limit (the course's need, twice
        // what the car already does, or the lead on a curvature that reverses) turns a wide line
        // into a spin. A driver learning or driving the limits goes beyond them.
        const double known = std::fabs(learnedLateral(drv, v));
        const double ay = std::max({v * v * std::fabs(k3), known, std::fabs(sit.ay_act)});
        L.KappaMax = std::min(0.25, 2.0 * ay / (vx * vx));
        const bool explores =
            drv->Learn.MaxSpeed || drv->Learn.VehicleLimits || drv->Learn.ControllerDyn || drv->Long.DrivMaxSpeed;
        if (known > 0.0 && !explores) {
            L.KappaMax = std::min(L.KappaMax, known / (vx * vx));
            heldToKnown = L.KappaMax < 0.25; // where the known limit binds, not the tightest turn
        }
    }
    double kappa;
    if (dx <= 0.0) {
        kappa = L.KappaMax * sign(dy);
    } else if (std::fabs(dy) <= 1e-20) {
        kappa = 0.0; // straight ahead: no radius, no curvature
    } else {
        const double R = std::fabs((dx * dx / dy + dy) / 2.0);
        kappa = (R < 2.0 ? 0.5 : 1.0 / R) * sign(dy);
    }
    // Along the course the preview rule corrects the deviation only: the course's own bend between
    // the vehicle's station and the preview point (the arc the rule would fly were the car on the
    // course) is taken out of its curvature, and the course's curvature at the station joins the
    // demand, so that a bend is followed as it comes, not as the preview's average of it (which
    // cut every bend and lagged every change of curvature). The steering step feeds the course's
    // curvature forward, as far ahead as the car's path lags its steering and with the steering the
    // car has shown to need for it. Not while the controller's dynamics are learned: what is
    // learned is the preview rule's own response.
    // What the car is learned to need, before it is used (so that a repeated step uses what the
    // accepted one did). Of the change it makes to the steering fed forward, only what the feedback
    // has not already found (the steering beyond what was fed forward) goes in: taken in whole, what
    // the feedback found would be steered twice.
    if (acc) {
        const double before = latdyn::steerPerCurvature(drv, v);
        latdyn::learnCar(drv);
        const double change = (latdyn::steerPerCurvature(drv, v) - before) * L.FFCurvC;
        const double found = std::clamp(L.AngC - L.SteerFFC, std::min(0.0, change), std::max(0.0, change));
        L.SteerFFC += found;
    }
    L.FeedForward = sit.DrivDir > 0 && !drv->Lite && !drv->Lat.TolDriveContraCourse && !mc && dx > 0.0 &&
                    !(drv->Learn.ControllerDyn && !drv->Learn.NoLaDy);
    if (L.FeedForward) {
        const double ca = L.CourseAng, ex = L.Pre.xc - L.Veh.xc, ey = L.Pre.yc - L.Veh.yc;
        const double along = ex * std::cos(ca) + ey * std::sin(ca), across = ey * std::cos(ca) - ex * std::sin(ca);
        if (along > 0.0)
            kappa -= 2.0 * across / (along * along + across * across);
        L.KappaHere = KVTDrv_SDCGetCurv(drv, &L.iCurvHere, 1, s);
        L.Lead = latdyn::responseLag(drv, v);
        if (L.InGateLane)
            L.Lead = std::max(L.Lead, std::min(kLeadMax, kLeadPerSpeed * std::fabs(v)));
        L.KappaAhead = KVTDrv_SDCGetCurv(drv, &L.iCurvAhead, 1, s + std::fabs(v) * L.Lead);
        L.SteerPerCurv = latdyn::steerPerCurvature(drv, v);
    } else {
        L.KappaHere = L.KappaAhead = 0.0;
    }
    L.Predictive = L.FeedForward && L.InGateLane && std::fabs(v) > kTrimFrom;
    if (L.Predictive)
        L.SteerPred = predictiveSteering(drv, s);
    kappa = std::clamp(kappa, -L.KappaMax, L.KappaMax);
    const double kappaPrev = prevOut(L.fKappa, acc);
    L.KappaF = DrvTP_Eval(&L.fKappa, acc, kappa, dt, 0.05, 0.025);

    // The anticipation term.
    double der = (L.KappaF - kappaPrev) * rdt;
    if (L.LatDevPLevel < 1.0)
        der *= 2.0 - L.LatDevPLevel;
    double term = DrvTP_Eval(&L.fKappaDer, acc, der, dt, 0.05, 0.025) * 2.5 * sit.AnticipationGain;
    if (mc)
        term *= std::max(1.0, 7.6e-4 * vx * vx);
    L.CurvDDCDer = term;
    L.CurvDDC = L.KappaF + term + L.KappaHere;
    // Along the course the correction is fed forward with the course's curvature, so that it does not
    // wait for the lateral-acceleration loop; that loop's demand takes it as the car's path will
    // have it.
    if (L.FeedForward && L.InGateLane) {
        const double w = std::clamp((std::fabs(v) - kTrimFrom) / (kTrimFull - kTrimFrom), 0.0, 1.0);
        L.KappaCorr =
            DrvTP_Eval(&L.fKappaCorr, acc, w * (L.KappaF + term), dt, kCorrectionSmooth, 0.5 * kCorrectionSmooth);
        L.KappaCorrLag = DrvTP_Eval(&L.fKappaCorrLag, acc, L.KappaCorr, dt, kCorrectionLag, 0.5 * kCorrectionLag);
        L.CurvDDC += L.KappaCorrLag - L.KappaCorr;
    } else {
        L.KappaCorr = 0.0;
        L.KappaCorrLag = DrvTP_Eval(&L.fKappaCorrLag, acc, 0.0, dt, kCorrectionLag, 0.5 * kCorrectionLag);
        DrvTP_Eval(&L.fKappaCorr, acc, 0.0, dt, kCorrectionSmooth, 0.5 * kCorrectionSmooth);
    }
    if (heldToKnown)
        L.CurvDDC = std::clamp(L.CurvDDC, -L.KappaMax, L.KappaMax);

    // Preview time learned during basic lateral learning.
    if (acc && drv->Learn.ControllerDyn && !drv->Learn.NoLaDy && drv->LearnPhase == 600 && L.OffState == DrvOff_Normal)
        learnPreview(drv);

    return L.tPreview;
}

} // extern "C"
