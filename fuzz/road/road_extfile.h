// road_extfile.h - shared body of the fuzz targets of the external geometry file readers: the
// input is read as an open file, and what a reader accepts must be a usable point list.
#pragma once

#include "Road.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

inline void checkSeries(const tRoadExtFData *d, int nPoints)
{
    if (!d)
        return;
    int last = -1;
    for (int i = 0; i < d->count; ++i) {
        if (d->items[i].point < 0 || d->items[i].point >= nPoints || d->items[i].point < last)
            abort();
        last = d->items[i].point;
    }
}

inline int fuzzExtFileReader(const uint8_t *data, size_t size, int (*reader)(tRoad *, FILE *, tRoadExtFile *))
{
    if (size == 0)
        return 0;
    FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb");
    if (!fp)
        return 0;
    tRoad *road = RoadNew();
    auto *rec = static_cast<tRoadExtFile *>(calloc(1, sizeof(tRoadExtFile)));
    rec->fileName = roadStrDup("fuzz-input");
    if (reader(road, fp, rec) == 0) {
        if (rec->nPoints < 1 || !rec->points)
            abort();
        for (int i = 0; i < rec->nPoints; ++i)
            if (!std::isfinite(rec->points[i][0]) || !std::isfinite(rec->points[i][1]))
                abort();
        for (const tRoadExtFData *d : {rec->elev, rec->slope, rec->widthL, rec->widthR})
            checkSeries(d, rec->nPoints);
        if (const tRoadMeshGrid *g = rec->mesh) {
            if (g->nu < 1 || g->nv < 1 || !g->heights)
                abort();
            for (int i = 0; i < g->nu; ++i)
                if (!g->heights[i])
                    abort();
        }
        // The arc lengths the loader computes next.
        const double zero[2] = {0.0, 0.0};
        free(roadGetSParametrizationForXY(rec->nPoints, rec->points, zero, zero, 0.0));
    }
    fclose(fp);
    roadDeleteExtFile(road, &rec);
    RoadDelete(road);
    return 0;
}
