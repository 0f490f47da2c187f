// KorveloPriv.h — inside the Korvelo library: the step record, the model parameter vector, the
// tire slots, the error frames with the tracked allocator, and the functions of the model core and
// its sub-models. Temperatures are kelvin here; the front converts from and to degrees Celsius.
#pragma once

#include "Korvelo.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace vq::korvelo {

constexpr double kT0 = 273.16; // degrees Celsius to kelvin
constexpr double kEps = 2.220446049250313e-16;
constexpr double kPi = 3.14159265358979323846;
constexpr int kNCoeffs = 164; // coefficients the model reads
constexpr int kNParams = kNCoeffs + KORVELO_N_SCALES;
constexpr int kNHistory = 20; // kept thermal profiles
constexpr int kNBristles = 31;

// pow for an exponent from the data: pow(x, 0) is exactly 1 and pow(x, 1) exactly x for every
// number x, so those (common in data sets) skip the call with the same bits; a NaN still goes to
// pow, which quiets a signalling one.
inline double powData(double x, double y)
{
    if (x == x) {
        if (y == 0)
            return 1;
        if (y == 1)
            return x;
    }
    return std::pow(x, y);
}

// pow(x, 2) without the call where the library's result is sure to be x * x: pow is within 0.52
// ULP of the exact power, so where the exact square lies within 0.45 ULP of its rounded value
// x * x (the mantissa's square, 106 bits, tells), every other double is more than 0.52 ULP away
// and pow gives x * x too. Near a midpoint, or for a result outside the normal range, pow decides.
inline double powTwo(double x)
{
    const uint64_t b = std::bit_cast<uint64_t>(x);
    const uint64_t e = b >> 52 & 0x7ff;
    if (e >= 1023 - 480 && e <= 1023 + 480) {
        const uint64_t m = (b & 0x000fffffffffffff) | 0x0010000000000000;
        const unsigned __int128 square = static_cast<unsigned __int128>(m) * m; // in [2^104, 2^106)
        const int cut = square >> 105 ? 53 : 52;
        const uint64_t unit = uint64_t{1} << cut, rest = static_cast<uint64_t>(square) & (unit - 1);
        if (rest < unit / 20 * 9 || rest > unit / 20 * 11)
            return x * x;
    }
    volatile double two = 2; // the library's call, which the compiler would make x * x
    return std::pow(x, two);
}

// How pow(x, y) for an exponent y from the data is worked out, chosen once for many x: pow gives
// exactly 1 for y = 0 and x for y = 1 for every x that is not a signalling NaN, which arithmetic
// never makes (the friction law's x all come from arithmetic); y = 2 goes to powTwo.
enum class Power : unsigned char { Zero, One, Two, Call };
inline Power powerOf(double y)
{
    return y == 0 ? Power::Zero : y == 1 ? Power::One : y == 2 ? Power::Two : Power::Call;
}
inline double powBy(Power k, double x, double y)
{
    return k == Power::Zero ? 1 : k == Power::One ? x : k == Power::Two ? powTwo(x) : std::pow(x, y);
}

// A value of a function of one number kept for the last argument, matched bit for bit. A zeroed
// record holds +0; clear() makes it hold a signalling NaN, which arithmetic never makes.
struct Recall {
    uint64_t key;
    double value;
    bool holds(double x) const { return std::bit_cast<uint64_t>(x) == key; }
    void clear() { key = 0x7ff0000000000001; }
    double keep(double x, double v)
    {
        key = std::bit_cast<uint64_t>(x);
        value = v;
        return v;
    }
};

// The same for the last two arguments, the older one given up for a new one.
struct Recall2 {
    Recall entry[2];
    unsigned char older;
    bool find(double x, double &v) const
    {
        const uint64_t b = std::bit_cast<uint64_t>(x);
        if (b == entry[0].key) {
            v = entry[0].value;
            return true;
        }
        if (b == entry[1].key) {
            v = entry[1].value;
            return true;
        }
        return false;
    }
    double keep(double x, double v)
    {
        entry[older].keep(x, v);
        older ^= 1;
        return v;
    }
};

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

// Scale factors, entries 164.. of the parameter vector.
enum Scale {
    ScaleLongSlipStiff = 0,
    ScaleLatSlipStiff,
    ScaleBeltCompl,
    ScaleTorsStiff,
    ScaleGlobalFric,
    ScaleTreadDepth,
    ScaleLongStiff,
    ScaleLatStiff,
    ScaleVertStiff,
    ScaleRR,
    ScaleLmuP
};

