// TireTNOMF61.cpp — the tire kinds TNO_MF61 and TNO_MF62 of the Windows program: one kind whose
// wheels are calculated by the outside TNO MF-Tyre/MF-Swift library through its one entry. The
// instance record is the entry's argument block; the library finds the road through the road
// callback, so the kind has its own road contact and hands the carrier force and torque back itself.
#include "TireTNOMF61.h"

#include "Log.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "PlatformCalls.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Tire.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

extern "C" {
// Handle of the one library all tires share: the first Tire_TNO_MF61_New loads it, later ones
// reuse it, and unloadLibrary sets it back to null so that a later New loads again.
void *TNOLib = nullptr;
tTNO_TyreMain TNO_TYREMAIN = nullptr;
// Number of live tire records. New raises it once the library is ready, and Tire_TNO_MF61_Delete
// or dropUnstarted lowers it; the one that reaches zero unloads the library.
int32_t CountDll = 0;
int LogGenMsg = 0;
// Wheel centre heights by tire number, written just before each library call because the road
// callback gets no tire record and looks its data up here.
double Road_P_0z[TNO_MAX_TIRES];
// Road evaluations and contact point modifications by tire number, with separate tables for the
// twin wheel, since both wheels of a pair carry the same number.
tRoadEval *Tire_RoadEval[TNO_MAX_TIRES], *TwinTire_RoadEval[TNO_MAX_TIRES];
tTireCPMod *Tire_CPMod[TNO_MAX_TIRES], *TwinTire_CPMod[TNO_MAX_TIRES];
// Optional query that may stay null; when it is set and returns nonzero, the road callback answers
// with a flat road instead of evaluating the real one.
int (*Tire_TNO_MF61_SPMMActive)(void) = nullptr;
}

namespace {

const char *const ThisModelClass = "Tire";
const char *const ThisModelKind = "TNO_MF61";
const char *const ThisModelKind_alt = "TNO_MF62";

// The calculation reads these many output variables and road parameters whatever the library
// reports, so the arrays hold at least as many.
constexpr int kMinVars = 36;
// Also the length of ropar the callback relies on. Slot 0 returns the on-road flag, 1 carries the
// steady-state friction, 2 the calculation mode, 3 the tire number and 4 the twin flag.
constexpr int kMinRoadPars = 5;
// Counts beyond this are taken as a broken library, not as a size to allocate.
constexpr int kMaxCount = 1 << 24;

// Copy of a non-null text from malloc, null when out of memory; the caller frees it.
char *dupText(const char *s)
{
    const size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    if (c != nullptr)
        std::memcpy(c, s, n);
    return c;
}

// Brings an array to count elements, at least `least`; the leading ones stay, added ones are zero
// (have: the length it holds).
template <class T> void resize(T *&a, int &count, int least, bool clear, int &have)
{
    // The count comes from the library, so it is checked before it is used as a size; a rejected
    // count becomes 0 and leaves at most the `least` elements.
    if (count < 0 || count > kMaxCount) {
        LogErrF(EC_Init, "TNO MF-Tyre/MF-Swift: the library reports an array size of %d", count);
        count = 0;
    }
    // Only the allocation is raised to `least`, not count itself: a reported nvars of 20 stays 20
    // while varinf gets room for 36.
    const int n = count > least ? count : least;
    if (n == 0) {
        std::free(a);
        a = nullptr;
        have = 0;
        return;
    }
    T *grown = static_cast<T *>(std::realloc(a, sizeof(T) * size_t(n)));
    if (grown == nullptr) {
        LogErrF(EC_Init, "TNO MF-Tyre/MF-Swift: out of memory");
        // A failed realloc leaves the old block valid, so the array is kept and count is cut to
        // what it really holds; otherwise loops over count would run past its end.
        count = have < count ? have : count;
        return;
    }
    a = grown;
    // With clear the whole array is zeroed, otherwise only the part added: growing from 5 to 8
    // elements clears elements 5 to 7.
    const int from = clear ? 0 : have < n ? have : n;
    std::memset(a + from, 0, sizeof(T) * size_t(n - from));
    have = n;
}

// Clears the entry pointer along with the handle, since it points into the library being unloaded.
void unloadLibrary()
{
    if (TNOLib != nullptr)
        PlatformCalls()->unloadLibrary(TNOLib);
    TNOLib = nullptr;
    TNO_TYREMAIN = nullptr;
}

// Component k of a x b, with the other two indices taken cyclically: k = 0 gives a[1] * b[2] -
// a[2] * b[1].
double cross(const double *a, const double *b, int k)
{
    const int i = (k + 1) % 3, j = (k + 2) % 3;
    return a[i] * b[j] - a[j] * b[i];
}

// Covers both words of the dynamics option that use the ring: rigid_ring (3) and rr_initial_static
// (4).
bool isRigidRing(unsigned dynamics)
{
    return dynamics > 2;
}

// A word of an option in the tire data and the digit it contributes to the switch word.
struct Word {
    const char *text;
    unsigned digit;
};

} // namespace

