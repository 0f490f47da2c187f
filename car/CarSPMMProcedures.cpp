// CarSPMMProcedures.cpp — the rig's six test procedures: vertical motion, roll, steering,
// lateral, aligning-torque and longitudinal compliance, 17 variations. Each variation starts from
// the rest state, sweeps its input from 0 up to its upper limit, down to its lower limit and back
// to 0, writes the rig's quantities into a result file of its own and fits the characteristic
// values of its section in "SPMM_Results.txt" over the recorded samples.
#include "CarSPMMRig.h"

#include "CarMCPriv.h"
#include "CarPriv.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "PowerTrain.h"
#include "VehicleControlRecord.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace vq::carmodel;

namespace vq::spmm {

namespace {

// Range limits given in degrees are scaled by this, and 57.29577951 converts back for labels and
// results: 5 degrees become 0.08726646 rad and print as 5 again with %g. The rotv keys of the roll
// and steering tests are not scaled, so they must already be in rad/s.
constexpr double kDeg = 0.017453292; // degrees of the keys to rad
constexpr double kMm = 0.001;
// Must equal the step that Vehicle_SPMM_Calc advances, because the steering angle and the load
// ramps are integrated here with this value while the rig moves the car on by its own step.
constexpr double kDt = 0.001;

// A phase that cannot reach its limit (a limit the suspension cannot produce, a plate load the car
// cannot take up) would step for ever; rates of 0 or of the wrong sign are refused before. A phase
// may take twice the steps its travel needs at its rate, plus a margin for the load controllers
// to settle, and at most ten times the longest phase of the default settings (the 3000 N of the
// compliance tests at 50 N/s, 60 000 steps).
constexpr long kMaxPhaseSteps = 600000;
// Added to each bound, so that even a sweep with very little travel leaves the controllers 5 s of
// simulated time.
constexpr long kPhaseMargin = 5000;
// The body travel a load sweep may need at most: no suspension moves further.
constexpr double kMaxBodyTravel = 0.5; // m

// Shared by all procedures and handed to the rig in every step. settle() clears the loads and
// switches on Fx, Fy and Mz. The vertical, roll and steering tests never write loads, so their
// plates prescribe zero horizontal force and zero aligning torque; the compliance tests ramp the
// values wheel by wheel.
tSPMMDemand demand;
// How far the running variation drives the axles, from its result file on; and that file's name.
vq::carmodel::mc::MapRangeWatch mapRange;
// An empty name means that the variation has not got as far as its result file; endVariation()
// then leaves out the range report.
std::string variationFile;

// Turns a travel and its rate, both in the same unit, into a step limit for runPhase(). The
// lateral default of -3000 to 3000 N at 50 N/s gives 2 * 6000 / 50 / 0.001 + 5000 = 245000 steps.
long phaseBound(double travel, double rate)
{
    const double r = std::fabs(rate);
    // Written as a negated comparison so that a NaN rate gets the cap as well, not just a zero
    // one.
    if (!(r > 0))
        return kMaxPhaseSteps;
    const double steps = 2 * std::fabs(travel) / r / kDt + kPhaseMargin;
    // The comparison is made in double before the cast: a huge, infinite or NaN step count fails
    // it and yields the cap, so no value out of range is converted to long.
    return steps < (double)kMaxPhaseSteps ? (long)steps : kMaxPhaseSteps;
}

// One rig step, ended by a logged error or a stop request.
enum class StepEnd { Go, Stop, Fail };

// A stop request is tested before the error state, so when both are present the variation ends
// with 1 and not with -1.
StepEnd checkStep()
{
    if (stopRequested())
        return StepEnd::Stop;
    if (errorLogged())
        return StepEnd::Fail;
    return StepEnd::Go;
}

// Runs `step` while `cond` holds: 0 when the limit was passed, 1 stopped, -1 after an error or
// when the bound was hit (with a message naming the test's keys).
int runPhase(const std::function<bool()> &cond, const std::function<void()> &step, long bound, const char *keys)
{
    // The condition is tested before each step, so a phase whose limit is already passed at its
    // start runs no step and returns 0. Exactly `bound` steps are allowed; the message comes when
    // the condition still holds after them.
    long n = 0;
    while (cond()) {
        if (n++ >= bound) {
            // The format puts one pair of quotes around `keys`. Callers that name two keys
            // therefore pass them as "a', 'b", which prints as 'a', 'b'.
            LogErrF(EC_Init, "SPMM: limit not reached within %ld steps, check '%s'", bound, keys);
            return -1;
        }
        step();
        const StepEnd e = checkStep();
        if (e == StepEnd::Stop)
            return 1;
        if (e == StepEnd::Fail)
            return -1;
    }
    return 0;
}

// A rate that is 0 or negative never carries a sweep to its limit: refused with the key named.
bool positiveRate(const char *key, double rate)
{
    // A NaN fails this comparison too and is refused along with zero and negative rates.
    if (rate > 0)
        return true;
    LogErrF(EC_Init, "SPMM: '%s' = %g: the rate must be positive", key, rate);
    return false;
}

// "lo hi" of a range key; a missing key or a table of another shape leaves the defaults.
void readRange(tInfos *inf, const std::string &key, double &lo, double &hi)
{
    // There is room for two rows although one is expected. The limits are replaced only for
    // exactly one row, and they stay in the unit of the key: callers scale them to rad or m
    // afterwards.
    double buf[4];
    int rows = 0;
    const int rc = iGetTableOpt(inf, key.c_str(), buf, 4, 2, &rows);
    if (rc == 0 && rows == 1) {
        lo = buf[0];
        hi = buf[1];
    } else if (rc == 0 && rows > 1) {
        LogErrF(EC_Init, "SPMM: '%s' takes one row of two values", key.c_str());
    }
}

double dbl(tInfos *inf, const std::string &key, double def)
{
    return iGetDblOpt(inf, key.c_str(), def);
}

// The prefix has to end with its dot, since "Active" is appended directly. Without the key the
// test runs, because the default is 1.
bool active(tInfos *inf, const char *prefix)
{
    return iGetLongOpt(inf, (std::string(prefix) + "Active").c_str(), 1) != 0;
}

// Every rig step of the procedures goes through here, settling included, so the range watch
// samples the state right after the rig has moved it. Calling Vehicle_SPMM_Calc directly would
// leave gaps in that watch.
void step()
{
    Vehicle_SPMM_Calc(&demand);
    mapRange.sample();
}


// The recorded samples of the quantities a section fits.
class Logs {
public:
    // Logging is switched on by name here, so the object has to be built before the sweep whose
    // samples it should hold. The procedures create it after openVariation(), which sets up the
    // output quantities first.
    explicit Logs(std::vector<std::string> names) : names_(std::move(names))
    {
        for (const std::string &n : names_)
            OutQuant_EnableLog(n.c_str());
    }
    // Collects the vectors in the order of names_, which get() relies on to pair a name with its
    // samples by index. Call it once, after the sweep; until then fit() finds nothing and gives
    // zeros.
    void take()
    {
        for (const std::string &n : names_)
            vecs_.push_back(OutQuant_TakeLog(n.c_str()));
    }
    // The vectors taken belong to this object and are freed here. In the procedures that happens
    // after endVariation() has closed the output, as the object lives until the function returns.
    // Copying is deleted because two owners would free the same vectors twice.
    ~Logs()
    {
        for (tDoubleVec *v : vecs_)
            OutQuant_FreeDoubleVec(v);
    }
    Logs(const Logs &) = delete;
    Logs &operator=(const Logs &) = delete;
    // Intercept and slope of y over x in [lo, hi]; 0 for both without samples.
    void fit(const std::string &x, const std::string &y, double lo, double hi, double &c, double &s) const
    {
        c = s = 0;
        const tDoubleVec *vx = get(x), *vy = get(y);
        if (vx == nullptr || vy == nullptr)
            return;
        // Two quantities may have recorded different numbers of samples; pairing stops at the
        // shorter vector so that neither is read past its end.
        const int n = vx->nValues < vy->nValues ? vx->nValues : vy->nValues;
        GetGradient(n, vx->Values, vy->Values, lo, hi, &c, &s);
    }

private:
    const tDoubleVec *get(const std::string &name) const
    {
        for (size_t i = 0; i < names_.size() && i < vecs_.size(); i++)
            if (names_[i] == name)
                return vecs_[i];
        return nullptr;
    }
    std::vector<std::string> names_;
    std::vector<tDoubleVec *> vecs_;
};

// The defaults suit the tests that hold the wheels with the brake: brake fully on, stabilisers in,
// no wheel wrapping. A variation overrides just what differs.
struct Switches {
    double brake = 1;
    int stabiOff = 0;
    int wrap = 0;
};

// The common start of a variation up to the settled, recorded initial state: 0, 1 stopped, -1
// the rack did not reach zero.
int settle(const Switches &sw, bool rackToZero, const char *rackMsg)
{
    // Everything a former variation left behind is reset before the first step: quantities, car
    // state, rig switches, brake, steering mode and loads. Without this the loads reached at the
    // end of one compliance sweep would act on the next variation.
    memset(&SPMM, 0, sizeof SPMM);
    Reset2Staruh();
    rig.StabiOff = sw.stabiOff;
    rig.WrapTires = sw.wrap;
    VehicleControl.Brake = sw.brake;
    VehicleControl.BrakePark = 0;
    // Settling runs with the rack unlocked and mode 1 for every variation, since the loop below
    // moves the rack through the steering wheel. openVariation() sets the variation's own lock and
    // mode once this has finished.
    Vehicle.SPMMRackLocked = 0;
    Vehicle.SPMMPASMode = 1;
    memset(&demand, 0, sizeof demand);
    demand.FxOn = demand.FyOn = demand.MzOn = 1;
    // The sign of the steering ratio decides which way the wheel must turn to reduce q2; with the
    // wrong sign the loop would push the rack away from zero.
    const double sg = frame.iSteer2q < 0 ? -1 : 1;
    for (int i = 0; i < frame.nCycWait; i++) {
        step();
        const StepEnd e = checkStep();
        if (e == StepEnd::Stop)
            return 1;
        if (e == StepEnd::Fail)
            return -1;
        if (!rackToZero)
            continue;
        const double q2 = car.pSuspMod[0]->q2;
        // Each step takes a fraction of the remaining rack displacement off the steering wheel
        // angle, so the corrections shrink as q2 approaches zero.
        VehicleControl.Steering.Ang -= sg * q2 * frame.fac_Rack2Zero;
        // Leaving early needs both a centred rack and more than a tenth of the waiting time, so a
        // rack that is centred from the start does not cut the settling short. With nCycWait =
        // 1000 the first possible exit is at i = 101. Variations that do not centre the rack use
        // all cycles.
        if (i > 0.1 * frame.nCycWait && std::fabs(q2) < frame.qRackLim)
            break;
    }
    if (rackToZero && std::fabs(car.pSuspMod[0]->q2) > frame.qRackLim) {
        LogErrF(EC_Init, "%s", rackMsg);
        return -1;
    }
    // This recorded state is the reference for the sweeps: the steering angle of the steering test
    // and the wheel loads of the compliance tests are measured from it. It must be taken after the
    // settling and before any input is applied.
    GetState(&SPMM_init);
    return 0;
}

// The variation's result file: 0, or -1 when it cannot be created.
int openResult(const char *file)
{
    // The quantities are declared after OutQuant_Init and before the file is created. The name is
    // stored before the creation is tried, so a failed creation still gets its range report in
    // endVariation().
    mapRange.begin();
    variationFile = file;
    OutQuant_Init(-1);
    SPMM_DeclQuants();
    OutQuant_Additional();
    return ModelCheck_CreateFile(file) < 0 ? -1 : 0;
}

// The variation's steering mode, then its result file: 0, or -1 when the file cannot be created.
int openVariation(int locked, int pas, const char *file)
{
    Vehicle.SPMMRackLocked = locked;
    Vehicle.SPMMPASMode = pas;
    return openResult(file);
}

// The quantity names of every wheel's prefix joined with each suffix, wheel by wheel.
std::vector<std::string> perWheel(std::initializer_list<const char *> suffixes)
{
    std::vector<std::string> names;
    for (const char *p : posstr)
        for (const char *q : suffixes)
            names.push_back(std::string(p) + q);
    return names;
}

// Ends a variation's output; a finished one adds its progress.
int endVariation(int rc)
{
    // The report needs the name, and clearing it afterwards keeps the next variation from being
    // reported under it if that one ends before it opens a file.
    if (!variationFile.empty())
        mapRange.report(("SPMM test '" + variationFile + "'").c_str());
    variationFile.clear();
    OutQuant_End();
    if (rc == 0)
        ModelCheck_IncrProgress(10);
    return rc;
}

// Returns the code of settle(): 0 to go on, otherwise the caller must leave through
// endVariation(). A pending stop request is caught before the car is reset.
int startVariation(const char *verboseLine, const Switches &sw, bool rackToZero, const char *rackMsg)
{
    if (stopRequested()) {
        OutQuant_End();
        return 1;
    }
    if (frame.Verbose)
        Log("%s", verboseLine);
    return settle(sw, rackToZero, rackMsg);
}

// The three phases of a sweep of `value` between lo and hi at +rate/-rate; `before(i)` runs
// before phase i (1..3) and sets the rate.
struct Sweep {
    // Reads the quantity that ends a phase. Its unit must be that of lo and hi; labelScale
    // converts the limits to the unit of the labels, for example 0.02 m times 1000 to "State at
    // +20mm".
    std::function<double()> swept;
    std::function<void(int phase)> before;
    std::function<void()> step;
    double lo, hi;
    // One bound serves all three phases, so it has to cover the longest of them, the way from hi
    // down to lo. Callers therefore compute it from hi - lo.
    long bound;
    const char *keys;
    const char *labelHi, *labelLo, *labelBack;
    double labelScale;
};

// The plate-load ramp of a compliance test: its keys, defaults and phase labels.
struct Ramp {
    // The limits and the rate are in N and N/s, or Nm and Nm/s, the units of the contact loads, so
    // setRamp() uses them unscaled. The default range is symmetric, from -lim to lim.
    const char *range, *rate;
    double lim, defRate;
    const char *keys; // both keys, for the message of a phase that does not end
    const char *labelHi, *labelLo, *labelBack;
};
constexpr Ramp kLatRamp{"SPMM.LatComp.range",
                        "SPMM.LatComp.dFrc_dt",
                        3000,
                        50,
                        "SPMM.LatComp.range', 'SPMM.LatComp.dFrc_dt",
                        "State at +%gN",
                        "State at %gN",
                        "State back at 0N"};
constexpr Ramp kAlignRamp{"SPMM.AlignComp.range",
                          "SPMM.AlignComp.dTrq_dt",
                          300,
                          20,
                          "SPMM.AlignComp.range', 'SPMM.AlignComp.dTrq_dt",
                          "State at +%gNm",
                          "State at %gNm",
                          "State back at 0Nm"};
constexpr Ramp kLongRamp{"SPMM.LongComp.range",
                         "SPMM.LongComp.dFrc_dt",
                         3000,
                         50,
                         "SPMM.LongComp.range', 'SPMM.LongComp.dFrc_dt",
                         "State at +%gN",
                         "State at %gN",
                         "State back at 0N"};

int runSweep(const Sweep &s)
{
    char label[128];
    s.before(1);
    int rc = runPhase([&] { return s.swept() < s.hi; }, s.step, s.bound, s.keys);
    if (rc != 0)
        return rc;
    if (frame.Verbose) {
        snprintf(label, sizeof label, s.labelHi, s.hi * s.labelScale);
        LogStates(label, SPMM.time);
    }
    s.before(2);
    rc = runPhase([&] { return s.swept() > s.lo; }, s.step, s.bound, s.keys);
    if (rc != 0)
        return rc;
    if (frame.Verbose) {
        snprintf(label, sizeof label, s.labelLo, s.lo * s.labelScale);
        LogStates(label, SPMM.time);
    }
    s.before(3);
    // The way back runs upwards, so it makes steps only when phase 2 ended below zero. The sweep
    // ends with the first value at or above zero, not exactly on it.
    rc = runPhase([&] { return s.swept() < 0; }, s.step, s.bound, s.keys);
    if (rc != 0)
        return rc;
    if (frame.Verbose)
        LogStates(s.labelBack, SPMM.time);
    return 0;
}

// ---- vertical motion ----------------------------------------------------------------------------

struct PitchCtrl {
    double refF = 0, refR = 0;
    double P = 0, I = 0;
    double integral = 0;
};

int vertStd(tInfos *inf)
{
    int rc = startVariation("\nSPMM vertical test: variation standard (0...2g)\n", Switches{}, false, "");
    if (rc != 0)
        return endVariation(rc);
    PitchCtrl pc;
    // The axle loads of the settled car are the 1 g reference. The range of this test is given in
    // multiples of them, so they must be read before the body moves.
    pc.refF = axleLoad(0);
    pc.refR = axleLoad(1);
    if (openResult("SPMM_Vertical_Std") != 0)
        return endVariation(-1);
    double lo = 0, hi = 2.2;
    readRange(inf, "SPMM.Vertical.Std.range", lo, hi);
    const double vel = dbl(inf, "SPMM.Vertical.Std.vel", 2.9) * kMm;
    if (!positiveRate("SPMM.Vertical.Std.vel", vel))
        return endVariation(-1);
    pc.P = dbl(inf, "SPMM.Vertical.Std.P_pitch", 0.01);
    pc.I = dbl(inf, "SPMM.Vertical.Std.I_pitch", 1e-4);
    SPMM_General_CalcQuants();
    SPMM_KinRollCenter_CalcQuants();
    // The limits are loads per axle. With a front reference of 8000 N the default range runs from
    // 0 to 17600 N on that axle.
    const double loF = pc.refF * lo, loR = pc.refR * lo, hiF = pc.refF * hi, hiR = pc.refR * hi;
    auto one = [&] {
        step();
        SPMM_General_CalcQuants();
        SPMM_KinRollCenter_CalcQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.tbounce) > 1e-6);
        // The error is the difference of the relative axle loads in percent, and the pitch rate
        // keeps both axles at the same multiple of their rest load. With 8000 N and 6000 N at rest
        // and 8400 N and 6150 N now, e = 100 * (1.025 - 1.05) = -2.5; on a cleared integral the
        // rate becomes -0.00025 - 0.025 = -0.02525 rad/s, which acts in the next step.
        const double e = 100 * (axleLoad(1) / pc.refR - axleLoad(0) / pc.refF);
        // I_pitch is a gain per step and is not multiplied by the step size, so a different step
        // would change how fast the controller acts.
        pc.integral += pc.I * e;
        car.Fr1.rv_zyx[1] = pc.integral + pc.P * e;
    };
    auto wheelsLoaded = [] {
        for (int w = 0; w < rigWheels(); w++)
            if (wheelFz(w) <= 0)
                return false;
        return true;
    };
    // The travel needed to reach a load is not known beforehand, so the bound uses the largest
    // body travel. At the default 2.9 mm/s this allows about 349800 steps per phase.
    const long bound = phaseBound(kMaxBodyTravel, vel);
    const char *keys = "SPMM.Vertical.Std.range', 'SPMM.Vertical.Std.vel";
    char label[64];
    car.Fr1.v_0[2] = vel;
    // Raising the body unloads the tires. The phase ends as soon as one axle is down to its limit
    // or one wheel has lost its load, so with a lower limit of 0 the wheel check can end it first.
    rc = runPhase([&] { return axleLoad(0) > loF && axleLoad(1) > loR && wheelsLoaded(); }, one, bound, keys);
    if (rc == 0 && frame.Verbose) {
        snprintf(label, sizeof label, "State at %gg", lo);
        LogStates(label, SPMM.time);
    }
    if (rc == 0) {
        // The correction gathered while the body moved one way does not fit the opposite
        // direction, so each reversal starts with an empty integral.
        pc.integral = 0;
        car.Fr1.v_0[2] = -vel;
        // The first axle to reach its upper load ends the phase; the pitch control keeps the other
        // one close to its own limit.
        rc = runPhase([&] { return axleLoad(0) < hiF && axleLoad(1) < hiR; }, one, bound, keys);
        if (rc == 0 && frame.Verbose) {
            snprintf(label, sizeof label, "State at %gg", hi);
            LogStates(label, SPMM.time);
        }
    }
    if (rc == 0) {
        pc.integral = 0;
        car.Fr1.v_0[2] = vel;
        // The return is judged by the body's travel and not by its loads, so the sweep closes at
        // the height it started from.
        rc = runPhase([&] { return SPMM.tbounce < 0; }, one, bound, keys);
        if (rc == 0 && frame.Verbose)
            LogStates("State back at 1g", SPMM.time);
    }
    // Stops the body after a failed or stopped phase as well, since the drive rates otherwise keep
    // the value of the last step.
    car.Fr1.v_0[2] = car.Fr1.rv_zyx[1] = 0;
    return endVariation(rc);
}