// Error codes, thrown inside and returned by the front.
enum Code {
    ErrHandle = -1,
    ErrParams = -2,
    ErrVersion = -3,
    ErrAlloc = -4,
    ErrAllocCount = -5,
    ErrSolverMode = -6,
    ErrFrame = -7,
    ErrNoSlot = -8,
    ErrReadFile = -9,
    ErrSavedState = -10
};
// Same values, other causes at a step.
constexpr int ErrBackwardTime = -3;
constexpr int ErrMuLaw = -4;

// The model parameter vector: coefficient k is entry k, the scale factors follow.
using TyreParams = double[kNParams];

// The record of one step, built afresh for every call.
struct TyreState {
    double Fz, vWheel, alpha, kappa, gamma, pInfl, turn;
    double TCore, TCoreAvg, TSurf, TTrack, TAmb, time;
    double TEq, TSlideMean, vSlideMean, lossFactor, strainEnergy, slideEnergy, areaContact;
    double rLoaded, rRoll, hRubber, lContact, wContact, r0;
    int nPoints;
    double W[104]; // work array of the contact model
    int calcOpt;
    double nIter, cSlipLong, cSlipLat, treadDepth;
    double asym[10];
    double dt, vx, vy, omega;
    double vMaxStand, cLongStand, cSideStand;
    int mirror;
    double filtLat, filtLong, trqPark, mzContact;
    // The friction law's pressure factor at its lower bound of pressure, where a good part of
    // the contact points lie: worked out once per step (the record starts zeroed).
    mutable bool lowPressureSet;
    mutable double lowPressurePow;
    // The shear modulus of the last (equivalent temperature, strain), bit for bit: the step
    // works it out four times, mostly for the same pair.
    mutable bool shearSet;
    mutable double shearT, shearStrain, shearG;
    // Terms of the contact solve that stay the same over all its evaluations, set before it
    // starts: the ply steer angle, the load factor, the belt compliance's slope along the contact
    // and its camber share, and the deflection angle's coefficients.
    double solvePly, solveLoad, solveBeltSlope, solveBeltCamber;
    double solveDeflFy, solveDeflCamber, solveDeflShare;
    // The friction law's exponents 98, 95, 90 and 86, and whether coefficient 88 is zero.
    Power mu98, mu95, mu90, mu86, pressureDegree;
    bool muLogFree;
    // Whether law 1 reads the sliding speed's logarithm only through a zero coefficient 94 (its
    // exponents 98 and 90 zero, 95 zero or one), and, where its temperature term then depends on
    // the temperature alone (law 1 as well with a zero coefficient 88), that term for the last
    // temperature.
    bool muSpeedFree, muTempOnly;
    mutable Recall muTempTerm;
    // The contact solve's pressures and friction pressure powers of the last evaluation, by
    // contact point, and of the sliding-start search at the trailing edge (where every search of
    // a new trial starts) and at its last point (where the Jacobian's searches start): most
    // evaluations of a solve keep the sliding start, and so the same points. The powers keep
    // two: the Jacobian's second column has the pressures of the evaluation before the first
    // column's. Their pressures are at least 0.5, never the +0 of a zeroed record.
    Recall pointPressure[12], edgePressure, searchPressure;
    Recall2 pointPower[12], searchPower;
    // The contact geometry and radii of the last inputs, bit for bit: the step works them out
    // twice, mostly for the same inputs.
    bool geometrySet;
    double geometryIn[7], geometryOut[7];
};

// Named entries of the work array.
inline double &Fx(TyreState &s)
{
    return s.W[63];
}
inline double &Fy(TyreState &s)
{
    return s.W[66];
}
inline double &Mz(TyreState &s)
{
    return s.W[70];
}
inline double &Mx(TyreState &s)
{
    return s.W[75];
}
inline double &My(TyreState &s)
{
    return s.W[76];
}