extern "C" {

// The single way into the library. The caller chooses the task through jobflg and fills the record
// first; the library reads and writes the record's fields by address. A warning (ierr 1) still
// returns 0, only a higher ierr returns -1.
int TNO_TyreMain_Calc(tTNO_MF61 *t)
{
    // Must precede the call, because the road callback may run inside it and starts its road
    // search from this height.
    if (t->idtyre >= 0 && t->idtyre < TNO_MAX_TIRES)
        Road_P_0z[t->idtyre] = t->dis[2];
    TNO_TYREMAIN(MessageHandler_TNO_MF61_Wrap, &t->iswtch, &t->jobflg, &t->idtyre, &SimCore.Time, t->dis, t->tramat,
                 &t->angtwc, t->veltwc, t->omega, &t->omegar, &t->ndeqvr, t->deqvar, &t->ntypar, t->typarr, &t->nchtds,
                 t->chtdst, t->chtdst_size, RoadEval_TNO_MF61_Wrap, &t->idroad, &t->nropar, t->ropar, &t->ncrds,
                 t->chrdst, t->chrdst_size, t->force, t->torque, t->deqini, t->deqder, t->tyrmod, t->tyrmod_size,
                 &t->nvars, t->varinf, &t->nwork, t->wrkarr, &t->niwork, t->iwrkar, &t->ierr);
    if (t->ierr == 1) {
        LogWarnF(EC_Sim, "TNO MF-Tyre/MF-Swift: Tire %d returns warning", t->idtyre);
    } else if (t->ierr > 1) {
        LogErrF(EC_Sim, "TNO MF-Tyre/MF-Swift: Tire %d returns error", t->idtyre);
        return -1;
    }
    return 0;
}

// Fits the arrays to the counts the library last reported, so it follows the calls that can change
// them: job 1, then jobs 2 and 11. The three state arrays restart at zero, while the others keep
// what the library has already stored in them.
void Tire_TNO_MF61_Realloc(tTNO_MF61 *t)
{
    int *have = t->Allocated;
    resize(t->typarr, t->ntypar, 0, false, have[0]);
    resize(t->deqvar, t->ndeqvr, 0, true, have[1]);
    resize(t->deqini, t->ndeqvr, 0, true, have[2]);
    resize(t->deqder, t->ndeqvr, 0, true, have[3]);
    resize(t->varinf, t->nvars, kMinVars, false, have[4]);
    resize(t->wrkarr, t->nwork, 0, false, have[5]);
    resize(t->iwrkar, t->niwork, 0, false, have[6]);
    resize(t->ropar, t->nropar, kMinRoadPars, false, have[7]);
}

// Ends a record whose first library call succeeded. Job 99 has to come before the frees, as the
// library still gets all the buffers in that call, and the count is lowered last so that the
// library stays loaded for it.
void Tire_TNO_MF61_Delete(void *inst)
{
    auto *t = static_cast<tTNO_MF61 *>(inst);
    if (t == nullptr)
        return;
    t->jobflg = 99;
    TNO_TyreMain_Calc(t);
    for (void *p : {static_cast<void *>(t->typarr), static_cast<void *>(t->deqvar), static_cast<void *>(t->deqini),
                    static_cast<void *>(t->deqder), static_cast<void *>(t->varinf), static_cast<void *>(t->wrkarr),
                    static_cast<void *>(t->iwrkar), static_cast<void *>(t->ropar), static_cast<void *>(t->chtdst),
                    static_cast<void *>(t->chrdst), static_cast<void *>(t->tyrmod), static_cast<void *>(t->PropFName)})
        std::free(p);
    std::free(t);
    if (--CountDll == 0 && TNOLib != nullptr)
        unloadLibrary();
}

// Returns 1 when the property file's time differs from the one New stored, and also when there is
// no record or file name to compare.
int Tire_TNO_MF61_ParamsChanged(void *inst)
{
    auto *t = static_cast<tTNO_MF61 *>(inst);
    if (t == nullptr || t->PropFName == nullptr)
        return 1;
    const int64_t now = PathModTime(t->PropFName);
    return static_cast<int64_t>(static_cast<uint64_t>(t->PropFModTime)) != now ? 1 : 0;
}

// The road under the tire for the library. Its answer: height, slopes, friction, two status codes
// and, when the tire has left the road, the error flag 3.
void RoadEval_TNO_MF61_Wrap(const void *, const double *pos, const void *, const int *jobflg, const int *, const void *,
                            int *nropar, double *ropar, const void *, const void *, const void *, const void *,
                            int *out13, double *height, double *slope, double *out16, int *out17, double *mu,
                            int *road_err)
{
    // No road is evaluated in job 1 or 99. Job 1 also zeroes ropar, so its mode reads as 0 and the
    // answer is the flat road at the end of the function.
    bool mayEval = true;
    if (*jobflg == 1) {
        *nropar = kMinRoadPars;
        for (int i = 0; i < kMinRoadPars; i++)
            ropar[i] = 0;
        mayEval = false;
    } else if (*jobflg == 99) {
        mayEval = false;
    }
    const double mode = ropar[2];
    // A plane at height 0 whose friction is ropar[1], the slot Tire_TNO_MF61_Calc fills from
    // muRoad in its steady-state branch.
    if (mode == 8) {
        *height = 0;
        slope[0] = slope[1] = 0;
        out16[0] = out16[1] = out16[2] = 0;
        *out13 = 1;
        ropar[0] = 1;
        *out17 = 0;
        mu[0] = mu[1] = ropar[1];
        return;
    }
    // The number comes back through a double array, so it is checked against the tables before it
    // is used as an index.
    const int t = static_cast<int>(ropar[3]);
    const bool inTable = t >= 0 && t < TNO_MAX_TIRES;
    const bool spmm = Tire_TNO_MF61_SPMMActive != nullptr && Tire_TNO_MF61_SPMMActive() != 0;
    if (mayEval && inTable && (mode == 3 || mode == 5 || mode == 6) && !spmm) {
        // The search point is the library's x and y, with the wheel centre height stored by
        // TNO_TyreMain_Calc.
        const double q[3] = {pos[0], pos[1], Road_P_0z[t]};
        const bool twin = static_cast<int>(ropar[4]) != 0;
        tRoadEval *road = twin ? TwinTire_RoadEval[t] : Tire_RoadEval[t];
        tTireCPMod *mod = twin ? TwinTire_CPMod[t] : Tire_CPMod[t];
        tRoadGeoEvalResult res;
        bool leaves;
        if (RoadGeoEval(road, nullptr, q, &res) != 0) {
            // If the evaluation fails, a level road at the height already in *height with friction
            // 1 stands in, so the library still gets finite slopes along with the error flag.
            res = tRoadGeoEvalResult{};
            res.xyz[0] = q[0];
            res.xyz[1] = q[1];
            res.xyz[2] = *height;
            res.normal[2] = 1;
            res.onRoad = 0;
            res.friction = 1;
            ropar[0] = 0;
            leaves = true;
        } else {
            // The modification works on a temporary head that carries nothing but CPMod. It runs
            // before height, normal, friction and onRoad are read from res, so whatever it changes
            // there reaches the library.
            if (mod != nullptr && TireShellHooks.CPModCalc != nullptr) {
                tTireHead h{};
                h.CPMod = mod;
                double v[3] = {0, 0, 0};
                TireShellHooks.CPModCalc(&h, &res, v, 0.0);
            }
            ropar[0] = res.onRoad;
            leaves = res.onRoad == 0;
        }
        if (leaves) {
            LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g z=%g", q[0], q[1], q[2]);
            *road_err = 3;
        }
        *height = res.xyz[2];
        // Slopes of the road plane from its normal: a normal in the direction (-0.1, 0, 1) rises
        // along x and gives slope[0] = 0.1.
        slope[0] = -res.normal[0] / res.normal[2];
        slope[1] = -res.normal[1] / res.normal[2];
        mu[0] = mu[1] = res.friction;
        mu[2] = mu[3] = mu[4] = 0;
        out16[0] = out16[1] = out16[2] = 0;
        *out13 = 3;
        *out17 = 1;
        return;
    }
    // Flat, level road with friction 1 for every case not evaluated above. The slopes are -0.0,
    // just what the formula above yields for the upright normal (0, 0, 1).
    ropar[0] = 1;
    *height = 0;
    slope[0] = slope[1] = -0.0;
    mu[0] = mu[1] = 1;
    mu[2] = mu[3] = mu[4] = 0;
    out16[0] = out16[1] = out16[2] = 0;
    *out13 = 3;
    *out17 = 1;
}

// The library's messages into the log: general ones (level -1) when asked for, the others with the
// tire number; the highest level so far is raised, never lowered.
void MessageHandler_TNO_MF61_Wrap(const int *tire, const int *level, int *max_level, const char *text,
                                  uint64_t text_len)
{
    // One static buffer serves all calls, so each message is logged before the next one overwrites
    // it.
    static char buf[1024];
    size_t n = 0;
    // The text may lack a terminator: copying stops at text_len, at a NUL byte or after 1023
    // characters, whichever comes first, and the terminator is added here.
    const uint64_t limit = text_len < sizeof buf - 1 ? text_len : sizeof buf - 1;
    if (text != nullptr)
        while (n < limit && text[n] != '\0') {
            buf[n] = text[n];
            ++n;
        }
    buf[n] = '\0';
    // Levels below -1 are dropped. A message of level 2 raises a *max_level of 1 to 2, while one
    // of level 0 leaves it at 1.
    const int l = *level;
    if (l == -1) {
        if (LogGenMsg)
            Log("%s\n", buf);
    } else if (l >= 0) {
        if (l > *max_level)
            *max_level = l;
        Log("Delft-Tyre %3d - %s\n", *tire, buf);
    }
}

// Fills the library's inputs from IF, calls it for one or more steps and writes forces, slips and
// contact data back to IF. Steady state searches for the wheel height that carries a given load;
// the other modes take the wheel's motion as given and integrate the library's states. Returns -1
// as soon as a library call fails, with IF's outputs then not updated.
int Tire_TNO_MF61_Calc(void *inst, tTireIF *IF, double dt)
{
    auto *t = static_cast<tTNO_MF61 *>(inst);
    const int mode = IF->CalcMode;
    // The road callback sees only ropar, so mode, tire number and twin flag must be in place
    // before any library call.
    t->ropar[3] = t->Head.TireNo;
    t->ropar[4] = t->Head.Twin;
    t->ropar[2] = mode;

    // Step width of the last integration, passed on to Frc2WC at the end; it becomes smaller than
    // dt when the step is subdivided.
    double lastH = dt;
    if (mode == TireCalcSteadyState) {
        t->jobflg = 0;
        const int saved = t->iswtch;
        // For this search contact method 1 and dynamics 0 replace the configured digits: side 2
        // with slip forces 4 gives 2104. The configured word is restored on both ways out.
        t->iswtch = int(1000 * t->TyreSide + 100 + t->SlipForces);
        t->ropar[1] = IF->muRoad;
        const double g = IF->InclinAngle, cg = std::cos(g), sg = std::sin(g);
        // Rotation by the inclination angle about x, stored column by column, the same layout the
        // other branch produces from C_Tr.
        const double rot[9] = {1, 0, 0, 0, cg, sg, 0, -sg, cg};
        std::memcpy(t->tramat, rot, sizeof rot);
        double fz = IF->Frc_W[2];
        const double cz = t->Head.Radial_Stiffness;
        t->dis[0] = t->dis[1] = 0;
        // First guess from a linear spring: radius 0.3, load 4000 and stiffness 200000 without
        // inclination put the centre at 0.28.
        t->dis[2] = cg * (t->Head.NomRadius - fz / cz);
        t->veltwc[0] = IF->P_v0_W[0];
        t->veltwc[1] = IF->P_v0_W[1];
        t->veltwc[2] = 0;
        t->omega[0] = t->omega[1] = t->omega[2] = 0;
        t->omegar = IF->Rim_rotv;
        // A load of zero or less is replaced by a tiny positive one, in IF too, so the search has
        // a force it can reach by touching the road.
        if (fz <= 0) {
            fz = 0.001;
            IF->Frc_W[2] = 0.001;
        }
        for (int i = 0; i < 1000; i++) {
            if (TNO_TyreMain_Calc(t) != 0) {
                t->iswtch = saved;
                return -1;
            }
            const double d = fz - t->varinf[2];
            // Written as a negation so that a NaN difference also ends the search. After 1000
            // rounds without agreement the last result is used.
            if (!(std::fabs(d) > 0.01))
                break;
            // Correction by the nominal stiffness: with 4000 wanted, 3800 found and stiffness
            // 200000, the wheel is lowered by 0.001 (no inclination).
            t->dis[2] += cg * (-d / cz);
        }
        t->iswtch = saved;
    } else {
        std::memcpy(t->dis, IF->WC_t_0, sizeof t->dis);
        // The library takes the matrix column by column, hence the swapped indices.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                t->tramat[i * 3 + j] = IF->C_Tr[j][i];
        // The record holds the carrier's velocities in its own axes; the library takes them in frame 0.
        for (int r = 0; r < 3; r++) {
            t->veltwc[r] =
                IF->C_Tr[r][0] * IF->WC_v_C[0] + IF->C_Tr[r][1] * IF->WC_v_C[1] + IF->C_Tr[r][2] * IF->WC_v_C[2];
            t->omega[r] = IF->C_Tr[r][0] * IF->WC_omega_C[0] + IF->C_Tr[r][1] * IF->WC_omega_C[1] +
                          IF->C_Tr[r][2] * IF->WC_omega_C[2];
        }
        t->angtwc = IF->Rim_rot;
        t->omegar = IF->Rim_rotv;

        // Normally a single pass. The first preparation call needs a second one: pass one fetches
        // the initial states with job 6, pass two calculates with them.
        for (;;) {
            const int m = IF->CalcMode;
            lastH = dt;
            int n = 1;
            double h = dt;
            // These modes have nothing to calculate and leave IF as it came.
            if (m == TireCalc_Unknown || m == TireCalcInit || m == TireCalcEnd)
                return 0;
            const bool prep = m == TireCalcPrepModel || m == TireCalcPrepOrient;
            if (m >= TireCalcPrepWhlPlane && m <= TireCalcSim) {
                t->jobflg = 0;
                // Subdivides the step for tire states faster than the model's step: OSRate 5 and
                // dt 0.001 make five steps of 0.0002.
                if (t->OSRate >= 2) {
                    n = t->OSRate;
                    h = dt / t->OSRate;
                }
            } else if (prep) {
                // The vehicle is held still during preparation, so the velocities copied above are
                // overwritten with zero.
                t->veltwc[0] = t->veltwc[1] = t->veltwc[2] = 0;
                t->omega[0] = t->omega[1] = t->omega[2] = 0;
                t->omegar = 0;
                if (t->InitStatesTaken == 0) {
                    t->jobflg = 6;
                } else {
                    t->jobflg = 0;
                    // The ring has to settle under its load first: up to 10000 steps of 0.0001,
                    // independent of dt.
                    if (t->RigidRing) {
                        n = 10000;
                        h = 0.0001;
                    }
                }
            }
            lastH = h;
            double fprev = 0;
            bool again = false;
            for (int k = 0; k < n; k++) {
                // Explicit Euler step with the derivatives left by the previous library call, so
                // deqder must survive between calls. Realloc zeroes it in New, so the first step
                // does not move the states.
                for (int i = 0; i < t->ndeqvr; i++)
                    t->deqvar[i] += h * t->deqder[i];
                if (TNO_TyreMain_Calc(t) != 0)
                    return -1;
                if (t->jobflg == 6) {
                    // The library's start values replace the states, discarding the integration
                    // step just made.
                    if (t->ndeqvr > 0)
                        std::memcpy(t->deqvar, t->deqini, sizeof(double) * size_t(t->ndeqvr));
                    // Stays set for the life of the record, so later preparation calls continue
                    // from the current states.
                    t->InitStatesTaken = 1;
                    again = true;
                    break;
                }
                if (prep && t->RigidRing) {
                    const double f = t->varinf[2];
                    // Settled when the vertical force changes by less than 0.01 between steps, but
                    // not before step index 3001, so that a turning point early in the oscillation
                    // is not mistaken for rest.
                    if (std::fabs(f - fprev) < 0.01 && k > 3000)
                        break;
                    fprev = f;
                }
            }
            if (!again)
                break;
        }
    }

    const double *V = t->varinf;
    // The road callback wrote this flag during the last library call that asked for the road.
    IF->onRoad = static_cast<int>(t->ropar[0]);
    std::memcpy(IF->FrcC, t->force, sizeof IF->FrcC);
    std::memcpy(IF->TrqC, t->torque, sizeof IF->TrqC);
    const double *a = IF->TwinOffset_C;
    // Moves the torque to the carrier's reference point by adding offset x force: an offset of
    // 0.15 along y and a vertical force of 4000 add 600 about x. Offsets up to 0.01 in y count as
    // none.
    if (std::fabs(a[1]) > 0.01)
        for (int k = 0; k < 3; k++)
            IF->TrqC[k] += cross(a, t->force, k);
    // In steady state load and friction are inputs, so the caller's values stay as they are.
    if (mode != TireCalcSteadyState) {
        IF->Frc_W[2] = V[2];
        IF->muRoad = V[16];
    }
    IF->Frc_W[0] = V[0];
    IF->Frc_W[1] = V[1];
    IF->Trq_W[0] = V[3];
    IF->Trq_W[1] = V[4];
    IF->Trq_W[2] = V[5];
    IF->Slp = V[6];
    IF->Alpha = V[7];
    IF->InclinAngle = V[8];
    IF->TurnSlp = V[9];
    IF->P_v0_W[0] = V[10];
    IF->rLoaded = V[11];
    IF->rBelt_eff = V[12];
    IF->vBelt = V[12] * IF->Rim_rotv;
    IF->P_v0_W[1] = V[21];
    IF->P_v0_W[2] = V[22];
    IF->Rim_turnv = V[23];
    for (int k = 0; k < 3; k++) {
        IF->CP_t_0[k] = V[30 + k];
        // The same contact point as CP_t_0, but measured from the wheel centre.
        IF->CP_0[k] = V[30 + k] - IF->WC_t_0[k];
        IF->Z_W_0[k] = V[33 + k];
    }
    const double *ez = IF->Z_W_0;
    const double y[3] = {IF->C_Tr[0][1], IF->C_Tr[1][1], IF->C_Tr[2][1]};
    // The longitudinal axis is the carrier's y axis x road normal, which makes it lie in the road
    // plane; for y = (0, 1, 0) and an upright normal it is (1, 0, 0).
    double ex[3] = {cross(y, ez, 0), cross(y, ez, 1), cross(y, ez, 2)};
    const double len = std::sqrt(ex[0] * ex[0] + ex[1] * ex[1] + ex[2] * ex[2]);
    // A carrier axis along the normal (or none, as the model check passes) leaves no direction.
    for (double &c : ex)
        c = len > 0 ? c / len : 0;
    // The columns of W_Tr are longitudinal axis, lateral axis and normal; the lateral one as
    // normal x longitudinal keeps the frame right-handed.
    for (int k = 0; k < 3; k++) {
        IF->W_Tr[k][0] = ex[k];
        IF->W_Tr[k][1] = cross(ez, ex, k);
        IF->W_Tr[k][2] = ez[k];
    }
    if (mode != TireCalcPrepModel && mode != TireCalcPrepOrient)
        return 0;

    // Until the model runs, a vertical spring of the kind's own instead of the library's forces.
    const double zeta = (t->FreeRadius - IF->rLoaded) / t->UnloadedRadius;
    // Quadratic in the relative deflection, continued linearly below zero, so a lifted wheel gets
    // a negative force rather than none. With zeta 0.05, Q_FZ1 15, Q_FZ2 10 and FNominPress 4000:
    // (0.75 + 0.025) * 4000 = 3100.
    const double fz =
        zeta > 0 ? (t->Q_FZ1 * zeta + t->Q_FZ2 * zeta * zeta) * t->FNominPress : zeta * t->FNominPress * t->Q_FZ1;
    IF->Frc_W[0] = IF->Frc_W[1] = 0;
    IF->Frc_W[2] = fz;
    IF->Trq_W[0] = IF->Trq_W[1] = IF->Trq_W[2] = 0;
    if (TireShellHooks.Frc2WC != nullptr)
        TireShellHooks.Frc2WC(&t->Head, IF, lastH);
    return 0;
}

} // extern "C"

