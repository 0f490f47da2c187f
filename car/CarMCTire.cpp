// CarMCTire.cpp — the tire characteristic check: one tire of the car driven by the check itself,
// outside the car model, through its kind's steady-state calculation (given load and slips), in
// eight families of curves: longitudinal slip and side slip at several loads and frictions,
// combined slip both ways, camber and turn-slip influence, and vertical-load sweeps.
#include "CarMCPriv.h"
#include "CarPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "TireShell.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace vq::carmodel;
using namespace vq::carmodel::mc;

namespace {

// One swept variable: n values from start to end.
struct Sweep {
    // Number of points; 0 makes every loop over this sweep empty.
    int n = 0;
    double start = 0, end = 0, step = 0;
    // Index and value of the current point. Both change only through select or direct assignment,
    // so a value outlives a later set and can be carried from one variant into the next.
    int idx = 0;
    double value = 0;

    // Spreads count points evenly with both ends included: 20 to 50 with 101 points gives a step
    // of 0.3. The divisor falls back to 1 below two points, which avoids dividing by zero; a
    // single point then sits at start and end is not reached. Negative counts become 0.
    void set(double s, double e, long count)
    {
        start = s;
        end = e;
        n = (int)std::max(0L, count);
        step = (end - start) / (n < 2 ? 1.0 : (double)(n - 1));
    }
    // Computes the value from start rather than adding up steps, so rounding does not accumulate
    // along the sweep. The index is not checked against n.
    void select(int i)
    {
        idx = i;
        value = start + i * step;
    }
};

// What the check drives: the six inputs it holds and writes into the tire's interface before
// every calculation (the kind overwrites some of them with its own results).
struct Inputs {
    Sweep Fz, mu, vWheel, alpha, incl, turn;
};

// "start end" lists: values not given keep the defaults.
void readPair(tInfos *mc, const char *key, double &a, double &b)
{
    // Room for eight rows of one column, of which only the first two are used. A nonzero return
    // leaves both defaults; a single value replaces a and keeps b.
    double buf[8];
    int rows = 0;
    if (iGetTableOpt(mc, key, buf, 8, 1, &rows) == 0) {
        if (rows >= 1)
            a = buf[0];
        if (rows >= 2)
            b = buf[1];
    }
}

// Indexed by tire number; the text appears in the error message and in each result file's footer.
const char *const kPosText[8] = {"front left", "front right", "rear left",   "rear right",
                                 "rear2 left", "rear2 right", "front2 left", "front2 right"};

struct Row {
    // Output values the check computes itself, since the tire's interface does not carry them.
    // They are registered by address, so the row must outlive the output calls.
    double Time, Frc_W2Frc_z;
};

struct Variant {
    // The sweeps by nesting depth: each pair of L0 and L1 points gives one result file, and L2
    // runs along the rows inside it. Pointers to members let one loop body serve every variant.
    Sweep Inputs::*L0, Inputs::*L1, Inputs::*L2;
    double dt;
    // Written to the file as Var.q0 to Var.q3. The last names the quantity that L2 varies, the
    // third the one that L1 varies.
    const char *names[4];
};

// File names take the indices in the order the formats name them.
void fileName(char *buf, size_t size, int i, const std::string &base, const Inputs &in)
{
    // Each name holds the indices of the variant's L0 and L1 sweeps, so files of one variant do
    // not overwrite each other. With base "Tire", load index 2 and friction index 1, variant 0
    // gives "Tire_Fz002_Slp_m001". Indices of sweeps the variant holds fixed have been reset and
    // print as 000.
    switch (i) {
    case 0: snprintf(buf, size, "%s_Fz%03d_Slp_m%03d", base.c_str(), in.Fz.idx, in.mu.idx); break;
    case 1: snprintf(buf, size, "%s_Fz%03d_Alpha_m%03d", base.c_str(), in.Fz.idx, in.mu.idx); break;
    case 2: snprintf(buf, size, "%s_Fz%03d_Slp_a%03d_m%03d", base.c_str(), in.Fz.idx, in.alpha.idx, in.mu.idx); break;
    case 3:
        snprintf(buf, size, "%s_Fz%03d_Alpha_s%03d_m%03d", base.c_str(), in.Fz.idx, in.vWheel.idx, in.mu.idx);
        break;
    case 4: snprintf(buf, size, "%s_Fz%03d_Alpha_g%03d_m%03d", base.c_str(), in.Fz.idx, in.incl.idx, in.mu.idx); break;
    case 5: snprintf(buf, size, "%s_Fz%03d_Alpha_ts%03d_m%03d", base.c_str(), in.Fz.idx, in.turn.idx, in.mu.idx); break;
    case 6: snprintf(buf, size, "%s_Slp%03d_Fz_m%03d", base.c_str(), in.vWheel.idx, in.mu.idx); break;
    default: snprintf(buf, size, "%s_Alpha%03d_Fz_m%03d", base.c_str(), in.alpha.idx, in.mu.idx); break;
    }
}

} // namespace

