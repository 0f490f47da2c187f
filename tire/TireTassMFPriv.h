// TireTassMFPriv.h — the coupling to the outside MF-Tyre/MF-Swift tire library: the library's one
// entry with its Standard Tyre Interface arguments, the callbacks it is handed (road and messages),
// the state shared by all tires and one tire's interface variables. Loading, the per-cycle call and
// the callbacks are separate functions, so another platform's loader can take their place.
#pragma once

#include "TireIF.h"

#include <string>
#include <vector>

struct tRoadEval;
struct tTireCPMod;

namespace vq::tire::tassmf {

// The message function: tire number, level (-1 plain text, 0 and 1 information, above 1 error),
// error accumulator, text. Returns the accumulator.
using MsgFunc = int (*)(const int *tire, const int *level, int *accum, const char *text);

// The road function, arguments by position: 1 time, 2 query point (x, y), 3 velocity, 4 job,
// 5 IDTYRE, 6 IDROAD, 7 NROPAR, 8 ROPAR, 9 NCHRDS, 10 CHRDST, 11 wheel-centre position; outputs
// 12 an integer, 13 road height, 14 slopes dz/dx and dz/dy, 15 three reals, 16 an integer,
// 17 five friction values, 18 error flag.
using RoadFunc = void (*)(const double *time, const double *xy, const double *vel, const int *job, const int *idtyre,
                          const int *idroad, const int *nropar, const double *ropar, const int *nchrds,
                          const char *chrdst, const double *dis, int *out12, double *height, double *slopes,
                          double *reals15, int *out16, double *friction, int *ierr);

// tyremain: the 35 arguments of the Standard Tyre Interface with the message function and the
// switch word in front.
using TyreMain = void (*)(MsgFunc msg, int *ISWTCH, int *JOBFLG, int *IDTYRE, double *TIME, double *DIS, double *TRAMAT,
                          double *ANGTWC, double *VEL, double *OMEGA, double *OMEGAR, int *NDEQVR, double *DEQVAR,
                          int *NTYPAR, double *TYPARR, int *NCHTDS, char *CHTDST, RoadFunc road, int *IDROAD,
                          int *NROPAR, double *ROPAR, int *NCHRDS, char *CHRDST, double *FORCE, double *TORQUE,
                          double *DEQINI, double *DEQDER, char *TYRMOD, int *NVARS, double *VARINF, int *NWORK,
                          double *WRKARR, int *NIWORK, int *IWRKAR, int *IERR);

// The library's entry and its default file below the installation's "lib64": each program its own.
#ifdef _WIN32
constexpr const char *kEntryName = "TNO_TYREMAIN";
constexpr const char *kLibraryFile = "mfswift_velmotra.dll";
#else
constexpr const char *kEntryName = "tno_tyremain_";
constexpr const char *kLibraryFile = "libmfswift_velmotra.so";
#endif
constexpr int kNRoad = 30;   // tire numbers 0 .. 29 (second trailer up to 27)
constexpr int kMinVars = 40; // output variables the kind reads
constexpr int kMaxSize = 1000000;

// One tire's Standard Tyre Interface variables.
struct STI {
    int ISWTCH = 0, JOBFLG = 1, IDTYRE = 0;
    double DIS[3] = {}, TRAMAT[9] = {}, ANGTWC = 0, VEL[3] = {}, OMEGA[3] = {}, OMEGAR = 0;
    int NDEQVR = 0, NTYPAR = 0, NCHTDS = 0, IDROAD = 0, NROPAR = 0, NCHRDS = 0, NVARS = 0, NWORK = 0, NIWORK = 0;
    std::vector<double> DEQVAR, TYPARR, DEQINI, DEQDER, VARINF, WRKARR;
    std::vector<int> IWRKAR;
    double ROPAR[1] = {};
    char CHTDST[256] = {}, CHRDST[256] = {}, TYRMOD[256] = {};
    double FORCE[3] = {}, TORQUE[3] = {};
    int IERR = 0;
};

// One road-table entry per tire number.
struct RoadEntry {
    int onRoad = 0, twin = 0, calcMode = 0;
    double mode8Friction = 0, wcHeight = 0;
    tRoadEval *roadEval = nullptr, *roadEvalTwin = nullptr;
    tTireHead *head = nullptr, *headTwin = nullptr; // for their contact-point modifiers
};

// What all tires share.
struct Library {
    void *handle = nullptr;
    TyreMain entry = nullptr;
    int nTires = 0;
    bool sizesKnown = false;
    int NTYPAR = 0, NDEQVR = 0, NVARS = 0, NWORK = 0, NIWORK = 0;
    int debug = 0, logGenMsg = 0;
    char msgText[1024] = {};
    RoadEntry road[kNRoad];
};
extern Library lib;
extern const double *timeSource; // the core's simulation time

// The library file: "TASS_MF.LibPath" joined to the project directory when given, else the one in
// the product directory's "lib64".
std::string libraryPath(const char *libPathKey, const char *projectDir, const char *productDir);
// Loads the library and finds its entry; 0, or -1 (logged, nothing stays loaded).
int LoadDll(const std::string &path);
void UnloadDll();

// One call of the entry with the tire's variables, its result mapped: 0, or -1 on a library error.
int TNO_TyreMain_Calc(STI &v, int tireNo);
int MessageHandler_TASS_MF_Wrap(const int *tire, const int *level, int *accum, const char *text);
void RoadEval_TASS_MF_Wrap(const double *time, const double *xy, const double *vel, const int *job, const int *idtyre,
                           const int *idroad, const int *nropar, const double *ropar, const int *nchrds,
                           const char *chrdst, const double *dis, int *out12, double *height, double *slopes,
                           double *reals15, int *out16, double *friction, int *ierr);

// Digits of the switch word from the parameter handle's keys; ok false when a key other than
// the road method has a value that is not one of its words (logged).
struct SwitchWord {
    int word = 0, roadMethod = 0, contactMethod = 0, dynamics = 0;
    bool ok = true;
};
SwitchWord switchWord(tInfos *inf, int tireNo);

} // namespace vq::tire::tassmf