namespace {

// A record whose first call failed: its buffers go without an end job, and the count is given back.
void dropUnstarted(tTNO_MF61 *t)
{
    // Any of these may be null when New ran out of memory halfway, which free accepts.
    std::free(t->tyrmod);
    std::free(t->chtdst);
    std::free(t->chrdst);
    for (void *p : {static_cast<void *>(t->typarr), static_cast<void *>(t->deqvar), static_cast<void *>(t->deqini),
                    static_cast<void *>(t->deqder), static_cast<void *>(t->varinf), static_cast<void *>(t->wrkarr),
                    static_cast<void *>(t->iwrkar), static_cast<void *>(t->ropar)})
        std::free(p);
    std::free(t);
    if (--CountDll == 0)
        unloadLibrary();
}

// One option of the switch word: the second key with the default, then the first key with that
// as its default; false (logged) for a value that is none of the words.
bool option(tInfos *inf, const char *key, const char *key2, const char *def, const Word *words, size_t n,
            unsigned &digit)
{
    // A value under key wins over one under key2, and def applies only if both are absent. The
    // comparison is case-sensitive.
    const char *v2 = iGetStrOpt(inf, key2, def);
    const char *v = iGetStrOpt(inf, key, v2);
    for (size_t i = 0; i < n; i++)
        if (v != nullptr && std::strcmp(v, words[i].text) == 0) {
            digit = words[i].digit;
            return true;
        }
    LogErrF(EC_Init, "TNO MF-Tyre/MF-Swifte: %s = %s is not valid", key, v != nullptr ? v : "");
    return false;
}

// Sets the four-digit switch word and its separate digits, which later code reads on their own. A
// nonzero ISWTCH wins over the single options and is split up: 2134 gives side 2, contact 1,
// dynamics 3, slip forces 4.
bool switchWord(tTNO_MF61 *t, tInfos *inf, int tireNo)
{
    const long word = iGetLongOpt(inf, "ISWTCH", 0);
    if (word != 0) {
        t->iswtch = static_cast<int>(word);
        t->TyreSide = unsigned(t->iswtch / 1000);
        t->ContactMethod = unsigned((t->iswtch % 1000) / 100);
        t->Dynamics = unsigned((t->iswtch % 100) / 10);
        t->SlipForces = unsigned(t->iswtch % 10);
        return true;
    }
    // The side "auto" follows the tire number: even numbers are left (1), odd ones right (2).
    const Word side[] = {
        {"left", 1}, {"right", 2}, {"symmetric", 3}, {"mirror", 4}, {"auto", tireNo % 2 != 0 ? 2u : 1u}};
    const Word contact[] = {{"smooth_road", 1}, {"smooth_circular_cross", 2}, {"moving_flat", 3}, {"2D", 4}, {"3D", 5}};
    const Word dynamics[] = {
        {"steady_state", 0}, {"linear", 1}, {"non_linear", 2}, {"rigid_ring", 3}, {"rr_initial_static", 4}};
    const Word slip[] = {{"no_MagicFormular", 0}, {"long_only", 1}, {"lat_only", 2},
                         {"uncombined", 3},       {"combined", 4},  {"combined_turnslip", 5}};
    if (!option(inf, "tyre_side", "TyreSide", "auto", side, 5, t->TyreSide) ||
        !option(inf, "contact_method", "ContactMethod", "smooth_road", contact, 5, t->ContactMethod) ||
        !option(inf, "dynamics", "Dynamics", "linear", dynamics, 5, t->Dynamics) ||
        !option(inf, "slip_forces", "SlipForces", "combined", slip, 6, t->SlipForces))
        return false;
    // With all defaults, tire 0 gets 1114.
    t->iswtch = int(1000 * t->TyreSide + 100 * t->ContactMethod + 10 * t->Dynamics + t->SlipForces);
    return true;
}

// The vertical data of the property file, and the header keys made from them.
void verticalData(tTNO_MF61 *t, tInfos *inf)
{
    t->UnloadedRadius = iGetDbl(inf, "Dim.UNLOADED_RADIUS");
    t->FreeRadius = iGetDbl(inf, "Vertical.Q_RE0") * t->UnloadedRadius;
    t->FNomin = iGetDbl(inf, "Vertical.FNOMIN");
    t->VertStiffness = iGetDbl(inf, "Vertical.VERTICAL_STIFFNESS");
    t->Q_FZ2 = iGetDbl(inf, "Vertical.Q_FZ2");
    // Q_FZ1 is derived when not given, so that the quadratic spring has exactly VERTICAL_STIFFNESS
    // at nominal load: its relative stiffness there is sqrt(Q_FZ1^2 + 4 Q_FZ2), which must equal
    // q. For q = 15 and Q_FZ2 = 10 this gives sqrt(185), about 13.6. A negative radicand counts as
    // 0.
    const double q = t->VertStiffness * t->UnloadedRadius / t->FNomin;
    t->Q_FZ1 = iGetDblOpt(inf, "Vertical.Q_FZ1", std::sqrt(std::fmax(0.0, q * q - 4 * t->Q_FZ2)));
    const double p = iGetDblOpt(inf, "OperCond.INFLPRES", -1), p0 = iGetDblOpt(inf, "OperCond.NOMPRES", -1),
                 k = iGetDblOpt(inf, "Vertical.PFZ1", -1);
    // -1 marks an absent value, so the inflation pressure counts only if all three are given.
    // Pressure 2.4 against nominal 2.0 with PFZ1 0.7 scales stiffness and load by 1.14.
    if (p != -1 && p0 != -1 && k != -1) {
        const double f = 1 + k * (p - p0) / p0;
        t->VertStiffness *= f;
        t->FNominPress = f * t->FNomin;
    } else {
        t->FNominPress = t->FNomin;
    }
    const double fzmax = iGetDblOpt(inf, "Range.FZMAX", t->FNomin);
    const double width = iGetDbl(inf, "Dim.WIDTH");
    const double rim = iGetDbl(inf, "Dim.RIM_RADIUS");
    // Without a given ratio it is sidewall height over width, (0.3 - 0.2) / 0.2 = 0.5 for example;
    // a zero width is replaced by 0.2 to avoid the division by zero.
    const double aspect = iGetDblOpt(inf, "Dim.ASPECT_RATIO", (t->UnloadedRadius - rim) / (width != 0 ? width : 0.2));
    InfoSetDbl(inf, "Radial.Stiffness", t->VertStiffness);
    InfoSetDbl(inf, "Radial.Damping", iGetDbl(inf, "Vertical.VERTICAL_DAMPING"));
    // An FLoadMax already present is kept; otherwise FZMAX applies, and failing that the nominal
    // load.
    InfoSetDbl(inf, "FLoadMax", iGetDblOpt(inf, "FLoadMax", fzmax));
    InfoSetDbl(inf, "NomWidth", width);
    InfoSetDbl(inf, "NomRadius", t->UnloadedRadius);
    InfoSetDbl(inf, "KinRollRadius", 0.98 * t->UnloadedRadius);
    InfoSetDbl(inf, "AspectRatio", aspect);
    InfoSetDbl(inf, "RimRadius", rim);
}

// The rigid ring's belt belongs to the library: the wheel body keeps the rest.
void rigidRingInertia(tInfos *inf)
{
    const double mass = iGetDblOpt(inf, "Wheel.mass", 0);
    double I[3] = {0, 0, 0};
    int rows = 0;
    double *given = iGetTableOpt2(inf, "Wheel.I", nullptr, 1, &rows);
    // A table of any other length than three is ignored and the wheel's inertia counts as zero.
    if (given != nullptr && rows == 3)
        std::memcpy(I, given, sizeof I);
    std::free(given);
    const double mb = iGetDbl(inf, "Inertia.BELT_MASS"), bx = iGetDbl(inf, "Inertia.BELT_IXX"),
                 by = iGetDbl(inf, "Inertia.BELT_IYY");
    InfoSetDbl(inf, "Wheel.mass", mass - mb);
    // The belt is symmetric about its spin axis, so BELT_IXX is taken off the third component as
    // well.
    InfoSetStrF(inf, "Wheel.I", "%.4f %.4f %.4f", I[0] - bx, I[1] - by, I[2] - bx);
}

} // namespace

