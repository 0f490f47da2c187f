// CarTrailerStaticCond.cpp — the joint start of the car and its semitrailers: their separate
// equilibria each took the other side of the hitch as fixed. Here the car settles under the
// trailer's vertical hitch load, each semitrailer on the car's hitch, then car and semitrailers
// together (twice), and last all wheels of car and trailers roll free at the start speed. A drawbar
// trailer keeps its own equilibrium: its drawbar carries no vertical load to speak of.
#include "TrailerPriv.h"

#include "CarPriv.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "Log.h"
#include "MathUtils.h"
#include "SimCore.h"

#include <cstring>
#include <string>

using namespace vq::trailermodel;

namespace {

constexpr int kMaxUnknowns = 60;
constexpr double kStart = 1e-5; // every unknown starts here, not at 0
constexpr double kTolerance = 1e-8;
constexpr int kEvaluationsPerUnknown = 200; // a solve's bound: sound starts need a few dozen

// The solver's state: one computation at a time, on the thread that starts the test run.
struct SolverState {
    double x0[kMaxUnknowns]; // base values; the state written is base value plus unknown
    double x[kMaxUnknowns];
    double work[2 * kMaxUnknowns * kMaxUnknowns + 5 * kMaxUnknowns];
    int perm[kMaxUnknowns];
    int n;
    int nIteration;
    int errors0;       // the thread's logged errors when the computation began
    const char *stage; // of the solve under way, for its messages
};
SolverState sc;

// Who takes part: trailer 1 always, trailer 2 when it is a semitrailer.
struct Context {
    tTrailer *pub1, *pub2;
    tTrailerModel *tr1, *tr2;
    bool withTr2;
};

bool isSemi(const tTrailerModel &tr)
{
    return tr.VehicleModel < TrailerModel_Drawbar2Axle;
}

tEMB *mounted(int k)
{
    tEMB *e = car.pEMB[k];
    return e != nullptr && e->InUse ? e : nullptr;
}

int carWheels()
{
    return vq::carmodel::wheelCount();
}

// ---- the blocks of unknowns and residuals ---------------------------------------------------------

// The car: height, roll, pitch; a flexible body's two joint angles; each mounted body's five
// coordinates; each wheel's travel.
int carBase(int i)
{
    const tBdyFrame &F = car.Fr1;
    sc.x0[i++] = F.t_0[2];
    sc.x0[i++] = F.r_zyx[0];
    sc.x0[i++] = F.r_zyx[1];
    if (VehicleModelId == 1) {
        sc.x0[i++] = car.Flex.rx;
        sc.x0[i++] = car.Flex.ry;
    }
    for (int k = 0; k < 3; k++)
        if (const tEMB *e = mounted(k))
            for (double v : {e->t[0], e->t[1], e->t[2], e->rx, e->ry})
                sc.x0[i++] = v;
    for (int w = 0; w < carWheels(); w++)
        sc.x0[i++] = car.pSuspMod[w]->q0;
    return i;
}

int carApply(const double *x, int i)
{
    tBdyFrame &F = car.Fr1;
    auto next = [&]() {
        const double v = sc.x0[i] + x[i];
        i++;
        return v;
    };
    F.t_0[2] = next();
    F.r_zyx[0] = next();
    F.r_zyx[1] = next();
    if (VehicleModelId == 1) {
        car.Flex.rx = next();
        car.Flex.ry = next();
    }
    for (int k = 0; k < 3; k++)
        if (tEMB *e = mounted(k))
            for (double *d : {&e->t[0], &e->t[1], &e->t[2], &e->rx, &e->ry})
                *d = next();
    for (int w = 0; w < carWheels(); w++)
        car.pSuspMod[w]->q0 = next();
    return i;
}

void carClearAccelerations()
{
    tBdyFrame &F = car.Fr1;
    for (double *v : {F.a_0, F.ra_zyx, F.alpha_0})
        v[0] = v[1] = v[2] = 0;
    car.Flex.rax = car.Flex.ray = 0;
    for (tEMB *e : car.pEMB)
        if (e != nullptr) {
            e->a[0] = e->a[1] = e->a[2] = 0;
            e->rax = e->ray = 0;
        }
    for (int w = 0; w < carWheels(); w++)
        car.pSuspMod[w]->q0pp = 0;
}

int carResiduals(double *f, int i)
{
    const tBdyFrame &F = car.Fr1;
    f[i++] = F.a_0[2];
    f[i++] = F.ra_zyx[0];
    f[i++] = F.ra_zyx[1];
    if (VehicleModelId == 1) {
        f[i++] = car.Flex.rax;
        f[i++] = car.Flex.ray;
    }
    for (int k = 0; k < 3; k++)
        if (const tEMB *e = mounted(k))
            for (double v : {e->a[0], e->a[1], e->a[2], e->rax, e->ray})
                f[i++] = v;
    for (int w = 0; w < carWheels(); w++)
        f[i++] = car.pSuspMod[w]->q0pp;
    return i;
}

// A trailer: its position, roll and pitch, each wheel's travel.
int trailerBase(const tTrailerModel &tr, int i)
{
    const tBdyFrame &F = tr.Fr1;
    for (int k = 0; k < 3; k++)
        sc.x0[i++] = F.t_0[k];
    sc.x0[i++] = F.r_zyx[0];
    sc.x0[i++] = F.r_zyx[1];
    for (int w = 0; w < wheelCount(tr); w++)
        sc.x0[i++] = tr.pSuspMod[w]->q0;
    return i;
}

int trailerApply(tTrailerModel &tr, const double *x, int i)
{
    tBdyFrame &F = tr.Fr1;
    for (int k = 0; k < 3; k++, i++)
        F.t_0[k] = sc.x0[i] + x[i];
    for (int k = 0; k < 2; k++, i++)
        F.r_zyx[k] = sc.x0[i] + x[i];
    for (int w = 0; w < wheelCount(tr); w++, i++)
        tr.pSuspMod[w]->q0 = sc.x0[i] + x[i];
    return i;
}

void trailerClearAccelerations(tTrailerModel &tr)
{
    tBdyFrame &F = tr.Fr1;
    for (double *v : {F.a_0, F.ra_zyx, F.alpha_0})
        v[0] = v[1] = v[2] = 0;
    for (int w = 0; w < Trailer_nWheelMax; w++)
        tr.pSuspMod[w]->q0pp = 0;
}

int trailerResiduals(const tTrailerModel &tr, double *f, int i)
{
    const tBdyFrame &F = tr.Fr1;
    for (int k = 0; k < 3; k++)
        f[i++] = F.a_0[k];
    f[i++] = F.ra_zyx[0];
    f[i++] = F.ra_zyx[1];
    for (int w = 0; w < wheelCount(tr); w++)
        f[i++] = tr.pSuspMod[w]->q0pp;
    return i;
}

// One step of a trailer at time step 0, between its pre- and post-step.
void stepTrailer(tTrailer &pub, tTrailerModel &tr)
{
    trailer_CalcPre(&pub, &tr);
    trailer_Calc(&pub, &tr, 0);
    trailer_CalcPost(&pub, &tr);
}

// ---- the residual functions -----------------------------------------------------------------------

bool errorSinceStart()
{
    return LogThreadErrorCount() != sc.errors0;
}

// The unknowns and the residuals of an evaluation in one trace line; any number of them fits.
void gls_HandleLogging(const double *x, const double *f)
{
    std::string xs = "x:", fs = "f:";
    char v[40];
    for (int i = 0; i < sc.n; i++) {
        snprintf(v, sizeof v, " %8g", x[i]);
        xs += v;
        snprintf(v, sizeof v, " %8g", f[i]);
        fs += v;
    }
    Log("%3d: %s   %s\n", sc.nIteration, xs.c_str(), fs.c_str());
}

// The frame of every residual function: the residuals zero and nothing evaluated once an error
// was logged (the solver then stops, the error is caught after the solve).
bool begin(double *f)
{
    sc.nIteration++;
    for (int i = 0; i < sc.n; i++)
        f[i] = 0;
    // A solve that has not converged within this many evaluations will not: its search by
    // coordinates could go on for hundreds of thousands of them (a minute and more).
    const int most = kEvaluationsPerUnknown * (sc.n + 1);
    if (sc.nIteration == most + 1)
        LogErrF(EC_Init,
                "Calculating equilibrium state for car & trailer %s in start position: no solution within %d "
                "evaluations of %d unknowns",
                sc.stage, most, sc.n);
    return !errorSinceStart();
}

void end(const double *x, const double *f)
{
    if (SimCore.LogVerbose >= 4)
        gls_HandleLogging(x, f);
}

int glsModelCar(const double *x, double *f, void *)
{
    if (!begin(f))
        return 0;
    carApply(x, 0);
    carClearAccelerations();
    Car_Calc(0);
    carResiduals(f, 0);
    end(x, f);
    return 0;
}

struct TrailerContext {
    tTrailer *pub;
    tTrailerModel *tr;
};

int glsModelTr(const double *x, double *f, void *data)
{
    if (!begin(f))
        return 0;
    const TrailerContext &c = *static_cast<TrailerContext *>(data);
    trailerApply(*c.tr, x, 0);
    trailerClearAccelerations(*c.tr);
    stepTrailer(*c.pub, *c.tr);
    trailerResiduals(*c.tr, f, 0);
    end(x, f);
    return 0;
}

int glsModel(const double *x, double *f, void *data)
{
    if (!begin(f))
        return 0;
    const Context &c = *static_cast<Context *>(data);
    int i = carApply(x, 0);
    i = trailerApply(*c.tr1, x, i);
    if (c.withTr2)
        trailerApply(*c.tr2, x, i);
    carClearAccelerations();
    trailerClearAccelerations(*c.tr1);
    if (c.withTr2)
        trailerClearAccelerations(*c.tr2);
    Car_Calc(0);
    stepTrailer(*c.pub1, *c.tr1);
    if (c.withTr2)
        stepTrailer(*c.pub2, *c.tr2);
    i = carResiduals(f, 0);
    i = trailerResiduals(*c.tr1, f, i);
    if (c.withTr2)
        trailerResiduals(*c.tr2, f, i);
    end(x, f);
    return 0;
}

void setCarRimSpeed(int w, double rotv)
{
    car.pTire[w]->IF.Rim_rotv = rotv;
    if (vq::carmodel::hasTwin(w))
        car.pTwinTire[w]->IF.Rim_rotv = rotv;
}

void setTrailerRimSpeed(tTrailerModel &tr, int w, double rotv)
{
    tr.Tire[w].IF.Rim_rotv = rotv;
    if (trailer_HasTwinTires(&tr, w))
        tr.Tire[w + Trailer_nWheelMax].IF.Rim_rotv = rotv;
}

void trailerTires(const tTrailer &pub, tTrailerModel &tr)
{
    for (int w = 0; w < wheelCount(tr); w++) {
        trailer_Tire_Calc(tr.pSuspMod[w], &tr.Tire[w], Env.Road, pub.SimPhase, 0);
        if (trailer_HasTwinTires(&tr, w))
            trailer_Tire_Calc(tr.pSuspMod[w], &tr.Tire[w + Trailer_nWheelMax], Env.Road, pub.SimPhase, 0);
    }
}

int trailerSlips(tTrailerModel &tr, double *f, int i)
{
    for (int w = 0; w < wheelCount(tr); w++) {
        const tTireIF &IF = tr.Tire[w].IF;
        f[i++] = IF.vBelt - IF.P_v0_W[0];
    }
    return i;
}

int glsWhlCarTr(const double *x, double *f, void *data)
{
    if (!begin(f))
        return 0;
    const Context &c = *static_cast<Context *>(data);
    int i = 0;
    for (int w = 0; w < carWheels(); w++, i++)
        setCarRimSpeed(w, sc.x0[i] + x[i]);
    tTrailerModel *trailers[2] = {c.tr1, c.withTr2 ? c.tr2 : nullptr};
    for (tTrailerModel *tr : trailers)
        for (int w = 0; tr != nullptr && w < wheelCount(*tr); w++, i++)
            setTrailerRimSpeed(*tr, w, sc.x0[i] + x[i]);
    for (int w = 0; w < carWheels(); w++) {
        Tire_Calc(car.pSuspMod[w], car.pTire[w], Env.Road, 0);
        if (vq::carmodel::hasTwin(w))
            Tire_Calc(car.pSuspMod[w], car.pTwinTire[w], Env.Road, 0);
    }
    trailerTires(*c.pub1, *c.tr1);
    if (c.withTr2)
        trailerTires(*c.pub2, *c.tr2);
    i = 0;
    for (int w = 0; w < carWheels(); w++) {
        const tTireIF &IF = car.pTire[w]->IF;
        f[i++] = IF.vBelt - IF.P_v0_W[0];
    }
    i = trailerSlips(*c.tr1, f, i);
    if (c.withTr2)
        trailerSlips(*c.tr2, f, i);
    end(x, f);
    return 0;
}

// ---- the computation ------------------------------------------------------------------------------

int solve(tMRefalFunc fn, void *data, const char *stage)
{
    for (int i = 0; i < sc.n; i++)
        sc.x[i] = kStart;
    sc.nIteration = 0;
    sc.stage = stage;
    return m_refal(sc.n, fn, sc.x, sc.work, sc.perm, data, kTolerance);
}

class Computation {
public:
    explicit Computation(const Context &c) : c_(c) {}

