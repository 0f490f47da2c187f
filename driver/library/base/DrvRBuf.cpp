// DrvRBuf.cpp — ring histories with look-up at a past time, local minima and moving averages.
#include "DrvRBuf.h"

#include "DrvUtilsPriv.h"
#include "KVTDriverLog.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int N = DRV_RBUF_SIZE;
static_assert((N & (N - 1)) == 0, "ring arithmetic by mask");
// Masking also repairs a negative difference of indices: with tail 1000 and head 20, (20 - 1000) &
// 1023 gives 44 entries. Since head == tail means empty, the ring holds at most 1023 entries.
constexpr int kMask = N - 1;

int count(const tDrvRBuf *b)
{
    return (b->head - b->tail) & kMask;
}
int ring(const tDrvRBuf *b, int j)
{
    return (b->tail + j) & kMask;
}
int newest(const tDrvRBuf *b)
{
    return (b->head - 1) & kMask;
}

bool holds(const tDrvRBuf *b, int j, int n, double tget)
{
    return j >= 0 && j + 1 < n && b->t[ring(b, j)] <= tget && tget < b->t[ring(b, j + 1)];
}

// Largest j with t_j <= tget; 0 before all entries, the newest after all of them.
int search(const tDrvRBuf *b, int n, double tget)
{
    int lo = 0, hi = n - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (tget < b->t[ring(b, mid)])
            hi = mid - 1;
        else
            lo = mid;
    }
    return lo;
}

} // namespace