// One open tire.
struct Slot {
    double *nodes;       // n thermal node positions
    double *history;     // 20 times, newest first
    double **profiles;   // 20 profiles of n node temperatures [K]
    double *profileData; // storage of the 20 profiles
    double *coeffs;
    double *work; // 3n: the thermal solver's tridiagonal system
    int nCoeffs;
    double TCore, TCoreAvg, TSurf;
    double thickness; // m, lowered by wear
    double strainStart;
    int nLayers;
    int solverMode; // 0: free
    int calcFrame;
    int calcOpt;
    double prevFy, prevMz, prevFz, prevAlpha, prevInputAlpha, prevKappa;
    double carcassLat, carcassLong;
    double relaxStiff[2];
    double vMaxStand, cLongStand, cSideStand;
    int mirror;
    double filtLong, filtLat;
    double lastTime, lastTurn;
    double parkTwist, parkIncrement;
    double bristles[kNBristles];
    double turnAtStandstill;
    double distance; // m rolled since the last standstill
    double lastSpeed;
};

// ---- error frames and tracked allocations ------------------------------------------------------
struct Thrown {
    int code;
};
[[noreturn]] void exception_throw(int code);
// Runs body inside a protected frame: 0, or the code it was ended with.
template <class Body> int protectedCall(Body &&body);
void *T_malloc(size_t size);
void *T_malloc_check(size_t size);
void T_free(void *block);
int pushFrame(); // 0, or -5 when 50 frames are open
void popFrame(bool completed);
int trackedCount();
// Appends a line to the library's error text (cut where it would overrun).
void WriteErrStr(const char *format, ...) __attribute__((format(printf, 1, 2)));

template <class Body> int protectedCall(Body &&body)
{
    if (pushFrame() != 0)
        return ErrAllocCount;
    try {
        body();
    } catch (const Thrown &e) {
        return e.code; // exception_throw already closed the frame
    }
    popFrame(true);
    return 0;
}

// ---- model core --------------------------------------------------------------------------------
Slot *slotOf(int handle); // null for a free slot or a handle out of range
int RAZUZ_init(int solverMode, int calcFrame, int calcOpt, const double *coeffs, int count, TyreState &state,
               const TyreParams &params);
void RAZUZ_use(int handle, int solverMode, const double *scales, int scaleCount, TyreState &state);
void RAZUZ_end(int handle);
void RAZUZ_reinit(int handle, int mode, double tempCore, double tempSurf);
void RAZUZ_version(char *buffer);
// The slot of a handle to read or to write (-1 thrown for a free one), and the number of doubles
// its saved state takes (both arrays, headers included).
const Slot &RAZUZ_getMem(int handle);
Slot &RAZUZ_setMem(int handle);
int RAZUZ_getMemSize(int handle);
void initTyreParams(const double *coeffs, int count, const double *scales, int scaleCount, TyreParams &out);
void timeEvolution(Slot &slot, double t);
void calcStandStill(Slot &slot, TyreState &s, const TyreParams &p, double slipSpeed);
void appel_monorib(const TyreParams &p, TyreState &s, double prevFy, double prevMz, double prevFz, double prevAlpha,
                   double prevKappa);

// ---- saved state (middle layer of korvelo_save, korvelo_save_free, korvelo_load) ---------------
int kvlo_save(int handle, double **state, int *nState, double **thermal, int *nThermal);
void kvlo_save_free(double *state, double *thermal);
// A cause line in the error text and ErrSavedState for a state this slot cannot take.
int kvlo_load(int handle, const double *state, int nState, const double *thermal, int nThermal);

// ---- contact -----------------------------------------------------------------------------------
void calc_monorib(const TyreParams &p, TyreState &s, double prevFy, double prevMz, double prevFz, double prevAlpha,
                  double prevKappa);
double residuGlissement(const TyreParams &p, TyreState &s, double x);
double pression_const(const TyreState &s, double x);
double pression_poly(const TyreState &s, double x);
double demi_degre_pression(const TyreParams &p, double l);

struct NleOptions {
    double tol;
    int maxIter;
    double radiusFactor;
};
// Residual function of the two-variable solver: writes f from u; jacobianCall 1 during the
// finite-difference evaluations.
using NleFunction = void (*)(const double u[2], double f[2], void *context, const NleOptions &opt, int status,
                             int jacobianCall);
int nle(NleFunction fn, const NleOptions &opt, void *context, double u[2], int &status);