int vertFric(tInfos *inf)
{
    int rc = startVariation("\nSPMM vertical test: variation friction (+-20mm)\n", Switches{}, false, "");
    if (rc != 0)
        return endVariation(rc);
    if (openResult("SPMM_Vertical_Fric") != 0)
        return endVariation(-1);
    double lo = -20, hi = 20;
    readRange(inf, "SPMM.Vertical.Fric.range", lo, hi);
    const double vel = dbl(inf, "SPMM.Vertical.Fric.vel", 1) * kMm;
    if (!positiveRate("SPMM.Vertical.Fric.vel", vel))
        return endVariation(-1);
    SPMM_General_CalcQuants();
    SPMM_KinRollCenter_CalcQuants();
    // No pitch control here: the body moves purely up and down at constant speed, and the sweep is
    // over travel, not over load.
    car.Fr1.rv_zyx[1] = 0;
    Sweep s;
    s.swept = [] { return SPMM.tbounce; };
    // The velocity sign follows the sweep: up to hi in phase 1, down to lo in phase 2 and up again
    // to zero in phase 3.
    s.before = [&](int p) { car.Fr1.v_0[2] = p == 2 ? -vel : vel; };
    s.step = [] {
        step();
        SPMM_General_CalcQuants();
        SPMM_KinRollCenter_CalcQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.tbounce) > 1e-6);
    };
    s.lo = lo * kMm;
    s.hi = hi * kMm;
    s.bound = phaseBound(s.hi - s.lo, vel);
    s.keys = "SPMM.Vertical.Fric.range', 'SPMM.Vertical.Fric.vel";
    s.labelHi = "State at +%gmm";
    s.labelLo = "State at %gmm";
    s.labelBack = "State back at 0mm";
    s.labelScale = 1000;
    rc = runSweep(s);
    car.Fr1.v_0[2] = 0;
    return endVariation(rc);
}

