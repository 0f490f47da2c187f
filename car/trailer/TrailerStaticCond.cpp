// TrailerStaticCond.cpp — a trailer's static equilibrium before the first step: unloaded at rest on
// its suspension in the design position (free spring lengths sized), loaded step by step, wheels
// rolling free on the plane, placed on the road behind the towing hitch, and wheels rolling free
// there. Each stage is a small nonlinear system whose residuals are the accelerations (or the slip
// velocities) the trailer step computes with time step 0; the Newton solver m_refal finds its root.
#include "TrailerPriv.h"

#include "DrivManRecord.h"
#include "Env.h"
#include "Log.h"
#include "MathUtils.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Susp.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

using namespace vq::trailermodel;

namespace {

// Upper bound for the unknowns of any stage; the arrays in SolverState and solve() are sized by
// it. With six wheels and a drawbar the road stage needs 5 + 6 + 1 = 12. Raise it if a stage gains
// unknowns beyond 16, since no index is checked against it.
constexpr int kMaxUnknowns = 16;
constexpr double kStart = 1e-5;   // every unknown starts here, not at 0
// A load of 1000 N is reached in five solves: 200, 400, 600, 800 and then the full load.
constexpr double kLoadStep = 200; // N of load weight per loaded solve
const char *const kPrefix = "Trailer StartCondition: ";

// The solver's state: one computation at a time, on the thread that starts the test run.
struct SolverState {
    // Set by a base function right before each solve, in the same order as the unknowns x and the
    // residuals f.
    double x0[kMaxUnknowns]; // base values; the state written is base value plus unknown
    int n;                   // unknowns of the current system
    int nIteration;          // residual evaluations of the current solve
    int errors0;             // the thread's logged errors when the computation began
};
SolverState sc;

// Travels through m_refal as its untyped data pointer, so that the residual functions can reach
// both halves of the trailer.
struct Context {
    tTrailer *pub;
    tTrailerModel *tr;
};

bool trace()
{
    return AppStartInfo.CarTrace != 0;
}

bool verbose()
{
    return SimCore.LogVerbose >= 4;
}

// Relies on the order of the enumeration: every model from TrailerModel_Drawbar2Axle upwards
// counts as a drawbar trailer and has one more unknown, the drawbar angle Drw.ry.
bool isDrawbar(const tTrailerModel &tr)
{
    return tr.VehicleModel >= TrailerModel_Drawbar2Axle;
}

// Steps without a return value, such as place(), report their failure only through this count.
bool errorSinceStart()
{
    return LogThreadErrorCount() != sc.errors0;
}

// Called before each trailer evaluation in a residual function, so that no acceleration of the
// previous trial is carried into the next. The loop runs over all wheel slots, not just those in
// use, so every pSuspMod entry must be set.
void clearAccelerations(tTrailerModel &tr)
{
    tBdyFrame &F = tr.Fr1;
    for (double *v : {F.a_0, F.ra_zyx, F.alpha_0})
        v[0] = v[1] = v[2] = 0;
    tr.Pvt.rza = tr.Drw.rya = 0;
    for (int i = 0; i < Trailer_nWheelMax; i++) {
        tr.pSuspMod[i]->q0pp = 0;
        tr.WhlRot[i].rota = 0;
    }
}

// An error was logged since the computation began: all residuals zero, so the solver stops at
// once; the caller catches the error after the solve.
bool stopped(double *f)
{
    // The residual functions ask this before they write x, so after an error the model keeps the
    // state of the last full evaluation.
    if (!errorSinceStart())
        return false;
    for (int i = 0; i < sc.n; i++)
        f[i] = 0;
    return true;
}

// "%3d: x: ..  f: ..": the unknowns and the residuals; with firstTight the first value of each
// follows its label after one blank, the others after two.
void logLine(bool firstTight, const double *x, const double *f)
{
    char line[1024];
    // snprintf returns the length it wanted to write, so len can pass the end of the buffer once
    // text is cut. Every later write therefore tests len against the size first.
    int len = snprintf(line, sizeof line, "%3d: x:", sc.nIteration);
    auto put = [&](const double *v) {
        for (int i = 0; i < sc.n && len < (int)sizeof line; i++)
            len += snprintf(line + len, sizeof line - len, i == 0 && firstTight ? " %+8.2e" : "  %+8.2e", v[i]);
    };
    put(x);
    if (len < (int)sizeof line)
        len += snprintf(line + len, sizeof line - len, "  f:");
    put(f);
    Log("%s\n", line);
}

// Residuals for the unloaded and the loaded stage. The unknowns are x and z of the frame, its
// first two angles, one value per wheel and the drawbar angle if there is one. The y position and
// the heading are no unknowns here and keep the zero that designPose() gave them.
int glsLoadRes(const double *x, double *f, void *data)
{
    sc.nIteration++;
    if (stopped(f))
        return 0;
    Context &c = *static_cast<Context *>(data);
    tTrailerModel &tr = *c.tr;
    tBdyFrame &F = tr.Fr1;
    F.t_0[0] = sc.x0[0] + x[0];
    F.t_0[2] = sc.x0[1] + x[1];
    F.r_zyx[0] = sc.x0[2] + x[2];
    F.r_zyx[1] = sc.x0[3] + x[3];
    const int nW = wheelCount(tr);
    for (int i = 0; i < nW; i++) {
        // While l0Auto is set, the unknown is the spring's Pos and the wheel stays at its design
        // travel. Once unloaded() has cleared the flag, the same slot stands for the wheel travel
        // q0. The residual is the wheel's q0pp in both cases.
        tSuspFrcEl *spring = tr.pWhl[i].Spring;
        (spring->l0Auto ? spring->Pos : *tr.pWhl[i].q0) = sc.x0[4 + i] + x[4 + i];
    }
    if (isDrawbar(tr))
        tr.Drw.ry = sc.x0[4 + nW] + x[4 + nW];
    clearAccelerations(tr);
    trailer_Calc(c.pub, &tr, 0);
    // Each residual has the index of the unknown it belongs to. With four wheels and a drawbar,
    // f[0] to f[3] belong to the frame, f[4] to f[7] to the wheels and f[8] to the drawbar.
    f[0] = F.a_0[0];
    f[1] = F.a_0[2];
    f[2] = F.ra_zyx[0];
    f[3] = F.ra_zyx[1];
    for (int i = 0; i < nW; i++)
        f[4 + i] = tr.pSuspMod[i]->q0pp;
    if (isDrawbar(tr))
        f[4 + nW] = tr.Drw.rya;
    if (verbose())
        logLine(true, x, f);
    return 0;
}

// Counterpart of glsLoadRes: the index layout and the choice by l0Auto must match there. It takes
// the model's present state as the base, so each load step starts from the equilibrium of the one
// before.
void baseLoadRes(const tTrailerModel &tr)
{
    const tBdyFrame &F = tr.Fr1;
    sc.x0[0] = F.t_0[0];
    sc.x0[1] = F.t_0[2];
    sc.x0[2] = F.r_zyx[0];
    sc.x0[3] = F.r_zyx[1];
    const int nW = wheelCount(tr);
    for (int i = 0; i < nW; i++) {
        const tSuspFrcEl *spring = tr.pWhl[i].Spring;
        sc.x0[4 + i] = spring->l0Auto ? spring->Pos : *tr.pWhl[i].q0;
    }
    sc.n = 4 + nW;
    // Stores and counts in one step: with four wheels the angle goes to x0[8] and n becomes 9.
    if (isDrawbar(tr))
        sc.x0[sc.n++] = tr.Drw.ry;
}

// Residuals for the trailer on the road. Unlike glsLoadRes it also frees the y position, which
// moves all later indices up by one. The heading r_zyx[2] stays as place() set it.
int gls2(const double *x, double *f, void *data)
{
    sc.nIteration++;
    if (stopped(f))
        return 0;
    Context &c = *static_cast<Context *>(data);
    tTrailerModel &tr = *c.tr;
    tBdyFrame &F = tr.Fr1;
    for (int k = 0; k < 3; k++)
        F.t_0[k] = sc.x0[k] + x[k];
    F.r_zyx[0] = sc.x0[3] + x[3];
    F.r_zyx[1] = sc.x0[4] + x[4];
    const int nW = wheelCount(tr);
    // No choice by l0Auto here, because unloaded() has fixed all spring lengths by now and only
    // the travel is left to find.
    for (int i = 0; i < nW; i++)
        *tr.pWhl[i].q0 = sc.x0[5 + i] + x[5 + i];
    if (isDrawbar(tr))
        tr.Drw.ry = sc.x0[5 + nW] + x[5 + nW];
    clearAccelerations(tr);
    trailer_Calc(c.pub, &tr, 0);
    for (int k = 0; k < 3; k++)
        f[k] = F.a_0[k];
    f[3] = F.ra_zyx[0];
    f[4] = F.ra_zyx[1];
    for (int i = 0; i < nW; i++)
        f[5 + i] = tr.pSuspMod[i]->q0pp;
    if (isDrawbar(tr))
        f[5 + nW] = tr.Drw.rya;
    if (verbose())
        logLine(true, x, f);
    return 0;
}

// Must run after place(), because the pose on the road is the base from which gls2 searches. Its
// index layout must match gls2.
void base2(const tTrailerModel &tr)
{
    const tBdyFrame &F = tr.Fr1;
    for (int k = 0; k < 3; k++)
        sc.x0[k] = F.t_0[k];
    sc.x0[3] = F.r_zyx[0];
    sc.x0[4] = F.r_zyx[1];
    const int nW = wheelCount(tr);
    for (int i = 0; i < nW; i++)
        sc.x0[5 + i] = *tr.pWhl[i].q0;
    sc.n = 5 + nW;
    if (isDrawbar(tr))
        sc.x0[sc.n++] = tr.Drw.ry;
}

// The second tire of a twin pair sits Trailer_nWheelMax slots further on. Both get the same rim
// speed, so a pair is one unknown.
void setRimSpeed(tTrailerModel &tr, int wheel, double rotv)
{
    tr.Tire[wheel].IF.Rim_rotv = rotv;
    if (trailer_HasTwinTires(&tr, wheel))
        tr.Tire[wheel + Trailer_nWheelMax].IF.Rim_rotv = rotv;
}

// The unknowns are the rim speeds, one per wheel. Only the tires are evaluated, not the whole
// trailer, so the body and the suspension stand still during this solve.
int glsTireSlip(const double *x, double *f, void *data)
{
    sc.nIteration++;
    if (stopped(f))
        return 0;
    Context &c = *static_cast<Context *>(data);
    tTrailerModel &tr = *c.tr;
    const int nW = wheelCount(tr);
    for (int i = 0; i < nW; i++)
        setRimSpeed(tr, i, sc.x0[i] + x[i]);
    clearAccelerations(tr);
    for (int i = 0; i < nW; i++) {
        // The tires are given the current phase, so the stage must have set SimPhase before it
        // solves.
        trailer_Tire_Calc(tr.pSuspMod[i], &tr.Tire[i], Env.Road, c.pub->SimPhase, 0);
        if (trailer_HasTwinTires(&tr, i))
            trailer_Tire_Calc(tr.pSuspMod[i], &tr.Tire[i + Trailer_nWheelMax], Env.Road, c.pub->SimPhase, 0);
    }
    for (int i = 0; i < nW; i++) {
        const tTireIF &IF = tr.Tire[i].IF;
        // Zero when the belt runs as fast as the first component of P_v0_W: a belt at 20.1 over
        // 20.0 leaves 0.1. For a twin pair only the first tire enters the residual.
        f[i] = IF.vBelt - IF.P_v0_W[0];
    }
    if (verbose())
        logLine(false, x, f);
    return 0;
}

// Wheel speeds that roll the tires at the start speed: v / r.
void baseTireSlip(tTrailerModel &tr)
{
    memset(sc.x0, 0, sizeof sc.x0);
    for (int i = 0; i < wheelCount(tr); i++) {
        const tTireHead *h = headOf(tr, i);
        // At 20 m/s a radius of 0.4 m gives 50 rad/s. A wheel without a tire head or with a radius
        // that is not positive starts at 0, which avoids a division by zero.
        const double r = h != nullptr ? h->KinRollRadius : 0;
        sc.x0[i] = r > 0 ? DrivMan.Init.Velocity / r : 0;
    }
    sc.n = wheelCount(tr);
}

// One solve from the base values just taken; the solver's result (> 0 failed).
int solve(tMRefalFunc fn, Context &c, double tol)
{
    // x is local and is not returned. The solution reaches the caller only as the state that the
    // residual function wrote into the model.
    double x[kMaxUnknowns] = {};
    double work[2 * kMaxUnknowns * kMaxUnknowns + 5 * kMaxUnknowns];
    int perm[kMaxUnknowns];
    for (int i = 0; i < sc.n; i++)
        x[i] = kStart;
    sc.nIteration = 0;
    const int rc = m_refal(sc.n, fn, x, work, perm, &c, tol);
    // The callers evaluate the trailer once more after the solve; this keeps the accelerations of
    // the last trial out of that evaluation.
    clearAccelerations(*c.tr);
    return rc;
}

void printTable(tTrailerModel &tr, const char *title)
{
    Trailer_Print(&tr, title);
    Trailer_Print_AnB(&tr, "");
    Log("\n");
}

void logWheels(tTrailerModel &tr)
{
    char line[512];
    int len = snprintf(line, sizeof line, "%3d: TireRim rotv:  ", sc.nIteration);
    for (int i = 0; i < wheelCount(tr) && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+12.3e ", tr.Tire[i].IF.Rim_rotv);
    if (len < (int)sizeof line)
        len += snprintf(line + len, sizeof line - len, " Tire slip:  ");
    for (int i = 0; i < wheelCount(tr) && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+12.3e ", tr.Tire[i].IF.Slp);
    Log("%s\n", line);
}

// The four load bodies taken out while the empty trailer is brought to rest.
struct SavedLoads {
    tBdy sum;
    tBdy load[3];
};

// Replaces the whole bodies, so the weight that loaded() has been stepping up is overwritten by
// the true one.
void restoreLoads(tTrailerModel &tr, const SavedLoads &s)
{
    tr.TrailerLoad = s.sum;
    for (int k = 0; k < 3; k++)
        tr.Load[k] = s.load[k];
}

// One run for one trailer. The stages hand their result on through the model itself, each starting
// from the pose, spring lengths and loads the previous one left, so their order is fixed. Each
// returns 0 to go on, -1 for a failed solve or a logged error, or -2 when the core's state
// changed.
class Computation {
public:
    Computation(tTrailer &pub, tTrailerModel &tr) : pub_(pub), tr_(tr), ctx_{&pub, &tr} {}

    int run()
    {
        sc = SolverState{};
        // Taken before any step that could log an error, since errorSinceStart() compares against
        // it.
        sc.errors0 = LogThreadErrorCount();
        state0_ = coreState();
        designPose();
        // Must follow designPose(), which computes the kinematics. The towing hitch is laid on the
        // trailer's own hitch, so the two coincide when the stages on the plane begin.
        copy3(tr_.VhclHitch.t_0, tr_.Hitch.t_0);
        saved_.sum = tr_.TrailerLoad;
        for (int k = 0; k < 3; k++)
            saved_.load[k] = tr_.Load[k];
        // Only mass and weight are cleared, after the copies above were taken; the other members
        // of the bodies stay.
        for (tBdy *b : {&tr_.TrailerLoad, &tr_.Load[0], &tr_.Load[1], &tr_.Load[2]})
            b->mass = b->weight = 0;

        // The first result other than 0 skips all later stages and ends the trailer's phase below.
        // On success finish() has already set the simulation phase.
        int rc = unloaded();
        if (rc == 0)
            rc = loaded();
        if (rc == 0)
            rc = wheelsOnPlane();
        if (rc == 0)
            rc = onTheRoad();
        if (rc == 0)
            rc = wheelsOnRoad();
        if (rc == 0)
            rc = finish();
        if (rc != 0)
            trailer_SimPhase_Set(&pub_, SP_End);
        return rc;
    }

private:
    // The design pose at rest, where a new trailer stands: a trailer kept from the previous run
    // would otherwise start from where that run left it, and the road's angles would be added to
    // its old heading.
    void designPose()
    {
        tBdyFrame &F = tr_.Fr1;
        for (double *v : {F.t_0, F.v_0, F.r_zyx, F.rv_zyx, tr_.Hitch.Frc2Tr_1, tr_.Hitch.dr_0})
            v[0] = v[1] = v[2] = 0;
        tr_.Pvt.rz = tr_.Pvt.rzv = tr_.Drw.ry = tr_.Drw.ryv = 0;
        for (int i = 0; i < Trailer_nWheelMax; i++) {
            tSuspMod *m = tr_.pSuspMod[i];
            m->q0 = m->q0p = 0;
            tr_.WhlRot[i].rot = tr_.WhlRot[i].rotv = 0;
        }
        clearAccelerations(tr_);
        // Comes last, so that the kinematics are computed from the coordinates just reset.
        tr_.MV_Kin_Calc(&tr_);
    }

    // After every stage: -1 after an error, -2 when the core's state changed.
    int check() const
    {
        // An error outranks a change of state: if both happened, the result is -1.
        if (errorSinceStart())
            return -1;
        return coreState() != state0_ ? -2 : 0;
    }

    // Time step 0 gives the accelerations at the present state. It is called after a solve, so
    // that the model's computed values belong to the solution found.
    void evaluate() { trailer_Calc(&pub_, &tr_, 0); }

    // The flag must fit the third conversion in fmt: true passes a string for %s, false an int for
    // %d. A mismatch is undefined behaviour.
    void failed(const char *fmt, int rc, bool stateByName)
    {
        if (stateByName)
            LogErrF(EC_Init, fmt, sc.nIteration, rc, SimCore_State_Str(coreState()));
        else
            LogErrF(EC_Init, fmt, sc.nIteration, rc, (int)coreState());
    }

    int unloaded()
    {
        trailer_SimPhase_Set(&pub_, SP_PrepModelKO);
        if (trace())
            Log("*** Trailer %s: glsModelKO\n", trailer_SimPhase_Str(pub_.SimPhase));
        baseLoadRes(tr_);
        // The flag stays 0 while the loads are zeroed or stepped up here; loaded() sets it to 1
        // when it puts the saved loads back.
        tr_.LoadsFromPublic = 0;
        const int rc = solve(glsLoadRes, ctx_, 1e-6);
        if (rc > 0) {
            failed("Calculating equilibrium state for trailer (nIter=%d, refal=%d, SCState=%d)\n", rc, false);
            return -1;
        }
        evaluate();
        if (verbose()) {
            printTable(tr_, "After PrepModel");
            for (int i = 0; i < wheelCount(tr_); i++)
                if (tr_.pWhl[i].Spring->l0Auto)
                    Log("Trailer-%s-Springl0: %8.4f\n", SuspMod_SuspPre(tireNo(tr_, i)), tr_.pWhl[i].Spring->Pos);
            Log("\n");
        }
        // From here on the spring lengths just found are fixed. The flags may be cleared only
        // after the solve and the log above, which both depend on them.
        for (int i = 0; i < Trailer_nWheelMax; i++)
            tr_.pWhl[i].Spring->l0Auto = 0;
        return check();
    }

    void logRound(double W, int round)
    {
        const tBdyFrame &F = tr_.Fr1;
        double q[Trailer_nWheelMax];
        for (int i = 0; i < Trailer_nWheelMax; i++)
            q[i] = *tr_.pWhl[i].q0;
        Log("G=%8.1f i=%4d Trailer: %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g %+8g\n", W, round, F.t_0[0], F.t_0[2],
            F.r_zyx[0], F.r_zyx[1], q[0], q[1], q[2], q[3], q[4], q[5]);
        if (tr_.VehicleModel >= TrailerModel_Drawbar2Axle)
            Log("Drw+Pvt: %+8g %+8g\n", tr_.Drw.ry, tr_.Pvt.rz);
        Log("Hitch2Car.Frc.z: %8.4f\n", tr_.Hitch.Frc2Tr_1[2]);
        if (trace()) {
            Log("nIteration: %d\n", sc.nIteration);
            trailer_LogGenCoord(&tr_);
        }
    }

    // Raises the weight in steps, so that each solve starts close to its solution. Only the sum
    // body's weight is stepped; the mass and the three single loads return in the last round.
    int loaded()
    {
        trailer_SimPhase_Set(&pub_, SP_PrepModel);
        if (trace())
            Log("*** Trailer %s: glsLoadRes\n", trailer_SimPhase_Str(pub_.SimPhase));
        const double target = saved_.sum.weight;
        // A reference into the model: restoring the loads also changes W, which is what ends the
        // loop.
        double &W = tr_.TrailerLoad.weight;
        int round = 0;
        bool restored = false;
        do {
            // With a target of -500 N the rounds are -200, -400 and then the full load. A target
            // of 0 goes straight to the last branch, so one solve is done even without load.
            if (target >= 0 && W + kLoadStep < target) {
                W += kLoadStep;
            } else if (target < 0 && target < W - kLoadStep) {
                W -= kLoadStep;
            } else {
                restoreLoads(tr_, saved_);
                restored = true;
                tr_.LoadsFromPublic = 1;
            }
            // The base is taken anew in each round; with the old one the search would start again
            // from the pose of the first round.
            baseLoadRes(tr_);
            const int rc = solve(glsLoadRes, ctx_, 1e-6);
            if (rc > 0) {
                failed("Calculating loaded equilibrium state for trailer (nIter=%d, refal=%d, SCState=%d)\n", rc,
                       false);
                return -1;
            }
            round++;
            evaluate();
            if (trace() || verbose())
                logRound(W, round);
            if (check() != 0) {
                // On an error or a change of state partway up, the true loads are put back, so
                // that the partial weight does not remain in the model.
                if (!restored) {
                    restoreLoads(tr_, saved_);
                    tr_.LoadsFromPublic = 1;
                }
                return check();
            }
        } while (std::fabs(W - target) > 0.001);
        if (trace()) {
            const tBdy &L = tr_.TrailerLoad, &T = tr_.TrimLoad, &B = tr_.Body;
            if (L.mass != 0) {
                Log("Load:             %10g m    %10g m    %10g m  earthfixed\n", L.pos[0], L.pos[1], L.pos[2]);
                Log("                  %10g m    %10g m    %10g m  Body\n", L.pos[0] - B.pos[0], L.pos[1] - B.pos[1],
                    L.pos[2] - B.pos[2]);
            } else {
                Log("Load:             not defined\n");
            }
            if (T.mass != 0) {
                Log("TrimLoad:         %10g m    %10g m    %10g m  earthfixed\n", T.pos[0], T.pos[1], T.pos[2]);
                Log("                  %10g m    %10g m    %10g m  Body\n", T.pos[0] - B.pos[0], T.pos[1] - B.pos[1],
                    T.pos[2] - B.pos[2]);
            } else {
                Log("TrimLoad:         not defined\n");
            }
        }
        if (verbose())
            printTable(tr_, "Trailer with extra loads");
        return check();
    }

    // Shared by both wheel stages. The message and its flag go on to failed() and must fit each
    // other.
    int wheelSpeeds(const char *failure, bool stateByName)
    {
        baseTireSlip(tr_);
        const int rc = solve(glsTireSlip, ctx_, 1e-6);
        if (rc > 0) {
            failed(failure, rc, stateByName);
            return -1;
        }
        clearAccelerations(tr_);
        // The solve computed only the tires. This evaluates the whole trailer at the speeds found,
        // before the slip is logged.
        evaluate();
        if (trace())
            logWheels(tr_);
        if (verbose())
            printTable(tr_, "Equilibrium for wheels");
        return check();
    }

    int wheelsOnPlane()
    {
        trailer_SimPhase_Set(&pub_, SP_PrepWhlPlane);
        if (trace())
            Log("*** Trailer: glsTireSlip %s, %s\n", trailer_SimPhase_Str(pub_.SimPhase),
                SimCore_State_Str(coreState()));
        return wheelSpeeds("Calculating equilibrium state for wheels/slip (nIter=%d, refal=%d, SCState=%s)\n", true);
    }

    // The road's orientation at the towing hitch added to the trailer's angles, and the trailer
    // moved so that its hitch meets the towing one; it stays where it stands when the road says no.
    void place()
    {
        // There is no return value: the logged error makes the following solve stop at once, and
        // check() in onTheRoad() then returns -1.
        if (Env.RouteId < 0) {
            LogErrF(EC_Init, "%sfailed to place trailer on the road (works only on route)", kPrefix);
            return;
        }
        tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 7, nullptr);
        if (h == nullptr) {
            LogErrF(EC_Init, "%sfailed to get road handle", kPrefix);
            return;
        }
        // Negative is a failure, 0 is a plain success, and a positive value means the route was
        // bound in place of a path, which is only logged. From here on each way out must delete
        // the handle.
        const int bound = RoadEvalSetRoute(h, Env.RouteId, 1);
        if (bound < 0) {
            LogErrF(EC_Init, "%sfailed to select route %d", kPrefix, Env.RouteId);
            RoadDeleteRoadEval(h);
            return;
        }
        if (bound > 0)
            Log("%spath not specified, route is used instead\n", kPrefix);
        double p[3];
        copy3(p, tr_.VhclHitch.t_0);
        // The first evaluation looks for the road at the towing hitch, starting from the driver's
        // initial road position and lane offset.
        tRoadRouteEvalIn in{DrivMan.Init.sRoad, DrivMan.Init.LaneOffset, p[0], p[1], p[2]};
        tRoadRouteEvalResult r;
        if (RoadRouteEval(h, kPrefix, 2, &in, &r) != 0) {
            RoadDeleteRoadEval(h);
            return;
        }
        double d[3];
        for (int k = 0; k < 3; k++)
            d[k] = r.xyz[k] - p[k];
        // Moves the point along the road normal onto the surface's tangent plane, which needs a
        // normal of length 1. With normal (0, 0, 1), a hitch at z = 0.5 and the road at z = 0.1,
        // along is -0.4 and the point drops to 0.1.
        const double along = dot(d, r.normal);
        for (int k = 0; k < 3; k++)
            p[k] += r.normal[k] * along;
        in.x = p[0];
        in.y = p[1];
        in.z = p[2];
        // Evaluated again at the projected point, so that the tangent and lateral used below
        // belong to the road under the hitch.
        if (RoadRouteEval(h, kPrefix, 2, &in, &r) != 0) {
            RoadDeleteRoadEval(h);
            return;
        }
        double rx = 0, ry = 0, rz = 0;
        Frame2FreiZYX(r.tangent, r.lateral, &rx, &ry, &rz);
        tBdyFrame &F = tr_.Fr1;
        // Added, not assigned, so the small angles of the loaded equilibrium are kept. The heading
        // was still 0 from designPose().
        F.r_zyx[0] += rx;
        F.r_zyx[1] += ry;
        F.r_zyx[2] += rz;
        if (verbose()) {
            double ez[3];
            cross(r.tangent, r.lateral, ez);
            Log("Trailer Positioning:\n");
            Log("  sRoad:           s=%8.3f y=%8.3f\n", DrivMan.Init.sRoad, DrivMan.Init.LaneOffset);
            Log("  RoadSurface:      r=[%8.3f; %8.3f; %8.3f]\n", r.xyz[0], r.xyz[1], r.xyz[2]);
            Log("  Orientation:     ex=[%8.3f; %8.3f; %8.3f]\n", r.tangent[0], r.tangent[1], r.tangent[2]);
            Log("                   ey=[%8.3f; %8.3f; %8.3f]\n", r.lateral[0], r.lateral[1], r.lateral[2]);
            Log("                   ez=[%8.3f; %8.3f; %8.3f]\n", ez[0], ez[1], ez[2]);
            Log("  Rotation Angles ZYX=[%8.3f; %8.3f; %8.3f]\n", rx * RadToDeg, ry * RadToDeg, rz * RadToDeg);
        }
        // The hitch position must be computed with the new angles before the shift below. If the
        // towing hitch is at x = 100 and the trailer's at x = 2, the frame moves by 98.
        tr_.MV_Kin_Calc(&tr_);
        for (int k = 0; k < 3; k++)
            F.t_0[k] += tr_.VhclHitch.t_0[k] - tr_.Hitch.t_0[k];
        const double v[3] = {DrivMan.Init.Velocity, 0, 0};
        // The start speed points along the trailer's own x axis and is turned into the fixed
        // frame, so on a slope or in a bend it follows the trailer's orientation.
        mulMV(F.Tr2Fr0, v, F.v_0);
        RoadDeleteRoadEval(h);
    }

    int onTheRoad()
    {
        trailer_SimPhase_Set(&pub_, SP_PrepOrientation);
        if (trace())
            Log("*** Trailer: %s, glsModel, %s\n", trailer_SimPhase_Str(pub_.SimPhase), SimCore_State_Str(coreState()));
        // Comes before place(), which aligns the trailer to the towing hitch in VhclHitch.
        trailer_Car2trailer(&pub_, &tr_);
        place();
        if (trace() || verbose())
            printTable(tr_, "Trailer in start position on the road (before static cond.)");
        base2(tr_);
        // Solved to 1e-8, tighter than the 1e-6 of the other stages.
        const int rc = solve(gls2, ctx_, 1e-8);
        if (rc > 0) {
            failed("Calculating equilibrium state for trailer in start position (nIter=%d, refal=%d, SCState=%s)\n", rc,
                   true);
            return -1;
        }
        evaluate();
        if (trace()) {
            Log("nIteration: %d\n", sc.nIteration);
            trailer_LogGenCoord(&tr_);
        }
        if (trace() || verbose())
            printTable(tr_, "Trailer in start position on the road");
        return check();
    }

    // The wheel speeds are solved a second time, because pose and velocity have changed since the
    // stage on the plane.
    int wheelsOnRoad()
    {
        trailer_SimPhase_Set(&pub_, SP_PrepWhlRoad);
        if (trace())
            Log("*** Trailer: %s, glsTireSlip, %s\n", trailer_SimPhase_Str(pub_.SimPhase),
                SimCore_State_Str(coreState()));
        return wheelSpeeds("Calculating equilibrium state for wheels in start position (nIter=%d, refal=%d, "
                           "SCState=%d)\n",
                           false);
    }

    int finish()
    {
        if (errorSinceStart())
            return -1;
        // designPose() set these speeds to 0 and the slip solves wrote only the tires' rim speeds;
        // the copy gives the wheels the speeds found.
        for (int i = 0; i < Trailer_nWheelMax; i++)
            tr_.WhlRot[i].rotv = tr_.Tire[i].IF.Rim_rotv;
        if (coreState() != state0_)
            return -2;
        // The phase is switched first, so that the last evaluation already runs as in the
        // simulation.
        trailer_SimPhase_Set(&pub_, SP_Sim);
        evaluate();
        return 0;
    }

    tTrailer &pub_;
    tTrailerModel &tr_;
    Context ctx_;
    // The core's state when run() began; check() and finish() compare against it.
    unsigned state0_ = 0;
    SavedLoads saved_{};
};

} // namespace

extern "C" {

// Returns 0 when the trailer is ready for the first step, -1 after a failure and -2 when the
// core's state changed meanwhile. A failed run ends the trailer's phase, whereas the early return
// for a missing model leaves the phase untouched.
int trailer_StaticCond_Calc(tTrailer *pub, tTrailerModel *tr)
{
    if (tr->MV == nullptr) // a trailer whose creation failed
        return -1;
    offCycle[tr->Index] = true;
    return Computation(*pub, *tr).run();
}

// Coordinates stand left of each arrow and their accelerations right of it, so after a solve the
// right side shows how close the trailer is to rest. The angles are printed as stored, without
// conversion to degrees.
void trailer_LogGenCoord(tTrailerModel *tr)
{
    const tBdyFrame &F = tr->Fr1;
    Log("Trailer txyz,rxyz: %+8g %+8g %+8g   %+8g %+8g %+8g -> %+8g %+8g %+8g  %+8g %+8g %+8g\n", F.t_0[0], F.t_0[1],
        F.t_0[2], F.r_zyx[0], F.r_zyx[1], F.r_zyx[2], F.a_0[0], F.a_0[1], F.a_0[2], F.ra_zyx[0], F.ra_zyx[1],
        F.ra_zyx[2]);
    char line[512];
    int len = snprintf(line, sizeof line, "C tz:            ");
    for (int i = 0; i < wheelCount(*tr) && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+8g ", tr->pSuspMod[i]->q0);
    if (len < (int)sizeof line)
        len += snprintf(line + len, sizeof line - len, "-> ");
    for (int i = 0; i < wheelCount(*tr) && len < (int)sizeof line; i++)
        len += snprintf(line + len, sizeof line - len, "%+8g ", tr->pSuspMod[i]->q0pp);
    Log("%s\n", line);
    if (tr->VehicleModel >= TrailerModel_Drawbar2Axle)
        Log("Drw+Pvt: %+8g %+8g -> %+8g %+8g\n", tr->Drw.ry, tr->Pvt.rz, tr->Drw.rya, tr->Pvt.rza);
}

} // extern "C"