// Runs the variants in order, and their order matters because the load sweeps reuse settings of
// the earlier ones. Returns 1 when switched off, 0 when finished and -1 on failure or a stop
// request; the caller ends the whole check sequence only on negative values.
extern "C" int DoMC_Tire(tInfos *mc)
{
    if (iGetLongOpt(mc, "Tire.DoIt", 0) != 1)
        return 1;
    long no = iGetLongOpt(mc, "Tire.No", 0);
    if (no < 0 || no >= wheelCount())
        no = 0;
    const char *pos = kPosText[no];
    // Created only once the check is known to run. It switches the simulation phase and remembers
    // the error count and simulation state; its destructor puts the phase back on every return
    // below.
    CheckFrame frame;
    char key[32];
    snprintf(key, sizeof key, "Tire.%ld", no);
    // The test run's entry takes precedence over the vehicle's. The name is used only as text in
    // the results; the calculations go through the tire object already in the car.
    std::string tireFName = iGetStrOpt(SimCore.TestRun, key, "");
    if (tireFName.empty())
        tireFName = iGetStrOpt(SimCore.VehicleInf, key, "");
    tTire *tire = car.pTire[no];
    if (tire == nullptr || tire->Calc == nullptr) {
        LogErrF(EC_General, "Tire %s not initialized", pos);
        OutQuant_End();
        return -1;
    }
    const std::string base = iGetStrOpt(mc, "Tire.OutFName", "Tire");
    Row row{};
    tTireIF IF;
    memset(&IF, 0, sizeof IF);
    IF.CalcMode = TireCalcSteadyState;
    Inputs in;
    // These live outside the variant loop on purpose: vx is read by the first six variants and
    // reused by the load sweeps, and dt is needed again for the final relaxation.
    double vx = 27, muEnd = 1, dt = 1000;

    static const Variant kVariants[8] = {
        {&Inputs::mu, &Inputs::Fz, &Inputs::vWheel, 1000, {"muRoad", "Alpha", "Frc_W.z", "Slp"}},
        {&Inputs::mu, &Inputs::Fz, &Inputs::alpha, 1000, {"muRoad", "Slp", "Frc_W.z", "Alpha"}},
        {&Inputs::alpha, &Inputs::Fz, &Inputs::vWheel, 1000, {"muRoad", "Alpha", "Frc_W.z", "Slp"}},
        {&Inputs::vWheel, &Inputs::Fz, &Inputs::alpha, 1000, {"muRoad", "Slp", "Frc_W.z", "Alpha"}},
        {&Inputs::incl, &Inputs::Fz, &Inputs::alpha, 1000, {"muRoad", "InclinAng", "Frc_W.z", "Alpha"}},
        {&Inputs::turn, &Inputs::Fz, &Inputs::alpha, 0.002, {"muRoad", "TurnVel", "Frc_W.z", "Alpha"}},
        {&Inputs::mu, &Inputs::vWheel, &Inputs::Fz, 1000, {"muRoad", "Alpha", "Slp", "Frc_W.z"}},
        {&Inputs::mu, &Inputs::alpha, &Inputs::Fz, 1000, {"muRoad", "Slp", "Alpha", "Frc_W.z"}},
    };

    // One calculation with the check's inputs; only the rows' calculations advance the time.
    auto calc = [&](double step) {
        IF.Frc_W[2] = in.Fz.value;
        IF.muRoad = in.mu.value;
        IF.Alpha = in.alpha.value;
        IF.InclinAngle = in.incl.value;
        IF.Rim_turnv = in.turn.value;
        IF.CalcMode = TireCalcSteadyState;
        tire->Calc(tire->Inst, &IF, step);
    };
    // Derives the motion inputs from the selected points, so it has to follow select. A slip angle
    // of 10 deg at 27 m/s gives a lateral speed of about 4.76 m/s. The rim speed divides by the
    // effective radius the previous calculation left in IF; while that is not positive, 0.3 is
    // used, so 27 m/s gives 90 rad/s.
    auto setInputs = [&] {
        IF.P_v0_W[0] = vx;
        IF.P_v0_W[1] = in.alpha.value == 0 ? 0 : vx * std::tan(in.alpha.value);
        IF.P_v0_W[2] = 0;
        IF.Rim_rot = 0;
        IF.vBelt = in.vWheel.value;
        IF.Rim_rotv = in.vWheel.value / (IF.rBelt_eff > 0 ? IF.rBelt_eff : 0.3);
    };
    double fzLo = 2000, fzHi = 6000;
    for (int i = 0; i < 8; i++) {
        const Variant &var = kVariants[i];
        if (i <= 5) {
            fzLo = 2000;
            fzHi = 6000;
            readPair(mc, "Tire.Frc_z", fzLo, fzHi);
            in.Fz.set(fzLo, fzHi, iGetLongOpt(mc, "Tire.Frc_z.Steps", 5));
            // From variant 2 on, load is no longer a curve parameter: one load at three quarters
            // of the range is kept, 5000 N for 2000 to 6000 N.
            if (i >= 2) {
                const double load = fzLo + 0.75 * (fzHi - fzLo);
                in.Fz.set(load, load, 1);
                fzLo = fzHi = load;
            }
            double m0 = 0, m1 = 1;
            readPair(mc, "Tire.muRoad", m0, m1);
            // Equal ends need one point only, otherwise the same curve would be written several
            // times. The defaults give 0, 0.5 and 1.
            in.mu.set(m0, m1, m0 == m1 ? 1 : iGetLongOpt(mc, "Tire.muRoad.Steps", 3));
            muEnd = m1;
            vx = iGetDblOpt(mc, "Tire.vVehicle", 27);
            double w0 = 20, w1 = 50;
            readPair(mc, "Tire.vWheel", w0, w1);
            in.vWheel.set(w0, w1, iGetLongOpt(mc, "Tire.vWheel.Steps", 101));
            double a0 = -30, a1 = 30;
            readPair(mc, "Tire.SlipAngle", a0, a1);
            in.alpha.set(a0 * DegToRad, a1 * DegToRad, iGetLongOpt(mc, "Tire.SlipAngle.Steps", 101));
            double g0 = -3, g1 = 3;
            readPair(mc, "Tire.InclinAngle", g0, g1);
            in.incl.set(g0 * DegToRad, g1 * DegToRad, iGetLongOpt(mc, "Tire.InclinAng.Steps", 5));
            double t0 = -1, t1 = 1;
            readPair(mc, "Tire.TurnSlip", t0, t1);
            // Turn slip is given per metre of travel, so multiplying by vx yields the turn rate
            // the tire takes: 1 1/m at 27 m/s is 27 rad/s.
            in.turn.set(t0 * vx, t1 * vx, iGetLongOpt(mc, "Tire.TurnSlip.Steps", 5));
        } else {
            // Load sweeps: the load range the preceding variant left, unless given.
            readPair(mc, "Tire.Frc_zVar.Frc_z", fzLo, fzHi);
            in.Fz.set(fzLo, fzHi, iGetLongOpt(mc, "Tire.Frc_zVar.Fz.Steps", 101));
            // The wheel speed range is a tenth of the vehicle speed to either side, at most 4 m/s.
            // At 27 m/s that is 24.3 to 29.7 m/s; from 40 m/s upwards the limit applies.
            const double dv = std::min(0.1 * std::fabs(vx), 4.0);
            double w0 = vx - dv, w1 = vx + dv;
            readPair(mc, "Tire.Frc_zVar.vWheel", w0, w1);
            in.vWheel.set(w0, w1, iGetLongOpt(mc, "Tire.Frc_zVar.vWheel.Steps", 5));
            double a0 = -10, a1 = 10;
            readPair(mc, "Tire.Frc_zVar.SlipAngle", a0, a1);
            in.alpha.set(a0 * DegToRad, a1 * DegToRad, iGetLongOpt(mc, "Tire.Frc_zVar.SlipAngle.Steps", 5));
            double m0 = 1, m1 = 1;
            readPair(mc, "Tire.Frc_zVar.muRoad", m0, m1);
            in.mu.set(m0, m1, iGetLongOpt(mc, "Tire.Frc_zVar.muRoad.Steps", 1));
            muEnd = m1;
        }
        // Here the slip angle separates files instead of running along the rows, so five points
        // replace the fine sweep: -30, -15, 0, 15 and 30 deg by default. This must come after the
        // parameters are read, which sets the sweep anew. Variant 3 does the same with wheel
        // speed.
        if (i == 2)
            in.alpha.set(in.alpha.start, in.alpha.end, 5);
        if (i == 3)
            in.vWheel.set(in.vWheel.start, in.vWheel.end, 5);
        // Inputs a variant does not sweep: camber and turn rate 0, every index 0.
        in.incl.value = in.turn.value = 0;
        for (Sweep *s : {&in.Fz, &in.mu, &in.vWheel, &in.alpha, &in.incl, &in.turn})
            s->idx = 0;
        // The slip angle is not reset: 0 at first, the last one applied for the load sweeps.
        if (i == 1 || i == 4 || i == 5 || i == 7)
            in.vWheel.value = vx;
        // Variants 2 to 5 do not sweep friction and use the upper end of its range.
        if (i >= 2 && i <= 5)
            in.mu.value = muEnd;
        dt = var.dt;
        Sweep &L0 = in.*var.L0, &L1 = in.*var.L1, &L2 = in.*var.L2;
        if (L0.n <= 0)
            continue;
        for (int a = 0; a < L0.n; a++) {
            L0.select(a);
            for (int b = 0; b < L1.n; b++) {
                L1.select(b);
                // Tested once per file, so a stop request takes effect between files. This return
                // skips frame.done; the caller restores the car when it sees the negative result.
                if (frame.stopRequested())
                    return -1;
                // One calculation at the middle of the row sweep, index 50 of 101, before the
                // output is set up. It does not count towards the time, and the first row's rim
                // speed then uses the radius it leaves in IF.
                L2.select(L2.n / 2);
                setInputs();
                calc(dt);
                if (OutQuant_Init(32) != 0)
                    return -1;
                char name[512];
                fileName(name, sizeof name, i, base, in);
                for (int k = 0; k < 4; k++)
                    OutQuant_AppendLine("Var.q%d.Name = %s", k, var.names[k]);
                // The quantities are registered by address and OutQuant_PutVec takes no arguments,
                // so IF and row must hold the finished results when it is called.
                OutQuant_AddDbl4(nullptr, "Time", "s", &row.Time);
                OutQuant_AddDbl4(nullptr, "Slp", "%", &IF.Slp);
                OutQuant_AddDbl4(nullptr, "Alpha", "deg", &IF.Alpha);
                OutQuant_AddDbl4(nullptr, "Frc_W.x", "N", &IF.Frc_W[0]);
                OutQuant_AddDbl4(nullptr, "Frc_W.y", "N", &IF.Frc_W[1]);
                OutQuant_AddDbl4(nullptr, "Frc_W.z", "N", &IF.Frc_W[2]);
                OutQuant_AddDbl4(nullptr, "Trq_W.x", "Nm", &IF.Trq_W[0]);
                OutQuant_AddDbl4(nullptr, "Trq_W.y", "Nm", &IF.Trq_W[1]);
                OutQuant_AddDbl4(nullptr, "Trq_W.z", "Nm", &IF.Trq_W[2]);
                OutQuant_AddDbl4(nullptr, "Frc_W2Frc_z", "", &row.Frc_W2Frc_z);
                OutQuant_AddDbl4(nullptr, "P_v0_W.x", "m/s", &IF.P_v0_W[0]);
                OutQuant_AddDbl4(nullptr, "P_v0_W.y", "m/s", &IF.P_v0_W[1]);
                OutQuant_AddDbl4(nullptr, "P_v0_W.z", "m/s", &IF.P_v0_W[2]);
                OutQuant_AddDbl4(nullptr, "vBelt", "m/s", &IF.vBelt);
                OutQuant_AddDbl4(nullptr, "Rim_rotv", "rad/s", &IF.Rim_rotv);
                OutQuant_AddDbl4(nullptr, "muRoad", "", &IF.muRoad);
                OutQuant_AddDbl4(nullptr, "InclinAngle", "deg", &IF.InclinAngle);
                OutQuant_AddDbl4(nullptr, "TurnSlip", "1/m", &IF.TurnSlp);
                OutQuant_AddDbl4(nullptr, "rBelt_eff", "m", &IF.rBelt_eff);
                // The tire kind may add quantities of its own. Its definitions are redirected into
                // this output only during the call; the redirection must be cleared afterwards, or
                // later definitions would land here too.
                if (tire->DeclQuants != nullptr) {
                    DDictRedirectDef(OutQuant_DDictDef);
                    tire->DeclQuants(tire->Inst);
                    DDictRedirectDef(nullptr);
                }
                if (ModelCheck_CreateFile(name) != 0) {
                    OutQuant_End();
                    return -1;
                }
                // A newly logged error ends the rows early, but the footer is still written and
                // the output closed before the check fails.
                for (int k = 0; k < L2.n && !frame.errorLogged(); k++) {
                    L2.select(k);
                    setInputs();
                    // The turn-slip variant has a step of only 0.002 s, so its first row gets 100
                    // calls, or 0.2 s, to settle, and later rows 0.01 s each. With the other
                    // variants' step of 1000 s, five calls suffice for every row. The time is not
                    // reset between files.
                    const int calls = i == 5 && k == 0 ? 100 : 5;
                    for (int c = 0; c < calls; c++) {
                        calc(dt);
                        row.Time += dt;
                    }
                    // Horizontal force relative to vertical load: 3000 N and 4000 N at 5000 N give
                    // 1. At zero load the ratio is set to 0 to avoid the division.
                    row.Frc_W2Frc_z = IF.Frc_W[2] != 0 ? std::hypot(IF.Frc_W[0], IF.Frc_W[1]) / IF.Frc_W[2] : 0;
                    OutQuant_PutVec();
                }
                // The footer follows the rows, so the swept quantity appears in it with its value
                // from the last row.
                ModelCheck_OutQuant_AppendTRInfo();
                OutQuant_AppendLine("Tire.No =          %ld", no);
                OutQuant_AppendLine("Tire.PosStr =      %s", pos);
                OutQuant_AppendLine("Tire.FName =       %s", tireFName.c_str());
                OutQuant_AppendLine("%s", "\n");
                OutQuant_AppendLine("Var.vxVhcl =       %+.1f m/s", vx);
                OutQuant_AppendLine("Var.InclinAngle =  %+.1f deg", in.incl.value * RadToDeg);
                OutQuant_AppendLine("Var.TurnSlip =     %+.1f 1/m", IF.TurnSlp);
                OutQuant_AppendLine("Var.Alpha =        %+.1f deg", in.alpha.value * RadToDeg);
                OutQuant_AppendLine("Var.muRoad =       %.2f", in.mu.value);
                OutQuant_AppendLine("Var.Frc_W.z =      %.0f N", in.Fz.value);
                OutQuant_AppendLine("Var.vWheel =       %+.2f  m/s", in.vWheel.value);
                OutQuant_AppendLine("Var.Slp =          %+.1f %%", IF.Slp * 100);
                OutQuant_End();
                if (frame.errorLogged())
                    return -1;
            }
        }
        // Hands the load range on to the load sweeps, which use it as their default.
        if (i <= 5) {
            fzLo = in.Fz.start;
            fzHi = in.Fz.end;
        }
    }
    // Relax the tire's states at rest.
    memset(&IF, 0, sizeof IF);
    // The cleared interface has no load, speed or slip; friction alone is set to 1. The step is
    // still the last variant's 1000 s.
    IF.muRoad = 1;
    for (int c = 0; c < 1000; c++)
        tire->Calc(tire->Inst, &IF, dt);
    // Advances the progress display by this check's share and restores the saved car for the next
    // check.
    frame.done(3);
    return 0;
}