// ---- roll motion --------------------------------------------------------------------------------

struct LoadCtrl {
    double refF = 0, refR = 0;
    double P_pitch = 0, P_vert = 0, I_pitch = 0, I_vert = 0;
    double intVert = 0, intPitch = 0;
};

void rollQuants()
{
    SPMM_General_CalcQuants();
    SPMM_KinRollCenter_CalcQuants();
    SPMM.A[0].sroll = Car.RollKin_F;
    SPMM.A[1].sroll = Car.RollKin_R;
    if (rigWheels() < 4)
        return;
    double fz[4];
    for (int w = 0; w < 4; w++)
        fz[w] = car.pTire[w]->IF.Frc_W[2];
    // The moment of an axle is the load difference between left and right times half the track:
    // 5000 N and 3000 N on a track of 1.5 m give 2000 * 1.5 / 2 = 1500 Nm.
    for (int a = 0; a < 2; a++)
        SPMM.A[a].mx = (fz[2 * a] - fz[2 * a + 1]) * std::fabs(SPMM.A[a].TrackAbs) / 2;
    SPMM.tmx = SPMM.A[0].mx + SPMM.A[1].mx;
    const double zF = SPMM.W[0].f[2] + SPMM.W[1].f[2], zR = SPMM.W[2].f[2] + SPMM.W[3].f[2];
    // The expressions below divide by the roll angle and by both axle loads. At zero roll, or with
    // an unloaded axle, the value is set to 0 instead.
    if (SPMM.troll == 0 || zF == 0 || zR == 0) {
        SPMM.srwtc = 0;
        return;
    }
    // Compares the relative load transfer of the axles. Front loads of 5000 and 3000 N give 2 *
    // 2000 / 8000 = 0.5, rear loads of 3500 and 2500 N give 2 * 1000 / 6000 = 0.333, so v = 0.167.
    // The sign is set afterwards: negative when the front-to-rear ratio of roll stiffness is below
    // that of the axle loads.
    double v = std::fabs(2 * (SPMM.W[0].f[2] - SPMM.W[1].f[2]) / zF - 2 * (SPMM.W[2].f[2] - SPMM.W[3].f[2]) / zR);
    const double kF = SPMM.A[0].mx / SPMM.troll, kR = SPMM.A[1].mx / SPMM.troll;
    if (kR != 0 && kF / kR < zF / zR)
        v = -v;
    SPMM.srwtc = v;
}

