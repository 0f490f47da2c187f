// SDCInit.cpp — the construction of the desired course from the road points: the repair of points
// with contrary directions, the search for the start and end of a closed lap, the approximation
// weights and the road splines, the start point near the vehicle when the course is rebuilt while
// driving, and the unrolling of further laps so that the driver can run on past the lap end; with
// corner cutting the racing line follows (SDCOpt.cpp).
#include "Junction.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "GetRoadPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

using drvroad::resizeArray;

namespace {

// Turns the raw road points into the road splines on which the desired course is built.
// KVTDrv_SDCInit fixes the order: junctions and contrary points are repaired first, then the lap
// ends are found, then weights and splines are made, because each step reads what the one before
// left in drv->Road. With LapDriving 1, unrollLaps measures curvature on these first splines,
// appends copies of the lap and builds the splines again. Corner cutting or pylon gates pass the
// result on to KVTDrv_SDCOptimize. Fatal errors are reported and end the construction early.
constexpr const char *kFn = "KVTDrv_SDCInit";

void report(tKVTDrv *drv, int code, const char *fn = kFn)
{
    KVTDrv_ReportEnd(drv, code, fn);
}

double dist(const tKVTDrvRoad &r, int a, int b)
{
    return std::hypot((double)r.x[a] - r.x[b], (double)r.y[a] - r.y[b]);
}

// Step 4: a point whose neighbouring segments turn by more than 110 degrees lies out of order.
void repairContraryDirections(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    // k runs from 1 to n-3, so the first point and the last two keep their places.
    for (int m = 3; m <= n - 1 && n - 1 > 2; m++) {
        const double alpha = KVTDrv_CalcAngle(r.x, r.y, m - 1);
        if (std::fabs(alpha) <= 1.91986212)
            continue;
        const int k = m - 2;
        KVTDrv_ThrowEx(200,
                       "Road points %d %d %d have contrary directions, will be exchanged.   Pi-2=(%f; %f)  "
                       "Pi-1=(%f; %f)  Pi=(%f; %f) alpha=%f",
                       k + 1, k + 2, k + 3, (double)r.x[k - 1], (double)r.y[k - 1], (double)r.x[k], (double)r.y[k],
                       (double)r.x[k + 1], (double)r.y[k + 1], alpha * 57.29577951);
        KVTDrv_ThrowEx(10, " Point %d will be corrected.\n", k);
        report(drv, 200);
        // The point moves to the middle of its neighbours, and the next pass already tests the
        // corrected list. Between (0, 0) and (2, 0) it comes to lie at (1, 0); its s is not
        // changed.
        r.x[k] = (float)(0.5 * ((double)r.x[k - 1] + r.x[k + 1]));
        r.y[k] = (float)(0.5 * ((double)r.y[k - 1] + r.y[k + 1]));
    }
}

// The candidate test of the lap search: does the tail segment at t close the course onto the head
// point u? d is the distance used for the comparison (changed for the last point).
bool checkCuttingPoint(tKVTDrv *drv, int u, int &t, float &d)
{
    const tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    // Points less than 5 mm apart count as the same point, whatever the direction of their
    // segments.
    if (d < 0.005f)
        return true;
    // The scan starts at n-2 because a tail segment needs a successor. The last point is therefore
    // tried here, and on a hit t and d are changed for the caller.
    if (t == n - 2) {
        const float dl = (float)dist(r, u, n - 1);
        if (dl < 0.005f) {
            t = n - 1;
            d = dl;
            return true;
        }
    }
    const double ax = (double)r.x[u + 1] - r.x[u], ay = (double)r.y[u + 1] - r.y[u];
    const double bx = (double)r.x[t + 1] - r.x[t], by = (double)r.y[t + 1] - r.y[t];
    const double la = std::hypot(ax, ay), M = std::max(la, std::hypot(bx, by));
    if (M < 1e-10) {
        KVTDrv_ThrowEx(400, "Identical points.");
        report(drv, 400, "KVTDrv_CheckCuttingPoint");
        return true;
    }
    // Both ends of the tail segment are expressed in the frame of the head segment, with its
    // origin at u.
    const double ex = la > 0.0 ? ax / la : 0.0, ey = la > 0.0 ? ay / la : 0.0;
    const double q1x = (double)r.x[t + 1] - r.x[u], q1y = (double)r.y[t + 1] - r.y[u];
    const double q0x = (double)r.x[t] - r.x[u], q0y = (double)r.y[t] - r.y[u];
    const double along1 = q1x * ex + q1y * ey, across1 = q1y * ex - q1x * ey;
    const double along0 = q0x * ex + q0y * ey, across0 = q0y * ex - q0x * ey;
    // The tail must pass u in the head's direction and cross its line or run close to it. With a
    // head from (0, 0) to (1, 0), a tail from (-0.5, 0.1) to (0.5, -0.1) passes, since the product
    // is -0.01. A parallel tail 0.2 to the side gives 0.04, above 0.01·M, and fails.
    if (along1 >= 0.0 && along0 <= 0.0 && across0 * across1 <= 0.01 * M)
        return true;
    // For the very first and last segment it is enough that the course ends within one segment
    // length of its start, so a lap with a gap is closed too.
    return u == 0 && t == n - 2 && std::fabs(along1) <= M && std::fabs(across1) <= M;
}

// The lap search: a head point early in the list and a tail point late in it where the course
// returns onto itself.
void findEOLap(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    const int h = n / 2;
    float D = 1e10f;
    // lo separates the two searches: heads are taken below it, tails above it. outer and inner are
    // 0 before a hit, 1 after the first and 2 once a closer one has replaced it.
    int outer = 0, head = h, tail = h, lo = h;
    bool ended = h < 1;
    for (int u = 0; !ended && u < lo;) {
        int inner = 0;
        float dBest = 1e10f;
        int pu = lo, pt = lo;
        bool scanEnded = false, found = false;
        if (lo < n - 2) {
            // Runs from the end towards the middle and takes the closest point of the first run of
            // candidates. The scan ends when the run breaks off or the distance stops falling, so
            // later crossings of the same course do not compete.
            for (int t0 = n - 2; t0 >= lo + 1; t0--) {
                int t = t0;
                float d = (float)dist(r, u, t);
                const bool cand = checkCuttingPoint(drv, u, t, d);
                if (cand) {
                    found = true;
                    if (inner == 0) {
                        pu = u, pt = t, dBest = d, inner = 1;
                    } else if (!(d < dBest)) {
                        scanEnded = true;
                        break;
                    } else {
                        pu = u, pt = t, dBest = d, inner = 2;
                    }
                } else if (inner != 0) {
                    scanEnded = true;
                    break;
                }
            }
        }
        // The same rule one level up: the next head replaces the pair while it comes closer, and
        // the first one that does not ends the search.
        if (scanEnded) {
            if (outer == 0) {
                head = pu, tail = pt, D = dBest, outer = 1;
            } else if (!(dBest < D)) {
                break;
            } else {
                head = pu, tail = pt, D = dBest, outer = 2;
            }
        } else if (!found && outer != 0) {
            break;
        }
        u++;
        // Once the heads have reached the middle, it moves halfway towards the end and the search
        // goes on with further heads. For n = 100, lo goes 50, 75, 87 and then 0, which ends the
        // loop.
        if (u >= lo) {
            const int next = (n + lo) / 2;
            lo = next < n - 9 ? next : 0;
        }
    }
    if ((head == lo && tail == lo) || h < 1) {
        KVTDrv_ThrowEx(400, "Course not closed. Problems in identifying the end of lap.");
        KVTDrv_ThrowEx(10, "So the last point of road will be connected with the first point.");
        report(drv, 400, "KVTDrv_FindEOLap");
        // The whole list becomes the lap; unrollLaps then adds the gap between the last and first
        // point to its length.
        r.iLapStart = 0;
        r.iLapEnd = n - 1;
    } else {
        // This only warns about a short or lopsided lap; the pair is used all the same.
        if (head == lo || std::abs(head - lo) < 5 || std::abs(tail - lo) < 5) {
            const int m = std::clamp(lo, 0, n - 1);
            KVTDrv_ThrowEx(200, "Problems in identifying start/end of the lap P=(%f; %f)", (double)r.x[tail],
                           (double)r.y[tail]);
            KVTDrv_ThrowEx(10, "\t(x[tail] = %f  x[middle] = %f  x[head] = %f)", (double)r.x[tail], (double)r.x[m],
                           (double)r.x[head]);
            KVTDrv_ThrowEx(10, "\t(y[tail] = %f  y[middle] = %f  y[head] = %f)", (double)r.y[tail], (double)r.y[m],
                           (double)r.y[head]);
            report(drv, 200, "KVTDrv_FindEOLap");
        }
        r.iLapStart = head;
        r.iLapEnd = tail;
    }
    r.sLapStart = r.s[r.iLapStart];
    r.sLapEnd = r.s[r.iLapEnd];
    // unrollLaps later moves sLapStart and sLapEnd to a following lap; these two keep the values
    // of the first one.
    r.sLapStartFirst = r.sLapStart;
    r.sLapEndFirst = r.sLapEnd;
}

// Reads sLapEnd, so the lap end has to be known before the first call. Without laps but with
// corner cutting, a 1000 m course gets 1e-5 from 100 m to 900 m and 0.01 near both ends. With
// LapDriving 1 the 0.01 covers just the first 100 m, as the end is followed by another lap.
void setWeights(tKVTDrv *drv, bool afterUnrolling)
{
    tKVTDrvRoad &r = drv->Road;
    const bool cut = drv->CornerCutCoef >= 0.01;
    for (int i = 0; i < r.nCourse; i++) {
        const double s = r.s[i];
        float w;
        if (afterUnrolling)
            w = cut ? (s < 100.0 ? 0.01f : 1e-5f) : 0.01f;
        else if (drv->LapDriving == 1 || (drv->LapDriving != 0 && cut))
            w = s < 100.0 ? 0.01f : 1e-5f;
        else if (drv->LapDriving == 0)
            w = cut && s >= 100.0 && s <= r.sLapEnd - 100.0 ? 1e-5f : 0.01f;
        else
            w = 0.01f;
        r.w[i] = w;
    }
}

bool buildRoadSplines(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    // The old splines go first, since the pointers are overwritten. On failure both are set to
    // null, which is how KVTDrv_SDCInit notices after unrollLaps that it must stop.
    KVTDrv_SpDelete(r.SpRoadX);
    KVTDrv_SpDelete(r.SpRoadY);
    r.SpRoadX = KVTDrv_GenApproxSpline(r.nCourse, r.s, r.x, r.w, 0);
    r.SpRoadY = KVTDrv_GenApproxSpline(r.nCourse, r.s, r.y, r.w, 0);
    if (r.SpRoadX != nullptr && r.SpRoadY != nullptr)
        return true;
    KVTDrv_ThrowEx(401, "Not enough memory for static desired course (xy).");
    report(drv, 401);
    KVTDrv_SpDelete(r.SpRoadX);
    KVTDrv_SpDelete(r.SpRoadY);
    r.SpRoadX = r.SpRoadY = nullptr;
    return false;
}

double curvAt(tKVTDrv *drv, int &hint, double s)
{
    return KVTDrv_SDCGetCurv(drv, &hint, 2, s);
}

// Step 5 of the unrolling: the point after the first curve behind the run-in. Every pass that finds
// nothing moves its start back by k0; a start that does not move ends the search (at most one pass
// per point in any case).
void curveSearch(tKVTDrv *drv, int iS, int iE, int k0, double kMax, int &m, int &c)
{
    int hint = 0;
    const tKVTDrvRoad &r = drv->Road;
    // A curve has to exceed a quarter of the lap's largest curvature, or the curvature at the lap
    // start if that is more. With kMax = 0.02 a point counts from above 0.00525 on.
    double ref = std::max(0.25 * kMax, std::fabs(curvAt(drv, hint, r.s[iS])));
    double prev = std::fabs(curvAt(drv, hint, r.s[iS]));
    int start = iS + k0, e = iE, i = iE;
    c = 0;
    for (int pass = 0;; pass++) {
        e = iE;
        int found = -1;
        for (int k = start; k < iE; k++) {
            const double kk = std::fabs(curvAt(drv, hint, r.s[k]));
            if (kk > 1.05 * ref) {
                ref = kk;
                // e follows the rising curvature to its peak. While it still equals iE no peak has
                // been found, and the test for falling curvature cannot succeed.
                e = k;
            } else if (kk < 0.95 * prev && k > e) {
                found = k;
                break;
            }
            prev = std::max(prev, kk);
        }
        if (found >= 0) {
            i = found;
            break;
        }
        // A peak without a fall before the lap end: the curve is taken to last until there.
        if (e != iE) {
            i = iE;
            break;
        }
        const int next = start - k0;
        if (next <= 0) {
            e = i = iE;
            break;
        }
        if (next == start || pass >= r.nCourse) {
            KVTDrv_ThrowEx(200, "No curve found for the lap seam (start point %d does not move), lap end taken.",
                           start);
            report(drv, 200);
            e = i = iE;
            break;
        }
        start = next;
        // Each step back is counted, and the caller adds that many laps to the unrolling.
        c++;
    }
    // Number of points from the start to halfway between the peak and the fall behind it: start
    // 20, peak 60 and fall 66 give m = 43.
    m = (int)((e + i) / 2.0 - start);
}

// The arrays share one index and must keep the same length. nCourse is still the old length here
// and is left for the caller to update.
bool resizePoints(tKVTDrvRoad &r, int n)
{
    const int o = r.nCourse;
    bool ok = resizeArray(r.s, o, n) && resizeArray(r.x, o, n) && resizeArray(r.y, o, n);
    ok = ok && resizeArray(r.WidthLeft, o, n) && resizeArray(r.WidthRight, o, n) && resizeArray(r.w, o, n);
    ok = ok && resizeArray(r.PointFlags, o, n);
    return ok;
}

// Step 10: copies of the lap behind the lap end.
void unrollLaps(tKVTDrv *drv, double sS)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    const int iS = r.iLapStart, iE = r.iLapEnd;
    const tKVTDrvParamLong &lo = drv->Long;

