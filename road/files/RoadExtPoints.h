// RoadExtPoints.h - the point list of an external file record as its readers fill it: points
// closer than the digitised minimum distance are dropped, and the file's last point is kept.
// Internal to the road library (C++ only).
#pragma once

#include "Road.h"
#include "RoadEval.h"

#include <cmath>
#include <cstdlib>

namespace roadlib {

constexpr int maxPoints = ROAD_SPLINE_MAXNODES;

// Points of a record with the thinning of nearby points: a point closer than the digitised
// minimum distance to the previous kept one is dropped; the last dropped one comes back when
// it was the file's last point, so the polyline always ends there.
struct PointSink {
    tRoad *road;
    tRoadExtFile *rec;
    const char *name;
    int capacity = 0;
    double minDist;
    double smallestDrop2 = 1e9;
    bool anyDropped = false;
    int droppedIdx = -1;
    double dropped[2] = {0.0, 0.0};
    double droppedElev = 0.0, droppedSlope = 0.0;

    PointSink(tRoad *r, tRoadExtFile *f, const char *n) : road(r), rec(f), name(n) { minDist = r->digPtsMinDist; }

    bool start()
    {
        capacity = 16;
        rec->points = static_cast<double(*)[2]>(roadMemCalloc(capacity, sizeof(double[2])));
        return rec->points != nullptr;
    }

    // -1 out of memory, -2 too many points, 0 dropped, 1 kept.
    int add(double x, double y, int line)
    {
        int n = rec->nPoints;
        if (n > 0) {
            double dx = x - rec->points[n - 1][0], dy = y - rec->points[n - 1][1];
            double d2 = dx * dx + dy * dy;
            if (d2 < minDist * minDist || (std::fabs(dx) < 1e-9 && std::fabs(dy) < 1e-9)) {
                anyDropped = true;
                if (d2 < smallestDrop2)
                    smallestDrop2 = d2;
                droppedIdx = n;
                dropped[0] = x;
                dropped[1] = y;
                return 0;
            }
        }
        return append(x, y, line) ? 1 : -1;
    }

    bool append(double x, double y, int line)
    {
        int n = rec->nPoints;
        if (n >= capacity - 1) {
            if (capacity >= maxPoints) {
                if (line >= 0)
                    roadErrMsg(road, -1, "reading external file '%s': line %d: more than %d points", name, line,
                               maxPoints);
                else
                    roadErrMsg(road, -1, "reading external file '%s': more than %d points", name, maxPoints);
                return false;
            }
            int grown = capacity * 2;
            auto *p = static_cast<double(*)[2]>(roadMemRealloc(rec->points, grown, sizeof(double[2])));
            if (!p)
                return false;
            rec->points = p;
            capacity = grown;
        }
        rec->points[n][0] = x;
        rec->points[n][1] = y;
        rec->nPoints = n + 1;
        return true;
    }

    // Puts the last dropped point back when nothing was kept after it; true when it did.
    bool restoreLast(int line)
    {
        if (!anyDropped || droppedIdx != rec->nPoints)
            return false;
        return append(dropped[0], dropped[1], line);
    }

    double detected() const { return std::sqrt(smallestDrop2); }

    void note(bool asMessage)
    {
        if (!anyDropped)
            return;
        double detected = this->detected();
        if (asMessage)
            roadMsg(road, 0,
                    "reading external file: number of dig. points reduced (detected min. dist "
                    "%.2fm, allowed %.2fm)",
                    detected, minDist);
        else
            RoadLogWarn(1, "%snumber of dig. points reduced (detected min. dist %.2fm, allowed %.2fm)",
                        road->msgPrefix ? road->msgPrefix : "", detected, minDist);
    }

    bool trim()
    {
        if (rec->nPoints <= 0)
            return false;
        auto *p = static_cast<double(*)[2]>(roadMemRealloc(rec->points, rec->nPoints, sizeof(double[2])));
        if (p)
            rec->points = p;
        return true;
    }

    void release()
    {
        free(rec->points);
        rec->points = nullptr;
        rec->nPoints = 0;
    }
};

// A number that is the whole token and finite.
inline bool fullNumber(const char *token, double *value)
{
    if (!token || !*token)
        return false;
    char *end = nullptr;
    double v = strtod(token, &end);
    if (end == token || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Geographic point (latitude, longitude, elevation in degrees and m) to road coordinates; the
// first such point becomes the flat-earth reference when the road has none.
inline bool geoToRoad(tRoad *road, tRoadExtFile *rec, const double lle[3], double xyz[3])
{
    double tmp[3] = {lle[0], lle[1], lle[2]};
    if (Roadlle2xyz(road, tmp, xyz) >= 0)
        return true;
    rec->origin[0] = rec->origin[1] = rec->origin[2] = 0.0;
    const double zero[3] = {0.0, 0.0, 0.0};
    if (RoadSetGCS(road, 0, zero, lle) < 0)
        return false;
    double again[3] = {lle[0], lle[1], lle[2]};
    return Roadlle2xyz(road, again, xyz) >= 0;
}

} // namespace roadlib