extern "C" {

// Creates a tire record, or returns null after undoing whatever was done. The order is fixed by
// the library: job 1 reports sizes, the arrays are fitted, property file and switch word are
// entered, jobs 2 and 11 follow, and the arrays are fitted again. The head and the road tables
// come last.
void *Tire_TNO_MF61_New(tInfos *inf, const char *dir, int tireNo, int side, int twin)
{
    int version = 0;
    const char *kindP = SimCore_ParseExtFileIdent(inf, ThisModelClass, -1, -1, &version);
    if (kindP == nullptr)
        return nullptr;
    char kind[128];
    // A copy of its own, so that the later messages do not depend on the returned pointer.
    std::snprintf(kind, sizeof kind, "%s", kindP);
    if (std::strcmp(kind, ThisModelKind) != 0 && std::strcmp(kind, ThisModelKind_alt) != 0) {
        LogErrF(EC_Init, "Tire %d: Wrong Kind (got '%s', expected '%s %d' or '%s %d')", tireNo, kind, ThisModelKind, 1,
                ThisModelKind_alt, 1);
        return nullptr;
    }
    if (version != 1) {
        LogErrF(EC_Init, "Tire %d '%s': Wrong version (got %d, expected %d)", tireNo, kind, version, 1);
        return nullptr;
    }
    // The per-tire tables hold tire numbers below their size only.
    if (tireNo < 0 || tireNo >= TNO_MAX_TIRES) {
        LogErrF(EC_Init, "TNO MF-Tyre/MF-Swift: Tire %d: tire number out of range", tireNo);
        return nullptr;
    }
    if (TNOLib == nullptr) {
        TNOLib = TNO_LoadDll();
        if (TNOLib == nullptr)
            return nullptr;
        TNO_TYREMAIN = reinterpret_cast<tTNO_TyreMain>(PlatformCalls()->getSymbol(TNOLib, "TNO_TYREMAIN"));
        if (TNO_TYREMAIN == nullptr) {
            LogErrF(EC_Init, "TNO_TYREMAIN() function not found");
            // Leaves no half-initialised library behind: the next New would otherwise skip loading
            // and call through a null entry.
            unloadLibrary();
            return nullptr;
        }
    }
    // From here on every failure has to give this count back, through dropUnstarted or
    // Tire_TNO_MF61_Delete.
    ++CountDll;
    tInfos *sim = SimCore.SimParam;
    // The TNO_MF62 key wins over the TNO_MF61 one. The flag is global, so the tire created last
    // sets it for all.
    const long gen = sim != nullptr ? iGetLongOpt(sim, "TNO_MF61.LogGenMsg", 0) : 0;
    LogGenMsg = int(sim != nullptr ? iGetLongOpt(sim, "TNO_MF62.LogGenMsg", gen) : gen);

    auto *t = static_cast<tTNO_MF61 *>(std::calloc(1, sizeof(tTNO_MF61)));
    if (t != nullptr) {
        t->tyrmod = static_cast<char *>(std::calloc(256, 1));
        t->chtdst = static_cast<char *>(std::calloc(256, 1));
        t->chrdst = static_cast<char *>(std::calloc(256, 1));
        // The road callback writes five road parameters already in the first call.
        t->ropar = static_cast<double *>(std::calloc(kMinRoadPars, sizeof(double)));
        t->Allocated[7] = kMinRoadPars;
    }
    if (t == nullptr || t->tyrmod == nullptr || t->chtdst == nullptr || t->chrdst == nullptr || t->ropar == nullptr) {
        LogErrF(EC_Init, "TNO MF-Tyre/MF-Swift: Tire %d: out of memory", tireNo);
        if (t != nullptr)
            dropUnstarted(t);
        else if (--CountDll == 0)
            unloadLibrary();
        return nullptr;
    }
    Tire_Head_Init(&t->Head);
    t->tyrmod_size = t->chtdst_size = t->chrdst_size = 256;
    t->jobflg = 1;
    t->idtyre = tireNo;
    // Until this call succeeds the library knows nothing of the record, so failures go to
    // dropUnstarted; later ones use Tire_TNO_MF61_Delete, which sends the end job.
    if (TNO_TyreMain_Calc(t) != 0) {
        dropUnstarted(t);
        return nullptr;
    }
    Tire_TNO_MF61_Realloc(t);
    // The library filled this buffer, so its last byte is forced to be a terminator.
    t->tyrmod[t->tyrmod_size - 1] = '\0';

    const char *prop = iGetStr(inf, "AdamsPropertyFile");
    if (prop == nullptr) {
        Tire_TNO_MF61_Delete(t);
        return nullptr;
    }
    char *joined = dupText(PathJoin(2, dir != nullptr ? dir : "", prop));
    char *located = joined != nullptr ? InfoLocateFile(joined, 1) : nullptr;
    // The located file is used if there is one, else the joined path itself. Exactly one of the
    // two texts remains, owned by path.
    char *path = located != nullptr ? located : joined;
    if (located != nullptr)
        std::free(joined);
    t->PropFName = path != nullptr ? dupText(path) : nullptr;
    if (path == nullptr || t->PropFName == nullptr) {
        std::free(path);
        Tire_TNO_MF61_Delete(t);
        return nullptr;
    }
    t->PropFModTime = static_cast<uint32_t>(PathModTime(path));
    std::free(t->chtdst);
    // The record takes over path, while PropFName is a separate copy; Delete frees both. nchtds
    // counts the characters, chtdst_size also the terminator.
    t->chtdst = path;
    t->nchtds = int(std::strlen(path));
    t->chtdst_size = t->nchtds + 1;
    // Brings the property file's data into inf, where verticalData and rigidRingInertia look for
    // it later.
    Tire_MagicFormula_Adams2Inf(inf, path);

    if (!switchWord(t, inf, tireNo)) {
        Tire_TNO_MF61_Delete(t);
        return nullptr;
    }
    t->OSRate = int(iGetLongOpt(inf, "OSRate", 1));
    // Nonlinear and rigid-ring dynamics need several steps per cycle, so the default rate of 1
    // becomes 3 or 5 respectively.
    if (t->Dynamics == 2) {
        if (t->OSRate <= 4)
            t->OSRate = 3;
    } else if (isRigidRing(t->Dynamics)) {
        t->RigidRing = 1;
        if (t->OSRate <= 4)
            t->OSRate = 5;
    }

    char *empty = dupText("");
    if (empty == nullptr) {
        Tire_TNO_MF61_Delete(t);
        return nullptr;
    }
    std::free(t->chrdst);
    t->chrdst = empty;
    t->ncrds = 0;
    t->chrdst_size = 1;
    // Both jobs need the switch word and the property file name set above, and job 2 comes first.
    for (int job : {2, 11}) {
        t->jobflg = job;
        if (TNO_TyreMain_Calc(t) != 0) {
            Tire_TNO_MF61_Delete(t);
            return nullptr;
        }
    }
    Tire_TNO_MF61_Realloc(t);

    // Starts from a clean head, then builds it from the keys verticalData derives, which is why
    // that call stands before Tire_New_Head.
    Tire_Head_Init(&t->Head);
    verticalData(t, inf);
    if (Tire_New_Head(&t->Head, inf, tireNo, side, twin) < 0) {
        Tire_Head_Init(&t->Head); // what it made before failing is not the shell's yet
        Tire_TNO_MF61_Delete(t);
        return nullptr;
    }
    if (isRigidRing(t->Dynamics))
        rigidRingInertia(inf);
    // The callback finds the road by tire number and twin flag only, so the head's pointers are
    // entered here, once the head exists. The jobs above ran with mode 0 in ropar and did not need
    // them.
    if (twin) {
        TwinTire_RoadEval[tireNo] = t->Head.RoadEval;
        TwinTire_CPMod[tireNo] = t->Head.CPMod;
    } else {
        Tire_RoadEval[tireNo] = t->Head.RoadEval;
        Tire_CPMod[tireNo] = t->Head.CPMod;
    }
    return t;
}

// Registers one set of functions under both kind names; the second name is tried only if the first
// was accepted. OwnRoadContact tells the shell that this kind finds its road itself.
void Tire_Register_TNO_MF61(void)
{
    tModelDescr d;
    std::memset(&d, 0, sizeof d);
    d.Tire.New = reinterpret_cast<tModelOp>(Tire_TNO_MF61_New);
    d.Tire.Calc = reinterpret_cast<tModelOp>(Tire_TNO_MF61_Calc);
    d.Tire.Delete = reinterpret_cast<tModelOp>(Tire_TNO_MF61_Delete);
    d.Tire.ParamsChanged = reinterpret_cast<tModelOp>(Tire_TNO_MF61_ParamsChanged);
    d.Tire.OwnRoadContact = 1;
    if (Model_RegisterKVT(ModelClass_Tire, ThisModelKind, &d) == 0)
        Model_RegisterKVT(ModelClass_Tire, ThisModelKind_alt, &d);
}

} // extern "C"
