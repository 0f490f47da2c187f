// CarSPMM.cpp — the suspension-parameter rig of the model checks: its keys, the vehicles it
// refuses, the car's set-up on the rig (the suspension settled, then a static equilibrium in two
// stages with the front wheels kept at their mean steer angle), "SPMM_Results.txt" with the set-up
// and the tests' sections, the six tests, and the clean-up that hands the car back without rig
// velocities and with relaxed tires.
#include "CarSPMMRig.h"

#include "CarMCPriv.h"
#include "CarPriv.h"
#include "Car_Susp.h"
#include "DrivManRecord.h"
#include "Log.h"
#include "MathUtils.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Steering.h"
#include "SysUtils.h"
#include "TireShell.h"
#include "VehicleControlRecord.h"
#include "VhclModel.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

using namespace vq::carmodel;

namespace vq::spmm {

namespace {

constexpr const char *ResFName = "SPMM_Results.txt";
// Eight unknowns describe the car itself (body height, two body angles, four wheels, steering
// wheel angle), and five more (three shifts, two rotations) join when the engine body is in use: 8
// + 5 = 13. Another unknown means raising this and extending gls_staruh, takeBase and solve
// together.
constexpr int kMaxUnknowns = 13;

// Counts evaluations of gls_staruh since the current solve began; the log lines and the
// equilibrium error messages print it.
int nIteration;
int refal_n;
// The solver works on offsets: refal_x holds the change from the base point refal_x0, and
// gls_staruh writes their sum into the car.
double refal_x[kMaxUnknowns], refal_x0[kMaxUnknowns];
double refal_work[kMaxUnknowns * (2 * kMaxUnknowns + 5)];
int refal_perm[kMaxUnknowns];

double frontRz()
{
    return (car.pSuspMod[0]->Tot[SuspKin_rz] + car.pSuspMod[1]->Tot[SuspKin_rz]) * 0.5;
}

void gls_HandleLogging(int n, const double *x, const double *f)
{
    if (SimCore.LogVerbose <= 3)
        return;
    char xs[512], fs[512];
    int lx = snprintf(xs, sizeof xs, "x:"), lf = snprintf(fs, sizeof fs, "f:");
    // snprintf returns the length it wanted to write, so lx or lf can pass the buffer size after a
    // cut-off; testing both before each round keeps the remaining size from going negative.
    for (int i = 0; i < n && lx < (int)sizeof xs && lf < (int)sizeof fs; i++) {
        lx += snprintf(xs + lx, sizeof xs - lx, " %8g", x[i]);
        lf += snprintf(fs + lf, sizeof fs - lf, " %8g", f[i]);
    }
    Log("%3d: %s   %s\n", nIteration, xs, fs);
}

// Residual function of the equilibrium search. It puts the trial state into the car, evaluates the
// car without advancing time, and hands back the accelerations that must vanish at rest. The order
// of the unknowns has to match takeBase, since both index the same refal_x0.
int gls_staruh(const double *x, double *f, void *)
{
    nIteration++;
    tBdyFrame &F = car.Fr1;
    F.t_0[2] = refal_x0[0] + x[0];
    F.r_zyx[0] = refal_x0[1] + x[1];
    F.r_zyx[1] = refal_x0[2] + x[2];
    for (int w = 0; w < 4; w++)
        wheelUnknown(*car.pSuspMod[w]) = refal_x0[3 + w] + x[3 + w];
    // The steering wheel angle is the unknown that lets the last basic residual, the front wheels'
    // mean steer angle, be met.
    VehicleControl.Steering.Ang = refal_x0[7] + x[7];
    tEMB &e = car.Eng;
    if (rig.WithEng) {
        double *dst[5] = {&e.t[0], &e.t[1], &e.t[2], &e.rx, &e.ry};
        for (int k = 0; k < 5; k++)
            *dst[k] = refal_x0[8 + k] + x[8 + k];
    }
    // Accelerations left by the previous trial are cleared first, so each evaluation starts from
    // the same condition.
    clearAccelerations();
    Car_Calc(0);
    f[0] = F.a_0[2];
    f[1] = F.ra_zyx[0];
    f[2] = F.ra_zyx[1];
    for (int w = 0; w < 4; w++)
        f[3 + w] = car.pSuspMod[w]->q0pp;
    // Not an acceleration but a constraint: the front pair must keep the mean angle recorded after
    // the suspension settled. It fixes the steering, giving eight equations for eight unknowns.
    f[7] = frontRz() - frame.rz_mean;
    if (rig.WithEng) {
        const double v[5] = {e.a[0], e.a[1], e.a[2], e.rax, e.ray};
        for (int k = 0; k < 5; k++)
            f[8 + k] = v[k];
    }
    gls_HandleLogging(refal_n, x, f);
    return 0;
}

// Makes the car's present state the base point for the next solve. Call it before solve, because
// gls_staruh adds its offsets to these values; the engine entries are filled only when the engine
// takes part.
void takeBase()
{
    const tBdyFrame &F = car.Fr1;
    refal_x0[0] = F.t_0[2];
    refal_x0[1] = F.r_zyx[0];
    refal_x0[2] = F.r_zyx[1];
    for (int w = 0; w < 4; w++)
        refal_x0[3 + w] = wheelUnknown(*car.pSuspMod[w]);
    refal_x0[7] = VehicleControl.Steering.Ang;
    if (rig.WithEng) {
        const tEMB &e = car.Eng;
        const double v[5] = {e.t[0], e.t[1], e.t[2], e.rx, e.ry};
        for (int k = 0; k < 5; k++)
            refal_x0[8 + k] = v[k];
    }
}

// Searches for the equilibrium around the base from takeBase, starting at zero offset. The callers
// treat a return of 1 or more as failure.
int solve()
{
    refal_n = rig.WithEng ? 13 : 8;
    nIteration = 0;
    for (double &v : refal_x)
        v = 0;
    const int rc = m_refal(refal_n, gls_staruh, refal_x, refal_work, refal_perm, nullptr, 1e-8);
    // The last evaluation leaves accelerations in the car; they are cleared so that they don't
    // carry over into what runs next.
    clearAccelerations();
    return rc;
}


// Looks up a tire's name for the report. The test run's entry wins; if it is absent, empty or the
// "-- unknown --" placeholder, the vehicle's entry is used, and failing that the placeholder
// itself.
std::string tireName(int i)
{
    char key[32];
    snprintf(key, sizeof key, "Tire.%d", i);
    const char *tr = SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, key, "") : "";
    if (tr != nullptr && tr[0] != '\0' && strcmp(tr, "-- unknown --") != 0)
        return tr;
    const char *v = SimCore.VehicleInf != nullptr ? iGetStrOpt(SimCore.VehicleInf, key, "-- unknown --") : nullptr;
    return v != nullptr ? v : "-- unknown --";
}

void writeHeader()
{
    const std::string hashes(77, '#');
    res("%s\n# SPMM modelcheck configuration and derived results\n%s\n", hashes.c_str(), hashes.c_str());
    char date[64];
    GetLocalDateStr(date, sizeof date, "%Y-%m-%d  %H:%M:%S", nullptr);
    res("\n%-18s:  %s\n", "Creation Date", date);
    res("\n\n");
    res("Parameter Sets:\n---------------\n\n");
    const char *vhcl = SimCore.TestRun != nullptr ? iGetStrOpt(SimCore.TestRun, "Vehicle", "-- unknown --") : nullptr;
    res("%-18s:  %s\n", "Vehicle", vhcl != nullptr ? vhcl : "-- unknown --");
    tInfos *vp = SimCore.VehicleInf;
    const char *sf = vp != nullptr ? iGetStrOpt(vp, "SuspF.Kin.0.FName", "(vehicle parameter set)") : nullptr;
    const char *sr = vp != nullptr ? iGetStrOpt(vp, "SuspR.Kin.0.FName", "(vehicle parameter set)") : nullptr;
    res("%-18s:  %s\n", "Susp Front", sf != nullptr ? sf : "(vehicle parameter set)");
    res("%-18s:  %s\n", "Susp Rear", sr != nullptr ? sr : "(vehicle parameter set)");
    const char *tl[4] = {"Tire front left", "Tire front right", "Tire rear left", "Tire rear right"};
    for (int i = 0; i < 4; i++)
        res("%-18s:  %s\n", tl[i], tireName(i).c_str());
}

void writeSetup()
{
    res("\n\n");
    res("Setup information:\n------------------\n\n");
    // The set-up state is stored before the wheel quantities are computed, and the table below
    // reads those quantities from SPMM.W.
    GetState(&SPMM_init);
    SPMM_General_CalcQuants();
    res("%22s%s\n", "", "FL          FR          RL         RR");
    res("%s\n", std::string(63, '-').c_str());
    struct Row {
        const char *label;
        double scale;
        double (*get)(const tSPMMWheel &);
    };
    // The scale turns internal units into the printed ones: a toe of 0.01 rad prints as 0.57 deg,
    // a wheel center at 0.3 m as 300.00 mm.
    const Row rows[6] = {
        {"X wheel center [mm] ", 1000, [](const tSPMMWheel &W) { return W.wc[0]; }},
        {"Y wheel center [mm] ", 1000, [](const tSPMMWheel &W) { return W.wc[1]; }},
        {"Z wheel center [mm] ", 1000, [](const tSPMMWheel &W) { return W.wc[2]; }},
        {"Toe [deg]           ", 57.29577951, [](const tSPMMWheel &W) { return W.steer; }},
        {"Camber [deg]        ", 57.29577951, [](const tSPMMWheel &W) { return W.cam; }},
        {"Normal force [N]    ", 1, [](const tSPMMWheel &W) { return W.f[2]; }},
    };
    for (const Row &r : rows) {
        res("%-20s", r.label);
        for (int w = 0; w < 4; w++)
            res("%8.2f   ", r.scale * r.get(SPMM.W[w]));
        res("\n");
    }
    res("\n\n");
    res("Derived results:\n----------------\n");
}

// Lets a tire's slip settle on the plates with a carrier velocity (or rim speed) that drives it
// back: `slip` reads the slip, `drive` sets the velocity for it; bounded by the settling steps.
// A tire that answers the drive more strongly than the loop's fixed gain assumes (a slip formed
// at stand-still over a small reference speed) makes the loop overshoot and grow without bound,
// to non-finite forces the car's start then integrates: the loop ends as soon as the slip grows.
template <class Slip, class Drive> void relax(int wheel, Slip slip, Drive drive)
{
    tTire *t = car.pTire[wheel];
    // Starting from the present slip means the growth test can't end the loop on its first pass.
    double last = slip(t->IF);
    for (int i = 0; i < frame.nCycWait; i++) {
        const double s = slip(t->IF);
        // Three ways out: the slip has practically vanished, it is no longer finite, or it is
        // larger than in the step before. Equal slip carries on, up to nCycWait steps.
        if (std::fabs(s) < 1e-16 || !std::isfinite(s) || std::fabs(s) > std::fabs(last))
            break;
        last = s;
        drive(s);
        tireStepOnPlates(wheel, 0.001);
    }
    // Whichever way the loop ended, the driving velocity goes back to zero, so none is left on the
    // car.
    drive(0.0);
}

// Runs after every requested check, also when the vehicle was refused or the set-up failed early.
// It therefore can't assume an open results file, tires on each wheel or a particular wheel count.
void cleanUp()
{
    if (frame.ResFile != nullptr) {
        const char *why = "";
        // A write error may only show up on closing, so it is reported here; it is logged but
        // doesn't change the result of the check.
        if (PathOutClose(&frame.ResOut, 1, &why) != 0)
            LogErrF(EC_Init, "Can't write file '%s' for SPMM modelcheck: %s", frame.ResPath.c_str(), why);
        frame.ResFile = nullptr;
    }
    for (int w = 0; w < wheelCount(); w++) {
        tSuspMod *m = car.pSuspMod[w];
        for (tTire *t : {car.pTire[w], hasTwin(w) ? car.pTwinTire[w] : nullptr})
            if (t != nullptr)
                t->IF.Rim_rotv = t->IF.Rim_rot = 0;
        for (double *v : {m->v_0, m->omega_0, m->v_2, m->omega_2})
            v[0] = v[1] = v[2] = 0;
        // The tires relax where the rig left them, under their rest load on the plates.
        if (car.pTire[w] != nullptr && car.pTire[w]->Inst != nullptr) {
            // The lateral carrier velocity opposes the slip angle: Alpha = 0.01 gives v_2[1] = -4.
            relax(
                w, [](const tTireIF &IF) { return IF.Alpha; }, [m](double s) { m->v_2[1] = -400 * s; });
            // Same scheme along the wheel, with the rim speed as the drive: Slp = 0.001 gives a
            // Rim_rotv of -4, also set on a twin tire if there is one.
            relax(
                w, [](const tTireIF &IF) { return IF.Slp; },
                [w](double s) {
                    car.pTire[w]->IF.Rim_rotv = -4000 * s;
                    if (hasTwin(w))
                        car.pTwinTire[w]->IF.Rim_rotv = -4000 * s;
                });
        }
        // The next car step recomputes the carrier's pose.
        setIdentity(m->Tr2Fr0);
        setIdentity(m->Tr2Fr1);
        m->t_0[0] = m->t_0[1] = m->t_0[2] = 0;
    }
    Vehicle.SPMMActive = Vehicle.SPMMPASMode = Vehicle.SPMMRackLocked = 0;
    rig.StabiOff = rig.WrapTires = 0;
}

// Indexed in step with the tests array in runRig; reorder both together.
const char *const failMsg[6] = {
    "Calculating SPMM vertical motion failed",
    "Calculating SPMM roll motion failed",
    "Calculating SPMM steering motion failed",
    "Calculating SPMM lateral compliance test failed",
    "Calculating SPMM aligning torque compliance test failed",
    "Calculating SPMM longitudinal compliance test failed",
};

// The rig on a car it can hold: set-up, results file and tests; the clean-up follows.
int runRig(tInfos *inf)
{
    for (int w = 0; w < rigWheels(); w++) {
        const tTire *t = car.pTire[w];
        // A wheel without a tire or without a tire instance gets a damping of 0 instead of being
        // read through a null pointer.
        const tTireHead *h = t != nullptr && t->Inst != nullptr ? static_cast<const tTireHead *>(t->Inst) : nullptr;
        frame.TireDamping[w] = h != nullptr ? h->Radial_Damping : 0;
    }
    // Must be set before the first takeBase and solve, since it decides between 8 and 13 unknowns.
    rig.WithEng = car.Eng.InUse ? 1 : 0;
    memset(&SPMM, 0, sizeof SPMM);
    memset(&SPMM_init, 0, sizeof SPMM_init);
    memset(&SPMM_staruh, 0, sizeof SPMM_staruh);
    frame.Verbose = (int)iGetLongOpt(inf, "SPMM.Verbose", 0);
    // With the default, the suspension settles for 3000 steps of 0.001 s, that is 3 s; the same
    // number bounds the tire relaxation in cleanUp.
    frame.nCycWait = (int)iGetLongOpt(inf, "SPMM.nCycWait", 3000);
    frame.qRackLim = iGetDblOpt(inf, "SPMM.qRackLim", 1e-6);
    frame.fac_Rack2Zero = iGetDblOpt(inf, "SPMM.fac_Rack2Zero", 2.0);
    frame.UpdateRate = updateRateSteps(iGetLongOpt(inf, "SPMM.UpdateRate", 5));
    rig.StabiOff = rig.WrapTires = 0;

    const std::string path =
        std::string(SimCore.ModelCheckDir != nullptr ? SimCore.ModelCheckDir : ".") + "/" + ResFName;
    const char *why = "";
    if (PathOutOpen(&frame.ResOut, path.c_str(), &why) != 0) {
        LogErrF(EC_Init, "Can't open file '%s' for SPMM modelcheck: %s", path.c_str(), why);
        return -1;
    }
    // From here res writes to the file, and cleanUp knows it has one to close.
    frame.ResFile = frame.ResOut.fp;
    frame.ResPath = path;

    // The settling starts from zero deflections, rates and forces, so its result doesn't depend on
    // what the car did before.
    for (int w = 0; w < wheelCount(); w++) {
        tSuspMod *m = car.pSuspMod[w];
        m->q0 = m->q1 = m->q2 = m->q0p = m->q1p = m->q2p = 0;
        m->GenFrc[0] = m->GenFrc[1] = m->GenFrc[2] = 0;
        for (double *v : {m->Frc2C_1, m->Frc2C_2, m->Trq2C_1, m->Trq2C_2, m->Frc2CExt_1, m->Trq2CExt_1,
                          m->TireCP.Tire.FrcC, m->TireCP.Tire.TrqC})
            v[0] = v[1] = v[2] = 0;
    }
    // From here on the tires stand on the rig's plates, never on the road under the car.
    Vehicle.SPMMActive = 1;
    for (int i = 0; i < frame.nCycWait; i++)
        Car_Susp_KnC_Calc(0.001);
    // Taken after settling and before the first solve, because both equilibrium stages use it as
    // the steer target.
    frame.rz_mean = frontRz();

    car_SimPhase_Set(SP_PrepModelKO);
    Vehicle.SPMMPASMode = 0;
    DrivMan.SteerBy = 1;
    for (double &v : refal_x0)
        v = 0;
    takeBase();
    if (solve() >= 1) {
        LogErrF(EC_Init, "Calculating vehicle equilibrium for SPMM modelcheck (nIter=%d)", nIteration);
        return -1;
    }
    // The second stage repeats the search in the next simulation phase, with the state the first
    // one left as its new base.
    car_SimPhase_Set(SP_PrepWhlPlane);
    takeBase();
    if (solve() >= 1) {
        LogErrF(EC_Init, "Calculating vehicle equilibrium for SPMM modelcheck (2) (nIter=%d)", nIteration);
        return -1;
    }
    // The state at the solution, not at the solver's last trial.
    {
        double f[kMaxUnknowns];
        gls_staruh(refal_x, f, nullptr);
        clearAccelerations();
    }
    if (frame.Verbose)
        LogStates("Initial state after set-up", 0);

    writeHeader();
    writeSetup();
    // Kept after the report is written, as a second stored state beside SPMM_init.
    GetState(&SPMM_staruh);

    frame.iSteer2q = Steering.L.iSteer2q;
    // A steering ratio this close to zero ends the run before the tests, with the header and
    // set-up table already in the file.
    if (std::fabs(frame.iSteer2q) < 1e-9) {
        LogErrF(EC_Init, "SPMM: failed to read steering ratio wheel->rack");
        return 0;
    }
    car_SimPhase_Set(SP_Sim);
    Vehicle.SPMMPASMode = 1;
    Vehicle.SPMMRackLocked = 0;
    Vehicle.SPMMActive = 1;
    int (*const tests[6])(tInfos *) = {SPMM_VertMotion, SPMM_RollMotion, SPMM_SteerMotion,
                                       SPMM_LatComp,    SPMM_AlignComp,  SPMM_LongComp};
    for (int i = 0; i < 6; i++) {
        const int rc = tests[i](inf);
        // A negative result gets its message here and a positive one is reported by
        // Calc_ModelCheck_SPMM as an abort; either one skips the remaining tests.
        if (rc < 0)
            LogErrF(EC_Init, "%s", failMsg[i]);
        if (rc != 0)
            return rc;
    }
    return 0;
}

} // namespace