    int run()
    {
        state0_ = coreState();
        car_SimPhase_Set(SP_PrepOrientation);
        verticalHitchLoad();
        int rc = carAlone();
        if (rc == 0)
            rc = trailerAlone(*c_.pub1, *c_.tr1, "(2)");
        if (rc == 0 && c_.withTr2)
            rc = trailerAlone(*c_.pub2, *c_.tr2, "(3)");
        for (int round = 0; rc == 0 && round < 2; round++)
            rc = together(round);
        if (rc == 0)
            rc = wheels();
        if (rc == 0 && errorSinceStart())
            rc = -1;
        if (rc == 0 && coreState() != state0_)
            rc = -2;
        if (rc != 0) {
            car_SimPhase_Set(SP_End);
            forEachTrailer([](tTrailer &pub, tTrailerModel &) { trailer_SimPhase_Set(&pub, SP_End); });
            return rc;
        }
        writeBack();
        return 0;
    }

private:
    template <class F> void forEachTrailer(F f)
    {
        f(*c_.pub1, *c_.tr1);
        if (c_.withTr2)
            f(*c_.pub2, *c_.tr2);
    }

    // While the car is not simulating it keeps the hitch force it holds: the trailer's, reduced to
    // its part along the car's vertical (the z axis of the frame over its wheels).
    void verticalHitchLoad()
    {
        const double *F = Vehicle.Hitch_Frc2Car, *ez = car.FrX.ez;
        const double along = dot(ez, F);
        for (int k = 0; k < 3; k++)
            car.Hitch_Frc2Car[k] = Car.Hitch.Frc2Car[k] = ez[k] * along;
    }