struct RollVariation {
    const char *title;
    int stabiOff;
    int locked, pas;
    const char *file;
};

int rollVariation(tInfos *inf, const RollVariation &V, LoadCtrl &lc)
{
    const std::string line = std::string("\nSPMM roll test: variation ") + V.title + "\n";
    Switches sw;
    sw.stabiOff = V.stabiOff;
    int rc = startVariation(line.c_str(), sw, true, "SPMM roll test: failed to get steering rack to zero position");
    if (rc != 0)
        return endVariation(rc);
    lc.refF = axleLoad(0);
    lc.refR = axleLoad(1);
    if (openVariation(V.locked, V.pas, V.file) != 0)
        return endVariation(-1);
    // The names have to match the declared output quantities and those passed to fit() below,
    // which looks them up by text; a name that is not in this list gives a fit of 0.
    std::vector<std::string> names = {"troll", "fmx", "rmx"};
    for (const char *p : posstr)
        for (const char *q : {"%s_krch", "%svsal", "%svsaa"}) {
            char n[32];
            snprintf(n, sizeof n, q, p);
            names.emplace_back(n);
        }
    Logs logs(names);
    double lo = -5, hi = 5;
    readRange(inf, "SPMM.Roll.range", lo, hi);
    const double rotv = dbl(inf, "SPMM.Roll.rotv", 0.004363323);
    if (!positiveRate("SPMM.Roll.rotv", rotv))
        return endVariation(-1);
    lc.P_pitch = dbl(inf, "SPMM.Roll.P_pitch", 1e-4);
    lc.P_vert = dbl(inf, "SPMM.Roll.P_vert", 1e-4);
    lc.I_pitch = dbl(inf, "SPMM.Roll.I_pitch", 1e-5);
    lc.I_vert = dbl(inf, "SPMM.Roll.I_vert", 1e-5);
    rollQuants();
    Sweep s;
    s.swept = [] { return SPMM.troll; };
    s.before = [&](int p) {
        car.Fr1.rv_zyx[0] = p == 2 ? -rotv : rotv;
        // The integrals are cleared at the two reversals. Phase 1 goes on with what `lc` holds on
        // entry, which is shared between the variations.
        if (p > 1)
            lc.intVert = lc.intPitch = 0;
    };
    s.step = [&] {
        step();
        rollQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.troll) > 1e-4);
        // Two loops hold the axle loads while the body rolls: the front load error sets the pitch
        // rate, the rear one the vertical speed. With the default gains and a cleared integral, a
        // front axle 100 N too light gives 0.001 + 0.01 = 0.011 rad/s of pitch, which presses the
        // front down; a rear axle too heavy raises the body.
        const double ef = lc.refF - axleLoad(0);
        lc.intPitch += lc.I_pitch * ef;
        car.Fr1.rv_zyx[1] = lc.intPitch + lc.P_pitch * ef;
        const double er = axleLoad(1) - lc.refR;
        lc.intVert += lc.I_vert * er;
        car.Fr1.v_0[2] = lc.intVert + lc.P_vert * er;
    };
    s.lo = lo * kDeg;
    s.hi = hi * kDeg;
    s.bound = phaseBound(s.hi - s.lo, rotv);
    s.keys = "SPMM.Roll.range', 'SPMM.Roll.rotv";
    s.labelHi = "State at +%gdeg";
    s.labelLo = "State at %gdeg";
    s.labelBack = "State back at 0deg";
    s.labelScale = 57.29577951;
    rc = runSweep(s);
    // Roll, pitch and vertical drive are all stopped, also after a failure, because the step
    // function leaves the last controller output in place.
    car.Fr1.rv_zyx[0] = car.Fr1.rv_zyx[1] = car.Fr1.v_0[2] = 0;
    logs.take(); // after a failed sweep too: its samples are dropped, not reported as unused
    if (rc == 0) {
        double c, sF, sR;
        logs.fit("troll", "fmx", 0, 0, c, sF);
        logs.fit("troll", "rmx", 0, 0, c, sR);
        // The tires' moment on the car (fmx, rmx) opposes the roll; the stiffness is the moment
        // the rig needs per degree of roll.
        const double kF = -sF / 57.29577951, kR = -sR / 57.29577951, kT = kF + kR;
        res("\nRoll: %s\n\n", V.title);
        res("Roll Stiffness (Front): %5.0f Nm/deg\n", kF);
        res("Roll Stiffness (Rear):  %5.0f Nm/deg\n", kR);
        res("Roll Stiffness (Total): %5.0f Nm/deg\n", kT);
        res("Roll Stiffness Distribution (Front):  %2.1f %%\n", kT != 0 ? kF / kT * 100 : 0.0);
        res("Roll Stiffness Distribution (Rear):   %2.1f %%\n", kT != 0 ? kR / kT * 100 : 0.0);
        struct Row {
            const char *fmt, *name;
            double scale;
        };
        // Each row's name is itself a format that takes the wheel prefix. The results use the
        // intercept of the fit over the roll angle, which is the value at zero roll.
        for (const Row &r : {Row{"Kinematic Roll Center Height (%s): %4.0f mm\n", "%s_krch", 1000},
                             Row{"Virtual Swing Arm Length (%s): %6.0f mm\n", "%svsal", 1000},
                             Row{"Virtual Swing Arm Angle (%s):  %2.1f deg\n", "%svsaa", 57.29577951}})
            for (int w = 0; w < 4; w++) {
                char n[32];
                snprintf(n, sizeof n, r.name, posstr[w]);
                double cc, ss;
                logs.fit("troll", n, 0, 0, cc, ss);
                res(r.fmt, PosStr[w], r.scale * cc);
            }
    }
    return endVariation(rc);
}