// True once the simulation state differs from the one noted at the start, or when the next state
// lies in the range from SCState_End to SCState_ShutDown.
bool stopRequested()
{
    const unsigned state = __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
    const int next = SimCore_State_Next();
    return state != frame.SCState || (next >= SCState_End && next <= SCState_ShutDown);
}

// Compares with the count taken at the start of the check, so earlier errors don't matter but
// errors logged by the rig itself do.
bool errorLogged()
{
    return LogGetErrorCount() != frame.nError;
}

// Logs the pose in mm and degrees, converted from the model's m and rad. The time t is only
// printed; it selects nothing.
void LogStates(const char *label, double t)
{
    const tBdyFrame &F = car.Fr1;
    Log("%s at T=%g\n", label, t);
    Log("  Vehicle tz[mm],rx,ry[deg]:  %+8g %+8g %+8g\n", 1000 * F.t_0[2], RadToDeg * F.r_zyx[0],
        RadToDeg * F.r_zyx[1]);
    std::string line = "  Carrier q0[mm]:             ";
    for (int w = 0; w < rigWheels(); w++) {
        char v[32];
        snprintf(v, sizeof v, "%+8g ", 1000 * car.pSuspMod[w]->q0);
        line += v;
    }
    Log("%s\n", line.c_str());
    if (rigWheels() >= 4) {
        const double z[4] = {wheelFz(0), wheelFz(1), wheelFz(2), wheelFz(3)};
        Log("  Force Fz[N]:                %+8g %+8g (%+8g) %+8g %+8g (%+8g)\n", z[0], z[1], z[0] + z[1], z[2], z[3],
            z[2] + z[3]);
        Log("  Steer wheel angle[deg]:     %+8g  -> rz FL,FR[deg]: %+8g %+8g\n", RadToDeg * VehicleControl.Steering.Ang,
            RadToDeg * car.pSuspMod[0]->Tot[SuspKin_rz], RadToDeg * car.pSuspMod[1]->Tot[SuspKin_rz]);
    }
    if (rig.WithEng) {
        const tEMB &e = car.Eng;
        Log("Eng t[mm]: %g %g %g  r_xy[deg]: %g %g\n", 1000 * e.t[0], 1000 * e.t[1], 1000 * e.t[2], RadToDeg * e.rx,
            RadToDeg * e.ry);
    }
    Log("\n");
}

