// CarStaticCond.cpp — the car's static equilibrium before the first step: body and mounted bodies
// at rest on their suspensions, first without and then with the loads, wheels rolling without slip
// at the start speed, and the car placed at its start position on the road. Each stage is a small
// nonlinear system whose residuals are the accelerations (or slip velocities) the car model
// computes with time step 0; the Newton solver m_refal finds its root.
#include "StartCond.h"

#include "../car/CarPriv.h"
#include "Car_Susp.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "ParamGet.h"
#include "Log.h"
#include "RoadEval.h"
#include "MathUtils.h"
#include "SimCore.h"
#include "Susp.h"
#include "TireShell.h"
#include "VhclModel.h"

#include <cstring>
#include <string>

using namespace vq::carmodel;

namespace {

constexpr int kMaxUnknowns = 30;
constexpr double kTolerance = 1e-6;
constexpr double kStart = 1e-5;  // every unknown starts here, not at 0
constexpr double kLoadStep = 50; // N of load weight per loaded solve

// The solver's state: one calculation at a time, reset at every start.
double refal_x[kMaxUnknowns];
double refal_x0[kMaxUnknowns];
int refal_n;
double refal_work[kMaxUnknowns * (2 * kMaxUnknowns + 5)];
int refal_perm[kMaxUnknowns];
int nIteration;
double kinCfgL0[8];    // spring lengths at a kinematic stage's first residual call
bool componentFailed;  // a component failed during a residual call: the stage stops
int errorsAtEntry;     // errors this thread had logged when the calculation began
unsigned stateAtEntry; // the core's state when the calculation began

// The loads taken out of the model while the unloaded equilibrium is sought.
struct LoadGroup {
    tBdy *sum;
    tBdy *slot[4];
    tBdy savedSum;
    tBdy savedSlot[4];
    bool restored;
};
LoadGroup loadGroups[4];

bool trace()
{
    return AppStartInfo.CarTrace != 0 || SimCore.LogVerbose > 3;
}

const char *phaseName()
{
    return Vhcl_SimPhase_Str((int)Car.SimPhase);
}

// The core's state, which the loop switches while this calculation runs on the start thread.
unsigned coreState()
{
    return __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
}

const char *stateName()
{
    return SimCore_State_Str(coreState());
}

tEMB *mounted(int k)
{
    tEMB *e = car.pEMB[k];
    return e != nullptr && e->InUse ? e : nullptr;
}

// One evaluation of the whole car at the current state; a failing component stops the stage.
void evaluate()
{
    if (Car_Calc(0) < 0)
        componentFailed = true;
}

double xCog()
{
    return car.ConBody1.pos[0];
}

// Mounted bodies and the flexible body after the three body unknowns and the wheels: their base
// values, applied values and residuals share this order.
int extraBase(int i)
{
    if (VehicleModelId == 1) {
        refal_x0[i++] = car.Flex.rx;
        refal_x0[i++] = car.Flex.ry;
    }
    for (int k = 0; k < 3; k++)
        if (tEMB *e = mounted(k)) {
            for (double v : {e->t[0], e->t[1], e->t[2], e->rx, e->ry})
                refal_x0[i++] = v;
        }
    return i;
}

int extraApply(const double *x, int i)
{
    if (VehicleModelId == 1) {
        car.Flex.rx = refal_x0[i] + x[i];
        car.Flex.ry = refal_x0[i + 1] + x[i + 1];
        i += 2;
    }
    for (int k = 0; k < 3; k++)
        if (tEMB *e = mounted(k)) {
            double *dst[5] = {&e->t[0], &e->t[1], &e->t[2], &e->rx, &e->ry};
            for (double *d : dst) {
                *d = refal_x0[i] + x[i];
                i++;
            }
        }
    return i;
}

int extraResiduals(double *f, int i)
{
    if (VehicleModelId == 1) {
        f[i++] = car.Flex.rax;
        f[i++] = car.Flex.ray;
    }
    for (int k = 0; k < 3; k++)
        if (tEMB *e = mounted(k)) {
            for (double v : {e->a[0], e->a[1], e->a[2], e->rax, e->ray})
                f[i++] = v;
        }
    return i;
}

void LogComment_GenCoord()
{
    const tBdyFrame &F = car.Fr1;
    Log("Vehicle tz,rx,ry:  %+8g %+8g %+8g -> %+8g %+8g %+8g\n", F.t_0[2], F.r_zyx[0], F.r_zyx[1], F.a_0[2],
        F.ra_zyx[0], F.ra_zyx[1]);
    if (VehicleModelId == 1)
        Log("Vehicle A/B.r:     %+8g %+8g -> %+8g %+8g\n", car.Flex.rx, car.Flex.ry, car.Flex.rax, car.Flex.ray);
    for (int k = 0; k < 3; k++)
        if (const tEMB *e = mounted(k))
            Log("Vehicle %s tx,ty,tz,rx,ry:     %+8g %+8g %+8g %+8g %+8g -> %+8g %+8g %+8g %+8g %+8g\n", EMB_Str(k),
                e->t[0], e->t[1], e->t[2], e->rx, e->ry, e->a[0], e->a[1], e->a[2], e->rax, e->ray);
    char line[512];
    int len = snprintf(line, sizeof line, "C q0:          ");
    for (int i = 0; i < wheelCount() && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+8g ", car.pSuspMod[i]->q0);
    if (len < (int)sizeof line)
        len += snprintf(line + len, sizeof line - len, "-> ");
    for (int i = 0; i < wheelCount() && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+8g ", car.pSuspMod[i]->q0pp);
    Log("%s\n", line);
}

void LogComment_Wheel()
{
    char a[256], b[256], c[256];
    int la = snprintf(a, sizeof a, "TireRim rotv: ");
    int lb = snprintf(b, sizeof b, "        rotv: ");
    int lc = snprintf(c, sizeof c, "Tire slip:    ");
    for (int i = 0; i < wheelCount(); i++) {
        const tTireIF &IF = car.pTire[i]->IF;
        la += snprintf(a + la, sizeof a - la, "%+12.4f  ", IF.Rim_rotv);
        lb += snprintf(b + lb, sizeof b - lb, "%+12.4f  ", IF.Rim_rotv * RadToDeg);
        lc += snprintf(c + lc, sizeof c - lc, "%+12.6f  ", IF.Slp);
    }
    Log("%srad/s\n%sdeg/s\n%s\n", a, b, c);
}

void gls_HandleLogging(int n, const double *x, const double *f, const char *name)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char xs[512], fs[512];
    int lx = snprintf(xs, sizeof xs, "x:"), lf = snprintf(fs, sizeof fs, "f:");
    for (int i = 0; i < n && lx < (int)sizeof xs && lf < (int)sizeof fs; i++) {
        lx += snprintf(xs + lx, sizeof xs - lx, " %8g", x[i]);
        lf += snprintf(fs + lf, sizeof fs - lf, " %8g", f[i]);
    }
    Log("%3d: %s   %s   %s\n", nIteration, xs, fs, phaseName());
    if (SimCore.LogVerbose > 5) {
        Car_Print(name);
        if (Vhcl_Log_AnB != nullptr)
            Vhcl_Log_AnB(name != nullptr ? name : "");
    }
}

void printCar(const char *title)
{
    Car_Print(title);
    if (Vhcl_Log_AnB != nullptr)
        Vhcl_Log_AnB("");
    Log("\n");
}

// A component failed, or logged an error and went on: the start cannot go on from what follows.
bool failedSinceEntry()
{
    return componentFailed || LogThreadErrorCount() != errorsAtEntry;
}

// Residuals of a stage that stopped: all zero, so the solver ends at once.
bool stopped(double *f)
{
    if (!failedSinceEntry())
        return false;
    for (int i = 0; i < refal_n; i++)
        f[i] = 0;
    return true;
}

int glsModel(const double *x, double *f, void *)
{
    nIteration++;
    if (stopped(f))
        return 0;
    tBdyFrame &F = car.Fr1;
    const double lever = xCog() * std::sin(std::fabs(refal_x0[2]));
    F.t_0[2] = refal_x0[0] + x[0] + lever * (refal_x0[2] + x[2]);
    F.r_zyx[0] = refal_x0[1] + x[1];
    F.r_zyx[1] = refal_x0[2] + x[2];
    int i = 3;
    for (int w = 0; w < wheelCount(); w++, i++) {
        tSuspMod *m = car.pSuspMod[w];
        wheelUnknown(*m) = refal_x0[i] + x[i];
    }
    extraApply(x, i);
    clearAccelerations();
    evaluate();
    f[0] = F.a_0[2] - lever * F.ra_zyx[1];
    f[1] = F.ra_zyx[0];
    f[2] = F.ra_zyx[1];
    i = 3;
    for (int w = 0; w < wheelCount(); w++)
        f[i++] = car.pSuspMod[w]->q0pp;
    extraResiduals(f, i);
    gls_HandleLogging(refal_n, x, f, "glsModel");
    return 0;
}

void baseModel()
{
    const tBdyFrame &F = car.Fr1;
    refal_x0[0] = F.t_0[2] - xCog() * std::sin(std::fabs(F.r_zyx[1])) * F.r_zyx[1];
    refal_x0[1] = F.r_zyx[0];
    refal_x0[2] = F.r_zyx[1];
    int i = 3;
    for (int w = 0; w < wheelCount(); w++, i++) {
        tSuspMod *m = car.pSuspMod[w];
        refal_x0[i] = wheelUnknown(*m);
    }
    refal_n = extraBase(i);
}

// Sign of a wheel's spring change per unit pitch (front +) and roll (left +).
void kinSigns(int wheel, double &pitch, double &roll)
{
    roll = wheel % 2 == 0 ? 1 : -1;
    const bool front = wheel <= 1 || wheel >= 6;
    pitch = front ? 1 : -1;
}

// The springs a kinematic configuration moves: FL .. RR, with three or four axles RL2 and RR2,
// with four axles FL2 and FR2.
bool kinSpring(int wheel)
{
    if (wheel < 4)
        return true;
    if (wheel < 6)
        return Vehicle_nAxle >= 1;
    return Vehicle_nAxle >= 2;
}

int glsKinCfg(const double *x, double *f, void *)
{
    nIteration++;
    if (nIteration == 1)
        for (int w = 0; w < wheelCount(); w++)
            kinCfgL0[w] = car.pSuspMod[w]->Spring.Pos;
    if (stopped(f))
        return 0;
    for (int w = 0; w < wheelCount(); w++) {
        if (!kinSpring(w))
            continue;
        double pitch, roll;
        kinSigns(w, pitch, roll);
        car.pSuspMod[w]->Spring.Pos = kinCfgL0[w] + x[0] + roll * x[2] + pitch * x[1];
    }
    extraApply(x, 3);
    clearAccelerations();
    evaluate();
    const tBdyFrame &F = car.Fr1;
    f[0] = -(F.a_0[2] - xCog() * F.ra_zyx[1]);
    f[1] = F.ra_zyx[0];
    f[2] = -F.ra_zyx[1];
    extraResiduals(f, 3);
    gls_HandleLogging(refal_n, x, f, "glsKinCfg");
    return 0;
}

void baseKinCfg()
{
    refal_x0[0] = refal_x0[1] = refal_x0[2] = 0;
    refal_n = extraBase(3);
}

void setRimSpeed(int wheel, double rotv)
{
    car.pTire[wheel]->IF.Rim_rotv = rotv;
    if (hasTwin(wheel))
        car.pTwinTire[wheel]->IF.Rim_rotv = rotv;
}

int glsTireSlip(const double *x, double *f, void *)
{
    nIteration++;
    if (stopped(f))
        return 0;
    for (int w = 0; w < wheelCount(); w++)
        setRimSpeed(w, refal_x0[w] + x[w]);
    clearAccelerations();
    stepTires(Tire_Calc, 0);
    for (int w = 0; w < wheelCount(); w++) {
        const tTireIF &IF = car.pTire[w]->IF;
        f[w] = IF.vBelt - IF.P_v0_W[0];
    }
    gls_HandleLogging(refal_n, x, f, "glsTireSlip");
    return 0;
}

void baseTireSlip()
{
    for (int w = 0; w < wheelCount(); w++)
        refal_x0[w] = Vehicle.Cfg.Wheel_rotv0[w];
    refal_n = wheelCount();
}

// One solve from the base values just taken; the solver's result (> 0 failed).
int solve(tMRefalFunc fn)
{
    nIteration = 0;
    for (int i = 0; i < refal_n; i++)
        refal_x[i] = kStart;
    const int rc = m_refal(refal_n, fn, refal_x, refal_work, refal_perm, nullptr, kTolerance);
    clearAccelerations();
    return rc;
}

// The stage's failure message with the solver's figures.
void stageFailed(const char *what, int rc)
{
    // The car rests on its suspensions: their springs and kinematics shape what it finds, and the
    // files that hold them are named.
    std::string files;
    for (const tSuspAxle *axle : car.pAxle)
        if (const char *name = axle != nullptr ? iGetFilename(axle->KnCFile) : ""; *name != '\0')
            files += std::string(", '") + name + "'";
    LogErrF(EC_Init,
            "%s (nIter=%d, refal=%d, SCState=%u): see the suspensions' springs ('Susp*.Spring', 'Susp*.Spring.l0') "
            "and kinematics ('*.pos' of their files), vehicle data set '%s'%s\n",
            what, nIteration, rc, coreState(), iGetFilename(SimCore.VehicleInf), files.c_str());
}

// A stage's solve from the base values just taken, the car evaluated at its result and, with the
// trace switch, the stage's trace; -1 after the stage's failure message.
int solveStage(tMRefalFunc fn, const char *failure, bool wheels = false)
{
    const int rc = solve(fn);
    if (rc > 0) {
        stageFailed(failure, rc);
        return -1;
    }
    evaluate();
    if (AppStartInfo.CarTrace) {
        Log("nIteration: %d %d %s\n", nIteration, (int)coreState(), phaseName());
        if (wheels)
            LogComment_Wheel();
        else
            LogComment_GenCoord();
    }
    return 0;
}

// After a stage: -1 after a component's failure or a logged error, -2 when the core's state changed, else 0.
int check()
{
    if (failedSinceEntry())
        return -1;
    if (coreState() != stateAtEntry)
        return -2;
    return 0;
}

void takeLoadsOut()
{
    tBdy *sums[4] = {&car.A.Load, &car.B.Load, &car.Cab.Load, &car.Plf.Load};
    tBdy *slots[4] = {car.A.LoadSlot, car.B.LoadSlot, car.Cab.LoadSlot, car.Plf.LoadSlot};
    for (int g = 0; g < 4; g++) {
        LoadGroup &G = loadGroups[g];
        G.sum = sums[g];
        G.savedSum = *G.sum;
        G.sum->mass = G.sum->weight = 0;
        for (int k = 0; k < 4; k++) {
            G.slot[k] = &slots[g][k];
            G.savedSlot[k] = *G.slot[k];
            G.slot[k]->mass = G.slot[k]->weight = 0;
        }
        G.restored = false;
    }
    car_calc_Body1Bodies();
}

void restoreGroup(LoadGroup &G)
{
    *G.sum = G.savedSum;
    for (int k = 0; k < 4; k++)
        *G.slot[k] = G.savedSlot[k];
    G.restored = true;
}

void restoreLoads()
{
    for (LoadGroup &G : loadGroups)
        if (G.sum != nullptr && !G.restored)
            restoreGroup(G);
    car_calc_Body1Bodies();
}

// One step of every load sum's weight toward its saved value; true when all are complete. The
// body records derive their weights from their masses, so the mass is stepped with the weight.
bool stepLoads()
{
    bool complete = true;
    for (LoadGroup &G : loadGroups) {
        if (G.restored)
            continue;
        const double target = G.savedSum.weight;
        double &W = G.sum->weight;
        if (target >= 0 && W + kLoadStep < target) {
            W += kLoadStep;
        } else if (target < 0 && W - kLoadStep > target) {
            W -= kLoadStep;
        } else {
            restoreGroup(G);
            continue;
        }
        G.sum->mass = -W / Gravity;
        complete = false;
    }
    car_calc_Body1Bodies();
    return complete;
}

void applyStartConditions()
{
    const tCarStartCond &sc = car.StartCond;
    tBdyFrame &F = car.Fr1;
    copy3(F.t_0, sc.Fr1_t_0);
    copy3(F.r_zyx, sc.Fr1_r_zyx);
    if (VehicleModelId == 1) {
        car.Flex.rx = sc.Fr1B_r[0];
        car.Flex.ry = sc.Fr1B_r[1];
    }
    for (int k = 0; k < 3; k++)
        if (tEMB *e = mounted(k)) {
            copy3(e->t, sc.EMB[k].t);
            e->rx = sc.EMB[k].r[0];
            e->ry = sc.EMB[k].r[1];
        }
    // A kept car still moves as the previous run left it: the start is at rest, wheel angles 0.
    for (double *v : {F.v_0, F.a_0, F.rv_zyx, F.ra_zyx})
        v[0] = v[1] = v[2] = 0;
    car.Flex.rvx = car.Flex.rvy = 0;
    for (tEMB *e : car.pEMB)
        if (e != nullptr) {
            e->v[0] = e->v[1] = e->v[2] = 0;
            e->rvx = e->rvy = 0;
        }
    for (int w = 0; w < wheelCount(); w++) {
        tSuspMod *m = car.pSuspMod[w];
        const tCarStartCondWhl &s = sc.Whl[w];
        m->q0 = s.q[0];
        m->q1 = s.q[1];
        m->q2 = s.q[2];
        m->q0p = m->q1p = m->q2p = 0;
        m->Spring.Pos = s.Spring_l0;
        for (tTire *t : {car.pTire[w], hasTwin(w) ? car.pTwinTire[w] : nullptr})
            if (t != nullptr) {
                t->IF.Rim_rot = 0;
                memset(t->IF.CP_0, 0, sizeof t->IF.CP_0);
            }
        Car.Whl[w].rot = 0;
        if (hasTwin(w))
            Car.TwinWhl[w - 2].rot = 0;
    }
}

// Stage: the unloaded equilibrium in the design position (without, then with mounted bodies).
int designEquilibrium()
{
    if (AppStartInfo.CarTrace) // the stage's head, before the solve without mounted bodies too
        Log("*** Vehicle SimPhasePrepModel: glsModel %s, %s\n", stateName(), phaseName());
    bool anyMounted = false;
    for (int k = 0; k < 3; k++)
        anyMounted = anyMounted || mounted(k) != nullptr;
    if (anyMounted) {
        // Bodies out of use keep the forces of their last evaluation, and the equations still
        // apply them: a mount's preload would bend the car into a pose far from its equilibrium.
        // The stage without the bodies therefore runs without their forces.
        int inUse[3];
        tEMBFrcEl genEl[3][EMB_nGenEl];
        tEMBFrc mountFrc[3][EMB_nMounts][3];
        for (int k = 0; k < 3; k++) {
            tEMB &e = *car.pEMB[k];
            inUse[k] = e.InUse;
            e.InUse = 0;
            memcpy(genEl[k], e.GenEl, sizeof e.GenEl);
            memcpy(mountFrc[k], e.MountFrc, sizeof e.MountFrc);
            for (tEMBFrcEl &el : e.GenEl)
                el.F = el.Reaction = 0;
            for (auto &slots : e.MountFrc)
                for (tEMBFrc &f : slots)
                    f.Frc[0] = f.Frc[1] = f.Frc[2] = 0;
        }
        baseModel();
        const int rc = solveStage(glsModel, "Calculating vehicle equilibrium state without elastically mounted bodies");
        for (int k = 0; k < 3; k++) {
            tEMB &e = *car.pEMB[k];
            e.InUse = inUse[k];
            memcpy(e.GenEl, genEl[k], sizeof e.GenEl);
            memcpy(e.MountFrc, mountFrc[k], sizeof e.MountFrc);
        }
        if (rc != 0)
            return -1;
    }
    baseModel();
    if (solveStage(glsModel, "Calculating vehicle equilibrium state") != 0)
        return -1;
    if (trace())
        printCar("After PrepModel");
    if (SimCore.LogVerbose > 3)
        for (int w = 0; w < wheelCount(); w++)
            if (car.pSuspMod[w]->Spring.l0Auto)
                Log("Vehicle-%s-Springl0: %8.4f\n", SuspMod_SuspPre(w), car.pSuspMod[w]->Spring.Pos);
    for (int w = 0; w < wheelCount(); w++)
        car.pSuspMod[w]->Spring.l0Auto = 0;
    return check();
}

int kinematicConfiguration()
{
    if (AppStartInfo.CarTrace)
        Log("*** Vehicle SimPhasePrepModelKO: glsKinCfg %s, %s\n", stateName(), phaseName());
    baseKinCfg();
    if (solveStage(glsKinCfg, "Calculating vehicle equilibrium state") != 0)
        return -1;
    if (AppStartInfo.CarTrace) {
        char line[256];
        int len = snprintf(line, sizeof line, "C Spring.l0:  ");
        for (int w = 0; w < wheelCount() && len < (int)sizeof line; w++)
            len += snprintf(line + len, sizeof line - len, "%+8g  ", car.pSuspMod[w]->Spring.Pos);
        Log("%s\n\n", line);
    }
    if (trace())
        printCar("After PrepModelKO");
    return check();
}

int loadedEquilibrium()
{
    for (;;) {
        const bool complete = stepLoads();
        if (AppStartInfo.CarTrace)
            Log("*** Vehicle %s: glsModel, %s\n", phaseName(), stateName());
        baseModel();
        const int rc = solve(glsModel);
        if (rc > 0) {
            stageFailed("Calculating loaded equilibrium state for car", rc);
            return -1;
        }
        evaluate();
        if (trace()) {
            Log("nIteration: %d %d %s G=%8.1f\n", nIteration, (int)coreState(), phaseName(), car.A.Load.weight);
            LogComment_GenCoord();
        }
        if (coreState() != stateAtEntry)
            return -2;
        if (complete)
            break;
    }
    if (AppStartInfo.CarTrace) { // the stage ends as every stage does
        Log("nIteration: %d %d %s\n", nIteration, (int)coreState(), phaseName());
        LogComment_GenCoord();
    }
    evaluate();
    if (trace())
        printCar("Vehicle with extra loads");
    return check();
}

// The wheel speeds on the plane (first) and in the start position; their trace heads differ.
int wheelSpeeds(const char *failure, bool inStartPosition)
{
    if (AppStartInfo.CarTrace) {
        if (inStartPosition)
            Log("*** Vehicle: %s, glsTireSlip, %s\n", phaseName(), stateName());
        else
            Log("*** Vehicle: glsTireSlip %s, %s\n", stateName(), phaseName());
    }
    baseTireSlip();
    return solveStage(glsTireSlip, failure, true);
}

// True when the road can be evaluated at the point.
bool roadAt(const double p[3])
{
    if (Env.Road == nullptr)
        return false;
    tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 1, nullptr);
    if (h == nullptr)
        return false;
    tRoadGeoEvalResult r;
    const bool found = RoadGeoEval(h, nullptr, p, &r) == 0;
    RoadDeleteRoadEval(h);
    return found;
}

// The start point and the road's orientation half a wheelbase ahead; false when the road has
// no start there (the road logged why).
bool startPose(double P[3], double &roll, double &pitch, double &yaw)
{
    if (SimCore.Reconfig) {
        copy3(P, Vehicle.Cfg.StartPos);
        roll = Vehicle.Cfg.StartRoll;
        pitch = Vehicle.Cfg.StartPitch;
        yaw = Vehicle.Cfg.StartYaw;
        return true;
    }
    const double t = DrivMan.Init.LaneOffset;
    double ex[3], ey[3], ez[3];
    if (GetStartPos("StartCondition: ", P, ex, ey, ez, 0, t) < 0)
        return false;
    Vehicle.RigMode = roadAt(P) ? 0 : 1;
    if (Vehicle.RigMode)
        Log("Vehicle: no road at the start point; the car stands on flat ground\n");
    double Q[3];
    const double ahead = Env.RouteId >= 0 ? 0.5 * car.WheelBase : 0;
    if (GetStartPos("StartCondition: ", Q, ex, ey, ez, ahead, t) < 0)
        return false;
    Frame2FreiZYX(ex, ey, &roll, &pitch, &yaw);
    if (SimCore.LogVerbose > 3) {
        Log("Vehicle Positioning:\n");
        Log("  RouteCoord:       s=%8.3f\n", DrivMan.Init.sRoad);
        Log("  Position:         pos=[%8.3f; %8.3f; %8.3f]\n", P[0], P[1], P[2]);
        Log("  Orientation:     ex=[%8.3f; %8.3f; %8.3f]\n", ex[0], ex[1], ex[2]);
        Log("                   ey=[%8.3f; %8.3f; %8.3f]\n", ey[0], ey[1], ey[2]);
        Log("                   ez=[%8.3f; %8.3f; %8.3f]\n", ez[0], ez[1], ez[2]);
        Log("  Rotation Angles ZYX=[%8.3f; %8.3f; %8.3f]\n", roll * RadToDeg, pitch * RadToDeg, yaw * RadToDeg);
    }
    return true;
}

int startPosition()
{
    double P[3], roll = 0, pitch = 0, yaw = 0;
    if (startPose(P, roll, pitch, yaw)) {
        tBdyFrame &F = car.Fr1;
        double b[3];
        mulMtV(F.Tr2Fr0, F.v_0, b); // the start velocity keeps its body-axis components
        for (int k = 0; k < 3; k++)
            F.t_0[k] += P[k];
        F.r_zyx[0] += roll;
        F.r_zyx[1] += pitch;
        F.r_zyx[2] += yaw;
        if (Vhcl_MV_Fr1_Tr2Fr0_Calc != nullptr)
            Vhcl_MV_Fr1_Tr2Fr0_Calc();
        mulMV(F.Tr2Fr0, b, F.v_0);
    } else {
        componentFailed = true; // no start on the road: the solve below ends at once
    }
    if (AppStartInfo.CarTrace)
        Log("*** Vehicle: %s, glsModel, %s\n", phaseName(), stateName());
    baseModel();
    if (solveStage(glsModel, "Calculating equilibrium state for car in start position") != 0)
        return -1;
    if (trace())
        printCar("Vehicle in start position on the road");
    return check();
}

int calculate()
{
    const int kind = car.StartCond.Kind;
    const bool solveAll = kind != StartCond_Value;
    applyStartConditions();
    car_SimPhase_Set(SP_PrepModel);
    evaluate();
    if (trace())
        printCar("Vehicle before starting conditions calculation");
    car_SimPhase_Set(SP_PrepModelKO);

    int rc = 0;
    if (kind == StartCond_KinCfg && (rc = kinematicConfiguration()) != 0)
        return rc;
    if (solveAll && (rc = designEquilibrium()) != 0)
        return rc;

    car_SimPhase_Set(SP_PrepModel);
    if (solveAll && (rc = loadedEquilibrium()) != 0)
        return rc;

    car_SimPhase_Set(SP_PrepWhlPlane);
    copy3(car.Fr1.v_0, car.StartCond.Fr1_v_0);
    for (int w = 0; w < wheelCount(); w++)
        Vehicle.Cfg.Wheel_rotv0[w] = car.StartCond.Whl[w].rotv;
    if (solveAll) {
        evaluate();
        if ((rc = wheelSpeeds("Calculating equilibrium state for wheels/slip", false)) != 0)
            return rc;
        if (trace())
            printCar("Equilibrium for powertrain and wheels");
        if ((rc = check()) != 0)
            return rc;
    } else {
        for (int w = 0; w < wheelCount(); w++)
            setRimSpeed(w, car.StartCond.Whl[w].rotv);
    }

    car_SimPhase_Set(SP_PrepOrientation);
    if (solveAll && (rc = startPosition()) != 0)
        return rc;

    const tBdyFrame &F = car.Fr1;
    copy3(Car.Fr1.t, F.t_0);
    copy3(Car.Fr1.r, F.r_zyx);
    if (!SimCore.Reconfig) {
        copy3(Vehicle.Cfg.StartPos, F.t_0);
        Vehicle.Cfg.StartRoll = F.r_zyx[0];
        Vehicle.Cfg.StartPitch = F.r_zyx[1];
        Vehicle.Cfg.StartYaw = F.r_zyx[2];
    }

    car_SimPhase_Set(SP_PrepWhlRoad);
    if (solveAll) {
        if ((rc = wheelSpeeds("Calculating equilibrium state for powertrain/wheels in start position", true)) != 0)
            return rc;
        for (int w = 0; w < wheelCount(); w++)
            Vehicle.Cfg.Wheel_rotv0[w] = car.pTire[w]->IF.Rim_rotv;
        if (trace())
            printCar("Second equilibrium for powertrain and wheels");
        if ((rc = check()) != 0)
            return rc;
    }
    return 0;
}

void resetSolverState()
{
    memset(refal_x, 0, sizeof refal_x);
    memset(refal_x0, 0, sizeof refal_x0);
    memset(refal_work, 0, sizeof refal_work);
    memset(refal_perm, 0, sizeof refal_perm);
    memset(kinCfgL0, 0, sizeof kinCfgL0);
    refal_n = 0;
    nIteration = 0;
    componentFailed = false;
    errorsAtEntry = LogThreadErrorCount();
    for (LoadGroup &G : loadGroups)
        G = LoadGroup{};
}

} // namespace