// ---- steering motion ----------------------------------------------------------------------------

double steerPrev = 0;

void steerQuants(double dt)
{
    // The previous front steer angle must be saved before SPMM_General_CalcQuants() replaces it,
    // as the ratio below needs the change over one step.
    steerPrev = SPMM.A[0].steerangle;
    SPMM_General_CalcQuants();
    SPMM.swa = VehicleControl.Steering.Ang - SPMM_init.SteerAng;
    SPMM.swt = Vehicle.Steer.Trq;
    SPMM.A[0].steerangdiff = SPMM.W[0].steerangle - SPMM.W[1].steerangle;
    SPMM.A[1].steerangdiff = SPMM.W[2].steerangle - SPMM.W[3].steerangle;
    const double d = SPMM.W[1].steerangle;
    const double L = 0.5 * (std::fabs(SPMM.A[0].WBaseAbs) + std::fabs(SPMM.A[1].WBaseAbs));
    const double T = std::fabs(SPMM.A[0].TrackAbs);
    // Ackermann reference: from the angle d of the front right wheel it gives the angle the other
    // front wheel would need for both to turn about one centre. With L = 2.8 m, T = 1.5 m and d =
    // 0.2 rad, x = 2.496 and the result is about 0.224 rad.
    const double x = L - T * std::tan(d);
    SPMM.steeracker = x != 0 ? std::atan2(L * std::tan(d), x) : 0;
    const double change = SPMM.A[0].steerangle - steerPrev;
    // The ratio is the steering wheel's movement over that of the axle in one step. At the default
    // rate the wheel turns 0.000279 rad per step, so a change of 0.00001745 rad gives a ratio of
    // about 16. Changes up to 1e-7 rad would make the quotient meaningless and yield 0, as does a
    // negative ratio.
    if (std::fabs(change) > 1e-7) {
        const double r = dt * VehicleControl.Steering.AngVel / change;
        SPMM.steerratio = r < 0 ? 0 : r;
    } else {
        SPMM.steerratio = 0;
    }
}

} // namespace

// The friction variation runs only when the standard one returned 0, so a stop or an error ends
// the test and its code reaches the caller.
int SPMM_VertMotion(tInfos *inf)
{
    if (!active(inf, "SPMM.Vertical."))
        return 0;
    int rc = vertStd(inf);
    if (rc == 0)
        rc = vertFric(inf);
    return rc;
}