    int failed(const char *stage, int rc)
    {
        LogErrF(EC_Init,
                "Calculating equilibrium state for car & trailer %s in start position (nIter=%d, refal=%d, "
                "SCState=%u)\n",
                stage, sc.nIteration, rc, coreState());
        return -1;
    }

    int carAlone()
    {
        memset(sc.x0, 0, sizeof sc.x0);
        sc.n = carBase(0);
        const int rc = solve(glsModelCar, nullptr, "(1)");
        carClearAccelerations();
        return rc > 0 ? failed("(1)", rc) : 0;
    }

    int trailerAlone(tTrailer &pub, tTrailerModel &tr, const char *stage)
    {
        trailer_SimPhase_Set(&pub, SP_PrepOrientation);
        memset(sc.x0, 0, sizeof sc.x0);
        sc.n = trailerBase(tr, 0);
        TrailerContext tc{&pub, &tr};
        const int rc = solve(glsModelTr, &tc, stage);
        trailerClearAccelerations(tr);
        return rc > 0 ? failed(stage, rc) : 0;
    }

    int together(int round)
    {
        memset(sc.x0, 0, sizeof sc.x0);
        int i = carBase(0);
        i = trailerBase(*c_.tr1, i);
        if (c_.withTr2)
            i = trailerBase(*c_.tr2, i);
        sc.n = i;
        Context ctx = c_;
        const std::string stage = "(4." + std::to_string(round) + ")";
        const int rc = solve(glsModel, &ctx, stage.c_str());
        carClearAccelerations();
        forEachTrailer([](tTrailer &, tTrailerModel &tr) { trailerClearAccelerations(tr); });
        return rc <= 0 ? 0 : failed(stage.c_str(), rc);
    }