    // The distance needed behind the start is the longer of braking from v and accelerating to it,
    // v²/(2a) each, at most 10 km. At v = 30 with axMin = -5 and axMax = 3 these are 90 m and 150
    // m, so sD = sS + 150. The speed is capped at 300 km/h.
    const double v = std::min(lo.CruisingSpeed, 83.33333333333334);
    double db = 0.0, da;
    if (lo.axMin < -0.1) {
        db = std::max(0.0, -0.5 * lo.axMin * (v / lo.axMin) * (v / lo.axMin));
    } else {
        KVTDrv_ThrowEx(200, "Longitudinal decceleration too low, can lead to problems in lap driving");
        report(drv, 200);
    }
    if (lo.axMax > 0.01) {
        da = 0.5 * lo.axMax * (v / lo.axMax) * (v / lo.axMax);
    } else {
        // A missing or tiny axMax is replaced by 0.01, which avoids a division by zero; the 10 km
        // cap below then limits the distance.
        da = 0.005 * (v / 0.01) * (v / 0.01);
        if (lo.axMax < 0.01) {
            KVTDrv_ThrowEx(200, "Longitudinal acceleration too low, can lead to problems in lap driving");
            report(drv, 200);
        }
    }
    const double sD = sS + std::min(std::max(db, da), 10000.0);