extern "C" {

int Car_StaticCond_Calc(void)
{
    if (Vehicle.Source != VhclSource_Car || !car.Ready)
        return 0;
    resetSolverState();
    stateAtEntry = coreState();
    Vehicle.RigMode = Env.Road == nullptr || Env_NoRoad() ? 1 : 0; // no road: flat ground from the start
    car.OffCycle = 1;
    takeLoadsOut();
    int rc = calculate();
    restoreLoads();
    if (rc == 0 && Car_Susp_CheckRest() < 0)
        rc = -1;
    if (rc != 0) {
        car_SimPhase_Set(SP_End);
        return rc;
    }
    VehicleStruct_Cfg_Update();
    car_SimPhase_Set(SP_Sim);
    // The start work steps the car outside the loop's cycles: its frames are derived here.
    car.OffCycle = 1;
    car.Simulating = 0;
    car_Signals_Kin_Calc();
    car_Signals_Dyn_Calc();
    Car_UpdateOutputs();
    if (trace())
        printCar("Vehicle after starting conditions calculation");
    return 0;
}

} // extern "C"

namespace vq::carmodel {

void clearAccelerations()
{
    tBdyFrame &F = car.Fr1;
    for (double *v : {F.a_0, F.a_1, F.ra_zyx, F.alpha_0, F.alpha_1})
        v[0] = v[1] = v[2] = 0;
    car.Flex.rax = car.Flex.ray = 0;
    for (tEMB *e : car.pEMB)
        if (e != nullptr) {
            e->a[0] = e->a[1] = e->a[2] = 0;
            e->rax = e->ray = 0;
        }
    for (int i = 0; i < wheelCount(); i++) {
        tSuspMod *m = car.pSuspMod[i];
        m->q0pp = m->q1pp = m->q2pp = 0;
    }
}

double &wheelUnknown(tSuspMod &m)
{
    return m.Spring.l0Auto ? m.Spring.Pos : m.q0;
}

} // namespace vq::carmodel