// printf-style output to the results file; without an open file the call does nothing.
void res(const char *format, ...)
{
    if (frame.ResFile == nullptr)
        return;
    va_list ap;
    va_start(ap, format);
    vfprintf(frame.ResFile, format, ap);
    va_end(ap);
}

} // namespace vq::spmm

using namespace vq::spmm;

// Entry point of the check. Returns 0 when it wasn't requested or ran through, a negative value on
// refusal or failure, and a positive one when a test was aborted.
extern "C" int Calc_ModelCheck_SPMM(tInfos *inf)
{
    const unsigned phase = Car.SimPhase;
    // The reset comes first: it clears results left by an earlier run, and the state and error
    // count noted next are what stopRequested and errorLogged compare against.
    frame = Frame{};
    frame.SCState = __atomic_load_n(&SimCore.State, __ATOMIC_ACQUIRE);
    frame.nError = LogGetErrorCount();
    if (iGetLongOpt(inf, "SPMM.DoIt", 0) != 1)
        return 0;
    // The rig drives the steering wheel and the brakes; the test run gets them back as they were.
    const tVehicleControl vcSaved = VehicleControl;
    const int steerBy = DrivMan.SteerBy;
    int rc;
    if (VehicleModelId != 0) {
        LogErrF(EC_Init, "SPMM modelcheck does not support flexible vehicle body");
        rc = -1;
    } else if (Vehicle_nAxle != 0 || wheelCount() < 4) {
        LogErrF(EC_Init, "SPMM modelcheck supports only 2-axle vehicle model");
        rc = -1;
    } else if (car.Cab.InUse || car.Plf.InUse) {
        LogErrF(EC_Init, "SPMM modelcheck does not support cab and platform bodies");
        rc = -1;
    } else if (car.AxleR_TwinTiresOn) {
        LogErrF(EC_Init, "SPMM modelcheck does not work with twin tires");
        rc = -1;
    } else {
        rc = runRig(inf);
    }
    // The clean-up comes before the restores, so the test run's controls, steering mode and
    // simulation phase are the last things written. Refused vehicles take this path too.
    cleanUp();
    VehicleControl = vcSaved;
    DrivMan.SteerBy = steerBy;
    car_SimPhase_Set((int)phase);
    if (rc > 0)
        LogErrF(EC_Init, "Calculating SPMM aborted");
    return rc;
}