    int i1 = n;
    for (int k = std::max(iS, 0); k < n; k++)
        if (r.s[k] > sS) {
            i1 = k;
            break;
        }
    // Last point at or before sS, used by curveSearch both as its run-in and as its step back.
    const int k0 = i1 <= 0 ? 0 : i1 - 1;

    int j = 0;
    while (j + 1 < n && (double)r.s[j + 1] + r.s[iE] <= sD)
        j++;
    // Even the whole list put behind the lap end does not reach sD. This is a warning; the
    // unrolling goes on.
    if (j == n - 1) {
        KVTDrv_ThrowEx(201, "(1) Course is too short, can lead to problems in lap driving. (s=%10.3f)",
                       (double)r.s[n - 1]);
        KVTDrv_ThrowEx(10, "Function: %s", kFn);
        KVTDrv_ErrIndSet(drv, 100);
    }

    double kMax = 0.0;
    int hint = 0;
    for (int k = iS; k < iE; k++)
        kMax = std::max(kMax, std::fabs(curvAt(drv, hint, r.s[k])));
    // Without a curve there is no place for the seam. Lap driving is switched off, and the splines
    // of the single lap stay in use.
    if (iE <= iS || kMax < 1e-5) {
        KVTDrv_ThrowEx(200, "Problems in finding start/end of lap: max. curvature %8.5f 1/m indicates very big curves ",
                       iE <= iS ? 0.0 : kMax);
        KVTDrv_ThrowEx(10, "Lap driving not possible (switched off).");
        report(drv, 200);
        drv->LapDriving = 0;
        return;
    }

