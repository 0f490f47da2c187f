// KVTTirePriv.h — what the KVTTire modules share inside the library: the private tire state, the
// message call, the bounds every count read from a file is held to, finite-number parsing and the
// inlined 3-vector forms of the helpers for the per-step code.
#pragma once

#include "KVTTire.h"
#include "KVTTireMeas.h"

#include <cmath>
#include <cstdio>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// A message through the library's handler; nothing when none is installed.
#define KVT_MSG(level, ...)                         \
    do {                                            \
        if (TireErrorHandler != nullptr)            \
            TireErrorHandler((level), __VA_ARGS__); \
    } while (0)

enum tITRoadKind { ITRoad_Flat = 0, ITRoad_Descr = 1, ITRoad_Func = 2 };

// Lagged quantities of a tire, in this order.
enum { ITLag_Fx = 0, ITLag_Fy = 1, ITLag_Mx = 2, ITLag_Mz = 3 };

struct tITTireState {
    int RoadKind;
    tKVTTireRoadFunc RoadFunc;
    tKVTTireRoadDescrFunc RoadDescrFunc;
    tITTireData *Data;
    double LagCommitted[4], LagLast[4];
    double FzMax;
    double L0;
    double MuScale; // road friction over ITTIROMY, of the present step
    int OoRCode[4];
    double OoRTimer[4];
    double dSlip_dRotV; // s: how the longitudinal slip of the step changes with RotV
    double FxSlope;     // N: slope of the longitudinal characteristic over the slip, of the step
    double StandStill;  // weight of the integrated creep in the slips of the step, 1 at rest
};

namespace vq::kvttire {

// Bounds of what a file may ask for: enough for any measured tire, small enough that no file
// makes the library allocate or compute without end.
constexpr int kMaxFileRows = 1000;    // rows of measurement files of a tire file
constexpr int kMaxGridAxis = 2000;    // nodes along one input of a grid
constexpr int kMinGridAxis = 4;       // the end conditions of a grid spline need four nodes
constexpr int kMaxGridNodes = 100000; // nodes of one grid
constexpr double kMaxGridCoordinate = 1e9;
constexpr double kMinGridSpacing = 1e-9;
constexpr int kMaxRampPoints = 1000; // zero-load ramp of the support points
constexpr int kDefaultMaxFitPoints = 5000;

// Where the readers are, for messages that name the place of a wrong entry: the file, its line
// last read (GetLine counts them) and the key of the line being taken apart.
struct ReadPlace {
    const char *path = nullptr;
    int line = 0;
    const char *key = nullptr;
};
extern ReadPlace readPlace;

// The file being read, for its scope: lines counted from its start; the place before afterwards.
class ReadingFile {
public:
    explicit ReadingFile(const char *path) : saved_(readPlace) { readPlace = ReadPlace{path, 0, nullptr}; }
    ~ReadingFile() { readPlace = saved_; }
    ReadingFile(const ReadingFile &) = delete;
    ReadingFile &operator=(const ReadingFile &) = delete;

private:
    ReadPlace saved_;
};

// The key (and line, when known) of the entry being taken apart, for its scope.
class ReadingKey {
public:
    ReadingKey(const char *key, int line = 0) : saved_(readPlace)
    {
        readPlace.key = key;
        if (line > 0)
            readPlace.line = line;
    }
    ~ReadingKey() { readPlace = saved_; }
    ReadingKey(const ReadingKey &) = delete;
    ReadingKey &operator=(const ReadingKey &) = delete;

private:
    ReadPlace saved_;
};

// Points one characteristic may be fitted to (the fit's matrix grows with their square).
int maxFitPoints();
void setMaxFitPoints(int n); // for tests and fuzzing; n <= 0 restores the default

// A file to read, only when it is a regular file (a device or a pipe could block or never end);
// null with the reason otherwise.
FILE *openText(const char *path, const char **reason);

// The number at the start of text when it is a finite one; false otherwise (end untouched).
bool finiteNumber(const char *text, double *value, const char **end);

// Whether the tire data hold characteristic k, as a grid or as a fitted surface.
inline bool present(const tITTireData *d, int k)
{
    return d->Grid[k] != nullptr || d->Tps[k] != nullptr;
}

// Room for n points in every column of a point set (new room zeroed); false when memory is exhausted.
bool reserveTireData(tTireData *s, int n);

// Two grid splines at x: on the same equally spaced grid (the lateral force and its torques) the
// cell is found once.
void fsplinePair(const tFSpline *a, const tFSpline *b, const double *x, double *va, double *vb);
// Whether fsplinePair finds a's and b's cell once; whether two grid splines have exactly the same
// nodes (and so the same cell and offsets at every x).
bool fsplineShareCells(const tFSpline *a, const tFSpline *b);
bool fsplineSameNodes(const tFSpline *a, const tFSpline *b);
// fsplinePair with fsplineShareCells(a, b) given as shareAB, and a third spline c (or none)
// evaluated from a's cell when it has a's nodes (sameAC) and the cell is searched once.
void fsplineLateral(const tFSpline *a, const tFSpline *b, const tFSpline *c, bool shareAB, bool sameAC, const double *x,
                    double *va, double *vb, double *vc);

// A grid spline's value at x and, returned, its slope along the second input (the slip).
double fsplineSlope1(const tFSpline *s, const double *x, double *value);

// The characteristics of one lookup as ITCalcFSTire gives them, with the slope of Fx over the
// longitudinal slip (0 where the slip is held at the end of the data).
void calcFSTireSlope(const tITTireData *data, int tireNo, int update, int codes[4], double timers[4], double *fx,
                     double dt, double longSlip, double slipAngle, double third, double load, double *fy, double *mz,
                     double *mx, double *dFx);

// The lateral friction table of the tire's data, from the characteristics at ten loads.
void buildFrictionTable(tITTire *tire);
// The pure-slip peaks of the tire's data at the loads 0 and those of the friction table.
void buildPeakTable(tITTire *tire);

// fmax and fmin inline, with the library's results: the larger (smaller) of two numbers, the
// second of two equal ones (zeros of either sign); with a NaN the library's call decides.
inline double maxOf(double x, double y)
{
    return x == x && y == y ? (x > y ? x : y) : std::fmax(x, y);
}
inline double minOf(double x, double y)
{
    return x == x && y == y ? (x < y ? x : y) : std::fmin(x, y);
}

// 3-vectors and matrices of nine doubles row by row, inlined for the per-step code.
inline double dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void cross3(const double *a, const double *b, double *o)
{
    const double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    o[0] = x;
    o[1] = y;
    o[2] = z;
}
inline void matVec(const double *M, const double *v, double *o)
{
    const double x = M[0] * v[0] + M[1] * v[1] + M[2] * v[2];
    const double y = M[3] * v[0] + M[4] * v[1] + M[5] * v[2];
    const double z = M[6] * v[0] + M[7] * v[1] + M[8] * v[2];
    o[0] = x;
    o[1] = y;
    o[2] = z;
}
// The transposed product and the matrix product take two outputs in one lane pair each where
// the machine has them: every output with its own products and sums in the same order, so the
// results keep every bit of the plain form.
inline void matTVec(const double *M, const double *v, double *o)
{
#if defined(__SSE2__)
    const __m128d a = _mm_set1_pd(v[0]), b = _mm_set1_pd(v[1]), c = _mm_set1_pd(v[2]);
    const __m128d xy = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_loadu_pd(M), a), _mm_mul_pd(_mm_loadu_pd(M + 3), b)),
                                  _mm_mul_pd(_mm_loadu_pd(M + 6), c));
    const double z = M[2] * _mm_cvtsd_f64(a) + M[5] * _mm_cvtsd_f64(b) + M[8] * _mm_cvtsd_f64(c);
    _mm_storeu_pd(o, xy);
    o[2] = z;