int SPMM_RollMotion(tInfos *inf)
{
    if (!active(inf, "SPMM.Roll."))
        return 0;
    static const RollVariation V[3] = {
        {"(PAS on, ARB on)", 0, 0, 2, "SPMM_Roll_PASon_ARBon"},
        {"(PAS on, ARB off)", 1, 0, 2, "SPMM_Roll_PASon_ARBoff"},
        {"(PAS off, ARB on) - locked rack", 0, 1, 1, "SPMM_Roll_PASoff_ARBon_lockrack"},
    };
    // One controller state serves all three variations. Each of them writes the references and
    // gains anew, while the integrals pass from one to the next.
    LoadCtrl lc;
    int rc = 0;
    for (int i = 0; i < 3 && rc == 0; i++)
        rc = rollVariation(inf, V[i], lc);
    // The switch is global to the rig, and a failure in the second variation would leave it at 1;
    // clearing it here puts the stabilisers back for whatever steps follow.
    rig.StabiOff = 0;
    return rc;
}

int SPMM_SteerMotion(tInfos *inf)
{
    if (!active(inf, "SPMM.Steer."))
        return 0;
    int rc = startVariation("\nSPMM steering test: PAS on\n", Switches{}, true,
                            "SPMM steering test: failed to get steering rack to zero position");
    if (rc != 0)
        return endVariation(rc);
    if (openVariation(0, 2, "SPMM_Steer_PASon") != 0)
        return endVariation(-1);
    std::vector<std::string> names = {"swa", "steerratio", "fsteerangdiff"};
    for (const char *p : {"lf", "rf"})
        for (const char *q : {"steerangle", "scrubradius", "cas", "trail", "kpangle", "kpoffset", "kpgrdx", "kpgrdy"})
            names.push_back(std::string(p) + q);
    Logs logs(names);
    double lo = -400, hi = 400;
    readRange(inf, "SPMM.Steer.range", lo, hi);
    const double rotv = dbl(inf, "SPMM.Steer.rotv", 0.279252672);
    if (!positiveRate("SPMM.Steer.rotv", rotv))
        return endVariation(-1);
    // Computes the quantities before the sweep reads its first condition. The step size of 0 makes
    // the steering ratio 0, as there is no previous step to compare with.
    steerQuants(0);
    Sweep s;
    s.swept = [] { return SPMM.swa; };
    s.before = [&](int p) { VehicleControl.Steering.AngVel = p == 2 ? -rotv : rotv; };
    s.step = [] {
        // The angle is advanced before the rig step and with the same rate that is handed over as
        // velocity, so both stay consistent; steerQuants() then relates the resulting axle angle
        // to this very step.
        VehicleControl.Steering.Ang += kDt * VehicleControl.Steering.AngVel;
        step();
        steerQuants(kDt);
        SPMM_OutQuant_PutVec(std::fabs(VehicleControl.Steering.Ang) > 1e-4);
    };
    s.lo = lo * kDeg;
    s.hi = hi * kDeg;
    s.bound = phaseBound(s.hi - s.lo, rotv);
    s.keys = "SPMM.Steer.range', 'SPMM.Steer.rotv";
    s.labelHi = "State at +%gdeg";
    s.labelLo = "State at %gdeg";
    s.labelBack = "State back at 0deg";
    s.labelScale = 57.29577951;
    rc = runSweep(s);
    VehicleControl.Steering.AngVel = 0;
    logs.take(); // after a failed sweep too: its samples are dropped, not reported as unused
    if (rc == 0) {
        double c, sl;
        res("\nSteering: %s\n\n", "(PAS on)");
        // The window of 5 degrees to either side of centre averages the ratio over both sweep
        // directions; its intercept is the ratio at straight ahead.
        logs.fit("swa", "steerratio", -0.08726646, 0.08726646, c, sl);
        res("Steering ratio at 0 degrees (Front):  %2.2f\n", c);
        // Fits between 20 and 30 degrees of wheel angle and evaluates the line at 25. The slope
        // has no unit, so only the intercept is converted: -0.01745 rad and a slope of 0.12 give
        // -1 + 3 = 2 degrees. The other side mirrors this with a negative angle.
        logs.fit("lfsteerangle", "fsteerangdiff", 0.34906584, 0.52359876, c, sl);
        res("Front Steer Angle Difference (+25 deg):  %1.1f deg\n", 57.29577951 * c + 25 * sl);
        logs.fit("rfsteerangle", "fsteerangdiff", -0.52359876, -0.34906584, c, sl);
        res("Front Steer Angle Difference (-25 deg):  %1.1f deg\n", 57.29577951 * c - 25 * sl);
        const char *lab[2] = {"FL", "FR"}, *pre[2] = {"lf", "rf"};
        auto mid = [&](const char *fmt, const char *q, double scale) {
            for (int w = 0; w < 2; w++) {
                logs.fit("swa", std::string(pre[w]) + q, 0, 0, c, sl);
                res(fmt, lab[w], scale * c);
            }
        };
        mid("Kingpin Inclination Angle (%s):  %2.1f deg\n", "kpangle", 57.29577951);
        mid("Kingpin Castor Angle (%s):       %2.1f deg\n", "cas", 57.29577951);
        for (int w = 0; w < 2; w++) {
            logs.fit("swa", std::string(pre[w]) + "kpgrdx", -0.08726646, 0.08726646, c, sl);
            res("Kingpin Ground Intersection X Position (%s):  %4.0f mm\n", lab[w], 1000 * c);
            logs.fit("swa", std::string(pre[w]) + "kpgrdy", -0.08726646, 0.08726646, c, sl);
            res("Kingpin Ground Intersection Y Position (%s):  %4.0f mm\n", lab[w], 1000 * c);
        }
        mid("Mechanical Trail (%s):  %2.0f mm\n", "trail", 1000);
        mid("Kingpin Offset (%s):    %2.0f mm\n", "kpoffset", 1000);
        mid("Scrub Radius (%s):      %2.0f mm\n", "scrubradius", 1000);
    }
    return endVariation(rc);
}