    // Every body moving along its own x axis at the start speed, then the wheels rolling free.
    int wheels()
    {
        car_SimPhase_Set(SP_PrepWhlRoad);
        forEachTrailer([](tTrailer &pub, tTrailerModel &) { trailer_SimPhase_Set(&pub, SP_PrepWhlRoad); });
        const double v[3] = {DrivMan.Init.Velocity, 0, 0};
        mulMV(car.Fr1.Tr2Fr0, v, car.Fr1.v_0);
        forEachTrailer([&](tTrailer &, tTrailerModel &tr) { mulMV(tr.Fr1.Tr2Fr0, v, tr.Fr1.v_0); });
        Car_Calc(0);
        forEachTrailer([](tTrailer &pub, tTrailerModel &tr) { stepTrailer(pub, tr); });
        memset(sc.x0, 0, sizeof sc.x0);
        int i = 0;
        for (int w = 0; w < carWheels(); w++)
            sc.x0[i++] = Vehicle.Cfg.Wheel_rotv0[w];
        forEachTrailer([&](tTrailer &, tTrailerModel &tr) {
            for (int w = 0; w < wheelCount(tr); w++)
                sc.x0[i++] = tr.WhlRot[w].rotv;
        });
        sc.n = i;
        Context ctx = c_;
        const int rc = solve(glsWhlCarTr, &ctx, "(5)");
        return rc > 0 ? failed("(5)", rc) : 0;
    }

