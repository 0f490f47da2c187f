// RoadSplineFront.cpp - spline front ends of the network: weights from one smoothing factor,
// arc-length-like parameters of a point list, and a planar spline through a reference line's
// points stored as its node pieces followed by a straight end ray.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Serves two separate tests: a smoothing factor this close to 0 or 1 takes a fixed weight, and a
// smaller lateral offset skips the second fit.
constexpr double eps = 1e-9;

// The points moved sideways by an offset along the left normal of the curve through them.
bool offsetPoints(const tRoadSpline2D *spline, int n, double offset, std::vector<double> &moved,
                  const double (*points)[2])
{
    // Filled as flat x, y pairs. With tangent (1, 0) and offset 2 the point (5, 0) becomes (5, 2);
    // a negative offset moves it to the other side.
    moved.resize(static_cast<size_t>(n) * 2);
    for (int i = 0; i < n; ++i) {
        double p[2], t[2];
        if (Spline2DCalc(spline, p, t, spline->s[i]) < 0)
            return false;
        moved[2 * i] = points[i][0] - offset * t[1];
        moved[2 * i + 1] = points[i][1] + offset * t[0];
    }
    return true;
}

} // namespace

extern "C" {

// Interior points share one weight that falls steeply as smoothing grows: 0.5 gives 1e-9 * 2^9 =
// 5.12e-7. A small weight lets a smoothing spline leave the point, a large one holds it there. The
// caller releases the array with free.
double *roadGetWeightFactor(int n, double smoothing)
{
    if (n <= 0)
        return nullptr;
    auto *w = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    if (!w)
        return nullptr;
    double v;
    if (smoothing >= 1.0 - eps)
        v = 1e-9;
    else if (std::fabs(smoothing) < eps)
        v = 1e9;
    else
        v = 1e-9 * std::pow(1.0 / smoothing, 9);
    for (int i = 1; i + 1 < n; ++i)
        w[i] = v;
    // The ends get a heavy weight whatever the smoothing, which keeps the fitted curve close to
    // the first and last point.
    w[0] = 1e8;
    w[n - 1] = 1e8;
    return w;
}

double *roadGetSParametrizationForXY(int n, const double (*points)[2], const double *dir0, const double *dir1,
                                     double smoothing)
{
    if (!points || n < 2)
        return nullptr;
    if (n == 2) {
        // s[0] is not written, so it relies on zeroed memory: (0, 0) and (3, 4) give {0, 5}.
        auto *s = static_cast<double *>(roadMemCalloc(2, sizeof(double)));
        if (s)
            s[1] = std::hypot(points[1][0] - points[0][0], points[1][1] - points[0][1]);
        return s;
    }
    double *weights = nullptr;
    int type = 2;
    // Three or four points, or a factor of 0 or less, take the type 2 fit without weights.
    if (n > 4 && smoothing > 0.0) {
        weights = roadGetWeightFactor(n, smoothing);
        if (!weights)
            return nullptr;
        type = 7;
    }
    tRoadSpline2D *spline = Spline2DNew(n, points, type, 5, weights, dir0, dir1);
    free(weights);
    if (!spline)
        return nullptr;
    auto *s = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    if (s)
        memcpy(s, spline->s, static_cast<size_t>(n) * sizeof(double));
    Spline2DDelete(&spline);
    return s;
}

int roadGetNode2DListCoefficients(tRoad *road, const double (*points)[2], const double *s, int type, int kind,
                                  const double *weights, double tOffset, int n, int startIdx, const double tRange[2],
                                  double dir0[2], double dir1[2], tRoadList *list)
{
    if (n > ROAD_SPLINE_MAXNODES || !points || !list)
        return -1;
    auto *start = static_cast<tRefLineNode *>(roadListGetElement(list, startIdx));
    if (!start)
        return -1;
    // Copied out before elements are added, so nothing below depends on start while the list
    // grows. The points are relative to this node: x0 and y0 shift the pieces, s0 their
    // parameters.
    double s0 = start->h.s, x0 = start->x[0], y0 = start->y[0];
    tRoadSpline2D *spline = Spline2DNewExt(n, points, s, type, kind, weights, dir0, dir1);
    if (!spline)
        return -1;
    const double(*used)[2] = points;
    std::vector<double> moved;
    if (std::fabs(tOffset) >= eps) {
        // Points moved by the offset along the fitted normal, then fitted again.
        bool ok = offsetPoints(spline, n, tOffset, moved, points);
        Spline2DDelete(&spline);
        if (!ok)
            return -1;
        // used points into moved, which must live until the end point is read below. The given s
        // is not passed on, as it belongs to the unmoved points.
        used = reinterpret_cast<const double(*)[2]>(moved.data());
        spline = Spline2DNewExt(n, used, nullptr, type, kind, weights, dir0, dir1);
        if (!spline)
            return -1;
    }
    double lo = tRange ? tRange[0] : -1e9, hi = tRange ? tRange[1] : 1e9;
    for (int i = 0; i + 1 < n; ++i) {
        tRefLineNode node;
        memset(&node, 0, sizeof(node));
        node.h.id = -1;
        memcpy(node.x, spline->cx[i], sizeof(node.x));
        memcpy(node.y, spline->cy[i], sizeof(node.y));
        node.x[0] += x0;
        node.y[0] += y0;
        // Derivatives of the position cubics, so the shift by x0 and y0 leaves them alone: y[2] =
        // 0.5 gives nx[1] = -1.
        node.nx[0] = -node.y[1];
        node.nx[1] = -2.0 * node.y[2];
        node.nx[2] = -3.0 * node.y[3];
        node.ny[0] = node.x[1];
        node.ny[1] = 2.0 * node.x[2];
        node.ny[2] = 3.0 * node.x[3];
        node.tMin = lo;
        node.tMax = hi;
        if (roadListAddElement(road, list, &node, -1, s0 + spline->s[i]) < 0) {
            Spline2DDelete(&spline);
            return -1;
        }
    }
    const double *end = used[n - 1];
    double e[2] = {0.0, 0.0};
    if (dir1) {
        // Works on the caller's own array, and only after the fits have received dir1 as passed.
        roadlib::unitOrScaled(dir1, 2);
        e[0] = dir1[0];
        e[1] = dir1[1];
    } else {
        Spline2DCalc(spline, nullptr, e, spline->s[n - 1]);
    }
    tRefLineNode last;
    memset(&last, 0, sizeof(last));
    last.h.id = -1;
    last.x[0] = x0 + end[0];
    last.x[1] = e[0];
    last.y[0] = y0 + end[1];
    last.y[1] = e[1];
    last.nx[0] = -e[1];
    last.ny[0] = e[0];
    // tMin above tMax makes an empty range: no lateral position lies within the bounds of the end
    // ray.
    last.tMin = 1e9;
    last.tMax = -1e9;
    int rv = roadListAddElement(road, list, &last, -1, s0 + spline->s[n - 1]) < 0 ? -1 : 0;
    Spline2DDelete(&spline);
    return rv;
}

} // extern "C"