    int m = 0, c = 0;
    curveSearch(drv, iS, iE, k0, kMax, m, c);
    m = std::clamp(m, 0, n - 1);
    if ((double)r.s[iE] + r.s[m] < sD) {
        KVTDrv_ThrowEx(201, "(2) Course is too short, can lead to problems in lap driving. (s=%10.3f)",
                       (double)r.s[n - 1]);
        report(drv, 200);
    }

    const double L = (double)r.s[iE] - r.s[iS];
    // Takes whole laps off the wanted length and counts them in c. With L = 1000, sD = 1600 and
    // s[m] = 400, X is 1850, then 850 with one lap more. The test on L prevents an endless loop
    // for a lap without length.
    double X = 250.0 + std::max(sD, (double)r.s[m]);
    while (X > L && L > 0.0) {
        X -= L;
        c++;
    }
    int j2 = n;
    for (int k = iS; k < n; k++)
        if ((double)r.s[k] - r.s[iS] > X) {
            j2 = k;
            break;
        }
    const int P = iE - iS;
    // With points every 10 m, iS = 0, iE = 100, c = 1 and m = 40, the remainder of 850 m ends at
    // j2 = 86. count is 186, N is 226, and the new list has 326 points.
    int count = j2 + c * P;
    if ((double)r.s[m] - r.s[iS] > X)
        count += P;
    // A copy lies one lap further plus the gap between lap end and lap start, so s keeps growing
    // by real distance across the seam.
    const double sh = L + dist(r, iE, iS);
    const int N = count - iS + m;
    const int nNew = N + iE;
    if (N < 1 || nNew < n - 0) {
        // Nothing to append: the course already holds the laps it needs.
    }
    if (nNew > n) {
        if (!resizePoints(r, nNew)) {
            KVTDrv_ThrowEx(401, "Not enough memory for lap driving (n=%d).", nNew);
            report(drv, 401);
            return;
        }
        r.nCourse = nNew;
    }
    // Must run forwards: once k exceeds the points of a lap, the source is itself a copy made
    // earlier in this loop and already carries the shift, so the second copy lies 2·sh further.
    // Point iE stays and takes the place of iS.
    for (int k = 1; k <= N - 1 && iE + k < r.nCourse; k++) {
        const int to = iE + k, from = iS + k;
        r.x[to] = r.x[from];
        r.y[to] = r.y[from];
        r.WidthLeft[to] = r.WidthLeft[from];
        r.WidthRight[to] = r.WidthRight[from];
        r.w[to] = r.w[from];
        r.PointFlags[to] = r.PointFlags[from];
        r.s[to] = (float)((double)r.s[from] + sh);
    }
    // The wanted laps end before the old list does, so the surplus points are cut off.
    if (nNew < n && nNew > iE) {
        resizePoints(r, nNew);
        r.nCourse = nNew;
    }

