// UDFFuncs.cpp — the names every run-time expression knows without declaration: the constants,
// the simulation variables and the built-in functions, among them filters, histories, edge
// detectors and counters that keep a zero-filled state block per call site.
#include "ExprPriv.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace vqexpr {
namespace {

const double ConstG = 9.806;
const double ConstE = 2.718281828459045;
const double ConstPi = 3.141592653589793;

// A count argument as a non-negative integer no larger than max (NaN gives 0).
int countArg(double v, int max)
{
    v = std::trunc(std::fabs(v));
    if (!(v >= 0))
        return 0;
    return v > max ? max : (int)v;
}

// ---- functions without memory --------------------------------------------------------------

double f_abs(double x)
{
    return std::fabs(x);
}
double f_ceil(double x)
{
    return std::ceil(x);
}
double f_floor(double x)
{
    return std::floor(x);
}
double f_sqrt(double x)
{
    return std::sqrt(x);
}
double f_exp(double x)
{
    return std::exp(x);
}
double f_sin(double x)
{
    return std::sin(x);
}
double f_cos(double x)
{
    return std::cos(x);
}
double f_tan(double x)
{
    return std::tan(x);
}
double f_asin(double x)
{
    return std::asin(x);
}
double f_acos(double x)
{
    return std::acos(x);
}
double f_atan(double x)
{
    return std::atan(x);
}
double f_sinh(double x)
{
    return std::sinh(x);
}
double f_cosh(double x)
{
    return std::cosh(x);
}
double f_tanh(double x)
{
    return std::tanh(x);
}
double f_ln(double x)
{
    return std::log(x);
}
double f_ln2(double x)
{
    return std::log(x) / 0.6931471805599453;
}
double f_ln10(double x)
{
    return std::log(x) / 2.302585092994046;
}
double f_trunc(double x)
{
    return std::trunc(x);
}
double f_fract(double x)
{
    return x - std::trunc(x);
}
double f_round(double x)
{
    return x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
}
double f_sgn(double x)
{
    return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0;
}
double f_deg(double x)
{
    return x * 57.29577951308232;
}
double f_rad(double x)
{
    return x * 0.017453292519943295;
}
double f_copysign(double x, double y)
{
    return std::copysign(x, y);
}
double f_mod(double x, double y)
{
    return std::fmod(x, y);
}
double f_atan2(double y, double x)
{
    return std::atan2(y, x);
}
double f_pow(double x, double y)
{
    return std::pow(x, y);
}
double f_min2(double x, double y)
{
    return y < x ? y : x;
}
double f_max2(double x, double y)
{
    return y > x ? y : x;
}
double f_min3(double x, double y, double z)
{
    return f_min2(f_min2(x, y), z);
}
double f_max3(double x, double y, double z)
{
    return f_max2(f_max2(x, y), z);
}
double f_len2(double x, double y)
{
    return std::sqrt(x * x + y * y);
}
double f_len3(double x, double y, double z)
{
    return std::sqrt(x * x + y * y + z * z);
}
double f_clamp(double x, double lo, double hi)
{
    return x < lo ? lo : (hi < x ? hi : x);
}
double f_mix(double a, double b, double f)
{
    return f <= 0 ? a : f >= 1 ? b : b * f + a * (1 - f);
}
double f_random0()
{
    return (double)std::rand() / 2147483647.0;
}
double f_random2(double a, double b)
{
    return a + (double)std::rand() * (b - a) / 2147483647.0;
}
double f_time1970()
{
    return (double)std::time(nullptr);
}

double f_minN(const double *v, int n)
{
    double m = v[0];
    for (int i = 1; i < n; i++)
        m = f_min2(m, v[i]);
    return m;
}

double f_maxN(const double *v, int n)
{
    double m = v[0];
    for (int i = 1; i < n; i++)
        m = f_max2(m, v[i]);
    return m;
}

// ---- functions with memory ----------------------------------------------------------------

struct Ring { // 8200 bytes
    double v[1024];
    int32_t pos;   // next write position
    int32_t count; // values stored before the one just written (at most 1023)
};
static_assert(sizeof(Ring) == 8200);

double s_counter(void *st)
{
    int32_t *n = (int32_t *)st;
    return (double)(*n)++;
}

double s_hist1(void *st, double x)
{
    double *prev = (double *)st;
    double r = prev[0];
    prev[0] = x;
    return r;
}

double s_histN(void *st, double x, double n)
{
    Ring *r = (Ring *)st;
    r->v[r->pos] = x;
    int k = countArg(n, 1023);
    if (k > r->count)
        k = r->count;
    double out = r->v[(r->pos - k + 1024) % 1024];
    r->pos = (r->pos + 1) % 1024;
    if (r->count < 1023)
        r->count++;
    return out;
}

struct ValFlag {
    double v;
    int64_t flag;
};

double s_histmin(void *st, double x)
{
    ValFlag *s = (ValFlag *)st;
    if (!s->flag || x < s->v)
        s->v = x;
    s->flag = 1;
    return s->v;
}

double s_histmax(void *st, double x)
{
    ValFlag *s = (ValFlag *)st;
    if (!s->flag || x > s->v)
        s->v = x;
    s->flag = 1;
    return s->v;
}

double s_avg(void *st, double x, double n)
{
    Ring *r = (Ring *)st;
    r->v[r->pos] = x;
    if (r->count < 1023)
        r->count++;
    const int at = r->pos;
    r->pos = (r->pos + 1) % 1024;
    if (!(n >= 1))
        return x;
    int m = countArg(n, 1023);
    if (m > r->count)
        m = r->count;
    double sum = 0;
    for (int i = 0; i < m; i++)
        sum += r->v[(at - i + 1024) % 1024];
    return sum / m;
}

double s_expavg(void *st, double x, double a)
{
    ValFlag *s = (ValFlag *)st;
    s->v = s->flag ? a * x + (1 - a) * s->v : x;
    s->flag = 1;
    return s->v;
}

struct SumCount {
    double sum;
    double count;
};

double s_mean1(void *st, double x)
{
    SumCount *s = (SumCount *)st;
    s->sum += x;
    s->count += 1;
    return s->sum / s->count;
}

double s_mean2(void *st, double x, double c)
{
    SumCount *s = (SumCount *)st;
    if (isTrue(c)) {
        s->sum += x;
        s->count += 1;
    }
    return s->count == 0 ? 0.0 : s->sum / s->count;
}

double s_change1(void *st, double x)
{
    ValFlag *s = (ValFlag *)st;
    double r = (s->flag && !(x == s->v)) ? 1.0 : 0.0;
    s->v = x;
    s->flag = 1;
    return r;
}

double s_change2(void *st, double x, double d)
{
    ValFlag *s = (ValFlag *)st;
    double r = (s->flag && std::fabs(x - s->v) >= d) ? 1.0 : 0.0;
    s->v = x;
    s->flag = 1;
    return r;
}

double s_pulse1(void *st, double x)
{
    double *prev = (double *)st;
    double r = (isTrue(x) && prev[0] == 0.0) ? 1.0 : 0.0;
    prev[0] = x;
    return r;
}

struct PulseN {
    double prev;
    int64_t remaining;
};

double s_pulse2(void *st, double x, double n)
{
    PulseN *s = (PulseN *)st;
    if (isTrue(x) && s->prev == 0.0) {
        int k = countArg(n < 0 ? 0 : n, INT32_MAX);
        s->remaining = k < 1 ? 1 : k;
    }
    s->prev = x;
    if (s->remaining > 0) {
        s->remaining--;
        return 1.0;
    }
    return 0.0;
}

struct LowPass {
    double c, y;
    int64_t started;
};
static_assert(sizeof(LowPass) == 24);

// The coefficient assumes a 1 ms cycle and is fixed at the first call.
double s_lp1(void *st, double x, double T)
{
    LowPass *s = (LowPass *)st;
    if (!s->started) {
        s->started = 1;
        s->y = x;
        s->c = 0.001 / (T + 0.001);
    } else {
        s->y += (x - s->y) * s->c;
    }
    return s->y;
}

struct HighPass {
    double c, prevX, y;
};
static_assert(sizeof(HighPass) == 24);

// A zero coefficient (first call, or T = 0) gives the same outputs either way.
double s_hp1(void *st, double x, double T)
{
    HighPass *s = (HighPass *)st;
    if (s->c == 0.0) {
        s->c = T / (0.001 + T);
        s->prevX = x;
        s->y = 0;
        return 0;
    }
    s->y = s->c * (s->y + x - s->prevX);
    s->prevX = x;
    return s->y;
}

struct Ints3 {
    int32_t a, b, c;
};
static_assert(sizeof(Ints3) == 12);

// 1 the first time fire is true, 0 after that until c is cleared.
double fireOnce(Ints3 *s, bool fire)
{
    if (s->c || !fire)
        return 0;
    s->c = 1;
    return 1;
}

double s_first0(void *st)
{
    return fireOnce((Ints3 *)st, true);
}

double s_first1(void *st, double x)
{
    return fireOnce((Ints3 *)st, isTrue(x));
}

// a: hold-off count, c: fired since x was last false.
double s_first2(void *st, double x, double n)
{
    Ints3 *s = (Ints3 *)st;
    if (!isTrue(x)) {
        if (s->a > 0)
            s->a--;
        s->c = 0;
        return 0;
    }
    if (s->c || s->a > 0) {
        if (s->a > 0)
            s->a--;
        return 0;
    }
    s->c = 1;
    s->a = n > 0 ? countArg(n, INT32_MAX) : 0;
    return 1;
}

// a: maneuver change count seen, b: cycle of the last firing, c: fired in this maneuver.
double s_mfirst0(void *st)
{
    Ints3 *s = (Ints3 *)st;
    if (s->c && s->a == UDF_SimInfo.ManChanges)
        return 0;
    s->a = UDF_SimInfo.ManChanges;
    s->c = 1;
    return 1;
}

// A new maneuver clears the fired flag.
void followManeuver(Ints3 *s)
{
    if (s->a != UDF_SimInfo.ManChanges) {
        s->a = UDF_SimInfo.ManChanges;
        s->c = 0;
    }
}

double s_mfirst1(void *st, double x)
{
    Ints3 *s = (Ints3 *)st;
    followManeuver(s);
    return fireOnce(s, isTrue(x));
}

double s_mfirst2(void *st, double x, double n)
{
    Ints3 *s = (Ints3 *)st;
    followManeuver(s);
    if (s->c && (double)(uint32_t)(UDF_SimInfo.Cycle - (uint32_t)s->b) > n)
        s->c = 0;
    if (fireOnce(s, isTrue(x)) == 0)
        return 0;
    s->b = (int32_t)UDF_SimInfo.Cycle;
    return 1;
}

double s_latch(void *st, double x, double c)
{
    ValFlag *s = (ValFlag *)st;
    if (isTrue(c) && !s->flag) {
        s->v = x;
        s->flag = 1;
    }
    return s->v;
}

double s_diff1(void *st, double x)
{
    ValFlag *s = (ValFlag *)st;
    double r = s->flag ? x - s->v : 0.0;
    s->v = x;
    s->flag = 1;
    return r;
}

struct TwoFlag {
    double a, b;
    int64_t flag;
    int64_t spare;
};
static_assert(sizeof(TwoFlag) == 32);

double s_diff2(void *st, double x, double t)
{
    TwoFlag *s = (TwoFlag *)st;
    double r = 0;
    if (s->flag && t - s->b >= 1e-100)
        r = (x - s->a) / (t - s->b);
    s->a = x;
    s->b = t;
    s->flag = 1;
    return r;
}

// a: sum, b: previous t.
double s_integral(void *st, double x, double t, double c)
{
    TwoFlag *s = (TwoFlag *)st;
    if (isTrue(c) && s->flag)
        s->a += x * (t - s->b);
    s->b = t;
    s->flag = 1;
    return s->a;
}

struct Delta2 {
    double value;
    int32_t armed, done;
};
static_assert(sizeof(Delta2) == 16);

double s_delta2ev(void *st, double x, double e1, double e2)
{
    Delta2 *s = (Delta2 *)st;
    if (isTrue(e1) && !s->armed) {
        s->value = x;
        s->armed = 1;
    }
    if (s->armed && isTrue(e2) && !s->done) {
        s->value = x - s->value;
        s->done = 1;
        return s->value;
    }
    return s->done ? s->value : 0.0;
}

template <typename F> void *fn(F f)
{
    return reinterpret_cast<void *>(f);
}

} // namespace
} // namespace vqexpr

