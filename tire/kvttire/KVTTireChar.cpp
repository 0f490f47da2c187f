// KVTTireChar.cpp — the lookup of the four characteristics on grids or fitted surfaces, with the
// inputs held inside the data's range, the longitudinal or lateral characteristic derived from
// the other one when the tire file has only one, the throttled out-of-range messages, and the
// sampling of fitted surfaces into grids.
#include "KVTTireChar.h"
#include "KVTTirePriv.h"

#include <cmath>
#include <cstring>

using namespace vq::kvttire;

namespace {

// Turns wheel load, slip and a third input into forces and torques by two parallel routes:
// calcFSTireSlope reads the grids, ITCalcTpSTire the fitted surfaces. Both hold the inputs with
// ITCheckInputTire, evaluate, and end each group in messageAndTimer, which reports by way of
// ITSendOoRErrorMessage. The caller owns the codes and timers, one entry per characteristic, and
// must keep the timers from step to step for the throttling to work. ITMakeGridTire links the
// routes: it samples the second to build the grids the first reads.
constexpr double kRad2Deg = 57.29577951;
// ITSendOoRErrorMessage compares its text with this string to choose the longitudinal wording, so
// a caller reporting Fx must pass exactly this text.
const char *const kLongText = "longitudinal force";

inline double clampTo(double v, double lo, double hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Friction ratio of the two characteristics, 0 where the divisor is 0.
inline double ratio(double a, double b)
{
    return b != 0 ? a / b : 0;
}

// Only an evaluation with update 1 reports or advances the timer, so trial evaluations leave both
// alone. The timer also runs while the input is in range; after a message it restarts from 0, so
// at dt = 0.001 s the next one can come about 10000 steps later.
void messageAndTimer(int k, const tITTireData *data, int tireNo, int update, int codes[4], double timers[4],
                     const double triple[3], double dt, const char *text)
{
    if (update != 1)
        return;
    // The message's own first test here: inside the range nothing is sent, without the call.
    if (TireErrorHandler != nullptr && codes[k] != 0 && timers[k] > 10)
        ITSendOoRErrorMessage(k, data, tireNo, codes, timers, triple, text);
    timers[k] += dt;
}

} // namespace

extern "C" {

// All inputs are held, but only one code is kept, and later tests overwrite earlier ones: a load
// and a slip both above their maximum give code 2. The order in triple is load, slip, third,
// unlike that of the arguments.
void ITCheckInputTire(int k, const tITTireData *data, int codes[4], double triple[3], double slip, double third,
                      double load)
{
    codes[k] = 0;
    if (load < data->InMin[k][0]) {
        load = data->InMin[k][0];
        codes[k] = -1;
    } else if (load > data->InMax[k][0]) {
        load = data->InMax[k][0];
        codes[k] = 1;
    }
    if (slip < data->InMin[k][1]) {
        slip = data->InMin[k][1];
        codes[k] = -2;
    } else if (slip > data->InMax[k][1]) {
        slip = data->InMax[k][1];
        codes[k] = 2;
    }
    // A characteristic with fewer than three inputs gets a third input of 0 and never sets code 3
    // or -3.
    if (data->nInputs[k] < 3) {
        third = 0;
    } else if (third < data->InMin[k][2]) {
        third = data->InMin[k][2];
        codes[k] = -3;
    } else if (third > data->InMax[k][2]) {
        third = data->InMax[k][2];
        codes[k] = 3;
    }
    triple[0] = load;
    triple[1] = slip;
    triple[2] = third;
}

void ITCalcFSTire(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4], double *fx,
                  double dt, double longSlip, double slipAngle, double third, double load, double *fy, double *mz,
                  double *mx)
{
    calcFSTireSlope(data, tireNo, update, codes, timers, fx, dt, longSlip, slipAngle, third, load, fy, mz, mx, nullptr);
}

} // extern "C"