namespace {

// ---- compliance tests ---------------------------------------------------------------------------

struct CompVariation {
    const char *line; // verbose line ending
    bool outOfPhase;
    bool withTrail;
    int locked, pas;
    const char *file;
    const char *title;
};

void latQuants()
{
    SPMM_General_CalcQuants();
    double k[4] = {0, 0, 0, 0};
    // Each wheel's change of load per lateral force is the slope k of a line through its contact
    // patch, and rch is that line's height at the car's centre plane. A load 200 N below rest at
    // 1000 N lateral gives k = -0.2; with the patch at y = 0.75 m, rch = 0.15 m.
    for (int w = 0; w < rigWheels(); w++) {
        tSPMMWheel &W = SPMM.W[w];
        if (W.f[1] != 0) {
            k[w] = (W.f[2] - SPMM_init.W[w].Fz) / W.f[1];
            W.rch = -k[w] * W.cp[1];
            W.lat[0] = W.cp[0];
        } else {
            W.rch = 0;
        }
    }
    if (rigWheels() < 4)
        return;
    for (int a = 0; a < 2; a++) {
        const int l = 2 * a, r = 2 * a + 1;
        double *rc = SPMM.A[a].frc;
        // Intersects the lines of the left and right wheel. With k = -0.2 and rch = 0.15 on the
        // left, 0.1 and 0.075 on the right, y = -0.075 / -0.3 = 0.25 and z = 0.25 * -0.2 + 0.15 =
        // 0.1. Parallel lines have no intersection, and a slope of 0 counts as undefined, so both
        // give zeros.
        if (k[l] != 0 && k[r] != 0 && k[l] != k[r]) {
            rc[0] = 0.5 * (SPMM.W[l].cp[0] + SPMM.W[r].cp[0]);
            rc[1] = (SPMM.W[r].rch - SPMM.W[l].rch) / (k[l] - k[r]);
            rc[2] = rc[1] * k[l] + SPMM.W[l].rch;
        } else {
            rc[0] = rc[1] = rc[2] = 0;
        }
    }
}

// The ramp's range and rate into the sweep; `r` follows each phase's signed rate. false (the
// refusal logged) when the rate is not positive.
bool setRamp(tInfos *inf, const Ramp &R, Sweep &s, double &r)
{
    double lo = -R.lim, hi = R.lim;
    readRange(inf, R.range, lo, hi);
    const double rate = dbl(inf, R.rate, R.defRate);
    if (!positiveRate(R.rate, rate))
        return false;
    r = rate;
    s.before = [&r, rate](int p) { r = p == 2 ? -rate : rate; };
    s.lo = lo;
    s.hi = hi;
    s.bound = phaseBound(hi - lo, rate);
    s.keys = R.keys;
    s.labelHi = R.labelHi;
    s.labelLo = R.labelLo;
    s.labelBack = R.labelBack;
    s.labelScale = 1;
    return true;
}

int latVariation(tInfos *inf, const CompVariation &V)
{
    const std::string line = std::string("\nSPMM lateral compliance test: variation ") + V.line;
    Switches sw;
    // The lateral test runs with the brake released, in contrast to the default of the switches.
    sw.brake = 0;
    int rc = startVariation(line.c_str(), sw, true,
                            "SPMM lateral compliance test: failed to get steering rack to zero position");
    if (rc != 0)
        return endVariation(rc);
    if (openVariation(V.locked, V.pas, V.file) != 0)
        return endVariation(-1);
    Logs logs(perWheel({"fy", "rch"}));
    Sweep s;
    double r;
    if (!setRamp(inf, kLatRamp, s, r))
        return endVariation(-1);
    // The sign of the threshold is dropped. It marks the samples whose lateral force is large
    // enough: rch divides by that force, so near zero small load errors would blow it up.
    const double zero = std::fabs(dbl(inf, "SPMM.LatComp.Frc_ZeroThreshold", 200));
    const double trail = V.withTrail ? dbl(inf, "SPMM.LatComp.trail", -30) * kMm : 0;
    latQuants();
    // The phase ends on the force found at the front left wheel, not on the demand. That wheel has
    // an even index and is never reversed in anti-phase, so it follows the sign of the rate in
    // every variation.
    s.swept = [] { return SPMM.W[0].f[1]; };
    s.step = [&] {
        for (int w = 0; w < rigWheels(); w++) {
            // In anti-phase the odd indices, the right-hand wheels, get the opposite force. At 50
            // N/s each step adds 0.05 N. The aligning torque follows the force through the trail:
            // 3000 N at -30 mm give -90 Nm.
            const double sg = V.outOfPhase && w % 2 == 1 ? -1 : 1;
            demand.W[w].Fy += sg * r * kDt;
            demand.W[w].Mz = demand.W[w].Fy * trail;
        }
        step();
        latQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.W[0].f[1]) >= zero);
    };
    rc = runSweep(s);
    logs.take(); // after a failed sweep too: its samples are dropped, not reported as unused
    if (rc == 0) {
        char title[96];
        // The variation's title is the format here. Titles with a placeholder show the trail
        // actually used, such as -30; the others have none, and the surplus argument is ignored.
        snprintf(title, sizeof title, V.title, trail * 1000);
        res("\nLateral: %s\n\n", title);
        for (int w = 0; w < 4; w++) {
            double c, sl;
            logs.fit(std::string(posstr[w]) + "fy", std::string(posstr[w]) + "rch", 0, 0, c, sl);
            res("Roll Force Center Height (%s): %4.0f mm\n", PosStr[w], 1000 * c);
        }
    }
    return endVariation(rc);
}

int alignVariation(tInfos *inf, const CompVariation &V)
{
    const std::string line = std::string("\nSPMM aligning torque compliance test: variation ") + V.line;
    int rc = startVariation(line.c_str(), Switches{}, true,
                            "SPMM aligning torque compliance test: failed to get steering rack to zero position");
    if (rc != 0)
        return endVariation(rc);
    if (openVariation(V.locked, V.pas, V.file) != 0)
        return endVariation(-1);
    Logs logs(perWheel({"mz", "steerangle"}));
    Sweep s;
    double r;
    if (!setRamp(inf, kAlignRamp, s, r))
        return endVariation(-1);
    SPMM_General_CalcQuants();
    s.swept = [] { return SPMM.W[0].m[2]; };
    s.step = [&] {
        for (int w = 0; w < rigWheels(); w++) {
            const double sg = V.outOfPhase && w % 2 == 1 ? -1 : 1;
            // The torque is accumulated in the demand, which settle() cleared: at the default 20
            // Nm/s each step adds 0.02 Nm, with the right-hand wheels reversed in anti-phase.
            demand.W[w].Mz += sg * r * kDt;
        }
        step();
        SPMM_General_CalcQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.W[0].m[2]) > 0.001);
    };
    rc = runSweep(s);
    logs.take(); // after a failed sweep too: its samples are dropped, not reported as unused
    if (rc == 0) {
        res("\nAligning: %s\n\n", V.title);
        for (int w = 0; w < 4; w++) {
            double c, sl;
            logs.fit(std::string(posstr[w]) + "mz", std::string(posstr[w]) + "steerangle", 0, 0, c, sl);
            // The toe compliance is the slope of steer angle over torque, converted from rad to
            // degrees: 0.00001 rad/Nm prints as 5.73e-04 deg/Nm.
            res("Toe Compliance (%s): %1.2e deg/Nm\n", PosStr[w], 57.29577951 * sl);
        }
    }
    return endVariation(rc);
}