using namespace vqexpr;

#define K_CONST UDFKind_Const
#define K_F(n) (UDFKind_Func0 + (n))

extern "C" const tUDFVarFunc StdVarFuncTable[] = {
    {"g", K_CONST, (void *)&ConstG, 0},
    {"e", K_CONST, (void *)&ConstE, 0},
    {"pi", K_CONST, (void *)&ConstPi, 0},
    {"t", UDFKind_Var + UDFType_Double - 1, &UDF_SimInfo.Time, 0},
    {"s", UDFKind_Var + UDFType_Double - 1, &UDF_SimInfo.Distance, 0},
    {"cnt", UDFKind_Var + UDFType_UInt - 1, &UDF_SimInfo.Cycle, 0},

    {"abs", K_F(1), fn(f_abs), 0},
    {"ceil", K_F(1), fn(f_ceil), 0},
    {"floor", K_F(1), fn(f_floor), 0},
    {"sqrt", K_F(1), fn(f_sqrt), 0},
    {"exp", K_F(1), fn(f_exp), 0},
    {"sin", K_F(1), fn(f_sin), 0},
    {"cos", K_F(1), fn(f_cos), 0},
    {"tan", K_F(1), fn(f_tan), 0},
    {"asin", K_F(1), fn(f_asin), 0},
    {"acos", K_F(1), fn(f_acos), 0},
    {"atan", K_F(1), fn(f_atan), 0},
    {"sinh", K_F(1), fn(f_sinh), 0},
    {"cosh", K_F(1), fn(f_cosh), 0},
    {"tanh", K_F(1), fn(f_tanh), 0},
    {"ln", K_F(1), fn(f_ln), 0},
    {"ln2", K_F(1), fn(f_ln2), 0},
    {"ln10", K_F(1), fn(f_ln10), 0},
    {"trunc", K_F(1), fn(f_trunc), 0},
    {"fract", K_F(1), fn(f_fract), 0},
    {"round", K_F(1), fn(f_round), 0},
    {"sgn", K_F(1), fn(f_sgn), 0},
    {"deg", K_F(1), fn(f_deg), 0},
    {"rad", K_F(1), fn(f_rad), 0},
    {"copysign", K_F(2), fn(f_copysign), 0},
    {"mod", K_F(2), fn(f_mod), 0},
    {"atan", K_F(2), fn(f_atan2), 0},
    {"atan2", K_F(2), fn(f_atan2), 0},
    {"pow", K_F(2), fn(f_pow), 0},
    {"min", K_F(2), fn(f_min2), 0},
    {"min", K_F(3), fn(f_min3), 0},
    {"min", UDFKind_FuncN, fn(f_minN), 0},
    {"max", K_F(2), fn(f_max2), 0},
    {"max", K_F(3), fn(f_max3), 0},
    {"max", UDFKind_FuncN, fn(f_maxN), 0},
    {"clamp", K_F(3), fn(f_clamp), 0},
    {"mix", K_F(3), fn(f_mix), 0},
    {"len", K_F(2), fn(f_len2), 0},
    {"len", K_F(3), fn(f_len3), 0},
    {"random", K_F(0), fn(f_random0), 0},
    {"random", K_F(2), fn(f_random2), 0},
    {"time1970", K_F(0), fn(f_time1970), 0},

    {"Counter", K_F(0), fn(s_counter), 4},
    {"hist", K_F(1), fn(s_hist1), 16},
    {"hist", K_F(2), fn(s_histN), (int)sizeof(Ring)},
    {"histmin", K_F(1), fn(s_histmin), 16},
    {"histmax", K_F(1), fn(s_histmax), 16},
    {"avg", K_F(2), fn(s_avg), (int)sizeof(Ring)},
    {"expavg", K_F(2), fn(s_expavg), 16},
    {"mean", K_F(1), fn(s_mean1), 16},
    {"mean", K_F(2), fn(s_mean2), 16},
    {"change", K_F(1), fn(s_change1), 16},
    {"change", K_F(2), fn(s_change2), 16},
    {"pulse", K_F(1), fn(s_pulse1), 16},
    {"pulse", K_F(2), fn(s_pulse2), 16},
    {"LP1", K_F(2), fn(s_lp1), 24},
    {"HP1", K_F(2), fn(s_hp1), 24},
    {"first", K_F(0), fn(s_first0), 12},
    {"first", K_F(1), fn(s_first1), 12},
    {"first", K_F(2), fn(s_first2), 12},
    {"mfirst", K_F(0), fn(s_mfirst0), 12},
    {"mfirst", K_F(1), fn(s_mfirst1), 12},
    {"mfirst", K_F(2), fn(s_mfirst2), 12},
    {"latch", K_F(2), fn(s_latch), 16},
    {"diff", K_F(1), fn(s_diff1), 16},
    {"diff", K_F(2), fn(s_diff2), 32},
    {"integral", K_F(3), fn(s_integral), 32},
    {"Integral", K_F(3), fn(s_integral), 32},
    {"Delta2Ev", K_F(3), fn(s_delta2ev), 16},
    {nullptr, 0, nullptr, 0},
};