void vq::kvttire::calcFSTireSlope(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4],
                                  double *fx, double dt, double longSlip, double slipAngle, double third, double load,
                                  double *fy, double *mz, double *mx, double *dFx)
{
    double x[3];
    ITCheckInputTire(ITChar_Fx, data, codes, x, longSlip, third, load);
    if (dFx != nullptr) {
        // With code 2 or -2 the slip is held at its limit and moving it further out does not
        // change the force, so the slope handed out is 0 and not the one at the grid's edge.
        const double slope = fsplineSlope1(data->Grid[ITChar_Fx], x, fx);
        *dFx = codes[ITChar_Fx] == 2 || codes[ITChar_Fx] == -2 ? 0 : slope;
    } else {
        *fx = GetFSpline(x, data->Grid[ITChar_Fx]);
    }
    messageAndTimer(ITChar_Fx, data, tireNo, update, codes, timers, x, dt, kLongText);
    ITCheckInputTire(ITChar_Fy, data, codes, x, slipAngle, third, load);
    // Without a selection the torques take the inputs as held for the lateral force.
    bool mxDone = false;
    if (GetMeasKind == 3) {
        *fy = GetFSpline(x, data->Grid[ITChar_Fy]);
        ITCheckInputTire(ITChar_Mz, data, codes, x, slipAngle, third, load);
        *mz = GetFSpline(x, data->Grid[ITChar_Mz]);
    } else if (data->LatShareKnown) {
        // The camber torque at the same inputs, from the same cell where its grid allows.
        const tFSpline *mxGrid = GetMeasKind == 4 ? nullptr : data->Grid[ITChar_Mx];
        // mxGrid is null for selection 4, where Mx needs its own range, and when there is no Mx
        // grid; mxDone then stays false and the value is set further down.
        fsplineLateral(data->Grid[ITChar_Fy], data->Grid[ITChar_Mz], mxGrid, data->LatPairShared != 0,
                       data->LatMxShared != 0, x, fy, mz, mx);
        mxDone = mxGrid != nullptr;
    } else {
        fsplinePair(data->Grid[ITChar_Fy], data->Grid[ITChar_Mz], x, fy, mz);
    }
    if (GetMeasKind == 4)
        ITCheckInputTire(ITChar_Mx, data, codes, x, slipAngle, third, load);
    if (!mxDone)
        *mx = data->Grid[ITChar_Mx] != nullptr ? GetFSpline(x, data->Grid[ITChar_Mx]) : 0;
    // The lateral group is reported under the code and timer of Fy alone; codes set for Mz or Mx
    // send no message.
    messageAndTimer(ITChar_Fy, data, tireNo, update, codes, timers, x, dt, "lateral force and aligning torque");
}

extern "C" {

void ITCalcTpSTire(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4], double *fx,
                   double dt, double longSlip, double slipAngle, double third, double load, double *fy, double *mz,
                   double *mx)
{
    const tITModel *m = data->Model;
    tTpSpline *const *s = data->Tps;
    double x[3] = {load, longSlip, third};
    if (s[ITChar_Fx] != nullptr) {
        ITCheckInputTire(ITChar_Fx, data, codes, x, longSlip, third, load);
        *fx = GetTpSpline(x, s[ITChar_Fx]);
    } else if (s[ITChar_Fy] != nullptr) {
        // The lateral characteristic at twice the slip stands in for the longitudinal one.
        const double a = clampTo(2 * longSlip, -M_PI / 2, M_PI / 2);
        ITCheckInputTire(ITChar_Fy, data, codes, x, a, 0, load);
        *fx = -GetTpSpline(x, s[ITChar_Fy]) * ratio(m->ITFXAVMY, m->ITFYVMY);
    } else {
        *fx = 0;
    }
    messageAndTimer(ITChar_Fx, data, tireNo, update, codes, timers, x, dt, kLongText);
    if (s[ITChar_Fy] != nullptr) {
        ITCheckInputTire(ITChar_Fy, data, codes, x, slipAngle, third, load);
        *fy = GetTpSpline(x, s[ITChar_Fy]);
    } else if (s[ITChar_Fx] != nullptr) {
        // Negative slip serves both directions, and the sign comes from the slip angle: at 0.2 rad
        // the slip is -0.1, and with Fx = -3000 N and a ratio of 0.9 fy becomes -2700 N; at -0.2
        // rad it becomes +2700 N.
        const double b = -minOf(std::fabs(slipAngle) / 2, 1.0);
        ITCheckInputTire(ITChar_Fx, data, codes, x, b, 0, load);
        *fy = -std::fabs(GetTpSpline(x, s[ITChar_Fx])) * ratio(m->ITFYVMY, m->ITFXAVMY) * (slipAngle < 0 ? -1 : 1);
    } else {
        *fy = 0;
    }
    // Unlike the grid lookup without a selection, each torque is held to its own range here.
    if (s[ITChar_Mz] != nullptr) {
        ITCheckInputTire(ITChar_Mz, data, codes, x, slipAngle, third, load);
        *mz = GetTpSpline(x, s[ITChar_Mz]);
    } else {
        *mz = 0;
    }
    if (s[ITChar_Mx] != nullptr) {
        ITCheckInputTire(ITChar_Mx, data, codes, x, slipAngle, third, load);
        *mx = GetTpSpline(x, s[ITChar_Mx]);
    } else {
        *mx = 0;
    }
    messageAndTimer(ITChar_Fy, data, tireNo, update, codes, timers, x, dt, "lateral force and aligning/camber torque");
}

