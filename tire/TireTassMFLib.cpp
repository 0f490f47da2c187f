// TireTassMFLib.cpp — the outside MF-Tyre/MF-Swift library as the kind TASS_MF sees it: where its
// file is, loading it and finding its entry, one call of the entry with a tire's variables, and the
// two functions the library calls back (the road under a query point, and its messages).
#include "TirePriv.h"
#include "TireTassMFPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "RoadEval.h"

#include <cmath>
#include <cstring>

namespace vq::tire::tassmf {

// Shared by all tires of the kind: LoadDll fills the handle and entry, TNO_TyreMain_Calc calls
// through that entry, and while it runs the library calls back RoadEval_TASS_MF_Wrap and
// MessageHandler_TASS_MF_Wrap. The callbacks get no instance pointer, so what they need travels
// through this record: a tire's calcMode and wheel height must be in its road entry before the
// call, and onRoad is read from there afterwards.
Library lib;
const double *timeSource = nullptr;

// A null key means none was given and selects the library under the product's lib64; a non-null
// key is joined to the project directory.
std::string libraryPath(const char *libPathKey, const char *projectDir, const char *productDir)
{
    if (libPathKey != nullptr) {
        const std::string path = PathJoin(2, projectDir != nullptr ? projectDir : "", libPathKey);
        // Nothing left names the current directory; the loader would take an empty name for the program.
        return path.empty() ? std::string(".") : path;
    }
    return PathJoin(3, productDir != nullptr ? productDir : "", "lib64", kLibraryFile);
}

int LoadDll(const std::string &path)
{
    if (lib.debug)
        Log("::: *** Load Library '%s'\n", path.c_str());
    lib.handle = VQ_LoadLibrary(path.c_str());
    if (lib.handle == nullptr) {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: Could not load library '%s': %s", path.c_str(), VQ_LoadingErrMsg());
        return -1;
    }
    lib.entry = reinterpret_cast<TyreMain>(VQ_GetSymbol(lib.handle, kEntryName));
    if (lib.entry == nullptr) {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: tyremain() function not found in library");
        // New loads only while the handle is null, so keeping it here would let the next tire call
        // a null entry.
        UnloadDll();
        return -1;
    }
    // Array sizes belong to the library just loaded; the first tire after this asks for them with
    // job 1.
    lib.sizesKnown = false;
    return 0;
}

// Runs when the last counted tire is deleted, or after a failed entry lookup. Clearing the handle
// makes the next New load the library again.
void UnloadDll()
{
    if (lib.handle != nullptr)
        VQ_UnloadLibrary(lib.handle);
    lib.handle = nullptr;
    lib.entry = nullptr;
    lib.sizesKnown = false;
}

// Makes one library call for the job in v.JOBFLG. A warning (IERR 1) still returns 0; only codes
// from 2 up return -1. The vectors must already match the counts in v, which is why
// Tire_TASS_MF_Realloc follows each job that may change them.
int TNO_TyreMain_Calc(STI &v, int tireNo)
{
    // Must precede the entry call: the road callback takes its query height from here.
    if (tireNo >= 0 && tireNo < kNRoad)
        lib.road[tireNo].wcHeight = v.DIS[2];
    // The library gets the address of a copy, so nothing it writes there reaches the simulator's
    // clock.
    double time = timeSource != nullptr ? *timeSource : 0;
    v.IERR = 0;
    lib.entry(MessageHandler_TASS_MF_Wrap, &v.ISWTCH, &v.JOBFLG, &v.IDTYRE, &time, v.DIS, v.TRAMAT, &v.ANGTWC, v.VEL,
              v.OMEGA, &v.OMEGAR, &v.NDEQVR, v.DEQVAR.data(), &v.NTYPAR, v.TYPARR.data(), &v.NCHTDS, v.CHTDST,
              RoadEval_TASS_MF_Wrap, &v.IDROAD, &v.NROPAR, v.ROPAR, &v.NCHRDS, v.CHRDST, v.FORCE, v.TORQUE,
              v.DEQINI.data(), v.DEQDER.data(), v.TYRMOD, &v.NVARS, v.VARINF.data(), &v.NWORK, v.WRKARR.data(),
              &v.NIWORK, v.IWRKAR.data(), &v.IERR);
    if (v.IERR == 1) {
        LogWarnF(EC_Sim, "TASS MF-Tyre/MF-Swift: Tire %d returns warning", tireNo);
        if (lib.debug)
            Log(":::     Warning for Tire %i with jobflag %i\n", tireNo, v.JOBFLG);
    } else if (v.IERR > 1) {
        LogErrF(EC_Sim, "TASS MF-Tyre/MF-Swift: Tire %d returns error", tireNo);
        if (lib.debug)
            Log(":::     Error for Tire %i with jobflag %i\n", tireNo, v.JOBFLG);
        return -1;
    }
    return 0;
}

// Returns the worst level so far, also kept in accum. Levels above 1 count as at least 3: level 2
// gives 3, level 4 gives 4, and level 1 after a 3 leaves 3. These are logged as errors regardless
// of logGenMsg, which gates the lower levels.
int MessageHandler_TASS_MF_Wrap(const int *tire, const int *level, int *accum, const char *text)
{
    const int t = tire != nullptr ? *tire : 0, l = level != nullptr ? *level : 0;
    std::snprintf(lib.msgText, sizeof lib.msgText, "%s", text != nullptr ? text : "");
    int a = accum != nullptr ? *accum : 0;
    if (l == -1) {
        if (lib.logGenMsg)
            Log("%s\n", lib.msgText);
    } else if (l == 0 || l == 1) {
        if (lib.logGenMsg)
            Log("TASS MF-Tyre/MF-Swift: Tire %3d - %s\n", t, lib.msgText);
    } else if (l > 1) {
        a = 3;
        LogErrF(EC_Sim, "TASS MF-Tyre/MF-Swift: Tire %3d - %s", t, lib.msgText);
    }
    if (l > a)
        a = l;
    if (accum != nullptr)
        *accum = a;
    return a;
}

void RoadEval_TASS_MF_Wrap(const double *, const double *xy, const double *, const int *job, const int *idtyre,
                           const int *, const int *, const double *, const int *, const char *, const double *,
                           int *out12, double *height, double *slopes, double *reals15, int *out16, double *friction,
                           int *ierr)
{
    // Undoes New's numbering 10 * (tireNo + 1) + twin: id 31 is tire 2 with twin 1, and 31 / 10 -
    // 1 gives 2.
    const int r = *idtyre / 10 - 1;
    RoadEntry *e = r >= 0 && r < kNRoad ? &lib.road[r] : nullptr;
    const int mode = e != nullptr ? e->calcMode : 0;
    reals15[0] = reals15[1] = reals15[2] = 0;
    // Steady state runs on a flat plane at height 0, so the DIS[2] that Calc iterates is the
    // wheel's height above it; friction is the caller's muRoad.
    if (mode == TireCalcSteadyState) {
        *height = 0;
        slopes[0] = slopes[1] = 0;
        *out12 = 1;
        *out16 = 0;
        friction[0] = friction[1] = e->mode8Friction;
        e->onRoad = 1;
        return;
    }
    const bool plates = TireShellHooks.OnRigPlates != nullptr && TireShellHooks.OnRigPlates() != 0;
    // Without a real road query the tire stands on flat ground and counts as on the road.
    // TireCalcPrepModel is not among the listed modes, so it ends here too.
    if (e == nullptr || *job == 1 || *job == 2 || *job == 99 ||
        (mode != TireCalcPrepOrient && mode != TireCalcPrepWhlRoad && mode != TireCalcSim) || plates) {
        *height = 0;
        slopes[0] = slopes[1] = 0;
        friction[0] = 1;
        if (e != nullptr)
            e->onRoad = 1;
        return;
    }
    tRoadEval *road = e->twin ? e->roadEvalTwin : e->roadEval;
    tTireHead *head = e->twin ? e->headTwin : e->head;
    const double q[3] = {xy[0], xy[1], e->wcHeight};
    tRoadGeoEvalResult res{};
    double mu = 1;
    if (road == nullptr || RoadGeoEval(road, nullptr, q, &res) != 0) {
        LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g z=%g", xy[0], xy[1], e->wcHeight);
        *ierr = 3;
        e->onRoad = 0;
        slopes[0] = slopes[1] = 0;
    } else {
        double vel[3] = {0, 0, 0};
        // The hook runs before height, slopes and friction are read from the result, so a change
        // it makes there reaches the library.
        if (head != nullptr && TireShellHooks.CPModCalc != nullptr)
            TireShellHooks.CPModCalc(head, &res, vel, 0.001);
        e->onRoad = res.onRoad;
        if (!res.onRoad) {
            LogErrF(EC_Sim, "Vehicle leaves road at about x=%g, y=%g z=%g", xy[0], xy[1], e->wcHeight);
            *ierr = 3;
        }
        *height = res.xyz[2];
        // A surface with normal n rises by -nx/nz along x: normal (-0.6, 0, 0.8) gives slope 0.75.
        // A zero nz is replaced to avoid dividing by it.
        const double nz = res.normal[2] != 0 ? res.normal[2] : 1;
        slopes[0] = -res.normal[0] / nz;
        slopes[1] = -res.normal[1] / nz;
        mu = res.friction;
    }
    *out12 = 3;
    *out16 = 1;
    friction[0] = friction[1] = mu;
    friction[2] = friction[3] = friction[4] = 0;
}

namespace {

struct Word {
    const char *text;
    int digit;
};

// The digit of one key's word ("lower-case key, then the capitalised key as its default");
// -1 for a word not in the list.
int digitOf(tInfos *inf, const char *key, const char *capKey, const char *def, const Word *words, int n,
            std::string &text)
{
    const char *cap = iGetStrOpt(inf, capKey, def);
    // The text goes back to the caller even when no word matches, so the error can name it.
    text = iGetStrOpt(inf, key, cap);
    for (int i = 0; i < n; i++)
        if (text == words[i].text)
            return words[i].digit;
    return -1;
}

} // namespace

// Builds the library's switch word from named options; New uses it only when ISWTCH is given
// neither directly nor as Model.ISWTCH.
SwitchWord switchWord(tInfos *inf, int tireNo)
{
    SwitchWord w;
    const Word road[] = {{"default_flat", 1}, {"internal", 2}, {"external", 3}};
    // With "auto", odd tire numbers are right and even ones left: tire 3 gets digit 2.
    const Word side[] = {{"left", 1}, {"right", 2}, {"symmetric", 3}, {"mirror", 4}, {"auto", tireNo % 2 == 1 ? 2 : 1}};
    const Word contact[] = {{"smooth_single_point", 0}, {"smooth_road", 1}};
    const Word dyn[] = {
        {"steady_state", 0}, {"linear", 1}, {"non_linear", 2}, {"rigid_ring", 3}, {"rigid_ring_initial_static", 4}};
    const Word slip[] = {{"no_MagicFormular", 0}, {"long_only", 1}, {"lat_only", 2},
                         {"uncombined", 3},       {"combined", 4},  {"combined_turnslip", 5}};
    std::string text;
    int d = digitOf(inf, "road_method", "RoadMethod", "external", road, 3, text);
    if (d < 0) {
        LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: %s = %s is not valid", "road_method", text.c_str());
        // An unknown road word is logged but leaves ok set, unlike the four options below, whose
        // bad words make New refuse the tire.
        d = 0;
    }
    w.roadMethod = d;
    struct Digit {
        const char *key, *cap, *def;
        const Word *words;
        int n, weight;
        int *store;
    };
    int sideDigit = 0, slipDigit = 0;
    const Digit digits[] = {
        {"tyre_side", "TyreSide", "auto", side, 5, 1000, &sideDigit},
        {"contact_method", "ContactMethod", "smooth_road", contact, 2, 100, &w.contactMethod},
        {"dynamics", "Dynamics", "linear", dyn, 5, 10, &w.dynamics},
        {"slip_forces", "SlipForces", "combined", slip, 6, 1, &slipDigit},
    };
    // The loop continues after a bad word, so all wrong options are logged in one run.
    for (const Digit &g : digits) {
        const int v = digitOf(inf, g.key, g.cap, g.def, g.words, g.n, text);
        if (v < 0) {
            LogErrF(EC_Init, "TASS MF-Tyre/MF-Swift: %s = %s is not valid", g.key, text.c_str());
            w.ok = false;
        } else {
            *g.store = v;
        }
    }
    // One decimal digit per option: the defaults for tire 0 give 30000 + 1000 + 100 + 10 + 4 =
    // 31114. Calc takes the word apart by these places, so the weights must stay in step with it.
    w.word = 10000 * w.roadMethod + 1000 * sideDigit + 100 * w.contactMethod + 10 * w.dynamics + slipDigit;
    return w;
}

} // namespace vq::tire::tassmf
