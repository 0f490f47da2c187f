// DrvUtils.cpp — counted allocation with its free-memory probe, bracket searches, the two-stage
// filters, travel time and case-insensitive comparison of the driver library.
#include "DrvUtils.h"

#include "DrvUtilsPriv.h"
#include "KVTDriverLog.h"
#include "VQMem.h"

#include <atomic>
#include <cmath>
#include <cstdlib>

// Supplies the driver library's counted heap, table searches, small filters, travel time and
// string comparison. The allocation calls add the stated bytes to one process-wide count and then
// pass the new block through the free-memory probe, which may take it back; the release call
// subtracts the size its caller states. The filters keep their state in the caller's record, and
// the searches and comparisons keep none.
int64_t DriverMemoryInUse = 0;
int64_t DriverSizeofMemory = INT64_MAX;

namespace drvlib {
void *(*probeAlloc)(size_t bytes) = std::malloc;
}

namespace {

void countBytes(int64_t delta)
{
    // Relaxed order is enough: the count guards no other data, only its own sum must be exact.
    std::atomic_ref<int64_t>(DriverMemoryInUse).fetch_add(delta, std::memory_order_relaxed);
}

// After every successful allocation: how much more could still be had? Below 200 kB the caller's
// block is given back and the allocation refused; below 1 MB a warning. Returns the block or null.
void *probeFreeMemory(void *block, int64_t countedSize, int tag)
{
    if (void *p = drvlib::probeAlloc(1000000)) {
        std::free(p);
        return block;
    }
    int found = 0;
    // Trials shrink in 100 kB steps, so the result is rounded down: if 350000 bytes can be had,
    // the 300000 trial succeeds and the warning says 300 kByte.
    for (int size = 900000; size >= 0; size -= 100000) {
        if (void *p = drvlib::probeAlloc((size_t)size)) {
            std::free(p);
            found = size;
            break;
        }
    }
    if (found <= 200000) {
        KVTDrv_ThrowEx(401, "Not enough memory (<200 kByte)");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_malloc (%d)", tag);
        std::free(block);
        // Takes back what the caller counted just before the probe, so a refused request leaves
        // nothing to free or uncount.
        countBytes(-countedSize);
        return nullptr;
    }
    KVTDrv_ThrowEx(200, "Free memory less than %d kByte", found / 1000);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_malloc (%d)", tag);
    return block;
}

} // namespace