void ITSendOoRErrorMessage(int k, const tITTireData *data, int tireNo, int codes[4], double timers[4],
                           const double triple[3], const char *text)
{
    if (codes[k] == 0 || timers[k] <= 10)
        return;
    timers[k] = 0;
    const int code = codes[k] < 0 ? -codes[k] : codes[k];
    if (code == 3 && data->nInputs[k] == 2)
        return;
    const bool longitudinal = std::strcmp(text, kLongText) == 0;
    const char *limit = codes[k] > 0 ? "maximal" : "minimal";
    const char *quantity = code == 1             ? "wheel load"
                           : code == 2           ? (longitudinal ? "longitudinal slip" : "side slip angle")
                           : data->AddParam != 0 ? "additional parameter"
                                                 : "inclination angle";
    KVT_MSG(KVTMsg_Message, "Out of range of tyre %d in characteristics of %s:", tireNo, text);
    KVT_MSG(KVTMsg_Info, "-> %s value of %s exceeded.", limit, quantity);
    KVT_MSG(KVTMsg_Info, "Input:");
    // Slips are printed in percent and angles in degrees. The values are those in triple, so after
    // ITCheckInputTire has held a slip of 1.3 at 1 the line shows 100 %.
    const bool addParam = data->AddParam > 0;
    if (longitudinal && !addParam) {
        KVT_MSG(KVTMsg_Info, "  wheel load        = %9.2f N", triple[0]);
        KVT_MSG(KVTMsg_Info, "  longitudinal slip = %9.2f %%", triple[1] * 100);
        KVT_MSG(KVTMsg_Info, "  inclination angle = %9.2f deg", triple[2] * kRad2Deg);
    } else if (longitudinal) {
        KVT_MSG(KVTMsg_Info, "   wheel load           = %9.2f N", triple[0]);
        KVT_MSG(KVTMsg_Info, "   longitudinal slip    = %9.2f %%", triple[1] * 100);
        KVT_MSG(KVTMsg_Info, "   additional parameter = %9.2f -", triple[2]);
    } else if (!addParam) {
        KVT_MSG(KVTMsg_Info, "   wheel load        = %9.2f N", triple[0]);
        KVT_MSG(KVTMsg_Info, "   side slip angle   = %9.2f deg", triple[1] * kRad2Deg);
        KVT_MSG(KVTMsg_Info, "   inclination angle = %9.2f deg", triple[2] * kRad2Deg);
    } else {
        KVT_MSG(KVTMsg_Info, "   wheel load           = %9.2f N", triple[0]);
        KVT_MSG(KVTMsg_Info, "   side slip angle      = %9.2f deg", triple[1] * kRad2Deg);
        KVT_MSG(KVTMsg_Info, "   additional parameter = %9.2f -", triple[2]);
    }
}