    // Elevation, inclination and speed limits are found by s and need the same shift as the
    // points. They are filled up to the end of the road, so nCourse has to be final here.
    KVTDrv_AddPoints(drv, &r.sZPos, &r.ZPos, &r.nZPos, sh);
    KVTDrv_AddPoints(drv, &r.LatInc.s, &r.LatInc.v, &r.LatInc.n, sh);
    KVTDrv_AddPoints(drv, &r.SpeedLim.s, &r.SpeedLim.v, &r.SpeedLim.n, sh);

    // The points have changed, so the splines used for the curvature search no longer fit and are
    // built anew.
    setWeights(drv, true);
    if (!buildRoadSplines(drv))
        return;

    // The lap now runs from curve to curve in a later copy: iS = 0, iE = 100, m = 40 and c = 1 put
    // it at points 140 to 240. While the maximum speed is learned, the s values are taken m points
    // earlier, at 100 and 200, but the indices stay.
    const int shift = m + c * P;
    r.iLapStart = std::min(iS + shift, r.nCourse - 1);
    r.iLapEnd = std::min(iE + shift, r.nCourse - 1);
    const int a = drv->Learn.MaxSpeed ? std::max(0, r.iLapStart - m) : r.iLapStart;
    const int b = drv->Learn.MaxSpeed ? std::max(0, r.iLapEnd - m) : r.iLapEnd;
    r.sLapStart = r.s[a];
    r.sLapEnd = r.s[b];
    r.roadlen = r.s[r.nCourse - 1];
    if (r.roadlen - r.sLapEnd < 100.0) {
        KVTDrv_ThrowEx(
            201, "Lap end to close at course end, can lead to problems in lap driving. (s_lap=%10.3f / smax=%10.3f)",
            r.sLapEnd, r.roadlen);
        report(drv, 200);
    }
}

} // namespace