#else
    const double x = M[0] * v[0] + M[3] * v[1] + M[6] * v[2];
    const double y = M[1] * v[0] + M[4] * v[1] + M[7] * v[2];
    const double z = M[2] * v[0] + M[5] * v[1] + M[8] * v[2];
    o[0] = x;
    o[1] = y;
    o[2] = z;
#endif
}
// C := A B; C apart from A and B.
inline void matMul(const double *A, const double *B, double *C)
{
#if defined(__SSE2__)
    const __m128d b0 = _mm_loadu_pd(B), b1 = _mm_loadu_pd(B + 3), b2 = _mm_loadu_pd(B + 6);
    for (int i = 0; i < 3; i++) {
        const __m128d a0 = _mm_set1_pd(A[3 * i]), a1 = _mm_set1_pd(A[3 * i + 1]), a2 = _mm_set1_pd(A[3 * i + 2]);
        _mm_storeu_pd(C + 3 * i, _mm_add_pd(_mm_add_pd(_mm_mul_pd(a0, b0), _mm_mul_pd(a1, b1)), _mm_mul_pd(a2, b2)));
        C[3 * i + 2] = _mm_cvtsd_f64(a0) * B[2] + _mm_cvtsd_f64(a1) * B[5] + _mm_cvtsd_f64(a2) * B[8];
    }
#else
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            C[3 * i + j] = A[3 * i] * B[j] + A[3 * i + 1] * B[3 + j] + A[3 * i + 2] * B[6 + j];
#endif
}
inline void transpose(const double *A, double *B)
{
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            B[3 * j + i] = A[3 * i + j];
}
inline void column(const double *M, int j, double *o)
{
    o[0] = M[j];
    o[1] = M[j + 3];
    o[2] = M[j + 6];
}
inline void setColumn(double *M, int j, const double *v)
{
    M[j] = v[0];
    M[j + 3] = v[1];
    M[j + 6] = v[2];
}
inline void setRow(double *M, int i, const double *v)
{
    M[3 * i] = v[0];
    M[3 * i + 1] = v[1];
    M[3 * i + 2] = v[2];
}
inline bool unit3(double *v)
{
    const double n2 = dot3(v, v);
    // Of length exactly 1 (the level road's axes) the divisions by 1 would change nothing: the
    // root and the divisions left out of the step's longest chain.
    if (n2 == 1)
        return true;
    const double n = std::sqrt(n2);
    if (!(n > 0)) {
        v[0] = v[1] = v[2] = 0;
        return false;
    }
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
    return true;
}

// The road contact of a step (what tigetroad does) writing only the frames the step reads: W to G
// (columns the W axes), G to C (rows the C axes) and W to C; the others are their transposes.
int roadFrames(tITTire *t, const double WC_Mat[9], double MatW2G[9], double MatG2C[9], double MatW2C[9]);
// The W axes as the columns of MatW2G and the inclination (what tigetWframe does).
void wFrame(double sx, double sy, const double WC_Mat[9], double MatW2G[9], double *inclAngle);

} // namespace vq::kvttire