extern "C" {

void *KVTDrv_malloc(int size)
{
    if (size < 0)
        return nullptr;
    void *block = VQ_TryMalloc((size_t)size);
    if (block == nullptr)
        return nullptr;
    countBytes(size);
    return probeFreeMemory(block, size, 1);
}

void *KVTDrv_calloc(int count, int size)
{
    if (count < 0 || size < 0)
        return nullptr;
    // Widened before multiplying: 70000 x 70000 would overflow an int. The limit keeps the total
    // expressible as the int size that KVTDrv_free takes.
    int64_t bytes = (int64_t)count * size;
    if (bytes > INT32_MAX)
        return nullptr;
    void *block = VQ_TryCalloc((size_t)count, (size_t)size);
    if (block == nullptr)
        return nullptr;
    countBytes(bytes);
    return probeFreeMemory(block, bytes, 1);
}

void *KVTDrv_realloc(int oldSize, void *block, int newSize)
{
    if (newSize < 0)
        return nullptr;
    void *resized = VQ_TryRealloc(block, (size_t)newSize);
    if (resized == nullptr)
        return nullptr;
    // Only the difference is counted: growing from 100 to 250 bytes adds 150.
    countBytes((int64_t)newSize - oldSize);
    return probeFreeMemory(resized, newSize, 2);
}

void KVTDrv_free(int size, void *block)
{
    // The size is not stored with the block, so callers must state the one they allocated or last
    // resized to, or the count drifts.
    countBytes(-(int64_t)size);
    std::free(block);
}

void KVTDrv_InitMemoryInUse(void)
{
    std::atomic_ref<int64_t>(DriverMemoryInUse).store(0, std::memory_order_relaxed);
}

void KVTDrv_CheckMemoryInUse(void *)
{
    int64_t inUse = std::atomic_ref<int64_t>(DriverMemoryInUse).load(std::memory_order_relaxed);
    // A negative count, from more bytes freed than counted, is reported too.
    if (inUse == 0)
        return;
    KVTDrv_ThrowEx(200, "DriverMemoryInUse = %ld, should be zero.\n", (long)inUse);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_CheckMemoryInUse");
}

void KVTDrv_SetSizeofMemory(long bytes)
{
    DriverSizeofMemory = bytes;
}
long KVTDrv_GetSizeofMemory(void)
{
    return (long)DriverSizeofMemory;
}

int KVTDrv_Locate(const float *table, int n, double x)
{
    // Halving without a branch on the comparison: searches over course and speed tables land on
    // unpredictable sides, and a mispredicted branch per level costs more than the compare.
    const float xf = (float)x;
    int lo = 0;
    for (int len = n; len > 1;) {
        const int half = len / 2;
        // The answer stays within lo .. lo+len-1. In {0, 10, 20, 30, 40}, x = 25 moves lo to 2,
        // then 30 rejects the upper part and 2 is returned. Equal entries go right, so duplicates
        // yield the last one.
        lo = !(xf < table[lo + half]) ? lo + half : lo;
        len -= half;
    }
    return lo;
}

int KVTDrv_Locate_Lin(const float *table, int n, int hint, double x)
{
    const float xf = (float)x;
    // The upper bound keeps table[hint + 2] inside the table; other hints go straight to the full
    // search.
    if (hint >= 0 && hint < n - 2) {
        if (table[hint] <= xf && xf < table[hint + 1])
            return hint;
        if (table[hint + 1] <= xf && xf < table[hint + 2])
            return hint + 1;
        if (hint > 0 && table[hint - 1] <= xf && xf < table[hint])
            return hint - 1;
    }
    return KVTDrv_Locate(table, n, x);
}

double KVTDrv_TPInit(tDrvTP *tp, double x)
{
    tp->c1 = tp->c2 = tp->s1 = tp->s2 = x;
    return x;
}

void KVTDrv_TPOffset(tDrvTP *tp, double x)
{
    // The output weights sum to 1, so shifting all four values shifts the output by exactly x.
    tp->c1 += x;
    tp->c2 += x;
    tp->s1 += x;
    tp->s2 += x;
}

double KVTDrv_TPOPVEval(tDrvTP *tp, int accepted, double u, double dt, double T)
{
    // Commits the previous evaluation before computing the new one; a repeated step skips this and
    // restarts from the same pair.
    if (accepted) {
        tp->c1 = tp->s1;
        tp->c2 = tp->s2;
    }
    tp->s1 = tp->c1 + (u - tp->c1) * dt / (0.1 * T + dt);
    tp->s2 = tp->c2 + (u - tp->c2) * dt / (0.15 * T + dt);
    return 3.0 * tp->s1 - 2.0 * tp->s2;
}

double DrvTP_Eval(tDrvTP *tp, int accepted, double u, double dt, double T1, double T2)
{
    if (accepted) {
        tp->c1 = tp->s1;
        tp->c2 = tp->s2;
    }
    // Both stage gains from one division: the controllers step some thirty of these per cycle.
    const double d1 = T1 + dt, d2 = T2 + dt;
    const double inv = dt / (d1 * d2);
    // d2 * inv equals dt / (T1 + dt). With dt = 1, T1 = 3, T2 = 1 the gains are 0.25 and 0.5; from
    // rest, u = 8 gives s1 = 2, s2 = 1 and output 3.
    tp->s1 = tp->c1 + (u - tp->c1) * (d2 * inv);
    tp->s2 = tp->c2 + (tp->s1 - tp->c2) * (d1 * inv);
    return 2.0 * tp->s1 - tp->s2;
}

double DrvTP_Out(const tDrvTP *tp)
{
    return 2.0 * tp->s1 - tp->s2;
}

double KVTDrv_dt4ds(double ds, double v, double a)
{
    if (std::fabs(a) > 1e-10) {
        const double e = v / a;
        // Solves ds = v*t + a*t*t/2 for t; a negative d means the car stops before covering ds.
        const double d = e * e + 2.0 * ds / a;
        if (d > 1e-20) {
            const double r = std::sqrt(d);
            const double first = -e - r, second = r - e;
            // When braking, both roots can be positive and the earlier one counts: v = 10, a = -2,
            // ds = 16 gives 2 and 8, so 2 s.
            return (first > 0.0 && first <= second) ? first : second;
        }
    }
    return ds / std::fmax(0.1, v);
}

} // extern "C"

namespace {

int foldAscii(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

int compareFolded(const char *a, const char *b, long n)
{
    for (long i = 0; i < n; i++) {
        const int ca = foldAscii((unsigned char)a[i]), cb = foldAscii((unsigned char)b[i]);
        // Tested before the terminator, so a shorter string sorts first: "ab" against "abc"
        // compares 0 with 'c' and gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
    return 0;
}

} // namespace

extern "C" {

int KVTDrv_strcasecmp(const char *a, const char *b)
{
    return compareFolded(a, b, INT64_MAX);
}

int KVTDrv_strncasecmp(const char *a, const char *b, int n)
{
    return n <= 0 ? 0 : compareFolded(a, b, n);
}

} // extern "C"