extern "C" {

void KVTDrv_RBufClear(tDrvRBuf *b)
{
    b->tail = b->head = b->cursor = b->falling = 0;
    b->base = b->acc = b->tCand = b->vCand = 0.0;
}

// Five equal samples ending at tInit give the cubic look-up its four points from the start. dt
// must be positive, because RBufAppend drops samples that are not later than the newest.
int KVTDrv_RBufInit(tDrvRBuf *b, int id, double tInit, double dt, double vInit)
{
    KVTDrv_RBufClear(b);
    b->id = id;
    for (int k = 4; k >= 0; k--)
        KVTDrv_RBufAppend(b, tInit - k * dt, vInit);
    b->tCand = tInit;
    b->vCand = vInit;
    return 0;
}

void KVTDrv_RBufInitAve(tDrvRBuf *b, int id, double tInit, double dt, double T, double vInit)
{
    KVTDrv_RBufClear(b);
    b->id = id;
    // The prefill reaches past the window, so that RBufGetAve finds a value at t - T from its
    // first call: T = 1 and dt = 0.25 give 14 steps, 15 entries going 3.5 back. All of them must
    // fit in the ring's 1023 places.
    const int steps = (int)(T / dt) + 10;
    for (int k = steps; k >= 0; k--)
        KVTDrv_RBufAppend(b, tInit - k * dt, vInit);
    b->tCand = tInit;
    b->vCand = vInit;
    // The integral of a constant vInit over T, so the average starts at vInit.
    b->acc = T * vInit;
}

void KVTDrv_RBufAppend(tDrvRBuf *b, double t, double v)
{
    // Times stay strictly increasing; the binary search and the divisions by time differences rely
    // on it.
    if (b->head != b->tail && t <= b->t[newest(b)])
        return;
    b->t[b->head] = t;
    b->v[b->head] = v - b->base;
    b->head = (b->head + 1) & kMask;
    // A full ring gives up its oldest entry. The cursor counts from tail, so it then points one
    // entry later, which suits a look-up that moves along with time.
    if (b->head == b->tail)
        b->tail = (b->tail + 1) & kMask;
}

// Shifts the whole history without touching the entries. A stored 5 reads as 7 after an offset of
// 2, while a 7 appended afterwards is stored as 5 and still reads as 7.
void KVTDrv_RBufOffset(tDrvRBuf *b, double x)
{
    b->base += x;
}

void KVTDrv_RBufCopy(tDrvRBuf *dst, const tDrvRBuf *src)
{
    std::memcpy(dst, src, sizeof *dst);
}

double KVTDrv_RBufGet(tDrvRBuf *b, int IntPolFlag, double tget)
{
    const int n = count(b);
    if (n < 2) // a history never initialised: nothing to interpolate
        return (n == 1 ? b->v[b->tail] : 0.0) + b->base;
    int j;
    const int c = b->cursor;
    // Successive look-ups move little, so the remembered interval and its two neighbours are tried
    // before the binary search.
    if (holds(b, c, n, tget))
        j = c;
    else if (holds(b, c + 1, n, tget))
        j = c + 1;
    else if (holds(b, c - 1, n, tget))
        j = c - 1;
    else {
        j = search(b, n, tget);
        if (j < 2) {
            KVTDrv_ThrowEx(327, "RBUF, Buffer too small (tget=%g)!\n", tget);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_RBufGet");
            j = 2;
        }
    }
    b->cursor = j;
    if (tget > 1.0 && j == 0 && IntPolFlag == DrvRBuf_Hold)
        KVTDrv_ThrowEx(10, "Function: KVTDrv_RBufGet");
    // Entries j and j + 1 must both exist, and for the cubic two more before them.
    j = std::min(j, n - 2);
    double value;
    switch (IntPolFlag) {
    case DrvRBuf_Cubic: {
        if (n < 4) {
            j = std::max(j, 0);
            value = b->v[ring(b, j + 1)];
            break;
        }
        j = std::max(j, 2);
        const int i0 = ring(b, j - 2), i1 = ring(b, j - 1), i2 = ring(b, j), i3 = ring(b, j + 1);
        value =
            drvlib::cubicThrough4(b->t[i0], b->t[i1], b->t[i2], b->t[i3], b->v[i0], b->v[i1], b->v[i2], b->v[i3], tget);
        break;
    }
    case DrvRBuf_Linear: {
        j = std::max(j, 0);
        const int i0 = ring(b, j), i1 = ring(b, j + 1);
        value = b->v[i0] + (tget - b->t[i0]) * (b->v[i1] - b->v[i0]) / (b->t[i1] - b->t[i0]);
        break;
    }
    // Hold takes the later end of the interval, hence the newest value for times after the last
    // entry.
    case DrvRBuf_Hold: value = b->v[ring(b, std::max(j, 0) + 1)]; break;
    default:
        KVTDrv_ThrowEx(400, "Wrong IntPolFlag %d (tget=%g)!\n", IntPolFlag, tget);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_RBufGet");
        value = 0.0;
        break;
    }
    return value + b->base;
}

int KVTDrv_RBufAppendMin(tDrvRBuf *m, tDrvRBuf *s, double t, double v)
{
    if (m->head != m->tail && t <= m->t[newest(m)])
        return 0;
    KVTDrv_RBufAppend(s, t, v);
    // While rising, the candidate follows the samples; one that is not higher starts a fall, and
    // the first that is not lower ends it and stores the candidate with its own time. Samples 5,
    // 3, 4 store the 3 when the 4 arrives.
    if (!m->falling) {
        if (!(v > m->vCand))
            m->falling = 1;
        m->tCand = t;
        m->vCand = v;
    } else if (v < m->vCand) {
        m->tCand = t;
        m->vCand = v;
    } else {
        KVTDrv_RBufAppend(m, m->tCand, m->vCand);
        m->falling = 0;
        m->tCand = t;
        m->vCand = v;
    }
    return 0;
}

double KVTDrv_RBufGetMin(tDrvRBuf *m, tDrvRBuf *s, double t)
{
    if (s->head == s->tail)
        return KVTDrv_RBufGet(s, DrvRBuf_Cubic, t);
    // The least value from t up to now: the newest sample covers a fall whose minimum is not
    // stored yet, the loop adds the stored minima later than t, and the last line the value at t
    // itself.
    double least = s->v[newest(s)];
    for (int j = count(m) - 1; j >= 1 && m->t[ring(m, j)] > t; j--)
        least = std::min(least, m->v[ring(m, j)]);
    least += m->base;
    return std::min(least, KVTDrv_RBufGet(s, DrvRBuf_Cubic, t));
}

double KVTDrv_RBufGetAve(tDrvRBuf *b, double t, double v, double T)
{
    const bool empty = b->head == b->tail;
    if (!empty && t <= b->t[newest(b)])
        return v;
    // Read before the append, which makes t the newest time.
    const double tPrev = empty ? t : b->t[newest(b)];
    KVTDrv_RBufAppend(b, t, v);
    // The new sample enters the integral and the one leaving the window at t - T drops out. With T
    // = 1, acc = 2, an old value of 2 and a new one of 4 after a step of 0.1, acc becomes 2.2, and
    // so does the average.
    b->acc += (v - KVTDrv_RBufGet(b, DrvRBuf_Cubic, t - T)) * (t - tPrev);
    return b->acc / T;
}

double KVTDrv_RBufGetLastArg(const tDrvRBuf *b)
{
    return b->head == b->tail ? 0.0 : b->t[newest(b)];
}

} // extern "C"
