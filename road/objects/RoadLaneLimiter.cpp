// RoadLaneLimiter.cpp - lane limiters: the line tracks seen in a field of view turned into
// polynomial line models in a sensor's frame, y as one cubic of x or two cubics joined at the
// inflection point of a fitted quartic, as a lane-detecting camera reports lane lines.
#include "RoadTrackInternal.h"

#include <cmath>
#include <cstring>

namespace {

using Pt3 = double[3];

double quartic(const double c[5], double x)
{
    return (((c[4] * x + c[3]) * x + c[2]) * x + c[1]) * x + c[0];
}

double quarticSlope(const double c[5], double x)
{
    return ((4.0 * c[4] * x + 3.0 * c[3]) * x + 2.0 * c[2]) * x + c[1];
}

// The cubic in x that takes the quartic's value and slope at x0 and at x1.
void hermitePiece(const double c[5], double x0, double x1, double out[4])
{
    double L = x1 - x0;
    tRoadCubicCoeff unit, scaled;
    roadGet1DCPCoeff(unit, quartic(c, x0), quartic(c, x1), quarticSlope(c, x0) * L, quarticSlope(c, x1) * L);
    RoadScalePolynom(3, unit, scaled, L, 1.0);
    RoadMovePolynom(3, scaled, out, x0, 0.0);
}

// The track's points in the sensor frame, nearest end first, cut where the slope first exceeds
// the limit; the number kept.
int sensorPoints(const tRoadTrack &t, const tRoadLaneLimiterIn *in, Pt3 *pts)
{
    int n = t.nPt;
    auto dist2 = [&](const double *p) {
        return (p[0] - in->Pos[0]) * (p[0] - in->Pos[0]) + (p[1] - in->Pos[1]) * (p[1] - in->Pos[1]);
    };
    bool reversed = dist2(t.Pt[n - 1]) < dist2(t.Pt[0]);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const double *p = t.Pt[reversed ? n - 1 - i : i];
        double d[3] = {p[0] - in->Origin[0], p[1] - in->Origin[1], p[2] - in->Origin[2]};
        double q[3];
        for (int c = 0; c < 3; ++c)
            q[c] = in->Rot[0][c] * d[0] + in->Rot[1][c] * d[1] + in->Rot[2][c] * d[2];
        if (kept > 0) {
            double dx = q[0] - pts[kept - 1][0], dy = q[1] - pts[kept - 1][1];
            if (std::fabs(dy) > in->SlopeMax * std::fabs(dx))
                break;
        }
        pts[kept][0] = q[0];
        pts[kept][1] = q[1];
        pts[kept][2] = 0.0;
        ++kept;
    }
    return kept;
}

// One line model from a track's points; false when its fits fail.
bool lineModel(int n, const Pt3 *pts, tRoadLaneLimiter &L)
{
    double c[5] = {0, 0, 0, 0, 0};
    if (roadDiscretePolynomEstimation(4, n, pts, c) != 0)
        return false;
    L = tRoadLaneLimiter{};
    memcpy(L.c, c, sizeof(c));
    L.xStart = pts[0][0];
    L.xEnd = pts[n - 1][0];
    L.xSplit = L.xEnd;
    L.nPieces = 1;
    auto cubicFit = [&] {
        double c3[5] = {0, 0, 0, 0, 0};
        if (roadDiscretePolynomEstimation(3, n, pts, c3) != 0)
            return false;
        memcpy(L.Piece1, c3, sizeof(L.Piece1));
        return true;
    };
    if (std::fabs(c[4]) <= 1e-9) {
        memcpy(L.Piece1, c, sizeof(L.Piece1));
        return true;
    }
    // Inflection points: the roots of the quartic's second derivative.
    double disc = 36.0 * c[3] * c[3] - 96.0 * c[2] * c[4];
    if (disc < 0.0)
        return cubicFit();
    double r1 = (-6.0 * c[3] - std::sqrt(disc)) / (24.0 * c[4]);
    double r2 = (-6.0 * c[3] + std::sqrt(disc)) / (24.0 * c[4]);
    double small = std::fmin(r1, r2), large = std::fmax(r1, r2);
    double lo = std::fmin(L.xStart, L.xEnd), hi = std::fmax(L.xStart, L.xEnd);
    auto within = [&](double x) { return x >= lo && x <= hi; };
    if (!within(small) && !within(large))
        return cubicFit();
    double H = small > lo && small < hi ? small : large;
    if (H < 0.5)
        return cubicFit();
    hermitePiece(c, L.xStart, H, L.Piece1);
    hermitePiece(c, H, L.xEnd, L.Piece2);
    L.xSplit = H;
    L.nPieces = 2;
    return true;
}

} // namespace

extern "C" {

int RoadGetLaneLimiter(tRoadTrackEval *eval, const tRoadLaneLimiterIn *in, tRoadLaneLimiters *out)
{
    if (!eval || !in || !out)
        return -1;
    tRoadTrackIn query{};
    memcpy(query.Pt, in->Pt, sizeof(query.Pt));
    query.nPt = in->nPt;
    memcpy(query.Pos, in->Pos, sizeof(query.Pos));
    // The track list is too large for the stack; the handle keeps it from call to call.
    if (!eval->LimiterTracks)
        eval->LimiterTracks = static_cast<tRoadTracks *>(roadMemCalloc(1, sizeof(tRoadTracks)));
    tRoadTracks *tracks = eval->LimiterTracks;
    if (!tracks || RoadGetTracks(eval, &query, tracks) != 0)
        return -1;
    int count = 0;
    Pt3 pts[ROAD_TRACK_OUTPTS];
    for (int i = 0; i < tracks->nTracks; ++i) {
        const tRoadTrack &t = tracks->Track[i];
        if (t.nPt < 1)
            continue;
        int n = sensorPoints(t, in, pts);
        if (lineModel(n, pts, out->Limiter[count]))
            ++count;
    }
    out->nLimiters = count;
    return 0;
}

} // extern "C"