// Checks the axes of all grids before building the first, so a bad count or range leaves the data
// unchanged. Sampling reads the fitted surfaces and not the grids, so replacing one grid cannot
// affect the samples of the next.
int ITMakeGridTire(tITTireData *data, const int n[3])
{
    if (data == nullptr || n == nullptr)
        return -1;
    const bool hasFx = data->Tps[ITChar_Fx] != nullptr, hasFy = data->Tps[ITChar_Fy] != nullptr;
    if (!hasFx && !hasFy)
        return -1;
    // Inputs and axis ranges of each grid: a characteristic's own, or those of the one that
    // stands in for it (the slip axis halved or doubled).
    struct Axes {
        bool make = false;
        int d = 0;
        double lo[3]{}, hi[3]{};
    } axes[ITChar_N];
    auto own = [&](int k, Axes &a) {
        a.make = true;
        a.d = data->Tps[k]->d;
        for (int j = 0; j < 3; j++) {
            a.lo[j] = data->InMin[k][j];
            a.hi[j] = data->InMax[k][j];
        }
    };
    for (int k = 0; k < ITChar_N; k++)
        if (data->Tps[k] != nullptr)
            own(k, axes[k]);
    if (!hasFx) {
        axes[ITChar_Fx] = axes[ITChar_Fy];
        // The slip axis mirrors the doubling in ITCalcTpSTire: a lateral range of -0.3 to 0.3 rad
        // becomes a slip range of -0.15 to 0.15.
        axes[ITChar_Fx].lo[1] = clampTo(0.5 * axes[ITChar_Fy].lo[1], -1, 1);
        axes[ITChar_Fx].hi[1] = clampTo(0.5 * axes[ITChar_Fy].hi[1], -1, 1);
    }
    if (!hasFy) {
        axes[ITChar_Fy] = axes[ITChar_Fx];
        axes[ITChar_Fy].lo[1] = clampTo(2 * axes[ITChar_Fx].lo[1], -M_PI / 2, M_PI / 2);
        axes[ITChar_Fy].hi[1] = clampTo(2 * axes[ITChar_Fx].hi[1], -M_PI / 2, M_PI / 2);
    }
    // A grid tire file needs an aligning torque beside the lateral force: zero where none was fitted.
    if (!axes[ITChar_Mz].make)
        axes[ITChar_Mz] = axes[ITChar_Fy];
    for (int k = 0; k < ITChar_N; k++) {
        if (!axes[k].make)
            continue;
        // n[2] is not looked at for a characteristic with two inputs. The negated comparison also
        // rejects a NaN limit.
        for (int j = 0; j < axes[k].d; j++)
            if (n[j] < kMinGridAxis || n[j] > kMaxGridAxis || !(axes[k].lo[j] < axes[k].hi[j]))
                return -1;
    }

    // Scratch for the sampling calls; these pass update 0, so no message is sent and the timers
    // stay at 0.
    static int codes[4];
    static double timers[4];
    for (int k = 0; k < ITChar_N; k++) {
        if (!axes[k].make)
            continue;
        tFSpline *g = InitFSpline(axes[k].d, n);
        if (g == nullptr)
            return -1;
        for (int j = 0; j < g->d; j++)
            for (int i = 0; i < g->Size[j]; i++)
                g->Grid[j][i] = axes[k].lo[j] + (axes[k].hi[j] - axes[k].lo[j]) * i / (g->Size[j] - 1);
        int index[3] = {0, 0, 0};
        for (int node = 0; node < g->nNodes; node++) {
            const double load = g->Grid[0][index[0]], slip = g->Grid[1][index[1]];
            const double third = g->d > 2 ? g->Grid[2][index[2]] : 0;
            double fx, fy, mz, mx, v;
            if (k == ITChar_Fx) {
                ITCalcTpSTire(data, 0, 0, codes, timers, &fx, 0, slip, 0, third, load, &fy, &mz, &mx);
                v = fx;
                if (!hasFx) {
                    // Derived from the lateral force, it must pass through zero.
                    ITCalcTpSTire(data, 0, 0, codes, timers, &fx, 0, 0, 0, third, load, &fy, &mz, &mx);
                    // The offset is taken at the node's own load: 3040 N at slip 0.1 and 40 N at
                    // slip 0 store 3000 N. The second call overwrites fx, hence the earlier copy
                    // in v.
                    v -= fx;
                }
            } else {
                ITCalcTpSTire(data, 0, 0, codes, timers, &fx, 0, 0, slip, third, load, &fy, &mz, &mx);
                v = k == ITChar_Fy ? fy : k == ITChar_Mz ? mz : mx;
            }
            g->Coef[(size_t)node * g->nCoef] = (float)v;
            // Counts like an odometer with the last axis fastest, which keeps index in step with
            // the node order in Coef: sizes 2 and 3 run 00, 01, 02, 10, 11, 12.
            for (int j = g->d - 1; j >= 0; j--) {
                if (++index[j] < g->Size[j])
                    break;
                index[j] = 0;
            }
        }
        GenTp2FSpline(g);
        EndFSpline(data->Grid[k]);
        data->Grid[k] = g;
    }
    return 0;
}

} // extern "C"