    void writeBack()
    {
        for (int w = 0; w < carWheels(); w++)
            Vehicle.Cfg.Wheel_rotv0[w] = car.pTire[w]->IF.Rim_rotv;
        if (!SimCore.Reconfig) {
            const tBdyFrame &F = car.Fr1;
            copy3(Vehicle.Cfg.StartPos, F.t_0);
            Vehicle.Cfg.StartRoll = F.r_zyx[0];
            Vehicle.Cfg.StartPitch = F.r_zyx[1];
            Vehicle.Cfg.StartYaw = F.r_zyx[2];
        }
        forEachTrailer([](tTrailer &, tTrailerModel &tr) {
            for (int w = 0; w < wheelCount(tr); w++)
                tr.WhlRot[w].rotv = tr.Tire[w].IF.Rim_rotv;
        });
        VehicleStruct_Cfg_Update();
        car_SimPhase_Set(SP_Sim);
        forEachTrailer([](tTrailer &pub, tTrailerModel &) { trailer_SimPhase_Set(&pub, SP_Sim); });
        // The start work moves car and trailers outside the loop's cycles: their frames and outputs
        // are derived here, as their own starts do.
        car.OffCycle = 1;
        car.Simulating = 0;
        car_Signals_Kin_Calc();
        car_Signals_Dyn_Calc();
        Car_UpdateOutputs();
        forEachTrailer([](tTrailer &pub, tTrailerModel &tr) { stepTrailer(pub, tr); });
        if (AppStartInfo.CarTrace || SimCore.LogVerbose >= 4) {
            Car_Print("Vehicle&Trailer after starting conditions calculation with trailer");
            if (Vhcl_Log_AnB != nullptr)
                Vhcl_Log_AnB("");
            forEachTrailer([](tTrailer &, tTrailerModel &tr) { Trailer_Print_AnB(&tr, ""); });
            Log("\n");
        }
    }

    Context c_;
    unsigned state0_ = 0;
};

} // namespace

extern "C" int CarAndTrailer_StaticCond_Calc(void)
{
    if (trailerCount() < 1 || !isSemi(trailer) || Vehicle.Source != VhclSource_Car || !car.Ready)
        return 0;
    sc = SolverState{};
    sc.errors0 = LogThreadErrorCount();
    const Context c{&Trailer, &Trailer2, &trailer, &trailer2, trailerCount() == 2 && isSemi(trailer2)};
    return Computation(c).run();
}