void longQuants()
{
    SPMM_General_CalcQuants();
    for (int w = 0; w < rigWheels(); w++) {
        tSPMMWheel &W = SPMM.W[w];
        // The angle whose tangent is the load lost per longitudinal force: 4000 N at rest, 3800 N
        // now and 1000 N of Fx give atan(0.2), about 11.3 degrees. Both fields get the same value,
        // and the variation decides which of them is logged. Without force the angle is 0.
        const double a = W.f[0] != 0 ? std::atan((SPMM_init.W[w].Fz - W.f[2]) / W.f[0]) : 0;
        W.antidive_angle = W.antisquat_angle = a;
    }
}

void ResFile_LongComp(const char *title, bool braking, const Logs &logs)
{
    res("\nLongitudinal: %s\n\n", title);
    for (int w = 0; w < 4; w++) {
        double c, sl;
        const std::string p = posstr[w];
        // The quantity name has to be the one logged by longVariation() for the same `braking`
        // value, or the fit finds no samples and prints 0.
        logs.fit(p + "fx", p + (braking ? "_antidive_angle" : "_antisquat_angle"), 0, 0, c, sl);
        res(braking ? "Anti-Dive Force Tangent (%s): %2.1f deg\n" : "Anti-Squat Force Tangent (%s): %2.1f deg\n",
            PosStr[w], 57.29577951 * c);
    }
}

int longVariation(tInfos *inf, bool braking)
{
    const std::string line =
        std::string("\nSPMM longitudinal compliance test: variation ") + (braking ? "braking\n" : "traction\n");
    Switches sw;
    // The braking variation holds the wheels with the brake. The traction variation releases it
    // and uses the wrap switch to keep the wheels from turning under the applied force.
    sw.brake = braking ? 1 : 0;
    sw.wrap = braking ? 0 : 1;
    int rc = startVariation(line.c_str(), sw, true,
                            "SPMM longitudinal compliance test: failed to get steering rack to zero position");
    if (rc != 0)
        return endVariation(rc);
    if (openVariation(0, 2, braking ? "SPMM_LongComp_braking" : "SPMM_LongComp_traction") != 0)
        return endVariation(-1);
    Logs logs(perWheel({"fx", braking ? "_antidive_angle" : "_antisquat_angle"}));
    Sweep s;
    double r;
    if (!setRamp(inf, kLongRamp, s, r))
        return endVariation(-1);
    const double zero = std::fabs(dbl(inf, "SPMM.LongComp.Frc_ZeroThreshold", 200));
    longQuants();
    s.swept = [] { return SPMM.W[0].f[0]; };
    s.step = [&] {
        for (int w = 0; w < rigWheels(); w++)
            demand.W[w].Fx += r * kDt;
        step();
        if (rig.WrapTires)
            for (int w = 0; w < rigWheels(); w++) {
                // Rotation angle and speed are put back to zero after each step, both at the
                // driveline's outputs and in the wheel itself, so that neither carries a rotation
                // into the next step. A wheel pointer may be null and is then skipped.
                PowerTrain.DriveLine_IF.WheelOut[w].rot = PowerTrain.DriveLine_IF.WheelOut[w].rotv = 0;
                if (Vehicle.Wheel[w] != nullptr)
                    Vehicle.Wheel[w]->rot = Vehicle.Wheel[w]->rotv = 0;
            }
        longQuants();
        SPMM_OutQuant_PutVec(std::fabs(SPMM.W[0].f[0]) >= zero);
    };
    rc = runSweep(s);
    logs.take(); // after a failed sweep too: its samples are dropped, not reported as unused
    if (rc == 0) {
        ResFile_LongComp(braking ? "Braking" : "Traction", braking, logs);
    }
    return endVariation(rc);
}

} // namespace

int SPMM_LatComp(tInfos *inf)
{
    if (!active(inf, "SPMM.LatComp."))
        return 0;
    // In each row the two flags are anti-phase and trail, followed by rack lock and steering mode.
    // Locked-rack rows pair lock 1 with mode 1, the others 0 with 2. Titles with a placeholder
    // belong to the rows with trail.
    static const CompVariation V[6] = {
        {"in phase with trail=0mm\n", false, false, 0, 2, "SPMM_LatComp_inphase_notrail", "In Phase (0mm Trail)"},
        {"in phase with trail=0mm - locked rack\n", false, false, 1, 1, "SPMM_LatComp_inphase_notrail_lockrack",
         "In Phase (0mm Trail) - Locked rack"},
        {"out of phase with trail=0mm\n", true, false, 0, 2, "SPMM_LatComp_outphase_notrail", "Anti-Phase (0mm Trail)"},
        {"in phase with trail=-30mm\n", false, true, 0, 2, "SPMM_LatComp_inphase_wtrail", "In Phase (%2.0fmm Trail)"},
        {"in phase with trail=-30mm - locked rack\n", false, true, 1, 1, "SPMM_LatComp_inphase_wtrail_lockrack",
         "In Phase (%2.0fmm Trail) - Locked rack"},
        {"out of phase with trail=-30mm\n", true, true, 0, 2, "SPMM_LatComp_outphase_wtrail",
         "Anti-Phase (%2.0fmm Trail)"},
    };
    int rc = 0;
    // The first variation that is stopped or fails ends the series, and its code is returned;
    // results already written by earlier variations stay.
    for (int i = 0; i < 6 && rc == 0; i++)
        rc = latVariation(inf, V[i]);
    return rc;
}

int SPMM_AlignComp(tInfos *inf)
{
    if (!active(inf, "SPMM.AlignComp."))
        return 0;
    static const CompVariation V[3] = {
        {"in phase (PAS on)\n", false, false, 0, 2, "SPMM_AlignComp_inphase_PASon", "In Phase (PAS on)"},
        {"out of phase (PAS on)\n", true, false, 0, 2, "SPMM_AlignComp_outphase_PASon", "Anti-Phase (PAS on)"},
        {"in phase (PAS off) - locked rack\n", false, false, 1, 1, "SPMM_AlignComp_inphase_PASoff_lockrack",
         "In Phase (PAS off) - Locked rack"},
    };
    int rc = 0;
    for (int i = 0; i < 3 && rc == 0; i++)
        rc = alignVariation(inf, V[i]);
    return rc;
}

int SPMM_LongComp(tInfos *inf)
{
    if (!active(inf, "SPMM.LongComp."))
        return 0;
    int rc = longVariation(inf, true);
    if (rc == 0)
        rc = longVariation(inf, false);
    // The traction variation sets this global switch; it is cleared after a failure too, so that
    // later rig steps do not find the wheels held.
    rig.WrapTires = 0;
    return rc;
}

} // namespace vq::spmm