// ---- sub-models --------------------------------------------------------------------------------
double loadFactor(const TyreParams &p, const TyreState &s);
void calc_TeqWLF(const TyreParams &p, TyreState &s, double v);
void calc_module_cisaillement(const TyreParams &p, double &G, double T, double strain);
// calc_module_cisaillement at the step's equivalent temperature and strain (s.TEq, s.W[93]).
double shearModulus(const TyreParams &p, const TyreState &s);
double calc_Ky(const TyreParams &p, const TyreState &s, double h);
void calc_rigidites_KM(const TyreParams &p, TyreState &s);
double calc_rigidite_torsion(const TyreParams &p, const TyreState &s, double Fz, double pInfl);
void calc_rigidites_carcasse(const TyreParams &p, TyreState &s, double Fz, double pInfl, double G);
double calc_Ly(const TyreParams &p, double x);
void calc_geometrie_pneu(const TyreParams &p, TyreState &s, double Fz, double pInfl, double prevFy, double gamma,
                         double v, double alphaGeo);
double calc_Rroul(const TyreParams &p, const TyreState &s, double Fz, double pInfl, double gamma, double v,
                  double alphaGeo);
double beta1(const TyreParams &p, const TyreState &s, double pInfl);
void calc_coefficients_modele_Nx(const TyreParams &p, TyreState &s, double Fz, double pInfl, double gamma,
                                 double alpha);
// power, where given, keeps the pressure powers of the last pressures at the caller's point.
void calc_mu_krypton(const TyreParams &p, const TyreState &s, double &mu, double alpha, double pressure, double T,
                     double vSlide, Recall2 *power = nullptr);

// pow(P, c86) of the friction law; P is at least 0.5, and exactly that at every contact point of
// low pressure.
inline double pressurePow(const TyreParams &p, const TyreState &s, double P, Recall2 *recall)
{
    if (P != 0.5) {
        if (recall == nullptr || s.mu86 != Power::Call)
            return powBy(s.mu86, P, p[86]);
        double v;
        return recall->find(P, v) ? v : recall->keep(P, std::pow(P, p[86]));
    }
    if (!s.lowPressureSet) {
        s.lowPressurePow = powBy(s.mu86, 0.5, p[86]);
        s.lowPressureSet = true;
    }
    return s.lowPressurePow;
}

// Friction law 1's temperature term (the factor before the pressure's), beta the sliding speed's
// logarithm term, logTerm the pressure's.
double muLawOneTemp(const TyreParams &p, const TyreState &s, double T, double beta, double logTerm);

// calc_mu_krypton for the contact solve's many calls: law 1 where its temperature term depends on
// the temperature alone is worked out here, as calc_mu_krypton would.
inline void frictionAt(const TyreParams &p, const TyreState &s, double &mu, double alpha, double pressure, double T,
                       double vSlide, Recall2 *power)
{
    constexpr double kMax = 1.7976931348623157e308;
    if (s.muTempOnly && !(vSlide > kMax) && !(pressure > kMax)) {
        const double P = maxOf(pressure, 0.5);
        const double pressureTerm = p[85] * pressurePow(p, s, P, power) + p[87];
        const double tempTerm = s.muTempTerm.holds(T) ? s.muTempTerm.value
                                                      : s.muTempTerm.keep(T, muLawOneTemp(p, s, T, 5,
                                                                                          p[88] * (P < 1   ? -1.0
                                                                                                   : P > 1 ? 1.0
                                                                                                           : 0.0)));
        mu = tempTerm * pressureTerm * p[168];
        return;
    }
    calc_mu_krypton(p, s, mu, alpha, pressure, T, vSlide, power);
}
// Flash temperature along the contact; inline, as the contact solve's every point needs it.
inline void calc_thermique_contact(const TyreParams &p, double &T, double T0, double flux, double t0, double dt)
{
    constexpr double kSqrtPi = 1.77245385090552;
    T = T0 + 2 * flux * p[102] / (kSqrtPi * p[99]) * (std::sqrt(t0 + dt) - std::sqrt(t0));
}
void ComputePlysteer(const TyreParams &p, double &angle, double deflection);
void BIB2IsoW(TyreState &s);

// ---- heat balance, wear, parking torque ----------------------------------------------------------
void THM_init(int n, double *history, double **profiles, double t, double TCore, double TSurf);
void thermalNodes(int n, double thickness, double *nodes);
void calc_pertes(const TyreParams &p, TyreState &s, double E, double T);
void THM_Solver(const TyreParams &p, int n, const double *history, TyreState &s, double *nodes, double **profiles,
                double thickness, double *work);
void calc_energie_glissement(TyreState &s, double dt);
void calc_usure(const TyreParams &p, TyreState &s, double &thickness);
void CoupleParking(const TyreParams &p, double &twist, double reference, double distance, double &increment,
                   double bristles[kNBristles], TyreState &s);

} // namespace vq::korvelo