extern "C" {

// Leaves its result in the road splines, mode 2 of the course queries. After an error it returns
// at once, so callers have to look at the error index.
void KVTDrv_SDCInit(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    if (!r.Valid) {
        KVTDrv_ThrowEx(400, "KVTDrv_SDCInit: No roadstruct available.");
        report(drv, 400);
        return;
    }
    if (r.nCourse < 4) {
        KVTDrv_ThrowEx(316, "Too few course points (n=%d).", r.nCourse);
        report(drv, 316);
        return;
    }
    // May change the number of points, so the weights are allocated and n is read after it.
    KVTDrv_Junction(drv);
    if (r.w == nullptr && !resizeArray(r.w, 0, r.nCourse)) {
        KVTDrv_ThrowEx(401, "Not enough memory for static desired course (xy).");
        report(drv, 401);
        return;
    }
    repairContraryDirections(drv);
    const int n = r.nCourse;
    if (drv->LapDriving == 1) {
        findEOLap(drv);
    } else {
        r.iLapEnd = n - 1;
        r.sLapEnd = r.s[n - 1];
    }
    r.roadstart = r.s[0];
    r.roadlen = r.s[n - 1];
    setWeights(drv, false);
    if (!buildRoadSplines(drv))
        return;

    // While the background construction runs, start coordinate and position come from the state
    // stored for it in Th, not from the driver's start values.
    const bool jobRunning = DrvTh_GetStatus(drv, DrvTh_GenSDC) != DrvTh_None;
    double sS = jobRunning ? drv->Th.s : drv->sStart;
    r.IStartNew = 0;
    if (!drv->Learn.VehicleLimits && !drv->Learn.ControllerDyn &&
        (jobRunning || sS > r.s[std::clamp(r.iLapEnd, 0, n - 1)])) {
        const double X = jobRunning ? drv->Th.x : drv->Dr.x, Y = jobRunning ? drv->Th.y : drv->Dr.y;
        float minimum = 1e10f;
        int found = -1;
        for (int i = 0; i < n; i++) {
            const float dx = (float)(X - r.x[i]), dy = (float)(Y - r.y[i]);
            const float d = dx * dx + dy * dy;
            // d is a squared distance, so 105 means about 10 m. The search stops at the first
            // point that is farther away again after the vehicle was that close: 400, 81, 25, 36
            // picks the point with 36, just behind the nearest. A nearer pass later in the list is
            // not considered.
            if (d > minimum && minimum < 105.0f) {
                found = i;
                break;
            }
            minimum = std::min(minimum, d);
        }
        // The vehicle did not come within about 10 m of a point, or the distance was still falling
        // at the last one.
        if (found < 0) {
            KVTDrv_ThrowEx(316,
                           "Starting distance of the car (%g) is too big. Bigger than the lenght of the course (%g).",
                           sS, (double)r.s[std::clamp(r.iLapEnd, 0, n - 1)]);
            report(drv, 316);
            return;
        }
        r.IStartNew = found;
        sS = r.s[found];
    }
    if (drv->LapDriving == 1)
        unrollLaps(drv, sS);
    // A failed rebuild in unrollLaps shows only in these pointers, as that function returns
    // nothing.
    if (r.SpRoadX == nullptr || r.SpRoadY == nullptr)
        return;
    if (drv->CornerCutCoef >= 0.01 || drvsdc::hasPylonGates(drv)) {
        KVTDrv_SDCOptimize(drv, sS);
        return;
    }
    // Reached when no optimisation follows, so the files show the plain road splines.
    if (drv->OutSdcv)
        KVTDrv_SDCWrite(drv);
}

} // extern "C"
